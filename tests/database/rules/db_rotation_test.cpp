// The rules of ORIENTATION, ORTHOGONALROTATE, IMAGEROTATEORTHOGONALCHARSET,
// AUTOMATICDESKEW and IMAGESKEWANGLE on configured models: the turned frame
// on the page, deskew and skew under each cropping mode, what a preview
// sends, and the script selection kept across bins.
#include <gtest/gtest.h>

#include <vector>

#include "db_id_orientation.h"
#include "db_ruleinvariants.h"
#include "db_rulesmodel_edge.h"
#include "db_testdb.h"

using namespace rulesmodel;

namespace {

// These are item numbers of the lists and not C++ truth values: false is 1, so a bool must not be
// stored directly.
constexpr int F = 1, T = 2;
constexpr int BF = DB_BIN_BITONAL_FRONT, BR = DB_BIN_BITONAL_REAR, CF = DB_BIN_COLOR_FRONT,
              CR = DB_BIN_COLOR_REAR;
constexpr int AUTOMATIC = DB_ID_CROPPINGMODE_ENUM_AUTOMATIC, FIXED = DB_ID_CROPPINGMODE_ENUM_FIXED,
              RELATIVE = DB_ID_CROPPINGMODE_ENUM_RELATIVE, AGGRESSIVE = DB_ID_CROPPINGMODE_ENUM_AGGRESSIVE,
              LONGPAPER = DB_ID_CROPPINGMODE_ENUM_LONGPAPER;
constexpr int ROT270 = DB_ID_ORIENTATION_ENUM_ROT270;

// Gives each test its own configured database and two ways to change it. Store runs the rules and
// returns their status. Frame and the direct SetCurrentLongSimple calls plant values silently, and
// a test must then call FixAccessAll or FixCurrentAll before it looks at the effect.
class Rotation : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a loaded
    // and configured database.
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbRulesConfigure(m_db.Db(), {}));
  }
  EOSSTS Store(int a_iId, int a_iBin, int a_iValue) {
    return m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, a_iBin), a_iValue, false);
  }
  // The frame of window 0, bin 2, and the page, without any rule.
  void Frame(int a_iX, int a_iY, int a_iWidth, int a_iHeight, int a_iPageWidth, int a_iPageHeight) {
    // The two arrays are read in step, so their order must stay the same. Lengths count 1200 to
    // the inch: a letter page of 8.5 by 11 inches is 10200 by 13200.
    const int aiId[] = {DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET, DB_ID_FRAMEWIDTH, DB_ID_FRAMEHEIGHT};
    const int aiValue[] = {a_iX, a_iY, a_iWidth, a_iHeight};
    for (int i = 0; i < 4; i++) CDbDatum::Slot(0, aiId[i], BF)->SetCurrentLongSimple(aiValue[i]);
    // A skew left over from an earlier step is removed, so the frame lies straight on the page.
    CDbDatum::Slot(0, DB_ID_IMAGESKEWANGLE, BF)->SetCurrentLongSimple(0);
    CDbDatum::Slot(0, DB_ID_PHYSICALWIDTH, DB_BIN_MACHINE)->SetCurrentLongSimple(a_iPageWidth);
    CDbDatum::Slot(0, DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE)->SetCurrentLongSimple(a_iPageHeight);
  }
  // Asks the check directly, so nothing is stored and the setting's access plays no part in the
  // answer.
  EOSSTS ValidateOrientation(int a_iValue) {
    return static_cast<CORIENTATION*>(CDbDatum::Slot(0, DB_ID_ORIENTATION, BF))->Validate((EDBID_WINDOW)0, a_iValue);
  }
  Recorder MakeXml() {
    Recorder rec;
    EXPECT_EQ(m_db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), OS_STS_SUCCESS);
    return rec;
  }
  DbTestDatabase m_db;
};

TEST_F(Rotation, Rot270IsAllowedOnlyWhenTheTurnedFrameFitsThePage) {
  // The fit is measured against these two page settings, so the rows below mean nothing on a model
  // that lacks them.
  ASSERT_NE(CDbDatum::Slot(0, DB_ID_PHYSICALWIDTH, DB_BIN_MACHINE)->GetAccess(), DB_ACCESS_UNDEFINED);
  ASSERT_NE(CDbDatum::Slot(0, DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE)->GetAccess(), DB_ACCESS_UNDEFINED);
  struct Case {
    const char* szWhat;
    int iX, iPageWidth;
    int iValue;
    EOSSTS eossts;
  };
  // A letter frame (10200 wide, 13200 high) turned is 13200 wide, 10200 high.
  const Case acase[] = {
      {"at 0, 0 on a 14400 page", 0, 14400, ROT270, DB_STS_SUCCESS},
      {"at X 2100 its right edge lies at 15300", 2100, 14400, ROT270, DB_STS_NOTMODIFIABLE},
      {"on a 12000 page", 0, 12000, ROT270, DB_STS_NOTMODIFIABLE},
      {"false needs no room", 2100, 12000, F, DB_STS_SUCCESS},
      {"a value not offered", 0, 14400, DB_ID_ORIENTATION_ENUM_ROT180, DB_STS_REFUSED},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // The page is 16800 high in all rows, ample for the turned height of 10200, so the width alone
    // decides. The two failures differ in status: a turn that does not fit is not modifiable, a
    // value missing from the list is refused.
    Frame(c.iX, 0, 10200, 13200, c.iPageWidth, 16800);
    EXPECT_EQ(ValidateOrientation(c.iValue), c.eossts);
  }
}

TEST_F(Rotation, OrientationIsWritableOnlyForACroppingBoxThatTurnsOnThePage) {
  struct Case {
    const char* szWhat;
    int iCropping;
    int iY, iHeight;  // frame y offset and height (x 0, width 10200)
    int iAccess;
  };
  const Case acase[] = {
      {"automatic cropping", AUTOMATIC, 0, 13200, DB_ACCESS_READWRITEDISABLED},
      {"aggressive cropping", AGGRESSIVE, 0, 13200, DB_ACCESS_READWRITEDISABLED},
      {"fixed, letter fits turned", FIXED, 0, 13200, DB_ACCESS_READWRITE},
      // Turned, the y offset becomes the x offset: 2400 + 13200 > 14400.
      {"fixed, offset down the page", FIXED, 2400, 13200, DB_ACCESS_READWRITEDISABLED},
      {"fixed, too high to turn", FIXED, 0, 15600, DB_ACCESS_READWRITEDISABLED},
      {"long paper, letter", LONGPAPER, 0, 13200, DB_ACCESS_READWRITE},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    Frame(0, c.iY, 10200, c.iHeight, 14400, 16800);
    Enum(DB_ID_CROPPINGMODE, BF)->SetCurrentLongSimple(c.iCropping);
    // Frame and cropping mode were planted without any rule, so the access is stale until it is
    // computed here.
    m_db->FixAccessAll();
    EXPECT_EQ(Access(DB_ID_ORIENTATION, BF), c.iAccess);
  }
  // A change of the frame height re-evaluates it in the same bin.
  Frame(0, 0, 10200, 13200, 14400, 16800);
  // The last row left long paper in the bin, so fixed cropping is set again before the height is
  // tested.
  Enum(DB_ID_CROPPINGMODE, BF)->SetCurrentLongSimple(FIXED);
  m_db->FixAccessAll();
  ASSERT_EQ(Access(DB_ID_ORIENTATION, BF), DB_ACCESS_READWRITE);
  CDbDatum* pHeight = CDbDatum::Slot(0, DB_ID_FRAMEHEIGHT, BF);
  // Turned, a height of 15600 becomes the width, and 15600 is more than the page's 14400.
  pHeight->SetCurrentLongSimple(15600);
  m_db->FixCurrentAll(pHeight);
  EXPECT_EQ(Access(DB_ID_ORIENTATION, BF), DB_ACCESS_READWRITEDISABLED);
  // A cropping mode stored in the bin decides by its own value.
  Frame(0, 0, 10200, 13200, 14400, 16800);
  // No FixAccessAll follows this store, so the access checked next comes from the reaction to the
  // cropping mode itself.
  ASSERT_EQ(Store(DB_ID_CROPPINGMODE, BF, AUTOMATIC), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_ORIENTATION, BF), DB_ACCESS_READWRITEDISABLED);
  ASSERT_EQ(Store(DB_ID_CROPPINGMODE, BF, FIXED), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_ORIENTATION, BF), DB_ACCESS_READWRITE);
}

TEST_F(Rotation, DeskewAndSkewFollowTheCroppingMode) {
  struct Case {
    const char* szWhat;
    int iCropping;
    int iDeskew, iDeskewAccess;
    int iSkewAccess;
  };
  const Case acase[] = {
      {"relative: deskew forced on and disabled", RELATIVE, T, DB_ACCESS_DISABLED, DB_ACCESS_READWRITE},
      {"fixed: deskew off and disabled", FIXED, F, DB_ACCESS_DISABLED, DB_ACCESS_READWRITE},
      {"long paper: deskew off, skew disabled", LONGPAPER, F, DB_ACCESS_DISABLED, DB_ACCESS_READWRITEDISABLED},
      {"aggressive: deskew on, no box", AGGRESSIVE, T, DB_ACCESS_DISABLED, DB_ACCESS_READWRITEDISABLED},
      {"automatic: deskew on and readwrite", AUTOMATIC, T, DB_ACCESS_READWRITE, DB_ACCESS_READWRITEDISABLED},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // Starts from the opposite of what is expected, so a rule that did nothing would fail the row.
    Enum(DB_ID_AUTOMATICDESKEW, BF)->SetCurrentLongSimple(c.iDeskew == T ? F : T);
    ASSERT_EQ(Store(DB_ID_CROPPINGMODE, BF, c.iCropping), DB_STS_SUCCESS);
    EXPECT_EQ(Value(DB_ID_AUTOMATICDESKEW, BF), c.iDeskew);
    EXPECT_EQ(Access(DB_ID_AUTOMATICDESKEW, BF), c.iDeskewAccess);
    EXPECT_EQ(Access(DB_ID_IMAGESKEWANGLE, BF), c.iSkewAccess);
    // FixAccess agrees with the reaction.
    m_db->FixAccessAll();
    EXPECT_EQ(Access(DB_ID_AUTOMATICDESKEW, BF), c.iDeskewAccess);
    EXPECT_EQ(Access(DB_ID_IMAGESKEWANGLE, BF), c.iSkewAccess);
  }
  // An empty text means that no invariant is broken; otherwise the comparison prints what was
  // found. Passing the same id twice limits the check to the deskew setting.
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_AUTOMATICDESKEW, DB_ID_AUTOMATICDESKEW), "");
}

TEST_F(Rotation, APresetOrLongPaperStraightensTheSkew) {
  CDbDatum* pSkew = CDbDatum::Slot(0, DB_ID_IMAGESKEWANGLE, BF);
  struct Case {
    const char* szWhat;
    int iId, iBin, iValue;  // the store
    int iSkew;              // after it
  };
  const Case acase[] = {
      {"a preset chosen", DB_ID_SUPPORTEDSIZES, DB_BIN_MACHINE, DB_ID_SUPPORTEDSIZES_ENUM_USLETTER, 0},
      {"long paper", DB_ID_CROPPINGMODE, BF, LONGPAPER, 0},
      {"fixed keeps it", DB_ID_CROPPINGMODE, BF, FIXED, 12345},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // Relative cropping allows a skew and differs from both modes stored below, so those stores
    // are real changes.
    Enum(DB_ID_CROPPINGMODE, BF)->SetCurrentLongSimple(RELATIVE);
    Enum(DB_ID_SUPPORTEDSIZES)->AddCurrentItem(c.iValue);
    // The preset store must be a change: the model's default preset is letter.
    Enum(DB_ID_SUPPORTEDSIZES)->SetCurrentLongSimple(DB_ID_SUPPORTEDSIZES_ENUM_NONE);
    // An arbitrary angle other than 0, planted last so that the preparation above cannot disturb
    // it.
    pSkew->SetCurrentLongSimple(12345);
    ASSERT_EQ(Store(c.iId, c.iBin, c.iValue), DB_STS_SUCCESS);
    EXPECT_EQ(pSkew->GetCurrentLongNoCallback(), c.iSkew);
  }
  // A skew entered under long paper is set back by the same pass.
  Enum(DB_ID_CROPPINGMODE, BF)->SetCurrentLongSimple(LONGPAPER);
  // Long paper disables the skew, so the store has to pass over the access. It still reports
  // success although the value does not last: the reaction puts it back to 0.
  ASSERT_EQ(m_db->SetCurrentLongIgnoreAccess(pSkew, 3600), DB_STS_SUCCESS);
  EXPECT_EQ(pSkew->GetCurrentLongNoCallback(), 0);
}

TEST_F(Rotation, APreviewSendsNoRotationAndDeskewOffForFixedCropping) {
  // Set once for all rows. A preview sends 0 degrees although this value stays stored.
  Enum(DB_ID_ORTHOGONALROTATE, BF)->SetCurrentLongSimple(DB_ID_ORTHOGONALROTATE_ENUM_90_DEGREES);
  struct Case {
    const char* szWhat;
    bool blPreview;
    int iCropping;
    const char* szRotate;
    const char* szDeskew;
  };
  const Case acase[] = {
      {"a scan", false, FIXED, "90_degrees", "true"},
      {"a preview, fixed", true, FIXED, "0_degrees", "false"},
      {"a preview, relative (previewed as automatic)", true, RELATIVE, "0_degrees", "true"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    Enum(DB_ID_PREVIEWMODE)->SetCurrentLongSimple(c.blPreview ? DB_ID_PREVIEWMODE_ENUM_TRUE : 1);
    Enum(DB_ID_CROPPINGMODE, BF)->SetCurrentLongSimple(c.iCropping);
    // Deskew is planted as on and no rule pass follows, even under fixed cropping, which would
    // turn it off. The scan therefore sends "true", and the "false" of the fixed preview is
    // decided while sending.
    Enum(DB_ID_AUTOMATICDESKEW, BF)->SetCurrentLongSimple(T);
    const std::string strWindow = rulesmodeledge::WindowAdd(MakeXml(), BF);
    EXPECT_EQ(rulesmodeledge::Element(strWindow, "imagerotateorthogonal"), c.szRotate) << strWindow;
    EXPECT_EQ(rulesmodeledge::Element(strWindow, "imagedeskew"), c.szDeskew) << strWindow;
  }
}

TEST_F(Rotation, TheScriptSelectionLeavesArabicOutAndIsKeptAcrossBins) {
  const std::vector<int> vecAllButArabic = {1, 2, 3, 4, 5};
  for (int b : {BF, BR, CF, CR}) {
    SCOPED_TRACE(b);
    // Five of the six offered scripts are selected at the start. The offered count is checked as
    // well, so arabic is shown to be available but unselected, and not missing from the model.
    EXPECT_EQ(Items(DB_ID_IMAGEROTATEORTHOGONALCHARSET, b), vecAllButArabic);
    EXPECT_TRUE(Enum(DB_ID_IMAGEROTATEORTHOGONALCHARSET, b)->IsSelectionList());
    EXPECT_EQ(Enum(DB_ID_IMAGEROTATEORTHOGONALCHARSET, b)->GetDefaultItemCount(), 6) << "arabic is offered";
    EXPECT_EQ(Access(DB_ID_IMAGEROTATEORTHOGONALCHARSET, b), DB_ACCESS_DISABLED) << "no automatic rotation";
  }
  // An automatic rotation makes the selection writable in its bin.
  ASSERT_EQ(Store(DB_ID_ORTHOGONALROTATE, BF, DB_ID_ORTHOGONALROTATE_ENUM_AUTO_90_DEGREES), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_IMAGEROTATEORTHOGONALCHARSET, BF), DB_ACCESS_READWRITE);
  // The rotation was stored in the front bitonal bin, and the front color bin does not follow it.
  EXPECT_EQ(Access(DB_ID_IMAGEROTATEORTHOGONALCHARSET, CF), DB_ACCESS_DISABLED);
  // A selection changed in bin 2 goes to bin 4 (the same side) only.
  CDbEnum* pFront = Enum(DB_ID_IMAGEROTATEORTHOGONALCHARSET, BF);
  pFront->DeleteCurrentItem(DB_ID_IMAGEROTATEORTHOGONALCHARSET_ENUM_KOREAN);
  // Deleting an item does not start the reactions; this call carries the change to the other bin.
  m_db->FixCurrentAll(pFront);
  EXPECT_EQ(Items(DB_ID_IMAGEROTATEORTHOGONALCHARSET, CF), (std::vector<int>{1, 2, 3, 4}));
  // The rear side still has all five, so the copy stays on its own side at this point.
  EXPECT_EQ(Items(DB_ID_IMAGEROTATEORTHOGONALCHARSET, BR), vecAllButArabic);
  // Two-sided with sides not different: a change of the input document
  // copies the front bitonal selection to the other three bins.
  Enum(DB_ID_SIDESDIFFERENT)->SetCurrentLongSimple(DB_ID_SIDESDIFFERENT_ENUM_FALSE);
  CDbDatum* pInput = CDbDatum::Slot(0, DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE);
  pInput->SetCurrentLongSimple(DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED);
  // The sides setting was planted silently, so it is this pass for the input document that copies
  // the selection. Now the rear bins lose Korean too.
  m_db->FixCurrentAll(pInput);
  for (int b : {BR, CF, CR}) EXPECT_EQ(Items(DB_ID_IMAGEROTATEORTHOGONALCHARSET, b), (std::vector<int>{1, 2, 3, 4}));
  // A reset selects every offered script but arabic again.
  ASSERT_EQ(pFront->Reset(), DB_STS_SUCCESS);
  EXPECT_EQ(Items(DB_ID_IMAGEROTATEORTHOGONALCHARSET, BF), vecAllButArabic);
}

TEST(RotationModels, AModelOfferingNoScriptsHidesTheSelection) {
  DbTestDatabase db;
  ASSERT_TRUE(rulesmodeledge::Configure(db.Db(), [](CDatabase& a_db) {
    // Removes the six scripts, and the setting's own entry follows after the loop. The result is
    // an undefined access in all four bins, whereas the usual model merely disables the selection
    // until an automatic rotation is chosen.
    for (const char* sz : {"none", "numbers", "latin", "chinese_japanese", "korean", "arabic"})
      a_db.ConfigEnumDelete("imagerotateorthogonalcharset", sz, DB_CONFIGTARGET_ADF);
    a_db.ConfigDelete("imagerotateorthogonalcharset", DB_CONFIGTARGET_ADF);
  }));
  for (int b : {BF, BR, CF, CR}) EXPECT_EQ(Access(DB_ID_IMAGEROTATEORTHOGONALCHARSET, b), DB_ACCESS_UNDEFINED);
}

}  // namespace
