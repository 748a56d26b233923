// Child program of os_coscfg_folders_test: the folder layout depends on where
// the module lies, on per-process decisions and on the environment, so the
// test copies this program where it wants it, sets the environment and reads
// what it prints.
//
//   load <entity> <unique name>   builds the store, prints "tag=value" for the
//                                 keys 1-43 of section 1 and "env=QVM_OVERRIDEINI"
//   query                         prints the five results of the root query
//   useusers                      prints "raw local plain" of UseUsersFolder
//   binary                        prints the module path
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosmem.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  new COsMem(OS_MEMMETHOD_MALLOC, 1);
  const char* mode = argv[1];
  if (!strcmp(mode, "load") && argc >= 4) {
    COsCfg* poscfg = new COsCfg(argv[3], (EOSCFGENTITY)atoi(argv[2]), "", nullptr, false, "");
    for (unsigned tag = 1; tag <= 43; tag++) printf("%u=%s\n", tag, poscfg->Get(OS_CFGSECTION_MAIN, tag));
    const char* published = getenv("QVM_OVERRIDEINI");
    printf("env=%s\n", published ? published : "");
    return 0;
  }
  if (!strcmp(mode, "query")) {
    COsCfgImpl* impl = COsCfgImpl::Create(OS_CFGENTITY_UTILITY, "roda");
    if (!impl) return 3;
    impl->GetBrand();
    char root[512], platform[64], brand[128], data[512], module[128];
    EOSSTS sts = impl->SetDirectories(root, sizeof root, platform, sizeof platform, brand, sizeof brand, data,
                                      sizeof data, module, sizeof module);
    printf("sts=%d\nroot=%s\nplatform=%s\nbrand=%s\ndata=%s\nmodule=%s\n", (int)sts, root, platform, brand, data,
           module);
    COsCfgImpl::Destroy(impl);
    return 0;
  }
  if (!strcmp(mode, "useusers")) {
    int local = -5;
    int raw = COsCfg::UseUsersFolder(true, &local);
    printf("%d %d %d\n", raw, local, COsCfg::UseUsersFolder(false));
    return 0;
  }
  if (!strcmp(mode, "binary")) {
    char path[512];
    COsCfg::GetCurrentBinaryPath(path, sizeof path);
    printf("%s\n", path);
    return 0;
  }
  return 2;
}
