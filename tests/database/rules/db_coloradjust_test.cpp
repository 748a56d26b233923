// The rules of the colour adjustment settings on configured models: the
// balance and brightness modes a model lists, the access of the balance
// mode, values and automatic aggressiveness by the bin's format and mode,
// and the access of brightness and contrast by the brightness mode and (in
// bitonal bins) the halftone method.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db_imagerulestest.h"
#include "db_ruleinvariants.h"
#include "db_rulesmodel_image.h"
#include "db_testdb.h"

using namespace rulesmodel;
using imagemodel::SetEnum;

namespace {

constexpr int BF = DB_BIN_BITONAL_FRONT;
constexpr int BR = DB_BIN_BITONAL_REAR;
constexpr int CF = DB_BIN_COLOR_FRONT;
constexpr int CR = DB_BIN_COLOR_REAR;
constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;
constexpr int RWDIS = DB_ACCESS_READWRITEDISABLED;
constexpr int GRAY = DB_ID_IMAGEFORMAT_ENUM_GRAY_8;
constexpr int RGB = DB_ID_IMAGEFORMAT_ENUM_RGB_24;
constexpr int NONE = DB_ID_COLORBALANCEMODE_ENUM_NONE;
constexpr int MANUAL = DB_ID_COLORBALANCEMODE_ENUM_MANUAL;
constexpr int BASIC = DB_ID_COLORBALANCEMODE_ENUM_AUTOMATICBASIC;
constexpr int AUTOMATIC = DB_ID_COLORBALANCEMODE_ENUM_AUTOMATIC;

class ColorAdjust : public DbImageRulesTest {
 protected:
  void SetUp() override { Configure(DbImageModel{}); }
  std::string Invariants() { return DbRuleInvariants(m_db.Db(), DB_ID_BRIGHTNESS, DB_ID_CONTRAST); }
};

}  // namespace

// ---- The modes ---------------------------------------------------------------------------------------------------

TEST(ColorAdjustModels, TheModesAreTheModelsOnes) {
  struct Case {
    const char* szWhat;
    DbImageModel model;
    std::vector<int> vecBalance, vecBrightness;  // the colour front bin's lists, in entry order
    int iColourAccess;                           // of both modes in the colour bins
  };
  DbImageModel narrowed;
  narrowed.pfnEdit = [](CDatabase& a_db) {
    SetEnum(a_db, "colorbalancemode", {"none", "manual"});
    SetEnum(a_db, "colorbrightnessmode", {"none", "automaticbasic"});
  };
  DbImageModel unlisted;
  unlisted.pfnEdit = [](CDatabase& a_db) {
    for (const char* sz : {"colorbalancemode", "colorbrightnessmode"}) {
      SetEnum(a_db, sz, {});
      a_db.ConfigDelete(sz, DB_CONFIGTARGET_COMMON);
    }
  };
  DbImageModel bitonal;
  bitonal.rules.blColour = false;
  const Case acase[] = {
      {"SIMDUPLEX1", {}, {AUTOMATIC, BASIC, MANUAL, NONE}, {3, 2, 1}, RW},
      {"two modes each", narrowed, {MANUAL, NONE}, {3, 1}, RW},
      {"no lists: the built-in ones", unlisted, {AUTOMATIC, BASIC, MANUAL, NONE}, {3, 2, 1}, RW},
      {"no colour", bitonal, {}, {}, 0},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbImageConfigure(db.Db(), c.model));
    for (int b : {CF, CR}) {
      EXPECT_EQ(Access(DB_ID_COLORBALANCEMODE, b), c.iColourAccess) << b;
      EXPECT_EQ(Access(DB_ID_COLORBRIGHTNESSMODE, b), c.iColourAccess) << b;
    }
    if (c.iColourAccess) {
      EXPECT_EQ(Items(DB_ID_COLORBALANCEMODE, CF), c.vecBalance);
      EXPECT_EQ(Items(DB_ID_COLORBRIGHTNESSMODE, CF), c.vecBrightness);
    }
    EXPECT_EQ(DbRuleInvariants(db.Db(), DB_ID_BRIGHTNESS, DB_ID_CONTRAST), "");
  }
}

// ---- Colour balance ----------------------------------------------------------------------------------------------

// Each row changes the bin's format, then its balance mode, after the rows
// before it: the values follow both changes.
TEST_F(ColorAdjust, TheBalanceFollowsTheFormatAndTheMode) {
  struct Case {
    int iBin, iFormat, iMode;
    int iModeAccess, iValues, iAggressiveness;  // the values: red, green and blue alike
  };
  const Case acase[] = {
      {CF, RGB, NONE, RW, RWDIS, DIS},       {CF, RGB, MANUAL, RW, RW, DIS},
      {CF, RGB, AUTOMATIC, RW, RWDIS, RW},   {CF, RGB, BASIC, RW, RWDIS, DIS},
      {CF, GRAY, MANUAL, DIS, DIS, DIS},     {CF, GRAY, AUTOMATIC, DIS, DIS, DIS},
      {CF, RGB, MANUAL, RW, RW, DIS},        {CR, GRAY, AUTOMATIC, DIS, DIS, DIS},
      {CR, RGB, AUTOMATIC, RW, RWDIS, RW},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(std::to_string(c.iBin) + ": format " + std::to_string(c.iFormat) + ", mode " +
                 std::to_string(c.iMode));
    Pass(DB_ID_IMAGEFORMAT, c.iBin, c.iFormat);
    Pass(DB_ID_COLORBALANCEMODE, c.iBin, c.iMode);
    EXPECT_EQ(Access(DB_ID_COLORBALANCEMODE, c.iBin), c.iModeAccess);
    for (int iId : {DB_ID_COLORBALANCERED, DB_ID_COLORBALANCEGREEN, DB_ID_COLORBALANCEBLUE})
      EXPECT_EQ(Access(iId, c.iBin), c.iValues) << iId;
    EXPECT_EQ(Access(DB_ID_COLORBALANCEAUTOMATICAGGRESSIVENESS, c.iBin), c.iAggressiveness);
  }
  // The other side's bin kept what its own changes gave it.
  EXPECT_EQ(Access(DB_ID_COLORBALANCERED, CF), RW);
  EXPECT_EQ(Invariants(), "");
}

// A format change alone also moves the access (the mode stays manual).
TEST_F(ColorAdjust, AFormatChangeAloneMovesTheBalancesAccess) {
  Pass(DB_ID_COLORBALANCEMODE, CF, MANUAL);
  const struct {
    int iFormat, iModeAccess, iValues;
  } acase[] = {{GRAY, DIS, DIS}, {RGB, RW, RW}};
  for (const auto& c : acase) {
    Pass(DB_ID_IMAGEFORMAT, CF, c.iFormat);
    EXPECT_EQ(Access(DB_ID_COLORBALANCEMODE, CF), c.iModeAccess) << c.iFormat;
    EXPECT_EQ(Access(DB_ID_COLORBALANCEBLUE, CF), c.iValues) << c.iFormat;
  }
}

// In bitonal bins the balance values are disabled; the mode and the
// aggressiveness keep the access they had.
TEST_F(ColorAdjust, BitonalBinsHaveNoBalanceValues) {
  for (int b : {BF, BR}) {
    EXPECT_EQ(Access(DB_ID_COLORBALANCERED, b), DIS) << b;
    const int iMode = Access(DB_ID_COLORBALANCEMODE, b);
    const int iAggressiveness = Access(DB_ID_COLORBALANCEAUTOMATICAGGRESSIVENESS, b);
    Pass(DB_ID_COLORBALANCEMODE, b, AUTOMATIC);
    Pass(DB_ID_IMAGEFORMAT, b, DB_ID_IMAGEFORMAT_ENUM_BW);
    EXPECT_EQ(Access(DB_ID_COLORBALANCEMODE, b), iMode) << b;
    EXPECT_EQ(Access(DB_ID_COLORBALANCEAUTOMATICAGGRESSIVENESS, b), iAggressiveness) << b;
    EXPECT_EQ(Access(DB_ID_COLORBALANCEGREEN, b), DIS) << b;
  }
}

// ---- Brightness and contrast -------------------------------------------------------------------------------------

TEST_F(ColorAdjust, BrightnessAndContrastFollowTheBrightnessModeAndTheHalftones) {
  struct Case {
    int iBin;
    int iId, iValue;  // the change
    int iBrightness, iContrast;
  };
  constexpr int MODE = DB_ID_COLORBRIGHTNESSMODE;
  constexpr int HALFTONES = DB_ID_HALFTONES;
  const int iBitonalBrightness = Access(DB_ID_BRIGHTNESS, BF);
  const Case acase[] = {
      {CF, MODE, DB_ID_COLORBRIGHTNESSMODE_ENUM_MANUAL, RW, RW},
      {CF, MODE, DB_ID_COLORBRIGHTNESSMODE_ENUM_AUTOMATICBASIC, RWDIS, RWDIS},
      {CF, MODE, DB_ID_COLORBRIGHTNESSMODE_ENUM_NONE, RWDIS, RWDIS},
      {CR, MODE, DB_ID_COLORBRIGHTNESSMODE_ENUM_MANUAL, RW, RW},
      // Bitonal bins: contrast by halftone method, brightness left alone.
      {BF, HALFTONES, DB_ID_HALFTONES_ENUM_ATP, iBitonalBrightness, RW},
      {BF, HALFTONES, DB_ID_HALFTONES_ENUM_FIXED, iBitonalBrightness, DIS},
      {BF, HALFTONES, DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDING, iBitonalBrightness, RW},
      {BF, HALFTONES, DB_ID_HALFTONES_ENUM_ERRORDIFFUSION, iBitonalBrightness, DIS},
      {BF, HALFTONES, DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDINGWITHQUALITYCHECK, iBitonalBrightness, RW},
      {BF, MODE, DB_ID_COLORBRIGHTNESSMODE_ENUM_MANUAL, iBitonalBrightness, RW},
      {BF, HALFTONES, DB_ID_HALFTONES_ENUM_NONE, iBitonalBrightness, DIS},
      {BF, HALFTONES, DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDINGBASIC, iBitonalBrightness, RW},
      {BR, HALFTONES, DB_ID_HALFTONES_ENUM_ATP, Access(DB_ID_BRIGHTNESS, BR), RW},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(std::to_string(c.iBin) + ": " + std::to_string(c.iId) + " = " + std::to_string(c.iValue));
    Pass(c.iId, c.iBin, c.iValue);
    EXPECT_EQ(Access(DB_ID_BRIGHTNESS, c.iBin), c.iBrightness);
    EXPECT_EQ(Access(DB_ID_CONTRAST, c.iBin), c.iContrast);
  }
  // A change in one bin leaves the others.
  EXPECT_EQ(Access(DB_ID_CONTRAST, CF), RWDIS);
  EXPECT_EQ(Invariants(), "");
}

// On a configured model the values start as their modes and methods say:
// a disabled value still holds a value inside its range.
TEST_F(ColorAdjust, TheStartingAccessFollowsTheDefaults) {
  const int iMethod = Value(DB_ID_HALFTONES, BF);
  const bool blContrast = iMethod == DB_ID_HALFTONES_ENUM_ATP || iMethod >= DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDING;
  m_db->FixAccessAll();
  EXPECT_EQ(Access(DB_ID_CONTRAST, BF), blContrast ? RW : DIS);
  EXPECT_EQ(Access(DB_ID_BRIGHTNESS, CF), RWDIS);
  EXPECT_EQ(Access(DB_ID_COLORBALANCERED, CF), RWDIS);
  EXPECT_EQ(Access(DB_ID_COLORBALANCEAUTOMATICAGGRESSIVENESS, CF), DIS);
  EXPECT_EQ(Invariants(), "");
}
