// The paper source and feeder settings: the paper source's values, default
// and reactions for feeder, feeder-and-flatbed and flatbed-only models and
// what the device is sent of it; the feeder handling, active feed,
// separation, destination, preview update and document protection; the
// inverted words of paper on demand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db_id_papersource.h"
#include "db_ruleinvariants.h"
#include "db_rulesmodel.h"
#include "db_rulesmodel_inquiry.h"
#include "db_taskrecorder.h"
#include "db_testdb.h"

using namespace rulesmodel;

namespace {

// The configuration edits in this file all name this one target, so the words that SetWords
// removes and the words it adds belong to the same list.
const EDBCONFIGTARGET COMMON = DB_CONFIGTARGET_COMMON;
constexpr int ADFFLATBED = DB_ID_PAPERSOURCE_ENUM_ADFFLATBED;
constexpr int ADF = DB_ID_PAPERSOURCE_ENUM_ADF;
constexpr int FLATBED = DB_ID_PAPERSOURCE_ENUM_FLATBED;
// The names ending in F are the flatbed twins of the elevators. A twin is one value here but
// reaches the device as two words: E250F is sent as "elevator250" with firmware 1 forced and as
// "flatbed" with firmware 2.
constexpr int E250 = DB_ID_PAPERSOURCE_ENUM_ELEVATOR250;
constexpr int E100F = DB_ID_PAPERSOURCE_ENUM_ELEVATOR100FLATBED;
constexpr int E250F = DB_ID_PAPERSOURCE_ENUM_ELEVATOR250FLATBED;
constexpr int E500F = DB_ID_PAPERSOURCE_ENUM_ELEVATOR500FLATBED;
constexpr int E750F = DB_ID_PAPERSOURCE_ENUM_ELEVATOR750FLATBED;
constexpr int E300F = DB_ID_PAPERSOURCE_ENUM_ELEVATOR300FLATBED;

// An edit of the loaded model before its default pass.
using Edit = std::function<void(CDatabase&)>;

// Replaces the whole word list of a_szId. The first word is asked for again after each delete, so
// the loop never steps through a list that is changing under it, and it ends when no word is left.
// An empty a_list leaves the list empty, which the cases below use for a setting the model does
// not list. It has to run before FixDefaultAll, the pass that turns the words into items.
void SetWords(CDatabase& a_db, const char* a_szId, std::initializer_list<const char*> a_list) {
  while (const char* sz = a_db.ConfigEnumGetFirst(a_szId, COMMON)) a_db.ConfigEnumDelete(a_szId, sz, COMMON);
  for (const char* sz : a_list) a_db.ConfigEnumAdd(a_szId, sz, COMMON);
}

// The built-in default of a machine enumeration (before the default pass).
void SetBuiltInDefault(int a_iId, int a_iValue) { Enum(a_iId)->SetDefaultLong(a_iValue); }

// Holds one database for the whole test. Configure has to come first, because Changed and Sent
// work on the settings its default pass leaves behind. Slot, Enum and Value take no database
// argument, so the tests keep a single DbTestDatabase alive at a time, either this member or one
// local to a loop.
class Feed : public ::testing::Test {
 protected:
  // The edit runs between loading the model and the default pass: earlier there would be no model
  // to edit, later the item lists and defaults would already be worked out. The function returns
  // void because the ASSERT macros of GoogleTest leave the function they stand in with a plain
  // return.
  void Configure(const DbInquiryModel& a_model, const Edit& a_edit = nullptr) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbInquiryModelLoad(m_db.Db(), a_model));
    if (a_edit) a_edit(m_db.Db());
    m_db->FixDefaultAll();
  }
  // A change the rules react to, without the changed setting's own checks.
  void Changed(int a_iId, int a_iBin, int a_iValue) {
    CDbDatum* p = CDbDatum::Slot(0, a_iId, a_iBin);
    // The value is stored first, so that the rules run by FixCurrentAll already find it in place.
    // The datum handed over tells them which setting changed, so a test can also store the value a
    // setting already has just to trigger the reaction.
    p->SetCurrentLongSimple(a_iValue);
    m_db->FixCurrentAll(p);
  }
  // The word of a_szElement in each setconfig the device received, with the
  // firmware forced meanwhile.
  std::vector<std::pair<int, std::string>> Sent(const char* a_szElement) {
    Recorder rec;
    EXPECT_EQ(m_db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), DB_STS_SUCCESS);
    EXPECT_TRUE(AllWellFormed(rec.vecDevice));
    std::vector<std::pair<int, std::string>> vec;
    const std::string strOpen = std::string("<") + a_szElement + ">";
    // The leading :: is needed because inside this class the plain name Sent means the member
    // function and hides the recorder's type.
    for (const ::Sent& s : rec.vecDevice) {
      if (s.strTask.find("<setconfig>") == std::string::npos) continue;
      const size_t i = s.strTask.find(strOpen);
      const size_t iFrom = i + strOpen.size();
      // With "paperondemand" the opening tag is 15 characters long, so a tag found at 40 gives a
      // word that starts at 55 and runs up to the next '<'. A setconfig without the element still
      // adds an entry, with an empty word, so the size of the result counts the setconfigs and not
      // the elements. In that case iFrom is meaningless, but the conditional does not use it.
      vec.emplace_back(s.iFirmware,
                       i == std::string::npos ? "" : s.strTask.substr(iFrom, s.strTask.find('<', iFrom) - iFrom));
    }
    return vec;
  }
  DbTestDatabase m_db;
};

// ---- The paper source's values and default -----------------------------------------------------------------

TEST(FeedModels, ThePaperSourceOffersWhatTheModelFeedsFrom) {
  struct Case {
    const char* szWhat;
    DbInquiryModel model;
    Edit edit;
    std::vector<int> vecItems;
    int iDefault;
    int iAccess;
  };
  // The items are compared in order, so a case fixes the sequence as well as the set. The access
  // follows from how many values remain: one value gives READWRITEDISABLED, as there is nothing to
  // choose, and two or more give READWRITE.
  const Case acase[] = {
      {"a feeder alone", {}, nullptr, {ADF}, ADF, DB_ACCESS_READWRITEDISABLED},
      {"a feeder with an elevator: the flatbed twin default becomes its feeder value", {},
       [](CDatabase& a_db) {
         // E250F is not among the values a feeder model offers, so the pass cannot keep it as the
         // default. It takes the same elevator without the flatbed, E250, which is in the list.
         SetWords(a_db, "papersource", {"adf", "elevator250"});
         SetBuiltInDefault(DB_ID_PAPERSOURCE, E250F);
       },
       {ADF, E250}, E250, DB_ACCESS_READWRITE},
      {"a feeder whose configured default is the flatbed fallback gets the feeder", {},
       [](CDatabase& a_db) {
         // E250 would be a valid default for this list, yet the expected default is ADF. The
         // configured word wins over the built-in value, and "adfflatbed" is turned into its
         // feeder form because the model has no flatbed.
         SetWords(a_db, "papersource", {"adf", "elevator250"});
         SetWords(a_db, "papersourcedefault", {"adfflatbed"});
         SetBuiltInDefault(DB_ID_PAPERSOURCE, E250);
       },
       {ADF, E250}, ADF, DB_ACCESS_READWRITE},
      {"a feeder and a flatbed: the configured values, then the flatbed fallback and the elevator's twin",
       inquirymodel::FeederFlatbed(), nullptr, {ADF, E250, FLATBED, ADFFLATBED, E250F}, FLATBED,
       DB_ACCESS_READWRITE},
      {"a flatbed model listing adf and elevator250 only", inquirymodel::FeederFlatbed(),
       [](CDatabase& a_db) { SetWords(a_db, "papersource", {"adf", "elevator250"}); },
       {ADF, E250, FLATBED, ADFFLATBED, E250F}, FLATBED, DB_ACCESS_READWRITE},
      {"a configured default the setting does not know leaves the built-in one", inquirymodel::FeederFlatbed(),
       [](CDatabase& a_db) { SetWords(a_db, "papersourcedefaultflatbed", {"conveyor"}); }, {ADF, E250, FLATBED,
       ADFFLATBED, E250F}, ADF, DB_ACCESS_READWRITE},
      {"a flatbed without a feeder keeps the flatbed and the twins", inquirymodel::FeederFlatbed(),
       [](CDatabase& a_db) { SetWords(a_db, "papersource", {"flatbed"}); },
       {E100F, E250F, E300F, E500F, E750F, FLATBED}, FLATBED, DB_ACCESS_READWRITE},
      {"a flatbed without a feeder and a single value left", inquirymodel::FeederFlatbed(),
       [](CDatabase& a_db) {
         SetWords(a_db, "papersource", {"flatbed"});
         // Cutting the built-in items down to two before the pass leaves no twin to keep. ADF then
         // drops out because "adf" is not configured, so FLATBED remains alone and the access
         // becomes READWRITEDISABLED, unlike the case above, where the twins keep it READWRITE.
         Enum(DB_ID_PAPERSOURCE)->DeleteAllDefaultItems();
         for (int i : {ADF, FLATBED}) Enum(DB_ID_PAPERSOURCE)->AddDefaultItem(i);
       },
       {FLATBED}, FLATBED, DB_ACCESS_READWRITEDISABLED},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // A new database for each case keeps one case's word lists and built-in defaults out of the
    // next.
    DbTestDatabase db;
    ASSERT_TRUE(DbInquiryModelLoad(db.Db(), c.model));
    if (c.edit) c.edit(db.Db());
    db->FixDefaultAll();
    EXPECT_EQ(Items(DB_ID_PAPERSOURCE), c.vecItems);
    EXPECT_EQ(Enum(DB_ID_PAPERSOURCE)->GetDefaultLong(), c.iDefault);
    // The current value is checked apart from the default, since the pass has to move both; a
    // current value left at an earlier default could lie outside the new list.
    EXPECT_EQ(Value(DB_ID_PAPERSOURCE), c.iDefault);
    EXPECT_EQ(Access(DB_ID_PAPERSOURCE, DB_BIN_MACHINE), c.iAccess);
  }
}

// Calls the lookup directly and runs no further default pass after the additions, so each result
// shows what the function reads from the configuration at that moment. The result -1 stands for no
// configured default, and it is also what a null datum gives.
TEST_F(Feed, TheConfiguredDefaultIsReadFromTheKeyOfTheModelsKind) {
  Configure({});
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_PAPERSOURCE, DB_BIN_MACHINE);
  EXPECT_EQ(GetDefaultOverrideFromDbConfig(&m_db.Db(), p), -1);
  m_db->ConfigEnumAdd("papersourcedefault", "elevator500", COMMON);
  EXPECT_EQ(GetDefaultOverrideFromDbConfig(&m_db.Db(), p), DB_ID_PAPERSOURCE_ENUM_ELEVATOR500);
  // A flatbed model reads its own key only.
  m_db->ConfigAdd("flatbedtype", COMMON);
  // "papersourcedefault" still holds "elevator500" here. The result -1 shows that a flatbed model
  // without a word under its own key does not fall back to the feeder key.
  EXPECT_EQ(GetDefaultOverrideFromDbConfig(&m_db.Db(), p), -1);
  m_db->ConfigEnumAdd("papersourcedefaultflatbed", "elevator100flatbed", COMMON);
  EXPECT_EQ(GetDefaultOverrideFromDbConfig(&m_db.Db(), p), E100F);
  EXPECT_EQ(GetDefaultOverrideFromDbConfig(&m_db.Db(), nullptr), -1);
}

// ---- Reactions ---------------------------------------------------------------------------------------------------

TEST(FeedModels, ThePaperSourceLeavesTheFlatbedForWhatTheScanNeeds) {
  const int CROP = DB_ID_CROPPINGMODE, PATCH = DB_ID_TOGGLEPATCH;
  const int LONG = DB_ID_CROPPINGMODE_ENUM_LONGPAPER;
  struct Case {
    const char* szWhat;
    Edit edit;
    int iSource;
    int iId, iBin, iValue;
    int iExpected;
  };
  // Has to run before the default pass, since the offered sources are built there from the
  // configured words. With "adf" gone, both kinds of trigger are expected to leave the source at
  // FLATBED rather than set a value the model does not offer.
  const Edit noFallback = [](CDatabase& a_db) { a_db.ConfigEnumDelete("papersource", "adf", COMMON); };
  // The two triggers move the flatbed to different values: long paper to ADF, patch toggling to
  // ADFFLATBED. Long paper moves the source only when it is FLATBED itself, so E250F stays
  // although it includes a flatbed too.
  const Case acase[] = {
      {"long paper takes the feeder", nullptr, FLATBED, CROP, DB_BIN_BITONAL_FRONT, LONG, ADF},
      {"long paper from the colour front too", nullptr, FLATBED, CROP, DB_BIN_COLOR_FRONT, LONG, ADF},
      {"fixed cropping keeps the flatbed", nullptr, FLATBED, CROP, DB_BIN_BITONAL_FRONT,
       DB_ID_CROPPINGMODE_ENUM_FIXED, FLATBED},
      {"long paper leaves another source alone", nullptr, E250F, CROP, DB_BIN_BITONAL_FRONT, LONG, E250F},
      // A flatbed without a feeder has no "adf" to move to: the source stays.
      {"long paper on a flatbed without a feeder keeps the flatbed", noFallback, FLATBED, CROP, DB_BIN_BITONAL_FRONT,
       LONG, FLATBED},
      {"patch toggling takes the feeder with the flatbed behind it", nullptr, FLATBED, PATCH, DB_BIN_MACHINE,
       DB_ID_TOGGLEPATCH_ENUM_BOTHSIDES, ADFFLATBED},
      {"patch toggling off keeps the flatbed", nullptr, FLATBED, PATCH, DB_BIN_MACHINE, DB_ID_TOGGLEPATCH_ENUM_NONE,
       FLATBED},
      {"patch toggling without a feeder keeps the flatbed", noFallback, FLATBED, PATCH, DB_BIN_MACHINE,
       DB_ID_TOGGLEPATCH_ENUM_FRONTSIDE, FLATBED},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbInquiryModelLoad(db.Db(), inquirymodel::FeederFlatbed()));
    if (c.edit) c.edit(db.Db());
    db->FixDefaultAll();
    // The source is set after the default pass, which would otherwise put it back to the default.
    // No FixCurrentAll runs for it, so the single call below, made for the trigger, is the only
    // reaction the result can come from.
    Enum(DB_ID_PAPERSOURCE)->SetCurrentLongSimple(c.iSource);
    CDbDatum* p = CDbDatum::Slot(0, c.iId, c.iBin);
    ASSERT_NE(p, nullptr);
    p->SetCurrentLongSimple(c.iValue);
    db->FixCurrentAll(p);
    EXPECT_EQ(Value(DB_ID_PAPERSOURCE), c.iExpected);
    EXPECT_EQ(DbRuleInvariants(db.Db(), DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE), "");
  }
}

TEST_F(Feed, BothFrontCamerasOffMoveTheFlatbedFallbackToTheFeeder) {
  const int OFF = DB_ID_CAMERAENABLE_ENUM_FALSE, ON = DB_ID_CAMERAENABLE_ENUM_TRUE;
  Configure(inquirymodel::FeederFlatbed());
  Enum(DB_ID_PAPERSOURCE)->SetCurrentLongSimple(ADFFLATBED);
  // The first and third values belong to the front cameras. One of them is still on here, so the
  // fallback stays; in the next step both are off and the source moves to ADF. The rear cameras
  // are on in both steps, which shows that they do not hold the source back.
  SetCameras(0, {OFF, ON, ON, ON});
  Changed(DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT, ON);
  EXPECT_EQ(Value(DB_ID_PAPERSOURCE), ADFFLATBED);
  SetCameras(0, {OFF, ON, OFF, ON});
  Changed(DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT, OFF);
  EXPECT_EQ(Value(DB_ID_PAPERSOURCE), ADF);
  // With only one front bin present nothing changes.
  Enum(DB_ID_PAPERSOURCE)->SetCurrentLongSimple(ADFFLATBED);
  // Both front cameras were last set to off, the state that moved the source a moment ago. Taking
  // the colour front bin away through its access makes the difference: the rule needs both front
  // bins to be present before it acts. ADFFLATBED has to be stored again first, because the step
  // before left ADF.
  Camera(0, DB_BIN_COLOR_FRONT)->SetAccessQuiet(DB_ACCESS_UNDEFINED);
  Changed(DB_ID_CAMERAENABLE, DB_BIN_BITONAL_FRONT, OFF);
  EXPECT_EQ(Value(DB_ID_PAPERSOURCE), ADFFLATBED);
}

// ---- What the device is sent -----------------------------------------------------------------------------------

TEST(FeedModels, TheDeviceIsSentTheFlatbedOrTheFeederFormOfTheSource) {
  using Sends = std::vector<std::pair<int, std::string>>;
  struct Case {
    const char* szWhat;
    DbInquiryModel model;
    Edit edit;
    int iSource;
    Sends sends;  // firmware forced (0: none) and the word
  };
  // A feeder model sends its source once with no firmware forced. The flatbed model sends it
  // twice, in this order: the feeder form with firmware 1, then "flatbed" with firmware 2. A twin
  // names its own elevator in the feeder form, while FLATBED names none, so the largest configured
  // elevator is taken, or "adf" if there is none.
  const Case acase[] = {
      {"a feeder model sends its value", {}, nullptr, ADF, {{0, "adf"}}},
      {"the flatbed: the flatbed pass sends it, the feeder pass the elevator", inquirymodel::FeederFlatbed(), nullptr,
       FLATBED, {{1, "elevator250"}, {2, "flatbed"}}},
      {"the largest elevator first", inquirymodel::FeederFlatbed(),
       [](CDatabase& a_db) {
         // Added after "elevator250", one larger and one smaller. Since "elevator750" is expected,
         // the choice goes by size and not by the first or last word in the list.
         a_db.ConfigEnumAdd("papersource", "elevator750", COMMON);
         a_db.ConfigEnumAdd("papersource", "elevator100", COMMON);
       },
       FLATBED, {{1, "elevator750"}, {2, "flatbed"}}},
      {"no elevator: the feeder", inquirymodel::FeederFlatbed(),
       [](CDatabase& a_db) { a_db.ConfigEnumDelete("papersource", "elevator250", COMMON); }, FLATBED,
       {{1, "adf"}, {2, "flatbed"}}},
      {"an elevator's twin", inquirymodel::FeederFlatbed(), nullptr, E250F, {{1, "elevator250"}, {2, "flatbed"}}},
      {"the flatbed fallback", inquirymodel::FeederFlatbed(), nullptr, ADFFLATBED, {{1, "adf"}, {2, "flatbed"}}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbInquiryModelLoad(db.Db(), c.model));
    if (c.edit) c.edit(db.Db());
    db->FixDefaultAll();
    Enum(DB_ID_PAPERSOURCE)->SetCurrentLongSimple(c.iSource);
    Recorder rec;
    ASSERT_EQ(db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), DB_STS_SUCCESS);
    EXPECT_TRUE(AllWellFormed(rec.vecDevice));
    Sends sends;
    for (const ::Sent& s : rec.vecDevice) {
      const size_t i = s.strTask.find("<papersource>");
      if (s.strTask.find("<setconfig>") == std::string::npos || i == std::string::npos) continue;
      // The tag "<papersource>" is 13 characters long, so a tag at 20 gives a word that starts at
      // 33 and ends before the next '<'. Unlike Feed::Sent, this loop skips a setconfig without
      // the element, so the comparison covers only the tasks that carry a source.
      sends.emplace_back(s.iFirmware, s.strTask.substr(i + 13, s.strTask.find('<', i + 13) - i - 13));
    }
    EXPECT_EQ(sends, c.sends);
  }
}

TEST_F(Feed, PaperOnDemandIsSentWithInvertedWords) {
  Configure({});
  struct Case {
    int iValue;
    const char* szWord;
  };
  // Each element spells out Case because a loop over bare nested braces could not deduce the
  // element type.
  for (const Case& c : {Case{DB_ID_AUTOSCAN_ENUM_FALSE, "true"}, Case{DB_ID_AUTOSCAN_ENUM_TRUE, "false"}}) {
    Enum(DB_ID_AUTOSCAN)->SetCurrentLongSimple(c.iValue);
    const auto vec = Sent("paperondemand");
    // The size is asserted, not just expected, because the next line reads the first element,
    // which an empty vector does not have.
    ASSERT_EQ(vec.size(), 1u);
    EXPECT_EQ(vec[0].second, c.szWord);
  }
}

// ---- The feeder settings ---------------------------------------------------------------------------------------

TEST(FeedModels, TheFeederSettingsTakeTheModelsLists) {
  struct Case {
    const char* szWhat;
    Edit edit;
    int iId;
    std::vector<int> vecItems;  // empty: gone
    int iAccess;
  };
  // The expected items are the raw enumeration values. A list that ends up empty removes the
  // setting, which shows as the access UNDEFINED. A single value is treated differently by
  // setting: "adfseparation" with only "on" stays READWRITE with the item 2, while "adfhandling"
  // with only "thick" is removed.
  const Case acase[] = {
      {"adfactivefeed", nullptr, DB_ID_ADFACTIVEFEED, {1, 2, 3}, DB_ACCESS_READWRITE},
      {"adfactivefeed not listed", [](CDatabase& a_db) { SetWords(a_db, "adfactivefeed", {}); }, DB_ID_ADFACTIVEFEED,
       {}, DB_ACCESS_UNDEFINED},
      {"adfseparation on only", [](CDatabase& a_db) { SetWords(a_db, "adfseparation", {"on"}); }, DB_ID_ADFSEPARATION,
       {2}, DB_ACCESS_READWRITE},
      {"adfseparation listing no known word", [](CDatabase& a_db) { SetWords(a_db, "adfseparation", {"maybe"}); },
       DB_ID_ADFSEPARATION, {}, DB_ACCESS_UNDEFINED},
      {"adfhandling in the built-in order", nullptr, DB_ID_FEEDERMODE, {5, 6, 1, 2, 4, 3, 7, 8}, DB_ACCESS_READWRITE},
      {"adfhandling with a single value is gone, not read-only",
       [](CDatabase& a_db) { SetWords(a_db, "adfhandling", {"thick"}); }, DB_ID_FEEDERMODE, {}, DB_ACCESS_UNDEFINED},
      {"paperdestination", [](CDatabase& a_db) { SetWords(a_db, "paperdestination", {"rearexit", "uppertray"}); },
       DB_ID_PAPERDESTINATION, {1, 3}, DB_ACCESS_READWRITE},
      {"paperdestination not listed", [](CDatabase& a_db) { SetWords(a_db, "paperdestination", {}); },
       DB_ID_PAPERDESTINATION, {}, DB_ACCESS_UNDEFINED},
      {"previewupdate without preview", nullptr, DB_ID_PREVIEWUPDATE, {}, DB_ACCESS_UNDEFINED},
      {"previewupdate with preview", [](CDatabase& a_db) { a_db.ConfigAdd("preview", COMMON); }, DB_ID_PREVIEWUPDATE,
       {1, 2}, DB_ACCESS_READWRITE},
      {"document protection", nullptr, DB_ID_INTELLIGENTDOCUMENTPROTECTION, {1, 2, 3, 4}, DB_ACCESS_READWRITE},
      // Read-only at the default pass, then readwrite after the access pass.
      {"document protection with one level",
       [](CDatabase& a_db) { SetWords(a_db, "intelligentdocumentprotection", {"normal"}); },
       DB_ID_INTELLIGENTDOCUMENTPROTECTION, {3}, DB_ACCESS_READWRITE},
      {"document protection not listed",
       [](CDatabase& a_db) { SetWords(a_db, "intelligentdocumentprotection", {}); },
       DB_ID_INTELLIGENTDOCUMENTPROTECTION, {}, DB_ACCESS_UNDEFINED},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbInquiryModelLoad(db.Db(), DbInquiryModel{}));
    if (c.edit) c.edit(db.Db());
    db->FixDefaultAll();
    EXPECT_EQ(Access(c.iId, DB_BIN_MACHINE), c.iAccess);
    // The items are compared only where the setting exists. For a removed setting the access alone
    // is the result, and the empty vecItems of its case is not used.
    if (c.iAccess != DB_ACCESS_UNDEFINED) {
      EXPECT_EQ(Items(c.iId), c.vecItems);
    }
    EXPECT_EQ(DbRuleInvariants(db.Db(), c.iId, c.iId), "");
  }
}

// A built-in default the configured list lacks: "normal" when the model
// lists it, else the first handling; the current value follows (it kept
// the old default, outside the list).
TEST(FeedModels, TheFeederHandlingDefaultIsAlwaysOneOfItsItems) {
  struct Case {
    const char* szWhat;
    std::initializer_list<const char*> listWords;
    int iDefault;
  };
  // Both lists lack FRAGILE. The first holds "normal", which is taken; the second does not, so the
  // first handling left, THICK, becomes the default.
  const Case acase[] = {
      {"normal listed", {"normal", "thick", "thin"}, DB_ID_FEEDERMODE_ENUM_NORMAL},
      {"normal not listed", {"thick", "thin"}, DB_ID_FEEDERMODE_ENUM_THICK},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbInquiryModelLoad(db.Db(), DbInquiryModel{}));
    SetWords(db.Db(), "adfhandling", c.listWords);
    // The built-in list without its default value (FRAGILE).
    CDbEnum* p = Enum(DB_ID_FEEDERMODE);
    // FRAGILE is taken out of the items and then set as both default and current value, so the
    // pass starts with two values outside the list and has to move both. The pointer is read again
    // after the pass, so the pass has to work on this same object.
    p->DeleteAllDefaultItems();
    for (int i : {1, 2, 3, 4, 6, 7, 8}) p->AddDefaultItem(i);
    p->SetDefaultLong(DB_ID_FEEDERMODE_ENUM_FRAGILE);
    p->SetCurrentLongSimple(DB_ID_FEEDERMODE_ENUM_FRAGILE);
    db->FixDefaultAll();
    EXPECT_EQ(p->GetDefaultLong(), c.iDefault);
    EXPECT_EQ(Value(DB_ID_FEEDERMODE), c.iDefault);
    EXPECT_EQ(DbRuleInvariants(db.Db(), DB_ID_FEEDERMODE, DB_ID_FEEDERMODE), "");
  }
}

// Follows the source from the flatbed to the feeder and back. On the flatbed the setting is HIDDEN
// and not UNDEFINED: it still exists, and can therefore become READWRITE again once the feeder is
// chosen.
TEST_F(Feed, DocumentProtectionHidesOnTheFlatbed) {
  Configure(inquirymodel::FeederFlatbed());
  // The model's default source is the flatbed.
  EXPECT_EQ(Access(DB_ID_INTELLIGENTDOCUMENTPROTECTION, DB_BIN_MACHINE), DB_ACCESS_HIDDEN);
  // The test does not call FixCurrentAll itself, so the change of access has to come from this
  // store. Going back to FLATBED afterwards shows that the reaction works in both directions.
  ASSERT_EQ(m_db->SetCurrentLongFromId(DB_ID_PAPERSOURCE, ADF, false), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_INTELLIGENTDOCUMENTPROTECTION, DB_BIN_MACHINE), DB_ACCESS_READWRITE);
  ASSERT_EQ(m_db->SetCurrentLongFromId(DB_ID_PAPERSOURCE, FLATBED, false), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_INTELLIGENTDOCUMENTPROTECTION, DB_BIN_MACHINE), DB_ACCESS_HIDDEN);
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE), "");
}

}  // namespace
