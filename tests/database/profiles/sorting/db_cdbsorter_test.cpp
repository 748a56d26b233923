// Tests of the sort manager on a model whose inquiry announces multifeed
// sorting: features made only when announced, the forms, the sortmgr
// commands with their undo, profile copies and the own configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db_cdbconfig.h"
#include "db_cdbsorter.h"
#include "db_cdbsortfeature.h"
#include "db_cdbsortstring.h"
#include "db_sortfixture.h"
#include "db_taskrecorder.h"
#include "db_testdb.h"

namespace {

// The pockets that the tests may choose. "sidetray" is missing, which makes it the refused pocket
// in the set test.
const char kPockets[] =
    "<enum><id>sortmultifeedpaperdestination</id><value>uppertray</value><value>lowertray</value>"
    "<value>rearexit</value></enum>";
// The feature's plain form at its defaults, compared character by character. It ends in a newline,
// which a Get of the current data does not have.
const char kPlainDefault[] =
    "<sortmultifeedconfig>\n\t<sortmultifeedenable>false</sortmultifeedenable>\n"
    "\t<sortmultifeedpaperdestination>uppertray</sortmultifeedpaperdestination>\n</sortmultifeedconfig>\n";

std::string Take(char* a_sz) { return SortTake(a_sz); }

// Builds a complete sortmgrset command. The arguments go in unescaped, so they must be plain
// words; bad values such as "yes" pass through and are left for the sorter to refuse. The direct
// Set call and the profile forwarder take the same text.
std::string Set(const char* a_szEnable, const char* a_szPocket) {
  return std::string("<sortmgrset><sortmultifeedconfig><sortmultifeedenable>") + a_szEnable +
         "</sortmultifeedenable><sortmultifeedpaperdestination>" + a_szPocket +
         "</sortmultifeedpaperdestination></sortmultifeedconfig></sortmgrset>";
}

// The report element of one id, "" when the report has none.
std::string ReportOfId(const std::string& a_strReport, const std::string& a_strId) {
  // The result starts at the id and stops before the closing reportenum tag, so a search in it
  // cannot hit the next element. Tests use the "" result to show that an unchanged value was left
  // out of a report.
  const size_t i = a_strReport.find("<id>" + a_strId + "</id>");
  if (i == std::string::npos) return "";
  return a_strReport.substr(i, a_strReport.find("</reportenum>", i) - i);
}

bool WellFormed(const std::vector<std::string>& a_texts) { return SortWellFormed(a_texts); }

// Narrows the shared fixture to a model that announces multifeed sorting alone, so barcode, patch
// and size features do not exist here. Tests send commands as text, then check the reply, the
// plain form, the report mode and the log.
class DbSorterTest : public DbSortFixture {
 protected:
  void SetUp() override {
    DbSortFixture::SetUp();
    Announce(kPockets);
  }
  // This name hides the base version, hence the qualified calls here and in SetUp. Plain and
  // Report below are shortened in the same way to the one feature.
  void Announce(const std::string& a_strItems) { DbSortFixture::Announce({{"sortmultifeed", a_strItems}}); }
  std::string Plain() { return DbSortFixture::Plain(DB_SORTER_FEATURE_MULTIFEED); }
  std::string Report() { return DbSortFixture::Report(DB_SORTER_FEATURE_MULTIFEED); }
};

}  // namespace

TEST_F(DbSorterTest, OnlyAnnouncedFeaturesAreMadeAndOnlyOnce) {
  EXPECT_TRUE(m_pdbsorter->FeatureExists(DB_SORTER_FEATURE_MULTIFEED));
  for (EDB_SORTER_FEATURE e : {DB_SORTER_FEATURE_BARCODE, DB_SORTER_FEATURE_PATCH, DB_SORTER_FEATURE_SIZE})
    EXPECT_FALSE(m_pdbsorter->FeatureExists(e));
  // The pointer is kept to show that a second announcement leaves the existing feature object in
  // place instead of making another.
  CDbSortFeature* pfeature = m_pdbsorter->GetFeature(DB_SORTER_FEATURE_MULTIFEED);
  Announce(kPockets);
  EXPECT_EQ(m_pdbsorter->GetFeature(DB_SORTER_FEATURE_MULTIFEED), pfeature);
  // Without a patch feature its report fails, the get of all is empty of it.
  EXPECT_EQ(m_pdbsorter->ReconstructXML(DB_SORTER_FEATURE_PATCH, true), nullptr);
  EXPECT_TRUE(m_db.Services().Log().Has("Sorter Patch class not initialized..."));
  // For a feature that was not made, this Get gives an empty text, while the ReconstructXML call
  // above gives null for the same feature.
  EXPECT_EQ(Take(m_pdbsorter->Get(DB_SORTER_FEATURE_PATCH, DB_SORTER_DATATYPE_CURRENT, true)), "");
  // Here the feature exists but the data type is not supported in this form, so the result is null
  // and the log names the type.
  EXPECT_EQ(m_pdbsorter->Get(DB_SORTER_FEATURE_MULTIFEED, DB_SORTER_DATATYPE_DEFAULT, true), nullptr);
  EXPECT_TRUE(m_db.Services().Log().Has("Get() is only supported for 'current'. You asked for <2>..."));
  EXPECT_EQ(Take(m_pdbsorter->GetAll(DB_SORTER_DATATYPE_CURRENT, false)), kPlainDefault);
}

TEST_F(DbSorterTest, PlainAndReportFormsOfAFreshFeature) {
  EXPECT_EQ(Plain(), kPlainDefault);
  const std::string strReport = Report();
  const std::string strEnable = ReportOfId(strReport, "sortmultifeedenable");
  EXPECT_NE(strEnable.find("<access>enabled</access>"), std::string::npos) << strEnable;
  EXPECT_NE(strEnable.find("<valuecurrent>false</valuecurrent>"), std::string::npos);
  const std::string strPocket = ReportOfId(strReport, "sortmultifeedpaperdestination");
  // The pocket is disabled because sorting is off; it still reports its current value.
  EXPECT_NE(strPocket.find("<access>disabled</access>"), std::string::npos) << strPocket;
  EXPECT_NE(strPocket.find("<valuecurrent>uppertray</valuecurrent>"), std::string::npos);
  const size_t iUpper = strPocket.find("Upper Tray"), iLower = strPocket.find("Lower Tray"),
               iRear = strPocket.find("Rear Exit");
  // A label that is not found has the largest possible position. The two comparisons and the last
  // check together therefore prove that all three labels are present and in order.
  EXPECT_TRUE(iUpper < iLower && iLower < iRear && iRear != std::string::npos) << strPocket;
  EXPECT_TRUE(WellFormed({Plain(), strReport}));
  // Nothing has been saved yet, so the feature is compared with its default and counts as
  // unmodified.
  EXPECT_FALSE(m_pdbsorter->IsProfileModified());
}

TEST_F(DbSorterTest, SetIsAllOrNothing) {
  // The first command is accepted and the rest are refused, for a bad enable, a pocket not on
  // offer, an empty feature element and a missing one.
  struct Case {
    std::string strCommand;
    bool blTaken;
    const char* szLog;
  } acase[] = {
      {Set("true", "lowertray"), true, nullptr},
      {Set("yes", "rearexit"), false, "Validation failed: 'sortmultifeedenable' is neither 'true' nor 'false'..."},
      // A pocket the model does not offer never reaches the scanner.
      {Set("true", "sidetray"), false, "Validation failed: pocket <sidetray> is not offered..."},
      {"<sortmgrset><sortmultifeedconfig></sortmultifeedconfig></sortmgrset>", false,
       "Empty or missing <sortmultifeedconfig> element..."},
      {"<sortmgrset></sortmgrset>", false, "OsXmlGetContent failed..."},
  };
  for (const Case& c : acase) {
    // Each case starts from true and lowertray. The accepted case sends these same values, so the
    // unchanged plain form checked below holds for it too.
    ASSERT_EQ(Send(Set("true", "lowertray")).find("<null>"), std::string::npos);
    const std::string strBefore = Plain();
    const std::string strReply = Send(c.strCommand);
    // Send answers "<null>" for a refused command, so the reply must be that text exactly when the
    // case is not taken.
    EXPECT_EQ(strReply == "<null>", !c.blTaken) << c.strCommand << "\n" << strReply;
    EXPECT_EQ(Plain(), strBefore) << c.strCommand;
    // The current command has to return to 0 after a refusal as well as after a success.
    EXPECT_EQ(m_pdbsorter->GetCurrentCommand(), 0);
    if (c.szLog) {
      EXPECT_TRUE(m_db.Services().Log().Has(c.szLog));
    }
  }
  // The profile and reset path answer the same way.
  EXPECT_EQ(m_pdbsorter->Set(DB_SORTER_SELECT_ALL, DB_SORTER_DATATYPE_CURRENT, Set("no", "uppertray").c_str()),
            DB_STS_FAIL);
  // The refused set left true and lowertray in place, so it is the reset that brings the defaults
  // back.
  EXPECT_EQ(m_pdbsorter->Reset(DB_SORTER_SELECT_ALL), DB_STS_SUCCESS);
  EXPECT_EQ(Plain(), kPlainDefault);
  // The current snapshot is the element itself.
  EXPECT_EQ(std::string(m_pdbsorter->Get(DB_SORTER_FEATURE_MULTIFEED, DB_SORTER_DATATYPE_CURRENT)) + "\n",
            kPlainDefault);
}

TEST_F(DbSorterTest, CommandsAndTheirLogLines) {
  // An iReportMode of -1 means that the command must leave the mode as it was. The other numbers
  // are the mode expected afterwards, which can change even when the command is refused: the begin
  // with two features fails and still leaves 2.
  struct Case {
    const char* szCommand;
    bool blReply;
    int iReportMode;
    const char* szLog;
  } acase[] = {
      {"<sortmgrget><sortmultifeedconfig/></sortmgrget><sortmgrset/>", true, 1, nullptr},
      {"<sortmgraddbegin><sortbarcodeconfig/><sortpatchconfig/></sortmgraddbegin>", false, 2,
       "Illegal XML encountered for <sortmgraddbegin>. Only 1 feature allowed..."},
      {"<sortmgrfrobnicate/>", false, -1, "Command not recognized...<<sortmgrfrobnicate/>>"},
      {"<sortmgrmoveup><sortmultifeedconfig/></sortmgrmoveup>", false, 1,
       "Move Rule not available for 'sort by multifeed'..."},
      {"<sortmgrdelete><sortmultifeedconfig/></sortmgrdelete>", false, 1,
       "Delete not available for 'sort by multifeed'..."},
      {"<sortmgrdelete><cancel>true</cancel><sortmultifeedconfig/></sortmgrdelete>", true, 4, nullptr},
      {"<sortmgrmoveup><sortpatchconfig/></sortmgrmoveup>", false, 1, "Sorter Patch class not initialized..."},
  };
  for (const Case& c : acase) {
    // The mode carries over from one command to the next, so it is read before each one. The
    // unknown command, for example, must leave the 2 set by the row before it.
    const int iModeBefore = m_pdbsorter->GetReportMode();
    const std::string strReply = Send(c.szCommand);
    // The cancelled delete gets a reply although deleting is not available for this feature, while
    // the same command without the cancel is refused.
    EXPECT_EQ(strReply != "<null>", c.blReply) << c.szCommand;
    EXPECT_EQ(m_pdbsorter->GetReportMode(), c.iReportMode < 0 ? iModeBefore : c.iReportMode) << c.szCommand;
    EXPECT_EQ(m_pdbsorter->GetCurrentCommand(), 0);
    if (c.szLog) {
      EXPECT_TRUE(m_db.Services().Log().Has(c.szLog));
    }
  }
}

TEST_F(DbSorterTest, SettingChangedReportsOnlyWhatChanged) {
  std::string strReply =
      Send("<sortmgrsettingchanged><sortmultifeedconfig><sortmultifeedenable>true</sortmultifeedenable>"
           "</sortmultifeedconfig></sortmgrsettingchanged>");
  EXPECT_EQ(m_pdbsorter->GetReportMode(), 3);
  EXPECT_STREQ(CDbSorter::GetReportTypeName(m_pdbsorter->GetReportMode()), "changes");
  // The enable and, through its access, the pocket.
  EXPECT_NE(ReportOfId(strReply, "sortmultifeedenable").find("<valuecurrent>true"), std::string::npos) << strReply;
  // The pocket's value did not change, but its access did, from disabled to enabled, and that is
  // enough to put it in the report.
  EXPECT_NE(ReportOfId(strReply, "sortmultifeedpaperdestination").find("<access>enabled"), std::string::npos);
  // Now only the pocket changes, so the enable must be missing from the reply.
  strReply = Send(
      "<sortmgrsettingchanged><sortmultifeedconfig><sortmultifeedpaperdestination>rearexit"
      "</sortmultifeedpaperdestination></sortmultifeedconfig></sortmgrsettingchanged>");
  EXPECT_EQ(ReportOfId(strReply, "sortmultifeedenable"), "") << strReply;
  EXPECT_NE(ReportOfId(strReply, "sortmultifeedpaperdestination"), "");
  // A refused value does not stay behind.
  EXPECT_EQ(Send("<sortmgrsettingchanged><sortmultifeedconfig><sortmultifeedenable>yes</sortmultifeedenable>"
                 "</sortmultifeedconfig></sortmgrsettingchanged>"),
            "<null>");
  // Both values from the accepted commands survive the refused "yes".
  EXPECT_NE(Plain().find("<sortmultifeedenable>true<"), std::string::npos) << Plain();
  EXPECT_NE(Plain().find(">rearexit<"), std::string::npos) << Plain();
  // The mode outlives the command, yet a get and the plain form are whole.
  EXPECT_NE(ReportOfId(Report(), "sortmultifeedenable"), "");
  EXPECT_NE(Plain().find("<sortmultifeedenable>true"), std::string::npos);
}

TEST_F(DbSorterTest, ChangeEndsCommitOrCancelAndFailedBeginsEndTheEdit) {
  const std::string strChange =
      "<sortmgrchangebegin><sortmultifeedconfig><sortmultifeedenable>true</sortmultifeedenable>"
      "</sortmultifeedconfig></sortmgrchangebegin>";
  // Only the exact word "true" cancels: it restores the old enable, gives an empty reply and
  // leaves mode 4. "TRUE" is not recognised, so the change is committed and reported in mode 1.
  struct Case {
    const char* szCancel;
    const char* szEnableAfter;
    int iReportMode;
  } acase[] = {{"true", "false", 4}, {"TRUE", "true", 1}};
  for (const Case& c : acase) {
    // Sets the state that a cancel must return to, and makes the change to true visible in both
    // turns.
    ASSERT_NE(Send(Set("false", "uppertray")), "<null>");
    ASSERT_NE(Send(strChange), "<null>");
    // An open change is 5 here, while an open add is 3 in the next test.
    EXPECT_EQ(m_pdbsorter->GetEditInProgress(), 5);
    const std::string strEnd = std::string("<sortmgrchangeend><cancel>") + c.szCancel +
                               "</cancel><sortmultifeedconfig/></sortmgrchangeend>";
    const std::string strReply = Send(strEnd);
    // An empty reply is the answer of a successful cancel and differs from "<null>", which marks a
    // refusal.
    EXPECT_EQ(strReply.empty(), c.iReportMode == 4) << strReply;
    EXPECT_EQ(m_pdbsorter->GetReportMode(), c.iReportMode);
    EXPECT_EQ(m_pdbsorter->GetEditInProgress(), 0);
    EXPECT_NE(Plain().find(std::string("<sortmultifeedenable>") + c.szEnableAfter), std::string::npos) << Plain();
  }
  // A begin whose element is refused brings the configuration back and ends the edit.
  ASSERT_NE(Send(Set("true", "lowertray")), "<null>");
  // Taken before the failing begin, and used again after the later cancel, which must not alter
  // anything either.
  const std::string strBefore = Plain();
  EXPECT_EQ(Send("<sortmgraddbegin><sortmultifeedconfig><sortmultifeedenable>maybe</sortmultifeedenable>"
                 "</sortmultifeedconfig></sortmgraddbegin>"),
            "<null>");
  EXPECT_EQ(Plain(), strBefore);
  EXPECT_EQ(m_pdbsorter->GetEditInProgress(), 0);
  // A later cancel finds no stale copy to bring back.
  EXPECT_EQ(Send("<sortmgraddend><cancel>true</cancel><sortmultifeedconfig/></sortmgraddend>"), "");
  EXPECT_EQ(Plain(), strBefore);
}

// The sort manager does not check that an end follows its begin: an end
// without a begin commits what is there and reports it, and a second begin
// takes the place of the first (a cancel then undoes the second alone).
TEST_F(DbSorterTest, AnEndWithoutABeginAndASecondBeginRunAsTheyStand) {
  ASSERT_NE(Send(Set("true", "lowertray")), "<null>");
  const std::string strBefore = Plain();
  const std::string strReply = Send("<sortmgrchangeend><sortmultifeedconfig/></sortmgrchangeend>");
  EXPECT_NE(strReply, "<null>");
  // The end reports the whole feature, not just changes, so its reply equals a fresh report.
  EXPECT_EQ(strReply, Report());
  EXPECT_EQ(Plain(), strBefore);
  EXPECT_EQ(m_pdbsorter->GetEditInProgress(), 0);

  const std::string strBegin =
      "<sortmgraddbegin><sortmultifeedconfig><sortmultifeedpaperdestination>rearexit"
      "</sortmultifeedpaperdestination></sortmultifeedconfig></sortmgraddbegin>";
  // The first begin moves the pocket from lowertray to rearexit. The second one keeps a copy in
  // which rearexit already stands, so the cancel returns to rearexit and lowertray is gone.
  ASSERT_NE(Send(strBegin), "<null>");
  ASSERT_NE(Send(strBegin), "<null>");
  EXPECT_EQ(m_pdbsorter->GetEditInProgress(), 3);
  EXPECT_EQ(Send("<sortmgraddend><cancel>true</cancel><sortmultifeedconfig/></sortmgraddend>"), "");
  EXPECT_EQ(m_pdbsorter->GetEditInProgress(), 0);
  EXPECT_NE(Plain().find("<sortmultifeedpaperdestination>rearexit"), std::string::npos) << Plain();
}

TEST_F(DbSorterTest, ACancelWhoseUndoFailedIsNoEmptyReport) {
  // The begin that follows keeps a copy of this state, with lowertray in it. The edit moves on to
  // rearexit, which the new inquiry still offers, so only the undo can fail.
  ASSERT_NE(Send(Set("true", "lowertray")), "<null>");
  ASSERT_NE(Send("<sortmgrchangebegin><sortmultifeedconfig><sortmultifeedpaperdestination>rearexit"
                 "</sortmultifeedpaperdestination></sortmultifeedconfig></sortmgrchangebegin>"),
            "<null>");
  // A new inquiry meanwhile no longer offers the pocket of the kept copy.
  Announce("<enum><id>sortmultifeedpaperdestination</id><value>uppertray</value><value>rearexit</value></enum>");
  // An undo that fails must answer "<null>". An empty reply would look like a cancel that worked.
  EXPECT_EQ(Send("<sortmgrchangeend><cancel>true</cancel><sortmultifeedconfig/></sortmgrchangeend>"), "<null>");
  // Mode 4 belongs to a successful cancel, so it must not be left behind here.
  EXPECT_NE(m_pdbsorter->GetReportMode(), 4);
  EXPECT_TRUE(m_db.Services().Log().Has("Error restoring saved Rule - Sort by multifeed XML string..."));
}

TEST_F(DbSorterTest, ProfileCopiesFollowSaveSetAndClear) {
  EXPECT_FALSE(m_pdbsorter->IsProfileModified());
  ASSERT_NE(Send(Set("true", "rearexit")), "<null>");
  EXPECT_TRUE(m_pdbsorter->IsProfileModified());
  // From here on, modified means different from this saved copy, with true and rearexit, instead
  // of different from the default.
  EXPECT_EQ(m_pdbsorter->SaveProfile(), DB_STS_SUCCESS);
  EXPECT_FALSE(m_pdbsorter->IsProfileModified());
  ASSERT_NE(Send(Set("true", "uppertray")), "<null>");
  EXPECT_TRUE(m_pdbsorter->IsProfileModified());
  // Back to the saved values through a set (which re-initialises the feature).
  ASSERT_NE(Send(Set("true", "rearexit")), "<null>");
  // The comparison is by content: going from rearexit to uppertray and back counts as unmodified,
  // although two sets have run since the save.
  EXPECT_FALSE(m_pdbsorter->IsProfileModified());
  // The barcode selector clears the barcode's copy alone.
  EXPECT_EQ(m_pdbsorter->Clear(DB_SORTER_SELECT_BARCODE), DB_STS_SUCCESS);
  EXPECT_NE(m_pdbsorter->Get(DB_SORTER_FEATURE_MULTIFEED, DB_SORTER_DATATYPE_PROFILE), nullptr);
  // Resetting everything also drops the profile copy, so the checks below find no copy, the
  // default values and an unmodified profile.
  EXPECT_EQ(m_db->SorterResetXml(DB_SORTER_SELECT_ALL), 1);
  EXPECT_EQ(m_pdbsorter->Get(DB_SORTER_FEATURE_MULTIFEED, DB_SORTER_DATATYPE_PROFILE), nullptr);
  EXPECT_EQ(Plain(), kPlainDefault);
  EXPECT_FALSE(m_pdbsorter->IsProfileModified());
  // The profile forwarders keep both copies.
  EXPECT_EQ(m_db->SorterSetXml(DB_SORTER_SELECT_ALL, Set("true", "lowertray").c_str(), true), 1);
  // The values differ from the default but count as unmodified, because this call stored them as
  // the profile copy too.
  EXPECT_FALSE(m_pdbsorter->IsProfileModified());
  EXPECT_EQ(Take(m_db->SorterGetXml(DB_SORTER_SELECT_ALL, false)), Plain());
}

TEST_F(DbSorterTest, MakeXmlAllSendsThePlainFormAsATaskOfItsOwn) {
  // The pocket is set here and does not change again. The next command repeats an enable that is
  // already true, so a report of changes would have no reason to carry the pocket.
  ASSERT_NE(Send(Set("true", "lowertray")), "<null>");
  // A report mode left by a command does not thin out what is sent.
  Send("<sortmgrsettingchanged><sortmultifeedconfig><sortmultifeedenable>true</sortmultifeedenable>"
       "</sortmultifeedconfig></sortmgrsettingchanged>");
  Recorder rec;
  m_db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec);
  const std::string* pstr = nullptr;
  // Keeps the last task that holds the element. The pointer refers into the recorder's vector and
  // stays valid because nothing is added after this point.
  for (const Sent& sent : rec.vecDevice)
    if (sent.strTask.find("<sortmultifeedconfig>") != std::string::npos) pstr = &sent.strTask;
  ASSERT_NE(pstr, nullptr) << rec.vecDevice.size();
  // Finding the unchanged pocket proves that the whole configuration was sent.
  EXPECT_NE(pstr->find("<sortmultifeedpaperdestination>lowertray</sortmultifeedpaperdestination>"),
            std::string::npos)
      << *pstr;
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));
}

// Needs no announced feature: the fixed lists must be there as soon as the sorter's own
// configuration is loaded, and the profile calls must cope with having no feature to look at.
TEST(DbSorter, OwnConfigurationHoldsTheFixedListsWithoutFeatures) {
  DbTestDatabase db;
  CDbSorter* pdbsorter = db->GetDbSorter();
  EXPECT_EQ(pdbsorter->LoadSorterDbConfig(), DB_STS_SUCCESS);
  EXPECT_TRUE(pdbsorter->ValidateEnum("sortbarcodeside", "front"));
  EXPECT_TRUE(pdbsorter->ValidateEnum("sortpatchenable", "true"));
  // List values are compared with regard to case.
  EXPECT_FALSE(pdbsorter->ValidateEnum("sortpatchenable", "TRUE"));
  // The limit behind the compare number check, where ten digits are refused.
  EXPECT_EQ(pdbsorter->GetSorterDbConfig()->RangeGetMax("sortbarcodecomparenumberdigits", DB_CONFIGTARGET_COMMON), 9u);
  // The own configuration reads no model block: it has the sorting lists only.
  EXPECT_LT(pdbsorter->GetSorterDbConfig()->GetCount(), 40);
  EXPECT_FALSE(pdbsorter->IsProfileModified());
  EXPECT_EQ(pdbsorter->SaveProfile(), DB_STS_SUCCESS);
}

TEST(DbSorter, SharedChecksAndTexts) {
  // Has to exist before the static calls below, because their messages are read from its log.
  DbTestServices services;
  EXPECT_EQ(CDbSorter::ValidateTrueFalse("x", "TRUE"), DB_STS_FAIL);
  EXPECT_TRUE(services.Log().Has("Validation failed: 'x' is neither 'true' nor 'false'..."));
  EXPECT_EQ(CDbSorter::ValidateTrueFalse("x", "false"), DB_STS_SUCCESS);
  char* sz = nullptr;
  // The last argument is the stored text, replaced on success only. A text without the opening tag
  // gives DB_STS_NOTMODIFIABLE and one without the closing tag gives DB_STS_FAIL; both leave
  // "<a>1</a>" stored.
  EXPECT_EQ(CDbSorter::SetCommon("<a>1</a>", "<a>", "</a>", &sz), DB_STS_SUCCESS);
  EXPECT_EQ(CDbSorter::SetCommon("<b>2</b>", "<a>", "</a>", &sz), DB_STS_NOTMODIFIABLE);
  EXPECT_STREQ(sz, "<a>1</a>");
  EXPECT_EQ(CDbSorter::SetCommon("<a>2", "<a>", "</a>", &sz), DB_STS_FAIL);
  EXPECT_STREQ(sz, "<a>1</a>");
  // A null text is a valid request to clear the stored value, which leaves the pointer null.
  EXPECT_EQ(CDbSorter::SetCommon(nullptr, "<a>", "</a>", &sz), DB_STS_SUCCESS);
  EXPECT_EQ(sz, nullptr);
  // The text in front of the element is dropped and the CDATA wrapper removed, while the element's
  // own tags stay.
  EXPECT_EQ(Take(CDbSorter::GetFeatureBlock("x<a><![CDATA[v]]></a>", "<a>", "</a>")), "<a>v</a>");
  // An element without content counts as no block at all.
  EXPECT_EQ(CDbSorter::GetFeatureBlock("<a></a>", "<a>", "</a>"), nullptr);
  EXPECT_TRUE(CDbSorter::CheckForCommandOption("<o><i>yes</i></o>", "<o>", "</o>", "<i>", "</i>", "yes"));
  // An empty option is no match, even when an empty value is asked for.
  EXPECT_FALSE(CDbSorter::CheckForCommandOption("<o><i></i></o>", "<o>", "</o>", "<i>", "</i>", ""));
  // The word list: 105 words, "all" twice, ended by an empty word.
  std::vector<std::string> words;
  // The words lie one after another, each ended by a zero character. The step is therefore the
  // word's length plus one, and the loop stops at the empty word.
  for (const char* p = CDbSorter::GetStringList(); *p; p += strlen(p) + 1) words.push_back(p);
  EXPECT_EQ(words.size(), 105u);
  EXPECT_EQ(words.front(), "sortmgr");
  EXPECT_EQ(words.back(), "imageheight");
  EXPECT_EQ(std::count(words.begin(), words.end(), "all"), 2);
}

TEST(DbSorter, ReportStringKeepsItsCdataWhole) {
  DbTestDatabase db;
  // The value contains "]]>", which would end a CDATA section early. The report splits it in two:
  // the first section holds "a]]", the second ">b<c>&", and a reader joins them to the original
  // text.
  CDbSortString value((EDBACCESS)4, "a]]>b<c>&");
  const std::string str = Take(db->GetDbSorter()->ReportString("sortbarcodecomparestring", &value));
  EXPECT_NE(str.find("<valuecurrent><![CDATA[a]]]]><![CDATA[>b<c>&]]></valuecurrent>"), std::string::npos) << str;
  EXPECT_TRUE(WellFormed({str}));
}

// A re-initialised rule feature (barcode, patch, size) drops its profile
// copy, so that "profile modified" compares with the default; the multifeed
// feature keeps its copy.
TEST_F(DbSortFixture, AResetRuleFeatureDropsItsProfileCopy) {
  // Uses the base fixture, since all four features have to exist here. Only multifeed needs a list
  // with its announcement.
  Announce({{"sortbarcode", ""}, {"sortpatch", ""}, {"sortsize", ""}, {"sortmultifeed", kPockets}});
  // The order counts: the check after the loop takes the patch text from acase[1].
  const struct {
    EDB_SORTER_FEATURE e;
    const char* szProfile;  // a saved configuration other than the default
    bool blKept;
  } acase[] = {
      {DB_SORTER_FEATURE_BARCODE, "<sortbarcodeconfig><sortbarcodeenable>true</sortbarcodeenable></sortbarcodeconfig>",
       false},
      {DB_SORTER_FEATURE_PATCH, "<sortpatchconfig><sortpatchenable>true</sortpatchenable></sortpatchconfig>", false},
      {DB_SORTER_FEATURE_SIZE, "<sortsizeconfig><sortsizeenable>true</sortsizeenable></sortsizeconfig>", false},
      {DB_SORTER_FEATURE_MULTIFEED,
       "<sortmultifeedconfig><sortmultifeedenable>true</sortmultifeedenable></sortmultifeedconfig>", true},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.e);
    CDbSortFeature* pfeature = m_pdbsorter->GetFeature(c.e);
    ASSERT_NE(pfeature, nullptr);
    // Only the profile copy is set. The current data stays at its default, so the two differ and
    // the feature counts as modified.
    ASSERT_EQ(pfeature->Set(DB_SORTER_DATATYPE_PROFILE, c.szProfile), DB_STS_SUCCESS);
    EXPECT_TRUE(pfeature->IsProfileModified());
    EXPECT_EQ(m_pdbsorter->Cleanup(c.e), DB_STS_SUCCESS);
    // After the cleanup the current data is the default again. With its copy gone a rule feature
    // has nothing to differ from, while multifeed still differs from its kept copy and stays
    // modified.
    EXPECT_EQ(pfeature->Get(DB_SORTER_DATATYPE_PROFILE) != nullptr, c.blKept);
    EXPECT_EQ(pfeature->IsProfileModified(), c.blKept);
  }
  // Through a sortmgrset of the default, which rebuilds the feature.
  CDbSortFeature* ppatch = m_pdbsorter->GetFeature(DB_SORTER_FEATURE_PATCH);
  ASSERT_EQ(ppatch->Set(DB_SORTER_DATATYPE_PROFILE, acase[1].szProfile), DB_STS_SUCCESS);
  // The command sends the value that is already current, so the result changes only because the
  // set drops the profile copy, just as Cleanup did above.
  ASSERT_NE(Send("<sortmgrset><sortpatchconfig><sortpatchenable>false</sortpatchenable></sortpatchconfig></sortmgrset>"),
            "<null>");
  EXPECT_FALSE(ppatch->IsProfileModified());
}
