// drv_cdrvprocesscommands_pending.cpp: the handlers of commands whose work
// is not part of this build yet. Their Exit handlers (the Enter handlers of
// appinput and sortappconfig, which have no Exit) answer a status-only
// "fail" and fail the dispatch; their argument handlers take nothing.
#include "drv_cdrvprocesscommands.h"

EOSSTS CDrvProcessCommands::EnterAppinput(OsXmlCallback*) { return AnswerNotBuilt("appinput"); }
EOSSTS CDrvProcessCommands::EnterSortappconfig(OsXmlCallback*) { return AnswerNotBuilt("sortappconfig"); }
EOSSTS CDrvProcessCommands::EnterSortmgrSend(OsXmlCallback*) { return OS_STS_SUCCESS; }
EOSSTS CDrvProcessCommands::ExitSortmgrSend(OsXmlCallback*) { return AnswerNotBuilt("sortmgrsend"); }
