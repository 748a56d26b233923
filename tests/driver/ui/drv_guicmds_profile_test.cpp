// The UI program's profile, sorter and stamp-graphic commands in a driver
// session: what each does shows in the profile list it reports, in the
// user's profile folder (below the test's temporary root) and in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drv_guicmdsfixture.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using namespace drvguicmds;

std::string ProfileCommand(const std::string& a_strCommand, const std::string& a_strId, const std::string& a_strText) {
  return "\t<" + a_strCommand + ">\n\t\t<id>" + a_strId + "</id>\n\t\t<text>" + a_strText + "</text>\n\t</" +
         a_strCommand + ">\n";
}

// The profile files of the user's folder.
int ProfileFiles(const std::string& a_strFolder) {
  int i = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(a_strFolder, ec))
    if (entry.path().extension() == ".profile") i++;
  return i;
}

// Whether the reported profile list names the profile.
bool Lists(const std::string& a_strReply, const std::string& a_strName) {
  const std::string strList = Element(a_strReply, "reportprofilelist");
  return strList.find("<text><![CDATA[" + a_strName + "]]></text>") != std::string::npos;
}

// The name of the profile the reply reports as current.
std::string Current(const std::string& a_strReply) {
  const std::string strList = Element(a_strReply, "reportprofilelist");
  const size_t pos = strList.find("<profilestate>current</profilestate>");
  const size_t posText = pos == std::string::npos ? pos : strList.rfind("<text><![CDATA[", pos);
  if (posText == std::string::npos) return "";
  const size_t posStart = posText + 15;
  return strList.substr(posStart, strList.find("]]>", posStart) - posStart);
}

// create, rename and destroy change the user's profiles and report the whole
// list; a name another profile uses is "badvalue"; destroy removes the
// current profile and makes the one named current.
TEST_F(GuiCommands, ProfilesAreCreatedRenamedAndDestroyed) {
  const std::string strFolder = m_strUser + "/profiles";
  const int iFiles = ProfileFiles(strFolder);
  std::string strReply = Ui(ProfileCommand("create", "profile", "Invoices"), 5);
  ASSERT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_EQ("Invoices", Current(strReply)) << strReply;
  EXPECT_EQ(Element(strReply, "directory"), "<![CDATA[" + strFolder + "/ui]]>") << strReply;
  EXPECT_EQ(iFiles + 1, ProfileFiles(strFolder));

  ASSERT_EQ("success", Element(Ui(ProfileCommand("create", "profile", "Letters"), 6), "status"));
  strReply = Ui(ProfileCommand("create", "profile", "Invoices"), 7);
  EXPECT_EQ("badvalue", Element(strReply, "status")) << strReply;
  EXPECT_TRUE(m_services.Log().Has("The name is already used 4 <Invoices>..."));
  strReply = Ui(ProfileCommand("rename", "profile", "Invoices"), 8);
  EXPECT_EQ("badvalue", Element(strReply, "status")) << "Letters may not take a used name\n" << strReply;
  EXPECT_EQ(iFiles + 2, ProfileFiles(strFolder));

  strReply = Ui(ProfileCommand("rename", "profile", "Receipts"), 9);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_EQ("Receipts", Current(strReply)) << strReply;
  EXPECT_FALSE(Lists(strReply, "Letters")) << strReply;
  EXPECT_TRUE(Lists(strReply, "Invoices")) << strReply;

  strReply = Ui(ProfileCommand("destroy", "profile", "Invoices"), 10);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_NE("", Element(strReply, "reportprofilesdirectory")) << "the full state report\n" << strReply;
  EXPECT_FALSE(Lists(strReply, "Receipts")) << strReply;
  EXPECT_EQ("Invoices", Current(strReply)) << strReply;
  EXPECT_EQ(iFiles + 1, ProfileFiles(strFolder));
  EXPECT_FALSE(AnotherReplyBefore(10, 11)) << "one reply per request";

  // Naming a profile that is not there changes nothing.
  strReply = Ui(ProfileCommand("destroy", "profile", "Nowhere"), 12);
  EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
  EXPECT_TRUE(m_services.Log().Has("Fail to delete profile 4 <Nowhere>..."));
  EXPECT_EQ(iFiles + 1, ProfileFiles(strFolder));
}

// reset of the profile list restores the supplied profiles while the current
// profile is unchanged, and refuses while it has unsaved changes.
TEST_F(GuiCommands, TheProfileListIsResetOnlyWithoutUnsavedChanges) {
  std::string strReply = Ui(ProfileCommand("reset", "profilelist", ""), 5);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_NE("", Element(strReply, "reportprofilelist")) << strReply;

  Ui("\t<register><id>colorbrightness</id></register>\n", 6);
  ASSERT_EQ("success",
            Element(Ui("\t<setvalue><id>colorbrightness</id><value>12</value></setvalue>\n", 7), "status"));
  strReply = Ui(ProfileCommand("reset", "profilelist", ""), 8);
  EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
  EXPECT_TRUE(m_services.Log().Has("Fail to reset profilelist"));
  EXPECT_FALSE(AnotherReplyBefore(8, 9)) << "one reply per request";
}

// An id a command does not know is refused by name, and changes nothing.
TEST_F(GuiCommands, ProfileCommandsRefuseIdsTheyDoNotKnow) {
  const struct {
    const char* szCommand;
    const char* szId;
  } acase[] = {{"create", "profilelist"}, {"rename", "dzlog"},  {"destroy", "profilelist"},
               {"reset", "profile"},      {"export", "nosuch"}, {"create", ""}};
  long long llId = 10;
  for (const auto& c : acase) {
    const std::string strReply = Ui(ProfileCommand(c.szCommand, c.szId, "X"), ++llId);
    EXPECT_EQ("fail", Element(strReply, "status")) << c.szCommand << strReply;
    EXPECT_TRUE(m_services.Log().Has(std::string("Unsupported Id for ") + c.szCommand + " command (" + c.szId +
                                     ")..."))
        << c.szCommand;
  }
  EXPECT_EQ(0, ProfileFiles(m_strUser + "/profiles"));
}

// The sort manager's reply goes back in its own element, typed by what the
// sorter reports; a command the sorter does not know is "fail" alone.
TEST_F(GuiCommands, SortmgrsendAnswersWithTheSortersReply) {
  const struct {
    const char* szBody;
    const char* szStatus;
    const char* szType;
  } acase[] = {
      {"\t<sortmgrsend>\n\t\t<sortmgrget>\n\t\t</sortmgrget>\n\t</sortmgrsend>\n", "success", "completelist"},
      {"\t<sortmgrsend>\n\t\t<sortmgrnosuch/>\n\t</sortmgrsend>\n", "fail", ""},
  };
  long long llId = 10;
  for (const auto& c : acase) {
    const std::string strReply = Ui(c.szBody, ++llId);
    EXPECT_EQ(c.szStatus, Element(strReply, "status")) << c.szBody << strReply;
    EXPECT_EQ(c.szType, Element(strReply, "sortmgrreporttype")) << c.szBody << strReply;
    EXPECT_FALSE(AnotherReplyBefore(llId, llId + 1)) << "one reply per request";
    ++llId;
  }
}

// A model without digital stamps refuses stamp graphics, an existing file
// included: one "fail" each, the request logged, nothing copied.
TEST_F(GuiCommands, AModelWithoutStampsRefusesStampGraphics) {
  testsupport::TempDir tmp;
  const std::string strFile = tmp / "logo.bmp";
  testsupport::WriteFile(strFile, "BM");
  const struct {
    std::string strBody;
    const char* szLog;
  } acase[] = {
      {"\t<stampgraphicadd><stampgraphicfilename>" + strFile + "</stampgraphicfilename></stampgraphicadd>\n",
       "Error adding Stamp Graphic file...(XML=<stampgraphicfilename>"},
      {"\t<stampgraphicdelete><stampgraphicfilename>logo.bmp</stampgraphicfilename></stampgraphicdelete>\n",
       "Error deleting Stamp Graphic file...(XML=<stampgraphicfilename>logo.bmp"},
  };
  long long llId = 10;
  for (const auto& c : acase) {
    const std::string strReply = Ui(c.strBody, ++llId);
    EXPECT_EQ("fail", Element(strReply, "status")) << c.strBody << strReply;
    EXPECT_TRUE(m_services.Log().Has(c.szLog)) << c.szLog;
    EXPECT_FALSE(AnotherReplyBefore(llId, llId + 1)) << "one reply per request";
    ++llId;
  }
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::exists(m_strShared + "/profiles/stamps/logo.bmp", ec));
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
