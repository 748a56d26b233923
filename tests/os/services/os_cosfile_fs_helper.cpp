// Child program of os_cosfile_fs_test, a process holding files:
//   hold <file> <folder>    maps the file (its descriptor closed again), makes the
//                           folder its current one, prints "ready" and waits for
//                           the end of its input
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "os_cosmem.h"

namespace {

int Hold(const char* a_szFile, const char* a_szFolder) {
  int iFile = open(a_szFile, O_RDONLY | O_CLOEXEC);
  if (iFile < 0) return 3;
  void* pv = mmap(nullptr, 1, PROT_READ, MAP_PRIVATE, iFile, 0);
  close(iFile);
  if (pv == MAP_FAILED || chdir(a_szFolder) != 0) return 4;
  printf("ready\n");
  fflush(stdout);
  char ch;
  while (read(0, &ch, 1) > 0) {
  }
  munmap(pv, 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  new COsMem(OS_MEMMETHOD_MALLOC, 1);
  if (argc == 4 && strcmp(argv[1], "hold") == 0) return Hold(argv[2], argv[3]);
  return 2;
}
