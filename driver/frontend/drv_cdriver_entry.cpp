// drv_cdriver_entry.cpp: processing one task of the driver session: the
// driver-event short-cut, the GUI interface lock, the device lock and the
// offline gate, the early answers, the dispatch and the reply.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "drv_cdriver_state.h"
#include "drv_cdrvcommandfsm.h"
#include "drv_cdrvdispatch.h"
#include "drv_cdrvgui.h"
#include "drv_replycopy.h"
#include "drv_cdrvprocesscommands.h"
#include "os_coslog.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"
#include "os_taskcommand.h"

namespace {

// Tasks that take no device lock and pass no offline gate.
const char* const s_aszNoLock[] = {"interfaceopen", "resourceunlock", "sessionbegin", "interfaceclose",
                                   "scanend",       "sessionend",     "uiend"};
// Tasks that go on to the dispatcher when the per-call lock is refused.
const char* const s_aszRunWithoutLock[] = {"sessionend", "interfaceclose", "notifydevicestatus"};

// The log's data-source state above which a session has begun.
constexpr int DRV_DSSTATE_OPEN = 3;

enum ELOCKNEED { LOCKNEED_NONE, LOCKNEED_LOCK, LOCKNEED_OFFLINE };

// The calling thread's last reply: valid until the same thread calls again,
// whatever other threads send meanwhile; freed when the thread ends.
thread_local CDrvReplyCopy t_drvreplycopy;

// The task's command element is a_szName (read once per task).
bool Holds(const OsTaskCommand& a_ostaskcommand, const char* a_szName) {
  return OsTaskCommandIs(a_ostaskcommand, a_szName, OS_TASKCOMMAND_SPAN);
}

template <size_t N>
bool HoldsAny(const OsTaskCommand& a_ostaskcommand, const char* const (&a_asz)[N]) {
  for (const char* sz : a_asz)
    if (Holds(a_ostaskcommand, sz)) return true;
  return false;
}

// A get of the event list alone: the short-cut answers it.
bool IsEventListGet(const OsTaskCommand& a_ostaskcommand) {
  return a_ostaskcommand.iCount == 1 && !a_ostaskcommand.blUnreadable &&
         OsTaskCommandIdIs(a_ostaskcommand, "eventlist") && Holds(a_ostaskcommand, "get");
}

// A setting whose current value is read from the scanner by its get
// callback (its serial number, clock, magnification, meters ...).
bool SettingAsksScanner(CDatabase* a_pdatabase, const char* a_szId) {
  DbLookup2* pdblookup2 = a_pdatabase ? a_pdatabase->LookupDriverLexicon(a_szId) : nullptr;
  CDbDatum* pdbdatum = pdblookup2 && pdblookup2->u32Id ? a_pdatabase->Find((int)pdblookup2->u32Id) : nullptr;
  return pdbdatum && pdbdatum->HasGetCallback();
}

// A get that the database answers: one plain id that is neither a request
// the scanner answers (its logs, its printer) nor a setting read from the
// scanner. Any other get takes the lock.
bool IsDatabaseGet(const OsTaskCommand& a_ostaskcommand, CDatabase* a_pdatabase) {
  return a_ostaskcommand.iCount == 1 && !a_ostaskcommand.blUnreadable && a_ostaskcommand.iIdCount > 0 &&
         a_ostaskcommand.blLastIdPlain && Holds(a_ostaskcommand, "get") &&
         !CDrvProcessCommands::GetAsksScanner(a_ostaskcommand.szLastId) &&
         !SettingAsksScanner(a_pdatabase, a_ostaskcommand.szLastId);
}

// The status word of a refused device lock.
const char* LockRefusalWord(EDEVSTS a_edevsts) {
  switch (a_edevsts) {
    case DEV_STS_BUSY:
      return "busy";
    case DEV_STS_NOTOWNER:
      return "notowner";
    default:
      return "fail";
  }
}

}  // namespace

// ---- The driver-event short-cut ------------------------------------------------------------

bool CDriver::CheckForGetEvent(const char* a_szTask, const char** a_pszReply) {
  if (!m_pstate || !a_szTask || !a_pszReply) return false;
  OsTaskCommand ostaskcommand;
  if (!OsTaskCommandReadTask(a_szTask, &ostaskcommand) || !IsEventListGet(ostaskcommand)) return false;
  // A task whose id cannot be read whole is refused by the dispatcher, with
  // reply 0; the pending events stay for a task that can be answered.
  unsigned long u64Id = 0;
  unsigned long u64Reply = 0;
  if (!COsXml::GetTaskPropertyId(a_szTask, &u64Id)) return false;
  COsXml::GetTaskPropertyReply(a_szTask, &u64Reply);
  OSLOG(OS_LOG_PROTOCOL, "%s", "");
  OSLOG(OS_LOG_MILESTONE, "<CALLER2DRV>%s</CALLER2DRV>", a_szTask);
  // The session's event builder, emptied first (as a new one is): a device
  // that writes nothing answers an empty text, not the previous reply. The
  // calling thread's copy is taken before another poll may build.
  DrvEventReply* pdrveventreply = m_pstate->m_pdrveventreply;
  std::lock_guard<std::mutex> lock(pdrveventreply->mutex);
  COsXmlTask* posxmltask = &pdrveventreply->osxmltask;
  posxmltask->Clear();
  m_pstate->m_pdev->GetDriverEvent(posxmltask);
  posxmltask->SetId(u64Id);
  posxmltask->SetReplyId(u64Reply);
  *a_pszReply = KeepReply(posxmltask->GetTaskBuffer());
  return true;
}

// ---- One task ---------------------------------------------------------------------------------

int CDriver::GetLockNeed(const char* a_szTask, const OsTaskCommand& a_ostaskcommand) {
  if (HoldsAny(a_ostaskcommand, s_aszNoLock)) return LOCKNEED_NONE;
  if (Holds(a_ostaskcommand, "export")) {
    // Reading the export status touches no device.
    return strstr(a_szTask, "<action>status") ? LOCKNEED_NONE : LOCKNEED_LOCK;
  }
  if (g_poslog && g_poslog->GetDsState() > DRV_DSSTATE_OPEN) {
    if (Holds(a_ostaskcommand, "notifydevicestatus")) return LOCKNEED_NONE;
    if (m_pstate->m_pdatabase->GetCurrentLongFromId(DB_ID_DEVICEONLINE) != DB_ID_DEVICEONLINE_ENUM_TRUE)
      return LOCKNEED_OFFLINE;
  }
  return IsDatabaseGet(a_ostaskcommand, m_pstate->m_pdatabase) ? LOCKNEED_NONE : LOCKNEED_LOCK;
}

void CDriver::AnswerOwnStatus(const char* a_szStatus, const char* a_szTask) {
  // The reply carries a fresh task id and the task's own id, so that the
  // caller can match it to the task it answers.
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  unsigned long u64Id = 0;
  COsXml::GetTaskPropertyId(a_szTask, &u64Id);
  pdatabase->SetTaskId(pdatabase->GetTaskId() + 1);
  pdatabase->SetReplyId(u64Id);
  pdatabase->CreateTaskReportStatus(a_szStatus, nullptr, true);
}

void CDriver::AnswerUnanswered(const char* a_szTask, int a_iTaskIdBefore) {
  // The dispatcher counted the task when it read its id; otherwise it gets
  // its ids here.
  if (m_pstate->m_pdatabase->GetTaskId() != a_iTaskIdBefore)
    m_pstate->m_pdatabase->CreateTaskReportStatus("fail", nullptr, true);
  else
    AnswerOwnStatus("fail", a_szTask);
}

const char* CDriver::TakeDeviceLock(const char* a_szTask, const OsTaskCommand& a_ostaskcommand, int a_iLockNeed,
                                    bool* a_pblHeld, const char** a_pszUnlockName) {
  DrvSessionState* p = m_pstate;
  *a_pszUnlockName = "DriverEntry.resourcelock";
  if (a_iLockNeed == LOCKNEED_OFFLINE) return "disconnected";
  if (Holds(a_ostaskcommand, "resourcelock")) {
    // Only a granted lock moves the session to explicit locking: after a
    // refusal each task still takes the lock for itself.
    if (p->m_pdev->ResourceLock() != DEV_STS_SUCCESS) return "fail";
    p->m_blResourceLock = true;
    return "success";
  }
  if (Holds(a_ostaskcommand, "resourceunlock")) {
    p->m_pdev->ResourceUnlock();
    return "success";
  }
  if (a_iLockNeed != LOCKNEED_LOCK || p->m_blResourceLock) return nullptr;
  EDEVSTS edevsts = p->m_pdev->ResourceLock();
  if (edevsts == DEV_STS_SUCCESS) {
    *a_pblHeld = true;
    return nullptr;
  }
  OSLOG(OS_LOG_ERROR, "ResourceLock failed...");
  OSLOG(OS_LOG_ERROR, "Failed to lock the resource %d", (int)edevsts);
  // The task itself was traced on entry; only its head is repeated here.
  OSLOG(OS_LOG_DEBUG, "<CALLER2DRV>%.256s</CALLER2DRV>", a_szTask);
  if (HoldsAny(a_ostaskcommand, s_aszRunWithoutLock)) return nullptr;
  *a_pszUnlockName = "DriverEntry.busy";
  return LockRefusalWord(edevsts);
}

const char* CDriver::KeepReply(const char* a_szReply) {
  return t_drvreplycopy.Keep(a_szReply ? a_szReply : COsXmlTask::ReportStatusFail());
}

const char* CDriver::ReplyText() {
  const char* szReply = KeepReply(m_pstate->m_pdatabase->GetXmlTask()->GetTaskBuffer());
  OSLOG(OS_LOG_MILESTONE, "<DRV2CALLER>%s</DRV2CALLER>", szReply);
  return szReply;
}

void CDriver::InterfaceUnlock(const char* a_szName) {
  m_pstate->m_pdrvguiinterfaceunlock->SetName(a_szName);
  m_pstate->m_pdrvgui->Action(DRV_GUIACTION_INTERFACEUNLOCK, m_pstate->m_pdrvguiinterfaceunlock);
}

bool CDriver::DriverEntry(const char* a_szTask, const char** a_pszReply) {
  const char* szUnused = nullptr;
  if (!a_pszReply) a_pszReply = &szUnused;
  DrvSessionState* p = m_pstate;
  if (!p) {
    *a_pszReply = COsXmlTask::ReportStatusFail();
    return true;
  }
  if (!a_szTask) a_szTask = "";
  OsTaskCommand ostaskcommand;
  OsTaskCommandReadTask(a_szTask, &ostaskcommand);
  if (IsEventListGet(ostaskcommand) && CheckForGetEvent(a_szTask, a_pszReply)) {
    OSLOG(OS_LOG_MILESTONE, "<DRV2CALLER>%s</DRV2CALLER>", *a_pszReply);
    return false;
  }
  // The dispatcher, the database and the reply builder serve one task at a
  // time; the GUI interface lock alone does nothing while no UI program runs.
  std::lock_guard<CDrvTaskLock> lockTask(*p->m_pdrvtasklock);
  if (p->m_blEnded) {
    *a_pszReply = Holds(ostaskcommand, "interfaceclose") ? COsXmlTask::ReportStatusSuccess()
                                                          : COsXmlTask::ReportStatusFail();
    return false;
  }
  OSLOG(OS_LOG_PROTOCOL, "%s", "");
  OSLOG(OS_LOG_MILESTONE, "<CALLER2DRV>%s</CALLER2DRV>", a_szTask);
  p->m_pdrvgui->Action(DRV_GUIACTION_INTERFACELOCK, p->m_pdrvguiinterfacelock);

  // Connection reports of the scanner's threads reach the settings here,
  // before the offline gate reads them.
  p->m_pdev->ApplyDeviceStatus();
  bool blHeld = false;
  const char* szUnlockName = nullptr;
  const char* szEarly =
      TakeDeviceLock(a_szTask, ostaskcommand, GetLockNeed(a_szTask, ostaskcommand), &blHeld, &szUnlockName);
  if (szEarly) {
    AnswerOwnStatus(szEarly, a_szTask);
    *a_pszReply = ReplyText();
    InterfaceUnlock(szUnlockName);
    return false;
  }

  // Only an open that failed from the closed state ends the session: a
  // duplicate open refused in a running session leaves it alone.
  const bool blClosedBefore = p->m_pdrvcommandfsm->GetCurrentState() == DRV_STATE_CLOSED;
  // A task that no handler answers must not hand out the previous reply.
  COsXmlTask* posxmltaskReply = p->m_pdatabase->GetXmlTask();
  posxmltaskReply->Clear();
  const int iTaskIdBefore = p->m_pdatabase->GetTaskId();
  EOSSTS eossts = p->m_pdrvdispatch->Process(a_szTask);
  // The session ends with the close that the state machine let through to
  // its handler (which closed the device), however its tag was written.
  const EDRVCOMMAND edrvcommand = p->m_pdrvcommandfsm->GetPendingCommand();
  p->m_pdrvcommandfsm->ChangeState(eossts);
  const char* szBuilt = posxmltaskReply->GetTaskBuffer();
  if (eossts == OS_STS_XMLNOTLOADED || !szBuilt || !szBuilt[0]) AnswerUnanswered(a_szTask, iTaskIdBefore);
  *a_pszReply = ReplyText();
  bool blEnd = edrvcommand == DRV_COMMAND_INTERFACECLOSE ||
               (eossts == OS_STS_FAIL && blClosedBefore && Holds(ostaskcommand, "interfaceopen"));
  if (blHeld || (!p->m_blResourceLock && Holds(ostaskcommand, "scanend"))) p->m_pdev->ResourceUnlock();
  InterfaceUnlock("DriverEntry.normal");
  p->m_blEnded = blEnd;
  return blEnd;
}
