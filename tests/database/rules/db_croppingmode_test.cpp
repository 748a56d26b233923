// The rules of CROPPINGMODE and FLATBEDMULTIDOCLOCATE on configured models:
// the cropping modes a model lists, long paper entered and left in every
// bin at once and ended by counts, the flatbed and patch toggling, the
// automatic edge fill of one bin, the preview mapping sent to the scanner;
// the multi-document location's gate and its access from the paper
// source, image merge and patch toggling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_id_flatbedmultidoclocate.h"
#include "db_ruleinvariants.h"
#include "db_rulesmodel_crop.h"
#include "db_testdb.h"
#include "os_cosxmltask.h"

using namespace rulesmodel;

namespace {

// The expected lists below are compared as vectors, so {FIXED, LONG} fixes the order of the modes
// as well as which modes are there.
constexpr int AUTO = DB_ID_CROPPINGMODE_ENUM_AUTOMATIC;
constexpr int FIXED = DB_ID_CROPPINGMODE_ENUM_FIXED;
constexpr int RELATIVE = DB_ID_CROPPINGMODE_ENUM_RELATIVE;
constexpr int AGGRESSIVE = DB_ID_CROPPINGMODE_ENUM_AGGRESSIVE;
constexpr int LONG = DB_ID_CROPPINGMODE_ENUM_LONGPAPER;
constexpr int OFF = DB_ID_FLATBEDMULTIDOCLOCATE_ENUM_OFF;
constexpr int ON = DB_ID_FLATBEDMULTIDOCLOCATE_ENUM_ON;

// A test calls Configure first, brings the settings into a start state, stores one value and then
// reads all bins back. The helpers reach the settings through CDbDatum's static slots and take no
// database, so m_db has to be the configured database when they run.
class Cropping : public ::testing::Test {
 protected:
  // An ASSERT that fails leaves only this helper, not the test that called it: the test is marked
  // as failed but runs on with a database that may not be configured.
  void Configure(const DbCropModel& a_model) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbCropConfigure(m_db.Db(), a_model));
  }
  // Goes through the database's SetCurrentLong, so the value is checked and the rules of other
  // settings follow, which SetCurrentLongSimple does not bring about. The status comes back so
  // that a test can also expect a refusal.
  EOSSTS Store(int a_iId, int a_iBin, int a_iValue) {
    return m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, a_iBin), a_iValue, false);
  }
  // The cropping mode of bins 2-5.
  static std::vector<int> Modes() {
    // The vector's index is the bin less DB_BIN_BITONAL_FRONT: 0 and 1 are the bitonal front and
    // rear, 2 and 3 the colour front and rear. The expected lists are written in this order, and
    // the loop relies on the four bins having consecutive numbers.
    std::vector<int> vec;
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) vec.push_back(Value(DB_ID_CROPPINGMODE, b));
    return vec;
  }
  // Sets the mode without running the rules, so a test can put long paper into the bins, or take
  // it out, with no other setting reacting.
  static void SetModes(int a_iMode) {
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++)
      Enum(DB_ID_CROPPINGMODE, b)->SetCurrentLongSimple(a_iMode);
  }
  static std::vector<int> Same(int a_iMode) { return {a_iMode, a_iMode, a_iMode, a_iMode}; }
  // The tests expect an empty string here; any text returned appears in the failure message.
  std::string Invariants() { return DbRuleInvariants(m_db.Db(), DB_ID_CROPPINGMODE, DB_ID_CROPPINGMODE); }
  DbTestDatabase m_db;
};

// Each case builds a database of its own, as the model's lists are applied when it is configured
// and must not carry over to the next case.
TEST(CroppingModels, TheModelListsTheModesAndTheDefaultIsOneOfThem) {
  struct Case {
    const char* szWhat;
    DbCropModel model;
    std::vector<int> vecItems;
    int iDefault;
    std::vector<int> vecAccess;  // bins 2-5
  };
  // Without duplex the expected access is {4, 0, 4, 0}: the rear bins, at index 1 and 3, have no
  // access at all, while the front bins keep theirs.
  DbCropModel simplex;
  simplex.rules.blDuplex = false;
  DbCropModel two;
  two.vecCropping = {"automatic", "fixed"};
  // The keys name long paper before fixed, yet the expected items are {FIXED, LONG}: the list
  // keeps the built-in order, not the order of the model's keys. The default is then FIXED, the
  // first of that list.
  DbCropModel noautomatic;
  noautomatic.vecCropping = {"longpaper", "fixed"};
  const Case acase[] = {
      {"SIMDUPLEX1: the built-in order less photo and photoinroi", {}, {AUTO, AGGRESSIVE, FIXED, RELATIVE, LONG}, AUTO,
       {4, 4, 4, 4}},
      {"automatic and fixed only", two, {AUTO, FIXED}, AUTO, {4, 4, 4, 4}},
      {"no automatic: the first mode listed is the default", noautomatic, {FIXED, LONG}, FIXED, {4, 4, 4, 4}},
      {"no duplex: the rear bins are gone", simplex, {AUTO, AGGRESSIVE, FIXED, RELATIVE, LONG}, AUTO, {4, 0, 4, 0}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbCropConfigure(db.Db(), c.model));
    std::vector<int> vecAccess;
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) vecAccess.push_back(Access(DB_ID_CROPPINGMODE, b));
    EXPECT_EQ(vecAccess, c.vecAccess);
    // Items are read from the bitonal front and the default from the colour front. Both are front
    // bins, so the same checks also hold for the model without duplex.
    EXPECT_EQ(Items(DB_ID_CROPPINGMODE, DB_BIN_BITONAL_FRONT), c.vecItems);
    EXPECT_EQ(Value(DB_ID_CROPPINGMODE, DB_BIN_COLOR_FRONT), c.iDefault);
    EXPECT_EQ(DbRuleInvariants(db.Db(), DB_ID_CROPPINGMODE, DB_ID_CROPPINGMODE), "");
  }
}

// Long paper cannot be mixed with another mode across the bins. Storing it in one bin takes the
// other three along, and so does storing another mode while long paper is set.
TEST_F(Cropping, LongPaperIsEnteredAndLeftInEveryBinAtOnce) {
  Configure({});
  struct Case {
    const char* szWhat;
    std::vector<int> vecBefore;
    int iBin, iValue;
    std::vector<int> vecAfter;
  };
  // In the first case bin 4 is index 2: {FIXED, AUTO, FIXED, RELATIVE} becomes four times LONG, so
  // the modes of the other bins are lost. The last case neither enters nor leaves long paper, so
  // only index 0 changes, from FIXED to AGGRESSIVE.
  const Case acase[] = {
      {"bin 4 to long paper", {FIXED, AUTO, FIXED, RELATIVE}, DB_BIN_COLOR_FRONT, LONG, Same(LONG)},
      {"bin 4 back to fixed", Same(LONG), DB_BIN_COLOR_FRONT, FIXED, Same(FIXED)},
      {"bin 3 to relative", Same(LONG), DB_BIN_BITONAL_REAR, RELATIVE, Same(RELATIVE)},
      {"a mode other than long paper leaves the other bins alone",
       {FIXED, AUTO, FIXED, AUTO},
       DB_BIN_BITONAL_FRONT,
       AGGRESSIVE,
       {AGGRESSIVE, AUTO, FIXED, AUTO}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // The start modes are set past the rules. Stored one by one, they could change bins already
    // set, as leaving long paper in one bin moves all four.
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++)
      Enum(DB_ID_CROPPINGMODE, b)->SetCurrentLongSimple(c.vecBefore[b - DB_BIN_BITONAL_FRONT]);
    ASSERT_EQ(Store(DB_ID_CROPPINGMODE, c.iBin, c.iValue), DB_STS_SUCCESS);
    EXPECT_EQ(Modes(), c.vecAfter);
    EXPECT_EQ(Invariants(), "");
  }
}

// Long paper ends when a count other than 0 is stored, when the flatbed alone becomes the source
// or when patch toggling is turned on. It gives way to fixed cropping in all four bins.
TEST_F(Cropping, CountsTheFlatbedAndPatchTogglingEndLongPaper) {
  DbCropModel model;
  model.blFlatbed = true;
  Configure(model);
  struct Case {
    const char* szWhat;
    int iId, iBefore, iValue;
    std::vector<int> vecAfter;
  };
  // In each row the value before differs from the value stored, so every store is a real change.
  // The rows that expect Same(LONG) show that a change alone does not end long paper; the new
  // value has to call for it.
  const Case acase[] = {
      {"a page count of 0", DB_ID_PAGECOUNT, 5, 0, Same(LONG)},
      {"a page count of 3", DB_ID_PAGECOUNT, 0, 3, Same(FIXED)},
      {"an image count of 0", DB_ID_XFERCOUNT, 5, 0, Same(LONG)},
      {"an image count of 1", DB_ID_XFERCOUNT, 0, 1, Same(FIXED)},
      {"the flatbed", DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_ADF, DB_ID_PAPERSOURCE_ENUM_FLATBED, Same(FIXED)},
      {"feeder and flatbed", DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_ADF, DB_ID_PAPERSOURCE_ENUM_ADFFLATBED,
       Same(LONG)},
      {"patch toggling", DB_ID_TOGGLEPATCH, DB_ID_TOGGLEPATCH_ENUM_NONE, DB_ID_TOGGLEPATCH_ENUM_BOTHSIDES, Same(FIXED)},
      {"no patch toggling", DB_ID_TOGGLEPATCH, DB_ID_TOGGLEPATCH_ENUM_BOTHSIDES, DB_ID_TOGGLEPATCH_ENUM_NONE,
       Same(LONG)},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // A case before may have left the bins on fixed, so long paper is put back first.
    SetModes(LONG);
    // Set directly, because storing a start value such as a page count of 5 would itself end long
    // paper. The loop does not put the other controllers back: the page count is still 3 when the
    // image count of 0 is stored, and long paper is still expected to stay.
    CDbDatum::Slot(0, c.iId, DB_BIN_MACHINE)->SetCurrentLongSimple(c.iBefore);
    ASSERT_EQ(Store(c.iId, DB_BIN_MACHINE, c.iValue), DB_STS_SUCCESS);
    EXPECT_EQ(Modes(), c.vecAfter);
  }
}

// Unlike long paper, this rule works on one bin: a fill stored in the bitonal front changes index
// 0 and leaves the other three on fixed. A fill of one colour, such as black, moves no bin.
TEST_F(Cropping, AnAutomaticEdgeFillMovesItsOwnBinToAutomaticCropping) {
  Configure({});
  struct Case {
    int iFill;
    std::vector<int> vecAfter;
  };
  const Case acase[] = {
      {DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATIC, {AUTO, FIXED, FIXED, FIXED}},
      {DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATICWITHTEAR, {AUTO, FIXED, FIXED, FIXED}},
      {DB_ID_IMAGEEDGEFILL_ENUM_BLACK, Same(FIXED)},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.iFill);
    SetModes(FIXED);
    // Starting from no fill makes each store a change, whatever fill the case before left in this
    // bin.
    Enum(DB_ID_IMAGEEDGEFILL, DB_BIN_BITONAL_FRONT)->SetCurrentLongSimple(DB_ID_IMAGEEDGEFILL_ENUM_NONE);
    ASSERT_EQ(Store(DB_ID_IMAGEEDGEFILL, DB_BIN_BITONAL_FRONT, c.iFill), DB_STS_SUCCESS);
    EXPECT_EQ(Modes(), c.vecAfter);
  }
}

TEST_F(Cropping, AModeTheListLacksIsNeverTaken) {
  DbCropModel model;
  model.vecCropping = {"automatic", "fixed"};
  Configure(model);
  SetModes(FIXED);
  // Long paper stored past Validate: the other bins cannot follow.
  Enum(DB_ID_CROPPINGMODE, DB_BIN_COLOR_FRONT)->SetCurrentLongSimple(LONG);
  // Runs the rules as if bin 4 had just changed. It keeps LONG at index 2, but the other bins stay
  // on FIXED because their lists have no long paper: a rule that spreads a mode must respect the
  // list of the bin it writes to.
  m_db->FixCurrentAll(CDbDatum::Slot(0, DB_ID_CROPPINGMODE, DB_BIN_COLOR_FRONT));
  EXPECT_EQ(Modes(), (std::vector<int>{FIXED, FIXED, LONG, FIXED}));
  // An ordinary store checks the list first, so a mode the model does not name is refused before
  // any rule runs.
  EXPECT_EQ(Store(DB_ID_CROPPINGMODE, DB_BIN_COLOR_FRONT, RELATIVE), DB_STS_REFUSED);
}

// The element sent for each stored mode, in a preview and outside one.
TEST_F(Cropping, APreviewSendsTheModeThePreviewUses) {
  Configure({});
  struct Case {
    int iMode;
    const char* szPreview;
    const char* szScan;
  };
  // Two modes differ between the columns: relative is sent as automatic in a preview, and long
  // paper as fixed. The other three are sent under the same name in both.
  const Case acase[] = {
      {AUTO, "automatic", "automatic"},      {RELATIVE, "automatic", "relative"}, {LONG, "fixed", "longpaper"},
      {FIXED, "fixed", "fixed"},             {AGGRESSIVE, "aggressive", "aggressive"},
  };
  // One slot serves all cases, as the mode is handed to MakeXml as an argument and is not stored
  // in the slot.
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_CROPPINGMODE, DB_BIN_BITONAL_FRONT);
  for (const Case& c : acase) {
    for (bool blPreview : {true, false}) {
      SCOPED_TRACE(std::to_string(c.iMode) + (blPreview ? " preview" : " scan"));
      Enum(DB_ID_PREVIEWMODE)->SetCurrentLongSimple(blPreview ? DB_ID_PREVIEWMODE_ENUM_TRUE
                                                               : DB_ID_PREVIEWMODE_ENUM_FALSE);
      // The task comes from the shared XML maker, so it is cleared in each round; otherwise an
      // element of an earlier round could satisfy the search below. MakeXml is called between the
      // start and the end of a command, and the buffer is read once the task is finalized.
      COsXmlTask* ptask = CDbDatum::GetDbMakeXml()->GetTask();
      ptask->Clear();
      ptask->StartTask(0, 0, "success");
      ptask->StartCommand("windowadd", 1);
      static_cast<CDbEnum*>(p)->MakeXml(c.iMode, (EDBDEVICEDATA)4);
      ptask->FinalizeCommand("windowadd");
      ptask->FinalizeTask(false);
      const std::string str = ptask->GetTaskBuffer();
      const std::string strWant =
          std::string("<imagecroppingmode>") + (blPreview ? c.szPreview : c.szScan) + "</imagecroppingmode>";
      // Searching for the whole element, with both tags, keeps a mode from matching as part of
      // another name.
      EXPECT_NE(str.find(strWant), std::string::npos) << str;
    }
  }
}

// ---- FLATBEDMULTIDOCLOCATE -------------------------------------------------------------------------------------

TEST(FlatbedMultiDocModels, OnlyAModelWithTheKeyHasIt) {
  for (bool blFlatbed : {false, true}) {
    SCOPED_TRACE(blFlatbed);
    DbTestDatabase db;
    DbCropModel model;
    model.blFlatbed = blFlatbed;
    ASSERT_TRUE(DbCropConfigure(db.Db(), model));
    // The feeder is the default source: off and disabled.
    EXPECT_EQ(Access(DB_ID_FLATBEDMULTIDOCLOCATE, DB_BIN_MACHINE), blFlatbed ? DB_ACCESS_DISABLED : 0);
    // The value is expected to be off for both models, so code that reads it without looking at
    // the access also gets off where the model lacks the setting.
    EXPECT_EQ(Value(DB_ID_FLATBEDMULTIDOCLOCATE), OFF);
  }
}

// Follows one setting through a change of source and back: flatbed, multi-document on, feeder,
// flatbed again.
TEST_F(Cropping, TheFeederForcesMultiDocOffAndTheFlatbedMakesItReadWriteAgain) {
  DbCropModel model;
  model.blFlatbed = true;
  Configure(model);
  // The source has to change first: the feeder is the default and keeps the setting disabled until
  // then.
  ASSERT_EQ(Store(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_FLATBED), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_FLATBEDMULTIDOCLOCATE, DB_BIN_MACHINE), DB_ACCESS_READWRITE);
  ASSERT_EQ(Store(DB_ID_FLATBEDMULTIDOCLOCATE, DB_BIN_MACHINE, ON), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_ADF), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_FLATBEDMULTIDOCLOCATE), OFF);
  EXPECT_EQ(Access(DB_ID_FLATBEDMULTIDOCLOCATE, DB_BIN_MACHINE), DB_ACCESS_DISABLED);
  ASSERT_EQ(Store(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_FLATBED), DB_STS_SUCCESS);
  // The ON that the feeder took away does not come back with the flatbed; only the access is
  // restored, and the operator has to turn the setting on again.
  EXPECT_EQ(Value(DB_ID_FLATBEDMULTIDOCLOCATE), OFF);
  EXPECT_EQ(Access(DB_ID_FLATBEDMULTIDOCLOCATE, DB_BIN_MACHINE), DB_ACCESS_READWRITE);
}

// The access from each controller, first match first (the controllers set
// directly, then the access decided).
TEST_F(Cropping, MergeAndPatchTogglingTurnMultiDocOffOnlyWhileReadWrite) {
  DbCropModel model;
  model.blFlatbed = true;
  Configure(model);
  struct Case {
    const char* szWhat;
    int iSource, iMerge, iMergeAccess, iToggle, iToggleAccess;
    int iValue, iAccess;
  };
  constexpr int RW = DB_ACCESS_READWRITE;
  // A controller shown as read-write but disabled does not count as in use: merge on top with RW
  // gives OFF and disabled, while the same merge with RWD leaves ON and read-write. The rule thus
  // looks at the controller's access as well as its value.
  constexpr int RWD = DB_ACCESS_READWRITEDISABLED;
  constexpr int FB = DB_ID_PAPERSOURCE_ENUM_FLATBED;
  constexpr int NONE = DB_ID_IMAGEMERGE_ENUM_NONE;
  constexpr int TOP = DB_ID_IMAGEMERGE_ENUM_FRONTONTOP;
  constexpr int TNONE = DB_ID_TOGGLEPATCH_ENUM_NONE;
  constexpr int TBOTH = DB_ID_TOGGLEPATCH_ENUM_BOTHSIDES;
  // The rows change one controller at a time from the first row, where nothing stands in the way.
  // The feeder blocks the setting by itself, while feeder and flatbed together leave it on.
  const Case acase[] = {
      {"nothing in use", FB, NONE, RW, TNONE, RW, ON, RW},
      {"the feeder", DB_ID_PAPERSOURCE_ENUM_ADF, NONE, RW, TNONE, RW, OFF, DB_ACCESS_DISABLED},
      {"feeder and flatbed", DB_ID_PAPERSOURCE_ENUM_ADFFLATBED, NONE, RW, TNONE, RW, ON, RW},
      {"image merge", FB, TOP, RW, TNONE, RW, OFF, DB_ACCESS_DISABLED},
      {"image merge shown disabled", FB, TOP, RWD, TNONE, RW, ON, RW},
      {"patch toggling", FB, NONE, RW, TBOTH, RW, OFF, DB_ACCESS_DISABLED},
      {"patch toggling shown disabled", FB, NONE, RW, TBOTH, RWD, ON, RW},
  };
  CFLATBEDMULTIDOCLOCATE* p =
      static_cast<CFLATBEDMULTIDOCLOCATE*>(CDbDatum::Slot(0, DB_ID_FLATBEDMULTIDOCLOCATE, DB_BIN_MACHINE));
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    Enum(DB_ID_PAPERSOURCE)->SetCurrentLongSimple(c.iSource);
    Enum(DB_ID_IMAGEMERGE)->SetCurrentLongSimple(c.iMerge);
    Enum(DB_ID_IMAGEMERGE)->SetAccessQuiet((EDBACCESS)c.iMergeAccess);
    Enum(DB_ID_TOGGLEPATCH)->SetCurrentLongSimple(c.iToggle);
    Enum(DB_ID_TOGGLEPATCH)->SetAccessQuiet((EDBACCESS)c.iToggleAccess);
    // Put back to on and read-write after the controllers are set and just before FixAccess, so a
    // result of OFF and disabled can only come from this call and not from the case before.
    p->SetCurrentLongSimple(ON);
    p->SetAccessQuiet(DB_ACCESS_READWRITE);
    p->FixAccess();
    EXPECT_EQ(p->GetCurrentLongNoCallback(), c.iValue);
    EXPECT_EQ((int)p->GetAccess(), c.iAccess);
  }
}

// A pass re-decides the access for each controller the rules list.
TEST_F(Cropping, EachListedControllerReDecidesTheMultiDocAccess) {
  // The loop covers the ids whose change must lead to a new decision, even where the changed
  // setting itself does not matter to the result.
  DbCropModel model;
  model.blFlatbed = true;
  Configure(model);
  for (int iId : {DB_ID_AUTOCOLORCONTENT, DB_ID_IMAGEMERGE, DB_ID_INPUTDOCUMENT, DB_ID_PAPERSOURCE,
                  DB_ID_SIDESDIFFERENT, DB_ID_SLEEVEDOCUMENT, DB_ID_TOGGLEPATCH}) {
    SCOPED_TRACE(iId);
    // The feeder with multi-document on and read-write is a state the rules do not allow. It is
    // set directly and so stays until a pass decides again; finding OFF and disabled afterwards
    // proves that the pass reached the setting.
    Enum(DB_ID_PAPERSOURCE)->SetCurrentLongSimple(DB_ID_PAPERSOURCE_ENUM_ADF);
    CDbDatum* pFlatbed = CDbDatum::Slot(0, DB_ID_FLATBEDMULTIDOCLOCATE, DB_BIN_MACHINE);
    pFlatbed->SetCurrentLongSimple(ON);
    pFlatbed->SetAccessQuiet(DB_ACCESS_READWRITE);
    CDbDatum* pController = CDbDatum::Slot(0, iId, DB_BIN_MACHINE);
    // A controller without a slot in the machine bin is kept per image bin; the bitonal front then
    // stands for it.
    if (!pController) pController = CDbDatum::Slot(0, iId, DB_BIN_BITONAL_FRONT);
    m_db->FixCurrentAll(pController);
    EXPECT_EQ(Value(DB_ID_FLATBEDMULTIDOCLOCATE), OFF);
    EXPECT_EQ(Access(DB_ID_FLATBEDMULTIDOCLOCATE, DB_BIN_MACHINE), DB_ACCESS_DISABLED);
  }
  // The counter-check: the same forbidden state, followed by a pass for CROPPINGMODE. That id is
  // not among the controllers, so the access must still be read-write although the feeder is
  // selected.
  Enum(DB_ID_PAPERSOURCE)->SetCurrentLongSimple(DB_ID_PAPERSOURCE_ENUM_ADF);
  CDbDatum::Slot(0, DB_ID_FLATBEDMULTIDOCLOCATE, DB_BIN_MACHINE)->SetAccessQuiet(DB_ACCESS_READWRITE);
  m_db->FixCurrentAll(CDbDatum::Slot(0, DB_ID_CROPPINGMODE, DB_BIN_BITONAL_FRONT));
  EXPECT_EQ(Access(DB_ID_FLATBEDMULTIDOCLOCATE, DB_BIN_MACHINE), DB_ACCESS_READWRITE) << "an unlisted id";
}

}  // namespace
