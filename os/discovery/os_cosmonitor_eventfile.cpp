// os_cosmonitor_eventfile.cpp: a client monitor's callbacks of the watchers
// of the service's files (per-model PnP list and event file, PnP slot file).
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"

// Placeholder bodies until the event-file callbacks land.
void COsMonitor::MonitorNewPnpListSetCallback(EOSSTS (*a_pfnCallback)(void*), void* a_pvUser, COsUsb* a_posusb) {
  if (!m_p) return;
  m_p->pfnConnectionChanged = a_pfnCallback;
  m_p->pvConnectionChangedUser = a_pvUser;
  m_p->posusbOwner = a_posusb;
}
EOSSTS COsMonitor::MonitorNewPnpListRegistercallback(const char*) { return OS_STS_SUCCESS; }
EOSSTS COsMonitor::MonitorNewPnpListRegistercallbackLaunchpad(void* a_pvUser, const char* a_szText) {
  return a_pvUser ? ((COsMonitor*)a_pvUser)->MonitorNewPnpListRegistercallback(a_szText) : OS_STS_SUCCESS;
}
EOSSTS COsMonitor::MonitorPnpListRegistercallback(COsFile*) { return OS_STS_SUCCESS; }
EOSSTS COsMonitor::MonitorPnpListRegistercallbackLaunchpad(void*) { return OS_STS_SUCCESS; }
