// The rules of barcode reading on configured models: no reader, no
// setting; the scanner's or the image processing's lists; the colour
// modes of a side in step; the chosen types of the bitonal front copied
// to the other bins of a two-sided job; the search region kept inside the
// page by its fit rule.
#include <gtest/gtest.h>

#include <vector>

#include "db_imagerulestest.h"
#include "db_ruleinvariants.h"
#include "db_rulesmodel_image.h"
#include "db_testdb.h"

using namespace rulesmodel;

namespace {

constexpr int BF = DB_BIN_BITONAL_FRONT;
constexpr int BR = DB_BIN_BITONAL_REAR;
constexpr int CF = DB_BIN_COLOR_FRONT;
constexpr int CR = DB_BIN_COLOR_REAR;
constexpr int ON = DB_ID_BARCODEENABLE_ENUM_TRUE;
constexpr int RWDIS = DB_ACCESS_READWRITEDISABLED;

class Barcode : public DbImageRulesTest {
 protected:
  void SetUp() override { Configure(imagemodel::Barcodes()); }
};

}  // namespace

TEST(BarcodeModels, NoReaderNoBarcodes) {
  const struct {
    const char* szWhat;
    DbImageModel model;
    bool blDuplex;
    int iFront, iRear;
  } acase[] = {{"no reader", DbImageModel{}, true, 0, 0},
               {"scanner", imagemodel::Barcodes(), true, DB_ACCESS_READWRITE, DB_ACCESS_READWRITE},
               {"scanner without duplex", imagemodel::Barcodes(), false, DB_ACCESS_READWRITE, 0}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    DbImageModel model = c.model;
    model.rules.blDuplex = c.blDuplex;
    ASSERT_TRUE(DbImageConfigure(db.Db(), model));
    EXPECT_EQ(Access(DB_ID_BARCODEENABLE, BF), c.iFront);
    EXPECT_EQ(Access(DB_ID_BARCODEENABLE, CR), c.iRear);
  }
}

TEST(BarcodeModels, TheImageProcessingsListsAreWritableButDisabled) {
  DbTestDatabase db;
  ASSERT_TRUE(DbImageConfigure(db.Db(), imagemodel::ComponentBarcodes()));
  EXPECT_NE(Access(DB_ID_BARCODEENABLE, BF), 0);
  EXPECT_EQ(Items(DB_ID_BARCODETYPE, BF),
            (std::vector<int>{DB_ID_BARCODETYPE_ENUM_CODE128, DB_ID_BARCODETYPE_ENUM_PDF417}));
  ASSERT_EQ(db->SetCurrentLong(CDbDatum::Slot(0, DB_ID_BARCODEENABLE, BF), ON, false), OS_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_BARCODETYPE, BF), RWDIS);
  EXPECT_EQ(Access(DB_ID_BARCODESEARCHMODE, BF), RWDIS);
}

TEST_F(Barcode, EnablingInTheColourFrontEnablesTheBitonalFront) {
  EXPECT_EQ(Value(DB_ID_BARCODEENABLE, BF), DB_ID_BARCODEENABLE_ENUM_FALSE);
  EXPECT_EQ(Access(DB_ID_BARCODECOUNT, BF), DB_ACCESS_DISABLED);
  ASSERT_EQ(Store(DB_ID_BARCODEENABLE, CF, ON), OS_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_BARCODEENABLE, BF), ON);
  EXPECT_EQ(Value(DB_ID_BARCODEENABLE, BR), DB_ID_BARCODEENABLE_ENUM_FALSE);
  EXPECT_EQ(Access(DB_ID_BARCODECOUNT, BF), DB_ACCESS_READWRITE);
  EXPECT_EQ(Access(DB_ID_BARCODETYPE, CF), DB_ACCESS_READWRITE);
  // The count's range is the model's.
  CDbRange* pCount = static_cast<CDbRange*>(CDbDatum::Slot(0, DB_ID_BARCODECOUNT, BF));
  EXPECT_EQ(pCount->GetMin(), 1);
  EXPECT_EQ(pCount->GetMax(), 5);
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_BARCODECOUNT, DB_ID_BARCODETYPE), "");
}

TEST_F(Barcode, TheBitonalFrontsTypesReachTheOtherBinsOfATwoSidedJob) {
  CDbEnum* pFront = Enum(DB_ID_BARCODETYPE, BF);
  ASSERT_EQ(m_db->EnumDeleteAllItems(pFront), OS_STS_SUCCESS);
  ASSERT_EQ(m_db->EnumAddItem(pFront, DB_ID_BARCODETYPE_ENUM_QRCODE), OS_STS_SUCCESS);
  Pass(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE, DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED);
  for (int b : {BR, CF, CR}) EXPECT_EQ(Items(DB_ID_BARCODETYPE, b), (std::vector<int>{DB_ID_BARCODETYPE_ENUM_QRCODE})) << b;
}

// Page 1100, offset 800, a height of 500 asked: 300 is left; with a
// minimum of 400 the height is 400 and the offset moves to 700; on a page
// shorter than the minimum the offset stops at 0.
TEST_F(Barcode, TheSearchRegionFitsThePage) {
  const struct {
    int iPage, iOffset, iHeight, iMin;
    int iHeightAfter, iOffsetAfter;
  } acase[] = {{1100, 800, 500, 0, 300, 800}, {1100, 800, 500, 400, 400, 700}, {1100, 100, 500, 0, 500, 100},
               {300, 200, 500, 400, 400, 0}};
  CDbRange* pHeight = static_cast<CDbRange*>(CDbDatum::Slot(0, DB_ID_BARCODESEARCHREGIONHEIGHT, BF));
  CDbDatum* pOffset = CDbDatum::Slot(0, DB_ID_BARCODESEARCHREGIONOFFSETY, BF);
  for (const auto& c : acase) {
    pHeight->SetDefault(c.iHeight, c.iMin, 40800, 1);
    pHeight->SetCurrent(c.iHeight, c.iMin, 40800, 1);
    pOffset->SetCurrentLongSimple(c.iOffset);
    pHeight->SetCurrentLongSimple(c.iHeight);
    Pass(DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE, c.iPage);
    EXPECT_EQ(pHeight->GetCurrentLongNoCallback(), c.iHeightAfter) << c.iPage << " " << c.iOffset << " " << c.iMin;
    EXPECT_EQ(pOffset->GetCurrentLongNoCallback(), c.iOffsetAfter) << c.iPage << " " << c.iOffset << " " << c.iMin;
  }
}
