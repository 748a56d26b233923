// UI link benchmarks, with the bench playing the UI program over the real
// link (tests/support/drv_guiui.h): a getvalues task's round trip from the
// UI's write to the reply's last byte, over message queues and over TCP
// (aim at most 200 us median), and 100 dialog updates handed to SendToGui
// one after the other until the UI has read the last (aim at most 100 ms:
// the writer wakes the next sender as soon as it has written, no polling).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "db_testdb.h"
#include "drv_cdrvguiimpl.h"
#include "drv_guiui.h"

namespace {

const char s_szDialogUpdate[] =
    "<task id='@1111111111111111111' reply='00000000000000000000' bytes='@2222222222222222222'>\n\t<dialogupdate>\n"
    "\t\t<dialogtype>scanning</dialogtype>\n\t\t<messagetype>scanning</messagetype>\n\t\t<text><![CDATA[page]]>"
    "</text>\n\t\t<messagetimeout></messagetimeout>\n\t\t<buttons></buttons>\n\t</dialogupdate>\n</task>";

// A database with its model known, a bridge started over the given socket
// kind, and the bench connected as its UI program.
struct Link {
  DbTestDatabase database{0, true};
  DrvGuiTestUi ui;
  CDrvGuiImpl* pdrvguiimpl = nullptr;
  bool blLinked = false;
  explicit Link(const char* a_szSockets) {
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, a_szSockets);
    database->SetModelName(1, "SIMDUPLEX1");
    pdrvguiimpl = new CDrvGuiImpl(&database.Db(), nullptr, nullptr, ui.Program().c_str());
    blLinked = pdrvguiimpl->Action(DRV_GUIACTION_START, nullptr) == 0 && ui.Connect();
    for (int i = 0; blLinked && pdrvguiimpl->GetStartState() != 2 && i < 10000; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pdrvguiimpl->SuspendHealthCheck();
  }
  ~Link() {
    ui.Leave();
    delete pdrvguiimpl;
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS, "");
  }
};

void RoundTrip(benchmark::State& a_state, const char* a_szSockets) {
  Link link(a_szSockets);
  if (!link.blLinked || link.pdrvguiimpl->GetStartState() != 2) {
    a_state.SkipWithError("the link did not come up");
    return;
  }
  long long llId = 1;
  std::vector<double> vecdUs;
  for (auto _ : a_state) {
    std::string strNeedle = "reply='" + std::string(20 - std::to_string(llId).size(), '0') + std::to_string(llId);
    const auto start = std::chrono::steady_clock::now();
    link.ui.Send("\t<getvalues>\n\t\t<id>contrast</id>\n\t</getvalues>\n", llId++);
    if (link.ui.ReadUntil(strNeedle, 10000).empty()) {
      a_state.SkipWithError("no reply");
      break;
    }
    vecdUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  // The mean hides the round trip behind the few that wait for a busy
  // machine: the median round trip of the run is the figure to compare.
  if (vecdUs.empty()) return;
  std::nth_element(vecdUs.begin(), vecdUs.begin() + vecdUs.size() / 2, vecdUs.end());
  a_state.counters["median_us"] = vecdUs[vecdUs.size() / 2];
}

void BM_GetValuesRoundTripMessageQueue(benchmark::State& a_state) { RoundTrip(a_state, ""); }
void BM_GetValuesRoundTripTcp(benchmark::State& a_state) { RoundTrip(a_state, "1"); }

void BM_HundredDialogUpdates(benchmark::State& a_state) {
  Link link("");
  if (!link.blLinked || link.pdrvguiimpl->GetStartState() != 2) {
    a_state.SkipWithError("the link did not come up");
    return;
  }
  for (auto _ : a_state) {
    std::thread sender([&] {
      for (int i = 0; i < 100; i++) link.pdrvguiimpl->SendToGui(s_szDialogUpdate, __FILE__, __LINE__);
    });
    for (int i = 0; i < 100; i++)
      if (link.ui.ReadUntil("<dialogupdate>", 10000).empty()) {
        a_state.SkipWithError("an update did not arrive");
        break;
      }
    sender.join();
  }
}

}  // namespace

BENCHMARK(BM_GetValuesRoundTripMessageQueue)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_GetValuesRoundTripTcp)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_HundredDialogUpdates)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
