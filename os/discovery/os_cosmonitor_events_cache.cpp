// os_cosmonitor_events_cache.cpp: CacheAdd, a scanner into the connected
// cache: the filter's record merged with what the watcher found, kept in wire
// order (USB first, newest at the head; then Ethernet, Wi-Fi, static IP).
#include <cstring>
#include <memory>
#include <new>

#include "os_cosdevicelist.h"
#include "os_coslog.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"
#include "os_cosmonitorcache.h"
#include "os_cosmonitorcachemgr.h"
#include "os_costime.h"
#include "os_cosusb_tables.h"

namespace {

const char* CachedWireName(const OsUsbFind* a_posusbfind) {
  return (uint32_t)a_posusbfind->eosusbwire <= (uint32_t)OS_USBPIPE_LAST
             ? s_aosusblookupwire[(uint32_t)a_posusbfind->eosusbwire].szName
             : "?";
}

// The record already in the cache: copied out, its surprise removal cleared.
bool FindCached(COsDeviceList* a_posdevicelistConnected, const OsUsbFind* a_posusbfind, OsUsbFind* a_posusbfindCopy) {
  OsUsbFind* pfound = a_posdevicelistConnected->FindAndLock("COsMonitor::CacheAdd", __FILE__, __LINE__, a_posusbfind,
                                                            false, false);
  if (pfound) {
    if (a_posusbfindCopy) *a_posusbfindCopy = *pfound;
    COsDeviceList::SetSurpriseRemoval(pfound, false);
  }
  a_posdevicelistConnected->LinkUnlock();
  return pfound != nullptr;
}

// The same scanner cached on a worse wire: its button monitoring closes so
// that the better wire's takes over. The walk of the monitor caches runs
// after the connected cache's lock is released: a clean-up waits for one in
// progress, which must not hold a watcher's list up meanwhile.
void CloseWorseWire(OsMonitorState* a_p, const OsUsbFind* a_posusbfind) {
  std::unique_ptr<OsUsbFind> posusbfindWorse(new (std::nothrow) OsUsbFind());
  if (!posusbfindWorse) return;
  OsUsbFind* pfound = a_p->posdevicelistConnected->FindAndLock("COsMonitor::CacheAdd", __FILE__, __LINE__,
                                                               a_posusbfind, true, false);
  const bool blWorse = pfound && (uint32_t)a_posusbfind->eosusbwire < (uint32_t)pfound->eosusbwire;
  if (blWorse) {
    OSLOG(OS_LOG_DEBUG,
          "usbpnp>>> closing buttons for a better wire: (%d < %d) (%x/%x == %x/%x) (%s == %s)",
          (int)a_posusbfind->eosusbwire, (int)pfound->eosusbwire, a_posusbfind->lVid, a_posusbfind->lPid,
          pfound->lVid, pfound->lPid, a_posusbfind->szSerialNumber, pfound->szSerialNumber);
    *posusbfindWorse = *pfound;
  }
  a_p->posdevicelistConnected->LinkUnlock();
  if (!blWorse || !a_p->posmonitorcachemgr) return;
  for (COsMonitorCache* p = a_p->posmonitorcachemgr->GetFirstAndLock("COsMonitor::CacheAdd", __FILE__, __LINE__); p;
       p = a_p->posmonitorcachemgr->GetNext())
    p->CleanupButtonMonitoring(posusbfindWorse.get());
  a_p->posmonitorcachemgr->Unlock();
}

// The wire class a record goes before: Ethernet before Wi-Fi and static IP,
// Wi-Fi before static IP; 0 for wires that are appended.
bool GoesBefore(uint32_t a_u32New, uint32_t a_u32Other) {
  if (a_u32New == OS_USBWIRE_ETHER) return a_u32Other == OS_USBWIRE_WIFI || a_u32Other == OS_USBPIPE_STATICIP;
  if (a_u32New == OS_USBWIRE_WIFI) return a_u32Other == OS_USBPIPE_STATICIP;
  return false;
}

// Inserts the record by wire order; false when the list could not take it.
bool InsertByWire(COsDeviceList* a_posdevicelist, const OsUsbFind* a_posusbfind) {
  const uint32_t u32Wire = (uint32_t)a_posusbfind->eosusbwire;
  OsUsbFind* pfirst = a_posdevicelist->LinkGetFirstAndLock("COsMonitor::CacheAdd", __FILE__, __LINE__, true);
  if (u32Wire == OS_USBWIRE_USB) return a_posdevicelist->LinkCreate(a_posusbfind, nullptr, true);
  OsUsbFind* pprevious = nullptr;
  for (OsUsbFind* p = pfirst; p; pprevious = p, p = a_posdevicelist->LinkGetNext(p)) {
    if (!GoesBefore(u32Wire, (uint32_t)p->eosusbwire)) continue;
    // Made under the walk's lock, which the insertion releases.
    return pprevious ? a_posdevicelist->LinkCreate(a_posusbfind, pprevious, false)
                     : a_posdevicelist->LinkCreate(a_posusbfind, nullptr, true);
  }
  a_posdevicelist->LinkUnlock();
  return a_posdevicelist->LinkCreate(a_posusbfind);
}

}  // namespace

bool COsMonitor::CacheAdd(OsUsbFind* a_posusbfind, OsUsbFind* a_posusbfindCopy, bool* a_pblAlready) {
  if (a_posusbfindCopy) memset(a_posusbfindCopy, 0, sizeof(*a_posusbfindCopy));
  if (a_pblAlready) *a_pblAlready = false;
  if (!m_p || !a_posusbfind || !m_p->posdevicelistConnected) return false;
  if (FindCached(m_p->posdevicelistConnected, a_posusbfind, a_posusbfindCopy)) {
    if (a_pblAlready) *a_pblAlready = true;
    return true;
  }
  CloseWorseWire(m_p, a_posusbfind);

  std::unique_ptr<OsUsbFind> posusbfindNew(new (std::nothrow) OsUsbFind());
  if (!posusbfindNew) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemQuickAlloc failed...");
    return false;
  }
  COsDeviceList* posdevicelistFilter = m_p->posdevicelistFilter;
  if (posdevicelistFilter && !posdevicelistFilter->LinkIsEmpty()) {
    OsUsbFind* pfilter =
        posdevicelistFilter->FindAndLock("COsMonitor::CacheAdd", __FILE__, __LINE__, a_posusbfind, false, false);
    if (!pfilter) {
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> no match for: %04x/%04x/%s", a_posusbfind->lVid, a_posusbfind->lPid,
            a_posusbfind->szSerialNumber);
      posdevicelistFilter->LinkUnlock();
      return false;
    }
    *posusbfindNew = *pfilter;
    pfilter->i64LastChange = COsTime::GetTimeStamp();
    posdevicelistFilter->LinkUnlock();
  }
  if (!COsDeviceList::Update(posusbfindNew.get(), a_posusbfind)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Update failed...");
    return false;
  }
  if (!InsertByWire(m_p->posdevicelistConnected, posusbfindNew.get())) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> LinkCreate failed...");
    return false;
  }
  UpdatePnpListFiles(posusbfindNew.get());
  const OsUsbFind* p = posusbfindNew.get();
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> mdns add %s index=%u desc=%s %04x/%04x sn=%s %s ip=%s", CachedWireName(p),
        p->u32AdapterIndex, p->szNicDescription, p->lVid & 0xffff, p->lPid & 0xffff, p->szSerialNumber, p->szMdnsName,
        p->szIpv4);
  if (a_posusbfindCopy) *a_posusbfindCopy = *p;
  return true;
}
