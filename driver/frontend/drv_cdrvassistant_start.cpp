// drv_cdrvassistant_start.cpp: the driver-assistant link's implementation
// coming and going: its records, the start thread "DrvAssistantStart"
// (channels, the program's variables, the spawn, the accepts), scan begin,
// scan end and the end of the object.
#include <ctime>
#include <memory>
#include <new>

#include "drv_programlink.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosmem.h"
#include "os_costime.h"
#include "private/drv_cdrvassistant_state.h"

namespace {

// Brings the assistant program up for a scan and takes it down again. A scan begin only marks the
// state and starts a thread; that thread makes two listening channels, spawns the program with
// their addresses in its environment, starts the dispatcher, writer and reader threads, accepts
// the program on both channels and then sends interfaceopen. Scan end and the destructor go the
// other way: cancel the sockets' waits, stop the start thread, stop the link threads, then end the
// program. Both sides share the record m_p, whose stopping flag and load state, with the threads'
// commands, tell each side to go on or give up.
int s_iExitGraceMs = 3000;
constexpr int kAcceptMs = 60000;
// Ten seconds longer than kAcceptMs, so a thread that sits out one whole accept can still leave
// within the stop wait.
constexpr unsigned int kStopMs = 70000;
constexpr int kModelWaitMs = 60000;
// Used in place of kModelWaitMs while the log is flushing: ten minutes for the model name instead
// of one.
constexpr int kModelWaitFlushingMs = 600000;

// Sent by the start thread once both channels are accepted; its inquiry names
// interactivemultifeed.
const char s_szInterfaceOpen[] =
    "<task id='@1111111111111111111' reply='00000000000000000000' bytes='@2222222222222222222'>\n"
    "\t<interfaceopen>\n\t\t<reportinquiry>\n\t\t\t<supported>\n\t\t\t\t<id>interactivemultifeed</id>\n"
    "\t\t\t</supported>\n\t\t</reportinquiry>\n\t</interfaceopen>\n</task>";
// Sent at scan end, and only to a connected program; the exit grace counts from the moment of
// sending.
const char s_szInterfaceClose[] =
    "<task id='@1111111111111111111' reply='00000000000000000000' bytes='@2222222222222222222'>\n"
    "\t<interfaceclose>\n\t</interfaceclose>\n</task>";

// Null selects the monotonic clock. Only readers of DrvAssistantHealthClockMs see a replacement;
// the exit grace and the model wait below read DrvAssistantNowMs directly.
int64_t (*s_pfnHealthClock)() = nullptr;

// Gives an empty string, not null, for a missing configuration or an unset key, so callers may
// test the first character straight away.
const char* CfgMain(unsigned int a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return sz ? sz : "";
}

// Any command other than OS_THREADCMD_NONE counts as being told to stop.
bool CommandIsRun(COsThread* a_posthread) { return a_posthread->GetCommand() == OS_THREADCMD_NONE; }

bool ThreadRuns(COsThread* a_posthread) { return a_posthread && a_posthread->GetState() == OS_THREADSTATE_RUNNING; }

// Yields until the record's thread is ready; false when the start thread is
// told to stop meanwhile.
bool WaitReady(CDrvTaskMgr* a_pdrvtaskmgr, COsThread* a_posthreadStart) {
  // There is no time limit here: the loop ends by readiness or by a command to the start thread.
  // Readiness is tested first, so a ready record passes even when a stop has just been asked for;
  // the start thread tests its command again before it reports success.
  while (!DrvTaskMgrIsReady(a_pdrvtaskmgr)) {
    if (!CommandIsRun(a_posthreadStart)) {
      OSLOG(OS_LOG_ERROR, "We're being asked to die...");
      return false;
    }
    COsTime::Sleep(1);
  }
  return true;
}

}  // namespace

// Zero or a negative value restores the default: 200 gives a grace of 200 ms, 0 gives 3000 ms
// again.
void DrvAssistantSetExitGraceForTest(int a_iMilliseconds) {
  s_iExitGraceMs = a_iMilliseconds > 0 ? a_iMilliseconds : 3000;
}

void DrvAssistantSetClockForTest(int64_t (*a_pfnNowMs)()) { s_pfnHealthClock = a_pfnNowMs; }

// Milliseconds on a clock that setting the system time does not move, so deadlines built from it
// hold. For example 12 s and 345678901 ns give 12345.
int64_t DrvAssistantNowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int64_t DrvAssistantHealthClockMs() { return s_pfnHealthClock ? s_pfnHealthClock() : DrvAssistantNowMs(); }

bool DrvAssistantHealthClockIsTest() { return s_pfnHealthClock != nullptr; }

// ---- The object ------------------------------------------------------------------------

CDrvAssistantImpl::CDrvAssistantImpl(CDatabase* a_pdatabase, CDriver* a_pdriver, const char* a_szPath)
    : m_p(new (std::nothrow) DrvAssistantImplState()) {
  // Without its record the object stays with a null m_p: IsValid answers false and Action fails at
  // once.
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return;
  }
  DrvAssistantImplState* p = m_p;
  p->pdatabase = a_pdatabase;
  p->pdriver = a_pdriver;
  COsString::SStrCpy(p->szDrvAssistant, sizeof(p->szDrvAssistant), a_szPath ? a_szPath : "");
  p->pdrvtaskmgrDrv2Assistant = DrvTaskMgrNew(false);
  p->pdrvtaskmgrAssistant2Drv = DrvTaskMgrNew(true);
  p->pdrvtaskmgrDispatcher = DrvTaskMgrNew(false);
  p->posthreadStart = new (std::nothrow) COsThread();
  // All or nothing: if one part could not be made, the others are released and m_p goes back to
  // null, so later code need not test the records one by one. Some of the pointers released here
  // may be null.
  if (!p->pdrvtaskmgrDrv2Assistant || !p->pdrvtaskmgrAssistant2Drv || !p->pdrvtaskmgrDispatcher ||
      !p->posthreadStart) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    DrvTaskMgrDelete(p->pdrvtaskmgrDrv2Assistant);
    DrvTaskMgrDelete(p->pdrvtaskmgrAssistant2Drv);
    DrvTaskMgrDelete(p->pdrvtaskmgrDispatcher);
    delete p->posthreadStart;
    delete p;
    m_p = nullptr;
    return;
  }
  // Holds until a scan begin clears it; while it is set, a scan end has nothing to take down.
  p->blNoDrvAssistant = true;
  DrvProgramLinkSocketTypes(&p->eossockettypeDrv2Assistant, &p->eossockettypeAssistant2Drv);
}

bool CDrvAssistantImpl::IsValid() const { return m_p != nullptr; }

CDrvAssistantImpl::~CDrvAssistantImpl() {
  if (!m_p) return;
  DrvAssistantImplState* p = m_p;
  // Set before anything is stopped: a start thread waiting for the model name leaves its loop on
  // this flag.
  p->blStopping = true;
  // Has to come before the Stop below, since the start thread may be sitting in an accept of up to
  // 60 seconds.
  for (CDrvTaskMgr* pdrvtaskmgr : {p->pdrvtaskmgrDrv2Assistant, p->pdrvtaskmgrAssistant2Drv})
    pdrvtaskmgr->possocket->CancelSelect();
  // The start thread goes first because it is the one that spawns the program and starts the link
  // threads; stopped later, it could start them again behind StopThreads.
  p->posthreadStart->Stop(false, kStopMs);
  StopThreads();
  EndProgram();
  DrvTaskMgrDelete(p->pdrvtaskmgrDrv2Assistant);
  DrvTaskMgrDelete(p->pdrvtaskmgrAssistant2Drv);
  DrvTaskMgrDelete(p->pdrvtaskmgrDispatcher);
  delete p->posthreadStart;
  // Deleted only after the start thread, which makes and signals this event, has been stopped. The
  // last signal releases a waiter that is still on it.
  if (COsSync* possync = p->possync) {
    possync->EventSet();
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)possync);
    delete possync;
  }
  OSMEMFREE(p->pszLabels);
  delete p;
}

// ---- Accessors ---------------------------------------------------------------------------

bool CDrvAssistantImpl::NoDrvAssistant() { return !m_p || m_p->blNoDrvAssistant; }
void CDrvAssistantImpl::SuspendHealthCheck() {
  if (m_p) m_p->blSuspendHealthCheck = true;
}
bool CDrvAssistantImpl::TestSuspendHealthCheck() { return m_p && m_p->blSuspendHealthCheck; }
// These getters answer 0 when the object could not be made, so callers need no IsValid test first.
int CDrvAssistantImpl::GetShowState() { return m_p ? m_p->lShowState.load() : 0; }
int CDrvAssistantImpl::GetLoadState() { return m_p ? m_p->lLoadState.load() : 0; }
uint64_t CDrvAssistantImpl::ProgramId() { return m_p ? m_p->u64ProgramPid.load() : 0; }

// Needs a valid object, as m_p is not tested here. A process id of 0 means that no program has
// been spawned yet, which does not count as ended.
bool CDrvAssistantImpl::ProgramEnded() {
  // Read once, so that the test and the query use the same id even if the start thread stores a
  // new one in between.
  const uint64_t u64Pid = m_p->u64ProgramPid;
  return u64Pid && COsThread::HasProcessEnded(u64Pid);
}

// ---- Actions -------------------------------------------------------------------------------

unsigned CDrvAssistantImpl::Action(EDRVASSISTANTACTION a_edrvassistantaction,
                                   CDrvAssistantAction* a_pdrvassistantaction) {
  if (!m_p) return DRV_ASSISTANT_FAIL;
  std::unique_ptr<char, void (*)(char*)> pszWork(static_cast<char*>(OSMEMALLOC(DRV_ASSISTANT_WORKSIZE, "DrvAssistant")),
                                                 [](char* a_psz) { OSMEMFREE(a_psz); });
  if (!pszWork) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return DRV_ASSISTANT_FAIL;
  }
  // A record is optional at this point, but one that is given must carry the same action as the
  // first argument.
  if (a_pdrvassistantaction && a_pdrvassistantaction->edrvassistantaction != a_edrvassistantaction) {
    OSLOG(OS_LOG_ASSERT, "Bad CDrvAssistantAction...%d != %d", (int)a_pdrvassistantaction->edrvassistantaction,
          (int)a_edrvassistantaction);
    return DRV_ASSISTANT_FAIL;
  }
  switch (a_edrvassistantaction) {
    case DRV_ASSISTANTACTION_SCANBEGIN:
      return ActionScanBegin();
    case DRV_ASSISTANTACTION_SCANEND:
      return ActionScanEnd();
    case DRV_ASSISTANTACTION_HIDE:
      return ActionHide();
    case DRV_ASSISTANTACTION_USERACTION:
      return ActionUserAction(a_pdrvassistantaction);
    default:
      OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> default %d", (int)a_edrvassistantaction);
      OSLOG(OS_LOG_ASSERT, "Unrecognized a_edrvassistantaction...%d", (int)a_edrvassistantaction);
      return DRV_ASSISTANT_FAIL;
  }
}

// A thread that cannot be started never reaches its own failure path, so the failed load state is
// set here.
bool CDrvAssistantImpl::StartThread() {
  if (m_p->posthreadStart->Start("DrvAssistantStart", &CDrvAssistantImpl::DrvAssistantActionStartProc, this) ==
      OS_STS_SUCCESS)
    return true;
  OSLOG(OS_LOG_ERROR, "Failed to Start Loading the Driver Assistant!");
  m_p->lLoadState = DRV_ASSISTANT_LOAD_FAILED;
  return false;
}

// Returns as soon as the thread runs: DRV_ASSISTANT_DONE means the start is under way, not that
// the program is connected. The outcome shows later in the load state.
unsigned CDrvAssistantImpl::ActionScanBegin() {
  OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> scanbegin state=%s", DrvAssistantShowStateName(m_p->lShowState));
  m_p->blNoDrvAssistant = false;
  // Written before the thread starts; written after, it could overwrite the thread's own CONNECTED
  // or FAILED.
  m_p->lLoadState = DRV_ASSISTANT_LOAD_LOADING;
  m_p->lShowState = DRVASSISTANT_SHOWSTATE_UNDEFINED;
  return StartThread() ? DRV_ASSISTANT_DONE : DRV_ASSISTANT_FAIL;
}

unsigned CDrvAssistantImpl::ActionScanEnd() {
  DrvAssistantImplState* p = m_p;
  OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> scanend state=%s", DrvAssistantShowStateName(p->lShowState));
  // Done ahead of the early return, so the database state is cleared even when no assistant is in
  // use.
  if (p->pdatabase) p->pdatabase->ClearDbState(DRV_ASSISTANT_DBSTATE);
  // A scan end without a scan begin, or a second one in a row, ends here as done.
  if (p->blNoDrvAssistant) return DRV_ASSISTANT_DONE;
  p->blStopping = true;
  SuspendHealthCheck();
  // Only a connected program can be asked to close. After a failed or unfinished start the grace
  // loop is skipped and the teardown begins at once.
  if (p->lLoadState == DRV_ASSISTANT_LOAD_CONNECTED) {
    p->i64CloseSent = DrvAssistantNowMs();
    SendToDrvAssistant(s_szInterfaceClose, __FILE__, __LINE__);
    COsThread* posthreadReader = p->pdrvtaskmgrAssistant2Drv->posthread;
    // Waits for the reader to finish, which ends the grace early. With the default grace and a
    // close sent at 10000, the loop gives up at 13000.
    for (int64_t i64End = p->i64CloseSent + s_iExitGraceMs;
         ThreadRuns(posthreadReader) && !p->blReaderEnded && DrvAssistantNowMs() < i64End;)
      COsTime::Sleep(10);
  }
  for (CDrvTaskMgr* pdrvtaskmgr : {p->pdrvtaskmgrDrv2Assistant, p->pdrvtaskmgrAssistant2Drv})
    pdrvtaskmgr->possocket->CancelSelect();
  // A start still under way is told to stop (its accepts were cancelled
  // above) rather than slept on.
  p->posthreadStart->Stop(false, kStopMs);
  StopThreads();
  // One program per scan: the program had its grace since interfaceclose.
  EndProgram();
  p->blNoDrvAssistant = true;
  // Cleared only after the start thread has been stopped, since that thread gives up on this flag;
  // left set, it would make the next scan's start fail at the model wait.
  p->blStopping = false;
  return DRV_ASSISTANT_DONE;
}

// Shared by scan end, the destructor and a failed start. It leaves the start thread alone because
// a failed start calls it from that very thread. It must also bear being run twice: a scan end
// after a failed start runs it again.
void CDrvAssistantImpl::StopThreads() {
  DrvAssistantImplState* p = m_p;
  for (CDrvTaskMgr* pdrvtaskmgr : {p->pdrvtaskmgrDrv2Assistant, p->pdrvtaskmgrAssistant2Drv})
    pdrvtaskmgr->possocket->CancelSelect();
  for (CDrvTaskMgr* pdrvtaskmgr : {p->pdrvtaskmgrDispatcher, p->pdrvtaskmgrDrv2Assistant, p->pdrvtaskmgrAssistant2Drv})
    pdrvtaskmgr->posthread->Stop(true, kStopMs);
  // The sockets are closed after the stops, so that no link thread has its channel closed while it
  // still uses it.
  for (CDrvTaskMgr* pdrvtaskmgr : {p->pdrvtaskmgrDrv2Assistant, p->pdrvtaskmgrAssistant2Drv})
    pdrvtaskmgr->possocket->Close(false);
}

void CDrvAssistantImpl::EndProgram() {
  COsThread* posthread = m_p->pdrvtaskmgrDrv2Assistant->posthread;
  // No process id means that nothing was spawned, for instance when the start failed before its
  // spawn.
  if (!posthread->SpawnProcessId()) return;
  const int64_t i64Since = m_p->i64CloseSent ? DrvAssistantNowMs() - m_p->i64CloseSent : 0;
  // Time already spent since interfaceclose is taken off the grace: 1200 ms after the close, 1800
  // of 3000 ms are left; after 3500 ms the result is -500 and the wait is skipped. With no close
  // sent, the whole grace applies.
  const int iLeft = s_iExitGraceMs - (int)i64Since;
  if (iLeft > 0 && posthread->SpawnWait(iLeft) == OS_STS_SUCCESS) return;
  // The program may have exited after the wait ran out or was skipped, so it is ended by force
  // only if it still runs.
  if (!posthread->SpawnIsRunning()) return;
  OSLOG(OS_LOG_ERROR, "assistant>>> the Driver Assistant did not exit, ending it...");
  posthread->SpawnStop(1000);
}

// ---- The start thread ------------------------------------------------------------------------

void* CDrvAssistantImpl::DrvAssistantActionStartProc(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  if (!posthread) {
    OSLOG(OS_LOG_ERROR, "a_pvArg is null...");
    return nullptr;
  }
  // The thread passes itself as the argument; the object is the one that StartThread handed to
  // Start.
  CDrvAssistantImpl* pdrvassistantimpl = static_cast<CDrvAssistantImpl*>(posthread->GetArg());
  if (!pdrvassistantimpl) {
    OSLOG(OS_LOG_ERROR, "a_pvArg is null...");
  } else if (!pdrvassistantimpl->DrvAssistantActionStart(posthread)) {
    pdrvassistantimpl->DrvAssistantActionStartFailed();
  }
  // The status is 0 for a failed start too; success or failure is told by the load state.
  posthread->SetUserStatus(0);
  posthread->Exit();
  return nullptr;
}

// Each step that fails just returns false, and the thread procedure then calls
// DrvAssistantActionStartFailed. That stops the threads and closes the channels but does not end a
// program already spawned: EndProgram does so at scan end or in the destructor.
bool CDrvAssistantImpl::DrvAssistantActionStart(COsThread* a_posthread) {
  DrvAssistantImplState* p = m_p;
  // 1. The event that wakes a waiter for readiness, published once made: a
  // waiter never waits on an event half made.
  if (!p->possync) {
    OsTimeRecord ostimerecord = {};
    COsTime::GetLocalTime(&ostimerecord);
    COsSync* possync = new (std::nothrow) COsSync();
    if (!possync) {
      OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
      return false;
    }
    // Named by the time, but never another session's of the same
    // millisecond: that one's waiter would wake on this one's signal.
    char szName[128];
    possync->EventCreateStamped("drvassistantbuttons_", &ostimerecord, szName, sizeof(szName));
    // Kept for the object's whole life, so a later scan's start finds it and skips this block.
    p->possync = possync;
  }
  // 2, 3. The program's variables go to its spawn, never into this process's
  // environment (the UI program's link has its own).
  std::unique_ptr<DrvProgramEnv> pdrvprogramenv(new (std::nothrow) DrvProgramEnv());
  if (!pdrvprogramenv) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return false;
  }
  pdrvprogramenv->Add("QVM_UIRESOURCEFILE", CfgMain(OS_CFGTAG_DRIVERPATH));
  p->blStartRunning = true;
  OSLOG(OS_LOG_PROTOCOL, "### Driver Assistant is <%s>", p->szDrvAssistant);
  // 4. The channels; a port only for TCP (the local kinds make owner-only
  // endpoints under names nobody can guess).
  COsSocket* possocketDrv2Assistant = p->pdrvtaskmgrDrv2Assistant->possocket;
  COsSocket* possocketAssistant2Drv = p->pdrvtaskmgrAssistant2Drv->possocket;
  // Read from DRV2ASSISTANT's type but used for the ports of both channels, so the two types must
  // agree on being TCP or not.
  const bool blTcp = p->eossockettypeDrv2Assistant == OS_SOCKETTYPE_TCP;
  const char* szPortTwain = CfgMain(OS_CFGTAG_FORCE_PORTTWAIN);
  const char* szPortGui = CfgMain(OS_CFGTAG_FORCE_PORTGUI);
  // A TCP channel takes the configured port if there is one, else "0", which lets the system pick
  // a free port; other kinds get an empty port.
  if (possocketDrv2Assistant->Create(nullptr, blTcp ? (szPortTwain[0] ? szPortTwain : "0") : "",
                                     p->eossockettypeDrv2Assistant, "DRV2ASSISTANT") != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to create DRV2ASSISTANT socket...");
    return false;
  }
  if (possocketAssistant2Drv->Create(nullptr, blTcp ? (szPortGui[0] ? szPortGui : "0") : "",
                                     p->eossockettypeAssistant2Drv, "ASSISTANT2DRV") != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to create ASSISTANT2DRV socket...");
    return false;
  }
  // 5, 6.
  for (CDrvTaskMgr* pdrvtaskmgr : {p->pdrvtaskmgrDrv2Assistant, p->pdrvtaskmgrAssistant2Drv, p->pdrvtaskmgrDispatcher}) {
    // Clears what an earlier scan left in the records. With an old ready mark, WaitReady would
    // pass before the new thread is ready.
    DrvTaskMgrSetReady(pdrvtaskmgr, false);
    DrvTaskMgrSetMailbox(pdrvtaskmgr, DRV_MAILBOX_EMPTY);
  }
  // Both channels listen before the spawn, because the program may connect as soon as it runs.
  if (possocketDrv2Assistant->Listen(1) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to listen on DRV2ASSISTANT socket...");
    return false;
  }
  if (possocketAssistant2Drv->Listen(1) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to listen on ASSISTANT2DRV socket...");
    return false;
  }
  // 7. Where the program connects.
  char szSockets[DRV_PROGRAMLINK_ENVTEXT];
  // Can only be made from created sockets: with port "0" the number is not known until the system
  // has chosen it.
  if (!DrvProgramLinkSocketsText(possocketDrv2Assistant, possocketAssistant2Drv, szSockets, sizeof(szSockets))) {
    OSLOG(OS_LOG_ERROR, "Failed to create DRV2ASSISTANT socket...");
    return false;
  }
  OSLOG(OS_LOG_DEBUG, "Spawning <%s>...", p->szDrvAssistant);
  OSLOG(OS_LOG_DEBUG, "QVM_UISOCKETS: %s...", szSockets);
  pdrvprogramenv->Add("QVM_UISOCKETS", szSockets);
  pdrvprogramenv->Add("QVM_UISOCKETSUNICODE", szSockets);
  // 8, 9. The model must be known before the program asks for it.
  const int iModelWaitMs = (g_poslog && g_poslog->IsFlushing()) ? kModelWaitFlushingMs : kModelWaitMs;
  // Without a database the name counts as "-", so the wait ends at once and the start goes on.
  auto modelMissing = [p] {
    const char* szModel = p->pdatabase ? p->pdatabase->GetModelName(1) : "-";
    return !szModel || !szModel[0];
  };
  for (int64_t i64End = DrvAssistantNowMs() + iModelWaitMs;
       modelMissing() && !p->blStopping && CommandIsRun(a_posthread) && DrvAssistantNowMs() < i64End;)
    COsTime::Sleep(100);
  OSLOG(OS_LOG_DEBUG, "model wait completed...");
  // The loop above ends for several reasons, so each is tested again: a model still missing at the
  // deadline fails the start, just as a stop does.
  if (modelMissing() || p->blStopping || !CommandIsRun(a_posthread)) {
    OSLOG(OS_LOG_ERROR, "GUI was stopped before starting...%d %d", (int)p->blStopping.load(),
          (int)a_posthread->GetCommand());
    return false;
  }
  // 10. The program, by its absolute path as command and argument 0 only.
  COsThread* posthreadWriter = p->pdrvtaskmgrDrv2Assistant->posthread;
  // Must precede the Spawn that uses it. The block belongs to pdrvprogramenv, which lives until
  // this method returns.
  posthreadWriter->SpawnSetEnvironment(pdrvprogramenv->apsz);
  if (posthreadWriter->Spawn(136, p->szDrvAssistant, p->szDrvAssistant, nullptr) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to launch the Driver Assistant...<%s>", p->szDrvAssistant);
    return false;
  }
  // Both channels watch the program from the start: reads fail once it has
  // ended, so the accepts and waits below end with it.
  const uint64_t u64Pid = posthreadWriter->SpawnProcessId();
  // Published for ProgramId and ProgramEnded, which other threads may call.
  p->u64ProgramPid = u64Pid;
  possocketDrv2Assistant->MonitorChildProcess(u64Pid);
  possocketAssistant2Drv->MonitorChildProcess(u64Pid);
  // 11. The link's threads.
  if (p->pdrvtaskmgrDispatcher->posthread->Start("DriverAssistantDispatcher",
                                                  &CDrvAssistantImpl::DrvAssistantDispatcherProc,
                                                  this) != OS_STS_SUCCESS ||
      posthreadWriter->Start("Drv2Assisstant", &CDrvAssistantImpl::DrvAssistantDriverToAssistantProc, this) !=
          OS_STS_SUCCESS ||
      p->pdrvtaskmgrAssistant2Drv->posthread->Start("Assistant2Drv", &CDrvAssistantImpl::DrvAssistantAssistantToDriverProc,
                                                     this) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to Start Loading the Driver Assistant!");
    return false;
  }
  // 12, 13. DRV2ASSISTANT first; the accept takes only the started program's
  // connection.
  EOSSTS eossts = possocketDrv2Assistant->Accept(kAcceptMs, posthreadWriter, nullptr);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Accept failed on DRV2ASSISTANT...%d", (int)eossts);
    return false;
  }
  // Signalled only now that the writer's channel has its connection; the reader gets the same
  // signal after its own accept.
  posthreadWriter->SetEvent(1);
  // The reader listens on ASSISTANT2DRV before it is ready: the accept
  // below must not race its listen.
  for (CDrvTaskMgr* pdrvtaskmgr : {p->pdrvtaskmgrDrv2Assistant, p->pdrvtaskmgrDispatcher, p->pdrvtaskmgrAssistant2Drv})
    if (!WaitReady(pdrvtaskmgr, a_posthread)) return false;
  // 14. Then ASSISTANT2DRV.
  eossts = possocketAssistant2Drv->Accept(kAcceptMs, posthreadWriter, nullptr);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Accept failed on DRV2ASSISTANT...%d", (int)eossts);
    return false;
  }
  p->pdrvtaskmgrAssistant2Drv->posthread->SetEvent(1);
  // 15, 16.
  p->lLoadState = DRV_ASSISTANT_LOAD_CONNECTED;
  // A stop may have come in during the accepts. Returning false here turns the CONNECTED just set
  // into FAILED through the failure path.
  if (p->blStopping || !CommandIsRun(a_posthread) || !CommandIsRun(posthreadWriter) ||
      !CommandIsRun(p->pdrvtaskmgrDispatcher->posthread) || !CommandIsRun(p->pdrvtaskmgrAssistant2Drv->posthread)) {
    OSLOG(OS_LOG_DEBUG, "It looks like we're being asked to shutdown...");
    return false;
  }
  // 17.
  p->blStarted = true;
  // Comes last: both channels are connected and the link's three threads have reported ready, so
  // the task can be carried and its answer read.
  SendToDrvAssistant(s_szInterfaceOpen, __FILE__, __LINE__);
  return true;
}

void CDrvAssistantImpl::DrvAssistantActionStartFailed() {
  DrvAssistantImplState* p = m_p;
  // Set before the event is signalled, so that a woken waiter already reads the failure.
  p->lLoadState = DRV_ASSISTANT_LOAD_FAILED;
  // A waiter for readiness sees the failed start; the event itself stays
  // until the object ends, so that no waiter holds a deleted one.
  if (COsSync* possync = p->possync) possync->EventSet();
  StopThreads();
}
