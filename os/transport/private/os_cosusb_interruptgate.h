// os_cosusb_interruptgate.h: the handshake the USB and the network interrupt
// readers share with the requests that arm (code 6), cancel (code 12) and
// stop them, and the hand-over of their packets to the kind-1 callback;
// private to os/transport.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "os_cosusb_impl.h"

// A reader's thread and its request; a reader's own record derives from it.
struct OsUsbInterruptGate {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable cv;
  bool blArmed = false;    // a request waits for the reader
  bool blRunning = false;  // the reader serves a request
  bool blStop = false;     // the reader is to end
  bool blEnded = false;    // the reader has ended
  uint64_t u64Taken = 0;   // requests the reader has taken up
  unsigned char* pu8Data = nullptr;
  unsigned long ulData = 0;
};

// Hands the buffer to the reader and waits (on the gate, no polling) until
// it has taken the request up: OS_STS_SUCCESS; OS_STS_FAIL (logged) when a
// request is armed or running already, when the reader refuses the buffer
// (null or empty) or when it has ended. Takes the gate's lock.
EOSSTS OsUsbInterruptArm(OsUsbInterruptGate* a_pgate, unsigned char* a_pu8Data, unsigned long a_ulData);

// The reader's wait for a request, with the gate locked through a_lock:
// true once a request with a usable buffer runs (blRunning set, the arming
// request released); false when the reader is to stop. A request without a
// buffer is refused (logged) and the wait goes on.
bool OsUsbInterruptTakeRequest(OsUsbInterruptGate* a_pgate, std::unique_lock<std::mutex>& a_lock);

// Waits, with the gate locked through a_lock, until the request running now
// has ended (or the reader has); a_iMilliseconds < 0 waits without limit.
// False when the time ran out.
bool OsUsbInterruptWaitIdle(OsUsbInterruptGate* a_pgate, std::unique_lock<std::mutex>& a_lock,
                            int a_iMilliseconds);

// The reader's last step, the gate locked: no request runs, the reader has
// ended ("usb>>> InterruptThread exiting..."), every waiter is woken.
void OsUsbInterruptEnd(OsUsbInterruptGate* a_pgate);

// Tells the reader to stop, runs a_fnWake under the gate's lock to break a
// read in progress, and joins the thread. False, nothing done, when called
// on the reader's own thread.
bool OsUsbInterruptStop(OsUsbInterruptGate* a_pgate, const std::function<void()>& a_fnWake);

// Hands a packet (a_blFinal: the end of a failing reader or the start of
// an outage, no data) to the kind-1 callback of the interrupt pipe, when
// one is registered and the reader is not asked to stop (the caller's
// close); the gate's lock (a_lock) is let go during the call.
void OsUsbInterruptDeliver(OsUsbInterruptGate* a_pgate, OsUsbState* a_p, std::unique_lock<std::mutex>& a_lock,
                           int a_iTimeout, unsigned char* a_pu8Data, unsigned long a_ulData, bool a_blFinal);
