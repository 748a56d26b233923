// os_cossync.h: synchronisation of the OS services layer.
//
// COsSync gathers the in-process spin locks (static, no object needed) and
// the cross-process mutexes and events (objects over a sync block file).
#pragma once

#include "os_def.h"

// A spin-lock word: pointer-sized, 0 free, 1 held. It records no owner and is
// not re-entrant. A zeroed word (static storage, zero-filled block) is a free
// lock. Owners declare a word of this type and pass its address.
typedef long OsSpinLockWord;

// ---- Events and mutexes: types (os_cossync.cpp) -----------------------------
// Kind of a sync object / member (texts in s_aszEossynctype).
enum EOSSYNCTYPE : uint32_t {
  OS_SYNCTYPE_UNDEFINED = 0,
  OS_SYNCTYPE_EVENT = 1,
  OS_SYNCTYPE_MUTEX = 2,
  OS_SYNCTYPE_LAST = 3,
};
// How an object joined its block (texts in s_aszEossyncmode); 0 = not in use.
enum EOSSYNCMODE : uint32_t {
  OS_SYNCMODE_UNDEFINED = 0,
  OS_SYNCMODE_CREATE = 1,
  OS_SYNCMODE_OPEN = 2,
  OS_SYNCMODE_LAST = 3,
};
// Kind of block (texts in s_aszEossyncstruct).
enum EOSSYNCSTRUCT : uint32_t {
  OS_SYNCSTRUCT_UNDEFINED = 0,
  OS_SYNCSTRUCT_UNNAMED = 1,  // private to the process, in heap memory
  OS_SYNCSTRUCT_NAMED = 2,    // file "event_<name>" / "mutex_<name>"
  OS_SYNCSTRUCT_GROUP = 3,    // file "group_<group>", members hard-linked to it
  OS_SYNCSTRUCT_LAST = 4,
};
// Requests of the member-mutex manager.
enum EOSSYNCLOCKMANAGER : uint32_t {
  OS_SYNCLOCKMANAGER_LOCK = 1,
  OS_SYNCLOCKMANAGER_UNLOCK = 2,
};
// How many milliseconds on from its time a stamped create looks for a free name.
constexpr unsigned OS_SYNC_STAMP_TRIES = 1000;
class COsSyncImpl;
// ---- end of event and mutex types --------------------------------------------

class COsSync {
 public:
  // ---- Spin locks (in-process, static) ---------------------------------
  // Takes the word: compare-and-swap 0 -> 1, yielding the processor between
  // attempts; blocks without limit (for ever if the caller already holds it).
  static void SpinLock(volatile OsSpinLockWord* a_plLock);
  // One attempt, never blocks: OS_STS_SUCCESS when taken, OS_STS_BUSY when
  // the word is held by anyone.
  static EOSSTS SpinLockNoWait(volatile OsSpinLockWord* a_plLock);
  // Frees the word (stores 0); any thread may release any word.
  static void SpinUnlock(volatile OsSpinLockWord* a_plLock);
  // ---- end of spin locks -------------------------------------------------
  // ---- Events and mutexes (os_cossync.cpp) ----------------------------------
  // Unnamed events are private to the process; named ones (and groups of up to
  // 8 members) live in a 5328-byte sync block file in RootCommonDirectory that
  // every process using them maps. One object is used by one thread at a time,
  // except that one thread may wait while another sets. Names must be plain
  // file-name parts: no "/" or "\\", no "..", no leading ".".
  // Without private state every member logs "sync>>> m_possyncimpl is null..."
  // and answers OS_STS_FAIL (GetType 0, EventGetNativeHandle null).
  COsSync();
  // Closes whatever the object holds and frees the private state.
  ~COsSync();
  COsSync(const COsSync&) = delete;
  COsSync& operator=(const COsSync&) = delete;

  // Creates an event: unnamed (null/empty name), named, or a member of a group;
  // a_blReplace deletes a left-over named file first. A second create of a
  // live named event joins it; simultaneous creates of one name share one
  // block. OS_STS_SUCCESS, or OS_STS_FAIL (the object stays closed and
  // reusable).
  EOSSTS EventCreate(const char* a_szName, const char* a_szGroup, bool a_blReplace);
  // Creates a named event called a_szPrefix and the 17-digit time of
  // a_ptimerecord (COsTime::GetStringTime), under a name no file holds (any
  // user's): while one does (another creator of the same millisecond), the
  // next millisecond's name, up to OS_SYNC_STAMP_TRIES on. Nothing is joined
  // or replaced. The name taken is copied to a_szName. OS_STS_SUCCESS,
  // OS_STS_EXISTS when every name tried is held, or OS_STS_FAIL.
  EOSSTS EventCreateStamped(const char* a_szPrefix, const OsTimeRecord* a_ptimerecord, char* a_szName,
                            size_t a_sizetName);
  // Creates a named mutex (name required), optionally in a group.
  // OS_STS_SUCCESS or OS_STS_FAIL.
  EOSSTS MutexCreate(const char* a_szName, const char* a_szGroup);
  // Joins a member that a live object created. OS_STS_SUCCESS or OS_STS_FAIL.
  EOSSTS EventOpen(const char* a_szName);
  EOSSTS MutexOpen(const char* a_szName);
  // Signals the event and wakes the waiters; a signal is consumed by one wait.
  EOSSTS EventSet();
  // Clears the event's signalled state.
  EOSSTS EventReset();
  // Blocks until the event (for a group creator: any member) is signalled:
  // OS_STS_SUCCESS with the member's name in a_szName (may be null);
  // OS_STS_TIMEOUT time-out; OS_STS_GONE the watched process died; OS_STS_FAIL
  // on errors. 0xFFFFFFFF waits without limit.
  EOSSTS EventWait(unsigned int a_u32Milliseconds, char* a_szName, size_t a_sizetName);
  // Blocks until this object owns the mutex; results as EventWait. A mutex
  // whose owner process died is taken over. Polls once a second; a wake-up
  // after the deadline still looks at the mutex before answering
  // OS_STS_TIMEOUT.
  EOSSTS MutexClaim(unsigned int a_u32Milliseconds, char* a_szName, size_t a_sizetName);
  // Gives the mutex up and wakes the waiters (a_szName must not be empty).
  // OS_STS_SUCCESS or OS_STS_FAIL.
  EOSSTS MutexRelease(const char* a_szName);
  // Close the object; the last user of a member or block removes its names
  // (blocks on the file's lock briefly). An object never used is left alone.
  EOSSTS EventClose();
  EOSSTS MutexClose();
  // Later waits end with OS_STS_GONE once that process is gone; pid 0 clears.
  // OS_STS_SUCCESS, or OS_STS_FAIL when no such process runs. The second
  // argument is not used.
  EOSSTS EventIncludeProcessId(uint64_t a_u64Pid, uint64_t a_u64Unused);
  EOSSTS MutexIncludeProcessId(uint64_t a_u64Pid, uint64_t a_u64Unused);
  EOSSYNCTYPE GetType();
  // Bounded copies of the name / group name; OS_STS_SUCCESS.
  EOSSTS GetName(char* a_szName, size_t a_sizetName);
  EOSSTS GetGroup(char* a_szGroup, size_t a_sizetGroup);
  // Always null: there is no native handle on this platform.
  void* EventGetNativeHandle();
  // Writes the live block to "ossync%03d[_tag].txt" in the log folder.
  // OS_STS_SUCCESS or OS_STS_FAIL.
  EOSSTS DumpShare(const char* a_szTag);
  // Writes the block layout to "ossync.txt" in the log folder. OS_STS_SUCCESS
  // or OS_STS_FAIL.
  static EOSSTS Dump();
  // Create (with replace; a null name gives an unnamed event) or open an event.
  EOSSTS SimpleEventOpen(const char* a_szName, bool a_blCreate);
  EOSSTS SimpleEventSet();
  EOSSTS SimpleEventReset();
  EOSSTS SimpleEventClose();
  EOSSTS SimpleEventWait(unsigned int a_u32Milliseconds);

  // Dump texts of the enumerations.
  static const char* const s_aszEossynctype[OS_SYNCTYPE_LAST + 1];
  static const char* const s_aszEossyncmode[OS_SYNCMODE_LAST + 1];
  static const char* const s_aszEossyncstruct[OS_SYNCSTRUCT_LAST + 1];

 private:
  COsSyncImpl* m_possyncimpl;
  // ---- end of events and mutexes -----------------------------------------------
};
