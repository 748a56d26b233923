// os_logfolder.cpp: the process's log folder, made owner-only and held by
// its descriptor; paths below it are reached through the descriptor.
#include "os_logfolder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "os_privatedir.h"

namespace {

constexpr size_t kFolderPath = 1024;

// The held folder: its descriptor and the name it was made under. The
// mutex makes a path's rewriting and the release exclude each other.
std::mutex s_mutex;
int s_iFd = -1;
char s_szPath[kFolderPath];

// The length of a_szPath without its trailing slashes (a lone "/" kept).
size_t TrimmedLength(const char* a_szPath) {
  size_t sizet = strlen(a_szPath);
  while (sizet > 1 && a_szPath[sizet - 1] == '/') sizet--;
  return sizet;
}

// Where a_szPath continues below the held folder ("/." for the folder
// itself, "/rest" below it); nullptr when it is not the held folder or below it.
// The mutex is held.
const char* BelowHeld(const char* a_szPath) {
  if (s_iFd < 0 || !a_szPath) return nullptr;
  const size_t sizetHeld = TrimmedLength(s_szPath);
  if (strncmp(a_szPath, s_szPath, sizetHeld) != 0) return nullptr;
  const char* pszRest = a_szPath + sizetHeld;
  if (*pszRest && *pszRest != '/') return nullptr;
  // The folder itself as "." in it: a name that resolves to the folder, not
  // to the descriptor's link.
  if (pszRest[strspn(pszRest, "/")] == '\0') return "/.";
  return pszRest;
}

// A folder of this process's user that group and others cannot write.
bool OwnFolder(const struct stat& a_st) {
  return S_ISDIR(a_st.st_mode) && a_st.st_uid == geteuid() && (a_st.st_mode & 022) == 0;
}

// Gives the descriptor back; the mutex is held.
void CloseHeld() {
  if (s_iFd >= 0) close(s_iFd);
  s_iFd = -1;
  s_szPath[0] = '\0';
}

}  // namespace

int OsLogFolderMake(const char* a_szParent, const char* a_szName) {
  if (!a_szParent || !a_szName || !a_szName[0] || strchr(a_szName, '/')) return EINVAL;
  char szPath[kFolderPath];
  const int n = snprintf(szPath, sizeof(szPath), "%.*s/%s", (int)TrimmedLength(a_szParent), a_szParent, a_szName);
  if (n < 0 || (size_t)n >= sizeof(szPath)) return ENAMETOOLONG;
  const int iParent = open(a_szParent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (iParent < 0) return errno;
  int iRc = mkdirat(iParent, a_szName, 0700) == 0 ? 0 : errno;
  int iFd = -1;
  if (!iRc) {
    // The parent's owner may have put something else at the name since: only
    // the empty folder of this user just made is taken.
    iFd = openat(iParent, a_szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (iFd < 0 || fstat(iFd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 2)
      iRc = EPERM;
    else if (fchmod(iFd, 0700) != 0)
      iRc = errno;
  }
  close(iParent);
  if (iRc) {
    if (iFd >= 0) close(iFd);
    return iRc;
  }
  std::lock_guard<std::mutex> lock(s_mutex);
  CloseHeld();
  s_iFd = iFd;
  memcpy(s_szPath, szPath, (size_t)n + 1);
  return 0;
}

bool OsLogFolderClaim(const char* a_szParent, const char* a_szStamp, char* a_szOut, size_t a_sizetOut) {
  if (!a_szParent || !a_szStamp || !a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  char szStamp[32];
  const size_t sizetStamp = strlen(a_szStamp);
  if (sizetStamp < 3 || sizetStamp >= sizeof(szStamp)) return false;
  memcpy(szStamp, a_szStamp, sizetStamp + 1);
  for (int i = 0; i < 1000; i++) {
    snprintf(szStamp + sizetStamp - 3, 4, "%03d", i);
    char szName[64];
    snprintf(szName, sizeof(szName), "log.%s", szStamp);
    const int n = snprintf(a_szOut, a_sizetOut, "%.*s/%s", (int)TrimmedLength(a_szParent), a_szParent, szName);
    if (n < 0 || (size_t)n >= a_sizetOut) break;
    const int iRc = OsLogFolderMake(a_szParent, szName);
    if (iRc == 0) return true;
    if (iRc != EEXIST) break;
  }
  a_szOut[0] = '\0';
  return false;
}

bool OsLogFolderName(char* a_szOut, size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_iFd < 0 || strlen(s_szPath) >= a_sizetOut) return false;
  memcpy(a_szOut, s_szPath, strlen(s_szPath) + 1);
  return true;
}

bool OsLogFolderReach(const char* a_szPath, char* a_szOut, size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  if (!a_szPath) return false;
  std::lock_guard<std::mutex> lock(s_mutex);
  const char* pszRest = BelowHeld(a_szPath);
  const int n = pszRest ? snprintf(a_szOut, a_sizetOut, "/proc/self/fd/%d%s", s_iFd, pszRest)
                        : snprintf(a_szOut, a_sizetOut, "%s", a_szPath);
  if (n < 0 || (size_t)n >= a_sizetOut) {
    a_szOut[0] = '\0';
    return false;
  }
  return true;
}

int OsLogFolderLstat(const char* a_szPath, struct stat* a_pst) {
  if (!a_szPath || !a_pst) {
    errno = EINVAL;
    return -1;
  }
  {
    // The descriptor's own name in /proc costs a second lookup per call
    // (each log line checks its file this way).
    std::lock_guard<std::mutex> lock(s_mutex);
    const char* pszRest = BelowHeld(a_szPath);
    if (pszRest) return fstatat(s_iFd, pszRest + strspn(pszRest, "/"), a_pst, AT_SYMLINK_NOFOLLOW);
  }
  return lstat(a_szPath, a_pst);
}

bool OsLogFolderIsOwn(const char* a_szPath) {
  if (!a_szPath || !a_szPath[0]) return false;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    const char* pszRest = BelowHeld(a_szPath);
    if (pszRest && !strcmp(pszRest, "/.")) {
      struct stat st;
      return fstat(s_iFd, &st) == 0 && OwnFolder(st);
    }
  }
  return OsPrivateDirIsOwn(a_szPath);
}

int OsLogFolderFd() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_iFd;
}

void OsLogFolderRelease(bool a_blRemoveWhenEmpty) {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_iFd < 0) return;
  struct stat stHeld, stNamed;
  // rmdir removes only an empty folder; the name must still be the held one.
  if (a_blRemoveWhenEmpty && fstat(s_iFd, &stHeld) == 0 && lstat(s_szPath, &stNamed) == 0 &&
      stHeld.st_dev == stNamed.st_dev && stHeld.st_ino == stNamed.st_ino)
    rmdir(s_szPath);
  CloseHeld();
}
