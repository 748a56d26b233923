// drv_cdrvprocesscommands_import.cpp: the import command: a profile export
// package read back into the user's profile folder.
#include <cstring>

#include "db_cdatabase.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"

EOSSTS CDrvProcessCommands::ExitImport(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  if (strcmp(m_pstate->m_szItemId, "profilelist") != 0) {
    OSLOG(OS_LOG_ASSERT, "Unsupported id for import %s...", m_pstate->m_szItemId);
    AnswerStatus("fail");
    return OS_STS_SUCCESS;
  }
  AnswerStatus(GetLexiconStatusFromEdbsts((int)pdatabase->ProfileImport(m_pstate->m_szFilename, false, nullptr)));
  return OS_STS_SUCCESS;
}
