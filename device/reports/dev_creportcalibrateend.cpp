// dev_creportcalibrateend.cpp: the results of a magnification test.
#include "dev_creportcalibrateend.h"

// Stores the front and rear magnification test results as configuration texts, through handlers
// generated from the header's child rows; entering or leaving the enclosing element changes
// nothing.
#define DPSOURCE "dp_creportcalibrateend.cpp"

CReportCalibrateEnd::CReportCalibrateEnd() = default;
CReportCalibrateEnd::~CReportCalibrateEnd() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportCalibrateEnd, EnterReportcalibrateend)
DEV_REPORT_DEFINE_ACCEPT(CReportCalibrateEnd, ExitReportcalibrateend)

#define DEV_REPORTCALIBRATEEND_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportCalibrateEnd, EnterReportcalibrateend, __VA_ARGS__)
DEV_REPORTCALIBRATEEND_CHILDREN(DEV_REPORTCALIBRATEEND_DEFINE)
#undef DEV_REPORTCALIBRATEEND_DEFINE

#undef DPSOURCE
