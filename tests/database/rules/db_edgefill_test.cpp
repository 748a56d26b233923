// The rules of the edge-fill family and ADDBORDER on configured models: the
// edge gate, the access of the widths, all sides handing the top width
// down, the automatic fills against cropping and deskew, the widths sent
// clipped to the sheet and the border following the cropping mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "db_ruleinvariants.h"
#include "db_rulesmodel_edge.h"
#include "db_testdb.h"

using namespace rulesmodel;
using rulesmodeledge::Range;

namespace {

constexpr int NONE = DB_ID_IMAGEEDGEFILL_ENUM_NONE;
constexpr int WHITE = DB_ID_IMAGEEDGEFILL_ENUM_WHITE;
constexpr int BLACK = DB_ID_IMAGEEDGEFILL_ENUM_BLACK;
constexpr int AUTO = DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATIC;
constexpr int TEAR = DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATICWITHTEAR;
// The two-valued settings in these tests (all sides, all size, deskew, border) hold 1 for false
// and 2 for true, so neither can be swapped for a C++ bool: a plain true would store F.
constexpr int F = 1, T = 2;
constexpr int BF = DB_BIN_BITONAL_FRONT, BR = DB_BIN_BITONAL_REAR, CF = DB_BIN_COLOR_FRONT;

// The seven settings the edge gate rules, in id order.
const int s_aiEdge[] = {DB_ID_IMAGEEDGEBOTTOM,  DB_ID_IMAGEEDGEFILL,    DB_ID_IMAGEEDGEFILLALLSIDES,
                        DB_ID_IMAGEEDGEFILLALLSIZE, DB_ID_IMAGEEDGELEFT, DB_ID_IMAGEEDGERIGHT,
                        DB_ID_IMAGEEDGETOP};
// The order here fixes the order of the vectors from Widths: top, bottom, left, right. It differs
// from s_aiEdge, where top comes last, so expected values cannot be copied from one kind of vector
// to the other.
const int s_aiWidths[] = {DB_ID_IMAGEEDGETOP, DB_ID_IMAGEEDGEBOTTOM, DB_ID_IMAGEEDGELEFT, DB_ID_IMAGEEDGERIGHT};

// The result has one entry per setting in the order of s_aiEdge. In {1, 4, 1, 1, 1, 1, 1} the 4 is
// therefore the access of the fill itself, and the last 1 that of the top width.
std::vector<int> Accesses(int a_iBin) {
  std::vector<int> vec;
  for (int iId : s_aiEdge) vec.push_back(Access(iId, a_iBin));
  return vec;
}
std::vector<int> Widths(int a_iBin) {
  std::vector<int> vec;
  for (int iId : s_aiWidths) vec.push_back(Value(iId, a_iBin));
  return vec;
}

// Each test calls Configure first, with its own edit of the model if it needs one; that is why it
// is not done in a SetUp. The tests then prepare a state with SetCurrentLongSimple and make the
// change under test with Store.
class EdgeFill : public ::testing::Test {
 protected:
  // The ASSERT macros return from the function they stand in, so a helper using them has to return
  // void. A null edit leaves the edge model as it is.
  void Configure(void (*a_pfnEdit)(CDatabase&) = nullptr) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(rulesmodeledge::Configure(m_db.Db(), a_pfnEdit));
  }
  // Goes through the database's SetCurrentLong in window 0, so the store's status can be asserted
  // and the rules of dependent settings show their effect in the other values.
  EOSSTS Store(int a_iId, int a_iBin, int a_iValue) {
    return m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, a_iBin), a_iValue, false);
  }
  // An empty string means that no invariant was broken; otherwise the text ends up in the failure
  // message.
  std::string Invariants() { return DbRuleInvariants(m_db.Db(), 1, DB_ID_IMAGEEDGETOP); }
  DbTestDatabase m_db;
};

TEST(EdgeFillModels, TheEdgeGateHidesTheFamilyWhenTheModelPaintsNoFill) {
  struct Case {
    const char* szWhat;
    void (*pfnEdit)(CDatabase&);
    std::vector<int> vecFill;    // the fill's list
    std::vector<int> vecAccess;  // s_aiEdge, bin 2
  };
  const Case acase[] = {
      // The fill is none by default: the widths and all sides/size are disabled.
      {"every fill", nullptr, {NONE, WHITE, BLACK, AUTO, TEAR}, {1, 4, 1, 1, 1, 1, 1}},
      {"only none: all seven gone", rulesmodeledge::EdgeFillNoneOnly, {NONE}, {0, 0, 0, 0, 0, 0, 0}},
      {"no edgefill enumeration: the built-in list", rulesmodeledge::NoEdgeFill, {NONE, WHITE, BLACK, AUTO, TEAR},
       {1, 4, 1, 1, 1, 1, 1}},
  };
  // A new database for each case keeps one case's edit of the model out of the next.
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(rulesmodeledge::Configure(db.Db(), c.pfnEdit));
    std::vector<int> vecFill = Items(DB_ID_IMAGEEDGEFILL, BF);
    // Only the members of the list are compared, not the order in which the model enumerates them.
    // The expected lists must therefore be written in ascending order of value.
    std::sort(vecFill.begin(), vecFill.end());
    EXPECT_EQ(vecFill, c.vecFill);
    // The cast gives the braced list a single element type, which the range-for needs to deduce
    // it.
    for (int b : {BF, BR, CF, (int)DB_BIN_COLOR_REAR}) EXPECT_EQ(Accesses(b), c.vecAccess) << "bin " << b;
    // The border does not depend on the fill: automatic cropping allows it.
    EXPECT_EQ(Access(DB_ID_ADDBORDER, BF), DB_ACCESS_READWRITE);
    EXPECT_EQ(DbRuleInvariants(db.Db(), 1, DB_ID_IMAGEEDGETOP), "");
  }
}

TEST(EdgeFillModels, NoEdgeSettingIsSentWhenTheModelPaintsNoFill) {
  DbTestDatabase db;
  ASSERT_TRUE(rulesmodeledge::Configure(db.Db(), rulesmodeledge::EdgeFillNoneOnly));
  Recorder rec;
  ASSERT_EQ(db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), OS_STS_SUCCESS);
  const std::string strWindow = rulesmodeledge::WindowAdd(rec, BF);
  // Without this check an empty text, meaning no window was found, would let the search for edge
  // elements below pass for nothing.
  ASSERT_NE(strWindow, "");
  // The tag is left open on purpose: "<edgefill" also matches the width elements such as
  // "<edgefillleft>", so one search covers them as well as the fill.
  EXPECT_EQ(strWindow.find("<edgefill"), std::string::npos) << strWindow;
  EXPECT_EQ(rulesmodeledge::Element(strWindow, "addborder"), "false") << strWindow;
}

TEST_F(EdgeFill, TheWidthsRangeOverTheSheetWithinThePhysicalHeight) {
  Configure();
  // The height is read from the configured database instead of being written down, so the expected
  // maximum follows the model: the smaller of 40800 and this value. A height of 0 would make that
  // maximum 0, hence the assertion.
  const int iHeight = Value(DB_ID_PHYSICALHEIGHTADJUST);
  ASSERT_GT(iHeight, 0);
  struct Case {
    int iId;
    int iMax;
  };
  // The model's sheet is 14400 wide and 40800 high; the height widths stop
  // at the physical height.
  const Case acase[] = {{DB_ID_IMAGEEDGETOP, std::min(40800, iHeight)},
                        {DB_ID_IMAGEEDGEBOTTOM, std::min(40800, iHeight)},
                        {DB_ID_IMAGEEDGELEFT, 14400},
                        {DB_ID_IMAGEEDGERIGHT, 14400}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.iId);
    EXPECT_EQ(Range(c.iId, BF)->GetMin(), 0);
    EXPECT_EQ(Range(c.iId, BF)->GetMax(), c.iMax);
    // Widths move in steps of 12, so the values stored in these tests are multiples of it, for
    // example 600 = 50 * 12 and 14412 = 1201 * 12.
    EXPECT_EQ(Range(c.iId, BF)->GetStep(), 12);
    EXPECT_EQ(Value(c.iId, BF), 0);
  }
}

TEST_F(EdgeFill, AllSidesLetsTheTopWidthGovernItsBinOnly) {
  Configure();
  struct Case {
    const char* szWhat;
    int iFill, iAllSides;
    std::vector<int> vecAccess;  // top, bottom, left, right; all sides
  };
  // With white and all sides on, the top width keeps 4 like the switch while the three widths it
  // governs get 5. With all sides off every width has 4. Under none and automatic everything is 1
  // although all sides is on, so the fill is decided before the switch.
  const Case acase[] = {
      {"white, all sides", WHITE, T, {4, 5, 5, 5, 4}},
      {"black, each side its own", BLACK, F, {4, 4, 4, 4, 4}},
      {"none", NONE, T, {1, 1, 1, 1, 1}},
      {"automatic paints no band", AUTO, T, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // Both values are in place before any rule is looked at; the pass is then started from the
    // fill, as if the fill had just changed. Setting both in every case keeps the previous one
    // from showing through.
    Enum(DB_ID_IMAGEEDGEFILLALLSIDES, BF)->SetCurrentLongSimple(c.iAllSides);
    Enum(DB_ID_IMAGEEDGEFILL, BF)->SetCurrentLongSimple(c.iFill);
    m_db->FixCurrentAll(CDbDatum::Slot(0, DB_ID_IMAGEEDGEFILL, BF));
    EXPECT_EQ((std::vector<int>{Access(DB_ID_IMAGEEDGETOP, BF), Access(DB_ID_IMAGEEDGEBOTTOM, BF),
                                Access(DB_ID_IMAGEEDGELEFT, BF), Access(DB_ID_IMAGEEDGERIGHT, BF),
                                Access(DB_ID_IMAGEEDGEFILLALLSIDES, BF)}),
              c.vecAccess);
    EXPECT_EQ(Access(DB_ID_IMAGEEDGEFILLALLSIZE, BF), c.vecAccess[4]);
  }
  // White with all sides: a top width of 600 goes to the three others of
  // that bin only.
  Enum(DB_ID_IMAGEEDGEFILLALLSIDES, CF)->SetCurrentLongSimple(T);
  // The last case of the table left the fill automatic, under which the widths are disabled, so
  // white has to be stored before a width is.
  ASSERT_EQ(Store(DB_ID_IMAGEEDGEFILL, BF, WHITE), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_IMAGEEDGEFILLALLSIDES, BF, T), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_IMAGEEDGETOP, BF, 600), DB_STS_SUCCESS);
  EXPECT_EQ(Widths(BF), (std::vector<int>{600, 600, 600, 600}));
  // The colour front bin has all sides on too, yet stays at 0: the width is handed down inside the
  // bin it was stored in, not to every bin with the switch on.
  EXPECT_EQ(Widths(CF), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(Widths(BR), (std::vector<int>{0, 0, 0, 0}));
  // Each side its own: the top width stays alone.
  ASSERT_EQ(Store(DB_ID_IMAGEEDGEFILLALLSIDES, BF, F), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_IMAGEEDGETOP, BF, 1200), DB_STS_SUCCESS);
  // Switching all sides off does not restore earlier widths: the three others keep the 600 they
  // were handed, and only the top takes 1200.
  EXPECT_EQ(Widths(BF), (std::vector<int>{1200, 600, 600, 600}));
  EXPECT_EQ(Value(DB_ID_IMAGEEDGEFILLALLSIZE, BF), F) << "all size takes all sides' value";
  EXPECT_EQ(Invariants(), "");
}

TEST_F(EdgeFill, TurningAllSidesOnHandsTheTopWidthDownWithinEachRange) {
  Configure();
  ASSERT_EQ(Store(DB_ID_IMAGEEDGEFILL, BF, BLACK), DB_STS_SUCCESS);
  // All sides must be off first, so that the top width can be stored alone and the later store of
  // T is a real change.
  ASSERT_EQ(Store(DB_ID_IMAGEEDGEFILLALLSIDES, BF, F), DB_STS_SUCCESS);
  // A top width beyond the side widths' maximum (the sheet width) and the
  // bottom's (the physical height).
  Range(DB_ID_IMAGEEDGEBOTTOM, BF)->SetCurrent(0, 0, 12000, 12);
  ASSERT_EQ(Store(DB_ID_IMAGEEDGETOP, BF, 14412), DB_STS_SUCCESS);
  // No width is stored here; the switch itself triggers the copy. Each width is held to its own
  // maximum: 14412 becomes 12000 at the bottom and 14400, one step less, at the left and right,
  // while the top keeps 14412.
  ASSERT_EQ(Store(DB_ID_IMAGEEDGEFILLALLSIDES, BF, T), DB_STS_SUCCESS);
  EXPECT_EQ(Widths(BF), (std::vector<int>{14412, 12000, 14400, 14400}));
  EXPECT_EQ(Invariants(), "");
}

TEST_F(EdgeFill, AnAutomaticFillDropsToNoneWhenCroppingOrDeskewLeaveIt) {
  Configure();
  constexpr int AUTOMATIC = DB_ID_CROPPINGMODE_ENUM_AUTOMATIC, FIXED = DB_ID_CROPPINGMODE_ENUM_FIXED;
  struct Case {
    const char* szWhat;
    int iFill;
    int iId, iBin, iValue;  // the store
    int iFillAfter;
  };
  const Case acase[] = {
      {"fixed cropping in the bin", AUTO, DB_ID_CROPPINGMODE, BF, FIXED, NONE},
      {"with tear, deskew off", TEAR, DB_ID_AUTOMATICDESKEW, BF, F, NONE},
      {"fixed cropping in another bin", AUTO, DB_ID_CROPPINGMODE, CF, FIXED, AUTO},
      {"a white fill stays", WHITE, DB_ID_CROPPINGMODE, BF, FIXED, WHITE},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // A case leaves its cropping mode or deskew changed, so both bins used by the table go back to
    // automatic cropping with deskew on and writable. That is the state in which either automatic
    // fill may stand.
    for (int b : {BF, CF}) {
      Enum(DB_ID_CROPPINGMODE, b)->SetCurrentLongSimple(AUTOMATIC);
      Enum(DB_ID_AUTOMATICDESKEW, b)->SetCurrentLongSimple(T);
      Enum(DB_ID_AUTOMATICDESKEW, b)->SetAccessQuiet(DB_ACCESS_READWRITE);
    }
    // The fill is put in last, on top of a state that allows it, so that a drop to none can only
    // come from the store that follows.
    Enum(DB_ID_IMAGEEDGEFILL, BF)->SetCurrentLongSimple(c.iFill);
    ASSERT_EQ(Store(c.iId, c.iBin, c.iValue), DB_STS_SUCCESS);
    EXPECT_EQ(Value(DB_ID_IMAGEEDGEFILL, BF), c.iFillAfter);
  }
}

TEST_F(EdgeFill, AnAutomaticFillSwitchesDeskewOnAndAllowsTheBorder) {
  Configure();
  Enum(DB_ID_CROPPINGMODE, BF)->SetCurrentLongSimple(DB_ID_CROPPINGMODE_ENUM_RELATIVE);
  // The cropping mode was set without its rules, so the accesses are recomputed here. The two
  // assertions below confirm the starting point: relative cropping has disabled both the border
  // and deskew.
  m_db->FixAccessAll();
  // Deskew is set to false by hand after the access pass, so that the true found later must come
  // from storing the fill.
  Enum(DB_ID_AUTOMATICDESKEW, BF)->SetCurrentLongSimple(F);
  ASSERT_EQ(Access(DB_ID_ADDBORDER, BF), DB_ACCESS_DISABLED);
  ASSERT_EQ(Access(DB_ID_AUTOMATICDESKEW, BF), DB_ACCESS_DISABLED);
  ASSERT_EQ(Store(DB_ID_IMAGEEDGEFILL, BF, AUTO), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_AUTOMATICDESKEW, BF), T);
  EXPECT_EQ(Access(DB_ID_AUTOMATICDESKEW, BF), DB_ACCESS_READWRITE);
  EXPECT_EQ(Access(DB_ID_ADDBORDER, BF), DB_ACCESS_READWRITE);
  EXPECT_EQ(Value(DB_ID_AUTOMATICDESKEW, CF), T) << "the other bins are left alone";
}

TEST_F(EdgeFill, TheWidthsAreSentClippedToTheFeedersSheet) {
  Configure();
  ASSERT_EQ(Store(DB_ID_IMAGEEDGEFILL, BF, WHITE), DB_STS_SUCCESS);
  // All sides is off so that each width can hold its own value and the clipping of each can be
  // told apart.
  ASSERT_EQ(Store(DB_ID_IMAGEEDGEFILLALLSIDES, BF, F), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_IMAGEEDGELEFT, BF, 12000), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_IMAGEEDGERIGHT, BF, 600), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_IMAGEEDGETOP, BF, 9600), DB_STS_SUCCESS);
  // The sheet is made smaller only after the widths are stored. The left width of 12000 is then
  // sent as 10200 and the top width of 9600 as 8400, while 600 and 0 lie within the sheet and go
  // unchanged.
  m_db->ConfigRangeSetMax("sheetwidth", 10200, DB_CONFIGTARGET_ADF);
  m_db->ConfigRangeSetMax("sheetheight", 8400, DB_CONFIGTARGET_ADF);
  Recorder rec;
  ASSERT_EQ(m_db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), OS_STS_SUCCESS);
  const std::string strWindow = rulesmodeledge::WindowAdd(rec, BF);
  EXPECT_EQ(rulesmodeledge::Element(strWindow, "edgefill"), "white") << strWindow;
  EXPECT_EQ(rulesmodeledge::Element(strWindow, "edgefillleft"), "10200") << strWindow;
  EXPECT_EQ(rulesmodeledge::Element(strWindow, "edgefillright"), "600") << strWindow;
  EXPECT_EQ(rulesmodeledge::Element(strWindow, "edgefilltop"), "8400") << strWindow;
  EXPECT_EQ(rulesmodeledge::Element(strWindow, "edgefillbottom"), "0") << strWindow;
  EXPECT_EQ(Value(DB_ID_IMAGEEDGELEFT, BF), 12000) << "the stored value is kept";
  // The rear's fill is none: its widths are disabled and not sent.
  const std::string strRear = rulesmodeledge::WindowAdd(rec, BR);
  EXPECT_EQ(rulesmodeledge::Element(strRear, "edgefill"), "none") << strRear;
  EXPECT_EQ(strRear.find("<edgefillleft>"), std::string::npos) << strRear;
}

TEST_F(EdgeFill, TheBorderFollowsTheCroppingMode) {
  Configure();
  constexpr int FIXED = DB_ID_CROPPINGMODE_ENUM_FIXED, RELATIVE = DB_ID_CROPPINGMODE_ENUM_RELATIVE,
                LONGPAPER = DB_ID_CROPPINGMODE_ENUM_LONGPAPER, AUTOMATIC = DB_ID_CROPPINGMODE_ENUM_AUTOMATIC;
  struct Case {
    const char* szWhat;
    int iBin, iCropping;  // the store
    // These two are read from the front bitonal bin even when the store goes to the colour bin,
    // which is how the table tells a rule of one bin from one that reaches all.
    int iValue, iAccess;  // ADDBORDER of bin 2 after it
  };
  const Case acase[] = {
      {"relative: false and disabled", BF, RELATIVE, F, DB_ACCESS_DISABLED},
      {"fixed: readwrite, value kept", BF, FIXED, T, DB_ACCESS_READWRITE},
      {"relative in another bin: no change", CF, RELATIVE, T, DB_ACCESS_READWRITE},
      {"long paper in another bin reaches every bin", CF, LONGPAPER, F, DB_ACCESS_DISABLED},
      {"automatic: readwrite", BF, AUTOMATIC, T, DB_ACCESS_READWRITE},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    for (int b : {BF, CF}) Enum(DB_ID_CROPPINGMODE, b)->SetCurrentLongSimple(AUTOMATIC);
    // The border starts as true and writable in every case, after the cropping modes are reset. A
    // false or disabled border afterwards is thus the work of the store, and a kept true is
    // visible as such.
    Enum(DB_ID_ADDBORDER, BF)->SetCurrentLongSimple(T);
    Enum(DB_ID_ADDBORDER, BF)->SetAccessQuiet(DB_ACCESS_READWRITE);
    ASSERT_EQ(Store(DB_ID_CROPPINGMODE, c.iBin, c.iCropping), DB_STS_SUCCESS);
    EXPECT_EQ(Value(DB_ID_ADDBORDER, BF), c.iValue);
    EXPECT_EQ(Access(DB_ID_ADDBORDER, BF), c.iAccess);
  }
  // True under automatic cropping is sent as false in a preview.
  Enum(DB_ID_ADDBORDER, BF)->SetCurrentLongSimple(T);
  Recorder rec;
  ASSERT_EQ(m_db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), OS_STS_SUCCESS);
  EXPECT_EQ(rulesmodeledge::Element(rulesmodeledge::WindowAdd(rec, BF), "addborder"), "true");
  Enum(DB_ID_PREVIEWMODE)->SetCurrentLongSimple(DB_ID_PREVIEWMODE_ENUM_TRUE);
  // A second recorder keeps the preview's tasks apart from the first run's, whose windowadd for
  // the same bin carries "true".
  Recorder recPreview;
  ASSERT_EQ(m_db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &recPreview), OS_STS_SUCCESS);
  EXPECT_EQ(rulesmodeledge::Element(rulesmodeledge::WindowAdd(recPreview, BF), "addborder"), "false");
}

}  // namespace
