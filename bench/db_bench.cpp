// The settings database: one store with its full fix pass over every
// setting, one read, and the life of a database (construction, loading the
// lookup table of driver.so, teardown).
#include <benchmark/benchmark.h>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "os_cosmem.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);

// A loaded database whose every window-0 object is accessible, so that the
// fix pass visits all of them as on a model that supports everything.
struct LoadedDatabase {
  CDatabase db;
  CDbEnum* pdbenum;
  LoadedDatabase() {
    (void)s_posmem;
    db.Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, QVM_DRIVER_SO, false);
    for (int i = 1; i <= DB_ID_MAX; i++)
      for (int b = 1; b <= 5; b++)
        if (CDbDatum* p = CDbDatum::Slot(0, i, b)) p->SetAccessQuiet(DB_ACCESS_READWRITE);
    pdbenum = static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_ADFUNIQUE, DB_BIN_MACHINE));
    pdbenum->InitEnumLong(DB_ID_ADFUNIQUE, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 1, 1);
    pdbenum->AddCurrentItem(1);
    pdbenum->AddCurrentItem(2);
  }
};

void BM_SetCurrentLongWithFixPass(benchmark::State& a_state) {
  LoadedDatabase loaded;
  int i = 0;
  for (auto _ : a_state) {
    i = 3 - (i == 2 ? 2 : 1);
    benchmark::DoNotOptimize(loaded.db.SetCurrentLong(loaded.pdbenum, i, false));
  }
}
BENCHMARK(BM_SetCurrentLongWithFixPass);

void BM_GetCurrentLong(benchmark::State& a_state) {
  LoadedDatabase loaded;
  for (auto _ : a_state) benchmark::DoNotOptimize(loaded.db.GetCurrentLong(loaded.pdbenum));
}
BENCHMARK(BM_GetCurrentLong);

void BM_ConstructLoadTeardown(benchmark::State& a_state) {
  for (auto _ : a_state) {
    CDatabase* pdatabase = new CDatabase();
    benchmark::DoNotOptimize(pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, QVM_DRIVER_SO, false));
    delete pdatabase;
  }
}
BENCHMARK(BM_ConstructLoadTeardown)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
