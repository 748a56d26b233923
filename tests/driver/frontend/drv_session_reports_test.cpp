// The report pairs a get answers through DriverEntry, pinned byte for byte
// against tests/driver/data/reports/ for enumerations long and short (the
// languages, a magnification, the image format) and a range: a faster report
// must answer the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "testpaths.h"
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
    // QVM_PRINT_REPLIES prints the replies (to record them after a change
    // the reports are meant to make).
    if (getenv("QVM_PRINT_REPLIES")) printf("==== %s\n%s", kIds[i], strReply.c_str());
    EXPECT_EQ(Status(strReply), "success") << kIds[i];
    const std::string strExpected =
        testsupport::ReadFile(std::string(testsupport::SourceDir()) + "/tests/driver/data/reports/" + kIds[i] + ".xml");
    EXPECT_FALSE(strExpected.empty()) << kIds[i];
    EXPECT_EQ(strReply, strExpected) << kIds[i];
  }
}

}  // namespace

#endif
