// os_cosmonitor_state.h: the private state block of COsMonitor, zeroed when
// allocated; shared by the monitor's source files only.
#pragma once

#include <atomic>
#include <cstdint>

#include "os_cosmonitor.h"
#include "os_cossync.h"

class COsDnsMonitor;
class COsDnsResolver;
class COsMonitorCacheMgr;
class COsMonitorOnline;
class COsStaticip;
class COsUsbMonitor;
class COsUsbNewPnpList;
class COsUsbPnpList;
class COsWebApi;

// The folder table: model folder names of the filters added (first empty
// entry ends it).
constexpr int kOsMonitorFolders = 128;
constexpr size_t kOsMonitorFolderName = 64;
// The filter buffer FilterGet answers in.
constexpr size_t kOsMonitorFilterBuffer = 8192;

struct OsMonitorState {
  COsUsbMonitor* posusbmonitor;            // USB watcher (mode 2, made by MonitorStart)
  COsThread* posthreadStaticip;            // "staticipmonitor" (mode 2, static-IP scanners filtered)
  COsStaticip* posstaticip;                // the thread's prober, made with the thread object
  std::atomic<int32_t> i32StaticipStarted; // written non-zero by the thread once it runs
  COsDnsMonitor* posdnsmonitor;            // mDNS watcher (mode 2, made by MonitorStart)
  COsDeviceList* posdevicelistFilter;      // the filter list
  COsDeviceList* posdevicelistModels;      // every installed model's devices (modes 1 and 2)
  COsDnsResolver* posdnsresolver;          // made on first use
  std::atomic<bool> blNotOwner;            // a scanner refused this PC (event-file path)
  COsDeviceList* posdevicelistConnected;   // the connected cache
  COsWebApi* poswebapi;
  OsSpinLockWord lCallbackLock;            // held while an event-file callback runs
  std::atomic<bool> blStopping;            // set first thing by the destructor
  char szFiltersFolder[512];               // <shared root>/zpscannerservice/filters ("" with QVM_MONITORFOLDER)
  char szFiltersFolderLegacy[512];         // <legacy root>/zpscannerservice/filters
  EOSUSBMONITORMODE eosusbmonitormode;
  char szText[64];                         // the mode-3 text (kept, not used)
  PFNOSMONITORCALLBACK pfnCallback;        // where callback texts go (modes 2 and 3)
  void* pvCallbackUser;
  bool blLaunch;                           // button-launch flag
  EOSSTS (*pfnConnectionChanged)(void*);   // the transport's connection-change callback
  void* pvConnectionChangedUser;
  COsUsb* posusbOwner;
  COsUsbPnpList* posusbpnplist;            // PnP slot file watcher (mode 3)
  COsUsbNewPnpList* posusbnewpnplist;      // per-model list watcher
  COsFile* posfileEvents;                  // events folder monitor (modes 3 and 4 in the service)
  bool blUseNewPnpList;
  COsMonitorCacheMgr* posmonitorcachemgr;
  char szLoggedIn[16];                     // "true" or "false"
  char szSessionId[16];
  char szUserName[256];
  char* szFilterText;                      // heap copy of the last FilterAdd text (COsMem block: OSMEMFREE)
  char aszFolders[kOsMonitorFolders][kOsMonitorFolderName];
  COsMonitorOnline* posmonitoronline;      // the online flag object
  std::atomic<bool> blMonitoringSent;
  std::atomic<bool> blUnregisterSent;
  uint32_t u32MonitorMask;                 // mode 2 only
  char szFilterBuffer[kOsMonitorFilterBuffer];  // FilterGet's answer
  bool blUsbWatching;                      // the USB watcher runs (stopped by MonitorStop, kept allocated)
  bool blDnsWatching;                      // the mDNS watcher runs
  OsSpinLockWord lResolverLock;            // guards the making of the resolver
};
