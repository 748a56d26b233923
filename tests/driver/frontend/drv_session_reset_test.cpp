// A reset of every setting through DriverEntry in a begun session over the
// simulated scanner, and a TWAIN Direct configure task that sets nothing
// but starts from the reset: afterwards every setting reads what it reads
// in a fresh session, and the configuration the scanner is sent at the next
// scan is the fresh session's, on the duplex and on the printing model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Elements;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::SetBody;
using drvsessionsteps::Task;

// The text with each root folder of the run named "ROOT" (each run has a
// folder of its own).
std::string Rooted(std::string a_str, const std::string& a_strRoot) {
  for (size_t at = a_str.find(a_strRoot); at != std::string::npos; at = a_str.find(a_strRoot, at + 4))
    a_str.replace(at, a_strRoot.size(), "ROOT");
  return a_str;
}
// The reply without its task element's line (its ids differ from run to run).
std::string Body(const std::string& a_strReply) {
  const size_t at = a_strReply.find('>');
  return at == std::string::npos ? a_strReply : a_strReply.substr(at + 1);
}

const std::string kReset = "<reset></reset>";
const std::string kConfigure =
    "<twaindirect><task><![CDATA[{\"actions\":[{\"action\":\"configure\"}]}]]></task></twaindirect>";
// Settings whose changes move others (image addressing turns patch
// detection on; the document and media type) changed first. (A stock
// address template would also move the starting address, which is the
// scanner's state and no reset's.)
const std::string kChanges = "<setmany>" + SetBody("indexingformat", "imageaddress") +
                             SetBody("documenttype", "text") + SetBody("mediatype", "glossypaper") +
                             SetBody("addborder", "true") + "</setmany>";

struct ResetCase {
  const char* szName;
  std::vector<std::string> tasks;  // what the session is sent before the gets
};
const ResetCase kResets[] = {
    {"reset", {kReset}},
    {"twaindirect configure", {kConfigure}},
    {"settings changed, then reset", {kChanges, kReset}},
    {"settings changed, then twaindirect configure", {kChanges, kConfigure}},
};
const char* const kModels[] = {"SIMDUPLEX1", "SIMPRINT1"};

// One session on the model: a_tasks (none: a fresh session), a get of
// every setting in a_ids, then a scan begun and ended, so that the scanner
// is sent the whole configuration. The get replies, and the configuration
// the scan sent.
struct Session {
  std::vector<std::string> gets;
  std::string strConfig;
};
Session RunSession(const char* a_szModel, const std::vector<std::string>& a_tasks, const std::vector<std::string>& a_ids) {
  EntryProcess process(true, true);
  process.Scenario(std::string("model ") + a_szModel + "\nonline\n");
  std::vector<std::string> steps = {kOpenStep, kBeginStep};
  for (size_t i = 0; i < a_tasks.size(); i++) steps.push_back(Task(3 + (int)i, a_tasks[i]));
  const size_t sizetGets = steps.size();
  for (size_t i = 0; i < a_ids.size(); i++) steps.push_back(Get(100 + (int)i, a_ids[i]));
  const size_t sizetScan = steps.size();
  steps.insert(steps.end(), {Task(10, "<scanbegin></scanbegin>"), Task(11, "<scanend></scanend>"), kEndStep, kCloseStep});
  const std::vector<std::string> replies = process.Run(steps);
  Session session;
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
  for (size_t i = 2; i < sizetGets; i++) EXPECT_EQ(Status(replies[i]), "success") << replies[i];
  EXPECT_EQ(Status(replies[sizetScan]), "success") << replies[sizetScan];
  for (size_t i = sizetGets; i < sizetScan; i++) session.gets.push_back(Rooted(Body(replies[i]), process.Root()));
  // The configuration sent last: the scan's.
  const std::vector<std::string> configs = Elements(process.ScannerTraceText(), "setconfig");
  EXPECT_FALSE(configs.empty());
  if (!configs.empty()) session.strConfig = Rooted(configs.back(), process.Root());
  return session;
}

// The names of every setting the model supports (the id list).
std::vector<std::string> Ids(const char* a_szModel) {
  EntryProcess process(true, true);
  process.Scenario(std::string("model ") + a_szModel + "\nonline\n");
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, Get(3, "idlist"), kEndStep, kCloseStep});
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  return Elements(replies[2], "id");
}

class SessionReset : public ::testing::TestWithParam<const char*> {};

TEST_P(SessionReset, EverySettingAndTheScannersConfigurationAreTheFreshSessions) {
  const char* szModel = GetParam();
  const std::vector<std::string> ids = Ids(szModel);
  ASSERT_GT(ids.size(), 100u);
  const Session fresh = RunSession(szModel, {}, ids);
  ASSERT_EQ(fresh.gets.size(), ids.size());
  for (const ResetCase& c : kResets) {
    SCOPED_TRACE(c.szName);
    const Session reset = RunSession(szModel, c.tasks, ids);
    ASSERT_EQ(reset.gets.size(), ids.size());
    for (size_t i = 0; i < ids.size(); i++) EXPECT_EQ(reset.gets[i], fresh.gets[i]) << ids[i];
    EXPECT_EQ(reset.strConfig, fresh.strConfig);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SessionReset, ::testing::ValuesIn(kModels));

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
