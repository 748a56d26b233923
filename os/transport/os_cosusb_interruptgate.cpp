// os_cosusb_interruptgate.cpp: the interrupt readers' handshake with the
// requests that arm, cancel and stop them, and the callback hand-over.
#include "os_cosusb_interruptgate.h"

#include <chrono>
#include <cstring>

#include "os_coslog.h"

namespace {

constexpr int kWakeRepeatMs = 50;

void InvokeCallback(const OsUsbCallbackEntry& a_entry, int a_iTimeout, unsigned char* a_pu8Data,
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

}  // namespace

EOSSTS OsUsbInterruptArm(OsUsbInterruptGate* a_pgate, unsigned char* a_pu8Data, unsigned long a_ulData) {
  std::unique_lock<std::mutex> lock(a_pgate->mutex);
  if (a_pgate->blEnded) {
    OSLOG(OS_LOG_ERROR, "usb>>> the Interrupt Thread isn't running...");
    return OS_STS_FAIL;
  }
  if (a_pgate->blRunning || a_pgate->blArmed) {
    OSLOG(OS_LOG_ERROR, "usb>>> an interrupt request is already running...");
    return OS_STS_FAIL;
  }
  a_pgate->pu8Data = a_pu8Data;
  a_pgate->ulData = a_ulData;
  a_pgate->blArmed = true;
  const uint64_t u64Taken = a_pgate->u64Taken;
  a_pgate->cv.notify_all();
  // The reader takes the request up or refuses it (it clears blArmed either
  // way), or ends.
  a_pgate->cv.wait(lock, [a_pgate] { return !a_pgate->blArmed || a_pgate->blEnded; });
  if (a_pgate->blEnded || a_pgate->u64Taken == u64Taken) {
    OSLOG(OS_LOG_ERROR, "usb>>> the Interrupt Thread isn't running...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

bool OsUsbInterruptTakeRequest(OsUsbInterruptGate* a_pgate, std::unique_lock<std::mutex>& a_lock) {
  while (!a_pgate->blStop) {
    OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread going to sleep...");
    a_pgate->cv.wait(a_lock, [a_pgate] { return a_pgate->blStop || a_pgate->blArmed; });
    if (a_pgate->blStop) return false;
    a_pgate->blArmed = false;
    OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread waking up...");
    if (a_pgate->pu8Data && a_pgate->ulData) {
      a_pgate->blRunning = true;
      a_pgate->u64Taken++;
      a_pgate->cv.notify_all();
      return true;
    }
    OSLOG(OS_LOG_ERROR, "usb>>> the OsUsbInterrupt structure has invalid data in it...(%d!=%d %p %d)",
          OS_USBPIPE_INTERRUPT, OS_USBPIPE_INTERRUPT, (void*)a_pgate->pu8Data, (int)a_pgate->ulData);
    a_pgate->cv.notify_all();
  }
  return false;
}

bool OsUsbInterruptWaitIdle(OsUsbInterruptGate* a_pgate, std::unique_lock<std::mutex>& a_lock,
                            int a_iMilliseconds) {
  // A count of requests taken up, so that a request armed again at once
  // does not look like the one still running.
  const uint64_t u64Taken = a_pgate->u64Taken;
  const auto idle = [a_pgate, u64Taken] {
    return !a_pgate->blRunning || a_pgate->blEnded || a_pgate->u64Taken != u64Taken;
  };
  if (a_iMilliseconds < 0) {
    a_pgate->cv.wait(a_lock, idle);
    return true;
  }
  return a_pgate->cv.wait_for(a_lock, std::chrono::milliseconds(a_iMilliseconds), idle);
}

void OsUsbInterruptEnd(OsUsbInterruptGate* a_pgate) {
  a_pgate->blRunning = false;
  a_pgate->blEnded = true;
  OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread exiting...");
  a_pgate->cv.notify_all();
}

bool OsUsbInterruptStop(OsUsbInterruptGate* a_pgate, const std::function<void()>& a_fnWake) {
  if (std::this_thread::get_id() == a_pgate->thread.get_id()) return false;
  OSLOG(OS_LOG_DEBUG, "usb>>> kill off the interrupt thread...");
  {
    std::unique_lock<std::mutex> lock(a_pgate->mutex);
    a_pgate->blStop = true;
    // A wake that comes between the reader's last look and its blocking
    // call finds nothing to break: it is repeated until the reader has ended.
    for (;;) {
      a_fnWake();
      a_pgate->cv.notify_all();
      if (a_pgate->cv.wait_for(lock, std::chrono::milliseconds(kWakeRepeatMs), [a_pgate] { return a_pgate->blEnded; }))
        break;
    }
  }
  a_pgate->cv.notify_all();
  if (a_pgate->thread.joinable()) a_pgate->thread.join();
  return true;
}

void OsUsbInterruptDeliver(OsUsbInterruptGate* a_pgate, OsUsbState* a_p, std::unique_lock<std::mutex>& a_lock,
                           int a_iTimeout, unsigned char* a_pu8Data, unsigned long a_ulData, bool a_blFinal) {
  const OsUsbCallbackEntry entry = a_p->aaoscallbackPipe[OS_USBPIPE_INTERRUPT][OS_USBCALLBACK_INTERRUPTDATA];
  // The caller's close stops the reader before it closes the device; a
  // disconnect's close keeps the request, and its final call is made.
  if (!entry.pvFunction || a_pgate->blStop) return;
  a_lock.unlock();
  InvokeCallback(entry, a_iTimeout, a_pu8Data, a_ulData, a_blFinal, a_p->posusbOwner);
  a_lock.lock();
}
