// drv_cdrvguiimpl_scan.cpp: the UI program's Scan, Cancel and OK buttons: a
// scan started for the application, a stop of the running scan or preview,
// and the end of the UI session posted to the application as a UI-button
// driver event.
#include "db_cdatabase.h"
#include "db_cdbprofilelist.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "os_costime.h"
#include "private/drv_cdrvguiimpl_cmds.h"

namespace {

constexpr int DRV_PREVIEWMODE_OFF = 1;
constexpr int DRV_OK_DELAYMS = 100;
// Profile restrictions: OK is not allowed; cancelling restores the settings.
constexpr int DRV_PROFILECONFIG_NOOK = 8;
constexpr int DRV_PROFILECONFIG_NOOKRESTORE = 40;

}  // namespace

int CDrvGuiImpl::DispatcherRequestScan(COsXml*, long long a_llId) {
  if (m_p->blRequestScanPressed || m_p->blRequestPreviewPressed || !m_p->pdriver || !m_p->pdatabase || !m_p->pdev)
    return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  m_p->blRequestScanPressed = true;
  CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  // The images go to the application through the driver's own events; the
  // scan's result is the application's, not the UI's.
  m_p->pdatabase->ConfigSetNumber("useendofsheet", 1, DB_CONFIGTARGET_COMMON);
  m_p->pdriver->ScanBegin(DRV_SCANTYPE_SCAN, false);
  m_p->pdev->AllowNotifyImageAvailable(true);
  return 0;
}

// Run by the reader thread, while a scan or a preview may run.
int CDrvGuiImpl::DispatcherRequestScanCancel(COsXml*, long long a_llId) {
  if (m_p->pdatabase) m_p->pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, DRV_PREVIEWMODE_OFF, false);
  if (__atomic_exchange_n(&m_p->blRequestCancelPressed, true, __ATOMIC_ACQ_REL))
    return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  if (m_p->pdriver) m_p->pdriver->SetGotImage();
  {
    CDrvGuiReplyLock lock(m_p);
    SendEmptyImageReport();
    TaskBegin(a_llId);
    CmdStatus(DRV_STS_SUCCESS);
    TaskEnd();
    SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
  }
  bool* pblScanning = DialogShownFlag(DRV_GUIDLG_SCANNING);
  if (pblScanning && DrvGuiLoad(*pblScanning))
    DrvGuiAction(this, DRV_GUIACTION_MESSAGEMANAGER, DRV_GUIDLG_SCANNING, DRV_GUIMSG_CANCELING, nullptr, 0, nullptr);
  if (m_p->pdev) m_p->pdev->ScanRequestStop(DEV_STOPACTION_STOPFEEDING);
  return 0;
}

int CDrvGuiImpl::DispatcherRequestOk(COsXml*, long long a_llId) {
  if (m_p->blRequestOkPressed || !m_p->pdatabase || !m_p->pdev)
    return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  m_p->blRequestOkPressed = true;
  if (CDbProfileList::CheckConfig(DRV_PROFILECONFIG_NOOK) != 0) return RequestCancel(a_llId, false);
  CDev* pdev = m_p->pdev;
  m_p->pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, DRV_PREVIEWMODE_OFF, false);
  if (pdev->SetAttributes(true, false) == DEV_STS_DISCONNECTED) {
    // The device went away: take it again once, else the UI stays open.
    pdev->ResourceEnd();
    if (pdev->ResourceBegin(true) != DEV_STS_SUCCESS) {
      CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
      m_p->blRequestOkPressed = false;
      DrvGuiAction(this, DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK, DRV_GUIDLG_MESSAGE, DRV_GUIMSG_ERRORBOX,
                   DrvGuiLabel(m_p, "messagebusy", "scanner is busy..."), 0, nullptr);
      return 1;
    }
  }
  CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  COsTime::Sleep(DRV_OK_DELAYMS, __FILE__, __LINE__);
  pdev->SetDriverEvent(DEV_EVENT_UIBUTTON, "ok");
  return 0;
}

// From the UI the settings go back to those of the UI's start; from OK only
// when the profile restriction asks for it.
int CDrvGuiImpl::RequestCancel(long long a_llId, bool a_blFromUi) {
  if (!m_p->pdatabase || !m_p->pdev) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  m_p->pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, DRV_PREVIEWMODE_OFF, false);
  if (a_blFromUi || CDbProfileList::CheckConfig(DRV_PROFILECONFIG_NOOKRESTORE) == DRV_PROFILECONFIG_NOOKRESTORE)
    m_p->pdatabase->RestoreAll();
  CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  m_p->pdev->SetDriverEvent(DEV_EVENT_UIBUTTON, "cancel");
  m_p->pdev->AllowNotifyImageAvailable(false);
  return 0;
}

int CDrvGuiImpl::DispatcherRequestCancel(COsXml*, long long a_llId) { return RequestCancel(a_llId, true); }
