// os_logfolder.cpp: the process's log folder (the seam makes it,
// OsFsMakeLogDir), held by its descriptor; paths below it are reached
// through the descriptor.
#include "os_logfolder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_fs.h"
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

// Where a_szPath continues below the held folder ("" for the folder
// itself, "/rest" below it); nullptr when it is not the held folder or below it.
// The mutex is held.
const char* BelowHeld(const char* a_szPath) {
  if (s_iFd < 0 || !a_szPath) return nullptr;
  const size_t sizetHeld = TrimmedLength(s_szPath);
  if (strncmp(a_szPath, s_szPath, sizetHeld) != 0) return nullptr;
  const char* pszRest = a_szPath + sizetHeld;
  if (*pszRest && *pszRest != '/') return nullptr;
  return pszRest;
}

// Gives the descriptor back; the mutex is held.
void CloseHeld() {
  if (s_iFd >= 0) close(s_iFd);
  s_iFd = -1;
  s_szPath[0] = '\0';
}

}  // namespace

void OsLogFolderHold(int a_iFd, const char* a_szPath, const char* a_szParent) {
  // The making's refusal, read before anything else can walk.
  const char* szRefused = OsFsRefusedFolder();
  const char* szWhy = OsFsRefusedWhy();
  std::lock_guard<std::mutex> lock(s_mutex);
  CloseHeld();
  if (a_iFd < 0) return;
  s_iFd = a_iFd;
  snprintf(s_szPath, sizeof(s_szPath), "%s", a_szPath ? a_szPath : "");
  s_szPassedOver[0] = s_szPassedOverWhy[0] = '\0';
  if (!szRefused[0] || !a_szParent) return;
  snprintf(s_szPassedOver, sizeof(s_szPassedOver), "%s", a_szParent);
  // The reason, followed by the folder that failed when that is not the
  // one passed over.
  const bool blAbove = strcmp(szRefused, a_szParent) != 0;
  snprintf(s_szPassedOverWhy, sizeof(s_szPassedOverWhy), blAbove ? "%s <%s>" : "%s", szWhy, szRefused);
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
  OsTrustLogOnce("shared folder passed over for a place of our own below the home", szWhy, szFolder);
}

bool OsLogFolderName(char* a_szOut, size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_iFd < 0 || strlen(s_szPath) >= a_sizetOut) return false;
  memcpy(a_szOut, s_szPath, strlen(s_szPath) + 1);
  return true;
}

bool OsLogFolderBelow(const char* a_szPath, char* a_szRest, size_t a_sizetRest) {
  if (!a_szRest || !a_sizetRest) return false;
  a_szRest[0] = '\0';
  std::lock_guard<std::mutex> lock(s_mutex);
  const char* pszRest = BelowHeld(a_szPath);
  if (!pszRest) return false;
  pszRest += strspn(pszRest, "/");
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
  struct stat stHeld;
  OsFsCallerDir dir;
  // Only an empty folder is removed, and only while the name is still the
  // held one's.
  if (a_blRemoveWhenEmpty && fstat(s_iFd, &stHeld) == 0 && OsFsOpenCallerDir(s_szPath, 0, &dir) == 0) {
    OsFsRemoveAt(dir.iDir, dir.szName, 0, &stHeld);
    close(dir.iDir);
  }
  CloseHeld();
}
