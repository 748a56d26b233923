// Child program of the discovery tests: another process holding shared state.
//   pnp <shared root> <entry>   adds the pnp.list entry, prints "added <slot>",
//                               waits for the end of its input, removes it
//   online <shared root>        sets the service's online flag, prints
//                               "online", waits for the end of its input
//   resolve <shared root> <monitor mask> <hosts file> <name>
//                               prints QueryA's status and address
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_barecfg.h"
#include "os_cosdnsresolver.h"
#include "os_cosmem.h"
#include "os_cosmonitoronline.h"
#include "os_cosusbpnplist.h"

namespace {
void WaitForEndOfInput() {
  char ch;
  while (read(0, &ch, 1) > 0) {
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  new COsMem(OS_MEMMETHOD_MALLOC, 1);
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, argv[2]);
  if (!strcmp(argv[1], "online")) {
    COsMonitorOnline online(kOsMonitorModeService);
    if (online.SetOnline() != OS_STS_SUCCESS) return 3;
    printf("online\n");
    fflush(stdout);
    WaitForEndOfInput();
    return 0;
  }
  if (!strcmp(argv[1], "resolve") && argc == 6) {
    COsDnsResolver::s_u32ForceMonitorMask = (uint32_t)atoi(argv[3]);
    COsDnsResolver::s_szHostsFile = argv[4];
    char szAddress[64] = "x";
    const EOSSTS eossts = COsDnsResolver::DnsLookup(argv[5], szAddress, sizeof(szAddress));
    printf("%d %s\n", (int)eossts, szAddress);
    return 0;
  }
  if (strcmp(argv[1], "pnp") != 0 || argc != 4) return 2;
  COsUsbPnpList* p = COsUsbPnpList::Create(nullptr, argv[3], nullptr);
  if (!p) return 3;
  printf("added %u\n", p->OwnFirstSlot());
  fflush(stdout);
  WaitForEndOfInput();
  delete p;
  return 0;
}
