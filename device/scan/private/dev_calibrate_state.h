// dev_calibrate_state.h: the state of a CDevCalibrate; private to device/scan/.
// The status, the ended flag and the lamp-ready time are shared between the
// caller's thread and "DriverCalibrate", so they are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "dev_types.h"

class CDatabase;
class CDevImpl;
class COsThread;

struct DevCalibrateState {
  CDatabase* pdatabase;  // not owned
  CDevImpl* pdevimpl;    // not owned
  COsThread* posthreadCalibrate;
  COsThread* posthreadDiagnostic;
  std::atomic<int> iStatus;  // EDEVSTS of the last calibration step
  std::atomic<bool> blEnded;  // calibrateend sent (or asked for) for this calibration
  std::atomic<int64_t> i64LampReadyMs;  // before it the run waits (DevCalibrateNowMs scale)
  int iDiagnosticNesting;  // caller's thread only
};

// Milliseconds of the monotonic clock, moved forward by the test seam
// (dev_calibrate.cpp): the waits of the design read it.
int64_t DevCalibrateNowMs();
