// drv_cdriver_state.h: the state block of a driver session (CDriver), zeroed
// when the session is created. Private to the session's sources.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dev_devicelog.h"
#include "drv_cdrvgui.h"
#include "os_cossync.h"
#include "os_cosxmltask.h"

class CDatabase;
class CDev;
class CDrvAssistant;
class CDrvCommandFsm;
class CDrvDispatch;
class CDrvFbAfterAdf;
class COsThread;

// The lock and unlock records of the GUI interface lock: an action code and
// the caller's name in the text slot.
struct CDrvGuiInterfaceLock : CDrvGuiBase {
  explicit CDrvGuiInterfaceLock(const char* a_szName);
};
struct CDrvGuiInterfaceUnlock : CDrvGuiBase {
  explicit CDrvGuiInterfaceUnlock(const char* a_szName);
  // Names the exit path in the UI bridge's debug lines.
  void SetName(const char* a_szName);
};

// The session's task lock (recursive, like the GUI interface lock).
using CDrvTaskLock = std::recursive_mutex;

constexpr unsigned int DRV_TASKSIZE = 393216;       // the session's task builder
constexpr unsigned int DRV_EVENTTASKSIZE = 65536;   // the driver-event replies' builder
constexpr int DRV_LEARNOUTPUTSIZE = 65536;
constexpr int DRV_COUNTTEXTSIZE = 16;

// The builder of the driver-event replies, kept for the session: a builder
// made per poll took and zeroed its 64 KiB each time, most of a poll's work
// while several threads poll. Polls come on many threads at once, outside
// the task lock; they build one at a time under the builder's own lock (the
// event list is read under one lock anyway).
struct DrvEventReply {
  std::mutex mutex;
  COsXmlTask osxmltask{nullptr, DRV_EVENTTASKSIZE};
};

struct DrvSessionState {
  COsXmlTask* m_posxmltask;
  DrvEventReply* m_pdrveventreply;
  // One task of the caller at a time, whether or not a UI program runs;
  // taken before the GUI interface lock. The driver-event short-cut stays
  // outside it.
  CDrvTaskLock* m_pdrvtasklock;
  CDrvCommandFsm* m_pdrvcommandfsm;
  CDrvDispatch* m_pdrvdispatch;
  CDatabase* m_pdatabase;
  CDev* m_pdev;
  CDrvGui* m_pdrvgui;
  CDrvAssistant* m_pdrvassistant;
  DeviceLog m_devicelog;
  char m_szLearnOutput[DRV_LEARNOUTPUTSIZE];
  // Set only by a granted <resourcelock>; never cleared during the session.
  bool m_blResourceLock;
  bool m_blFlatbedRemoved;
  CDrvGuiInterfaceLock* m_pdrvguiinterfacelock;
  CDrvGuiInterfaceUnlock* m_pdrvguiinterfaceunlock;
  // Set under the task lock as the session is taken down: the guard lent to
  // the device layer is no longer given.
  bool m_blSessionGuardClosed;
  // Set under the task lock by the task that ended the session: tasks of
  // other threads that were already waiting get the canned replies.
  bool m_blEnded;
  bool m_blGotImage;
  COsThread* m_posthreadAdfToFlatbed;
  CDrvFbAfterAdf* m_pdrvfbafteradf;
  char m_szLastImageCount[DRV_COUNTTEXTSIZE];
  char m_szLastSheetCount[DRV_COUNTTEXTSIZE];
  char m_szLastChunkNumber[DRV_COUNTTEXTSIZE];
  uint32_t m_u32ImageNumber;
  uint32_t m_u32SheetNumber;
  uint32_t m_u32PartNumber;
  uint32_t m_u32PdfCount;
  // ---- Device changes: m_blFlatbedRemoved and the flatbed's file name are
  //      read and written under this lock (the change arrives on a device thread).
  OsSpinLockWord m_lPnpLock;
  // ---- Scan session: an image whose encrypted PDF could not be written is
  //      kept here (its description and counts) and offered again.
  char* m_pszPdfPending;
  int m_aiPdfPendingCounts[3];
  // ---- Flatbed continuation: m_posthreadAdfToFlatbed (made on the scan
  //      thread) and the scan generation are read and written under this lock.
  OsSpinLockWord m_lContinuationLock;
  uint32_t m_u32ScanGeneration;
  // The failure of the "AdfToFlatbed" thread's scan begin (DEV_STS_SUCCESS:
  // none), written by that thread and read by the caller's getoutput.
  std::atomic<int32_t> m_i32AdfToFlatbedStatus;
};
