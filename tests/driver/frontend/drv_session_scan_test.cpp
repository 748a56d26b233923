// Scanning through the exported DriverEntry with the simulated scanner
// installed below a temporary root (one child process per case): the
// replies of scanbegin, getoutput, imageend, scanend and scanrequeststop,
// the counts of the images handed out, the scan's end by the scanner's
// statuses and events, and scan threads that do not outlive their scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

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
using drvsessionsteps::Task;

const std::string kScanBegin = Task(10, "<scanbegin></scanbegin>");
const std::string kScanEnd = Task(30, "<scanend></scanend>");
// A getoutput repeated past "noimageready".
std::string Output(int a_iId) { return "UNTILNOT:noimageready|" + Task(a_iId, "<getoutput></getoutput>"); }
std::string ImageEnd(int a_iId, const std::string& a_strName) {
  return Task(a_iId, "<imageend><imagefilename>" + a_strName + "</imagefilename></imageend>");
}

// The three counts of an image reply.
std::vector<int> Counts(const std::string& a_strReply) {
  return {atoi(Element(a_strReply, "outputimagecount").c_str()), atoi(Element(a_strReply, "outputsheetcount").c_str()),
          atoi(Element(a_strReply, "outputsheetimagecount").c_str())};
}

// The tasks of one command in the scanner's trace.
int TracedCount(const std::string& a_strTrace, const std::string& a_strCommand) {
  int i = 0;
  for (size_t at = a_strTrace.find("\n\t<" + a_strCommand + ">"); at != std::string::npos;
       at = a_strTrace.find("\n\t<" + a_strCommand + ">", at + 1))
    i++;
  return i;
}

// The driver's keys of the installed model (its const.ini, section dsIdentity).
void DriverKeys(EntryProcess& a_process, const std::string& a_strLines) {
  a_process.MakeFolders("var/zunar/simduplex1/driver");
  testsupport::WriteFile(a_process.Root() + "/var/zunar/simduplex1/driver/const.ini", "[dsIdentity]\n" + a_strLines);
}

// One session: the steps between the session begin and the session end.
std::vector<std::string> Session(EntryProcess& a_process, const std::vector<std::string>& a_steps) {
  std::vector<std::string> steps = {kOpenStep, kBeginStep};
  steps.insert(steps.end(), a_steps.begin(), a_steps.end());
  steps.insert(steps.end(), {kEndStep, kCloseStep});
  std::vector<std::string> replies = a_process.Run(steps);
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
  return std::vector<std::string>(replies.begin() + 2, replies.end() - 2);
}

// One duplex sheet: its two sides, then the end.
TEST(DriverSessionScan, TwoPagesAreHandedOutWithTheirCountsThenTheEndOfOutput) {
  EntryProcess process(true, true);
  process.Scenario("pages 1\n");
  const std::vector<std::string> replies =
      Session(process, {kScanBegin, Output(11), Output(12), Output(13), Task(14, "<getoutput></getoutput>"), kScanEnd});
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  EXPECT_EQ(Element(replies[0], "outputimagecount"), "0") << replies[0];
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_NE(replies[1].find("<pagenumber>1</pagenumber>"), std::string::npos) << replies[1];
  EXPECT_EQ(Counts(replies[1]), (std::vector<int>{1, 1, 1})) << replies[1];
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Counts(replies[2]), (std::vector<int>{2, 1, 2})) << replies[2];
  EXPECT_EQ(Status(replies[3]), "endofoutput") << replies[3];
  EXPECT_EQ(Status(replies[4]), "noimageready") << "the end is told once: " << replies[4];
  EXPECT_EQ(Status(replies[5]), "success") << replies[5];
  EXPECT_NE(replies[5].find("<reportscanend>"), std::string::npos) << replies[5];
  EXPECT_NE(replies[5].find("<multifeedcount>0</multifeedcount>"), std::string::npos) << replies[5];
}

// The caller keeps every image the scanner may have out: a getoutput says
// "noimageready" instead of waiting, and an image end lets the next one come.
TEST(DriverSessionScan, AGetoutputWhileTheCallerHoldsAllImagesAnswersNoimageready) {
  EntryProcess process(true, true);
  process.Scenario("sheets 2\n");
  // Steps 3 and 4 are the two images (after open, begin and scanbegin).
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, kScanBegin, Output(11), Output(12), Task(13, "<getoutput></getoutput>"),
                   "IMAGEEND:3", Output(14), kScanEnd, kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[4]), "success") << replies[4];
  EXPECT_EQ(Status(replies[5]), "noimageready") << replies[5];
  EXPECT_EQ(Status(replies[6]), "success") << replies[6];
  ASSERT_EQ(Status(replies[7]), "success") << replies[7];
  EXPECT_EQ(Counts(replies[7]), (std::vector<int>{3, 2, 1})) << replies[7];
}

TEST(DriverSessionScan, AfterTheScanEndAGetoutputIsRefusedAsInvalidState) {
  EntryProcess process(true, true);
  process.Scenario("pages 1\n");
  const std::vector<std::string> replies = Session(process, {kScanBegin, kScanEnd, Task(15, "<getoutput></getoutput>")});
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[2]), "invalidstate") << replies[2];
}

TEST(DriverSessionScan, ASessionEndInTheMiddleOfAScanEndsTheScanAndAnswersReportsessionend) {
  EntryProcess process(true, true);
  process.Scenario("pages 5\n");
  std::vector<std::string> replies = process.Run({kOpenStep, kBeginStep, kScanBegin, Output(11), kEndStep, kCloseStep});
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];
  EXPECT_NE(replies[4].find("<reportsessionend>"), std::string::npos) << replies[4];
  EXPECT_EQ(TracedCount(process.ScannerTraceText(), "scanend"), 1) << process.ScannerTraceText().substr(0, 3000);
}

TEST(DriverSessionScan, AnImageEndReachesTheScannerAndAWrongNameIsLoggedAndEndsTheExpectedImage) {
  EntryProcess process(true, true);
  process.Scenario("pages 2\n");
  const std::vector<std::string> replies =
      Session(process, {kScanBegin, Output(11), ImageEnd(12, "nosuchimage"), kScanEnd});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  const std::string strLogs = process.FilesText();
  EXPECT_NE(strLogs.find("imgqueue: User called imageend for the wrong image..."), std::string::npos);
  EXPECT_NE(strLogs.find("imgqueue: Got: nosuchimage"), std::string::npos);
}

// Statuses the scanner answers getoutput with, and what the caller sees.
TEST(DriverSessionScan, TheScannersEndingStatusesReachTheCallerWithTheirEvents) {
  struct Case {
    const char* szScenario;
    const char* szStatus;
    const char* szEvent;
  };
  const Case acase[] = {
      {"status getoutput paperjam 1\n", "paperjam", "paperjam"},
      {"status getoutput multifeed 1\n", "multifeed", "multifeed"},
      {"pages 0\n", "endofoutput", "imageavailable"},
  };
  for (const Case& c : acase) {
    EntryProcess process(true, true);
    process.Scenario(c.szScenario);
    const std::vector<std::string> replies = Session(process, {kScanBegin, Output(11), Get(12, "eventlist"), kScanEnd});
    EXPECT_EQ(Status(replies[1]), c.szStatus) << c.szScenario << replies[1];
    const std::vector<std::string> events = Elements(replies[2], "event");
    EXPECT_NE(std::find(events.begin(), events.end(), c.szEvent), events.end()) << c.szScenario << replies[2];
  }
}

TEST(DriverSessionScan, LampsWarmingUpPostTheEventAndTheScanBeginIsSentAgain) {
  EntryProcess process(true, true);
  process.Scenario("status scanbegin lampswarming 1\npages 1\n");
  const std::vector<std::string> replies = Session(process, {kScanBegin, Output(11), Get(12, "eventlist"), kScanEnd});
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
  const std::vector<std::string> events = Elements(replies[2], "event");
  EXPECT_NE(std::find(events.begin(), events.end(), "lampswarming"), events.end()) << replies[2];
  EXPECT_EQ(TracedCount(process.ScannerTraceText(), "scanbegin"), 2);
}

// A caller that takes nothing while the scanner goes on: the images that
// fit are kept, and the scan ends with "nomemory" after them instead of
// losing images and its end.
TEST(DriverSessionScan, AFullOutputQueueEndsTheScanWithNomemoryAfterTheImagesItKept) {
  EntryProcess process(true, true);
  process.Scenario("pages 150\n");
  // The scanner may hold as many images as it has: the driver's queue fills.
  DriverKeys(process, "ForceImageCacheSize=200\n");
  // Images come on demand: the first getoutput sets the scan going.
  std::vector<std::string> steps = {kScanBegin, Output(99), "UNTIL:" + process.ScannerTracePath() + "=<scanrequeststop>"};
  for (int i = 1; i < 97; i++) steps.push_back(Output(100 + i));
  steps.push_back(Task(197, "<getoutput></getoutput>"));
  std::vector<std::string> replies = Session(process, steps);
  ASSERT_EQ(Status(replies[0]), "success") << replies[0];
  EXPECT_EQ(replies[2], "found");
  replies.erase(replies.begin() + 2);
  // The image taken before the queues filled left room for one more.
  for (int i = 0; i < 96; i++) {
    ASSERT_EQ(Status(replies[1 + i]), "success") << i << replies[1 + i];
    EXPECT_EQ(Counts(replies[1 + i])[0], i + 1) << replies[1 + i];
  }
  EXPECT_EQ(Status(replies[97]), "nomemory") << replies[97];
  EXPECT_EQ(Status(replies[98]), "noimageready") << "the end is told once: " << replies[98];
}

TEST(DriverSessionScan, AScannerThatGoesOffLineDuringTheScanGivesDisconnected) {
  EntryProcess process(true, true);
  process.Scenario("pages 1000\n");
  const std::vector<std::string> replies =
      Session(process, {kScanBegin, Output(11), "WRITE:" + process.ScenarioPath() + "=offline\npages 1000\n",
                        "UNTIL:disconnected|" + Task(12, "<getoutput></getoutput>"), Get(13, "eventlist")});
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[3]), "disconnected") << replies[3];
}

// Scan after scan: each thread ends with its scan.
TEST(DriverSessionScan, TwentyScansLeaveNoScanThreadBehind) {
  EntryProcess process(true, true);
  process.Scenario("pages 1\n");
  std::vector<std::string> steps;
  // One duplex sheet: its two images, then the end of the output.
  for (int i = 0; i < 20; i++)
    steps.insert(steps.end(), {kScanBegin, Output(11), "UNTIL:endofoutput|" + Task(12, "<getoutput></getoutput>"), kScanEnd, "TASKS"});
  const std::vector<std::string> replies = Session(process, steps);
  for (int i = 0; i < 20; i++) {
    EXPECT_EQ(Status(replies[i * 5 + 1]), "success") << i << replies[i * 5 + 1];
    EXPECT_EQ(Status(replies[i * 5 + 2]), "endofoutput") << i << replies[i * 5 + 2];
    EXPECT_EQ(replies[i * 5 + 4], replies[4]) << "threads after scan " << i;
  }
}

TEST(DriverSessionScan, ScanrequeststopAnswersSuccessAlsoAfterTheScanThreadEnded) {
  EntryProcess process(true, true);
  process.Scenario("pages 0\n");
  const std::string kStop = Task(20, "<scanrequeststop></scanrequeststop>");
  const std::vector<std::string> replies = Session(process, {kScanBegin, Output(11), kStop, kScanEnd, kStop});
  EXPECT_EQ(Status(replies[1]), "endofoutput") << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Status(replies[4]), "invalidstate") << "outside a scan the command is refused: " << replies[4];
}

// ---- With the scanner's real pages (image files, sheets, end of sheet) ----
// These need the simulated scanner that makes pages: they run once it does.

TEST(DriverSessionScan, TwoDuplexSheetsGiveTheirCountsAndTheEndOfSheetWhenAsked) {
  for (bool blEndOfSheet : {false, true}) {
    EntryProcess process(true, true);
    process.Scenario("sheets 2\n");
    // The images are kept: the scanner may make all four of them.
    DriverKeys(process, "ForceImageCacheSize=4\n");
    const std::string strBegin =
        blEndOfSheet ? Task(10, "<scanbegin><useendofsheet>true</useendofsheet></scanbegin>") : kScanBegin;
    const int iOutputs = blEndOfSheet ? 7 : 5;
    std::vector<std::string> steps = {strBegin};
    for (int i = 0; i < iOutputs; i++) steps.push_back(Output(11 + i));
    steps.push_back(kScanEnd);
    const std::vector<std::string> replies = Session(process, steps);
    std::vector<std::vector<int>> counts;
    std::vector<std::string> statuses;
    for (int i = 1; i <= iOutputs; i++) {
      statuses.push_back(Status(replies[i]));
      if (statuses.back() == "success") counts.push_back(Counts(replies[i]));
    }
    const std::vector<std::vector<int>> expected = {{1, 1, 1}, {2, 1, 2}, {3, 2, 1}, {4, 2, 2}};
    EXPECT_EQ(counts, expected) << blEndOfSheet;
    const std::vector<std::string> expectedStatuses =
        blEndOfSheet ? std::vector<std::string>{"success", "success", "endofsheet", "success", "success", "endofsheet",
                                                "endofoutput"}
                     : std::vector<std::string>{"success", "success", "success", "success", "endofoutput"};
    EXPECT_EQ(statuses, expectedStatuses);
  }
}

// Image ends given back after the scan thread has ended go to the scanner
// at once, each with its image's name.
TEST(DriverSessionScan, AnImageEndReachesTheScannerWithTheImagesNameAlsoAfterTheThreadEnded) {
  EntryProcess process(true, true);
  process.Scenario("sheets 1\n");
  // Steps 3 to 5 are the outputs (after open, begin and scanbegin).
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, kScanBegin, Output(11), Output(12), Output(13), "IMAGEEND:3", "IMAGEEND:4",
                   kScanEnd, kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[5]), "endofoutput") << replies[5];
  const std::string strName = Element(replies[3], "imagefilename");
  ASSERT_FALSE(strName.empty()) << replies[3];
  EXPECT_EQ(Status(replies[6]), "success") << replies[6];
  const std::string strTrace = process.ScannerTraceText();
  EXPECT_EQ(TracedCount(strTrace, "imageend"), 2) << strTrace.substr(0, 4000);
  EXPECT_NE(strTrace.find("<imagefilename><![CDATA[" + strName + "]]></imagefilename>"), std::string::npos);
}

// An empty feeder ends the scan with "endofoutput", or with "nomedia" for a
// caller that asked for it at the interface open.
TEST(DriverSessionScan, AnEmptyFeederEndsTheScanWithEndOfOutputOrNomediaWhenAsked) {
  const struct {
    const char* szUseNomedia;
    const char* szStatus;
  } acase[] = {{"", "endofoutput"},
               {"<usenomedia>true</usenomedia>", "nomedia"},
               {"<usenomedia>1</usenomedia>", "endofoutput"}};
  for (const auto& c : acase) {
    EntryProcess process(true, true);
    process.Scenario("sheets 0\n");
    const std::string strOpen =
        Task(1, std::string("<interfaceopen><callername>entrytest</callername>") + c.szUseNomedia + "</interfaceopen>");
    const std::vector<std::string> replies =
        process.Run({strOpen, kBeginStep, kScanBegin, Output(11), kScanEnd, kEndStep, kCloseStep});
    EXPECT_EQ(Status(replies[3]), c.szStatus) << c.szUseNomedia << replies[3];
  }
}

TEST(DriverSessionScan, SavedImagesOpenInTiffinfoAtTheReportsSize) {
  EntryProcess process(true, true);
  process.Scenario("sheets 1\n");
  const std::string strOpen =
      Task(1, "<interfaceopen><callername>entrytest</callername><debug><imagestoapp>on</imagestoapp></debug>"
              "</interfaceopen>");
  std::vector<std::string> steps = {strOpen, kBeginStep, kScanBegin, Output(11), kScanEnd, kEndStep, kCloseStep};
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(Status(replies[3]), "success") << replies[3];
  const std::string strId = Element(replies[3], "imageid");
  std::string strOut, strFile;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(process.Root()))
    if (entry.path().filename() == "app" + strId + ".tif") strFile = entry.path();
  ASSERT_FALSE(strFile.empty()) << "app" << strId << ".tif";
  ASSERT_EQ(testsupport::RunArgv({"tiffinfo", strFile}, &strOut), 0) << strOut;
  EXPECT_NE(strOut.find("Image Width: " + Element(replies[3], "imagepixelwidth") +
                        " Image Length: " + Element(replies[3], "imagepixelheight")),
            std::string::npos)
      << strOut;
}

}  // namespace

#endif
