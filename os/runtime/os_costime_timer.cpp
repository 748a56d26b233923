// os_costime_timer.cpp: the COsTime object and its periodic timer, which runs
// a callback on a thread of its own ("Timer").
#include <cxxabi.h>

#include <atomic>
#include <new>

#include "os_coslog.h"
#include "os_costhread.h"
#include "os_costime.h"

// The fields are written by TimerStart on the owner's thread and read by the
// timer thread, so they are atomic words (no lock is taken on either side).
class COsTimeImpl {
 public:
  // Owned here: made in the COsTime constructor, reused by each TimerStart and deleted in the
  // destructor. Null when its allocation failed.
  COsThread* m_posthread = nullptr;
  // Milliseconds; 0 means cleared, since TimerStart accepts nothing below 1.
  std::atomic<int> m_iPeriod{0};
  std::atomic<OsTimeCallback> m_oscallback{nullptr};
  std::atomic<void*> m_pvArg{nullptr};

  // Leaves m_posthread alone, because the thread object outlives a single timer run and serves the
  // next start.
  void Clear() {
    m_iPeriod = 0;
    m_oscallback = nullptr;
    m_pvArg = nullptr;
  }
};

namespace {

void* OsTimerProcStart(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  // The cast must match the type TimerStart hands to Start, as the pointer travels as void*.
  COsTimeImpl* postimeimpl = static_cast<COsTimeImpl*>(posthread->GetArg());
  OSLOG(OS_LOG_DEBUG, "OsTimerProcStart started...");
  while (posthread->GetCommand() == OS_THREADCMD_NONE) {
    // The wait doubles as the clock: a timeout is a tick. The period is read anew each round and
    // counts from the end of the callback, so a period of 100 with a callback of 30 ms ticks about
    // every 130 ms.
    EOSSTS sts = posthread->WaitForEvent(postimeimpl->m_iPeriod, __FILE__, __LINE__);
    // Tested again after the wait, so that a halt which arrived meanwhile ends the loop without
    // one more callback.
    if (posthread->GetCommand() != OS_THREADCMD_NONE) {
      OSLOG(OS_LOG_DEBUG, "OsTimerProcStart exiting...");
      break;
    }
    if (sts == OS_STS_TIMEOUT) {
      OSLOG(OS_LOG_DEBUG, "OsTimerProcStart running callback...");
      // One load into a local, so the pointer tested is the pointer called even if another thread
      // stores a new one in between.
      OsTimeCallback oscallback = postimeimpl->m_oscallback;
      // Starts as success so that a round with no callback keeps the timer going.
      EOSSTS stsCallback = OS_STS_SUCCESS;
      if (oscallback) {
        try {
          stsCallback = oscallback(postimeimpl->m_pvArg);
        } catch (abi::__forced_unwind&) {
          throw;  // a cancelled thread must finish unwinding
        } catch (...) {
          OSLOG(OS_LOG_ERROR, "Exception in OsTimerProcStart...");
          return nullptr;
        }
      }
      if (stsCallback != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_DEBUG, "OsTimerProcStart ended by callback...");
        break;
      }
      continue;
    }
    // Success means the event was signalled before the period ran out; it ends the timer even when
    // no command is set.
    if (sts == OS_STS_SUCCESS) {
      OSLOG(OS_LOG_DEBUG, "OsTimerProcStart exiting...");
    } else if (sts == OS_STS_FAIL) {
      OSLOG(OS_LOG_ERROR, "OsTimerProcStart failed...");
    } else {
      OSLOG(OS_LOG_ERROR, "OsTimerProcStart unknown error...%d", (int)sts);
    }
    break;
  }
  // From here TimerGetCallBack and TimerGetArg give null until the next TimerStart.
  postimeimpl->Clear();
  posthread->Exit();
  return nullptr;
}

}  // namespace

COsTime::COsTime() : m_postimeimpl(nullptr) {
  // A constructor returns no status, so a failed allocation shows up later, when the methods find
  // the null pointer.
  m_postimeimpl = new (std::nothrow) COsTimeImpl;
  if (!m_postimeimpl) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_postimeimpl, (int)sizeof(COsTimeImpl),
        "COsTimeImpl");
  m_postimeimpl->m_posthread = new (std::nothrow) COsThread;
  if (!m_postimeimpl->m_posthread) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
}

// The thread goes before the COsTimeImpl, since its loop reads the period, callback and argument
// from there.
COsTime::~COsTime() {
  if (!m_postimeimpl) return;
  // Deleting the thread object stops the timer thread in any state.
  delete m_postimeimpl->m_posthread;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_postimeimpl);
  delete m_postimeimpl;
  m_postimeimpl = nullptr;
}

EOSSTS COsTime::TimerStart(int a_iPeriodMs, OsTimeCallback a_oscallbackTimer, void* a_pvArg) {
  // The conditional yields null when either object is missing, so one test covers both failed
  // allocations.
  if (OSSTATEMISSING(m_postimeimpl ? m_postimeimpl->m_posthread : nullptr, OS_LOG_ASSERT, "m_postimeimpl is null...")) {
    return OS_STS_FAIL;
  }
  if (a_iPeriodMs < 1) {
    OSLOG(OS_LOG_ASSERT, "we don't timetravel, and we don't do a timer of 0...");
    return OS_STS_FAIL;
  }
  if (!a_oscallbackTimer) {
    OSLOG(OS_LOG_ASSERT, "a_oscallbackTimer is null");
    return OS_STS_FAIL;
  }
  // A running timer takes these from its next round.
  m_postimeimpl->m_iPeriod = a_iPeriodMs;
  m_postimeimpl->m_oscallback = a_oscallbackTimer;
  m_postimeimpl->m_pvArg = a_pvArg;
  COsThread* posthread = m_postimeimpl->m_posthread;
  if (posthread->GetState() != OS_THREADSTATE_STOPPED) {
    OSLOG(OS_LOG_ERROR, "There's already a timer started on this object...");
    return OS_STS_FAIL;
  }
  // A timer that ended on its own leaves its platform thread to be joined.
  posthread->Stop(false, 70000);
  // Stored a second time because a thread that was just ending may have run Clear() after the
  // first stores; once Stop has joined it, nothing can wipe these.
  m_postimeimpl->m_iPeriod = a_iPeriodMs;
  m_postimeimpl->m_oscallback = a_oscallbackTimer;
  m_postimeimpl->m_pvArg = a_pvArg;
  if (posthread->Start("Timer", OsTimerProcStart, m_postimeimpl) != OS_STS_SUCCESS) {
    // Keeps the getters from reporting a callback that will not run.
    m_postimeimpl->Clear();
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsTime::TimerStop() {
  if (OSSTATEMISSING(m_postimeimpl ? m_postimeimpl->m_posthread : nullptr, OS_LOG_ASSERT, "m_postimeimpl is null...")) {
    // With no thread object there is nothing to stop, which counts as success.
    return OS_STS_SUCCESS;
  }
  // The loop notices the command at its tests before and after the wait, not in the middle of a
  // callback.
  m_postimeimpl->m_posthread->SetCommand(OS_THREADCMD_HALT, true);
  return OS_STS_SUCCESS;
}

int COsTime::TimerStatus() {
  if (OSSTATEMISSING(m_postimeimpl ? m_postimeimpl->m_posthread : nullptr, OS_LOG_ASSERT, "m_postimeimpl is null...")) {
    return 1;
  }
  return m_postimeimpl->m_posthread->GetStatus();
}

OsTimeCallback COsTime::TimerGetCallBack() {
  // Only the COsTimeImpl is needed here, so a missing thread object does not matter.
  if (OSSTATEMISSING(m_postimeimpl, OS_LOG_ASSERT, "m_postimeimpl is null...")) return nullptr;
  return m_postimeimpl->m_oscallback;
}

void* COsTime::TimerGetArg() {
  if (OSSTATEMISSING(m_postimeimpl, OS_LOG_ASSERT, "m_postimeimpl is null...")) return nullptr;
  return m_postimeimpl->m_pvArg;
}
