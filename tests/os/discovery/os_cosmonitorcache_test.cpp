// os_cosmonitorcache_test.cpp: the button monitoring of one scanner, with the
// simulated scanner's device library (or the device-event stand-in) installed
// as a model: the tasks it is sent, the .events records of the presses, the
// programs they start (a recorder of its arguments), the busy retries (their
// pauses counted, not slept), the user file and the clean-up lock (a second
// clean-up waits while the first is inside the library). The test process
// acts as the scanner service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "os_barecfg.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_cosmonitorcache.h"
#include "os_cosresource.h"
#include "os_cosusb.h"
#include "os_cosusb_types.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

std::vector<int> s_vPauses;
void RecordPause(int a_iMs) { s_vPauses.push_back(a_iMs); }
bool s_blInstaller = false;
bool Installer() { return s_blInstaller; }

const char kEntry[] =
    "<device><usb><vid>0x7a50</vid><pid>0x5d01</pid><serialnumber>SIM1-000042</serialnumber></usb>"
    "<folder>simduplex1</folder><wire>usb</wire><devicefilename>simduplex1</devicefilename></device>";

// The commands of the traced tasks, in order (">>> <task ...>\n\t<command>").
std::vector<std::string> Commands(const std::string& a_strTrace, const char* a_szMark = ">>> <task") {
  std::vector<std::string> v;
  for (size_t at = a_strTrace.find(a_szMark); at != std::string::npos; at = a_strTrace.find(a_szMark, at + 1)) {
    const size_t open = a_strTrace.find('<', a_strTrace.find('>', at + 4) + 1);
    const size_t close = a_strTrace.find_first_of(">/ ", open + 1);
    v.push_back(a_strTrace.substr(open + 1, close - open - 1));
  }
  return v;
}

// The members of a JSON object file as python3's json module reads them
// (one run of it: its start is slow on a loaded machine).
std::map<std::string, std::string> JsonObject(const std::string& a_strFile) {
  std::string strOut;
  testsupport::RunArgv({"python3", "-c",
                        "import json,sys\nfor k,v in json.load(open(sys.argv[1])).items(): "
                        "sys.stdout.write(k+'\\x1f'+str(v)+'\\x1e')",
                        a_strFile},
                       &strOut);
  std::map<std::string, std::string> m;
  for (size_t at = 0, end; (end = strOut.find('\x1e', at)) != std::string::npos; at = end + 1) {
    const size_t sep = strOut.find('\x1f', at);
    if (sep < end) m[strOut.substr(at, sep - at)] = strOut.substr(sep + 1, end - sep - 1);
  }
  return m;
}

class MonitorCache : public ::testing::Test {
 protected:
  MonitorCache()
      : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)),
        m_log(1),
        m_envService("QVM_RIMTSTASZPSCANNERSERVICE", "1"),
        m_envScenario("QVM_SIMSCANNER_SCENARIO", (m_tmp / "scenario").c_str()),
        m_envTrace("QVM_SIMSCANNER_TRACE", (m_tmp / "trace").c_str()),
        m_envEventTrace("QVM_DEVICEEVENT_TRACE", (m_tmp / "trace").c_str()),
        m_envRecorder("QVM_RECORDER_FILE", (m_tmp / "recorded").c_str()) {
    std::filesystem::create_directories(m_tmp / "shared/zpscannerservice/filters");
    std::filesystem::create_directories(m_tmp / "shared/zpscannerservice/lists");
    std::filesystem::create_directories(m_tmp / "sys/simduplex1/lib");
    std::filesystem::copy_file(testsupport::PeerSimscanner(), m_tmp / "sys/simduplex1/lib/device.so");
    // A program is "already running" while any command line holds its file name:
    // the pid, closed by "_", is no part of another process's recorder name.
    m_strRecorder = m_tmp / ("recorder_" + std::to_string(getpid()) + "_");
    EXPECT_EQ(symlink((std::string(testsupport::TestBinDir()) + "/os_monitorcache_helper").c_str(), m_strRecorder.c_str()), 0);
    m_strShared = m_tmp / "shared";
    m_strSys = m_tmp / "sys";
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_strShared.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, m_strShared.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, m_strSys.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_RECONENCTIONSTART, "1");
    s_vPauses.clear();
    s_blInstaller = false;
    m_pfnSleep = g_pfnOsMonitorCacheSleep;
    m_pfnInstaller = g_pfnOsMonitorCacheInstaller;
    g_pfnOsMonitorCacheSleep = RecordPause;
    g_pfnOsMonitorCacheInstaller = Installer;
  }
  ~MonitorCache() override {
    g_pfnOsMonitorCacheSleep = m_pfnSleep;
    g_pfnOsMonitorCacheInstaller = m_pfnInstaller;
    delete m_posmem;
  }
  std::string Filters(const std::string& a_str) const { return m_strShared + "/zpscannerservice/filters/" + a_str; }
  std::string Lists(const std::string& a_str) const { return m_strShared + "/zpscannerservice/lists/" + a_str; }
  // A buttons file: button 2 starts the recorder with three arguments.
  void WriteButtons(const std::string& a_strProgram, const std::string& a_strOwner = "any") {
    testsupport::ReplaceFile(
        Filters("simduplex1.buttons"),
        "<ocpbuttons>\n\t\t<button>\n\t\t\t<buttonnumber>2</buttonnumber>\n\t\t\t<text>Scan to PDF</text>\n"
        "\t\t\t<program>" + a_strProgram + "</program>\n\t\t\t<owner>" + a_strOwner + "</owner>\n"
        "\t\t\t<papersource>adf</papersource>\n\t\t\t<argument>--mode</argument>\n"
        "\t\t\t<argument><![CDATA[two words]]></argument>\n\t\t\t<argument>$(touch gotcha);</argument>\n"
        "\t\t</button>\n</ocpbuttons>\n");
  }
  std::string Trace() const { return testsupport::ReadFile(m_tmp / "trace"); }
  std::string Recorded() const { return testsupport::ReadFile(m_tmp / "recorded"); }

  testsupport::TempDir m_tmp;
  COsMem* m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::ScopedEnv m_envService, m_envScenario, m_envTrace, m_envEventTrace, m_envRecorder;
  std::string m_strRecorder, m_strShared, m_strSys;
  void (*m_pfnSleep)(int);
  bool (*m_pfnInstaller)();
};

TEST_F(MonitorCache, TheServiceSessionIsSetUpInOrderAndAPressRunsTheButtonsProgramOnce) {
  WriteButtons(m_strRecorder);
  {
    COsMonitorCache cache(true, kEntry, "true", "1", "bo\"b", nullptr, nullptr);
    int iWait = 5;
    ASSERT_TRUE(cache.InitializeButtonMonitoring(&iWait));
    EXPECT_EQ(iWait, 0);
    const std::string strTrace = Trace();
    EXPECT_EQ(Commands(strTrace),
              (std::vector<std::string>{"interfaceopen", "resourcelock", "sessionbegin", "setocpbuttons",
                                        "registercallback", "registercallback", "resourceunlock", "resourceunlock"}));
    EXPECT_NE(strTrace.find("<callername>zpscannerservice</callername>"), std::string::npos);
    EXPECT_NE(strTrace.find("<ocpbuttonitem>"), std::string::npos);
    EXPECT_TRUE(m_log.Has("<OSZPS2DRV><task bytes='"));
    EXPECT_TRUE(m_log.Has("<DRV2OSZPS><task"));
    // Read by python3 once the press has been started (no child of the test
    // meanwhile: a start sets the environment the children inherit).
    testsupport::WriteFile(m_tmp / "monitoring.json", testsupport::ReadFile(Lists("simduplex1.events")));
    // The press: the library calls back with the text and its device record.
    testsupport::ReplaceFile(m_tmp / "scenario", "raise buttonevent button=2\n");
    ASSERT_TRUE(testsupport::PollUntil([&] { return Recorded().find("--\n") != std::string::npos; }));
    EXPECT_EQ(Recorded(), "--mode\ntwo words\n$(touch gotcha);\n--\n");
    // The record is written before the program starts (and the start has
    // ended before another child is started here).
    ASSERT_TRUE(testsupport::PollUntil([&] { return m_log.Has("program started: <"); }));
    auto mMonitoring = JsonObject(m_tmp / "monitoring.json");
    EXPECT_EQ(mMonitoring["Event"], "monitoring");
    EXPECT_EQ(mMonitoring["EventSeqNum"], "skip");
    EXPECT_EQ(mMonitoring["username"], "bo\"b");
    auto mPress = JsonObject(Lists("simduplex1.events"));
    EXPECT_EQ(mPress["Event"], "2");
    EXPECT_EQ(mPress["username"], "bo\"b");
    EXPECT_EQ(mPress["program"], m_strRecorder);
    EXPECT_EQ(mPress["owner"], "any");
    EXPECT_EQ(mPress["Source"], "ADF");
    EXPECT_EQ(mPress["EventSeqNum"], "1");
    EXPECT_EQ(mPress.size(), 8u);
    // The service's watch of the .events files sees the record: the press
    // was started already and is not started again.
    EXPECT_EQ(COsMonitorCache::EventStartProgramLaunchpad(nullptr), OS_STS_SUCCESS);
    EXPECT_EQ(COsMonitorCache::EventStartProgramLaunchpad(nullptr), OS_STS_SUCCESS);
    const std::string strLog = m_log.Text();
    size_t sizetStarts = 0;
    for (size_t at = strLog.find("program started: <"); at != std::string::npos;
         at = strLog.find("program started: <", at + 1))
      sizetStarts++;
    EXPECT_EQ(sizetStarts, 1u);
  }
  EXPECT_FALSE(testsupport::RunCommand("test -e gotcha") == 0);
  const std::vector<std::string> vCommands = Commands(Trace());
  ASSERT_GE(vCommands.size(), 2u);
  EXPECT_EQ(vCommands[vCommands.size() - 2], "sessionend");
  EXPECT_EQ(vCommands.back(), "interfaceclose");
}

TEST_F(MonitorCache, ABusyReplyIsRetriedFiveTimesASecondApartWithOneId) {
  testsupport::ReplaceFile(m_tmp / "scenario", "status resourcelock busy\n");
  COsMonitorCache cache(true, kEntry, "false", "", "", nullptr, nullptr);
  int iWait = 5;
  EXPECT_FALSE(cache.InitializeButtonMonitoring(&iWait));
  EXPECT_EQ(iWait, 0);
  EXPECT_EQ(s_vPauses, (std::vector<int>{1000, 1000, 1000, 1000}));
  const std::string strTrace = Trace();
  std::vector<std::string> vIds;
  for (size_t at = strTrace.find(">>> <task"); at != std::string::npos; at = strTrace.find(">>> <task", at + 1)) {
    if (strTrace.compare(strTrace.find('\n', at) + 1, 15, "\t<resourcelock>") != 0) continue;
    const size_t id = strTrace.find("id='", at);
    vIds.push_back(strTrace.substr(id + 4, 20));
  }
  ASSERT_EQ(vIds.size(), 5u);
  for (const std::string& str : vIds) EXPECT_EQ(str, vIds[0]);
  EXPECT_NE(vIds[0], "00000000000000000000");
  EXPECT_TRUE(m_log.Has("resourcelock failed..."));
  EXPECT_EQ(Commands(strTrace).back(), "interfaceclose");
}

// The device-event library of a model whose configuration asks for it: the
// monitoring begins with the entry and follows the logged-in user.
TEST_F(MonitorCache, TheDeviceEventWayBeginsMonitoringAndFollowsTheUser) {
  const std::string strLib = m_strSys + "/simduplex1/lib/deviceevent.so";
  std::filesystem::copy_file(testsupport::PeerDeviceevent(), strLib);
  std::string strConfig = "<devdevicelist><bulkout>BULKOUTINTERRUPT</bulkout></devdevicelist>";
  COsResource osresource;
  ASSERT_EQ(osresource.Update(strLib.c_str(), "DEVICECONFIG", OS_RESOURCETYPE_TEXT, strConfig.size(), &strConfig[0],
                              0, nullptr, false, false),
            OS_STS_SUCCESS);
  {
    COsMonitorCache cache(true, kEntry, "true", "7", "carol", nullptr, nullptr);
    int iWait = 5;
    ASSERT_TRUE(cache.InitializeButtonMonitoring(&iWait));
    cache.MonitorUserChanged("false", "8", "dave");
    EXPECT_EQ(testsupport::ReadFile(Lists("user.list")), "false\n8\ndave");
  }
  const std::string strTrace = Trace();
  EXPECT_EQ(Commands(strTrace), (std::vector<std::string>{"interfaceopen", "monitorbegin", "userchanged",
                                                          "userchanged", "monitorend", "interfaceclose"}));
  EXPECT_NE(strTrace.find("<serialnumber>SIM1-000042</serialnumber>"), std::string::npos);
  EXPECT_NE(strTrace.find("<username><![CDATA[carol]]></username>"), std::string::npos);
  EXPECT_NE(strTrace.find("<loggedin>false</loggedin>"), std::string::npos);
}

// How many times the text occurs in the log.
size_t Occurrences(const std::string& a_strText, const std::string& a_strWhat) {
  size_t n = 0;
  for (size_t at = a_strText.find(a_strWhat); at != std::string::npos; at = a_strText.find(a_strWhat, at + 1)) n++;
  return n;
}

// A clean-up that starts while another is inside the library waits for it:
// the library is told to end once and unloaded once, never under the first.
TEST_F(MonitorCache, ACleanUpWaitsForTheOneInsideTheLibrary) {
  const std::string strLib = m_strSys + "/simduplex1/lib/deviceevent.so";
  std::filesystem::copy_file(testsupport::PeerDeviceevent(), strLib);
  std::string strConfig = "<devdevicelist><bulkout>BULKOUTINTERRUPT</bulkout></devdevicelist>";
  COsResource osresource;
  ASSERT_EQ(osresource.Update(strLib.c_str(), "DEVICECONFIG", OS_RESOURCETYPE_TEXT, strConfig.size(), &strConfig[0],
                              0, nullptr, false, false),
            OS_STS_SUCCESS);
  const std::string strRelease = m_tmp / "release";
  testsupport::ScopedEnv hold("QVM_DEVICEEVENT_HOLD", ("monitorend:" + strRelease).c_str());
  COsMonitorCache cache(true, kEntry, "false", "", "", nullptr, nullptr);
  int iWait = 5;
  ASSERT_TRUE(cache.InitializeButtonMonitoring(&iWait));
  const char kEnter[] = "CleanupButtonMonitoring: enter...";
  const char kExit[] = "CleanupButtonMonitoring: exit...";
  std::thread first([&] { cache.CleanupButtonMonitoring(nullptr); });
  ASSERT_TRUE(testsupport::PollUntil([&] { return Trace().find("=== held monitorend") != std::string::npos; }));
  std::thread second([&] { cache.CleanupButtonMonitoring(nullptr); });
  ASSERT_TRUE(testsupport::PollUntil([&] { return Occurrences(m_log.Text(), kEnter) == 2; }));
  EXPECT_EQ(Occurrences(m_log.Text(), kExit), 0u);
  testsupport::WriteFile(strRelease, "");
  first.join();
  second.join();
  EXPECT_EQ(Occurrences(m_log.Text(), kExit), 1u);
  EXPECT_EQ(Commands(Trace()),
            (std::vector<std::string>{"interfaceopen", "monitorbegin", "monitorend", "interfaceclose"}));
  // Nothing is left to undo.
  EXPECT_TRUE(cache.CleanupButtonMonitoring(nullptr));
  EXPECT_EQ(Commands(Trace()).size(), 4u);
}

// The identity of a cache and the entries it matches.
TEST_F(MonitorCache, TheEntryGivesWireIdsAndMatches) {
  const struct {
    const char* szEntry;
    uint32_t u32Wire;
    const char* szOther;
    bool blMatch;
  } acases[] = {
      {kEntry, 1, "<device><usb><vid>0x7A50</vid><pid>0x5d01</pid></usb></device>", true},
      {kEntry, 1, "<device><usb><vid>0x7a50</vid><pid>0x5d01</pid><serialnumber>X</serialnumber></usb></device>",
       false},
      {"<device><ether><vid>0x1</vid><pid>0x2</pid></ether></device>", 2,
       "<device><usb><vid>0x1</vid><pid>0x2</pid></usb></device>", false},
      {"<device><vid>0x1</vid></device>", 0, "<device><vid>0x1</vid></device>", true},
  };
  for (const auto& c : acases) {
    COsMonitorCache cache(false, c.szEntry, "", "", "", nullptr, nullptr);
    EXPECT_EQ(cache.GetWire(), c.u32Wire) << c.szEntry;
    EXPECT_EQ(cache.CheckPnpList(c.szOther), c.blMatch) << c.szOther;
  }
  EXPECT_TRUE(m_log.Has("unrecognized wire...<<device><vid>0x1</vid></device>>"));
}

// A callback whose userargumentptr names no live cache reaches none (it is
// never taken for one).
TEST_F(MonitorCache, ACallbackForNoLiveCacheIsDropped) {
  COsMonitorCache cache(true, kEntry, "", "", "", nullptr, nullptr);
  char szText[256];
  snprintf(szText, sizeof(szText),
           "<buttonevent><callbackname>buttonevent</callbackname><userargumentptr>%016llx</userargumentptr>"
           "<button>2</button></buttonevent>",
           (unsigned long long)(uintptr_t)&szText);
  EXPECT_EQ(COsMonitorCache::ButtonEventLaunchpad(szText, nullptr), OS_STS_SUCCESS);
  EXPECT_TRUE(m_log.Has("userargumentptr names no live cache..."));
  EXPECT_EQ(COsMonitorCache::ConnectionChangeLaunchpad((void*)"<x><callbackname>other</callbackname></x>", nullptr),
            OS_STS_SUCCESS);
  EXPECT_TRUE(m_log.Has("Unknown callbackname"));
}

// The .events watch starts the program of the local buttons file for the
// record's button, never one the record names, and each record once.
TEST_F(MonitorCache, AFreshRecordStartsTheLocalButtonsProgramOnce) {
  WriteButtons(m_strRecorder);
  testsupport::WriteFile(Lists("simduplex1.events"),
                         "{\"timestamp\":\"1\",\"username\":\"x\",\"program\":\"/bin/touch\",\"EventSeqNum\":\"9\","
                         "\"Event\":\"2\"}");
  EXPECT_EQ(COsMonitorCache::EventStartProgramLaunchpad(nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(COsMonitorCache::EventStartProgramLaunchpad(nullptr), OS_STS_SUCCESS);
  ASSERT_TRUE(testsupport::PollUntil([&] { return Recorded().find("--\n") != std::string::npos; }));
  EXPECT_EQ(Recorded(), "--mode\ntwo words\n$(touch gotcha);\n--\n");
}

// Buttons whose program is missing are emptied; a file with none worth
// keeping is deleted, and the panel still goes out.
TEST_F(MonitorCache, AButtonsFileWithoutProgramsIsDeletedAndThePanelStillSent) {
  WriteButtons(m_tmp / "missing");
  COsMonitorCache cache(true, kEntry, "", "", "", nullptr, nullptr);
  int iWait = 5;
  ASSERT_TRUE(cache.InitializeButtonMonitoring(&iWait));
  EXPECT_FALSE(testsupport::RunCommand("test -e " + Filters("simduplex1.buttons")) == 0);
  const std::string strTrace = Trace();
  EXPECT_NE(strTrace.find("<ocpbuttonitem>\n\t\t\t<buttonnumber>2</buttonnumber>\n\t\t\t<text></text>\n"
                          "\t\t</ocpbuttonitem>"),
            std::string::npos);
  EXPECT_EQ(strTrace.find("Scan to PDF"), std::string::npos);
}

// The service (root here) sends no buttons file another user could have
// written: one uid 65534 (through setpriv) wrote in a filters folder open to
// all, or root's own left writable by others. Neither reaches the scanner.
TEST_F(MonitorCache, AButtonsFileAnotherUserCanWriteIsNotSent) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to write the buttons file as uid 65534 (setpriv)";
  struct Case {
    const char* szWhat;
    bool blOther;     // written by the other user
    mode_t modeFile;  // else root's, with this mode
  } const acase[] = {{"the other user's file", true, 0}, {"root's file others may write", false, 0666}};
  for (const Case& c : acase) {
    const std::string strButtons = Filters("simduplex1.buttons");
    unlink(strButtons.c_str());
    for (const std::string& str : {m_tmp.path(), m_strShared, m_strShared + "/zpscannerservice"})
      chmod(str.c_str(), 0755);
    chmod(Filters("").c_str(), 01777);
    WriteButtons(m_strRecorder);
    if (c.blOther) {
      const std::string strText = testsupport::ReadFile(strButtons);
      unlink(strButtons.c_str());
      testsupport::WriteFile(m_tmp / "buttons.txt", strText);
      chmod((m_tmp / "buttons.txt").c_str(), 0644);
      ASSERT_EQ(0, testsupport::RunArgv({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                         "cp", m_tmp / "buttons.txt", strButtons}))
          << c.szWhat;
    } else {
      chmod(strButtons.c_str(), c.modeFile);
    }
    unlink((m_tmp / "trace").c_str());
    {
      COsMonitorCache cache(true, kEntry, "", "", "", nullptr, nullptr);
      int iWait = 5;
      cache.InitializeButtonMonitoring(&iWait);
    }
    const std::string strTrace = Trace();
    EXPECT_NE(strTrace.find("interfaceopen"), std::string::npos) << c.szWhat;
    EXPECT_EQ(strTrace.find("Scan to PDF"), std::string::npos) << c.szWhat << "\n" << strTrace;
    EXPECT_TRUE(m_log.Has("not trusted")) << c.szWhat;
  }
}

// With an installer running and no pairing marker the set-up waits; the
// installer itself is found by its process name.
TEST_F(MonitorCache, AnInstallerRunningPostponesTheSetUp) {
  s_blInstaller = true;
  COsMonitorCache cache(true, kEntry, "", "", "", nullptr, nullptr);
  int iWait = 5;
  EXPECT_FALSE(cache.InitializeButtonMonitoring(&iWait));
  EXPECT_EQ(iWait, 1000);
  EXPECT_TRUE(m_log.Has("skip monitoring while gladewright is running"));
  const std::string strWizard = m_tmp / "set_up_wizard.exe";
  ASSERT_EQ(symlink((std::string(testsupport::TestBinDir()) + "/os_monitorcache_helper").c_str(), strWizard.c_str()), 0);
  OsChild wizard({strWizard});
  ASSERT_EQ(wizard.ReadLine(), "ready");
  uint64_t u64Pid = 0;
  EXPECT_TRUE(COsUsb::IsInstallerRunning(1, &u64Pid));
  EXPECT_NE(u64Pid, 0u);
  EXPECT_FALSE(COsUsb::IsInstallerRunning(2, nullptr));
  wizard.CloseInput();
  EXPECT_EQ(wizard.Wait(), 0);
}

}  // namespace
