// A scanner that goes away mid-scan and does not come back: the network
// scanner stand-in killed, the USB scanner pulled out of the stand-in bus.
// Once the driver knows the scanner is off line, the scan's end, the session
// end and the close answer at once instead of waiting out the device library
// for every task: the scan's end asks the library to stop, which lets go of
// the transfer it held for the scanner's return; the images already handed
// out stay; and the next process's session scans once the scanner is there
// again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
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

// A bound that only guards against a hang (each end answers in tens of
// milliseconds; before, each waited out the library for every task it sent:
// two minutes for the scan's end).
constexpr long kAnswerGuardMs = 15000;

// The milliseconds of an "MS:" step's reply ("ms=<n> <reply>").
long Ms(const std::string& a_strReply) {
  return a_strReply.rfind("ms=", 0) == 0 ? atol(a_strReply.c_str() + 3) : -1;
}

// The scanner on its wire, for one process of the driver: the USB library
// beside the installed driver, and the bus or the network scanner.
class Wire {
 public:
  Wire(EntryProcess& a_process, const std::string& a_strMode) : m_strMode(a_strMode) {
    m_strTmp = std::filesystem::path(a_process.Root()).parent_path();
    const std::string strFolder = a_process.Lib() + "/openusb";
    std::filesystem::create_directories(strFolder);
    m_strUsbLibrary = strFolder + "/libopenusb.so";
    std::filesystem::copy_file(testsupport::PeerOpenusb(), m_strUsbLibrary);
    chmod(strFolder.c_str(), 0755);
    chmod(m_strUsbLibrary.c_str(), 0755);
    if (a_strMode == "usb") {
      testsupport::WriteFile(m_strTmp + "/bus", "device 7a50 5d01 USB77 Maker Scanner\n");
      a_process.SetEnv("QVM_OPENUSB_DEVICES", (m_strTmp + "/bus").c_str());
    }
  }

  // The scenario line of the transport; a new network scanner each call.
  std::string Start() {
    if (m_strMode == "usb") return "transport usb";
    const std::string strPorts = m_strTmp + "/ports" + std::to_string(++m_iStarts);
    testsupport::WriteFile(m_strTmp + "/net.script", "lockid 77\npipes bulkin bulkout imagefront interrupt\n");
    m_pnetscanner.reset(new OsChild({testsupport::PeerNetscanner(), m_strTmp + "/net.script", strPorts,
                                     m_strTmp + "/net.trace" + std::to_string(m_iStarts)}));
    if (!testsupport::PollUntil([&] { return std::filesystem::exists(strPorts); })) return "";
    int iOut = 0, iIn = 0;
    if (sscanf(testsupport::ReadFile(strPorts).c_str(), "lockout %d\nlockin %d", &iOut, &iIn) != 2) return "";
    return "transport net " + std::to_string(iOut) + " " + std::to_string(iIn);
  }

  // The step that takes the scanner away for good.
  std::string GoneStep() const {
    if (m_strMode == "usb") return "USBPLUG:1:0:" + m_strUsbLibrary;
    return "KILL:" + std::to_string(m_pnetscanner->Pid());
  }

  // What the step that takes the scanner away answers.
  std::string GoneAnswer() const { return m_strMode == "usb" ? "plugged" : "killed"; }

  // The network scanner reaped (after its kill), or stopped (its standard
  // input ends).
  void Reap() { m_pnetscanner.reset(); }

 private:
  std::string m_strMode;
  std::string m_strTmp;
  std::string m_strUsbLibrary;
  std::unique_ptr<OsChild> m_pnetscanner;
  int m_iStarts = 0;
};

class DriverSessionGoneScanner : public ::testing::TestWithParam<const char*> {};

TEST_P(DriverSessionGoneScanner, TheEndsAnswerAtOnceAndTheNextProcessScansOnceTheScannerIsBack) {
  EntryProcess process(true, true);
  Wire wire(process, GetParam());
  const std::string strTransport = wire.Start();
  ASSERT_FALSE(strTransport.empty());
  process.Scenario(strTransport + "\npages 1000\n");

  const std::string strOutput = "UNTILNOT:noimageready|" + Task(11, "<getoutput></getoutput>");
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, Task(10, "<scanbegin></scanbegin>"), strOutput, "IMAGEEND:3", strOutput,
                   wire.GoneStep(), "UNTIL:disconnected|" + Task(12, "<getoutput></getoutput>"),
                   "MS:D" + Task(30, "<scanend></scanend>").substr(1), "MS:D" + kEndStep.substr(1),
                   "MS:D" + kCloseStep.substr(1)});
  wire.Reap();
  ASSERT_EQ(replies.size(), 11u);
  for (size_t i : {0, 1, 2, 3, 4, 5}) ASSERT_EQ(Status(replies[i]), "success") << i << ": " << replies[i];
  EXPECT_EQ(replies[6], wire.GoneAnswer());
  EXPECT_EQ(Status(replies[7]), "disconnected") << replies[7];
  // The scan's end still counts the sheets handed out before the scanner went.
  const std::string strSheets = drvsessionsteps::Element(replies[8], "sheetcount");
  EXPECT_EQ(strSheets.rfind("Sheet ", 0), 0u) << replies[8];
  EXPECT_GE(atoi(strSheets.c_str() + 6), 1) << replies[8];
  const char* const aszEnds[] = {"scanend", "sessionend", "interfaceclose"};
  for (size_t i = 0; i < 3; i++) {
    const long lMs = Ms(replies[8 + i]);
    RecordProperty(std::string(aszEnds[i]) + "_ms", std::to_string(lMs));
    printf("%s %s answered in %ld ms\n", GetParam(), aszEnds[i], lMs);
    EXPECT_GE(lMs, 0) << replies[8 + i];
    EXPECT_LT(lMs, kAnswerGuardMs) << aszEnds[i] << ": " << replies[8 + i];
  }
  // The scan's end did not wait out the library's ride-over window (10 s) for
  // the transfer its scan thread was in: its stop reached the library while
  // the scanner was away and ended that wait.
  const std::string strTrace = process.ScannerTraceText();
  const size_t sizetLost = strTrace.find("~~~ wire connection lost");
  ASSERT_NE(sizetLost, std::string::npos);
  EXPECT_NE(strTrace.find("~~~ wire scan stop while the scanner is away", sizetLost), std::string::npos);

  // The scanner is back (plugged in, or a network scanner answering again):
  // the next process's session scans.
  const std::string strAgain = wire.Start();
  ASSERT_FALSE(strAgain.empty());
  process.Scenario(strAgain + "\npages 1\n");
  const std::vector<std::string> again =
      process.Run({kOpenStep, kBeginStep, Task(10, "<scanbegin></scanbegin>"), strOutput, strOutput, strOutput,
                   Task(30, "<scanend></scanend>"), kEndStep, kCloseStep});
  wire.Reap();
  const char* const aszWords[] = {"success", "success", "success",  "success", "success",
                                  "endofoutput", "success", "success", "success"};
  for (size_t i = 0; i < again.size(); i++) EXPECT_EQ(Status(again[i]), aszWords[i]) << i << ": " << again[i];
}

INSTANTIATE_TEST_SUITE_P(Wires, DriverSessionGoneScanner, ::testing::Values("net", "usb"),
                         [](const ::testing::TestParamInfo<const char*>& a_info) {
                           return std::string(a_info.param);
                         });

}  // namespace

#endif
