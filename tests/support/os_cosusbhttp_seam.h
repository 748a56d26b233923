// os_cosusbhttp_seam.h: the HTTP channel's test seam (defined in
// os_cosusbhttp_usb.cpp): the clock (seconds since 1970) that names the raw
// USB exchange dumps, so a test fixes the second instead of racing it. Null
// restores the real clock. Set while no dump is written.
#pragma once

#include <cstdint>

void OsUsbHttpSetTestClock(int64_t (*a_pfnNowSeconds)());
