// The rules of the frame family (FRAMEHEIGHT, FRAMEWIDTH, FRAMEXOFFSET,
// FRAMEYOFFSET) on the simulated duplex model: limits and defaults from the
// model, the presets and the cropping mode moving the frame, long paper
// across bins, the sheet-height limit, the offsets' page check and the
// frame sent to the scanner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_ruleinvariants.h"
#include "db_rulesmodel_rframe.h"
#include "db_taskrecorder.h"
#include "db_testdb.h"

using namespace rulesmodel;

namespace {

constexpr int FIXED = DB_ID_CROPPINGMODE_ENUM_FIXED;
constexpr int LONGPAPER = DB_ID_CROPPINGMODE_ENUM_LONGPAPER;
constexpr int NONE = DB_ID_SUPPORTEDSIZES_ENUM_NONE;
constexpr int LETTER = DB_ID_SUPPORTEDSIZES_ENUM_USLETTER;
constexpr int A4 = DB_ID_SUPPORTEDSIZES_ENUM_A4;
const int s_aiBins[] = {DB_BIN_BITONAL_FRONT, DB_BIN_BITONAL_REAR, DB_BIN_COLOR_FRONT, DB_BIN_COLOR_REAR};
const int s_aiFrameIds[] = {DB_ID_FRAMEHEIGHT, DB_ID_FRAMEWIDTH, DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET};

class FrameRules : public ::testing::Test {
 protected:
  void Configure(int a_iWindows = 1) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    DbRulesModel model;
    model.iWindows = a_iWindows;
    ASSERT_TRUE(DbRulesConfigure(m_db.Db(), model));
  }
  EOSSTS Store(int a_iId, int a_iBin, int a_iValue, int a_iWindow = 0) {
    return m_db->SetCurrentLong(CDbDatum::DbDatumFind(a_iWindow, a_iId, a_iBin), a_iValue, false);
  }
  void CroppingEverywhere(int a_iMode) {
    for (int b : s_aiBins) ASSERT_EQ(Store(DB_ID_CROPPINGMODE, b, a_iMode), DB_STS_SUCCESS);
  }
  // The job preset, stored through another one so that the store is not
  // skipped as unchanged.
  void Preset(int a_iPreset) {
    ASSERT_EQ(Store(DB_ID_SUPPORTEDSIZES, DB_BIN_MACHINE, a_iPreset == A4 ? LETTER : A4), DB_STS_SUCCESS);
    ASSERT_EQ(Store(DB_ID_SUPPORTEDSIZES, DB_BIN_MACHINE, a_iPreset), DB_STS_SUCCESS);
  }
  std::string Invariants() { return DbRuleInvariants(m_db.Db(), DB_ID_FRAMEHEIGHT, DB_ID_FRAMEYOFFSET); }
  DbTestDatabase m_db;
};

// The model's sheet gives the ranges (height and y offset within the sheet
// height in use, the feeder's 36000), the locale's page (US letter) the
// frame, the copies of the extra windows the same frame; automatic cropping
// allows no box, so the frame is readwritedisabled.
TEST_F(FrameRules, DefaultsComeFromTheModelAndTheLocale) {
  Configure(3);
  ASSERT_EQ(Value(DB_ID_PHYSICALHEIGHTADJUST), 36000);
  struct Case {
    int iId;
    int iMin, iMax, iValue;
  };
  const Case acase[] = {{DB_ID_FRAMEHEIGHT, 1200, 36000, 13200},
                        {DB_ID_FRAMEWIDTH, 1200, 14400, 10200},
                        {DB_ID_FRAMEXOFFSET, 0, 14400, 0},
                        {DB_ID_FRAMEYOFFSET, 0, 36000, 0}};
  for (const Case& c : acase)
    for (int b : s_aiBins) {
      SCOPED_TRACE(std::to_string(c.iId) + " bin " + std::to_string(b));
      EXPECT_EQ(Range(c.iId, b)->GetMin(), c.iMin);
      EXPECT_EQ(Range(c.iId, b)->GetMax(), c.iMax);
      EXPECT_EQ(Value(c.iId, b), c.iValue);
      EXPECT_EQ(Access(c.iId, b), DB_ACCESS_READWRITEDISABLED);
      for (int w = 1; w < 3; w++) EXPECT_EQ(CDbDatum::Slot(w, c.iId, b)->GetCurrentLongNoCallback(), c.iValue);
    }
  EXPECT_EQ(Value(DB_ID_PHYSICALWIDTH), 14400);
  EXPECT_EQ(Invariants(), "");
}

// US letter with fixed cropping on the feeder is centred on the 14400 wide
// page in every window and bin; on the flatbed it starts at 0; "none" is
// the whole page.
TEST_F(FrameRules, TheJobPresetMovesEveryFrame) {
  Configure(3);
  CroppingEverywhere(FIXED);
  struct Case {
    const char* szWhat;
    int iPaperSource;
    int iPreset;
    std::vector<int> vecFrame;
  };
  const Case acase[] = {
      {"letter, feeder", DB_ID_PAPERSOURCE_ENUM_ADF, LETTER, {13200, 10200, 2100, 0}},
      {"letter, flatbed", DB_ID_PAPERSOURCE_ENUM_FLATBED, LETTER, {13200, 10200, 0, 0}},
      {"none: the whole page", DB_ID_PAPERSOURCE_ENUM_ADF, NONE, {36000, 14400, 0, 0}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    CDbDatum::Slot(0, DB_ID_PAPERSOURCE, DB_BIN_MACHINE)->SetCurrentLongSimple(c.iPaperSource);
    Preset(c.iPreset);
    for (int w = 0; w < 3; w++)
      for (int b : s_aiBins) EXPECT_EQ(Frame(w, b), c.vecFrame) << "window " << w << " bin " << b;
    EXPECT_EQ(Invariants(), "");
  }
}

// Fixed cropping allows a box: the frame becomes readwrite and takes the
// window preset centred; automatic cropping makes it readwritedisabled.
TEST_F(FrameRules, TheCroppingModeDecidesAccessAndCentring) {
  Configure();
  ASSERT_EQ(Store(DB_ID_CROPPINGMODE, DB_BIN_COLOR_FRONT, FIXED), DB_STS_SUCCESS);
  EXPECT_EQ(Frame(0, DB_BIN_COLOR_FRONT), (std::vector<int>{13200, 10200, 2100, 0}));
  EXPECT_EQ(Frame(0, DB_BIN_BITONAL_FRONT), (std::vector<int>{13200, 10200, 0, 0}));
  for (int iId : s_aiFrameIds) {
    EXPECT_EQ(Access(iId, DB_BIN_COLOR_FRONT), DB_ACCESS_READWRITE) << iId;
    EXPECT_EQ(Access(iId, DB_BIN_BITONAL_FRONT), DB_ACCESS_READWRITEDISABLED) << iId;
  }
  ASSERT_EQ(Store(DB_ID_CROPPINGMODE, DB_BIN_COLOR_FRONT, DB_ID_CROPPINGMODE_ENUM_AUTOMATIC), DB_STS_SUCCESS);
  for (int iId : s_aiFrameIds) EXPECT_EQ(Access(iId, DB_BIN_COLOR_FRONT), DB_ACCESS_READWRITEDISABLED) << iId;
}

// A model whose SUPPORTEDSIZES has no "none" keeps the frame
// readwritedisabled after any cropping change.
TEST_F(FrameRules, WithoutNoneTheFrameStaysDisabled) {
  Configure();
  Enum(DB_ID_SUPPORTEDSIZES)->DeleteCurrentItem(NONE);
  for (int iMode : {FIXED, LONGPAPER, (int)DB_ID_CROPPINGMODE_ENUM_RELATIVE}) {
    ASSERT_EQ(Store(DB_ID_CROPPINGMODE, DB_BIN_BITONAL_FRONT, iMode), DB_STS_SUCCESS);
    for (int iId : s_aiFrameIds) EXPECT_EQ(Access(iId, DB_BIN_BITONAL_FRONT), DB_ACCESS_READWRITEDISABLED) << iMode;
  }
}

// Long paper in bin 2 with no preset: the other bins take its height, width
// and x offset, every y offset becomes 0 (readwrite until the next access
// pass); a y offset stored in long paper goes back to 0.
TEST_F(FrameRules, LongPaperCarriesTheFrameAcrossBins) {
  Configure();
  CroppingEverywhere(FIXED);
  Preset(NONE);
  ASSERT_EQ(Store(DB_ID_FRAMEWIDTH, DB_BIN_BITONAL_FRONT, 6000), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_FRAMEHEIGHT, DB_BIN_BITONAL_FRONT, 8004), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_FRAMEXOFFSET, DB_BIN_BITONAL_FRONT, 1200), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_FRAMEHEIGHT, DB_BIN_COLOR_REAR, 8004), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_FRAMEYOFFSET, DB_BIN_COLOR_REAR, 2400), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_CROPPINGMODE, DB_BIN_BITONAL_FRONT, LONGPAPER), DB_STS_SUCCESS);
  for (int b : s_aiBins) {
    SCOPED_TRACE(b);
    EXPECT_EQ(Frame(0, b), (std::vector<int>{8004, 6000, 1200, 0}));
    EXPECT_EQ(Access(DB_ID_FRAMEYOFFSET, b), DB_ACCESS_READWRITE);
  }
  m_db->FixAccessAll();
  EXPECT_EQ(Access(DB_ID_FRAMEYOFFSET, DB_BIN_BITONAL_FRONT), DB_ACCESS_READWRITEDISABLED);
  // A y offset stored in the long-paper bin is reset by its own pass.
  ASSERT_EQ(Store(DB_ID_FRAMEYOFFSET, DB_BIN_BITONAL_FRONT, 1200), DB_STS_SUCCESS);
  for (int b : s_aiBins) EXPECT_EQ(Value(DB_ID_FRAMEYOFFSET, b), 0) << b;
  EXPECT_EQ(Invariants(), "");
}

// The offsets refuse a frame that the skew turns off the page (-1 degree
// swings the bottom-left corner 230 to the right); the same value without
// skew is accepted; the frame of the window being set is what counts
// (window 1 keeps letter at x 0 from its copy).
TEST_F(FrameRules, OffsetsKeepTheSkewedFrameOnThePage) {
  Configure(2);
  CroppingEverywhere(FIXED);
  for (int w = 0; w < 2; w++)
    CDbDatum::DbDatumFind(w, DB_ID_FRAMEYOFFSET, DB_BIN_BITONAL_FRONT)->SetCurrentLongSimple(1200);
  struct Case {
    const char* szWhat;
    int iWindow;
    int iSkew;
    int iId;
    int iValue;
    EOSSTS eossts;
  };
  const Case acase[] = {
      {"x offset, frame ends on the page edge", 0, 0, DB_ID_FRAMEXOFFSET, 4200, DB_STS_SUCCESS},
      {"x offset, one step past the edge", 0, 0, DB_ID_FRAMEXOFFSET, 4212, DB_STS_REFUSED},
      {"x offset, skewed frame still on the page", 0, -10000, DB_ID_FRAMEXOFFSET, 3960, DB_STS_SUCCESS},
      {"x offset, skewed corner past the edge", 0, -10000, DB_ID_FRAMEXOFFSET, 4188, DB_STS_REFUSED},
      {"x offset, the same without skew", 0, 0, DB_ID_FRAMEXOFFSET, 4188, DB_STS_SUCCESS},
      {"y offset below the page", 0, 0, DB_ID_FRAMEYOFFSET, 22812, DB_STS_REFUSED},
      {"y offset on the page", 0, 0, DB_ID_FRAMEYOFFSET, 22800, DB_STS_SUCCESS},
      {"window 1's own frame", 1, 0, DB_ID_FRAMEXOFFSET, 4200, DB_STS_SUCCESS},
      {"window 1's skewed frame", 1, -10000, DB_ID_FRAMEXOFFSET, 4188, DB_STS_REFUSED},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    for (int w = 0; w < 2; w++)
      CDbDatum::DbDatumFind(w, DB_ID_IMAGESKEWANGLE, DB_BIN_BITONAL_FRONT)
          ->SetCurrentLongSimple(w == c.iWindow ? c.iSkew : 0);
    EXPECT_EQ(Store(c.iId, DB_BIN_BITONAL_FRONT, c.iValue, c.iWindow), c.eossts);
  }
}

// A lower sheet height lowers the maximum of height and y offset (and the
// height itself); a higher one raises it, never above the model's.
TEST_F(FrameRules, TheSheetHeightLimitsHeightAndYOffset) {
  Configure(2);
  Preset(NONE);
  ASSERT_EQ(Store(DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE, 20400), DB_STS_SUCCESS);
  for (int b : s_aiBins) {
    EXPECT_EQ(Range(DB_ID_FRAMEHEIGHT, b)->GetMax(), 20400) << b;
    EXPECT_EQ(Range(DB_ID_FRAMEYOFFSET, b)->GetMax(), 20400) << b;
    EXPECT_EQ(Value(DB_ID_FRAMEHEIGHT, b), 20400) << b;
    EXPECT_EQ(Frame(1, b)[0], 20400) << b;  // window 1's copy held in the range
  }
  // A physical height above the frame's model maximum (the model's sheet
  // height) raises it to that maximum only.
  ASSERT_EQ(Range(DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE)->SetDefault(36000, 1200, 48000, 12), DB_STS_SUCCESS);
  ASSERT_EQ(Range(DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE)->SetCurrent(36000, 1200, 48000, 12), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE, 48000), DB_STS_SUCCESS);
  for (int b : s_aiBins) {
    EXPECT_EQ(Range(DB_ID_FRAMEHEIGHT, b)->GetDefaultMax(), 36000) << b;
    EXPECT_EQ(Range(DB_ID_FRAMEHEIGHT, b)->GetMax(), 36000) << b;
  }
  EXPECT_EQ(Invariants(), "");
}

// The frame values of each windowadd, by window id ("window_<ww><b>").
std::vector<int> SentFrame(const Recorder& a_rec, const std::string& a_strWindow) {
  for (const Sent& s : a_rec.vecDevice) {
    if (s.strTask.find("<windowadd>") == std::string::npos || s.strTask.find(a_strWindow) == std::string::npos)
      continue;
    std::vector<int> vec;
    for (const char* sz : {"imageheight", "imagewidth", "imageoffsetx", "imageoffsety"}) {
      const std::string strOpen = std::string("<") + sz + ">";
      const size_t i = s.strTask.find(strOpen);
      vec.push_back(i == std::string::npos ? -1 : std::stoi(s.strTask.substr(i + strOpen.size())));
    }
    return vec;
  }
  return {};
}

// Each window's windowadd carries that window's frame clipped to the
// feeder's sheet; in a preview with fixed cropping the whole sheet goes.
TEST_F(FrameRules, EachWindowSendsItsOwnFrameClipped) {
  Configure(2);
  CroppingEverywhere(FIXED);
  ASSERT_EQ(m_db->SetCurrentLong(CDbDatum::Slot(1, DB_ID_CAMERAENABLE, DB_BIN_BITONAL_FRONT),
                                 DB_ID_CAMERAENABLE_ENUM_TRUE, false),
            DB_STS_SUCCESS);
  // Window 1: a smaller frame lower on the page; window 0 one that reaches
  // past the feeder's sheet (36000 high).
  CDbDatum::Slot(1, DB_ID_FRAMEHEIGHT, DB_BIN_BITONAL_FRONT)->SetCurrentLongSimple(6000);
  CDbDatum::Slot(1, DB_ID_FRAMEWIDTH, DB_BIN_BITONAL_FRONT)->SetCurrentLongSimple(4800);
  CDbDatum::Slot(1, DB_ID_FRAMEXOFFSET, DB_BIN_BITONAL_FRONT)->SetCurrentLongSimple(600);
  CDbDatum::Slot(1, DB_ID_FRAMEYOFFSET, DB_BIN_BITONAL_FRONT)->SetCurrentLongSimple(1200);
  CDbDatum::Slot(0, DB_ID_FRAMEYOFFSET, DB_BIN_BITONAL_FRONT)->SetCurrentLongSimple(30000);
  Recorder rec;
  ASSERT_EQ(m_db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), DB_STS_SUCCESS);
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));
  EXPECT_EQ(SentFrame(rec, "window_002"), (std::vector<int>{6000, 10200, 2100, 30000}));
  EXPECT_EQ(SentFrame(rec, "window_012"), (std::vector<int>{6000, 4800, 600, 1200}));

  ASSERT_EQ(Store(DB_ID_PREVIEWMODE, DB_BIN_MACHINE, DB_ID_PREVIEWMODE_ENUM_TRUE), DB_STS_SUCCESS);
  Recorder recPreview;
  ASSERT_EQ(m_db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &recPreview), DB_STS_SUCCESS);
  EXPECT_EQ(SentFrame(recPreview, "window_002"), (std::vector<int>{36000, 14400, 0, 0}));
}

}  // namespace
