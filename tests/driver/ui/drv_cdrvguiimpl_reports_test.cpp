// The UI program's registration and reading commands on the simulated duplex
// model: each task is run through the bridge's dispatcher and its reply read
// from the reply buffer; xmllint judges every reply.
#include <gtest/gtest.h>

#include <string>

#include "db_cdatabase.h"
#include "db_rulesmodel.h"
#include "db_testdb.h"
#include "drv_cdrvguiimpl.h"
#include "drv_guireplytext.h"
#include "os_cosxml.h"
#include "testsupport.h"

namespace {

// A fresh bridge for each test over one configured model for the suite
// (configuring it is the slow part), with the dispatcher's task walk.
class UiReports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pdb = new DbTestDatabase(0, true);
    s_blConfigured = DbRulesConfigure(s_pdb->Db(), DbRulesModel{});
  }
  static void TearDownTestSuite() {
    delete s_pdb;
    s_pdb = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_blConfigured);
    m_pbridge = new CDrvGuiImpl(&s_pdb->Db(), nullptr, nullptr, "/nonexistent/scanpanel");
  }
  void TearDown() override { delete m_pbridge; }

  // Runs one task text through the dispatcher; the reply of its last command.
  std::string Run(const std::string& a_strTask) {
    COsXml osxml;
    EXPECT_EQ(OS_STS_SUCCESS, osxml.DocumentLoad(a_strTask.c_str()));
    EXPECT_TRUE(m_pbridge->DispatchTask(&osxml));
    return m_pbridge->GetDispatcherReply();
  }
  static std::string Task(const std::string& a_strCommands) {
    return "<task id='7' reply='0'>" + a_strCommands + "</task>";
  }
  // xmllint's verdict on a reply (true when xmllint is absent).
  static bool WellFormed(const std::string& a_strReply) {
    if (testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") != 0) return true;
    testsupport::TempDir tmp;
    testsupport::WriteFile(tmp / "reply.xml", a_strReply);
    std::string strOut;
    int iSts = testsupport::RunArgv({"xmllint", "--noout", tmp / "reply.xml"}, &strOut);
    if (iSts) ADD_FAILURE() << strOut << "\n" << a_strReply;
    return iSts == 0;
  }
  // The text of an XPath over a reply, as xmllint reads it ("" without xmllint).
  static std::string XPath(const std::string& a_strReply, const std::string& a_strPath) {
    if (testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") != 0) return "";
    testsupport::TempDir tmp;
    testsupport::WriteFile(tmp / "reply.xml", a_strReply);
    std::string strOut;
    testsupport::RunArgv({"xmllint", "--xpath", a_strPath, tmp / "reply.xml"}, &strOut);
    return strOut;
  }
  static int Count(const std::string& a_str, const std::string& a_strPart) {
    int n = 0;
    for (size_t i = a_str.find(a_strPart); i != std::string::npos; i = a_str.find(a_strPart, i + 1)) n++;
    return n;
  }

  static DbTestDatabase* s_pdb;
  static bool s_blConfigured;
  CDrvGuiImpl* m_pbridge = nullptr;
};
DbTestDatabase* UiReports::s_pdb = nullptr;
bool UiReports::s_blConfigured = false;

}  // namespace

TEST_F(UiReports, RegisterListsUnknownNamesAndTheRegisteredValues) {
  std::string strReply = Run(Task("<register><id>colorbrightness</id><id>nosuchthing</id><id>windowtag</id>"
                                  "<id></id></register>"));
  EXPECT_NE(std::string::npos, strReply.find("<status>success</status>"));
  EXPECT_NE(std::string::npos, strReply.find("reply='00000000000000000007'"));

  strReply = Run(Task("<getvaluesregistered/>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_NE(std::string::npos, strReply.find("<reportundefines>\n\t\t<id>nosuchthing</id>\n\t</reportundefines>"));
  EXPECT_NE(std::string::npos, strReply.find("\t\t<id>colorbrightness</id>\n\t\t<value>0</value>\n"));
  EXPECT_NE(std::string::npos, strReply.find("\t\t<id>windowtag</id>\n\t\t<value>frontbitonal_00</value>\n"));
  EXPECT_NE(std::string::npos, strReply.find("<id>colorbrightness</id>\n\t\t<access>"));
}

TEST_F(UiReports, TheFullStateReportFollowsRegistrationAndGetListsOnlyItsOwnUnknownNames) {
  // Before any register: no window report, no all-camera-window values.
  std::string strReply = Run(Task("<getregistered/>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_EQ(std::string::npos, strReply.find("reportwindows"));
  EXPECT_EQ(std::string::npos, strReply.find("reportallcamerawindowvalues"));

  Run(Task("<register><id>windowtag</id><id>imagewidth</id><id>lost</id></register>"));
  strReply = Run(Task("<getregistered/>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_NE(std::string::npos, strReply.find("<reportwindows>\n\t\t<windowid>frontbitonal_00</windowid>\n"));
  EXPECT_NE(std::string::npos, strReply.find("<reportrange>\n\t\t<id>imagewidth</id>"));
  EXPECT_EQ(8, Count(strReply, "<cameratype>")) << "autocolorcontent and background in the four camera bins";
  EXPECT_NE(std::string::npos, strReply.find("<id>lost</id>"));

  strReply = Run(Task("<get><name>brightness</name><name>gone</name></get>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_NE(std::string::npos, strReply.find("<reportundefines>\n\t\t<id>gone</id>\n\t</reportundefines>"));
  EXPECT_EQ(std::string::npos, strReply.find("<id>lost</id>"));
}

TEST_F(UiReports, GetValuesSkipsAnUnknownNameBetweenTwoKnownOnes) {
  std::string strReply = Run(Task("<getvalues><id>brightness</id><id>nope</id><id>cameraenable</id></getvalues>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_EQ(1, Count(strReply, "<reportvalues>"));
  EXPECT_EQ(2, Count(strReply, "\t\t<id>"));
  EXPECT_NE(std::string::npos, strReply.find("<id>colorbrightness</id>"));
  EXPECT_NE(std::string::npos, strReply.find("<id>windowenabled</id>\n\t\t<value>true</value>"));
}

TEST_F(UiReports, GetAllCameraWindowValuesOfAnUnknownLexiconFails) {
  std::string strReply = Run(Task("<getallcamerawindowvalues><id>unknown</id></getallcamerawindowvalues>"));
  EXPECT_NE(std::string::npos, strReply.find("<status>fail</status>"));
  EXPECT_EQ(std::string::npos, strReply.find("reportallcamerawindowvalues"));

  strReply = Run(Task("<getallcamerawindowvalues><id>colorbrightness</id></getallcamerawindowvalues>"));
  EXPECT_TRUE(WellFormed(strReply));
  for (const char* sz : {"<cameratype>front</cameratype>\n\t\t<windowtype>bitonal</windowtype>",
                         "<cameratype>rear</cameratype>\n\t\t<windowtype>bitonal</windowtype>",
                         "<cameratype>front</cameratype>\n\t\t<windowtype>color</windowtype>",
                         "<cameratype>rear</cameratype>\n\t\t<windowtype>color</windowtype>"})
    EXPECT_NE(std::string::npos, strReply.find(sz)) << sz;
}

TEST_F(UiReports, UndefinedNamesBeyondTheRowAreDroppedWithALogLine) {
  std::string strCommands = "<register>";
  for (int i = 0; i < DB_IDS + 5; i++) strCommands += "<id>u" + std::to_string(i) + "</id>";
  strCommands += "</register>";
  Run(Task(strCommands));
  std::string strReply = Run(Task("<getvaluesregistered/>"));
  EXPECT_EQ(DB_IDS, Count(strReply, "<id>u"));
  EXPECT_NE(std::string::npos, strReply.find("<id>u319</id>"));
  EXPECT_EQ(std::string::npos, strReply.find("<id>u320</id>"));
  EXPECT_TRUE(s_pdb->Services().Log().Has("gui>>> undefined names of bin 2 are full, dropped <u320>"));
}

TEST_F(UiReports, OutsideTextsAreEscapedAndCdataSafe) {
  // A name the UI sent comes back as element content; a text value with a
  // CDATA end in it stays one value.
  Run(Task("<register><id><![CDATA[a<b&c]]></id></register>"));
  std::string strReply = Run(Task("<getvaluesregistered/>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_NE(std::string::npos, strReply.find("<id>a&lt;b&amp;c</id>"));

  CDbDatum::Slot(0, DB_ID_STAMPTEXTMESSAGE1, DB_BIN_MACHINE)->SetAccessQuiet(DB_ACCESS_READWRITE);
  CDbDatum* p = s_pdb->Db().Find(DB_ID_STAMPTEXTMESSAGE1);
  ASSERT_NE(nullptr, p);
  p->SetCurrentStringSimple("x]]>y");
  strReply = Run(Task("<getvalues><id>stamptextmessage1</id></getvalues>"));
  EXPECT_TRUE(WellFormed(strReply));
  if (!XPath(strReply, "/").empty()) {
    EXPECT_EQ("x]]>y\n", XPath(strReply, "string(//reportvalues/value)"));
  }
}

TEST_F(UiReports, RangeLabelsWalkTheDefaultRangeAndEndOnABadStep) {
  CDbDatum* p = s_pdb->Db().FindFromName(DB_BIN_BITONAL_FRONT, "contrast");
  ASSERT_NE(nullptr, p);
  const struct {
    int iMin, iMax, iStep;
    std::vector<std::string> vecLabels;
  } acase[] = {{0, 10, 5, {"range_contrast_0", "range_contrast_5", "range_contrast_10"}},
               {0, 9, 5, {"range_contrast_0", "range_contrast_5"}},
               {3, 3, 0, {}},
               {0, 10, -5, {}}};
  for (const auto& c : acase) {
    ASSERT_EQ(DB_STS_SUCCESS, s_pdb->Db().RangeSetDefault(p, c.iMin, c.iMin, c.iMax, c.iStep));
    std::string strReply = Run(Task("<getlabels><label>range_contrast</label></getlabels>"));
    EXPECT_TRUE(WellFormed(strReply));
    EXPECT_NE(std::string::npos, strReply.find("<label>range_contrast</label>\n\t\t<text><![CDATA[]]></text>"));
    EXPECT_EQ((int)c.vecLabels.size() + 1, Count(strReply, "<label>")) << c.iStep;
    for (const std::string& str : c.vecLabels)
      EXPECT_NE(std::string::npos, strReply.find("<label>" + str + "</label>")) << str;
  }
}

TEST(UiReplyText, ALabelFormatFillsOnlyItsOneConversion) {
  const struct {
    const char* szFormat;
    char c;
    const char* szValue;
    const char* szExpect;
  } acase[] = {{"%s Scanner", 's', "Model", "Model Scanner"},
               {"%s %s %n %d", 's', "M", "M %s %n %d"},
               {"(c) %d %s", 'd', "2021", "(c) 2021 %s"},
               {"no conversion %", 's', "M", "no conversion %"},
               {"100%", 'd', "1", "100%"}};
  for (const auto& c : acase) {
    char sz[64];
    DrvGuiSubstituteOne(sz, sizeof(sz), c.szFormat, c.c, c.szValue);
    EXPECT_STREQ(c.szExpect, sz) << c.szFormat;
  }
  char szSmall[8] = "";
  DrvGuiSubstituteOne(szSmall, sizeof(szSmall), "%s and more", 's', "a long value");
  EXPECT_STREQ("a long ", szSmall);
}
