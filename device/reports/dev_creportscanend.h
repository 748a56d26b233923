// dev_creportscanend.h: CReportScanEnd, the handler of <reportscanend>: the counts of a
// finished scan. The context is the CDatabase. No state.
#pragma once

#include "os_cosxml.h"

class CReportScanEnd {
 public:
  CReportScanEnd();
  ~CReportScanEnd();
  CReportScanEnd(const CReportScanEnd&) = delete;
  CReportScanEnd& operator=(const CReportScanEnd&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportscanend(OsXmlCallback* a_p);
  long ExitReportscanend(OsXmlCallback* a_p);
  // Configuration number "multifeedcount" := content; 0.
  long EnterReportscanendMultifeedcount(OsXmlCallback* a_p);
  // Configuration number "patchcountfront" := content; 0.
  long EnterReportscanendPatchcountfront(OsXmlCallback* a_p);
  // Configuration number "patchcountrear" := content; 0.
  long EnterReportscanendPatchcountrear(OsXmlCallback* a_p);
  // Setting 265 (STAMPCOUNT) := content, validated, only when the model
  // has it (otherwise nothing, not even a log line); 0.
  long EnterReportscanendStampcount(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportScanEnd_EnterReportscanend(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportScanEnd_ExitReportscanend(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportScanEnd_EnterReportscanendMultifeedcount(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportScanEnd_EnterReportscanendPatchcountfront(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportScanEnd_EnterReportscanendPatchcountrear(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportScanEnd_EnterReportscanendStampcount(OsXmlCallback* a_p);
};
