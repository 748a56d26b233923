// The driver-assistant link without a program: the manager's decisions on
// the simulated duplex model, the choice of the program, the answers
// without a program, and the show of an interactive multifeed step by step
// (the tasks taken by a hook instead of the channels).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_driverkeys.h"
#include "db_rulesmodel.h"
#include "db_testdb.h"
#include "dev_cfgkeys.h"
#include "drv_cdrvassistant.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "private/drv_cdrvassistant_impl.h"
#include "testsupport.h"

namespace {

// Tasks the send hook caught, in the order they were sent. The hooks are plain functions without a
// context, so what they catch has to lie at file level; SetUp empties it, and tests empty it again
// between their steps.
std::vector<std::string> s_vecSent;
// One call of the push hook. In these tests blToOutput is true for an operator's answer, which
// comes with DEV_STS_USERINPUT, and false for the end of a shown image, where the text is just the
// image's file name.
struct Pushed {
  bool blToOutput;
  EDEVSTS edevsts;
  std::string strText;
};
std::vector<Pushed> s_vecPushed;

// Returning 0 tells the link that the task went out. A hook returning 1, as the last test
// installs, makes the same send count as failed.
int Send(const char* a_szTask) {
  s_vecSent.push_back(a_szTask);
  return 0;
}
EDEVSTS Push(bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText) {
  // A null text is kept as an empty string, because building a std::string from a null pointer is
  // undefined.
  s_vecPushed.push_back({a_blToOutput, a_edevsts, a_szText ? a_szText : ""});
  return DEV_STS_SUCCESS;
}

// The element of a task the link sent: its first line after the start tag.
std::string Command(const std::string& a_strTask) {
  // The four characters searched for end the start tag and open the first element one tab in.
  // Skipping them lands on the element's name, which runs to the next '>': "<task
  // ...>\n\t<showbegin>\n" gives "showbegin". A task of another layout gives an empty string.
  size_t sizetStart = a_strTask.find(">\n\t<");
  if (sizetStart == std::string::npos) return "";
  sizetStart += 4;
  return a_strTask.substr(sizetStart, a_strTask.find_first_of(">", sizetStart) - sizetStart);
}

// This report holds a file name and also a useraction of its own. The state table below expects
// showimage for it, not userinput, so the image has to be recognised before the useraction is
// looked at.
const char kImage1[] =
    "<reportimage><imagefilename>img1.raw</imagefilename><useraction>show</useraction></reportimage>";
const char kShow[] = "<status>useraction</status><useraction>show</useraction>";
// A useraction other than show counts as the proposal put to the operator; "show" in the same
// place gets no answer pushed.
const char kProposal[] = "<useraction>continue</useraction>";

// The tests share one database, so whatever a test changes in it carries over to the next unless
// it is undone. The send and push hooks are global to the link as well and are set and taken back
// around each test.
class DrvAssistantFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pdb = new DbTestDatabase(1, true);
    // The labels are updated only if the rules were configured. The result is kept in a flag and
    // asserted in SetUp, so a failed setup stops each test at its start instead of giving
    // misleading results later.
    s_blConfigured = DbRulesConfigure(s_pdb->Db(), DbRulesModel{}) && s_pdb->Db().UpdateLabels() == OS_STS_SUCCESS;
  }
  static void TearDownTestSuite() {
    delete s_pdb;
    s_pdb = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_blConfigured);
    s_vecSent.clear();
    s_vecPushed.clear();
    DrvAssistantSetSendHookForTest(&Send);
    DrvAssistantSetPushHookForTest(&Push);
  }
  // Runs after a failed test too, so the hooks, the interactivemultifeed setting and state 15 do
  // not leak into the next one. Deleting the setting here also serves the tests that never added
  // it.
  void TearDown() override {
    DrvAssistantSetSendHookForTest(nullptr);
    DrvAssistantSetPushHookForTest(nullptr);
    Db().ConfigDelete("interactivemultifeed", DB_CONFIGTARGET_COMMON);
    Db().ClearDbState((EDBSTATE)15);
  }
  CDatabase& Db() { return s_pdb->Db(); }
  const OsLogCapture& Log() { return s_pdb->Services().Log(); }

  static DbTestDatabase* s_pdb;
  static bool s_blConfigured;
};
DbTestDatabase* DrvAssistantFixture::s_pdb = nullptr;
bool DrvAssistantFixture::s_blConfigured = false;

}  // namespace

TEST(DrvAssistant, TheTablesNameEveryValueAndEndWithNull) {
  EXPECT_STREQ("DRV_ASSISTANTACTION_SCANEND", DrvAssistantActionName(DRV_ASSISTANTACTION_SCANEND));
  EXPECT_STREQ("DRV_ASSISTANTACTION_LAST", s_aszDrvAssistantAction[DRV_ASSISTANTACTION_LAST]);
  EXPECT_EQ(nullptr, s_aszDrvAssistantAction[DRV_ASSISTANTACTION_LAST + 1]);
  // DRV_ASSISTANTACTION_LAST is 5, so 6 is the table's closing null. The name function has to turn
  // that into a printable text, as a null would be unusable in a log line.
  EXPECT_STREQ("???", DrvAssistantActionName(6));
  EXPECT_STREQ("DRVASSISTANT_SHOWSTATE_USERACTIONPENDING",
               DrvAssistantShowStateName(DRVASSISTANT_SHOWSTATE_USERACTIONPENDING));
  EXPECT_EQ(nullptr, s_aszDrvAssistantShowState[DRVASSISTANT_SHOWSTATE_LAST + 1]);
}

TEST_F(DrvAssistantFixture, TheUserActionRecordKeepsCopiesOfItsTexts) {
  std::string strText = "<reportimage>x</reportimage>";
  CDrvAssistantActionUserAction record(DEV_STS_USERACTION, strText.c_str(), nullptr);
  // Changes the 'r' of "<reportimage>" in the source after the record was built. A record that
  // only kept the pointer would now read "<Xeportimage>".
  strText[1] = 'X';
  EXPECT_EQ(DRV_ASSISTANTACTION_USERACTION, record.edrvassistantaction);
  EXPECT_EQ(DEV_STS_USERACTION, record.edevsts);
  EXPECT_STREQ("<reportimage>x</reportimage>", record.szText);
  // A missing second text stays null and does not become an empty string, so a reader of the
  // record has to check for it.
  EXPECT_EQ(nullptr, record.szSecondText);
}

TEST_F(DrvAssistantFixture, TheProgramIsChosenByItsPrecedence) {
  testsupport::TempDir tmp;
  const std::string strHome = tmp.path();
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY, strHome.c_str());
  DbDriverKeys dbdriverkeys;
  // Each row drops the strongest source of the row before, so the next one must win: the two
  // environment variables, the driver key, the GUI setting, the application, and last guidepost in
  // the home directory. An empty key counts as not set. The sixth row shows that the application's
  // switch-off yields to a forced program.
  const struct {
    const char* szForceGuidepost;
    const char* szForceGui;
    const char* szKeyGuidepost;
    const char* szKeyGui;
    const char* szApplication;
    std::string strExpected;
    const char* szLog;
  } acase[] = {
      {"/a/guide", "/b/gui", "/c", "/d", "", "/a/guide", "assistant>>> QVM_FORCEGUIDEPOST...</a/guide>"},
      {nullptr, "/b/gui", "/c", "/d", "", "/b/gui", "assistant>>> QVM_FORCEGUI...</b/gui>"},
      {nullptr, nullptr, "/c", "/d", "", "/c", "assistant>>> DRV_CFGTAGLOCAL_FORCE_GUIDEPOST...</c>"},
      {nullptr, nullptr, "", "/d", "", "/d", "assistant>>> OS_CFGTAG_FORCE_GUI...</d>"},
      {nullptr, nullptr, "", "", "/x/TwainDirect.OnTwain.exe", "none",
       "assistant>>> TwainDirect.OnTwain.exe detected, turning the Driver Assistant off..."},
      {"/a/guide", nullptr, "", "", "/x/TwainDirect.OnTwain.exe", "/a/guide", "QVM_FORCEGUIDEPOST...</a/guide>"},
      {nullptr, nullptr, "", "", "", strHome + "/guidepost", "assistant>>> guidepost --> <"},
  };
  for (const auto& c : acase) {
    testsupport::ScopedEnv envGuidepost("QVM_FORCEGUIDEPOST", c.szForceGuidepost);
    testsupport::ScopedEnv envGui("QVM_FORCEGUI", c.szForceGui);
    dbdriverkeys.Set(DEV_CFGTAG_FORCEGUIDEPOST, c.szKeyGuidepost);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUI, c.szKeyGui);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION, c.szApplication);
    char szPath[512];
    CDrvAssistantMgr::ChooseProgram(szPath, sizeof(szPath));
    // Paths such as /a/guide come back as they are: choosing does not ask whether the file exists.
    // A missing file is turned down later, by CreateDrvAssistantImpl.
    EXPECT_EQ(c.strExpected, szPath) << c.szLog;
    EXPECT_TRUE(Log().Has(c.szLog)) << c.szLog;
  }
  // The configuration object is global and outlives this test; a forced GUI or application left in
  // it would steer the choice of program in later tests.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUI, "");
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION, "");
}

TEST_F(DrvAssistantFixture, NoneInAnyCaseOrAMissingFileMeansNoProgramAndAWildcardFindsOne) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "guidepost-2.1", "#!/bin/sh\n");
  // "none" is compared without regard to case and creates nothing. The last row's pattern
  // guidepost-* has to be resolved to the guidepost-2.1 written above, since no file bears the
  // pattern itself as its name.
  const struct {
    std::string strForce;
    bool blCreated;
    const char* szLog;
  } acase[] = {
      {"NONE", false, "assistant>>> Driver Assistant set to 'none'..."},
      {"None", false, "assistant>>> Driver Assistant set to 'none'..."},
      {tmp / "missing", false, "Driver Assistant will not be loaded"},
      {tmp / "guidepost-*", true, "new CDrvAssistantImpl"},
  };
  for (const auto& c : acase) {
    testsupport::ScopedEnv env("QVM_FORCEGUIDEPOST", c.strForce.c_str());
    // A new manager for each row, so that GetImpl tells what this row's call created and not what
    // an earlier one left behind.
    CDrvAssistantMgr mgr(&Db(), nullptr);
    mgr.CreateDrvAssistantImpl();
    EXPECT_EQ(c.blCreated, mgr.GetImpl() != nullptr) << c.strForce;
    EXPECT_TRUE(Log().Has(c.szLog)) << c.strForce;
  }
}

TEST_F(DrvAssistantFixture, TheManagerWantsTheProgramByTheModelTheSettingsAndTheKeys) {
  // The loop uses the result of Find for this id without a null check, so the model has to support
  // it before the rows run.
  ASSERT_TRUE(Db().IsIdSupported(DB_ID_MULTIFEEDRESPONSE));
  DbDriverKeys dbdriverkeys;
  // The first three rows show that NeedUi takes both the interactive setting and response 9. With
  // the show key at 0 the warmup decides: 1 forbids the program, 2 lets it run. A bounce key of 1
  // stops the start at scan begin, and "0x1" and "01" are read as 1 too; 2 or no key leaves the
  // start in place.
  const struct {
    bool blInteractive;
    int iResponse;
    const char* szForceShow;
    int iWarmup;
    const char* szBounce;
    bool blNeedUi, blOkToRun, blAtScanBegin;
  } acase[] = {
      {true, 9, nullptr, 1, nullptr, true, true, true},
      {false, 9, nullptr, 1, nullptr, false, true, true},
      {true, 1, "1", 1, "2", false, true, true},
      {true, 9, "0", 1, "1", true, false, false},
      {true, 9, "0x0", 2, "0x1", true, true, false},
      {true, 9, "010", 1, "01", true, true, false},
  };
  for (const auto& c : acase) {
    // The setting is added or deleted explicitly in each row, because the database still holds
    // what the previous row chose.
    if (c.blInteractive)
      Db().ConfigAdd("interactivemultifeed", DB_CONFIGTARGET_COMMON);
    else
      Db().ConfigDelete("interactivemultifeed", DB_CONFIGTARGET_COMMON);
    // The model's list need not hold 9: the value is stored as it is.
    Db().Find(DB_ID_MULTIFEEDRESPONSE)->SetCurrentLongSimple(c.iResponse);
    Db().SetCurrentLongFromId(DB_ID_INDICATORS, 1, true);
    Db().SetCurrentLongFromId(DB_ID_INDICATORSWARMUP, c.iWarmup, true);
    dbdriverkeys.Set(DEV_CFGTAG_FORCESHOWDRIVERASSISTANT, c.szForceShow);
    dbdriverkeys.Set(DEV_CFGTAG_FORCEDRIVERASSISTANTBOUNCE, c.szBounce);
    CDrvAssistantMgr mgr(&Db(), nullptr);
    // Read back after the other settings are made: if one of them had changed the response, the
    // expectations below would be judged on the wrong value, so the test stops here.
    ASSERT_EQ(c.iResponse, Db().GetCurrentLongFromId(DB_ID_MULTIFEEDRESPONSE));
    EXPECT_EQ(c.blNeedUi, mgr.NeedUi()) << c.iResponse;
    EXPECT_EQ(c.blOkToRun, mgr.OkToRunUi()) << (c.szForceShow ? c.szForceShow : "default");
    EXPECT_EQ(c.blAtScanBegin, mgr.StartUiAtScanBegin()) << (c.szBounce ? c.szBounce : "default");
  }
}

// Reports offered before the first of status USERACTION reach the caller;
// from it on, without a program, shown images are ended and the proposal
// is handed back as the operator's answer.
TEST_F(DrvAssistantFixture, WithoutAProgramTheProposalIsTheAnswerAndShownImagesAreEnded) {
  testsupport::ScopedEnv env("QVM_FORCEGUIDEPOST", "none");
  CDrvAssistant drvassistant(&Db(), nullptr);
  // The rows run in order on one object, and their order matters. The same end of sheet answers 0
  // in the second row and 51 in the fourth, because the user action between them set the mark. 0
  // leaves a report to the caller, 51 says it was taken. The last row's endofjob is no proposal,
  // since its status is not USERACTION, so nothing is pushed.
  const struct {
    EDEVSTS edevsts;
    const char* szText;
    const char* szSecond;
    unsigned uAnswer;
    int iPushes;
    bool blToOutput;
    const char* szPushed;
  } acase[] = {
      {DEV_STS_SUCCESS, "<reportimage><imagefilename>a</imagefilename></reportimage>", nullptr, 0, 0, false, ""},
      {DEV_STS_ENDOFSHEET, nullptr, nullptr, 0, 0, false, ""},
      {DEV_STS_USERACTION, kImage1, kShow, 51, 1, false, "img1.raw"},
      {DEV_STS_ENDOFSHEET, nullptr, nullptr, 51, 0, false, ""},
      {DEV_STS_USERACTION, "<useraction>show</useraction>", nullptr, 51, 0, false, ""},
      {DEV_STS_USERACTION, "<status>x</status>", nullptr, 51, 0, false, ""},
      {DEV_STS_USERACTION, kProposal, nullptr, 51, 1, true,
       "\t<userinput>\n\t\t<useraction>continue</useraction>\n</userinput>\n"},
      {DEV_STS_SUCCESS, "<useraction>endofjob</useraction>", kShow, 51, 0, false, ""},
  };
  for (const auto& c : acase) {
    // Emptied for each row, so that iPushes counts only what this row's report caused.
    s_vecPushed.clear();
    CDrvAssistantActionUserAction record(c.edevsts, c.szText, c.szSecond);
    EXPECT_EQ(c.uAnswer, drvassistant.Action(DRV_ASSISTANTACTION_USERACTION, &record)) << (c.szText ? c.szText : "");
    ASSERT_EQ(c.iPushes, (int)s_vecPushed.size()) << (c.szText ? c.szText : "");
    if (c.iPushes) {
      EXPECT_EQ(c.blToOutput, s_vecPushed[0].blToOutput);
      EXPECT_EQ(c.blToOutput ? DEV_STS_USERINPUT : DEV_STS_SUCCESS, s_vecPushed[0].edevsts);
      EXPECT_EQ(c.szPushed, s_vecPushed[0].strText);
    }
  }
  // A bounce clears the mark: the next reports reach the caller again.
  drvassistant.Bounce();
  // With the mark still set this report would answer 51, as the last row did although its status
  // was also SUCCESS; 0 proves that the bounce took the mark away.
  CDrvAssistantActionUserAction record(DEV_STS_SUCCESS, kImage1, nullptr);
  EXPECT_EQ(0u, drvassistant.Action(DRV_ASSISTANTACTION_USERACTION, &record));
  EXPECT_FALSE(Db().TestDbState((EDBSTATE)15));
}

TEST_F(DrvAssistantFixture, TheShowStateTableDecidesTasksNextStateAndAnswer) {
  const int UNDEF = DRVASSISTANT_SHOWSTATE_UNDEFINED, BEGIN = DRVASSISTANT_SHOWSTATE_SHOWBEGIN,
            IMAGE = DRVASSISTANT_SHOWSTATE_SHOWIMAGE, END = DRVASSISTANT_SHOWSTATE_SHOWEND,
            ACTION = DRVASSISTANT_SHOWSTATE_USERACTION, PENDING = DRVASSISTANT_SHOWSTATE_USERACTIONPENDING;
  // Each row gives a state, a report, the tasks expected, the next state and the answer. From
  // BEGIN a showbegin goes out ahead of anything else, even for an unknown report, which still
  // answers 0. An end of sheet wins over its text, so an image given with it is not shown. UNDEF,
  // ACTION and PENDING send nothing and keep their state, and END lets only the proposal through.
  const struct {
    int iState;
    EDEVSTS edevsts;
    const char* szText;
    const char* szSecond;
    std::vector<std::string> vecTasks;
    int iNext;
    unsigned uAnswer;
  } acase[] = {
      {BEGIN, DEV_STS_ENDOFSHEET, "", kShow, {"showbegin", "showend"}, END, 51},
      {BEGIN, DEV_STS_USERACTION, kImage1, kShow, {"showbegin", "showimage"}, IMAGE, 51},
      {BEGIN, DEV_STS_USERACTION, kProposal, nullptr, {"showbegin", "userinput"}, PENDING, 51},
      {BEGIN, DEV_STS_SUCCESS, "<other/>", kShow, {"showbegin"}, IMAGE, 0},
      {IMAGE, DEV_STS_ENDOFSHEET, kImage1, nullptr, {"showend"}, END, 51},
      {IMAGE, DEV_STS_SUCCESS, kImage1, nullptr, {"showimage"}, IMAGE, 51},
      {IMAGE, DEV_STS_USERACTION, kImage1, kShow, {"showimage"}, IMAGE, 51},
      {IMAGE, DEV_STS_USERACTION, kProposal, nullptr, {"userinput"}, PENDING, 51},
      {IMAGE, DEV_STS_SUCCESS, "<other/>", nullptr, {}, IMAGE, 0},
      {END, DEV_STS_USERACTION, kProposal, nullptr, {"userinput"}, PENDING, 51},
      {END, DEV_STS_SUCCESS, kImage1, nullptr, {}, END, 0},
      {UNDEF, DEV_STS_USERACTION, kProposal, nullptr, {}, UNDEF, 0},
      {ACTION, DEV_STS_USERACTION, kProposal, nullptr, {}, ACTION, 0},
      {PENDING, DEV_STS_USERACTION, kImage1, nullptr, {}, PENDING, 0},
  };
  for (const auto& c : acase) {
    CDrvAssistantImpl impl(&Db(), nullptr, "/nonexistent/guidepost");
    // Puts the link straight into the row's state and marks it ready, so that Action neither
    // starts a program nor waits for one; the path given above names none.
    DrvAssistantMarkReadyForTest(&impl, c.iState);
    s_vecSent.clear();
    CDrvAssistantActionUserAction record(c.edevsts, c.szText, c.szSecond);
    // The text is joined into a std::string, so no row may hold a null there; the row for an end
    // of sheet without a text uses an empty string.
    const std::string strCase = std::to_string(c.iState) + " " + std::to_string(c.edevsts) + " " + c.szText;
    EXPECT_EQ(c.uAnswer, impl.Action(DRV_ASSISTANTACTION_USERACTION, &record)) << strCase;
    EXPECT_EQ(c.iNext, impl.GetShowState()) << strCase;
    std::vector<std::string> vecCommands;
    for (const std::string& strTask : s_vecSent) vecCommands.push_back(Command(strTask));
    EXPECT_EQ(c.vecTasks, vecCommands) << strCase;
    // State 15 is set by the report itself, also in the rows where nothing was sent and the answer
    // was 0. It stays set until the hide below.
    EXPECT_TRUE(Db().TestDbState((EDBSTATE)15));
    // Hide opens the next show.
    EXPECT_EQ(0u, impl.Action(DRV_ASSISTANTACTION_HIDE, nullptr));
    EXPECT_EQ(BEGIN, impl.GetShowState());
    EXPECT_FALSE(Db().TestDbState((EDBSTATE)15));
  }
}

TEST_F(DrvAssistantFixture, TheShowTasksCarryTheReportsTextsInTheirEnvelope) {
  CDrvAssistantImpl impl(&Db(), nullptr, "/nonexistent/guidepost");
  DrvAssistantMarkReadyForTest(&impl, DRVASSISTANT_SHOWSTATE_SHOWBEGIN);
  CDrvAssistantActionUserAction image(DEV_STS_USERACTION, kImage1, kShow);
  CDrvAssistantActionUserAction proposal(DEV_STS_USERACTION, kProposal, nullptr);
  impl.Action(DRV_ASSISTANTACTION_USERACTION, &image);
  impl.Action(DRV_ASSISTANTACTION_USERACTION, &proposal);
  // Two reports make three tasks: the image opens the show and so sends showbegin and showimage,
  // while the proposal finds the show open and sends userinput alone.
  ASSERT_EQ(3u, s_vecSent.size());
  // The hook takes a task before its length and id are filled in, so both attributes still carry
  // their '@' marks. Reply is all zeros because these tasks answer none of the program's.
  const std::string strHead = "<task bytes='@2222222222222222222' id='@1111111111111111111' "
                              "reply='00000000000000000000'>\n";
  // Only the useraction of the second text goes into showbegin; the status element that stands
  // before it in kShow is left out.
  EXPECT_EQ(strHead + "\t<showbegin>\n\t\t<useraction>show</useraction>\n\t</showbegin>\n</task>", s_vecSent[0]);
  // The inside of reportimage is passed on unchanged, and only the element around it is renamed to
  // showimage.
  EXPECT_EQ(strHead + "\t<showimage><imagefilename>img1.raw</imagefilename><useraction>show</useraction>"
                      "</showimage>\n</task>",
            s_vecSent[1]);
  EXPECT_EQ(strHead + "\t<userinput>\n\t\t<useraction>continue</useraction>\n\t</userinput>\n</task>",
            s_vecSent[2]);
}

TEST_F(DrvAssistantFixture, ABadRecordOrActionIsRefused) {
  CDrvAssistantImpl impl(&Db(), nullptr, "/nonexistent/guidepost");
  // A plain record of action HIDE, 3, handed in as a USERACTION, 4. The two numbers are compared
  // before the record is used as a user action; the mismatch is logged and answered with 1.
  CDrvAssistantAction drvassistantaction = {DRV_ASSISTANTACTION_HIDE, DEV_STS_SUCCESS, nullptr, nullptr};
  EXPECT_EQ(1u, impl.Action(DRV_ASSISTANTACTION_USERACTION, &drvassistantaction));
  EXPECT_TRUE(Log().Has("Bad CDrvAssistantAction...3 != 4"));
  // LAST, 5, only marks the end of the actions and is refused like any unknown number.
  EXPECT_EQ(1u, impl.Action(DRV_ASSISTANTACTION_LAST, nullptr));
  EXPECT_TRUE(Log().Has("Unrecognized a_edrvassistantaction...5"));
  // A user action needs its record, so null is refused here, whereas hide and scan end are called
  // with null as a matter of course.
  EXPECT_EQ(1u, impl.Action(DRV_ASSISTANTACTION_USERACTION, nullptr));
  // Without a program nothing waits: not ready is 49, and a scan end is done.
  EXPECT_EQ(49u, impl.WaitForDrvAssistant(60000));
  EXPECT_EQ(0u, impl.Action(DRV_ASSISTANTACTION_SCANEND, nullptr));
}

namespace {

// Runs one task of the program through the dispatch template, as the
// link's dispatcher does (the id text is the user pointer).
void DispatchTask(CDrvAssistantImpl* a_pdrvassistantimpl, const std::string& a_strTask) {
  COsXml osxml;
  // A failed ASSERT in a helper leaves only the helper: the calling test goes on, and its own
  // checks then fail as well. The object and the template have to be in place before the dispatch
  // can reach the link's handlers.
  ASSERT_EQ(OS_STS_SUCCESS, osxml.DispatchAddObject("this", "CDrvAssistantImpl", a_pdrvassistantimpl));
  ASSERT_EQ(OS_STS_SUCCESS, osxml.DispatchLoad(s_szDispatch));
  ASSERT_EQ(OS_STS_SUCCESS, osxml.DocumentLoad(a_strTask.c_str()));
  // The buffer is handed to the dispatch as a pointer, so it has to live until the call returns.
  // The handlers take the id of the program's task from it for their replies.
  char szId[1024] = "";
  ASSERT_EQ(OS_STS_SUCCESS, osxml.NodeGetProperty("id", szId, (int)sizeof(szId)));
  ASSERT_EQ(OS_STS_SUCCESS, osxml.Dispatch(szId));
}

bool Has(const std::string& a_str, const std::string& a_strPart) { return a_str.find(a_strPart) != std::string::npos; }

}  // namespace

TEST_F(DrvAssistantFixture, SessionBeginCarriesTheAskedLabelsAllOfThemOrNone) {
  const struct {
    const char* szReport;
    std::vector<std::string> vecHas;
    std::vector<std::string> vecHasNot;
  } acase[] = {
      {"<reportinterfaceopen></reportinterfaceopen>", {"\t\t<model><![CDATA[SIMDUPLEX1]]></model>\n\t</sessionbegin>"},
       {"<reportlabels>"}},
      {"<reportinterfaceopen><getlabels><labels>mainform</labels><labels>no_such_key</labels></getlabels>"
       "</reportinterfaceopen>",
       {"\t\t<reportlabels>\n\t\t\t<label>mainform</label>\n\t\t\t<text><![CDATA[%s]]></text>\n"
        "\t\t\t<label>no_such_key</label>\n\t\t\t<text><![CDATA[???]]></text>\n\t\t</reportlabels>\n"},
       {}},
      {"<reportinterfaceopen><getlabels></getlabels></reportinterfaceopen>",
       {"\t\t<reportlabels>\n", "\t\t\t<mainform><![CDATA[%s]]></mainform>\n"},
       {"<label>"}},
  };
  for (const auto& c : acase) {
    CDrvAssistantImpl impl(&Db(), nullptr, "/nonexistent/guidepost");
    DrvAssistantMarkReadyForTest(&impl, DRVASSISTANT_SHOWSTATE_UNDEFINED);
    s_vecSent.clear();
    DispatchTask(&impl, std::string("<task id='3' reply='0' bytes='0'>") + c.szReport + "</task>");
    ASSERT_EQ(1u, s_vecSent.size()) << c.szReport;
    const std::string& strTask = s_vecSent[0];
    // The program's task had id 3, yet reply is all zeros: sessionbegin is a task of the link's
    // own and not an answer to that id.
    EXPECT_TRUE(Has(strTask, "<task bytes='@2222222222222222222' id='@1111111111111111111' "
                             "reply='00000000000000000000'>\n\t<sessionbegin>\n\t\t<languageinfo>"))
        << strTask;
    for (const std::string& str : c.vecHas) EXPECT_TRUE(Has(strTask, str)) << str << "\n" << strTask;
    for (const std::string& str : c.vecHasNot) EXPECT_FALSE(Has(strTask, str)) << str << "\n" << strTask;
    EXPECT_TRUE(Has(strTask, "</sessionbegin>\n</task>"));
  }
}

TEST_F(DrvAssistantFixture, ReadinessImageEndsAndTheOperatorsAnswerAreHandled) {
  CDrvAssistantImpl impl(&Db(), nullptr, "/nonexistent/guidepost");
  DrvAssistantMarkReadyForTest(&impl, DRVASSISTANT_SHOWSTATE_UNDEFINED);
  // The program's report of its session moves the link from UNDEFINED to SHOWBEGIN. Before that,
  // user-action reports send nothing, as the UNDEF row of the state table shows.
  DispatchTask(&impl, "<task id='2' reply='0' bytes='0'><reportsessionbegin/></task>");
  EXPECT_EQ(DRVASSISTANT_SHOWSTATE_SHOWBEGIN, impl.GetShowState());
  EXPECT_EQ(0u, impl.WaitForDrvAssistant(60000));
  // A show of one image, then the question.
  CDrvAssistantActionUserAction image(DEV_STS_USERACTION, kImage1, kShow);
  CDrvAssistantActionUserAction endofsheet(DEV_STS_ENDOFSHEET, nullptr, nullptr);
  CDrvAssistantActionUserAction proposal(DEV_STS_USERACTION, kProposal, nullptr);
  ASSERT_EQ(51u, impl.Action(DRV_ASSISTANTACTION_USERACTION, &image));
  // An answer while the show is open is ignored, without a reply.
  s_vecSent.clear();
  DispatchTask(&impl, "<task id='6' reply='0' bytes='0'><userinput><useraction>continue</useraction></userinput></task>");
  EXPECT_TRUE(s_vecSent.empty());
  EXPECT_TRUE(s_vecPushed.empty());
  // The end of sheet closes the show and the proposal then moves the link to PENDING, the state in
  // which the operator's answer is accepted. The same answer sent while the image was open was
  // dropped.
  ASSERT_EQ(51u, impl.Action(DRV_ASSISTANTACTION_USERACTION, &endofsheet));
  ASSERT_EQ(51u, impl.Action(DRV_ASSISTANTACTION_USERACTION, &proposal));
  // The image end of a shown image is answered and ended on the device; one
  // of an image never shown is answered only.
  s_vecSent.clear();
  DispatchTask(&impl, "<task id='5' reply='0' bytes='0'><imageend><imagefilename>img1.raw</imagefilename>"
                      "</imageend></task>");
  DispatchTask(&impl, "<task id='8' reply='0' bytes='0'><imageend><imagefilename>other.raw</imagefilename>"
                      "</imageend></task>");
  ASSERT_EQ(2u, s_vecSent.size());
  // Reply repeats the program's id as it was written, "5", without padding it to 20 digits.
  EXPECT_EQ("<task bytes='@2222222222222222222' id='@1111111111111111111' reply='5'>\n\t<reportstatus>\n"
            "\t\t<status>success</status>\n\t</reportstatus>\n</task>",
            s_vecSent[0]);
  // Two image ends were answered but only one was pushed: other.raw was never shown, so there is
  // nothing to end on the device.
  ASSERT_EQ(1u, s_vecPushed.size());
  EXPECT_FALSE(s_vecPushed[0].blToOutput);
  EXPECT_EQ("img1.raw", s_vecPushed[0].strText);
  // The answer: a reply to its id, then a user input for the caller.
  s_vecSent.clear();
  s_vecPushed.clear();
  DispatchTask(&impl, "<task id='7' reply='0' bytes='0'><userinput><useraction>continue</useraction></userinput></task>");
  ASSERT_EQ(1u, s_vecSent.size());
  EXPECT_TRUE(Has(s_vecSent[0], "id='@1111111111111111111' reply='7'>\n\t<reportstatus>"));
  ASSERT_EQ(1u, s_vecPushed.size());
  EXPECT_TRUE(s_vecPushed[0].blToOutput);
  EXPECT_EQ(DEV_STS_USERINPUT, s_vecPushed[0].edevsts);
  // The program's own text is passed on inside a fresh userinput element. The layout differs from
  // the answer made without a program, which puts the useraction on a line of its own.
  EXPECT_EQ("\t<userinput><useraction>continue</useraction></userinput>\n", s_vecPushed[0].strText);
  // The answer uses up the question: the link leaves PENDING for USERACTION, where the state table
  // sends nothing for a further proposal until a hide opens the next show.
  EXPECT_EQ(DRVASSISTANT_SHOWSTATE_USERACTION, impl.GetShowState());
}

// The operator's answer reaches the device only whole and well-formed.
// A report can come while the start is still making the event that wakes a
// readiness wait: the wait does not give up on the program then (the
// operator's answer went to the proposal) but looks by the clock until its
// limit, or until the program reports ready.
TEST_F(DrvAssistantFixture, AReadinessWaitBeforeTheStartMadeItsEventWaitsForTheProgram) {
  CDrvAssistantImpl impl(&Db(), nullptr, "/nonexistent/guidepost");
  // Puts the link in the middle of its start, with no event yet to wait on. The wait can then only
  // look at the state again and again, which is what the time checks below measure.
  DrvAssistantMarkStartingForTest(&impl);
  const auto tpStart = std::chrono::steady_clock::now();
  // 21 means that the limit ran out, unlike the 49 for a link that is not ready and has no start
  // under way, which comes back without waiting.
  EXPECT_EQ(21u, impl.WaitForDrvAssistant(300));
  EXPECT_GE(std::chrono::steady_clock::now() - tpStart, std::chrono::milliseconds(300));
  // Whole milliseconds on the clock: a wait whose slices end past a
  // millisecond's turn still waits its whole limit (it ended up to 1 ms short).
  for (int i = 0; i < 50; ++i) {
    const auto tpShort = std::chrono::steady_clock::now();
    EXPECT_EQ(21u, impl.WaitForDrvAssistant(12));
    ASSERT_GE(std::chrono::steady_clock::now() - tpShort, std::chrono::milliseconds(12)) << "wait " << i;
  }
  // The thread plays the program. Whether its report comes before or during the wait, the wait
  // must return 0 long before its 60 s. The thread uses the link by reference, so it is joined
  // before the link goes out of scope.
  std::thread program([&] { DispatchTask(&impl, "<task id='2' reply='0' bytes='0'><reportsessionbegin/></task>"); });
  EXPECT_EQ(0u, impl.WaitForDrvAssistant(60000));
  program.join();
}

TEST_F(DrvAssistantFixture, AnAnswerThatIsNotWellFormedOrDoesNotFitIsRefused) {
  // The long answer has 990 characters in 25 of tags, 1015 in all; with 25 more for the userinput
  // around it that makes 1040, which does not fit. The third row leaves an element open. The
  // fourth closes the surrounding userinput and opens another, so that its tags balance but the
  // result has two roots.
  const struct {
    std::string strInner;
    bool blPushed;
  } acase[] = {
      {"<useraction>endofjob</useraction>", true},
      {"<useraction>" + std::string(990, 'x') + "</useraction>", false},
      {"<useraction>a</useraction><x>", false},
      {"<useraction>a</useraction></userinput><userinput>", false},
  };
  for (const auto& c : acase) {
    CDrvAssistantImpl impl(&Db(), nullptr, "/nonexistent/guidepost");
    DrvAssistantMarkReadyForTest(&impl, DRVASSISTANT_SHOWSTATE_USERACTIONPENDING);
    s_vecPushed.clear();
    COsXml osxml;
    // The handler is called directly with a callback filled by hand, because a text that is not
    // well-formed could not come through a loaded document. The last field is the task's id, as
    // DispatchTask passes it.
    OsXmlCallback osxmlcallback = {&impl, &osxml, 1, const_cast<char*>("userinput"),
                                   const_cast<char*>(c.strInner.c_str()), 0, const_cast<char*>("9")};
    // A refused answer still returns success to the dispatcher. The refusal shows only in the
    // missing push and in the state, which stays PENDING so that a proper answer can still follow.
    EXPECT_EQ(OS_STS_SUCCESS, CDrvAssistantImpl::CDrvAssistantImpl_ExitTaskUserinput(&osxmlcallback));
    EXPECT_EQ(c.blPushed, !s_vecPushed.empty()) << c.strInner;
    EXPECT_EQ(c.blPushed ? DRVASSISTANT_SHOWSTATE_USERACTION : DRVASSISTANT_SHOWSTATE_USERACTIONPENDING,
              impl.GetShowState());
  }
}

// A show task that does not reach the program, or a program that never
// gets ready, hands the report (and the images shown) to the path without
// a program: nothing vanishes and the scan does not stall.
TEST_F(DrvAssistantFixture, WhenTheProgramIsLostTheReportsGoTheWayWithoutIt) {
  {
    CDrvAssistantImpl impl(&Db(), nullptr, "/nonexistent/guidepost");
    DrvAssistantMarkReadyForTest(&impl, DRVASSISTANT_SHOWSTATE_SHOWBEGIN);
    CDrvAssistantActionUserAction image(DEV_STS_USERACTION, kImage1, kShow);
    ASSERT_EQ(51u, impl.Action(DRV_ASSISTANTACTION_USERACTION, &image));
    EXPECT_TRUE(s_vecPushed.empty());
    // From here each send fails as if the program had gone, while the link still believes the show
    // of img1.raw to be open.
    DrvAssistantSetSendHookForTest([](const char*) { return 1; });
    CDrvAssistantActionUserAction endofsheet(DEV_STS_ENDOFSHEET, nullptr, nullptr);
    CDrvAssistantActionUserAction proposal(DEV_STS_USERACTION, kProposal, nullptr);
    EXPECT_EQ(51u, impl.Action(DRV_ASSISTANTACTION_USERACTION, &endofsheet));
    EXPECT_EQ(51u, impl.Action(DRV_ASSISTANTACTION_USERACTION, &proposal));
    // The order counts: the end of sheet whose task failed first ends the image already shown, and
    // only then does the proposal come back as the operator's answer. Both reports still answer
    // 51, as they would with a program.
    ASSERT_EQ(2u, s_vecPushed.size());
    EXPECT_EQ("img1.raw", s_vecPushed[0].strText);
    EXPECT_EQ(DEV_STS_USERINPUT, s_vecPushed[1].edevsts);
    EXPECT_TRUE(Has(s_vecPushed[1].strText, "<useraction>continue</useraction>"));
  }
  {
    // A program that cannot be started: the readiness wait ends at once.
    DrvAssistantSetSendHookForTest(nullptr);
    s_vecPushed.clear();
    testsupport::TempDir tmp;
    // The file exists, so the link gets as far as trying to start it, but its content cannot be
    // run.
    testsupport::WriteFile(tmp / "guidepost", "not a program\n");
    // The link starts the program once the scanner's model is known.
    Db().SetModelName(1, "SIMDUPLEX1");
    CDrvAssistantImpl impl(&Db(), nullptr, (tmp / "guidepost").c_str());
    CDrvAssistantActionUserAction image(DEV_STS_USERACTION, kImage1, kShow);
    // This first report starts the program and waits for it to be ready. As the start fails, the
    // report takes the path without a program, and the image is ended though it was never
    // displayed.
    EXPECT_EQ(51u, impl.Action(DRV_ASSISTANTACTION_USERACTION, &image));
    EXPECT_TRUE(Log().Has("Driver Assistant never reported ready..."));
    ASSERT_EQ(1u, s_vecPushed.size());
    EXPECT_EQ("img1.raw", s_vecPushed[0].strText);
    // Scan end has to succeed even though there is no program left to close.
    EXPECT_EQ(0u, impl.Action(DRV_ASSISTANTACTION_SCANEND, nullptr));
  }
}
