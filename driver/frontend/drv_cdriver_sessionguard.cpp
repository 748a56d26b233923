// drv_cdriver_sessionguard.cpp: the lock a driver session lends to the device
// layer's own threads (the diagnostic package's thread), so that they use
// the session's database and device only as a caller's task would: under
// the task lock and the GUI interface lock, never beside a request or a
// command of the UI program.
#include "dev_cdev.h"
#include "dev_sessionguard.h"
#include "drv_cdriver.h"
#include "drv_cdrvgui.h"
#include "private/drv_cdriver_state.h"

namespace {

bool GuardTryLock(void* a_pv) { return static_cast<CDriver*>(a_pv)->SessionGuardTryLock(); }
void GuardUnlock(void* a_pv) { static_cast<CDriver*>(a_pv)->SessionGuardUnlock(); }

}  // namespace

void CDriver::LendSessionGuard() {
  const DevSessionGuard devsessionguard = {&GuardTryLock, &GuardUnlock, this};
  m_pstate->m_pdev->SetSessionGuard(&devsessionguard);
}

bool CDriver::SessionGuardTryLock() {
  DrvSessionState* p = m_pstate;
  if (!p || !p->m_pdrvtasklock->try_lock()) return false;
  if (p->m_blSessionGuardClosed || !p->m_pdrvgui) {
    p->m_pdrvtasklock->unlock();
    return false;
  }
  p->m_pdrvgui->Action(DRV_GUIACTION_INTERFACELOCK, p->m_pdrvguiinterfacelock);
  return true;
}

void CDriver::SessionGuardUnlock() {
  InterfaceUnlock("SessionGuard");
  m_pstate->m_pdrvtasklock->unlock();
}
