// os_cossocket.h: the socket layer's hooks for services start and stop.
#pragma once

// No work on this platform.
void OsSocketOsServicesStart();
// Frees the socket layer's process-wide leftovers; none on this platform yet.
void OsSocketCleanupStatic();
