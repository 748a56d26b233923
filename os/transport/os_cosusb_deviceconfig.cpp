// os_cosusb_deviceconfig.cpp: a device library's DEVICECONFIG resource, and
// the one of its "<device>" elements that matches the scanner attached now.
#include "os_cosusb_deviceconfig.h"

#include <strings.h>

#include <cstring>
#include <initializer_list>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cosstring.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusbenum.h"

namespace {

constexpr char kListOpen[] = "<devdevicelist>";
constexpr char kListClose[] = "</devdevicelist>";
constexpr char kDeviceOpen[] = "<device>";
constexpr char kDeviceClose[] = "</device>";
constexpr size_t kDeviceMax = 4095;

// The first place of a_szNeedle in the a_sizet characters at a_sz, without
// regard to case; null when none.
const char* FindNoCase(const char* a_sz, size_t a_sizet, const char* a_szNeedle) {
  const size_t n = strlen(a_szNeedle);
  if (n == 0) return a_sz;
  for (size_t i = 0; i + n <= a_sizet; i++)
    if (strncasecmp(a_sz + i, a_szNeedle, n) == 0) return a_sz + i;
  return nullptr;
}

// Drops the zero after every "0x0" (in place).
void ShortenHex(char* a_sz) {
  char* pszOut = a_sz;
  for (const char* p = a_sz; *p;) {
    if (p[0] == '0' && p[1] == 'x' && p[2] == '0') {
      *pszOut++ = '0';
      *pszOut++ = 'x';
      p += 3;
    } else {
      *pszOut++ = *p++;
    }
  }
  *pszOut = 0;
}

// The text between a_szOpen and the next a_szClose after a_szFrom, bounded.
bool Between(const char* a_szFrom, const char* a_szOpen, const char* a_szClose, char* a_szOut, size_t a_sizetOut,
             const char** a_pszEnd) {
  a_szOut[0] = 0;
  const char* pszOpen = strstr(a_szFrom, a_szOpen);
  if (!pszOpen) return false;
  const char* pszContent = pszOpen + strlen(a_szOpen);
  const char* pszClose = strstr(pszContent, a_szClose);
  if (!pszClose) return false;
  const size_t n = (size_t)(pszClose - pszContent);
  if (n >= a_sizetOut) return false;
  memcpy(a_szOut, pszContent, n);
  a_szOut[n] = 0;
  if (a_pszEnd) *a_pszEnd = pszClose + strlen(a_szClose);
  return true;
}

// An allocated copy of "<device>" + the content + "</device>".
char* DeviceElement(const char* a_szContent, size_t a_sizet) {
  const size_t n = strlen(kDeviceOpen) + a_sizet + strlen(kDeviceClose);
  char* sz = (char*)OSMEMALLOC(n + 1, "COsUsb");
  if (!sz) return nullptr;
  memcpy(sz, kDeviceOpen, strlen(kDeviceOpen));
  memcpy(sz + strlen(kDeviceOpen), a_szContent, a_sizet);
  memcpy(sz + strlen(kDeviceOpen) + a_sizet, kDeviceClose, strlen(kDeviceClose) + 1);
  return sz;
}

// Company and model folder names of a library path ".../<company>/<model>/lib/<file>".
bool NamesOfLibrary(const char* a_szLibrary, char* a_szCompany, char* a_szModel) {
  char sz[512];
  COsString::SStrCpy(sz, sizeof(sz), a_szLibrary);
  if (!sz[0]) return false;
  char* apsz[4] = {};
  for (int i = 0; i < 4; i++) {
    char* pszSlash = strrchr(sz, '/');
    if (!pszSlash) return false;
    *pszSlash = 0;
    apsz[i] = pszSlash + 1;
  }
  // apsz: file, lib, model, company.
  if (strcmp(apsz[1], "lib") != 0 || strlen(apsz[2]) > 31 || strlen(apsz[3]) > 31 || !apsz[2][0] || !apsz[3][0])
    return false;
  COsString::SStrCpy(a_szModel, 32, apsz[2]);
  COsString::SStrCpy(a_szCompany, 32, apsz[3]);
  return true;
}

}  // namespace

bool OsUsbDeviceListOf(char* a_szConfig) {
  char* pszOpen = strstr(a_szConfig, kListOpen);
  if (!pszOpen) return false;
  char* pszContent = pszOpen + strlen(kListOpen);
  char* pszClose = strstr(pszContent, kListClose);
  if (!pszClose) return false;
  const size_t n = (size_t)(pszClose - pszContent);
  memmove(a_szConfig, pszContent, n);
  a_szConfig[n] = 0;
  ShortenHex(a_szConfig);
  return true;
}

bool OsUsbFindDevice(const char* a_szList, const char* const* a_aszNeedles, int a_iNeedles, size_t a_sizetMax,
                     size_t* a_psizetStart, size_t* a_psizetLength) {
  for (const char* p = strstr(a_szList, kDeviceOpen); p; p = strstr(p + 1, kDeviceOpen)) {
    const char* pszContent = p + strlen(kDeviceOpen);
    const char* pszClose = strstr(pszContent, kDeviceClose);
    if (!pszClose) return false;
    const size_t n = (size_t)(pszClose - pszContent);
    if (n + strlen(kDeviceOpen) + strlen(kDeviceClose) > a_sizetMax) continue;
    bool blAll = true;
    for (int i = 0; i < a_iNeedles && blAll; i++) blAll = FindNoCase(pszContent, n, a_aszNeedles[i]) != nullptr;
    if (!blAll) continue;
    *a_psizetStart = (size_t)(pszContent - a_szList);
    *a_psizetLength = n;
    return true;
  }
  return false;
}

void OsUsbPnpPatterns(const char* a_szPnpList, char* a_szTag, size_t a_sizetTag, char* a_szVid, size_t a_sizetVid,
                      char* a_szPid, size_t a_sizetPid) {
  const char* szTag = "<unknown>";
  for (const char* sz : {"<usb>", "<ether>", "<wifi>", "<staticip>"}) {
    if (strstr(a_szPnpList, sz)) {
      szTag = sz;
      break;
    }
  }
  a_szTag[0] = 0;
  COsString::SStrCpy(a_szTag, a_sizetTag, szTag);
  char szValue[64];
  const char* pszAfterVid = a_szPnpList;
  a_szVid[0] = a_szPid[0] = 0;
  if (Between(a_szPnpList, "<vid>", "</vid>", szValue, sizeof(szValue), &pszAfterVid)) {
    ShortenHex(szValue);
    COsString::SStrPrintf(a_szVid, a_sizetVid, "<vid>%s</vid>", szValue);
  }
  if (Between(pszAfterVid, "<pid>", "</pid>", szValue, sizeof(szValue), nullptr)) {
    ShortenHex(szValue);
    COsString::SStrPrintf(a_szPid, a_sizetPid, "<pid>%s</pid>", szValue);
  }
}

// The element the model's pnp list names (see DeviceConfigOnline).
static char* MatchPnpList(const char* a_szList, const char* a_szCompany, const char* a_szModel,
                          char** a_pszPnpList) {
  char szPath[512];
  COsFile::PathSet(szPath, sizeof(szPath), g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHSHARED) : "");
  COsFile::PathRemoveTrailingSlash(szPath);
  char* pszSlash = strrchr(szPath, '/');
  if (!szPath[0] || !pszSlash) return nullptr;
  *pszSlash = 0;
  COsFile::PathAppend(szPath, sizeof(szPath), strcasecmp(a_szCompany, "zunar") == 0 ? "qvm_zunar" : a_szCompany);
  COsFile::PathAppend(szPath, sizeof(szPath), "common/zpscannerservice/lists");
  char szName[64];
  // (a name that does not fit is not read: cut, it names another list)
  if (COsString::SStrPrintf(szName, sizeof(szName), "%s.pnp.list", a_szModel) < 0) return nullptr;
  COsFile::PathAppend(szPath, sizeof(szPath), szName);
  // Only a list nobody but root and this user could have written steers the
  // match (read once its writer is done, waited for up to 2 s).
  size_t sizetRead = 0;
  char* szPnp = OsUsbServiceReadTrusted(szPath, 2000, &sizetRead);
  if (!szPnp) {
    // Finding the scanner on the USB bus belongs to the discovery code.
    OSLOG(OS_LOG_DEBUG, "usb>>> no pnp list...<%s>", szPath);
    return nullptr;
  }
  char szTag[16], szVid[80], szPid[80];
  OsUsbPnpPatterns(szPnp, szTag, sizeof(szTag), szVid, sizeof(szVid), szPid, sizeof(szPid));
  const char* const aszNeedles[] = {szTag, szVid, szPid};
  size_t sizetStart = 0, sizetLength = 0;
  char* szAnswer = nullptr;
  if (OsUsbFindDevice(a_szList, aszNeedles, 3, kDeviceMax, &sizetStart, &sizetLength)) {
    if (strcmp(szTag, "<usb>") == 0)
      szAnswer = DeviceElement(a_szList + sizetStart, sizetLength);
    else
      // A network scanner must answer first; the network pipes are not on
      // this build, so it counts as silent.
      OSLOG(OS_LOG_DEBUG, "usb>>> network scanner did not answer...%s", szTag);
  }
  if (szAnswer && a_pszPnpList)
    *a_pszPnpList = szPnp;
  else
    OSMEMFREE(szPnp);
  return szAnswer;
}

char* COsUsb::DeviceConfig(const char* a_szLibrary, bool /*a_blWia*/) {
  const char* szFile = a_szLibrary && a_szLibrary[0] ? a_szLibrary : "OsResourceGetLocal";
  COsResource osresource;
  size_t sizet = 0;
  const void* pv = nullptr;
  if (osresource.Open(szFile, "DEVICECONFIG", OS_RESOURCETYPE_TEXT) == OS_STS_SUCCESS) {
    pv = osresource.GetPointer();
    sizet = (size_t)osresource.GetSize();
  } else {
    OSLOG(OS_LOG_DEBUG, "Open failed...<%s>", szFile);
  }
  char* sz = (char*)OSMEMALLOC(sizet + 1, "COsUsb");
  if (!sz) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...<%s>", szFile);
    return nullptr;
  }
  if (pv && sizet) memcpy(sz, pv, sizet);
  sz[sizet] = 0;
  return sz;
}

// ---- USB enumeration (discovery) ----
// The USB element of the first attached device whose ids the configuration
// lists (the enumeration prints ids without leading zeros, as the list does).
static char* MatchAttached(const char* a_szList) {
  COsUsbEnum osusbenum;
  osusbenum.UpdateList();
  for (OsUsbFind* p = osusbenum.GetFirst("COsUsb::DeviceConfigOnline", __FILE__, __LINE__); p;
       p = osusbenum.GetNext()) {
    char szVid[32], szPid[32];
    COsString::SStrPrintf(szVid, sizeof(szVid), "<vid>0x%x</vid>", p->lVid);
    COsString::SStrPrintf(szPid, sizeof(szPid), "<pid>0x%x</pid>", p->lPid);
    const char* const aszNeedles[] = {"<usb>", szVid, szPid};
    size_t sizetStart = 0, sizetLength = 0;
    if (OsUsbFindDevice(a_szList, aszNeedles, 3, kDeviceMax, &sizetStart, &sizetLength))
      return DeviceElement(a_szList + sizetStart, sizetLength);
  }
  return nullptr;
}
// ---- end of USB enumeration ----

char* COsUsb::DeviceConfigOnline(const char* a_szLibrary, char** a_pszPnpList, const char* a_szFilter) {
  char szCompany[32] = "", szModel[32] = "", szLibrary[512] = "";
  if (a_szLibrary) {
    if (!NamesOfLibrary(a_szLibrary, szCompany, szModel)) return nullptr;
    COsString::SStrCpy(szLibrary, sizeof(szLibrary), a_szLibrary);
  } else {
    if (!g_poscfg) return nullptr;
    COsString::SStrCpy(szCompany, sizeof(szCompany), g_poscfg->Get(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT));
    COsString::SStrCpy(szModel, sizeof(szModel), g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY));
    COsFile::PathSet(szLibrary, sizeof(szLibrary), g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY));
    COsFile::PathAppend(szLibrary, sizeof(szLibrary), szModel);
    COsFile::PathAppend(szLibrary, sizeof(szLibrary), "lib/device");
    COsFile::PathAppendDll(szLibrary, sizeof(szLibrary));
  }
  char* szConfig = DeviceConfig(szLibrary, false);
  if (!szConfig) return nullptr;
  char* szAnswer = nullptr;
  size_t sizetStart = 0, sizetLength = 0;
  if (OsUsbDeviceListOf(szConfig)) {
    if (a_szFilter) {
      const char* const aszNeedles[] = {"<usb>", a_szFilter};
      if (OsUsbFindDevice(szConfig, aszNeedles, 2, kDeviceMax, &sizetStart, &sizetLength))
        szAnswer = DeviceElement(szConfig + sizetStart, sizetLength);
    } else {
      szAnswer = MatchPnpList(szConfig, szCompany, szModel, a_pszPnpList);
      if (!szAnswer) szAnswer = MatchAttached(szConfig);
    }
  }
  OSMEMFREE(szConfig);
  return szAnswer;
}
