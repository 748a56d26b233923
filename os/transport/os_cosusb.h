// os_cosusb.h: COsUsb, the one object through which a device library opens,
// locks, drives and closes a scanner, whatever the wire; and the transport's
// process-wide state as services stop cleans it up. Every operation forwards
// to the private part; without it the operation logs "m_posusbimpl is
// null..." and returns its failure value. Exported from driver.so so that
// the per-model device libraries can call it. A front end may load driver.so
// with RTLD_LOCAL, keeping these names out of the global scope: a device
// library still reaches them by naming driver.so (soname "driver.so") as a
// needed library, which puts the already loaded driver.so into its own lookup
// scope, or by looking them up with dlsym on driver.so's handle.
#pragma once

#include "os_cossocket.h"
#include "os_cosusb_types.h"

class COpenUsb;
class COsDeviceList;
class COsFile;
class COsThread;
class COsResource;
class COsUsbImpl;

class OS_EXPORT COsUsb {
 public:
  // Builds the private part for the monitor mode. In mode 0 a resource with
  // friendly name, file name and serial number registers the device in the
  // shared pnp.list. Any other mode also creates the discovery monitor
  // (COsMonitor) from the eight arguments after the mode: the first text is
  // its device list (which also decides the per-model pnp lists), the
  // callback and its argument receive its callback texts, then the launch
  // flag, buffer, size and filter flag. When the monitor cannot be made the
  // object has no private part. skipclose makes Close do nothing.
  COsUsb(COsResource* a_posresource = nullptr, const char* a_szDeviceFileName = nullptr,
         const char* a_szDeviceFriendlyName = nullptr, const char* a_szSerialNumber = nullptr,
         bool a_blSkipClose = false, EOSUSBMONITORMODE a_eosusbmonitormode = OS_USBMONITORMODE_NONE,
         const char* a_szMonitorText1 = nullptr, const char* a_szMonitorText2 = nullptr,
         int (*a_pfnCallback)(const char*, void*) = nullptr, const void* a_pvCallbackArgument = nullptr,
         bool a_blMonitorFlag1 = false, char* a_szBuffer = nullptr, unsigned long a_ulBufferSize = 0,
         bool a_blMonitorFlag2 = false);
  // Closes (normal close) and frees the private part.
  ~COsUsb();
  COsUsb(const COsUsb&) = delete;
  COsUsb& operator=(const COsUsb&) = delete;

  // Readies the object: a_iWires is a mask of EOSUSBWIRE bits (1..17, else
  // 1); a_szOptions may hold "<simulation>true</simulation>" (then no USB
  // library is loaded). 0, or 1 on failure or while a device is open.
  EOSSTS Init(int a_iWires, const char* a_szDeviceList, const char* a_szOptions, COsFile* a_posfileLibrary);
  // Opens the current device (or the one a_posusbopen->pvHandle names) by its
  // wire and takes its device lock; a_blLock is for the network open. 0, or
  // the failure of the open or the lock (4 busy).
  EOSSTS OpenAndLock(OsUsbOpen* a_posusbopen, bool a_blLock);
  // Closes the device; a disconnect close keeps it "open" for a reconnect.
  // Retries a busy close (another close running) for about one second.
  void Close(bool a_blDisconnect, const char* a_szCaller, long a_lLine);
  // Sets the device-ready flag; 0.
  EOSSTS DeviceIsReady();
  void SetSessionEndFlag();
  void SetDisconnectWontUnlock(bool a_blWontUnlock);

  // Runs the probe and makes its first device (of a_szGroup when not empty)
  // the current device, its record (with the USB device's own serial
  // number) copied into a_posusbfind. 0; 6 none; 1 while a device is open,
  // for a null record, or the probe's failure.
  EOSSTS FindFirstConnected(OsUsbFind* a_posusbfind, const char* a_szGroup);
  // The probe's next device (same group rule) into a_posusbfind; the current
  // device stays. 0; 6 no more; 1 without a FindFirstConnected, while open
  // or for a null record.
  EOSSTS FindNextConnected(OsUsbFind* a_posusbfind, const char* a_szGroup);
  // The devices the probe lists as found (device selection) and the devices
  // it looks for (its registered list, the constraints). 0; 6 no (more); 1
  // for a null record.
  EOSSTS FindFirstDeviceSelection(OsUsbFind* a_posusbfind);
  EOSSTS FindNextDeviceSelection(OsUsbFind* a_posusbfind);
  EOSSTS FindFirstConstraint(OsUsbFind* a_posusbfind);
  EOSSTS FindNextConstraint(OsUsbFind* a_posusbfind);

  // Fills a_posusbopen from an osusbopen document (only the fields it names;
  // the first text given is kept for reopening). 0 dispatched; 1 bad
  // argument or parser failure.
  EOSSTS LoadOsUsbOpen(const char* a_szXml, OsUsbOpen* a_posusbopen);

  // One I/O request (codes of EOSUSBIOCTL) on the open device; a_uTimeout 0
  // means the pipe's time-out; a_pulTransferred (may be null) receives the
  // byte count. 0, or 1 (not initialised, not open, data above the chunk
  // size, refused code), 5 timed out, 7 offline, 8 cancelled.
  EOSSTS Ioctl(EOSUSBIOCTL a_eosusbioctl, unsigned char* a_pu8Command, unsigned long a_ulCommand,
               unsigned char* a_pu8Data, unsigned long a_ulData, unsigned long* a_pulTransferred,
               unsigned int a_uTimeout);
  // Stores a pipe's time-out (ms); returns the previous value.
  EOSSTS SetTimeout(EOSUSBPIPE a_eosusbpipe, int a_iMilliseconds);
  // Registers a callback of a kind (EOSUSBCALLBACK); per-pipe kinds with a
  // pipe outside 1-12 apply to every pipe. 0, or 1 for a refused kind.
  EOSSTS RegisterCallback(EOSUSBPIPE a_eosusbpipe, EOSUSBCALLBACK a_eosusbcallback, EOSSTS (*a_pfn)(void*),
                          void* a_pvArgument);
  // Pause and resume have nothing to do on this platform; 0.
  EOSSTS RemoteControl(int a_i1, int a_i2, char* a_sz, EOSUSBPIPE a_eosusbpipe,
                       EOSUSBREMOTECONTROL a_eosusbremotecontrol, unsigned long a_ul, unsigned char* a_pu8);

  // Takes the device lock (nested: a count); a_iTimeout ms, -1 without limit,
  // 0 one try. 0 locked; 4 held by another process; 1 no lock file.
  EOSSTS Lock(int a_iTimeout);
  // Undoes one Lock; the last one releases the lock file's byte. 0.
  EOSSTS Unlock();
  // The lock count (0 without a current device).
  int IsLocked();
  // 1 when a device lock file in the folder (null or empty: the configured
  // device folder) is held by another process, 0 when none is, -1 when the
  // folder is missing or does not end in "device". Never disturbs a lock this
  // process holds.
  static int IsBusy(const char* a_szFolder);

  // A copy (free with COsMem::Free) of the DEVICECONFIG resource of the
  // library (null or empty: this binary); the empty text when there is none;
  // null only without a memory manager.
  static char* DeviceConfig(const char* a_szLibrary, bool a_blWia);
  // The "<device>" element (allocated copy) of the library's configuration
  // that matches the scanner attached now, or null. a_szLibrary must sit in
  // .../<company>/<model>/lib/. With a filter: the first USB element holding
  // it. Without: the model's pnp list decides (its text into *a_pszPnpList
  // when given and matched).
  static char* DeviceConfigOnline(const char* a_szLibrary, char** a_pszPnpList, const char* a_szFilter);

  // ---- Device list texts (discovery's device list reader and writer) ----
  // The devices of a configuration text (given, or the library's) as a new
  // array of 64 records, the unused ones zero; free with COsMem::Free.
  static OsUsbFind* ParseDeviceList(const char* a_szLibrary, const char* a_szText);
  // The device list text of a list of records (a_pvDeviceList, a
  // COsDeviceList) or of one record; see COsDeviceList::CreateDeviceList.
  static char* CreateDeviceList(void* a_pvDeviceList, bool a_blPnpList, const OsUsbFind* a_posusbfind,
                                char* a_szBuffer, unsigned long a_ulBuffer, const OsUsbFind* a_posusbfindFilter,
                                bool a_blCollectFolders, bool a_blChoice, bool a_blNoLookup, bool a_blWithPid,
                                bool a_blSkipUsb);
  // ---- end of device list texts ----

  // ---- pnp.list entry of this object ----
  // Adds an entry for this object (0, or the list's failure; 1 without a
  // list). PnpRemove removes it.
  EOSSTS PnpAdd(const char* a_szEntry);
  void PnpRemove();
  // The serial numbers of the entries, each ended by a NUL (see
  // COsUsbPnpList); 4 when no list can be made.
  EOSSTS PnpGetSerialNumbers(char* a_szText, unsigned a_uSize);
  // 0 free, 4 busy (or no list), 257 no entry names the device file.
  EOSSTS IsResourceAvailable(const char* a_szDeviceFileName);
  // The pnp change text of this object ("" when none was recorded or
  // without a private part); valid while the object lives.
  const char* PnpGetChange();
  // ---- end of pnp.list entry ----

  // Connection name of a_posusbfind, or of the open device when null
  // ("WIRE-???" without one). Formatted names live in a per-thread buffer.
  const char* GetWire(OsUsbFind* a_posusbfind);

  // Wi-Fi names (static): false for a null argument or a refused value.
  static bool SsidNameClear(OsUsbSsidName* a_posusbssidname);
  static bool SsidNameCopy(OsUsbSsidName* a_posto, OsUsbSsidName* a_posfrom);
  static bool SsidNameSetFromOctet(OsUsbSsidName* a_posusbssidname, const unsigned char* a_pu8Octets,
                                   unsigned a_uCount);
  static bool SsidNameSetFromName(OsUsbSsidName* a_posusbssidname, const char* a_szName);
  static bool SsidNameSetFromHex(OsUsbSsidName* a_posusbssidname, const char* a_szHex);

  // Asks for a change of connection (1 connected, 2 not connected), carried
  // out by the monitor thread (turned off on this platform: only kept). 0,
  // or 1 for another value.
  EOSSTS SetDeviceConnection(EOSUSBCONNECTION a_eosusbconnection);
  // Whether a network scanner answers on its lock-out port (given, or 5000):
  // up to a_iAttempts connects of a_iTimeout ms, echo tested (an echo
  // failure is only logged). 1 reachable (the resolved address into
  // a_szAddress), 0 not. 0 attempts or a 0 time-out answer 1 at once.
  static int Ping(const char* a_szHost, int a_iLockPortOut, int a_iLockPortIn, int a_iAttempts, int a_iTimeout,
                  EOSSOCKETTLS* a_peossockettls, char* a_szAddress, unsigned long a_ulAddress, bool a_blLogNotFound,
                  EOSSOCKETTLS a_eossockettls, const char* a_szModelFolder);

  // The IPv4 address text of a host (host name or address characters only):
  // 0 found, else the resolver's failure.
  static EOSSTS DnsLookup(const char* a_szHost, char* a_szAddress, unsigned long a_ulLen);
  // Not provided on this platform: empties the name; 1.
  static EOSSTS GetDnsName(const char* a_szHost, EOSUSBWIRE a_eosusbwire, const char* a_szText, char* a_szName,
                           unsigned long a_ulLen, EOSSOCKETTLS a_eossockettls);
  // The device-list text of the static-IP scanner at a host (host name or
  // address characters only; empty when none is found). Always 0.
  EOSSTS DiscoverStaticipModel(const char* a_szHost, const char* a_szLockPortOut, const char* a_szLockPortIn,
                               const char* a_szEventPortIn, char* a_szDeviceList, unsigned long a_ulLen);

  // The PC identity file (pcid.txt in the scanner service's filters folder,
  // made when missing, below RootCommonDirectoryLegacy); "" when that root
  // folder does not exist. Kept once found.
  static const char* GetPcidFilePath();

  // Fills the record's ids, strings (serial number among them), transfer
  // sizes, device id and line speed from an OpenUSB device's descriptors
  // through the binding (static: the probes call it with their binding). 0,
  // or 1 when the device's data cannot be read.
  static EOSSTS GnuGetInfo(COpenUsb* a_posopenusb, uint64_t a_u64DevId, OsUsbInfo* a_posusbinfo);
  // ---- Service stand-in check ----
  // True when this process is the test tool standing in for the scanner
  // service (QVM_RIMTSTASZPSCANNERSERVICE).
  static bool IsRimTstAsZpScannerService();
  // ---- end of service stand-in check ----

  // ---- Monitor (os_cosusb_monitor.cpp) ----
  // Each forwards to the monitor of a non-zero monitor mode. Without a
  // private part: 1, null or false; without a monitor as noted.
  // Starts the monitor (its own answer is only logged) and replays the last
  // MonitorUserChanged whose first text was "true". 0; "m_posmonitor is
  // NULL..." and 0 without a monitor; 1 without a private part.
  EOSSTS MonitorStart(bool a_blPrint);
  void MonitorStop();
  // A new list the caller gives back with MonitorFreeSnapshot; null when
  // nothing is known (see COsMonitor::MonitorGetSnapshot) or no monitor.
  COsDeviceList* MonitorGetSnapshot(bool a_blService, bool a_blCache, EOSUSBWIRE a_eosusbwire);
  // Deletes *a_pposdevicelist and nulls it; null pointers do nothing.
  void MonitorFreeSnapshot(COsDeviceList** a_pposdevicelist);
  // The walk of a snapshot under its lock: first record (the lock held on
  // return, also when null), next record, unlock. A null list (or record)
  // logs "argument is null..." and answers null.
  OsUsbFind* MonitorLinkGetFirstAndLock(const char* a_szCaller, const char* a_szFile, int a_iLine,
                                        COsDeviceList* a_posdevicelist);
  OsUsbFind* MonitorLinkGetNext(COsDeviceList* a_posdevicelist, OsUsbFind* a_posusbfind);
  void MonitorLinkUnlock(COsDeviceList* a_posdevicelist);
  // The model's filter text (valid until the next call), or null.
  const char* MonitorConfigureGet();
  // Sets the model's filter through the service (blocks up to about 30 s per
  // wait; see COsMonitor::FilterSet); 1 without a monitor.
  EOSSTS MonitorConfigureSet(const char* a_szFilter, const char* a_szPairingId, const char* a_szQuick,
                             char** a_pszOut, const char* a_szDisplayImage, const char* a_szDisplayString);
  // Network interface requests (see COsMonitor); NicsGet's text the caller
  // frees with COsMem::Free.
  char* MonitorConfigureNicsGet();
  bool MonitorConfigureNicsSet(const char* a_sz1, const char* a_sz2);
  bool MonitorConfigureNicsRevert(const char* a_sz1, const char* a_sz2);
  bool MonitorConfigureNicsScanSsid(const char* a_sz1, const char* a_sz2, COsThread* a_posthread);
  // Records the user state ("true" exactly, else "false"; 15, 15 and 255
  // characters) and passes it to the monitor; nothing without a monitor.
  void MonitorUserChanged(const char* a_szActive, const char* a_szUser, const char* a_szText);
  // ---- end of monitor ----

  // Scanner-service checks of this platform (fixed answers).
  static EOSSTS IsZpScannerServiceAvailable(bool a_bl, bool* a_pblFlag);
  // True while an installer process runs (os_cosusb_installer.cpp): kind bit
  // 1 the set-up wizard (of the configured user when per-user folders are in
  // use), bit 2 the uninstaller; the process id through a_pu64Pid (may be
  // null; 0 when none). Kinds 0: false without looking.
  static bool IsInstallerRunning(int a_iKinds, uint64_t* a_pu64Pid);
  static EOSSTS StartZpscannerserviceDesktop();
  // 1 while the scanner service runs, its process id through a_pulPid (may
  // be null; 0 when none): with per-user folders a "zpscannerservice" process
  // of the configured user, without them a process named by the Brand's
  // ServiceName; 1 also while the service's test stand-in is in use. Else 0.
  static int IsZpScannerServiceRunning(unsigned long* a_pulPid);
  // The driver information of an installation file: none on this platform.
  // Empties a_szData (when given, a_ulData bytes) and returns "".
  const char* GetInfData(const char* a_szKey, char* a_szData, unsigned long a_ulData);
  static void WaitForWia(COsUsb* a_posusb);
  EOSSTS IsFileFlagSessionAware();

 private:
  COsUsbImpl* m_posusbimpl;
};

// Deletes the transport's DNS resolver object and frees the buffered
// driver-information text; both are null afterwards. Called once by
// services stop. Not safe against transport calls on other threads.
void OsUsbCleanupStatic();

// The transport's process-wide objects (null until the transport makes them).
extern void* g_pvOsUsbDnsResolver;
extern void (*g_pfnOsUsbDnsResolverDelete)(void*);
extern char* g_szOsUsbDriverInfo;
