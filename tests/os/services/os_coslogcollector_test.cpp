// The log collector: rendezvous file, client start outcomes, streams into
// their files below the log root, refused names and peers, stop.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os_barecfg.h"
#include "os_coslogcollector.h"
#include "os_coslogcollector_seam.h"
#include "os_cosmem.h"
#include "os_oschild.h"
#include "os_osenv.h"
#include "os_trustdir_seam.h"
#include "os_trustrace.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// A raw client: connects (retrying while the server makes its next
// listening socket) and sends the bytes; -1 when no connection.
int RawConnect(const std::string& a_strPort) {
  for (int i = 0; i < 1000; i++) {
    int iFd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons((uint16_t)std::stoi(a_strPort));
    if (connect(iFd, (struct sockaddr*)&sin, sizeof sin) == 0) return iFd;
    close(iFd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void SendAll(int a_iFd, const std::string& a_str) {
  size_t n = 0;
  while (n < a_str.size()) {
    ssize_t r = send(a_iFd, a_str.data() + n, a_str.size() - n, MSG_NOSIGNAL);
    if (r <= 0) return;
    n += (size_t)r;
  }
}

std::string Header(const std::string& a_strName) {
  return "<log><logfile><![CDATA[" + a_strName + "]]></logfile></log>";
}

bool WaitFor(const std::function<bool()>& a_fn, int a_iMs = 20000) {
  for (int i = 0; i < a_iMs / 10; i++) {
    if (a_fn()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return a_fn();
}

bool Exists(const std::string& a_str) {
  struct stat st;
  return lstat(a_str.c_str(), &st) == 0;
}

// Sends the bytes one send per byte, with Nagle off and a short pause, so
// that they reach the server in many small reads.
void SendByteByByte(int a_iFd, const std::string& a_str) {
  int iOn = 1;
  setsockopt(a_iFd, IPPROTO_TCP, TCP_NODELAY, &iOn, sizeof iOn);
  for (char c : a_str) {
    SendAll(a_iFd, std::string(1, c));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// True once the server has ended the connection (nothing ever flows back,
// so anything readable is its end), within a_iMs.
bool ServerClosed(int a_iFd, int a_iMs) {
  const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(a_iMs);
  for (;;) {
    const auto msLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(tpEnd - std::chrono::steady_clock::now()).count();
    if (msLeft <= 0) return false;
    struct pollfd pfd = {a_iFd, POLLIN, 0};
    if (poll(&pfd, 1, (int)msLeft) > 0) {
      char ach[64];
      if (recv(a_iFd, ach, sizeof ach, MSG_DONTWAIT) <= 0) return true;
    }
  }
}

// Threads of this process.
int ThreadCount() {
  DIR* pdir = opendir("/proc/self/task");
  if (!pdir) return -1;
  int iCount = 0;
  while (const struct dirent* pdirent = readdir(pdir))
    if (pdirent->d_name[0] != '.') iCount++;
  closedir(pdir);
  return iCount;
}

mode_t ModeOf(const std::string& a_str) {
  struct stat st;
  return lstat(a_str.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class LogCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strRendezvous = m_dir / "rv";
    m_strRoot = m_dir / "logs";
    mkdir(m_strRendezvous.c_str(), 0755);
    mkdir(m_strRoot.c_str(), 0755);
    // Port 0: the server listens where the system lets it (no other
    // process can hold that port) and names it in its rendezvous file.
    OsLogCollectorSetTestSettings("0", m_strRendezvous.c_str(), m_strRoot.c_str());
  }
  void TearDown() override { OsLogCollectorSetTestSettings(nullptr, nullptr, nullptr); }
  std::string RendezvousFile() const { return m_strRendezvous + "/logcollector.txt"; }
  // Starts the server, waits until its rendezvous file is written and takes
  // the port it names.
  void StartServer(COsLogCollector& a_server) {
    ASSERT_EQ(a_server.Start(), OS_STS_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return testsupport::ReadFile(RendezvousFile()).find("</log>") != std::string::npos; }));
    const std::string strText = testsupport::ReadFile(RendezvousFile());
    const size_t sizetAt = strText.find("<port>");
    ASSERT_NE(sizetAt, std::string::npos) << strText;
    m_strPort = strText.substr(sizetAt + 6, strText.find("</port>") - sizetAt - 6);
    ASSERT_EQ(strText, " <log><ip>127.0.0.1</ip><port>" + m_strPort + "</port></log>");
    ASSERT_FALSE(m_strPort.empty());
    ASSERT_EQ(m_strPort.find_first_not_of("0123456789"), std::string::npos) << m_strPort;
    ASSERT_NE(std::stoi(m_strPort), 0) << "the port bound, not the one asked for";
  }

  testsupport::TempDir m_dir;
  std::string m_strPort, m_strRendezvous, m_strRoot;
};

TEST_F(LogCollectorTest, ClientStartWithoutServerOrWithAStaleOrUntrustedRendezvousFile) {
  COsLogCollector client("/x/a.log");
  EXPECT_EQ(client.Start(), OS_STS_FAIL);  // no rendezvous file
  EXPECT_FALSE(client.LockTest());

  const std::string strFile = RendezvousFile();
  const std::string strText = " <log><ip>127.0.0.1</ip><port>1</port></log>";
  // Writable by others: not trusted, left alone.
  testsupport::WriteFile(strFile, strText);
  chmod(strFile.c_str(), 0666);
  EXPECT_EQ(client.Start(), OS_STS_FAIL);
  EXPECT_TRUE(Exists(strFile));
  // Trusted but nobody holds the lock byte: a left-over, removed.
  chmod(strFile.c_str(), 0644);
  EXPECT_EQ(client.Start(), OS_STS_BUSY);
  EXPECT_FALSE(Exists(strFile));

  COsLogCollector server(nullptr);
  testing::internal::CaptureStdout();
  EXPECT_STREQ(server.Show(false), "notavailable");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "log collector is not running...\r\n");
  testing::internal::CaptureStdout();
  EXPECT_STREQ(server.Show(true), "notavailable");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LogCollectorTest, AnotherProcessServing) {
  const std::string strFile = RendezvousFile();
  testsupport::WriteFile(strFile, " <log><ip>127.0.0.1</ip><port>1</port></log>");
  chmod(strFile.c_str(), 0644);
  OsChildLock lock(strFile, 0, 1);
  ASSERT_TRUE(lock.Held());
  COsLogCollector server(nullptr);
  EXPECT_TRUE(server.LockTest());
  EXPECT_EQ(server.Start(), OS_STS_BUSY);
  testing::internal::CaptureStdout();
  EXPECT_STREQ(server.Show(false), "notowner");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "log collector is running in another process...\r\n");
  lock.Release();
  EXPECT_FALSE(server.LockTest());
}

TEST_F(LogCollectorTest, StreamsGoToTheirFilesBelowTheLogRoot) {
  COsLogCollector server(nullptr);
  StartServer(server);
  EXPECT_EQ(server.Start(), OS_STS_SUCCESS);  // already serving
  EXPECT_EQ(testsupport::ReadFile(RendezvousFile()), " <log><ip>127.0.0.1</ip><port>" + m_strPort + "</port></log>");
  EXPECT_EQ(ModeOf(RendezvousFile()) & 022, 0u);
  EXPECT_TRUE(server.LockTest());
  EXPECT_STREQ(server.Show(true), "success");

  // The client of this very process: the header once, data twice, end
  // marker, sent back to back so that they share reads as TCP likes.
  mkdir((m_strRoot + "/keep").c_str(), 0755);
  testsupport::WriteFile(m_strRoot + "/keep/a.log", "old\n");
  {
    COsLogCollector client((m_strRoot + "/keep/a.log").c_str());
    ASSERT_EQ(client.Start(), OS_STS_SUCCESS);
    EXPECT_EQ(client.Send((m_strRoot + "/keep/a.log").c_str(), "abc", 3), OS_STS_SUCCESS);
    EXPECT_EQ(client.Send((m_strRoot + "/other.log").c_str(), "def", 3), OS_STS_SUCCESS);
    client.Stop();
    client.Stop();
    EXPECT_EQ(client.Send(nullptr, "ghi", 3), OS_STS_FAIL);  // no connection any more
  }
  EXPECT_TRUE(WaitFor([&] { return testsupport::ReadFile(m_strRoot + "/keep/a.log") == "old\nabcdef"; }))
      << testsupport::ReadFile(m_strRoot + "/keep/a.log");
  EXPECT_FALSE(Exists(m_strRoot + "/other.log"));

  // Missing folders are made with the layer's usual mode, never 0777.
  const mode_t modeOld = umask(022);
  int iFd = RawConnect(m_strPort);
  ASSERT_GE(iFd, 0);
  SendAll(iFd, Header("new/dir/b.log") + "abc" + std::string(1, '\0'));
  shutdown(iFd, SHUT_WR);
  EXPECT_TRUE(ServerClosed(iFd, 20000));
  close(iFd);
  umask(modeOld);
  EXPECT_EQ(testsupport::ReadFile(m_strRoot + "/new/dir/b.log"), "abc");
  EXPECT_EQ(ModeOf(m_strRoot + "/new/dir/b.log"), 0600u) << "one user's log";
  EXPECT_EQ(ModeOf(m_strRoot + "/keep/a.log"), 0644u) << "an existing file keeps its mode";
  EXPECT_EQ(ModeOf(m_strRoot + "/new"), 0755u);
  EXPECT_EQ(ModeOf(m_strRoot + "/new/dir"), 0755u);
  server.Stop();
  server.Stop();
  EXPECT_FALSE(Exists(RendezvousFile()));
  EXPECT_STREQ(server.Show(true), "notavailable");
}

// Only the stream's bytes reach the file, however TCP cuts them into reads:
// all in one write (the end marker then shares the header's read) and one
// byte per write (the header then spans many reads).
TEST_F(LogCollectorTest, OnlyTheStreamsBytesReachTheFileHoweverTheyAreSplit) {
  COsLogCollector server(nullptr);
  StartServer(server);
  const std::string strEnd(1, '\0');
  struct Case {
    const char* szName;
    std::string strData;  // the data after the header
    bool blEnd;           // an end marker follows (else the client just closes)
  };
  const Case acase[] = {
      {"text.log", "abc\n", true},
      {"zeros.log", std::string("a\0b\0\0c", 6), true},  // zero bytes inside the data are data
      {"zeroend.log", std::string("x\0", 2), true},      // a data zero right before the end marker
      {"empty.log", "", true},                           // only the end marker
      {"partial.log", "partial", false},                 // a peer that leaves mid-stream: what came is kept
  };
  int iRound = 0;
  for (bool blByteWise : {false, true}) {
    for (const Case& c : acase) {
      const std::string strName = std::to_string(iRound++) + c.szName;
      const std::string strStream = Header(strName) + c.strData + (c.blEnd ? strEnd : "");
      int iFd = RawConnect(m_strPort);
      ASSERT_GE(iFd, 0);
      if (blByteWise)
        SendByteByByte(iFd, strStream);
      else
        SendAll(iFd, strStream);
      shutdown(iFd, SHUT_WR);
      EXPECT_TRUE(ServerClosed(iFd, 20000)) << strName;
      close(iFd);
      EXPECT_TRUE(Exists(m_strRoot + "/" + strName)) << strName;
      EXPECT_EQ(testsupport::ReadFile(m_strRoot + "/" + strName), c.strData) << strName;
    }
  }
  server.Stop();
}

TEST_F(LogCollectorTest, NamesLeadingOutOfTheLogRootAndOversizedHeadersAreRefused) {
  const std::string strOutside = m_dir / "outside";
  mkdir(strOutside.c_str(), 0755);
  ASSERT_EQ(symlink(strOutside.c_str(), (m_strRoot + "/link").c_str()), 0);
  ASSERT_EQ(symlink((strOutside + "/t.log").c_str(), (m_strRoot + "/s.log").c_str()), 0);
  COsLogCollector server(nullptr);
  StartServer(server);
  const std::string astrName[] = {
      "../outside/a.log",         // climbs out
      "sub/../../outside/b.log",  // climbs out from a folder
      strOutside + "/c.log",      // absolute, elsewhere
      "link/d.log",               // through a folder link
      "link/newdir/x.log",        // a new folder behind a folder link
      "link/n1/n2/y.log",         // several new folders behind it
      "s.log",                    // a link as the file itself
      std::string(600, 'n'),      // longer than a path
      "",                         // no name
  };
  // Each connection is followed until the server has ended it, so that what
  // it did with the name is done when the folders are looked at.
  for (const std::string& str : astrName) {
    int iFd = RawConnect(m_strPort);
    ASSERT_GE(iFd, 0);
    SendAll(iFd, Header(str) + "data" + std::string(1, '\0'));
    shutdown(iFd, SHUT_WR);
    EXPECT_TRUE(ServerClosed(iFd, 20000)) << str;
    close(iFd);
  }
  // A header far larger than one block, without its closing tag.
  int iFd = RawConnect(m_strPort);
  ASSERT_GE(iFd, 0);
  SendAll(iFd, "<log><logfile><![CDATA[" + std::string(200000, 'z'));
  EXPECT_TRUE(ServerClosed(iFd, 20000));
  close(iFd);
  // The service goes on, and an absolute name inside the root is fine.
  iFd = RawConnect(m_strPort);
  ASSERT_GE(iFd, 0);
  SendAll(iFd, Header(m_strRoot + "/ok.log") + "fine");
  shutdown(iFd, SHUT_WR);
  EXPECT_TRUE(ServerClosed(iFd, 20000));
  close(iFd);
  EXPECT_EQ(testsupport::ReadFile(m_strRoot + "/ok.log"), "fine");
  server.Stop();
  EXPECT_TRUE(testsupport::ReadFile(m_dir / "outside/t.log").empty());
  std::string strListing;
  testsupport::RunCommand("ls -A " + strOutside, &strListing);
  EXPECT_EQ(strListing, "");
  testsupport::RunCommand("find " + m_strRoot + " -type f", &strListing);
  EXPECT_EQ(strListing, m_strRoot + "/ok.log\n");
}

// Clients that connect at the same moment each get their whole stream
// delivered, and every Start and Send that answers 0 means it.
TEST_F(LogCollectorTest, ClientsConnectingAtOnceAllDeliver) {
  COsLogCollector server(nullptr);
  StartServer(server);
  constexpr int kClients = 16;
  std::atomic<int> iReady{0};
  std::atomic<bool> blGo{false};
  std::vector<EOSSTS> aeossts(kClients, OS_STS_FAIL);
  std::vector<std::thread> athread;
  for (int i = 0; i < kClients; i++) {
    athread.emplace_back([&, i] {
      const std::string strFile = m_strRoot + "/burst" + std::to_string(i) + ".log";
      COsLogCollector client(strFile.c_str());
      iReady++;
      while (!blGo) std::this_thread::yield();
      EOSSTS eossts = client.Start();
      for (int iLine = 0; eossts == OS_STS_SUCCESS && iLine < 20; iLine++) {
        const std::string strLine = "client " + std::to_string(i) + " line " + std::to_string(iLine) + "\n";
        eossts = client.Send(strFile.c_str(), strLine.data(), strLine.size());
      }
      client.Stop();
      aeossts[i] = eossts;
    });
  }
  while (iReady < kClients) std::this_thread::yield();
  blGo = true;
  for (std::thread& t : athread) t.join();
  for (int i = 0; i < kClients; i++) {
    EXPECT_EQ(aeossts[i], OS_STS_SUCCESS) << i;
    std::string strExpect;
    for (int iLine = 0; iLine < 20; iLine++)
      strExpect += "client " + std::to_string(i) + " line " + std::to_string(iLine) + "\n";
    const std::string strFile = m_strRoot + "/burst" + std::to_string(i) + ".log";
    EXPECT_TRUE(WaitFor([&] { return testsupport::ReadFile(strFile) == strExpect; }, 10000))
        << i << ": " << testsupport::ReadFile(strFile).size();
  }
  server.Stop();
}

// Under the install root, opening a file must not widen an existing one:
// the rendezvous file keeps the owner-only write its server gave it, so
// every later client still trusts it.
TEST_F(LogCollectorTest, RendezvousFileKeepsItsModeUnderTheInstallRoot) {
  BareCfg cfg;
  cfg.Set(1, 12, m_dir.path().c_str());  // RootPath
  COsLogCollector server(nullptr);
  StartServer(server);
  const mode_t mode = ModeOf(RendezvousFile());
  EXPECT_EQ(mode & 022, 0u);
  for (int i = 0; i < 3; i++) {
    const std::string strFile = m_strRoot + "/rv" + std::to_string(i) + ".log";
    COsLogCollector client(strFile.c_str());
    ASSERT_EQ(client.Start(), OS_STS_SUCCESS) << i;
    EXPECT_EQ(client.Send(strFile.c_str(), "x", 1), OS_STS_SUCCESS);
    client.Stop();
    EXPECT_EQ(ModeOf(RendezvousFile()), mode) << i;
    EXPECT_TRUE(WaitFor([&] { return testsupport::ReadFile(strFile) == "x"; }, 10000)) << i;
  }
  EXPECT_TRUE(server.LockTest());
  EXPECT_EQ(ModeOf(RendezvousFile()), mode);
  server.Stop();
}

// Connections that never send their header neither pile up threads nor keep
// the service from taking the next client: they are accepted at once and
// dropped after a short wait for their header.
TEST_F(LogCollectorTest, IdleClientsAreDroppedWithoutHoldingTheService) {
  COsLogCollector server(nullptr);
  StartServer(server);
  const int iThreadsBefore = ThreadCount();
  constexpr int kIdle = 150;
  std::vector<int> aiFd;
  const auto tpStart = std::chrono::steady_clock::now();
  for (int i = 0; i < kIdle; i++) {
    // One plain connect each, bounded by a short receive/send time-out.
    int iFd = socket(AF_INET, SOCK_STREAM, 0);
    struct timeval tv = {2, 0};
    setsockopt(iFd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    struct sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons((uint16_t)std::stoi(m_strPort));
    if (connect(iFd, (struct sockaddr*)&sin, sizeof sin) != 0) {
      close(iFd);
      continue;
    }
    aiFd.push_back(iFd);
    if (std::chrono::steady_clock::now() - tpStart > std::chrono::seconds(10)) break;
  }
  EXPECT_EQ((int)aiFd.size(), kIdle);
  EXPECT_LT(std::chrono::steady_clock::now() - tpStart, std::chrono::seconds(3));
  // The readers are bounded however many clients wait.
  int iMaxThreads = 0;
  for (int i = 0; i < 10; i++) {
    iMaxThreads = std::max(iMaxThreads, ThreadCount());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(iMaxThreads - iThreadsBefore, 70);

  // A real client behind them all is served.
  const auto tpClient = std::chrono::steady_clock::now();
  {
    COsLogCollector client((m_strRoot + "/late.log").c_str());
    ASSERT_EQ(client.Start(), OS_STS_SUCCESS);
    EXPECT_EQ(client.Send((m_strRoot + "/late.log").c_str(), "late", 4), OS_STS_SUCCESS);
    client.Stop();
  }
  EXPECT_TRUE(WaitFor([&] { return testsupport::ReadFile(m_strRoot + "/late.log") == "late"; }, 20000));
  EXPECT_LT(std::chrono::steady_clock::now() - tpClient, std::chrono::seconds(12));
  // Every idle connection has been ended by the server (one deadline for all).
  int iClosed = 0;
  const auto tpClosed = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (int iFd : aiFd) {
    const auto msLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(tpClosed - std::chrono::steady_clock::now()).count();
    if (ServerClosed(iFd, (int)std::max<int64_t>(msLeft, 1))) iClosed++;
    close(iFd);
  }
  EXPECT_EQ(iClosed, (int)aiFd.size());
  server.Stop();
}

// A client whose server has gone reports it instead of losing its text.
TEST_F(LogCollectorTest, SendReportsALostServer) {
  auto pserver = std::make_unique<COsLogCollector>(nullptr);
  StartServer(*pserver);
  COsLogCollector client((m_strRoot + "/gone.log").c_str());
  ASSERT_EQ(client.Start(), OS_STS_SUCCESS);
  pserver.reset();
  EXPECT_FALSE(Exists(RendezvousFile()));
  EOSSTS eossts = OS_STS_SUCCESS;
  for (int i = 0; i < 50 && eossts == OS_STS_SUCCESS; i++) {
    eossts = client.Send((m_strRoot + "/gone.log").c_str(), "lost?", 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(eossts, OS_STS_SUCCESS);
  EXPECT_EQ(client.Send(nullptr, "more", 4), OS_STS_FAIL);
  client.Stop();
}

// A client of another user (uid 65534) over the loopback, run as a program
// of his: it connects (over IPv4, or an IPv6 socket to the IPv4 address:
// "6"), sends a stream for a_strName, says its own port and either closes at
// once ("gone") or waits for the server to end the connection ("stay", exit
// 0 once it has). Its exit status; *a_piPort its port.
int ForeignClient(const std::string& a_strPort, const char* a_szFamily, const std::string& a_strName,
                  const char* a_szHow, int* a_piPort) {
  static const char s_szClient[] =
      "import socket, sys\n"
      "six = sys.argv[1] == '6'\n"
      "s = socket.socket(socket.AF_INET6 if six else socket.AF_INET)\n"
      "s.connect(('::ffff:127.0.0.1' if six else '127.0.0.1', int(sys.argv[2])))\n"
      "s.sendall(sys.argv[3].encode() + b'x\\0')\n"
      "print(s.getsockname()[1], flush=True)\n"
      "if sys.argv[4] == 'gone':\n"
      "    s.close()\n"
      "    sys.exit(0)\n"
      "s.settimeout(20)\n"
      "try:\n"
      "    s.shutdown(socket.SHUT_WR)\n"
      "    sys.exit(0 if s.recv(1) == b'' else 1)\n"
      "except socket.timeout:\n"
      "    sys.exit(1)\n"
      "except OSError:\n"
      "    sys.exit(0)\n";
  std::string strOut;
  // (python3 looked up by the shell as that user: a name on PATH may lie
  // where only root may look)
  const int iRc = testsupport::RunArgv({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                                        "exec python3 -c \"$0\" \"$@\"", s_szClient, a_szFamily, a_strPort,
                                        Header(a_strName), a_szHow},
                                       &strOut);
  *a_piPort = atoi(strOut.c_str());
  if (iRc != 0) std::cout << strOut;
  return iRc;
}

// Whether the loopback socket of local port a_iPort is listed as one no
// process holds (closed: its inode reads 0).
bool ListedClosed(int a_iPort) {
  char szEnd[32];
  snprintf(szEnd, sizeof szEnd, "0100007F:%04X ", a_iPort);
  std::istringstream in(testsupport::ReadFile("/proc/net/tcp"));
  std::string strLine;
  while (std::getline(in, strLine)) {
    std::istringstream fields(strLine);
    std::string strSl, strLocal, strRemote, strSt, strQueues, strTimer, strRetr, strUid, strTimeout, strInode;
    fields >> strSl >> strLocal >> strRemote >> strSt >> strQueues >> strTimer >> strRetr >> strUid >> strTimeout >>
        strInode;
    if (strLocal + " " == szEnd) return strInode == "0";
  }
  return false;
}

// Another user's client is refused, whether it is there when the server
// takes it (over IPv4, or from an IPv6 socket to the IPv4 address, which
// only /proc/net/tcp6 lists) or has closed before (the server full meanwhile:
// 64 clients read and 64 waiting for a reader): a closed socket reads as
// root's, whoever made it.
// The service goes on serving this user.
TEST_F(LogCollectorTest, ClientsOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  COsLogCollector server(nullptr);
  StartServer(server);
  struct Case {
    const char* szWhat;
    const char* szFamily;
    const char* szHow;
  } acase[] = {
      {"there when taken", "4", "stay"},
      {"from an IPv6 socket", "6", "stay"},
      {"closed before it is taken", "4", "gone"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    const std::string strName = std::string("foreign.") + c.szFamily + c.szHow + ".log";
    const bool blGone = strcmp(c.szHow, "gone") == 0;
    // Gone: every reader is busy with a client of this user and as many
    // wait for one (connected before his, so taken before him), so his
    // waits in the listening queue until he has closed; then they are let go.
    std::vector<int> aiHolder;
    for (int i = 0; blGone && i < 128; i++) {
      const int iFd = RawConnect(m_strPort);
      ASSERT_GE(iFd, 0);
      aiHolder.push_back(iFd);
      if (i < 64) SendAll(iFd, Header("hold/" + std::to_string(i) + ".log"));
    }
    for (int i = 0; blGone && i < 64; i++)
      ASSERT_TRUE(WaitFor([&] { return Exists(m_strRoot + "/hold/" + std::to_string(i) + ".log"); })) << i;
    int iPort = 0;
    ASSERT_EQ(ForeignClient(m_strPort, c.szFamily, strName, c.szHow, &iPort), 0) << "the server kept his connection";
    if (blGone) {
      ASSERT_TRUE(WaitFor([&] { return ListedClosed(iPort); })) << iPort;
      for (int iHolder : aiHolder) shutdown(iHolder, SHUT_WR);
    }
    // This user's next client is taken after his (one queue, in order).
    int iFd = RawConnect(m_strPort);
    ASSERT_GE(iFd, 0);
    SendAll(iFd, Header("mine.log") + "y");
    shutdown(iFd, SHUT_WR);
    EXPECT_TRUE(ServerClosed(iFd, 20000));
    close(iFd);
    EXPECT_EQ(testsupport::ReadFile(m_strRoot + "/mine.log"), "y");
    EXPECT_FALSE(Exists(m_strRoot + "/" + strName));
    for (int iHolder : aiHolder) close(iHolder);
    unlink((m_strRoot + "/mine.log").c_str());
  }
  server.Stop();
}

// A file another user put at the name a client asks for (in a log folder
// he may write in) takes none of the stream: only the collector's user's
// own file is appended to.
TEST_F(LogCollectorTest, AnotherUsersFileAtTheNameTakesNoStream) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (uid 65534)";
  const std::string strHis = m_strRoot + "/his.log";
  testsupport::WriteFile(strHis, "his");
  ASSERT_EQ(chown(strHis.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(strHis.c_str(), 0666), 0);
  COsLogCollector server(nullptr);
  StartServer(server);
  for (const std::string& str : {std::string("his.log"), std::string("mine.log")}) {
    const int iFd = RawConnect(m_strPort);
    ASSERT_GE(iFd, 0);
    SendAll(iFd, Header(str) + "data");
    shutdown(iFd, SHUT_WR);
    EXPECT_TRUE(ServerClosed(iFd, 20000)) << str;
    close(iFd);
  }
  server.Stop();
  EXPECT_EQ(testsupport::ReadFile(strHis), "his");
  EXPECT_EQ(testsupport::ReadFile(m_strRoot + "/mine.log"), "data") << "the service went on";
}

// In a common folder every user writes in (sticky), another user's link to
// a root-only file, or his own file open to all, put at the rendezvous
// file's name the moment the server holds the folder, is removed as itself:
// the server makes its file new there and gives it its mode through its
// descriptor, so the root-only file keeps its mode and content, and his
// name is never opened.
TEST_F(LogCollectorTest, TheRendezvousFileIsMadeNewWhateverIsPutAtItsName) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  ASSERT_EQ(0, chmod(m_dir.path().c_str(), 0755));
  const std::string strCommon = m_dir / "common", strSecret = m_dir / "secret";
  ASSERT_EQ(0, mkdir(strCommon.c_str(), 0700));
  ASSERT_EQ(0, chmod(strCommon.c_str(), 01777));
  testsupport::WriteFile(strSecret, "root only");
  ASSERT_EQ(0, chmod(strSecret.c_str(), 0600));
  m_strRendezvous = strCommon;
  OsLogCollectorSetTestSettings("0", m_strRendezvous.c_str(), m_strRoot.c_str());
  const struct {
    const char* szWhat;
    const char* szPlant;  // run as the other user: $1 the name, $2 the root-only file
  } acase[] = {
      {"his link", "ln -s \"$2\" \"$1\""},
      {"his own file", "echo his > \"$1\" && chmod 666 \"$1\""},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szWhat);
    struct Hook {
      std::string strFolder, strPlant, strName, strSecret;
      std::atomic<int> iRan{0};  // counted on the server's thread, read on this one
      static void On(const char* a_szMoment, const char* a_szPath, void* a_pv) {
        Hook* p = static_cast<Hook*>(a_pv);
        // At each hold of the folder (the server's probe, then the making):
        // whatever the name holds then is his.
        if (strcmp(a_szMoment, "held") || p->strFolder != a_szPath) return;
        p->iRan++;
        trustrace::AsOther("rm -f \"$1\" 2>/dev/null; " + p->strPlant, {p->strName, p->strSecret});
      }
    } hook{strCommon, c.szPlant, RendezvousFile(), strSecret};
    COsLogCollector server(nullptr);
    OsTrustSetTestHook(Hook::On, &hook);
    StartServer(server);
    OsTrustSetTestHook(nullptr, nullptr);
    EXPECT_GE(hook.iRan.load(), 1) << "the server held no folder before making its file";
    struct stat st;
    ASSERT_EQ(0, lstat(RendezvousFile().c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_TRUE(server.LockTest());
    ASSERT_EQ(0, stat(strSecret.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the root-only file was widened";
    EXPECT_EQ(testsupport::ReadFile(strSecret), "root only");
    server.Stop();
    EXPECT_FALSE(Exists(RendezvousFile()));
  }
}

TEST_F(LogCollectorTest, StopEndsConnectedReaders) {
  COsLogCollector server(nullptr);
  StartServer(server);
  int iFd = RawConnect(m_strPort);
  ASSERT_GE(iFd, 0);
  SendAll(iFd, Header("open.log") + "still open");
  // Listed with its file's name once the reader has opened it.
  const std::string strListed = "log: <" + m_strRoot + "/open.log>\r\n";
  EXPECT_TRUE(WaitFor([&] {
    testing::internal::CaptureStdout();
    EXPECT_STREQ(server.Show(false), "success");
    return testing::internal::GetCapturedStdout() == strListed;
  }));
  const auto tp = std::chrono::steady_clock::now();
  server.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - tp, std::chrono::seconds(10));
  EXPECT_EQ(testsupport::ReadFile(m_strRoot + "/open.log"), "still open");
  close(iFd);
  server.Stop();
  EXPECT_FALSE(Exists(RendezvousFile()));
  EXPECT_STREQ(server.Show(true), "notavailable");
}

}  // namespace
