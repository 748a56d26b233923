// dev_creportscanend.cpp: the counts of a finished scan.
#include "dev_creportscanend.h"

#include "db_cdatabase.h"
#include "dev_reporthandler.h"

#define DPSOURCE "dp_creportscanend.cpp"

CReportScanEnd::CReportScanEnd() = default;
CReportScanEnd::~CReportScanEnd() = default;

long CReportScanEnd::EnterReportscanend(OsXmlCallback*) { return 0; }
long CReportScanEnd::ExitReportscanend(OsXmlCallback*) { return 0; }

long CReportScanEnd::EnterReportscanendMultifeedcount(OsXmlCallback* a_p) {
  DevReportConfigNumber(a_p, "multifeedcount", "dp_creportscanend.cpp");
  return 0;
}

long CReportScanEnd::EnterReportscanendPatchcountfront(OsXmlCallback* a_p) {
  DevReportConfigNumber(a_p, "patchcountfront", "dp_creportscanend.cpp");
  return 0;
}

long CReportScanEnd::EnterReportscanendPatchcountrear(OsXmlCallback* a_p) {
  DevReportConfigNumber(a_p, "patchcountrear", "dp_creportscanend.cpp");
  return 0;
}

long CReportScanEnd::EnterReportscanendStampcount(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (pdatabase && pdatabase->IsIdSupported(DB_ID_STAMPCOUNT))
    pdatabase->SetCurrentLongFromId(DB_ID_STAMPCOUNT, DevReportNumber(DevReportContent(a_p)), false);
  return 0;
}

DEV_REPORT_FORWARDER(CReportScanEnd, EnterReportscanend)
DEV_REPORT_FORWARDER(CReportScanEnd, ExitReportscanend)
DEV_REPORT_FORWARDER(CReportScanEnd, EnterReportscanendMultifeedcount)
DEV_REPORT_FORWARDER(CReportScanEnd, EnterReportscanendPatchcountfront)
DEV_REPORT_FORWARDER(CReportScanEnd, EnterReportscanendPatchcountrear)
DEV_REPORT_FORWARDER(CReportScanEnd, EnterReportscanendStampcount)
