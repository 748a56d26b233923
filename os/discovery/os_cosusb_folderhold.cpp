// os_cosusb_folderhold.cpp: the scanner service's folders held through the
// chain of trust, made where missing, and the removal of the entries of a
// held folder that match a pattern.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_coslog_refusal.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"

namespace {

constexpr mode_t kServiceFolderMode = 01777;  // every user's processes make names there
// The entries of a service folder looked at (a folder of filters or lists
// holds some dozens): names planted there cost a bounded listing at most.
constexpr size_t kServiceEntriesMax = 4096;

// Logs why the service folder a_szPath was not held (a_iRc, not -ENOENT)
// and gives the errno its callers are told: EACCES for a refusal.
int RefusedFolder(int a_iRc, const char* a_szPath) {
  OsTrustLogOnce("usbpnp>>> service folder not trusted",
                 a_iRc == -EACCES ? "another user's or open to others" : "a link or no folder", a_szPath);
  return a_iRc == -ELOOP || a_iRc == -ENOTDIR ? EACCES : -a_iRc;
}

// Narrows the held folder a_iDir, this user's own left open to group or
// others without the sticky bit, on its descriptor: to its mode &
// a_modeNarrow, sticky where others may still write. True when it then
// passes the rule.
bool NarrowOwn(int a_iDir, mode_t a_modeNarrow) {
  struct stat st;
  if (OsFsStatAt(a_iDir, nullptr, &st) != 0 || !(st.st_mode & (S_IWGRP | S_IWOTH)) || (st.st_mode & S_ISVTX))
    return false;
  mode_t mode = st.st_mode & 07777 & a_modeNarrow;
  if (mode & (S_IWGRP | S_IWOTH)) mode |= S_ISVTX;
  return fchmod(a_iDir, mode) == 0 && OsFsStatAt(a_iDir, nullptr, &st) == 0 && OsFsPasses(st);
}

// The folder a_szName below the held a_iDir, never through a link, made
// with a_mode when missing and a_blCreate; what else holds the name there
// (a link, a file) is removed first when making: the parent passed, so it
// is root's or this user's, and nothing planted in it may keep the service
// from its folder. With a_modeNarrow one of this user's that an earlier
// version left open to others without the sticky bit is narrowed on its
// descriptor (NarrowOwn; *a_pblNarrowed). The descriptor or -errno.
int OpenOrMake(int a_iDir, const char* a_szName, bool a_blCreate, mode_t a_mode, mode_t a_modeNarrow,
               bool* a_pblNarrowed) {
  *a_pblNarrowed = false;
  int iFd = OsFsOpenDir(a_iDir, a_szName, OS_FSDIR_BELOW, a_mode);
  for (int iTry = 0; iFd < 0 && a_blCreate && iTry < 3; iTry++) {
    if (iFd == -ELOOP || iFd == -ENOTDIR) {
      const int iRc = OsFsRemoveAt(a_iDir, a_szName);
      if (iRc) return iRc;
    } else if (iFd != -ENOENT) {
      break;
    }
    iFd = OsFsOpenDir(a_iDir, a_szName, OS_FSDIR_BELOW | OS_FSDIR_MAKE, a_mode);
  }
  if (iFd != -EACCES || !a_modeNarrow) return iFd;
  const int iOwn = OsFsOpenOwnDirAt(a_iDir, a_szName);
  if (iOwn < 0) return iFd;
  if (!NarrowOwn(iOwn, a_modeNarrow)) {
    close(iOwn);
    return iFd;
  }
  *a_pblNarrowed = true;
  return iOwn;
}

}  // namespace

int OsUsbServiceHoldBelow(const char* a_szRoot, const char* a_szBelow, bool a_blCreate) {
  if (!a_szRoot || a_szRoot[0] != '/' || !a_szBelow) {
    errno = EINVAL;
    return -1;
  }
  int iDir = OsFsOpenDir(OS_FSBASE_CALLER, a_szRoot, 0, 0);
  if (iDir < 0) {
    if (iDir != -ENOENT) OsTrustLogRefusal("usbpnp>>> service folder not trusted", a_szRoot);
    errno = -iDir;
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
    bool blNarrowed = false;
    // Earlier versions made the service's folders 0777, which the chain of
    // trust refuses: one of this user's gets the sticky bit (another user's
    // folder is never changed or taken).
    const int iNext = OsUsbIsPlainName(strName.c_str()) ? OpenOrMake(iDir, strName.c_str(), a_blCreate,
                                                                       kServiceFolderMode, kServiceFolderMode, &blNarrowed)
                                                        : -EINVAL;
    close(iDir);
    if (iNext < 0) {
      errno = iNext == -ENOENT ? ENOENT : RefusedFolder(iNext, strPath.c_str());
      return -1;
    }
    if (blNarrowed)
      OsTrustLogOnce("usbpnp>>> service folder made sticky", "an earlier version left it open to others",
                     strPath.c_str());
    iDir = iNext;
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
  return geteuid() == 0 || (OsFsStatAt(a_iParent, nullptr, &st) == 0 && st.st_uid == geteuid());
}

// A lists folder of this process's user that an earlier layout left open
// to others' names (01777, or without the sticky bit: a_blNarrowed, when
// the hold narrowed it) is closed to them on the descriptor that was
// checked: only the service writes there, and no other user may create or
// replace a name in it. What other users put there while it was open goes
// (through the held folder, a link as itself): once the folder is closed,
// a link of theirs in it would count as one of a folder nobody else
// writes. Listed once, bounded.
void CloseToOthers(int a_iDir, const char* a_szPath, bool a_blNarrowed) {
  struct stat st;
  if (!a_blNarrowed &&
      (OsFsStatAt(a_iDir, nullptr, &st) != 0 || st.st_uid != geteuid() || !(st.st_mode & (S_IWGRP | S_IWOTH))))
    return;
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
  bool blNarrowed = false;
  const int iDir = OpenOrMake(iParent, kListsName, a_blCreate && MayMakeLists(iParent), kListsMode,
                              a_blCreate ? kListsMode : 0, &blNarrowed);
  close(iParent);
  if (iDir < 0) {
    errno = iDir == -ENOENT ? ENOENT : RefusedFolder(iDir, strPath.c_str());
    return -1;
  }
  if (a_blCreate) CloseToOthers(iDir, strPath.c_str(), blNarrowed);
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
