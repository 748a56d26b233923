// os_cosmonitor_filter.cpp: the monitor's filters: the service's filter
// list and the filter files an application sets through the service.
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"

// Placeholder bodies until the filter operations land.
EOSSTS COsMonitor::FilterSet(const char*, const char*, const char*, char** a_pszOut, const char*, const char*) {
  if (a_pszOut) *a_pszOut = nullptr;
  return OS_STS_FAIL;
}
bool COsMonitor::FilterLoad(bool, char*, uint64_t) { return true; }
bool COsMonitor::FilterAdd(const char*) { return true; }
void COsMonitor::FilterRemove(const char*) {}
const char* COsMonitor::FilterGet() { return m_p ? m_p->szFilterBuffer : ""; }
