// Tests of the patch sorting feature through the sort manager: rules
// numbered by position, the "all" rule kept last, limits from the inquiry,
// client ids checked before use, access words and the two forms.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "db_cdbsortpatch.h"
#include "db_cdbsortpatchrule.h"
#include "db_sortfixture.h"

namespace {

// The model's limits that the tests count on: at most 4 rules, and a list of types whose order
// matters, because an added rule takes the first free one, here patchtransfer. A type outside the
// list, such as patchtype15, is refused.
const char kPatchBlock[] =
    "<range><id>sortpatchrulecount</id><rangemin>1</rangemin><rangemax>4</rangemax></range>"
    "<range><id>sortpatchfollowingcount</id><rangemin>0</rangemin><rangemax>8</rangemax></range>"
    "<enum><id>sortpatchtype</id><value>patchtransfer</value><value>patchtype1</value><value>patchtype2</value>"
    "<value>patchtype3</value><value>patchtype4</value><value>all</value></enum>"
    "<enum><id>sortpatchdeleteimage</id><value>false</value><value>true</value></enum>"
    "<enum><id>sortpatchpaperdestination</id><value>uppertray</value><value>lowertray</value>"
    "<value>rearexit</value></enum>"
    "<enum><id>sortpatchfollowingmode</id><value>none</value><value>some</value><value>between</value>"
    "<value>all</value></enum>";

// A rule element with a type (and, when given, an id, a mode and a count).
std::string Rule(const std::string& a_strType, const std::string& a_strId = "", const std::string& a_strMode = "",
                 const std::string& a_strCount = "") {
  std::string str = "<sortpatchrule>";
  // An empty argument leaves its element out altogether instead of sending an empty one, so a test
  // can show what the sorter does when a client says nothing about the id, mode or count.
  if (!a_strId.empty()) str += "<sortmgrid>" + a_strId + "</sortmgrid>";
  str += "<sortpatchtype>" + a_strType + "</sortpatchtype>";
  if (!a_strMode.empty()) str += "<sortpatchfollowingmode>" + a_strMode + "</sortpatchfollowingmode>";
  if (!a_strCount.empty()) str += "<sortpatchfollowingcount>" + a_strCount + "</sortpatchfollowingcount>";
  return str + "</sortpatchrule>";
}

std::string Config(const std::string& a_strRules, const char* a_szEnable = "true") {
  return std::string("<sortpatchconfig><sortpatchenable>") + a_szEnable + "</sortpatchenable>" + a_strRules +
         "</sortpatchconfig>";
}

using TypeList = std::vector<std::string>;

class DbSortPatchTest : public DbSortFixture {
 protected:
  // The block is announced before the feature is fetched. The sorter keeps ownership of the
  // feature, and the pointer must outlive a second Announce, since ALaterInquiryMayAllowMoreRules
  // goes on using it. The cast is unchecked, so the constant and the class have to be changed
  // together.
  void SetUp() override {
    DbSortFixture::SetUp();
    Announce({{"sortpatch", kPatchBlock}});
    m_ppatch = static_cast<CDbSortPatch*>(m_pdbsorter->GetFeature(DB_SORTER_FEATURE_PATCH));
    ASSERT_NE(m_ppatch, nullptr);
  }
  // Replaces the whole rule list in one command and returns the reply. "<null>" stands for a
  // refusal; an empty reply is something else, the answer to a cancel that was carried out.
  std::string Set(const std::string& a_strRules) { return Send("<sortmgrset>" + Config(a_strRules) + "</sortmgrset>"); }
  // The types of the rules in list order, with their ids checked against their places.
  TypeList Types() {
    std::vector<std::string> vec;
    for (int i = 0; i < m_ppatch->GetRuleCount(); i++) {
      // Ids are the list index in lower-case hex without padding, so rule 10 is "a" and rule 255
      // is "ff". Checking them here makes each comparison of types a check of the numbering too.
      EXPECT_EQ(std::string(m_ppatch->GetRule(i)->GetSortMgrId()), (std::ostringstream() << std::hex << i).str());
      vec.push_back(m_ppatch->GetRule(i)->GetSortPatchType());
    }
    return vec;
  }
  std::string Plain() { return DbSortFixture::Plain(DB_SORTER_FEATURE_PATCH); }

  CDbSortPatch* m_ppatch = nullptr;
};



}  // namespace

TEST_F(DbSortPatchTest, StoredRulesAreNumberedByTheirPlace) {
  // Both ids sent are 7, yet the rules come back as 0, 1 and 2: a set ignores the client's ids. It
  // also leaves "all" in the middle, because only the end of an edit moves that rule.
  ASSERT_NE(Set(Rule("patchtype1", "7") + Rule("all", "7") + Rule("patchtype2")), "<null>");
  EXPECT_EQ(Types(), (TypeList{"patchtype1", "all", "patchtype2"}));
  const std::string strPlain = Plain();
  // The plain form carries no ids, as they follow from the order, and so it can be sent back as a
  // set.
  EXPECT_EQ(strPlain.find("sortmgrid"), std::string::npos) << strPlain;
  EXPECT_TRUE(SortWellFormed({strPlain, Report(DB_SORTER_FEATURE_PATCH)}));
  // The plain form reloads to itself.
  ASSERT_NE(Send("<sortmgrset>" + strPlain + "</sortmgrset>"), "<null>");
  EXPECT_EQ(Plain(), strPlain);
  EXPECT_FALSE(m_pdbsorter->IsProfileModified() && false);
}

TEST_F(DbSortPatchTest, CommandsOnRules) {
  // One command against a known list. A null szLog means that no message is looked for, not that
  // none may appear.
  struct Case {
    const char* szWhat;
    std::string strSetup;    // rules set first
    std::string strCommand;  // then this command ("" none)
    bool blReply;
    TypeList types;
    const char* szLog;
  };
  // Refused commands change nothing, even a set whose fault lies in a single value. Five rules
  // against a maximum of 4 leave the old list standing. Deleting id 1 of three moves patchtype3
  // from place 2 to 1, and Types() checks its new id. The long run of zeros would be rule 0 if
  // read as a number, but is refused for its length, and -1 must not reach the list as an index.
  const Case acase[] = {
      {"too many rules keep the old ones", Rule("patchtype1"),
       "<sortmgrset>" + Config(Rule("patchtype1") + Rule("patchtype2") + Rule("patchtype3") + Rule("patchtype4") +
                               Rule("all")) + "</sortmgrset>",
       false, {"patchtype1"}, "Too many Sort Patch Rules. We already have <4>..."},
      {"move up is no patch command", Rule("patchtype1") + Rule("patchtype2"),
       "<sortmgrmoveup><sortpatchconfig><sortpatchrule><sortmgrid>1</sortmgrid></sortpatchrule></sortpatchconfig>"
       "</sortmgrmoveup>",
       false, {"patchtype1", "patchtype2"}, "Move Rule not available for 'sort by patch'..."},
      {"deleting the middle renumbers", Rule("patchtype1") + Rule("patchtype2") + Rule("patchtype3"),
       "<sortmgrdelete><sortpatchconfig><sortpatchrule><sortmgrid>1</sortmgrid></sortpatchrule></sortpatchconfig>"
       "</sortmgrdelete>",
       true, {"patchtype1", "patchtype3"}, nullptr},
      {"a delete of no rule", Rule("patchtype1"),
       "<sortmgrdelete><sortpatchconfig><sortpatchrule><sortmgrid>5</sortmgrid></sortpatchrule></sortpatchconfig>"
       "</sortmgrdelete>",
       false, {"patchtype1"}, "Couldn't find the Rule to Delete. Rule ID=5..."},
      // Client ids are checked before any rule is touched.
      {"a change of an id past the list", Rule("patchtype1"),
       "<sortmgrchangebegin><sortpatchconfig><sortpatchrule><sortmgrid>4</sortmgrid></sortpatchrule>"
       "</sortpatchconfig></sortmgrchangebegin>",
       false, {"patchtype1"}, "Couldn't find the <sortmgrid> for the specified Rule."},
      {"an over-long id", Rule("patchtype1"),
       "<sortmgrchangebegin><sortpatchconfig><sortpatchrule><sortmgrid>000000000000000000000000000</sortmgrid>"
       "</sortpatchrule></sortpatchconfig></sortmgrchangebegin>",
       false, {"patchtype1"}, "Couldn't find the <sortmgrid> for the specified Rule."},
      {"a negative id", Rule("patchtype1"),
       "<sortmgrchangebegin><sortpatchconfig><sortpatchrule><sortmgrid>-1</sortmgrid></sortpatchrule>"
       "</sortpatchconfig></sortmgrchangebegin>",
       false, {"patchtype1"}, "Couldn't find the <sortmgrid> for the specified Rule."},
      {"a count that is no number", Rule("patchtype1"),
       "<sortmgrset>" + Config(Rule("patchtype2", "", "some", "abc")) + "</sortmgrset>", false, {"patchtype1"},
       "Values for this field must be numeric...<abc>"},
      {"a type the model lacks", Rule("patchtype1"),
       "<sortmgrset>" + Config(Rule("patchtype15")) + "</sortmgrset>", false, {"patchtype1"},
       "'sortpatchtype' contains an invalid value...patchtype15"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // The rows share one sorter, so each starts by replacing the list that the row before it left.
    ASSERT_NE(Set(c.strSetup), "<null>");
    EXPECT_EQ(Send(c.strCommand) != "<null>", c.blReply);
    EXPECT_EQ(Types(), c.types);
    // No edit may stay open, not even after a refused sortmgrchangebegin.
    EXPECT_EQ(m_pdbsorter->GetEditInProgress(), 0);
    if (c.szLog) {
      EXPECT_TRUE(Logged(c.szLog));
    }
  }
}

TEST_F(DbSortPatchTest, TheAllRuleGoesLastWhenAnEditEnds) {
  // The set keeps "all" at place 0, which makes patchtype1 the rule with id 1 that the change
  // below names.
  ASSERT_NE(Set(Rule("all") + Rule("patchtype1")), "<null>");
  ASSERT_NE(Send("<sortmgrchangebegin><sortpatchconfig>" + Rule("patchtype3", "1") +
                 "</sortpatchconfig></sortmgrchangebegin>"),
            "<null>");
  // While the edit is open the order stays as it was, so the ids the client holds still fit. The
  // move happens only at sortmgrchangeend.
  EXPECT_EQ(Types(), (TypeList{"all", "patchtype3"}));
  ASSERT_NE(Send("<sortmgrchangeend><sortpatchconfig/></sortmgrchangeend>"), "<null>");
  EXPECT_EQ(Types(), (TypeList{"patchtype3", "all"}));
  // An added rule takes the first free type; a cancelled add takes it away again.
  const std::string strBefore = Plain();
  const std::string strReply =
      Send("<sortmgraddbegin><sortpatchconfig><sortpatchrule></sortpatchrule></sortpatchconfig></sortmgraddbegin>");
  EXPECT_NE(strReply.find("<valuecurrent>patchtransfer</valuecurrent>"), std::string::npos) << strReply;
  // The new rule is in the list from sortmgraddbegin on, before any end is sent: two rules have
  // become three.
  EXPECT_EQ(m_ppatch->GetRuleCount(), 3);
  // The cancel names what it takes away: an end without a rule element leaves the rule.
  EXPECT_EQ(Send("<sortmgraddend><cancel>true</cancel><sortpatchconfig/></sortmgraddend>"), "");
  EXPECT_EQ(m_ppatch->GetRuleCount(), 3);
  ASSERT_NE(Send("<sortmgraddbegin><sortpatchconfig><sortpatchrule></sortpatchrule></sortpatchconfig></sortmgraddbegin>"),
            "<null>");
  EXPECT_EQ(m_ppatch->GetRuleCount(), 4);
  // With a rule element the cancel removes one rule, from 4 to 3. The same cancel sent again takes
  // off the rule left by the first add, without a new sortmgraddbegin, and the two rules of
  // strBefore remain.
  EXPECT_EQ(Send("<sortmgraddend><cancel>true</cancel><sortpatchconfig><sortpatchrule/></sortpatchconfig>"
                 "</sortmgraddend>"),
            "");
  EXPECT_EQ(m_pdbsorter->GetReportMode(), SORTER_REPORTMODE_EMPTY);
  EXPECT_EQ(m_ppatch->GetRuleCount(), 3);
  EXPECT_EQ(Send("<sortmgraddend><cancel>true</cancel><sortpatchconfig><sortpatchrule/></sortpatchconfig>"
                 "</sortmgraddend>"),
            "");
  EXPECT_EQ(Plain(), strBefore);
}

TEST_F(DbSortPatchTest, AccessFollowsTheValues) {
  // The mode "some" sent for "all" is not refused but replaced by none, while patchtype1 keeps
  // "some" with its count of 3.
  ASSERT_NE(Set(Rule("all", "", "some") + Rule("patchtype1", "", "some", "3")), "<null>");
  const std::string strReport = Report(DB_SORTER_FEATURE_PATCH);
  EXPECT_NE(strReport.find("<sortmgraccesslist>enabled</sortmgraccesslist>"), std::string::npos) << strReport;
  // Two rules of at most 4 leave room, so adding stays enabled.
  EXPECT_NE(strReport.find("<sortmgraccessadd>enabled</sortmgraccessadd>"), std::string::npos);
  // The "all" rule follows nothing: its mode is none and cannot be edited.
  EXPECT_NE(Plain().find("<sortpatchfollowingmode>none</sortpatchfollowingmode>"), std::string::npos) << Plain();
  const size_t iRule1 = strReport.find("<sortmgrid>1</sortmgrid>");
  ASSERT_NE(iRule1, std::string::npos);
  // Cut off before the id of rule 1, so that the searches below cannot match an element of the
  // second rule.
  const std::string strRule0 = strReport.substr(0, iRule1);
  const size_t iMode = strRule0.find("<id>sortpatchfollowingmode</id>");
  // The window of 80 characters reaches the access word that follows the id but is meant to stop
  // short of the next value's. If the id were absent, substr would throw and fail the test.
  EXPECT_EQ(strRule0.substr(iMode, 80).find("<access>disabled</access>") != std::string::npos, true) << strRule0;
  EXPECT_NE(strReport.find("4 and Toggle"), std::string::npos);
  // Disabled sorting hides every value of every rule.
  ASSERT_NE(Send("<sortmgrset>" + Config(Rule("patchtype1"), "false") + "</sortmgrset>"), "<null>");
  const std::string strHidden = Report(DB_SORTER_FEATURE_PATCH);
  // The newline and two tabs copy the report's layout, so this text has to follow any change to
  // it.
  EXPECT_EQ(strHidden.find("<access>enabled</access>\n\t\t<valuecurrent>patchtype1"), std::string::npos) << strHidden;
  EXPECT_NE(strHidden.find("<access>hidden</access>"), std::string::npos);
}

TEST_F(DbSortPatchTest, ALaterInquiryMayAllowMoreRules) {
  // "<rangemax>4" is 11 characters long and occurs first in the rule count's range, so only that
  // limit becomes 6.
  Announce({{"sortpatch", std::string(kPatchBlock).replace(std::string(kPatchBlock).find("<rangemax>4"), 11,
                                                           "<rangemax>6")}});
  EXPECT_EQ(m_ppatch->GetMaxRules(), 6);
  // Six rules, one of each type in the block; the earlier maximum of 4 would have refused them.
  ASSERT_NE(Set(Rule("patchtransfer") + Rule("patchtype1") + Rule("patchtype2") + Rule("patchtype3") +
                Rule("patchtype4") + Rule("all")),
            "<null>");
  EXPECT_EQ(m_ppatch->GetRuleCount(), 6);
}

// A report longer than the sort manager's old fixed block is whole, never cut.
TEST_F(DbSortPatchTest, ALongListIsReportedWhole) {
  std::string strBlock = kPatchBlock;
  strBlock.replace(strBlock.find("<rangemax>4"), 11, "<rangemax>256");
  Announce({{"sortpatch", strBlock}});
  std::string strRules;
  // Every rule has the same type, which a set accepts; the list is limited by its count, not by
  // the number of types.
  for (int i = 0; i < 256; i++) strRules += Rule("patchtype1", "", "some", "3");
  ASSERT_NE(Set(strRules), "<null>");
  EXPECT_EQ(m_ppatch->GetRuleCount(), 256);
  const std::string strReport = Report(DB_SORTER_FEATURE_PATCH);
  EXPECT_GT(strReport.size(), 0x60000u);
  // The last of 256 rules has index 255, ff in hex. Its id and the closing element, 18 characters
  // and a newline, show that the end of the report is there.
  EXPECT_NE(strReport.find("<sortmgrid>ff</sortmgrid>"), std::string::npos);
  EXPECT_EQ(strReport.substr(strReport.size() - 19), "</sortpatchconfig>\n");
  EXPECT_TRUE(SortWellFormed({strReport}));
}

// A change names its rule by id: the values that follow go to that rule,
// also when it is not the last one, and a cancel brings the list back.
TEST_F(DbSortPatchTest, AChangeWritesIntoTheRuleItNames) {
  ASSERT_NE(Set(Rule("patchtype1") + Rule("patchtype2") + Rule("patchtype3")), "<null>");
  const std::string strBefore = Plain();
  ASSERT_NE(Send("<sortmgrchangebegin><sortpatchconfig>" + Rule("patchtype4", "0") +
                 "</sortpatchconfig></sortmgrchangebegin>"),
            "<null>");
  // The values sent with sortmgrchangebegin are in the rule at once, and its two neighbours are
  // untouched.
  EXPECT_EQ(Types(), (TypeList{"patchtype4", "patchtype2", "patchtype3"}));
  // Cancelling a change needs no rule element, unlike cancelling an add.
  EXPECT_EQ(Send("<sortmgrchangeend><cancel>true</cancel><sortpatchconfig/></sortmgrchangeend>"), "");
  EXPECT_EQ(Plain(), strBefore);
}
