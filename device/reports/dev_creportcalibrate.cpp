// dev_creportcalibrate.cpp: <reportcalibrate>, accepted without effect.
#include "dev_creportcalibrate.h"

// Answers <reportcalibrate> and its child without storing anything; the child's handler is
// generated from the row list in the header, so declaration and definition come from the same row.
#define DPSOURCE "dp_creportcalibrate.cpp"

CReportCalibrate::CReportCalibrate() = default;
CReportCalibrate::~CReportCalibrate() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportCalibrate, EnterReportcalibrate)
DEV_REPORT_DEFINE_ACCEPT(CReportCalibrate, ExitReportcalibrate)

#define DEV_REPORTCALIBRATE_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportCalibrate, EnterReportcalibrate, __VA_ARGS__)
DEV_REPORTCALIBRATE_CHILDREN(DEV_REPORTCALIBRATE_DEFINE)
#undef DEV_REPORTCALIBRATE_DEFINE

#undef DPSOURCE
