// DriverEntry called from several threads of one front end, through the
// exported entry point of the built driver.so with the simulated scanner
// installed below a temporary root, one child process per case: threads
// sharing one begun session (gets and event-list polls), event-list polls
// alone, threads that come and go, and gets while the scanner goes off and
// on line. Every reply must answer its own task and stay as it was until the
// thread's own next call; memory must not grow with the calls or with the
// threads. QVM_TEST_THREADS_MS sets how long the concurrent cases run
// (3000 ms when unset); under a sanitizer, where memory is not measured,
// they end sooner once their threads have made kSanitizedCalls calls (and
// seen the scanner go off line ten times where it flaps): the sanitizer
// reports a race at the first calls that meet, where the time only bought
// more of the same calls on a busy machine's every core.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "drv_entryfixture.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;

// QVM_SANITIZED: the program links a sanitizer's runtime, also where this
// source itself is compiled without its instrumentation.
#if defined(QVM_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

const std::string kOpenStep =
    "D:<task id='00000000000000000001' reply='0'><interfaceopen><callername>threadtest</callername></interfaceopen></task>";
const std::string kBeginStep = "D:<task id='00000000000000000002' reply='0'><sessionbegin></sessionbegin></task>";
const std::string kEndStep = "D:<task id='00000000000000000003' reply='0'><sessionend></sessionend></task>";
const std::string kCloseStep = "D:<task id='00000000000000000004' reply='0'><interfaceclose></interfaceclose></task>";
// The scanner's on-line report comes from its event thread; a hang guard only.
const std::string kOnlineStep = "ONLINE:30000";

// The calls a concurrent case makes under a sanitizer: forty times the
// hundred every case must have had answered.
constexpr long kSanitizedCalls = 4000;

int DurationMs() {
  const char* sz = getenv("QVM_TEST_THREADS_MS");
  const int i = sz ? atoi(sz) : 0;
  return i > 0 ? i : 3000;
}

// A concurrent workload's step: the threads and the duration, and under a
// sanitizer the calls that end it sooner.
std::string Workload(const char* a_szStep) {
  std::string str = a_szStep + std::to_string(DurationMs());
  if (kSanitized) str += ":" + std::to_string(kSanitizedCalls);
  return str;
}

std::string Status(const std::string& a_str) {
  const size_t at = a_str.find("<status>");
  return at == std::string::npos ? "" : a_str.substr(at + 8, a_str.find("</status>", at) - at - 8);
}

// A count of a workload's answer ("calls=... wrongid=... ...").
long Count(const std::string& a_strAnswer, const std::string& a_strName) {
  const size_t at = a_strAnswer.find(a_strName + "=");
  return at == std::string::npos ? -1 : atol(a_strAnswer.c_str() + at + a_strName.size() + 1);
}

void ExpectAllAnswered(const std::string& a_strAnswer, long a_lMinCalls) {
  EXPECT_GE(Count(a_strAnswer, "calls"), a_lMinCalls) << a_strAnswer;
  EXPECT_EQ(Count(a_strAnswer, "wrongid"), 0) << a_strAnswer;
  EXPECT_EQ(Count(a_strAnswer, "empty"), 0) << a_strAnswer;
  EXPECT_EQ(Count(a_strAnswer, "changed"), 0) << a_strAnswer;
}

// ---- Threads in one session --------------------------------------------------------------------

struct ConcurrentCase {
  const char* szName;
  const char* szStep;  // the workload, given the threads; the duration follows
  bool blFlaps;        // the polls must have seen the scanner go off line
};

const ConcurrentCase kConcurrentCases[] = {
    {"gets and polls", "THREADS:8:", false},
    {"polls only", "POLLS:8:", false},
    {"gets while the scanner goes off and on line", "FLAP:4:", true},
};

void PrintTo(const ConcurrentCase& a_c, std::ostream* a_pos) { *a_pos << a_c.szName; }

class DriverEntryThreads : public ::testing::TestWithParam<ConcurrentCase> {};

TEST_P(DriverEntryThreads, EveryReplyAnswersItsOwnTaskAndMemoryStaysFlat) {
  const ConcurrentCase& c = GetParam();
  EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::string strWork = Workload(c.szStep);
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, kOnlineStep, strWork, kEndStep, kCloseStep});
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(replies[2], "online");
  ExpectAllAnswered(replies[3], 100);
  if (c.blFlaps) {
    EXPECT_GT(Count(replies[3], "offline"), 0) << replies[3];
  }
  if (!kSanitized) {
    EXPECT_LT(Count(replies[3], "growthkb"), 10 * 1024) << replies[3];
  }
  EXPECT_EQ(Status(replies[5]), "success") << replies[5];
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverEntryThreads, ::testing::ValuesIn(kConcurrentCases),
                         [](const ::testing::TestParamInfo<ConcurrentCase>& a_info) {
                           std::string str;
                           for (const char* sz = a_info.param.szName; *sz; sz++)
                             if (isalnum((unsigned char)*sz)) str += *sz;
                           return str;
                         });

// ---- DataEntry from several threads --------------------------------------------------------------

// DataEntry builds every reply in one buffer of its device data: each
// thread must still read the reply to its own task, unchanged until its own
// next call, with DataEntry alone and borrowing a driver session's data.
TEST(DataEntryThreads, EveryReplyAnswersItsOwnTask) {
  const std::string strDataOpen =
      "A:<task id='00000000000000000011' reply='0'><interfaceopen><callername>threadtest</callername>"
      "</interfaceopen></task>";
  const std::string strDataClose = "A:<task id='00000000000000000012' reply='0'><interfaceclose></interfaceclose></task>";
  const std::string strWork = Workload("DATATHREADS:8:");
  for (const bool blSession : {false, true}) {
    SCOPED_TRACE(blSession ? "borrowing the driver session's" : "alone");
    EntryProcess process(true, true);
    process.Scenario("online\n");
    std::vector<std::string> steps = {strDataOpen, strWork, strDataClose};
    if (blSession) {
      steps.insert(steps.begin(), {kOpenStep, kBeginStep});
      steps.insert(steps.end(), {kEndStep, kCloseStep});
    }
    const std::vector<std::string> replies = process.Run(steps);
    ASSERT_EQ(replies.size(), steps.size());
    const size_t at = blSession ? 2 : 0;
    EXPECT_EQ(Status(replies[at]), "success") << replies[at];
    ExpectAllAnswered(replies[at + 1], 100);
    EXPECT_EQ(Status(replies[at + 2]), "success") << replies[at + 2];
  }
}

// ---- Threads that come and go --------------------------------------------------------------------

// Each short-lived thread leaves nothing behind: memory goes back to where
// it started, during the session and after its close, and no reply is empty.
TEST(DriverEntryThreadsChurn, ShortLivedThreadsLeaveNoMemoryBehind) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  // More threads than the memory tracker has slots; fewer under a sanitizer,
  // where memory is not measured and each thread costs far more.
  const int iThreads = kSanitized ? 300 : 2500;
  const std::vector<std::string> replies = process.Run({kOpenStep, kBeginStep, kOnlineStep, "CHURN:20", "RSS",
                                                        "CHURN:" + std::to_string(iThreads), kEndStep, kCloseStep, "RSS"});
  ASSERT_EQ(replies.size(), 9u);
  EXPECT_EQ(replies[2], "online");
  ExpectAllAnswered(replies[5], 2 * iThreads);
  EXPECT_EQ(Status(replies[7]), "success") << replies[7];
  if (kSanitized) return;
  EXPECT_LT(Count(replies[5], "growthkb"), 10 * 1024) << replies[5];
  EXPECT_LT(atol(replies[8].c_str()) - atol(replies[4].c_str()), 10 * 1024)
      << "resident KB before the threads " << replies[4] << ", after the close " << replies[8];
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
