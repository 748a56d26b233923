// What a session's replies answer through DriverEntry over the simulated
// scanner, where an answer could claim more than was done: the inquiry
// report of the begin, numbers past the range of their type, commands that
// change nothing, and what a host's standard error receives. xmllint judges
// the replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "os_oschild.h"
#include "testpaths.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

// xmllint's verdict on one text ("" when well formed or xmllint is absent).
std::string XmllintErrors(const std::string& a_strText) {
  if (testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") != 0) return "";
  testsupport::TempDir tmp;
  const std::string strPath = tmp / "reply.xml";
  testsupport::WriteFile(strPath, a_strText);
  std::string strOut;
  return testsupport::RunArgv({"xmllint", "--noout", strPath}, &strOut) == 0 ? "" : strOut + "\n" + a_strText;
}

// The open with errors and assertion-class messages logged.
const std::string kLoggingOpenStep =
    Task(1, "<interfaceopen><callername>entrytest</callername><debug><logging>custom</logging>"
            "<logginglevel>65</logginglevel></debug></interfaceopen>");

class SessionAnswers : public ::testing::Test {
 protected:
  // The replies of the steps between a begin and an end; the begin's reply
  // in m_strBegin.
  std::vector<std::string> Run(const std::vector<std::string>& a_steps) {
    std::vector<std::string> steps = {kLoggingOpenStep, kBeginStep};
    steps.insert(steps.end(), a_steps.begin(), a_steps.end());
    steps.insert(steps.end(), {kEndStep, kCloseStep});
    std::vector<std::string> replies = m_process.Run(steps);
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    m_strBegin = replies[1];
    replies = std::vector<std::string>(replies.begin() + 2, replies.end() - 2);
    for (const std::string& str : replies) EXPECT_EQ(XmllintErrors(str), "");
    return replies;
  }
  EntryProcess m_process{true, true};
  std::string m_strBegin;
};

}  // namespace

TEST(SessionAnswersInquiry, TheBeginsInquiryReportIsWholeAndLogsNoOverflow) {
  const struct {
    const char* szCaller;
    const char* szScenario;
  } acase[] = {{"entrytest", "online\n"}, {"twain", "model SIMPRINT1\nonline\n"}, {"wia", "model SIMDUPLEXFB1\nonline\n"}};
  for (const auto& c : acase) {
    EntryProcess process(true, true);
    process.Scenario(c.szScenario);
    const std::vector<std::string> replies = process.Run(
        {Task(1, std::string("<interfaceopen><callername>") + c.szCaller +
                     "</callername><debug><logging>custom</logging><logginglevel>65</logginglevel></debug></interfaceopen>"),
         kBeginStep, kEndStep, kCloseStep});
    const std::string strLog = process.FilesText();
    EXPECT_EQ(XmllintErrors(replies[1]), "") << c.szCaller << " " << c.szScenario;
    EXPECT_NE(replies[1].find("</reportinquiry>"), std::string::npos) << replies[1];
    EXPECT_EQ(strLog.find("CreateReportInquiry: the report did not fit"), std::string::npos) << c.szCaller << " " << c.szScenario;
    EXPECT_EQ(strLog.find("xmltask>>>"), std::string::npos) << c.szScenario;
  }
}

TEST_F(SessionAnswers, ANumberPastTheRangeOfItsTypeIsABadValue) {
  auto set = [](int a_iId, const std::string& a_strValue) {
    return Task(a_iId, "<set><id>colorbrightness</id><valuecurrent>" + a_strValue + "</valuecurrent></set>");
  };
  const std::vector<std::string> replies =
      Run({Get(3, "colorbrightness"), set(4, "99999999999999999999999"), set(5, "-99999999999999999999999"),
           set(6, "4294967295"), Get(7, "colorbrightness"), set(8, "3xyz"), Get(9, "colorbrightness")});
  for (int i : {1, 2, 3}) EXPECT_EQ(Status(replies[i]), "badvalue") << replies[i];
  EXPECT_EQ(Element(replies[4], "valuecurrent"), Element(replies[0], "valuecurrent")) << replies[4];
  // What atoi reads of an ordinary text stays as it reads.
  EXPECT_EQ(Status(replies[5]), "success") << replies[5];
  EXPECT_EQ(Element(replies[6], "valuecurrent"), "3") << replies[6];
}

TEST_F(SessionAnswers, ASetmanyNestedInASetmanyIsRefusedAndSetsNothing) {
  const std::string strSet = "<set><id>contrast</id><valuecurrent>20</valuecurrent></set>";
  const std::vector<std::string> replies =
      Run({Get(3, "contrast"), Task(4, "<setmany><setmany>" + strSet + "</setmany></setmany>"),
           Task(5, "<setmany>" + strSet + "<setmany>" + strSet + "</setmany></setmany>"), Get(6, "contrast")});
  EXPECT_EQ(Status(replies[1]), "badvalue") << replies[1];
  EXPECT_EQ(Status(replies[2]), "badvalue") << replies[2];
  EXPECT_EQ(Element(replies[3], "valuecurrent"), Element(replies[0], "valuecurrent")) << replies[3];
}

// The steps of a session run by the entry helper; what it wrote to its
// standard error (its replies go to a file).
std::string HelperStandardError(const EntryProcess& a_process, const std::vector<std::string>& a_steps) {
  std::vector<std::string> args = {std::string(testsupport::TestBinDir()) + "/drv_entry_helper", a_process.Lib() + "/driver.so"};
  args.insert(args.end(), a_steps.begin(), a_steps.end());
  testsupport::TempDir tmp;
  OsChild child(args, OsChild::kOutputAndErrorPipe, tmp / "replies.txt");
  child.CloseInput();
  const std::string strError = child.ReadAll();
  EXPECT_EQ(child.Wait(), 0) << strError;
  EXPECT_NE(testsupport::ReadFile(tmp / "replies.txt").find("<status>success</status>"), std::string::npos);
  return strError;
}

TEST(SessionAnswersStandardError, ALongCallerNameWritesNothingToTheHostsStandardError) {
  const std::string strLong = std::string(5000, 'c');
  const std::string strDebug = "<debug><logging>custom</logging><logginglevel>65</logginglevel></debug>";
  const std::vector<std::vector<std::string>> acase = {
      {Task(1, "<interfaceopen><callername>" + strLong + "</callername>" + strDebug + "</interfaceopen>"), kBeginStep,
       kEndStep, kCloseStep},
      {"A:<task><interfaceopen><callername>" + strLong + "</callername>" + strDebug + "</interfaceopen></task>",
       "A:<task><interfaceclose></interfaceclose></task>"},
      {kOpenStep, "A:<task><interfaceopen><callername>" + strLong + "</callername>" + strDebug + "</interfaceopen></task>",
       "A:<task><interfaceclose></interfaceclose></task>", kCloseStep},
  };
  for (const char* szDebug : {"0", "1"}) {
    for (size_t i = 0; i < acase.size(); i++) {
      EntryProcess process(true, true);
      process.SetEnv("QVM_DEBUG", szDebug);
      const std::string strError = HelperStandardError(process, acase[i]);
      EXPECT_EQ(strError, "") << "QVM_DEBUG=" << szDebug << " case " << i;
      const std::string strLog = process.FilesText();
      // What is logged of it is the formatted line of the caller's error.
      if (i == 0) {
        EXPECT_NE(strLog.find("callername too long, ignored..."), std::string::npos) << "QVM_DEBUG=" << szDebug;
      }
      for (size_t at = strLog.find("data overflow"); at != std::string::npos; at = strLog.find("data overflow", at + 1))
        ADD_FAILURE() << strLog.substr(strLog.rfind('\n', at) + 1, 300);
    }
  }
}

#endif  // QVM_HAVE_PEER_SIMSCANNER
