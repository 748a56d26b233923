// dev_scan_seam.h: the test seam of the scan's clock (defined in
// device/scan/dev_scanclock.cpp): moves the clock that the fixed waits of the
// scan read forward by a_i64Ms, so a test sees an empty feeder's 10 s paper
// wait pass at once.
#pragma once

#include <cstdint>

void DevScanMoveClock(int64_t a_i64Ms);
