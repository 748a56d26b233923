// drv_programlink_dispatch.cpp: the dispatcher loop both program links
// run: the reader's documents taken from the ring in order.
#include "drv_cdrvtaskmgr.h"
#include "drv_programlink.h"
#include "os_coslog.h"
#include "os_costhread.h"
#include "os_cosxml.h"

namespace {

// Takes documents from the ring strictly in slot order, running one at a time on the calling
// thread. A slot is freed only after its document has been run, which hands it back to the reader.
// The thread's command is looked at on every pass, so a stop takes effect between two tasks, not
// during one.
constexpr int kFreeSlotWaitMs = 1000;

}  // namespace

void DrvProgramLinkDispatch(COsThread* a_posthread, COsXml* const* a_aposxml, COsThread* a_posthreadReader,
                            PFNDRVPROGRAMLINKRUN a_pfnRun, void* a_pvUser) {
  int iSlot = 0;
  for (;;) {
    COsXml* posxml = a_aposxml[iSlot];
    int iState = posxml ? posxml->DocumentGetState() : OS_XML_STATE_FREE;
    EOSSTS eossts = OS_STS_SUCCESS;
    if (iState == OS_XML_STATE_FREE) eossts = a_posthread->WaitForEvent(kFreeSlotWaitMs, __FILE__, __LINE__);
    const EOSTHREADCMD eosthreadcmd = a_posthread->GetCommand();
    if (eosthreadcmd == OS_THREADCMD_HALT || eosthreadcmd == OS_THREADCMD_CALIBRATIONEND) return;
    if (eosthreadcmd != OS_THREADCMD_NONE) {
      OSLOG(OS_LOG_ERROR, "Unrecognized eosthreadcmd...%d", (int)eosthreadcmd);
      return;
    }
    // A timeout is no error: the loop goes on and looks at the slot again.
    if (eossts != OS_STS_SUCCESS && eossts != OS_STS_TIMEOUT) {
      OSLOG(OS_LOG_ERROR, "Error during WaitForEvent...%d", (int)eossts);
      return;
    }
    if (!posxml) continue;
    // Read again because the reader may have filled the slot during the wait.
    iState = posxml->DocumentGetState();
    if (iState == OS_XML_STATE_SKIP) {
      posxml->DocumentFree();
      iSlot = (iSlot + 1) % DRV_TASKMGR_RING;
      continue;
    }
    // The slot index stays, so no later document overtakes this one.
    if (iState != OS_XML_STATE_LOADED) continue;
    if (!a_pfnRun(a_pvUser, posxml)) return;
    posxml->DocumentFree();
    // The reader may wait for this slot.
    a_posthreadReader->SetEvent(1);
    iSlot = (iSlot + 1) % DRV_TASKMGR_RING;
  }
}
