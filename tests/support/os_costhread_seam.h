// os_costhread_seam.h: the threads' test seam (defined in os_costhread.cpp).
// The hook runs on every new thread before it counts as started; a hook
// answering false ends the thread there, as one that died while starting.
// Null removes it. The start time-out is how long Start waits for a new
// thread, in milliseconds; 0 restores the usual 5,000. Set both while no
// Start runs.
#pragma once

class COsThread;

void OsThreadSetTestStartHook(bool (*a_pfn)(COsThread*));
void OsThreadSetTestStartTimeout(int a_iMilliseconds);
