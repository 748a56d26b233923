// dev_creportdebuglog.cpp: the device library's debug log file.
#include "dev_creportdebuglog.h"

#include "dev_devicelog.h"
#include "dev_reporthandler.h"
#include "os_cosstring.h"

#define DPSOURCE "dp_creportdebuglog.cpp"

CReportDebugLog::CReportDebugLog() = default;
CReportDebugLog::~CReportDebugLog() = default;

long CReportDebugLog::EnterReportdebuglog(OsXmlCallback*) { return 0; }
long CReportDebugLog::ExitReportdebuglog(OsXmlCallback*) { return 0; }

long CReportDebugLog::EnterReportdebuglogLogfilename(OsXmlCallback* a_p) {
  DeviceLog* pdevicelog = DevReportDeviceLog(a_p, DPSOURCE);
  if (pdevicelog) COsString::SStrCpy(pdevicelog->szFilePath, sizeof pdevicelog->szFilePath, DevReportContent(a_p));
  return 0;
}

DEV_REPORT_FORWARDER(CReportDebugLog, EnterReportdebuglog)
DEV_REPORT_FORWARDER(CReportDebugLog, ExitReportdebuglog)
DEV_REPORT_FORWARDER(CReportDebugLog, EnterReportdebuglogLogfilename)
