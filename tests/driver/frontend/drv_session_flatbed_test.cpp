// The flatbed after the feeder through the exported DriverEntry: the second
// simulated model (paper sensor, feeder with flatbed) and its flatbed's own
// device library installed below a temporary root, one child process per
// case. A feeder scan that handed out images goes on on the flatbed when
// ForceFbAfterAdf asks for it; the caller reads "noimageready" while the
// baton passes, never the feeder's end. An empty feeder of a scanner that
// prompts to start is handed to the flatbed by the device layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "testpaths.h"

#if defined(QVM_HAVE_PEER_SIMSCANNER) && defined(QVM_HAVE_PEER_SIMFLATBED)

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

const std::string kScanBegin = Task(10, "<scanbegin></scanbegin>");
const std::string kScanEnd = Task(30, "<scanend></scanend>");
const std::string kOutput = "UNTILNOT:noimageready|" + Task(11, "<getoutput></getoutput>");

// The second model with its flatbed library, the driver's keys and the two
// scenarios.
void Install(EntryProcess& a_process, const std::string& a_strKeys, const std::string& a_strScanner,
             const std::string& a_strFlatbed) {
  a_process.MakeFolders("opt/zunar/simflatbed/lib");
  std::error_code ec;
  const std::string strLibrary = a_process.Root() + "/opt/zunar/simflatbed/lib/device.so";
  ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerSimflatbed(), strLibrary, ec)) << ec.message();
  a_process.MakeFolders("var/zunar/simduplex1/driver");
  testsupport::WriteFile(a_process.Root() + "/var/zunar/simduplex1/driver/const.ini", "[dsIdentity]\n" + a_strKeys);
  a_process.Scenario("model SIMDUPLEXFB1\n" + a_strScanner);
  const std::string strFlatbed = a_process.ScenarioPath() + ".flatbed";
  testsupport::ReplaceFile(strFlatbed, a_strFlatbed);
  a_process.SetEnv("QVM_SIMFLATBED_SCENARIO", strFlatbed.c_str());
}

// The statuses (with the camera of each image) of a scan's outputs.
std::vector<std::string> Outputs(const std::vector<std::string>& a_replies) {
  std::vector<std::string> vec;
  for (const std::string& str : a_replies) {
    const std::string strStatus = Status(str);
    vec.push_back(strStatus == "success" ? Element(str, "cameratype") : strStatus);
  }
  return vec;
}

TEST(DriverSessionFlatbed, TheFeederGoesOnOnTheFlatbedWhenForceFbAfterAdfAsks) {
  struct Case {
    const char* szKeys;
    const char* szScanner;
    const char* szFlatbed;
    std::vector<std::string> vecOutputs;
  };
  const Case acase[] = {
      // The flatbed's page follows the feeder's sheet, then the end.
      {"ForceFbAfterAdf=1\n", "sheets 1\n", "", {"front", "rear", "flatbed", "endofoutput", "noimageready"}},
      // Never with 0; with the default the flatbed must report paper, and this one has no sensor.
      {"ForceFbAfterAdf=0\n", "sheets 1\n", "", {"front", "rear", "endofoutput", "noimageready", "noimageready"}},
      {"", "sheets 1\n", "", {"front", "rear", "endofoutput", "noimageready", "noimageready"}},
      // A feeder that gave no image does not continue on the flatbed.
      {"ForceFbAfterAdf=1\n", "sheets 0\n", "", {"endofoutput", "noimageready", "noimageready", "noimageready",
                                                 "noimageready"}},
      // An empty feeder of a scanner that prompts to start: the device layer
      // hands the scan to the flatbed; the feeder's end never reaches the caller.
      {"", "prompttostart\nsheets 0\n", "", {"flatbed", "endofoutput", "noimageready", "noimageready",
                                              "noimageready"}},
      // When that flatbed scan cannot start, the caller is told so until scanend.
      {"", "prompttostart\nsheets 0\n", "status setupbegin fail\n",
       {"paperjam", "paperjam", "paperjam", "paperjam", "paperjam"}},
      // A flatbed scan that cannot start ends the scan; the thread that tried
      // keeps its objects until it has ended.
      {"ForceFbAfterAdf=1\n", "sheets 1\n", "status setupbegin fail\n",
       {"front", "rear", "paperjam", "paperjam", "paperjam"}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(std::string(c.szKeys) + c.szScanner + c.szFlatbed);
    EntryProcess process(true, true);
    Install(process, c.szKeys, c.szScanner, c.szFlatbed);
    std::vector<std::string> steps = {kOpenStep, kBeginStep, kScanBegin};
    // Waits past "noimageready" for every output but those expected to be it.
    for (const std::string& str : c.vecOutputs)
      steps.push_back(str == "noimageready" ? Task(12, "<getoutput></getoutput>") : kOutput);
    steps.insert(steps.end(), {kScanEnd, kEndStep, kCloseStep});
    const std::vector<std::string> replies = process.Run(steps);
    ASSERT_EQ(Status(replies[2]), "success") << replies[2];
    EXPECT_EQ(Outputs(std::vector<std::string>(replies.begin() + 3, replies.begin() + 8)), c.vecOutputs);
    EXPECT_EQ(Status(replies[8]), "success") << replies[8];
  }
}

}  // namespace

#endif
