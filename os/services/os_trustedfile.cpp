// os_trustedfile.cpp: a configuration file is obeyed only when nobody but
// root and this process's user could have written it or put it where it
// is: another user's file, or one in a folder he may write in, could
// otherwise switch off the history, choose an encryption profile or start a
// program in every user's sessions.
#include "os_trustedfile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os_coslog.h"
#include "os_cossync.h"

namespace {

bool TrustedOwner(uid_t a_uid) { return a_uid == 0 || a_uid == geteuid(); }

// Why the open file is not trusted; nullptr when it is.
const char* FileRefusal(const struct stat& a_st) {
  if (!S_ISREG(a_st.st_mode)) return "not a regular file";
  if (!TrustedOwner(a_st.st_uid)) return "the file belongs to another user";
  if (a_st.st_mode & (S_IWGRP | S_IWOTH)) return "the file is writable by group or others";
  return nullptr;
}

// Why a folder above the file is not trusted; nullptr when every one is.
const char* FolderRefusal(const char* a_szResolved, char* a_szFolder, size_t a_sizetFolder) {
  snprintf(a_szFolder, a_sizetFolder, "%s", a_szResolved);
  for (;;) {
    char* slash = strrchr(a_szFolder, '/');
    if (!slash) return "not an absolute path";
    if (slash == a_szFolder) slash[1] = '\0';
    else *slash = '\0';
    struct stat st;
    if (lstat(a_szFolder, &st) != 0 || !S_ISDIR(st.st_mode)) return "a folder above it cannot be checked";
    if (!TrustedOwner(st.st_uid)) return "a folder above it belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
      return "a folder above it is writable by group or others";
    if (!strcmp(a_szFolder, "/")) return nullptr;
  }
}

// One log line per path and reason (the configuration is read more than
// once per start).
void LogRefusal(const char* a_szPath, const char* a_szWhy) {
  static OsSpinLockWord s_lLock = 0;
  static char s_szLast[PATH_MAX + 128];
  char szLine[sizeof(s_szLast)];
  snprintf(szLine, sizeof(szLine), "%s <%s>", a_szWhy, a_szPath);
  COsSync::SpinLock(&s_lLock);
  const bool blNew = strcmp(szLine, s_szLast) != 0;
  if (blNew) snprintf(s_szLast, sizeof(s_szLast), "%s", szLine);
  COsSync::SpinUnlock(&s_lLock);
  if (blNew) OSLOG(OS_LOG_ERROR, "configuration file ignored, %s...<%s>", a_szWhy, a_szPath);
}

}  // namespace

int OsOpenTrustedFile(const char* a_szPath) {
  if (!a_szPath || !*a_szPath) {
    errno = ENOENT;
    return -1;
  }
  const int iFd = open(a_szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (iFd < 0) {
    if (errno != ENOENT) errno = EACCES;
    return -1;
  }
  struct stat st, stResolved;
  char szResolved[PATH_MAX], szFolder[PATH_MAX];
  const char* szWhy = nullptr;
  if (fstat(iFd, &st) != 0) szWhy = "it cannot be checked";
  if (!szWhy) szWhy = FileRefusal(st);
  // The folders checked are those of the very file that was opened.
  if (!szWhy && (!realpath(a_szPath, szResolved) || stat(szResolved, &stResolved) != 0 ||
                 stResolved.st_dev != st.st_dev || stResolved.st_ino != st.st_ino))
    szWhy = "its place cannot be checked";
  if (!szWhy) szWhy = FolderRefusal(szResolved, szFolder, sizeof(szFolder));
  const int iFlags = szWhy ? -1 : fcntl(iFd, F_GETFL);
  if (!szWhy && (iFlags == -1 || fcntl(iFd, F_SETFL, iFlags & ~O_NONBLOCK) != 0)) szWhy = "it cannot be read";
  if (!szWhy) return iFd;
  close(iFd);
  LogRefusal(a_szPath, szWhy);
  errno = EACCES;
  return -1;
}

bool OsIsTrustedFile(const char* a_szPath) {
  const int iFd = OsOpenTrustedFile(a_szPath);
  if (iFd < 0) return false;
  close(iFd);
  return true;
}
