// drv_cdrvguiimpl_start.cpp: bringing the UI program up on the thread
// "GuiStart" (sockets, the program's variables, the spawn, the accepts) and
// taking the link down again (STOP and the bridge's end).
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "db_cdatabase.h"
#include "os_coscfg.h"
#include "drv_programlink.h"
#include "os_costime.h"
#include "private/drv_cdrvguiimpl_state.h"

namespace {

// How long STOP leaves the program to leave after uiexit before it is ended.
int s_iExitGraceMs = 3000;
constexpr int kAcceptMs = 60000;
constexpr int kStopMs = 70000;
constexpr int kModelWaitMs = 60000;
constexpr int kModelWaitFlushingMs = 600000;
constexpr size_t kEnvText = DRV_PROGRAMLINK_ENVTEXT;

const char s_szUiExit[] =
    "<task id='@1111111111111111111' reply='00000000000000000000' bytes='@2222222222222222222'>\n\t<uiexit>\n\t"
    "</uiexit>\n</task>";

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

const char* CfgMain(int a_iTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, (unsigned int)a_iTag) : "";
  return sz ? sz : "";
}

bool ThreadRuns(COsThread* a_posthread) { return a_posthread && a_posthread->GetState() == OS_THREADSTATE_RUNNING; }

bool CommandIsRun(COsThread* a_posthread) { return a_posthread->GetCommand() == OS_THREADCMD_NONE; }

}  // namespace

void DrvGuiSetExitGraceForTest(int a_iMilliseconds) { s_iExitGraceMs = a_iMilliseconds > 0 ? a_iMilliseconds : 3000; }

// ---- Accessors of the link's state ---------------------------------------------------

int CDrvGuiImpl::GetStartState() { return m_p ? DrvGuiLoad(m_p->iStartState) : 0; }

void CDrvGuiImpl::SignalUiEvent() {
  if (m_p && m_p->posyncUiEvent) m_p->posyncUiEvent->EventSet();
}

bool CDrvGuiImpl::IsLinkLost() {
  return !m_p || DrvGuiLoad(m_p->iStartState) == 4 || DrvGuiLoad(m_p->blReaderEnded);
}

int CDrvGuiImpl::WaitUiEvent(unsigned int a_u32Milliseconds) {
  if (!m_p || !m_p->posyncUiEvent || IsLinkLost()) return OS_STS_FAIL;
  const EOSSTS eossts = m_p->posyncUiEvent->EventWait(a_u32Milliseconds, nullptr, 0);
  return IsLinkLost() ? OS_STS_FAIL : eossts;
}

void CDrvGuiImpl::SuspendHealthCheck() {
  if (m_p) DrvGuiStore(m_p->blHealthCheckSuspended, true);
}
void CDrvGuiImpl::ResumeHealthCheck() {
  if (m_p) DrvGuiStore(m_p->blHealthCheckSuspended, false);
}
bool CDrvGuiImpl::TestSuspendHealthCheck() { return m_p && DrvGuiLoad(m_p->blHealthCheckSuspended); }
void CDrvGuiImpl::SetScanning(bool a_blScanning) {
  if (m_p) DrvGuiStore(m_p->blScanning, a_blScanning);
}

bool CDrvGuiImpl::IsGuiRunning() {
  if (!m_p || DrvGuiLoad(m_p->blNoGui) || !m_p->ptaskmgrGui2Drv) return false;
  // A start under way is given its time to finish.
  for (int64_t i64End = NowMs() + 5000; DrvGuiLoad(m_p->iStartState) == 1 && NowMs() < i64End;) COsTime::Sleep(10);
  // A start that failed, or a link whose reader has ended, runs no program.
  if (DrvGuiLoad(m_p->iStartState) == 4 || DrvGuiLoad(m_p->blReaderEnded)) return false;
  return ThreadRuns(m_p->ptaskmgrGui2Drv->posthread);
}

// ---- The links' records --------------------------------------------------------------

bool CDrvGuiImpl::LinkCreate() {
  m_p->ptaskmgrDrv2Gui = DrvTaskMgrNew(false);
  m_p->ptaskmgrGui2Drv = DrvTaskMgrNew(true);
  m_p->ptaskmgrDispatcher = DrvTaskMgrNew(false);
  m_p->posthreadStart = new (std::nothrow) COsThread();
  // The UI event. Only this process sets and waits on it (the program
  // answers through its tasks), so it is a private one: no file in a shared
  // folder under a name another process could open. Made here, so that no
  // waiter ever sees it come or go.
  m_p->posyncUiEvent = new (std::nothrow) COsSync();
  if (m_p->posyncUiEvent && m_p->posyncUiEvent->EventCreate(nullptr, nullptr, false) != OS_STS_SUCCESS) {
    delete m_p->posyncUiEvent;
    m_p->posyncUiEvent = nullptr;
  }
  if (!m_p->posyncUiEvent || !m_p->ptaskmgrDrv2Gui || !m_p->ptaskmgrGui2Drv || !m_p->ptaskmgrDispatcher || !m_p->posthreadStart) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return false;
  }
  DrvProgramLinkSocketTypes(&m_p->esockettypeDrv2Gui, &m_p->esockettypeGui2Drv);
  return true;
}

void CDrvGuiImpl::LinkDelete() {
  // A start sequence still under way may wait in an accept: woken first,
  // then stopped. (Reading the state also orders what a finished start
  // made before what follows.)
  if (DrvGuiLoad(m_p->iStartState) == 1)
    for (CDrvTaskMgr* ptaskmgr : {m_p->ptaskmgrDrv2Gui, m_p->ptaskmgrGui2Drv})
      if (ptaskmgr) ptaskmgr->possocket->CancelSelect();
  if (m_p->posthreadStart) m_p->posthreadStart->Stop(false, kStopMs);
  StopLink();
  EndProgram();
  DrvTaskMgrDelete(m_p->ptaskmgrDrv2Gui);
  DrvTaskMgrDelete(m_p->ptaskmgrGui2Drv);
  DrvTaskMgrDelete(m_p->ptaskmgrDispatcher);
  delete m_p->posthreadStart;
  if (m_p->posyncUiEvent) {
    m_p->posyncUiEvent->EventSet();
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_p->posyncUiEvent);
    delete m_p->posyncUiEvent;
  }
  m_p->ptaskmgrDrv2Gui = m_p->ptaskmgrGui2Drv = m_p->ptaskmgrDispatcher = nullptr;
  m_p->posthreadStart = nullptr;
  m_p->posyncUiEvent = nullptr;
}

// ---- START ---------------------------------------------------------------------------

int CDrvGuiImpl::ActionStart() {
  DrvGuiStore(m_p->blNoGui, false);
  DrvGuiStore(m_p->iStartState, 1);
  if (!m_p->posthreadStart || m_p->posthreadStart->Start("GuiStart", &CDrvGuiImpl::GuiActionStartProc, this) !=
                                  OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to Start Loading the GUI!");
    DrvGuiStore(m_p->iStartState, 4);
    return 1;
  }
  return 0;
}

void* CDrvGuiImpl::GuiActionStartProc(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  if (!posthread) {
    OSLOG(OS_LOG_ERROR, "a_pvArg is null...");
    return nullptr;
  }
  CDrvGuiImpl* pdrvguiimpl = static_cast<CDrvGuiImpl*>(posthread->GetArg());
  if (pdrvguiimpl && !pdrvguiimpl->GuiActionStart(posthread)) pdrvguiimpl->GuiActionStartEnd();
  posthread->Exit();
  return nullptr;
}

bool CDrvGuiImpl::GuiActionStart(COsThread* a_posthread) {
  CDrvGuiImplState* p = m_p;
  // 2. The program's variables go to its spawn, never into this process's
  // environment (other threads read it, and the assistant's link has its own).
  std::unique_ptr<DrvProgramEnv> pprogramenv(new (std::nothrow) DrvProgramEnv());
  if (!pprogramenv) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return false;
  }
  DrvProgramEnv& programenv = *pprogramenv;
  programenv.Add("QVM_UIRESOURCEFILE", CfgMain(OS_CFGTAG_DRIVERPATH));
  if (atoi(CfgMain(OS_CFGTAG_UITIMEOUT)) != 0) {
    OSLOG(OS_LOG_DEBUG, "UI_TIMEOUT is turned on...");
    programenv.Add("UI_TIMEOUT", CfgMain(OS_CFGTAG_UITIMEOUT));
  }
  OSLOG(OS_LOG_PROTOCOL, "### GUI is <%s>", p->szProgram);
  // 3. The sockets. A port is given only for TCP: the local kinds make
  // owner-only endpoints under names nobody can guess.
  COsSocket* possocketDrv2Gui = p->ptaskmgrDrv2Gui->possocket;
  COsSocket* possocketGui2Drv = p->ptaskmgrGui2Drv->possocket;
  const bool blTcp = p->esockettypeDrv2Gui == OS_SOCKETTYPE_TCP;
  const char* szPortTwain = CfgMain(OS_CFGTAG_FORCE_PORTTWAIN);
  const char* szPortGui = CfgMain(OS_CFGTAG_FORCE_PORTGUI);
  if (possocketDrv2Gui->Create(nullptr, blTcp ? (szPortTwain[0] ? szPortTwain : "0") : "", p->esockettypeDrv2Gui,
                               "DRV2GUI") != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to create DRV2GUI socket...");
    return false;
  }
  if (possocketGui2Drv->Create(nullptr, blTcp ? (szPortGui[0] ? szPortGui : "0") : "", p->esockettypeGui2Drv,
                               "GUI2DRV") != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to create GUI2DRV socket...");
    return false;
  }
  // 4, 5.
  DrvTaskMgrSetReady(p->ptaskmgrDispatcher, false);
  DrvTaskMgrSetReady(p->ptaskmgrDrv2Gui, false);
  DrvTaskMgrSetReady(p->ptaskmgrGui2Drv, false);
  if (possocketDrv2Gui->Listen(1) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to listen on DRV2GUI socket...");
    return false;
  }
  if (possocketGui2Drv->Listen(1) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to listen on GUI2DRV socket...");
    return false;
  }
  // 6. The sockets text.
  char szSockets[kEnvText];
  if (!DrvProgramLinkSocketsText(possocketDrv2Gui, possocketGui2Drv, szSockets, sizeof(szSockets))) {
    OSLOG(OS_LOG_ERROR, "Failed to create DRV2GUI socket...");
    return false;
  }
  OSLOG(OS_LOG_DEBUG, "Spawning <%s>...", p->szProgram);
  OSLOG(OS_LOG_DEBUG, "QVM_UISOCKETS: %s...", szSockets);
  programenv.Add("QVM_UISOCKETS", szSockets);
  programenv.Add("QVM_UISOCKETSUNICODE", szSockets);
  programenv.Add("QVM_FIRMWARE", CfgMain(OS_CFGTAG_FIRMWAREFILENAME));
  // 7, 8. The model must be known before the program asks for it.
  const int iModelWaitMs = (g_poslog && g_poslog->IsFlushing()) ? kModelWaitFlushingMs : kModelWaitMs;
  auto modelMissing = [&] {
    const char* szModel = p->pdatabase ? p->pdatabase->GetModelName(1) : "-";
    return !szModel || !szModel[0];
  };
  for (int64_t i64End = NowMs() + iModelWaitMs;
       modelMissing() && !DrvGuiLoad(p->blGuiStopping) && CommandIsRun(a_posthread) && NowMs() < i64End;)
    COsTime::Sleep(100);
  OSLOG(OS_LOG_DEBUG, "model wait completed...");
  if (modelMissing() || DrvGuiLoad(p->blGuiStopping) || !CommandIsRun(a_posthread)) {
    OSLOG(OS_LOG_ERROR, "GUI was stopped before starting...%d %d", (int)DrvGuiLoad(p->blGuiStopping),
          (int)a_posthread->GetCommand());
    return false;
  }
  // 9. The program, by its absolute path, with its variables.
  COsThread* posthreadWriter = p->ptaskmgrDrv2Gui->posthread;
  const bool blNewLayout = p->pdatabase && p->pdatabase->ConfigExists("uinewlayout", DB_CONFIGTARGET_COMMON);
  posthreadWriter->SpawnSetEnvironment(programenv.apsz);
  if (posthreadWriter->Spawn(0x88, p->szProgram, p->szProgram, blNewLayout ? "-newlayout" : nullptr, nullptr) !=
      OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to launch the GUI...<%s>", p->szProgram);
    return false;
  }
  // Both sockets watch the program: its end ends the link. Set before the
  // link's threads use the sockets.
  const uint64_t u64Pid = posthreadWriter->SpawnProcessId();
  possocketDrv2Gui->MonitorChildProcess(u64Pid);
  possocketGui2Drv->MonitorChildProcess(u64Pid);
  // 10. The three threads.
  if (p->ptaskmgrDispatcher->posthread->Start("DriverGuiDispatcher", &CDrvGuiImpl::DrvGuiDispatcherProc, this) !=
          OS_STS_SUCCESS ||
      posthreadWriter->Start("Drv2Gui", &CDrvGuiImpl::DrvGuiDriverToGuiProc, this) != OS_STS_SUCCESS ||
      p->ptaskmgrGui2Drv->posthread->Start("Gui2Drv", &CDrvGuiImpl::DrvGuiGuiToDriverProc, this) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to Start Loading the GUI!");
    return false;
  }
  // 11, 12. The program connects to DRV2GUI first; the accept takes only the
  // started program's connection.
  EOSSTS eossts = possocketDrv2Gui->Accept(kAcceptMs, posthreadWriter, nullptr);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Accept failed on DRV2GUI...%d", (int)eossts);
    return false;
  }
  posthreadWriter->SetEvent(1);
  // The reader listens on GUI2DRV before it is ready: the accept below must
  // not race its listen.
  for (CDrvTaskMgr* ptaskmgr : {p->ptaskmgrDrv2Gui, p->ptaskmgrDispatcher, p->ptaskmgrGui2Drv}) {
    while (!DrvTaskMgrIsReady(ptaskmgr)) {
      if (!CommandIsRun(a_posthread)) {
        OSLOG(OS_LOG_ERROR, "We're being asked to die...");
        return false;
      }
      COsTime::Sleep(1);
    }
  }
  // 13. Then GUI2DRV.
  eossts = possocketGui2Drv->Accept(kAcceptMs, posthreadWriter, nullptr);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Accept failed on GUI2DRV...%d", (int)eossts);
    return false;
  }
  p->ptaskmgrGui2Drv->posthread->SetEvent(1);
  while (!DrvTaskMgrIsReady(p->ptaskmgrGui2Drv)) {
    if (!CommandIsRun(a_posthread)) {
      OSLOG(OS_LOG_ERROR, "We're being asked to die...");
      return false;
    }
    COsTime::Sleep(1);
  }
  // 15. Still wanted?
  if (DrvGuiLoad(p->blGuiStopping) || !CommandIsRun(a_posthread) || !CommandIsRun(posthreadWriter) ||
      !CommandIsRun(p->ptaskmgrDispatcher->posthread) || !CommandIsRun(p->ptaskmgrGui2Drv->posthread)) {
    OSLOG(OS_LOG_DEBUG, "It looks like we're being asked to shutdown...");
    return false;
  }
  // 14. Linked (unless the UI's ready report came first).
  int iStarting = 1;
  __atomic_compare_exchange_n(&p->iStartState, &iStarting, 2, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  return true;
}

void CDrvGuiImpl::GuiActionStartEnd() {
  DrvGuiStore(m_p->iStartState, 4);
  // Waiters for the UI see the failed start; the event itself stays until
  // the bridge ends, so that no waiter is left holding a deleted object.
  SignalUiEvent();
  StopLink();
}

// ---- STOP and the end ------------------------------------------------------------------

void CDrvGuiImpl::StopLink() {
  CDrvTaskMgr* aptaskmgr[] = {m_p->ptaskmgrDispatcher, m_p->ptaskmgrDrv2Gui, m_p->ptaskmgrGui2Drv};
  for (CDrvTaskMgr* ptaskmgr : {m_p->ptaskmgrDrv2Gui, m_p->ptaskmgrGui2Drv, m_p->ptaskmgrDispatcher})
    if (ptaskmgr) ptaskmgr->possocket->CancelSelect();
  for (CDrvTaskMgr* ptaskmgr : aptaskmgr)
    if (ptaskmgr) ptaskmgr->posthread->Stop(true, kStopMs);
  for (CDrvTaskMgr* ptaskmgr : {m_p->ptaskmgrDrv2Gui, m_p->ptaskmgrGui2Drv})
    if (ptaskmgr) ptaskmgr->possocket->Close(false);
}

void CDrvGuiImpl::EndProgram() {
  COsThread* posthread = m_p->ptaskmgrDrv2Gui ? m_p->ptaskmgrDrv2Gui->posthread : nullptr;
  if (!posthread || !posthread->SpawnProcessId()) return;
  // The program was asked to leave (or lost both sockets): it has its grace
  // from then on, and is ended and reaped after it.
  int64_t i64Since = m_p->i64UiExitSent ? NowMs() - m_p->i64UiExitSent : 0;
  int iLeft = s_iExitGraceMs - (int)i64Since;
  if (iLeft > 0 && posthread->SpawnWait(iLeft) == OS_STS_SUCCESS) return;
  OSLOG(OS_LOG_ERROR, "gui>>> the UI program did not exit, ending it...");
  posthread->SpawnStop(1000);
}

int CDrvGuiImpl::ActionStop() {
  if (DrvGuiLoad(m_p->blNoGui) || !m_p->szProgram[0]) return 0;
  DrvGuiStore(m_p->blGuiStopping, true);
  DrvGuiStore(m_p->blUiVisible, false);
  SuspendHealthCheck();
  const int iState = DrvGuiLoad(m_p->iStartState);
  if (iState == 2 || iState == 3) {
    m_p->i64UiExitSent = NowMs();
    SendToGui(s_szUiExit, __FILE__, __LINE__);
    COsThread* posthreadReader = m_p->ptaskmgrGui2Drv->posthread;
    COsThread* posthreadWriter = m_p->ptaskmgrDrv2Gui->posthread;
    // The program leaves: its reader ends, or the program itself is gone.
    for (int64_t i64End = NowMs() + s_iExitGraceMs;
         ThreadRuns(posthreadReader) && posthreadWriter->SpawnProcessId() && NowMs() < i64End;)
      COsTime::Sleep(10);
  }
  // A command of the UI may wait for the interface lock this thread holds:
  // the lock is given up while the link's threads are stopped.
  const uint32_t u32Held = InterfaceReleaseAll("Action-DRV_GUIACTION_STOP");
  if (DrvGuiLoad(m_p->iStartState) == 1)
    for (CDrvTaskMgr* ptaskmgr : {m_p->ptaskmgrDrv2Gui, m_p->ptaskmgrGui2Drv}) ptaskmgr->possocket->CancelSelect();
  m_p->posthreadStart->Stop(false, kStopMs);
  StopLink();
  EndProgram();
  InterfaceRetake(u32Held, "Action-DRV_GUIACTION_STOP");
  DrvGuiStore(m_p->blNoGui, true);
  return 0;
}
