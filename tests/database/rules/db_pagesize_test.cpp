// The rules of the page size presets (SUPPORTEDSIZES, WINDOWSIZE) and of
// PHYSICALWIDTH: the lists the model's sheet holds, the locale's page as
// default, the sheet-height list, the presets following each other and
// the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_ruleinvariants.h"
#include "db_rulesmodel_rframe.h"
#include "db_testdb.h"

using namespace rulesmodel;

namespace {

constexpr int NONE = DB_ID_SUPPORTEDSIZES_ENUM_NONE;
constexpr int LETTER = DB_ID_SUPPORTEDSIZES_ENUM_USLETTER;
constexpr int A4 = DB_ID_SUPPORTEDSIZES_ENUM_A4;
const int s_aiBins[] = {DB_BIN_BITONAL_FRONT, DB_BIN_BITONAL_REAR, DB_BIN_COLOR_FRONT, DB_BIN_COLOR_REAR};

// A sheet of the given size (common target) before the default pass.
std::function<void(CDatabase&)> Sheet(int a_iWidth, int a_iHeight) {
  return [=](CDatabase& a_db) {
    a_db.ConfigRangeSetMax("sheetwidth", a_iWidth, DB_CONFIGTARGET_COMMON);
    a_db.ConfigRangeSetMax("sheetheight", a_iHeight, DB_CONFIGTARGET_COMMON);
  };
}

class PageSize : public ::testing::Test {
 protected:
  void Configure(int a_iWindows = 1, const std::function<void(CDatabase&)>& a_fn = nullptr) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    DbRulesModel model;
    model.iWindows = a_iWindows;
    ASSERT_TRUE(DbRulesConfigureEdited(m_db.Db(), model, a_fn));
  }
  EOSSTS Store(int a_iId, int a_iBin, int a_iValue, int a_iWindow = 0) {
    return m_db->SetCurrentLong(CDbDatum::DbDatumFind(a_iWindow, a_iId, a_iBin), a_iValue, false);
  }
  std::string Invariants() {
    std::string str = DbRuleInvariants(m_db.Db(), DB_ID_SUPPORTEDSIZES, DB_ID_SUPPORTEDSIZES);
    return str.empty() ? DbRuleInvariants(m_db.Db(), DB_ID_WINDOWSIZE, DB_ID_WINDOWSIZE) : str;
  }
  DbTestDatabase m_db;
};

// The lists keep what the sheet holds; US letter is the default (the
// locale measures in US units) wherever the list holds it, and a list
// without it keeps a default that is one of its items.
TEST(PageSizeModels, TheSheetDecidesTheListsAndTheDefault) {
  struct Case {
    const char* szWhat;
    int iWidth, iHeight;
    std::vector<int> vecIn, vecOut;
    int iDefault;
  };
  const Case acase[] = {
      {"12 by 34 inches", 14400, 40800, {NONE, LETTER, A4, DB_ID_SUPPORTEDSIZES_ENUM_USLEDGER}, {}, LETTER},
      {"8.5 inches wide",
       10200,
       40800,
       {NONE, LETTER, DB_ID_SUPPORTEDSIZES_ENUM_USLEGAL},
       {DB_ID_SUPPORTEDSIZES_ENUM_A3, DB_ID_SUPPORTEDSIZES_ENUM_B3, DB_ID_SUPPORTEDSIZES_ENUM_USLEDGER,
        DB_ID_SUPPORTEDSIZES_ENUM_USER0},
       LETTER},
      {"too narrow for letter", 9600, 40800, {NONE, DB_ID_SUPPORTEDSIZES_ENUM_A5}, {LETTER}, NONE},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    DbRulesModel model;
    ASSERT_TRUE(DbRulesConfigureEdited(db.Db(), model, Sheet(c.iWidth, c.iHeight)));
    for (int iId : {DB_ID_SUPPORTEDSIZES, DB_ID_WINDOWSIZE}) {
      const int iBin = iId == DB_ID_SUPPORTEDSIZES ? DB_BIN_MACHINE : DB_BIN_BITONAL_FRONT;
      for (int i : c.vecIn) EXPECT_TRUE(Enum(iId, iBin)->HasDefaultItem(i)) << iId << " " << i;
      for (int i : c.vecOut) EXPECT_FALSE(Enum(iId, iBin)->HasDefaultItem(i)) << iId << " " << i;
      EXPECT_EQ(Value(iId, iBin), c.iDefault) << iId;
      EXPECT_TRUE(Enum(iId, iBin)->HasDefaultItem(Enum(iId, iBin)->GetDefaultLong())) << iId;
    }
    EXPECT_EQ(Value(DB_ID_PHYSICALWIDTH), c.iWidth);
    EXPECT_EQ(Range(DB_ID_PHYSICALWIDTH, DB_BIN_MACHINE)->GetMin(), c.iWidth);
    EXPECT_EQ(Range(DB_ID_PHYSICALWIDTH, DB_BIN_MACHINE)->GetMax(), c.iWidth);
    EXPECT_EQ(DbRuleInvariants(db.Db(), DB_ID_WINDOWSIZE, DB_ID_WINDOWSIZE), "");
  }
}

// The default pass leaves each window copy at its window-0 preset, one of
// the list's items (a copy no rule filled held 0, no preset at all).
TEST_F(PageSize, TheWindowCopiesStartAtTheirWindow0Preset) {
  Configure(3);
  for (int w = 1; w < 3; w++)
    for (int b : s_aiBins)
      EXPECT_EQ(CDbDatum::Slot(w, DB_ID_WINDOWSIZE, b)->GetCurrentLongNoCallback(), Value(DB_ID_WINDOWSIZE, b))
          << w << " " << b;
  EXPECT_EQ(Invariants(), "");
}

// A lower sheet height takes A4 (14028 high) out of the current lists; a
// preset that held it falls back to the first item (the built-in list
// starts with 3x5), in the copies of the other windows too.
TEST_F(PageSize, TheSheetHeightTakesTallPresetsAway) {
  Configure(2);
  ASSERT_EQ(Store(DB_ID_SUPPORTEDSIZES, DB_BIN_MACHINE, A4), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE, 14016), DB_STS_SUCCESS);
  EXPECT_FALSE(Enum(DB_ID_SUPPORTEDSIZES)->HasCurrentItem(A4));
  EXPECT_TRUE(Enum(DB_ID_SUPPORTEDSIZES)->HasCurrentItem(LETTER));
  EXPECT_EQ(Value(DB_ID_SUPPORTEDSIZES), Items(DB_ID_SUPPORTEDSIZES).front());
  EXPECT_EQ(Value(DB_ID_SUPPORTEDSIZES), DB_ID_SUPPORTEDSIZES_ENUM_3X5);
  for (int b : s_aiBins) {
    EXPECT_FALSE(Enum(DB_ID_WINDOWSIZE, b)->HasCurrentItem(A4)) << b;
    EXPECT_EQ(Value(DB_ID_WINDOWSIZE, b), DB_ID_SUPPORTEDSIZES_ENUM_3X5) << b;
    EXPECT_EQ(CDbDatum::Slot(1, DB_ID_WINDOWSIZE, b)->GetCurrentLongNoCallback(), DB_ID_SUPPORTEDSIZES_ENUM_3X5) << b;
  }
  EXPECT_EQ(Invariants(), "");
}

// The job preset reaches every bin of every window; a window preset that
// differs from any other makes the job preset "none", one that leaves them
// all equal makes it theirs.
TEST_F(PageSize, JobAndWindowPresetsFollowEachOther) {
  Configure(3);
  ASSERT_EQ(Store(DB_ID_SUPPORTEDSIZES, DB_BIN_MACHINE, A4), DB_STS_SUCCESS);
  for (int w = 0; w < 3; w++)
    for (int b : s_aiBins)
      EXPECT_EQ(CDbDatum::DbDatumFind(w, DB_ID_WINDOWSIZE, b)->GetCurrentLongNoCallback(), A4) << w << " " << b;
  ASSERT_EQ(Store(DB_ID_WINDOWSIZE, DB_BIN_COLOR_REAR, LETTER), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_SUPPORTEDSIZES), NONE);
  ASSERT_EQ(Store(DB_ID_WINDOWSIZE, DB_BIN_COLOR_REAR, A4), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_SUPPORTEDSIZES), A4);
  EXPECT_EQ(Invariants(), "");
}

// A frame maps back to the preset of its size at y offset 0, wherever its
// x offset is; any y offset or skew maps to "none".
TEST_F(PageSize, TheFrameMapsToItsPreset) {
  Configure();
  ASSERT_EQ(Store(DB_ID_SUPPORTEDSIZES, DB_BIN_MACHINE, NONE), DB_STS_SUCCESS);
  struct Case {
    const char* szWhat;
    int iX, iY, iSkew;
    int iPreset;
  };
  const Case acase[] = {
      {"letter at x 0", 0, 0, 0, LETTER},
      {"letter at x 1200", 1200, 0, 0, LETTER},
      {"letter at y 12", 0, 12, 0, NONE},
      {"letter skewed", 0, 0, 1000, NONE},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    for (int b : s_aiBins) ASSERT_EQ(m_db->SetFrameAngle(0, b, c.iX, c.iY, 10200, 13200, c.iSkew), DB_STS_SUCCESS);
    EXPECT_EQ(Value(DB_ID_SUPPORTEDSIZES), c.iPreset);
    EXPECT_EQ(Value(DB_ID_WINDOWSIZE, DB_BIN_BITONAL_FRONT), c.iPreset);
  }
}

}  // namespace
