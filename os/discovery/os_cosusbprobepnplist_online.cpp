// os_cosusbprobepnplist_online.cpp: COsUsbProbePnpList::Online: whether the
// selected scanner is still on line after pnp.list, or a model's own PnP
// list, changed, and on which connection.
#include <cstring>
#include <new>
#include <string>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosusb_folders.h"
#include "os_cosusbpnplist.h"
#include "os_cosusbprobepnplist_state.h"

namespace {

constexpr uint32_t kNone = 0;

// A device of the change is the selected scanner: same wire (unless the
// configuration ignores it), same ids, and serial numbers that agree (or
// cannot be told: either empty, or either on USB).
bool Matches(const OsUsbFind& a_d, const OsUsbFind& a_sel, bool a_blIgnoreWire) {
  if (!a_blIgnoreWire && a_d.eosusbwire != a_sel.eosusbwire) return false;
  if (a_d.lVid != a_sel.lVid || a_d.lPid != a_sel.lPid) return false;
  return !strcmp(a_d.szSerialNumber, a_sel.szSerialNumber) || !a_d.szSerialNumber[0] || !a_sel.szSerialNumber[0] ||
         a_d.eosusbwire == OS_USBWIRE_USB || a_sel.eosusbwire == OS_USBWIRE_USB;
}

void Change(const char* a_szOld, const char* a_szNew) {
  if (strcmp(a_szOld, a_szNew)) OSLOG(OS_LOG_DEBUG, "usbpnp>>> changing device: %s --> %s", a_szOld, a_szNew);
}

// Merges the matching devices of the list into *a_pwork on the best
// connection the list shows (USB, Ethernet, Wi-Fi, static IP; a kept wire
// of the current record holds against worse ones); the wires marked. With
// a_blSkipRemoved devices marked removed take no part.
uint32_t UseDevices(COsDeviceList* a_plist, const ProbePnpListState& a_s, uint32_t a_u32Kept, bool a_blSkipRemoved,
                    OsUsbFind* a_pwork) {
  const bool blIgnoreWire = OsUsbProbeCfgNumber(OS_CFGTAG_FORCE_ONLINEIGNOREWIRE) != 0;
  const OsUsbFind& cur = a_s.current;
  uint32_t u32Marked = kNone;
  for (OsUsbFind* p = a_plist->LinkGetFirstAndLock("COsUsbProbePnpList::Online", __FILE__, __LINE__, true); p;
       p = a_plist->LinkGetNext(p)) {
    if (a_blSkipRemoved && p->u32Pnp == OS_USBMONITORACTION_REMOVED) continue;
    if (!Matches(*p, a_s.walk.selected.osusbfind, blIgnoreWire)) continue;
    OsUsbFind d = *p;
    d.u32Pnp = 0;
    d.posusbinfo = nullptr;
    if (d.szDeviceFileName[0]) {
      Change(cur.szDeviceFileName, d.szDeviceFileName);
      COsDeviceList::Update(a_pwork, &d);
      u32Marked |= OS_USBWIRE_USB;
    } else if (d.eosusbwire == OS_USBWIRE_ETHER && d.szMdnsName[0]) {
      if ((u32Marked & OS_USBWIRE_USB) || a_u32Kept == OS_USBWIRE_USB) continue;
      Change(cur.szMdnsName, d.szMdnsName);
      COsDeviceList::Update(a_pwork, &d);
      u32Marked |= OS_USBWIRE_ETHER;
    } else if (d.eosusbwire == OS_USBWIRE_WIFI && d.szMdnsName[0]) {
      if ((u32Marked & (OS_USBWIRE_USB | OS_USBWIRE_ETHER)) || a_u32Kept == OS_USBWIRE_USB ||
          a_u32Kept == OS_USBWIRE_ETHER)
        continue;
      Change(cur.szMdnsName, d.szMdnsName);
      COsDeviceList::Update(a_pwork, &d);
      u32Marked |= OS_USBWIRE_WIFI;
    } else if (!d.szIpDns[0]) {
      OSLOG(OS_LOG_ERROR, "Not sure how we got here...");
    } else {
      if (u32Marked == kNone && (a_u32Kept == kNone || a_u32Kept == OS_USBPIPE_STATICIP)) {
        Change(cur.szIpDns, d.szIpDns);
        u32Marked |= OS_USBPIPE_STATICIP;
      }
      COsDeviceList::Update(a_pwork, &d);
    }
  }
  a_plist->LinkUnlock();
  return u32Marked;
}

// The wires of the list's matching devices that are marked removed.
uint32_t RemovedWires(COsDeviceList* a_plist, const ProbePnpListState& a_s) {
  const bool blIgnoreWire = OsUsbProbeCfgNumber(OS_CFGTAG_FORCE_ONLINEIGNOREWIRE) != 0;
  uint32_t u32 = kNone;
  for (OsUsbFind* p = a_plist->LinkGetFirstAndLock("COsUsbProbePnpList::Online", __FILE__, __LINE__, true); p;
       p = a_plist->LinkGetNext(p))
    if (p->u32Pnp == OS_USBMONITORACTION_REMOVED && Matches(*p, a_s.walk.selected.osusbfind, blIgnoreWire))
      u32 |= p->eosusbwire;
  a_plist->LinkUnlock();
  return u32;
}

// A device list of the text, or null (logged).
COsDeviceList* LoadOnlineList(const char* a_szText) {
  COsDeviceList* posdevicelist = new (std::nothrow) COsDeviceList();
  if (!posdevicelist) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return nullptr;
  }
  const EOSSTS eossts = posdevicelist->Load(true, a_szText);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Load failed...%d <%.512s>", (int)eossts, a_szText);
    delete posdevicelist;
    return nullptr;
  }
  return posdevicelist;
}

void DeleteList(COsDeviceList* a_posdevicelist) {
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)a_posdevicelist);
  delete a_posdevicelist;
}

void PnpReplaceAll(std::string* a_pstr, const char* a_szFrom, const char* a_szTo) {
  const size_t sizetFrom = strlen(a_szFrom), sizetTo = strlen(a_szTo);
  for (size_t at = a_pstr->find(a_szFrom); at != std::string::npos; at = a_pstr->find(a_szFrom, at + sizetTo))
    a_pstr->replace(at, sizetFrom, a_szTo);
}

// The state kept: on line as last seen.
bool Keep(const ProbePnpListState& a_s, OsUsbFind* a_posusbfind) {
  if (!a_s.iFound) return false;
  if (a_posusbfind) *a_posusbfind = a_s.current;
  return true;
}

}  // namespace

bool COsUsbProbePnpList::Online(OsUsbFind* a_posusbfind, COsFile* a_posfileMonitor) {
  if (!m_pstate) return false;
  ProbePnpListState& s = *m_pstate;
  char szPath[512] = "";
  if (a_posfileMonitor) a_posfileMonitor->MonitorGetInfo(nullptr, szPath, sizeof(szPath), nullptr, nullptr, nullptr);
  OsUsbFind work = s.current;
  uint32_t u32Marked = kNone;
  if (strstr(szPath, ".pnp.list")) {
    // A model's own PnP list: the service's whole view of the model.
    // Only the service's (root's) or this user's list.
    char* szText = OsUsbServiceReadTrusted(szPath, 10000);
    if (!szText) {
      OSLOG(OS_LOG_DEBUG, "OsFileReadFile failed...<%s>", szPath);
      return false;
    }
    COsDeviceList* posdevicelist = LoadOnlineList(szText);
    OSMEMFREE(szText);
    if (!posdevicelist) return false;
    u32Marked = UseDevices(posdevicelist, s, kNone, false, &work);
    DeleteList(posdevicelist);
    if (u32Marked == kNone) {
      s.iFound = 0;
      return false;
    }
  } else {
    // pnp.list: the change since the last poll, once the writer is done.
    g_pfnOsUsbProbeSleep(1000);
    if (a_posusbfind) memset(a_posusbfind, 0, sizeof(*a_posusbfind));
    memset(s.szText, 0, sizeof(s.szText));
    if (!s.posusbpnplist || s.posusbpnplist->Poll(s.szText, kOsUsbProbePnpText - 1) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> Poll failed...");
      s.iFound = 0;
      return false;
    }
    if (!s.szText[0]) return Keep(s, a_posusbfind);
    std::string strText(s.szText);
    PnpReplaceAll(&strText, "pnpchange>", "devicelist>");
    PnpReplaceAll(&strText, "</folder>", "</folder><zpscannerservice>true</zpscannerservice>");
    if (strText.size() >= kOsUsbProbePnpText) {
      OSLOG(OS_LOG_ERROR, "Load failed...%d <%.512s>", (int)OS_STS_FAIL, strText.c_str());
      return false;
    }
    COsDeviceList* posdevicelist = LoadOnlineList(strText.c_str());
    if (!posdevicelist) return false;
    const uint32_t u32Removed = RemovedWires(posdevicelist, s);
    const uint32_t u32Kept =
        s.iFound && !(s.current.eosusbwire & u32Removed) ? (uint32_t)s.current.eosusbwire : kNone;
    u32Marked = UseDevices(posdevicelist, s, u32Kept, true, &work);
    DeleteList(posdevicelist);
    if (u32Marked == kNone) {
      if (u32Removed == kNone) return Keep(s, a_posusbfind);
      s.iFound = 0;
      return false;
    }
  }
  s.iFound = 1;
  if (a_posusbfind) *a_posusbfind = work;
  COsDeviceList::Update(&s.current, &work);
  return true;
}
