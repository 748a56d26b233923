// Child program of os_coscfg_env_test: reports what a freshly started
// process sees of the services arguments and of its service status.
//   pickup   prints the name of the variable the block came from, a line
//            feed, then the block
//   service  prints IsService(true) and IsService(false) as two digits
//   setuser FOLDER [NAME]  prints the user name the store takes, NAME being
//            the name an interface open brought
#include <cstdio>
#include <cstring>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (!strcmp(argv[1], "pickup")) {
    COsCfg::OsCfgServicesArgumentsGet(nullptr, 0, false);
    printf("%s\n%s", s_szOsServicesArgumentsName, s_szOsServicesArguments);
    return 0;
  }
  if (!strcmp(argv[1], "service")) {
    printf("%d%d", (int)COsCfg::IsService(true), (int)COsCfg::IsService(false));
    return 0;
  }
  if (!strcmp(argv[1], "setuser") && argc >= 3) {
    if (argc >= 4) snprintf(s_szInterfaceOpenUsername, sizeof(s_szInterfaceOpenUsername), "%s", argv[3]);
    COsCfgImpl* p = COsCfgImpl::Create(OS_CFGENTITY_DRIVER, "helper");
    if (!p) return 3;
    p->SetUser(argv[2]);
    printf("%s", p->m_szUsername);
    COsCfgImpl::Destroy(p);
    return 0;
  }
  return 2;
}
