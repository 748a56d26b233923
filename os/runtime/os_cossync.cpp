// os_cossync.cpp: events and mutexes, private to the process or shared between
// processes through a small sync block file mapped by every user.
//
// The block's process-shared mutex is robust: a process that dies while
// holding it leaves it to the next locker, which marks it consistent.
//
// A block file only appears under its name complete: it is built under a
// temporary name and linked into place, so nobody maps a half-made block.
// Joining, opening and closing run under an exclusive lock on the file; the
// last user to close removes the name while holding it, and whoever joins
// checks after taking the lock that the name still leads to its file, so no
// one joins a block that is going away.
#include "os_cossync.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <linux/futex.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_costhread.h"
#include "os_fs.h"
#include "os_logfolder.h"
#include "os_osspawned.h"

// ---- The shared block (a file format: native 64-bit words) -------------------

namespace {

constexpr int SYNC_OBJECTS = 16;
constexpr int SYNC_FLAGS = 8;
constexpr size_t SYNC_TEXT = 512;

}  // namespace

// The block's records are named outside the anonymous namespace: COsSyncImpl holds them.

struct OsSyncObject {
  uint64_t u64OsSyncMode;
  uint64_t u64Pid;
  uint64_t u64Tid;
  uint64_t u64Object;
  uint64_t u64FlagIndex;
};

struct OsSyncFlag {
  uint64_t u64OsSyncType;
  char szName[SYNC_TEXT];
  uint64_t u64ReferenceCount;
  int64_t vi64Condition;
  int64_t vi64ManualReset;
  uint64_t vu64Mutex;
};

struct OsSyncPublic {
  uint64_t u64Size;
  uint64_t u64OsSyncStruct;
  OsSyncObject aossyncobject[SYNC_OBJECTS];
  OsSyncFlag aossyncflag[SYNC_FLAGS];
};

struct OsSyncPrivate {
  pthread_mutex_t pthreadmutext;
  unsigned char abPad1[128 - sizeof(pthread_mutex_t)];
  pthread_cond_t pthreadcondt;
  unsigned char abPad2[128 - sizeof(pthread_cond_t)];
};

struct OsSyncGroup {
  OsSyncPublic ossyncpublic;
  OsSyncPrivate ossyncprivate;
};

static_assert(sizeof(OsSyncObject) == 40, "object record");
static_assert(sizeof(OsSyncFlag) == 552, "member record");
static_assert(sizeof(OsSyncPublic) == 5072, "public tables");
static_assert(offsetof(OsSyncPublic, aossyncflag) == 656, "member table offset");
static_assert(sizeof(pthread_mutex_t) == 40 && sizeof(pthread_cond_t) == 48, "platform lock sizes");
static_assert(offsetof(OsSyncPrivate, pthreadcondt) == 128, "condition offset");
static_assert(sizeof(OsSyncPrivate) == 256, "private area");
static_assert(sizeof(OsSyncGroup) == 5328, "block size");

namespace {

constexpr uint64_t SYNC_BLOCK_SIZE = sizeof(OsSyncGroup);
constexpr time_t SYNC_FOREVER_SECONDS = 31536000;  // 365 days
// The block lock and the file lock guard only short table updates: a holder
// that keeps either longer is stuck or hostile, and the wait gives up.
constexpr unsigned int SYNC_LOCK_TIMEOUT_MS = 5000;
constexpr unsigned int SYNC_LOCK_POLL_MS = 10;

}  // namespace

// ---- Private state ---------------------------------------------------------

class COsSyncImpl {
 public:
  uint32_t m_eossyncmode;
  uint32_t m_eossyncstruct;
  char m_szName[SYNC_TEXT];
  char m_szGroup[SYNC_TEXT];
  uint64_t m_u64WatchPid;
  uint64_t m_u64Tid;
  uint32_t m_eossynctype;
  bool m_blOwner;
  char m_szFile[SYNC_TEXT];  // the block's name in the sync folder, as shown
  char m_szLink[SYNC_TEXT];
  // The held sync folder m_szFile and m_szLink lie in (SyncFolder keeps it
  // open for the process); AT_FDCWD before one is known.
  bool m_blDir;
  int m_iDir;
  int Dir() const { return m_blDir ? m_iDir : AT_FDCWD; }
  // BuildPath into a_szPath, keeping the folder.
  bool BuildBlockPath(char* a_szPath, size_t a_sizetPath, const char* a_szPrefix, const char* a_szName);
  FILE* m_pfile;
  OsSyncGroup* m_possyncgroup;
  int32_t m_iObject;
  pthread_mutexattr_t m_pthreadmutexattr;
  pthread_condattr_t m_pthreadcondattr;
  pthread_mutex_t* m_ppthreadmutex;
  bool m_ablHeld[SYNC_FLAGS];
  bool m_blAttrs;  // the attribute sets are initialised

  // How a named create treats a block already under the name.
  enum class OnName { JOIN, REPLACE, REFUSE };
  EOSSTS Create(EOSSYNCTYPE a_eossynctype, const char* a_szName, const char* a_szGroup, OnName a_onname);
  EOSSTS Open(EOSSYNCTYPE a_eossynctype, const char* a_szName);
  EOSSTS Wait(unsigned int a_u32Milliseconds, char* a_szName, size_t a_sizetName);
  EOSSTS Set();
  EOSSTS Reset();
  // Writes this object's condition word under the group lock. False (logged)
  // before create/open or when the lock fails; *a_pblOwn: the object has a flag.
  bool StoreCondition(int64_t a_i64Value, bool* a_pblOwn);
  EOSSTS Release(const char* a_szName);
  EOSSTS IncludeProcessId(uint64_t a_u64Pid);
  void Close();
  EOSSTS DumpShare(const char* a_szTag);

  EOSSTS Lock();
  void Unlock();
  // Waits, with the block lock held, for a set or a release until the
  // deadline, and takes the lock back: 0 woken, ETIMEDOUT, EDEADLK when the
  // lock could not be taken back in time (it is then not held; logged).
  int WaitWoken(const struct timespec* a_ptimespec);
  // Wakes the waiters of a shared block after a set or a release.
  void Wake();
  EOSSTS RegisterObject(EOSSYNCMODE a_eossyncmode, EOSSYNCTYPE a_eossynctype, const char* a_szName);
  bool RemoveStaleObjectsAndFlags(bool a_blCheckOnly);
  EOSSTS LockManager(EOSSYNCLOCKMANAGER a_eossynclockmanager, int a_iObject, int a_iFlagIndex);
  EOSSTS InitLockAndCondition(bool a_blShared);
  EOSSTS MapFile(int a_iFd);
  EOSSTS JoinExisting(EOSSYNCTYPE a_eossynctype, int a_iFd);
  EOSSTS OpenLocked(int* a_piFd);
  EOSSTS MakeBlockFile(EOSSYNCTYPE a_eossynctype, int* a_piFd);
  EOSSTS JoinGroup(EOSSYNCTYPE a_eossynctype, int a_iFd);
  EOSSTS LinkMember(EOSSYNCTYPE a_eossynctype);
  void ForgetBlock();
  void ReleaseRecord();
  OsSyncFlag* OwnFlag();
  void CopyName(const OsSyncFlag* a_possyncflag, char* a_szName, size_t a_sizetName);
};

const char* const COsSync::s_aszEossynctype[OS_SYNCTYPE_LAST + 1] = {"Undefined", "Event", "Mutex", "Last"};
const char* const COsSync::s_aszEossyncmode[OS_SYNCMODE_LAST + 1] = {"Undefined", "Create", "Open", "Last"};
const char* const COsSync::s_aszEossyncstruct[OS_SYNCSTRUCT_LAST + 1] = {"Undefined", "Unnamed", "Named", "Group",
                                                                          "Last"};

namespace {

const char* TypeText(uint64_t a_u64Type) {
  return a_u64Type <= OS_SYNCTYPE_LAST ? COsSync::s_aszEossynctype[a_u64Type] : "?";
}
const char* ModeText(uint64_t a_u64Mode) {
  return a_u64Mode <= OS_SYNCMODE_LAST ? COsSync::s_aszEossyncmode[a_u64Mode] : "?";
}
const char* StructText(uint64_t a_u64Struct) {
  return a_u64Struct <= OS_SYNCSTRUCT_LAST ? COsSync::s_aszEossyncstruct[a_u64Struct] : "?";
}

uint64_t KernelTid() { return (uint64_t)syscall(SYS_gettid); }

// A caller's name becomes part of a file name: refuse anything that could
// leave the sync folder or hide a file.
bool SafeName(const char* a_szName) {
  if (!a_szName || !*a_szName || a_szName[0] == '.') return false;
  if (strstr(a_szName, "..")) return false;
  for (const unsigned char* p = (const unsigned char*)a_szName; *p; p++)
    if (*p == '/' || *p == '\\' || *p < 0x20) return false;
  return strlen(a_szName) < SYNC_TEXT;
}

// Whether the held folder is still this user's own and still has a name
// (a folder removed meanwhile is found anew).
bool HeldFolderIsOwn(int a_iFd) {
  struct stat st;
  return a_iFd >= 0 && fstat(a_iFd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0 && st.st_nlink > 0;
}

// With no configuration, the blocks lie in the current folder, held once
// (by the chain of trust) into *a_piCurrent under the lock a_plLock. False
// when it cannot be held.
bool CurrentFolder(OsSpinLockWord* a_plLock, int* a_piCurrent, int* a_piDir) {
  COsSync::SpinLock(a_plLock);
  int iDir = *a_piCurrent;
  COsSync::SpinUnlock(a_plLock);
  if (iDir < 0) {
    const int iHeld = OsFsOpenDir(OS_FSBASE_CALLER, ".", 0, 0);
    if (iHeld < 0) {
      OSLOG(OS_LOG_ERROR, "sync>>> no folder of this user's own for the sync blocks...<.>");
      return false;
    }
    COsSync::SpinLock(a_plLock);
    if (*a_piCurrent < 0) *a_piCurrent = iHeld;
    iDir = *a_piCurrent;
    COsSync::SpinUnlock(a_plLock);
    if (iDir != iHeld) close(iHeld);
  }
  *a_piDir = iDir;
  return true;
}

// The folder of this user's sync block files: an owner-only folder of this
// user below the common folder (each made when missing), so no other user
// can hold the names of this user's blocks or put a file among them. It is
// found once per common folder and then held open: *a_piDir is the folder
// every block is made, opened, linked and removed in, whatever happens to
// its name meanwhile (a rename or exchange of that name never sends a
// later block of this process elsewhere); a_szFolder its name, for
// messages. A folder given up (another common folder, or this one removed)
// stays open for the process, so that a descriptor handed out earlier never
// reaches another folder. With no configuration, names are relative ("")
// to the current folder, held once. False when no such folder can be had.
bool SyncFolder(char* a_szFolder, size_t a_sizetFolder, int* a_piDir) {
  static OsSpinLockWord s_lLock = 0;
  static char s_szShared[SYNC_TEXT], s_szOwn[SYNC_TEXT];
  static int s_iDir = -1;
  a_szFolder[0] = 0;
  *a_piDir = AT_FDCWD;
  static int s_iCurrent = -1;
  const char* szRoot = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORY) : "";
  char szShared[SYNC_TEXT];
  COsString::SStrCpy(szShared, sizeof(szShared), szRoot ? szRoot : "");
  if (!*szShared) return CurrentFolder(&s_lLock, &s_iCurrent, a_piDir);
  char szKnownShared[SYNC_TEXT], szKnownOwn[SYNC_TEXT];
  COsSync::SpinLock(&s_lLock);
  COsString::SStrCpy(szKnownShared, sizeof(szKnownShared), s_szShared);
  COsString::SStrCpy(szKnownOwn, sizeof(szKnownOwn), s_szOwn);
  const int iKnownDir = s_iDir;
  COsSync::SpinUnlock(&s_lLock);
  // The folder held before, while it is still this user's own.
  if (!strcmp(szKnownShared, szShared) && HeldFolderIsOwn(iKnownDir)) {
    COsString::SStrCpy(a_szFolder, a_sizetFolder, szKnownOwn);
    *a_piDir = iKnownDir;
    return true;
  }
  // The common folder and those above it that are missing, made by the
  // walk (nothing renamed in meanwhile is changed); where its chain fails,
  // the private folder's search takes the user's own place instead.
  const int iShared = OsFsOpenDir(OS_FSBASE_CALLER, szShared, OS_FSDIR_MAKE, 01777);
  if (iShared >= 0) close(iShared);
  char szOwn[SYNC_TEXT], szName[64];
  const int iDir = snprintf(szName, sizeof(szName), "sync.%u", (unsigned)geteuid()) < (int)sizeof(szName)
                       ? OsFsOpenUserDir(szShared, szName, OS_FSDIR_MAKE, szOwn, sizeof(szOwn))
                       : -ENAMETOOLONG;
  if (iDir >= 0 && OsFsRefusedFolder()[0])
    OsTrustLogRefusal("shared folder passed over for a place of our own below the home", szShared);
  // Checked again on the folder opened: the name may have changed hands.
  if (!HeldFolderIsOwn(iDir)) {
    if (iDir >= 0) close(iDir);
    OSLOG(OS_LOG_ERROR, "sync>>> no folder of this user's own for the sync blocks...<%s>", szShared);
    return false;
  }
  COsSync::SpinLock(&s_lLock);
  COsString::SStrCpy(s_szShared, sizeof(s_szShared), szShared);
  COsString::SStrCpy(s_szOwn, sizeof(s_szOwn), szOwn);
  s_iDir = iDir;
  COsSync::SpinUnlock(&s_lLock);
  COsString::SStrCpy(a_szFolder, a_sizetFolder, szOwn);
  *a_piDir = iDir;
  return true;
}

// The last element of a block's path: its name in the sync folder.
const char* LeafName(const char* a_szPath) {
  const char* szSlash = strrchr(a_szPath, '/');
  return szSlash ? szSlash + 1 : a_szPath;
}

// folder + "/" + prefix + name (the name shown), and the held folder the
// name lies in; false when it does not fit or there is no folder.
bool BuildPath(char* a_szPath, size_t a_sizetPath, const char* a_szPrefix, const char* a_szName, int* a_piDir) {
  char szFolder[SYNC_TEXT];
  if (!SyncFolder(szFolder, sizeof(szFolder), a_piDir)) return false;
  size_t sizetFolder = strlen(szFolder);
  const char* szSep = (sizetFolder && szFolder[sizetFolder - 1] != '/') ? "/" : "";
  int iLen = snprintf(a_szPath, a_sizetPath, "%s%s%s%s", szFolder, szSep, a_szPrefix, a_szName);
  return iLen > 0 && (size_t)iLen < a_sizetPath;
}

}  // namespace

bool COsSyncImpl::BuildBlockPath(char* a_szPath, size_t a_sizetPath, const char* a_szPrefix, const char* a_szName) {
  int iDir = AT_FDCWD;
  if (!BuildPath(a_szPath, a_sizetPath, a_szPrefix, a_szName, &iDir)) return false;
  m_blDir = iDir != AT_FDCWD;
  m_iDir = iDir;
  return true;
}

namespace {

const char* MemberPrefix(uint32_t a_eossynctype) { return a_eossynctype == OS_SYNCTYPE_MUTEX ? "mutex_" : "event_"; }

// Does this process and (with a tid) this thread still run? Reaps our own
// ended children on the way, and counts a zombie as gone.
bool IsPidThreadRunning(uint64_t a_u64Pid, uint64_t a_u64Tid) {
  if (!a_u64Pid) {
    OSLOG(OS_LOG_ASSERT, "sync>>> bad pid arguments...");
    return false;
  }
  int iStatus = 0;
  // Only a child the library started is reaped (the pid comes from a shared
  // object and may name any process).
  if (OsSpawnedReap((pid_t)a_u64Pid, &iStatus) == 1) {
    OSLOG(OS_LOG_DEBUG, "sync>>> process has exited...%llu 0x%x", (unsigned long long)a_u64Pid, iStatus);
    return false;
  }
  if (COsThread::HasProcessEnded(a_u64Pid)) {
    OSLOG(OS_LOG_DEBUG, "sync>>> process has exited...%llu", (unsigned long long)a_u64Pid);
    return false;
  }
  // The thread is asked of the kernel (a null signal): one of another user's
  // process is there when it may not be signalled.
  if (a_u64Tid && a_u64Pid <= 0x7FFFFFFF && a_u64Tid <= 0x7FFFFFFF) {
    if (syscall(SYS_tgkill, (pid_t)a_u64Pid, (pid_t)a_u64Tid, 0) != 0 && errno != EPERM) {
      OSLOG(OS_LOG_DEBUG, "sync>>> thread has exited...%llu", (unsigned long long)a_u64Tid);
      return false;
    }
  }
  return true;
}

// Unlocks the block's mutex on every return of a wait.
class CSyncBlockGuard {
 public:
  explicit CSyncBlockGuard(COsSyncImpl* a_possyncimpl) : m_possyncimpl(a_possyncimpl) {}
  ~CSyncBlockGuard() {
    if (m_possyncimpl) m_possyncimpl->Unlock();
  }
  void Release() {
    if (m_possyncimpl) m_possyncimpl->Unlock();
    m_possyncimpl = nullptr;
  }
  // The lock was lost (not taken back in time): nothing to unlock.
  void Forget() { m_possyncimpl = nullptr; }

 private:
  COsSyncImpl* m_possyncimpl;
};

// Deadline on the real-time clock.
void SyncDeadline(struct timespec* a_ptimespec, unsigned int a_u32Milliseconds) {
  clock_gettime(CLOCK_REALTIME, a_ptimespec);
  if (a_u32Milliseconds == OS_WAIT_FOREVER) {
    a_ptimespec->tv_sec += SYNC_FOREVER_SECONDS;
    a_ptimespec->tv_nsec = 0;
    return;
  }
  a_ptimespec->tv_sec += a_u32Milliseconds / 1000;
  a_ptimespec->tv_nsec += (long)(a_u32Milliseconds % 1000) * 1000000L;
  if (a_ptimespec->tv_nsec >= 1000000000L) {
    a_ptimespec->tv_sec++;
    a_ptimespec->tv_nsec -= 1000000000L;
  }
}

bool Passed(const struct timespec* a_ptimespec) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec > a_ptimespec->tv_sec ||
         (now.tv_sec == a_ptimespec->tv_sec && now.tv_nsec >= a_ptimespec->tv_nsec);
}

// Waits on the condition; a dead holder of the robust block lock hands it
// over consistent.
int CondTimedWait(pthread_cond_t* a_pcond, pthread_mutex_t* a_pmutex, const struct timespec* a_ptimespec) {
  int iRc = pthread_cond_timedwait(a_pcond, a_pmutex, a_ptimespec);
  if (iRc == EOWNERDEAD) {
    pthread_mutex_consistent(a_pmutex);
    iRc = 0;
  }
  return iRc;
}

volatile int s_iDumpShareCounter = -1;

}  // namespace

// ---- Block helpers -----------------------------------------------------------

EOSSTS COsSyncImpl::Lock() {
  if (!m_ppthreadmutex) return OS_STS_FAIL;
  // A free lock, or one whose holder died, is taken at once; only a lock
  // that another holder keeps is waited for, and not forever.
  int iRc = pthread_mutex_trylock(m_ppthreadmutex);
  if (iRc == EBUSY) {
    struct timespec timespec;
    SyncDeadline(&timespec, SYNC_LOCK_TIMEOUT_MS);
    iRc = pthread_mutex_timedlock(m_ppthreadmutex, &timespec);
  }
  if (iRc == ETIMEDOUT) {
    OSLOG(OS_LOG_ERROR, "sync>>> block lock held too long, giving up...<%s> %u ms", m_szFile, SYNC_LOCK_TIMEOUT_MS);
    return OS_STS_FAIL;
  }
  if (iRc == EOWNERDEAD) {
    // The previous holder died inside a critical section; the tables are
    // swept by every registration and wait, so carry on.
    OSLOG(OS_LOG_DEBUG, "sync>>> previous owner of the block lock died, recovering...");
    pthread_mutex_consistent(m_ppthreadmutex);
    iRc = 0;
  }
  return iRc == 0 ? OS_STS_SUCCESS : OS_STS_FAIL;
}

void COsSyncImpl::Unlock() {
  if (m_ppthreadmutex) pthread_mutex_unlock(m_ppthreadmutex);
}

namespace {

// The wake-up counter of a shared block: a word of the private area's spare
// bytes after the condition (zero in a new block). A condition wait takes its
// lock back without any time limit, so a process that holds the lock of a
// shared block would keep every waiter; waiters of a shared block sleep on
// this word instead and take the lock back with the lock's time-out.
uint32_t* WakeWord(OsSyncGroup* a_possyncgroup) {
  return (uint32_t*)(void*)a_possyncgroup->ossyncprivate.abPad2;
}

}  // namespace

int COsSyncImpl::WaitWoken(const struct timespec* a_ptimespec) {
  if (m_eossyncstruct == OS_SYNCSTRUCT_UNNAMED)
    return CondTimedWait(&m_possyncgroup->ossyncprivate.pthreadcondt, m_ppthreadmutex, a_ptimespec);
  uint32_t* pu32Wake = WakeWord(m_possyncgroup);
  const uint32_t u32Seen = __atomic_load_n(pu32Wake, __ATOMIC_ACQUIRE);
  Unlock();
  struct timespec tsNow;
  clock_gettime(CLOCK_REALTIME, &tsNow);
  long long llNs = ((long long)a_ptimespec->tv_sec - tsNow.tv_sec) * 1000000000LL +
                   ((long long)a_ptimespec->tv_nsec - tsNow.tv_nsec);
  if (llNs > 0) {
    struct timespec tsLeft = {(time_t)(llNs / 1000000000LL), (long)(llNs % 1000000000LL)};
    // A set after the lock was given up has changed the word: no sleep then.
    syscall(SYS_futex, pu32Wake, FUTEX_WAIT, u32Seen, &tsLeft, nullptr, 0);
  }
  const bool blPassed = Passed(a_ptimespec);
  if (Lock() != OS_STS_SUCCESS) return EDEADLK;
  return blPassed ? ETIMEDOUT : 0;
}

void COsSyncImpl::Wake() {
  if (!m_possyncgroup || m_eossyncstruct == OS_SYNCSTRUCT_UNNAMED) return;
  uint32_t* pu32Wake = WakeWord(m_possyncgroup);
  __atomic_add_fetch(pu32Wake, 1, __ATOMIC_SEQ_CST);
  syscall(SYS_futex, pu32Wake, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

OsSyncFlag* COsSyncImpl::OwnFlag() {
  if (!m_possyncgroup || m_iObject < 0 || m_iObject >= SYNC_OBJECTS) return nullptr;
  uint64_t u64Flag = m_possyncgroup->ossyncpublic.aossyncobject[m_iObject].u64FlagIndex;
  if (u64Flag >= SYNC_FLAGS) return nullptr;
  return &m_possyncgroup->ossyncpublic.aossyncflag[u64Flag];
}

void COsSyncImpl::CopyName(const OsSyncFlag* a_possyncflag, char* a_szName, size_t a_sizetName) {
  if (!a_szName || !a_sizetName) return;
  char szName[SYNC_TEXT];
  memcpy(szName, a_possyncflag->szName, sizeof(szName));
  szName[sizeof(szName) - 1] = 0;
  COsString::SStrCpy(a_szName, a_sizetName, szName);
}

EOSSTS COsSyncImpl::InitLockAndCondition(bool a_blShared) {
  OsSyncPrivate* pprivate = &m_possyncgroup->ossyncprivate;
  if (pthread_mutex_init(&pprivate->pthreadmutext, a_blShared ? &m_pthreadmutexattr : nullptr) != 0) {
    OSLOG(OS_LOG_ERROR, "sync>>> pthread_mutex_init failed...");
    return OS_STS_FAIL;
  }
  if (pthread_cond_init(&pprivate->pthreadcondt, a_blShared ? &m_pthreadcondattr : nullptr) != 0) {
    OSLOG(OS_LOG_ERROR, "sync>>> pthread_cond_init failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// Maps the whole block of an open file; refuses files of another size.
EOSSTS COsSyncImpl::MapFile(int a_iFd) {
  struct stat st;
  if (fstat(a_iFd, &st) != 0) {
    OSLOG(OS_LOG_ERROR, "sync>>> fstat failed...");
    return OS_STS_FAIL;
  }
  if ((uint64_t)st.st_size != SYNC_BLOCK_SIZE) {
    // A short file would fault on access; a foreign one is not ours to touch.
    OSLOG(OS_LOG_ERROR, "sync>>> bad sync block size...<%s> %lld", m_szFile, (long long)st.st_size);
    return OS_STS_FAIL;
  }
  void* pv = mmap64(nullptr, SYNC_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, a_iFd, 0);
  if (pv == MAP_FAILED) {
    OSLOG(OS_LOG_ERROR, "sync>>> mmap64 failed...");
    return OS_STS_FAIL;
  }
  m_possyncgroup = (OsSyncGroup*)pv;
  m_ppthreadmutex = &m_possyncgroup->ossyncprivate.pthreadmutext;
  return OS_STS_SUCCESS;
}

// Joins the member of an existing file as an opener (Open's map and register).
EOSSTS COsSyncImpl::JoinExisting(EOSSYNCTYPE a_eossynctype, int a_iFd) {
  if (MapFile(a_iFd) != OS_STS_SUCCESS) return OS_STS_FAIL;
  if (Lock() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "sync>>> Lock failed...");
    return OS_STS_FAIL;
  }
  EOSSTS eosstsReg = RegisterObject(OS_SYNCMODE_OPEN, a_eossynctype, m_szName);
  Unlock();
  if (eosstsReg != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "sync>>> RegisterObject failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

namespace {

constexpr int SYNC_ATTEMPTS = 100;  // a name that keeps vanishing under us
constexpr size_t SYNC_MAX_NAMES = 1u << 20;  // the names of the sync folder looked at

// A new owner-only file beside the block, a_szShown + "." and six random
// letters or digits (a_szTemp, as shown), made in the held folder: its
// descriptor, or -errno.
int MakeTempBlock(int a_iDir, const char* a_szShown, char* a_szTemp, size_t a_sizetTemp) {
  char szPrefix[SYNC_TEXT + 2], szMade[SYNC_TEXT + 16];
  if (COsString::SStrPrintf(szPrefix, sizeof(szPrefix), "%s.", LeafName(a_szShown)) <= 0) return -ENAMETOOLONG;
  const int iFd = OsFsOpenFreshAt(a_iDir, szPrefix, O_RDWR, 0600, szMade, sizeof(szMade));
  if (iFd < 0) return iFd;
  // The name as shown: the block's folder part before the made name.
  const size_t sizetFolder = (size_t)(LeafName(a_szShown) - a_szShown);
  if (COsString::SStrPrintf(a_szTemp, a_sizetTemp, "%.*s%s", (int)sizetFolder, a_szShown, szMade) <= 0) {
    OsFsRemoveAt(a_iDir, szMade);
    close(iFd);
    return -ENAMETOOLONG;
  }
  return iFd;
}

// Does the name in the held folder still lead to this open file?
bool StillLinked(int a_iFd, int a_iDir, const char* a_szPath) {
  struct stat stFd, stPath;
  return fstat(a_iFd, &stFd) == 0 && stFd.st_nlink > 0 && OsFsStatAt(a_iDir, LeafName(a_szPath), &stPath) == 0 &&
         stFd.st_dev == stPath.st_dev &&
         stFd.st_ino == stPath.st_ino;
}

// Removes every name in the held sync folder that leads to the file: the
// last user of a group may have opened it through a member's name.
void RemoveNames(int a_iFd, int a_iDir) {
  struct stat stFd;
  if (fstat(a_iFd, &stFd) != 0) return;
  std::vector<OsFsEntry> vecEntry;
  OsFsListAt(a_iDir, SYNC_MAX_NAMES, &vecEntry);
  for (const OsFsEntry& entry : vecEntry) {
    const char* szName = entry.strName.c_str();
    if (strncmp(szName, "group_", 6) != 0 && strncmp(szName, "event_", 6) != 0 && strncmp(szName, "mutex_", 6) != 0)
      continue;
    if (entry.st.st_dev == stFd.st_dev && entry.st.st_ino == stFd.st_ino) OsFsRemoveAt(a_iDir, szName, 0, &stFd);
  }
}

}  // namespace

void COsSyncImpl::ForgetBlock() {
  if (m_possyncgroup) munmap(m_possyncgroup, SYNC_BLOCK_SIZE);
  m_possyncgroup = nullptr;
  m_ppthreadmutex = nullptr;
  m_iObject = -1;
}

namespace {

// A block is this user's own when the file is a plain one of this user that
// nobody else may read or write: another user could otherwise hold its lock
// and freeze every waiter.
bool OwnBlock(int a_iFd) {
  struct stat st;
  return fstat(a_iFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The file lock, waited for no longer than the block lock.
bool FileLockTimed(int a_iFd) {
  for (unsigned int u32Waited = 0;; u32Waited += SYNC_LOCK_POLL_MS) {
    if (flock(a_iFd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (u32Waited >= SYNC_LOCK_TIMEOUT_MS) return false;
    usleep(SYNC_LOCK_POLL_MS * 1000);
  }
}

}  // namespace

// Opens the existing file m_szFile and takes its exclusive lock; when its last
// user removed the name meanwhile, the name is tried again.
EOSSTS COsSyncImpl::OpenLocked(int* a_piFd) {
  for (int i = 0; i < SYNC_ATTEMPTS; i++) {
    // Never follow a link planted in the shared folder.
    int iFd = OsFsOpenAt(Dir(), LeafName(m_szFile), O_RDWR, 0);
    if (iFd == -ENOENT) return OS_STS_FILENOTFOUND;
    if (iFd < 0) break;
    if (!OwnBlock(iFd)) {
      OSLOG(OS_LOG_ERROR, "sync>>> not this user's own sync block...<%s>", m_szFile);
      close(iFd);
      return OS_STS_FAIL;
    }
    if (!FileLockTimed(iFd)) {
      OSLOG(OS_LOG_ERROR, "sync>>> flock failed...<%s>", m_szFile);
      close(iFd);
      return OS_STS_FAIL;
    }
    if (StillLinked(iFd, Dir(), m_szFile)) {
      *a_piFd = iFd;
      return OS_STS_SUCCESS;
    }
    close(iFd);
  }
  OSLOG(OS_LOG_ERROR, "sync>>> fopen failed...<%s>", m_szFile);
  return OS_STS_FAIL;
}

// Builds a whole block under a temporary name, with this object registered as
// creator of its member, and links it in under m_szFile. 0 with the file open
// (m_pfile) and locked; 261 when another process put a file there first
// (nothing of this attempt is left); 1 on other failures (logged).
EOSSTS COsSyncImpl::MakeBlockFile(EOSSYNCTYPE a_eossynctype, int* a_piFd) {
  char szTemp[SYNC_TEXT + 24];
  int iFd = MakeTempBlock(Dir(), m_szFile, szTemp, sizeof(szTemp));
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "sync>>> fopen failed...<%s>", m_szFile);
    return OS_STS_FAIL;
  }
  EOSSTS eossts = OS_STS_FAIL;
  do {
    // Owner-only, set explicitly (the process's umask is never touched): the
    // processes that share a block are one user's.
    if (fchmod(iFd, 0600) != 0 || ftruncate(iFd, (off_t)SYNC_BLOCK_SIZE) != 0) {
      OSLOG(OS_LOG_ERROR, "sync>>> ftruncate failed...<%s>", m_szFile);
      break;
    }
    if (!FileLockTimed(iFd)) {
      OSLOG(OS_LOG_ERROR, "sync>>> flock failed...<%s>", m_szFile);
      break;
    }
    if (MapFile(iFd) != OS_STS_SUCCESS || InitLockAndCondition(true) != OS_STS_SUCCESS) break;
    if (Lock() != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "sync>>> Lock failed...");
      break;
    }
    m_possyncgroup->ossyncpublic.u64Size = SYNC_BLOCK_SIZE;
    m_possyncgroup->ossyncpublic.u64OsSyncStruct = m_eossyncstruct;
    EOSSTS eosstsReg = RegisterObject(OS_SYNCMODE_CREATE, a_eossynctype, m_szName);
    Unlock();
    if (eosstsReg != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "sync>>> RegisterObject failed...");
      break;
    }
    m_pfile = fdopen(iFd, "r+");
    if (!m_pfile) {
      OSLOG(OS_LOG_ERROR, "sync>>> fopen failed...<%s>", m_szFile);
      break;
    }
    const int iLinked = OsFsLinkAt(Dir(), LeafName(szTemp), Dir(), LeafName(m_szFile));
    if (iLinked == 0) {
      eossts = OS_STS_SUCCESS;
    } else if (iLinked == -EEXIST) {
      eossts = OS_STS_EXISTS;
    } else {
      OSLOG(OS_LOG_ERROR, "sync>>> link failed...<%s> <%s>", szTemp, m_szFile);
    }
  } while (false);
  OsFsRemoveAt(Dir(), LeafName(szTemp));
  if (eossts == OS_STS_SUCCESS) {
    *a_piFd = iFd;
    return eossts;
  }
  ForgetBlock();
  if (m_pfile) {
    fclose(m_pfile);
    m_pfile = nullptr;
  } else {
    close(iFd);
  }
  return eossts;
}

// Registers this object as creator of its member in an existing group file
// (locked by the caller). With no live user left in it, the lock and the
// condition left by ended processes are made anew.
EOSSTS COsSyncImpl::JoinGroup(EOSSYNCTYPE a_eossynctype, int a_iFd) {
  if (MapFile(a_iFd) != OS_STS_SUCCESS) return OS_STS_FAIL;
  if (!RemoveStaleObjectsAndFlags(true) && InitLockAndCondition(true) != OS_STS_SUCCESS) return OS_STS_FAIL;
  if (Lock() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "sync>>> Lock failed...");
    return OS_STS_FAIL;
  }
  OsSyncPublic* ppublic = &m_possyncgroup->ossyncpublic;
  if (!ppublic->u64OsSyncStruct) {
    ppublic->u64Size = SYNC_BLOCK_SIZE;
    ppublic->u64OsSyncStruct = m_eossyncstruct;
  }
  EOSSTS eosstsReg = RegisterObject(OS_SYNCMODE_CREATE, a_eossynctype, m_szName);
  Unlock();
  if (eosstsReg != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "sync>>> RegisterObject failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// Gives a group member its own name: a hard link to the group file.
EOSSTS COsSyncImpl::LinkMember(EOSSYNCTYPE a_eossynctype) {
  // The member's name lies beside the group file, in the same held folder.
  char szFolder[SYNC_TEXT];
  COsString::SStrCpy(szFolder, sizeof(szFolder), m_szFile);
  szFolder[LeafName(szFolder) - szFolder] = 0;
  bool blOk = COsString::SStrPrintf(m_szLink, sizeof(m_szLink), "%s%s%s", szFolder, MemberPrefix(a_eossynctype),
                                    m_szName) > 0;
  if (blOk) {
    OSLOG(OS_LOG_DEBUG, "sync>>> linking <%s> to <%s>", m_szLink, m_szFile);
    OsFsRemoveAt(Dir(), LeafName(m_szLink));
    blOk = OsFsLinkAt(Dir(), LeafName(m_szFile), Dir(), LeafName(m_szLink)) == 0;
  }
  if (blOk) return OS_STS_SUCCESS;
  OSLOG(OS_LOG_ERROR, "sync>>> link failed...<%s> <%s>", m_szFile, m_szLink);
  OSLOG(OS_LOG_ERROR, "sync>>> CreateGnuLink failed...");
  m_szLink[0] = 0;
  return OS_STS_FAIL;
}

// Gives back this object's record (and a mutex it holds); the caller holds the
// file lock. The last user of a member removes the member's name, the last
// user of a block the block's name, each only while it still leads here.
void COsSyncImpl::ReleaseRecord() {
  if (Lock() != OS_STS_SUCCESS) return;
  OsSyncPublic* ppublic = &m_possyncgroup->ossyncpublic;
  OsSyncObject* pobject = &ppublic->aossyncobject[m_iObject];
  uint64_t u64Flag = pobject->u64FlagIndex;
  if (pobject->u64Pid == (uint64_t)getpid() && pobject->u64Object == (uint64_t)(uintptr_t)this) {
    if (u64Flag < SYNC_FLAGS) {
      OsSyncFlag* pflag = &ppublic->aossyncflag[u64Flag];
      LockManager(OS_SYNCLOCKMANAGER_UNLOCK, m_iObject, (int)u64Flag);
      if (pflag->u64ReferenceCount) pflag->u64ReferenceCount--;
      if (!pflag->u64ReferenceCount) memset(pflag, 0, sizeof(*pflag));
    }
    memset(pobject, 0, sizeof(*pobject));
  }
  if (m_eossyncstruct != OS_SYNCSTRUCT_UNNAMED && m_pfile) {
    RemoveStaleObjectsAndFlags(false);
    bool blMemberFree = u64Flag >= SYNC_FLAGS || !ppublic->aossyncflag[u64Flag].u64ReferenceCount;
    bool blBlockFree = true;
    for (int i = 0; i < SYNC_OBJECTS; i++) blBlockFree = blBlockFree && !ppublic->aossyncobject[i].u64OsSyncMode;
    int iFd = fileno(m_pfile);
    // The member's own name: the link of a group member, else the file.
    const char* szMember = *m_szLink ? m_szLink : (m_eossyncstruct == OS_SYNCSTRUCT_GROUP ? "" : m_szFile);
    if (blBlockFree)
      RemoveNames(iFd, Dir());
    else if (blMemberFree && *szMember && StillLinked(iFd, Dir(), szMember))
      OsFsRemoveAt(Dir(), LeafName(szMember));
  }
  Unlock();
}

// ---- Tables ------------------------------------------------------------------

bool COsSyncImpl::RemoveStaleObjectsAndFlags(bool a_blCheckOnly) {
  OsSyncPublic* ppublic = &m_possyncgroup->ossyncpublic;
  bool blAlive = false;
  for (int i = 0; i < SYNC_OBJECTS; i++) {
    OsSyncObject* pobject = &ppublic->aossyncobject[i];
    if (!pobject->u64Pid || !pobject->u64Tid || !pobject->u64Object) {
      if (!a_blCheckOnly) memset(pobject, 0, sizeof(*pobject));
      continue;
    }
    bool blSeen = false;
    for (int j = 0; j < i && !blSeen; j++) {
      const OsSyncObject* pother = &ppublic->aossyncobject[j];
      blSeen = pother->u64Pid == pobject->u64Pid && pother->u64Tid == pobject->u64Tid && pother->u64Object;
    }
    if (blSeen) {
      blAlive = true;
      continue;
    }
    if (IsPidThreadRunning(pobject->u64Pid, pobject->u64Tid)) {
      blAlive = true;
      if (a_blCheckOnly) return true;
    } else if (!a_blCheckOnly) {
      memset(pobject, 0, sizeof(*pobject));
    }
  }
  if (a_blCheckOnly) return false;
  for (int f = 0; f < SYNC_FLAGS; f++) {
    uint64_t u64Count = 0;
    for (int i = 0; i < SYNC_OBJECTS; i++)
      if (ppublic->aossyncobject[i].u64OsSyncMode && ppublic->aossyncobject[i].u64FlagIndex == (uint64_t)f)
        u64Count++;
    if (u64Count)
      ppublic->aossyncflag[f].u64ReferenceCount = u64Count;
    else
      memset(&ppublic->aossyncflag[f], 0, sizeof(OsSyncFlag));
  }
  return blAlive;
}

EOSSTS COsSyncImpl::RegisterObject(EOSSYNCMODE a_eossyncmode, EOSSYNCTYPE a_eossynctype, const char* a_szName) {
  OsSyncPublic* ppublic = &m_possyncgroup->ossyncpublic;
  RemoveStaleObjectsAndFlags(false);
  m_iObject = -1;
  if (a_eossyncmode != OS_SYNCMODE_CREATE && a_eossyncmode != OS_SYNCMODE_OPEN) {
    OSLOG(OS_LOG_ASSERT, "sync>>> unrecognized a_eossyncmode...%d", (int)a_eossyncmode);
    return OS_STS_FAIL;
  }
  // The live member of this type and name, if any.
  int iFlag = -1;
  for (int i = 0; i < SYNC_OBJECTS && iFlag < 0; i++) {
    const OsSyncObject* pobject = &ppublic->aossyncobject[i];
    if (!pobject->u64Pid || !pobject->u64Tid || !pobject->u64Object || pobject->u64FlagIndex >= SYNC_FLAGS) continue;
    const OsSyncFlag* pflag = &ppublic->aossyncflag[pobject->u64FlagIndex];
    if (pflag->u64OsSyncType == a_eossynctype && strncmp(pflag->szName, a_szName, SYNC_TEXT - 1) == 0)
      iFlag = (int)pobject->u64FlagIndex;
  }
  if (a_eossyncmode == OS_SYNCMODE_CREATE && iFlag >= 0) {
    OSLOG(OS_LOG_ERROR, "sync>>> <%s> already exists...", a_szName);
    return OS_STS_EXISTS;
  }
  if (a_eossyncmode == OS_SYNCMODE_OPEN && iFlag < 0) {
    OSLOG(OS_LOG_ERROR, "sync>>> <%s> not found...", a_szName);
    return OS_STS_FILENOTFOUND;
  }
  int iObject = -1;
  for (int i = 0; i < SYNC_OBJECTS && iObject < 0; i++)
    if (!ppublic->aossyncobject[i].u64OsSyncMode) iObject = i;
  if (iObject < 0) {
    OSLOG(OS_LOG_ERROR, "sync>>> no room for a new object...<%s>", a_szName);
    return OS_STS_NOMEMORY;
  }
  if (a_eossyncmode == OS_SYNCMODE_CREATE) {
    for (int f = 0; f < SYNC_FLAGS && iFlag < 0; f++)
      if (!ppublic->aossyncflag[f].u64ReferenceCount) iFlag = f;
    if (iFlag < 0) {
      OSLOG(OS_LOG_ERROR, "sync>>> no room for a new flag...<%s>", a_szName);
      return OS_STS_NOMEMORY;
    }
    OsSyncFlag* pflag = &ppublic->aossyncflag[iFlag];
    memset(pflag, 0, sizeof(*pflag));
    pflag->u64OsSyncType = a_eossynctype;
    COsString::SStrNcpy(pflag->szName, sizeof(pflag->szName), a_szName, SYNC_TEXT - 1);
  }
  OsSyncObject* pobject = &ppublic->aossyncobject[iObject];
  pobject->u64OsSyncMode = a_eossyncmode;
  pobject->u64Pid = (uint64_t)getpid();
  pobject->u64Tid = KernelTid();
  pobject->u64Object = (uint64_t)(uintptr_t)this;
  pobject->u64FlagIndex = (uint64_t)iFlag;
  m_iObject = iObject;
  ppublic->aossyncflag[iFlag].u64ReferenceCount++;
  OSLOG(OS_LOG_DEBUG, "sync>>> RegisterObject(%d,%d,%s)", (int)a_eossyncmode, (int)a_eossynctype, a_szName);
  OSLOG(OS_LOG_DEBUG, "sync>>> iObject=%d", iObject);
  OSLOG(OS_LOG_DEBUG, "sync>>> iFlagIndex=%d", iFlag);
  return OS_STS_SUCCESS;
}

EOSSTS COsSyncImpl::LockManager(EOSSYNCLOCKMANAGER a_eossynclockmanager, int a_iObject, int a_iFlagIndex) {
  if (a_iFlagIndex < 0 || a_iFlagIndex >= SYNC_FLAGS) {
    OSLOG(OS_LOG_ASSERT, "sync>>> a_iFlagIndex out of range...%d", a_iFlagIndex);
    return OS_STS_FAIL;
  }
  OsSyncFlag* pflag = &m_possyncgroup->ossyncpublic.aossyncflag[a_iFlagIndex];
  switch (a_eossynclockmanager) {
    case OS_SYNCLOCKMANAGER_LOCK: {
      if (m_ablHeld[a_iFlagIndex]) return OS_STS_SUCCESS;
      if (pflag->vu64Mutex) {
        RemoveStaleObjectsAndFlags(false);
        uint64_t u64Owner = pflag->vu64Mutex;
        if (u64Owner < 1 || u64Owner > SYNC_OBJECTS) return OS_STS_BUSY;
        if (m_possyncgroup->ossyncpublic.aossyncobject[u64Owner - 1].u64Pid) return OS_STS_BUSY;
      }
      pflag->vu64Mutex = (uint64_t)a_iObject + 1;
      m_ablHeld[a_iFlagIndex] = true;
      return OS_STS_SUCCESS;
    }
    case OS_SYNCLOCKMANAGER_UNLOCK:
      if (m_ablHeld[a_iFlagIndex]) {
        pflag->vu64Mutex = 0;
        m_ablHeld[a_iFlagIndex] = false;
      }
      return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ASSERT, "sync>>> unrecognized a_eossynclockmanager...%d", (int)a_eossynclockmanager);
  return OS_STS_FAIL;
}

// ---- Create and open -----------------------------------------------------------

EOSSTS COsSyncImpl::Create(EOSSYNCTYPE a_eossynctype, const char* a_szName, const char* a_szGroup,
                           OnName a_onname) {
  OSLOG(OS_LOG_DEBUG, "sync>>> Create(%s,%s,%s,%d)", TypeText(a_eossynctype), a_szName ? a_szName : "null",
        a_szGroup ? a_szGroup : "null", (int)a_onname);
  bool blNamed = a_szName && *a_szName;
  bool blGroup = a_szGroup && *a_szGroup;
  if (blGroup && !blNamed) {
    OSLOG(OS_LOG_ASSERT, "sync>>> cannot specify a group for an unnamed event...");
    return OS_STS_FAIL;
  }
  if (a_eossynctype == OS_SYNCTYPE_MUTEX && !blNamed) {
    OSLOG(OS_LOG_ASSERT, "sync>>> a mutex must have a name...");
    return OS_STS_FAIL;
  }
  if (m_eossyncmode != OS_SYNCMODE_UNDEFINED) {
    OSLOG(OS_LOG_ASSERT, "sync>>> this object is already in use...");
    return OS_STS_FAIL;
  }
  if ((blNamed && !SafeName(a_szName)) || (blGroup && !SafeName(a_szGroup))) {
    OSLOG(OS_LOG_ASSERT, "sync>>> bad name...<%s> <%s>", blNamed ? a_szName : "", blGroup ? a_szGroup : "");
    return OS_STS_FAIL;
  }

  m_eossyncmode = OS_SYNCMODE_CREATE;
  m_eossynctype = a_eossynctype;
  m_blOwner = false;
  m_u64Tid = KernelTid();
  COsString::SStrCpy(m_szName, sizeof(m_szName), blNamed ? a_szName : "");
  COsString::SStrCpy(m_szGroup, sizeof(m_szGroup), blGroup ? a_szGroup : "");
  m_eossyncstruct = blGroup ? OS_SYNCSTRUCT_GROUP : (blNamed ? OS_SYNCSTRUCT_NAMED : OS_SYNCSTRUCT_UNNAMED);
  pthread_mutexattr_init(&m_pthreadmutexattr);
  pthread_condattr_init(&m_pthreadcondattr);
  m_blAttrs = true;

  if (m_eossyncstruct == OS_SYNCSTRUCT_UNNAMED) {
    m_possyncgroup = (OsSyncGroup*)calloc(1, SYNC_BLOCK_SIZE);
    EOSSTS eossts = OS_STS_FAIL;
    if (!m_possyncgroup) {
      OSLOG(OS_LOG_ERROR, "sync>>> calloc failed...");
    } else if (InitLockAndCondition(false) == OS_STS_SUCCESS) {
      m_ppthreadmutex = &m_possyncgroup->ossyncprivate.pthreadmutext;
      if (Lock() != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "sync>>> Lock failed...");
      } else {
        m_possyncgroup->ossyncpublic.u64Size = SYNC_BLOCK_SIZE;
        m_possyncgroup->ossyncpublic.u64OsSyncStruct = OS_SYNCSTRUCT_UNNAMED;
        eossts = RegisterObject(OS_SYNCMODE_CREATE, OS_SYNCTYPE_EVENT, "");
        if (eossts != OS_STS_SUCCESS) {
          OSLOG(OS_LOG_ERROR, "sync>>> RegisterObject failed...");
          eossts = OS_STS_FAIL;
        }
        Unlock();
      }
    }
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "sync>>> Create failed...");
      Close();
      return OS_STS_FAIL;
    }
    m_blOwner = true;
    return OS_STS_SUCCESS;
  }

  // Shared between processes; robust so that a dead holder cannot wedge it.
  if (pthread_mutexattr_setpshared(&m_pthreadmutexattr, PTHREAD_PROCESS_SHARED) != 0 ||
      pthread_mutexattr_setrobust(&m_pthreadmutexattr, PTHREAD_MUTEX_ROBUST) != 0 ||
      pthread_condattr_setpshared(&m_pthreadcondattr, PTHREAD_PROCESS_SHARED) != 0) {
    OSLOG(OS_LOG_ERROR, "sync>>> pthread_mutexattr_setpshared failed...");
    Close();
    return OS_STS_FAIL;
  }

  bool blOk = m_eossyncstruct == OS_SYNCSTRUCT_GROUP
                  ? BuildBlockPath(m_szFile, sizeof(m_szFile), "group_", m_szGroup)
                  : BuildBlockPath(m_szFile, sizeof(m_szFile), MemberPrefix(a_eossynctype), m_szName);
  if (!blOk) {
    OSLOG(OS_LOG_ERROR, "sync>>> fopen failed...<%s>", m_szFile);
    OSLOG(OS_LOG_ERROR, "sync>>> Create failed...");
    Close();
    return OS_STS_FAIL;
  }
  int iFd = -1;
  if (a_onname == OnName::REPLACE && m_eossyncstruct == OS_SYNCSTRUCT_NAMED && OpenLocked(&iFd) == OS_STS_SUCCESS) {
    // The name leaves the old block under its lock; its users keep their mappings.
    OsFsRemoveAt(Dir(), LeafName(m_szFile));
    close(iFd);
    iFd = -1;
  }
  // Join the block under the name, or build one when there is none; a block
  // that another creator links in first is joined. A refusing create only
  // builds one: link() is the one test that no other process (of any user)
  // can pass at the same time.
  const bool blRefuse = a_onname == OnName::REFUSE && m_eossyncstruct == OS_SYNCSTRUCT_NAMED;
  EOSSTS eossts = OS_STS_FAIL;
  for (int i = 0; i < SYNC_ATTEMPTS; i++) {
    eossts = blRefuse ? OS_STS_FILENOTFOUND : OpenLocked(&iFd);
    if (eossts == OS_STS_SUCCESS) {
      m_pfile = fdopen(iFd, "r+");
      if (!m_pfile) {
        OSLOG(OS_LOG_ERROR, "sync>>> fopen failed...<%s>", m_szFile);
        close(iFd);
        eossts = OS_STS_FAIL;
      } else if (m_eossyncstruct == OS_SYNCSTRUCT_NAMED) {
        eossts = JoinExisting(a_eossynctype, iFd);
      } else {
        eossts = JoinGroup(a_eossynctype, iFd);
      }
      break;
    }
    if (eossts != OS_STS_FILENOTFOUND) break;
    eossts = MakeBlockFile(a_eossynctype, &iFd);
    if (eossts != OS_STS_EXISTS || blRefuse) break;
  }
  if (eossts == OS_STS_SUCCESS && m_eossyncstruct == OS_SYNCSTRUCT_GROUP) eossts = LinkMember(a_eossynctype);
  if (m_pfile) flock(fileno(m_pfile), LOCK_UN);
  if (eossts != OS_STS_SUCCESS) {
    const bool blHeld = blRefuse && eossts == OS_STS_EXISTS;
    if (!blHeld) OSLOG(OS_LOG_ERROR, "sync>>> Create failed...");
    Close();
    return blHeld ? OS_STS_EXISTS : OS_STS_FAIL;
  }
  m_blOwner = true;
  return OS_STS_SUCCESS;
}

EOSSTS COsSyncImpl::Open(EOSSYNCTYPE a_eossynctype, const char* a_szName) {
  OSLOG(OS_LOG_DEBUG, "sync>>> Open(%s,%s)", TypeText(a_eossynctype), a_szName ? a_szName : "null");
  if (!a_szName || !*a_szName) {
    OSLOG(OS_LOG_ASSERT, "sync>>> a_szName is null or empty...");
    return OS_STS_FAIL;
  }
  if (m_eossyncmode != OS_SYNCMODE_UNDEFINED) {
    OSLOG(OS_LOG_ASSERT, "sync>>> this object is already in use...");
    return OS_STS_FAIL;
  }
  if (!SafeName(a_szName)) {
    OSLOG(OS_LOG_ASSERT, "sync>>> bad name...<%s> <%s>", a_szName, "");
    return OS_STS_FAIL;
  }
  m_eossyncmode = OS_SYNCMODE_OPEN;
  m_eossynctype = a_eossynctype;
  m_blOwner = false;
  m_u64Tid = KernelTid();
  COsString::SStrCpy(m_szName, sizeof(m_szName), a_szName);
  m_eossyncstruct = OS_SYNCSTRUCT_NAMED;

  int iFd = -1;
  bool blOk = BuildBlockPath(m_szFile, sizeof(m_szFile), MemberPrefix(a_eossynctype), m_szName);
  OSLOG(OS_LOG_DEBUG, "sync>>> opening %s", m_szFile);
  EOSSTS eossts = blOk ? OpenLocked(&iFd) : OS_STS_FILENOTFOUND;
  if (eossts == OS_STS_FILENOTFOUND) OSLOG(OS_LOG_ERROR, "sync>>> fopen failed...<%s>", m_szFile);
  if (eossts == OS_STS_SUCCESS) {
    m_pfile = fdopen(iFd, "r+");
    if (!m_pfile) {
      OSLOG(OS_LOG_ERROR, "sync>>> fopen failed...<%s>", m_szFile);
      close(iFd);
      eossts = OS_STS_FAIL;
    } else {
      eossts = JoinExisting(a_eossynctype, iFd);
      flock(iFd, LOCK_UN);
    }
  }
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "sync>>> Open failed...");
    Close();
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// ---- Wait, set, release --------------------------------------------------------------

EOSSTS COsSyncImpl::Wait(unsigned int a_u32Milliseconds, char* a_szName, size_t a_sizetName) {
  if (a_szName && !a_sizetName) {
    OSLOG(OS_LOG_ASSERT, "sync>>> a_sizetName is 0 with a non-null a_szName...");
    return OS_STS_FAIL;
  }
  if (m_eossyncmode == OS_SYNCMODE_UNDEFINED || !m_possyncgroup) {
    OSLOG(OS_LOG_ASSERT, "sync>>> must create/open first...");
    return OS_STS_FAIL;
  }
  struct timespec tsDeadline;
  SyncDeadline(&tsDeadline, a_u32Milliseconds);
  if (Lock() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "sync>>> Lock failed...");
    return OS_STS_FAIL;
  }
  CSyncBlockGuard guard(this);
  OsSyncPublic* ppublic = &m_possyncgroup->ossyncpublic;
  OsSyncFlag* pown = OwnFlag();
  if (!pown) return OS_STS_FAIL;
  int iOwn = (int)(pown - ppublic->aossyncflag);
  bool blCreator = m_eossyncmode == OS_SYNCMODE_CREATE;

  bool blPolling = m_u64WatchPid || pown->u64OsSyncType == OS_SYNCTYPE_MUTEX;
  for (int f = 0; f < SYNC_FLAGS && blCreator && !blPolling; f++)
    blPolling = ppublic->aossyncflag[f].u64OsSyncType == OS_SYNCTYPE_MUTEX;

  // Immediate check of the own member.
  switch (pown->u64OsSyncType) {
    case OS_SYNCTYPE_EVENT:
      if (pown->vi64Condition) {
        pown->vi64Condition = 0;
        CopyName(pown, a_szName, a_sizetName);
        return OS_STS_SUCCESS;
      }
      break;
    case OS_SYNCTYPE_MUTEX:
      pown->vi64Condition = 0;
      if (LockManager(OS_SYNCLOCKMANAGER_LOCK, m_iObject, iOwn) == OS_STS_SUCCESS) {
        CopyName(pown, a_szName, a_sizetName);
        return OS_STS_SUCCESS;
      }
      break;
    case OS_SYNCTYPE_UNDEFINED:
      OSLOG(OS_LOG_DEBUG, "sync>>> undefined aeosynctype (can happen on shutdown)...");
      return OS_STS_FAIL;
    default:
      OSLOG(OS_LOG_ASSERT, "sync>>> unrecognized aeosynctype...%d", (int)pown->u64OsSyncType);
      return OS_STS_FAIL;
  }

  if (!blPolling) {
    bool blTimedOut = false;
    for (;;) {
      // A creator answers for every member of its group (the last one set),
      // also for signals given before the wait began; an opener for its own.
      OsSyncFlag* pfound = nullptr;
      if (blCreator) {
        for (int f = 0; f < SYNC_FLAGS; f++)
          if (ppublic->aossyncflag[f].vi64Condition) pfound = &ppublic->aossyncflag[f];
      } else if (pown->vi64Condition) {
        pfound = pown;
      }
      if (pfound) {
        if (pfound->u64OsSyncType != OS_SYNCTYPE_EVENT) {
          OSLOG(OS_LOG_ASSERT, "sync>>> unrecognized aeosynctype...%d", (int)pfound->u64OsSyncType);
          return OS_STS_FAIL;
        }
        pfound->vi64Condition = 0;
        CopyName(pfound, a_szName, a_sizetName);
        return OS_STS_SUCCESS;
      }
      // A signal given as the wait timed out is still taken.
      if (blTimedOut) return OS_STS_TIMEOUT;
      int iRc = WaitWoken(&tsDeadline);
      if (iRc == EDEADLK) {
        guard.Forget();
        return OS_STS_FAIL;
      }
      blTimedOut = iRc == ETIMEDOUT;
      if (iRc != 0 && !blTimedOut) {
        OSLOG(OS_LOG_ASSERT, "sync>>> unexpected status, assuming the thread is dead...%d", iRc);
        return OS_STS_FAIL;
      }
      if (!m_possyncgroup) {
        OSLOG(OS_LOG_ASSERT, "sync>>> NULL m_possyncgroup - it appears that the thread is dead...");
        guard.Release();
        return OS_STS_FAIL;
      }
    }
  }

  // Polling: wake at least once a second to look for dead owners and peers.
  // The deadline is looked at only after the object, so a wake-up that comes
  // late still takes what it was woken for.
  bool blOwnSeen = false;
  bool blPolled = false;  // the last wait ended at a poll time-out
  for (;;) {
    OsSyncFlag* pfound = nullptr;
    if (blCreator) {
      for (int f = 0; f < SYNC_FLAGS && !pfound; f++)
        if (ppublic->aossyncflag[f].vi64Condition) pfound = &ppublic->aossyncflag[f];
    } else if (pown->vi64Condition || blOwnSeen) {
      blOwnSeen = true;
      pfound = pown;
    }
    if (pfound) {
      pfound->vi64Condition = 0;
      bool blTaken = true;
      if (pfound->u64OsSyncType == OS_SYNCTYPE_MUTEX)
        blTaken =
            LockManager(OS_SYNCLOCKMANAGER_LOCK, m_iObject, (int)(pfound - ppublic->aossyncflag)) == OS_STS_SUCCESS;
      if (blTaken) {
        CopyName(pfound, a_szName, a_sizetName);
        return OS_STS_SUCCESS;
      }
    }
    bool blPassed = Passed(&tsDeadline);
    if (blPolled) {
      if (!blPassed && m_u64WatchPid && !IsPidThreadRunning(m_u64WatchPid, 0)) {
        OSLOG(OS_LOG_DEBUG, "sync>>> our process died...%llu %ld", (unsigned long long)m_u64WatchPid,
              (long)getpid());
        return OS_STS_GONE;
      }
      RemoveStaleObjectsAndFlags(false);
      for (int f = 0; f < SYNC_FLAGS; f++) {
        OsSyncFlag* pflag = &ppublic->aossyncflag[f];
        if (pflag->u64OsSyncType != OS_SYNCTYPE_MUTEX || (!blCreator && pflag != pown)) continue;
        if (LockManager(OS_SYNCLOCKMANAGER_LOCK, m_iObject, f) == OS_STS_SUCCESS) {
          CopyName(pflag, a_szName, a_sizetName);
          return OS_STS_SUCCESS;
        }
      }
    }
    if (blPassed) return OS_STS_TIMEOUT;
    struct timespec tsPoll;
    clock_gettime(CLOCK_REALTIME, &tsPoll);
    tsPoll.tv_sec += 1;
    tsPoll.tv_nsec = 0;
    int iRc = WaitWoken(&tsPoll);
    if (iRc == EDEADLK) {
      guard.Forget();
      return OS_STS_FAIL;
    }
    blPolled = iRc == ETIMEDOUT;
    if (iRc != 0 && !blPolled) {
      OSLOG(OS_LOG_ASSERT, "sync>>> unexpected status, assuming the thread is dead...%d", iRc);
      return OS_STS_FAIL;
    }
  }
}

bool COsSyncImpl::StoreCondition(int64_t a_i64Value, bool* a_pblOwn) {
  if (m_eossyncmode == OS_SYNCMODE_UNDEFINED || !m_possyncgroup) {
    OSLOG(OS_LOG_ASSERT, "sync>>> must create/open first...");
    return false;
  }
  if (Lock() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "sync>>> Lock failed...");
    return false;
  }
  OsSyncFlag* pown = OwnFlag();
  if (pown) pown->vi64Condition = a_i64Value;
  Unlock();
  *a_pblOwn = pown != nullptr;
  return true;
}

EOSSTS COsSyncImpl::Set() {
  bool blOwn = false;
  if (!StoreCondition(1, &blOwn)) return OS_STS_FAIL;
  Wake();
  if (pthread_cond_broadcast(&m_possyncgroup->ossyncprivate.pthreadcondt) != 0) {
    OSLOG(OS_LOG_ERROR, "sync>>> pthread_cond_broadcast failed...");
    return OS_STS_FAIL;
  }
  return blOwn ? OS_STS_SUCCESS : OS_STS_FAIL;
}

EOSSTS COsSyncImpl::Reset() {
  bool blOwn = false;
  return StoreCondition(0, &blOwn) ? OS_STS_SUCCESS : OS_STS_FAIL;
}

EOSSTS COsSyncImpl::Release(const char* a_szName) {
  if (!a_szName || !*a_szName) {
    OSLOG(OS_LOG_ASSERT, "sync>>> a_szName is null...");
    return OS_STS_FAIL;
  }
  if (m_eossyncstruct == OS_SYNCSTRUCT_UNNAMED) {
    OSLOG(OS_LOG_ASSERT, "sync>>> must be a named or in a group...");
    return OS_STS_FAIL;
  }
  OsSyncFlag* pown = OwnFlag();
  if (!pown || pown->u64OsSyncType != OS_SYNCTYPE_MUTEX) {
    OSLOG(OS_LOG_ASSERT, "sync>>> bad eossynctype...%d", pown ? (int)pown->u64OsSyncType : 0);
    return OS_STS_FAIL;
  }
  if (Lock() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "sync>>> Lock failed...");
    return OS_STS_FAIL;
  }
  if (LockManager(OS_SYNCLOCKMANAGER_UNLOCK, m_iObject, (int)(pown - m_possyncgroup->ossyncpublic.aossyncflag)) !=
      OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "sync>>> LockManager unlock failed...");
  pown->vi64Condition = 1;
  Unlock();
  Wake();
  if (pthread_cond_broadcast(&m_possyncgroup->ossyncprivate.pthreadcondt) != 0) {
    OSLOG(OS_LOG_ERROR, "sync>>> pthread_cond_broadcast failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsSyncImpl::IncludeProcessId(uint64_t a_u64Pid) {
  if (!a_u64Pid) {
    m_u64WatchPid = 0;
    return OS_STS_SUCCESS;
  }
  m_u64WatchPid = a_u64Pid;
  if (IsPidThreadRunning(a_u64Pid, 0)) {
    OSLOG(OS_LOG_DEBUG, "sync>>> watching pid %llu %ld", (unsigned long long)a_u64Pid, (long)getpid());
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ERROR, "sync>>> there is no process with that pid...%llu", (unsigned long long)a_u64Pid);
  m_u64WatchPid = 0;
  return OS_STS_FAIL;
}

void COsSyncImpl::Close() {
  if (m_possyncgroup)
    OSLOG(OS_LOG_INFO, "sync>>> Close...%p (%s) (%s)", (void*)this, m_szFile, m_szLink);
  if (m_possyncgroup && m_iObject >= 0 && m_iObject < SYNC_OBJECTS) {
    // Every user gives its record back at once: left for the sweep, the
    // records of a long-lived thread that opens and closes again and again
    // would fill the table, and the name would outlive its last user.
    int iFd = m_pfile ? fileno(m_pfile) : -1;
    bool blLocked = iFd >= 0 && FileLockTimed(iFd);
    ReleaseRecord();
    if (blLocked) flock(iFd, LOCK_UN);
  }
  if (m_possyncgroup && m_eossyncstruct == OS_SYNCSTRUCT_UNNAMED) {
    pthread_cond_destroy(&m_possyncgroup->ossyncprivate.pthreadcondt);
    pthread_mutex_destroy(&m_possyncgroup->ossyncprivate.pthreadmutext);
    free(m_possyncgroup);
    m_possyncgroup = nullptr;
  }
  ForgetBlock();
  if (m_pfile) fclose(m_pfile);
  if (m_blAttrs) {
    pthread_mutexattr_destroy(&m_pthreadmutexattr);
    pthread_condattr_destroy(&m_pthreadcondattr);
  }
  memset(this, 0, sizeof(*this));
  m_iObject = -1;
  errno = 0;
}

// ---- Dumps ---------------------------------------------------------------------------

namespace {

bool LogFolderPath(char* a_szPath, size_t a_sizetPath, const char* a_szFile) {
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : "";
  if (!szLog) szLog = "";
  size_t sizetLog = strlen(szLog);
  const char* szSep = (sizetLog && szLog[sizetLog - 1] != '/') ? "/" : "";
  int iLen = snprintf(a_szPath, a_sizetPath, "%s%s%s", szLog, szSep, a_szFile);
  return iLen > 0 && (size_t)iLen < a_sizetPath;
}

// The dump file a_szFile of the log folder (the held one through its
// descriptor), made or cut to nothing, never through a link; null when it
// cannot be had.
FILE* OpenDumpFile(const char* a_szFile) {
  char szPath[SYNC_TEXT];
  OsFsCallerDir dir;
  if (!LogFolderPath(szPath, sizeof(szPath), a_szFile) || OsLogFolderOpenFileDir(szPath, &dir) != 0) return nullptr;
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, O_WRONLY | O_TRUNC, OS_FSFILE_CREATE, 0666);
  close(dir.iDir);
  FILE* pfile = iFd >= 0 ? fdopen(iFd, "w") : nullptr;
  if (!pfile && iFd >= 0) close(iFd);
  return pfile;
}

}  // namespace

EOSSTS COsSync::Dump() {
  FILE* pfile = OpenDumpFile("ossync.txt");
  if (!pfile) {
    OSLOG(OS_LOG_ERROR, "sync>>> unable to dump ossync.txt file...");
    return OS_STS_FAIL;
  }
  static const char s_szTilde[] = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n";
  fprintf(pfile, "OsSyncObject(%d)\r\n%s", (int)sizeof(OsSyncObject), s_szTilde);
  fprintf(pfile, "u64OsSyncMode........%5d %5d\r\n", (int)offsetof(OsSyncObject, u64OsSyncMode), 8);
  fprintf(pfile, "u64Pid...............%5llu %5d\r\n", (unsigned long long)offsetof(OsSyncObject, u64Pid), 8);
  fprintf(pfile, "u64Tid...............%5llu %5d\r\n", (unsigned long long)offsetof(OsSyncObject, u64Tid), 8);
  fprintf(pfile, "u64Object............%5d %5d\r\n", (int)offsetof(OsSyncObject, u64Object), 8);
  fprintf(pfile, "u64FlagIndex.........%5d %5d\r\n\r\n", (int)offsetof(OsSyncObject, u64FlagIndex), 8);
  fprintf(pfile, "OsSyncFlag(%d)\r\n%s", (int)sizeof(OsSyncFlag), s_szTilde);
  fprintf(pfile, "u64OsSyncType........%5d %5d\r\n", (int)offsetof(OsSyncFlag, u64OsSyncType), 8);
  fprintf(pfile, "szName...............%5d %5d\r\n", (int)offsetof(OsSyncFlag, szName), (int)SYNC_TEXT);
  fprintf(pfile, "u64ReferenceCount....%5d %5d\r\n", (int)offsetof(OsSyncFlag, u64ReferenceCount), 8);
  fprintf(pfile, "vi64Condition........%5d %5d\r\n", (int)offsetof(OsSyncFlag, vi64Condition), 8);
  fprintf(pfile, "vi64ManualReset......%5d %5d\r\n", (int)offsetof(OsSyncFlag, vi64ManualReset), 8);
  fprintf(pfile, "vu64Mutex............%5d %5d\r\n\r\n", (int)offsetof(OsSyncFlag, vu64Mutex), 8);
  fprintf(pfile, "OsSyncPublic(%d)\r\n%s", (int)sizeof(OsSyncPublic), s_szTilde);
  fprintf(pfile, "u64Size..............%5d %5d\r\n", (int)offsetof(OsSyncPublic, u64Size), 8);
  fprintf(pfile, "u64OsSyncStruct......%5d %5d\r\n", (int)offsetof(OsSyncPublic, u64OsSyncStruct), 8);
  fprintf(pfile, "aossyncobject........%5d %5d [%d][%d]\r\n", (int)offsetof(OsSyncPublic, aossyncobject),
          (int)sizeof(OsSyncObject) * SYNC_OBJECTS, SYNC_OBJECTS, (int)sizeof(OsSyncObject));
  fprintf(pfile, "aossyncflag..........%5d %5d [%d][%d]\r\n\r\n", (int)offsetof(OsSyncPublic, aossyncflag),
          (int)sizeof(OsSyncFlag) * SYNC_FLAGS, SYNC_FLAGS, (int)sizeof(OsSyncFlag));
  fprintf(pfile, "OsSyncPrivate(%d)\r\n%s", (int)sizeof(OsSyncPrivate), s_szTilde);
  fprintf(pfile, "pthreadmutext........%5d %5d\r\n", (int)offsetof(OsSyncPrivate, pthreadmutext),
          (int)sizeof(pthread_mutex_t));
  fprintf(pfile, "pthreadcondt.........%5d %5d\r\n\r\n", (int)offsetof(OsSyncPrivate, pthreadcondt),
          (int)sizeof(pthread_cond_t));
  fprintf(pfile, "OsSyncGroup(%d)\r\n%s", (int)sizeof(OsSyncGroup), s_szTilde);
  fprintf(pfile, "ossyncpublic.........%5d %5d\r\n", (int)offsetof(OsSyncGroup, ossyncpublic),
          (int)sizeof(OsSyncPublic));
  fprintf(pfile, "ossyncprivate........%5d %5d\r\n\r\n", (int)offsetof(OsSyncGroup, ossyncprivate),
          (int)sizeof(OsSyncPrivate));
  fclose(pfile);
  return OS_STS_SUCCESS;
}

EOSSTS COsSyncImpl::DumpShare(const char* a_szTag) {
  int iCounter = __atomic_add_fetch(&s_iDumpShareCounter, 1, __ATOMIC_SEQ_CST);
  char szFile[SYNC_TEXT];
  if (a_szTag)
    snprintf(szFile, sizeof(szFile), "ossync%03d_%s.txt", iCounter, a_szTag);
  else
    snprintf(szFile, sizeof(szFile), "ossync%03d.txt", iCounter);
  // The tag is part of a file name: keep it inside the log folder.
  FILE* pfile = !a_szTag || SafeName(a_szTag) ? OpenDumpFile(szFile) : nullptr;
  if (!pfile) {
    OSLOG(OS_LOG_ERROR, "unable to dump ossync.txt file...");
    return OS_STS_FAIL;
  }
  if (!m_possyncgroup) {
    fprintf(pfile, "We don't have a pointer to a group object...\r\n");
    fclose(pfile);
    return OS_STS_SUCCESS;
  }
  static const char s_szTilde[] = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n";
  // Copy the block under its lock, write it without.
  OsSyncGroup* pcopy = (OsSyncGroup*)malloc(SYNC_BLOCK_SIZE);
  if (!pcopy) {
    fclose(pfile);
    return OS_STS_NOMEMORY;
  }
  bool blLocked = Lock() == OS_STS_SUCCESS;
  memcpy(pcopy, m_possyncgroup, SYNC_BLOCK_SIZE);
  if (blLocked) Unlock();
  const OsSyncPublic* ppublic = &pcopy->ossyncpublic;
  fprintf(pfile, "OsSyncPublic(%s)\r\n%s", m_szFile, s_szTilde);
  fprintf(pfile, "u64Size................%lld\r\n", (long long)ppublic->u64Size);
  fprintf(pfile, "u64OsSyncStruct........%s\r\n\r\n", StructText(ppublic->u64OsSyncStruct));
  fprintf(pfile, "OsSyncObject\r\n%s", s_szTilde);
  static const OsSyncObject s_ossyncobjectZero = {};
  for (int i = 0; i < SYNC_OBJECTS; i++) {
    const OsSyncObject* p = &ppublic->aossyncobject[i];
    if (!memcmp(p, &s_ossyncobjectZero, sizeof(*p))) continue;
    fprintf(pfile, "%02d u64OsSyncMode.......%s\r\n", i, ModeText(p->u64OsSyncMode));
    fprintf(pfile, "%02d u64Pid..............%llu\r\n", i, (unsigned long long)p->u64Pid);
    fprintf(pfile, "%02d u64Tid..............%llu\r\n", i, (unsigned long long)p->u64Tid);
    fprintf(pfile, "%02d u64Object...........%lld\r\n", i, (long long)p->u64Object);
    fprintf(pfile, "%02d u64FlagIndex........%lld\r\n\r\n", i, (long long)p->u64FlagIndex);
  }
  fprintf(pfile, "OsSyncFlag\r\n%s", s_szTilde);
  static const OsSyncFlag s_ossyncflagZero = {};
  for (int f = 0; f < SYNC_FLAGS; f++) {
    OsSyncFlag* p = &pcopy->ossyncpublic.aossyncflag[f];
    if (!memcmp(p, &s_ossyncflagZero, sizeof(*p))) continue;
    p->szName[SYNC_TEXT - 1] = 0;
    fprintf(pfile, "%02d u64OsSyncType.......%s\r\n", f, TypeText(p->u64OsSyncType));
    fprintf(pfile, "%02d szName..............%s\r\n", f, p->szName);
    fprintf(pfile, "%02d u64ReferenceCount...%lld\r\n", f, (long long)p->u64ReferenceCount);
    fprintf(pfile, "%02d vi64Condition.......%lld\r\n", f, (long long)p->vi64Condition);
    fprintf(pfile, "%02d vi64ManualReset.....%lld\r\n", f, (long long)p->vi64ManualReset);
    fprintf(pfile, "%02d vu64Mutex...........%lld\r\n\r\n", f, (long long)p->vu64Mutex);
  }
  fprintf(pfile, "OsSyncPrivate\r\n%s", s_szTilde);
  const unsigned char* pb = (const unsigned char*)&pcopy->ossyncprivate;
  fprintf(pfile, "pthreadmutext..........");
  for (int i = 0; i < 128; i++) fprintf(pfile, "%02x ", pb[i]);
  fprintf(pfile, "\r\npthreadcondt...........");
  for (int i = 128; i < 256; i++) fprintf(pfile, "%02x ", pb[i]);
  fprintf(pfile, "\r\n");
  free(pcopy);
  fclose(pfile);
  return OS_STS_SUCCESS;
}

// ---- Public members --------------------------------------------------------------------

#define SYNC_IMPL_OR(value) \
  do {                      \
    if (OSSTATEMISSING(m_possyncimpl, OS_LOG_ASSERT, "sync>>> m_possyncimpl is null...")) return value; \
  } while (0)

COsSync::COsSync() : m_possyncimpl(nullptr) {
  m_possyncimpl = (COsSyncImpl*)calloc(1, sizeof(COsSyncImpl));
  if (!m_possyncimpl) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  m_possyncimpl->m_iObject = -1;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_possyncimpl, (int)sizeof(COsSyncImpl),
        "COsSyncImpl");
}

COsSync::~COsSync() {
  if (!m_possyncimpl) return;
  m_possyncimpl->Close();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_possyncimpl);
  free(m_possyncimpl);
  m_possyncimpl = nullptr;
}

EOSSTS COsSync::EventCreate(const char* a_szName, const char* a_szGroup, bool a_blReplace) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  return m_possyncimpl->Create(OS_SYNCTYPE_EVENT, a_szName, a_szGroup,
                               a_blReplace ? COsSyncImpl::OnName::REPLACE : COsSyncImpl::OnName::JOIN);
}

namespace {

// a_szPrefix and the 17 digits of a_ostimerecord moved on by a_uMilliseconds
// (carried into the seconds and up). False when the time cannot be
// converted or the name does not fit.
bool StampedName(const char* a_szPrefix, const OsTimeRecord& a_ostimerecord, unsigned a_uMilliseconds, char* a_szName,
                 size_t a_sizetName) {
  int64_t i64Seconds = 0;
  if (COsTime::ConvertSystemToTimet(&a_ostimerecord, &i64Seconds) != OS_STS_SUCCESS) return false;
  const uint64_t u64Milliseconds = (uint64_t)a_ostimerecord.u16Millisecond + a_uMilliseconds;
  i64Seconds += (int64_t)(u64Milliseconds / 1000);
  OsTimeRecord ostimerecord;
  if (COsTime::ConvertTimetToSystem(&i64Seconds, &ostimerecord) != OS_STS_SUCCESS) return false;
  ostimerecord.u16Millisecond = (uint16_t)(u64Milliseconds % 1000);
  char szTime[32] = "";
  if (COsTime::GetStringTime(&ostimerecord, szTime, (int)sizeof(szTime)) != OS_STS_SUCCESS) return false;
  const int iLen = snprintf(a_szName, a_sizetName, "%s%s", a_szPrefix, szTime);
  return iLen > 0 && (size_t)iLen < a_sizetName;
}

}  // namespace

EOSSTS COsSync::EventCreateStamped(const char* a_szPrefix, const OsTimeRecord* a_ptimerecord, char* a_szName,
                                   size_t a_sizetName) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  if (!a_szPrefix || !a_ptimerecord || !a_szName || !a_sizetName) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return OS_STS_FAIL;
  }
  EOSSTS eossts = OS_STS_FAIL;
  for (unsigned u = 0; u < OS_SYNC_STAMP_TRIES; u++) {
    if (!StampedName(a_szPrefix, *a_ptimerecord, u, a_szName, a_sizetName)) {
      OSLOG(OS_LOG_ERROR, "sync>>> no stamped name...<%s>", a_szPrefix);
      return OS_STS_FAIL;
    }
    eossts = m_possyncimpl->Create(OS_SYNCTYPE_EVENT, a_szName, nullptr, COsSyncImpl::OnName::REFUSE);
    if (eossts != OS_STS_EXISTS) return eossts;
  }
  OSLOG(OS_LOG_ERROR, "sync>>> every stamped name is held...<%s>", a_szName);
  return eossts;
}

EOSSTS COsSync::MutexCreate(const char* a_szName, const char* a_szGroup) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  return m_possyncimpl->Create(OS_SYNCTYPE_MUTEX, a_szName, a_szGroup, COsSyncImpl::OnName::JOIN);
}

EOSSTS COsSync::EventOpen(const char* a_szName) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  return m_possyncimpl->Open(OS_SYNCTYPE_EVENT, a_szName);
}

EOSSTS COsSync::MutexOpen(const char* a_szName) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  return m_possyncimpl->Open(OS_SYNCTYPE_MUTEX, a_szName);
}

EOSSTS COsSync::EventSet() {
  SYNC_IMPL_OR(OS_STS_FAIL);
  if (m_possyncimpl->m_eossynctype != OS_SYNCTYPE_EVENT && m_possyncimpl->m_eossyncmode) {
    OSLOG(OS_LOG_ERROR, "sync>>> sync type isn't an event...%d", (int)m_possyncimpl->m_eossynctype);
    return OS_STS_FAIL;
  }
  return m_possyncimpl->Set();
}

EOSSTS COsSync::EventReset() {
  SYNC_IMPL_OR(OS_STS_FAIL);
  return m_possyncimpl->Reset();
}

EOSSTS COsSync::EventWait(unsigned int a_u32Milliseconds, char* a_szName, size_t a_sizetName) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  if (m_possyncimpl->m_eossyncmode && m_possyncimpl->m_eossynctype != OS_SYNCTYPE_EVENT) return OS_STS_FAIL;
  return m_possyncimpl->Wait(a_u32Milliseconds, a_szName, a_sizetName);
}

EOSSTS COsSync::MutexClaim(unsigned int a_u32Milliseconds, char* a_szName, size_t a_sizetName) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  if (m_possyncimpl->m_eossyncmode && m_possyncimpl->m_eossynctype != OS_SYNCTYPE_MUTEX) {
    OSLOG(OS_LOG_ERROR, "sync>>> sync type isn't a mutex...%d", (int)m_possyncimpl->m_eossynctype);
    return OS_STS_FAIL;
  }
  return m_possyncimpl->Wait(a_u32Milliseconds, a_szName, a_sizetName);
}

EOSSTS COsSync::MutexRelease(const char* a_szName) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  return m_possyncimpl->Release(a_szName);
}

EOSSTS COsSync::EventClose() {
  SYNC_IMPL_OR(OS_STS_FAIL);
  if (!m_possyncimpl->m_eossyncmode) return OS_STS_SUCCESS;
  if (m_possyncimpl->m_eossynctype != OS_SYNCTYPE_EVENT) {
    OSLOG(OS_LOG_ASSERT, "sync>>> not an event...%d", (int)m_possyncimpl->m_eossynctype);
    return OS_STS_FAIL;
  }
  m_possyncimpl->Close();
  return OS_STS_SUCCESS;
}

EOSSTS COsSync::MutexClose() {
  SYNC_IMPL_OR(OS_STS_FAIL);
  if (!m_possyncimpl->m_eossyncmode) return OS_STS_SUCCESS;
  if (m_possyncimpl->m_eossynctype != OS_SYNCTYPE_MUTEX) {
    OSLOG(OS_LOG_ASSERT, "sync>>> sync type isn't a mutex...%d", (int)m_possyncimpl->m_eossynctype);
    return OS_STS_FAIL;
  }
  m_possyncimpl->Close();
  return OS_STS_SUCCESS;
}

EOSSTS COsSync::EventIncludeProcessId(uint64_t a_u64Pid, uint64_t) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  return m_possyncimpl->IncludeProcessId(a_u64Pid);
}

EOSSTS COsSync::MutexIncludeProcessId(uint64_t a_u64Pid, uint64_t) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  return m_possyncimpl->IncludeProcessId(a_u64Pid);
}

EOSSYNCTYPE COsSync::GetType() {
  SYNC_IMPL_OR(OS_SYNCTYPE_UNDEFINED);
  return (EOSSYNCTYPE)m_possyncimpl->m_eossynctype;
}

EOSSTS COsSync::GetName(char* a_szName, size_t a_sizetName) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  COsString::SStrCpy(a_szName, a_sizetName, m_possyncimpl->m_szName);
  return OS_STS_SUCCESS;
}

EOSSTS COsSync::GetGroup(char* a_szGroup, size_t a_sizetGroup) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  COsString::SStrCpy(a_szGroup, a_sizetGroup, m_possyncimpl->m_szGroup);
  return OS_STS_SUCCESS;
}

void* COsSync::EventGetNativeHandle() {
  SYNC_IMPL_OR(nullptr);
  return nullptr;
}

EOSSTS COsSync::DumpShare(const char* a_szTag) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  return m_possyncimpl->DumpShare(a_szTag);
}

EOSSTS COsSync::SimpleEventOpen(const char* a_szName, bool a_blCreate) {
  SYNC_IMPL_OR(OS_STS_FAIL);
  if ((a_szName && !*a_szName) || (!a_szName && !a_blCreate)) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return OS_STS_FAIL;
  }
  return a_blCreate ? EventCreate(a_szName, nullptr, true) : EventOpen(a_szName);
}

EOSSTS COsSync::SimpleEventSet() { return EventSet(); }

EOSSTS COsSync::SimpleEventReset() { return EventReset(); }

EOSSTS COsSync::SimpleEventClose() { return EventClose(); }

EOSSTS COsSync::SimpleEventWait(unsigned int a_u32Milliseconds) { return EventWait(a_u32Milliseconds, nullptr, 0); }

#undef SYNC_IMPL_OR
