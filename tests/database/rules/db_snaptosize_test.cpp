// The rules of SNAPTOSIZE and SNAPTOSIZEENABLED: the model key, the sizes
// the sheet holds with the locale's pair chosen, WINDOWSIZE's labels, the
// access from the switch and the snaptosizelist element.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db_cdblookup.h"
#include "db_id_snaptosize.h"
#include "db_rulesmodel_rframe.h"
#include "db_taskrecorder.h"
#include "db_testdb.h"

using namespace rulesmodel;

namespace {

constexpr int LEDGER = DB_ID_SNAPTOSIZE_ENUM_USLEDGER;
constexpr int LETTER = DB_ID_SNAPTOSIZE_ENUM_USLETTER;
constexpr int ON = DB_ID_SNAPTOSIZEENABLED_ENUM_TRUE;
constexpr int OFF = DB_ID_SNAPTOSIZEENABLED_ENUM_FALSE;

// The model with the "snaptosize" key, its sheet a_iWidth wide.
std::function<void(CDatabase&)> WithSnap(int a_iWidth) {
  return [=](CDatabase& a_db) {
    a_db.ConfigSetString("snaptosize", "true", DB_CONFIGTARGET_COMMON);
    a_db.ConfigRangeSetMax("sheetwidth", a_iWidth, DB_CONFIGTARGET_COMMON);
  };
}

// The text of the snaptosizelist element in the setconfig sent, "" without one.
std::string SnapList(CDatabase& a_db) {
  Recorder rec;
  EXPECT_EQ(a_db.MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), DB_STS_SUCCESS);
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));
  const std::string* pstr = rec.Find("setconfig");
  if (!pstr) return "";
  const size_t iOpen = pstr->find("<snaptosizelist");
  if (iOpen == std::string::npos) return "";
  const size_t iClose = pstr->find("</snaptosizelist>", iOpen);
  const size_t iSelf = pstr->find("/>", iOpen);
  const size_t iEnd = iClose != std::string::npos ? iClose + 17 : iSelf + 2;
  std::string str = pstr->substr(iOpen, iEnd - iOpen);
  std::string strWords;
  for (size_t i = str.find("<snaptosize>"); i != std::string::npos; i = str.find("<snaptosize>", i + 1))
    strWords += str.substr(i + 12, str.find('<', i + 12) - i - 12) + " ";
  return "list:" + strWords;
}

class SnapToSize : public ::testing::Test {
 protected:
  void Configure(const std::function<void(CDatabase&)>& a_fn) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbRulesConfigureEdited(m_db.Db(), DbRulesModel(), a_fn));
  }
  EOSSTS Store(int a_iId, int a_iValue) {
    return m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE), a_iValue, false);
  }
  DbTestDatabase m_db;
};

// Without the key neither setting exists and nothing is sent; with it the
// US pair is chosen, ledger first, and sent while the switch is on; off,
// the list is disabled and an empty element still goes.
TEST(SnapToSizeModels, TheKeyTheSwitchAndTheList) {
  struct Case {
    const char* szWhat;
    bool blKey;
    int iSwitch;
    int iAccess;
    std::string strSent;
  };
  const Case acase[] = {
      {"no key", false, 0, DB_ACCESS_UNDEFINED, ""},
      {"switch off", true, OFF, DB_ACCESS_DISABLED, "list:"},
      {"switch on", true, ON, DB_ACCESS_READWRITE, "list:usledger usletter "},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbRulesConfigureEdited(db.Db(), DbRulesModel(),
                                       c.blKey ? WithSnap(14400) : std::function<void(CDatabase&)>()));
    if (c.iSwitch == ON) {
      ASSERT_EQ(db->SetCurrentLong(CDbDatum::Slot(0, DB_ID_SNAPTOSIZEENABLED, DB_BIN_MACHINE), ON, false),
                DB_STS_SUCCESS);
    }
    EXPECT_EQ(Access(DB_ID_SNAPTOSIZE, DB_BIN_MACHINE), c.iAccess);
    EXPECT_EQ(Access(DB_ID_SNAPTOSIZEENABLED, DB_BIN_MACHINE),
              c.blKey ? DB_ACCESS_READWRITE : DB_ACCESS_UNDEFINED);
    if (c.blKey) {
      EXPECT_EQ(Items(DB_ID_SNAPTOSIZE), (std::vector<int>{LEDGER, LETTER}));
      EXPECT_TRUE(Enum(DB_ID_SNAPTOSIZE)->IsSelectionList());
    }
    EXPECT_EQ(SnapList(db.Db()), c.strSent);
  }
}

// An 8.5-inch sheet loses A3 and US ledger: the US choice is letter alone.
TEST_F(SnapToSize, ANarrowSheetKeepsLetterAlone) {
  Configure(WithSnap(10200));
  EXPECT_FALSE(Enum(DB_ID_SNAPTOSIZE)->HasDefaultItem(LEDGER));
  EXPECT_FALSE(Enum(DB_ID_SNAPTOSIZE)->HasDefaultItem(DB_ID_SNAPTOSIZE_ENUM_A3));
  EXPECT_TRUE(Enum(DB_ID_SNAPTOSIZE)->HasDefaultItem(DB_ID_SNAPTOSIZE_ENUM_A4));
  EXPECT_EQ(Items(DB_ID_SNAPTOSIZE), (std::vector<int>{LETTER}));
}

// An emptied selection gets the pair back in the pass that follows.
TEST_F(SnapToSize, AnEmptiedSelectionGetsThePairBack) {
  Configure(WithSnap(14400));
  Enum(DB_ID_SNAPTOSIZE)->DeleteAllCurrentItems();
  m_db->FixCurrentAll(CDbDatum::Slot(0, DB_ID_SNAPTOSIZE, DB_BIN_MACHINE));
  EXPECT_EQ(Items(DB_ID_SNAPTOSIZE), (std::vector<int>{LEDGER, LETTER}));
}

// The size names are WINDOWSIZE's own texts.
TEST_F(SnapToSize, TheLabelsAreWindowSizes) {
  Configure([](CDatabase& a_db) {
    ASSERT_EQ(a_db.UpdateLabels(), OS_STS_SUCCESS);
    WithSnap(14400)(a_db);
  });
  CDbLookup* pdblookup = m_db->GetDbLookup();
  DbLookup2* pSnap = CDbDatum::Slot(0, DB_ID_SNAPTOSIZE, DB_BIN_MACHINE)->GetLookup();
  DbLookup2* pWindow = CDbDatum::Slot(0, DB_ID_WINDOWSIZE, DB_BIN_BITONAL_FRONT)->GetLookup();
  ASSERT_NE(pSnap, nullptr);
  ASSERT_NE(pWindow, nullptr);
  for (int i : {LETTER, LEDGER, (int)DB_ID_SNAPTOSIZE_ENUM_A4}) {
    const char* szMine = pdblookup->FindDbEnum(pSnap, i)->szLabel;
    const char* szTheirs = pdblookup->FindDbEnum(pWindow, i)->szLabel;
    ASSERT_NE(szTheirs, nullptr) << i;
    EXPECT_EQ(szMine, szTheirs) << i;
  }
}

// Reset puts the pair back; a model offering no size loses the setting.
TEST_F(SnapToSize, ResetChoosesThePairOrTakesTheSettingAway) {
  Configure(WithSnap(14400));
  ASSERT_EQ(Store(DB_ID_SNAPTOSIZEENABLED, ON), DB_STS_SUCCESS);
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_SNAPTOSIZE, DB_BIN_MACHINE);
  Enum(DB_ID_SNAPTOSIZE)->DeleteCurrentItem(LEDGER);
  m_db->ResetCurrent(p);
  EXPECT_EQ(Items(DB_ID_SNAPTOSIZE), (std::vector<int>{LEDGER, LETTER}));
  Enum(DB_ID_SNAPTOSIZE)->DeleteAllDefaultItems();
  m_db->ResetCurrent(p);
  EXPECT_EQ(Access(DB_ID_SNAPTOSIZE, DB_BIN_MACHINE), DB_ACCESS_UNDEFINED);
}

}  // namespace
