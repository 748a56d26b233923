// os_cosdnsnics_io.cpp: datagrams over all adapters (Read, Write) and the
// Wi-Fi auto-connect walk of the NIC layer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <cstring>

#include "os_coscfg_keys.h"
#include "os_cosdevicelist.h"
#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_costime.h"
#include "os_cosdnsnics.h"
#include "os_cosdnsnics_state.h"

namespace {

// Moves datagrams between the adapters' mDNS sockets and the caller, and checks ad hoc Wi-Fi
// records against stored profiles. Reading copies socket numbers out of the locked adapter list,
// waits with the list unlocked, then looks each adapter up again before taking its datagram
// through the shared receive buffer into the caller's list. Sending walks the adapter list under
// its lock and retries on each send socket. The walks in Write and AutoConnect look at the stored
// cancel reason, so an exit request shortens them.
constexpr int kMaxSockets = 64;

// A socket noted before the wait, with the index and family that find its adapter entry again
// afterwards. A pointer to the entry would not do, because the list is unlocked during the wait
// and the entry may be removed.
struct Collected {
  int iSocket;
  uint32_t u32Index;
  int32_t i32Family;
};

// Offset just past the name that starts at a_sizetAt, or 0 when it runs off the message.
size_t SkipName(const unsigned char* a_pu8, size_t a_sizetLength, size_t a_sizetAt) {
  // Each step jumps over a length byte and its label until the zero byte that ends the name. With
  // a five-letter label at offset 12, the walk goes 12, 18, finds the zero there and returns 19.
  // Zero can mean failure because a successful walk returns at least 1.
  while (a_sizetAt < a_sizetLength && a_sizetAt <= 65535) {
    const size_t sizetLabel = a_pu8[a_sizetAt];
    if (!sizetLabel) return a_sizetAt + 1;
    a_sizetAt += sizetLabel + 1;
  }
  return 0;
}

}  // namespace

bool COsDnsNics::Read(COsLnk* a_poslnkOut, int) {
  if (!m_p || !m_p->possocketinfolist || !a_poslnkOut) return false;
  Collected acollected[kMaxSockets];
  int iCount = 0;
  for (SocketInfoList* p = GetFirstAndLock("COsDnsNics::Read", __FILE__, __LINE__); p && iCount < kMaxSockets;
       p = GetNext(p)) {
    // Both sockets are watched, since answers sent straight to the send socket's own port never
    // reach the receive socket. Zero means no socket, and a number of FD_SETSIZE or more cannot be
    // put in an fd_set. The array holds 64 sockets, enough for 32 adapters with both.
    for (int iSocket : {p->iSocketReceive, p->iSocketSend})
      if (iSocket > 0 && iSocket < FD_SETSIZE && iCount < kMaxSockets)
        acollected[iCount++] = {iSocket, p->socketinfo.u32InterfaceIndex, p->socketinfo.i32Family};
  }
  Unlock();
  if (!iCount) return false;
  fd_set fdset;
  FD_ZERO(&fdset);
  int iMax = 0;
  for (int i = 0; i < iCount; i++) {
    FD_SET(acollected[i].iSocket, &fdset);
    if (acollected[i].iSocket > iMax) iMax = acollected[i].iSocket;
  }
  // There is no timeout, so the call blocks until a socket has something to report. That is why
  // the list was unlocked first: other threads can change it meanwhile.
  if (select(iMax + 1, &fdset, nullptr, nullptr, nullptr) < 0) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> select failed...");
    return false;
  }
  bool blAppended = false;
  for (int i = 0; i < iCount; i++) {
    if (!FD_ISSET(acollected[i].iSocket, &fdset)) continue;
    SocketInfoList entry;
    bool blFound = false;
    for (SocketInfoList* p = GetFirstAndLock("COsDnsNics::Read", __FILE__, __LINE__); p; p = GetNext(p)) {
      if (p->socketinfo.u32InterfaceIndex == acollected[i].u32Index &&
          p->socketinfo.i32Family == acollected[i].i32Family) {
        // The entry is copied so that its adapter record can still be used after Unlock. If the
        // adapter left the list during the wait, nothing is read for it.
        entry = *p;
        blFound = true;
        break;
      }
    }
    Unlock();
    if (!blFound) continue;
    // The buffer belongs to the shared state and holds one datagram at a time, so its content must
    // be copied out before the next turn of the loop overwrites it.
    const ssize_t sLength = recvfrom(acollected[i].iSocket, m_p->au8Receive, sizeof(m_p->au8Receive), 0, nullptr,
                                     nullptr);
    if (sLength < 0) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> recvfrom failed...");
      continue;
    }
    if (sLength == 0) continue;
    const size_t sizetLength = (size_t)sLength;
    // Once both kinds of answer have been noted for the adapter there is nothing more to learn,
    // and the parsing is skipped.
    if (entry.u32Cast != (OS_USBCAST_MULTICAST | OS_USBCAST_UNICAST)) {
      // The class field of the first question: its top bit asks for a unicast answer.
      const size_t sizetEnd = sizetLength > 12 ? SkipName(m_p->au8Receive, sizetLength, 12) : 0;
      // The first question starts after the 12-byte header; its name is followed by two bytes of
      // type and two of class. If the name ends at 19, the class is at 21 and 22 and the message
      // needs at least 23 bytes. A class of 0x8001 counts as unicast, 0x0001 as multicast.
      if (sizetEnd && sizetEnd - 1 <= 65530 && sizetEnd + 4 <= sizetLength) {
        const unsigned uClass = ((unsigned)m_p->au8Receive[sizetEnd + 2] << 8) | m_p->au8Receive[sizetEnd + 3];
        const bool blUnicast = (uClass & 0x8000) != 0;
        m_p->possocketinfolist->SetCast(&entry, blUnicast ? OS_USBCAST_UNICAST : OS_USBCAST_MULTICAST);
        if (g_poslog && g_poslog->GetIsMdns())
          OSLOG(OS_LOG_DEBUG, blUnicast ? "usbpnp>>> mdns QUERY REPLY...unicast (%d)"
                                        : "usbpnp>>> mdns QUERY REPLY...multicast (%d)",
                (int)entry.socketinfo.u32InterfaceIndex);
      }
    }
    OsDnsDatagram* pdatagram = (OsDnsDatagram*)a_poslnkOut->AddAndLock(nullptr, nullptr, true, false);
    // The list is unlocked on this path too; each way out after AddAndLock must do so.
    if (!pdatagram) {
      a_poslnkOut->Unlock();
      continue;
    }
    // A datagram of 512 bytes stays inline, one of 513 goes to the heap. The heap block then
    // belongs to whoever takes the entry from the list.
    if (sizetLength > sizeof(pdatagram->au8Inline)) {
      pdatagram->pu8Heap = (unsigned char*)OSMEMALLOC(sizetLength, "COsDnsNics::Read");
      if (!pdatagram->pu8Heap) {
        // The entry is already in the list, so it is taken out before unlocking; otherwise a
        // reader could meet a datagram without data.
        a_poslnkOut->Remove(pdatagram, false, false);
        a_poslnkOut->Unlock();
        OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemAlloc failed...");
        return false;
      }
      memcpy(pdatagram->pu8Heap, m_p->au8Receive, sizetLength);
    } else {
      memcpy(pdatagram->au8Inline, m_p->au8Receive, sizetLength);
    }
    pdatagram->u64Length = sizetLength;
    pdatagram->socketinfo = entry.socketinfo;
    a_poslnkOut->Unlock();
    blAppended = true;
  }
  return blAppended;
}

EOSSTS COsDnsNics::Write(const unsigned char* a_pu8Message, size_t a_sizetLength, bool a_blUnicast) {
  if (!m_p || !m_p->possocketinfolist || !a_pu8Message) return OS_STS_DISCONNECTED;
  const int iAttempts = OsDnsNicsCfgInt(OS_CFGTAG_FORCE_NETSENDTORETRIES, 50);
  const int iPause = OsDnsNicsCfgInt(OS_CFGTAG_FORCE_NETSENDTORETRYDELAY, 100);
  struct sockaddr_in sin = {};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(5353);
  sin.sin_addr.s_addr = inet_addr("224.0.0.251");
  struct sockaddr_in6 sin6 = {};
  sin6.sin6_family = AF_INET6;
  sin6.sin6_port = htons(5353);
  inet_pton(AF_INET6, "ff02::fb", &sin6.sin6_addr);
  EOSSTS eossts = OS_STS_SUCCESS;
  for (SocketInfoList* p = GetFirstAndLock("COsDnsNics::Write", __FILE__, __LINE__); p; p = GetNext(p)) {
    // An adapter listed without sockets is passed over and does not count as a failure.
    if (p->iSocketSend <= 0) continue;
    if (g_poslog && g_poslog->GetIsMdns())
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> mdns QUERY.........%s (index=%d uniflag=%d)",
            a_blUnicast ? "unicast" : "multicast", (int)p->socketinfo.u32InterfaceIndex, (int)p->u8UnicastSent);
    if (a_blUnicast) {
      // The flag is set before sending, so an adapter whose send fails is also left out of later
      // unicast rounds until the flag is cleared. The flag is all that a_blUnicast changes here:
      // the message goes to the group address either way.
      if (p->u8UnicastSent) continue;
      COsSocketInfoList::SetUnicast(p, true);
    }
    const bool blIpv4 = p->socketinfo.i32Family == AF_INET;
    bool blSent = false;
    // At least one attempt is made, even when the setting is zero or negative. With the defaults,
    // a dead adapter costs 50 attempts and 49 pauses, all with the adapter list locked.
    for (int iTry = 0; iTry < (iAttempts > 0 ? iAttempts : 1); iTry++) {
      if (iTry) {
        // The exit request is looked at only before a retry, so each remaining adapter still gets
        // its first attempt.
        if (m_p->eosdnscancel == OSDNS_CANCEL_EXIT) break;
        COsTime::Sleep(iPause);
      }
      // Neither destination names an interface; the multicast interface option set when the socket
      // was opened picks the adapter.
      const ssize_t s = blIpv4 ? sendto(p->iSocketSend, a_pu8Message, a_sizetLength, 0, (struct sockaddr*)&sin,
                                        sizeof(sin))
                               : sendto(p->iSocketSend, a_pu8Message, a_sizetLength, 0, (struct sockaddr*)&sin6,
                                        sizeof(sin6));
      if (s >= 0) {
        blSent = true;
        break;
      }
    }
    if (!blSent) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> sendto failed...<%s> <%s> <%s>", p->socketinfo.szFriendlyName,
            p->socketinfo.szIdentifier, p->socketinfo.osusbssidname.szName);
      // One failed adapter decides the result, but the loop goes on to the others.
      eossts = OS_STS_DISCONNECTED;
    }
  }
  Unlock();
  return eossts;
}

void COsDnsNics::AutoConnect() {
  if (!m_p) return;
  if (OsDnsNicsCfgInt(OS_CFGTAG_FORCE_NETAUTOCONNECT, 1) == 0) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> autoconnect is disabled...");
    return;
  }
  if (!m_p->posdevicelist) return;
  for (OsUsbFind* p = m_p->posdevicelist->LinkGetFirstAndLock("COsDnsNics::AutoConnect", __FILE__, __LINE__, true);
       p; p = m_p->posdevicelist->LinkGetNext(p)) {
    if (m_p->eosdnscancel == OSDNS_CANCEL_EXIT) {
      OSLOG(OS_LOG_DEBUG, "COsDnsNics::AutoConnect: exit detected...");
      // Leaves through break, not return, so that the device list is unlocked below.
      break;
    }
    if (p->eosusbwire != OS_USBWIRE_WIFI || strcmp(p->szSsidAdhoc, "true") != 0 || !m_p->poslnkProfiles) continue;
    OsDnsNicsProfile profile = {};
    memcpy(profile.szSsidHex, p->osusbssidname.szHex, sizeof(profile.szSsidHex));
    // A profile is only looked up: this system makes no connection.
    for (OsDnsNicsProfile* pprofile = (OsDnsNicsProfile*)m_p->poslnkProfiles->GetFirstAndLock(
             "COsDnsNics::AutoConnect", __FILE__, __LINE__, true, false);
         pprofile; pprofile = (OsDnsNicsProfile*)m_p->poslnkProfiles->GetNext(pprofile))
      if (!strcmp(pprofile->szSsidHex, profile.szSsidHex)) break;
    // Reached both after a match and at the end of the profiles. The profile list is locked inside
    // the device list's lock, so code that needs both should take them in this order.
    m_p->poslnkProfiles->Unlock();
  }
  m_p->posdevicelist->LinkUnlock();
}
