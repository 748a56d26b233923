// os_cosusbhttp_usb.cpp: COsUsbHttp's USB pipe primitives, the raw exchange
// dump and the request test hook.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosjson.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusbhttp_state.h"
#include "os_coslog_refusal.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// The clock of the dump names, seconds since 1970 (null: now). Tests move it
// (tests/support/os_cosusbhttp_seam.h) so that a second does not run out
// between the dumps they compare.
int64_t (*s_pfnDumpNow)() = nullptr;

// A request test file holds a few requests; a larger one is not read.
constexpr size_t kTestFileMax = 1024 * 1024;

// The number in the <endpoint> element after a_szPipe (0 when none).
uint32_t EndpointAfter(const char* a_szConfig, const char* a_szPipe) {
  const char* p = strstr(a_szConfig, a_szPipe);
  if (!p) return 0;
  char szEndpoint[17] = "";
  if (!COsXml::GetContent(p, "<endpoint>", "</endpoint>", szEndpoint, sizeof(szEndpoint), true, false)) return 0;
  return (uint32_t)strtoul(szEndpoint, nullptr, 0);
}

// The dump file name that is free in the held folder: ".txt", then
// "a.txt", "b.txt", "c.txt" (the last one reused).
void DumpName(int a_iDir, const char* a_szStem, char* a_szName, size_t a_sizetName) {
  static const char* const s_aszEndings[] = {".txt", "a.txt", "b.txt", "c.txt"};
  for (const char* szEnding : s_aszEndings) {
    COsString::SStrPrintf(a_szName, a_sizetName, "%s%s", a_szStem, szEnding);
    struct stat st;
    if (OsFsStatAt(a_iDir, a_szName, &st) != 0) return;
  }
}

// The dump folder "<log folder>/usb" held through the chain of trust (made
// where missing), or -1.
int DumpFolder(const char* a_szLog) {
  char szFolder[512];
  // (cut, the folder made would be another one)
  if (COsString::SStrPrintf(szFolder, sizeof(szFolder), "%s/usb", a_szLog) < 0) return -1;
  // Below the session's held log folder through its descriptor.
  const int iDir = OsLogFolderOpenDir(szFolder, OS_FSDIR_MAKE, 01777);
  if (iDir < 0) OsTrustLogRefusal("usbpnp>>> usb dump folder not trusted", szFolder);
  return iDir >= 0 ? iDir : -1;
}

// The request test file's text, read through the one descriptor its check
// was made on: a regular file of this process's user that nobody else can
// write, in folders nobody else can rearrange (another user must not steer
// requests through it). Null when refused (logged) or unreadable.
char* ReadTestFile(const char* a_szPath, size_t* a_psizet) {
  OsFsCallerDir dir;
  int iFd = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir);
  if (iFd == 0) {
    iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, OS_FSFILE_TRUSTED | OS_FSFILE_OWN);
    close(dir.iDir);
  }
  if (iFd == -ENOENT) return nullptr;
  std::string str;
  const long lRead = iFd >= 0 ? OsFsReadFd(iFd, kTestFileMax, &str) : -EACCES;
  if (iFd >= 0) close(iFd);
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "httptest>>> test file refused (owner or mode)...<%s>", a_szPath);
    return nullptr;
  }
  char* sz = lRead >= 0 ? (char*)OSMEMALLOC(str.size() + 1, "usbhttptest") : nullptr;
  if (!sz) return nullptr;
  memcpy(sz, str.data(), str.size());
  sz[str.size()] = 0;
  *a_psizet = str.size();
  return sz;
}

}  // namespace

void OsUsbHttpSetTestClock(int64_t (*a_pfnNowSeconds)()) { s_pfnDumpNow = a_pfnNowSeconds; }

EOSSTS COsUsbHttp::UsbOpen() {
  if (!m_p) return OS_STS_FAIL;
  char* szConfig = nullptr;
  if (m_p->szInlineDeviceConfig[0]) {
    szConfig = COsString::StrDuplicate(m_p->szInlineDeviceConfig, __FILE__, __LINE__);
    m_p->szInlineDeviceConfig[0] = 0;
  } else {
    szConfig = COsUsb::DeviceConfig(nullptr, false);
  }
  if (!szConfig) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemAlloc failed...");
    return OS_STS_FAIL;
  }
  const uint32_t u32In = EndpointAfter(szConfig, "OS_USBPIPE_BULKINTERRUPT");
  const uint32_t u32Out = EndpointAfter(szConfig, "OS_USBPIPE_BULKOUTINTERRUPT");
  EOSSTS eossts = OS_STS_SUCCESS;
  if (!m_p->szTestFolder[0] && (!u32In || !u32Out)) {
    OSLOG(OS_LOG_ERROR, "missing interrupt info...<%s>", szConfig);
    eossts = OS_STS_FAIL;
  }
  OSMEMFREE(szConfig);
  return eossts;
}

EOSSTS COsUsbHttp::ReadUsb(COsThread*, char** a_pszReply, uint64_t* a_pu64Reply, int, bool, bool, uint8_t, bool,
                           int* a_piHttpStatus) {
  // No transfer in this system: an exchange framed above would be read here.
  if (a_pszReply) *a_pszReply = nullptr;
  if (a_pu64Reply) *a_pu64Reply = 0;
  if (a_piHttpStatus) *a_piHttpStatus = 0;
  return OS_STS_SUCCESS;
}

void COsUsbHttp::DrainUsb(int) {}

void COsUsbHttp::UsbClose() {}

void COsUsbHttp::UsbEventDump(bool a_blSend, const char* a_szName, const void* a_pvData, uint32_t a_u32Data) {
  if (!g_poscfg || OsUsbHttpCfgLong(OS_CFGTAG_FORCE_USBEVENTDUMP, 0) == 0) return;
  char szLog[512];
  OsUsbCfgCopy(OS_CFGTAG_LOGDIRECTORY, szLog, sizeof(szLog));
  if (!szLog[0]) return;
  OsTimeRecord ostime;
  memset(&ostime, 0, sizeof(ostime));
  uint64_t u64Sub = 0;
  COsTime::GetLocalTime(&ostime, s_pfnDumpNow ? s_pfnDumpNow() : 0, &u64Sub);
  // The name part stays a plain file name.
  char szName[64];
  COsString::SStrNcpy(szName, sizeof(szName), a_szName ? a_szName : "", sizeof(szName) - 1);
  for (char* p = szName; *p; p++)
    if (*p == '/' || *p == '\\' || (unsigned char)*p < 0x20) *p = '_';
  char szStem[160], szDump[200];
  COsString::SStrPrintf(szStem, sizeof(szStem), "%04d%02d%02d%02d%02d%02d%06d_%s_%s", (int)ostime.u16Year,
                        (int)ostime.u16Month, (int)ostime.u16Day, (int)ostime.u16Hour, (int)ostime.u16Minute,
                        (int)ostime.u16Second, (int)u64Sub, szName, a_blSend ? "send" : "recv");
  const int iDir = DumpFolder(szLog);
  if (iDir < 0) return;
  DumpName(iDir, szStem, szDump, sizeof(szDump));
  // A new file renamed over the name: a link at it is replaced, never
  // followed.
  if (!a_pvData || !a_u32Data) {
    char szBad[64];
    COsString::SStrPrintf(szBad, sizeof(szBad), "bad value: %p %u", a_pvData, a_u32Data);
    OsUsbServiceWriteAt(iDir, szDump, szBad, false);
  } else {
    OsUsbServiceWriteBytesAt(iDir, szDump, a_pvData, a_u32Data, false);
  }
  close(iDir);
}

EOSSTS COsUsbHttp::UsbHttpTest() {
  if (!m_p) return OS_STS_FAIL;
  char szFile[512] = "";
  COsCfg::GetEnv("QVM_USBHTTPTEST", "", sizeof(szFile), szFile);
  size_t sizetText = 0;
  char* szText = szFile[0] ? ReadTestFile(szFile, &sizetText) : nullptr;
  if (!szText) return OS_STS_FAIL;
  COsJson osjson;
  EOSSTS eossts = OS_STS_FAIL;
  char* szBody = (char*)OSMEMALLOC(sizetText + 1, "usbhttptest");
  if (szBody && osjson.Load(szText, nullptr, false)) {
    char szMethod[16] = "", szUri[1024] = "", szTimeout[16] = "";
    osjson.Get("method", szMethod, sizeof(szMethod), nullptr, false, nullptr);
    osjson.Get("uri", szUri, sizeof(szUri), nullptr, false, nullptr);
    osjson.Get("timeout", szTimeout, sizeof(szTimeout), nullptr, false, nullptr);
    osjson.Get("body", szBody, (uint32_t)sizetText + 1, nullptr, false, nullptr);
    unsigned u32Timeout = (unsigned)atoi(szTimeout);
    if (!u32Timeout) u32Timeout = 5000;
    char* szReply = nullptr;
    uint64_t u64Reply = 0;
    int iHttpStatus = 0;
    eossts = WriteRead(szMethod, szUri, szBody, strlen(szBody), &szReply, &u64Reply, u32Timeout, false, &iHttpStatus,
                       false);
    char* szMasked = OsUsbHttpMaskedCopy(szBody);
    OSLOG(OS_LOG_DEBUG, "httptest>>> req <%s> <%s> <%s>", szMethod, szUri, szMasked ? szMasked : "");
    OSLOG(OS_LOG_DEBUG, "httptest>>> rsp <%d> <%d> <%s>", (int)eossts, iHttpStatus, szReply ? szReply : "");
    OSMEMFREE(szMasked);
    OSMEMFREE(szReply);
  }
  OSMEMFREE(szBody);
  OSMEMFREE(szText);
  return eossts;
}
