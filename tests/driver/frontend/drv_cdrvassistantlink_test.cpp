// The driver-assistant link over its real channels: the test plays the
// program (tests/support/drv_guiui.h) and moves the health-check clock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "db_cdatabase.h"
#include "db_testdb.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "drv_cdrvassistant.h"
#include "drv_guiui.h"
#include "os_mqsquatter.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "private/drv_cdrvassistant_impl.h"
#include "testsupport.h"

namespace {

std::atomic<int64_t> s_i64Clock{1000000};
int64_t TestClock() { return s_i64Clock.load(); }

const char kInterfaceOpen[] =
    "\t<interfaceopen>\n\t\t<reportinquiry>\n\t\t\t<supported>\n\t\t\t\t<id>interactivemultifeed</id>\n"
    "\t\t\t</supported>\n\t\t</reportinquiry>\n\t</interfaceopen>\n</task>";

bool Has(const std::string& a_str, const std::string& a_strPart) { return a_str.find(a_strPart) != std::string::npos; }

// The 20-digit attribute of a task.
std::string Attribute(const std::string& a_strTask, const std::string& a_strName) {
  size_t pos = a_strTask.find(a_strName + "='");
  return pos == std::string::npos ? "" : a_strTask.substr(pos + a_strName.size() + 2, 20);
}

class DrvAssistantLink : public ::testing::Test {
 protected:
  void SetUp() override {
    m_db->SetModelName(1, "SIMDUPLEX1");
    DrvAssistantSetExitGraceForTest(300);
  }
  void TearDown() override {
    DrvAssistantSetExitGraceForTest(0);
    DrvAssistantSetClockForTest(nullptr);
  }
  // Starts the link and plays the program up to its readiness;
  // a_fnStarted runs once the program is started, before it connects.
  void StartAndGetReady(CDrvAssistantImpl* a_pimpl, DrvGuiTestUi* a_pui,
                        const std::function<void()>& a_fnStarted = nullptr) {
    ASSERT_EQ(0u, a_pimpl->Action(DRV_ASSISTANTACTION_SCANBEGIN, nullptr));
    if (a_fnStarted) {
      ASSERT_TRUE(a_pui->WaitForProgram());
      a_fnStarted();
    }
    ASSERT_TRUE(a_pui->Connect());
    std::string strOpen = a_pui->Read();
    ASSERT_TRUE(Has(strOpen, kInterfaceOpen)) << strOpen;
    ASSERT_TRUE(a_pui->Send("\t<reportinterfaceopen>\n\t</reportinterfaceopen>\n", 1));
    ASSERT_TRUE(Has(a_pui->Read(), "<sessionbegin>"));
    ASSERT_TRUE(a_pui->Send("\t<reportsessionbegin>\n\t</reportsessionbegin>\n", 2));
    ASSERT_EQ(0u, a_pimpl->WaitForDrvAssistant(20000));
  }

  DbTestDatabase m_db{1, true};
};

}  // namespace

TEST_F(DrvAssistantLink, TheProgramGetsItsPathItsChannelsAndInterfaceOpenAndLeavesAtScanEnd) {
  DrvGuiTestUi ui;
  uint64_t u64Pid = 0;
  {
    CDrvAssistantImpl impl(&m_db.Db(), nullptr, ui.Program().c_str());
    StartAndGetReady(&impl, &ui);
    EXPECT_EQ(std::vector<std::string>{ui.Program()}, ui.Argv());
    const std::string strSockets = ui.Env("QVM_UISOCKETS");
    EXPECT_EQ(0u, strSockets.find("<uisockets>\n\t<drv2gui>\n\t\t<address><![CDATA["));
    EXPECT_EQ(strSockets.size() - strlen("</uisockets>"), strSockets.rfind("</uisockets>"));
    EXPECT_EQ(strSockets, ui.Env("QVM_UISOCKETSUNICODE"));
    // The variables went to the program only.
    EXPECT_EQ(nullptr, getenv("QVM_UISOCKETS"));
    u64Pid = ui.Pid();
    ASSERT_NE(0u, u64Pid);
    // The program does not leave by itself: after interfaceclose and its
    // grace it is ended and reaped.
    EXPECT_EQ(0u, impl.Action(DRV_ASSISTANTACTION_SCANEND, nullptr));
    EXPECT_TRUE(impl.NoDrvAssistant());
    EXPECT_TRUE(Has(ui.ReadUntil("<interfaceclose>"), "\t<interfaceclose>\n\t</interfaceclose>\n</task>"));
    EXPECT_NE(0, kill((pid_t)u64Pid, 0));
  }
}

// Over message queues another user who learns the queue names (anyone may
// list them where the queue folder is mounted) and takes each one the
// moment the program's connect frees it neither fails nor joins the link:
// the program gets ready within 10 s, a later connect by those names (a
// program's retry) is refused rather than joined to his queues, and the
// link's end leaves his queues to him.
TEST_F(DrvAssistantLink, AQueueSquatterOfAnotherUserNeitherFailsNorJoinsTheLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the squatter as another user (uid 65534)";
  std::string strWhy;
  if (!MqSquatter::QueuesToBeHad(&strWhy)) GTEST_SKIP() << strWhy;
  DrvGuiTestUi ui;
  CDrvAssistantImpl impl(&m_db.Db(), nullptr, ui.Program().c_str());
  std::unique_ptr<MqSquatter> psquatter;
  const auto start = std::chrono::steady_clock::now();
  StartAndGetReady(&impl, &ui, [&] {
    ASSERT_EQ(ui.Address(false), "@MESSAGEQUEUE");
    psquatter.reset(new MqSquatter(ui.QueueNames()));
  });
  ASSERT_TRUE(psquatter);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the link waited for the squatter";
  ASSERT_TRUE(psquatter->WaitHoldsAll(20000));
  for (bool blGui2Drv : {false, true}) {
    COsSocket osRetry;
    EXPECT_EQ(OS_STS_FAIL, osRetry.Connect(ui.Address(blGui2Drv).c_str(), ui.Port(blGui2Drv).c_str(), "retry", 0,
                                           false, 0, false, false, OS_SOCKETTLS_NOTSET))
        << "joined his queue";
  }
  EXPECT_EQ(0u, impl.Action(DRV_ASSISTANTACTION_SCANEND, nullptr));
  EXPECT_TRUE(Has(ui.ReadUntil("<interfaceclose>"), "<interfaceclose>"));
  for (const std::string& strName : ui.QueueNames()) EXPECT_TRUE(MqSquatter::StillHis(strName)) << strName;
}

// With no message queue to be had (any local user can fill the system's
// queue table, or use up a user's queue memory), the link comes up over
// shared-memory rings, said in one line, and the program gets ready and is
// told interfaceclose over them. The system refuses every queue here: this
// process's queue memory is limited to nothing for the test's span.
TEST_F(DrvAssistantLink, WhenQueuesRanOutTheLinkComesUpOverTheRings) {
  struct Restore {
    struct rlimit rl;
    Restore() { getrlimit(RLIMIT_MSGQUEUE, &rl); }
    ~Restore() { setrlimit(RLIMIT_MSGQUEUE, &rl); }
  } restore;
  struct rlimit rlNone = restore.rl;
  rlNone.rlim_cur = 0;
  ASSERT_EQ(0, setrlimit(RLIMIT_MSGQUEUE, &rlNone));
  std::string strWhy;
  ASSERT_FALSE(MqSquatter::QueuesToBeHad(&strWhy)) << "the system still made a queue";
  OsLogCapture oslogcapture;
  DrvGuiTestUi ui;
  CDrvAssistantImpl impl(&m_db.Db(), nullptr, ui.Program().c_str());
  StartAndGetReady(&impl, &ui);
  EXPECT_EQ(ui.Address(false), "@SHAREDMEMORY");
  EXPECT_EQ(ui.Address(true), "@SHAREDMEMORY");
  EXPECT_TRUE(oslogcapture.Has("the link DRV2ASSISTANT goes over shared-memory rings instead"));
  // The test's own process joined the rings, so the ends it holds are what
  // the link watches: it leaves on interfaceclose, as the program would.
  std::atomic<bool> blClosed{false};
  std::thread leaver([&] {
    blClosed = Has(ui.ReadUntil("<interfaceclose>"), "<interfaceclose>");
    ui.Leave();
  });
  EXPECT_EQ(0u, impl.Action(DRV_ASSISTANTACTION_SCANEND, nullptr));
  leaver.join();
  EXPECT_TRUE(blClosed);
}

TEST_F(DrvAssistantLink, TheFirstTaskIsInterfaceOpenWithIdOneAndItsWholeLength) {
  DrvGuiTestUi ui;
  CDrvAssistantImpl impl(&m_db.Db(), nullptr, ui.Program().c_str());
  ASSERT_EQ(0u, impl.Action(DRV_ASSISTANTACTION_SCANBEGIN, nullptr));
  ASSERT_TRUE(ui.Connect());
  std::string strOpen = ui.Read();
  std::string strLength = std::to_string(strOpen.size());
  EXPECT_EQ("<task id='00000000000000000001' reply='00000000000000000000' bytes='" +
                std::string(20 - strLength.size(), '0') + strLength + "'>\n" + kInterfaceOpen,
            strOpen);
  ui.Leave();
}

// Health checks go out when nothing else did for their period (7 s, 1 s in
// a diagnostic session), on the writer's one id counter, none once scan end
// has begun.
TEST_F(DrvAssistantLink, HealthChecksFollowTheClockAndStopAtScanEnd) {
  DrvAssistantSetClockForTest(&TestClock);
  // Over TCP, whose reads end on time: the test looks for tasks that do not come.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "1");
  DrvGuiTestUi ui;
  CDrvAssistantImpl impl(&m_db.Db(), nullptr, ui.Program().c_str());
  StartAndGetReady(&impl, &ui);
  // interfaceopen 1, sessionbegin 2: nothing more until the period is over.
  s_i64Clock += 6999;
  EXPECT_EQ("", ui.Read(150));
  s_i64Clock += 1;
  std::string strCheck = ui.Read();
  EXPECT_EQ("00000000000000000003", Attribute(strCheck, "id")) << strCheck;
  EXPECT_TRUE(Has(strCheck, "<id>deviceonline</id>\n\t\t<value>false</value>\n\t\t<text>false</text>"));
  // A diagnostic session: every second.
  m_db->SetDbState((EDBSTATE)7);
  s_i64Clock += 1000;
  EXPECT_EQ("00000000000000000004", Attribute(ui.Read(), "id"));
  m_db->ClearDbState((EDBSTATE)7);
  impl.SuspendHealthCheck();
  s_i64Clock += 7000;
  EXPECT_EQ("", ui.Read(150));
  ui.Leave();
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "");
}

namespace {

std::mutex s_mutexPushed;
int s_iPushed = 0;
EDEVSTS CountPush(bool, EDEVSTS, const char*) {
  std::lock_guard<std::mutex> lock(s_mutexPushed);
  s_iPushed++;
  return DEV_STS_SUCCESS;
}

}  // namespace

// The output queue's pushes (on their thread), the program's tasks (on the
// link's dispatcher) and the scan end (on the caller's thread) at once, as
// ThreadSanitizer sees them: the handle's lock and the link's shared flags.
TEST_F(DrvAssistantLink, PushesHandlersAndScanEndAtOnce) {
  // Over TCP, whose reads end on time (the test's reader stops at the end).
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "1");
  DrvGuiTestUi ui;
  testsupport::ScopedEnv env("QVM_FORCEGUIDEPOST", ui.Program().c_str());
  m_db->ConfigAdd("interactivemultifeed", DB_CONFIGTARGET_COMMON);
  DrvAssistantSetPushHookForTest(&CountPush);
  {
    CDrvAssistant drvassistant(&m_db.Db(), nullptr);
    // The interactive multifeed is asked for only at the first user action
    // (the model's response need not be the interactive one here).
    ASSERT_EQ(0u, drvassistant.Action(DRV_ASSISTANTACTION_SCANBEGIN, nullptr));
    std::atomic<bool> blStop{false};
    std::thread threadScan([&] {
      const char* szImage = "<reportimage><imagefilename>i.raw</imagefilename></reportimage>";
      for (int i = 0; i < 200 && !blStop; i++) {
        CDrvAssistant::OutputHandOff(&drvassistant, i % 3 ? DEV_STS_SUCCESS : DEV_STS_USERACTION, szImage,
                                     "<useraction>show</useraction>");
        CDrvAssistant::OutputHandOff(&drvassistant, DEV_STS_ENDOFSHEET, nullptr, nullptr);
        CDrvAssistant::OutputHandOff(&drvassistant, DEV_STS_USERACTION, "<useraction>continue</useraction>", nullptr);
      }
    });
    std::atomic<bool> blRead{true};
    std::thread threadRead;
    if (ui.Connect(5000)) {
      // The program reads what the driver writes, as a program does.
      threadRead = std::thread([&] {
        while (blRead) ui.Read(200);
      });
      ui.Send("\t<reportinterfaceopen>\n\t</reportinterfaceopen>\n", 1);
      ui.Send("\t<reportsessionbegin>\n\t</reportsessionbegin>\n", 2);
      for (int i = 0; i < 20; i++) {
        ui.Send("\t<imageend>\n\t\t<imagefilename>i.raw</imagefilename>\n\t</imageend>\n", 10 + i);
        ui.Send("\t<userinput>\n\t\t<useraction>continue</useraction>\n\t</userinput>\n", 100 + i);
      }
    }
    drvassistant.Bounce();
    drvassistant.Action(DRV_ASSISTANTACTION_SCANEND, nullptr);
    blStop = true;
    threadScan.join();
    blRead = false;
    if (threadRead.joinable()) threadRead.join();
    ui.Leave();
  }
  DrvAssistantSetPushHookForTest(nullptr);
  m_db->ConfigDelete("interactivemultifeed", DB_CONFIGTARGET_COMMON);
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "");
}

// Over TCP a client of another user is closed and the accept goes on: the
// started program that connects after it is still taken.
TEST_F(DrvAssistantLink, OverTcpAClientOfAnotherUserIsClosedAndTheProgramStillTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user's client (uid 65534)";
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "1");
  {
    OsLogCapture oslogcapture;
    DrvGuiTestUi ui;
    CDrvAssistantImpl impl(&m_db.Db(), nullptr, ui.Program().c_str());
    ASSERT_EQ(0u, impl.Action(DRV_ASSISTANTACTION_SCANBEGIN, nullptr));
    ASSERT_TRUE(ui.WaitForProgram());
    OsForeignClient intruder(std::stoi(ui.Port(false)));
    ASSERT_TRUE(intruder.Connected());
    EXPECT_TRUE(testsupport::PollUntil([&] { return oslogcapture.Has("client of another user refused"); }));
    ASSERT_TRUE(ui.Connect());
    ASSERT_TRUE(Has(ui.Read(), kInterfaceOpen));
    intruder.Release();
    ui.Leave();
  }
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "");
}
