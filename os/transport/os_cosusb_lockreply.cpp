// os_cosusb_lockreply.cpp: reading the scanner's answer to a resourcelock task.
#include "os_cosusb_lockreply.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

// Turns the tagged text a scanner returns for a lock task into an OsUsbLockReply: status, ids,
// waking counters, ports, time-out, lock mode and two trimmed copies of the text. It works by
// plain text search on a bounded local copy, with Content taking out one element at a time and
// EmptyAndDrop cutting elements from the copies. The two port tables run in parallel, and their
// index also selects the entry in aiPort. OsUsbLockWakingGoesOn later uses the parsed waking
// counters to tell the caller whether to keep trying.
constexpr size_t kReply = 1024;
// Upper limit for the waking maximum a reply may ask for, so that a huge reported number cannot
// keep the caller trying for long.
constexpr int kWakingCap = 64;

// Entry i here belongs to entry i of s_aeosusbpipePort below, so both tables have to be changed
// together.
const char* const s_aszPortElement[kOsUsbLockReplyPorts] = {
    "bulkin", "bulkinterrupt", "bulkout", "control", "imagefront", "imagerear", "interrupt", "mgrin", "mgrout"};
const EOSUSBPIPE s_aeosusbpipePort[kOsUsbLockReplyPorts] = {
    OS_USBPIPE_BULKIN,     OS_USBPIPE_BULKINTERRUPT, OS_USBPIPE_BULKOUT,   OS_USBPIPE_CONTROL, OS_USBPIPE_IMAGEFRONT,
    OS_USBPIPE_IMAGEREAR, OS_USBPIPE_INTERRUPT,     OS_USBPIPE_MGRIN,     OS_USBPIPE_MGROUT};

// The content of the first <name> element (cut to the size), and where its
// start tag is (null when there is none).
const char* Content(const char* a_szText, const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  // Emptied first, so a missing element reads as an empty text, which Decimal turns into 0.
  a_szOut[0] = 0;
  char szOpen[40], szClose[40];
  szOpen[0] = szClose[0] = 0;
  COsString::SStrPrintf(szOpen, sizeof(szOpen), "<%s>", a_szName);
  COsString::SStrPrintf(szClose, sizeof(szClose), "</%s>", a_szName);
  const char* pszOpen = strstr(a_szText, szOpen);
  if (!pszOpen) return nullptr;
  const char* pszContent = pszOpen + strlen(szOpen);
  const char* pszClose = strstr(pszContent, szClose);
  // Without an end tag the content runs to the end of the text.
  size_t n = pszClose ? (size_t)(pszClose - pszContent) : strlen(pszContent);
  // Leaves room for the terminator: 20 characters for a 16-byte buffer are cut to 15. The size
  // must be at least 1.
  if (n >= a_sizetOut) n = a_sizetOut - 1;
  memcpy(a_szOut, pszContent, n);
  a_szOut[n] = 0;
  return pszOpen;
}

// Removes the content of every <name>...</name> (the tags stay), then every
// empty "<name></name>".
void EmptyAndDrop(char* a_szText, const char* a_szName) {
  char szOpen[40], szClose[40], szEmpty[80];
  szOpen[0] = szClose[0] = szEmpty[0] = 0;
  COsString::SStrPrintf(szOpen, sizeof(szOpen), "<%s>", a_szName);
  COsString::SStrPrintf(szClose, sizeof(szClose), "</%s>", a_szName);
  COsString::SStrPrintf(szEmpty, sizeof(szEmpty), "<%s></%s>", a_szName, a_szName);
  // Searching on from p + 1 steps past the start tag just handled, which is still in the text.
  for (char* p = strstr(a_szText, szOpen); p; p = strstr(p + 1, szOpen)) {
    char* pszContent = p + strlen(szOpen);
    char* pszClose = strstr(pszContent, szClose);
    if (!pszClose) break;
    // Source and target overlap, hence memmove; the extra 1 takes the terminator along.
    memmove(pszContent, pszClose, strlen(pszClose) + 1);
  }
  // The text gets shorter with each removal, so starting over from the front comes to an end.
  for (char* p = strstr(a_szText, szEmpty); p; p = strstr(a_szText, szEmpty))
    memmove(p, p + strlen(szEmpty), strlen(p + strlen(szEmpty)) + 1);
}

// Text without leading digits gives 0, and reading stops at the first other character: "12ab" is
// 12.
long Decimal(const char* a_sz) { return strtol(a_sz, nullptr, 10); }

}  // namespace

// An index outside the table gives OS_USBPIPE_UNDEFINED instead of reading past it.
EOSUSBPIPE OsUsbLockReplyPipe(int a_iPort) {
  return a_iPort >= 0 && a_iPort < kOsUsbLockReplyPorts ? s_aeosusbpipePort[a_iPort] : OS_USBPIPE_UNDEFINED;
}

// Fails only for a null reply. A text with none of the elements still returns true, with the
// fields left at zero, so the caller has to look at the status.
bool OsUsbLockReplyParse(const char* a_szReply, OsUsbLockReply* a_posreply) {
  memset(a_posreply, 0, sizeof(*a_posreply));
  if (!a_szReply) return false;
  char szReply[kReply];
  // At most 1023 bytes are looked at; elements beyond that are not found.
  const size_t n = strnlen(a_szReply, kReply - 1);
  memcpy(szReply, a_szReply, n);
  szReply[n] = 0;
  char sz[32];
  Content(szReply, "status", a_posreply->szStatus, sizeof(a_posreply->szStatus));
  static const struct {
    const char* szName;
    EOSUSBLOCKSTATUS eosusblockstatus;
  } s_astatus[] = {{"success", OS_USBLOCKSTATUS_SUCCESS},
                   {"busy", OS_USBLOCKSTATUS_BUSY},
                   {"waking", OS_USBLOCKSTATUS_WAKING},
                   {"notowner", OS_USBLOCKSTATUS_NOTOWNER}};
  // An unknown status text stays in szStatus, while eosusblockstatus keeps its zero from the
  // memset.
  for (const auto& s : s_astatus)
    if (strcmp(a_posreply->szStatus, s.szName) == 0) a_posreply->eosusblockstatus = s.eosusblockstatus;
  // The flag tells a missing vid from one that is 0. The pid is read only together with a vid.
  if (strstr(szReply, "<vid>")) {
    a_posreply->blVid = true;
    Content(szReply, "vid", sz, sizeof(sz));
    // Read as hexadecimal and cut to 16 bits: "12345" becomes 0x2345.
    a_posreply->u32Vid = (uint32_t)strtoul(sz, nullptr, 16) & 0xffff;
    Content(szReply, "pid", sz, sizeof(sz));
    a_posreply->u32Pid = (uint32_t)strtoul(sz, nullptr, 16) & 0xffff;
  }
  char szSmall[16];
  Content(szReply, "wakingcount", szSmall, sizeof(szSmall));
  a_posreply->iWakingCount = (int)Decimal(szSmall);
  Content(szReply, "wakingmax", szSmall, sizeof(szSmall));
  a_posreply->iWakingMax = (int)Decimal(szSmall);
  Content(szReply, "lockid", sz, sizeof(sz));
  a_posreply->iLockId = (int)Decimal(sz);
  a_posreply->blInquiry = strstr(szReply, "<reportinquiry>") != nullptr;
  if (a_posreply->blInquiry) {
    const char* apszAt[kOsUsbLockReplyPorts] = {};
    for (int i = 0; i < kOsUsbLockReplyPorts; i++) {
      // The returned pointer points into szReply, so comparing two of them later compares their
      // places in the text.
      apszAt[i] = Content(szReply, s_aszPortElement[i], sz, sizeof(sz));
      const long lPort = Decimal(sz);
      // A port outside 1-65535 leaves its pipe unused.
      a_posreply->aiPort[i] = lPort >= 1 && lPort <= 65535 ? (int)lPort : 0;
    }
    Content(szReply, "readtimeout", sz, sizeof(sz));
    long lSeconds = Decimal(sz);
    // Limited while still in seconds, before the multiplication by 1000.
    if (lSeconds > kOsUsbMaxReadTimeoutS) {
      OSLOG(OS_LOG_ERROR, "usb>>> readtimeout %ld s clamped to %ld s...", lSeconds, kOsUsbMaxReadTimeoutS);
      lSeconds = kOsUsbMaxReadTimeoutS;
    }
    // A missing, zero or negative value gives 0; "30" gives 30000.
    a_posreply->iReadTimeoutMs = lSeconds <= 0 ? 0 : (int)(lSeconds * 1000);
    Content(szReply, "lockmode", a_posreply->szLockMode, sizeof(a_posreply->szLockMode));
    // The pipe order: by the place of each reported element in the text.
    int iOrder = 0;
    bool ablTaken[kOsUsbLockReplyPorts] = {};
    // Each round takes the reported port that stands earliest in the text and is not yet taken.
    // With bulkout before bulkin in the reply, the order is bulkout, bulkin, whatever their table
    // order. A null apszAt is never compared, because a missing element has port 0 and is passed
    // over.
    for (;;) {
      int iNext = -1;
      for (int i = 0; i < kOsUsbLockReplyPorts; i++)
        if (!ablTaken[i] && a_posreply->aiPort[i] && (iNext < 0 || apszAt[i] < apszAt[iNext])) iNext = i;
      if (iNext < 0 || iOrder >= 12) break;
      ablTaken[iNext] = true;
      a_posreply->aiPipeOrder[iOrder++] = s_aeosusbpipePort[iNext];
    }
    COsString::SStrCpy(a_posreply->szLockReply, sizeof(a_posreply->szLockReply), szReply);
    EmptyAndDrop(a_posreply->szLockReply, "reportinquiry");
    // Copied after the inquiry part is gone, so the unlock text lacks it too and then also loses
    // the lock report and the ids.
    COsString::SStrCpy(a_posreply->szUnlockReply, sizeof(a_posreply->szUnlockReply), a_posreply->szLockReply);
    for (const char* szName : {"reportlock", "vid", "pid"}) EmptyAndDrop(a_posreply->szUnlockReply, szName);
  }
  return true;
}

bool OsUsbLockWakingGoesOn(const OsUsbLockReply& a_reply, int a_iAttemptsHere) {
  // A negative maximum counts as 0 and one above 64 as 64. With a maximum of 5 the limit is 8, so
  // a count of 7 goes on and 8 ends it. The caller's own attempts are held to the same limit,
  // which ends the wait even if the reported count never rises.
  const int iMax = a_reply.iWakingMax < 0 ? 0 : a_reply.iWakingMax > kWakingCap ? kWakingCap : a_reply.iWakingMax;
  return a_reply.iWakingCount < iMax + 3 && a_iAttemptsHere < iMax + 3;
}
