// drv_entry_helper: loads a driver library and sends its entry points one
// task after another, each step one argument:
//   D:TASK  DriverEntry     A:TASK  DataEntry
//   V:TASK  DeviceEvent     L:TASK  LogCollector
//   B:TASK  DbcEntry
//   D0 A0 V0 L0             the entry point with a null task
//   OWNNET                  moves the process into a network namespace of its
//                           own with its loopback up (as root; first, before
//                           any entry step), so that no other process holds or
//                           serves a port it dials: "own", or "shared" when it
//                           could not
//   CONNECT:PORT            connects to 127.0.0.1:PORT and says whether it could
//                           (tried until it could, at most 30 s against a hang)
//   CONNECTNOW:PORT         the same, one try
//   UNTIL:TEXT|STEP         repeats the entry step STEP (D:TASK ...) until its
//                           reply holds TEXT (events of a device thread land
//                           meanwhile), for at most 120 s against a hang;
//                           prints the last reply
//   UNTILNOT:TEXT|STEP      repeats the entry step STEP until its reply does
//                           not hold TEXT (a getoutput past "noimageready", a
//                           diagnostic collection's progress), for at most
//                           120 s against a hang (a collection took over 30 s
//                           on a loaded machine); prints the last reply
//   UNTIL:PATH=TEXT         waits until the file holds TEXT (polled, at most
//                           60 s against a hang); says whether it came
//   UNTILCOUNT:N:PATH=TEXT  the same until the file holds TEXT N times (a
//                           program's Nth start in a trace all its starts add to)
//   WRITE:PATH=TEXT         replaces a file whole (a scanner's scenario
//                           mid-session)
//   KILL:PID                ends that process at once (SIGKILL): a network
//                           scanner that dies; says "killed" once it is gone
//   USBPLUG:N:0|1:PATH      unplugs (0) or plugs in again (1) the N-th device
//                           of the stand-in USB library loaded from PATH
//   MS:STEP                 runs the entry step STEP (D:TASK ...) and prints
//                           "ms=<milliseconds it took> " before its reply
//   WAITLINE                says "waiting", then waits for a line on standard
//                           input (at most 60 s): a start barrier of several
//                           processes
//   VTHREADS:N:TASK         N threads send DeviceEvent the task 20 times each
//                           at once; the reply says how many answers were not
//                           the one of the first call
//   TASKS                   the number of threads of the process
//   EXIT                    says "exiting" and ends the process at once
//                           (_exit), as a host that dies: nothing is stopped,
//                           closed or reaped
//   CHILDREN                the child processes of this process, one
//                           "PID STATE" line each (state as /proc has it,
//                           Z for one not reaped), or "none"
//   IMAGEEND:N              DriverEntry an imageend naming the imagefilename
//                           (CDATA unwrapped) of the reply of step N (the
//                           first step is 0); "no image" when it has none
//   ONLINE, THREADS, CHURN, FLAP, RSS, DATATHREADS
//                           DriverEntry (DataEntry) from several threads (drv_entry_threads.h)
//   POLLCLOSE, SCANCLOSE, OPENRACE
//                           DriverEntry closed or first opened while other
//                           threads call it (drv_entry_lifetimes.h)
// Each step prints "reply N LENGTH" on a line of its own and then the reply
// text (or "(null)") and a newline, so replies with newlines are read back
// whole.
//   drv_entry_helper DRIVER.so STEP...
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "drv_entry_lifetimes.h"
#include "drv_entry_threads.h"

namespace {

typedef const char* (*EntryFunction)(const char*);

bool ConnectsOnce(int a_iPort) {
  int iSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (iSocket < 0) return false;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons((uint16_t)a_iPort);
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool bl = connect(iSocket, (sockaddr*)&sin, sizeof(sin)) == 0;
  close(iSocket);
  return bl;
}

bool Connects(int a_iPort) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    if (ConnectsOnce(a_iPort)) return true;
    usleep(20 * 1000);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// A network namespace of the process's own, its loopback up; false when the
// process may not make one (not root).
bool OwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  const int iSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (iSocket < 0) return false;
  ifreq ifr{};
  strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool bl = ioctl(iSocket, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags = (short)(ifr.ifr_flags | IFF_UP);
  bl = bl && ioctl(iSocket, SIOCSIFFLAGS, &ifr) == 0;
  close(iSocket);
  return bl;
}

// How many times the text is in the string (not overlapping).
int CountOf(const std::string& a_str, const std::string& a_strText) {
  int iCount = 0;
  for (size_t at = a_str.find(a_strText); at != std::string::npos; at = a_str.find(a_strText, at + a_strText.size()))
    iCount++;
  return iCount;
}

// Polls the file until it holds the text the given number of times; false
// after 60 s.
bool FileHolds(const std::string& a_strPath, const std::string& a_strText, int a_iTimes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    std::ifstream in(a_strPath, std::ios::binary);
    const std::string str((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (CountOf(str, a_strText) >= a_iTimes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Ends a process at once; true once it no longer runs (the test that
// started it reaps it).
bool Kill(pid_t a_pid) {
  if (a_pid <= 0 || kill(a_pid, SIGKILL) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    // A killed child of another process stays a zombie until reaped: gone
    // for a scanner's purposes.
    std::ifstream in("/proc/" + std::to_string(a_pid) + "/stat");
    std::string strStat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t sizetClose = strStat.rfind(')');
    if (sizetClose == std::string::npos || strStat.compare(sizetClose + 1, 3, " Z ") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// "N:0|1:PATH": the stand-in USB library already loaded from PATH unplugs or
// plugs in its N-th device.
bool UsbPlug(const std::string& a_strArgs) {
  const size_t sizetFirst = a_strArgs.find(':'), sizetSecond = a_strArgs.find(':', sizetFirst + 1);
  if (sizetFirst == std::string::npos || sizetSecond == std::string::npos) return false;
  void* pvUsb = dlopen(a_strArgs.c_str() + sizetSecond + 1, RTLD_NOW | RTLD_NOLOAD);
  if (!pvUsb) return false;
  typedef int32_t (*PfnPlug)(uint64_t, int32_t);
  PfnPlug pfn = (PfnPlug)dlsym(pvUsb, "openusb_standin_plug");
  const bool bl = pfn && pfn((uint64_t)atoll(a_strArgs.c_str()), atoi(a_strArgs.c_str() + sizetFirst + 1)) == 0;
  dlclose(pvUsb);
  return bl;
}

// The entry point that a step (D:TASK, A0, ...) calls, or null.
EntryFunction EntryOf(void* a_pvLibrary, const std::string& a_strStep) {
  const struct {
    char cStep;
    const char* szName;
  } aentry[] = {{'D', "DriverEntry"}, {'A', "DataEntry"}, {'V', "DeviceEvent"}, {'L', "LogCollector"},
                   {'B', "DbcEntry"}};
  for (const auto& e : aentry)
    if (a_strStep.size() >= 2 && a_strStep[0] == e.cStep) return (EntryFunction)dlsym(a_pvLibrary, e.szName);
  return nullptr;
}

const char* Call(EntryFunction a_pfn, const std::string& a_strStep) {
  return a_pfn(a_strStep[1] == '0' ? nullptr : a_strStep.c_str() + 2);
}

// The child processes of this process: "PID STATE" lines, or "none".
std::string Children() {
  std::string str;
  DIR* pdir = opendir("/proc");
  if (!pdir) return "no /proc";
  while (dirent* pdirent = readdir(pdir)) {
    if (pdirent->d_name[0] < '1' || pdirent->d_name[0] > '9') continue;
    // A process may end between the listing and the read (the read then
    // fails with ESRCH, which a stream would throw from): it is no child.
    std::string strStat;
    const int fd = open((std::string("/proc/") + pdirent->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char ach[512];
    const ssize_t n = read(fd, ach, sizeof(ach) - 1);
    close(fd);
    if (n <= 0) continue;
    strStat.assign(ach, (size_t)n);
    // After the name in parentheses: the state, then the parent's id.
    const size_t sizetClose = strStat.rfind(')');
    char chState = 0;
    long lParent = 0;
    if (sizetClose == std::string::npos || sscanf(strStat.c_str() + sizetClose + 1, " %c %ld", &chState, &lParent) != 2)
      continue;
    if (lParent == (long)getpid()) str += std::string(pdirent->d_name) + " " + chState + "\n";
  }
  closedir(pdir);
  return str.empty() ? "none" : str;
}

// Every reply printed, by its step number.
std::vector<std::string> s_vecReplies;

void Print(int a_iStep, const char* a_sz) {
  const char* sz = a_sz ? a_sz : "(null)";
  if ((int)s_vecReplies.size() <= a_iStep) s_vecReplies.resize((size_t)a_iStep + 1);
  s_vecReplies[(size_t)a_iStep] = sz;
  printf("reply %d %zu\n%s\n", a_iStep, strlen(sz), sz);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* pvLibrary = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!pvLibrary) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  for (int i = 2; i < argc; i++) {
    const std::string strStep = argv[i];
    if (strStep == "OWNNET") {
      Print(i - 1, OwnNetwork() ? "own" : "shared");
      continue;
    }
    if (strStep.rfind("CONNECT:", 0) == 0) {
      Print(i - 1, Connects(atoi(strStep.c_str() + 8)) ? "connected" : "refused");
      continue;
    }
    if (strStep.rfind("CONNECTNOW:", 0) == 0) {
      Print(i - 1, ConnectsOnce(atoi(strStep.c_str() + 11)) ? "connected" : "refused");
      continue;
    }
    const bool blUntilNot = strStep.rfind("UNTILNOT:", 0) == 0;
    if ((blUntilNot || strStep.rfind("UNTIL:", 0) == 0) && strStep.find('|') != std::string::npos) {
      const size_t sizetBar = strStep.find('|'), sizetText = blUntilNot ? 9 : 6;
      const std::string strText = strStep.substr(sizetText, sizetBar - sizetText);
      const std::string strEntryStep = strStep.substr(sizetBar + 1);
      EntryFunction pfn = EntryOf(pvLibrary, strEntryStep);
      if (!pfn) return 3;
      const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      std::string strReply;
      for (;;) {
        const char* sz = Call(pfn, strEntryStep);
        strReply = sz ? sz : "(null)";
        if ((strReply.find(strText) != std::string::npos) != blUntilNot || std::chrono::steady_clock::now() > tpEnd)
          break;
        usleep(10 * 1000);
      }
      Print(i - 1, strReply.c_str());
      continue;
    }
    if (strStep.rfind("UNTIL:", 0) == 0 && strStep.find('=') != std::string::npos) {
      const size_t sizetEq = strStep.find('=');
      Print(i - 1, FileHolds(strStep.substr(6, sizetEq - 6), strStep.substr(sizetEq + 1), 1) ? "found" : "not found");
      continue;
    }
    if (strStep.rfind("UNTILCOUNT:", 0) == 0 && strStep.find('=') != std::string::npos) {
      const size_t sizetColon = strStep.find(':', 11), sizetEq = strStep.find('=');
      if (sizetColon == std::string::npos || sizetColon > sizetEq) return 3;
      const std::string strPath = strStep.substr(sizetColon + 1, sizetEq - sizetColon - 1);
      const int iTimes = atoi(strStep.c_str() + 11);
      Print(i - 1, FileHolds(strPath, strStep.substr(sizetEq + 1), iTimes) ? "found" : "not found");
      continue;
    }
    if (strStep.rfind("WRITE:", 0) == 0 && strStep.find('=') != std::string::npos) {
      // Replaced whole: a reader never sees half of it, nor the same text twice.
      const size_t sizetEq = strStep.find('=');
      const std::string strPath = strStep.substr(6, sizetEq - 6);
      const std::string strTemp = strPath + ".new";
      FILE* pfile = fopen(strTemp.c_str(), "w");
      bool blOk = pfile && fputs(strStep.c_str() + sizetEq + 1, pfile) >= 0;
      if (pfile) blOk = fclose(pfile) == 0 && blOk;
      blOk = blOk && rename(strTemp.c_str(), strPath.c_str()) == 0;
      Print(i - 1, blOk ? "written" : "not written");
      continue;
    }
    if (strStep.rfind("KILL:", 0) == 0) {
      Print(i - 1, Kill((pid_t)atol(strStep.c_str() + 5)) ? "killed" : "not killed");
      continue;
    }
    if (strStep.rfind("USBPLUG:", 0) == 0) {
      Print(i - 1, UsbPlug(strStep.substr(8)) ? "plugged" : "not plugged");
      continue;
    }
    if (strStep.rfind("MS:", 0) == 0) {
      const std::string strEntryStep = strStep.substr(3);
      EntryFunction pfn = EntryOf(pvLibrary, strEntryStep);
      if (!pfn) return 3;
      const auto tpStart = std::chrono::steady_clock::now();
      const char* sz = Call(pfn, strEntryStep);
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tpStart).count();
      Print(i - 1, ("ms=" + std::to_string(ms) + " " + (sz ? sz : "(null)")).c_str());
      continue;
    }
    if (strStep.rfind("IMAGEEND:", 0) == 0) {
      const size_t sizetStep = (size_t)atoi(strStep.c_str() + 9) + 1;
      std::string strName = sizetStep < s_vecReplies.size() ? s_vecReplies[sizetStep] : "";
      const size_t sizetAt = strName.find("<imagefilename>");
      const size_t sizetEnd = strName.find("</imagefilename>");
      strName = sizetAt == std::string::npos || sizetEnd == std::string::npos
                    ? ""
                    : strName.substr(sizetAt + 15, sizetEnd - sizetAt - 15);
      if (strName.rfind("<![CDATA[", 0) == 0 && strName.size() >= 12) strName = strName.substr(9, strName.size() - 12);
      // A reply without an image (a status) has nothing to end.
      if (strName.empty()) {
        Print(i - 1, "no image");
        continue;
      }
      const std::string strTask = "D:<task id='00000000000000000077' reply='00000000000000000000'><imageend>"
                                  "<imagefilename>" + strName + "</imagefilename></imageend></task>";
      EntryFunction pfn = EntryOf(pvLibrary, strTask);
      if (!pfn) return 3;
      Print(i - 1, Call(pfn, strTask));
      continue;
    }
    if (strStep == "TASKS") {
      int iTasks = 0;
      if (DIR* pdir = opendir("/proc/self/task")) {
        while (dirent* pdirent = readdir(pdir))
          if (pdirent->d_name[0] != '.') iTasks++;
        closedir(pdir);
      }
      Print(i - 1, std::to_string(iTasks).c_str());
      continue;
    }
    if (strStep == "EXIT") {
      Print(i - 1, "exiting");
      _exit(0);
    }
    if (strStep == "CHILDREN") {
      Print(i - 1, Children().c_str());
      continue;
    }
    if (strStep == "WAITLINE") {
      Print(i - 1, "waiting");
      struct pollfd pfd = {0, POLLIN, 0};
      char ch = 0;
      while (poll(&pfd, 1, 60000) > 0 && read(0, &ch, 1) == 1 && ch != '\n') {
      }
      continue;
    }
    if (strStep.rfind("VTHREADS:", 0) == 0) {
      EntryFunction pfn = (EntryFunction)dlsym(pvLibrary, "DeviceEvent");
      const int iThreads = atoi(strStep.c_str() + 9);
      const char* szTask = strchr(strStep.c_str() + 9, ':');
      if (!pfn || !szTask) return 3;
      szTask++;
      const char* szFirst = pfn(szTask);
      const std::string strFirst = szFirst ? szFirst : "(null)";
      std::vector<int> aiOther((size_t)iThreads, 0);
      std::vector<std::thread> threads;
      for (int t = 0; t < iThreads; t++)
        threads.emplace_back([&, t] {
          for (int n = 0; n < 20; n++) {
            // Every call's reply is read before the next call on this thread.
            const char* sz = pfn(szTask);
            if (!sz || strstr(sz, "<status>success</status>") == nullptr) aiOther[(size_t)t]++;
          }
        });
      for (std::thread& t : threads) t.join();
      int iOther = 0;
      for (int i : aiOther) iOther += i;
      Print(i - 1, (std::to_string(iOther) + " other, first " + strFirst).c_str());
      continue;
    }
    std::string strAnswer;
    if (drvthreads::Step(strStep, (EntryFunction)dlsym(pvLibrary, "DriverEntry"),
                         (EntryFunction)dlsym(pvLibrary, "DataEntry"), &strAnswer) ||
        drvlifetimes::Step(strStep, (EntryFunction)dlsym(pvLibrary, "DriverEntry"), &strAnswer)) {
      Print(i - 1, strAnswer.c_str());
      continue;
    }
    EntryFunction pfn = EntryOf(pvLibrary, strStep);
    if (!pfn) return 3;
    Print(i - 1, Call(pfn, strStep));
  }
  return 0;
}
