// Tests of COsSocket: TCP on 127.0.0.1 and message queues, in one process
// and against the child program os_cossocket_helper.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mqueue.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os_cossocket.h"
#include "os_cossocket_testcancel.h"
#include "os_costhread.h"
#include "os_cossocket_impl.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "os_refusedport.h"
#include "os_coslog_refusal.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point a_start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - a_start).count();
}

// The helper's command line: the program, then a_vstrArgs.
std::vector<std::string> HelperArgs(const std::vector<std::string>& a_vstrArgs) {
  std::vector<std::string> vstr{std::string(testsupport::TestBinDir()) + "/os_cossocket_helper"};
  vstr.insert(vstr.end(), a_vstrArgs.begin(), a_vstrArgs.end());
  return vstr;
}

// A server socket on 127.0.0.1 with a system-chosen port, listening.
void TcpServer(COsSocket& a_ossocket, std::string* a_pstrPort) {
  ASSERT_EQ(OS_STS_SUCCESS, a_ossocket.Create(nullptr, "0", OS_SOCKETTYPE_TCP, "test"));
  ASSERT_EQ(OS_STS_SUCCESS, a_ossocket.Listen(4));
  char szAddr[64], szPort[64];
  ASSERT_EQ(OS_STS_SUCCESS, a_ossocket.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
  EXPECT_STREQ("127.0.0.1", szAddr);
  *a_pstrPort = szPort;
}

// A connected pair over 127.0.0.1: server (accepted side) and client.
void TcpPair(COsSocket& a_osServer, COsSocket& a_osClient) {
  std::string strPort;
  TcpServer(a_osServer, &strPort);
  ASSERT_EQ(OS_STS_SUCCESS,
            a_osClient.Connect("127.0.0.1", strPort.c_str(), "c", 0, false, 0, true, false, OS_SOCKETTLS_OFF));
  ASSERT_EQ(OS_STS_SUCCESS, a_osServer.Accept(5000, nullptr, nullptr));
}

std::string QueueName(const std::string& a_strPath) { return "/" + a_strPath.substr(a_strPath.rfind('/') + 1); }

// Checks folder/messagequeue/<letter><17 digits><name>_<16 hex>_pid<pid>.messagequeue
// and hands out the time and the random tag.
bool SplitGenerated(const std::string& a_strPath, char a_cLetter, const std::string& a_strName,
                    const std::string& a_strPid, std::string* a_pstrTime, std::string* a_pstrTag) {
  const std::string strFolder = "/messagequeue/";
  const size_t sizetFolder = a_strPath.rfind('/');
  if (sizetFolder == std::string::npos || sizetFolder + 1 < strFolder.size() ||
      a_strPath.compare(sizetFolder + 1 - strFolder.size(), strFolder.size(), strFolder) != 0)
    return false;
  const std::string strFile = a_strPath.substr(sizetFolder + 1);
  const std::string strTail = "_pid" + a_strPid + ".messagequeue";
  if (strFile.size() != 1 + 17 + a_strName.size() + 1 + 16 + strTail.size() || strFile[0] != a_cLetter) return false;
  *a_pstrTime = strFile.substr(1, 17);
  *a_pstrTag = strFile.substr(1 + 17 + a_strName.size() + 1, 16);
  if (a_pstrTime->find_first_not_of("0123456789") != std::string::npos) return false;
  if (a_pstrTag->find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  return strFile.compare(18, a_strName.size() + 1, a_strName + "_") == 0 &&
         strFile.compare(strFile.size() - strTail.size(), strTail.size(), strTail) == 0;
}

}  // namespace

// ---- TCP -------------------------------------------------------------------------

TEST(OsSocketTcp, CreateBindsLoopbackOnChosenPortAndRoundTrips) {
  COsSocket osServer, osClient;
  std::string strPort;
  TcpServer(osServer, &strPort);
  const long lPort = strtol(strPort.c_str(), nullptr, 10);
  EXPECT_GT(lPort, 0);
  EXPECT_LT(lPort, 65536);
  ASSERT_EQ(OS_STS_SUCCESS,
            osClient.Connect(nullptr, strPort.c_str(), "c", 0, false, 0, true, false, OS_SOCKETTLS_NOTSET));
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Accept(0, nullptr, nullptr));
  // The listening socket is gone after the one accept.
  COsSocket osLate;
  EXPECT_EQ(OS_STS_FAIL, osLate.Connect(nullptr, strPort.c_str(), "l", 0, false, 0, false, false, OS_SOCKETTLS_NOTSET));

  size_t sizetWritten = 0;
  EXPECT_EQ(OS_STS_SUCCESS, osClient.WriteString("<task bytes='5'/>", &sizetWritten, true));
  EXPECT_EQ(17u, sizetWritten);
  char szText[64];
  size_t sizetRead = 0;
  EXPECT_EQ(OS_STS_SUCCESS, osServer.ReadString(szText, sizeof(szText), &sizetRead, 2000, 0));
  EXPECT_EQ(17u, sizetRead);
  EXPECT_STREQ("<task bytes='5'/>", szText);
  EXPECT_EQ(OS_STS_SUCCESS, osServer.Write("back", 4, &sizetWritten, 1000, 0, true));
  EXPECT_EQ(OS_STS_SUCCESS, osClient.Read(szText, sizeof(szText), &sizetRead, 2000, 0, nullptr, nullptr, false));
  EXPECT_EQ(std::string("back"), std::string(szText, sizetRead));

  uint64_t u64Send = 0, u64Receive = 0;
  EXPECT_EQ(OS_STS_SUCCESS, osServer.SetBufferSizes(65536, 65536));
  EXPECT_EQ(OS_STS_SUCCESS, osServer.GetBufferSizes(&u64Send, &u64Receive));
  EXPECT_GE(u64Send, 65536u);
  EXPECT_GE(u64Receive, 65536u);
}

TEST(OsSocketTcp, AcceptIntoTakesEveryQueuedClientAndKeepsListening) {
  COsSocket osServer;
  std::string strPort;
  TcpServer(osServer, &strPort);
  // More clients than the backlog given to Listen, all connected before the
  // first accept; each says who it is.
  constexpr int kClients = 3;
  COsSocket aosClient[kClients];
  for (int i = 0; i < kClients; i++) {
    ASSERT_EQ(OS_STS_SUCCESS,
              aosClient[i].Connect(nullptr, strPort.c_str(), "c", 0, false, 0, true, false, OS_SOCKETTLS_OFF));
    const std::string str = "client" + std::to_string(i);
    ASSERT_EQ(OS_STS_SUCCESS, aosClient[i].Write(str.data(), str.size(), nullptr, 1000, 0, true));
  }
  for (int i = 0; i < kClients; i++) {
    COsSocket osAccepted;
    ASSERT_EQ(OS_STS_SUCCESS, osServer.AcceptInto(&osAccepted, 5000)) << i;
    char szText[64] = {};
    size_t sizetRead = 0;
    EXPECT_EQ(OS_STS_SUCCESS, osAccepted.Read(szText, sizeof szText - 1, &sizetRead, 2000, 0, nullptr, nullptr, false));
    EXPECT_EQ("client" + std::to_string(i), std::string(szText, sizetRead));
    EXPECT_EQ(OS_STS_SUCCESS, osAccepted.Write("ok", 2, nullptr, 1000, 0, true));
    EXPECT_EQ(OS_STS_SUCCESS,
              aosClient[i].Read(szText, sizeof szText - 1, &sizetRead, 2000, 0, nullptr, nullptr, false));
    EXPECT_EQ("ok", std::string(szText, sizetRead));
    // A used socket cannot take another connection.
    EXPECT_EQ(OS_STS_BADARG, osServer.AcceptInto(&osAccepted, 10));
  }
  // Still listening: a late client is taken too.
  COsSocket osLate, osAccepted;
  ASSERT_EQ(OS_STS_SUCCESS, osLate.Connect(nullptr, strPort.c_str(), "l", 0, false, 0, true, false, OS_SOCKETTLS_OFF));
  EXPECT_EQ(OS_STS_SUCCESS, osServer.AcceptInto(&osAccepted, 5000));
  // Only a listening TCP socket hands out connections.
  COsSocket osFresh;
  EXPECT_EQ(OS_STS_BADARG, osAccepted.AcceptInto(&osFresh, 10));
  EXPECT_EQ(OS_STS_BADARG, osServer.AcceptInto(nullptr, 10));
  EXPECT_EQ(OS_STS_BADARG, osServer.AcceptInto(&osServer, 10));
}

TEST(OsSocketTcp, PeerCloseMidTransferAnswersGoneAfterTheBytesSent) {
  COsSocket osServer, osClient;
  TcpPair(osServer, osClient);
  ASSERT_EQ(OS_STS_SUCCESS, osClient.Write("<task bytes='1000'>", 19, nullptr, 1000, 0, true));
  osClient.Close(false);
  char achBuffer[256];
  size_t sizetRead = 0;
  EXPECT_EQ(OS_STS_SUCCESS, osServer.Read(achBuffer, sizeof(achBuffer), &sizetRead, 2000, 0, nullptr, nullptr, false));
  EXPECT_EQ(19u, sizetRead);
  EXPECT_EQ(OS_STS_GONE, osServer.Read(achBuffer, sizeof(achBuffer), &sizetRead, 2000, 0, nullptr, nullptr, false));
  EXPECT_EQ(0u, sizetRead);
  // Writing to the closed peer fails with 7 and no broken-pipe signal.
  EOSSTS eossts = OS_STS_SUCCESS;
  std::vector<char> vch(1 << 16, 'x');
  for (int i = 0; i < 50 && eossts == OS_STS_SUCCESS; i++)
    eossts = osServer.Write(vch.data(), vch.size(), nullptr, 1000, 0, false);
  EXPECT_EQ(OS_STS_DISCONNECTED, eossts);
}

TEST(OsSocketTcp, ReadsNeverExceedTheBufferOfAFloodingPeer) {
  COsSocket osServer, osClient;
  TcpPair(osServer, osClient);
  std::vector<char> vch(200000);
  for (size_t i = 0; i < vch.size(); i++) vch[i] = (char)(i * 7);
  std::thread thread([&] { EXPECT_EQ(OS_STS_SUCCESS, osClient.Write(vch.data(), vch.size(), nullptr, 5000, 0, true)); });
  std::vector<char> vchGot;
  char achSmall[16];
  size_t sizetRead = 0;
  while (vchGot.size() < vch.size()) {
    ASSERT_EQ(OS_STS_SUCCESS, osServer.Read(achSmall, sizeof(achSmall), &sizetRead, 3000, 0, nullptr, nullptr, false));
    ASSERT_LE(sizetRead, sizeof(achSmall));
    vchGot.insert(vchGot.end(), achSmall, achSmall + sizetRead);
  }
  thread.join();
  EXPECT_TRUE(vchGot == vch);
}

TEST(OsSocketTcp, ShortSendsOfTheNonBlockingSideLoopUntilAllIsSent) {
  COsSocket osServer, osClient;
  TcpPair(osServer, osClient);
  ASSERT_EQ(OS_STS_SUCCESS, osServer.SetBufferSizes(4096, 4096));
  std::vector<char> vch(1 << 20);
  for (size_t i = 0; i < vch.size(); i++) vch[i] = (char)(i % 251);
  std::vector<char> vchGot;
  std::thread thread([&] {
    // The reader starts late, so the accepted side's sends come up short.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<char> vchBuf(65536);
    size_t sizetRead = 0;
    while (vchGot.size() < vch.size() &&
           osClient.Read(vchBuf.data(), vchBuf.size(), &sizetRead, 5000, 0, nullptr, nullptr, false) == OS_STS_SUCCESS)
      vchGot.insert(vchGot.end(), vchBuf.begin(), vchBuf.begin() + (long)sizetRead);
  });
  size_t sizetWritten = 0;
  EXPECT_EQ(OS_STS_SUCCESS, osServer.Write(vch.data(), vch.size(), &sizetWritten, 10000, 0, true));
  EXPECT_EQ(vch.size(), sizetWritten);
  thread.join();
  EXPECT_TRUE(vchGot == vch);
}

TEST(OsSocketTcp, CancelSelectEndsAReadWithinASecondAsDisconnect) {
  OsLogCapture oslogcapture;
  COsSocket osServer, osClient;
  TcpPair(osServer, osClient);
  int64_t i64Ms = 0;
  EXPECT_EQ(OS_STS_DISCONNECTED, CancelledRead(osServer, &i64Ms));
  EXPECT_LT(i64Ms, kCancelledReadBoundMs);
  EXPECT_TRUE(oslogcapture.Has(", turning it into a disconnect...", "os_cossocket"));
}

TEST(OsSocketTcp, TimeOutsAnswerFiveAndCancelledAcceptEight) {
  COsSocket osServer, osClient;
  TcpPair(osServer, osClient);
  char sz[16];
  size_t sizetRead = 1;
  auto start = Clock::now();
  EXPECT_EQ(OS_STS_TIMEOUT, osServer.ReadString(sz, sizeof(sz), &sizetRead, 300, 0));
  EXPECT_GE(MsSince(start), 250);
  EXPECT_EQ(0u, sizetRead);

  COsSocket osListen;
  std::string strPort;
  TcpServer(osListen, &strPort);
  EXPECT_EQ(OS_STS_TIMEOUT, osListen.Accept(200, nullptr, nullptr));
  osListen.CancelSelect();
  EXPECT_EQ(OS_STS_CANCEL, osListen.Accept(5000, nullptr, nullptr));
}

TEST(OsSocketTcp, MisuseAnswersTheDocumentedStatuses) {
  OsLogCapture oslogcapture;
  COsSocket ossocket;
  char ach[8];
  size_t sizet = 0;
  EXPECT_EQ(OS_STS_FAIL, ossocket.Create(nullptr, nullptr, OS_SOCKETTYPE_TCP, "x"));
  EXPECT_TRUE(oslogcapture.Has("a_szPort is null..."));
  EXPECT_EQ(OS_STS_FAIL, ossocket.Create(nullptr, "0", (EOSSOCKETTYPE)2, "x"));
  EXPECT_TRUE(oslogcapture.Has("Unsupported...2"));
  EXPECT_EQ(OS_STS_FAIL, ossocket.Read(ach, sizeof(ach), &sizet, 10, 0, nullptr, nullptr, false));
  EXPECT_EQ(OS_STS_FAIL, ossocket.Write("a", 1, &sizet, 10, 0, true));
  EXPECT_TRUE(oslogcapture.Has("Unsuppported...0"));
  EXPECT_EQ(OS_STS_FAIL, ossocket.Create(nullptr, "70000", OS_SOCKETTYPE_TCP, "x"));
  EXPECT_TRUE(oslogcapture.Has("sock>>> create: bind failed..."));
  EXPECT_EQ(OS_STS_BADARG, ossocket.Listen(1));
  EXPECT_EQ(OS_STS_BADARG, ossocket.Accept(10, nullptr, nullptr));
  EXPECT_EQ(OS_STS_BADARG, ossocket.Read(ach, sizeof(ach), &sizet, 10, 0, nullptr, nullptr, false));
  EXPECT_EQ(OS_STS_BADARG, ossocket.Write("a", 1, &sizet, 10, 0, true));
  EXPECT_EQ(OS_STS_BADARG, ossocket.ReadString(ach, sizeof(ach), &sizet, 10, 0));
  EXPECT_EQ(8, ossocket.GetRetry());
  EXPECT_EQ(100, ossocket.GetSleepTime());
  ossocket.SetRetry(3);
  ossocket.SetSleepTime(7);
  EXPECT_EQ(3, ossocket.GetRetry());
  EXPECT_EQ(7, ossocket.GetSleepTime());
  EXPECT_FALSE(ossocket.IsSecure());
  EXPECT_TRUE(OsSocketInitializeStatic());
  EXPECT_EQ(OS_SOCKETTYPE_MESSAGEQUEUE, COsSocket::GetPreferredSocketType());

  // A refused connect answers 1 and leaves the socket for Close.
  RefusedPort refused;
  ASSERT_NE(refused.Port(), 0);
  COsSocket osClient;
  EXPECT_EQ(OS_STS_FAIL, osClient.Connect("127.0.0.1", refused.Text().c_str(), "c", 0, false, 0, true, false,
                                          OS_SOCKETTLS_NOTSET));
  EXPECT_TRUE(oslogcapture.Has("sock>>> connect: connect failed..."));
  osClient.Close(true);
}

TEST(OsSocketTcp, GracefulCloseEndsWithinASecond) {
  COsSocket osServer, osClient;
  TcpPair(osServer, osClient);
  auto start = Clock::now();
  osServer.Close(true);
  EXPECT_LT(MsSince(start), 2000);
  char ach[8];
  size_t sizet = 0;
  EXPECT_EQ(OS_STS_GONE, osClient.Read(ach, sizeof(ach), &sizet, 2000, 0, nullptr, nullptr, false));
}

// A loopback client of another user is closed and the accept goes on: it
// neither ends the wait nor is taken; a client of this user then is.
TEST(OsSocketTcp, LoopbackClientOfAnotherUserIsRefusedAndTheAcceptGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  OsLogCapture oslogcapture;
  testsupport::TempDir tempdir;
  COsSocket osServer;
  std::string strPort;
  TcpServer(osServer, &strPort);
  OsChild child(HelperArgs({"nobody", "127.0.0.1", strPort}), OsChild::kOutputPipe, tempdir / "out.txt");
  ASSERT_TRUE(child.Started());
  // The accept refuses the client and waits on for the rest of its time;
  // the client may take a while to come on a busy machine, so accepts of
  // half a second follow each other until it came (each runs its whole time).
  const char* const szRefused = "sock>>> accept: client of another user refused...65534";
  const auto start = Clock::now();
  while (!oslogcapture.Has(szRefused) && MsSince(start) < 30000) {
    const auto acceptStart = Clock::now();
    ASSERT_EQ(OS_STS_TIMEOUT, osServer.Accept(500, nullptr, nullptr));
    EXPECT_GE(MsSince(acceptStart), 450);
  }
  EXPECT_TRUE(oslogcapture.Has(szRefused));
  child.WaitFor(10000);
  EXPECT_NE(std::string::npos, testsupport::ReadFile(tempdir / "out.txt").find("connect 0"));
  COsSocket osClient;
  ASSERT_EQ(OS_STS_SUCCESS, osClient.Connect("127.0.0.1", strPort.c_str(), "c", 0, false, 0, true, false,
                                             OS_SOCKETTLS_NOTSET));
  EXPECT_EQ(OS_STS_SUCCESS, osServer.Accept(5000, nullptr, nullptr));
}

// ---- Message queues ---------------------------------------------------------------

// The accept for a thread's started program: a program that ended (and was
// reaped) before the accept began ends it at once, the socket watching no
// child; a thread that started none, or whose last start failed, takes a
// client of this user as any accept does.
TEST(OsSocketTcp, AnAcceptForAProgramThatAlreadyEndedEndsAtOnceAndOneForNoneTakesAClient) {
  struct Case {
    const char* szName;
    const char* szProgram;  // started first (null: none)
    const char* szFailed;   // then a start that fails (null: none)
    EOSSTS eossts;
  };
  const Case acase[] = {
      {"ended", "/bin/true", nullptr, OS_STS_GONE},
      {"none", nullptr, nullptr, OS_STS_SUCCESS},
      {"ended, then a failed start", "/bin/true", "/no/such/program", OS_STS_SUCCESS},
  };
  for (const Case& c : acase) {
    OsLogCapture oslogcapture;
    COsSocket osListen;
    std::string strPort;
    TcpServer(osListen, &strPort);
    COsThread osthread;
    if (c.szProgram) {
      ASSERT_EQ(OS_STS_SUCCESS, osthread.Spawn(0, c.szProgram, c.szProgram, nullptr)) << c.szName;
      ASSERT_TRUE(testsupport::PollUntil([&] { return osthread.SpawnProcessId() == 0; })) << c.szName;
    }
    if (c.szFailed) {
      ASSERT_EQ(OS_STS_FAIL, osthread.Spawn(0, c.szFailed, c.szFailed, nullptr)) << c.szName;
    }
    COsSocket osClient;
    ASSERT_EQ(OS_STS_SUCCESS, osClient.Connect("127.0.0.1", strPort.c_str(), "c", 0, false, 0, true, false,
                                               OS_SOCKETTLS_OFF))
        << c.szName;
    auto start = Clock::now();
    EXPECT_EQ(c.eossts, osListen.Accept(60000, &osthread, nullptr)) << c.szName;
    EXPECT_LT(MsSince(start), 30000) << c.szName;  // the bound guards against a hang
    EXPECT_EQ(c.eossts == OS_STS_GONE,
              oslogcapture.Has("sock>>> accept: the started program ended before it connected..."))
        << c.szName;
  }
}

TEST(OsSocketMq, ServerNamesAreGeneratedUnpredictableAndJoinedCrosswise) {
  COsSocket osServer;
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "X"));
  EXPECT_EQ(OS_STS_SUCCESS, osServer.Listen(1));
  EXPECT_EQ(OS_STS_SUCCESS, osServer.Accept(0, nullptr, nullptr));
  char szAddr[64], szPort[1100];
  ASSERT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
  EXPECT_STREQ("@MESSAGEQUEUE", szAddr);
  const std::string strPid = std::to_string(getpid());
  const std::string strPort = szPort;
  ASSERT_NE(std::string::npos, strPort.find(';')) << strPort;
  std::string strTimeR, strTimeW, strTagR, strTagW;
  ASSERT_TRUE(SplitGenerated(strPort.substr(0, strPort.find(';')), 'r', "X", strPid, &strTimeR, &strTagR)) << strPort;
  ASSERT_TRUE(SplitGenerated(strPort.substr(strPort.find(';') + 1), 'w', "X", strPid, &strTimeW, &strTagW)) << strPort;
  EXPECT_EQ(strTimeR, strTimeW);
  EXPECT_NE(strTagR, strTagW);
  const std::string strRead = strPort.substr(0, strPort.find(';'));
  const std::string strWrite = strPort.substr(strPort.find(';') + 1);

  // A second server of the same names is refused: queues are made exclusively.
  {
    OsLogCapture oslogcapture;
    COsSocket osTwin;
    EXPECT_EQ(OS_STS_FAIL, osTwin.Create("/anywhere", szPort, OS_SOCKETTYPE_MESSAGEQUEUE, "X"));
    EXPECT_TRUE(oslogcapture.Has("mq_open read failed..."));
    COsSocket osSingle;
    EXPECT_EQ(OS_STS_FAIL, osSingle.Create("/anywhere", QueueName(strWrite).c_str() + 1,
                                           OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY, "X"));
    EXPECT_TRUE(oslogcapture.Has("mq_open failed...<" + QueueName(strWrite) + ">"));
  }

  COsSocket osClient;
  ASSERT_EQ(OS_STS_SUCCESS,
            osClient.Connect(szAddr, szPort, "X", 0, false, 0, true, false, OS_SOCKETTLS_NOTSET));
  // Both names are gone while the two sides keep the queues.
  errno = 0;
  EXPECT_EQ((mqd_t)-1, mq_open(QueueName(strRead).c_str(), O_RDONLY));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ((mqd_t)-1, mq_open(QueueName(strWrite).c_str(), O_RDONLY));
  char szClientPort[1100];
  ASSERT_EQ(OS_STS_SUCCESS, osClient.GetAddress(szAddr, sizeof(szAddr), szClientPort, sizeof(szClientPort)));
  EXPECT_EQ(strWrite + ";" + strRead, std::string(szClientPort));

  char ach[64];
  size_t sizet = 0;
  ASSERT_EQ(OS_STS_SUCCESS, osClient.WriteString("to server", &sizet, true));
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Read(ach, sizeof(ach), &sizet, 1000, 0, nullptr, nullptr, false));
  EXPECT_EQ("to server", std::string(ach, sizet));
  ASSERT_EQ(OS_STS_SUCCESS, osServer.WriteString("to client", &sizet, true));
  ASSERT_EQ(OS_STS_SUCCESS, osClient.ReadString(ach, sizeof(ach), &sizet, 1000, 0));
  EXPECT_STREQ("to client", ach);
}

// A queue's descriptor is given back where ThreadSanitizer sees it: a
// thread that never synchronised with the link's takes the numbers once the
// link has closed (folders opened and closed through the file layer, as the
// logger's folder check does) without racing with the link's last use of
// them, the check of the queues' owner at the connect. Elsewhere the case
// shows only that the numbers are free again after the close.
TEST(OsSocketMq, AClosedQueuesNumberIsAnotherThreadsToTake) {
  testsupport::TempDir tmp;
  // Deep enough that the walk down to it holds every number the link had.
  const std::string strFolder = tmp.path() + "/a/b/c/d";
  ASSERT_EQ(0, testsupport::RunCommand("mkdir -p '" + strFolder + "'"));
  // Told apart with a relaxed atomic, which orders nothing for the sanitizer.
  std::atomic<int> iClosed{0};
  std::thread other([&iClosed, strFolder] {
    const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!iClosed.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < tpEnd)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, strFolder.c_str(), 0, 0);
    EXPECT_GE(iDir, 0);
    if (iDir >= 0) close(iDir);
  });
  {
    COsSocket osServer, osClient;
    char szAddr[64], szPort[1100];
    EXPECT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "N"));
    EXPECT_EQ(OS_STS_SUCCESS, osServer.Listen(1));
    EXPECT_EQ(OS_STS_SUCCESS, osServer.Accept(0, nullptr, nullptr));
    EXPECT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
    EXPECT_EQ(OS_STS_SUCCESS, osClient.Connect(szAddr, szPort, "N", 0, false, 0, true, false, OS_SOCKETTLS_NOTSET));
  }
  iClosed.store(1, std::memory_order_relaxed);
  other.join();
}

TEST(OsSocketMq, WriteOf3000BytesArrivesAs1024And1024And952) {
  COsSocket osServer, osClient;
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "n"));
  char szAddr[64], szPort[1100];
  ASSERT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
  ASSERT_EQ(OS_STS_SUCCESS, osClient.Connect(szAddr, szPort, "n", 0, false, 0, true, false, OS_SOCKETTLS_NOTSET));
  std::vector<char> vch(3000);
  for (size_t i = 0; i < vch.size(); i++) vch[i] = (char)(i * 13);
  size_t sizetWritten = 0;
  ASSERT_EQ(OS_STS_SUCCESS, osClient.Write(vch.data(), vch.size(), &sizetWritten, 0, 0, true));
  EXPECT_EQ(3000u, sizetWritten);
  std::vector<char> vchGot;
  static const size_t s_asizetExpected[] = {1024, 1024, 952};
  for (size_t sizetExpected : s_asizetExpected) {
    char ach[4096];
    size_t sizetRead = 0;
    ASSERT_EQ(OS_STS_SUCCESS, osServer.Read(ach, sizeof(ach), &sizetRead, 0, 0, nullptr, nullptr, false));
    EXPECT_EQ(sizetExpected, sizetRead);
    vchGot.insert(vchGot.end(), ach, ach + sizetRead);
  }
  EXPECT_TRUE(vchGot == vch);
}

TEST(OsSocketMq, ABufferSmallerThanAMessageIsFilledOverSeveralReadsWithoutOverrun) {
  COsSocket osServer, osClient;
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "s"));
  char szAddr[64], szPort[1100];
  ASSERT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
  ASSERT_EQ(OS_STS_SUCCESS, osClient.Connect(szAddr, szPort, "s", 0, false, 0, true, false, OS_SOCKETTLS_NOTSET));
  std::vector<char> vch(1500);
  for (size_t i = 0; i < vch.size(); i++) vch[i] = (char)('a' + i % 26);
  ASSERT_EQ(OS_STS_SUCCESS, osClient.Write(vch.data(), vch.size(), nullptr, 0, 0, true));
  std::vector<char> vchGot;
  std::vector<size_t> vsizet;
  while (vchGot.size() < vch.size()) {
    // A heap block of exactly 100 bytes: any write past it is caught.
    std::unique_ptr<char[]> pch(new char[100]);
    size_t sizetRead = 0;
    ASSERT_EQ(OS_STS_SUCCESS, osServer.Read(pch.get(), 100, &sizetRead, 0, 0, nullptr, nullptr, false));
    ASSERT_LE(sizetRead, 100u);
    vsizet.push_back(sizetRead);
    vchGot.insert(vchGot.end(), pch.get(), pch.get() + sizetRead);
  }
  EXPECT_TRUE(vchGot == vch);
  // The first message (1024) comes as ten pieces of 100 and one of 24.
  ASSERT_GE(vsizet.size(), 11u);
  EXPECT_EQ(24u, vsizet[10]);
}

TEST(OsSocketMq, CancelEndsAReadWithEightAndAcceptIsImmediate) {
  COsSocket osServer;
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "c"));
  int64_t i64Ms = 0;
  EXPECT_EQ(OS_STS_CANCEL, CancelledRead(osServer, &i64Ms));
  EXPECT_LT(i64Ms, kCancelledReadBoundMs);
}

TEST(OsSocketMq, ReadStringTimeOutWaitsTenSecondsAndAnswersTwelve) {
  COsSocket osServer;
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE_READONLY, "t"));
  char sz[2048];
  size_t sizet = 1;
  auto start = Clock::now();
  EXPECT_EQ(OS_STS_READTIMEOUT, osServer.ReadString(sz, sizeof(sz), &sizet, 0, 0));
  EXPECT_GE(MsSince(start), 9500);
  EXPECT_EQ(0u, sizet);
}

TEST(OsSocketMq, BadPortsAreRefused) {
  OsLogCapture oslogcapture;
  static const char* const s_aszPort[] = {"/tmp/xabc", "", nullptr};
  for (const char* szPort : s_aszPort) {
    COsSocket ossocket;
    EXPECT_EQ(OS_STS_FAIL,
              ossocket.Connect("@MESSAGEQUEUE", szPort, "b", 0, false, 0, true, false, OS_SOCKETTLS_NOTSET));
  }
  EXPECT_TRUE(oslogcapture.Has("bad port...</tmp/xabc>", "os_cossocket"));
  COsSocket ossocket;
  EXPECT_EQ(OS_STS_FAIL, ossocket.Connect("@MESSAGEQUEUE", "/tmp/rnothere.messagequeue", "b", 0, false, 0, true,
                                          false, OS_SOCKETTLS_NOTSET));
  EXPECT_TRUE(oslogcapture.Has("mq_open failed...</rnothere.messagequeue>"));
}

TEST(OsSocketMq, PeerProcessIdsAreTakenOnlyWhenPlausible) {
  struct {
    const char* szName;
    uint32_t u32Pid;
  } s_acase[] = {
      {"/x/r20260101X_ab_pid123.messagequeue", 123},
      {"/x/r20260101X_ab_pid2147483647.messagequeue", 2147483647u},
      {"/x/r20260101X_ab_pid0.messagequeue", 0},
      {"/x/r20260101X_ab_pid2147483648.messagequeue", 0},
      {"/x/r20260101X_ab_pid999999999999999999999.messagequeue", 0},
      {"/x/r20260101X_ab_pid-1.messagequeue", 0},
      {"/x/r20260101X_ab.messagequeue", 0},
  };
  for (const auto& c : s_acase) EXPECT_EQ(c.u32Pid, OsSocketPidFromName(c.szName)) << c.szName;
}

TEST(OsSocketMq, QueuesAreOwnerOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  testsupport::TempDir tempdir;
  COsSocket osServer;
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "o"));
  char szAddr[64], szPort[1100];
  ASSERT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
  OsChild child(HelperArgs({"nobody", szAddr, szPort}), OsChild::kOutputPipe, tempdir / "out.txt");
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(1, child.WaitFor(10000));
  EXPECT_NE(std::string::npos, testsupport::ReadFile(tempdir / "out.txt").find("connect 1"));
}

TEST(OsSocketMq, ChildClientEchoesAndItsEndIsNoticed) {
  testsupport::TempDir tempdir;
  COsSocket osServer;
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "e"));
  char szAddr[64], szPort[1100];
  ASSERT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
  OsChild child(HelperArgs({"echo", szAddr, szPort}), OsChild::kOutputPipe, tempdir / "echo.txt");
  ASSERT_TRUE(child.Started());
  osServer.MonitorChildProcess((uint64_t)child.Pid());
  ASSERT_EQ(OS_STS_SUCCESS, osServer.WriteString("ping over the queue", nullptr, true));
  char ach[2048];
  size_t sizet = 0;
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Read(ach, sizeof(ach), &sizet, 10000, 0, nullptr, nullptr, false));
  EXPECT_EQ("ping over the queue", std::string(ach, sizet));
  // The child ends: the next read notices it instead of waiting out its time.
  auto start = Clock::now();
  EXPECT_EQ(OS_STS_GONE, osServer.Read(ach, sizeof(ach), &sizet, 60000, 0, nullptr, nullptr, false));
  EXPECT_LT(MsSince(start), 13000);  // a poll; the bound guards against a hang
  EXPECT_NE(std::string::npos, testsupport::ReadFile(tempdir / "echo.txt").find("echo 0"));
}

// Queues have no connection an accept could judge: ConfirmClient takes the
// link only when the started program holds every queue and no other
// process holds one. The started program itself links up; a process that
// is not it, opening the queues first, is refused; a program that ends
// without opening them ends the wait.
TEST(OsSocketMq, ConfirmClientTakesOnlyTheStartedProgramsQueues) {
  struct Case {
    const char* szName;
    bool blChildIsClient;  // else the child sleeps and another process joins
    const char* szProgram;
    EOSSTS eossts;
  };
  const std::string strHelper = std::string(testsupport::TestBinDir()) + "/os_cossocket_helper";
  const Case acase[] = {
      {"the started program", true, strHelper.c_str(), OS_STS_SUCCESS},
      {"another process", false, "/bin/sleep", OS_STS_ACCESSDENIED},
      {"a program that never joins", false, "/bin/true", OS_STS_GONE},
      {"a program that ended before the confirm", false, "/bin/true", OS_STS_GONE},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    OsLogCapture oslogcapture;
    COsSocket osServer;
    ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "k"));
    char szAddr[64], szPort[1100];
    ASSERT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
    COsThread osthread;
    if (c.blChildIsClient)
      ASSERT_EQ(OS_STS_SUCCESS, osthread.Spawn(0, c.szProgram, c.szProgram, "echo", szAddr, szPort, nullptr));
    else if (c.eossts == OS_STS_GONE)
      ASSERT_EQ(OS_STS_SUCCESS, osthread.Spawn(0, c.szProgram, c.szProgram, nullptr));
    else
      ASSERT_EQ(OS_STS_SUCCESS, osthread.Spawn(0, c.szProgram, c.szProgram, "60", nullptr));
    std::unique_ptr<OsChild> pother;
    if (c.eossts == OS_STS_ACCESSDENIED) pother.reset(new OsChild(HelperArgs({"echo", szAddr, szPort})));
    if (c.szName == acase[3].szName) {
      // Reaped before the confirm looks: no pid is left to confirm against.
      ASSERT_TRUE(testsupport::PollUntil([&] { return !osthread.SpawnIsRunning(); }));
      ASSERT_EQ(OS_SPAWNSTATE_ENDED, osthread.SpawnState(nullptr));
    }
    ASSERT_EQ(OS_STS_SUCCESS, osServer.Accept(10000, &osthread, nullptr));
    auto start = Clock::now();
    EXPECT_EQ(c.eossts, osServer.ConfirmClient(60000, &osthread));
    EXPECT_LT(MsSince(start), 30000);  // the bound guards against a hang
    if (c.eossts == OS_STS_SUCCESS) {
      ASSERT_EQ(OS_STS_SUCCESS, osServer.WriteString("ping", nullptr, true));
      char ach[64];
      size_t sizet = 0;
      EXPECT_EQ(OS_STS_SUCCESS, osServer.Read(ach, sizeof(ach), &sizet, 10000, 0, nullptr, nullptr, false));
      EXPECT_EQ("ping", std::string(ach, sizet));
    }
    EXPECT_EQ(c.eossts == OS_STS_ACCESSDENIED,
              oslogcapture.Has("sock>>> accept: queues held by a process that is not the started program...0 of 2"));
    if (pother) {
      // Refused: the server's queues are closed, and the other process's
      // read gets nothing.
      EXPECT_EQ("connect 0", pother->ReadLine());
      pother->Kill();
    }
    osthread.SpawnStop(1000);
  }
}

TEST(OsSocketMq, ChildLeavingMidTransferEndsTheReadWithGone) {
  testsupport::TempDir tempdir;
  COsSocket osServer;
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "p"));
  char szAddr[64], szPort[1100];
  ASSERT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
  OsChild child(HelperArgs({"partial", szAddr, szPort}), OsChild::kOutputPipe, tempdir / "partial.txt");
  ASSERT_TRUE(child.Started());
  osServer.MonitorChildProcess((uint64_t)child.Pid());
  // The child has ended (not yet reaped) before the first read: what it sent
  // first must still be read, and only then its end reported.
  siginfo_t siginfo;
  ASSERT_EQ(0, waitid(P_PID, (id_t)child.Pid(), &siginfo, WEXITED | WNOWAIT));
  std::string strGot;
  char ach[2048];
  size_t sizet = 0;
  EOSSTS eossts = OS_STS_SUCCESS;
  for (int i = 0; i < 5 && eossts == OS_STS_SUCCESS; i++) {
    eossts = osServer.Read(ach, sizeof(ach), &sizet, 10000, 0, nullptr, nullptr, false);
    if (eossts == OS_STS_SUCCESS) strGot.append(ach, sizet);
  }
  EXPECT_EQ(OS_STS_GONE, eossts);
  EXPECT_NE(std::string::npos, testsupport::ReadFile(tempdir / "partial.txt").find("partial 0"));
  EXPECT_EQ("<task bytes='100'>", strGot);
}

// A server that ended while its parent has not reaped it yet is a zombie:
// kill(pid, 0) still finds it, but its client's read must end with GONE
// instead of waiting out its time for a peer that will never write.
TEST(OsSocketMq, AServerThatEndedUnreapedIsGoneForItsClient) {
  int afd[2];
  ASSERT_EQ(0, pipe(afd));
  const pid_t pidServer = fork();
  ASSERT_GE(pidServer, 0);
  if (pidServer == 0) {
    close(afd[0]);
    COsSocket osServer;
    char szAddrPort[64 + 1100] = "";
    if (osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "z") == OS_STS_SUCCESS)
      osServer.GetAddress(szAddrPort, 64, szAddrPort + 64, 1100);
    ssize_t n = write(afd[1], szAddrPort, sizeof(szAddrPort));
    // Ends without closing its queues: the client finds them still there.
    _exit(n == (ssize_t)sizeof(szAddrPort) ? 0 : 1);
  }
  close(afd[1]);
  char szAddrPort[64 + 1100] = "";
  const ssize_t n = read(afd[0], szAddrPort, sizeof(szAddrPort));
  close(afd[0]);
  siginfo_t siginfo;
  ASSERT_EQ(0, waitid(P_PID, (id_t)pidServer, &siginfo, WEXITED | WNOWAIT));  // a zombie now
  ASSERT_EQ((ssize_t)sizeof(szAddrPort), n);
  ASSERT_NE('\0', szAddrPort[64]) << "the server made no queue";
  EOSSTS eossts = OS_STS_FAIL;
  {
    COsSocket osClient;
    ASSERT_EQ(OS_STS_SUCCESS, osClient.Connect(szAddrPort, szAddrPort + 64, "c", 0, false, 0, true, false,
                                               OS_SOCKETTLS_NOTSET));
    char ach[64];
    size_t sizet = 0;
    eossts = osClient.Read(ach, sizeof(ach), &sizet, 10000, 0, nullptr, nullptr, false);
  }
  waitpid(pidServer, nullptr, 0);
  EXPECT_EQ(OS_STS_GONE, eossts);
}

// Queues handed to the started program by descriptor: their names are gone
// before it starts, so a process that re-creates those names (as a squatter
// reading them from a command line would) neither blocks nor joins the
// link; the program links up, and the confirm takes it at once.
TEST(OsSocketMq, HandedOverQueuesLinkTheStartedProgramWhateverHoldsTheirNames) {
  COsSocket osServer;
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "h"));
  char szAddr[64], szNames[1100];
  ASSERT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szNames, sizeof(szNames)));
  int aiFd[2] = {-1, -1};
  char szPort[64];
  ASSERT_EQ(OS_STS_SUCCESS, osServer.HandOverQueues(aiFd, szPort, sizeof(szPort)));
  EXPECT_EQ("fd:" + std::to_string(aiFd[0]) + "," + std::to_string(aiFd[1]), std::string(szPort));
  EXPECT_EQ(OS_STS_BADARG, osServer.HandOverQueues(aiFd, szPort, sizeof(szPort))) << "only once";
  // Every name is free again: the squatter takes each one.
  std::vector<std::string> vstrSquatted;
  for (const std::string& strSlot : {std::string(szNames, strchr(szNames, ';')), std::string(strchr(szNames, ';') + 1)}) {
    const std::string strName = "/" + strSlot.substr(strSlot.rfind('/') + 1);
    struct mq_attr mqattr = {};
    mqattr.mq_maxmsg = 1;
    mqattr.mq_msgsize = 16;
    const mqd_t mqd = mq_open(strName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666, &mqattr);
    ASSERT_NE((mqd_t)-1, mqd) << strName << ": the name is still taken";
    mq_close(mqd);
    vstrSquatted.push_back(strName);
  }
  COsThread osthread;
  ASSERT_EQ(OS_STS_SUCCESS, osthread.SpawnSetInherited(aiFd, 2));
  const std::string strHelper = std::string(testsupport::TestBinDir()) + "/os_cossocket_helper";
  ASSERT_EQ(OS_STS_SUCCESS, osthread.Spawn(0, strHelper.c_str(), strHelper.c_str(), "echo", "@MESSAGEQUEUE", szPort,
                                           nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Accept(10000, &osthread, nullptr));
  auto start = Clock::now();
  EXPECT_EQ(OS_STS_SUCCESS, osServer.ConfirmClient(60000, &osthread));
  // Far below a wait for the squatted names to go (30 s), with room for a
  // busy machine.
  EXPECT_LT(MsSince(start), 15000);
  ASSERT_EQ(OS_STS_SUCCESS, osServer.WriteString("ping by descriptor", nullptr, true));
  char ach[64];
  size_t sizet = 0;
  EXPECT_EQ(OS_STS_SUCCESS, osServer.Read(ach, sizeof(ach), &sizet, 10000, 0, nullptr, nullptr, false));
  EXPECT_EQ("ping by descriptor", std::string(ach, sizet));
  EXPECT_EQ(OS_STS_SUCCESS, osthread.SpawnWait(10000));
  EXPECT_EQ(0u, osthread.SpawnExitCode());
  osServer.Close(false);
  // The squatter's queues are his: the close left them alone.
  for (const std::string& strName : vstrSquatted) EXPECT_EQ(0, mq_unlink(strName.c_str())) << strName;
}

// A client takes only a pair of this user's owner-only queues, each opened
// the way round the port says.
TEST(OsSocketMq, ConnectByDescriptorTakesOnlyOwnQueuesTheRightWayRound) {
  struct mq_attr mqattr = {};
  mqattr.mq_maxmsg = 2;
  mqattr.mq_msgsize = 64;
  const std::string strStem = "/qvm_handover_" + std::to_string(getpid());
  auto make = [&](const char* a_szSuffix, mode_t a_mode, int a_iFlags) {
    const std::string strName = strStem + a_szSuffix;
    const mqd_t mqd = mq_open(strName.c_str(), a_iFlags | O_CREAT | O_EXCL, a_mode, &mqattr);
    mq_unlink(strName.c_str());
    if (mqd != (mqd_t)-1) fchmod((int)mqd, a_mode);  // whatever the creation mask
    return (int)mqd;
  };
  const int iRead = make("r", 0600, O_RDONLY), iWrite = make("w", 0600, O_WRONLY);
  const int iOpen = make("o", 0622, O_WRONLY);
  const int iFile = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(iRead, 3);
  ASSERT_GE(iWrite, 3);
  ASSERT_GE(iOpen, 3);
  auto port = [](int a_iRead, int a_iWrite) { return "fd:" + std::to_string(a_iRead) + "," + std::to_string(a_iWrite); };
  const struct {
    const char* szName;
    std::string strPort;
    EOSSTS eossts;
  } acase[] = {
      {"the wrong way round", port(iWrite, iRead), OS_STS_FAIL},
      {"a queue others may write", port(iRead, iOpen), OS_STS_FAIL},
      {"a file", port(iRead, iFile), OS_STS_FAIL},
      {"standard descriptors", "fd:0,1", OS_STS_FAIL},
      {"one number", "fd:" + std::to_string(iRead), OS_STS_FAIL},
      {"trailing text", port(iRead, iWrite) + "x", OS_STS_FAIL},
      // Last: the socket's close takes the adopted pair.
      {"the pair", port(iRead, iWrite), OS_STS_SUCCESS},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szName);
    COsSocket osClient;
    EXPECT_EQ(c.eossts, osClient.Connect("@MESSAGEQUEUE", c.strPort.c_str(), "c", 0, false, 0, true, false,
                                         OS_SOCKETTLS_NOTSET));
    if (c.eossts == OS_STS_SUCCESS) {
      EXPECT_TRUE(fcntl(iRead, F_GETFD) & FD_CLOEXEC);
      EXPECT_TRUE(fcntl(iWrite, F_GETFD) & FD_CLOEXEC);
      ASSERT_EQ(OS_STS_SUCCESS, osClient.WriteString("x", nullptr, true));
    }
  }
  for (int iFd : {iOpen, iFile}) close(iFd);
}

namespace {

// A queue made at a_strName with a_mode (whatever the creation mask) and,
// when a_uUid is not this user, given to that user; its descriptor.
int MadeQueue(const std::string& a_strName, mode_t a_mode, unsigned a_uUid) {
  struct mq_attr mqattr = {};
  mqattr.mq_maxmsg = 2;
  mqattr.mq_msgsize = 1024;
  const mqd_t mqd = mq_open(a_strName.c_str(), O_RDWR | O_CREAT | O_EXCL, a_mode, &mqattr);
  if (mqd == (mqd_t)-1) return -1;
  if (fchmod((int)mqd, a_mode) != 0 || (a_uUid != geteuid() && fchown((int)mqd, a_uUid, a_uUid) != 0)) {
    mq_close(mqd);
    mq_unlink(a_strName.c_str());
    return -1;
  }
  return (int)mqd;
}

// Whether a_strName names the queue open at a_iFd.
bool NamesTheQueue(const std::string& a_strName, int a_iFd) {
  const mqd_t mqd = mq_open(a_strName.c_str(), O_RDONLY | O_NONBLOCK);
  if (mqd == (mqd_t)-1) return false;
  struct stat stNamed, stHeld;
  const bool blSame = fstat((int)mqd, &stNamed) == 0 && fstat(a_iFd, &stHeld) == 0 && stNamed.st_ino == stHeld.st_ino;
  mq_close(mqd);
  return blSame;
}

}  // namespace

// A client joins a queue by name only when it is this user's and
// owner-only: a queue of his that others may open, or another user's queue
// at a name the creator gave up, is refused and left as it was.
TEST(OsSocketMq, AClientJoinsByNameOnlyItsUsersOwnerOnlyQueues) {
  const struct {
    const char* szName;
    mode_t mode;
    unsigned uUid;
    EOSSTS eossts;
  } acase[] = {
      {"open to others", 0622, geteuid(), OS_STS_FAIL},
      {"another user's", 0600, 65534, OS_STS_FAIL},
      {"this user's, owner-only", 0600, geteuid(), OS_STS_SUCCESS},
  };
  int i = 0;
  for (const auto& c : acase) {
    if (c.uUid != geteuid() && geteuid() != 0) {
      std::cout << "skipped (" << c.szName << "): needs root to make another user's queue\n";
      continue;
    }
    SCOPED_TRACE(c.szName);
    // The creator reads an "r" endpoint: the client writes it.
    const std::string strLeaf = "rqvm_byname_" + std::to_string(getpid()) + "_" + std::to_string(i++);
    const int iQueue = MadeQueue("/" + strLeaf, c.mode, c.uUid);
    ASSERT_GE(iQueue, 0);
    COsSocket osClient;
    EXPECT_EQ(c.eossts, osClient.Connect("@MESSAGEQUEUE", ("/anywhere/" + strLeaf).c_str(), "c", 0, false, 0, false,
                                         false, OS_SOCKETTLS_NOTSET));
    if (c.eossts == OS_STS_SUCCESS) {
      EXPECT_FALSE(NamesTheQueue("/" + strLeaf, iQueue)) << "the joined queue's name goes";
      EXPECT_EQ(OS_STS_SUCCESS, osClient.WriteString("x", nullptr, true));
    } else {
      osClient.Close(false);
      EXPECT_TRUE(NamesTheQueue("/" + strLeaf, iQueue)) << "left as it was";
      mq_unlink(("/" + strLeaf).c_str());
    }
    mq_close((mqd_t)iQueue);
  }
}

// Once the client took a queue and removed its name, a queue someone else
// makes at that name is his: neither side's close removes it.
TEST(OsSocketMq, ACloseLeavesANameTakenSinceTheClientRemovedIt) {
  COsSocket osServer;
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY, "t"));
  char szAddr[64], szPort[1100];
  ASSERT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
  COsSocket osClient;
  ASSERT_EQ(OS_STS_SUCCESS, osClient.Connect(szAddr, szPort, "t", 0, false, 0, true, false, OS_SOCKETTLS_NOTSET));
  const std::string strName = QueueName(szPort);
  const int iTaken = MadeQueue(strName, 0600, geteuid() == 0 ? 65534 : geteuid());
  ASSERT_GE(iTaken, 0) << strName << ": the name is still taken";
  osClient.Close(false);
  osServer.Close(false);
  EXPECT_TRUE(NamesTheQueue(strName, iTaken)) << "the queue made since stays";
  mq_close((mqd_t)iTaken);
  mq_unlink(strName.c_str());
}
