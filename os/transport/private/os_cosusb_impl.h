// os_cosusb_impl.h: COsUsbImpl, the private class behind COsUsb, and its
// state block; private to os/transport.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "os_cossync.h"
#include "os_cosusb.h"
#include "os_cosusb_netframe.h"
#include "os_cosusb_netreadahead.h"

class COpenUsb;
class COsFile;
class COsXmlTask;

// One registered callback: function and argument.
struct OsUsbCallbackEntry {
  void* pvFunction;
  void* pvArgument;
};


// A lock file shared by every user (the device's, the ping lock), opened
// through its held folder; the byte at offset 0 held with a lock of the
// open file.
struct OsUsbLockFile {
  bool blOpen;       // iFd is open
  int iFd;
  bool blHeld;       // byte 0 is held by this object
  std::pair<unsigned long long, unsigned long long> id;  // device and inode of the file opened
  char szName[512];
};

// The private state of one transport object (zeroed at construction).
struct OsUsbState {
  COsUsb* posusbOwner;
  long lIsOpen;
  unsigned char u8Opening;
  int iWires;
  OsUsbInfo* posusbinfo;     // the current device
  bool blInfoOwned;          // allocated by Init (no probe here)
  bool blSimulation;         // the options asked for simulated devices
  bool blInitialised;
  OsUsbOpen osusbopen;       // copy of the last open description
  OsUsbOpenPipe aosusbpipe[kOsUsbPipes];  // pipe table by EOSUSBPIPE
  bool blLockEndpoint;
  COsXmlTask* aposxmltask[3];  // two lock tasks, one unlock task
  char szPcid[64];
  int iDeviceLockInterval;   // ms between timed lock tries
  int iNetVersion;
  bool blDebugUsb, blSkipClose, blSessionEnd, blDisconnectWontUnlock, blDeviceReady, blClosedByCaller;
  bool blRelockOnReturn;     // MonitorPnpList released the lock: take it at the next sighting
  bool blClosing;            // set and cleared under lClosingSpin; other threads read it atomically
  OsSpinLockWord lClosingSpin;
  EOSUSBCONNECTION eosusbconnection;  // the transport's connection state
  bool blLockKeptOffline;    // a running interrupt request kept the lock through an outage
  // Device lock
  int iLockCount;
  OsSpinLockWord lLockSpin;
  bool blLockDisabled;       // the lock file could not be opened: lock for good off
  OsUsbLockFile oslockfile;
  bool blPing;               // the ping lock orders this object's handshakes (plain device use only)
  OsUsbLockFile oslockfilePing;
  bool blPingHeld;
  bool blChannelLocked;
  int iLockId;
  char szLockMode[16];
  int iTaskId;
  char szTaskLock[2048];     // text of the last lock task (per object)
  bool blInquiryDone;        // the first reply reported the inquiry
  char szStoredLockReply[1024];
  char szStoredUnlockReply[1024];
  // Copies kept by Init and LoadOsUsbOpen
  char* szDeviceList;
  char* szOptions;
  char* szOsUsbOpen;
  COsFile* posfileLibrary;
  bool bl16K;
  int aiTimeout[kOsUsbPipes];
  unsigned char aau8Retry[kOsUsbPipes][8];
  uint32_t u32MinimumDataXfer;
  OsUsbCallbackEntry aaoscallbackPipe[kOsUsbPipes][OS_USBCALLBACK_LAST];
  OsUsbCallbackEntry aoscallbackDevice[OS_USBCALLBACK_LAST];
  uint64_t u64MaxChunk;      // the wire's largest transfer, computed at open
  COpenUsb* posopenusb;      // the USB library binding (none in simulation)
  // Per pipe: the bulk request of the current transfer, its completion status
  // and byte count (written on the library's thread before the event).
  struct OsUsbPipeEvents* pospipeevents;
  uint64_t u64UsbDeviceHandle;  // 0 when no device is open on USB
  struct OsUsbInterruptReader* posinterrupt;  // the "InterruptThread" of the open device
  // Network pipes (the sockets live in the device record)
  OsUsbNetPending aosnetpending[kOsUsbPipes];
  // Per pipe: bytes received ahead of its reads (the interrupt pipe's by the
  // network "InterruptThread" alone); dropped with the pipe's socket.
  OsUsbNetReadAhead aosnetreadahead[kOsUsbPipes];
  int aiPipeOrder[13];        // pipes in the order the lock reply named them; 0 ends
  int aiNetPort[kOsUsbPipes]; // reported port per pipe (0: unused)
  int iReadTimeoutMs;         // the scanner's read time-out
  int iLockPortIn, iLockPortOut, iEventPortIn;
  bool blLockRequestSent, blUnlockRequestSent;
  bool blDisableSetConnection;
  uint32_t u32RequestedConnection;  // SetDeviceConnection's last request
  std::recursive_mutex* pmutexConnection;  // serialises connection changes
  struct OsUsbNetInterrupt* posnetinterrupt;  // the network "InterruptThread"
  // ---- monitor ----
  class COsMonitor* posmonitor;   // the discovery monitor of a non-zero monitor mode
  bool blMonitorNewPnpList;       // the monitor's device list asks for the per-model pnp lists
  char szMonitorLoggedIn[16];     // the last MonitorUserChanged, replayed after MonitorStart
  char szMonitorSessionId[16];
  char szMonitorUserName[256];
  // The pnp-list monitor file of the monitor modes: watches the device's
  // PnP list once a network device is open (MonitorPnpList follows it);
  // kept through a Reopen.
  COsFile* posfilePnpListMonitor;
  bool blPnpListMonitorStarted;
  // ---- end of monitor ----
  // ---- pnp.list ----
  class COsUsbPnpList* posusbpnplist;  // the session's entry (a session without a device library), or null
  char szPnpChange[256];               // the pnp change text PnpGetChange answers (nothing records one here)
  // ---- end of pnp.list ----
  // ---- probe ----
  class COsUsbProbe* posusbprobe;  // finds the devices (modes 0 and 4)
  bool blUseNewPnpList;            // the device list's answer, kept for a rebuild
  bool blFound;                    // FindFirstConnected made a probed device current
  // ---- end of probe ----
};

class COsThread;
// The simulator's entry, registered as the kind-5 callback of every pipe:
// (code, 0, command, command length, data, data length, transferred, 0, no
// callback record, no thread) -> status of the request.
typedef EOSSTS (*OsUsbSimulationFunction)(EOSUSBIOCTL a_eosusbioctl, unsigned long a_ulZero, void* a_pvCommand,
                                          unsigned long a_ulCommand, void* a_pvData, unsigned long a_ulData,
                                          unsigned long* a_pulTransferred, unsigned long a_ulZero2,
                                          OsUsbCallback* a_posusbcallback, COsThread* a_posthread);

class COsUsbImpl {
 public:
  COsUsbImpl() = default;
  ~COsUsbImpl();
  COsUsbImpl(const COsUsbImpl&) = delete;
  COsUsbImpl& operator=(const COsUsbImpl&) = delete;

  // Builds the state block; false (logged) when it cannot be made.
  bool Constructor(COsUsb* a_posusb, bool a_blSkipClose, EOSUSBMONITORMODE a_eosusbmonitormode);
  // Frees the state block; without a_blDeleteMonitorFile the pnp-list
  // monitor file is left to the caller (a rebuild keeps it watching).
  void Destructor(bool a_blDeleteMonitorFile = true);

  EOSSTS Init(int a_iWires, const char* a_szDeviceList, const char* a_szOptions, COsFile* a_posfileLibrary);
  // Registers the simulator library's "SimulationCallback" for every pipe.
  bool RegisterSimulator(COsFile* a_posfileLibrary);
  EOSSTS OpenAndLock(OsUsbOpen* a_posusbopen, bool a_blLock);
  EOSSTS OpenAndDeviceLock(OsUsbOpen* a_posusbopen);
  // 0 closed; 4 another close is running.
  EOSSTS Close(bool a_blDisconnect, const char* a_szCaller, long a_lLine);
  EOSSTS LoadOsUsbOpen(const char* a_szXml, OsUsbOpen* a_posusbopen);
  // Close path with the USB library: short default time-out, no more events.
  void CloseLibraryUse();

  // Device lock (os_cosusb_lock.cpp)
  EOSSTS DeviceLock(int a_iTimeout, const char* a_szCaller, bool a_blTrace, bool a_blRenewChannel,
                    bool a_blSpinHeld, unsigned short* a_pu16Vid, unsigned short* a_pu16Pid, bool a_blResetPipes);
  EOSSTS DeviceUnlock(bool a_blForce, bool a_blSpinHeld);
  int IsDeviceLocked();
  // The lock handshake over the device's lock pipes (os_cosusb_handshake.cpp).
  unsigned long GetTaskLock(char* a_szText, unsigned long a_ulSize, unsigned long* a_pulLength, int a_iId);
  EOSSTS LockHandshake(unsigned short* a_pu16Vid, unsigned short* a_pu16Pid);
  // The machine-wide ping lock around a network handshake
  // (os_cosusb_pinglock.cpp): 0 held (or there is no ping lock file), 4
  // another process holds it past ForceNetPingLockTimeout × 10 ms.
  EOSSTS PingLock();
  void PingUnlock();
  void UnlockHandshake();

  // The transfer trace of one request (os_cosusb_log.cpp).
  void Log(EOSUSBSTYLE a_eosusbstyle, EOSUSBIOCTL a_eosusbioctl, unsigned char* a_pu8Command,
           unsigned long a_ulCommand, unsigned char* a_pu8Data, unsigned long a_ulData,
           unsigned long* a_pulTransferred, unsigned int a_uTimeout);

  const char* GetWire(OsUsbFind* a_posusbfind);

  // Device information (os_cosusb_scanprobe.cpp). The found-device record
  // of an info record (the wire's fields, chunk size, names, connection):
  // 0, or 1 for a null argument.
  EOSSTS CopyOsUsbFindFromOsUsbInfo(OsUsbFind* a_posusbfind, OsUsbInfo* a_posusbinfo);
  // The device list's XML of the current device (one level less indented)
  // into the buffer, its length plus 1 into *a_pulLength; without a buffer
  // or with size 0 only the length 8192. Always 0.
  EOSSTS GetScanprobe(unsigned char* a_pu8Buffer, unsigned long a_ulSize, unsigned long* a_pulLength);

  // Requests (os_cosusb_ioctl.cpp)
  EOSSTS Ioctl(EOSUSBIOCTL a_eosusbioctl, unsigned char* a_pu8Command, unsigned long a_ulCommand,
               unsigned char* a_pu8Data, unsigned long a_ulData, unsigned long* a_pulTransferred, bool a_blFlag,
               unsigned int a_uTimeout);
  EOSSTS BulkIOControl(EOSUSBPIPE a_eosusbpipe, unsigned char* a_pu8Data, unsigned long a_ulLength,
                       unsigned long* a_pulTransferred, unsigned int a_uTimeout);
  EOSSTS DeviceIoSimulation(EOSUSBIOCTL a_eosusbioctl, EOSUSBPIPE a_eosusbpipe, unsigned long a_ulUnexpected,
                            void* a_pvCommand, unsigned long a_ulCommand, void* a_pvData, unsigned long a_ulData,
                            unsigned long* a_pulTransferred);
  EOSSTS RegisterCallback(EOSUSBPIPE a_eosusbpipe, EOSUSBCALLBACK a_eosusbcallback, void* a_pvFunction,
                          void* a_pvArgument);
  int SetTimeout(EOSUSBPIPE a_eosusbpipe, int a_iMilliseconds);
  uint64_t CalculateMaxChunkSize(uint32_t a_u32Wire, bool a_blCached);

  // The probe and the searches over it (os_cosusb_find.cpp)
  // Makes the probe (the pnp list given to it may be null); false (logged)
  // when it cannot be made.
  bool CreateProbe(class COsUsbPnpList* a_posusbpnplist, bool a_blUseNewPnpList);
  void DeleteProbe();
  EOSSTS FindFirstConnected(OsUsbFind* a_posusbfind, const char* a_szGroup);
  EOSSTS FindNextConnected(OsUsbFind* a_posusbfind, const char* a_szGroup);
  EOSSTS FindFirstDeviceSelection(OsUsbFind* a_posusbfind);
  EOSSTS FindNextDeviceSelection(OsUsbFind* a_posusbfind);
  EOSSTS FindFirstConstraint(OsUsbFind* a_posusbfind);
  EOSSTS FindNextConstraint(OsUsbFind* a_posusbfind);
  // Reads a found USB device's own identity (serial number, strings, speed)
  // over the probe's stamped values; nothing for other wires, in simulation
  // or when the device cannot be read.
  void ReadDeviceIdentity(OsUsbInfo* a_posusbinfo);

  // USB through the library (os_cosusb_usb.cpp)
  EOSSTS GnuGetInfo(uint64_t a_u64DevId, OsUsbInfo* a_posusbinfo);
  EOSSTS OpenUsbDevice();
  void CloseUsbDevice();
  EOSSTS BulkIOControlUsb(EOSUSBPIPE a_eosusbpipe, unsigned char* a_pu8Data, unsigned long a_ulLength,
                          unsigned long* a_pulTransferred, unsigned int a_uTimeout);
  void IoctlCallback(EOSUSBPIPE a_eosusbpipe, int32_t a_i32Status, unsigned long a_ulTransferred);
  // Sets the pipe's cancel flag, then aborts its submitted request (if any)
  // under the slot's lock. Always 0.
  EOSSTS CancelPipe(EOSUSBPIPE a_eosusbpipe);
  // A pipe's request slot (the request handle in the device record) is
  // filled, read and aborted only under its lock; the transferring thread
  // owns the request until it is in the slot. FillRequestSlot copies the
  // handle in and, with a_pfnSubmit, submits it before the lock is let go
  // (its result into *a_pi32Submit; a refused request leaves the slot
  // empty): false, nothing filled, when the pipe's cancel flag is set or
  // the device is not open. ClearRequestSlot empties the slot's request
  // once it has completed; RequestSlotDevice gives the device handle its
  // last request used (0: none); AbortRequestSlot aborts the request in
  // the slot, if any (a_blMarkCancelled: setting the pipe's cancel flag
  // first): 0 or the library's error.
  bool FillRequestSlot(EOSUSBPIPE a_eosusbpipe, const openusb_request_handle& a_handle,
                       int32_t (*a_pfnSubmit)(openusb_request_handle*), int32_t* a_pi32Submit);
  void ClearRequestSlot(EOSUSBPIPE a_eosusbpipe);
  uint64_t RequestSlotDevice(EOSUSBPIPE a_eosusbpipe);
  int32_t AbortRequestSlot(EOSUSBPIPE a_eosusbpipe, bool a_blMarkCancelled);
  // Aborts a pipe's pending request without marking it cancelled (a
  // disconnect: the interrupt reader then waits for the device to return).
  void AbortPipe(EOSUSBPIPE a_eosusbpipe);
  // Matches the endpoints of every interface of the configuration against
  // the pipe table by number, direction and transfer type (a bulk-interrupt
  // entry moves onto the interrupt pipe) and dumps the table. 0, or 1 when a
  // descriptor cannot be read.
  EOSSTS MatchEndpoints(uint8_t a_u8ConfigIndex, uint8_t a_u8Interfaces);
  void DumpPipes();
  // After a re-plug: closes the dead device handle; the requests still
  // pending on it complete with their error (the interrupt reader's waits).
  void ReleaseDeadHandle();

  // Control transfers (os_cosusb_control.cpp): the 8-byte setup packet in
  // the command, the data buffer as payload. 0, 1, 5, 7 or 8.
  EOSSTS ControlTransfer(unsigned char* a_pu8Command, unsigned long a_ulCommand, unsigned char* a_pu8Data,
                         unsigned long a_ulData, unsigned long* a_pulTransferred, unsigned int a_uTimeout);

  // Pipe resets (os_cosusb_reset.cpp)
  // Release, configuration 0, configuration, claim, 100 ms around each;
  // the four results logged at the level given.
  void ReclaimInterface(EOSLOGFLAG a_eoslogflag);
  // The open's interface reset when configured or asked for; true when it ran.
  bool ReclaimAtOpen();
  // Clears the halt of every pipe's endpoint through the legacy interface
  // (skipped when not bound). 1 for a bulk-interrupt entry left unplaced.
  EOSSTS ClearPipeHalts();
  // The open's pipe reset by ForceUsbReset (halts, or the whole device).
  EOSSTS ResetPipesAtOpen();
  // Code 19: a command of one byte 1 re-claims the interface; otherwise the
  // halts are cleared (unless ForceUsbReset is 0).
  EOSSTS ResetAll(const unsigned char* a_pu8Command, unsigned long a_ulCommand);

  // The interrupt reader (os_cosusb_interrupt.cpp)
  EOSSTS StartInterruptReader();
  void StopInterruptReader();
  // Code 6: arms the reader with the caller's buffer; waits until it runs.
  EOSSTS ArmInterrupt(unsigned char* a_pu8Data, unsigned long a_ulData);
  // Code 12: cancels the running read; waits up to 5 s for it. Always 0.
  EOSSTS CancelInterrupt();
  // True while the reader serves a request (also while it waits offline).
  bool InterruptRunning();
  void InterruptThread();
  // The reader's wait for the device after an outage (its lock held through
  // a_lock): true once the device is open again under a new handle
  // (a_pu64Dev) and the library has called DeviceIsReady; false when the
  // request is cancelled or the reader is to stop.
  bool InterruptOffline(struct OsUsbInterruptReader* a_preader, std::unique_lock<std::mutex>& a_lock,
                        uint64_t* a_pu64Dev);

  // Hot-plug and the connection state (os_cosusb_pnp.cpp)
  void PnpEvent(uint64_t a_u64DevId, int32_t a_i32Event);
  // 1 connect (network: reopen the pipes, taking the lock unless forced), 2
  // disconnect (forced: close quietly); keeplock keeps the device lock on a
  // disconnect; locked: the caller holds the connection lock (it is
  // recursive, so the flag is only traced).
  EOSSTS OsUsbSetConnection(EOSUSBCONNECTION a_eosusbconnection, bool a_blForce = false, bool a_blKeepLock = false,
                            bool a_blLocked = false);
  void InvokeConnectionChanged(EOSUSBCONNECTION a_eosusbconnection);
  void RegisterPnpEvents(bool a_blOn);

  // Network pipes (os_cosusb_netopen.cpp, os_cosusb_socket.cpp,
  // os_cosusb_netlock.cpp, os_cosusb_netinterrupt.cpp)
  EOSSTS OpenSocketAndDeviceLock(OsUsbOpen* a_posusbopen, bool a_blLock, bool a_blLocked);
  EOSSTS IoctlSocket(EOSUSBIOCTL a_eosusbioctl, unsigned char* a_pu8Command, unsigned long a_ulCommand,
                     unsigned char* a_pu8Data, unsigned long a_ulData, unsigned long* a_pulTransferred,
                     bool a_blFromLock, unsigned int a_uTimeout);
  // Closes and deletes every pipe socket (the network interrupt reader is
  // stopped first unless it is the caller).
  void FreeSockets();
  // Connects the lock pipes (echo tested): 0, 1 no socket, 4 busy.
  EOSSTS ConnectLockPipes();
  // Connects the reported pipes in the reply's order (echo tested): 0 or 4.
  EOSSTS ConnectReportedPipes();
  bool IsNetwork() const;
  EOSSTS NetSetConnection(EOSUSBCONNECTION a_eosusbconnection, bool a_blForce, bool a_blKeepLock);
  void SetConnected(bool a_blConnected);
  EOSSTS StartNetInterrupt();
  void StopNetInterrupt();
  EOSSTS ArmNetInterrupt(unsigned char* a_pu8Data, unsigned long a_ulData);
  void CancelNetInterrupt();
  void NetInterruptThread();
  // Rebuilds the private state for the device found again (another wire or
  // address) and opens it again; the lock the open took is released. 0, or
  // 1 without a current device or when a copy cannot be made.
  EOSSTS Reopen(OsUsbFind* a_posusbfind);
  // A network device's pnp list changed: follows the probe's view of the
  // device (on line: reopen or reconnect; not: disconnect, releasing the
  // lock until it is seen again). Always 0.
  EOSSTS MonitorPnpList(COsFile* a_posfileList);
  EOSSTS DiscoverStaticipModel(const char* a_szHost, const char* a_szLockPortOut, const char* a_szLockPortIn,
                               const char* a_szEventPortIn, char* a_szDeviceList, unsigned long a_ulLen);

  // ---- Monitor forwarders (os_cosusb_monitor.cpp) ----
  // Creates the monitor of a non-zero mode with the constructor's monitor
  // arguments; false (logged "OsMemNew failed...") when it cannot be made.
  bool MonitorCreate(EOSUSBMONITORMODE a_eosusbmonitormode, const char* a_szMonitorText1,
                     const char* a_szMonitorText2, int (*a_pfnCallback)(const char*, void*),
                     const void* a_pvCallbackArgument, bool a_blMonitorFlag1, char* a_szBuffer,
                     unsigned long a_ulBufferSize, bool a_blMonitorFlag2);
  // Stops and deletes the monitor; nothing without one.
  void MonitorDelete();
  // A network device is open: the pnp-list monitor file starts watching the
  // device's PnP list (once; not inside the scanner service, and only with a
  // probe to ask about the device). Logged; blocks for the watch's start.
  void PnpListMonitorStart();
  // Stops the watch (waiting for a running callback) and deletes the file.
  void PnpListMonitorDelete();
  // A kind-2 callback reaches the monitor when it uses the per-model lists.
  void MonitorSetConnectionCallback(void* a_pvFunction, void* a_pvArgument);
  EOSSTS MonitorStart(bool a_blPrint);
  void MonitorStop();
  COsDeviceList* MonitorGetSnapshot(bool a_blService, bool a_blCache, EOSUSBWIRE a_eosusbwire);
  const char* MonitorConfigureGet();
  EOSSTS MonitorConfigureSet(const char* a_szFilter, const char* a_szPairingId, const char* a_szQuick,
                             char** a_pszOut, const char* a_szDisplayImage, const char* a_szDisplayString);
  char* MonitorConfigureNicsGet();
  bool MonitorConfigureNicsSet(const char* a_sz1, const char* a_sz2);
  bool MonitorConfigureNicsRevert(const char* a_sz1, const char* a_sz2);
  bool MonitorConfigureNicsScanSsid(const char* a_sz1, const char* a_sz2, COsThread* a_posthread);
  void MonitorUserChanged(const char* a_szActive, const char* a_szUser, const char* a_szText);
  // ---- end of monitor forwarders ----

  OsUsbState* m_p = nullptr;
};

// The wait between retries of the transport (lock tries, busy opens); tests
// replace it to move a clock of their own instead of sleeping.
extern void (*g_pfnOsUsbSleep)(int a_iMilliseconds);

// Writes a 32- or 64-bit value into a 4- or 8-byte buffer (a_ulSize 4 or 8).
inline void OsUsbPutSized(unsigned char* a_pu8, unsigned long a_ulSize, uint64_t a_u64) {
  if (a_ulSize == 4) {
    const uint32_t u32 = (uint32_t)a_u64;
    memcpy(a_pu8, &u32, 4);
  } else {
    memcpy(a_pu8, &a_u64, 8);
  }
}

// A number of the configuration (section 1); a_lDefault when the key is empty.
long OsUsbCfgLong(unsigned a_uTag, long a_lDefault);

// The endpoint address a transfer on a pipe uses (bit 7 set for the IN pipes).
uint8_t OsUsbEndpointOfPipe(const OsUsbInfo* a_posusbinfo, uint32_t a_u32Pipe);

// Lock file helpers (os_cosusb_lockfile.cpp).
// Builds "<folder>/usb%04x%04x<serial>.lock"; the serial keeps only
// [A-Za-z0-9_-], so no text moves the file elsewhere.
void OsUsbLockFileName(char* a_szName, size_t a_sizetName, const char* a_szFolder, uint32_t a_u32Vid,
                       uint32_t a_u32Pid, const char* a_szSerial);
// Opens (creating, 0666: every user's session locks it) the plain file
// a_szName of the held folder a_iDir, never through a link; a_szPath names
// it in the log. A lock file of another user but root is never locked on:
// it counts as held by him. 0, 4 another user's file, or 1.
EOSSTS OsUsbLockFileOpen(OsUsbLockFile* a_poslockfile, int a_iDir, const char* a_szName, const char* a_szPath);
// Tries byte 0 until it is held or a_iTimeoutMs passed (at least once,
// then every 100 ms; a_szLabel names the try in the "File is already
// locked..." line): 0 held, 4 held elsewhere, 1 error.
EOSSTS OsUsbLockFileTry(OsUsbLockFile* a_poslockfile, const char* a_szLabel, int a_iTimeoutMs = 0);
// Releases byte 0 (kept open); 0.
EOSSTS OsUsbLockFileRelease(OsUsbLockFile* a_poslockfile);
void OsUsbLockFileClose(OsUsbLockFile* a_poslockfile);
// True when this process holds a lock on the file with this device and inode.
bool OsUsbLockFileHeldHere(unsigned long long a_ullDev, unsigned long long a_ullIno);
