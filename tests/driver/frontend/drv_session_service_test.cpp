// The device service commands in a whole session through the exported
// DriverEntry, with the simulated scanner installed below a temporary root
// (one child process per case): a calibration followed by its status until
// it is handed out once, the one calibrateend the scanner sees, a
// diagnostic that echoes what it sent, and arguments that never carry over
// from an earlier command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

// The search text is a newline, a tab and the whole opening tag, so a command counts only where it
// starts a trace line one tab deep. Closing tags, deeper elements and longer names that begin the
// same way are left out.
int CountTraced(const std::string& a_strTrace, const std::string& a_strCommand) {
  int iCount = 0;
  for (size_t at = a_strTrace.find("\n\t<" + a_strCommand + ">"); at != std::string::npos;
       at = a_strTrace.find("\n\t<" + a_strCommand + ">", at + 1))
    iCount++;
  return iCount;
}

TEST(DriverSessionService, ACalibrationIsReportedOnceAndEndsOnceAtTheScanner) {
  EntryProcess process(true, true);
  process.Scenario("paper true\n");
  // Replies stand in step order, so replies[i] answers the step at index i and Task(3) is
  // replies[2]. The UNTIL step yields a single reply however often it asks, which keeps the later
  // indexes fixed.
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep,
       Task(3, "<calibratebegin><calibrationtype>image</calibrationtype></calibratebegin>"),
       Task(4, "<calibraterun></calibraterun>"),
       "UNTIL:<status>success</status>|" + Task(5, "<calibratestatus></calibratestatus>"),
       Task(6, "<calibratestatus></calibratestatus>"), Task(7, "<calibrateend></calibrateend>"), kEndStep,
       kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  // The report is cut out first and the timeout read inside it, so an element of the same name
  // elsewhere in the reply cannot satisfy the check.
  EXPECT_EQ(Element(Element(replies[2], "reportcalibrate"), "calibrationtimeout"), "-1") << replies[2];
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];
  // The poll before this one already received the success, so asking again finds no result to hand
  // out. The calibration is still open at this point, which is why the calibrateend that follows
  // succeeds.
  EXPECT_EQ(Status(replies[5]), "invalidstate") << replies[5];
  EXPECT_EQ(Status(replies[6]), "success") << replies[6];
  const std::string strTrace = process.ScannerTraceText();
  EXPECT_EQ(CountTraced(strTrace, "calibratebegin"), 1) << strTrace;
  // The session end comes after an explicit calibrateend. A second one sent while closing the
  // session would raise this count to 2.
  EXPECT_EQ(CountTraced(strTrace, "calibrateend"), 1) << strTrace;
}

// Lamps that must warm up first: the begin still succeeds and the caller
// learns the seconds from the event.
TEST(DriverSessionService, ACalibrationBeginWhileTheLampsWarmUpPostsTheEventWithItsSeconds) {
  EntryProcess process(true, true);
  // The 3 given here is the value the lampswarming event has to carry below. The two must be
  // changed together.
  process.Scenario("paper true\ncalibratelamp 3\n");
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep,
       Task(3, "<calibratebegin><calibrationtype>image</calibrationtype></calibratebegin>"),
       "UNTIL:lampswarming|" + Task(4, "<get><id>eventlist</id></get>"), Task(7, "<calibrateend></calibrateend>"),
       kEndStep, kCloseStep});
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  const std::string strEvents = replies[3];
  // The event list may hold other events with values of their own, so the value is read from this
  // event onward. The assert must stay ahead of the substr, which throws when its start is npos.
  const size_t sizetEvent = strEvents.find("<event>lampswarming</event>");
  ASSERT_NE(sizetEvent, std::string::npos) << strEvents;
  EXPECT_EQ(Element(strEvents.substr(sizetEvent), "value"), "3") << strEvents;
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];
}

TEST(DriverSessionService, AWrongCaseCalibrationTypeFailsBeforeTheScannerIsAsked) {
  EntryProcess process(true, true);
  process.Scenario("paper true\n");
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep,
                   Task(3, "<calibratebegin><calibrationtype>IMAGE</calibrationtype></calibratebegin>"),
                   kEndStep, kCloseStep});
  // Only the letter case differs from the type accepted in the tests above. The zero count shows
  // that the driver itself refused it, since a refusal by the scanner would have left a
  // calibratebegin in the trace.
  EXPECT_EQ(Status(replies[2]), "fail") << replies[2];
  EXPECT_EQ(CountTraced(process.ScannerTraceText(), "calibratebegin"), 0);
}

TEST(DriverSessionService, ADiagnosticRunEchoesWhatItSentAndItsArgumentsDoNotCarryOver) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Task(20, "<diagnosticbegin></diagnosticbegin>"),
       Task(3, "<diagnosticrun><diagnostictype>diagcoolingfan</diagnostictype>"
               "<diagnosticvalue>on</diagnosticvalue></diagnosticrun>"),
       Task(4, "<diagnosticrun><diagnostictype>diagtray</diagnostictype></diagnosticrun>"),
       Task(21, "<diagnosticend></diagnosticend>"), Task(5, "<downloadbegin><datafile><datasize>10</datasize></datafile></downloadbegin>"), kEndStep,
       kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  const std::string strReport = Element(replies[3], "reportdiagnostic");
  EXPECT_EQ(Element(strReport, "diagnostictype"), "diagcoolingfan") << replies[3];
  EXPECT_EQ(Element(strReport, "diagnosticvalue"), "on") << replies[3];
  // The second run names a type but no value. If the driver kept the arguments of the run before,
  // "on" would show up here.
  EXPECT_EQ(Element(Element(replies[4], "reportdiagnostic"), "diagnosticvalue"), "") << replies[4];
  EXPECT_EQ(Status(replies[6]), "fail") << "no file name: nothing to download\n" << replies[6];
  // The download gave a size of 10 but no file name, and the empty trace shows that it failed
  // before any command went out to the scanner.
  EXPECT_EQ(CountTraced(process.ScannerTraceText(), "downloadbegin"), 0);
}

}  // namespace

#endif
