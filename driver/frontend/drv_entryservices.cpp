// drv_entryservices.cpp: the services reference count of the entry points.
#include "drv_entryservices.h"

#include "dev_cfgkeys.h"
#include "os_coscfg.h"
#include "os_osservices.h"

namespace {

int s_iOsReferenceCount;
// The services have been started once for the entry-point instances; never cleared.
bool s_blEverStarted;
// LogCollector holds one count.
bool s_blLogCollectorHolds;

// Starts the services with the driver's key table.
void StartWithKeyTable() {
  char szArguments[256];
  if (!DevCfgKeysArguments(szArguments, sizeof(szArguments))) szArguments[0] = '\0';
  OsServicesStart(szArguments[0] ? szArguments : nullptr);
}

}  // namespace

std::mutex& DrvOsServicesLock() {
  static std::mutex s_mutex;
  return s_mutex;
}

bool DrvOsServicesStart(const char* a_szTask) {
  if (++s_iOsReferenceCount > 1) {
    // Joining services that LogCollector started still spends the one start.
    s_blEverStarted = true;
    return true;
  }
  if (s_blEverStarted) {
    s_iOsReferenceCount = 0;
    return false;
  }
  s_blEverStarted = true;
  // Only while nothing holds the services: the configuration files read at
  // their start set values in the same table.
  DevCfgKeysSetDefaults();
  OsServicesProcessInterfaceOpen(a_szTask, false);
  StartWithKeyTable();
  return true;
}

bool DrvOsServicesStop() {
  if (s_iOsReferenceCount > 1) {
    s_iOsReferenceCount--;
    return false;
  }
  s_iOsReferenceCount = 0;
  OsServicesStop();
  return true;
}

void DrvOsServicesLogCollectorOpen() {
  COsCfg::SetEnv("QVM_NOLOGGING", "1");
  if (s_blLogCollectorHolds) return;
  s_blLogCollectorHolds = true;
  if (s_iOsReferenceCount++ > 0) return;
  DevCfgKeysSetDefaults();
  StartWithKeyTable();
}

bool DrvOsServicesLogCollectorClose() {
  if (!s_blLogCollectorHolds) return false;
  s_blLogCollectorHolds = false;
  return DrvOsServicesStop();
}
