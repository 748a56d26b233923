// HTTP requests against a small python3 server on 127.0.0.1 that the test
// starts (methods, headers, bodies, status, reply bound, redirects not
// followed, a cancel from another thread, transfer time-out floor), the library choice through ForceLibcurl, and
// ping and name look-ups that depend neither on privileges nor on network.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "os_coscfg.h"
#include "os_cosmem.h"
#include "os_cossocket.h"
#include "os_oschild.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "os_refusedport.h"
#include "testsupport.h"

namespace {

// Sends HTTP requests through COsSocket to a python3 child process and checks the status, the
// reply and the log text that come back. The fixture starts the server once per suite, and Request
// turns one call into a plain Reply whose buffer has already been freed. The configuration fixture
// adds a store in a temporary folder, which steers the choice of libcurl. The ping and name tests
// at the end use neither the server nor the store. The store must exist before a socket's first
// request, because the socket keeps the library it has bound.
OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// Binding to port 0 lets the system pick a free port. The script then prints that port and its
// process id on one line, and by that time the socket is already listening, so a client may
// connect at once. The threading server matters: /held has to be answered while another request
// still sleeps in /slow/. The 120 second timer ends the process by itself if the test never gets
// to kill it.
const char kServer[] = R"PY(
import http.server, json, os, sys, threading, time
held, lock = [0], threading.Lock()  # requests of /slow/ the server holds now
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def reply(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers: self.send_header(k, v)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def handle_any(self):
        n = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(n).decode('latin-1') if n else ''
        p = self.path
        if p == '/echo':
            d = {'method': self.command, 'type': self.headers.get('Content-Type'),
                 'accept': self.headers.get('Accept'), 'length': self.headers.get('Content-Length'),
                 'body': body}
            self.reply(200, json.dumps(d).encode())
        elif p == '/missing': self.reply(404, b'nope')
        elif p.startswith('/size/'): self.reply(200, b'x' * int(p[6:]))
        elif p == '/tofile': self.reply(302, b'', [('Location', 'file:///etc/hostname')])
        elif p.startswith('/hop/'):
            k = int(p[5:])
            if k == 0: self.reply(200, b'arrived')
            else: self.reply(302, b'', [('Location', '/hop/%d' % (k - 1))])
        elif p.startswith('/slow/'):
            with lock: held[0] += 1
            time.sleep(int(p[6:]) / 1000.0)
            with lock: held[0] -= 1
            self.reply(200, b'late')
        elif p == '/held':
            with lock: n = held[0]
            self.reply(200, str(n).encode())
        else: self.reply(200, b'hello')
    do_GET = do_POST = do_DELETE = do_PUT = handle_any
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
threading.Timer(120, lambda: os._exit(0)).start()
print(s.server_address[1], os.getpid(), flush=True)
s.serve_forever()
)PY";

// The server for the life of the object.
class HttpServer {
 public:
  // The line holds the port and then the process id, and sscanf takes only the first. If the child
  // printed nothing usable, m_iPort keeps its initial 0, which the fixture's SetUp checks for.
  HttpServer() : m_child({"python3", "-u", WriteScript(m_tmp)}) {
    sscanf(m_child.ReadLine().c_str(), "%d", &m_iPort);
  }
  // serve_forever does not return by itself, so the child has to be killed. The destructor body
  // runs before the members go, so this happens while the script folder still exists.
  ~HttpServer() { m_child.Kill(); }
  std::string Url(const std::string& a_strPath) const {
    return "http://127.0.0.1:" + std::to_string(m_iPort) + a_strPath;
  }
  int Port() const { return m_iPort; }

 private:
  static std::string WriteScript(const testsupport::TempDir& a_tmp) {
    std::string path = a_tmp / "server.py";
    testsupport::WriteFile(path, kServer);
    return path;
  }

  // Must stay declared before m_child: members are built in this order, and m_child's initializer
  // writes the script into this folder. Destruction runs the other way round, so the folder goes
  // last.
  testsupport::TempDir m_tmp;
  OsChild m_child;
  int m_iPort = 0;
};

// What one request gave, in values that outlive the socket. An empty str can mean an empty body or
// no buffer at all, so tests look at eossts as well.
struct Reply {
  EOSSTS eossts;
  int iStatus;
  std::string str;
};

// Runs one request and copies the reply, so that callers never own the returned buffer. The body
// length comes from strlen, so a body cannot contain a zero byte; a null body is sent with length
// 0.
Reply Request(COsSocket& a_socket, const std::string& a_strUrl, const char* a_szMethod, const char* a_szBody,
              unsigned int a_u32Ms = 30000) {  // only a guard against a hang
  Reply reply{};
  void* pv = nullptr;
  uint64_t u64 = 0;
  // A value the tests do not expect, so that a status of 0 or 200 afterwards shows that the call
  // wrote it.
  reply.iStatus = -1;
  reply.eossts = a_socket.HttpRequest(a_strUrl.c_str(), a_szMethod, a_szBody, a_szBody ? strlen(a_szBody) : 0, &pv,
                                      &u64, a_u32Ms, nullptr, nullptr, &reply.iStatus);
  if (pv) {
    reply.str.assign((const char*)pv, u64);
    // u64 counts the body without its terminator, so this index is the byte just after the body.
    EXPECT_EQ(((const char*)pv)[u64], 0);  // the reply is followed by a zero byte
    OSMEMFREE(pv);
  } else {
    EXPECT_EQ(u64, 0u);
  }
  return reply;
}

class HttpTest : public ::testing::Test {
 protected:
  // Runs once per suite, not per test. HttpCfgTest inherits it and so starts a server of its own;
  // that works because the teardown has deleted the earlier one and reset the pointer.
  static void SetUpTestSuite() { s_pserver = new HttpServer; }
  static void TearDownTestSuite() {
    delete s_pserver;
    s_pserver = nullptr;
  }
  // A fatal failure here makes GoogleTest skip the test body, so no test sends requests to port 0.
  void SetUp() override { ASSERT_NE(s_pserver->Port(), 0); }
  static HttpServer* s_pserver;
};
HttpServer* HttpTest::s_pserver = nullptr;

TEST_F(HttpTest, MethodsHeadersAndBodies) {
  COsSocket socket;
  struct Case {
    const char* szMethod;
    const char* szBody;
    const char* szExpect;
  };
  // The fragments depend on json.dumps keeping the key order of the script's dictionary and its
  // default spacing. A header that was not sent shows as null. An unknown spelling such as "put"
  // and a null method both go out as GET, while the lower-case "post" is recognised. Its body
  // {"a":1} has 7 bytes, hence the length "7".
  const Case acase[] = {
      {"GET", nullptr, "\"method\": \"GET\", \"type\": null, \"accept\": \"*/*\""},
      {"put", nullptr, "\"method\": \"GET\""},
      {nullptr, nullptr, "\"method\": \"GET\""},
      {"post", "{\"a\":1}",
       "\"method\": \"POST\", \"type\": \"application/json\", \"accept\": \"*/*\", \"length\": \"7\", "
       "\"body\": \"{\\\"a\\\":1}\""},
      {"DELETE", nullptr, "\"method\": \"DELETE\", \"type\": null, \"accept\": \"text / html, */*; q=0.01\""},
      {"GET", "xyz", "\"length\": \"3\", \"body\": \"xyz\""},
  };
  // The rows share one socket and their order matters: a content type left over from the POST row
  // would show up in the DELETE row, which expects null.
  for (const Case& c : acase) {
    Reply reply = Request(socket, s_pserver->Url("/echo"), c.szMethod, c.szBody);
    EXPECT_EQ(reply.eossts, OS_STS_SUCCESS) << (c.szMethod ? c.szMethod : "null");
    EXPECT_EQ(reply.iStatus, 200);
    EXPECT_NE(reply.str.find(c.szExpect), std::string::npos) << reply.str;
  }
}

TEST_F(HttpTest, StatusIsDeliveredAndNotAFailure) {
  COsSocket socket;
  Reply reply = Request(socket, s_pserver->Url("/missing"), "GET", nullptr);
  // The result tells only whether the transfer worked; the server's verdict is in the status, so a
  // 404 still brings its body.
  EXPECT_EQ(reply.eossts, OS_STS_SUCCESS);
  EXPECT_EQ(reply.iStatus, 404);
  EXPECT_EQ(reply.str, "nope");
  // Without reply out-parameters nothing is handed out and nothing printed.
  int iStatus = 0;
  EXPECT_EQ(socket.HttpRequest(s_pserver->Url("/size/100").c_str(), "GET", nullptr, 0, nullptr, nullptr, 1000,
                               nullptr, nullptr, &iStatus),
            OS_STS_SUCCESS);
  EXPECT_EQ(iStatus, 200);
}

TEST_F(HttpTest, ReplyBufferIsBounded) {
  OsLogCapture log;
  COsSocket socket;
  // 0x200000 is 2097152, so the largest accepted body is 2097151 bytes. With the zero byte that
  // Request checks, it comes to exactly 2097152.
  const uint64_t u64Max = 0x200000 - 1;
  Reply reply = Request(socket, s_pserver->Url("/size/" + std::to_string(u64Max)), "GET", nullptr);
  EXPECT_EQ(reply.eossts, OS_STS_SUCCESS);
  EXPECT_EQ(reply.str.size(), u64Max);
  // The first size, 2097152, is one byte over the bound; the second, 3145728, is far beyond it.
  for (uint64_t u64 : {u64Max + 1, (uint64_t)3 * 1024 * 1024}) {
    reply = Request(socket, s_pserver->Url("/size/" + std::to_string(u64)), "GET", nullptr);
    EXPECT_EQ(reply.eossts, OS_STS_FAIL) << u64;
    EXPECT_TRUE(reply.str.empty());
  }
  EXPECT_TRUE(log.Has("curl_easy_perform failed...<", "os_cossocket"));
  // The socket goes on working after a refused reply.
  EXPECT_EQ(Request(socket, s_pserver->Url("/x"), "GET", nullptr).str, "hello");
}

// A redirect is not followed, wherever it points: its status is the answer.
TEST_F(HttpTest, RedirectsAreNotFollowed) {
  OsLogCapture log;
  COsSocket socket;
  // Following /hop/1 would lead to /hop/0 and give 200 with "arrived", so 302 with an empty body
  // shows that the request stopped at the first answer. The other path points to a different
  // scheme, a local file.
  for (const char* szPath : {"/hop/1", "/tofile"}) {
    Reply reply = Request(socket, s_pserver->Url(szPath), "GET", nullptr);
    EXPECT_EQ(reply.eossts, OS_STS_SUCCESS) << szPath;
    EXPECT_EQ(reply.iStatus, 302) << szPath;
    EXPECT_EQ(reply.str, "") << szPath;
  }
  // The file scheme is refused when it is asked for directly, too, not just as the target of a
  // redirect.
  Reply reply = Request(socket, "file:///etc/hostname", "GET", nullptr);
  EXPECT_EQ(reply.eossts, OS_STS_FAIL);
  EXPECT_EQ(reply.str, "");
}

// A cancel from another thread ends a request the server holds at once;
// the next request on the socket is not affected. An abort question that
// says stop ends it too.
TEST_F(HttpTest, ACancelOrAnAbortEndsAHeldRequestAtOnce) {
  COsSocket socket;
  // Holds the canceller back until the start time is taken, so the measured span includes its
  // probing.
  std::atomic<bool> blStarted{false};
  std::thread canceller([&] {
    while (!blStarted) std::this_thread::yield();
    // Once the server holds the request, the transfer runs.
    COsSocket probe;
    // The probe needs its own socket because the main thread is inside a request on the other one.
    // The server raises its count before it sleeps, so "1" means that the slow request has
    // arrived.
    testsupport::PollUntil([&] { return Request(probe, s_pserver->Url("/held"), "GET", nullptr).str != "0"; });
    socket.HttpCancel(false);
  });
  const auto start = std::chrono::steady_clock::now();
  blStarted = true;
  Reply reply = Request(socket, s_pserver->Url("/slow/20000"), "GET", nullptr);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The thread refers to locals of this test, so it has to end before they do.
  canceller.join();
  EXPECT_EQ(reply.eossts, OS_STS_CANCEL);
  // At once, not when the server lets it go after 20 s: the probes' own
  // requests before the cancel took 1.5 s on a loaded machine.
  EXPECT_LT(ms.count(), 10000);
  EXPECT_EQ(Request(socket, s_pserver->Url("/x"), "GET", nullptr).str, "hello");
  // The abort question: asked while the transfer runs.
  std::atomic<int> iAsked{0};
  // The lambda captures nothing, so it can be passed as a plain function pointer; the counter
  // travels through the user pointer. The first question gets "go on" and the second gets "stop",
  // so the request can end this way only if it asks repeatedly.
  auto pfnAbort = [](void* a_pv) -> EOSSTS {
    return ++*(std::atomic<int>*)a_pv >= 2 ? OS_STS_CANCEL : OS_STS_SUCCESS;
  };
  int iStatus = 0;
  const auto start2 = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.HttpRequest(s_pserver->Url("/slow/20000").c_str(), "GET", nullptr, 0, nullptr, nullptr, 30000,
                               pfnAbort, &iAsked, &iStatus),
            OS_STS_CANCEL);
  // The server would answer after 20 s and the time-out asked for is 30 s, so ending within 10 s
  // can be put down to neither.
  EXPECT_LT(std::chrono::steady_clock::now() - start2, std::chrono::seconds(10));
  EXPECT_GE(iAsked.load(), 2);
}

TEST_F(HttpTest, TransferTimeOutIsAtLeastFiveSeconds) {
  COsSocket socket;
  // 1500 ms asked, the reply comes after 2500 ms: the 5 s floor lets it in.
  Reply reply = Request(socket, s_pserver->Url("/slow/2500"), "GET", nullptr, 1500);
  EXPECT_EQ(reply.eossts, OS_STS_SUCCESS);
  EXPECT_EQ(reply.str, "late");
}

TEST_F(HttpTest, RefusedConnectionFailsWithTheLibraryText) {
  OsLogCapture log;
  COsSocket socket;
  RefusedPort refused;
  ASSERT_NE(refused.Port(), 0);
  Reply reply = Request(socket, "http://127.0.0.1:" + refused.Text() + "/", "GET", nullptr);
  EXPECT_EQ(reply.eossts, OS_STS_FAIL);
  // Request had set -1, so the 0 was written by the call: no HTTP answer arrived.
  EXPECT_EQ(reply.iStatus, 0);
  EXPECT_TRUE(log.Has("curl_easy_perform failed...<", "os_cossocket"));
}

// The configuration store with all its folders in a temporary folder.
class HttpCfgTest : public HttpTest {
 protected:
  // m_tmp is declared before the environment members, so its path is ready for their initializers.
  // The variables are set in the constructor because SetUp creates the store afterwards.
  HttpCfgTest()
      : m_env1("QVM_SHGETFOLDERPATH", m_tmp.path().c_str()),
        m_env2("HOME", m_tmp.path().c_str()),
        m_env3("QVM_OVERRIDEINI", nullptr),
        m_env4("QVM_LOGDIR", nullptr) {}
  void SetUp() override {
    HttpTest::SetUp();
    OsCfgVersion version = {"15", "11", "00", "00", "20", "05", "2021"};
    // The pointer is not kept here: the tests reach the store through g_poscfg, which the
    // constructor has to set, as the next check confirms.
    new COsCfg("httptest", OS_CFGENTITY_APPLICATION, nullptr, &version, false, "/usr/bin/scanapp");
    ASSERT_NE(g_poscfg, nullptr);
  }
  void TearDown() override {
    COsCfg* p = g_poscfg;
    // Cleared before the delete, so nothing that runs during destruction finds a half-destroyed
    // store through the global.
    g_poscfg = nullptr;
    delete p;
  }
  testsupport::TempDir m_tmp;
  testsupport::ScopedEnv m_env1, m_env2, m_env3, m_env4;
};

TEST_F(HttpCfgTest, ForceLibcurlChoosesTheLibrary) {
  OsLogCapture log;
  struct Case {
    std::string strPath;
    EOSSTS eossts;
    std::string strMessage;
  };
  std::string strMissing = m_tmp / "nolibcurl.so";
  // The cases are a file that does not exist, a real library without the curl functions, a real
  // libcurl, and no path. The fixed paths need a system that keeps its libraries in this folder.
  const Case acase[] = {
      {strMissing, OS_STS_FAIL, "libcurl is not installed...<" + strMissing + ">"},
      {"/usr/lib/x86_64-linux-gnu/libz.so.1", OS_STS_FAIL,
       "libcurl can't load all functions...</usr/lib/x86_64-linux-gnu/libz.so.1>"},
      {"/usr/lib/x86_64-linux-gnu/libcurl.so.4", OS_STS_SUCCESS, ""},
      {"", OS_STS_SUCCESS, ""},
  };
  for (const Case& c : acase) {
    ASSERT_EQ(g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_LIBCURL, c.strPath.c_str()), OS_STS_SUCCESS);
    // Each row needs a fresh socket, made after the setting is changed; one that had already bound
    // a library would ignore the new path.
    COsSocket socket;
    Reply reply = Request(socket, s_pserver->Url("/x"), "GET", nullptr);
    EXPECT_EQ(reply.eossts, c.eossts) << c.strPath;
    if (!c.strMessage.empty()) {
      EXPECT_TRUE(log.Has(c.strMessage, "os_cossocket")) << c.strMessage;
    } else {
      EXPECT_EQ(reply.str, "hello");
    }
  }
  // Once bound the library stays for the socket until Close.
  COsSocket socket;
  ASSERT_EQ(g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_LIBCURL, ""), OS_STS_SUCCESS);
  EXPECT_EQ(Request(socket, s_pserver->Url("/x"), "GET", nullptr).eossts, OS_STS_SUCCESS);
  // The store now names a missing file. The next request succeeds all the same because the socket
  // is already bound, and the one after Close fails because the setting is looked up again.
  ASSERT_EQ(g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_LIBCURL, strMissing.c_str()), OS_STS_SUCCESS);
  EXPECT_EQ(Request(socket, s_pserver->Url("/x"), "GET", nullptr).eossts, OS_STS_SUCCESS);
  socket.Close(false);
  EXPECT_EQ(Request(socket, s_pserver->Url("/x"), "GET", nullptr).eossts, OS_STS_FAIL);
}

// Finds out by trying, since on Linux the right to open a raw socket can come from a capability as
// well as from being root.
bool RawSocketsAllowed() {
  int i = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (i < 0) return false;
  close(i);
  return true;
}

TEST(COsSocketPing, AnswersOrFailsByPrivilege) {
  OsLogCapture log;
  if (RawSocketsAllowed()) {
    EXPECT_EQ(COsSocket::Ping("127.0.0.1", 1, 500), OS_STS_SUCCESS);
    EXPECT_EQ(COsSocket::Ping("127.0.0.1", 0, 500), OS_STS_TIMEOUT);
    EXPECT_TRUE(log.Has("ping failed: <127.0.0.1>", "os_cossocket"));
  } else {
    EXPECT_EQ(COsSocket::Ping("127.0.0.1", 1, 500), OS_STS_FAIL);
    EXPECT_TRUE(log.Has("socket failed...", "os_cossocket"));
  }
  // Stands outside the branches because a null address must fail with or without the privilege.
  EXPECT_EQ(COsSocket::Ping(nullptr, 1, 500), OS_STS_FAIL);
}

TEST(COsSocketNames, LookUps) {
  OsLogCapture log;
  char sz[256];
  EXPECT_EQ(COsSocket::GetDnsName("127.0.0.1", sz, sizeof sz), OS_STS_SUCCESS);
  EXPECT_NE(sz[0], 0);
  // 300 does not fit in an address byte, whose largest value is 255.
  EXPECT_EQ(COsSocket::GetDnsName("300.1.2.3", sz, sizeof sz), OS_STS_FAIL);
  // One byte has room only for the terminator, so no name can fit.
  EXPECT_EQ(COsSocket::GetDnsName("127.0.0.1", sz, 1), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("getnameinfo failed...", "os_cossocket"));
  // Filled beforehand so that the empty string checked below proves that a failed look-up clears
  // the buffer and leaves no old text in it.
  strcpy(sz, "stale");
  EXPECT_EQ(COsSocket::GetIPv4("localhost", sz, sizeof sz), OS_STS_FAIL);
  EXPECT_STREQ(sz, "");
  EXPECT_EQ(COsSocket::GetIPv4("", sz, sizeof sz), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("bad argument...", "os_cossocket"));
  EXPECT_FALSE(COsSocket::IsZunarPelmitNetwork(true));
  // Asked twice to check that a repeated call gives the same answer.
  EXPECT_FALSE(COsSocket::IsZunarPelmitNetwork(true));
  COsSocket socket;
  EXPECT_EQ(socket.FirewallAddApplication("a", "b", "c", "d", "e", true), OS_STS_SUCCESS);
  EXPECT_FALSE(socket.IsSecure());
  // No request is running on this socket; the cancel simply has to return.
  socket.HttpCancel(true);
}

}  // namespace
