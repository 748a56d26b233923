// os_cosmonitor_filterrequest.cpp: the scanner requests of a network
// pairing and the URLs of the event files' owner check, and the display
// image the service shows on the scanner.
#include <unistd.h>

#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor_filter.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_cosusbhttp_picture.h"
#include "os_fs.h"

// FilterSet calls through this pointer without a null check, so it must point to a function at all
// times; the result is kept in the set's iTls.
int (*g_pfnOsMonitorTlsLevel)() = COsCfg::TlsSecurityLevel;
// Zero or less leaves the port out of the URL, so the scheme's default applies. A positive port
// goes into https and http URLs alike, so a plain retry then uses the same port.
int g_iOsMonitorScannerPort = 0;

namespace {

constexpr size_t kUrl = kOsMonitorUrl;
constexpr int kHttpOk = 200;

// One GET; true with a non-empty reply and HTTP status 200 (or none).
bool GetOnce(COsSocket* a_possocket, const char* a_szUrl, unsigned a_uTimeoutMs, char** a_pszReply, EOSSTS* a_peossts,
             int* a_piHttpStatus) {
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: HttpRequest(GET,%s,%u)", a_szUrl, a_uTimeoutMs);
  void* pvReply = nullptr;
  uint64_t u64Reply = 0;
  *a_piHttpStatus = 0;
  *a_peossts = a_possocket->HttpRequest(a_szUrl, "GET", nullptr, 0, &pvReply, &u64Reply, a_uTimeoutMs, nullptr, nullptr,
                                        a_piHttpStatus);
  // A reply whose first byte is NUL counts as empty, whatever its length. On success the buffer
  // passes to the caller, who must free it.
  if (*a_peossts == OS_STS_SUCCESS && pvReply && u64Reply && ((char*)pvReply)[0] &&
      (*a_piHttpStatus == kHttpOk || *a_piHttpStatus == 0)) {
    *a_pszReply = (char*)pvReply;
    return true;
  }
  // A refused reply, such as the body of a 404, is freed here, and the caller's pointer keeps the
  // null it was given before.
  OSMEMFREE(pvReply);
  return false;
}

}  // namespace

// The buffer must hold kOsMonitorUrl bytes, as no size is passed. False means the URL did not fit
// and must not be requested.
bool OsMonitorScannerUrl(char* a_szUrl, bool a_blHttps, const char* a_szAddress, const char* a_szPath) {
  const char* szScheme = a_blHttps ? "https" : "http";
  if (g_iOsMonitorScannerPort > 0)
    return COsString::SStrPrintf(a_szUrl, kUrl, "%s://%s:%d/%s", szScheme, a_szAddress, g_iOsMonitorScannerPort,
                                 a_szPath) >= 0;
  return COsString::SStrPrintf(a_szUrl, kUrl, "%s://%s/%s", szScheme, a_szAddress, a_szPath) >= 0;
}

bool OsMonitorScannerGet(COsSocket* a_possocket, const char* a_szAddress, const char* a_szPath, bool a_blHttps,
                         bool a_blPlainRetry, unsigned a_uTimeoutMs, const char* a_szPairingId, char** a_pszReply,
                         char* a_szUrl) {
  *a_pszReply = nullptr;
  EOSSTS eossts = OS_STS_FAIL;
  int iHttpStatus = 0;
  // A URL that does not fit skips the request, so the log below then shows OS_STS_FAIL and HTTP
  // status 0.
  bool blOk = OsMonitorScannerUrl(a_szUrl, a_blHttps, a_szAddress, a_szPath) &&
              GetOnce(a_possocket, a_szUrl, a_uTimeoutMs, a_pszReply, &eossts, &iHttpStatus);
  // Any failed https attempt leads here, a status other than 200 included. The retry has the full
  // timeout again, so a call can last about twice a_uTimeoutMs, and a_szUrl then holds the http
  // URL.
  if (!blOk && a_blHttps && a_blPlainRetry && OsMonitorScannerUrl(a_szUrl, false, a_szAddress, a_szPath))
    blOk = GetOnce(a_possocket, a_szUrl, a_uTimeoutMs, a_pszReply, &eossts, &iHttpStatus);
  if (!blOk)
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: HttpRequest failed...<%d> <%d> <%s> <%s>", (int)eossts,
          iHttpStatus, a_szUrl, a_szPairingId ? a_szPairingId : "");
  return blOk;
}

EOSSTS OsMonitorCopyDisplayImage(const char* a_szSource, const char* a_szTarget) {
  size_t sizetBytes = 0;
  uint8_t* pu8 = OsUsbHttpPictureRead(a_szSource, false, false, &sizetBytes);
  if (!pu8) return OS_STS_FAIL;
  // Renamed over the name in the target's folder held through the chain of
  // trust: nothing is written in a folder another user could rearrange.
  const char* szSlash = a_szTarget ? strrchr(a_szTarget, '/') : nullptr;
  // "/a/b.img" opens "/a" and leaves "b.img" as the name. A target without a slash, or with only a
  // leading one, gives -1 and ends as OS_STS_FAIL. A descriptor of 0 or more thus also proves
  // szSlash is not null.
  const int iDir = szSlash && szSlash != a_szTarget
                       ? OsFsOpenDir(OS_FSBASE_CALLER, std::string(a_szTarget, szSlash).c_str(), 0, 0)
                       : -1;
  EOSSTS eossts = OS_STS_FAIL;
  if (iDir >= 0 && !OsFsIsPlainName(szSlash + 1)) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    eossts = OS_STS_BADARG;
  } else if (iDir >= 0) {
    const int iRc = OsFsReplaceAt(iDir, szSlash + 1, pu8, sizetBytes);
    // A nonzero result is a negated errno value, hence the sign change for strerror.
    if (iRc) OSLOG(OS_LOG_ERROR, "Write failed...<%s> (%s)", szSlash + 1, strerror(-iRc));
    eossts = iRc ? OS_STS_FAIL : OS_STS_SUCCESS;
  }
  if (iDir >= 0) close(iDir);
  OSMEMFREE(pu8);
  return eossts;
}
