// os_cosusb_pnp.cpp: hot-plug events of the USB library for the open device,
// and the connection state they change: a removed scanner is closed for a
// reconnect and reported (kind-2 callback, 2); when it comes back it is opened
// again and reported (1).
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
  if (!entry.pvFunction || m_p->blClosing || m_p->blSessionEnd) return;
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
    if (p->blClosing) {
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
  if (a_eosusbconnection == OS_USBCONNECTION_NOTCONNECTED) {
    if (!blConnected) return OS_STS_SUCCESS;
    OSLOG(OS_LOG_ERROR, "!!! Device has been removed...");
    StopInterruptReader();
    Close(true, "OsUsbSetConnection", __LINE__);
    DeviceUnlock(true, false);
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
  CloseUsbDevice();
  EOSSTS eossts = OS_STS_BUSY;
  for (int iWaited = 0; eossts == OS_STS_BUSY && iWaited <= 5000; iWaited += 100) {
    eossts = OpenAndDeviceLock(nullptr);
    if (eossts == OS_STS_BUSY) g_pfnOsUsbSleep(100);
  }
  if (eossts != OS_STS_SUCCESS) {
    DeviceUnlock(true, false);
    p->eosusbconnection = OS_USBCONNECTION_NOTCONNECTED;
    return eossts;
  }
  InvokeConnectionChanged(OS_USBCONNECTION_CONNECTED);
  return OS_STS_SUCCESS;
}

void COsUsbImpl::PnpEvent(uint64_t a_u64DevId, int32_t a_i32Event) {
  OsUsbState* p = m_p;
  if (!p->posusbinfo || !p->lIsOpen || a_u64DevId != p->posusbinfo->u64DeviceId) return;
  OSLOG(OS_LOG_DEBUG, "usb>>> PnpEvent...%llu %d", (unsigned long long)a_u64DevId, a_i32Event);
  OsUsbSetConnection(a_i32Event == 1 ? OS_USBCONNECTION_NOTCONNECTED : OS_USBCONNECTION_CONNECTED);
}
