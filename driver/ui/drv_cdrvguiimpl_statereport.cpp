// drv_cdrvguiimpl_statereport.cpp: the two whole replies built from the
// report builders: the full state report and the reply to one setting
// change.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "dev_cdev.h"
#include "dev_devicelog.h"
#include "drv_cdriver.h"
#include "os_cosxmltask.h"
#include "private/drv_cdrvguiimpl_state.h"
#include "private/drv_guireplytext.h"

namespace {

// Room for the window list the front end writes into the full state report.
constexpr unsigned kWindowListSize = 0x10000;

// A null buffer or a size of 0 means that no copy is wanted.
void CopyOut(const char* a_szReply, char* a_szCopy, unsigned long a_ulSize) {
  if (a_szCopy && a_ulSize) COsString::SStrCpy(a_szCopy, a_ulSize, a_szReply);
}

}  // namespace

// Adds the device log chosen by the current log setting to the open reply. The database is used
// untested, so callers check it first. Without a driver, device or log record nothing is added.
void CDrvGuiImpl::ReportLogOfSetting() {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!m_p->pdriver || !m_p->pdev) return;
  DeviceLog* pdevicelog = m_p->pdriver->GetDeviceLog();
  if (!pdevicelog) return;
  pdevicelog->iLogType = pdatabase->GetCurrentLongFromId(DB_ID_LOG);
  pdevicelog->edbidfirmware = (EDBID_FIRMWARE)pdatabase->GetFirmware();
  // GetVersionInfo is handed the same record, so the log is reported before that call.
  if (m_p->pdev->GetLog(pdevicelog, true) == 0) {
    CmdReportLog();
    m_p->pdev->GetVersionInfo(pdevicelog, false);
  }
}

// Builds the full state report and leaves it in szDispatcherReply, with a copy for the caller if
// wanted; sending is not done here. Null is passed where the replies to a change pass the first
// changed datum.
int CDrvGuiImpl::TaskGet(long long a_llId, char* a_szCopy, unsigned long a_ulSize) {
  if (!m_p || !m_p->pdatabase) return 1;
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  CmdReportWindows();
  CmdReportUndefines();
  CmdReportContainers(DRV_REPORT_REGISTERED, nullptr);
  CmdReportProfiles();
  CmdReportValues(DRV_REPORT_REGISTERED, nullptr, false);
  CmdReportAccesses(nullptr, false);
  if (m_p->aphdbdatumRegistered[DB_BIN_BITONAL_FRONT][DB_ID_LOG]) ReportLogOfSetting();
  CmdReportDebug();
  // The list ends at its first zero or at the array's bound: entries 5, 6, 0, 7 report windows 5
  // and 6 only.
  for (int i = 0; i < DRV_GUI_ALLCAMERAWINDOW && m_p->aiAllCameraWindow[i]; i++)
    CmdReportAllCameraWindowValues(m_p->aiAllCameraWindow[i]);
  if (m_p->pdriver) {
    // The window list is written into a task of its own, so a failure part way leaves the reply as
    // it was.
    COsXmlTask osxmltask(nullptr, kWindowListSize);
    if (m_p->pdriver->CmdReportWindowList(false, &osxmltask) == OS_STS_SUCCESS && !osxmltask.IsError(true))
      DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat(osxmltask.GetTaskBuffer());
  }
  TaskEnd();
  CopyOut(m_p->szDispatcherReply, a_szCopy, a_ulSize);
  return 0;
}

// Reports what the notify lists hold, so the setting must have been changed before the call. With
// a_szOut the reply is copied there instead of being sent.
int CDrvGuiImpl::SendDispatcherSetValueReportsToGui(long long a_llId, EDRVREPORT a_edrvreport, CDbDatum* a_pdbdatum,
                                                     char* a_szOut, unsigned long a_ulSize) {
  if (!m_p || !m_p->pdatabase) return 1;
  CDatabase* pdatabase = m_p->pdatabase;
  OSLOG(OS_LOG_INFO, ">>> SendDispatcherSetValueReportsToGui...");
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  if (a_pdbdatum && pdatabase->GetId(a_pdbdatum) == DB_ID_LOG) ReportLogOfSetting();
  // An empty list is skipped, not passed on as null, because TaskGet uses null for its full
  // report.
  if (CDbDatum* p = pdatabase->NotifyGetFirst(DB_NOTIFY_CONSTRAINT)) CmdReportContainers(a_edrvreport, p);
  if (CDbDatum* p = pdatabase->NotifyGetFirst(DB_NOTIFY_VALUE)) CmdReportValues(a_edrvreport, p, false);
  if (CDbDatum* p = pdatabase->NotifyGetFirst(DB_NOTIFY_ACCESS)) CmdReportAccesses(p, false);
  CmdReportProfileItem();
  TaskEnd();
  if (a_szOut) {
    CopyOut(m_p->szDispatcherReply, a_szOut, a_ulSize);
    return 0;
  }
  SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
  return 0;
}

// Sends just the changed values, under task id 0 and without a status. A hidden UI or an empty
// list leaves nothing to do, which also returns 0.
int CDrvGuiImpl::UpdateValues() {
  if (!m_p || !m_p->pdatabase || !DrvGuiLoad(m_p->blUiVisible)) return 0;
  CDbDatum* pdbdatum = m_p->pdatabase->NotifyGetFirst(DB_NOTIFY_VALUE);
  if (!pdbdatum) return 0;
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(0);
  CmdReportValues(DRV_REPORT_NOTIFY, pdbdatum, false);
  TaskEnd();
  SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
  return 0;
}
