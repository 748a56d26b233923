// drv_cdrvprocesscommands_sorting.cpp: the sorting configuration of one
// feature as a get's reply.
#include "db_cdatabase.h"
#include "db_cdbsorter.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

// Wraps the feature's configuration, as the XML text ReconstructXML returns, inside sortmgrreply
// and sortmgrreport. A missing sorter, a null text and an overflowing reply all end in the same
// "fail" answer.
EOSSTS CDrvProcessCommands::CreateTaskReportSorting(EDB_SORTER_FEATURE a_edbsorterfeature) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  CDbSorter* pdbsorter = pdatabase ? pdatabase->GetDbSorter() : nullptr;
  if (!pdbsorter) {
    OSLOG(OS_LOG_ERROR, "No Sorter data defined...");
    return AnswerStatus("fail");
  }
  // A null database has already left with the null sorter, so pdatabase can be used from here on.
  char* szText = pdbsorter->ReconstructXML(a_edbsorterfeature, true);
  if (!szText) {
    const char* szName = CDbSorter::GetFeatureName(a_edbsorterfeature);
    OSLOG(OS_LOG_ERROR, "Sorter data pointer is NULL for <%s>", szName ? szName : "");
    return AnswerStatus("fail");
  }
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  posxmltask->StartCommand("sortmgrreply", 1);
  posxmltask->StartCommand("sortmgrreport", 2);
  posxmltask->AddPassThrough(szText, 0, 0);
  posxmltask->FinalizeCommand("sortmgrreport");
  posxmltask->FinalizeCommand("sortmgrreply");
  posxmltask->FinalizeTask(false);
  // The text is this method's to free. It goes before the overflow check, so both returns below
  // are covered.
  OSMEMFREE(szText);
  // A configuration the reply could not hold whole is no answer.
  if (posxmltask->IsError(false)) {
    // The error state is read once, after everything is finalized, so one check covers the wrapper
    // commands and the text.
    OSLOG(OS_LOG_ERROR, "Sorting report too large for the reply...");
    return AnswerStatus("fail");
  }
  return OS_STS_SUCCESS;
}
