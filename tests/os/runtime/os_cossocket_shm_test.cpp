// Tests of the shared-memory kinds of COsSocket: rings with named events,
// the handshake through the user area, reads, writes and cancels, in one
// process and against the child program os_cossocket_helper.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os_cosringbuffer.h"
#include "os_cossocket.h"
#include "os_cossocket_seam.h"
#include "os_cossocket_testcancel.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_costhread_testenv.h"
#include "os_oschild.h"
#include "os_osenv.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_SERVICES);

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point a_start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - a_start).count();
}

class OsSocketShm : public ::testing::Test {
 protected:
  void SetUp() override { testenv::Start(m_tmp.path(), m_tmp.path()); }

  // A kind-5 server; its address and port texts.
  void Server(COsSocket& a_ossocket, const char* a_szName) {
    ASSERT_EQ(OS_STS_SUCCESS, a_ossocket.Create(nullptr, "0", OS_SOCKETTYPE_SHAREDMEMORY, a_szName));
    char szAddr[64], szPort[1100];
    ASSERT_EQ(OS_STS_SUCCESS, a_ossocket.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
    m_strAddr = szAddr;
    m_strPort = szPort;
  }
  // A connected kind-5 pair in this process.
  void Pair(COsSocket& a_osServer, COsSocket& a_osClient) {
    Server(a_osServer, "P");
    ASSERT_EQ(OS_STS_SUCCESS, a_osClient.Connect(m_strAddr.c_str(), m_strPort.c_str(), "P", 0, false, 0, true, false,
                                                 OS_SOCKETTLS_NOTSET));
    ASSERT_EQ(OS_STS_SUCCESS, a_osServer.Accept(5000, nullptr, nullptr));
  }
  std::string ReadName() const { return m_strPort.substr(0, m_strPort.find(';')); }
  std::string WriteName() const { return m_strPort.substr(m_strPort.find(';') + 1); }

  testsupport::TempDir m_tmp;
  std::string m_strAddr, m_strPort;
};

std::string BaseName(const std::string& a_strPath) {
  std::string str = a_strPath.substr(a_strPath.rfind('/') + 1);
  return str.substr(0, str.rfind('.'));
}

}  // namespace

TEST_F(OsSocketShm, ServerNamesRingsInTheLogFolderAndClientJoinsCrosswise) {
  COsSocket osServer, osClient;
  Server(osServer, "S");
  EXPECT_EQ("@SHAREDMEMORY", m_strAddr);
  const std::string strFolder = m_tmp.path() + "/socket/";
  const std::string strPid = "_pid" + std::to_string(getpid()) + ".socket";
  for (const std::string& str : {ReadName(), WriteName()}) {
    EXPECT_EQ(0u, str.find(strFolder)) << str;
    EXPECT_NE(std::string::npos, str.find(strPid)) << str;
    // The ring files are the user's alone.
    struct stat st;
    ASSERT_EQ(0, stat(str.c_str(), &st)) << str;
    EXPECT_EQ(0, (int)(st.st_mode & 077)) << str;
  }
  EXPECT_EQ('r', ReadName()[strFolder.size()]);
  EXPECT_EQ('w', WriteName()[strFolder.size()]);

  ASSERT_EQ(OS_STS_SUCCESS, osClient.Connect(m_strAddr.c_str(), m_strPort.c_str(), "S", 0, false, 0, true, false,
                                             OS_SOCKETTLS_NOTSET));
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Accept(5000, nullptr, nullptr));
  char szAddr[64], szPort[1100];
  ASSERT_EQ(OS_STS_SUCCESS, osClient.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
  EXPECT_EQ(WriteName() + ";" + ReadName(), std::string(szPort));

  // The user area of the server's read ring (offset 24 of the shared file)
  // holds {creator, joiner}.
  uint64_t au64[2] = {0, 0};
  const std::string strBytes = testsupport::ReadFile(ReadName());
  ASSERT_GE(strBytes.size(), 40u);
  memcpy(au64, strBytes.data() + 24, sizeof(au64));
  EXPECT_EQ((uint64_t)getpid(), au64[0]);
  EXPECT_EQ((uint64_t)getpid(), au64[1]);

  char ach[64];
  size_t sizet = 0;
  ASSERT_EQ(OS_STS_SUCCESS, osClient.WriteString("to server", &sizet, true));
  EXPECT_EQ(9u, sizet);
  ASSERT_EQ(OS_STS_SUCCESS, osServer.Read(ach, sizeof(ach), &sizet, 2000, 0, nullptr, nullptr, false));
  EXPECT_EQ("to server", std::string(ach, sizet));
  ASSERT_EQ(OS_STS_SUCCESS, osServer.WriteString("to client", &sizet, true));
  ASSERT_EQ(OS_STS_SUCCESS, osClient.ReadString(ach, sizeof(ach), &sizet, 2000, 0));
  EXPECT_STREQ("to client", ach);
  // Nothing more: a local text read times out with 12.
  EXPECT_EQ(OS_STS_READTIMEOUT, osClient.ReadString(ach, sizeof(ach), &sizet, 100, 0));
}

// A client joining one ring by its full name with the address text
// "@SHAREDMEMORY" makes nothing in its working folder.
TEST_F(OsSocketShm, AOneRingClientMakesNothingInItsWorkingFolder) {
  testsupport::TempDir cwd;
  char szOld[4096];
  ASSERT_NE(nullptr, getcwd(szOld, sizeof(szOld)));
  ASSERT_EQ(0, chdir(cwd.path().c_str()));
  COsSocket osServer, osClient;
  Server(osServer, "O");
  // The client reads the ring the server writes (its name starts with 'w').
  EXPECT_EQ(OS_STS_SUCCESS, osClient.Connect(m_strAddr.c_str(), WriteName().c_str(), "O", 0, false, 0, true, false,
                                             OS_SOCKETTLS_NOTSET));
  osClient.Close(false);
  EXPECT_EQ(0, chdir(szOld));
  struct stat st;
  EXPECT_NE(0, stat((cwd.path() + "/@SHAREDMEMORY").c_str(), &st));
  std::string strList;
  EXPECT_EQ(0, testsupport::RunArgv({"ls", "-A", cwd.path()}, &strList));
  EXPECT_EQ("", strList);
}

TEST_F(OsSocketShm, AWriteLargerThanTheRingIsSplitAndArrivesWhole) {
  COsSocket osServer, osClient;
  Pair(osServer, osClient);
  std::vector<char> vch(300000);
  for (size_t i = 0; i < vch.size(); i++) vch[i] = (char)(i * 31 + 7);
  std::thread thread([&] {
    size_t sizetWritten = 0;
    EXPECT_EQ(OS_STS_SUCCESS, osClient.Write(vch.data(), vch.size(), &sizetWritten, 0, 0, true));
    EXPECT_EQ(vch.size(), sizetWritten);
  });
  std::vector<char> vchGot;
  // A buffer smaller than a record: each record comes in several pieces.
  std::vector<char> vchBuf(50000);
  size_t sizetRead = 0;
  while (vchGot.size() < vch.size()) {
    ASSERT_EQ(OS_STS_SUCCESS,
              osServer.Read(vchBuf.data(), vchBuf.size(), &sizetRead, 5000, 0, nullptr, nullptr, false));
    ASSERT_LE(sizetRead, vchBuf.size());
    vchGot.insert(vchGot.end(), vchBuf.begin(), vchBuf.begin() + (long)sizetRead);
  }
  thread.join();
  EXPECT_TRUE(vchGot == vch);
}

TEST_F(OsSocketShm, CancelOnTheCreatingSideEndsAReadWithEight) {
  COsSocket osServer, osClient;
  Pair(osServer, osClient);
  int64_t i64Ms = 0;
  EXPECT_EQ(OS_STS_CANCEL, CancelledRead(osServer, &i64Ms));
  EXPECT_LT(i64Ms, kCancelledReadBoundMs);
}

TEST_F(OsSocketShm, AcceptTimesOutAndEndsWhenTheStartedChildDies) {
  COsSocket osServer;
  Server(osServer, "A");
  EXPECT_EQ(OS_STS_TIMEOUT, osServer.Accept(200, nullptr, nullptr));
  COsThread osthread;
  ASSERT_EQ(OS_STS_SUCCESS, osthread.Spawn(0, "/bin/sleep", "/bin/sleep", "0.3", nullptr));
  auto start = Clock::now();
  EXPECT_EQ(OS_STS_GONE, osServer.Accept(60000, &osthread, nullptr));
  EXPECT_LT(MsSince(start), 13000);  // the child's 300 ms and a poll; the bound guards against a hang
  osthread.SpawnWait(2000);
}

// The rings of a thread's started program are that program's: it joins and
// links up; another process joining first is refused, and the socket closed.
TEST_F(OsSocketShm, AnAcceptForAStartedProgramTakesOnlyThatProgram) {
  testsupport::ScopedEnv scopedenv("OSSOCKET_TEST_COMMON", m_tmp.path().c_str());
  const std::string strHelper = std::string(testsupport::TestBinDir()) + "/os_cossocket_helper";
  for (const bool blChildIsClient : {true, false}) {
    SCOPED_TRACE(blChildIsClient ? "the started program" : "another process");
    COsSocket osServer;
    Server(osServer, blChildIsClient ? "C" : "O");
    COsThread osthread;
    if (blChildIsClient)
      ASSERT_EQ(OS_STS_SUCCESS, osthread.Spawn(0, strHelper.c_str(), strHelper.c_str(), "echo", m_strAddr.c_str(),
                                               m_strPort.c_str(), nullptr));
    else
      ASSERT_EQ(OS_STS_SUCCESS, osthread.Spawn(0, "/bin/sleep", "/bin/sleep", "60", nullptr));
    std::unique_ptr<OsChild> pother;
    if (!blChildIsClient) pother.reset(new OsChild({strHelper, "echo", m_strAddr, m_strPort}));
    EXPECT_EQ(blChildIsClient ? OS_STS_SUCCESS : OS_STS_ACCESSDENIED, osServer.Accept(30000, &osthread, nullptr));
    EXPECT_EQ(!blChildIsClient, testenv::Logged("Accept: a client that is not the started program refused..."));
    if (blChildIsClient) {
      ASSERT_EQ(OS_STS_SUCCESS, osServer.WriteString("ping", nullptr, true));
      char ach[64];
      size_t sizet = 0;
      EXPECT_EQ(OS_STS_SUCCESS, osServer.Read(ach, sizeof(ach), &sizet, 10000, 0, nullptr, nullptr, false));
      EXPECT_EQ("ping", std::string(ach, sizet));
    } else {
      EXPECT_EQ("connect 0", pother->ReadLine());
      pother->Kill();
    }
    osthread.SpawnStop(1000);
  }
}

TEST_F(OsSocketShm, AnImplausibleJoinerIdInTheUserAreaIsRefused) {
  COsSocket osServer;
  Server(osServer, "U");
  // A forged joiner: attaches as the writer of the server's read ring, puts
  // a process id no process can have into the user area and announces itself.
  COsRingBuffer osringbuffer;
  ASSERT_EQ(OS_STS_SUCCESS, osringbuffer.Connect(ReadName().c_str(), true));
  uint64_t au64[2] = {(uint64_t)getpid(), 0xFFFFFFFFFFFFull};
  ASSERT_EQ(OS_STS_SUCCESS, osringbuffer.UserAreaWrite(au64, sizeof(au64), nullptr));
  COsSync ossync;
  ASSERT_EQ(OS_STS_SUCCESS, ossync.EventOpen((BaseName(ReadName()) + "EventOkToRead").c_str()));
  ASSERT_EQ(OS_STS_SUCCESS, ossync.EventSet());
  EXPECT_EQ(OS_STS_FAIL, osServer.Accept(5000, nullptr, nullptr));
  EXPECT_TRUE(testenv::Logged("Accept: OsSync.EventIncludeProcessId failed..."));
  ossync.EventClose();
}

// The sync block of the server's read ring (the group its accept waits on)
// is this user's alone. A process that takes its lock and keeps it (one of
// this user's: another user cannot even open it) delays the accept by the
// block lock's time-out at most: the accept fails, logged, and once the
// holder has gone a client links up and the next accept takes it.
TEST_F(OsSocketShm, AHolderOfTheBlockLockDelaysAnAcceptByTheTimeOutOnly) {
  struct Case {
    unsigned uHolderUid;
    const char* szLocked;  // what the holder says
  };
  const Case acase[] = {{0, "locked 0"}, {65534, "locked -1"}};
  for (const Case& c : acase) {
    SCOPED_TRACE("holder uid " + std::to_string(c.uHolderUid));
    const std::string strUid = std::to_string(c.uHolderUid);
    const std::vector<std::string> vstrAs = {"/usr/bin/setpriv", "--reuid=" + strUid, "--regid=" + strUid,
                                             "--clear-groups"};
    if (c.uHolderUid != 0) {
      if (geteuid() != 0) {
        std::cout << "skipped: another user's holder needs root to run as uid " << strUid << "\n";
        continue;
      }
      std::vector<std::string> vstrTest = vstrAs;
      vstrTest.insert(vstrTest.end(), {"/usr/bin/test", "-x", testenv::HelperPath()});
      OsChild test(vstrTest);
      test.CloseInput();
      test.ReadAll();
      if (test.Wait() != 0) {
        std::cout << "skipped: uid " << strUid << " cannot reach " << testenv::HelperPath() << "\n";
        continue;
      }
      ASSERT_EQ(0, chmod(m_tmp.path().c_str(), 0755));
    }
    COsSocket osServer, osClient;
    Server(osServer, c.uHolderUid ? "F" : "H");
    const std::string strBlock = testsupport::OwnSyncFolder(m_tmp.path()) + "/group_" + BaseName(ReadName());
    struct stat st;
    ASSERT_EQ(0, stat(strBlock.c_str(), &st)) << strBlock;
    EXPECT_EQ(0600u, st.st_mode & 07777) << "one user's processes share it";
    std::vector<std::string> vstrHolder = {testenv::HelperPath(), "sync-lockblock", strBlock};
    if (c.uHolderUid != 0) vstrHolder.insert(vstrHolder.begin(), vstrAs.begin(), vstrAs.end());
    std::unique_ptr<OsChild> pholder(new OsChild(vstrHolder));
    ASSERT_EQ(c.szLocked, pholder->ReadLine(60000));
    const std::string strGiveUp = "sync>>> block lock held too long, giving up...<" + strBlock + "> 5000 ms";
    if (c.uHolderUid == 0) {
      const Clock::time_point start = Clock::now();
      EXPECT_EQ(OS_STS_FAIL, osServer.Accept(60000, nullptr, nullptr));
      const int64_t i64Ms = MsSince(start);
      EXPECT_GE(i64Ms, 4000);
      EXPECT_LT(i64Ms, 30000) << "one time-out, not the accept's minute";
      EXPECT_TRUE(testenv::Logged(strGiveUp));
      pholder->Kill();
      pholder->Wait();
    }
    ASSERT_EQ(OS_STS_SUCCESS, osClient.Connect(m_strAddr.c_str(), m_strPort.c_str(), "H", 0, false, 0, true, false,
                                               OS_SOCKETTLS_NOTSET));
    ASSERT_EQ(OS_STS_SUCCESS, osServer.Accept(5000, nullptr, nullptr));
    size_t sizet = 0;
    char ach[16];
    ASSERT_EQ(OS_STS_SUCCESS, osClient.WriteString("after", &sizet, true));
    ASSERT_EQ(OS_STS_SUCCESS, osServer.Read(ach, sizeof(ach), &sizet, 2000, 0, nullptr, nullptr, false));
    EXPECT_EQ("after", std::string(ach, sizet));
    if (c.uHolderUid != 0) {
      EXPECT_FALSE(testenv::Logged(strGiveUp)) << "another user delays nothing";
    }
  }
}

TEST_F(OsSocketShm, ChildClientEchoesOverTheRings) {
  COsSocket osServer;
  Server(osServer, "E");
  testsupport::ScopedEnv scopedenv("OSSOCKET_TEST_COMMON", m_tmp.path().c_str());
  std::string strOut = m_tmp / "echo.txt";
  OsChild child({std::string(testsupport::TestBinDir()) + "/os_cossocket_helper", "echo", m_strAddr, m_strPort},
                OsChild::kOutputPipe, strOut);
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(OS_STS_SUCCESS, osServer.Accept(10000, nullptr, nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, osServer.WriteString("ping over the rings", nullptr, true));
  char ach[256];
  size_t sizet = 0;
  EXPECT_EQ(OS_STS_SUCCESS, osServer.Read(ach, sizeof(ach), &sizet, 10000, 0, nullptr, nullptr, false));
  EXPECT_EQ("ping over the rings", std::string(ach, sizet));
  EXPECT_EQ(0, child.Wait()) << testsupport::ReadFile(strOut);
  // The client is gone: a waiting read ends (1, the watched joiner died).
  auto start = Clock::now();
  EXPECT_EQ(OS_STS_FAIL, osServer.Read(ach, sizeof(ach), &sizet, 60000, 0, nullptr, nullptr, false));
  EXPECT_LT(MsSince(start), 13000);  // a poll; the bound guards against a hang
}

// A message-queue link whose queues cannot be made because queues ran out
// (any local user can fill the system's table) comes up over the rings,
// said in one line: a started program joins it by the address it is given
// and the link talks both ways; the one-way kinds become one ring each.
// Any other failure still fails.
TEST_F(OsSocketShm, AQueueLinkIsMadeOverTheRingsWhenQueuesRanOut) {
  struct Restore {
    ~Restore() { OsSocketSetTestQueueCreateError(0); }
  } restore;
  testsupport::ScopedEnv scopedenv("OSSOCKET_TEST_COMMON", m_tmp.path().c_str());
  for (int iErrno : {ENOSPC, EMFILE, ENFILE, ENOMEM}) {
    SCOPED_TRACE(iErrno);
    OsSocketSetTestQueueCreateError(iErrno);
    COsSocket osServer;
    ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "Q"));
    EXPECT_TRUE(testenv::Logged("no message queue can be made (errno " + std::to_string(iErrno)));
    char szAddr[64], szPort[1100];
    ASSERT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
    EXPECT_STREQ("@SHAREDMEMORY", szAddr);
    int aiFd[2] = {-1, -1};
    char szHanded[64];
    EXPECT_EQ(OS_STS_BADARG, osServer.HandOverQueues(aiFd, szHanded, sizeof(szHanded))) << "a started host takes the address";
    const std::string strOut = m_tmp / "echo.txt";
    OsChild child({std::string(testsupport::TestBinDir()) + "/os_cossocket_helper", "echo", szAddr, szPort},
                  OsChild::kOutputPipe, strOut);
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(OS_STS_SUCCESS, osServer.Accept(10000, nullptr, nullptr));
    ASSERT_EQ(OS_STS_SUCCESS, osServer.WriteString("ping without queues", nullptr, true));
    char ach[256];
    size_t sizet = 0;
    EXPECT_EQ(OS_STS_SUCCESS, osServer.Read(ach, sizeof(ach), &sizet, 10000, 0, nullptr, nullptr, false));
    EXPECT_EQ("ping without queues", std::string(ach, sizet));
    EXPECT_EQ(0, child.Wait()) << testsupport::ReadFile(strOut);
  }
  OsSocketSetTestQueueCreateError(ENOSPC);
  const struct {
    EOSSOCKETTYPE esockettype;
    char cLetter;  // the ring this side uses: 'r' it reads, 'w' it writes
  } akind[] = {{OS_SOCKETTYPE_MESSAGEQUEUE_READONLY, 'r'}, {OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY, 'w'}};
  for (const auto& k : akind) {
    SCOPED_TRACE(k.cLetter);
    COsSocket osServer;
    ASSERT_EQ(OS_STS_SUCCESS, osServer.Create(nullptr, "", k.esockettype, "One"));
    char szAddr[64], szPort[1100];
    ASSERT_EQ(OS_STS_SUCCESS, osServer.GetAddress(szAddr, sizeof(szAddr), szPort, sizeof(szPort)));
    EXPECT_STREQ("@SHAREDMEMORY", szAddr);
    EXPECT_EQ(std::string(szPort).find(m_tmp.path() + "/socket/" + k.cLetter), 0u) << szPort;
  }
  OsSocketSetTestQueueCreateError(EACCES);
  COsSocket osRefused;
  EXPECT_EQ(OS_STS_FAIL, osRefused.Create(nullptr, "0", OS_SOCKETTYPE_MESSAGEQUEUE, "Refused"));
}
