// A driver session through the DriverEntry of the built driver.so, loaded
// from a model's lib folder below a temporary root with the simulated
// scanner beside it, as a front end loads it. A process opens one session
// only (the services start once), so the open is timed once, as the first
// thing, and reported as a counter; the cycles that repeat are sessionbegin
// to sessionend within that open, a get and a set of every setting the
// model lets a front end set (BM_Get/<id>, BM_Set/<id>; aims: every get at
// most 10 us, every accepted set at most 50 us of the calling thread's
// processor time, the counter cpu_us; a set of the language changes between
// English and German, aim: at most 0.5 ms), an accepted setmany of ten sets
// (aim: at most 500 us) and a refused setmany after a change (aim: at most
// 0.5 ms). Every timed reply is checked for the status the case means to
// time, and every timed set for the value it changes the setting to; a case
// that gets another fails (and the program exits 1).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drv_settablevalues.h"
#include "drv_siminstall.h"

namespace {

using drvsettable::Candidates;
using drvsettable::Element;
using drvsettable::Ids;
using drvsettable::Status;

const char kOpen[] =
    "<task id='00000000000000000001' reply='00000000000000000000'>"
    "<interfaceopen><callername>bench</callername></interfaceopen></task>";
const char kBegin[] = "<task id='00000000000000000002' reply='00000000000000000000'><sessionbegin></sessionbegin></task>";
const char kEnd[] = "<task id='00000000000000000003' reply='00000000000000000000'><sessionend></sessionend></task>";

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

bool s_blFailed = false;

// True when the reply carries a_szStatus; else the case fails loudly.
bool Expect(benchmark::State& a_state, const char* a_szReply, const char* a_szStatus) {
  if (Status(a_szReply) == a_szStatus) return true;
  const std::string str = "expected " + std::string(a_szStatus) + ", got " + Status(a_szReply);
  fprintf(stderr, "%s\n", str.c_str());
  a_state.SkipWithError(str.c_str());
  s_blFailed = true;
  return false;
}

std::string SetTask(const std::string& a_strId, const std::string& a_strValue) {
  return "<task id='00000000000000000005' reply='00000000000000000000'><set><id>" + a_strId +
         "</id><valuecurrent><![CDATA[" + a_strValue + "]]></valuecurrent></set></task>";
}
std::string GetTask(const std::string& a_strId) {
  return "<task id='00000000000000000004' reply='00000000000000000000'><get><id>" + a_strId + "</id></get></task>";
}

// A setting a front end can set, with two values it accepts and the value
// the reply of each set shows (they differ: every set is a change).
struct Settable {
  std::string strId, strA, strB, strShownA, strShownB;
};

// The value a reply's report of the setting shows ("" without one).
std::string Shown(const std::string& a_strReply, const std::string& a_strId) {
  const size_t sizetAt = a_strReply.find("<id>" + a_strId + "</id>");
  return sizetAt == std::string::npos ? "" : Element(a_strReply, "valuecurrent", sizetAt);
}

// The values to change a setting between: the language between two
// languages of different texts ("auto" would be accepted and change nothing).
std::vector<std::string> ChangeCandidates(const std::string& a_strId, const std::string& a_strReport,
                                          const std::string& a_strCurrent) {
  if (a_strId == "language") return {a_strCurrent == "de_deu" ? "en_usa" : "de_deu"};
  return Candidates(a_strReport, a_strCurrent);
}

// Every setting of the model's id list that a begun session accepts a
// change of (and the change back), found once.
const std::vector<Settable>& SettableSettings() {
  static const std::vector<Settable> s_vec = [] {
    std::vector<Settable> vec;
    if (!Session() || Status(DriverEntry(kBegin)) != "success") return vec;
    const std::string strList = DriverEntry("<task id='00000000000000000004' reply='00000000000000000000'>"
                                            "<get><id>idlist</id></get></task>");
    for (const std::string& strId : Ids(strList)) {
      const std::string strReport = DriverEntry(GetTask(strId).c_str());
      if (Status(strReport.c_str()) != "success" || Element(strReport, "readonly") != "false") continue;
      const std::string strCurrent = Element(strReport, "valuecurrent");
      for (const std::string& strOther : ChangeCandidates(strId, strReport, strCurrent)) {
        const std::string strReplyA = DriverEntry(SetTask(strId, strOther).c_str());
        if (Status(strReplyA.c_str()) != "success") continue;
        const std::string strReplyB = DriverEntry(SetTask(strId, strCurrent).c_str());
        const std::string strShownA = Shown(strReplyA, strId), strShownB = Shown(strReplyB, strId);
        if (Status(strReplyB.c_str()) == "success" && strShownA != strShownB)
          vec.push_back({strId, strOther, strCurrent, strShownA, strShownB});
        break;
      }
    }
    DriverEntry(kEnd);
    return vec;
  }();
  return s_vec;
}

// A get of one setting in a begun session; aim: at most 10 us.
void BM_Get(benchmark::State& a_state, std::string a_strId) {
  if (!Session() || Status(DriverEntry(kBegin)) != "success") {
    a_state.SkipWithError("no session");
    return;
  }
  const std::string strTask = GetTask(a_strId);
  for (auto _ : a_state)
    if (!Expect(a_state, DriverEntry(strTask.c_str()), "success")) break;
  DriverEntry(kEnd);
}

// The calling thread's processor time in microseconds.
double ThreadCpuUs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Whether the reply's report of the setting (a_strIdTag: "<id>...</id>")
// shows a_strShown, read in place: the loop times the set, not a copy of its
// reply.
bool ShowsValue(const char* a_szReply, const std::string& a_strIdTag, const std::string& a_strShown) {
  static const char kOpen[] = "<valuecurrent>", kCdata[] = "<![CDATA[";
  const char* sz = a_szReply ? strstr(a_szReply, a_strIdTag.c_str()) : nullptr;
  if (!sz || !(sz = strstr(sz, kOpen))) return false;
  sz += sizeof(kOpen) - 1;
  const bool blCdata = strncmp(sz, kCdata, sizeof(kCdata) - 1) == 0;
  if (blCdata) sz += sizeof(kCdata) - 1;
  const char* szEnd = blCdata ? "]]>" : "<";
  return strncmp(sz, a_strShown.c_str(), a_strShown.size()) == 0 &&
         strncmp(sz + a_strShown.size(), szEnd, strlen(szEnd)) == 0;
}

// True when the set's reply is a success showing a_strShown; else the case
// fails loudly.
bool ExpectChanged(benchmark::State& a_state, const char* a_szReply, const std::string& a_strId,
                   const std::string& a_strIdTag, const std::string& a_strShown) {
  if (!Expect(a_state, a_szReply, "success")) return false;
  if (ShowsValue(a_szReply, a_strIdTag, a_strShown)) return true;
  const std::string str = "expected the value " + a_strShown + ", got " + Shown(a_szReply, a_strId);
  fprintf(stderr, "%s\n", str.c_str());
  a_state.SkipWithError(str.c_str());
  s_blFailed = true;
  return false;
}

// A set of one setting (its fix pass included), alternating two values it
// accepts so that every set changes it; aim: at most 50 us of the thread's
// processor time (the language: 0.5 ms).
void BM_Set(benchmark::State& a_state, Settable a_settable) {
  if (!Session() || Status(DriverEntry(kBegin)) != "success") {
    a_state.SkipWithError("no session");
    return;
  }
  const std::string astrTask[2] = {SetTask(a_settable.strId, a_settable.strA), SetTask(a_settable.strId, a_settable.strB)};
  // A setting that another one's value (left by the cases before) now
  // refuses is not timed, and says so.
  std::string strStatus = Status(DriverEntry(astrTask[0].c_str()));
  if (strStatus == "success") strStatus = Status(DriverEntry(astrTask[1].c_str()));
  if (strStatus != "success") {
    a_state.SkipWithError(("not settable in this state: " + strStatus).c_str());
    DriverEntry(kEnd);
    return;
  }
  const std::string astrShown[2] = {a_settable.strShownA, a_settable.strShownB};
  const std::string strIdTag = "<id>" + a_settable.strId + "</id>";
  size_t i = 0;
  const double dCpu = ThreadCpuUs();
  for (auto _ : a_state) {
    if (!ExpectChanged(a_state, DriverEntry(astrTask[i & 1].c_str()), a_settable.strId, strIdTag, astrShown[i & 1]))
      break;
    i++;
  }
  a_state.counters["cpu_us"] = i ? (ThreadCpuUs() - dCpu) / (double)i : 0;
  // The setting goes back to the value it had, so that the cases after this
  // one find the state the settable list was found in.
  if (i & 1) DriverEntry(astrTask[1].c_str());
  DriverEntry(kEnd);
}

// A setmany of the first ten settable settings, alternating their two
// values (one transaction); aim: at most 500 us.
void BM_SetmanyTenAccepted(benchmark::State& a_state) {
  const std::vector<Settable>& vec = SettableSettings();
  if (vec.size() < 10 || Status(DriverEntry(kBegin)) != "success") {
    a_state.SkipWithError("no session or fewer than ten settable settings");
    s_blFailed = true;
    return;
  }
  std::string astrTask[2];
  for (int k = 0; k < 2; k++) {
    astrTask[k] = "<task id='00000000000000000006' reply='00000000000000000000'><setmany>";
    for (size_t i = 0; i < 10; i++)
      astrTask[k] += "<set><id>" + vec[i].strId + "</id><valuecurrent><![CDATA[" + (k ? vec[i].strB : vec[i].strA) +
                     "]]></valuecurrent></set>";
    astrTask[k] += "</setmany></task>";
  }
  size_t i = 0;
  for (auto _ : a_state)
    if (!Expect(a_state, DriverEntry(astrTask[i++ & 1].c_str()), "success")) break;
  DriverEntry(kEnd);
}
BENCHMARK(BM_SetmanyTenAccepted)->Unit(benchmark::kMicrosecond);

// A setmany refused for its last set's value, once the session has changed
// a setting (the whole setmany is undone); aim: at most 0.5 ms.
void BM_SetmanyRefusedAfterChange(benchmark::State& a_state) {
  const std::vector<Settable>& vec = SettableSettings();
  if (vec.size() < 10 || Status(DriverEntry(kBegin)) != "success") {
    a_state.SkipWithError("no session or fewer than ten settable settings");
    s_blFailed = true;
    return;
  }
  if (!Expect(a_state, DriverEntry(SetTask(vec[0].strId, vec[0].strA).c_str()), "success")) return;
  std::string strTask = "<task id='00000000000000000006' reply='00000000000000000000'><setmany>";
  for (size_t i = 1; i < 10; i++)
    strTask += "<set><id>" + vec[i].strId + "</id><valuecurrent><![CDATA[" + vec[i].strA + "]]></valuecurrent></set>";
  strTask += "<set><id>colorbrightness</id><valuecurrent>99999</valuecurrent></set></setmany></task>";
  for (auto _ : a_state)
    if (!Expect(a_state, DriverEntry(strTask.c_str()), "badvalue")) break;
  DriverEntry(kEnd);
}
BENCHMARK(BM_SetmanyRefusedAfterChange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::vector<Settable>& vec = SettableSettings();
  fprintf(stderr, "%zu settable settings\n", vec.size());
  if (vec.empty()) s_blFailed = true;
  for (const Settable& settable : vec) {
    benchmark::RegisterBenchmark(("BM_Get/" + settable.strId).c_str(), BM_Get, settable.strId)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_Set/" + settable.strId).c_str(), BM_Set, settable)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return s_blFailed ? 1 : 0;
}
