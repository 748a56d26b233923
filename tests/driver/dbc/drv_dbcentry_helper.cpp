// drv_dbcentry_helper: loads driver.so and calls its DbcEntry twice with the
// same task, printing each reply on a line of its own.
//   drv_dbcentry_helper DRIVER.so TASK
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  void* pvLibrary = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!pvLibrary) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  typedef const char* (*DbcEntryFunction)(const char*);
  DbcEntryFunction pfn = (DbcEntryFunction)dlsym(pvLibrary, "DbcEntry");
  if (!pfn) return 1;
  for (int i = 0; i < 2; i++) {
    const char* psz = pfn(argv[2]);
    printf("reply %d: %s\n", i + 1, psz ? psz : "(null)");
    fflush(stdout);
  }
  return 0;
}
