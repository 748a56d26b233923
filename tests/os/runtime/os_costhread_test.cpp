// Threads: start and argument, commands and the wake-up event, halting,
// Exit and its unwinding, the forced end of a thread that ignores halt,
// crashes, affinity.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "os_costhread_testenv.h"
#include "os_costhread.h"
#include "os_costhread_seam.h"
#include "os_osenv.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_SERVICES);

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point a_tp) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - a_tp).count();
}

// Shared between a test and its thread function.
struct Probe {
  std::atomic<int> iRounds{0};
  std::atomic<bool> blCleaned{false};  // set by a destructor on the thread's stack
  std::atomic<bool> blAfterExit{false};
  std::atomic<void*> pvSelf{nullptr};
  std::atomic<uint64_t> u64Id{0};
  std::atomic<uint64_t> u64Mask{0};
};

struct Cleanup {
  Probe* pprobe;
  ~Cleanup() { pprobe->blCleaned = true; }
};

Probe* ProbeOf(void* a_pvThread) { return (Probe*)((COsThread*)a_pvThread)->GetArg(); }

// The usual loop: run until a command comes, sleeping on the event.
void* Obedient(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  Probe* pprobe = ProbeOf(a_pvThread);
  Cleanup cleanup{pprobe};
  // The id first: the test reads it as soon as it sees pvSelf.
  pprobe->u64Id = COsThread::GetThreadId();
  pprobe->pvSelf = a_pvThread;
  while (posthread->GetCommand() == OS_THREADCMD_NONE) {
    posthread->WaitForEvent(-1, __FILE__, __LINE__);
    pprobe->iRounds++;
  }
  posthread->Exit();
  pprobe->blAfterExit = true;  // never reached
  return nullptr;
}

// Leaves on a command only once the test lets it.
void* Lazy(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  Probe* pprobe = ProbeOf(a_pvThread);
  Cleanup cleanup{pprobe};
  while (!pprobe->blAfterExit || posthread->GetCommand() == OS_THREADCMD_NONE) {
    posthread->WaitForEvent(10, __FILE__, __LINE__);
    pprobe->iRounds++;
  }
  posthread->Exit();
  return nullptr;
}

// Ignores every command, but still sleeps on its event now and then.
void* Stubborn(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  Probe* pprobe = ProbeOf(a_pvThread);
  Cleanup cleanup{pprobe};
  for (;;) {
    posthread->WaitForEvent(20, __FILE__, __LINE__);
    pprobe->iRounds++;
  }
  return nullptr;
}

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { testenv::Start(m_tmp.path(), m_tmp.path()); }
  testsupport::TempDir m_tmp;
};

TEST_F(ThreadTest, StartPassesTheObjectAndTheArgument) {
  Probe probe;
  COsThread thread;
  EXPECT_EQ(OS_THREADSTATE_STOPPED, thread.GetState());
  EXPECT_EQ(0u, thread.GetId());
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("ScanThread", Obedient, &probe));
  EXPECT_EQ(OS_THREADSTATE_RUNNING, thread.GetState());
  EXPECT_EQ(&probe, thread.GetArg());
  while (!probe.pvSelf) std::this_thread::yield();
  EXPECT_EQ((void*)&thread, probe.pvSelf.load());
  EXPECT_EQ(probe.u64Id.load(), thread.GetId());
  EXPECT_NE(COsThread::GetThreadId(), thread.GetId());
  EXPECT_EQ(2, thread.GetStatus());
  EXPECT_TRUE(COsThread::IsThreadRunning(thread.GetId()));
  // Starting a running object, or without a function, is refused.
  EXPECT_EQ(OS_STS_FAIL, thread.Start("again", Obedient, &probe));
  EXPECT_TRUE(testenv::Logged("thr>>> you're already running this thread...<"));
  COsThread other;
  EXPECT_EQ(OS_STS_BADARG, other.Start(nullptr, nullptr, nullptr));
  thread.SetUserStatus(-7);
  EXPECT_EQ(-7, thread.GetUserStatus());
  EXPECT_EQ(OS_STS_SUCCESS, thread.Stop(false, 5000));
  EXPECT_TRUE(probe.blCleaned);
  EXPECT_FALSE(probe.blAfterExit);
  EXPECT_EQ(OS_THREADSTATE_STOPPED, thread.GetState());
  EXPECT_EQ(OS_THREADCMD_NONE, thread.GetCommand());
  EXPECT_EQ(1, thread.GetStatus());
}

TEST_F(ThreadTest, StrictCommandsWakeTheThread) {
  Probe probe;
  COsThread thread;
  EXPECT_EQ(OS_STS_FAIL, thread.SetCommand(OS_THREADCMD_HALT, true));  // stopped
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("cmd", Lazy, &probe));
  EXPECT_EQ(OS_STS_SUCCESS, thread.SetCommand(OS_THREADCMD_CALIBRATIONEND, true));
  EXPECT_EQ(OS_STS_BUSY, thread.SetCommand(OS_THREADCMD_HALT, true));  // one pending already
  EXPECT_EQ(OS_THREADCMD_CALIBRATIONEND, thread.GetCommand());
  probe.blAfterExit = true;  // now it may leave
  EXPECT_EQ(OS_STS_SUCCESS, thread.ThreadWait(5000));
  EXPECT_TRUE(probe.blCleaned);
  // An obedient thread asleep without limit is woken by a strict command.
  Probe woken;
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("cmd1", Obedient, &woken));
  EXPECT_EQ(OS_STS_SUCCESS, thread.SetEvent(1));  // a plain event: one round
  while (woken.iRounds < 1) std::this_thread::yield();
  Clock::time_point tp = Clock::now();
  EXPECT_EQ(OS_STS_SUCCESS, thread.SetCommand(OS_THREADCMD_HALT, true));
  EXPECT_EQ(OS_STS_SUCCESS, thread.ThreadWait(5000));
  EXPECT_LT(MsSince(tp), 2000);
  EXPECT_TRUE(woken.blCleaned);
  EXPECT_EQ(OS_THREADSTATE_STOPPED, thread.GetState());
  // The object can be started again.
  Probe again;
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("cmd2", Obedient, &again));
  EXPECT_EQ(OS_STS_SUCCESS, thread.Stop(false, 5000));
  EXPECT_TRUE(again.blCleaned);
}

TEST_F(ThreadTest, ThreadWaitLimits) {
  Probe probe;  // outlives the thread, which the destructor stops
  COsThread thread;
  EXPECT_EQ(OS_STS_TIMEOUT, thread.ThreadWait(0));  // 0 answers 5 even when stopped
  EXPECT_EQ(OS_STS_SUCCESS, thread.ThreadWait(100));
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("wait", Obedient, &probe));
  Clock::time_point tp = Clock::now();
  EXPECT_EQ(OS_STS_TIMEOUT, thread.ThreadWait(50));
  EXPECT_GE(MsSince(tp), 40);
  // A thread function that simply returns has ended too.
  COsThread returner;
  ASSERT_EQ(OS_STS_SUCCESS, returner.Start("ret", [](void*) -> void* { return nullptr; }, nullptr));
  EXPECT_EQ(OS_STS_SUCCESS, returner.ThreadWait(-1));
}

TEST_F(ThreadTest, HaltIsObeyedWithinTheTimeOut) {
  Probe probe;
  Clock::time_point tp;
  {
    COsThread thread;
    ASSERT_EQ(OS_STS_SUCCESS, thread.Start("obedient", Obedient, &probe));
    tp = Clock::now();
  }  // the destructor stops it
  EXPECT_LT(MsSince(tp), 2500);
  EXPECT_TRUE(probe.blCleaned);
}

TEST_F(ThreadTest, StubbornThreadIsCancelledAtItsWait) {
  for (unsigned int u32Timeout : {0u, 200u}) {
    Probe probe;
    COsThread thread;
    ASSERT_EQ(OS_STS_SUCCESS, thread.Start("stubborn", Stubborn, &probe));
    while (probe.iRounds < 2) std::this_thread::yield();
    Clock::time_point tp = Clock::now();
    EXPECT_EQ(OS_STS_SUCCESS, thread.Stop(false, u32Timeout));
    EXPECT_GE(MsSince(tp), (long long)u32Timeout);
    EXPECT_LT(MsSince(tp), (long long)u32Timeout + 3000);
    // It unwound: its destructor ran, and no lock of the object stayed held.
    EXPECT_TRUE(probe.blCleaned);
    EXPECT_EQ(OS_THREADSTATE_STOPPED, thread.GetState());
    EXPECT_TRUE(testenv::Logged("thr>>> something is wrong, a thread we asked to stop isn't terminating, so we're "
                                "terminating it...<"));
    Probe next;
    ASSERT_EQ(OS_STS_SUCCESS, thread.Start("next", Obedient, &next));
    EXPECT_EQ(OS_STS_SUCCESS, thread.SetEvent(1));
    EXPECT_EQ(OS_STS_SUCCESS, thread.Stop(false, 5000));
    EXPECT_TRUE(next.blCleaned);
  }
}

TEST_F(ThreadTest, ExitUnwindsAndStopJoins) {
  Probe probe;
  COsThread thread;
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("exit", [](void* a_pv) -> void* {
    Cleanup cleanup{ProbeOf(a_pv)};
    ((COsThread*)a_pv)->Exit();
    ProbeOf(a_pv)->blAfterExit = true;
    return nullptr;
  }, &probe));
  while (thread.GetState() != OS_THREADSTATE_STOPPED) std::this_thread::yield();
  Clock::time_point tp = Clock::now();
  EXPECT_EQ(OS_STS_SUCCESS, thread.Stop(false, 5000));  // joins the ended thread
  EXPECT_LT(MsSince(tp), 2500);
  EXPECT_TRUE(probe.blCleaned);
  EXPECT_FALSE(probe.blAfterExit);
  // Exit from another thread does nothing.
  Probe other;
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("other", Obedient, &other));
  thread.Exit();
  EXPECT_EQ(OS_THREADSTATE_RUNNING, thread.GetState());
  EXPECT_TRUE(testenv::Logged("thr>>> bad exit attempt...<"));
  EXPECT_EQ(OS_STS_SUCCESS, thread.Stop(false, 5000));
}

TEST_F(ThreadTest, StopFromTheThreadItself) {
  // Ignore-self: nothing changes.
  Probe probe;
  COsThread thread;
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("self", [](void* a_pv) -> void* {
    COsThread* p = (COsThread*)a_pv;
    p->Stop(true, 1000);
    ProbeOf(a_pv)->iRounds = p->GetState() == OS_THREADSTATE_RUNNING ? 1 : -1;
    while (p->GetCommand() == OS_THREADCMD_NONE) p->WaitForEvent(-1, __FILE__, __LINE__);
    p->Exit();
    return nullptr;
  }, &probe));
  // Stop from here holds the stop lock while it waits: let the thread's own
  // Stop pass first.
  const auto tp = Clock::now();
  while (!probe.iRounds && MsSince(tp) < 10000) std::this_thread::yield();
  EXPECT_EQ(OS_STS_SUCCESS, thread.Stop(false, 5000));
  EXPECT_EQ(1, probe.iRounds);
  // Without ignore-self: the object is reset and the calling thread ends.
  Probe probe2;
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("self2", [](void* a_pv) -> void* {
    Cleanup cleanup{ProbeOf(a_pv)};
    // Start has returned first (the bound only guards against a hang).
    const auto tpBegin = Clock::now();
    while (!ProbeOf(a_pv)->iRounds && MsSince(tpBegin) < 60000) std::this_thread::yield();
    ((COsThread*)a_pv)->Stop(false, 1000);
    ProbeOf(a_pv)->blAfterExit = true;
    return nullptr;
  }, &probe2));
  probe2.iRounds = 1;
  while (!probe2.blCleaned) std::this_thread::yield();
  EXPECT_FALSE(probe2.blAfterExit);
  EXPECT_TRUE(testenv::Logged("thr>>> stop called from thread it's stopping (bad programmer)...<"));
  EXPECT_EQ(OS_THREADSTATE_STOPPED, thread.GetState());
  EXPECT_EQ(OS_STS_SUCCESS, thread.Stop(false, 1000));  // nothing left to stop
}

// The thread whose start the hooks below act on (others start as usual),
// and the switch that lets a held thread go on.
std::atomic<void*> s_pvHookedArg{nullptr};
std::atomic<bool> s_blHookRelease{false};

bool DiesWhileStarting(COsThread* a_posthread) { return a_posthread->GetArg() != s_pvHookedArg.load(); }

bool HeldUntilReleased(COsThread* a_posthread) {
  const auto tp = Clock::now();
  while (a_posthread->GetArg() == s_pvHookedArg.load() && !s_blHookRelease && MsSince(tp) < 30000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Start waits for the new thread's own word: a thread that ends before it
// has begun and one that does not begin within the time-out are failures,
// each logged; the late one still runs once it begins, and stops.
TEST_F(ThreadTest, StartReportsThreadsThatDoNotBegin) {
  struct Case {
    const char* what;
    bool (*pfnHook)(COsThread*);
    const char* szLogged;
    bool blBeginsLater;
    int iTimeoutMs;  // Start's wait (0: its own), short only where it must pass
  };
  const Case cases[] = {
      {"dies while starting", DiesWhileStarting, "thr>>> pthread_create halted while starting...", false, 0},
      {"late", HeldUntilReleased, "thr>>> pthread_create failed...0 ", true, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe;
    s_pvHookedArg = &probe;
    s_blHookRelease = false;
    OsThreadSetTestStartHook(c.pfnHook);
    OsThreadSetTestStartTimeout(c.iTimeoutMs);
    {
      COsThread thread;
      EXPECT_EQ(OS_STS_FAIL, thread.Start(c.what, Obedient, &probe));
      OsThreadSetTestStartHook(nullptr);
      OsThreadSetTestStartTimeout(0);
      EXPECT_TRUE(testenv::Logged(c.szLogged));
      s_blHookRelease = true;
      if (c.blBeginsLater) {
        const auto tp = Clock::now();
        while (!probe.pvSelf && MsSince(tp) < 10000) std::this_thread::yield();
        EXPECT_EQ(&thread, probe.pvSelf.load());
        EXPECT_EQ(OS_STS_SUCCESS, thread.Stop(false, 5000));
        EXPECT_TRUE(probe.blCleaned);
      } else {
        EXPECT_EQ(OS_THREADSTATE_STOPPED, thread.GetState());
      }
      // The object starts a thread again as usual.
      Probe again;
      ASSERT_EQ(OS_STS_SUCCESS, thread.Start("again", Obedient, &again));
      EXPECT_EQ(OS_STS_SUCCESS, thread.Stop(false, 5000));
      EXPECT_TRUE(again.blCleaned);
    }
    EXPECT_EQ(c.blBeginsLater, probe.blCleaned.load());
  }
}

// An object destroyed before a thread its Start gave up on has begun waits
// for it to begin and stops it: the thread reads the object when it begins.
TEST_F(ThreadTest, DestroyedBeforeALateThreadBegins) {
  Probe probe;
  s_pvHookedArg = &probe;
  s_blHookRelease = false;
  OsThreadSetTestStartHook(HeldUntilReleased);
  OsThreadSetTestStartTimeout(50);
  COsThread* posthread = new COsThread;
  EXPECT_EQ(OS_STS_FAIL, posthread->Start("late", Obedient, &probe));
  OsThreadSetTestStartHook(nullptr);
  OsThreadSetTestStartTimeout(0);
  // The thread is let go once the object is gone, or after a while if its
  // destruction waits (which it must).
  std::atomic<bool> blDeleted{false};
  std::thread releaser([&blDeleted] {
    const auto tp = Clock::now();
    while (!blDeleted && MsSince(tp) < 300) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s_blHookRelease = true;
  });
  delete posthread;
  blDeleted = true;
  releaser.join();
  EXPECT_TRUE(probe.blCleaned);
}

TEST_F(ThreadTest, CrashIsCaught) {
  COsThread thread;
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("crash", [](void*) -> void* { throw std::runtime_error("boom"); }, nullptr));
  while (thread.GetState() != OS_THREADSTATE_STOPPED) std::this_thread::yield();
  EXPECT_EQ(OS_STS_SUCCESS, thread.ThreadWait(1000));
  EXPECT_TRUE(testenv::Logged("thr>>> thread crash detected..."));
}

TEST_F(ThreadTest, EventOfAThreadNeverStarted) {
  COsThread thread;
  EXPECT_EQ(OS_STS_FAIL, thread.WaitForEvent(0, __FILE__, __LINE__));
  EXPECT_TRUE(testenv::Logged("thr>>> unexpected status, assuming the thread is dead...1 <"));
  EXPECT_NE(OS_STS_SUCCESS, thread.SetEvent(1));
}

TEST_F(ThreadTest, GlobalAffinityMask) {
  cpu_set_t cpuset;
  CPU_ZERO(&cpuset);
  ASSERT_EQ(0, sched_getaffinity(0, sizeof(cpuset), &cpuset));
  if (sysconf(_SC_NPROCESSORS_CONF) < 2 || !CPU_ISSET(0, &cpuset) || CPU_COUNT(&cpuset) < 2)
    GTEST_SKIP() << "needs processor 0 and one more";
  COsThread::AffinitySetGlobalMask(0x1);
  Probe probe;
  COsThread thread;
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("affinity", Obedient, &probe));
  COsThread::AffinitySetGlobalMask(0);
  EXPECT_EQ(1u, thread.AffinityGetMask());
  EXPECT_EQ(OS_STS_SUCCESS, thread.AffinitySetMask(0x3));
  EXPECT_EQ(0x3u, thread.AffinityGetMask());
  EXPECT_EQ(OS_STS_SUCCESS, thread.Stop(false, 5000));
}

TEST_F(ThreadTest, ManyThreadsStartAndStop) {
  // Owners poking events while threads wake and stop.
  constexpr int THREADS = 8;
  Probe probes[THREADS];
  COsThread threads[THREADS];
  for (int i = 0; i < THREADS; i++) ASSERT_EQ(OS_STS_SUCCESS, threads[i].Start("many", Obedient, &probes[i]));
  std::thread poker([&] {
    for (int r = 0; r < 200; r++) threads[r % THREADS].SetEvent(1);
  });
  poker.join();
  for (int i = 0; i < THREADS; i++) EXPECT_EQ(OS_STS_SUCCESS, threads[i].Stop(false, 5000));
  for (int i = 0; i < THREADS; i++) EXPECT_TRUE(probes[i].blCleaned);
}

}  // namespace
