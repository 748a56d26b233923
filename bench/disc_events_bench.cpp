// The scanner event channel: the registration body of 9 buttons with 64 KiB
// pictures (buttons file dispatched, pictures read and encoded, body made;
// aim 5 ms) and the priming of a filter file from a 256 KiB device
// configuration (aim 50 ms, written and unchanged); a long-poll reply made
// into the .events record and written (aim 5 ms); a button press of the
// button monitoring to its .events record (aim 2 ms; the program is not
// started, so no process is looked for). Run with
// --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "os_barecfg.h"
#include "os_coseventjson.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_cosmonitorcache.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_types.h"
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

// A buttons file of 9 buttons, each with a program and arguments.
std::string NineButtons() {
  std::string str = "<ocpbuttons>\n";
  for (int i = 1; i <= 9; i++)
    str += "\t\t<button>\n\t\t\t<buttonnumber>" + std::to_string(i) + "</buttonnumber>\n\t\t\t<text>Button " +
           std::to_string(i) + "</text>\n\t\t\t<program>/bin/true</program>\n\t\t\t<owner>any</owner>\n"
           "\t\t\t<papersource>adf</papersource>\n\t\t\t<argument>--x</argument>\n\t\t</button>\n";
  return str + "</ocpbuttons>\n";
}

void LongPollReplyToEvents(benchmark::State& a_state) {
  testsupport::TempDir tmp;
  BareCfg cfg;
  const std::string strButtons = NineButtons();
  const std::string strEvents = tmp / "bench.events";
  const char szReply[] = "{\"EventSeqNum\":\"8\",\"Event\":\"7\",\"Source\":\"ADF\"}";
  for (auto _ : a_state) {
    std::string strRecord, strButton;
    if (!OsUsbHttpEventRecord(szReply, strButtons.c_str(), "1797000000", "bob", &strRecord, &strButton) ||
        OsUsbServiceWriteFile(strEvents.c_str(), strRecord.c_str(), true) != OS_STS_SUCCESS)
      a_state.SkipWithError("failed");
  }
}
BENCHMARK(LongPollReplyToEvents)->Unit(benchmark::kMillisecond);

void ButtonEventToEvents(benchmark::State& a_state) {
  testsupport::TempDir tmp;
  BareCfg cfg;
  const std::string strShared = tmp / "shared";
  testsupport::RunArgv({"mkdir", "-p", strShared + "/zpscannerservice/filters", strShared + "/zpscannerservice/lists"});
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, strShared.c_str());
  testsupport::WriteFile(strShared + "/zpscannerservice/filters/bench.buttons", NineButtons());
  COsMonitorCache cache(false, "<device><usb><vid>0x1</vid><pid>0x2</pid></usb><folder>bench</folder></device>",
                        "true", "1", "bob", nullptr, nullptr);
  OsUsbFind* posusbfind = new OsUsbFind();
  memset(posusbfind, 0, sizeof(*posusbfind));
  strcpy(posusbfind->szFolder, "bench");
  const char szText[] =
      "<buttonevent>\n\t<callbackname>buttonevent</callbackname>\n\t<button>7</button>\n</buttonevent>\n";
  for (auto _ : a_state) cache.ButtonEvent(szText, posusbfind);
  delete posusbfind;
  if (testsupport::ReadFile(strShared + "/zpscannerservice/lists/bench.events").find("\"Event\":\"7\"") ==
      std::string::npos)
    a_state.SkipWithError("no record");
}
BENCHMARK(ButtonEventToEvents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
