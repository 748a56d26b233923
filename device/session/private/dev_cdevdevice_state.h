// dev_cdevdevice_state.h: the state of a CDevDevice and the helpers its
// sources share; private to device/session.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dev_cdevdevice.h"
#include "os_cossync.h"

class CDevImpl;
class CDispatch;
class COsFile;

// Slots of the bound entry procedures and trace tags (by EDBID_FIRMWARE).
constexpr int DEV_FIRMWARESLOTS = 4;
constexpr int DEV_TAGSIZE = 20;

struct DevDeviceState {
  bool blValid;  // constructed with both arguments
  CDatabase* pdatabase;
  CDev* pdev;
  // Shared task builders (see the header for who uses which).
  COsXmlTask* posxmltaskGeneral;
  COsXmlTask* posxmltaskOutput;
  COsXmlTask* posxmltaskImageEnd;
  COsXmlTask* posxmltaskLock;
  // The builder of a finished command exchange, kept for the next one
  // (TakeTask, KeepTask; the session's and the resource's commands too): an
  // exchange then neither allocates nor clears a whole buffer. Guarded by
  // lSpareLock.
  COsXmlTask* posxmltaskSpare;
  OsSpinLockWord lSpareLock;
  CDispatch* pdispatch;
  // One reply at a time through the parser: commands come from the caller's,
  // the scan and the diagnostic threads and from the library's callbacks.
  std::mutex mutexDispatch;
  COsFile* aposfile[3];  // index 1 the scanner's library, 2 the flatbed's
  // Read by callback threads while the caller's thread unloads.
  std::atomic<PFNSCANNERENTRY> apfnscannerentry[DEV_FIRMWARESLOTS];
  char aszTagRequest[DEV_FIRMWARESLOTS][DEV_TAGSIZE];
  char aszTagReply[DEV_FIRMWARESLOTS][DEV_TAGSIZE];
  std::atomic<int> iTaskId;
  // Connection state, under the process-wide s_lDeviceStateLock.
  int aiOnline[3];
  // A library (1 the scanner's, 2 the flatbed's) has reported its scanner
  // off line and not back since (nor has an open completed since): its
  // tasks are not sent.
  bool ablGone[3];
  // A session begin is under way: the off-line gate is open (caller's thread).
  std::atomic<bool> blBeginning;
  int iDeviceState;
  // The state last announced (driver event posted); DEVICEONLINE follows it
  // on the thread that runs the tasks (ApplyDeviceStatus). 0 before the
  // first report.
  int iDeviceStateReported;
  PFNDEVMESSAGEPROC pfnmessage;
  PFNDEVCALLBACK pfncomplete;
  void* pvComplete;
  EDEVWIAMODE edevwiamode;
  bool ablSessionBegun[3];
  bool blResourceBegun;
  bool blAllowResourceLock;
  // Scan flags: written by the scan thread, read by the caller's thread.
  std::atomic<bool> blScanBegun;
  std::atomic<bool> blScanning;
  std::atomic<bool> blFeederEmptied;
  OsSpinLockWord lDiagnosticLock;
  OsSpinLockWord lOpenLock;
  OsSpinLockWord lResourceLock;
};

// Statuses of the exchange, shared by the command sources.
struct DevDeviceAccess {
  // A task builder for one call (null after "OsMemNew failed..." at a_iLevel).
  static COsXmlTask* NewTask(int a_iLevel);
  static void DeleteTask(COsXmlTask*& a_posxmltask);
  // A builder for one command exchange of the device: its kept one (cleared
  // when kept) or a new one; KeepTask keeps it for the next exchange, or
  // deletes it when one is kept already.
  static COsXmlTask* TakeTask(DevDeviceState* a_p, int a_iLevel);
  static void KeepTask(DevDeviceState* a_p, COsXmlTask*& a_posxmltask);
  // Starts the envelope and opens a_szCommand at depth 1.
  static void Begin(COsXmlTask* a_posxmltask, const char* a_szCommand);
  // Closes a_szCommand and the task.
  static void End(COsXmlTask* a_posxmltask, const char* a_szCommand);
  // Sends a built task and dispatches its reply into a_pvContext.
  static EDEVSTS SendAndDispatch(CDevDevice* a_pdevdevice, EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask,
                                 void* a_pvContext);
  // The current value of setting 106 as a firmware (1 when it is none of 1-3).
  static EDBID_FIRMWARE CurrentFirmware(CDatabase* a_pdatabase);
  // A model configuration text, or null when the item does not exist
  // (asked first, so that a missing item is not logged as an error).
  static const char* ConfigText(CDatabase* a_pdatabase, const char* a_szName, EDBCONFIGTARGET a_edbconfigtarget);
  // The device type of a meter command: the given one, or the database's
  // current one when it is absent or empty.
  static const char* DeviceType(CDatabase* a_pdatabase, const char* a_szDeviceType);
  // Extracts and removes the scanner's trace archive, when there is one.
  static void CollectScannerTrace();
  // The language the device library is told to use.
  static const char* Language(CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware);
  // Applies the stored report-inquiry configuration: false on failure (logged).
  static bool ProcessReportInquiry(CDatabase* a_pdatabase, CDev* a_pdev);
  // Hides the profiles of a type.
  static void FilterProfilesByType(CDatabase* a_pdatabase, const char* a_szType);
  static DevDeviceState* State(CDevDevice* a_pdevdevice) { return a_pdevdevice->m_p; }
  // Process-wide lock of the on-line flags and the device state.
  static OsSpinLockWord s_lDeviceStateLock;
  // Process-wide: connection reports reach the database and the driver
  // events one at a time, in the order they were taken.
  static std::mutex s_mutexConnectionReport;
};

// The registry of objects that callbacks may reach (dev_cdevdevice_registry.cpp).
// Add: false when the table is full (logged). Remove waits until no callback
// runs on the object. Acquire gives the registered object whose address is
// a_u64Value (null when none) and holds it until Release. Remove must not
// be called from a callback running on the same object.
bool DevRegistryAdd(CDevDevice* a_pdevdevice);
void DevRegistryRemove(CDevDevice* a_pdevdevice);
CDevDevice* DevRegistryAcquire(uint64_t a_u64Value);
void DevRegistryRelease(CDevDevice* a_pdevdevice);
// The same for the CDevImpl named by the image and button callbacks.
bool DevRegistryAdd(CDevImpl* a_pdevimpl);
void DevRegistryRemove(CDevImpl* a_pdevimpl);
CDevImpl* DevImplRegistryAcquire(uint64_t a_u64Value);
void DevRegistryRelease(CDevImpl* a_pdevimpl);

// The content of the element a_szName of a callback text in a_szValue
// (a_ulSize bytes); "" when it is missing or does not fit.
void DevCallbackField(const char* a_szText, const char* a_szName, char* a_szValue, unsigned long a_ulSize);
