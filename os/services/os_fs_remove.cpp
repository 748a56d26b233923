// os_fs_remove.cpp: removing an entry of a held folder, a folder's tree
// through descriptors: what is entered is the very folder looked at, links
// are removed as links, nothing outside the held folder is ever reached.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os_fs.h"
#include "os_fs_impl.h"

namespace {

// Removing a tree descends at most this far (a deeper tree stays).
constexpr int kMaxDepth = 64;

int EmptyBelow(int a_iFd, int a_iDepth);

bool Same(const struct stat& a_st1, const struct stat& a_st2) {
  return a_st1.st_dev == a_st2.st_dev && a_st1.st_ino == a_st2.st_ino;
}

// Removes a_szName of a_iDir as a_st describes it; a folder's tree through
// its own descriptor with a_blTree.
int RemoveEntry(int a_iDir, const char* a_szName, const struct stat& a_st, bool a_blTree, int a_iDepth) {
  if (!S_ISDIR(a_st.st_mode)) return unlinkat(a_iDir, a_szName, 0) == 0 || errno == ENOENT ? 0 : -errno;
  if (a_blTree) {
    if (a_iDepth > kMaxDepth) return -ENOTEMPTY;
    const int iSub = openat(a_iDir, a_szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (iSub < 0) return errno == ENOENT ? 0 : -errno;
    struct stat st;
    // Another folder put at the name since it was looked at is left.
    int iRc = fstat(iSub, &st) != 0 ? -errno : !Same(st, a_st) ? -ESTALE : 0;
    if (!iRc) iRc = EmptyBelow(iSub, a_iDepth + 1);
    close(iSub);
    if (iRc) return iRc;
  }
  return unlinkat(a_iDir, a_szName, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : -errno;
}

int EmptyBelow(int a_iFd, int a_iDepth) {
  const int iList = openat(a_iFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* pdir = iList < 0 ? nullptr : fdopendir(iList);
  if (!pdir) {
    const int iErr = errno;
    if (iList >= 0) close(iList);
    return -iErr;
  }
  std::vector<std::string> vecNames;
  while (const struct dirent* pent = readdir(pdir))
    if (strcmp(pent->d_name, ".") && strcmp(pent->d_name, "..")) vecNames.emplace_back(pent->d_name);
  closedir(pdir);
  int iFirst = 0;
  for (const std::string& str : vecNames) {
    struct stat st;
    if (fstatat(a_iFd, str.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    OsFsMoment("remove", a_iFd, str.c_str());
    const int iRc = RemoveEntry(a_iFd, str.c_str(), st, true, a_iDepth);
    if (iRc && !iFirst) iFirst = iRc;
  }
  return iFirst;
}

}  // namespace

int OsFsRemoveAt(int a_iDir, const char* a_szName, unsigned a_uOpts, const struct stat* a_pstSame) {
  if (a_iDir < 0) return -EINVAL;
  const bool blTree = (a_uOpts & OS_FSREMOVE_TREE) != 0;
  if (!a_szName) return blTree && !a_pstSame ? EmptyBelow(a_iDir, 0) : -EINVAL;
  if (!OsFsIsPlainName(a_szName)) return -EINVAL;
  // A plain removal (no option, any object) of a file or a link is tried
  // at once: looking first would cost a system call more for the same
  // answer; a folder is told by the refusal and removed as below.
  const bool blPlain = !a_uOpts && !a_pstSame;
  if (blPlain) {
    OsFsMoment("remove", a_iDir, a_szName);
    if (unlinkat(a_iDir, a_szName, 0) == 0 || errno == ENOENT) return 0;
    if (errno != EISDIR) return -errno;
  }
  struct stat st;
  if (fstatat(a_iDir, a_szName, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : -errno;
  if (a_pstSame && !Same(st, *a_pstSame)) return -ESTALE;
  if ((a_uOpts & OS_FSREMOVE_OWN) && st.st_uid != geteuid())
    return OsFsRefuse(a_szName, "not an entry of this user", EACCES);
  if (!blPlain) OsFsMoment("remove", a_iDir, a_szName);
  return RemoveEntry(a_iDir, a_szName, st, blTree, 0);
}
