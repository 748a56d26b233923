// os_cosmonitor_nics.cpp: the network interface requests of an application
// (mode 1, through request files) and of the service (mode 2, its mDNS watcher).
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"

char* COsMonitor::NicsGet() { return nullptr; }
bool COsMonitor::NicsSet(const char*, const char*) { return false; }
bool COsMonitor::NicsRevert(const char*, const char*) { return false; }
bool COsMonitor::NicsScanSsid(const char*, const char*, COsThread*) { return false; }
