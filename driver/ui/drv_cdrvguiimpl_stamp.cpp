// drv_cdrvguiimpl_stamp.cpp: the UI program's stamp commands: a graphic file
// added to or deleted from the user's stamps, answered with the graphic list
// as it now is; the stamp text settings remembered and put back.
#include "db_cdatabase.h"
#include "db_def.h"
#include "drv_cstamp.h"
#include "private/drv_cdrvguiimpl_cmds.h"

namespace {
// Carries out the UI program's stamp commands and answers each with a status or a report. Adding
// and deleting a graphic share StampGraphic, which cuts the request's text into a stack buffer and
// hands it to the database; the text settings go to the stamp object instead. Commands that report
// changes reset the database's notify lists first and read the result afterwards.
constexpr int DRV_STAMP_ADDSIZE = 1024;
constexpr int DRV_STAMP_DELETESIZE = 512;
}  // namespace

int CDrvGuiImpl::StampGraphic(COsXml* a_posxml, long long a_llId, bool a_blAdd) {
  char szContent[DRV_STAMP_ADDSIZE] = "";
  CDatabase* pdatabase = m_p->pdatabase;
  // An add may fill all 1024 bytes of the buffer, a delete is held to 512. A request that cannot
  // be cut fails before the database is touched.
  if (!pdatabase || !DrvGuiContentCut(a_posxml, szContent, a_blAdd ? DRV_STAMP_ADDSIZE : DRV_STAMP_DELETESIZE)) {
    OSLOG(OS_LOG_ERROR, a_blAdd ? "NodeGetContent failed. Could not get XML string..."
                                : "NodeGetContent failed. Couldn't get XML string...");
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  // Has to come before the change: the reports below are of the notify kind, and older entries
  // would mix with this command's.
  pdatabase->NotifyResetAll();
  const EOSSTS eossts = a_blAdd ? pdatabase->StampGraphicAdd(szContent) : pdatabase->StampGraphicDelete(szContent);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error %s Stamp Graphic file...(XML=%s)", a_blAdd ? "adding" : "deleting", szContent);
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  CDbDatum* pdbdatum = pdatabase->Find(DB_ID_STAMPGRAPHICFILENAME);
  // Taken only after the database work, so the failure answers above are made without holding the
  // reply lock.
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  CmdReportContainers(DRV_REPORT_NOTIFY, pdbdatum);
  CmdReportValues(DRV_REPORT_NOTIFY, pdbdatum, false);
  CmdReportProfileItem();
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

int CDrvGuiImpl::DispatcherStampGraphicAdd(COsXml* a_posxml, long long a_llId) {
  return StampGraphic(a_posxml, a_llId, true);
}

int CDrvGuiImpl::DispatcherStampGraphicDelete(COsXml* a_posxml, long long a_llId) {
  return StampGraphic(a_posxml, a_llId, false);
}

int CDrvGuiImpl::DispatcherStampTextRemember(COsXml*, long long a_llId) {
  if (!m_p->pcstamp || m_p->pcstamp->RememberText() != 0) {
    OSLOG(OS_LOG_ERROR, "Error saving Digital Stamp text values...");
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
}

// The settings put back are reported with the accesses they changed.
int CDrvGuiImpl::DispatcherStampTextRestore(COsXml*, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  // Clears older entries, so that the lists read after RestoreText describe what it put back.
  if (pdatabase) pdatabase->NotifyResetAll();
  if (!pdatabase || !m_p->pcstamp || m_p->pcstamp->RestoreText() != 0) {
    OSLOG(OS_LOG_ERROR, "Error Restoring Digital Stamp text values...");
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  // Either list may be empty; its report is then left out, and the status and profile item are
  // still sent.
  CDbDatum* pdbdatumValue = pdatabase->NotifyGetFirst(DB_NOTIFY_VALUE);
  CDbDatum* pdbdatumAccess = pdatabase->NotifyGetFirst(DB_NOTIFY_ACCESS);
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  if (pdbdatumValue) CmdReportValues(DRV_REPORT_NOTIFY, pdbdatumValue, false);
  if (pdbdatumAccess) CmdReportAccesses(pdbdatumAccess, false);
  CmdReportProfileItem();
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}
