// os_cosmonitor_start.cpp: MonitorStart and MonitorStop by mode.
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"

bool COsMonitor::MonitorStart(bool a_blPrint) {
  g_blPrintf = a_blPrint;
  return m_p != nullptr;
}
void COsMonitor::MonitorStop() {}
void* COsMonitor::StaticipLaunchpad(void*) { return nullptr; }
void COsMonitor::Staticip(COsThread*) {}
