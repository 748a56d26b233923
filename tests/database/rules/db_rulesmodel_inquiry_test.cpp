// The models of the rule tests built from canned inquiries: each gives the
// model configuration its inquiries describe, and the default pass runs on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_rulesmodel_inquiry.h"
#include "db_testdb.h"

namespace {

// Configures a fresh database from each canned model and reads back what the inquiries led to:
// which keys exist, which words a list holds and in what order, the sheet's largest width and the
// number of windows. The flatbed has a target of its own beside the common one, so one key can
// hold two values: for the model with a flatbed, "sheetwidth" is 14400 in common and 13200 for the
// flatbed.
const EDBCONFIGTARGET COMMON = DB_CONFIGTARGET_COMMON;

// Walks the list by handing each word back to get the one after it, until null. A list that is not
// configured gives an empty vector.
std::vector<std::string> Words(CDatabase& a_db, const char* a_szId, EDBCONFIGTARGET a_e = COMMON) {
  std::vector<std::string> vec;
  for (const char* sz = a_db.ConfigEnumGetFirst(a_szId, a_e); sz; sz = a_db.ConfigEnumGetNext(a_szId, sz, a_e))
    vec.push_back(sz);
  return vec;
}

TEST(DbInquiryModels, EachModelHasTheConfigurationItsInquiriesDescribe) {
  struct Case {
    const char* szWhat;
    DbInquiryModel model;
    bool blFlatbed;
    bool blDuplex;
    std::vector<std::string> vecImageFormat;
    std::vector<std::string> vecPaperSource;
    std::vector<std::string> vecEdgeFill;
    uint64_t u64SheetWidth;  // common: the larger of the sides
    int iWindows;
  };
  const std::vector<std::string> vecAllFills = {"automatic", "automaticwithtear", "black", "none", "white"};
  const Case acase[] = {
      {"feeder and flatbed", inquirymodel::FeederFlatbed(), true, true, {"bw", "gray_8", "rgb_24"},
       {"adf", "elevator250", "flatbed"}, vecAllFills, 14400, 1},
      {"simplex bitonal", inquirymodel::SimplexBitonal(), false, false, {"bw"}, {"adf"}, {"none", "white"}, 14400, 1},
      {"letter sheet", inquirymodel::LetterSheet(), false, true, {"bw", "gray_8", "rgb_24"}, {"adf"}, vecAllFills,
       10200, 1},
      {"three windows", inquirymodel::Windows(3), false, true, {"bw", "gray_8", "rgb_24"}, {"adf"}, vecAllFills, 14400,
       3},
      {"edge fill none", inquirymodel::EdgeFillNone(), false, true, {"bw", "gray_8", "rgb_24"}, {"adf"}, {"none"},
       14400, 1},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // A new database for each model, so a key left by the one before cannot satisfy a check.
    DbTestDatabase db;
    ASSERT_TRUE(DbInquiryModelConfigure(db.Db(), c.model));
    // These four keys come and go together with the flatbed.
    EXPECT_EQ(db->ConfigExists("modeldirectoryflatbed", COMMON), c.blFlatbed);
    EXPECT_EQ(db->ConfigExists("flatbedtype", COMMON), c.blFlatbed);
    EXPECT_EQ(db->ConfigExists("snaptosize", COMMON), c.blFlatbed);
    EXPECT_EQ(db->ConfigExists("flatbedmultidoclocate", COMMON), c.blFlatbed);
    EXPECT_EQ(db->ConfigExists("duplex", COMMON), c.blDuplex);
    EXPECT_EQ(Words(db.Db(), "imageformat"), c.vecImageFormat);
    EXPECT_EQ(Words(db.Db(), "papersource"), c.vecPaperSource);
    EXPECT_EQ(Words(db.Db(), "edgefill"), c.vecEdgeFill);
    EXPECT_EQ(db->ConfigRangeGetMax("sheetwidth", COMMON), c.u64SheetWidth);
    // The count is static. The case after the three-window model expects 1 again, so configuring
    // has to set it each time.
    EXPECT_EQ(CDbDatum::GetWindowCount(), c.iWindows);
  }
}

TEST(DbInquiryModels, TheFlatbedKeepsItsLedgerSheetAndNamesItsDefaultSource) {
  DbTestDatabase db;
  ASSERT_TRUE(DbInquiryModelConfigure(db.Db(), inquirymodel::FeederFlatbed()));
  EXPECT_EQ(db->ConfigRangeGetMax("sheetwidth", DB_CONFIGTARGET_FLATBED), 13200u);
  EXPECT_EQ(db->ConfigRangeGetMax("sheetheight", DB_CONFIGTARGET_FLATBED), 20400u);
  EXPECT_EQ(Words(db.Db(), "papersourcedefaultflatbed"), std::vector<std::string>({"flatbed"}));
}

}  // namespace
