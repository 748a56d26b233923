// os_cosdnsnics.cpp: the NIC layer: construction, the adapter scan, the
// adapter lookups, cancelling and the network interface requests.
#include "os_cosdnsnics.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosnetclass.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"
#include "os_cosdnsnics_state.h"

namespace {

// The adapter scan runs at most once per this many seconds in the process.
constexpr int64_t kScanSeconds = 5;
// Shared by all NIC layers of the process. Zero means that no scan is on record, and NicsScanSsid
// sets it back to zero to get past the waiting time.
int64_t s_i64LastScan = 0;

// Relies on the caller's array being zeroed, since the first zero ends the list for IsForcedOut.
// Entries that are not positive numbers are skipped without leaving a gap: "3,x,0,5" is stored as
// 3, 5. Entries beyond kOsDnsNicsForced are ignored.
void ReadForcedIndexes(uint32_t* a_pu32Forced) {
  char szValue[256];
  OsUsbCfgCopy(OS_CFGTAG_FORCE_NETADAPTERINDEX, szValue, sizeof(szValue));
  int iCount = 0;
  char* pszSave = nullptr;
  for (char* psz = strtok_r(szValue, ",", &pszSave); psz && iCount < kOsDnsNicsForced;
       psz = strtok_r(nullptr, ",", &pszSave)) {
    const int iIndex = atoi(psz);
    if (iIndex > 0) a_pu32Forced[iCount++] = (uint32_t)iIndex;
  }
}

// An empty list restricts nothing. With 3 and 5 in the list, index 5 is kept and index 4 is left
// out.
bool IsForcedOut(const uint32_t* a_pu32Forced, uint32_t a_u32Index) {
  if (!a_pu32Forced[0]) return false;
  // if_nametoindex gives 0 when it cannot resolve a name, and such an adapter cannot be matched to
  // a forced one.
  if (!a_u32Index) return true;
  for (int i = 0; i < kOsDnsNicsForced && a_pu32Forced[i]; i++)
    if (a_pu32Forced[i] == a_u32Index) return false;
  return true;
}

// Only the address bytes count, 4 for IPv4 and 16 for IPv6. Port, scope and interface index play
// no part, and any other family never matches.
bool SameAddress(const SocketInfo& a, const SocketInfo& b) {
  if (a.i32Family != b.i32Family) return false;
  if (a.i32Family == AF_INET) return !memcmp(&a.sockaddrin.sin_addr, &b.sockaddrin.sin_addr, 4);
  if (a.i32Family == AF_INET6) return !memcmp(&a.sockaddrin6.sin6_addr, &b.sockaddrin6.sin6_addr, 16);
  return false;
}

// The adapter record of one address of getifaddrs.
void RecordOf(const struct ifaddrs* a_pifaddrs, SocketInfo* a_psocketinfo) {
  memset(a_psocketinfo, 0, sizeof(*a_psocketinfo));
  // The caller must have checked that ifa_addr is set and is IPv4 or IPv6, because everything that
  // is not AF_INET is copied below as an IPv6 address.
  a_psocketinfo->i32Family = a_pifaddrs->ifa_addr->sa_family;
  if (a_psocketinfo->i32Family == AF_INET)
    memcpy(&a_psocketinfo->sockaddrin, a_pifaddrs->ifa_addr, sizeof(a_psocketinfo->sockaddrin));
  else
    memcpy(&a_psocketinfo->sockaddrin6, a_pifaddrs->ifa_addr, sizeof(a_psocketinfo->sockaddrin6));
  a_psocketinfo->u32InterfaceIndex = if_nametoindex(a_pifaddrs->ifa_name);
  // What the system says the interface is, not how its name is spelt.
  a_psocketinfo->eosusbwire = COsNetClass::Classify(a_pifaddrs->ifa_name, nullptr);
}

}  // namespace

COsDnsNics::COsDnsNics(COsDeviceList* a_posdevicelist) {
  // Zeroed memory is the starting state: no scan done, no forced indexes, null pointers. As it
  // comes from calloc, the destructor releases it with free.
  m_p = (OsDnsNicsState*)calloc(1, sizeof(OsDnsNicsState));
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  // Borrowed from the caller; the destructor does not delete it.
  m_p->posdevicelist = a_posdevicelist;
  m_p->possocketinfolist = new (std::nothrow) COsSocketInfoList();
  if (!m_p->possocketinfolist) OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
  ReadForcedIndexes(m_p->au32Forced);
}

COsDnsNics::~COsDnsNics() {
  if (!m_p) return;
  // Comes first, so that the watcher is stopped before the lists are deleted.
  NetworkMonitorStop(nullptr);
  delete m_p->possocketinfolist;
  delete m_p->poslnkProfiles;
  free(m_p);
}

// Works by mark and sweep: all marks are cleared, each address the system still reports is marked
// through Find or added, and RemoveAllUnusedAdapters deals with the rest. Each path returns false,
// so a caller learns of changes through a_pblChanged alone.
bool COsDnsNics::UpdateList(bool* a_pblChanged, void (*a_pfnCallback)(void*, SocketInfoList*), void* a_pvArgument) {
  bool blChanged = false;
  if (a_pblChanged) *a_pblChanged = false;
  if (!m_p || !m_p->possocketinfolist) return false;
  if (m_p->eosdnscancel == OSDNS_CANCEL_EXIT) {
    OSLOG(OS_LOG_DEBUG, "COsDnsNics::UpdateList: exit detected...");
    return false;
  }
  // With a last scan at 100, a call at 103 is skipped and one at 105 scans. A call at 90 scans
  // too, so a clock that was set back does not block scanning.
  const int64_t i64Now = g_pfnOsDnsNicsNow();
  // A layer's first scan always runs: skipping it would leave the layer
  // without adapters (and every browser line ignored) until the next one.
  if (m_p->blScanned && s_i64LastScan && i64Now - s_i64LastScan < kScanSeconds && i64Now >= s_i64LastScan)
    return false;
  m_p->blScanned = true;
  s_i64LastScan = i64Now;
  m_p->possocketinfolist->ClearAllAdapterFound();
  struct ifaddrs* pifaddrs = nullptr;
  if (getifaddrs(&pifaddrs) != 0) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> getifaddrs failed...");
    // Leaves before the sweep on purpose: the marks were just cleared, so sweeping now would treat
    // adapters that are still present as gone.
    return false;
  }
  for (struct ifaddrs* p = pifaddrs; p; p = p->ifa_next) {
    // getifaddrs also lists interfaces without an address, with ifa_addr null, and families such
    // as packet sockets that RecordOf cannot hold.
    if (!p->ifa_addr || !p->ifa_name || (p->ifa_addr->sa_family != AF_INET && p->ifa_addr->sa_family != AF_INET6))
      continue;
    SocketInfo socketinfo;
    RecordOf(p, &socketinfo);
    // Not just a test: Find marks the entry as still present, which saves it from the sweep.
    if (Find(&socketinfo, nullptr)) continue;
    bool blAdded = false;
    // The flag is used and not the return value, because AddAdapter also returns true for an
    // adapter it skipped.
    AddAdapter(&socketinfo, &blAdded);
    blChanged = blChanged || blAdded;
  }
  freeifaddrs(pifaddrs);
  if (m_p->eosdnscancel == OSDNS_CANCEL_EXIT) {
    OSLOG(OS_LOG_DEBUG, "COsDnsNics::UpdateList: exit detected...");
    // An exit that came during the scan skips the sweep, but additions made so far are still
    // reported.
    if (a_pblChanged) *a_pblChanged = blChanged;
    return false;
  }
  m_p->possocketinfolist->RemoveAllUnusedAdapters(a_pfnCallback, a_pvArgument, &blChanged);
  if (a_pblChanged) *a_pblChanged = blChanged;
  return false;
}

// True means that nothing failed: the adapter was added, was already listed or is excluded by the
// forced indexes. Only a_pblAdded tells these apart.
bool COsDnsNics::AddAdapter(const SocketInfo* a_psocketinfo, bool* a_pblAdded) {
  if (a_pblAdded) *a_pblAdded = false;
  if (!m_p || !m_p->possocketinfolist || !a_psocketinfo) return false;
  if (Find(a_psocketinfo, nullptr)) return true;
  if (IsForcedOut(m_p->au32Forced, a_psocketinfo->u32InterfaceIndex)) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> ForceAdapterIndex skipping...%d", (int)a_psocketinfo->u32InterfaceIndex);
    return true;
  }
  if (a_psocketinfo->i32Family != AF_INET && a_psocketinfo->i32Family != AF_INET6) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> unrecognized family: %u %s", a_psocketinfo->u32InterfaceIndex,
          a_psocketinfo->szDescription);
    return false;
  }
  SocketInfoList socketinfolist;
  memset(&socketinfolist, 0, sizeof(socketinfolist));
  socketinfolist.socketinfo = *a_psocketinfo;
  // Discovery reads the browser's output, not these sockets: an adapter
  // whose sockets cannot be set up is still listed (without them), so its
  // scanners are found.
  OsDnsNicsOpenSockets(&socketinfolist);
  if (!m_p->possocketinfolist->Add(&socketinfolist)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> mdns add failed: %u %s", a_psocketinfo->u32InterfaceIndex,
          a_psocketinfo->szDescription);
    // The list did not take the entry, so its sockets would stay open if they were not closed
    // here. After a successful Add they must stay open, as the listed entry carries them.
    OsDnsNicsCloseSockets(&socketinfolist);
    return false;
  }
  if (a_pblAdded) *a_pblAdded = true;
  return true;
}

// Looks up by address and marks the match as found, so a call has an effect on the next sweep. The
// copy is optional and is made while the list is locked.
bool COsDnsNics::Find(const SocketInfo* a_psocketinfoKey, SocketInfo* a_psocketinfoCopy) {
  if (!m_p || !m_p->possocketinfolist || !a_psocketinfoKey) return false;
  bool blFound = false;
  for (SocketInfoList* p = GetFirstAndLock("COsDnsNics::Find", __FILE__, __LINE__); p; p = GetNext(p)) {
    if (!SameAddress(p->socketinfo, *a_psocketinfoKey)) continue;
    COsSocketInfoList::SetAdapterFound(p);
    if (a_psocketinfoCopy) *a_psocketinfoCopy = p->socketinfo;
    blFound = true;
    break;
  }
  Unlock();
  return blFound;
}

// Looks up by interface index without marking. An adapter with an IPv4 and an IPv6 address has two
// entries under one index, and the first in the list is returned.
bool COsDnsNics::FindSocketInfo(uint32_t a_u32InterfaceIndex, SocketInfo* a_psocketinfo) {
  if (!m_p || !m_p->possocketinfolist || !a_psocketinfo) return false;
  bool blFound = false;
  for (SocketInfoList* p = GetFirstAndLock("COsDnsNics::FindSocketInfo", __FILE__, __LINE__); p; p = GetNext(p)) {
    if (p->socketinfo.u32InterfaceIndex != a_u32InterfaceIndex) continue;
    *a_psocketinfo = p->socketinfo;
    blFound = true;
    break;
  }
  Unlock();
  return blFound;
}

void COsDnsNics::Remove(const SocketInfo* a_psocketinfo) {
  if (!m_p || !m_p->possocketinfolist || !a_psocketinfo) return;
  SocketInfoList socketinfolist;
  // The list's Remove takes a whole entry, so the adapter is wrapped in one whose other members
  // are zero.
  memset(&socketinfolist, 0, sizeof(socketinfolist));
  socketinfolist.socketinfo = *a_psocketinfo;
  m_p->possocketinfolist->Remove(&socketinfolist, false);
}

void COsDnsNics::Cancel(EOSDNSCANCEL a_eosdnscancel) {
  if (!m_p) return;
  // Exit is final: once it is set, a later reason does not replace it, and UpdateList refuses to
  // scan from then on. The watcher is stopped for every reason.
  if (m_p->eosdnscancel != OSDNS_CANCEL_EXIT) m_p->eosdnscancel = a_eosdnscancel;
  NetworkMonitorStop(nullptr);
}

// The time is that of the last "UpdateList" request, or 0 before the first. Without a state
// a_pi64Time is left untouched, so the caller should set it beforehand.
EOSDNSCANCEL COsDnsNics::CancelReason(int64_t* a_pi64Time) {
  if (!m_p) return OSDNS_CANCEL_NONE;
  if (a_pi64Time) *a_pi64Time = m_p->i64ScanRequest;
  return m_p->eosdnscancel;
}

// Hands back the time of the last request; the cancel reason stays as it is.
void COsDnsNics::CancelClear(int64_t* a_pi64Time) {
  if (m_p && a_pi64Time) *a_pi64Time = m_p->i64ScanRequest;
}

// Each call needs a matching Unlock, even when it returns null for an empty list. Without a list
// nothing is locked and Unlock does nothing.
SocketInfoList* COsDnsNics::GetFirstAndLock(const char* a_szTag, const char* a_szFile, int a_iLine) {
  return m_p && m_p->possocketinfolist ? m_p->possocketinfolist->GetFirstAndLock(a_szTag, a_szFile, a_iLine)
                                       : nullptr;
}

SocketInfoList* COsDnsNics::GetNext(SocketInfoList* a_psocketinfolist) {
  return m_p && m_p->possocketinfolist ? m_p->possocketinfolist->GetNext(a_psocketinfolist) : nullptr;
}

void COsDnsNics::Unlock() {
  if (m_p && m_p->possocketinfolist) m_p->possocketinfolist->Unlock();
}

bool COsDnsNics::NicsGet(char*, size_t) { return false; }

bool COsDnsNics::NicsSet(const char* a_sz1, const char* a_sz2) {
  // Null arguments are logged as "", since passing null to %s is undefined.
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsDnsNics::NicsSet: enter <%s> <%s>", a_sz1 ? a_sz1 : "", a_sz2 ? a_sz2 : "");
  return false;
}

bool COsDnsNics::NicsRevert(const char* a_sz1, const char* a_sz2) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsDnsNics::NicsRevert: enter <%s> <%s>", a_sz1 ? a_sz1 : "", a_sz2 ? a_sz2 : "");
  return false;
}

bool COsDnsNics::NicsScanSsid(const char* a_szCommand, const char* a_sz2, COsThread* a_posthread) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsDnsNics::NicsScanSsid: enter <%s> <%s> %p", a_szCommand ? a_szCommand : "",
        a_sz2 ? a_sz2 : "", (void*)a_posthread);
  // Only this exact word starts a scan; other commands are logged and still answered with true.
  if (m_p && a_szCommand && !strcmp(a_szCommand, "UpdateList")) {
    m_p->i64ScanRequest = g_pfnOsDnsNicsNow();
    // A refresh asked for: the adapters are scanned now (whatever the 5-second
    // rule says) and the NIC watcher runs on; cancelling would stop it until
    // the layer is made anew.
    if (m_p->eosdnscancel != OSDNS_CANCEL_EXIT) m_p->eosdnscancel = OSDNS_CANCEL_SCANSSID;
    // Zero makes the waiting-time test in UpdateList fail, so the call below scans at once. After
    // an exit cancel it still returns without scanning.
    s_i64LastScan = 0;
    UpdateList(nullptr, nullptr, nullptr);
  } else {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsDnsNics::NicsScanSsid: exit...");
  }
  return true;
}

void COsDnsNics::Dump() {}
