// drv_cdrvassistant_channels.cpp: the driver-assistant link's three
// threads: the writer "Drv2Assisstant" (the mailbox's task, health checks),
// the reader "Assistant2Drv" (the program's byte stream cut into tasks, a
// ring of 32 documents) and the dispatcher "DriverAssistantDispatcher";
// queuing a task and waiting for the program to be ready.
#include <cstring>
#include <mutex>

#include "drv_programlink.h"
#include "os_cosmem.h"
#include "os_costime.h"
#include "private/drv_cdrvassistant_state.h"

namespace {

constexpr int kGoMs = 60000;
constexpr size_t kHealthCheck = 2048;
constexpr size_t kId = 1024;
// While a test moves the health-check clock, the writer looks at it this often.
constexpr int kTestClockSliceMs = 5;
// A readiness wait looks at the link's flags this often: on the event once
// the start thread has made it, by the clock before.
constexpr int64_t kReadySliceMs = 100;
constexpr int64_t kNoEventSliceMs = 10;
int s_iIdleMs = 7000;
int s_iBusyMs = 1000;

const char s_szHealthCheck[] =
    "<task id='@1111111111111111111' reply='00000000000000000000' bytes='@2222222222222222222'>\n"
    "\t<notifydevicestatus>\n\t\t<id>deviceonline</id>\n\t\t<value>%s</value>\n\t\t<text>%s</text>\n"
    "\t</notifydevicestatus>\n</task>";

// One sender at a time fills a writer's mailbox, in the whole process.
std::mutex s_mutexSend;

// The first pass of a readiness wait in the process resets the event once.
std::atomic<bool> s_blFirstPass{true};

const char* FileOf(const char* a_szFile) { return a_szFile ? a_szFile : ""; }

bool LoadFailed(void* a_pv) {
  return static_cast<DrvAssistantImplState*>(a_pv)->lLoadState == DRV_ASSISTANT_LOAD_FAILED;
}

}  // namespace

const char s_szDispatch[] =
    "<task enter='this.EnterTask' exit='this.ExitTask'>\n"
    "\t<imageend enter='this.EnterTaskImageend'>\n"
    "\t\t<imagefilename enter='this.EnterTaskImageendImagefilename'></imagefilename>\n"
    "\t</imageend>\n"
    "\t<reportinterfaceopen enter='this.EnterTaskReportinterfaceopen' exit='this.ExitTaskReportinterfaceopen'>\n"
    "\t\t<getlabels exit='this.ExitTaskReportinterfaceopenGetlabels'>\n"
    "\t\t\t<labels exit='this.ExitTaskReportinterfaceopenGetlabelsLabels'></labels>\n"
    "\t\t</getlabels>\n"
    "\t</reportinterfaceopen>\n"
    "\t<reportsessionbegin exit='this.ExitTaskReportsessionbegin'></reportsessionbegin>\n"
    "\t<userinput enter='this.EnterTaskUserinput' exit='this.ExitTaskUserinput'>\n"
    "\t\t<useraction enter='this.EnterTaskUserinputUseraction'></useraction>\n"
    "\t</userinput>\n"
    "</task>";

void DrvAssistantSetHealthCheckPeriodsForTest(int a_iIdleMs, int a_iBusyMs) {
  s_iIdleMs = a_iIdleMs > 0 ? a_iIdleMs : 7000;
  s_iBusyMs = a_iBusyMs > 0 ? a_iBusyMs : 1000;
}

// ---- Queuing a task --------------------------------------------------------------------

namespace {
int (*s_pfnSendHook)(const char*) = nullptr;
}  // namespace

void DrvAssistantSetSendHookForTest(int (*a_pfn)(const char*)) { s_pfnSendHook = a_pfn; }
bool DrvAssistantSendIsHooked() { return s_pfnSendHook != nullptr; }

int CDrvAssistantImpl::SendToDrvAssistant(const char* a_szTask, const char* a_szFile, int a_iLine) {
  if (!m_p || m_p->blNoDrvAssistant) return 0;
  if (s_pfnSendHook) return s_pfnSendHook(a_szTask);
  DrvAssistantImplState* p = m_p;
  if (!p->blStarted) p->posthreadStart->ThreadWait(5000);
  CDrvTaskMgr* pdrvtaskmgr = p->pdrvtaskmgrDrv2Assistant;
  if (pdrvtaskmgr->posthread->GetState() == OS_THREADSTATE_STOPPED) {
    OSLOG(OS_LOG_ERROR, "Driver Assistant is halted...");
    return 0;
  }
  if (!a_szTask || !a_szTask[0]) {
    OSLOG(OS_LOG_ASSERT, "Empty command from %s at %d", FileOf(a_szFile), a_iLine);
    return 0;
  }
  std::lock_guard<std::mutex> lock(s_mutexSend);
  switch (DrvTaskMgrPost(pdrvtaskmgr, a_szTask, a_szFile, a_iLine, &LoadFailed, p)) {
    case DRV_TASKMGRPOST_SENT:
      return 0;
    case DRV_TASKMGRPOST_ENDED:
      OSLOG(OS_LOG_ERROR, "Communication lost with Driver Assistant...%s at %d", FileOf(a_szFile), a_iLine);
      return 1;
    case DRV_TASKMGRPOST_TOOLONG:
      OSLOG(OS_LOG_ERROR, "Lost data from %s at %d (could be a fast shutdown)...", FileOf(a_szFile), a_iLine);
      return 0;
    case DRV_TASKMGRPOST_OWNTHREAD:
      OSLOG(OS_LOG_ERROR, "Lost data from %s at %d (sent by the writer while its mailbox was taken)...",
            FileOf(a_szFile), a_iLine);
      return 0;
    default:
      OSLOG(OS_LOG_ERROR, "Communication lost with Driver Assistant. Driver Assistant failed to load...%s at %d",
            FileOf(a_szFile), a_iLine);
      return 1;
  }
}

// ---- Waiting for readiness ------------------------------------------------------------------

unsigned CDrvAssistantImpl::WaitForDrvAssistant(long a_lMilliseconds) {
  if (!m_p || m_p->blNoDrvAssistant) return DRV_ASSISTANT_NOASSISTANT;
  DrvAssistantImplState* p = m_p;
  if (p->blReady) {
    bool blFirst = true;
    COsSync* possync = p->possync;
    if (s_blFirstPass.compare_exchange_strong(blFirst, false) && possync) possync->EventReset();
    return DRV_ASSISTANT_DONE;
  }
  OSLOG(OS_LOG_DEBUG, "Driver Assistant not ready yet...");
  // The limit is time on the clock. A start still under way may not have
  // made the event yet (or a wait on it may fail at once): such a pass
  // sleeps its slice rather than count time it did not wait, which gave up
  // on a program still starting and answered the operator's question
  // without him.
  // The clock counts whole milliseconds: one more keeps a start read late
  // in its millisecond from ending the wait before the limit.
  const int64_t i64End = DrvAssistantNowMs() + a_lMilliseconds + 1;
  for (;;) {
    if (p->blReady) {
      OSLOG(OS_LOG_DEBUG, "UI is ready...");
      s_blFirstPass = false;
      return DRV_ASSISTANT_DONE;
    }
    // A failed start, a program that has ended or a lost channel will never
    // report ready: no need to wait out the limit.
    const bool blGone = p->blReaderEnded || ProgramEnded();
    if (p->lLoadState == DRV_ASSISTANT_LOAD_FAILED || blGone) {
      s_blFirstPass = false;
      return DRV_ASSISTANT_FAIL;
    }
    const int64_t i64Left = i64End - DrvAssistantNowMs();
    if (i64Left <= 0) {
      OSLOG(OS_LOG_DEBUG, "UI timeout...");
      return DRV_ASSISTANT_NOTREADY;
    }
    COsSync* possync = p->possync;
    const int64_t i64Slice = possync ? kReadySliceMs : kNoEventSliceMs;
    const unsigned uSliceMs = (unsigned)(i64Left < i64Slice ? i64Left : i64Slice);
    const EOSSTS eossts = possync ? possync->EventWait(uSliceMs, nullptr, 0) : OS_STS_FAIL;
    if (eossts != OS_STS_SUCCESS && eossts != OS_STS_TIMEOUT) COsTime::Sleep(uSliceMs);
  }
}

// ---- The writer ----------------------------------------------------------------------------------

void* CDrvAssistantImpl::DrvAssistantDriverToAssistantProc(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  if (!posthread || !posthread->GetArg()) {
    OSLOG(OS_LOG_ERROR, "drv2assistant>>> a_pvArg is null...");
    return nullptr;
  }
  static_cast<CDrvAssistantImpl*>(posthread->GetArg())->DrvAssistantDriverToAssistant(posthread);
  posthread->Exit();
  return nullptr;
}

void CDrvAssistantImpl::DrvAssistantDriverToAssistant(COsThread* a_posthread) {
  DrvAssistantImplState* p = m_p;
  CDrvTaskMgr* pdrvtaskmgr = p->pdrvtaskmgrDrv2Assistant;
  char* pszMailbox = static_cast<char*>(OSMEMALLOC(DRV_ASSISTANT_TASKSIZE, "Drv2Assisstant"));
  DrvTaskMgrOpenMailbox(pdrvtaskmgr, pszMailbox, DRV_ASSISTANT_TASKSIZE);
  DrvTaskMgrSetReady(pdrvtaskmgr, true);
  bool blLeft = false;
  if (!pszMailbox) {
    OSLOG(OS_LOG_ERROR, "drv2assistant>>> OsMemAlloc failed...");
  } else if (a_posthread->WaitForEvent(kGoMs, __FILE__, __LINE__) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "drv2assistant>>> WaitForEvent timeout in DrvAssistantDriverToAssistantProc...");
    OSLOG(OS_LOG_ERROR, "drv2assistant>>> try restarting your application...");
  } else {
    blLeft = true;
    COsThread* posthreadReader = p->pdrvtaskmgrAssistant2Drv->posthread;
    long long llId = 0;
    char szHealthCheck[kHealthCheck];
    const bool blTestClock = DrvAssistantHealthClockIsTest();
    int64_t i64Last = DrvAssistantHealthClockMs();
    for (;;) {
      EOSSTS eossts = OS_STS_SUCCESS;
      bool blDue = false;
      if (DrvTaskMgrMailbox(pdrvtaskmgr) != DRV_MAILBOX_FULL) {
        const bool blBusy = p->pdatabase && p->pdatabase->TestDbState((EDBSTATE)7);
        const int64_t i64Left = i64Last + (blBusy ? s_iBusyMs : s_iIdleMs) - DrvAssistantHealthClockMs();
        if (i64Left > 0) {
          const int iWaitMs = blTestClock ? kTestClockSliceMs : (int)i64Left;
          eossts = a_posthread->WaitForEvent(iWaitMs, __FILE__, __LINE__);
        } else {
          eossts = OS_STS_TIMEOUT;
        }
        blDue = eossts == OS_STS_TIMEOUT &&
                DrvAssistantHealthClockMs() - i64Last >= (blBusy ? s_iBusyMs : s_iIdleMs);
      }
      if (a_posthread->GetCommand() != OS_THREADCMD_NONE) {
        OSLOG(OS_LOG_DEBUG, "drv2assistant>>> stop command received...");
        break;
      }
      if (p->blReaderEnded || posthreadReader->GetCommand() != OS_THREADCMD_NONE) {
        OSLOG(OS_LOG_DEBUG, "drv2assistant>>> DrvAssistantAssistantToDriver is gone, so we're going to leave too...");
        break;
      }
      if (eossts == OS_STS_SUCCESS) {
        if (DrvTaskMgrMailbox(pdrvtaskmgr) != DRV_MAILBOX_FULL) continue;
        if (pszMailbox[0]) {
          // The period runs from the moment the task goes out, as for a
          // health check: once written, the program may answer (and the
          // clock move on) before this thread runs again.
          i64Last = DrvAssistantHealthClockMs();
          if (!DrvProgramLinkWriteTask(pdrvtaskmgr->possocket, pszMailbox, ++llId, pdrvtaskmgr->szFile,
                                       pdrvtaskmgr->iLine, "drv2assistant", "DRV2ASSISTANT"))
            break;
          pszMailbox[0] = 0;
          DrvTaskMgrSetMailbox(pdrvtaskmgr, DRV_MAILBOX_EMPTY);
          continue;
        }
        OSLOG(OS_LOG_DEBUG, "drv2assistant>>> empty data...%s at %d", FileOf(pdrvtaskmgr->szFile), pdrvtaskmgr->iLine);
        DrvTaskMgrSetMailbox(pdrvtaskmgr, DRV_MAILBOX_EMPTY);
      } else if (eossts != OS_STS_TIMEOUT) {
        OSLOG(OS_LOG_ERROR, "drv2assistant>>> error during WaitForEvent...");
        break;
      } else if (!blDue) {
        continue;
      }
      i64Last = DrvAssistantHealthClockMs();
      if (TestSuspendHealthCheck()) {
        OSLOG(OS_LOG_DEBUG, "drv2assistant>>> healthcheck is suspended...");
        continue;
      }
      const bool blOnline =
          p->pdatabase && p->pdatabase->GetCurrentLongFromId(DB_ID_DEVICEONLINE) == DB_ID_DEVICEONLINE_ENUM_TRUE;
      COsString::SStrPrintf(szHealthCheck, sizeof(szHealthCheck), s_szHealthCheck, blOnline ? "true" : "false",
                            blOnline ? "true" : "false");
      if (!DrvProgramLinkWriteTask(pdrvtaskmgr->possocket, szHealthCheck, ++llId, __FILE__, __LINE__,
                                   "drv2assistant", "DRV2ASSISTANT")) {
        OSLOG(OS_LOG_DEBUG, "drv2assistant>>> lost communication with the GUI...");
        break;
      }
    }
  }
  if (blLeft) OSLOG(OS_LOG_DEBUG, "drv2assistant>>> exiting from twain commands gui thread...");
  {
    std::lock_guard<std::mutex> lock(pdrvtaskmgr->mutexMailbox);
    pdrvtaskmgr->pszBuffer = nullptr;
    pdrvtaskmgr->u64Buffer = 0;
  }
  DrvTaskMgrSetMailbox(pdrvtaskmgr, DRV_MAILBOX_ENDED);
  pdrvtaskmgr->possocket->Close(false);
  a_posthread->SetUserStatus(0);
  if (pszMailbox) OSMEMFREE(pszMailbox);
}

// ---- The reader --------------------------------------------------------------------------------

void* CDrvAssistantImpl::DrvAssistantAssistantToDriverProc(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  if (!posthread || !posthread->GetArg()) {
    OSLOG(OS_LOG_ERROR, "assistant2drv>>> a_pvArg is null...");
    return nullptr;
  }
  static_cast<CDrvAssistantImpl*>(posthread->GetArg())->DrvAssistantAssistantToDriver(posthread);
  posthread->Exit();
  return nullptr;
}

void CDrvAssistantImpl::DrvAssistantAssistantToDriver(COsThread* a_posthread) {
  DrvAssistantImplState* p = m_p;
  CDrvTaskMgr* pdrvtaskmgr = p->pdrvtaskmgrAssistant2Drv;
  // 1. The ring's documents, each with the dispatch template.
  for (COsXml* posxml : pdrvtaskmgr->aposxml) {
    if (!posxml || posxml->DispatchAddObject("this", "CDrvAssistantImpl", this) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "DispatchAddObject failed...");
      return;
    }
    posxml->SetAtomIncrement(512);
    if (posxml->DispatchLoad(s_szDispatch) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "DispatchLoad failed...<%s>", s_szDispatch);
      return;
    }
  }
  // 2, 3.
  size_t sizetBuffer = DRV_ASSISTANT_TASKSIZE;
  char* pchBuffer = static_cast<char*>(OSMEMALLOC(sizetBuffer, "Assistant2Drv"));
  bool blLeft = false;
  if (!pchBuffer) {
    OSLOG(OS_LOG_ERROR, "assistant2drv>>> OsMemAlloc failed...");
    DrvTaskMgrSetReady(pdrvtaskmgr, true);
  } else if (pdrvtaskmgr->possocket->Listen(1) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "assistant2drv>>> listen failed on Driver Assistant...");
    DrvTaskMgrSetReady(pdrvtaskmgr, true);
  } else {
    DrvTaskMgrSetReady(pdrvtaskmgr, true);
    a_posthread->WaitForEvent(kGoMs, __FILE__, __LINE__);
    blLeft = true;
  }
  // 4. Tasks, in order, into the ring.
  if (blLeft) {
    const DrvProgramLinkReader reader = {pdrvtaskmgr,        p->pdrvtaskmgrDispatcher->posthread,
                                         "assistant2drv",    "ASSISTANT2DRV",
                                         "Driver Assistant", "Assistant2Drv",
                                         nullptr,            nullptr};
    DrvProgramLinkReadTasks(reader, &pchBuffer, &sizetBuffer);
  }
  if (blLeft) OSLOG(OS_LOG_DEBUG, "assistant2drv>>> exiting from gui commands twain thread...");
  pdrvtaskmgr->possocket->Close(false);
  // The writer leaves too, now rather than at its next health check, and a
  // waiter for readiness learns that none will come.
  p->blReaderEnded = true;
  p->pdrvtaskmgrDrv2Assistant->posthread->SetEvent(1);
  if (COsSync* possync = p->possync) possync->EventSet();
  LinkLost();
  a_posthread->SetUserStatus(0);
  if (pchBuffer) OSMEMFREE(pchBuffer);
}

// ---- The dispatcher --------------------------------------------------------------------------

void* CDrvAssistantImpl::DrvAssistantDispatcherProc(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  if (!posthread || !posthread->GetArg()) {
    OSLOG(OS_LOG_ERROR, "a_pvArg is null...");
    return nullptr;
  }
  static_cast<CDrvAssistantImpl*>(posthread->GetArg())->DrvAssistantDispatcher(posthread);
  posthread->SetUserStatus(0);
  posthread->Exit();
  return nullptr;
}

void CDrvAssistantImpl::DrvAssistantDispatcher(COsThread* a_posthread) {
  DrvTaskMgrSetReady(m_p->pdrvtaskmgrDispatcher, true);
  // Each task is dispatched with its id text as the handlers' user pointer.
  const PFNDRVPROGRAMLINKRUN pfnRun = [](void*, COsXml* a_posxml) {
    char szId[kId] = "";
    a_posxml->NodeRewind();
    if (a_posxml->NodeGetProperty("id", szId, (int)sizeof(szId)) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "GetProperty failed...");
      return false;
    }
    if (a_posxml->Dispatch(szId) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Dispatch failed...");
      return false;
    }
    return true;
  };
  DrvProgramLinkDispatch(a_posthread, m_p->pdrvtaskmgrAssistant2Drv->aposxml,
                         m_p->pdrvtaskmgrAssistant2Drv->posthread, pfnRun, nullptr);
}
