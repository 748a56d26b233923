// os_costhread_impl.h: the private state of COsThread, shared by the thread
// source (os_costhread.cpp) and the child-process source
// (os_costhread_process.cpp). Nothing else should include it.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>

#include "os_costhread.h"
#include "os_cossync.h"
#include "os_coslog.h"

// The missing-state guard of the public members, at the given level.
#define THREAD_IMPL_OR(level, value)                                                 \
  do {                                                                               \
    if (OSSTATEMISSING(m_posthreadimpl, level, "m_posthreadimpl is null...")) return value; \
  } while (0)

// The part of one run of a thread that the thread itself may still touch
// after its object has let it go (a detached thread): shared by count.
struct OsThreadRun {
  int iRefs;         // the object's reference and the thread's
  bool blFinished;   // the start wrapper has returned or unwound
  bool blCancel;     // forced end: the thread unwinds at its next WaitForEvent
  // Start sleeps on this until the new thread reports itself started (or
  // stopped); the thread signals it, so Start wakes at once.
  pthread_mutex_t mutexStart;
  pthread_cond_t condStart;
};

// A zero-filled heap block. Words that other threads poll (state, command,
// started, finished, thread id) are read and written with atomic builtins.
class COsThreadImpl {
 public:
  void* m_pvArg;
  OsThreadProc m_osthreadproc;
  uint32_t m_eosthreadstate;
  uint32_t m_eosthreadcmd;
  int32_t m_iUserStatus;
  char m_szName[512];
  uint64_t m_u64AffinityMask;
  volatile OsSpinLockWord m_lStopLock;
  bool m_blStarted;
  // Child process: line buffer (65,536 bytes once allocated), fill, exit code.
  char* m_pszLineBuffer;
  int32_t m_iLineBufferSize;
  int32_t m_iLineBufferFill;
  uint32_t m_u32ExitCode;
  pthread_t m_pthread;
  bool m_blHandle;              // m_pthread holds a thread not yet joined or detached
  OsThreadRun* m_posthreadrun;  // the latest run; kept until the next Start or the destructor
  pthread_attr_t m_pthreadattr;
  COsSync* m_possync;
  uint64_t m_u64ChildPid;
  bool m_blChildStarted;  // the last Spawn started a child (kept after it ends)
  uint64_t m_u64ThreadId;
  volatile OsSpinLockWord m_lEventLock;
  char m_szProcPid[512];
  uint64_t m_u64ProcPidStart;
  // Pipes: input (child's stdin), output (child's stdout and stderr), spare, cancel.
  int m_aiPipeInput[2];
  int m_aiPipeOutput[2];
  int m_aiPipeSpare[2];
  int m_aiPipeCancel[2];
  bool m_blPipes;
  bool m_blCancelWritten;
  // Variables given to every spawned child ("NAME=value", null-ended; one
  // allocation holding the array and the texts).
  char** m_ppszSpawnEnv;
  // Descriptors every later spawned child keeps under the same numbers.
  int m_aiSpawnInherit[OS_SPAWN_INHERIT_MAX];
  size_t m_sizetSpawnInherit;

  void ClosePipes();
  void FreeLineBuffer();
  void FreeSpawnEnv();
};
