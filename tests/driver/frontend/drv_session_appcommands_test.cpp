// The commands that hand an application's text on, through DriverEntry in a
// begun session over the simulated scanner: sortmgrsend to the sort manager
// (its report named by kind), sortappconfig and appinput to the device
// library, stampgraphicadd and stampgraphicdelete to the stamp store of the
// printing model. xmllint judges the replies' shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "drv_siminstall.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

// Evaluates an XPath expression over each reply with xmllint: "" for every
// reply when xmllint is absent.
std::vector<std::string> XPath(const std::vector<std::string>& a_replies, const std::string& a_strExpr) {
  std::vector<std::string> results(a_replies.size());
  if (testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") != 0) return results;
  testsupport::TempDir tmp;
  for (size_t i = 0; i < a_replies.size(); i++) {
    const std::string strPath = tmp / ("reply" + std::to_string(i) + ".xml");
    testsupport::WriteFile(strPath, a_replies[i]);
    testsupport::RunArgv({"xmllint", "--xpath", a_strExpr, strPath}, &results[i]);
    if (!results[i].empty() && results[i].back() == '\n') results[i].pop_back();
  }
  return results;
}

class SessionAppCommands : public ::testing::Test {
 protected:
  // The replies of the steps between a begin and an end.
  std::vector<std::string> Run(const std::vector<std::string>& a_steps) {
    std::vector<std::string> steps = {kOpenStep, kBeginStep};
    steps.insert(steps.end(), a_steps.begin(), a_steps.end());
    steps.insert(steps.end(), {kEndStep, kCloseStep});
    std::vector<std::string> replies = m_process.Run(steps);
    EXPECT_EQ(replies.size(), steps.size());
    if (replies.size() != steps.size()) return std::vector<std::string>(a_steps.size());
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    return std::vector<std::string>(replies.begin() + 2, replies.end() - 2);
  }
  EntryProcess m_process{true, true};
};

const char kSettingChanged[] =
    "<sortmgrsettingchanged><sortmultifeedconfig><sortmultifeedenable>true</sortmultifeedenable>"
    "</sortmultifeedconfig></sortmgrsettingchanged>";

}  // namespace

TEST_F(SessionAppCommands, TheSortManagersAnswerIsNamedByItsKind) {
  const struct {
    std::string strContent;
    const char* szStatus;
    const char* szKind;      // sortmgrreporttype ("" none)
    const char* szReported;  // an id the report holds (null: no report text)
  } acase[] = {
      {"<sortmgrget><sortmultifeedconfig/></sortmgrget>", "success", "completelist", "sortmultifeedenable"},
      {"<sortmgrget><sortpatchconfig/></sortmgrget>", "success", "completelist", "sortpatchenable"},
      {"<sortmgrget><sortsizeconfig/></sortmgrget>", "success", "completelist", "sortsizeenable"},
      {kSettingChanged, "success", "changes", "sortmultifeedenable"},
      {"<sortmgrdelete><cancel>true</cancel><sortmultifeedconfig/></sortmgrdelete>", "success", "", nullptr},
      // Refused by the manager: the report of its kind without text.
      {"<sortmgrmoveup><sortmultifeedconfig/></sortmgrmoveup>", "fail", "completelist", nullptr},
      {"<sortmgrfrobnicate/>", "fail", "completelist", nullptr},
  };
  std::vector<std::string> steps;
  for (size_t i = 0; i < std::size(acase); i++)
    steps.push_back(Task(3 + (int)i, "<sortmgrsend>" + acase[i].strContent + "</sortmgrsend>"));
  const std::vector<std::string> replies = Run(steps);
  const std::vector<std::string> shapes =
      XPath(replies, "concat(count(/task/sortmgrreply/sortmgrreport), '|', count(//sortmgrreporttype))");
  for (size_t i = 0; i < std::size(acase); i++) {
    SCOPED_TRACE(acase[i].strContent);
    const std::string& strReply = replies[i];
    EXPECT_EQ(Status(strReply), acase[i].szStatus) << strReply;
    EXPECT_EQ(Element(strReply, "sortmgrreporttype"), acase[i].szKind) << strReply;
    if (!shapes[i].empty()) {
      EXPECT_EQ(shapes[i], std::string("1|") + (*acase[i].szKind ? "1" : "0")) << strReply;
    }
    if (acase[i].szReported) {
      EXPECT_NE(strReply.find(std::string("<id>") + acase[i].szReported + "</id>"), std::string::npos) << strReply;
    } else {
      EXPECT_EQ(strReply.find("<id>"), std::string::npos) << strReply;
    }
  }
  EXPECT_NE(m_process.FilesText().find("Command not recognized...<<sortmgrfrobnicate/>>"), std::string::npos);
}

TEST_F(SessionAppCommands, ApplicationTextsReachTheDeviceLibraryWrapped) {
  m_process.Scenario("status appinput busy 1\n");
  const std::string strConfig = "<pocketmap><pocket>2</pocket><rule>barcode</rule></pocketmap>";
  const std::string strInput = "<operator>night shift</operator>";
  const std::vector<std::string> replies =
      Run({Task(3, "<sortappconfig>" + strConfig + "</sortappconfig>"), Task(4, "<appinput>first</appinput>"),
           Task(5, "<appinput>" + strInput + "</appinput>")});
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  EXPECT_EQ(Status(replies[1]), "busy") << "the scanner's word: " << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  // Each text went to the device manager whole, inside its own command.
  const std::string strTrace = m_process.ScannerTraceText();
  for (const auto& text : {std::make_pair("sortappconfig", strConfig), std::make_pair("appinput", strInput)}) {
    const size_t at = strTrace.find(text.second);
    ASSERT_NE(at, std::string::npos) << text.second << "\n" << strTrace;
    const size_t atTask = strTrace.rfind("<task", at);
    const std::string strHead = strTrace.substr(atTask, at - atTask);
    EXPECT_LT(strHead.find("<passthroughdevicemanager>"), strHead.find(std::string("<") + text.first + ">"))
        << strHead;
    EXPECT_NE(strHead.find(std::string("<") + text.first + ">"), std::string::npos) << strHead;
  }
}

TEST(SessionStampGraphics, AnAddedGraphicIsCopiedUnderAFreeName) {
  EntryProcess process(true, true);
  ASSERT_TRUE(DrvInstallSimStamps(process.Lib()));
  process.Scenario("model SIMPRINT1\nonline\n");
  // The caller's own graphic: a copy of an installed one, outside the stamps.
  const std::string strGraphic = process.Root() + "/logo.png";
  std::filesystem::copy_file(process.Lib() + "/profiles/stamps/stampa.png", strGraphic);
  auto Command = [](int a_iId, const char* a_szCommand, const std::string& a_strFile) {
    return Task(a_iId, std::string("<") + a_szCommand + "><stampgraphicfilename>" + a_strFile +
                           "</stampgraphicfilename></" + a_szCommand + ">");
  };
  // The user's copies: the graphics of a stamps folder outside the model's lib folder.
  auto Copies = [&]() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(process.Root()))
      if (entry.path().parent_path().filename() == "stamps" &&
          entry.path().string().compare(0, process.Lib().size(), process.Lib()) != 0)
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Command(3, "stampgraphicadd", strGraphic),
       Task(4, "<set><id>stampgraphic</id><valuecurrent>on</valuecurrent></set>"),
       Command(5, "stampgraphicadd", strGraphic), Command(6, "stampgraphicadd", strGraphic),
       Command(7, "stampgraphicadd", strGraphic), Command(8, "stampgraphicadd", process.Root() + "/missing.png")});
  ASSERT_EQ(replies.size(), 8u);
  // While the graphic stamp is off its list cannot change.
  EXPECT_EQ(Status(replies[2]), "notavailable") << replies[2];
  ASSERT_EQ(Status(replies[3]), "success") << replies[3];
  // Added three times: each later copy gets "_copy" before the extension
  // once more; each answer reports the stamp list (not the image format
  // first) with the newest copy selected.
  const std::vector<std::string> copies = Copies();
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(std::filesystem::path(copies[0]).filename(), "logo.png");
  EXPECT_EQ(std::filesystem::path(copies[1]).filename(), "logo_copy.png");
  EXPECT_EQ(std::filesystem::path(copies[2]).filename(), "logo_copy_copy.png");
  for (int i : {4, 5, 6}) {
    ASSERT_EQ(Status(replies[i]), "success") << replies[i];
    EXPECT_EQ(Element(replies[i], "id"), "stampgraphicfilename") << replies[i];
  }
  EXPECT_EQ(Element(replies[5], "valuecurrent"), copies[1]) << replies[5];
  EXPECT_EQ(Element(replies[6], "valuecurrent"), copies[2]) << replies[6];
  EXPECT_EQ(Status(replies[7]), "fail") << replies[7];
  // A user's copy is removed with its file (in a later session).
  replies = process.Run({kOpenStep, kBeginStep,
                         Task(3, "<set><id>stampgraphic</id><valuecurrent>on</valuecurrent></set>"),
                         Command(4, "stampgraphicdelete", copies[1]), kEndStep, kCloseStep});
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_EQ(Copies(), (std::vector<std::string>{copies[0], copies[2]}));
}

// An installed graphic deleted is only hidden (its file stays with the
// installation) until the installed profiles are restored (once the
// profile's own changes are reset), which brings it back into the list.
TEST(SessionStampGraphics, ADeletedInstalledGraphicIsHiddenUntilTheInstalledProfilesAreRestored) {
  EntryProcess process(true, true);
  ASSERT_TRUE(DrvInstallSimStamps(process.Lib()));
  process.Scenario("model SIMPRINT1\nonline\n");
  const std::string strInstalled = process.Lib() + "/profiles/stamps/stampa.png";
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Task(3, "<set><id>stampgraphic</id><valuecurrent>on</valuecurrent></set>"),
       Task(4, "<stampgraphicdelete><stampgraphicfilename>" + strInstalled +
                   "</stampgraphicfilename></stampgraphicdelete>"),
       Get(5, "stampgraphicfilename"), Task(6, "<reset><id>profilelist</id></reset>"),
       Task(7, "<reset><id>profile</id></reset>"), Task(8, "<reset><id>profilelist</id></reset>"),
       Get(9, "stampgraphicfilename"), kEndStep, kCloseStep});
  ASSERT_EQ(replies.size(), 11u);
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_EQ(replies[4].find(strInstalled), std::string::npos) << replies[4];
  EXPECT_TRUE(std::filesystem::exists(strInstalled));
  // Not while the profile has changes of its own; then the list is whole again.
  EXPECT_EQ(Status(replies[5]), "notavailable") << replies[5];
  ASSERT_EQ(Status(replies[6]), "success") << replies[6];
  EXPECT_EQ(Status(replies[7]), "success") << replies[7];
  EXPECT_NE(replies[8].find(strInstalled), std::string::npos) << replies[8];
}

#endif
