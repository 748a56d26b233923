// The command state machine: which commands each phase allows, where each
// moves, the UI rule, the data-source state, and that a task cannot carry a
// command past the check inside a value, an attribute or a second element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_cdrvcommandfsm.h"
#include "drv_cdrvgui.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

namespace {

// Runs one task's content through check and transition, as the session does.
struct Fsm {
  CDrvCommandFsm fsm{nullptr};
  // True when the content was allowed.
  bool Run(const std::string& a_strContent, EOSSTS a_eossts = OS_STS_SUCCESS) {
    const DrvCommandState* prow = nullptr;
    bool blAllowed = fsm.CheckValidState(a_strContent.c_str(), &prow);
    fsm.ChangeState(a_eossts);
    return blAllowed;
  }
  EDRVSTATE State() { return fsm.GetCurrentState(); }
  // Brings the machine to a state through real commands.
  void To(EDRVSTATE a_edrvstate) {
    static const struct {
      EDRVSTATE edrvstate;
      const char* szCommand;
    } s_apath[] = {{DRV_STATE_SCAN, "<scanbegin>"},
                   {DRV_STATE_CALIBRATE, "<calibratebegin>"},
                   {DRV_STATE_DIAGNOSTIC, "<diagnosticbegin>"},
                   {DRV_STATE_DOWNLOAD, "<downloadbegin>"},
                   {DRV_STATE_ECDOCUSTOM, "<ecdocustombegin>"},
                   {DRV_STATE_UI, "<uibegin>"}};
    if (a_edrvstate == DRV_STATE_CLOSED) return;
    Run("<interfaceopen></interfaceopen>");
    if (a_edrvstate == DRV_STATE_OPENED) return;
    Run("<sessionbegin></sessionbegin>");
    for (const auto& path : s_apath)
      if (path.edrvstate == a_edrvstate) Run(path.szCommand);
  }
};

const EDRVSTATE s_aedrvstateAll[] = {DRV_STATE_CLOSED,     DRV_STATE_OPENED,   DRV_STATE_INITIALIZED,
                                     DRV_STATE_SCAN,       DRV_STATE_CALIBRATE, DRV_STATE_DIAGNOSTIC,
                                     DRV_STATE_DOWNLOAD,   DRV_STATE_ECDOCUSTOM, DRV_STATE_UI};

}  // namespace

TEST(CommandFsm, EveryStateAllowsItsCommandsAndMovesAsTheTableSays) {
  OsLogCapture oslogcapture;
  // (state, content, status, allowed, next state)
  const struct {
    EDRVSTATE edrvstate;
    const char* szContent;
    EOSSTS eossts;
    bool blAllowed;
    EDRVSTATE edrvstateNext;
  } s_acase[] = {
      {DRV_STATE_CLOSED, "<interfaceopen/>", OS_STS_SUCCESS, true, DRV_STATE_OPENED},
      {DRV_STATE_CLOSED, "<interfaceopen/>", OS_STS_FAIL, true, DRV_STATE_CLOSED},
      {DRV_STATE_CLOSED, "<sessionend/>", OS_STS_SUCCESS, true, DRV_STATE_CLOSED},
      {DRV_STATE_CLOSED, "<sessionbounce/>", OS_STS_SUCCESS, false, DRV_STATE_CLOSED},
      {DRV_STATE_CLOSED, "<get><id>x</id></get>", OS_STS_SUCCESS, false, DRV_STATE_CLOSED},
      {DRV_STATE_OPENED, "<interfaceopen/>", OS_STS_SUCCESS, false, DRV_STATE_OPENED},
      {DRV_STATE_OPENED, "<sessionbegin/>", OS_STS_FAIL, true, DRV_STATE_OPENED},
      {DRV_STATE_OPENED, "<sessionend/>", OS_STS_SUCCESS, true, DRV_STATE_OPENED},
      {DRV_STATE_INITIALIZED, "<interfaceopen/>", OS_STS_SUCCESS, false, DRV_STATE_INITIALIZED},
      {DRV_STATE_INITIALIZED, "<scanbegin/>", OS_STS_FAIL, true, DRV_STATE_INITIALIZED},
      {DRV_STATE_INITIALIZED, "<set><id>x</id></set>", OS_STS_SUCCESS, true, DRV_STATE_INITIALIZED},
      {DRV_STATE_INITIALIZED, "<sessionend/>", OS_STS_SUCCESS, true, DRV_STATE_OPENED},
      {DRV_STATE_SCAN, "<set><id>x</id></set>", OS_STS_SUCCESS, false, DRV_STATE_SCAN},
      {DRV_STATE_SCAN, "<get/>", OS_STS_FAIL, true, DRV_STATE_SCAN},
      {DRV_STATE_SCAN, "<scanend/>", OS_STS_FAIL, true, DRV_STATE_INITIALIZED},
      {DRV_STATE_SCAN, "<sessionend/>", OS_STS_SUCCESS, true, DRV_STATE_OPENED},
      {DRV_STATE_CALIBRATE, "<calibrateend/>", OS_STS_SUCCESS, true, DRV_STATE_INITIALIZED},
      {DRV_STATE_CALIBRATE, "<scanbegin/>", OS_STS_SUCCESS, false, DRV_STATE_CALIBRATE},
      {DRV_STATE_DIAGNOSTIC, "<diagnosticrun/>", OS_STS_FAIL, true, DRV_STATE_DIAGNOSTIC},
      {DRV_STATE_DOWNLOAD, "<interfaceclose/>", OS_STS_SUCCESS, true, DRV_STATE_CLOSED},
      {DRV_STATE_ECDOCUSTOM, "<getecdocustom/>", OS_STS_SUCCESS, true, DRV_STATE_ECDOCUSTOM},
      {DRV_STATE_ECDOCUSTOM, "<get/>", OS_STS_SUCCESS, true, DRV_STATE_ECDOCUSTOM},
      {DRV_STATE_UI, "<scanbegin/>", OS_STS_FAIL, true, DRV_STATE_UI},
      {DRV_STATE_UI, "<uiend/>", OS_STS_SUCCESS, true, DRV_STATE_INITIALIZED},
  };
  for (const auto& c : s_acase) {
    Fsm fsm;
    fsm.To(c.edrvstate);
    ASSERT_EQ(c.edrvstate, fsm.State()) << c.szContent;
    EXPECT_EQ(c.blAllowed, fsm.Run(c.szContent, c.eossts)) << CDrvCommandFsm::GetStateName(c.edrvstate) << " " << c.szContent;
    EXPECT_EQ(c.edrvstateNext, fsm.State()) << CDrvCommandFsm::GetStateName(c.edrvstate) << " " << c.szContent;
  }
}

TEST(CommandFsm, GetRunsInEveryStateOfASessionAndSetOnlyWhenIdle) {
  OsLogCapture oslogcapture;
  for (EDRVSTATE edrvstate : s_aedrvstateAll) {
    Fsm fsm;
    fsm.To(edrvstate);
    bool blSession = edrvstate >= DRV_STATE_INITIALIZED;
    EXPECT_EQ(blSession, fsm.Run("<get><id>imageformat</id></get>")) << CDrvCommandFsm::GetStateName(edrvstate);
    EXPECT_EQ(edrvstate, fsm.State());
    EXPECT_EQ(edrvstate == DRV_STATE_INITIALIZED, fsm.Run("<setmany><set><id>a</id></set></setmany>"));
    // Commands without a pattern pass everywhere and move nothing.
    EXPECT_TRUE(fsm.Run("<rename><name>a</name></rename>"));
    EXPECT_TRUE(fsm.Run("<setmany></setmany>"));
    EXPECT_EQ(edrvstate, fsm.State());
  }
}

TEST(CommandFsm, TheUiFlagRedirectsInitializedToUiUntilUiend) {
  OsLogCapture oslogcapture(1);
  Fsm fsm;
  fsm.To(DRV_STATE_INITIALIZED);
  // A uibegin that fails leaves the session as it was.
  EXPECT_TRUE(fsm.Run("<uibegin/>", OS_STS_FAIL));
  EXPECT_EQ(DRV_STATE_INITIALIZED, fsm.State());
  EXPECT_TRUE(oslogcapture.Has("drvstate>>> fail-3: Initialized(3) --> Initialized(3)"));
  EXPECT_TRUE(fsm.Run("<uibegin/>"));
  EXPECT_EQ(DRV_STATE_UI, fsm.State());
  EXPECT_TRUE(fsm.Run("<scanbegin/>"));
  EXPECT_EQ(DRV_STATE_SCAN, fsm.State());
  EXPECT_TRUE(fsm.Run("<scanend/>"));
  EXPECT_EQ(DRV_STATE_UI, fsm.State());
  EXPECT_TRUE(fsm.Run("<sessionbounce/>"));
  EXPECT_TRUE(fsm.Run("<sessionbegin/>"));
  EXPECT_EQ(DRV_STATE_UI, fsm.State());
  EXPECT_TRUE(fsm.Run("<uiend/>"));
  EXPECT_EQ(DRV_STATE_INITIALIZED, fsm.State());
  EXPECT_TRUE(oslogcapture.Has("drvstate>>> pass-3: UI(9) --> Initialized(3)"));
}

// A scan the UI program starts moves the session to Scan, where getoutput
// is allowed. When it comes while a task runs (uibegin lets the program's
// commands in while it waits for the program), the move follows that task's
// own when the task leaves the session in UI, and the task keeps its row.
TEST(CommandFsm, AScanOfTheUiProgramMovesToScanAfterTheTaskUnderWay) {
  OsLogCapture oslogcapture(1);
  const struct {
    const char* szName;
    EDRVSTATE edrvstateFrom;
    const char* szTask;  // under way when the scan starts; null: none
    EOSSTS eossts;
    EDRVSTATE edrvstateEnd;
  } s_acase[] = {
      {"in UI, no task", DRV_STATE_UI, nullptr, OS_STS_SUCCESS, DRV_STATE_SCAN},
      {"during uibegin", DRV_STATE_INITIALIZED, "<uibegin/>", OS_STS_SUCCESS, DRV_STATE_SCAN},
      {"during a uibegin that fails", DRV_STATE_INITIALIZED, "<uibegin/>", OS_STS_FAIL, DRV_STATE_INITIALIZED},
      {"during a get in UI", DRV_STATE_UI, "<get/>", OS_STS_SUCCESS, DRV_STATE_SCAN},
      {"during sessionend", DRV_STATE_UI, "<sessionend/>", OS_STS_SUCCESS, DRV_STATE_OPENED},
      {"during uiend", DRV_STATE_UI, "<uiend/>", OS_STS_SUCCESS, DRV_STATE_INITIALIZED},
      {"outside a UI session", DRV_STATE_INITIALIZED, nullptr, OS_STS_SUCCESS, DRV_STATE_INITIALIZED},
  };
  for (const auto& c : s_acase) {
    Fsm fsm;
    fsm.To(c.edrvstateFrom);
    ASSERT_EQ(c.edrvstateFrom, fsm.State()) << c.szName;
    if (c.szTask) {
      ASSERT_TRUE(fsm.fsm.CheckValidState(c.szTask, nullptr)) << c.szName;
      fsm.fsm.FollowUiScan();
      EXPECT_EQ(c.edrvstateFrom, fsm.State()) << c.szName << ": nothing moves under the task";
      EXPECT_NE(DRV_COMMAND_UNDEFINED, fsm.fsm.GetPendingCommand()) << c.szName;
      fsm.fsm.ChangeState(c.eossts);
    } else {
      fsm.fsm.FollowUiScan();
    }
    EXPECT_EQ(c.edrvstateEnd, fsm.State()) << c.szName;
    // The next task is judged in the state reached: getoutput only in Scan.
    EXPECT_EQ(c.edrvstateEnd == DRV_STATE_SCAN, fsm.Run("<getoutput/>")) << c.szName;
    // A later task under way meets no move left over from this scan.
    if (c.edrvstateEnd != DRV_STATE_SCAN) continue;
    EXPECT_TRUE(fsm.Run("<scanend/>")) << c.szName;
    EXPECT_EQ(DRV_STATE_UI, fsm.State()) << c.szName;
    EXPECT_TRUE(fsm.Run("<get/>")) << c.szName;
    EXPECT_EQ(DRV_STATE_UI, fsm.State()) << c.szName;
  }
  EXPECT_TRUE(oslogcapture.Has("drvstate>>> pass-4: UI(9) --> Scan(4)"));
}

TEST(CommandFsm, TheDataSourceStateFollowsTheLastCommand) {
  OsLogCapture oslogcapture;
  CDrvGui drvgui(nullptr, nullptr, nullptr);
  CDrvCommandFsm fsm(&drvgui);
  EXPECT_EQ(1, g_poslog->GetDsState());
  const struct {
    const char* szContent;
    EOSSTS eossts;
    int iDsState;
  } s_astep[] = {
      {"<interfaceopen/>", OS_STS_FAIL, 1},  {"<interfaceopen/>", OS_STS_SUCCESS, 3}, {"<sessionbegin/>", OS_STS_FAIL, 3},
      {"<sessionbegin/>", OS_STS_SUCCESS, 4}, {"<scanbegin/>", OS_STS_SUCCESS, 5},   {"<getoutput/>", OS_STS_SUCCESS, 6},
      // No UI program: the window is not visible.
      {"<scanend/>", OS_STS_SUCCESS, 4},      {"<sessionend/>", OS_STS_SUCCESS, 3},   {"<interfaceclose/>", OS_STS_SUCCESS, 1},
  };
  for (const auto& step : s_astep) {
    const DrvCommandState* prow = nullptr;
    ASSERT_TRUE(fsm.CheckValidState(step.szContent, &prow)) << step.szContent;
    fsm.ChangeState(step.eossts);
    EXPECT_EQ(step.iDsState, g_poslog->GetDsState()) << step.szContent;
  }
}

TEST(CommandFsm, ACommandIsJudgedByItsElementNotByTextInside) {
  OsLogCapture oslogcapture;
  // In Opened only sessionbegin, sessionbounce, sessionend, interfaceclose pass.
  const struct {
    const char* szContent;
    bool blAllowed;
    EDRVSTATE edrvstateNext;
  } s_acase[] = {
      // A pattern inside a value, a comment or a CDATA section is no command.
      {"<get><id><![CDATA[<sessionbegin>]]></id></get>", false, DRV_STATE_OPENED},
      {"<!-- <sessionbegin> --><set><id>x</id></set>", false, DRV_STATE_OPENED},
      {"<get><id>&lt;sessionbegin&gt;</id></get>", false, DRV_STATE_OPENED},
      // An attribute or a blank in the start tag does not hide the command.
      {"<set id='1'><id>x</id></set>", false, DRV_STATE_OPENED},
      {"<set ><id>x</id></set>", false, DRV_STATE_OPENED},
      {"<set a='<sessionbegin>'/>", false, DRV_STATE_OPENED},
      // Two commands in one task are refused, whichever comes first.
      {"<sessionbegin/><set><id>x</id></set>", false, DRV_STATE_OPENED},
      {"<set><id>x</id></set><sessionbegin/>", false, DRV_STATE_OPENED},
      // Markup that never ends cannot be judged.
      {"<sessionbegin", false, DRV_STATE_OPENED},
      {"<get><!-- <sessionbegin>", false, DRV_STATE_OPENED},
      // The command element itself decides, with attributes or not.
      {"\n\t<sessionbegin callername='x'>\n\t\t<set></set>\n\t</sessionbegin>\n", true, DRV_STATE_INITIALIZED},
  };
  for (const auto& c : s_acase) {
    Fsm fsm;
    fsm.To(DRV_STATE_OPENED);
    EXPECT_EQ(c.blAllowed, fsm.Run(c.szContent)) << c.szContent;
    EXPECT_EQ(c.edrvstateNext, fsm.State()) << c.szContent;
  }
  EXPECT_TRUE(oslogcapture.Has("drvstate>>> CDrvCommandFsm::CheckValidState: The Xml command <set> is not valid in the Opened command state."));
  EXPECT_TRUE(oslogcapture.Has("more than one command"));
}

TEST(CommandFsm, UnrecognisedAndEmptyContentsPassAndMoveNothing) {
  OsLogCapture oslogcapture;
  Fsm fsm;
  fsm.To(DRV_STATE_OPENED);
  EXPECT_TRUE(fsm.Run("<frobnicate/>"));
  EXPECT_TRUE(oslogcapture.Has("does not contain a recognized Driver DLL command: <frobnicate/>"));
  EXPECT_TRUE(oslogcapture.Has("drvstate>>> Pending command settings contain null pointers."));
  const DrvCommandState* prow = nullptr;
  EXPECT_TRUE(fsm.fsm.CheckValidState("", &prow));
  EXPECT_TRUE(fsm.fsm.CheckValidState(nullptr, &prow));
  EXPECT_EQ(DRV_STATE_OPENED, fsm.State());

  const DrvCommand* pdrvcommand = nullptr;
  EXPECT_FALSE(CDrvCommandFsm::GetDrvCommandFromXmlString("", &pdrvcommand));
  EXPECT_TRUE(oslogcapture.Has("The Xml command argument passed is an empty string."));
  EXPECT_TRUE(CDrvCommandFsm::GetDrvCommandFromXmlString("<setmany><set/></setmany>", &pdrvcommand));
  EXPECT_EQ(DRV_COMMAND_SET, pdrvcommand->edrvcommand);
  // A refusal leaves nothing pending: the next transition only re-arms.
  EXPECT_FALSE(fsm.fsm.CheckValidState("<scanbegin/>", &prow));
  EXPECT_EQ(0, fsm.fsm.ChangeState(OS_STS_SUCCESS));
  EXPECT_EQ(DRV_STATE_OPENED, fsm.State());

  fsm.fsm.ResetCommandFsm(DRV_STATE_INITIALIZED);
  EXPECT_EQ(DRV_STATE_INITIALIZED, fsm.State());
  fsm.fsm.ResetCommandFsm(DRV_STATE_SCAN);
  EXPECT_EQ(DRV_STATE_CLOSED, fsm.State());
}
