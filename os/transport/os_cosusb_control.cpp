// os_cosusb_control.cpp: control transfers (code 3) on endpoint 0: the
// caller's 8-byte setup packet, run synchronously through the USB library
// (or answered by the simulator).
#include <cstring>

#include "os_coslog.h"
#include "os_copenusb.h"
#include "os_cosusb_impl.h"

namespace {

// Function's result is cast to these types, so they must match the library's own signatures; the
// compiler can't check that.
typedef int32_t (*PfnRequest)(openusb_request_handle*);
typedef const char* (*PfnStrerror)(int32_t);

constexpr unsigned long kSetupSize = 8;

// USB sends setup words low byte first; building them by shift gives the same value on any host:
// bytes 0x12, 0x01 give 0x0112.
uint16_t Word(const unsigned char* a_pu8) { return (uint16_t)(a_pu8[0] | (a_pu8[1] << 8)); }

}  // namespace

EOSSTS COsUsbImpl::ControlTransfer(unsigned char* a_pu8Command, unsigned long a_ulCommand, unsigned char* a_pu8Data,
                                   unsigned long a_ulData, unsigned long* a_pulTransferred, unsigned int a_uTimeout) {
  OsUsbState* p = m_p;
  *a_pulTransferred = 0;
  // Tested before the library lookup, since a simulated session has no USB library loaded.
  if (p->blSimulation)
    return DeviceIoSimulation(OS_USBIOCTL_CONTROL, OS_USBPIPE_CONTROL, 0, a_pu8Command, a_ulCommand, a_pu8Data,
                              a_ulData, a_pulTransferred);
  // A shorter command holds no setup packet (its fields would be read past it).
  PfnRequest pfnWait = p->posopenusb ? (PfnRequest)p->posopenusb->Function("openusb_xfer_wait") : nullptr;
  if (!a_pu8Command || a_ulCommand < kSetupSize || !pfnWait || !p->u64UsbDeviceHandle) {
    OSLOG(OS_LOG_ERROR, "usb>>> Failed to submit control io request: %d", (int)a_ulCommand);
    return OS_STS_FAIL;
  }
  openusb_ctrl_request req{};
  req.setup.bmRequestType = a_pu8Command[0];
  req.setup.bRequest = a_pu8Command[1];
  req.setup.wValue = Word(a_pu8Command + 2);
  req.setup.wIndex = Word(a_pu8Command + 4);
  const uint16_t u16Length = Word(a_pu8Command + 6);
  if (p->posusbinfo->u32MaxCtrlXfer && u16Length > p->posusbinfo->u32MaxCtrlXfer)
    OSLOG(OS_LOG_ERROR, "usb>>> Control endpoint request must be less than %d (is %d) bytes",
          (int)p->posusbinfo->u32MaxCtrlXfer, (int)u16Length);
  // The library moves at most what the caller's buffer holds.
  req.payload = a_pu8Data;
  // Takes the smaller of the packet's length and the buffer's size: a packet asking for 255 bytes
  // with an 18-byte buffer gives 18. Without a buffer the length is 0.
  req.length = a_pu8Data ? (uint32_t)(u16Length < a_ulData ? u16Length : a_ulData) : 0;
  req.timeout = a_uTimeout ? a_uTimeout : (uint32_t)p->aiTimeout[OS_USBPIPE_CONTROL];
  openusb_request_handle& handle = p->posusbinfo->aosusbrequest[OS_USBPIPE_CONTROL];
  handle = openusb_request_handle{};
  handle.u64DeviceHandle = p->u64UsbDeviceHandle;
  handle.u32Type = kOpenUsbTransferControl;
  handle.pvRequest = &req;
  int32_t i32 = pfnWait(&handle);
  // The wait can succeed although the transfer itself failed, so the request's own status is
  // looked at as well.
  if (i32 == 0) i32 = req.result.status;
  // req lives on this call's stack while the handle stays in posusbinfo, so the pointer is cleared
  // before it can dangle.
  handle.pvRequest = nullptr;
  if (i32 != 0) {
    PfnStrerror pfnText = (PfnStrerror)p->posopenusb->Function("openusb_strerror");
    OSLOG(OS_LOG_ERROR, "usb>>> Failed to submit control io request: %d", i32);
    OSLOG(OS_LOG_ERROR, "usb>>> %s", pfnText ? pfnText(i32) : "");
    if (i32 == kOpenUsbTimedOut) return OS_STS_TIMEOUT;
    if (i32 == kOpenUsbCancelled) return OS_STS_CANCEL;
    if (i32 == kOpenUsbNoDevice) {
      // A vanished device also changes the connection state, unlike a time-out or a cancel, which
      // only return their code.
      OsUsbSetConnection(OS_USBCONNECTION_NOTCONNECTED);
      return OS_STS_DISCONNECTED;
    }
    return OS_STS_FAIL;
  }
  *a_pulTransferred = req.result.transferred_bytes;
  return OS_STS_SUCCESS;
}
