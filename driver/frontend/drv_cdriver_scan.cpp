// drv_cdriver_scan.cpp: the scan session of a driver session: scan begin,
// the outputs handed to the caller (with the operator's messages and the
// encrypted PDF files) and scan end.
#include <errno.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "drv_cdriver_state.h"
#include "drv_cdrvassistant.h"
#include "drv_cdrvcommandfsm.h"
#include "drv_cdrvfbafteradf.h"
#include "drv_cdrvgui.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_cosimage.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

constexpr int DRV_SCAN_PATHSIZE = 1024;
constexpr int DRV_SCAN_OUTPUTSIZE = 65536;
constexpr EDBSTATE DRV_DBSTATE_LEARNING = (EDBSTATE)9;
constexpr EDBSTATE DRV_DBSTATE_SCANSTART = (EDBSTATE)15;

// The UI bridge's messages: dialogs 4 (message) and 6 (scanning); messages
// 8 failed, 11 multifeed, 12 no paper, 13 paper jam, 21 error.
enum : int { DLG_MESSAGE = 4, DLG_SCANNING = 6 };
enum : int { MSG_FAILED = 8, MSG_MULTIFEED = 11, MSG_NOPAPER = 12, MSG_PAPERJAM = 13, MSG_ERROR = 21 };

// "LogDirectory/tmp*.pdf", or "" without a log folder or when it does not
// fit (cut, the pattern would match other files, which are deleted).
// A log folder holds a session's logs and a few scan files: past this many
// names the rest is not looked at.
constexpr size_t kLogFolderListed = 65536;

// Removes the files left by an earlier PDF scan (tmp*.pdf) from the log
// folder, held through its descriptor: false when one stays.
bool RemovePdfPending() {
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
  const int iDir = szLog && szLog[0] ? OsLogFolderOpenDir(szLog, 0, 0) : -ENOENT;
  if (iDir < 0) return iDir == -ENOENT;
  std::vector<OsFsEntry> vec;
  OsFsListAt(iDir, kLogFolderListed, &vec);
  bool blGone = true;
  for (const OsFsEntry& entry : vec) {
    if (fnmatch("tmp*.pdf", entry.strName.c_str(), 0) != 0) continue;
    if (S_ISDIR(entry.st.st_mode) || OsFsRemoveAt(iDir, entry.strName.c_str(), 0, &entry.st) != 0) blGone = false;
  }
  close(iDir);
  return blGone;
}

void PdfPattern(char* a_szPattern, size_t a_sizetPattern) {
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
  a_szPattern[0] = '\0';
  if (szLog && szLog[0] && COsString::SStrPrintf(a_szPattern, a_sizetPattern, "%s/tmp*.pdf", szLog) < 0)
    a_szPattern[0] = '\0';
}

}  // namespace

void CDriver::GuiAction(int a_iAction, int a_iValue, uint64_t a_u64Slot, const char* a_szText, int a_iMessageValue,
                        int a_iButtons) {
  if (!m_pstate->m_pdrvgui) return;
  CDrvGuiBase drvguibase = {};
  drvguibase.edrvguiaction = (EDRVGUIACTION)a_iAction;
  drvguibase.i32Value = a_iValue;
  drvguibase.u64Slot = a_u64Slot;
  drvguibase.pvText = (void*)a_szText;
  drvguibase.i32MessageValue = a_iMessageValue;
  drvguibase.i32Buttons = a_iButtons;
  m_pstate->m_pdrvgui->Action((EDRVGUIACTION)a_iAction, &drvguibase);
}

// Whether the scan's messages are shown to the operator (decided at each
// getoutput). The bridge's queries answer 0 for yes.
bool CDriver::MessageMode() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  CDrvGui* pdrvgui = m_pstate->m_pdrvgui;
  CDrvGuiBase drvguibase = {};
  drvguibase.edrvguiaction = DRV_GUIACTION_GETSHOWUI;
  bool blShow = (pdrvgui && pdrvgui->Action(DRV_GUIACTION_GETSHOWUI, &drvguibase) == 0) ||
                pdatabase->GetCurrentLongFromId(DB_ID_INDICATORS) == 2;
  if (!blShow) return false;
  // The kinds the operator is told of are the indicator mode's current list.
  CDbDatum* pdbdatum = pdatabase->Find(DB_ID_INDICATORSMODE);
  if (pdbdatum && !pdatabase->EnumHasCurrentItem(pdbdatum, DB_ID_INDICATORSMODE_ENUM_INFO) &&
      !pdatabase->EnumHasCurrentItem(pdbdatum, DB_ID_INDICATORSMODE_ENUM_ERROR))
    return false;
  if (pdatabase->TestDbState(DRV_DBSTATE_LEARNING)) return false;
  drvguibase = {};
  drvguibase.edrvguiaction = DRV_GUIACTION_ECDOCUSTOMLEARNPRESSED;
  return !(pdrvgui && pdrvgui->Action(DRV_GUIACTION_ECDOCUSTOMLEARNPRESSED, &drvguibase) == 0);
}

EOSSTS CDriver::ScanBegin(EDRVSCANTYPE a_edrvscantype, bool a_blFlatbed) {
  DrvSessionState* p = m_pstate;
  CDatabase* pdatabase = p->m_pdatabase;
  CDev* pdev = p->m_pdev;
  if (!pdatabase || !pdev) return OS_STS_FAIL;
  // A scan begun afresh leaves no continuation of the last one behind (its
  // status would answer this scan's getoutput).
  DropContinuations(false, true);
  p->m_blGotImage = false;
  pdatabase->ClearDbState(DRV_DBSTATE_SCANSTART);
  p->m_szLastImageCount[0] = p->m_szLastSheetCount[0] = p->m_szLastChunkNumber[0] = '\0';
  p->m_u32ImageNumber = p->m_u32SheetNumber = p->m_u32PartNumber = p->m_u32PdfCount = 0;
  free(p->m_pszPdfPending);
  p->m_pszPdfPending = nullptr;
  char szPattern[DRV_SCAN_PATHSIZE];
  PdfPattern(szPattern, sizeof(szPattern));
  if (szPattern[0]) {
    if (!RemovePdfPending()) {
      OSLOG(OS_LOG_ERROR, "CDriver::ScanBegin: failed to delete <%s>, returning busy...", szPattern);
      pdatabase->CreateTaskReportStatus("busy", nullptr, true);
      return (EOSSTS)21;
    }
  }
  switch (a_edrvscantype) {
    case DRV_SCANTYPE_PREVIEW:
      pdev->ScanEnd();
      pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, 2, true);
      break;
    case DRV_SCANTYPE_SCAN:
      pdatabase->NotifyResetAll();
      pdev->ScanEnd();
      pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, 1, true);
      if (p->m_pdrvassistant) p->m_pdrvassistant->Action(DRV_ASSISTANTACTION_SCANBEGIN, nullptr);
      break;
    case DRV_SCANTYPE_LEARN:
      pdatabase->NotifyResetAll();
      pdev->ScanEnd();
      pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, 1, true);
      pdatabase->SetDbState(DRV_DBSTATE_LEARNING);
      break;
    default:
      OSLOG(OS_LOG_ASSERT, "Unrecognized scantype...%d", (int)a_edrvscantype);
      return OS_STS_FAIL;
  }
  GuiAction(DRV_GUIACTION_SETSTATE, 2, 0, nullptr, 0, 0);
  EDEVSTS edevsts = pdev->SetAttributes(false, a_blFlatbed);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "SetAttributes failed...%d", (int)edevsts);
  } else {
    CDrvGuiBase drvguibase = {};
    drvguibase.edrvguiaction = DRV_GUIACTION_REQUESTCANCELPRESSED;
    CDrvGui* pdrvgui = p->m_pdrvgui;
    if (!pdrvgui || pdrvgui->Action(DRV_GUIACTION_REQUESTCANCELPRESSED, &drvguibase) != 0) {
      edevsts = pdev->ScanBegin();
      if (edevsts != DEV_STS_SUCCESS) OSLOG(OS_LOG_DEBUG, "ScanBegin failed...%d", (int)edevsts);
    }
    drvguibase = {};
    drvguibase.edrvguiaction = DRV_GUIACTION_REQUESTCANCELPRESSED;
    if (edevsts == DEV_STS_SUCCESS && pdrvgui && pdrvgui->Action(DRV_GUIACTION_REQUESTCANCELPRESSED, &drvguibase) == 0) {
      OSLOG(OS_LOG_DEBUG, "Cancel detected...");
      edevsts = DEV_STS_CANCEL;
    }
  }
  if (edevsts == DEV_STS_SUCCESS) {
    // A scan that the UI program started moves the session to Scan, so that
    // the front end's getoutput takes its images. A preview's or a learning
    // scan's images are the driver's own: the front end must not take them.
    if (p->m_pdrvcommandfsm && a_edrvscantype == DRV_SCANTYPE_SCAN) p->m_pdrvcommandfsm->FollowUiScan();
    return OS_STS_SUCCESS;
  }
  pdatabase->CreateTaskReportStatus(pdev->GetLexiconStatus(edevsts), nullptr, true);
  if (edevsts != DEV_STS_CANCEL)
    GuiAction(DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK, DLG_MESSAGE, MSG_ERROR,
              pdatabase->LabelGet("messageerror", "failed to start scan...", -1), 0, 0);
  GuiAction(DRV_GUIACTION_SETSTATE, 1, 0, nullptr, 0, 0);
  ScanEnd(true, false);
  return OS_STS_FAIL;
}

void CDriver::ScanEnd(bool a_blDropAdfToFlatbed, bool a_blKeepFbAfterAdf) {
  DrvSessionState* p = m_pstate;
  if (p->m_pdev) p->m_pdev->ScanEnd();
  // The assistant's link ends once the scan thread has: a report the thread
  // still offered would otherwise start a program for a scan that is over.
  if (p->m_pdrvassistant) p->m_pdrvassistant->Action(DRV_ASSISTANTACTION_SCANEND, nullptr);
  // After the device's scan thread has ended: it may still have asked for
  // an "AdfToFlatbed" thread until then.
  DropContinuations(a_blDropAdfToFlatbed, !a_blKeepFbAfterAdf);
  if (p->m_pdatabase) p->m_pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWIMAGEACQUIRE, 1, true);
  GuiAction(DRV_GUIACTION_RESETFLAGS, 0, 0, nullptr, 0, 0);
  if (p->m_pdatabase) p->m_pdatabase->SetEncryptionProfile("");
  free(p->m_pszPdfPending);
  p->m_pszPdfPending = nullptr;
}

// The operator's message of the first error of the scan.
void CDriver::FirstErrorMessage(const char* a_szText, const char* a_szLabel, const char* a_szDefault,
                                bool a_blMessageMode) {
  CDrvGuiBase drvguibase = {};
  drvguibase.edrvguiaction = DRV_GUIACTION_GETMESSAGECOUNT;
  if (m_pstate->m_pdrvgui && m_pstate->m_pdrvgui->Action(DRV_GUIACTION_GETMESSAGECOUNT, &drvguibase) == 0) return;
  GuiAction(DRV_GUIACTION_SETMESSAGECOUNT, 0, 0, nullptr, 0, 0);
  m_pstate->m_pdev->SetLastErrorText(a_szText);
  if (a_blMessageMode)
    GuiAction(DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK, DLG_SCANNING, MSG_FAILED,
              m_pstate->m_pdatabase->LabelGet(a_szLabel, a_szDefault, -1), 0, 0);
}

// The end of the feeder's input: no paper at all, or the end. An empty
// feeder whose scan the device layer hands to the flatbed is not the end:
// its switch thread exists before this status is queued, and ends or begins
// the scan only under the task lock this caller holds.
EDEVSTS CDriver::EndOfInput(EDEVSTS a_edevsts, bool a_blMessageMode) {
  DrvSessionState* p = m_pstate;
  if (AdfToFlatbedPending()) {
    OSLOG(OS_LOG_DEBUG, "Returning AdfToFlatbed status...%d", (int)DEV_STS_NOIMAGEAVAILABLE);
    return DEV_STS_NOIMAGEAVAILABLE;
  }
  if (!p->m_blGotImage && !p->m_pdev->IsDiscardBlankImage() && !NeedRescanFromFlatbed()) {
    if (a_blMessageMode) {
      GuiAction(DRV_GUIACTION_MESSAGEMANAGER, DLG_SCANNING, MSG_NOPAPER, nullptr, 0, 0);
      GuiAction(DRV_GUIACTION_TESTINFOBOX, -1, 0, nullptr, 0, 0);
    }
    if (p->m_pdatabase->ConfigGetNumber("usenomedia", DB_CONFIGTARGET_COMMON) != 0) return DEV_STS_NOMEDIA;
  }
  return FbAfterAdfAtEnd(a_edevsts);
}

// The image as an encrypted PDF/raster file "LogDirectory/tmpNNNNNNNN.pdf".
// The profile holds the password: it is never logged.
// a_aiCounts are the image's three counts as its reply will carry them.
bool CDriver::WritePdf(const char* a_szBuffer, const int* a_aiCounts) {
  DrvSessionState* p = m_pstate;
  const char* szProfile = p->m_pdatabase->GetEncryptionProfile();
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
  char szFile[DRV_SCAN_PATHSIZE];
  if (!szLog || COsString::SStrPrintf(szFile, sizeof(szFile), "%s/tmp%08u.pdf", szLog, p->m_u32PdfCount) <= 0) {
    OSLOG(OS_LOG_ERROR, "CDriver::GetOutput: no log folder for the PDF/raster file...");
    return false;
  }
  COsImage* posimage = OSMEMNEW(COsImage);
  if (!posimage) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return true;
  }
  for (char* sz = szFile; *sz; sz++)
    if (*sz == '\\') *sz = '/';
  OSLOG(OS_LOG_DEBUG, "memfile>>> <%s> <%s>", szFile, "(encryption profile)");
  // The file carries the image's TWAIN Direct metadata (the image object
  // takes the block over; without it the file is still written). The image
  // and sheet are numbered from the counts the reply adds to the device's
  // description, which the description itself does not hold.
  const std::string strDescription = std::string(a_szBuffer) + "<outputimagecount>" + std::to_string(a_aiCounts[0]) +
                                     "</outputimagecount><outputsheetcount>" + std::to_string(a_aiCounts[1]) +
                                     "</outputsheetcount>";
  posimage->SetMetadata(TwainDirectMetadata(strDescription.c_str(), true));
  EOSSTS eossts = posimage->Create(szFile, a_szBuffer, false, false, OS_IMAGEFILE_PDFRASTER, OS_IMAGEPAGE_SINGLE, false,
                                   false, 0, nullptr, nullptr, szProfile, true);
  posimage->Close(false, false, false);
  OSMEMDELETE(posimage);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "CDriver::GetOutput: create PDF/raster file failed <%s>, returning busy...", szFile);
    return false;
  }
  // The number moves on only with a file written: the next one follows it.
  p->m_u32PdfCount++;
  return true;
}

EDEVSTS CDriver::GetOutput(char* a_szBuffer, int a_iSize, int* a_piImageCount, int* a_piSheetCount,
                           int* a_piSheetImageCount) {
  DrvSessionState* p = m_pstate;
  CDev* pdev = p->m_pdev;
  if (!pdev || !a_szBuffer || a_iSize <= 0) return DEV_STS_FAIL;
  const bool blMessageMode = MessageMode();
  if (p->m_pdrvfbafteradf) {
    // While the baton passes to the flatbed scan (or after it failed).
    const EDEVSTS edevstsTransition = p->m_pdrvfbafteradf->GetTransitionStatus();
    if (edevstsTransition != DEV_STS_SUCCESS) {
      OSLOG(OS_LOG_DEBUG, "Returning FbAfterAdf status...%d", (int)edevstsTransition);
      return edevstsTransition;
    }
  }
  const EDEVSTS edevstsSwitch = (EDEVSTS)p->m_i32AdfToFlatbedStatus.load();
  if (edevstsSwitch != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "Returning AdfToFlatbed status...%d", (int)edevstsSwitch);
    return edevstsSwitch;
  }
  int aiCounts[3] = {0, 0, 0};
  EDEVSTS edevsts;
  if (p->m_pszPdfPending) {
    // The image whose file could not be written last time comes first.
    if ((int)strlen(p->m_pszPdfPending) >= a_iSize) return DEV_STS_FAIL;
    strcpy(a_szBuffer, p->m_pszPdfPending);
    memcpy(aiCounts, p->m_aiPdfPendingCounts, sizeof(aiCounts));
    edevsts = DEV_STS_SUCCESS;
  } else {
    edevsts = pdev->GetOutput(a_szBuffer, a_iSize, &aiCounts[0], &aiCounts[1], &aiCounts[2]);
  }
  switch (edevsts) {
    case DEV_STS_SUCCESS: {
      const char* szProfile = p->m_pdatabase->GetEncryptionProfile();
      if (szProfile && szProfile[0] && !WritePdf(a_szBuffer, aiCounts)) {
        if (!p->m_pszPdfPending) p->m_pszPdfPending = (char*)malloc(DRV_SCAN_OUTPUTSIZE);
        if (p->m_pszPdfPending) {
          COsString::SStrCpy(p->m_pszPdfPending, DRV_SCAN_OUTPUTSIZE, a_szBuffer);
          memcpy(p->m_aiPdfPendingCounts, aiCounts, sizeof(aiCounts));
        }
        a_szBuffer[0] = '\0';
        return DEV_STS_BUSY;
      }
      free(p->m_pszPdfPending);
      p->m_pszPdfPending = nullptr;
      if (a_piImageCount) *a_piImageCount = aiCounts[0];
      if (a_piSheetCount) *a_piSheetCount = aiCounts[1];
      if (a_piSheetImageCount) *a_piSheetImageCount = aiCounts[2];
      p->m_blGotImage = true;
      return DEV_STS_SUCCESS;
    }
    case DEV_STS_BUSY:
    case DEV_STS_NOIMAGEAVAILABLE:
      return DEV_STS_NOIMAGEAVAILABLE;
    case DEV_STS_CANCEL:
    case DEV_STS_COVEROPEN:
    case DEV_STS_DISCONNECTED:
    case DEV_STS_ECDOCUSTOMLEARNFAIL:
    case DEV_STS_ENDOFSHEET:
      return edevsts;
    case DEV_STS_DOUBLEDOCUMENT:
    case DEV_STS_PAPERJAM:
      if (blMessageMode) {
        GuiAction(DRV_GUIACTION_MESSAGEMANAGER, DLG_SCANNING,
                  edevsts == DEV_STS_PAPERJAM ? MSG_PAPERJAM : MSG_MULTIFEED, nullptr, 0, 0);
        GuiAction(DRV_GUIACTION_TESTINFOBOX, -1, 0, nullptr, 0, 0);
      }
      return edevsts;
    case DEV_STS_ENDOFJOB:
    case DEV_STS_NOMEDIA:
      return EndOfInput(edevsts, blMessageMode);
    case DEV_STS_LOWMEMORY:
      FirstErrorMessage("Not enough memory...", "messagelowmemory", "messagelowmemory...", blMessageMode);
      return edevsts;
    case DEV_STS_PROCESSERROR:
      FirstErrorMessage("Tapir error...", "messageerror", "messageerror...", blMessageMode);
      return edevsts;
    case DEV_STS_USERINPUT:
      if (p->m_pdrvassistant) p->m_pdrvassistant->Bounce();
      pdev->UserInput(a_szBuffer);
      return DEV_STS_NOIMAGEAVAILABLE;
    default:
      if (blMessageMode)
        GuiAction(DRV_GUIACTION_MESSAGEMANAGER, DLG_SCANNING, MSG_FAILED,
                  p->m_pdatabase->LabelGet("messageerror", "failed to start scan...", -1), 0, 1);
      return edevsts;
  }
}

EDEVSTS CDriver::ImageQueuePush(bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText) {
  if (!m_pstate || !m_pstate->m_pdev) return DEV_STS_SUCCESS;
  return m_pstate->m_pdev->ImageQueuePush(a_blToOutput, a_edevsts, a_szText);
}
