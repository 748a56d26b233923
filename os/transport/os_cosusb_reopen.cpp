// os_cosusb_reopen.cpp: following a network device through its pnp list:
// MonitorPnpList reacts to a change of the list, Reopen rebuilds the
// transport for a device that came back on another wire or address.
#include <cstdlib>
#include <cstring>

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosusb_impl.h"
#include "os_cosusbprobe.h"

namespace {

// Null stands for a null input as well as for a failed malloc, so a caller has to look at the
// source pointer to tell them apart. The caller frees the result.
char* Copy(const char* a_sz) {
  if (!a_sz) return nullptr;
  const size_t n = strlen(a_sz) + 1;
  char* sz = (char*)malloc(n);
  if (sz) memcpy(sz, a_sz, n);
  return sz;
}

}  // namespace

// Rebuilds the object in place: what must survive is copied to locals, then Destructor,
// Constructor, Init and OpenAndLock run in that order. OS_STS_FAIL is returned only before the
// teardown, while the old state is still whole. After it the result is OS_STS_SUCCESS even if the
// open failed, and the open's own status goes only to the log. A caller must read m_p afresh
// afterwards.
EOSSTS COsUsbImpl::Reopen(OsUsbFind* a_posusbfind) {
  OsUsbState* p = m_p;
  if (!p->posusbinfo || !a_posusbfind) return OS_STS_FAIL;
  // A device the caller closed itself gets neither the disconnected nor the connected report; this
  // is read now because the flag belongs to the old state.
  const bool blByCaller = p->blClosedByCaller;
  if (p->eosusbconnection == OS_USBCONNECTION_CONNECTED && !blByCaller)
    InvokeConnectionChanged(OS_USBCONNECTION_NOTCONNECTED);
  // What survives the rebuild.
  char* szDeviceList = Copy(p->szDeviceList);
  char* szOptions = Copy(p->szOptions);
  // A null copy is a failure only where the original was set; a missing device list or option text
  // is passed on to Init as null.
  if ((p->szDeviceList && !szDeviceList) || (p->szOptions && !szOptions)) {
    OSLOG(OS_LOG_ERROR, "OsStrDup failed...");
    free(szDeviceList);
    free(szOptions);
    return OS_STS_FAIL;
  }
  const int iWires = p->iWires;
  COsFile* posfileLibrary = p->posfileLibrary;
  OsUsbCallbackEntry aaoscallbackPipe[kOsUsbPipes][OS_USBCALLBACK_LAST];
  OsUsbCallbackEntry aoscallbackDevice[OS_USBCALLBACK_LAST];
  // Both callback tables are saved by value, since they lie in the state that is about to be torn
  // down.
  memcpy(aaoscallbackPipe, p->aaoscallbackPipe, sizeof(aaoscallbackPipe));
  memcpy(aoscallbackDevice, p->aoscallbackDevice, sizeof(aoscallbackDevice));
  OsUsbOpen* posusbopen = (OsUsbOpen*)malloc(sizeof(OsUsbOpen));
  OsUsbFind* posusbfind = (OsUsbFind*)malloc(sizeof(OsUsbFind));
  if (!posusbopen || !posusbfind) {
    OSLOG(OS_LOG_ERROR, "OsStrDup failed...");
    free(posusbopen);
    free(posusbfind);
    free(szDeviceList);
    free(szOptions);
    return OS_STS_FAIL;
  }
  *posusbopen = p->osusbopen;
  *posusbfind = *a_posusbfind;
  COsUsb* posusbOwner = p->posusbOwner;
  const bool blSkipClose = p->blSkipClose;
  const bool blProbe = p->posusbprobe != nullptr, blUseNewPnpList = p->blUseNewPnpList;
  // The pnp-list watch (whose thread may be running this) goes on watching.
  COsFile* posfilePnpListMonitor = p->posfilePnpListMonitor;
  // From here on only the locals and m_p are used, not p, which was read before the teardown.
  // Everything needed from the old state must therefore be saved above this line.
  Destructor(false);
  EOSSTS eossts = OS_STS_FAIL;
  const bool blBuilt = Constructor(posusbOwner, blSkipClose, OS_USBMONITORMODE_NONE);
  if (blBuilt) {
    m_p->posfilePnpListMonitor = posfilePnpListMonitor;
    m_p->blPnpListMonitorStarted = posfilePnpListMonitor != nullptr;
  } else if (posfilePnpListMonitor) {
    // Nothing is left to follow. From the watch's own callback the stop
    // returns at once and the watch no longer needs the object.
    posfilePnpListMonitor->MonitorStop();
    delete posfilePnpListMonitor;
  }
  // A probe is made again only if the old state had one, and it has to exist before Init and the
  // open run.
  if (blBuilt && (!blProbe || CreateProbe(nullptr, blUseNewPnpList))) {
    eossts = Init(iWires, szDeviceList, szOptions, posfileLibrary);
    if (eossts == OS_STS_SUCCESS) {
      // The saved open parameters are reused, but aimed at the place where the device was found
      // now. pvHandle points at the heap copy, which is freed only after the open has returned.
      posusbopen->osusbfind = *posusbfind;
      posusbopen->pvHandle = posusbfind;
      eossts = OpenAndLock(posusbopen, true);
    }
    // The tables go back before the connected report, because InvokeConnectionChanged looks its
    // function up there. They are restored after a failed open too, so later reports still reach
    // the caller.
    memcpy(m_p->aaoscallbackPipe, aaoscallbackPipe, sizeof(aaoscallbackPipe));
    memcpy(m_p->aoscallbackDevice, aoscallbackDevice, sizeof(aoscallbackDevice));
    if (eossts == OS_STS_SUCCESS && !blByCaller) InvokeConnectionChanged(OS_USBCONNECTION_CONNECTED);
    // The lock taken by OpenAndLock is not kept; MonitorPnpList takes it again if it was held
    // before the outage.
    DeviceUnlock(true, false);
  }
  OSLOG(OS_LOG_DEBUG, "usb>>> Reopen...%d", (int)eossts);
  free(posusbopen);
  free(posusbfind);
  free(szDeviceList);
  free(szOptions);
  return OS_STS_SUCCESS;
}

// Asks the probe whether the list shows the device online, and where. Online on another wire leads
// to Reopen, online otherwise to a connected state, and anything else to a disconnected one. The
// result is OS_STS_SUCCESS on each path, so failures show only in the state and the log.
EOSSTS COsUsbImpl::MonitorPnpList(COsFile* a_posfileList) {
  OsUsbState* p = m_p;
  OsUsbFind osusbfind;
  memset(&osusbfind, 0, sizeof(osusbfind));
  const bool blOnline = p->posusbprobe && p->posusbprobe->Online(&osusbfind, a_posfileList);
  // On an unchanged wire the stored names are refreshed even if the device is offline; an empty
  // name never overwrites a known one.
  if (p->posusbinfo && osusbfind.eosusbwire && osusbfind.eosusbwire == p->posusbinfo->osusbfind.eosusbwire) {
    if (osusbfind.szDeviceFileName[0])
      memcpy(p->posusbinfo->osusbfind.szDeviceFileName, osusbfind.szDeviceFileName, sizeof(osusbfind.szDeviceFileName));
    if (osusbfind.szMdnsName[0])
      memcpy(p->posusbinfo->osusbfind.szMdnsName, osusbfind.szMdnsName, sizeof(osusbfind.szMdnsName));
  }
  // A static address has to answer a ping before the working transport is torn down for it.
  // Without an answer nothing changes until the next call.
  if (blOnline && p->posusbinfo && osusbfind.eosusbwire && osusbfind.eosusbwire != p->posusbinfo->osusbfind.eosusbwire) {
    if (osusbfind.eosusbwire == OS_USBPIPE_STATICIP &&
        !COsUsb::Ping(osusbfind.szIpv4, 5000, 5001, 1, 1000, nullptr, nullptr, 0, false, OS_SOCKETTLS_TRY, ""))
      return OS_STS_SUCCESS;
    // Read before Reopen, which replaces the state; for the same reason the flag is cleared
    // through m_p and not p.
    const bool blRelock = p->blRelockOnReturn;
    if (Reopen(&osusbfind) == OS_STS_SUCCESS && blRelock) {
      m_p->blRelockOnReturn = false;
      DeviceLock(30000, "MonitorPnpList", false, false, false, nullptr, nullptr, false);
    }
    return OS_STS_SUCCESS;
  }
  if (blOnline) {
    if (p->blRelockOnReturn) {
      p->blRelockOnReturn = false;
      DeviceLock(30000, "MonitorPnpList", false, false, false, nullptr, nullptr, false);
    }
    // If connecting fails while the lock is held, the lock is given up and the flag set, so that
    // the next online report tries both again.
    if (OsUsbSetConnection(OS_USBCONNECTION_CONNECTED, false, false, true) != OS_STS_SUCCESS && IsDeviceLocked()) {
      p->blRelockOnReturn = true;
      DeviceUnlock(true, true);
    }
    return OS_STS_SUCCESS;
  }
  // The disconnect itself may release the lock: whether it was held is
  // asked first.
  const bool blLocked = p->posusbinfo && IsDeviceLocked() > 0;
  OsUsbSetConnection(OS_USBCONNECTION_NOTCONNECTED, false, false, false);
  // The flag carries the lock across the outage: held when the device goes, it is released here
  // and taken again by the online branch. posusbinfo is tested a second time because the
  // disconnect has run since blLocked was worked out.
  if (blLocked) {
    p->blRelockOnReturn = true;
    if (p->posusbinfo) DeviceUnlock(true, true);
  }
  return OS_STS_SUCCESS;
}
