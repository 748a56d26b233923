// Device messages in the UI program: which messages are shown and with what
// task (texts caught from SendToGui), the one message box at a time, the UI
// modes, and the waits: an answer wait ends when the link is lost, and the
// wait for the UI gives the interface lock up and takes it back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drv_cdrvgui.h"
#include "drv_cdrvguiimpl.h"
#include "drv_guilink_seam.h"
#include "drv_guiui.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_oslogcapture.h"
#include "os_osenv.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_SERVICES);

std::mutex s_mutex;
std::vector<std::string> s_vecSent;

int Catch(const char* a_szText) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_vecSent.push_back(a_szText ? a_szText : "");
  return 0;
}


bool Has(const std::string& a_str, const std::string& a_strPart) { return a_str.find(a_strPart) != std::string::npos; }

// A bridge over no database, no program started; every text it sends is caught.
class UiMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    s_vecSent.clear();
    DrvGuiSetSendHookForTest(&Catch);
  }
  void TearDown() override {
    // The message box mark is process-wide: leave it clear.
    m_bridge.MessageManagerUiCreate((EDEVMSG)24);
    DrvGuiSetSendHookForTest(nullptr);
  }
  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> lock(s_mutex);
    std::vector<std::string> vec;
    vec.swap(s_vecSent);
    return vec;
  }
  int Message(int a_iDialog, int a_iMessage, const char* a_szText, int a_iValue, int a_iButtons, int* a_piAnswer) {
    return m_bridge.MessageManager((EDEVDLG)a_iDialog, (EDEVMSG)a_iMessage, a_szText, a_iValue,
                                   (EDEVBUTTONS)a_iButtons, a_piAnswer);
  }
  static bool WellFormed(const std::string& a_strTask) {
    if (testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") != 0) return true;
    testsupport::TempDir tmp;
    testsupport::WriteFile(tmp / "task.xml", a_strTask);
    std::string strOut;
    int iSts = testsupport::RunArgv({"xmllint", "--noout", tmp / "task.xml"}, &strOut);
    if (iSts) ADD_FAILURE() << strOut << "\n" << a_strTask;
    return iSts == 0;
  }

  CDrvGuiImpl m_bridge{nullptr, nullptr, nullptr, "/nonexistent/scanpanel"};
};

}  // namespace

TEST_F(UiMessage, AMultifeedIsShownOnlyWhenAskedAndOpensItsDialogOnce) {
  EXPECT_EQ(0, Message(6, 11, nullptr, 0, 0, nullptr));
  EXPECT_TRUE(Sent().empty());

  m_bridge.SetShowUi(true);
  EXPECT_EQ(0, Message(6, 11, nullptr, 0, 0, nullptr));
  std::vector<std::string> vec = Sent();
  ASSERT_EQ(2u, vec.size());
  EXPECT_TRUE(Has(vec[0], "<reportlabels>\n\t\t<label>mainform</label>"));
  EXPECT_TRUE(Has(vec[0], "<dialogshow>\n\t\t<dialogtype>scanning</dialogtype>\n\t\t<messagetype>none</messagetype>"));
  EXPECT_TRUE(Has(vec[1], "<dialogupdate>\n\t\t<dialogtype>scanning</dialogtype>\n\t\t<messagetype>multifeed"));
  EXPECT_TRUE(Has(vec[1], "<buttons>ok</buttons>"));
  for (const std::string& str : vec) EXPECT_TRUE(WellFormed(str));

  EXPECT_EQ(0, Message(6, 11, nullptr, 0, 0, nullptr));
  EXPECT_EQ(1u, Sent().size()) << "the dialog is open already";
  // Closing it lets the next message open it again.
  EXPECT_EQ(0, m_bridge.MessageManagerClear((EDEVDLG)6));
  vec = Sent();
  ASSERT_EQ(1u, vec.size());
  EXPECT_TRUE(Has(vec[0], "<dialogclear>\n\t\t<dialogtype>scanning</dialogtype>"));
  EXPECT_EQ(0, Message(6, 11, nullptr, 0, 0, nullptr));
  EXPECT_EQ(2u, Sent().size());
}

TEST_F(UiMessage, OneMessageBoxAtATimeUntilAMainFormClearsIt) {
  m_bridge.SetShowUi(true);
  EXPECT_EQ(0, Message(4, 9, "first", 0, 1, nullptr));
  std::vector<std::string> vec = Sent();
  ASSERT_EQ(1u, vec.size());
  EXPECT_TRUE(Has(vec[0], "<messagetype>info</messagetype>\n\t\t<text>first</text>"));

  int iAnswer = 9;
  EXPECT_EQ(21, Message(4, 9, "second", 0, 1, &iAnswer));
  EXPECT_EQ(0, iAnswer);
  EXPECT_EQ(21, m_bridge.MessageManagerAndWaitForOk((EDEVDLG)4, (EDEVMSG)9, "third"));
  EXPECT_TRUE(Sent().empty());

  EXPECT_EQ(0, m_bridge.MessageManagerUiCreate((EDEVMSG)24));
  vec = Sent();
  ASSERT_EQ(1u, vec.size());
  EXPECT_TRUE(Has(vec[0], "<uicreate>\n\t\t<uimode>scan</uimode>\n\t\t<modal>false</modal>"));
  // Without a UI to answer, the wait for the answer ends with cancel.
  EXPECT_EQ(0, Message(4, 9, "fourth", 0, 1, &iAnswer));
  EXPECT_EQ(2, iAnswer);
  EXPECT_EQ(0, Message(4, 9, "fifth", 0, 1, nullptr)) << "the answered box is closed";
}

TEST_F(UiMessage, AMessageThatSendsNothingIsNotWaitedFor) {
  int iAnswer = 9;
  // Waiting for paper is shown only to a watched UI.
  EXPECT_EQ(0, Message(6, 18, nullptr, 5, 3, &iAnswer));
  EXPECT_EQ(0, iAnswer);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(UiMessage, TextsAreEscapedAndButtonsFollowTheDialog) {
  m_bridge.SetShowUi(true);
  m_bridge.MessageManagerUiCreate((EDEVMSG)24);
  Sent();
  EXPECT_EQ(0, Message(4, 20, "a<b & ]]> c", 0, 3, nullptr));
  EXPECT_EQ(0, Message(5, 19, nullptr, 30, 0, nullptr));
  EXPECT_EQ(0, Message(6, 19, nullptr, 30, 0, nullptr));
  std::vector<std::string> vec = Sent();
  ASSERT_EQ(5u, vec.size());
  EXPECT_TRUE(Has(vec[0], "<messagetype>exclamation</messagetype>\n\t\t<text>a&lt;b &amp; ]]&gt; c</text>"));
  EXPECT_TRUE(Has(vec[0], "<buttons>okcancel</buttons>"));
  EXPECT_TRUE(Has(vec[2], "<dialogtype>powerup</dialogtype>\n\t\t<messagetype>warmup</messagetype>"));
  EXPECT_TRUE(Has(vec[2], "<messagetimeout>30</messagetimeout>\n\t\t<buttons></buttons>"));
  EXPECT_TRUE(Has(vec[4], "<dialogtype>scanning</dialogtype>\n\t\t<messagetype>warmup</messagetype>"));
  EXPECT_TRUE(Has(vec[4], "<buttons>cancel</buttons>"));
  for (const std::string& str : vec) EXPECT_TRUE(WellFormed(str));
}

TEST_F(UiMessage, UiModesAndTheirRefusals) {
  OsLogCapture oslogcapture(1);
  EXPECT_EQ(0, m_bridge.MessageManagerUiCreate((EDEVMSG)36));
  EXPECT_EQ(0, m_bridge.MessageManagerUiCreate((EDEVMSG)23));
  EXPECT_EQ(1, m_bridge.MessageManagerUiCreate((EDEVMSG)34));
  EXPECT_EQ(1, Message(9, 1, nullptr, 0, 0, nullptr));
  std::vector<std::string> vec = Sent();
  ASSERT_EQ(2u, vec.size());
  EXPECT_TRUE(Has(vec[0], "<uimode>setupsortbarcode</uimode>"));
  EXPECT_TRUE(Has(vec[1], "<uidestroy>"));
  EXPECT_TRUE(oslogcapture.Has("Invalid message for UiCreate...23"));
  EXPECT_TRUE(oslogcapture.Has("Unexpected a_edevdlg...9"));
}

// A bridge linked to the test's program (not ready yet).
struct LinkedUi {
  ~LinkedUi() { ui.Leave(); }
  DrvGuiTestUi ui;
  CDrvGuiImpl bridge{nullptr, nullptr, nullptr, ui.Program().c_str()};
  bool Start() {
    return bridge.Action(DRV_GUIACTION_START, nullptr) == 0 && ui.Connect() &&
           testsupport::PollUntil([&] { return bridge.GetStartState() == 2; });
  }
};

// Over TCP, whatever the machine's queue table holds: the wait sees a lost
// link alike over every transport, but over the shared-memory rings (the
// link's way where no message queue can be made, and any local user can
// fill the table) a program is lost when its process ends, and here the
// test's own process plays it.
TEST(UiMessageLinked, AnAnswerWaitEndsWithCancelWhenTheLinkIsLost) {
  struct OverTcp {
    OverTcp() { g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "1"); }
    ~OverTcp() { g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, ""); }
  } overtcp;
  LinkedUi linked;
  ASSERT_TRUE(linked.Start());
  linked.bridge.SetShowUi(true);
  std::atomic<int> iAnswer{9};
  std::atomic<bool> blDone{false};
  std::thread asker([&] {
    int i = 9;
    linked.bridge.MessageManager((EDEVDLG)4, (EDEVMSG)21, "gone?", 0, (EDEVBUTTONS)4, &i);
    iAnswer = i;
    blDone = true;
  });
  EXPECT_FALSE(linked.ui.ReadUntil("<messagetype>error</messagetype>").empty());
  EXPECT_FALSE(blDone.load());
  linked.ui.Leave();
  EXPECT_TRUE(testsupport::PollUntil([&] { return blDone.load(); }));
  asker.join();
  EXPECT_EQ(2, iAnswer.load());
  linked.bridge.MessageManagerUiCreate((EDEVMSG)24);
}

// MAINENABLEDS asking to show a running UI opens its scan form (once the UI
// is ready); without that ask it begins the scan (no driver here: 1).
TEST(UiMessageLinked, MainEnableDsWithARunningUiOpensTheScanForm) {
  LinkedUi linked;
  ASSERT_TRUE(linked.Start());
  ASSERT_TRUE(linked.ui.Send("\t<uiready>\n\t</uiready>\n", 1));
  ASSERT_TRUE(testsupport::PollUntil([&] { return linked.bridge.GetStartState() == 3; }));
  CDrvGuiBase drvguibase;
  memset(&drvguibase, 0, sizeof(drvguibase));
  drvguibase.edrvguiaction = DRV_GUIACTION_MAINENABLEDS;
  drvguibase.pvText = reinterpret_cast<void*>(1);  // show the UI
  EXPECT_EQ(0, linked.bridge.Action(DRV_GUIACTION_MAINENABLEDS, &drvguibase));
  EXPECT_FALSE(linked.ui.ReadUntil("<uicreate>\n\t\t<uimode>scan</uimode>").empty());
  drvguibase.pvText = nullptr;
  EXPECT_EQ(1, linked.bridge.Action(DRV_GUIACTION_MAINENABLEDS, &drvguibase));
}

TEST(UiMessageLinked, TheWaitForTheUiGivesTheLockUpAndTakesItBack) {
  OsLogCapture oslogcapture(1);
  LinkedUi linked;
  ASSERT_TRUE(linked.Start());
  CDrvGuiImpl& bridge = linked.bridge;
  std::atomic<int> iStep{0};
  std::atomic<int> iWait{-1};
  std::thread waiter([&] {
    bridge.InterfaceLock("waiter");
    bridge.InterfaceLock("waiter");
    iStep = 1;
    testsupport::PollUntil([&] { return iStep.load() == 10; });
    iWait = bridge.WaitForGui(20000);
    iStep = 2;
    // Holds both levels again until the other thread has tried to unlock.
    testsupport::PollUntil([&] { return iStep.load() == 3; });
    bridge.InterfaceUnlock("waiter");
    bridge.InterfaceUnlock("waiter");
    iStep = 4;
  });
  ASSERT_TRUE(testsupport::PollUntil([&] { return iStep.load() == 1; }));
  // Another thread's unlock does not open the waiter's lock.
  bridge.InterfaceUnlock("stranger");
  EXPECT_TRUE(oslogcapture.Has("InterfaceUnlock: stranger refused, not the owner"));
  iStep = 10;
  // Only possible once the waiter has let the lock go.
  bridge.InterfaceLock("ready");
  bridge.SetUiReady();
  bridge.InterfaceUnlock("ready");
  ASSERT_TRUE(testsupport::PollUntil([&] { return iStep.load() == 2; }));
  EXPECT_EQ(0, iWait.load());
  iStep = 3;
  ASSERT_TRUE(testsupport::PollUntil([&] { return iStep.load() == 4; }));
  waiter.join();
  EXPECT_FALSE(oslogcapture.Has("InterfaceUnlock: waiter refused"));
}
