// zps_driver.h: the exports of driver.so that the service stand-in and its
// event client call, bound by name after dlopen (the table is the binding).
// Members of COsUsb are called through pointers of plain functions taking
// the object first: the same call on this platform's ABI.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <cstring>

#include "os_cosusb_types.h"

// clang's function-type check cannot see across the library boundary.
#if defined(__clang__)
#define ZPS_MEMBER_CALLS __attribute__((no_sanitize("function")))
#else
#define ZPS_MEMBER_CALLS
#endif

typedef void (*PfnZpsServicesStart)(const char*);
typedef void (*PfnZpsServicesStop)();
typedef void (*PfnZpsProcessOpen)(const char*, bool);
typedef void (*PfnZpsConstruct)(void*, void*, const char*, const char*, const char*, bool, EOSUSBMONITORMODE,
                                const char*, const char*, int (*)(const char*, void*), const void*, bool, char*,
                                unsigned long, bool);
typedef void (*PfnZpsDestruct)(void*);
typedef void (*PfnZpsMonitorStart)(void*, bool);
typedef void (*PfnZpsMonitorStop)(void*);
typedef void (*PfnZpsUserChanged)(void*, const char*, const char*, const char*);
typedef const char* (*PfnZpsPcidPath)();
typedef char* (*PfnZpsDeviceConfig)(const char*, bool);
typedef void (*PfnZpsHttpConstruct)(void*, uint32_t, const char*, int (*)(const char*), bool, char*, size_t, bool);
typedef bool (*PfnZpsHttpMonitorStart)(void*, const char*, bool, const char*);
typedef void (*PfnZpsHttpMonitorStop)(void*, bool);

struct ZpsProcs {
  PfnZpsServicesStart pfnServicesStart;
  PfnZpsServicesStop pfnServicesStop;
  PfnZpsProcessOpen pfnProcessOpen;
  PfnZpsConstruct pfnConstruct;
  PfnZpsDestruct pfnDestruct;
  PfnZpsPcidPath pfnPcidPath;
  PfnZpsDeviceConfig pfnDeviceConfig;
  PfnZpsMonitorStart pfnMonitorStart;
  PfnZpsMonitorStop pfnMonitorStop;
  PfnZpsUserChanged pfnUserChanged;
  // COsUsbHttp, the HTTP event channel of a network scanner.
  PfnZpsHttpConstruct pfnHttpConstruct;
  PfnZpsDestruct pfnHttpDestruct;
  PfnZpsHttpMonitorStart pfnHttpMonitorStart;
  PfnZpsHttpMonitorStop pfnHttpMonitorStop;
  PfnZpsUserChanged pfnHttpUserChanged;
};

struct ZpsBinding {
  size_t sizetOffset;
  const char* szName;
  bool blRequired;  // else the program runs without it
};
inline constexpr ZpsBinding s_azpsbindings[] = {
    {offsetof(ZpsProcs, pfnServicesStart), "OsServicesStart", true},
    {offsetof(ZpsProcs, pfnServicesStop), "OsServicesStop", true},
    {offsetof(ZpsProcs, pfnProcessOpen), "OsServicesProcessInterfaceOpen", true},
    {offsetof(ZpsProcs, pfnConstruct),
     "_ZN6COsUsbC1EP11COsResourcePKcS3_S3_b17EOSUSBMONITORMODES3_S3_PFiS3_PvEPKvbPcmb", true},
    {offsetof(ZpsProcs, pfnDestruct), "_ZN6COsUsbD1Ev", true},
    {offsetof(ZpsProcs, pfnPcidPath), "_ZN6COsUsb15GetPcidFilePathEv", true},
    {offsetof(ZpsProcs, pfnDeviceConfig), "_ZN6COsUsb12DeviceConfigEPKcb", true},
    {offsetof(ZpsProcs, pfnMonitorStart), "_ZN6COsUsb12MonitorStartEb", false},
    {offsetof(ZpsProcs, pfnMonitorStop), "_ZN6COsUsb11MonitorStopEv", false},
    {offsetof(ZpsProcs, pfnUserChanged), "_ZN6COsUsb18MonitorUserChangedEPKcS1_S1_", false},
    {offsetof(ZpsProcs, pfnHttpConstruct), "_ZN10COsUsbHttpC1EjPKcPF6EOSSTSS1_EbPcmb", false},
    {offsetof(ZpsProcs, pfnHttpDestruct), "_ZN10COsUsbHttpD1Ev", false},
    {offsetof(ZpsProcs, pfnHttpMonitorStart), "_ZN10COsUsbHttp12MonitorStartEPKcbS1_", false},
    {offsetof(ZpsProcs, pfnHttpMonitorStop), "_ZN10COsUsbHttp11MonitorStopEb", false},
    {offsetof(ZpsProcs, pfnHttpUserChanged), "_ZN10COsUsbHttp18MonitorUserChangedEPKcS1_S1_", false},
};

// Binds the table; a_pfnMissing (may be null) hears of each missing name.
// False when a required one is missing.
inline bool ZpsBind(void* a_pvDriver, ZpsProcs* a_pprocs, void (*a_pfnMissing)(const char*)) {
  bool blAll = true;
  for (const ZpsBinding& b : s_azpsbindings) {
    void* pv = dlsym(a_pvDriver, b.szName);
    memcpy((char*)a_pprocs + b.sizetOffset, &pv, sizeof(pv));
    if (!pv && a_pfnMissing) a_pfnMissing(b.szName);
    if (!pv && b.blRequired) blAll = false;
  }
  return blAll;
}

// The task that names the program to the services (log folder, caller).
inline constexpr char kZpsOpenTask[] =
    "<task bytes='00000000000000000000' id='00000000000000000000' reply='00000000000000000000'>\n"
    "\t<interfaceopen>\n\t\t<callername>zpscannerservice</callername>\n\t</interfaceopen>\n</task>\n";
