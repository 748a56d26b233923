// os_cosusb.cpp: COsUsb, the public handle: construction, destruction and the
// forwarders of the lifecycle operations; the transport's process-wide state.
#include "os_cosusb.h"

#include <cstdlib>
#include <new>

#include "os_coslog.h"
#include "os_costime.h"
#include "os_cosusb_impl.h"
#include "os_cosusbpnplist.h"
#include "os_cosusbprobe.h"

// Set by the transport on first use: its DNS resolver with the function that
// deletes it (the resolver's class lives with the discovery code), and the
// buffered driver-information text (malloc'ed).
void* g_pvOsUsbDnsResolver = nullptr;
// Takes the resolver as void*, so cleanup can delete it without knowing its class; it has to be
// set along with the pointer above.
void (*g_pfnOsUsbDnsResolverDelete)(void*) = nullptr;
char* g_szOsUsbDriverInfo = nullptr;

// Both pointers are nulled after release, so a second call finds nothing to delete, and free
// accepts the null text.
void OsUsbCleanupStatic() {
  if (g_pvOsUsbDnsResolver) {
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", g_pvOsUsbDnsResolver);
    if (g_pfnOsUsbDnsResolverDelete) g_pfnOsUsbDnsResolverDelete(g_pvOsUsbDnsResolver);
    g_pvOsUsbDnsResolver = nullptr;
  }
  free(g_szOsUsbDriverInfo);
  g_szOsUsbDriverInfo = nullptr;
}

// m_posusbimpl starts null and is set only once Constructor, and MonitorCreate where the mode
// needs it, have succeeded. A constructor can't return a failure, so a null m_posusbimpl is how
// the object shows it, and the methods below test for it before using the private part.
COsUsb::COsUsb(COsResource* a_posresource, const char* a_szDeviceFileName, const char* a_szDeviceFriendlyName,
               const char* a_szSerialNumber, bool a_blSkipClose,
               EOSUSBMONITORMODE a_eosusbmonitormode, const char* a_szMonitorText1,
               const char* a_szMonitorText2, int (*a_pfnCallback)(const char*, void*),
               const void* a_pvCallbackArgument, bool a_blMonitorFlag1, char* a_szBuffer,
               unsigned long a_ulBufferSize, bool a_blMonitorFlag2)
    : m_posusbimpl(nullptr) {
  // The nothrow form gives null when memory runs out, which joins the failure path below instead
  // of throwing out of the constructor.
  COsUsbImpl* posusbimpl = new (std::nothrow) COsUsbImpl();
  // The order of the tests matters: MonitorCreate runs only when Constructor has succeeded, and
  // not at all in OS_USBMONITORMODE_NONE. Either refusal deletes the new object, so one null test
  // covers all three ways to fail.
  if (posusbimpl && (!posusbimpl->Constructor(this, a_blSkipClose, a_eosusbmonitormode) ||
                     (a_eosusbmonitormode != OS_USBMONITORMODE_NONE &&
                      !posusbimpl->MonitorCreate(a_eosusbmonitormode, a_szMonitorText1, a_szMonitorText2,
                                                 a_pfnCallback, a_pvCallbackArgument, a_blMonitorFlag1, a_szBuffer,
                                                 a_ulBufferSize, a_blMonitorFlag2)))) {
    delete posusbimpl;
    posusbimpl = nullptr;
  }
  if (!posusbimpl) {
    // Logged for a refusal by Constructor or MonitorCreate too, so this text doesn't prove that
    // memory ran out.
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)posusbimpl, (int)sizeof(COsUsbImpl), "COsUsbImpl");
  m_posusbimpl = posusbimpl;
  // A session without a device library keeps its pnp.list entry while it lasts.
  if (a_posresource && a_eosusbmonitormode == OS_USBMONITORMODE_NONE)
    posusbimpl->m_p->posusbpnplist =
        OsUsbPnpListForSession(this, a_posresource, a_szDeviceFileName, a_szDeviceFriendlyName, a_szSerialNumber);
  // Plain device use and a probe client find their devices through a probe.
  if ((a_eosusbmonitormode == OS_USBMONITORMODE_NONE || a_eosusbmonitormode == OS_USBMONITORMODE_PROBE) &&
      !posusbimpl->CreateProbe(posusbimpl->m_p->posusbpnplist, COsUsbProbe::UseNewPnpList(a_szMonitorText1))) {
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)posusbimpl);
    // Without its probe the object is given up whole: m_posusbimpl goes back to null and later
    // calls fail as if it had never been built.
    delete posusbimpl;
    m_posusbimpl = nullptr;
  }
}

COsUsb::~COsUsb() {
  OSLOG(OS_LOG_DEBUG, "In ~COsUsb...");
  if (!m_posusbimpl) return;
  // Close works through the private part, so it has to come before the delete.
  Close(false, "os_cosusb.cpp", __LINE__);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posusbimpl);
  delete m_posusbimpl;
  m_posusbimpl = nullptr;
}

EOSSTS COsUsb::Init(int a_iWires, const char* a_szDeviceList, const char* a_szOptions, COsFile* a_posfileLibrary) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_FAIL;
  return m_posusbimpl->Init(a_iWires, a_szDeviceList, a_szOptions, a_posfileLibrary);
}

EOSSTS COsUsb::OpenAndLock(OsUsbOpen* a_posusbopen, bool a_blLock) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_FAIL;
  return m_posusbimpl->OpenAndLock(a_posusbopen, a_blLock);
}

// Each failed try sleeps 10 ms, so 100 tries add up to 1000 ms of sleep plus the time spent inside
// the calls.
void COsUsb::Close(bool a_blDisconnect, const char* a_szCaller, long a_lLine) {
  if (!m_posusbimpl) return;
  // Another close (an interrupt thread's disconnect) may be running: wait
  // for it, within about a second.
  for (int i = 0; i < 100; i++) {
    // Any answer but OS_STS_SUCCESS counts as still busy and is tried again, whatever its cause.
    if (m_posusbimpl->Close(a_blDisconnect, a_szCaller, a_lLine) == OS_STS_SUCCESS) return;
    COsTime::Sleep(10);
  }
  OSLOG(OS_LOG_ERROR, "Unable to fully close COsUsbImpl, exiting anyways...");
}

EOSSTS COsUsb::DeviceIsReady() {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_FAIL;
  OSLOG(OS_LOG_DEBUG, "usb>>> DeviceIsReady is being set to 1...");
  // An atomic store, so a thread that loads the flag atomically sees it without a lock, along with
  // what this thread wrote before it.
  __atomic_store_n(&m_posusbimpl->m_p->blDeviceReady, true, __ATOMIC_SEQ_CST);
  return OS_STS_SUCCESS;
}

void COsUsb::SetSessionEndFlag() {
  if (!m_posusbimpl) return;
  OSLOG(OS_LOG_DEBUG, "usb>>> set sessionend flag...");
  m_posusbimpl->m_p->blSessionEnd = true;
}

void COsUsb::SetDisconnectWontUnlock(bool a_blWontUnlock) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "usb>>> m_posusbimpl is null...")) return;
  OSLOG(OS_LOG_DEBUG, "usb>>> set disconnectwontunlock...%d", (int)a_blWontUnlock);
  m_posusbimpl->m_p->blDisconnectWontUnlock = a_blWontUnlock;
}

EOSSTS COsUsb::LoadOsUsbOpen(const char* a_szXml, OsUsbOpen* a_posusbopen) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "usb>>> m_posusbimpl is null...")) return OS_STS_FAIL;
  return m_posusbimpl->LoadOsUsbOpen(a_szXml, a_posusbopen);
}

const char* COsUsb::GetWire(OsUsbFind* a_posusbfind) {
  // A printable text rather than null, so the result can go straight into a log line.
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return "???";
  return m_posusbimpl->GetWire(a_posusbfind);
}
