// The log collector: rendezvous file, client start outcomes, streams into
// their files below the log root, refused names and peers, stop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "os_coslogcollector.h"
#include "os_cosmem.h"
#include "os_oschild.h"
#include "os_osenv.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// A port that was free a moment ago.
std::string FreePort() {
  int iFd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in sin = {};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(iFd, (struct sockaddr*)&sin, sizeof sin);
  socklen_t len = sizeof sin;
  getsockname(iFd, (struct sockaddr*)&sin, &len);
  close(iFd);
  return std::to_string(ntohs(sin.sin_port));
}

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

class LogCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strPort = FreePort();
    m_strRendezvous = m_dir / "rv";
    m_strRoot = m_dir / "logs";
    mkdir(m_strRendezvous.c_str(), 0755);
    mkdir(m_strRoot.c_str(), 0755);
    COsLogCollector::SetTestSettings(m_strPort.c_str(), m_strRendezvous.c_str(), m_strRoot.c_str());
  }
  void TearDown() override { COsLogCollector::SetTestSettings(nullptr, nullptr, nullptr); }
  std::string RendezvousFile() const { return m_strRendezvous + "/logcollector.txt"; }
  // Starts the server and waits until its rendezvous file is written.
  void StartServer(COsLogCollector& a_server) {
    ASSERT_EQ(a_server.Start(), OS_STS_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return testsupport::ReadFile(RendezvousFile()).find("</log>") != std::string::npos; }));
  }

  testsupport::TempDir m_dir;
  std::string m_strPort, m_strRendezvous, m_strRoot;
};

TEST_F(LogCollectorTest, ClientStartWithoutServerOrWithAStaleOrUntrustedRendezvousFile) {
  COsLogCollector client("/x/a.log");
  EXPECT_EQ(client.Start(), OS_STS_FAIL);  // no rendezvous file
  EXPECT_FALSE(client.LockTest());

  const std::string strFile = RendezvousFile();
  const std::string strText = " <log><ip>127.0.0.1</ip><port>" + m_strPort + "</port></log>";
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
  struct stat st;
  ASSERT_EQ(stat(RendezvousFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 022, 0u);
  EXPECT_TRUE(server.LockTest());
  EXPECT_STREQ(server.Show(true), "success");

  // The client of this very process: the header once, data twice, end marker.
  mkdir((m_strRoot + "/keep").c_str(), 0755);
  testsupport::WriteFile(m_strRoot + "/keep/a.log", "old\n");
  {
    COsLogCollector client((m_strRoot + "/keep/a.log").c_str());
    ASSERT_EQ(client.Start(), OS_STS_SUCCESS);
    // Pauses keep the blocks apart: an end marker in the first block is data.
    client.Send((m_strRoot + "/keep/a.log").c_str(), "abc", 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    client.Send((m_strRoot + "/other.log").c_str(), "def", 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    client.Stop();
    client.Stop();
  }
  EXPECT_TRUE(WaitFor([&] { return testsupport::ReadFile(m_strRoot + "/keep/a.log") == "old\nabcdef"; }))
      << testsupport::ReadFile(m_strRoot + "/keep/a.log");
  EXPECT_FALSE(Exists(m_strRoot + "/other.log"));

  struct Case {
    const char* szName;     // name in the header, relative to the root
    std::string strBlocks;  // after the header, first block
    std::string strLater;   // a later block ("" none)
    bool blClose;           // the client closes without an end marker
    std::string strExpect;  // the file's content afterwards
  };
  const Case acase[] = {
      // Relative names are taken below the root; folders are made.
      {"new/dir/b.log", "abc", std::string(1, '\0'), false, "abc"},
      // A block that is only the end marker appends nothing.
      {"c.log", "", std::string(1, '\0'), false, ""},
      // The end marker in the first block is data; the close ends the stream.
      {"d.log", std::string("x\0", 2), "", true, std::string("x\0", 2)},
      // A peer that leaves mid-transfer: what came is kept.
      {"e.log", "partial", "", true, "partial"},
      // A zero byte inside a later block is data.
      {"f.log", "", std::string("a\0b", 3) + std::string(1, '\0'), false, std::string("a\0b", 3)},
  };
  for (const Case& c : acase) {
    int iFd = RawConnect(m_strPort);
    ASSERT_GE(iFd, 0);
    SendAll(iFd, Header(c.szName) + c.strBlocks);
    if (!c.strLater.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      SendAll(iFd, c.strLater);
    }
    const std::string strFile = m_strRoot + "/" + c.szName;
    if (c.blClose) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    close(iFd);
    EXPECT_TRUE(WaitFor([&] { return Exists(strFile) && testsupport::ReadFile(strFile) == c.strExpect; })) << c.szName;
  }
  server.Stop();
  server.Stop();
  EXPECT_FALSE(Exists(RendezvousFile()));
  EXPECT_STREQ(server.Show(true), "notavailable");
}

TEST_F(LogCollectorTest, NamesLeadingOutOfTheLogRootAndOversizedHeadersAreRefused) {
  const std::string strOutside = m_dir / "outside";
  mkdir(strOutside.c_str(), 0755);
  ASSERT_EQ(symlink(strOutside.c_str(), (m_strRoot + "/link").c_str()), 0);
  ASSERT_EQ(symlink((strOutside + "/t.log").c_str(), (m_strRoot + "/s.log").c_str()), 0);
  COsLogCollector server(nullptr);
  StartServer(server);
  const std::string astrName[] = {
      "../outside/a.log",                      // climbs out
      "sub/../../outside/b.log",               // climbs out from a folder
      strOutside + "/c.log",                   // absolute, elsewhere
      "link/d.log",                            // through a folder link
      "s.log",                                 // a link as the file itself
      std::string(600, 'n'),                   // longer than a path
      "",                                      // no name
  };
  for (const std::string& str : astrName) {
    int iFd = RawConnect(m_strPort);
    ASSERT_GE(iFd, 0);
    SendAll(iFd, Header(str) + "data" + std::string(1, '\0'));
    close(iFd);
  }
  // A header far larger than one block, without its closing tag.
  int iFd = RawConnect(m_strPort);
  ASSERT_GE(iFd, 0);
  SendAll(iFd, "<log><logfile><![CDATA[" + std::string(200000, 'z'));
  close(iFd);
  // The service goes on, and an absolute name inside the root is fine. A
  // connection queued while the service swaps its listening socket is dropped
  // with that socket, so the client tries again, as real clients do.
  bool blDone = false;
  for (int iTry = 0; iTry < 5 && !blDone; iTry++) {
    iFd = RawConnect(m_strPort);
    if (iFd < 0) continue;
    SendAll(iFd, Header(m_strRoot + "/ok.log") + "fine");
    close(iFd);
    blDone = WaitFor([&] { return testsupport::ReadFile(m_strRoot + "/ok.log").rfind("fine", 0) == 0; }, 4000);
  }
  EXPECT_TRUE(blDone);
  server.Stop();
  EXPECT_TRUE(testsupport::ReadFile(m_dir / "outside/t.log").empty());
  std::string strListing;
  testsupport::RunCommand("ls -A " + strOutside, &strListing);
  EXPECT_EQ(strListing, "");
  testsupport::RunCommand("find " + m_strRoot + " -type f", &strListing);
  EXPECT_EQ(strListing, m_strRoot + "/ok.log\n");
}

TEST_F(LogCollectorTest, ClientsOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  COsLogCollector server(nullptr);
  StartServer(server);
  OsChild child([&](OsChild&) {
    // The server's listening socket must not live on in this copy.
    for (int iFd = 3; iFd < 1024; iFd++) close(iFd);
    if (setgid(65534) != 0 || setuid(65534) != 0) return 2;
    int iFd = RawConnect(m_strPort);
    if (iFd < 0) return 3;
    SendAll(iFd, Header("foreign.log") + "x" + std::string(1, '\0'));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(iFd);
    return 0;
  });
  ASSERT_EQ(0, child.Wait());
  // The service still serves this user.
  int iFd = RawConnect(m_strPort);
  ASSERT_GE(iFd, 0);
  SendAll(iFd, Header("mine.log") + "y");
  close(iFd);
  EXPECT_TRUE(WaitFor([&] { return testsupport::ReadFile(m_strRoot + "/mine.log") == "y"; }));
  EXPECT_FALSE(Exists(m_strRoot + "/foreign.log"));
  server.Stop();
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
