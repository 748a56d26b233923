// dev_cdevscan_output.cpp: delivery to the caller (getoutput), the image
// ends it gives back, and the saving of delivered images.
#include <cctype>
#include <cstring>
#include <strings.h>

#include "db_cdatabase.h"
#include "dev_cdevdevice.h"
#include "dev_cdevscan_state.h"
#include "dev_cdevtapir.h"
#include "dev_cimgqueue.h"
#include "os_cosimage.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosxml.h"

using A = DevScanAccess;

namespace {

constexpr int DEV_SCAN_NAMESIZE = 512;
// Paper on demand: how long getoutput waits between looks at the queue.
constexpr int DEV_SCAN_DEMANDPOLL = 100;

// Whether the first entry of the output queue is its sheet's last image:
// 1 yes, 0 no, -1 not known yet, 2 not asked.
int EndOfSheetCheck(DevScanState* a_p) {
  CDatabase* pdatabase = a_p->pdatabase;
  bool blCommon = pdatabase->ConfigExists("endofsheetreportimage", DB_CONFIGTARGET_COMMON);
  bool blFlatbed = pdatabase->ConfigExists("endofsheetreportimage", DB_CONFIGTARGET_FLATBED);
  if (!blCommon && !blFlatbed) return 2;
  bool blF = pdatabase->ConfigExists("usedevicetypecommandset", DB_CONFIGTARGET_COMMON) ? blCommon : blFlatbed;
  return a_p->apimgqueue[DEV_SCANQ_OUTPUT]->CheckEndOfSheetStatus(blCommon, blF);
}

// The name an image end carries: its <imagefilename>, else the text itself.
void ImageName(const char* a_szImage, char* a_szName) {
  a_szName[0] = '\0';
  if (!a_szImage) return;
  if (strstr(a_szImage, "<imagefilename>")) {
    if (!COsXml::GetContent(a_szImage, "<imagefilename>", "</imagefilename>", a_szName, DEV_SCAN_NAMESIZE, true, false))
      a_szName[0] = '\0';
    return;
  }
  COsString::SStrCpy(a_szName, DEV_SCAN_NAMESIZE, a_szImage);
}

// Reduces an image id to one file name: letters, digits, '-', '_' and '.'
// stay, anything else becomes '_', and it never starts with '.'.
void SafeFileName(const char* a_szId, char* a_szOut, size_t a_sizetOut) {
  size_t i = 0;
  for (; a_szId[i] && i + 1 < a_sizetOut; i++) {
    unsigned char c = (unsigned char)a_szId[i];
    a_szOut[i] = (isalnum(c) || c == '-' || c == '_' || c == '.') ? (char)c : '_';
  }
  a_szOut[i] = '\0';
  if (a_szOut[0] == '.') a_szOut[0] = '_';
}

}  // namespace

// The image ends queued for the thread, sent here once it has ended.
static void SendQueuedImageEnds(CDevScan* a_pdevscan, DevScanState* a_p) {
  CImgQueue* pimgqueue = a_p->apimgqueue[DEV_SCANQ_IMAGEENDTOSEND];
  char szName[DEV_SCAN_NAMESIZE];
  EDEVSTS edevsts;
  while ((edevsts = pimgqueue->Pop(szName, sizeof(szName), nullptr, nullptr, 0, false)) != DEV_STS_NOIMAGEAVAILABLE) {
    if (edevsts == DEV_STS_SUCCESS && a_p->blTapir)
      a_pdevscan->ImageEnd(szName, false, true);
    else
      a_pdevscan->ImageEnd(szName, true, false);
  }
}

EDEVSTS CDevScan::GetOutput(char* a_szDest, int a_iDestSize, int* a_piImageCount, int* a_piPageCount,
                            int* a_piPageImageCount) {
  if (!IsValid() || !a_szDest || a_iDestSize <= 0) return DEV_STS_FAIL;
  CImgQueue* pimgqueue = m_p->apimgqueue[DEV_SCANQ_OUTPUT];
  bool blAsked = false;
  unsigned int u32Answers = 0;
  for (;;) {
    // Read before the queue: a push after this point ends the wait below at once.
    const uint64_t u64Seen = A::OutputSignal(m_p);
    int iEnd = EndOfSheetCheck(m_p);
    // Not known yet: only while the thread can still push what decides it.
    if (iEnd == -1 && !A::ThreadRunning(m_p)) iEnd = 0;
    if (iEnd == -1) {
      A::WaitOutputSignal(m_p, u64Seen, 1);
      continue;
    }
    if (iEnd != 0 && iEnd != 1 && iEnd != 2) {
      OSLOG(OS_LOG_ERROR, "GetOutput: Unexpected status from CheckEndOfSheetStatus() - %d", iEnd);
      return DEV_STS_FAIL;
    }
    OSLOG(OS_LOG_DEBUG, "imgqueue: GetOutput...");
    int aiCounts[IMGQ_COUNTS] = {0, 0, 0, 0};
    m_p->ptexts->szOutput[0] = '\0';
    EDEVSTS edevsts = pimgqueue->Pop(m_p->ptexts->szOutput, sizeof(m_p->ptexts->szOutput), aiCounts, nullptr, 0, true);
    if (edevsts != DEV_STS_USERINPUT) {
      if (!COsXml::GetContent(m_p->ptexts->szOutput, "<reportimage>", "</reportimage>", m_p->ptexts->szOutput, sizeof(m_p->ptexts->szOutput),
                              false, false))
        m_p->ptexts->szOutput[0] = '\0';
      if (iEnd == 1) {
        char* szFalse = strstr(m_p->ptexts->szOutput, "<endofsheet>false</endofsheet>");
        if (szFalse) COsString::SStrReplace(szFalse, strlen(szFalse) + 1, "<endofsheet>false</endofsheet>",
                                            "<endofsheet>true</endofsheet>", false);
      }
    }
    switch (edevsts) {
      case DEV_STS_SUCCESS: {
        if (a_piImageCount) *a_piImageCount = aiCounts[DEV_COUNT_IMAGE];
        if (a_piPageCount) *a_piPageCount = aiCounts[DEV_COUNT_PAGE];
        if (a_piPageImageCount) *a_piPageImageCount = aiCounts[DEV_COUNT_PAGEIMAGE];
        m_p->iOutputPageSide = aiCounts[DEV_COUNT_PAGESIDE];
        int iLength = (int)strlen(m_p->ptexts->szOutput);
        if (iLength == 0 || iLength >= a_iDestSize) {
          // Never the previous report: the image is given back and the
          // caller told.
          OSLOG(OS_LOG_ERROR, "GetOutput: the image report does not fit...%d %d", iLength, a_iDestSize);
          a_szDest[0] = '\0';
          ImageEnd(m_p->ptexts->szOutput, false, false);
          return DEV_STS_FAIL;
        }
        int iRemaining = m_p->iImagesRemaining.load();
        if (iRemaining > 0) m_p->iImagesRemaining.store(iRemaining - 1);
        StatisticsUpdate(m_p->ptexts->szOutput, aiCounts[DEV_COUNT_IMAGE], aiCounts[DEV_COUNT_PAGESIDE],
                         aiCounts[DEV_COUNT_PAGE]);
        SaveImage(m_p->ptexts->szOutput);
        memcpy(a_szDest, m_p->ptexts->szOutput, (size_t)iLength + 1);
        return DEV_STS_SUCCESS;
      }
      case DEV_STS_DISCONNECTED:
        OSLOG(OS_LOG_DEBUG, "Getoutput: DEV_STS_DISCONNECTED");
        continue;
      case DEV_STS_ENDOFOUTPUT:
        OSLOG(OS_LOG_DEBUG, "Getoutput: DEV_STS_ENDOFOUTPUT");
        continue;
      case DEV_STS_BLANKIMAGE:
        OSLOG(OS_LOG_DEBUG, "Getoutput: DEV_STS_BLANKIMAGE");
        continue;
      case DEV_STS_ENDOFSHEET:
        OSLOG(OS_LOG_DEBUG, "Getoutput: DEV_STS_ENDOFSHEET");
        if (m_p->iUseEndOfSheet) return DEV_STS_ENDOFSHEET;
        continue;
      case DEV_STS_NOIMAGEAVAILABLE:
        if (m_p->iStopStatus.load() == DEV_STS_DISCONNECTED) {
          OSLOG(OS_LOG_ERROR, "GetOutput: DEV_STS_NOIMAGEAVAILABLE --> DEV_STS_DISCONNECTED");
          return DEV_STS_DISCONNECTED;
        }
        if (!m_p->blPaperOnDemand || !A::ThreadRunning(m_p)) return DEV_STS_NOIMAGEAVAILABLE;
        // On demand the thread asks the device for this call; once the
        // device said it has no image ready (the caller still holds all its
        // buffers, say), nothing comes of waiting: the caller is told so.
        // A thread waiting for a getoutput (also one that began to wait
        // during this call) is woken, and asks the device from then on.
        if (m_p->blPaperOnDemandWait.exchange(false)) {
          blAsked = true;
          u32Answers = m_p->u32NoImageAnswers.load();
          ScanThreadSetEvent();
        } else if (!blAsked) {
          blAsked = true;
          u32Answers = m_p->u32NoImageAnswers.load();
        } else if (m_p->u32NoImageAnswers.load() != u32Answers) {
          return DEV_STS_NOIMAGEAVAILABLE;
        }
        // Until the thread pushes or the device answers; the period bounds
        // the wait for an entry pushed from elsewhere.
        A::WaitOutputSignal(m_p, u64Seen, DEV_SCAN_DEMANDPOLL);
        continue;
      case DEV_STS_USERINPUT: {
        OSLOG(OS_LOG_DEBUG, "Getoutput: DEV_STS_USERINPUT");
        int iLength = (int)strlen(m_p->ptexts->szOutput);
        if (iLength >= a_iDestSize) return DEV_STS_FAIL;
        memcpy(a_szDest, m_p->ptexts->szOutput, (size_t)iLength + 1);
        return DEV_STS_USERINPUT;
      }
      default:
        OSLOG(OS_LOG_DEBUG, "Getoutput: %d", (int)edevsts);
        return edevsts;
    }
  }
}

EDEVSTS CDevScan::ImageEnd(const char* a_szImage, bool a_blToDevice, bool a_blToTapir) {
  if (!IsValid()) return DEV_STS_SUCCESS;
  char szName[DEV_SCAN_NAMESIZE];
  ImageName(a_szImage, szName);
  if (a_blToDevice) {
    OSLOG(OS_LOG_DEBUG, "imgqueue: ImageEnd(%s) - isdevice (was already pop'd)", szName);
    if (m_p->pdevdevice) m_p->pdevdevice->ImageEnd(m_p->edbidfirmwareScan, szName);
    return DEV_STS_SUCCESS;
  }
  if (a_blToTapir) {
    OSLOG(OS_LOG_DEBUG, "imgqueue: ImageEnd(%s) - istapir (was already pop'd)", szName);
    if (m_p->pdevtapir) m_p->pdevtapir->ImageEnd(m_p->edbidfirmwareScan, szName);
    return DEV_STS_SUCCESS;
  }
  OSLOG(OS_LOG_DEBUG, "imgqueue: ImageEnd(%s)", szName);
  EDEVSTS edevsts = m_p->apimgqueue[DEV_SCANQ_EXPECTED]->Pop(m_p->ptexts->szImageEnd, sizeof(m_p->ptexts->szImageEnd), nullptr,
                                                             m_p->ptexts->szImageEndSecond, sizeof(m_p->ptexts->szImageEndSecond), true);
  if (edevsts == DEV_STS_NOIMAGEAVAILABLE) return DEV_STS_SUCCESS;
  if (edevsts != DEV_STS_SUCCESS && edevsts != DEV_STS_ENDOFOUTPUT) {
    OSLOG(OS_LOG_ERROR, "imgqueue: Status: %d", (int)edevsts);
    OSLOG(OS_LOG_ERROR, "imgqueue: ImageEnd: %s", szName);
    OSLOG(OS_LOG_ASSERT, "imgqueue: Queue had a value other than success for the expected image...");
  }
  char szExpected[DEV_SCAN_NAMESIZE], szInput[DEV_SCAN_NAMESIZE];
  A::Field(m_p->ptexts->szImageEnd, "imagefilename", szExpected, sizeof(szExpected));
  A::Field(m_p->ptexts->szImageEndSecond, "imagefilename", szInput, sizeof(szInput));
  if (strcasecmp(szName, szExpected) != 0) {
    OSLOG(OS_LOG_ERROR, "imgqueue: Got: %s", szName);
    OSLOG(OS_LOG_ERROR, "imgqueue: Expected: %s", szExpected);
    OSLOG(OS_LOG_ASSERT, "imgqueue: User called imageend for the wrong image...");
  }
  CImgQueue* pimgqueueSend = m_p->apimgqueue[DEV_SCANQ_IMAGEENDTOSEND];
  if (m_p->blTapir && strcasecmp(szInput, szExpected) != 0) {
    pimgqueueSend->Push(DEV_STS_SUCCESS, szExpected, szExpected, nullptr, false, true);
    ScanThreadSetEvent();
    edevsts = DEV_STS_SUCCESS;
  }
  if (edevsts == DEV_STS_ENDOFOUTPUT) {
    pimgqueueSend->Push(DEV_STS_ENDOFOUTPUT, szInput, szInput, nullptr, false, true);
    ScanThreadSetEvent();
  }
  // After the thread's end nobody else sends them.
  if (!A::ThreadRunning(m_p)) SendQueuedImageEnds(this, m_p);
  return DEV_STS_SUCCESS;
}

void CDevScan::SaveImage(const char* a_szReport) {
  if (!m_p || !m_p->blSaveImages || !m_p->posimage || !a_szReport) return;
  char szId[DEV_SCAN_FIELDSIZE], szSafe[DEV_SCAN_FIELDSIZE];
  A::Field(a_szReport, "imageid", szId, sizeof(szId));
  SafeFileName(szId, szSafe, sizeof(szSafe));
  if (!szSafe[0]) return;
  char szFile[DEV_SCAN_PATHSIZE];
  if (COsString::SStrPrintf(szFile, sizeof(szFile), "%s%s", m_p->szImagesFolder, szSafe) <= 0) return;
  if (m_p->posimage->Create(szFile, a_szReport, false, false, OS_IMAGEFILE_BYEXTENSION, OS_IMAGEPAGE_SINGLE, false,
                            false, 0, nullptr, nullptr, nullptr, false) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "SaveImage: <%s> not written...", szFile);
  m_p->posimage->Close(false, false, false);
}
