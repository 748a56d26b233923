// os_cosusb.h: the device transport's process-wide state, as services stop
// cleans it up.
#pragma once

// Deletes the transport's DNS resolver object and frees the buffered
// driver-information text; both are null afterwards. Called once by
// services stop. Not safe against transport calls on other threads.
void OsUsbCleanupStatic();

// The transport's process-wide objects (null until the transport makes them).
extern void* g_pvOsUsbDnsResolver;
extern void (*g_pfnOsUsbDnsResolverDelete)(void*);
extern char* g_szOsUsbDriverInfo;
