// The rules of the magnifications, the units and the horizontal
// resolution on configured models: the magnifications shown by the model's
// calibration types, the rear ones gated on duplex and disabled on the
// flatbed; the units from the configuration or the locale; the resolution
// a preview is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_rules_image.h"
#include "db_rulesmodel_image.h"
#include "db_testdb.h"
#include "os_coscfg.h"
#include "os_coscfg_seam.h"

using namespace rulesmodel;

namespace {

constexpr int M = DB_BIN_MACHINE;
constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;
constexpr int HID = DB_ACCESS_HIDDEN;

// Front X, front Y, rear X, rear Y.
std::vector<int> Magnifications() {
  // The expected vectors in the tests below use this same order, so a change here must be made in
  // every one of them.
  return {Access(DB_ID_MAGNIFICATIONFRONTX, M), Access(DB_ID_MAGNIFICATIONFRONTY, M),
          Access(DB_ID_MAGNIFICATIONREARX, M), Access(DB_ID_MAGNIFICATIONREARY, M)};
}

// The four settings are hidden when the model lists calibration types and magnification is not
// among them. A model that lists no types keeps them, as the first row shows. Duplex is a separate
// condition that touches the rear pair alone: without it they have access 0 while the front pair
// stays writable.
TEST(MagnificationModels, TheModelsCalibrationTypesAndDuplexDecideTheMagnifications) {
  struct Case {
    const char* szWhat;
    DbImageModel model;
    std::vector<int> vecAccess;
  };
  DbImageModel simplex;
  simplex.rules.blDuplex = false;
  DbImageModel nomagnification;
  nomagnification.pfnEdit = [](CDatabase& a_db) {
    // A type list exists but offers "lamp" alone, which is what hides the magnifications. The next
    // model differs in just that one type.
    a_db.ConfigAdd("calibrationtypeenabled", DB_CONFIGTARGET_ADF);
    a_db.ConfigEnumAdd("calibrationtype", "lamp", DB_CONFIGTARGET_ADF);
  };
  DbImageModel magnification;
  magnification.pfnEdit = [](CDatabase& a_db) {
    a_db.ConfigAdd("calibrationtypeenabled", DB_CONFIGTARGET_ADF);
    a_db.ConfigEnumAdd("calibrationtype", "magnification", DB_CONFIGTARGET_ADF);
  };
  const Case acase[] = {
      {"SIMDUPLEX1", {}, {RW, RW, RW, RW}},
      {"no duplex", simplex, {RW, RW, 0, 0}},
      {"calibration types without magnification", nomagnification, {HID, HID, HID, HID}},
      {"calibration types with magnification", magnification, {RW, RW, RW, RW}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // A new database for each row, because each row configures a different model.
    DbTestDatabase db;
    ASSERT_TRUE(DbImageConfigure(db.Db(), c.model));
    EXPECT_EQ(Magnifications(), c.vecAccess);
  }
}

TEST(Magnification, TheFlatbedDisablesTheRearMagnifications) {
  DbTestDatabase db;
  ASSERT_TRUE(DbImageConfigure(db.Db(), {}));
  CDbDatum* pFirmware = CDbDatum::Slot(0, DB_ID_FIRMWARE, M);
  // The flatbed comes first and the feeder second, so the second pass shows that the rear settings
  // are released again and do not stay disabled.
  for (int iFirmware : {DB_ID_FIRMWARE_ENUM_FLATBED, DB_ID_FIRMWARE_ENUM_ADF}) {
    SCOPED_TRACE(iFirmware);
    pFirmware->SetCurrentLongSimple(iFirmware);
    // The firmware was set without running any rule; this call runs the reactions to it, and the
    // access would not follow without it.
    db->FixCurrentAll(pFirmware);
    const std::vector<int> vecWant = iFirmware == DB_ID_FIRMWARE_ENUM_FLATBED ? std::vector<int>{RW, RW, DIS, DIS}
                                                                              : std::vector<int>{RW, RW, RW, RW};
    EXPECT_EQ(Magnifications(), vecWant);
  }
}

// ---- UNITS -------------------------------------------------------------------------------------------------------

TEST(UnitsModels, ForceUnitsWinsOverTheLocaleWithoutRegardToCase) {
  // Both lookup tables end with an entry whose name is null. Together they make the single tag
  // ForceUnits known to the configuration for this test.
  OsCfgLookup aoscfglookupSection[2] = {{"dsIdentity", 1001}, {nullptr, 1000}};
  OsCfgLookup aoscfglookupTag[2] = {{"ForceUnits", 1001}, {nullptr, 1000}};
  const char* aszLocal[4] = {};
  struct Case {
    const char* szForce;  // null: unset
    int iUnits;
  };
  // The locale of the tests measures in US units.
  const Case acase[] = {
      {nullptr, DB_ID_UNITS_ENUM_INCHES},
      {"CENTIMETERS", DB_ID_UNITS_ENUM_CENTIMETERS},
      {"centimeters", DB_ID_UNITS_ENUM_CENTIMETERS},
      {"Inches", DB_ID_UNITS_ENUM_INCHES},
      {"pixels", DB_ID_UNITS_ENUM_INCHES},
      {"", DB_ID_UNITS_ENUM_INCHES},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szForce ? c.szForce : "unset");
    DbTestDatabase db;
    // The text goes in before the model is configured, because the units are settled during that
    // step and no further pass runs before they are checked.
    aszLocal[3] = c.szForce;
    // With a null text no table is installed at all, so the first row shows the locale alone. An
    // unknown word and an empty text end at the same result, inches.
    if (c.szForce) OsCfgTestSetLocalTable(g_poscfg, aoscfglookupSection, aoscfglookupTag, aszLocal);
    ASSERT_TRUE(DbImageConfigure(db.Db(), {}));
    // The configuration object is global and would otherwise keep pointers to arrays that end with
    // this test.
    OsCfgTestSetLocalTable(g_poscfg, nullptr, nullptr, nullptr);
    EXPECT_EQ(Value(DB_ID_UNITS), c.iUnits);
    // The default is checked too, so a forced unit is more than a current value laid over the
    // locale's default.
    EXPECT_EQ(CDbDatum::Slot(0, DB_ID_UNITS, M)->GetDefaultLong(), c.iUnits);
  }
}

// ---- XRESOLUTION -------------------------------------------------------------------------------------------------

TEST(Resolution, APreviewAtNormalQualityIsSent150Dpi) {
  // 300 dpi is put in for each row and the table tells what reaches the device. A preview lowers
  // it to 150, or to 200 while a dropout is learned; high quality leaves it at 300. Learning has
  // no effect on a plain scan.
  DbTestDatabase db;
  ASSERT_TRUE(DbImageConfigure(db.Db(), {}));
  struct Case {
    const char* szWhat;
    bool blPreview;
    int iQuality;  // 0: PREVIEWQUALITY not supported
    bool blLearning;
    const char* szSent;
  };
  const Case acase[] = {
      {"a scan", false, DB_ID_PREVIEWQUALITY_ENUM_NORMAL, false, "300_dpi"},
      {"a preview", true, DB_ID_PREVIEWQUALITY_ENUM_NORMAL, false, "150_dpi"},
      {"a preview without a quality setting", true, 0, false, "150_dpi"},
      {"a preview while learning a dropout", true, DB_ID_PREVIEWQUALITY_ENUM_NORMAL, true, "200_dpi"},
      {"a preview at high quality", true, DB_ID_PREVIEWQUALITY_ENUM_HIGH, false, "300_dpi"},
      {"a scan while learning a dropout", false, DB_ID_PREVIEWQUALITY_ENUM_NORMAL, true, "300_dpi"},
  };
  CDbDatum* pQuality = CDbDatum::Slot(0, DB_ID_PREVIEWQUALITY, M);
  // The third row takes the access away to imitate a model without the setting. The saved value
  // gives it back to the rows after it, which share the same database.
  const EDBACCESS edbaccess = pQuality->GetAccess();
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    Enum(DB_ID_PREVIEWMODE)
        ->SetCurrentLongSimple(c.blPreview ? DB_ID_PREVIEWMODE_ENUM_TRUE : DB_ID_PREVIEWMODE_ENUM_FALSE);
    pQuality->SetAccess(c.iQuality ? edbaccess : DB_ACCESS_UNDEFINED);
    // Skipped when the setting is not supported; the value left from the row before must then have
    // no influence.
    if (c.iQuality) pQuality->SetCurrentLongSimple(c.iQuality);
    if (c.blLearning) CDbDatum::SetDbState(DB_STATE_ECDOLEARN);
    EXPECT_EQ(imagemodel::Sent(CDbDatum::Slot(0, DB_ID_XRESOLUTION, DB_BIN_COLOR_FRONT), DB_ID_XRESOLUTION_ENUM_300_DPI,
                               "imageresolutionx"),
              c.szSent);
    // The state belongs to the class and not to this database, so it is cleared after each row or
    // the next one would still be learning.
    CDbDatum::ClearDbState(DB_STATE_ECDOLEARN);
  }
}

}  // namespace
