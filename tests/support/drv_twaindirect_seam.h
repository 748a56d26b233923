// drv_twaindirect_seam.h: the test seam of a configure action's reset
// (defined in drv_cdrvtwaindirect_run.cpp): with false every configure
// action resets the database itself instead of putting back the copy its
// task took after its first reset, so a test can compare the two. True
// restores the copies.
#pragma once

void DrvTwainDirectSetResetCopies(bool a_blCopies);
