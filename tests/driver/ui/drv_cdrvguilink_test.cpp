// The link to the UI program: the start spawns the program with its
// variables (never in this process's environment), the test plays the
// program over the real sockets, tasks are framed both ways, STOP asks the
// program to leave and reaps it.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "drv_cdrvgui.h"
#include "drv_cdrvguiimpl.h"
#include "drv_guilink_seam.h"
#include "drv_guiui.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cossocket_seam.h"
#include "os_oschild.h"
#include "os_mqsquatter.h"
#include "os_oslogcapture.h"
#include "os_osenv.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_SERVICES);


bool ProcessGone(uint64_t a_u64Pid) { return a_u64Pid && kill((pid_t)a_u64Pid, 0) != 0; }

std::string Attr(const std::string& a_strTask, const std::string& a_strName) {
  size_t pos = a_strTask.find(a_strName + "='");
  if (pos == std::string::npos) return "";
  pos += a_strName.size() + 2;
  return a_strTask.substr(pos, a_strTask.find('\'', pos) - pos);
}

// A bridge over no database, started and linked to the test's program.
struct Linked {
  ~Linked() { ui.Leave(); }
  DrvGuiTestUi ui;
  CDrvGuiImpl bridge{nullptr, nullptr, nullptr, ui.Program().c_str()};
  bool Start() {
    return bridge.Action(DRV_GUIACTION_START, nullptr) == 0 && ui.Connect() &&
           testsupport::PollUntil([&] { return bridge.GetStartState() == 2; });
  }
};

// This process's environment, sorted.
std::vector<std::string> Environment() {
  std::vector<std::string> vecstr;
  for (char** ppsz = environ; ppsz && *ppsz; ppsz++) vecstr.emplace_back(*ppsz);
  std::sort(vecstr.begin(), vecstr.end());
  return vecstr;
}

}  // namespace

// Starting the program, linking it and stopping it set nothing in the
// driver's own environment (other threads read it meanwhile): the services
// arguments, like the UI variables, go to the program's spawn alone.
TEST(DrvGuiLink, TheStartLeavesTheDriversEnvironmentAsItWas) {
  OsServicesSetArguments(nullptr, nullptr, nullptr, nullptr, nullptr, false, false);
  const std::vector<std::string> vecstrBefore = Environment();
  Linked linked;
  ASSERT_TRUE(linked.Start());
  EXPECT_EQ(vecstrBefore, Environment());
  std::thread leaver([&] {
    if (!linked.ui.ReadUntil("<uiexit>").empty()) linked.ui.Leave();
  });
  EXPECT_EQ(linked.bridge.Action(DRV_GUIACTION_STOP, nullptr), 0);
  leaver.join();
  EXPECT_EQ(vecstrBefore, Environment());
}

TEST(DrvGuiLink, TheProgramGetsItsVariablesAndTasksAreFramedBothWays) {
  testsupport::ScopedEnv env("QVM_UISOCKETS", nullptr);
  Linked linked;
  ASSERT_TRUE(linked.Start());
  // The variables went to the program only.
  EXPECT_EQ(getenv("QVM_UISOCKETS"), nullptr);
  std::vector<std::string> vecArgv = linked.ui.Argv();
  ASSERT_EQ(vecArgv.size(), 1u);
  EXPECT_EQ(vecArgv[0], linked.ui.Program());
  std::string strSockets = linked.ui.Env("QVM_UISOCKETS");
  EXPECT_EQ(strSockets.rfind("<uisockets>\n\t<drv2gui>\n\t\t<address><![CDATA[@MESSAGEQUEUE]]></address>", 0), 0u)
      << strSockets;
  EXPECT_EQ(linked.ui.Env("QVM_UISOCKETSUNICODE"), strSockets);
  EXPECT_EQ(linked.ui.Env("UI_TIMEOUT"), "@unset@");

  // An unknown command is answered "badcmd" with the request's id cut to
  // its low 32 bits; the driver's first task has id 1 and its own length.
  ASSERT_TRUE(linked.ui.Send("\t<nosuchcommand>\n\t</nosuchcommand>\n", 4294967297LL));
  std::string strReply = linked.ui.ReadUntil("badcmd");
  ASSERT_FALSE(strReply.empty());
  EXPECT_EQ(Attr(strReply, "reply"), "00000000000000000001");
  EXPECT_EQ(Attr(strReply, "id"), "00000000000000000001");
  EXPECT_EQ(std::stoul(Attr(strReply, "bytes")), strReply.size());

  // Two tasks in one write, the second split from its end: both answered, in order.
  std::string strTwo = DrvGuiTestUi::Frame("\t<nosuch1/>\n", 11) + DrvGuiTestUi::Frame("\t<nosuch2/>\n", 12);
  ASSERT_TRUE(linked.ui.SendRaw(strTwo.substr(0, strTwo.size() - 5)));
  ASSERT_TRUE(linked.ui.SendRaw(strTwo.substr(strTwo.size() - 5)));
  EXPECT_EQ(Attr(linked.ui.ReadUntil("badcmd"), "reply"), "00000000000000000011");
  std::string strSecond = linked.ui.ReadUntil("badcmd");
  EXPECT_EQ(Attr(strSecond, "reply"), "00000000000000000012");
  EXPECT_EQ(Attr(strSecond, "id"), "00000000000000000003");

  // STOP: uiexit goes out, the program leaves, and nothing is left behind.
  uint64_t u64Pid = linked.ui.Pid();
  std::thread leaver([&] {
    if (!linked.ui.ReadUntil("<uiexit>").empty()) linked.ui.Leave();
  });
  EXPECT_EQ(linked.bridge.Action(DRV_GUIACTION_STOP, nullptr), 0);
  leaver.join();
  EXPECT_TRUE(testsupport::PollUntil([&] { return ProcessGone(u64Pid); }));
  EXPECT_EQ(linked.bridge.Action(DRV_GUIACTION_NOGUI, nullptr), 0);
  EXPECT_EQ(linked.bridge.SendToGui("<task/>", __FILE__, __LINE__), 1);
}

TEST(DrvGuiLink, AProgramThatIgnoresUiexitIsEndedAndReaped) {
  DrvGuiSetExitGraceForTest(50);
  Linked linked;
  ASSERT_TRUE(linked.Start());
  uint64_t u64Pid = linked.ui.Pid();
  EXPECT_EQ(linked.bridge.Action(DRV_GUIACTION_STOP, nullptr), 0);
  EXPECT_TRUE(ProcessGone(u64Pid));
  DrvGuiSetExitGraceForTest(0);
}

// A task that announces a length below its own start tag, or above the
// largest task, ends the link instead of being read.
TEST(DrvGuiLink, ABadLengthEndsTheLink) {
  for (const char* szTask : {"<task id='1' reply='0' bytes='5'><x/></task>", "<task id='1' bytes='99999999'>"}) {
    OsLogCapture oslogcapture;
    Linked linked;
    ASSERT_TRUE(linked.Start());
    ASSERT_TRUE(linked.ui.SendRaw(szTask));
    EXPECT_TRUE(testsupport::PollUntil([&] { return !linked.bridge.IsGuiRunning(); })) << szTask;
    EXPECT_TRUE(oslogcapture.Has("g2drv>>> bad task length from the GUI, closing the link...")) << szTask;
  }
}

// With no message queue to be had (any local user can fill the system's
// queue table), the link comes up over shared-memory rings, said in one
// line: the program is told their address, links and tasks pass both ways.
TEST(DrvGuiLink, WhenQueuesRanOutTheLinkComesUpOverTheRings) {
  struct Restore {
    ~Restore() { OsSocketSetTestQueueCreateError(0); }
  } restore;
  OsSocketSetTestQueueCreateError(ENOSPC);
  OsLogCapture oslogcapture;
  Linked linked;
  ASSERT_TRUE(linked.Start());
  EXPECT_EQ(linked.ui.Address(false), "@SHAREDMEMORY");
  EXPECT_EQ(linked.ui.Address(true), "@SHAREDMEMORY");
  EXPECT_TRUE(oslogcapture.Has("the link DRV2GUI goes over shared-memory rings instead"));
  EXPECT_TRUE(oslogcapture.Has("the link GUI2DRV goes over shared-memory rings instead"));
  ASSERT_TRUE(linked.ui.Send("\t<nosuchcommand/>\n", 5));
  EXPECT_EQ(Attr(linked.ui.ReadUntil("badcmd"), "reply"), "00000000000000000005");
  std::thread leaver([&] {
    if (!linked.ui.ReadUntil("<uiexit>").empty()) linked.ui.Leave();
  });
  EXPECT_EQ(linked.bridge.Action(DRV_GUIACTION_STOP, nullptr), 0);
  leaver.join();
}

// Over TCP the ports are open to every local process: a client that is
// neither the started program nor this process is refused, and the program
// that connects after it is still taken.
TEST(DrvGuiLink, OverTcpOnlyTheStartedProgramIsAccepted) {
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "1");
  {
    OsLogCapture oslogcapture;
    Linked linked;
    ASSERT_EQ(linked.bridge.Action(DRV_GUIACTION_START, nullptr), 0);
    ASSERT_TRUE(linked.ui.WaitForProgram());
    EXPECT_EQ(linked.ui.Address(false), "127.0.0.1");
    // Another process connects first and holds its socket until told.
    const int iPort = std::stoi(linked.ui.Port(false));
    OsChild intruder([iPort](OsChild& a_child) {
      int iFd = socket(AF_INET, SOCK_STREAM, 0);
      struct sockaddr_in sin = {};
      sin.sin_family = AF_INET;
      sin.sin_port = htons((uint16_t)iPort);
      sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(iFd, (struct sockaddr*)&sin, sizeof(sin)) != 0) return 1;
      a_child.ReadLine();
      return 0;
    });
    EXPECT_TRUE(testsupport::PollUntil([&] { return oslogcapture.Has("client that is not the started program refused"); }));
    intruder.CloseInput();
    ASSERT_TRUE(linked.ui.Connect());
    ASSERT_TRUE(testsupport::PollUntil([&] { return linked.bridge.GetStartState() == 2; }));
    ASSERT_TRUE(linked.ui.Send("\t<nosuchcommand/>\n", 5));
    EXPECT_EQ(Attr(linked.ui.ReadUntil("badcmd"), "reply"), "00000000000000000005");
  }
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "");
}

// A client of another user on the TCP link is closed and the accept goes
// on: the started program that connects after it is still taken.
TEST(DrvGuiLink, OverTcpAClientOfAnotherUserIsClosedAndTheProgramStillTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user's client (uid 65534)";
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "1");
  {
    OsLogCapture oslogcapture;
    Linked linked;
    ASSERT_EQ(linked.bridge.Action(DRV_GUIACTION_START, nullptr), 0);
    ASSERT_TRUE(linked.ui.WaitForProgram());
    OsForeignClient intruder(std::stoi(linked.ui.Port(false)));
    ASSERT_TRUE(intruder.Connected());
    EXPECT_TRUE(testsupport::PollUntil([&] { return oslogcapture.Has("client of another user refused"); }));
    ASSERT_TRUE(linked.ui.Connect());
    ASSERT_TRUE(testsupport::PollUntil([&] { return linked.bridge.GetStartState() == 2; }));
    ASSERT_TRUE(linked.ui.Send("\t<nosuchcommand/>\n", 5));
    EXPECT_EQ(Attr(linked.ui.ReadUntil("badcmd"), "reply"), "00000000000000000005");
    intruder.Release();
  }
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "");
}

// Over message queues another user who learns the queue names (anyone may
// list them where the queue folder is mounted) and takes each one the
// moment the program's connect frees it neither fails nor joins the link:
// the program links within 10 s and tasks pass both ways, a later connect
// by those names (a program's retry) is refused rather than joined to his
// queues, and the bridge's end leaves his queues to him.
TEST(DrvGuiLink, AQueueSquatterOfAnotherUserNeitherFailsNorJoinsTheLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the squatter as another user (uid 65534)";
  std::string strWhy;
  if (!MqSquatter::QueuesToBeHad(&strWhy)) GTEST_SKIP() << strWhy;
  Linked linked;
  ASSERT_EQ(linked.bridge.Action(DRV_GUIACTION_START, nullptr), 0);
  ASSERT_TRUE(linked.ui.WaitForProgram());
  ASSERT_EQ(linked.ui.Address(false), "@MESSAGEQUEUE");
  const std::vector<std::string> vstrNames = linked.ui.QueueNames();
  MqSquatter squatter(vstrNames);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(linked.ui.Connect());
  ASSERT_TRUE(testsupport::PollUntil([&] { return linked.bridge.GetStartState() == 2; }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the link waited for the squatter";
  ASSERT_TRUE(squatter.WaitHoldsAll(20000));
  for (bool blGui2Drv : {false, true}) {
    COsSocket osRetry;
    EXPECT_EQ(OS_STS_FAIL, osRetry.Connect(linked.ui.Address(blGui2Drv).c_str(), linked.ui.Port(blGui2Drv).c_str(),
                                           "retry", 0, false, 0, false, false, OS_SOCKETTLS_NOTSET))
        << "joined his queue";
  }
  ASSERT_TRUE(linked.ui.Send("\t<nosuchcommand/>\n", 5));
  EXPECT_EQ(Attr(linked.ui.ReadUntil("badcmd"), "reply"), "00000000000000000005");
  std::thread leaver([&] {
    if (!linked.ui.ReadUntil("<uiexit>").empty()) linked.ui.Leave();
  });
  EXPECT_EQ(linked.bridge.Action(DRV_GUIACTION_STOP, nullptr), 0);
  leaver.join();
  for (const std::string& strName : vstrNames) EXPECT_TRUE(MqSquatter::StillHis(strName)) << strName;
}

// A text the mailbox cannot hold, and any text once the link is lost, is
// dropped and answered 1, so that nobody waits for a reply to it; a wait for
// the UI's answer ends when the program goes.
TEST(DrvGuiLink, ADroppedTextAnswers1AndALostLinkEndsTheWaits) {
  OsLogCapture oslogcapture;
  Linked linked;
  ASSERT_TRUE(linked.Start());
  std::string strHuge = DrvGuiTestUi::Frame(std::string(0x60000, 'x'), 1);
  EXPECT_EQ(linked.bridge.SendToGui(strHuge.c_str(), __FILE__, __LINE__), 1);
  EXPECT_TRUE(oslogcapture.Has("Lost data from"));
  EXPECT_EQ(linked.bridge.SendToGui("", __FILE__, __LINE__), 1);
  // A wait for the UI's answer ends when the program goes.
  std::thread leaver([&] { linked.ui.Leave(); });
  EXPECT_EQ(linked.bridge.WaitUiEvent(60000), OS_STS_FAIL);
  leaver.join();
  EXPECT_TRUE(linked.bridge.IsLinkLost());
  ASSERT_TRUE(testsupport::PollUntil([&] { return !linked.bridge.IsGuiRunning(); }));
  EXPECT_EQ(linked.bridge.SendToGui(DrvGuiTestUi::Frame("\t<x/>\n", 1).c_str(), __FILE__, __LINE__), 1);
}

// The reader answers imageend itself, even while the dispatcher waits for
// the interface lock; its slot is skipped, so the tasks after it keep their
// order. messagecleared beyond the reader's look is skipped by the
// dispatcher, and the task's other command still runs, once.
TEST(DrvGuiLink, TheReaderAnswersItsOwnCommandsWhileTheDispatcherWaits) {
  Linked linked;
  ASSERT_TRUE(linked.Start());
  linked.bridge.InterfaceLock("test");
  ASSERT_TRUE(linked.ui.Send("\t<nosuch1/>\n", 21));
  ASSERT_TRUE(linked.ui.Send("\t<imageend>\n\t</imageend>\n", 22));
  std::string strPadding(300, ' ');
  ASSERT_TRUE(linked.ui.Send("\t<nosuch3>" + strPadding + "</nosuch3>\n\t<messagecleared/>\n", 23));
  ASSERT_TRUE(linked.ui.Send("\t<nosuch4/>\n", 24));
  EXPECT_FALSE(linked.ui.ReadUntil("reply='00000000000000000022'").empty());
  linked.bridge.InterfaceUnlock("test");
  std::string strOrder;
  for (int i = 0; i < 3; i++) strOrder += Attr(linked.ui.ReadUntil("<reportstatus>"), "reply").substr(18) + " ";
  EXPECT_EQ(strOrder, "21 23 24 ");
}

// A reading command waits its turn: behind the tasks before it and for the
// session the application holds. Every request gets one reply, in request
// order, and the reader still answers its own commands meanwhile.
TEST(DrvGuiLink, ReadingCommandsKeepTheirTurnAndGetOneReplyEach) {
  Linked linked;
  ASSERT_TRUE(linked.Start());
  const std::string strGetValues = "\t<getvalues>\n\t\t<id>contrast</id>\n\t</getvalues>\n";
  ASSERT_TRUE(linked.ui.Send(strGetValues, 30));
  EXPECT_EQ(Attr(linked.ui.ReadUntil("<reportstatus>"), "reply"), "00000000000000000030");

  linked.bridge.InterfaceLock("test");
  ASSERT_TRUE(linked.ui.Send(strGetValues, 31));
  ASSERT_TRUE(linked.ui.Send("\t<nosuch32/>\n", 32));
  ASSERT_TRUE(linked.ui.Send("\t<getlabels>\n\t\t<label>model</label>\n\t</getlabels>\n", 33));
  ASSERT_TRUE(linked.ui.Send("\t<imageend>\n\t</imageend>\n", 34));
  EXPECT_FALSE(linked.ui.ReadUntil("reply='00000000000000000034'").empty());
  linked.bridge.InterfaceUnlock("test");
  // Two reading commands in one task run in order, each answered once.
  ASSERT_TRUE(linked.ui.Send(strGetValues + "\t<getvaluesregistered/>\n", 35));
  ASSERT_TRUE(linked.ui.Send("\t<nosuch36/>\n", 36));
  std::string strOrder;
  for (int i = 0; i < 6; i++) strOrder += Attr(linked.ui.ReadUntil("<reportstatus>"), "reply").substr(18) + " ";
  EXPECT_EQ(strOrder, "31 32 33 35 35 36 ");
}
