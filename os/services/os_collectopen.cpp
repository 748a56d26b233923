// os_collectopen.cpp: the opens of the diagnostic collectors: nothing
// through a link, nothing of another user's, nothing from a folder another
// user could rearrange.
#include "os_collectopen.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "os_coslog.h"
#include "os_fs.h"
#include "os_fs_impl.h"

namespace {


// Opens the plain name a_szName of the held folder a_iDir without following
// a link and checks it; a_blFolder asks for a folder. -1 with errno.
int OpenChecked(int a_iDir, const char* a_szName, bool a_blFolder, struct stat* a_pst) {
  if (!OsFsIsPlainName(a_szName)) {
    errno = ENOENT;
    return -1;
  }
  const int iFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (a_blFolder ? O_DIRECTORY : 0);
  const int iFd = openat(a_iDir, a_szName, iFlags);
  if (iFd < 0) {
    // A link at the name fails as ELOOP (or ENOTDIR when a folder was asked for).
    struct stat st;
    if (fstatat(a_iDir, a_szName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
    return -1;
  }
  struct stat st;
  if (fstat(iFd, &st) != 0 || !OsCollectTakes(st) || S_ISDIR(st.st_mode) != a_blFolder) {
    const bool blFolderMet = S_ISDIR(st.st_mode);
    close(iFd);
    errno = !a_blFolder && blFolderMet ? EISDIR : EACCES;
    return -1;
  }
  // The file is read blocking: it is regular, O_NONBLOCK only kept the
  // open from waiting on a FIFO.
  if (!a_blFolder) fcntl(iFd, F_SETFL, fcntl(iFd, F_GETFL) & ~O_NONBLOCK);
  if (a_pst) *a_pst = st;
  return iFd;
}

}  // namespace

bool OsCollectTakes(const struct stat& a_st) {
  if (!OsFsOwnerCounts(a_st.st_uid)) return false;
  if (S_ISDIR(a_st.st_mode)) return true;
  return S_ISREG(a_st.st_mode) && a_st.st_nlink == 1;
}

int OsCollectOpenTop(const char* a_szPath) {
  const char* pcSlash = a_szPath ? strrchr(a_szPath, '/') : nullptr;
  if (!pcSlash || !pcSlash[1]) {
    // "/" itself, or a path that names no folder by a last name.
    errno = pcSlash && a_szPath[0] == '/' && !a_szPath[1] ? EACCES : ENOENT;
    return -1;
  }
  const std::string strAbove = pcSlash == a_szPath ? "/" : std::string(a_szPath, (size_t)(pcSlash - a_szPath));
  const int iAbove = OsFsLegacy(OsFsOpenDir(OS_FSBASE_CALLER, strAbove.c_str(), 0, 0));
  int iFd = -1;
  if (iAbove >= 0) {
    struct stat st;
    if (fstatat(iAbove, pcSlash + 1, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      iFd = -1;
    } else if (S_ISLNK(st.st_mode)) {
      // A link the installation made: its target's chain decides.
      const int iTarget = OsFsLegacy(OsFsOpenDir(OS_FSBASE_CALLER, a_szPath, 0, 0));
      iFd = iTarget >= 0 ? openat(iTarget, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
      if (iTarget >= 0) close(iTarget);
    } else {
      iFd = OpenChecked(iAbove, pcSlash + 1, true, nullptr);
    }
    const int iErrno = errno;
    close(iAbove);
    errno = iErrno;
  }
  struct stat st;
  if (iFd >= 0 && (fstat(iFd, &st) != 0 || !OsCollectTakes(st) || !S_ISDIR(st.st_mode))) {
    close(iFd);
    iFd = -1;
    errno = EACCES;
  }
  if (iFd < 0 && errno != ENOENT) {
    // Copied first: the log's own file calls clear the refusal.
    const std::string strWhy = OsFsRefusedWhy(), strFolder = OsFsRefusedFolder();
    OSLOG(OS_LOG_DEBUG, "collect>>> passed over <%s>: %s <%s>", a_szPath, strWhy.c_str(), strFolder.c_str());
  }
  return iFd;
}

int OsCollectOpenAt(int a_iTop, const char* a_szRelative, struct stat* a_pst) {
  if (!a_szRelative || !a_szRelative[0]) {
    const int iFd = openat(a_iTop, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (iFd >= 0 && (fstat(iFd, &st) != 0 || !OsCollectTakes(st))) {
      close(iFd);
      errno = EACCES;
      return -1;
    }
    if (iFd >= 0 && a_pst) *a_pst = st;
    return iFd;
  }
  int iDir = a_iTop;
  const char* pc = a_szRelative;
  for (;;) {
    const char* pcSlash = strchr(pc, '/');
    const std::string strName = pcSlash ? std::string(pc, (size_t)(pcSlash - pc)) : std::string(pc);
    // The last name (a trailing '/' asks for a folder).
    const bool blLast = !pcSlash || !pcSlash[1];
    const int iNext = OpenChecked(iDir, strName.c_str(), pcSlash != nullptr, blLast ? a_pst : nullptr);
    const int iErrno = errno;
    if (iDir != a_iTop) close(iDir);
    if (iNext < 0) {
      errno = !blLast && iErrno == EISDIR ? ENOTDIR : iErrno;
      return -1;
    }
    if (blLast) return iNext;
    iDir = iNext;
    pc = pcSlash + 1;
  }
}

bool OsCollectList(int a_iDir, std::vector<std::string>* a_pvec) {
  a_pvec->clear();
  const int iDup = openat(a_iDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* pdir = iDup >= 0 ? fdopendir(iDup) : nullptr;
  if (!pdir) {
    if (iDup >= 0) close(iDup);
    return false;
  }
  for (struct dirent* pdirent = readdir(pdir); pdirent; pdirent = readdir(pdir))
    if (strcmp(pdirent->d_name, ".") != 0 && strcmp(pdirent->d_name, "..") != 0) a_pvec->push_back(pdirent->d_name);
  closedir(pdir);
  std::sort(a_pvec->begin(), a_pvec->end());
  return true;
}
