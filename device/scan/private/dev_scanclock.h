// dev_scanclock.h: the clock that the fixed waits of the scan, calibration
// and diagnostics read (an empty feeder's paper wait, the calibration
// target and lamp waits): milliseconds of the monotonic clock, moved forward
// only by the test seam (tests/support/dev_scan_seam.h). Private to
// device/scan/.
#pragma once

#include <cstdint>

int64_t DevScanNowMs();
// The test seam (tests declare it through tests/support/dev_scan_seam.h).
void DevScanMoveClock(int64_t a_i64Ms);
