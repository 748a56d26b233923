// dev_creportscanend.cpp: the counts of a finished scan, stored as their rows say.
#include "dev_creportscanend.h"

#include "db_cdatabase.h"

#define DPSOURCE "dp_creportscanend.cpp"

CReportScanEnd::CReportScanEnd() = default;
CReportScanEnd::~CReportScanEnd() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportScanEnd, EnterReportscanend)
DEV_REPORT_DEFINE_ACCEPT(CReportScanEnd, ExitReportscanend)

#define DEV_REPORTSCANEND_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportScanEnd, EnterReportscanend, __VA_ARGS__)
DEV_REPORTSCANEND_CHILDREN(DEV_REPORTSCANEND_DEFINE)
#undef DEV_REPORTSCANEND_DEFINE

#undef DPSOURCE
