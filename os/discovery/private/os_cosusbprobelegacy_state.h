// os_cosusbprobelegacy_state.h: the state of COsUsbProbeLegacy (private to
// os/discovery).
#pragma once

#include "os_cosusbprobe_steps.h"
#include "os_cosusbprobelegacy.h"

class COsXml;

struct ProbeLegacyState {
  OsUsbInfo aregistered[kOsUsbProbeLegacyMax];
  int iRegistered;
  OsUsbInfo afound[kOsUsbProbeLegacyMax];
  int iFound;
  // Where a device past the 128th is read (and dropped).
  OsUsbInfo scratch;
  OsUsbProbeWalk walk;          // over afound and aregistered
  COsUsb* posusb;
  COsUsbPnpList* posusbpnplist;

  // The record the handlers fill: the next registered one.
  OsUsbInfo& Current() { return iRegistered < kOsUsbProbeLegacyMax ? aregistered[iRegistered] : scratch; }
};
