// drv_cdrvprocesscommands_twaindirect.cpp: the twaindirect command. Only the
// current task may turn encryption on, so the profile is cleared first; the
// task processor is not part of this build, so the task is answered "fail".
#include "db_cdatabase.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"
#include "os_cosmem.h"

EOSSTS CDrvProcessCommands::ExitTwaindirect(OsXmlCallback*) {
  m_pstate->m_pdatabase->SetEncryptionProfile("");
  OSMEMFREE(m_pstate->m_pszTwaindirectTask);
  m_pstate->m_pszTwaindirectTask = nullptr;
  return AnswerNotBuilt("twaindirect");
}
