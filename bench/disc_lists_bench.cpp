// Device discovery's lists: parse and write 64 devices, an unchanged list
// file update, a comparison of pnp.list over 64 entries, and a walk of a
// sysfs-like tree of 50 devices. Aims: parse and write 2 ms each, the
// unchanged update 100 us, the comparison 5 ms, the walk 5 ms. Run with
// --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosmem.h"
#include "os_cosusbenum.h"
#include "os_cosusbpnplist.h"
#include "os_sysfstree.h"
#include "testsupport.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

// The reader's document objects take large blocks: the C heap keeps what it
// is given, so the parse is timed on its own work, not on the kernel mapping
// and unmapping pages.
const bool s_bHeapKept = mallopt(M_MMAP_THRESHOLD, 64 << 20) && mallopt(M_TRIM_THRESHOLD, 256 << 20);

OsUsbFind Record(int a_i) {
  OsUsbFind osusbfind;
  memset(&osusbfind, 0, sizeof(osusbfind));
  osusbfind.eosusbwire = a_i % 2 ? OS_USBWIRE_USB : OS_USBWIRE_ETHER;
  osusbfind.lVid = 0x7a50;
  osusbfind.lPid = 0x5d01;
  snprintf(osusbfind.szSerialNumber, sizeof(osusbfind.szSerialNumber), "SIM1-%06d", a_i);
  strcpy(osusbfind.szGroup, "models");
  strcpy(osusbfind.szDeviceType, "adf");
  strcpy(osusbfind.szModelName, "SIMDUPLEX1");
  strcpy(osusbfind.szDeviceFriendlyName, "Simulated Duplex Scanner 1");
  strcpy(osusbfind.szFolder, "simduplex1");
  snprintf(osusbfind.szIpv4, sizeof(osusbfind.szIpv4), "10.0.0.%d", a_i + 1);
  osusbfind.u8Complete = 1;
  return osusbfind;
}

// A list of 64 records.
struct List64 {
  List64() {
    for (int i = 0; i < 64; i++) {
      OsUsbFind osusbfind = Record(i);
      list.LinkCreate(&osusbfind);
    }
  }
  COsDeviceList list;
};

std::string Text64() {
  List64 l;
  char* sz = COsDeviceList::CreateDeviceList(&l.list, false, nullptr, nullptr, 0, nullptr, false, false, nullptr, true,
                                             false, false);
  std::string str = sz;
  OSMEMFREE(sz);
  return str;
}

void BM_Parse64(benchmark::State& a_state) {
  (void)s_bHeapKept;
  const std::string str = Text64();
  for (auto _ : a_state) {
    OsUsbFind* p = COsDeviceList::ParseDeviceList(nullptr, str.c_str());
    benchmark::DoNotOptimize(p);
    OSMEMFREE(p);
  }
}
BENCHMARK(BM_Parse64)->Unit(benchmark::kMicrosecond);

void BM_Write64(benchmark::State& a_state) {
  List64 l;
  std::vector<char> v(kOsDeviceListTextSize);
  for (auto _ : a_state)
    benchmark::DoNotOptimize(COsDeviceList::CreateDeviceList(&l.list, false, nullptr, v.data(), v.size(), nullptr,
                                                             false, false, nullptr, true, false, false));
}
BENCHMARK(BM_Write64)->Unit(benchmark::kMicrosecond);

void BM_UpdateFileUnchanged(benchmark::State& a_state) {
  testsupport::TempDir tmp;
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, tmp.path().c_str());
  COsDeviceList::SetUpdateFileArmed(true);
  COsDeviceList list;
  for (int i = 0; i < 4; i++) {
    OsUsbFind osusbfind = Record(i);
    list.LinkCreate(&osusbfind);
  }
  COsDeviceList::UpdateFile("usb.list", &list, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  for (auto _ : a_state)
    COsDeviceList::UpdateFile("usb.list", &list, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  COsDeviceList::SetUpdateFileArmed(false);
}
BENCHMARK(BM_UpdateFileUnchanged)->Unit(benchmark::kMicrosecond);

void BM_Poll64(benchmark::State& a_state) {
  testsupport::TempDir tmp;
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, tmp.path().c_str());
  std::vector<COsUsbPnpList*> v;
  for (int i = 0; i < 64; i++) {
    const std::string str = "<device><model>m</model><devicefilename>1-" + std::to_string(i) +
                            "</devicefilename><serialnumber>" + std::to_string(i) + "</serialnumber></device>";
    v.push_back(COsUsbPnpList::Create(nullptr, str.c_str(), nullptr));
  }
  COsUsbPnpList* pWatch = COsUsbPnpList::Create(nullptr, nullptr, nullptr);
  std::vector<char> vText(65536);
  for (auto _ : a_state) {
    // Every entry is reported again: the previous image is cleared first.
    a_state.PauseTiming();
    delete pWatch;
    pWatch = COsUsbPnpList::Create(nullptr, nullptr, nullptr);
    a_state.ResumeTiming();
    pWatch->Poll(vText.data(), 65535);
  }
  delete pWatch;
  for (COsUsbPnpList* p : v) delete p;
}
BENCHMARK(BM_Poll64)->Unit(benchmark::kMicrosecond);

void BM_SysfsWalk50(benchmark::State& a_state) {
  testsupport::TempDir tmp;
  BareCfg cfg;
  SysfsTree sysfs(tmp.path());
  for (int i = 0; i < 50; i++) sysfs.Add("", "1-" + std::to_string(i), "7a50", "5d01", std::to_string(i).c_str());
  const std::string strDevices = sysfs.Devices();
  COsUsbEnum::s_szSysfsDevices = strDevices.c_str();
  COsUsbEnum osusbenum;
  for (auto _ : a_state) osusbenum.UpdateList();
  COsUsbEnum::s_szSysfsDevices = "/sys/bus/usb/devices";
}
BENCHMARK(BM_SysfsWalk50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
