// os_cosusb_service.cpp: the scanner-service checks: fixed answers on this
// platform, and whether the service's process runs.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_costhread.h"
#include "os_cosusb.h"

// Success says only that the question was answered; the answer is the flag, which may be null if
// the caller does not want it.
EOSSTS COsUsb::IsZpScannerServiceAvailable(bool /*a_bl*/, bool* a_pblFlag) {
  if (a_pblFlag) *a_pblFlag = false;
  return OS_STS_SUCCESS;
}

EOSSTS COsUsb::StartZpscannerserviceDesktop() {
  const char* szForce = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_STARTDESKTOPZPSCANNERSERVICE) : "";
  // Base 0 also accepts hexadecimal and octal text; text that is not a number gives 0 and counts
  // as off.
  if (!szForce || strtol(szForce, nullptr, 0) == 0) return OS_STS_SUCCESS;
  // g_poscfg needs no test here: without it szForce is empty and the line above has already
  // returned.
  const char* szDriver = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERNAME);
  static const char kOwnName[] = "driver.so";
  const size_t n = szDriver ? strlen(szDriver) : 0;
  // Compares the last nine characters without regard to case, so "xdriver.so" (ten characters,
  // compared from offset 1) matches too. The length test comes first, to keep the offset from
  // going below the start and a null name from being read.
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

namespace {

// The first process of a name (of a user when one is given): its id, or 0.
uint64_t ProcessOf(const char* a_szName, const char* a_szUser) {
  uint64_t u64Pid = 0;
  if (!a_szName || !a_szName[0]) return 0;
  // A failed search and no match both give 0.
  return COsThread::FindProcessByName(a_szName, false, &u64Pid, 1, a_szUser, false) == OS_STS_SUCCESS ? u64Pid : 0;
}

// Never returns null, so the results can go straight to ProcessOf, which answers 0 for an empty
// process name.
const char* CfgText(EOSCFGSECTION a_eoscfgsection, unsigned a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(a_eoscfgsection, a_uTag) : nullptr;
  return sz ? sz : "";
}

}  // namespace

// In per-user mode only the user's own "zpscannerservice" process counts, otherwise only the
// process with the configured service name, whoever runs it. Both may be looked up in per-user
// mode, but the second is then just logged.
int COsUsb::IsZpScannerServiceRunning(unsigned long* a_pulPid) {
  if (a_pulPid) *a_pulPid = 0;
  const bool blPerUser = COsCfg::UseUsersFolder(false);
  const char* szUser = CfgText(OS_CFGSECTION_MAIN, OS_CFGTAG_USERNAME);
  const uint64_t u64Legacy = ProcessOf("zpscannerservice", szUser);
  OSLOG(OS_LOG_DEBUG, "IsZpScannerServiceRunning>>> legacy %d %d", (int)blPerUser, (int)(u64Legacy != 0));
  uint64_t u64Pid = blPerUser ? u64Legacy : 0;
  if (!u64Pid) {
    const uint64_t u64Service = ProcessOf(CfgText(OS_CFGSECTION_BRAND, OS_CFGTAG_SERVICENAME), nullptr);
    OSLOG(OS_LOG_DEBUG, "IsZpScannerServiceRunning>>> service %d %d", (int)blPerUser, (int)(u64Service != 0));
    if (!blPerUser) u64Pid = u64Service;
  }
  int iRunning = u64Pid != 0;
  if (!iRunning && IsRimTstAsZpScannerService()) {
    iRunning = 1;
    if (a_pulPid) u64Pid = ProcessOf("rimtst.exe", szUser);
    OSLOG(OS_LOG_DEBUG, "IsZpScannerServiceRunning>>> rimtst %d", iRunning);
  }
  if (a_pulPid) *a_pulPid = (unsigned long)u64Pid;
  OSLOG(OS_LOG_DEBUG, "IsZpScannerServiceRunning>>> done %d %llu", iRunning, (unsigned long long)u64Pid);
  return iRunning;
}

// The key is ignored: the buffer, if there is one, is emptied, and the returned text is a
// constant, not the buffer.
const char* COsUsb::GetInfData(const char* /*a_szKey*/, char* a_szData, unsigned long a_ulData) {
  if (a_szData && a_ulData) a_szData[0] = 0;
  return "";
}
