// os_collectcopy.cpp: the installation files of a diagnostic collection,
// found below their held folders one name at a time and copied through the
// descriptors opened there.
#include "os_collectcopy.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os_collectopen.h"
#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_fs.h"

namespace {

// Splits "a/b/c" into its names.
std::vector<std::string> Names(const std::string& a_str) {
  std::vector<std::string> vec;
  size_t sizetStart = 0;
  while (sizetStart <= a_str.size()) {
    const size_t sizetSlash = a_str.find('/', sizetStart);
    const std::string str = a_str.substr(sizetStart, sizetSlash == std::string::npos ? std::string::npos
                                                                                    : sizetSlash - sizetStart);
    if (!str.empty()) vec.push_back(str);
    if (sizetSlash == std::string::npos) break;
    sizetStart = sizetSlash + 1;
  }
  return vec;
}

// The folder a_strRelative below the held destination a_iDest, made 0700
// where missing, never through a link: its descriptor or -1.
int DestinationFolder(int a_iDest, const std::string& a_strRelative) {
  int iDir = dup(a_iDest);
  for (const std::string& strName : Names(a_strRelative)) {
    if (iDir < 0) break;
    if (mkdirat(iDir, strName.c_str(), 0700) != 0 && errno != EEXIST) {
      close(iDir);
      return -1;
    }
    const int iNext = openat(iDir, strName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(iDir);
    struct stat st;
    if (iNext >= 0 && (fstat(iNext, &st) != 0 || st.st_uid != geteuid())) {
      close(iNext);
      return -1;
    }
    iDir = iNext;
  }
  return iDir;
}

// Copies the open file a_iSource to the new file a_szName of a_iDir.
bool CopyInto(int a_iSource, int a_iDir, const char* a_szName) {
  const int iOut = openat(a_iDir, a_szName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (iOut < 0) return false;
  char ach[65536];
  bool blOk = true;
  for (;;) {
    const ssize_t n = read(a_iSource, ach, sizeof(ach));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      blOk = n == 0;
      break;
    }
    if (!OsFileWriteFully(iOut, ach, (size_t)n)) {
      blOk = false;
      break;
    }
  }
  if (close(iOut) != 0) blOk = false;
  if (!blOk) unlinkat(a_iDir, a_szName, 0);
  return blOk;
}

// One pattern below its held top: a_vecNames from a_sizetAt on (a name may
// hold '*'); a_strPath the path reached (for the copy's place). Counts the
// files copied into *a_piCopied.
void Expand(int a_iDir, const std::string& a_strPath, const std::vector<std::string>& a_vecNames, size_t a_sizetAt,
            int a_iDest, int* a_piCopied) {
  const std::string& strPattern = a_vecNames[a_sizetAt];
  const bool blLast = a_sizetAt + 1 == a_vecNames.size();
  std::vector<std::string> vecMatch;
  if (strPattern.find_first_of("*?[") == std::string::npos) vecMatch.push_back(strPattern);
  else if (!OsCollectList(a_iDir, &vecMatch)) return;
  for (const std::string& strName : vecMatch) {
    if (fnmatch(strPattern.c_str(), strName.c_str(), FNM_PERIOD) != 0) continue;
    const std::string strPath = a_strPath + "/" + strName;
    struct stat st;
    const int iFd = OsCollectOpenAt(a_iDir, blLast ? strName.c_str() : (strName + "/").c_str(), &st);
    if (iFd < 0) {
      if (errno != ENOENT && errno != EISDIR) OSLOG(OS_LOG_DEBUG, "collect>>> not copied (%d)...<%s>", errno, strPath.c_str());
      continue;
    }
    if (!blLast) {
      Expand(iFd, strPath, a_vecNames, a_sizetAt + 1, a_iDest, a_piCopied);
    } else {
      const size_t sizetSlash = strPath.rfind('/');
      const int iOut = DestinationFolder(a_iDest, strPath.substr(0, sizetSlash));
      if (iOut >= 0 && CopyInto(iFd, iOut, strPath.c_str() + sizetSlash + 1)) (*a_piCopied)++;
      else OSLOG(OS_LOG_ERROR, "collect>>> unable to copy...<%s>", strPath.c_str());
      if (iOut >= 0) close(iOut);
    }
    close(iFd);
  }
}

// One pattern: a_szTop (a fixed folder, held) and the names below it.
void CopyPattern(const std::string& a_strTop, const char* a_szBelow, int a_iDest, int* a_piCopied) {
  const int iTop = OsCollectOpenTop(a_strTop.c_str());
  if (iTop < 0) return;
  Expand(iTop, a_strTop, Names(a_szBelow), 0, a_iDest, a_piCopied);
  close(iTop);
}

}  // namespace

int OsCollectCopyInstallFilesAt(int a_iDest, const char* a_szName, const char* a_szCompany) {
  struct stat st;
  // Only a folder of this user that nobody else can write: another user must
  // not plant names in what is packed.
  if (a_iDest < 0 || fstat(a_iDest, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    OSLOG(OS_LOG_ERROR, "collect>>> no folder to copy into...<%s>", a_szName ? a_szName : "");
    return 0;
  }
  const int iDest = a_iDest;
  int iCopied = 0;
  CopyPattern("/etc/sane.d", "qvm_*.conf", iDest, &iCopied);
  CopyPattern("/etc/udev/rules.d", "55-zunardi.rules", iDest, &iCopied);
  if (a_szCompany && OsFsIsPlainName(a_szCompany))
    CopyPattern(std::string("/opt/") + a_szCompany, "qvm_*/install/*", iDest, &iCopied);
  CopyPattern("/tmp", "qvm_*/install.log", iDest, &iCopied);
  const char* szTmpDir = getenv("TMPDIR");
  if (szTmpDir && szTmpDir[0] == '/' && strcmp(szTmpDir, "/tmp") != 0) {
    std::string strTmpDir = szTmpDir;
    while (strTmpDir.size() > 1 && strTmpDir.back() == '/') strTmpDir.pop_back();
    if (strTmpDir != "/tmp") CopyPattern(strTmpDir, "qvm_*/install.log", iDest, &iCopied);
  }
  return iCopied;
}
