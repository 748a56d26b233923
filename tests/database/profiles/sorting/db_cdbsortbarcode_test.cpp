// Tests of the barcode sorting feature through the sort manager: groups and
// rules numbered by position, the access words of the lists, the sortmgr
// commands on groups and rules with their undo, profile copies and the forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_cdbsortbarcode.h"
#include "db_cdbsortbarcoderule.h"
#include "db_cdbsortbarcoderulegroup.h"
#include "db_sortfixture.h"

namespace {

// The pocket values are a macro because adjacent string literals join at compile time, which lets
// the same list sit inside both announcement blocks below. It is undefined again after the second
// one.
#define POCKETS "<value>uppertray</value><value>lowertray</value><value>rearexit</value>"
// The limits and allowed values the feature is announced with in SetUp. The group count range has
// to stay the first range with a maximum of 4, because TooManyGroupsKeepTheOldConfiguration lowers
// the first "<rangemax>4" it finds.
const char kBarcodeBlock[] =
    "<range><id>sortbarcoderulegroupcount</id><rangemin>1</rangemin><rangemax>4</rangemax></range>"
    "<range><id>sortbarcoderulecount</id><rangemin>1</rangemin><rangemax>4</rangemax></range>"
    "<range><id>sortbarcodelength</id><rangemin>1</rangemin><rangemax>40</rangemax></range>"
    "<range><id>sortbarcodefollowingcount</id><rangemin>1</rangemin><rangemax>99</rangemax></range>"
    "<enum><id>sortbarcodetype</id><value>any1d</value><value>nonedetected</value><value>code128</value>"
    "<value>qrcode</value></enum>"
    "<enum><id>sortbarcodecomparemode</id><value>none</value><value>number</value><value>string</value></enum>"
    "<enum><id>sortbarcodecomparemodenumber</id><value>equal</value><value>lessthan</value></enum>"
    "<enum><id>sortbarcodecomparemodestring</id><value>equal</value><value>contains</value></enum>"
    "<enum><id>sortbarcodelengthmode</id><value>any</value><value>equal</value><value>between</value></enum>"
    "<enum><id>sortbarcodepaperdestination</id>" POCKETS "</enum>"
    "<enum><id>sortbarcodefollowingmode</id><value>none</value><value>some</value><value>between</value>"
    "<value>all</value></enum>";
const char kMultifeedBlock[] = "<enum><id>sortmultifeedpaperdestination</id>" POCKETS "</enum>";
#undef POCKETS

// The stored form ends in a newline, while the text from Get with DB_SORTER_DATATYPE_DEFAULT is
// expected without it, so the first test spells that one out separately.
const char kPlainDefault[] =
    "<sortbarcodeconfig>\n\t<sortbarcodeenable>false</sortbarcodeenable>\n"
    "\t<sortbarcodeuserotatedimage>false</sortbarcodeuserotatedimage>\n</sortbarcodeconfig>\n";

// A rule element: its id (when given) and its values as elements.
std::string Rule(const std::string& a_strValues = "", const std::string& a_strId = "") {
  // An empty id leaves the sortmgrid element out altogether, as for a new rule. With an id and no
  // values, the result is a bare reference to an existing rule.
  return "<sortbarcoderule>" + (a_strId.empty() ? "" : "<sortmgrid>" + a_strId + "</sortmgrid>") + a_strValues +
         "</sortbarcoderule>";
}
std::string Group(const std::string& a_strPocket, const std::string& a_strRules = "", const std::string& a_strId = "") {
  // The pocket element is written even when a_strPocket is empty, so Group("", "", "1") names
  // group 1 and carries an empty pocket. Tests that must not send a pocket write the group element
  // by hand.
  return "<sortbarcoderulegroup>" + (a_strId.empty() ? "" : "<sortmgrid>" + a_strId + "</sortmgrid>") +
         "<sortbarcodepaperdestination>" + a_strPocket + "</sortbarcodepaperdestination>" + a_strRules +
         "</sortbarcoderulegroup>";
}
// The enable word goes in as given, which lets a test send a word that is neither "true" nor
// "false".
std::string Config(const std::string& a_strGroups, const char* a_szEnable = "true") {
  return std::string("<sortbarcodeconfig><sortbarcodeenable>") + a_szEnable + "</sortbarcodeenable>" + a_strGroups +
         "</sortbarcodeconfig>";
}
std::string Wrap(const char* a_szCommand, const std::string& a_str) {
  return std::string("<") + a_szCommand + ">" + a_str + "</" + a_szCommand + ">";
}

// The text of the first element of that name after position a_i ("<absent>" without one).
std::string ElementAfter(const std::string& a_str, const std::string& a_strName, size_t a_i = 0) {
  // The closing bracket is part of the search, so "sortmgraccessmove" does not match
  // "<sortmgraccessmoveup>". A start position of npos finds nothing and gives "<absent>", so a
  // failed earlier find shows up as a failed comparison and not as an exception.
  const size_t b = a_str.find("<" + a_strName + ">", a_i);
  if (b == std::string::npos) return "<absent>";
  // The 2 covers the two angle brackets. For "access" found at position 10, the content starts at
  // 10 + 6 + 2 = 18.
  const size_t c = b + a_strName.size() + 2;
  return a_str.substr(c, a_str.find("</" + a_strName + ">", c) - c);
}

class DbSortBarcodeTest : public DbSortFixture {
 protected:
  // The base SetUp comes first because m_db is used right after it. Announce comes last, and it
  // fills m_pbarcode for the test body.
  void SetUp() override {
    DbSortFixture::SetUp();
    CDbConfig* p = m_db->GetDbConfig();
    p->RangeSetMin("barcodecount", 1, DB_CONFIGTARGET_ADF);
    p->RangeSetMax("barcodecount", 4, DB_CONFIGTARGET_ADF);
    for (const char* sz : {"horizontal", "vertical", "horizontalandvertical"})
      p->EnumAdd("barcodesearchmode", sz, DB_CONFIGTARGET_ADF);
    for (const char* sz : {"entiredocument", "partialdocument"}) p->EnumAdd("barcodesearcharea", sz, DB_CONFIGTARGET_ADF);
    p->RangeSetMax("sheetwidth", 14400, DB_CONFIGTARGET_COMMON);
    p->RangeSetMax("sheetheight", 40800, DB_CONFIGTARGET_COMMON);
    Announce(kBarcodeBlock);
  }
  // Can be called again in the middle of a test to change the limits. The feature pointer is
  // fetched anew each time, and the multifeed feature is announced alongside with the same
  // pockets.
  void Announce(const std::string& a_strBarcode) {
    DbSortFixture::Announce({{"sortbarcode", a_strBarcode}, {"sortmultifeed", kMultifeedBlock}});
    m_pbarcode = static_cast<CDbSortBarcode*>(m_pdbsorter->GetFeature(DB_SORTER_FEATURE_BARCODE));
    // ASSERT_NE returns from this function alone, not from its caller. When it fails during SetUp,
    // googletest skips the test body, so no test starts with a null feature.
    ASSERT_NE(m_pbarcode, nullptr);
  }
  // Returns the reply to the command. The tests read "<null>" as a refusal, which differs from the
  // empty text they expect from a cancelled end.
  std::string Set(const std::string& a_strGroups) { return Send(Wrap("sortmgrset", Config(a_strGroups))); }
  // The base name must be spelled out, since this version without arguments hides the one in
  // DbSortFixture that takes a feature.
  std::string Plain() { return DbSortFixture::Plain(DB_SORTER_FEATURE_BARCODE); }
  std::string Report() { return DbSortFixture::Report(DB_SORTER_FEATURE_BARCODE); }
  // The pockets of the groups in list order, with their ids checked against their places.
  std::vector<std::string> Pockets() {
    // The pockets are read from the stored XML and the ids from the group objects, so both views
    // are checked at once. A wrong id is recorded as a failure of the calling test, but the list
    // is still returned.
    std::vector<std::string> vec;
    const std::string strPlain = Plain();
    for (int i = 0; i < m_pbarcode->GetRuleGroupCount(); i++) {
      char sz[16];
      // Ids are positions written in hexadecimal: the third group is "2", and an eleventh would be
      // "a". Sixteen characters hold any 32-bit int in this form.
      snprintf(sz, sizeof sz, "%x", i);
      EXPECT_STREQ(m_pbarcode->GetRuleGroup(i)->GetSortMgrId(), sz);
    }
    // Searching on from i + 1 steps past the element just read, so each one is taken once. The
    // pocket for following sheets has a different element name and is not picked up.
    for (size_t i = strPlain.find("<sortbarcodepaperdestination>"); i != std::string::npos;
         i = strPlain.find("<sortbarcodepaperdestination>", i + 1))
      vec.push_back(ElementAfter(strPlain, "sortbarcodepaperdestination", i));
    return vec;
  }

  // Borrowed from the sorter and never deleted here. It is set by Announce.
  CDbSortBarcode* m_pbarcode = nullptr;
};

using Pocketlist = std::vector<std::string>;

}  // namespace

TEST_F(DbSortBarcodeTest, TheDefaultConfigurationIsTheFourLines) {
  EXPECT_EQ(Plain(), kPlainDefault);
  EXPECT_STREQ(m_pbarcode->Get(DB_SORTER_DATATYPE_DEFAULT),
               "<sortbarcodeconfig>\n\t<sortbarcodeenable>false</sortbarcodeenable>\n"
               "\t<sortbarcodeuserotatedimage>false</sortbarcodeuserotatedimage>\n</sortbarcodeconfig>");
  // Both maxima come from the ranges in kBarcodeBlock.
  EXPECT_EQ(m_pbarcode->GetMaxRuleGroups(), 4);
  EXPECT_EQ(m_pbarcode->GetMaxRulesPerGroup(), 4);
  // Sending the configuration to the scanner sends every feature in order.
  const std::string strAll = SortTake(m_pdbsorter->GetAll(DB_SORTER_DATATYPE_CURRENT, false));
  // Position 0 means the barcode configuration leads the combined text. The multifeed one only has
  // to appear somewhere in it.
  EXPECT_EQ(strAll.find(kPlainDefault), 0u) << strAll;
  EXPECT_NE(strAll.find("<sortmultifeedconfig>"), std::string::npos);
}

TEST_F(DbSortBarcodeTest, ThreeGroupsAreNumberedAndTheEndsCannotMoveOut) {
  // Only the middle group has a rule, and its type code128 is what the report must later show as
  // the readable text "Code 128".
  ASSERT_NE(Set(Group("uppertray") + Group("lowertray", Rule("<sortbarcodetype>code128</sortbarcodetype>")) +
                Group("rearexit")),
            "<null>");
  EXPECT_EQ(Pockets(), (Pocketlist{"uppertray", "lowertray", "rearexit"}));
  const std::string strReport = Report();
  // After a set, the last group is the selected one: three groups have the ids 0, 1 and 2.
  EXPECT_EQ(ElementAfter(strReport, "sortmgridselected"), "2") << strReport;
  EXPECT_EQ(ElementAfter(strReport, "sortmgraccessmove"), "enabled");
  // These positions are the starting points for ElementAfter, so each access word below is the
  // first one after its own group's id. The first group may only move down and the last only up.
  const size_t i0 = strReport.find("<sortmgrid>0</sortmgrid>"), i2 = strReport.find("<sortmgrid>2</sortmgrid>");
  ASSERT_NE(i0, std::string::npos);
  ASSERT_NE(i2, std::string::npos);
  EXPECT_EQ(ElementAfter(strReport, "sortmgraccessmoveup", i0), "disabled");
  EXPECT_EQ(ElementAfter(strReport, "sortmgraccessmovedown", i0), "enabled");
  EXPECT_EQ(ElementAfter(strReport, "sortmgraccessmoveup", i2), "enabled");
  EXPECT_EQ(ElementAfter(strReport, "sortmgraccessmovedown", i2), "disabled");
  EXPECT_NE(strReport.find("Code 128"), std::string::npos);
  EXPECT_NE(strReport.find("All Until This Criteria"), std::string::npos);
  EXPECT_TRUE(SortWellFormed({strReport, Plain()}));
  // The stored form reloads to itself.
  const std::string strPlain = Plain();
  // The text is wrapped directly and not passed to Set, because Plain already includes the
  // enclosing sortbarcodeconfig element.
  ASSERT_NE(Send(Wrap("sortmgrset", strPlain)), "<null>");
  EXPECT_EQ(Plain(), strPlain);
}

TEST_F(DbSortBarcodeTest, CommandsOnGroupsAndRules) {
  const std::string strRule = Rule("<sortbarcodetype>qrcode</sortbarcodetype>");
  // Only the middle group has rules, two of them, so the rule count at place 1 tells which group
  // stands there: 2 when nothing changed, 1 after a rule was deleted, 0 when another group took
  // the place.
  const std::string strThree = Group("uppertray") + Group("lowertray", strRule + strRule) + Group("rearexit");
  // One command run against the three-group list. blReply tells whether a reply other than
  // "<null>" is expected, iRulesOfGroup1 is the rule count at place 1 afterwards, and a null szLog
  // skips the log check.
  struct Case {
    const char* szWhat;
    std::string strCommand;
    bool blReply;
    Pocketlist pockets;
    int iRulesOfGroup1;
    const char* szLog;
  };
  // Valid group ids here are 0 to 2, so 3 is the first one past the list. Moving group 0 down
  // swaps uppertray with lowertray, which puts the group without rules at place 1 and makes the
  // expected count 0. The over-long rule id has the numeric value 1, a rule that does exist, so
  // its length is what sets it apart.
  const Case acase[] = {
      {"deleting the middle group", Wrap("sortmgrdelete", Config(Group("", "", "1"))), true,
       {"uppertray", "rearexit"}, 0, nullptr},
      {"a delete of no group", Wrap("sortmgrdelete", Config(Group("", "", "7"))), false,
       {"uppertray", "lowertray", "rearexit"}, 2, "Couldn't find the Rule Group to Delete. Rule Group ID=7..."},
      {"deleting a rule", Wrap("sortmgrdelete", Config("<sortbarcoderulegroup><sortmgrid>1</sortmgrid>" +
                                                       Rule("", "0") + "</sortbarcoderulegroup>")),
       true, {"uppertray", "lowertray", "rearexit"}, 1, nullptr},
      {"moving group 0 down", Wrap("sortmgrmovedown", Config(Group("", "", "0"))), true,
       {"lowertray", "uppertray", "rearexit"}, 0, nullptr},
      {"moving group 0 up", Wrap("sortmgrmoveup", Config(Group("", "", "0"))), false,
       {"uppertray", "lowertray", "rearexit"}, 2, "Error Moving Rule Group ('Sort by barcode')...1"},
      {"moving the last group down", Wrap("sortmgrmovedown", Config(Group("", "", "2"))), false,
       {"uppertray", "lowertray", "rearexit"}, 2, nullptr},
      {"two features in an add", Wrap("sortmgraddbegin", Config(Group("uppertray")) + "<sortmultifeedconfig/>"),
       false, {"uppertray", "lowertray", "rearexit"}, 2,
       "Illegal XML encountered for <sortmgraddbegin>. Only 1 feature allowed..."},
      // Only exactly "true" cancels.
      {"a delete cancelled", Wrap("sortmgrdelete", "<cancel>true</cancel>" + Config(Group("", "", "1"))), true,
       {"uppertray", "lowertray", "rearexit"}, 2, nullptr},
      {"a delete with a cancel of TRUE", Wrap("sortmgrdelete", "<cancel>TRUE</cancel>" + Config(Group("", "", "1"))),
       true, {"uppertray", "rearexit"}, 0, nullptr},
      {"an unknown command", Wrap("sortmgrfrobnicate", Config("")), false, {"uppertray", "lowertray", "rearexit"},
       2, "Command not recognized..."},
      {"a change of a group past the list", Wrap("sortmgrchangebegin", Config(Group("", "", "3"))), false,
       {"uppertray", "lowertray", "rearexit"}, 2, "Couldn't find the Rule Group."},
      {"a change of an over-long rule id",
       Wrap("sortmgrchangebegin", Config("<sortbarcoderulegroup><sortmgrid>1</sortmgrid>" +
                                         Rule("", "0000000000000000000000001") + "</sortbarcoderulegroup>")),
       false, {"uppertray", "lowertray", "rearexit"}, 2, nullptr},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // Every case starts by setting the full list again, so the deletes and moves of earlier rows
    // do not carry over.
    ASSERT_NE(Set(strThree), "<null>");
    const std::string strReply = Send(c.strCommand);
    EXPECT_EQ(strReply != "<null>", c.blReply) << strReply;
    EXPECT_EQ(Pockets(), c.pockets);
    CDbSortBarcodeRuleGroup* pgroup = m_pbarcode->GetRuleGroup(1);
    // A missing group counts as zero rules, which avoids using a null pointer if the list ever
    // came out too short.
    EXPECT_EQ(pgroup ? pgroup->GetRuleCount() : 0, c.iRulesOfGroup1);
    // No row may leave an edit open. This matters most for the refused add and change begins,
    // which are never followed by an end.
    EXPECT_EQ(m_pdbsorter->GetEditInProgress(), 0);
    if (c.szLog) {
      EXPECT_TRUE(Logged(c.szLog));
    }
    if (c.blReply) {
      EXPECT_TRUE(SortWellFormed({strReply}));
    }
  }
  // Deleting the middle group selects the one that moved into its place.
  ASSERT_NE(Set(strThree), "<null>");
  // rearexit slides from place 2 to place 1, so the selection stays at 1 although it now means
  // another group.
  ASSERT_NE(Send(Wrap("sortmgrdelete", Config(Group("", "", "1")))), "<null>");
  EXPECT_EQ(ElementAfter(Report(), "sortmgridselected"), "1");
}

TEST_F(DbSortBarcodeTest, TooManyGroupsKeepTheOldConfiguration) {
  std::string strBlock = kBarcodeBlock;
  // "<rangemax>4" is 11 characters long, and only its first occurrence, the group count, is
  // replaced. The rule count keeps its maximum of 4.
  strBlock.replace(strBlock.find("<rangemax>4"), 11, "<rangemax>2");
  Announce(strBlock);
  ASSERT_NE(Set(Group("lowertray")), "<null>");
  const std::string strBefore = Plain();
  // Three groups against a limit of 2. The first two would fit, but none of them may be kept: the
  // single lowertray group has to survive unchanged.
  EXPECT_EQ(Set(Group("uppertray") + Group("uppertray") + Group("rearexit")), "<null>");
  EXPECT_TRUE(Logged("Too many Sort BarcodeRule Groups. We already have <2>..."));
  EXPECT_EQ(Plain(), strBefore);
  // A later inquiry that allows more makes room.
  Announce(kBarcodeBlock);
  // The same three groups that were refused above now pass, so the new limit takes effect without
  // building the sorter again.
  EXPECT_NE(Set(Group("uppertray") + Group("uppertray") + Group("rearexit")), "<null>");
}

// An add creates the group or rule at once; a cancelled end takes it away
// again through the document's elements, and commits nothing else.
TEST_F(DbSortBarcodeTest, ACancelledAddRemovesWhatTheAddMade) {
  ASSERT_NE(Set(Group("uppertray", Rule())), "<null>");
  const std::string strBefore = Plain();
  std::string strReply = Send(Wrap("sortmgraddbegin", Config(Group("rearexit"), "true")));
  ASSERT_NE(strReply, "<null>");
  // The new group goes to the end of the list and gets id 1, which is why the reply must not
  // contain id 0.
  EXPECT_EQ(Pockets(), (Pocketlist{"uppertray", "rearexit"}));
  // The add's report holds the new group alone.
  EXPECT_EQ(strReply.find("<sortmgrid>0</sortmgrid>"), std::string::npos) << strReply;
  EXPECT_TRUE(SortWellFormed({strReply}));
  // A cancelled end answers with empty text, not "<null>". The group element carries no id, and
  // the group that was just added is still the one removed.
  EXPECT_EQ(Send(Wrap("sortmgraddend", "<cancel>true</cancel>" + Config(Group("")))), "");
  EXPECT_EQ(m_pdbsorter->GetReportMode(), SORTER_REPORTMODE_EMPTY);
  EXPECT_EQ(Plain(), strBefore);
  // A rule added to group 0, then cancelled.
  const std::string strRuleAdd = "<sortbarcoderulegroup><sortmgrid>0</sortmgrid>" +
                                 Rule("<sortbarcodetype>qrcode</sortbarcodetype>") + "</sortbarcoderulegroup>";
  // The wrapper is written by hand because Config would also send an enable value, and this
  // command should carry nothing but the rule.
  strReply = Send(Wrap("sortmgraddbegin", "<sortbarcodeconfig>" + strRuleAdd + "</sortbarcodeconfig>"));
  ASSERT_NE(strReply, "<null>");
  // One rule from the initial set plus the added one. The count already rises at the begin, before
  // any end is sent.
  EXPECT_EQ(m_pbarcode->GetRuleGroup(0)->GetRuleCount(), 2);
  EXPECT_EQ(Send(Wrap("sortmgraddend", "<cancel>true</cancel><sortbarcodeconfig>" + strRuleAdd +
                                           "</sortbarcodeconfig>")),
            "");
  EXPECT_EQ(m_pbarcode->GetRuleGroup(0)->GetRuleCount(), 1);
  EXPECT_EQ(Plain(), strBefore);
  // Not cancelled, the add stays.
  ASSERT_NE(Send(Wrap("sortmgraddbegin", "<sortbarcodeconfig>" + strRuleAdd + "</sortbarcodeconfig>")), "<null>");
  // The end repeats the rule element, yet the count stays at 2: the end confirms the add and does
  // not create a third rule.
  ASSERT_NE(Send(Wrap("sortmgraddend", "<sortbarcodeconfig>" + strRuleAdd + "</sortbarcodeconfig>")), "<null>");
  EXPECT_EQ(m_pbarcode->GetRuleGroup(0)->GetRuleCount(), 2);
  EXPECT_NE(Plain(), strBefore);
}

// A refused compare number during a change is a warning: the old value
// is reported back and stays.
TEST_F(DbSortBarcodeTest, ATenDigitCompareNumberIsAWarning) {
  // The compare mode is set to number together with the value, so that 42 is part of the stored
  // form checked at the end.
  ASSERT_NE(Set(Group("uppertray", Rule("<sortbarcodecomparemode>number</sortbarcodecomparemode>"
                                        "<sortbarcodecomparenumber>42</sortbarcodecomparenumber>"))),
            "<null>");
  // The group element is deliberately left open. Both users of this text append the closing tag
  // themselves.
  const std::string strRuleRef = "<sortbarcoderulegroup><sortmgrid>0</sortmgrid>" + Rule("", "0");
  ASSERT_NE(Send(Wrap("sortmgrchangebegin", "<sortbarcodeconfig>" + strRuleRef +
                                                "</sortbarcoderulegroup></sortbarcodeconfig>")),
            "<null>");
  const std::string strReply = Send(Wrap(
      "sortmgrsettingchanged", "<sortbarcodeconfig>" + std::string("<sortbarcoderulegroup><sortmgrid>0</sortmgrid>") +
                                   Rule("<sortbarcodecomparenumber>1234567890</sortbarcodecomparenumber>", "0") +
                                   "</sortbarcoderulegroup></sortbarcodeconfig>"));
  ASSERT_NE(strReply, "<null>");
  // A warning is not a refusal: the reply above is a real report, and the bad argument is only
  // visible through the command warning and the log.
  EXPECT_EQ(m_pdbsorter->GetCommandWarning(), DB_SORTER_WARNING_BADARG);
  EXPECT_TRUE(Logged("Invalid Value for 'sortbarcodecomparenumber'...<1234567890>. Reverting to previous value..."));
  // The report names each setting by its id, so the search for valuecurrent starts there.
  // Otherwise it could return the value of some other setting.
  const size_t i = strReply.find("<id>sortbarcodecomparenumber</id>");
  ASSERT_NE(i, std::string::npos) << strReply;
  EXPECT_EQ(ElementAfter(strReply, "valuecurrent", i), "<![CDATA[42]]>");
  // Only what changed is reported.
  EXPECT_EQ(strReply.find("<id>sortbarcodetype</id>"), std::string::npos) << strReply;
  EXPECT_TRUE(SortWellFormed({strReply}));
  ASSERT_NE(Send(Wrap("sortmgrchangeend", "<sortbarcodeconfig>" + strRuleRef +
                                              "</sortbarcoderulegroup></sortbarcodeconfig>")),
            "<null>");
  // The change was ended normally, not cancelled, so 42 is here because the refused number never
  // replaced it, not because a backup was restored.
  EXPECT_NE(Plain().find("<sortbarcodecomparenumber>42</sortbarcodecomparenumber>"), std::string::npos) << Plain();
}

TEST_F(DbSortBarcodeTest, ACancelledChangeBringsTheGroupBack) {
  ASSERT_NE(Set(Group("uppertray") + Group("lowertray") + Group("rearexit")), "<null>");
  // A setting change during the change of group 1 reports that group alone.
  ASSERT_NE(Send(Wrap("sortmgrchangebegin", Config(Group("lowertray", "", "1")))), "<null>");
  // The changed pocket is sent for group 1 only. Groups 0 and 2 exist but must be missing from the
  // reply, which shows that the report is limited to the group being edited.
  const std::string strChanged = Send(Wrap("sortmgrsettingchanged", Config(Group("rearexit", "", "1"))));
  EXPECT_NE(strChanged.find("<sortmgrid>1</sortmgrid>"), std::string::npos) << strChanged;
  EXPECT_EQ(strChanged.find("<sortmgrid>0</sortmgrid>"), std::string::npos) << strChanged;
  EXPECT_EQ(strChanged.find("<sortmgrid>2</sortmgrid>"), std::string::npos) << strChanged;
  EXPECT_TRUE(SortWellFormed({strChanged}));
  // Ends the open edit before the next part sets a new list of two groups.
  ASSERT_EQ(Send(Wrap("sortmgrchangeend", "<cancel>true</cancel>" + Config(Group("", "", "1")))), "");
  ASSERT_NE(Set(Group("uppertray") + Group("lowertray")), "<null>");
  const std::string strBefore = Plain();
  ASSERT_NE(Send(Wrap("sortmgrchangebegin", Config(Group("rearexit", "", "0")))), "<null>");
  // The begin command already applies the values it carries, so rearexit is in the list before any
  // end. That is what the cancel below has to undo.
  EXPECT_EQ(Pockets(), (Pocketlist{"rearexit", "lowertray"}));
  EXPECT_EQ(Send(Wrap("sortmgrchangeend", "<cancel>true</cancel>" + Config(Group("", "", "0")))), "");
  EXPECT_EQ(Plain(), strBefore);
  // A change without an id addresses the last group.
  ASSERT_NE(Send(Wrap("sortmgrchangebegin", Config("<sortbarcoderulegroup><sortbarcodefollowingmode>some"
                                                   "</sortbarcodefollowingmode></sortbarcoderulegroup>"))),
            "<null>");
  ASSERT_NE(Send(Wrap("sortmgrchangeend", Config(Group("")))), "<null>");
  // The expected text runs up to the closing sortbarcodeconfig tag, which proves that the last
  // group was changed. Only the mode was sent; the count 1 and the pocket uppertray were filled in
  // and match the announced minimum and the first announced pocket.
  EXPECT_NE(Plain().find("<sortbarcodefollowingmode>some</sortbarcodefollowingmode>\n\t\t<sortbarcodefollowingcount>"
                         "1</sortbarcodefollowingcount>\n\t\t<sortbarcodefollowingpaperdestination>uppertray"
                         "</sortbarcodefollowingpaperdestination>\n\t</sortbarcoderulegroup>\n</sortbarcodeconfig>"),
            std::string::npos)
      << Plain();
}

TEST_F(DbSortBarcodeTest, ProfileCopiesAndDisabledSorting) {
  // Saving first gives a baseline, so that the modified flag below can only come from the set that
  // follows.
  EXPECT_EQ(m_pdbsorter->SaveProfile(), DB_STS_SUCCESS);
  EXPECT_FALSE(m_pdbsorter->IsProfileModified());
  // The compare string contains an escaped "<". It must come back still escaped, or the stored
  // form would no longer be valid XML.
  ASSERT_NE(Set(Group("uppertray", Rule("<sortbarcodecomparemode>string</sortbarcodecomparemode>"
                                        "<sortbarcodecomparestring>a&lt;b</sortbarcodecomparestring>"))),
            "<null>");
  EXPECT_TRUE(m_pdbsorter->IsProfileModified());
  EXPECT_NE(Plain().find("<sortbarcodecomparestring>a&lt;b</sortbarcodecomparestring>"), std::string::npos);
  EXPECT_EQ(m_pdbsorter->SaveProfile(), DB_STS_SUCCESS);
  EXPECT_FALSE(m_pdbsorter->IsProfileModified());
  // Clearing the barcode profile keeps the multifeed one.
  EXPECT_EQ(m_pdbsorter->Clear(DB_SORTER_SELECT_BARCODE), DB_STS_SUCCESS);
  EXPECT_EQ(m_pbarcode->Get(DB_SORTER_DATATYPE_PROFILE), nullptr);
  EXPECT_NE(m_pdbsorter->Get(DB_SORTER_FEATURE_MULTIFEED, DB_SORTER_DATATYPE_PROFILE), nullptr);
  // Clearing affects more than the saved copy: the current configuration is back at its default as
  // well.
  EXPECT_EQ(Plain(), kPlainDefault);
  // Sorting off hides every group value and disables the rotated-image switch.
  ASSERT_NE(Send(Wrap("sortmgrset", Config(Group("lowertray"), "false"))), "<null>");
  const std::string strReport = Report();
  EXPECT_EQ(strReport.find("<access>enabled</access>\n\t\t<valuecurrent>lowertray"), std::string::npos) << strReport;
  EXPECT_NE(strReport.find("<sortmgraccessadd>disabled</sortmgraccessadd>"), std::string::npos);
  const size_t i = strReport.find("<id>sortbarcodeuserotatedimage</id>");
  // The position i is not asserted on its own. If the id were missing, ElementAfter would return
  // "<absent>" and this check would fail.
  EXPECT_EQ(ElementAfter(strReport, "access", i), "disabled");
  // An enable that is neither word is refused whole.
  EXPECT_EQ(Send(Wrap("sortmgrset", Config(Group("lowertray"), "yes"))), "<null>");
}

// The backup of a rule being changed comes back in its place; an id past
// the list is refused before anything is touched.
TEST_F(DbSortBarcodeTest, ABackupRuleComesBackInItsPlace) {
  // The group being tested is the second one and holds two rules, so group 1 and rule 1 are the
  // last valid ids. A backup put back at the wrong place would change the order and show in Plain.
  ASSERT_NE(Set(Group("uppertray") + Group("lowertray", Rule() + Rule("<sortbarcodetype>qrcode</sortbarcodetype>"))),
            "<null>");
  const std::string strBefore = Plain();
  const std::string strRule1 = "<sortbarcodeconfig><sortbarcoderulegroup><sortmgrid>1</sortmgrid>" + Rule("", "1") +
                               "</sortbarcoderulegroup></sortbarcodeconfig>";
  // The backup functions are called on the feature directly, without sortmgr commands, so the rule
  // can be changed through its setter between backup and restore.
  ASSERT_EQ(m_pbarcode->BackupRule(strRule1.c_str()), DB_STS_SUCCESS);
  ASSERT_EQ(m_pbarcode->GetRuleGroup(1)->GetRuleAt(1)->SetSortBarcodeType("code128"), DB_STS_SUCCESS);
  EXPECT_NE(Plain(), strBefore);
  EXPECT_EQ(m_pbarcode->RestoreBackupRule(strRule1.c_str()), DB_STS_SUCCESS);
  EXPECT_EQ(Plain(), strBefore);
  // Nothing held any more, and ids past the lists are refused.
  EXPECT_EQ(m_pbarcode->RestoreBackupRule(strRule1.c_str()), DB_STS_FAIL);
  EXPECT_TRUE(Logged("We don't have a Backup Rule defined. This should not happen..."));
  const std::string strRule2 = "<sortbarcodeconfig><sortbarcoderulegroup><sortmgrid>1</sortmgrid>" + Rule("", "2") +
                               "</sortbarcoderulegroup></sortbarcodeconfig>";
  // Rule 2 is one past the two rules of group 1, and group 2 in the next call is one past the two
  // groups.
  EXPECT_EQ(m_pbarcode->BackupRule(strRule2.c_str()), DB_STS_FAIL);
  EXPECT_EQ(m_pbarcode->BackupRule("<sortbarcodeconfig><sortbarcoderulegroup><sortmgrid>2</sortmgrid>"
                                   "</sortbarcoderulegroup></sortbarcodeconfig>"),
            DB_STS_FAIL);
  // Without a rule element the backup still succeeds, even though group 0 has no rules at all. A
  // missing rule id is therefore not treated like one past the list.
  EXPECT_EQ(m_pbarcode->BackupRule("<sortbarcodeconfig><sortbarcoderulegroup><sortmgrid>0</sortmgrid>"
                                   "</sortbarcoderulegroup></sortbarcodeconfig>"),
            DB_STS_SUCCESS);
  // Clearing needs no ids: a configuration element that names no group is accepted.
  EXPECT_EQ(m_pbarcode->ClearBackupRule("<sortbarcodeconfig/>"), DB_STS_SUCCESS);
}
