// drv_cdrvguiimpl_reader.cpp: the reader "Gui2Drv": cuts the UI program's
// byte stream into tasks, answers five commands itself at once, and hands
// every other task, parsed, to the dispatcher through the ring.
#include <cstring>
#include <memory>
#include <new>

#include "dev_cdev.h"
#include "drv_guiframe.h"
#include "drv_programlink.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "private/drv_cdrvguiimpl_state.h"

namespace {

// How long the reader waits for its go event before it leaves without reading: one minute.
constexpr int kGoMs = 60000;
// The buffer's starting size, 393216 bytes. The reading loop gets the size and the pointer by
// address, so both may differ when it returns.
constexpr size_t kReadBuffer = 0x60000;
// The start tags of the commands the reader answers are looked for here.
constexpr size_t kImmediateWindow = 255;

// Says whether a handler is called with a null document or with one parsed just for it.
enum EImmediateDoc { IMMEDIATE_NODOC, IMMEDIATE_OWNDOC };

// The tag is searched for in the raw bytes and the name in the parsed document, so both must spell
// the same command.
struct Immediate {
  const char* szTag;
  const char* szName;
  CDrvGuiImpl::PFNDISPATCHER pfn;
  EImmediateDoc edoc;
};

const Immediate s_aimmediate[] = {
    {"<requestscancancel>", "requestscancancel", &CDrvGuiImpl::DispatcherRequestScanCancelDelegate, IMMEDIATE_NODOC},
    {"<messagecleared>", "messagecleared", &CDrvGuiImpl::DispatcherMessageClearedDelegate, IMMEDIATE_OWNDOC},
    {"<dialogcleared>", "dialogcleared", &CDrvGuiImpl::DispatcherDialogClearedDelegate, IMMEDIATE_OWNDOC},
    {"<calibrateend>", "calibrateend", &CDrvGuiImpl::DispatcherCalibrateEndDelegate, IMMEDIATE_NODOC},
    {"<imageend>", "imageend", &CDrvGuiImpl::DispatcherImageEndDelegate, IMMEDIATE_NODOC},
};

// Looks at no more than the first 255 bytes, so a tag deep inside a long task is not taken for a
// command. The table's order decides if two tags are present. The frame comes with a length, hence
// memmem and not strstr.
const Immediate* FindImmediate(const char* a_pchFrame, size_t a_sizetFrame) {
  const size_t sizetWindow = a_sizetFrame < kImmediateWindow ? a_sizetFrame : kImmediateWindow;
  for (const Immediate& immediate : s_aimmediate)
    if (memmem(a_pchFrame, sizetWindow, immediate.szTag, strlen(immediate.szTag))) return &immediate;
  return nullptr;
}

// Moves the document's cursor onto the first child of the task named
// a_szName; stays on the task when there is none.
void GoToCommand(COsXml* a_posxml, const char* a_szName) {
  // On a match the function returns without popping, which leaves the cursor on the child; the pop
  // at the end is only for the case without one.
  a_posxml->NodeRewind();
  a_posxml->NodePush();
  if (a_posxml->NodeChild() == OS_STS_SUCCESS) {
    do {
      char szName[64] = "";
      if (a_posxml->NodeGetName(szName, sizeof(szName)) == OS_STS_SUCCESS && !strcmp(szName, a_szName)) return;
    } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
  }
  a_posxml->NodePop();
}

}  // namespace

// The thread's entry point. The object travels as the thread's argument, and Exit is called only
// after the reading function has cleaned up.
void* CDrvGuiImpl::DrvGuiGuiToDriverProc(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  if (!posthread) {
    OSLOG(OS_LOG_ERROR, "g2drv>>> a_pvArg is null...");
    return nullptr;
  }
  static_cast<CDrvGuiImpl*>(posthread->GetArg())->DrvGuiGuiToDriver(posthread);
  posthread->Exit();
  return nullptr;
}

// Returns true when the task is dealt with here and must not go to the dispatcher, and false when
// it should. A failure is reported apart, through a_pblFailed, and still returns true.
bool CDrvGuiImpl::RunImmediate(const char* a_pchFrame, size_t a_sizetFrame, bool* a_pblFailed) {
  *a_pblFailed = false;
  const Immediate* pimmediate = FindImmediate(a_pchFrame, a_sizetFrame);
  if (!pimmediate) return false;
  size_t sizetFrame = 0;
  long long llId = 0;
  bool blHasId = false;
  DrvGuiFindFrame(a_pchFrame, a_sizetFrame, &sizetFrame, &llId, &blHasId);
  // Without an id there is nothing to address an answer to, so the task is dropped and not counted
  // as a failure.
  if (!blHasId) return true;
  if (pimmediate->edoc == IMMEDIATE_NODOC) {
    // The handler runs on the reader's own thread, so it does not wait for tasks already queued in
    // the ring.
    pimmediate->pfn(this, nullptr, llId);
    return true;
  }
  std::unique_ptr<COsXml> posxml(new (std::nothrow) COsXml());
  if (!posxml) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    *a_pblFailed = true;
    return true;
  }
  if (posxml->DocumentLoad(a_pchFrame, (int)a_sizetFrame) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Load failed...");
    // The length in the format bounds the print, as the frame need not end in a null.
    OSLOG(OS_LOG_ERROR, "%.*s", (int)a_sizetFrame, a_pchFrame);
    *a_pblFailed = true;
    return true;
  }
  GoToCommand(posxml.get(), pimmediate->szName);
  // The document is only lent: it is destroyed when this function returns, so a handler must not
  // keep the pointer.
  pimmediate->pfn(this, posxml.get(), llId);
  return true;
}

void CDrvGuiImpl::DrvGuiGuiToDriver(COsThread* a_posthread) {
  CDrvTaskMgr* ptaskmgr = m_p->ptaskmgrGui2Drv;
  for (COsXml* posxml : ptaskmgr->aposxml)
    if (posxml) posxml->SetAtomIncrement(512);
  size_t sizetBuffer = kReadBuffer;
  char* pchBuffer = static_cast<char*>(OSMEMALLOC(sizetBuffer, "Gui2Drv"));
  bool blLeft = false;
  if (!pchBuffer) {
    OSLOG(OS_LOG_ERROR, "g2drv>>> OsMemAlloc failed...");
    // Readiness is reported on the failing paths too, so that a thread waiting for it is not left
    // hanging.
    DrvTaskMgrSetReady(ptaskmgr, true);
  } else if (ptaskmgr->possocket->Listen(1) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "g2drv>>> listen failed on GUI...");
    DrvTaskMgrSetReady(ptaskmgr, true);
  } else {
    // Comes after Listen, so the socket is already listening when the others learn that the reader
    // is ready.
    DrvTaskMgrSetReady(ptaskmgr, true);
    if (a_posthread->WaitForEvent(kGoMs, __FILE__, __LINE__) == OS_STS_SUCCESS) {
      OSLOG(OS_LOG_DEBUG, "g2drv>>> SetEvent received for DrvGuiGuiToDriverProc...");
      // True only once the go event has come; on a failure or a timeout the reading loop is
      // skipped but the closing steps below still run.
      blLeft = true;
    }
  }
  if (blLeft) {
    // The five commands the reader answers itself, before the ring.
    const PFNDRVPROGRAMLINKTAKE pfnTake = [](void* a_pv, const char* a_pchTask, size_t a_sizetTask, bool* a_pblFailed) {
      // A lambda without captures can serve as a plain function pointer, so the object comes in
      // through the void pointer given last in the reader's description.
      return static_cast<CDrvGuiImpl*>(a_pv)->RunImmediate(a_pchTask, a_sizetTask, a_pblFailed);
    };
    const DrvProgramLinkReader reader = {ptaskmgr, m_p->ptaskmgrDispatcher->posthread, "g2drv", "GUI2DRV", "GUI",
                                         "Gui2Drv", pfnTake, this};
    if (DrvProgramLinkReadTasks(reader, &pchBuffer, &sizetBuffer) != OS_STS_SUCCESS && g_poslog &&
        g_poslog->GetDsState() > 4) {
      if (DrvGuiLoad(m_p->blUiVisible) && m_p->pdev) m_p->pdev->SetDriverEvent(DEV_EVENT_UIBUTTON, "cancel");
    }
  }
  if (blLeft) OSLOG(OS_LOG_DEBUG, "g2drv>>> exiting from gui commands twain thread...");
  ptaskmgr->possocket->Close(false);
  // The writer leaves too, now rather than at its next health check.
  DrvGuiStore(m_p->blReaderEnded, true);
  // The ended flag is stored before this event, so the writer finds it set when it wakes.
  m_p->ptaskmgrDrv2Gui->posthread->SetEvent(1);
  // Whoever waits for the UI's answer learns that none will come.
  SignalUiEvent();
  a_posthread->SetUserStatus(0);
  // Null only if the allocation failed; otherwise this frees whichever buffer the reading loop
  // left in the pointer.
  if (pchBuffer) OSMEMFREE(pchBuffer);
}
