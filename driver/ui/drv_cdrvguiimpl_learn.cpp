// drv_cdrvguiimpl_learn.cpp: the UI program's learning scans (automatic
// colour, custom colour-dropout variability) and the end-of-life reset.
// Each tells the user the outcome in a message box after its reply.
#include "db_cdatabase.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "private/drv_cdrvguiimpl_cmds.h"

namespace {

// Size of the local copies of the device's error text that the message boxes show.
constexpr int DRV_ERRORTEXT_SIZE = 256;

}  // namespace

int CDrvGuiImpl::DispatcherAutoColorLearn(COsXml*, long long a_llId) {
  // A second press while a learning is under way is answered with success and starts nothing. The
  // same answer goes out when the driver, device or database is missing.
  if (m_p->blAutoColorLearnPressed || !m_p->pdriver || !m_p->pdev || !m_p->pdatabase)
    return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  m_p->blAutoColorLearnPressed = true;
  const EOSSTS eossts = m_p->pdriver->AutoColorLearn();
  char szText[DRV_ERRORTEXT_SIZE];
  // Copied at once, so that nothing the device does during the calls below can change the text the
  // box shows.
  COsString::SStrCpy(szText, sizeof(szText), m_p->pdev->GetLastErrorText());
  DrvGuiAction(this, DRV_GUIACTION_MESSAGEMANAGERCLEAR, DRV_GUIDLG_SCANNING, 0, nullptr, 0, nullptr);
  if (eossts != OS_STS_SUCCESS) {
    CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  } else {
    // The lock lives in this branch alone. It is released before the message box below, which
    // waits for the user and must not hold up other replies meanwhile.
    CDrvGuiReplyLock lock(m_p);
    TaskBegin(a_llId);
    CmdStatus(DRV_STS_SUCCESS);
    CmdReportValues(DRV_REPORT_NOTIFY, m_p->pdatabase->NotifyGetFirst(DB_NOTIFY_VALUE), false);
    CmdReportProfileItem();
    TaskEnd();
    SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
  }
  // Both outcomes show the device's text; the result picks just the kind of box.
  DrvGuiAction(this, DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK, DRV_GUIDLG_MESSAGE,
               eossts != OS_STS_SUCCESS ? DRV_GUIMSG_ERRORBOX : DRV_GUIMSG_INFOBOX, szText, 0, nullptr);
  // Cleared after the user has answered the box, so presses made while it is open are still
  // ignored.
  m_p->blAutoColorLearnPressed = false;
  return 0;
}

// The custom colour-dropout learning scan itself: the automatic colour
// learning would overwrite the automatic colour settings instead.
int CDrvGuiImpl::DispatcherEcdoCustomLearnVariability(COsXml*, long long a_llId) {
  // Same guard as for the automatic colour learning, with its own flag, and without a need for the
  // device object.
  if (m_p->blEcdoCustomLearnPressed || !m_p->pdriver || !m_p->pdatabase)
    return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  m_p->blEcdoCustomLearnPressed = true;
  // The learning starts with no dropout colour.
  DrvGuiSetEcdoColour(m_p->pdatabase, "(none)");
  EDRVSTS edrvsts = DRV_STS_FAIL;
  // Zero means the learning worked. The success box then comes before the command's reply: the
  // reply at the end waits until the user has confirmed. On failure no box is shown here and the
  // reply carries DRV_STS_FAIL.
  if (m_p->pdriver->EcdoCustomLearn() == 0) {
    DrvGuiAction(this, DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK, DRV_GUIDLG_SCANNING, DRV_GUIMSG_SUCCESS,
                 DrvGuiLabel(m_p, "ecdo_learnvariabilitysuccess",
                             "The document(s) have been processed and the single color has been updated."),
                 0, nullptr);
    edrvsts = DRV_STS_SUCCESS;
  }
  // The scanning dialog is cleared on success and failure alike.
  DrvGuiAction(this, DRV_GUIACTION_MESSAGEMANAGERCLEAR, DRV_GUIDLG_SCANNING, 0, nullptr, 0, nullptr);
  CreateUiTaskReportStatus(a_llId, edrvsts);
  m_p->blEcdoCustomLearnPressed = false;
  return 0;
}

// Success is reported without a box. On failure, or without a device, the reply goes out first and
// then an error box with the device's text; the method returns 1 there.
int CDrvGuiImpl::DispatcherResetScanner(COsXml*, long long a_llId) {
  if (m_p->pdev && m_p->pdev->ResetScanner() == DEV_STS_SUCCESS)
    return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  char szText[DRV_ERRORTEXT_SIZE];
  COsString::SStrCpy(szText, sizeof(szText), m_p->pdev ? m_p->pdev->GetLastErrorText() : "");
  DrvGuiAction(this, DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK, DRV_GUIDLG_MESSAGE, DRV_GUIMSG_ERRORBOX, szText, 0,
               nullptr);
  return 1;
}
