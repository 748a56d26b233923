// drv_cdrvprocesscommands_dzlog.cpp: the export ids of the diagnostic-log
// package, built by the device layer from an open device session.
#include "db_cdatabase.h"
#include "dev_cdev.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"

EOSSTS CDrvProcessCommands::ExportDzlog(bool a_blProgress) {
  DrvProcessCommandsState* p = m_pstate;
  CDev* pdev = p->m_pdev;
  if (!pdev) return AnswerStatus("fail");
  if (!a_blProgress) {
    const EDEVSTS edevsts =
        pdev->SaveLog(p->m_szFilename, p->m_szText, p->m_blOption, true, p->m_szModeldir, p->m_blSkipcreation, false);
    return AnswerStatus(pdev->GetLexiconStatus(edevsts));
  }
  // The reply is started without a status: the device layer writes it.
  CDatabase* pdatabase = p->m_pdatabase;
  pdatabase->CreateTaskReportStatus("", nullptr, false);
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  pdev->SaveLogProgress(p->m_szAction, posxmltask, p->m_szFilename, p->m_szText, p->m_blOption, true, p->m_szModeldir,
                        p->m_blSkipcreation, false);
  posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}
