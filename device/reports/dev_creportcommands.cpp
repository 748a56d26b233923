// dev_creportcommands.cpp: <reportcommands>, accepted without effect.
#include "dev_creportcommands.h"

#include "dev_reporthandler.h"

CReportCommands::CReportCommands() = default;
CReportCommands::~CReportCommands() = default;

long CReportCommands::EnterReportcommands(OsXmlCallback*) { return 0; }
long CReportCommands::ExitReportcommands(OsXmlCallback*) { return 0; }
long CReportCommands::EnterReportcommandsCommand(OsXmlCallback*) { return 0; }

DEV_REPORT_FORWARDER(CReportCommands, EnterReportcommands)
DEV_REPORT_FORWARDER(CReportCommands, ExitReportcommands)
DEV_REPORT_FORWARDER(CReportCommands, EnterReportcommandsCommand)
