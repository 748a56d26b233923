// os_opencreate.cpp: opening a file, made when missing, in a folder that
// other users may write in.
#include "os_opencreate.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os_logfolder.h"
#include "os_trustdir.h"

namespace {

constexpr size_t kReachPath = 4096;

// A name that keeps changing under us (made and removed by another process
// between the two opens) is given up after this many rounds.
constexpr int kAttempts = 16;

// Keeps the descriptor of an existing name when it is a file this caller
// may use, switched back to blocking; closes it and answers -1 otherwise.
int KeepExisting(int a_iFd, bool a_blOwnOnly) {
  struct stat st;
  const int iFlags = fcntl(a_iFd, F_GETFL);
  int iErrno = 0;
  if (fstat(a_iFd, &st) != 0 || iFlags == -1)
    iErrno = errno;
  else if (!S_ISREG(st.st_mode))
    iErrno = ELOOP;
  else if (a_blOwnOnly && st.st_uid != geteuid())
    iErrno = EACCES;
  else if (fcntl(a_iFd, F_SETFL, iFlags & ~O_NONBLOCK) != 0)
    iErrno = errno;
  if (!iErrno) return a_iFd;
  close(a_iFd);
  errno = iErrno;
  return -1;
}

int OpenExistingIn(int a_iDir, const char* a_szName, int a_iFlags, bool a_blOwnOnly) {
  const int iFd = openat(a_iDir, a_szName, (a_iFlags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_NONBLOCK);
  return iFd < 0 ? -1 : KeepExisting(iFd, a_blOwnOnly);
}

int OpenCreateIn(int a_iDir, const char* a_szName, int a_iFlags, mode_t a_mode, bool a_blOwnOnly) {
  const int iFlags = (a_iFlags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW;
  for (int i = 0; i < kAttempts; i++) {
    int iFd = OpenExistingIn(a_iDir, a_szName, iFlags, a_blOwnOnly);
    if (iFd >= 0 || errno != ENOENT) return iFd;
    iFd = openat(a_iDir, a_szName, iFlags | O_CREAT | O_EXCL, a_mode);
    if (iFd >= 0 || errno != EEXIST) return iFd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

int OsOpenCreate(const char* a_szPath, int a_iFlags, mode_t a_mode, bool a_blOwnOnly) {
  if (!a_szPath || !*a_szPath) {
    errno = EINVAL;
    return -1;
  }
  // Below the held log folder the name is reached through its descriptor.
  char szReach[kReachPath];
  if (!OsLogFolderReach(a_szPath, szReach, sizeof(szReach))) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return OpenCreateIn(AT_FDCWD, szReach, a_iFlags, a_mode, a_blOwnOnly);
}

int OsOpenExisting(const char* a_szPath, int a_iFlags, bool a_blOwnOnly) {
  if (!a_szPath || !*a_szPath) {
    errno = EINVAL;
    return -1;
  }
  char szReach[kReachPath];
  if (!OsLogFolderReach(a_szPath, szReach, sizeof(szReach))) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return OpenExistingIn(AT_FDCWD, szReach, a_iFlags, a_blOwnOnly);
}

int OsOpenCreateAt(int a_iDir, const char* a_szName, int a_iFlags, mode_t a_mode, bool a_blOwnOnly) {
  if (!OsTrustIsPlainName(a_szName)) {
    errno = EINVAL;
    return -1;
  }
  return OpenCreateIn(a_iDir, a_szName, a_iFlags, a_mode, a_blOwnOnly);
}

int OsOpenExistingAt(int a_iDir, const char* a_szName, int a_iFlags, bool a_blOwnOnly) {
  if (!OsTrustIsPlainName(a_szName)) {
    errno = EINVAL;
    return -1;
  }
  return OpenExistingIn(a_iDir, a_szName, a_iFlags, a_blOwnOnly);
}

int OsCreateNewAt(int a_iDir, const char* a_szName, int a_iFlags, mode_t a_mode) {
  if (!OsTrustIsPlainName(a_szName)) {
    errno = EINVAL;
    return -1;
  }
  return openat(a_iDir, a_szName, (a_iFlags & ~O_CREAT) | O_CREAT | O_EXCL | O_NOFOLLOW, a_mode);
}
