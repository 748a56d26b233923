// os_cosmonitor_snapshot.cpp: MonitorGetSnapshot, a private copy of the
// scanners the monitor knows on one wire: from the service's net.list, the
// connected cache, the filter list or the mDNS watcher's cache.
#include <cstring>
#include <mutex>
#include <new>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosdnsmonitor.h"
#include "os_cosdnsresolver.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"
#include "os_cosmonitoronline.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_cosusb_folders.h"

namespace {

// Picks a source of scanners by two flags and a wire, and hands back a list or null. For a network
// wire of the service, the text of net.list is read and parsed again only when it differs from the
// text kept in the state; the entries of that wire and of installed models are then copied out,
// and static IP entries get their names from the filter file. mutexNetList guards the kept list
// together with its text, and a spin lock guards the resolver, made on first use.
constexpr int kReadTimeoutMs = 10000;

bool IsNetworkWire(EOSUSBWIRE a_eosusbwire) {
  return a_eosusbwire == OS_USBWIRE_ETHER || a_eosusbwire == OS_USBWIRE_WIFI || a_eosusbwire == OS_USBPIPE_STATICIP;
}

// A whole file of the service's folder, quietly, under its lock, only when
// it is root's or this user's (OsUsbServiceReadTrusted); null when it cannot
// be read or is refused (the status through a_peossts) or is empty.
char* ReadServiceFile(EOSUSBSERVICEFOLDER a_eosusbservicefolder, const char* a_szName, bool a_blCreate,
                      EOSSTS* a_peossts, char* a_szPath, size_t a_sizetPath) {
  *a_peossts = OS_STS_FILENOTFOUND;
  if (!OsUsbServiceFile(a_eosusbservicefolder, a_szName, a_szPath, a_sizetPath, a_blCreate)) return nullptr;
  char* szText = OsUsbServiceReadTrusted(a_szPath, kReadTimeoutMs);
  *a_peossts = szText ? OS_STS_SUCCESS : OS_STS_FILENOTFOUND;
  // An empty file gives null with a status of success, an unreadable one null with
  // OS_STS_FILENOTFOUND. SnapshotFromServiceList logs only the second.
  if (!szText || !szText[0]) {
    OSMEMFREE(szText);
    return nullptr;
  }
  return szText;
}

// A new list loaded from a device list text; null (logged) on failure.
COsDeviceList* LoadList(const char* a_szText) {
  COsDeviceList* posdevicelist = new (std::nothrow) COsDeviceList();
  if (!posdevicelist) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return nullptr;
  }
  if (posdevicelist->Load(true, a_szText) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Load failed...");
    delete posdevicelist;
    return nullptr;
  }
  return posdevicelist;
}

}  // namespace

// The order of the tests decides. Service with ETHER reads net.list even if a_blCache is set;
// cache without service returns the connected list whatever the wire; service with USB ignores
// a_blCache and takes the filter list. A network wire with neither flag gets the watcher's cache,
// not narrowed to the wire here.
COsDeviceList* COsMonitor::MonitorGetSnapshot(bool a_blService, bool a_blCache, EOSUSBWIRE a_eosusbwire) {
  OsMonitorState* p = m_p;
  if (!p) return nullptr;
  if (a_blService && IsNetworkWire(a_eosusbwire)) return SnapshotFromServiceList(a_eosusbwire);
  if (a_blCache && !a_blService)
    return p->posdevicelistConnected ? COsDeviceList::GetSnapshot(p->posdevicelistConnected, nullptr) : nullptr;
  if (a_eosusbwire == OS_USBWIRE_USB)
    return p->posdevicelistFilter ? COsDeviceList::GetSnapshot(p->posdevicelistFilter, nullptr) : nullptr;
  if (IsNetworkWire(a_eosusbwire) && p->posdnsmonitor) return p->posdnsmonitor->CacheGetSnapshot();
  return nullptr;
}

COsDeviceList* COsMonitor::SnapshotFromServiceList(EOSUSBWIRE a_eosusbwire) {
  OsMonitorState* p = m_p;
  if (!p->posmonitoronline) return nullptr;
  if (!p->posmonitoronline->IsOnline()) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> zpscannerservice is offline...");
    return nullptr;
  }
  char szPath[1024];
  EOSSTS eossts = OS_STS_SUCCESS;
  char* szText = ReadServiceFile(OS_USBSERVICEFOLDER_LISTS, "net.list", true, &eossts, szPath, sizeof(szPath));
  if (!szText) {
    if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_DEBUG, "usbpnp>>> OsFileReadFile failed...<%s> %d", szPath, (int)eossts);
    return nullptr;
  }
  COsDeviceList* posdevicelistResult = nullptr;
  {
    // Held through the copy as well, since another thread with a newer text would delete the list
    // being walked.
    std::lock_guard<std::mutex> lock(p->mutexNetList);
    // The list and its text are replaced together, so a list that exists has a text to compare
    // with.
    if (!p->posdevicelistNetList || strcmp(p->szNetListText, szText) != 0) {
      // Parsed before the old list is deleted: a text that fails to load leaves the previous list
      // and text in place, and this call returns null.
      COsDeviceList* posdevicelistNet = LoadList(szText);
      if (!posdevicelistNet) {
        OSMEMFREE(szText);
        return nullptr;
      }
      delete p->posdevicelistNetList;
      OSMEMFREE(p->szNetListText);
      p->posdevicelistNetList = posdevicelistNet;
      // The state now owns the text, so this path must not free it; the unchanged path below does.
      p->szNetListText = szText;
    } else {
      OSMEMFREE(szText);
    }
    posdevicelistResult = CopyInstalled(p->posdevicelistNetList, a_eosusbwire);
  }
  // Done after the mutex is released, because it may query DNS. It alters only the copy, so the
  // kept list still matches its text.
  if (posdevicelistResult && a_eosusbwire == OS_USBPIPE_STATICIP) ApplyStaticIpNames(posdevicelistResult);
  return posdevicelistResult;
}

// Null means either that nothing matched or that memory ran out; a partly filled list is never
// returned. The caller holds mutexNetList, which keeps a_posdevicelistNet alive during the walk.
COsDeviceList* COsMonitor::CopyInstalled(COsDeviceList* a_posdevicelistNet, EOSUSBWIRE a_eosusbwire) {
  OsMonitorState* p = m_p;
  COsDeviceList* posdevicelistResult = nullptr;
  bool blFailed = false;
  for (OsUsbFind* r = a_posdevicelistNet->LinkGetFirstAndLock("COsMonitor::MonitorGetSnapshot", __FILE__, __LINE__,
                                                              true);
       r && !blFailed; r = a_posdevicelistNet->LinkGetNext(r)) {
    if (r->eosusbwire != a_eosusbwire) continue;
    if (p->posdevicelistModels) {
      // Only scanners of installed models (the model list exists in modes 1 and 2).
      const bool blInstalled = p->posdevicelistModels->FindAndLock("COsMonitor::MonitorGetSnapshot", __FILE__,
                                                                   __LINE__, r, false, false) != nullptr;
      // Released whether or not a model was found. The match was reduced to a bool first, so no
      // pointer into the model list is used after the unlock.
      p->posdevicelistModels->LinkUnlock();
      if (!blInstalled) continue;
    }
    // The result is created at the first match, which is why a wire without scanners yields null
    // and not an empty list.
    if (!posdevicelistResult && !(posdevicelistResult = new (std::nothrow) COsDeviceList())) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
      blFailed = true;
    } else if (!posdevicelistResult->LinkCreate(r)) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> LinkCreate failed...");
      blFailed = true;
    }
  }
  a_posdevicelistNet->LinkUnlock();
  if (blFailed) {
    delete posdevicelistResult;
    return nullptr;
  }
  return posdevicelistResult;
}

// Entries are matched by lVid and lPid. A match takes the filter's DNS name and has its IPv4
// address looked up again; without a readable filter file the list stays as it came.
void COsMonitor::ApplyStaticIpNames(COsDeviceList* a_posdevicelistNet) {
  char szName[256];
  // The 8 bytes held back are for the 7 characters of ".filter" and the terminator, so a long
  // model directory name cannot crowd out the suffix.
  OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, szName, sizeof(szName) - 8);
  COsString::SStrCat(szName, sizeof(szName), ".filter");
  char szPath[1024];
  EOSSTS eossts = OS_STS_SUCCESS;
  char* szText = ReadServiceFile(OS_USBSERVICEFOLDER_FILTERS, szName, false, &eossts, szPath, sizeof(szPath));
  if (!szText) return;
  COsDeviceList* posdevicelistFilter = LoadList(szText);
  OSMEMFREE(szText);
  if (!posdevicelistFilter) return;
  // Both lists are private to this call: their locks nest without harm.
  for (OsUsbFind* f = posdevicelistFilter->LinkGetFirstAndLock("COsMonitor::MonitorGetSnapshot", __FILE__, __LINE__,
                                                               true);
       f; f = posdevicelistFilter->LinkGetNext(f)) {
    if (f->eosusbwire != OS_USBPIPE_STATICIP || !f->szIpDns[0]) continue;
    for (OsUsbFind* r = a_posdevicelistNet->LinkGetFirstAndLock("COsMonitor::MonitorGetSnapshot", __FILE__, __LINE__,
                                                                true);
         r; r = a_posdevicelistNet->LinkGetNext(r)) {
      if (r->eosusbwire != OS_USBPIPE_STATICIP || r->lVid != f->lVid || r->lPid != f->lPid) continue;
      COsString::SStrCpy(r->szIpDns, sizeof(r->szIpDns), f->szIpDns);
      COsDnsResolver* posdnsresolver = GetResolver();
      // Without a resolver the new name stands beside the address that net.list gave.
      if (posdnsresolver) posdnsresolver->QueryA(r->szIpDns, r->szIpv4, sizeof(r->szIpv4));
    }
    // The inner walk takes this lock anew for each named static IP entry of the filter, so it is
    // released inside the outer loop.
    a_posdevicelistNet->LinkUnlock();
  }
  posdevicelistFilter->LinkUnlock();
  delete posdevicelistFilter;
}

COsDnsResolver* COsMonitor::GetResolver() {
  if (!m_p) return nullptr;
  // Testing and creating under one lock keeps two threads from each making a resolver. If creation
  // fails the pointer stays null and the next call tries again. The state keeps the object, so
  // callers must not delete it.
  COsSync::SpinLock(&m_p->lResolverLock);
  if (!m_p->posdnsresolver && !(m_p->posdnsresolver = new (std::nothrow) COsDnsResolver()))
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
  COsDnsResolver* posdnsresolver = m_p->posdnsresolver;
  COsSync::SpinUnlock(&m_p->lResolverLock);
  return posdnsresolver;
}
