// os_ownfolder.cpp: one user's own folder below a folder every user writes
// in. The name carries the user id, so each user finds his own again; a
// name another user took first is passed over for one with random bits,
// which nobody can take in advance. Nothing another user made is ever used:
// a folder counts only when it is a real folder of this user that nobody
// else may enter.
#include "os_ownfolder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os_coslog.h"

namespace {

constexpr int kMakeTries = 16;

bool OwnerOnlyFolder(const char* a_szPath) {
  struct stat st;
  return lstat(a_szPath, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool JoinName(char* a_szOut, size_t a_sizetOut, const char* a_szFolder, const char* a_szName) {
  const int iLen = snprintf(a_szOut, a_sizetOut, "%s/%s", a_szFolder, a_szName);
  return iLen > 0 && (size_t)iLen < a_sizetOut;
}

// The first by name of this user's owner-only folders whose name begins
// with a_szPrefix in a_szShared, into a_szOut.
bool FirstOwn(const char* a_szShared, const char* a_szPrefix, char* a_szOut, size_t a_sizetOut) {
  DIR* pdir = opendir(a_szShared);
  if (!pdir) return false;
  std::string strFirst;
  const size_t sizetPrefix = strlen(a_szPrefix);
  while (const struct dirent* pdirent = readdir(pdir)) {
    const char* szName = pdirent->d_name;
    if (strncmp(szName, a_szPrefix, sizetPrefix) != 0 || (!strFirst.empty() && strFirst <= szName)) continue;
    char szPath[4096];
    if (JoinName(szPath, sizeof(szPath), a_szShared, szName) && OwnerOnlyFolder(szPath)) strFirst = szName;
  }
  closedir(pdir);
  return !strFirst.empty() && JoinName(a_szOut, a_sizetOut, a_szShared, strFirst.c_str());
}

}  // namespace

int OsMakeOwnerOnlyFolder(const char* a_szPath) {
  if (!a_szPath || !*a_szPath) return EINVAL;
  if (mkdir(a_szPath, 0700) != 0) return errno;
  const int iFd = open(a_szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (iFd < 0) return errno;
  struct stat st;
  const int iRc = fstat(iFd, &st) == 0 && st.st_uid == geteuid() && fchmod(iFd, 0700) == 0 ? 0 : EACCES;
  close(iFd);
  return iRc;
}

bool OsIsOwnFolder(const char* a_szPath) {
  struct stat st;
  return a_szPath && *a_szPath && lstat(a_szPath, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool OsOwnFolderBelow(const char* a_szShared, const char* a_szStem, char* a_szOut, size_t a_sizetOut) {
  if (!a_szShared || !*a_szShared || !a_szStem || !*a_szStem || !a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  char szName[128];
  snprintf(szName, sizeof(szName), "%s.%u", a_szStem, (unsigned)geteuid());
  char szPath[4096];
  if (!JoinName(szPath, sizeof(szPath), a_szShared, szName) || strlen(szPath) >= a_sizetOut) return false;
  // Another of this user's processes may make it at the same moment.
  if (OwnerOnlyFolder(szPath) || OsMakeOwnerOnlyFolder(szPath) == 0 || OwnerOnlyFolder(szPath)) {
    snprintf(a_szOut, a_sizetOut, "%s", szPath);
    return true;
  }
  char szPrefix[sizeof(szName) + 1];
  snprintf(szPrefix, sizeof(szPrefix), "%s.", szName);
  if (FirstOwn(a_szShared, szPrefix, a_szOut, a_sizetOut)) return true;
  OSLOG(OS_LOG_ERROR, "not this user's own folder, taking another name...<%s>", szPath);
  for (int i = 0; i < kMakeTries; i++) {
    unsigned long long ullRandom = 0;
    if (getrandom(&ullRandom, sizeof(ullRandom), 0) != (ssize_t)sizeof(ullRandom)) break;
    char szOther[4096];
    snprintf(szOther, sizeof(szOther), "%s%016llx", szPrefix, ullRandom);
    if (!JoinName(szPath, sizeof(szPath), a_szShared, szOther)) break;
    const int iRc = OsMakeOwnerOnlyFolder(szPath);
    if (iRc == 0) break;
    if (iRc != EEXIST) {
      OSLOG(OS_LOG_ERROR, "mkdir failed...<%s> %d", szPath, iRc);
      return false;
    }
  }
  // Two of this user's processes that each made one take the same: the first.
  return FirstOwn(a_szShared, szPrefix, a_szOut, a_sizetOut);
}
