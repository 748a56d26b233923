// os_cosusb.cpp: process-wide state of the device transport.
#include "os_cosusb.h"

#include <cstdlib>

#include "os_coslog.h"

// Set by the transport on first use: its DNS resolver with the function that
// deletes it (the resolver's class lives with the discovery code), and the
// buffered driver-information text (malloc'ed).
void* g_pvOsUsbDnsResolver = nullptr;
void (*g_pfnOsUsbDnsResolverDelete)(void*) = nullptr;
char* g_szOsUsbDriverInfo = nullptr;

void OsUsbCleanupStatic() {
  if (g_pvOsUsbDnsResolver) {
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", g_pvOsUsbDnsResolver);
    if (g_pfnOsUsbDnsResolverDelete) g_pfnOsUsbDnsResolverDelete(g_pvOsUsbDnsResolver);
    g_pvOsUsbDnsResolver = nullptr;
  }
  free(g_szOsUsbDriverInfo);
  g_szOsUsbDriverInfo = nullptr;
}
