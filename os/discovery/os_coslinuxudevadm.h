// os_coslinuxudevadm.h: COsLinuxUdevadm, a watcher that follows the system's
// device events as "udevadm monitor --udev --property" reports them (run
// through stdbuf so that its output comes line by line) and keeps a device
// list in step with them. A USB watcher (wire 1) reports configured USB
// scanners that come and go and writes usb.list; a network-interface watcher
// (any other wire) keeps the host's Ethernet and Wi-Fi interfaces and writes
// nic.list. Each runs one worker thread reading the child's output.
#pragma once

#include "os_cosusb_types.h"

class COsDeviceList;
class COsLinuxUdevadmImpl;
class COsXmlTask;

// The report callback: the worker's own record (copy what you keep) and the
// argument given to MonitorStart. Calls are serialised by the callback lock.
typedef void (*PFNOSUDEVADMCALLBACK)(OsUsbFind* a_posusbfind, void* a_pvArgument);

// Writes the visible Wi-Fi networks of one interface into an open "nic"
// command of nic.list (the network layer supplies it; none: no networks).
typedef void (*PFNOSUDEVADMSSIDSCAN)(COsXmlTask* a_posxmltask, const char* a_szInterface);

class COsLinuxUdevadm {
 public:
  // Keeps the configured list (not owned; may be null: every USB device with
  // a vendor and product id counts).
  explicit COsLinuxUdevadm(COsDeviceList* a_posdevicelistConfigured);
  // MonitorStop.
  ~COsLinuxUdevadm();
  COsLinuxUdevadm(const COsLinuxUdevadm&) = delete;
  COsLinuxUdevadm& operator=(const COsLinuxUdevadm&) = delete;

  // Starts the watcher ("MonitorUdevadmUsb" for wire 1, "MonitorUdevadmNic"
  // otherwise). The USB watcher fills a_posdevicelistWatched (not owned) with
  // the devices plugged in now, reports each to the callback and writes
  // usb.list before it returns; the interface watcher keeps a list of its own
  // (the argument is not used) and starts from the interfaces present now.
  // True when the worker runs (also when udevadm then cannot be started: the
  // watcher stays without events). A second start while running: false.
  bool MonitorStart(EOSUSBWIRE a_eosusbwire, COsDeviceList* a_posdevicelistWatched, PFNOSUDEVADMCALLBACK a_pfnCallback,
                    void* a_pvArgument);
  // Stops udevadm and the worker; nothing when none runs.
  void MonitorStop();

  // Feed one udevadm output line into the record; true when the line ended an
  // event the watcher acts on (USB: a configured device, merged with its
  // configured record; interfaces: an added Ethernet or Wi-Fi interface, or
  // any removed interface by name).
  bool ParseLineUsb(OsUsbFind* a_posusbfind, const char* a_szLine);
  bool ParseLineNic(OsUsbFind* a_posusbfind, const char* a_szLine);

  // The writer of Wi-Fi networks used for nic.list (null: none).
  static void SetSsidScan(PFNOSUDEVADMSSIDSCAN a_pfnSsidScan);

 private:
  COsLinuxUdevadmImpl* m_poslinuxudevadmimpl;
};
