// os_cosusbprobelegacy_state.h: the state of COsUsbProbeLegacy (private to
// os/discovery).
#pragma once

#include "os_cosusbprobelegacy.h"

class COsXml;

struct ProbeLegacyState {
  OsUsbInfo aregistered[kOsUsbProbeLegacyMax];
  int iRegistered;
  OsUsbInfo afound[kOsUsbProbeLegacyMax];
  int iFound;
  OsUsbInfo selected;
  // Where a device past the 128th is read (and dropped).
  OsUsbInfo scratch;
  char szSimulationModel[64];   // "*" the default model
  bool blSimulation;
  int iCursor;                  // GetFirst/GetNext
  int iCursorFilter;            // GetFirstFilter/GetNextFilter
  int iCursorOnline;            // GetFirstOnline/GetNextOnline
  bool blFirst;
  COsUsb* posusb;
  COsUsbPnpList* posusbpnplist;
  COpenUsb* posopenusb;

  // The record the handlers fill: the next registered one.
  OsUsbInfo& Current() { return iRegistered < kOsUsbProbeLegacyMax ? aregistered[iRegistered] : scratch; }
};
