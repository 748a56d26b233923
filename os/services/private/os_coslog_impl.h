// os_coslog_impl.h: the private state of the log writer, shared by the
// writer's own sources (os_coslog.cpp, os_coslog_banner.cpp,
// os_coslog_head.cpp) only.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>

#include "os_coslog.h"
#include "os_coslog_recent.h"
#include "os_coslog_watch.h"
#include "os_cossync.h"

class COsLogCollector;

constexpr int OSLOG_SLOTS = 64;
constexpr int OSLOG_FILTERWORDS = 32;
constexpr size_t OSLOG_HEADBYTES = 4096;
constexpr size_t OSLOG_FINALBYTES = 1048576;

// What names one log file: its device, inode and owner (0 in every field:
// none, or not a regular file).
struct OsLogFileId {
  uint64_t u64Device;
  uint64_t u64Inode;
  uint64_t u64Owner;
  bool operator==(const OsLogFileId& a_o) const {
    return u64Device == a_o.u64Device && u64Inode == a_o.u64Inode && u64Owner == a_o.u64Owner;
  }
};

// One writing thread's scratch. A slot is claimed under the slot-table lock
// and kept by its thread until that thread has ended and another needs it.
struct OsLogSlot {
  int iErrno;
  char szSource[512];
  int iLine;
  OsTimeRecord ostimerecord;
  uint64_t u64TimeExtra;
  char szPath[512];  // the log path as this line opens it
  char szHead[OSLOG_HEADBYTES];
  std::atomic<uint64_t> u64ThreadId;  // 0 = free
  std::atomic<bool> blBusy;           // the thread is inside Message
  char chLevel;
  int iFile;  // open descriptor while a line is written, else -1
};

class COsLogImpl {
 public:
  COsLogImpl(const char* a_szName, const char* a_szLogFile, int a_iLevel, const char* a_szFilter);
  ~COsLogImpl();

  void Setup(const char* a_szLogFile, int a_iLevel, const char* a_szFilter, int* a_piDsState);
  void Message(const char* a_szFile, int a_iLine, int a_eoslogflag, const char* a_szFormat, va_list a_valist);
  void Flush();

  // Writes the banner lines into the open file of the slot (os_coslog_banner.cpp).
  void GeneralInfo(OsLogSlot* a_poslogslot);
  // Formats a line head for the slot with the given sequence number; the
  // extended form carries the time function's extra output after the millisecond.
  int FormatHead(OsLogSlot* a_poslogslot, char* a_szHead, size_t a_sizetHead, long a_lSequence, bool a_blExtended);

  // Any thread's line head reads the byte while the caller's thread sets it.
  int GetDsState() const { return __atomic_load_n(m_pu8DsState, __ATOMIC_RELAXED); }
  void SetDsState(int a_iDsState) { __atomic_store_n(m_pu8DsState, (unsigned char)a_iDsState, __ATOMIC_RELAXED); }

  // Locks (COsSync spin-lock words).
  OsSpinLockWord m_lSlotLock;
  OsSpinLockWord m_lWriteLock;
  // Serialises the one-time steps that suspend logging (folder check, debug
  // folder, banner), so that their save/restore of the suspension cannot
  // interleave and leave logging suspended for good.
  OsSpinLockWord m_lGateLock;

  std::atomic<int> m_iDebug;
  volatile unsigned char* m_pu8DsState;  // own state byte, or the host's state
  std::atomic<int> m_iAssertMode;
  std::atomic<bool> m_blDebugFolderPending;

  char* m_apszFilter[OSLOG_FILTERWORDS];  // words in m_szFilterBuffer, null-terminated list
  char m_szFilterBuffer[128];
  char m_szLogPath[512];  // changed only under m_lWriteLock once lines are written
  int m_iDebugGiven;
  char m_szFilterGiven[128];

  std::atomic<int> m_iDump;
  char m_szOwner[64];
  std::atomic<bool> m_blMdns;
  std::atomic<bool> m_blNetXfer;
  std::atomic<int> m_iPreserve;

  std::atomic<int> m_iBannerPending;
  std::atomic<int> m_iSequence;
  std::atomic<int> m_iFlushing;
  // Error-class lines are synced at most once a second (their write has
  // already put them in the kernel's hands, which keeps them through a crash
  // of the process); a sync still owed is made by the next line after that
  // second, and at the end. The time is steady milliseconds.
  std::atomic<int64_t> m_i64LastSyncMs;
  std::atomic<bool> m_blSyncOwed;
  std::atomic<int> m_iSearch;
  std::atomic<bool> m_blFolderVerified;
  std::atomic<bool> m_blRestricted;

  // The slots made so far, in order: each is made at its first claim (few
  // threads ever log; the table of all of them, zeroed, was some 330 KB
  // touched at every start) and kept until the end. Published under
  // m_lSlotLock, read without it.
  std::atomic<OsLogSlot*> m_apslot[OSLOG_SLOTS];
  unsigned char m_u8OwnDsState;
  COsLogCollector* m_poslogcollector;

  char m_szBanner[OSLOG_HEADBYTES];  // one banner line at a time (logging is suspended meanwhile)
  // The current log file, held open under a shared lock from its banner on,
  // so that no other writer truncates it meanwhile; -1 before, and after
  // the watch told of a change of its name (see os_coslog_watch.h), which
  // also gives up the lock: whoever renamed the file away can take it
  // exclusively once every writer has moved on, and read it whole. Every
  // line is written to it. Swapped under m_lWriteLock.
  std::atomic<int> m_iHeldFile;
  OsLogFileId m_oslogfileidHeld;
  // The folder of the log path, held (through the process's held log
  // folder where the path lies below it, else through the chain of trust),
  // and the path it was held for; changed only under m_mutexLook.
  int m_iLogDir;
  bool m_blLogDirInLog;
  char m_szLogDir[512];
  // Looks at the log's name (and the banner) one thread at a time.
  std::mutex m_mutexLook;
  // The watch's count at the last look: while it stands, the held file is
  // the one the log's name names.
  std::atomic<uint32_t> m_u32Looked;
  COsLogWatch m_watch;
  // The lines written last, and those of them that went into the held file
  // after it was removed, owed to the file at its name (under m_lWriteLock).
  COsLogRecent m_oslogrecent;
  char m_achOwed[COsLogRecent::kRoom];
  size_t m_sizetOwed;

  // Holds the open log file (replacing an earlier hold), first truncating it
  // when asked and no other writer holds it.
  void HoldLogFile(int a_iFile, bool a_blTruncate);
  // After a line written to a_iFile: the sync its level (a_blClass: error,
  // 16 or assertion class) asks for, at most once a second.
  void SyncSoon(int a_iFile, bool a_blClass);

 private:
  OsLogSlot* FindSlot(uint64_t a_u64ThreadId);
  void SetFilterWords();
  // True when the line must look at the log's name before it is written:
  // a banner is due, nothing is held, the watch told of a change since the
  // last look, or no watch stands.
  bool NeedsLook() const;
  // Looks at the log's name in its held folder and holds the file it names
  // (made when missing; a new one is opened into the slot's iFile, which a
  // banner due then takes), and watches them. The banner, when due, is
  // written here. False when no file can be had (the line is lost).
  bool LookAtLogFile(OsLogSlot* a_poslogslot);
  // True when the held file is still the one the slot's path names (looked
  // at through its held folder), the watch standing on both first.
  bool HeldStillNamed(OsLogSlot* a_poslogslot);
  // The held folder of the slot's path and the name in it (m_iLogDir, held
  // again when the path's folder changed or does not lie below the
  // process's held log folder); -1 when it cannot be held.
  int HoldLogDir(OsLogSlot* a_poslogslot, const char** a_ppszName);
  // Opens the log's name below its held folder for appending, never through
  // a link, only this user's own file; on failure falls back to qvm.log in
  // the temporary folder, unless an override root is in force (nothing is
  // written outside it). -1 when neither opens (logging is then suspended).
  int OpenLogFile(OsLogSlot* a_poslogslot);
  // The watch's hook: lets go of the held file (the next line looks).
  static void WatchTold(void* a_pvThis);
  int64_t RemovalMoment();
};
