// os_privatedir.cpp: a folder of the calling user's own inside a folder that
// other users may write in.
#include "os_privatedir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os_coslog.h"

namespace {

// Removing a tree descends at most this far (a deeper tree stays).
constexpr int kMaxDepth = 64;

void Clear(OsPrivateDir* a_pdir) {
  a_pdir->iFd = -1;
  a_pdir->szHeld[0] = '\0';
  a_pdir->szPath[0] = '\0';
}

// Opens a_szPath as a folder without following a link and keeps it when it
// is this user's: owned by the effective user, and then made owner-only.
int OpenOwn(const char* a_szPath) {
  const int iFd = open(a_szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (iFd < 0) return -1;
  struct stat st;
  if (fstat(iFd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      ((st.st_mode & 077) != 0 && fchmod(iFd, st.st_mode & 07700) != 0)) {
    close(iFd);
    errno = EACCES;
    return -1;
  }
  return iFd;
}

bool Hold(OsPrivateDir* a_pdir, int a_iFd, const char* a_szPath) {
  if (snprintf(a_pdir->szPath, sizeof(a_pdir->szPath), "%s", a_szPath) >= (int)sizeof(a_pdir->szPath)) {
    close(a_iFd);
    Clear(a_pdir);
    return false;
  }
  a_pdir->iFd = a_iFd;
  snprintf(a_pdir->szHeld, sizeof(a_pdir->szHeld), "/proc/self/fd/%d", a_iFd);
  return true;
}

bool Join(char* a_szOut, size_t a_sizetOut, const char* a_szParent, const char* a_szName) {
  const int n = snprintf(a_szOut, a_sizetOut, "%s/%s", a_szParent, a_szName);
  return n > 0 && (size_t)n < a_sizetOut;
}

// A folder of this user named a_szName + "." + anything in a_szParent (one
// made fresh after the plain name was taken by someone else).
bool FindAlternate(const char* a_szParent, const char* a_szName, OsPrivateDir* a_pdir) {
  DIR* pdir = opendir(a_szParent);
  if (!pdir) return false;
  const size_t sizetName = strlen(a_szName);
  bool blFound = false;
  while (struct dirent* pent = readdir(pdir)) {
    if (strncmp(pent->d_name, a_szName, sizetName) != 0 || pent->d_name[sizetName] != '.') continue;
    char szPath[1024];
    if (!Join(szPath, sizeof(szPath), a_szParent, pent->d_name)) continue;
    const int iFd = OpenOwn(szPath);
    if (iFd >= 0 && Hold(a_pdir, iFd, szPath)) {
      blFound = true;
      break;
    }
  }
  closedir(pdir);
  return blFound;
}

// Empties the folder open at a_iFd: every entry, links as links, folders
// through their own descriptors. True when it is empty.
bool EmptyAt(int a_iFd, int a_iDepth) {
  if (a_iDepth > kMaxDepth) return false;
  const int iDup = dup(a_iFd);
  DIR* pdir = iDup < 0 ? nullptr : fdopendir(iDup);
  if (!pdir) {
    if (iDup >= 0) close(iDup);
    return false;
  }
  bool blEmpty = true;
  while (struct dirent* pent = readdir(pdir)) {
    if (!strcmp(pent->d_name, ".") || !strcmp(pent->d_name, "..")) continue;
    struct stat st;
    if (fstatat(a_iFd, pent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int iSub = openat(a_iFd, pent->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const bool blSub = iSub >= 0 && EmptyAt(iSub, a_iDepth + 1);
      if (iSub >= 0) close(iSub);
      if (!blSub || unlinkat(a_iFd, pent->d_name, AT_REMOVEDIR) != 0) blEmpty = false;
    } else if (unlinkat(a_iFd, pent->d_name, 0) != 0) {
      blEmpty = false;
    }
  }
  closedir(pdir);
  return blEmpty;
}

}  // namespace

bool OsPrivateDirUserName(const char* a_szStem, char* a_szOut, size_t a_sizetOut) {
  const int n = snprintf(a_szOut, a_sizetOut, "%s.%u", a_szStem ? a_szStem : "", (unsigned)geteuid());
  return n > 0 && (size_t)n < a_sizetOut;
}

bool OsPrivateDirOpenUser(const char* a_szParent, const char* a_szName, bool a_blCreate, OsPrivateDir* a_pdir) {
  if (!a_pdir) return false;
  Clear(a_pdir);
  char szPath[1024];
  if (!a_szParent || !a_szParent[0] || !a_szName || !a_szName[0] || strchr(a_szName, '/') ||
      !Join(szPath, sizeof(szPath), a_szParent, a_szName))
    return false;
  int iFd = OpenOwn(szPath);
  const bool blMissing = iFd < 0 && errno == ENOENT;
  if (blMissing && a_blCreate && (mkdir(szPath, 0700) == 0 || errno == EEXIST)) iFd = OpenOwn(szPath);
  if (iFd >= 0) return Hold(a_pdir, iFd, szPath);
  // A name someone else holds (another user's folder, a link, a file) is
  // never adopted: a folder of this user's own beside it is looked for.
  if (!blMissing) OSLOG(OS_LOG_ERROR, "not our own folder, not used...<%s>", szPath);
  if (FindAlternate(a_szParent, a_szName, a_pdir)) return true;
  if (!a_blCreate) return false;
  char szPrefix[256];
  return snprintf(szPrefix, sizeof(szPrefix), "%s.", a_szName) < (int)sizeof(szPrefix) &&
         OsPrivateDirMakeFresh(a_szParent, szPrefix, a_pdir);
}

bool OsPrivateDirMakeFresh(const char* a_szParent, const char* a_szPrefix, OsPrivateDir* a_pdir) {
  if (!a_pdir) return false;
  Clear(a_pdir);
  char szTemplate[1024];
  if (!a_szParent || !a_szParent[0] || !a_szPrefix || strchr(a_szPrefix, '/') ||
      snprintf(szTemplate, sizeof(szTemplate), "%s/%sXXXXXX", a_szParent, a_szPrefix) >= (int)sizeof(szTemplate))
    return false;
  if (!mkdtemp(szTemplate)) {
    OSLOG(OS_LOG_ERROR, "Unable to create a folder of our own...<%s> %d", a_szParent, errno);
    return false;
  }
  const int iFd = OpenOwn(szTemplate);
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "new folder not ours...<%s>", szTemplate);
    return false;
  }
  return Hold(a_pdir, iFd, szTemplate);
}

void OsPrivateDirClose(OsPrivateDir* a_pdir) {
  if (!a_pdir) return;
  if (a_pdir->iFd >= 0) close(a_pdir->iFd);
  Clear(a_pdir);
}

bool OsPrivateDirRemove(OsPrivateDir* a_pdir) {
  if (!a_pdir || a_pdir->iFd < 0) return false;
  bool blGone = EmptyAt(a_pdir->iFd, 0);
  struct stat stHeld, stName;
  // Only the held folder's own name is removed (an empty folder at most).
  if (blGone && fstat(a_pdir->iFd, &stHeld) == 0 && lstat(a_pdir->szPath, &stName) == 0 &&
      stHeld.st_dev == stName.st_dev && stHeld.st_ino == stName.st_ino)
    blGone = rmdir(a_pdir->szPath) == 0;
  else
    blGone = false;
  OsPrivateDirClose(a_pdir);
  return blGone;
}
