// drv_cdrvguidispatcher_loop.cpp: the thread "DriverGuiDispatcher": takes
// the reader's tasks from the ring in order and runs each one's commands.
#include "private/drv_cdrvguiimpl_state.h"

namespace {

constexpr int kSlotWaitMs = 1000;

}  // namespace

void* CDrvGuiImpl::DrvGuiDispatcherProc(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  if (!posthread) {
    OSLOG(OS_LOG_ERROR, "a_pvArg is null...");
    return nullptr;
  }
  CDrvGuiImpl* pdrvguiimpl = static_cast<CDrvGuiImpl*>(posthread->GetArg());
  if (!pdrvguiimpl) {
    OSLOG(OS_LOG_ASSERT, "a_pvArg is NULL...");
    return nullptr;
  }
  pdrvguiimpl->DrvGuiDispatcher(posthread);
  posthread->SetUserStatus(0);
  posthread->Exit();
  return nullptr;
}

void CDrvGuiImpl::DrvGuiDispatcher(COsThread* a_posthread) {
  COsXml** aposxml = m_p->ptaskmgrGui2Drv->aposxml;
  int iSlot = 0;
  SortDispatcherTable();
  DrvTaskMgrSetReady(m_p->ptaskmgrDispatcher, true);
  for (;;) {
    COsXml* posxml = aposxml[iSlot];
    int iState = posxml ? posxml->DocumentGetState() : OS_XML_STATE_FREE;
    EOSSTS eossts = OS_STS_SUCCESS;
    if (iState == OS_XML_STATE_FREE) eossts = a_posthread->WaitForEvent(kSlotWaitMs, __FILE__, __LINE__);
    const EOSTHREADCMD eosthreadcmd = a_posthread->GetCommand();
    if (eosthreadcmd == OS_THREADCMD_HALT || eosthreadcmd == OS_THREADCMD_CALIBRATIONEND) return;
    if (eosthreadcmd != OS_THREADCMD_NONE) {
      OSLOG(OS_LOG_ERROR, "Unrecognized eosthreadcmd...%d", (int)eosthreadcmd);
      return;
    }
    if (eossts != OS_STS_SUCCESS && eossts != OS_STS_TIMEOUT) {
      OSLOG(OS_LOG_ERROR, "Error during WaitForEvent...%d", (int)eossts);
      return;
    }
    if (!posxml) continue;
    iState = posxml->DocumentGetState();
    if (iState == OS_XML_STATE_SKIP) {
      posxml->DocumentFree();
      iSlot = (iSlot + 1) % DRV_TASKMGR_RING;
      continue;
    }
    if (iState != OS_XML_STATE_LOADED) continue;
    if (!DispatchTask(posxml)) return;
    posxml->DocumentFree();
    // The reader may wait for this slot.
    m_p->ptaskmgrGui2Drv->posthread->SetEvent(1);
    iSlot = (iSlot + 1) % DRV_TASKMGR_RING;
  }
}
