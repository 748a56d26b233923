// os_costhread.h: named threads with a command word and a wake-up event, and
// the one child process a thread object can start and watch.
//
// A thread function receives the COsThread itself (read the Start argument
// with GetArg), loops while GetCommand answers OS_THREADCMD_NONE, sleeps in
// WaitForEvent between rounds, and ends by returning or by calling Exit on its
// own object. Exit unwinds the thread function (destructors run) back to the
// start wrapper, which then returns normally; a catch (...) in a thread
// function must therefore rethrow what it does not know.
//
// Status results are EOSSTS. Without private state every member logs
// "m_posthreadimpl is null..." and answers a failure value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_def.h"

class COsThreadImpl;

// What GetState answers.
enum EOSTHREADSTATE : uint32_t {
  OS_THREADSTATE_RUNNING = 1,  // launched and not ended through Exit, a crash or Stop
  OS_THREADSTATE_STOPPED = 3,  // never started, ended or stopped (a stored 0 reads as 3)
};

// The command word an owner sets and the thread polls.
enum EOSTHREADCMD : uint32_t {
  OS_THREADCMD_NONE = 1,            // keep running
  OS_THREADCMD_HALT = 2,            // end the thread
  OS_THREADCMD_CALIBRATIONEND = 5,  // end calibration (treated as a request to finish)
};

// Privilege level of the process (texts in s_aszIntegrity).
enum EOSTHREADINTEGRITY : uint32_t {
  OS_THREADINTEGRITY_UNDEFINED = 0,
  OS_THREADINTEGRITY_PROTECTEDLOW = 1,
  OS_THREADINTEGRITY_LOW = 2,
  OS_THREADINTEGRITY_PROTECTEDMEDIUM = 3,
  OS_THREADINTEGRITY_MEDIUM = 4,
  OS_THREADINTEGRITY_PROTECTEDHIGH = 5,
  OS_THREADINTEGRITY_HIGH = 6,
  OS_THREADINTEGRITY_LAST = 7,
};

// The most descriptors SpawnSetInherited hands a child.
constexpr size_t OS_SPAWN_INHERIT_MAX = 4;

// Spawn flags; other bits are accepted and have no effect.
enum EOSSPAWNFLAGS : int {
  OS_SPAWNFLAGS_TERMINAL = 0x4,    // run inside "/usr/bin/gnome-terminal -x"
  OS_SPAWNFLAGS_ALTSEARCH = 0x20,  // child gets LD_LIBRARY_PATH = the program's folder
  OS_SPAWNFLAGS_STDIO = 0x400,     // pipes for the child's standard streams
};

// What SpawnState tells of the child of the object's last Spawn.
enum EOSSPAWNSTATE : uint32_t {
  OS_SPAWNSTATE_NONE = 0,     // no child started: never, or the last Spawn started none
  OS_SPAWNSTATE_RUNNING = 1,  // the child runs and is still ours
  OS_SPAWNSTATE_ENDED = 2,    // a child was started and has ended (reaped here or elsewhere)
};

// A thread function: called with the COsThread; its result is ignored.
typedef void* (*OsThreadProc)(void* a_pvThread);

class COsThread {
 public:
  // Creates the private state and its event object; starts nothing.
  COsThread();
  // Stop(false, 30000), deletes the event, closes the pipes, frees the state.
  // Must not run on the object's own thread while that thread runs on.
  ~COsThread();

  COsThread(const COsThread&) = delete;
  COsThread& operator=(const COsThread&) = delete;

  // ---- Threads --------------------------------------------------------------

  // Launches a_osthreadproc on a new thread named "dd-hh:mm:ss.mmm-<name>";
  // blocks until the thread has begun (at most 5 s). OS_STS_SUCCESS once it
  // runs, OS_STS_BADARG for a null function, OS_STS_FAIL when already running
  // or the start failed.
  EOSSTS Start(const char* a_szName, OsThreadProc a_osthreadproc, void* a_pvArg);

  // Asks the thread to halt (command + event), waits up to a_u32Milliseconds
  // for it to end, joins it, and resets the object to stopped. A thread that
  // does not end in time is ended at its next WaitForEvent, which unwinds it
  // (destructors run); one that never waits there is let go (detached).
  // With a_blIgnoreSelf a call from the
  // thread itself does nothing; without it, it resets the object and ends the
  // calling thread. Blocks; always OS_STS_SUCCESS.
  EOSSTS Stop(bool a_blIgnoreSelf, unsigned int a_u32Milliseconds);

  // Waits (10 ms polls) until the thread reads stopped, then Stop(false,
  // 70000). Negative waits practically for ever; 0 answers OS_STS_TIMEOUT at
  // once. OS_STS_SUCCESS or OS_STS_TIMEOUT.
  EOSSTS ThreadWait(int a_iMilliseconds);

  // From inside the thread: marks it stopped and ends it (unwinding the thread
  // function to the start wrapper). From any other thread: logs, does nothing.
  void Exit();

  // Stores the command. Strict: OS_STS_FAIL on a stopped thread, OS_STS_BUSY
  // while another command is pending, and sets the thread's event. OS_STS_BUSY
  // when the word changed meanwhile.
  EOSSTS SetCommand(EOSTHREADCMD a_eosthreadcmd, bool a_blStrict);
  // The stored command; never blocks.
  EOSTHREADCMD GetCommand();

  // Non-zero sets the thread's event, zero resets it. OS_STS_SUCCESS, non-zero
  // on failure.
  EOSSTS SetEvent(int a_iSet);
  // Waits on the thread's (auto-reset) event: OS_STS_SUCCESS when set,
  // OS_STS_TIMEOUT on time-out, OS_STS_FAIL on any other outcome. -1 waits
  // without limit. File and line are diagnostics. On a thread that Stop ends by
  // force, this is where the thread unwinds.
  EOSSTS WaitForEvent(int a_iMilliseconds, const char* a_szFile, int a_iLine);

  // The stored state (0 reads as stopped).
  EOSTHREADSTATE GetState();
  // 2 while the platform thread exists, else 1.
  int GetStatus();
  // The argument given to Start.
  void* GetArg();
  // Kernel thread id of the running thread, 0 before it has begun.
  uint64_t GetId();
  // A free integer for the owner.
  void SetUserStatus(int a_iUserStatus);
  int GetUserStatus();

  // The thread's processor mask (bits 0-31); 1 on a one-processor system, 0 on failure.
  uint64_t AffinityGetMask();
  // Restricts the thread to the processors of the mask (0 = its current mask).
  // OS_STS_SUCCESS or OS_STS_FAIL.
  EOSSTS AffinitySetMask(uint64_t a_u64Mask);
  // Stores the global mask that every later thread applies at its start.
  static void AffinitySetGlobalMask(uint64_t a_u64Mask);
  // Stores the global mask and applies it to the process's main thread.
  // OS_STS_SUCCESS or OS_STS_FAIL.
  static EOSSTS AffinitySetMaskCurrentThread(uint64_t a_u64Mask);

  // True when a null signal can be delivered to that process or thread id.
  static bool IsThreadRunning(uint64_t a_u64Id);
  // Runs rtcwake (hibernate: "-m disk", else "-m standby") for the seconds,
  // sleeps 2 s; OS_STS_SUCCESS. The last two arguments are not used.
  static EOSSTS SetPowerState(bool a_blHibernate, unsigned int a_u32Seconds, bool a_blUnused,
                              unsigned int a_u32Unused);

  // ---- Child processes --------------------------------------------------------

  // Starts a child: a_szProgram with the further arguments (at most 16, ending
  // at a null pointer or after an empty one), never through a shell. The child
  // receives the published services arguments. Waits up to 1 s for it to
  // appear. OS_STS_SUCCESS when started, OS_STS_FAIL otherwise.
  EOSSTS Spawn(int a_lSpawnFlags, const char* a_szProgram, const char* a_szArg0, ...);
  // Variables ("NAME=value", at most 16, null-ended list) that every later
  // Spawn of this object gives its child in place of the process's own of
  // the same names; the process environment itself is not changed. Null
  // clears them. OS_STS_SUCCESS; OS_STS_BADARG for an entry without a name
  // and '=' or too many; OS_STS_NOMEMORY.
  EOSSTS SpawnSetEnvironment(const char* const* a_apszEntries);
  // Descriptors (above 2, at most OS_SPAWN_INHERIT_MAX) that every later
  // Spawn of this object hands its child under the same numbers; all others
  // stay closed in the child as before. The caller keeps them open until the
  // Spawn. A count of 0 clears them. OS_STS_SUCCESS; OS_STS_BADARG for a
  // descriptor that is not open or below 3, or too many.
  EOSSTS SpawnSetInherited(const int* a_aiFd, size_t a_sizetCount);
  // True while the child runs; otherwise reaps it, records its exit code and forgets it.
  bool SpawnIsRunning();
  // The child's pid while it runs and is still ours (same /proc inode), else 0 (reaped, forgotten).
  uint64_t SpawnProcessId();
  // As SpawnProcessId, but tells a child that has ended from none started:
  // OS_SPAWNSTATE_RUNNING with the pid in *a_pu64Pid (may be null; 0 in
  // the other states), OS_SPAWNSTATE_ENDED once the child of the last Spawn
  // has ended, OS_SPAWNSTATE_NONE when that Spawn started none or there was
  // none. Reaps as SpawnProcessId does.
  EOSSPAWNSTATE SpawnState(uint64_t* a_pu64Pid);
  // Waits (100 ms polls) for the child to end: OS_STS_SUCCESS ended or not
  // ours, OS_STS_TIMEOUT time-out.
  EOSSTS SpawnWait(int a_iMilliseconds);
  // Termination request, wait, SIGKILL, wait. OS_STS_SUCCESS ended,
  // OS_STS_TIMEOUT time-out.
  EOSSTS SpawnStop(int a_iMilliseconds);
  // Exit status of the last child reaped by this object (0 after a signal).
  uint32_t SpawnExitCode();
  // One read of whatever output is ready: OS_STS_SUCCESS (bytes in
  // *a_psizetRead), OS_STS_TIMEOUT, OS_STS_CANCEL cancelled, OS_STS_FAIL.
  EOSSTS SpawnRead(char* a_szBuffer, size_t a_sizetBuffer, size_t* a_psizetRead, int a_iMilliseconds);
  // The next complete output line with its line feed, in the cleared buffer.
  // OS_STS_SUCCESS, OS_STS_FAIL (too small: the line stays buffered),
  // OS_STS_TIMEOUT, OS_STS_CANCEL cancelled, OS_STS_GONE closed. -1 waits
  // without limit; the limit applies to each wait for output.
  EOSSTS SpawnReadLine(char* a_szBuffer, size_t a_sizetBuffer, size_t* a_psizetLine, int a_iMilliseconds);
  // Makes pending and later reads answer OS_STS_CANCEL; may be called from
  // another thread.
  void SpawnReadCancel();

  // ---- Process queries (static) ----------------------------------------------

  static uint64_t GetProcessId();
  // The caller's kernel thread id.
  static uint64_t GetThreadId();
  // Reaps the pid without blocking when it is our child: an ended child answers
  // a_blExitedCounts; a running one answers whether /proc/<pid> exists.
  static bool IsProcessRunning(uint64_t a_u64Pid, bool a_blExitedCounts);
  // True when no process has the pid, or it has ended and waits to be reaped
  // (a zombie, which kill(pid, 0) still finds). Reaps nothing; does not block.
  static bool HasProcessEnded(uint64_t a_u64Pid);
  // Start time in seconds since 1970 (pid 0: own process); 0 on failure.
  static int64_t GetProcessStartTime(uint64_t a_u64Pid);
  // Looks for a process whose command line contains one of up to 4
  // "|"-separated names (file name part, lower case); a user name restricts the
  // search to that user's processes. OS_STS_SUCCESS with the pid in
  // a_pu64Pids[0], else OS_STS_FAIL.
  static EOSSTS FindProcessByName(const char* a_szNames, bool a_blUnused1, uint64_t* a_pu64Pids,
                                  size_t a_sizetPids, const char* a_szUser, bool a_blUnused2);
  static bool IsProcessElevated();
  // 6 for root, else 4; worked out once.
  static EOSTHREADINTEGRITY GetProcessIntegrity();
  // Texts of the privilege levels, indexed by EOSTHREADINTEGRITY (0-7).
  static const char* const s_aszIntegrity[OS_THREADINTEGRITY_LAST + 1];
  static bool IsWow64();
  static void DebugBreak();

 private:
  // The platform thread's first function: runs the thread function, catches
  // the unwinding of Exit and crashes.
  static void* StartWrapper(void* a_pvThread);
  COsThreadImpl* m_posthreadimpl;
};

// Called by services stop; threads keep no static state to clean.
void OsThreadCleanupStatic();
