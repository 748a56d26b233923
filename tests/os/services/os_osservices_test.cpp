// Services start and stop, and the interface open that settles the log folder
// of a process tree. Every root is redirected into a temporary folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_osservices_impl.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_osservices.h"
#include "testpaths.h"
#include "testsupport.h"

// The identity block of this test program; each test picks its own.
const char* g_szOsXml = "";

namespace {

const char* const kApplication =
    "<arguments><uniquename>svctest</uniquename><entity>application</entity><loglevel>1</loglevel>"
    "<version><major>15</major><minor>11</minor><patch>0</patch><build>7</build><year>2021</year>"
    "<month>5</month><day>20</day></version></arguments>";
const char* const kApplicationQuiet =
    "<arguments><uniquename>svcquiet</uniquename><entity>application</entity></arguments>";
const char* const kUtility = "<arguments><uniquename>driver</uniquename><entity>utility</entity>"
                             "<loglevel>0</loglevel></arguments>";

bool IsDir(const std::string& a_str) {
  struct stat st;
  return stat(a_str.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> ServicesVariables() {
  std::vector<std::string> names;
  for (char** pp = environ; *pp; pp++)
    if (strncasecmp(*pp, "QVM_OSSERVICESARGUMENTS", 23) == 0) names.push_back(*pp);
  return names;
}

std::string Element(const std::string& a_strXml, const std::string& a_strTag) {
  size_t b = a_strXml.find("<" + a_strTag + ">");
  size_t e = a_strXml.find("</" + a_strTag + ">");
  if (b == std::string::npos || e == std::string::npos) return "";
  std::string v = a_strXml.substr(b + a_strTag.size() + 2, e - b - a_strTag.size() - 2);
  if (v.rfind("<![CDATA[", 0) == 0) v = v.substr(9, v.size() - 12);
  return v;
}

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_tmp / "root";
    m_home = m_tmp / "home";
    mkdir(m_root.c_str(), 0755);
    mkdir(m_home.c_str(), 0755);
    const char* aszClear[] = {"QVM_DEBUG", "QVM_NOLOGGING", "QVM_LOGDIR", "QVM_OVERRIDEINI", "QVM_DEBUGDIR",
                              "QVM_OSSERVICESARGUMENTS", "QVM_OSSERVICESARGUMENTSUNICODE",
                              "QVM_OSSERVICESARGUMENTSDISABLED", "QVM_USEUSERSFOLDERLOCAL", "QVM_ASSERT"};
    for (const char* psz : aszClear) m_env.emplace_back(new testsupport::ScopedEnv(psz, nullptr));
    m_env.emplace_back(new testsupport::ScopedEnv("QVM_SHGETFOLDERPATH", m_root.c_str()));
    m_env.emplace_back(new testsupport::ScopedEnv("HOME", m_home.c_str()));
    // Per-user folders put every root, also the caller folders of an
    // interface open, below HOME (decided once per process).
    m_env.emplace_back(new testsupport::ScopedEnv("QVM_USEUSERSFOLDER", "1"));
    m_env.emplace_back(new testsupport::ScopedEnv("XDG_CONFIG_HOME", m_home.c_str()));
    COsCfg::OsCfgServicesArgumentsClear(8);
    s_szOsServicesArguments[0] = '\0';
  }
  void TearDown() override {
    if (g_poslog || g_poscfg || g_posmem) OsServicesStop();
    COsCfg::OsCfgServicesArgumentsClear(8);
    s_szOsServicesArguments[0] = '\0';
    g_szOsXml = "";
  }
  testsupport::TempDir m_tmp;
  std::string m_root, m_home;
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> m_env;
};

}  // namespace

TEST_F(ServicesTest, StartCreatesTheObjectsAndTheLogStopRemovesThem) {
  g_szOsXml = kApplication;
  OsServicesStart(nullptr);
  ASSERT_NE(g_posmem, nullptr);
  ASSERT_NE(g_posstring, nullptr);
  ASSERT_NE(g_poslog, nullptr);
  ASSERT_NE(g_poscfg, nullptr);
  ASSERT_NE(g_poslocale, nullptr);
  EXPECT_EQ(std::string(s_szUniqueName), "svctest");
  EXPECT_EQ(g_poslog->GetDebugLevel() & 1, 1);
  EXPECT_STREQ(g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_MAJORNUM), "15");
  EXPECT_STREQ(g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_BUILDNUM), "07");
  EXPECT_STREQ(g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_YEAR), "2021");
  EXPECT_STREQ(g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG), "1") << "Debug follows a non-zero level";

  std::string logdir = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY);
  EXPECT_EQ(logdir.rfind(m_tmp.path(), 0), 0u) << logdir;
  ASSERT_TRUE(IsDir(logdir)) << logdir;
  OSLOG(OS_LOG_ERROR, "a line after start");
  char szLog[512];
  ASSERT_EQ(g_poslog->GetLogFile(szLog, sizeof(szLog)), OS_STS_SUCCESS);
  std::string log(szLog);
  EXPECT_EQ(log.rfind(logdir, 0), 0u) << log << " is in " << logdir;
  std::string text = testsupport::ReadFile(log);
  EXPECT_NE(text.find("### ("), std::string::npos) << text;
  EXPECT_NE(text.find("### appInfo <"), std::string::npos);
  EXPECT_NE(text.find("a line after start"), std::string::npos);

  // Published blocks of any kind are gone after stop.
  setenv("QVM_OSSERVICESARGUMENTS_1a2b_3c4d", "<arguments></arguments>", 1);
  setenv("QVM_OVERRIDEINI", "/nonexistent.ini", 1);
  OsServicesStop();
  EXPECT_EQ(g_posmem, nullptr);
  EXPECT_EQ(g_posstring, nullptr);
  EXPECT_EQ(g_poslog, nullptr);
  EXPECT_EQ(g_poscfg, nullptr);
  EXPECT_EQ(g_poslocale, nullptr);
  EXPECT_TRUE(ServicesVariables().empty());
  EXPECT_EQ(getenv("QVM_OVERRIDEINI"), nullptr);
  EXPECT_EQ(s_szUniqueName[0], '\0');
  EXPECT_FALSE(s_blTopMostInvocation);
  EXPECT_TRUE(IsDir(logdir)) << "a log folder with a log stays";
}

TEST_F(ServicesTest, EmptyLogFolderOfTheTopMostInvocationIsRemoved) {
  g_szOsXml = kApplicationQuiet;
  OsServicesStart(nullptr);
  ASSERT_NE(g_poscfg, nullptr);
  EXPECT_STREQ(g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_MAJORNUM), "00");
  EXPECT_STREQ(g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_YEAR), "0000");
  std::string logdir = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY);
  ASSERT_TRUE(IsDir(logdir)) << logdir;
  EXPECT_TRUE(s_blTopMostInvocation);
  OsServicesStop();
  EXPECT_FALSE(IsDir(logdir)) << logdir;
}

// A host opening driver.so with logging on: the banner of the first line
// (written while the configuration store is being made) must not reach
// the store before it exists, which printed assertion lines on the host's
// standard error.
TEST_F(ServicesTest, HostOpeningTheDriverWithLoggingGetsNothingOnStandardError) {
  testsupport::ScopedEnv debug("QVM_DEBUG", "1");
  std::string strOut;
  ASSERT_EQ(0, testsupport::RunArgv(
                   {std::string(testsupport::TestBinDir()) + "/os_osservices_host_helper", testsupport::DriverSo()}, &strOut));
  // Assertion lines read "<source> <line> <format>".
  EXPECT_EQ(strOut.find("> <"), std::string::npos) << strOut;
  EXPECT_EQ(strOut, "");
}

// The stop reaps the ended children the library started, and only them: a
// child started otherwise (as system() starts its shell) keeps its status
// for its own waiter.
TEST_F(ServicesTest, StopReapsOnlyTheChildrenTheLibraryStarted) {
  for (const bool blLibrary : {true, false}) {
    SCOPED_TRACE(blLibrary ? "started by the library" : "started by fork");
    COsThread osthread;
    pid_t pid = 0;
    if (blLibrary) {
      // The child ends once its pid is taken (an ended child has none to give:
      // asking reaps it).
      const std::string strGate = m_tmp / "gate";
      const std::string strScript = "while [ ! -e '" + strGate + "' ]; do sleep 0.01; done; exit 7";
      ASSERT_EQ(OS_STS_SUCCESS, osthread.Spawn(0, "/bin/sh", "/bin/sh", "-c", strScript.c_str(), nullptr));
      pid = (pid_t)osthread.SpawnProcessId();
      testsupport::WriteFile(strGate, "");
    } else {
      pid = fork();
      if (pid == 0) _exit(7);
    }
    ASSERT_GT(pid, 0);
    siginfo_t siginfo;
    memset(&siginfo, 0, sizeof(siginfo));
    ASSERT_EQ(0, waitid(P_PID, (id_t)pid, &siginfo, WEXITED | WNOWAIT));  // ended, not reaped
    OsServicesStart(nullptr);
    OsServicesStop();
    int iStatus = 0;
    if (blLibrary) {
      EXPECT_EQ(-1, waitpid(pid, &iStatus, WNOHANG)) << "reaped by the stop";
    } else {
      ASSERT_EQ(pid, waitpid(pid, &iStatus, WNOHANG)) << "left to its own waiter";
      EXPECT_EQ(7, WEXITSTATUS(iStatus));
    }
  }
}

TEST_F(ServicesTest, StopWithoutStartIsSafe) {
  OsServicesStop();
  EXPECT_EQ(g_poslog, nullptr);
}

TEST_F(ServicesTest, IdentityLogFileWrappedAsLiteral) {
  std::string cwd = m_tmp / "cwd";
  ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0);
  char szOld[512];
  ASSERT_NE(getcwd(szOld, sizeof(szOld)), nullptr);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  g_szOsXml = "<arguments><uniquename>svclit</uniquename><entity>application</entity>"
              "<logfile>_T(\"x.log\")</logfile><loglevel>4</loglevel></arguments>";
  OsServicesStart(nullptr);
  // The store's construction traces go to the identity's file until the
  // configured log takes over.
  EXPECT_TRUE(testsupport::ReadFile(cwd + "/x.log").find("### (") != std::string::npos);
  OsServicesStop();
  g_szOsXml = "<arguments><uniquename>svcnull</uniquename><entity>application</entity>"
              "<logfile>NULL</logfile><loglevel>4</loglevel></arguments>";
  OsServicesStart(nullptr);
  OsServicesStop();
  struct stat st;
  EXPECT_NE(stat((cwd + "/NULL").c_str(), &st), 0);
  ASSERT_EQ(chdir(szOld), 0);
}

TEST_F(ServicesTest, CoreLimitLiftedByDebugBit) {
  struct rlimit rlOld;
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &rlOld), 0);
  testsupport::ScopedEnv env("QVM_DEBUG", "4096");
  g_szOsXml = kApplicationQuiet;
  OsServicesStart(nullptr);
  struct rlimit rl;
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &rl), 0);
  EXPECT_EQ(rl.rlim_cur, rl.rlim_max);
  if (geteuid() == 0) {
    EXPECT_EQ(rl.rlim_cur, RLIM_INFINITY);
  }
  OsServicesStop();
  setrlimit(RLIMIT_CORE, &rlOld);
}

// The driver library opened by a host: the log folder is made under the
// caller's folder and the log file below it carries the unique name twice.
TEST_F(ServicesTest, InterfaceOpenSettlesTheLogFolder) {
  g_szOsXml = kUtility;
  OsServicesProcessInterfaceOpen(
      "<task><interfaceopen><callername>setup</callername><logging>on</logging>"
      "<logginglevel>1</logginglevel></interfaceopen></task>",
      false);
  std::string block = s_szOsServicesArguments;
  std::string logpath = Element(block, "logpath");
  ASSERT_FALSE(logpath.empty()) << block;
  EXPECT_EQ(logpath.rfind(m_tmp.path(), 0), 0u) << logpath;
  size_t slash = logpath.rfind('/');
  std::string last = logpath.substr(slash + 1);
  ASSERT_EQ(last.size(), 4u + 20u) << last;
  EXPECT_EQ(last.substr(0, 4), "log.");
  EXPECT_EQ(last.find_first_not_of("0123456789", 4), std::string::npos) << last;
  EXPECT_EQ(last.substr(21), "000");
  std::string callerFolder = logpath.substr(0, slash);
  EXPECT_NE(callerFolder.find("/setup"), std::string::npos) << callerFolder;
  EXPECT_TRUE(IsDir(callerFolder));
  EXPECT_EQ(Element(block, "loglevel"), "1");
  EXPECT_EQ(Element(block, "frominterfaceopen"), "true");
  EXPECT_TRUE(s_blTopMostInvocation);
  EXPECT_FALSE(ServicesVariables().empty()) << "published for children";

  OsServicesStart(nullptr);
  ASSERT_NE(g_poslog, nullptr);
  EXPECT_EQ(g_poslog->GetDebugLevel(), 1);
  EXPECT_TRUE(IsDir(logpath + "/driver")) << "the unique name's folder below the log path";
  // No model folder for a program outside a model's lib folder.
  char szLog[512];
  ASSERT_EQ(g_poslog->GetLogFile(szLog, sizeof(szLog)), OS_STS_SUCCESS);
  EXPECT_EQ(std::string(szLog), logpath + "/driver/driver.log");
  OSLOG(OS_LOG_ERROR, "into the caller's log");
  EXPECT_NE(testsupport::ReadFile(szLog).find("into the caller's log"), std::string::npos);
  OsServicesStop();
  EXPECT_TRUE(ServicesVariables().empty());
}

// The folder of the unique name below the log path is another user's, open
// to all (he made it there before this process's start): it is passed over
// for a new owner-only folder beside it, and nothing goes into his.
TEST_F(ServicesTest, AnotherUsersFolderBelowTheLogPathIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  g_szOsXml = kUtility;
  OsServicesProcessInterfaceOpen("<task><interfaceopen><callername>setup</callername><logging>on</logging>"
                                 "<logginglevel>1</logginglevel></interfaceopen></task>",
                                 false);
  const std::string logpath = Element(s_szOsServicesArguments, "logpath");
  ASSERT_FALSE(logpath.empty());
  struct stat st;
  ASSERT_EQ(0, stat(logpath.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "the log folder is owner-only";
  const std::string his = logpath + "/driver";
  ASSERT_EQ(0, mkdir(his.c_str(), 0777));
  ASSERT_EQ(0, chmod(his.c_str(), 0777));
  ASSERT_EQ(0, chown(his.c_str(), 65534, 65534));
  OsServicesStart(nullptr);
  ASSERT_NE(g_poslog, nullptr);
  OSLOG(OS_LOG_ERROR, "not into his folder");
  char szLog[512] = "";
  ASSERT_EQ(g_poslog->GetLogFile(szLog, sizeof(szLog)), OS_STS_SUCCESS);
  const std::string strLog = szLog;
  EXPECT_EQ(strLog.rfind(his + ".", 0), 0u) << strLog;
  EXPECT_NE(testsupport::ReadFile(strLog).find("not into his folder"), std::string::npos);
  const std::string own = strLog.substr(0, strLog.rfind('/'));
  ASSERT_EQ(0, lstat(own.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0700u) << own;
  EXPECT_TRUE(std::filesystem::is_empty(his));
  OsServicesStop();
}

TEST_F(ServicesTest, InterfaceOpenLevels) {
  g_szOsXml = kUtility;
  struct Case {
    const char* szTask;
    const char* szLevel;
  };
  const Case cases[] = {
      {"<interfaceopen><callername>lv</callername><logging>off</logging><logginglevel>5</logginglevel>", "0"},
      {"<interfaceopen><callername>lv</callername><logging>on</logging>", "1"},
      {"<interfaceopen><callername>lv</callername><logginglevel>6</logginglevel>", "6"},
      {"<interfaceopen><callername>lv</callername>", "0"},
  };
  std::string callerFolder;
  for (const Case& c : cases) {
    COsCfg::OsCfgServicesArgumentsClear(8);
    s_szOsServicesArguments[0] = '\0';
    OsServicesProcessInterfaceOpen(c.szTask, false);
    std::string block = s_szOsServicesArguments;
    EXPECT_EQ(Element(block, "loglevel"), c.szLevel) << c.szTask;
    std::string logpath = Element(block, "logpath");
    callerFolder = logpath.substr(0, logpath.rfind('/'));
  }
  EXPECT_TRUE(s_blNonOsWithoutConstIni);
  // A const.ini in the caller's folder raises the level.
  testsupport::WriteFile(callerFolder + "/const.ini", "[dsIdentity]\r\nDEBUG=3\r\n");
  COsCfg::OsCfgServicesArgumentsClear(8);
  s_szOsServicesArguments[0] = '\0';
  OsServicesProcessInterfaceOpen("<interfaceopen><callername>lv</callername><logging>off</logging>", false);
  EXPECT_EQ(Element(s_szOsServicesArguments, "loglevel"), "3");
  EXPECT_FALSE(s_blNonOsWithoutConstIni);
}

TEST_F(ServicesTest, InterfaceOpenKeepsAnInheritedBlock) {
  g_szOsXml = kUtility;
  OsServicesProcessInterfaceOpen("<interfaceopen><callername>parent</callername>", false);
  std::string first = s_szOsServicesArguments;
  ASSERT_NE(first.find("/parent/"), std::string::npos) << first;
  // A child module of the same process and thread finds the published block.
  OsServicesProcessInterfaceOpen("<interfaceopen><callername>child</callername><inherit>yes</inherit>", false);
  EXPECT_EQ(std::string(s_szOsServicesArguments), first);
  OsServicesProcessInterfaceOpen("<interfaceopen><callername>child</callername><inherit>FALSE</inherit>", false);
  EXPECT_NE(std::string(s_szOsServicesArguments).find("/child/"), std::string::npos) << s_szOsServicesArguments;
}

TEST_F(ServicesTest, InterfaceOpenBadInput) {
  g_szOsXml = kUtility;
  // Not an interface open: nothing changes.
  OsServicesProcessInterfaceOpen("<task><sessionbegin/></task>", false);
  OsServicesProcessInterfaceOpen(nullptr, false);
  EXPECT_EQ(s_szOsServicesArguments[0], '\0');
  // A caller name cannot climb out of the root or name a hidden folder.
  OsServicesProcessInterfaceOpen("<interfaceopen><callername>../../../../etc/evil</callername>", false);
  std::string logpath = Element(s_szOsServicesArguments, "logpath");
  ASSERT_FALSE(logpath.empty());
  EXPECT_EQ(logpath.find("/../"), std::string::npos) << logpath;
  EXPECT_EQ(logpath.rfind(m_tmp.path(), 0), 0u) << logpath;
  // An overlong caller name is cut, not refused.
  COsCfg::OsCfgServicesArgumentsClear(8);
  s_szOsServicesArguments[0] = '\0';
  std::string task = "<interfaceopen><callername>" + std::string(300, 'c') + "</callername>";
  OsServicesProcessInterfaceOpen(task.c_str(), false);
  logpath = Element(s_szOsServicesArguments, "logpath");
  EXPECT_NE(logpath.find("/" + std::string(63, 'c') + "/"), std::string::npos) << logpath;
}
