// The shared rule helpers on the configured simulated model: the modified
// object (window copies included), gates, configured lists and ranges,
// window copy, dependent access, refusal, preview substitution and own
// element; and a profile replay over several windows.
#include <gtest/gtest.h>

#include <string>

#include "db_ruleinvariants.h"
#include "db_rules.h"
#include "db_rulesmodel.h"
#include "db_taskrecorder.h"
#include "db_testdb.h"
#include "os_cosxmltask.h"

using namespace rulesmodel;

namespace {

// Every test in this fixture gets a freshly loaded database, configured for three windows before
// its body runs. The settings are reached through the static CDbDatum::Slot with a window, an id
// and a bin, so a test needs no handle on the fixture's database to read or change them. Some
// tests call one rule helper on one datum and look at the access or value it leaves. Others store
// a value or replay the profile through the database, let the rules react, and then check the
// invariants or the XML made for the device.
class Rules : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a database
    // that did not load or configure.
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    DbRulesModel model;
    // Windows 0, 1 and 2 are in use. The tests rely on that: 2 is the last copy the rules fill,
    // and slot 3 stands for a window not in use.
    model.iWindows = 3;
    ASSERT_TRUE(DbRulesConfigure(m_db.Db(), model));
  }
  DbTestDatabase m_db;
};

TEST_F(Rules, TheModifiedObjectIsReadThroughItsDatumAlsoForAWindowCopy) {
  DbModified m;
  // With nothing marked as modified the helper answers false and its datum pointer is null.
  EXPECT_FALSE(DbRuleModified(&m));
  EXPECT_EQ(m.pdbdatum, nullptr);
  CDbDatum* pCopy = CDbDatum::Slot(2, DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT);
  ASSERT_NE(pCopy, nullptr);
  ASSERT_EQ(pCopy->GetWindow(), 2);
  pCopy->SetModified();
  ASSERT_TRUE(DbRuleModified(&m));
  // The call is static, so the mark belongs to the class and not to this test's database. The
  // struct is already filled, which lets the mark go before the checks.
  CDbDatum::ClearModified();
  EXPECT_EQ(m.pdbdatum, pCopy);
  EXPECT_EQ(m.iId, DB_ID_CAMERAENABLE);
  EXPECT_EQ(m.iBin, DB_BIN_COLOR_FRONT);
  EXPECT_EQ(m.iWindow, 2);
  // The datum was only marked and never given a value, so the helper reports the camera's current
  // value, still off.
  EXPECT_EQ(m.iValue, DB_ID_CAMERAENABLE_ENUM_FALSE);
}

TEST_F(Rules, AStoreInACopyRunsThePassWithTheCopyAsTheModifiedObject) {
  // The window-2 colour front camera on: validated for window 2 (base rule
  // only), stored, and every rule reacts to the copy.
  CDbDatum* pCopy = CDbDatum::Slot(2, DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT);
  ASSERT_EQ(m_db->SetCurrentLong(pCopy, DB_ID_CAMERAENABLE_ENUM_TRUE, false), DB_STS_SUCCESS);
  EXPECT_EQ(CameraValue(2, DB_BIN_COLOR_FRONT), DB_ID_CAMERAENABLE_ENUM_TRUE);
  // The same bin of window 0 stays off: a store in a copy does not write back to the base window.
  EXPECT_EQ(CameraValue(0, DB_BIN_COLOR_FRONT), DB_ID_CAMERAENABLE_ENUM_FALSE);
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_CAMERAENABLE, DB_ID_CAMERAENABLE), "");
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_INPUTDOCUMENT, DB_ID_INPUTDOCUMENT), "");
}

TEST_F(Rules, AProfileReplayOverThreeWindowsKeepsEveryInvariant) {
  // Only window 1 gets a camera before the replay. Window 2 stays all off, which lets the checks
  // below tell a window with one side on from a window with none.
  SetCameras(1, {DB_ID_CAMERAENABLE_ENUM_TRUE, DB_ID_CAMERAENABLE_ENUM_FALSE, DB_ID_CAMERAENABLE_ENUM_FALSE,
                 DB_ID_CAMERAENABLE_ENUM_FALSE});
  ASSERT_EQ(m_db->ProfileReset(false), DB_STS_SUCCESS);
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_CAMERAENABLE, DB_ID_CAMERAENABLE), "");
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_INPUTDOCUMENT, DB_ID_INPUTDOCUMENT), "");
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_WINDOW, DB_ID_WINDOWBIN), "");
  // The copies keep their cameras (the built-in profile describes window
  // 0 only), and the replayed two-sided document adds the other side.
  EXPECT_EQ(Cameras(1), (std::vector<int>{DB_ID_CAMERAENABLE_ENUM_TRUE, DB_ID_CAMERAENABLE_ENUM_TRUE,
                                          DB_ID_CAMERAENABLE_ENUM_FALSE, DB_ID_CAMERAENABLE_ENUM_FALSE}));
  // Window 1 went from one camera on to two. Here none was on, and the replay turns none on.
  EXPECT_EQ(Cameras(2), (std::vector<int>{DB_ID_CAMERAENABLE_ENUM_FALSE, DB_ID_CAMERAENABLE_ENUM_FALSE,
                                          DB_ID_CAMERAENABLE_ENUM_FALSE, DB_ID_CAMERAENABLE_ENUM_FALSE}));
  EXPECT_EQ(DbRuleCameraInvariant(), "");
}

// The device configuration after the rules reacted: an image turned on in
// window 1 reaches the scanner as a window of its own, every task is well
// formed and the values of these rules have their words (the other window
// settings fill their copies with their own rules).
TEST_F(Rules, TheDeviceConfigurationAfterTheRulesIsWellFormed) {
  ASSERT_EQ(m_db->SetCurrentLong(CDbDatum::Slot(1, DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT),
                                 DB_ID_CAMERAENABLE_ENUM_TRUE, false),
            DB_STS_SUCCESS);
  // Storing one-sided first makes the two-sided store a real change whatever the document was
  // before. After that second store the rear camera of window 1 must be on beside the front one.
  for (int i : {DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED})
    ASSERT_EQ(m_db->SetCurrentLongFromId(DB_ID_INPUTDOCUMENT, i, false), DB_STS_SUCCESS);
  EXPECT_EQ(CameraValue(1, DB_BIN_COLOR_REAR), DB_ID_CAMERAENABLE_ENUM_TRUE);
  Recorder rec;
  ASSERT_EQ(m_db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), DB_STS_SUCCESS);
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));
  const std::string* pstr = rec.Find("setwindoworder");
  ASSERT_NE(pstr, nullptr);
  // Two cameras are on in window 1, front and rear, and two names are expected in the order. No
  // camera of window 2 was turned on, hence the third name must be missing.
  EXPECT_NE(pstr->find("window_014"), std::string::npos) << *pstr;
  EXPECT_NE(pstr->find("window_015"), std::string::npos) << *pstr;
  EXPECT_EQ(pstr->find("window_024"), std::string::npos) << *pstr;
  // The fragments below pass by being absent, so they have to be kept in step with the wording the
  // log uses.
  const std::string strLog = m_db.Services().Log().Text();
  for (const char* sz : {"in windowenabled", "in inputdocument", "in windowtag", "in windowenum"})
    EXPECT_EQ(strLog.find(sz), std::string::npos) << sz;
}

TEST_F(Rules, FeatureGatesTakeTheSettingAway) {
  struct Case {
    const char* szWhat;
    // A plain function pointer: the lambdas in the table convert to it only because they capture
    // nothing, so a new case cannot use locals of the test.
    bool (*pfn)(CDbDatum*);
    bool blStays;
  };
  const Case acase[] = {
      {"a key the model has", [](CDbDatum* p) { return DbRuleFeatureGate(p, "duplex"); }, true},
      {"a key the model lacks", [](CDbDatum* p) { return DbRuleFeatureGate(p, "nosuchfeature"); }, false},
      {"a supported controller", [](CDbDatum* p) { return DbRuleFeatureGateOnId(p, DB_ID_CAMERAENABLE); }, true},
      {"an unsupported controller", [](CDbDatum* p) { return DbRuleFeatureGateOnId(p, 157); }, false},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    CDbDatum* p = CDbDatum::Slot(0, DB_ID_PRINTONIMAGEFRONT, DB_BIN_MACHINE);
    // All cases work on the same datum. One that takes the setting away leaves it undefined, and
    // the next would start from there without this reset.
    p->SetAccessQuiet(DB_ACCESS_READWRITE);
    EXPECT_EQ(c.pfn(p), c.blStays);
    EXPECT_EQ(p->GetAccess(), c.blStays ? DB_ACCESS_READWRITE : DB_ACCESS_UNDEFINED);
  }
}

TEST_F(Rules, ConfiguredListsKeepOnlyWhatTheModelLists) {
  // The standard default: only the configured words, in value order; a
  // missing enumeration takes the setting away unless asked to keep it.
  CDbEnum* p = Enum(DB_ID_ADFSEPARATION);
  // The three calls on this datum build on each other. The configured list leaves two items, the
  // missing list with the last argument true keeps the setting writable, and the same missing list
  // with false takes it away. The last has to come last, as it removes the access the second one
  // checks.
  EXPECT_TRUE(DbRuleEnumDefault(p, 0, 20, "adfseparation", DB_CONFIGTARGET_COMMON, false));
  EXPECT_EQ(Items(DB_ID_ADFSEPARATION).size(), 2u);
  EXPECT_TRUE(DbRuleEnumDefault(p, 0, 20, "nosuchlist", DB_CONFIGTARGET_COMMON, true));
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_READWRITE);
  EXPECT_FALSE(DbRuleEnumDefault(p, 0, 20, "nosuchlist", DB_CONFIGTARGET_COMMON, false));
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_UNDEFINED);
  // The filter keyed by the TWAIN lexicon: "paperdestination" lists uppertray only.
  CDbEnum* pDest = Enum(DB_ID_PAPERDESTINATION);
  // Its own rule narrowed it at the default pass: the built-in list again.
  for (int i : {DB_ID_PAPERDESTINATION_ENUM_LOWERTRAY, DB_ID_PAPERDESTINATION_ENUM_REAREXIT}) pDest->AddDefaultItem(i);
  // With a single default item the filter would have nothing to drop, and the result below would
  // prove nothing.
  ASSERT_GT(pDest->GetDefaultItemCount(), 1);
  DbRuleListFilter(pDest, DB_CONFIGTARGET_COMMON, nullptr);
  EXPECT_EQ(Items(DB_ID_PAPERDESTINATION), (std::vector<int>{DB_ID_PAPERDESTINATION_ENUM_UPPERTRAY}));
  EXPECT_EQ(Value(DB_ID_PAPERDESTINATION), DB_ID_PAPERDESTINATION_ENUM_UPPERTRAY);
}

TEST_F(Rules, AConfiguredRangeIsTakenOnlyWhenItIsARange) {
  // The cast is unchecked, so the id used here has to be one whose datum is a range.
  CDbRange* p = static_cast<CDbRange*>(CDbDatum::Slot(0, DB_ID_DUALSTACKINGLENGTH1, DB_BIN_MACHINE));
  // The cases configure a minimum and a maximum but no step, so the step read here must survive
  // each call.
  const int iStep = p->GetDefaultStep();
  struct Case {
    const char* szWhat;
    int iMin, iMax;
    EDBRULERANGEDEFAULT e;
    int iValue;
    bool blTaken;
    int iDefault;
  };
  // The cases share one datum and run in order. The default goes to 1200, then to 36000, and 99999
  // is bounded to 36000. The last pair, 5000 over 100, is not taken, so the default still reads
  // 36000 as the case before left it.
  const Case acase[] = {
      {"the minimum", 1200, 36000, DB_RULERANGE_MIN, 0, true, 1200},
      {"the maximum", 1200, 36000, DB_RULERANGE_MAX, 0, true, 36000},
      {"a value above the range is bounded", 1200, 36000, DB_RULERANGE_VALUE, 99999, true, 36000},
      {"a minimum above the maximum leaves the built-in range", 5000, 100, DB_RULERANGE_MIN, 0, false, 36000},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    m_db->ConfigRangeSetMin("testlength", (uint64_t)c.iMin, DB_CONFIGTARGET_COMMON);
    m_db->ConfigRangeSetMax("testlength", (uint64_t)c.iMax, DB_CONFIGTARGET_COMMON);
    EXPECT_EQ(DbRuleRangeDefault(p, "testlength", DB_CONFIGTARGET_COMMON, c.e, c.iValue, false), c.blTaken);
    EXPECT_EQ(p->GetDefaultLong(), c.iDefault);
    // The current value moves together with the default, not only the default itself.
    EXPECT_EQ(p->GetCurrentLongNoCallback(), c.iDefault);
    EXPECT_EQ(p->GetDefaultStep(), iStep);
  }
  // An optional range without "<lexicon>_rangemax" takes the setting away.
  EXPECT_FALSE(DbRuleRangeDefault(p, "testlength", DB_CONFIGTARGET_COMMON, DB_RULERANGE_MIN, 0, true));
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_UNDEFINED);
}

TEST_F(Rules, AWindowCopyFillsTheWindowsInUseOnly) {
  CDbDatum* p0 = CDbDatum::Slot(0, DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT);
  // The value is an argument here and goes to windows 1 and 2. Slot 3 exists and can be read, but
  // it lies beyond the windows in use and must not change.
  DbRuleWindowCopy(p0, DB_ID_IMAGEFORMAT_ENUM_GRAY_8);
  EXPECT_EQ(CDbDatum::Slot(1, DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT)->GetCurrentLongNoCallback(),
            DB_ID_IMAGEFORMAT_ENUM_GRAY_8);
  EXPECT_EQ(CDbDatum::Slot(2, DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT)->GetCurrentLongNoCallback(),
            DB_ID_IMAGEFORMAT_ENUM_GRAY_8);
  EXPECT_NE(CDbDatum::Slot(3, DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT)->GetCurrentLongNoCallback(),
            DB_ID_IMAGEFORMAT_ENUM_GRAY_8);
  // This form takes the value from window 0 itself, so the copies follow the base again and lose
  // the grey given above.
  DbRuleWindowCopyCurrent(p0);
  EXPECT_EQ(CDbDatum::Slot(2, DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT)->GetCurrentLongNoCallback(),
            p0->GetCurrentLongNoCallback());
}

TEST_F(Rules, DependentAccessFollowsItsController) {
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_PRINTONIMAGEFRONT, DB_BIN_MACHINE);
  Enum(DB_ID_PREVIEWMODE)->SetCurrentLongSimple(DB_ID_PREVIEWMODE_ENUM_TRUE);
  // The controller holds the value asked for, so the setting becomes writable although both
  // fallback accesses are disabled.
  DbRuleDependentAccess(p, DB_ID_PREVIEWMODE, DB_BIN_MACHINE, DB_ID_PREVIEWMODE_ENUM_TRUE, DB_ACCESS_DISABLED,
                        DB_ACCESS_DISABLED);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_READWRITE);
  Enum(DB_ID_PREVIEWMODE)->SetCurrentLongSimple(DB_ID_PREVIEWMODE_ENUM_FALSE);
  // The controller no longer holds that value, and the first fallback applies. The two fallbacks
  // differ from here on, so the result shows which one was used.
  DbRuleDependentAccess(p, DB_ID_PREVIEWMODE, DB_BIN_MACHINE, DB_ID_PREVIEWMODE_ENUM_TRUE,
                        DB_ACCESS_READWRITEDISABLED, DB_ACCESS_DISABLED);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_READWRITEDISABLED);
  // This controller is one the model does not support, as in the gate test, so the second fallback
  // applies.
  DbRuleDependentAccess(p, 157, DB_BIN_MACHINE, 2, DB_ACCESS_READWRITEDISABLED, DB_ACCESS_DISABLED);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_DISABLED);
}

TEST(RuleRefusal, NamesItsCauseAndKeepsItsStatus) {
  DbTestDatabase db(1);
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE);
  // The helper hands back the status it was given, so a rule can return the call's result
  // directly.
  for (EOSSTS e : {DB_STS_CONFLICT, DB_STS_REFUSED, DB_STS_NOTMODIFIABLE, DB_STS_MALFORMED})
    EXPECT_EQ(DbRuleRefuse(p, e, "a cause of this test"), e);
  EXPECT_NE(db.Services().Log().Text().find("INPUTDOCUMENT refused (13): a cause of this test"), std::string::npos);
}

TEST_F(Rules, PreviewSendsTheOffValueAndOwnElementsPassTheDeviceDataTest) {
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_PRINTONIMAGEFRONT, DB_BIN_MACHINE);
  Enum(DB_ID_PREVIEWMODE)->SetCurrentLongSimple(DB_ID_PREVIEWMODE_ENUM_FALSE);
  EXPECT_EQ(DbRulePreviewValue(p, 2, false), 2);
  p->SetAccessQuiet(DB_ACCESS_READWRITEDISABLED);
  // Preview is off here: the access together with the true argument is enough to turn 2 into the
  // off value 1. Access is made writable again below, so that the last check shows preview doing
  // it alone.
  EXPECT_EQ(DbRulePreviewValue(p, 2, true), 1);
  p->SetAccessQuiet(DB_ACCESS_READWRITE);
  Enum(DB_ID_PREVIEWMODE)->SetCurrentLongSimple(DB_ID_PREVIEWMODE_ENUM_TRUE);
  EXPECT_EQ(DbRulePreviewValue(p, 2, false), 1);

  COsXmlTask* ptask = CDbDatum::GetDbMakeXml()->GetTask();
  // The task belongs to the database's XML maker and not to this test, so it is emptied first. The
  // elements go into the command that is open, and command and task are closed from the inside out
  // before the buffer is read.
  ptask->Clear();
  ptask->StartTask(0, 0, "success");
  ptask->StartCommand("setconfig", 1);
  DbRuleOwnElement(p, "ownelement", "text", (EDBDEVICEDATA)4);
  DbRuleOwnElement(p, "notsent", "text", DB_DEVICEDATA_NONE);
  ptask->FinalizeCommand("setconfig");
  ptask->FinalizeTask(false);
  const std::string str = ptask->GetTaskBuffer();
  EXPECT_NE(str.find("<ownelement>text</ownelement>"), std::string::npos) << str;
  EXPECT_EQ(str.find("notsent"), std::string::npos) << str;
}

}  // namespace
