// os_fs_replace.cpp: the one way a file is replaced: written to a temporary
// name beside it in the held folder, flushed, renamed over it; and the
// copy, which writes its target the same way, of a file or a tree.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "os_cosfile_fd.h"
#include "os_fs.h"
#include "os_fs_impl.h"

namespace {

constexpr int kNameTries = 16;
// The part of the name a temporary name keeps (room for the rest).
constexpr int kNameKept = 160;

// Counter that keeps the temporary names of one process's threads apart.
std::atomic<unsigned> s_uSerial{0};

// The process's id and a count of its forks, both set again in a child:
// a name is made for every replacement, and asking the kernel each time
// cost two of its dozen system calls.
std::atomic<long> s_lNamePid{0};
std::atomic<unsigned> s_uNameForks{0};
std::once_flag s_onceNameAtFork;
void NameAfterFork() {
  s_lNamePid.store(0, std::memory_order_relaxed);
  s_uNameForks.fetch_add(1, std::memory_order_relaxed);
}
long NamePid() {
  std::call_once(s_onceNameAtFork, [] { pthread_atfork(nullptr, nullptr, NameAfterFork); });
  long l = s_lNamePid.load(std::memory_order_relaxed);
  if (!l) s_lNamePid.store(l = (long)getpid(), std::memory_order_relaxed);
  return l;
}

// Random bits for one name: the kernel's, drawn for sixteen names at a time
// by each thread and never used twice (a child after a fork draws its own).
bool NameRandomBits(unsigned long long* a_pull) {
  constexpr int kDrawn = 16;
  thread_local unsigned long long t_aull[kDrawn];
  thread_local int t_iLeft = 0;
  thread_local unsigned t_uForks = 0;
  const unsigned uForks = s_uNameForks.load(std::memory_order_relaxed);
  if (t_uForks != uForks) t_iLeft = 0;
  if (!t_iLeft) {
    if (getrandom(t_aull, sizeof(t_aull), 0) != (ssize_t)sizeof(t_aull)) return false;
    t_iLeft = kDrawn;
    t_uForks = uForks;
  }
  *a_pull = t_aull[--t_iLeft];
  t_aull[t_iLeft] = 0;
  return true;
}

// Opens a fresh temporary file beside a_szName in a_iDir (its name into
// a_pstrTemp): the name carries random bits, so another user sharing the
// folder cannot take the names in advance. The descriptor or -errno.
int OpenTemporary(int a_iDir, const char* a_szName, std::string* a_pstrTemp) {
  for (int i = 0; i < kNameTries; i++) {
    const unsigned uSerial = s_uSerial.fetch_add(1, std::memory_order_relaxed);
    unsigned long long ullRandom = 0;
    if (!NameRandomBits(&ullRandom)) return -EIO;
    char sz[256];
    snprintf(sz, sizeof(sz), "%.*s.%ld.%u.%016llx.tmp", kNameKept, a_szName, NamePid(), uSerial, ullRandom);
    const int iFd = openat(a_iDir, sz, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (iFd >= 0) {
      *a_pstrTemp = sz;
      return iFd;
    }
    if (errno != EEXIST) return -errno;
  }
  return -EEXIST;
}

// Renames a_szTemp to a_szName in a_iDir; with a_blNew only when nothing
// stands at the name.
int RenameInto(int a_iDir, const char* a_szTemp, const char* a_szName, bool a_blNew) {
  if (!a_blNew) return renameat(a_iDir, a_szTemp, a_iDir, a_szName) == 0 ? 0 : -errno;
  if (renameat2(a_iDir, a_szTemp, a_iDir, a_szName, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -errno;
  // A file system without the flag: a second name made exclusively.
  if (linkat(a_iDir, a_szTemp, a_iDir, a_szName, 0) != 0) return -errno;
  (void)unlinkat(a_iDir, a_szTemp, 0);
  return 0;
}

}  // namespace

class COsFsReplaceImpl {
 public:
  int iDir = -1;
  int iFd = -1;
  int iError = -EINVAL;
  unsigned uOpts = 0;
  std::string strName;
  std::string strTemp;

  void Abandon(int a_iError) {
    if (iFd >= 0) {
      (void)close(iFd);
      (void)unlinkat(iDir, strTemp.c_str(), 0);
      iFd = -1;
    }
    if (!iError || a_iError) iError = a_iError ? a_iError : -ECANCELED;
  }
};

COsFsReplace::COsFsReplace(int a_iDir, const char* a_szName, unsigned a_uOpts, mode_t a_mode)
    : m_p(new (std::nothrow) COsFsReplaceImpl()) {
  if (!m_p) return;
  if (a_iDir < 0 || !OsFsIsPlainName(a_szName) || (a_mode & ~07777)) return;
  m_p->iDir = fcntl(a_iDir, F_DUPFD_CLOEXEC, 0);
  if (m_p->iDir < 0) {
    m_p->iError = -errno;
    return;
  }
  m_p->uOpts = a_uOpts;
  m_p->strName = a_szName;
  m_p->iFd = OpenTemporary(m_p->iDir, a_szName, &m_p->strTemp);
  if (m_p->iFd < 0) {
    m_p->iError = m_p->iFd;
    m_p->iFd = -1;
    return;
  }
  m_p->iError = 0;
  // The old file's mode is kept only when it is this user's own file: a
  // link at the name is not the file, and a file another user put there is
  // not this user's choice of mode.
  struct stat st;
  mode_t mode = a_mode;
  if (!mode && fstatat(m_p->iDir, a_szName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      st.st_uid == geteuid())
    mode = st.st_mode & 07777;
  if (mode && fchmod(m_p->iFd, mode) != 0) m_p->Abandon(-errno);
}

COsFsReplace::~COsFsReplace() {
  if (!m_p) return;
  m_p->Abandon(0);
  if (m_p->iDir >= 0) close(m_p->iDir);
  delete m_p;
}

int COsFsReplace::Error() const { return m_p ? m_p->iError : -ENOMEM; }

int COsFsReplace::Fd() const { return m_p && !m_p->iError ? m_p->iFd : -1; }

int COsFsReplace::Write(const void* a_pv, size_t a_sz) {
  if (!m_p || m_p->iError) return Error();
  if (a_sz && (!a_pv || !OsFileWriteFully(m_p->iFd, a_pv, a_sz))) m_p->Abandon(a_pv ? -errno : -EINVAL);
  return m_p->iError;
}

int COsFsReplace::Commit() {
  if (!m_p || m_p->iError) return Error();
  const bool blDurable = !(m_p->uOpts & OS_FSREPLACE_NOSYNC);
  if (blDurable && fsync(m_p->iFd) != 0) {
    m_p->Abandon(-errno);
    return m_p->iError;
  }
  const int iFd = m_p->iFd;
  m_p->iFd = -1;
  OsFsMoment("replace", m_p->iDir, m_p->strName.c_str());
  int iRc = close(iFd) == 0 ? 0 : -errno;
  if (!iRc) iRc = RenameInto(m_p->iDir, m_p->strTemp.c_str(), m_p->strName.c_str(), m_p->uOpts & OS_FSREPLACE_NEW);
  if (iRc) {
    (void)unlinkat(m_p->iDir, m_p->strTemp.c_str(), 0);
    m_p->iError = iRc;
    return iRc;
  }
  // Flushes the folder's entry of the renamed file (best effort: some file
  // systems refuse to sync a folder, and the rename itself has happened).
  if (blDurable) (void)fsync(m_p->iDir);
  m_p->iError = -ECANCELED;  // done: a second Commit does nothing
  return 0;
}

int OsFsReplaceAt(int a_iDir, const char* a_szName, const void* a_pv, size_t a_sz, unsigned a_uOpts, mode_t a_mode) {
  if (a_iDir < 0 || !OsFsIsPlainName(a_szName) || (!a_pv && a_sz)) return -EINVAL;
  COsFsReplace replace(a_iDir, a_szName, a_uOpts, a_mode);
  const int iRc = replace.Write(a_pv, a_sz);
  return iRc ? iRc : replace.Commit();
}

int OsFsCopyAt(int a_iFromDir, const char* a_szFrom, unsigned a_uFromOpts, int a_iToDir, const char* a_szTo,
               unsigned a_uToOpts, mode_t a_mode) {
  if (!OsFsIsPlainName(a_szTo) || a_iToDir < 0) return -EINVAL;
  const int iSource = OsFsOpenAt(a_iFromDir, a_szFrom, O_RDONLY, a_uFromOpts & ~(OS_FSFILE_CREATE | OS_FSFILE_NEW));
  if (iSource < 0) return iSource;
  COsFsReplace replace(a_iToDir, a_szTo, a_uToOpts, a_mode);
  char ach[65536];
  int iRc = replace.Error();
  while (!iRc) {
    const ssize_t n = read(iSource, ach, sizeof(ach));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      iRc = n < 0 ? -errno : replace.Commit();
      break;
    }
    iRc = replace.Write(ach, (size_t)n);
  }
  close(iSource);
  return iRc;
}

namespace {

// The folders OsFsCopyTreeAt goes down at most, and the entries of one it
// copies at most.
constexpr int kCopyLevels = 64;
constexpr size_t kCopyEntries = 65536;

// One folder of OsFsCopyTreeAt, a_iLevel below its top.
int CopyTreeLevel(int a_iFromDir, int a_iToDir, unsigned a_uFromOpts, mode_t a_mode, int a_iLevel) {
  if (a_iLevel >= kCopyLevels) return -ELOOP;
  std::vector<OsFsEntry> vecEntry;
  int iFirst = OsFsListAt(a_iFromDir, kCopyEntries, &vecEntry);
  iFirst = iFirst < 0 ? iFirst : 0;
  for (const OsFsEntry& entry : vecEntry) {
    const char* szName = entry.strName.c_str();
    int iRc = 0;
    if (S_ISREG(entry.st.st_mode)) {
      iRc = OsFsCopyAt(a_iFromDir, szName, a_uFromOpts, a_iToDir, szName, 0, entry.st.st_mode & 0777);
    } else if (S_ISDIR(entry.st.st_mode)) {
      const int iFrom = OsFsOpenDir(a_iFromDir, szName, OS_FSDIR_BELOW, 0);
      const int iTo = iFrom < 0 ? iFrom : OsFsOpenDir(a_iToDir, szName, OS_FSDIR_BELOW | OS_FSDIR_MAKE, a_mode);
      iRc = iTo < 0 ? iTo : CopyTreeLevel(iFrom, iTo, a_uFromOpts, a_mode, a_iLevel + 1);
      if (iFrom >= 0) close(iFrom);
      if (iTo >= 0) close(iTo);
    }
    if (!iFirst) iFirst = iRc;
  }
  return iFirst;
}

}  // namespace

int OsFsCopyTreeAt(int a_iFromDir, int a_iToDir, unsigned a_uFromOpts, mode_t a_mode) {
  if (a_iFromDir < 0 || a_iToDir < 0) return -EINVAL;
  return CopyTreeLevel(a_iFromDir, a_iToDir, a_uFromOpts, a_mode, 0);
}
