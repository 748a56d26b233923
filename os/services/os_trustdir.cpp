// os_trustdir.cpp: the chain of trust's older entry points, over the seam
// (os_fs.h) until their callers use it, and the one log line of a refusal.
#include "os_trustdir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "os_coslog.h"
#include "os_cossync.h"
#include "os_fs.h"
#include "os_fs_impl.h"

namespace {

// The seam's answer as the old convention: the descriptor, or -1 with errno.
int Legacy(int a_iRc) {
  if (a_iRc >= 0) return a_iRc;
  errno = -a_iRc;
  return -1;
}

}  // namespace

bool OsTrustOwnerCounts(uid_t a_uid) { return a_uid == 0 || a_uid == geteuid(); }

int OsTrustOpenDir(const char* a_szPath) { return Legacy(OsFsOpenDir(OS_FSBASE_CALLER, a_szPath, 0, 0)); }

int OsTrustMakeDir(const char* a_szPath, mode_t a_mode) {
  return Legacy(OsFsOpenDir(OS_FSBASE_CALLER, a_szPath, OS_FSDIR_MAKE, a_mode));
}

int OsTrustOpenFile(const char* a_szPath) {
  OsFsCallerDir dir;
  const int iRc = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir);
  if (iRc < 0) return Legacy(iRc == -EINVAL ? OsFsRefuse(a_szPath, "no file name", EISDIR) : iRc);
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, OS_FSFILE_TRUSTED);
  close(dir.iDir);
  if (iFd == -ENOENT) return Legacy(OsFsRefuse(a_szPath, "missing", ENOENT));
  if (iFd < 0 && iFd != -EACCES) return Legacy(OsFsRefuse(a_szPath, iFd == -ELOOP ? "not a regular file" : "cannot be opened", EACCES));
  if (iFd == -EACCES) return Legacy(OsFsRefuse(a_szPath, OsFsRefusedWhy(), EACCES));
  return iFd;
}

int OsTrustOpenFileAt(int a_iDir, const char* a_szName) {
  const int iFd = OsFsOpenAt(a_iDir, a_szName, O_RDONLY, OS_FSFILE_TRUSTED);
  return Legacy(iFd == -ELOOP ? -EACCES : iFd);
}

const char* OsTrustRefusedFolder() { return OsFsRefusedFolder(); }

const char* OsTrustRefusedWhy() { return OsFsRefusedWhy(); }

bool OsTrustIsPlainName(const char* a_szName) { return OsFsIsPlainName(a_szName); }

bool OsTrustFolderPasses(int a_iDir) {
  struct stat st;
  return fstat(a_iDir, &st) == 0 && S_ISDIR(st.st_mode) && OsFsPasses(st);
}

bool OsTrustRemoveAt(int a_iDir, const char* a_szName) {
  return OsFsIsPlainName(a_szName) && OsFsRemoveAt(a_iDir, a_szName, OS_FSREMOVE_TREE) == 0;
}

bool OsTrustEmptyAt(int a_iDir) { return OsFsRemoveAt(a_iDir, nullptr, OS_FSREMOVE_TREE) == 0; }

namespace {

// The lines logged so far (the last kLoggedLines of them).
constexpr int kLoggedLines = 16;
OsSpinLockWord s_lLogged = 0;
char s_aszLogged[kLoggedLines][PATH_MAX + 192];
int s_iNextLogged = 0;

}  // namespace

void OsTrustLogOnce(const char* a_szWhat, const char* a_szWhy, const char* a_szPath) {
  char szLine[sizeof(s_aszLogged[0])];
  snprintf(szLine, sizeof(szLine), "%s, %s...<%s>", a_szWhat ? a_szWhat : "", a_szWhy && *a_szWhy ? a_szWhy : "refused",
           a_szPath ? a_szPath : "");
  bool blNew = true;
  COsSync::SpinLock(&s_lLogged);
  for (int i = 0; i < kLoggedLines && blNew; i++) blNew = strcmp(s_aszLogged[i], szLine) != 0;
  // A line no log took yet (one said before the process's log exists) is
  // said again the next time.
  if (blNew && g_poslog) {
    snprintf(s_aszLogged[s_iNextLogged], sizeof(s_aszLogged[0]), "%s", szLine);
    s_iNextLogged = (s_iNextLogged + 1) % kLoggedLines;
  }
  COsSync::SpinUnlock(&s_lLogged);
  if (blNew) OSLOG(OS_LOG_ERROR, "%s", szLine);
}

void OsTrustLogRefusal(const char* a_szWhat, const char* a_szPath) {
  std::string strWhy = OsFsRefusedWhy();
  const char* szFolder = OsFsRefusedFolder();
  if (szFolder[0] && (!a_szPath || strcmp(szFolder, a_szPath) != 0)) strWhy += std::string(" <") + szFolder + ">";
  OsTrustLogOnce(a_szWhat, strWhy.c_str(), a_szPath);
}
