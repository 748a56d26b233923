// drv_cdrvprocesscommands_sortmgr.cpp: sortmgrsend hands its content (one
// sort-manager command) to the sort manager and answers with the manager's
// report, named by the kind of report the command left.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbsorter.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_content.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

EOSSTS CDrvProcessCommands::EnterSortmgrSend(OsXmlCallback*) { return OS_STS_SUCCESS; }

EOSSTS CDrvProcessCommands::ExitSortmgrSend(OsXmlCallback* a_posxmlcallback) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  CDbSorter* pdbsorter = pdatabase->GetDbSorter();
  if (!pdbsorter) {
    OSLOG(OS_LOG_ERROR, "No Sorter data defined...");
    CreateTaskReportSorting(CDbSorter::GetReportTypeName(0), nullptr);
    return OS_STS_SUCCESS;
  }
  // The notice a settingchanged leaves for the UI program is not this caller's.
  pdbsorter->SetCommandWarning(0);
  char* szText = pdbsorter->ProcessSortmgrSend(DrvContent(a_posxmlcallback));
  CreateTaskReportSorting(CDbSorter::GetReportTypeName(pdbsorter->GetReportMode()), szText);
  if (szText) OSMEMFREE(szText);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::CreateTaskReportSorting(const char* a_szReportType, const char* a_szText) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  const bool blEmpty = strcmp(a_szReportType, "empty") == 0;
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), a_szText || blEmpty ? "success" : "fail");
  posxmltask->StartCommand("sortmgrreply", 1);
  posxmltask->StartCommand("sortmgrreport", 2);
  if (!blEmpty) posxmltask->AddArgument("sortmgrreporttype", a_szReportType, false);
  if (a_szText) posxmltask->AddPassThrough(a_szText, 0, 0);
  posxmltask->FinalizeCommand("sortmgrreport");
  posxmltask->FinalizeCommand("sortmgrreply");
  posxmltask->FinalizeTask(false);
  // A report the reply could not hold whole is no answer.
  if (posxmltask->IsError(false)) {
    OSLOG(OS_LOG_ERROR, "Sort manager report too large for the reply...");
    return AnswerStatus("fail");
  }
  return OS_STS_SUCCESS;
}
