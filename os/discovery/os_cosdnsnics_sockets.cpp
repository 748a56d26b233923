// os_cosdnsnics_sockets.cpp: the multicast DNS sockets of one adapter entry.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "os_coscfg_keys.h"
#include "os_coslog.h"
#include "os_cosusb_folders.h"
#include "os_cosdnsnics_state.h"

namespace {

// Opens, sets up and closes the pair of UDP sockets through which one adapter entry takes part in
// multicast DNS. One socket is bound to the mDNS port and joined to the group for receiving; the
// other stays unbound and is tied to the adapter for sending. The family openers stop at the first
// required step that fails and leave the half-open pair to their caller, which closes it. An entry
// therefore ends with both sockets or with neither, zero meaning none. The integer settings reader
// here also serves the sending code.
constexpr uint16_t kMdnsPort = 5353;

// One socket option; false (logged with the message when given) on failure.
bool Option(int a_iSocket, int a_iLevel, int a_iName, const void* a_pv, socklen_t a_len, const char* a_szMessage,
            const SocketInfo& a_si, int a_iLogLevel = OS_LOG_ERROR) {
  if (setsockopt(a_iSocket, a_iLevel, a_iName, a_pv, a_len) == 0) return true;
  if (a_szMessage) OSLOG(a_iLogLevel, a_szMessage, a_si.u32InterfaceIndex, a_si.szDescription);
  return false;
}

bool OpenIpv4(SocketInfoList* p, int a_iHops) {
  const SocketInfo& si = p->socketinfo;
  const int iOne = 1;
  // The IPv4 multicast options are given as single bytes, so only hop counts from 0 to 255 arrive
  // unchanged.
  const unsigned char u8Hops = (unsigned char)a_iHops, u8Loop = 1;
  p->iSocketReceive = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (p->iSocketReceive <= 0) {
    p->iSocketReceive = 0;
    OSLOG(OS_LOG_ERROR, "usbpnp>>> socket failed: %u %s", si.u32InterfaceIndex, si.szDescription);
    return false;
  }
  const int r = p->iSocketReceive;
  // Must come before bind. Each adapter entry binds the same port, and another mDNS program on the
  // host may hold it too; without address reuse the second bind would fail.
  if (!Option(r, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof(iOne), "usbpnp>>> setsockopt(SO_REUSEADDR) failed: %u %s", si))
    return false;
  Option(r, SOL_SOCKET, SO_REUSEPORT, &iOne, sizeof(iOne), nullptr, si);
  if (!Option(r, IPPROTO_IP, IP_MULTICAST_TTL, &u8Hops, sizeof(u8Hops),
              "usbpnp>>> setsockopt(IP_MULTICAST_TTL) failed: %u %s", si) ||
      !Option(r, IPPROTO_IP, IP_MULTICAST_LOOP, &u8Loop, sizeof(u8Loop),
              "usbpnp>>> setsockopt(IP_MULTICAST_LOOP) failed: %u %s", si))
    return false;
  struct sockaddr_in sin = {};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(kMdnsPort);
  // The address is left at zero, meaning any. Bound to the adapter's own address, the socket would
  // not get datagrams addressed to the group on Linux.
  if (bind(r, (struct sockaddr*)&sin, sizeof(sin)) != 0) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> setsockopt(bind) failed: %u %s", si.u32InterfaceIndex, si.szDescription);
    return false;
  }
  struct ip_mreq mreq = {};
  mreq.imr_multiaddr.s_addr = inet_addr("224.0.0.251");
  // IPv4 picks the adapter for the membership by its address, so the entry's address must be
  // filled in before the sockets are opened.
  mreq.imr_interface = si.sockaddrin.sin_addr;
  if (setsockopt(r, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0) {
    // Unlike the other required steps, a failed join is logged only when mDNS logging is on; the
    // result is still false.
    if (g_poslog && g_poslog->GetIsMdns())
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> setsockopt(IP_ADD_MEMBERSHIP) failed: %u %s", si.u32InterfaceIndex,
            si.szDescription);
    return false;
  }
  // Without a bind, the system gives this socket a port of its own at the first send. Responders
  // can answer directly to that port, which is why Read watches this socket as well.
  p->iSocketSend = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (p->iSocketSend <= 0) {
    p->iSocketSend = 0;
    OSLOG(OS_LOG_ERROR, "usbpnp>>> socket failed: %u %s", si.u32InterfaceIndex, si.szDescription);
    return false;
  }
  const int s = p->iSocketSend;
  // These two may fail without harm to the result: the system's defaults are one hop and loopback
  // on.
  Option(s, IPPROTO_IP, IP_MULTICAST_TTL, &u8Hops, sizeof(u8Hops), nullptr, si);
  Option(s, IPPROTO_IP, IP_MULTICAST_LOOP, &u8Loop, sizeof(u8Loop), nullptr, si);
  // Required, because otherwise the routing table picks the outgoing interface and the queries of
  // several entries could all leave through the same adapter.
  return Option(s, IPPROTO_IP, IP_MULTICAST_IF, &si.sockaddrin.sin_addr, sizeof(si.sockaddrin.sin_addr),
                "usbpnp>>> setsockopt(IP_MULTICAST_IF) failed: %u %s", si);
}

bool OpenIpv6(SocketInfoList* p, int a_iHops) {
  const SocketInfo& si = p->socketinfo;
  // The IPv6 options take whole ints where the IPv4 ones above were given bytes, so the two sets
  // of variables are not interchangeable.
  const int iOne = 1, iHops = a_iHops;
  const unsigned int uIndex = si.u32InterfaceIndex;
  p->iSocketReceive = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (p->iSocketReceive <= 0) {
    p->iSocketReceive = 0;
    OSLOG(OS_LOG_ERROR, "usbpnp>>> setsockopt(socket) failed: %u %s", si.u32InterfaceIndex, si.szDescription);
    return false;
  }
  const int r = p->iSocketReceive;
  // Reuse is not checked here as it is for IPv4; if it is refused and the port is taken, the bind
  // below reports it.
  Option(r, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof(iOne), nullptr, si);
  Option(r, SOL_SOCKET, SO_REUSEPORT, &iOne, sizeof(iOne), nullptr, si);
  if (!Option(r, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &iHops, sizeof(iHops),
              "usbpnp>>> setsockopt(IPV6_MULTICAST_HOPS) failed: %u %s", si) ||
      !Option(r, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &iOne, sizeof(iOne),
              "usbpnp>>> setsockopt(IPV6_MULTICAST_LOOP) failed: %u %s", si))
    return false;
  struct sockaddr_in6 sin6 = {};
  sin6.sin6_family = AF_INET6;
  sin6.sin6_port = htons(kMdnsPort);
  sin6.sin6_addr = in6addr_any;
  if (bind(r, (struct sockaddr*)&sin6, sizeof(sin6)) != 0) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> bind failed: %u %s", si.u32InterfaceIndex, si.szDescription);
    return false;
  }
  struct ipv6_mreq mreq6 = {};
  inet_pton(AF_INET6, "ff02::fb", &mreq6.ipv6mr_multiaddr);
  // IPv6 names the adapter by interface index, not by address. The group ff02::fb is link-local,
  // so it has a meaning only together with an interface.
  mreq6.ipv6mr_interface = uIndex;
  if (!Option(r, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &mreq6, sizeof(mreq6),
              "usbpnp>>> setsockopt(IPV6_ADD_MEMBERSHIP) failed: %u %s", si))
    return false;
  p->iSocketSend = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (p->iSocketSend <= 0) {
    p->iSocketSend = 0;
    OSLOG(OS_LOG_ERROR, "usbpnp>>> socket failed: %u %s", si.u32InterfaceIndex, si.szDescription);
    return false;
  }
  const int s = p->iSocketSend;
  Option(s, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &iHops, sizeof(iHops), nullptr, si);
  Option(s, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &iOne, sizeof(iOne), nullptr, si);
  return Option(s, IPPROTO_IPV6, IPV6_MULTICAST_IF, &uIndex, sizeof(uIndex),
                "usbpnp>>> setsockopt(IPV6_MULTICAST_IF) failed: %u %s", si);
}

}  // namespace

int OsDnsNicsCfgInt(unsigned a_uTag, int a_iDefault) {
  char szValue[32];
  OsUsbCfgCopy(a_uTag, szValue, sizeof(szValue));
  // Only an empty setting gives the default. Text without a leading number gives 0: "250" yields
  // 250, "abc" yields 0, so callers must cope with zero and negative values.
  return szValue[0] ? atoi(szValue) : a_iDefault;
}

void OsDnsNicsCloseSockets(SocketInfoList* a_psocketinfolist) {
  if (a_psocketinfolist->iSocketReceive > 0) close(a_psocketinfolist->iSocketReceive);
  if (a_psocketinfolist->iSocketSend > 0) close(a_psocketinfolist->iSocketSend);
  // Zeroing makes a second call harmless and keeps Read and Write from using a closed number that
  // the system may have given to another file.
  a_psocketinfolist->iSocketReceive = 0;
  a_psocketinfolist->iSocketSend = 0;
}

bool OsDnsNicsOpenSockets(SocketInfoList* a_psocketinfolist) {
  const int iHops = OsDnsNicsCfgInt(OS_CFGTAG_FORCE_MONITORSERVICEHOPS, 1);
  // Any family other than AF_INET is treated as IPv6.
  const bool blOpen = a_psocketinfolist->socketinfo.i32Family == AF_INET ? OpenIpv4(a_psocketinfolist, iHops)
                                                                         : OpenIpv6(a_psocketinfolist, iHops);
  if (!blOpen) OsDnsNicsCloseSockets(a_psocketinfolist);
  return blOpen;
}
