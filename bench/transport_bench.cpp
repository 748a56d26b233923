// Transport benchmarks: a 26 MB page read from the stand-in USB library in
// chunk-size bulk-in requests, with the 16 KB request limit on and off.
// Aims: at most 10 us of driver time per request, at least 1 GB/s with the
// limit off. Prints the requests made per page (from the stand-in's trace
// when QVM_OPENUSB_TRACE is set by the caller; off here).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusb.h"

namespace {

constexpr size_t kPage = 26u * 1024u * 1024u;

// A stand-in bus with one scanner below a temporary folder, the binding in
// HomeDirectory/openusb.
struct Bench {
  std::string strTop, strHome, strDevice;  // the store keeps the pointers
  COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  BareCfg cfg;
  Bench() {
    char sz[] = "/tmp/qvmtransportbench.XXXXXX";
    strTop = mkdtemp(sz) ? sz : "/tmp";
    std::filesystem::create_directories(strTop + "/home/openusb");
    std::filesystem::create_directories(strTop + "/device");
    std::filesystem::copy_file(QVM_PEER_OPENUSB, strTop + "/home/openusb/libopenusb.so");
    chmod((strTop + "/home/openusb").c_str(), 0755);
    FILE* pfile = fopen((strTop + "/bus").c_str(), "w");
    if (pfile) {
      fputs("device 7a50 5d01 BENCH1\nmaxbulk 1 4194304\n", pfile);
      fclose(pfile);
    }
    setenv("QVM_OPENUSB_DEVICES", (strTop + "/bus").c_str(), 1);
    unsetenv("QVM_OPENUSB_TRACE");
    strHome = strTop + "/home";
    strDevice = strTop + "/device";
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY, strHome.c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DEVICEDIRECTORYLEGACY, strDevice.c_str());
  }
  ~Bench() { std::filesystem::remove_all(strTop); }
};

void BM_UsbPage(benchmark::State& a_state) {
  static Bench s_bench;
  s_bench.cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_OPENUSB16K, a_state.range(0) ? "1" : "0");
  COsUsb osusb;
  OsUsbFind find{};
  OsUsbOpen open{};
  if (osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr) != OS_STS_SUCCESS ||
      osusb.FindFirstConnected(&find, "models") != OS_STS_SUCCESS ||
      osusb.LoadOsUsbOpen("<osusbopen><configuration>1</configuration><interface>0</interface>"
                          "<alternate>0</alternate><pipe><eosusbpipe>1</eosusbpipe><endpoint>129</endpoint></pipe>"
                          "</osusbopen>",
                          &open) != OS_STS_SUCCESS) {
    a_state.SkipWithError("stand-in bus not ready");
    return;
  }
  open.pvHandle = &find;
  if (osusb.OpenAndLock(&open, true) != OS_STS_SUCCESS) {
    a_state.SkipWithError("open failed");
    return;
  }
  uint64_t u64Chunk = 0;
  osusb.Ioctl(OS_USBIOCTL_GETCHUNKSIZEBULKIN, nullptr, 0, (unsigned char*)&u64Chunk, 8, nullptr, 0);
  std::vector<unsigned char> v(kPage);
  size_t sizetRequests = 0;
  const auto tStart = std::chrono::steady_clock::now();
  for (auto _ : a_state) {
    for (size_t sizetDone = 0; sizetDone < kPage;) {
      unsigned long ulGot = 0;
      const unsigned long ulAsk = (unsigned long)std::min<uint64_t>(u64Chunk, kPage - sizetDone);
      if (osusb.Ioctl(OS_USBIOCTL_BULKIN, nullptr, 0, v.data() + sizetDone, ulAsk, &ulGot, 0) != OS_STS_SUCCESS ||
          ulGot == 0)
        break;
      sizetDone += ulGot;
      sizetRequests++;
    }
  }
  a_state.SetBytesProcessed((int64_t)(a_state.iterations() * kPage));
  a_state.counters["chunk"] = (double)u64Chunk;
  a_state.counters["ioctls/page"] = (double)sizetRequests / (double)a_state.iterations();
  // Requests the transport made of the library (16 KB each with the limit).
  const double dRequests = std::ceil((double)kPage / (a_state.range(0) ? 16384.0 : (double)u64Chunk));
  const double dMicroseconds =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - tStart).count();
  a_state.counters["us/request"] = dMicroseconds / (dRequests * (double)a_state.iterations());
  osusb.Close(false, "bench", __LINE__);
}
BENCHMARK(BM_UsbPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
