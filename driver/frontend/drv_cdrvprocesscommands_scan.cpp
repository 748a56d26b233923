// drv_cdrvprocesscommands_scan.cpp: the scan commands of the task protocol:
// scanbegin (with useendofsheet), getoutput, imageend, scanend and
// scanrequeststop.
#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "drv_cdrvgui.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_content.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"

namespace {

// The capacity handed to GetOutput for m_szOutput; the buffer must be at least this large.
constexpr int DRV_OUTPUTSIZE = 65536;

// A reply "success" holding one report command of the caller's task.
COsXmlTask* StartReport(CDatabase* a_pdatabase, const char* a_szReport) {
  // The task object is obtained from the database and is not freed here. Callers add their
  // arguments to it and then call FinishReport with the same report name.
  COsXmlTask* posxmltask = a_pdatabase->GetXmlTask();
  posxmltask->StartTask(a_pdatabase->GetTaskId(), a_pdatabase->GetReplyId(), "success");
  posxmltask->StartCommand(a_szReport, 1);
  return posxmltask;
}

// Closes in the reverse order of StartReport: the command first, then the task around it.
void FinishReport(COsXmlTask* a_posxmltask, const char* a_szReport) {
  a_posxmltask->FinalizeCommand(a_szReport);
  a_posxmltask->FinalizeTask(false);
}

}  // namespace

EOSSTS CDrvProcessCommands::EnterScanbegin(OsXmlCallback*) {
  // Stores 0 before the argument is handled, so a scanbegin without useendofsheet does not inherit
  // the value of an earlier scan.
  if (m_pstate->m_pdatabase) m_pstate->m_pdatabase->ConfigSetNumber("useendofsheet", 0, DB_CONFIGTARGET_COMMON);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterScanbeginUseendofsheet(OsXmlCallback* a_posxmlcallback) {
  if (m_pstate->m_pdatabase)
    m_pstate->m_pdatabase->ConfigSetNumber("useendofsheet", DrvContentIs(a_posxmlcallback, "true") ? 1 : 0,
                                           DB_CONFIGTARGET_COMMON);
  return OS_STS_SUCCESS;
}

// Opens the scan session: it takes the device resource, starts the scan, allows image
// notifications and reports the image count. On success the resource stays held after the return,
// and ExitScanend is the counterpart that gives it back.
EOSSTS CDrvProcessCommands::ExitScanbegin(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  CDev* pdev = m_pstate->m_pdev;
  CDriver* pdriver = m_pstate->m_pdriver;
  if (!pdatabase || !pdev || !pdriver) return OS_STS_FAIL;
  EDEVSTS edevsts = pdev->ResourceBegin(false);
  if (edevsts != DEV_STS_SUCCESS) {
    pdatabase->CreateTaskReportStatus(pdev->GetLexiconStatus(edevsts), nullptr, true);
    return OS_STS_FAIL;
  }
  if (pdriver->ScanBegin(DRV_SCANTYPE_SCAN, false) != OS_STS_SUCCESS) {
    // The resource was taken just above, so a scan that did not start must release it or the
    // device would stay claimed.
    pdev->ResourceEnd();
    return OS_STS_FAIL;
  }
  pdev->AllowNotifyImageAvailable(true);
  int iCount = pdev->ScanImageCountRemaining();
  COsXmlTask* posxmltask = StartReport(pdatabase, "reportscanbegin");
  // A remaining count of -1 is reported as 0, while other counts pass unchanged: -1 gives 0 and 3
  // gives 3.
  posxmltask->AddArgument("outputimagecount", iCount == -1 ? 0 : iCount, false);
  FinishReport(posxmltask, "reportscanbegin");
  return OS_STS_SUCCESS;
}

// Fetches output text into the shared m_szOutput buffer and wraps it in a reportimage reply with
// the three counts. A device status other than success is sent as a status reply, and the dispatch
// still succeeds.
EOSSTS CDrvProcessCommands::ExitGetoutput(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  CDev* pdev = m_pstate->m_pdev;
  CDriver* pdriver = m_pstate->m_pdriver;
  if (!pdatabase || !pdev || !pdriver) return OS_STS_FAIL;
  int iImage = 0, iSheet = 0, iSheetImage = 0;
  EDEVSTS edevsts = pdriver->GetOutput(m_pstate->m_szOutput, DRV_OUTPUTSIZE, &iImage, &iSheet, &iSheetImage);
  if (edevsts != DEV_STS_SUCCESS) {
    pdatabase->CreateTaskReportStatus(pdev->GetLexiconStatus(edevsts), nullptr, true);
    return OS_STS_SUCCESS;
  }
  COsXmlTask* posxmltask = StartReport(pdatabase, "reportimage");
  // The text from GetOutput goes in as a pass-through, ahead of the count arguments.
  posxmltask->AddPassThrough(m_pstate->m_szOutput, 0, 0);
  posxmltask->AddArgument("outputimagecount", iImage, false);
  posxmltask->AddArgument("outputsheetcount", iSheet, false);
  posxmltask->AddArgument("outputsheetimagecount", iSheetImage, false);
  FinishReport(posxmltask, "reportimage");
  // Tested only after the report is finished, so that the closing parts count towards the fit as
  // well. The "fail" status is then created in place of the report.
  if (posxmltask->IsError(true)) {
    // A reply that does not fit is never sent cut short.
    OSLOG(OS_LOG_ERROR, "getoutput reply does not fit...");
    pdatabase->CreateTaskReportStatus("fail", nullptr, true);
    return OS_STS_SUCCESS;
  }
  // Notifications stop only at exactly 0. A count of -1, which ExitScanbegin also allows for,
  // leaves them on.
  if (pdev->ScanImageCountRemaining() == 0) pdev->AllowNotifyImageAvailable(false);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitImageend(OsXmlCallback* a_posxmlcallback) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  CDev* pdev = m_pstate->m_pdev;
  if (!pdatabase || !pdev) return OS_STS_FAIL;
  // The element's content is passed to ImageEnd, and whatever status comes back is translated into
  // the reply word.
  EDEVSTS edevsts = pdev->ImageEnd(DrvContent(a_posxmlcallback));
  pdatabase->CreateTaskReportStatus(pdev->GetLexiconStatus(edevsts), nullptr, true);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterImageendImagefilename(OsXmlCallback*) { return OS_STS_SUCCESS; }

// Ends the scan, settles the user interface and the device resource, then reports the session's
// counters. The resource is released only when no interface is visible; with one visible it stays
// held.
EOSSTS CDrvProcessCommands::ExitScanend(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  CDev* pdev = m_pstate->m_pdev;
  CDriver* pdriver = m_pstate->m_pdriver;
  CDrvGui* pdrvgui = m_pstate->m_pdrvgui;
  if (!pdatabase || !pdev || !pdriver) return OS_STS_FAIL;
  pdriver->ScanEnd(true, false);
  if (pdrvgui) pdrvgui->Action(DRV_GUIACTION_UPDATEVALUES, nullptr);
  CDrvGuiBase drvguibase = {};
  drvguibase.edrvguiaction = DRV_GUIACTION_GETUIVISIBLE;
  // An Action result of 0 means visible. Without an interface object the flag is false, so the
  // branch that releases the resource is taken.
  bool blUiVisible = pdrvgui && pdrvgui->Action(DRV_GUIACTION_GETUIVISIBLE, &drvguibase) == 0;
  // The structure is cleared and filled again because the query above used it; the next action
  // names the scanning dialog whose message is to be cleared.
  drvguibase = {};
  drvguibase.edrvguiaction = DRV_GUIACTION_MESSAGEMANAGERCLEAR;
  drvguibase.i32Value = DEV_DLG_SCANNING;
  if (!blUiVisible) {
    if (pdrvgui) pdrvgui->Action(DRV_GUIACTION_MESSAGEMANAGERCLEAR, &drvguibase);
    pdev->ResourceEnd();
  } else if (pdev->GetDeviceStatus() == DEV_DEVICESTATE_ONLINE && pdrvgui) {
    pdrvgui->Action(DRV_GUIACTION_MESSAGEMANAGERCLEAR, &drvguibase);
  }
  // Undoes the permission given in ExitScanbegin, even if getoutput never reached a remaining
  // count of 0.
  pdev->AllowNotifyImageAvailable(false);
  COsXmlTask* posxmltask = StartReport(pdatabase, "reportscanend");
  posxmltask->AddArgument("multifeedcount", (int)pdatabase->ConfigGetNumber("multifeedcount", DB_CONFIGTARGET_COMMON),
                          false);
  // Patch counts appear only on devices that support the patch setting, so a reader of the report
  // must accept their absence.
  if (pdatabase->IsIdSupported(DB_ID_TOGGLEPATCH)) {
    posxmltask->AddArgument("patchcountfront",
                            (int)pdatabase->ConfigGetNumber("patchcountfront", DB_CONFIGTARGET_COMMON), false);
    posxmltask->AddArgument("patchcountrear",
                            (int)pdatabase->ConfigGetNumber("patchcountrear", DB_CONFIGTARGET_COMMON), false);
  }
  // The stamp count needs both a supported id and digital stamping switched on; otherwise the
  // argument is left out.
  if (pdatabase->IsIdSupported(DB_ID_STAMPCOUNT) && pdatabase->IsDigitalStampingEnabled())
    posxmltask->AddArgument("stampcount", pdatabase->GetCurrentLongFromId(DB_ID_STAMPCOUNT), false);
  posxmltask->AddArgumentCheck("sheetcount", pdev->ScanStatisticsGetSheetCount());
  FinishReport(posxmltask, "reportscanend");
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitScanrequeststop(OsXmlCallback*) {
  // This only requests that feeding stop. The resource and the notifications are left alone here,
  // so scanend is still what closes the session.
  if (m_pstate->m_pdev) m_pstate->m_pdev->ScanRequestStop(DEV_STOPACTION_STOPFEEDING);
  // The answer is "success" whatever the stop request did, and even without a device; it is
  // skipped only when there is no database.
  if (m_pstate->m_pdatabase) AnswerStatus("success");
  return OS_STS_SUCCESS;
}
