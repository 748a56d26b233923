// os_cosusb_folders.cpp: the scanner service's lists and filters folders.
#include "os_cosusb_folders.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_fs.h"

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
  const long lRead = WaitWriters(a_iFd, a_iLockMs) ? OsFsReadFd(a_iFd, kServiceFileMax, &str) : -EAGAIN;
  const bool blOk = lRead >= 0;
  if (lRead == -EFBIG)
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

namespace {

// The trusted file a_szPath (a regular file of root or this user that group
// and others cannot write, with one name, in a folder held through the
// chain of trust; a final link followed where the chain allows it) opened
// for reading: its descriptor or -errno. A refusal is logged once per file:
// the watchers look again every second, and another user who plants a file
// must not fill the log.
int OpenTrusted(const char* a_szPath) {
  if (!a_szPath || !a_szPath[0]) return -ENOENT;
  OsFsCallerDir dir;
  int iFd = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir);
  if (iFd == 0) {
    iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, OS_FSFILE_TRUSTED);
    close(dir.iDir);
  }
  if (iFd < 0 && iFd != -ENOENT && iFd != -ENOTDIR) OsTrustLogRefusal("usbpnp>>> not trusted", a_szPath);
  return iFd;
}

}  // namespace

char* OsUsbServiceReadTrusted(const char* a_szPath, int a_iLockMs, size_t* a_psizetLength) {
  if (a_psizetLength) *a_psizetLength = 0;
  const int iFd = OpenTrusted(a_szPath);
  return iFd >= 0 ? ReadWholeTrusted(iFd, a_iLockMs, a_psizetLength) : nullptr;
}

char* OsUsbServiceReadTrustedAt(int a_iDir, const char* a_szName, int a_iLockMs, size_t* a_psizetLength) {
  if (a_psizetLength) *a_psizetLength = 0;
  const int iFd = a_iDir >= 0 ? OsFsOpenAt(a_iDir, a_szName, O_RDONLY, OS_FSFILE_TRUSTED) : -ENOENT;
  if (iFd < 0) {
    if (a_iDir >= 0 && iFd != -ENOENT) OsTrustLogRefusal("usbpnp>>> not trusted", a_szName);
    return nullptr;
  }
  return ReadWholeTrusted(iFd, a_iLockMs, a_psizetLength);
}

namespace {

// The service's files are readable by every user's processes.
constexpr mode_t kServiceFileMode = 0644;

// The folder a_szFolder held through the chain of trust, or -1 (logged).
int HoldFolder(const char* a_szFolder) {
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0);
  if (iDir < 0) {
    // (taken first: the log's own reach of its file may walk too)
    const std::string strWhy = OsFsRefusedWhy(), strFolder = OsFsRefusedFolder();
    OSLOG(OS_LOG_ERROR, "usbpnp>>> folder not trusted (%s <%s>)...<%s>", strWhy.c_str(), strFolder.c_str(), a_szFolder);
  }
  return iDir >= 0 ? iDir : -1;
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
  const int iFd = OpenTrusted(a_szPath);
  if (iFd >= 0) close(iFd);
  return iFd >= 0;
}

bool OsUsbServiceRemoveFile(const char* a_szPath) {
  const char* szName = nullptr;
  const int iDir = HoldFolderOf(a_szPath, &szName);
  if (iDir < 0) return false;
  const int iRc = OsFsRemoveAt(iDir, szName);
  close(iDir);
  if (iRc) OSLOG(OS_LOG_ERROR, "usbpnp>>> unable to remove the file (%d)...<%s>", -iRc, a_szPath);
  return iRc == 0;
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
  // A new file under a name nobody can foresee, renamed over the name.
  const int iRc = OsFsReplaceAt(a_iDir, a_szName, a_pv ? a_pv : "", a_sz, a_blFlush ? 0u : OS_FSREPLACE_NOSYNC,
                                kServiceFileMode);
  if (iRc) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> unable to write the file (%d)...<%s>", -iRc, a_szName);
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
  // Only below an existing absolute root: never relative to the current
  // folder. A root the chain refuses still names the place: whatever is
  // then opened below it is refused, and said, with the file's name.
  const int iRoot = szRoot[0] == '/' ? OsFsOpenDir(OS_FSBASE_CALLER, szRoot, 0, 0) : -ENOENT;
  if (iRoot < 0 && iRoot != -EACCES) return false;
  if (iRoot >= 0) close(iRoot);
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
