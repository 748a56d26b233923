// os_cosmonitor_events.cpp: the service monitor's handling of its watchers'
// reports (connected cache, PnP list files, button monitoring) and the
// callback texts it sends.
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"

// Placeholder bodies until the event handling lands.
void COsMonitor::CallbackUsb(OsUsbFind*) {}
void COsMonitor::CallbackUsbLaunchpad(OsUsbFind* a_posusbfind, void* a_pvUser) {
  if (a_pvUser) ((COsMonitor*)a_pvUser)->CallbackUsb(a_posusbfind);
}
void COsMonitor::CallbackDns(OsUsbFind*) {}
void COsMonitor::CallbackDnsLaunchpad(OsUsbFind* a_posusbfind, void* a_pvUser) {
  if (a_pvUser) ((COsMonitor*)a_pvUser)->CallbackDns(a_posusbfind);
}
bool COsMonitor::CacheAdd(OsUsbFind*, OsUsbFind*, bool*) { return false; }
void COsMonitor::CacheRemove(OsUsbFind*) {}
bool COsMonitor::UpdatePnpListFiles(OsUsbFind*) { return true; }
bool COsMonitor::CacheRefresh() { return true; }
void* COsMonitor::MonitorCallback(const char*) { return nullptr; }
int COsMonitor::MonitorCallbackLaunchpad(const char* a_szText, void* a_pvUser) {
  if (a_pvUser) ((COsMonitor*)a_pvUser)->MonitorCallback(a_szText);
  return 0;
}
void COsMonitor::EventConnected(const char*) {}
void COsMonitor::EventDisconnected(const char*) {}
void COsMonitor::EventButton(const char*) {}
EOSSTS COsMonitor::EventSendMonitoring() { return OS_STS_SUCCESS; }
EOSSTS COsMonitor::EventSendMonitoringLaunchpad(void* a_pvUser) {
  return a_pvUser ? ((COsMonitor*)a_pvUser)->EventSendMonitoring() : OS_STS_SUCCESS;
}
void COsMonitor::MonitorUserChanged(const char*, const char*, const char*) {}
