// os_cossocket_seam.h: the sockets' test seam (defined in
// os_cossocket_mq.cpp). A non-zero errno makes every message-queue creation
// fail with it, as when the system's queue table or the user's queue limit
// is full (ENOSPC, EMFILE), without filling either; 0 restores. Set while no
// Create runs.
#pragma once

void OsSocketSetTestQueueCreateError(int a_iErrno);
