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

#include "os_coslog.h"
#include "os_fs.h"
#include "os_privatedir.h"
#include "os_trustdir.h"
#include "os_fs_impl.h"

namespace {

constexpr size_t kFolderPath = 1024;

// The held folder: its descriptor and the name it was made under. The
// mutex makes a path's rewriting and the release exclude each other.
std::mutex s_mutex;
int s_iFd = -1;
char s_szPath[kFolderPath];

// The folder the last make passed over for the home place, and why, while
// no log was there to say so; the mutex guards them.
char s_szPassedOver[kFolderPath];
char s_szPassedOverWhy[kFolderPath + 64];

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

// Makes a_szName exclusively in the held folder a_iParent, owner-only (0700,
// whatever the creation mask), into *a_piFd: 0 or the errno. The parent's
// owner may have put something else at the name since it was made: only
// the empty folder of this user just made is taken (EEXIST when the name
// was taken, EPERM when it was exchanged before it could be opened; the
// made folder is then left as it is).
int MakeIn(int a_iParent, const char* a_szName, int* a_piFd) {
  *a_piFd = -1;
  if (mkdirat(a_iParent, a_szName, 0700) != 0) return errno;
  const int iFd = openat(a_iParent, a_szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  int iRc = 0;
  if (iFd < 0 || fstat(iFd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 2)
    iRc = EPERM;
  else if (fchmod(iFd, 0700) != 0)
    iRc = errno;
  if (iRc && iFd >= 0) close(iFd);
  if (!iRc) *a_piFd = iFd;
  return iRc;
}

// Gives the descriptor back; the mutex is held.
void CloseHeld() {
  if (s_iFd >= 0) close(s_iFd);
  s_iFd = -1;
  s_szPath[0] = '\0';
}

// Keeps the folder passed over and why (a_szWhy, or the last refused
// walk's reason), to be said once a log is there, when none is yet.
void KeepPassedOver(const char* a_szFolder, const char* a_szWhy) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_szPassedOver[0] = s_szPassedOverWhy[0] = '\0';
  if (g_poslog) return;
  snprintf(s_szPassedOver, sizeof(s_szPassedOver), "%s", a_szFolder);
  if (a_szWhy) {
    snprintf(s_szPassedOverWhy, sizeof(s_szPassedOverWhy), "%s", a_szWhy);
    return;
  }
  const bool blAbove = OsTrustRefusedFolder()[0] && strcmp(OsTrustRefusedFolder(), a_szFolder) != 0;
  snprintf(s_szPassedOverWhy, sizeof(s_szPassedOverWhy), blAbove ? "%s <%s>" : "%s", OsTrustRefusedWhy(),
           OsTrustRefusedFolder());
}

// Holds a_iFd as the log folder a_szPlace/a_szName (one held before is
// given back): 0, or ENAMETOOLONG (a_iFd closed) when the path does not fit.
int Hold(int a_iFd, const char* a_szPlace, const char* a_szName) {
  char szPath[kFolderPath];
  const int n = snprintf(szPath, sizeof(szPath), "%s/%s", strcmp(a_szPlace, "/") ? a_szPlace : "", a_szName);
  if (n < 0 || (size_t)n >= sizeof(szPath)) {
    close(a_iFd);
    return ENAMETOOLONG;
  }
  std::lock_guard<std::mutex> lock(s_mutex);
  CloseHeld();
  s_iFd = a_iFd;
  memcpy(s_szPath, szPath, (size_t)n + 1);
  return 0;
}

}  // namespace

int OsLogFolderMake(const char* a_szParent, const char* a_szName) {
  if (!a_szParent || !a_szParent[0] || !OsTrustIsPlainName(a_szName)) return EINVAL;
  char szPlace[kFolderPath];
  if (snprintf(szPlace, sizeof(szPlace), "%.*s", (int)TrimmedLength(a_szParent), a_szParent) >= (int)sizeof(szPlace))
    return ENAMETOOLONG;
  int iFd = -1;
  const char* szWhy = nullptr;  // null: the walk's own reason
  int iParent = OsTrustOpenDir(szPlace);
  if (iParent < 0 && errno != EACCES) return errno;
  if (iParent >= 0) {
    const int iRc = MakeIn(iParent, a_szName, &iFd);
    close(iParent);
    if (!OsTrustMayNotMake(iRc)) return iRc ? iRc : Hold(iFd, szPlace, a_szName);
    szWhy = "no name can be made in it";
  }
  // Where the caller folder's chain fails for this user, or he may make no
  // name in it, his log folder goes to his home place for it.
  char szFolder[kFolderPath];
  memcpy(szFolder, szPlace, sizeof(szFolder));
  KeepPassedOver(szFolder, szWhy);
  iParent = OsPrivateDirPassOver(szFolder, szWhy, szPlace, sizeof(szPlace));
  if (iParent < 0) return EACCES;
  const int iRc = MakeIn(iParent, a_szName, &iFd);
  close(iParent);
  return iRc ? iRc : Hold(iFd, szPlace, a_szName);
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
    const int iRc = OsLogFolderMake(a_szParent, szName);
    if (iRc == 0) {
      if (OsLogFolderName(a_szOut, a_sizetOut)) return true;
      OsLogFolderRelease(true);
      return false;
    }
    if (iRc != EEXIST) break;
  }
  return false;
}

void OsLogFolderLogPassedOver() {
  char szFolder[kFolderPath], szWhy[kFolderPath + 64];
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_szPassedOver[0] || !g_poslog) return;
    memcpy(szFolder, s_szPassedOver, sizeof(szFolder));
    memcpy(szWhy, s_szPassedOverWhy, sizeof(szWhy));
    s_szPassedOver[0] = s_szPassedOverWhy[0] = '\0';
  }
  OsPrivateDirLogPassedOver(szFolder, szWhy);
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

bool OsLogFolderBelow(const char* a_szPath, char* a_szRest, size_t a_sizetRest) {
  if (!a_szRest || !a_sizetRest) return false;
  a_szRest[0] = '\0';
  std::lock_guard<std::mutex> lock(s_mutex);
  const char* pszRest = BelowHeld(a_szPath);
  if (!pszRest) return false;
  pszRest += strspn(pszRest, "/");
  if (!strcmp(pszRest, ".")) pszRest = "";
  const int n = snprintf(a_szRest, a_sizetRest, "%s", pszRest);
  if (n >= 0 && (size_t)n < a_sizetRest) return true;
  a_szRest[0] = '\0';
  return false;
}

int OsLogFolderOpenDir(const char* a_szFolder, unsigned a_uFlags, mode_t a_mode, bool* a_pblInLog) {
  char szRest[kFolderPath];
  const bool blInLog = OsLogFolderBelow(a_szFolder, szRest, sizeof(szRest));
  if (a_pblInLog) *a_pblInLog = blInLog;
  return blInLog ? OsFsOpenDir(OS_FSBASE_LOG, szRest, a_uFlags, a_mode)
                 : OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, a_uFlags, a_mode);
}

int OsLogFolderOpenFileDir(const char* a_szPath, OsFsCallerDir* a_p) {
  if (!a_p) return -EINVAL;
  a_p->iDir = -1;
  a_p->blTrusted = false;
  a_p->szName[0] = '\0';
  if (!a_szPath) return -EINVAL;
  const char* pszSlash = strrchr(a_szPath, '/');
  const char* pszName = pszSlash ? pszSlash + 1 : a_szPath;
  if (!OsFsIsPlainName(pszName) || strlen(pszName) >= sizeof(a_p->szName)) return -EINVAL;
  char szFolder[kFolderPath];
  const size_t sizetFolder = !pszSlash ? 0 : pszSlash == a_szPath ? 1 : (size_t)(pszSlash - a_szPath);
  if (sizetFolder >= sizeof(szFolder)) return -ENAMETOOLONG;
  memcpy(szFolder, a_szPath, sizetFolder);
  szFolder[sizetFolder] = '\0';
  const int iDir = OsLogFolderOpenDir(sizetFolder ? szFolder : ".", 0, 0);
  if (iDir < 0) return iDir;
  a_p->iDir = iDir;
  a_p->blTrusted = true;
  memcpy(a_p->szName, pszName, strlen(pszName) + 1);
  return 0;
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

int OsLogFolderDup() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_iFd < 0 ? -1 : fcntl(s_iFd, F_DUPFD_CLOEXEC, 0);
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
