// dev_creportdebuglog.cpp: the device library's debug log file.
#include "dev_creportdebuglog.h"

// Generates the handler bodies for <reportdebuglog> from the same row list the header uses for the
// declarations, so a child added there is declared and defined together.
#define DPSOURCE "dp_creportdebuglog.cpp"

CReportDebugLog::CReportDebugLog() = default;
CReportDebugLog::~CReportDebugLog() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportDebugLog, EnterReportdebuglog)
DEV_REPORT_DEFINE_ACCEPT(CReportDebugLog, ExitReportdebuglog)

#define DEV_REPORTDEBUGLOG_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportDebugLog, EnterReportdebuglog, __VA_ARGS__)
DEV_REPORTDEBUGLOG_CHILDREN(DEV_REPORTDEBUGLOG_DEFINE)
#undef DEV_REPORTDEBUGLOG_DEFINE

#undef DPSOURCE
