// os_cosusbprobenewpnplist_state.h: the state of COsUsbProbeNewPnpList
// (private to os/discovery).
#pragma once

#include "os_cosusbprobe_steps.h"
#include "os_cosusbprobenewpnplist.h"

class COsDeviceList;

struct ProbeNewPnpListState {
  char szPath[512];
  bool blUsbList;                 // the path names "usb.list"
  COsDeviceList* posregistered;   // the registered devices
  COsDeviceList* posfound;        // the list file as last read
  OsUsbInfo* afilter;             // the registered devices as records (128)
  OsUsbInfo* aonline;             // the devices found (128)
  OsUsbInfo* abackup;             // the online records before Online rebuilt them (128)
  int iFilter;
  int iOnline;
  OsUsbProbeWalk walk;            // over aonline and afilter, once all is made
  // The serial lock: the first device Probe found.
  char szSerialNumber[256];
  char szMinimumSerialNumber[256];
  char szMaximumSerialNumber[256];
};

// Every operation needs the whole state.
inline bool OsUsbProbeNewPnpListReady(const ProbeNewPnpListState* a_p) {
  return a_p && a_p->afilter && a_p->aonline && a_p->abackup && a_p->posregistered && a_p->posfound;
}
