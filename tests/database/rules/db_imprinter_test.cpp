// The imprinter and print-on-image settings on the printing model, on a
// model that prints onto the image only and on one without printing: the
// gates, the access that follows the paper source, the test print and the
// input document, the fonts and ranges the model gives, and printing
// switched on by a new indexing format.
#include <gtest/gtest.h>

#include <vector>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_rulesmodel.h"
#include "db_stamptest.h"

namespace {

constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;
constexpr int RWDIS = DB_ACCESS_READWRITEDISABLED;
// Also stored into and compared with the print-on-image settings, so these tests need those enums
// to use the same numbers as PRINTERENABLED.
constexpr int TRUE_ = DB_ID_PRINTERENABLED_ENUM_TRUE;
constexpr int FALSE_ = DB_ID_PRINTERENABLED_ENUM_FALSE;

// Reads window 0's machine bin as a plain int, so that a failed comparison prints numbers and 0
// can be expected directly.
int Access(int a_iId) { return (int)CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->GetAccess(); }
int Value(int a_iId) { return CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->GetCurrentLongNoCallback(); }
// Keeps the order of the list, so an expected vector is matched by position and one failure shows
// the access of the whole group.
std::vector<int> Accesses(std::initializer_list<int> a_list) {
  std::vector<int> vec;
  for (int i : a_list) vec.push_back(Access(i));
  return vec;
}

// The order is part of the tests: the fourth place is PRINTERPOSITION, the one expected to be
// disabled while the imprinter is off.
const std::initializer_list<int> kPhysical = {DB_ID_PRINTER, DB_ID_PRINTERENABLED, DB_ID_PRINTERTEST,
                                              DB_ID_PRINTERPOSITION};
// The font settings serve both the imprinter and printing onto the image; either kind can make
// them writable.
const std::initializer_list<int> kShared = {DB_ID_PRINTERFONT, DB_ID_PRINTERFONTFORMAT, DB_ID_PRINTERFONTRESIZE};

class Imprinter : public DbStampTest {
 protected:
  // Puts the value in directly and then runs the reactions to it, with no status to check. Store
  // is used instead where the test needs to know that the setting was accepted.
  void Pass(int a_iId, int a_iValue) {
    CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->SetCurrentLongSimple(a_iValue);
    m_db->FixCurrentAll(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE));
  }
};

}  // namespace

// Expects access 0, which differs from DIS: the setting is absent on this model, not just switched
// off for now.
TEST(ImprinterModels, WithoutPrintingNoImprinterSettingIsThere) {
  DbTestDatabase db;
  ASSERT_TRUE(DbRulesConfigure(db.Db(), DbRulesModel()));
  db->FixAccessAll();
  for (int iId : {DB_ID_PRINTER, DB_ID_PRINTERENABLED, DB_ID_PRINTERFONT, DB_ID_PRINTERFONTFORMAT,
                  DB_ID_PRINTERFONTRESIZE, DB_ID_PRINTERPOSITION, DB_ID_PRINTERTEST, DB_ID_PRINTONIMAGEFRONT,
                  DB_ID_PRINTONIMAGEPOSITIONX, DB_ID_PRINTONIMAGEPOSITIONY, DB_ID_PRINTONIMAGEREAR})
    EXPECT_EQ(Access(iId), 0) << iId;
}

TEST_F(Imprinter, ThePrintingModelsListsRangesAndAccess) {
  Configure();
  EXPECT_EQ(Accesses(kPhysical), (std::vector<int>{RW, RW, RW, DIS}));  // the imprinter is off
  EXPECT_EQ(rulesmodel::Items(DB_ID_PRINTERFONT),
            (std::vector<int>{DB_ID_PRINTERFONT_ENUM_LARGECOMIC, DB_ID_PRINTERFONT_ENUM_SMALLCOMIC}));
  CDbRange* pResize = static_cast<CDbRange*>(CDbDatum::Slot(0, DB_ID_PRINTERFONTRESIZE, DB_BIN_MACHINE));
  EXPECT_EQ(pResize->GetMin(), 50);
  EXPECT_EQ(pResize->GetMax(), 200);
  EXPECT_EQ(pResize->GetCurrentLongNoCallback(), 100);
  EXPECT_EQ(Accesses({DB_ID_PRINTONIMAGEPOSITIONX, DB_ID_PRINTONIMAGEPOSITIONY}), (std::vector<int>{DIS, DIS}));
  // Switching on the front image alone opens both positions and leaves the fonts writable although
  // the imprinter is still off.
  ASSERT_EQ(Store(DB_ID_PRINTONIMAGEFRONT, TRUE_), DB_STS_SUCCESS);
  EXPECT_EQ(Accesses({DB_ID_PRINTONIMAGEPOSITIONX, DB_ID_PRINTONIMAGEPOSITIONY}), (std::vector<int>{RW, RW}));
  EXPECT_EQ(Accesses(kShared), (std::vector<int>{RW, RW, RW}));
}

TEST_F(Imprinter, AFontResizeDefaultBelowTheRangeRisesToItsMinimum) {
  // The edit gives a default of 20 in a range wide enough to hold it. The model's range starts at
  // 50, so the default must come out as 50.
  Configure([](CDatabase&) {
    static_cast<CDbRange*>(CDbDatum::Slot(0, DB_ID_PRINTERFONTRESIZE, DB_BIN_MACHINE))->SetDefault(20, 1, 300, 1);
  });
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_PRINTERFONTRESIZE, DB_BIN_MACHINE)->GetDefaultLong(), 50);
}

TEST_F(Imprinter, PrintingOntoTheImageOnlyHasNoImprinter) {
  // Without the "printer" key the physical settings drop to access 0, while the shared fonts stay
  // present and are only disabled until some printing is on.
  Configure([](CDatabase& a_db) { a_db.ConfigDelete("printer", DB_CONFIGTARGET_COMMON); });
  EXPECT_EQ(Accesses(kPhysical), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(Accesses(kShared), (std::vector<int>{DIS, DIS, DIS}));  // no printing is on
  // With no imprinter to switch on, the new format turns on printing onto the front image; the
  // rear stays off.
  Pass(DB_ID_INDEXINGFORMAT, DB_ID_INDEXINGFORMAT_ENUM_SINGLEPAGE);
  EXPECT_EQ(Value(DB_ID_PRINTONIMAGEFRONT), TRUE_);
  EXPECT_EQ(Value(DB_ID_PRINTONIMAGEREAR), FALSE_);
}

TEST_F(Imprinter, ANewIndexingFormatSwitchesTheImprinterOn) {
  Configure();
  Pass(DB_ID_INDEXINGFORMAT, DB_ID_INDEXINGFORMAT_ENUM_SINGLEPAGE);
  EXPECT_EQ(Value(DB_ID_PRINTERENABLED), TRUE_);
  // Physical printing is already on when the front's reaction runs.
  EXPECT_EQ(Value(DB_ID_PRINTONIMAGEFRONT), FALSE_);
  EXPECT_EQ(Value(DB_ID_PRINTONIMAGEREAR), FALSE_);
}

TEST_F(Imprinter, TheFlatbedAndTheTestPrintDisableTheImprinter) {
  Configure();
  // The imprinter goes on first because PRINTERPOSITION is disabled without it, and the flatbed's
  // effect on it would then not show.
  ASSERT_EQ(Store(DB_ID_PRINTERENABLED, TRUE_), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_PRINTERPOSITION), RW);
  Pass(DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_FLATBED);
  EXPECT_EQ(Accesses({DB_ID_PRINTERENABLED, DB_ID_PRINTERTEST, DB_ID_PRINTERPOSITION}),
            (std::vector<int>{DIS, DIS, DIS}));
  EXPECT_EQ(Accesses(kShared), (std::vector<int>{DIS, DIS, DIS}));
  // Back on the feeder the position is writable again without a new store to PRINTERENABLED.
  Pass(DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_ADF);
  EXPECT_EQ(Accesses({DB_ID_PRINTERENABLED, DB_ID_PRINTERTEST, DB_ID_PRINTERPOSITION}),
            (std::vector<int>{RW, RW, RW}));
  // During a test print the switch itself is locked, but the position stays writable.
  Pass(DB_ID_PRINTERTEST, DB_ID_PRINTERTEST_ENUM_TRUE);
  EXPECT_EQ(Access(DB_ID_PRINTERENABLED), DIS);
  EXPECT_EQ(Access(DB_ID_PRINTERPOSITION), RW);  // the test prints
  // Access is worked out again for the whole database before the fonts are read; the test print
  // leaves them disabled, unlike the position.
  m_db->FixAccessAll();
  EXPECT_EQ(Accesses(kShared), (std::vector<int>{DIS, DIS, DIS}));
}

TEST_F(Imprinter, TheInputDocumentDecidesWhichImageIsPrintedOn) {
  Configure();
  // The side that is not scanned gets RWDIS, not DIS. The cases share one database, so each starts
  // from the access the last one left: rear only gives front RWDIS and rear RW, front only swaps
  // them, and two-sided must bring the rear back to RW.
  const struct {
    int iDocument;
    int iFront, iRear;
  } acase[] = {{DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR, RWDIS, RW},
               {DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, RW, RWDIS},
               {DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED, RW, RW}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.iDocument);
    Pass(DB_ID_INPUTDOCUMENT, c.iDocument);
    EXPECT_EQ(Accesses({DB_ID_PRINTONIMAGEFRONT, DB_ID_PRINTONIMAGEREAR}), (std::vector<int>{c.iFront, c.iRear}));
  }
}
