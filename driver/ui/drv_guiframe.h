// drv_guiframe.h: cutting the UI program's byte stream into tasks. Each task
// announces its whole length in its start tag's bytes='N'; tasks follow one
// another with nothing between them.
#pragma once

#include <cstddef>

// The largest task the link carries, in bytes.
constexpr size_t DRV_GUIFRAME_MAX = 0x60000;

enum EDRVGUIFRAME : int {
  DRV_GUIFRAME_PARTIAL = 0,   // no complete task yet: read more
  DRV_GUIFRAME_COMPLETE = 1,  // one task of *a_psizetFrame bytes at the start
  DRV_GUIFRAME_BAD = 2,       // the data can never become a task: end the link
};

// Looks at a_sizetData bytes of unconsumed data. A task is the count of bytes
// given by the first "bytes='N'" (N decimal, closed by "'"), counted from the
// start of the data; N must cover the task's start tag and be at most
// DRV_GUIFRAME_MAX. On COMPLETE, *a_pllId is the number after the first
// "id='" of the task and *a_pblHasId tells whether there was one.
EDRVGUIFRAME DrvGuiFindFrame(const char* a_pchData, size_t a_sizetData, size_t* a_psizetFrame, long long* a_pllId,
                             bool* a_pblHasId);
