// os_privatedir.cpp: a folder of the calling user's own inside a folder that
// other users may write in.
#include "os_privatedir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os_coslog.h"

namespace {

// Removing a tree descends at most this far (a deeper tree stays).
constexpr int kMaxDepth = 64;

void Clear(OsPrivateDir* a_pdir) {
  a_pdir->iFd = -1;
  a_pdir->szHeld[0] = '\0';
  a_pdir->szPath[0] = '\0';
}

// How a folder of this user's counts, and how a fresh one beside a name
// someone else holds is named. Held folders take back one of theirs left
// open to others (narrowing it) and take mkdtemp's names; folders handed out
// by name pass such a folder over and carry 16 random hex digits.
struct OwnRule {
  bool blTakeBack;
  bool blHexName;
};
constexpr OwnRule kHeldRule = {true, false};
constexpr OwnRule kNamedRule = {false, true};

// Fresh hex names tried before giving up (each one another user took first
// costs one).
constexpr int kMakeTries = 16;

// True when a_pst is a folder of this user that a_rule lets him use.
bool CountsAsOwn(const struct stat* a_pst, const OwnRule& a_rule) {
  return S_ISDIR(a_pst->st_mode) && a_pst->st_uid == geteuid() && (a_rule.blTakeBack || (a_pst->st_mode & 077) == 0);
}

// Opens a_szPath as a folder without following a link and keeps it when it
// counts as this user's own, then made owner-only.
int OpenOwn(const char* a_szPath, const OwnRule& a_rule) {
  const int iFd = open(a_szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (iFd < 0) return -1;
  struct stat st;
  if (fstat(iFd, &st) != 0 || !CountsAsOwn(&st, a_rule) ||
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

// Holds the first by name of this user's folders whose name begins with
// a_szPrefix in a_szParent (one made fresh after the plain name was taken by
// someone else), so that all his processes take the same.
bool HoldFirstOwn(const char* a_szParent, const char* a_szPrefix, const OwnRule& a_rule, OsPrivateDir* a_pdir) {
  DIR* pdir = opendir(a_szParent);
  if (!pdir) return false;
  const size_t sizetPrefix = strlen(a_szPrefix);
  std::string strFirst;
  while (const struct dirent* pent = readdir(pdir)) {
    const char* szName = pent->d_name;
    if (strncmp(szName, a_szPrefix, sizetPrefix) != 0 || (!strFirst.empty() && strFirst <= szName)) continue;
    char szPath[1024];
    struct stat st;
    if (Join(szPath, sizeof(szPath), a_szParent, szName) && lstat(szPath, &st) == 0 && CountsAsOwn(&st, a_rule))
      strFirst = szName;
  }
  closedir(pdir);
  char szPath[1024];
  if (strFirst.empty() || !Join(szPath, sizeof(szPath), a_szParent, strFirst.c_str())) return false;
  const int iFd = OpenOwn(szPath, a_rule);
  return iFd >= 0 && Hold(a_pdir, iFd, szPath);
}

// Makes a folder a_szParent/a_szPrefix + 16 random hex digits, 0700. False,
// logged, when none could be made.
bool MakeHexNamed(const char* a_szParent, const char* a_szPrefix) {
  for (int i = 0; i < kMakeTries; i++) {
    unsigned long long ullRandom = 0;
    if (getrandom(&ullRandom, sizeof(ullRandom), 0) != (ssize_t)sizeof(ullRandom)) break;
    char szPath[1024];
    if (snprintf(szPath, sizeof(szPath), "%s/%s%016llx", a_szParent, a_szPrefix, ullRandom) >= (int)sizeof(szPath))
      break;
    const int iRc = OsPrivateDirMakeOwnerOnly(szPath);
    if (iRc == 0) return true;
    if (iRc != EEXIST) {
      OSLOG(OS_LOG_ERROR, "mkdir failed...<%s> %d", szPath, iRc);
      return false;
    }
  }
  OSLOG(OS_LOG_ERROR, "Unable to create a folder of our own...<%s>", a_szParent);
  return false;
}

// Makes a folder a_szParent/a_szPrefix + a name nobody can foresee, 0700, as
// a_rule names them. False, logged, when none could be made.
bool MakeAlternate(const char* a_szParent, const char* a_szPrefix, const OwnRule& a_rule) {
  if (a_rule.blHexName) return MakeHexNamed(a_szParent, a_szPrefix);
  char szTemplate[1024];
  if (snprintf(szTemplate, sizeof(szTemplate), "%s/%sXXXXXX", a_szParent, a_szPrefix) >= (int)sizeof(szTemplate))
    return false;
  if (mkdtemp(szTemplate)) return true;
  OSLOG(OS_LOG_ERROR, "Unable to create a folder of our own...<%s> %d", a_szParent, errno);
  return false;
}

// The user's own folder a_szParent/a_szName, or the first of his own beside
// it when something else holds the name (see OsPrivateDirOpenUser), held.
bool OpenUserBy(const char* a_szParent, const char* a_szName, bool a_blCreate, const OwnRule& a_rule,
                OsPrivateDir* a_pdir) {
  if (!a_pdir) return false;
  Clear(a_pdir);
  char szPath[1024];
  if (!a_szParent || !a_szParent[0] || !a_szName || !a_szName[0] || strchr(a_szName, '/') ||
      !Join(szPath, sizeof(szPath), a_szParent, a_szName))
    return false;
  int iFd = OpenOwn(szPath, a_rule);
  const bool blMissing = iFd < 0 && errno == ENOENT;
  if (blMissing && a_blCreate) {
    // Another of this user's processes may make it at the same moment.
    const int iRc = OsPrivateDirMakeOwnerOnly(szPath);
    if (iRc == 0 || iRc == EEXIST) iFd = OpenOwn(szPath, a_rule);
  }
  if (iFd >= 0) return Hold(a_pdir, iFd, szPath);
  // A name someone else holds (another user's folder, a link, a file) is
  // never adopted: a folder of this user's own beside it is looked for.
  if (!blMissing) OSLOG(OS_LOG_ERROR, "not our own folder, not used...<%s>", szPath);
  char szPrefix[256];
  if (snprintf(szPrefix, sizeof(szPrefix), "%s.", a_szName) >= (int)sizeof(szPrefix)) return false;
  if (HoldFirstOwn(a_szParent, szPrefix, a_rule, a_pdir)) return true;
  // Two of this user's processes that each made one take the same: the first.
  return a_blCreate && MakeAlternate(a_szParent, szPrefix, a_rule) &&
         HoldFirstOwn(a_szParent, szPrefix, a_rule, a_pdir);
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
  return OpenUserBy(a_szParent, a_szName, a_blCreate, kHeldRule, a_pdir);
}

bool OsPrivateDirUserPath(const char* a_szShared, const char* a_szStem, char* a_szOut, size_t a_sizetOut) {
  if (!a_szShared || !*a_szShared || !a_szStem || !*a_szStem || !a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  char szName[256], szPath[1024];
  // Nothing is made for a name that could not be handed out.
  if (!OsPrivateDirUserName(a_szStem, szName, sizeof(szName)) || !Join(szPath, sizeof(szPath), a_szShared, szName) ||
      strlen(szPath) >= a_sizetOut)
    return false;
  OsPrivateDir dir;
  if (!OpenUserBy(a_szShared, szName, true, kNamedRule, &dir)) return false;
  const bool blFits = snprintf(a_szOut, a_sizetOut, "%s", dir.szPath) < (int)a_sizetOut;
  OsPrivateDirClose(&dir);
  if (!blFits) a_szOut[0] = '\0';
  return blFits;
}

bool OsPrivateDirIsOwn(const char* a_szPath) {
  struct stat st;
  return a_szPath && *a_szPath && lstat(a_szPath, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int OsPrivateDirMakeOwnerOnly(const char* a_szPath) {
  if (!a_szPath || !*a_szPath) return EINVAL;
  if (mkdir(a_szPath, 0700) != 0) return errno;
  const int iFd = open(a_szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (iFd < 0) return errno;
  struct stat st;
  const int iRc = fstat(iFd, &st) == 0 && st.st_uid == geteuid() && fchmod(iFd, 0700) == 0 ? 0 : EACCES;
  close(iFd);
  return iRc;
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
  const int iFd = OpenOwn(szTemplate, kHeldRule);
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
