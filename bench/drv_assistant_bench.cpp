// drv_assistant_bench: the driver-assistant link's costs.
//   BM_OutputPush/0 and /1: a report pushed onto and popped from the output
//     queue without and with the link's hand-off, no assistant wanted (the
//     difference is what every image pays; aim: at most 2 us).
//   BM_UserInputToOutput: the program's userinput task, over the message
//     queue link, until its user input reaches the caller's queue (aim: at
//     most 20 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "db_testdb.h"
#include "dev_cimgqueue.h"
#include "drv_cdrvassistant.h"
#include "drv_guiui.h"
#include "private/drv_cdrvassistant_impl.h"

namespace {

const char kImage[] =
    "<reportimage><imagefilename>/tmp/sim_00000001.img</imagefilename><cameratype>front</cameratype>"
    "<imagewidth>10200</imagewidth><imageheight>13200</imageheight></reportimage>";

void BM_OutputPush(benchmark::State& a_state) {
  DbTestDatabase database(0, true);
  CDrvAssistant drvassistant(&database.Db(), nullptr);
  const bool blHandOff = a_state.range(0) != 0;
  CImgQueue imgqueue(96, blHandOff ? &CDrvAssistant::OutputHandOff : nullptr, blHandOff ? &drvassistant : nullptr);
  char szOut[4096];
  for (auto _ : a_state) {
    imgqueue.Push(DEV_STS_SUCCESS, kImage, nullptr, nullptr, false, false);
    benchmark::DoNotOptimize(imgqueue.Pop(szOut, sizeof(szOut), nullptr, nullptr, 0, false));
  }
}
BENCHMARK(BM_OutputPush)->Arg(0)->Arg(1);

std::mutex s_mutex;
std::condition_variable s_cond;
int s_iPushed = 0;
EDEVSTS Pushed(bool, EDEVSTS, const char*) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_iPushed++;
  s_cond.notify_all();
  return DEV_STS_SUCCESS;
}

void BM_UserInputToOutput(benchmark::State& a_state) {
  DbTestDatabase database(0, true);
  database.Db().SetModelName(1, "SIMDUPLEX1");
  DrvAssistantSetPushHookForTest(&Pushed);
  DrvGuiTestUi ui;
  {
    CDrvAssistantImpl impl(&database.Db(), nullptr, ui.Program().c_str());
    impl.Action(DRV_ASSISTANTACTION_SCANBEGIN, nullptr);
    if (!ui.Connect()) {
      a_state.SkipWithError("the program did not connect");
      return;
    }
    ui.Read();
    ui.Send("\t<reportinterfaceopen>\n\t</reportinterfaceopen>\n", 1);
    ui.Read();
    ui.Send("\t<reportsessionbegin>\n\t</reportsessionbegin>\n", 2);
    impl.WaitForDrvAssistant(20000);
    long long llId = 10;
    for (auto _ : a_state) {
      DrvAssistantMarkReadyForTest(&impl, DRVASSISTANT_SHOWSTATE_USERACTIONPENDING);
      std::unique_lock<std::mutex> lock(s_mutex);
      const int iBefore = s_iPushed;
      ui.Send("\t<userinput>\n\t\t<useraction>continue</useraction>\n\t</userinput>\n", llId++);
      s_cond.wait_for(lock, std::chrono::seconds(10), [&] { return s_iPushed > iBefore; });
      lock.unlock();
      ui.Read();  // the reply
    }
    ui.Leave();
  }
  DrvAssistantSetPushHookForTest(nullptr);
}
BENCHMARK(BM_UserInputToOutput)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
