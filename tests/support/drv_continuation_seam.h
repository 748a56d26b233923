// drv_continuation_seam.h: the test seam of the scan's flatbed continuation
// threads (defined in drv_cdriver_adftoflatbed.cpp): while held, they wait
// before taking the session's task lock, so a test reads the caller's side
// of the hand-over in a fixed order.
#pragma once

void DrvContinuationHold(bool a_blHold);
