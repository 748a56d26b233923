// drv_identity.cpp: what driver.so carries of its own beside its objects:
// the identity block that services start reads to know which deliverable it
// runs in (name, kind and version), the module marker by whose address the
// configuration store finds the library's own file, and the load-time hook.
#include "os_coscfg.h"
#include "os_osservices.h"

const char* g_szOsXml = OS_OSXML_DRIVER;

// The marker of this module (the OS layer's own are weak defaults).
extern "C" void MagicLocalCfgFunction_NotUnique() {}
void (*g_oscfglocatorfunction)() = MagicLocalCfgFunction_NotUnique;

namespace {

// Takes over the services arguments that a parent process may have
// published in the environment; nothing else runs at load.
void OsCfgSharedLibraryMain() { COsCfg::OsCfgServicesArgumentsGet(nullptr, 0, false); }

struct DrvLoadHook {
  DrvLoadHook() { OsCfgSharedLibraryMain(); }
};
const DrvLoadHook s_drvloadhook;

}  // namespace
