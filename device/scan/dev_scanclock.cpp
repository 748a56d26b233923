// dev_scanclock.cpp: the scan's clock and its test seam.
#include "dev_scanclock.h"

#include <time.h>

#include <atomic>

namespace {

std::atomic<int64_t> s_i64ClockMovedMs{0};  // moved forward by tests only

}  // namespace

// The clock's test seam (declared in tests/support/dev_scan_seam.h).
void DevScanMoveClock(int64_t a_i64Ms) { s_i64ClockMovedMs += a_i64Ms; }

int64_t DevScanNowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000 + s_i64ClockMovedMs.load();
}
