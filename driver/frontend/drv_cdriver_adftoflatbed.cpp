// drv_cdriver_adftoflatbed.cpp: the flatbed continuation of a driver
// session's scan: the "AdfToFlatbed" thread that the device layer asks for,
// the rescan-from-flatbed test, the locks the continuation threads take and
// the deletion of their objects at scan end.
#include <atomic>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "drv_cdriver_state.h"
#include "drv_cdrvfbafteradf.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossync.h"
#include "os_costhread.h"

namespace {

constexpr int DRV_CONTINUATION_POLL = 10;  // milliseconds between tries of the task lock
constexpr EDBSTATE DRV_DBSTATE_ECDOCUSTOMLEARN = (EDBSTATE)12;
constexpr int DRV_PAPERSOURCE_ADFFLATBED = 1;
constexpr int DRV_INPUTDOCUMENT_ONESIDEDREAR = 3;

// The session's continuation fields, held briefly (never across a wait).
class ContinuationGuard {
 public:
  explicit ContinuationGuard(DrvSessionState* a_p) : m_p(a_p) { COsSync::SpinLock(&m_p->m_lContinuationLock); }
  ~ContinuationGuard() { COsSync::SpinUnlock(&m_p->m_lContinuationLock); }
  ContinuationGuard(const ContinuationGuard&) = delete;
  ContinuationGuard& operator=(const ContinuationGuard&) = delete;

 private:
  DrvSessionState* m_p;
};

bool OnOwnThread(COsThread* a_posthread) { return a_posthread && a_posthread->GetId() == COsThread::GetThreadId(); }

// Set by tests only: the continuation threads wait before the task lock.
std::atomic<bool> s_blContinuationHold{false};

// The "AdfToFlatbed" thread: ends the scan and begins the next one.
void* OsThreadProcScanBeginAdfToFlatbed(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  CDriver* pdriver = posthread ? (CDriver*)posthread->GetArg() : nullptr;
  if (!pdriver) {
    OSLOG(OS_LOG_ASSERT, "AdfToFlatbed null arg...");
    return nullptr;
  }
  if (pdriver->ContinuationLock(posthread, (uint32_t)posthread->GetUserStatus())) {
    pdriver->ScanEnd(false, false);
    pdriver->SetAdfToFlatbedStatus(CDrvFbAfterAdf::StartStatus(pdriver->ScanBegin(DRV_SCANTYPE_SCAN, false)));
    pdriver->ContinuationUnlock();
  }
  posthread->Exit();
  return nullptr;
}

}  // namespace

// The continuation's test seam (declared in tests/support/drv_continuation_seam.h).
void DrvContinuationHold(bool a_blHold) { s_blContinuationHold.store(a_blHold); }

EOSSTS CDriver::AdfToFlatbedProc(void* a_pvDriver) {
  if (!a_pvDriver) {
    OSLOG(OS_LOG_ASSERT, "AdfToFlatbed null arg...");
    return OS_STS_FAIL;
  }
  static_cast<CDriver*>(a_pvDriver)->ScanBeginAdfToFlatbed();
  return OS_STS_SUCCESS;
}

void CDriver::ScanBeginAdfToFlatbed() {
  DrvSessionState* p = m_pstate;
  if (!p) return;
  COsThread* posthread = nullptr;
  {
    ContinuationGuard guard(p);
    // One switch per scan, until a ScanEnd drops the thread object.
    if (p->m_posthreadAdfToFlatbed) return;
    posthread = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsThread);
    if (!posthread) {
      OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
      return;
    }
    posthread->SetUserStatus((int)p->m_u32ScanGeneration);
    p->m_posthreadAdfToFlatbed = posthread;
  }
  // Started outside the lock: only a ScanEnd drops the object, and it does
  // so after the scan thread (this caller) has ended.
  posthread->Start("AdfToFlatbed", &OsThreadProcScanBeginAdfToFlatbed, this);
}

bool CDriver::NeedRescanFromFlatbed() {
  DrvSessionState* p = m_pstate;
  CDatabase* pdatabase = p->m_pdatabase;
  if (!pdatabase || !p->m_pdev) return false;
  if (!pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) return false;
  if (pdatabase->ConfigExists("paperdetectable", DB_CONFIGTARGET_COMMON) &&
      !pdatabase->ConfigExists("prompttostart", DB_CONFIGTARGET_COMMON))
    return false;
  if (pdatabase->GetCurrentLongFromId(DB_ID_PAPERSOURCE) != DRV_PAPERSOURCE_ADFFLATBED) return false;
  if (pdatabase->GetCurrentLongFromId(DB_ID_INPUTDOCUMENT) == DRV_INPUTDOCUMENT_ONESIDEDREAR) return false;
  for (EDBSTATE edbstate : {DB_STATE_FLATBEDSCAN, DB_STATE_NOFLATBED, DRV_DBSTATE_ECDOCUSTOMLEARN})
    if (pdatabase->TestDbState(edbstate)) return false;
  return !p->m_blGotImage && !p->m_pdev->IsDiscardBlankImage();
}

bool CDriver::AdfToFlatbedPending() {
  DrvSessionState* p = m_pstate;
  ContinuationGuard guard(p);
  return p->m_posthreadAdfToFlatbed &&
         (uint32_t)p->m_posthreadAdfToFlatbed->GetUserStatus() == p->m_u32ScanGeneration;
}

void CDriver::SetAdfToFlatbedStatus(EDEVSTS a_edevsts) { m_pstate->m_i32AdfToFlatbedStatus.store((int32_t)a_edevsts); }

bool CDriver::ContinuationLock(COsThread* a_posthread, uint32_t a_u32Generation) {
  DrvSessionState* p = m_pstate;
  if (!p || !a_posthread) return false;
  // Polled, so that deleting the thread object (which halts the thread)
  // under the task lock ends the wait instead of waiting for it.
  while (s_blContinuationHold.load() || !p->m_pdrvtasklock->try_lock()) {
    if (a_posthread->GetCommand() != OS_THREADCMD_NONE) return false;
    a_posthread->WaitForEvent(DRV_CONTINUATION_POLL, __FILE__, __LINE__);
  }
  if (a_posthread->GetCommand() != OS_THREADCMD_NONE || ScanGeneration() != a_u32Generation) {
    OSLOG(OS_LOG_DEBUG, "Scan continuation dropped: the scan has moved on...");
    p->m_pdrvtasklock->unlock();
    return false;
  }
  p->m_pdrvgui->Action(DRV_GUIACTION_INTERFACELOCK, p->m_pdrvguiinterfacelock);
  return true;
}

void CDriver::ContinuationUnlock() {
  InterfaceUnlock("ScanContinuation");
  m_pstate->m_pdrvtasklock->unlock();
}

uint32_t CDriver::ScanGeneration() {
  DrvSessionState* p = m_pstate;
  if (!p) return 0;
  ContinuationGuard guard(p);
  return p->m_u32ScanGeneration;
}

void CDriver::DropContinuations(bool a_blDropAdfToFlatbed, bool a_blDropFbAfterAdf) {
  DrvSessionState* p = m_pstate;
  COsThread* posthread = nullptr;
  CDrvFbAfterAdf* pdrvfbafteradf = nullptr;
  {
    ContinuationGuard guard(p);
    p->m_u32ScanGeneration++;
    // A failed switch answers until the scan is ended or begun again.
    p->m_i32AdfToFlatbedStatus.store((int32_t)DEV_STS_SUCCESS);
    // A thread's own objects stay until that thread has ended: the next
    // ScanEnd from another thread deletes them.
    if (a_blDropAdfToFlatbed && p->m_posthreadAdfToFlatbed && !OnOwnThread(p->m_posthreadAdfToFlatbed)) {
      posthread = p->m_posthreadAdfToFlatbed;
      p->m_posthreadAdfToFlatbed = nullptr;
    }
    if (a_blDropFbAfterAdf && p->m_pdrvfbafteradf && !p->m_pdrvfbafteradf->IsOwnThread()) {
      pdrvfbafteradf = p->m_pdrvfbafteradf;
      p->m_pdrvfbafteradf = nullptr;
    }
  }
  // Outside the lock: a thread being halted may still be starting another.
  OSMEMDELETE(posthread);
  OSMEMDELETE(pdrvfbafteradf);
}

// The end of a feeder job: the flatbed-after-feeder continuation when it is
// due (the caller reads "noimageready" while the baton passes).
EDEVSTS CDriver::FbAfterAdfAtEnd(EDEVSTS a_edevsts) {
  DrvSessionState* p = m_pstate;
  if (a_edevsts != DEV_STS_ENDOFJOB || p->m_pdrvfbafteradf ||
      !CDrvFbAfterAdf::CheckScanFbAfterAdf(this, p->m_pdev, p->m_pdatabase))
    return a_edevsts;
  CDrvFbAfterAdf* pdrvfbafteradf = OSMEMNEWLEVEL(OS_LOG_ERROR, CDrvFbAfterAdf, this, ScanGeneration());
  if (!pdrvfbafteradf) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return a_edevsts;
  }
  {
    ContinuationGuard guard(p);
    p->m_pdrvfbafteradf = pdrvfbafteradf;
  }
  if (pdrvfbafteradf->Start() != 0) {
    OSLOG(OS_LOG_ERROR, "Start failed...");
    DropContinuations(false, true);
  }
  return DEV_STS_NOIMAGEAVAILABLE;
}
