// os_cosusb_folders.cpp: the scanner service's lists and filters folders.
#include "os_cosusb_folders.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosfile_fd.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_trustdir.h"

namespace {

// Waits up to a_iMs for the first byte's lock (the whole-file writers' own).
bool WaitWriters(int a_iFd, int a_iMs) {
  struct flock flockByte;
  memset(&flockByte, 0, sizeof(flockByte));
  flockByte.l_type = F_RDLCK;
  flockByte.l_whence = SEEK_SET;
  flockByte.l_len = 1;
  for (int iWaited = 0;; iWaited += 10) {
    if (fcntl(a_iFd, F_OFD_SETLK, &flockByte) == 0) return true;
    if ((errno != EAGAIN && errno != EACCES) || iWaited >= a_iMs) return false;
    const struct timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
}

}  // namespace

namespace {

// The largest file of the service's read whole: a PnP list of at most 528
// slots of 4 KiB (about 2.1 MiB) is the largest it writes.
constexpr size_t kServiceFileMax = 4u * 1024u * 1024u;

// The whole text of the trusted file open at a_iFd (closed here), once no
// writer holds the first byte's lock; null when it cannot be read or is
// larger than kServiceFileMax (logged).
char* ReadWholeTrusted(int a_iFd, int a_iLockMs, size_t* a_psizetLength) {
  std::string str;
  bool blOk = WaitWriters(a_iFd, a_iLockMs) && OsFileReadBounded(a_iFd, kServiceFileMax, &str);
  if (!blOk && errno == EFBIG)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> file too large, not read (at most %u bytes)", (unsigned)kServiceFileMax);
  close(a_iFd);
  char* sz = blOk ? (char*)OSMEMALLOC(str.size() + 1, "OsUsbServiceReadTrusted") : nullptr;
  if (!sz) return nullptr;
  memcpy(sz, str.data(), str.size());
  sz[str.size()] = 0;
  if (a_psizetLength) *a_psizetLength = str.size();
  return sz;
}

}  // namespace

char* OsUsbServiceReadTrusted(const char* a_szPath, int a_iLockMs, size_t* a_psizetLength) {
  if (a_psizetLength) *a_psizetLength = 0;
  const int iFd = a_szPath && a_szPath[0] ? OsTrustOpenFile(a_szPath) : -1;
  if (iFd < 0) {
    // Once per file: the watchers look again every second, and another user
    // who plants a file must not fill the log.
    if (a_szPath && a_szPath[0] && errno != ENOENT) OsTrustLogRefusal("usbpnp>>> not trusted", a_szPath);
    return nullptr;
  }
  return ReadWholeTrusted(iFd, a_iLockMs, a_psizetLength);
}

char* OsUsbServiceReadTrustedAt(int a_iDir, const char* a_szName, int a_iLockMs, size_t* a_psizetLength) {
  if (a_psizetLength) *a_psizetLength = 0;
  const int iFd = a_iDir >= 0 ? OsTrustOpenFileAt(a_iDir, a_szName) : -1;
  if (iFd < 0) {
    if (a_iDir >= 0 && errno != ENOENT) OsTrustLogRefusal("usbpnp>>> not trusted", a_szName);
    return nullptr;
  }
  return ReadWholeTrusted(iFd, a_iLockMs, a_psizetLength);
}

namespace {

// Writes a_szName in the held folder a_iDir whole: a new file (0644) under a
// name nobody can foresee, flushed with a_blFlush, renamed over the name.
bool WriteReplaceIn(int a_iDir, const char* a_szName, const void* a_pv, size_t a_sz, bool a_blFlush,
                    int* a_piErrno) {
  unsigned char au8[8];
  char szTemp[300] = "";
  int iFd = -1;
  for (int iTry = 0; iTry < 8 && iFd < 0; iTry++) {
    if (getrandom(au8, sizeof(au8), 0) != (ssize_t)sizeof(au8)) break;
    COsString::SStrPrintf(szTemp, sizeof(szTemp), ".%.200s.%02x%02x%02x%02x%02x%02x%02x%02x", a_szName, au8[0], au8[1],
                          au8[2], au8[3], au8[4], au8[5], au8[6], au8[7]);
    iFd = openat(a_iDir, szTemp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (iFd < 0 && errno != EEXIST) break;
  }
  bool blOk = iFd >= 0 && fchmod(iFd, 0644) == 0 && OsFileWriteFully(iFd, a_pv, a_sz) &&
              (!a_blFlush || fsync(iFd) == 0);
  if (iFd >= 0 && close(iFd) != 0) blOk = false;
  // The rename replaces whatever holds the name (a link as a link).
  if (blOk) blOk = renameat(a_iDir, szTemp, a_iDir, a_szName) == 0;
  *a_piErrno = errno;
  if (!blOk && iFd >= 0) unlinkat(a_iDir, szTemp, 0);
  return blOk;
}

// The folder a_szFolder held through the chain of trust, or -1 (logged).
int HoldFolder(const char* a_szFolder) {
  const int iDir = OsTrustOpenDir(a_szFolder);
  if (iDir < 0)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> folder not trusted (%s <%s>)...<%s>", OsTrustRefusedWhy(), OsTrustRefusedFolder(),
          a_szFolder);
  return iDir;
}

}  // namespace

namespace {

// a_szPath's folder held through the chain of trust (logged when it fails)
// and its last name; -1 when the path has no plain last name.
int HoldFolderOf(const char* a_szPath, const char** a_pszName) {
  const char* szSlash = a_szPath ? strrchr(a_szPath, '/') : nullptr;
  if (!szSlash || szSlash == a_szPath || !OsUsbIsPlainName(szSlash + 1)) return -1;
  *a_pszName = szSlash + 1;
  return HoldFolder(std::string(a_szPath, (size_t)(szSlash - a_szPath)).c_str());
}

}  // namespace

bool OsUsbServiceHasFile(const char* a_szPath) {
  const int iFd = a_szPath && a_szPath[0] ? OsTrustOpenFile(a_szPath) : -1;
  if (iFd >= 0) {
    close(iFd);
    return true;
  }
  if (a_szPath && a_szPath[0] && errno != ENOENT) OsTrustLogRefusal("usbpnp>>> not trusted", a_szPath);
  return false;
}

bool OsUsbServiceRemoveFile(const char* a_szPath) {
  const char* szName = nullptr;
  const int iDir = HoldFolderOf(a_szPath, &szName);
  if (iDir < 0) return false;
  const bool blOk = unlinkat(iDir, szName, 0) == 0 || errno == ENOENT;
  const int iErrno = errno;
  close(iDir);
  if (!blOk) OSLOG(OS_LOG_ERROR, "usbpnp>>> unable to remove the file (%d)...<%s>", iErrno, a_szPath);
  return blOk;
}

EOSSTS OsUsbServiceWriteList(const char* a_szName, const char* a_szText, bool a_blFlush) {
  char szPath[1024];
  if (!OsUsbServiceFile(OS_USBSERVICEFOLDER_LISTS, a_szName, szPath, sizeof(szPath), true)) return OS_STS_FAIL;
  return OsUsbServiceWriteFile(szPath, a_szText, a_blFlush);
}

EOSSTS OsUsbServiceWriteFile(const char* a_szPath, const char* a_szText, bool a_blFlush) {
  const char* szName = nullptr;
  const int iDir = a_szText ? HoldFolderOf(a_szPath, &szName) : -1;
  if (iDir < 0) return OS_STS_FAIL;
  const EOSSTS eossts = OsUsbServiceWriteAt(iDir, szName, a_szText, a_blFlush);
  close(iDir);
  return eossts;
}

EOSSTS OsUsbServiceWriteAt(int a_iDir, const char* a_szName, const char* a_szText, bool a_blFlush) {
  return a_szText ? OsUsbServiceWriteBytesAt(a_iDir, a_szName, a_szText, strlen(a_szText), a_blFlush) : OS_STS_FAIL;
}

EOSSTS OsUsbServiceWriteBytesAt(int a_iDir, const char* a_szName, const void* a_pv, size_t a_sz, bool a_blFlush) {
  if (a_iDir < 0 || !OsUsbIsPlainName(a_szName) || (!a_pv && a_sz)) return OS_STS_FAIL;
  int iErrno = 0;
  if (!WriteReplaceIn(a_iDir, a_szName, a_pv ? a_pv : "", a_sz, a_blFlush, &iErrno)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> unable to write the file (%d)...<%s>", iErrno, a_szName);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

bool OsUsbIsPlainName(const char* a_szName) {
  if (!a_szName || !a_szName[0] || !strcmp(a_szName, ".") || !strcmp(a_szName, "..")) return false;
  for (const char* p = a_szName; *p; p++)
    if (*p == '/' || *p == '\\' || (unsigned char)*p < 0x20) return false;
  return true;
}

bool OsUsbServiceFolder(EOSUSBSERVICEFOLDER a_eosusbservicefolder, char* a_szPath, size_t a_sizetPath,
                        bool a_blCreate) {
  if (!a_szPath || !a_sizetPath) return false;
  a_szPath[0] = 0;
  char szRoot[1024];
  OsUsbCfgCopy(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, szRoot, sizeof(szRoot));
  struct stat st;
  // Only below an existing absolute root: never relative to the current folder.
  if (szRoot[0] != '/' || stat(szRoot, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  char szPath[1024];
  COsString::SStrCpy(szPath, sizeof(szPath), szRoot);
  COsFile::PathAppend(szPath, sizeof(szPath), OsUsbServiceFolderBelowRoot(a_eosusbservicefolder));
  if (strlen(szPath) + 1 > a_sizetPath) return false;
  if (a_blCreate) {
    const int iDir = OsUsbServiceFolderHold(a_eosusbservicefolder, true);
    if (iDir < 0) return false;
    close(iDir);
  }
  COsString::SStrCpy(a_szPath, a_sizetPath, szPath);
  return true;
}

bool OsUsbServiceFile(EOSUSBSERVICEFOLDER a_eosusbservicefolder, const char* a_szName, char* a_szPath,
                      size_t a_sizetPath, bool a_blCreate) {
  if (!OsUsbIsPlainName(a_szName) || !OsUsbServiceFolder(a_eosusbservicefolder, a_szPath, a_sizetPath, a_blCreate))
    return false;
  if (strlen(a_szPath) + 1 + strlen(a_szName) + 1 > a_sizetPath) {
    a_szPath[0] = 0;
    return false;
  }
  COsFile::PathAppend(a_szPath, a_sizetPath, a_szName);
  return true;
}

void OsUsbCfgCopy(unsigned a_uTag, char* a_szValue, size_t a_sizetValue) {
  if (!a_szValue || !a_sizetValue) return;
  a_szValue[0] = 0;
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  if (sz) COsString::SStrCpy(a_szValue, a_sizetValue, sz);
}

EOSSTS OsUsbPnpListWatch(COsFile* a_posfile, const char* a_szName, bool a_blNewPnpList,
                         PFNOSFILEMONITOR a_pfnCallback, void* a_pvUser) {
  char szPath[1024] = "";
  if (a_blNewPnpList) {
    char szModel[256], szFile[300];
    OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, szModel, sizeof(szModel));
    COsString::SStrPrintf(szFile, sizeof(szFile), "%s.pnp.list", szModel);
    if (!OsUsbIsPlainName(szModel) || !OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, szPath, sizeof(szPath), false))
      return OS_STS_FAIL;
    return a_posfile->MonitorStart(a_szName, szPath, szFile, a_pfnCallback, a_pvUser);
  }
  OsUsbCfgCopy(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, szPath, sizeof(szPath));
  // Never relative to the current folder.
  if (szPath[0] != '/') return OS_STS_FAIL;
  COsFile::PathAppend(szPath, sizeof(szPath), "pnp.list");
  return a_posfile->MonitorStart(a_szName, szPath, a_pfnCallback, a_pvUser);
}
