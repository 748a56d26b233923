// os_filereplace.cpp: write to a temporary name beside the file, flush,
// rename over it.
#include "os_filereplace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "os_cosfile.h"
#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

constexpr size_t kPathSize = 4096;
constexpr int kNameTries = 16;

// Counter that keeps the temporary names of one process's threads apart.
std::atomic<unsigned> s_uSerial{0};

// Opens a fresh temporary file beside a_szPath (its name into a_szTemp);
// -1 when none could be made.
int OpenTemporary(const char* a_szPath, char* a_szTemp, size_t a_sizeTemp) {
  for (int i = 0; i < kNameTries; i++) {
    unsigned serial = s_uSerial.fetch_add(1, std::memory_order_relaxed);
    int n = snprintf(a_szTemp, a_sizeTemp, "%s.%ld.%u.tmp", a_szPath, (long)getpid(), serial);
    if (n < 0 || (size_t)n >= a_sizeTemp) return -1;
    int fd = open(a_szTemp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Writes, gives the old file's mode and flushes; false on the first failure.
bool FillTemporary(int a_fd, const char* a_szPath, const void* a_pv, size_t a_sz) {
  struct stat st;
  if (stat(a_szPath, &st) == 0 && S_ISREG(st.st_mode) && fchmod(a_fd, st.st_mode & 07777) != 0) return false;
  if (a_sz && !OsFileWriteFully(a_fd, a_pv, a_sz)) return false;
  return fsync(a_fd) == 0;
}

// Flushes the folder's entry of the renamed file (best effort: some file
// systems refuse to sync a folder, and the rename itself has happened).
void SyncFolder(const char* a_szPath) {
  char szFolder[kPathSize];
  snprintf(szFolder, sizeof(szFolder), "%s", a_szPath);
  char* slash = strrchr(szFolder, '/');
  if (!slash) snprintf(szFolder, sizeof(szFolder), ".");
  else if (slash == szFolder) szFolder[1] = '\0';
  else *slash = '\0';
  int fd = open(szFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

EOSSTS OsFileWriteReplace(const char* a_szPath, const void* a_pv, size_t a_sz) {
  if (!a_szPath || !a_szPath[0] || (!a_pv && a_sz)) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return OS_STS_BADARG;
  }
  char szTemp[kPathSize];
  int fd = OpenTemporary(a_szPath, szTemp, sizeof(szTemp));
  if (fd < 0) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s> (%s)", a_szPath, strerror(errno));
    return OS_STS_FAIL;
  }
  bool blOk = FillTemporary(fd, a_szPath, a_pv, a_sz);
  int iErr = errno;
  if (close(fd) != 0 && blOk) {
    blOk = false;
    iErr = errno;
  }
  if (blOk && rename(szTemp, a_szPath) != 0) {
    blOk = false;
    iErr = errno;
  }
  if (!blOk) {
    (void)unlink(szTemp);
    OSLOG(OS_LOG_ERROR, "Write failed...<%s> (%s)", a_szPath, strerror(iErr));
    return OS_STS_FAIL;
  }
  SyncFolder(a_szPath);
  return OS_STS_SUCCESS;
}

EOSSTS OsFileCopyReplace(const char* a_szSource, const char* a_szPath) {
  if (!a_szSource || !a_szSource[0] || !a_szPath || !a_szPath[0]) return OS_STS_BADARG;
  char* pb = nullptr;
  size_t sizetRead = 0;
  if (COsFile::ReadFile(a_szSource, &pb, true, 0, &sizetRead, -1) != OS_STS_SUCCESS) return OS_STS_FAIL;
  const EOSSTS eossts = OsFileWriteReplace(a_szPath, pb, sizetRead) == OS_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
  OSMEMFREE(pb);
  return eossts;
}
