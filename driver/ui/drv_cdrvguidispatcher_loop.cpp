// drv_cdrvguidispatcher_loop.cpp: the thread "DriverGuiDispatcher": takes
// the reader's tasks from the ring in order and runs each one's commands.
#include "drv_programlink.h"
#include "private/drv_cdrvguiimpl_state.h"

// Runs the dispatcher thread: the entry takes the bridge from the thread's argument, stays in the
// dispatch loop until that returns, then sets user status 0 and exits. The loop hands each task
// document to DispatchTask.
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
  // The sort must precede the ready mark and the first task, since commands are found by binary
  // search.
  SortDispatcherTable();
  DrvTaskMgrSetReady(m_p->ptaskmgrDispatcher, true);
  // Captures nothing, so it converts to a plain function pointer; the bridge travels as the void
  // pointer.
  const PFNDRVPROGRAMLINKRUN pfnRun = [](void* a_pv, COsXml* a_posxml) {
    return static_cast<CDrvGuiImpl*>(a_pv)->DispatchTask(a_posxml);
  };
  DrvProgramLinkDispatch(a_posthread, m_p->ptaskmgrGui2Drv->aposxml, m_p->ptaskmgrGui2Drv->posthread, pfnRun, this);
}
