// os_callerfile.cpp: the folder of a caller's file held through the chain
// of trust, the file written by a rename in that folder or opened once
// without following a link another user may have planted, and a file used
// once removed through its held folder.
#include "os_callerfile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "os_coslog.h"
#include "os_fs.h"
#include "os_fs_impl.h"
#include "os_logfolder.h"
#include "os_trustdir.h"

namespace {

// Splits a_szPath into its folder and its last name; false when the last
// name is not plain or does not fit.
bool SplitCallerPath(const char* a_szPath, std::string* a_pstrFolder, char* a_szName, size_t a_sizetName) {
  // Below the session's held log folder the path goes through its
  // descriptor, not its name.
  char szPath[PATH_MAX];
  if (!a_szPath || !a_szPath[0] || !OsLogFolderReach(a_szPath, szPath, sizeof(szPath))) return false;
  const char* szSlash = strrchr(szPath, '/');
  const char* szName = szSlash ? szSlash + 1 : szPath;
  if (!OsTrustIsPlainName(szName) || strlen(szName) >= a_sizetName) return false;
  *a_pstrFolder = !szSlash ? "." : szSlash == szPath ? "/" : std::string(szPath, (size_t)(szSlash - szPath));
  memcpy(a_szName, szName, strlen(szName) + 1);
  return true;
}

// Whether users other than the folder's owner may make names in the folder
// open at a_iDir.
bool OthersMakeNames(int a_iDir, struct stat* a_pst) {
  return fstat(a_iDir, a_pst) != 0 || (a_pst->st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// In a sticky folder whose chain passes, a link at a_szName that the user
// or the folder's owner made: nobody else can replace it there.
int OpenOwnLinkAt(int a_iDir, const char* a_szName, const struct stat& a_stDir) {
  struct stat st;
  if (!(a_stDir.st_mode & S_ISVTX) || fstatat(a_iDir, a_szName, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(st.st_mode) || (st.st_uid != geteuid() && st.st_uid != a_stDir.st_uid)) {
    errno = ELOOP;
    return -1;
  }
  return openat(a_iDir, a_szName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// The descriptor a_iFd kept when it is a regular file (and, where others
// make names, one with a single name), switched to blocking; else closed.
int KeepRegular(int a_iFd, bool a_blShared) {
  if (a_iFd < 0) return -1;
  struct stat st;
  int iErr = 0;
  if (fstat(a_iFd, &st) != 0) iErr = errno;
  else if (!S_ISREG(st.st_mode) || (a_blShared && st.st_nlink > 1)) iErr = EACCES;
  else if (fcntl(a_iFd, F_SETFL, fcntl(a_iFd, F_GETFL) & ~O_NONBLOCK) != 0) iErr = errno;
  if (!iErr) return a_iFd;
  close(a_iFd);
  errno = iErr;
  return -1;
}

// Whether the held folder a_iDir is one of the folders a_aszOwn or lies
// below one: its folders up to "/" (at most 64) compared by device and
// inode with theirs, each held through the chain of trust.
bool LiesInOwn(int a_iDir, const char* const* a_aszOwn, size_t a_sizetOwn) {
  std::vector<std::pair<dev_t, ino_t>> vecOwn;
  for (size_t u = 0; u < a_sizetOwn; u++) {
    char szReach[PATH_MAX];
    struct stat st;
    if (!a_aszOwn[u] || !a_aszOwn[u][0] || !OsLogFolderReach(a_aszOwn[u], szReach, sizeof(szReach))) continue;
    const int iFd = OsTrustOpenDir(szReach);
    if (iFd >= 0 && fstat(iFd, &st) == 0) vecOwn.emplace_back(st.st_dev, st.st_ino);
    if (iFd >= 0) close(iFd);
  }
  int iFd = fcntl(a_iDir, F_DUPFD_CLOEXEC, 0);
  bool blOwn = false;
  for (int i = 0; i < 64 && iFd >= 0 && !blOwn; i++) {
    struct stat st, stUp;
    if (fstat(iFd, &st) != 0) break;
    blOwn = std::find(vecOwn.begin(), vecOwn.end(), std::make_pair(st.st_dev, st.st_ino)) != vecOwn.end();
    const int iUp = openat(iFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool blTop = iUp < 0 || (fstat(iUp, &stUp) == 0 && stUp.st_dev == st.st_dev && stUp.st_ino == st.st_ino);
    close(iFd);
    iFd = iUp;
    if (blTop) break;
  }
  if (iFd >= 0) close(iFd);
  return blOwn;
}

}  // namespace

namespace {

// The folder holding the file a_szPath, held through the chain of trust,
// and the file's plain last name into a_szName; -1 with errno (EACCES
// logged once with a_szWhat, the reason and the folder).
int CallerDirOpen(const char* a_szPath, char* a_szName, size_t a_sizetName, const char* a_szWhat) {
  std::string strFolder;
  if (!SplitCallerPath(a_szPath, &strFolder, a_szName, a_sizetName)) {
    errno = EINVAL;
    return -1;
  }
  const int iDir = OsTrustOpenDir(strFolder.c_str());
  if (iDir < 0 && errno == EACCES) {
    OsTrustLogRefusal(a_szWhat, strFolder.c_str());
    errno = EACCES;
  }
  return iDir;
}

}  // namespace

EOSSTS OsCallerFileWriteReplace(const char* a_szPath, const void* a_pv, size_t a_sz, const char* a_szWhat) {
  char szName[NAME_MAX + 1];
  const int iDir = CallerDirOpen(a_szPath, szName, sizeof(szName), a_szWhat);
  if (iDir < 0) return errno == EACCES ? OS_STS_ACCESSDENIED : errno == EINVAL ? OS_STS_BADARG : OS_STS_FAIL;
  if (!a_pv && a_sz) {
    close(iDir);
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return OS_STS_BADARG;
  }
  const int iRc = OsFsReplaceAt(iDir, szName, a_pv, a_sz);
  close(iDir);
  if (iRc) OSLOG(OS_LOG_ERROR, "Write failed...<%s> (%s)", szName, strerror(-iRc));
  return iRc ? OS_STS_FAIL : OS_STS_SUCCESS;
}

int OsCallerFileOpenRead(const char* a_szPath) {
  std::string strFolder;
  char szName[NAME_MAX + 1];
  if (!SplitCallerPath(a_szPath, &strFolder, szName, sizeof(szName))) {
    errno = EINVAL;
    return -1;
  }
  // A folder whose chain fails is the user's choice to read from, but any
  // name on the way may be another user's doing: no link is followed.
  bool blPasses = true;
  int iDir = OsTrustOpenDir(strFolder.c_str());
  if (iDir < 0 && errno == EACCES) {
    blPasses = false;
    iDir = OsFsLegacy(OsFsOpenFolderNoLink(strFolder.c_str()));
  }
  if (iDir < 0) return -1;
  struct stat stDir;
  const bool blShared = !blPasses || OthersMakeNames(iDir, &stDir);
  int iFd = -1;
  if (!blShared) {
    iFd = openat(iDir, szName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } else {
    iFd = openat(iDir, szName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (iFd < 0 && errno == ELOOP && blPasses) iFd = OpenOwnLinkAt(iDir, szName, stDir);
  }
  const int iErr = errno;
  close(iDir);
  errno = iErr;
  return KeepRegular(iFd, blShared);
}

bool OsCallerFileOpenOnce(const char* a_szPath, const char* const* a_aszOwn, size_t a_sizetOwn,
                          OsCallerFileOnce* a_p) {
  a_p->iFd = a_p->iDir = -1;
  a_p->szName[0] = 0;
  std::string strFolder;
  if (!SplitCallerPath(a_szPath, &strFolder, a_p->szName, sizeof(a_p->szName))) {
    errno = EINVAL;
    return false;
  }
  const int iDir = OsTrustOpenDir(strFolder.c_str());
  if (iDir >= 0 && LiesInOwn(iDir, a_aszOwn, a_sizetOwn)) {
    a_p->iFd = OsFsLegacy(OsFsOpenAt(iDir, a_p->szName, O_RDONLY, OS_FSFILE_OWN));
    if (a_p->iFd >= 0) {
      a_p->iDir = iDir;
      return true;
    }
    const int iErr = errno;
    close(iDir);
    errno = iErr;
    return false;
  }
  if (iDir >= 0) close(iDir);
  a_p->iFd = OsCallerFileOpenRead(a_szPath);
  return a_p->iFd >= 0;
}

bool OsCallerFileDone(OsCallerFileOnce* a_p, bool a_blRemove) {
  bool blGone = false;
  struct stat stFd, stName;
  if (a_blRemove && a_p->iDir >= 0 && a_p->iFd >= 0 && fstat(a_p->iFd, &stFd) == 0 &&
      fstatat(a_p->iDir, a_p->szName, &stName, AT_SYMLINK_NOFOLLOW) == 0 && stFd.st_dev == stName.st_dev &&
      stFd.st_ino == stName.st_ino)
    blGone = unlinkat(a_p->iDir, a_p->szName, 0) == 0;
  if (a_p->iFd >= 0) close(a_p->iFd);
  if (a_p->iDir >= 0) close(a_p->iDir);
  a_p->iFd = a_p->iDir = -1;
  return blGone;
}
