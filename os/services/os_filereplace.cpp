// os_filereplace.cpp: write to a temporary name beside the file, flush,
// rename over it.
#include "os_filereplace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "os_cosfile.h"
#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_logfolder.h"
#include "os_trustdir.h"

namespace {

constexpr size_t kReplacePathSize = 4096;
constexpr int kNameTries = 16;

// Counter that keeps the temporary names of one process's threads apart.
std::atomic<unsigned> s_uSerial{0};

// Opens a fresh temporary file beside a_szPath (its name into a_szTemp),
// with the mode a new file of this process gets; -1 when none could be
// made. The name carries random bits, so another user sharing the folder
// cannot take the names in advance.
int OpenTemporary(int a_iDir, const char* a_szPath, char* a_szTemp, size_t a_sizeTemp) {
  for (int i = 0; i < kNameTries; i++) {
    unsigned serial = s_uSerial.fetch_add(1, std::memory_order_relaxed);
    unsigned long long ullRandom = 0;
    if (getrandom(&ullRandom, sizeof(ullRandom), 0) != (ssize_t)sizeof(ullRandom)) ullRandom = 0;
    int n = snprintf(a_szTemp, a_sizeTemp, "%s.%ld.%u.%016llx.tmp", a_szPath, (long)getpid(), serial, ullRandom);
    if (n < 0 || (size_t)n >= a_sizeTemp) return -1;
    int fd = openat(a_iDir, a_szTemp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Flushes the folder's entry of the renamed file (best effort: some file
// systems refuse to sync a folder, and the rename itself has happened).
void SyncFolder(int a_iDir, const char* a_szPath) {
  if (a_iDir != AT_FDCWD) {
    (void)fsync(a_iDir);
    return;
  }
  char szFolder[kReplacePathSize];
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
  COsFileReplace osfilereplace(a_szPath);
  if (a_sz && !osfilereplace.Write(a_pv, a_sz)) return OS_STS_FAIL;
  return osfilereplace.Commit();
}

EOSSTS OsFileWriteReplaceAt(int a_iDir, const char* a_szName, const void* a_pv, size_t a_sz) {
  if (a_iDir < 0 || !OsTrustIsPlainName(a_szName) || (!a_pv && a_sz)) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return OS_STS_BADARG;
  }
  COsFileReplace osfilereplace(a_iDir, a_szName);
  if (a_sz && !osfilereplace.Write(a_pv, a_sz)) return OS_STS_FAIL;
  return osfilereplace.Commit();
}

COsFileReplace::COsFileReplace(const char* a_szPath, bool a_blDurable)
    : m_iDir(AT_FDCWD), m_fd(-1), m_blOk(false), m_blDurable(a_blDurable), m_szPath(), m_szTemp() {
  Begin(a_szPath);
}

COsFileReplace::COsFileReplace(int a_iDir, const char* a_szName, bool a_blDurable)
    : m_iDir(-1), m_fd(-1), m_blOk(false), m_blDurable(a_blDurable), m_szPath(), m_szTemp() {
  if (a_iDir < 0 || !OsTrustIsPlainName(a_szName) || (m_iDir = fcntl(a_iDir, F_DUPFD_CLOEXEC, 0)) < 0) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return;
  }
  Begin(a_szName);
}

void COsFileReplace::Begin(const char* a_szPath) {
  if (!a_szPath || !a_szPath[0] || strlen(a_szPath) >= sizeof(m_szPath)) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return;
  }
  // Below the held log folder the file and its temporary are reached
  // through the folder's descriptor.
  if (m_iDir != AT_FDCWD) {
    snprintf(m_szPath, sizeof(m_szPath), "%s", a_szPath);
  } else if (!OsLogFolderReach(a_szPath, m_szPath, sizeof(m_szPath))) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return;
  }
  m_fd = OpenTemporary(m_iDir, m_szPath, m_szTemp, sizeof(m_szTemp));
  if (m_fd < 0) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s> (%s)", m_szPath, strerror(errno));
    return;
  }
  struct stat st;
  // The old file's mode is kept only when it is this user's own file: a
  // link at the name is not the file, and a file another user put there is
  // not this user's choice of mode.
  if (fstatat(m_iDir, m_szPath, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      fchmod(m_fd, st.st_mode & 07777) != 0) {
    Abandon(errno);
    return;
  }
  m_blOk = true;
}

COsFileReplace::~COsFileReplace() {
  if (m_fd >= 0) Abandon(0);
  if (m_iDir >= 0) close(m_iDir);
}

bool COsFileReplace::Ok() const { return m_blOk; }

void COsFileReplace::Abandon(int a_iErr) {
  if (m_fd >= 0) {
    (void)close(m_fd);
    (void)unlinkat(m_iDir, m_szTemp, 0);
    m_fd = -1;
  }
  if (a_iErr) OSLOG(OS_LOG_ERROR, "Write failed...<%s> (%s)", m_szPath, strerror(a_iErr));
  m_blOk = false;
}

bool COsFileReplace::Write(const void* a_pv, size_t a_sz) {
  if (!m_blOk) return false;
  if (a_sz && (!a_pv || !OsFileWriteFully(m_fd, a_pv, a_sz))) Abandon(a_pv ? errno : EINVAL);
  return m_blOk;
}

EOSSTS COsFileReplace::Commit() {
  if (!m_blOk) return OS_STS_FAIL;
  if (m_blDurable && fsync(m_fd) != 0) {
    Abandon(errno);
    return OS_STS_FAIL;
  }
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0 || renameat(m_iDir, m_szTemp, m_iDir, m_szPath) != 0) {
    const int iErr = errno;
    (void)unlinkat(m_iDir, m_szTemp, 0);
    Abandon(iErr);
    return OS_STS_FAIL;
  }
  m_blOk = false;
  if (m_blDurable) SyncFolder(m_iDir, m_szPath);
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
