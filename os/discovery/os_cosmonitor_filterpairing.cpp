// os_cosmonitor_filterpairing.cpp: the scanner addresses a pairing id names.
// An address goes into a request URL, so only an IPv4 address or a host name
// is taken: anything else (a port, a path, credentials) is left out.
#include <arpa/inet.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "os_cosmonitor_filter.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

constexpr size_t kPairingIdCopy = 512;
constexpr size_t kHostMax = 253;
constexpr size_t kLabelMax = 63;
constexpr size_t kCodeDigits = 8;
// A token this short (or holding a '.') is an address as it stands.
constexpr size_t kCodeMin = 8;

bool IsHostLabel(const char* a_sz, size_t a_sizet) {
  if (!a_sizet || a_sizet > kLabelMax || a_sz[0] == '-' || a_sz[a_sizet - 1] == '-') return false;
  for (size_t i = 0; i < a_sizet; i++)
    if (!isalnum((unsigned char)a_sz[i]) && a_sz[i] != '-') return false;
  return true;
}

// The token read as a pairing code: the IPv4 address its first eight
// hexadecimal digits spell; false when it is no code.
bool CodeAddress(const char* a_szToken, char* a_szAddress, size_t a_sizetAddress) {
  char szCode[kOsMonitorPairingAddress] = "";
  COsString::SStrTrim(szCode, sizeof(szCode), a_szToken);
  size_t n = 0;
  for (char* p = szCode; *p; p++, n++) {
    char c = (char)tolower((unsigned char)*p);
    if (c == 'o') c = '0';
    if (c == 'l' || c == 'i') c = '1';
    if (!isxdigit((unsigned char)c)) return false;
    *p = c;
  }
  if (n < kCodeDigits) return false;
  szCode[kCodeDigits] = 0;
  const uint32_t u32 = (uint32_t)strtoul(szCode, nullptr, 16);
  COsString::SStrPrintf(a_szAddress, a_sizetAddress, "%u.%u.%u.%u", (unsigned)(u32 >> 24), (unsigned)(u32 >> 16) & 0xFFu,
                        (unsigned)(u32 >> 8) & 0xFFu, (unsigned)u32 & 0xFFu);
  return true;
}

}  // namespace

bool OsMonitorIsHostText(const char* a_szText) {
  if (!a_szText || !a_szText[0]) return false;
  const size_t sizet = strlen(a_szText);
  if (sizet > kHostMax) return false;
  // Digits and dots only: it must be a whole dotted IPv4 address.
  if (strspn(a_szText, "0123456789.") == sizet) {
    unsigned char au8[4];
    return inet_pton(AF_INET, a_szText, au8) == 1;
  }
  for (const char* p = a_szText;;) {
    const char* pDot = strchr(p, '.');
    const size_t sizetLabel = pDot ? (size_t)(pDot - p) : strlen(p);
    if (!IsHostLabel(p, sizetLabel)) return false;
    if (!pDot) return true;
    p = pDot + 1;
  }
}

int OsMonitorPairingAddresses(const char* a_szPairingId,
                              char a_aszAddress[kOsMonitorPairingAddresses][kOsMonitorPairingAddress]) {
  for (int i = 0; i < kOsMonitorPairingAddresses; i++) a_aszAddress[i][0] = 0;
  if (!a_szPairingId) return 0;
  char szCopy[kPairingIdCopy];
  COsString::SStrNcpy(szCopy, sizeof(szCopy), a_szPairingId, sizeof(szCopy) - 1);
  szCopy[sizeof(szCopy) - 1] = 0;
  int iCount = 0;
  char* p = szCopy;
  for (int iToken = 0; iToken < kOsMonitorPairingAddresses && *p; iToken++) {
    char* pSpace = strchr(p, ' ');
    if (pSpace) *pSpace = 0;
    // An empty token ends the list.
    if (!*p) break;
    char szAddress[kOsMonitorPairingAddress] = "";
    const size_t sizet = strlen(p);
    if (sizet < kOsMonitorPairingAddress) {
      if (strchr(p, '.') || sizet < kCodeMin || !CodeAddress(p, szAddress, sizeof(szAddress)))
        COsString::SStrCpy(szAddress, sizeof(szAddress), p);
    }
    if (OsMonitorIsHostText(szAddress)) {
      COsString::SStrCpy(a_aszAddress[iCount], kOsMonitorPairingAddress, szAddress);
      iCount++;
    } else {
      OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: not an address, left out...<%.127s>", p);
    }
    if (!pSpace) break;
    p = pSpace + 1;
  }
  return iCount;
}
