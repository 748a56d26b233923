// os_cosusb_monitor.cpp: the transport object's discovery monitor (a
// non-zero monitor mode): its creation and the forwarders to it, and the
// pnp-list monitor file through which an open network device follows its
// PnP list.
#include <cctype>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_impl.h"
#include "os_cosusbprobe.h"

namespace {

// The watch's callback: the transport object follows the change, except on
// the watch's first call, made while the device is still being opened.
EOSSTS MonitorPnpListLaunchpad(void* a_pvFile) {
  // Reports success in every case, so the watch gets no error from here.
  if (!a_pvFile) return OS_STS_SUCCESS;
  bool blStarting = false;
  void* pvUser = nullptr;
  ((COsFile*)a_pvFile)->MonitorGetInfo(&blStarting, nullptr, 0, nullptr, nullptr, &pvUser);
  // The user pointer is cast back to COsUsbImpl, so the watch must be registered with such an
  // object, as PnpListMonitorStart does with this.
  if (!blStarting && pvUser) ((COsUsbImpl*)pvUser)->MonitorPnpList((COsFile*)a_pvFile);
  return OS_STS_SUCCESS;
}

// The scanner service (or its test tool standing in for it) follows every
// scanner itself.
bool InScannerService() {
  char szApplication[1024];
  OsUsbCfgCopy(OS_CFGTAG_APPLICATION, szApplication, sizeof(szApplication));
  // Lower-cased so that the search below ignores case. The cast matters because tolower is
  // undefined for negative char values.
  for (char* p = szApplication; *p; p++) *p = (char)tolower((unsigned char)*p);
  return strstr(szApplication, "zpscannerservice") != nullptr || COsUsb::IsRimTstAsZpScannerService();
}

}  // namespace

// ---- COsUsb: forwarders --------------------------------------------------------

EOSSTS COsUsb::MonitorStart(bool a_blPrint) {
  // The forwarders that need the implementation object check it first and answer a missing one
  // with a failure, null or false, according to their return type.
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_FAIL;
  return m_posusbimpl->MonitorStart(a_blPrint);
}

void COsUsb::MonitorStop() {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return;
  m_posusbimpl->MonitorStop();
}

// Null means there is no snapshot, for example because no monitor was created; callers have to
// check before walking the list.
COsDeviceList* COsUsb::MonitorGetSnapshot(bool a_blService, bool a_blCache, EOSUSBWIRE a_eosusbwire) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return nullptr;
  return m_posusbimpl->MonitorGetSnapshot(a_blService, a_blCache, a_eosusbwire);
}

// Deletes the list and clears the caller's pointer, so a second call with the same variable does
// nothing. Other copies of the pointer, and entries obtained from the list, must not be used
// afterwards.
void COsUsb::MonitorFreeSnapshot(COsDeviceList** a_pposdevicelist) {
  if (!a_pposdevicelist || !*a_pposdevicelist) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)*a_pposdevicelist);
  delete *a_pposdevicelist;
  *a_pposdevicelist = nullptr;
}

// Begins a walk and takes the list's lock. The walk goes on with MonitorLinkGetNext and has to be
// closed with MonitorLinkUnlock, also when it is left early.
OsUsbFind* COsUsb::MonitorLinkGetFirstAndLock(const char* a_szCaller, const char* a_szFile, int a_iLine,
                                              COsDeviceList* a_posdevicelist) {
  if (!a_posdevicelist) {
    OSLOG(OS_LOG_ERROR, "argument is null...");
    return nullptr;
  }
  return a_posdevicelist->LinkGetFirstAndLock(a_szCaller, a_szFile, a_iLine, true);
}

// To be called between MonitorLinkGetFirstAndLock and MonitorLinkUnlock, with the entry the
// previous step returned. Null ends the walk but does not release the lock here.
OsUsbFind* COsUsb::MonitorLinkGetNext(COsDeviceList* a_posdevicelist, OsUsbFind* a_posusbfind) {
  if (!a_posdevicelist || !a_posusbfind) {
    OSLOG(OS_LOG_ERROR, "argument is null...");
    return nullptr;
  }
  return a_posdevicelist->LinkGetNext(a_posusbfind);
}

// Ends the walk begun by MonitorLinkGetFirstAndLock, and has to come before the list goes to
// MonitorFreeSnapshot.
void COsUsb::MonitorLinkUnlock(COsDeviceList* a_posdevicelist) {
  if (!a_posdevicelist) {
    OSLOG(OS_LOG_ERROR, "argument is null...");
    return;
  }
  a_posdevicelist->LinkUnlock();
}

const char* COsUsb::MonitorConfigureGet() {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return nullptr;
  return m_posusbimpl->MonitorConfigureGet();
}

EOSSTS COsUsb::MonitorConfigureSet(const char* a_szFilter, const char* a_szPairingId, const char* a_szQuick,
                                   char** a_pszOut, const char* a_szDisplayImage, const char* a_szDisplayString) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_FAIL;
  return m_posusbimpl->MonitorConfigureSet(a_szFilter, a_szPairingId, a_szQuick, a_pszOut, a_szDisplayImage,
                                           a_szDisplayString);
}

char* COsUsb::MonitorConfigureNicsGet() {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return nullptr;
  return m_posusbimpl->MonitorConfigureNicsGet();
}

// False can mean a missing implementation object, no monitor, or a refusal by the monitor itself;
// the result does not tell which.
bool COsUsb::MonitorConfigureNicsSet(const char* a_sz1, const char* a_sz2) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return false;
  return m_posusbimpl->MonitorConfigureNicsSet(a_sz1, a_sz2);
}

bool COsUsb::MonitorConfigureNicsRevert(const char* a_sz1, const char* a_sz2) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return false;
  return m_posusbimpl->MonitorConfigureNicsRevert(a_sz1, a_sz2);
}

bool COsUsb::MonitorConfigureNicsScanSsid(const char* a_sz1, const char* a_sz2, COsThread* a_posthread) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return false;
  return m_posusbimpl->MonitorConfigureNicsScanSsid(a_sz1, a_sz2, a_posthread);
}

void COsUsb::MonitorUserChanged(const char* a_szActive, const char* a_szUser, const char* a_szText) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return;
  m_posusbimpl->MonitorUserChanged(a_szActive, a_szUser, a_szText);
}

// ---- COsUsbImpl: the monitor ----------------------------------------------------

bool COsUsbImpl::MonitorCreate(EOSUSBMONITORMODE a_eosusbmonitormode, const char* a_szMonitorText1,
                               const char* a_szMonitorText2, int (*a_pfnCallback)(const char*, void*),
                               const void* a_pvCallbackArgument, bool a_blMonitorFlag1, char* a_szBuffer,
                               unsigned long a_ulBufferSize, bool a_blMonitorFlag2) {
  if (!m_p) return false;
  // Settled before the monitor is built, because its constructor takes the flag.
  // MonitorSetConnectionCallback reads the stored value later.
  m_p->blMonitorNewPnpList = COsUsbProbe::UseNewPnpList(a_szMonitorText1);
  // The nothrow form gives null when memory runs out, which the check below turns into a false
  // result.
  m_p->posmonitor = new (std::nothrow)
      COsMonitor(a_eosusbmonitormode, a_szMonitorText1, a_szMonitorText2, a_pfnCallback, (void*)a_pvCallbackArgument,
                 a_blMonitorFlag1, a_szBuffer, (uint64_t)a_ulBufferSize, m_p->blMonitorNewPnpList, a_blMonitorFlag2);
  if (!m_p->posmonitor) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return false;
  }
  m_p->blPnpListMonitorStarted = false;
  // Only the file object is made here; watching begins with PnpListMonitorStart once a device is
  // open.
  m_p->posfilePnpListMonitor = new (std::nothrow) COsFile();
  if (!m_p->posfilePnpListMonitor) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return false;
  }
  return true;
}

// Starts following the PnP list for the open device. It may be called again: a running watch, a
// missing file object or running inside the scanner service makes it return without a change.
void COsUsbImpl::PnpListMonitorStart() {
  OsUsbState* p = m_p;
  if (!p->posfilePnpListMonitor || p->blPnpListMonitorStarted || InScannerService()) {
    OSLOG(OS_LOG_DEBUG, "usb>>> The COsUsb monitor has been turned off...");
    return;
  }
  // Without a probe nothing can tell whether the device is still listed: a
  // change would only ever disconnect it.
  if (!p->posusbprobe) return;
  // The configuration text is needed just to choose between the two kinds of PnP list, and is
  // freed as soon as the flag is known.
  char* szConfig = COsUsb::DeviceConfig(nullptr, false);
  const bool blNewPnpList = COsUsbProbe::UseNewPnpList(szConfig);
  OSMEMFREE(szConfig);
  // Passing this makes the object the target of MonitorPnpListLaunchpad, so it has to stay alive
  // until the watch is stopped.
  if (OsUsbPnpListWatch(p->posfilePnpListMonitor, "COsUsbImpl::OpenSocketAndDeviceLock(pnp.list)", blNewPnpList,
                        MonitorPnpListLaunchpad, this) != OS_STS_SUCCESS) {
    // The started flag stays false here, so a later call tries again.
    OSLOG(OS_LOG_ERROR, "usb>>> MonitorStart failed...");
    return;
  }
  p->blPnpListMonitorStarted = true;
}

// Stops the watch before deleting the file object, since the callback works on that object.
// Clearing the pointer makes a second call harmless and keeps PnpListMonitorStart from starting
// until MonitorCreate makes a new file object. Unlike MonitorDelete, it needs m_p to be set.
void COsUsbImpl::PnpListMonitorDelete() {
  if (!m_p->posfilePnpListMonitor) return;
  m_p->posfilePnpListMonitor->MonitorStop();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_p->posfilePnpListMonitor);
  delete m_p->posfilePnpListMonitor;
  m_p->posfilePnpListMonitor = nullptr;
  m_p->blPnpListMonitorStarted = false;
}

// Stops the monitor before deleting it and clears the pointer, after which the other monitor
// methods act as if none had been created. The PnP-list file is separate and goes with
// PnpListMonitorDelete.
void COsUsbImpl::MonitorDelete() {
  if (!m_p || !m_p->posmonitor) return;
  m_p->posmonitor->MonitorStop();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_p->posmonitor);
  delete m_p->posmonitor;
  m_p->posmonitor = nullptr;
}

// The function arrives as a plain pointer and is cast back, so it must really take one void* and
// return EOSSTS. Without a monitor, or with the old kind of PnP list, the callback is not
// registered and the caller is not told.
void COsUsbImpl::MonitorSetConnectionCallback(void* a_pvFunction, void* a_pvArgument) {
  if (m_p->posmonitor && m_p->blMonitorNewPnpList)
    m_p->posmonitor->MonitorNewPnpListSetCallback((EOSSTS(*)(void*))a_pvFunction, a_pvArgument, m_p->posusbOwner);
}

// Returns success even when there is no monitor or its start fails, so callers cannot judge by the
// result whether it runs; only the log tells.
EOSSTS COsUsbImpl::MonitorStart(bool a_blPrint) {
  COsMonitor* posmonitor = m_p->posmonitor;
  if (!posmonitor) {
    OSLOG(OS_LOG_ERROR, "m_posmonitor is NULL...");
    return OS_STS_SUCCESS;
  }
  if (!posmonitor->MonitorStart(a_blPrint)) OSLOG(OS_LOG_DEBUG, "usb>>> MonitorStart failed...");
  // Hands the monitor the last user state kept by MonitorUserChanged, so a login reported earlier
  // is known after a start. Any stored text other than "true" means there is nothing to repeat.
  if (!strcmp(m_p->szMonitorLoggedIn, "true"))
    posmonitor->MonitorUserChanged(m_p->szMonitorLoggedIn, m_p->szMonitorSessionId, m_p->szMonitorUserName);
  return OS_STS_SUCCESS;
}

void COsUsbImpl::MonitorStop() {
  if (m_p->posmonitor) m_p->posmonitor->MonitorStop();
}

COsDeviceList* COsUsbImpl::MonitorGetSnapshot(bool a_blService, bool a_blCache, EOSUSBWIRE a_eosusbwire) {
  return m_p->posmonitor ? m_p->posmonitor->MonitorGetSnapshot(a_blService, a_blCache, a_eosusbwire) : nullptr;
}

const char* COsUsbImpl::MonitorConfigureGet() { return m_p->posmonitor ? m_p->posmonitor->FilterGet() : nullptr; }

EOSSTS COsUsbImpl::MonitorConfigureSet(const char* a_szFilter, const char* a_szPairingId, const char* a_szQuick,
                                       char** a_pszOut, const char* a_szDisplayImage,
                                       const char* a_szDisplayString) {
  if (!m_p->posmonitor) return OS_STS_FAIL;
  return m_p->posmonitor->FilterSet(a_szFilter, a_szPairingId, a_szQuick, a_pszOut, a_szDisplayImage,
                                    a_szDisplayString);
}

char* COsUsbImpl::MonitorConfigureNicsGet() { return m_p->posmonitor ? m_p->posmonitor->NicsGet() : nullptr; }

// The && yields false without a monitor and keeps the call from going through a null pointer; the
// two methods below do the same.
bool COsUsbImpl::MonitorConfigureNicsSet(const char* a_sz1, const char* a_sz2) {
  return m_p->posmonitor && m_p->posmonitor->NicsSet(a_sz1, a_sz2);
}

bool COsUsbImpl::MonitorConfigureNicsRevert(const char* a_sz1, const char* a_sz2) {
  return m_p->posmonitor && m_p->posmonitor->NicsRevert(a_sz1, a_sz2);
}

bool COsUsbImpl::MonitorConfigureNicsScanSsid(const char* a_sz1, const char* a_sz2, COsThread* a_posthread) {
  return m_p->posmonitor && m_p->posmonitor->NicsScanSsid(a_sz1, a_sz2, a_posthread);
}

// Keeps the user state before passing it on, so that MonitorStart can repeat it. Without a monitor
// nothing is kept.
void COsUsbImpl::MonitorUserChanged(const char* a_szActive, const char* a_szUser, const char* a_szText) {
  if (!m_p->posmonitor) return;
  // Stored as exactly "true" or "false", the form MonitorStart compares with; null or "TRUE"
  // becomes "false". The monitor itself gets the caller's texts unchanged.
  COsString::SStrCpy(m_p->szMonitorLoggedIn, sizeof(m_p->szMonitorLoggedIn),
                     a_szActive && !strcmp(a_szActive, "true") ? "true" : "false");
  // A null text is kept as an empty one, so MonitorStart later passes valid strings.
  COsString::SStrCpy(m_p->szMonitorSessionId, sizeof(m_p->szMonitorSessionId), a_szUser ? a_szUser : "");
  COsString::SStrCpy(m_p->szMonitorUserName, sizeof(m_p->szMonitorUserName), a_szText ? a_szText : "");
  m_p->posmonitor->MonitorUserChanged(a_szActive, a_szUser, a_szText);
}
