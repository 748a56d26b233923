// dev_creportcommands.h: CReportCommands, the handler of <reportcommands>: accepted, no
// effect. No state.
#pragma once

#include "os_cosxml.h"

class CReportCommands {
 public:
  CReportCommands();
  ~CReportCommands();
  CReportCommands(const CReportCommands&) = delete;
  CReportCommands& operator=(const CReportCommands&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportcommands(OsXmlCallback* a_p);
  long ExitReportcommands(OsXmlCallback* a_p);
  long EnterReportcommandsCommand(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportCommands_EnterReportcommands(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportCommands_ExitReportcommands(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportCommands_EnterReportcommandsCommand(OsXmlCallback* a_p);
};
