// netscanner_http.cpp: the stand-in scanner's HTTP event and status
// interface (see netscanner_http.h).
#include "netscanner_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#ifdef NETSCANNER_TLS
#include <openssl/err.h>
#include <openssl/ssl.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Both the settings and the status reply start from this text; the "settings" and "status"
// commands then replace their own copy whole, so the two can differ.
const char kDefaultSettings[] =
    "{\"SystemStatus\":{\"USB_HOST_CONNECTED\":\"1\",\"ETH0_CARRIER_DETECTED\":\"0\","
    "\"ETH0_IP_ADDRESS\":\"127.0.0.1\",\"ETH0_IP_MODE\":\"DHCP\",\"ETH0_MAC_ADDRESS\":\"00:11:22:33:44:55\","
    "\"ETH0_NETMASK\":\"255.0.0.0\",\"Vid\":\"0x1A2B\",\"Pid\":\"0x3C4D\",\"Mfg\":\"Stand-in\",\"Mdl\":\"NET1\","
    "\"DisplayName\":\"Stand-in%20NET1\",\"HostName\":\"netscanner\",\"SerialNum\":\"NS0001\","
    "\"PlatformVersion\":\"1.0\",\"OCPGraphicFormat\":\"png\",\"OCPGraphicWidth\":\"64\","
    "\"OCPGraphicHeight\":\"64\",\"UserMode\":\"SINGLE\",\"HCC_ENABLE_SSL\":\"off\"}}";

// A scripted reply, matched by method ("*" for any) and by path prefix without its leading slash.
// iCount is the number of uses left, counted down by TakeAnswer.
struct Answer {
  std::string strMethod, strPath, strBody;
  int iStatus = 200;
  int iCount = 0;
};

// A delay for the answers of matching requests.
struct Delay {
  std::string strMethod, strPath;
  int iMs = 0;
  int iCount = 0;
};

// One client connection, good for one request. An iFd of -1 marks it closed; the entry stays in
// vconn until the next HttpPollFds. Copies share the raw TLS session pointer, so only one copy may
// go on to be closed.
struct HttpConn {
  int iFd = -1;
  void* pvSsl = nullptr;  // the TLS session of an HTTPS connection
  std::string strIn;
  bool blHeld = false;  // a long poll waiting for an event or its deadline
  // Serves both waits: the end of a held poll, then, if its answer is delayed, the time to send
  // that answer.
  Clock::time_point tpDeadline;
  std::string strPcid;
  int iDelayMs = 0;          // the answer of this request waits so long
  bool blDelayed = false;    // an answer made, sent at the deadline
  std::string strDelayed;
};

struct HttpState {
  int iListen = -1;
  std::string strSettings = kDefaultSettings;
  std::string strStatus = kDefaultSettings;
  std::string strUserMode = "SINGLE";
  // Empty means free. In SINGLE mode the first PCID to register takes it, and a withdrawal leaves
  // it set.
  std::string strOwner;
  std::map<std::string, std::string> mapRegistered;  // PCID -> last registration body
  unsigned uSeq = 0;
  std::deque<std::string> dqEvents;
  // Statuses for coming long polls, each used once; a poll already held is not touched by them.
  std::deque<int> dqPollAnswers;
  std::deque<Answer> dqAnswers;
  std::deque<Delay> dqDelays;
  // The order matters: HttpServe matches these entries to the poll results by index.
  std::vector<HttpConn> vconn;
  void* pvSslCtx = nullptr;  // set: every connection speaks TLS
};
HttpState s_http;

#ifdef NETSCANNER_TLS
// Serves HTTPS with this certificate and key (PEM files).
bool TlsStart(const std::string& a_strCert, const std::string& a_strKey) {
  SSL_CTX* pctx = SSL_CTX_new(TLS_server_method());
  // The certificate is loaded before the key, so that OpenSSL can refuse a key that does not
  // belong to it.
  if (!pctx || SSL_CTX_use_certificate_chain_file(pctx, a_strCert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(pctx, a_strKey.c_str(), SSL_FILETYPE_PEM) != 1) {
    Trace("tls failed");
    if (pctx) SSL_CTX_free(pctx);
    return false;
  }
  s_http.pvSslCtx = pctx;
  return true;
}

// The handshake of a new connection (blocking, bounded by a receive time-out).
bool TlsAccept(HttpConn* a_pc) {
  SSL* pssl = SSL_new((SSL_CTX*)s_http.pvSslCtx);
  const timeval tv = {5, 0};
  // The 5 s limit stays on the socket after the handshake, so later reads of this connection are
  // bounded too.
  setsockopt(a_pc->iFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  if (!pssl || SSL_set_fd(pssl, a_pc->iFd) != 1 || SSL_accept(pssl) != 1) {
    Trace("tls handshake failed");
    if (pssl) SSL_free(pssl);
    return false;
  }
  a_pc->pvSsl = pssl;
  return true;
}

// Every TLS result that is not data becomes -1, an orderly close included; OnHttpReadable treats 0
// and -1 alike.
ssize_t ConnRecv(HttpConn* a_pc, char* a_pch, size_t a_n) {
  if (!a_pc->pvSsl) return recv(a_pc->iFd, a_pch, a_n, 0);
  const int i = SSL_read((SSL*)a_pc->pvSsl, a_pch, (int)a_n);
  return i > 0 ? i : -1;
}

ssize_t ConnSend(HttpConn* a_pc, const char* a_pch, size_t a_n) {
  // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would end
  // the process.
  if (!a_pc->pvSsl) return send(a_pc->iFd, a_pch, a_n, MSG_NOSIGNAL);
  const int i = SSL_write((SSL*)a_pc->pvSsl, a_pch, (int)a_n);
  return i > 0 ? i : -1;
}

// The TLS shutdown has to come before close, as it still writes to the descriptor.
void ConnClose(HttpConn* a_pc) {
  if (a_pc->pvSsl) {
    SSL_shutdown((SSL*)a_pc->pvSsl);
    SSL_free((SSL*)a_pc->pvSsl);
  }
  a_pc->pvSsl = nullptr;
  close(a_pc->iFd);
  a_pc->iFd = -1;
}
#else
// Without OpenSSL these versions keep the callers unchanged. pvSslCtx then stays null, so
// HttpServe never reaches TlsAccept.
bool TlsStart(const std::string&, const std::string&) {
  Trace("tls not built in");
  return false;
}
bool TlsAccept(HttpConn*) { return false; }
ssize_t ConnRecv(HttpConn* a_pc, char* a_pch, size_t a_n) { return recv(a_pc->iFd, a_pch, a_n, 0); }
ssize_t ConnSend(HttpConn* a_pc, const char* a_pch, size_t a_n) { return send(a_pc->iFd, a_pch, a_n, MSG_NOSIGNAL); }
void ConnClose(HttpConn* a_pc) {
  close(a_pc->iFd);
  a_pc->iFd = -1;
}
#endif

// Takes what the earlier extractions left of the line and drops the leading blanks, so JSON with
// spaces inside arrives whole.
std::string RestOf(std::istringstream& a_fields) {
  std::string str;
  std::getline(a_fields, str);
  const size_t at = str.find_first_not_of(' ');
  return at == std::string::npos ? "" : str.substr(at);
}

const char* Reason(int a_iStatus) {
  switch (a_iStatus) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 429: return "Too Many Requests";
    default: return "Status";
  }
}

// Sends in as many pieces as the socket takes, gives up on an error, and closes the connection in
// either case.
void Write(HttpConn* a_pc, const std::string& str) {
  const char* p = str.data();
  size_t n = str.size();
  while (n) {
    const ssize_t s = ConnSend(a_pc, p, n);
    if (s < 0 && errno == EINTR) continue;
    if (s <= 0) break;
    p += s;
    n -= (size_t)s;
  }
  ConnClose(a_pc);
}

void Send(HttpConn* a_pc, int a_iStatus, const std::string& a_strBody) {
  // Traced when the answer is made; a delayed one gets a second line when it really goes out.
  Trace("http reply %d %zu", a_iStatus, a_strBody.size());
  std::string str = "HTTP/1.1 " + std::to_string(a_iStatus) + " " + Reason(a_iStatus) +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(a_strBody.size()) +
                    "\r\nConnection: close\r\n\r\n" + a_strBody;
  // iDelayMs was set by OnRequest, so every answer to that request passes here, including one
  // ServeHeld makes much later.
  if (a_pc->iDelayMs > 0) {
    // Answered as usual, sent later (ServeHeld).
    a_pc->blDelayed = true;
    a_pc->strDelayed = str;
    a_pc->tpDeadline = Clock::now() + std::chrono::milliseconds(a_pc->iDelayMs);
    return;
  }
  Write(a_pc, str);
}

// The delay due for this request (0 none).
int TakeDelay(const std::string& a_strMethod, const std::string& a_strPath) {
  // The first matching entry wins, in script order. The path compared still has its query, so a
  // prefix can reach into the parameters.
  for (auto it = s_http.dqDelays.begin(); it != s_http.dqDelays.end(); ++it) {
    if ((it->strMethod != "*" && it->strMethod != a_strMethod) || a_strPath.compare(0, it->strPath.size(), it->strPath))
      continue;
    const int iMs = it->iMs;
    // With a count of 2 the first match leaves 1 and the second removes the entry; a count of 0
    // still serves once. The value is copied beforehand because erase ends the iterator.
    if (--it->iCount <= 0) s_http.dqDelays.erase(it);
    return iMs;
  }
  return 0;
}

// The value of a query parameter ("" when absent).
std::string Query(const std::string& a_strTarget, const std::string& a_strName) {
  const size_t q = a_strTarget.find('?');
  if (q == std::string::npos) return "";
  // The added "&" lets the first parameter match like the others and keeps a name from matching
  // the tail of a longer one. For "?PCID=A1&Timeout=5" and PCID, at is 0, start 6 and end 8, which
  // gives "A1". Values are not percent-decoded.
  std::string strQuery = "&" + a_strTarget.substr(q + 1);
  const size_t at = strQuery.find("&" + a_strName + "=");
  if (at == std::string::npos) return "";
  const size_t start = at + a_strName.size() + 2;
  const size_t end = strQuery.find('&', start);
  return strQuery.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The text of a JSON string member ("" when absent); enough for a stand-in.
std::string JsonMember(const std::string& a_strJson, const std::string& a_strName) {
  // A plain text search for "name":" at any depth; a number, or a blank after the colon, counts as
  // absent.
  const std::string strKey = "\"" + a_strName + "\":\"";
  const size_t at = a_strJson.find(strKey);
  if (at == std::string::npos) return "";
  const size_t start = at + strKey.size();
  const size_t end = a_strJson.find('"', start);
  return a_strJson.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The gate for polling, registering and withdrawing: it restricts only in SINGLE mode, and only
// once there is an owner.
bool IsOwnerOrFree(const std::string& a_strPcid) {
  return s_http.strUserMode != "SINGLE" || s_http.strOwner.empty() || s_http.strOwner == a_strPcid;
}

std::string RegisteredText() { return "{\"Registered\":{\"EventSeqNum\":\"" + std::to_string(s_http.uSeq) + "\"}}"; }

// A scripted answer for this request, if one is due.
bool TakeAnswer(const std::string& a_strMethod, const std::string& a_strPath, Answer* a_panswer) {
  for (auto it = s_http.dqAnswers.begin(); it != s_http.dqAnswers.end(); ++it) {
    if ((it->strMethod != "*" && it->strMethod != a_strMethod) || a_strPath.compare(0, it->strPath.size(), it->strPath))
      continue;
    *a_panswer = *it;
    if (--it->iCount <= 0) s_http.dqAnswers.erase(it);
    return true;
  }
  return false;
}

// Answers held long polls: with the next event, or at their deadline.
void ServeHeld() {
  const Clock::time_point tpNow = Clock::now();
  for (HttpConn& c : s_http.vconn) {
    if (c.iFd >= 0 && c.blDelayed && tpNow >= c.tpDeadline) {
      c.blDelayed = false;
      Trace("http delayed reply sent");
      Write(&c, c.strDelayed);
    }
    if (c.iFd < 0 || !c.blHeld) continue;
    // Checked before the events, so a poll whose PCID was withdrawn gets 404 and does not use up
    // an event.
    if (!s_http.mapRegistered.count(c.strPcid)) {
      c.blHeld = false;
      Send(&c, 404, "{\"error\":\"notregistered\"}");
    } else if (!s_http.dqEvents.empty()) {
      // Cleared before Send, which may put the connection into the delayed state and reuse its
      // deadline.
      c.blHeld = false;
      const std::string str = s_http.dqEvents.front();
      // Each event goes to a single poll, the earliest held one in vconn; without a held poll it
      // stays queued.
      s_http.dqEvents.pop_front();
      const std::string strSeq = JsonMember(str, "EventSeqNum");
      // An event without a number, or with "skip", leaves the sequence number as it was.
      if (!strSeq.empty() && strSeq != "skip") s_http.uSeq = (unsigned)strtoul(strSeq.c_str(), nullptr, 10);
      Trace("http event %s", str.c_str());
      Send(&c, 200, str);
    } else if (tpNow >= c.tpDeadline) {
      c.blHeld = false;
      Send(&c, 200, RegisteredText());
    }
  }
}

void OnEvent(HttpConn* a_pc, const std::string& a_strTarget) {
  const std::string strPcid = Query(a_strTarget, "PCID");
  // Ownership is tested before registration, so in SINGLE mode a foreign PCID sees 403 even when
  // it never registered.
  if (!IsOwnerOrFree(strPcid)) return Send(a_pc, 403, "{\"error\":\"notowner\"}");
  if (!s_http.mapRegistered.count(strPcid)) return Send(a_pc, 404, "{\"error\":\"notregistered\"}");
  if (!s_http.dqPollAnswers.empty()) {
    const int iStatus = s_http.dqPollAnswers.front();
    s_http.dqPollAnswers.pop_front();
    return Send(a_pc, iStatus, "");
  }
  // A missing Timeout reads as 0, which puts the deadline at now: the call below answers at once,
  // with an event or the Registered text.
  const long lTimeout = strtol(Query(a_strTarget, "Timeout").c_str(), nullptr, 10);
  a_pc->blHeld = true;
  a_pc->strPcid = strPcid;
  a_pc->tpDeadline = Clock::now() + std::chrono::seconds(lTimeout > 0 ? lTimeout : 0);
  ServeHeld();
}

void OnRequest(HttpConn* a_pc, const std::string& a_strMethod, const std::string& a_strTarget,
               const std::string& a_strBody) {
  // A request and its body in one write: a test that sees the request
  // reads its body.
  TraceTwo("http " + a_strMethod + " " + a_strTarget, a_strBody.empty() ? std::string() : "body " + a_strBody);
  std::string strPath = a_strTarget;
  // Delay and Answer paths are stored without the slash too, so both sides compare alike.
  if (strPath.compare(0, 1, "/") == 0) strPath.erase(0, 1);
  const std::string strBase = strPath.substr(0, strPath.find('?'));
  // Taken before any answer is chosen, so scripted answers are delayed as well. On a long poll it
  // adds to the wait: Timeout=5 with a 200 ms delay and no event answers after about 5.2 s.
  a_pc->iDelayMs = TakeDelay(a_strMethod, strPath);
  Answer answer;
  // Scripted answers come before all normal handling, so a POST answered here registers nothing.
  if (TakeAnswer(a_strMethod, strPath, &answer)) return Send(a_pc, answer.iStatus, answer.strBody);
  if (a_strMethod == "GET" && strBase == "api/config/settings") return Send(a_pc, 200, s_http.strSettings);
  if (a_strMethod == "GET" && strBase == "api/scanner/status") return Send(a_pc, 200, s_http.strStatus);
  if (strBase != "api/scanner/event") return Send(a_pc, 404, "{\"error\":\"nosuchpath\"}");
  if (a_strMethod == "GET") return OnEvent(a_pc, a_strTarget);
  if (a_strMethod == "POST") {
    const std::string strPcid = JsonMember(a_strBody, "PCID");
    if (strPcid.empty()) return Send(a_pc, 400, "{\"error\":\"nopcid\"}");
    if (!IsOwnerOrFree(strPcid)) return Send(a_pc, 403, "{\"error\":\"notowner\"}");
    if (s_http.strOwner.empty() && s_http.strUserMode == "SINGLE") s_http.strOwner = strPcid;
    s_http.mapRegistered[strPcid] = a_strBody;
    Trace("registered %s", strPcid.c_str());
    return Send(a_pc, 200, "{\"EventType\":\"SetOcpButtons\",\"Result\":\"OK\"}");
  }
  if (a_strMethod == "DELETE") {
    const std::string strPcid = Query(a_strTarget, "PCID");
    if (!IsOwnerOrFree(strPcid)) return Send(a_pc, 403, "{\"error\":\"notowner\"}");
    if (!s_http.mapRegistered.erase(strPcid)) return Send(a_pc, 404, "{\"error\":\"notregistered\"}");
    Trace("withdrawn %s", strPcid.c_str());
    // Answers the held polls of the withdrawn PCID with 404 before the DELETE itself is answered.
    ServeHeld();
    return Send(a_pc, 200, "{\"Result\":\"OK\"}");
  }
  Send(a_pc, 405, "{\"error\":\"method\"}");
}

// Handles a whole request once it is in; false while more is to come.
void OnHttpReadable(HttpConn* a_pc) {
  char ach[65536];
  const ssize_t s = ConnRecv(a_pc, ach, sizeof(ach));
  if (s <= 0) {
    ConnClose(a_pc);
    a_pc->blHeld = false;
    return;
  }
  // Input during a wait is read and dropped; left unread, it would make poll return at once every
  // time. The read also notices a client that hangs up.
  if (a_pc->blHeld || a_pc->blDelayed) return;
  a_pc->strIn.append(ach, (size_t)s);
  const size_t end = a_pc->strIn.find("\r\n\r\n");
  if (end == std::string::npos) return;
  const std::string strHead = a_pc->strIn.substr(0, end);
  size_t sizetBody = 0;
  for (size_t at = 0; at < strHead.size();) {
    size_t eol = strHead.find("\r\n", at);
    // The last header line has no line end, since strHead was cut before the blank line.
    if (eol == std::string::npos) eol = strHead.size();
    const std::string strLine = strHead.substr(at, eol - at);
    if (!strncasecmp(strLine.c_str(), "Content-Length:", 15)) sizetBody = strtoul(strLine.c_str() + 15, nullptr, 10);
    at = eol + 2;
  }
  // With a 60-byte head and Content-Length 20, nothing happens until 84 bytes are in (60 + 4 +
  // 20). Without the header the body counts as empty.
  if (a_pc->strIn.size() < end + 4 + sizetBody) return;
  std::istringstream first(strHead.substr(0, strHead.find("\r\n")));
  std::string strMethod, strTarget;
  first >> strMethod >> strTarget;
  OnRequest(a_pc, strMethod, strTarget, a_pc->strIn.substr(end + 4, sizetBody));
}

}  // namespace

int HttpListen() {
  s_http.iListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int iOne = 1;
  setsockopt(s_http.iListen, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof(iOne));
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t socklen = sizeof(sin);
  // sin_port is 0, so the system picks a free port; getsockname has to follow bind to learn which.
  if (bind(s_http.iListen, (sockaddr*)&sin, sizeof(sin)) != 0 || listen(s_http.iListen, 16) != 0 ||
      getsockname(s_http.iListen, (sockaddr*)&sin, &socklen) != 0)
    return 0;
  Trace("listen http %d", ntohs(sin.sin_port));
  return ntohs(sin.sin_port);
}

// A command that lacks its required first field falls through to the last branch and returns
// false, just like an unknown key.
bool HttpCommand(const std::string& a_strKey, std::istringstream& a_fields) {
  std::string strA;
  if (a_strKey == "settings") {
    s_http.strSettings = RestOf(a_fields);
  } else if (a_strKey == "status") {
    s_http.strStatus = RestOf(a_fields);
  } else if (a_strKey == "usermode" && a_fields >> strA) {
    s_http.strUserMode = strA;
  } else if (a_strKey == "owner" && a_fields >> strA) {
    s_http.strOwner = strA;
  } else if (a_strKey == "seq" && a_fields >> strA) {
    s_http.uSeq = (unsigned)strtoul(strA.c_str(), nullptr, 10);
  } else if (a_strKey == "event") {
    s_http.dqEvents.push_back(RestOf(a_fields));
    // Delivers the event at once if a poll is already held, rather than in the next poll round.
    ServeHeld();
  } else if (a_strKey == "pollanswer" && a_fields >> strA) {
    s_http.dqPollAnswers.push_back(atoi(strA.c_str()));
  } else if (a_strKey == "tls" && a_fields >> strA) {
    std::string strKey;
    a_fields >> strKey;
    TlsStart(strA, strKey);
  } else if (a_strKey == "answer") {
    Answer answer;
    a_fields >> answer.strMethod >> answer.strPath >> answer.iStatus >> answer.iCount;
    answer.strBody = RestOf(a_fields);
    if (answer.strBody == "-") answer.strBody.clear();
    if (answer.strPath.compare(0, 1, "/") == 0) answer.strPath.erase(0, 1);
    s_http.dqAnswers.push_back(answer);
  } else if (a_strKey == "delay") {
    Delay delay;
    a_fields >> delay.strMethod >> delay.strPath >> delay.iMs >> delay.iCount;
    if (delay.strPath.compare(0, 1, "/") == 0) delay.strPath.erase(0, 1);
    s_http.dqDelays.push_back(delay);
  } else if (a_strKey == "release") {
    // Only answers already made are released; a long poll still waiting for its event keeps its
    // deadline and its delay.
    const Clock::time_point tpNow = Clock::now();
    for (HttpConn& c : s_http.vconn)
      if (c.iFd >= 0 && c.blDelayed) c.tpDeadline = tpNow;
    ServeHeld();
  } else {
    return false;
  }
  Trace("command %s", a_strKey.c_str());
  return true;
}

void HttpPollFds(std::vector<pollfd>* a_pvpoll, int* a_piTimeoutMs) {
  // Closed entries are dropped only here, before the descriptors are listed, so that indexes hold
  // from this call until HttpServe.
  std::vector<HttpConn> vkeep;
  for (HttpConn& c : s_http.vconn)
    if (c.iFd >= 0) vkeep.push_back(c);
  s_http.vconn.swap(vkeep);
  // The listener takes the first slot and connection i the slot i + 1 after it, the layout
  // HttpServe relies on.
  a_pvpoll->push_back({s_http.iListen, POLLIN, 0});
  const Clock::time_point tpNow = Clock::now();
  for (const HttpConn& c : s_http.vconn) {
    a_pvpoll->push_back({c.iFd, POLLIN, 0});
    if (!c.blHeld && !c.blDelayed) continue;
    // The cast cuts off the fraction, so 1 ms is added: 2.7 ms left becomes 3, and poll does not
    // wake just short of the deadline. A deadline long past gives 0.
    const long lMs =
        std::max<long>(0, (long)std::chrono::duration_cast<std::chrono::milliseconds>(c.tpDeadline - tpNow).count() + 1);
    if (*a_piTimeoutMs < 0 || lMs < *a_piTimeoutMs) *a_piTimeoutMs = (int)lMs;
  }
}

void HttpServe(const std::vector<pollfd>& a_vpoll, size_t a_sizetFirst) {
  const size_t nConns = s_http.vconn.size();
  for (size_t i = 0; i < nConns; i++) {
    HttpConn& c = s_http.vconn[i];
    // An earlier request in this loop may have closed this connection, as a DELETE does with held
    // polls, hence the check of iFd.
    if (c.iFd >= 0 && a_vpoll[a_sizetFirst + 1 + i].revents) OnHttpReadable(&c);
  }
  // New connections are accepted after the loop: they have no slot in a_vpoll, and push_back could
  // move the entries in use.
  if (a_vpoll[a_sizetFirst].revents) {
    const int iFd = accept4(s_http.iListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (iFd >= 0) {
      HttpConn c;
      c.iFd = iFd;
      if (s_http.pvSslCtx && !TlsAccept(&c))
        close(iFd);
      else
        s_http.vconn.push_back(c);
    }
  }
  // Needed even when no descriptor was ready, since poll may have returned only because a deadline
  // came.
  ServeHeld();
}
