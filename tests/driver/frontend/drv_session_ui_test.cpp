// The UI commands and the automatic colour learning gate in a whole session
// through the exported DriverEntry, with the simulated scanner below a
// temporary root and no UI program started: a window cannot be shown, an
// unknown window name is refused by name, uiend reports the caller's debug
// and simulation options, and learning without custom colour content sends
// the scanner nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::Elements;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

TEST(DriverSessionUi, WithoutAUiProgramUibeginFailsAndUiendReportsTheOptions) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies = process.Run(
      {Task(1, "<interfaceopen><callername>entrytest</callername>"
               "<debug><logging>on</logging><logginglevel>2</logginglevel></debug>"
               "<simulate><simulation>once</simulation><simmodel>SIMDUPLEX1</simmodel>"
               "<simflag><id>a</id><value>1</value><text>x</text></simflag>"
               "<simflag><id>b</id><value>2</value><text>y</text></simflag></simulate></interfaceopen>"),
       kBeginStep, Task(3, "<uibegin><uimode>Setup</uimode></uibegin>"), Task(4, "<uiend></uiend>"),
       Task(5, "<uibegin><uimode>setup</uimode></uibegin>"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[2]), "fail") << replies[2];
  EXPECT_NE(process.FilesText().find("Unrecognized uimode Setup..."), std::string::npos);
  EXPECT_EQ(Status(replies[4]), "fail") << "no UI program\n" << replies[4];
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  const std::string strReport = Element(replies[3], "reportuiend");
  EXPECT_EQ(Element(Element(strReport, "debug"), "logginglevel"), "2") << replies[3];
  EXPECT_EQ(Element(Element(strReport, "simulate"), "simulation"), "false") << "once reads as false\n" << replies[3];
  EXPECT_EQ(Elements(strReport, "id"), (std::vector<std::string>{"a", "b"})) << replies[3];
}

// The model names its UI program ("scanpanel" beside the driver, missing
// here); an application's <ui>none</ui> wins over it, though the model's
// configuration is loaded after the sessionbegin's own elements.
TEST(DriverSessionUi, TheApplicationsUiChoiceWinsOverTheModels) {
  struct {
    const char* szBegin;
    bool blLookedFor;
  } acase[] = {
      {"<sessionbegin></sessionbegin>", true},
      {"<sessionbegin><ui>none</ui></sessionbegin>", false},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szBegin);
    EntryProcess process(true, true);
    const std::vector<std::string> replies =
        process.Run({Task(1, "<interfaceopen><callername>entrytest</callername></interfaceopen>"), Task(2, c.szBegin),
                     Task(3, "<uibegin><uimode>scan</uimode></uibegin>"), kEndStep, kCloseStep});
    ASSERT_EQ(Status(replies[1]), "success") << replies[1];
    EXPECT_EQ(Status(replies[2]), "fail") << replies[2];
    const size_t sizet = process.FilesText().find("gui>>> SCAN PANEL executable (");
    EXPECT_EQ(c.blLookedFor, sizet != std::string::npos);
    if (c.blLookedFor) {
      EXPECT_NE(process.FilesText().find("/scanpanel) not found! GUI will not be loaded", sizet), std::string::npos);
    }
  }
}

TEST(DriverSessionUi, AutoColorLearnWithoutCustomContentIsNotAvailableAndSendsNothing) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies = process.Run(
      {drvsessionsteps::kOpenStep, kBeginStep, "UNTIL:" + process.ScannerTracePath() + "=<sessionbegin>",
       Task(3, "<autocolorlearn></autocolorlearn>"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[3]), "notavailable") << replies[3];
  const std::string strTrace = process.ScannerTraceText();
  EXPECT_EQ(strTrace.find("<resourcebegin>", strTrace.rfind("<sessionbegin>")), std::string::npos)
      << "the device is not touched";
}

}  // namespace

#endif
