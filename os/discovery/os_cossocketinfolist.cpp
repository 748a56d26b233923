// os_cossocketinfolist.cpp: the adapter list of the NIC layer.
#include "os_cossocketinfolist.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <new>

#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosdnsnics_state.h"

namespace {

// An entry stays at least this long before a scan may find it gone.
constexpr int64_t kKeepSeconds = 5;

// Whole seconds, so an age of 5 computed from two calls can be a little over 4 real seconds: added
// at 10.9 (stored as 10), looked at from 15.0 (15).
int64_t NowSeconds() { return (int64_t)time(nullptr); }

// Leaves the multicast group through the entry's own receive socket, so the callers run it before
// OsDnsNicsCloseSockets. An entry of another family is left alone without a log line.
void DropMembership(const SocketInfoList* p) {
  const SocketInfo& si = p->socketinfo;
  if (si.i32Family == AF_INET) {
    char szAddress[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &si.sockaddrin.sin_addr, szAddress, sizeof(szAddress));
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> mdns remove nic index=%u desc=%s ipv4=%s port=5353", si.u32InterfaceIndex,
          si.szDescription, szAddress);
    // 0 stands for "no socket" here, not for a descriptor; such an entry never joined a group, so
    // logging it is all there is to do.
    if (!p->iSocketReceive) return;
    struct ip_mreq mreq = {};
    // The mDNS group of IPv4. The interface is named by its own address here, where the IPv6
    // branch names it by index.
    mreq.imr_multiaddr.s_addr = inet_addr("224.0.0.251");
    mreq.imr_interface = si.sockaddrin.sin_addr;
    if (setsockopt(p->iSocketReceive, IPPROTO_IP, IP_DROP_MEMBERSHIP, &mreq, sizeof(mreq)) != 0 && g_poslog &&
        g_poslog->GetIsMdns())
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> setsockopt(IP_DROP_MEMBERSHIP) failed: %u %s", si.u32InterfaceIndex,
            si.szDescription);
  } else if (si.i32Family == AF_INET6) {
    char szAddress[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &si.sockaddrin6.sin6_addr, szAddress, sizeof(szAddress));
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> mdns remove nic index=%u desc=%s ipv6=%s port=5353", si.u32InterfaceIndex,
          si.szDescription, szAddress);
    if (!p->iSocketReceive) return;
    struct ipv6_mreq mreq6 = {};
    inet_pton(AF_INET6, "ff02::fb", &mreq6.ipv6mr_multiaddr);
    mreq6.ipv6mr_interface = si.u32InterfaceIndex;
    if (setsockopt(p->iSocketReceive, IPPROTO_IPV6, IPV6_DROP_MEMBERSHIP, &mreq6, sizeof(mreq6)) != 0)
      OSLOG(OS_LOG_ERROR, "usbpnp>>> setsockopt(IPV6_DROP_MEMBERSHIP) failed: %u %s", si.u32InterfaceIndex,
            si.szDescription);
  }
}

}  // namespace

int64_t (*g_pfnOsDnsNicsNow)() = NowSeconds;

// The allocation may fail without an exception. The methods that use the list test m_poslnk, so
// the object then acts as an empty list that accepts nothing.
COsSocketInfoList::COsSocketInfoList()
    : m_poslnk(new (std::nothrow) COsLnk(sizeof(SocketInfoList), 64)) {
  if (!m_poslnk) OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
}

COsSocketInfoList::~COsSocketInfoList() {
  if (!m_poslnk) return;
  // No DropMembership here: closing a socket makes the kernel leave its groups. The entries
  // themselves go with the list below.
  for (SocketInfoList* p = GetFirstAndLock("COsSocketInfoList::~COsSocketInfoList", __FILE__, __LINE__); p;
       p = GetNext(p))
    OsDnsNicsCloseSockets(p);
  Unlock();
  delete m_poslnk;
}

// The descriptors are copied as plain numbers, so after a successful Add the entry is the one
// whose sockets Remove, RemoveAllUnusedAdapters or the destructor close. Duplicates are not looked
// for here.
bool COsSocketInfoList::Add(const SocketInfoList* a_psocketinfolist) {
  if (!m_poslnk || !a_psocketinfolist) return false;
  SocketInfoList socketinfolist = *a_psocketinfolist;
  socketinfolist.i64TimeAdded = g_pfnOsDnsNicsNow();
  socketinfolist.u8AdapterFound = 1;
  return m_poslnk->Add(&socketinfolist);
}

void COsSocketInfoList::Remove(const SocketInfoList* a_psocketinfolist, bool a_blLocked) {
  if (!m_poslnk || !a_psocketinfolist) return;
  // A caller that holds the lock goes straight to COsLnk with (false, true) in place of the
  // wrapper's (true, false), and the Unlock at the end is skipped to match.
  SocketInfoList* p = a_blLocked ? (SocketInfoList*)m_poslnk->GetFirstAndLock(
                                       "COsSocketInfoList::Remove", __FILE__, __LINE__, false, true)
                                 : GetFirstAndLock("COsSocketInfoList::Remove", __FILE__, __LINE__);
  for (; p; p = GetNext(p)) {
    if (p->socketinfo.u32InterfaceIndex != a_psocketinfolist->socketinfo.u32InterfaceIndex) continue;
    DropMembership(p);
    OsDnsNicsCloseSockets(p);
    // The entry is gone after this, so the break must follow before the loop asks for GetNext(p).
    // An adapter with two addresses loses one entry per call.
    m_poslnk->Remove(p, false, false);
    break;
  }
  if (!a_blLocked) Unlock();
}

// The last step of a scan: ClearAllAdapterFound clears the flags, SetAdapterFound marks what the
// scan meets again, and what is still clear goes here.
bool COsSocketInfoList::RemoveAllUnusedAdapters(void (*a_pfnCallback)(void*, SocketInfoList*), void* a_pvArgument,
                                                bool* a_pblChanged) {
  if (!m_poslnk) return true;
  SocketInfoList* p = GetFirstAndLock("COsSocketInfoList::RemoveAllUnusedAdapters", __FILE__, __LINE__);
  while (p) {
    if (p->u8AdapterFound) {
      p = GetNext(p);
      continue;
    }
    SocketInfoList socketinfolist = *p;
    // Runs with the lock held and before the sockets are closed, so the descriptors in the copy
    // are still open during the call, but not after it.
    if (a_pfnCallback) a_pfnCallback(a_pvArgument, &socketinfolist);
    // Not Remove(copy): that takes the first entry of the index, which may be
    // another address of the same adapter.
    DropMembership(p);
    OsDnsNicsCloseSockets(p);
    m_poslnk->Remove(p, false, false);
    // Set, never cleared, so the caller has to start it at false.
    if (a_pblChanged) *a_pblChanged = true;
    // The removed entry cannot lead to the next one, so the walk restarts at the head. With A
    // found, B stale and C found it visits A, B, then A, C and ends.
    p = (SocketInfoList*)m_poslnk->GetFirstAndLock("COsSocketInfoList::RemoveAllUnusedAdapters", __FILE__,
                                                   __LINE__, false, true);
  }
  Unlock();
  return true;
}

// An entry added at 100 keeps its flag at 104 and loses it at 105, so a younger entry survives a
// sweep even when the scan did not meet it.
void COsSocketInfoList::ClearAllAdapterFound() {
  if (!m_poslnk) return;
  const int64_t i64Now = g_pfnOsDnsNicsNow();
  for (SocketInfoList* p = GetFirstAndLock("COsSocketInfoList::ClearAllAdapterFound", __FILE__, __LINE__); p;
       p = GetNext(p))
    if (i64Now - p->i64TimeAdded >= kKeepSeconds) p->u8AdapterFound = 0;
  Unlock();
}

// Takes no lock and writes through the pointer, so it must be an entry of a walk under the lock;
// marking a copy changes nothing in the list.
void COsSocketInfoList::SetAdapterFound(SocketInfoList* a_psocketinfolist) {
  if (a_psocketinfolist) a_psocketinfolist->u8AdapterFound = 1;
}

void COsSocketInfoList::SetCast(const SocketInfoList* a_psocketinfolist, uint32_t a_u32Cast) {
  if (!m_poslnk || !a_psocketinfolist) return;
  for (SocketInfoList* p = GetFirstAndLock("COsSocketInfoList::SetCast", __FILE__, __LINE__); p; p = GetNext(p)) {
    if (p->socketinfo.u32InterfaceIndex == a_psocketinfolist->socketinfo.u32InterfaceIndex) {
      // Bits add up: multicast (1) and later unicast (2) give 3. Only the first entry of the index
      // collects them.
      p->u32Cast |= a_u32Cast;
      break;
    }
  }
  Unlock();
}

void COsSocketInfoList::SetUnicast(SocketInfoList* a_psocketinfolist, bool a_blUnicast) {
  if (a_psocketinfolist) a_psocketinfolist->u8UnicastSent = a_blUnicast ? 1 : 0;
}

// Without a list this answers null and takes no lock, and Unlock then does nothing, so callers can
// pair the two without a check.
SocketInfoList* COsSocketInfoList::GetFirstAndLock(const char* a_szTag, const char* a_szFile, int a_iLine) {
  if (!m_poslnk) return nullptr;
  return (SocketInfoList*)m_poslnk->GetFirstAndLock(a_szTag, a_szFile, a_iLine, true, false);
}

SocketInfoList* COsSocketInfoList::GetNext(SocketInfoList* a_psocketinfolist) {
  return m_poslnk ? (SocketInfoList*)m_poslnk->GetNext(a_psocketinfolist) : nullptr;
}

void COsSocketInfoList::Unlock() {
  if (m_poslnk) m_poslnk->Unlock();
}
