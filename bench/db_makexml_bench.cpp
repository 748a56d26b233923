// The device configuration: one MakeXmlAll for the simulated duplex model
// SIMDUPLEX1 configured from its inquiries and default pass (db_simmodel.h),
// and for a duplex feeder model whose every setting is supported with both
// image kinds on both sides; the callbacks take the task text as the device
// layer does.
#include <benchmark/benchmark.h>

#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_simmodel.h"
#include "db_testdb.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);

struct DuplexModel {
  CDatabase db;
  DuplexModel() {
    (void)s_posmem;
    db.Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, QVM_DRIVER_SO, false);
    for (int i = 1; i <= DB_ID_MAX; i++)
      for (int b = 1; b <= 5; b++)
        if (CDbDatum* p = CDbDatum::Slot(0, i, b)) p->SetAccessQuiet(DB_ACCESS_READWRITE);
    for (int b = 2; b <= 5; b++) CDbDatum::Slot(0, DB_ID_CAMERAENABLE, b)->SetCurrentLongSimple(2);
    db.ConfigEnumAdd("illumination", "normal", DB_CONFIGTARGET_ADF);
  }
};

size_t s_sizetSent = 0;
int s_iTasks = 0;
int Take(void*) {
  s_sizetSent += strlen(CDbDatum::GetDbMakeXml()->GetTask()->GetTaskBuffer());
  s_iTasks++;
  return 0;
}

void BM_MakeXmlAll(benchmark::State& a_state) {
  DuplexModel model;
  for (auto _ : a_state) {
    s_sizetSent = 0;
    s_iTasks = 0;
    benchmark::DoNotOptimize(model.db.MakeXmlAll(Take, Take, nullptr));
  }
  // Per call, each task counted once per callback.
  a_state.counters["tasks"] = (double)s_iTasks;
  a_state.counters["bytes"] = (double)s_sizetSent;
}
BENCHMARK(BM_MakeXmlAll)->Unit(benchmark::kMicrosecond);

void BM_MakeXmlAllSimDuplex1(benchmark::State& a_state) {
  DbTestDatabase db;
  if (!SimModelConfigure(db.Db())) {
    a_state.SkipWithError("the simulated model could not be configured");
    return;
  }
  for (auto _ : a_state) {
    s_sizetSent = 0;
    s_iTasks = 0;
    benchmark::DoNotOptimize(db->MakeXmlAll(Take, Take, nullptr));
  }
  a_state.counters["tasks"] = (double)s_iTasks;
  a_state.counters["bytes"] = (double)s_sizetSent;
}
BENCHMARK(BM_MakeXmlAllSimDuplex1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
