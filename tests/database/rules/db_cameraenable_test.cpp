// The rules of CAMERAENABLE on configured models: the cameras a model
// offers, the refusals of Validate, and the reactions to the paper source,
// the input document, the sleeve document and automatic colour detection.
#include <gtest/gtest.h>

#include <vector>

#include "db_id_cameraenable.h"
#include "db_ruleinvariants.h"
#include "db_rulesmodel.h"
#include "db_testdb.h"
#include "os_coscfg.h"

using namespace rulesmodel;

namespace {

// Checks which cameras are on, window by window, after a model is configured or another setting
// changes. A window's cameras are written as four values: bitonal front, bitonal rear, colour
// front, colour rear. The reaction tests lay down a starting state with SetCameras and
// SetCurrentLongSimple, make one change through Store, and compare the cameras of the windows
// afterwards. The refusal tests put their question straight to Validate. Rows of a table in a
// fixture test share one database, so each has to set up the state it depends on.
constexpr int F = DB_ID_CAMERAENABLE_ENUM_FALSE;
constexpr int T = DB_ID_CAMERAENABLE_ENUM_TRUE;

// gtest makes a new fixture object for each test, so no database state passes between tests. Every
// test has to call Configure first.
class CameraEnable : public ::testing::Test {
 protected:
  // Must return void, because gtest's ASSERT macros return from the function they stand in. A
  // failure here ends Configure, not the test that called it.
  void Configure(const DbRulesModel& a_model) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbRulesConfigure(m_db.Db(), a_model));
  }
  // Returns the status instead of checking it, so that the caller decides whether a failure ends
  // the test.
  EOSSTS Store(int a_iId, int a_iBin, int a_iValue, int a_iWindow = 0) {
    return m_db->SetCurrentLong(CDbDatum::DbDatumFind(a_iWindow, a_iId, a_iBin), a_iValue, false);
  }
  // The object asked is window 0's whatever the window; the window is only passed as an argument.
  // That is how a row can ask about window 3 without looking up a datum for it.
  EOSSTS Validate(int a_iBin, int a_iValue, int a_iWindow = 0) {
    return static_cast<CCAMERAENABLE*>(CDbDatum::Slot(0, DB_ID_CAMERAENABLE, a_iBin))
        ->Validate((EDBID_WINDOW)a_iWindow, a_iValue);
  }
  DbTestDatabase m_db;
};

TEST(CameraEnableModels, TheModelDecidesWhichCamerasExistAndWhichAreOn) {
  struct Case {
    const char* szWhat;
    DbRulesModel model;
    std::vector<int> vecAccess;  // bins 2-5
    std::vector<int> vecValue;
  };
  // The model's first three values are duplex, bitonal and colour, by position, so reordering
  // those fields would change the meaning of the rows. Access 0 marks a camera the model lacks.
  // With both kinds present only the bitonal cameras start on; the colour ones start on where
  // there is no bitonal: {0, 0, 4, 4} gives {F, F, T, T}.
  const Case acase[] = {
      {"duplex, both kinds: the built-in defaults", {}, {4, 4, 4, 4}, {T, T, F, F}},
      {"no duplex: the rear cameras are gone", {false, true, true, 1}, {4, 0, 4, 0}, {T, F, F, F}},
      {"bitonal only: every bitonal camera on", {true, true, false, 1}, {4, 4, 0, 0}, {T, T, F, F}},
      {"colour only: every colour camera on", {true, false, true, 1}, {0, 0, 4, 4}, {F, F, T, T}},
      {"simplex colour only: the colour front alone", {false, false, true, 1}, {0, 0, 4, 0}, {F, F, T, F}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbRulesConfigure(db.Db(), c.model));
    std::vector<int> vecAccess;
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) vecAccess.push_back(Access(DB_ID_CAMERAENABLE, b));
    EXPECT_EQ(vecAccess, c.vecAccess);
    EXPECT_EQ(Cameras(0), c.vecValue);
    EXPECT_EQ(DbRuleInvariants(db.Db(), DB_ID_CAMERAENABLE, DB_ID_CAMERAENABLE), "");
  }
}

TEST_F(CameraEnable, TheCamerasOfExtraWindowsStartOff) {
  DbRulesModel model;
  // The window count is part of the model and has to be set before Configure.
  model.iWindows = 3;
  Configure(model);
  EXPECT_EQ(CDbDatum::GetWindowCount(), 3);
  EXPECT_EQ(Cameras(0), (std::vector<int>{T, T, F, F}));
  // The built-in defaults hold for window 0 only, so adding a window doesn't add images by itself.
  EXPECT_EQ(Cameras(1), (std::vector<int>{F, F, F, F}));
  EXPECT_EQ(Cameras(2), (std::vector<int>{F, F, F, F}));
}

TEST_F(CameraEnable, ValidateRefusesWhatLeavesNoImageOrNoSide) {
  Configure({});
  m_db.Services().Log();
  struct Case {
    const char* szWhat;
    std::vector<int> vecCameras;  // window 0, bins 2-5
    int iInput;
    int iBin, iValue, iWindow;
    bool blLoading;
    EOSSTS eossts;
  };
  const int TWO = DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED, FRONT = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT;
  // A side counts as covered by either mode: from {T, T, F, T} the bitonal rear may go because the
  // colour rear remains, but from {T, T, F, F} it may not while the document is two-sided. A value
  // outside the list gives REFUSED, not CONFLICT. The last row repeats the cameras and the change
  // of the first, and only the window makes it succeed.
  const Case acase[] = {
      {"the last camera off", {T, F, F, F}, FRONT, 2, F, 0, false, DB_STS_CONFLICT},
      {"the last camera off while loading", {T, F, F, F}, FRONT, 2, F, 0, true, DB_STS_SUCCESS},
      {"another camera stays on", {T, F, T, F}, FRONT, 2, F, 0, false, DB_STS_SUCCESS},
      {"two-sided without a rear", {T, T, F, F}, TWO, 3, F, 0, false, DB_STS_CONFLICT},
      {"two-sided without a front", {T, T, F, F}, TWO, 2, F, 0, false, DB_STS_CONFLICT},
      {"two-sided keeps a colour rear", {T, T, F, T}, TWO, 3, F, 0, false, DB_STS_SUCCESS},
      {"one-sided without a rear", {T, T, F, F}, FRONT, 3, F, 0, false, DB_STS_SUCCESS},
      {"a value not in the list", {T, T, F, F}, FRONT, 2, 7, 0, false, DB_STS_REFUSED},
      {"window 3: only the base rule", {T, F, F, F}, FRONT, 2, F, 3, false, DB_STS_SUCCESS},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // Set afresh in each row, so an answer doesn't depend on the rows before it.
    SetCameras(0, {c.vecCameras[0], c.vecCameras[1], c.vecCameras[2], c.vecCameras[3]});
    Enum(DB_ID_INPUTDOCUMENT)->SetCurrentLongSimple(c.iInput);
    if (c.blLoading) CDbDatum::SetDbState(DB_STATE_LOADING);
    EXPECT_EQ(Validate(c.iBin, c.iValue, c.iWindow), c.eossts);
    // The loading state is static, not part of one datum. Left set, it would carry over into the
    // conflict rows that follow the loading one.
    CDbDatum::ClearDbState(DB_STATE_LOADING);
  }
  // A camera that may not be changed answers so before any rule.
  Enum(DB_ID_CAMERAENABLE, DB_BIN_COLOR_REAR)->SetAccess(DB_ACCESS_READONLY);
  // Turning a camera on is a listed value and leaves no side empty, so the access is the only
  // ground for this answer.
  EXPECT_EQ(Validate(DB_BIN_COLOR_REAR, T), DB_STS_NOTMODIFIABLE);
}

TEST_F(CameraEnable, ForceAllowRearOnlyLetsATwoSidedDocumentLoseItsFront) {
  Configure({});
  SetCameras(0, {T, T, F, F});
  Enum(DB_ID_INPUTDOCUMENT)->SetCurrentLongSimple(DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED);
  // Asked first without the option, to show that the success below comes from the option and not
  // from the cameras.
  ASSERT_EQ(Validate(DB_BIN_BITONAL_FRONT, F), DB_STS_CONFLICT);
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_ALLOWREARONLY, "0x1");
  EXPECT_EQ(Validate(DB_BIN_BITONAL_FRONT, F), DB_STS_SUCCESS);
  // Still never no camera at all.
  SetCameras(0, {F, T, F, F});
  EXPECT_EQ(Validate(DB_BIN_BITONAL_REAR, F), DB_STS_CONFLICT);
  // The configuration is global, so the option is switched off again for later tests. The only
  // ASSERT in this test's body stands before it is switched on, so a failed EXPECT can't skip this
  // line.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_ALLOWREARONLY, "0");
}

TEST_F(CameraEnable, TheFlatbedTurnsTheRearOffAndMovesItsImagesToTheFront) {
  Configure({});
  CDbEnum* pSource = Enum(DB_ID_PAPERSOURCE);
  // Flatbed has to be in the source's current list before it can be chosen below.
  pSource->AddCurrentItem(DB_ID_PAPERSOURCE_ENUM_FLATBED);
  SetCameras(0, {F, T, F, T});
  ASSERT_EQ(Store(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_FLATBED), DB_STS_SUCCESS);
  // Both modes move here, bitonal rear to bitonal front and colour rear to colour front. A change
  // of the input document moves only the bitonal image when both are on.
  EXPECT_EQ(Cameras(0), (std::vector<int>{T, F, T, F}));
  EXPECT_EQ(Access(DB_ID_CAMERAENABLE, DB_BIN_BITONAL_REAR), DB_ACCESS_DISABLED);
  EXPECT_EQ(Access(DB_ID_CAMERAENABLE, DB_BIN_COLOR_REAR), DB_ACCESS_DISABLED);
  // The paper source changes the input document too, as the flatbed has no rear side to scan.
  EXPECT_EQ(Value(DB_ID_INPUTDOCUMENT), DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT);
  // A front camera in use keeps the front as it is.
  ASSERT_EQ(Store(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_ADF), DB_STS_SUCCESS);
  // Going back to the feeder has to give the rear its access again, or the next flatbed change
  // would start from cameras that are still disabled.
  EXPECT_EQ(Access(DB_ID_CAMERAENABLE, DB_BIN_BITONAL_REAR), DB_ACCESS_READWRITE);
  SetCameras(0, {F, T, T, T});
  ASSERT_EQ(Store(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_FLATBED), DB_STS_SUCCESS);
  // The colour front was already on, so the bitonal rear is dropped and not moved: {F, T, T, T}
  // becomes {F, F, T, F}.
  EXPECT_EQ(Cameras(0), (std::vector<int>{F, F, T, F}));
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_CAMERAENABLE, DB_ID_INPUTDOCUMENT), "");
  // FixAccess agrees with the reaction.
  m_db->FixAccessAll();
  EXPECT_EQ(Access(DB_ID_CAMERAENABLE, DB_BIN_COLOR_REAR), DB_ACCESS_DISABLED);
}

TEST_F(CameraEnable, TheInputDocumentMovesImagesBetweenTheSidesInEveryWindow) {
  DbRulesModel model;
  model.iWindows = 2;
  Configure(model);
  const int TWO = DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED, FRONT = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT,
            REAR = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR;
  struct Case {
    const char* szWhat;
    std::vector<int> vecBefore0, vecBefore1;
    int iInputBefore, iInput;
    std::vector<int> vecAfter0, vecAfter1;
  };
  // Between one-sided settings bitonal wins: {T, F, T, F} becomes {F, T, F, F}, with the colour
  // image gone. Two-sided works by mode instead: a window with only a colour front gains a colour
  // rear and no bitonal camera. A window that was empty stays empty.
  const Case acase[] = {
      {"rear to front: the bitonal image moves", {F, T, F, F}, {F, T, F, F}, REAR, FRONT, {T, F, F, F}, {T, F, F, F}},
      {"rear to front with both rear modes: only bitonal moves",
       {F, T, F, T}, {F, F, F, F}, REAR, FRONT, {T, F, F, F}, {F, F, F, F}},
      {"front to rear", {T, F, T, F}, {F, F, F, F}, FRONT, REAR, {F, T, F, F}, {F, F, F, F}},
      {"two-sided adds the other side where one is on",
       {T, F, F, F}, {F, F, T, F}, FRONT, TWO, {T, T, F, F}, {F, F, T, T}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    SetCameras(0, {c.vecBefore0[0], c.vecBefore0[1], c.vecBefore0[2], c.vecBefore0[3]});
    SetCameras(1, {c.vecBefore1[0], c.vecBefore1[1], c.vecBefore1[2], c.vecBefore1[3]});
    // Has to differ from the value stored next, so that the Store is a real change the cameras can
    // react to.
    Enum(DB_ID_INPUTDOCUMENT)->SetCurrentLongSimple(c.iInputBefore);
    ASSERT_EQ(Store(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE, c.iInput), DB_STS_SUCCESS);
    EXPECT_EQ(Cameras(0), c.vecAfter0);
    EXPECT_EQ(Cameras(1), c.vecAfter1);
  }
}

// The window bin becomes the kept mode's front in the current window (in
// window 1 it became window 0's, WINDOW still naming window 1).
TEST_F(CameraEnable, AFoldedSleeveLeavesOneImageModeOnBothSides) {
  DbRulesModel model;
  model.iWindows = 2;
  Configure(model);
  struct Case {
    const char* szWhat;
    int iWindow;
    int iFormatBin, iFormat;
    std::vector<int> vecAfter;
    int iWindowBin;
  };
  // Both windows start with {T, F, T, F}, and the format of the current bin picks the mode that
  // stays: BW leaves the bitonal pair, RGB the colour pair. The expected window bins count four to
  // a window: window 1 with the colour front, bin 4, gives 1 * 4 + (4 - 2) = 6.
  const Case acase[] = {
      {"window 0, bitonal", 0, DB_BIN_BITONAL_FRONT, DB_ID_IMAGEFORMAT_ENUM_BW, {T, T, F, F}, 0},
      {"window 1, bitonal", 1, DB_BIN_BITONAL_FRONT, DB_ID_IMAGEFORMAT_ENUM_BW, {T, T, F, F}, 4},
      {"window 1, colour", 1, DB_BIN_COLOR_FRONT, DB_ID_IMAGEFORMAT_ENUM_RGB_24, {F, F, T, T}, 6},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // Undoes the previous row's fold; otherwise storing folded again would change nothing.
    Enum(DB_ID_SLEEVEDOCUMENT)->SetCurrentLongSimple(DB_ID_SLEEVEDOCUMENT_ENUM_NONE);
    SetCameras(0, {T, F, T, F});
    SetCameras(1, {T, F, T, F});
    Enum(DB_ID_IMAGEFORMAT, c.iFormatBin)->SetCurrentLongSimple(c.iFormat);
    // The window, then the bin within it, have to be chosen before the sleeve is stored, because
    // the reaction goes by the current window and bin.
    ASSERT_EQ(Store(DB_ID_WINDOW, DB_BIN_MACHINE, c.iWindow), DB_STS_SUCCESS);
    ASSERT_EQ(Store(DB_ID_WINDOWBIN, DB_BIN_MACHINE, CDatabase::ComposeWindowBin(c.iWindow, c.iFormatBin)),
              DB_STS_SUCCESS);
    ASSERT_EQ(Store(DB_ID_SLEEVEDOCUMENT, DB_BIN_MACHINE, DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED), DB_STS_SUCCESS);
    EXPECT_EQ(Cameras(c.iWindow), c.vecAfter);
    EXPECT_EQ(Value(DB_ID_WINDOWBIN), c.iWindowBin);
    EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_WINDOW, DB_ID_WINDOWBIN), "");
    EXPECT_EQ(DbRuleCameraInvariant(), "");
  }
}

TEST_F(CameraEnable, AutomaticColourTurnsTheBitonalCameraOfABothModeSideOff) {
  Configure({});
  SetCameras(0, {T, T, T, F});
  ASSERT_EQ(Store(DB_ID_AUTOCOLORCONTENT, DB_BIN_COLOR_FRONT, DB_ID_AUTOCOLORCONTENT_ENUM_LOW), DB_STS_SUCCESS);
  // Only the front had both modes on, so its bitonal camera goes and the colour one stays.
  EXPECT_EQ(Cameras(0), (std::vector<int>{F, T, T, F}));
  // The rear has one mode only: it stays.
  EXPECT_EQ(CameraValue(0, DB_BIN_BITONAL_REAR), T);
}

// A camera in use in another window never leaves window 0 without an image
// (each of these emptied window 0 when the usage of all windows decided alone).
TEST_F(CameraEnable, AReactionNeverLeavesWindow0WithoutAnImage) {
  DbRulesModel model;
  model.iWindows = 2;
  Configure(model);
  Enum(DB_ID_PAPERSOURCE)->AddCurrentItem(DB_ID_PAPERSOURCE_ENUM_FLATBED);
  struct Case {
    const char* szWhat;
    std::vector<int> vecBefore0, vecBefore1;
    int iId, iBin, iValue;
    std::vector<int> vecAfter0, vecAfter1;
    // Used by the rows that leave it out. Storing one-sided front is then a change, and the rear
    // camera in window 0 suits the setting.
    int iInput = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR;
  };
  // Each window is judged by its own cameras. In the automatic colour row window 0 keeps its
  // bitonal front because it has no colour front, while window 1 goes from {T, F, T, F} to {F, F,
  // T, F}. In the last row the reaction must not switch on a camera in a window that had none.
  const Case acase[] = {
      {"one-sided front, the front in use in window 1 only", {F, T, F, F}, {T, F, F, F}, DB_ID_INPUTDOCUMENT,
       DB_BIN_MACHINE, DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, {T, F, F, F}, {T, F, F, F}},
      {"automatic colour, the colour front in use in window 1 only", {T, F, F, F}, {T, F, T, F},
       DB_ID_AUTOCOLORCONTENT, DB_BIN_COLOR_FRONT, DB_ID_AUTOCOLORCONTENT_ENUM_LOW, {T, F, F, F}, {F, F, T, F}},
      {"the flatbed, the front in use in window 1 only", {F, T, F, F}, {T, F, F, F}, DB_ID_PAPERSOURCE,
       DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_FLATBED, {T, F, F, F}, {T, F, F, F}},
      {"a one-sided front sleeve leaves an empty window empty", {T, F, F, F}, {F, F, F, F}, DB_ID_SLEEVEDOCUMENT,
       DB_BIN_MACHINE, DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT, {T, F, F, F}, {F, F, F, F},
       DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT},
  };
  // The row order matters: automatic colour and the paper source are not put back, so the flatbed
  // row runs with automatic colour at low and the last row with the flatbed as well.
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    SetCameras(0, {c.vecBefore0[0], c.vecBefore0[1], c.vecBefore0[2], c.vecBefore0[3]});
    SetCameras(1, {c.vecBefore1[0], c.vecBefore1[1], c.vecBefore1[2], c.vecBefore1[3]});
    Enum(DB_ID_INPUTDOCUMENT)->SetCurrentLongSimple(c.iInput);
    ASSERT_EQ(Store(c.iId, c.iBin, c.iValue), DB_STS_SUCCESS);
    EXPECT_EQ(Cameras(0), c.vecAfter0);
    EXPECT_EQ(Cameras(1), c.vecAfter1);
    EXPECT_EQ(DbRuleCameraInvariant(), "");
  }
}

TEST_F(CameraEnable, CamerasNeverDifferBetweenSidesOrImages) {
  Configure({});
  // Compare gives 0, meaning equal, even for off against on, so a camera on at one side only
  // doesn't count as a difference between the sides.
  EXPECT_EQ(Enum(DB_ID_CAMERAENABLE, DB_BIN_BITONAL_FRONT)->Compare(F, T), 0);
}

}  // namespace
