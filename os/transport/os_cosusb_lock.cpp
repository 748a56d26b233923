// os_cosusb_lock.cpp: the device lock: a byte of a per-device file that every
// process honours, and a lock count inside the process.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"
#include "os_fs.h"

#define LOCKMSG "usb>>> COsUsbImpl::DeviceLock: "

namespace {

// The device folder's mode where this process makes it (and its missing
// parents): what the usual creation mask left of 0777, so that only its
// maker (the service, as root) makes lock files there.
constexpr mode_t kDeviceFolderMode = 0755;
// The lock files of a device folder looked at by the busy test (one a
// scanner model and serial): names planted there cost a bounded listing.
constexpr size_t kDeviceEntriesMax = 4096;

// The device folder held through the chain of trust (made when a_blMake);
// -errno.
int HoldDeviceFolder(const char* a_szFolder, bool a_blMake) {
  if (!a_szFolder || !a_szFolder[0]) return -ENOENT;
  return OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, a_blMake ? OS_FSDIR_MAKE : 0, kDeviceFolderMode);
}

const char* DeviceFolder() {
  return g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DEVICEDIRECTORYLEGACY) : "";
}

// One try, or tries every lock interval until the limit while the device
// stays connected (1 when it goes away, 4 when the limit is reached).
EOSSTS TryLockFile(OsUsbState* a_p, int a_iTimeout) {
  const int iLimit = a_iTimeout == -1 ? 2147483647 : a_iTimeout;
  const bool blConnected = a_p->posusbinfo->osusbfind.eosusbconnection == OS_USBCONNECTION_CONNECTED;
  if (!blConnected || iLimit == 0) {
    EOSSTS eossts = OsUsbLockFileTry(&a_p->oslockfile, "devicelock.once");
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsUsbImpl::DeviceLock: filelock once             lock...%d", (int)eossts);
    return eossts;
  }
  const int iInterval = a_p->iDeviceLockInterval > 0 ? a_p->iDeviceLockInterval : 250;
  long long llWaited = 0;
  for (;;) {
    EOSSTS eossts = OsUsbLockFileTry(&a_p->oslockfile, "devicelock.timed");
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsUsbImpl::DeviceLock: filelock timed            lock...%d", (int)eossts);
    if (eossts != OS_STS_BUSY) return eossts;
    g_pfnOsUsbSleep(iInterval);
    llWaited += iInterval;
    if (llWaited >= iLimit) return OS_STS_BUSY;
    if (a_p->posusbinfo->osusbfind.eosusbconnection != OS_USBCONNECTION_CONNECTED) return OS_STS_FAIL;
  }
}

}  // namespace

EOSSTS COsUsbImpl::DeviceLock(int a_iTimeout, const char* a_szCaller, bool a_blTrace, bool a_blRenewChannel,
                              bool a_blSpinHeld, unsigned short* a_pu16Vid, unsigned short* a_pu16Pid,
                              bool /*a_blResetPipes*/) {
  OsUsbState* p = m_p;
  OSLOG(OS_LOG_PROTOCOL, LOCKMSG "device lock requested...%d spin=%d ref=%d tmo=%ld <%s>", (int)a_blTrace,
        (int)p->lLockSpin, p->iLockCount, (long)a_iTimeout, a_szCaller ? a_szCaller : "");
  if (a_pu16Vid) *a_pu16Vid = 0;
  if (a_pu16Pid) *a_pu16Pid = 0;
  if (!p->posusbinfo) {
    OSLOG(OS_LOG_DEBUG, LOCKMSG "device lock called with no device (this is okay)...");
    return OS_STS_SUCCESS;
  }
  if (p->blLockDisabled) {
    OSLOG(OS_LOG_ERROR, LOCKMSG "device lock has been disabled...");
    return OS_STS_SUCCESS;
  }
  if (!a_blSpinHeld) COsSync::SpinLock(&p->lLockSpin);
  if (p->iLockCount == 0) {
    if (!p->oslockfile.blOpen) {
      const char* szFolder = DeviceFolder();
      char szName[512];
      const OsUsbFind& f = p->posusbinfo->osusbfind;
      OsUsbLockFileName(szName, sizeof(szName), szFolder, f.lVid, f.lPid, f.szSerialNumber);
      const int iDir = szName[0] ? HoldDeviceFolder(szFolder, true) : -ENOENT;
      const EOSSTS eosstsOpen =
          iDir >= 0 ? OsUsbLockFileOpen(&p->oslockfile, iDir, strrchr(szName, '/') + 1, szName) : OS_STS_FAIL;
      if (iDir < 0) errno = -iDir;
      if (iDir >= 0) close(iDir);
      // Another user's lock file: the scanner is his (never locked on).
      if (eosstsOpen == OS_STS_BUSY) {
        OSLOG(OS_LOG_DEBUG, LOCKMSG "device lock failed...%d", (int)eosstsOpen);
        if (!a_blSpinHeld) COsSync::SpinUnlock(&p->lLockSpin);
        return OS_STS_BUSY;
      }
      if (!szFolder[0] || eosstsOpen != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, LOCKMSG "device lock deviceLock failed to open Lock file...%s %d", szName, errno);
        p->blLockDisabled = true;
        if (!a_blSpinHeld) COsSync::SpinUnlock(&p->lLockSpin);
        return OS_STS_FAIL;
      }
    }
    OSLOG(OS_LOG_DEBUG, LOCKMSG "device lock file %s", p->oslockfile.szName);
    EOSSTS eossts = TryLockFile(p, a_iTimeout);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_DEBUG, LOCKMSG "device lock failed...%d", (int)eossts);
      if (!a_blSpinHeld) COsSync::SpinUnlock(&p->lLockSpin);
      return eossts;
    }
  }
  p->iLockCount++;
  OSLOG(OS_LOG_PROTOCOL, LOCKMSG "device locked (ref=%d)...%s %d", p->iLockCount, p->oslockfile.szName, 0);
  // A scanner with a lock channel is asked as well: a USB scanner with lock
  // pipes, a network scanner with a lock-in pipe (again when asked to renew
  // the channel or when its lock-in socket is gone).
  const bool blNetHandshake = IsNetwork() && p->aosusbpipe[OS_USBPIPE_LOCKIN].eosusbpipe &&
                              (a_blRenewChannel || !p->posusbinfo->apossocket[OS_USBPIPE_LOCKIN]);
  const bool blUsbHandshake = p->posusbinfo->osusbfind.eosusbwire == OS_USBWIRE_USB && p->blLockEndpoint;
  if (!p->blChannelLocked && (blNetHandshake || blUsbHandshake)) {
    const EOSSTS eossts = LockHandshake(a_pu16Vid, a_pu16Pid);
    if (eossts != OS_STS_SUCCESS) {
      p->iLockCount--;
      OSLOG(OS_LOG_ERROR, LOCKMSG "failed to lock the scanner...(ref=%d)...%d", p->iLockCount, (int)eossts);
      DeviceUnlock(true, true);
      if (!a_blSpinHeld) COsSync::SpinUnlock(&p->lLockSpin);
      return eossts;
    }
  }
  if (!a_blSpinHeld) COsSync::SpinUnlock(&p->lLockSpin);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbImpl::DeviceUnlock(bool a_blForce, bool a_blSpinHeld) {
  OsUsbState* p = m_p;
  if (!p->posusbinfo) {
    OSLOG(OS_LOG_PROTOCOL, "usb>>> COsUsbImpl::DeviceUnlock: device unlocked (ref=%d, force=%d)...",
          p->iLockCount, (int)a_blForce);
    return OS_STS_SUCCESS;
  }
  if (p->blLockDisabled) return OS_STS_SUCCESS;
  const bool blSpin = a_blForce && !a_blSpinHeld;
  if (blSpin) COsSync::SpinLock(&p->lLockSpin);
  EOSSTS eossts = OS_STS_SUCCESS;
  if (!a_blForce && p->iLockCount > 1) {
    p->iLockCount--;
  } else if (a_blForce || p->iLockCount == 1) {
    const bool blUsb = p->posusbinfo->osusbfind.eosusbwire == OS_USBWIRE_USB && p->blLockEndpoint;
    const bool blNet = IsNetwork() && p->posusbinfo->apossocket[OS_USBPIPE_LOCKIN];
    if (p->blChannelLocked && (blUsb || blNet)) UnlockHandshake();
    FreeSockets();
    p->blChannelLocked = false;
    p->iLockCount = 0;
    if (p->oslockfile.blOpen) {
      OSLOG(OS_LOG_DEBUG, "usb>>> COsUsbImpl::DeviceUnlock: device unlocking %s", p->oslockfile.szName);
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsUsbImpl::DeviceUnlock: filelock once/timed       unlock");
      eossts = OsUsbLockFileRelease(&p->oslockfile);
    }
  }
  OSLOG(OS_LOG_PROTOCOL, "usb>>> COsUsbImpl::DeviceUnlock: device unlocked (ref=%d, force=%d)...", p->iLockCount,
        (int)a_blForce);
  if (blSpin) COsSync::SpinUnlock(&p->lLockSpin);
  return eossts;
}

int COsUsbImpl::IsDeviceLocked() {
  if (!m_p->posusbinfo) {
    OSLOG(OS_LOG_ERROR, "ResourceUnlock: device IsDeviceLocked called with no device...");
    return 0;
  }
  OSLOG(OS_LOG_PROTOCOL, "ResourceUnlock: device lock test (ref=%d)...", m_p->iLockCount);
  return m_p->iLockCount;
}

EOSSTS COsUsb::Lock(int a_iTimeout) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_FAIL;
  return m_posusbimpl->DeviceLock(a_iTimeout, "Lock", false, false, false, nullptr, nullptr, false);
}

EOSSTS COsUsb::Unlock() {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "usb>>> m_posusbimpl is null...")) return OS_STS_FAIL;
  return m_posusbimpl->DeviceUnlock(false, false);
}

int COsUsb::IsLocked() {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return 0;
  return m_posusbimpl->IsDeviceLocked();
}

namespace {

// 1 when another process holds byte 0 of the file a_entry of the held
// folder a_iDir, else 0. A file this process holds is never opened: the
// test must not touch its lock.
int HeldElsewhere(int a_iDir, const OsFsEntry& a_entry) {
  const struct stat& st = a_entry.st;
  if (!S_ISREG(st.st_mode)) return 0;
  if (OsUsbLockFileHeldHere((unsigned long long)st.st_dev, (unsigned long long)st.st_ino)) return 0;
  const int iFd = OsFsOpenAt(a_iDir, a_entry.strName.c_str(), O_RDONLY, 0);
  if (iFd < 0) return 0;
  struct flock fl;
  memset(&fl, 0, sizeof(fl));
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  int iHeld = fcntl(iFd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK ? 1 : 0;
  close(iFd);
  return iHeld;
}

bool EndsWithDevice(const char* a_szFolder) {
  char sz[512];
  COsString::SStrCpy(sz, sizeof(sz), a_szFolder);
  size_t n = strlen(sz);
  while (n > 1 && sz[n - 1] == '/') sz[--n] = 0;
  return n >= 6 && strcasecmp(sz + n - 6, "device") == 0;
}

}  // namespace

int COsUsb::IsBusy(const char* a_szFolder) {
  const char* szFolder = a_szFolder;
  if (szFolder && szFolder[0]) {
    if (!EndsWithDevice(szFolder)) return -1;
  } else {
    szFolder = DeviceFolder();
  }
  const int iDir = HoldDeviceFolder(szFolder, false);
  if (iDir < 0) return -1;
  std::vector<OsFsEntry> vec;
  const int iCount = OsFsListAt(iDir, kDeviceEntriesMax, &vec);
  int iBusy = iCount >= 0 || iCount == -E2BIG ? 0 : -1;
  for (size_t i = 0; i < vec.size() && !iBusy; i++) {
    const std::string& str = vec[i].strName;
    if (str.size() < 5 || str.compare(str.size() - 5, 5, ".lock") != 0) continue;
    iBusy = HeldElsewhere(iDir, vec[i]);
  }
  close(iDir);
  return iBusy;
}

#undef LOCKMSG
