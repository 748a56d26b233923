// os_privatedir.cpp: a folder of the calling user's own inside a folder that
// other users may write in, reached through the chain of trust and used
// only through descriptors.
#include "os_privatedir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_fs.h"
#include "os_fs_impl.h"

namespace {

// The per-user place below the home for folders a shared chain cannot hold.
constexpr char kHomeLayout[] = "/.scannerlogs";

// Fresh names tried before giving up (each one another user took first
// costs one).
constexpr int kMakeTries = 16;

// Folders of the exact shape this code makes beside a name someone else
// holds that are examined at most, and names listed at most; past either
// the folder counts as crowded and the user's folder goes to his home
// place, so names planted there cost a session a short listing at most.
constexpr int kMaxCandidates = 64;
constexpr int kMaxListed = 4096;

// How a fresh folder beside a name someone else holds is named: six
// letters or digits (the held folders' names, as mkdtemp makes them) or 16
// hex digits (the folders handed out by name).
enum class Naming { kSixChars, kHex };

// What looking in one parent folder gave.
enum class Got { kHeld, kNone, kElsewhere };

const char kSixAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

void Clear(OsPrivateDir* a_pdir) {
  a_pdir->iFd = -1;
  a_pdir->szHeld[0] = '\0';
  a_pdir->szPath[0] = '\0';
}

std::string Join(const std::string& a_strParent, const std::string& a_strName) {
  return a_strParent + (!a_strParent.empty() && a_strParent.back() == '/' ? "" : "/") + a_strName;
}

// A folder is this user's own only when it is a real folder of his that
// neither group nor others may use: one left wider is never narrowed and
// taken (someone may have planted entries in it meanwhile).
bool IsOwnStat(const struct stat& a_st) {
  return S_ISDIR(a_st.st_mode) && a_st.st_uid == geteuid() && (a_st.st_mode & 077) == 0;
}

// The user's own folder a_szName in the held folder a_iParent: -1 with
// errno ENOENT when missing, EACCES when something else holds the name.
int OpenOwnAt(int a_iParent, const std::string& a_strParent, const char* a_szName) {
  const int iFd = openat(a_iParent, a_szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (iFd < 0) {
    if (errno != ENOENT) errno = EACCES;
    return -1;
  }
  struct stat st;
  if (fstat(iFd, &st) != 0 || !IsOwnStat(st)) {
    close(iFd);
    errno = EACCES;
    return -1;
  }
  OsTrustMoment("subfolder", Join(a_strParent, a_szName).c_str());
  return iFd;
}

// Makes a_szName in the held folder a_iParent, owner-only (set on the
// opened folder: the creation mask is never touched). 0 or the errno.
int MakeOwnAt(int a_iParent, const char* a_szName) {
  if (mkdirat(a_iParent, a_szName, 0700) != 0) return errno;
  const int iFd = openat(a_iParent, a_szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (iFd < 0) return errno;
  struct stat st;
  const int iRc = fstat(iFd, &st) == 0 && st.st_uid == geteuid() && fchmod(iFd, 0700) == 0 ? 0 : EACCES;
  close(iFd);
  return iRc;
}

bool Hold(OsPrivateDir* a_pdir, int a_iFd, const std::string& a_strPath) {
  if (snprintf(a_pdir->szPath, sizeof(a_pdir->szPath), "%s", a_strPath.c_str()) >= (int)sizeof(a_pdir->szPath)) {
    close(a_iFd);
    Clear(a_pdir);
    return false;
  }
  a_pdir->iFd = a_iFd;
  snprintf(a_pdir->szHeld, sizeof(a_pdir->szHeld), "/proc/self/fd/%d", a_iFd);
  return true;
}

bool RandomName(const std::string& a_strPrefix, Naming a_naming, std::string* a_pstr) {
  unsigned long long ullRandom = 0;
  if (getrandom(&ullRandom, sizeof(ullRandom), 0) != (ssize_t)sizeof(ullRandom)) return false;
  char sz[32];
  if (a_naming == Naming::kHex) {
    snprintf(sz, sizeof(sz), "%016llx", ullRandom);
  } else {
    for (int i = 0; i < 6; i++, ullRandom /= sizeof(kSixAlphabet) - 1)
      sz[i] = kSixAlphabet[ullRandom % (sizeof(kSixAlphabet) - 1)];
    sz[6] = '\0';
  }
  *a_pstr = a_strPrefix + sz;
  return true;
}

// True when a_szName is a_strPrefix and a tail of the shape a_naming makes.
bool HasShape(const char* a_szName, const std::string& a_strPrefix, Naming a_naming) {
  if (strncmp(a_szName, a_strPrefix.c_str(), a_strPrefix.size()) != 0) return false;
  const char* szTail = a_szName + a_strPrefix.size();
  const size_t sizetTail = strlen(szTail);
  if (sizetTail != (a_naming == Naming::kHex ? 16u : 6u)) return false;
  const char* szAllowed = a_naming == Naming::kHex ? "0123456789abcdef" : kSixAlphabet;
  return strspn(szTail, szAllowed) == sizetTail;
}

// Holds the first by name of this user's own folders of a_naming's shape
// beside the name (so that all his processes take the same). kElsewhere
// when more than kMaxCandidates folders of that shape are there.
Got HoldFirstOwn(int a_iParent, const std::string& a_strParent, const std::string& a_strPrefix, Naming a_naming,
                 OsPrivateDir* a_pdir) {
  const int iList = openat(a_iParent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* pdir = iList < 0 ? nullptr : fdopendir(iList);
  if (!pdir) {
    if (iList >= 0) close(iList);
    return Got::kNone;
  }
  int iCandidates = 0, iListed = 0;
  std::string strFirst;
  while (const struct dirent* pent = readdir(pdir)) {
    if (++iListed > kMaxListed) break;
    if ((pent->d_type != DT_DIR && pent->d_type != DT_UNKNOWN) || !HasShape(pent->d_name, a_strPrefix, a_naming))
      continue;
    if (++iCandidates > kMaxCandidates) break;
    struct stat st;
    if ((strFirst.empty() || strFirst > pent->d_name) &&
        fstatat(a_iParent, pent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnStat(st))
      strFirst = pent->d_name;
  }
  closedir(pdir);
  if (iCandidates > kMaxCandidates || iListed > kMaxListed) {
    OsTrustLogOnce("crowded folder passed over", "too many names beside a name someone else holds",
                   a_strParent.c_str());
    return Got::kElsewhere;
  }
  if (strFirst.empty()) return Got::kNone;
  const int iFd = OpenOwnAt(a_iParent, a_strParent, strFirst.c_str());
  return iFd >= 0 && Hold(a_pdir, iFd, Join(a_strParent, strFirst)) ? Got::kHeld : Got::kNone;
}

// Makes a folder a_strPrefix + a name nobody can foresee in a_iParent.
// 0 or the errno.
int MakeFreshAt(int a_iParent, const std::string& a_strPrefix, Naming a_naming, std::string* a_pstrName) {
  for (int i = 0; i < kMakeTries; i++) {
    if (!RandomName(a_strPrefix, a_naming, a_pstrName)) return EIO;
    const int iRc = MakeOwnAt(a_iParent, a_pstrName->c_str());
    if (iRc != EEXIST) return iRc;
  }
  return EEXIST;
}

// The user's own folder a_szName in the held folder a_iParent, or the
// first of his own beside it when something else holds the name.
Got OpenUserIn(int a_iParent, const std::string& a_strParent, const char* a_szName, bool a_blCreate, Naming a_naming,
               OsPrivateDir* a_pdir) {
  const std::string strPath = Join(a_strParent, a_szName);
  int iFd = OpenOwnAt(a_iParent, a_strParent, a_szName);
  const bool blMissing = iFd < 0 && errno == ENOENT;
  if (blMissing && a_blCreate) {
    // Another of this user's processes may make it at the same moment.
    const int iRc = MakeOwnAt(a_iParent, a_szName);
    if (OsTrustMayNotMake(iRc)) return Got::kElsewhere;
    if (iRc == 0 || iRc == EEXIST) iFd = OpenOwnAt(a_iParent, a_strParent, a_szName);
  }
  if (iFd >= 0) return Hold(a_pdir, iFd, strPath) ? Got::kHeld : Got::kNone;
  // A name someone else holds (another user's folder, a link, a file, a
  // folder of his left open) is never adopted: a folder of this user's own
  // beside it is looked for.
  if (!blMissing) OsTrustLogOnce("not our own folder, not used", "not an owner-only folder of this user", strPath.c_str());
  const std::string strPrefix = std::string(a_szName) + ".";
  const Got got = HoldFirstOwn(a_iParent, a_strParent, strPrefix, a_naming, a_pdir);
  if (got != Got::kNone || !a_blCreate) return got;
  std::string strFresh;
  const int iRc = MakeFreshAt(a_iParent, strPrefix, a_naming, &strFresh);
  if (OsTrustMayNotMake(iRc)) return Got::kElsewhere;
  if (iRc != 0) {
    OSLOG(OS_LOG_ERROR, "Unable to create a folder of our own...<%s> %d", a_strParent.c_str(), iRc);
    return Got::kNone;
  }
  // Two of this user's processes that each made one take the same: the first.
  return HoldFirstOwn(a_iParent, a_strParent, strPrefix, a_naming, a_pdir);
}

// a_szPath with "." and ".." resolved by name and doubled '/' dropped.
std::string Normal(const char* a_szPath) {
  std::vector<std::string> vec;
  for (const char* p = a_szPath; *p;) {
    const char* pEnd = strchr(p, '/');
    const std::string str(p, pEnd ? (size_t)(pEnd - p) : strlen(p));
    p += str.size() + (pEnd ? 1 : 0);
    if (str == "..") {
      if (!vec.empty()) vec.pop_back();
    } else if (!str.empty() && str != ".") {
      vec.push_back(str);
    }
  }
  std::string strOut;
  for (const std::string& str : vec) strOut += "/" + str;
  return strOut.empty() ? "/" : strOut;
}

std::string Home() {
  const char* szHome = getenv("HOME");
  if (szHome && szHome[0] == '/') return szHome;
  struct passwd pw, *ppw = nullptr;
  char sz[4096];
  if (getpwuid_r(geteuid(), &pw, sz, sizeof(sz), &ppw) == 0 && ppw && ppw->pw_dir && ppw->pw_dir[0] == '/')
    return ppw->pw_dir;
  return std::string();
}

// The user's home place for the shared folder a_szParent; empty when he
// has no home or a_szParent lies there already.
std::string HomePlaceFor(const char* a_szParent) {
  const std::string strHome = Home();
  if (strHome.empty()) return std::string();
  const std::string strRoot = Normal(strHome.c_str()) + kHomeLayout;
  std::string strParent = a_szParent;
  if (strParent[0] != '/') {
    char szCwd[PATH_MAX];
    if (!getcwd(szCwd, sizeof(szCwd))) return std::string();
    strParent = std::string(szCwd) + "/" + strParent;
  }
  strParent = Normal(strParent.c_str());
  if (strParent == strRoot || strParent.rfind(strRoot + "/", 0) == 0) return std::string();
  return strRoot + strParent;
}

// The line that names a shared folder passed over for the home place.
constexpr char kPassedOver[] = "shared folder passed over for a place of our own below the home";

// The held parent folder a_szParent; -2 (with one log line naming the
// folder passed over) where its chain fails for this user, -1 when it
// cannot be had otherwise (missing).
int OpenParent(const char* a_szParent, std::string* a_pstrParent) {
  *a_pstrParent = a_szParent;
  const int iFd = OsFsLegacy(OsFsOpenDir(OS_FSBASE_CALLER, a_szParent, 0, 0));
  if (iFd >= 0 || errno != EACCES) return iFd;
  OsTrustLogRefusal(kPassedOver, a_szParent);
  return -2;
}

// The user's home place for a_szParent, held (made when a_blCreate).
int OpenHomePlace(const char* a_szParent, bool a_blCreate, std::string* a_pstrParent) {
  *a_pstrParent = HomePlaceFor(a_szParent);
  if (a_pstrParent->empty()) return -1;
  const int iFd =
      OsFsLegacy(OsFsOpenDir(OS_FSBASE_CALLER, a_pstrParent->c_str(), a_blCreate ? OS_FSDIR_MAKE : 0u, 0700));
  if (iFd < 0 && a_blCreate) {
    // Copied first: the log's own file calls clear the refusal.
    const std::string strWhy = OsFsRefusedWhy();
    OSLOG(OS_LOG_ERROR, "no place of our own below the home...<%s> %s", a_pstrParent->c_str(), strWhy.c_str());
  }
  return iFd;
}

// Runs a_pfnIn in a_szParent, or in the user's home place for it when the
// parent's chain fails, or when a_pfnIn answers kElsewhere.
template <typename F>
bool InParentOrHome(const char* a_szParent, bool a_blCreate, F a_fnIn) {
  std::string strParent;
  int iFd = OpenParent(a_szParent, &strParent);
  if (iFd == -1) return false;
  if (iFd >= 0) {
    const Got got = a_fnIn(iFd, strParent);
    close(iFd);
    if (got != Got::kElsewhere) return got == Got::kHeld;
  }
  iFd = OpenHomePlace(a_szParent, a_blCreate, &strParent);
  if (iFd < 0) return false;
  const Got got = a_fnIn(iFd, strParent);
  close(iFd);
  return got == Got::kHeld;
}

// A folder of his that the home place got while a_szParent's chain failed
// is not read once the shared folder holds his state again (its chain
// passes now): said at error level, once a process for each, so that what
// it holds is not dropped without a word. The home place is looked at
// through the chain of trust, as it is read.
void LogHomeFolderLeft(const char* a_szParent, const char* a_szName, const char* a_szUsed) {
  const std::string strHome = HomePlaceFor(a_szParent);
  if (strHome.empty() || strncmp(a_szUsed, strHome.c_str(), strHome.size()) == 0) return;
  const std::string strLeft = Join(strHome, a_szName);
  static std::mutex s_mutex;
  static std::set<std::string> s_setSaid;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_setSaid.count(strLeft)) return;
  }
  std::string strPlace;
  const int iHome = OpenHomePlace(a_szParent, false, &strPlace);
  if (iHome < 0) return;
  struct stat st;
  const bool blLeft = fstatat(iHome, a_szName, &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnStat(st);
  close(iHome);
  if (!blLeft) return;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_setSaid.insert(strLeft).second) return;
  }
  OSLOG(OS_LOG_ERROR, "a folder of ours below the home is no longer used: the shared folder's chain passes again...<%s> <%s>",
        strLeft.c_str(), a_szUsed);
}

bool OpenUserBy(const char* a_szParent, const char* a_szName, bool a_blCreate, Naming a_naming,
                OsPrivateDir* a_pdir) {
  if (!a_pdir) return false;
  Clear(a_pdir);
  if (!a_szParent || !a_szParent[0] || !OsFsIsPlainName(a_szName) || strlen(a_szName) > NAME_MAX - 20) return false;
  const bool blHeld = InParentOrHome(a_szParent, a_blCreate, [&](int a_iParent, const std::string& a_strParent) {
    return OpenUserIn(a_iParent, a_strParent, a_szName, a_blCreate, a_naming, a_pdir);
  });
  if (blHeld) LogHomeFolderLeft(a_szParent, a_szName, a_pdir->szPath);
  return blHeld;
}

// The parent folder of a_szPath and its last name.
bool SplitLast(const char* a_szPath, std::string* a_pstrParent, std::string* a_pstrName) {
  std::string str = a_szPath ? a_szPath : "";
  while (str.size() > 1 && str.back() == '/') str.pop_back();
  const size_t sizetSlash = str.rfind('/');
  *a_pstrParent = sizetSlash == std::string::npos ? "." : sizetSlash == 0 ? "/" : str.substr(0, sizetSlash);
  *a_pstrName = sizetSlash == std::string::npos ? str : str.substr(sizetSlash + 1);
  return OsFsIsPlainName(a_pstrName->c_str());
}

}  // namespace

bool OsPrivateDirUserName(const char* a_szStem, char* a_szOut, size_t a_sizetOut) {
  const int n = snprintf(a_szOut, a_sizetOut, "%s.%u", a_szStem ? a_szStem : "", (unsigned)geteuid());
  return n > 0 && (size_t)n < a_sizetOut;
}

bool OsPrivateDirOpenUser(const char* a_szParent, const char* a_szName, bool a_blCreate, OsPrivateDir* a_pdir) {
  return OpenUserBy(a_szParent, a_szName, a_blCreate, Naming::kSixChars, a_pdir);
}

bool OsPrivateDirUserPath(const char* a_szShared, const char* a_szStem, char* a_szOut, size_t a_sizetOut) {
  if (!a_szShared || !*a_szShared || !a_szStem || !*a_szStem || !a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  char szName[256];
  // Nothing is made for a name that could not be handed out.
  if (!OsPrivateDirUserName(a_szStem, szName, sizeof(szName)) ||
      Join(a_szShared, szName).size() >= a_sizetOut)
    return false;
  OsPrivateDir dir;
  if (!OpenUserBy(a_szShared, szName, true, Naming::kHex, &dir)) return false;
  const bool blFits = snprintf(a_szOut, a_sizetOut, "%s", dir.szPath) < (int)a_sizetOut;
  OsPrivateDirClose(&dir);
  if (!blFits) a_szOut[0] = '\0';
  return blFits;
}

int OsPrivateDirOwnAt(int a_iParent, const char* a_szName, bool a_blCreate) {
  if (!OsFsIsPlainName(a_szName)) {
    errno = EINVAL;
    return -1;
  }
  int iFd = OpenOwnAt(a_iParent, ".", a_szName);
  if (iFd >= 0 || errno != ENOENT || !a_blCreate) return iFd;
  const int iRc = MakeOwnAt(a_iParent, a_szName);
  if (iRc != 0 && iRc != EEXIST) {
    errno = iRc;
    return -1;
  }
  return OpenOwnAt(a_iParent, ".", a_szName);
}

bool OsPrivateDirHoldsOnlyOwn(int a_iDir) {
  const int iList = openat(a_iDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* pdir = iList < 0 ? nullptr : fdopendir(iList);
  if (!pdir) {
    if (iList >= 0) close(iList);
    return false;
  }
  bool blOwn = true;
  int iListed = 0;
  while (const struct dirent* pent = readdir(pdir)) {
    if (!strcmp(pent->d_name, ".") || !strcmp(pent->d_name, "..")) continue;
    struct stat st;
    if (++iListed > kMaxListed || fstatat(a_iDir, pent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        st.st_uid != geteuid()) {
      blOwn = false;
      break;
    }
  }
  closedir(pdir);
  return blOwn;
}

bool OsPrivateDirMakeFresh(const char* a_szParent, const char* a_szPrefix, OsPrivateDir* a_pdir) {
  if (!a_pdir) return false;
  Clear(a_pdir);
  if (!a_szParent || !a_szParent[0] || !a_szPrefix || strchr(a_szPrefix, '/') || strlen(a_szPrefix) > NAME_MAX - 8)
    return false;
  const bool blMade = InParentOrHome(a_szParent, true, [&](int a_iParent, const std::string& a_strParent) {
    std::string strName;
    const int iRc = MakeFreshAt(a_iParent, a_szPrefix, Naming::kSixChars, &strName);
    if (OsTrustMayNotMake(iRc)) return Got::kElsewhere;
    const int iFd = iRc == 0 ? OpenOwnAt(a_iParent, a_strParent, strName.c_str()) : -1;
    return iFd >= 0 && Hold(a_pdir, iFd, Join(a_strParent, strName)) ? Got::kHeld : Got::kNone;
  });
  if (!blMade) OSLOG(OS_LOG_ERROR, "Unable to create a folder of our own...<%s> %d", a_szParent, errno);
  return blMade;
}

void OsPrivateDirClose(OsPrivateDir* a_pdir) {
  if (!a_pdir) return;
  if (a_pdir->iFd >= 0) close(a_pdir->iFd);
  Clear(a_pdir);
}

bool OsPrivateDirRemove(OsPrivateDir* a_pdir) {
  if (!a_pdir || a_pdir->iFd < 0) return false;
  bool blGone = OsFsRemoveAt(a_pdir->iFd, nullptr, OS_FSREMOVE_TREE) == 0;
  std::string strParent, strName;
  const int iParent = blGone && SplitLast(a_pdir->szPath, &strParent, &strName) ? OsFsLegacy(OsFsOpenDir(OS_FSBASE_CALLER, strParent.c_str(), 0, 0)) : -1;
  struct stat stHeld, stName;
  // Only the held folder's own name is removed (an empty folder at most).
  blGone = iParent >= 0 && fstat(a_pdir->iFd, &stHeld) == 0 &&
           fstatat(iParent, strName.c_str(), &stName, AT_SYMLINK_NOFOLLOW) == 0 &&
           stHeld.st_dev == stName.st_dev && stHeld.st_ino == stName.st_ino &&
           unlinkat(iParent, strName.c_str(), AT_REMOVEDIR) == 0;
  if (iParent >= 0) close(iParent);
  OsPrivateDirClose(a_pdir);
  return blGone;
}
