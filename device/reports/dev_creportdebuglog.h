// dev_creportdebuglog.h: CReportDebugLog, the handler of <reportdebuglog>: the device
// library's debug log file, named into the DeviceLog of the request (the
// context). No state.
#pragma once

#include "os_cosxml.h"

class CReportDebugLog {
 public:
  CReportDebugLog();
  ~CReportDebugLog();
  CReportDebugLog(const CReportDebugLog&) = delete;
  CReportDebugLog& operator=(const CReportDebugLog&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportdebuglog(OsXmlCallback* a_p);
  long ExitReportdebuglog(OsXmlCallback* a_p);
  // The record's file path := content (512 bytes; a longer name leaves it
  // as it was); 0.
  long EnterReportdebuglogLogfilename(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportDebugLog_EnterReportdebuglog(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportDebugLog_ExitReportdebuglog(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportDebugLog_EnterReportdebuglogLogfilename(OsXmlCallback* a_p);
};
