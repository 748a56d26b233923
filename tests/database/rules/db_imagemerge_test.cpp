// The rules of IMAGEMERGE, SIDESDIFFERENT and IMAGESDIFFERENT on configured
// models: the merge offered only with "duplex" and as the model lists it,
// its access from everything that makes a sheet yield other than one image
// of one kind per side, "none" sent in a preview or while disabled; the
// folded sleeve making the sides the same; the images-different flag
// worked out again for the settings that change the images of a side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_id_imagemerge.h"
#include "db_ruleinvariants.h"
#include "db_rulesmodel_crop.h"
#include "db_testdb.h"
#include "os_coscfg.h"
#include "os_coscfg_seam.h"
#include "os_cosxmltask.h"

using namespace rulesmodel;

namespace {

// The tests start from a state in which the two sides may merge, disturb it, and check what the
// rules make of it. The disturbance is either written directly, followed by a call to FixAccess or
// FixCurrentAll, or stored through the database, which runs the rules by itself. Results are read
// as an access, a value or the text of the element that would be sent. The datums, their load
// state and the XML task are reached through static calls, so the helpers need no database
// argument, but what one case leaves behind is seen by the next unless it is reset.
constexpr int F = DB_ID_CAMERAENABLE_ENUM_FALSE;
constexpr int T = DB_ID_CAMERAENABLE_ENUM_TRUE;
constexpr int RW = DB_ACCESS_READWRITE;
// This access plays two parts below. It is what the merge gets when something keeps the sides
// apart, and a sleeve, location or split setting that carries it is treated as not in force,
// whatever its value.
constexpr int RWD = DB_ACCESS_READWRITEDISABLED;
constexpr int GRAY = DB_ID_IMAGEFORMAT_ENUM_GRAY_8;
constexpr int RGB = DB_ID_IMAGEFORMAT_ENUM_RGB_24;
constexpr int NONE = DB_ID_IMAGEMERGE_ENUM_NONE;
constexpr int TOP = DB_ID_IMAGEMERGE_ENUM_FRONTONTOP;
constexpr int BOTTOM = DB_ID_IMAGEMERGE_ENUM_FRONTONBOTTOM;
constexpr int LEFT = DB_ID_IMAGEMERGE_ENUM_FRONTONLEFT;
constexpr int RIGHT = DB_ID_IMAGEMERGE_ENUM_FRONTONRIGHT;

// Most helpers are static because they reach the settings through CDbDatum. They still need one of
// the Configure calls first, since the slots they read belong to the configured database.
class Merge : public ::testing::Test {
 protected:
  void Configure(const DbCropModel& a_model) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbCropConfigure(m_db.Db(), a_model));
  }
  // A model with a flatbed and three windows.
  void ConfigureWide() {
    // The flatbed gives the paper source and the flatbed location something to stand for, and the
    // extra windows allow a camera outside window 0. Tests that need neither use the plain model.
    DbCropModel model;
    model.blFlatbed = true;
    model.rules.iWindows = 3;
    Configure(model);
  }
  // Runs the rules of the stored setting, so the merge access can be read straight afterwards
  // without a call to FixAccess. The window comes last and defaults to 0.
  EOSSTS Store(int a_iId, int a_iBin, int a_iValue, int a_iWindow = 0) {
    return m_db->SetCurrentLong(CDbDatum::DbDatumFind(a_iWindow, a_iId, a_iBin), a_iValue, false);
  }
  // Writes value and access directly in window 0, which allows combinations that a store would not
  // leave standing. Nothing is decided from them here; callers follow up with FixAccess or a pass.
  static void Set(int a_iId, int a_iBin, int a_iValue, int a_iAccess) {
    CDbDatum* p = CDbDatum::Slot(0, a_iId, a_iBin);
    p->SetCurrentLongSimple(a_iValue);
    p->SetAccessQuiet((EDBACCESS)a_iAccess);
  }
  // Everything that lets the sides merge: one bitonal image per side.
  static void MergeAllowed() {
    // Also serves as the reset between table rows: every setting that a row of the access test
    // changes is written again here. A new row that changes another setting needs that setting
    // added, or its change would leak into the rows after it.
    SetCameras(0, {T, T, F, F});
    // Windows above 0 must have no camera on, since a single one there already keeps the sides
    // from merging. With one window the loop does nothing.
    for (int w = 1; w < CDbDatum::GetWindowCount(); w++) SetCameras(w, {F, F, F, F});
    Set(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE, DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED, RW);
    Set(DB_ID_SLEEVEDOCUMENT, DB_BIN_MACHINE, DB_ID_SLEEVEDOCUMENT_ENUM_NONE, RW);
    Set(DB_ID_SIDESDIFFERENT, DB_BIN_MACHINE, DB_ID_SIDESDIFFERENT_ENUM_FALSE, RW);
    Set(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_ADF, RW);
    Set(DB_ID_SLEEVEMULTIDOCLOCATE, DB_BIN_MACHINE, DB_ID_SLEEVEMULTIDOCLOCATE_ENUM_OFF, RW);
    // The one setting here that is given a disabled access. The row that tests it therefore has to
    // supply read-write together with the value.
    Set(DB_ID_FLATBEDMULTIDOCLOCATE, DB_BIN_MACHINE, DB_ID_FLATBEDMULTIDOCLOCATE_ENUM_OFF, DB_ACCESS_DISABLED);
    Set(DB_ID_SPLITDOCUMENTCOUNT, DB_BIN_MACHINE, DB_ID_SPLITDOCUMENTCOUNT_ENUM_NONE, RW);
    Set(DB_ID_TOGGLEPATCH, DB_BIN_MACHINE, DB_ID_TOGGLEPATCH_ENUM_NONE, RW);
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++)
      Set(DB_ID_AUTOCOLORCONTENT, b, DB_ID_AUTOCOLORCONTENT_ENUM_NONE, RW);
    // Both colour bins get the same format, so a row can switch to the colour cameras and still
    // have sides that match.
    Set(DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT, RGB, RW);
    Set(DB_ID_IMAGEFORMAT, DB_BIN_COLOR_REAR, RGB, RW);
  }
  static CIMAGEMERGE* ImageMerge() {
    // The cast is not checked at run time. It holds because the slot asked for is the one of
    // IMAGEMERGE.
    return static_cast<CIMAGEMERGE*>(CDbDatum::Slot(0, DB_ID_IMAGEMERGE, DB_BIN_MACHINE));
  }
  // The element IMAGEMERGE sends for a_iValue.
  static std::string Sent(int a_iValue) {
    COsXmlTask* ptask = CDbDatum::GetDbMakeXml()->GetTask();
    // The task is shared and may still hold an earlier text, so it is emptied first. The element
    // is then written inside an open command, and both command and task are finalized before the
    // text is read.
    ptask->Clear();
    ptask->StartTask(0, 0, "success");
    ptask->StartCommand("setconfig", 1);
    ImageMerge()->MakeXml(a_iValue, (EDBDEVICEDATA)4);
    ptask->FinalizeCommand("setconfig");
    ptask->FinalizeTask(false);
    const std::string str = ptask->GetTaskBuffer();
    const size_t at = str.find("<imagemerge>");
    // The 12 is the length of the opening tag. With that tag at position 100 and the closing one
    // at 116, the result is the 4 characters from 112, such as "none". If the element was not
    // written, the result is empty.
    return at == std::string::npos ? "" : str.substr(at + 12, str.find("</imagemerge>") - at - 12);
  }
  DbTestDatabase m_db;
};

TEST(MergeModels, OnlyADuplexModelMergesAndItsListIsTheModels) {
  struct Case {
    const char* szWhat;
    DbCropModel model;
    int iAccess;
    std::vector<int> vecItems;
    int iValue;
  };
  // The simplex model gets a list of its own to show that it is not taken over: the items stay the
  // five built-in ones, and the access is undefined.
  DbCropModel simplex;
  simplex.rules.blDuplex = false;
  simplex.vecMerge = {"none", "frontontop"};
  // Listed out of order on purpose. The items come back sorted by value as none, front on top,
  // front on left, whatever order the model names them in.
  DbCropModel listed;
  listed.vecMerge = {"frontonleft", "none", "frontontop"};
  // Without "none" in the list the setting cannot start there, so its value becomes the single
  // item offered.
  DbCropModel without;
  without.vecMerge = {"frontonright"};
  const Case acase[] = {
      {"no enumeration: the built-in list", {}, RW, {BOTTOM, LEFT, RIGHT, TOP, NONE}, NONE},
      {"an enumeration: its values in ascending order", listed, RW, {NONE, TOP, LEFT}, NONE},
      {"an enumeration without none", without, RW, {RIGHT}, RIGHT},
      {"no duplex: gone", simplex, DB_ACCESS_UNDEFINED, {BOTTOM, LEFT, RIGHT, TOP, NONE}, NONE},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbCropConfigure(db.Db(), c.model));
    EXPECT_EQ(Access(DB_ID_IMAGEMERGE, DB_BIN_MACHINE), c.iAccess);
    EXPECT_EQ(Items(DB_ID_IMAGEMERGE), c.vecItems);
    EXPECT_EQ(Value(DB_ID_IMAGEMERGE), c.iValue);
  }
}

// Each thing that keeps the sides from merging, alone on a state that
// merges.
TEST_F(Merge, TheAccessIsDisabledByTheFirstThingThatKeepsTheSidesApart) {
  ConfigureWide();
  // One setting to disturb, with the access it is given. The access matters as much as the value,
  // as the rows with a setting shown disabled demonstrate.
  struct Change {
    int iId, iBin, iValue, iAccess;
  };
  struct Case {
    const char* szWhat;
    std::vector<Change> vecChange;
    std::vector<int> vecCameras;  // window 0, bins 2-5
    int iAccess;
  };
  const int M = DB_BIN_MACHINE;
  const std::vector<int> vecBitonal = {T, T, F, F};
  // A row that blocks is often paired with a near twin that does not. Gray against 24-bit disables
  // the merge, gray on both sides allows it, and a gray front with undefined access is read as not
  // gray, so it matches the 24-bit rear. In the same way a two-sided sleeve blocks while a folded
  // one, or one shown disabled, does not.
  const Case acase[] = {
      {"one bitonal image per side", {}, vecBitonal, RW},
      {"one colour image per side", {}, {F, F, T, T}, RW},
      {"one side", {{DB_ID_INPUTDOCUMENT, M, DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, RW}}, vecBitonal, RWD},
      {"a two-sided sleeve", {{DB_ID_SLEEVEDOCUMENT, M, DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED, RW}}, vecBitonal, RWD},
      {"a sleeve shown disabled", {{DB_ID_SLEEVEDOCUMENT, M, DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED, RWD}}, vecBitonal, RW},
      {"a folded sleeve", {{DB_ID_SLEEVEDOCUMENT, M, DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED, RW}}, vecBitonal, RW},
      {"sides different", {{DB_ID_SIDESDIFFERENT, M, DB_ID_SIDESDIFFERENT_ENUM_TRUE, RW}}, vecBitonal, RWD},
      {"the flatbed", {{DB_ID_PAPERSOURCE, M, DB_ID_PAPERSOURCE_ENUM_FLATBED, RW}}, vecBitonal, RWD},
      {"sleeve multi-document location",
       {{DB_ID_SLEEVEMULTIDOCLOCATE, M, DB_ID_SLEEVEMULTIDOCLOCATE_ENUM_ON, RW}},
       vecBitonal,
       RWD},
      {"sleeve multi-document location shown disabled",
       {{DB_ID_SLEEVEMULTIDOCLOCATE, M, DB_ID_SLEEVEMULTIDOCLOCATE_ENUM_ON, RWD}},
       vecBitonal,
       RW},
      {"flatbed multi-document location",
       {{DB_ID_FLATBEDMULTIDOCLOCATE, M, DB_ID_FLATBEDMULTIDOCLOCATE_ENUM_ON, RW}},
       vecBitonal,
       RWD},
      {"a split document",
       {{DB_ID_SPLITDOCUMENTCOUNT, M, DB_ID_SPLITDOCUMENTCOUNT_ENUM_INTOTWOIMAGES, RW}},
       vecBitonal,
       RWD},
      {"a split document shown disabled",
       {{DB_ID_SPLITDOCUMENTCOUNT, M, DB_ID_SPLITDOCUMENTCOUNT_ENUM_INTOTWOIMAGES, RWD}},
       vecBitonal,
       RW},
      {"a colour rear beside the bitonal ones", {}, {T, T, F, T}, RWD},
      {"a front alone", {}, {T, F, F, F}, RWD},
      {"both kinds on both sides", {}, {T, T, T, T}, RWD},
      {"gray front, 24-bit rear", {{DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT, GRAY, RW}}, {F, F, T, T}, RWD},
      {"gray on both sides",
       {{DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT, GRAY, RW}, {DB_ID_IMAGEFORMAT, DB_BIN_COLOR_REAR, GRAY, RW}},
       {F, F, T, T},
       RW},
      {"a gray format the model lacks counts as not gray",
       {{DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT, GRAY, DB_ACCESS_UNDEFINED}},
       {F, F, T, T},
       RW},
      {"automatic colour detection on a rear bin",
       {{DB_ID_AUTOCOLORCONTENT, DB_BIN_BITONAL_REAR, DB_ID_AUTOCOLORCONTENT_ENUM_LOW, RW}},
       vecBitonal,
       RWD},
      {"patch toggling", {{DB_ID_TOGGLEPATCH, M, DB_ID_TOGGLEPATCH_ENUM_BOTHSIDES, RW}}, vecBitonal, RWD},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    MergeAllowed();
    SetCameras(0, {c.vecCameras[0], c.vecCameras[1], c.vecCameras[2], c.vecCameras[3]});
    // Applied after the reset and the cameras, so a row's own values are the last ones written
    // before the access is decided.
    for (const Change& ch : c.vecChange) Set(ch.iId, ch.iBin, ch.iValue, ch.iAccess);
    // Plain disabled is neither of the two expected results, so whatever is read afterwards was
    // decided by FixAccess and is not left from the previous row.
    ImageMerge()->SetAccessQuiet(DB_ACCESS_DISABLED);
    ImageMerge()->FixAccess();
    EXPECT_EQ((int)ImageMerge()->GetAccess(), c.iAccess);
  }
  // A camera of an extra window, and a setting the model lacks.
  MergeAllowed();
  // Window 0 still has its one bitonal image per side, so the camera in window 2 is the sole
  // reason for the refusal.
  SetCameras(2, {F, F, T, F});
  ImageMerge()->FixAccess();
  EXPECT_EQ((int)ImageMerge()->GetAccess(), RWD) << "a camera in window 2";
  MergeAllowed();
  // Everything else allows the merge here, yet FixAccess must not lift an undefined access: a
  // model without the setting does not gain it from a favourable state.
  ImageMerge()->SetAccessQuiet(DB_ACCESS_UNDEFINED);
  ImageMerge()->FixAccess();
  EXPECT_EQ((int)ImageMerge()->GetAccess(), DB_ACCESS_UNDEFINED) << "a model without the merge";
}

// Applies the same rule as the table above through real stores. FixAccess is not called, so a
// changed access shows that the camera's store reaches the merge, in window 0 as well as in window
// 2. Switching the colour rear off again restores read-write, so the decision works in both
// directions.
TEST_F(Merge, StoresOfTheCamerasReDecideTheAccess) {
  ConfigureWide();
  EXPECT_EQ(Cameras(0), (std::vector<int>{T, T, F, F}));
  EXPECT_EQ(Access(DB_ID_IMAGEMERGE, DB_BIN_MACHINE), RW) << "the defaults merge";
  ASSERT_EQ(Store(DB_ID_CAMERAENABLE, DB_BIN_COLOR_REAR, T), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_IMAGEMERGE, DB_BIN_MACHINE), RWD) << "a colour rear";
  ASSERT_EQ(Store(DB_ID_CAMERAENABLE, DB_BIN_COLOR_REAR, F), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_IMAGEMERGE, DB_BIN_MACHINE), RW);
  ASSERT_EQ(Store(DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT, T, 2), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_IMAGEMERGE, DB_BIN_MACHINE), RWD) << "a camera in window 2";
}

TEST_F(Merge, APreviewOrADisabledMergeSendsNone) {
  Configure({});
  struct Case {
    const char* szWhat;
    bool blPreview;
    int iAccess;
    const char* szSent;
  };
  // Each condition is tried alone: the preview has read-write access and the disabled merge has no
  // preview. Front on top is requested in all three rows, and the first shows that it is sent when
  // neither applies.
  const Case acase[] = {
      {"a scan", false, RW, "frontontop"},
      {"a preview", true, RW, "none"},
      {"disabled", false, RWD, "none"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    Enum(DB_ID_PREVIEWMODE)->SetCurrentLongSimple(c.blPreview ? DB_ID_PREVIEWMODE_ENUM_TRUE
                                                               : DB_ID_PREVIEWMODE_ENUM_FALSE);
    ImageMerge()->SetAccessQuiet((EDBACCESS)c.iAccess);
    EXPECT_EQ(Sent(TOP), c.szSent);
  }
}

TEST_F(Merge, AFoldedSleeveMakesTheSidesTheSameAndTheMergeIsDecidedInThePass) {
  Configure({});
  struct Case {
    const char* szWhat;
    int iSleeve;
    bool blLoading;
    int iSides, iAccess;
  };
  // The folded row needs two steps within one store: the sides become the same, and then the
  // merge, which looks at the sides, is allowed. While loading neither happens, so sides different
  // and the refused merge both stay. A two-sided sleeve leaves the sides alone.
  const Case acase[] = {
      {"folded", DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED, false, DB_ID_SIDESDIFFERENT_ENUM_FALSE, RW},
      {"folded while loading", DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED, true, DB_ID_SIDESDIFFERENT_ENUM_TRUE, RWD},
      {"two-sided", DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED, false, DB_ID_SIDESDIFFERENT_ENUM_TRUE, RWD},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    MergeAllowed();
    Set(DB_ID_SIDESDIFFERENT, DB_BIN_MACHINE, DB_ID_SIDESDIFFERENT_ENUM_TRUE, RW);
    // MergeAllowed and Set decide nothing themselves, so the access is worked out here. The check
    // after it makes sure that the case starts from a refused merge and that a later read-write
    // comes from the sleeve.
    ImageMerge()->FixAccess();
    ASSERT_EQ(Access(DB_ID_IMAGEMERGE, DB_BIN_MACHINE), RWD);
    // Set around the store alone and cleared for every row, so the next row's store runs its rules
    // in full again.
    if (c.blLoading) CDbDatum::SetDbState(DB_STATE_LOADING);
    ASSERT_EQ(Store(DB_ID_SLEEVEDOCUMENT, DB_BIN_MACHINE, c.iSleeve), DB_STS_SUCCESS);
    CDbDatum::ClearDbState(DB_STATE_LOADING);
    EXPECT_EQ(Value(DB_ID_SIDESDIFFERENT), c.iSides);
    EXPECT_EQ(Access(DB_ID_IMAGEMERGE, DB_BIN_MACHINE), c.iAccess);
  }
}

// The sleeve's own followers react before the merge access is decided: a
// one-sided sleeve that moves the input document to one side disables it.
TEST_F(Merge, TheSettingsThatFollowTheSleeveReactFirst) {
  Configure({});
  MergeAllowed();
  // A one-sided document is what refuses the merge at the start. The sleeve's pass has to remove
  // this reason before the merge is looked at.
  Set(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE, DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR, RW);
  ImageMerge()->FixAccess();
  ASSERT_EQ(Access(DB_ID_IMAGEMERGE, DB_BIN_MACHINE), RWD);
  Set(DB_ID_SLEEVEDOCUMENT, DB_BIN_MACHINE, DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED, RWD);
  // Stored past its own rules, then the sleeve's pass.
  Set(DB_ID_SLEEVEDOCUMENT, DB_BIN_MACHINE, DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED, RW);
  // The pass for the folded sleeve first moves the input document from the rear side to both sides
  // and then decides the merge, which gives read-write. In the opposite order the merge would
  // still see a one-sided document and stay refused.
  m_db->FixCurrentAll(CDbDatum::Slot(0, DB_ID_SLEEVEDOCUMENT, DB_BIN_MACHINE));
  EXPECT_EQ(Value(DB_ID_INPUTDOCUMENT), DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED);
  EXPECT_EQ(Access(DB_ID_IMAGEMERGE, DB_BIN_MACHINE), RW);
}

// ---- IMAGESDIFFERENT ----------------------------------------------------------------------------------------------

TEST_F(Merge, BothImagesOfASideMakeTheImagesDifferent) {
  Configure({});
  // The bitonal front is already on, so the colour camera gives the front a second image and the
  // flag turns true. Switching it off leaves one image and the flag goes back, both within the
  // store.
  ASSERT_EQ(Store(DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT, T), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_IMAGESDIFFERENT), DB_ID_IMAGESDIFFERENT_ENUM_TRUE);
  ASSERT_EQ(Store(DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT, F), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_IMAGESDIFFERENT), DB_ID_IMAGESDIFFERENT_ENUM_FALSE);
}

// The flag set wrong by hand, then one pass for a modified setting: worked
// out again (false, one image per side) or left.
TEST_F(Merge, TheImagesDifferentFlagIsWorkedOutAgainForTheSettingsThatChangeImages) {
  Configure({});
  OsCfgLookup aoscfglookupSection[2] = {{"dsIdentity", 1001}, {nullptr, 1000}};
  OsCfgLookup aoscfglookupTag[2] = {{"ForceSleeveDocumentFix", 1001}, {nullptr, 1000}};
  // The configuration value goes into the last entry and the others stay null. The array is
  // declared outside the loop because the configuration is given a pointer to it.
  const char* aszLocal[4] = {};
  // The row names the setting whose pass is run, together with the sleeve, the configuration value
  // and the load state around it. A null configuration value means that no table is installed.
  struct Case {
    const char* szWhat;
    int iId, iBin;
    int iSleeve;
    const char* szForce;
    bool blLoading;
    int iAfter;
  };
  const int M = DB_BIN_MACHINE;
  const int B = DB_BIN_BITONAL_FRONT;
  constexpr int NOSLEEVE = DB_ID_SLEEVEDOCUMENT_ENUM_NONE;
  constexpr int FOLDED = DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED;
  constexpr int SAME = DB_ID_IMAGESDIFFERENT_ENUM_FALSE;
  constexpr int DIFFER = DB_ID_IMAGESDIFFERENT_ENUM_TRUE;
  // The window bin is the conditional one: its pass works the flag out again under a folded sleeve
  // or when the configuration says "1", while "0" acts like no entry. A load holds the work back
  // even for a camera, and the cropping mode does not trigger it.
  const Case acase[] = {
      {"automatic colour detection", DB_ID_AUTOCOLORCONTENT, B, NOSLEEVE, nullptr, false, SAME},
      {"a camera", DB_ID_CAMERAENABLE, B, NOSLEEVE, nullptr, false, SAME},
      {"the input document", DB_ID_INPUTDOCUMENT, M, NOSLEEVE, nullptr, false, SAME},
      {"the paper source", DB_ID_PAPERSOURCE, M, NOSLEEVE, nullptr, false, SAME},
      {"the sleeve", DB_ID_SLEEVEDOCUMENT, M, NOSLEEVE, nullptr, false, SAME},
      {"patch toggling", DB_ID_TOGGLEPATCH, M, NOSLEEVE, nullptr, false, SAME},
      {"a camera while loading", DB_ID_CAMERAENABLE, B, NOSLEEVE, nullptr, true, DIFFER},
      {"the window bin without a sleeve", DB_ID_WINDOWBIN, M, NOSLEEVE, nullptr, false, DIFFER},
      {"the window bin under a folded sleeve", DB_ID_WINDOWBIN, M, FOLDED, nullptr, false, SAME},
      {"the window bin when the configuration asks", DB_ID_WINDOWBIN, M, NOSLEEVE, "1", false, SAME},
      {"the window bin when the configuration says 0", DB_ID_WINDOWBIN, M, NOSLEEVE, "0", false, DIFFER},
      {"a setting not listed", DB_ID_CROPPINGMODE, B, NOSLEEVE, nullptr, false, DIFFER},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    MergeAllowed();
    // Comes after MergeAllowed, which sets the sleeve to none and would otherwise undo the row's
    // choice.
    Enum(DB_ID_SLEEVEDOCUMENT)->SetCurrentLongSimple(c.iSleeve);
    Enum(DB_ID_IMAGESDIFFERENT)->SetCurrentLongSimple(DIFFER);
    aszLocal[3] = c.szForce;
    if (c.szForce) OsCfgTestSetLocalTable(g_poscfg, aoscfglookupSection, aoscfglookupTag, aszLocal);
    if (c.blLoading) CDbDatum::SetDbState(DB_STATE_LOADING);
    // No value is stored. The pass alone is run as if this setting had been modified, so the row
    // tests which settings trigger the work and not what they contain.
    m_db->FixCurrentAll(CDbDatum::Slot(0, c.iId, c.iBin));
    CDbDatum::ClearDbState(DB_STATE_LOADING);
    // Removed for every row, so a row without a configuration value does not see the previous
    // one's table, and the configuration is not left with pointers to these local arrays when the
    // test ends.
    OsCfgTestSetLocalTable(g_poscfg, nullptr, nullptr, nullptr);
    EXPECT_EQ(Value(DB_ID_IMAGESDIFFERENT), c.iAfter);
  }
}

}  // namespace
