// The rules of the colour dropouts on configured models: the gate on the
// device's report, the device's dropouts as the enumeration (words and
// labels), the custom dropouts sorted by text and numbered within the
// values that have a word, dropout and custom dropout excluding each
// other, multiple-colour dropouts across colour modes, the access of the
// fine-tuning settings by kind, the element sent and the filter settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_cdbenum.h"
#include "db_imagerulestest.h"
#include "db_ruleinvariants.h"
#include "db_rulesmodel_image.h"
#include "db_taskrecorder.h"
#include "db_testdb.h"

using namespace rulesmodel;
using imagemodel::DbDropout;
using imagemodel::FillDropouts;

namespace {

constexpr int BF = DB_BIN_BITONAL_FRONT;
constexpr int BR = DB_BIN_BITONAL_REAR;
constexpr int CF = DB_BIN_COLOR_FRONT;
constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;
constexpr int HIDDEN = DB_ACCESS_READWRITEHIDDEN;
constexpr int NONE = DB_ID_ECDO_ENUM_NONE;
// The dropouts of the model as numbered: blue, red, green.
constexpr int BLUE = 3, RED = 4, GREEN = 5;

std::string Word(int a_iId, int a_iValue) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  const DbLookup2Enum* pe = pdatabase->LookupDbEnum(pdatabase->LookupEdbid(a_iId), a_iValue);
  return pe && pe->szLexicon ? pe->szLexicon : "-";
}
std::string Label(int a_iId, int a_iValue) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  const DbLookup2Enum* pe = pdatabase->LookupDbEnum(pdatabase->LookupEdbid(a_iId), a_iValue);
  return pe && pe->szLabel ? pe->szLabel : "-";
}

class Ecdo : public DbImageRulesTest {
 protected:
  void SetUp() override { Configure(imagemodel::Dropouts()); }
};

}  // namespace

TEST(EcdoModels, WithoutReportedDropoutsTheDropoutSettingsAreGone) {
  DbTestDatabase db;
  ASSERT_TRUE(DbImageConfigure(db.Db(), DbImageModel{}));
  for (int iId : {DB_ID_ECDO, DB_ID_ECDOCUSTOM, DB_ID_ECDOTREATASCOLOR, DB_ID_ECDOAGGRESSIVENESS})
    for (int b = BF; b <= DB_BIN_COLOR_REAR; b++) EXPECT_EQ(Access(iId, b), 0) << iId << " " << b;
  for (int iId : {DB_ID_ECDOCUSTOMCLEARDATA, DB_ID_ECDOCUSTOMLEARN}) EXPECT_EQ(Access(iId, DB_BIN_MACHINE), 0) << iId;
}

TEST_F(Ecdo, TheDevicesDropoutsAreTheListWithItsNamesAndTexts) {
  EXPECT_EQ(Items(DB_ID_ECDO, BF), (std::vector<int>{NONE, BLUE, RED, GREEN}));
  const char* const aszWord[] = {"(none)", "blue", "red", "green"};
  const char* const aszLabel[] = {"(none)", "Blue", "Red", "Green"};
  for (int v = NONE; v <= GREEN; v++) {
    EXPECT_EQ(Word(DB_ID_ECDO, v), aszWord[v - NONE]);
    EXPECT_EQ(Label(DB_ID_ECDO, v), aszLabel[v - NONE]);
  }
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_ECDO, DB_ID_ECDO), "");
  EXPECT_EQ(DbRuleEcdoInvariant(m_db.Db()), "");
}

TEST_F(Ecdo, CustomDropoutsAreOrderedByTheirTexts) {
  EXPECT_EQ(Items(DB_ID_ECDOCUSTOM, BF), (std::vector<int>{2, 3, 4, 5}));
  const char* const aszLabel[] = {"Alpha", "Mid", "Zeta"};
  for (int v = 3; v <= 5; v++) EXPECT_EQ(Label(DB_ID_ECDOCUSTOM, v), aszLabel[v - 3]);
  // The words stay those of the lexicon.
  EXPECT_EQ(Word(DB_ID_ECDOCUSTOM, 3), "file01");
}

// Nine custom dropouts: the last by text would get 11, a value without a
// word that could be neither sent nor listed; it is left out.
TEST(EcdoModels, ACustomDropoutPastTheLastWordIsLeftOut) {
  DbTestDatabase db;
  DbImageModel model = imagemodel::Dropouts();
  model.pfnEdit = [](CDatabase& a_db) {
    imagemodel::Dropouts().pfnEdit(a_db);
    FillDropouts(a_db, true,
                 {{"i", "I", "d"}, {"h", "H", "d"}, {"g", "G", "d"}, {"f", "F", "d"}, {"e", "E", "d"},
                  {"d", "D", "d"}, {"c", "C", "d"}, {"b", "B", "d"}, {"a", "A", "d"}});
  };
  ASSERT_TRUE(DbImageConfigure(db.Db(), model));
  EXPECT_EQ(Items(DB_ID_ECDOCUSTOM, BF), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Label(DB_ID_ECDOCUSTOM, 10), "H");
  EXPECT_TRUE(db.Services().Log().Has("LoadEcdoCustom: no value left for <i>"));
}

TEST_F(Ecdo, ADropoutAndACustomDropoutExcludeEachOther) {
  ASSERT_EQ(Store(DB_ID_ECDO, BF, RED), OS_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_ECDOCUSTOM, BF, 4), OS_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_ECDO, BF), NONE);
  ASSERT_EQ(Store(DB_ID_ECDO, BF, GREEN), OS_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_ECDOCUSTOM, BF), DB_ID_ECDOCUSTOM_ENUM_NONE);
  // Another bin is left alone.
  ASSERT_EQ(Store(DB_ID_ECDOCUSTOM, BR, 3), OS_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_ECDO, BF), GREEN);
}

TEST_F(Ecdo, AMultipleColourDropoutIsNoneInAColourBin) {
  CDbEnum* pColour = Enum(DB_ID_ECDO, CF);
  const struct {
    int iBin, iValue, iStored;
  } acase[] = {{CF, BLUE, NONE}, {BF, BLUE, BLUE}, {CF, RED, RED}};
  for (const auto& c : acase) {
    Enum(DB_ID_ECDO, c.iBin)->Copy(c.iValue);
    EXPECT_EQ(Value(DB_ID_ECDO, c.iBin), c.iStored) << c.iBin << " " << c.iValue;
  }
  EXPECT_EQ(pColour->Compare(BLUE, NONE), 0);
  EXPECT_EQ(pColour->Compare(NONE, BLUE), 0);
  EXPECT_NE(pColour->Compare(RED, NONE), 0);
  EXPECT_NE(pColour->Compare(BLUE, RED), 0);
}

TEST_F(Ecdo, TheAggressivenessFollowsTheKindOfTheDropout) {
  const struct {
    int iEcdo;
    int iAccess;
  } acase[] = {{NONE, HIDDEN}, {BLUE, RW}, {RED, DIS}, {GREEN, DIS}};
  for (const auto& c : acase) {
    ASSERT_EQ(Store(DB_ID_ECDO, BF, c.iEcdo), OS_STS_SUCCESS);
    EXPECT_EQ(Access(DB_ID_ECDOAGGRESSIVENESS, BF), c.iAccess) << c.iEcdo;
    EXPECT_EQ(Access(DB_ID_ECDOINCLUDENONDROPPED, BF), c.iEcdo == NONE ? HIDDEN : RW) << c.iEcdo;
    EXPECT_EQ(Access(DB_ID_ECDOTREATASCOLOR, BF), c.iEcdo == GREEN ? RW : DIS) << c.iEcdo;
  }
  // A colour bin not set to gray keeps them hidden.
  EXPECT_EQ(Access(DB_ID_ECDOAGGRESSIVENESS, CF), HIDDEN);
  EXPECT_EQ(Access(DB_ID_ECDO, CF), DIS);
}

TEST(EcdoModels, WithoutAMultipleColourDropoutTheAggressivenessIsHidden) {
  DbTestDatabase db;
  DbImageModel model;
  model.pfnEdit = [](CDatabase& a_db) { FillDropouts(a_db, false, {{"red", "Red", "normal"}}); };
  ASSERT_TRUE(DbImageConfigure(db.Db(), model));
  ASSERT_EQ(db->SetCurrentLong(CDbDatum::Slot(0, DB_ID_ECDO, BF), 3, false), OS_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_ECDOAGGRESSIVENESS, BF), HIDDEN);
}

TEST_F(Ecdo, TheElementCarriesTheDevicesNameEscaped) {
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_ECDO, BF);
  EXPECT_EQ(imagemodel::Sent(p, RED, "ecdo"), "red");
  EXPECT_EQ(imagemodel::Sent(p, 40, "ecdo"), "-") << "no record has the value";
  // On a flatbed scan the flatbed's name goes.
  m_db->SetEdbidFirmwareForceDownload(DB_ID_FIRMWARE_ENUM_FLATBED);
  EXPECT_EQ(imagemodel::Sent(p, RED, "ecdo"), "red-flatbed");
  m_db->SetEdbidFirmwareForceDownload(0);
  // An override of the dropout, then of the custom dropout.
  uint32_t* pu32Override = m_db->GetOverride();
  pu32Override[1] = GREEN;
  EXPECT_EQ(imagemodel::Sent(p, RED, "ecdo"), "green");
  pu32Override[2] = 3;
  EXPECT_EQ(imagemodel::Sent(p, RED, "ecdo"), "alpha");
  pu32Override[1] = pu32Override[2] = 0;
  // A name with markup stays one value.
  DbEcdoHeader* pRecord = (DbEcdoHeader*)m_db->DeviceGetEcdoHeader() + 2;
  snprintf(pRecord->szEcdo, sizeof pRecord->szEcdo, "r<e>d&");
  const std::string strTask = imagemodel::Written(p, RED);
  EXPECT_NE(strTask.find("<ecdo><![CDATA[r<e>d&]]></ecdo>"), std::string::npos) << strTask;
  EXPECT_TRUE(AllWellFormed({{strTask, 0}}));
  EXPECT_EQ(DbRuleEcdoInvariant(m_db.Db()), "");
}

TEST_F(Ecdo, TheFiltersFollowTheHalftoneMethod) {
  const struct {
    int iHalftone;
    int iBackground, iProcessing;
  } acase[] = {{DB_ID_HALFTONES_ENUM_ATP, RW, RW},
               {DB_ID_HALFTONES_ENUM_FIXED, RW, DIS},
               {DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDING, RW, RW},
               {DB_ID_HALFTONES_ENUM_NONE, DIS, DIS}};
  for (const auto& c : acase) {
    Pass(DB_ID_HALFTONES, BF, c.iHalftone);
    m_db->FixAccessAll();
    EXPECT_EQ(Access(DB_ID_FILTERBACKGROUND, BF), c.iBackground) << c.iHalftone;
    EXPECT_EQ(Access(DB_ID_FILTERTHRESHOLD, BF), c.iBackground) << c.iHalftone;
    EXPECT_EQ(Access(DB_ID_FILTERPROCESSING, BF), c.iProcessing) << c.iHalftone;
  }
  // The bitonal bins keep one processing value.
  Pass(DB_ID_FILTERPROCESSING, BR, DB_ID_FILTERPROCESSING_ENUM_NORMAL);
  EXPECT_EQ(Value(DB_ID_FILTERPROCESSING, BF), DB_ID_FILTERPROCESSING_ENUM_NORMAL);
}
