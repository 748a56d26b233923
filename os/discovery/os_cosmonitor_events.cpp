// os_cosmonitor_events.cpp: the service monitor's handling of its watchers'
// reports: the connected cache, the per-model PnP list files, the button
// monitoring of installed scanners outside the filter, and the connected and
// disconnected texts.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "os_cosdevicelist.h"
#include "os_coslog.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_events.h"
#include "os_cosmonitor_state.h"
#include "os_cosmonitorcache.h"
#include "os_cosmonitorcachemgr.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosusb_tables.h"
#include "os_cosusbprobe.h"

namespace {

constexpr size_t kEntrySize = 4096;

bool FilterHasRecords(OsMonitorState* a_p) {
  return a_p->posdevicelistFilter && !a_p->posdevicelistFilter->LinkIsEmpty();
}

// The pnp.list entry of a record ("" for a record the writer does not list).
std::string Entry(const OsUsbFind* a_posusbfind) {
  std::vector<char> vEntry(kEntrySize);
  COsDeviceList::BuildPnpListEntry(vEntry.data(), vEntry.size(), a_posusbfind, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
  return vEntry.data();
}

const char* WireName(const OsUsbFind* a_posusbfind) {
  return (uint32_t)a_posusbfind->eosusbwire <= (uint32_t)OS_USBPIPE_LAST
             ? s_aosusblookupwire[(uint32_t)a_posusbfind->eosusbwire].szName
             : "?";
}

// The connected cache's record of the scanner, copied; false when absent.
bool FindConnected(OsMonitorState* a_p, const OsUsbFind* a_posusbfind, OsUsbFind* a_posusbfindCopy) {
  if (!a_p->posdevicelistConnected) return false;
  OsUsbFind* pfound = a_p->posdevicelistConnected->FindAndLock("COsMonitor::CallbackUsb", __FILE__, __LINE__,
                                                               a_posusbfind, false, false);
  if (pfound) *a_posusbfindCopy = *pfound;
  a_p->posdevicelistConnected->LinkUnlock();
  return pfound != nullptr;
}

// Deletes the monitor cache of the entry's scanner; false when there is none.
bool DeleteMonitorCache(OsMonitorState* a_p, const std::string& a_strEntry) {
  if (!a_p->posmonitorcachemgr || a_strEntry.empty()) return false;
  COsMonitorCache* poscache = nullptr;
  for (COsMonitorCache* p = a_p->posmonitorcachemgr->GetFirstAndLock("COsMonitor::CallbackUsb", __FILE__, __LINE__); p;
       p = a_p->posmonitorcachemgr->GetNext()) {
    if (p->CheckPnpList(a_strEntry.c_str())) {
      poscache = p;
      break;
    }
  }
  a_p->posmonitorcachemgr->Unlock();
  if (!poscache) return false;
  a_p->posmonitorcachemgr->Delete(&poscache);
  return true;
}

// Button monitoring for an installed scanner that the filter does not hold:
// no connected cache record and no text.
void MonitorUnfiltered(COsMonitor* a_posmonitor, OsUsbFind* a_posusbfind) {
  OsMonitorState* p = a_posmonitor->State();
  if (!p->posdevicelistModels || !p->posmonitorcachemgr) return;
  OsUsbFind* pfound = p->posdevicelistModels->FindAndLock("COsMonitor::CallbackUsb", __FILE__, __LINE__, a_posusbfind,
                                                          false, false);
  p->posdevicelistModels->LinkUnlock();
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> DeviceConfig finding=%p", (void*)pfound);
  if (!pfound) return;
  a_posusbfind->u8Cached = 1;
  const std::string strEntry = Entry(a_posusbfind);
  COsSync::SpinLock(&p->lUserLock);
  const std::string strLoggedIn = p->szLoggedIn, strSessionId = p->szSessionId, strUserName = p->szUserName;
  COsSync::SpinUnlock(&p->lUserLock);
  if (!p->posmonitorcachemgr->New(true, true, strEntry.c_str(), strLoggedIn.c_str(), strSessionId.c_str(),
                                  strUserName.c_str(), nullptr, nullptr))
    OSLOG(OS_LOG_ERROR, "usbpnp>>> New failed...");
}

// The connected or disconnected text of a cache record, to the callback.
void SendService(COsMonitor* a_posmonitor, bool a_blConnected, const OsUsbFind* a_posusbfind) {
  if (!a_posmonitor->State()->pfnCallback) return;
  OsMonitorSendText(a_posmonitor, OsMonitorTextService(a_blConnected, Entry(a_posusbfind).c_str()));
}

// The two watchers' common handling. a_szWire ("USB", "NET") names the
// watcher in the event lines.

// Adds the reported scanner to the connected cache and, when it is new there
// and the monitor is not a filter registration, sends its connected text and
// logs its event. False when no filter entry took it.
bool AddConnected(COsMonitor* a_posmonitor, OsUsbFind* a_posusbfind, OsUsbFind* a_posusbfindCopy,
                  const char* a_szWire) {
  bool blAlready = false;
  if (!a_posmonitor->CacheAdd(a_posusbfind, a_posusbfindCopy, &blAlready)) return false;
  if (blAlready || a_posmonitor->State()->eosusbmonitormode == OS_USBMONITORMODE_FILTER) return true;
  SendService(a_posmonitor, true, a_posusbfindCopy);
  COsDeviceList::PrintEvent((std::string(a_szWire) + " Add").c_str(), a_posusbfindCopy);
  return true;
}

// A served scanner reported removed: its disconnected text and event line.
// False when the connected cache does not hold it.
bool AnnounceRemoved(COsMonitor* a_posmonitor, const OsUsbFind* a_posusbfind, OsUsbFind* a_posusbfindCopy,
                     const char* a_szWire) {
  if (!FindConnected(a_posmonitor->State(), a_posusbfind, a_posusbfindCopy)) return false;
  SendService(a_posmonitor, false, a_posusbfindCopy);
  COsDeviceList::PrintEvent((std::string(a_szWire) + " Remove").c_str(), a_posusbfindCopy);
  return true;
}

// One watcher report: a zeroed record copy (the cache record's), then the
// handler of its pnp action; any other action is printed.
template <typename FnAdded, typename FnRemoved>
void Report(OsUsbFind* a_posusbfind, const char* a_szWire, FnAdded a_fnAdded, FnRemoved a_fnRemoved) {
  std::unique_ptr<OsUsbFind> posusbfindCopy(new (std::nothrow) OsUsbFind());
  if (!posusbfindCopy) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemQuickAlloc failed...");
    return;
  }
  switch (a_posusbfind->u32Pnp) {
    case OS_USBMONITORACTION_ADDED:
      a_fnAdded(posusbfindCopy.get());
      return;
    case OS_USBMONITORACTION_REMOVED:
      a_fnRemoved(posusbfindCopy.get());
      return;
    default:
      printf("\r\n*** %s Event: %d\r\n", a_szWire, (int)a_posusbfind->u32Pnp);
      return;
  }
}

}  // namespace

void COsMonitor::CallbackUsb(OsUsbFind* a_posusbfind) {
  if (!m_p || !a_posusbfind) return;
  const auto fnAdded = [&](OsUsbFind* a_pcopy) {
    if (!FilterHasRecords(m_p) || COsUsbProbe::GetForceProbe(a_posusbfind->szFolder) == 0) return;
    if (!AddConnected(this, a_posusbfind, a_pcopy, "USB") && m_p->eosusbmonitormode == OS_USBMONITORMODE_SERVICE)
      MonitorUnfiltered(this, a_posusbfind);
  };
  const auto fnRemoved = [&](OsUsbFind* a_pcopy) {
    if (!FilterHasRecords(m_p)) return;
    if (a_posusbfind->u8Cached) {
      DeleteMonitorCache(m_p, Entry(a_posusbfind));
      return;
    }
    // An installed scanner outside the filter: the watcher's removal report
    // is a new record without the cached mark of its arrival, so its button
    // monitoring is found by the scanner.
    if (!AnnounceRemoved(this, a_posusbfind, a_pcopy, "USB") && m_p->eosusbmonitormode == OS_USBMONITORMODE_SERVICE &&
        DeleteMonitorCache(m_p, Entry(a_posusbfind)))
      return;
    CacheRemove(a_posusbfind);
  };
  Report(a_posusbfind, "USB", fnAdded, fnRemoved);
}

void COsMonitor::CallbackUsbLaunchpad(OsUsbFind* a_posusbfind, void* a_pvUser) {
  if (a_pvUser) ((COsMonitor*)a_pvUser)->CallbackUsb(a_posusbfind);
}

void COsMonitor::CallbackDns(OsUsbFind* a_posusbfind) {
  if (!m_p || !a_posusbfind) return;
  const auto fnAdded = [&](OsUsbFind* a_pcopy) {
    if (FilterHasRecords(m_p)) AddConnected(this, a_posusbfind, a_pcopy, "NET");
  };
  const auto fnRemoved = [&](OsUsbFind* a_pcopy) {
    if (FilterHasRecords(m_p) && AnnounceRemoved(this, a_posusbfind, a_pcopy, "NET")) CacheRemove(a_posusbfind);
  };
  Report(a_posusbfind, "NET", fnAdded, fnRemoved);
}

void COsMonitor::CallbackDnsLaunchpad(OsUsbFind* a_posusbfind, void* a_pvUser) {
  if (a_pvUser) ((COsMonitor*)a_pvUser)->CallbackDns(a_posusbfind);
}

void COsMonitor::CacheRemove(OsUsbFind* a_posusbfind) {
  if (!m_p) return;
  if (a_posusbfind)
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> mdns remove %s index=%u desc=%s %04x/%04x sn=%s %s ip=%s", WireName(a_posusbfind),
          a_posusbfind->u32AdapterIndex, a_posusbfind->szNicDescription, a_posusbfind->lVid & 0xffff,
          a_posusbfind->lPid & 0xffff, a_posusbfind->szSerialNumber, a_posusbfind->szMdnsName, a_posusbfind->szIpv4);
  if (a_posusbfind && FilterHasRecords(m_p)) {
    OsUsbFind* pfilter = m_p->posdevicelistFilter->FindAndLock("COsMonitor::CacheRemove", __FILE__, __LINE__,
                                                               a_posusbfind, false, false);
    if (pfilter) pfilter->i64LastChange = COsTime::GetTimeStamp();
    m_p->posdevicelistFilter->LinkUnlock();
  }
  if (a_posusbfind && m_p->posdevicelistConnected) m_p->posdevicelistConnected->LinkRemove(a_posusbfind, true);
  if (!a_posusbfind || !a_posusbfind->u8Cached) UpdatePnpListFiles(nullptr);
}

bool COsMonitor::UpdatePnpListFiles(OsUsbFind* a_posusbfind) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> UpdatePnpListFiles()");
  if (!m_p || !m_p->posdevicelistConnected) return true;
  for (int i = 0; i < kOsMonitorFolders && m_p->aszFolders[i][0]; i++) {
    const char* szFolder = m_p->aszFolders[i];
    if (a_posusbfind && strcasecmp(szFolder, a_posusbfind->szFolder) != 0) continue;
    char szName[kOsMonitorFolderName + 16];
    COsString::SStrPrintf(szName, sizeof(szName), "%s.pnp.list", szFolder);
    std::unique_ptr<OsUsbFind> posusbfindSelector(new (std::nothrow) OsUsbFind());
    if (!posusbfindSelector) continue;
    COsString::SStrCpy(posusbfindSelector->szFolder, sizeof(posusbfindSelector->szFolder), szFolder);
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> UpdatePnpListFiles(%s,%s)", szName, szFolder);
    COsDeviceList::UpdateFile(szName, m_p->posdevicelistConnected, posusbfindSelector.get(), nullptr,
                              m_p->posdevicelistFilter, false, true, __FILE__, __LINE__);
  }
  return true;
}

bool COsMonitor::CacheRefresh() {
  if (!m_p || !m_p->posdevicelistConnected) return true;
  COsDeviceList* posdevicelistSnapshot = MonitorGetSnapshot(false, false, OS_USBWIRE_UNDEFINED);
  m_p->posdevicelistConnected->LinkRemoveAll();
  if (!posdevicelistSnapshot) return true;
  // Copied out first: CacheAdd takes other lists' locks.
  std::vector<OsUsbFind> vosusbfind;
  for (OsUsbFind* p = posdevicelistSnapshot->LinkGetFirstAndLock("COsMonitor::CacheRefresh", __FILE__, __LINE__, true);
       p; p = posdevicelistSnapshot->LinkGetNext(p))
    vosusbfind.push_back(*p);
  posdevicelistSnapshot->LinkUnlock();
  delete posdevicelistSnapshot;
  for (OsUsbFind& osusbfind : vosusbfind) CacheAdd(&osusbfind, nullptr, nullptr);
  return true;
}
