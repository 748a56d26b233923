// os_cosusb_interrupt.cpp: the USB interrupt reader, one thread per open
// device with an interrupt pipe: armed by the device library (code 6) with
// its buffer, it reads packets and hands each to the registered kind-1
// callback until it is cancelled (code 12), fails or the device closes.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "os_coslog.h"
#include "os_copenusb.h"
#include "os_cosusb_impl.h"

struct OsUsbInterruptReader {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable cv;
  bool blArmed = false;    // a request waits for the reader
  bool blRunning = false;  // the reader reads for the current request
  bool blActive = false;   // the reader is not waiting to be armed
  bool blStop = false;
  bool blEnded = false;
  bool blCancelled = false;  // the cancelled read has ended
  unsigned char* pu8Data = nullptr;
  unsigned long ulData = 0;
  openusb_intr_request request{};
};

namespace {

typedef int32_t (*PfnRequest)(openusb_request_handle*);
constexpr int kCancelWaitMs = 5000;

}  // namespace

void OsUsbInvokeInterruptCallback(const OsUsbCallbackEntry& a_entry, int a_iTimeout, unsigned char* a_pu8Data,
                                  unsigned long a_ulData, bool a_blFinal, COsUsb* a_posusb) {
  OsUsbCallback osusbcallback;
  memset(&osusbcallback, 0, sizeof(osusbcallback));
  osusbcallback.u64Size = sizeof(OsUsbCallback);
  osusbcallback.eosusbpipe = OS_USBPIPE_INTERRUPT;
  osusbcallback.eosusbcallback = OS_USBCALLBACK_INTERRUPTDATA;
  osusbcallback.pvArgument = a_entry.pvArgument;
  osusbcallback.u32Timeout = a_blFinal ? 0 : (uint32_t)a_iTimeout;
  osusbcallback.u32Final = a_blFinal ? 1 : 0;
  osusbcallback.pvData = a_blFinal ? nullptr : a_pu8Data;
  osusbcallback.u64Data = a_blFinal ? 0 : a_ulData;
  osusbcallback.posusb = a_posusb;
  OSLOG(OS_LOG_DEBUG, "usb>>> InvokeCallback begin (%d %d)", OS_USBPIPE_INTERRUPT, 1);
  const EOSSTS eossts = ((EOSSTS(*)(void*))a_entry.pvFunction)(&osusbcallback);
  OSLOG(OS_LOG_DEBUG, "usb>>> InvokeCallback end   (%d %d) returned=%d", OS_USBPIPE_INTERRUPT, 1, (int)eossts);
}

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
  if (!preader) return;
  OSLOG(OS_LOG_DEBUG, "usb>>> kill off the interrupt thread...");
  {
    std::lock_guard<std::mutex> guard(preader->mutex);
    preader->blStop = true;
    CancelPipe(OS_USBPIPE_INTERRUPT);
  }
  preader->cv.notify_all();
  if (preader->thread.joinable()) preader->thread.join();
  m_p->posinterrupt = nullptr;
  delete preader;
}

EOSSTS COsUsbImpl::ArmInterrupt(unsigned char* a_pu8Data, unsigned long a_ulData) {
  OsUsbInterruptReader* preader = m_p->posinterrupt;
  if (!preader) {
    OSLOG(OS_LOG_ERROR, "usb>>> the Interrupt Thread wasn't created...");
    return OS_STS_FAIL;
  }
  std::unique_lock<std::mutex> lock(preader->mutex);
  if (preader->blEnded) {
    OSLOG(OS_LOG_ERROR, "usb>>> the Interrupt Thread isn't running...");
    return OS_STS_FAIL;
  }
  if (preader->blActive || preader->blArmed) {
    OSLOG(OS_LOG_ERROR, "usb>>> an interrupt request is already running...");
    return OS_STS_FAIL;
  }
  preader->pu8Data = a_pu8Data;
  preader->ulData = a_ulData;
  preader->blArmed = true;
  preader->cv.notify_all();
  // Waits on the reader's answer (no polling).
  preader->cv.wait(lock, [preader] { return preader->blRunning || preader->blEnded || !preader->blArmed; });
  if (preader->blEnded) {
    OSLOG(OS_LOG_ERROR, "usb>>> the Interrupt Thread isn't running...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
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
  preader->blCancelled = false;
  CancelPipe(OS_USBPIPE_INTERRUPT);
  OSLOG(OS_LOG_PROTOCOL, "usb>>> waiting for the interrupt to cancel");
  if (!preader->cv.wait_for(lock, std::chrono::milliseconds(kCancelWaitMs),
                            [preader] { return preader->blCancelled || preader->blEnded || !preader->blRunning; }))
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
  while (!preader->blStop) {
    OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread going to sleep...");
    preader->blActive = false;
    preader->cv.wait(lock, [preader] { return preader->blStop || preader->blArmed; });
    if (preader->blStop) break;
    preader->blActive = true;
    preader->blArmed = false;
    OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread waking up...");
    if (!preader->pu8Data || !preader->ulData) {
      OSLOG(OS_LOG_ERROR, "usb>>> the OsUsbInterrupt structure has invalid data in it...(%d!=%d %p %d)",
            OS_USBPIPE_INTERRUPT, OS_USBPIPE_INTERRUPT, (void*)preader->pu8Data, (int)preader->ulData);
      preader->cv.notify_all();
      continue;
    }
    __atomic_store_n(&p->posusbinfo->au8Cancel[OS_USBPIPE_INTERRUPT], 0, __ATOMIC_SEQ_CST);
    preader->blRunning = true;
    preader->cv.notify_all();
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
        preader->blCancelled = true;
        __atomic_store_n(&p->posusbinfo->au8Cancel[OS_USBPIPE_INTERRUPT], 0, __ATOMIC_SEQ_CST);
        preader->cv.notify_all();
        break;
      }
      if (i32 != 0) {
        OSLOG(OS_LOG_ERROR, "usb>>> InterruptThread unknown error...%d: %s", i32, "");
        blFailed = true;
        break;
      }
      const unsigned long ulGot = preader->request.result.transferred_bytes;
      const OsUsbCallbackEntry entry = p->aaoscallbackPipe[OS_USBPIPE_INTERRUPT][OS_USBCALLBACK_INTERRUPTDATA];
      if (entry.pvFunction && !p->blClosing) {
        lock.unlock();
        OsUsbInvokeInterruptCallback(entry, p->aiTimeout[OS_USBPIPE_INTERRUPT], pu8Data, ulGot, false, p->posusbOwner);
        lock.lock();
      }
    }
    if (blFailed) {
      preader->blRunning = false;
      const OsUsbCallbackEntry entry = p->aaoscallbackPipe[OS_USBPIPE_INTERRUPT][OS_USBCALLBACK_INTERRUPTDATA];
      if (entry.pvFunction && !p->blClosing) {
        lock.unlock();
        OsUsbInvokeInterruptCallback(entry, 0, nullptr, 0, true, p->posusbOwner);
        lock.lock();
      }
      break;
    }
  }
  preader->blActive = false;
  preader->blRunning = false;
  preader->blEnded = true;
  OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread exiting...");
  preader->cv.notify_all();
}
