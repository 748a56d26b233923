// drv_learn_seam.h: the test seam of the driver's learning scans (defined in
// drv_cdriver_learn.cpp): moves the clock that their time-out guard reads
// forward by a_i64Ms, so a test sees a scanner that never ends a learning
// scan reach the time-out at once.
#pragma once

#include <cstdint>

void DrvLearnMoveClock(int64_t a_i64Ms);
