// os_cosusb_interrupt.cpp: the USB interrupt reader, one thread per open
// device with an interrupt pipe: armed by the device library (code 6) with
// its buffer, it reads packets (with interrupt requests, or bulk requests
// when the pipe's data come over a bulk endpoint) and hands each to the
// registered kind-1 callback until it is cancelled (code 12), fails or the
// device closes. When the device goes away the request is kept: the
// callback gets one final call, and reading goes on once the device is open
// again (under its new handle) and the library has called DeviceIsReady.
#include <chrono>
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
constexpr int kOfflineStepMs = 500;
constexpr int kCancelStepMs = 50;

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
  if (!RequestSlotDevice(OS_USBPIPE_INTERRUPT)) {
    OSLOG(OS_LOG_DEBUG, "no device to cancel...");
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_PROTOCOL, "usb>>> waiting for the interrupt to cancel");
  // The abort is repeated while the reader runs: one that comes before its
  // request is submitted finds nothing to abort (a reader waiting for the
  // device sees the cancel flag at once).
  bool blIdle = false;
  for (int iWaited = 0; !blIdle && iWaited < kCancelWaitMs; iWaited += kCancelStepMs) {
    CancelPipe(OS_USBPIPE_INTERRUPT);
    preader->cv.notify_all();
    blIdle = OsUsbInterruptWaitIdle(preader, lock, kCancelStepMs);
  }
  if (!blIdle) OSLOG(OS_LOG_PROTOCOL, "usb>>> timed out waiting for the interrupt to cancel");
  return OS_STS_SUCCESS;
}

bool COsUsbImpl::InterruptRunning() {
  OsUsbInterruptReader* preader = m_p->posinterrupt;
  if (!preader) return false;
  std::lock_guard<std::mutex> guard(preader->mutex);
  return preader->blRunning && !preader->blEnded;
}

namespace {

enum EReadEnd { READ_DATA, READ_OFFLINE, READ_CANCEL, READ_ERROR };

bool CancelSet(OsUsbState* a_p) {
  return __atomic_load_n(&a_p->posusbinfo->au8Cancel[OS_USBPIPE_INTERRUPT], __ATOMIC_SEQ_CST) != 0;
}

// One read of the armed request, the reader's lock let go meanwhile.
EReadEnd ReadOnce(COsUsbImpl* a_pimpl, OsUsbInterruptReader* a_preader, std::unique_lock<std::mutex>& a_lock,
                         uint64_t a_u64Dev, unsigned long* a_pulGot, int32_t* a_pi32) {
  OsUsbState* p = a_pimpl->m_p;
  unsigned char* pu8Data = a_preader->pu8Data;
  const unsigned long ulData = a_preader->ulData;
  memset(pu8Data, 0, ulData);
  const unsigned long ulAsk = ulData < 8 ? ulData : 8;
  if (p->aosusbpipe[OS_USBPIPE_INTERRUPT].u32Flags & OS_USBPIPEFLAGS_BULKINTERRUPT) {
    a_lock.unlock();
    const EOSSTS eossts = a_pimpl->BulkIOControl(OS_USBPIPE_INTERRUPT, pu8Data, ulAsk, a_pulGot, 0);
    a_lock.lock();
    *a_pi32 = (int32_t)eossts;
    if (eossts == OS_STS_SUCCESS) return READ_DATA;
    if (eossts == OS_STS_CANCEL) return CancelSet(p) ? READ_CANCEL : READ_OFFLINE;
    return eossts == OS_STS_DISCONNECTED ? READ_OFFLINE : READ_ERROR;
  }
  // The request is the reader's own until its slot is filled (under the
  // slot's lock, which a cancel takes to abort it).
  a_preader->request = openusb_intr_request{};
  a_preader->request.payload = pu8Data;
  a_preader->request.length = (uint32_t)ulAsk;
  a_preader->request.timeout = 0xFFFFFFFF;
  openusb_request_handle handle{};
  handle.u64DeviceHandle = a_u64Dev;
  handle.u8Interface = p->osusbopen.u8Interface;
  handle.u8Endpoint = (uint8_t)(p->posusbinfo->au32Endpoint[OS_USBPIPE_INTERRUPT] | 0x80);
  handle.u32Type = kOpenUsbTransferInterrupt;
  handle.pvRequest = &a_preader->request;
  if (!a_pimpl->FillRequestSlot(OS_USBPIPE_INTERRUPT, handle, nullptr, nullptr)) {
    OSLOG(OS_LOG_DEBUG, "usb>>> cancel request detected before openusb_xfer_wait call...");
    return READ_CANCEL;
  }
  PfnRequest pfnWait = p->posopenusb ? (PfnRequest)p->posopenusb->Function("openusb_xfer_wait") : nullptr;
  a_lock.unlock();
  // The slot stays filled while the read waits: a cancel aborts it there
  // (one that came before the wait began is repeated by the cancel).
  int32_t i32 = pfnWait ? pfnWait(&p->posusbinfo->aosusbrequest[OS_USBPIPE_INTERRUPT]) : -1;
  a_pimpl->ClearRequestSlot(OS_USBPIPE_INTERRUPT);
  a_lock.lock();
  if (i32 == 0) i32 = a_preader->request.result.status;
  *a_pi32 = i32;
  *a_pulGot = a_preader->request.result.transferred_bytes;
  if (i32 == 0) return READ_DATA;
  // An abort nobody asked for is the disconnect's.
  if (i32 == kOpenUsbCancelled) return CancelSet(p) ? READ_CANCEL : READ_OFFLINE;
  return i32 == kOpenUsbNoDevice ? READ_OFFLINE : READ_ERROR;
}

}  // namespace

bool COsUsbImpl::InterruptOffline(OsUsbInterruptReader* a_preader, std::unique_lock<std::mutex>& a_lock,
                                  uint64_t* a_pu64Dev) {
  OsUsbState* p = m_p;
  OSLOG(OS_LOG_ERROR, "usb>>> InterruptThread offline...");
  // The library learns that no packet comes until the device is back.
  OsUsbInterruptDeliver(a_preader, p, a_lock, 0, nullptr, 0, true);
  // A disconnect's close runs meanwhile and keeps the request; only the
  // caller's close (which stops the reader) or a cancel ends the wait.
  while (!a_preader->blStop) {
    if (CancelSet(p)) {
      __atomic_store_n(&p->posusbinfo->au8Cancel[OS_USBPIPE_INTERRUPT], 0, __ATOMIC_SEQ_CST);
      OSLOG(OS_LOG_ERROR, "usb>>> InterruptThread canceled while offline...");
      return false;
    }
    const uint64_t u64Dev = __atomic_load_n(&p->u64UsbDeviceHandle, __ATOMIC_SEQ_CST);
    if (u64Dev && u64Dev != *a_pu64Dev && __atomic_load_n(&p->blDeviceReady, __ATOMIC_SEQ_CST)) {
      OSLOG(OS_LOG_ERROR, "usb>>> InterruptThread online again...");
      *a_pu64Dev = u64Dev;
      return true;
    }
    a_preader->cv.wait_for(a_lock, std::chrono::milliseconds(kOfflineStepMs));
  }
  OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread being asked to stop...");
  return false;
}

void COsUsbImpl::InterruptThread() {
  OsUsbState* p = m_p;
  OsUsbInterruptReader* preader = p->posinterrupt;
  OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread launched...");
  std::unique_lock<std::mutex> lock(preader->mutex);
  while (OsUsbInterruptTakeRequest(preader, lock)) {
    __atomic_store_n(&p->posusbinfo->au8Cancel[OS_USBPIPE_INTERRUPT], 0, __ATOMIC_SEQ_CST);
    uint64_t u64Dev = __atomic_load_n(&p->u64UsbDeviceHandle, __ATOMIC_SEQ_CST);
    bool blFailed = false;
    while (!preader->blStop) {
      unsigned long ulGot = 0;
      int32_t i32 = 0;
      const EReadEnd eend = ReadOnce(this, preader, lock, u64Dev, &ulGot, &i32);
      if (eend == READ_DATA) {
        OsUsbInterruptDeliver(preader, p, lock, p->aiTimeout[OS_USBPIPE_INTERRUPT], preader->pu8Data, ulGot,
                              false);
        continue;
      }
      if (eend == READ_OFFLINE && !preader->blStop && InterruptOffline(preader, lock, &u64Dev)) continue;
      if (eend == READ_CANCEL) {
        OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread canceled...");
        __atomic_store_n(&p->posusbinfo->au8Cancel[OS_USBPIPE_INTERRUPT], 0, __ATOMIC_SEQ_CST);
      }
      if (eend == READ_ERROR) {
        OSLOG(OS_LOG_ERROR, "usb>>> InterruptThread unknown error...%d: %s", i32, "");
        blFailed = true;
      }
      break;
    }
    preader->blRunning = false;
    preader->cv.notify_all();
    if (blFailed) {
      OsUsbInterruptDeliver(preader, p, lock, 0, nullptr, 0, true);
      break;
    }
  }
  OsUsbInterruptEnd(preader);
}
