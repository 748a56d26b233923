// zpservice_test.cpp: the scanner service stand-in (zpscannerservice) run on
// an installed simulated model: its inquiry file, its answer to a pairing,
// its restart when a filter file changes (and not when its own monitor
// loads one), the user it reports, a network scanner's press through the
// HTTP event channel (the network scanner stand-in), and a clean stop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "drv_siminstall.h"
#include "os_netscanner.h"
#include "os_oschild.h"
#include "testpaths.h"
#include "testsupport.h"

#if defined(QVM_HAVE_PEER_ZPSERVICE) && defined(QVM_HAVE_PEER_SIMSCANNER)

namespace {

class ZpService : public ::testing::Test {
 protected:
  ZpService() : m_envHome("HOME", m_tmp.path().c_str()) {
    m_strLib = DrvInstallSimScanner(m_tmp / "root", testsupport::DriverSo(), testsupport::PeerSimscanner());
  }
  ~ZpService() override {
    if (m_pchild) {
      m_pchild->CloseInput();
      m_pchild->Wait();
    }
  }
  // Starts the service with a scenario; false when it did not come up.
  bool Start(const std::string& a_strScenario) {
    testsupport::WriteFile(m_tmp / "scenario", a_strScenario);
    m_pchild.reset(new OsChild({testsupport::PeerZpservice(), m_strLib + "/driver.so", m_tmp / "scenario", m_tmp / "trace"}));
    if (!testsupport::PollUntil([&] { return Count("monitor start") == 1; })) return false;
    const std::string str = Trace();
    const size_t at = str.find("start /");
    if (at == std::string::npos) return false;
    m_strFilters = str.substr(at + 6, str.find('\n', at) - at - 6);
    return true;
  }
  std::string Trace() const { return testsupport::ReadFile(m_tmp / "trace"); }
  size_t Count(const std::string& a_strLine) const {
    const std::string str = "\n" + Trace();
    size_t n = 0;
    for (size_t at = str.find("\n" + a_strLine); at != std::string::npos; at = str.find("\n" + a_strLine, at + 1)) n++;
    return n;
  }
  // Sends a command and waits until the trace has grown by a line that
  // starts with a_strMark.
  void Command(const std::string& a_strLine, const std::string& a_strMark) {
    const size_t n = Count(a_strMark);
    m_pchild->WriteLine(a_strLine);
    ASSERT_TRUE(testsupport::PollUntil([&] { return Count(a_strMark) > n; })) << a_strLine;
  }

  testsupport::TempDir m_tmp;
  testsupport::ScopedEnv m_envHome;
  std::string m_strLib, m_strFilters;
  std::unique_ptr<OsChild> m_pchild;
};

TEST_F(ZpService, ItWritesTheInquiryAndAnswersAPairingFromItsScenario) {
  ASSERT_FALSE(m_strLib.empty());
  ASSERT_TRUE(Start("pairing simduplex1 notowner\ninquiry simduplex1 Vid=0x7a50 Pid=0x5d01 SerialNum=A\"B\n"));
  ASSERT_TRUE(testsupport::PollUntil([&] { return Count("wrote " + m_strFilters + "/simduplex1.inquiry") == 1; }));
  const std::string strInquiry = testsupport::ReadFile(m_strFilters + "/simduplex1.inquiry");
  EXPECT_EQ(strInquiry,
            "{\n\t\"SystemStatus\": {\n\t\t\"Vid\":\"0x7a50\",\n\t\t\"Pid\":\"0x5d01\",\n\t\t\"SerialNum\":\"A\\\"B\"\n"
            "\t}\n}");
  std::string strOut;
  EXPECT_EQ(testsupport::RunArgv({"python3", "-c",
                                  "import json,sys; print(json.load(open(sys.argv[1]))['SystemStatus']['SerialNum'])",
                                  m_strFilters + "/simduplex1.inquiry"},
                                 &strOut),
            0);
  EXPECT_EQ(strOut, "A\"B\n");
  // A pairing begins: the marker appears; the status is answered once.
  testsupport::WriteFile(m_strFilters + "/simduplex1.pifilterset", "");
  ASSERT_TRUE(testsupport::PollUntil([&] { return Count("pairing ") == 1; }));
  EXPECT_EQ(testsupport::ReadFile(m_strFilters + "/simduplex1.pistatus"), "notowner");
  // A marker whose name is no model folder is not answered.
  testsupport::WriteFile(m_strFilters + "/.pifilterset", "");
  m_pchild->CloseInput();
  EXPECT_EQ(m_pchild->Wait(), 0);
  m_pchild.reset();
  EXPECT_EQ(Count("pairing "), 1u);
  EXPECT_EQ(Count("stop"), 1u);
}

TEST_F(ZpService, AChangedFilterRestartsTheMonitorAndTheUserIsToldAgain) {
  ASSERT_FALSE(m_strLib.empty());
  ASSERT_TRUE(Start("user alice 7\n"));
  ASSERT_TRUE(testsupport::PollUntil([&] { return Count("user true 7 alice") == 1; }));
  const std::string strFilter = m_strFilters + "/simduplex1.filter";
  testsupport::ReplaceFile(strFilter, "<devicelist></devicelist>");
  ASSERT_TRUE(testsupport::PollUntil([&] { return Count("monitor start") == 2; }));
  EXPECT_EQ(Count("filter changed simduplex1.filter"), 1u);
  EXPECT_EQ(Count("monitor stop"), 1u);
  // The restarted monitor is told the user again.
  ASSERT_TRUE(testsupport::PollUntil([&] { return Count("user true 7 alice") == 2; }));
  // The restarted monitor loaded that filter (the simulated model is served
  // by the service) and left it as it was: its load restarts nothing. A
  // restart asked for still restarts.
  struct stat st;
  EXPECT_EQ(stat(strFilter.c_str(), &st), 0);
  EXPECT_EQ(testsupport::ReadFile(strFilter), "<devicelist></devicelist>");
  Command("restart", "monitor start");
  EXPECT_EQ(Count("filter changed"), 1u) << Trace();
  Command("logout", "user false");
  m_pchild->WriteLine("stop");
  EXPECT_EQ(m_pchild->Wait(), 0);
  m_pchild.reset();
  EXPECT_EQ(Count("monitor stop"), 3u);
  EXPECT_EQ(Trace().substr(Trace().size() - 5), "stop\n");
}

#ifdef QVM_HAVE_PEER_NETSCANNER
// The service serves a network scanner through driver.so's HTTP event
// channel: registered with the logged-in user's name, the press written to
// the model's events file with the local button's program in front.
TEST_F(ZpService, ANetworkScannersPressReachesTheModelsEventsFile) {
  ASSERT_FALSE(m_strLib.empty());
  NetScanner scanner;
  ASSERT_NE(scanner.HttpPort(), 0);
  ASSERT_TRUE(Start("user dora 2\n"));
  testsupport::WriteFile(m_strFilters + "/simduplex1.buttons",
                         "<ocpbuttons><button><buttonnumber>4</buttonnumber><text>Four</text><program>/bin/true"
                         "</program><owner>any</owner></button></ocpbuttons>");
  Command("http 127.0.0.1:" + std::to_string(scanner.HttpPort()), "http start");
  EXPECT_EQ(Count("http start 127.0.0.1:" + std::to_string(scanner.HttpPort()) + " 1"), 1u);
  ASSERT_TRUE(testsupport::PollUntil([&] { return scanner.Count("http GET /api/scanner/event?PCID=") >= 1; }));
  EXPECT_NE(scanner.LastBody("http POST /api/scanner/event").find("\"DisplayString\":\"dora\""), std::string::npos);
  scanner.Command("event {\"EventSeqNum\":\"9\",\"Event\":\"4\"}");
  const std::string strEvents = m_strFilters.substr(0, m_strFilters.rfind('/')) + "/lists/simduplex1.events";
  ASSERT_TRUE(testsupport::PollUntil(
      [&] { return testsupport::ReadFile(strEvents).find("\"EventSeqNum\":\"9\"") != std::string::npos; }));
  EXPECT_NE(testsupport::ReadFile(strEvents).find("\"username\":\"dora\",\"owner\":\"any\",\"program\":\"/bin/true\","),
            std::string::npos);
  // A scanner address with other characters is refused.
  m_pchild->WriteLine("http 127.0.0.1;touch");
  m_pchild->CloseInput();
  EXPECT_EQ(m_pchild->Wait(), 0);
  m_pchild.reset();
  EXPECT_EQ(Count("http start"), 1u);
  EXPECT_EQ(Count("http stop"), 1u);
}

// A kB figure of the service's /proc status ("VmRSS", "VmHWM"); -1 unknown.
long StatusKb(pid_t a_pid, const std::string& a_strName) {
  const std::string str = testsupport::ReadFile("/proc/" + std::to_string(a_pid) + "/status");
  const size_t at = str.find("\n" + a_strName + ":");
  return at == std::string::npos ? -1 : atol(str.c_str() + at + a_strName.size() + 2);
}

// A network scanner that answers every long poll at once, with an event or
// with an error that makes the service register again, for a window of
// seconds: the service asks it less than 10 times a second and stays small
// (it grew by hundreds of megabytes a second when each answer took a new
// buffer and the next poll followed at once). The test waits for a few more
// polls and judges the rate by the time they took (a busy machine only
// slows them); bench/hostile_scanner.sh runs it for a minute.
TEST_F(ZpService, AScannerAnsweringEveryPollAtOnceIsAskedRarelyAndTheServiceStaysSmall) {
  ASSERT_FALSE(m_strLib.empty());
  constexpr size_t kPolls = 3;  // polls after the first
  for (const char* szAnswer : {"answer GET api/scanner/event 200 10000000 {\"EventSeqNum\":\"skip\",\"Event\":\"x\"}",
                               "answer GET api/scanner/event 500 10000000 {\"error\":\"busy\"}"}) {
    NetScanner scanner(szAnswer);
    ASSERT_NE(scanner.HttpPort(), 0);
    unlink((m_tmp / "trace").c_str());
    ASSERT_TRUE(Start("user operator 1\n")) << szAnswer;
    testsupport::WriteFile(m_strFilters + "/simduplex1.buttons",
                           "<ocpbuttons><button><buttonnumber>1</buttonnumber><text>One</text></button></ocpbuttons>");
    Command("http 127.0.0.1:" + std::to_string(scanner.HttpPort()), "http start");
    auto Polls = [&] { return scanner.Count("http GET /api/scanner/event"); };
    ASSERT_TRUE(testsupport::PollUntil([&] { return Polls() >= 1; })) << szAnswer;
    auto Requests = [&] {
      return scanner.Count("http GET ") + scanner.Count("http POST ") + scanner.Count("http DELETE ");
    };
    const size_t sizetBefore = Requests(), sizetPollsBefore = Polls();
    const long lRssBefore = StatusKb(m_pchild->Pid(), "VmRSS"), lPeakBefore = StatusKb(m_pchild->Pid(), "VmHWM");
    ASSERT_GT(lRssBefore, 0);
    ASSERT_GT(lPeakBefore, 0);
    const auto tpStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(testsupport::PollUntil([&] { return Polls() >= sizetPollsBefore + kPolls; }, 600000)) << szAnswer;
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tpStart).count();
    const size_t sizetRequests = Requests() - sizetBefore;
    const long lPeak = StatusKb(m_pchild->Pid(), "VmHWM"), lRss = StatusKb(m_pchild->Pid(), "VmRSS");
    EXPECT_LT((double)sizetRequests, 10 * dSeconds) << szAnswer << ": requests in " << dSeconds << " s";
    EXPECT_LT(lRss - lRssBefore, 16L * 1024) << szAnswer << ": grew by kB";
    EXPECT_LT(lPeak - lPeakBefore, 16L * 1024) << szAnswer << ": the peak rose by kB";
#ifndef QVM_SANITIZED
    EXPECT_LT(lPeak, 64L * 1024) << szAnswer << ": peak kB";
#endif
    m_pchild->CloseInput();
    EXPECT_EQ(m_pchild->Wait(), 0) << szAnswer;
    m_pchild.reset();
  }
}

// A FIFO put where the PC identity lives does not stop the service: the
// HTTP event channel, which reads the identity first, comes up, and a fresh
// identity file takes the FIFO's place.
TEST_F(ZpService, AFifoForThePcIdentityDoesNotHangTheService) {
  ASSERT_FALSE(m_strLib.empty());
  NetScanner scanner;
  ASSERT_NE(scanner.HttpPort(), 0);
  ASSERT_TRUE(Start(""));
  m_pchild->CloseInput();
  ASSERT_EQ(m_pchild->Wait(), 0);
  m_pchild.reset();
  const std::string strPcid = m_strFilters + "/pcid.txt";
  unlink(strPcid.c_str());
  unlink((m_tmp / "trace").c_str());
  ASSERT_EQ(mkfifo(strPcid.c_str(), 0666), 0);
  ASSERT_TRUE(Start(""));
  Command("http 127.0.0.1:" + std::to_string(scanner.HttpPort()), "http start");
  m_pchild->CloseInput();
  EXPECT_EQ(m_pchild->Wait(), 0);
  m_pchild.reset();
  struct stat st;
  ASSERT_EQ(lstat(strPcid.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(testsupport::ReadFile(strPcid).size(), 36u);
}
#endif

}  // namespace

#endif
