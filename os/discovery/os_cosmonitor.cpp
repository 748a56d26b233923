// os_cosmonitor.cpp: COsMonitor's construction by mode and its destruction.
#include "os_cosmonitor.h"

#include <new>

#include "os_cosmonitor_state.h"

bool g_blPrintf = false;
const char* const g_szOsMonitorNetworkModelFolder = "netfamily";

COsMonitor::COsMonitor(EOSUSBMONITORMODE a_eosusbmonitormode, const char*, const char*, PFNOSMONITORCALLBACK,
                       void*, bool a_blLaunch, char*, uint64_t, bool a_blUseNewPnpList, bool) {
  m_p = new (std::nothrow) OsMonitorState();
  if (!m_p) return;
  m_p->eosusbmonitormode = a_eosusbmonitormode;
  m_p->blLaunch = a_blLaunch;
  m_p->blUseNewPnpList = a_blUseNewPnpList;
}

COsMonitor::~COsMonitor() { delete m_p; }

EOSUSBMONITORMODE COsMonitor::GetMode() const { return m_p ? m_p->eosusbmonitormode : OS_USBMONITORMODE_NONE; }
uint32_t COsMonitor::GetMonitorMask() const { return m_p ? m_p->u32MonitorMask : 0; }
bool COsMonitor::IsNetworkNeeded() { return false; }
