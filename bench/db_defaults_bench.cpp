// The model default pass (FixDefaultAll) for the printing model SIMPRINT1
// and the simulated duplex model SIMDUPLEX1 of the shipped DBCONFIG, over a
// database in which every setting of the lookup table is present with its
// full value list (db_everysetting.h), with the services a session's
// database has (a configuration store and a locale, db_testdb.h), so that
// the pass computes the state the default-pass test pins
// (tests/database/data/defaults/everysetting.txt): every timed pass's state
// is compared with the pinned one, and a difference fails the case (and the
// program exits 1).
//
// BM_FixDefaultAllFirst/<model>: the first pass on a freshly loaded
// database, as a session runs it once the scanner is open, each in a fresh
// process (the bench runs itself with --first=<model> and reads the
// child's times), so nothing is warm; aim for the printing model: at most
// 3 ms of the thread's processor time (the case's time; wall_us the wall
// time, faults the page faults it took). BM_FixDefaultAllFreshDatabase/
// <model>: the same first pass of a freshly loaded database in a process
// that loaded one before (as a later session of a front end's process).
// BM_FixDefaultAllRepeated/<model>: repeated passes on one database.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bench_self.h"
#include "db_everysetting.h"
#include "db_statetext.h"
#include "db_testdb.h"
#include "os_coslog.h"
#include "testpaths.h"
#include "testsupport.h"

extern char** environ;

namespace {

double ThreadCpuUs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// The page faults the calling thread has taken so far.
long ThreadFaults() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  return ru.ru_minflt + ru.ru_majflt;
}

// The pinned state after a_szModel's first or repeated pass.
std::string PinnedState(const char* a_szModel, bool a_blFirst) {
  static const std::string s_str =
      testsupport::ReadFile(std::string(testsupport::SourceDir()) + "/tests/database/data/defaults/everysetting.txt");
  const std::string strHead = std::string(a_szModel) + (a_blFirst ? ", first pass\n" : ", repeated pass\n");
  const size_t sizetFrom = s_str.find(strHead);
  if (sizetFrom == std::string::npos) return "";
  const size_t sizetBody = sizetFrom + strHead.size();
  const size_t sizetEnd = s_str.find(" pass\n", sizetBody);
  return s_str.substr(sizetBody, sizetEnd == std::string::npos ? std::string::npos
                                                                : s_str.rfind('\n', sizetEnd) + 1 - sizetBody);
}

// Whether the database's state is the pinned one; else says where it parts.
bool IsPinnedState(const char* a_szModel, bool a_blFirst) {
  const std::string strPinned = PinnedState(a_szModel, a_blFirst), strState = DbStateText();
  if (!strPinned.empty() && strState == strPinned) return true;
  size_t sizet = 0;
  while (sizet < strPinned.size() && sizet < strState.size() && strPinned[sizet] == strState[sizet]) sizet++;
  const size_t sizetLine = strState.rfind('\n', sizet) + 1;
  fprintf(stderr, "%s, %s pass: the state is not the pinned one from <%s>\n", a_szModel,
          a_blFirst ? "first" : "repeated", strState.substr(sizetLine, strState.find('\n', sizet) - sizetLine).c_str());
  return false;
}

// A database of a_szModel with every setting present, loaded as a session
// loads it; false when the model cannot be read. The log has begun, as a
// session's has when its scanner opens (a log's first line writes its
// header, which reads the versions of the installed files).
bool LoadEverySetting(DbTestDatabase& a_db, const char* a_szModel) {
  if (a_db.LoadStatus() != OS_STS_SUCCESS || !EverySettingLoadModel(a_db.Db(), testsupport::DriverSo(), a_szModel))
    return false;
  EverySettingMakePresent();
  OSLOG(OS_LOG_ERROR, "bench: %s loaded", a_szModel);
  return true;
}

// The child's part: the first pass of a freshly loaded database of
// a_szModel; writes its wall and thread processor time (us) and the page
// faults it took to stdout. The labels are loaded before, as a session's
// open loads them before its scanner opens (the process's first read of
// the labels entry is the open's, not the pass's).
int RunFirstPass(const char* a_szModel) {
  DbTestDatabase db(0, true);
  if (!LoadEverySetting(db, a_szModel) || db->UpdateLabels() != OS_STS_SUCCESS) return 2;
  const long lFaults = ThreadFaults();
  const auto start = std::chrono::steady_clock::now();
  const double dCpu = ThreadCpuUs();
  db->FixDefaultAll();
  const double dCpuUs = ThreadCpuUs() - dCpu;
  const double dWallUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  const long lFaultsPass = ThreadFaults() - lFaults;
  if (!IsPinnedState(a_szModel, true)) return 1;
  printf("%.3f %.3f %ld\n", dWallUs, dCpuUs, lFaultsPass);
  return 0;
}

bool s_blFailed = false;

void Fail(benchmark::State& a_state, const std::string& a_str) {
  fprintf(stderr, "%s\n", a_str.c_str());
  a_state.SkipWithError(a_str.c_str());
  s_blFailed = true;
}

// Runs this program with --first=<model>; its wall and processor time (us)
// and page faults.
bool SpawnFirstPass(const char* a_szModel, double* a_pdWallUs, double* a_pdCpuUs, double* a_pdFaults) {
  std::string strOut;
  return RunSelf(std::string("--first=") + a_szModel, &strOut) &&
         sscanf(strOut.c_str(), "%lf %lf %lf", a_pdWallUs, a_pdCpuUs, a_pdFaults) == 3;
}

// Aim for the printing model: at most 3 ms.
void BM_FixDefaultAllFirst(benchmark::State& a_state, const char* a_szModel) {
  double dWallSum = 0, dFaultsSum = 0;
  for (auto _ : a_state) {
    double dWallUs = 0, dCpuUs = 0, dFaults = 0;
    if (!SpawnFirstPass(a_szModel, &dWallUs, &dCpuUs, &dFaults)) {
      Fail(a_state, std::string("the first pass of ") + a_szModel + " failed or left another state");
      break;
    }
    a_state.SetIterationTime(dCpuUs / 1e6);
    dWallSum += dWallUs;
    dFaultsSum += dFaults;
  }
  const double dIterations = a_state.iterations() ? (double)a_state.iterations() : 1;
  a_state.counters["wall_us"] = dWallSum / dIterations;
  a_state.counters["faults"] = dFaultsSum / dIterations;
}
BENCHMARK_CAPTURE(BM_FixDefaultAllFirst, SimPrint1, "SIMPRINT1")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FixDefaultAllFirst, SimDuplex1, "SIMDUPLEX1")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The first pass of a fresh database in this process (a database loaded
// before it, as a session's open follows an earlier one).
void BM_FixDefaultAllFreshDatabase(benchmark::State& a_state, const char* a_szModel) {
  for (auto _ : a_state) {
    a_state.PauseTiming();
    {
      DbTestDatabase db(0, true);
      if (!LoadEverySetting(db, a_szModel)) {
        Fail(a_state, std::string("cannot load ") + a_szModel);
        break;
      }
      const double dCpu = ThreadCpuUs();
      db->FixDefaultAll();
      a_state.SetIterationTime((ThreadCpuUs() - dCpu) / 1e6);
      if (!IsPinnedState(a_szModel, true)) {
        Fail(a_state, std::string("the first pass of ") + a_szModel + " left another state");
        break;
      }
    }
    a_state.ResumeTiming();
  }
}
// A fresh database's load costs far more than its pass: a fixed count.
BENCHMARK_CAPTURE(BM_FixDefaultAllFreshDatabase, SimPrint1, "SIMPRINT1")
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FixDefaultAllFreshDatabase, SimDuplex1, "SIMDUPLEX1")
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

void BM_FixDefaultAllRepeated(benchmark::State& a_state, const char* a_szModel) {
  DbTestDatabase db(0, true);
  if (!LoadEverySetting(db, a_szModel)) {
    Fail(a_state, std::string("cannot load ") + a_szModel);
    return;
  }
  db->FixDefaultAll();
  for (auto _ : a_state) db->FixDefaultAll();
  if (!IsPinnedState(a_szModel, false)) Fail(a_state, std::string("the repeated pass of ") + a_szModel + " left another state");
}
BENCHMARK_CAPTURE(BM_FixDefaultAllRepeated, SimPrint1, "SIMPRINT1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FixDefaultAllRepeated, SimDuplex1, "SIMDUPLEX1")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strncmp(argv[1], "--first=", 8) == 0) return RunFirstPass(argv[1] + 8);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return s_blFailed ? 1 : 0;
}
