// The device library exchange in process: one command built, sent to the
// scripted device library through ScannerEntry and its reply parsed, with the
// protocol traces off (as shipped) and on (debug logging).
#include <benchmark/benchmark.h>

#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cdevdevice.h"
#include "dev_testdevice.h"

namespace {

void Exchange(benchmark::State& a_state, int a_iDebug) {
  DevTestInstall install(0, a_iDebug);
  CDev dev(install.Db(), nullptr, nullptr, nullptr, nullptr);
  CDevDevice device(install.Db(), &dev);
  if (!install.Ok() || device.Load(DB_ID_FIRMWARE_ENUM_ADF, false) != DEV_STS_SUCCESS) {
    a_state.SkipWithError("no device library");
    return;
  }
  int iTasks = 0;
  for (auto _ : a_state) {
    benchmark::DoNotOptimize(device.SetupEnd(DB_ID_FIRMWARE_ENUM_ADF, false));
    // The scripted library keeps every task: forget them now and then.
    if (++iTasks % 4096 == 0) {
      a_state.PauseTiming();
      install.Scanner().Reset();
      a_state.ResumeTiming();
    }
  }
  device.Unload(DB_ID_FIRMWARE_ENUM_ADF, nullptr);
}

void BM_DeviceExchange(benchmark::State& a_state) { Exchange(a_state, 0); }
BENCHMARK(BM_DeviceExchange);

void BM_DeviceExchangeTraced(benchmark::State& a_state) { Exchange(a_state, 0x80); }
BENCHMARK(BM_DeviceExchangeTraced);

}  // namespace

BENCHMARK_MAIN();
