// os_cosusb_service.cpp: the scanner-service checks, fixed answers on this
// platform.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosusb.h"

EOSSTS COsUsb::IsZpScannerServiceAvailable(bool /*a_bl*/, bool* a_pblFlag) {
  if (a_pblFlag) *a_pblFlag = false;
  return OS_STS_SUCCESS;
}

EOSSTS COsUsb::StartZpscannerserviceDesktop() {
  const char* szForce = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_STARTDESKTOPZPSCANNERSERVICE) : "";
  if (!szForce || strtol(szForce, nullptr, 0) == 0) return OS_STS_SUCCESS;
  const char* szDriver = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERNAME);
  static const char kOwnName[] = "driver.so";
  const size_t n = szDriver ? strlen(szDriver) : 0;
  if (n >= sizeof(kOwnName) - 1 && strcasecmp(szDriver + n - (sizeof(kOwnName) - 1), kOwnName) == 0)
    return OS_STS_SUCCESS;
  bool blFlag = false;
  EOSSTS eossts = IsZpScannerServiceAvailable(false, &blFlag);
  // The service is never available here, so nothing is started.
  OSLOG(OS_LOG_DEBUG, "StartZpscannerserviceDesktop skipped...%d", (int)eossts);
  return OS_STS_SUCCESS;
}

void COsUsb::WaitForWia(COsUsb* /*a_posusb*/) {}

EOSSTS COsUsb::IsFileFlagSessionAware() { return OS_STS_SUCCESS; }
