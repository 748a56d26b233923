// zpservice.cpp: zpscannerservice, the stand-in for the scanner service
// program.
//
// What the system expects of the scanner service:
// - A process whose program is named "zpscannerservice" (the transport finds
//   it by that name; button monitoring starts the buttons' programs only
//   inside it).
// - It loads driver.so and, through driver.so's exported COsUsb, creates one
//   transport object in the service-monitor mode (2), starts its monitor,
//   reports the logged-in user to it, and stops and deletes it at the end.
//   The monitor then owns the service's lists folder: usb.list, the
//   per-model PnP lists, the .events records, "online".
// - When a model's ".filter" file in the filters folder changes (a client
//   paired a scanner, or removed it) it restarts the monitor, which reloads
//   the filters: the per-model PnP lists are deleted by the stop and written
//   again by the new monitor.
// - It answers a pairing: when a model's ".pifilterset" marker appears it
//   writes that model's ".pistatus" word (unless there is one already).
// - It keeps the model's ".inquiry" file (the scanner's settings).
// - For a network scanner it serves, it runs driver.so's HTTP event channel
//   (COsUsbHttp): registration, the long poll, each event written to the
//   model's ".events" file and the pressed button's program started.
//
// Usage: zpscannerservice <driver.so> <scenario> <trace>. The scenario's
// lines run at the start; the same commands come as lines on standard input
// while it runs. It ends at "stop" or at the end of its standard input, and
// on SIGTERM or SIGINT.
//
// Commands:
//   user <name> [<session id>]     a user logged in (default session id "1")
//   logout                         nobody is logged in
//   inquiry <model> <Key>=<value>...  writes filters/<model>.inquiry: a
//                                  "SystemStatus" object with these keys
//   pairing <model> <word>         the ".pistatus" word of the model's next
//                                  pairings (default "success")
//   restart                        restarts the monitor
//   http <address>:<port>          serves the network scanner there through
//                                  the HTTP event channel (one at a time)
// Trace (one line each): "start <filters folder>", "monitor start", "monitor
// stop", "http start <address> <0|1>", "http stop", "user <logged in> <session> <name>", "filter changed <file>",
// "wrote <file>", "pairing <file> <word>", "unbound <symbol>", "stop".
// Files are written under a temporary name and renamed into place.
#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "zps_driver.h"

namespace {

volatile sig_atomic_t s_blSignal = 0;
void OnSignal(int) { s_blSignal = 1; }

struct Service {
  ZpsProcs procs{};
  FILE* pfileTrace = nullptr;
  std::string strFilters;  // SHARED/zpscannerservice/filters
  alignas(16) unsigned char au8Object[64];  // the COsUsb (one pointer wide)
  bool blObject = false;
  alignas(16) unsigned char au8Http[64];  // the COsUsbHttp (one pointer wide)
  bool blHttp = false;
  char szFilterStatus[4096] = "";
  std::string strLoggedIn = "false", strSession = "", strUser = "";
  std::map<std::string, std::string> mapFilters;  // .filter name -> text at the last start
  std::map<std::string, std::string> mapPairing;  // model -> pistatus word
  bool blStop = false;
};

void Trace(Service& a_s, const char* a_szFormat, ...) __attribute__((format(printf, 2, 3)));
void Trace(Service& a_s, const char* a_szFormat, ...) {
  if (!a_s.pfileTrace) return;
  va_list va;
  va_start(va, a_szFormat);
  vfprintf(a_s.pfileTrace, a_szFormat, va);
  va_end(va);
  fputc('\n', a_s.pfileTrace);
  fflush(a_s.pfileTrace);
}

std::string ReadWhole(const std::string& a_strPath) {
  std::ifstream in(a_strPath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes a file under a temporary name and renames it into place.
bool WriteWhole(Service& a_s, const std::string& a_strPath, const std::string& a_strText) {
  const std::string strTemp = a_strPath + ".tmp" + std::to_string(getpid());
  FILE* pfile = fopen(strTemp.c_str(), "wb");
  if (!pfile) return false;
  const bool blWritten = fwrite(a_strText.data(), 1, a_strText.size(), pfile) == a_strText.size();
  if (fclose(pfile) != 0 || !blWritten || rename(strTemp.c_str(), a_strPath.c_str()) != 0) {
    unlink(strTemp.c_str());
    return false;
  }
  Trace(a_s, "wrote %s", a_strPath.c_str());
  return true;
}

bool EndsWith(const std::string& a_str, const char* a_szEnd) {
  const size_t n = strlen(a_szEnd);
  return a_str.size() >= n && a_str.compare(a_str.size() - n, n, a_szEnd) == 0;
}

// A model folder name: letters, digits, '_', '-', '.' (not leading).
bool PlainName(const std::string& a_str) {
  if (a_str.empty() || a_str[0] == '.' || a_str.size() > 63) return false;
  for (char c : a_str)
    if (!isalnum((unsigned char)c) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

Service* s_pservice = nullptr;
void Unbound(const char* a_szName) { Trace(*s_pservice, "unbound %s", a_szName); }

// The filter files of the folder, by name, with their texts.
std::map<std::string, std::string> FilterTexts(const std::string& a_strFolder) {
  std::map<std::string, std::string> m;
  if (DIR* pdir = opendir(a_strFolder.c_str())) {
    while (dirent* pent = readdir(pdir)) {
      const std::string strName = pent->d_name;
      if (EndsWith(strName, ".filter")) m[strName] = ReadWhole(a_strFolder + "/" + strName);
    }
    closedir(pdir);
  }
  return m;
}

ZPS_MEMBER_CALLS void TellUser(Service& a_s) {
  Trace(a_s, "user %s %s %s", a_s.strLoggedIn.c_str(), a_s.strSession.c_str(), a_s.strUser.c_str());
  if (a_s.blObject && a_s.procs.pfnUserChanged)
    a_s.procs.pfnUserChanged(a_s.au8Object, a_s.strLoggedIn.c_str(), a_s.strSession.c_str(), a_s.strUser.c_str());
  if (a_s.blHttp)
    a_s.procs.pfnHttpUserChanged(a_s.au8Http, a_s.strLoggedIn.c_str(), a_s.strSession.c_str(), a_s.strUser.c_str());
}

ZPS_MEMBER_CALLS void HttpStop(Service& a_s) {
  if (!a_s.blHttp) return;
  a_s.procs.pfnHttpMonitorStop(a_s.au8Http, true);
  a_s.procs.pfnHttpDestruct(a_s.au8Http);
  a_s.blHttp = false;
  Trace(a_s, "http stop");
}

// The event channel of the network scanner at an address ("host:port"; the
// address characters only).
ZPS_MEMBER_CALLS void HttpStart(Service& a_s, const std::string& a_strAddress) {
  if (!a_s.procs.pfnHttpConstruct || !a_s.procs.pfnHttpDestruct || !a_s.procs.pfnHttpMonitorStart ||
      !a_s.procs.pfnHttpMonitorStop || !a_s.procs.pfnHttpUserChanged) {
    Trace(a_s, "http unavailable");
    return;
  }
  for (char c : a_strAddress)
    if (!isalnum((unsigned char)c) && c != '.' && c != ':' && c != '-') return;
  HttpStop(a_s);
  char szPcid[64] = "";
  a_s.procs.pfnHttpConstruct(a_s.au8Http, 0xFFFFFFFFu, nullptr, nullptr, true, szPcid, sizeof(szPcid), false);
  a_s.blHttp = true;
  a_s.procs.pfnHttpUserChanged(a_s.au8Http, a_s.strLoggedIn.c_str(), a_s.strSession.c_str(), a_s.strUser.c_str());
  const std::string strList =
      "<devdevicelist><zpscannerservice>true</zpscannerservice><devicelist><device><group>models</group>"
      "<devicetype>adf</devicetype><ether><ipv4>" + a_strAddress + "</ipv4></ether></device></devicelist>"
      "</devdevicelist>";
  const bool blStarted = a_s.procs.pfnHttpMonitorStart(a_s.au8Http, strList.c_str(), true, nullptr);
  Trace(a_s, "http start %s %d", a_strAddress.c_str(), (int)blStarted);
}

ZPS_MEMBER_CALLS void MonitorStart(Service& a_s) {
  if (a_s.blObject) return;
  a_s.szFilterStatus[0] = 0;
  a_s.procs.pfnConstruct(a_s.au8Object, nullptr, nullptr, nullptr, nullptr, false, (EOSUSBMONITORMODE)2, nullptr,
                         nullptr, nullptr, nullptr, true, a_s.szFilterStatus, sizeof(a_s.szFilterStatus), false);
  a_s.blObject = true;
  if (a_s.procs.pfnMonitorStart) a_s.procs.pfnMonitorStart(a_s.au8Object, false);
  // What the filters were when the monitor loaded them: a rewrite by the
  // monitor itself is no change.
  a_s.mapFilters = FilterTexts(a_s.strFilters);
  Trace(a_s, "monitor start");
  if (a_s.strLoggedIn == "true") TellUser(a_s);
}

ZPS_MEMBER_CALLS void MonitorStop(Service& a_s) {
  if (!a_s.blObject) return;
  if (a_s.procs.pfnMonitorStop) a_s.procs.pfnMonitorStop(a_s.au8Object);
  a_s.procs.pfnDestruct(a_s.au8Object);
  a_s.blObject = false;
  Trace(a_s, "monitor stop");
}

// The inquiry file's text: the keys in the layout the channel writes.
std::string InquiryText(std::istringstream& a_fields) {
  std::string str = "{\n\t\"SystemStatus\": {\n", strPair, strKeys;
  bool blFirst = true;
  while (a_fields >> strPair) {
    const size_t eq = strPair.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string strValue;
    for (char c : strPair.substr(eq + 1)) {
      if (c == '"' || c == '\\') strValue += '\\';
      strValue += c;
    }
    str += std::string(blFirst ? "" : ",\n") + "\t\t\"" + strPair.substr(0, eq) + "\":\"" + strValue + "\"";
    blFirst = false;
  }
  return str + "\n\t}\n}";
}

void Command(Service& a_s, const std::string& a_strLine) {
  std::istringstream fields(a_strLine);
  std::string strKey;
  if (!(fields >> strKey) || strKey[0] == '#') return;
  if (strKey == "stop") {
    a_s.blStop = true;
  } else if (strKey == "user") {
    std::string strName, strSession = "1";
    fields >> strName >> strSession;
    a_s.strLoggedIn = "true";
    a_s.strUser = strName;
    a_s.strSession = strSession;
    TellUser(a_s);
  } else if (strKey == "logout") {
    a_s.strLoggedIn = "false";
    a_s.strUser.clear();
    TellUser(a_s);
  } else if (strKey == "inquiry") {
    std::string strModel;
    if (fields >> strModel && PlainName(strModel))
      WriteWhole(a_s, a_s.strFilters + "/" + strModel + ".inquiry", InquiryText(fields));
  } else if (strKey == "pairing") {
    std::string strModel, strWord;
    if (fields >> strModel >> strWord && PlainName(strModel)) a_s.mapPairing[strModel] = strWord;
  } else if (strKey == "http") {
    std::string strAddress;
    if (fields >> strAddress) HttpStart(a_s, strAddress);
  } else if (strKey == "restart") {
    MonitorStop(a_s);
    MonitorStart(a_s);
  } else {
    Trace(a_s, "unknown command %s", strKey.c_str());
  }
}

// A change in the filters folder: a changed .filter restarts the monitor; a
// new pairing marker is answered.
void FolderChanged(Service& a_s, const std::string& a_strName) {
  if (EndsWith(a_strName, ".filter")) {
    const std::map<std::string, std::string> mapNow = FilterTexts(a_s.strFilters);
    if (mapNow == a_s.mapFilters) return;
    Trace(a_s, "filter changed %s", a_strName.c_str());
    MonitorStop(a_s);
    MonitorStart(a_s);
  } else if (EndsWith(a_strName, ".pifilterset")) {
    const std::string strModel = a_strName.substr(0, a_strName.size() - strlen(".pifilterset"));
    const std::string strStatus = a_s.strFilters + "/" + strModel + ".pistatus";
    struct stat st;
    if (!PlainName(strModel) || stat((a_s.strFilters + "/" + a_strName).c_str(), &st) != 0 ||
        stat(strStatus.c_str(), &st) == 0)
      return;
    const auto it = a_s.mapPairing.find(strModel);
    const std::string strWord = it == a_s.mapPairing.end() ? "success" : it->second;
    if (WriteWhole(a_s, strStatus, strWord)) Trace(a_s, "pairing %s %s", strStatus.c_str(), strWord.c_str());
  }
}

int Run(Service& a_s, const char* a_szScenario) {
  const std::string strPcid = a_s.procs.pfnPcidPath() ? a_s.procs.pfnPcidPath() : "";
  const size_t slash = strPcid.rfind('/');
  if (slash == std::string::npos) {
    Trace(a_s, "no filters folder");
    return 1;
  }
  a_s.strFilters = strPcid.substr(0, slash);
  // The service's lists folder beside its filters folder (its event records
  // go there even before a monitor has made it).
  const std::string strLists = a_s.strFilters.substr(0, a_s.strFilters.rfind('/') + 1) + "lists";
  mkdir(strLists.c_str(), 0755);
  Trace(a_s, "start %s", a_s.strFilters.c_str());
  const int iNotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (iNotify < 0 ||
      inotify_add_watch(iNotify, a_s.strFilters.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE) < 0) {
    Trace(a_s, "no watch of %s", a_s.strFilters.c_str());
    if (iNotify >= 0) close(iNotify);
    return 1;
  }
  MonitorStart(a_s);
  std::ifstream scenario(a_szScenario);
  for (std::string strLine; !a_s.blStop && std::getline(scenario, strLine);) Command(a_s, strLine);
  std::string strIn;
  while (!a_s.blStop && !s_blSignal) {
    pollfd apoll[2] = {{STDIN_FILENO, POLLIN, 0}, {iNotify, POLLIN, 0}};
    if (poll(apoll, 2, 200) < 0 && errno != EINTR) break;
    if (apoll[1].revents & POLLIN) {
      alignas(inotify_event) char ach[8192];
      const ssize_t s = read(iNotify, ach, sizeof(ach));
      for (ssize_t at = 0; s > 0 && at < s;) {
        const inotify_event* pevent = (const inotify_event*)(ach + at);
        if (pevent->len) FolderChanged(a_s, pevent->name);
        at += (ssize_t)(sizeof(inotify_event) + pevent->len);
      }
    }
    if (apoll[0].revents & (POLLIN | POLLHUP)) {
      char ach[4096];
      const ssize_t s = read(STDIN_FILENO, ach, sizeof(ach));
      if (s <= 0) break;
      strIn.append(ach, (size_t)s);
      for (size_t eol; (eol = strIn.find('\n')) != std::string::npos;) {
        Command(a_s, strIn.substr(0, eol));
        strIn.erase(0, eol + 1);
      }
    }
  }
  close(iNotify);
  HttpStop(a_s);
  MonitorStop(a_s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: zpscannerservice <driver.so> <scenario> <trace>\n");
    return 2;
  }
  Service* ps = new Service();
  s_pservice = ps;
  ps->pfileTrace = fopen(argv[3], "a");
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  void* pvDriver = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  int iResult = 1;
  if (!pvDriver) {
    Trace(*ps, "dlopen failed %s", dlerror());
  } else if (ZpsBind(pvDriver, &ps->procs, Unbound)) {
    ps->procs.pfnProcessOpen(kZpsOpenTask, false);
    ps->procs.pfnServicesStart(nullptr);
    iResult = Run(*ps, argv[2]);
    ps->procs.pfnServicesStop();
  }
  Trace(*ps, "stop");
  if (ps->pfileTrace) fclose(ps->pfileTrace);
  // driver.so stays loaded to the end: its threads are gone, its static
  // objects go with the process.
  delete ps;
  return iResult;
}
