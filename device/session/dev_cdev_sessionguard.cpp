// dev_cdev_sessionguard.cpp: the lock a session's owner lends to the device
// layer's own threads.
#include "dev_cdev.h"
#include "dev_cdev_forward.h"
#include "dev_cdevimpl.h"
#include "dev_sessionguard.h"
#include "dev_cdevimpl_state.h"

// Stores a borrowed lock as function pointers plus their user pointer, and lets the device layer
// take and release it through them. The facade's setter does nothing, and logs nothing, without a
// CDevImpl.
void CDev::SetSessionGuard(const DevSessionGuard* a_pdevsessionguard) {
  if (m_pdevimpl) m_pdevimpl->SetSessionGuard(a_pdevsessionguard);
}

void CDevImpl::SetSessionGuard(const DevSessionGuard* a_pdevsessionguard) {
  if (!m_p) return;
  m_p->devsessionguard = a_pdevsessionguard ? *a_pdevsessionguard : DevSessionGuard{nullptr, nullptr, nullptr};
}

// With no guard lent this answers true and the unlock below does nothing, so callers can pair the
// two unconditionally. The guard must stay the same between both calls.
bool CDevImpl::SessionGuardTryLock() {
  if (!m_p || !m_p->devsessionguard.pfnTryLock) return true;
  return m_p->devsessionguard.pfnTryLock(m_p->devsessionguard.pv);
}

void CDevImpl::SessionGuardUnlock() {
  if (m_p && m_p->devsessionguard.pfnUnlock) m_p->devsessionguard.pfnUnlock(m_p->devsessionguard.pv);
}
