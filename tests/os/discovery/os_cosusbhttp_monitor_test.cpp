// os_cosusbhttp_monitor_test.cpp: the monitor and event threads of the
// scanner's HTTP channel against the stand-in network scanner: settings,
// registration, the long poll and its sequence numbers, an event written to
// the events file with the local button's owner and program in front, and
// that program (a recorder of its arguments) started once; a logout while a
// registration is on its way (withdrawn on a client of its own) and the next
// login registering the new user; a logout marker file; an item gone from
// the buttons folder while it is read, which renews nothing. The test
// process acts as the scanner service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "json_validate.h"
#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusbhttp.h"
#include "os_folderorder.h"
#include "os_netscanner.h"
#include "os_oslogcapture.h"
#include "os_memscope.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

TEST(UsbHttpMonitor, TheNetworkPassRegistersLongPollsAndStartsTheButtonsProgramOnce) {
  MemScope mem;
  OsLogCapture log(1);
  BareCfg cfg;
  testsupport::TempDir tmp;
  const std::string strRoot = tmp / "shared", strTest = tmp / "test";
  testsupport::RunArgv({"mkdir", "-p", strRoot + "/zpscannerservice/filters", strTest});
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, strRoot.c_str());
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, strRoot.c_str());
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "NET1");
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTGETEVENT, "155000");
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTSETTLING, "50");
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTWAITING, "100");
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTPOSTCOOLDOWN, "100");
  testsupport::ScopedEnv service("QVM_RIMTSTASZPSCANNERSERVICE", "1");
  testsupport::ScopedEnv recorded("QVM_RECORDER_FILE", (tmp / "recorded").c_str());
  // A program is "already running" while any command line holds its file name:
  // the pid, closed by "_", is no part of another process's recorder name.
  const std::string strRecorder = tmp / ("recorder_" + std::to_string(getpid()) + "_");
  ASSERT_EQ(symlink((std::string(testsupport::TestBinDir()) + "/os_monitorcache_helper").c_str(), strRecorder.c_str()), 0);
  testsupport::WriteFile(strTest + "/test.buttons",
                         "<ocpbuttons><button><buttonnumber>3</buttonnumber><text>Three</text><program>" +
                             strRecorder + "</program><owner>any</owner><argument>x y</argument></button>"
                                           "</ocpbuttons>");
  NetScanner scanner;
  ASSERT_NE(scanner.HttpPort(), 0);
  char szPcid[64] = "";
  COsUsbHttp http(0xFFFFFFFFu, strTest.c_str(), nullptr, true, szPcid, sizeof(szPcid), false);
  http.MonitorUserChanged("true", "1", "bob");
  const std::string strList = "<devdevicelist><zpscannerservice>true</zpscannerservice><devicelist><device><group>"
                              "models</group><devicetype>adf</devicetype><ether><ipv4>127.0.0.1:" +
                              std::to_string(scanner.HttpPort()) + "</ipv4></ether></device></devicelist>"
                                                                  "</devdevicelist>";
  ASSERT_TRUE(http.MonitorStart(strList.c_str(), true, nullptr));
  EXPECT_TRUE(http.MonitorStart(strList.c_str(), true, nullptr));
  const std::string strPoll = "http GET /api/scanner/event?PCID=" + std::string(szPcid) + "&EventSeqNum=";
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count(strPoll + "0&Timeout=150&LP") >= 1; }))
      << scanner.Trace();
  const std::string strTrace = scanner.Trace();
  const size_t sizetSettings = strTrace.find("http GET /api/config/settings");
  const size_t sizetDelete = strTrace.find("http DELETE /api/scanner/event");
  const size_t sizetPost = strTrace.find("http POST /api/scanner/event");
  ASSERT_NE(sizetSettings, std::string::npos);
  ASSERT_NE(sizetDelete, std::string::npos);
  ASSERT_NE(sizetPost, std::string::npos);
  EXPECT_LT(sizetSettings, sizetDelete);
  EXPECT_LT(sizetDelete, sizetPost);
  EXPECT_LT(sizetPost, strTrace.find(strPoll));
  // A "Registered" answer carries the sequence number of the next poll (a
  // poll sent again after its connection dropped asks for the same number).
  scanner.Command("event {\"Registered\":{\"EventSeqNum\":\"7\"}}");
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count(strPoll + "7&Timeout=150&LP") >= 1; }))
      << scanner.Trace();
  scanner.Command("event {\"EventSeqNum\":\"8\",\"Event\":\"3\"}");
  ASSERT_TRUE(testsupport::PollUntil(
      [&] { return testsupport::ReadFile(tmp / "recorded").find("--\n") != std::string::npos; }));
  EXPECT_EQ(testsupport::ReadFile(tmp / "recorded"), "x y\n--\n");
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count(strPoll + "8&Timeout=150&LP") >= 1; }))
      << scanner.Trace();
  const std::string strEvents = testsupport::ReadFile(strTest + "/test.events");
  const size_t sizetUser = strEvents.find("\",\"username\":\"bob\",\"owner\":\"any\",\"program\":\"" + strRecorder +
                                          "\",\"EventSeqNum\":\"8\",\"Event\":\"3\"}");
  EXPECT_EQ(strEvents.compare(0, 14, "{\"timestamp\":\""), 0) << strEvents;
  EXPECT_NE(sizetUser, std::string::npos) << strEvents;
  EXPECT_TRUE(jsonvalidate::IsValidJson(strEvents.c_str(), strEvents.size())) << strEvents;
  // A stop while a poll is held ends the poll at once, not when the scanner
  // lets it go after 150 s (the withdrawal is still sent). The bound tells
  // the two apart: the stop's own work (the withdrawal on a client of its
  // own, the threads joined) took up to 3.4 s under ThreadSanitizer on a
  // loaded machine, which a bound of one second failed; the bound leaves
  // ten times that.
  const auto start = std::chrono::steady_clock::now();
  http.MonitorStop(true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
  // (the withdrawal's short time-out may end before a loaded scanner reads it)
  EXPECT_TRUE(testsupport::PollUntil([&] { return scanner.Count("http DELETE /api/scanner/event") >= 2; }))
      << scanner.Trace();
  EXPECT_EQ(testsupport::ReadFile(tmp / "recorded"), "x y\n--\n");
}

// The service's folders and the channel's timings for a network scanner
// whose long poll is held for a_strGetEvent ms (less 5 s at the scanner).
struct NetChannel {
  MemScope mem;
  OsLogCapture log{1};
  BareCfg cfg;
  testsupport::TempDir tmp;
  std::string strRoot = tmp / "shared", strTest = tmp / "test";
  testsupport::ScopedEnv service{"QVM_RIMTSTASZPSCANNERSERVICE", "1"};
  explicit NetChannel(const char* a_szGetEvent) {
    testsupport::RunArgv({"mkdir", "-p", strRoot + "/zpscannerservice/filters", strTest});
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, strRoot.c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, strRoot.c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "NET1");
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTGETEVENT, a_szGetEvent);
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTSETTLING, "50");
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTWAITING, "100");
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTPOSTCOOLDOWN, "100");
    testsupport::WriteFile(strTest + "/test.buttons",
                           "<ocpbuttons><button><buttonnumber>1</buttonnumber><text>One</text><program>/bin/true"
                           "</program><owner>any</owner></button></ocpbuttons>");
  }
  static std::string List(int a_iPort) {
    return "<devdevicelist><zpscannerservice>true</zpscannerservice><devicelist><device><group>models</group>"
           "<devicetype>adf</devicetype><ether><ipv4>127.0.0.1:" +
           std::to_string(a_iPort) + "</ipv4></ether></device></devicelist></devdevicelist>";
  }
  // The result the last registration reported ("" before any).
  std::string LastPostResult() const {
    const std::string str = log.Text();
    const char kExit[] = "PostApiScannerEvent: exit...";
    const size_t at = str.rfind(kExit);
    if (at == std::string::npos) return "";
    return str.substr(at + sizeof(kExit) - 1, str.find_first_of("\r\n", at) - at - sizeof(kExit) + 1);
  }
};

// A logout while the monitor thread's registration is on its way withdraws
// on a client of its own (the registration still gets its answer); the next
// login registers the new user's name.
TEST(UsbHttpMonitor, ALogoutWithdrawsBesideARegistrationAndTheNextLoginRegistersTheNewUser) {
  NetChannel channel("6000");
  NetScanner scanner;
  ASSERT_NE(scanner.HttpPort(), 0);
  char szPcid[64] = "";
  COsUsbHttp http(0xFFFFFFFFu, channel.strTest.c_str(), nullptr, true, szPcid, sizeof(szPcid), false);
  http.MonitorUserChanged("true", "1", "bob");
  ASSERT_TRUE(http.MonitorStart(NetChannel::List(scanner.HttpPort()).c_str(), true, nullptr));
  const std::string strPoll = "http GET /api/scanner/event?PCID=" + std::string(szPcid);
  const std::string strPost = "http POST /api/scanner/event";
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count(strPoll) >= 1; }));
  EXPECT_NE(scanner.LastBody(strPost).find("\"DisplayString\":\"bob\""), std::string::npos);
  // Another user: the registration after the running poll is held until
  // the test releases it (at most 8 s, within the registration's 10 s time-out:
  // the logout's withdrawal beside it took over 800 ms under load).
  scanner.Command("delay POST api/scanner/event 8000 1");
  http.MonitorUserChanged("true", "2", "alice");
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count(strPost) == 2; }));
  http.MonitorUserChanged("false", "2", "");
  // The withdrawal, sent with a short time-out, may reach a scanner slowed
  // by load after the call returned: waited for, after the registration.
  std::string strTrace;
  ASSERT_TRUE(testsupport::PollUntil([&] {
    strTrace = scanner.Trace();
    const size_t sizetWithdrawn = strTrace.rfind("withdrawn " + std::string(szPcid));
    return sizetWithdrawn != std::string::npos && sizetWithdrawn > strTrace.rfind("registered " + std::string(szPcid));
  })) << strTrace;
  EXPECT_EQ(strTrace.find("http delayed reply sent"), std::string::npos);
  EXPECT_NE(scanner.LastBody(strPost).find("\"DisplayString\":\"alice\""), std::string::npos);
  scanner.Command("release");
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count("http delayed reply sent") == 1; }));
  ASSERT_TRUE(testsupport::PollUntil([&] {
    const std::string str = channel.log.Text();
    size_t n = 0;
    for (size_t at = str.find("PostApiScannerEvent: exit..."); at != std::string::npos;
         at = str.find("PostApiScannerEvent: exit...", at + 1))
      n++;
    return n == 2;
  }));
  EXPECT_EQ(channel.LastPostResult(), "0");
  EXPECT_EQ(scanner.Count(strPost), 2u);
  // Logged in again: registered with the new name.
  http.MonitorUserChanged("true", "3", "carol");
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count(strPost) == 3; }));
  EXPECT_NE(scanner.LastBody(strPost).find("\"DisplayString\":\"carol\""), std::string::npos);
  http.MonitorStop(true);
}

// With logout markers supported, a marker present at the start withdraws the
// registration once and holds it back, turn after turn, until it goes.
TEST(UsbHttpMonitor, ALogoutMarkerWithdrawsOnceAndHoldsTheRegistrationBackUntilItGoes) {
  NetChannel channel("6000");
  channel.cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_HTTPEVENTLOGOUTSUPPORTED, "1");
  const std::string strMarker = channel.strRoot + "/zpscannerservice/filters/logout";
  testsupport::WriteFile(strMarker, "");
  NetScanner scanner;
  ASSERT_NE(scanner.HttpPort(), 0);
  COsUsbHttp http(0xFFFFFFFFu, channel.strTest.c_str(), nullptr, true, nullptr, 0, false);
  http.MonitorUserChanged("true", "1", "bob");
  ASSERT_TRUE(http.MonitorStart(NetChannel::List(scanner.HttpPort()).c_str(), true, nullptr));
  const std::string strDelete = "http DELETE /api/scanner/event", strPost = "http POST /api/scanner/event";
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count(strDelete) == 1; }));
  // Each user change wakes the monitor for another turn with the marker.
  for (const char* szSession : {"2", "3", "4"}) {
    http.MonitorUserChanged("true", szSession, "bob");
    ASSERT_TRUE(testsupport::PollUntil([&] { return channel.log.Text().find(std::string("MonitorUserChanged(true,") +
                                                                          szSession) != std::string::npos; }));
  }
  EXPECT_EQ(scanner.Count(strPost), 0u);
  ASSERT_EQ(unlink(strMarker.c_str()), 0);
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count(strPost) == 1; }));
  // The marker's withdrawal, then the registration's own.
  EXPECT_EQ(scanner.Count(strDelete), 2u);
  http.MonitorStop(false);
}

// An item of the buttons folder that goes while the folder is read (here
// links whose target went; in use, a writer's temporary file renamed over
// its name) changes no buttons: the event written beside it keeps the
// registration and its sequence number.
TEST(UsbHttpMonitor, AnItemGoneFromTheButtonsFolderKeepsTheRegistrationAndItsSequenceNumber) {
  NetChannel channel("35000");
  const std::string strTarget = channel.tmp / "target", strButtons = channel.strTest + "/test.buttons";
  testsupport::WriteFile(strTarget, "x");
  // The links made before the buttons file, so that the folder lists some first.
  const std::string strText = testsupport::ReadFile(strButtons);
  ASSERT_EQ(unlink(strButtons.c_str()), 0);
  for (int ii = 0; ii < 32; ii++)
    ASSERT_EQ(symlink(strTarget.c_str(), (channel.strTest + "/link" + std::to_string(ii)).c_str()), 0);
  testsupport::WriteFile(strButtons, strText);
  ASSERT_TRUE(testsupport::ListedBefore(channel.strTest, "link", "test.buttons"));
  NetScanner scanner;
  ASSERT_NE(scanner.HttpPort(), 0);
  char szPcid[64] = "";
  COsUsbHttp http(0xFFFFFFFFu, channel.strTest.c_str(), nullptr, true, szPcid, sizeof(szPcid), false);
  http.MonitorUserChanged("true", "1", "bob");
  ASSERT_TRUE(http.MonitorStart(NetChannel::List(scanner.HttpPort()).c_str(), true, nullptr));
  const std::string strPoll = "http GET /api/scanner/event?PCID=" + std::string(szPcid) + "&EventSeqNum=";
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count(strPoll + "0&Timeout=30&LP") >= 1; }))
      << scanner.Trace();
  scanner.Command("event {\"Registered\":{\"EventSeqNum\":\"7\"}}");
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count(strPoll + "7&Timeout=30&LP") >= 1; }))
      << scanner.Trace();
  // The links lead nowhere from here on; the event (of a button the file
  // does not have) is written beside them.
  ASSERT_EQ(unlink(strTarget.c_str()), 0);
  scanner.Command("event {\"EventSeqNum\":\"8\",\"Event\":\"2\"}");
  ASSERT_TRUE(testsupport::PollUntil([&] {
    return testsupport::ReadFile(channel.strTest + "/test.events").find("\"EventSeqNum\":\"8\"") != std::string::npos;
  }));
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count(strPoll + "8&Timeout=30&LP") >= 1; }))
      << scanner.Trace();
  EXPECT_EQ(scanner.Count("http DELETE /api/scanner/event"), 1u) << scanner.Trace();
  EXPECT_EQ(scanner.Count("http POST /api/scanner/event"), 1u) << scanner.Trace();
  http.MonitorStop(true);
}

// A scanner that answers every long poll at once (with an event, or with an
// error that makes the monitor register again) is asked less and less
// often: the pauses between its polls grow (0.5, 1, 2 s ...), and its
// events wait in a bounded queue. The test waits for the monitor to log the
// third pause in a row, not for a count of polls in a time: on a loaded
// machine a poll held back for over a second counts as held, and the pauses
// start over.
TEST(UsbHttpMonitor, AScannerAnsweringEveryPollAtOnceIsPolledLessAndLessOften) {
  struct Case {
    const char* szAnswer;
    bool blRegistersAgain;
  };
  for (const Case& c : {Case{"answer GET api/scanner/event 200 100000 {\"EventSeqNum\":\"skip\",\"Event\":\"x\"}", false},
                        Case{"answer GET api/scanner/event 500 100000 {\"error\":\"busy\"}", true}}) {
    NetChannel channel("35000");
    NetScanner scanner(c.szAnswer);
    ASSERT_NE(scanner.HttpPort(), 0);
    COsUsbHttp http(0xFFFFFFFFu, channel.strTest.c_str(), nullptr, true, nullptr, 0, false);
    http.MonitorUserChanged("true", "1", "bob");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(http.MonitorStart(NetChannel::List(scanner.HttpPort()).c_str(), true, nullptr));
    // A pause of 2 s follows only those of 0.5 and 1 s, with no held poll
    // between them.
    ASSERT_TRUE(testsupport::PollUntil([&] { return !channel.log.HasNot("next in 2000 ms"); }, 60000))
        << c.szAnswer << channel.log.Has("next in 2000 ms");
    const std::string strLog = channel.log.Text();
    const size_t sizetLast = strLog.find("next in 2000 ms");
    const size_t sizetMiddle = strLog.rfind("next in 1000 ms", sizetLast);
    ASSERT_NE(sizetMiddle, std::string::npos) << strLog;
    EXPECT_NE(strLog.rfind("next in 500 ms", sizetMiddle), std::string::npos) << strLog;
    // The two pauses before it were kept: no load makes them shorter.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << c.szAnswer;
    const size_t sizetPosts = scanner.Count("http POST /api/scanner/event");
    if (c.blRegistersAgain)
      EXPECT_GE(sizetPosts, 3u) << c.szAnswer;
    else
      EXPECT_EQ(sizetPosts, 1u) << c.szAnswer;
    http.MonitorStop(true);
  }
}

// MonitorStart waits for a scanner slow to answer its settings without
// spinning: the wait costs the process next to no processor time.
TEST(UsbHttpMonitor, MonitorStartWaitsForASlowScannerWithoutSpinning) {
  NetChannel channel("35000");
  NetScanner scanner("delay GET api/config/settings 3000 1");
  ASSERT_NE(scanner.HttpPort(), 0);
  COsUsbHttp http(0xFFFFFFFFu, channel.strTest.c_str(), nullptr, true, nullptr, 0, false);
  http.MonitorUserChanged("true", "1", "bob");
  auto Cpu = [] {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
  };
  const auto start = std::chrono::steady_clock::now();
  const double dCpu = Cpu();
  ASSERT_TRUE(http.MonitorStart(NetChannel::List(scanner.HttpPort()).c_str(), true, nullptr));
  const double dCpuUsed = Cpu() - dCpu;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_LT(dCpuUsed, 1.0);
  http.MonitorStop(true);
}

}  // namespace
