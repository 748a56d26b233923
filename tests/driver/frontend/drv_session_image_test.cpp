// The image setting rules as a session through the exported DriverEntry
// shows them, with the simulated scanner SIMDUPLEX1 installed below a
// temporary root (one child process per case): the halftone methods the
// model offers, the JPEG quality disabled without jpeg compression, the
// threshold disabled without atp or fixed thresholding unless the
// application counts as a gate-link one (the configuration's default), no
// background switch for automatic colour, text enhancement, and the units
// from the locale or ForceUnits; no patch actions on a model without them,
// in the replies and in the setconfig of a session begin that updates the
// scanner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::Elements;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;

// The driver's keys of the installed model (its const.ini, section dsIdentity).
void DriverKeys(EntryProcess& a_process, const std::string& a_strLines) {
  a_process.MakeFolders("var/zunar/simduplex1/driver");
  testsupport::WriteFile(a_process.Root() + "/var/zunar/simduplex1/driver/const.ini", "[dsIdentity]\n" + a_strLines);
}

bool Has(const std::vector<std::string>& a_vec, const std::string& a_str) {
  for (const std::string& str : a_vec)
    if (str == a_str) return true;
  return false;
}

TEST(DriverSessionImage, TheModelsHalftonesAndTheDisabledOrMissingSettings) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  DriverKeys(process, "ApplicationGatelink=0\n");
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Get(3, "binarizationmode"), Get(4, "binarizationthreshold"),
       Get(5, "compressionjpegquality"), Get(6, "autocolorignorebackground"), Get(7, "units"),
       Get(8, "textenhancement"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  const std::vector<std::string> vecMethods = Elements(Element(Element(replies[2], "reportenum"), "enum"), "value");
  EXPECT_TRUE(Has(vecMethods, "errordiffusion")) << replies[2];
  EXPECT_FALSE(Has(vecMethods, "adaptivethresholdingwithqualitycheck")) << replies[2];
  EXPECT_FALSE(Has(vecMethods, "adaptivethresholdingbasic")) << replies[2];
  EXPECT_EQ(Status(replies[3]), "notavailable") << replies[3];
  EXPECT_EQ(Status(replies[4]), "notavailable") << replies[4];
  EXPECT_EQ(Status(replies[5]), "fail") << replies[5];
  EXPECT_EQ(Status(replies[6]), "success") << replies[6];
  EXPECT_EQ(Element(replies[6], "valuecurrent"), "inches") << replies[6];
  EXPECT_EQ(Status(replies[7]), "success") << replies[7];
  EXPECT_EQ(Element(replies[7], "valuecurrent"), "false") << replies[7];
}

std::string Set(int a_iId, const std::string& a_strName, const std::string& a_strValue) {
  return drvsessionsteps::Task(a_iId, "<set><id>" + a_strName + "</id><valuecurrent>" + a_strValue +
                                          "</valuecurrent></set>");
}

// The values a set reply reports for a_strName, in report order.
std::vector<std::string> Reported(const std::string& a_strReply, const std::string& a_strName) {
  std::vector<std::string> vec;
  const std::string strId = "<id>" + a_strName + "</id>";
  for (size_t i = a_strReply.find(strId); i != std::string::npos; i = a_strReply.find(strId, i + 1))
    vec.push_back(Element(a_strReply, "valuecurrent", i));
  return vec;
}

// What a set changes of the other settings: the threshold and contrast
// follow the halftone method, a level of colour detection sets the preset
// amount and threshold in both bins of its side (the set reports each
// change with the value before it), the dropout aggressiveness is
// writable for a multiple-colour dropout only, and the toggle patch and
// colour detection switch each other off.
TEST(DriverSessionImage, TheRulesFollowASet) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  DriverKeys(process, "ApplicationGatelink=0\n");
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Set(3, "binarizationmode", "errordiffusion"), Get(4, "binarizationthreshold"),
       Get(5, "contrast"), Set(6, "binarizationmode", "atp"), Get(7, "binarizationthreshold"), Get(8, "contrast"),
       Set(9, "autocolorcontent", "medium"), Set(10, "ecdoenum", "red"), Get(11, "ecdoaggressiveness"),
       Set(12, "ecdoenum", "blue"), Get(13, "ecdoaggressiveness"), Set(14, "patchtogglemode", "bothsides"),
       Get(15, "autocolorcontent"), Set(16, "autocolorcontent", "low"), Get(17, "patchtogglemode"), kEndStep,
       kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  const char* const aszStatus[] = {"success", "notavailable", "notavailable", "success", "success", "success",
                                   "success", "success", "notavailable", "success", "success", "success",
                                   "success", "success", "success"};
  for (size_t i = 0; i < sizeof aszStatus / sizeof aszStatus[0]; i++)
    EXPECT_EQ(Status(replies[i + 2]), aszStatus[i]) << replies[i + 2];
  // Each change comes as the new value, then the value before it.
  const struct {
    const char* szName;
    const char* szPreset;
  } apreset[] = {{"autocoloramount", "47"}, {"autocolorthreshold", "20"}};
  for (const auto& p : apreset) {
    const std::vector<std::string> vec = Reported(replies[8], p.szName);
    ASSERT_GE(vec.size(), 4u) << replies[8];
    for (size_t i = 0; i < vec.size(); i += 2) EXPECT_EQ(vec[i], p.szPreset) << p.szName << " " << i;
  }
  // The toggle patch and colour detection switch each other off.
  EXPECT_EQ(Element(replies[14], "valuecurrent"), "none") << replies[14];
  EXPECT_EQ(Element(replies[16], "valuecurrent"), "none") << replies[16];
}

TEST(DriverSessionImage, ForceUnitsChoosesTheUnits) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  DriverKeys(process, "ForceUnits=CENTIMETERS\n");
  const std::vector<std::string> replies = process.Run({kOpenStep, kBeginStep, Get(3, "units"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Element(replies[2], "valuecurrent"), "centimeters") << replies[2];
}

// The configuration's default counts every application as a gate-link one:
// the threshold then keeps the access of the built-in database.
TEST(DriverSessionImage, TheThresholdKeepsItsAccessForAGateLinkApplication) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, Get(3, "binarizationthreshold"), kEndStep, kCloseStep});
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
}

TEST(DriverSessionImage, NoPatchActionsWithoutTheModelsList) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  DriverKeys(process, "ForceUpdateScannerOnOpen=1\n");
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, Get(3, "patchtype10"), Get(4, "patchtogglemode"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[2]), "fail") << replies[2];
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  const std::string strTrace = process.ScannerTraceText();
  const std::vector<std::string> vecSetconfig = Elements(strTrace, "setconfig");
  ASSERT_FALSE(vecSetconfig.empty()) << strTrace;
  for (const std::string& str : vecSetconfig) {
    EXPECT_EQ(str.find("<patchtype10>"), std::string::npos) << str;
    EXPECT_NE(str.find("<patchtogglemode>none</patchtogglemode>"), std::string::npos) << str;
  }
}

// The scanner's colour dropouts: the enumeration with the scanner's names
// and texts, multiple colour first, and the list a client reads; the
// learning settings never reach the scanner outside a learning scan.
TEST(DriverSessionImage, TheScannersDropoutsAndTheirList) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  DriverKeys(process, "ForceUpdateScannerOnOpen=1\n");
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, Get(3, "ecdoenum"), Get(4, "ecdolist"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  const std::string strEnum = Element(Element(replies[2], "reportenum"), "enum");
  EXPECT_EQ(Elements(strEnum, "value"), (std::vector<std::string>{"(none)", "blue", "red", "green"})) << replies[2];
  EXPECT_EQ(Elements(strEnum, "text"), (std::vector<std::string>{"(none)", "Blue", "Red", "Green"})) << replies[2];
  ASSERT_EQ(Status(replies[3]), "success") << replies[3];
  const std::vector<std::string> vecItems = Elements(Element(replies[3], "reportecdolist"), "ecdoitem");
  ASSERT_EQ(vecItems.size(), 4u) << replies[3];
  const char* const aszName[] = {"(none)", "blue", "red", "green"};
  for (size_t i = 0; i < vecItems.size(); i++) EXPECT_EQ(Element(vecItems[i], "ecdo"), aszName[i]) << vecItems[i];
  const std::vector<std::string> vecSetconfig = Elements(process.ScannerTraceText(), "setconfig");
  ASSERT_FALSE(vecSetconfig.empty());
  for (const std::string& str : vecSetconfig) {
    EXPECT_EQ(str.find("<ecdocustomlearn>"), std::string::npos) << str;
    EXPECT_EQ(str.find("<ecdocustomcleardata>"), std::string::npos) << str;
  }
}

// Dropout names and texts are the scanner's: markup in them reaches the
// client's replies escaped, each reply well-formed.
TEST(DriverSessionImage, TheScannersDropoutNamesAreEscaped) {
  EntryProcess process(true, true);
  process.Scenario("online\necdo r<e>d Red&Co normal\necdo blue Blue zmcdo\n");
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, Get(3, "ecdoenum"), Get(4, "ecdolist"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  const std::string strEnum = Element(Element(replies[2], "reportenum"), "enum");
  EXPECT_EQ(Elements(strEnum, "value"), (std::vector<std::string>{"(none)", "blue", "r<e>d"})) << replies[2];
  EXPECT_NE(replies[2].find("<value><![CDATA[r<e>d]]></value>"), std::string::npos) << replies[2];
  ASSERT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_NE(replies[3].find("<ecdo><![CDATA[r<e>d]]></ecdo>"), std::string::npos) << replies[3];
  EXPECT_NE(replies[3].find("<text><![CDATA[Red&Co]]></text>"), std::string::npos) << replies[3];
  if (testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") != 0) return;
  testsupport::TempDir tmp;
  for (size_t i : {2, 3}) {
    const std::string strPath = tmp / ("reply" + std::to_string(i) + ".xml");
    testsupport::WriteFile(strPath, replies[i]);
    EXPECT_EQ(testsupport::RunCommand("xmllint --noout " + strPath), 0) << replies[i];
  }
}

}  // namespace

#endif
