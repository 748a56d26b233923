// The UI program's setting reports on the simulated duplex model, every
// setting registered: the full state report (getregistered) and the reply
// to one setting change (setvalue of the brightness, switching between two
// values), each run through the bridge's dispatcher walk; the texts go to a
// hook instead of a link.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "db_rulesmodel.h"
#include "db_testdb.h"
#include "drv_cdrvguiimpl.h"
#include "drv_guilink_seam.h"
#include "os_cosxml.h"

namespace {

int Drop(const char*) { return 0; }

struct Bridge {
  DbTestDatabase db{0, true};
  bool blOk = DbRulesConfigure(db.Db(), DbRulesModel());
  CDrvGuiImpl bridge{&db.Db(), nullptr, nullptr, "/nonexistent/scanpanel"};
  COsXml osxml;

  Bridge() {
    DrvGuiSetSendHookForTest(&Drop);
    std::string str = "<task id='1' reply='0'><register>";
    for (int iId = 1; iId < DB_IDS - 1; iId++)
      if (const DbLookup2* p = db->LookupEdbid(iId))
        if (p->szLexicon && p->szLexicon[0]) str += std::string("<id>") + p->szLexicon + "</id>";
    str += "</register></task>";
    blOk = blOk && Run(str);
  }
  ~Bridge() { DrvGuiSetSendHookForTest(nullptr); }
  bool Run(const std::string& a_strTask) {
    return osxml.DocumentLoad(a_strTask.c_str()) == OS_STS_SUCCESS && bridge.DispatchTask(&osxml);
  }
};

void BM_FullStateReportAllRegistered(benchmark::State& a_state) {
  Bridge b;
  if (!b.blOk) {
    a_state.SkipWithError("the model could not be configured");
    return;
  }
  const std::string strTask = "<task id='2' reply='0'><getregistered/></task>";
  for (auto _ : a_state) benchmark::DoNotOptimize(b.Run(strTask));
  a_state.counters["bytes"] = (double)strlen(b.bridge.GetDispatcherReply());
}
BENCHMARK(BM_FullStateReportAllRegistered)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_SetValueChangeReport(benchmark::State& a_state) {
  Bridge b;
  if (!b.blOk) {
    a_state.SkipWithError("the model could not be configured");
    return;
  }
  const std::string astrTask[2] = {
      "<task id='3' reply='0'><setvalue><id>colorbrightness</id><value>10</value></setvalue></task>",
      "<task id='3' reply='0'><setvalue><id>colorbrightness</id><value>11</value></setvalue></task>"};
  int i = 0;
  for (auto _ : a_state) benchmark::DoNotOptimize(b.Run(astrTask[i ^= 1]));
}
BENCHMARK(BM_SetValueChangeReport)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
