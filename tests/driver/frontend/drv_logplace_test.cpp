// Where driver.so logs when a host drives it, one child process per run of
// the installed library: an override root that is not one absolute,
// existing folder within the path limit is refused and nothing is written
// anywhere; processes opening in the same millisecond each get a log folder
// of their own and no log loses lines to another's start; a caller's line
// breaks cannot forge log lines; a link planted in the caller's folders is
// never followed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_siminstall.h"
#include "testpaths.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;

std::string Task(int a_iId, const std::string& a_strBody) {
  char szIds[80];
  snprintf(szIds, sizeof(szIds), "<task id='%020d' reply='%020d'>", a_iId, 0);
  return "D:" + std::string(szIds) + a_strBody + "</task>";
}

const std::string kOpenStep =
    Task(1, "<interfaceopen><callername>entrytest</callername><logging>on</logging></interfaceopen>");
const std::string kCloseStep = Task(91, "<interfaceclose></interfaceclose>");

std::vector<std::string> HelperArgs(const EntryProcess& a_process, const std::vector<std::string>& a_steps) {
  std::vector<std::string> args = {std::string(testsupport::TestBinDir()) + "/drv_entry_helper", a_process.Lib() + "/driver.so"};
  args.insert(args.end(), a_steps.begin(), a_steps.end());
  return args;
}

// Runs the steps in one child; its standard output and error together.
std::string RunWithErrors(const EntryProcess& a_process, const std::vector<std::string>& a_steps) {
  OsChild child(HelperArgs(a_process, a_steps), OsChild::kOutputAndErrorPipe);
  child.CloseInput();
  std::string strOut = child.ReadAll();
  EXPECT_EQ(child.Wait(), 0) << strOut;
  return strOut;
}

// Every path below a folder (links not followed), sorted.
std::set<std::string> Tree(const std::string& a_strTop) {
  static std::set<std::string>* s_pset;
  std::set<std::string> set;
  s_pset = &set;
  nftw(a_strTop.c_str(),
       [](const char* a_sz, const struct stat*, int, struct FTW*) { return s_pset->insert(a_sz), 0; }, 16, FTW_PHYS);
  return set;
}

std::vector<std::string> Entries(const std::string& a_strFolder, const std::string& a_strPrefix) {
  std::vector<std::string> vec;
  DIR* pdir = opendir(a_strFolder.c_str());
  if (!pdir) return vec;
  while (struct dirent* pent = readdir(pdir))
    if (std::string(pent->d_name).rfind(a_strPrefix, 0) == 0) vec.push_back(pent->d_name);
  closedir(pdir);
  return vec;
}

std::vector<std::string> Lines(const std::string& a_strText) {
  std::vector<std::string> vec;
  size_t i = 0;
  while (i < a_strText.size()) {
    size_t j = a_strText.find("\r\n", i);
    if (j == std::string::npos) j = a_strText.size();
    vec.push_back(a_strText.substr(i, j - i));
    i = j + 2;
  }
  return vec;
}

// The driver logs of the caller entrytest, one per log folder.
std::vector<std::string> DriverLogs(const EntryProcess& a_process) {
  const std::string strCaller = a_process.Root() + "/var/zunar/simduplex1/entrytest";
  std::vector<std::string> vec;
  for (const std::string& str : Entries(strCaller, "log."))
    vec.push_back(strCaller + "/" + str + "/driver/driver_simduplex1.log");
  return vec;
}

// An override root that is not one absolute path of an existing folder of
// at most 255 characters is refused, saying why on standard error: the open
// fails and nothing is written, neither below the root, nor in the working
// folder, nor in the temporary folder of a fallback.
TEST(DriverLogPlace, OverrideRootRefusedWritesNothing) {
  struct Case {
    const char* szName;
    std::string (*pfnIni)(const EntryProcess&, const std::string& a_strTop);
    const char* szWhy;
  } const cases[] = {
      {"over-long",
       [](const EntryProcess& p, const std::string&) { return "root=" + p.Root() + "/" + std::string(200000, 'a'); },
       "longer than 255 characters"},
      {"relative", [](const EntryProcess&, const std::string&) { return std::string("root=grown/below"); },
       "not an absolute path"},
      {"missing", [](const EntryProcess&, const std::string& a_strTop) { return "root=" + a_strTop + "/missing"; },
       "not an existing folder"},
      {"two lines",
       [](const EntryProcess& p, const std::string& a_strTop) { return "root=" + a_strTop + "\nroot=" + p.Root(); },
       "more than one root= line"},
  };
  for (const Case& c : cases) {
    testsupport::TempDir top;
    ASSERT_EQ(mkdir((top / "cwd").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top / "tmp").c_str(), 0755), 0);
    EntryProcess process(false, true);
    process.SetEnv("TMPDIR", (top / "tmp").c_str());
    testsupport::WriteFile(process.Lib() + "/driver_override.ini", "[main]\n" + c.pfnIni(process, top.path()) + "\n");
    const std::set<std::string> before = Tree(process.Root());
    std::string strOut;
    {
      testsupport::ScopedCwd cwd;
      ASSERT_EQ(chdir((top / "cwd").c_str()), 0);
      strOut = RunWithErrors(process, {kOpenStep, kCloseStep});
    }
    EXPECT_NE(strOut.find("<status>fail</status>"), std::string::npos) << c.szName << ": the open fails\n" << strOut;
    EXPECT_NE(strOut.find(std::string("driver_override.ini: root refused, ") + c.szWhy), std::string::npos)
        << c.szName << "\n" << strOut.substr(0, 2000);
    EXPECT_EQ(Tree(process.Root()), before) << c.szName << ": nothing written below the root";
    EXPECT_EQ(Tree(top.path()), std::set<std::string>({top.path(), top / "cwd", top / "tmp"}))
        << c.szName << ": nothing in the working or temporary folder, the missing root not made";
  }
}

// An installation whose root is long: a root over 255 characters is refused
// by the override file, and one whose driver.so path is over 511 characters
// (its root of 580) by the folder layer itself; either way the open fails,
// standard error says why (there is no log to say it in) and nothing is
// written below the root.
TEST(DriverLogPlace, ALongInstallationRootFailsTheOpenSayingWhy) {
  const struct {
    size_t sizetRoot;
    const char* szWhy;
  } cases[] = {
      {280, "/driver_override.ini: root refused, longer than 255 characters"},
      {430, ": root refused, longer than 255 characters"},
      {580, "/driver.so>: installation refused, its path is longer than 511 characters"},
  };
  for (const auto& c : cases) {
    testsupport::TempDir top;
    // The root: folders of at most 100 characters down to the length asked.
    std::string strRoot = top.path();
    while (strRoot.size() < c.sizetRoot) {
      const size_t sizet = std::min<size_t>(100, c.sizetRoot - strRoot.size() - 1);
      strRoot += "/" + std::string(sizet ? sizet : 1, 'r');
      ASSERT_EQ(mkdir(strRoot.c_str(), 0755), 0) << strRoot.size();
    }
    ASSERT_EQ(strRoot.size(), c.sizetRoot);
    const std::string strLib = DrvInstallSimScanner(strRoot, testsupport::DriverSo(), testsupport::PeerSimscanner());
    ASSERT_FALSE(strLib.empty());
    testsupport::ScopedEnv home("HOME", strRoot.c_str());
    testsupport::ScopedEnv shared("QVM_SHGETFOLDERPATH", strRoot.c_str());
    testsupport::ScopedEnv users("QVM_USEUSERSFOLDER", "1");
    testsupport::ScopedEnv inherited("QVM_OVERRIDEINI", nullptr);
    const std::set<std::string> before = Tree(top.path());
    std::vector<std::string> args = {std::string(testsupport::TestBinDir()) + "/drv_entry_helper", strLib + "/driver.so",
                                     kOpenStep, kCloseStep};
    OsChild child(args, OsChild::kOutputAndErrorPipe);
    child.CloseInput();
    const std::string strOut = child.ReadAll();
    EXPECT_EQ(child.Wait(), 0) << strOut;
    EXPECT_NE(strOut.find("<status>fail</status>"), std::string::npos) << c.sizetRoot << ": the open fails\n" << strOut;
    EXPECT_NE(strOut.find(c.szWhy), std::string::npos) << c.sizetRoot << "\n" << strOut.substr(0, 2000);
    EXPECT_EQ(Tree(top.path()), before) << c.sizetRoot << ": nothing written";
  }
}

// The log folder name of a UTC time (year to millisecond, three zeros).
std::string Stamp(const struct timespec& a_ts) {
  struct tm tmx;
  gmtime_r(&a_ts.tv_sec, &tmx);
  char sz[96];
  snprintf(sz, sizeof(sz), "log.%04d%02d%02d%02d%02d%02d%03d000", tmx.tm_year + 1900, tmx.tm_mon + 1, tmx.tm_mday,
           tmx.tm_hour, tmx.tm_min, tmx.tm_sec, (int)(a_ts.tv_nsec / 1000000));
  return sz;
}

// Twelve processes released together through a barrier each open a session,
// while every log folder name of the next seconds is already held (as by
// processes started in those milliseconds): each process gets a log folder
// of its own, never one that is held, and each log holds its own banner and
// every line of its one process, none truncated away by another's start.
TEST(DriverLogPlace, ProcessesOpeningTogetherGetTheirOwnLogs) {
  EntryProcess process(false, true);
  process.Scenario("online\n");
  constexpr int kProcesses = 12;
  std::vector<std::unique_ptr<OsChild>> children;
  for (int i = 0; i < kProcesses; i++)
    children.emplace_back(new OsChild(HelperArgs(process, {"WAITLINE", kOpenStep, kCloseStep})));
  // Each child has loaded the library and waits.
  for (auto& pchild : children) {
    ASSERT_TRUE(pchild->Started());
    ASSERT_EQ(pchild->ReadLine(60000), "reply 1 7");
    ASSERT_EQ(pchild->ReadLine(60000), "waiting");
  }
  const std::string strCaller = process.Root() + "/var/zunar/simduplex1/entrytest";
  process.MakeFolders("var/zunar/simduplex1/entrytest");
  std::set<std::string> held;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  for (int iMs = 0; iMs < 1000; iMs++) {
    held.insert(Stamp(ts));
    ASSERT_EQ(mkdir((strCaller + "/" + *held.rbegin()).c_str(), 0755), 0);
    ts.tv_nsec += 1000000;
    if (ts.tv_nsec >= 1000000000) ts.tv_sec++, ts.tv_nsec -= 1000000000;
  }
  // All go at once.
  for (auto& pchild : children) pchild->WriteLine("go");
  for (auto& pchild : children) {
    const std::string strOut = pchild->ReadAll();
    EXPECT_EQ(pchild->Wait(), 0) << strOut;
    EXPECT_NE(strOut.find("<status>success</status>"), std::string::npos) << strOut;
  }

  for (const std::string& strHeld : held)
    ASSERT_EQ(Entries(strCaller + "/" + strHeld, "").size(), 2u) << strHeld << " held by another stays untouched";
  std::vector<std::string> logs;
  for (const std::string& str : Entries(strCaller, "log."))
    if (!held.count(str)) logs.push_back(strCaller + "/" + str + "/driver/driver_simduplex1.log");
  ASSERT_EQ(logs.size(), (size_t)kProcesses) << "one new log folder per process";
  std::set<std::string> pids;
  for (const std::string& strLog : logs) {
    const std::vector<std::string> lines = Lines(testsupport::ReadFile(strLog));
    ASSERT_FALSE(lines.empty()) << strLog;
    EXPECT_EQ(lines[0].rfind("00000 ", 0), 0u) << strLog << " begins with its banner: " << lines[0];
    EXPECT_NE(lines[0].find(" ### ("), std::string::npos) << lines[0];
    // One process: one banner, every sequence number once, from 0 up.
    std::set<int> sequences;
    int iBanners = 0, iStops = 0;
    for (const std::string& strLine : lines) {
      sequences.insert(atoi(strLine.substr(0, 5).c_str()));
      if (strLine.find("### OsServicesStop...") != std::string::npos) iStops++;
      const size_t at = strLine.find("### systemInfo <");
      if (at == std::string::npos) continue;
      iBanners++;
      const size_t pid = strLine.find(" pid:", at);
      if (pid != std::string::npos) pids.insert(strLine.substr(pid + 5, strLine.find(' ', pid + 5) - pid - 5));
    }
    EXPECT_EQ(iBanners, 1) << strLog;
    EXPECT_EQ(iStops, 1) << strLog;
    EXPECT_EQ(sequences.size(), lines.size()) << strLog << ": every line numbered once";
    EXPECT_EQ(*sequences.rbegin(), (int)lines.size() - 1) << strLog << ": no line lost";
  }
  EXPECT_EQ(pids.size(), (size_t)kProcesses) << "each log is another process's";
}

// Line breaks in a caller's task (and in the reply that quotes it) are
// written escaped: every line of the log is one message with its head.
TEST(DriverLogPlace, LineBreaksInTasksCannotForgeLogLines) {
  EntryProcess process(false, true);
  process.Scenario("online\n");
  const std::string strForged = "00001 000000000 forged                              1     0 T0001 S1 VE forged";
  const std::vector<std::string> replies =
      process.Run({kOpenStep, Task(2, "<get><id>brightness\r\n" + strForged + "\n</id></get>"), kCloseStep});
  EXPECT_NE(replies[0].find("<status>success</status>"), std::string::npos) << replies[0];
  const std::vector<std::string> logs = DriverLogs(process);
  ASSERT_EQ(logs.size(), 1u);
  const std::string strText = testsupport::ReadFile(logs[0]);
  EXPECT_NE(strText.find("brightness\\r\\n" + strForged + "\\n</id>"), std::string::npos) << "the task, escaped";
  for (const std::string& strLine : Lines(strText)) {
    EXPECT_EQ(strLine.find('\n'), std::string::npos) << strLine;
    EXPECT_EQ(strLine.find('\r'), std::string::npos) << strLine;
    EXPECT_NE(strLine.rfind(strForged, 0), 0u) << "a forged line";
  }
}

// A link planted where the caller's folder belongs is never followed: its
// target receives nothing, and the session still opens.
TEST(DriverLogPlace, LinkAtTheCallersFolderIsNotFollowed) {
  testsupport::TempDir outside;
  EntryProcess process(false, true);
  process.Scenario("online\n");
  process.MakeFolders("var/zunar/simduplex1");
  ASSERT_EQ(symlink(outside.path().c_str(), (process.Root() + "/var/zunar/simduplex1/entrytest").c_str()), 0);
  const std::vector<std::string> replies = process.Run({kOpenStep, kCloseStep});
  EXPECT_NE(replies[0].find("<status>success</status>"), std::string::npos) << replies[0];
  EXPECT_EQ(Tree(outside.path()), std::set<std::string>({outside.path()})) << "nothing written through the link";
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
