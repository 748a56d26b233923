// os_cosusb_netinterrupt.cpp: the "InterruptThread" of a network scanner: armed
// by the device library (code 6) with its buffer, it reads one message after
// another from the interrupt pipe's socket and hands each to the kind-1
// callback. A lost pipe ends the request with a final callback; the
// connection change is left to the caller's next transfer, so that no
// thread deletes a socket another thread reads.
#include <new>

#include "os_coslog.h"
#include "os_cossocket.h"
#include "os_cosusb_impl.h"
#include "os_cosusb_interruptgate.h"

struct OsUsbNetInterrupt : OsUsbInterruptGate {
  bool blCancel = false;                  // the running request is to end
  COsSocket* possocketReading = nullptr;  // the socket of a read in progress
};

EOSSTS COsUsbImpl::StartNetInterrupt() {
  OsUsbState* p = m_p;
  const uint32_t u32Pipe = p->aosusbpipe[OS_USBPIPE_INTERRUPT].eosusbpipe;
  if (u32Pipe != OS_USBPIPE_INTERRUPT) return OS_STS_SUCCESS;
  if (p->posnetinterrupt) {
    bool blEnded;
    {
      std::lock_guard<std::mutex> guard(p->posnetinterrupt->mutex);
      blEnded = p->posnetinterrupt->blEnded;
    }
    if (!blEnded) return OS_STS_SUCCESS;
    StopNetInterrupt();
  }
  OsUsbNetInterrupt* preader = new (std::nothrow) OsUsbNetInterrupt();
  if (!preader) {
    OSLOG(OS_LOG_ERROR, "event>>> OsMemNew failed...");
    return OS_STS_SUCCESS;
  }
  p->posnetinterrupt = preader;
  preader->thread = std::thread([this] { NetInterruptThread(); });
  return OS_STS_SUCCESS;
}

void COsUsbImpl::StopNetInterrupt() {
  OsUsbNetInterrupt* preader = m_p->posnetinterrupt;
  // The reader itself only lets go of its request (it is not in a read).
  if (!preader || !OsUsbInterruptStop(preader, [preader] {
        if (preader->possocketReading) preader->possocketReading->CancelSelect();
      }))
    return;
  m_p->posnetinterrupt = nullptr;
  delete preader;
}

void COsUsbImpl::CancelNetInterrupt() {
  OsUsbNetInterrupt* preader = m_p->posnetinterrupt;
  if (!preader) return;
  std::unique_lock<std::mutex> lock(preader->mutex);
  if (!preader->blRunning) return;
  preader->blCancel = true;
  if (preader->possocketReading) preader->possocketReading->CancelSelect();
  OsUsbInterruptWaitIdle(preader, lock, -1);
}

EOSSTS COsUsbImpl::ArmNetInterrupt(unsigned char* a_pu8Data, unsigned long a_ulData) {
  OsUsbNetInterrupt* preader = m_p->posnetinterrupt;
  if (!preader) {
    OSLOG(OS_LOG_ERROR, "usb>>> the Interrupt Thread isn't running...");
    return OS_STS_FAIL;
  }
  return OsUsbInterruptArm(preader, a_pu8Data, a_ulData);
}

void COsUsbImpl::NetInterruptThread() {
  OsUsbState* p = m_p;
  OsUsbNetInterrupt* preader = p->posnetinterrupt;
  OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread launched...");
  std::unique_lock<std::mutex> lock(preader->mutex);
  while (OsUsbInterruptTakeRequest(preader, lock)) {
    preader->blCancel = false;
    bool blFailed = false;
    while (!preader->blStop && !preader->blCancel) {
      // The socket is read outside the lock; FreeSockets stops this thread
      // before it deletes the socket.
      COsSocket* possocket = p->posusbinfo ? p->posusbinfo->apossocket[OS_USBPIPE_INTERRUPT] : nullptr;
      if (!possocket) {
        OSLOG(OS_LOG_ERROR, "apossocket[OS_USBPIPE_CONTROL] is null...");
        blFailed = true;
        break;
      }
      preader->possocketReading = possocket;
      unsigned char* pu8Data = preader->pu8Data;
      const unsigned long ulData = preader->ulData;
      const unsigned uTimeout = (unsigned)p->aiTimeout[OS_USBPIPE_INTERRUPT];
      const uint64_t u64Chunk = p->u64MaxChunk ? p->u64MaxChunk : 0x100000;
      lock.unlock();
      size_t sizetGot = 0;
      OsUsbNetReadAheadSource readahead = {{OsUsbNetSocketRead, possocket},
                                           &p->aosnetreadahead[OS_USBPIPE_INTERRUPT]};
      const OsUsbNetSource source = {OsUsbNetReadAheadRead, &readahead};
      const EOSSTS eossts = OsUsbNetReadInterrupt(source, u64Chunk, pu8Data, ulData, uTimeout, &sizetGot);
      lock.lock();
      preader->possocketReading = nullptr;
      if (preader->blStop || preader->blCancel) break;
      // No message within the time-out is no failure: read on.
      if (eossts == OS_STS_TIMEOUT) continue;
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "usb>>> error...%d", (int)eossts);
        OsUsbNetReadAheadDrop(&p->aosnetreadahead[OS_USBPIPE_INTERRUPT]);
        blFailed = true;
        break;
      }
      OsUsbInterruptDeliver(preader, p, lock, (int)uTimeout, pu8Data, sizetGot, false);
    }
    if (preader->blCancel) OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread canceled...");
    preader->blRunning = false;
    preader->blCancel = false;
    preader->cv.notify_all();
    if (blFailed) {
      OsUsbInterruptDeliver(preader, p, lock, 0, nullptr, 0, true);
      break;
    }
  }
  if (preader->blStop) OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread being asked to stop...");
  OsUsbInterruptEnd(preader);
}
