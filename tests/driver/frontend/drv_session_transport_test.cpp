// A whole session through DriverEntry with the simulated scanner acting as a
// device library on each wire the transport serves: simulation (its own
// SimulationCallback answers), USB (the stand-in OpenUSB library and bus)
// and network (the stand-in network scanner on 127.0.0.1). The scanner opens
// and locks itself through driver.so's exported transport, every task and
// reply crosses the wire, a scan hands its images out through getoutput, and
// the session end and close release the wire. On the network: the scanner's
// read time-out bounded, and a scanner stalling mid-message failing the
// session begin.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "os_oschild.h"
#include "testpaths.h"

#if defined(QVM_HAVE_PEER_SIMSCANNER) && defined(QVM_HAVE_PEER_OPENUSB) && defined(QVM_HAVE_PEER_NETSCANNER)

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

size_t Count(const std::string& a_str, const std::string& a_strPart) {
  size_t n = 0;
  for (size_t at = a_str.find(a_strPart); at != std::string::npos; at = a_str.find(a_strPart, at + 1)) n++;
  return n;
}

// Polls for a file until a deadline that only guards against a hang.
bool WaitForFile(const std::string& a_strPath) {
  return testsupport::PollUntil([&] { return std::filesystem::exists(a_strPath); });
}

struct Case {
  const char* szMode;
  const char* szWire;    // the connection name the scanner's trace reports
  const char* szSerial;  // of the lock file
};

class DriverSessionTransport : public ::testing::TestWithParam<Case> {};

TEST_P(DriverSessionTransport, ASessionScansWithEveryTaskAcrossTheWire) {
  const Case& c = GetParam();
  EntryProcess process(true, true);
  const std::string strTmp = std::filesystem::path(process.Root()).parent_path();
  std::string strScenario = std::string("transport ") + c.szMode;
  std::unique_ptr<OsChild> pnetscanner;
  if (std::string(c.szMode) != "simulation") {
    // The install's own copy of the USB library (the transport loads it for
    // every real wire).
    const std::string strFolder = process.Lib() + "/openusb";
    std::filesystem::create_directories(strFolder);
    std::filesystem::copy_file(testsupport::PeerOpenusb(), strFolder + "/libopenusb.so");
    chmod(strFolder.c_str(), 0755);
    chmod((strFolder + "/libopenusb.so").c_str(), 0755);
  }
  if (std::string(c.szMode) == "usb") {
    // A bus with the scanner.
    // A button pressed: one interrupt packet, the button's number first.
    testsupport::WriteFile(strTmp + "/bus",
                           std::string("device 7a50 5d01 ") + c.szSerial + " Maker Scanner\ninterrupt 1 0300000000000000\n");
    process.SetEnv("QVM_OPENUSB_DEVICES", (strTmp + "/bus").c_str());
    process.SetEnv("QVM_OPENUSB_TRACE", (strTmp + "/openusb.trace").c_str());
  } else if (std::string(c.szMode) == "net") {
    testsupport::WriteFile(strTmp + "/net.script", "lockid 77\npipes bulkin bulkout imagefront interrupt\n");
    pnetscanner.reset(
        new OsChild({testsupport::PeerNetscanner(), strTmp + "/net.script", strTmp + "/ports", strTmp + "/net.trace"}));
    ASSERT_TRUE(WaitForFile(strTmp + "/ports"));
    int iOut = 0, iIn = 0;
    ASSERT_EQ(sscanf(testsupport::ReadFile(strTmp + "/ports").c_str(), "lockout %d\nlockin %d", &iOut, &iIn), 2);
    strScenario += " " + std::to_string(iOut) + " " + std::to_string(iIn);
  }
  process.Scenario(strScenario + "\npages 1\n");

  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Task(10, "<scanbegin></scanbegin>"),
       "UNTILNOT:noimageready|" + Task(11, "<getoutput></getoutput>"),
       "UNTILNOT:noimageready|" + Task(12, "<getoutput></getoutput>"),
       "UNTILNOT:noimageready|" + Task(13, "<getoutput></getoutput>"), Task(30, "<scanend></scanend>"), kEndStep,
       kCloseStep});
  const char* const aszWords[] = {"success", "success", "success", "success", "success", "endofoutput",
                                  "success", "success", "success"};
  for (size_t i = 0; i < replies.size(); i++) EXPECT_EQ(Status(replies[i]), aszWords[i]) << i << ": " << replies[i];

  // The scanner opened its wire, took the device lock and closed the wire
  // after the interface's close; every task crossed it.
  const std::string strTrace = process.ScannerTraceText();
  EXPECT_EQ(Count(strTrace, std::string("~~~ wire open ") + c.szMode + " " + c.szWire + " lock usb7a505d01" +
                                c.szSerial + ".lock\n"),
            1u)
      << strTrace.substr(0, 2000);
  const size_t sizetClose = strTrace.find("~~~ wire close transfers ");
  ASSERT_NE(sizetClose, std::string::npos) << strTrace.substr(0, 2000);
  EXPECT_GE(atoi(strTrace.c_str() + sizetClose + 25), 3 * 9) << "three transfers a task at least";
  EXPECT_GT(sizetClose, strTrace.rfind("<interfaceclose>")) << "closed after the interface";
  // The two images' bytes crossed the image pipe (not in simulation).
  unsigned long long u64Images = 0;
  for (size_t at = strTrace.find("<imagesize>"); at != std::string::npos; at = strTrace.find("<imagesize>", at + 1))
    u64Images += strtoull(strTrace.c_str() + at + 11, nullptr, 10);
  const size_t sizetBytes = strTrace.find(" image bytes ", sizetClose);
  ASSERT_NE(sizetBytes, std::string::npos);
  EXPECT_EQ(strtoull(strTrace.c_str() + sizetBytes + 13, nullptr, 10),
            std::string(c.szMode) == "simulation" ? 0 : u64Images);
  std::error_code ec;
  bool blLockFile = false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(process.Root(), ec))
    blLockFile = blLockFile || e.path().filename() == std::string("usb7a505d01") + c.szSerial + ".lock";
  EXPECT_TRUE(blLockFile) << "the device lock file below the root";
  if (std::string(c.szMode) == "usb") {
    const std::string strUsb = testsupport::ReadFile(strTmp + "/openusb.trace");
    EXPECT_GT(Count(strUsb, "openusb_xfer_aio bulk ep=0x02"), 9u) << strUsb.substr(0, 2000);
    EXPECT_EQ(Count(strUsb, "openusb_close_device"), 1u);
    EXPECT_NE(strTrace.find("<buttonevent>"), std::string::npos) << "the packet reached the driver as a button";
    EXPECT_NE(strTrace.find("<button>3</button>"), std::string::npos);
  } else if (std::string(c.szMode) == "net") {
    pnetscanner.reset();  // its standard input ends: it stops and its trace is complete
    const std::string strNet = testsupport::ReadFile(strTmp + "/net.trace");
    EXPECT_NE(strNet.find("lock inquiry=1 status=success"), std::string::npos) << strNet.substr(0, 2000);
    EXPECT_EQ(strNet.find("badlockid"), std::string::npos) << strNet.substr(0, 2000);
  }
}

// A network scanner's read time-out bounds how long a stalled scanner can
// hold an interface open or a session begin. A time-out of days is taken as
// the 300 s bound (read back through the wire, the clamp logged); a scanner
// that stalls mid-message fails the open or the session begin once its
// time-out has passed, read out once (shown with one of 3 s, longer than the
// configured bulk-in time-out of 1 s, which it then replaces: waiting out the
// bound itself would take five minutes).
TEST(DriverSessionTransportNet, AStallingScannersReadTimeOutIsBoundedAndEndsTheSessionBegin) {
  struct Case {
    const char* szScript;     // the scanner's lines beside its pipes
    const char* szTimeoutMs;  // the bulk-in read time-out taken
    const char* szOpen;       // the interface open's answer
    const char* szBegin;      // the session begin's answer
  };
  const Case acase[] = {
      {"readtimeout 4000000\n", "300000", "success", "success"},
      {"readtimeout 3\nstall bulkin <sessionbegin>\n", "3000", "success", "fail"},
      {"readtimeout 3\nstall bulkin <interfaceopen>\n", "3000", "fail", "fail"},
  };
  for (const Case& c : acase) {
    EntryProcess process(true, true);
    const std::string strTmp = std::filesystem::path(process.Root()).parent_path();
    const std::string strFolder = process.Lib() + "/openusb";
    std::filesystem::create_directories(strFolder);
    std::filesystem::copy_file(testsupport::PeerOpenusb(), strFolder + "/libopenusb.so");
    chmod(strFolder.c_str(), 0755);
    chmod((strFolder + "/libopenusb.so").c_str(), 0755);
    process.MakeFolders("var/zunar/simduplex1/driver");
    testsupport::WriteFile(process.Root() + "/var/zunar/simduplex1/driver/const.ini",
                           "[dsIdentity]\nForceNetTimeoutBulkInRead=1000\n");
    testsupport::WriteFile(strTmp + "/net.script",
                           std::string("lockid 77\npipes bulkin bulkout imagefront interrupt\n") + c.szScript);
    OsChild netscanner({testsupport::PeerNetscanner(), strTmp + "/net.script", strTmp + "/ports", strTmp + "/net.trace"});
    ASSERT_TRUE(WaitForFile(strTmp + "/ports"));
    int iOut = 0, iIn = 0;
    ASSERT_EQ(sscanf(testsupport::ReadFile(strTmp + "/ports").c_str(), "lockout %d\nlockin %d", &iOut, &iIn), 2);
    process.Scenario("transport net " + std::to_string(iOut) + " " + std::to_string(iIn) + "\n");

    const auto start = std::chrono::steady_clock::now();
    // Timed up to the session begin's answer: the process then ends at once,
    // its threads left running, as a host that dies (not a leak to report).
    const char* szTsan = getenv("TSAN_OPTIONS");
    const std::string strTsan = std::string(szTsan ? szTsan : "") + ":report_thread_leaks=0";
    process.SetEnv("TSAN_OPTIONS", strTsan.c_str());
    const std::vector<std::string> replies = process.Run({kOpenStep, kBeginStep, "EXIT"});
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(Status(replies[0]), c.szOpen) << c.szScript << replies[0];
    EXPECT_EQ(Status(replies[1]), c.szBegin) << c.szScript << replies[1];
    EXPECT_NE(process.ScannerTraceText().find(std::string("~~~ wire bulk-in read time-out ") + c.szTimeoutMs + " ms\n"),
              std::string::npos)
        << c.szScript << process.ScannerTraceText().substr(0, 3000);
    if (std::string(c.szBegin) == "success") {
      EXPECT_NE(process.FilesText().find("usb>>> readtimeout 4000000 s clamped to 300 s..."), std::string::npos);
      continue;
    }
    // The stall: the cut message was sent; the session begin waited the
    // scanner's time-out (not the configured 1 s), then the stand-in library's
    // 10 s for the scanner's return, and failed.
    EXPECT_NE(testsupport::ReadFile(strTmp + "/net.trace").find("stall bulkin "), std::string::npos);
    EXPECT_GE(ms, 3000) << c.szScript;
    EXPECT_LT(ms, 130000) << c.szScript;  // ten times the room: guards against a hang
    // The stalled message was waited for once: no reconnection read it again
    // (the scanner's trace is whole once its standard input has ended).
    netscanner.CloseInput();
    netscanner.Wait();
    EXPECT_EQ(Count(testsupport::ReadFile(strTmp + "/net.trace"), "accept bulkin"), 1u) << c.szScript;
  }
}

INSTANTIATE_TEST_SUITE_P(Wires, DriverSessionTransport,
                         ::testing::Values(Case{"simulation", "USBSCAN/2.0", "SIM1-000042"},
                                           Case{"usb", "USBSCAN/2.0", "USB77"},
                                           Case{"net", "ETHER", "SIM1-000042"}),
                         [](const ::testing::TestParamInfo<Case>& a_info) { return std::string(a_info.param.szMode); });

}  // namespace

#endif
