// os_cosusb_pnp.cpp: hot-plug events of the USB library for the open device,
// and the connection state they change: a removed scanner is closed for a
// reconnect and reported (kind-2 callback, 2); when a scanner of the same
// vendor and product comes back, under whatever device id the bus gives it
// now, it is opened again and reported (1). A running interrupt request
// survives the outage (its reader waits) and keeps the device lock.
#include <cstring>
#include <initializer_list>

#include "os_coslog.h"
#include "os_copenusb.h"
#include "os_cosusb_impl.h"

namespace {

typedef int32_t (*PfnSetEventCallback)(uint64_t, int32_t, OpenUsbEventCallback, void*);

// The library's events, on its own thread.
void OsUsbPnpEventFriend(uint64_t /*a_u64Handle*/, uint64_t a_u64DevId, int32_t a_i32Event, void* a_pvArg) {
  COsUsbImpl* posusbimpl = (COsUsbImpl*)a_pvArg;
  if (posusbimpl && posusbimpl->m_p) posusbimpl->PnpEvent(a_u64DevId, a_i32Event);
}

}  // namespace

void COsUsbImpl::RegisterPnpEvents(bool a_blOn) {
  COpenUsb* po = m_p->posopenusb;
  PfnSetEventCallback pfn = po ? (PfnSetEventCallback)po->Function("openusb_set_event_callback") : nullptr;
  if (!pfn) return;
  for (int32_t i32Event : {0, 1})
    if (pfn(po->Handle(), i32Event, a_blOn ? OsUsbPnpEventFriend : nullptr, a_blOn ? this : nullptr) != 0)
      OSLOG(OS_LOG_ERROR, "Unable to set event callback: %d:%s", i32Event, "");
}

void COsUsbImpl::InvokeConnectionChanged(EOSUSBCONNECTION a_eosusbconnection) {
  const OsUsbCallbackEntry entry = m_p->aoscallbackDevice[OS_USBCALLBACK_CONNECTIONCHANGED];
  if (!entry.pvFunction || __atomic_load_n(&m_p->blClosing, __ATOMIC_SEQ_CST) || m_p->blSessionEnd) return;
  OsUsbCallback osusbcallback;
  memset(&osusbcallback, 0, sizeof(osusbcallback));
  osusbcallback.u64Size = sizeof(OsUsbCallback);
  osusbcallback.eosusbcallback = OS_USBCALLBACK_CONNECTIONCHANGED;
  osusbcallback.pvArgument = entry.pvArgument;
  osusbcallback.eosusbconnection = a_eosusbconnection;
  osusbcallback.posusb = m_p->posusbOwner;
  OSLOG(OS_LOG_DEBUG, "usb>>> InvokeCallback begin (%d %d)", 13, 2);
  const EOSSTS eossts = ((EOSSTS(*)(void*))entry.pvFunction)(&osusbcallback);
  OSLOG(OS_LOG_DEBUG, "usb>>> InvokeCallback end   (%d %d) returned=%d", 13, 2, (int)eossts);
  if (eossts != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "!!! OS_USBCALLBACK_CONNECTIONCHANGED callback failed...%d", (int)eossts);
}

EOSSTS COsUsbImpl::OsUsbSetConnection(EOSUSBCONNECTION a_eosusbconnection, bool a_blForce, bool a_blKeepLock,
                                      bool a_blLocked) {
  OsUsbState* p = m_p;
  OSLOG(OS_LOG_DEBUG, "OsUsbSetConnection: %d %d %d", (int)a_eosusbconnection, (int)a_blForce, (int)a_blLocked);
  if (!p->posusbinfo) {
    OSLOG(OS_LOG_ERROR, "OsUsbSetConnection: m_posusbinfo is NULL...");
    return OS_STS_FAIL;
  }
  if (IsNetwork()) {
    if (__atomic_load_n(&p->blClosing, __ATOMIC_SEQ_CST)) {
      OSLOG(OS_LOG_DEBUG, "OsUsbSetConnection: m_vblIsClosing is true, so skip connection changes...");
      return OS_STS_SUCCESS;
    }
    if (p->blDisableSetConnection) {
      OSLOG(OS_LOG_DEBUG, "OsUsbSetConnection: m_blDisableOsUsbSetConnection is true, so skip connection changes...");
      return OS_STS_SUCCESS;
    }
    std::lock_guard<std::recursive_mutex> guard(*p->pmutexConnection);
    return NetSetConnection(a_eosusbconnection, a_blForce, a_blKeepLock);
  }
  const bool blConnected = p->eosusbconnection == OS_USBCONNECTION_CONNECTED;
  const bool blReading = InterruptRunning();
  if (a_eosusbconnection == OS_USBCONNECTION_NOTCONNECTED) {
    if (!blConnected) return OS_STS_SUCCESS;
    OSLOG(OS_LOG_ERROR, "!!! Device has been removed...");
    Close(true, "OsUsbSetConnection", __LINE__);
    // The interrupt request waits for the device with its lock.
    if (!blReading) DeviceUnlock(true, false);
    p->blLockKeptOffline = blReading && IsDeviceLocked() > 0;
    InvokeConnectionChanged(OS_USBCONNECTION_NOTCONNECTED);
    return OS_STS_SUCCESS;
  }
  if (blConnected) {
    InvokeConnectionChanged(OS_USBCONNECTION_STILLCONNECTED);
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ERROR, "!!! Device has been added...");
  // The handle of the removed device is gone with it; the open is repeated
  // from the stored description, the device lock taken again.
  ReleaseDeadHandle();
  EOSSTS eossts = OS_STS_BUSY;
  for (int iWaited = 0; eossts == OS_STS_BUSY && iWaited <= 5000; iWaited += 100) {
    eossts = OpenAndDeviceLock(nullptr);
    if (eossts == OS_STS_BUSY) g_pfnOsUsbSleep(100);
  }
  const bool blKept = p->blLockKeptOffline;
  p->blLockKeptOffline = false;
  if (eossts != OS_STS_SUCCESS) {
    DeviceUnlock(true, false);
    p->eosusbconnection = OS_USBCONNECTION_NOTCONNECTED;
    return eossts;
  }
  // The lock kept through the outage counts once.
  if (blKept) DeviceUnlock(false, false);
  InvokeConnectionChanged(OS_USBCONNECTION_CONNECTED);
  return OS_STS_SUCCESS;
}

namespace {

typedef int32_t (*PfnParseDevice)(uint64_t, uint64_t, uint8_t*, uint16_t, usb_device_desc*);

constexpr int kDescriptorTries = 300;

}  // namespace

void COsUsbImpl::PnpEvent(uint64_t a_u64DevId, int32_t a_i32Event) {
  OsUsbState* p = m_p;
  COpenUsb* po = p->posopenusb;
  if (!po) return;
  OSLOG(OS_LOG_DEBUG, "USB Event (%s) Received for Dev Id %d", a_i32Event == 0 ? "USB_ATTACH" : "USB_REMOVE",
        (int)a_u64DevId);
  if (!p->posusbinfo || !p->lIsOpen) return;
  OsUsbInfo* pinfo = p->posusbinfo;
  const bool blOnline = pinfo->osusbfind.eosusbconnection == OS_USBCONNECTION_CONNECTED;
  if (a_i32Event == 1) {
    if (a_u64DevId != pinfo->u64DeviceId || !blOnline) return;
    OSLOG(OS_LOG_ERROR, "!!! Device has been removed...%d", (int)a_u64DevId);
    OsUsbSetConnection(OS_USBCONNECTION_NOTCONNECTED);
    return;
  }
  if (a_i32Event != 0) {
    OSLOG(OS_LOG_ERROR, "Unhandled USB Event: %d", (int)a_i32Event);
    return;
  }
  // A device just attached may not answer at once.
  PfnParseDevice pfnDevice = (PfnParseDevice)po->Function("openusb_parse_device_desc");
  usb_device_desc dd{};
  int32_t i32 = -1;
  for (int i = 0; pfnDevice && i < kDescriptorTries; i++) {
    if ((i32 = pfnDevice(po->Handle(), a_u64DevId, nullptr, 0, &dd)) == 0) break;
    OSLOG(OS_LOG_DEBUG, "usb>>> Unable to Get Device Descriptor on USB_ATTACH (will retry): %d", i32);
    g_pfnOsUsbSleep(100);
  }
  if (i32 != 0 || !dd.idVendor || !dd.idProduct || dd.idVendor != pinfo->osusbfind.lVid ||
      dd.idProduct != pinfo->osusbfind.lPid)
    return;
  // The bus numbers a re-plugged device anew.
  pinfo->u64DeviceId = a_u64DevId;
  if (blOnline) return;
  OSLOG(OS_LOG_ERROR, "!!! Device has been added...%d", (int)a_u64DevId);
  OsUsbSetConnection(OS_USBCONNECTION_CONNECTED);
}
