// scanprobe: one identity run of the program beside the driver with the
// simulated scanner on a sysfs tree (a process: services start, the device
// configuration and the USB devices read, the driver loaded, its session
// for the serial number, the print). Aim: 500 ms wall. Run with
// --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "scanprobe_install.h"
#include "testsupport.h"

namespace {

void BM_ScanprobeIdentity(benchmark::State& a_state) {
  testsupport::TempDir tmp;
  ScanprobeInstall install(tmp.path());
  for (auto _ : a_state) {
    std::string strOut;
    if (install.Run({}, &strOut) != 0 || strOut.find("iSerialNumber: SIM1-000042") == std::string::npos) {
      a_state.SkipWithError("the identity run failed");
      break;
    }
  }
}
BENCHMARK(BM_ScanprobeIdentity)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
