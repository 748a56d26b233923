// The image-processing component hosted by rimexe, through the exported
// DriverEntry with the simulated scanner (one child process per case): the
// host is started with its six arguments and the component's variables in
// its environment, and a scan's images pass through it over every local
// link (message queues, TCP and the shared-memory rings). A process that is
// not the started host, joining the link first with the host's own
// arguments (of this user, or of another), is refused: it gets no task, and
// the next start links up. Each end of the rings watches the other's process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#if defined(QVM_HAVE_PEER_SIMSCANNER) && defined(QVM_HAVE_PEER_IMAGEPROC) && defined(QVM_HAVE_PEER_RIMEXE)

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

const std::string kScanBegin = Task(10, "<scanbegin></scanbegin>");
const std::string kScanEnd = Task(30, "<scanend></scanend>");
// A getoutput repeated past "noimageready".
std::string Output(int a_iId) { return "UNTILNOT:noimageready|" + Task(a_iId, "<getoutput></getoutput>"); }

std::vector<std::string> Lines(const std::string& a_str) {
  std::vector<std::string> vstr;
  size_t i = 0;
  while (i < a_str.size()) {
    size_t j = a_str.find('\n', i);
    if (j == std::string::npos) j = a_str.size();
    vstr.push_back(a_str.substr(i, j - i));
    i = j + 1;
  }
  return vstr;
}

// What a value of ForceGuiSockets makes the host's "addr:" argument.
struct Link {
  const char* szSockets;
  const char* szAddr;
};

// An installed model whose image-processing component runs in rimexe over
// the link a_szSockets selects. The "rimexe" beside driver.so is a script
// (a_strScript: its body after the shebang line; $REAL is the stand-in host,
// $DIR a folder of the test) that ends by becoming the stand-in.
// a_strKeys: more lines of the driver's keys.
class TapirInstall {
 public:
  TapirInstall(const char* a_szSockets, const std::string& a_strScript, const std::string& a_strKeys = "")
      : m_process(true, true) {
    m_strDir = m_process.Root() + "/../hostrecords";
    mkdir(m_strDir.c_str(), 0700);
    EXPECT_EQ(0, symlink(testsupport::PeerImageproc(), (m_process.Lib() + "/tapir.so").c_str()));
    const std::string strHost = m_process.Lib() + "/rimexe";
    testsupport::WriteFile(strHost, "#!/bin/sh\nREAL='" + std::string(testsupport::PeerRimexe()) + "'\nDIR='" +
                                        m_strDir + "'\n" + a_strScript);
    chmod(strHost.c_str(), 0755);
    m_process.MakeFolders("var/zunar/simduplex1/driver");
    testsupport::WriteFile(m_process.Root() + "/var/zunar/simduplex1/driver/const.ini",
                           std::string("[dsIdentity]\nForceTapirCall=3\nForceGuiSockets=") + a_szSockets + "\n" +
                               a_strKeys);
    // One duplex sheet whose sides the component splits in two each.
    m_process.Scenario("sheets 1\nsplit 2\n");
  }

  EntryProcess& Process() { return m_process; }
  std::string Record(const char* a_szName) const { return testsupport::ReadFile(m_strDir + "/" + a_szName); }
  const std::string& Dir() const { return m_strDir; }

  // A session that scans the sheet: the replies of scanbegin, the five
  // getoutputs and scanend (after open and begin, which must succeed).
  std::vector<std::string> Scan() {
    std::vector<std::string> replies = m_process.Run({kOpenStep, kBeginStep, kScanBegin, Output(11), Output(12),
                                                      Output(13), Output(14), Output(15), kScanEnd, kEndStep,
                                                      kCloseStep});
    EXPECT_EQ(Status(replies[0]), "success") << replies[0];
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    return std::vector<std::string>(replies.begin() + 2, replies.end() - 2);
  }

 private:
  EntryProcess m_process;
  std::string m_strDir;
};

// Four images (two sides, each split in two by the component), then the end.
void ExpectTheSplitSheet(const std::vector<std::string>& a_replies) {
  ASSERT_EQ(a_replies.size(), 7u);
  EXPECT_EQ(Status(a_replies[0]), "success") << a_replies[0];
  for (int i = 1; i <= 4; i++) EXPECT_EQ(Status(a_replies[i]), "success") << i << ": " << a_replies[i];
  EXPECT_EQ(Status(a_replies[5]), "endofoutput") << a_replies[5];
  EXPECT_EQ(Status(a_replies[6]), "success") << a_replies[6];
}

class DriverSessionTapir : public ::testing::TestWithParam<Link> {};
class DriverSessionTapirStranger : public ::testing::TestWithParam<Link> {};

// The host records what it was started with, then becomes the stand-in
// (same process: the driver's child).
TEST_P(DriverSessionTapir, TheHostGetsItsSixArgumentsAndTheScanPassesThroughIt) {
  TapirInstall install(GetParam().szSockets,
                       "printf '%s\\n' \"$@\" >\"$DIR/args\"\n"
                       "env | grep '^TAPIR_' | sort >\"$DIR/env\"\n"
                       "exec \"$REAL\" \"$@\"\n");
  ExpectTheSplitSheet(install.Scan());
  const std::vector<std::string> vstrArgs = Lines(install.Record("args"));
  ASSERT_EQ(vstrArgs.size(), 6u) << install.Record("args");
  EXPECT_EQ(vstrArgs[0].rfind("dll:/", 0), 0u) << vstrArgs[0];
  EXPECT_EQ(vstrArgs[0].substr(vstrArgs[0].size() - 21), "/simduplex1/lib/tapir") << vstrArgs[0];
  EXPECT_EQ(vstrArgs[1], "entry:TapEntry");
  EXPECT_EQ(vstrArgs[2], std::string("addr:") + GetParam().szAddr);
  EXPECT_EQ(vstrArgs[3].rfind("port:", 0), 0u) << vstrArgs[3];
  EXPECT_GT(vstrArgs[3].size(), 5u);
  ASSERT_EQ(vstrArgs[4].size(), 20u) << vstrArgs[4];
  EXPECT_EQ(vstrArgs[4].rfind("pid:", 0), 0u) << vstrArgs[4];
  EXPECT_EQ(vstrArgs[4].find_first_not_of("0123456789abcdef", 4), std::string::npos) << vstrArgs[4];
  EXPECT_EQ(vstrArgs[5], "maxmemory:1800000000");
  const std::vector<std::string> vstrEnv = Lines(install.Record("env"));
  ASSERT_EQ(vstrEnv.size(), 2u) << install.Record("env");
  EXPECT_EQ(vstrEnv[0].rfind("TAPIR_LOGDEBUG=", 0), 0u) << vstrEnv[0];
  EXPECT_EQ(vstrEnv[1].rfind("TAPIR_LOGPATH=/", 0), 0u) << vstrEnv[1];
  EXPECT_EQ(vstrEnv[1].substr(vstrEnv[1].size() - 7), "/tapir/") << vstrEnv[1];
}

// Whether a process has ended: gone, or a zombie.
bool Ended(pid_t a_pid) {
  const std::string strStat = testsupport::ReadFile("/proc/" + std::to_string(a_pid) + "/stat");
  const size_t sizetClose = strStat.rfind(") ");
  return sizetClose == std::string::npos || strStat[sizetClose + 2] == 'Z' || strStat[sizetClose + 2] == 'X';
}

// At its first start the host only starts another process with its own
// arguments (the stand-in, logging its component elsewhere) and waits for
// it: that process links up first, and is not the started child. The
// driver refuses it, so the first attempt fails; the second start is the
// stand-in itself, and the scan passes through it.
TEST_P(DriverSessionTapirStranger, AProcessThatIsNotTheStartedHostIsRefused) {
  TapirInstall install(GetParam().szSockets,
                       "if mkdir \"$DIR/once\" 2>/dev/null; then\n"
                       "  TAPIR_LOGDEBUG=1 TAPIR_LOGPATH=\"$DIR/impostor/\" \"$REAL\" \"$@\" \\\n"
                       "    >\"$DIR/impostor.out\" 2>&1 &\n"
                       "  echo $! >\"$DIR/impostor.pid\"\n"
                       "  wait\n"
                       "  exit 0\n"
                       "fi\n"
                       "exec \"$REAL\" \"$@\"\n",
                       "Debug=1\n");
  mkdir((install.Dir() + "/impostor").c_str(), 0700);
  ExpectTheSplitSheet(install.Scan());
  const pid_t pidImpostor = (pid_t)atoi(install.Record("impostor.pid").c_str());
  ASSERT_GT(pidImpostor, 0) << "the first start made no other process";
  // It ends once the driver's process has; the bound only guards a hang.
  const bool blEnded = testsupport::PollUntil([&] { return Ended(pidImpostor); }, 60000);
  if (!blEnded) kill(pidImpostor, SIGKILL);
  EXPECT_TRUE(blEnded) << "the refused process outlived the driver";
  EXPECT_EQ(testsupport::ReadFile(install.Dir() + "/impostor/tapir.log").find("<task"), std::string::npos)
      << "the refused process was sent a task";
  const std::string strLogs = install.Process().FilesText();
  EXPECT_NE(strLogs.find("(attempt 1 of 3)"), std::string::npos);
  EXPECT_EQ(strLogs.find("(attempt 2 of 3)"), std::string::npos);
  EXPECT_NE(strLogs.find("not the started program"), std::string::npos);
}

// The same as another user (uid 65534, as root only): at its first start
// the host starts a client of that user on the host's address and port. It
// cannot open the owner-only queues or rings, and over TCP the driver closes
// its connection; it receives nothing, and the second start links up.
TEST_P(DriverSessionTapirStranger, AnotherUsersProcessIsRefused) {
  const std::string strHelper = std::string(testsupport::TestBinDir()) + "/os_cossocket_helper";
  const std::string strAs = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups";
  if (geteuid() != 0) GTEST_SKIP() << "another user's process needs root to run as uid 65534";
  if (testsupport::RunCommand(strAs + " /usr/bin/test -x '" + strHelper + "'") != 0)
    GTEST_SKIP() << "uid 65534 cannot reach " << strHelper;
  TapirInstall install(GetParam().szSockets,
                       "if mkdir \"$DIR/once\" 2>/dev/null; then\n"
                       "  for a in \"$@\"; do case \"$a\" in addr:*) A=${a#addr:};; port:*) P=${a#port:};; esac; done\n"
                       "  " + strAs + " '" + strHelper + "' echo \"$A\" \"$P\" >\"$DIR/other.out\" 2>&1 &\n"
                       "  wait\n"
                       "  exit 0\n"
                       "fi\n"
                       "exec \"$REAL\" \"$@\"\n",
                       "Debug=1\n");
  ExpectTheSplitSheet(install.Scan());
  const std::string strOther = install.Record("other.out");
  EXPECT_EQ(strOther.rfind("connect ", 0), 0u) << "the other user's client did not run: " << strOther;
  EXPECT_EQ(strOther.find("echo 0"), std::string::npos) << "the other user's client was sent bytes: " << strOther;
  const std::string strLogs = install.Process().FilesText();
  EXPECT_NE(strLogs.find("(attempt 1 of 3)"), std::string::npos);
  EXPECT_EQ(strLogs.find("(attempt 2 of 3)"), std::string::npos);
  if (std::string(GetParam().szSockets) == "1") {
    EXPECT_NE(strLogs.find("client of another user refused"), std::string::npos);
  } else {
    EXPECT_NE(strOther.find("connect 1"), std::string::npos) << "the owner-only endpoint opened: " << strOther;
  }
}

// Over the shared-memory rings the host watches the driver's process: a
// driver that dies (nothing closed, nothing reaped) does not leave it running.
TEST(DriverSessionTapirShm, TheHostLeavesWhenTheDriverDies) {
  TapirInstall install("3", "echo $$ >\"$DIR/pid\"\nexec \"$REAL\" \"$@\"\n");
  const std::vector<std::string> replies = install.Process().Run({kOpenStep, kBeginStep, "EXIT"});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  const pid_t pidHost = (pid_t)atoi(install.Record("pid").c_str());
  ASSERT_GT(pidHost, 0) << "the host was not started";
  // The bound only guards against a hang.
  const bool blLeft = testsupport::PollUntil([&] { return Ended(pidHost); }, 60000);
  if (!blLeft) kill(pidHost, SIGKILL);
  EXPECT_TRUE(blLeft) << "the host still runs without its driver";
}

// And the driver watches the host: once it has died mid-session, the scan
// fails at once instead of waiting out the reply time (ten minutes), and
// the session still ends and closes.
TEST(DriverSessionTapirShm, AHostThatDiesFailsTheScanAtOnce) {
  TapirInstall install("3", "echo $$ >\"$DIR/pid\"\nexec \"$REAL\" \"$@\"\n");
  const std::string strBegun = install.Dir() + "/begun", strKilled = install.Dir() + "/killed";
  std::thread killer([&] {
    if (!testsupport::PollUntil([&] { return testsupport::ReadFile(strBegun) == "yes"; }, 60000)) return;
    const pid_t pidHost = (pid_t)atoi(install.Record("pid").c_str());
    if (pidHost > 0) kill(pidHost, SIGKILL);
    testsupport::PollUntil([&] { return pidHost <= 0 || Ended(pidHost); }, 60000);
    testsupport::WriteFile(strKilled, "yes");
  });
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> replies =
      install.Process().Run({kOpenStep, kBeginStep, "WRITE:" + strBegun + "=yes", "UNTIL:" + strKilled + "=yes",
                             kScanBegin, Task(11, "<getoutput></getoutput>"), kScanEnd, kEndStep, kCloseStep});
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  killer.join();
  ASSERT_EQ(replies[3], "found");
  EXPECT_NE(Status(replies[4]) + Status(replies[5]), "successsuccess") << replies[4] << replies[5];
  EXPECT_EQ(Status(replies[7]), "success") << replies[7];
  EXPECT_EQ(Status(replies[8]), "success") << replies[8];
  EXPECT_LT(seconds.count(), 120) << "a task waited for the dead host";
  EXPECT_NE(install.Process().FilesText().find("rimexe is gone..."), std::string::npos);
}

std::string LinkName(const ::testing::TestParamInfo<Link>& a_info) {
  return std::string("sockets") + a_info.param.szSockets;
}

INSTANTIATE_TEST_SUITE_P(ForceGuiSockets, DriverSessionTapir,
                         ::testing::Values(Link{"0", "@MESSAGEQUEUE"}, Link{"1", "127.0.0.1"},
                                           Link{"3", "@SHAREDMEMORY"}, Link{"4", "@SHAREDMEMORY"},
                                           Link{"5", "@SHAREDMEMORY"}),
                         LinkName);
// One value of each transport: 3, 4 and 5 all make the same pair of rings.
INSTANTIATE_TEST_SUITE_P(ForceGuiSockets, DriverSessionTapirStranger,
                         ::testing::Values(Link{"0", "@MESSAGEQUEUE"}, Link{"1", "127.0.0.1"},
                                           Link{"3", "@SHAREDMEMORY"}),
                         LinkName);

}  // namespace

#endif
