// drv_cdrvprocesscommands_stampgraphic.cpp: stampgraphicadd and
// stampgraphicdelete hand their content (a stampgraphicfilename element) to
// the stamp-graphic store, while the stamp list can be changed.
#include "db_cdatabase.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_content.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"

// Shared body of the add and delete commands; a_blAdd picks the store call and the verb in the
// log. Refusals and store failures still return OS_STS_SUCCESS, because the answer itself carries
// the outcome. Only a missing database returns OS_STS_FAIL, and then no answer is written here.
EOSSTS CDrvProcessCommands::ProcessStampGraphic(OsXmlCallback* a_posxmlcallback, bool a_blAdd) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  const char* szVerb = a_blAdd ? "adding" : "deleting";
  if (!pdatabase->IsIdSupportedAndNotHidden(DB_ID_STAMPGRAPHICFILENAME)) {
    OSLOG(OS_LOG_ERROR, "Error %s Stamp Graphic file - StampGraphicFilename is not available for modification...",
          szVerb);
    AnswerStatus("notavailable");
    return OS_STS_SUCCESS;
  }
  const char* szContent = DrvContent(a_posxmlcallback);
  // The reset has to come before the store call: done afterwards, it would also wipe the notices
  // that the add or delete raises.
  pdatabase->NotifyResetAll();
  const EOSSTS eossts = a_blAdd ? pdatabase->StampGraphicAdd(szContent) : pdatabase->StampGraphicDelete(szContent);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error %s Stamp Graphic file...(XML=%s)", szVerb, szContent);
    AnswerStatus("fail");
    return OS_STS_SUCCESS;
  }
  // Success is answered with a get/set report instead of a bare status word.
  CreateTaskReportGetSet(nullptr, false, false, true);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitStampgraphicadd(OsXmlCallback* a_posxmlcallback) {
  return ProcessStampGraphic(a_posxmlcallback, true);
}

EOSSTS CDrvProcessCommands::ExitStampgraphicdelete(OsXmlCallback* a_posxmlcallback) {
  return ProcessStampGraphic(a_posxmlcallback, false);
}
