// The digital stamp on the printing model SIMPRINT1 (db_stampmodel.h): a
// store of the stamp template with its fix pass (the stamp text check and
// the normalisation), the default pass of the whole model, and the listing
// of 200 stamp graphics into STAMPGRAPHICFILENAME's values.
#include <benchmark/benchmark.h>

#include <string>

#include "db_cdbenum.h"
#include "db_cdbstamps.h"
#include "db_stampmodel.h"

namespace {

struct Model {
  DbStampFolders folders;
  DbTestDatabase db;
  bool blOk = db.LoadStatus() == OS_STS_SUCCESS && DbStampConfigure(db.Db(), folders);
};

void BM_StampTemplateStore(benchmark::State& a_state) {
  Model model;
  CDbDatum* pText = CDbDatum::Slot(0, DB_ID_STAMPTEXT, DB_BIN_MACHINE);
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_STAMPTEXTTEMPLATE, DB_BIN_MACHINE);
  if (!model.blOk || model.db->SetCurrentLong(pText, DB_ID_STAMPTEXT_ENUM_ON, false) != DB_STS_SUCCESS) {
    a_state.SkipWithError("the model has no stamp text");
    return;
  }
  const char* aszTemplate[2] = {"1N2N3 Y T S", "S T Y N123"};
  int i = 0;
  for (auto _ : a_state) benchmark::DoNotOptimize(model.db->SetCurrentString(p, aszTemplate[i ^= 1]));
}
BENCHMARK(BM_StampTemplateStore)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_FixDefaultAll(benchmark::State& a_state) {
  Model model;
  if (!model.blOk) {
    a_state.SkipWithError("the model could not be configured");
    return;
  }
  for (auto _ : a_state) model.db->FixDefaultAll();
}
BENCHMARK(BM_FixDefaultAll)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_List200Graphics(benchmark::State& a_state) {
  Model model;
  if (!model.blOk) {
    a_state.SkipWithError("the model could not be configured");
    return;
  }
  for (int i = 0; i < 200; i++)
    testsupport::WriteFile(model.folders.strUser + "/g" + std::to_string(i) + ".png", stampmodel::Png(10, 10));
  CDbEnum* p = static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_STAMPGRAPHICFILENAME, DB_BIN_MACHINE));
  for (auto _ : a_state) benchmark::DoNotOptimize(model.db->GetDbStamps()->BuildListFromFolderContents(p));
  if (p->GetDefaultItemCount() != 200) a_state.SkipWithError("not every graphic was listed");
}
BENCHMARK(BM_List200Graphics)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
