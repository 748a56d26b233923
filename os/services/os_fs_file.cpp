// os_fs_file.cpp: one plain name of a held folder opened, made, looked at,
// watched, linked, renamed, listed and read; where a held folder lies; the
// reader of the system's own trees and the opening of their devices.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os_fs.h"
#include "os_fs_impl.h"

namespace {

// A name that keeps changing under us (made and removed by another process
// between the two opens) is given up after this many rounds.
constexpr int kAttempts = 16;

// Why the opened file a_st fails the options; nullptr when it passes.
const char* FileFault(const struct stat& a_st, unsigned a_uOpts) {
  if (!S_ISREG(a_st.st_mode)) return "not a regular file";
  if ((a_uOpts & OS_FSFILE_OWN) && a_st.st_uid != geteuid()) return "the file belongs to another user";
  if ((a_uOpts & (OS_FSFILE_TRUSTED | OS_FSFILE_OURS)) && !OsFsOwnerCounts(a_st.st_uid))
    return "the file belongs to another user";
  if ((a_uOpts & OS_FSFILE_TRUSTED) && OsFsOthersMayWrite(a_st.st_mode)) return "the file is writable by group or others";
  if ((a_uOpts & (OS_FSFILE_TRUSTED | OS_FSFILE_ONELINK)) && a_st.st_nlink != 1) return "the file has more than one name";
  return nullptr;
}

// Keeps the descriptor a_iFd of a_szName when the file passes the options,
// switched back to blocking and cut when a_iFlags ask for it; closes it and
// answers -errno otherwise.
int Keep(int a_iFd, const char* a_szName, int a_iFlags, unsigned a_uOpts) {
  struct stat st;
  const int iFileFlags = fcntl(a_iFd, F_GETFL);
  int iRc = 0;
  if (fstat(a_iFd, &st) != 0 || iFileFlags == -1) {
    iRc = -errno;
  } else if (const char* szWhy = FileFault(st, a_uOpts)) {
    iRc = OsFsRefuse(a_szName, szWhy, S_ISREG(st.st_mode) ? EACCES : ELOOP);
  } else if (fcntl(a_iFd, F_SETFL, iFileFlags & ~O_NONBLOCK) != 0 ||
             ((a_iFlags & O_TRUNC) && ftruncate(a_iFd, 0) != 0)) {
    iRc = -errno;
  }
  if (!iRc) return a_iFd;
  close(a_iFd);
  return iRc;
}

int OpenExisting(int a_iDir, const char* a_szName, int a_iFlags, unsigned a_uOpts) {
  const int iFd = openat(a_iDir, a_szName,
                         (a_iFlags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  return iFd < 0 ? -errno : Keep(iFd, a_szName, a_iFlags, a_uOpts);
}

int CreateNew(int a_iDir, const char* a_szName, int a_iFlags, unsigned a_uOpts, mode_t a_mode) {
  const int iFd = openat(a_iDir, a_szName, (a_iFlags & ~O_TRUNC) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, a_mode);
  return iFd < 0 ? -errno : Keep(iFd, a_szName, a_iFlags & ~O_TRUNC, a_uOpts);
}

bool HasPrefix(const char* a_sz, const char* a_szPrefix) { return strncmp(a_sz, a_szPrefix, strlen(a_szPrefix)) == 0; }

// True when a_szName of a_iDir is a link.
bool NameIsLink(int a_iDir, const char* a_szName) {
  struct stat st;
  return fstatat(a_iDir, a_szName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The folders OsFsLiesBelow climbs at most.
constexpr int kLevels = 64;

// A path of the system's trees with no way out of them by "..".
bool IsSystemPath(const char* a_szPath, bool a_blDevOnly) {
  const bool blTree = HasPrefix(a_szPath, "/dev/") ||
                      (!a_blDevOnly && (HasPrefix(a_szPath, "/proc/") || HasPrefix(a_szPath, "/sys/") ||
                                        HasPrefix(a_szPath, "/etc/")));
  const size_t sizet = strlen(a_szPath);
  return blTree && !strstr(a_szPath, "/../") && !(sizet >= 3 && !strcmp(a_szPath + sizet - 3, "/.."));
}

// How a path of the system's trees is reached.
enum class Reach {
  kWalk,    // the folder through the chain of trust (/dev, /etc)
  kAsIs,    // opened as it is: every name the kernel's own, in its trees
  kRefused  // through a process's link out of the kernel's trees
};

// How a_szPath is reached, its last name counted when a_blLast: /sys and
// /proc are the kernel's alone (a file's name is read from /proc/self/fd
// at every open), but for a process's links to its folders and files
// (cwd, root, exe, and those of fd, map_files, ns), which lead anywhere.
Reach ReachOf(const char* a_szPath, bool a_blLast) {
  if (HasPrefix(a_szPath, "/sys/")) return Reach::kAsIs;
  if (!HasPrefix(a_szPath, "/proc/")) return Reach::kWalk;
  std::string strIn;
  for (const char* p = a_szPath + 6; *p;) {
    const char* pEnd = strchr(p, '/');
    if (!pEnd && !a_blLast) break;
    const std::string strName = pEnd ? std::string(p, (size_t)(pEnd - p)) : std::string(p);
    if (strName == "cwd" || strName == "root" || strName == "exe" || strIn == "fd" || strIn == "map_files" ||
        strIn == "ns")
      return Reach::kRefused;
    if (!pEnd) break;
    if (!strName.empty()) strIn = strName;
    p = pEnd + 1;
  }
  return Reach::kAsIs;
}

// Opens the name a_szName of the held folder a_iDir with a_iFlags. A link
// is followed only where no other user can have put it: not in a folder
// others may write in (/dev/shm, /dev/mqueue), where another user's name
// is not taken either.
int OpenSystemName(int a_iDir, const char* a_szName, int a_iFlags) {
  struct stat stDir;
  if (fstat(a_iDir, &stDir) != 0) return -errno;
  const bool blShared = OsFsOthersMayWrite(stDir.st_mode);
  int iFd = openat(a_iDir, a_szName, a_iFlags | O_NOFOLLOW);
  if (iFd < 0 && (errno == ELOOP || errno == ENOTDIR) && !blShared && NameIsLink(a_iDir, a_szName))
    iFd = openat(a_iDir, a_szName, a_iFlags);
  if (iFd < 0) return -errno;
  struct stat st;
  if (blShared && (fstat(iFd, &st) != 0 || !OsFsOwnerCounts(st.st_uid))) {
    close(iFd);
    return -EACCES;
  }
  return iFd;
}

// Holds the folder of a_szPath's last name through the chain of trust and
// puts that name into a_pstrLast. The folder's descriptor, or -errno.
int OpenSystemParent(const char* a_szPath, std::string* a_pstrLast) {
  std::string str(a_szPath);
  while (str.size() > 1 && str.back() == '/') str.pop_back();
  const size_t sizetSlash = str.rfind('/');
  *a_pstrLast = str.substr(sizetSlash + 1);
  if (!OsFsIsPlainName(a_pstrLast->c_str())) return -EINVAL;
  return OsFsOpenDir(OS_FSBASE_CALLER, sizetSlash ? str.substr(0, sizetSlash).c_str() : "/", 0, 0);
}

// Opens a_szPath of the system's trees with a_iFlags; the descriptor or
// -errno.
int OpenSystemPath(const char* a_szPath, int a_iFlags) {
  const Reach reach = ReachOf(a_szPath, true);
  if (reach == Reach::kRefused) return -ELOOP;
  if (reach == Reach::kAsIs) {
    // (one open of a name only the kernel makes: nothing checked before)
    const int iFd = open(a_szPath, a_iFlags);
    return iFd < 0 ? -errno : iFd;
  }
  std::string strLast;
  const int iDir = OpenSystemParent(a_szPath, &strLast);
  if (iDir < 0) return iDir;
  const int iFd = OpenSystemName(iDir, strLast.c_str(), a_iFlags);
  close(iDir);
  return iFd;
}

}  // namespace

int OsFsOpenAt(int a_iDir, const char* a_szName, int a_iFlags, unsigned a_uOpts, mode_t a_mode) {
  if (a_iDir < 0 || !OsFsIsPlainName(a_szName)) return -EINVAL;
  OsFsRefuseClear();
  OsFsMoment("open", a_iDir, a_szName);
  if (a_uOpts & OS_FSFILE_NEW) return CreateNew(a_iDir, a_szName, a_iFlags, a_uOpts, a_mode);
  if (!(a_uOpts & OS_FSFILE_CREATE)) return OpenExisting(a_iDir, a_szName, a_iFlags, a_uOpts);
  for (int i = 0; i < kAttempts; i++) {
    // An existing name is opened without O_CREAT (which a sticky folder
    // refuses for another user's file when the kernel protects regular
    // files there); a missing one is made exclusively, so that no file
    // planted meanwhile is taken over.
    int iFd = OpenExisting(a_iDir, a_szName, a_iFlags, a_uOpts);
    if (iFd != -ENOENT) return iFd;
    iFd = CreateNew(a_iDir, a_szName, a_iFlags, a_uOpts, a_mode);
    if (iFd != -EEXIST) return iFd;
  }
  return -EEXIST;
}

int OsFsStatAt(int a_iDir, const char* a_szName, struct stat* a_pst) {
  if (a_iDir < 0 || !a_pst || (a_szName && !OsFsIsPlainName(a_szName))) return -EINVAL;
  const int iRc = a_szName ? fstatat(a_iDir, a_szName, a_pst, AT_SYMLINK_NOFOLLOW) : fstat(a_iDir, a_pst);
  return iRc == 0 ? 0 : -errno;
}

int OsFsRenameAt(int a_iFromDir, const char* a_szFrom, int a_iToDir, const char* a_szTo, unsigned a_uOpts) {
  if (a_iFromDir < 0 || a_iToDir < 0 || !OsFsIsPlainName(a_szFrom) || !OsFsIsPlainName(a_szTo)) return -EINVAL;
  OsFsMoment("rename", a_iFromDir, a_szFrom);
  const unsigned uFlags = ((a_uOpts & OS_FSRENAME_NOREPLACE) ? RENAME_NOREPLACE : 0u) |
                          ((a_uOpts & OS_FSRENAME_EXCHANGE) ? RENAME_EXCHANGE : 0u);
  const int iRc = uFlags ? renameat2(a_iFromDir, a_szFrom, a_iToDir, a_szTo, uFlags)
                         : renameat(a_iFromDir, a_szFrom, a_iToDir, a_szTo);
  return iRc == 0 ? 0 : -errno;
}

int OsFsLinkAt(int a_iFromDir, const char* a_szFrom, int a_iToDir, const char* a_szTo) {
  if (a_iFromDir < 0 || a_iToDir < 0 || !OsFsIsPlainName(a_szFrom) || !OsFsIsPlainName(a_szTo)) return -EINVAL;
  return linkat(a_iFromDir, a_szFrom, a_iToDir, a_szTo, 0) == 0 ? 0 : -errno;
}

int OsFsStatFollowAt(int a_iDir, const char* a_szName, struct stat* a_pst) {
  if (a_iDir < 0 || !a_pst || !OsFsIsPlainName(a_szName)) return -EINVAL;
  return fstatat(a_iDir, a_szName, a_pst, 0) == 0 ? 0 : -errno;
}

int OsFsOpenOwnDirAt(int a_iDir, const char* a_szName) {
  if (a_iDir < 0 || !OsFsIsPlainName(a_szName)) return -EINVAL;
  const int iFd = openat(a_iDir, a_szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (iFd < 0) return errno == ENOTDIR && NameIsLink(a_iDir, a_szName) ? -ELOOP : -errno;
  struct stat st;
  const int iRc = fstat(iFd, &st) != 0 ? -errno : st.st_uid != geteuid() ? -EACCES : 0;
  if (!iRc) return iFd;
  close(iFd);
  return iRc;
}

int OsFsLiesBelow(int a_iDir, int a_iTop) {
  struct stat stTop;
  if (a_iDir < 0 || a_iTop < 0) return -EINVAL;
  if (fstat(a_iTop, &stTop) != 0) return -errno;
  int iFd = fcntl(a_iDir, F_DUPFD_CLOEXEC, 0);
  if (iFd < 0) return -errno;
  int iRc = 0;
  for (int i = 0; i < kLevels && !iRc; i++) {
    struct stat st, stUp;
    if (fstat(iFd, &st) != 0) {
      iRc = -errno;
      break;
    }
    if (st.st_dev == stTop.st_dev && st.st_ino == stTop.st_ino) iRc = 1;
    const int iUp = openat(iFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool blRoot = iUp < 0 || (fstat(iUp, &stUp) == 0 && stUp.st_dev == st.st_dev && stUp.st_ino == st.st_ino);
    close(iFd);
    iFd = iUp;
    if (blRoot) break;
  }
  if (iFd >= 0) close(iFd);
  return iRc;
}

int OsFsWatchAt(int a_iInotify, int a_iFd, const char* a_szName, uint32_t a_u32Mask) {
  if (a_iInotify < 0 || a_iFd < 0 || (a_szName && !OsFsIsPlainName(a_szName))) return -EINVAL;
  // The entry held as itself; the watch reaches it through its descriptor's
  // name in /proc, which leads to the very object held (a link not to be
  // followed would keep the watch on that name).
  const int iFd = a_szName ? openat(a_iFd, a_szName, O_PATH | O_NOFOLLOW | O_CLOEXEC) : a_iFd;
  if (iFd < 0) return -errno;
  char szProc[64];
  snprintf(szProc, sizeof(szProc), "/proc/self/fd/%d", iFd);
  const int iWatch = inotify_add_watch(a_iInotify, szProc, a_u32Mask & ~(uint32_t)IN_DONT_FOLLOW);
  const int iErr = errno;
  if (a_szName) close(iFd);
  return iWatch >= 0 ? iWatch : -iErr;
}

int OsFsListAt(int a_iDir, size_t a_sizetMax, std::vector<OsFsEntry>* a_pvec) {
  if (a_iDir < 0 || !a_pvec) return -EINVAL;
  a_pvec->clear();
  const int iList = openat(a_iDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* pdir = iList < 0 ? nullptr : fdopendir(iList);
  if (!pdir) {
    const int iErr = errno;
    if (iList >= 0) close(iList);
    return -iErr;
  }
  std::vector<std::string> vecNames;
  bool blMore = false;
  while (const struct dirent* pent = readdir(pdir)) {
    if (!strcmp(pent->d_name, ".") || !strcmp(pent->d_name, "..")) continue;
    if (vecNames.size() >= a_sizetMax) {
      blMore = true;
      break;
    }
    vecNames.emplace_back(pent->d_name);
  }
  closedir(pdir);
  std::sort(vecNames.begin(), vecNames.end());
  OsFsMoment("list", a_iDir, nullptr);
  for (const std::string& str : vecNames) {
    OsFsEntry entry;
    entry.strName = str;
    if (fstatat(a_iDir, str.c_str(), &entry.st, AT_SYMLINK_NOFOLLOW) == 0) a_pvec->push_back(std::move(entry));
  }
  return blMore ? -E2BIG : (int)a_pvec->size();
}

long OsFsReadFd(int a_fd, size_t a_sizetMax, std::string* a_pstr) {
  if (a_fd < 0 || !a_pstr) return -EINVAL;
  a_pstr->clear();
  char ach[16384];
  for (;;) {
    const ssize_t n = read(a_fd, ach, sizeof(ach));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int iErr = errno;
      a_pstr->clear();
      return -iErr;
    }
    if (n == 0) return (long)a_pstr->size();
    if (a_pstr->size() + (size_t)n > a_sizetMax) {
      a_pstr->clear();
      return -EFBIG;
    }
    a_pstr->append(ach, (size_t)n);
  }
}

long OsFsReadAt(int a_iDir, const char* a_szName, unsigned a_uOpts, size_t a_sizetMax, std::string* a_pstr) {
  if (a_pstr) a_pstr->clear();
  const int iFd = OsFsOpenAt(a_iDir, a_szName, O_RDONLY, a_uOpts & ~(OS_FSFILE_CREATE | OS_FSFILE_NEW));
  if (iFd < 0) return iFd;
  const long lRc = OsFsReadFd(iFd, a_sizetMax, a_pstr);
  close(iFd);
  return lRc;
}

int OsFsReopenFd(int a_fd) {
  struct stat stHeld, st;
  if (a_fd < 0 || fstat(a_fd, &stHeld) != 0 || !S_ISREG(stHeld.st_mode)) return -EINVAL;
  char szPath[64];
  snprintf(szPath, sizeof(szPath), "/proc/self/fd/%d", a_fd);
  const int iFd = open(szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (iFd < 0) return -errno;
  // The descriptor's own file, not whatever its number names by now.
  if (fstat(iFd, &st) != 0 || st.st_dev != stHeld.st_dev || st.st_ino != stHeld.st_ino ||
      fcntl(iFd, F_SETFL, fcntl(iFd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(iFd);
    return -EINVAL;
  }
  return iFd;
}

long OsFsReadSystem(const char* a_szPath, size_t a_sizetMax, std::string* a_pstr, unsigned a_uOpts) {
  if (!a_szPath || !a_pstr) return -EINVAL;
  a_pstr->clear();
  if (!IsSystemPath(a_szPath, false)) return -EINVAL;
  if (a_uOpts & OS_FSSYS_LINK) {
    // (on the stack: every open of a file names it by its folder's link)
    char ach[4096];
    ssize_t n;
    const Reach reach = ReachOf(a_szPath, false);
    if (reach == Reach::kRefused) return -ELOOP;
    if (reach == Reach::kAsIs) {
      n = readlink(a_szPath, ach, sizeof(ach));
      if (n < 0) return -errno;
    } else {
      std::string strLast;
      const int iDir = OpenSystemParent(a_szPath, &strLast);
      if (iDir < 0) return iDir;
      n = readlinkat(iDir, strLast.c_str(), ach, sizeof(ach));
      const int iErr = errno;
      close(iDir);
      if (n < 0) return -iErr;
    }
    if ((size_t)n >= sizeof(ach) || (size_t)n > a_sizetMax) return -EFBIG;
    a_pstr->assign(ach, (size_t)n);
    return (long)n;
  }
  const int iFd = OpenSystemPath(a_szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (iFd < 0) return iFd;
  struct stat st;
  long lRc = fstat(iFd, &st) != 0 ? -errno : S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? -EACCES : 0;
  if (!lRc) lRc = OsFsReadFd(iFd, a_sizetMax, a_pstr);
  close(iFd);
  return lRc;
}

int OsFsListSystem(const char* a_szPath, size_t a_sizetMax, std::vector<OsFsEntry>* a_pvec) {
  if (!a_szPath || !a_pvec || !IsSystemPath(a_szPath, false)) return -EINVAL;
  a_pvec->clear();
  const int iDir = OpenSystemPath(a_szPath, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (iDir < 0) return iDir;
  const int iRc = OsFsListAt(iDir, a_sizetMax, a_pvec);
  close(iDir);
  return iRc;
}

mode_t OsFsCreationMask() {
  std::string strStatus;
  if (OsFsReadSystem("/proc/self/status", 1 << 16, &strStatus) <= 0) return 022;
  const size_t sizetAt = strStatus.find("\nUmask:");
  unsigned uMask = 0;
  if (sizetAt == std::string::npos || sscanf(strStatus.c_str() + sizetAt + 1, "Umask: %o", &uMask) != 1) return 022;
  return (mode_t)(uMask & 0777);
}

int OsFsOpenSystem(const char* a_szPath, int a_iFlags) {
  if (!a_szPath || !IsSystemPath(a_szPath, true) || (a_iFlags & ~O_ACCMODE)) return -EINVAL;
  const int iFd = OpenSystemPath(a_szPath, a_iFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (iFd < 0) return iFd;
  struct stat st;
  const int iFileFlags = fcntl(iFd, F_GETFL);
  int iRc = fstat(iFd, &st) != 0 || iFileFlags == -1 ? -errno : !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode) ? -ENODEV : 0;
  if (!iRc && fcntl(iFd, F_SETFL, iFileFlags & ~O_NONBLOCK) != 0) iRc = -errno;
  if (!iRc) return iFd;
  close(iFd);
  return iRc;
}
