// dev_creportdebuglog.h: CReportDebugLog, the handler of <reportdebuglog>: the device
// library's debug log file, named into the DeviceLog of the request (the
// context). No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_REPORTDEBUGLOG_CHILDREN(X) \
  X(Logfilename, "logfilename", LOGFILEPATH, 0, nullptr)

class CReportDebugLog {
 public:
  CReportDebugLog();
  ~CReportDebugLog();
  CReportDebugLog(const CReportDebugLog&) = delete;
  CReportDebugLog& operator=(const CReportDebugLog&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportDebugLog, EnterReportdebuglog)
  DEV_REPORT_DECLARE_HANDLER(CReportDebugLog, ExitReportdebuglog)
  // EnterReportdebuglogLogfilename and its forwarder: the record's file
  // path := content (512 bytes; a longer name leaves it as it was); 0.
#define DEV_REPORTDEBUGLOG_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportDebugLog, EnterReportdebuglog, __VA_ARGS__)
  DEV_REPORTDEBUGLOG_CHILDREN(DEV_REPORTDEBUGLOG_DECLARE)
#undef DEV_REPORTDEBUGLOG_DECLARE
};
