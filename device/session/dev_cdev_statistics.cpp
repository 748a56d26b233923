// dev_cdev_statistics.cpp: the running scan's statistics as the UI bridge
// reads and resets them.
#include "dev_cdev.h"
#include "dev_cdev_forward.h"
#include "dev_cdevimpl.h"
#include "dev_cdevscan.h"
#include "os_coslog.h"
#include "dev_cdevimpl_state.h"

// Carries the UI's statistics calls through two layers, from the facade to the CDevImpl and on to
// the scan object, which holds the numbers. A reset without a CDevImpl is silently skipped.
void CDev::ScanStatisticsReset() {
  if (m_pdevimpl) m_pdevimpl->ScanStatisticsReset();
}
int CDev::ScanStatisticsGetImageCountFromZero() { DEV_FORWARD(0, ScanStatisticsGetImageCountFromZero()); }
const char* CDev::ScanStatisticsGetPageCount() { DEV_FORWARD("", ScanStatisticsGetPageCount()); }

void CDevImpl::ScanStatisticsReset() {
  if (m_p && m_p->pdevscan) m_p->pdevscan->ScanStatisticsReset();
}

// Zero stands for a missing state or scan object as well as for no images yet.
int CDevImpl::ScanStatisticsGetImageCountFromZero() {
  return m_p && m_p->pdevscan ? m_p->pdevscan->ScanStatisticsGetImageCountFromZero() : 0;
}
