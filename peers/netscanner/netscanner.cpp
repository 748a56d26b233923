// netscanner.cpp: the stand-in network scanner.
//
// What the transport expects of it: a lock-out and a lock-in port; on each
// connection an echo (the client writes a text with its terminating zero,
// the scanner writes it back) unless the script turns echo off; framed
// messages (16-byte little-endian header: total length, version 1, header
// size 16, reserved, lock id; then the data) on every pipe. A resourcelock
// task on lock-out is answered on lock-in with a status, the lock id, the
// vendor and product ids and, when the task asks for the inquiry, a
// reportinquiry naming the port of each pipe in the scripted order, the read
// time-out and the lock mode; resourceunlock is answered with success.
//
// Usage: netscanner <script> <ports file> <trace file>. It listens on
// 127.0.0.1 on ports the system chooses, writes "lockout <port>" and
// "lockin <port>" lines to the ports file (under a temporary name, then
// renamed), and serves until its standard input ends.
//
// Script lines:
//   vid <hex> | pid <hex> | lockid <n> | readtimeout <s> | lockmode <text>
//   lock <status> [<wakingcount> <wakingmax>]  the answer to the next lock
//                                              task (then success)
//   pipes <name>...        the reported pipes, in reply order (bulkin bulkout
//                          control imagefront imagerear interrupt
//                          bulkinterrupt mgrin mgrout)
//   port <name> <text>     report this text as the pipe's port
//   refuse <name>          the pipe's port refuses connections
//   echo off               no echo on new connections
//   stall <name> [<text>]  the pipe's first message holding the text (any
//                          message without one) is sent cut (its header and
//                          half its data) and nothing more is sent on it
//   dribble <name>         the pipe's messages go out a byte at a time, each
//                          byte on its own (no coalescing, a pause between)
// Bulk-out messages are looped back to bulk-in as one message, except
// commands starting with '!':
//   !send <n> [<count>]    an n-byte message of a counted pattern on bulk-in
//                          (count of them: all in one send)
//   !image front|rear <n> <piece>  n pattern bytes on the image pipe, in
//                          messages of <piece> bytes
//   !interrupt <n>         an n-byte message on the interrupt pipe
//   !drop <name>           the pipe's connection is closed
//   !bad version|small|under|huge|extra  a malformed (or, extra: a longer
//                          but valid) header on bulk-in
// Every message of a pipe other than the lock pipes must carry the granted
// lock id (else "badlockid" is traced and the connection closed). Each event
// is a line of the trace.
//
// It also serves the scanner's HTTP event and status interface on a port of
// its own ("http <port>" in the ports file); its commands (netscanner_http.h)
// come as script lines or as lines on standard input.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "netscanner_http.h"

namespace {

const char* const s_aszPipes[] = {"lockout", "lockin",     "bulkin", "bulkout", "control",
                                  "imagefront", "imagerear", "interrupt", "bulkinterrupt", "mgrin", "mgrout"};

struct Script {
  std::string strVid = "7a50", strPid = "5d01", strLockMode = "normal";
  int iLockId = 77, iReadTimeout = 30;
  bool blEcho = true;
  std::deque<std::string> dqLock;  // "status [count max]"
  std::vector<std::string> vstrPipes = {"bulkin", "bulkout", "interrupt"};
  std::map<std::string, std::string> mapPortText;
  std::map<std::string, bool> mapRefuse;
  std::map<std::string, std::string> mapStall;  // pipe -> the text of the message it stalls at
  std::map<std::string, bool> mapDribble;       // pipes whose messages go a byte at a time
};

struct Conn {
  std::string strPipe;
  int iFd = -1;
  bool blEchoed = false;
  std::string strIn;
};

Script s_script;
std::string s_strTrace;
std::map<std::string, int> s_mapListen;  // pipe -> listening fd
std::map<std::string, int> s_mapPort;    // pipe -> port
std::vector<Conn> s_vconn;
std::map<std::string, std::deque<std::string>> s_mapPending;  // messages for a pipe without a connection
bool s_blLocked = false;
std::map<std::string, bool> s_mapStalled;  // pipes that have stalled

void ReadScript(const char* a_szFile) {
  std::ifstream in(a_szFile);
  std::string strLine;
  while (std::getline(in, strLine)) {
    std::istringstream fields(strLine);
    std::string strKey, strA;
    fields >> strKey;
    if (strKey == "vid") fields >> s_script.strVid;
    if (strKey == "pid") fields >> s_script.strPid;
    if (strKey == "lockid") fields >> s_script.iLockId;
    if (strKey == "readtimeout") fields >> s_script.iReadTimeout;
    if (strKey == "lockmode") fields >> s_script.strLockMode;
    if (strKey == "echo" && fields >> strA) s_script.blEcho = strA != "off";
    if (strKey == "lock") {
      std::string strRest;
      std::getline(fields, strRest);
      s_script.dqLock.push_back(strRest);
    }
    if (strKey == "pipes") {
      s_script.vstrPipes.clear();
      while (fields >> strA) s_script.vstrPipes.push_back(strA);
    }
    std::string strB;
    if (strKey == "port" && fields >> strA >> strB) s_script.mapPortText[strA] = strB;
    if (strKey == "refuse" && fields >> strA) s_script.mapRefuse[strA] = true;
    if (strKey == "dribble" && fields >> strA) s_script.mapDribble[strA] = true;
    if (strKey == "stall" && fields >> strA) {
      std::string strText;
      fields >> strText;
      s_script.mapStall[strA] = strText;
    }
    std::istringstream rest(strLine);
    rest >> strKey;
    HttpCommand(strKey, rest);
  }
}

int Listen(const std::string& a_strPipe) {
  // A refused pipe's port is bound and never listens: connections to it are
  // refused, and it stays this process's own (a closed one could be taken
  // by another; no address reuse either). Its descriptor is kept, never
  // polled, until the end.
  const bool blRefuse = s_script.mapRefuse.count(a_strPipe) != 0;
  const int iFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int iOne = 1;
  if (!blRefuse) setsockopt(iFd, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof(iOne));
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t socklen = sizeof(sin);
  if (bind(iFd, (sockaddr*)&sin, sizeof(sin)) != 0 || (!blRefuse && listen(iFd, 8) != 0) ||
      getsockname(iFd, (sockaddr*)&sin, &socklen) != 0) {
    Trace("listen %s failed", a_strPipe.c_str());
    exit(2);
  }
  s_mapPort[a_strPipe] = ntohs(sin.sin_port);
  if (blRefuse) {
    Trace("refuse %s %d", a_strPipe.c_str(), s_mapPort[a_strPipe]);
    return -1;
  }
  Trace("listen %s %d", a_strPipe.c_str(), s_mapPort[a_strPipe]);
  return iFd;
}

bool SendAll(int a_iFd, const void* a_pv, size_t a_n) {
  const char* pch = (const char*)a_pv;
  while (a_n) {
    const ssize_t s = send(a_iFd, pch, a_n, MSG_NOSIGNAL);
    if (s < 0 && errno == EINTR) continue;
    if (s <= 0) return false;
    pch += s;
    a_n -= (size_t)s;
  }
  return true;
}

// One byte per send, sent at once and a millisecond apart, so that a reader
// that keeps up takes each byte in a receive of its own.
bool SendDribbled(int a_iFd, const char* a_pch, size_t a_n) {
  const int iOne = 1;
  setsockopt(a_iFd, IPPROTO_TCP, TCP_NODELAY, &iOne, sizeof(iOne));
  for (size_t i = 0; i < a_n; i++) {
    if (i) usleep(1000);
    if (!SendAll(a_iFd, a_pch + i, 1)) return false;
  }
  return true;
}

void Put32(std::string* a_pstr, size_t a_at, uint32_t a_u32) {
  for (int i = 0; i < 4; i++) (*a_pstr)[a_at + i] = (char)(a_u32 >> (8 * i));
}
void Put16(std::string* a_pstr, size_t a_at, uint16_t a_u16) {
  (*a_pstr)[a_at] = (char)a_u16;
  (*a_pstr)[a_at + 1] = (char)(a_u16 >> 8);
}
uint32_t Get32(const std::string& a_str, size_t a_at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; i++) u |= (uint32_t)(unsigned char)a_str[a_at + i] << (8 * i);
  return u;
}

std::string Frame(const std::string& a_strData, uint32_t a_u32Total, uint16_t a_u16Version, uint16_t a_u16Header) {
  std::string str(16, '\0');
  Put32(&str, 0, a_u32Total);
  Put16(&str, 4, a_u16Version);
  Put16(&str, 6, a_u16Header);
  Put32(&str, 12, (uint32_t)s_script.iLockId);
  return str + a_strData;
}
std::string Message(const std::string& a_strData) { return Frame(a_strData, (uint32_t)a_strData.size() + 16, 1, 16); }

std::string Pattern(size_t a_n, size_t a_offset) {
  std::string str(a_n, '\0');
  for (size_t i = 0; i < a_n; i++) str[i] = (char)((a_offset + i) & 0xff);
  return str;
}

// The newest ready connection of a pipe (an older one may not have been
// seen to end yet).
Conn* ConnOf(const std::string& a_strPipe) {
  for (auto it = s_vconn.rbegin(); it != s_vconn.rend(); ++it)
    if (it->strPipe == a_strPipe && it->iFd >= 0 && (it->blEchoed || !s_script.blEcho)) return &*it;
  return nullptr;
}

void SendTo(const std::string& a_strPipe, const std::string& a_strBytes) {
  Conn* pc = ConnOf(a_strPipe);
  if (!pc) {
    s_mapPending[a_strPipe].push_back(a_strBytes);
    return;
  }
  size_t sizetSend = a_strBytes.size();
  auto itStall = s_script.mapStall.find(a_strPipe);
  if (s_mapStalled[a_strPipe]) {
    Trace("stalled %s %zu dropped", a_strPipe.c_str(), a_strBytes.size());
    return;
  }
  if (itStall != s_script.mapStall.end() && a_strBytes.find(itStall->second) != std::string::npos) {
    s_mapStalled[a_strPipe] = true;
    sizetSend = a_strBytes.size() <= 16 ? a_strBytes.size() / 2 : 16 + (a_strBytes.size() - 16) / 2;
    Trace("stall %s %zu of %zu", a_strPipe.c_str(), sizetSend, a_strBytes.size());
  }
  Trace("send %s %zu", a_strPipe.c_str(), sizetSend);
  const bool blSent = s_script.mapDribble.count(a_strPipe) ? SendDribbled(pc->iFd, a_strBytes.data(), sizetSend)
                                                           : SendAll(pc->iFd, a_strBytes.data(), sizetSend);
  if (!blSent) Trace("send %s failed", a_strPipe.c_str());
}

void FlushPending(const std::string& a_strPipe) {
  std::deque<std::string> dq;
  dq.swap(s_mapPending[a_strPipe]);
  for (const std::string& str : dq) SendTo(a_strPipe, str);
}

void CloseConn(Conn* a_pc, const char* a_szWhy) {
  Trace("%s %s", a_szWhy, a_pc->strPipe.c_str());
  close(a_pc->iFd);
  a_pc->iFd = -1;
  if (a_pc->strPipe == "lockout" && s_blLocked) {
    s_blLocked = false;
    Trace("lock released");
  }
}

std::string PortText(const std::string& a_strPipe) {
  auto it = s_script.mapPortText.find(a_strPipe);
  return it != s_script.mapPortText.end() ? it->second : std::to_string(s_mapPort[a_strPipe]);
}

void AnswerLock(const std::string& a_strTask) {
  if (a_strTask.find("<resourceunlock>") != std::string::npos) {
    Trace("unlock");
    s_blLocked = false;
    SendTo("lockin", Message("<task><reportunlock><status>success</status></reportunlock></task>"));
    return;
  }
  const bool blInquiry = a_strTask.find("<getinquiry>") != std::string::npos;
  std::string strStatus = "success", strCount, strMax;
  if (!s_script.dqLock.empty()) {
    std::istringstream fields(s_script.dqLock.front());
    s_script.dqLock.pop_front();
    fields >> strStatus >> strCount >> strMax;
  }
  Trace("lock inquiry=%d status=%s", blInquiry ? 1 : 0, strStatus.c_str());
  std::string str = "<task><reportlock><status>" + strStatus + "</status><lockid>" +
                    std::to_string(s_script.iLockId) + "</lockid><vid>" + s_script.strVid + "</vid><pid>" +
                    s_script.strPid + "</pid>";
  if (!strCount.empty()) str += "<wakingcount>" + strCount + "</wakingcount><wakingmax>" + strMax + "</wakingmax>";
  str += "</reportlock>";
  if (blInquiry) {
    str += "<reportinquiry>";
    for (const std::string& strPipe : s_script.vstrPipes) str += "<" + strPipe + ">" + PortText(strPipe) + "</" + strPipe + ">";
    str += "<readtimeout>" + std::to_string(s_script.iReadTimeout) + "</readtimeout><lockmode>" +
           s_script.strLockMode + "</lockmode></reportinquiry>";
  }
  str += "</task>";
  if (strStatus == "success") s_blLocked = true;
  SendTo("lockin", Message(str));
}

// A page on an image pipe, piece by piece, through one frame buffer: a new
// string per megabyte piece cost more in page faults than the socket did.
void SendImage(const std::string& a_strPipe, size_t a_n, size_t a_piece) {
  std::string strFrame;
  for (size_t at = 0; at < a_n; at += a_piece) {
    const size_t n = std::min(a_piece, a_n - at);
    strFrame.resize(16 + n);
    Put32(&strFrame, 0, (uint32_t)(n + 16));
    Put16(&strFrame, 4, 1);
    Put16(&strFrame, 6, 16);
    Put32(&strFrame, 8, 0);
    Put32(&strFrame, 12, (uint32_t)s_script.iLockId);
    for (size_t i = 0; i < n; i++) strFrame[16 + i] = (char)((at + i) & 0xff);
    SendTo(a_strPipe, strFrame);
  }
}

void Command(const std::string& a_strCommand) {
  std::istringstream fields(a_strCommand.substr(1));
  std::string strVerb, strA;
  fields >> strVerb;
  Trace("command %s", strVerb.c_str());
  size_t n = 0, piece = 0;
  if (strVerb == "send" && fields >> n) {
    size_t count = 1;
    if (!(fields >> count) || !count) count = 1;
    std::string strAll;
    for (size_t i = 0; i < count; i++) strAll += Message(Pattern(n, i * n));
    SendTo("bulkin", strAll);
  }
  if (strVerb == "interrupt" && fields >> n) SendTo("interrupt", Message(Pattern(n, 0)));
  if (strVerb == "image" && fields >> strA >> n >> piece && piece) {
    SendImage("image" + strA, n, piece);
  }
  if (strVerb == "drop" && fields >> strA) {
    if (Conn* pc = ConnOf(strA)) CloseConn(pc, "drop");
  }
  if (strVerb == "bad" && fields >> strA) {
    const std::string strData = Pattern(8, 0);
    if (strA == "version") SendTo("bulkin", Frame(strData, 24, 2, 16));
    if (strA == "small") SendTo("bulkin", Frame(strData, 24, 1, 8));
    if (strA == "under") SendTo("bulkin", Frame(strData, 10, 1, 16));
    if (strA == "huge") SendTo("bulkin", Frame(strData, 0xFFFFFFF0u, 1, 16));
    if (strA == "extra") SendTo("bulkin", Frame(std::string(4, 'x') + strData, 28, 1, 20));
  }
}

void OnMessage(Conn* a_pc, const std::string& a_strFrame) {
  char szHex[64];
  for (int i = 0; i < 16; i++) snprintf(szHex + 2 * i, 3, "%02x", (unsigned char)a_strFrame[i]);
  const uint32_t u32LockId = Get32(a_strFrame, 12);
  Trace("frame %s %zu %s", a_pc->strPipe.c_str(), a_strFrame.size(), szHex);
  const std::string strData = a_strFrame.substr(16);
  if (a_pc->strPipe == "lockout") {
    AnswerLock(strData);
    return;
  }
  if (u32LockId != (uint32_t)s_script.iLockId || !s_blLocked) {
    Trace("badlockid %s %u", a_pc->strPipe.c_str(), u32LockId);
    CloseConn(a_pc, "closed");
    return;
  }
  if (a_pc->strPipe == "bulkout") {
    if (!strData.empty() && strData[0] == '!')
      Command(strData);
    else
      SendTo("bulkin", Message(strData));
  }
}

// Reads what a connection has; false when it ended.
bool OnReadable(Conn* a_pc) {
  char ach[65536];
  const ssize_t s = recv(a_pc->iFd, ach, sizeof(ach), 0);
  if (s <= 0) return false;
  a_pc->strIn.append(ach, (size_t)s);
  if (s_script.blEcho && !a_pc->blEchoed) {
    const size_t nul = a_pc->strIn.find('\0');
    if (nul == std::string::npos) return a_pc->strIn.size() <= 32;
    const std::string strEcho = a_pc->strIn.substr(0, nul + 1);
    a_pc->strIn.erase(0, nul + 1);
    Trace("echo %s %s", a_pc->strPipe.c_str(), strEcho.c_str());
    SendAll(a_pc->iFd, strEcho.data(), strEcho.size());
    a_pc->blEchoed = true;
    FlushPending(a_pc->strPipe);
  }
  while (a_pc->iFd >= 0 && a_pc->strIn.size() >= 16) {
    const uint32_t u32Total = Get32(a_pc->strIn, 0);
    if (u32Total < 16 || u32Total > (64u << 20)) {
      Trace("badframe %s", a_pc->strPipe.c_str());
      return false;
    }
    if (a_pc->strIn.size() < u32Total) break;
    const std::string strFrame = a_pc->strIn.substr(0, u32Total);
    a_pc->strIn.erase(0, u32Total);
    OnMessage(a_pc, strFrame);
  }
  return true;
}

int s_iHttpPort = 0;
std::string s_strStdin;

// Lines on standard input are commands of the HTTP interface; false at its end.
bool ReadStdin() {
  char ach[4096];
  const ssize_t s = read(0, ach, sizeof(ach));
  if (s <= 0) return false;
  s_strStdin.append(ach, (size_t)s);
  for (size_t eol; (eol = s_strStdin.find('\n')) != std::string::npos;) {
    std::istringstream fields(s_strStdin.substr(0, eol));
    s_strStdin.erase(0, eol + 1);
    std::string strKey;
    if (fields >> strKey && !HttpCommand(strKey, fields)) Trace("unknown command %s", strKey.c_str());
  }
  return true;
}

void WritePorts(const std::string& a_strFile) {
  const std::string strTmp = a_strFile + ".tmp";
  FILE* pfile = fopen(strTmp.c_str(), "w");
  if (!pfile) exit(2);
  fprintf(pfile, "lockout %d\nlockin %d\nhttp %d\n", s_mapPort["lockout"], s_mapPort["lockin"], s_iHttpPort);
  fclose(pfile);
  rename(strTmp.c_str(), a_strFile.c_str());
}

}  // namespace

// Each line is one appending write on a descriptor opened once: a reader
// sees it at once, and a traced message costs one system call, not the six
// of a stream opened and closed per line.
namespace {
void TraceWrite(const char* a_sz, size_t a_n) {
  static int s_iTrace = -1;
  if (s_iTrace < 0) s_iTrace = open(s_strTrace.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (s_iTrace < 0) return;
  if (write(s_iTrace, a_sz, a_n) < 0) return;
}
}  // namespace

void Trace(const char* a_szFormat, ...) {
  char sz[513];
  va_list va;
  va_start(va, a_szFormat);
  vsnprintf(sz, 512, a_szFormat, va);
  va_end(va);
  const size_t n = strlen(sz);
  sz[n] = '\n';
  TraceWrite(sz, n + 1);
}

void TraceTwo(const std::string& a_strFirst, const std::string& a_strSecond) {
  // Each line cut as Trace cuts it (511 characters).
  std::string str = a_strFirst.substr(0, 511) + "\n";
  if (!a_strSecond.empty()) str += a_strSecond.substr(0, 511) + "\n";
  TraceWrite(str.data(), str.size());
}

int main(int a_iArgs, char** a_aszArgs) {
  if (a_iArgs < 4) {
    fprintf(stderr, "usage: netscanner <script> <ports file> <trace file>\n");
    return 2;
  }
  s_strTrace = a_aszArgs[3];
  ReadScript(a_aszArgs[1]);
  for (const char* sz : s_aszPipes) {
    const int iFd = Listen(sz);
    if (iFd >= 0) s_mapListen[sz] = iFd;
  }
  s_iHttpPort = HttpListen();
  WritePorts(a_aszArgs[2]);
  for (;;) {
    std::vector<pollfd> vpoll;
    std::vector<std::string> vstrListen;
    vpoll.push_back({0, POLLIN, 0});
    for (auto& kv : s_mapListen) {
      vpoll.push_back({kv.second, POLLIN, 0});
      vstrListen.push_back(kv.first);
    }
    const size_t nListen = vpoll.size();
    for (Conn& c : s_vconn) vpoll.push_back({c.iFd, POLLIN, 0});
    const size_t sizetHttp = vpoll.size();
    int iTimeoutMs = -1;
    HttpPollFds(&vpoll, &iTimeoutMs);
    if (poll(vpoll.data(), vpoll.size(), iTimeoutMs) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (vpoll[0].revents && !ReadStdin()) break;
    HttpServe(vpoll, sizetHttp);
    const size_t nConns = s_vconn.size();
    for (size_t i = 0; i < nConns; i++) {
      if (!vpoll[nListen + i].revents || s_vconn[i].iFd < 0) continue;
      if (!OnReadable(&s_vconn[i]) && s_vconn[i].iFd >= 0) CloseConn(&s_vconn[i], "closed");
    }
    for (size_t i = 1; i < nListen; i++) {
      if (!vpoll[i].revents) continue;
      const int iFd = accept4(vpoll[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (iFd < 0) continue;
      Conn c;
      c.strPipe = vstrListen[i - 1];
      c.iFd = iFd;
      Trace("accept %s", c.strPipe.c_str());
      s_vconn.push_back(c);
      if (!s_script.blEcho) FlushPending(c.strPipe);
    }
    // Ended connections go; the others stay in place (no copy of each one's
    // input on every wake).
    s_vconn.erase(std::remove_if(s_vconn.begin(), s_vconn.end(), [](const Conn& a_c) { return a_c.iFd < 0; }),
                  s_vconn.end());
  }
  Trace("end");
  return 0;
}
