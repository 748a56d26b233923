// The rules of bitonal conversion and the filters on configured models:
// the halftone methods a model offers, the threshold's access by method
// and application, the noise filter's list and default, the access of the
// filters by halftone method, the text enhancement gate, the thin/thicken
// range and its clamped default, the boldness modes and the access of the
// boldness and streak removal aggressiveness.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db_ruleinvariants.h"
#include "db_imagerulestest.h"
#include "db_printmodel.h"
#include "db_rulesmodel_image.h"
#include "db_testdb.h"
#include "os_coscfg.h"

using namespace rulesmodel;
using imagemodel::SetEnum;

namespace {

// Runs the rules on a configured database and compares the resulting lists, defaults and access
// rights with tables of expected rows. The tests of what a model offers build a new database for
// each row and hand the row's edit to the model through pfnEdit, which has to be set before
// DbImageConfigure runs. The tests of reactions configure the fixture's database once and change
// it with Pass, so their rows run one after another on the same state. Access, Items and Enum take
// no database argument, so the database under test has to be alive while they are called.
constexpr int BF = DB_BIN_BITONAL_FRONT;
constexpr int BR = DB_BIN_BITONAL_REAR;
constexpr int CF = DB_BIN_COLOR_FRONT;
constexpr int CR = DB_BIN_COLOR_REAR;
constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;
constexpr int QUALITYCHECK = DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDINGWITHQUALITYCHECK;
constexpr int BASIC = DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDINGBASIC;

// An empty list simply gives false, so a false result means something only where the list is known
// to have items.
bool Has(const std::vector<int>& a_vec, int a_i) { return std::find(a_vec.begin(), a_vec.end(), a_i) != a_vec.end(); }

// The loop relies on the four bins being consecutive numbers, front before rear and bitonal before
// colour. The position in the result is therefore the bin less BF: in {RW, RW, DIS, RW} it is the
// colour front that is disabled.
std::vector<int> Accesses(int a_iId) {
  std::vector<int> vec;
  for (int b = BF; b <= CR; b++) vec.push_back(Access(a_iId, b));
  return vec;
}

// The fixture has no SetUp of its own, so a test has to call Configure before its first Pass.
class Bitonal : public DbImageRulesTest {};

// ---- HALFTONES ---------------------------------------------------------------------------------------------------

TEST(BitonalModels, TheAdaptiveMethodsNeedTheModelsSupport) {
  struct Case {
    const char* szWhat;
    // Left null where the row wants the model exactly as it comes.
    std::function<void(CDatabase&)> pfnEdit;
    bool blQualityCheck, blBasic;
  };
  // The quality check method needs two entries: its name in the list of modes and "support" in the
  // list of actions. The second and third rows give one half each and must not get the method. The
  // basic method hangs on a single entry and doesn't bring the quality check method with it.
  const Case acase[] = {
      {"SIMDUPLEX1", nullptr, false, false},
      {"listed without support",
       [](CDatabase& a_db) { SetEnum(a_db, "app_binarizationmode", {"adaptivethresholdingwithqualitycheck"}); }, false,
       false},
      {"support without the listing",
       [](CDatabase& a_db) { SetEnum(a_db, "app_binarizationmode_action", {"support"}); }, false, false},
      {"listed and supported",
       [](CDatabase& a_db) {
         SetEnum(a_db, "app_binarizationmode", {"adaptivethresholdingwithqualitycheck"});
         SetEnum(a_db, "app_binarizationmode_action", {"support"});
       },
       true, false},
      {"basic adaptive thresholding",
       [](CDatabase& a_db) { a_db.ConfigAdd("adaptivethresholdingbasic", DB_CONFIGTARGET_COMMON); }, false, true},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // A new database for each row keeps one row's configuration edits out of the next.
    DbTestDatabase db;
    DbImageModel model;
    model.pfnEdit = c.pfnEdit;
    // A failed ASSERT ends the whole test and the rows after it don't run, while a failed EXPECT
    // lets them go on.
    ASSERT_TRUE(DbImageConfigure(db.Db(), model));
    const std::vector<int> vec = Items(DB_ID_HALFTONES, BF);
    EXPECT_EQ(Has(vec, QUALITYCHECK), c.blQualityCheck);
    EXPECT_EQ(Has(vec, BASIC), c.blBasic);
    // Plain adaptive thresholding depends on neither entry. Finding it in every row also shows
    // that the list was filled, so that the false results above aren't just those of an empty
    // list.
    EXPECT_TRUE(Has(vec, DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDING));
    EXPECT_EQ(DbRuleInvariants(db.Db(), DB_ID_HALFTONES, DB_ID_HALFTONES), "");
  }
}

// ---- Access by halftone method -----------------------------------------------------------------------------------

TEST_F(Bitonal, TheThresholdAndTheFiltersFollowTheHalftoneMethod) {
  Configure({});
  // In the rows without a gate link of "1" the threshold starts with the opposite of the access
  // expected, so a rule that did nothing would fail. In the two rows with "1" both are equal,
  // since there the access must stay as it was.
  struct Case {
    int iBin, iMethod;
    const char* szGatelink;
    int iThresholdBefore;
    int iThreshold, iFilters;  // the access after the change
  };
  // Threshold and filters don't move together: adaptive thresholding disables the threshold but
  // leaves the filters writable, while error diffusion and no halftone disable both.
  const Case acase[] = {
      {BF, DB_ID_HALFTONES_ENUM_FIXED, nullptr, DIS, RW, RW},
      {BF, DB_ID_HALFTONES_ENUM_ATP, nullptr, DIS, RW, RW},
      {BF, DB_ID_HALFTONES_ENUM_ERRORDIFFUSION, nullptr, RW, DIS, DIS},
      {BF, DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDING, nullptr, RW, DIS, RW},
      {BF, DB_ID_HALFTONES_ENUM_NONE, nullptr, RW, DIS, DIS},
      // A gate-link application keeps the threshold's access.
      {BF, DB_ID_HALFTONES_ENUM_ERRORDIFFUSION, "1", RW, RW, DIS},
      {BF, DB_ID_HALFTONES_ENUM_ERRORDIFFUSION, "1", DIS, DIS, DIS},
      {BF, DB_ID_HALFTONES_ENUM_ERRORDIFFUSION, "0", RW, DIS, DIS},
      {BR, DB_ID_HALFTONES_ENUM_FIXED, nullptr, DIS, RW, RW},
      // Colour bins never take a threshold.
      {CF, DB_ID_HALFTONES_ENUM_FIXED, nullptr, RW, DIS, RW},
  };
  for (const Case& c : acase) {
    // The conditional is needed because appending a null char pointer to a string is undefined.
    SCOPED_TRACE(std::to_string(c.iBin) + ": " + std::to_string(c.iMethod) + (c.szGatelink ? c.szGatelink : ""));
    if (c.szGatelink) g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION_GATELINK, c.szGatelink);
    // Has to come before Pass, because the rows share one database and the threshold would
    // otherwise still have the access the previous row gave it in this bin.
    CDbDatum::Slot(0, DB_ID_THRESHOLD, c.iBin)->SetAccess((EDBACCESS)c.iThresholdBefore);
    Pass(DB_ID_HALFTONES, c.iBin, c.iMethod);
    // The configuration is global and rows with a null gate link set nothing, so they rely on the
    // value being cleared here.
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION_GATELINK, "");
    EXPECT_EQ(Access(DB_ID_THRESHOLD, c.iBin), c.iThreshold);
    EXPECT_EQ(Access(DB_ID_NOISEFILTER, c.iBin), c.iFilters);
    EXPECT_EQ(Access(DB_ID_IMAGEFILTER, c.iBin), c.iFilters);
  }
}

// ---- NOISEFILTER -------------------------------------------------------------------------------------------------

TEST(BitonalModels, TheNoiseFiltersAreTheModelsWithADefaultAmongThem) {
  constexpr int NONE = DB_ID_NOISEFILTER_ENUM_NONE;
  constexpr int AUTO = DB_ID_NOISEFILTER_ENUM_AUTO;
  constexpr int LONE = DB_ID_NOISEFILTER_ENUM_LONEPIXEL;
  constexpr int MAJORITY = DB_ID_NOISEFILTER_ENUM_MAJORITYRULE;
  constexpr int BACKGROUND = DB_ID_NOISEFILTER_ENUM_BACKGROUND;
  // With an access of 0 the row's default is only a filler and is not compared.
  struct Case {
    const char* szWhat;
    std::function<void(CDatabase&)> pfnEdit;
    std::vector<int> vecItems;
    int iDefault;  // with a built-in default of auto
    int iAccess;   // bin 2 before the access pass
  };
  // The order in which a model names its filters doesn't count: "lonepixel", "none" becomes {NONE,
  // LONE}. Where auto isn't in the narrowed list, the default becomes the first item left, NONE
  // there and LONE in the row after it. A list with only unknown names leaves the setting
  // unavailable, but an empty list keeps the built-in one.
  const Case acase[] = {
      {"SIMDUPLEX1", nullptr, {NONE, AUTO, LONE, MAJORITY, BACKGROUND}, AUTO, RW},
      {"none and lonepixel",
       [](CDatabase& a_db) {
         SetEnum(a_db, "filternoise", {"lonepixel", "none"});
       },
       {NONE, LONE},
       NONE,
       RW},
      {"lonepixel and majorityrule",
       [](CDatabase& a_db) {
         SetEnum(a_db, "filternoise", {"majorityrule", "lonepixel"});
       },
       {LONE, MAJORITY},
       LONE,
       RW},
      {"no known filter", [](CDatabase& a_db) { SetEnum(a_db, "filternoise", {"sharpen"}); }, {}, AUTO, 0},
      // The built-in list in its own order.
      {"no enumeration",
       [](CDatabase& a_db) { SetEnum(a_db, "filternoise", {}); },
       {AUTO, LONE, MAJORITY, NONE, BACKGROUND},
       AUTO,
       RW},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    DbImageModel model;
    model.pfnEdit = c.pfnEdit;
    ASSERT_TRUE(DbImageConfigure(db.Db(), model));
    CDbEnum* p = Enum(DB_ID_NOISEFILTER, BF);
    // The model default pass again over a built-in default of auto.
    for (int i : {NONE, AUTO, LONE, MAJORITY, BACKGROUND}) p->AddDefaultItem(i);
    // DbImageConfigure has already run the rules once, so auto is put back as the default. The
    // narrowed rows then have to move away from it again.
    p->SetDefaultLong(AUTO);
    p->FixDefaultReset();
    // Starting from readwrite means that the 0 expected for the model without a known filter has
    // to come from FixDefault.
    p->SetAccess(DB_ACCESS_READWRITE);
    p->FixDefault();
    EXPECT_EQ(Items(DB_ID_NOISEFILTER, BF), c.vecItems);
    EXPECT_EQ(p->GetAccess(), c.iAccess);
    if (c.iAccess) {
      EXPECT_EQ(p->GetDefaultLong(), c.iDefault);
      // The current value has to follow the default; otherwise it could stay on auto after auto
      // has left the list.
      EXPECT_EQ(p->GetCurrentLongNoCallback(), c.iDefault);
    }
  }
}

// ---- TEXTENHANCEMENT, THINTHICKENAMOUNT, FOREGROUNDBOLDNESSMODE --------------------------------------------------

TEST(BitonalModels, TextEnhancementNeedsTheModelsItem) {
  const struct {
    const char* szWhat;
    std::function<void(CDatabase&)> pfnEdit;
    int iAccess;
  } acase[] = {
      // SIMDUPLEX1 lists the values and supports the item.
      {"SIMDUPLEX1", nullptr, RW},
      {"values without the item", [](CDatabase& a_db) { a_db.ConfigDelete("textenhancement", DB_CONFIGTARGET_COMMON); },
       0},
      {"neither",
       [](CDatabase& a_db) {
         // The values and the item are separate entries. The row before removes the item alone and
         // already loses the setting, so listed values aren't enough.
         SetEnum(a_db, "textenhancement", {});
         a_db.ConfigDelete("textenhancement", DB_CONFIGTARGET_COMMON);
       },
       0},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    DbImageModel model;
    model.pfnEdit = c.pfnEdit;
    ASSERT_TRUE(DbImageConfigure(db.Db(), model));
    // The parentheses matter: they make four copies of the access, one for each bin, where braces
    // would make a list of the two numbers.
    EXPECT_EQ(Accesses(DB_ID_TEXTENHANCEMENT), std::vector<int>(4, c.iAccess));
  }
}

// The printing model supports the item like the duplex model.
TEST(BitonalModels, ThePrintingModelEnhancesTextToo) {
  // There is no separate configure call for this model; blOk tells whether it came up.
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  EXPECT_EQ(Accesses(DB_ID_TEXTENHANCEMENT), std::vector<int>(4, RW));
}

// A default outside the model's range moves to the nearer end: 7 in 1 to 5 becomes 5 and 0 becomes
// 1, while 3 in 2 to 4 stays. Both ends are needed, and a model lacking either one has no setting
// at all.
TEST(BitonalModels, ThinThickenTakesTheModelsRangeAndClampsItsDefault) {
  struct Case {
    const char* szWhat;
    std::function<void(CDatabase&)> pfnEdit;
    int iBuiltIn;  // the built-in default the model pass starts from
    int iAccess, iMin, iMax, iDefault;
  };
  const Case acase[] = {
      {"SIMDUPLEX1: -5 to 5", nullptr, 0, RW, -5, 5, 0},
      {"1 to 5 over 7", [](CDatabase& a_db) { imagemodel::SetRange(a_db, "thinthickenamount", 1, 5); }, 7, RW, 1, 5, 5},
      {"1 to 5 over 0", [](CDatabase& a_db) { imagemodel::SetRange(a_db, "thinthickenamount", 1, 5); }, 0, RW, 1, 5, 1},
      {"2 to 4 over 3", [](CDatabase& a_db) { imagemodel::SetRange(a_db, "thinthickenamount", 2, 4); }, 3, RW, 2, 4, 3},
      {"no minimum", [](CDatabase& a_db) { a_db.ConfigDelete("thinthickenamount_rangemin", DB_CONFIGTARGET_COMMON); },
       0, 0, 0, 0, 0},
      {"no maximum", [](CDatabase& a_db) { a_db.ConfigDelete("thinthickenamount_rangemax", DB_CONFIGTARGET_COMMON); },
       0, 0, 0, 0, 0},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    DbImageModel model;
    model.pfnEdit = c.pfnEdit;
    ASSERT_TRUE(DbImageConfigure(db.Db(), model));
    CDbRange* p = static_cast<CDbRange*>(CDbDatum::Slot(0, DB_ID_THINTHICKENAMOUNT, CF));
    // Rows without the setting only have their access checked, so no built-in default is put in
    // for them.
    if (c.iAccess) {
      // The wide range of -10 to 10 lets 7 or 0 in as a default that the model's range doesn't
      // hold. FixDefault then has to bring in the model's range and clamp the default to it.
      ASSERT_EQ(p->SetDefault(c.iBuiltIn, -10, 10, 1), DB_STS_SUCCESS);
      p->FixDefault();
    }
    EXPECT_EQ((int)p->GetAccess(), c.iAccess);
    if (!c.iAccess) continue;
    EXPECT_EQ(p->GetMin(), c.iMin);
    EXPECT_EQ(p->GetMax(), c.iMax);
    EXPECT_EQ(p->GetDefaultLong(), c.iDefault);
    EXPECT_EQ(p->GetCurrentLongNoCallback(), c.iDefault);
  }
}

TEST(BitonalModels, TheBoldnessModesAreTheModels) {
  constexpr int NONE = DB_ID_FOREGROUNDBOLDNESSMODE_ENUM_NONE;
  // BASIC already names a halftone method in this namespace, and a local constant of that name
  // would hide it.
  constexpr int BASICMODE = DB_ID_FOREGROUNDBOLDNESSMODE_ENUM_AUTOMATICBASIC;
  constexpr int AUTOMATIC = DB_ID_FOREGROUNDBOLDNESSMODE_ENUM_AUTOMATIC;
  struct Case {
    const char* szWhat;
    std::function<void(CDatabase&)> pfnEdit;
    std::vector<int> vecItems;
    int iAccess;
  };
  // Unknown names and an empty list differ here as they do for the noise filter: the first takes
  // the setting away, the second keeps the built-in list.
  const Case acase[] = {
      {"SIMDUPLEX1", nullptr, {NONE, BASICMODE, AUTOMATIC}, RW},
      {"automatic only",
       [](CDatabase& a_db) { SetEnum(a_db, "foregroundboldnessmode", {"automatic"}); },
       {AUTOMATIC},
       RW},
      {"no known mode", [](CDatabase& a_db) { SetEnum(a_db, "foregroundboldnessmode", {"bolder"}); }, {}, 0},
      // The built-in list in its own order.
      {"no enumeration",
       [](CDatabase& a_db) { SetEnum(a_db, "foregroundboldnessmode", {}); },
       {AUTOMATIC, BASICMODE, NONE},
       RW},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    DbImageModel model;
    model.pfnEdit = c.pfnEdit;
    ASSERT_TRUE(DbImageConfigure(db.Db(), model));
    EXPECT_EQ(Access(DB_ID_FOREGROUNDBOLDNESSMODE, CF), c.iAccess);
    // Without access the row's empty list is not compared.
    if (c.iAccess) {
      EXPECT_EQ(Items(DB_ID_FOREGROUNDBOLDNESSMODE, CF), c.vecItems);
    }
  }
}

// ---- Aggressiveness ------------------------------------------------------------------------------------------------

TEST_F(Bitonal, TheAggressivenessFollowsItsModeOrSwitch) {
  Configure({});
  // A change of iId in bin iBin must reach iControlled in that same bin and leave the other three
  // alone.
  struct Case {
    int iId, iBin, iValue;
    int iControlled;             // the id whose access follows
    std::vector<int> vecAccess;  // bins 2-5 after the change (all readwrite before)
  };
  // The basic automatic mode disables the aggressiveness just as none does; of the modes tried
  // here, only automatic leaves it writable. Streak removal follows its switch in the bitonal rear
  // as well, where the boldness rule is limited to the colour bins.
  const Case acase[] = {
      {DB_ID_FOREGROUNDBOLDNESSMODE,
       CF,
       DB_ID_FOREGROUNDBOLDNESSMODE_ENUM_NONE,
       DB_ID_FOREGROUNDBOLDNESSAGGRESSIVENESS,
       {RW, RW, DIS, RW}},
      {DB_ID_FOREGROUNDBOLDNESSMODE,
       CF,
       DB_ID_FOREGROUNDBOLDNESSMODE_ENUM_AUTOMATICBASIC,
       DB_ID_FOREGROUNDBOLDNESSAGGRESSIVENESS,
       {RW, RW, DIS, RW}},
      {DB_ID_FOREGROUNDBOLDNESSMODE,
       CR,
       DB_ID_FOREGROUNDBOLDNESSMODE_ENUM_NONE,
       DB_ID_FOREGROUNDBOLDNESSAGGRESSIVENESS,
       {RW, RW, RW, DIS}},
      // The bitonal bins keep their access.
      {DB_ID_FOREGROUNDBOLDNESSMODE,
       BF,
       DB_ID_FOREGROUNDBOLDNESSMODE_ENUM_NONE,
       DB_ID_FOREGROUNDBOLDNESSAGGRESSIVENESS,
       {RW, RW, RW, RW}},
      {DB_ID_STREAKREMOVALENABLED,
       BR,
       DB_ID_STREAKREMOVALENABLED_ENUM_FALSE,
       DB_ID_STREAKREMOVALAGGRESSIVENESS,
       {RW, DIS, RW, RW}},
      {DB_ID_STREAKREMOVALENABLED,
       CF,
       DB_ID_STREAKREMOVALENABLED_ENUM_FALSE,
       DB_ID_STREAKREMOVALAGGRESSIVENESS,
       {RW, RW, DIS, RW}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(std::to_string(c.iId) + " " + std::to_string(c.iBin) + ": " + std::to_string(c.iValue));
    // Without this, the colour front disabled by the first row would still be disabled in the
    // colour rear row, giving {RW, RW, DIS, DIS} instead of {RW, RW, RW, DIS}.
    for (int b = BF; b <= CR; b++) CDbDatum::Slot(0, c.iControlled, b)->SetAccess(DB_ACCESS_READWRITE);
    Pass(c.iId, c.iBin, c.iValue);
    EXPECT_EQ(Accesses(c.iControlled), c.vecAccess);
  }
  // Back on: readwrite again.
  Pass(DB_ID_FOREGROUNDBOLDNESSMODE, CF, DB_ID_FOREGROUNDBOLDNESSMODE_ENUM_AUTOMATIC);
  EXPECT_EQ(Access(DB_ID_FOREGROUNDBOLDNESSAGGRESSIVENESS, CF), RW);
  // The last row of the table left this bin disabled, so the readwrite expected next has to come
  // from the switch.
  Pass(DB_ID_STREAKREMOVALENABLED, CF, DB_ID_STREAKREMOVALENABLED_ENUM_TRUE);
  EXPECT_EQ(Access(DB_ID_STREAKREMOVALAGGRESSIVENESS, CF), RW);
}

}  // namespace
