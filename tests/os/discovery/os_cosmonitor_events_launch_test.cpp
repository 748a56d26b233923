// os_cosmonitor_events_launch_test.cpp: a press recorded in a model's own
// event record, seen by a client monitor inside the scanner service: the
// record names no scanner, yet the model's buttons file gives the button's
// program, which starts with its arguments, once per record; a record's own
// "program" is never what is started.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_events.h"
#include "os_cosmonitor_state.h"
#include "os_cosmonitorcache.h"
#include "os_monitortexts.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

constexpr int64_t kStart = 1700000000;
int64_t Now() { return kStart + 5; }
int64_t Start() { return kStart; }

// Whether a process started as a_strProgram still runs (a zombie does not).
// Looked up by its name in /proc/PID/stat, which stays while the process
// exits (its command line is empty by then, and the service's lookup still
// finds its name).
bool Running(const std::string& a_strProgram) {
  const std::string strName = "(" + a_strProgram.substr(a_strProgram.rfind('/') + 1).substr(0, 15) + ") ";
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string strPid = entry.path().filename();
    if (strPid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string strStat = testsupport::ReadFile((entry.path() / "stat").string());
    const size_t sizetParen = strStat.rfind(')');
    const size_t sizetOpen = strStat.find(" (");
    if (sizetParen == std::string::npos || sizetOpen == std::string::npos || sizetParen + 2 >= strStat.size())
      continue;
    if (strStat.compare(sizetOpen + 1, sizetParen + 2 - sizetOpen - 1, strName) == 0 && strStat[sizetParen + 2] != 'Z')
      return true;
  }
  return false;
}

size_t Starts(const std::string& a_strLog) {
  size_t n = 0;
  for (size_t at = a_strLog.find("program started: <"); at != std::string::npos;
       at = a_strLog.find("program started: <", at + 1))
    n++;
  return n;
}

class ModelRecordPress : public ::testing::Test {
 protected:
  ModelRecordPress()
      : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)),
        m_envService("QVM_RIMTSTASZPSCANNERSERVICE", "1"),
        m_envRecorder("QVM_RECORDER_FILE", (m_tmp / "recorded").c_str()) {
    // A program is "already running" while any command line holds its file name:
    // the pid, closed by "_", is no part of another process's recorder name.
    m_strRecorder = m_tmp / ("recorder_" + std::to_string(getpid()) + "_");
    EXPECT_EQ(symlink((std::string(testsupport::TestBinDir()) + "/os_monitorcache_helper").c_str(), m_strRecorder.c_str()), 0);
    testsupport::RunCommand("mkdir -p '" + (m_tmp / "shared/zpscannerservice/lists") + "' '" +
                            (m_tmp / "shared/zpscannerservice/filters") + "' '" + (m_tmp / "sys") + "'");
    m_strShared = m_tmp / "shared";
    m_strSys = m_tmp / "sys";
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_strShared.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, m_strSys.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "m100");
    m_pfnNow = g_pfnOsMonitorNow;
    m_pfnStart = g_pfnOsMonitorProcessStart;
    g_pfnOsMonitorNow = Now;
    g_pfnOsMonitorProcessStart = Start;
    // The service serves a scanner of the model (its PnP list).
    COsDeviceList list;
    const OsUsbFind osusbfind = MonitorRecord(OS_USBWIRE_USB, "A1");
    list.LinkCreate(&osusbfind);
    char* sz = COsDeviceList::CreateDeviceList(&list, false, nullptr, nullptr, 0, nullptr, false, false, nullptr, true,
                                               false, false);
    testsupport::ReplaceFile(m_strShared + "/zpscannerservice/lists/m100.pnp.list", sz ? sz : "");
    OSMEMFREE(sz);
    // Button 2 starts the recorder with two arguments.
    testsupport::ReplaceFile(m_strShared + "/zpscannerservice/filters/m100.buttons",
                             "<ocpbuttons>\n\t\t<button>\n\t\t\t<buttonnumber>2</buttonnumber>\n"
                             "\t\t\t<program>" + m_strRecorder + "</program>\n\t\t\t<owner>any</owner>\n"
                             "\t\t\t<argument>--mode</argument>\n\t\t\t<argument><![CDATA[two words]]></argument>\n"
                             "\t\t</button>\n</ocpbuttons>\n");
  }
  ~ModelRecordPress() override {
    m_posmonitor.reset();
    // Every test's recorder has one name (the service looks programs up by
    // name): one still running would be "already running" for the next test.
    EXPECT_TRUE(testsupport::PollUntil([&] { return !Running(m_strRecorder); }, 60000));
    g_pfnOsMonitorNow = m_pfnNow;
    g_pfnOsMonitorProcessStart = m_pfnStart;
  }
  // A client monitor (event-client mode) with or without the button-launch
  // flag, its texts to the recorder.
  void Monitor(bool a_blLaunch) {
    m_posmonitor.reset(new COsMonitor(OS_USBMONITORMODE_EVENTS, nullptr, "", MonitorTexts::Callback, &m_texts,
                                      a_blLaunch, nullptr, 0, true, false));
    MonitorPrepare(m_posmonitor.get(), &m_texts);
  }
  // An event record of the model: a press of the button, naming a program of
  // its own.
  static std::string Record(const char* a_szButton, const char* a_szSeq) {
    return "{\"timestamp\":\"" + std::to_string(kStart) + "\",\"username\":\"dave\",\"owner\":\"any\","
           "\"program\":\"/bin/touch\",\"Source\":\"ADF\",\"Event\":\"" + a_szButton + "\",\"EventSeqNum\":\"" +
           a_szSeq + "\"}";
  }
  std::string Recorded() const { return testsupport::ReadFile(m_tmp / "recorded"); }

  testsupport::TempDir m_tmp;
  std::unique_ptr<COsMem> m_posmem;
  OsLogCapture m_log{1};
  BareCfg m_cfg;
  testsupport::ScopedEnv m_envService, m_envRecorder;
  std::string m_strRecorder, m_strShared, m_strSys;
  int64_t (*m_pfnNow)();
  int64_t (*m_pfnStart)();
  MonitorTexts m_texts;
  std::unique_ptr<COsMonitor> m_posmonitor;
};

TEST_F(ModelRecordPress, TheModelsButtonsFileGivesTheProgramStartedOncePerRecord) {
  Monitor(true);
  const std::string strRecord = Record("2", "1");
  EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback(strRecord.c_str()), OS_STS_SUCCESS);
  ASSERT_TRUE(testsupport::PollUntil([&] { return Recorded().find("--\n") != std::string::npos; }));
  EXPECT_EQ(Recorded(), "--mode\ntwo words\n--\n");
  // The texts go out as before: monitoring, then the button.
  ASSERT_EQ(m_texts.Size(), 2u);
  EXPECT_NE(m_texts.Get()[1].find("<event>button</event>"), std::string::npos);
  // The same record seen again (the service's own start, or the watch's
  // second look) starts nothing more; the next press does.
  EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback(strRecord.c_str()), OS_STS_SUCCESS);
  EXPECT_EQ(Starts(m_log.Text()), 1u);
  // A program still running is not started again: the next press comes
  // once the first has ended.
  ASSERT_TRUE(testsupport::PollUntil([&] { return !Running(m_strRecorder); }));
  EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback(Record("2", "2").c_str()), OS_STS_SUCCESS);
  EXPECT_EQ(Starts(m_log.Text()), 2u);
}

TEST_F(ModelRecordPress, NoButtonNoFlagOrNoServiceStartsNothing) {
  Monitor(true);
  EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback(Record("3", "1").c_str()), OS_STS_SUCCESS);
  EXPECT_TRUE(m_log.Has("usbpnp>>> button not found..."));
  Monitor(false);
  EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback(Record("2", "2").c_str()), OS_STS_SUCCESS);
  {
    testsupport::ScopedEnv envOther("QVM_RIMTSTASZPSCANNERSERVICE", nullptr);
    Monitor(true);
    EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback(Record("2", "3").c_str()), OS_STS_SUCCESS);
  }
  EXPECT_EQ(Starts(m_log.Text()), 0u);
  EXPECT_EQ(Recorded(), "");
}

// A buttons file that someone else could have written names nothing the
// service starts: one open to every writer, or one group-writable; in a
// sticky shared folder the service's own file is used.
TEST_F(ModelRecordPress, AButtonsFileOthersCouldWriteStartsNothing) {
  const std::string strFilters = m_strShared + "/zpscannerservice/filters";
  const std::string strButtons = strFilters + "/m100.buttons";
  Monitor(true);
  int iSeq = 1;
  for (const mode_t mode : {0666, 0620}) {
    ASSERT_EQ(chmod(strButtons.c_str(), mode), 0);
    EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback(Record("2", std::to_string(iSeq++).c_str()).c_str()),
              OS_STS_SUCCESS);
  }
  EXPECT_TRUE(m_log.Has("usbpnp>>> not trusted, ")) << m_log.Text();
  EXPECT_TRUE(m_log.Has("...<" + strButtons + ">")) << m_log.Text();
  EXPECT_EQ(Starts(m_log.Text()), 0u);
  // Pressed again, the same refusal is not logged again: the file stays
  // planted and the watchers look every second.
  const auto Refusals = [&] {
    const std::string str = m_log.Text(), strLine = "...<" + strButtons + ">";
    size_t n = 0;
    for (size_t at = str.find(strLine); at != std::string::npos; at = str.find(strLine, at + 1)) n++;
    return n;
  };
  const size_t sizetRefusals = Refusals();
  EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback(Record("2", std::to_string(iSeq++).c_str()).c_str()),
            OS_STS_SUCCESS);
  EXPECT_EQ(Refusals(), sizetRefusals) << m_log.Text();
  ASSERT_EQ(chmod(strButtons.c_str(), 0644), 0);
  ASSERT_EQ(chmod(strFilters.c_str(), 01777), 0);
  EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback(Record("2", "3").c_str()), OS_STS_SUCCESS);
  ASSERT_TRUE(testsupport::PollUntil([&] { return Recorded().find("--\n") != std::string::npos; }));
  EXPECT_EQ(Starts(m_log.Text()), 1u);
}

// Another user who may write the shared root (the default installation)
// moves the service's folder aside and puts his own in its place, with a
// buttons file naming his program: a press starts nothing.
TEST_F(ModelRecordPress, AnotherUsersSwappedServiceFolderStartsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(chmod(m_tmp.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(m_strShared.c_str(), 0777), 0);
  const std::string strService = m_strShared + "/zpscannerservice";
  const std::string strList = testsupport::ReadFile(strService + "/lists/m100.pnp.list");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    if (rename(strService.c_str(), (m_strShared + "/aside").c_str()) != 0) _exit(3);
    for (const char* sz : {"", "/lists", "/filters"})
      if (mkdir((strService + sz).c_str(), 0755) != 0) _exit(4);
    testsupport::WriteFile(strService + "/lists/m100.pnp.list", strList);
    testsupport::WriteFile(strService + "/filters/m100.buttons",
                           "<ocpbuttons><button><buttonnumber>2</buttonnumber><program>" + m_strRecorder +
                               "</program><owner>any</owner><argument>--evil</argument></button></ocpbuttons>");
    _exit(0);
  }
  int iStatus = 0;
  ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
  Monitor(true);
  EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback(Record("2", "1").c_str()), OS_STS_SUCCESS);
  EXPECT_TRUE(m_log.Has("usbpnp>>> not trusted, ")) << m_log.Text();
  // His model list is the first of his files refused: the record is not
  // even taken as this model's.
  EXPECT_TRUE(m_log.Has("...<" + strService + "/lists/m100.pnp.list>")) << m_log.Text();
  EXPECT_EQ(Starts(m_log.Text()), 0u);
  EXPECT_EQ(Recorded(), "");
}

// Another user puts an event record of the model in the shared lists folder
// (sticky, as the service makes it) with a fresh press of button 2: the
// service's watch of the .events files starts nothing from it, and starts
// the button's program from a record the service itself wrote there.
TEST_F(ModelRecordPress, AnotherUsersEventRecordStartsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user (uid 65534)";
  ASSERT_EQ(chmod(m_tmp.path().c_str(), 0755), 0);
  const std::string strLists = m_strShared + "/zpscannerservice/lists";
  ASSERT_EQ(chmod(strLists.c_str(), 01777), 0);
  const std::string strEvents = strLists + "/m100.events";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    testsupport::WriteFile(strEvents, Record("2", "1"));
    _exit(access(strEvents.c_str(), F_OK) == 0 ? 0 : 3);
  }
  int iStatus = 0;
  ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
  EXPECT_EQ(COsMonitorCache::EventStartProgramLaunchpad(nullptr), OS_STS_SUCCESS);
  EXPECT_TRUE(m_log.Has("...<" + strEvents + ">")) << m_log.Text();
  EXPECT_EQ(Starts(m_log.Text()), 0u);
  EXPECT_EQ(Recorded(), "");
  // The service's own record of the same press starts the program.
  ASSERT_EQ(unlink(strEvents.c_str()), 0);
  testsupport::ReplaceFile(strEvents, Record("2", "2"));
  EXPECT_EQ(COsMonitorCache::EventStartProgramLaunchpad(nullptr), OS_STS_SUCCESS);
  ASSERT_TRUE(testsupport::PollUntil([&] { return Recorded().find("--\n") != std::string::npos; }));
  EXPECT_EQ(Starts(m_log.Text()), 1u);
}

}  // namespace
