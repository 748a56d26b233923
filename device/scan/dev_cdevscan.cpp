// dev_cdevscan.cpp: the scan object, its shared helpers, scan begin, scan end
// and stop requests.
#include "dev_cdevscan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "db_cdatabase.h"
#include "db_def.h"
#include "db_devicesimulation.h"
#include "dev_cdevdata.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_cdevscan_state.h"
#include "dev_cdevtapir.h"
#include "dev_cimgqueue.h"
#include "dev_dbstates.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_cosimage.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_fs.h"
#include "os_cosxml.h"
#include "os_logfolder.h"

using A = DevScanAccess;

namespace {

// The ended scan's accumulators and history record (they read the database,
// so they are written on the caller's thread, at the scan's end).
void WriteScanData(DevScanState* a_p) {
  CDevData* pdevdata = a_p->pdevimpl ? a_p->pdevimpl->GetDevData() : nullptr;
  if (!pdevdata) return;
  pdevdata->IncrementAccumulators(a_p->edbidfirmwareScan, true, a_p->iMultifeeds, true,
                                  a_p->edevstsData == DEV_STS_PAPERJAM ? 1 : 0, true, a_p->blDataError ? 1 : 0,
                                  a_p->pdatabase);
  pdevdata->CreateScanHistory(a_p->edbidfirmwareScan, a_p->pdatabase, a_p->edevstsData, a_p->i64StartTime,
                              a_p->iMultifeeds, a_p->iDataImages, a_p->iDataPages);
}

// Capacities of the four queues, by EDevScanQueue.
const int s_aiQueueCapacity[DEV_SCAN_QUEUES] = {DEV_SCAN_OUTPUTCAPACITY, 96, 96, 8};

// Labels of the statistics: key and fallback.
const char* const s_aszLabelKey[DEV_LABELS] = {"sheet", "page", "images_front", "images_back"};

// How long ScanEnd waits for the thread to end.
constexpr int DEV_SCAN_ENDWAIT = 30000;

// ScanEnd runs one at a time in the process.
volatile OsSpinLockWord s_lScanEndLock = 0;

class CSpin {
 public:
  explicit CSpin(volatile OsSpinLockWord* a_pl) : m_pl(a_pl) { COsSync::SpinLock(m_pl); }
  ~CSpin() { COsSync::SpinUnlock(m_pl); }
  CSpin(const CSpin&) = delete;
  CSpin& operator=(const CSpin&) = delete;

 private:
  volatile OsSpinLockWord* m_pl;
};

// Waits (10 ms steps) up to a_iMilliseconds for the thread-started flag.
void WaitForStart(DevScanState* a_p, int a_iMilliseconds) {
  for (int i = 0; i < a_iMilliseconds / 10 && !a_p->blThreadStarted.load(); i++) COsTime::Sleep(10);
}

// With the device off line the thread may be held inside the device library,
// in a transfer the library keeps for the scanner's return; it would see the
// halt only when the library lets go. The library is asked to stop on the
// thread's behalf, which ends such a transfer at once.
void StopHeldThread(DevScanState* a_p) {
  if (a_p->blThreadEnded.load() || !a_p->pdevdevice || a_p->pdevdevice->GetDeviceStatus() != 3) return;
  OSLOG(OS_LOG_DEBUG, "ScanEnd: device off-line, ScanRequestStop...");
  a_p->pdevdevice->ScanRequestStop(a_p->edbidfirmwareScan);
}

// A thread that did not end at an earlier ScanEnd: deleted once it has.
bool StuckThreadStillRuns(DevScanState* a_p) {
  if (!a_p->posthreadStuck) return false;
  if (a_p->posthreadStuck->ThreadWait(0) != OS_STS_SUCCESS && !a_p->blThreadEnded.load()) return true;
  a_p->posthreadStuck->ThreadWait(1000);
  OSMEMDELETE(a_p->posthreadStuck);
  return false;
}

}  // namespace

// ---- Shared helpers ------------------------------------------------------------------

void DevScanAccess::Field(const char* a_szText, const char* a_szName, char* a_szOut, int a_iOutSize) {
  a_szOut[0] = '\0';
  if (!a_szText) return;
  char szStart[64], szEnd[64];
  COsString::SStrPrintf(szStart, sizeof(szStart), "<%s>", a_szName);
  COsString::SStrPrintf(szEnd, sizeof(szEnd), "</%s>", a_szName);
  const char* szOpen = strstr(a_szText, szStart);
  if (!szOpen) return;
  szOpen += strlen(szStart);
  const char* szClose = strstr(szOpen, szEnd);
  if (!szClose || szClose - szOpen >= a_iOutSize) return;
  memcpy(a_szOut, szOpen, (size_t)(szClose - szOpen));
  a_szOut[szClose - szOpen] = '\0';
}

bool DevScanAccess::FieldIs(const char* a_szText, const char* a_szName, const char* a_szValue) {
  char szValue[DEV_SCAN_FIELDSIZE];
  Field(a_szText, a_szName, szValue, sizeof(szValue));
  return strcmp(szValue, a_szValue) == 0;
}

bool DevScanAccess::Holds(const char* a_szText, const char* a_szName) {
  char szStart[64];
  COsString::SStrPrintf(szStart, sizeof(szStart), "<%s", a_szName);
  return a_szText && strstr(a_szText, szStart) != nullptr;
}

bool DevScanAccess::Push(DevScanState* a_p, int a_iQueue, EDEVSTS a_edevsts, const char* a_szText,
                         const char* a_szSecond, const int* a_aiCounts) {
  CImgQueue* pimgqueue = a_p->apimgqueue[a_iQueue];
  EDEVSTS edevsts = DEV_STS_LOWMEMORY;
  if (a_iQueue != DEV_SCANQ_OUTPUT || pimgqueue->Count() < DEV_SCAN_OUTPUTCAPACITY - 1)
    edevsts = pimgqueue->Push(a_edevsts, a_szText, a_szSecond, a_aiCounts, false, true);
  if (edevsts == DEV_STS_SUCCESS) {
    if (a_iQueue == DEV_SCANQ_OUTPUT) SignalOutput(a_p);
    return true;
  }
  OSLOG(OS_LOG_ERROR, "ScanThread: push to queue %d failed...%d", a_iQueue, (int)edevsts);
  return false;
}

void DevScanAccess::CallImageAvailable(DevScanState* a_p) {
  if (a_p->pfnImageAvailable) a_p->pfnImageAvailable(a_p->pvImageAvailableUser);
}

uint64_t DevScanAccess::OutputSignal(DevScanState* a_p) {
  std::lock_guard<std::mutex> lock(a_p->mutexOutputSignal);
  return a_p->u64OutputSignal;
}

void DevScanAccess::SignalOutput(DevScanState* a_p) {
  {
    std::lock_guard<std::mutex> lock(a_p->mutexOutputSignal);
    a_p->u64OutputSignal++;
  }
  a_p->cvOutputSignal.notify_all();
}

void DevScanAccess::WaitOutputSignal(DevScanState* a_p, uint64_t a_u64Seen, int a_iMilliseconds) {
  std::unique_lock<std::mutex> lock(a_p->mutexOutputSignal);
  a_p->cvOutputSignal.wait_for(lock, std::chrono::milliseconds(a_iMilliseconds),
                               [&] { return a_p->u64OutputSignal != a_u64Seen; });
}

bool DevScanAccess::Wait(DevScanState* a_p, COsThread* a_posthread, int a_iMilliseconds) {
  if (a_p->blWakePending.exchange(false)) return true;
  bool blWoken = a_posthread->WaitForEvent(a_iMilliseconds, __FILE__, __LINE__) == OS_STS_SUCCESS;
  a_p->blWakePending.store(false);
  return blWoken;
}

bool DevScanAccess::ThreadRunning(DevScanState* a_p) {
  CSpin lock(&a_p->lThreadLock);
  return a_p->posthread && !a_p->blThreadEnded.load();
}

// ---- Construction ------------------------------------------------------------------------

CDevScan::CDevScan(CDevImpl* a_pdevimpl, CDatabase* a_pdatabase, CDevDevice* a_pdevdevice, CDevTapir* a_pdevtapir)
    : m_p(new (std::nothrow) DevScanState()) {
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return;
  }
  m_p->ptexts = (DevScanTexts*)OSMEMALLOC(sizeof(DevScanTexts), "DevScanTexts");
  if (!m_p->ptexts) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    delete m_p;
    m_p = nullptr;
    return;
  }
  m_p->pdevimpl = a_pdevimpl;
  m_p->pdatabase = a_pdatabase;
  m_p->pdevdevice = a_pdevdevice;
  m_p->pdevtapir = a_pdevtapir;
  m_p->edbidfirmwareScan = DB_ID_FIRMWARE_ENUM_ADF;
  m_p->iStopStatus.store(DEV_STS_CANCEL);
  m_p->iFeederState.store(2);
  m_p->iCacheSize = 1;
  for (int i = 0; i < 4; i++) m_p->aiDevice[i] = m_p->aiTapir[i] = 1;
  for (int i = 0; i < DEV_SCAN_QUEUES; i++)
    m_p->apimgqueue[i] = OSMEMNEWLEVEL(OS_LOG_ASSERT, CImgQueue, s_aiQueueCapacity[i], nullptr, nullptr);
}

CDevScan::~CDevScan() {
  if (!m_p) return;
  ScanEnd();
  if (StuckThreadStillRuns(m_p)) {
    // The thread still reads this state: it is left to it.
    OSLOG(OS_LOG_ASSERT, "scan thread won't die, its state is kept...");
    return;
  }
  for (CImgQueue*& pimgqueue : m_p->apimgqueue) OSMEMDELETE(pimgqueue);
  OSMEMDELETE(m_p->posimage);
  OSMEMFREE(m_p->ptexts);
  delete m_p;
}

bool CDevScan::IsValid() const {
  if (!m_p) return false;
  for (CImgQueue* pimgqueue : m_p->apimgqueue)
    if (!pimgqueue) return false;
  return true;
}

CImgQueue* CDevScan::GetQueue(int a_iIndex) {
  return (m_p && a_iIndex >= 0 && a_iIndex < DEV_SCAN_QUEUES) ? m_p->apimgqueue[a_iIndex] : nullptr;
}

// ---- Scan begin ----------------------------------------------------------------------------

namespace {

// The log folder a_szLog is this user's and closed to others' writes, and
// its images folder is made owner-only, or is one there already that is a
// real folder of this user that others cannot enter (never a link): both
// reached through the held log folder's descriptor.
bool ImagesFolderReady(const char* a_szLog) {
  const int iLog = OsLogFolderOpenDir(a_szLog, 0, 0);
  struct stat st;
  bool blReady =
      iLog >= 0 && OsFsStatAt(iLog, nullptr, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
  if (blReady) {
    const int iImages = OsFsOpenDir(iLog, "images", OS_FSDIR_MAKE | OS_FSDIR_OWN | OS_FSDIR_BELOW, 0700);
    blReady = iImages >= 0;
    if (iImages >= 0) close(iImages);
  }
  if (iLog >= 0) close(iLog);
  return blReady;
}

}  // namespace

// The flatbed or the feeder, and the paper source of the scan.
static void ChooseScanSource(DevScanState* a_p) {
  CDatabase* pdatabase = a_p->pdatabase;
  if (pdatabase->NeedScanFromFlatbed(true)) {
    a_p->edbidfirmwareScan = pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)
                                 ? DB_ID_FIRMWARE_ENUM_FLATBED
                                 : DB_ID_FIRMWARE_ENUM_ADF;
    a_p->iScanSource = DB_SCANSOURCE_FLATBED;
    a_p->iScanPaperSource = 3;
    pdatabase->SetScanSource(DB_SCANSOURCE_FLATBED);
    return;
  }
  a_p->edbidfirmwareScan = DB_ID_FIRMWARE_ENUM_ADF;
  a_p->iScanSource = DB_SCANSOURCE_FEEDER;
  pdatabase->SetScanSource(DB_SCANSOURCE_FEEDER);
  if (!pdatabase->ConfigExists("inquiryflatbed", DB_CONFIGTARGET_COMMON) || pdatabase->IsPapersourceADFSpecific())
    a_p->iScanPaperSource = 2;
  else
    a_p->iScanPaperSource = pdatabase->GetCurrentLongFromId(DB_ID_PAPERSOURCE);
}

// The blank thresholds of camera bins 2-5 and the statistics labels.
static void ReadThresholdsAndLabels(DevScanState* a_p) {
  CDatabase* pdatabase = a_p->pdatabase;
  for (int i = 0; i < DEV_SCAN_BINS; i++) {
    DevScanBlank& blank = a_p->ablank[i];
    blank = DevScanBlank{};
    int iBin = DEV_SCAN_BINFIRST + i;
    if (pdatabase->FindInBin(iBin, DB_ID_BLANKPAGESIZE))
      blank.iSize = pdatabase->GetCurrentLongFromIdBin(DB_ID_BLANKPAGESIZE, iBin);
    if (pdatabase->FindInBin(iBin, DB_ID_BLANKPAGECONTENT))
      blank.iContent = pdatabase->GetCurrentLongFromIdBin(DB_ID_BLANKPAGECONTENT, iBin);
    if (pdatabase->FindInBin(iBin, DB_ID_BLANKPAGEMODE))
      blank.iMode = pdatabase->GetCurrentLongFromIdBin(DB_ID_BLANKPAGEMODE, iBin);
  }
  for (int i = 0; i < DEV_LABELS; i++) {
    const char* szLabel = pdatabase->LabelGet(s_aszLabelKey[i], "???", -1);
    COsString::SStrCpy(a_p->aszLabel[i], sizeof(a_p->aszLabel[i]), szLabel ? szLabel : "???");
  }
}

// The images folder of imagestoapp: LogDirectory/images/app (created). The
// copies of the user's pages go only where no other user can make names or
// read them: the log folder and its images folder must be this user's and
// closed to others' writes. The copies are written through the held log
// folder's descriptor (the file layer reaches paths below it that way).
static void PrepareImageSaving(DevScanState* a_p) {
  DbDebug* pdbdebug = a_p->pdatabase->GetDebug();
  a_p->blSaveImages = pdbdebug && strcmp(pdbdebug->szImagestoapp, "on") == 0;
  if (!a_p->blSaveImages) return;
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
  char szFolder[DEV_SCAN_PATHSIZE];
  if (!szLog || COsString::SStrPrintf(szFolder, sizeof(szFolder), "%s/images", szLog) <= 0 ||
      !ImagesFolderReady(szLog) ||
      COsString::SStrPrintf(a_p->szImagesFolder, sizeof(a_p->szImagesFolder), "%s/app", szFolder) <= 0) {
    OSLOG(OS_LOG_ERROR, "images folder not available...");
    a_p->blSaveImages = false;
    return;
  }
  if (!a_p->posimage) a_p->posimage = OSMEMNEW(COsImage);
  if (!a_p->posimage) a_p->blSaveImages = false;
}

int CDevScan::ScanImageCountRemaining() {
  if (!m_p) return -1;
  int i = m_p->iImagesRemaining.load();
  return i < 0 ? -1 : i;
}

EDEVSTS CDevScan::ScanBegin() {
  if (!IsValid()) return DEV_STS_FAIL;
  // A scan that was not ended is ended first: its thread is never left running.
  if (ScanIsScanning()) ScanEnd();
  if (StuckThreadStillRuns(m_p)) {
    OSLOG(OS_LOG_ASSERT, "ScanBegin: the thread of the last scan still runs...");
    return DEV_STS_BUSY;
  }
  CDatabase* pdatabase = m_p->pdatabase;
  pdatabase->ConfigSetNumber("lampwarmuptime", 0, DB_CONFIGTARGET_COMMON);
  m_p->statistics.iImageCountFromZero = 0;
  m_p->blBlankDiscarded.store(false);
  m_p->blParkedSheet = false;
  m_p->blStopRequested.store(false);
  m_p->iUseEndOfSheet = (int)pdatabase->ConfigGetNumber("useendofsheet", DB_CONFIGTARGET_COMMON);
  m_p->iStopStatus.store(DEV_STS_CANCEL);
  m_p->blSheetImage = false;
  m_p->blThreadEnded.store(false);
  // A request to switch to the flatbed holds for one scan only.
  m_p->pdevimpl->SetSwitchToFlatbed(false);
  for (int* aiCounts : {m_p->aiDevice, m_p->aiTapir}) {
    if (aiCounts[DEV_COUNT_PAGEIMAGE] > 1) aiCounts[DEV_COUNT_PAGE]++;
    aiCounts[DEV_COUNT_PAGEIMAGE] = 1;
    aiCounts[DEV_COUNT_PAGESIDE] = 1;
  }
  m_p->blPaperOnDemand = pdatabase->GetCurrentLongFromId(DB_ID_AUTOSCAN) == 1;
  m_p->blPaperOnDemandWait.store(m_p->blPaperOnDemand);
  m_p->blPreview = pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWMODE) == 2;
  if (m_p->blPreview || pdatabase->TestDbState(DEV_DBSTATE_ECDOLEARN) || pdatabase->TestDbState(DB_STATE_NOFLATBED)) {
    for (int* aiCounts : {m_p->aiDevice, m_p->aiTapir}) aiCounts[DEV_COUNT_IMAGE] = aiCounts[DEV_COUNT_PAGE] = 1;
  }
  m_p->iImagesRemaining.store(ImageCountCalculate());
  m_p->blPreviewAcquireOff = pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWIMAGEACQUIRE) == 1;
  m_p->blAdfFlatbed = pdatabase->GetCurrentLongFromId(DB_ID_PAPERSOURCE) == DB_ID_PAPERSOURCE_ENUM_ADFFLATBED;
  m_p->blPaperDetectable = pdatabase->ConfigExists("paperdetectable", DB_CONFIGTARGET_COMMON);
  m_p->blPromptToStart = pdatabase->ConfigExists("prompttostart", DB_CONFIGTARGET_COMMON);
  m_p->iMultifeedResponse = pdatabase->GetCurrentLongFromId(DB_ID_MULTIFEEDRESPONSE);
  if (pdatabase->IsIdSupported(DB_ID_PRINTERINDEX)) m_p->iPrinterIndex = pdatabase->GetCurrentLongFromId(DB_ID_PRINTERINDEX);
  m_p->iStampCountPending = -1;
  m_p->blPrinterIndexPending = false;
  OSLOG(OS_LOG_DEBUG, "m_lImagesRemaining=%d", m_p->iImagesRemaining.load());
  int iToggle = pdatabase->IsIdSupported(DB_ID_TOGGLEPATCH) ? pdatabase->GetCurrentLongFromId(DB_ID_TOGGLEPATCH) : 0;
  m_p->blTogglePatch = iToggle != 0 && iToggle != 1 && iToggle != 5;
  ChooseScanSource(m_p);
  m_p->pdevtapir->CheckForTapirSetupScan(m_p->edbidfirmwareScan, false);
  m_p->blTapir = m_p->pdevtapir->IsUsedToScan();
  ReadThresholdsAndLabels(m_p);
  m_p->iCacheSize = A::CacheSize(m_p);
  OSLOG(OS_LOG_PROTOCOL, "### lCacheSize final...%d", m_p->iCacheSize);
  for (CImgQueue* pimgqueue : m_p->apimgqueue) pimgqueue->ResetAll();
  StatisticsStart();
  for (const char* szName : {"multifeedcount", "patchcountfront", "patchcountrear"})
    pdatabase->ConfigSetNumber(szName, 0, DB_CONFIGTARGET_COMMON);
  m_p->pfnImageAvailable = m_p->pfnFirstImage;
  m_p->pvImageAvailableUser = m_p->pvFirstImageUser;
  PrepareImageSaving(m_p);
  COsThread* posthread = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsThread);
  if (!posthread) return DEV_STS_FAIL;
  m_p->blThreadStarted.store(false);
  {
    CSpin lock(&m_p->lThreadLock);
    m_p->posthread = posthread;
  }
  if (posthread->Start("ScanThread", OsThreadProcScanThread, this) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "ScanThread start failed...");
    {
      CSpin lock(&m_p->lThreadLock);
      m_p->posthread = nullptr;
    }
    OSMEMDELETE(posthread);
    return DEV_STS_FAIL;
  }
  return DEV_STS_SUCCESS;
}

// ---- Scan end and stop requests ------------------------------------------------------------

void CDevScan::ScanEnd() {
  if (!IsValid()) return;
  CSpin lockEnd(&s_lScanEndLock);
  COsThread* posthread;
  {
    CSpin lock(&m_p->lThreadLock);
    posthread = m_p->posthread;
  }
  bool blHadThread = posthread != nullptr;
  if (posthread) {
    WaitForStart(m_p, 1000);
    {
      CSpin lock(&m_p->lThreadLock);
      m_p->posthread = nullptr;
    }
    m_p->iStopStatus.store(DEV_STS_CANCEL);
    posthread->SetCommand(OS_THREADCMD_HALT, true);
    StopHeldThread(m_p);
    if (posthread->ThreadWait(DEV_SCAN_ENDWAIT) != OS_STS_SUCCESS && !m_p->blThreadEnded.load()) {
      // The thread still reads the scan state and its thread object: both
      // stay until it has ended (checked at the next begin and at the end).
      OSLOG(OS_LOG_ASSERT, "scan thread won't die, exiting anyways...");
      m_p->posthreadStuck = posthread;
    } else {
      OSMEMDELETE(posthread);
    }
  }
  m_p->blThreadStarted.store(false);
  if (m_p->posthreadStuck) return;
  if (m_p->pdevdevice) m_p->pdevdevice->ScanEnd(m_p->edbidfirmwareScan, blHadThread);
  if (m_p->blTapir && m_p->pdevtapir) m_p->pdevtapir->ScanEnd(m_p->edbidfirmwareScan, blHadThread);
  m_p->iImagesRemaining.store(0);
  for (CImgQueue* pimgqueue : m_p->apimgqueue) pimgqueue->ResetAll();
  // What the thread learnt for the settings, stored here on the caller's thread.
  if (m_p->blPrinterIndexPending) SetPrinterIndex();
  if (m_p->iStampCountPending >= 0) SetStampCount(m_p->iStampCountPending);
  m_p->blPrinterIndexPending = false;
  m_p->iStampCountPending = -1;
  if (m_p->blDataPending) WriteScanData(m_p);
  m_p->blDataPending = false;
  if (blHadThread) {
    CDatabase* pdatabase = m_p->pdatabase;
    OSLOG(OS_LOG_DEBUG, "DB_ID_INDEXINGDOCUMENT...%ld", (long)pdatabase->GetCurrentLongFromId(DB_ID_INDEXINGDOCUMENT));
    OSLOG(OS_LOG_DEBUG, "DB_ID_INDEXINGSHEET...%ld", (long)pdatabase->GetCurrentLongFromId(DB_ID_INDEXINGSHEET));
  }
}

EDEVSTS CDevScan::ScanRequestStop(EDEVSTOPACTION a_edevstopaction) {
  if (!IsValid() || !ScanIsScanning()) return DEV_STS_CANCEL;
  // Not under the thread-pointer lock: a device callback may be waiting here.
  WaitForStart(m_p, 5000);
  // The device is asked before the lock is taken: it blocks for its answer.
  if (a_edevstopaction == DEV_STOPACTION_STOPFEEDING && m_p->pdevdevice)
    m_p->pdevdevice->ScanRequestStop(m_p->edbidfirmwareScan);
  CSpin lock(&m_p->lThreadLock);
  COsThread* posthread = m_p->posthread;
  if (!posthread) return DEV_STS_CANCEL;
  switch (a_edevstopaction) {
    case DEV_STOPACTION_STOPFEEDING:
      m_p->blStopRequested.store(true);
      m_p->iStopStatus.store(DEV_STS_CANCEL);
      m_p->blWakePending.store(true);
      posthread->SetEvent(1);
      return DEV_STS_SUCCESS;
    case DEV_STOPACTION_CANCEL:
    case DEV_STOPACTION_DISCONNECTED:
      m_p->iStopStatus.store(a_edevstopaction == DEV_STOPACTION_CANCEL ? DEV_STS_CANCEL : DEV_STS_DISCONNECTED);
      posthread->SetCommand(OS_THREADCMD_HALT, false);
      return DEV_STS_SUCCESS;
    default:
      OSLOG(OS_LOG_ASSERT, "Unrecognized a_escnstopaction...%d", (int)a_edevstopaction);
      m_p->iStopStatus.store(DEV_STS_CANCEL);
      return DEV_STS_BADARG;
  }
}

bool CDevScan::ScanIsScanning() {
  if (!m_p) return false;
  CSpin lock(&m_p->lThreadLock);
  return m_p->posthread != nullptr;
}

bool CDevScan::ScanIsDiscardBlankImage() { return m_p && m_p->blBlankDiscarded.load(); }

void CDevScan::ScanThreadSetEvent() {
  if (!m_p) return;
  m_p->blWakePending.store(true);
  CSpin lock(&m_p->lThreadLock);
  if (m_p->posthread) m_p->posthread->SetEvent(1);
}

void CDevScan::ScanRegisterFirstImageCallback(PFNDEVCALLBACK a_pfn, void* a_pvUser) {
  if (!m_p) return;
  m_p->pfnFirstImage = a_pfn;
  m_p->pvFirstImageUser = a_pvUser;
}
