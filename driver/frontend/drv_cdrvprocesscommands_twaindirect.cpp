// drv_cdrvprocesscommands_twaindirect.cpp: the twaindirect command: the
// JSON task of its <task> element goes through the TWAIN Direct processor,
// which answers the command with the reply file; the encryption profile the
// task chose is kept for the scans that follow. Only the current task may
// turn encryption on, so the profile is cleared first.
#include <cstring>

#include "db_cdatabase.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "drv_cdrvtwaindirect.h"
#include "os_cosjson.h"
#include "os_coslog.h"
#include "os_cosmem.h"

EOSSTS CDrvProcessCommands::ExitTwaindirect(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  char* szTask = m_pstate->m_pszTwaindirectTask;
  m_pstate->m_pszTwaindirectTask = nullptr;
  if (!pdatabase) {
    OSMEMFREE(szTask);
    return OS_STS_FAIL;
  }
  pdatabase->SetEncryptionProfile("");
  COsJson* posjson = szTask && szTask[0] ? OSMEMNEW(COsJson) : nullptr;
  CProcessSwordTask* pprocess = posjson ? OSMEMNEW(CProcessSwordTask, pdatabase) : nullptr;
  if (!pprocess) {
    // Without a task (or the objects to run it) the caller still gets an answer.
    OSLOG(OS_LOG_ERROR, "twaindirect: %s...", szTask && szTask[0] ? "cannot run the task" : "no task");
    AnswerStatus("fail");
  } else if (pprocess->Deserialize(szTask, DRV_TD_VENDOR_MAKER_GUID, posjson)) {
    char szProfile[SWORD_PROFILESIZE];
    pprocess->ProcessAndRun(szProfile, sizeof(szProfile));
    pdatabase->SetEncryptionProfile(szProfile);
    // The profile's secrets do not stay behind on the stack.
    memset(szProfile, 0, sizeof(szProfile));
    __asm__ __volatile__("" : : "r"(szProfile) : "memory");
  }
  OSMEMDELETE(pprocess);
  OSMEMDELETE(posjson);
  OSMEMFREE(szTask);
  return OS_STS_SUCCESS;
}
