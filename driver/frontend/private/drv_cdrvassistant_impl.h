// drv_cdrvassistant_impl.h: the driver-assistant link's manager (whether
// the program is wanted, which program, the answers without it) and its
// implementation (the program, its two channels, the link's four threads,
// the show of an interactive multifeed). Private to driver/frontend.
#pragma once

#include <cstdint>

#include "drv_cdrvassistant.h"
#include "os_cosxml.h"

class COsThread;
struct DrvAssistantImplState;

// The show state of an interactive multifeed.
enum EDRVASSISTANTSHOWSTATE : int {
  DRVASSISTANT_SHOWSTATE_UNDEFINED = 0,  // not ready yet (set at every start)
  DRVASSISTANT_SHOWSTATE_SHOWBEGIN = 1,  // ready; the next user action opens a show
  DRVASSISTANT_SHOWSTATE_SHOWIMAGE = 2,  // a show is open; images are shown
  DRVASSISTANT_SHOWSTATE_SHOWEND = 3,    // the show is closed
  DRVASSISTANT_SHOWSTATE_USERACTION = 4,         // the operator has answered
  DRVASSISTANT_SHOWSTATE_USERACTIONPENDING = 5,  // the operator has been asked
  DRVASSISTANT_SHOWSTATE_LAST = 6,
};
extern const char* const s_aszDrvAssistantShowState[];
const char* DrvAssistantShowStateName(int a_iShowState);

// The dispatch template of the program's tasks.
extern const char s_szDispatch[];

class CDrvAssistantImpl;

class CDrvAssistantMgr {
 public:
  // a_blScanOver: made at a scan's end; no program is created before the
  // next scan begins (a report the ending scan still offers starts none).
  CDrvAssistantMgr(CDatabase* a_pdatabase, CDriver* a_pdriver, bool a_blScanOver = false);
  // Deletes the implementation (its threads end, its program is ended).
  ~CDrvAssistantMgr();
  CDrvAssistantMgr(const CDrvAssistantMgr&) = delete;
  CDrvAssistantMgr& operator=(const CDrvAssistantMgr&) = delete;

  // Decides whether the program is wanted (creating it at most once) and
  // forwards to it; without one a USERACTION is answered by AnswerWithout.
  unsigned Action(EDRVASSISTANTACTION a_edrvassistantaction, CDrvAssistantAction* a_pdrvassistantaction);
  // An interactive multifeed is asked for: the model has
  // "interactivemultifeed" and multifeed response 9 is current.
  bool NeedUi();
  // The program may be shown: ForceShowDriverAssistant not 0, else the
  // indicators (info or warning mode, or warm-up) are on.
  bool OkToRunUi();
  // False only when ForceDriverAssistantBounce reads 1.
  bool StartUiAtScanBegin();
  // Chooses the program (ChooseProgram) and creates the implementation when
  // one is found.
  void CreateDrvAssistantImpl();
  CDrvAssistantImpl* GetImpl() { return m_pdrvassistantimpl; }

  // The program's path by the order of precedence (variables, keys, the
  // host's exclusion, the home folder's guidepost), "" or "none" for none.
  static void ChooseProgram(char* a_szPath, size_t a_sizetPath);
  // A report of a scan without a program, once a USERACTION was seen: shown
  // images are ended on the device, the device's proposal is handed back as
  // the operator's answer; a show request and everything else are swallowed.
  // Always DRV_ASSISTANT_TAKEN.
  static unsigned AnswerWithout(CDriver* a_pdriver, CDrvAssistantAction* a_pdrvassistantaction);

 private:
  CDrvAssistantImpl* m_pdrvassistantimpl;
  CDatabase* m_pdatabase;
  CDriver* m_pdriver;
  bool m_blCreateImpl;
  bool m_blUserAction;
  bool m_blScanOver;
};

class CDrvAssistantImpl {
 public:
  // The program at a_szPath (absolute); starts nothing yet.
  CDrvAssistantImpl(CDatabase* a_pdatabase, CDriver* a_pdriver, const char* a_szPath);
  // Stops the threads, closes the channels and ends the program (after the
  // grace an interfaceclose gave it).
  ~CDrvAssistantImpl();
  CDrvAssistantImpl(const CDrvAssistantImpl&) = delete;
  CDrvAssistantImpl& operator=(const CDrvAssistantImpl&) = delete;
  bool IsValid() const;

  // SCANBEGIN, SCANEND, HIDE, USERACTION: DRV_ASSISTANT_* answers.
  unsigned Action(EDRVASSISTANTACTION a_edrvassistantaction, CDrvAssistantAction* a_pdrvassistantaction);
  // Queues one task for the writer: 0 (also when dropped because no
  // program runs or the writer halted), 1 when the link was lost or failed
  // to load while waiting, or the task does not fit.
  int SendToDrvAssistant(const char* a_szTask, const char* a_szFile, int a_iLine);
  // 0 ready, 1 the start failed or the program is gone, 21 not ready within
  // a_lMilliseconds, 49 no program runs.
  unsigned WaitForDrvAssistant(long a_lMilliseconds);
  bool NoDrvAssistant();
  void SuspendHealthCheck();
  bool TestSuspendHealthCheck();
  int GetShowState();
  int GetLoadState();
  // The program's process id (0 before its start).
  uint64_t ProgramId();
  // The program was started and has ended since.
  bool ProgramEnded();
  void MarkReadyForTest(int a_iShowState);
  void MarkStartingForTest();

  // The thread procedures (the argument is the COsThread).
  static void* DrvAssistantActionStartProc(void* a_pvThread);
  static void* DrvAssistantDriverToAssistantProc(void* a_pvThread);
  static void* DrvAssistantAssistantToDriverProc(void* a_pvThread);
  static void* DrvAssistantDispatcherProc(void* a_pvThread);

  // The handlers of the program's tasks (the user pointer is the task's id
  // text) and their forwarders, bound by name.
  EOSSTS EnterTask(OsXmlCallback* a_posxmlcallback);
  EOSSTS ExitTask(OsXmlCallback* a_posxmlcallback);
  EOSSTS EnterTaskImageend(OsXmlCallback* a_posxmlcallback);
  EOSSTS EnterTaskImageendImagefilename(OsXmlCallback* a_posxmlcallback);
  EOSSTS EnterTaskReportinterfaceopen(OsXmlCallback* a_posxmlcallback);
  EOSSTS ExitTaskReportinterfaceopen(OsXmlCallback* a_posxmlcallback);
  EOSSTS ExitTaskReportinterfaceopenGetlabels(OsXmlCallback* a_posxmlcallback);
  EOSSTS ExitTaskReportinterfaceopenGetlabelsLabels(OsXmlCallback* a_posxmlcallback);
  EOSSTS ExitTaskReportsessionbegin(OsXmlCallback* a_posxmlcallback);
  EOSSTS EnterTaskUserinput(OsXmlCallback* a_posxmlcallback);
  EOSSTS EnterTaskUserinputUseraction(OsXmlCallback* a_posxmlcallback);
  EOSSTS ExitTaskUserinput(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_EnterTask(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_ExitTask(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_EnterTaskImageend(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_EnterTaskImageendImagefilename(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_EnterTaskReportinterfaceopen(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_ExitTaskReportinterfaceopen(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_ExitTaskReportinterfaceopenGetlabels(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_ExitTaskReportinterfaceopenGetlabelsLabels(
      OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_ExitTaskReportsessionbegin(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_EnterTaskUserinput(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_EnterTaskUserinputUseraction(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvAssistantImpl_ExitTaskUserinput(OsXmlCallback* a_posxmlcallback);

 private:
  friend struct DrvAssistantImplState;
  // Actions (drv_cdrvassistant_start.cpp, drv_cdrvassistant_protocol.cpp).
  unsigned ActionScanBegin();
  unsigned ActionScanEnd();
  unsigned ActionHide();
  unsigned ActionUserAction(CDrvAssistantAction* a_pdrvassistantaction);
  unsigned ShowStep(CDrvAssistantAction* a_pdrvassistantaction, const char* a_szUserAction, char* a_szTask,
                    size_t a_sizetTask);
  bool StartThread();
  // The start thread's steps; false fails the start.
  bool DrvAssistantActionStart(COsThread* a_posthread);
  void DrvAssistantActionStartFailed();
  // Stops the link's threads, closes the channels; ends the program after
  // its grace.
  void StopThreads();
  void EndProgram();
  // The thread bodies.
  void DrvAssistantDriverToAssistant(COsThread* a_posthread);
  void DrvAssistantAssistantToDriver(COsThread* a_posthread);
  void DrvAssistantDispatcher(COsThread* a_posthread);
  // A show task queued and the program still there to read it.
  bool SendShowTask(const char* a_szTask);
  // The path without a program (the manager's), for this object's reports.
  unsigned AnswerWithoutProgram(CDrvAssistantAction* a_pdrvassistantaction);
  // The shown images the program still owes an image end: remembered from
  // the image report, forgotten at its imageend (false: never shown), ended
  // on the device when the program is gone.
  void RememberShownImage(const char* a_szReport);
  bool ForgetShownImage(const char* a_szName);
  void EndShownImages();
  // The reader lost the program during a scan: a show under way is settled
  // as without a program.
  void LinkLost();
  // Reply "success" to the program's task a_szId.
  void ReplySuccess(const char* a_szId, size_t a_sizetBuffer);

  DrvAssistantImplState* m_p;
};

// Test seams (defined with the link): how long the program is given after
// interfaceclose (0: 3,000 ms); the writer's health-check periods (0: 7,000
// and 1,000 ms); the clock the writer reads its periods from (null: the
// monotonic clock) and the readiness wait's limit (0: 60,000 ms). Set
// while no link runs.
void DrvAssistantSetExitGraceForTest(int a_iMilliseconds);
void DrvAssistantSetHealthCheckPeriodsForTest(int a_iIdleMs, int a_iBusyMs);
void DrvAssistantSetReadyLimitForTest(int a_iMilliseconds);
void DrvAssistantSetClockForTest(int64_t (*a_pfnNowMs)());
// Every task the link queues goes to the hook (its answer is the queue's;
// null restores the link), and every push into the device layer goes to
// the other hook (null restores CDriver::ImageQueuePush).
void DrvAssistantSetSendHookForTest(int (*a_pfn)(const char* a_szTask));
void DrvAssistantSetPushHookForTest(EDEVSTS (*a_pfn)(bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText));
// A link that reported ready without a program (for the send hook), and a
// given show state.
void DrvAssistantMarkReadyForTest(CDrvAssistantImpl* a_pdrvassistantimpl, int a_iShowState);
// A link whose start is under way (no thread runs it) and has not made the
// event that wakes a readiness wait yet.
void DrvAssistantMarkStartingForTest(CDrvAssistantImpl* a_pdrvassistantimpl);

// Into the device layer through the session (or the test's hook).
EDEVSTS DrvAssistantPush(CDriver* a_pdriver, bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText);
