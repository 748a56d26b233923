// os_trustdir.cpp: walking down from "/" one name at a time, holding each
// folder, so that a folder trusted is the very folder checked and a link
// counts only where nobody else could have put it.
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
#include "os_trustdir_impl.h"

namespace {

// Removing a tree descends at most this far (a deeper tree stays).
constexpr int kMaxRemoveDepth = 64;
constexpr char kProcFd[] = "/proc/self/fd/";

std::atomic<OsTrustTestHook> s_pfnHook{nullptr};
std::atomic<void*> s_pvHookContext{nullptr};

thread_local char t_szRefusedFolder[PATH_MAX];
thread_local const char* t_szRefusedWhy = "";

bool OthersMayWrite(mode_t a_mode) { return (a_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Why the folder a_st fails the rule; nullptr when it passes.
const char* FolderFault(const struct stat& a_st) {
  if (!S_ISDIR(a_st.st_mode)) return "not a folder";
  if (!OsTrustOwnerCounts(a_st.st_uid)) return "a folder on the way belongs to another user";
  if (OthersMayWrite(a_st.st_mode) && !(a_st.st_mode & S_ISVTX))
    return "a folder on the way is writable by group or others and not sticky";
  return nullptr;
}

// Why the file a_st may not configure this process; nullptr when it may.
const char* FileFault(const struct stat& a_st) {
  if (!S_ISREG(a_st.st_mode)) return "not a regular file";
  if (!OsTrustOwnerCounts(a_st.st_uid)) return "the file belongs to another user";
  if (OthersMayWrite(a_st.st_mode)) return "the file is writable by group or others";
  return nullptr;
}

int Refuse(const std::string& a_strFolder, const char* a_szWhy, int a_iErrno) {
  snprintf(t_szRefusedFolder, sizeof(t_szRefusedFolder), "%s", a_strFolder.c_str());
  t_szRefusedWhy = a_szWhy;
  errno = a_iErrno;
  return -1;
}

// Splits a_sz at '/' into a_vec, the first name last (a stack of names
// still to walk, with what was there before kept below them).
void PushNames(const char* a_sz, std::vector<std::string>* a_pvec) {
  std::vector<std::string> vec;
  const char* p = a_sz;
  while (*p) {
    const char* pEnd = strchr(p, '/');
    const size_t n = pEnd ? (size_t)(pEnd - p) : strlen(p);
    if (n) vec.emplace_back(p, n);
    p += n;
    if (*p == '/') p++;
  }
  for (auto it = vec.rbegin(); it != vec.rend(); ++it) a_pvec->push_back(*it);
}

// One walk: the folders held from its start down, their names, and the
// names still to walk.
class CWalk {
 public:
  CWalk(bool a_blMake, mode_t a_mode) : m_blMake(a_blMake), m_mode(a_mode) {}
  ~CWalk() {
    for (int iFd : m_vecFd) close(iFd);
  }
  CWalk(const CWalk&) = delete;
  CWalk& operator=(const CWalk&) = delete;

  // Starts at "/" (or the held descriptor a "/proc/self/fd/N" path names)
  // with a_szPath's names to walk. False (errno set) when it cannot.
  bool Start(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) return Refuse("", "no path", ENOENT) == 0;
    if (strlen(a_szPath) >= PATH_MAX) return Refuse(a_szPath, "the path is too long", ENAMETOOLONG) == 0;
    std::string strPath = a_szPath;
    if (a_szPath[0] != '/') {
      char szCwd[PATH_MAX];
      if (!getcwd(szCwd, sizeof(szCwd))) return Refuse(a_szPath, "the current folder is unknown", EACCES) == 0;
      strPath = std::string(szCwd) + "/" + a_szPath;
    }
    const char* szRest = strPath.c_str();
    if (!StartAtHeld(&szRest) && !StartAtRoot()) return false;
    PushNames(szRest, &m_vecTodo);
    return true;
  }

  // Walks every name still to walk. False (errno set) on a refusal.
  bool Run() {
    while (!m_vecTodo.empty()) {
      const std::string strName = m_vecTodo.back();
      m_vecTodo.pop_back();
      if (!Step(strName)) return false;
    }
    return true;
  }

  // The file a_strName in the folder held last, opened for reading: a link
  // at the name is walked as the rule says. -1 with errno.
  int OpenFile(std::string a_strName) {
    for (;;) {
      if (a_strName.empty() || a_strName == "." || a_strName == "..")
        return Refuse(Path(), "no file name", EISDIR);
      const int iFd = openat(Top(), a_strName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (iFd >= 0) return KeepFile(iFd, a_strName);
      if (errno != ELOOP) return Refuse(Path(a_strName), errno == ENOENT ? "missing" : "cannot be opened",
                                        errno == ENOENT ? ENOENT : EACCES);
      std::string strTarget;
      if (!FollowLink(a_strName, &strTarget)) return -1;
      const size_t sizetSlash = strTarget.rfind('/');
      a_strName = sizetSlash == std::string::npos ? strTarget : strTarget.substr(sizetSlash + 1);
      if (sizetSlash != std::string::npos) {
        if (strTarget[0] == '/' && !Restart()) return -1;
        PushNames(strTarget.substr(0, sizetSlash).c_str(), &m_vecTodo);
        if (!Run()) return -1;
      }
    }
  }

  // Hands the folder held last to the caller.
  int Release() {
    OsTrustMoment("held", Path().c_str());
    const int iFd = m_vecFd.back();
    m_vecFd.pop_back();
    return iFd;
  }

 private:
  int Top() const { return m_vecFd.back(); }

  // The path of the folder held last (with a_strName below it).
  std::string Path(const std::string& a_strName = std::string()) const {
    std::string str = m_vecName[0];
    for (size_t i = 1; i < m_vecName.size(); i++) str += (str.back() == '/' ? "" : "/") + m_vecName[i];
    if (!a_strName.empty()) str += (str.back() == '/' ? "" : "/") + a_strName;
    return str;
  }

  bool Hold(int a_iFd, const std::string& a_strName) {
    struct stat st;
    const char* szWhy = fstat(a_iFd, &st) != 0 ? "cannot be checked" : FolderFault(st);
    if (szWhy) {
      close(a_iFd);
      return Refuse(Path(a_strName), szWhy, EACCES) == 0;
    }
    m_vecFd.push_back(a_iFd);
    m_vecName.push_back(a_strName);
    OsTrustMoment("walk", Path().c_str());
    return true;
  }

  bool StartAtRoot() {
    const int iFd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iFd < 0) return Refuse("/", "cannot be opened", EACCES) == 0;
    m_vecName.clear();
    return Hold(iFd, "/");
  }

  // A "/proc/self/fd/N" path starts at a duplicate of the descriptor N.
  bool StartAtHeld(const char** a_pszRest) {
    const char* sz = *a_pszRest;
    if (strncmp(sz, kProcFd, sizeof(kProcFd) - 1) != 0) return false;
    char* pEnd = nullptr;
    const long lFd = strtol(sz + sizeof(kProcFd) - 1, &pEnd, 10);
    if (pEnd == sz + sizeof(kProcFd) - 1 || (*pEnd && *pEnd != '/') || lFd < 0 || lFd > INT_MAX) return false;
    struct stat st;
    if (fstat((int)lFd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const int iFd = fcntl((int)lFd, F_DUPFD_CLOEXEC, 0);
    if (iFd < 0) return false;
    m_vecName.clear();
    if (!Hold(iFd, std::string(sz, pEnd - sz))) return false;
    m_blFromHeld = true;
    *a_pszRest = pEnd;
    return true;
  }

  // Back to "/" for a link's absolute target.
  bool Restart() {
    for (int iFd : m_vecFd) close(iFd);
    m_vecFd.clear();
    m_blFromHeld = false;
    return StartAtRoot();
  }

  bool Step(const std::string& a_strName) {
    if (a_strName == ".") return true;
    if (a_strName == "..") {
      if (m_vecFd.size() > 1) {
        close(m_vecFd.back());
        m_vecFd.pop_back();
        m_vecName.pop_back();
        return true;
      }
      return !m_blFromHeld || Refuse(Path(), "a name leads above the held folder", EACCES) == 0;
    }
    if (a_strName.size() > NAME_MAX) return Refuse(Path(a_strName), "the name is too long", ENAMETOOLONG) == 0;
    bool blMade = false;
    int iFd = OpenFolder(a_strName);
    if (iFd < 0 && errno == ENOENT && m_blMake) {
      if (mkdirat(Top(), a_strName.c_str(), 0700) == 0) blMade = true;
      else if (errno != EEXIST) return Refuse(Path(a_strName), "cannot be made", errno) == 0;
      iFd = OpenFolder(a_strName);
    }
    if (iFd >= 0) {
      struct stat st;
      if (blMade && (fstat(iFd, &st) != 0 || st.st_uid != geteuid() || fchmod(iFd, m_mode) != 0)) {
        close(iFd);
        return Refuse(Path(a_strName), "the new folder cannot be made private", EACCES) == 0;
      }
      return Hold(iFd, a_strName);
    }
    if (errno == ENOENT) return Refuse(Path(a_strName), "missing", ENOENT) == 0;
    if (errno != ELOOP && errno != ENOTDIR) return Refuse(Path(a_strName), "cannot be reached", EACCES) == 0;
    std::string strTarget;
    if (!FollowLink(a_strName, &strTarget)) return false;
    if (strTarget[0] == '/' && !Restart()) return false;
    PushNames(strTarget.c_str(), &m_vecTodo);
    return true;
  }

  // The folder a_strName below the one held last, never through a link;
  // path-only when the user may pass through it but not list it.
  int OpenFolder(const std::string& a_strName) {
    const int iFd = openat(Top(), a_strName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (iFd >= 0 || errno != EACCES) return iFd;
    return openat(Top(), a_strName.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }

  // The target of the link a_strName in the folder held last (which
  // passed): counted, and refused in a folder others may write in unless
  // the folder's owner or this user made it (another user's link there
  // could point anywhere).
  bool FollowLink(const std::string& a_strName, std::string* a_pstrTarget) {
    struct stat stLink, stFolder;
    if (fstatat(Top(), a_strName.c_str(), &stLink, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(stLink.st_mode))
      return Refuse(Path(a_strName), "not a folder", ENOTDIR) == 0;
    if (fstat(Top(), &stFolder) != 0 ||
        (OthersMayWrite(stFolder.st_mode) && stLink.st_uid != geteuid() && stLink.st_uid != stFolder.st_uid))
      return Refuse(Path(a_strName), "a link another user put in a shared folder", EACCES) == 0;
    if (++m_iLinks > kOsTrustMaxLinks) return Refuse(Path(a_strName), "too many links", ELOOP) == 0;
    char szTarget[PATH_MAX];
    const ssize_t n = readlinkat(Top(), a_strName.c_str(), szTarget, sizeof(szTarget));
    if (n <= 0) return Refuse(Path(a_strName), "the link cannot be read", EACCES) == 0;
    if ((size_t)n >= sizeof(szTarget)) return Refuse(Path(a_strName), "the link is too long", ENAMETOOLONG) == 0;
    a_pstrTarget->assign(szTarget, (size_t)n);
    return true;
  }

  int KeepFile(int a_iFd, const std::string& a_strName) {
    struct stat st;
    const int iFlags = fcntl(a_iFd, F_GETFL);
    const char* szWhy = fstat(a_iFd, &st) != 0 || iFlags == -1 ? "cannot be checked" : FileFault(st);
    if (!szWhy && fcntl(a_iFd, F_SETFL, iFlags & ~O_NONBLOCK) != 0) szWhy = "cannot be read";
    if (!szWhy) return a_iFd;
    close(a_iFd);
    return Refuse(Path(a_strName), szWhy, EACCES);
  }

  bool m_blMake;
  mode_t m_mode;
  bool m_blFromHeld = false;
  int m_iLinks = 0;
  std::vector<int> m_vecFd;
  std::vector<std::string> m_vecName;
  std::vector<std::string> m_vecTodo;
};

int WalkToFolder(const char* a_szPath, bool a_blMake, mode_t a_mode) {
  t_szRefusedFolder[0] = '\0';
  t_szRefusedWhy = "";
  CWalk walk(a_blMake, a_mode);
  if (!walk.Start(a_szPath) || !walk.Run()) return -1;
  return walk.Release();
}

}  // namespace

bool OsTrustOwnerCounts(uid_t a_uid) { return a_uid == 0 || a_uid == geteuid(); }

void OsTrustMoment(const char* a_szMoment, const char* a_szPath) {
  const OsTrustTestHook pfn = s_pfnHook.load(std::memory_order_acquire);
  if (pfn) pfn(a_szMoment, a_szPath, s_pvHookContext.load(std::memory_order_acquire));
}

// The tests' seam (declared in tests/support/os_trustdir_seam.h).
void OsTrustSetTestHook(OsTrustTestHook a_pfn, void* a_pvContext) {
  s_pvHookContext.store(a_pvContext, std::memory_order_release);
  s_pfnHook.store(a_pfn, std::memory_order_release);
}

int OsTrustOpenDir(const char* a_szPath) { return WalkToFolder(a_szPath, false, 0); }

int OsTrustMakeDir(const char* a_szPath, mode_t a_mode) {
  if ((a_mode & ~07777) || (OthersMayWrite(a_mode) && !(a_mode & S_ISVTX))) {
    errno = EINVAL;
    return -1;
  }
  return WalkToFolder(a_szPath, true, a_mode);
}

int OsTrustOpenFile(const char* a_szPath) {
  t_szRefusedFolder[0] = '\0';
  t_szRefusedWhy = "";
  const char* szSlash = a_szPath ? strrchr(a_szPath, '/') : nullptr;
  std::string strFolder = szSlash ? std::string(a_szPath, szSlash - a_szPath) : std::string(".");
  if (szSlash == a_szPath) strFolder = "/";
  CWalk walk(false, 0);
  if (!a_szPath || !*a_szPath) return Refuse("", "no path", ENOENT);
  if (!walk.Start(strFolder.c_str()) || !walk.Run()) return -1;
  return walk.OpenFile(szSlash ? szSlash + 1 : a_szPath);
}

int OsTrustOpenFileAt(int a_iDir, const char* a_szName) {
  if (!OsTrustIsPlainName(a_szName)) {
    errno = EINVAL;
    return -1;
  }
  const int iFd = openat(a_iDir, a_szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (iFd < 0) return -1;
  struct stat st;
  const int iFlags = fcntl(iFd, F_GETFL);
  const char* szWhy = fstat(iFd, &st) != 0 || iFlags == -1 ? "cannot be checked" : FileFault(st);
  if (!szWhy && fcntl(iFd, F_SETFL, iFlags & ~O_NONBLOCK) == 0) return iFd;
  close(iFd);
  return Refuse(a_szName, szWhy ? szWhy : "cannot be read", EACCES);
}

const char* OsTrustRefusedFolder() { return t_szRefusedFolder; }

const char* OsTrustRefusedWhy() { return t_szRefusedWhy; }

bool OsTrustIsPlainName(const char* a_szName) {
  return a_szName && *a_szName && !strchr(a_szName, '/') && strcmp(a_szName, ".") != 0 &&
         strcmp(a_szName, "..") != 0;
}

bool OsTrustFolderPasses(int a_iDir) {
  struct stat st;
  return fstat(a_iDir, &st) == 0 && !FolderFault(st);
}

namespace {

bool EmptyBelow(int a_iFd, int a_iDepth);

// Removes a_szName of a_iDir, a folder through its own descriptor.
bool RemoveEntry(int a_iDir, const char* a_szName, int a_iDepth) {
  struct stat st;
  if (fstatat(a_iDir, a_szName, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlinkat(a_iDir, a_szName, 0) == 0 || errno == ENOENT;
  if (a_iDepth > kMaxRemoveDepth) return false;
  const int iSub = openat(a_iDir, a_szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const bool blEmpty = iSub >= 0 && EmptyBelow(iSub, a_iDepth + 1);
  if (iSub >= 0) close(iSub);
  return blEmpty && (unlinkat(a_iDir, a_szName, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool EmptyBelow(int a_iFd, int a_iDepth) {
  const int iDup = openat(a_iFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* pdir = iDup < 0 ? nullptr : fdopendir(iDup);
  if (!pdir) {
    if (iDup >= 0) close(iDup);
    return false;
  }
  bool blEmpty = true;
  while (struct dirent* pent = readdir(pdir)) {
    if (!strcmp(pent->d_name, ".") || !strcmp(pent->d_name, "..")) continue;
    if (!RemoveEntry(a_iFd, pent->d_name, a_iDepth)) blEmpty = false;
  }
  closedir(pdir);
  return blEmpty;
}

}  // namespace

bool OsTrustRemoveAt(int a_iDir, const char* a_szName) {
  return OsTrustIsPlainName(a_szName) && RemoveEntry(a_iDir, a_szName, 0);
}

bool OsTrustEmptyAt(int a_iDir) { return EmptyBelow(a_iDir, 0); }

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
  std::string strWhy = t_szRefusedWhy;
  if (t_szRefusedFolder[0] && (!a_szPath || strcmp(t_szRefusedFolder, a_szPath) != 0))
    strWhy += std::string(" <") + t_szRefusedFolder + ">";
  OsTrustLogOnce(a_szWhat, strWhy.c_str(), a_szPath);
}
