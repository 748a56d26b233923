// os_cosusbmonitor.h: COsUsbMonitor, the USB side of the service monitor: the
// cache of USB scanners connected now (what usb.list holds) and the udevadm
// watcher that keeps it, writes usb.list and reports each configured scanner
// that comes or goes.
#pragma once

#include "os_cosusb_types.h"

class COsDeviceList;
class COsUsbMonitorImpl;

// The report callback: a record (copy what you keep) and the user value.
typedef void (*PFNOSUSBMONITORCALLBACK)(OsUsbFind* a_posusbfind, void* a_pvUser);

class COsUsbMonitor {
 public:
  // Keeps the model list (the configured devices of every installed model,
  // not owned) and makes the USB cache ("OsMemNew failed..." without it).
  explicit COsUsbMonitor(COsDeviceList* a_posdevicelistModels);
  // MonitorStop, then deletes the cache.
  ~COsUsbMonitor();
  COsUsbMonitor(const COsUsbMonitor&) = delete;
  COsUsbMonitor& operator=(const COsUsbMonitor&) = delete;

  // Starts the udevadm watcher on the cache, reporting to the callback
  // (which must not take the cache's lock). 0 when it runs, 1 otherwise.
  EOSSTS MonitorStart(PFNOSUSBMONITORCALLBACK a_pfnCallback, void* a_pvUser);
  // Stops and deletes the watcher; the cache is kept. Nothing without one.
  void MonitorStop();
  // A copy of the cache the caller deletes; null when it is empty or on
  // failure.
  COsDeviceList* CacheGetSnapshot();
  // Merges a complete USB enumeration into the cache: new devices are added
  // (merged with their configured record) and reported added, devices gone
  // are removed and reported removed, then usb.list is written.
  void UpdateCache(COsDeviceList* a_posdevicelistEnumeration);

 private:
  COsUsbMonitorImpl* m_posusbmonitorimpl;
};
