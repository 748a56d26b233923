// The report pairs a get answers through DriverEntry, pinned byte for byte
// against tests/driver/data/reports/ for enumerations long and short (the
// languages, a magnification, the image format) and a range: a faster report
// must answer the same bytes. QVM_PRINT_REPLIES=1 re-records the files
// (after a change the reports are meant to make).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "testpaths.h"
#include "testpin.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

const char* const kIds[] = {"language", "magnificationfrontx", "imageformat", "windowenabled", "colorbrightness"};

TEST(DriverSessionReports, TheReportsOfAGetAreTheRecordedBytes) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  std::vector<std::string> steps = {kOpenStep, kBeginStep,
                                    "UNTIL:<event>deviceonline</event>|" + Task(9, "<get><id>eventlist</id></get>")};
  int iTask = 10;
  for (const char* szId : kIds) steps.push_back(Get(iTask++, szId));
  steps.push_back(kEndStep);
  steps.push_back(kCloseStep);
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(replies.size(), steps.size());
  for (size_t i = 0; i < sizeof kIds / sizeof kIds[0]; i++) {
    const std::string& strReply = replies[3 + i];
    EXPECT_EQ(Status(strReply), "success") << kIds[i];
    EXPECT_TRUE(testpin::Matches(std::string("tests/driver/data/reports/") + kIds[i] + ".xml", strReply,
                                 "QVM_PRINT_REPLIES"));
  }
}

}  // namespace

#endif
