// drv_cdrvguiimpl_send.cpp: handing one task text to the writer "Drv2Gui"
// through its single-slot mailbox.
#include <cstring>

#include "dev_cdev.h"
#include "os_costime.h"
#include "private/drv_cdrvguiimpl_state.h"

namespace {

// Test seam: when set, every text goes to it instead of the link.
int (*s_pfnSendHook)(const char*) = nullptr;

const char* FileOf(const char* a_szFile) { return a_szFile ? a_szFile : ""; }

bool StartFailed(void* a_pv) { return DrvGuiLoad(static_cast<CDrvGuiImplState*>(a_pv)->iStartState) == 4; }

}  // namespace

void DrvGuiSetSendHookForTest(int (*a_pfn)(const char*)) { s_pfnSendHook = a_pfn; }

int CDrvGuiImpl::SendToGui(const char* a_szText, const char* a_szFile, int a_iLine) {
  if (s_pfnSendHook) return s_pfnSendHook(a_szText);
  // Every text that is not taken answers 1, so that no caller counts on a
  // reply to a task that was never sent.
  if (!m_p || DrvGuiLoad(m_p->blNoGui) || !m_p->ptaskmgrDrv2Gui) return 1;
  CDrvTaskMgr* ptaskmgr = m_p->ptaskmgrDrv2Gui;
  // A text sent while the start sequence runs waits for its end.
  for (int iWaited = 0; DrvGuiLoad(m_p->iStartState) == 1 && iWaited < 5000; iWaited += 10) COsTime::Sleep(10);
  if (ptaskmgr->posthread->GetState() != OS_THREADSTATE_RUNNING) {
    OSLOG(OS_LOG_ERROR, "GUI is halted...");
    if (DrvGuiLoad(m_p->blUiVisible) && m_p->pdev) m_p->pdev->SetDriverEvent(DEV_EVENT_UIBUTTON, "cancel");
    return 1;
  }
  // The link is lost once the reader has ended (the program is gone): the
  // writer leaves at its next wake, and no text is taken meanwhile.
  if (DrvGuiLoad(m_p->blReaderEnded)) {
    OSLOG(OS_LOG_ERROR, "Communication lost with GUI...%s at %d", FileOf(a_szFile), a_iLine);
    return 1;
  }
  if (!a_szText || !a_szText[0]) {
    OSLOG(OS_LOG_ASSERT, "Empty command from %s at %d", FileOf(a_szFile), a_iLine);
    return 1;
  }
  switch (DrvTaskMgrPost(ptaskmgr, a_szText, a_szFile, a_iLine, &StartFailed, m_p)) {
    case DRV_TASKMGRPOST_SENT:
      return 0;
    case DRV_TASKMGRPOST_ENDED:
      OSLOG(OS_LOG_ERROR, "Communication lost with GUI...%s at %d", FileOf(a_szFile), a_iLine);
      return 1;
    case DRV_TASKMGRPOST_TOOLONG:
      OSLOG(OS_LOG_ERROR, "Lost data from %s at %d (could be a fast shutdown)...", FileOf(a_szFile), a_iLine);
      return 1;
    case DRV_TASKMGRPOST_OWNTHREAD:
      OSLOG(OS_LOG_ERROR, "Lost data from %s at %d (sent by the writer while its mailbox was taken)...",
            FileOf(a_szFile), a_iLine);
      return 1;
    default:
      OSLOG(OS_LOG_ERROR, "Communication lost with GUI. GUI failed to load...%s at %d", FileOf(a_szFile), a_iLine);
      return 1;
  }
}
