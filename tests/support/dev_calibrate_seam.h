// dev_calibrate_seam.h: the test seam of calibration and diagnostics
// (defined in dev_calibrate.cpp): moves the clock that their waits read
// forward by a_i64Ms, so a test sees a target wait, a lamp warm-up or a
// toggle interval pass at once.
#pragma once

#include <cstdint>

void DevCalibrateMoveClock(int64_t a_i64Ms);
