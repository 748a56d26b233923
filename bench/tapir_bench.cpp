// One exchange with the image-processing stand-in: the task built in
// CDevTapir's builder, sent, the reply parsed (MessageRelay), in process and
// through rimexe over message queues and TCP; and one task through the
// simulated scanner's ScannerEntry.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "db_testdb.h"
#include "dev_cdevtapir.h"
#include "os_coscfg.h"

namespace {

// The install tree and the services, made once for the process.
struct Install {
  // Must stay the first member, as the paths below are initialised from it in declaration order.
  testsupport::TempDir root;
  std::string strLib = root / "simduplex1/lib";
  std::string strLog = root / "log/driver";
  std::string strRoot = root.path();
  Install() {
    testsupport::RunCommand("mkdir -p '" + strLib + "' '" + strLog + "'");
    // Both links go into the lib folder below simduplex1, the model directory that Configure sets.
    // symlink fails on an existing name, and any failure aborts the run.
    if (symlink(QVM_PEER_IMAGEPROC, (strLib + "/tapir.so").c_str()) != 0 ||
        symlink(QVM_PEER_RIMEXE, (strLib + "/rimexe").c_str()) != 0)
      abort();
  }
};

// The settings live in the process-wide g_poscfg, so each benchmark sets both the call and the
// socket value, even when empty; otherwise the previous benchmark's choice would carry over.
void Configure(const Install& a_install, const char* a_szCall, const char* a_szSockets) {
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, a_install.strRoot.c_str());
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "simduplex1");
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, a_install.strLog.c_str());
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_TAPIRCALL, a_szCall);
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, a_szSockets);
}

void TapirExchange(benchmark::State& a_state, const char* a_szCall, const char* a_szSockets) {
  // Local to the call, so each run of a benchmark function builds its own tree. All of this setup
  // stays outside the timed loop.
  Install install;
  DbTestDatabase db;
  Configure(install, a_szCall, a_szSockets);
  CDevTapir devtapir(&db.Db());
  devtapir.CheckForTapirInterfaceOpen();
  // Load comes first, and InterfaceOpen is tried only if it returned 0.
  if (devtapir.Load(DB_ID_FIRMWARE_ENUM_ADF) != 0 || devtapir.InterfaceOpen(DB_ID_FIRMWARE_ENUM_ADF) != 0) {
    a_state.SkipWithError("the component did not open");
    return;
  }
  for (auto _ : a_state) benchmark::DoNotOptimize(devtapir.MessageRelay(DB_ID_FIRMWARE_ENUM_ADF, "<note>1</note>"));
  devtapir.Unload(DB_ID_FIRMWARE_ENUM_ADF);
}

// Call "1" stays in process and "3" goes through rimexe, where an empty socket value selects
// message queues and "1" selects TCP.
void BM_TapirExchangeInProcess(benchmark::State& a_state) { TapirExchange(a_state, "1", ""); }
void BM_TapirExchangeRimexeMessageQueue(benchmark::State& a_state) { TapirExchange(a_state, "3", ""); }
void BM_TapirExchangeRimexeTcp(benchmark::State& a_state) { TapirExchange(a_state, "3", "1"); }
BENCHMARK(BM_TapirExchangeInProcess);
BENCHMARK(BM_TapirExchangeRimexeMessageQueue);
BENCHMARK(BM_TapirExchangeRimexeTcp);

// One ScannerEntry call of the simulated scanner (the library's side of a
// device exchange).
void BM_SimScannerEntry(benchmark::State& a_state) {
  // RTLD_NOW resolves the library's symbols here, so no lazy binding falls into the timed calls.
  void* pvLibrary = dlopen(QVM_PEER_SIMSCANNER, RTLD_NOW | RTLD_LOCAL);
  // A failed dlopen and a missing ScannerEntry both end as a null pfn, so one check covers them.
  auto pfn = pvLibrary ? (const char* (*)(const char*))dlsym(pvLibrary, "ScannerEntry") : nullptr;
  if (!pfn) {
    a_state.SkipWithError("no device.so");
    return;
  }
  // The three tasks share this head, so they all carry id 1 and differ only in their body.
  const char szHead[] = "<task bytes='00000000000000000000' id='00000000000000000001' reply='00000000000000000000'>\n";
  std::string strOpen = std::string(szHead) + "\t<interfaceopen></interfaceopen>\n</task>\n";
  std::string strTask = std::string(szHead) + "\t<getmeter>\n\t\t<devicetype>adf</devicetype>\n\t</getmeter>\n</task>\n";
  // The interface is opened once before the loop, which leaves only the getmeter task to be timed.
  pfn(strOpen.c_str());
  for (auto _ : a_state) benchmark::DoNotOptimize(pfn(strTask.c_str()));
  std::string strClose = std::string(szHead) + "\t<interfaceclose></interfaceclose>\n</task>\n";
  // The close task has to precede dlclose, after which pfn no longer points to loaded code.
  pfn(strClose.c_str());
  dlclose(pvLibrary);
}
BENCHMARK(BM_SimScannerEntry);

}  // namespace

BENCHMARK_MAIN();
