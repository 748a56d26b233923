// os_cosmonitor_snapshot.cpp: MonitorGetSnapshot, a private copy of the
// scanners the monitor knows on one wire.
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"

COsDeviceList* COsMonitor::MonitorGetSnapshot(bool, bool, EOSUSBWIRE) { return nullptr; }
