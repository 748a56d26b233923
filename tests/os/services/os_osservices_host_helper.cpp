// Child program of os_osservices_test: a host that opens driver.so, starts
// and stops its services (logging as the environment asks) and exits.
//   os_osservices_host_helper <path of driver.so>
// Nothing of the OS layer is linked in: every call goes through dlsym.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* pvLibrary = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!pvLibrary) {
    printf("dlopen: %s\n", dlerror());
    return 3;
  }
  typedef void (*PFNSTART)(const char*);
  typedef void (*PFNSTOP)();
  PFNSTART pfnStart = (PFNSTART)dlsym(pvLibrary, "OsServicesStart");
  PFNSTOP pfnStop = (PFNSTOP)dlsym(pvLibrary, "OsServicesStop");
  if (!pfnStart || !pfnStop) return 4;
  pfnStart(nullptr);
  pfnStop();
  return 0;
}
