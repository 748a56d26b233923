// Child program of os_cosusbpnplist_test: another process holding a pnp.list
// entry.
//   <shared root> <entry>   adds the entry, prints "added <slot>", and waits
//                           for the end of its input, then removes it
#include <unistd.h>

#include <cstdio>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusbpnplist.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  new COsMem(OS_MEMMETHOD_MALLOC, 1);
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, argv[1]);
  COsUsbPnpList* p = COsUsbPnpList::Create(nullptr, argv[2], nullptr);
  if (!p) return 3;
  printf("added %u\n", p->OwnFirstSlot());
  fflush(stdout);
  char ch;
  while (read(0, &ch, 1) > 0) {
  }
  delete p;
  return 0;
}
