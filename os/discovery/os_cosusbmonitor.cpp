// os_cosusbmonitor.cpp: the USB cache of the service monitor and its udevadm
// watcher.
#include "os_cosusbmonitor.h"

#include <cstring>
#include <new>
#include <vector>

#include "os_cosdevicelist.h"
#include "os_coslinuxudevadm.h"
#include "os_coslog.h"

// Keeps a cache of connected USB devices and tells a callback what came or went. The cache is
// filled by two routes: a udevadm watcher, which is handed the cache and the callback, and
// UpdateCache, which reconciles it with a full enumeration. New devices are first merged with
// their configured record from a model list that must outlive the monitor. Readers get a copy
// through CacheGetSnapshot, so they need no lock on the cache itself.
class COsUsbMonitorImpl {
 public:
  COsDeviceList* m_posdevicelistCache = nullptr;   // owned
  COsDeviceList* m_posdevicelistModels = nullptr;  // not owned
  // Null until MonitorStart stores it; UpdateCache then still maintains the cache and usb.list but
  // reports no additions.
  PFNOSUSBMONITORCALLBACK m_pfnCallback = nullptr;
  void* m_pvUser = nullptr;
  COsLinuxUdevadm* m_poslinuxudevadm = nullptr;    // owned while started

  // The record of a device the cache does not hold yet: its configured
  // record (when there is one) merged with the device, marked added.
  void AddNew(const OsUsbFind* a_posusbfindDevice);
};

void COsUsbMonitorImpl::AddNew(const OsUsbFind* a_posusbfindDevice) {
  OsUsbFind osusbfind;
  // With no model list or no match, the merge below starts from this zeroed record.
  memset(&osusbfind, 0, sizeof(osusbfind));
  if (m_posdevicelistModels) {
    OsUsbFind* p = m_posdevicelistModels->FindAndLock("COsUsbMonitor::UpdateCache", __FILE__, __LINE__,
                                                      a_posusbfindDevice, false, false);
    // Copied while the model list is locked, because the pointer belongs to that list. The unlock
    // follows whether or not a record was found.
    if (p) osusbfind = *p;
    m_posdevicelistModels->LinkUnlock();
  }
  COsDeviceList::Update(&osusbfind, a_posusbfindDevice);
  osusbfind.u8Complete = 1;
  // UpdateCache drops records without this mark right after its adding loop, so a new record has
  // to carry it already.
  osusbfind.u8Found = 1;
  // The last pass of UpdateCache looks for this value, reports the record and resets it.
  osusbfind.u32Pnp = OS_USBMONITORACTION_ADDED;
  if (!m_posdevicelistCache->LinkCreate(&osusbfind)) {
    OSLOG(OS_LOG_ERROR, "LinkCreate failed...");
    return;
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> mdns add usb %04x/%04x rev=%04x sn=%s %s %s", osusbfind.lVid, osusbfind.lPid,
        osusbfind.u32Rev, osusbfind.szSerialNumber, osusbfind.szModelName, osusbfind.szDeviceFriendlyName);
}

COsUsbMonitor::COsUsbMonitor(COsDeviceList* a_posdevicelistModels)
    : m_posusbmonitorimpl(new (std::nothrow) COsUsbMonitorImpl()) {
  if (m_posusbmonitorimpl) {
    m_posusbmonitorimpl->m_posdevicelistModels = a_posdevicelistModels;
    m_posusbmonitorimpl->m_posdevicelistCache = new (std::nothrow) COsDeviceList();
  }
  // A failed allocation is not fatal here: the other methods test both pointers and return early.
  if (!m_posusbmonitorimpl || !m_posusbmonitorimpl->m_posdevicelistCache) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
}

COsUsbMonitor::~COsUsbMonitor() {
  // The watcher works on the cache, so it has to end before the cache is deleted.
  MonitorStop();
  if (m_posusbmonitorimpl) delete m_posusbmonitorimpl->m_posdevicelistCache;
  delete m_posusbmonitorimpl;
}

EOSSTS COsUsbMonitor::MonitorStart(PFNOSUSBMONITORCALLBACK a_pfnCallback, void* a_pvUser) {
  if (!m_posusbmonitorimpl || !m_posusbmonitorimpl->m_posdevicelistCache) return OS_STS_FAIL;
  COsUsbMonitorImpl& impl = *m_posusbmonitorimpl;
  if (impl.m_poslinuxudevadm) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> MonitorStart failed...(already running)");
    return OS_STS_FAIL;
  }
  impl.m_pfnCallback = a_pfnCallback;
  impl.m_pvUser = a_pvUser;
  impl.m_poslinuxudevadm = new (std::nothrow) COsLinuxUdevadm(impl.m_posdevicelistModels);
  if (!impl.m_poslinuxudevadm) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return OS_STS_FAIL;
  }
  if (!impl.m_poslinuxudevadm->MonitorStart(OS_USBWIRE_USB, impl.m_posdevicelistCache, a_pfnCallback, a_pvUser)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> MonitorStart failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// The callback and its user value stay stored, so an UpdateCache after the stop still reports to
// them and the user value must remain valid.
void COsUsbMonitor::MonitorStop() {
  if (!m_posusbmonitorimpl || !m_posusbmonitorimpl->m_poslinuxudevadm) return;
  m_posusbmonitorimpl->m_poslinuxudevadm->MonitorStop();
  delete m_posusbmonitorimpl->m_poslinuxudevadm;
  m_posusbmonitorimpl->m_poslinuxudevadm = nullptr;
}

COsDeviceList* COsUsbMonitor::CacheGetSnapshot() {
  if (!m_posusbmonitorimpl || !m_posusbmonitorimpl->m_posdevicelistCache) return nullptr;
  COsDeviceList* posdevicelistCache = m_posusbmonitorimpl->m_posdevicelistCache;
  COsDeviceList* posdevicelistCopy = nullptr;
  bool blFailed = false;
  for (OsUsbFind* p = posdevicelistCache->LinkGetFirstAndLock("COsUsbMonitor::CacheGetSnapshot", __FILE__, __LINE__,
                                                              true);
       p && !blFailed; p = posdevicelistCache->LinkGetNext(p)) {
    // The copy is made with the first record, so an empty cache yields null. When the allocation
    // succeeds this condition is false and the same record goes on to LinkCreate.
    if (!posdevicelistCopy && !(posdevicelistCopy = new (std::nothrow) COsDeviceList())) {
      OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
      blFailed = true;
    } else if (!posdevicelistCopy->LinkCreate(p)) {
      OSLOG(OS_LOG_ERROR, "LinkCreate failed...");
      blFailed = true;
    }
  }
  posdevicelistCache->LinkUnlock();
  if (blFailed) {
    delete posdevicelistCopy;
    return nullptr;
  }
  return posdevicelistCopy;
}

void COsUsbMonitor::UpdateCache(COsDeviceList* a_posdevicelistEnumeration) {
  if (!m_posusbmonitorimpl || !m_posusbmonitorimpl->m_posdevicelistCache || !a_posdevicelistEnumeration) return;
  COsUsbMonitorImpl& impl = *m_posusbmonitorimpl;
  COsDeviceList* posdevicelistCache = impl.m_posdevicelistCache;
  // Mark and sweep: the marks are cleared, set again for devices in the enumeration, and records
  // still unmarked are removed. A partial enumeration would therefore remove devices that are
  // still connected.
  posdevicelistCache->DeviceFoundClearAll();
  for (OsUsbFind* p = a_posdevicelistEnumeration->LinkGetFirstAndLock("COsUsbMonitor::UpdateCache", __FILE__, __LINE__,
                                                                      true);
       p; p = a_posdevicelistEnumeration->LinkGetNext(p)) {
    OsUsbFind* posusbfindCached =
        posdevicelistCache->FindAndLock("COsUsbMonitor::UpdateCache", __FILE__, __LINE__, p, false, false);
    if (posusbfindCached) posusbfindCached->u8Found = 1;
    posdevicelistCache->LinkUnlock();
    // After the unlock the pointer is only tested for null, not followed. AddNew runs with the
    // cache unlocked.
    if (!posusbfindCached) impl.AddNew(p);
  }
  a_posdevicelistEnumeration->LinkUnlock();
  posdevicelistCache->DeviceFoundRemoveIfNotFound(impl.m_pfnCallback, impl.m_pvUser);
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsUsbMonitor::UpdateCache: updating usb.list...");
  COsDeviceList::UpdateFile("usb.list", posdevicelistCache, nullptr, nullptr, nullptr, false, false, __FILE__, __LINE__);
  // Without a callback the new records keep their added mark.
  if (!impl.m_pfnCallback) return;
  // The added records are reported from copies, outside the cache's lock.
  std::vector<OsUsbFind> vosusbfindAdded;
  for (OsUsbFind* p = posdevicelistCache->LinkGetFirstAndLock("COsUsbMonitor::UpdateCache", __FILE__, __LINE__, true);
       p; p = posdevicelistCache->LinkGetNext(p)) {
    if (p->u32Pnp != OS_USBMONITORACTION_ADDED) continue;
    vosusbfindAdded.push_back(*p);
    // Reset under the same lock as the copy, so the next UpdateCache does not report the device
    // again.
    p->u32Pnp = OS_USBMONITORACTION_NONE;
  }
  posdevicelistCache->LinkUnlock();
  for (OsUsbFind& osusbfind : vosusbfindAdded) impl.m_pfnCallback(&osusbfind, impl.m_pvUser);
}
