// drv_cdrvprocesscommands_rename.cpp: the rename command: the current
// profile's name and graphic file.
#include <cstring>

#include "db_cdatabase.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"

// Renames the current profile through ProfileRename, after checking that a database exists and
// that the item id is exactly "profile". A failed rename travels in the answered status word,
// while the dispatch still returns success.
EOSSTS CDrvProcessCommands::ExitRename(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  if (strcmp(m_pstate->m_szItemId, "profile") != 0) {
    OSLOG(OS_LOG_ASSERT, "Unsupported id for rename %s...", m_pstate->m_szItemId);
    return RefuseSet("fail");
  }
  AnswerStatus(GetLexiconStatusFromEdbsts((int)pdatabase->ProfileRename(m_pstate->m_szText, m_pstate->m_szFilename)));
  return OS_STS_SUCCESS;
}
