// os_cosusb_folderhold.cpp: the scanner service's folders held through the
// chain of trust, made where missing, and the removal of the entries of a
// held folder that match a pattern.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"
#include "os_trustdir.h"

namespace {

constexpr mode_t kServiceFolderMode = 01777;  // every user's processes make names there
// The entries of a service folder looked at (a folder of filters or lists
// holds some dozens): names planted there cost a bounded listing at most.
constexpr size_t kServiceEntriesMax = 4096;

int OpenFolderAt(int a_iDir, const char* a_szName) {
  return openat(a_iDir, a_szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Earlier versions made the service's folders 0777, which the chain of
// trust refuses: a folder of this process's user left open to others
// without the sticky bit gets it, set on the descriptor that was checked
// (another user's folder is never changed or taken).
void MakeLegacySticky(int a_iDir, const std::string& a_strPath) {
  struct stat st;
  if (fstat(a_iDir, &st) != 0 || st.st_uid != geteuid() || !(st.st_mode & (S_IWGRP | S_IWOTH)) ||
      (st.st_mode & S_ISVTX))
    return;
  if (fchmod(a_iDir, (st.st_mode & 07777) | S_ISVTX) == 0)
    OsTrustLogOnce("usbpnp>>> service folder made sticky", "an earlier version left it open to others",
                   a_strPath.c_str());
}

// The folder a_szName below the held a_iDir, made (kServiceFolderMode) when
// missing and a_blCreate. What else holds the name there (a link, a file)
// is removed first when making: the parent passed, so it is root's or this
// user's, and nothing planted in it may keep the service from its folder.
int OpenOrMake(int a_iDir, const char* a_szName, bool a_blCreate) {
  int iFd = OpenFolderAt(a_iDir, a_szName);
  for (int iTry = 0; iFd < 0 && a_blCreate && iTry < 3; iTry++) {
    if (errno == ELOOP || errno == ENOTDIR) {
      if (unlinkat(a_iDir, a_szName, 0) != 0 && errno != ENOENT) return -1;
    } else if (errno != ENOENT) {
      return -1;
    }
    const bool blMade = mkdirat(a_iDir, a_szName, 0700) == 0;
    if (!blMade && errno != EEXIST) return -1;
    iFd = OpenFolderAt(a_iDir, a_szName);
    struct stat st;
    if (iFd >= 0 && blMade && fstat(iFd, &st) == 0 && st.st_uid == geteuid()) fchmod(iFd, kServiceFolderMode);
  }
  return iFd;
}

}  // namespace

int OsUsbServiceHoldBelow(const char* a_szRoot, const char* a_szBelow, bool a_blCreate) {
  if (!a_szRoot || a_szRoot[0] != '/' || !a_szBelow) {
    errno = EINVAL;
    return -1;
  }
  int iDir = OsTrustOpenDir(a_szRoot);
  if (iDir < 0) {
    const int iErrno = errno;
    if (iErrno != ENOENT) OsTrustLogRefusal("usbpnp>>> service folder not trusted", a_szRoot);
    errno = iErrno;
    return -1;
  }
  std::string strPath = a_szRoot;
  const std::string strBelow = a_szBelow;
  for (size_t sizetStart = 0; sizetStart < strBelow.size();) {
    size_t sizetEnd = strBelow.find('/', sizetStart);
    if (sizetEnd == std::string::npos) sizetEnd = strBelow.size();
    const std::string strName = strBelow.substr(sizetStart, sizetEnd - sizetStart);
    sizetStart = sizetEnd + 1;
    if (strName.empty()) continue;
    strPath += "/" + strName;
    const bool blPlain = OsUsbIsPlainName(strName.c_str());
    const int iNext = blPlain ? OpenOrMake(iDir, strName.c_str(), a_blCreate) : -1;
    int iErrno = blPlain ? errno : EINVAL;
    if (iNext >= 0) MakeLegacySticky(iNext, strPath);
    if (iNext >= 0 && !OsTrustFolderPasses(iNext)) {
      OsTrustLogOnce("usbpnp>>> service folder not trusted", "another user's or open to others", strPath.c_str());
      close(iNext);
      iErrno = EACCES;
    } else if (iNext < 0 && iErrno != ENOENT) {
      OsTrustLogOnce("usbpnp>>> service folder not trusted", "a link or no folder", strPath.c_str());
      if (iErrno == ELOOP || iErrno == ENOTDIR) iErrno = EACCES;
    } else if (iNext >= 0) {
      close(iDir);
      iDir = iNext;
      continue;
    }
    close(iDir);
    errno = iErrno;
    return -1;
  }
  return iDir;
}

namespace {

constexpr char kListsName[] = "lists";
constexpr mode_t kListsMode = 0755;  // only the service writes there

// Whether this process may make the lists folder in the held service folder
// a_iParent: root, or the owner of that folder (an installation of his
// alone). Another user's processes never make it, so that no folder of
// theirs can stand where the service's goes.
bool MayMakeLists(int a_iParent) {
  struct stat st;
  return geteuid() == 0 || (fstat(a_iParent, &st) == 0 && st.st_uid == geteuid());
}

// A lists folder of this process's user that an earlier layout left open
// to others' names (01777) is closed to them on the descriptor that was
// checked: only the service writes there, and no other user may create or
// replace a name in it. What other users put there while it was open goes
// (through the held folder, a link as itself): once the folder is closed,
// a link of theirs in it would count as one of a folder nobody else
// writes. Listed once, bounded.
void CloseToOthers(int a_iDir, const char* a_szPath) {
  struct stat st;
  if (fstat(a_iDir, &st) != 0 || st.st_uid != geteuid() || !(st.st_mode & (S_IWGRP | S_IWOTH))) return;
  if (fchmod(a_iDir, kListsMode) != 0) return;
  OsTrustLogOnce("usbpnp>>> lists folder closed to other users' names", "an earlier layout left it open to them",
                 a_szPath);
  std::vector<OsFsEntry> vec;
  OsUsbServiceListAt(a_iDir, &vec);
  for (const OsFsEntry& entry : vec)
    if (entry.st.st_uid != geteuid()) OsFsRemoveAt(a_iDir, entry.strName.c_str(), OS_FSREMOVE_TREE, &entry.st);
}

// The lists folder held below the shared root: made kListsMode (by root or
// the owner of the service folder only) when missing and a_blCreate; one
// of this user's left open to others is closed to them when a_blCreate.
int HoldLists(const char* a_szRoot, bool a_blCreate) {
  const int iParent = OsUsbServiceHoldBelow(a_szRoot, "zpscannerservice", a_blCreate);
  if (iParent < 0) return -1;
  const std::string strPath = std::string(a_szRoot) + "/zpscannerservice/" + kListsName;
  int iDir = OpenFolderAt(iParent, kListsName);
  for (int iTry = 0; iDir < 0 && a_blCreate && MayMakeLists(iParent) && iTry < 3; iTry++) {
    // What else holds the name in the folder that passed (root's or ours)
    // is removed first, never followed.
    if (errno == ELOOP || errno == ENOTDIR) {
      if (unlinkat(iParent, kListsName, 0) != 0 && errno != ENOENT) break;
    } else if (errno != ENOENT) {
      break;
    }
    const bool blMade = mkdirat(iParent, kListsName, 0700) == 0;
    if (!blMade && errno != EEXIST) break;
    iDir = OpenFolderAt(iParent, kListsName);
    struct stat st;
    if (iDir >= 0 && blMade && fstat(iDir, &st) == 0 && st.st_uid == geteuid()) fchmod(iDir, kListsMode);
  }
  int iErrno = errno;
  close(iParent);
  if (iDir >= 0 && a_blCreate) CloseToOthers(iDir, strPath.c_str());
  if (iDir >= 0 && !OsTrustFolderPasses(iDir)) {
    OsTrustLogOnce("usbpnp>>> service folder not trusted", "another user's or open to others", strPath.c_str());
    close(iDir);
    iDir = -1;
    iErrno = EACCES;
  } else if (iDir < 0 && iErrno != ENOENT) {
    OsTrustLogOnce("usbpnp>>> service folder not trusted", "a link or no folder", strPath.c_str());
    if (iErrno == ELOOP || iErrno == ENOTDIR) iErrno = EACCES;
  }
  errno = iErrno;
  return iDir;
}

}  // namespace

int OsUsbServiceFolderHold(EOSUSBSERVICEFOLDER a_eosusbservicefolder, bool a_blCreate) {
  char szRoot[1024];
  OsUsbCfgCopy(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, szRoot, sizeof(szRoot));
  if (a_eosusbservicefolder == OS_USBSERVICEFOLDER_LISTS) {
    if (szRoot[0] != '/') {
      errno = EINVAL;
      return -1;
    }
    return HoldLists(szRoot, a_blCreate);
  }
  return OsUsbServiceHoldBelow(szRoot, OsUsbServiceFolderBelowRoot(a_eosusbservicefolder), a_blCreate);
}

const char* OsUsbServiceFolderBelowRoot(EOSUSBSERVICEFOLDER a_eosusbservicefolder) {
  return a_eosusbservicefolder == OS_USBSERVICEFOLDER_FILTERS ? "zpscannerservice/filters"
                                                               : "zpscannerservice/lists";
}

bool OsUsbServiceListAt(int a_iDir, std::vector<OsFsEntry>* a_pvec) {
  const int iRc = a_iDir >= 0 ? OsFsListAt(a_iDir, kServiceEntriesMax, a_pvec) : -EBADF;
  if (iRc < 0 && iRc != -E2BIG) a_pvec->clear();
  return iRc >= 0 || iRc == -E2BIG;
}

int OsUsbServiceRemoveMatching(int a_iDir, const char* a_szPattern) {
  std::vector<OsFsEntry> vec;
  if (!a_szPattern || !OsUsbServiceListAt(a_iDir, &vec)) return -1;
  int iRemoved = 0;
  for (const OsFsEntry& entry : vec) {
    // A link goes as itself; a folder stays (only files are removed).
    if (S_ISDIR(entry.st.st_mode) || COsString::StrWildCmp(a_szPattern, entry.strName.c_str()) != 0) continue;
    if (OsFsRemoveAt(a_iDir, entry.strName.c_str(), 0, &entry.st) == 0) iRemoved++;
  }
  return iRemoved;
}
