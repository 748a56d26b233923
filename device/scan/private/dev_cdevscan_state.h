// dev_cdevscan_state.h: the state of a CDevScan and the helpers its files
// share; private to device/scan/.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "dev_cdevscan.h"
#include "os_cossync.h"

class COsImage;

constexpr int DEV_SCAN_REPORTSIZE = 65536;
constexpr int DEV_SCAN_FIELDSIZE = 64;
constexpr int DEV_SCAN_LABELSIZE = 64;
constexpr int DEV_SCAN_STATTEXTSIZE = 512;
constexpr int DEV_SCAN_PATHSIZE = 512;
constexpr int DEV_SCAN_QUEUES = 4;
// The output queue's size; its last node is kept for the closing status.
constexpr int DEV_SCAN_OUTPUTCAPACITY = 96;
// Camera bins 2-5 (bitonal front, bitonal rear, colour front, colour rear).
constexpr int DEV_SCAN_BINFIRST = 2;
constexpr int DEV_SCAN_BINS = 4;

enum EDevScanQueue : int {
  DEV_SCANQ_OUTPUT = 0,
  DEV_SCANQ_EXPECTED = 1,
  DEV_SCANQ_IMAGEENDTOSEND = 2,
  DEV_SCANQ_DEVICEMANAGER = 3,
};

// Index of a count in the four-count arrays.
enum EDevScanCount : int {
  DEV_COUNT_IMAGE = 0,
  DEV_COUNT_PAGE = 1,
  DEV_COUNT_PAGEIMAGE = 2,
  DEV_COUNT_PAGESIDE = 3,
};

enum EDevScanLabel : int {
  DEV_LABEL_SHEET = 0,
  DEV_LABEL_PAGE = 1,
  DEV_LABEL_FRONT = 2,
  DEV_LABEL_BACK = 3,
  DEV_LABELS = 4,
};

struct DevScanBlank {
  int iSize;
  int iContent;
  int iMode;
};

struct DevScanStatistics {
  int iLastImageCount;
  int iImageCountFromZero;
  int iImagesExpected;
  int iElapsedSeconds;
  int64_t i64StartTime;
  int64_t i64TotalBytes;
  int64_t i64BytesPerSecond;
  int64_t i64Smallest;
  int64_t i64Largest;
  int64_t i64Average;
  char szPage[DEV_SCAN_STATTEXTSIZE];
  char szSheet[DEV_SCAN_STATTEXTSIZE];
};

// The report texts of a scan, in a block of their own taken zeroed from the
// memory manager: its fresh pages stay untouched until a scan writes them
// (cleared within the state they were some 450 KB touched at every
// interface open, where most sessions never scan).
struct DevScanTexts {
  // The thread's.
  char szReport[DEV_SCAN_REPORTSIZE];
  char szTapirOutput[DEV_SCAN_REPORTSIZE];
  char szEntry[DEV_SCAN_REPORTSIZE];
  char szEntrySecond[DEV_SCAN_REPORTSIZE];
  // The caller's.
  char szOutput[DEV_SCAN_REPORTSIZE];
  char szImageEnd[DEV_SCAN_REPORTSIZE];
  char szImageEndSecond[DEV_SCAN_REPORTSIZE];
};

struct DevScanState {
  // Links (not owned).
  CDevImpl* pdevimpl;
  CDatabase* pdatabase;
  CDevDevice* pdevdevice;
  CDevTapir* pdevtapir;
  // Owned.
  CImgQueue* apimgqueue[DEV_SCAN_QUEUES];
  COsImage* posimage;

  // ---- The thread. The pointer is read and written under lThreadLock. A
  //      thread that would not end at ScanEnd is kept in posthreadStuck.
  volatile OsSpinLockWord lThreadLock;
  COsThread* posthread;
  COsThread* posthreadStuck;
  std::atomic<bool> blThreadStarted;
  // Set by the thread as its last act: nothing more is pushed or sent by it.
  std::atomic<bool> blThreadEnded;
  // A wake that came while the thread was not waiting (or not yet there).
  std::atomic<bool> blWakePending;
  std::atomic<bool> blStopRequested;
  std::atomic<int> iStopStatus;
  std::atomic<bool> blPaperOnDemandWait;
  // The device's "no image ready" answers to the thread, counted: an
  // on-demand getoutput stops waiting once one came after its request.
  std::atomic<unsigned int> u32NoImageAnswers;
  std::atomic<bool> blBlankDiscarded;
  std::atomic<bool> blFeederEmptyOnce;
  std::atomic<int> iImagesRemaining;
  std::atomic<int> iFeederState;

  // ---- Set at scan begin, read by the thread.
  EDBID_FIRMWARE edbidfirmwareScan;
  int iScanSource;
  int iScanPaperSource;
  int iCacheSize;
  int iUseEndOfSheet;
  DevScanBlank ablank[DEV_SCAN_BINS];
  char aszLabel[DEV_LABELS][DEV_SCAN_LABELSIZE];
  bool blTogglePatch;
  bool blPaperOnDemand;
  bool blTapir;
  bool blPreview;
  bool blSaveImages;
  char szImagesFolder[DEV_SCAN_PATHSIZE];
  PFNDEVCALLBACK pfnFirstImage;
  void* pvFirstImageUser;
  PFNDEVCALLBACK pfnImageAvailable;
  void* pvImageAvailableUser;

  // ---- The thread's own (the feeder checks read the delivered flag too).
  std::atomic<bool> blImageDelivered;
  bool blSheetImage;
  bool blParkedSheet;
  bool blMessageShown;
  int iMultifeeds;
  int64_t i64StartTime;
  int aiCountsAtStart[2];

  // ---- Read at scan begin for the thread, which leaves the database alone
  //      (its values are stored by ScanEnd on the caller's thread).
  bool blPreviewAcquireOff;
  bool blAdfFlatbed;
  bool blPaperDetectable;
  bool blPromptToStart;
  int iMultifeedResponse;
  // A stamp count the thread read from a report, -1 when none.
  int iStampCountPending;
  bool blPrinterIndexPending;
  // The scan's accumulators and history record, written by ScanEnd on the
  // caller's thread (they read the database the caller changes).
  bool blDataPending;
  EDEVSTS edevstsData;
  int iDataImages;
  int iDataPages;
  bool blDataError;

  // ---- Counters and statistics.
  int aiDevice[4];
  int aiTapir[4];
  int iPrinterIndex;
  DevScanStatistics statistics;

  // ---- What the caller waits for: a count that moves on with every entry
  //      the thread puts on the output queue, every "no image" answer of the
  //      device and the thread's end (read and written under its mutex).
  std::mutex mutexOutputSignal;
  std::condition_variable cvOutputSignal;
  uint64_t u64OutputSignal;

  // ---- The caller's side.
  int iOutputPageSide;

  // The scan's texts (made with the state, kept until it goes).
  DevScanTexts* ptexts;
};

// Helpers shared by the files of CDevScan.
struct DevScanAccess {
  // The state of a scan object (for the files of CDevScan and its tests).
  static DevScanState* State(CDevScan* a_pdevscan) { return a_pdevscan->m_p; }
  // The content of <name> (at most DEV_SCAN_FIELDSIZE - 1 characters; a
  // longer one reads as empty).
  static void Field(const char* a_szText, const char* a_szName, char* a_szOut, int a_iOutSize);
  static bool FieldIs(const char* a_szText, const char* a_szName, const char* a_szValue);
  // Whether the report holds <name>.
  static bool Holds(const char* a_szText, const char* a_szName);
  // A push whose failure ends the scan: false (logged) when it failed.
  static bool Push(DevScanState* a_p, int a_iQueue, EDEVSTS a_edevsts, const char* a_szText,
                   const char* a_szSecond, const int* a_aiCounts);
  static void CallImageAvailable(DevScanState* a_p);
  // The caller's wait for the thread: the count now; moving it on (waking
  // a waiting caller); waiting up to a_iMilliseconds for it to leave a_u64Seen.
  static uint64_t OutputSignal(DevScanState* a_p);
  static void SignalOutput(DevScanState* a_p);
  static void WaitOutputSignal(DevScanState* a_p, uint64_t a_u64Seen, int a_iMilliseconds);
  // Waits on the thread's event unless a wake is pending: true when woken.
  static bool Wait(DevScanState* a_p, COsThread* a_posthread, int a_iMilliseconds);
  static bool ThreadRunning(DevScanState* a_p);
  // The image cache size of the scan (dev_cdevscan_cache.cpp).
  static int CacheSize(DevScanState* a_p);
  // The number of a configuration key of the services or the driver (0 when unset).
  static int ConfigNumber(unsigned int a_uSection, unsigned int a_uTag);
};
