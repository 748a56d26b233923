// Load of a 10 MB JSON document (objects of strings, numbers, literals and
// nested arrays, with some two- and three-byte characters) with the JSON
// reader and with cJSON on the same text, with the C heap as the process
// has it (aim: at most 1.0x cJSON). Each is timed on the load alone and on
// the load and its release, in loads after the first (one process) and on
// the first load of a fresh process (the program runs itself once per
// iteration). Only the load, and the release, are timed (wall time, and
// processor time as the counter cpu_ms); between them each
// load is checked (a deep value of an early item and the number of the
// last one), or the case fails and the program exits 1. Run with
// --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_cosjson.h"
#include "os_cosmem.h"

extern char** environ;

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
bool s_blFailed = false;
int s_iItems = 0;

const std::string& Document() {
  static const std::string s_str = [] {
    std::string str = "{\"items\":[";
    str.reserve(11u * 1024 * 1024);
    int i = 0;
    for (; str.size() < 10u * 1024 * 1024; i++) {
      const std::string n = std::to_string(i);
      str += std::string(i ? "," : "") + "{\"id\":" + n + ",\"name\":\"item " + n +
             " caf\xc3\xa9 \xe2\x82\xac\",\"ok\":" + (i % 2 ? "true" : "false") +
             ",\"ratio\":" + std::to_string(i % 1000) + ".25,\"none\":null,\"tags\":[\"a\",\"b\",\"c" + n +
             "\"],\"nested\":{\"depth\":{\"value\":\"v" + n + "\"}}}";
    }
    s_iItems = i;
    return str + "]}";
  }();
  return s_str;
}

// What every load must give: item 7's deep value, and the last item's id.
bool OursRight(COsJson& a_json) {
  char sz[64];
  const std::string strLast = "items[" + std::to_string(s_iItems - 1) + "].id";
  return a_json.Get("items[7].nested.depth.value", sz, sizeof(sz), nullptr, false, nullptr) && !strcmp(sz, "v7") &&
         a_json.Get(strLast.c_str(), sz, sizeof(sz), nullptr, false, nullptr) &&
         std::to_string(s_iItems - 1) == sz;
}

bool CJsonRight(const cJSON* a_p) {
  const cJSON* pitems = a_p ? cJSON_GetObjectItem(a_p, "items") : nullptr;
  const cJSON* pitem = pitems ? cJSON_GetArrayItem(pitems, 7) : nullptr;
  const cJSON* pvalue =
      pitem ? cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(pitem, "nested"), "depth"), "value") : nullptr;
  const cJSON* plast = pitems ? cJSON_GetArrayItem(pitems, s_iItems - 1) : nullptr;
  const cJSON* pid = plast ? cJSON_GetObjectItem(plast, "id") : nullptr;
  return pvalue && cJSON_IsString(pvalue) && !strcmp(pvalue->valuestring, "v7") && pid && cJSON_IsNumber(pid) &&
         pid->valueint == s_iItems - 1;
}

// Wall and processor time (of this single-threaded process) in seconds.
struct Times {
  double dWall = 0, dCpu = 0;
  static Times Now() {
    struct timespec tsWall, tsCpu;
    clock_gettime(CLOCK_MONOTONIC, &tsWall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &tsCpu);
    return Times{(double)tsWall.tv_sec + tsWall.tv_nsec / 1e9, (double)tsCpu.tv_sec + tsCpu.tv_nsec / 1e9};
  }
  Times operator-(const Times& a_times) const { return Times{dWall - a_times.dWall, dCpu - a_times.dCpu}; }
  Times operator+(const Times& a_times) const { return Times{dWall + a_times.dWall, dCpu + a_times.dCpu}; }
};

// One load by a_szWho ("ours" or "cjson"): the times of the load, and of
// its release; false when the load is not the one meant.
bool TimeOneLoad(const std::string& a_strWho, Times* a_ptimesLoad, Times* a_ptimesFree) {
  const std::string& str = Document();
  if (a_strWho == "ours") {
    COsJson* pjson = new COsJson;
    uint32_t u32 = 0;
    const Times t0 = Times::Now();
    const bool blLoaded = pjson->Load(str.c_str(), &u32, false);
    const Times t1 = Times::Now();
    const bool blOk = blLoaded && OursRight(*pjson);
    const Times t2 = Times::Now();
    delete pjson;
    const Times t3 = Times::Now();
    *a_ptimesLoad = t1 - t0;
    *a_ptimesFree = t3 - t2;
    return blOk;
  }
  const Times t0 = Times::Now();
  cJSON* p = cJSON_Parse(str.c_str());
  const Times t1 = Times::Now();
  const bool blOk = CJsonRight(p);
  const Times t2 = Times::Now();
  cJSON_Delete(p);
  const Times t3 = Times::Now();
  *a_ptimesLoad = t1 - t0;
  *a_ptimesFree = t3 - t2;
  return blOk;
}

void Fail(benchmark::State& a_state, const char* a_sz) {
  fprintf(stderr, "%s\n", a_sz);
  a_state.SkipWithError(a_sz);
  s_blFailed = true;
}

// Loads after the first, in this process: the load alone, or the load and
// its release.
// The processor time of what was timed, in milliseconds a load.
void CountCpu(benchmark::State& a_state, double a_dCpu) {
  a_state.counters["cpu_ms"] = benchmark::Counter(a_dCpu * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_Later(benchmark::State& a_state, const char* a_szWho, bool a_blFree) {
  Times timesLoad, timesFree;
  if (!TimeOneLoad(a_szWho, &timesLoad, &timesFree)) return Fail(a_state, "the first load was not the one meant");
  double dCpu = 0;
  for (auto _ : a_state) {
    if (!TimeOneLoad(a_szWho, &timesLoad, &timesFree)) return Fail(a_state, "a load was not the one meant");
    const Times times = a_blFree ? timesLoad + timesFree : timesLoad;
    a_state.SetIterationTime(times.dWall);
    dCpu += times.dCpu;
  }
  CountCpu(a_state, dCpu);
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)Document().size());
}

// The first load of a fresh process: this program run with --first-load=WHO,
// which makes the document, loads it once and writes both times.
void BM_First(benchmark::State& a_state, const char* a_szWho, bool a_blFree) {
  const std::string strArg = std::string("--first-load=") + a_szWho;
  double dCpu = 0;
  for (auto _ : a_state) {
    int aiPipe[2];
    if (pipe(aiPipe) != 0) return Fail(a_state, "pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, aiPipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, aiPipe[0]);
    char szSelf[] = "/proc/self/exe";
    char* aszArgv[] = {szSelf, const_cast<char*>(strArg.c_str()), nullptr};
    pid_t pid = 0;
    const int iSpawn = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, aszArgv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(aiPipe[1]);
    char sz[128] = "";
    ssize_t n = 0;
    for (ssize_t r; (r = read(aiPipe[0], sz + n, sizeof(sz) - 1 - (size_t)n)) > 0;) n += r;
    close(aiPipe[0]);
    int iStatus = 0;
    if (iSpawn != 0 || waitpid(pid, &iStatus, 0) != pid || !WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
      return Fail(a_state, "the first load in a fresh process was not the one meant");
    Times timesLoad, timesFree;
    if (sscanf(sz, "%lf %lf %lf %lf", &timesLoad.dWall, &timesLoad.dCpu, &timesFree.dWall, &timesFree.dCpu) != 4)
      return Fail(a_state, "no times from the fresh process");
    const Times times = a_blFree ? timesLoad + timesFree : timesLoad;
    a_state.SetIterationTime(times.dWall);
    dCpu += times.dCpu;
  }
  CountCpu(a_state, dCpu);
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)Document().size());
}

#define JSON_BENCH(fn, name, ...) \
  BENCHMARK_CAPTURE(fn, name, __VA_ARGS__)->UseManualTime()->Unit(benchmark::kMillisecond)
JSON_BENCH(BM_Later, ours_load, "ours", false);
JSON_BENCH(BM_Later, cjson_load, "cjson", false);
JSON_BENCH(BM_Later, ours_load_free, "ours", true);
JSON_BENCH(BM_Later, cjson_load_free, "cjson", true);
JSON_BENCH(BM_First, ours_load, "ours", false)->Iterations(5);
JSON_BENCH(BM_First, cjson_load, "cjson", false)->Iterations(5);
JSON_BENCH(BM_First, ours_load_free, "ours", true)->Iterations(5);
JSON_BENCH(BM_First, cjson_load_free, "cjson", true)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && !strncmp(argv[1], "--first-load=", 13)) {
    Document();
    Times timesLoad, timesFree;
    if (!TimeOneLoad(argv[1] + 13, &timesLoad, &timesFree)) return 1;
    printf("%.9f %.9f %.9f %.9f\n", timesLoad.dWall, timesLoad.dCpu, timesFree.dWall, timesFree.dCpu);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return s_blFailed ? 1 : 0;
}
