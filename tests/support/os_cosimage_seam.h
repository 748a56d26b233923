// os_cosimage_seam.h: the image files' test seam (defined in
// os_cosimage_create.cpp): the clock (milliseconds) and the sleep that
// Close's wait for a kept multi-page file goes through, so a test moves time
// instead of waiting. Null restores each. Set while no Close runs.
#pragma once

#include <cstdint>

void OsImageSetTestClock(int64_t (*a_pfnNowMs)(), void (*a_pfnSleepMs)(int));
