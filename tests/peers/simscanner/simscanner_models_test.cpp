// The simulated scanner's second model and its flatbed: the model that
// senses paper and feeds from a feeder, a flatbed or both names the folder
// of the flatbed's own device library; that library (a second device.so,
// loaded beside the scanner's with a state of its own) scans one "flatbed"
// side. Also the scenario's calibration outcome and PnP change lists.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "os_cosresource.h"
#include "sim_peerentry.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

using simpeer::Child;
using simpeer::Element;
using simpeer::Status;

testsupport::TempDir& Dir() {
  static testsupport::TempDir s_dir;
  return s_dir;
}

void WriteScenario(const std::string& a_strPath, const std::string& a_strText) {
  static int s_iGeneration = 0;
  testsupport::ReplaceFile(a_strPath, a_strText + "\n# " + std::to_string(++s_iGeneration) + "\n");
}

std::mutex g_mutex;
std::string g_strPnp;
EOSSTS PnpProcedure(void* a_pv) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_strPnp = (const char*)a_pv;
  return OS_STS_SUCCESS;
}

std::string Hex16(const void* a_pv) {
  char sz[32];
  snprintf(sz, sizeof(sz), "%016llx", (unsigned long long)(uintptr_t)a_pv);
  return sz;
}

class SimModels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QVM_SIMSCANNER_SCENARIO", (Dir() / "scanner").c_str(), 1);
    setenv("QVM_SIMFLATBED_SCENARIO", (Dir() / "flatbed").c_str(), 1);
    setenv("QVM_SIMSCANNER_BLOCKS", (Dir() / "blocks").c_str(), 1);
  }
  void SetUp() override {
    WriteScenario(Dir() / "scanner", "");
    WriteScenario(Dir() / "flatbed", "");
  }
  static void Open(simpeer::Library& a_lib) {
    ASSERT_TRUE(a_lib.Loaded());
    ASSERT_EQ(a_lib.Word("interfaceopen", Child("callername", "twain")), "success");
    ASSERT_EQ(a_lib.Word("sessionbegin", Child("language", "en_usa")), "success");
  }
};

// The second model: paper sensor, three paper sources, the flatbed's folder
// at interface open; the first model names none.
TEST_F(SimModels, TheSecondModelNamesItsFlatbedLibrary) {
  simpeer::Library scanner(testsupport::PeerSimscanner(), "ScannerEntry");
  ASSERT_TRUE(scanner.Loaded());
  const struct {
    const char* szScenario;
    const char* szFlatbed;
    bool blSensor;
  } acases[] = {{"", "", false}, {"model SIMDUPLEXFB1", "simflatbed", true}, {"model SIMDUPLEXFB1\nflatbed fb_2", "fb_2", true},
                {"model SIMDUPLEXFB1\nflatbed ../up", "simflatbed", true}};
  for (const auto& c : acases) {
    WriteScenario(Dir() / "scanner", c.szScenario);
    const std::string strOpen = scanner.Send("interfaceopen", Child("callername", "twain"));
    EXPECT_EQ(Status(strOpen), "success");
    EXPECT_EQ(Element(strOpen, "flatbed"), c.szFlatbed) << c.szScenario;
    if (c.szFlatbed[0]) {
      EXPECT_EQ(Element(strOpen, "devicefilename"), "<![CDATA[device]]>");
    }
    scanner.Word("sessionbegin");
    const std::string strInquiry = scanner.Send("querysupport");
    EXPECT_EQ(strInquiry.find("<id>paperdetectable</id>") != std::string::npos, c.blSensor) << c.szScenario;
    const size_t sizetSources = strInquiry.find("<id>papersource</id>");
    ASSERT_NE(sizetSources, std::string::npos);
    const std::string strSources = strInquiry.substr(sizetSources, strInquiry.find("</enum>", sizetSources) - sizetSources);
    EXPECT_EQ(strSources.find("<value>adfflatbed</value>") != std::string::npos, c.blSensor) << strSources;
    scanner.Send("interfaceclose");
  }
}

// The flatbed's library keeps a state of its own beside the scanner's and
// scans one page of one side, "flatbed", whatever rear windows and sheets
// were asked for.
TEST_F(SimModels, TheFlatbedLibraryScansOneFlatbedSide) {
  simpeer::Library scanner(testsupport::PeerSimscanner(), "ScannerEntry");
  simpeer::Library flatbed(testsupport::PeerSimflatbed(), "ScannerEntry");
  WriteScenario(Dir() / "scanner", "model SIMDUPLEX1");
  Open(scanner);
  Open(flatbed);
  EXPECT_EQ(Element(scanner.Send("querysupport"), "model"), "SIMDUPLEX1");
  const std::string strInquiry = flatbed.Send("querysupport");
  EXPECT_EQ(Element(strInquiry, "model"), "SIMFLATBED1");
  EXPECT_NE(strInquiry.find("<enum><id>papersource</id><value>flatbed</value></enum>"), std::string::npos);
  WriteScenario(Dir() / "flatbed", "sheets 5\npage gray_8 100 1200 1200");
  WriteScenario(Dir() / "scanner", "sheets 3\npage gray_8 100 1200 1200");
  for (const char* szWindow : {"window_004", "window_005"})
    ASSERT_EQ(flatbed.Word("windowadd", Child("cameraid", szWindow[9] == '5' ? "rear" : "front") +
                                            Child("windowid", szWindow)),
              "success");
  ASSERT_EQ(flatbed.Word("setwindoworder", Child("windowid", "window_004") + Child("windowid", "window_005")),
            "success");
  ASSERT_EQ(flatbed.Word("scanbegin"), "success");
  const std::string strImage = flatbed.Send("getoutput");
  ASSERT_EQ(Status(strImage), "success");
  EXPECT_EQ(Element(strImage, "cameratype"), "flatbed");
  EXPECT_EQ(Element(strImage, "windowid"), "window_004");
  EXPECT_EQ(flatbed.Word("getoutput"), "endofsheet");
  EXPECT_EQ(flatbed.Word("getoutput"), "endofoutput");
  // The scanner's own scan is not the flatbed's.
  EXPECT_EQ(scanner.Word("getoutput"), "invalidstate");
  ASSERT_EQ(scanner.Word("scanbegin"), "success");
  const std::string strScanner = scanner.Send("getoutput");
  EXPECT_EQ(Element(strScanner, "cameratype"), "front") << strScanner;
  scanner.Send("interfaceclose");
  flatbed.Send("interfaceclose");
}

// calibraterun answers the scenario's outcome; "success" without one; the
// begin reports the scenario's lamp warm-up.
TEST_F(SimModels, CalibrationAnswersTheScenariosOutcome) {
  simpeer::Library scanner(testsupport::PeerSimscanner(), "ScannerEntry");
  Open(scanner);
  EXPECT_EQ(scanner.Word("calibratebegin"), "success");
  EXPECT_EQ(scanner.Word("calibraterun"), "success");
  WriteScenario(Dir() / "scanner", "calibrate paperjam\ncalibratelamp 5");
  EXPECT_EQ(scanner.Word("calibraterun"), "paperjam");
  // The lamps' warm-up, as the begin reports it.
  const std::string strBegin = scanner.Send("calibratebegin");
  EXPECT_EQ(Status(strBegin), "lampswarming");
  EXPECT_EQ(Element(strBegin, "lampwarmuptime"), "5") << strBegin;
  EXPECT_EQ(scanner.Word("calibrateend"), "success");
  scanner.Send("interfaceclose");
}

// A PnP change list: one "device" per word, with its four children; words
// with odd characters are left out.
TEST_F(SimModels, PnpChangeListsReachTheProcedure) {
  simpeer::Library scanner(testsupport::PeerSimscanner(), "ScannerEntry");
  Open(scanner);
  ASSERT_EQ(scanner.Word("registercallback", Child("callbackname", "pnpchange") +
                                                 Child("functionptr", Hex16((const void*)&PnpProcedure)) +
                                                 Child("userargumentptr", Hex16(this))),
            "success");
  WriteScenario(Dir() / "scanner", "pnpchange added:SIMFLATBED1:flatbed:device removed:OTHER1 added:<x>:y");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string strText;
  while (strText.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard<std::mutex> lock(g_mutex);
    strText = g_strPnp;
  }
  EXPECT_EQ(Element(strText, "callbackname"), "pnpchange");
  EXPECT_EQ(Element(strText, "device"),
            "<pnp>added</pnp><model>SIMFLATBED1</model><devicetype>flatbed</devicetype>"
            "<devicefilename>device</devicefilename>");
  const size_t sizetSecond = strText.find("<device>", strText.find("</device>"));
  EXPECT_EQ(Element(strText, "device", sizetSecond),
            "<pnp>removed</pnp><model>OTHER1</model><devicetype></devicetype><devicefilename></devicefilename>");
  EXPECT_EQ(strText.find("<device>", strText.find("</device>", sizetSecond)), std::string::npos) << strText;
  scanner.Send("interfaceclose");
}

}  // namespace
