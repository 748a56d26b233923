// TWAIN Direct tasks: reading and processing a task of one stream, two
// pixel formats and 20 attributes on the simulated model's database (aim:
// at most 200 us), the same with ten times the values (aim: at most 15
// times the time), its run in-process with the shares of the reset and of
// the reply file, and the twaindirect command through the DriverEntry of
// the built driver.so with the simulated scanner (aim: at most 10 ms); and
// tasks of many configure actions (aim: cost linear in the task's size,
// the largest accepted one and every larger one, refused, well under a
// second), each reply checked.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "db_simmodel.h"
#include "db_testdb.h"
#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_response.h"
#include "drv_siminstall.h"
#include "os_cosjson.h"

namespace {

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

// The same in a used session: before the first timed task the database has
// run tasks that configure it (as a session does before a large task
// comes); aim: 20,000 actions at most 12 times 2,000 (the CPU column, the
// calling thread's processor time).
void BM_ManyActionsUsedSession(benchmark::State& a_state) {
  static const bool s_blUsed = [] {
    DbTestDatabase& db = Database();
    char szProfile[SWORD_PROFILESIZE];
    for (int i = 0; i < 20; i++) {
      COsJson json;
      CProcessSwordTask process(&db.Db());
      if (!process.Deserialize(Task(i % 2 ? 10 : 1).c_str(), DRV_TD_VENDOR_MAKER_GUID, &json) ||
          !process.ProcessAndRun(szProfile, sizeof(szProfile)))
        return false;
    }
    return true;
  }();
  if (!s_blUsed) {
    a_state.SkipWithError("the tasks before did not run");
    return;
  }
  BM_ManyActions(a_state);
}
BENCHMARK(BM_ManyActionsUsedSession)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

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

// The command through DriverEntry in a begun session.
std::string s_strTop;
DrvEntryProc s_pfnDriverEntry;
void RemoveTop() { DrvRemoveTree(s_strTop); }

// A begun session through DriverEntry, opened once.
bool DriverSession() {
  static const bool s_blSession = [] {
    std::string strTemplate = "/tmp/qvmtdbench.XXXXXX";
    if (!mkdtemp(&strTemplate[0])) return false;
    s_strTop = strTemplate;
    atexit(RemoveTop);
    s_pfnDriverEntry = DrvLoadInstalledDriver(s_strTop, QVM_DRIVER_SO, QVM_PEER_SIMSCANNER);
    return s_pfnDriverEntry &&
           strstr(s_pfnDriverEntry("<task id='00000000000000000001' reply='00000000000000000000'><interfaceopen>"
                                   "<callername>bench</callername></interfaceopen></task>"),
                  "<status>success</status>") &&
           strstr(s_pfnDriverEntry("<task id='00000000000000000002' reply='00000000000000000000'><sessionbegin>"
                                   "</sessionbegin></task>"),
                  "<status>success</status>");
  }();
  return s_blSession;
}

std::string TwainDirectTask(const std::string& a_strTask) {
  return "<task id='00000000000000000003' reply='00000000000000000000'><twaindirect><task><![CDATA[" + a_strTask +
         "]]></task></twaindirect></task>";
}

void BM_CommandThroughDriverEntry(benchmark::State& a_state) {
  if (!DriverSession()) {
    a_state.SkipWithError("no session");
    return;
  }
  const std::string strTask = TwainDirectTask(Task(1));
  for (auto _ : a_state) {
    const char* sz = s_pfnDriverEntry(strTask.c_str());
    if (!sz || !strstr(sz, "<id>twaindirect</id>")) {
      a_state.SkipWithError("no reply file");
      break;
    }
  }
}
BENCHMARK(BM_CommandThroughDriverEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
