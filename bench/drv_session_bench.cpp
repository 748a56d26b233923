// A driver session through the DriverEntry of the built driver.so, loaded
// from a model's lib folder below a temporary root with the simulated
// scanner beside it, as a front end loads it. A process opens one session
// only (the services start once), so the open is timed once, as the first
// thing, and reported as a counter; the cycles that repeat are sessionbegin
// to sessionend within that open, one get, one set and one setmany.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>

#include "drv_siminstall.h"

namespace {

const char kOpen[] =
    "<task id='00000000000000000001' reply='00000000000000000000'>"
    "<interfaceopen><callername>bench</callername></interfaceopen></task>";
const char kBegin[] = "<task id='00000000000000000002' reply='00000000000000000000'><sessionbegin></sessionbegin></task>";
const char kEnd[] = "<task id='00000000000000000003' reply='00000000000000000000'><sessionend></sessionend></task>";
const char kGet[] = "<task id='00000000000000000004' reply='00000000000000000000'><get><id>imageformat</id></get></task>";

std::string s_strTop;
double s_dOpenMs = -1;
double s_dOpenCpuMs = -1;

// The process's CPU time (all threads) in milliseconds.
double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
DrvEntryProc s_pfnDriverEntry;

const char* DriverEntry(const char* a_szTask) { return s_pfnDriverEntry(a_szTask); }

void RemoveTop() { DrvRemoveTree(s_strTop); }

std::string Status(const char* a_szReply) {
  const char* sz = a_szReply ? strstr(a_szReply, "<status>") : nullptr;
  if (!sz) return "";
  sz += 8;
  const char* szEnd = strchr(sz, '<');
  return std::string(sz, szEnd ? (size_t)(szEnd - sz) : strlen(sz));
}

// Installs the scanner and opens the session once; false when it cannot.
bool Session() {
  static const bool s_bl = [] {
    std::string strTemplate = "/tmp/qvmsessionbench.XXXXXX";
    if (!mkdtemp(&strTemplate[0])) return false;
    s_strTop = strTemplate;
    if (!getenv("QVM_BENCH_KEEP")) atexit(RemoveTop);
    s_pfnDriverEntry = DrvLoadInstalledDriver(s_strTop, QVM_DRIVER_SO, QVM_PEER_SIMSCANNER);
    if (!s_pfnDriverEntry) return false;
    const auto start = std::chrono::steady_clock::now();
    const double dCpu = CpuMs();
    const char* szOpen = DriverEntry(kOpen);
    const bool blOpen = Status(szOpen) == "success";
    if (!blOpen) fprintf(stderr, "open: %s\n", szOpen ? szOpen : "(null)");
    s_dOpenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    s_dOpenCpuMs = CpuMs() - dCpu;
    return blOpen;
  }();
  return s_bl;
}

void BM_SessionBeginEnd(benchmark::State& a_state) {
  if (!Session()) {
    a_state.SkipWithError("no session");
    return;
  }
  for (auto _ : a_state) {
    if (Status(DriverEntry(kBegin)) != "success" || Status(DriverEntry(kEnd)) != "success") {
      a_state.SkipWithError("begin or end failed");
      break;
    }
  }
  a_state.counters["open_ms"] = s_dOpenMs;
  a_state.counters["open_cpu_ms"] = s_dOpenCpuMs;
}
BENCHMARK(BM_SessionBeginEnd)->Unit(benchmark::kMillisecond);

// One get in a begun session; the reply's status word is reported, since
// the off-line gate answers before any setting is read.
void BM_GetOneSetting(benchmark::State& a_state) {
  if (!Session() || Status(DriverEntry(kBegin)) != "success") {
    a_state.SkipWithError("no session");
    return;
  }
  std::string strStatus;
  for (auto _ : a_state) {
    const char* sz = DriverEntry(kGet);
    benchmark::DoNotOptimize(sz);
    strStatus = Status(sz);
  }
  DriverEntry(kEnd);
  a_state.SetLabel("status " + strStatus);
}
BENCHMARK(BM_GetOneSetting)->Unit(benchmark::kMicrosecond);

// A set of one setting (its fix pass included), alternating two values so
// that every set changes the setting; aim: median at most 50 us.
void BM_SetOneSetting(benchmark::State& a_state) {
  if (!Session() || Status(DriverEntry(kBegin)) != "success") {
    a_state.SkipWithError("no session");
    return;
  }
  const std::string astrTask[2] = {
      "<task id='00000000000000000005' reply='00000000000000000000'><set><id>contrast</id>"
      "<valuecurrent>10</valuecurrent></set></task>",
      "<task id='00000000000000000005' reply='00000000000000000000'><set><id>contrast</id>"
      "<valuecurrent>20</valuecurrent></set></task>"};
  std::string strStatus;
  size_t i = 0;
  for (auto _ : a_state) {
    const char* sz = DriverEntry(astrTask[i++ & 1].c_str());
    benchmark::DoNotOptimize(sz);
    strStatus = Status(sz);
  }
  DriverEntry(kEnd);
  a_state.SetLabel("status " + strStatus);
}
BENCHMARK(BM_SetOneSetting)->Unit(benchmark::kMicrosecond);

// A setmany of 10 sets, as one transaction (a store of an unchanged value
// counts as a change while it runs); aim: median at most 500 us.
void BM_SetmanyTenSets(benchmark::State& a_state) {
  if (!Session() || Status(DriverEntry(kBegin)) != "success") {
    a_state.SkipWithError("no session");
    return;
  }
  std::string strTask = "<task id='00000000000000000006' reply='00000000000000000000'><setmany>";
  for (const char* szId : {"contrast", "colorbrightness", "colorsharpen", "colorbalancered", "colorbalancegreen",
                           "colorbalanceblue", "backgroundadjustaggressiveness", "blankimagesize",
                           "colorbalanceautomaticaggressiveness", "dualstackinglength1"})
    strTask += std::string("<set><id>") + szId + "</id><valuecurrent>0</valuecurrent></set>";
  strTask += "</setmany></task>";
  std::string strStatus;
  for (auto _ : a_state) {
    const char* sz = DriverEntry(strTask.c_str());
    benchmark::DoNotOptimize(sz);
    strStatus = Status(sz);
  }
  DriverEntry(kEnd);
  a_state.SetLabel("status " + strStatus);
}
BENCHMARK(BM_SetmanyTenSets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
