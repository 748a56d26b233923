// The UI program's registration and reading commands on the simulated duplex
// model: each task is run through the bridge's dispatcher and its reply read
// from the reply buffer; xmllint judges every reply.
#include <gtest/gtest.h>

#include <string>

#include "drv_guidbfixture.h"
#include "drv_guireplytext.h"

namespace {

// Sends each command through Run(Task(...)) and searches the returned text for fragments of the
// report. Many fragments hold the exact newlines and tabs, so a change of layout in a report fails
// these tests as much as a wrong value does. Registration is state that outlasts its task: a test
// registers names first, and a later getvaluesregistered or getregistered in the same test reports
// on them. The last test needs neither bridge nor database and calls the label substitution
// directly.
class UiReports : public DrvGuiDbFixture {};

}  // namespace

// Register itself answers success although one name is unknown and one is empty. The unknown name
// only shows up in the next getvaluesregistered.
TEST_F(UiReports, RegisterListsUnknownNamesAndTheRegisteredValues) {
  std::string strReply = Run(Task("<register><id>colorbrightness</id><id>nosuchthing</id><id>windowtag</id>"
                                  "<id></id></register>"));
  EXPECT_NE(std::string::npos, strReply.find("<status>success</status>"));
  EXPECT_NE(std::string::npos, strReply.find("reply='00000000000000000007'"));

  strReply = Run(Task("<getvaluesregistered/>"));
  EXPECT_TRUE(WellFormed(strReply));
  // The block is matched from its opening to its closing tag, so it also shows that the empty id
  // is not listed as undefined.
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
  // The same command now brings the window report and the range of imagewidth, which were absent
  // or unasked for before the register above.
  strReply = Run(Task("<getregistered/>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_NE(std::string::npos, strReply.find("<reportwindows>\n\t\t<windowid>frontbitonal_00</windowid>\n"));
  EXPECT_NE(std::string::npos, strReply.find("<reportrange>\n\t\t<id>imagewidth</id>"));
  EXPECT_EQ(8, Count(strReply, "<cameratype>")) << "autocolorcontent and background in the four camera bins";
  EXPECT_NE(std::string::npos, strReply.find("<id>lost</id>"));

  // The name "lost" is still registered at this point, so its absence below shows that get keeps
  // its unknown names apart from those of register.
  strReply = Run(Task("<get><name>brightness</name><name>gone</name></get>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_NE(std::string::npos, strReply.find("<reportundefines>\n\t\t<id>gone</id>\n\t</reportundefines>"));
  EXPECT_EQ(std::string::npos, strReply.find("<id>lost</id>"));
}

TEST_F(UiReports, GetValuesSkipsAnUnknownNameBetweenTwoKnownOnes) {
  std::string strReply = Run(Task("<getvalues><id>brightness</id><id>nope</id><id>cameraenable</id></getvalues>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_EQ(1, Count(strReply, "<reportvalues>"));
  // Undefined names would be listed with the same two tabs, so a count of 2 also rules out that
  // "nope" is reported anywhere in that form. The two known names come back under other names than
  // the ones asked for: brightness as colorbrightness, cameraenable as windowenabled.
  EXPECT_EQ(2, Count(strReply, "\t\t<id>"));
  EXPECT_NE(std::string::npos, strReply.find("<id>colorbrightness</id>"));
  EXPECT_NE(std::string::npos, strReply.find("<id>windowenabled</id>\n\t\t<value>true</value>"));
}

// An unknown name gives a failure without any report block, unlike getvalues, which skips it. A
// known name is answered for front and rear, each in bitonal and color.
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
  // Five names more than the row holds, numbered from u0, so that the names dropped are the last
  // ones sent.
  for (int i = 0; i < DB_IDS + 5; i++) strCommands += "<id>u" + std::to_string(i) + "</id>";
  strCommands += "</register>";
  Run(Task(strCommands));
  std::string strReply = Run(Task("<getvaluesregistered/>"));
  EXPECT_EQ(DB_IDS, Count(strReply, "<id>u"));
  // The literals u319 and u320 here and in the log line fit a DB_IDS of 320, where the last name
  // kept has the number DB_IDS - 1. They must change along with that constant.
  EXPECT_NE(std::string::npos, strReply.find("<id>u319</id>"));
  EXPECT_EQ(std::string::npos, strReply.find("<id>u320</id>"));
  EXPECT_TRUE(Log().Has("gui>>> undefined names of bin 2 are full, dropped <u320>"));
}

TEST_F(UiReports, OutsideTextsAreEscapedAndCdataSafe) {
  // A name the UI sent comes back as element content; a text value with a
  // CDATA end in it stays one value.
  Run(Task("<register><id><![CDATA[a<b&c]]></id></register>"));
  std::string strReply = Run(Task("<getvaluesregistered/>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_NE(std::string::npos, strReply.find("<id>a&lt;b&amp;c</id>"));

  CDbDatum::Slot(0, DB_ID_STAMPTEXTMESSAGE1, DB_BIN_MACHINE)->SetAccessQuiet(DB_ACCESS_READWRITE);
  CDbDatum* p = Db().Find(DB_ID_STAMPTEXTMESSAGE1);
  ASSERT_NE(nullptr, p);
  // The characters ]]> would end a CDATA section in the middle of the value, leaving the rest
  // outside it.
  p->SetCurrentStringSimple("x]]>y");
  strReply = Run(Task("<getvalues><id>stamptextmessage1</id></getvalues>"));
  EXPECT_TRUE(WellFormed(strReply));
  // XPath reads the value as a parser sees it, so the check holds however the writer splits or
  // escapes the text. The newline at the end belongs to the tool's output, not to the value.
  if (HaveXmllint()) {
    EXPECT_EQ("x]]>y\n", XPath(strReply, "string(//reportvalues/value)"));
  }
}

TEST_F(UiReports, RangeLabelsWalkTheDefaultRangeAndEndOnABadStep) {
  CDbDatum* p = Db().FindFromName(DB_BIN_BITONAL_FRONT, "contrast");
  ASSERT_NE(nullptr, p);
  // The labels run from the minimum in steps up to the maximum: 0 to 10 by 5 gives 0, 5 and 10,
  // while 0 to 9 by 5 stops at 5 because 10 lies beyond the end. A step of zero or below gives no
  // labels, not even one for the minimum, and the walk must still end.
  const struct {
    int iMin, iMax, iStep;
    std::vector<std::string> vecLabels;
  } acase[] = {{0, 10, 5, {"range_contrast_0", "range_contrast_5", "range_contrast_10"}},
               {0, 9, 5, {"range_contrast_0", "range_contrast_5"}},
               {3, 3, 0, {}},
               {0, 10, -5, {}}};
  for (const auto& c : acase) {
    ASSERT_EQ(DB_STS_SUCCESS, Db().RangeSetDefault(p, c.iMin, c.iMin, c.iMax, c.iStep));
    std::string strReply = Run(Task("<getlabels><label>range_contrast</label></getlabels>"));
    EXPECT_TRUE(WellFormed(strReply));
    EXPECT_NE(std::string::npos, strReply.find("<label>range_contrast</label>\n\t\t<text><![CDATA[]]></text>"));
    // The one extra label is range_contrast itself, which is answered with an empty text. The
    // first row thus counts 4 labels and the rows with a bad step count 1.
    EXPECT_EQ((int)c.vecLabels.size() + 1, Count(strReply, "<label>")) << c.iStep;
    for (const std::string& str : c.vecLabels)
      EXPECT_NE(std::string::npos, strReply.find("<label>" + str + "</label>")) << str;
  }
}

// Only the first conversion of the wanted letter is replaced. Any other percent sign is copied as
// plain text, so "%s %s %n %d" with "M" becomes "M %s %n %d", and a lone percent sign at the end
// survives. The value is passed as text even for 'd'.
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
  // Eight bytes leave room for seven characters and the terminator, so the value is cut after "a
  // long " and the rest of the format is lost.
  char szSmall[8] = "";
  DrvGuiSubstituteOne(szSmall, sizeof(szSmall), "%s and more", 's', "a long value");
  EXPECT_STREQ("a long ", szSmall);
}
