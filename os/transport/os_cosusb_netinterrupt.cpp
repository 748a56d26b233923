// os_cosusb_netinterrupt.cpp: the "InterruptThread" of a network scanner: armed
// by the device library (code 6) with its buffer, it reads one message after
// another from the interrupt pipe's socket and hands each to the kind-1
// callback. A lost pipe ends the request with a final callback; the
// connection change is left to the caller's next transfer, so that no
// thread deletes a socket another thread reads.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "os_coslog.h"
#include "os_cossocket.h"
#include "os_cosusb_impl.h"

struct OsUsbNetInterrupt {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable cv;
  bool blArmed = false;     // a request waits for the reader
  bool blRunning = false;   // the reader serves a request
  bool blStop = false;
  bool blCancel = false;    // the running request is to end
  bool blEnded = false;
  COsSocket* possocketReading = nullptr;  // the socket of a read in progress
  unsigned char* pu8Data = nullptr;
  unsigned long ulData = 0;
  std::thread::id idThread;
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
  preader->idThread = preader->thread.get_id();
  return OS_STS_SUCCESS;
}

void COsUsbImpl::StopNetInterrupt() {
  OsUsbNetInterrupt* preader = m_p->posnetinterrupt;
  if (!preader) return;
  // The reader itself only lets go of its request (it is not in a read).
  if (std::this_thread::get_id() == preader->thread.get_id()) return;
  OSLOG(OS_LOG_DEBUG, "usb>>> kill off the interrupt thread...");
  {
    std::lock_guard<std::mutex> guard(preader->mutex);
    preader->blStop = true;
    if (preader->possocketReading) preader->possocketReading->CancelSelect();
  }
  preader->cv.notify_all();
  if (preader->thread.joinable()) preader->thread.join();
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
  preader->cv.wait(lock, [preader] { return !preader->blRunning || preader->blEnded; });
}

EOSSTS COsUsbImpl::ArmNetInterrupt(unsigned char* a_pu8Data, unsigned long a_ulData) {
  OsUsbNetInterrupt* preader = m_p->posnetinterrupt;
  if (!preader) {
    OSLOG(OS_LOG_ERROR, "usb>>> the Interrupt Thread isn't running...");
    return OS_STS_FAIL;
  }
  std::unique_lock<std::mutex> lock(preader->mutex);
  if (preader->blEnded) {
    OSLOG(OS_LOG_ERROR, "usb>>> the Interrupt Thread isn't running...");
    return OS_STS_FAIL;
  }
  if (preader->blRunning || preader->blArmed) {
    OSLOG(OS_LOG_ERROR, "usb>>> an interrupt request is already running...");
    return OS_STS_FAIL;
  }
  preader->pu8Data = a_pu8Data;
  preader->ulData = a_ulData;
  preader->blArmed = true;
  preader->cv.notify_all();
  // Waits on the reader's answer (an event, no polling).
  preader->cv.wait(lock, [preader] { return preader->blRunning || preader->blEnded || !preader->blArmed; });
  if (preader->blEnded || !preader->blRunning) {
    OSLOG(OS_LOG_ERROR, "usb>>> the Interrupt Thread isn't running...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

void COsUsbImpl::NetInterruptThread() {
  OsUsbState* p = m_p;
  OsUsbNetInterrupt* preader = p->posnetinterrupt;
  OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread launched...");
  std::unique_lock<std::mutex> lock(preader->mutex);
  while (!preader->blStop) {
    OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread going to sleep...");
    preader->cv.wait(lock, [preader] { return preader->blStop || preader->blArmed; });
    if (preader->blStop) break;
    preader->blArmed = false;
    OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread waking up...");
    if (!preader->pu8Data || !preader->ulData) {
      OSLOG(OS_LOG_ERROR, "usb>>> the OsUsbInterrupt structure has invalid data in it...(%d!=%d %p %d)",
            OS_USBPIPE_INTERRUPT, OS_USBPIPE_INTERRUPT, (void*)preader->pu8Data, (int)preader->ulData);
      preader->cv.notify_all();
      continue;
    }
    preader->blRunning = true;
    preader->blCancel = false;
    preader->cv.notify_all();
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
      const OsUsbNetSource source = {OsUsbNetSocketRead, possocket};
      const EOSSTS eossts = OsUsbNetReadInterrupt(source, u64Chunk, pu8Data, ulData, uTimeout, &sizetGot);
      lock.lock();
      preader->possocketReading = nullptr;
      if (preader->blStop || preader->blCancel) break;
      // No message within the time-out is no failure: read on.
      if (eossts == OS_STS_TIMEOUT) continue;
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "usb>>> error...%d", (int)eossts);
        blFailed = true;
        break;
      }
      const OsUsbCallbackEntry entry = p->aaoscallbackPipe[OS_USBPIPE_INTERRUPT][OS_USBCALLBACK_INTERRUPTDATA];
      if (entry.pvFunction && !p->blClosing) {
        lock.unlock();
        OsUsbInvokeInterruptCallback(entry, (int)uTimeout, pu8Data, sizetGot, false, p->posusbOwner);
        lock.lock();
      }
    }
    if (preader->blCancel) OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread canceled...");
    preader->blRunning = false;
    preader->blCancel = false;
    preader->cv.notify_all();
    if (blFailed) {
      const OsUsbCallbackEntry entry = p->aaoscallbackPipe[OS_USBPIPE_INTERRUPT][OS_USBCALLBACK_INTERRUPTDATA];
      if (entry.pvFunction && !p->blClosing && !preader->blStop) {
        lock.unlock();
        OsUsbInvokeInterruptCallback(entry, 0, nullptr, 0, true, p->posusbOwner);
        lock.lock();
      }
      break;
    }
  }
  if (preader->blStop) OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread being asked to stop...");
  preader->blRunning = false;
  preader->blEnded = true;
  OSLOG(OS_LOG_PROTOCOL, "usb>>> InterruptThread exiting...");
  preader->cv.notify_all();
}
