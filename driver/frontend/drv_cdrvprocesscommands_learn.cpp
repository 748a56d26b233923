// drv_cdrvprocesscommands_learn.cpp: the automatic colour learning command.
// Learning runs an internal scan (CDriver::AutoColorLearn, or the UI
// program's when one runs); it is offered only for the custom colour
// content, and any other content is answered without touching the device.
#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "drv_cdrvgui.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"

namespace {
constexpr int DRV_AUTOCOLORCONTENT_CUSTOM = 5;
// Results of the learning: the amount found is 0; fewer than five sheets.
constexpr int DRV_LEARNRESULT_ZEROAMOUNT = 46;
constexpr int DRV_LEARNRESULT_FEWSHEETS = 47;
}  // namespace

EOSSTS CDrvProcessCommands::ExitAutocolorlearn(OsXmlCallback*) {
  if (m_pstate->m_pdatabase->GetCurrentLongFromId(DB_ID_AUTOCOLORCONTENT) != DRV_AUTOCOLORCONTENT_CUSTOM) {
    OSLOG(OS_LOG_ERROR, "autocolorlearn only supported for custom color content");
    AnswerStatus("notavailable");
    return OS_STS_FAIL;
  }
  CDev* pdev = m_pstate->m_pdev;
  // The device library keeps the resource over a disconnection.
  EDEVSTS edevsts = pdev->ResourceBegin(true);
  if (edevsts != DEV_STS_SUCCESS) {
    AnswerStatus(pdev->GetLexiconStatus(edevsts));
    return OS_STS_FAIL;
  }
  CDrvGuiBase drvguibase = {};
  drvguibase.edrvguiaction = DRV_GUIACTION_NOGUI;
  CDrvGui* pdrvgui = m_pstate->m_pdrvgui;
  const int iNoGui = pdrvgui ? pdrvgui->Action(DRV_GUIACTION_NOGUI, &drvguibase) : DRV_GUI_NOGUI;
  int iResult;
  if (iNoGui == 0 || iNoGui == DRV_GUI_NOGUI) {
    iResult = (int)m_pstate->m_pdriver->AutoColorLearn();
  } else {
    drvguibase = {};
    drvguibase.edrvguiaction = DRV_GUIACTION_AUTOCOLORLEARN;
    iResult = pdrvgui->Action(DRV_GUIACTION_AUTOCOLORLEARN, &drvguibase);
  }
  pdev->ResourceEnd();
  switch (iResult) {
    case 0:
      return AnswerStatus("success");
    case DRV_LEARNRESULT_ZEROAMOUNT:
      AnswerStatus("notenoughcolor");
      return OS_STS_FAIL;
    case DRV_LEARNRESULT_FEWSHEETS:
      AnswerStatus("notenoughpages");
      return OS_STS_FAIL;
    default:
      AnswerStatus("fail");
      return OS_STS_FAIL;
  }
}
