// TWAIN Direct tasks: reading and processing a task of one stream, two
// pixel formats and 20 attributes on the simulated model's test database
// (aim: at most 200 us), the same with ten times the values (aim: at most 15
// times the time), its run in-process with the shares of the reset and of
// the reply file, and tasks of many configure actions in-process. Through
// the DriverEntry of the built driver.so with the simulated scanner, in a
// session that has done other work first: tasks of 1 and 42 configure
// actions (aim: 42 at most 4 ms, 0.1 ms an action), tasks of 2,000 and
// 20,000 refused whole at the bound of a task (aim: 20,000 at most 10.5
// times 2,000), and tasks after the host's own work with the heap it shares
// with the driver (aim: within 1.1 times the task after none), beside their
// control: the same text read by a JSON parser of the bench's own that
// keeps its nodes in an arena, after the same work. Counters:
// the calling thread's processor time and page faults per task, and its
// time off the processor: waiting for a core (runq_ms) and blocked
// (blocked_ms), with its voluntary and involuntary switches. Each reply
// (the reply file through DriverEntry) is checked.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "db_cdatabase.h"
#include "db_simmodel.h"
#include "db_testdb.h"
#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_response.h"
#include "drv_siminstall.h"
#include "drv_settablevalues.h"
#include "os_cosjson.h"

namespace {

using drvsettable::Element;
using drvsettable::Status;

const char* const s_aszBitonal[][2] = {
    {"resolution", "300"},   {"threshold", "128"},    {"bitDepthReduction", "thresholding"}, {"contrast", "50"},
    {"brightness", "10"},    {"rotation", "90"},      {"noiseFilter", "off"},                {"automaticDeskew", "on"},
    {"cropping", "automatic"}, {"numberOfSheets", "25"}};
const char* const s_aszColor[][2] = {
    {"resolution", "300"}, {"compression", "jpeg"},      {"jpegQuality", "85"},      {"brightness", "10"},
    {"invert", "off"},     {"discardBlankImages", "off"}, {"doubleFeedDetection", "on"}, {"sheetHandling", "normal"},
    {"imageMerge", "off"}, {"continuousScan", "off"}};

// The pixel format with each attribute's value a_n times.
std::string PixelFormat(const char* a_szWord, const char* const (*a_asz)[2], int a_n) {
  std::string str = std::string("{\"pixelFormat\":\"") + a_szWord + "\",\"attributes\":[";
  for (int i = 0; i < 10; i++) {
    str += std::string(i ? "," : "") + "{\"attribute\":\"" + a_asz[i][0] + "\",\"values\":[";
    for (int k = 0; k < a_n; k++) str += std::string(k ? "," : "") + "{\"value\":\"" + a_asz[i][1] + "\"}";
    str += "]}";
  }
  return str + "]}";
}
std::string Task(int a_n) {
  return "{\"actions\":[{\"action\":\"configure\",\"streams\":[{\"sources\":[{\"source\":\"feeder\",\"pixelFormats\":[" +
         PixelFormat("bw1", s_aszBitonal, a_n) + "," + PixelFormat("rgb24", s_aszColor, a_n) + "]}]}]}]}";
}

DbTestDatabase& Database() {
  static DbTestDatabase* s_pdb = [] {
    DbTestDatabase* p = new DbTestDatabase();
    if (p->LoadStatus() != OS_STS_SUCCESS || !SimModelConfigure(p->Db())) abort();
    return p;
  }();
  return *s_pdb;
}

// Deserialize and the processing pass (nothing applied); Arg: values per attribute.
void BM_ReadAndProcess(benchmark::State& a_state) {
  DbTestDatabase& db = Database();
  const std::string strTask = Task((int)a_state.range(0));
  for (auto _ : a_state) {
    COsJson json;
    CProcessSwordTask process(&db.Db());
    if (!process.Deserialize(strTask.c_str(), DRV_TD_VENDOR_MAKER_GUID, &json)) {
      a_state.SkipWithError("not read");
      break;
    }
    benchmark::DoNotOptimize(process.GetTask()->GetFirstAction()->Process());
  }
  a_state.counters["task_bytes"] = (double)strTask.size();
}
BENCHMARK(BM_ReadAndProcess)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// The whole run in-process: read, process, reset, apply, reply file.
void BM_ProcessAndRun(benchmark::State& a_state) {
  DbTestDatabase& db = Database();
  const std::string strTask = Task((int)a_state.range(0));
  char szProfile[SWORD_PROFILESIZE];
  for (auto _ : a_state) {
    COsJson json;
    CProcessSwordTask process(&db.Db());
    if (!process.Deserialize(strTask.c_str(), DRV_TD_VENDOR_MAKER_GUID, &json) ||
        !process.ProcessAndRun(szProfile, sizeof(szProfile))) {
      a_state.SkipWithError("not run");
      break;
    }
  }
}
BENCHMARK(BM_ProcessAndRun)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// A task of a_n configure actions, each one stream, source, pixel format,
// attribute and value (12 tracked blocks: 42 fit the bound of a task).
std::string ManyActions(int a_n) {
  std::string str = "{\"actions\":[";
  for (int i = 0; i < a_n; i++)
    str += std::string(i ? "," : "") +
           R"({"action":"configure","streams":[{"sources":[{"source":"feeder","pixelFormats":[{"pixelFormat":"bw1",)"
           R"("attributes":[{"attribute":"resolution","values":[{"value":"300"}]}]}]}]}]})";
  return str + "]}";
}

// Read, process, run and reply; Arg: actions. Up to the bound every action
// runs; past it the task is refused whole with invalidTask at the first
// node past the bound, however large it is.
void BM_ManyActions(benchmark::State& a_state) {
  DbTestDatabase& db = Database();
  const int iActions = (int)a_state.range(0);
  const std::string strTask = ManyActions(iActions);
  char szProfile[SWORD_PROFILESIZE];
  for (auto _ : a_state) {
    COsJson json;
    CProcessSwordTask process(&db.Db());
    const bool blRan = process.Deserialize(strTask.c_str(), DRV_TD_VENDOR_MAKER_GUID, &json) &&
                       process.ProcessAndRun(szProfile, sizeof(szProfile));
    const std::string strReply = process.GetTaskReply();
    const bool blRefused = strReply.find("\"invalidTask\"") != std::string::npos &&
                           strReply.find("actions[42].streams[0].sources[0].pixelFormats[0]") != std::string::npos;
    if (iActions <= 42 ? !blRan || strReply.find("\"success\":false") != std::string::npos : blRan || !blRefused) {
      fprintf(stderr, "%d actions: unexpected reply %.300s\n", iActions, strReply.c_str());
      a_state.SkipWithError("unexpected reply");
      break;
    }
  }
  a_state.counters["task_bytes"] = (double)strTask.size();
}
BENCHMARK(BM_ManyActions)->Arg(10)->Arg(42)->Arg(500)->Arg(1000)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The reset a configure action starts with.
void BM_Reset(benchmark::State& a_state) {
  CDatabase& db = Database().Db();
  for (auto _ : a_state) {
    db.NotifyResetAll();
    db.SetDbState(DB_STATE_DEVICE);
    benchmark::DoNotOptimize(db.ProfileReset(true));
    db.ClearDbState(DB_STATE_DEVICE);
  }
}
BENCHMARK(BM_Reset)->Unit(benchmark::kMicrosecond);

// Publishing a reply: the 64 KiB reply file and the data-file answer.
void BM_ReplyFile(benchmark::State& a_state) {
  CDatabase& db = Database().Db();
  CSwordTaskResponse response(nullptr);
  response.AppendTaskResponse("{\"actions\":[{\"action\":\"\",\"results\":{\"success\":true}}]}");
  for (auto _ : a_state) response.BuildLexiconTaskReply(&db);
}
BENCHMARK(BM_ReplyFile)->Unit(benchmark::kMicrosecond);

// ---- Through DriverEntry --------------------------------------------------------
// The command as a front end sends it, to the DriverEntry of the installed
// driver.so with the simulated scanner, in a session that has done other
// work first (a used session): gets and sets, a setmany and tasks.
std::string s_strTop;
DrvEntryProc s_pfnDriverEntry;
void RemoveTop() { DrvRemoveTree(s_strTop); }

std::string TwainDirectTask(const std::string& a_strTask) {
  return "<task id='00000000000000000003' reply='00000000000000000000'><twaindirect><task><![CDATA[" + a_strTask +
         "]]></task></twaindirect></task>";
}

// The reply file of a twaindirect command ("" and a message when the
// command did not answer with one).
std::string ReplyFile(const char* a_szReply) {
  const std::string str = a_szReply ? a_szReply : "";
  if (Status(a_szReply) != "success" || Element(str, "id") != "twaindirect") {
    fprintf(stderr, "twaindirect: %.300s\n", str.c_str());
    return "";
  }
  std::ifstream in(Element(str, "filename"), std::ios::binary);
  std::string strFile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (std::to_string(strFile.size()) != Element(str, "datasize")) {
    fprintf(stderr, "twaindirect.json: %zu bytes, datasize %s\n", strFile.size(), Element(str, "datasize").c_str());
    return "";
  }
  return strFile;
}

// The reply a task of ManyActions(a_iActions) must give: every action run
// up to the bound, refused whole at the first node past it.
bool ManyActionsReply(const std::string& a_strReply, int a_iActions) {
  if (a_iActions > 42)
    return a_strReply.find("\"invalidTask\"") != std::string::npos &&
           a_strReply.find("actions[42].streams[0].sources[0].pixelFormats[0]") != std::string::npos;
  int iRan = 0;
  for (size_t at = a_strReply.find("\"action\":\"configure\",\"results\":{\"success\":true}"); at != std::string::npos;
       at = a_strReply.find("\"action\":\"configure\",\"results\":{\"success\":true}", at + 1))
    iRan++;
  return iRan == a_iActions && a_strReply.find("\"success\":false") == std::string::npos;
}

// A begun session through DriverEntry that has done other work, opened
// once per process.
bool DriverSession() {
  static const bool s_blSession = [] {
    // QVM_TD_BENCH_DIR: where the session's tree goes (/tmp by default).
    const char* szDir = getenv("QVM_TD_BENCH_DIR");
    std::string strTemplate = std::string(szDir && *szDir ? szDir : "/tmp") + "/qvmtdbench.XXXXXX";
    if (!mkdtemp(&strTemplate[0])) return false;
    s_strTop = strTemplate;
    if (!getenv("QVM_BENCH_KEEP")) atexit(RemoveTop);
    s_pfnDriverEntry = DrvLoadInstalledDriver(s_strTop, QVM_DRIVER_SO, QVM_PEER_SIMSCANNER);
    if (!s_pfnDriverEntry) return false;
    const std::string astrWork[] = {
        "<task id='00000000000000000001' reply='00000000000000000000'><interfaceopen>"
        "<callername>bench</callername></interfaceopen></task>",
        "<task id='00000000000000000002' reply='00000000000000000000'><sessionbegin></sessionbegin></task>",
        "<task id='00000000000000000004' reply='00000000000000000000'><get><id>imageresolutionx</id></get></task>",
        "<task id='00000000000000000005' reply='00000000000000000000'><set><id>imageresolutionx</id>"
        "<valuecurrent>200_dpi</valuecurrent></set></task>",
        "<task id='00000000000000000006' reply='00000000000000000000'><setmany>"
        "<set><id>binarizationmode</id><valuecurrent>atp</valuecurrent></set>"
        "<set><id>contrast</id><valuecurrent>10</valuecurrent></set></setmany></task>",
        "<task id='00000000000000000007' reply='00000000000000000000'><get><id>imageformat</id></get></task>",
        TwainDirectTask(Task(1)),
        TwainDirectTask(Task(10)),
        TwainDirectTask(ManyActions(10)),
        "<task id='00000000000000000008' reply='00000000000000000000'><set><id>imageresolutionx</id>"
        "<valuecurrent>300_dpi</valuecurrent></set></task>",
    };
    for (const std::string& str : astrWork) {
      const char* sz = s_pfnDriverEntry(str.c_str());
      if (Status(sz) != "success") {
        fprintf(stderr, "session work %.120s: %.300s\n", str.c_str(), sz ? sz : "(null)");
        return false;
      }
    }
    return true;
  }();
  return s_blSession;
}

// The calling thread's page faults so far (each a fresh page of the heap
// the task touches).
double ThreadFaults() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  return (double)(ru.ru_minflt + ru.ru_majflt);
}

// The calling thread's time waiting for a core (runnable, another task on
// it) so far, from the scheduler's own count; and its context switches,
// voluntary (it blocked) and not (it was preempted).
double ThreadRunqueueMs() {
  FILE* pfile = fopen("/proc/thread-self/schedstat", "r");
  unsigned long long u64Run = 0, u64Wait = 0;
  if (pfile) {
    if (fscanf(pfile, "%llu %llu", &u64Run, &u64Wait) != 2) u64Wait = 0;
    fclose(pfile);
  }
  return (double)u64Wait / 1e6;
}
void ThreadSwitches(double* a_pdVoluntary, double* a_pdInvoluntary) {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  *a_pdVoluntary = (double)ru.ru_nvcsw;
  *a_pdInvoluntary = (double)ru.ru_nivcsw;
}

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

// Wall and thread processor time of the timed commands.
struct Times {
  double dWallMs = 0;
  double dCpuMs = 0;
  double dFaults = 0;
  double dRunqueueMs = 0;
  double dVoluntary = 0;
  double dInvoluntary = 0;
  void Report(benchmark::State& a_state, int a_iActions) const {
    const double dIterations = (double)(a_state.iterations() ? a_state.iterations() : 1);
    a_state.counters["cpu_ms"] = dCpuMs / dIterations;
    // Off the processor: waiting for a core, and the rest (blocked).
    a_state.counters["runq_ms"] = dRunqueueMs / dIterations;
    a_state.counters["blocked_ms"] = (dWallMs - dCpuMs - dRunqueueMs) / dIterations;
    a_state.counters["vcsw"] = dVoluntary / dIterations;
    a_state.counters["ivcsw"] = dInvoluntary / dIterations;
    a_state.counters["page_faults"] = dFaults / dIterations;
    a_state.counters["ms_per_action"] = dWallMs / dIterations / a_iActions;
  }
};

// Times a_f() into a_ptimes; its wall time is the iteration's. What a_f
// answers (whether the reply was the one meant).
template <class F>
bool Timed(benchmark::State& a_state, Times* a_ptimes, F a_f) {
  const double dFaults = ThreadFaults();
  const double dRunqueue = ThreadRunqueueMs();
  double dVoluntary = 0, dInvoluntary = 0;
  ThreadSwitches(&dVoluntary, &dInvoluntary);
  const double dCpu = ThreadCpuMs();
  const auto start = std::chrono::steady_clock::now();
  const bool bl = a_f();
  const double dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  a_ptimes->dCpuMs += ThreadCpuMs() - dCpu;
  a_ptimes->dFaults += ThreadFaults() - dFaults;
  a_ptimes->dRunqueueMs += ThreadRunqueueMs() - dRunqueue;
  double dVoluntaryAfter = 0, dInvoluntaryAfter = 0;
  ThreadSwitches(&dVoluntaryAfter, &dInvoluntaryAfter);
  a_ptimes->dVoluntary += dVoluntaryAfter - dVoluntary;
  a_ptimes->dInvoluntary += dInvoluntaryAfter - dInvoluntary;
  a_state.SetIterationTime(dWall);
  a_ptimes->dWallMs += dWall * 1e3;
  return bl;
}

// One timed command. False (the state told) when the reply is not the one
// meant.
bool TimedTask(benchmark::State& a_state, const std::string& a_strCommand, int a_iActions, Times* a_ptimes) {
  const char* sz = nullptr;
  Timed(a_state, a_ptimes, [&] {
    sz = s_pfnDriverEntry(a_strCommand.c_str());
    return true;
  });
  if (ManyActionsReply(ReplyFile(sz), a_iActions)) return true;
  a_state.SkipWithError("unexpected reply");
  return false;
}

// A task of configure actions through DriverEntry in the used session;
// Arg: actions (up to 42 every action runs; past that the task is refused
// whole at the first node past the bound). Aims: 42 actions at most 4 ms,
// 20,000 at most 10.5 times 2,000.
void BM_TaskThroughDriverEntry(benchmark::State& a_state) {
  if (!DriverSession()) {
    a_state.SkipWithError("no session");
    return;
  }
  const int iActions = (int)a_state.range(0);
  const std::string strCommand = TwainDirectTask(ManyActions(iActions));
  Times times;
  for (auto _ : a_state)
    if (!TimedTask(a_state, strCommand, iActions, &times)) break;
  times.Report(a_state, iActions);
}
BENCHMARK(BM_TaskThroughDriverEntry)->Arg(1)->Arg(42)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a front end's own work between two commands does to the heap the
// driver shares with it, and to the processor: 1 parses and frees a JSON
// text of its own (a tree of nodes, keys and values, and the text grown as
// it was read); 2 sends a task of 20,000 actions first; 3 does the work of
// 1 in memory of its own, kept between commands (no heap call: the same
// work without the shared heap); 4 only writes 3 MB of memory of its own
// (what the caches alone lose); 5 keeps the core 5 ms in a loop that reads
// the clock and touches no memory (what the time away alone does, about as
// long as the work of 1); 6 sleeps 5 ms (the core given up meanwhile); 0
// nothing.
struct HostNode {
  HostNode* pnext;
  char* szKey;
  char* szValue;
};

// A copy of a_sizet characters at a_pch, ended by a zero, in memory from
// a_take; null when it has none.
template <class Take>
char* HostCopy(Take& a_take, const char* a_pch, size_t a_sizet) {
  char* p = static_cast<char*>(a_take(a_sizet + 1));
  if (!p) return nullptr;
  memcpy(p, a_pch, a_sizet);
  p[a_sizet] = 0;
  return p;
}

// The host's tree of a_svText's members, newest first: a node, its key and
// its value each taken from a_take (the heap, or an arena of its own).
template <class Take>
HostNode* HostNodes(std::string_view a_svText, Take a_take) {
  HostNode* pfirst = nullptr;
  for (size_t at = a_svText.find("\"name\":\""); at != std::string_view::npos;
       at = a_svText.find("\"name\":\"", at + 1)) {
    HostNode* p = static_cast<HostNode*>(a_take(sizeof(HostNode)));
    if (!p) break;
    const size_t sizetKey = a_svText.find('"', at + 8) - (at + 8);
    const size_t atValue = a_svText.find("\"value\":\"", at) + 9;
    const size_t sizetValue = a_svText.find('"', atValue) - atValue;
    p->szKey = HostCopy(a_take, a_svText.data() + at + 8, sizetKey);
    p->szValue = HostCopy(a_take, a_svText.data() + atValue, sizetValue);
    p->pnext = pfirst;
    pfirst = p;
  }
  return pfirst;
}

void HostParseJson(int a_iObjects) {
  std::string strText = "[";
  for (int i = 0; i < a_iObjects; i++)
    strText += std::string(i ? "," : "") + "{\"name\":\"member" + std::to_string(i) + "\",\"value\":\"" +
               std::string((size_t)(i % 7) * 9 + 3, 'v') + "\"}";
  strText += "]";
  HostNode* pfirst = HostNodes(strText, [](size_t a_sizet) { return malloc(a_sizet); });
  while (pfirst) {
    HostNode* p = pfirst->pnext;
    free(pfirst->szKey);
    free(pfirst->szValue);
    free(pfirst);
    pfirst = p;
  }
}

// The work of HostParseJson from an arena of the host's own, reset at each
// call: the text, the nodes and their keys and values are written and read
// as there, and no block is taken from or given back to the heap.
void HostParseJsonOwnMemory(int a_iObjects) {
  constexpr size_t kArena = (size_t)8 << 20;
  static char* const s_pchArena = static_cast<char*>(malloc(kArena));
  if (!s_pchArena) return;
  size_t sizetUsed = 0;
  auto take = [&](size_t a_sizet) -> void* {
    const size_t sizetRounded = (a_sizet + 15) & ~(size_t)15;
    if (kArena - sizetUsed < sizetRounded) return nullptr;
    char* p = s_pchArena + sizetUsed;
    sizetUsed += sizetRounded;
    return p;
  };
  const size_t sizetTextRoom = (size_t)a_iObjects * 96 + 2;
  char* pchText = static_cast<char*>(take(sizetTextRoom));
  if (!pchText) return;
  size_t sizetText = 0;
  pchText[sizetText++] = '[';
  char szValue[64];
  for (int i = 0; i < a_iObjects; i++) {
    const size_t sizetValue = (size_t)(i % 7) * 9 + 3;
    memset(szValue, 'v', sizetValue);
    szValue[sizetValue] = 0;
    sizetText += (size_t)snprintf(pchText + sizetText, sizetTextRoom - sizetText, "%s{\"name\":\"member%d\",\"value\":\"%s\"}",
                                  i ? "," : "", i, szValue);
  }
  pchText[sizetText++] = ']';
  benchmark::DoNotOptimize(HostNodes(std::string_view(pchText, sizetText), take));
}

// 3 MB of the host's own memory, each line written once.
void HostWriteMemory() {
  static std::vector<char> s_vecMemory((size_t)3 << 20);
  for (size_t i = 0; i < s_vecMemory.size(); i += 64) s_vecMemory[i]++;
  benchmark::DoNotOptimize(s_vecMemory.data());
}

// 5 ms on the core with no data of the host's: the clock read in a loop.
void HostSpin() {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(5)) {
  }
}

// The host's work a_iWork (1 and 3-6 above; 2 is the caller's).
void HostWork(int a_iWork) {
  if (a_iWork == 1) HostParseJson(20000);
  if (a_iWork == 3) HostParseJsonOwnMemory(20000);
  if (a_iWork == 4) HostWriteMemory();
  if (a_iWork == 5) HostSpin();
  if (a_iWork == 6) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Arg 0: actions of the timed task; Arg 1: the host's work before it (see
// above). Aim: after any work within 1.1 times none (BM_ControlAfterHostWork
// beside it tells what the work does to a reader of its own); 3, 4 and 5
// tell what of the difference is not the heap's, and 5 and 6 what is not
// the host's data at all.
void BM_TaskAfterHostWork(benchmark::State& a_state) {
  if (!DriverSession()) {
    a_state.SkipWithError("no session");
    return;
  }
  const int iActions = (int)a_state.range(0);
  const int iWork = (int)a_state.range(1);
  const std::string strCommand = TwainDirectTask(ManyActions(iActions));
  static const std::string s_strLarge = TwainDirectTask(ManyActions(20000));
  Times times;
  for (auto _ : a_state) {
    HostWork(iWork);
    if (iWork == 2 && ReplyFile(s_pfnDriverEntry(s_strLarge.c_str())).empty()) {
      a_state.SkipWithError("the large task did not answer");
      break;
    }
    if (!TimedTask(a_state, strCommand, iActions, &times)) break;
  }
  times.Report(a_state, iActions);
}
BENCHMARK(BM_TaskAfterHostWork)
    ->ArgsProduct({{42, 2000}, {0, 1, 2, 3, 4, 5, 6}})
    ->UseManualTime()->Unit(benchmark::kMillisecond);

// The control: the same task text read by a JSON parser of the bench's own
// whose nodes come from an arena it keeps between tasks (no heap call once
// it has grown), the tree walked for the configure actions. What the host's
// work does to it is what that work does to the processor (its caches and
// predictors) for a reader that brings no data of its own from before.
class CArenaJson {
 public:
  struct Node {
    int iKind;  // '{', '[', '"' (a string), 'v' (any other value)
    const char* pchKey;
    size_t sizetKey;
    const char* pchText;  // a string's characters
    size_t sizetText;
    int iFirst, iNext;  // children, siblings; -1 for none
  };
  // The root's node index, or -1 when the text is not JSON.
  int Parse(std::string_view a_sv) {
    m_vecnode.clear();
    m_sv = a_sv;
    m_sizet = 0;
    const int i = Value(nullptr, 0, 0);
    Space();
    return m_sizet == m_sv.size() ? i : -1;
  }
  const Node& At(int a_i) const { return m_vecnode[(size_t)a_i]; }
  // The member a_szKey of object a_i, or -1.
  int Member(int a_i, const char* a_szKey) const {
    for (int k = a_i < 0 ? -1 : At(a_i).iFirst; k >= 0; k = At(k).iNext)
      if (std::string_view(At(k).pchKey, At(k).sizetKey) == a_szKey) return k;
    return -1;
  }

 private:
  void Space() {
    while (m_sizet < m_sv.size() && strchr(" \t\r\n", m_sv[m_sizet]) && m_sv[m_sizet]) m_sizet++;
  }
  // A string's characters after its opening quote; false when it never ends.
  bool String(const char** a_ppch, size_t* a_psizet) {
    const size_t sizetStart = ++m_sizet;
    while (m_sizet < m_sv.size() && m_sv[m_sizet] != '"') m_sizet += m_sv[m_sizet] == '\\' ? 2 : 1;
    if (m_sizet >= m_sv.size()) return false;
    *a_ppch = m_sv.data() + sizetStart;
    *a_psizet = m_sizet++ - sizetStart;
    return true;
  }
  int Value(const char* a_pchKey, size_t a_sizetKey, int a_iDepth) {
    Space();
    if (m_sizet >= m_sv.size() || a_iDepth > 64) return -1;
    const int iNode = (int)m_vecnode.size();
    m_vecnode.push_back(Node{'v', a_pchKey, a_sizetKey, nullptr, 0, -1, -1});
    const char ch = m_sv[m_sizet];
    if (ch == '"') {
      m_vecnode[(size_t)iNode].iKind = '"';
      return String(&m_vecnode[(size_t)iNode].pchText, &m_vecnode[(size_t)iNode].sizetText) ? iNode : -1;
    }
    if (ch != '{' && ch != '[') {
      while (m_sizet < m_sv.size() && !strchr(",]} \t\r\n", m_sv[m_sizet])) m_sizet++;
      return iNode;
    }
    m_vecnode[(size_t)iNode].iKind = ch;
    m_sizet++;
    int iLast = -1;
    for (Space(); m_sizet < m_sv.size() && m_sv[m_sizet] != (ch == '{' ? '}' : ']'); Space()) {
      if (iLast >= 0 && m_sv[m_sizet++] != ',') return -1;
      const char* pchKey = nullptr;
      size_t sizetKey = 0;
      if (ch == '{') {
        Space();
        if (m_sizet >= m_sv.size() || m_sv[m_sizet] != '"' || !String(&pchKey, &sizetKey)) return -1;
        Space();
        if (m_sizet >= m_sv.size() || m_sv[m_sizet++] != ':') return -1;
      }
      const int iChild = Value(pchKey, sizetKey, a_iDepth + 1);
      if (iChild < 0) return -1;
      (iLast < 0 ? m_vecnode[(size_t)iNode].iFirst : m_vecnode[(size_t)iLast].iNext) = iChild;
      iLast = iChild;
    }
    if (m_sizet >= m_sv.size()) return -1;
    m_sizet++;
    return iNode;
  }

  std::vector<Node> m_vecnode;
  std::string_view m_sv;
  size_t m_sizet = 0;
};

// The configure actions the control finds in a task text (-1: not JSON).
int ControlConfigureActions(CArenaJson* a_pjson, std::string_view a_svTask) {
  const int iRoot = a_pjson->Parse(a_svTask);
  if (iRoot < 0) return -1;
  int iActions = 0;
  for (int k = a_pjson->At(a_pjson->Member(iRoot, "actions")).iFirst; k >= 0; k = a_pjson->At(k).iNext) {
    const int iAction = a_pjson->Member(k, "action");
    if (iAction >= 0 && std::string_view(a_pjson->At(iAction).pchText, a_pjson->At(iAction).sizetText) == "configure")
      iActions++;
  }
  return iActions;
}

// Arg 0: actions of the task text; Arg 1: the host's work before it, as in
// BM_TaskAfterHostWork, whose cases it runs beside. Each read's count of
// configure actions is checked.
void BM_ControlAfterHostWork(benchmark::State& a_state) {
  if (!DriverSession()) {
    a_state.SkipWithError("no session");
    return;
  }
  const int iActions = (int)a_state.range(0);
  const int iWork = (int)a_state.range(1);
  const std::string strTask = ManyActions(iActions);
  static const std::string s_strLarge = TwainDirectTask(ManyActions(20000));
  static CArenaJson s_json;
  Times times;
  for (auto _ : a_state) {
    HostWork(iWork);
    if (iWork == 2 && ReplyFile(s_pfnDriverEntry(s_strLarge.c_str())).empty()) {
      a_state.SkipWithError("the large task did not answer");
      break;
    }
    if (!Timed(a_state, &times, [&] { return ControlConfigureActions(&s_json, strTask) == iActions; })) {
      a_state.SkipWithError("the control read another task");
      break;
    }
  }
  times.Report(a_state, iActions);
}
// A read takes some 20 us (a 42-action text) to 1 ms: a fixed count of
// reads, or the host's work before each would make up nearly all the run.
BENCHMARK(BM_ControlAfterHostWork)
    ->ArgsProduct({{42, 2000}, {0, 1, 2, 3, 4, 5, 6}})
    ->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
