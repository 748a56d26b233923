// The replies of a get of every setting the duplex model lists, and of the
// sets a front end may make (each value the session bench tries, then the
// value back), through DriverEntry over the simulated scanner, pinned byte
// for byte: each reply's length and 64-bit FNV-1a digest against
// tests/driver/data/replies/simduplex1_settings.txt. A faster get, set, fix
// pass or report must answer the same bytes. The steps are found from a
// first run's reports (the ids of the id list, the values of each report).
//
// QVM_PRINT_REPLIES=1 re-records the pinned file (after a change the replies
// are meant to make; a new setting of the catalogue is one);
// QVM_PRINT_REPLIES_DIR=<folder> also writes each reply there, numbered, to
// compare two builds' replies whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "drv_settablevalues.h"
#include "testpaths.h"
#include "testpin.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Task;

const std::string kOnlineStep =
    "UNTIL:<event>deviceonline</event>|" + Task(9, "<get><id>eventlist</id></get>");

// One task of the pinned sequence and the line its reply is pinned by.
struct Step {
  std::string strLabel;
  std::string strTask;
};

std::string Digest(const std::string& a_str) {
  uint64_t u64 = 14695981039346656037ull;
  for (unsigned char c : a_str) u64 = (u64 ^ c) * 1099511628211ull;
  char sz[17];
  snprintf(sz, sizeof sz, "%016llx", (unsigned long long)u64);
  return sz;
}

// a_str with every a_strFrom replaced by a_strTo.
std::string Replaced(std::string a_str, const std::string& a_strFrom, const std::string& a_strTo) {
  for (size_t at = a_str.find(a_strFrom); at != std::string::npos; at = a_str.find(a_strFrom, at + a_strTo.size()))
    a_str.replace(at, a_strFrom.size(), a_strTo);
  return a_str;
}

// a_strReply, the process's temporary root written "$ROOT" (paths of the
// model's files are values of some settings) and its head's byte count then
// that of the text so written, so that the pins do not hang on the length of
// the temporary folder's path.
std::string WithoutRoot(const std::string& a_strReply, const std::string& a_strRoot) {
  std::string str = Replaced(a_strReply, a_strRoot, "$ROOT");
  static const char kBytes[] = "<task bytes='";
  const size_t sizetDigits = sizeof(kBytes) - 1, sizetCount = 20;
  if (str == a_strReply || str.compare(0, sizetDigits, kBytes) != 0 || str.size() < sizetDigits + sizetCount) return str;
  char sz[sizetCount + 1];
  snprintf(sz, sizeof sz, "%020zu", str.size());
  str.replace(sizetDigits, sizetCount, sz);
  return str;
}

// Runs open, begin, the steps, end and close in a fresh process; the replies
// of the steps without the temporary root (WithoutRoot).
std::vector<std::string> RunSession(const std::vector<Step>& a_steps) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  std::vector<std::string> vecTasks = {kOpenStep, kBeginStep, kOnlineStep};
  for (const Step& step : a_steps) vecTasks.push_back(step.strTask);
  vecTasks.push_back(kEndStep);
  vecTasks.push_back(kCloseStep);
  std::vector<std::string> vecReplies = process.Run(vecTasks);
  if (vecReplies.size() != vecTasks.size()) return {};
  std::vector<std::string> vec;
  for (size_t i = 3; i + 2 < vecReplies.size(); i++) vec.push_back(WithoutRoot(vecReplies[i], process.Root()));
  return vec;
}

// A get of every id of the model's list, then, for each setting a front end
// may write, each value to try and the value back.
std::vector<Step> PinnedSteps() {
  const std::vector<std::string> vecList =
      RunSession({{"idlist", drvsessionsteps::Get(10, "idlist")}});
  if (vecList.size() != 1) return {};
  const std::vector<std::string> vecIds = drvsettable::Ids(vecList[0]);
  std::vector<Step> steps;
  int iTask = 10;
  for (const std::string& strId : vecIds) steps.push_back({"get " + strId, drvsessionsteps::Get(iTask++, strId)});
  const std::vector<std::string> vecReports = RunSession(steps);
  if (vecReports.size() != vecIds.size()) return {};
  for (size_t i = 0; i < vecIds.size(); i++) {
    const std::string& strReport = vecReports[i];
    if (drvsettable::Status(strReport.c_str()) != "success" ||
        drvsettable::Element(strReport, "readonly") != "false")
      continue;
    const std::string strCurrent = drvsettable::Element(strReport, "valuecurrent");
    for (const std::string& strValue : drvsettable::Candidates(strReport, strCurrent)) {
      for (const std::string& str : {strValue, strCurrent}) {
        const std::string strBody = "<set><id>" + vecIds[i] + "</id><valuecurrent><![CDATA[" + str +
                                    "]]></valuecurrent></set>";
        steps.push_back({"set " + vecIds[i] + " " + str, Task(iTask++, strBody)});
      }
    }
  }
  return steps;
}

TEST(DriverSessionSettingsPinned, EveryGetAndSetAnswersTheRecordedBytes) {
  const std::vector<Step> steps = PinnedSteps();
  ASSERT_GT(steps.size(), 200u);
  const std::vector<std::string> vecReplies = RunSession(steps);
  ASSERT_EQ(vecReplies.size(), steps.size());
  std::ostringstream ss;
  for (size_t i = 0; i < steps.size(); i++)
    ss << steps[i].strLabel << '\t' << vecReplies[i].size() << '\t' << Digest(vecReplies[i]) << '\n';
  if (const char* szDir = getenv("QVM_PRINT_REPLIES_DIR"))
    for (size_t i = 0; i < steps.size(); i++)
      testsupport::WriteFile(std::string(szDir) + "/" + std::to_string(i) + ".xml", vecReplies[i]);
  // Line by line, so that a failure names the step.
  EXPECT_TRUE(testpin::Matches("tests/driver/data/replies/simduplex1_settings.txt", ss.str(), "QVM_PRINT_REPLIES"));
}

}  // namespace

#endif
