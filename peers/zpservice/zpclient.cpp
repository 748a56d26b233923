// zpclient.cpp: an event client of the scanner service, as a model's driver
// is one: it loads driver.so, creates a COsUsb in the event-client mode (3)
// with the model's device configuration (its device library's DEVICECONFIG)
// and a callback, starts its monitor, and writes every callback text it is
// handed as one line (line feeds as "\n", tabs as "\t") to its trace and to
// its standard output. It ends at the end of its standard input, or on
// SIGTERM or SIGINT.
//
// Usage: zpclient <driver.so> <device.so> <trace>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "zps_driver.h"

namespace {

volatile sig_atomic_t s_blSignal = 0;
void OnSignal(int) { s_blSignal = 1; }

std::mutex s_mutex;
FILE* s_pfileTrace = nullptr;

void Line(const std::string& a_str) {
  std::lock_guard<std::mutex> lock(s_mutex);
  printf("%s\n", a_str.c_str());
  fflush(stdout);
  if (!s_pfileTrace) return;
  fprintf(s_pfileTrace, "%s\n", a_str.c_str());
  fflush(s_pfileTrace);
}

void Unbound(const char* a_szName) { Line(std::string("unbound ") + a_szName); }

// The callback of the monitor (its watchers' threads).
int Callback(const char* a_szText, void*) {
  std::string str = "callback ";
  for (const char* p = a_szText ? a_szText : ""; *p; p++) {
    if (*p == '\n')
      str += "\\n";
    else if (*p == '\t')
      str += "\\t";
    else if (*p == '\r')
      str += "\\r";
    else
      str += *p;
  }
  Line(str);
  return 0;
}

ZPS_MEMBER_CALLS int Run(const ZpsProcs& a_procs, const char* a_szDevice) {
  // The text belongs to driver.so's memory manager, which is not exported:
  // it is kept for the program's life.
  const char* szConfig = a_procs.pfnDeviceConfig(a_szDevice, false);
  alignas(16) unsigned char au8Object[64];  // the COsUsb (one pointer wide)
  char szBuffer[4096] = "";
  a_procs.pfnConstruct(au8Object, nullptr, nullptr, nullptr, nullptr, false, (EOSUSBMONITORMODE)3, szConfig, nullptr,
                       Callback, nullptr, false, szBuffer, sizeof(szBuffer), false);
  if (a_procs.pfnMonitorStart) a_procs.pfnMonitorStart(au8Object, false);
  Line("monitor start");
  while (!s_blSignal) {
    pollfd pfd = {STDIN_FILENO, POLLIN, 0};
    if (poll(&pfd, 1, 200) < 0 && errno != EINTR) break;
    if (!(pfd.revents & (POLLIN | POLLHUP))) continue;
    char ach[256];
    if (read(STDIN_FILENO, ach, sizeof(ach)) <= 0) break;
  }
  if (a_procs.pfnMonitorStop) a_procs.pfnMonitorStop(au8Object);
  a_procs.pfnDestruct(au8Object);
  Line("monitor stop");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: zpclient <driver.so> <device.so> <trace>\n");
    return 2;
  }
  s_pfileTrace = fopen(argv[3], "a");
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  void* pvDriver = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  ZpsProcs procs{};
  int iResult = 1;
  if (!pvDriver) {
    Line(std::string("dlopen failed ") + dlerror());
  } else if (ZpsBind(pvDriver, &procs, Unbound)) {
    procs.pfnProcessOpen(kZpsOpenTask, false);
    procs.pfnServicesStart(nullptr);
    iResult = Run(procs, argv[2]);
    procs.pfnServicesStop();
  }
  if (s_pfileTrace) fclose(s_pfileTrace);
  return iResult;
}
