// The rules of INPUTDOCUMENT on configured models: its list and default
// from the model and the cameras, and its reactions to the cameras, the
// paper source, the sleeve document and itself.
#include <gtest/gtest.h>

#include <vector>

#include "db_ruleinvariants.h"
#include "db_rulesmodel.h"
#include "db_rulesmodel_inquiry.h"
#include "db_testdb.h"

using namespace rulesmodel;

namespace {

// Camera switch values. In the lists given to SetCameras the first two places are the bitonal
// front and the bitonal rear.
constexpr int F = DB_ID_CAMERAENABLE_ENUM_FALSE;
constexpr int T = DB_ID_CAMERAENABLE_ENUM_TRUE;
constexpr int TWO = DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED;
constexpr int FRONT = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT;
constexpr int REAR = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR;

class InputDocument : public ::testing::Test {
 protected:
  // A failed ASSERT in here ends only this helper, not the test that called it.
  void Configure(const DbRulesModel& a_model) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbRulesConfigure(m_db.Db(), a_model));
  }
  // Stores through the database, so the rules react and the status comes back. The tests use
  // SetCurrentLongSimple to put a starting value in place before the store they examine.
  EOSSTS Store(int a_iId, int a_iBin, int a_iValue) {
    return m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, a_iBin), a_iValue, false);
  }
  DbTestDatabase m_db;
};

// Checks the current value and the default together, since both must follow the cameras. A model
// without duplex offers only the front; one with duplex in colour alone still gets the full list
// and starts two-sided.
TEST(InputDocumentModels, TheModelGivesTheListAndTheCamerasTheDefault) {
  struct Case {
    const char* szWhat;
    DbRulesModel model;
    std::vector<int> vecItems;
    int iValue;
  };
  const Case acase[] = {
      {"duplex: all three, two-sided from the cameras", {}, {FRONT, REAR, TWO}, TWO},
      {"no duplex: one-sided front only", {false, true, true, 1}, {FRONT}, FRONT},
      {"duplex colour only: the colour cameras of both sides", {true, false, true, 1}, {FRONT, REAR, TWO}, TWO},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // A new database for each model, so no list or default is carried over from the case before.
    DbTestDatabase db;
    ASSERT_TRUE(DbRulesConfigure(db.Db(), c.model));
    EXPECT_EQ(Items(DB_ID_INPUTDOCUMENT), c.vecItems);
    EXPECT_EQ(Value(DB_ID_INPUTDOCUMENT), c.iValue);
    EXPECT_EQ(Enum(DB_ID_INPUTDOCUMENT)->GetDefaultLong(), c.iValue);
  }
}

TEST_F(InputDocument, TheValueFollowsTheCameras) {
  Configure({});
  // Each case is a starting set of cameras, one camera store, and the document expected after it.
  // For example, with both bitonal cameras on, switching the front off leaves only the rear, so
  // the document becomes REAR.
  struct Case {
    const char* szWhat;
    std::vector<int> vecBefore;
    int iBin, iValue;
    bool blLoading;
    int iInput;
  };
  const Case acase[] = {
      {"a rear camera joins a front one", {T, F, F, F}, DB_BIN_COLOR_REAR, T, false, TWO},
      {"the fronts go off with a rear on", {T, T, F, F}, DB_BIN_BITONAL_FRONT, F, false, REAR},
      {"a front camera alone", {T, T, F, F}, DB_BIN_BITONAL_REAR, F, false, FRONT},
      {"no camera at all (while loading)", {T, F, F, F}, DB_BIN_BITONAL_FRONT, F, true, FRONT},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    SetCameras(0, {c.vecBefore[0], c.vecBefore[1], c.vecBefore[2], c.vecBefore[3]});
    // Starts from a value other than the expected one, so the case cannot pass by the reaction
    // doing nothing: FRONT is approached from REAR, and TWO and REAR from FRONT.
    Enum(DB_ID_INPUTDOCUMENT)->SetCurrentLongSimple(c.iInput == FRONT ? REAR : FRONT);
    // The case that switches off the last camera runs in the loading state and expects the
    // document to fall back to FRONT.
    if (c.blLoading) CDbDatum::SetDbState(DB_STATE_LOADING);
    // EXPECT and not ASSERT: a failure here must not leave the test before the loading state is
    // cleared, because that state is static and would reach later cases and tests.
    EXPECT_EQ(Store(DB_ID_CAMERAENABLE, c.iBin, c.iValue), DB_STS_SUCCESS);
    CDbDatum::ClearDbState(DB_STATE_LOADING);
    EXPECT_EQ(Value(DB_ID_INPUTDOCUMENT), c.iInput);
  }
}

TEST_F(InputDocument, TheFlatbedLeavesOneSidedFrontAndTheFeederBringsTheListBack) {
  // A feeder with a flatbed (SIMDUPLEX1 alone offers only the feeder), its
  // default source the flatbed: start on the feeder.
  ASSERT_TRUE(DbInquiryModelConfigure(m_db.Db(), inquirymodel::FeederFlatbed()));
  ASSERT_EQ(Store(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_ADF), DB_STS_SUCCESS);
  // REAR is not on the flatbed's list, so the change of source has to move the value as well as
  // shorten the list.
  Enum(DB_ID_INPUTDOCUMENT)->SetCurrentLongSimple(REAR);
  ASSERT_EQ(Store(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_FLATBED), DB_STS_SUCCESS);
  EXPECT_EQ(Items(DB_ID_INPUTDOCUMENT), (std::vector<int>{FRONT}));
  EXPECT_EQ(Value(DB_ID_INPUTDOCUMENT), FRONT);
  // The feeder restores the three items but not the earlier choice: the value stays FRONT and does
  // not go back to REAR.
  ASSERT_EQ(Store(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_ADF), DB_STS_SUCCESS);
  EXPECT_EQ(Items(DB_ID_INPUTDOCUMENT), (std::vector<int>{FRONT, REAR, TWO}));
  EXPECT_EQ(Value(DB_ID_INPUTDOCUMENT), FRONT);
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_INPUTDOCUMENT, DB_ID_INPUTDOCUMENT), "");
}

TEST_F(InputDocument, TheSidesNotScannedShowTheirPrintOnImageAsDisabled) {
  Configure({});
  // The duplex model as one that prints onto the image.
  m_db->ConfigAdd("printonimage", DB_CONFIGTARGET_COMMON);
  // The default model has no printing, so these settings are opened by hand; otherwise there would
  // be no writable access for the reaction to change.
  for (int iId : {DB_ID_PRINTONIMAGEFRONT, DB_ID_PRINTONIMAGEREAR})
    CDbDatum::Slot(0, iId, DB_BIN_MACHINE)->SetAccessQuiet(DB_ACCESS_READWRITE);
  struct Case {
    int iInput;
    int iFront, iRear;
  };
  const Case acase[] = {{FRONT, DB_ACCESS_READWRITE, DB_ACCESS_READWRITEDISABLED},
                        {REAR, DB_ACCESS_READWRITEDISABLED, DB_ACCESS_READWRITE},
                        {TWO, DB_ACCESS_READWRITE, DB_ACCESS_READWRITE}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.iInput);
    // Both bitonal cameras are switched on again for each case, so that no case depends on the
    // cameras the previous one left.
    SetCameras(0, {T, T, F, F});
    // Gives each case the same starting value in place of the document stored by the one before.
    Enum(DB_ID_INPUTDOCUMENT)->SetCurrentLongSimple(0);
    ASSERT_EQ(Store(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE, c.iInput), DB_STS_SUCCESS);
    EXPECT_EQ(Access(DB_ID_PRINTONIMAGEFRONT, DB_BIN_MACHINE), c.iFront);
    EXPECT_EQ(Access(DB_ID_PRINTONIMAGEREAR, DB_BIN_MACHINE), c.iRear);
  }
}

// The sleeve changes a one-sided document but never narrows a two-sided one: TWO with a front-only
// sleeve stays TWO, while REAR with the same sleeve becomes FRONT. A sleeve of NONE leaves REAR as
// it was.
TEST_F(InputDocument, ASleeveKeepsATwoSidedDocument) {
  Configure({});
  struct Case {
    int iBefore, iSleeve, iAfter;
  };
  const Case acase[] = {
      {FRONT, DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED, TWO},     {TWO, DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT, TWO},
      {REAR, DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT, FRONT}, {FRONT, DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDREAR, REAR},
      {REAR, DB_ID_SLEEVEDOCUMENT_ENUM_NONE, REAR},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.iSleeve);
    Enum(DB_ID_INPUTDOCUMENT)->SetCurrentLongSimple(c.iBefore);
    // Two cases in a row store the front-only sleeve. Without this reset the second store would
    // repeat the value already there and might not show the reaction.
    Enum(DB_ID_SLEEVEDOCUMENT)->SetCurrentLongSimple(0);
    // Both sides are on before the store, so the starting cameras are the same whichever document
    // the last case ended with.
    SetCameras(0, {T, T, F, F});
    ASSERT_EQ(Store(DB_ID_SLEEVEDOCUMENT, DB_BIN_MACHINE, c.iSleeve), DB_STS_SUCCESS);
    EXPECT_EQ(Value(DB_ID_INPUTDOCUMENT), c.iAfter);
  }
}

}  // namespace
