// Child program of os_cosfile_packagefolder_test for what depends on the
// machine's network, decided once per process:
//   unpackage <destination> <package>   prints the status of COsFile::Unpackage
#include <cstdio>
#include <cstring>

#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_cossocket.h"

int main(int argc, char** argv) {
  new COsMem(OS_MEMMETHOD_MALLOC, 1);
  if (argc != 4 || strcmp(argv[1], "unpackage")) return 2;
  if (!COsSocket::IsZunarPelmitNetwork(false)) return 3;
  COsFile file;
  printf("%d\n", (int)file.Unpackage(argv[2], argv[3], false, nullptr, nullptr, false));
  return 0;
}
