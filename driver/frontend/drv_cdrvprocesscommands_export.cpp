// drv_cdrvprocesscommands_export.cpp: the export command: the profiles'
// export package, and the diagnostic-log package through the device layer
// (drv_cdrvprocesscommands_dzlog.cpp).
#include <cstring>

#include "db_cdatabase.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"

EOSSTS CDrvProcessCommands::ExitExport(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  const char* szId = m_pstate->m_szItemId;
  if (!strcmp(szId, "profilelist")) {
    AnswerStatus(GetLexiconStatusFromEdbsts((int)pdatabase->ProfileExport(m_pstate->m_szFilename, nullptr)));
  } else if (!strcmp(szId, "dzlog") || !strcmp(szId, "dzlogprogress")) {
    ExportDzlog(!strcmp(szId, "dzlogprogress"));
  } else {
    OSLOG(OS_LOG_ASSERT, "Unsupported id for export %s...", szId);
    AnswerStatus("fail");
  }
  return OS_STS_SUCCESS;
}
