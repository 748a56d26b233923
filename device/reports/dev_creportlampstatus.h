// dev_creportlampstatus.h: CReportLampStatus, the handler of <reportlampstatus>: the lamp
// warm-up time as configuration number "lampwarmuptime". The context is the
// CDatabase. No state.
#pragma once

#include "os_cosxml.h"

class CReportLampStatus {
 public:
  CReportLampStatus();
  ~CReportLampStatus();
  CReportLampStatus(const CReportLampStatus&) = delete;
  CReportLampStatus& operator=(const CReportLampStatus&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportlampstatus(OsXmlCallback* a_p);
  long ExitReportlampstatus(OsXmlCallback* a_p);
  // Configuration number "lampwarmuptime" := content; 0.
  long EnterReportlampstatusLampwarmuptime(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportLampStatus_EnterReportlampstatus(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportLampStatus_ExitReportlampstatus(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportLampStatus_EnterReportlampstatusLampwarmuptime(OsXmlCallback* a_p);
};
