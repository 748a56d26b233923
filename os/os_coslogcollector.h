// os_coslogcollector.h: the client of the local log-collection service, as
// the log writer uses it. No collection service is served in this build:
// Start answers 1 and the writer then drops the client.
#pragma once

#include "os_def.h"

class COsLogCollectorImpl;

class COsLogCollector {
 public:
  // a_szLogFile: the log file whose lines would be collected (may be null).
  explicit COsLogCollector(const char* a_szLogFile);
  // Stop(), then frees the private state.
  ~COsLogCollector();
  COsLogCollector(const COsLogCollector&) = delete;
  COsLogCollector& operator=(const COsLogCollector&) = delete;

  // Connects to the running collector: 0 connected, 1 failure (always here).
  EOSSTS Start();
  // Ends whatever the object runs; a second call does nothing.
  void Stop();
};
