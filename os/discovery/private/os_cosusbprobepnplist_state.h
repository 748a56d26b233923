// os_cosusbprobepnplist_state.h: the state of COsUsbProbePnpList (private
// to os/discovery).
#pragma once

#include "os_cosusbprobe_steps.h"
#include "os_cosusbprobepnplist.h"

// The size of the change text Probe and Online poll into.
constexpr unsigned kOsUsbProbePnpText = 65536;

struct ProbePnpListState {
  OsUsbFind current;            // the device as last built or updated
  OsUsbInfo aregistered[kOsUsbProbeRecords];
  OsUsbInfo afound[kOsUsbProbeRecords];
  OsUsbProbeWalk walk;          // over afound and aregistered
  int iRegistered;
  int iFound;                   // also the on-line state Online keeps
  COsUsbPnpList* posusbpnplist; // its own handle on pnp.list
  COsUsb* posusb;               // kept, not used
  char szText[kOsUsbProbePnpText];
  OsUsbFind aread[kOsUsbProbeRecords];  // the records of one change text
};

// Reads the device elements of a pnp.list change text (each from its
// "<device>" to the next; at most a_iMax) into cleared records; an element
// that lacks a field its wire needs is logged with the whole text and
// skipped. A static-IP element without an address is resolved by name when
// a_blResolve. The number of records read.
int OsUsbProbePnpReadChange(const char* a_szText, OsUsbFind* a_afind, int a_iMax, bool a_blResolve);
