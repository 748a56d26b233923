// Child processes: start, exit codes, refusals, argument vectors (no shell),
// the child's environment, output pipes and lines, cancel, stop; and the
// process queries.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "os_costhread_testenv.h"
#include "os_costhread.h"
#include "os_osenv.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_SERVICES);

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point a_tp) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - a_tp).count();
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::Start(m_tmp.path(), m_tmp.path());
    m_strHelper = testenv::HelperPath();
  }
  const char* Helper() const { return m_strHelper.c_str(); }
  static std::string Line(COsThread& a_child, int a_iMs = 10000) {
    char sz[512];
    size_t sizet = 0;
    EOSSTS eossts = a_child.SpawnReadLine(sz, sizeof(sz), &sizet, a_iMs);
    if (eossts != OS_STS_SUCCESS) return "(status " + std::to_string((int)eossts) + ")";
    EXPECT_EQ(strlen(sz), sizet);
    return std::string(sz);
  }

  testsupport::TempDir m_tmp;
  std::string m_strHelper;
};

TEST_F(ProcessTest, ExitCodesOfTrueAndFalse) {
  struct Case {
    const char* szProgram;
    uint32_t u32Code;
  } acase[] = {{"/bin/true", 0}, {"/bin/false", 1}};
  for (const Case& c : acase) {
    COsThread child;
    ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(0, c.szProgram, c.szProgram, nullptr)) << c.szProgram;
    EXPECT_EQ(OS_STS_SUCCESS, child.SpawnWait(1000));
    EXPECT_EQ(c.u32Code, child.SpawnExitCode()) << c.szProgram;
    EXPECT_EQ(0u, child.SpawnProcessId());
    EXPECT_FALSE(child.SpawnIsRunning());
  }
  COsThread child;
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(0x81, Helper(), Helper(), "exit", "42", nullptr));
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnWait(5000));
  EXPECT_EQ(42u, child.SpawnExitCode());
}

// The state of the object's child tells one that has ended (reaped here, by
// SpawnWait, or by another reaper of the library) from none started; a
// failed Spawn leaves none, and a new child runs again.
TEST_F(ProcessTest, TheSpawnStateTellsAnEndedChildFromNoneStarted) {
  COsThread child;
  uint64_t u64Pid = 99;
  EXPECT_EQ(OS_SPAWNSTATE_NONE, child.SpawnState(&u64Pid));
  EXPECT_EQ(0u, u64Pid);
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(0, Helper(), Helper(), "sleep", "5000", nullptr));
  EXPECT_EQ(OS_SPAWNSTATE_RUNNING, child.SpawnState(&u64Pid));
  EXPECT_EQ(child.SpawnProcessId(), u64Pid);
  EXPECT_NE(0u, u64Pid);
  EXPECT_EQ(OS_SPAWNSTATE_RUNNING, child.SpawnState(nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, child.SpawnStop(2000));
  EXPECT_EQ(OS_SPAWNSTATE_ENDED, child.SpawnState(&u64Pid));
  EXPECT_EQ(0u, u64Pid);
  // Ended and reaped by the first look at it.
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(0, "/bin/true", "/bin/true", nullptr));
  ASSERT_TRUE(testsupport::PollUntil([&] { return child.SpawnState(nullptr) != OS_SPAWNSTATE_RUNNING; }));
  EXPECT_EQ(OS_SPAWNSTATE_ENDED, child.SpawnState(&u64Pid));
  EXPECT_EQ(0u, child.SpawnProcessId());
  EXPECT_EQ(OS_STS_FAIL, child.Spawn(0, "/no/such/program", "/no/such/program", nullptr));
  EXPECT_EQ(OS_SPAWNSTATE_NONE, child.SpawnState(&u64Pid));
}

TEST_F(ProcessTest, RefusedPrograms) {
  COsThread child;
  EXPECT_EQ(OS_STS_FAIL, child.Spawn(0, "/no/such/program", "/no/such/program", nullptr));
  EXPECT_TRUE(testenv::Logged("Spawn: file not found...</no/such/program> </no/such/program>"));
  EXPECT_EQ(OS_STS_FAIL, child.Spawn(0, nullptr, "x", nullptr));
  EXPECT_EQ(OS_STS_FAIL, child.Spawn(0, "/bin/true", nullptr, nullptr));
  std::string strPlain = m_tmp / "plain.sh";
  testsupport::WriteFile(strPlain, "#!/bin/sh\nexit 0\n");
  chmod(strPlain.c_str(), 0644);
  EXPECT_EQ(OS_STS_FAIL, child.Spawn(0, strPlain.c_str(), strPlain.c_str(), nullptr));
  EXPECT_TRUE(testenv::Logged("Spawn: can't execute...<" + strPlain + "> <" + strPlain + "> 0x81a4"));
  EXPECT_EQ(OS_STS_FAIL, child.Spawn(0, m_tmp.path().c_str(), m_tmp.path().c_str(), nullptr));  // a folder
  // Terminal mode runs the terminal program, which must exist.
  if (access("/usr/bin/gnome-terminal", X_OK) != 0) {
    EXPECT_EQ(OS_STS_FAIL, child.Spawn(OS_SPAWNFLAGS_TERMINAL, "/bin/true", "/bin/true", nullptr));
  }
  // A second child while the first runs.
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(0, Helper(), Helper(), "sleep", "5000", nullptr));
  uint64_t u64Pid = child.SpawnProcessId();
  EXPECT_NE(0u, u64Pid);
  EXPECT_TRUE(COsThread::IsProcessRunning(u64Pid, false));
  EXPECT_EQ(OS_STS_FAIL, child.Spawn(0, "/bin/true", "/bin/true", nullptr));
  EXPECT_TRUE(testenv::Logged("Spawn: This object already has something spawned..."));
  EXPECT_EQ(OS_STS_TIMEOUT, child.SpawnWait(0));
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnStop(2000));
  EXPECT_EQ(0u, child.SpawnProcessId());
}

TEST_F(ProcessTest, ArgumentsAreAVectorNotAShellLine) {
  std::string strMarker = m_tmp / "pwned";
  std::string strNasty = "$(touch " + strMarker + "); `touch " + strMarker + "` | ; &&";
  COsThread child;
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(OS_SPAWNFLAGS_STDIO, Helper(), "ignored", "echoargs", "two words",
                                        strNasty.c_str(), "", "after-empty", nullptr));
  EXPECT_EQ("[two words]\n", Line(child));
  EXPECT_EQ("[" + strNasty + "]\n", Line(child));
  EXPECT_EQ("[]\n", Line(child));  // the empty argument is passed and ends the list
  EXPECT_EQ("end 3\n", Line(child));
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnWait(5000));
  struct stat st;
  EXPECT_NE(0, stat(strMarker.c_str(), &st));
}

TEST_F(ProcessTest, AtMostSixteenFurtherArguments) {
  COsThread child;
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(OS_SPAWNFLAGS_STDIO, Helper(), Helper(), "echoargs", "1", "2", "3", "4", "5",
                                        "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", nullptr));
  std::string strLast;
  for (int i = 0; i < 15; i++) strLast = Line(child);
  EXPECT_EQ("[15]\n", strLast);
  EXPECT_EQ("end 15\n", Line(child));  // "echoargs" took the first of the sixteen
}

TEST_F(ProcessTest, ChildEnvironment) {
  // The library path is the program's folder for the child only.
  testsupport::ScopedEnv env("LD_LIBRARY_PATH", "/parent/libs");
  COsThread child;
  ASSERT_EQ(OS_STS_SUCCESS,
            child.Spawn(OS_SPAWNFLAGS_STDIO | OS_SPAWNFLAGS_ALTSEARCH, Helper(), Helper(), "env", "LD_LIBRARY_PATH",
                        nullptr));
  EXPECT_EQ(std::string(testsupport::TestBinDir()) + "\n", Line(child));
  EXPECT_STREQ("/parent/libs", getenv("LD_LIBRARY_PATH"));
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnWait(5000));
}

// Variables given to the object reach its children only, in place of the
// process's own of the same name; bad entries are refused whole.
TEST_F(ProcessTest, TheObjectsVariablesReachItsChildOnly) {
  testsupport::ScopedEnv env("QVM_TESTSPAWNVAR", "parent");
  COsThread child;
  const char* const apszBad[] = {"=x", nullptr};
  EXPECT_EQ(OS_STS_BADARG, child.SpawnSetEnvironment(apszBad));
  const char* const apsz[] = {"QVM_TESTSPAWNVAR=child <one>", "QVM_TESTSPAWNNEW=", nullptr};
  ASSERT_EQ(OS_STS_SUCCESS, child.SpawnSetEnvironment(apsz));
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(OS_SPAWNFLAGS_STDIO, Helper(), Helper(), "env", "QVM_TESTSPAWNVAR", nullptr));
  EXPECT_EQ("child <one>\n", Line(child));
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnWait(5000));
  EXPECT_STREQ("parent", getenv("QVM_TESTSPAWNVAR"));
  EXPECT_EQ(nullptr, getenv("QVM_TESTSPAWNNEW"));
  ASSERT_EQ(OS_STS_SUCCESS, child.SpawnSetEnvironment(nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(OS_SPAWNFLAGS_STDIO, Helper(), Helper(), "env", "QVM_TESTSPAWNVAR", nullptr));
  EXPECT_EQ("parent\n", Line(child));
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnWait(5000));
}

TEST_F(ProcessTest, ServicesArgumentsReachTheChild) {
  const char szBlock[] = "<arguments>\n\t<logpath><![CDATA[/tmp/x]]></logpath>\n</arguments>";
  {
    testsupport::ScopedEnv env("QVM_OSSERVICESARGUMENTS", szBlock);
    ASSERT_EQ(OS_STS_SUCCESS, COsCfg::OsCfgServicesArgumentsGet(nullptr, 0, false));
  }
  unsetenv("QVM_OSSERVICESARGUMENTS");
  unsetenv("QVM_OSSERVICESARGUMENTSUNICODE");
  COsThread child;
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(OS_SPAWNFLAGS_STDIO, Helper(), Helper(), "env", "QVM_OSSERVICESARGUMENTS",
                                        nullptr));
  // The block has line feeds: read up to its end tag.
  std::string strSeen;
  for (int i = 0; i < 3; i++) strSeen += Line(child);
  EXPECT_EQ(std::string(szBlock) + "\n", strSeen);
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnWait(5000));
}

TEST_F(ProcessTest, LinesFromThePipe) {
  COsThread child;
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(OS_SPAWNFLAGS_STDIO | 0x201, Helper(), Helper(), "print-ab", nullptr));
  char sz[16];
  size_t sizet = 99;
  ASSERT_EQ(OS_STS_SUCCESS, child.SpawnReadLine(sz, sizeof(sz), &sizet, 5000));
  EXPECT_STREQ("a\n", sz);
  EXPECT_EQ(2u, sizet);
  EXPECT_EQ(OS_STS_TIMEOUT, child.SpawnReadLine(sz, sizeof(sz), &sizet, 100));  // "b" has no line feed
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnStop(1000));
}

TEST_F(ProcessTest, LongLineWaitsForABiggerBuffer) {
  COsThread child;
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(OS_SPAWNFLAGS_STDIO, Helper(), Helper(), "longline", "100", nullptr));
  char szSmall[10];
  size_t sizet = 0;
  // Wait until the whole line is buffered, then the small buffer is refused.
  EOSSTS eossts;
  Clock::time_point tp = Clock::now();
  while ((eossts = child.SpawnReadLine(szSmall, sizeof(szSmall), &sizet, 100)) != OS_STS_FAIL && MsSince(tp) < 60000) {
  }
  EXPECT_EQ(OS_STS_FAIL, eossts);
  char szBig[200];
  ASSERT_EQ(OS_STS_SUCCESS, child.SpawnReadLine(szBig, sizeof(szBig), &sizet, 0));
  EXPECT_EQ(101u, sizet);
  EXPECT_EQ(std::string(100, 'x') + "\n", szBig);
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnStop(1000));
}

TEST_F(ProcessTest, RawReadsAndCancel) {
  COsThread child;
  char sz[64] = "";
  size_t sizet = 0;
  EXPECT_EQ(OS_STS_FAIL, child.SpawnRead(sz, sizeof(sz), &sizet, 0));  // no pipes yet
  EXPECT_EQ(OS_STS_FAIL, child.SpawnReadLine(sz, sizeof(sz), &sizet, 0));
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(OS_SPAWNFLAGS_STDIO, Helper(), Helper(), "print-ab", nullptr));
  std::string strAll;
  Clock::time_point tp = Clock::now();
  while (strAll.size() < 3 && MsSince(tp) < 60000)
    if (child.SpawnRead(sz, sizeof(sz), &sizet, 100) == OS_STS_SUCCESS) strAll.append(sz, sizet);
  EXPECT_EQ("a\nb", strAll);
  EXPECT_EQ(OS_STS_TIMEOUT, child.SpawnRead(sz, sizeof(sz), &sizet, 10));
  // A reader blocked without limit is released by a cancel from another thread.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    child.SpawnReadCancel();
  });
  EXPECT_EQ(OS_STS_CANCEL, child.SpawnReadLine(sz, sizeof(sz), &sizet, -1));
  canceller.join();
  EXPECT_EQ(OS_STS_CANCEL, child.SpawnReadLine(sz, sizeof(sz), &sizet, -1));
  EXPECT_EQ(OS_STS_CANCEL, child.SpawnRead(sz, sizeof(sz), &sizet, -1));
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnStop(1000));
}

TEST_F(ProcessTest, StopKillsAChildThatIgnoresTheRequest) {
  COsThread child;
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(OS_SPAWNFLAGS_STDIO, Helper(), Helper(), "ignoreterm", nullptr));
  ASSERT_EQ("ready\n", Line(child));
  Clock::time_point tp = Clock::now();
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnStop(300));
  EXPECT_GE(MsSince(tp), 250);
  EXPECT_EQ(0u, child.SpawnExitCode());  // ended by a signal
  EXPECT_FALSE(child.SpawnIsRunning());
  // A child that honours the request ends at once.
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(0, Helper(), Helper(), "sleep", "10000", nullptr));
  tp = Clock::now();
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnStop(5000));
  EXPECT_LT(MsSince(tp), 2000);
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnStop(100));  // nothing left
}

TEST_F(ProcessTest, FindProcessByName) {
  // A name no other process on the machine carries (other test runs included).
  std::string strName = "qvmfindme" + std::to_string(getpid()) + "z";
  std::string strNames = "/opt/bin/" + strName + "|nothing";
  for (char& c : strNames) c = (char)toupper((unsigned char)c);
  COsThread child;
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(0, Helper(), Helper(), "sleep", "5000", strName.c_str(), nullptr));
  uint64_t au64Pids[4] = {9, 9, 9, 9};
  // Right after the start the child's command line may still be empty: polled
  // (the bound only guards against a hang).
  EXPECT_TRUE(testsupport::PollUntil(
      [&] { return COsThread::FindProcessByName(strNames.c_str(), false, au64Pids, 4, nullptr, false) == OS_STS_SUCCESS; },
      60000));
  EXPECT_EQ(child.SpawnProcessId(), au64Pids[0]);
  EXPECT_EQ(0u, au64Pids[1]);
  struct passwd* ppw = getpwuid(geteuid());
  ASSERT_NE(nullptr, ppw);
  EXPECT_EQ(OS_STS_SUCCESS, COsThread::FindProcessByName(strName.c_str(), false, nullptr, 0, ppw->pw_name, false));
  EXPECT_EQ(OS_STS_FAIL, COsThread::FindProcessByName(strName.c_str(), false, nullptr, 0, "no-such-user-qvm", false));
  EXPECT_EQ(OS_STS_FAIL, COsThread::FindProcessByName("qvmnotrunning4711x", false, au64Pids, 4, nullptr, false));
  EXPECT_EQ(0u, au64Pids[0]);
  EXPECT_EQ(OS_STS_FAIL, COsThread::FindProcessByName(nullptr, false, nullptr, 0, nullptr, false));
  // A user name is never handed to a shell.
  EXPECT_EQ(OS_STS_FAIL, COsThread::FindProcessByName(strName.c_str(), false, nullptr, 0, "x; touch /tmp/qvm", false));
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnStop(2000));
}

// The id is the kernel's, asked again and again, from another thread and
// in a forked child (whose one thread is another than the parent's).
TEST_F(ProcessTest, TheThreadIdIsTheCallingThreadsOwn) {
  const uint64_t u64Main = (uint64_t)syscall(SYS_gettid);
  EXPECT_EQ(u64Main, COsThread::GetThreadId());
  EXPECT_EQ(u64Main, COsThread::GetThreadId());
  uint64_t u64Other = 0, u64OtherKernel = 0;
  std::thread([&] {
    u64Other = COsThread::GetThreadId();
    u64OtherKernel = (uint64_t)syscall(SYS_gettid);
  }).join();
  EXPECT_EQ(u64OtherKernel, u64Other);
  EXPECT_NE(u64Main, u64Other);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const uint64_t u64Child = COsThread::GetThreadId();
    _exit(u64Child == (uint64_t)syscall(SYS_gettid) && u64Child != u64Main ? 0 : 1);
  }
  int iStatus = -1;
  ASSERT_EQ(pid, waitpid(pid, &iStatus, 0));
  EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << "the child's id is its own";
}

TEST_F(ProcessTest, ProcessQueries) {
  EXPECT_EQ((uint64_t)getpid(), COsThread::GetProcessId());
  EXPECT_NE(0u, COsThread::GetThreadId());
  int64_t i64Start = COsThread::GetProcessStartTime(0);
  int64_t i64Now = (int64_t)time(nullptr);
  EXPECT_LE(i64Start, i64Now + 1);
  EXPECT_GT(i64Start, i64Now - 3600);
  EXPECT_EQ(0, COsThread::GetProcessStartTime(0x7ffffff0));
  EXPECT_EQ(geteuid() == 0, COsThread::IsProcessElevated());
  EXPECT_EQ(geteuid() == 0 ? OS_THREADINTEGRITY_HIGH : OS_THREADINTEGRITY_MEDIUM, COsThread::GetProcessIntegrity());
  EXPECT_STREQ("high", COsThread::s_aszIntegrity[OS_THREADINTEGRITY_HIGH]);
  EXPECT_STREQ("medium", COsThread::s_aszIntegrity[OS_THREADINTEGRITY_MEDIUM]);
  EXPECT_FALSE(COsThread::IsWow64());
  EXPECT_FALSE(COsThread::IsProcessRunning(0x7ffffff0, true));  // no child of ours
  // An ended child counts as running only when asked so; reaped, it is gone.
  COsThread child;
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(0, Helper(), Helper(), "sleep", "300", nullptr));
  uint64_t u64Pid = child.SpawnProcessId();
  ASSERT_NE(0u, u64Pid);
  EXPECT_TRUE(COsThread::IsProcessRunning(u64Pid, false));
  EXPECT_LE(std::abs(COsThread::GetProcessStartTime(u64Pid) - (int64_t)time(nullptr)), 2);
  // Wait for its end without reaping it.
  siginfo_t siginfo;
  memset(&siginfo, 0, sizeof(siginfo));
  ASSERT_EQ(0, waitid(P_PID, (id_t)u64Pid, &siginfo, WEXITED | WNOWAIT));
  EXPECT_TRUE(COsThread::IsProcessRunning(u64Pid, true));
  EXPECT_FALSE(COsThread::IsProcessRunning(u64Pid, true));
  // The object learns its child is gone without an exit code of its own.
  EXPECT_EQ(OS_STS_SUCCESS, child.SpawnWait(1000));
  EXPECT_EQ(0u, child.SpawnProcessId());
}

// A child the library did not start (as system() starts its shell) is looked
// at, never reaped: its own waiter still gets its status.
TEST_F(ProcessTest, AChildTheLibraryDidNotStartKeepsItsStatusForItsWaiter) {
  const pid_t pid = fork();
  if (pid == 0) _exit(5);
  ASSERT_GT(pid, 0);
  siginfo_t siginfo;
  memset(&siginfo, 0, sizeof(siginfo));
  ASSERT_EQ(0, waitid(P_PID, (id_t)pid, &siginfo, WEXITED | WNOWAIT));  // ended, not reaped
  EXPECT_TRUE(COsThread::IsProcessRunning((uint64_t)pid, true));
  EXPECT_FALSE(COsThread::IsProcessRunning((uint64_t)pid, false));
  int iStatus = 0;
  ASSERT_EQ(pid, waitpid(pid, &iStatus, WNOHANG));
  EXPECT_EQ(5, WEXITSTATUS(iStatus));
}

}  // namespace
