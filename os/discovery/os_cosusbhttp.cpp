// os_cosusbhttp.cpp: COsUsbHttp's construction: this PC's identity
// (pcid.txt), the file names the object derives, the button dispatcher; and
// the helpers its sources share.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>
#include <string>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusbhttp_state.h"
#include "os_cosxml.h"
#include "os_coslog_refusal.h"
#include "os_fs.h"

namespace {

constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr uint32_t kDefaultMaxButtons = 9;
constexpr int kPcidLockMs = 1000;

// Whether anything stands at a_szPath (looked at through its held folder).
bool FolderIsThere(const char* a_szPath) {
  std::string strPath = a_szPath;
  while (strPath.size() > 1 && strPath.back() == '/') strPath.pop_back();
  OsFsCallerDir dir;
  if (OsFsOpenCallerDir(strPath.c_str(), OS_FSDIR_LASTLINK, &dir) != 0) return false;
  struct stat st;
  const bool blThere = OsFsStatAt(dir.iDir, dir.szName, &st) == 0;
  close(dir.iDir);
  return blThere;
}

// The identity file: the transport's, or FOLDER/pcid.txt (the folder made
// through the chain of trust, never below another user's folder or a link).
void PcidPath(const char* a_szFolder, char* a_szPath, size_t a_sizetPath) {
  a_szPath[0] = 0;
  if (a_szFolder && a_szFolder[0]) {
    const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, OS_FSDIR_MAKE, 01777);
    if (iDir < 0) {
      OsTrustLogRefusal("event>>> identity folder not trusted", a_szFolder);
      return;
    }
    close(iDir);
    COsString::SStrCpy(a_szPath, a_sizetPath, a_szFolder);
    COsFile::PathAppend(a_szPath, a_sizetPath, "pcid.txt");
    return;
  }
  const char* sz = COsUsb::GetPcidFilePath();
  if (sz) COsString::SStrCpy(a_szPath, a_sizetPath, sz);
}

// Reads the identity, replacing a damaged file; makes a new one when none.
void LoadPcid(OsUsbHttpState* a_p, const char* a_szFolder) {
  char szPath[1024];
  PcidPath(a_szFolder, szPath, sizeof(szPath));
  if (!szPath[0]) {
    OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...<%s>", "pcid.txt");
    return;
  }
  // Only an identity of root or this user counts: one another user put
  // there (he would know it and could stand in for this PC) is replaced.
  a_p->szPcid[0] = 0;
  size_t sizet = 0;
  char* sz = OsUsbServiceReadTrusted(szPath, kPcidLockMs, &sizet);
  if (sz && sizet < sizeof(a_p->szPcid)) {
    memcpy(a_p->szPcid, sz, sizet + 1);
    GUID guid;
    if (!COsString::StrToGuid(&guid, a_p->szPcid, false)) {
      OSLOG(OS_LOG_ERROR, "Bad pcid (we'll try to make a new one)...<%s>", a_p->szPcid);
      a_p->szPcid[0] = 0;
    }
  }
  OSMEMFREE(sz);
  if (!a_p->szPcid[0]) {
    if (!COsString::StrCreateGuid(a_p->szPcid, sizeof(a_p->szPcid), nullptr, false)) {
      a_p->szPcid[0] = 0;
      return;  // no identity written: the next start makes one
    }
    // Written whole under a temporary name in the held folder and renamed
    // over whatever held the name, so no reader sees a cut identity.
    if (OsUsbServiceWriteFile(szPath, a_p->szPcid, true) != OS_STS_SUCCESS)
      OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...<%s>", szPath);
  }
  char szMasked[64];
  OsUsbHttpMaskForLog(a_p->szPcid, szMasked, sizeof(szMasked));
  OSLOG(OS_LOG_DEBUG, "pcid is: <%s>", szMasked);
}

// FOLDER/name into a_szPath.
void FolderFile(const char* a_szFolder, const char* a_szName, char* a_szPath, size_t a_sizetPath) {
  COsString::SStrCpy(a_szPath, a_sizetPath, a_szFolder);
  COsFile::PathAppend(a_szPath, a_sizetPath, a_szName);
}

// The file names of a full object.
void DerivePaths(OsUsbHttpState* a_p) {
  const bool blTest = a_p->szTestFolder[0] != 0;
  if (blTest) {
    FolderFile(a_p->szTestFolder, "pnp.list", a_p->szDeviceListPath, sizeof(a_p->szDeviceListPath));
    COsString::SStrCpy(a_p->szButtonsFolder, sizeof(a_p->szButtonsFolder), a_p->szTestFolder);
    COsString::SStrCpy(a_p->szButtonsName, sizeof(a_p->szButtonsName), "test.buttons");
    FolderFile(a_p->szTestFolder, "test.events", a_p->szEventsPath, sizeof(a_p->szEventsPath));
  } else {
    OsUsbHttpModelFile(false, ".pnp.list", a_p->szDeviceListPath, sizeof(a_p->szDeviceListPath), false);
    OsUsbServiceFolder(OS_USBSERVICEFOLDER_FILTERS, a_p->szButtonsFolder, sizeof(a_p->szButtonsFolder), false);
    char szModel[256];
    OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, szModel, sizeof(szModel));
    COsString::SStrPrintf(a_p->szButtonsName, sizeof(a_p->szButtonsName), "%s.buttons", szModel);
    OsUsbHttpModelFile(false, ".events", a_p->szEventsPath, sizeof(a_p->szEventsPath), false);
  }
  if (a_p->szButtonsFolder[0])
    FolderFile(a_p->szButtonsFolder, a_p->szButtonsName, a_p->szButtonsPath, sizeof(a_p->szButtonsPath));
  struct {
    const char* szSuffix;
    char* szPath;
  } const aFilters[] = {
      {".pi", a_p->szPairingIdPath},         {".pistatus", a_p->szPairingStatusPath},
      {".pifilterset", a_p->szPairingFilterSetPath}, {".inquiry", a_p->szInquiryPath},
      {".filter", a_p->szFilterPath},
  };
  for (const auto& f : aFilters) OsUsbHttpModelFile(true, f.szSuffix, f.szPath, 512, false);
}

}  // namespace

COsUsbHttp::COsUsbHttp(uint32_t a_u32MaxButtons, const char* a_szFolder, PFNOSUSBHTTPTRACE a_pfnTrace, bool a_blFull,
                       char* a_szPcid, size_t a_sizetPcid, bool a_blPassive)
    : m_p(new (std::nothrow) OsUsbHttpState()) {
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    if (a_szPcid && a_sizetPcid) a_szPcid[0] = 0;
    return;
  }
  m_p->blPassive = a_blPassive;
  if (a_szFolder && a_szFolder[0] && FolderIsThere(a_szFolder))
    COsString::SStrCpy(m_p->szTestFolder, sizeof(m_p->szTestFolder), a_szFolder);
  m_p->pfnTrace = a_pfnTrace;
  uint32_t u32Max = a_u32MaxButtons == kAllBits ? kDefaultMaxButtons : a_u32MaxButtons;
  // The button table has 32 slots indexed by the number itself.
  if (u32Max > kOsUsbHttpMaxButtonNumber) {
    OSLOG(OS_LOG_ERROR, "event>>> maxbuttons %u capped at %u", u32Max, kOsUsbHttpMaxButtonNumber);
    u32Max = kOsUsbHttpMaxButtonNumber;
  }
  m_p->u32MaxButtons = u32Max;
  OSLOG(OS_LOG_DEBUG, "event>>> maxbuttons=%u", m_p->u32MaxButtons);
  LoadPcid(m_p, a_szFolder);
  if (a_szPcid && a_sizetPcid) COsString::SStrCpy(a_szPcid, a_sizetPcid, m_p->szPcid);
  if (!a_blFull) return;
  DerivePaths(m_p);
  m_p->posxmlButtons = new (std::nothrow) COsXml();
  if (!m_p->posxmlButtons)
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
  else if (m_p->posxmlButtons->DispatchAddObject("this", "COsUsbHttp", this) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "DispatchAddObject failed...");
  else if (m_p->posxmlButtons->DispatchLoad(OsUsbHttpButtonsTemplate()) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "DispatchLoad failed...");
}

COsUsbHttp::~COsUsbHttp() {
  if (!m_p) return;
  MonitorStop(true);
  delete m_p->posxmlButtons;
  OSMEMFREE(m_p->szDisplayImage);
  OSMEMFREE(m_p->szButtonsJson);
  for (OsUsbHttpButton& b : m_p->aosusbhttpbutton) OSMEMFREE(b.szImage);
  delete m_p;
  m_p = nullptr;
}

// ---- Shared helpers ----------------------------------------------------------

namespace {

// Length of the value that starts at a_sz: up to a quote, '&', blank, or
// the end.
size_t ValueLength(const char* a_sz) {
  size_t n = 0;
  while (a_sz[n] && a_sz[n] != '"' && a_sz[n] != '&' && a_sz[n] != ' ' && a_sz[n] != '\r' && a_sz[n] != '\n' &&
         a_sz[n] != '>')
    n++;
  return n;
}

}  // namespace

void OsUsbHttpMaskForLog(const char* a_szText, char* a_szOut, size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut) return;
  // Cut to the size: a log line needs no more.
  snprintf(a_szOut, a_sizetOut, "%s", a_szText ? a_szText : "");
  // The keys whose values are masked, and how many characters stay.
  struct {
    const char* szKey;
    size_t sizetKeep;
  } const aMasks[] = {{"\"SecurityPin\":\"", 0}, {"\"PCID\":\"", 4}, {"PCID=", 4}};
  for (const auto& m : aMasks) {
    for (char* p = strstr(a_szOut, m.szKey); p; p = strstr(p, m.szKey)) {
      p += strlen(m.szKey);
      const size_t n = ValueLength(p);
      for (size_t i = m.sizetKeep; i < n; i++) p[i] = '*';
      p += n;
    }
  }
  // A bare identity (the whole text a GUID) keeps its first four characters.
  GUID guid;
  if (COsString::StrToGuid(&guid, a_szOut, false))
    for (size_t i = 4; a_szOut[i]; i++) a_szOut[i] = '*';
}

char* OsUsbHttpMaskedCopy(const char* a_szText) {
  const size_t n = a_szText ? strlen(a_szText) : 0;
  char* sz = (char*)OSMEMALLOC(n + 1, "usbhttpmask");
  if (sz) OsUsbHttpMaskForLog(a_szText, sz, n + 1);
  return sz;
}

long OsUsbHttpCfgLong(unsigned a_uTag, long a_iDefault) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  if (!g_poscfg) return a_iDefault;
  if (!sz || !sz[0]) return 0;
  return strtol(sz, COsCfg::GetThrowAwayPointer(), 0);
}

bool OsUsbHttpModelFile(bool a_blFilters, const char* a_szSuffix, char* a_szPath, size_t a_sizetPath,
                        bool a_blCreate) {
  char szModel[256], szName[300];
  OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, szModel, sizeof(szModel));
  a_szPath[0] = 0;
  if (!szModel[0]) return false;
  COsString::SStrPrintf(szName, sizeof(szName), "%s%s", szModel, a_szSuffix);
  return OsUsbServiceFile(a_blFilters ? OS_USBSERVICEFOLDER_FILTERS : OS_USBSERVICEFOLDER_LISTS, szName, a_szPath,
                          a_sizetPath, a_blCreate);
}

bool OsUsbHttpSetupWizardRunning() { return COsUsb::IsInstallerRunning(1, nullptr); }

uint16_t OsUsbHttpChecksum(const char* a_szText) {
  return (uint16_t)COsMem::ChecksumInternet(a_szText, a_szText ? (int)strlen(a_szText) : 0);
}

EOSSTS OsUsbHttpWriteWord(const char* a_szPath, const char* a_szWord) {
  return OsUsbServiceWriteFile(a_szPath, a_szWord, true);
}

namespace {

// The length of the valid UTF-8 sequence at a_p (0 when it is none), and
// its character in *a_pu.
size_t Utf8Length(const unsigned char* a_p, unsigned* a_pu) {
  const unsigned char ch = a_p[0];
  size_t n = 0;
  unsigned uMin = 0;
  if (ch >= 0xC2 && ch <= 0xDF) {
    n = 2;
    uMin = 0x80;
  } else if (ch >= 0xE0 && ch <= 0xEF) {
    n = 3;
    uMin = 0x800;
  } else if (ch >= 0xF0 && ch <= 0xF4) {
    n = 4;
    uMin = 0x10000;
  } else {
    return 0;
  }
  unsigned u = ch & (0x7F >> n);
  for (size_t i = 1; i < n; i++) {
    if ((a_p[i] & 0xC0) != 0x80) return 0;
    u = (u << 6) | (a_p[i] & 0x3F);
  }
  *a_pu = u;
  return u >= uMin && u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF) ? n : 0;
}

// Whether a JSON reader may refuse the character raw in a string: what the
// wide-character classification of any locale calls a control (below a
// space, DEL, the C1 range, and what the current locale adds).
bool IsJsonControl(unsigned a_u) {
  return a_u < 0x20 || (a_u >= 0x7F && a_u <= 0x9F) || iswcntrl((wint_t)a_u);
}

}  // namespace

bool OsUsbHttpJsonEscape(const char* a_szText, char* a_szOut, size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut) return false;
  size_t n = 0;
  for (const unsigned char* p = (const unsigned char*)(a_szText ? a_szText : ""); *p;) {
    char szOne[12];
    size_t sizetIn = 1;
    unsigned u = *p;
    if (*p == '"' || *p == '\\') {
      snprintf(szOne, sizeof(szOne), "\\%c", *p);
    } else if (*p >= 0x80 && (sizetIn = Utf8Length(p, &u)) == 0) {
      // A byte that is no UTF-8: read as the character of that number.
      sizetIn = 1;
      snprintf(szOne, sizeof(szOne), "\\u%04x", *p);
    } else if (IsJsonControl(u)) {
      snprintf(szOne, sizeof(szOne), "\\u%04x", u);
    } else {
      memcpy(szOne, p, sizetIn);
      szOne[sizetIn] = 0;
    }
    const size_t m = strlen(szOne);
    if (n + m + 1 > a_sizetOut) {
      a_szOut[0] = 0;
      return false;
    }
    memcpy(a_szOut + n, szOne, m);
    n += m;
    p += sizetIn;
  }
  a_szOut[n] = 0;
  return true;
}
