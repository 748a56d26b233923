// Sorting as a session sees it through the exported DriverEntry (driver.so
// and the simulated scanner below a temporary root): the sort manager's
// features follow the scanner's inquiry, the session's inquiry report
// carries their blocks as the scanner sent them, and a get reads a
// feature's configuration in report form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;

// Matched whole against the begin reply, so the order of the values and the lack of whitespace
// between the tags count: a reply that lists lowertray first would fail.
const char kMultifeedBlock[] =
    "<sortmultifeed><enum><id>sortmultifeedpaperdestination</id><value>uppertray</value><value>lowertray</value>"
    "<value>rearexit</value></enum></sortmultifeed>";

// One session reads both sides of sorting: the begin reply is searched for the inquiry blocks, and
// three gets fetch the features' own configuration reports.
TEST(DriverSessionSorting, TheInquiryAndTheFeatureReports) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  // The replies are checked by position, so a step added or moved here shifts the indices below: 0
  // is open, 1 begin, 2 multifeed, 3 patch and 4 size.
  const std::vector<std::string> steps = {kOpenStep,
                                          kBeginStep,
                                          Get(10, "sortmultifeedconfig"),
                                          Get(11, "sortpatchconfig"),
                                          Get(12, "sortsizeconfig"),
                                          kEndStep,
                                          kCloseStep};
  const std::vector<std::string> replies = process.Run(steps);
  // Stops the test before a short list of replies is indexed past its end.
  ASSERT_EQ(replies.size(), steps.size());
  EXPECT_NE(replies[1].find(kMultifeedBlock), std::string::npos) << replies[1];
  const std::string& strMultifeed = replies[2];
  EXPECT_EQ(Status(strMultifeed), "success") << strMultifeed;
  EXPECT_NE(strMultifeed.find("<sortmgrreply>"), std::string::npos) << strMultifeed;
  // Each text is sought on its own anywhere in the report, so this shows that both access states
  // occur but not which item has which. The inquiry's uppertray must also appear under its display
  // name, Upper Tray.
  for (const char* sz : {"<id>sortmultifeedenable</id>", "<access>enabled</access>", "<valuecurrent>false</valuecurrent>",
                         "<access>disabled</access>", "<valuecurrent>uppertray</valuecurrent>", "Upper Tray",
                         "Lower Tray", "Rear Exit"})
    EXPECT_NE(strMultifeed.find(sz), std::string::npos) << sz << "\n" << strMultifeed;
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_NE(replies[3].find("<sortmgraccessitemlist>"), std::string::npos) << replies[3];
  // Only the start of the block is matched, which leaves the range's limits free to change.
  EXPECT_NE(replies[1].find("<sortpatch><range><id>sortpatchrulecount</id>"), std::string::npos);
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];
  EXPECT_NE(replies[4].find("<id>sortsizeenable</id>"), std::string::npos) << replies[4];
  EXPECT_NE(replies[1].find("<sortsize><range><id>sortsizerulecount</id>"), std::string::npos);
  // Barcode sorting is checked in the inquiry alone; no step gets its configuration.
  EXPECT_NE(replies[1].find("<sortbarcode><range><id>sortbarcoderulegroupcount</id>"), std::string::npos);
}

// The counterpart of the test above: with an inquiry that has no sort blocks, the same kind of get
// must be refused.
TEST(DriverSessionSorting, AModelWithoutSortingHasNoFeature) {
  EntryProcess process(true, true);
  // Keeps sheet sizes, cameras and paper source, so that only the sorting blocks are absent. The
  // scenario below names this file by its full path.
  testsupport::WriteFile(process.Root() + "/plain.inquiry",
                         "<reportinquiry>"
                         "<range><id>sheetwidth</id><rangemin>1200</rangemin><rangemax>14400</rangemax></range>"
                         "<range><id>sheetheight</id><rangemin>1200</rangemin><rangemax>40800</rangemax></range>"
                         "<enum><id>cameratype</id><value>front</value><value>rear</value></enum>"
                         "<enum><id>papersource</id><value>adf</value></enum>"
                         "</reportinquiry>");
  process.Scenario("online\ninquiry " + process.Root() + "/plain.inquiry\n");
  const std::vector<std::string> steps = {kOpenStep, kBeginStep, Get(10, "sortmultifeedconfig"),
                                          Get(11, "sortpatchconfig"), kEndStep, kCloseStep};
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(replies.size(), steps.size());
  EXPECT_EQ(replies[1].find("<sortmultifeed>"), std::string::npos) << replies[1];
  // With two gets instead of three, indices 2 and 3 are still multifeed and patch.
  EXPECT_EQ(Status(replies[2]), "fail") << replies[2];
  EXPECT_EQ(Status(replies[3]), "fail") << replies[3];
  // A fail status does not tell the cause, so the text written during the run is searched for the
  // reason, which names the patch feature.
  EXPECT_NE(process.FilesText().find("Sorter data pointer is NULL for <patch>"), std::string::npos);
}

}  // namespace

#endif
