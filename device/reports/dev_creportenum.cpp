// dev_creportenum.cpp: <reportenum>, accepted without effect.
#include "dev_creportenum.h"

// Expands the row list of the header into handler bodies, so a new accepted child takes one row
// there and no code here.
#define DPSOURCE "dp_creportenum.cpp"

CReportEnum::CReportEnum() = default;
CReportEnum::~CReportEnum() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportEnum, EnterReportenum)
DEV_REPORT_DEFINE_ACCEPT(CReportEnum, ExitReportenum)

#define DEV_REPORTENUM_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportEnum, EnterReportenum, __VA_ARGS__)
DEV_REPORTENUM_CHILDREN(DEV_REPORTENUM_DEFINE)
#undef DEV_REPORTENUM_DEFINE

#undef DPSOURCE
