// os_cosusb_interrupt.cpp: the USB interrupt reader, one thread per open
// device with an interrupt pipe: armed by the device library (code 6) with
// its buffer, it reads packets and hands each to the registered kind-1
// callback until it is cancelled (code 12), fails or the device closes.
#include <cstring>
#include <new>

#include "os_coslog.h"
#include "os_copenusb.h"
#include "os_cosusb_impl.h"
#include "os_cosusb_interruptgate.h"

struct OsUsbInterruptReader : OsUsbInterruptGate {
  openusb_intr_request request{};
};

namespace {

typedef int32_t (*PfnRequest)(openusb_request_handle*);
constexpr int kCancelWaitMs = 5000;

}  // namespace

EOSSTS COsUsbImpl::StartInterruptReader() {
  OsUsbState* p = m_p;
  const uint32_t u32Pipe = p->aosusbpipe[OS_USBPIPE_INTERRUPT].eosusbpipe;
  OSLOG(OS_LOG_DEBUG, "event>>> InterruptThread started if: %d == %d Or %d", (int)u32Pipe, OS_USBPIPE_INTERRUPT,
        OS_USBPIPE_BULKINTERRUPT);
  if (p->posinterrupt || (u32Pipe != OS_USBPIPE_INTERRUPT && u32Pipe != OS_USBPIPE_BULKINTERRUPT))
    return OS_STS_SUCCESS;
  OsUsbInterruptReader* preader = new (std::nothrow) OsUsbInterruptReader();
  if (!preader) {
    OSLOG(OS_LOG_ERROR, "event>>> OsMemNew failed...");
    return OS_STS_SUCCESS;
  }
  p->posinterrupt = preader;
  preader->thread = std::thread([this] { InterruptThread(); });
  return OS_STS_SUCCESS;
}

void COsUsbImpl::StopInterruptReader() {
  OsUsbInterruptReader* preader = m_p->posinterrupt;
  if (!preader || !OsUsbInterruptStop(preader, [this] { CancelPipe(OS_USBPIPE_INTERRUPT); })) return;
  m_p->posinterrupt = nullptr;
  delete preader;
}

EOSSTS COsUsbImpl::ArmInterrupt(unsigned char* a_pu8Data, unsigned long a_ulData) {
  OsUsbInterruptReader* preader = m_p->posinterrupt;
  if (!preader) {
    OSLOG(OS_LOG_ERROR, "usb>>> the Interrupt Thread wasn't created...");
    return OS_STS_FAIL;
  }
  return OsUsbInterruptArm(preader, a_pu8Data, a_ulData);
}

EOSSTS COsUsbImpl::CancelInterrupt() {
  OsUsbInterruptReader* preader = m_p->posinterrupt;
  if (!preader || !m_p->posusbinfo) {
    OSLOG(OS_LOG_DEBUG, "no device to cancel...");
    return OS_STS_SUCCESS;
  }
  std::unique_lock<std::mutex> lock(preader->mutex);
  if (!m_p->posusbinfo->aosusbrequest[OS_USBPIPE_INTERRUPT].u64DeviceHandle) {
    OSLOG(OS_LOG_DEBUG, "no device to cancel...");
    return OS_STS_SUCCESS;
  }
  CancelPipe(OS_USBPIPE_INTERRUPT);
  OSLOG(OS_LOG_PROTOCOL, "usb>>> waiting for the interrupt to cancel");
  if (!OsUsbInterruptWaitIdle(preader, lock, kCancelWaitMs))
    OSLOG(OS_LOG_PROTOCOL, "usb>>> timed out waiting for the interrupt to cancel");
  return OS_STS_SUCCESS;
}

void COsUsbImpl::InterruptThread() {
  OsUsbState* p = m_p;
  OsUsbInterruptReader* preader = p->posinterrupt;
  OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread launched...");
  PfnRequest pfnWait = p->posopenusb ? (PfnRequest)p->posopenusb->Function("openusb_xfer_wait") : nullptr;
  openusb_request_handle& handle = p->posusbinfo->aosusbrequest[OS_USBPIPE_INTERRUPT];
  std::unique_lock<std::mutex> lock(preader->mutex);
  while (OsUsbInterruptTakeRequest(preader, lock)) {
    __atomic_store_n(&p->posusbinfo->au8Cancel[OS_USBPIPE_INTERRUPT], 0, __ATOMIC_SEQ_CST);
    bool blFailed = false;
    while (!preader->blStop) {
      unsigned char* pu8Data = preader->pu8Data;
      const unsigned long ulData = preader->ulData;
      memset(pu8Data, 0, ulData);
      // The request is filled under the reader's lock: a cancel reads it.
      const bool blCancel = __atomic_load_n(&p->posusbinfo->au8Cancel[OS_USBPIPE_INTERRUPT], __ATOMIC_SEQ_CST);
      if (!blCancel) {
        preader->request = openusb_intr_request{};
        preader->request.payload = pu8Data;
        preader->request.length = ulData < 8 ? (uint32_t)ulData : 8;
        preader->request.timeout = 0xFFFFFFFF;
        handle = openusb_request_handle{};
        handle.u64DeviceHandle = p->u64UsbDeviceHandle;
        handle.u8Interface = p->osusbopen.u8Interface;
        handle.u8Endpoint = (uint8_t)(p->posusbinfo->au32Endpoint[OS_USBPIPE_INTERRUPT] | 0x80);
        handle.u32Type = kOpenUsbTransferInterrupt;
        handle.pvRequest = &preader->request;
      }
      lock.unlock();
      int32_t i32 = kOpenUsbCancelled;
      if (blCancel)
        OSLOG(OS_LOG_DEBUG, "usb>>> cancel request detected before openusb_xfer_wait call...");
      else
        i32 = pfnWait ? pfnWait(&handle) : -1;
      lock.lock();
      if (i32 == kOpenUsbCancelled) {
        OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread canceled...");
        preader->blRunning = false;
        __atomic_store_n(&p->posusbinfo->au8Cancel[OS_USBPIPE_INTERRUPT], 0, __ATOMIC_SEQ_CST);
        preader->cv.notify_all();
        break;
      }
      if (i32 != 0) {
        OSLOG(OS_LOG_ERROR, "usb>>> InterruptThread unknown error...%d: %s", i32, "");
        blFailed = true;
        break;
      }
      OsUsbInterruptDeliver(p, lock, p->aiTimeout[OS_USBPIPE_INTERRUPT], pu8Data,
                            preader->request.result.transferred_bytes, false);
    }
    if (blFailed) {
      preader->blRunning = false;
      OsUsbInterruptDeliver(p, lock, 0, nullptr, 0, true);
      break;
    }
  }
  OsUsbInterruptEnd(preader);
}
