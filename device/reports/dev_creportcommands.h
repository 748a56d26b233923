// dev_creportcommands.h: CReportCommands, the handler of <reportcommands>: accepted, no
// effect. No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_REPORTCOMMANDS_CHILDREN(X) \
  X(Command, "command", ACCEPTED, 0, nullptr)

class CReportCommands {
 public:
  CReportCommands();
  ~CReportCommands();
  CReportCommands(const CReportCommands&) = delete;
  CReportCommands& operator=(const CReportCommands&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportCommands, EnterReportcommands)
  DEV_REPORT_DECLARE_HANDLER(CReportCommands, ExitReportcommands)
  // EnterReportcommands<Suffix> and its forwarder: 0, nothing changed.
#define DEV_REPORTCOMMANDS_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportCommands, EnterReportcommands, __VA_ARGS__)
  DEV_REPORTCOMMANDS_CHILDREN(DEV_REPORTCOMMANDS_DECLARE)
#undef DEV_REPORTCOMMANDS_DECLARE
};
