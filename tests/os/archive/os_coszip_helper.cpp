// Child program of os_coszip_test for what depends on the machine's
// network, decided once per process:
//   decompress <archive> <destination> <log file>   prints the status of COsZip::Decompress
#include <cstdio>
#include <cstring>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossocket.h"
#include "os_coszip.h"

int main(int argc, char** argv) {
  new COsMem(OS_MEMMETHOD_MALLOC, 1);
  if (argc != 5 || strcmp(argv[1], "decompress")) return 2;
  if (!COsSocket::IsZunarPelmitNetwork(false)) return 3;
  g_poslog = new COsLog("helper", argv[4], 0, "");
  COsZip zip;
  printf("%d\n", (int)zip.Decompress(argv[2], nullptr, argv[3], nullptr, nullptr, false));
  g_poslog->Flush();
  return 0;
}
