// os_costhread.cpp: named threads with a command word and a wake-up event.
//
// Stop asks a thread to halt and waits. Only a thread that ignores the
// request past the time-out is ended by force, and then only at its own
// wait: its next WaitForEvent unwinds the thread function back to the start
// wrapper (as Exit does), so destructors run and no lock stays held. The
// platform's asynchronous thread cancellation is never used.
#include "os_costhread.h"

#include <cxxabi.h>
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread_impl.h"
#include "os_costime.h"

namespace {

// Thrown by Exit, caught only by the start wrapper.
struct OsThreadExitUnwind {};

uint64_t s_u64GlobalAffinityMask = 0;

// Flags and words shared between threads go through these pairs: a release store publishes the
// writes made before it, and the acquire load that reads the stored value then sees them too.
inline uint32_t LoadU32(const uint32_t* a_pu32) { return __atomic_load_n(a_pu32, __ATOMIC_ACQUIRE); }
inline void StoreU32(uint32_t* a_pu32, uint32_t a_u32) { __atomic_store_n(a_pu32, a_u32, __ATOMIC_RELEASE); }
inline bool LoadBool(const bool* a_pbl) { return __atomic_load_n(a_pbl, __ATOMIC_ACQUIRE); }
inline void StoreBool(bool* a_pbl, bool a_bl) { __atomic_store_n(a_pbl, a_bl, __ATOMIC_RELEASE); }
inline uint64_t LoadU64(const uint64_t* a_pu64) { return __atomic_load_n(a_pu64, __ATOMIC_ACQUIRE); }
inline void StoreU64(uint64_t* a_pu64, uint64_t a_u64) { __atomic_store_n(a_pu64, a_u64, __ATOMIC_RELEASE); }

int ProcessorCount() {
  // This counts configured processors, not only those online. A failed call gives -1, which
  // becomes 1 and sends the affinity methods down their single-processor path.
  long lCount = sysconf(_SC_NPROCESSORS_CONF);
  return lCount > 0 ? (int)lCount : 1;
}

// Bit i stands for processor i: mask 0x5 puts processors 0 and 2 into the set. Bits from 32 up are
// ignored, and a mask with none of the low 32 bits gives an empty set.
void MaskToSet(uint64_t a_u64Mask, cpu_set_t* a_pcpuset) {
  CPU_ZERO(a_pcpuset);
  for (int i = 0; i < 32; i++)
    if (a_u64Mask & (1ull << i)) CPU_SET(i, a_pcpuset);
}

// The reverse of MaskToSet with the same limit: processors numbered 32 and above leave no bit, so
// a mask read here and applied again covers the first 32 processors only.
uint64_t SetToMask(const cpu_set_t* a_pcpuset) {
  uint64_t u64Mask = 0;
  for (int i = 0; i < 32; i++)
    if (CPU_ISSET(i, a_pcpuset)) u64Mask |= 1ull << i;
  return u64Mask;
}

// A run held by the object and by its thread; null when it cannot be made.
OsThreadRun* RunCreate() {
  // Zero-filled memory makes blFinished and blCancel start out false, so a new run never inherits
  // the end or the forced stop of an earlier one.
  OsThreadRun* prun = (OsThreadRun*)calloc(1, sizeof(OsThreadRun));
  if (!prun) return nullptr;
  pthread_condattr_t condattr;
  bool blCond = pthread_condattr_init(&condattr) == 0;
  if (blCond) {
    // Waits measure time that steps of the wall clock must not change.
    blCond = pthread_condattr_setclock(&condattr, CLOCK_MONOTONIC) == 0 &&
             pthread_cond_init(&prun->condStart, &condattr) == 0;
    pthread_condattr_destroy(&condattr);
  }
  // Each failure undoes just what was built before it: here the bare memory, below also the
  // condition variable.
  if (!blCond) {
    free(prun);
    return nullptr;
  }
  if (pthread_mutex_init(&prun->mutexStart, nullptr) != 0) {
    pthread_cond_destroy(&prun->condStart);
    free(prun);
    return nullptr;
  }
  // One reference belongs to the object (m_posthreadrun), the other to the thread, which gives its
  // own back through CFinishedGuard. Start corrects the count when no thread comes into being.
  prun->iRefs = 2;
  return prun;
}

// The count drops atomically and whoever brings it to 0 frees the run: the first of two releases
// goes 2 to 1 and returns, the second goes 1 to 0 and destroys. Null is accepted, as on an
// object's first Start.
void RunRelease(OsThreadRun* a_posthreadrun) {
  if (!a_posthreadrun || __atomic_sub_fetch(&a_posthreadrun->iRefs, 1, __ATOMIC_ACQ_REL) != 0) return;
  pthread_cond_destroy(&a_posthreadrun->condStart);
  pthread_mutex_destroy(&a_posthreadrun->mutexStart);
  free(a_posthreadrun);
}

// Wakes a Start waiting for this run's thread; called after the started
// flag or the state changed.
void RunSignalStart(OsThreadRun* a_posthreadrun) {
  // WaitForStart tests the flags with this mutex held. Taking it here means the waiter either sees
  // the new flag before it sleeps or is already asleep and gets the broadcast; without it the
  // wake-up could fall between test and sleep.
  pthread_mutex_lock(&a_posthreadrun->mutexStart);
  pthread_cond_broadcast(&a_posthreadrun->condStart);
  pthread_mutex_unlock(&a_posthreadrun->mutexStart);
}

// How long Start waits for a new thread, and the tests' hook into the start
// wrapper (both set only through the seam below).
constexpr int kStartTimeoutMs = 5000;
int s_iStartTimeoutMs = kStartTimeoutMs;
bool (*s_pfnStartHook)(COsThread*) = nullptr;

// HALTED means the thread ended without ever reporting itself started. TIMEDOUT settles nothing:
// the thread may still begin later and use the object.
enum class EStartWait { STARTED, HALTED, TIMEDOUT };

// Milliseconds on the monotonic clock, fractions cut off: 12 s and 345678901 ns give 12345. Only
// differences between two calls mean anything.
int64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// A state word of 0 counts as stopped, the same reading GetState gives it.
bool Stopped(COsThreadImpl* p) {
  uint32_t u32State = LoadU32(&p->m_eosthreadstate);
  return u32State == OS_THREADSTATE_STOPPED || u32State == 0;
}

// Sleeps until the new thread of a_posthreadrun reports itself started or
// stopped, or the start time-out passes; a_piWaited gets the milliseconds.
EStartWait WaitForStart(COsThreadImpl* p, OsThreadRun* a_posthreadrun, int* a_piWaited) {
  // The elapsed time is measured apart from the deadline, since a wait may end early.
  const int64_t i64Start = MonotonicMs();
  const int iTimeout = __atomic_load_n(&s_iStartTimeoutMs, __ATOMIC_ACQUIRE);
  struct timespec tsDeadline;
  clock_gettime(CLOCK_MONOTONIC, &tsDeadline);
  tsDeadline.tv_sec += iTimeout / 1000;
  tsDeadline.tv_nsec += (long)(iTimeout % 1000) * 1000000L;
  // pthread_cond_timedwait wants tv_nsec below one thousand million, so an overflow is carried
  // into the seconds. With a time-out of 1500 ms and a clock at 10 s 700000000 ns, the sums are 11
  // s and 1200000000 ns, which become 12 s 200000000 ns.
  if (tsDeadline.tv_nsec >= 1000000000L) {
    tsDeadline.tv_sec++;
    tsDeadline.tv_nsec -= 1000000000L;
  }
  EStartWait estartwait = EStartWait::TIMEDOUT;
  pthread_mutex_lock(&a_posthreadrun->mutexStart);
  for (;;) {
    // The started flag is tested before the state: a short thread may have begun and already
    // exited, which leaves both set, and that still counts as a successful start.
    if (LoadBool(&p->m_blStarted)) {
      estartwait = EStartWait::STARTED;
      break;
    }
    if (Stopped(p)) {
      estartwait = EStartWait::HALTED;
      break;
    }
    // The mutex is free while this sleeps and held again on return. A wake-up without cause just
    // goes round the loop, against the same absolute deadline.
    int iRc = pthread_cond_timedwait(&a_posthreadrun->condStart, &a_posthreadrun->mutexStart, &tsDeadline);
    if (iRc == ETIMEDOUT) {
      // The flag may have gone up right at the deadline, so it gets one last look before the
      // time-out is reported.
      if (LoadBool(&p->m_blStarted)) estartwait = EStartWait::STARTED;
      break;
    }
  }
  pthread_mutex_unlock(&a_posthreadrun->mutexStart);
  *a_piWaited = (int)(MonotonicMs() - i64Start);
  return estartwait;
}

}  // namespace

// The tests' seam (declared in tests/support/os_costhread_seam.h).
void OsThreadSetTestStartHook(bool (*a_pfn)(COsThread*)) { __atomic_store_n(&s_pfnStartHook, a_pfn, __ATOMIC_RELEASE); }
// Zero or a negative value restores the default of 5000 ms. WaitForStart reads the setting once on
// entry, so a wait under way keeps its old limit.
void OsThreadSetTestStartTimeout(int a_iMilliseconds) {
  __atomic_store_n(&s_iStartTimeoutMs, a_iMilliseconds > 0 ? a_iMilliseconds : kStartTimeoutMs, __ATOMIC_RELEASE);
}

namespace {

// True once the start wrapper of the current run is leaving, whether or not the state word says
// stopped. An object that was never started has no run and answers false.
bool Finished(COsThreadImpl* p) {
  OsThreadRun* prun = __atomic_load_n(&p->m_posthreadrun, __ATOMIC_ACQUIRE);
  return prun && LoadBool(&prun->blFinished);
}

// Marks the run finished however the thread function ends; touches only the
// run, which outlives a deleted object.
class CFinishedGuard {
 public:
  // Takes over the thread's reference without raising the count; the destructor gives it back.
  explicit CFinishedGuard(OsThreadRun* a_posthreadrun) : m_posthreadrun(a_posthreadrun) {}
  ~CFinishedGuard() {
    if (!m_posthreadrun) return;
    // The flag must be set before the reference goes, because the release may free the run.
    StoreBool(&m_posthreadrun->blFinished, true);
    RunRelease(m_posthreadrun);
  }

 private:
  OsThreadRun* m_posthreadrun;
};

}  // namespace


// ---- Construction ------------------------------------------------------------

COsThread::COsThread() : m_posthreadimpl(nullptr) {
  // calloc leaves both spin-lock words at 0, which is a free lock, and m_blStarted, m_blHandle and
  // the run pointer empty.
  COsThreadImpl* p = (COsThreadImpl*)calloc(1, sizeof(COsThreadImpl));
  if (!p) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  p->m_possync = OSMEMNEW(COsSync);
  p->m_eosthreadstate = OS_THREADSTATE_STOPPED;
  p->m_eosthreadcmd = OS_THREADCMD_NONE;
  pthread_attr_init(&p->m_pthreadattr);
  m_posthreadimpl = p;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)p, (int)sizeof(COsThreadImpl), "COsThreadImpl");
}

namespace {
// Set while a destructor stops its own thread: Stop must not end the thread
// from inside a destructor.
thread_local bool t_blNoExit = false;

// A thread whose Start gave up waiting for it still reads the object once it
// begins: waits until it has begun (Stop then ends it) or died while starting.
void AwaitBegin(COsThreadImpl* p) {
  // Nothing to wait for when no run was made or no thread handle is held, as before the first
  // Start and after a completed Stop. Otherwise the wait has no overall limit: it repeats until
  // the thread has begun or stopped.
  OsThreadRun* prun = __atomic_load_n(&p->m_posthreadrun, __ATOMIC_ACQUIRE);
  if (!prun || !LoadBool(&p->m_blHandle)) return;
  int iWaited = 0;
  while (WaitForStart(p, prun, &iWaited) == EStartWait::TIMEDOUT) {
  }
}
}  // namespace

COsThread::~COsThread() {
  if (!m_posthreadimpl) return;
  COsThreadImpl* p = m_posthreadimpl;
  AwaitBegin(p);
  t_blNoExit = true;
  Stop(false, 30000);
  t_blNoExit = false;
  // Stop leaves a thread that died while starting alone: it has ended.
  if (LoadBool(&p->m_blHandle)) {
    pthread_join(p->m_pthread, nullptr);
    StoreBool(&p->m_blHandle, false);
  }
  // The pointer is taken out under the lock, so that SetEvent and WaitForEvent find either the
  // whole object or null; the deletion itself runs outside the lock.
  COsSync::SpinLock(&p->m_lEventLock);
  COsSync* possync = p->m_possync;
  p->m_possync = nullptr;
  COsSync::SpinUnlock(&p->m_lEventLock);
  OSMEMDELETE(possync);
  p->ClosePipes();
  p->FreeLineBuffer();
  p->FreeSpawnEnv();
  // Drops the object's reference only. If the thread still holds its own, as when it deletes its
  // own object, the run lives on until the wrapper's guard lets go.
  RunRelease(p->m_posthreadrun);
  pthread_attr_destroy(&p->m_pthreadattr);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)p);
  free(p);
  m_posthreadimpl = nullptr;
}

// ---- Start and the start wrapper ------------------------------------------------

void* COsThread::StartWrapper(void* a_pvArg) {
  OSLOG(OS_LOG_DEBUG, "thr>>> new thread starting...");
  if (!a_pvArg) {
    OSLOG(OS_LOG_ERROR, "a_pvArg is NULL...");
    return nullptr;
  }
  COsThread* posthread = (COsThread*)a_pvArg;
  COsThreadImpl* p = posthread->m_posthreadimpl;
  // The run is read once and kept in a local, because the thread function may delete the object;
  // the guard then needs nothing but this pointer.
  OsThreadRun* prun = __atomic_load_n(&p->m_posthreadrun, __ATOMIC_ACQUIRE);
  CFinishedGuard guard(prun);
  // Stored before the started flag goes up, so a caller whose Start succeeded finds the id in
  // place. The affinity calls below use it as well.
  StoreU64(&p->m_u64ThreadId, COsThread::GetThreadId());
  uint64_t u64Global = __atomic_load_n(&s_u64GlobalAffinityMask, __ATOMIC_RELAXED);
  if (u64Global && ProcessorCount() > 1) {
    // The thread gets the part of its own mask that the global one allows: 0xF and 0x6 give 0x6.
    // With nothing in common, as for 0x3 and 0xC, its affinity is left as it was.
    uint64_t u64Mask = posthread->AffinityGetMask() & u64Global;
    if (u64Mask) posthread->AffinitySetMask(u64Mask);
  }
  bool (*pfnHook)(COsThread*) = __atomic_load_n(&s_pfnStartHook, __ATOMIC_ACQUIRE);
  if (pfnHook && !pfnHook(posthread)) {
    // Died while starting.
    StoreU32(&p->m_eosthreadstate, OS_THREADSTATE_STOPPED);
    RunSignalStart(prun);
    return nullptr;
  }
  StoreBool(&p->m_blStarted, true);
  RunSignalStart(prun);
  errno = 0;
  try {
    // A plain return leaves the state word at running; just the guard's finished flag tells of the
    // end. The returned pointer goes nowhere, since the joins here pass null for it.
    return p->m_osthreadproc(posthread);
  } catch (OsThreadExitUnwind&) {
    return nullptr;
  } catch (abi::__forced_unwind&) {
    throw;  // a platform thread exit must finish unwinding
  } catch (...) {
    OSLOG(OS_LOG_ASSERT, "thr>>> thread crash detected...");
    // An exception that escapes the thread function ends this thread alone and not the process.
    // The state is set here because Exit, which otherwise does it, was not involved.
    StoreU32(&p->m_eosthreadstate, OS_THREADSTATE_STOPPED);
    return nullptr;
  }
}

EOSSTS COsThread::Start(const char* a_szName, OsThreadProc a_osthreadproc, void* a_pvArg) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  COsThreadImpl* p = m_posthreadimpl;
  OsTimeRecord ostimerecord = {};
  COsTime::GetLocalTime(&ostimerecord);
  char szName[512];
  // The stored name carries the start time: "scan" started on day 5 at 09:07:03.042 becomes
  // "05-09:07:03.042-scan". Longer names are cut to fit.
  snprintf(szName, sizeof(szName), "%02d-%02d:%02d:%02d.%03d-%s", ostimerecord.u16Day, ostimerecord.u16Hour,
           ostimerecord.u16Minute, ostimerecord.u16Second, ostimerecord.u16Millisecond,
           a_szName ? a_szName : "(noname)");
  if (!a_osthreadproc) {
    OSLOG(OS_LOG_ERROR, "thr>>> a_osthreadproc is NULL...<%s>", szName);
    return OS_STS_BADARG;
  }
  // A thread whose function merely returned still reads as running, so a Stop or a successful
  // ThreadWait has to come before the object can be started again.
  if (GetState() != OS_THREADSTATE_STOPPED) {
    OSLOG(OS_LOG_ASSERT, "thr>>> you're already running this thread...<%s>", szName);
    return OS_STS_FAIL;
  }
  OSLOG(OS_LOG_MILESTONE, "thr>>> starting <%s>", a_szName ? a_szName : "(noname)");
  COsString::SStrCpy(p->m_szName, sizeof(p->m_szName), szName);

  // Each start makes a fresh unnamed event, which Stop closes again. The lock keeps SetEvent and
  // Stop on other threads away from the sync object meanwhile.
  COsSync::SpinLock(&p->m_lEventLock);
  bool blEvent = p->m_possync && p->m_possync->EventCreate(nullptr, nullptr, false) == OS_STS_SUCCESS;
  COsSync::SpinUnlock(&p->m_lEventLock);
  if (!blEvent) {
    OSLOG(OS_LOG_ERROR, "thr>>> EventCreate failed...");
    return OS_STS_FAIL;
  }

  // Running must be set before the thread exists: WaitForStart takes a stopped state for a thread
  // that died while starting. Argument, function and command are likewise in place before the
  // thread can read them.
  StoreU32(&p->m_eosthreadstate, OS_THREADSTATE_RUNNING);
  p->m_pvArg = a_pvArg;
  p->m_osthreadproc = a_osthreadproc;
  StoreU32(&p->m_eosthreadcmd, OS_THREADCMD_NONE);

  pthread_attr_destroy(&p->m_pthreadattr);
  int iRc = pthread_attr_init(&p->m_pthreadattr);
  if (iRc != 0) {
    OSLOG(OS_LOG_ERROR, "thr>>> pthread_attr_init failed: %d", iRc);
    StoreU32(&p->m_eosthreadstate, OS_THREADSTATE_STOPPED);
    return OS_STS_FAIL;
  }
  StoreU64(&p->m_u64ThreadId, 0);
  OsThreadRun* prun = RunCreate();
  if (!prun) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    iRc = ENOMEM;
  } else {
    // The new run is put in place before pthread_create, as the wrapper picks it up from the
    // object. The previous run loses the object's reference and is freed once its thread has
    // released it too.
    RunRelease(__atomic_exchange_n(&p->m_posthreadrun, prun, __ATOMIC_ACQ_REL));
    iRc = pthread_create(&p->m_pthread, &p->m_pthreadattr, StartWrapper, this);
    // The object keeps its reference to this run even now, and the next Start or the destructor
    // releases it.
    if (iRc != 0) prun->iRefs = 1;  // no thread holds it
  }
  if (iRc != 0) {
    OSLOG(OS_LOG_ERROR, "thr>>> pthread_create failed...%d", iRc);
    StoreU32(&p->m_eosthreadstate, OS_THREADSTATE_STOPPED);
    COsSync::SpinLock(&p->m_lEventLock);
    if (p->m_possync) p->m_possync->EventClose();
    COsSync::SpinUnlock(&p->m_lEventLock);
    return OS_STS_FAIL;
  }
  // From here on there is a thread to join or detach. Whoever does either clears the flag, because
  // a pthread handle may be joined or detached only once.
  StoreBool(&p->m_blHandle, true);

  int iWaited = 0;
  const EStartWait estartwait = WaitForStart(p, prun, &iWaited);
  if (estartwait == EStartWait::HALTED) {
    OSLOG(OS_LOG_ERROR, "thr>>> pthread_create halted while starting...");
    Stop(false, 70000);
    // Stop leaves a thread that never started alone; this one has ended:
    // join it and free its event, so that the object can start again.
    if (LoadBool(&p->m_blHandle)) {
      pthread_join(p->m_pthread, nullptr);
      StoreBool(&p->m_blHandle, false);
    }
    COsSync::SpinLock(&p->m_lEventLock);
    if (p->m_possync) p->m_possync->EventClose();
    COsSync::SpinUnlock(&p->m_lEventLock);
    return OS_STS_FAIL;
  }
  OSLOG(OS_LOG_MILESTONE, "thr>>> id:%llu name:<%s>", (unsigned long long)LoadU64(&p->m_u64ThreadId), p->m_szName);
  if (estartwait == EStartWait::STARTED) return OS_STS_SUCCESS;
  OSLOG(OS_LOG_ERROR, "thr>>> pthread_create failed...%d %d", 0, iWaited);
  // Stop acts only if the thread reported itself started in the meantime. Otherwise the thread is
  // left to itself and the state stays running, so a further Start is refused and the destructor
  // waits for the thread to begin.
  Stop(false, 70000);
  return OS_STS_FAIL;
}

// ---- Stop, wait, exit ---------------------------------------------------------------

EOSSTS COsThread::Stop(bool a_blIgnoreSelf, unsigned int a_u32Milliseconds) {
  if (!m_posthreadimpl) return OS_STS_SUCCESS;
  COsThreadImpl* p = m_posthreadimpl;
  // Held until the end of the stop, including the wait and the join. A second caller spins that
  // long, then finds m_blStarted false and returns success without doing anything.
  COsSync::SpinLock(&p->m_lStopLock);
  if (!LoadBool(&p->m_blStarted)) {
    COsSync::SpinUnlock(&p->m_lStopLock);
    return OS_STS_SUCCESS;
  }
  uint64_t u64Tid = LoadU64(&p->m_u64ThreadId);
  bool blSelf = u64Tid && u64Tid == GetThreadId();
  if (a_blIgnoreSelf && blSelf) {
    OSLOG(OS_LOG_DEBUG, "thr>>> ignoring request to stop ourselves (this is okay)...<%s>", p->m_szName);
    COsSync::SpinUnlock(&p->m_lStopLock);
    return OS_STS_SUCCESS;
  }
  StoreBool(&p->m_blStarted, false);
  OSLOG(OS_LOG_DEBUG, "thr>>> stopping...<%s>", p->m_szName);

  bool blExitSelf = false;
  bool blJoin = true;
  // A halt is requested only from a live thread that has none pending. With a halt already set, or
  // the state already stopped, control goes straight to the join, which has no time-out.
  if (GetState() != OS_THREADSTATE_STOPPED && LoadU32(&p->m_eosthreadcmd) != OS_THREADCMD_HALT && u64Tid) {
    if (blSelf) {
      OSLOG(OS_LOG_ASSERT, "thr>>> stop called from thread it's stopping (bad programmer)...<%s>", p->m_szName);
      blExitSelf = true;
    } else {
      OSLOG(OS_LOG_DEBUG, "thr>>> request the halt...");
      // The command is stored before the event is set, so that a thread woken from WaitForEvent
      // finds the halt when it calls GetCommand.
      StoreU32(&p->m_eosthreadcmd, OS_THREADCMD_HALT);
      COsSync::SpinLock(&p->m_lEventLock);
      if (p->m_possync) p->m_possync->EventSet();
      COsSync::SpinUnlock(&p->m_lEventLock);
      OSLOG(OS_LOG_DEBUG, "thr>>> wait for it to exit...");
      // A time-out of 0 skips the polite wait and goes directly to the forced end.
      bool blForced = a_u32Milliseconds == 0;
      unsigned int u32Waited = 0;
      while (!blForced) {
        // Either sign will do: Exit and a crash set the state, while a function that simply
        // returned shows up through GetStatus.
        if (GetState() == OS_THREADSTATE_STOPPED || GetStatus() != 2) break;
        COsTime::Sleep(20);
        // Time is counted in sleeps of 20 ms, so the limit is rounded up: 50 is reached on the
        // third sleep, at 60.
        u32Waited += 20;
        if (u32Waited >= a_u32Milliseconds) blForced = true;
      }
      if (blForced) {
        OSLOG(OS_LOG_ERROR,
              "thr>>> something is wrong, a thread we asked to stop isn't terminating, so we're terminating "
              "it...<%s> %d %d",
              p->m_szName, (int)GetState(), GetStatus());
        // Takes effect at the thread's next WaitForEvent, which the set
        // below wakes. Give it a moment to unwind so it can be joined;
        // otherwise let it go (detach) rather than leave its resources behind.
        OsThreadRun* prun = __atomic_load_n(&p->m_posthreadrun, __ATOMIC_ACQUIRE);
        if (prun) StoreBool(&prun->blCancel, true);
        COsSync::SpinLock(&p->m_lEventLock);
        if (p->m_possync) p->m_possync->EventSet();
        COsSync::SpinUnlock(&p->m_lEventLock);
        // Up to 100 sleeps of 20 ms, about two seconds on top of the caller's time-out. It waits
        // for the finished flag and not for the state, because the join below should find the
        // wrapper already leaving.
        for (int i = 0; i < 100 && !Finished(p); i++) COsTime::Sleep(20);
        if (!Finished(p)) {
          pthread_detach(p->m_pthread);
          // With the handle flag cleared, the join below is passed over for a thread just
          // detached.
          StoreBool(&p->m_blHandle, false);
        }
      }
    }
  } else {
    OSLOG(OS_LOG_DEBUG, "thr>>> jump to JOIN...");
  }

  if (LoadBool(&p->m_blHandle) && blJoin) {
    OSLOG(OS_LOG_DEBUG, "thr>>> joining...");
    // A thread cannot join itself: let it go when it ends.
    if (blSelf)
      pthread_detach(p->m_pthread);
    else
      pthread_join(p->m_pthread, nullptr);
  }
  OSLOG(OS_LOG_DEBUG, "thr>>> free our event...");
  COsSync::SpinLock(&p->m_lEventLock);
  if (p->m_possync) p->m_possync->EventClose();
  COsSync::SpinUnlock(&p->m_lEventLock);

  // Everything goes back to the state before a first start while the stop lock is still held, so
  // the object can be started again as soon as Stop returns.
  StoreBool(&p->m_blHandle, false);
  StoreBool(&p->m_blStarted, false);
  pthread_attr_destroy(&p->m_pthreadattr);
  pthread_attr_init(&p->m_pthreadattr);
  StoreU32(&p->m_eosthreadstate, OS_THREADSTATE_STOPPED);
  StoreU32(&p->m_eosthreadcmd, OS_THREADCMD_NONE);
  COsSync::SpinUnlock(&p->m_lStopLock);
  OSLOG(OS_LOG_DEBUG, "thr>>> done, ready to exit...");
  // Exit throws, so it has to come after the stop lock is released; otherwise the word would stay
  // held for good.
  if (blExitSelf && !t_blNoExit) Exit();
  return OS_STS_SUCCESS;
}

EOSSTS COsThread::ThreadWait(int a_iMilliseconds) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  // A negative limit becomes 999999999 ms, about eleven and a half days. Zero answers
  // OS_STS_TIMEOUT at once, without looking at the thread.
  long long llLimit = a_iMilliseconds < 0 ? 999999999LL : a_iMilliseconds;
  if (llLimit == 0) return OS_STS_TIMEOUT;
  long long llWaited = 0;
  // A thread function that simply returned has ended as well.
  while (GetState() != OS_THREADSTATE_STOPPED && !Finished(m_posthreadimpl)) {
    COsTime::Sleep(10);
    llWaited += 10;
    // Counted in sleeps of 10 ms: a limit of 25 gives up after the third, at 30. A time-out leaves
    // the thread running and untouched.
    if (llWaited >= llLimit) return OS_STS_TIMEOUT;
  }
  // The thread has ended by now, so this mainly joins it, closes the event and resets the object
  // for another Start.
  Stop(false, 70000);
  return OS_STS_SUCCESS;
}

void COsThread::Exit() {
  if (!m_posthreadimpl) return;
  COsThreadImpl* p = m_posthreadimpl;
  uint64_t u64Self = GetThreadId();
  uint64_t u64Tid = LoadU64(&p->m_u64ThreadId);
  // Only the object's own thread may leave this way. A call from another thread, or before an id
  // is stored, is logged and returns to the caller.
  if (u64Tid && u64Self == u64Tid) {
    StoreU32(&p->m_eosthreadstate, OS_THREADSTATE_STOPPED);
    OSLOG(OS_LOG_MILESTONE, "thr>>> Exiting...<%s>", p->m_szName);
    // Unwinds to StartWrapper. A catch-all handler in the thread function would stop it on the
    // way, so such a handler must throw it on.
    throw OsThreadExitUnwind();
  }
  OSLOG(OS_LOG_ASSERT, "thr>>> bad exit attempt...<%s> %llu %llu", p->m_szName, (unsigned long long)u64Self,
        (unsigned long long)u64Tid);
}

// ---- Commands and the event ------------------------------------------------------------

EOSSTS COsThread::SetCommand(EOSTHREADCMD a_eosthreadcmd, bool a_blStrict) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  COsThreadImpl* p = m_posthreadimpl;
  // Strict mode needs a running thread with no command pending, and wakes the thread afterwards.
  // Without it the command overwrites whatever is there and the thread sees it when it next looks.
  if (a_blStrict) {
    if (GetState() == OS_THREADSTATE_STOPPED) return OS_STS_FAIL;
    if (LoadU32(&p->m_eosthreadcmd) != OS_THREADCMD_NONE) return OS_STS_BUSY;
  }
  StoreU32(&p->m_eosthreadcmd, a_eosthreadcmd);
  // If another thread stored a different command in between, this one did not hold and the caller
  // is told so.
  if (LoadU32(&p->m_eosthreadcmd) != (uint32_t)a_eosthreadcmd) return OS_STS_BUSY;
  if (a_blStrict) SetEvent(1);
  return OS_STS_SUCCESS;
}

EOSTHREADCMD COsThread::GetCommand() {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_THREADCMD_NONE);
  return (EOSTHREADCMD)LoadU32(&m_posthreadimpl->m_eosthreadcmd);
}

EOSSTS COsThread::SetEvent(int a_iSet) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  COsThreadImpl* p = m_posthreadimpl;
  OSLOG(OS_LOG_DEBUG, "thr>>> setevent %d <%s>", a_iSet, p->m_szName);
  EOSSTS eossts = OS_STS_FAIL;
  COsSync::SpinLock(&p->m_lEventLock);
  // Without a sync object of the event type the answer stays OS_STS_FAIL; this is the case for an
  // object that could not allocate one.
  if (p->m_possync && p->m_possync->GetType() == OS_SYNCTYPE_EVENT)
    eossts = a_iSet ? p->m_possync->EventSet() : p->m_possync->EventReset();
  COsSync::SpinUnlock(&p->m_lEventLock);
  return eossts;
}

// The forced end of a thread: unwind from its own wait.
static void CancelPoint(COsThreadImpl* p) {
  OsThreadRun* prun = __atomic_load_n(&p->m_posthreadrun, __ATOMIC_ACQUIRE);
  if (!prun || !LoadBool(&prun->blCancel)) return;
  uint64_t u64Tid = LoadU64(&p->m_u64ThreadId);
  // Other threads may wait on this object too; they must not be unwound in place of the thread the
  // run belongs to.
  if (!u64Tid || u64Tid != COsThread::GetThreadId()) return;
  StoreU32(&p->m_eosthreadstate, OS_THREADSTATE_STOPPED);
  throw OsThreadExitUnwind();
}

// A negative time such as -1 turns into 0xFFFFFFFF in the cast below and waits without limit. The
// two unnamed arguments are ignored.
EOSSTS COsThread::WaitForEvent(int a_iMilliseconds, const char*, int) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  COsThreadImpl* p = m_posthreadimpl;
  // Checked on both sides of the wait: here for a forced end requested while the thread was busy
  // elsewhere, and after the wait for one whose event set has just woken it.
  CancelPoint(p);
  // The lock only keeps the pointer steady against Start/Stop; the wait runs
  // without it.
  COsSync::SpinLock(&p->m_lEventLock);
  COsSync* possync = p->m_possync;
  COsSync::SpinUnlock(&p->m_lEventLock);
  EOSSTS eossts = possync ? possync->EventWait((unsigned int)a_iMilliseconds, nullptr, 0) : OS_STS_FAIL;
  CancelPoint(p);
  if (eossts == OS_STS_SUCCESS || eossts == OS_STS_TIMEOUT) return eossts;
  OSLOG(OS_LOG_ERROR, "thr>>> unexpected status, assuming the thread is dead...%d <%s>", (int)eossts, p->m_szName);
  return OS_STS_FAIL;
}

// ---- Queries --------------------------------------------------------------------------------

EOSTHREADSTATE COsThread::GetState() {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_THREADSTATE_STOPPED);
  uint32_t u32State = LoadU32(&m_posthreadimpl->m_eosthreadstate);
  return u32State == 0 ? OS_THREADSTATE_STOPPED : (EOSTHREADSTATE)u32State;
}

// Answers 2 while the thread is alive and 1 otherwise; the waiting loop in Stop relies on the 2.
int COsThread::GetStatus() {
  THREAD_IMPL_OR(OS_LOG_ERROR, 1);
  COsThreadImpl* p = m_posthreadimpl;
  // A thread whose wrapper has returned no longer counts, even before it is joined.
  if (!LoadBool(&p->m_blHandle) || Finished(p)) return 1;
  // Signal 0 delivers nothing and just tests the handle, which is why the handle flag is checked
  // first.
  return pthread_kill(p->m_pthread, 0) == 0 ? 2 : 1;
}

void* COsThread::GetArg() {
  THREAD_IMPL_OR(OS_LOG_ERROR, nullptr);
  return m_posthreadimpl->m_pvArg;
}

uint64_t COsThread::GetId() {
  THREAD_IMPL_OR(OS_LOG_ERROR, 0);
  return LoadU64(&m_posthreadimpl->m_u64ThreadId);
}

void COsThread::SetUserStatus(int a_iUserStatus) {
  THREAD_IMPL_OR(OS_LOG_ERROR, );
  __atomic_store_n(&m_posthreadimpl->m_iUserStatus, a_iUserStatus, __ATOMIC_RELEASE);
}

int COsThread::GetUserStatus() {
  THREAD_IMPL_OR(OS_LOG_ERROR, 0);
  return __atomic_load_n(&m_posthreadimpl->m_iUserStatus, __ATOMIC_ACQUIRE);
}

// ---- Affinity --------------------------------------------------------------------------------

uint64_t COsThread::AffinityGetMask() {
  THREAD_IMPL_OR(OS_LOG_ASSERT, 0);
  if (ProcessorCount() <= 1) return 1;
  cpu_set_t cpuset;
  CPU_ZERO(&cpuset);
  // Before the thread has stored its id the value is 0, which the system call takes as the calling
  // thread. A result of 0 from this method means the query failed.
  if (sched_getaffinity((pid_t)LoadU64(&m_posthreadimpl->m_u64ThreadId), sizeof(cpuset), &cpuset) != 0) {
    OSLOG(OS_LOG_ASSERT, "sched_getaffinity failed...");
    return 0;
  }
  uint64_t u64Mask = SetToMask(&cpuset);
  __atomic_store_n(&m_posthreadimpl->m_u64AffinityMask, u64Mask, __ATOMIC_RELAXED);
  return u64Mask;
}

EOSSTS COsThread::AffinitySetMask(uint64_t a_u64Mask) {
  THREAD_IMPL_OR(OS_LOG_ASSERT, OS_STS_FAIL);
  if (ProcessorCount() <= 1) return OS_STS_SUCCESS;
  // Zero stands for the thread's present mask, which is read and then applied again.
  if (!a_u64Mask) a_u64Mask = AffinityGetMask();
  cpu_set_t cpuset;
  MaskToSet(a_u64Mask, &cpuset);
  if (sched_setaffinity((pid_t)LoadU64(&m_posthreadimpl->m_u64ThreadId), sizeof(cpuset), &cpuset) != 0) {
    OSLOG(OS_LOG_ASSERT, "sched_setaffinity failed...%d", (int)a_u64Mask);
    return OS_STS_FAIL;
  }
  // Recorded only after the system accepted the mask.
  __atomic_store_n(&m_posthreadimpl->m_u64AffinityMask, a_u64Mask, __ATOMIC_RELAXED);
  sched_yield();
  return OS_STS_SUCCESS;
}

// Running threads are not touched: the wrapper reads this mask once as each thread begins. Zero
// lifts the restriction for threads started later.
void COsThread::AffinitySetGlobalMask(uint64_t a_u64Mask) {
  __atomic_store_n(&s_u64GlobalAffinityMask, a_u64Mask, __ATOMIC_RELAXED);
}

EOSSTS COsThread::AffinitySetMaskCurrentThread(uint64_t a_u64Mask) {
  // The global mask takes the argument as passed, before zero is replaced below and even on a
  // single processor.
  AffinitySetGlobalMask(a_u64Mask);
  if (ProcessorCount() <= 1) return OS_STS_SUCCESS;
  cpu_set_t cpuset;
  if (!a_u64Mask) {
    CPU_ZERO(&cpuset);
    if (sched_getaffinity(getpid(), sizeof(cpuset), &cpuset) != 0) {
      OSLOG(OS_LOG_ASSERT, "sched_getaffinity failed...");
      return OS_STS_FAIL;
    }
    a_u64Mask = SetToMask(&cpuset);
  }
  MaskToSet(a_u64Mask, &cpuset);
  if (sched_setaffinity(getpid(), sizeof(cpuset), &cpuset) != 0) {
    OSLOG(OS_LOG_ASSERT, "sched_setaffinity failed...%d", (int)a_u64Mask);
    return OS_STS_FAIL;
  }
  sched_yield();
  return OS_STS_SUCCESS;
}

bool COsThread::IsThreadRunning(uint64_t a_u64Id) {
  // Id 0 must not reach kill, where it would address the caller's whole process group.
  if (!a_u64Id) return false;
  return kill((pid_t)a_u64Id, 0) == 0;
}

// Nothing to do: the statics of this file are plain words and a function pointer, which own no
// memory.
void OsThreadCleanupStatic() {}
