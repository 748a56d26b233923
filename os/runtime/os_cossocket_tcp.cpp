// os_cossocket_tcp.cpp: the TCP transport of COsSocket (IPv4).
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosstring.h"
#include "os_cossocket_impl.h"
#include "os_costhread.h"
#include "os_fs.h"

namespace {

// The kernel's socket tables (/proc/net/tcp, tcp6): about 150 bytes a
// socket, so this bounds a machine with some 400,000 of them.
constexpr size_t kSocketTableMax = 64u << 20;
// The descriptors of a process looked at, at most (far above its limit).
constexpr size_t kHeldFilesMax = 1u << 20;
// A process's /proc/<pid>/stat line (its command name is at most 64 bytes).
constexpr size_t kProcStatMax = 64u << 10;

// Parses a decimal port (0-65535); false for anything else.
bool ParsePort(const char* a_szPort, uint16_t* a_pu16Port) {
  if (!a_szPort || !*a_szPort) return false;
  char* szEnd = nullptr;
  errno = 0;
  const long lPort = strtol(a_szPort, &szEnd, 10);
  if (errno || szEnd == a_szPort || *szEnd || lPort < 0 || lPort > 65535) return false;
  *a_pu16Port = (uint16_t)lPort;
  return true;
}

// One end of a socket as /proc/net/tcp prints it ("0100007F:1F90"), or as
// /proc/net/tcp6 prints an IPv4 address mapped into IPv6
// ("0000000000000000FFFF00000100007F:1F90"): the IPv4 address in the
// file's byte order and the port. False for any other end.
bool ParseListedEnd(const char* a_szEnd, uint32_t* a_pu32Addr, unsigned int* a_puPort) {
  static const char s_szMapped[] = "0000000000000000FFFF0000";
  const size_t sizetMapped = sizeof(s_szMapped) - 1;
  const char* szColon = strchr(a_szEnd, ':');
  if (!szColon) return false;
  const size_t sizetAddr = (size_t)(szColon - a_szEnd);
  if (sizetAddr == 8 + sizetMapped && strncmp(a_szEnd, s_szMapped, sizetMapped) == 0) a_szEnd += sizetMapped;
  else if (sizetAddr != 8) return false;
  char szAddr[9];
  memcpy(szAddr, a_szEnd, 8);
  szAddr[8] = '\0';
  char* szStop = nullptr;
  const unsigned long ulAddr = strtoul(szAddr, &szStop, 16);
  if (*szStop) return false;
  const unsigned long ulPort = strtoul(szColon + 1, &szStop, 16);
  if (szStop == szColon + 1 || ulPort > 65535) return false;
  *a_pu32Addr = (uint32_t)ulAddr;
  *a_puPort = (unsigned int)ulPort;
  return true;
}

// Whether a listed end is the address and port of a_psin.
bool SameEnd(uint32_t a_u32Addr, unsigned int a_uPort, const struct sockaddr_in* a_psin) {
  return a_u32Addr == a_psin->sin_addr.s_addr && a_uPort == ntohs(a_psin->sin_port);
}

// The loopback socket whose local end is a_psinLocal and remote end
// a_psinRemote as the kernel's socket diagnostics find it by its addresses
// (one hash lookup; a socket of IPv6 connected to an IPv4 address is found
// too): its owner and its inode. False when the lookup fails or finds none.
bool DiagLoopbackSocket(const struct sockaddr_in* a_psinLocal, const struct sockaddr_in* a_psinRemote,
                        unsigned long* a_pulUid, unsigned long* a_pulInode) {
  const int iFd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (iFd < 0) return false;
  // The answer is at hand at once; a second bounds a kernel that never gives it.
  struct timeval tv = {1, 0};
  setsockopt(iFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  struct {
    struct nlmsghdr nlh;
    struct inet_diag_req_v2 req;
  } request;
  memset(&request, 0, sizeof(request));
  request.nlh.nlmsg_len = sizeof(request);
  request.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.nlh.nlmsg_flags = NLM_F_REQUEST;
  request.req.sdiag_family = AF_INET;
  request.req.sdiag_protocol = IPPROTO_TCP;
  request.req.idiag_states = ~0u;
  request.req.id.idiag_sport = a_psinLocal->sin_port;
  request.req.id.idiag_dport = a_psinRemote->sin_port;
  request.req.id.idiag_src[0] = a_psinLocal->sin_addr.s_addr;
  request.req.id.idiag_dst[0] = a_psinRemote->sin_addr.s_addr;
  request.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  struct sockaddr_nl snl;
  memset(&snl, 0, sizeof(snl));
  snl.nl_family = AF_NETLINK;
  // One answer, a few hundred bytes; a longer one is cut and refused below.
  alignas(struct nlmsghdr) char achReply[8192];
  ssize_t sReply = -1;
  if (sendto(iFd, &request, sizeof(request), 0, (struct sockaddr*)&snl, sizeof(snl)) == (ssize_t)sizeof(request)) {
    do {
      sReply = recv(iFd, achReply, sizeof(achReply), 0);
    } while (sReply < 0 && errno == EINTR);
  }
  close(iFd);
  const struct nlmsghdr* pnlh = (const struct nlmsghdr*)achReply;
  if (sReply < (ssize_t)sizeof(*pnlh) || !NLMSG_OK(pnlh, (size_t)sReply) || pnlh->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      pnlh->nlmsg_len < NLMSG_LENGTH(sizeof(struct inet_diag_msg)))
    return false;
  const struct inet_diag_msg* pmsg = (const struct inet_diag_msg*)NLMSG_DATA(pnlh);
  if (pmsg->id.idiag_sport != a_psinLocal->sin_port || pmsg->id.idiag_dport != a_psinRemote->sin_port) return false;
  *a_pulUid = pmsg->idiag_uid;
  *a_pulInode = pmsg->idiag_inode;
  return true;
}

// The same from /proc/net/tcp or (a socket of IPv6 connected to an IPv4
// address) /proc/net/tcp6, for a kernel without the diagnostics: every
// listed socket is read, some milliseconds of the kernel's time each pass.
bool ScannedLoopbackSocket(const struct sockaddr_in* a_psinLocal, const struct sockaddr_in* a_psinRemote,
                           unsigned long* a_pulUid, unsigned long* a_pulInode) {
  for (const char* szFile : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::string strTable;
    if (OsFsReadSystem(szFile, kSocketTableMax, &strTable) < 0) continue;
    bool blFound = false;
    for (size_t sizetAt = 0; !blFound && sizetAt < strTable.size();) {
      const size_t sizetEnd = std::min(strTable.find('\n', sizetAt), strTable.size());
      // A line is at most 511 bytes of the table (a longer one is no socket's).
      const std::string strLine = strTable.substr(sizetAt, std::min(sizetEnd - sizetAt, (size_t)511));
      sizetAt = sizetEnd + 1;
      const char* szLine = strLine.c_str();
      char szLocal[64], szRemote[64];
      unsigned long ulUid = 0, ulInode = 0;
      // "sl: local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
      if (sscanf(szLine, " %*u: %63s %63s %*X %*X:%*X %*X:%*X %*X %lu %*u %lu", szLocal, szRemote, &ulUid,
                 &ulInode) != 4)
        continue;
      uint32_t u32Local = 0, u32Remote = 0;
      unsigned int uLocal = 0, uRemote = 0;
      if (ParseListedEnd(szLocal, &u32Local, &uLocal) && ParseListedEnd(szRemote, &u32Remote, &uRemote) &&
          SameEnd(u32Local, uLocal, a_psinLocal) && SameEnd(u32Remote, uRemote, a_psinRemote)) {
        *a_pulUid = ulUid;
        *a_pulInode = ulInode;
        blFound = true;
      }
    }
    if (blFound) return true;
  }
  return false;
}

// The loopback socket whose local end is a_psinLocal and remote end
// a_psinRemote: its owner and its inode. The inode is 0 for a socket no
// process holds any more (closed, and a closed one reads as root's whoever
// made it). False when it is not there. The lookup by its addresses comes
// first: the listing took the kernel some 7 ms a pass on a machine of many
// sockets (262,144 hash slots walked), twice for a socket only tcp6 lists,
// once for every client a server took, and a crowd of clients waited for it
// in turn.
bool ListedLoopbackSocket(const struct sockaddr_in* a_psinLocal, const struct sockaddr_in* a_psinRemote,
                          unsigned long* a_pulUid, unsigned long* a_pulInode) {
  return DiagLoopbackSocket(a_psinLocal, a_psinRemote, a_pulUid, a_pulInode) ||
         ScannedLoopbackSocket(a_psinLocal, a_psinRemote, a_pulUid, a_pulInode);
}

// The inode of the loopback socket whose local end is a_psinLocal and remote
// end a_psinRemote; 0 when it is not listed or no process holds it.
unsigned long LoopbackSocketInode(const struct sockaddr_in* a_psinLocal, const struct sockaddr_in* a_psinRemote) {
  unsigned long ulUid = 0, ulInode = 0;
  return ListedLoopbackSocket(a_psinLocal, a_psinRemote, &ulUid, &ulInode) ? ulInode : 0;
}

// Whether the process (0: this one) has the socket of that inode open.
bool ProcessHoldsSocket(uint64_t a_u64Pid, unsigned long a_ulInode) {
  char szDir[64];
  snprintf(szDir, sizeof(szDir), "/proc/%llu/fd", (unsigned long long)(a_u64Pid ? a_u64Pid : (uint64_t)getpid()));
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, szDir, 0, 0);
  if (iDir < 0) return false;
  std::vector<OsFsEntry> vecEntry;
  const int iListed = OsFsListAt(iDir, kHeldFilesMax, &vecEntry);
  close(iDir);
  if (iListed < 0 && iListed != -E2BIG) return false;
  char szWant[64];
  snprintf(szWant, sizeof(szWant), "socket:[%lu]", a_ulInode);
  for (const OsFsEntry& entry : vecEntry) {
    char szLink[384];
    std::string strTarget;
    snprintf(szLink, sizeof(szLink), "%s/%s", szDir, entry.strName.c_str());
    if (OsFsReadSystem(szLink, 63, &strTarget, OS_FSSYS_LINK) > 0 && strTarget == szWant) return true;
  }
  return false;
}

// Whether the client of the accepted descriptor is the child or this process.
bool ClientIsOurs(int a_iFd, const struct sockaddr_in* a_psinPeer, uint64_t a_u64Child) {
  struct sockaddr_in sinLocal;
  socklen_t socklenLocal = sizeof(sinLocal);
  if (getsockname(a_iFd, (struct sockaddr*)&sinLocal, &socklenLocal) != 0) return false;
  unsigned long ulInode = LoopbackSocketInode(a_psinPeer, &sinLocal);
  return ulInode && (ProcessHoldsSocket(a_u64Child, ulInode) || ProcessHoldsSocket(0, ulInode));
}

// Whether the started program has ended (gone, or a zombie not yet reaped).
bool ChildEnded(uint64_t a_u64Child) {
  char szPath[64];
  snprintf(szPath, sizeof(szPath), "/proc/%llu/stat", (unsigned long long)a_u64Child);
  std::string strStat;
  if (OsFsReadSystem(szPath, kProcStatMax, &strStat) < 0) return true;
  // The first 511 bytes hold the state after the command's name.
  strStat.resize(std::min(strStat.size(), (size_t)511));
  const char* pszState = strrchr(strStat.c_str(), ')');
  return pszState && (pszState[1] == ' ') && (pszState[2] == 'Z' || pszState[2] == 'X');
}

// The longest single wait of an accept for a started program: between
// waits it looks whether the program has ended.
constexpr unsigned int kChildLookMs = 250;

}  // namespace

bool COsSocketImpl::TakeSelectCancel() {
  return __atomic_exchange_n(&m_p->u32SelectCancel, 0u, __ATOMIC_SEQ_CST) != 0;
}

// ---- Create, Connect, Listen, Accept -------------------------------------------------------

EOSSTS COsSocketImpl::TcpCreate(const char* a_szAddr, const char* a_szPort) {
  COsString::SStrCpy(m_p->szAddress, 512, a_szAddr ? a_szAddr : "127.0.0.1");
  uint16_t u16Port = 0;
  memset(&m_p->sockaddrin, 0, sizeof(m_p->sockaddrin));
  m_p->sockaddrin.sin_family = AF_INET;
  m_p->iListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_p->iListen < 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> create: socket failed...");
    Close(false);
    return OS_STS_FAIL;
  }
  int iOn = 1;
  if (setsockopt(m_p->iListen, SOL_SOCKET, SO_KEEPALIVE, &iOn, sizeof(iOn)) != 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> create: setsockopt failed...");
    Close(false);
    return OS_STS_FAIL;
  }
  // ---- Added for the log collector ----
  // A server that makes a new listening socket on its port for every client
  // must be able to bind while earlier clients' accepted connections still
  // use the port. Linux never lets two sockets listen on one port with it.
  (void)setsockopt(m_p->iListen, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof(iOn));
  // ---- end ----
  if (!ParsePort(a_szPort, &u16Port) || inet_pton(AF_INET, m_p->szAddress, &m_p->sockaddrin.sin_addr) != 1) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> create: bind failed...");
    Close(false);
    return OS_STS_FAIL;
  }
  m_p->sockaddrin.sin_port = htons(u16Port);
  if (bind(m_p->iListen, (struct sockaddr*)&m_p->sockaddrin, sizeof(m_p->sockaddrin)) != 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> create: bind failed...");
    Close(false);
    return OS_STS_FAIL;
  }
  socklen_t socklen = sizeof(m_p->sockaddrin);
  if (getsockname(m_p->iListen, (struct sockaddr*)&m_p->sockaddrin, &socklen) != 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> create: getsockname failed...");
    Close(false);
    return OS_STS_FAIL;
  }
  m_p->u16Port = ntohs(m_p->sockaddrin.sin_port);
  OSLOGSOCK(OS_LOG_DEBUG, "sock>>> sin_family:%d sin_port:%04x sin_addr.s_addr:%08x", (int)m_p->sockaddrin.sin_family,
            (unsigned)m_p->sockaddrin.sin_port, (unsigned)m_p->sockaddrin.sin_addr.s_addr);
  return OS_STS_SUCCESS;
}

EOSSTS COsSocketImpl::TcpConnect(const char* a_szAddr, const char* a_szPort, bool a_blLogFailure) {
  COsString::SStrCpy(m_p->szAddress, 512, a_szAddr ? a_szAddr : "127.0.0.1");
  m_p->iConnected = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_p->iConnected < 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> connect: socket failed...");
    return OS_STS_FAIL;
  }
  uint16_t u16Port = 0;
  memset(&m_p->sockaddrin, 0, sizeof(m_p->sockaddrin));
  m_p->sockaddrin.sin_family = AF_INET;
  bool blOk = ParsePort(a_szPort, &u16Port) && inet_pton(AF_INET, m_p->szAddress, &m_p->sockaddrin.sin_addr) == 1;
  m_p->u16Port = u16Port;
  m_p->sockaddrin.sin_port = htons(u16Port);
  if (blOk) {
    int iRc;
    do {
      iRc = connect(m_p->iConnected, (struct sockaddr*)&m_p->sockaddrin, sizeof(m_p->sockaddrin));
    } while (iRc != 0 && errno == EINTR);
    blOk = iRc == 0;
  }
  if (!blOk) {
    if (a_blLogFailure)
      OSLOGSOCK(OS_LOG_ERROR, "sock>>> connect: connect failed...");
    else
      OSLOGSOCK(OS_LOG_DEBUG, "sock>>> connect: connect failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsSocketImpl::Listen(int a_iBacklog) {
  if (m_p->u32Type != OS_SOCKETTYPE_TCP) {
    if (m_p->u32Type >= 3 && m_p->u32Type <= 8) return OS_STS_SUCCESS;
    OSLOGSOCK(OS_LOG_ASSERT, "Unsupported...%d", (int)m_p->u32Type);
    return OS_STS_FAIL;
  }
  if (m_p->iListen < 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> listen: must call SocketCreate() first...");
    return OS_STS_BADARG;
  }
  if (listen(m_p->iListen, a_iBacklog) != 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> listen: listen failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// Waits for the next client on the listening socket and accepts it; the
// listening socket stays open. 0 with the new descriptor and its peer;
// OS_STS_ACCESSDENIED a loopback client of another user (closed).
EOSSTS COsSocketImpl::TcpAcceptNext(unsigned int a_u32Milliseconds, int* a_piFd, struct sockaddr_in* a_psinPeer,
                                    bool a_blQuietTimeout) {
  if (m_p->iListen < 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: must call SocketCreate() first...");
    return OS_STS_BADARG;
  }
  signal(SIGPIPE, SIG_IGN);
  if (a_u32Milliseconds) {
    int iReadable = 0;
    EOSSTS eossts = Select(true, false, a_u32Milliseconds, &iReadable, nullptr, true);
    if (eossts == OS_STS_TIMEOUT) {
      if (!a_blQuietTimeout)
        OSLOGSOCK(OS_LOG_ERROR, "Select timeout on %d %d...", (int)a_u32Milliseconds, (int)m_p->u16Port);
      return eossts;
    }
    if (eossts != OS_STS_SUCCESS) {
      OSLOGSOCK(OS_LOG_ERROR, "Select failed on %d %d...", (int)a_u32Milliseconds, (int)m_p->u16Port);
      return eossts;
    }
  }
  socklen_t socklen = sizeof(*a_psinPeer);
  int iFd;
  do {
    iFd = accept4(m_p->iListen, (struct sockaddr*)a_psinPeer, &socklen, SOCK_CLOEXEC);
  } while (iFd < 0 && errno == EINTR);
  if (iFd < 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: accept failed...%d %d", (int)a_u32Milliseconds, (int)m_p->u16Port);
    return OS_STS_FAIL;
  }
  // A loopback link is the machine's own business: only a client whose
  // socket a process of this user still holds is taken, as a local file of
  // this user would refuse another's. One of another user, one already
  // closed (its owner can no longer be told: a closed socket reads as
  // root's) and one not listed are refused.
  if ((ntohl(a_psinPeer->sin_addr.s_addr) >> 24) == 127) {
    struct sockaddr_in sinLocal;
    socklen_t socklenLocal = sizeof(sinLocal);
    unsigned long ulUid = 0, ulInode = 0;
    const bool blListed = getsockname(iFd, (struct sockaddr*)&sinLocal, &socklenLocal) == 0 &&
                          ListedLoopbackSocket(a_psinPeer, &sinLocal, &ulUid, &ulInode) && ulInode != 0;
    if (!blListed || ulUid != (unsigned long)geteuid()) {
      if (blListed)
        OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: client of another user refused...%lu", ulUid);
      else
        OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: client refused, its owner unknown (closed, or not listed)...");
      close(iFd);
      return OS_STS_ACCESSDENIED;
    }
  }
  const int iFlags = fcntl(iFd, F_GETFL, 0);
  if (iFlags >= 0) fcntl(iFd, F_SETFL, iFlags | O_NONBLOCK);
  *a_piFd = iFd;
  return OS_STS_SUCCESS;
}

EOSSTS COsSocketImpl::TcpAccept(unsigned int a_u32Milliseconds, uint64_t a_u64Child) {
  int iFd = -1;
  struct sockaddr_in sinPeer;
  const int64_t i64Deadline = OsSocketNowMs() + a_u32Milliseconds;
  unsigned int u32Wait = a_u32Milliseconds;
  for (;;) {
    // A port on the loopback is open to every local process: a client of
    // another user, or one that is not the started program, is closed and
    // the wait goes on for the one expected, within the same time. A started
    // program that ends first ends the wait.
    if (a_u64Child && ChildEnded(a_u64Child)) {
      OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: the started program ended before it connected...");
      return OS_STS_GONE;
    }
    const bool blSlice = a_u64Child && (!a_u32Milliseconds || u32Wait > kChildLookMs);
    EOSSTS eossts = TcpAcceptNext(blSlice ? kChildLookMs : u32Wait, &iFd, &sinPeer, blSlice);
    if (eossts == OS_STS_TIMEOUT && blSlice) eossts = OS_STS_ACCESSDENIED;  // only a look: wait on
    if (eossts == OS_STS_SUCCESS) {
      if (!a_u64Child || ClientIsOurs(iFd, &sinPeer, a_u64Child)) break;
      OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: client that is not the started program refused...");
      close(iFd);
      iFd = -1;
    } else if (eossts != OS_STS_ACCESSDENIED) {
      return eossts;
    }
    if (a_u32Milliseconds) {
      const int64_t i64Left = i64Deadline - OsSocketNowMs();
      if (i64Left <= 0) {
        OSLOGSOCK(OS_LOG_ERROR, "Select timeout on %d %d...", (int)a_u32Milliseconds, (int)m_p->u16Port);
        return OS_STS_TIMEOUT;
      }
      u32Wait = (unsigned int)i64Left;
    }
  }
  close(m_p->iListen);
  m_p->iListen = -1;
  m_p->iConnected = iFd;
  m_p->sockaddrin = sinPeer;
  return OS_STS_SUCCESS;
}

EOSSTS COsSocketImpl::AcceptInto(COsSocketImpl* a_possocketimpl, unsigned int a_u32Milliseconds) {
  OsSocketRecord* pAccepted = a_possocketimpl ? a_possocketimpl->m_p : nullptr;
  if (m_p->u32Type != OS_SOCKETTYPE_TCP || !pAccepted || a_possocketimpl == this ||
      pAccepted->u32Type != OS_SOCKETTYPE_NONE) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: needs a listening TCP socket and an unused one...");
    return OS_STS_BADARG;
  }
  int iFd = -1;
  struct sockaddr_in sinPeer;
  const EOSSTS eossts = TcpAcceptNext(a_u32Milliseconds, &iFd, &sinPeer, false);
  if (eossts == OS_STS_ACCESSDENIED) return OS_STS_FAIL;
  if (eossts != OS_STS_SUCCESS) return eossts;
  pAccepted->u32Type = OS_SOCKETTYPE_TCP;
  COsString::SStrCpy(pAccepted->szAddress, 512, m_p->szAddress);
  pAccepted->u16Port = m_p->u16Port;
  pAccepted->iConnected = iFd;
  pAccepted->sockaddrin = sinPeer;
  return OS_STS_SUCCESS;
}

// ---- The wait ------------------------------------------------------------------------------------

EOSSTS COsSocketImpl::Select(bool a_blRead, bool a_blWrite, unsigned int a_u32Milliseconds, int* a_piReadable,
                             int* a_piWritable, bool a_blLog) {
  if (a_piReadable) *a_piReadable = 0;
  if (a_piWritable) *a_piWritable = 0;
  const uint32_t u32Type = m_p->u32Type;
  if (u32Type >= 3 && u32Type <= 5) return OS_STS_SUCCESS;
  if (u32Type != OS_SOCKETTYPE_TCP) {
    OSLOGSOCK(OS_LOG_ASSERT, "Unsupported...%d", (int)u32Type);
    return OS_STS_FAIL;
  }
  const int iFd = m_p->iConnected >= 0 ? m_p->iConnected : m_p->iListen;
  if (iFd < 0) {
    if (a_blLog) OSLOGSOCK(OS_LOG_ERROR, "sock>>> select: must open a socket first...");
    return OS_STS_BADARG;
  }
  int64_t i64Remaining = a_u32Milliseconds ? (int64_t)a_u32Milliseconds : 1;
  while (i64Remaining > 0) {
    const int iSlice = i64Remaining >= 1000 ? 1000 : (int)i64Remaining;
    struct pollfd pollfd;
    pollfd.fd = iFd;
    pollfd.events = (short)((a_blRead ? POLLIN : 0) | (a_blWrite ? POLLOUT : 0) | POLLPRI);
    pollfd.revents = 0;
    const int iRc = poll(&pollfd, 1, iSlice);
    if (TakeSelectCancel()) return OS_STS_CANCEL;
    if (iRc < 0) {
      if (errno == EINTR) continue;
      if (a_blLog) OSLOGSOCK(OS_LOG_ERROR, "sock>>> select: select failed...");
      return OS_STS_FAIL;
    }
    if (iRc > 0) {
      // An ended or failed connection reads as readable: the receive tells.
      if (a_piReadable && a_blRead && (pollfd.revents & (POLLIN | POLLHUP | POLLERR))) *a_piReadable = 1;
      if (a_piWritable && (pollfd.revents & POLLOUT)) *a_piWritable = 1;
      return OS_STS_SUCCESS;
    }
    i64Remaining -= 1000;
  }
  OSLOGSOCK(OS_LOG_DEBUG, "sock>>> select: select timeout...");
  return OS_STS_TIMEOUT;
}

// ---- Read and Write -------------------------------------------------------------------------------

EOSSTS COsSocketImpl::TcpRead(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead,
                              unsigned int a_u32Milliseconds, unsigned int a_u32Trace, bool a_blQuiet) {
  if (m_p->iConnected < 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> read: must open a socket first...");
    return OS_STS_BADARG;
  }
  if (!a_pvBuffer || !a_sizetBuffer) return OS_STS_BADARG;
  if (a_u32Milliseconds) {
    OSLOGSOCK(OS_LOG_DEBUG, ">>> socket Select(read,%d,%d)", (int)a_u32Milliseconds, (int)a_u32Trace);
    int iReadable = 0;
    EOSSTS eossts = Select(true, false, a_u32Milliseconds, &iReadable, nullptr, true);
    if (eossts == OS_STS_TIMEOUT) {
      OSLOGSOCK(OS_LOG_ERROR, "Select timeout on %d...%d %d", (int)m_p->u16Port, (int)a_u32Trace,
                (int)a_u32Milliseconds);
      return OS_STS_TIMEOUT;
    }
    if (eossts == OS_STS_CANCEL) {
      OSLOGSOCK(OS_LOG_ERROR, "Cancel on %d...%d %d, turning it into a disconnect...", (int)m_p->u16Port,
                (int)a_u32Trace, (int)a_u32Milliseconds);
      return OS_STS_DISCONNECTED;
    }
    if (eossts != OS_STS_SUCCESS) {
      if (a_blQuiet)
        OSLOGSOCK(OS_LOG_DEBUG, "Select failed on %d...%d", (int)m_p->u16Port, (int)eossts);
      else
        OSLOGSOCK(OS_LOG_ERROR, "Select failed on %d...%d", (int)m_p->u16Port, (int)eossts);
      return eossts;
    }
  }
  memset(a_pvBuffer, 0, a_sizetBuffer);
  ssize_t sRc;
  do {
    sRc = recv(m_p->iConnected, a_pvBuffer, a_sizetBuffer, 0);
  } while (sRc < 0 && errno == EINTR);
  if (sRc < 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> read: recv failed...");
    return OS_STS_DISCONNECTED;
  }
  if (sRc == 0) {
    OSLOGSOCK(OS_LOG_DEBUG, "The remote process has died...");
    return OS_STS_GONE;
  }
  if (a_psizetRead) *a_psizetRead = (size_t)sRc;
  return OS_STS_SUCCESS;
}

EOSSTS COsSocketImpl::TcpWrite(const void* a_pvBytes, size_t a_sizetBytes, size_t* a_psizetWritten,
                               unsigned int a_u32Milliseconds, bool a_blLogFailure) {
  if (m_p->iConnected < 0) {
    if (a_blLogFailure) OSLOGSOCK(OS_LOG_ERROR, "sock>>> write: must open a socket first...");
    return OS_STS_BADARG;
  }
  if (!a_pvBytes && a_sizetBytes) return OS_STS_BADARG;
  // A send may take only part of the bytes (the accepted side does not
  // block): go on until all are taken, waiting for room in between.
  const bool blForever = a_u32Milliseconds == 0 || a_u32Milliseconds == OS_WAIT_FOREVER;
  const int64_t i64Deadline = OsSocketNowMs() + (int64_t)a_u32Milliseconds;
  const char* pchBytes = (const char*)a_pvBytes;
  size_t sizetSent = 0;
  while (sizetSent < a_sizetBytes) {
    const ssize_t sRc = send(m_p->iConnected, pchBytes + sizetSent, a_sizetBytes - sizetSent, MSG_NOSIGNAL);
    if (sRc > 0) {
      sizetSent += (size_t)sRc;
      continue;
    }
    if (sRc < 0 && errno == EINTR) continue;
    if (sRc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (__atomic_load_n(&m_p->u32SelectCancel, __ATOMIC_SEQ_CST)) return OS_STS_CANCEL;
      const int64_t i64Left = i64Deadline - OsSocketNowMs();
      if (!blForever && i64Left <= 0) {
        if (a_blLogFailure) OSLOGSOCK(OS_LOG_ERROR, "sock>>> write: send timeout...%u", a_u32Milliseconds);
        return OS_STS_TIMEOUT;
      }
      struct pollfd pollfd;
      pollfd.fd = m_p->iConnected;
      pollfd.events = POLLOUT;
      pollfd.revents = 0;
      poll(&pollfd, 1, (blForever || i64Left > 1000) ? 1000 : (int)i64Left);
      continue;
    }
    if (a_blLogFailure) OSLOGSOCK(OS_LOG_ERROR, "sock>>> write: send failed...");
    return OS_STS_DISCONNECTED;
  }
  if (a_psizetWritten) *a_psizetWritten = sizetSent;
  return OS_STS_SUCCESS;
}

// ---- Buffer sizes and Close --------------------------------------------------------------------------

EOSSTS COsSocketImpl::SetBufferSizes(uint64_t a_u64Send, uint64_t a_u64Receive) {
  if (m_p->u32Type >= 3 && m_p->u32Type <= 8) return OS_STS_SUCCESS;
  if (m_p->u32Type != OS_SOCKETTYPE_TCP) {
    OSLOGSOCK(OS_LOG_ASSERT, "Unsupported...%d", (int)m_p->u32Type);
    return OS_STS_FAIL;
  }
  int iSend = 0, iReceive = 0;
  socklen_t socklen = sizeof(int);
  if (getsockopt(m_p->iConnected, SOL_SOCKET, SO_SNDBUF, &iSend, &socklen) != 0 ||
      (socklen = sizeof(int), getsockopt(m_p->iConnected, SOL_SOCKET, SO_RCVBUF, &iReceive, &socklen)) != 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> setbuffersizes: getsockopt failed...");
    return OS_STS_FAIL;
  }
  iSend = a_u64Send > 0x7FFFFFFF ? 0x7FFFFFFF : (int)a_u64Send;
  iReceive = a_u64Receive > 0x7FFFFFFF ? 0x7FFFFFFF : (int)a_u64Receive;
  if (setsockopt(m_p->iConnected, SOL_SOCKET, SO_SNDBUF, &iSend, sizeof(iSend)) != 0 ||
      setsockopt(m_p->iConnected, SOL_SOCKET, SO_RCVBUF, &iReceive, sizeof(iReceive)) != 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> setbuffersizes: setsockopt failed...");
    return OS_STS_FAIL;
  }
  uint64_t u64Send = 0, u64Receive = 0;
  return GetBufferSizes(&u64Send, &u64Receive);
}

EOSSTS COsSocketImpl::GetBufferSizes(uint64_t* a_pu64Send, uint64_t* a_pu64Receive) {
  if (m_p->u32Type >= 3 && m_p->u32Type <= 8) return OS_STS_SUCCESS;
  if (m_p->u32Type != OS_SOCKETTYPE_TCP) {
    OSLOGSOCK(OS_LOG_ASSERT, "Unsupported...%d", (int)m_p->u32Type);
    return OS_STS_FAIL;
  }
  static const int s_aiOption[2] = {SO_SNDBUF, SO_RCVBUF};
  uint64_t* apu64[2] = {a_pu64Send, a_pu64Receive};
  for (int i = 0; i < 2; i++) {
    if (!apu64[i]) continue;
    *apu64[i] = 0;
    int iValue = 0;
    socklen_t socklen = sizeof(iValue);
    if (getsockopt(m_p->iConnected, SOL_SOCKET, s_aiOption[i], &iValue, &socklen) != 0) {
      OSLOGSOCK(OS_LOG_ERROR, "sock>>> setbuffersizes: getsockopt failed...");
      return OS_STS_FAIL;
    }
    *apu64[i] = (uint64_t)(unsigned)iValue;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsSocketImpl::TcpClose(bool a_blGraceful, unsigned int a_u32PeerWaitMs) {
  if (m_p->iConnected < 0) return OS_STS_SUCCESS;
  if (a_blGraceful) {
    shutdown(m_p->iConnected, SHUT_WR);
    // The peer's end (or anything it sends) within the wait asked for.
    const int64_t i64Deadline = OsSocketNowMs() + a_u32PeerWaitMs;
    for (int64_t i64Left = a_u32PeerWaitMs; i64Left > 0; i64Left = i64Deadline - OsSocketNowMs()) {
      struct pollfd pollfd = {m_p->iConnected, POLLIN, 0};
      const int iRc = poll(&pollfd, 1, (int)(i64Left < 1000 ? i64Left : 1000));
      if (iRc > 0 || (iRc < 0 && errno != EINTR)) break;
    }
    CancelSelect();
    unsigned int u32Delay = 5000;
    if (g_poscfg) {
      const char* szDelay = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_NETCLOSEDELAY);
      u32Delay = (szDelay && *szDelay) ? (unsigned int)strtoul(szDelay, COsCfg::GetThrowAwayPointer(), 0) : 3000;
    }
    int iReadable = 0;
    Select(true, false, u32Delay, &iReadable, nullptr, false);
  } else {
    shutdown(m_p->iConnected, SHUT_RDWR);
    CancelSelect();
  }
  return OS_STS_SUCCESS;
}
