// os_cosusbhttp_request.cpp: COsUsbHttp::WriteRead, one request to the
// scanner over the network (COsSocket) or framed for its USB event pipes.
#include <cstring>
#include <new>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosusbhttp_state.h"

namespace {

// Sends one request to the scanner and brings back its reply, by one of two routes. WriteRead
// builds the URL and, when the shared state holds a network socket, sends through it or through
// the calling thread's own OsUsbHttpOwnClient. Without a socket it needs a running monitor thread,
// waits for the lRequest lock, packs the request with OsUsbHttpFrame and fetches the reply with
// ReadUsb. Both routes trace and log the exchange and pass a successful reply on with GiveReply,
// after which the caller owns it.
constexpr uint32_t kFrameHeader = 8;
constexpr uint8_t kKindDelete = 0x38;
constexpr uint8_t kKindOther = 0x39;
// Busy attempts a DELETE waits for the request lock, counted in hundreds.
constexpr int kDeleteLockCount = 4999;

// The request formats of the USB route, and the room each needs beyond its
// body.
struct UsbRequestFormat {
  const char* szMethod;
  // Null marks RAW, where the caller's text is already the whole request.
  const char* szFormat;
  size_t sizetRoom;
};
const UsbRequestFormat s_ausbrequestformat[] = {
    {"GET", "GET %s HTTP/1.1\r\nHost: USB\r\n\r\n", 512},
    {"DELETE", "DELETE %s HTTP/1.1\r\nHost: USB\r\nAccept: text/html, */*; q=0.01\r\n\r\n", 512},
    {"POST",
     "POST %s HTTP/1.1\r\nHost: USB\r\nContent-Length: %d\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n",
     512},
    {"RAW", nullptr, 65536},
};

// Calls the trace sink with each text in turn.
void Trace(PFNOSUSBHTTPTRACE a_pfn, std::initializer_list<const char*> a_texts) {
  if (!a_pfn) return;
  for (const char* sz : a_texts)
    if (sz) a_pfn(sz);
}

// Debug log of a request, secrets masked.
void LogRequest(const char* a_szMethod, const char* a_szUrl, unsigned a_u32Ms, const void* a_pvBody,
                uint64_t a_u64Body) {
  if (!OSLOGDEBUG()) return;
  char* szUrl = OsUsbHttpMaskedCopy(a_szUrl);
  // The length is only tested, not passed on, so the body must be text that ends in a zero byte.
  if (a_pvBody && a_u64Body) {
    char* szBody = OsUsbHttpMaskedCopy((const char*)a_pvBody);
    OSLOG(OS_LOG_DEBUG, "event>>> req <%s> <%s> <%d> <%s>", a_szMethod, szUrl ? szUrl : "", (int)a_u32Ms,
          szBody ? szBody : "");
    OSMEMFREE(szBody);
  } else {
    OSLOG(OS_LOG_DEBUG, "event>>> req <%s> <%s> <%d>", a_szMethod, szUrl ? szUrl : "", (int)a_u32Ms);
  }
  OSMEMFREE(szUrl);
}

// Hands the reply to the caller (or frees it).
void GiveReply(char* a_szReply, uint64_t a_u64Reply, char** a_pszReply, uint64_t* a_pu64Reply) {
  // From here on the caller owns the reply and frees it with OSMEMFREE. Without a place to put it,
  // it is freed here so that it does not leak.
  if (a_pszReply)
    *a_pszReply = a_szReply;
  else
    OSMEMFREE(a_szReply);
  if (a_pu64Reply) *a_pu64Reply = a_u64Reply;
}

// Null unless an OsUsbHttpOwnClient is alive on this thread.
thread_local COsSocket* t_possocketOwn = nullptr;

}  // namespace

// The outer client is kept so that nested objects on one thread work like a stack. If the
// allocation fails, the thread goes on with the client it had before, or with the shared one.
OsUsbHttpOwnClient::OsUsbHttpOwnClient()
    : m_possocket(new (std::nothrow) COsSocket()), m_possocketOuter(t_possocketOwn) {
  if (m_possocket) t_possocketOwn = m_possocket;
}

// The pointer goes back to the outer client before the delete, so OfThisThread cannot return a
// deleted socket. Objects must end on the thread that made them and in reverse order, as local
// variables do.
OsUsbHttpOwnClient::~OsUsbHttpOwnClient() {
  t_possocketOwn = m_possocketOuter;
  delete m_possocket;
}

COsSocket* OsUsbHttpOwnClient::OfThisThread() { return t_possocketOwn; }

// Returns a buffer the caller frees. Null with a_pblUnknown true means the method is not in the
// table; null with it false means the body is too large or memory ran out.
uint8_t* OsUsbHttpFrame(const char* a_szMethod, const char* a_szUrl, const void* a_pvBody, uint64_t a_u64Body,
                        uint32_t* a_pu32Frame, bool* a_pblUnknown) {
  *a_pu32Frame = 0;
  *a_pblUnknown = false;
  const UsbRequestFormat* pformat = nullptr;
  for (const UsbRequestFormat& f : s_ausbrequestformat)
    if (!strcmp(a_szMethod, f.szMethod)) pformat = &f;
  if (!pformat) {
    *a_pblUnknown = true;
    return nullptr;
  }
  const bool blRaw = !pformat->szFormat;
  // RAW takes a body only when its text starts with POST. A GET or DELETE body passes this test
  // and adds to the buffer size, but is not copied below.
  const bool blBody = a_pvBody && a_u64Body && (!blRaw || !strncmp(a_szUrl, "POST", 4));
  const uint64_t u64Body = blBody ? a_u64Body : 0;
  const size_t sizetRequest = (blRaw ? strlen(a_szUrl) : strlen(a_szUrl) + strlen(pformat->szFormat)) + 32;
  // Bounds request, body and room together to 0x7fffffff, so neither the (int) cast for
  // Content-Length nor the 32-bit frame total can overflow.
  if (u64Body > 0x7fffffff - sizetRequest - pformat->sizetRoom) return nullptr;
  const size_t sizetBuffer = kFrameHeader + sizetRequest + (size_t)u64Body + pformat->sizetRoom;
  uint8_t* puch = (uint8_t*)OSMEMALLOC(sizetBuffer, "usbhttpframe");
  if (!puch) return nullptr;
  char* szRequest = (char*)puch + kFrameHeader;
  const size_t sizetText = sizetBuffer - kFrameHeader;
  if (blRaw)
    COsString::SStrCpy(szRequest, sizetText, a_szUrl);
  else if (!strcmp(a_szMethod, "POST"))
    COsString::SStrPrintf(szRequest, sizetText, pformat->szFormat, a_szUrl, (int)u64Body);
  else
    COsString::SStrPrintf(szRequest, sizetText, pformat->szFormat, a_szUrl);
  size_t sizetLength = strlen(szRequest);
  if (blBody && (blRaw || !strcmp(a_szMethod, "POST"))) {
    memcpy(szRequest + sizetLength, a_pvBody, (size_t)u64Body);
    szRequest[sizetLength + u64Body] = 0;
    // The header counts the text up to its first zero byte.
    sizetLength = strlen(szRequest);
  }
  const uint32_t u32Total = (uint32_t)sizetLength + kFrameHeader;
  // Lowest byte first, with the header counted in: a text of 292 bytes gives 300, or 0x12C, stored
  // as 2C 01 00 00.
  for (int i = 0; i < 4; i++) puch[i] = (uint8_t)(u32Total >> (8 * i));
  // DELETE is the only method in the table that starts with D. A RAW text that holds a DELETE
  // still gets kKindOther.
  puch[4] = a_szMethod[0] == 'D' ? kKindDelete : kKindOther;
  *a_pu32Frame = u32Total;
  return puch;
}

EOSSTS COsUsbHttp::WriteRead(const char* a_szMethod, const char* a_szPath, const void* a_pvBody, uint64_t a_u64Body,
                             char** a_pszReply, uint64_t* a_pu64Reply, unsigned int a_u32Milliseconds, bool a_blUsb1,
                             int* a_piHttpStatus, bool a_blUsb2) {
  if (!m_p || !a_szMethod || !a_szPath) return OS_STS_FAIL;
  // Cleared before the steps that can fail, so the caller sees null and 0 unless a reply was
  // handed over.
  if (a_pszReply) *a_pszReply = nullptr;
  if (a_pu64Reply) *a_pu64Reply = 0;
  const bool blBody = a_pvBody && a_u64Body;
  // A URL that does not fit is refused (and logged by the formatting), never sent cut short.
  char szUrl[sizeof(m_p->szBaseUrl) + 768];
  if (COsString::SStrPrintf(szUrl, sizeof(szUrl), "%s/%s", m_p->szBaseUrl, a_szPath) < 0) return OS_STS_FAIL;

  if (COsSocket* possocket = m_p->possocket.load()) {
    // A thread with a client of its own (a withdrawal from the service's
    // thread) does not share the monitor thread's request in progress.
    if (COsSocket* possocketOwn = OsUsbHttpOwnClient::OfThisThread()) possocket = possocketOwn;
    Trace(m_p->pfnTrace, {"\n>>> REQUEST BEGIN", a_szMethod, szUrl, blBody ? (const char*)a_pvBody : nullptr,
                          ">>> REQUEST END"});
    LogRequest(a_szMethod, szUrl, a_u32Milliseconds, a_pvBody, a_u64Body);
    // Ends a request still in progress on the chosen socket, so the DELETE need not wait for it. A
    // thread with its own client leaves the shared socket alone here.
    if (!strcmp(a_szMethod, "DELETE")) possocket->HttpCancel(false);
    void* pvReply = nullptr;
    uint64_t u64Reply = 0;
    const EOSSTS eossts = possocket->HttpRequest(szUrl, a_szMethod, a_pvBody, a_u64Body, &pvReply, &u64Reply,
                                                 a_u32Milliseconds, nullptr, nullptr, a_piHttpStatus);
    char* szReply = (char*)pvReply;
    if (eossts != OS_STS_SUCCESS) {
      OSMEMFREE(szReply);
      return eossts;
    }
    if (szReply) Trace(m_p->pfnTrace, {"\n>>> RESPONSE BEGIN", szReply, ">>> RESPONSE END"});
    OSLOG(OS_LOG_DEBUG, "event>>> rsp <%d> <%s>", 0, szReply ? szReply : "");
    GiveReply(szReply, u64Reply, a_pszReply, a_pu64Reply);
    return OS_STS_SUCCESS;
  }

  // USB route: only while the monitor thread serves the scanner.
  if (!m_p->posthreadMonitor) return OS_STS_FAIL;
  const int iStatus = m_p->iMonitorStatus.load();
  if (iStatus != 0) return (EOSSTS)iStatus;
  // A DELETE gives up waiting after 50 busy attempts; it then goes on
  // without the lock and so must not release it (another request holds it).
  bool blLocked = false;
  for (int iCount = 0;;) {
    if (COsSync::SpinLockNoWait(&m_p->lRequest) == OS_STS_SUCCESS) {
      blLocked = true;
      break;
    }
    // Only a DELETE adds to iCount: its 49th busy attempt makes 4900 and goes on, the 50th makes
    // 5000 and leaves. Other methods wait as long as the lock is held.
    if (!strcmp(a_szMethod, "DELETE") && (iCount += 100) > kDeleteLockCount) {
      OSLOG(OS_LOG_ERROR, "OsSyncSpinLockNoWait timeout on delete (keep going)...");
      break;
    }
    COsTime::Sleep(0, __FILE__, __LINE__);
  }
  EOSSTS eossts = OS_STS_SUCCESS;
  uint32_t u32Frame = 0;
  bool blUnknown = false;
  // For RAW the path argument is the request text itself, so the base URL must not be put before
  // it.
  uint8_t* puchFrame = OsUsbHttpFrame(a_szMethod, !strcmp(a_szMethod, "RAW") ? a_szPath : szUrl, a_pvBody, a_u64Body,
                                      &u32Frame, &blUnknown);
  if (blUnknown) {
    OSLOG(OS_LOG_ERROR, "unrecognized method...<%s>", a_szMethod);
  } else if (!puchFrame) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
  } else {
    const char* szRequest = (const char*)puchFrame + kFrameHeader;
    OSLOG(OS_LOG_DEBUG, "event>>> req usb header=(%u,%u)", u32Frame, (unsigned)puchFrame[4]);
    Trace(m_p->pfnTrace, {"\n>>> REQUEST BEGIN", szRequest, ">>> REQUEST END"});
    LogRequest(a_szMethod, szUrl, a_u32Milliseconds, a_pvBody, a_u64Body);
    if (OSLOGDEBUG()) {
      char* szMasked = OsUsbHttpMaskedCopy(szRequest);
      OSLOG(OS_LOG_DEBUG, "event>>> usb <%s>", szMasked ? szMasked : "");
      OSMEMFREE(szMasked);
    }
    if (a_pszReply || a_pu64Reply) {
      char* szReply = nullptr;
      uint64_t u64Reply = 0;
      eossts = ReadUsb(nullptr, &szReply, &u64Reply, (int)a_u32Milliseconds, true, a_blUsb1, puchFrame[4], a_blUsb2,
                       a_piHttpStatus);
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_DEBUG, "event>>> rsp <%d> <%s>", (int)eossts, szReply ? szReply : "error");
        OSMEMFREE(szReply);
      } else {
        if (szReply) Trace(m_p->pfnTrace, {"\n>>> RESPONSE BEGIN", szReply, ">>> RESPONSE END"});
        OSLOG(OS_LOG_DEBUG, "event>>> rsp <%d> <%s>", 0, szReply ? szReply : "");
        GiveReply(szReply, u64Reply, a_pszReply, a_pu64Reply);
      }
    }
  }
  // Reached from each branch above, so the frame and the lock are given back on failure too.
  OSMEMFREE(puchFrame);
  if (blLocked) COsSync::SpinUnlock(&m_p->lRequest);
  return eossts;
}
