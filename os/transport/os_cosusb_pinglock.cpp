// os_cosusb_pinglock.cpp: the ping lock, which orders the network lock
// handshakes of every process on the machine: one byte of the file "lock" in
// the folder "zpscannerservice/ping" below RootCommonDirectoryShared, held
// (label "devicelock.ping") from the connection of the lock pipes to the
// connection of the reported pipes.
#include <errno.h>
#include <unistd.h>

#include <cstdlib>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"
#include "os_fs.h"

#define LOCKMSG "usb>>> COsUsbImpl::DeviceLock: "

namespace {

// The folders on the way to the ping lock are made shared (01777), as every
// user's processes make the service's shared folders.
constexpr mode_t kPingFolderMode = 01777;

}  // namespace

EOSSTS COsUsbImpl::PingLock() {
  OsUsbState* p = m_p;
  // Without it (another monitor mode) the handshake goes on alone.
  if (!p->blPing) return OS_STS_SUCCESS;
  if (!p->oslockfilePing.blOpen) {
    const char* szRoot = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED) : "";
    char szFile[1024] = "";
    COsString::SStrCpy(szFile, sizeof(szFile), szRoot ? szRoot : "");
    COsFile::PathAppend(szFile, sizeof(szFile), "zpscannerservice");
    COsFile::PathAppend(szFile, sizeof(szFile), "ping");
    COsFile::PathAppend(szFile, sizeof(szFile), "lock");
    // The root held through the chain of trust (made where missing), the
    // folders below it made and held without following a link.
    const int iRoot =
        szRoot && szRoot[0] ? OsFsOpenDir(OS_FSBASE_CALLER, szRoot, OS_FSDIR_MAKE, kPingFolderMode) : -ENOENT;
    const int iDir = iRoot >= 0 ? OsFsOpenDir(iRoot, "zpscannerservice/ping", OS_FSDIR_MAKE | OS_FSDIR_BELOW,
                                              kPingFolderMode)
                                : iRoot;
    if (iRoot >= 0) close(iRoot);
    // Shared by every user's processes, like the device lock file.
    const EOSSTS eossts =
        iDir >= 0 ? OsUsbLockFileOpen(&p->oslockfilePing, iDir, "lock", szFile) : OS_STS_FAIL;
    if (iDir >= 0) close(iDir);
    // Another user's ping lock file is never locked on: it counts as held.
    if (eossts == OS_STS_BUSY) {
      OSLOG(OS_LOG_ERROR, LOCKMSG "ping failed, we're changing this to a busy...%d", (int)eossts);
      return OS_STS_BUSY;
    }
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, LOCKMSG "device lock deviceLock failed to open Lock file...<%s> %d", szFile, (int)eossts);
      p->blPing = false;
      return OS_STS_SUCCESS;
    }
  }
  const int iTimeout = (int)OsUsbCfgLong(OS_CFGTAG_FORCE_NETPINGLOCKTIMEOUT, 1000) * 10;
  const EOSSTS eossts = OsUsbLockFileTry(&p->oslockfilePing, "devicelock.ping", iTimeout);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, LOCKMSG "ping failed, we're changing this to a busy...%d", (int)eossts);
    return OS_STS_BUSY;
  }
  p->blPingHeld = true;
  return OS_STS_SUCCESS;
}

void COsUsbImpl::PingUnlock() {
  OsUsbState* p = m_p;
  if (!p->blPingHeld || !p->oslockfilePing.blOpen) return;
  OsUsbLockFileRelease(&p->oslockfilePing);
  p->blPingHeld = false;
}

#undef LOCKMSG
