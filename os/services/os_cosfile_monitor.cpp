// os_cosfile_monitor.cpp: folder and file monitors. A watch runs on a thread
// of its own that sleeps in poll() on an inotify instance and on the read end
// of a wake-up pipe; a folder watch keeps a snapshot of the matching files.
//
// Lifetime of the watch state (a block hung on OsFileState::pvMonitor): a
// stop from another thread wakes the thread, waits until it has left its
// loop, joins it and only then frees the block. A stop from the callback
// cannot wait for its own thread: it detaches the block into a retired
// chain, the thread leaves its loop when the callback returns, and the next
// start, stop or the destructor on another thread joins it and frees the
// block. Only an object destroyed from its own callback leaves the block to
// its thread, which frees it (and its thread object) on its way out. Public
// calls that work on the block count themselves as users; the block is
// freed only when none is left.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_copycut.h"
#include "os_cosfile.h"
#include "os_cosfile_fd.h"
#include "os_cosfile_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_fs.h"

namespace {


constexpr int MONITOR_MASKS = 32;
// The most items of a watched folder looked at.
constexpr size_t MONITOR_MAXITEMS = 65536;
constexpr int MONITOR_ENDWAIT_MS = 5000;
constexpr unsigned int MONITOR_THREADSTOP_MS = 70000;

// What the thread watches for: content written, and the watched item (or a
// file of the folder) appearing, going or being replaced. A file watch
// leaves out the close after writing: it would report one write twice.
constexpr uint32_t MONITOR_FILEEVENTS = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t MONITOR_FOLDEREVENTS = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                          IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The watch state. The first fields are the monitor's own; the rest carry
// the hand-over between the owner and the thread.
struct OsFileMonitor {
  COsThread* posthread;                 // the watching thread, null when none
  char szMasks[256];                    // the masks as given, cut at ';'
  char* aszMask[MONITOR_MASKS];         // into szMasks; unused ones null
  char szPath[512];                     // the file, or folder + "/*"
  PFNOSFILEMONITOR pfnCallback;
  void* pvUser;
  int32_t i32Status;                    // 0, or 257 once the watch failed (atomic)
  OsFileSnapshot* posfilesnapshot;      // in the order first seen
  OsSpinLockWord lSnapshotGuard;
  uint8_t u8Folder;                     // 1 folder watch, 0 file watch
  char szName[64];
  uint8_t u8InStartCallback;            // under the object's monitor guard
  uint8_t u8Ended;                      // under lHandoff
  int aiPipe[2];                        // wake-up pipe: read end polled, write end for stops
  COsFile* posfileOwner;                // handed to the callback
  uint64_t u64ThreadId;                 // the monitor thread once it runs (atomic)
  OsSpinLockWord lHandoff;              // guards u8Ended, u8Orphan, u8Retired and posthread
  uint8_t u8Orphan;                     // the object let go: the thread frees the block
  uint8_t u8Retired;                    // stopped from its callback: leave the loop after it
  OsFileMonitor* pmonRetiredNext;       // chain of retired blocks (under the monitor guard)
  uint8_t u8Starting;                   // under the monitor guard: the thread is being started
  uint8_t u8Stopping;                   // under the monitor guard: a stop is tearing it down
  struct stat stStart;                  // a file watch's file as the start saw it
  int iUsers;                           // public calls working on the block (atomic)
};

inline int32_t LoadI32(const int32_t* a_pi32) { return __atomic_load_n(a_pi32, __ATOMIC_ACQUIRE); }
inline void StoreI32(int32_t* a_pi32, int32_t a_i32) { __atomic_store_n(a_pi32, a_i32, __ATOMIC_RELEASE); }
inline uint64_t LoadU64(const uint64_t* a_pu64) { return __atomic_load_n(a_pu64, __ATOMIC_ACQUIRE); }

// ---- Snapshot entries -------------------------------------------------------

void SnapshotFree(OsFileSnapshot** a_pposfilesnapshot) {
  OsFileSnapshot* pentry = *a_pposfilesnapshot;
  *a_pposfilesnapshot = nullptr;
  while (pentry) {
    OsFileSnapshot* pnext = pentry->posfilesnapshotNext;
    OSMEMFREE(pentry);
    pentry = pnext;
  }
}

OsFileSnapshot* SnapshotNew(const char* a_szPath) {
  OsFileSnapshot* pentry = (OsFileSnapshot*)OSMEMALLOC(sizeof(OsFileSnapshot), "OsFileSnapshot");
  if (!pentry) return nullptr;
  memset(pentry, 0, sizeof(*pentry));
  OsCopyCut(pentry->szPath, sizeof(pentry->szPath), a_szPath);
  return pentry;
}

void SnapshotAppend(OsFileSnapshot** a_pposfilesnapshot, OsFileSnapshot* a_pentry) {
  while (*a_pposfilesnapshot) a_pposfilesnapshot = &(*a_pposfilesnapshot)->posfilesnapshotNext;
  *a_pposfilesnapshot = a_pentry;
}

// Reads the whole file a_szName of the held folder a_iDir and fills the
// entry's size, checksum and hash. Only a regular file is read, never
// through a link: a named pipe or a device would block or never end. False
// when the file cannot be read.
bool ReadSignature(int a_iDir, const char* a_szName, OsFileSnapshot* a_pentry) {
  const int iFd = OsFsOpenAt(a_iDir, a_szName, O_RDONLY, 0);
  if (iFd < 0) return false;
  std::string strContent;
  const bool blRead = OsFsReadFd(iFd, (size_t)INT_MAX - 1, &strContent) >= 0;
  close(iFd);
  if (!blRead) return false;
  const unsigned char* pu8 = reinterpret_cast<const unsigned char*>(strContent.data());
  a_pentry->u64Size = strContent.size();
  a_pentry->u16Checksum = (uint16_t)COsMem::ChecksumInternet(pu8, (int)strContent.size());
  COsString::EncryptSHA256(a_pentry->szSha256, sizeof(a_pentry->szSha256), pu8, strContent.size());
  return true;
}

// What a look by the name a_szPath finds there (a final link followed
// where the chain of trust allows it; a folder whose chain fails looked
// into all the same). 0 or -errno.
int LookAtPath(const char* a_szPath, struct stat* a_pst) {
  std::string strPath = a_szPath;
  while (strPath.size() > 1 && strPath.back() == '/') strPath.pop_back();
  if (strPath == "/") {
    const int iRoot = OsFsOpenDir(OS_FSBASE_CALLER, "/", 0, 0);
    if (iRoot < 0) return iRoot;
    const int iRc = OsFsStatAt(iRoot, nullptr, a_pst);
    close(iRoot);
    return iRc;
  }
  OsFsCallerDir dir;
  int iRc = OsFsOpenCallerDir(strPath.c_str(), OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &dir);
  if (iRc) return iRc;
  iRc = OsFsStatAt(dir.iDir, dir.szName, a_pst);
  close(dir.iDir);
  return iRc;
}

// The watch (a_u32Events) of what a_szPath names, reached as LookAtPath
// reaches it (a link at the name followed only where the chain of trust
// allows it, else watched as itself); -errno when none.
int WatchPath(int a_iNotify, const char* a_szPath, uint32_t a_u32Events) {
  std::string strPath = a_szPath;
  while (strPath.size() > 1 && strPath.back() == '/') strPath.pop_back();
  if (strPath == "/") {
    const int iRoot = OsFsOpenDir(OS_FSBASE_CALLER, "/", 0, 0);
    if (iRoot < 0) return iRoot;
    const int iWatch = OsFsWatchAt(a_iNotify, iRoot, nullptr, a_u32Events);
    close(iRoot);
    return iWatch;
  }
  OsFsCallerDir dir;
  const int iRc = OsFsOpenCallerDir(strPath.c_str(), OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &dir);
  if (iRc) return iRc;
  const int iWatch = OsFsWatchAt(a_iNotify, dir.iDir, dir.szName, a_u32Events);
  close(dir.iDir);
  return iWatch;
}

bool SameContent(const OsFileSnapshot* a_pentryA, const OsFileSnapshot* a_pentryB) {
  return a_pentryA->u64Size == a_pentryB->u64Size && a_pentryA->u16Checksum == a_pentryB->u16Checksum &&
         strcmp(a_pentryA->szSha256, a_pentryB->szSha256) == 0;
}

// The first mask that matches the name, or null.
const char* MatchMask(const OsFileMonitor* a_pmon, const char* a_szName) {
  for (int ii = 0; ii < MONITOR_MASKS && a_pmon->aszMask[ii]; ii++)
    if (COsString::StrWildCmp(a_pmon->aszMask[ii], a_szName) == 0) return a_pmon->aszMask[ii];
  return nullptr;
}

// Calls a_fn(held folder, full path, name) for each item of the watched
// folder, in the order of their names, whose name a mask matches; a_fn
// returns false to end the walk. The folder is held by the chain of trust
// and listed once (at most MONITOR_MAXITEMS items): an item gone between
// the listing and its reading is passed over, so no watched file listed
// after it looks removed.
template <typename Fn>
void ForEachMatch(const OsFileMonitor* a_pmon, Fn a_fn) {
  char szFolder[sizeof(a_pmon->szPath)];
  OsCopyCut(szFolder, sizeof(szFolder), a_pmon->szPath);
  char* szStar = strrchr(szFolder, '/');
  if (szStar) *(szStar == szFolder ? szStar + 1 : szStar) = 0;
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, szFolder, 0, 0);
  if (iDir < 0) return;
  std::vector<OsFsEntry> vecEntry;
  OsFsListAt(iDir, MONITOR_MAXITEMS, &vecEntry);
  for (const OsFsEntry& entry : vecEntry) {
    const char* szName = entry.strName.c_str();
    if (!MatchMask(a_pmon, szName)) continue;
    char szFullPath[sizeof(a_pmon->szPath) + 256];
    COsString::SStrPrintf(szFullPath, sizeof(szFullPath), "%s%s%s", szFolder,
                          strcmp(szFolder, "/") ? "/" : "", szName);
    if (!a_fn(iDir, szFullPath, szName)) break;
  }
  close(iDir);
}

// The first snapshot: the folder's matching files in search order, state 4.
// 1 when an entry cannot be allocated.
EOSSTS SnapshotTake(OsFileMonitor* a_pmon) {
  EOSSTS eossts = OS_STS_SUCCESS;
  COsSync::SpinLock(&a_pmon->lSnapshotGuard);
  ForEachMatch(a_pmon, [&](int a_iDir, const char* a_szPath, const char* a_szName) {
    OsFileSnapshot* pentry = SnapshotNew(a_szPath);
    if (!pentry) {
      OSLOG(OS_LOG_ERROR, "monitor>>> OsMemAlloc failed...<%s>", a_szPath);
      eossts = OS_STS_FAIL;
      return false;
    }
    pentry->u32State = OS_FILESNAPSHOT_UNCHANGED;
    // Only a regular file is read (a folder, pipe or device is passed over).
    if (!ReadSignature(a_iDir, a_szName, pentry)) {
      OSMEMFREE(pentry);
      return true;
    }
    SnapshotAppend(&a_pmon->posfilesnapshot, pentry);
    return true;
  });
  COsSync::SpinUnlock(&a_pmon->lSnapshotGuard);
  return eossts;
}

// Compares the folder with the snapshot; see SnapshotCompare.
bool CompareBlock(OsFileMonitor* a_pmon, OsFileSnapshot** a_pposfilesnapshot) {
  if (!a_pmon->u8Folder) return true;
  COsSync::SpinLock(&a_pmon->lSnapshotGuard);
  for (OsFileSnapshot* pentry = a_pmon->posfilesnapshot; pentry; pentry = pentry->posfilesnapshotNext)
    pentry->u8Seen = 0;
  bool blChanged = false;
  bool blNoMemory = false;
  ForEachMatch(a_pmon, [&](int a_iDir, const char* a_szPath, const char* a_szName) {
    if (!a_szName[0]) {
      OSLOG(OS_LOG_ERROR, "empty filename...");
      return true;
    }
    OsFileSnapshot* pentry = a_pmon->posfilesnapshot;
    while (pentry && strcmp(pentry->szPath, a_szPath) != 0) pentry = pentry->posfilesnapshotNext;
    if (pentry) {
      pentry->u8Seen = 1;
      OsFileSnapshot osfilesnapshotNow;
      memset(&osfilesnapshotNow, 0, sizeof(osfilesnapshotNow));
      if (!ReadSignature(a_iDir, a_szName, &osfilesnapshotNow)) return true;
      if (pentry->u32State == OS_FILESNAPSHOT_REMOVED) {
        // Back after being reported removed (not cleaned yet): that is an
        // addition, whatever its content.
        pentry->u32State = OS_FILESNAPSHOT_ADDED;
        blChanged = true;
      } else if (SameContent(pentry, &osfilesnapshotNow)) {
        pentry->u32State = OS_FILESNAPSHOT_UNCHANGED;
        return true;
      } else {
        pentry->u32State = OS_FILESNAPSHOT_CHANGED;
        blChanged = true;
      }
      pentry->u64Size = osfilesnapshotNow.u64Size;
      pentry->u16Checksum = osfilesnapshotNow.u16Checksum;
      memcpy(pentry->szSha256, osfilesnapshotNow.szSha256, sizeof(pentry->szSha256));
      return true;
    }
    pentry = SnapshotNew(a_szPath);
    if (!pentry) {
      OSLOG(OS_LOG_ERROR, "monitor>>> OsMemAlloc failed...");
      blNoMemory = true;
      return false;
    }
    if (!ReadSignature(a_iDir, a_szName, pentry)) {
      OSMEMFREE(pentry);
      return true;
    }
    pentry->u32State = OS_FILESNAPSHOT_ADDED;
    pentry->u8Seen = 1;
    SnapshotAppend(&a_pmon->posfilesnapshot, pentry);
    blChanged = true;
    return true;
  });
  if (blNoMemory) {
    COsSync::SpinUnlock(&a_pmon->lSnapshotGuard);
    return true;
  }
  for (OsFileSnapshot* pentry = a_pmon->posfilesnapshot; pentry; pentry = pentry->posfilesnapshotNext) {
    if (pentry->u8Seen || pentry->u32State == OS_FILESNAPSHOT_REMOVED) continue;
    pentry->u32State = OS_FILESNAPSHOT_REMOVED;
    blChanged = true;
  }
  if (a_pposfilesnapshot) {
    SnapshotFree(a_pposfilesnapshot);
    OsFileSnapshot** pposfilesnapshotTail = a_pposfilesnapshot;
    for (OsFileSnapshot* pentry = a_pmon->posfilesnapshot; pentry; pentry = pentry->posfilesnapshotNext) {
      OsFileSnapshot* pcopy = (OsFileSnapshot*)OSMEMALLOC(sizeof(OsFileSnapshot), "OsFileSnapshot");
      if (!pcopy) {
        OSLOG(OS_LOG_ASSERT, "OsMemNew filed...");
        SnapshotFree(a_pposfilesnapshot);
        COsSync::SpinUnlock(&a_pmon->lSnapshotGuard);
        return false;
      }
      memcpy(pcopy, pentry, sizeof(*pcopy));
      pcopy->posfilesnapshotNext = nullptr;
      *pposfilesnapshotTail = pcopy;
      pposfilesnapshotTail = &pcopy->posfilesnapshotNext;
    }
  }
  COsSync::SpinUnlock(&a_pmon->lSnapshotGuard);
  return blChanged;
}

// Drops the entries found removed.
void CleanBlock(OsFileMonitor* a_pmon) {
  COsSync::SpinLock(&a_pmon->lSnapshotGuard);
  OsFileSnapshot** ppentry = &a_pmon->posfilesnapshot;
  while (*ppentry) {
    OsFileSnapshot* pentry = *ppentry;
    if (pentry->u32State == OS_FILESNAPSHOT_REMOVED) {
      *ppentry = pentry->posfilesnapshotNext;
      OSMEMFREE(pentry);
    } else {
      ppentry = &pentry->posfilesnapshotNext;
    }
  }
  COsSync::SpinUnlock(&a_pmon->lSnapshotGuard);
}

// ---- The state block ------------------------------------------------------------

OsFileMonitor* MonitorAlloc(const char* a_szName) {
  OsFileMonitor* pmon = (OsFileMonitor*)calloc(1, sizeof(OsFileMonitor));
  if (!pmon) return nullptr;
  pmon->aiPipe[0] = pmon->aiPipe[1] = -1;
  pmon->u8Ended = 1;  // no thread yet
  OsCopyCut(pmon->szName, sizeof(pmon->szName), a_szName);
  return pmon;
}

// Frees a block nobody else reaches any more (detached, thread ended or
// orphaned); waits for public calls still working on it.
void MonitorFree(OsFileMonitor* a_pmon) {
  if (!a_pmon) return;
  while (__atomic_load_n(&a_pmon->iUsers, __ATOMIC_ACQUIRE) > 0) COsTime::Sleep(1);
  COsSync::SpinLock(&a_pmon->lSnapshotGuard);
  SnapshotFree(&a_pmon->posfilesnapshot);
  COsSync::SpinUnlock(&a_pmon->lSnapshotGuard);
  for (int& iFd : a_pmon->aiPipe) {
    if (iFd >= 0) close(iFd);
    iFd = -1;
  }
  if (a_pmon->posthread) OSMEMDELETE(a_pmon->posthread);
  free(a_pmon);
}

// Cuts the masks text at ';' into at most 32 masks; an empty text is "*".
// False when there are more.
bool MasksSplit(OsFileMonitor* a_pmon, const char* a_szMasks) {
  static char s_szAll[] = "*";
  OsCopyCut(a_pmon->szMasks, sizeof(a_pmon->szMasks), a_szMasks);
  if (!a_pmon->szMasks[0]) {
    a_pmon->aszMask[0] = s_szAll;
    return true;
  }
  char* szMask = a_pmon->szMasks;
  for (int ii = 0; ii < MONITOR_MASKS; ii++) {
    a_pmon->aszMask[ii] = szMask;
    char* szEnd = strchr(szMask, ';');
    if (!szEnd) return true;
    *szEnd = 0;
    szMask = szEnd + 1;
  }
  return false;
}

// True once the watch was stopped from its callback or let go.
bool Finishing(OsFileMonitor* a_pmon) {
  COsSync::SpinLock(&a_pmon->lHandoff);
  bool blFinishing = a_pmon->u8Orphan || a_pmon->u8Retired;
  COsSync::SpinUnlock(&a_pmon->lHandoff);
  return blFinishing;
}

// The thread's last touch of the block: tells the stopper it has ended, or,
// when the object has let the block go, frees it (its own thread object too).
void MonitorLeave(OsFileMonitor* a_pmon) {
  COsSync::SpinLock(&a_pmon->lHandoff);
  if (!a_pmon->u8Orphan) {
    a_pmon->u8Ended = 1;
    COsSync::SpinUnlock(&a_pmon->lHandoff);
    return;
  }
  COsSync::SpinUnlock(&a_pmon->lHandoff);
  MonitorFree(a_pmon);
}

bool SameDescription(const struct stat& a_stA, const struct stat& a_stB) {
  return a_stA.st_mtim.tv_sec == a_stB.st_mtim.tv_sec && a_stA.st_mtim.tv_nsec == a_stB.st_mtim.tv_nsec &&
         a_stA.st_size == a_stB.st_size && a_stA.st_ino == a_stB.st_ino && a_stA.st_dev == a_stB.st_dev;
}

// Consumes every pending notification; true when one reports written content.
bool DrainEvents(int a_iNotify) {
  bool blModified = false;
  alignas(struct inotify_event) char achBuffer[4096];
  for (;;) {
    ssize_t sszRead = read(a_iNotify, achBuffer, sizeof(achBuffer));
    if (sszRead < 0 && errno == EINTR) continue;
    if (sszRead <= 0) break;
    for (ssize_t ssz = 0; ssz + (ssize_t)sizeof(struct inotify_event) <= sszRead;) {
      const struct inotify_event* pevent = (const struct inotify_event*)(achBuffer + ssz);
      if (pevent->mask & IN_MODIFY) blModified = true;
      ssz += (ssize_t)sizeof(struct inotify_event) + pevent->len;
    }
  }
  return blModified;
}

// The watching loop (the thread's body). Touches nothing but the block: the
// object may be gone once the block is orphaned.
void MonitorRun(OsFileMonitor* a_pmon) {
  uint64_t u64Tid = COsThread::GetThreadId();
  __atomic_store_n(&a_pmon->u64ThreadId, u64Tid, __ATOMIC_RELEASE);
  OSLOG(OS_LOG_DEBUG, "file>>> COsFileImpl::Monitor: %llu %s", (unsigned long long)u64Tid, a_pmon->szPath);
  COsSync::SpinLock(&a_pmon->lHandoff);
  a_pmon->u8Ended = 0;
  COsSync::SpinUnlock(&a_pmon->lHandoff);

  // The watched item: the file, or the folder without "/*".
  char szWatch[512];
  OsCopyCut(szWatch, sizeof(szWatch), a_pmon->szPath);
  if (a_pmon->u8Folder) {
    char* szStar = strrchr(szWatch, '/');
    if (szStar) *(szStar == szWatch ? szStar + 1 : szStar) = 0;
  }
  uint32_t u32Events = a_pmon->u8Folder ? MONITOR_FOLDEREVENTS : MONITOR_FILEEVENTS;

  // The watch is set before anything is compared, and the first round
  // compares without waiting: a change made between the start (the
  // snapshot, or the file's description then) and the watch is reported,
  // not lost.
  bool blFailed = false;
  struct stat stRemembered = a_pmon->stStart;
  int iNotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  int iWatch = iNotify >= 0 ? WatchPath(iNotify, szWatch, u32Events) : -errno;
  if (iWatch < 0) {
    OSLOG(OS_LOG_ERROR, "monitor>>> inotify failed...%d <%s>", -iWatch, szWatch);
    blFailed = true;
  }
  if (!blFailed) {
    OSLOG(OS_LOG_DEBUG, "monitor>>> begin...<%s>", szWatch);
    bool blFirst = true;
    for (;;) {
      struct pollfd apollfd[2];
      apollfd[0].fd = iNotify;
      apollfd[0].events = POLLIN;
      apollfd[0].revents = 0;
      apollfd[1].fd = a_pmon->aiPipe[0];
      apollfd[1].events = POLLIN;
      apollfd[1].revents = 0;
      int iReady = poll(apollfd, 2, blFirst ? 0 : -1);
      if (iReady < 0 && errno == EINTR) continue;
      if (iReady < 0 || (apollfd[0].revents & (POLLERR | POLLNVAL))) {
        OSLOG(OS_LOG_ERROR, "monitor>>> poll failed...<%s>", szWatch);
        blFailed = true;
        break;
      }
      // A stop wins over pending notifications: no callback after it.
      if (apollfd[1].revents) {
        OSLOG(OS_LOG_DEBUG, "monitor>>> end...<%s>", szWatch);
        break;
      }
      bool blNotified = (apollfd[0].revents & POLLIN) != 0;
      if (!blNotified && !blFirst) continue;
      blFirst = false;
      bool blModified = blNotified && DrainEvents(iNotify);
      struct stat stNow;
      if (LookAtPath(szWatch, &stNow) != 0) {
        OSLOG(OS_LOG_ERROR, "monitor>>> _wstat failed...<%s>", szWatch);
        blFailed = true;
        break;
      }
      // Follow an item replaced under the same name (renamed over, made
      // again): the old watch is on the old one. Same item, same watch.
      int iWatchNow = WatchPath(iNotify, szWatch, u32Events);
      if (iWatchNow < 0) {
        OSLOG(OS_LOG_ERROR, "monitor>>> inotify failed...%d <%s>", -iWatchNow, szWatch);
        blFailed = true;
        break;
      }
      if (iWatchNow != iWatch) {
        inotify_rm_watch(iNotify, iWatch);  // may be gone already
        iWatch = iWatchNow;
      }
      if (!a_pmon->u8Folder) {
        // Nothing written and the same description (an attribute change):
        // not a modification. Times are compared to the nanosecond, so two
        // writes within one second are both reported.
        if (!blModified && SameDescription(stRemembered, stNow)) continue;
        stRemembered = stNow;
      }
      if (!CompareBlock(a_pmon, nullptr)) continue;
      if (a_pmon->pfnCallback) a_pmon->pfnCallback(a_pmon->posfileOwner);
      if (Finishing(a_pmon)) break;  // stopped from the callback
      CleanBlock(a_pmon);
    }
  }
  if (iNotify >= 0) {
    if (iWatch >= 0) inotify_rm_watch(iNotify, iWatch);
    close(iNotify);
  }
  if (blFailed && !Finishing(a_pmon)) {
    StoreI32(&a_pmon->i32Status, OS_STS_FILENOTFOUND);
    if (a_pmon->pfnCallback) a_pmon->pfnCallback(a_pmon->posfileOwner);
  }
  MonitorLeave(a_pmon);
}

// Ends the thread of a block that is (or is being) detached: wakes it,
// waits for it to leave its loop, joins it and deletes its object. True when
// the block is the caller's to free; false when the thread did not end and
// will free the block itself.
bool MonitorEnd(OsFileMonitor* a_pmon) {
  if (a_pmon->aiPipe[1] >= 0) {
    OSLOG(OS_LOG_DEBUG, "file>>> COsFileImpl::MonitorStop: ");
    char ch = 1;
    (void)OsFileWriteFully(a_pmon->aiPipe[1], &ch, 1);
    bool blEnded = false;
    for (int iWaited = 0;; iWaited += 10) {
      COsSync::SpinLock(&a_pmon->lHandoff);
      blEnded = a_pmon->u8Ended != 0;
      COsSync::SpinUnlock(&a_pmon->lHandoff);
      if (blEnded || iWaited >= MONITOR_ENDWAIT_MS) break;
      COsTime::Sleep(10);
    }
    if (!blEnded) OSLOG(OS_LOG_ERROR, "file>>> timeout waiting for monitor thread to exit...");
  }
  // Joins the thread; one stuck in the callback longer than that is let go.
  if (a_pmon->posthread) a_pmon->posthread->Stop(false, MONITOR_THREADSTOP_MS);
  COsSync::SpinLock(&a_pmon->lHandoff);
  bool blOwned = a_pmon->u8Ended != 0;
  if (!blOwned) a_pmon->u8Orphan = 1;
  COsThread* posthread = a_pmon->posthread;
  a_pmon->posthread = nullptr;
  COsSync::SpinUnlock(&a_pmon->lHandoff);
  OSMEMDELETE(posthread);
  return blOwned;
}

void* MonitorThreadProc(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  COsFile* posfile = posthread ? (COsFile*)posthread->GetArg() : nullptr;
  if (posfile) posfile->Monitor(posthread);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Implementation
// ---------------------------------------------------------------------------

#define MONITOR_BLOCK (m_pstate ? (OsFileMonitor*)m_pstate->pvMonitor : nullptr)

// Step 7 of both starts: the thread object, the first callback, the thread.
// The block is attached to the object from here on.
static EOSSTS MonitorLaunch(COsFileImpl* a_pimpl, OsFileMonitor* a_pmon, const char* a_szThreadName,
                            PFNOSFILEMONITOR a_pfnCallback, void* a_pvUser) {
  a_pmon->posthread = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsThread);
  if (!a_pmon->posthread) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...<%s>", a_pmon->szPath);
    MonitorFree(a_pmon);
    return OS_STS_FAIL;
  }
  a_pmon->pfnCallback = a_pfnCallback;
  a_pmon->pvUser = a_pvUser;
  a_pmon->posfileOwner = a_pimpl->m_pstate->posfileOwner;

  COsSync::SpinLock(&a_pimpl->m_lMonitorGuard);
  if (a_pimpl->m_pstate->pvMonitor) {
    // Another thread started a watch meanwhile.
    COsSync::SpinUnlock(&a_pimpl->m_lMonitorGuard);
    OSLOG(OS_LOG_ASSERT, "Object is already in use...<%s> <%s>", a_pmon->szPath, "");
    MonitorFree(a_pmon);
    return OS_STS_FAIL;
  }
  a_pimpl->m_pstate->pvMonitor = a_pmon;
  uint32_t u32Generation = a_pimpl->m_u32MonitorGeneration;
  a_pmon->u8InStartCallback = a_pfnCallback ? 1 : 0;
  COsSync::SpinUnlock(&a_pimpl->m_lMonitorGuard);

  if (a_pfnCallback) a_pfnCallback(a_pmon->posfileOwner);

  COsSync::SpinLock(&a_pimpl->m_lMonitorGuard);
  if (a_pimpl->m_u32MonitorGeneration != u32Generation) {
    // The first callback stopped the watch: the block is gone.
    COsSync::SpinUnlock(&a_pimpl->m_lMonitorGuard);
    OSLOG(OS_LOG_DEBUG, "monitor>>> stopped by the first callback...");
    return OS_STS_SUCCESS;
  }
  a_pmon->u8InStartCallback = 0;
  a_pmon->u8Starting = 1;
  COsSync::SpinLock(&a_pmon->lHandoff);
  a_pmon->u8Ended = 0;
  COsSync::SpinUnlock(&a_pmon->lHandoff);
  COsSync::SpinUnlock(&a_pimpl->m_lMonitorGuard);

  EOSSTS eossts = a_pmon->posthread->Start(a_szThreadName, MonitorThreadProc, a_pmon->posfileOwner);

  COsSync::SpinLock(&a_pimpl->m_lMonitorGuard);
  a_pmon->u8Starting = 0;
  if (eossts != OS_STS_SUCCESS) {
    a_pimpl->m_pstate->pvMonitor = nullptr;
    a_pimpl->m_u32MonitorGeneration++;
  }
  COsSync::SpinUnlock(&a_pimpl->m_lMonitorGuard);
  if (eossts != OS_STS_SUCCESS) MonitorFree(a_pmon);
  return eossts;
}

// Step 1 of both starts under the guard: 0 when this very item is watched,
// 1 when another is, -1 when nothing is.
static int MonitorInUse(COsFileImpl* a_pimpl, const char* a_szPath, uint8_t a_u8Folder, const char* a_szGiven,
                        const char* a_szMasks) {
  COsSync::SpinLock(&a_pimpl->m_lMonitorGuard);
  OsFileMonitor* pmon = (OsFileMonitor*)a_pimpl->m_pstate->pvMonitor;
  if (!pmon) {
    COsSync::SpinUnlock(&a_pimpl->m_lMonitorGuard);
    return -1;
  }
  bool blSame = pmon->u8Folder == a_u8Folder && strcmp(pmon->szPath, a_szPath) == 0;
  char szCurrent[512];
  OsCopyCut(szCurrent, sizeof(szCurrent), pmon->szPath);
  COsSync::SpinUnlock(&a_pimpl->m_lMonitorGuard);
  if (blSame) {
    OSLOG(OS_LOG_DEBUG, "Object is already in use (but this is okay in this instance)...<%s> <%s>", a_szGiven,
          a_szMasks);
    return 0;
  }
  OSLOG(OS_LOG_ASSERT, "Object is already in use...<%s> <%s>", a_szGiven, szCurrent);
  return 1;
}

// Step 3 of both starts: the block, its name, the pipe and the reader.
static OsFileMonitor* MonitorPrepare(const char* a_szName, const char* a_szGiven, uint8_t a_u8Folder) {
  OsFileMonitor* pmon = MonitorAlloc(a_szName);
  if (!pmon) {
    OSLOG(OS_LOG_ERROR, "monitor>>> OsMemNew...<%s>", a_szGiven);
    return nullptr;
  }
  // Never blocks a stop, never leaks into child programs.
  if (pipe2(pmon->aiPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    pmon->aiPipe[0] = pmon->aiPipe[1] = -1;
    OSLOG(OS_LOG_ERROR, "monitor>>> pipe failed...<%s>", a_szGiven);
    MonitorFree(pmon);
    return nullptr;
  }
  pmon->u8Folder = a_u8Folder;
  return pmon;
}

EOSSTS COsFileImpl::MonitorStart(const char* a_szName, const char* a_szFolder, const char* a_szMasks,
                                 PFNOSFILEMONITOR a_pfnCallback, void* a_pvUser) {
  if (!a_szFolder || !a_szFolder[0]) {
    OSLOG(OS_LOG_ASSERT, "a_szFolder is null...");
    return OS_STS_BADARG;
  }
  const char* szMasks = a_szMasks ? a_szMasks : "";
  // A cut masks text would watch other files than asked for.
  if (strlen(szMasks) >= sizeof(OsFileMonitor::szMasks)) {
    OSLOG(OS_LOG_ASSERT, "monitor>>> masks text too long...<%s>", szMasks);
    return OS_STS_BADARG;
  }
  char szPath[512];
  COsFile::PathSet(szPath, sizeof(szPath), a_szFolder);
  COsFile::PathRemoveTrailingSlash(szPath);
  if ((!szPath[0] && a_szFolder[0] != '/' && a_szFolder[0] != '\\') || strlen(szPath) + 2 >= sizeof(szPath)) {
    OSLOG(OS_LOG_ASSERT, "a_szFolder is bad...<%s>", a_szFolder);
    return OS_STS_BADARG;
  }
  char szFolder[sizeof(szPath)];
  COsString::SStrCpy(szFolder, sizeof(szFolder), szPath[0] ? szPath : "/");
  COsString::SStrCat(szPath, sizeof(szPath), "/*");

  MonitorReap(false);
  int iInUse = MonitorInUse(this, szPath, 1, a_szFolder, szMasks);
  if (iInUse >= 0) return iInUse ? OS_STS_FAIL : OS_STS_SUCCESS;
  struct stat stFolder;
  if (LookAtPath(szFolder, &stFolder) != 0) {
    OSLOG(OS_LOG_ERROR, "Folder not found...<%s>", a_szFolder);
    return OS_STS_FILENOTFOUND;
  }
  OsFileMonitor* pmon = MonitorPrepare(a_szName, a_szFolder, 1);
  if (!pmon) return OS_STS_FAIL;
  char szThreadName[256];
  COsString::SStrPrintf(szThreadName, sizeof(szThreadName), "monitorfolder-%s", pmon->szName);
  if (!MasksSplit(pmon, szMasks)) {
    OSLOG(OS_LOG_ASSERT, "monitor>>> more than %d masks...<%s>", MONITOR_MASKS, szMasks);
    MonitorFree(pmon);
    return OS_STS_BADARG;
  }
  OsCopyCut(pmon->szPath, sizeof(pmon->szPath), szPath);
  if (SnapshotTake(pmon) != OS_STS_SUCCESS) {
    MonitorFree(pmon);
    return OS_STS_FAIL;
  }
  return MonitorLaunch(this, pmon, szThreadName, a_pfnCallback, a_pvUser);
}

EOSSTS COsFileImpl::MonitorStart(const char* a_szName, const char* a_szFile, PFNOSFILEMONITOR a_pfnCallback,
                                 void* a_pvUser) {
  if (!a_szFile || !a_szFile[0]) {
    OSLOG(OS_LOG_ASSERT, "a_szFile is null...");
    return OS_STS_BADARG;
  }
  char szPath[512];
  COsFile::PathSet(szPath, sizeof(szPath), a_szFile);
  if (!szPath[0]) {
    OSLOG(OS_LOG_ASSERT, "a_szFile is bad...<%s>", a_szFile);
    return OS_STS_BADARG;
  }
  MonitorReap(false);
  int iInUse = MonitorInUse(this, szPath, 0, a_szFile, "");
  if (iInUse >= 0) return iInUse ? OS_STS_FAIL : OS_STS_SUCCESS;
  struct stat stFile;
  if (LookAtPath(szPath, &stFile) != 0) {
    OSLOG(OS_LOG_ERROR, "File not found...<%s>", a_szFile);
    return OS_STS_FILENOTFOUND;
  }
  OsFileMonitor* pmon = MonitorPrepare(a_szName, a_szFile, 0);
  if (!pmon) return OS_STS_FAIL;
  const char* szFileName = strrchr(szPath, '/');
  szFileName = szFileName ? szFileName + 1 : szPath;
  char szThreadName[256];
  COsString::SStrPrintf(szThreadName, sizeof(szThreadName), "monitorfile-%s", szFileName);
  OsCopyCut(pmon->szPath, sizeof(pmon->szPath), szPath);
  // What the thread compares its first look with (a failure there is its).
  LookAtPath(pmon->szPath, &pmon->stStart);
  char szName[64];
  OsCopyCut(szName, sizeof(szName), pmon->szName);  // the block may be gone after the launch
  EOSSTS eossts = MonitorLaunch(this, pmon, szThreadName, a_pfnCallback, a_pvUser);
  OSLOG(OS_LOG_DEBUG, "file>>> <%s> %ull", szName, (unsigned int)COsThread::GetThreadId());
  return eossts;
}

void COsFileImpl::MonitorStop() {
  if (!m_pstate) return;
  OsFileMonitor* pmon = nullptr;
  for (;;) {
    COsSync::SpinLock(&m_lMonitorGuard);
    pmon = MONITOR_BLOCK;
    if (!pmon || !pmon->u8Starting) break;
    COsSync::SpinUnlock(&m_lMonitorGuard);
    COsTime::Sleep(1);  // a start from another thread is launching the thread
  }
  // Held: the monitor guard.
  if (!pmon) {
    COsSync::SpinUnlock(&m_lMonitorGuard);
    OSLOG(OS_LOG_DEBUG, "file>>> COsFileImpl::MonitorStop: <%s>", "");
    MonitorReap(false);
    return;
  }
  OSLOG(OS_LOG_DEBUG, "file>>> COsFileImpl::MonitorStop: <%s>", pmon->szPath);
  bool blSelf = LoadU64(&pmon->u64ThreadId) == COsThread::GetThreadId();
  if (pmon->u8Stopping) {
    // Another stop tears the watch down and waits for this thread, if it is
    // the monitor thread: return so that it can end. Anyone else waits
    // until that stop has finished.
    uint32_t u32Generation = m_u32MonitorGeneration;
    COsSync::SpinUnlock(&m_lMonitorGuard);
    if (blSelf) return;
    for (;;) {
      COsSync::SpinLock(&m_lMonitorGuard);
      bool blDone = m_u32MonitorGeneration != u32Generation;
      COsSync::SpinUnlock(&m_lMonitorGuard);
      if (blDone) return;
      COsTime::Sleep(10);
    }
  }
  pmon->u8Stopping = 1;
  if (blSelf) {
    // The callback stops its own watch: the thread cannot wait for itself.
    // Detach the block and keep it (with the thread object) for the next
    // start, stop or the destructor on another thread, which joins the
    // thread; the thread leaves its loop when the callback returns.
    m_pstate->pvMonitor = nullptr;
    m_u32MonitorGeneration++;
    pmon->pmonRetiredNext = (OsFileMonitor*)m_pvMonitorRetired;
    m_pvMonitorRetired = pmon;
    COsSync::SpinUnlock(&m_lMonitorGuard);
    OSLOG(OS_LOG_ERROR, "MonitorStop, same thread, monitor...");
    COsSync::SpinLock(&pmon->lHandoff);
    pmon->u8Retired = 1;
    COsSync::SpinUnlock(&pmon->lHandoff);
    return;
  }
  COsSync::SpinUnlock(&m_lMonitorGuard);
  bool blOwned = MonitorEnd(pmon);
  COsSync::SpinLock(&m_lMonitorGuard);
  m_pstate->pvMonitor = nullptr;
  m_u32MonitorGeneration++;
  COsSync::SpinUnlock(&m_lMonitorGuard);
  if (blOwned) MonitorFree(pmon);
  MonitorReap(false);
}

void COsFileImpl::MonitorReap(bool a_blDestroying) {
  COsSync::SpinLock(&m_lMonitorGuard);
  OsFileMonitor* pmon = (OsFileMonitor*)m_pvMonitorRetired;
  m_pvMonitorRetired = nullptr;
  COsSync::SpinUnlock(&m_lMonitorGuard);
  uint64_t u64Self = COsThread::GetThreadId();
  while (pmon) {
    OsFileMonitor* pmonNext = pmon->pmonRetiredNext;
    if (LoadU64(&pmon->u64ThreadId) != u64Self) {
      if (MonitorEnd(pmon)) MonitorFree(pmon);
    } else if (a_blDestroying) {
      // Destroyed from the callback of a watch it stopped: nobody is left
      // to join this thread, which frees the block itself on its way out.
      COsSync::SpinLock(&pmon->lHandoff);
      pmon->u8Orphan = 1;
      COsSync::SpinUnlock(&pmon->lHandoff);
    } else {
      // Still in its callback on this very thread: keep it for later.
      COsSync::SpinLock(&m_lMonitorGuard);
      pmon->pmonRetiredNext = (OsFileMonitor*)m_pvMonitorRetired;
      m_pvMonitorRetired = pmon;
      COsSync::SpinUnlock(&m_lMonitorGuard);
    }
    pmon = pmonNext;
  }
}

void COsFileImpl::MonitorDestroy() {
  if (!m_pstate) return;
  MonitorStop();
  MonitorReap(true);
}

EOSSTS COsFileImpl::MonitorGetInfo(bool* a_pblInStartCallback, char* a_szPath, size_t a_sizetPath,
                                   EOSSTS* a_peossts, PFNOSFILEMONITOR* a_ppfnCallback, void** a_ppvUser) {
  COsSync::SpinLock(&m_lMonitorGuard);
  OsFileMonitor* pmon = MONITOR_BLOCK;
  if (a_pblInStartCallback) *a_pblInStartCallback = pmon && pmon->u8InStartCallback;
  if (a_szPath && a_sizetPath) OsCopyCut(a_szPath, a_sizetPath, pmon ? pmon->szPath : "");
  if (a_peossts) *a_peossts = pmon ? (EOSSTS)LoadI32(&pmon->i32Status) : OS_STS_SUCCESS;
  if (a_ppfnCallback) *a_ppfnCallback = pmon ? pmon->pfnCallback : nullptr;
  if (a_ppvUser) *a_ppvUser = pmon ? pmon->pvUser : nullptr;
  COsSync::SpinUnlock(&m_lMonitorGuard);
  return OS_STS_SUCCESS;
}

// The block with one more user, or null; release with MonitorRelease.
static OsFileMonitor* MonitorAcquire(COsFileImpl* a_pimpl) {
  COsSync::SpinLock(&a_pimpl->m_lMonitorGuard);
  OsFileMonitor* pmon = a_pimpl->m_pstate ? (OsFileMonitor*)a_pimpl->m_pstate->pvMonitor : nullptr;
  if (pmon) __atomic_add_fetch(&pmon->iUsers, 1, __ATOMIC_ACQ_REL);
  COsSync::SpinUnlock(&a_pimpl->m_lMonitorGuard);
  return pmon;
}

static void MonitorRelease(OsFileMonitor* a_pmon) {
  if (a_pmon) __atomic_sub_fetch(&a_pmon->iUsers, 1, __ATOMIC_ACQ_REL);
}

bool COsFileImpl::SnapshotCompare(OsFileSnapshot** a_pposfilesnapshot) {
  OsFileMonitor* pmon = MonitorAcquire(this);
  if (!pmon) return false;
  bool blChanged = CompareBlock(pmon, a_pposfilesnapshot);
  MonitorRelease(pmon);
  return blChanged;
}

void COsFileImpl::SnapshotClean(OsFileSnapshot** a_pposfilesnapshot) {
  if (a_pposfilesnapshot) SnapshotFree(a_pposfilesnapshot);
  OsFileMonitor* pmon = MonitorAcquire(this);
  if (!pmon) return;
  CleanBlock(pmon);
  MonitorRelease(pmon);
}

void COsFileImpl::Monitor(COsThread* a_posthread) {
  COsSync::SpinLock(&m_lMonitorGuard);
  OsFileMonitor* pmon = MONITOR_BLOCK;
  bool blOurs = pmon && a_posthread && pmon->posthread == a_posthread;
  COsSync::SpinUnlock(&m_lMonitorGuard);
  if (!blOurs) {
    OSLOG(OS_LOG_ASSERT, "monitor>>> not the monitor thread of this object...");
    return;
  }
  // From here on only the block: a stop on this thread may free the object.
  MonitorRun(pmon);
}

// ---------------------------------------------------------------------------
// COsFile members
// ---------------------------------------------------------------------------

EOSSTS COsFile::MonitorStart(const char* a_szName, const char* a_szFolder, const char* a_szMasks,
                             PFNOSFILEMONITOR a_pfnCallback, void* a_pvUser) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  return m_posfileimpl->MonitorStart(a_szName, a_szFolder, a_szMasks, a_pfnCallback, a_pvUser);
}

EOSSTS COsFile::MonitorStart(const char* a_szName, const char* a_szFile, PFNOSFILEMONITOR a_pfnCallback,
                             void* a_pvUser) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  return m_posfileimpl->MonitorStart(a_szName, a_szFile, a_pfnCallback, a_pvUser);
}

void COsFile::MonitorStop() {
  FILE_IMPL_OR(OS_LOG_ERROR, );
  m_posfileimpl->MonitorStop();
}

EOSSTS COsFile::MonitorGetInfo(bool* a_pblInStartCallback, char* a_szPath, size_t a_sizetPath, EOSSTS* a_peossts,
                               PFNOSFILEMONITOR* a_ppfnCallback, void** a_ppvUser) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  return m_posfileimpl->MonitorGetInfo(a_pblInStartCallback, a_szPath, a_sizetPath, a_peossts, a_ppfnCallback,
                                       a_ppvUser);
}

bool COsFile::SnapshotCompare(OsFileSnapshot** a_pposfilesnapshot) {
  FILE_IMPL_OR(OS_LOG_ERROR, false);
  return m_posfileimpl->SnapshotCompare(a_pposfilesnapshot);
}

void COsFile::SnapshotClean(OsFileSnapshot** a_pposfilesnapshot) {
  FILE_IMPL_OR(OS_LOG_ERROR, );
  m_posfileimpl->SnapshotClean(a_pposfilesnapshot);
}

void COsFile::Monitor(COsThread* a_posthread) {
  FILE_IMPL_OR(OS_LOG_ERROR, );
  // Nothing of this object is touched after the call: the callback may
  // have destroyed it.
  m_posfileimpl->Monitor(a_posthread);
}

#undef MONITOR_BLOCK
