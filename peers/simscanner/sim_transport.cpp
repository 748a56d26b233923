// sim_transport.cpp: SimulationCallback, the simulated scanner's answer to the
// transport's requests when devices are simulated.
//
// What the transport expects of it: an exported C function
//   int SimulationCallback(uint32_t code, unsigned long zero, void* command,
//                          unsigned long commandlength, void* data,
//                          unsigned long datalength, unsigned long* transferred,
//                          unsigned long zero2, void* callbackrecord,
//                          void* thread)
// called for every request of a simulated device (the request codes and the
// statuses of the transport: 0 success, 1 failure, 5 timed out) and never
// reporting more bytes than the data buffer holds.
//
// A task written to an out pipe (bulk-out 2, lock-out 45, manager-out 47) is
// answered from the scanner's state, as ScannerEntry answers it, and the
// reply waits on the matching in pipe (bulk-in 1, lock-in 44, manager-in
// 46), handed out over as many reads as the reader's buffers need; a read
// with nothing waiting times out (5). Control requests (3) answer with no
// data; time-out, retry, reset and cancel requests succeed; image reads (4,
// 5) time out (pages travel through ScannerEntry's own image path).
// Requests are traced ("usb <code> <length> -> <status>
// <transferred>").
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "sim_state.h"

extern "C" const char* ScannerEntry(const char* a_szTask);

namespace {

enum : uint32_t {
  SIM_USB_BULKIN = 1,
  SIM_USB_BULKOUT = 2,
  SIM_USB_CONTROL = 3,
  SIM_USB_IMAGEFRONT = 4,
  SIM_USB_IMAGEREAR = 5,
  SIM_USB_LOCKIN = 44,
  SIM_USB_LOCKOUT = 45,
  SIM_USB_MGRIN = 46,
  SIM_USB_MGROUT = 47,
};
enum : int { SIM_STS_SUCCESS = 0, SIM_STS_FAIL = 1, SIM_STS_TIMEOUT = 5 };

// The replies waiting on the three in pipes (bulk-in, lock-in, manager-in).
struct SimTransport {
  std::mutex mutex;
  std::string astrWaiting[3];
};

SimTransport& Transport() {
  static SimTransport* s_ptransport = new SimTransport();  // lives as long as the library
  return *s_ptransport;
}

// The in pipe (0-2) a code reads or whose replies an out code fills; -1 none.
int InSlot(uint32_t a_u32Code) {
  switch (a_u32Code) {
    case SIM_USB_BULKIN:
    case SIM_USB_BULKOUT: return 0;
    case SIM_USB_LOCKIN:
    case SIM_USB_LOCKOUT: return 1;
    case SIM_USB_MGRIN:
    case SIM_USB_MGROUT: return 2;
    default: return -1;
  }
}

void TraceRequest(uint32_t a_u32Code, unsigned long a_ulLength, int a_iStatus, unsigned long a_ulDone) {
  char sz[96];
  snprintf(sz, sizeof(sz), "usb %u %lu -> %d %lu", a_u32Code, a_ulLength, a_iStatus, a_ulDone);
  SimTrace("---", sz, nullptr);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int SimulationCallback(
    uint32_t a_u32Code, unsigned long /*a_ulZero*/, void* /*a_pvCommand*/, unsigned long /*a_ulCommand*/,
    void* a_pvData, unsigned long a_ulData, unsigned long* a_pulTransferred, unsigned long /*a_ulZero2*/,
    void* /*a_pvCallbackRecord*/, void* /*a_pvThread*/) {
  SimTransport& t = Transport();
  unsigned long ulDone = 0;
  int iStatus = SIM_STS_SUCCESS;
  const int iSlot = InSlot(a_u32Code);
  const bool blOut = a_u32Code == SIM_USB_BULKOUT || a_u32Code == SIM_USB_LOCKOUT || a_u32Code == SIM_USB_MGROUT;
  if (blOut) {
    if (!a_pvData && a_ulData) {
      iStatus = SIM_STS_FAIL;
    } else {
      // The task as text (a buffer need not end in a zero).
      const std::string strTask((const char*)a_pvData, a_ulData);
      const char* szReply = ScannerEntry(strTask.c_str());
      std::lock_guard<std::mutex> guard(t.mutex);
      t.astrWaiting[iSlot] += szReply ? szReply : "";
      ulDone = a_ulData;
    }
  } else if (iSlot >= 0) {
    std::lock_guard<std::mutex> guard(t.mutex);
    std::string& str = t.astrWaiting[iSlot];
    if (str.empty() || !a_pvData) {
      iStatus = SIM_STS_TIMEOUT;
    } else {
      ulDone = str.size() < a_ulData ? (unsigned long)str.size() : a_ulData;
      memcpy(a_pvData, str.data(), ulDone);
      str.erase(0, ulDone);
    }
  } else if (a_u32Code == SIM_USB_IMAGEFRONT || a_u32Code == SIM_USB_IMAGEREAR) {
    iStatus = SIM_STS_TIMEOUT;
  } else if (a_u32Code == SIM_USB_CONTROL || a_u32Code < 54) {
    iStatus = SIM_STS_SUCCESS;
  } else {
    iStatus = SIM_STS_FAIL;
  }
  if (a_pulTransferred) *a_pulTransferred = ulDone;
  TraceRequest(a_u32Code, a_ulData, iStatus, ulDone);
  return iStatus;
}
