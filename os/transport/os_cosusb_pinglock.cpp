// os_cosusb_pinglock.cpp: the ping lock, which orders the network lock
// handshakes of every process on the machine: one byte of the file "lock" in
// the folder "zpscannerservice/ping" below RootCommonDirectoryShared, held
// (COsFile::Lock, label "devicelock.ping") from the connection of the lock
// pipes to the connection of the reported pipes.
#include <cstdlib>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"

#define LOCKMSG "usb>>> COsUsbImpl::DeviceLock: "

EOSSTS COsUsbImpl::PingLock() {
  OsUsbState* p = m_p;
  // Without its file object (another monitor mode) the handshake goes on alone.
  if (!p->posfilePing) return OS_STS_SUCCESS;
  if (!p->posfilePing->IsOpen()) {
    char szFolder[1024] = "", szFile[1024] = "";
    const char* szRoot = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED) : "";
    COsString::SStrCpy(szFolder, sizeof(szFolder), szRoot ? szRoot : "");
    COsFile::PathAppend(szFolder, sizeof(szFolder), "zpscannerservice");
    COsFile::PathAppend(szFolder, sizeof(szFolder), "ping");
    COsString::SStrCpy(szFile, sizeof(szFile), szFolder);
    COsFile::PathAppend(szFile, sizeof(szFile), "lock");
    COsFile::CreateBelow(szRoot ? szRoot : "", szFolder);
    // Shared by every user's processes, like the device lock file.
    const EOSSTS eossts = szRoot && szRoot[0] ? p->posfilePing->OpenLockFile(szFile) : OS_STS_FAIL;
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, LOCKMSG "device lock deviceLock failed to open Lock file...<%s> %d", szFile, (int)eossts);
      delete p->posfilePing;
      p->posfilePing = nullptr;
      return OS_STS_SUCCESS;
    }
  }
  const int iTimeout = (int)OsUsbCfgLong(OS_CFGTAG_FORCE_NETPINGLOCKTIMEOUT, 1000) * 10;
  const EOSSTS eossts = p->posfilePing->Lock(0, 1, iTimeout, "devicelock.ping", true, false);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, LOCKMSG "ping failed, we're changing this to a busy...%d", (int)eossts);
    return OS_STS_BUSY;
  }
  p->blPingHeld = true;
  return OS_STS_SUCCESS;
}

void COsUsbImpl::PingUnlock() {
  OsUsbState* p = m_p;
  if (!p->blPingHeld || !p->posfilePing) return;
  p->posfilePing->Unlock(0, 1);
  p->blPingHeld = false;
}

#undef LOCKMSG
