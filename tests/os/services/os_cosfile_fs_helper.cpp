// Child program of os_cosfile_fs_test for what is decided once per process:
//   create <folder>...   runs COsFile::Create on each folder, prints the statuses
#include <cstdio>
#include <cstring>

#include "os_cosfile.h"
#include "os_cosmem.h"

int main(int argc, char** argv) {
  new COsMem(OS_MEMMETHOD_MALLOC, 1);
  if (argc < 2 || strcmp(argv[1], "create")) return 2;
  for (int i = 2; i < argc; i++) printf("%d\n", (int)COsFile::Create(argv[i], nullptr));
  return 0;
}
