// CDevTapir against the image-processing stand-in (tapir.so): in process
// through TapEntry, and hosted by rimexe over the project's socket (message
// queues and TCP; the shared-memory rings need the services' folders, and
// drv_session_tapir_test scans through them). The install tree lies in a
// temporary folder, reached through SystemDirectory and ModelDirectoryReal.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <mqueue.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "db_cdbversion.h"
#include "db_testdb.h"
#include "dev_cdevtapir.h"
#include "dev_cdevtapir_impl.h"
#include "dev_tapir_seam.h"
#include "os_coscfg.h"
#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"
#include "os_oschild.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// The model's lib folder with tapir.so and, as asked, a rimexe: the real
// host or a script that exits at once. The install sits below a folder whose
// name holds ".so": only a file's own name may decide whether ".so" is
// appended.
enum class Host { NONE, REAL, EXITS };

class TapirFixture {
 public:
  TapirFixture(Host a_host, const char* a_szCall, const char* a_szSockets)
      : m_db(1),
        m_strRoot(m_root / "x.sock"),
        m_strLib(m_strRoot + "/simduplex1/lib"),
        m_strLog(m_strRoot + "/log/driver"),
        m_strCall(a_szCall),
        m_strSockets(a_szSockets) {
    testsupport::RunCommand("mkdir -p '" + m_strLib + "' '" + m_strLog + "'");
    EXPECT_EQ(0, symlink(testsupport::PeerImageproc(), (m_strLib + "/tapir.so").c_str()));
    std::string strRimexe = m_strLib + "/rimexe";
    if (a_host == Host::REAL) {
      EXPECT_EQ(0, symlink(testsupport::PeerRimexe(), strRimexe.c_str()));
    }
    if (a_host == Host::EXITS) {
      testsupport::WriteFile(strRimexe, "#!/bin/sh\nexit 0\n");
      chmod(strRimexe.c_str(), 0755);
    }
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, m_strRoot.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "simduplex1");
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, m_strLog.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG, "1");
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_TAPIRCALL, m_strCall.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, m_strSockets.c_str());
  }

  CDatabase& Db() { return m_db.Db(); }
  std::string Log() { return m_db.Services().Log().Text(); }
  std::string TapirLogFolder() { return m_strRoot + "/log/tapir/"; }

 private:
  testsupport::TempDir m_root;
  DbTestDatabase m_db;
  std::string m_strRoot, m_strLib, m_strLog, m_strCall, m_strSockets;
};

// The tasks the driver sends while opening, setting up and closing, and
// what their replies leave in the database.
void OpenUseAndClose(TapirFixture& a_fixture, CDevTapir& a_devtapir, bool a_blHosted) {
  CDatabase& db = a_fixture.Db();
  ASSERT_EQ(0, a_devtapir.InterfaceOpen(DB_ID_FIRMWARE_ENUM_ADF));
  ASSERT_EQ(0, a_devtapir.SessionBegin(DB_ID_FIRMWARE_ENUM_ADF));
  EXPECT_EQ(db.ConfigRangeGetMax("tapir_sheetheight", DB_CONFIGTARGET_ADF), 40800u)
      << "querysupport's inquiry reaches the database";
  a_devtapir.CheckForTapirSetupScan(DB_ID_FIRMWARE_ENUM_ADF, false);
  ASSERT_TRUE(a_devtapir.IsUsedToScan());
  EXPECT_EQ(0, a_devtapir.SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, true));
  EXPECT_EQ(0, a_devtapir.SetupEnd(DB_ID_FIRMWARE_ENUM_ADF, false));
  EXPECT_NE(std::string(db.GetData(true) ? db.GetData(true) : "").find("applied"), std::string::npos);
  EXPECT_EQ(0, a_devtapir.GetVersion());
  ASSERT_NE(db.GetDbVersion(), nullptr);
  EXPECT_STREQ(db.GetDbVersion()->GetVersionNumberTapirAdf(), "7.1");
  EXPECT_STREQ(db.GetDbVersion()->GetVersionTapirAdf(), "7.1.0 (stand-in)");
  // The host's free memory: one value (rimexe bounds it by ForceRimexeMaxMemory);
  // no flatbed side, no value.
  OsMemList osmemlist;
  osmemlist.u32Count = 9;
  EXPECT_EQ(DEV_STS_SUCCESS, a_devtapir.GetFreeMemory("scanner", &osmemlist));
  ASSERT_EQ(1u, osmemlist.u32Count);
  EXPECT_GT(osmemlist.ai64Value[0], 0);
  if (a_blHosted) {
    EXPECT_LE(osmemlist.ai64Value[0], 1800000000LL);
  }
  EXPECT_EQ(DEV_STS_SUCCESS, a_devtapir.GetFreeMemory("flatbed", &osmemlist));
  EXPECT_EQ(0u, osmemlist.u32Count);
  // The component takes the message and has none of its own for the scanner.
  EXPECT_EQ(0, a_devtapir.MessageRelay(DB_ID_FIRMWARE_ENUM_ADF, "<hello>relayed</hello>"));
  EXPECT_STREQ(db.GetData(true) ? db.GetData(true) : "", "");
  char szOut[256] = "x";
  EXPECT_EQ(13, a_devtapir.GetOutput(DB_ID_FIRMWARE_ENUM_ADF, szOut, sizeof(szOut)));
  EXPECT_STREQ(szOut, "");
  // getecdo, as the colour-dropout lists ask it.
  COsXmlTask task(nullptr, 65536);
  task.StartTask(0, 0, nullptr);
  task.StartCommand("getecdo", 1);
  task.AddArgument("language", "en_usa", false);
  task.AddArgument("ecdotype", "all", false);
  task.FinalizeCommand("getecdo");
  task.FinalizeTask(false);
  std::string strEcdo = a_devtapir.TapEntry(DB_ID_FIRMWARE_ENUM_ADF, &task);
  EXPECT_NE(strEcdo.find("<ecdo>predominant</ecdo>"), std::string::npos) << strEcdo;
  EXPECT_EQ(0, a_devtapir.Unload(DB_ID_FIRMWARE_ENUM_ADF));
  std::string strLog = a_fixture.Log();
  EXPECT_NE(strLog.find("<DRV2TAP><task"), std::string::npos);
  EXPECT_NE(strLog.find("<TAP2DRV><task"), std::string::npos);
}

// In process: the component's environment is set here before its library
// is loaded, and the component logs where it says.
TEST(CDevTapir, InProcessTheStandInAnswersEveryTask) {
  TapirFixture fixture(Host::NONE, "1", "");
  CDevTapir devtapir(&fixture.Db());
  devtapir.CheckForTapirInterfaceOpen();
  ASSERT_TRUE(devtapir.HaveAdf());
  EXPECT_FALSE(devtapir.HaveFlatbed());
  ASSERT_EQ(0, devtapir.Load(DB_ID_FIRMWARE_ENUM_ADF));
  const char* szPath = getenv("TAPIR_LOGPATH");
  EXPECT_EQ(std::string(szPath ? szPath : ""), fixture.TapirLogFolder());
  OpenUseAndClose(fixture, devtapir, false);
  EXPECT_NE(testsupport::ReadFile(fixture.TapirLogFolder() + "tapir.log").find("<interfaceopen>"), std::string::npos);
}

// Through rimexe over message queues (the default) and TCP: the same tasks
// work; the component's environment travels in the child's own start and
// this process's environment is left alone.
TEST(CDevTapir, ThroughRimexeTheStandInAnswersEveryTask) {
  for (const char* szSockets : {"", "1"}) {
    SCOPED_TRACE(szSockets);
    unsetenv("TAPIR_LOGPATH");
    TapirFixture fixture(Host::REAL, "0", szSockets);
    CDevTapir devtapir(&fixture.Db());
    devtapir.CheckForTapirInterfaceOpen();
    ASSERT_EQ(0, devtapir.Load(DB_ID_FIRMWARE_ENUM_ADF)) << fixture.Log();
    EXPECT_TRUE(devtapir.CheckRimexe(DB_ID_FIRMWARE_ENUM_ADF));
    OpenUseAndClose(fixture, devtapir, true);
    EXPECT_EQ(getenv("TAPIR_LOGPATH"), nullptr);
    EXPECT_NE(testsupport::ReadFile(fixture.TapirLogFolder() + "tapir.log").find("<interfaceopen>"),
              std::string::npos);
  }
}

// The children of a process with the given name (from /proc).
std::vector<pid_t> ChildrenNamed(pid_t a_pidParent, const std::string& a_strName) {
  std::vector<pid_t> vec;
  DIR* pdir = opendir("/proc");
  if (!pdir) return vec;
  while (dirent* pent = readdir(pdir)) {
    const std::string strStat = testsupport::ReadFile(std::string("/proc/") + pent->d_name + "/stat");
    const size_t sizetOpen = strStat.find(" (");
    const size_t sizetClose = strStat.rfind(") ");
    if (sizetOpen == std::string::npos || sizetClose == std::string::npos || sizetClose < sizetOpen) continue;
    int iParent = 0;
    char chState = 0;
    if (sscanf(strStat.c_str() + sizetClose + 2, "%c %d", &chState, &iParent) != 2 || iParent != a_pidParent) continue;
    if (strStat.substr(sizetOpen + 2, sizetClose - sizetOpen - 2) == a_strName) vec.push_back(atoi(pent->d_name));
  }
  closedir(pdir);
  return vec;
}

// Whether a process has ended: gone, or a zombie.
bool Ended(pid_t a_pid) {
  const std::string strStat = testsupport::ReadFile("/proc/" + std::to_string(a_pid) + "/stat");
  const size_t sizetClose = strStat.rfind(") ");
  return sizetClose == std::string::npos || strStat[sizetClose + 2] == 'Z' || strStat[sizetClose + 2] == 'X';
}

// A driver that ended while its own parent has not reaped it yet is gone
// for rimexe too: over message queues nothing else tells it, and it ends on
// its own.
TEST(CDevTapir, RimexeEndsWhenItsDriverHasEndedButIsNotReaped) {
  TapirFixture fixture(Host::REAL, "0", "");
  int afd[2];
  ASSERT_EQ(pipe(afd), 0);
  const pid_t pidDriver = fork();
  ASSERT_GE(pidDriver, 0);
  if (pidDriver == 0) {
    close(afd[0]);
    CDevTapir devtapir(&fixture.Db());
    devtapir.CheckForTapirInterfaceOpen();
    std::vector<pid_t> vec;
    if (devtapir.Load(DB_ID_FIRMWARE_ENUM_ADF) == 0) vec = ChildrenNamed(getpid(), "rimexe");
    const pid_t pidRimexe = vec.size() == 1 ? vec[0] : 0;
    ssize_t n = write(afd[1], &pidRimexe, sizeof(pidRimexe));
    // Ends without closing anything; this test does not reap it yet.
    _exit(n == (ssize_t)sizeof(pidRimexe) ? 0 : 1);
  }
  close(afd[1]);
  pid_t pidRimexe = 0;
  ssize_t n = read(afd[0], &pidRimexe, sizeof(pidRimexe));
  close(afd[0]);
  bool blEnded = false;
  if (n == (ssize_t)sizeof(pidRimexe) && pidRimexe > 0) {
    // rimexe looks whenever a read times out (every 10 s on message queues);
    // the bound only guards against a hang.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
    while (!(blEnded = Ended(pidRimexe)) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!blEnded) kill(pidRimexe, SIGKILL);
  }
  int iStatus = 0;
  waitpid(pidDriver, &iStatus, 0);
  ASSERT_GT(pidRimexe, 0) << "the driver did not start rimexe";
  EXPECT_TRUE(blEnded) << "rimexe still runs for a driver that has ended";
}

int s_iPausedMs = 0;
void CountPause(int a_iMs) { s_iPausedMs += a_iMs; }

// A rimexe that exits at once: three attempts one second apart (on the
// test's clock), then the open fails.
TEST(CDevTapir, AHostThatNeverConnectsGivesThreeAttemptsAndAFailedOpen) {
  for (const char* szSockets : {"", "1"}) {
    SCOPED_TRACE(std::string("sockets ") + szSockets);
    TapirFixture fixture(Host::EXITS, "3", szSockets);
    CDevTapir devtapir(&fixture.Db());
    devtapir.CheckForTapirInterfaceOpen();
    s_iPausedMs = 0;
    DevTapirSetPause(CountPause);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(1, devtapir.Load(DB_ID_FIRMWARE_ENUM_ADF));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    DevTapirSetPause(nullptr);
    EXPECT_EQ(2000, s_iPausedMs) << "a second's pause before each attempt after the first";
    EXPECT_LT(ms, 45000) << "a busy machine slows the attempts, but they end";
    std::string strLog = fixture.Log();
    EXPECT_NE(strLog.find("(attempt 1 of 3)"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("(attempt 3 of 3)"), std::string::npos);
    EXPECT_EQ(strLog.find("(attempt 4 of 3)"), std::string::npos);
    // Nothing is sent to a side that failed to load.
    EXPECT_EQ(1, devtapir.InterfaceOpen(DB_ID_FIRMWARE_ENUM_ADF)) << "no host, no open";
  }
}

// The parent of a process, 0 when it cannot be read.
pid_t ParentOf(pid_t a_pid) {
  const std::string strStat = testsupport::ReadFile("/proc/" + std::to_string(a_pid) + "/stat");
  const size_t sizetClose = strStat.rfind(") ");
  int iParent = 0;
  char chState = 0;
  if (sizetClose == std::string::npos || sscanf(strStat.c_str() + sizetClose + 2, "%c %d", &chState, &iParent) != 2)
    return 0;
  return (pid_t)iParent;
}

// Another local user (uid 65534) who reads every rimexe's command line
// from /proc and re-creates each queue name on it the moment it is free:
// prints "seen <pid>" for each rimexe and "squatted <name>" for each name
// it took. Runs until killed.
int QueueSquatter(OsChild& a_parent) {
  const gid_t gid = 65534;
  if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(65534, 65534, 65534) != 0) return 2;
  std::vector<std::string> vstrNames;
  std::vector<pid_t> vpidSeen;
  struct mq_attr mqattr = {};
  mqattr.mq_maxmsg = 1;
  mqattr.mq_msgsize = 16;
  for (;;) {
    DIR* pdir = opendir("/proc");
    while (dirent* pent = pdir ? readdir(pdir) : nullptr) {
      const pid_t pid = atoi(pent->d_name);
      // Only the test's own rimexe: other programs on the machine are left alone.
      if (pid <= 0 || testsupport::ReadFile(std::string("/proc/") + pent->d_name + "/comm") != "rimexe\n" ||
          ParentOf(pid) != getppid())
        continue;
      bool blSeen = false;
      for (pid_t pidSeen : vpidSeen) blSeen = blSeen || pidSeen == pid;
      if (blSeen) continue;
      vpidSeen.push_back(pid);
      a_parent.WriteLine("seen " + std::to_string(pid));
      // Every path-like element of the port argument names a queue.
      const std::string strCmdline = testsupport::ReadFile(std::string("/proc/") + pent->d_name + "/cmdline");
      for (size_t at = 0, end = 0; at < strCmdline.size(); at = end + 1) {
        end = std::min(strCmdline.find('\0', at), strCmdline.size());
        const std::string strArg = strCmdline.substr(at, end - at);
        if (strArg.rfind("port:", 0) != 0) continue;
        for (size_t from = 5; from <= strArg.size();) {
          const size_t to = std::min(strArg.find(';', from), strArg.size());
          const std::string strPart = strArg.substr(from, to - from);
          if (strPart.find('/') != std::string::npos) vstrNames.push_back("/" + strPart.substr(strPart.rfind('/') + 1));
          from = to + 1;
        }
      }
    }
    if (pdir) closedir(pdir);
    for (int i = 0; i < 2000; i++)
      for (std::string& strName : vstrNames) {
        if (strName.empty()) continue;
        const mqd_t mqd = mq_open(strName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666, &mqattr);
        if (mqd == (mqd_t)-1) continue;
        mq_close(mqd);
        a_parent.WriteLine("squatted " + strName);
        strName.clear();
      }
  }
}

// Over message queues no other user can make the link fail: a squatter
// re-creating every queue name he can read from rimexe's command line
// takes nothing, and the host is linked and open within 10 s.
TEST(CDevTapir, AQueueSquatterOfAnotherUserCannotFailTheLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the squatter as another user (uid 65534)";
  OsChild squatter(QueueSquatter);
  ASSERT_TRUE(squatter.Started());
  TapirFixture fixture(Host::REAL, "0", "");
  CDevTapir devtapir(&fixture.Db());
  devtapir.CheckForTapirInterfaceOpen();
  Clock::time_point start = Clock::now();
  EXPECT_EQ(0, devtapir.Load(DB_ID_FIRMWARE_ENUM_ADF)) << fixture.Log();
  EXPECT_EQ(0, devtapir.InterfaceOpen(DB_ID_FIRMWARE_ENUM_ADF));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_LT(ms, 10000) << "the link waited for the squatter";
  // The squatter had rimexe's command line before it ended.
  const std::string strSeen = squatter.ReadLine(20000);
  EXPECT_EQ(0u, strSeen.rfind("seen ", 0)) << strSeen;
  devtapir.Unload(DB_ID_FIRMWARE_ENUM_ADF);
  squatter.Kill();
  const std::string strRest = squatter.ReadAll();
  for (size_t at = strRest.find("squatted "); at != std::string::npos; at = strRest.find("squatted ", at + 1))
    mq_unlink(strRest.substr(at + 9, strRest.find('\n', at) - at - 9).c_str());
  EXPECT_EQ(strRest.find("squatted "), std::string::npos) << strRest;
}

// Without the component (no library, or switched off) every side answers
// success without calling anything.
TEST(CDevTapir, ASideWithoutTheComponentAnswersSuccess) {
  TapirFixture fixture(Host::NONE, "1", "");
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_TAPIROFF, "1");
  CDevTapir devtapir(&fixture.Db());
  devtapir.CheckForTapirInterfaceOpen();
  EXPECT_FALSE(devtapir.HaveAdf());
  EXPECT_EQ(0, devtapir.Load(DB_ID_FIRMWARE_ENUM_ADF));
  EXPECT_EQ(0, devtapir.InterfaceOpen(DB_ID_FIRMWARE_ENUM_ADF));
  COsXmlTask task(nullptr, 65536);
  task.StartTask(0, 0, nullptr);
  task.StartCommand("getversion", 1);
  task.FinalizeCommand("getversion");
  task.FinalizeTask(false);
  EXPECT_STREQ(devtapir.TapEntry(DB_ID_FIRMWARE_ENUM_ADF, &task), COsXmlTask::ReportStatusSuccess());
  EXPECT_STREQ(devtapir.TapEntry((EDBID_FIRMWARE)3, &task), COsXmlTask::ReportStatusFail());
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_TAPIROFF, "0");
}

// A free-memory reply: its status word's device status, and no more values
// than the list holds.
TEST(CDevTapir, AFreeMemoryReplyFillsTheListUpToItsCapacity) {
  DbTestDatabase db(1);
  COsXml osxml;
  std::string strMany;
  for (int i = 0; i < OS_MEMLIST_VALUES + 6; i++) strMany += "<freememory>" + std::to_string(1000 + i) + "</freememory>";
  struct Case {
    std::string strReply;
    EDEVSTS edevsts;
    uint32_t u32Count;
  };
  const auto Reply = [](const std::string& a_strStatus, const std::string& a_strRest) {
    return "<task><reportstatus><status>" + a_strStatus + "</status></reportstatus>" + a_strRest + "</task>";
  };
  const Case acase[] = {
      {Reply("success", "<reportfreememory>" + strMany + "</reportfreememory>"), DEV_STS_SUCCESS,
       (uint32_t)OS_MEMLIST_VALUES},
      {Reply("success", "<reportfreememory><freememory>7</freememory><other>8</other></reportfreememory>"),
       DEV_STS_SUCCESS, 1},
      {Reply("nomemory", ""), DEV_STS_LOWMEMORY, 0},
      {Reply("endofoutput", ""), DEV_STS_ENDOFOUTPUT, 0},
      {Reply("ecdocustomlearnfail", ""), DEV_STS_ECDOCUSTOMLEARNFAIL, 0},
      {Reply("busy", ""), DEV_STS_FAIL, 0},
      {"<task><reportfreememory><freememory>7</freememory></reportfreememory></task>", DEV_STS_FAIL, 0},
      {"not xml", DEV_STS_FAIL, 0},
  };
  for (const Case& c : acase) {
    OsMemList osmemlist;
    osmemlist.u32Count = 99;
    EXPECT_EQ(c.edevsts, TapirParseFreeMemory(&osxml, c.strReply.c_str(), &osmemlist)) << c.strReply;
    EXPECT_EQ(c.u32Count, osmemlist.u32Count) << c.strReply;
    if (c.u32Count > 1) {
      EXPECT_EQ(1000 + OS_MEMLIST_VALUES - 1, osmemlist.ai64Value[OS_MEMLIST_VALUES - 1]);
    }
  }
}

}  // namespace
