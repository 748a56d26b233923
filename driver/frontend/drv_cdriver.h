// drv_cdriver.h: the driver session behind DriverEntry, one per open
// instance. It owns every object of the session (settings database,
// dispatcher, device facade, UI bridge, assistant link, command state
// machine) and processes each task of the caller on the caller's thread.
#pragma once

#include <cstdint>

#include "dev_types.h"
#include "os_def.h"

class CDevData;
class CDrvAssistant;
class COsThread;
class COsXmlTask;
struct DeviceLog;
struct DrvSessionState;
struct OsTaskCommand;

// The kind of scan asked of CDriver::ScanBegin.
enum EDRVSCANTYPE : int {
  DRV_SCANTYPE_SCAN = 1,
  DRV_SCANTYPE_PREVIEW = 2,
  DRV_SCANTYPE_LEARN = 3,
};

class CDriver {
 public:
  // Allocates the zeroed state block and creates the session objects.
  // *a_ppdevdata is where the device layer stores the CDevData it makes for
  // the session (DataEntry may borrow it). IsValid() is false when the block
  // or any object could not be had; such a driver must only be deleted.
  explicit CDriver(CDevData** a_ppdevdata);
  ~CDriver();
  CDriver(const CDriver&) = delete;
  CDriver& operator=(const CDriver&) = delete;

  // True when the session was created whole.
  bool IsValid() const;

  // Processes one task; *a_pszReply is always set and stays valid until the
  // calling thread's next call (each thread keeps its own copy); every task
  // gets a reply with its own ids. True when the session is to end (the
  // task's interfaceclose element was let through to its handler, or an
  // "<interfaceopen>" answered status 1). Tasks of several threads run one
  // at a time under the session's task lock and the GUI interface lock,
  // except for the driver-event short-cut; blocks while another task or a UI
  // command holds them.
  bool DriverEntry(const char* a_szTask, const char** a_pszReply);
  // The driver-event short-cut: true when the task's one command element is
  // a <get> of eventlist (markup in comments or values does not count), its
  // id can be read whole, and *a_pszReply is its answer (the calling
  // thread's copy, as above). Takes not the task lock but the event
  // replies' own: polls build their replies one at a time.
  bool CheckForGetEvent(const char* a_szTask, const char** a_pszReply);

  CDrvAssistant* GetDrvAssistant();
  // The current scan has handed out an image.
  bool GotImage();
  void SetGotImage();
  // The log-request record shared by the command and UI handlers.
  DeviceLog* GetDeviceLog();

  // The window list (one windowitem per window bin of the current list).
  // a_posxmltask null: the database's reply task. a_blAsTask writes a whole
  // reply with status "success"; otherwise only the bare reportwindowlist
  // element. OS_STS_SUCCESS, or OS_STS_FAIL after the builder was replaced by
  // a status-only "fail". Under the caller's interface lock.
  EOSSTS CmdReportWindowList(bool a_blAsTask, COsXmlTask* a_posxmltask);

  // Callbacks handed to the device layer (run on its threads). The argument
  // of AdfToFlatbedProc is the CDriver: it starts the "AdfToFlatbed" thread
  // (ScanBeginAdfToFlatbed) and answers OS_STS_SUCCESS; OS_STS_FAIL for a
  // null one.
  static EOSSTS AdfToFlatbedProc(void* a_pvDriver);
  // The argument is the device layer's change record whose user pointer is
  // the CDriver: OS_STS_SUCCESS; OS_STS_FAIL for a null record or driver.
  static EOSSTS PnpChangeProc(void* a_pvData);
  // Filters a device change list for the session's own flatbed and posts
  // what is left as DEV_EVENT_PNPCHANGE; nothing before the session is
  // begun or when nothing is left. Runs on the device layer's thread: the
  // flatbed record is read and written under the session's PnP lock.
  void PnpChange(const char* a_szList);
  // The TWAIN Direct metadata of an image description (compact JSON, the
  // only form) in a 65,536-byte block from g_posmem that the caller owns;
  // null when the block cannot be had or the text would not fit.
  char* TwainDirectMetadata(const char* a_szDescription, bool a_blCompact);

  // ==== Scan session (drv_cdriver_scan.cpp; under the GUI interface lock) ====
  // Starts a scan (a_blFlatbed forces the flatbed): OS_STS_SUCCESS; on a
  // failure the reply's status is written and OS_STS_FAIL, or 21 (busy)
  // when a temporary PDF of the last scan cannot be deleted, is returned.
  // A started DRV_SCANTYPE_SCAN moves a UI session to the Scan state.
  EOSSTS ScanBegin(EDRVSCANTYPE a_edrvscantype, bool a_blFlatbed);
  // Ends the scan: a_blDropAdfToFlatbed deletes the flatbed-continuation
  // thread object, a_blKeepFbAfterAdf keeps the continuation object.
  void ScanEnd(bool a_blDropAdfToFlatbed, bool a_blKeepFbAfterAdf);
  // The next output of the scan into a_szBuffer and its counts (each may be
  // null): DEV_STS_SUCCESS with an image description; DEV_STS_NOIMAGEAVAILABLE
  // while nothing waits; DEV_STS_BUSY when the image's encrypted PDF could
  // not be written (the image is kept and offered again by the next call);
  // otherwise the status that ends the scan.
  EDEVSTS GetOutput(char* a_szBuffer, int a_iSize, int* a_piImageCount, int* a_piSheetCount,
                    int* a_piSheetImageCount);
  // To the device layer (CDev::ImageQueuePush): a report onto the output
  // queue, or (a_blToOutput false) the image end of the named image; the
  // push's status, DEV_STS_SUCCESS without a device.
  EDEVSTS ImageQueuePush(bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText);

  // ==== Learning scans (drv_cdriver_learn.cpp; under the GUI interface lock) ====
  // Automatic colour learning: an internal scan of at least five sheets
  // whose smallest colour amount and threshold become the settings. 0; 12
  // paper jam; 40 multifeed; 46 an amount of 0; 47 fewer than five sheets;
  // the failure of ScanBegin; 1 otherwise (also when no progress comes
  // within the transport time-out). Leaves the operator's text as the
  // device's last error text.
  EOSSTS AutoColorLearn();
  // Colour-dropout custom learning: an internal scan whose images the
  // device evaluates. 0 at the end of the job, else 1.
  int EcdoCustomLearn();

  // ==== Flatbed continuation (drv_cdriver_adftoflatbed.cpp) ====
  // Starts the "AdfToFlatbed" thread, which ends the scan and starts the
  // next one (its settings choose the flatbed), unless this scan already has
  // one. Runs on the device layer's scan thread.
  void ScanBeginAdfToFlatbed();
  // Whether an empty feeder scan is due to be repeated from the flatbed
  // (so the operator is not told there is no paper): a model with a flatbed
  // device (a paper sensor only with prompt-to-start), paper source
  // adfflatbed, not one-sided rear, not a flatbed, learning or colour-dropout
  // learning scan, no image handed out and none dropped as blank.
  bool NeedRescanFromFlatbed();
  // Whether this scan's feeder end is being handed to the flatbed: the
  // "AdfToFlatbed" thread was asked for in this scan and has not yet ended
  // or begun it (the caller then reads "noimageready", not the end).
  bool AdfToFlatbedPending();
  // What the "AdfToFlatbed" thread's scan begin left for getoutput
  // (CDrvFbAfterAdf::StartStatus); a scan end or begin clears it.
  void SetAdfToFlatbedStatus(EDEVSTS a_edevsts);
  // The continuation threads run as a caller's task: under the session's
  // task lock and the GUI interface lock. True with both held; false (none
  // held) when the thread was asked to halt while it waited, or the scan it
  // was made for (a_u32Generation) has ended or been begun again since.
  bool ContinuationLock(COsThread* a_posthread, uint32_t a_u32Generation);
  void ContinuationUnlock();
  // The scan generation: moves on at every ScanBegin and ScanEnd.
  uint32_t ScanGeneration();
  // The session's guard lent to the device layer's own threads
  // (drv_cdriver_sessionguard.cpp): the task lock and the GUI interface
  // lock, as a caller's task holds them. TryLock: true with both held; false
  // (none held) while another task runs or once the session is being taken
  // down.
  bool SessionGuardTryLock();
  void SessionGuardUnlock();

 private:
  // Lends the session's guard to the device (drv_cdriver_sessionguard.cpp).
  void LendSessionGuard();
  // Scan session helpers (drv_cdriver_scan.cpp).
  bool MessageMode();
  void GuiAction(int a_iAction, int a_iValue, uint64_t a_u64Slot, const char* a_szText, int a_iMessageValue,
                 int a_iButtons);
  EDEVSTS EndOfInput(EDEVSTS a_edevsts, bool a_blMessageMode);
  void FirstErrorMessage(const char* a_szText, const char* a_szLabel, const char* a_szDefault, bool a_blMessageMode);
  bool WritePdf(const char* a_szBuffer, const int* a_aiCounts);
  // Deletes the continuation objects that a ScanEnd drops (never those of
  // the calling thread, which still runs) and moves the generation on.
  void DropContinuations(bool a_blDropAdfToFlatbed, bool a_blDropFbAfterAdf);
  EDEVSTS FbAfterAdfAtEnd(EDEVSTS a_edevsts);
  // Learning scan helpers (drv_cdriver_learn.cpp).
  EDEVSTS LearnNextOutput(int* a_piSheetCount);
  EOSSTS AutoColorLearnLoop(int a_iBin, int* a_piAmount, int* a_piThreshold, const char** a_pszLabel);
  void StoreAutoColor(int a_iBin, int a_iAmount, int a_iThreshold);

  // Creates the session objects in their order: 0, or 1 after Cleanup when
  // one could not be had.
  int Init(CDevData** a_ppdevdata);
  int InitFailed();
  // Deletes every present object (a partly built session too).
  void Cleanup();

  // One task: its lock need (no lock, the lock, or answered "disconnected"
  // by the offline gate); the explicit and per-call device lock, answering
  // the status word of an early reply or null to dispatch (*a_pblHeld: this
  // call holds the lock); a status-only reply with a fresh task id and the
  // task's own id as reply id; the reply text, traced; the interface unlock.
  // a_ostaskcommand is the task's command element, read once.
  int GetLockNeed(const char* a_szTask, const OsTaskCommand& a_ostaskcommand);
  const char* TakeDeviceLock(const char* a_szTask, const OsTaskCommand& a_ostaskcommand, int a_iLockNeed,
                             bool* a_pblHeld, const char** a_pszUnlockName);
  void AnswerOwnStatus(const char* a_szStatus, const char* a_szTask);
  // The calling thread's copy of a reply (null: the canned fail reply).
  static const char* KeepReply(const char* a_szReply);
  // A status-only "fail" for a task that no handler answered: with the ids
  // the dispatcher gave it, or its own when it never got that far.
  void AnswerUnanswered(const char* a_szTask, int a_iTaskIdBefore);
  const char* ReplyText();
  void InterfaceUnlock(const char* a_szName);

  DrvSessionState* m_pstate;
};
