// os_cosdnsmonitor_state.h: the private state of COsDnsMonitor.
#pragma once

#include <atomic>
#include <mutex>

#include "os_cosdnsmonitor.h"

class COsDnsNics;
class COsLnk;

// Browser lines as queued between the reader and the parser.
constexpr size_t kOsDnsSdLine = 1024;

struct OsDnsMonitorState {
  COsDnsNics* posdnsnics = nullptr;
  COsThread* posthreadMonitor = nullptr;        // "dnsmonitor"
  std::atomic<int> iStarted{0};                 // set once the browser runs or the engine gave up
  OsDnsMonitorCallback pfnCallback = nullptr;
  void* pvArgument = nullptr;
  COsDeviceList* posdevicelistFound = nullptr;  // owned
  COsDeviceList* posdevicelistModels = nullptr;
  COsDeviceList* posdevicelistFilter = nullptr;
  COsThread* posthreadChild = nullptr;          // starts and reads the browser
  COsLnk* poslnkQueue = nullptr;                // kOsDnsSdLine-byte lines
  char szBrowser[512] = "";
  // Serialises the reader's (re)start of the browser with MonitorStop's
  // cancel, so a cancel never lands on the pipes of a child about to be
  // replaced; stopping is the flag both look at.
  std::mutex mutexSpawn;
  std::atomic<bool> blStopping{false};
};

// Copies the text cut to the destination's size (never refused).
void OsDnsSdCut(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
