// The transport settings on the printing model SIMPRINT1: dual stacking
// (the switch, the choices it gates, the two ordered lengths), sleeve and
// split document, the feeder time-out, the jam response and the two
// counts with what they send to the scanner.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_printmodel.h"
#include "db_rulesmodel.h"
#include "db_taskrecorder.h"

namespace {

// Builds the printing model, often with one key or list word removed, and checks how the transport
// settings move with each other. A store goes through the database as a user's change would, while
// Pass brings in a value that a store might not allow and lets the rules react. Access() and
// Value() then read the result from the machine slots of window 0, which belong to the model built
// last. Where a setting ends up at the scanner, the setconfig task is recorded and its elements
// are read as text.
constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;
constexpr int HID = DB_ACCESS_HIDDEN;

int Access(int a_iId) { return (int)CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->GetAccess(); }
int Value(int a_iId) { return CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->GetCurrentLongNoCallback(); }
// The cast is unchecked: use it only for ids whose datum is a range.
CDbRange* Range(int a_iId) { return static_cast<CDbRange*>(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)); }
// Keeps the order of the ids given, so a whole group can be compared at once and a failure prints
// every access.
std::vector<int> Accesses(const std::vector<int>& a_vec) {
  std::vector<int> vec;
  for (int i : a_vec) vec.push_back(Access(i));
  return vec;
}

// The dual stacking settings, the switch first, then the choices, the
// patch types 10 to 15 and the two lengths.
const std::vector<int> kChoices = {DB_ID_DUALSTACKINGSTACK,       DB_ID_DUALSTACKINGLENGTHMODE,
                                   DB_ID_DUALSTACKINGMULTIFEED,   DB_ID_DUALSTACKINGPATCHTRANSFER,
                                   DB_ID_DUALSTACKINGPATCHTYPE1,  DB_ID_DUALSTACKINGPATCHTYPE2,
                                   DB_ID_DUALSTACKINGPATCHTYPE3,  DB_ID_DUALSTACKINGPATCHTYPE4,
                                   DB_ID_DUALSTACKINGPATCHTYPE6};
// Kept apart from the other choices because a model key of its own decides about them: without it
// these are gone while the rest stays.
const std::vector<int> kHighPatches = {DB_ID_DUALSTACKINGPATCHTYPE10, DB_ID_DUALSTACKINGPATCHTYPE11,
                                       DB_ID_DUALSTACKINGPATCHTYPE12, DB_ID_DUALSTACKINGPATCHTYPE13,
                                       DB_ID_DUALSTACKINGPATCHTYPE14, DB_ID_DUALSTACKINGPATCHTYPE15};

}  // namespace

TEST(Transport, DualStackingSettingsFollowTheModelsKeys) {
  const struct {
    // Null deletes nothing and stands for the full model.
    const char* szDeleted;
    int iSwitch, iChoices, iHigh;
  } acase[] = {{nullptr, RW, DIS, DIS},
               {"dualstackingpatchtype10thru15", RW, DIS, 0},
               {"dualstacking", 0, 0, 0}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szDeleted ? c.szDeleted : "full model");
    PrintModel m(Without(c.szDeleted));
    ASSERT_TRUE(m.blOk);
    EXPECT_EQ(Access(DB_ID_DUALSTACKINGENABLED), c.iSwitch);
    // While the switch is off its choices are disabled. Without the "dualstacking" key they are
    // gone altogether, which is access 0.
    EXPECT_EQ(Accesses(kChoices), std::vector<int>(kChoices.size(), c.iChoices));
    EXPECT_EQ(Accesses(kHighPatches), std::vector<int>(kHighPatches.size(), c.iHigh));
    // Off, the first length is disabled and the second hidden (not between).
    const int iLength = c.iSwitch ? DIS : 0, iSecond = c.iSwitch ? HID : 0;
    EXPECT_EQ(Accesses({DB_ID_DUALSTACKINGLENGTH1, DB_ID_DUALSTACKINGLENGTH2}),
              (std::vector<int>{iLength, iSecond}));
  }
}

TEST(Transport, TheSwitchAndTheLengthModeOpenTheLengths) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  // The switch goes first, as the length mode is disabled until it is on.
  ASSERT_EQ(m.Store(DB_ID_DUALSTACKINGENABLED, DB_ID_DUALSTACKINGENABLED_ENUM_TRUE), DB_STS_SUCCESS);
  EXPECT_EQ(Accesses(kChoices), std::vector<int>(kChoices.size(), RW));
  EXPECT_EQ(Accesses(kHighPatches), std::vector<int>(kHighPatches.size(), RW));
  const struct {
    int iMode, iFirst, iSecond;
  } acase[] = {{DB_ID_DUALSTACKINGLENGTHMODE_ENUM_NONE, DIS, HID},
               {DB_ID_DUALSTACKINGLENGTHMODE_ENUM_LESSTHAN, RW, HID},
               {DB_ID_DUALSTACKINGLENGTHMODE_ENUM_GREATERTHAN, RW, HID},
               {DB_ID_DUALSTACKINGLENGTHMODE_ENUM_BETWEEN, RW, RW}};
  // The order matters after the loop: the last case leaves the mode at between, which the check
  // with the switch off starts from.
  for (const auto& c : acase) {
    SCOPED_TRACE(c.iMode);
    ASSERT_EQ(m.Store(DB_ID_DUALSTACKINGLENGTHMODE, c.iMode), DB_STS_SUCCESS);
    EXPECT_EQ(Accesses({DB_ID_DUALSTACKINGLENGTH1, DB_ID_DUALSTACKINGLENGTH2}),
              (std::vector<int>{c.iFirst, c.iSecond}));
  }
  // Between, but switched off: both lengths disabled.
  ASSERT_EQ(m.Store(DB_ID_DUALSTACKINGENABLED, DB_ID_DUALSTACKINGENABLED_ENUM_FALSE), DB_STS_SUCCESS);
  // The second length is disabled and not hidden as in the full model's initial state, because the
  // mode still says between. The mode decides whether it is shown, the switch whether it can be
  // changed.
  EXPECT_EQ(Accesses({DB_ID_DUALSTACKINGLENGTH1, DB_ID_DUALSTACKINGLENGTH2}), (std::vector<int>{DIS, DIS}));
  EXPECT_EQ(Accesses(kChoices), std::vector<int>(kChoices.size(), DIS));
}

TEST(Transport, TheDualStackingLengthsStayOrdered) {
  // The model's ranges: first 1200-20400, second 1200-40800.
  const struct {
    int iFirst, iSecond;  // the start
    int iMoved, iTo;      // the store
    int iFirstAfter, iSecondAfter;
  } acase[] = {
      {6000, 9000, DB_ID_DUALSTACKINGLENGTH2, 3000, 3000, 3000},    // the second pulls the first down
      {6000, 9000, DB_ID_DUALSTACKINGLENGTH1, 12000, 12000, 12000}, // the first pushes the second up
      {6000, 9000, DB_ID_DUALSTACKINGLENGTH2, 7200, 6000, 7200},    // still ordered: nothing follows
      {3000, 30000, DB_ID_DUALSTACKINGLENGTH1, 2400, 2400, 30000},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.iTo);
    PrintModel m;
    ASSERT_TRUE(m.blOk);
    // Both lengths must be writable for the stores below, and the second one is so only with the
    // switch on and the mode at between.
    m.DualStackingBetween();
    // The second length is stored first so that the start is reached without either length moving
    // the other. With 6000 and 9000, the first still stands at its default 1200 when 9000 arrives,
    // and 6000 is then below 9000.
    ASSERT_EQ(m.Store(DB_ID_DUALSTACKINGLENGTH2, c.iSecond), DB_STS_SUCCESS);
    ASSERT_EQ(m.Store(DB_ID_DUALSTACKINGLENGTH1, c.iFirst), DB_STS_SUCCESS);
    // The length being stored wins and the other follows only if the order would break. Moving the
    // second from 9000 to 3000 takes the first from 6000 to 3000, while 7200 is still above 6000
    // and moves nothing.
    ASSERT_EQ(m.Store(c.iMoved, c.iTo), DB_STS_SUCCESS);
    EXPECT_EQ(Value(DB_ID_DUALSTACKINGLENGTH1), c.iFirstAfter);
    EXPECT_EQ(Value(DB_ID_DUALSTACKINGLENGTH2), c.iSecondAfter);
  }
}

TEST(Transport, ASecondLengthOutsideTheFirstsRangeLeavesTheFirst) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  m.DualStackingBetween();
  ASSERT_EQ(m.Store(DB_ID_DUALSTACKINGLENGTH2, 30000), DB_STS_SUCCESS);
  // This is the top of the first length's range, so a change to 1200 below can only come from the
  // second length pulling it down.
  ASSERT_EQ(m.Store(DB_ID_DUALSTACKINGLENGTH1, 20400), DB_STS_SUCCESS);
  // 1200 is the second's minimum and the first's: the first follows.
  m.Pass(DB_ID_DUALSTACKINGLENGTH2, 1200);
  EXPECT_EQ(Value(DB_ID_DUALSTACKINGLENGTH1), 1200);
  // Below the first's minimum (a value only a pass can bring): it stays.
  m.Pass(DB_ID_DUALSTACKINGLENGTH2, 600);
  // 600 lies under the first length's minimum of 1200, so following would put it outside its own
  // range. Staying in range goes before keeping the two in order.
  EXPECT_EQ(Value(DB_ID_DUALSTACKINGLENGTH1), 1200);
}

TEST(Transport, ALengthTakesTheModelsRangeOnlyWithBothEnds) {
  const struct {
    const char* szDeleted;
    // Without the minimum the configured maximum of 20400 is not used either: the built-in 0 to
    // 40800 applies as a whole, and the default goes back to 0 with it.
    int iMin, iMax, iDefault;
  } acase[] = {{nullptr, 1200, 20400, 1200}, {"dualstackinglength1_rangemin", 0, 40800, 0}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szDeleted ? c.szDeleted : "both ends");
    PrintModel m(Without(c.szDeleted));
    ASSERT_TRUE(m.blOk);
    EXPECT_EQ(Range(DB_ID_DUALSTACKINGLENGTH1)->GetMin(), c.iMin);
    EXPECT_EQ(Range(DB_ID_DUALSTACKINGLENGTH1)->GetMax(), c.iMax);
    EXPECT_EQ(Range(DB_ID_DUALSTACKINGLENGTH1)->GetDefaultLong(), c.iDefault);
  }
}

TEST(Transport, TheSleeveFollowsTheInputDocument) {
  const struct {
    int iSleeve, iDocument;
    bool blOffered;  // the model offers the one-sided sleeve
    int iAfter;
  } acase[] = {
      {DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED, DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, true,
       DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT},
      {DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED, DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR, true,
       DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDREAR},
      {DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED, DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, false,
       DB_ID_SLEEVEDOCUMENT_ENUM_NONE},  // back to its default
      {DB_ID_SLEEVEDOCUMENT_ENUM_NONE, DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR, true, DB_ID_SLEEVEDOCUMENT_ENUM_NONE},
      {DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED, DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED, true,
       DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(testing::Message() << c.iSleeve << " " << c.iDocument << " " << c.blOffered);
    PrintModel m([&](CDatabase& a_db) {
      // Only the front word is removed, so a two-sided sleeve has no one-sided front value to move
      // to and falls back to none.
      if (!c.blOffered) a_db.ConfigEnumDelete("sleevedocument", "onesidedfront", DB_CONFIGTARGET_COMMON);
    });
    ASSERT_TRUE(m.blOk);
    ASSERT_EQ(m.Store(DB_ID_SLEEVEDOCUMENT, c.iSleeve), DB_STS_SUCCESS);
    // The document is the setting that changed, so the sleeve adapts to it. A sleeve of none stays
    // none, and a two-sided one stays as it is under a two-sided document.
    m.Pass(DB_ID_INPUTDOCUMENT, c.iDocument);
    EXPECT_EQ(Value(DB_ID_SLEEVEDOCUMENT), c.iAfter);
  }
}

TEST(Transport, AFoldedSleeveGivesWayToAnOptionSwitchedOn) {
  const struct {
    int iId, iValue;
    const char* szLog;
  } acase[] = {
      {DB_ID_SIDESDIFFERENT, DB_ID_SIDESDIFFERENT_ENUM_TRUE, "Sleeve cannot be 'FOLDED' when SidesDifferent is TRUE"},
      {DB_ID_SLEEVEMULTIDOCLOCATE, DB_ID_SLEEVEMULTIDOCLOCATE_ENUM_ON,
       "Sleeve cannot be 'FOLDED' when SLEEVE MUDL is TRUE"},
      {DB_ID_SPLITDOCUMENTCOUNT, DB_ID_SPLITDOCUMENTCOUNT_ENUM_INTOTWOIMAGES,
       "Sleeve cannot be 'FOLDED' when SplitDocument is On"},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szLog);
    PrintModel m;
    ASSERT_TRUE(m.blOk);
    m.db.Services().Log();
    // The sleeve is folded before the option comes on. The option is then the latest change, and
    // the older choice, the sleeve, gives way to it.
    ASSERT_EQ(m.Store(DB_ID_SLEEVEDOCUMENT, DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED), DB_STS_SUCCESS);
    // The option is writable (multi-document locate only for a sleeve that
    // allows it; the pass brings the value as a store would).
    CDbDatum::Slot(0, c.iId, DB_BIN_MACHINE)->SetAccess(DB_ACCESS_READWRITE);
    m.Pass(c.iId, c.iValue);
    EXPECT_EQ(Value(DB_ID_SLEEVEDOCUMENT), DB_ID_SLEEVEDOCUMENT_ENUM_NONE);
  }
}

TEST(Transport, MultiDocumentLocateNeedsASleeveThatHoldsSeveral) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  // All cases run on one model, so their order counts. The two sleeves that disable locate come
  // first, while it is still off. Each later one stores it on, and so it is on when the flatbed
  // pass after the loop has to turn it off.
  const struct {
    int iSleeve, iAccess;
  } acase[] = {{DB_ID_SLEEVEDOCUMENT_ENUM_NONE, DIS},          {DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED, DIS},
               {DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED, RW},       {DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT, RW},
               {DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDREAR, RW}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.iSleeve);
    ASSERT_EQ(m.Store(DB_ID_SLEEVEDOCUMENT, c.iSleeve), DB_STS_SUCCESS);
    EXPECT_EQ(Access(DB_ID_SLEEVEMULTIDOCLOCATE), c.iAccess);
    if (c.iAccess == RW) {
      ASSERT_EQ(m.Store(DB_ID_SLEEVEMULTIDOCLOCATE, DB_ID_SLEEVEMULTIDOCLOCATE_ENUM_ON), DB_STS_SUCCESS);
    } else {
      EXPECT_EQ(Value(DB_ID_SLEEVEMULTIDOCLOCATE), DB_ID_SLEEVEMULTIDOCLOCATE_ENUM_OFF);
    }
  }
  // The flatbed: the sleeve readwritedisabled, locate off and disabled.
  m.Pass(DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_FLATBED);
  // The sleeve itself stays visible on the flatbed, while locate is fully disabled and loses its
  // value as well.
  EXPECT_EQ(Access(DB_ID_SLEEVEDOCUMENT), DB_ACCESS_READWRITEDISABLED);
  EXPECT_EQ(Access(DB_ID_SLEEVEMULTIDOCLOCATE), DIS);
  EXPECT_EQ(Value(DB_ID_SLEEVEMULTIDOCLOCATE), DB_ID_SLEEVEMULTIDOCLOCATE_ENUM_OFF);
}

TEST(Transport, ImageMergePatchTogglingAndAFoldedSleeveDisableSplitting) {
  const struct {
    int iId, iValue;
  } acase[] = {{DB_ID_IMAGEMERGE, DB_ID_IMAGEMERGE_ENUM_FRONTONTOP},
               {DB_ID_TOGGLEPATCH, DB_ID_TOGGLEPATCH_ENUM_BOTHSIDES},
               {DB_ID_SLEEVEDOCUMENT, DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.iId);
    PrintModel m;
    ASSERT_TRUE(m.blOk);
    // Splitting is writable to begin with, so the access after the pass is the work of the option
    // brought in. A new model for each case keeps the three options apart.
    EXPECT_EQ(Access(DB_ID_SPLITDOCUMENTCOUNT), RW);
    // Sets the access by hand so that the outcome does not depend on whether the model leaves this
    // option writable.
    CDbDatum::Slot(0, c.iId, DB_BIN_MACHINE)->SetAccess(DB_ACCESS_READWRITE);
    m.Pass(c.iId, c.iValue);
    EXPECT_EQ(Access(DB_ID_SPLITDOCUMENTCOUNT), DB_ACCESS_READWRITEDISABLED);
  }
}

TEST(Transport, TheSplitLengthsFollowTheCountTheModeAndTheSheet) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  // Without a split there is no length to choose, so the mode and the first length are disabled
  // and the second is hidden.
  EXPECT_EQ(Accesses({DB_ID_SPLITDOCUMENTLENGTHMODE, DB_ID_SPLITDOCUMENTLENGTH1, DB_ID_SPLITDOCUMENTLENGTH2}),
            (std::vector<int>{DIS, DIS, HID}));
  // The count opens the mode, and the mode at between opens the second length, so the stores have
  // to come in this order.
  ASSERT_EQ(m.Store(DB_ID_SPLITDOCUMENTCOUNT, DB_ID_SPLITDOCUMENTCOUNT_ENUM_INTOTWOIMAGES), DB_STS_SUCCESS);
  ASSERT_EQ(m.Store(DB_ID_SPLITDOCUMENTLENGTHMODE, DB_ID_SPLITDOCUMENTLENGTHMODE_ENUM_BETWEEN), DB_STS_SUCCESS);
  EXPECT_EQ(Accesses({DB_ID_SPLITDOCUMENTLENGTHMODE, DB_ID_SPLITDOCUMENTLENGTH1, DB_ID_SPLITDOCUMENTLENGTH2}),
            (std::vector<int>{RW, RW, RW}));
  ASSERT_EQ(m.Store(DB_ID_SPLITDOCUMENTLENGTH2, 12000), DB_STS_SUCCESS);
  // The first length passes the second, 24000 over 12000, and takes it along.
  ASSERT_EQ(m.Store(DB_ID_SPLITDOCUMENTLENGTH1, 24000), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_SPLITDOCUMENTLENGTH2), 24000);  // pushed up
  ASSERT_EQ(m.Store(DB_ID_SPLITDOCUMENTLENGTH2, 6000), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_SPLITDOCUMENTLENGTH1), 6000);  // pulled down
  // A shorter physical sheet limits both lengths.
  CDbDatum* pHeight = CDbDatum::Slot(0, DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE);
  ASSERT_NE(pHeight, nullptr);
  // Made writable by hand before the pass, so that the sheet height counts whatever access the
  // model gave it.
  pHeight->SetAccess(DB_ACCESS_READWRITE);
  m.Pass(DB_ID_PHYSICALHEIGHTADJUST, 13200);
  // Both lengths stand at 6000 by now, so the new maximum of 13200 narrows their ranges without
  // touching their values.
  EXPECT_EQ(Range(DB_ID_SPLITDOCUMENTLENGTH1)->GetMax(), 13200);
  EXPECT_EQ(Range(DB_ID_SPLITDOCUMENTLENGTH2)->GetMax(), 13200);
}

TEST(Transport, OneEndOfTheSplitRangeIsEnough) {
  const struct {
    const char* szDeleted;
    int iMax;  // a missing end keeps the built-in one, within the sheet (36000)
  } acase[] = {{"splitdocumentlength_rangemax", 36000}, {"splitdocumentlength_rangemin", 30000}, {nullptr, 30000}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szDeleted ? c.szDeleted : "both ends");
    PrintModel m([&](CDatabase& a_db) {
      // The model's range, narrower than the built-in one.
      a_db.ConfigRangeSetMin("splitdocumentlength", 1200, DB_CONFIGTARGET_COMMON);
      a_db.ConfigRangeSetMax("splitdocumentlength", 30000, DB_CONFIGTARGET_COMMON);
      // Both ends are set first and one is then deleted, so exactly one is missing whatever the
      // model had before.
      if (c.szDeleted) a_db.ConfigDelete(c.szDeleted, DB_CONFIGTARGET_COMMON);
    });
    ASSERT_TRUE(m.blOk);
    // The expected minimum is 0 only in the case whose minimum was deleted, the one with a deleted
    // key and a maximum of 30000. Unlike the dual stacking lengths, the end that is left still
    // counts: without the maximum the minimum stays 1200.
    EXPECT_EQ(Range(DB_ID_SPLITDOCUMENTLENGTH1)->GetMin(), c.szDeleted && c.iMax == 30000 ? 0 : 1200);
    EXPECT_EQ(Range(DB_ID_SPLITDOCUMENTLENGTH2)->GetMax(), c.iMax);
  }
}

namespace {

// The text of one element of a recorded task, "" without it.
std::string Element(const std::string& a_strTask, const std::string& a_strName) {
  // The closing bracket is part of the search, so "adftimeout" does not match the opening tag of
  // "adftimeoutfirstpage". A tag with attributes is not found.
  const size_t sizetOpen = a_strTask.find("<" + a_strName + ">");
  if (sizetOpen == std::string::npos) return "";
  // Skips the name and its two brackets: for "adftimeout" that is 10 + 2 = 12 characters. The text
  // then runs to the next opening bracket.
  const size_t sizetText = sizetOpen + a_strName.size() + 2;
  return a_strTask.substr(sizetText, a_strTask.find('<', sizetText) - sizetText);
}
// Tells an element that was not sent from one sent empty, as Element() returns "" for both.
bool Has(const std::string& a_strTask, const std::string& a_strName) {
  return a_strTask.find("<" + a_strName + ">") != std::string::npos;
}

// The setconfig task MakeXmlAll sends.
std::string SetConfig(PrintModel& a_m) {
  Recorder rec;
  // These are EXPECT and not ASSERT because the function returns a value, and a fatal assertion
  // needs a void function.
  EXPECT_EQ(a_m.db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), OS_STS_SUCCESS);
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));
  const std::string* pstr = rec.Find("setconfig");
  // Returns a copy, as the recorder ends with this call. Without a setconfig task the text is
  // empty and each element reads as missing.
  return pstr ? *pstr : "";
}

}  // namespace

TEST(Transport, TheFeederTimeOutWaitsForTheFirstPageOnlyWhereItMust) {
  const struct {
    int iSource, iDocument;
    bool blLearning;
    // Only the first case gives 0, with the combined source, a two-sided document and the state
    // not set. Each of the others changes one of these three and gets the ordinary 20.
    const char* szFirstPage;
  } acase[] = {
      {DB_ID_PAPERSOURCE_ENUM_ADFFLATBED, DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED, false, "0"},
      {DB_ID_PAPERSOURCE_ENUM_ADFFLATBED, DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR, false, "20"},
      {DB_ID_PAPERSOURCE_ENUM_ADFFLATBED, DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED, true, "20"},
      {DB_ID_PAPERSOURCE_ENUM_ADF, DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED, false, "20"},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(testing::Message() << c.iSource << " " << c.iDocument << " " << c.blLearning);
    PrintModel m;
    ASSERT_TRUE(m.blOk);
    EXPECT_EQ(Accesses({DB_ID_TRANSPORTTIMEOUT, DB_ID_TRANSPORTTIMEOUTRESPONSE}), (std::vector<int>{DIS, DIS}));
    // The time-out and its response are disabled until this switch is on, so the 20 can only be
    // stored after it.
    ASSERT_EQ(m.Store(DB_ID_ADFTIMEOUTENABLED, DB_ID_ADFTIMEOUTENABLED_ENUM_TRUE), DB_STS_SUCCESS);
    EXPECT_EQ(Accesses({DB_ID_TRANSPORTTIMEOUT, DB_ID_TRANSPORTTIMEOUTRESPONSE}), (std::vector<int>{RW, RW}));
    ASSERT_EQ(m.Store(DB_ID_TRANSPORTTIMEOUT, 20), DB_STS_SUCCESS);
    // The sources the model lacks are set as a pass would bring them.
    m.Pass(DB_ID_PAPERSOURCE, c.iSource);
    m.Pass(DB_ID_INPUTDOCUMENT, c.iDocument);
    // The state is static and outlives the model, so it is set just before the task is made and
    // cleared right after, or the next case would start with it.
    if (c.blLearning) CDbDatum::SetDbState((EDBSTATE)12);
    const std::string strTask = SetConfig(m);
    CDbDatum::ClearDbState((EDBSTATE)12);
    EXPECT_EQ(Element(strTask, "adftimeout"), "20");
    EXPECT_EQ(Element(strTask, "adftimeoutfirstpage"), c.szFirstPage);
  }
}

TEST(Transport, TheResponsesFollowTheModelsLists) {
  {
    PrintModel m;  // the model lists "endofjob" before "stopfeeder"
    ASSERT_TRUE(m.blOk);
    EXPECT_EQ(rulesmodel::Items(DB_ID_PAPERJAMRESPONSE),
              (std::vector<int>{DB_ID_PAPERJAMRESPONSE_ENUM_ENDOFJOB, DB_ID_PAPERJAMRESPONSE_ENUM_STOPFEEDER}));
    EXPECT_EQ(Access(DB_ID_PAPERJAMRESPONSE), RW);
    // The list now begins with the end of job, but the current value does not move to the first
    // item as long as the list still contains it.
    EXPECT_EQ(Value(DB_ID_PAPERJAMRESPONSE), DB_ID_PAPERJAMRESPONSE_ENUM_STOPFEEDER);  // still an item
  }
  {
    PrintModel m(WithoutEnum("paperjamresponse"));
    ASSERT_TRUE(m.blOk);
    // A missing list takes the jam response away, whereas the time-out response below falls back
    // to its three built-in items.
    EXPECT_EQ(Access(DB_ID_PAPERJAMRESPONSE), 0);
  }
  {
    // Without its list the time-out response keeps the built-in one, writable.
    PrintModel m(WithoutEnum("adftimeoutresponse"));
    ASSERT_TRUE(m.blOk);
    EXPECT_EQ(rulesmodel::Items(DB_ID_TRANSPORTTIMEOUTRESPONSE).size(), 3u);
    ASSERT_EQ(m.Store(DB_ID_ADFTIMEOUTENABLED, DB_ID_ADFTIMEOUTENABLED_ENUM_TRUE), DB_STS_SUCCESS);
    EXPECT_EQ(Access(DB_ID_TRANSPORTTIMEOUTRESPONSE), RW);
  }
}

TEST(Transport, TheCountsExcludeEachOtherAndTheFlatbedLimitsThem) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  ASSERT_EQ(m.Store(DB_ID_XFERCOUNT, 4), DB_STS_SUCCESS);
  // The count stored last wins and sets the other to 0, in both directions: 4 images give way to 3
  // pages, and those to 4 images again.
  ASSERT_EQ(m.Store(DB_ID_PAGECOUNT, 3), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_XFERCOUNT), 0);
  ASSERT_EQ(m.Store(DB_ID_XFERCOUNT, 4), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_PAGECOUNT), 0);
  ASSERT_EQ(m.Store(DB_ID_PAGECOUNT, 3), DB_STS_SUCCESS);
  m.Pass(DB_ID_BATCHCOUNTENABLED, DB_ID_BATCHCOUNTENABLED_ENUM_TRUE);
  // Turning batch counting on also clears a page count, here the 3 stored just before.
  EXPECT_EQ(Value(DB_ID_PAGECOUNT), 0);
  ASSERT_EQ(m.Store(DB_ID_PAGECOUNT, 5), DB_STS_SUCCESS);
  // Storing 0 sets no image limit, so the page count keeps its 5, and it is this 5 that the
  // flatbed pass disables.
  ASSERT_EQ(m.Store(DB_ID_XFERCOUNT, 0), DB_STS_SUCCESS);
  m.Pass(DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_FLATBED);
  EXPECT_EQ(Accesses({DB_ID_PAGECOUNT, DB_ID_XFERCOUNT}), (std::vector<int>{DIS, RW}));
  // A count of 1 stays writable on the flatbed; so does any with ForceRepeatPlaten.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_REPEATPLATEN, "1");
  // The same source is passed again because the access changes only when the rules run, not when
  // the configuration does.
  m.Pass(DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_FLATBED);
  EXPECT_EQ(Access(DB_ID_PAGECOUNT), RW);
  // The configuration object is global, so the override is turned off again before the image count
  // is tried and before other tests run.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_REPEATPLATEN, "0");
  // Set directly, since a store would clear the page count. Too high a count leaves the image
  // count shown but not writable, where the page count is disabled.
  CDbDatum::Slot(0, DB_ID_XFERCOUNT, DB_BIN_MACHINE)->SetCurrentLongSimple(6);
  m.Pass(DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_FLATBED);
  EXPECT_EQ(Access(DB_ID_XFERCOUNT), DB_ACCESS_READWRITEDISABLED);
}

TEST(Transport, TheCountsTellTheScannerTheLimit) {
  const struct {
    bool blSheetCount;       // the model counts sheets
    const char* szForced;    // ForceSheetCount
    int iPages;
    const char* szSheets;    // "" when not sent
    // With sheet counting the limit goes out as sheets and the image count is 0. A forced count
    // replaces the page count, 7 over 3, and applies even when no pages are set. Without sheet
    // counting, pages become images: 3 pages on two sides give 6.
    const char* szImages;
  } acase[] = {
      {true, nullptr, 3, "3", "0"},
      {true, "7", 0, "7", "0"},
      {true, "7", 3, "7", "0"},
      {false, nullptr, 3, "", "6"},  // three pages, both sides
      {false, nullptr, 0, "", "0"},  // no limit: the image count's own value
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(testing::Message() << c.blSheetCount << " " << (c.szForced ? c.szForced : "-") << " " << c.iPages);
    PrintModel m([&](CDatabase& a_db) {
      // The key is added or removed in every case, so the result does not depend on what the model
      // brings.
      if (c.blSheetCount) a_db.ConfigAdd("sheetcount", DB_CONFIGTARGET_COMMON);
      else a_db.ConfigDelete("sheetcount", DB_CONFIGTARGET_COMMON);
    });
    ASSERT_TRUE(m.blOk);
    DbDriverKeys keys;
    keys.Set(1026, c.szForced);
    // The image count is cleared first. Stored after the page count, an image limit would reset
    // it.
    ASSERT_EQ(m.Store(DB_ID_XFERCOUNT, 0), DB_STS_SUCCESS);
    ASSERT_EQ(m.Store(DB_ID_PAGECOUNT, c.iPages), DB_STS_SUCCESS);
    const std::string strTask = SetConfig(m);
    EXPECT_EQ(Element(strTask, "sheetcount"), c.szSheets);
    EXPECT_EQ(Has(strTask, "sheetcount"), c.szSheets[0] != 0);
    EXPECT_EQ(Element(strTask, "imagecount"), c.szImages);
  }
}

TEST(Transport, InPreviewTheImageCountIsTheEnabledCameras) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  m.Pass(DB_ID_PREVIEWMODE, DB_ID_PREVIEWMODE_ENUM_TRUE);
  // The access is set after the pass and before the task is made, so that the rules just run
  // cannot change it again.
  CDbDatum::Slot(0, DB_ID_PREVIEWMODE, DB_BIN_MACHINE)->SetAccess(DB_ACCESS_READWRITE);
  Recorder rec;
  ASSERT_EQ(m.db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), OS_STS_SUCCESS);
  const std::string* pstr = rec.Find("setconfig");
  ASSERT_NE(pstr, nullptr);
  // The expected number is read from the database and not written here, so the test holds for
  // whatever cameras the model enables.
  EXPECT_EQ(Element(*pstr, "imagecount"), std::to_string(m.db->GetNumCameraEnable()));
}
