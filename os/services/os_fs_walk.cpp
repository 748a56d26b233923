// os_fs_walk.cpp: the chain of trust: walking down from "/" (or a held
// folder) one name at a time, holding each folder, so that a folder trusted
// is the very folder checked and a link counts only where nobody else could
// have put it; the named bases; the tests' moments and the last refusal.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "os_coscfg.h"
#include "os_fs.h"
#include "os_fs_impl.h"
#include "os_logfolder.h"

namespace {

constexpr int kMaxLinks = 40;
constexpr char kProcFd[] = "/proc/self/fd/";
constexpr char kOwnPlace[] = "/.scannerlogs";

std::atomic<OsTrustTestHook> s_pfnHook{nullptr};
std::atomic<void*> s_pvHookContext{nullptr};

thread_local char t_szRefusedFolder[PATH_MAX];
thread_local const char* t_szRefusedWhy = "";

// Why the folder a_st fails the rule; nullptr when it passes.
const char* FolderFault(const struct stat& a_st) {
  if (!S_ISDIR(a_st.st_mode)) return "not a folder";
  if (!OsFsOwnerCounts(a_st.st_uid)) return "a folder on the way belongs to another user";
  if (OsFsOthersMayWrite(a_st.st_mode) && !(a_st.st_mode & S_ISVTX))
    return "a folder on the way is writable by group or others and not sticky";
  return nullptr;
}

// A mode a folder may be made with: it passes the rule on its own.
bool ModeFits(mode_t a_mode) { return !(a_mode & ~07777) && !(OsFsOthersMayWrite(a_mode) && !(a_mode & S_ISVTX)); }

// Splits a_sz at '/' into a_vec, the first name last (a stack of names
// still to walk, with what was there before kept below them).
void PushNames(const char* a_sz, std::vector<std::string>* a_pvec) {
  // From the last name back, each copied once.
  for (const char* pEnd = a_sz + strlen(a_sz); pEnd > a_sz;) {
    const char* p = pEnd;
    while (p > a_sz && p[-1] != '/') p--;
    if (p < pEnd) a_pvec->emplace_back(p, (size_t)(pEnd - p));
    pEnd = p > a_sz ? p - 1 : p;
  }
}

// One walk: the folders held from its start down, their names, and the
// names still to walk. Its steps answer 0 or -errno.
class CWalk {
 public:
  CWalk(bool a_blMake, mode_t a_mode, bool a_blNoLinks = false)
      : m_blMake(a_blMake), m_blNoLinks(a_blNoLinks), m_mode(a_mode) {}
  ~CWalk() {
    for (int iFd : m_vecFd) close(iFd);
  }
  CWalk(const CWalk&) = delete;
  CWalk& operator=(const CWalk&) = delete;

  // Starts at "/" (or the held descriptor a "/proc/self/fd/N" path names)
  // with a_szPath's names to walk.
  int Start(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) return OsFsRefuse("", "no path", ENOENT);
    if (strlen(a_szPath) >= PATH_MAX) return OsFsRefuse(a_szPath, "the path is too long", ENAMETOOLONG);
    std::string strPath = a_szPath;
    if (a_szPath[0] != '/') {
      char szCwd[PATH_MAX];
      if (!getcwd(szCwd, sizeof(szCwd))) return OsFsRefuse(a_szPath, "the current folder is unknown", EACCES);
      strPath = std::string(szCwd) + "/" + a_szPath;
    }
    const char* szRest = strPath.c_str();
    if (!StartAtProcFd(&szRest)) {
      const int iRc = StartAtRoot();
      if (iRc) return iRc;
    }
    PushNames(szRest, &m_vecTodo);
    return 0;
  }

  // Starts at the held folder a_iFd (a duplicate is kept; the folder is
  // not checked again) named a_szName, with a_szRest's names to walk.
  int StartAt(int a_iFd, const char* a_szName, const char* a_szRest) {
    struct stat st;
    if (fstat(a_iFd, &st) != 0 || !S_ISDIR(st.st_mode)) return OsFsRefuse(a_szName, "not a held folder", EBADF);
    const int iFd = fcntl(a_iFd, F_DUPFD_CLOEXEC, 0);
    if (iFd < 0) return -errno;
    m_vecFd.push_back(iFd);
    m_vecName.push_back(a_szName);
    m_blFromHeld = true;
    if (a_szRest) PushNames(a_szRest, &m_vecTodo);
    return 0;
  }

  // Walks every name still to walk.
  int Run() {
    while (!m_vecTodo.empty()) {
      const std::string strName = std::move(m_vecTodo.back());
      m_vecTodo.pop_back();
      const int iRc = Step(strName);
      if (iRc) return iRc;
    }
    return 0;
  }

  // While a_pstrName is a link in the folder held last, walks to its
  // target's folder and takes the target's last name (the link rule
  // applies). 0 or -errno.
  int FollowLast(std::string* a_pstrName) {
    for (;;) {
      struct stat st;
      if (fstatat(Top(), a_pstrName->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return 0;
      std::string strTarget;
      int iRc = FollowLink(*a_pstrName, &strTarget);
      if (iRc) return iRc;
      const size_t sizetSlash = strTarget.rfind('/');
      *a_pstrName = sizetSlash == std::string::npos ? strTarget : strTarget.substr(sizetSlash + 1);
      if (!OsFsIsPlainName(a_pstrName->c_str())) return OsFsRefuse(Path(strTarget).c_str(), "no file name", EINVAL);
      if (sizetSlash != std::string::npos) {
        if (strTarget[0] == '/' && (iRc = Restart()) != 0) return iRc;
        PushNames(strTarget.substr(0, sizetSlash).c_str(), &m_vecTodo);
        if ((iRc = Run()) != 0) return iRc;
      }
    }
  }

  // Makes the new folder a_strName in the folder held last and holds it:
  // exclusively (-EEXIST when anything has the name), given exactly the
  // walk's mode, and only the empty folder of this user just made is taken.
  int MakeNew(const std::string& a_strName) {
    if (mkdirat(Top(), a_strName.c_str(), 0700) != 0) return -errno;
    return HoldMade(a_strName);
  }

  // Makes a fresh folder a_strPrefix + six unpredictable characters in the
  // folder held last and holds it; its name into *a_pstrName.
  int MakeFresh(const std::string& a_strPrefix, std::string* a_pstrName) {
    for (int i = 0; i < kOsFsFreshTries; i++) {
      unsigned long long ullRandom = 0;
      if (getrandom(&ullRandom, sizeof(ullRandom), 0) != (ssize_t)sizeof(ullRandom)) return -EIO;
      char sz[8];
      for (int j = 0; j < 6; j++, ullRandom /= sizeof(kOsFsFreshLetters) - 1)
        sz[j] = kOsFsFreshLetters[ullRandom % (sizeof(kOsFsFreshLetters) - 1)];
      sz[6] = '\0';
      *a_pstrName = a_strPrefix + sz;
      if (a_pstrName->size() > NAME_MAX) return -ENAMETOOLONG;
      if (mkdirat(Top(), a_pstrName->c_str(), 0700) == 0) return HoldMade(*a_pstrName);
      if (errno != EEXIST) return -errno;
    }
    return -EEXIST;
  }

  // The folder held last, for a check of the caller's.
  int Top() const { return m_vecFd.back(); }

  // Hands the folder held last to the caller.
  int Release() {
    Moment("held");
    const int iFd = m_vecFd.back();
    m_vecFd.pop_back();
    m_vecName.pop_back();
    return iFd;
  }

  // The path of the folder held last (with a_strName below it).
  std::string Path(const std::string& a_strName = std::string()) const {
    std::string str = m_vecName.empty() ? std::string() : m_vecName[0];
    for (size_t i = 1; i < m_vecName.size(); i++) str += (str.empty() || str.back() == '/' ? "" : "/") + m_vecName[i];
    if (!a_strName.empty()) str += (str.empty() || str.back() == '/' ? "" : "/") + a_strName;
    return str;
  }

 private:
  // Tells the tests' hook of a moment of the walk; the path is made only
  // when a hook is set (it was a string built at every step).
  void Moment(const char* a_szMoment) const {
    if (s_pfnHook.load(std::memory_order_acquire)) OsTrustMoment(a_szMoment, Path().c_str());
  }

  int Hold(int a_iFd, const std::string& a_strName) {
    struct stat st;
    const char* szWhy = fstat(a_iFd, &st) != 0 ? "cannot be checked" : FolderFault(st);
    if (szWhy) {
      close(a_iFd);
      return OsFsRefuse(Path(a_strName).c_str(), szWhy, EACCES);
    }
    m_vecFd.push_back(a_iFd);
    m_vecName.push_back(a_strName);
    Moment("walk");
    return 0;
  }

  // Holds the folder a_strName this walk just made, given the walk's mode.
  int HoldMade(const std::string& a_strName) {
    const int iFd = openat(Top(), a_strName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (iFd < 0 || fstat(iFd, &st) != 0 || st.st_uid != geteuid() || st.st_nlink != 2 || fchmod(iFd, m_mode) != 0) {
      if (iFd >= 0) close(iFd);
      return OsFsRefuse(Path(a_strName).c_str(), "the new folder was exchanged before it could be held", EPERM);
    }
    return Hold(iFd, a_strName);
  }

  int StartAtRoot() {
    const int iFd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iFd < 0) return OsFsRefuse("/", "cannot be opened", EACCES);
    m_vecName.clear();
    return Hold(iFd, "/");
  }

  // A "/proc/self/fd/N" path starts at a duplicate of the descriptor N.
  bool StartAtProcFd(const char** a_pszRest) {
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
    if (Hold(iFd, std::string(sz, pEnd - sz)) != 0) return false;
    m_blFromHeld = true;
    *a_pszRest = pEnd;
    return true;
  }

  // Back to "/" for a link's absolute target.
  int Restart() {
    for (int iFd : m_vecFd) close(iFd);
    m_vecFd.clear();
    m_blFromHeld = false;
    return StartAtRoot();
  }

  int Step(const std::string& a_strName) {
    if (a_strName == ".") return 0;
    if (a_strName == "..") {
      if (m_vecFd.size() > 1) {
        close(m_vecFd.back());
        m_vecFd.pop_back();
        m_vecName.pop_back();
        return 0;
      }
      return m_blFromHeld ? OsFsRefuse(Path().c_str(), "a name leads above the held folder", EACCES) : 0;
    }
    if (a_strName.size() > NAME_MAX) return OsFsRefuse(Path(a_strName).c_str(), "the name is too long", ENAMETOOLONG);
    bool blMade = false;
    int iFd = OpenFolder(a_strName);
    if (iFd < 0 && errno == ENOENT && m_blMake) {
      if (mkdirat(Top(), a_strName.c_str(), 0700) == 0) blMade = true;
      else if (errno != EEXIST) return OsFsRefuse(Path(a_strName).c_str(), "cannot be made", errno);
      iFd = OpenFolder(a_strName);
    }
    if (iFd >= 0) {
      struct stat st;
      if (blMade && (fstat(iFd, &st) != 0 || st.st_uid != geteuid() || fchmod(iFd, m_mode) != 0)) {
        close(iFd);
        return OsFsRefuse(Path(a_strName).c_str(), "the new folder cannot be given its mode", EACCES);
      }
      return Hold(iFd, a_strName);
    }
    if (errno == ENOENT) return OsFsRefuse(Path(a_strName).c_str(), "missing", ENOENT);
    if (errno != ELOOP && errno != ENOTDIR) return OsFsRefuse(Path(a_strName).c_str(), "cannot be reached", EACCES);
    if (m_blNoLinks) return OsFsRefuse(Path(a_strName).c_str(), "a link where none may be followed", ELOOP);
    std::string strTarget;
    const int iRc = FollowLink(a_strName, &strTarget);
    if (iRc) return iRc;
    if (strTarget[0] == '/') {
      const int iRestart = Restart();
      if (iRestart) return iRestart;
    }
    PushNames(strTarget.c_str(), &m_vecTodo);
    return 0;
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
  int FollowLink(const std::string& a_strName, std::string* a_pstrTarget) {
    struct stat stLink, stFolder;
    if (fstatat(Top(), a_strName.c_str(), &stLink, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(stLink.st_mode))
      return OsFsRefuse(Path(a_strName).c_str(), "not a folder", ENOTDIR);
    if (fstat(Top(), &stFolder) != 0 ||
        (OsFsOthersMayWrite(stFolder.st_mode) && stLink.st_uid != geteuid() && stLink.st_uid != stFolder.st_uid))
      return OsFsRefuse(Path(a_strName).c_str(), "a link another user put in a shared folder", EACCES);
    if (++m_iLinks > kMaxLinks) return OsFsRefuse(Path(a_strName).c_str(), "too many links", ELOOP);
    char szTarget[PATH_MAX];
    const ssize_t n = readlinkat(Top(), a_strName.c_str(), szTarget, sizeof(szTarget));
    if (n <= 0) return OsFsRefuse(Path(a_strName).c_str(), "the link cannot be read", EACCES);
    if ((size_t)n >= sizeof(szTarget)) return OsFsRefuse(Path(a_strName).c_str(), "the link is too long", ENAMETOOLONG);
    a_pstrTarget->assign(szTarget, (size_t)n);
    return 0;
  }

  bool m_blMake;
  bool m_blNoLinks;
  mode_t m_mode;
  bool m_blFromHeld = false;
  int m_iLinks = 0;
  std::vector<int> m_vecFd;
  std::vector<std::string> m_vecName;
  std::vector<std::string> m_vecTodo;
};

std::string HomeOwnPlace() {
  const char* szHome = getenv("HOME");
  if (!szHome || szHome[0] != '/') return std::string();
  std::string str = szHome;
  while (str.size() > 1 && str.back() == '/') str.pop_back();
  return (str == "/" ? std::string() : str) + kOwnPlace;
}

std::string ConfigFolder(unsigned a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return sz && sz[0] == '/' ? std::string(sz) : std::string();
}

// The path of a named base (empty when it is not set).
std::string BasePath(int a_iBase) {
  switch (a_iBase) {
    case OS_FSBASE_INSTALL: return ConfigFolder(OS_CFGTAG_HOMEDIRECTORY);
    case OS_FSBASE_WRITABLE: return ConfigFolder(OS_CFGTAG_ROOTPATH);
    case OS_FSBASE_SHARED: return ConfigFolder(OS_CFGTAG_ROOTPATHSHARED);
    case OS_FSBASE_OWN: return HomeOwnPlace();
    case OS_FSBASE_TEMP: {
      const char* sz = getenv("TMPDIR");
      return sz && sz[0] == '/' ? std::string(sz) : std::string("/tmp");
    }
    default: return std::string();
  }
}

// The last name of a_szPath (with a_blTrim, trailing '/' dropped first) and
// what goes before it.
bool SplitLast(const std::string& a_str, std::string* a_pstrFolder, std::string* a_pstrName, bool a_blTrim) {
  std::string str = a_str;
  while (a_blTrim && str.size() > 1 && str.back() == '/') str.pop_back();
  const size_t sizetSlash = str.rfind('/');
  *a_pstrFolder = sizetSlash == std::string::npos ? std::string() : sizetSlash == 0 ? "/" : str.substr(0, sizetSlash);
  *a_pstrName = sizetSlash == std::string::npos ? str : str.substr(sizetSlash + 1);
  return OsFsIsPlainName(a_pstrName->c_str());
}

// Starts a_pwalk at the base a_iBase with the names of a_strPath to walk.
int StartWalk(CWalk* a_pwalk, int a_iBase, const std::string& a_strPath) {
  if (a_iBase >= 0) {
    if (!a_strPath.empty() && a_strPath[0] == '/') return -EINVAL;
    return a_pwalk->StartAt(a_iBase, ("/proc/self/fd/" + std::to_string(a_iBase)).c_str(), a_strPath.c_str());
  }
  if (a_iBase == OS_FSBASE_CALLER) return a_pwalk->Start(a_strPath.empty() ? "." : a_strPath.c_str());
  if (!a_strPath.empty() && a_strPath[0] == '/') return -EINVAL;
  if (a_iBase == OS_FSBASE_LOG) {
    const int iLog = OsLogFolderDup();
    if (iLog < 0) return OsFsRefuse("(log folder)", "no log folder is held", ENODEV);
    char szName[PATH_MAX];
    if (!OsLogFolderName(szName, sizeof(szName))) snprintf(szName, sizeof(szName), "(log folder)");
    const int iRc = a_pwalk->StartAt(iLog, szName, a_strPath.c_str());
    close(iLog);
    return iRc;
  }
  const std::string strBase = BasePath(a_iBase);
  if (strBase.empty()) return OsFsRefuse("", "the base is not set", ENODEV);
  return a_pwalk->Start((strBase + "/" + a_strPath).c_str());
}

}  // namespace

int OsFsOpenFolderNoLink(const char* a_szFolder) {
  int iFd = open(a_szFolder[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (iFd < 0) return -errno;
  const std::string strRest = a_szFolder;
  size_t sizetAt = 0;
  while (iFd >= 0 && sizetAt < strRest.size()) {
    size_t sizetEnd = strRest.find('/', sizetAt);
    if (sizetEnd == std::string::npos) sizetEnd = strRest.size();
    const std::string strPart = strRest.substr(sizetAt, sizetEnd - sizetAt);
    sizetAt = sizetEnd + 1;
    if (strPart.empty() || strPart == ".") continue;
    const int iNext = openat(iFd, strPart.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int iErr = errno;
    close(iFd);
    if (iNext < 0) return -(iErr == ENOTDIR ? ELOOP : iErr);
    iFd = iNext;
  }
  return iFd;
}

// ---- Moments and refusals ----

void OsTrustMoment(const char* a_szMoment, const char* a_szPath) {
  const OsTrustTestHook pfn = s_pfnHook.load(std::memory_order_acquire);
  if (pfn) pfn(a_szMoment, a_szPath, s_pvHookContext.load(std::memory_order_acquire));
}

void OsFsMoment(const char* a_szMoment, int a_iDir, const char* a_szName) {
  const OsTrustTestHook pfn = s_pfnHook.load(std::memory_order_acquire);
  if (!pfn) return;
  char szLink[64], szPath[PATH_MAX];
  snprintf(szLink, sizeof(szLink), "/proc/self/fd/%d", a_iDir);
  const ssize_t n = readlink(szLink, szPath, sizeof(szPath) - 1);
  std::string str = n > 0 ? std::string(szPath, (size_t)n) : std::string(szLink);
  if (a_szName && *a_szName) str += (str.back() == '/' ? "" : "/") + std::string(a_szName);
  pfn(a_szMoment, str.c_str(), s_pvHookContext.load(std::memory_order_acquire));
}

// The tests' seam (declared in tests/support/os_trustdir_seam.h).
void OsTrustSetTestHook(OsTrustTestHook a_pfn, void* a_pvContext) {
  s_pvHookContext.store(a_pvContext, std::memory_order_release);
  s_pfnHook.store(a_pfn, std::memory_order_release);
}

int OsFsRefuse(const char* a_szFolder, const char* a_szWhy, int a_iErrno) {
  const size_t sizet = a_szFolder ? strnlen(a_szFolder, sizeof(t_szRefusedFolder) - 1) : 0;
  if (sizet) memcpy(t_szRefusedFolder, a_szFolder, sizet);
  t_szRefusedFolder[sizet] = '\0';
  t_szRefusedWhy = a_szWhy;
  return -a_iErrno;
}

void OsFsRefuseClear() {
  t_szRefusedFolder[0] = '\0';
  t_szRefusedWhy = "";
}

const char* OsFsRefusedFolder() { return t_szRefusedFolder; }

const char* OsFsRefusedWhy() { return t_szRefusedWhy; }

// ---- Folders ----

int OsFsOpenDir(int a_iBase, const char* a_szPath, unsigned a_uFlags, mode_t a_mode, char* a_szMade,
                size_t a_sizetMade) {
  OsFsRefuseClear();
  const bool blMakes = (a_uFlags & (OS_FSDIR_MAKE | OS_FSDIR_FRESH | OS_FSDIR_NEW)) != 0;
  if ((blMakes && !ModeFits(a_mode)) || ((a_uFlags & OS_FSDIR_FRESH) && (a_uFlags & OS_FSDIR_NEW)) ||
      ((a_uFlags & OS_FSDIR_FRESH) && (!a_szMade || !a_sizetMade)) ||
      (a_iBase < 0 && (a_iBase < OS_FSBASE_CALLER || a_iBase > OS_FSBASE_INSTALL)))
    return -EINVAL;
  if (a_szMade && a_sizetMade) a_szMade[0] = '\0';
  std::string strPath = a_szPath ? a_szPath : "";
  std::string strLast;
  if (a_uFlags & (OS_FSDIR_FRESH | OS_FSDIR_NEW)) {
    std::string strFolder;
    if (!SplitLast(strPath, &strFolder, &strLast, true)) return -EINVAL;
    strPath = strFolder;
  }
  CWalk walk((a_uFlags & OS_FSDIR_MAKE) != 0, a_mode, (a_uFlags & OS_FSDIR_BELOW) != 0);
  int iRc = StartWalk(&walk, a_iBase, strPath);
  if (!iRc) iRc = walk.Run();
  if (!iRc && (a_uFlags & OS_FSDIR_NEW)) iRc = walk.MakeNew(strLast);
  if (!iRc && (a_uFlags & OS_FSDIR_FRESH)) {
    std::string strMade;
    iRc = walk.MakeFresh(strLast, &strMade);
    if (!iRc && strMade.size() >= a_sizetMade) iRc = -ENAMETOOLONG;
    if (!iRc) memcpy(a_szMade, strMade.c_str(), strMade.size() + 1);
  }
  if (iRc) return iRc;
  struct stat st;
  if ((a_uFlags & OS_FSDIR_OWN) && (fstat(walk.Top(), &st) != 0 || !OsFsIsOwnFolder(st)))
    return OsFsRefuse(walk.Path().c_str(), "not an owner-only folder of this user", EACCES);
  return walk.Release();
}

int OsFsOpenCallerDir(const char* a_szPath, unsigned a_uFlags, OsFsCallerDir* a_p) {
  OsFsRefuseClear();
  if (!a_p) return -EINVAL;
  a_p->iDir = -1;
  a_p->blTrusted = false;
  a_p->szName[0] = '\0';
  std::string strFolder, strName;
  if (!a_szPath || !SplitLast(a_szPath, &strFolder, &strName, false)) return -EINVAL;
  if (strFolder.empty()) strFolder = ".";
  CWalk walk(false, 0);
  int iRc = walk.Start(strFolder.c_str());
  if (!iRc) iRc = walk.Run();
  if (!iRc && (a_uFlags & OS_FSDIR_LASTLINK)) iRc = walk.FollowLast(&strName);
  if (strName.size() >= sizeof(a_p->szName)) return -EINVAL;
  if (!iRc) {
    a_p->iDir = walk.Release();
    a_p->blTrusted = true;
  } else if (iRc == -EACCES && (a_uFlags & OS_FSDIR_UNTRUSTEDOK)) {
    // The user chose this folder to read from, but any name on the way may
    // be another user's doing: no link is followed.
    SplitLast(a_szPath, &strFolder, &strName, false);
    const int iDir = OsFsOpenFolderNoLink(strFolder.empty() ? "." : strFolder.c_str());
    if (iDir < 0) return iDir;
    a_p->iDir = iDir;
  } else {
    return iRc;
  }
  memcpy(a_p->szName, strName.c_str(), strName.size() + 1);
  return 0;
}

// ---- Helpers ----

bool OsFsIsPlainName(const char* a_szName) {
  return a_szName && *a_szName && !strchr(a_szName, '/') && strcmp(a_szName, ".") != 0 &&
         strcmp(a_szName, "..") != 0;
}

bool OsFsOwnerCounts(uid_t a_uid) { return a_uid == 0 || a_uid == geteuid(); }

bool OsFsPasses(const struct stat& a_st) {
  if (S_ISDIR(a_st.st_mode)) return !FolderFault(a_st);
  return S_ISREG(a_st.st_mode) && OsFsOwnerCounts(a_st.st_uid) && !OsFsOthersMayWrite(a_st.st_mode) && a_st.st_nlink == 1;
}

EOSSTS OsFsStatus(long a_lRc) {
  if (a_lRc >= 0) return OS_STS_SUCCESS;
  switch (-a_lRc) {
    case ENOENT:
    case ENOTDIR: return OS_STS_FILENOTFOUND;
    case EACCES:
    case EPERM:
    case ELOOP:
    case EROFS: return OS_STS_ACCESSDENIED;
    case EEXIST: return OS_STS_EXISTS;
    case EINVAL:
    case ENAMETOOLONG:
    case EBADF: return OS_STS_BADARG;
    case ENOMEM:
    case EFBIG:
    case E2BIG:
    case ERANGE: return OS_STS_NOMEMORY;
    case EBUSY:
    case EAGAIN: return OS_STS_BUSY;
    case EIO: return OS_STS_IOERROR;
    default: return OS_STS_FAIL;
  }
}
