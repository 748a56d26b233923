// drv_guilink_seam.h: the UI link's test seam (defined with the link's stop).
// How long STOP leaves the UI program to leave after uiexit before it ends
// it, in milliseconds; 0 restores the usual 3,000. Set while no STOP runs.
#pragma once

void DrvGuiSetExitGraceForTest(int a_iMilliseconds);
