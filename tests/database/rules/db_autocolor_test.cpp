// The rules of automatic colour detection on configured models: the level
// turned off where the scan takes both image kinds of a side, the two
// colour modes of a side kept in step, the preset amounts and thresholds,
// their access, the background switch's gate and access, and the word the
// scanner is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_ruleinvariants.h"
#include "db_rules_image.h"
#include "db_rulesmodel_image.h"
#include "db_taskrecorder.h"
#include "db_testdb.h"

using namespace rulesmodel;

namespace {

// Values and Accesses loop from BF to CR, so these four must stay consecutive and in this order.
constexpr int BF = DB_BIN_BITONAL_FRONT;
constexpr int BR = DB_BIN_BITONAL_REAR;
constexpr int CF = DB_BIN_COLOR_FRONT;
constexpr int CR = DB_BIN_COLOR_REAR;
constexpr int M = DB_BIN_MACHINE;
constexpr int NONE = DB_ID_AUTOCOLORCONTENT_ENUM_NONE;
constexpr int LOW = DB_ID_AUTOCOLORCONTENT_ENUM_LOW;
constexpr int MEDIUM = DB_ID_AUTOCOLORCONTENT_ENUM_MEDIUM;
constexpr int HIGH = DB_ID_AUTOCOLORCONTENT_ENUM_HIGH;
constexpr int CUSTOM = DB_ID_AUTOCOLORCONTENT_ENUM_CUSTOM;
constexpr int F = DB_ID_CAMERAENABLE_ENUM_FALSE;
constexpr int T = DB_ID_CAMERAENABLE_ENUM_TRUE;
constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;

// Reads the four image bins in the order bitonal front, bitonal rear, colour front, colour rear.
// Indexes 0 and 2 are therefore the front side and 1 and 3 the rear, and the expected vectors
// below rely on that: {NONE, LOW, NONE, LOW} means front off, rear kept.
std::vector<int> Values(int a_iId) {
  std::vector<int> vec;
  for (int b = BF; b <= CR; b++) vec.push_back(Value(a_iId, b));
  return vec;
}
// Uses the same index order as Values, so a check on [2] is about the colour front bin.
std::vector<int> Accesses(int a_iId) {
  std::vector<int> vec;
  for (int b = BF; b <= CR; b++) vec.push_back(Access(a_iId, b));
  return vec;
}
std::vector<int> Same(int a_i) { return {a_i, a_i, a_i, a_i}; }

// Each test calls Configure first and then changes values in one of two ways. Store goes through
// SetCurrentLong and gives back a status, while Pass writes the value directly and runs
// FixCurrentAll itself.
class AutoColor : public ::testing::Test {
 protected:
  // Returns void because gtest's fatal assertions need it. A failure here ends this function only,
  // not the test that called it.
  void Configure(const DbImageModel& a_model) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbImageConfigure(m_db.Db(), a_model));
  }
  // The tests read the partner bin's value straight after this call, so they rely on the rules
  // having run by the time it returns.
  EOSSTS Store(int a_iId, int a_iBin, int a_iValue) {
    return m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, a_iBin), a_iValue, false);
  }
  // A value set without rules, then one pass with it as the modified object.
  void Pass(int a_iId, int a_iBin, int a_iValue) {
    // The value has to be in place before the pass, which is handed only the datum and not the new
    // value.
    CDbDatum::Slot(0, a_iId, a_iBin)->SetCurrentLongSimple(a_iValue);
    m_db->FixCurrentAll(CDbDatum::Slot(0, a_iId, a_iBin));
  }
  // Writes the level into all four bins without rules, so a case can start from levels that a
  // configured scan would not allow.
  static void SetLevels(int a_iLevel) {
    for (int b = BF; b <= CR; b++) Enum(DB_ID_AUTOCOLORCONTENT, b)->SetCurrentLongSimple(a_iLevel);
  }
  // An empty string means that no invariant is broken. Otherwise the text shows up in the failure
  // message of the EXPECT_EQ that compares it.
  std::string Invariants() { return DbRuleInvariants(m_db.Db(), DB_ID_AUTOCOLORAMOUNT, DB_ID_AUTOCOLORTHRESHOLD); }
  DbTestDatabase m_db;
};

// ---- The level -------------------------------------------------------------------------------------------------

TEST_F(AutoColor, DetectionIsTurnedOffWhereTheScanTakesBothImageKindsOfASide) {
  // All rows run on one database. Only the levels and window 0's cameras are set again before each
  // row, so the input document, sleeve, paper source or patch value passed by an earlier row is
  // still there for later ones. Keep this in mind when adding or moving rows.
  Configure({});
  struct Case {
    const char* szWhat;
    std::vector<int> vecCameras;  // window 0, bins 2-5
    int iId, iBin, iValue;
    std::vector<int> vecAfter;  // levels, bins 2-5 (all low before)
  };
  // In the first row bitonal front and colour front are both on, so bins 2 and 4 go from low to
  // none while the rear keeps low. In "a camera turned off" the pass itself clears colour front,
  // which leaves one kind in front, so nothing changes. The folded sleeve and patch toggling rows
  // turn off all four bins with a single camera on, so for them two kinds on one side are not
  // needed.
  const Case acase[] = {
      {"colour front on beside bitonal front", {T, F, T, F}, DB_ID_CAMERAENABLE, CF, T, {NONE, LOW, NONE, LOW}},
      {"bitonal rear on beside colour rear", {T, T, F, T}, DB_ID_CAMERAENABLE, BR, T, {LOW, NONE, LOW, NONE}},
      {"colour front on alone", {F, F, T, F}, DB_ID_CAMERAENABLE, CF, T, Same(LOW)},
      {"a camera turned off", {T, F, T, F}, DB_ID_CAMERAENABLE, CF, F, Same(LOW)},
      {"two-sided with both kinds",
       {T, F, T, F},
       DB_ID_INPUTDOCUMENT,
       M,
       DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED,
       Same(NONE)},
      {"front only with both kinds",
       {T, T, T, T},
       DB_ID_INPUTDOCUMENT,
       M,
       DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT,
       {NONE, LOW, NONE, LOW}},
      {"rear only with both kinds",
       {T, T, T, T},
       DB_ID_INPUTDOCUMENT,
       M,
       DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR,
       {LOW, NONE, LOW, NONE}},
      {"two-sided with colour only",
       {F, F, T, T},
       DB_ID_INPUTDOCUMENT,
       M,
       DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED,
       Same(LOW)},
      {"an unknown input document", {T, T, T, T}, DB_ID_INPUTDOCUMENT, M, 9, Same(LOW)},
      {"no sleeve", {T, T, T, T}, DB_ID_SLEEVEDOCUMENT, M, DB_ID_SLEEVEDOCUMENT_ENUM_NONE, Same(LOW)},
      {"a folded sleeve", {F, F, T, F}, DB_ID_SLEEVEDOCUMENT, M, DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED, Same(NONE)},
      {"a sleeve front only",
       {T, T, T, T},
       DB_ID_SLEEVEDOCUMENT,
       M,
       DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT,
       {NONE, LOW, NONE, LOW}},
      {"a sleeve rear only",
       {T, T, T, T},
       DB_ID_SLEEVEDOCUMENT,
       M,
       DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDREAR,
       {LOW, NONE, LOW, NONE}},
      {"the flatbed without a front camera",
       {F, T, F, F},
       DB_ID_PAPERSOURCE,
       M,
       DB_ID_PAPERSOURCE_ENUM_FLATBED,
       {NONE, LOW, NONE, LOW}},
      {"the flatbed with a front camera",
       {F, F, T, F},
       DB_ID_PAPERSOURCE,
       M,
       DB_ID_PAPERSOURCE_ENUM_FLATBED,
       Same(LOW)},
      {"patch toggling", {T, F, F, F}, DB_ID_TOGGLEPATCH, M, DB_ID_TOGGLEPATCH_ENUM_BOTHSIDES, Same(NONE)},
      {"no patch toggling", {T, F, F, F}, DB_ID_TOGGLEPATCH, M, DB_ID_TOGGLEPATCH_ENUM_NONE, Same(LOW)},
  };
  // Levels are put back to low each time because a row may have left them at none, and a later row
  // expecting low would then fail.
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    SetLevels(LOW);
    SetCameras(0, {c.vecCameras[0], c.vecCameras[1], c.vecCameras[2], c.vecCameras[3]});
    // The pass overwrites the camera set just before when the row is about a camera. Colour front
    // starts as T in "a camera turned off" and is F by the time the rules look at it.
    Pass(c.iId, c.iBin, c.iValue);
    EXPECT_EQ(Values(DB_ID_AUTOCOLORCONTENT), c.vecAfter);
  }
}

// The cameras of every window in use count.
TEST_F(AutoColor, ACameraOfAnotherWindowCounts) {
  // Neither window has both kinds by itself: window 0 has colour front only and window 1 bitonal
  // front only. The front is turned off only if the rule joins the cameras of the two windows.
  DbImageModel model;
  model.rules.iWindows = 2;
  Configure(model);
  SetLevels(LOW);
  SetCameras(0, {F, F, T, F});
  SetCameras(1, {T, F, F, F});
  Pass(DB_ID_CAMERAENABLE, CF, T);
  EXPECT_EQ(Values(DB_ID_AUTOCOLORCONTENT), (std::vector<int>{NONE, LOW, NONE, LOW}));
}

// Covers both directions. A level stored in colour front reaches bitonal front, and one stored in
// bitonal rear reaches colour rear. The first check also shows that the rear stays at none, and
// the second that the front keeps high.
TEST_F(AutoColor, ALevelIsTakenOverByTheOtherColourModeOfItsSide) {
  Configure({});
  ASSERT_EQ(Store(DB_ID_AUTOCOLORCONTENT, CF, HIGH), DB_STS_SUCCESS);
  EXPECT_EQ(Values(DB_ID_AUTOCOLORCONTENT), (std::vector<int>{HIGH, NONE, HIGH, NONE}));
  ASSERT_EQ(Store(DB_ID_AUTOCOLORCONTENT, BR, LOW), DB_STS_SUCCESS);
  EXPECT_EQ(Values(DB_ID_AUTOCOLORCONTENT), (std::vector<int>{HIGH, LOW, HIGH, LOW}));
}

// ---- Amount and threshold --------------------------------------------------------------------------------------

TEST_F(AutoColor, ALevelSetsThePresetAmountAndThresholdOfItsSide) {
  Configure({});
  // Read before any level is stored, so these are the configured defaults. They serve twice below:
  // as the values that level none brings back, and as the values the rear bins must hold
  // throughout, which takes front and rear defaults to be equal.
  const int iAmount = Value(DB_ID_AUTOCOLORAMOUNT, CF);
  const int iThreshold = Value(DB_ID_AUTOCOLORTHRESHOLD, CF);
  struct Case {
    int iLevel;
    int iAmount, iThreshold;  // bins 2 and 4; bins 3 and 5 keep their defaults
  };
  // The order of the rows matters. None comes after high, so the amount has to return from 116 to
  // the default. Custom comes after medium and has no preset of its own, so it keeps 47 and 20;
  // after another level it would keep that level's values instead.
  const Case acase[] = {
      {LOW, 9, 20}, {MEDIUM, 47, 20}, {HIGH, 116, 20}, {NONE, iAmount, iThreshold}, {MEDIUM, 47, 20}, {CUSTOM, 47, 20},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.iLevel);
    ASSERT_EQ(Store(DB_ID_AUTOCOLORCONTENT, CF, c.iLevel), DB_STS_SUCCESS);
    EXPECT_EQ(Values(DB_ID_AUTOCOLORAMOUNT), (std::vector<int>{c.iAmount, iAmount, c.iAmount, iAmount}));
    EXPECT_EQ(Values(DB_ID_AUTOCOLORTHRESHOLD), (std::vector<int>{c.iThreshold, iThreshold, c.iThreshold, iThreshold}));
    EXPECT_EQ(Invariants(), "");
  }
}

// Custom makes bin 4's values writable in the same pass, and bin 2's by the
// next access pass at the latest.
TEST_F(AutoColor, CustomMakesTheValuesWritable) {
  // With the default level the amounts are disabled in all bins, which makes the later RW a result
  // of storing custom.
  Configure({});
  EXPECT_EQ(Accesses(DB_ID_AUTOCOLORAMOUNT), Same(DIS));
  ASSERT_EQ(Store(DB_ID_AUTOCOLORCONTENT, CF, CUSTOM), DB_STS_SUCCESS);
  // Only index 2, the bin that was stored, is checked here. Its partner at index 0 may still be
  // disabled until FixAccessAll has run.
  EXPECT_EQ(Accesses(DB_ID_AUTOCOLORAMOUNT)[2], RW);
  EXPECT_EQ(Accesses(DB_ID_AUTOCOLORTHRESHOLD)[2], RW);
  m_db->FixAccessAll();
  EXPECT_EQ(Accesses(DB_ID_AUTOCOLORAMOUNT), (std::vector<int>{RW, DIS, RW, DIS}));
  // A custom value is taken over by the partner bin.
  ASSERT_EQ(Store(DB_ID_AUTOCOLORAMOUNT, CF, 150), DB_STS_SUCCESS);
  EXPECT_EQ(Values(DB_ID_AUTOCOLORAMOUNT)[0], 150);
  // Stored from the bitonal bin this time, so the takeover is shown in the opposite direction to
  // the amount above.
  ASSERT_EQ(Store(DB_ID_AUTOCOLORTHRESHOLD, BF, 70), DB_STS_SUCCESS);
  EXPECT_EQ(Values(DB_ID_AUTOCOLORTHRESHOLD)[2], 70);
}

// ---- Background switch -----------------------------------------------------------------------------------------

TEST(AutoColorModels, TheBackgroundSwitchNeedsTheModelsItem) {
  // Without the configuration item the access is 0 in every bin. With it the switch exists but is
  // disabled, since no detection level has been set yet.
  for (bool blItem : {false, true}) {
    SCOPED_TRACE(blItem);
    // A new database for each round keeps the item added for one model out of the other.
    DbTestDatabase db;
    DbImageModel model;
    if (blItem)
      model.pfnEdit = [](CDatabase& a_db) { a_db.ConfigAdd("autocolorignorebackground", DB_CONFIGTARGET_COMMON); };
    ASSERT_TRUE(DbImageConfigure(db.Db(), model));
    EXPECT_EQ(Accesses(DB_ID_AUTOCOLORIGNOREBACKGROUND), Same(blItem ? DIS : 0));
  }
}

// The level is stored in bitonal rear, so index 1 is writable at once and index 3 is checked only
// after the full access pass. The switch is then set through colour rear: bitonal rear follows,
// and bitonal front stays false.
TEST_F(AutoColor, TheBackgroundSwitchFollowsTheLevelAndItsPartner) {
  DbImageModel model;
  model.pfnEdit = [](CDatabase& a_db) { a_db.ConfigAdd("autocolorignorebackground", DB_CONFIGTARGET_COMMON); };
  Configure(model);
  ASSERT_EQ(Store(DB_ID_AUTOCOLORCONTENT, BR, MEDIUM), DB_STS_SUCCESS);
  EXPECT_EQ(Accesses(DB_ID_AUTOCOLORIGNOREBACKGROUND)[1], RW);
  m_db->FixAccessAll();
  EXPECT_EQ(Accesses(DB_ID_AUTOCOLORIGNOREBACKGROUND), (std::vector<int>{DIS, RW, DIS, RW}));
  ASSERT_EQ(Store(DB_ID_AUTOCOLORIGNOREBACKGROUND, CR, DB_ID_AUTOCOLORIGNOREBACKGROUND_ENUM_TRUE), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_AUTOCOLORIGNOREBACKGROUND, BR), DB_ID_AUTOCOLORIGNOREBACKGROUND_ENUM_TRUE);
  EXPECT_EQ(Value(DB_ID_AUTOCOLORIGNOREBACKGROUND, BF), DB_ID_AUTOCOLORIGNOREBACKGROUND_ENUM_FALSE);
}

// ---- Device configuration --------------------------------------------------------------------------------------

TEST_F(AutoColor, TheScannerIsSentWhetherAndHowItDetectsNeverTheLevel) {
  // The rows also show which condition wins. Preview gives "off" even with level high and both
  // front cameras on, and learning gives "learn" where the same cameras would otherwise give
  // "detectonly". The slot written is bitonal front, so both rear cameras being on in the last row
  // still gives "on".
  Configure({});
  struct Case {
    const char* szWhat;
    int iLevel;
    bool blPreview, blLearn;
    std::vector<int> vecCameras;
    const char* szWord;
  };
  const Case acase[] = {
      {"none", NONE, false, false, {T, F, F, F}, "off"},
      {"a preview", HIGH, true, false, {T, F, T, F}, "off"},
      {"learning", LOW, false, true, {T, F, T, F}, "learn"},
      {"both cameras of the side", LOW, false, false, {T, F, T, F}, "detectonly"},
      {"one camera", LOW, false, false, {T, F, F, F}, "on"},
      {"the other side's cameras", MEDIUM, false, false, {T, T, F, T}, "on"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // Both modes are written in every round, also when false. The database is shared, and a
    // preview left on would turn the "learning" row's answer into "off".
    Enum(DB_ID_PREVIEWMODE)
        ->SetCurrentLongSimple(c.blPreview ? DB_ID_PREVIEWMODE_ENUM_TRUE : DB_ID_PREVIEWMODE_ENUM_FALSE);
    Enum(DB_ID_ACDLEARNMODE)
        ->SetCurrentLongSimple(c.blLearn ? DB_ID_ACDLEARNMODE_ENUM_TRUE : DB_ID_ACDLEARNMODE_ENUM_FALSE);
    SetCameras(0, {c.vecCameras[0], c.vecCameras[1], c.vecCameras[2], c.vecCameras[3]});
    const std::string str = imagemodel::Written(CDbDatum::Slot(0, DB_ID_AUTOCOLORCONTENT, BF), c.iLevel);
    EXPECT_EQ(imagemodel::Content(str, "autocolordetect"), c.szWord) << str;
    // Here "-" means that the element is absent from the written text, so the level itself is not
    // sent.
    EXPECT_EQ(imagemodel::Content(str, "autocolorcontent"), "-") << str;
  }
}

// The whole device configuration of SIMDUPLEX1's defaults: each camera
// asks for no colour detection and never names the level; no window names
// a blank content threshold (blank detection is off).
TEST_F(AutoColor, TheDefaultsTurnDetectionOffInEveryCamera) {
  Configure({});
  // The recorder is handed to MakeXmlAll by pointer along with its callbacks, and the tasks are
  // read from vecDevice afterwards, so it has to outlive the call.
  Recorder rec;
  ASSERT_EQ(m_db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), OS_STS_SUCCESS);
  int iCameras = 0, iWindows = 0;
  for (const Sent& s : rec.vecDevice) {
    if (s.strTask.find("<createcamera>") != std::string::npos) {
      iCameras++;
      EXPECT_EQ(imagemodel::Content(s.strTask, "autocolordetect"), "off") << s.strTask;
      EXPECT_EQ(s.strTask.find("<autocolorcontent>"), std::string::npos) << s.strTask;
    }
    if (s.strTask.find("<windowadd>") != std::string::npos) {
      iWindows++;
      EXPECT_EQ(s.strTask.find("<blankimagecontent>"), std::string::npos) << s.strTask;
      EXPECT_EQ(imagemodel::Content(s.strTask, "blankimagemode"), "none") << s.strTask;
    }
  }
  // Without these two checks the test would pass with no camera or window task recorded, as the
  // loop would then compare nothing.
  EXPECT_GT(iCameras, 0);
  EXPECT_GT(iWindows, 0);
}

}  // namespace
