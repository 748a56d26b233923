// drv_cdrvguiimpl_preview.cpp: the UI program's preview: the driver scans on
// the dispatcher thread and hands the first suitable image to the UI, which
// ends the scan with imageend once it has taken the image. Every request is
// answered once; "no image" is also told to the UI by an empty image report.
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "db_rules_image.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "os_costime.h"
#include "private/drv_cdrvguiimpl_cmds.h"

namespace {

constexpr int DRV_PREVIEW_POLLMS = 100;
constexpr int DRV_PREVIEW_TAGSIZE = 64;
constexpr int DRV_IMAGEEND_SIZE = 255;
constexpr int DRV_PREVIEW_COLORSIZE = 512;
constexpr int DRV_FALSE = 1;
constexpr int DRV_TRUE = 2;

// The text between <a_szTag> and its end tag in a_szOutput (cut to the field).
void TagText(const char* a_szOutput, const char* a_szTag, char* a_szOut, size_t a_sizet) {
  a_szOut[0] = 0;
  char szOpen[DRV_PREVIEW_TAGSIZE];
  char szClose[DRV_PREVIEW_TAGSIZE];
  COsString::SStrPrintf(szOpen, sizeof(szOpen), "<%s>", a_szTag);
  COsString::SStrPrintf(szClose, sizeof(szClose), "</%s>", a_szTag);
  const char* pBegin = strstr(a_szOutput, szOpen);
  if (!pBegin) return;
  pBegin += strlen(szOpen);
  const char* pEnd = strstr(pBegin, szClose);
  if (!pEnd) return;
  COsString::SStrNcat(a_szOut, a_sizet, pBegin, (size_t)(pEnd - pBegin) < a_sizet - 1 ? (size_t)(pEnd - pBegin) : a_sizet - 1);
}

// The camera bin an image description belongs to.
int ImageBin(const char* a_szOutput) {
  char szCamera[DRV_PREVIEW_TAGSIZE];
  char szFormat[DRV_PREVIEW_TAGSIZE];
  TagText(a_szOutput, "cameratype", szCamera, sizeof(szCamera));
  TagText(a_szOutput, "imageformat", szFormat, sizeof(szFormat));
  const bool blRear = strcmp(szCamera, "rear") == 0;
  const bool blBw = strcmp(szFormat, "bw") == 0;
  if (blRear) return blBw ? DB_BIN_BITONAL_REAR : DB_BIN_COLOR_REAR;
  return blBw ? DB_BIN_BITONAL_FRONT : DB_BIN_COLOR_FRONT;
}

// How the preview's image loop ended.
enum EPREVIEWEND { PREVIEW_FINISH, PREVIEW_RESCAN };

}  // namespace

// What the custom colour-dropout learning asks of a flatbed preview.
bool CDrvGuiImpl::PreviewEcdoFlatbed() {
  CDatabase* pdatabase = m_p->pdatabase;
  return pdatabase->TestDbState(DB_STATE_ECDOLEARN) && pdatabase->IsIdSupported(DB_ID_FIRMWARE) &&
         pdatabase->GetCurrentLongFromId(DB_ID_FIRMWARE) == DB_ID_FIRMWARE_ENUM_FLATBED;
}

int CDrvGuiImpl::SendEmptyImageReport() {
  TaskBegin(0);
  DrvGuiCat(m_p, "\t<reportimage>\n\t\t<imagesize>0</imagesize>\n\t</reportimage>\n");
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// One answer to the preview request, under the reply lock; a request already
// answered (its image was reported) gets no second one. With a_blNoImage and
// an image acquisition asked for, the UI first hears that there is none.
void CDrvGuiImpl::PreviewAnswer(PreviewRun* a_prun, EDRVSTS a_edrvsts, bool a_blNoImage) {
  CDrvGuiReplyLock lock(m_p);
  if (a_blNoImage && m_p->pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWIMAGEACQUIRE) == DRV_TRUE) {
    m_p->pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, DRV_FALSE, false);
    SendEmptyImageReport();
  }
  if (a_prun->blAnswered) return;
  a_prun->blAnswered = true;
  TaskBegin(a_prun->llId);
  CmdStatus(a_edrvsts);
  TaskEnd();
  SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// The first image that fits the preview is reported; any other is given back.
void CDrvGuiImpl::PreviewImage(PreviewRun* a_prun) {
  if (a_prun->blReported) return;
  CDatabase* pdatabase = m_p->pdatabase;
  if (pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWIMAGEACQUIRE) == DRV_TRUE &&
      !pdatabase->TestDbState(DB_STATE_ECDOLEARN)) {
    const int iBin = ImageBin(m_p->szOutput);
    bool blMatch;
    if (pdatabase->KeepStampingPreviewImageRear()) {
      blMatch = iBin == DB_BIN_BITONAL_REAR || iBin == DB_BIN_COLOR_REAR;
    } else {
      int iWindow = 0, iBinCurrent = 0;
      CDatabase::DecomposeWindowBin(pdatabase->GetCurrentLongFromId(DB_ID_WINDOWBIN), &iWindow, &iBinCurrent);
      blMatch = iBin == iBinCurrent;
    }
    if (!blMatch) {
      m_p->pdev->ImageEnd(m_p->szOutput);
      return;
    }
  }
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_prun->llId);
  CmdStatus(DRV_STS_SUCCESS);
  CmdReportImage(m_p->szOutput);
  TaskEnd();
  SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
  a_prun->blReported = a_prun->blAnswered = true;
  m_p->blPreviewHandOver = false;
}

// The end of the job, or no media: a feeder scan with nothing to show may be
// repeated from the flatbed.
int CDrvGuiImpl::PreviewEndOfJob(PreviewRun* a_prun, EDEVSTS a_edevsts) {
  CDatabase* pdatabase = m_p->pdatabase;
  const bool blC = (pdatabase->ConfigExists("paperdetectable", DB_CONFIGTARGET_COMMON) &&
                    !pdatabase->ConfigExists("prompttostart", DB_CONFIGTARGET_COMMON)) ||
                   pdatabase->GetCurrentLongFromId(DB_ID_PAPERSOURCE) != DB_ID_PAPERSOURCE_ENUM_ADFFLATBED ||
                   pdatabase->GetCurrentLongFromId(DB_ID_FIRMWARE) != DB_ID_FIRMWARE_ENUM_ADF;
  if (a_edevsts == DEV_STS_NOMEDIA && blC) {
    OSLOG(OS_LOG_ERROR, "GetImage failed...");
    PreviewAnswer(a_prun, DRV_STS_FAIL, true);
    return PREVIEW_FINISH;
  }
  if (!blC) a_prun->blRescan = true;
  if (m_p->pdriver->NeedRescanFromFlatbed()) {
    m_p->pdev->ScanEnd();
    return PREVIEW_RESCAN;
  }
  // Without an image the one answer is "fail"; with one it was given.
  if (!a_prun->blReported) PreviewAnswer(a_prun, DRV_STS_FAIL, false);
  return PREVIEW_FINISH;
}

int CDrvGuiImpl::PreviewLoop(PreviewRun* a_prun) {
  for (;;) {
    EDEVSTS edevsts = m_p->pdriver->GetOutput(m_p->szOutput, (int)sizeof(m_p->szOutput), nullptr, nullptr, nullptr);
    if (__atomic_load_n(&m_p->blRequestCancelPressed, __ATOMIC_ACQUIRE)) {
      OSLOG(OS_LOG_ERROR, "Preview canceled...telling the GUI...");
      edevsts = DEV_STS_CANCEL;
    }
    a_prun->edevstsLast = edevsts;
    switch (edevsts) {
      case DEV_STS_SUCCESS:
        PreviewImage(a_prun);
        break;
      case DEV_STS_BUSY:
      case DEV_STS_NOIMAGEAVAILABLE:
        COsTime::Sleep(DRV_PREVIEW_POLLMS, __FILE__, __LINE__);
        break;
      case DEV_STS_ENDOFSHEET:
        break;
      case DEV_STS_CANCEL:
        OSLOG(OS_LOG_ERROR, "GetImage cancelled...");
        PreviewAnswer(a_prun, DRV_STS_SUCCESS, true);
        __atomic_store_n(&m_p->blRequestCancelPressed, false, __ATOMIC_RELEASE);
        return PREVIEW_FINISH;
      case DEV_STS_DISCONNECTED:
        OSLOG(OS_LOG_ERROR, "GetImage disconnected...");
        PreviewAnswer(a_prun, DRV_STS_SUCCESS, true);
        return PREVIEW_FINISH;
      case DEV_STS_ENDOFJOB:
      case DEV_STS_NOMEDIA:
        return PreviewEndOfJob(a_prun, edevsts);
      default:
        OSLOG(OS_LOG_ERROR, "GetImage failed...");
        PreviewAnswer(a_prun, DRV_STS_FAIL, true);
        return PREVIEW_FINISH;
    }
  }
}

// The options of the request: whether to acquire an image, and the dropout
// colour of a custom colour-dropout preview.
void CDrvGuiImpl::PreviewOptions(COsXml* a_posxml, PreviewRun* a_prun) {
  if (!a_posxml || a_posxml->NodeChild() != OS_STS_SUCCESS) return;
  char szName[64] = "";
  char szContent[DRV_PREVIEW_COLORSIZE] = "";
  a_posxml->NodeGetName(szName, sizeof(szName));
  if (!strcmp(szName, "previewimageacquire")) {
    DrvGuiContentCut(a_posxml, szContent, sizeof(szContent));
    if (strcmp(szContent, "false") != 0)
      m_p->pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWIMAGEACQUIRE, DRV_TRUE, false);
    else
      a_prun->blKeepPreviewMode = true;
    if (a_posxml->NodeSibling() != OS_STS_SUCCESS) return;
    a_posxml->NodeGetName(szName, sizeof(szName));
  }
  if (!strcmp(szName, "ecdo")) {
    DrvGuiContentCut(a_posxml, szContent, sizeof(szContent));
    DrvGuiSetEcdoColour(m_p->pdatabase, szContent);
  }
}

int CDrvGuiImpl::DispatcherRequestPreview(COsXml* a_posxml, long long a_llId) {
  if (m_p->blRequestScanPressed || m_p->blRequestPreviewPressed || !m_p->pdatabase || !m_p->pdev || !m_p->pdriver)
    return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  __atomic_store_n(&m_p->blRequestPreviewPressed, true, __ATOMIC_RELEASE);
  CDatabase* pdatabase = m_p->pdatabase;
  if (PreviewEcdoFlatbed()) pdatabase->SetDbState(DB_STATE_FLATBEDSCAN);
  pdatabase->SetWindow(0);
  PreviewRun run = {};
  run.llId = a_llId;
  PreviewOptions(a_posxml, &run);
  for (;;) {
    pdatabase->ConfigSetNumber("useendofsheet", 0, DB_CONFIGTARGET_COMMON);
    m_p->pdev->SkipSendingEvent(true);
    if (m_p->pdriver->ScanBegin(DRV_SCANTYPE_PREVIEW, run.blRescan) != OS_STS_SUCCESS) {
      run.edevstsLast = DEV_STS_FAIL;
      PreviewAnswer(&run, DRV_STS_FAIL, false);
      break;
    }
    if (PreviewLoop(&run) != PREVIEW_RESCAN) break;
  }
  PreviewFinish(&run);
  return 0;
}

void CDrvGuiImpl::PreviewFinish(PreviewRun* a_prun) {
  CDatabase* pdatabase = m_p->pdatabase;
  // A reported image keeps its scan open until the UI's imageend.
  if (!a_prun->blReported) {
    if (!a_prun->blKeepPreviewMode) pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, DRV_FALSE, false);
    m_p->pdriver->ScanEnd(true, false);
  }
  if (a_prun->edevstsLast != DEV_STS_DISCONNECTED)
    DrvGuiAction(this, DRV_GUIACTION_MESSAGEMANAGERCLEAR, DRV_GUIDLG_SCANNING, 0, nullptr, 0, nullptr);
  if (PreviewEcdoFlatbed()) pdatabase->ClearDbState(DB_STATE_FLATBEDSCAN);
  pdatabase->ClearDbState(DB_STATE_PREVIEWSOURCE);
  m_p->pdev->SkipSendingEvent(false);
  __atomic_store_n(&m_p->blRequestPreviewPressed, false, __ATOMIC_RELEASE);
}

// Run by the reader thread: the UI has taken the preview image.
int CDrvGuiImpl::DispatcherImageEnd(COsXml*, long long a_llId) {
  while (__atomic_load_n(&m_p->blRequestPreviewPressed, __ATOMIC_ACQUIRE) && !m_p->blGuiStopping)
    COsTime::Sleep(DRV_PREVIEW_POLLMS, __FILE__, __LINE__);
  DrvGuiAction(this, DRV_GUIACTION_MESSAGEMANAGERCLEAR, DRV_GUIDLG_SCANNING, 0, nullptr, 0, nullptr);
  if (m_p->pdriver) m_p->pdriver->ScanEnd(true, false);
  if (m_p->pdatabase && PreviewEcdoFlatbed()) m_p->pdatabase->ClearDbState(DB_STATE_FLATBEDSCAN);
  // Its own buffer and the whole 64-bit id: it may answer while the
  // dispatcher builds another reply.
  char szReply[DRV_IMAGEEND_SIZE];
  COsString::SStrPrintf(szReply, sizeof(szReply),
                        "<task bytes='@2222222222222222222' id='@1111111111111111111' reply='%020lld'>\n"
                        "\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n</task>",
                        a_llId);
  return SendToGui(szReply, __FILE__, __LINE__);
}

int CDrvGuiImpl::PreviewCancel() {
  if (m_p->pdatabase) m_p->pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, DRV_FALSE, false);
  if (m_p->pdev) m_p->pdev->ScanEnd();
  return 0;
}

int CDrvGuiImpl::DispatcherRequestPreviewCancel(COsXml*, long long a_llId) {
  PreviewCancel();
  return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
}

bool CDrvGuiImpl::ShowPreviewRescanMessage() {
  if (!m_p->blPreviewRescanAsk || !m_p->pdatabase) return false;
  int iAnswer = 0;
  DrvGuiAction(this, DRV_GUIACTION_MESSAGEMANAGER, DRV_GUIDLG_MESSAGE, DRV_GUIMSG_EXCLAMATION,
               DrvGuiLabel(m_p, "messagepreviewupdate", "messagepreviewupdate..."), DRV_GUIBUTTONS_YESNO, &iAnswer);
  CDatabase* pdatabase = m_p->pdatabase;
  if (iAnswer == DRV_GUIANSWER_YES) {
    pdatabase->SetDbState(DB_STATE_PREVIEWSOURCE);
    pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWIMAGEACQUIRE, DRV_TRUE, false);
    return true;
  }
  if (iAnswer == DRV_GUIANSWER_NO) {
    m_p->blPreviewRescan = m_p->blPreviewRescanAsk = false;
    pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, DRV_FALSE, false);
    pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWIMAGEACQUIRE, DRV_FALSE, false);
    CDrvGuiReplyLock lock(m_p);
    SendEmptyImageReport();
    return false;
  }
  OSLOG(OS_LOG_ERROR, "Unexpected button pressed.");
  return false;
}
