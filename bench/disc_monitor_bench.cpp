// The scanner monitor: udevadm's event blocks parsed (10,000 blocks, half of
// them of configured scanners, against 16 configured models), one udevadm
// event through the running watcher (the udevadm stand-in behind the real
// stdbuf) until usb.list holds it, and a snapshot of 64 scanners (a client's
// filter list; the service's net.list, read, parsed and matched against the
// installed models). Aims: the 10,000 blocks 50 ms, one event to usb.list
// 50 ms, a snapshot of 64 scanners 2 ms. Run with --benchmark_repetitions=N
// for medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_coslinuxudevadm.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosprogrampath.h"
#include "os_cosresource.h"
#include "os_sysfstree.h"
#include "os_udevadmstandin.h"
#include "testsupport.h"

namespace {

// Made during static initialisation, before main starts a benchmark, and never deleted, so it
// outlives every list and monitor below.
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

// 16 configured models, pids 0x3c40 to 0x3c4f.
struct Models {
  Models() {
    // Zeroing the record first leaves every field not set here as 0 or an empty string. For u = 5
    // the model gets pid 0x3c45 and folder m105; pid 0x3c45 is the one BM_UdevadmEventToUsbList
    // plays, so the two must stay in step.
    for (uint32_t u = 0; u < 16; u++) {
      OsUsbFind osusbfind;
      memset(&osusbfind, 0, sizeof(osusbfind));
      osusbfind.eosusbwire = OS_USBWIRE_USB;
      osusbfind.lVid = 0x1a2b;
      osusbfind.lPid = 0x3c40 + u;
      strcpy(osusbfind.szGroup, "models");
      strcpy(osusbfind.szDeviceType, "adf");
      snprintf(osusbfind.szFolder, sizeof(osusbfind.szFolder), "m%u", 100 + u);
      osusbfind.u8Complete = 1;
      list.LinkCreate(&osusbfind);
    }
  }
  COsDeviceList list;
};

void BM_ParseUdevadmBlocks(benchmark::State& a_state) {
  BareCfg cfg;
  Models models;
  std::vector<std::string> vstrLines;
  // Odd i gives a configured pid, even i gives c31c, which Models does not hold. So i = 5 is an
  // add of 3c45, i = 9 a remove of 3c49 and i = 4 an add of c31c. As i % 16 is odd for odd i, only
  // the eight odd pids of Models occur.
  for (int i = 0; i < 10000; i++) {
    char szPid[8];
    snprintf(szPid, sizeof(szPid), "%04x", i % 2 ? 0x3c40 + i % 16 : 0xc31c);
    const std::string str = UdevadmStandIn::UsbEvent(i % 3 ? "add" : "remove", "1a2b", szPid, std::to_string(i).c_str());
    // Cuts the block into lines that keep their newline, outside the timed loop. The block has to
    // end in a newline: without one, npos + 1 wraps to 0, sizetAt goes back to the start and the
    // loop never ends.
    for (size_t sizetAt = 0; sizetAt < str.size();) {
      const size_t sizetEnd = str.find('\n', sizetAt) + 1;
      vstrLines.push_back(str.substr(sizetAt, sizetEnd - sizetAt));
      sizetAt = sizetEnd;
    }
  }
  COsLinuxUdevadm oslinuxudevadm(&models.list);
  // One record serves all lines of all blocks and all rounds; it is zeroed only here, so the
  // parser has to cope with what the block before left in it.
  OsUsbFind osusbfind;
  memset(&osusbfind, 0, sizeof(osusbfind));
  for (auto _ : a_state) {
    int iEvents = 0;
    for (const std::string& str : vstrLines) iEvents += oslinuxudevadm.ParseLineUsb(&osusbfind, str.c_str());
    // The return values must add up to one for each odd i, adds and removes alike. A parser that
    // let c31c through or dropped the removes would miss 5000 and fail the run instead of giving a
    // false time.
    if (iEvents != 5000) a_state.SkipWithError("wrong number of events");
    benchmark::DoNotOptimize(iEvents);
  }
}
BENCHMARK(BM_ParseUdevadmBlocks)->Unit(benchmark::kMillisecond);

// One add and one remove per round; the time is that of one event.
void BM_UdevadmEventToUsbList(benchmark::State& a_state) {
  testsupport::TempDir tmp;
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, tmp.path().c_str());
  SysfsTree sysfs(tmp.path());
  const std::string strDevices = sysfs.Devices();
  COsProgramPath::Set(OS_PROGRAMPATH_SYSFSUSB, strDevices.c_str());
  UdevadmStandIn udevadm(tmp.path());
  Models models;
  COsDeviceList watched;
  COsDeviceList::SetUpdateFileArmed(true);
  const std::string strUsbList = tmp / "zpscannerservice/lists/usb.list";
  {
    COsLinuxUdevadm oslinuxudevadm(&models.list);
    // A skip set before the loop makes the benchmark library run no rounds, so nothing is played
    // to a watcher that did not start.
    if (!oslinuxudevadm.MonitorStart(OS_USBWIRE_USB, &watched, nullptr, nullptr)) a_state.SkipWithError("no watcher");
    int iRound = 0;
    for (auto _ : a_state) {
      // A new serial each round (SN0, SN1 and so on) keeps text of an earlier round from passing
      // for this round's add.
      const std::string strSerial = "SN" + std::to_string(iRound++);
      const auto tpStart = std::chrono::steady_clock::now();
      udevadm.Play(UdevadmStandIn::UsbEvent("add", "1a2b", "3c45", strSerial.c_str()));
      bool blSeen = testsupport::PollUntil(
          [&] { return testsupport::ReadFile(strUsbList).find(strSerial) != std::string::npos; }, 5000);
      // Played even when the add was not seen; only the second wait is then left out, by the short
      // circuit of the && below.
      udevadm.Play(UdevadmStandIn::UsbEvent("remove", "1a2b", "3c45", strSerial.c_str()));
      blSeen = blSeen && testsupport::PollUntil(
                             [&] { return testsupport::ReadFile(strUsbList).find(strSerial) == std::string::npos; }, 5000);
      if (!blSeen) a_state.SkipWithError("usb.list did not follow");
      // The clock spans both events and both waits, hence the half: a round of 60 ms counts as 30
      // ms. The figure includes the polling and reading of the file.
      a_state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - tpStart).count() / 2);
    }
    oslinuxudevadm.MonitorStop();
  }
  COsDeviceList::SetUpdateFileArmed(false);
  COsProgramPath::Set(OS_PROGRAMPATH_SYSFSUSB, nullptr);
}
// UseManualTime makes the time set in each round the one reported. The count is fixed at 20, so
// the library does not search for a number of rounds itself.
BENCHMARK(BM_UdevadmEventToUsbList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

std::string Hex(int a_i) {
  char sz[16];
  snprintf(sz, sizeof(sz), "0x%04x", a_i);
  return sz;
}

// An installed model of 64 Ethernet scanners (pids 0x6000 on) below a
// temporary root, and a monitor of the mode over it (a service monitor with
// no watcher: the mask forced to 0).
struct Installed {
  // Everything the monitor may read, the library with its configuration and the settings, is put
  // in place before the monitor is made in the last step. A failed Update only leaves blReady
  // false, so users must test it before measuring.
  explicit Installed(EOSUSBMONITORMODE a_eosusbmonitormode) {
    const std::string strLib = tmp / "sys/model1/lib/device.so";
    std::filesystem::create_directories(tmp / "sys/model1/lib");
    // The configuration is written into a copy, so the built peer library stays as it is. This
    // overload of copy_file throws on failure.
    std::filesystem::copy_file(QVM_PEER_DEVICEEVENT, strLib);
    std::string strConfig = "<devdevicelist><zpscannerservice>true</zpscannerservice><devicelist>";
    // The pids run from 0x6000 to 0x603f. NetList must use the same vid, pids and folder for its
    // records to match this model.
    for (int i = 0; i < 64; i++)
      strConfig += "<device><group>models</group><devicetype>adf</devicetype><folder>model1</folder><ether><vid>"
                   "0x7a50</vid><pid>" + Hex(0x6000 + i) + "</pid></ether></device>";
    strConfig += "</devicelist></devdevicelist>";
    COsResource osresource;
    blReady = osresource.Update(strLib.c_str(), "DEVICECONFIG", OS_RESOURCETYPE_TEXT, strConfig.size(), &strConfig[0],
                                0, nullptr, false, false) == OS_STS_SUCCESS;
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, tmp.path().c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, tmp.path().c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, strSys.c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "model1");
    posmonitor.reset(new COsMonitor(a_eosusbmonitormode, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0,
                                    false, false));
  }
  // The monitor goes first, while its settings, strings and folder still exist; the static switch
  // is then turned off so that it does not carry over into the next benchmark.
  ~Installed() {
    posmonitor.reset();
    COsDeviceList::SetUpdateFileArmed(false);
  }
  // Members are built in the order declared and destroyed in reverse: the variable is set before
  // the monitor exists, and strSys needs tmp ahead of it.
  testsupport::ScopedEnv envMask{"QVM_MONITORMASK", "8"};
  testsupport::TempDir tmp;
  BareCfg cfg;
  const std::string strSys = tmp / "sys";  // the store keeps the pointer
  bool blReady = false;
  std::unique_ptr<COsMonitor> posmonitor;
};

// The number of records of a snapshot (deleted).
int Count(COsDeviceList* a_posdevicelist) {
  // Takes ownership of the list. A null list counts as 0, which the callers' test for 64 reports
  // as a failure. The unlock is also reached for an empty list and has to come before the delete.
  // Walk and delete are part of the time measured.
  int i = 0;
  if (!a_posdevicelist) return 0;
  for (OsUsbFind* p = a_posdevicelist->LinkGetFirstAndLock("bench", __FILE__, __LINE__, true); p;
       p = a_posdevicelist->LinkGetNext(p))
    i++;
  a_posdevicelist->LinkUnlock();
  delete a_posdevicelist;
  return i;
}

void BM_SnapshotOfTheFilterList(benchmark::State& a_state) {
  Installed installed(OS_USBMONITORMODE_EVENTS);
  if (!installed.blReady) a_state.SkipWithError("no installed model");
  for (auto _ : a_state) {
    // The 64 expected are the devices Installed wrote into the library's configuration;
    // MonitorStart is not called here.
    const int i = Count(installed.posmonitor->MonitorGetSnapshot(false, false, OS_USBWIRE_USB));
    if (i != 64) a_state.SkipWithError(("not 64 scanners: " + std::to_string(i)).c_str());
  }
}
BENCHMARK(BM_SnapshotOfTheFilterList)->Unit(benchmark::kMicrosecond);

// The service's net.list of 64 Ethernet scanners (a_iSerial varies the text).
std::string NetList(int a_iSerial) {
  COsDeviceList net;
  for (int i = 0; i < 64; i++) {
    OsUsbFind osusbfind;
    memset(&osusbfind, 0, sizeof(osusbfind));
    osusbfind.eosusbwire = OS_USBWIRE_ETHER;
    osusbfind.lVid = 0x7a50;
    osusbfind.lPid = 0x6000 + i;
    strcpy(osusbfind.szGroup, "models");
    strcpy(osusbfind.szDeviceType, "adf");
    strcpy(osusbfind.szFolder, "model1");
    // Only the serial depends on a_iSerial: scanner 5 is SN5-0 in one text and SN5-1 in the other,
    // of equal length, so both give the parser the same amount of work.
    snprintf(osusbfind.szSerialNumber, sizeof(osusbfind.szSerialNumber), "SN%d-%d", i, a_iSerial);
    snprintf(osusbfind.szIpv4, sizeof(osusbfind.szIpv4), "10.0.0.%d", i + 1);
    osusbfind.u8Complete = 1;
    net.LinkCreate(&osusbfind);
  }
  // With no buffer passed in, the text comes back as an allocation that this function must free,
  // after copying it into the string.
  char* szNet = COsDeviceList::CreateDeviceList(&net, false, nullptr, nullptr, 0, nullptr, false, false, nullptr, true,
                                                false, false);
  const std::string str = szNet ? szNet : "";
  OSMEMFREE(szNet);
  return str;
}

// Unchanged (parsed once) with range 0; rewritten before every snapshot
// (parsed each time) with range 1.
void BM_SnapshotOfTheServiceNetList(benchmark::State& a_state) {
  Installed installed(OS_USBMONITORMODE_SERVICE);
  // The short circuit keeps the monitor from starting without its configuration; either failure
  // skips the loop.
  if (!installed.blReady || !installed.posmonitor->MonitorStart(false)) a_state.SkipWithError("no start");
  const std::string strPath = installed.tmp / "zpscannerservice/lists/net.list";
  const std::string astrNet[2] = {NetList(0), NetList(1)};
  testsupport::WriteFile(strPath, astrNet[0]);
  int iRound = 0;
  for (auto _ : a_state) {
    if (a_state.range(0)) {
      a_state.PauseTiming();
      // The first round writes text 1 over the text 0 written above, then they alternate, so the
      // file never gets the same text twice running and its contents change before each snapshot.
      testsupport::WriteFile(strPath, astrNet[++iRound % 2]);
      a_state.ResumeTiming();
    }
    const int i = Count(installed.posmonitor->MonitorGetSnapshot(true, false, OS_USBWIRE_ETHER));
    if (i != 64) a_state.SkipWithError(("not 64 scanners: " + std::to_string(i)).c_str());
  }
  installed.posmonitor->MonitorStop();
}
// Each Arg is reported as a benchmark of its own; the difference between them shows the cost of
// reading and parsing a changed list.
BENCHMARK(BM_SnapshotOfTheServiceNetList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
