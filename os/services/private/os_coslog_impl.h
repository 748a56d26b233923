// os_coslog_impl.h: the private state of the log writer, shared by the
// writer's own sources (os_coslog.cpp, os_coslog_banner.cpp,
// os_coslog_head.cpp) only.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "os_coslog.h"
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

  OsLogSlot m_aoslogslot[OSLOG_SLOTS];
  unsigned char m_u8OwnDsState;
  COsLogCollector* m_poslogcollector;

  char m_szBanner[OSLOG_HEADBYTES];  // one banner line at a time (logging is suspended meanwhile)
  // The current log file, held open under a shared lock from its banner on,
  // so that no other writer truncates it meanwhile; -1 before. A line whose
  // path still names that very file (its device, inode and owner) is
  // written to it; any other line opens its path. Swapped under
  // m_lWriteLock.
  int m_iHeldFile;
  OsLogFileId m_oslogfileidHeld;

  // Holds the open log file (replacing an earlier hold), first truncating it
  // when asked and no other writer holds it.
  void HoldLogFile(int a_iFile, bool a_blTruncate);
  // The held file when it is the file of the identity a_id (lock held); -1
  // otherwise.
  int HeldFileOf(const OsLogFileId& a_id) const;
  // After a line written to a_iFile: the sync its level (a_blClass: error,
  // 16 or assertion class) asks for, at most once a second.
  void SyncSoon(int a_iFile, bool a_blClass);

 private:
  OsLogSlot* FindSlot(uint64_t a_u64ThreadId);
  void SetFilterWords();
  // Opens the slot's path for appending, never through a link; on failure
  // falls back to qvm.log in the temporary folder, unless an override root
  // is in force (nothing is written outside it). -1 when neither opens.
  int OpenLogFile(OsLogSlot* a_poslogslot);
};
