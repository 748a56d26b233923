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
  // Read in place: the command's document holds the task until the
  // command ends, and nothing is copied.
  const char* pcTask = m_pstate->m_pcTwaindirectTask;
  const size_t sizetTask = pcTask ? m_pstate->m_sizetTwaindirectTask : 0;
  m_pstate->m_pcTwaindirectTask = nullptr;
  m_pstate->m_sizetTwaindirectTask = 0;
  if (!pdatabase) return OS_STS_FAIL;
  pdatabase->SetEncryptionProfile("");
  COsJson* posjson = sizetTask ? OSMEMNEW(COsJson) : nullptr;
  CProcessSwordTask* pprocess = posjson ? OSMEMNEW(CProcessSwordTask, pdatabase) : nullptr;
  if (!pprocess) {
    // Without a task (or the objects to run it) the caller still gets an answer.
    OSLOG(OS_LOG_ERROR, "twaindirect: %s...", sizetTask ? "cannot run the task" : "no task");
    AnswerStatus("fail");
  } else if (pprocess->Deserialize(pcTask, sizetTask, DRV_TD_VENDOR_MAKER_GUID, posjson)) {
    char szProfile[SWORD_PROFILESIZE];
    pprocess->ProcessAndRun(szProfile, sizeof(szProfile));
    pdatabase->SetEncryptionProfile(szProfile);
    // The profile's secrets do not stay behind on the stack.
    memset(szProfile, 0, sizeof(szProfile));
    __asm__ __volatile__("" : : "r"(szProfile) : "memory");
  }
  OSMEMDELETE(pprocess);
  OSMEMDELETE(posjson);
  return OS_STS_SUCCESS;
}
