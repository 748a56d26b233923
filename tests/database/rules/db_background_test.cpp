// The rules of the backings and blank image detection on configured
// models: the backings a model lists for the feeder, its rear and its
// flatbed (none, one read-only, black preferred), the flatbed's backing
// sent on flatbed scans, backings kept the same across bins, the access of
// the background adjustment values, and blank page detection by size or
// content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_ruleinvariants.h"
#include "db_imagerulestest.h"
#include "db_rulesmodel_image.h"
#include "db_testdb.h"

using namespace rulesmodel;
using imagemodel::SetEnum;

namespace {

constexpr int BF = DB_BIN_BITONAL_FRONT;
constexpr int BR = DB_BIN_BITONAL_REAR;
constexpr int CF = DB_BIN_COLOR_FRONT;
constexpr int CR = DB_BIN_COLOR_REAR;
constexpr int M = DB_BIN_MACHINE;
constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;
constexpr int RO = DB_ACCESS_READONLY;
constexpr int RWD = DB_ACCESS_READWRITEDISABLED;
constexpr int BLACK = DB_ID_BACKGROUND_ENUM_BLACK;
constexpr int WHITE = DB_ID_BACKGROUND_ENUM_WHITE;

// The result is indexed by bin minus BF: 0 and 2 are the front, 1 and 3 the rear.
std::vector<int> Values(int a_iId) {
  std::vector<int> vec;
  for (int b = BF; b <= CR; b++) vec.push_back(Value(a_iId, b));
  return vec;
}
std::vector<int> Accesses(int a_iId) {
  std::vector<int> vec;
  for (int b = BF; b <= CR; b++) vec.push_back(Access(a_iId, b));
  return vec;
}

// A flatbed beside the feeder whose backings are a_list.
DbImageModel Flatbed(std::initializer_list<const char*> a_list) {
  // The names are copied into a vector that the lambda captures by value. The edit runs later,
  // when the model is configured, and by then the initializer list's own array is gone. The
  // pointers themselves must stay valid until then, which string literals do.
  DbImageModel model;
  std::vector<const char*> vec(a_list);
  model.pfnEdit = [vec](CDatabase& a_db) {
    // Added even for an empty list, so Flatbed({}) is a model with a flatbed but no backing for
    // it, not a model without a flatbed.
    a_db.ConfigAdd("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
    for (const char* sz : vec) a_db.ConfigEnumAdd("backgroundflatbed", sz, DB_CONFIGTARGET_COMMON);
  };
  return model;
}

// Supplies Configure and Pass through its base class. Tests that build a database for each model
// use the BackgroundModels suite instead, because gtest does not allow TEST and TEST_F in the same
// suite.
class Background : public DbImageRulesTest {};

// ---- Backings ------------------------------------------------------------------------------------------------------

TEST(BackgroundModels, TheModelsBackingsNoneOneReadOnlyBlackPreferred) {
  // An access of 0 means that the model has no such backing. Its value is then not compared, and
  // the 0 in the value columns is only a filler.
  struct Case {
    const char* szWhat;
    DbImageModel model;
    std::vector<int> vecAccess;  // BACKGROUND bins 2-5
    std::vector<int> vecValues;  // BACKGROUND bins 2-5 (accessible ones)
    int iPlatenAccess, iPlaten;
  };
  DbImageModel whitefront;
  whitefront.pfnEdit = [](CDatabase& a_db) { SetEnum(a_db, "background", {"white"}); };
  DbImageModel norear;
  norear.pfnEdit = [](CDatabase& a_db) { SetEnum(a_db, "backgroundrear", {}); };
  DbImageModel whitefirst;
  // White is listed first on purpose. Black is still the expected value in front, so the choice
  // does not follow the order of the list. The rear has white alone, which makes it read-only with
  // the value white.
  whitefirst.pfnEdit = [](CDatabase& a_db) {
    SetEnum(a_db, "background", {"white", "black"});
    SetEnum(a_db, "backgroundrear", {"white"});
  };
  // The flatbed rows expect the feeder's bins to be the same as for the plain model. Only the
  // platen's access changes: two backings give RW with black, one gives RO with that one, and none
  // gives 0.
  const Case acase[] = {
      {"SIMDUPLEX1", {}, {RW, RW, RW, RW}, {BLACK, BLACK, BLACK, BLACK}, 0, 0},
      {"white only in front", whitefront, {RO, RW, RO, RW}, {WHITE, BLACK, WHITE, BLACK}, 0, 0},
      {"no rear backing", norear, {RW, 0, RW, 0}, {BLACK, 0, BLACK, 0}, 0, 0},
      {"white and black in front, white at the rear", whitefirst, {RW, RO, RW, RO}, {BLACK, WHITE, BLACK, WHITE}, 0, 0},
      {"a flatbed with both", Flatbed({"white", "black"}), {RW, RW, RW, RW}, {BLACK, BLACK, BLACK, BLACK}, RW, BLACK},
      {"a flatbed with white", Flatbed({"white"}), {RW, RW, RW, RW}, {BLACK, BLACK, BLACK, BLACK}, RO, WHITE},
      {"a flatbed without backings", Flatbed({}), {RW, RW, RW, RW}, {BLACK, BLACK, BLACK, BLACK}, 0, 0},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // Configured afresh for each model, so the edits of one row do not reach the next.
    DbTestDatabase db;
    ASSERT_TRUE(DbImageConfigure(db.Db(), c.model));
    EXPECT_EQ(Accesses(DB_ID_BACKGROUND), c.vecAccess);
    for (int b = BF; b <= CR; b++)
      if (c.vecAccess[b - BF]) {
        EXPECT_EQ(Value(DB_ID_BACKGROUND, b), c.vecValues[b - BF]) << b;
      }
    EXPECT_EQ(Access(DB_ID_BACKGROUNDPLATEN, M), c.iPlatenAccess);
    if (c.iPlatenAccess) {
      EXPECT_EQ(Value(DB_ID_BACKGROUNDPLATEN), c.iPlaten);
    }
    EXPECT_EQ(DbRuleInvariants(db.Db(), DB_ID_BACKGROUND, DB_ID_BACKGROUNDPLATEN), "");
  }
}

// The feeder's backing and the flatbed's are given different colours, so the word sent tells which
// of them was used. White is passed for the feeder datum and black is set for the platen: a feeder
// scan sends "white" and a flatbed scan "black".
TEST(BackgroundModels, AFlatbedScanIsSentTheFlatbedsBacking) {
  struct Case {
    const char* szWhat;
    DbImageModel model;
    bool blFlatbedScan;
    const char* szSent;  // "-": nothing written
  };
  const Case acase[] = {
      {"a feeder scan", Flatbed({"white", "black"}), false, "white"},
      {"a flatbed scan", Flatbed({"white", "black"}), true, "black"},
      {"a flatbed scan without the flatbed's backing", Flatbed({}), true, "-"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbImageConfigure(db.Db(), c.model));
    // Written without rules, and also in the row whose flatbed lists no backing. That row still
    // expects nothing to be sent, so a value alone is not enough.
    Enum(DB_ID_BACKGROUNDPLATEN)->SetCurrentLongSimple(BLACK);
    // This setting is what makes the round a flatbed or a feeder scan; the paper source is not
    // touched.
    db->SetEdbidFirmwareForceDownload(c.blFlatbedScan ? DB_ID_FIRMWARE_ENUM_FLATBED : DB_ID_FIRMWARE_ENUM_ADF);
    EXPECT_EQ(imagemodel::Sent(CDbDatum::Slot(0, DB_ID_BACKGROUND, BF), WHITE, "background"), c.szSent);
    db->SetEdbidFirmwareForceDownload(0);
  }
}

// White is stored in bitonal rear in both rounds. Normally only colour rear follows and the front
// stays black. With "backgroundsidessame" set to true the change crosses to the front as well, so
// all four bins are white.
TEST(BackgroundModels, ABackingChangeReachesThePartnerOrEveryBinWhenAllSidesAreTheSame) {
  for (bool blSame : {false, true}) {
    SCOPED_TRACE(blSame);
    DbTestDatabase db;
    DbImageModel model;
    if (blSame) model.pfnEdit = [](CDatabase& a_db) { SetEnum(a_db, "backgroundsidessame", {"true"}); };
    ASSERT_TRUE(DbImageConfigure(db.Db(), model));
    ASSERT_EQ(db->SetCurrentLong(CDbDatum::Slot(0, DB_ID_BACKGROUND, BR), WHITE, false), DB_STS_SUCCESS);
    const std::vector<int> vecWant =
        blSame ? std::vector<int>{WHITE, WHITE, WHITE, WHITE} : std::vector<int>{BLACK, WHITE, BLACK, WHITE};
    EXPECT_EQ(Values(DB_ID_BACKGROUND), vecWant);
  }
}

// ---- Background adjustment -----------------------------------------------------------------------------------------

TEST(BackgroundModels, TheAdjustmentModesAreTheModels) {
  constexpr int NONE = DB_ID_BACKGROUNDADJUSTMODE_ENUM_NONE;
  constexpr int BASIC = DB_ID_BACKGROUNDADJUSTMODE_ENUM_AUTOMATICBASIC;
  constexpr int AUTOMATIC = DB_ID_BACKGROUNDADJUSTMODE_ENUM_AUTOMATIC;
  constexpr int WHITEN = DB_ID_BACKGROUNDADJUSTMODE_ENUM_CHANGETOWHITE;
  struct Case {
    const char* szWhat;
    // An empty function, as in the first row, leaves the model as it is.
    std::function<void(CDatabase&)> pfnEdit;
    std::vector<int> vecItems;
    int iAccess;
  };
  // The second row lists "automatic" before "none" but expects none first, so the items do not
  // keep the model's order. In the third row the only name is unknown, which leaves no item and an
  // access of 0.
  const Case acase[] = {
      {"SIMDUPLEX1", nullptr, {NONE, BASIC, AUTOMATIC, WHITEN}, RW},
      {"none and automatic",
       [](CDatabase& a_db) {
         SetEnum(a_db, "backgroundadjustmode", {"automatic", "none"});
       },
       {NONE, AUTOMATIC},
       RW},
      {"no known mode", [](CDatabase& a_db) { SetEnum(a_db, "backgroundadjustmode", {"darker"}); }, {}, 0},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    DbImageModel model;
    model.pfnEdit = c.pfnEdit;
    ASSERT_TRUE(DbImageConfigure(db.Db(), model));
    EXPECT_EQ(Access(DB_ID_BACKGROUNDADJUSTMODE, CF), c.iAccess);
    // The list is compared only where the setting is accessible.
    if (c.iAccess) {
      EXPECT_EQ(Items(DB_ID_BACKGROUNDADJUSTMODE, CF), c.vecItems);
    }
  }
}

// A pass changes the access in the colour bin it was run for and in no other, not even the bitonal
// partner. None and basic disable both values, automatic leaves the aggressiveness writable but
// not what it applies to, and change to white leaves both writable.
TEST_F(Background, TheAdjustmentValuesFollowTheirColourBinsMode) {
  Configure({});
  struct Case {
    int iBin, iMode;
    std::vector<int> vecAggressiveness, vecApplyTo;  // bins 2-5 (all readwrite before)
  };
  const Case acase[] = {
      {CF, DB_ID_BACKGROUNDADJUSTMODE_ENUM_NONE, {RW, RW, DIS, RW}, {RW, RW, DIS, RW}},
      {CF, DB_ID_BACKGROUNDADJUSTMODE_ENUM_AUTOMATICBASIC, {RW, RW, DIS, RW}, {RW, RW, DIS, RW}},
      {CF, DB_ID_BACKGROUNDADJUSTMODE_ENUM_AUTOMATIC, {RW, RW, RW, RW}, {RW, RW, DIS, RW}},
      {CR, DB_ID_BACKGROUNDADJUSTMODE_ENUM_CHANGETOWHITE, {RW, RW, RW, RW}, {RW, RW, RW, RW}},
      // The bitonal bins keep their access.
      {BF, DB_ID_BACKGROUNDADJUSTMODE_ENUM_NONE, {RW, RW, RW, RW}, {RW, RW, RW, RW}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(std::to_string(c.iBin) + ": " + std::to_string(c.iMode));
    // Starting from RW everywhere means that a DIS can only come from this row's pass. Without it
    // the values disabled in colour front by the first rows would still show in the colour rear
    // and bitonal rows.
    for (int b = BF; b <= CR; b++) {
      CDbDatum::Slot(0, DB_ID_BACKGROUNDADJUSTAGGRESSIVENESS, b)->SetAccess(DB_ACCESS_READWRITE);
      CDbDatum::Slot(0, DB_ID_BACKGROUNDADJUSTAPPLYTO, b)->SetAccess(DB_ACCESS_READWRITE);
    }
    Pass(DB_ID_BACKGROUNDADJUSTMODE, c.iBin, c.iMode);
    EXPECT_EQ(Accesses(DB_ID_BACKGROUNDADJUSTAGGRESSIVENESS), c.vecAggressiveness);
    EXPECT_EQ(Accesses(DB_ID_BACKGROUNDADJUSTAPPLYTO), c.vecApplyTo);
  }
}

// ---- Blank page ----------------------------------------------------------------------------------------------------

TEST_F(Background, BlankPageDetectionBySizeIsTheDriversAndByContentTheScanners) {
  // In size mode the scanner is told "none", just as when detection is off, and only the size
  // stays fully writable. In content mode it is told "content" and gets the threshold as well.
  Configure({});
  constexpr int SIZE = DB_ID_BLANKPAGEMODE_ENUM_SIZE;
  constexpr int NONE = DB_ID_BLANKPAGEMODE_ENUM_NONE;
  constexpr int CONTENT = DB_ID_BLANKPAGEMODE_ENUM_CONTENT;
  struct Case {
    int iMode;
    const char* szMode;     // blankimagemode sent
    int iSize, iContent;    // access in the bin
    const char* szContent;  // blankimagecontent sent; "-": none
  };
  // The content row has to stay last, because the steps after the loop start from the access it
  // leaves behind.
  const Case acase[] = {
      {SIZE, "none", RW, DIS, "-"},
      {NONE, "none", RWD, DIS, "-"},
      {CONTENT, "content", RWD, RW, "30"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.iMode);
    // Run before anything is sent, since what the content datum sends depends on the mode now in
    // force: the same 30 is left out for size and none, and sent for content.
    Pass(DB_ID_BLANKPAGEMODE, CF, c.iMode);
    EXPECT_EQ(imagemodel::Sent(CDbDatum::Slot(0, DB_ID_BLANKPAGEMODE, CF), c.iMode, "blankimagemode"), c.szMode);
    EXPECT_EQ(Access(DB_ID_BLANKPAGESIZE, CF), c.iSize);
    EXPECT_EQ(Access(DB_ID_BLANKPAGECONTENT, CF), c.iContent);
    EXPECT_EQ(imagemodel::Sent(CDbDatum::Slot(0, DB_ID_BLANKPAGECONTENT, CF), 30, "blankimagecontent"), c.szContent);
    // The other bins stay as they were.
    EXPECT_EQ(Access(DB_ID_BLANKPAGESIZE, BF), Access(DB_ID_BLANKPAGESIZE, BR));
  }
  // A changed size disables detection by content until the access is fixed again.
  ASSERT_EQ(Access(DB_ID_BLANKPAGECONTENT, CF), RW);
  // Only the size is changed here, yet the content value of the same bin goes from RW to DIS
  // within the pass.
  Pass(DB_ID_BLANKPAGESIZE, CF, 20);
  EXPECT_EQ(Access(DB_ID_BLANKPAGECONTENT, CF), DIS);
  m_db->FixAccessAll();
  EXPECT_EQ(Access(DB_ID_BLANKPAGECONTENT, CF), RW);
}

}  // namespace
