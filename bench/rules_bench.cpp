// The setting rules on the simulated duplex model SIMDUPLEX1 (db_rulesmodel.h):
// one store with its fix pass, each iteration switching between two values
// (a camera, the cropping mode, the job preset), and the default pass
// followed by the Default profile as a device open runs them (the open of
// a session after the first: the default pass then replays the profile
// once, choosing the Default profile replays it again).
#include <benchmark/benchmark.h>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_rulesmodel.h"
#include "db_testdb.h"

namespace {

// The model configured as the open configures it, the Default profile kept.
struct Model {
  DbTestDatabase db{0, true};
  bool blOk = DbRulesConfigure(db.Db(), DbRulesModel());
};

void BM_StoreWithFixPass(benchmark::State& a_state, int a_iId, int a_iBin, int a_iFirst, int a_iSecond) {
  Model model;
  CDbDatum* p = CDbDatum::Slot(0, a_iId, a_iBin);
  if (!model.blOk || !p || model.db->SetCurrentLong(p, a_iFirst, false) != DB_STS_SUCCESS ||
      model.db->SetCurrentLong(p, a_iSecond, false) != DB_STS_SUCCESS) {
    a_state.SkipWithError("the model refuses the values");
    return;
  }
  int iValue = a_iSecond;
  for (auto _ : a_state) {
    iValue = iValue == a_iFirst ? a_iSecond : a_iFirst;
    benchmark::DoNotOptimize(model.db->SetCurrentLong(p, iValue, false));
  }
}
BENCHMARK_CAPTURE(BM_StoreWithFixPass, camera_colour_front, DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT,
                  DB_ID_CAMERAENABLE_ENUM_TRUE, DB_ID_CAMERAENABLE_ENUM_FALSE)
    ->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_StoreWithFixPass, cropping_longpaper_fixed, DB_ID_CROPPINGMODE, DB_BIN_BITONAL_FRONT,
                  DB_ID_CROPPINGMODE_ENUM_LONGPAPER, DB_ID_CROPPINGMODE_ENUM_FIXED)
    ->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_StoreWithFixPass, preset_letter_a4, DB_ID_SUPPORTEDSIZES, DB_BIN_MACHINE,
                  DB_ID_SUPPORTEDSIZES_ENUM_USLETTER, DB_ID_SUPPORTEDSIZES_ENUM_A4)
    ->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_FixDefaultAllThenDefaultProfile(benchmark::State& a_state) {
  Model model;
  if (!model.blOk) {
    a_state.SkipWithError("the model could not be configured");
    return;
  }
  for (auto _ : a_state) {
    model.db->FixDefaultAll();
    benchmark::DoNotOptimize(model.db->ProfileSetCurrent("Default"));
  }
}
BENCHMARK(BM_FixDefaultAllThenDefaultProfile)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
