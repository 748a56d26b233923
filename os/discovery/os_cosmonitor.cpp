// os_cosmonitor.cpp: COsMonitor's construction by mode, its watch mask and
// its destruction.
#include "os_cosmonitor.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosdnsmonitor.h"
#include "os_cosdnsresolver.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor_state.h"
#include "os_cosmonitorcachemgr.h"
#include "os_cosmonitoronline.h"
#include "os_cosstaticip.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_paths.h"
#include "os_cosusbmonitor.h"
#include "os_cosusbnewpnplist.h"
#include "os_cosusbpnplist.h"
#include "os_coswebapi.h"

bool g_blPrintf = false;
const char* const g_szOsMonitorNetworkModelFolder = "netfamily";

namespace {

// Platform numbers as ComputeMask compares them with the OS_CFGINFO_OS_PLATFORM value.
constexpr uint32_t kPlatformWindows = 1;
constexpr uint32_t kPlatformMac = 2;
constexpr uint32_t kPlatformLinux = 3;

// <root of the tag>/zpscannerservice/filters; empty without an absolute root.
void FiltersFolderBelow(unsigned a_uTag, char* a_szPath, size_t a_sizetPath) {
  OsUsbCfgCopy(a_uTag, a_szPath, a_sizetPath);
  // The emptied path is also a signal: BuildFolders creates the filters folder only when the path
  // is not empty.
  if (a_szPath[0] != '/') {
    a_szPath[0] = 0;
    return;
  }
  COsFile::PathAppend(a_szPath, a_sizetPath, "zpscannerservice");
  COsFile::PathAppend(a_szPath, a_sizetPath, "filters");
}

// The mask asked for: QVM_MONITORMASK when it is a non-zero number, else
// ForceMonitorMask ("-1" when unset), either with base detection.
uint32_t RequestedMask() {
  char szValue[64] = "";
  COsCfg::GetEnv("QVM_MONITORMASK", nullptr, sizeof(szValue), szValue);
  // Base 0 accepts decimal, "0x" hexadecimal and leading-zero octal, so "0x10" and "16" are the
  // same mask. Unset, non-numeric and "0" all give zero and fall through to the configuration.
  uint32_t u32Mask = (uint32_t)strtoll(szValue, nullptr, 0);
  if (u32Mask) return u32Mask;
  OsUsbCfgCopy(OS_CFGTAG_FORCE_MONITORMASK, szValue, sizeof(szValue));
  // "-1" becomes 0xFFFFFFFF in the cast, the value ComputeMask takes as a request for its
  // defaults. A configured "0" is kept as an empty mask.
  return (uint32_t)strtoll(szValue[0] ? szValue : "-1", nullptr, 0);
}

// Deletes FILTERS/<model>.net, the mark of an earlier network registration.
void DeleteNetMark() {
  char szName[256];
  // The copy is told of 248 of the 256 bytes, which leaves room for the four characters of ".net"
  // even after the longest model name.
  OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, szName, sizeof(szName) - 8);
  COsString::SStrCat(szName, sizeof(szName), ".net");
  char szPath[1024];
  struct stat st;
  if (OsUsbServiceFile(OS_USBSERVICEFOLDER_FILTERS, szName, szPath, sizeof(szPath), false) && OsUsbLookAt(szPath, &st))
    OsUsbServiceRemoveFile(szPath);
}

// Takes the pointer by reference so that the member itself becomes null. Deleting a null pointer
// does nothing, so parts that were left null need no test.
template <typename T>
void DeleteAndNull(T*& a_p) {
  delete a_p;
  a_p = nullptr;
}

}  // namespace

// Settles the mask in three steps: the requested or default value, then the platform restriction
// unless the forced bit is set, then a check that some installed model can use the network. The
// last step applies to forced masks too.
uint32_t COsMonitor::ComputeMask() {
  uint32_t u32Mask = RequestedMask();
  // Must come before the test of the forced bit: 0xFFFFFFFF has every bit set and would otherwise
  // count as forced.
  if (u32Mask == 0xFFFFFFFFu) {
    // The default for servers and for a non-zero TLS level, without mDNS. Only the last branch
    // below adds mDNS.
    u32Mask = kOsMonitorMaskUsb | kOsMonitorMaskStaticIp;
    if (COsCfg::PcIsServerSystem()) {
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> ForceMonitorMask default for server: 0x%x...", u32Mask);
    } else if (COsCfg::TlsSecurityLevel() != 0) {
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> ForceMonitorMask default for tls: 0x%x...", u32Mask);
    } else {
      u32Mask = kOsMonitorMaskUsb | kOsMonitorMaskMdns | kOsMonitorMaskStaticIp;
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> ForceMonitorMask default for non-tls desktop: 0x%x...", u32Mask);
    }
  }
  if (u32Mask & kOsMonitorMaskForced) {
    // The forced bit is only an instruction to this method, so it is removed before the mask is
    // used or returned.
    u32Mask &= ~kOsMonitorMaskForced;
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> ForceMonitorMask forced to 0x%x...", u32Mask);
  } else {
    const uint32_t u32Platform = (uint32_t)COsCfg::InfoGetLong(OS_CFGINFO_OS_PLATFORM, 0, false);
    if (u32Platform == kPlatformWindows) {
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> Windows uses all wires...0x%x", u32Mask);
    } else if (u32Platform == kPlatformMac || u32Platform == kPlatformLinux) {
      // Replaces the whole mask, even one given through QVM_MONITORMASK. On these platforms only
      // the forced bit keeps network watching possible.
      u32Mask = kOsMonitorMaskUsb;
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> USB only (Linux/Mac restriction)...");
    } else {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> What platform is this...%d", (int)u32Platform);
    }
  }
  // The comparison runs first, so the model folders are not searched when the mask is USB alone. A
  // zero mask also fails it and stays zero.
  if (u32Mask > kOsMonitorMaskUsb && !IsNetworkNeeded()) {
    u32Mask = kOsMonitorMaskUsb;
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> USB only (we didn't detect any network capable scanners)...");
  }
  return u32Mask;
}

// A constructor cannot return a failure, so each early return leaves an object holding just what
// was built so far, and the destructor takes that down. If even the state could not be allocated,
// m_p is null and the getters answer with their defaults.
COsMonitor::COsMonitor(EOSUSBMONITORMODE a_eosusbmonitormode, const char* a_szFilter, const char* a_szText,
                       PFNOSMONITORCALLBACK a_pfnCallback, void* a_pvUser, bool a_blLaunch, char* a_szBuffer,
                       uint64_t a_u64Size, bool a_blUseNewPnpList, bool a_blFilterFlag) {
  m_p = new (std::nothrow) OsMonitorState();
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  OsMonitorState* p = m_p;
  p->blLaunch = a_blLaunch;
  p->eosusbmonitormode = a_eosusbmonitormode;
  // Only this mode takes the caller's text and callback. BuildService later installs the monitor's
  // own callback, and in the remaining modes these arguments are not used.
  if (a_eosusbmonitormode == OS_USBMONITORMODE_EVENTS) {
    COsString::SStrCpy(p->szText, sizeof(p->szText), a_szText ? a_szText : "");
    p->pfnCallback = a_pfnCallback;
    p->pvCallbackUser = a_pvUser;
  }
  p->blUseNewPnpList = a_blUseNewPnpList;
  COsString::SStrCpy(p->szLoggedIn, sizeof(p->szLoggedIn), "false");
  BuildFolders();
  if (!BuildLists()) return;
  if (!BuildByMode(a_szFilter, a_szBuffer, a_u64Size, a_blFilterFlag)) return;
  // Made last, and only after the mode's own setup succeeded. A failed allocation here is logged
  // and the monitor carries on without it.
  p->posmonitoronline = new (std::nothrow) COsMonitorOnline((int)a_eosusbmonitormode);
  if (!p->posmonitoronline) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
}

void COsMonitor::BuildFolders() {
  OsMonitorState* p = m_p;
  char szMonitorFolder[512] = "";
  COsCfg::GetEnv("QVM_MONITORFOLDER", nullptr, sizeof(szMonitorFolder), szMonitorFolder);
  // A set QVM_MONITORFOLDER leaves both folders empty.
  if (szMonitorFolder[0]) return;
  FiltersFolderBelow(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, p->szFiltersFolder, sizeof(p->szFiltersFolder));
  char szMade[512];
  if (p->szFiltersFolder[0] &&
      !OsUsbServiceFolder(OS_USBSERVICEFOLDER_FILTERS, szMade, sizeof(szMade), true))
    OSLOG(OS_LOG_ERROR, "Failed to create: %s", p->szFiltersFolder);
  // The legacy folder is only named here, while the shared one above is also created.
  FiltersFolderBelow(OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, p->szFiltersFolderLegacy,
                     sizeof(p->szFiltersFolderLegacy));
}

// The chain stops at the first allocation that fails. Objects made before it are already in the
// state, so the destructor frees them and nothing is undone here.
bool COsMonitor::BuildLists() {
  OsMonitorState* p = m_p;
  if (!(p->posdevicelistFilter = new (std::nothrow) COsDeviceList()) ||
      !(p->posdevicelistConnected = new (std::nothrow) COsDeviceList()) ||
      !(p->posmonitorcachemgr = new (std::nothrow) COsMonitorCacheMgr()) ||
      !(p->poswebapi = new (std::nothrow) COsWebApi())) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return false;
  }
  return true;
}

// The list goes into the state before it is loaded, so after a failed load it still belongs to the
// monitor and is deleted with it.
bool COsMonitor::LoadModels() {
  OsMonitorState* p = m_p;
  p->posdevicelistModels = new (std::nothrow) COsDeviceList();
  if (!p->posdevicelistModels) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return false;
  }
  if (p->posdevicelistModels->Load(true, nullptr) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Load failed...");
    return false;
  }
  return true;
}

// False makes the constructor stop before the online object is made. Only the filter, service and
// events modes can fail.
bool COsMonitor::BuildByMode(const char* a_szFilter, char* a_szBuffer, uint64_t a_u64Size, bool a_blFilterFlag) {
  OsMonitorState* p = m_p;
  switch (p->eosusbmonitormode) {
    case OS_USBMONITORMODE_FILTER:
      if (!LoadModels()) return false;
      p->posdevicelistFilter->LinkRemoveAll();
      if (!a_szFilter) {
        OSLOG(OS_LOG_ERROR, "usbpnp>>> NULL filter, was this on purpose?");
        return false;
      }
      if (!FilterAdd(a_szFilter)) {
        OSLOG(OS_LOG_ERROR, "usbpnp>>> FilterAdd failed...");
        return false;
      }
      // Reached only once the filter was accepted; a refused filter leaves the mark in place.
      DeleteNetMark();
      return true;
    case OS_USBMONITORMODE_SERVICE:
      return BuildService(a_szBuffer, a_u64Size, a_blFilterFlag);
    case OS_USBMONITORMODE_EVENTS:
      // Events mode loads into the filter list that BuildLists made, and it creates no models
      // list.
      if (p->posdevicelistFilter->Load(true, nullptr) != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "usbpnp>>> Load failed...");
        return false;
      }
      return true;
    case OS_USBMONITORMODE_PROBE:
      return true;
    default:
      // An unknown mode is logged but does not count as a failure, so construction goes on.
      OSLOG(OS_LOG_ERROR, "usbpnp>>> Unrecognized mode...%d", (int)p->eosusbmonitormode);
      return true;
  }
}

// Narrows the computed mask to what the loaded filter calls for, then publishes it. For example,
// with USB, mDNS and static IP requested and only a static-IP record in the filter, the thread
// object is created, the mDNS bit is dropped, and USB and static IP remain.
bool COsMonitor::BuildService(char* a_szBuffer, uint64_t a_u64Size, bool a_blFilterFlag) {
  OsMonitorState* p = m_p;
  uint32_t u32Mask = ComputeMask();
  // Kept at once: a construction that stops below still watches USB.
  p->u32MonitorMask = u32Mask;
  if (!LoadModels()) return false;
  if (!FilterLoad(a_blFilterFlag, a_szBuffer, a_u64Size)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> FilterLoad failed...<%s>", a_szBuffer ? a_szBuffer : "");
    return false;
  }
  if (u32Mask & (kOsMonitorMaskMdns | kOsMonitorMaskStaticIp)) {
    bool blStaticIp = false, blMdns = false;
    COsDeviceList* posdevicelistFilter = p->posdevicelistFilter;
    // The list stays locked for the whole walk, so the loop must not be left early without
    // reaching LinkUnlock.
    for (OsUsbFind* r = posdevicelistFilter->LinkGetFirstAndLock("COsMonitor::COsMonitor", __FILE__, __LINE__, true);
         r; r = posdevicelistFilter->LinkGetNext(r)) {
      if (r->eosusbwire == OS_USBPIPE_STATICIP) blStaticIp = true;
      if ((r->eosusbwire == OS_USBWIRE_ETHER || r->eosusbwire == OS_USBWIRE_WIFI) &&
          (r->u32MdnsNeeded == OS_MDNSNEEDED_NOTSET || r->u32MdnsNeeded == OS_MDNSNEEDED_TRUE))
        blMdns = true;
    }
    posdevicelistFilter->LinkUnlock();
    if (blStaticIp && !(p->posthreadStaticip = new (std::nothrow) COsThread()))
      OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    // Only the mDNS bit depends on the records. The static-IP bit stays as computed, and its
    // records decide just whether the thread object is made.
    if (!blMdns) u32Mask &= ~kOsMonitorMaskMdns;
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> monitoring for 0x%x...", u32Mask);
  p->u32MonitorMask = u32Mask;
  // The callback is handed this monitor as its user argument, so it must not run after the monitor
  // is gone; the destructor ends the watchers first for that reason.
  p->pvCallbackUser = this;
  p->pfnCallback = COsMonitor::MonitorCallbackLaunchpad;
  // A static member shared by the whole process: a later service-mode monitor overwrites the
  // value.
  COsDnsResolver::s_u32ForceMonitorMask = u32Mask;
  return true;
}

// Looks for <system folder>/<model>/lib/device, with the ending PathAppendDll adds, and asks each
// library found whether it supports the network. The first that does ends the search. Without a
// system folder the answer is false, which reduces ComputeMask's result to USB.
bool COsMonitor::IsNetworkNeeded() {
  char szSystem[512];
  OsUsbCfgCopy(OS_CFGTAG_SYSTEMDIRECTORY, szSystem, sizeof(szSystem));
  if (!szSystem[0]) return false;
  // Every model folder (names without a dot too).
  std::vector<std::string> vstrModels;
  OsUsbListFolders(szSystem, &vstrModels);
  bool blNeeded = false;
  for (size_t i = 0; i < vstrModels.size() && !blNeeded; i++) {
    // The service's own folder sits among the model folders and is passed over, whatever its
    // letter case.
    if (!strcasecmp(vstrModels[i].c_str(), "zpscannerservice")) continue;
    char szLibrary[1024];
    COsString::SStrCpy(szLibrary, sizeof(szLibrary), szSystem);
    COsFile::PathAppend(szLibrary, sizeof(szLibrary), vstrModels[i].c_str());
    COsFile::PathAppend(szLibrary, sizeof(szLibrary), "lib");
    COsFile::PathAppend(szLibrary, sizeof(szLibrary), "device");
    COsFile::PathAppendDll(szLibrary, sizeof(szLibrary));
    bool blNetwork = false;
    struct stat st;
    // The order of the tests matters: the file must exist before it is queried, and blNetwork is
    // read only after the query has had its chance to set it.
    blNeeded = OsUsbLookAt(szLibrary, &st) &&
               COsDeviceList::IsZpScannerServiceSupported(szLibrary, nullptr, &blNetwork, nullptr) && blNetwork;
  }
  return blNeeded;
}

COsMonitor::~COsMonitor() {
  OsMonitorState* p = m_p;
  if (!p) return;
  p->blStopping = true;
  // A callback that took the lock before the flag was set is let finish.
  if (COsSync::SpinLockNoWait(&p->lCallbackLock) == OS_STS_SUCCESS)
    COsSync::SpinUnlock(&p->lCallbackLock);
  else
    COsTime::Sleep(1000);
  // Every watcher ends (its running callback waited for) before anything it
  // calls into goes; the events folder monitor must not outlive the monitor
  // either. Each watcher's destructor stops it; the thread object's ends
  // its thread.
  StopClientWatchers();
  DeleteAndNull(p->posusbmonitor);
  // The thread goes before posstaticip, so that it has ended by the time that object is deleted.
  DeleteAndNull(p->posthreadStaticip);
  DeleteAndNull(p->posstaticip);
  DeleteAndNull(p->posdnsmonitor);
  OSMEMFREE(p->szFilterText);
  DeleteAndNull(p->posmonitoronline);
  DeleteAndNull(p->posdevicelistModels);
  DeleteAndNull(p->posdnsresolver);
  DeleteAndNull(p->posdevicelistNetList);
  OSMEMFREE(p->szNetListText);
  // The device lists, web API and cache manager were built first and go last, after the watchers
  // that may still use them while stopping.
  DeleteAndNull(p->posdevicelistConnected);
  DeleteAndNull(p->posdevicelistFilter);
  DeleteAndNull(p->poswebapi);
  DeleteAndNull(p->posmonitorcachemgr);
  // The state goes after everything it points to, since each step above reaches its member through
  // p.
  delete p;
  m_p = nullptr;
}

// Also valid on a monitor whose construction stopped early: the mode is stored before any step
// that can fail, other than allocating the state itself.
EOSUSBMONITORMODE COsMonitor::GetMode() const { return m_p ? m_p->eosusbmonitormode : OS_USBMONITORMODE_NONE; }

// BuildService stores the mask early and again once narrowed, so after a failed filter load this
// returns the value before narrowing.
uint32_t COsMonitor::GetMonitorMask() const { return m_p ? m_p->u32MonitorMask : 0; }
