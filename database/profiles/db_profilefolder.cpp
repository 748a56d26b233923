// db_profilefolder.cpp: the trusted walk down to a profile folder, and the
// user's own profile folder found and held (see db_profilefolder.h).
#include "db_profilefolder.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_privatedir.h"

namespace {

// Links followed on one walk before it gives up (as the kernel's own limit).
constexpr int kMaxLinks = 40;

// A folder of root or this user that group and others may write only when sticky.
bool IsTrustedFolder(const struct stat& a_st) {
  return S_ISDIR(a_st.st_mode) && (a_st.st_uid == 0 || a_st.st_uid == geteuid()) &&
         ((a_st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (a_st.st_mode & S_ISVTX) != 0);
}

// A folder of this user that group and others cannot write.
bool IsOwnFolder(const struct stat& a_st) {
  return S_ISDIR(a_st.st_mode) && a_st.st_uid == geteuid() && (a_st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void Note(char* a_szFailed, size_t a_sizet, const std::string& a_str) {
  if (a_szFailed && a_sizet) snprintf(a_szFailed, a_sizet, "%s", a_str.c_str());
}

// The parts of a path, "." and empty ones left out.
std::vector<std::string> Parts(const std::string& a_str) {
  std::vector<std::string> vec;
  size_t i = 0;
  while (i <= a_str.size()) {
    size_t j = a_str.find('/', i);
    if (j == std::string::npos) j = a_str.size();
    const std::string str = a_str.substr(i, j - i);
    if (!str.empty() && str != ".") vec.push_back(str);
    i = j + 1;
  }
  return vec;
}

// The folder a_szName in the folder a_iParent when it is this user's own;
// with a_blCreate one is made 0700 when missing. The descriptor or -1.
int OwnChild(int a_iParent, const char* a_szName, bool a_blCreate) {
  int iFd = openat(a_iParent, a_szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (iFd < 0 && errno == ENOENT && a_blCreate) {
    // Another process of this user may make it at the same moment.
    if (mkdirat(a_iParent, a_szName, 0700) != 0 && errno != EEXIST) return -1;
    iFd = openat(a_iParent, a_szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  struct stat st;
  if (iFd >= 0 && (fstat(iFd, &st) != 0 || !IsOwnFolder(st))) {
    close(iFd);
    errno = EACCES;
    return -1;
  }
  return iFd;
}

// ---- The held folders of this process -------------------------------------------------

struct Held {
  std::string strPath;
  int iFd;
};
std::mutex s_mutex;
std::vector<Held> s_vecHeld;

void Register(const char* a_szPath, int a_iFd) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_vecHeld.push_back({a_szPath, a_iFd});
}

void Unregister(int a_iFd) {
  std::lock_guard<std::mutex> lock(s_mutex);
  for (auto it = s_vecHeld.begin(); it != s_vecHeld.end(); ++it) {
    if (it->iFd != a_iFd) continue;
    s_vecHeld.erase(it);
    return;
  }
}

}  // namespace

int DbProfileHeldFolderOf(const char* a_szPath, const char** a_pszRest) {
  if (!a_szPath) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  // The latest holder of a name is the one that checked it last.
  for (auto it = s_vecHeld.rbegin(); it != s_vecHeld.rend(); ++it) {
    const size_t n = it->strPath.size();
    if (n && !strncmp(a_szPath, it->strPath.c_str(), n) && (a_szPath[n] == '/' || !a_szPath[n])) {
      if (a_pszRest) *a_pszRest = a_szPath + n + (a_szPath[n] ? 1 : 0);
      return fcntl(it->iFd, F_DUPFD_CLOEXEC, 0);
    }
  }
  return -1;
}

int DbProfileOpenTrustedFolder(const char* a_szPath, char* a_szFailed, size_t a_sizetFailed) {
  Note(a_szFailed, a_sizetFailed, a_szPath ? a_szPath : "");
  if (!a_szPath || a_szPath[0] != '/') return -1;
  std::vector<std::string> vecLeft = Parts(a_szPath);
  std::string strDone;
  int iFd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int iLinks = 0; iFd >= 0;) {
    struct stat st;
    if (fstat(iFd, &st) != 0 || !IsTrustedFolder(st)) {
      Note(a_szFailed, a_sizetFailed, strDone.empty() ? "/" : strDone);
      close(iFd);
      errno = EACCES;
      return -1;
    }
    if (vecLeft.empty()) return iFd;
    const std::string strName = vecLeft.front();
    vecLeft.erase(vecLeft.begin());
    const int iNext = strName == ".." ? -1 : openat(iFd, strName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (iNext >= 0) {
      close(iFd);
      iFd = iNext;
      strDone += "/" + strName;
      continue;
    }
    // A link counts only through its target's own walk from the top.
    char szTarget[PATH_MAX];
    const ssize_t n = strName == ".." ? -1 : readlinkat(iFd, strName.c_str(), szTarget, sizeof(szTarget) - 1);
    // ENOENT only for a name that is missing; anything else is refused.
    const int iErr = n < 0 && errno == ENOENT ? ENOENT : EACCES;
    close(iFd);
    iFd = -1;
    if (n <= 0 || ++iLinks > kMaxLinks) {
      Note(a_szFailed, a_sizetFailed, strDone + "/" + strName);
      errno = iErr;
      return -1;
    }
    szTarget[n] = '\0';
    std::vector<std::string> vecTarget = Parts(szTarget[0] == '/' ? szTarget : strDone + "/" + szTarget);
    vecTarget.insert(vecTarget.end(), vecLeft.begin(), vecLeft.end());
    vecLeft.swap(vecTarget);
    strDone.clear();
    iFd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  return -1;
}

// ---- The user's own folder ------------------------------------------------------------

bool DbProfileFolder::HoldAt(int a_iFd, const char* a_szPath) {
  struct stat st;
  if (a_iFd < 0) return false;
  if (fstat(a_iFd, &st) != 0 || snprintf(m_szPath, sizeof(m_szPath), "%s", a_szPath) >= (int)sizeof(m_szPath)) {
    close(a_iFd);
    m_szPath[0] = '\0';
    return false;
  }
  m_iFd = a_iFd;
  m_dev = st.st_dev;
  m_ino = st.st_ino;
  Register(m_szPath, m_iFd);
  return true;
}

// <home>/.<brand>/<model>/profiles, each folder below the home made when missing.
bool DbProfileFolder::HoldInHome() {
  char szHome[512] = "", szUsers[512] = "";
  COsCfg::GetSpecialFolder(szHome, sizeof(szHome), OS_SPECIALFOLDER_HOME);
  COsCfg::GetUsersFolder(nullptr, szUsers, sizeof(szUsers), true, true);
  const size_t n = strlen(szHome);
  if (!n || strncmp(szUsers, szHome, n) || szUsers[n] != '/') return false;
  int iFd = DbProfileOpenTrustedFolder(szHome);
  std::vector<std::string> vec = Parts(szUsers + n);
  vec.push_back("profiles");
  for (const std::string& str : vec) {
    if (iFd < 0) return false;
    const int iNext = OwnChild(iFd, str.c_str(), true);
    close(iFd);
    iFd = iNext;
  }
  char szPath[512];
  if (snprintf(szPath, sizeof(szPath), "%s/profiles", szUsers) >= (int)sizeof(szPath)) {
    if (iFd >= 0) close(iFd);
    return false;
  }
  return HoldAt(iFd, szPath);
}

bool DbProfileFolder::Hold(const char* a_szConfigured, EDbProfileHold a_ehold) {
  // A folder held before and no longer reached by its name lost the user's
  // profiles from the list: that is said, not passed over in silence.
  if (IsHeld()) StillNamed();
  Release();
  if (!a_szConfigured || a_szConfigured[0] != '/') return false;
  char szFailed[512] = "";
  std::string strParent = a_szConfigured;
  const size_t at = strParent.rfind('/');
  const std::string strLeaf = strParent.substr(at + 1);
  strParent.erase(at ? at : 1);
  if (a_ehold != DB_PROFILEHOLD_USER) {
    if (HoldAt(DbProfileOpenTrustedFolder(a_szConfigured, szFailed, sizeof(szFailed)), a_szConfigured)) return true;
    if (errno == ENOENT && a_ehold == DB_PROFILEHOLD_SHARED) return false;
    // A named folder not made yet is made (owner-only) in a trusted parent.
    const int iParent = errno == ENOENT ? DbProfileOpenTrustedFolder(strParent.c_str()) : -1;
    const bool blHeld = iParent >= 0 && !strLeaf.empty() && HoldAt(OwnChild(iParent, strLeaf.c_str(), true), a_szConfigured);
    if (iParent >= 0) close(iParent);
    if (!blHeld) OSLOG(OS_LOG_ERROR, "profile folder not trusted, not used...<%s> <%s>", a_szConfigured, szFailed);
    return blHeld;
  }
  const int iParent = strLeaf.empty() ? -1 : DbProfileOpenTrustedFolder(strParent.c_str(), szFailed, sizeof(szFailed));
  // Nothing is made before the first write: a missing folder stays missing.
  if (iParent < 0 && errno == ENOENT) return false;
  if (iParent >= 0) {
    bool blHeld = HoldAt(OwnChild(iParent, strLeaf.c_str(), true), a_szConfigured);
    char szUser[64];
    if (!blHeld && OsPrivateDirUserName(".user", szUser, sizeof(szUser))) {
      // Another user made the shared name his: this user keeps his own beside it.
      OSLOG(OS_LOG_ERROR, "not our own folder, not used...<%s>", a_szConfigured);
      const int iUser = OwnChild(iParent, szUser, true);
      const std::string strPath = strParent + "/" + szUser + "/" + strLeaf;
      blHeld = iUser >= 0 && HoldAt(OwnChild(iUser, strLeaf.c_str(), true), strPath.c_str());
      if (iUser >= 0) close(iUser);
      if (!blHeld) snprintf(szFailed, sizeof(szFailed), "%s", strPath.c_str());
    }
    close(iParent);
    if (blHeld) return true;
  }
  // Nothing of the user's goes into a chain another user can change.
  if (HoldInHome()) {
    OSLOG(OS_LOG_ERROR, "profile folder passed over, the profiles are kept below the home...<%s> <%s>", szFailed,
          m_szPath);
    return true;
  }
  OSLOG(OS_LOG_ERROR, "no profile folder of our own...<%s> <%s>", a_szConfigured, szFailed);
  return false;
}

void DbProfileFolder::Release() {
  if (m_iFd < 0) return;
  Unregister(m_iFd);
  close(m_iFd);
  m_iFd = -1;
  m_szPath[0] = '\0';
}

bool DbProfileFolder::StillNamed() const {
  if (m_iFd < 0) return false;
  const int iFd = DbProfileOpenTrustedFolder(m_szPath);
  struct stat st;
  const bool blSame = iFd >= 0 && fstat(iFd, &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino;
  if (iFd >= 0) close(iFd);
  if (!blSame) OSLOG(OS_LOG_ERROR, "profile folder vanished or was replaced...<%s>", m_szPath);
  return blSame;
}
