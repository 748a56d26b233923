// The driver library's entry points, called through the built driver.so in a
// child process per case: answers before any open, the services counted over
// the instances (LogCollector too) and started once per process, DataEntry
// used first refusing DriverEntry, and LogCollector's commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "drv_entryfixture.h"
#include "os_cosxmltask.h"
#include "testsupport.h"

namespace {

using drventrytest::EntryProcess;
using drventrytest::kClose;
using drventrytest::kOpen;

const std::string kSuccess = COsXmlTask::ReportStatusSuccess();
const std::string kFail = COsXmlTask::ReportStatusFail();

std::string Step(char a_cEntry, const std::string& a_strTask) { return std::string(1, a_cEntry) + ":" + a_strTask; }

// The status word of a reply ("" without one).
std::string StatusOf(const std::string& a_strReply) {
  const size_t i = a_strReply.find("<status>");
  const size_t j = a_strReply.find("</status>");
  return i == std::string::npos || j == std::string::npos || j < i ? "" : a_strReply.substr(i + 8, j - i - 8);
}

std::vector<std::string> StatusesOf(const std::vector<std::string>& a_replies) {
  std::vector<std::string> statuses;
  for (const std::string& str : a_replies) statuses.push_back(StatusOf(str));
  return statuses;
}

// Before any open every entry point answers a close with success and
// anything else with fail, an open whose tag starts after character 256
// included, and nothing starts.
TEST(DriverEntryPoints, BeforeAnyOpenOnlyCannedAnswersAndNothingStarts) {
  const std::string strLateOpen = "<task>" + std::string(251, ' ') + "<interfaceopen></interfaceopen></task>";
  const std::string strJustInOpen = std::string(241, ' ') + "<interfaceopen>";  // ends at character 256
  ASSERT_EQ(strJustInOpen.size(), 256u);
  // The same open as a whole task.
  const std::string strJustInOpenTask = std::string(235, ' ') + "<task><interfaceopen></interfaceopen></task>";
  struct Case {
    std::string strTask;
    bool blNull;
    const std::string& strExpected;
  } const cases[] = {
      {kClose, false, kSuccess},
      {"<interfaceclose>", false, kSuccess},
      {"<task><get><id>brightness</id></get></task>", false, kFail},
      {strLateOpen, false, kFail},
      {"<task><interfaceOpen></interfaceOpen></task>", false, kFail},
      {"", false, kFail},
      {"", true, kFail},
  };
  for (char cEntry : {'D', 'A', 'V'}) {
    EntryProcess process;
    std::vector<std::string> steps;
    for (const Case& c : cases) steps.push_back(c.blNull ? std::string(1, cEntry) + "0" : Step(cEntry, c.strTask));
    const std::vector<std::string> replies = process.Run(steps);
    for (size_t i = 0; i < replies.size(); i++) EXPECT_EQ(replies[i], cases[i].strExpected) << cEntry << " step " << i;
    EXPECT_EQ(process.RootEntries(), 0) << cEntry << ": the services wrote nothing";
  }
  // The tag that ends exactly at character 256 is an open (DataEntry opens).
  EntryProcess process;
  EXPECT_EQ(StatusesOf(process.Run({Step('A', strJustInOpenTask), Step('A', kClose)})),
            std::vector<std::string>({"success", "success"}));
  EXPECT_GT(process.RootEntries(), 0) << "the services started";
}

// The close is the task's command element, however its tag is written; a
// "<interfaceclose>" inside a value or a comment is no close. Before an open
// a close is answered success and anything else fail; an open instance of
// DataEntry or DeviceEvent ends with a close and goes on otherwise (the
// probe after it still reaches the instance).
TEST(DriverEntryPoints, CloseIsTheCommandElement) {
  struct Case {
    const char* szTask;
    bool blClose;
  } const cases[] = {
      {"<task><interfaceclose/></task>", true},
      {"<task><interfaceclose x='1'></interfaceclose></task>", true},
      {"<task><get><id><![CDATA[<interfaceclose>]]></id></get></task>", false},
      {"<task><get></get><!-- <interfaceclose> --></task>", false},
  };
  for (const Case& c : cases) {
    for (char cEntry : {'D', 'A', 'V'}) {
      EntryProcess process;
      EXPECT_EQ(process.Run({Step(cEntry, c.szTask)})[0], c.blClose ? kSuccess : kFail)
          << cEntry << " before an open: " << c.szTask;
    }
    // DataEntry's device data answers an open "success" while it lives;
    // the forwarded library answers a get "success" while it is open. A
    // last close ends what is still open before the process exits.
    for (const auto& probe :
         {std::make_pair('A', std::string(kOpen)), std::make_pair('V', std::string("<task><get></get></task>"))}) {
      EntryProcess process;
      const std::vector<std::string> replies =
          process.Run({Step(probe.first, kOpen), Step(probe.first, c.szTask), Step(probe.first, probe.second),
                       Step(probe.first, kClose)});
      EXPECT_TRUE(!c.blClose || replies[1].find("<status>success</status>") != std::string::npos) << replies[1];
      EXPECT_EQ(replies[2].find("<status>success</status>") != std::string::npos, !c.blClose)
          << probe.first << " after " << c.szTask << ": " << replies[2];
    }
  }
}

// Without a scanner the open fails: a session that cannot be created (or
// whose open fails) leaves no instance, the services are counted down again,
// and having started once they do not start again in the process.
TEST(DriverEntryPoints, DriverSessionThatCannotOpenIsRefused) {
  EntryProcess process;
  const std::vector<std::string> replies =
      process.Run({Step('D', kOpen), Step('D', "<task><get></get></task>"), Step('D', kClose), Step('A', kOpen)});
  EXPECT_TRUE(replies[0].find("<status>success</status>") == std::string::npos) << replies[0];
  EXPECT_EQ(replies[1], kFail) << "no instance";
  EXPECT_EQ(replies[2], kSuccess);
  EXPECT_EQ(replies[3], kFail);
  // A session object that refused to be made is deleted and logged.
  const std::string strFiles = process.FilesText();
  if (strFiles.find("CDriver not available...") != std::string::npos) {
    EXPECT_NE(strFiles.find("OsMemNew failed..."), std::string::npos);
  }
}

// An override root too long for the folders below it (here 300 characters
// and more, an existing folder) is refused: the open fails, and nothing is
// made or written anywhere, neither below the root nor in the home folder.
TEST(DriverEntryPoints, AnOverrideRootTooLongIsRefusedAndNothingIsWritten) {
  EntryProcess process(true, true);
  std::string strLong = process.Root() + "/../long";
  for (int i = 0; i < 3; i++) strLong += "/" + std::string(100, (char)('a' + i));
  std::filesystem::create_directories(strLong);
  ASSERT_GT(std::filesystem::canonical(strLong).string().size(), 300u);
  testsupport::WriteFile(process.Lib() + "/driver_override.ini", "[main]\nroot=" + strLong + "\n");
  auto Tree = [&] {
    std::string str;
    testsupport::RunArgv({"find", process.Root() + "/..", "-not", "-name", "*.trace"}, &str);
    return str;
  };
  const std::string strBefore = Tree();
  const std::vector<std::string> replies = process.Run({Step('D', kOpen), Step('D', kClose)});
  EXPECT_TRUE(replies[0].find("<status>success</status>") == std::string::npos) << replies[0];
  EXPECT_EQ(Tree(), strBefore);
}

TEST(DriverEntryPoints, DataEntryUsedFirstBlocksDriverEntry) {
  EntryProcess process;
  const std::vector<std::string> replies = process.Run({Step('A', kOpen), Step('D', kOpen), Step('D', kClose),
                                                        Step('A', "<task><get></get></task>"), Step('A', kClose),
                                                        Step('A', kOpen), Step('A', kClose)});
  EXPECT_EQ(StatusesOf(replies),
            std::vector<std::string>({"success", "fail", "success", "fail", "success", "fail", "success"}))
      << "the services started once: the second DataEntry open is refused";
  EXPECT_NE(process.FilesText().find("Cannot use DriverEntry after DataEntry has been used..."), std::string::npos);
}

// DataEntry's device data answers what it cannot do with a fail, never a
// success.
TEST(DriverEntryPoints, DataEntryTasksItCannotProcessFail) {
  EntryProcess process;
  const std::vector<std::string> replies =
      process.Run({Step('A', kOpen), Step('A', "<task><export><id>historytoxml</id></export></task>"),
                   Step('A', "<task><manageget></manageget></task>"), Step('A', "not a task"), "A0", Step('A', kClose)});
  EXPECT_EQ(StatusesOf(replies), std::vector<std::string>({"success", "fail", "fail", "fail", "fail", "success"}));
}

// The exact answer to <checkfiles> when no process holds the installed
// files, which an XML reader accepts; the collector accepts connections on
// 127.0.0.1:41114 between <logbegin> and <logend>. The port is the
// collector's own, so the process dials it in a network namespace of its own
// (no other process serves or holds it there); where it cannot have one the
// port's answers are not judged.
TEST(DriverEntryPoints, LogCollectorCheckfilesAndCollector) {
  EntryProcess process;
  // The installation's common folder, where the collector announces itself.
  process.MakeFolders("var/zunar/common");
  const std::vector<std::string> replies =
      process.Run({"OWNNET", Step('L', "<checkfiles>"), Step('L', "<task><interfaceopen></interfaceopen></task>"),
                   Step('L', "<task><checkfiles></checkfiles></task>"), Step('L', "<task><logbegin/><logbegin></logbegin></task>"),
                   "CONNECT:41114", Step('L', "<logbegin>"), Step('L', "<task><logend></logend></task>"),
                   "CONNECTNOW:41114", Step('L', "<task><other></other></task>"), Step('L', kClose), "L0"});
  const std::string strCheckfiles =
      "<task bytes='00000000000000000000' id='00000000000000000000' reply='00000000000000000000'>\n"
      "\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n"
      "</task>";
  const bool blOwnPort = replies[0] == "own";
  EXPECT_EQ(replies[1], kFail) << "without the services the check cannot be made: not a success";
  EXPECT_EQ(replies[2], kSuccess);
  EXPECT_EQ(replies[3], strCheckfiles);
  EXPECT_EQ(replies[4], kSuccess);
  EXPECT_EQ(replies[6], kSuccess) << "a running collector";
  EXPECT_EQ(replies[7], kFail) << "<logend> alone answers fail";
  EXPECT_EQ(replies[9], kFail);
  EXPECT_EQ(replies[10], kSuccess);
  EXPECT_EQ(replies[11], kFail);
  if (blOwnPort) {
    EXPECT_EQ(replies[5], "connected");
    EXPECT_EQ(replies[8], "refused");
  }
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "checkfiles.xml", replies[3]);
  std::string strOut;
  EXPECT_EQ(testsupport::RunArgv({"xmllint", "--noout", tmp / "checkfiles.xml"}, &strOut), 0) << strOut;
  if (!blOwnPort) GTEST_SKIP() << "no network namespace of its own (not root): the collector's port was not dialled";
}

// LogCollector takes part in the count: its close leaves the services that
// an open instance holds running (a forwarder opened afterwards finds the
// configuration it loads by), and its open does not start them twice.
TEST(DriverEntryPoints, LogCollectorCloseLeavesServicesOfOpenInstances) {
  EntryProcess process;
  const std::vector<std::string> replies =
      process.Run({Step('A', kOpen), Step('L', "<interfaceopen>"), Step('L', "<interfaceclose>"),
                   Step('L', "<interfaceclose>"), Step('V', kOpen), Step('V', kClose), Step('A', kClose),
                   Step('A', kOpen)});
  EXPECT_EQ(StatusOf(replies[0]), "success");
  EXPECT_EQ(StatusOf(replies[1]), "success");
  EXPECT_EQ(StatusOf(replies[2]), "success");
  EXPECT_EQ(StatusOf(replies[3]), "success") << "a second close gives nothing back";
  EXPECT_NE(replies[4].find("<status>success</status>"), std::string::npos) << replies[4];
  EXPECT_NE(replies[5].find("<status>success</status>"), std::string::npos) << replies[5];
  EXPECT_EQ(StatusOf(replies[6]), "success");
  EXPECT_EQ(StatusOf(replies[7]), "fail") << "the last close stopped the services for good";
  EXPECT_NE(process.TraceText().find("<interfaceopen><inherit>true</inherit>"), std::string::npos);
}

// LogCollector alone starts and stops the services; its open after the
// instances' services stopped still works, and a second open takes no
// second count.
TEST(DriverEntryPoints, LogCollectorAloneStartsAndStops) {
  EntryProcess process;
  const std::vector<std::string> replies =
      process.Run({Step('L', "<interfaceopen>"), Step('L', "<interfaceopen>"), Step('A', kOpen), Step('L', kClose),
                   Step('A', "<task><x></x></task>"), Step('A', kClose), Step('A', kOpen), Step('L', "<interfaceopen>"),
                   Step('L', "<checkfiles>"), Step('L', kClose)});
  EXPECT_EQ(StatusesOf(replies), std::vector<std::string>({"success", "success", "success", "success", "fail",
                                                           "success", "fail", "success", "success", "success"}));
  EXPECT_NE(replies[8].find("<status>success</status>"), std::string::npos) << replies[8];
}

// The database compiler's entry point runs the services for its call only
// when nobody holds them: before an open it does not spend the instances'
// one start, and during one it leaves the services running.
TEST(DriverEntryPoints, DbcEntryLeavesTheCountAlone) {
  EntryProcess process;
  const std::string strCompile = "<task><source>/nonexistent</source></task>";
  const std::vector<std::string> replies =
      process.Run({Step('B', strCompile), Step('A', kOpen), Step('B', strCompile), Step('V', kOpen), Step('V', kClose),
                   Step('A', kClose), Step('A', kOpen)});
  EXPECT_EQ(replies[0], "<status>fail</status>");
  EXPECT_EQ(StatusOf(replies[1]), "success");
  EXPECT_EQ(replies[2], "<status>fail</status>");
  EXPECT_NE(replies[3].find("<status>success</status>"), std::string::npos) << replies[3];
  EXPECT_NE(replies[4].find("<status>success</status>"), std::string::npos) << replies[4];
  EXPECT_EQ(StatusOf(replies[5]), "success");
  EXPECT_EQ(StatusOf(replies[6]), "fail");
}

}  // namespace
