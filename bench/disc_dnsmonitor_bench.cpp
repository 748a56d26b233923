// The network scanner monitor: one browser line to the found list, the
// callback and net.list (a resolved line, then its removal, each rewriting
// the file). Aim: 20 ms a line. Run with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosdnsmonitor.h"
#include "os_cosprogrampath.h"
#include "os_cosmem.h"
#include "os_cosnetclass.h"
#include "testsupport.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

void Callback(OsUsbFind*, void*) {}

void BM_BrowserLineToNetList(benchmark::State& a_state) {
  testsupport::TempDir tmp;
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, tmp.path().c_str());
  // The loopback interface, called Ethernet by a sysfs folder of our own.
  const std::string strNet = tmp / "net";
  mkdir(strNet.c_str(), 0755);
  mkdir((strNet + "/lo").c_str(), 0755);
  testsupport::WriteFile(strNet + "/lo/type", "1\n");
  COsNetClass::s_szSysfsNet = strNet.c_str();
  // No browser: the lines are handed to the parser directly.
  const std::string strNoBrowser = tmp / "nobrowser";
  COsProgramPath::Set(OS_PROGRAMPATH_AVAHIBROWSE, strNoBrowser.c_str());
  COsDeviceList models;
  OsUsbFind osusbfind;
  memset(&osusbfind, 0, sizeof(osusbfind));
  osusbfind.eosusbwire = OS_USBWIRE_ETHER;
  osusbfind.lVid = 0x1234;
  osusbfind.lPid = 0x5678;
  strcpy(osusbfind.szGroup, "models");
  strcpy(osusbfind.szFolder, "m100");
  models.LinkCreate(&osusbfind);
  COsDeviceList::SetUpdateFileArmed(true);
  {
    COsDnsMonitor monitor(&models, nullptr);
    monitor.MonitorStart("_scanner._tcp.local", Callback, nullptr);
    const std::string strTail =
        ";lo;IPv4;Scanner1;_scanner._tcp;local;scanner1.local;192.168.1.20;8080;\"vid=1234\" \"pid=5678\" "
        "\"sn=12345\" \"mdl=M1\" \"mfg=X1\" \"displayname=Desk\" \"lockportin=8081\" \"eventportin=8082\"\n";
    bool blAdd = true;
    for (auto _ : a_state) {
      std::string strLine = (blAdd ? "=" : "-") + strTail;
      monitor.HandleLine(&strLine[0]);
      blAdd = !blAdd;
    }
    monitor.MonitorStop();
  }
  COsDeviceList::SetUpdateFileArmed(false);
  COsProgramPath::Set(OS_PROGRAMPATH_AVAHIBROWSE, nullptr);
}
BENCHMARK(BM_BrowserLineToNetList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
