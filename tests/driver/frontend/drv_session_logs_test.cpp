// Device logs through DriverEntry with the simulated scanner in a temporary
// root: device.xml after the open, the general XML log, the scanner's own
// logs, and the end of a scan refreshing device.xml.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::Get;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

bool Holds(const std::string& a_str, const std::string& a_strPart) { return a_str.find(a_strPart) != std::string::npos; }

// xmllint's judgement of a file: "" when it is well-formed.
std::string Lint(const std::string& a_strPath) {
  std::string strOut;
  if (testsupport::RunArgv({"xmllint", "--noout", a_strPath}, &strOut) == 0) return "";
  return strOut.empty() ? "xmllint failed" : strOut;
}

const char* const kDataFolder = "/var/zunar/simduplex1/data/SIM1-000042";

}  // namespace

// The open writes device.xml (root "device", well-formed, with the model and
// the meters read from the scanner); get of the general XML log names a
// well-formed tw_log file; the scanner's activity and version logs are
// files it wrote, the activity holding the session's begin.
TEST(DriverSessionLogs, DeviceXmlAndLogsFromTheScanner) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies = process.Run(
      {drvsessionsteps::kOpenStep, drvsessionsteps::kBeginStep, Get(3, "loggeneralxml"), Get(4, "logactivity"),
       Get(5, "logversion"), Get(6, "logmeter"), drvsessionsteps::kEndStep, drvsessionsteps::kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];

  const std::string strDeviceXml = process.Root() + kDataFolder + "/device.xml";
  const std::string strDevice = testsupport::ReadFile(strDeviceXml);
  ASSERT_EQ(strDevice.rfind("<device>", 0), 0u) << strDevice;
  EXPECT_EQ(Lint(strDeviceXml), "") << strDevice;
  EXPECT_TRUE(Holds(strDevice, "<serialnumber>SIM1-000042</serialnumber>")) << strDevice;
  EXPECT_TRUE(Holds(strDevice, "<meterpagecount>")) << strDevice;
  EXPECT_FALSE(Holds(strDevice, "<accumulators>")) << "device.xml carries no accumulators: " << strDevice;

  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Element(replies[2], "id"), "loggeneralxml") << replies[2];
  const std::string strGeneral = Element(replies[2], "filename");
  const std::string strText = testsupport::ReadFile(strGeneral);
  EXPECT_EQ(strText.rfind("<tw_log>", 0), 0u) << strText;
  EXPECT_EQ(Lint(strGeneral), "") << strText;
  EXPECT_EQ(Element(replies[2], "datasize"), std::to_string(strText.size())) << replies[2];
  EXPECT_TRUE(Holds(strText, "<accumulators>")) << strText;

  for (int i : {3, 4, 5}) {
    ASSERT_EQ(Status(replies[i]), "success") << replies[i];
    EXPECT_FALSE(testsupport::ReadFile(Element(replies[i], "filename")).empty()) << replies[i];
  }
  EXPECT_TRUE(Holds(testsupport::ReadFile(Element(replies[3], "filename")), "sessionbegin success")) << replies[3];
  EXPECT_TRUE(Holds(testsupport::ReadFile(Element(replies[4], "filename")), "serialnumber SIM1-000042"));
}

#endif
