// The task dispatcher over a real database: ids and replies of refused and
// unreadable tasks, the handler bindings of the whole command template, and
// the argument patterns of the handler object.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbsorter.h"
#include "db_cdbrange.h"
#include "db_testdb.h"
#include "drv_cdrvcommandfsm.h"
#include "drv_cdrvdispatch.h"
#include "drv_cdrvprocesscommands.h"
#include "db_def.h"
#include "os_cosxmltask.h"

namespace {

// Runs whole task texts through the dispatcher and reads the answer from the reply buffer of the
// database's XML task. Run passes the dispatcher's result on to the state machine, so the state
// reached by one task decides whether the next is allowed; tests that need a later state reset the
// machine instead of opening a device. The dispatcher gets pointers to the database and the state
// machine, which are declared before it and so outlive it. The result of a dispatch and the status
// word in the reply are separate: a task can be dispatched with success and still answer "fail".
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OS_STS_SUCCESS, m_db.LoadStatus());
    // The three null pointers leave out the device layer, the user interface and the sort manager,
    // so the commands here have only the database and the state machine to work with.
    ASSERT_EQ(OS_STS_SUCCESS, m_dispatch.Init(&m_fsm, &m_db.Db(), nullptr, nullptr, nullptr));
  }
  // Dispatches one task as the session does and moves the state machine.
  EOSSTS Run(const std::string& a_strTask) {
    EOSSTS eossts = m_dispatch.Process(a_strTask.c_str());
    m_fsm.ChangeState(eossts);
    return eossts;
  }
  std::string Reply() { return m_db->GetXmlTask()->GetTaskBuffer(); }

  DbTestDatabase m_db;
  CDrvCommandFsm m_fsm{nullptr};
  CDrvDispatch m_dispatch;
};

// Ids are written as 20 digits with leading zeros, so 5 becomes 00000000000000000005; the buffer's
// 21st byte holds the terminator. The reply attribute is zero because the task answers nothing.
std::string Task(int a_iId, const std::string& a_strBody) {
  char szId[21];
  snprintf(szId, sizeof(szId), "%020d", a_iId);
  return std::string("<task id='") + szId + "' reply='00000000000000000000'>" + a_strBody + "</task>";
}

}  // namespace

TEST_F(Dispatch, ARefusedCommandAnswersInvalidstateWithItsOwnIds) {
  // One task uses up one id of the database's own count, even when it is refused, while the
  // sender's id 5 is kept apart as the reply id.
  int iTaskId = m_db->GetTaskId();
  EXPECT_EQ(OS_STS_FAIL, Run(Task(5, "<get><id>imageformat</id></get>")));
  EXPECT_EQ(iTaskId + 1, m_db->GetTaskId());
  EXPECT_EQ(5u, m_db->GetReplyId());
  std::string strReply = Reply();
  EXPECT_NE(std::string::npos, strReply.find("<status>invalidstate</status>")) << strReply;
  EXPECT_NE(std::string::npos, strReply.find("reply='00000000000000000005'")) << strReply;
  EXPECT_TRUE(m_db.Services().Log().Has("Failure:  Command not allowed in current state."));
  EXPECT_EQ(DRV_STATE_CLOSED, m_fsm.GetCurrentState());
}

TEST_F(Dispatch, ATaskWithoutAReadableIdGetsAFailReplyOfItsOwn) {
  // A previous task's reply must never be the answer to this one.
  Run(Task(7, "<get><id>x</id></get>"));
  // The task before this one was refused, so the buffer still held an "invalidstate" reply. That
  // word missing from the new reply shows that the buffer was written again.
  EXPECT_EQ(OS_STS_FAIL, Run("<task><get><id>x</id></get></task>"));
  std::string strReply = Reply();
  EXPECT_NE(std::string::npos, strReply.find("<status>fail</status>")) << strReply;
  EXPECT_EQ(std::string::npos, strReply.find("invalidstate")) << strReply;
  EXPECT_TRUE(m_db.Services().Log().Has("Failure:  Unable to get Task Id from XML task."));
  // A text that breaks off before its end tags has a result of its own, unlike a complete task
  // that merely lacks an id.
  EXPECT_EQ(OS_STS_XMLNOTLOADED, Run("<task id='1'><get>"));
}

TEST_F(Dispatch, EveryCommandOfTheTemplateReachesItsHandlers) {
  // Without a device layer or a sort manager the pass-on commands answer
  // "fail" of their own and let the dispatch go on.
  m_fsm.ResetCommandFsm(DRV_STATE_INITIALIZED);
  // The state was set to initialized first, since in the closed state the state machine would
  // refuse commands before a handler could answer.
  for (const char* szCommand : {"sortmgrsend", "sortappconfig", "appinput"}) {
    std::string strBody = std::string("<") + szCommand + "/>";
    EXPECT_EQ(OS_STS_SUCCESS, Run(Task(9, strBody))) << szCommand;
    EXPECT_NE(std::string::npos, Reply().find("<status>fail</status>")) << szCommand;
  }
  EXPECT_NE(std::string::npos, Reply().find("reply='00000000000000000009'")) << Reply();
  // An element the template does not name is passed over with its children.
  EXPECT_EQ(OS_STS_SUCCESS, Run(Task(10, "<frobnicate><get/></frobnicate>")));
}

TEST_F(Dispatch, ASortManagerCommandClearsTheNoticeLeftForTheUiProgram) {
  CDbSorter* pdbsorter = m_db->GetDbSorter();
  ASSERT_NE(pdbsorter, nullptr);
  m_fsm.ResetCommandFsm(DRV_STATE_INITIALIZED);
  // A warning is planted so that the zero expected after the task can only come from the command
  // clearing it.
  pdbsorter->SetCommandWarning(DB_SORTER_WARNING_BADARG);
  EXPECT_EQ(OS_STS_SUCCESS, Run(Task(9, "<sortmgrsend><sortmgrfrobnicate/></sortmgrsend>")));
  EXPECT_EQ(pdbsorter->GetCommandWarning(), 0);
  // Refused by the manager: its report of the kind, without text.
  EXPECT_NE(std::string::npos, Reply().find("<status>fail</status>")) << Reply();
  EXPECT_NE(std::string::npos, Reply().find("<sortmgrreporttype>")) << Reply();
}

TEST(ProcessCommands, DatabaseResultsBecomeReplyWords) {
  // Three results have a word of their own: 0, 4 and 14. The other rows show different errors
  // falling together into "fail", so 13, 1 and 12 cannot be told apart in a reply.
  const struct {
    int iEdbsts;
    const char* szWord;
  } s_acase[] = {{0, "success"}, {4, "badvalue"}, {14, "notavailable"}, {13, "fail"}, {1, "fail"}, {12, "fail"}};
  for (const auto& c : s_acase) EXPECT_STREQ(c.szWord, CDrvProcessCommands::GetLexiconStatusFromEdbsts(c.iEdbsts));
}

TEST(ProcessCommands, ArgumentCopiesAreGivenBackAndListsStayInTheirTable) {
  DbTestServices services;
  CDrvProcessCommands drvprocesscommands;
  ASSERT_TRUE(drvprocesscommands.IsValid());
  OsXmlCallback osxmlcallback = {};
  osxmlcallback.pvObject = &drvprocesscommands;
  // Calls a handler directly, without a parser: the handlers are plain functions that find their
  // object through pvObject. The content points into a string that dies when the lambda returns,
  // so a handler has to copy what it wants to keep.
  auto Enter = [&](EOSSTS (*a_pfn)(OsXmlCallback*), const std::string& a_strContent) {
    std::string str = a_strContent;
    osxmlcallback.szContent = &str[0];
    return a_pfn(&osxmlcallback);
  };
  // Copies of a set value are given back on the next set and at the end.
  EXPECT_EQ(OS_STS_SUCCESS, Enter(&CDrvProcessCommands::CDrvProcessCommands_EnterSet, ""));
  EXPECT_EQ(OS_STS_SUCCESS, Enter(&CDrvProcessCommands::CDrvProcessCommands_EnterSetValuecurrent, "300_dpi"));
  EXPECT_EQ(OS_STS_SUCCESS, Enter(&CDrvProcessCommands::CDrvProcessCommands_EnterSetValuecurrent, "600_dpi"));
  EXPECT_EQ(OS_STS_SUCCESS, Enter(&CDrvProcessCommands::CDrvProcessCommands_EnterGet, ""));
  EXPECT_EQ(OS_STS_SUCCESS, Enter(&CDrvProcessCommands::CDrvProcessCommands_EnterSetValuecurrent, "1"));
  EXPECT_EQ(OS_STS_SUCCESS, Enter(&CDrvProcessCommands::CDrvProcessCommands_EnterTwaindirectTask, "{}"));
  EXPECT_EQ(OS_STS_SUCCESS, Enter(&CDrvProcessCommands::CDrvProcessCommands_EnterTwaindirect, ""));
  // A list takes window tags only (a longer list than its table is refused
  // in a session: drv_session_set_test).
  EXPECT_EQ(OS_STS_SUCCESS, Enter(&CDrvProcessCommands::CDrvProcessCommands_EnterSetList, ""));
  // "v" is no window tag, so the lookup finds nothing and the handler returns a failure, which the
  // value handlers above did not.
  EXPECT_EQ(OS_STS_FAIL, Enter(&CDrvProcessCommands::CDrvProcessCommands_EnterSetListValue, "v"));
  EXPECT_TRUE(services.Log().Has("pdblookupenum is null for v"));
}

namespace {

// A session that has begun: get is allowed.
class Get : public Dispatch {
 protected:
  void SetUp() override {
    Dispatch::SetUp();
    // Defaults, lists and access come from the setting rules, which this
    // database has not: the settings the tests ask for are laid out by hand,
    // with the front bitonal camera of window 0 enabled.
    const int aiCameraBins[] = {DB_BIN_BITONAL_FRONT, DB_BIN_BITONAL_REAR, DB_BIN_COLOR_FRONT, DB_BIN_COLOR_REAR};
    // Each of the four camera bins gets its own object for every setting. Only the front bitonal
    // camera has 2, enabled, as its current value; the other three have 1.
    for (int iBin : aiCameraBins) {
      MakeEnum(DB_ID_CAMERAENABLE, iBin, {1, 2}, iBin == DB_BIN_BITONAL_FRONT ? 2 : 1);
      MakeEnum(DB_ID_IMAGEFORMAT, iBin, {1, 2}, 1);
      for (int iId : {DB_ID_FRAMEHEIGHT, DB_ID_FRAMEWIDTH, DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET, DB_ID_IMAGESKEWANGLE,
                      DB_ID_BARCODESEARCHREGIONOFFSETX, DB_ID_BARCODESEARCHREGIONOFFSETY,
                      DB_ID_BARCODESEARCHREGIONWIDTH, DB_ID_BARCODESEARCHREGIONHEIGHT})
        MakeRange(iId, iBin, 1200, 0, 40800, 12);
    }
    MakeEnum(DB_ID_WINDOWBIN, DB_BIN_MACHINE, {0, 1, 2, 3}, 0);
    // Comes after the window and camera objects exist. Window 0 with the front bitonal camera is
    // then the current one, which the reports show as the tag frontbitonal_00.
    m_db->SetCurrentWindowBin();
    m_fsm.ResetCommandFsm(DRV_STATE_INITIALIZED);
  }
  // Fills the slot of one setting in one bin of window 0. A fatal assertion here leaves this
  // helper only, not SetUp, which would go on with the next object.
  static void MakeEnum(int a_iId, int a_iBin, std::initializer_list<int> a_list, int a_iCurrent) {
    CDbEnum* p = static_cast<CDbEnum*>(CDbDatum::Slot(0, a_iId, a_iBin));
    ASSERT_NE(nullptr, p);
    p->InitEnumLong((EDBID)a_iId, (EDBBIN)a_iBin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent,
                    a_iCurrent);
    // Every value goes into both lists, so the default and the current report offer the same
    // choices.
    for (int i : a_list) {
      p->AddDefaultItem(i);
      p->AddCurrentItem(i);
    }
  }
  static void MakeRange(int a_iId, int a_iBin, int a_iCurrent, int a_iMin, int a_iMax, int a_iStep) {
    CDbRange* p = static_cast<CDbRange*>(CDbDatum::Slot(0, a_iId, a_iBin));
    ASSERT_NE(nullptr, p);
    // The four numbers are given twice, so default and current ranges are equal. With the values
    // from SetUp, 1200 is the hundredth step of 12 and 40800 the 3400th, so both lie on the grid.
    p->InitRangeLong((EDBID)a_iId, (EDBBIN)a_iBin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent, a_iMin,
                     a_iMax, a_iStep, a_iCurrent, a_iMin, a_iMax, a_iStep);
  }
  // Asks for one setting by name and returns the reply after xmllint has accepted it as
  // well-formed. The dispatch must succeed even for an unknown name, since that failure is told in
  // the reply's status. Expectations are used because a function that returns a value cannot hold
  // a fatal assertion.
  std::string GetReply(const std::string& a_strId) {
    EXPECT_EQ(OS_STS_SUCCESS, Run(Task(21, "<get><id>" + a_strId + "</id></get>"))) << a_strId;
    std::string strReply = Reply();
    testsupport::TempDir tmp;
    std::string strPath = tmp / "reply.xml";
    testsupport::WriteFile(strPath, strReply);
    EXPECT_EQ(0, system(("xmllint --noout " + strPath + " 2>/dev/null").c_str())) << strReply;
    return strReply;
  }
  // The search moves on by one character, so overlapping matches would count too: "aa" is found
  // twice in "aaa". Tags cannot overlap themselves, so for them this is the plain number of
  // elements.
  static size_t Count(const std::string& a_str, const std::string& a_strPart) {
    size_t n = 0;
    for (size_t at = a_str.find(a_strPart); at != std::string::npos; at = a_str.find(a_strPart, at + 1)) n++;
    return n;
  }
};

}  // namespace

TEST_F(Get, ASettingAnswersItsCurrentAndDefaultReports) {
  std::string str = GetReply("windowenabled");
  EXPECT_NE(std::string::npos, str.find("<status>success</status>")) << str;
  const char* aszInOrder[] = {"<reportenum>", "<id>windowenabled</id>", "<windowtag>", "<readonly>",
                              "<valuecurrent>", "<context>", "<validcontext>", "<enum>", "<value>", "<text>",
                              "</reportenum>", "<reportenumdefault>", "<valuecurrent>", "</reportenumdefault>"};
  // Each search starts where the previous match began, so the parts must come in this order. That
  // is how the second "<valuecurrent>" in the list is matched inside the default report and not in
  // the first one again.
  size_t at = 0;
  for (const char* sz : aszInOrder) {
    size_t next = str.find(sz, at);
    ASSERT_NE(std::string::npos, next) << sz << " after " << at << "\n" << str;
    at = next;
  }
  // The default report carries no validcontext.
  std::string strDefault = str.substr(str.find("<reportenumdefault>"));
  EXPECT_EQ(std::string::npos, strDefault.find("validcontext"));
  // The reply answers the task's own id.
  EXPECT_NE(std::string::npos, str.find("reply='00000000000000000021'"));
}

TEST_F(Get, RangesStringsAndMachineSettings) {
  std::string str = GetReply("imageheight");
  EXPECT_NE(std::string::npos, str.find("<reportrange>")) << str;
  EXPECT_EQ(2u, Count(str, "<rangemin>"));
  EXPECT_NE(std::string::npos, str.find("<windowtag>frontbitonal_00</windowtag>")) << str;
}

TEST_F(Get, NamesAreExactAndUnknownOnesFail) {
  // Case counts: "Supported" and "WINDOWENABLED" fail here although "supported" and
  // "windowenabled" are answered in other tests. The empty name is refused in the same way.
  for (const char* sz : {"Supported", "nosuchsetting", "", "WINDOWENABLED"}) {
    std::string str = GetReply(sz);
    EXPECT_NE(std::string::npos, str.find("<status>fail</status>")) << sz << "\n" << str;
  }
  std::string strLong(1030, 'a');
  EXPECT_NE(std::string::npos, GetReply(strLong).find("<status>fail</status>"));
  EXPECT_NE(std::string::npos, GetReply("customoverride").find("<status>fail</status>"));
  EXPECT_TRUE(m_db.Services().Log().Has("We don't support <get> on <customoverride>..."));
}

TEST_F(Get, SupportedListsExactlyThreeFeatures) {
  std::string str = GetReply("supported");
  EXPECT_NE(std::string::npos, str.find("<supported>")) << str;
  EXPECT_EQ(3u, Count(str, "<id>"));
  size_t a = str.find("<id>dzlogprogress</id>"), b = str.find("<id>dzloguseszip</id>"),
         c = str.find("<id>devicebusy</id>");
  // npos is the largest size_t value. A missing first or last id is caught by its own comparison,
  // and a missing middle one by b < c, which npos cannot meet.
  EXPECT_TRUE(a != std::string::npos && a < b && b < c && c != std::string::npos) << str;
}

TEST_F(Get, TheIdListHoldsNamedSupportedSettingsInIdOrder) {
  std::string str = GetReply("idlist");
  EXPECT_NE(std::string::npos, str.find("<reportidlist>")) << str;
  // SetUp lays out 12 different ids, three enums and nine ranges. Eleven of them are held in four
  // bins, 45 objects in all, so the count also shows that an id is not repeated for each bin.
  EXPECT_EQ(Count(str, "<iditem>"), 12u);
  EXPECT_EQ(std::string::npos, str.find("<id></id>"));
  // Settings 41 (windowenabled) and 111 (imageheight) come in id order.
  EXPECT_LT(str.find("<id>windowenabled</id>"), str.find("<id>imageheight</id>")) << str;
}

TEST_F(Get, RegionsCarryTheirNameAndFourOrFiveValues) {
  std::string str = GetReply("barcodesearchregion");
  EXPECT_NE(std::string::npos, str.find("<reportregion>")) << str;
  EXPECT_NE(std::string::npos, str.find("<id>barcodesearchregion</id>"));
  // The barcode region has four values, two offsets and two sizes. The skew angle is the fifth
  // value, which the cropping region below carries.
  EXPECT_EQ(std::string::npos, str.find("imageskewangle"));
  EXPECT_EQ(2u, Count(str, "<imagewidth>"));
  std::string strCrop = GetReply("imagecroppingregion");
  EXPECT_EQ(2u, Count(strCrop, "<imageskewangle>")) << strCrop;
  // The header has no valuecurrent.
  EXPECT_EQ(std::string::npos, strCrop.find("<valuecurrent>"));
}

TEST_F(Get, HiddenAndDisabledSettings) {
  // The object is looked up while it is still accessible and the pointer kept for the second half,
  // after the loop has hidden the setting in all four camera bins.
  CDbDatum* pdbdatum = m_db->Find(DB_ID_CAMERAENABLE);
  ASSERT_NE(nullptr, pdbdatum);
  for (int iBin = DB_BIN_BITONAL_FRONT; iBin <= DB_BIN_COLOR_REAR; iBin++)
    CDbDatum::Slot(0, DB_ID_CAMERAENABLE, iBin)->SetAccessQuiet(DB_ACCESS_HIDDEN);
  EXPECT_NE(std::string::npos, GetReply("windowenabled").find("<status>notavailable</status>"));
  // Disabled differs from hidden: the status is "notavailable" in both cases, but a disabled
  // setting is still reported, with its default and as read-only. The other three bins stay
  // hidden.
  pdbdatum->SetAccessQuiet(DB_ACCESS_DISABLED);
  std::string str = GetReply("windowenabled");
  EXPECT_NE(std::string::npos, str.find("<status>notavailable</status>")) << str;
  EXPECT_NE(std::string::npos, str.find("<reportenumdefault>")) << str;
  EXPECT_NE(std::string::npos, str.find("<readonly>true</readonly>")) << str;
}

// A set finds the setting among the accessible objects of the current
// window: one whose object there has no access is not found ("fail"),
// whatever other bins hold.
TEST_F(Get, ASetOfASettingWithoutAccessInTheCurrentWindowFails) {
  const struct {
    const char* szWhat;
    int iAccessFront;     // of the front bitonal object (the current window's bin)
    const char* szStatus;
  } acase[] = {
      {"accessible", DB_ACCESS_READWRITE, "success"},
      {"no access", DB_ACCESS_UNDEFINED, "fail"},
      {"disabled", DB_ACCESS_DISABLED, "notavailable"},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // Only the front object changes. The other bins keep read and write access, so the setting
    // remains supported in every row, and "fail" in the second row comes from the search in the
    // current window.
    CDbDatum::Slot(0, DB_ID_IMAGEFORMAT, DB_BIN_BITONAL_FRONT)->SetAccessQuiet((EDBACCESS)c.iAccessFront);
    ASSERT_TRUE(m_db->IsIdSupported(DB_ID_IMAGEFORMAT));
    // All three rows dispatch with success; the outcome of the set is only in the reply's status
    // word.
    EXPECT_EQ(OS_STS_SUCCESS,
              Run(Task(22, "<set><id>imageformat</id><valuecurrent>gray_8</valuecurrent></set>")));
    EXPECT_NE(std::string::npos, Reply().find(std::string("<status>") + c.szStatus + "</status>")) << Reply();
  }
}
