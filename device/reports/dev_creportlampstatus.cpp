// dev_creportlampstatus.cpp: the lamp warm-up time.
#include "dev_creportlampstatus.h"

#include "dev_reporthandler.h"

CReportLampStatus::CReportLampStatus() = default;
CReportLampStatus::~CReportLampStatus() = default;

long CReportLampStatus::EnterReportlampstatus(OsXmlCallback*) { return 0; }
long CReportLampStatus::ExitReportlampstatus(OsXmlCallback*) { return 0; }

long CReportLampStatus::EnterReportlampstatusLampwarmuptime(OsXmlCallback* a_p) {
  DevReportConfigNumber(a_p, "lampwarmuptime", "dp_creportlampstatus.cpp");
  return 0;
}

DEV_REPORT_FORWARDER(CReportLampStatus, EnterReportlampstatus)
DEV_REPORT_FORWARDER(CReportLampStatus, ExitReportlampstatus)
DEV_REPORT_FORWARDER(CReportLampStatus, EnterReportlampstatusLampwarmuptime)
