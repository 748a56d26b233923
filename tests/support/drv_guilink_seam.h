// drv_guilink_seam.h: the UI link's test seams (defined with the link).

// How long STOP leaves the UI program to leave after uiexit before it ends
// it, in milliseconds; 0 restores the usual 3,000. Set while no STOP runs.
#pragma once

void DrvGuiSetExitGraceForTest(int a_iMilliseconds);

// Every text SendToGui is given goes to the hook (its answer is SendToGui's)
// instead of the link; null restores the link. Set while no bridge sends.
void DrvGuiSetSendHookForTest(int (*a_pfn)(const char* a_szText));
