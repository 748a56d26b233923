// os_cossocket_http.cpp: HTTP requests through libcurl loaded at run time,
// ICMP echo, and host-name look-ups of COsSocket.
//
// libcurl is bound by name only (no headers needed): the option and info
// numbers below are the library's stable public values.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_cossocket.h"
#include "os_cossocket_impl.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costime.h"
#include "os_fs.h"

namespace {

// libcurl's public numbers.
constexpr long kCurlGlobalAll = 3;
constexpr int kCurloptWritedata = 10001;
constexpr int kCurloptUrl = 10002;
constexpr int kCurloptReaddata = 10009;
constexpr int kCurloptTimeout = 13;
constexpr int kCurloptPostfields = 10015;
constexpr int kCurloptCainfo = 10065;
constexpr int kCurloptHttpheader = 10023;
constexpr int kCurloptCustomrequest = 10036;
constexpr int kCurloptPost = 47;
constexpr int kCurloptFollowlocation = 52;
constexpr int kCurloptPostfieldsize = 60;
constexpr int kCurloptSslVerifypeer = 64;
constexpr int kCurloptMaxredirs = 68;
constexpr int kCurloptSslVerifyhost = 81;
constexpr int kCurloptNosignal = 99;
constexpr int kCurloptProtocols = 181;
constexpr int kCurloptRedirProtocols = 182;
constexpr int kCurloptWritefunction = 20011;
constexpr int kCurloptReadfunction = 20012;
constexpr int kCurloptNoprogress = 43;
constexpr int kCurloptXferinfodata = 10057;
constexpr int kCurloptXferinfofunction = 20219;
constexpr int kCurloptOpensocketfunction = 20163;
constexpr int kCurloptOpensocketdata = 10164;
constexpr int kCurloptClosesocketfunction = 20208;
constexpr int kCurloptClosesocketdata = 10209;
constexpr int kCurloptProtocolsStr = 10318;
constexpr int kCurloptRedirProtocolsStr = 10319;
constexpr long kCurlprotoHttpHttps = 1 | 2;
constexpr int kCurlinfoResponseCode = 0x200000 + 2;
constexpr int kCurleAbortedByCallback = 42;

constexpr unsigned int kMinTimeoutMs = 5000;
// The reply buffer starts so small and doubles as the reply needs, up to
// OSSOCKET_HTTPREPLY: a short answer costs a short block.
constexpr uint64_t kReplyFirst = 4096;

// libcurl's record of the address of a new connection (struct curl_sockaddr).
struct CurlSockaddr {
  int iFamily;
  int iSocktype;
  int iProtocol;
  unsigned int uAddrlen;
  struct sockaddr addr;
};

// Where the library is looked for when the key ForceLibcurl is empty; the
// last two are the versioned run-time names a plain system carries.
const char* const s_aszLibcurl[] = {
    "/usr/lib/x86_64-linux-gnu/libcurl.so", "/usr/lib64/libcurl.so",   "/usr/lib64/libcurl.so.7",
    "/usr/lib64/libcurl.so.6",              "/usr/lib64/libcurl.so.5", "/usr/lib64/libcurl.so.4",
    "/usr/lib64/libcurl.so.3",              "/usr/lib/libcurl.so",     "/usr/lib/libcurl.so.7",
    "/usr/lib/libcurl.so.6",                "/usr/lib/libcurl.so.5",   "/usr/lib/libcurl.so.4",
    "/usr/lib/libcurl.so.3",                "/usr/lib/x86_64-linux-gnu/libcurl.so.4",
};

// Entry points bound by name, with their places in the record.
struct CurlBinding {
  const char* szName;
  size_t sizetOffset;
};
#define CURL_BINDING(name, field) {name, offsetof(OsSocketHttp, field)}
const CurlBinding s_acurlbinding[] = {
    CURL_BINDING("curl_global_init", pfncurlglobalinit),
    CURL_BINDING("curl_easy_init", pfncurleasyinit),
    CURL_BINDING("curl_easy_strerror", pfncurleasystrerror),
    CURL_BINDING("curl_easy_setopt", pfncurleasysetopt),
    CURL_BINDING("curl_easy_perform", pfncurleasyperform),
    CURL_BINDING("curl_easy_getinfo", pfncurleasygetinfo),
    CURL_BINDING("curl_easy_cleanup", pfncurleasycleanup),
    CURL_BINDING("curl_slist_append", pfncurlslistappend),
    CURL_BINDING("curl_slist_free_all", pfncurlslistfreeall),
};
#undef CURL_BINDING

// Forgets every binding and the library handle.
void HttpForgetLibrary(OsSocketHttp* a_phttp) {
  if (a_phttp->pvLibrary) dlclose(a_phttp->pvLibrary);
  a_phttp->pvLibrary = nullptr;
  for (const CurlBinding& binding : s_acurlbinding)
    memset((char*)a_phttp + binding.sizetOffset, 0, sizeof(void*));
}

// The request body handed to the library as it asks for it.
size_t HttpBodyReader(char* a_pchBuffer, size_t a_sizetSize, size_t a_sizetCount, void* a_pvUser) {
  OsSocketHttp* phttp = (OsSocketHttp*)a_pvUser;
  if (!a_sizetSize || a_sizetCount > SIZE_MAX / a_sizetSize) return 0;
  uint64_t u64Want = (uint64_t)a_sizetSize * a_sizetCount;
  uint64_t u64Left = phttp->u64Body - phttp->u64BodyPos;
  uint64_t u64Copy = u64Want < u64Left ? u64Want : u64Left;
  if (u64Copy) memcpy(a_pchBuffer, phttp->puchBody + phttp->u64BodyPos, (size_t)u64Copy);
  phttp->u64BodyPos += u64Copy;
  return (size_t)u64Copy;
}

// Makes room for a_u64Need bytes (the terminating zero included) in the
// reply buffer, doubling it; false beyond OSSOCKET_HTTPREPLY or without
// memory. The buffer is zero-filled, so the byte after the fill stays zero.
bool HttpReplyRoom(OsSocketHttp* a_phttp, uint64_t a_u64Need) {
  if (a_u64Need <= a_phttp->u64ReplySize) return true;
  if (a_u64Need > OSSOCKET_HTTPREPLY) return false;
  uint64_t u64Size = a_phttp->u64ReplySize ? a_phttp->u64ReplySize : kReplyFirst;
  while (u64Size < a_u64Need) u64Size *= 2;
  if (u64Size > OSSOCKET_HTTPREPLY) u64Size = OSSOCKET_HTTPREPLY;
  char* pch = (char*)OSMEMALLOC(u64Size, "httpreply");
  if (!pch) return false;
  if (a_phttp->u64ReplyFill) memcpy(pch, a_phttp->pchReply, (size_t)a_phttp->u64ReplyFill);
  OSMEMFREE(a_phttp->pchReply);
  a_phttp->pchReply = pch;
  a_phttp->u64ReplySize = u64Size;
  return true;
}

// Appends a chunk of the reply; a chunk that would not fit with the
// terminating zero answers a short count, which fails the transfer. Without
// a reply buffer the bytes are dropped.
size_t HttpReplyWriter(char* a_pchData, size_t a_sizetSize, size_t a_sizetCount, void* a_pvUser) {
  OsSocketHttp* phttp = (OsSocketHttp*)a_pvUser;
  if (!a_sizetSize || a_sizetCount > SIZE_MAX / a_sizetSize) return 0;
  size_t sizetBytes = a_sizetSize * a_sizetCount;
  if (!phttp->pchReply) return sizetBytes;
  if (sizetBytes > OSSOCKET_HTTPREPLY - 1 - phttp->u64ReplyFill) {
    OSLOGSOCK(OS_LOG_ERROR, "reply does not fit...%llu", (unsigned long long)(phttp->u64ReplyFill + sizetBytes));
    return 0;
  }
  if (!HttpReplyRoom(phttp, phttp->u64ReplyFill + sizetBytes + 1)) {
    OSLOGSOCK(OS_LOG_ERROR, "OsMemAlloc failed...%llu", (unsigned long long)(phttp->u64ReplyFill + sizetBytes));
    return 0;
  }
  memcpy(phttp->pchReply + phttp->u64ReplyFill, a_pchData, sizetBytes);
  phttp->u64ReplyFill += sizetBytes;
  return sizetBytes;
}

// The connection of a transfer, kept so that a cancel from another thread
// can shut it down (which ends the library's wait at once).
int HttpOpenSocket(void* a_pvUser, int, CurlSockaddr* a_paddr) {
  OsSocketHttp* phttp = (OsSocketHttp*)a_pvUser;
  const int iFd = socket(a_paddr->iFamily, a_paddr->iSocktype | SOCK_CLOEXEC, a_paddr->iProtocol);
  if (iFd < 0) return -1;
  COsSync::SpinLock(&phttp->lCancel);
  phttp->iFd = iFd;
  phttp->blFd = true;
  if (phttp->blCancel) shutdown(iFd, SHUT_RDWR);
  COsSync::SpinUnlock(&phttp->lCancel);
  return iFd;
}

int HttpCloseSocket(void* a_pvUser, int a_iFd) {
  OsSocketHttp* phttp = (OsSocketHttp*)a_pvUser;
  COsSync::SpinLock(&phttp->lCancel);
  if (phttp->blFd && phttp->iFd == a_iFd) phttp->blFd = false;
  COsSync::SpinUnlock(&phttp->lCancel);
  return close(a_iFd);
}

bool HttpCancelled(OsSocketHttp* a_phttp) {
  COsSync::SpinLock(&a_phttp->lCancel);
  const bool bl = a_phttp->blCancel;
  COsSync::SpinUnlock(&a_phttp->lCancel);
  return bl;
}

// Asked by the library while the transfer runs (at least about once a
// second): non-zero ends it.
int HttpProgress(void* a_pvUser, int64_t, int64_t, int64_t, int64_t) {
  OsSocketHttp* phttp = (OsSocketHttp*)a_pvUser;
  if (HttpCancelled(phttp)) return 1;
  return phttp->pfnAbort && phttp->pfnAbort(phttp->pvAbort) != OS_STS_SUCCESS ? 1 : 0;
}

// Internet checksum (one's complement of the one's-complement sum of 16-bit
// words) over the bytes as they lie in memory.
uint16_t InternetChecksum(const void* a_pv, size_t a_sizet) {
  const uint8_t* puch = (const uint8_t*)a_pv;
  uint32_t u32Sum = 0;
  size_t ii = 0;
  for (; ii + 1 < a_sizet; ii += 2) {
    uint16_t u16;
    memcpy(&u16, puch + ii, 2);
    u32Sum += u16;
  }
  if (ii < a_sizet) u32Sum += puch[ii];
  while (u32Sum >> 16) u32Sum = (u32Sum & 0xFFFF) + (u32Sum >> 16);
  return (uint16_t)~u32Sum;
}

// The maker's own network: its internal domain, hosts and the developer
// marker folder below the home folder.
const char kInternalDomain[] = ".zunarpelmit.lan";
const char* const s_aszInternalHosts[] = {"buildserver.zunarpelmit.lan", "fileserver.zunarpelmit.lan"};
const char kDeveloperHost[] = "devserver.zunarpelmit.lan";
const char kDeveloperMarker[] = ".zunarpelmit-developer";

// True when anything has the marker's name in its folder (held by the
// chain of trust); the marker is never read.
bool MarkerPresent(const char* a_szPath) {
  OsFsCallerDir dir;
  if (OsFsOpenCallerDir(a_szPath, 0, &dir) != 0) return false;
  struct stat st;
  const bool bl = OsFsStatAt(dir.iDir, dir.szName, &st) == 0;
  close(dir.iDir);
  return bl;
}

uint32_t s_u32PingSequence = 0;
int32_t s_aiInternalNetwork[2] = {-1, -1};  // [developer flag]

}  // namespace

// ---- HTTP --------------------------------------------------------------------------------

void COsSocketImpl::HttpClose() {
  OsSocketHttp* phttp = &m_p->http;
  OSMEMFREE(phttp->pchReply);
  phttp->pchReply = nullptr;
  phttp->u64ReplySize = 0;
  phttp->u64ReplyFill = 0;
  HttpForgetLibrary(phttp);
}

void COsSocketImpl::HttpCancel() {
  OsSocketHttp* phttp = &m_p->http;
  COsSync::SpinLock(&phttp->lCancel);
  phttp->blCancel = true;
  if (phttp->blFd) shutdown(phttp->iFd, SHUT_RDWR);
  COsSync::SpinUnlock(&phttp->lCancel);
}

EOSSTS COsSocketImpl::HttpRequest(const char* a_szUrl, const char* a_szMethod, const void* a_pvBody,
                                  uint64_t a_u64Body, void** a_ppvReply, uint64_t* a_pu64Reply,
                                  unsigned int a_u32Milliseconds, EOSSTS (*a_pfnAbort)(void*), void* a_pvAbort,
                                  int* a_piHttpStatus) {
  if (m_p->blClosing) return OS_STS_CANCEL;
  OsSocketHttp* phttp = &m_p->http;
  if (a_ppvReply) *a_ppvReply = nullptr;
  if (a_pu64Reply) *a_pu64Reply = 0;
  // A reply buffer left by a failed request goes now.
  OSMEMFREE(phttp->pchReply);
  phttp->pchReply = nullptr;
  phttp->u64ReplySize = 0;
  phttp->u64ReplyFill = 0;
  // A cancel ends the request running when it comes, not a later one.
  COsSync::SpinLock(&phttp->lCancel);
  phttp->blCancel = false;
  phttp->blFd = false;
  COsSync::SpinUnlock(&phttp->lCancel);
  phttp->pfnAbort = a_pfnAbort;
  phttp->pvAbort = a_pvAbort;
  phttp->puchBody = nullptr;
  phttp->u64Body = 0;
  phttp->u64BodyPos = 0;
  if (!a_szUrl) {
    OSLOGSOCK(OS_LOG_ERROR, "bad argument...");
    return OS_STS_FAIL;
  }
  if (a_pvBody && a_u64Body) {
    phttp->puchBody = (const uint8_t*)a_pvBody;
    phttp->u64Body = a_u64Body;
  }
  if (a_ppvReply && a_pu64Reply) {
    if (!HttpReplyRoom(phttp, kReplyFirst)) {
      OSLOGSOCK(OS_LOG_ERROR, "OsMemAlloc failed...<%s>", a_szUrl);
      return OS_STS_FAIL;
    }
  }

  if (!phttp->pvLibrary) {
    const char* szForce = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_LIBCURL) : "";
    const char* szPath = szForce ? szForce : "";
    if (*szPath) {
      phttp->pvLibrary = dlopen(szPath, RTLD_LAZY);
    } else {
      // Each candidate is loaded directly: a missing one simply fails.
      for (const char* szCandidate : s_aszLibcurl) {
        phttp->pvLibrary = dlopen(szCandidate, RTLD_LAZY);
        if (!phttp->pvLibrary) continue;
        szPath = szCandidate;
        break;
      }
    }
    if (!phttp->pvLibrary) {
      OSLOGSOCK(OS_LOG_ERROR, "libcurl is not installed...<%s>", szPath);
      return OS_STS_FAIL;
    }
    for (const CurlBinding& binding : s_acurlbinding) {
      void* pv = dlsym(phttp->pvLibrary, binding.szName);
      if (!pv) {
        OSLOGSOCK(OS_LOG_ERROR, "libcurl can't load all functions...<%s>", szPath);
        HttpForgetLibrary(phttp);
        return OS_STS_FAIL;
      }
      memcpy((char*)phttp + binding.sizetOffset, &pv, sizeof(void*));
    }
    int iCode = phttp->pfncurlglobalinit(kCurlGlobalAll);
    if (iCode) {
      OSLOGSOCK(OS_LOG_ERROR, "m_pfncurlglobalinit failed...<%s>", phttp->pfncurleasystrerror(iCode));
      return OS_STS_FAIL;
    }
  }

  void* pvCurl = phttp->pfncurleasyinit();
  if (!pvCurl) {
    OSLOGSOCK(OS_LOG_ERROR, "curl_easy_init failed...");
    return OS_STS_FAIL;
  }
  auto setopt = phttp->pfncurleasysetopt;
  unsigned int u32Timeout = a_u32Milliseconds > kMinTimeoutMs ? a_u32Milliseconds : kMinTimeoutMs;
  setopt(pvCurl, kCurloptNosignal, 1L);
  setopt(pvCurl, kCurloptTimeout, (long)(u32Timeout / 1000));
  setopt(pvCurl, kCurloptUrl, a_szUrl);
  // A redirect is not followed: the answer is the one of the host asked (a
  // scanner that names another host gets its 3xx back as its status).
  setopt(pvCurl, kCurloptFollowlocation, 0L);
  setopt(pvCurl, kCurloptMaxredirs, 0L);
  // Only web protocols, and certificates checked.
  if (setopt(pvCurl, kCurloptProtocolsStr, "http,https") != 0) setopt(pvCurl, kCurloptProtocols, kCurlprotoHttpHttps);
  if (setopt(pvCurl, kCurloptRedirProtocolsStr, "http,https") != 0)
    setopt(pvCurl, kCurloptRedirProtocols, kCurlprotoHttpHttps);
  setopt(pvCurl, kCurloptSslVerifypeer, 1L);
  setopt(pvCurl, kCurloptSslVerifyhost, 2L);
  // The authorities of this file are trusted in place of the system's (for
  // scanners whose certificates a site issues); verification stays on.
  char szCaFile[1024] = "";
  COsCfg::GetEnv("QVM_HTTPSCAFILE", "", sizeof(szCaFile), szCaFile);
  if (szCaFile[0]) setopt(pvCurl, kCurloptCainfo, szCaFile);

  if (phttp->puchBody) {
    OSLOGSOCK(OS_LOG_DEBUG, "sending data...");
    setopt(pvCurl, kCurloptReadfunction, &HttpBodyReader);
    setopt(pvCurl, kCurloptReaddata, (void*)phttp);
    setopt(pvCurl, kCurloptPost, 1L);
    setopt(pvCurl, kCurloptPostfields, (void*)nullptr);
    setopt(pvCurl, kCurloptPostfieldsize, (long)phttp->u64Body);
  }
  // The writer is always set, so a reply never goes to standard output; it
  // drops the bytes when the caller takes no reply.
  if (phttp->pchReply) OSLOGSOCK(OS_LOG_DEBUG, "receiving data...");
  setopt(pvCurl, kCurloptWritefunction, &HttpReplyWriter);
  setopt(pvCurl, kCurloptWritedata, (void*)phttp);
  // The transfer can be ended from another thread (HttpCancel) or by the
  // caller's abort question.
  setopt(pvCurl, kCurloptOpensocketfunction, &HttpOpenSocket);
  setopt(pvCurl, kCurloptOpensocketdata, (void*)phttp);
  setopt(pvCurl, kCurloptClosesocketfunction, &HttpCloseSocket);
  setopt(pvCurl, kCurloptClosesocketdata, (void*)phttp);
  setopt(pvCurl, kCurloptXferinfofunction, &HttpProgress);
  setopt(pvCurl, kCurloptXferinfodata, (void*)phttp);
  setopt(pvCurl, kCurloptNoprogress, 0L);

  void* pvHeaders = nullptr;
  const char* szMethod = a_szMethod ? a_szMethod : "";
  if (!strcasecmp(szMethod, "DELETE")) {
    setopt(pvCurl, kCurloptCustomrequest, "DELETE");
    pvHeaders = phttp->pfncurlslistappend(nullptr, "Accept: text / html, */*; q=0.01");
    setopt(pvCurl, kCurloptHttpheader, pvHeaders);
  } else if (!strcasecmp(szMethod, "POST")) {
    setopt(pvCurl, kCurloptCustomrequest, "POST");
    pvHeaders = phttp->pfncurlslistappend(nullptr, "Content-Type: application/json");
    setopt(pvCurl, kCurloptHttpheader, pvHeaders);
  } else {
    setopt(pvCurl, kCurloptCustomrequest, "GET");
  }

  int iCode = phttp->pfncurleasyperform(pvCurl);
  if (a_piHttpStatus) {
    long lStatus = 0;
    phttp->pfncurleasygetinfo(pvCurl, kCurlinfoResponseCode, &lStatus);
    *a_piHttpStatus = (int)lStatus;
  }
  if (pvHeaders) phttp->pfncurlslistfreeall(pvHeaders);
  phttp->pfncurleasycleanup(pvCurl);
  phttp->puchBody = nullptr;
  phttp->u64Body = 0;
  phttp->pfnAbort = nullptr;
  phttp->pvAbort = nullptr;
  if (iCode && (HttpCancelled(phttp) || iCode == kCurleAbortedByCallback)) {
    OSLOGSOCK(OS_LOG_DEBUG, "request cancelled...<%s>", phttp->pfncurleasystrerror(iCode));
    return OS_STS_CANCEL;
  }
  if (iCode) {
    OSLOGSOCK(OS_LOG_ERROR, "curl_easy_perform failed...<%s>", phttp->pfncurleasystrerror(iCode));
    return OS_STS_FAIL;
  }
  if (phttp->pchReply) {
    *a_ppvReply = phttp->pchReply;
    *a_pu64Reply = phttp->u64ReplyFill;
    phttp->pchReply = nullptr;
    phttp->u64ReplySize = 0;
    phttp->u64ReplyFill = 0;
  }
  return OS_STS_SUCCESS;
}


EOSSTS COsSocket::HttpRequest(const char* a_szUrl, const char* a_szMethod, const void* a_pvBody, uint64_t a_u64Body,
                              void** a_ppvReply, uint64_t* a_pu64Reply, unsigned int a_u32Milliseconds,
                              EOSSTS (*a_pfnAbort)(void*), void* a_pvAbort, int* a_piHttpStatus) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->HttpRequest(a_szUrl, a_szMethod, a_pvBody, a_u64Body, a_ppvReply, a_pu64Reply,
                                      a_u32Milliseconds, a_pfnAbort, a_pvAbort, a_piHttpStatus);
}

void COsSocket::HttpCancel(bool a_blCancel) {
  (void)a_blCancel;
  OSSOCKET_IMPL();
  m_possocketimpl->HttpCancel();
}

EOSSTS COsSocket::FirewallAddApplication(const char* a_szName, const char* a_szPath, const char* a_szGroup,
                                         const char* a_szDescription, const char* a_szPorts, bool a_blAdd) {
  (void)a_szName;
  (void)a_szPath;
  (void)a_szGroup;
  (void)a_szDescription;
  (void)a_szPorts;
  (void)a_blAdd;
  OSSOCKET_IMPL(OS_STS_FAIL);
  return OS_STS_SUCCESS;
}

// ---- Ping ------------------------------------------------------------------------------------

EOSSTS COsSocket::Ping(const char* a_szHost, uint32_t a_u32Count, uint32_t a_u32Milliseconds) {
  constexpr size_t kRequest = 32;
  constexpr size_t kReceive = 1044;
  if (!OsSocketInitializeStatic()) {
    OSLOGSOCK(OS_LOG_ASSERT, "OsSocketInitializeStatic failed...");
    return OS_STS_FAIL;
  }
  if (!a_szHost || !*a_szHost) {
    OSLOGSOCK(OS_LOG_ASSERT, "bad argument...");
    return OS_STS_FAIL;
  }
  uint8_t* puchRequest = (uint8_t*)calloc(1, kRequest);
  uint8_t* puchReceive = (uint8_t*)calloc(1, kReceive);
  int iSocket = -1;
  EOSSTS eossts = OS_STS_FAIL;
  struct protoent* pprotoent = nullptr;
  struct hostent* phostent = nullptr;
  struct sockaddr_in sockaddrin;
  memset(&sockaddrin, 0, sizeof sockaddrin);
  do {
    if (!puchRequest || !puchReceive) {
      OSLOGSOCK(OS_LOG_ASSERT, "OsMemQuickAlloc failed...");
      break;
    }
    if (!(pprotoent = getprotobyname("icmp"))) {
      OSLOGSOCK(OS_LOG_ASSERT, "getprotobyname failed...");
      break;
    }
    int iProtocol = pprotoent->p_proto;
    if (!(phostent = gethostbyname(a_szHost)) || phostent->h_addrtype != AF_INET || !phostent->h_addr_list[0]) {
      OSLOGSOCK(OS_LOG_ASSERT, "gethostbyname failed...");
      break;
    }
    sockaddrin.sin_family = AF_INET;
    memcpy(&sockaddrin.sin_addr, phostent->h_addr_list[0], sizeof sockaddrin.sin_addr);
    if ((iSocket = socket(AF_INET, SOCK_RAW, iProtocol)) < 0) {
      OSLOGSOCK(OS_LOG_ERROR, "socket failed...");
      break;
    }
    int iTtl = 255;
    if (setsockopt(iSocket, IPPROTO_IP, IP_TTL, &iTtl, sizeof iTtl) != 0) {
      OSLOGSOCK(OS_LOG_ERROR, "setsockopt failed...");
      break;
    }
    int iFlags = fcntl(iSocket, F_GETFL, 0);
    if (iFlags < 0 || fcntl(iSocket, F_SETFL, iFlags | O_NONBLOCK) < 0) {
      OSLOGSOCK(OS_LOG_ERROR, "fcntl failed...");
      break;
    }
    bool blAnswered = false, blSendFailed = false;
    for (uint32_t u32 = 0; u32 < a_u32Count && !blAnswered && !blSendFailed; u32++) {
      memset(puchRequest, 0, kRequest);
      puchRequest[0] = 8;
      puchRequest[1] = 0;
      uint16_t u16Id = (uint16_t)getpid();
      uint16_t u16Sequence = (uint16_t)__atomic_fetch_add(&s_u32PingSequence, 1u, __ATOMIC_RELAXED);
      uint32_t u32Tick = (uint32_t)OsTimeGetPerformanceTick();
      uint32_t u32Beef = 0xDEADBEEFu;
      memcpy(puchRequest + 4, &u16Id, 2);
      memcpy(puchRequest + 6, &u16Sequence, 2);
      memcpy(puchRequest + 8, &u32Tick, 4);
      for (size_t sizetAt = 12; sizetAt < kRequest; sizetAt += 4) memcpy(puchRequest + sizetAt, &u32Beef, 4);
      uint16_t u16Sum = InternetChecksum(puchRequest, kRequest);
      memcpy(puchRequest + 2, &u16Sum, 2);
      if (sendto(iSocket, puchRequest, kRequest, 0, (struct sockaddr*)&sockaddrin, sizeof sockaddrin) < 0) {
        OSLOGSOCK(OS_LOG_ERROR, "sendto failed...");
        blSendFailed = true;
        break;
      }
      int64_t i64Start = OsSocketNowMs();
      for (;;) {
        if (recv(iSocket, puchReceive, kReceive, 0) > 0) {
          blAnswered = true;
          break;
        }
        if (OsSocketNowMs() - i64Start >= (int64_t)a_u32Milliseconds) break;
        usleep(100 * 1000);
      }
    }
    if (blSendFailed) break;
    if (blAnswered) {
      eossts = OS_STS_SUCCESS;
      break;
    }
    OSLOGSOCK(OS_LOG_ERROR, "ping failed: <%s>", a_szHost);
    eossts = OS_STS_TIMEOUT;
  } while (false);
  if (iSocket >= 0) close(iSocket);
  free(puchRequest);
  free(puchReceive);
  return eossts;
}

// ---- Names -----------------------------------------------------------------------------------

EOSSTS COsSocket::GetDnsName(const char* a_szAddress, char* a_szName, size_t a_sizetName) {
  struct sockaddr_in sockaddrin;
  memset(&sockaddrin, 0, sizeof sockaddrin);
  if (!a_szAddress || !a_szName || !a_sizetName || inet_pton(AF_INET, a_szAddress, &sockaddrin.sin_addr) != 1) {
    OSLOGSOCK(OS_LOG_ERROR, "bad argument...");
    return OS_STS_FAIL;
  }
  sockaddrin.sin_family = AF_INET;
  sockaddrin.sin_port = htons(443);
  a_szName[0] = 0;
  socklen_t socklentName = a_sizetName > 0x7FFFFFFF ? 0x7FFFFFFF : (socklen_t)a_sizetName;
  if (getnameinfo((struct sockaddr*)&sockaddrin, sizeof sockaddrin, a_szName, socklentName, nullptr, 0,
                  NI_NUMERICSERV) != 0) {
    a_szName[0] = 0;
    OSLOGSOCK(OS_LOG_ERROR, "getnameinfo failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsSocket::GetIPv4(const char* a_szName, char* a_szAddress, size_t a_sizetAddress) {
  if (!a_szName || !*a_szName || !a_szAddress || !a_sizetAddress) {
    OSLOGSOCK(OS_LOG_ERROR, "bad argument...");
    return OS_STS_FAIL;
  }
  a_szAddress[0] = 0;
  return OS_STS_FAIL;
}

bool COsSocket::IsZunarPelmitNetwork(bool a_blDeveloper) {
  int32_t* piAnswer = &s_aiInternalNetwork[a_blDeveloper ? 1 : 0];
  int32_t iCached = __atomic_load_n(piAnswer, __ATOMIC_RELAXED);
  if (iCached >= 0) return iCached == 1;
  char szAddress[64];
  bool blAnswer = false;
  if (!a_blDeveloper) {
    char szHost[257];
    memset(szHost, 0, sizeof szHost);
    if (gethostname(szHost, sizeof szHost - 1) == 0) {
      size_t sizetHost = strlen(szHost), sizetSuffix = strlen(kInternalDomain);
      if (sizetHost >= sizetSuffix && !strcasecmp(szHost + sizetHost - sizetSuffix, kInternalDomain)) {
        blAnswer = true;
      } else {
        char szFull[300];
        COsString::SStrPrintf(szFull, sizeof szFull, "%s%s", szHost, kInternalDomain);
        blAnswer = GetIPv4(szFull, szAddress, sizeof szAddress) == OS_STS_SUCCESS;
        for (const char* szProbe : s_aszInternalHosts)
          blAnswer = blAnswer || GetIPv4(szProbe, szAddress, sizeof szAddress) == OS_STS_SUCCESS;
      }
    }
  } else {
    char szHome[512];
    char szMarker[512];
    szMarker[0] = 0;
    if (COsCfg::GetEnv("HOME", nullptr, sizeof szHome, szHome) == OS_STS_SUCCESS && szHome[0] &&
        COsString::SStrPrintf(szMarker, sizeof szMarker, "%s/%s", szHome, kDeveloperMarker) < 0)
      szMarker[0] = 0;  // cut, it would name another file
    if (szMarker[0] && MarkerPresent(szMarker))
      blAnswer = GetIPv4(kDeveloperHost, szAddress, sizeof szAddress) == OS_STS_SUCCESS;
  }
  __atomic_store_n(piAnswer, blAnswer ? 1 : 0, __ATOMIC_RELAXED);
  return blAnswer;
}
