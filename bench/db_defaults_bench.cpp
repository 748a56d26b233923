// The model default pass (FixDefaultAll) for the simulated duplex model
// SIMDUPLEX1 and the printing model SIMPRINT1 of the shipped DBCONFIG, over a
// database in which every setting of the lookup table is present with its
// full value list (db_everysetting.h; the default-pass test pins the result).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_everysetting.h"
#include "os_cosmem.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);

int CountPresent() {
  int iCount = 0;
  for (CDbDatum* p = CDbDatum::DbDatumFindFirst(); p; p = CDbDatum::DbDatumFindNext(p)) iCount++;
  return iCount;
}

// Aim for the printing model: at most 5 ms.
void BM_FixDefaultAll(benchmark::State& a_state, const char* a_szModel) {
  (void)s_posmem;
  CDatabase db;
  db.Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, QVM_DRIVER_SO, false);
  if (!EverySettingLoadModel(db, QVM_DRIVER_SO, a_szModel)) abort();
  EverySettingMakePresent();
  db.FixDefaultAll();
  a_state.counters["settings"] = CountPresent();
  for (auto _ : a_state) db.FixDefaultAll();
}
BENCHMARK_CAPTURE(BM_FixDefaultAll, SimDuplex1, "SIMDUPLEX1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FixDefaultAll, SimPrint1, "SIMPRINT1")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
