// The cropping, multi-document and merge rules as a session through the
// exported DriverEntry shows them, with the simulated scanner SIMDUPLEX1
// installed below a temporary root (one child process per case): the
// cropping modes the model lists, no multi-document location on a model
// without it, and the setconfig of a session begin that updates the
// scanner sent without it or snap to size.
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
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;

// Every content of <a_strName> in the text, in order.
std::vector<std::string> Contents(const std::string& a_str, const std::string& a_strName) {
  std::vector<std::string> vec;
  for (size_t at = a_str.find("<" + a_strName + ">"); at != std::string::npos;
       at = a_str.find("<" + a_strName + ">", at + 1))
    vec.push_back(Element(a_str, a_strName, at));
  return vec;
}

// The driver's keys of the installed model (its const.ini, section dsIdentity).
void DriverKeys(EntryProcess& a_process, const std::string& a_strLines) {
  a_process.MakeFolders("var/zunar/simduplex1/driver");
  testsupport::WriteFile(a_process.Root() + "/var/zunar/simduplex1/driver/const.ini", "[dsIdentity]\n" + a_strLines);
}

TEST(DriverSessionCropping, TheModelsCroppingModesAndNoMultiDocLocation) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Get(3, "imagecroppingmode"), Get(4, "flatbedmultidoclocate"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Contents(Element(Element(replies[2], "reportenum"), "enum"), "value"),
            (std::vector<std::string>{"automatic", "aggressive", "fixed", "relative", "longpaper"}))
      << replies[2];
  EXPECT_EQ(Status(replies[3]), "fail") << replies[3];
}

// The scanner is updated at the session begin: its setconfig holds the
// merge (none, as the defaults allow it) and neither multi-document
// location nor snap to size, which the model lacks. (That update sends the
// setconfig only: the windows go with the set-up of a scan.)
TEST(DriverSessionCropping, TheSetconfigOfAnUpdatingSessionBeginHasNoMultiDocLocationOrSnapToSize) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  DriverKeys(process, "ForceUpdateScannerOnOpen=1\n");
  const std::vector<std::string> replies = process.Run({kOpenStep, kBeginStep, kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  const std::string strTrace = process.ScannerTraceText();
  const std::vector<std::string> vecSetconfig = Contents(strTrace, "setconfig");
  ASSERT_FALSE(vecSetconfig.empty()) << strTrace;
  for (const std::string& str : vecSetconfig) {
    EXPECT_EQ(str.find("flatbedmultidoclocate"), std::string::npos) << str;
    EXPECT_EQ(str.find("snaptosize"), std::string::npos) << str;
    EXPECT_NE(str.find("<imagemerge>none</imagemerge>"), std::string::npos) << str;
  }
}

}  // namespace

#endif
