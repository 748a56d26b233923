// The device library exchange in process: one command built, sent to the
// scripted device library through ScannerEntry and its reply parsed, with the
// protocol traces off (as shipped) and on (debug logging); and a whole open of
// the simulated scanner through the facade, to a begun session.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <system_error>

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

// Interface open and session begin (lock, sessions, inquiry, the open
// completed) of the simulated scanner of peers/, over a fresh database each
// time as a new driver session has; the close and the set-up are not timed.
void BM_OpenToReady(benchmark::State& a_state) {
  for (auto _ : a_state) {
    a_state.PauseTiming();
    DevTestInstall install(0, 0);
    std::error_code ec;
    const std::string strLib = install.LibFolder("simscanner1");
    std::filesystem::create_directories(strLib, ec);
    if (!install.Ok() || !std::filesystem::copy_file(QVM_PEER_SIMSCANNER, strLib + "/device.so", ec)) {
      a_state.SkipWithError("no simulated scanner");
      break;
    }
    install.SetKey(OS_CFGTAG_MODELDIRECTORYREAL, "simscanner1");
    install.Db()->ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
    // A model's database holds the language, the window bin and the sheet height; without them
    // the open logs their absence as errors, and each such line syncs the log.
    for (int iId : {DB_ID_LANGUAGE, DB_ID_WINDOWBIN, DB_ID_PHYSICALHEIGHTADJUST})
      install.Db()->SetAccess(install.Db()->FindDirect(DB_BIN_MACHINE, iId), DB_ACCESS_READWRITE);
    CDev dev(install.Db(), nullptr, nullptr, nullptr, nullptr);
    a_state.ResumeTiming();
    const bool blReady =
        dev.InterfaceOpen(DEV_DRIVER_NATIVE) == DEV_STS_SUCCESS && dev.SessionBegin(nullptr) == DEV_STS_SUCCESS;
    a_state.PauseTiming();
    dev.InterfaceClose();
    a_state.ResumeTiming();
    if (!blReady) {
      a_state.SkipWithError("open or session begin failed");
      break;
    }
  }
}
BENCHMARK(BM_OpenToReady)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
