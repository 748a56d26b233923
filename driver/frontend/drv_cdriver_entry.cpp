// drv_cdriver_entry.cpp: processing one task of the driver session: the
// driver-event short-cut, the GUI interface lock, the device lock and the
// offline gate, the early answers, the dispatch and the reply.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "drv_cdriver_state.h"
#include "drv_cdrvcommandfsm.h"
#include "drv_cdrvdispatch.h"
#include "drv_cdrvgui.h"
#include "drv_replycopy.h"
#include "os_coslog.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

namespace {

// A task holds a command when its tag lies within this many characters.
constexpr int DRV_COMMANDSPAN = 256;

// Tasks that take no device lock and pass no offline gate.
const char* const s_aszNoLock[] = {"<interfaceopen>", "<resourceunlock>", "<sessionbegin>", "<interfaceclose>",
                                   "<scanend>",       "<sessionend>",     "<uiend>"};
// Tasks that go on to the dispatcher when the per-call lock is refused.
const char* const s_aszRunWithoutLock[] = {"<sessionend>", "<interfaceclose>", "<notifydevicestatus>"};

// The log's data-source state above which a session has begun.
constexpr int DRV_DSSTATE_OPEN = 3;

enum ELOCKNEED { LOCKNEED_NONE, LOCKNEED_LOCK, LOCKNEED_OFFLINE };

// The calling thread's last reply: valid until the same thread calls again,
// whatever other threads send meanwhile; freed when the thread ends.
thread_local CDrvReplyCopy t_drvreplycopy;

bool Holds(const char* a_szTask, const char* a_szTag) {
  return COsXml::CheckForCommand(a_szTask, a_szTag, DRV_COMMANDSPAN);
}

template <size_t N>
bool HoldsAny(const char* a_szTask, const char* const (&a_asz)[N]) {
  for (const char* sz : a_asz)
    if (Holds(a_szTask, sz)) return true;
  return false;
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
  if (!Holds(a_szTask, "<get>") || !Holds(a_szTask, "<id>eventlist</id>")) return false;
  OSLOG(OS_LOG_PROTOCOL, "%s", "");
  OSLOG(OS_LOG_MILESTONE, "<CALLER2DRV>%s</CALLER2DRV>", a_szTask);
  unsigned long u64Id = 0;
  unsigned long u64Reply = 0;
  COsXml::GetTaskPropertyId(a_szTask, &u64Id);
  COsXml::GetTaskPropertyReply(a_szTask, &u64Reply);
  // Built in a builder of this call's own: polls run on many threads at
  // once and outside the task lock.
  COsXmlTask osxmltask(nullptr, DRV_EVENTTASKSIZE);
  COsXmlTask* posxmltask = &osxmltask;
  m_pstate->m_pdev->GetDriverEvent(posxmltask);
  posxmltask->SetId((int)u64Id);
  posxmltask->SetReplyId((int)u64Reply);
  *a_pszReply = KeepReply(posxmltask->GetTaskBuffer());
  return true;
}

// ---- One task ---------------------------------------------------------------------------------

int CDriver::GetLockNeed(const char* a_szTask) {
  if (HoldsAny(a_szTask, s_aszNoLock)) return LOCKNEED_NONE;
  if (Holds(a_szTask, "<export>")) {
    // Reading the export status touches no device.
    return strstr(a_szTask, "<action>status") ? LOCKNEED_NONE : LOCKNEED_LOCK;
  }
  if (g_poslog && g_poslog->GetDsState() > DRV_DSSTATE_OPEN) {
    if (Holds(a_szTask, "<notifydevicestatus>")) return LOCKNEED_NONE;
    if (m_pstate->m_pdatabase->GetCurrentLongFromId(DB_ID_DEVICEONLINE) != DB_ID_DEVICEONLINE_ENUM_TRUE)
      return LOCKNEED_OFFLINE;
  }
  return LOCKNEED_LOCK;
}

void CDriver::AnswerOwnStatus(const char* a_szStatus, const char* a_szTask) {
  // The reply carries a fresh task id and the task's own id, so that the
  // caller can match it to the task it answers.
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  unsigned long u64Id = 0;
  COsXml::GetTaskPropertyId(a_szTask, &u64Id);
  pdatabase->SetTaskId(pdatabase->GetTaskId() + 1);
  pdatabase->SetReplyId((int)u64Id);
  pdatabase->CreateTaskReportStatus(a_szStatus, nullptr, true);
}

const char* CDriver::TakeDeviceLock(const char* a_szTask, int a_iLockNeed, bool* a_pblHeld,
                                    const char** a_pszUnlockName) {
  DrvSessionState* p = m_pstate;
  *a_pszUnlockName = "DriverEntry.resourcelock";
  if (a_iLockNeed == LOCKNEED_OFFLINE) return "disconnected";
  if (Holds(a_szTask, "<resourcelock>")) {
    // Only a granted lock moves the session to explicit locking: after a
    // refusal each task still takes the lock for itself.
    if (p->m_pdev->ResourceLock() != DEV_STS_SUCCESS) return "fail";
    p->m_blResourceLock = true;
    return "success";
  }
  if (Holds(a_szTask, "<resourceunlock>")) {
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
  if (HoldsAny(a_szTask, s_aszRunWithoutLock)) return nullptr;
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
  if (CheckForGetEvent(a_szTask, a_pszReply)) {
    OSLOG(OS_LOG_MILESTONE, "<DRV2CALLER>%s</DRV2CALLER>", *a_pszReply);
    return false;
  }
  if (!a_szTask) a_szTask = "";
  // The dispatcher, the database and the reply builder serve one task at a
  // time; the GUI interface lock alone does nothing while no UI program runs.
  std::lock_guard<CDrvTaskLock> lockTask(*p->m_pdrvtasklock);
  OSLOG(OS_LOG_PROTOCOL, "%s", "");
  OSLOG(OS_LOG_MILESTONE, "<CALLER2DRV>%s</CALLER2DRV>", a_szTask);
  p->m_pdrvgui->Action(DRV_GUIACTION_INTERFACELOCK, p->m_pdrvguiinterfacelock);

  // Connection reports of the scanner's threads reach the settings here,
  // before the offline gate reads them.
  p->m_pdev->ApplyDeviceStatus();
  bool blHeld = false;
  const char* szUnlockName = nullptr;
  const char* szEarly = TakeDeviceLock(a_szTask, GetLockNeed(a_szTask), &blHeld, &szUnlockName);
  if (szEarly) {
    AnswerOwnStatus(szEarly, a_szTask);
    *a_pszReply = ReplyText();
    InterfaceUnlock(szUnlockName);
    return false;
  }

  // Only an open that failed from the closed state ends the session: a
  // duplicate open refused in a running session leaves it alone.
  const bool blClosedBefore = p->m_pdrvcommandfsm->GetCurrentState() == DRV_STATE_CLOSED;
  EOSSTS eossts = p->m_pdrvdispatch->Process(a_szTask);
  p->m_pdrvcommandfsm->ChangeState(eossts);
  if (eossts == OS_STS_XMLNOTLOADED) AnswerOwnStatus("fail", a_szTask);
  *a_pszReply = ReplyText();
  bool blEnd = Holds(a_szTask, "<interfaceclose>") ||
               (eossts == OS_STS_FAIL && blClosedBefore && Holds(a_szTask, "<interfaceopen>"));
  if (blHeld || (!p->m_blResourceLock && Holds(a_szTask, "<scanend>"))) p->m_pdev->ResourceUnlock();
  InterfaceUnlock("DriverEntry.normal");
  return blEnd;
}
