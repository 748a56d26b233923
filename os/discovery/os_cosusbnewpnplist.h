// os_cosusbnewpnplist.h: COsUsbNewPnpList, a client's watch of the scanner
// service's two files of one model in the lists folder: the model's PnP list
// (the scanner the service serves now) and its event file (the last event
// record). It notices change three ways: a folder monitor re-reads the files,
// the thread "monitorzps" notices the service stopping, and Poll turns the
// PnP list into added and removed records. Re-indenting or rewriting a list
// with the same content is no change.
#pragma once

#include "os_cosusb_types.h"

class COsDeviceList;
class COsMonitor;
class COsUsbNewPnpListImpl;

// The watcher's callback: the user value and null (the PnP list changed or
// is gone) or the event file's new text (valid during the call). Its result
// is not used.
typedef EOSSTS (*PFNOSNEWPNPLISTCALLBACK)(void* a_pvUser, const char* a_szText);

class COsUsbNewPnpList {
 public:
  // Keeps the monitor and builds the two paths from the lists folder and
  // the model's folder name (ModelDirectoryReal; no paths when it is not a
  // plain name, and MonitorStart then fails).
  explicit COsUsbNewPnpList(COsMonitor* a_posmonitor);
  // MonitorStop.
  ~COsUsbNewPnpList();
  COsUsbNewPnpList(const COsUsbNewPnpList&) = delete;
  COsUsbNewPnpList& operator=(const COsUsbNewPnpList&) = delete;

  // Starts the folder monitor (which runs the handler once before this
  // returns) and "monitorzps". 0, or 1 when already running or the folder
  // monitor cannot start.
  EOSSTS MonitorStart(PFNOSNEWPNPLISTCALLBACK a_pfnCallback, void* a_pvUser);
  // Stops "monitorzps", then the folder monitor, and forgets the list Poll
  // remembered; harmless when nothing runs.
  void MonitorStop();
  // What changed since the last Poll: a new list (the caller deletes it) of
  // the scanner gone (pnp 2) and then the scanner come (pnp 1); null when
  // nothing changed. Safe against the watcher's threads and MonitorStop.
  COsDeviceList* Poll();

  // The pause between two tests of the service's on-line lock (500 ms each,
  // four tries) and the period of "monitorzps" (1000 ms); tests move them.
  static void (*s_pfnSleep)(int a_iMilliseconds);
  static int s_iZpsPeriodMs;

 private:
  COsUsbNewPnpListImpl* m_posusbnewpnplistimpl;
};
