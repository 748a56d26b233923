// The scanner event channel: the registration body of 9 buttons with 64 KiB
// pictures (buttons file dispatched, pictures read and encoded, body made;
// aim 5 ms) and the priming of a filter file from a 256 KiB device
// configuration (aim 50 ms, written and unchanged). Run with
// --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusbhttp.h"
#include "os_cosusbhttp_state.h"
#include "testsupport.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

// The pictures and bodies take large blocks: the C heap keeps what it is
// given, so the work is timed, not the kernel mapping and unmapping pages.
const bool s_bHeapKept = mallopt(M_MMAP_THRESHOLD, 64 << 20) && mallopt(M_TRIM_THRESHOLD, 256 << 20);

const char kPng[] = "\x89PNG\r\n\x1a\n";

void BodyOfNineButtons(benchmark::State& a_state) {
  testsupport::TempDir tmp;
  BareCfg cfg;
  std::string strButtons = "<ocpbuttons><displaystring>Bench</displaystring><securitypin>1234</securitypin>";
  for (int i = 1; i <= 9; i++) {
    const std::string strPicture = tmp / ("b" + std::to_string(i) + ".png");
    testsupport::WriteFile(strPicture, std::string(kPng, 8) + testsupport::Bytes(65536 - 8, (unsigned)i));
    strButtons += "<button><buttonnumber>" + std::to_string(i) + "</buttonnumber><text>Button " + std::to_string(i) +
                  "</text><papersource>adf</papersource><filename>" + strPicture +
                  "</filename><ocpgraphiclocation>topoftext</ocpgraphiclocation><program>/bin/true</program></button>";
  }
  strButtons += "</ocpbuttons>";
  COsUsbHttp osusbhttp(9, tmp.path().c_str(), nullptr, true, nullptr, 0, false);
  OsUsbHttpState* p = osusbhttp.State();
  size_t sizetBody = 0;
  (void)s_bHeapKept;
  for (auto _ : a_state) {
    p->posxmlButtons->DocumentLoadAndDispatch(strButtons.c_str(), nullptr);
    char* szBody = OsUsbHttpRegistrationBody(p, true, nullptr);
    sizetBody = szBody ? strlen(szBody) : 0;
    OSMEMFREE(szBody);
  }
  a_state.counters["body_bytes"] = (double)sizetBody;
}
BENCHMARK(BodyOfNineButtons)->Unit(benchmark::kMillisecond);

// A device configuration of about 256 KiB of USB devices.
std::string Config() {
  std::string str = "<devdevicelist><zpscannerservice>true</zpscannerservice><devicelist>";
  for (int i = 0; str.size() < 250000; i++)
    str += "<device><group>models</group><devicetype>adf</devicetype><model>M" + std::to_string(i) +
           "</model><folder>m</folder><simdefault>true</simdefault><validate>x</validate><usb><vid>0x7a50</vid><pid>0x" +
           std::to_string(1000 + i) + "</pid><serialnumber>S" + std::to_string(i) + "</serialnumber></usb></device>";
  return str + "</devicelist></devdevicelist>";
}

void PrimeFilterFile(benchmark::State& a_state) {
  testsupport::TempDir tmp;
  BareCfg cfg;
  const std::string strConfig = Config();
  const std::string strFilter = tmp / "bench.filter";
  const bool blWrite = a_state.range(0) != 0;
  COsUsbHttp::PrimeFilterFile(false, strFilter.c_str(), strConfig.c_str());
  for (auto _ : a_state) {
    if (blWrite) {
      a_state.PauseTiming();
      unlink(strFilter.c_str());
      a_state.ResumeTiming();
    }
    if (!COsUsbHttp::PrimeFilterFile(false, strFilter.c_str(), strConfig.c_str())) a_state.SkipWithError("failed");
  }
  a_state.counters["config_bytes"] = (double)strConfig.size();
}
BENCHMARK(PrimeFilterFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
