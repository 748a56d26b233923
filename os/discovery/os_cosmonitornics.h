// os_cosmonitornics.h: COsMonitorNics, the network interface requests of the
// monitor by its mode: an application (mode 1) reads the service's nic.list
// and writes request files for the service program; inside the service
// (mode 2) the requests go to the network scanner monitor's NIC layer.
#pragma once

class COsDnsMonitor;
class COsMonitorOnline;
class COsThread;

class COsMonitorNics {
 public:
  // Mode 1: with the service on line nic.list's text, "<niclist>\n</niclist>"
  // when it cannot be read, null off line. Mode 2: the monitor's answer
  // (null without one). Other modes: null. The caller frees the text with COsMem::Free.
  static char* NicsGet(int a_iMode, COsMonitorOnline* a_posmonitoronline, COsDnsMonitor* a_posdnsmonitor);
  // Mode 2: the monitor's answer; false otherwise.
  static bool NicsSet(int a_iMode, COsDnsMonitor* a_posdnsmonitor, const char* a_sz1, const char* a_sz2);
  // Mode 1: writes the scan request (with a 17-digit local time) to the file
  // named; true when written. Mode 2: true, passed to the monitor (the
  // command "UpdateList" rescans the adapters). Other modes: false.
  static bool NicsScanSsid(int a_iMode, COsDnsMonitor* a_posdnsmonitor, const char* a_szFileOrCommand,
                           const char* a_sz2, COsThread* a_posthread);
  // Mode 1: writes the revert request to the file named. Mode 2: the
  // monitor's answer. Other modes: false.
  static bool NicsRevert(int a_iMode, COsDnsMonitor* a_posdnsmonitor, const char* a_szFile, const char* a_sz2);
};
