// Tests of the size sorting feature through the sort manager: lengths
// within the pocket's range and apart from the other rule's, the limit on
// rules, access and the two forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db_cdbsortsize.h"
#include "db_cdbsortsizerule.h"
#include "db_sortfixture.h"

namespace {

// At most two rules, and a lower tray whose lengths end at 20400 instead of 40800. The clamping
// cases depend on that difference, and the choice of a free length mode on the modes listed.
const char kSizeBlock[] =
    "<range><id>sortsizerulecount</id><rangemin>1</rangemin><rangemax>2</rangemax></range>"
    "<range><id>sortsizeuppertraylength</id><rangemin>1200</rangemin><rangemax>40800</rangemax></range>"
    "<range><id>sortsizelowertraylength</id><rangemin>1200</rangemin><rangemax>20400</rangemax></range>"
    "<range><id>sortsizerearexitlength</id><rangemin>1200</rangemin><rangemax>40800</rangemax></range>"
    "<enum><id>sortsizepaperdestination</id><value>uppertray</value><value>lowertray</value><value>rearexit</value>"
    "</enum><enum><id>sortsizelengthmode</id><value>lessthan</value><value>greaterthan</value><value>between</value>"
    "</enum>";

// Both lengths are sent whatever the mode, so a test can also give a length 2 that the mode has no
// use for.
std::string Rule(const std::string& a_strPocket, const std::string& a_strMode, int a_i1, int a_i2) {
  return "<sortsizerule><sortsizepaperdestination>" + a_strPocket + "</sortsizepaperdestination><sortsizelengthmode>" +
         a_strMode + "</sortsizelengthmode><sortsizelength1>" + std::to_string(a_i1) +
         "</sortsizelength1><sortsizelength2>" + std::to_string(a_i2) + "</sortsizelength2></sortsizerule>";
}

// Unlike Config in the patch tests, this returns the complete sortmgrset command, ready for Send.
std::string SetText(const std::string& a_strRules, const char* a_szEnable = "true") {
  return std::string("<sortmgrset><sortsizeconfig><sortsizeenable>") + a_szEnable + "</sortsizeenable>" + a_strRules +
         "</sortsizeconfig></sortmgrset>";
}

// A rule as "pocket mode length1 length2".
std::string Describe(const CDbSortSizeRule* a_p, const std::string& a_strPlain, int a_i) {
  (void)a_p;
  size_t at = 0;
  // Each search starts one character past the last match, so a_i + 1 passes end on the element of
  // rule a_i.
  for (int i = 0; i <= a_i; i++) at = a_strPlain.find("<sortsizerule>", at + 1);
  auto element = [&](const std::string& a_strName) {
    // Skips the name and its two brackets: for sortsizelength1 that is 15 + 2 = 17 characters. The
    // search starts at this rule but is not bounded by its end, so the element must be present in
    // the rule.
    const size_t b = a_strPlain.find("<" + a_strName + ">", at) + a_strName.size() + 2;
    return a_strPlain.substr(b, a_strPlain.find("</" + a_strName + ">", b) - b);
  };
  return element("sortsizepaperdestination") + " " + element("sortsizelengthmode") + " " +
         element("sortsizelength1") + " " + element("sortsizelength2");
}

class DbSortSizeTest : public DbSortFixture {
 protected:
  // Announces the block first and then fetches the feature, which still belongs to the sorter.
  void SetUp() override {
    DbSortFixture::SetUp();
    Announce({{"sortsize", kSizeBlock}});
    m_psize = static_cast<CDbSortSize*>(m_pdbsorter->GetFeature(DB_SORTER_FEATURE_SIZE));
    ASSERT_NE(m_psize, nullptr);
  }
  std::vector<std::string> Rules() {
    // The plain text is read once, so all the rules described come from the same state.
    const std::string strPlain = Plain(DB_SORTER_FEATURE_SIZE);
    std::vector<std::string> vec;
    for (int i = 0; i < m_psize->GetRuleCount(); i++) vec.push_back(Describe(m_psize->GetRule(i), strPlain, i));
    return vec;
  }
  CDbSortSize* m_psize = nullptr;
};

using RuleList = std::vector<std::string>;

}  // namespace

// The rows run on one sorter and build on each other, so their order matters: after the between
// row, the refused commands must leave "uppertray between 9000 9000" standing.
TEST_F(DbSortSizeTest, LengthsFitThePocketAndTheOtherRule) {
  struct Case {
    const char* szWhat;
    std::string strCommand;
    RuleList rules;
    const char* szLog;
  };
  // The first row starts from an empty list. In the second, "lessthan 7200" takes the lengths
  // below 7200, so the other rule's 3000 is raised to 7200. The lower tray brings 30000 and 35000
  // both down to 20400, and a length 2 of 5000 under a length 1 of 9000 is raised to 9000. Wrong
  // ranges are thus adjusted, while a third rule or a length that is no number refuses the whole
  // set.
  const Case acase[] = {
      {"a new rule takes its defaults",
       "<sortmgraddbegin><sortsizeconfig><sortsizerule></sortsizerule></sortsizeconfig></sortmgraddbegin>",
       {"uppertray lessthan 7200 18000"}, nullptr},
      {"the second rule starts above the first one's edge",
       SetText(Rule("uppertray", "lessthan", 7200, 18000) + Rule("rearexit", "greaterthan", 3000, 3000)),
       {"uppertray lessthan 7200 18000", "rearexit greaterthan 7200 7200"}, nullptr},
      {"a smaller pocket clamps both lengths", SetText(Rule("lowertray", "between", 30000, 35000)),
       {"lowertray between 20400 20400"}, nullptr},
      {"in between, length 2 is never below length 1", SetText(Rule("uppertray", "between", 9000, 5000)),
       {"uppertray between 9000 9000"}, nullptr},
      {"no more rules than the model allows",
       SetText(Rule("uppertray", "lessthan", 2000, 3000) + Rule("uppertray", "greaterthan", 9000, 9000) +
               Rule("rearexit", "greaterthan", 9000, 9000)),
       {"uppertray between 9000 9000"}, "Too many Sort Size Rules. We already have <2>..."},
      {"a length that is no number", SetText(Rule("uppertray", "lessthan", 1, 2).replace(
                                                 Rule("uppertray", "lessthan", 1, 2).find(">1<") + 1, 1, "x")),
       {"uppertray between 9000 9000"}, "Values for this field must be numeric...<x>"},
      {"move up is no size command",
       "<sortmgrmoveup><sortsizeconfig><sortsizerule><sortmgrid>0</sortmgrid></sortsizerule></sortsizeconfig>"
       "</sortmgrmoveup>",
       {"uppertray between 9000 9000"}, "Move Rule not available for 'sort by size'..."},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // The reply is not looked at here; a refusal shows in the unchanged rules and the logged
    // message.
    Send(c.strCommand);
    // The 17 characters are the whole opening element. An add has to be ended before the next row,
    // and an end without a rule element keeps the new rule.
    if (!strncmp(c.strCommand.c_str(), "<sortmgraddbegin>", 17)) {
      ASSERT_EQ(Send("<sortmgraddend><sortsizeconfig/></sortmgraddend>").find("<null>"), std::string::npos);
    }
    EXPECT_EQ(Rules(), c.rules);
    if (c.szLog) {
      EXPECT_TRUE(Logged(c.szLog));
    }
  }
}

TEST_F(DbSortSizeTest, ReportsShowThePocketsRangeAndAccess) {
  ASSERT_NE(Send(SetText(Rule("lowertray", "lessthan", 5000, 6000))), "<null>");
  const std::string strReport = Report(DB_SORTER_FEATURE_SIZE);
  const size_t i1 = strReport.find("<id>sortsizelength1</id>");
  ASSERT_NE(i1, std::string::npos) << strReport;
  // The limits shown are those of the rule's own pocket, 1200 to 20400 for the lower tray, not the
  // 40800 of the others.
  EXPECT_NE(strReport.find("<rangemin>1200</rangemin>", i1), std::string::npos);
  EXPECT_NE(strReport.find("<rangemax>20400</rangemax>", i1), std::string::npos);
  // Length 2 only matters for "between".
  const size_t i2 = strReport.find("<id>sortsizelength2</id>");
  // The id element takes 24 characters and the access element 23, so 60 leave some room for the
  // white space between them.
  EXPECT_NE(strReport.substr(i2, 60).find("<access>hidden</access>"), std::string::npos) << strReport.substr(i2, 80);
  EXPECT_TRUE(SortWellFormed({strReport, Plain(DB_SORTER_FEATURE_SIZE)}));
  // The same rule with sorting switched off: its pocket may no longer be reported as enabled.
  ASSERT_NE(Send(SetText(Rule("lowertray", "lessthan", 5000, 6000), "false")), "<null>");
  const std::string strHidden = Report(DB_SORTER_FEATURE_SIZE);
  EXPECT_EQ(strHidden.find("<access>enabled</access>\n\t\t<valuecurrent>lowertray"), std::string::npos) << strHidden;
}

TEST_F(DbSortSizeTest, AnEditedRuleTakesAModeTheOtherRuleLeavesFree) {
  // Both rules use the same pocket, so they compete for the length modes. 20000 lies above the
  // first rule's 7200 and is kept as sent.
  ASSERT_NE(Send(SetText(Rule("uppertray", "lessthan", 7200, 0) + Rule("uppertray", "greaterthan", 20000, 0))),
            "<null>");
  ASSERT_NE(Send("<sortmgrchangebegin><sortsizeconfig><sortsizerule><sortmgrid>1</sortmgrid></sortsizerule>"
                 "</sortsizeconfig></sortmgrchangebegin>"),
            "<null>");
  // This command names no id; it goes to rule 1, which sortmgrchangebegin opened for editing.
  const std::string strReply =
      Send("<sortmgrsettingchanged><sortsizeconfig><sortsizerule><sortsizelengthmode>lessthan</sortsizelengthmode>"
           "</sortsizerule></sortsizeconfig></sortmgrsettingchanged>");
  // Not the other rule's mode: the first free one of the model's list, which the rule takes.
  EXPECT_NE(strReply.find("<valuecurrent>between</valuecurrent>"), std::string::npos) << strReply;
  // "lessthan" belongs to rule 0, so the request is answered with another mode instead of being
  // refused, and the rule itself holds that mode, not just the reply.
  EXPECT_EQ(std::string(m_psize->GetRule(1)->GetSortSizeLengthMode()), "between");
  EXPECT_NE(strReply.find("Greater Than"), std::string::npos);
  // The cancel undoes the mode taken during the edit, so rule 1 is "greaterthan 20000" again.
  EXPECT_EQ(Send("<sortmgrchangeend><cancel>true</cancel><sortsizeconfig/></sortmgrchangeend>"), "");
  const RuleList rules = Rules();
  ASSERT_EQ(rules.size(), 2u);
  // The prefix of 23 characters, and of 27 below, ends after length 1. Length 2 was sent as 0 and
  // is left out of the comparison.
  EXPECT_EQ(rules[0].substr(0, 23), "uppertray lessthan 7200");
  EXPECT_EQ(rules[1].substr(0, 27), "uppertray greaterthan 20000");
}
