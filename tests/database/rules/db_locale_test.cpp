// The rules that follow the locale's measurement (set through the locale's
// test seam): the preset defaults, the default frame and the snap-to-size
// pair, for a metric locale, a US one and one of neither.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "db_rulesmodel_rframe.h"
#include "db_testdb.h"
#include "os_coslocale_seam.h"

using namespace rulesmodel;

namespace {

constexpr int NONE = DB_ID_SUPPORTEDSIZES_ENUM_NONE;
constexpr int LETTER = DB_ID_SUPPORTEDSIZES_ENUM_USLETTER;
constexpr int A4 = DB_ID_SUPPORTEDSIZES_ENUM_A4;
constexpr int METRIC = 1, US = 2, NEITHER = 3;

// The measurement for one test; the platform's answer again after it.
struct Measurement {
  explicit Measurement(int a_i) { OsLocaleSetTestMeasurement(a_i); }
  ~Measurement() { OsLocaleSetTestMeasurement(0); }
};

// The model with the "snaptosize" key and a sheet of the given width.
std::function<void(CDatabase&)> Sheet(int a_iWidth) {
  return [=](CDatabase& a_db) {
    a_db.ConfigSetString("snaptosize", "true", DB_CONFIGTARGET_COMMON);
    a_db.ConfigRangeSetMax("sheetwidth", a_iWidth, DB_CONFIGTARGET_COMMON);
  };
}

TEST(LocaleMeasurement, PresetsFrameAndSnapPairFollowTheMeasurement) {
  struct Case {
    const char* szWhat;
    int iMeasurement;
    int iSheetWidth;
    int iPreset;                  // SUPPORTEDSIZES and WINDOWSIZE
    std::vector<int> vecFrame;    // height, width, x, y of window 0, bin 2
    std::vector<int> vecSnap;     // SNAPTOSIZE's current list
  };
  const Case acase[] = {
      {"metric", METRIC, 14400, A4, {14028, 9912, 0, 0},
       {DB_ID_SNAPTOSIZE_ENUM_A3, DB_ID_SNAPTOSIZE_ENUM_A4}},
      {"US units", US, 14400, LETTER, {13200, 10200, 0, 0},
       {DB_ID_SNAPTOSIZE_ENUM_USLEDGER, DB_ID_SNAPTOSIZE_ENUM_USLETTER}},
      // A4 does not fit: the built-in preset default stays, the frame is A4
      // cut to the sheet's width, and the sheet holds neither of the pair.
      {"metric, too narrow for A4", METRIC, 9600, NONE, {14028, 9600, 0, 0}, {}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    Measurement measurement(c.iMeasurement);
    DbTestDatabase db;
    ASSERT_TRUE(DbRulesConfigureEdited(db.Db(), DbRulesModel(), Sheet(c.iSheetWidth)));
    EXPECT_EQ(Value(DB_ID_SUPPORTEDSIZES), c.iPreset);
    EXPECT_EQ(Value(DB_ID_WINDOWSIZE, DB_BIN_BITONAL_FRONT), c.iPreset);
    EXPECT_EQ(Frame(0, DB_BIN_BITONAL_FRONT), c.vecFrame);
    EXPECT_EQ(Items(DB_ID_SNAPTOSIZE), c.vecSnap);
  }
}

// A locale of neither kind keeps the built-in preset default and the whole
// snap-to-size list; the default frame is US letter's.
TEST(LocaleMeasurement, ALocaleOfNeitherKindKeepsTheBuiltInDefaults) {
  Measurement measurement(NEITHER);
  DbTestDatabase db;
  ASSERT_TRUE(DbRulesConfigureEdited(db.Db(), DbRulesModel(), Sheet(14400)));
  EXPECT_EQ(Value(DB_ID_SUPPORTEDSIZES), NONE);
  EXPECT_EQ(Frame(0, DB_BIN_BITONAL_FRONT), (std::vector<int>{13200, 10200, 0, 0}));
  CDbEnum* pSnap = Enum(DB_ID_SNAPTOSIZE);
  EXPECT_GT(pSnap->GetCurrentItemCount(), 2);
  EXPECT_EQ(pSnap->GetCurrentItemCount(), pSnap->GetDefaultItemCount());
}

}  // namespace
