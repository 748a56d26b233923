// dev_creportcommands.cpp: <reportcommands>, accepted without effect.
#include "dev_creportcommands.h"

// Lets <reportcommands> and its command child pass without effect; the child's handler is expanded
// from the header's row list, which also declares it.
#define DPSOURCE "dp_creportcommands.cpp"

CReportCommands::CReportCommands() = default;
CReportCommands::~CReportCommands() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportCommands, EnterReportcommands)
DEV_REPORT_DEFINE_ACCEPT(CReportCommands, ExitReportcommands)

#define DEV_REPORTCOMMANDS_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportCommands, EnterReportcommands, __VA_ARGS__)
DEV_REPORTCOMMANDS_CHILDREN(DEV_REPORTCOMMANDS_DEFINE)
#undef DEV_REPORTCOMMANDS_DEFINE

#undef DPSOURCE
