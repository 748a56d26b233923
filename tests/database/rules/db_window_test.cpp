// The rules of WINDOW and WINDOWBIN and the window-bin helpers: the window
// count, the window bins a model offers, the two settings following each
// other and the sides scanned, and the profile container.
#include <gtest/gtest.h>

#include <vector>

#include "db_id_windowbin.h"
#include "db_ruleinvariants.h"
#include "db_rulesmodel.h"
#include "db_testdb.h"

using namespace rulesmodel;

namespace {

class Window : public ::testing::Test {
 protected:
  void Configure(const DbRulesModel& a_model) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbRulesConfigure(m_db.Db(), a_model));
  }
  EOSSTS Store(int a_iId, int a_iValue) {
    return m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE), a_iValue, false);
  }
  DbTestDatabase m_db;
};

TEST(WindowBinHelpers, FrontAndOppositeSide) {
  struct Case {
    int iWindowBin;
    bool blFront;
    int iOpposite;
  };
  const Case acase[] = {{0, true, 1},  {1, false, 0},  {6, true, 7},    {7, false, 6},   {42, true, 43},
                        {43, false, 42}, {44, false, -1}, {-1, false, -1}, {100, false, -1}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.iWindowBin);
    EXPECT_EQ(IsFront(c.iWindowBin), c.blFront);
    EXPECT_EQ(GetOppositeSide(c.iWindowBin), c.iOpposite);
  }
}

TEST(WindowModels, TheModelGivesTheWindowCountAndTheWindowBins) {
  struct Case {
    const char* szWhat;
    DbRulesModel model;
    int iWindows;
    std::vector<int> vecItems;
  };
  const Case acase[] = {
      {"one window, duplex, both kinds", {}, 1, {0, 2, 1, 3}},
      {"no duplex", {false, true, true, 1}, 1, {0, 2}},
      {"no duplex and no bitonal: the colour front alone", {false, false, true, 1}, 1, {2}},
      {"two windows, colour only", {true, false, true, 2}, 2, {2, 3, 6, 7}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbRulesConfigure(db.Db(), c.model));
    EXPECT_EQ(CDbDatum::GetWindowCount(), c.iWindows);
    EXPECT_EQ(Items(DB_ID_WINDOWBIN), c.vecItems);
    EXPECT_EQ(DbRuleInvariants(db.Db(), DB_ID_WINDOW, DB_ID_WINDOWBIN), "");
  }
}

TEST_F(Window, WindowAndWindowBinFollowEachOther) {
  DbRulesModel model;
  model.iWindows = 6;
  Configure(model);
  ASSERT_EQ(Store(DB_ID_WINDOWBIN, 2), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_WINDOW), 0);
  ASSERT_EQ(Store(DB_ID_WINDOW, 3), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_WINDOWBIN), 14);
  ASSERT_EQ(Store(DB_ID_WINDOWBIN, 21), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_WINDOW), 5);
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_WINDOW, DB_ID_WINDOWBIN), "");
}

// A window outside the table or a window bin out of the table leaves the
// window bin as it is (it never becomes 44, a window bin that does not exist).
TEST_F(Window, AWindowOrWindowBinOutOfTheTableLeavesTheWindowBin) {
  DbRulesModel model;
  model.iWindows = 2;
  Configure(model);
  struct Case {
    const char* szWhat;
    int iWindow;
    int iWindowBin;
  };
  const Case acase[] = {{"window 11", 11, 6}, {"window -1", -1, 6}, {"window bin 44", 1, 44}, {"window bin 50", 0, 50}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    CDbDatum* pWindow = CDbDatum::Slot(0, DB_ID_WINDOW, DB_BIN_MACHINE);
    Enum(DB_ID_WINDOWBIN)->SetCurrentLongSimple(c.iWindowBin);
    pWindow->SetCurrentLongSimple(c.iWindow);
    m_db->FixCurrentAll(pWindow);
    EXPECT_EQ(Value(DB_ID_WINDOWBIN), c.iWindowBin);
  }
  EXPECT_NE(m_db.Services().Log().Text().find("trouble..."), std::string::npos);
}

TEST_F(Window, TheWindowBinStaysOnASideThatIsScanned) {
  DbRulesModel model;
  model.iWindows = 2;
  Configure(model);
  const int FRONT = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, REAR = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR;
  SetCameras(0, {DB_ID_CAMERAENABLE_ENUM_TRUE, DB_ID_CAMERAENABLE_ENUM_TRUE, DB_ID_CAMERAENABLE_ENUM_FALSE,
                 DB_ID_CAMERAENABLE_ENUM_FALSE});
  Enum(DB_ID_WINDOWBIN)->SetCurrentLongSimple(7);
  Enum(DB_ID_WINDOW)->SetCurrentLongSimple(1);
  Enum(DB_ID_INPUTDOCUMENT)->SetCurrentLongSimple(DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED);
  ASSERT_EQ(Store(DB_ID_INPUTDOCUMENT, FRONT), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_WINDOWBIN), 6);
  ASSERT_EQ(Store(DB_ID_INPUTDOCUMENT, REAR), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_WINDOWBIN), 7);
  // Two-sided brings a rear window bin to the front, but a one-sided sleeve
  // keeps a rear window bin of a two-sided document.
  ASSERT_EQ(Store(DB_ID_INPUTDOCUMENT, DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_WINDOWBIN), 6);
  Enum(DB_ID_WINDOWBIN)->SetCurrentLongSimple(7);
  ASSERT_EQ(Store(DB_ID_SLEEVEDOCUMENT, DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_WINDOWBIN), 7);
}

// A simplex model has no rear window bins: a one-sided rear sleeve leaves
// the front window bin (it became 1, no window bin of the model).
TEST_F(Window, TheWindowBinNeverMovesToASideTheModelLacks) {
  DbRulesModel model;
  model.blDuplex = false;
  Configure(model);
  ASSERT_EQ(Value(DB_ID_WINDOWBIN), 0);
  ASSERT_EQ(Store(DB_ID_SLEEVEDOCUMENT, DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDREAR), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_WINDOWBIN), 0);
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_WINDOWBIN, DB_ID_WINDOWBIN), "");
}

TEST_F(Window, TheProfileContainerMarksAWindowBinListThatDiffers) {
  Configure({});
  CDbEnum* pWindowBin = Enum(DB_ID_WINDOWBIN);
  ASSERT_NE(pWindowBin->GetProfileContainer(), nullptr);
  ASSERT_EQ(Store(DB_ID_WINDOWBIN, 3), DB_STS_SUCCESS);
  EXPECT_EQ(m_db->NotifyGet(DB_NOTIFY_PROFILES, 0, DB_BIN_MACHINE, DB_ID_WINDOWBIN), nullptr);
  pWindowBin->DeleteCurrentItem(2);
  ASSERT_EQ(Store(DB_ID_WINDOWBIN, 1), DB_STS_SUCCESS);
  EXPECT_EQ(m_db->NotifyGet(DB_NOTIFY_PROFILES, 0, DB_BIN_MACHINE, DB_ID_WINDOWBIN), pWindowBin);
}

}  // namespace
