// os_cosmonitor.h: COsMonitor, the scanner monitor behind a COsUsb of a
// non-zero monitor mode. The service monitor (mode 2, inside the scanner
// service) watches USB (and, when its mask says so, network) scanners, keeps
// the connected cache and the service's list files and starts button
// monitoring; the client modes (1 filter registration, 3 event client, 4
// probe client) learn of the service through its files. Every object a
// construction could not build stays null and the calls that need it answer
// with nothing (null, false).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_cosusb_types.h"

class COsDeviceList;
class COsDnsResolver;
class COsFile;
class COsThread;
class COsUsb;
struct OsMonitorState;

// Bits of the service monitor's watch mask (the EOSUSBWIRE values name the
// same bits); the forced mark is input only and never kept.
constexpr uint32_t kOsMonitorMaskUsb = 1;       // the udevadm USB watcher
constexpr uint32_t kOsMonitorMaskMdns = 2;      // the DNS-SD network watcher
constexpr uint32_t kOsMonitorMaskStaticIp = 4;  // the static IP thread
constexpr uint32_t kOsMonitorMaskForced = 8;    // skip the platform rule

// The callback of the callback texts: (text valid during the call, user).
typedef int (*PFNOSMONITORCALLBACK)(const char* a_szText, void* a_pvUser);

class COsMonitor {
 public:
  // ---- Construction, start and stop (os_cosmonitor.cpp, os_cosmonitor_start*.cpp) ----
  // Builds what the mode needs (see the class comment); never fails as a
  // whole: failures are logged and leave later members null. a_szFilter:
  // the device list text registered in mode 1; a_szText is kept in mode 3
  // only; the callback and its user value are kept in mode 3 (mode 2 uses
  // its own); a_blLaunch the button-launch flag; buffer, size and
  // a_blFilterFlag go to FilterLoad in mode 2; a_blUseNewPnpList selects the
  // per-model list watcher of modes 3 and 4.
  COsMonitor(EOSUSBMONITORMODE a_eosusbmonitormode, const char* a_szFilter, const char* a_szText,
             PFNOSMONITORCALLBACK a_pfnCallback, void* a_pvUser, bool a_blLaunch, char* a_szBuffer,
             uint64_t a_u64Size, bool a_blUseNewPnpList, bool a_blFilterFlag);
  // Sets the stopping flag (waits once 1 s when an event-file callback runs),
  // stops and deletes every watcher, the events folder monitor included,
  // and every owned object.
  ~COsMonitor();
  COsMonitor(const COsMonitor&) = delete;
  COsMonitor& operator=(const COsMonitor&) = delete;

  // Starts what the mode needs; blocks until the static IP thread runs.
  // True on success (mode 1 always); false for a watcher that must start and
  // did not, or an unknown mode. A second call keeps running watchers.
  bool MonitorStart(bool a_blPrint);
  // Stops the watchers (the USB and mDNS watchers stay allocated and a later
  // MonitorStart runs them again); the service monitor stops every writer
  // of its list files, goes off line and deletes them (the lists folder then
  // holds at most pnp.list and user.list). Blocks until the threads end.
  void MonitorStop();
  // True when an installed model's device library says it is served by the
  // scanner service over the network.
  bool IsNetworkNeeded();
  // The monitor's mode and, for the service monitor, its watch mask (0 in
  // the other modes).
  EOSUSBMONITORMODE GetMode() const;
  uint32_t GetMonitorMask() const;

  // ---- Snapshot (os_cosmonitor_snapshot*.cpp) ----
  // A new list of copies the caller deletes, for one wire: the service's
  // net.list (service flag and a network wire; null while it is off line),
  // the connected cache (cache flag alone), the filter list (wire 1) or the
  // mDNS watcher's cache; null when empty, missing or on failure.
  COsDeviceList* MonitorGetSnapshot(bool a_blService, bool a_blCache, EOSUSBWIRE a_eosusbwire);

  // ---- Watcher events and callback texts (os_cosmonitor_events*.cpp) ----
  // USB watcher report (its thread); the launchpad takes the monitor as user.
  void CallbackUsb(OsUsbFind* a_posusbfind);
  static void CallbackUsbLaunchpad(OsUsbFind* a_posusbfind, void* a_pvUser);
  // mDNS watcher and static IP thread report (their threads).
  void CallbackDns(OsUsbFind* a_posusbfind);
  static void CallbackDnsLaunchpad(OsUsbFind* a_posusbfind, void* a_pvUser);
  // Adds a scanner to the connected cache (takes the cache's lock, then the
  // cache manager's); copy and already may be null. True when it is cached.
  bool CacheAdd(OsUsbFind* a_posusbfind, OsUsbFind* a_posusbfindCopy, bool* a_pblAlready);
  // Removes a scanner from the connected cache (takes its lock).
  void CacheRemove(OsUsbFind* a_posusbfind);
  // Rewrites the model's PnP list file (every folder's for null); true.
  bool UpdatePnpListFiles(OsUsbFind* a_posusbfind);
  // Empties the connected cache and refills it from a snapshot; true.
  bool CacheRefresh();
  // The service monitor's own callback: dispatches by the text's event.
  void* MonitorCallback(const char* a_szText);
  static int MonitorCallbackLaunchpad(const char* a_szText, void* a_pvUser);
  void EventConnected(const char* a_szText);
  void EventDisconnected(const char* a_szText);
  void EventButton(const char* a_szText);
  // Sends the monitoring text once per monitor; 0.
  EOSSTS EventSendMonitoring();
  static EOSSTS EventSendMonitoringLaunchpad(void* a_pvUser);
  // Stores the user state ("true" exactly, else "false") and passes it to
  // every monitor cache (takes the cache manager's lock).
  void MonitorUserChanged(const char* a_szLoggedIn, const char* a_szSessionId, const char* a_szUserName);

  // ---- Event-file watcher callbacks (os_cosmonitor_eventfile*.cpp) ----
  // Keeps the transport's connection-change callback, its user value and
  // the owning COsUsb.
  void MonitorNewPnpListSetCallback(EOSSTS (*a_pfnCallback)(void*), void* a_pvUser, COsUsb* a_posusb);
  // The per-model list watcher's callback (its threads): the event file's
  // new text, or null for a PnP list change. Takes the callback lock; 1 when
  // the monitor is being destroyed, else 0.
  EOSSTS MonitorNewPnpListRegistercallback(const char* a_szText);
  static EOSSTS MonitorNewPnpListRegistercallbackLaunchpad(void* a_pvUser, const char* a_szText);
  // The PnP slot file watcher's handler (its folder monitor thread, and the
  // starting thread once); takes the callback lock. 0, or 1 when the change
  // text could not be had or the monitor is being destroyed.
  EOSSTS MonitorPnpListRegistercallback(COsFile* a_posfile);
  static EOSSTS MonitorPnpListRegistercallbackLaunchpad(void* a_pvFile);

  // ---- Filters (os_cosmonitor_filter*.cpp) ----
  // Sets this model's filter through the service's files (blocks up to
  // about 30 s per wait). 0, 257 a wait ran out, 4 busy, 16 not the owner,
  // 14 no scanner of the pairing id answered, 1 its answer was no status,
  // else a failed file operation's code; after a failure the model's
  // previous filter is back. *a_pszOut (may be null) a heap text on success.
  EOSSTS FilterSet(const char* a_szFilter, const char* a_szPairingId, const char* a_szQuick, char** a_pszOut,
                   const char* a_szDisplayImage, const char* a_szDisplayString);
  // Loads every model's filter into the filter list (service start); the
  // status text into the buffer when given. True when one was loaded or a
  // model uses the service.
  bool FilterLoad(bool a_blSkipStale, char* a_szStatus, uint64_t a_u64Status);
  // Appends the text's records to the filter list and their folders to the
  // folder table; false when it does not parse or a record cannot be added.
  bool FilterAdd(const char* a_szText);
  // Removes the text's records from the filter list (null: all of them).
  void FilterRemove(const char* a_szText);
  // This model's filter file text in the monitor's buffer (empty when
  // unreadable); valid until the next call.
  const char* FilterGet();

  // ---- Network interface requests (os_cosmonitor_nics.cpp) ----
  // A heap text (caller frees) or null; see the mode rules of each.
  char* NicsGet();
  bool NicsSet(const char* a_sz1, const char* a_sz2);
  bool NicsRevert(const char* a_szFile, const char* a_sz2);
  bool NicsScanSsid(const char* a_szFile, const char* a_sz2, COsThread* a_posthread);

  // ---- Static IP thread (os_cosmonitor_start*.cpp) ----
  // Thread entry of "staticipmonitor" (argument: the monitor); runs the
  // static IP prober until the thread is asked to stop, then ends it.
  static void* StaticipLaunchpad(void* a_pvThread);
  void Staticip(COsThread* a_posthread);

  // The monitor's resolver, made on first need (any thread); null without
  // memory. Owned by the monitor.
  COsDnsResolver* GetResolver();

  // The private state, for the monitor's own source files.
  OsMonitorState* State() { return m_p; }

 private:
  // Construction steps (os_cosmonitor.cpp); false ends the construction.
  void BuildFolders();
  bool BuildLists();
  bool LoadModels();
  bool BuildByMode(const char* a_szFilter, char* a_szBuffer, uint64_t a_u64Size, bool a_blFilterFlag);
  bool BuildService(char* a_szBuffer, uint64_t a_u64Size, bool a_blFilterFlag);
  uint32_t ComputeMask();
  // Start and stop steps (os_cosmonitor_start*.cpp).
  bool StartService();
  bool StartClient();
  bool StartStaticip();
  void StopStaticip();
  void StopServiceLists();
  // Snapshot steps (os_cosmonitor_snapshot.cpp): the service's net.list
  // records of one wire, copies of those of installed models (all without
  // a model list; null when none), and the static-IP host names of this
  // model's filter applied to them (freshly resolved).
  COsDeviceList* SnapshotFromServiceList(EOSUSBWIRE a_eosusbwire);
  COsDeviceList* CopyInstalled(COsDeviceList* a_posdevicelistNet, EOSUSBWIRE a_eosusbwire);
  void ApplyStaticIpNames(COsDeviceList* a_posdevicelistNet);
  // Stops and deletes the PnP slot file watcher, the per-model list watcher
  // and the events folder monitor.
  void StopClientWatchers();

  OsMonitorState* m_p = nullptr;
};

// Set by every MonitorStart to its argument; nothing reads it.
extern bool g_blPrintf;
// The network-capable model family's folder name (its filters and static IP
// scanners are handled apart).
extern const char* const g_szOsMonitorNetworkModelFolder;
