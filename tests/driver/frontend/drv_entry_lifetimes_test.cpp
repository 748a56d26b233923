// DriverEntry's instance ended or made while other threads of the front end
// call it, through the exported entry point of the built driver.so with the
// simulated scanner below a temporary root. The instance lives once per
// process, so every run is a child process of its own, and each case runs
// several times to meet the race in its different timings
// (QVM_TEST_LIFETIME_RUNS sets how many, 12 when unset): event-list pollers
// while the close comes, a scan on another thread while the close comes,
// and eight threads sending the first open at once. No reply may be
// malformed or change before its thread's next call; what comes after the
// close gets the canned replies; the racing opens make one session.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Attribute;
using drvsessionsteps::Element;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

// The scanner's on-line report comes from its event thread; a hang guard only.
const std::string kOnlineStep = "ONLINE:30000";

int Runs() {
  const char* sz = getenv("QVM_TEST_LIFETIME_RUNS");
  const int i = sz ? atoi(sz) : 0;
  return i > 0 ? i : 12;
}

// A count of a step's answer ("own=... canned=...").
long Count(const std::string& a_strAnswer, const std::string& a_strName) {
  const size_t at = a_strAnswer.find(" " + a_strName + "=");
  return at == std::string::npos ? -1 : atol(a_strAnswer.c_str() + at + a_strName.size() + 2);
}

// The reply of a task sent after the instance has ended: the canned fail.
void ExpectCannedFail(const std::string& a_strReply) {
  EXPECT_EQ(Status(a_strReply), "fail") << a_strReply;
  EXPECT_EQ(Attribute(a_strReply, "id"), "00000000000000000000") << a_strReply;
  EXPECT_EQ(Attribute(a_strReply, "reply"), "00000000000000000000") << a_strReply;
}

// Every poll is answered with its own ids until the close, then with the
// canned fail; the close waits for the polls in flight.
TEST(DriverEntryLifetimes, PollsWhileTheCloseComesAreAnsweredAndTheLaterOnesCanned) {
  for (int iRun = 0; iRun < Runs() && !HasFailure(); iRun++) {
    SCOPED_TRACE("run " + std::to_string(iRun));
    EntryProcess process(true, true);
    process.Scenario("online\n");
    const std::vector<std::string> replies =
        process.Run({kOpenStep, kBeginStep, kOnlineStep, "POLLCLOSE:4", Get(5, "imageformat"), kOpenStep});
    ASSERT_EQ(replies.size(), 6u);
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    const std::string& str = replies[3];
    EXPECT_EQ(str.substr(0, 14), "close=success ") << str;
    EXPECT_GE(Count(str, "own"), 4) << str;
    EXPECT_GE(Count(str, "canned"), 12) << str;
    EXPECT_EQ(Count(str, "bad"), 0) << str;
    EXPECT_EQ(Count(str, "changed"), 0) << str;
    ExpectCannedFail(replies[4]);
    // The services have run once in this process.
    ExpectCannedFail(replies[5]);
  }
}

// The close waits for the scanning thread's task in flight; that thread's
// later tasks get the canned fail. The close comes after a different number
// of images in each run.
TEST(DriverEntryLifetimes, ACloseDuringAScanOnAnotherThreadEndsItAndTheLaterTasksAreCanned) {
  for (int iRun = 0; iRun < Runs() && !HasFailure(); iRun++) {
    SCOPED_TRACE("run " + std::to_string(iRun));
    EntryProcess process(true, true);
    process.Scenario("online\npages 400\n");
    const int iImages = 1 + iRun % 5;
    const std::string strScanClose = "SCANCLOSE:" + std::to_string(iImages);
    const std::vector<std::string> replies =
        process.Run({kOpenStep, kBeginStep, kOnlineStep, strScanClose, Task(6, "<getoutput></getoutput>")});
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    const std::string& str = replies[3];
    EXPECT_EQ(str.substr(0, 14), "close=success ") << str;
    // The scan's begin and a getoutput for each image at least.
    EXPECT_GE(Count(str, "own"), 1 + iImages) << str;
    EXPECT_GE(Count(str, "canned"), 3) << str;
    EXPECT_EQ(Count(str, "bad"), 0) << str;
    EXPECT_EQ(Count(str, "changed"), 0) << str;
    ExpectCannedFail(replies[4]);
  }
}

// One open makes the session, the other seven are answered as a duplicate
// open is; the session then begins, answers, scans and closes.
TEST(DriverEntryLifetimes, EightThreadsRacingTheFirstOpenMakeOneSession) {
  for (int iRun = 0; iRun < Runs() && !HasFailure(); iRun++) {
    SCOPED_TRACE("run " + std::to_string(iRun));
    EntryProcess process(true, true);
    process.Scenario("pages 1\n");
    const std::vector<std::string> replies =
        process.Run({"OPENRACE:8", kBeginStep, Get(3, "imageformat"), Task(4, "<scanbegin></scanbegin>"),
                     "UNTILNOT:noimageready|" + Task(5, "<getoutput></getoutput>"),
                     "UNTILNOT:noimageready|" + Task(6, "<getoutput></getoutput>"),
                     "UNTILNOT:noimageready|" + Task(7, "<getoutput></getoutput>"), Task(8, "<scanend></scanend>"),
                     kEndStep, kCloseStep});
    ASSERT_EQ(replies.size(), 10u);
    EXPECT_EQ(replies[0], "success=1 invalidstate=7 other=0");
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    EXPECT_FALSE(Element(replies[2], "valuecurrent").empty()) << replies[2];
    EXPECT_EQ(Status(replies[3]), "success") << replies[3];
    EXPECT_FALSE(Element(replies[4], "imagefilename").empty()) << replies[4];
    EXPECT_FALSE(Element(replies[5], "imagefilename").empty()) << replies[5];
    EXPECT_EQ(Status(replies[6]), "endofoutput") << replies[6];
    EXPECT_EQ(Status(replies[7]), "success") << replies[7];
    EXPECT_EQ(Status(replies[8]), "success") << replies[8];
    EXPECT_EQ(Status(replies[9]), "success") << replies[9];
  }
}

}  // namespace

#endif
