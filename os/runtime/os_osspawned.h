// os_osspawned.h: the children this process started through
// COsThread::Spawn (or handed to a socket to watch, MonitorChildProcess) and
// has not yet reaped, process-wide.
//
// Every reaper of the library goes through here: it reaps only a child the
// library started, by its pid, and only while that pid is still registered
// (an unreaped child's pid cannot be reused). A child started by anyone else
// (system(), popen(), another library) keeps its status for its own waiter.
#pragma once

#include <sys/types.h>

// Registers a child just started.
void OsSpawnedAdd(pid_t a_pid);
// Reaps a_pid without waiting when it is a registered child that has ended:
// 1 reaped (its wait status in *a_piStatus), 0 still running, -1 not a
// registered child (nothing was waited for).
int OsSpawnedReap(pid_t a_pid, int* a_piStatus);
// Reaps every registered child that has ended; their count.
int OsSpawnedReapEnded();
