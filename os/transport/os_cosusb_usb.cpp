// os_cosusb_usb.cpp: USB devices through the USB library: a device's
// identity, the open (configuration, interface, alternate setting,
// endpoints of the pipes), chunked bulk transfers completed on the
// library's thread, cancels and the close.
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_copenusb.h"
#include "os_cosusb_impl.h"

// The completion events of the 14 pipes and the requests they wait for.
struct OsUsbPipeEvents {
  // Guards ablDone, ai32Status and au64Transferred, which the completion function writes on the
  // library's thread while the transferring thread waits for them.
  std::mutex mutex;
  // One condition variable serves every pipe, so a waiter has to test its own ablDone entry after
  // each wake-up.
  std::condition_variable cv;
  bool ablDone[kOsUsbPipes] = {};
  int32_t ai32Status[kOsUsbPipes] = {};
  uint64_t au64Transferred[kOsUsbPipes] = {};
  // The request bodies live here and not on the transfer's stack, because the slot's pvRequest and
  // the library keep pointing at them until completion. A pipe has a single body, so it can carry
  // one transfer at a time.
  openusb_bulk_request aosbulk[kOsUsbPipes] = {};
  // Per pipe, the lock of its request slot (the request handle in the
  // device record): held while the slot is filled and submitted and while
  // a cancel reads it and aborts it, so that an abort never meets a half
  // filled slot. It is never held across a wait for a completion, and the
  // completion function does not take it (a library may complete an
  // aborted request inside its abort).
  std::mutex amutexSlot[kOsUsbPipes];
};

namespace {

constexpr unsigned long k16K = 16384;

// These types describe library functions that are looked up by name at run time and cast. The
// compiler cannot compare them with the library, so a wrong parameter here shows up only when the
// call is made.
typedef int32_t (*PfnGetDeviceData)(uint64_t, uint64_t, uint32_t, openusb_dev_data**);
typedef void (*PfnFreeDeviceData)(openusb_dev_data*);
typedef int32_t (*PfnParseDevice)(uint64_t, uint64_t, uint8_t*, uint16_t, usb_device_desc*);
typedef int32_t (*PfnParseConfig)(uint64_t, uint64_t, uint8_t*, uint16_t, uint8_t, usb_config_desc*);
typedef int32_t (*PfnParseInterface)(uint64_t, uint64_t, uint8_t*, uint16_t, uint8_t, uint8_t, uint8_t,
                                     usb_interface_desc*);
typedef int32_t (*PfnParseEndpoint)(uint64_t, uint64_t, uint8_t*, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t,
                                    usb_endpoint_desc*);
typedef int32_t (*PfnOpenDevice)(uint64_t, uint64_t, uint32_t, uint64_t*);
typedef int32_t (*PfnDev)(uint64_t);
typedef int32_t (*PfnDevGetU8)(uint64_t, uint8_t*);
typedef int32_t (*PfnDevSetU8)(uint64_t, uint8_t);
typedef int32_t (*PfnClaim)(uint64_t, uint8_t, int32_t);
typedef int32_t (*PfnAlt)(uint64_t, uint8_t, uint8_t*);
typedef int32_t (*PfnSetAlt)(uint64_t, uint8_t, uint8_t);
typedef int32_t (*PfnRequest)(openusb_request_handle*);
typedef const char* (*PfnStrerror)(int32_t);


// 8-bit text of a string descriptor: "?" for a code unit above 255.
void ConvertString(char* a_sz, size_t a_sizet, const usb_string_desc* a_pdesc) {
  // The output is terminated first, so a null descriptor, one without a whole code unit or a
  // one-byte buffer leaves an empty string. The buffer must hold at least one byte.
  a_sz[0] = 0;
  if (!a_pdesc || a_pdesc->bLength < 3 || a_sizet <= 1) return;
  size_t n = 0;
  // bLength counts a two-byte header and then two bytes per code unit: a bLength of 10 gives 4
  // characters. The n + 1 test keeps room for the terminator.
  for (size_t i = 0; i < (size_t)(a_pdesc->bLength - 2) / 2 && i < 127 && n + 1 < a_sizet; i++)
    a_sz[n++] = a_pdesc->wString[i] > 0xff ? '?' : (char)a_pdesc->wString[i];
  a_sz[n] = 0;
}

// The completion function of every bulk request: the pipe is the request
// handle's place in the device record.
int32_t OsUsbIoctlCallbackFriend(openusb_request_handle* a_ph) {
  COsUsbImpl* posusbimpl = (COsUsbImpl*)a_ph->pvArgument;
  if (!posusbimpl || !posusbimpl->m_p || !posusbimpl->m_p->posusbinfo) return 0;
  // The subtraction yields the pipe number only because FillRequestSlot submits the address of the
  // array element itself. Submitting a local copy of the handle would give a meaningless index
  // here.
  const EOSUSBPIPE eosusbpipe = (EOSUSBPIPE)(a_ph - posusbimpl->m_p->posusbinfo->aosusbrequest);
  const openusb_bulk_request* preq = (const openusb_bulk_request*)a_ph->pvRequest;
  posusbimpl->IoctlCallback(eosusbpipe, preq->result.status, preq->result.transferred_bytes);
  return 0;
}

// The OUT pipes; every other pipe reads (bit 7 of the endpoint).
bool IsOutPipe(uint32_t a_u32Pipe) {
  return a_u32Pipe == OS_USBPIPE_BULKOUT || a_u32Pipe == OS_USBPIPE_LOCKOUT || a_u32Pipe == OS_USBPIPE_MGROUT ||
         a_u32Pipe == OS_USBPIPE_BULKOUTINTERRUPT;
}

}  // namespace

uint8_t OsUsbEndpointOfPipe(const OsUsbInfo* a_posusbinfo, uint32_t a_u32Pipe) {
  // Endpoint number 2 becomes 0x82 on a reading pipe and stays 0x02 on an OUT pipe. The pipe is
  // used as an index without a check, so the caller must have bounded it.
  return (uint8_t)(a_posusbinfo->au32Endpoint[a_u32Pipe] | (IsOutPipe(a_u32Pipe) ? 0 : 0x80));
}

EOSSTS COsUsbImpl::GnuGetInfo(uint64_t a_u64DevId, OsUsbInfo* a_posusbinfo) {
  return COsUsb::GnuGetInfo(m_p->posopenusb, a_u64DevId, a_posusbinfo);
}

// Works without a transport object, given just the library binding. The device's data fill the
// record first and the speed is worked out afterwards, so a failure in the endpoint loop returns
// OS_STS_FAIL with the identity already written.
EOSSTS COsUsb::GnuGetInfo(COpenUsb* a_posopenusb, uint64_t a_u64DevId, OsUsbInfo* a_posusbinfo) {
  COpenUsb* po = a_posopenusb;
  if (!po || !a_posusbinfo) return OS_STS_FAIL;
  PfnGetDeviceData pfnData = (PfnGetDeviceData)po->Function("openusb_get_device_data");
  PfnFreeDeviceData pfnFree = (PfnFreeDeviceData)po->Function("openusb_free_device_data");
  openusb_dev_data* pdata = nullptr;
  // An entry point that cannot be found gives -1 and so takes the same failure path as an error
  // from the library.
  const int32_t i32 = pfnData ? pfnData(po->Handle(), a_u64DevId, 0, &pdata) : -1;
  if (i32 != 0 || !pdata) {
    OSLOG(OS_LOG_DEBUG, "usb>>> openusb_get_device_data failed...%d", i32);
    return OS_STS_FAIL;
  }
  OsUsbFind& f = a_posusbinfo->osusbfind;
  ConvertString(f.szMfg, sizeof(f.szMfg), pdata->manufacturer);
  ConvertString(f.szMdl, sizeof(f.szMdl), pdata->product);
  ConvertString(f.szSerialNumber, sizeof(f.szSerialNumber), pdata->serialnumber);
  f.lVid = pdata->dev_desc.idVendor;
  f.lPid = pdata->dev_desc.idProduct;
  a_posusbinfo->u32MaxCtrlXfer = pdata->ctrl_max_xfer_size;
  a_posusbinfo->u32MaxBulkXfer = pdata->bulk_max_xfer_size;
  a_posusbinfo->u32MaxIntrXfer = pdata->intr_max_xfer_size;
  a_posusbinfo->u32MaxIsocXfer = pdata->isoc_max_xfer_size;
  a_posusbinfo->u64DeviceId = a_u64DevId;
  // The strings and limits have been copied by now; pdata must not be read after this call.
  if (pfnFree) pfnFree(pdata);
  // The line speed by the first bulk endpoint's largest packet.
  uint32_t u32Speed = OS_USBVERSION_20;
  PfnParseInterface pfnInterface = (PfnParseInterface)po->Function("openusb_parse_interface_desc");
  PfnParseEndpoint pfnEndpoint = (PfnParseEndpoint)po->Function("openusb_parse_endpoint_desc");
  usb_interface_desc ifc{};
  // The indexes count from zero: first configuration, first interface, alternate setting 0. If
  // this descriptor cannot be read, the USB 2.0 default stays and the call still succeeds.
  if (pfnInterface && pfnEndpoint && pfnInterface(po->Handle(), a_u64DevId, nullptr, 0, 0, 0, 0, &ifc) == 0) {
    for (uint8_t u8 = 0; u8 < ifc.bNumEndpoints; u8++) {
      usb_endpoint_desc ep{};
      if (pfnEndpoint(po->Handle(), a_u64DevId, nullptr, 0, 0, 0, 0, u8, &ep) != 0) return OS_STS_FAIL;
      // The low two bits of bmAttributes hold the transfer type, and 2 means bulk. Other endpoints
      // are skipped because their packet sizes do not follow the thresholds below.
      if ((ep.bmAttributes & 3) != 2) continue;
      // A packet size of 1024 gives OS_USBVERSION_3X, 512 gives OS_USBVERSION_20 and 64 gives
      // OS_USBVERSION_11. A size below 64 also counts as 1.1 but is logged.
      u32Speed = ep.wMaxPacketSize >= 1024 ? OS_USBVERSION_3X : ep.wMaxPacketSize >= 512 ? OS_USBVERSION_20
                                                                                       : OS_USBVERSION_11;
      if (ep.wMaxPacketSize < 64) OSLOG(OS_LOG_DEBUG, "usb>>> unrecognized wMaxPacketSize...%d", ep.wMaxPacketSize);
      break;
    }
  }
  f.eosusbversion = (EOSUSBVERSION)u32Speed;
  OSLOG(OS_LOG_DEBUG, "usb>>> we think the USB speed is 0x%04x...", u32Speed);
  return OS_STS_SUCCESS;
}

// Checks the wanted configuration, interface and alternate setting against the descriptors before
// opening anything, then opens, configures, claims, selects the alternate setting and matches the
// endpoints. A failure after the open returns with the handle still stored, which is what
// CloseUsbDevice needs to close it.
EOSSTS COsUsbImpl::OpenUsbDevice() {
  OsUsbState* p = m_p;
  COpenUsb* po = p->posopenusb;
  if (!po) return OS_STS_FAIL;
  const uint64_t u64Lib = po->Handle();
  const uint64_t u64DevId = p->posusbinfo->u64DeviceId;
  const uint8_t u8Config = p->osusbopen.u8Configuration, u8Interface = p->osusbopen.u8Interface;
  const uint8_t u8Alt = p->osusbopen.u8Alternate;
  usb_device_desc dd{};
  PfnParseDevice pfnDevice = (PfnParseDevice)po->Function("openusb_parse_device_desc");
  if (!pfnDevice || pfnDevice(u64Lib, u64DevId, nullptr, 0, &dd) != 0) {
    OSLOG(OS_LOG_ERROR, "usb>>> openusb_parse_device_desc: unable to get device descriptor: %d", -1);
    return OS_STS_FAIL;
  }
  // Configurations are numbered from 1, while the descriptor calls take an index from 0. This
  // check therefore also keeps u8Config - 1 from wrapping to 255 when the value is 0.
  if (u8Config < 1 || u8Config > dd.bNumConfigurations) {
    OSLOG(OS_LOG_ERROR, "usb>>> bad configuration...%d >= %d", u8Config, dd.bNumConfigurations);
    return OS_STS_FAIL;
  }
  usb_config_desc cd{};
  PfnParseConfig pfnConfig = (PfnParseConfig)po->Function("openusb_parse_config_desc");
  if (!pfnConfig || pfnConfig(u64Lib, u64DevId, nullptr, 0, (uint8_t)(u8Config - 1), &cd) != 0 ||
      u8Interface >= cd.bNumInterfaces) {
    OSLOG(OS_LOG_ERROR, "usb>>> bad interface...%d %d >= %d", u8Config, u8Interface, cd.bNumInterfaces);
    return OS_STS_FAIL;
  }
  usb_interface_desc id{};
  PfnParseInterface pfnInterface = (PfnParseInterface)po->Function("openusb_parse_interface_desc");
  if (!pfnInterface || pfnInterface(u64Lib, u64DevId, nullptr, 0, (uint8_t)(u8Config - 1), u8Interface, u8Alt, &id) ||
      id.bNumEndpoints == 0) {
    OSLOG(OS_LOG_ERROR, "usb>>> no endponts...%d %d %d", u8Config, u8Interface, u8Alt);
    return OS_STS_FAIL;
  }
  PfnOpenDevice pfnOpen = (PfnOpenDevice)po->Function("openusb_open_device");
  uint64_t u64Dev = 0;
  int32_t i32 = pfnOpen ? pfnOpen(u64Lib, u64DevId, 0, &u64Dev) : -1;
  const long lLimit = OsUsbCfgLong(OS_CFGTAG_FORCE_OPENUSBOPENTIMEOUT, 5000);
  // Only a time-out is retried; another error ends the loop at once. With the default limit of
  // 5000 there are at most 50 retries, 100 ms apart. The limit counts the sleeps, not the time
  // spent inside the open calls.
  for (long lSlept = 0; i32 == kOpenUsbTimedOut && lSlept < lLimit; lSlept += 100) {
    g_pfnOsUsbSleep(100);
    i32 = pfnOpen(u64Lib, u64DevId, 0, &u64Dev);
  }
  if (i32 != 0) {
    OSLOG(OS_LOG_ERROR, "usb>>> openusb_open_device failed...%d", i32);
    return OS_STS_FAIL;
  }
  // Read by the interrupt reader, which waits for a new handle after a re-plug.
  __atomic_store_n(&p->u64UsbDeviceHandle, u64Dev, __ATOMIC_SEQ_CST);
  p->posusbinfo->u64DeviceHandle = u64Dev;
  p->posusbinfo->osusbfind.eosusbconnection = OS_USBCONNECTION_CONNECTED;
  uint8_t u8Current = 0;
  PfnDevGetU8 pfnGetConfig = (PfnDevGetU8)po->Function("openusb_get_configuration");
  PfnDevSetU8 pfnSetConfig = (PfnDevSetU8)po->Function("openusb_set_configuration");
  if (!pfnGetConfig || pfnGetConfig(u64Dev, &u8Current) != 0) {
    OSLOG(OS_LOG_ERROR, "usb>>> usb_get_configuration failed...%s", "");
    return OS_STS_FAIL;
  }
  // Nothing is sent when the setting is 0, when the device already has the wanted configuration or
  // when its current one is above 1. For example, current 0 and wanted 1 sends 0 and then 1, while
  // current 1 and wanted 1 sends nothing.
  if (OsUsbCfgLong(OS_CFGTAG_FORCE_OPENUSBSETCONFIGURATION, 2) != 0 && u8Current <= 1 && u8Current != u8Config) {
    // A refused configuration 0 is only logged, since the result that counts is that of the wanted
    // configuration below.
    if (pfnSetConfig(u64Dev, 0) != 0) OSLOG(OS_LOG_ERROR, "usb>>> usb_set_configuration failed...0 %s", "");
    if (pfnSetConfig(u64Dev, u8Config) != 0) {
      OSLOG(OS_LOG_ERROR, "usb>>> usb_set_configuration failed...%d %s", u8Config, "");
      return OS_STS_FAIL;
    }
  }
  PfnClaim pfnClaim = (PfnClaim)po->Function("openusb_claim_interface");
  if (!pfnClaim || pfnClaim(u64Dev, u8Interface, 0) != 0) {
    OSLOG(OS_LOG_ERROR, "usb>>> usb_claim_interface failed...%d %d %s", u8Config, u8Interface, "");
    return OS_STS_FAIL;
  }
  // Has to come before the alternate setting: selecting a configuration puts interfaces back to
  // alternate setting 0, so a reset after that step would undo it.
  ReclaimAtOpen();
  if (OsUsbCfgLong(OS_CFGTAG_FORCE_OPENUSBSETALTSETTING, 1) != 0) {
    uint8_t u8CurrentAlt = 0;
    PfnAlt pfnGetAlt = (PfnAlt)po->Function("openusb_get_altsetting");
    // A failed read counts as alternate setting 0. If 0 is also the wanted one, no request is sent
    // and the open goes on.
    if (pfnGetAlt && pfnGetAlt(u64Dev, u8Interface, &u8CurrentAlt) != 0) u8CurrentAlt = 0;
    PfnSetAlt pfnSetAlt = (PfnSetAlt)po->Function("openusb_set_altsetting");
    if (u8CurrentAlt != u8Alt && (!pfnSetAlt || pfnSetAlt(u64Dev, u8Interface, u8Alt) != 0)) {
      OSLOG(OS_LOG_ERROR, "usb>>> usb_set_altsetting failed...%d %d %d %s", u8Config, u8Interface, u8Alt, "");
      return OS_STS_FAIL;
    }
  }
  if (MatchEndpoints((uint8_t)(u8Config - 1), cd.bNumInterfaces) != OS_STS_SUCCESS) return OS_STS_FAIL;
  // Events left from before a re-plug are reused, because ReleaseDeadHandle keeps them and a
  // thread may still be waiting on them.
  if (!p->pospipeevents) p->pospipeevents = new (std::nothrow) OsUsbPipeEvents();
  if (!p->pospipeevents) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

void COsUsbImpl::CloseUsbDevice() {
  OsUsbState* p = m_p;
  COpenUsb* po = p->posopenusb;
  if (!po || !p->u64UsbDeviceHandle) return;
  // Only pipes with a request are marked cancelled (a mark would outlive
  // the close and cancel a later write).
  for (uint32_t u32Pipe = 1; u32Pipe <= OS_USBPIPE_BULKOUTINTERRUPT; u32Pipe++)
    if (AbortRequestSlot((EOSUSBPIPE)u32Pipe, true) != 0) OSLOG(OS_LOG_ERROR, "usb>>> cancel io failed...");
  // Clearing the whole handles also drops their device handle, so RequestSlotDevice answers 0
  // after a close.
  if (p->posusbinfo) memset(p->posusbinfo->aosusbrequest, 0, sizeof(p->posusbinfo->aosusbrequest));
  OSLOG(OS_LOG_DEBUG, "usb>>> CloseDevice=%p", (void*)(uintptr_t)p->u64UsbDeviceHandle);
  // Every open handle is closed, whatever its value.
  PfnDev pfnClose = (PfnDev)po->Function("openusb_close_device");
  if (pfnClose) pfnClose(p->u64UsbDeviceHandle);
  __atomic_store_n(&p->u64UsbDeviceHandle, 0, __ATOMIC_SEQ_CST);
  if (p->posusbinfo) p->posusbinfo->u64DeviceHandle = 0;
  // Deleted after the aborts, which take the slot locks kept inside. With the pointer null, the
  // slot functions do nothing and BulkIOControlUsb returns OS_STS_FAIL until the next open.
  delete p->pospipeevents;
  p->pospipeevents = nullptr;
}

// Unlike CloseUsbDevice, this aborts nothing, marks no pipe cancelled and keeps the events, so
// that a transfer waiting on the old handle can still be woken by its completion.
void COsUsbImpl::ReleaseDeadHandle() {
  OsUsbState* p = m_p;
  COpenUsb* po = p->posopenusb;
  if (!po || !p->u64UsbDeviceHandle) return;
  // The request handles stay: a request still pending on the dead handle
  // completes (with an error) through its own, and the next one refills it.
  OSLOG(OS_LOG_DEBUG, "usb>>> CloseDevice=%p", (void*)(uintptr_t)p->u64UsbDeviceHandle);
  PfnDev pfnClose = (PfnDev)po->Function("openusb_close_device");
  if (pfnClose) pfnClose(p->u64UsbDeviceHandle);
  __atomic_store_n(&p->u64UsbDeviceHandle, 0, __ATOMIC_SEQ_CST);
  if (p->posusbinfo) p->posusbinfo->u64DeviceHandle = 0;
}

bool COsUsbImpl::FillRequestSlot(EOSUSBPIPE a_eosusbpipe, const openusb_request_handle& a_handle,
                                 int32_t (*a_pfnSubmit)(openusb_request_handle*), int32_t* a_pi32Submit) {
  OsUsbState* p = m_p;
  OsUsbPipeEvents* pe = p->pospipeevents;
  if (!pe || !p->posusbinfo || a_eosusbpipe >= (uint32_t)kOsUsbPipes) return false;
  // Held through the submit as well as the copy, so AbortRequestSlot finds either an empty slot or
  // a request the library has already accepted.
  std::lock_guard<std::mutex> guard(pe->amutexSlot[a_eosusbpipe]);
  // A cancel sets the flag before it takes the slot's lock: either it is
  // seen here and nothing is submitted, or the request it aborts is whole.
  if (__atomic_load_n(&p->posusbinfo->au8Cancel[a_eosusbpipe], __ATOMIC_SEQ_CST)) return false;
  openusb_request_handle& handle = p->posusbinfo->aosusbrequest[a_eosusbpipe];
  // The copy gives the library a handle at a fixed address in the device record; the caller's own
  // handle is a local that ends with its loop pass.
  handle = a_handle;
  if (a_pfnSubmit) {
    *a_pi32Submit = a_pfnSubmit(&handle);
    // A refused request is no request: a cancel has nothing to abort.
    if (*a_pi32Submit != 0) handle.pvRequest = nullptr;
  }
  return true;
}

// Only pvRequest is emptied. The device handle stays in the slot, which is how RequestSlotDevice
// can still name the device after the request has completed.
void COsUsbImpl::ClearRequestSlot(EOSUSBPIPE a_eosusbpipe) {
  OsUsbState* p = m_p;
  OsUsbPipeEvents* pe = p->pospipeevents;
  if (!pe || !p->posusbinfo || a_eosusbpipe >= (uint32_t)kOsUsbPipes) return;
  std::lock_guard<std::mutex> guard(pe->amutexSlot[a_eosusbpipe]);
  p->posusbinfo->aosusbrequest[a_eosusbpipe].pvRequest = nullptr;
}

uint64_t COsUsbImpl::RequestSlotDevice(EOSUSBPIPE a_eosusbpipe) {
  OsUsbState* p = m_p;
  OsUsbPipeEvents* pe = p->pospipeevents;
  if (!pe || !p->posusbinfo || a_eosusbpipe >= (uint32_t)kOsUsbPipes) return 0;
  std::lock_guard<std::mutex> guard(pe->amutexSlot[a_eosusbpipe]);
  return p->posusbinfo->aosusbrequest[a_eosusbpipe].u64DeviceHandle;
}

int32_t COsUsbImpl::AbortRequestSlot(EOSUSBPIPE a_eosusbpipe, bool a_blMarkCancelled) {
  OsUsbState* p = m_p;
  OsUsbPipeEvents* pe = p->pospipeevents;
  PfnRequest pfnAbort = p->posopenusb ? (PfnRequest)p->posopenusb->Function("openusb_abort") : nullptr;
  if (!pe || !pfnAbort || !p->posusbinfo || a_eosusbpipe >= (uint32_t)kOsUsbPipes) return 0;
  std::lock_guard<std::mutex> guard(pe->amutexSlot[a_eosusbpipe]);
  openusb_request_handle& handle = p->posusbinfo->aosusbrequest[a_eosusbpipe];
  // An idle pipe returns 0 before the mark, so a_blMarkCancelled affects a pipe only while it
  // holds a request.
  if (!handle.pvRequest) return 0;
  // Set before the abort, so that the transfer it wakes already finds the flag when it makes its
  // last check.
  if (a_blMarkCancelled) __atomic_store_n(&p->posusbinfo->au8Cancel[a_eosusbpipe], 1, __ATOMIC_SEQ_CST);
  OSLOG(OS_LOG_DEBUG, "usb>>> cancel io...%d", (int)a_eosusbpipe);
  return pfnAbort(&handle);
}

// With no flag set, the interrupted transfer returns the status the library reports, keeps its
// count of finished chunks, and the pipe accepts the next request.
void COsUsbImpl::AbortPipe(EOSUSBPIPE a_eosusbpipe) { AbortRequestSlot(a_eosusbpipe, false); }

EOSSTS COsUsbImpl::CancelPipe(EOSUSBPIPE a_eosusbpipe) {
  OsUsbState* p = m_p;
  if (!p->posusbinfo || a_eosusbpipe >= (uint32_t)kOsUsbPipes) return OS_STS_SUCCESS;
  // Set even when the pipe is idle, which also stops a transfer that is between two chunks.
  // Neither this function nor the transfer clears the flag, so later requests on the pipe are
  // refused until it is reset.
  __atomic_store_n(&p->posusbinfo->au8Cancel[a_eosusbpipe], 1, __ATOMIC_SEQ_CST);
  if (AbortRequestSlot(a_eosusbpipe, false) != 0) OSLOG(OS_LOG_ERROR, "usb>>> cancel io failed...");
  return OS_STS_SUCCESS;
}

// Runs on the library's thread. It translates the library's status, then publishes count, status
// and done flag under one lock, so the waiter never sees the flag without its result.
void COsUsbImpl::IoctlCallback(EOSUSBPIPE a_eosusbpipe, int32_t a_i32Status, unsigned long a_ulTransferred) {
  OsUsbPipeEvents* pe = m_p->pospipeevents;
  if (!pe || a_eosusbpipe >= (uint32_t)kOsUsbPipes) return;
  int32_t i32 = OS_STS_SUCCESS;
  if (a_i32Status == kOpenUsbCancelled)
    i32 = OS_STS_CANCEL;
  else if (a_i32Status == kOpenUsbTimedOut)
    i32 = OS_STS_TIMEOUT;
  else if (a_i32Status != 0) {
    if (a_i32Status != kOpenUsbNoDevice)
      OSLOG(OS_LOG_ERROR, "Unhandled IO Status: %d (we're going to report it as offline)", a_i32Status);
    i32 = OS_STS_DISCONNECTED;
  }
  std::lock_guard<std::mutex> guard(pe->mutex);
  // Adds to the count that BulkIOControlUsb set to zero before submitting this chunk.
  pe->au64Transferred[a_eosusbpipe] += a_ulTransferred;
  pe->ai32Status[a_eosusbpipe] = i32;
  pe->ablDone[a_eosusbpipe] = true;
  // Wakes every waiter, because threads of several pipes may share the condition variable and a
  // single wake-up could reach the wrong one.
  pe->cv.notify_all();
}

// Sends or receives the buffer in chunks, one request at a time, and blocks until each completes.
// The buffer must stay valid throughout. The reported count covers chunks that completed
// successfully, and becomes 0 when the pipe's cancel flag is seen.
EOSSTS COsUsbImpl::BulkIOControlUsb(EOSUSBPIPE a_eosusbpipe, unsigned char* a_pu8Data, unsigned long a_ulLength,
                                    unsigned long* a_pulTransferred, unsigned int a_uTimeout) {
  OsUsbState* p = m_p;
  OsUsbPipeEvents* pe = p->pospipeevents;
  PfnRequest pfnAio = p->posopenusb ? (PfnRequest)p->posopenusb->Function("openusb_xfer_aio") : nullptr;
  if (!pe || !pfnAio || a_eosusbpipe >= (uint32_t)kOsUsbPipes) return OS_STS_FAIL;
  // Without a reported limit the 16 KB requests are used (a request of 0
  // bytes would never end the transfer).
  const unsigned long ulMax = p->bl16K || !p->posusbinfo->u32MaxBulkXfer ? k16K : p->posusbinfo->u32MaxBulkXfer;
  // With 16384-byte chunks, 40000 bytes go as 16384, 16384 and 7232. If the second chunk brings
  // only 5000 bytes, the transfer ends there with 21384.
  unsigned long ulDone = 0;
  int32_t i32Status = OS_STS_SUCCESS;
  openusb_bulk_request& req = pe->aosbulk[a_eosusbpipe];
  // The test stands at the end so that a length of 0 still submits one empty request.
  do {
    const unsigned long ulRequest = a_ulLength - ulDone < ulMax ? a_ulLength - ulDone : ulMax;
    {
      std::lock_guard<std::mutex> guard(pe->mutex);
      // Reset before the submit, since the completion can arrive before this thread starts to
      // wait. Clearing ablDone afterwards could erase that completion and leave the wait without
      // an end.
      pe->au64Transferred[a_eosusbpipe] = 0;
      pe->ai32Status[a_eosusbpipe] = 0;
      pe->ablDone[a_eosusbpipe] = false;
    }
    // The slot holds no request now (cleared when the last one completed).
    req = openusb_bulk_request{};
    req.payload = a_pu8Data + ulDone;
    req.length = (uint32_t)ulRequest;
    // A time-out of 0 selects the pipe's own. It applies to each chunk, so a transfer of three
    // chunks may take up to three times as long.
    req.timeout = a_uTimeout ? a_uTimeout : (uint32_t)p->aiTimeout[a_eosusbpipe];
    openusb_request_handle handle{};
    handle.u64DeviceHandle = p->u64UsbDeviceHandle;
    handle.u8Interface = p->osusbopen.u8Interface;
    handle.u8Endpoint = OsUsbEndpointOfPipe(p->posusbinfo, a_eosusbpipe);
    handle.u32Type = kOpenUsbTransferBulk;
    handle.pvRequest = &req;
    handle.pfnCallback = OsUsbIoctlCallbackFriend;
    handle.pvArgument = this;
    int32_t i32 = 0;
    if (!FillRequestSlot(a_eosusbpipe, handle, pfnAio, &i32)) {
      OSLOG(OS_LOG_DEBUG, "usb>>> cancel request detected before openusb_xfer_aio call...%d", (int)a_eosusbpipe);
      // Bytes of earlier chunks are not reported: a cancelled transfer counts as nothing
      // transferred.
      if (a_pulTransferred) *a_pulTransferred = 0;
      return OS_STS_CANCEL;
    }
    // No completion follows a refused request, so this must return instead of waiting. The chunks
    // finished before it are still reported.
    if (i32 != 0) {
      OSLOG(OS_LOG_ERROR, "usb>>> openusb_xfer_aio failed: %d", i32);
      if (a_pulTransferred) *a_pulTransferred = ulDone;
      return i32 == kOpenUsbNoDevice ? OS_STS_DISCONNECTED : OS_STS_FAIL;
    }
    unsigned long ulGot = 0;
    {
      std::unique_lock<std::mutex> lock(pe->mutex);
      // The predicate covers a completion that came before the wait as well as wake-ups meant for
      // other pipes. There is no time limit here; the request's own time-out or an abort has to
      // bring the completion.
      pe->cv.wait(lock, [pe, a_eosusbpipe] { return pe->ablDone[a_eosusbpipe]; });
      i32Status = pe->ai32Status[a_eosusbpipe];
      ulGot = (unsigned long)pe->au64Transferred[a_eosusbpipe];
    }
    // Emptied before the next pass rewrites the request body, so that a cancel in between finds
    // nothing to abort and is noticed through its flag instead.
    ClearRequestSlot(a_eosusbpipe);
    if (i32Status != OS_STS_SUCCESS) break;
    ulDone += ulGot;
    // A short chunk means the other side has no more for this transfer, so it ends successfully
    // with fewer bytes than asked for.
    if (ulGot < ulRequest) break;
  } while (ulDone < a_ulLength);
  if (a_pulTransferred) *a_pulTransferred = ulDone;
  // A cancel that arrives after the last chunk completed still wins: the caller gets OS_STS_CANCEL
  // and a count of 0 even though the data moved.
  if (__atomic_load_n(&p->posusbinfo->au8Cancel[a_eosusbpipe], __ATOMIC_SEQ_CST)) {
    OSLOG(OS_LOG_DEBUG, "usb>>> cancel request detected after openusb_xfer_aio call...%d", (int)a_eosusbpipe);
    if (a_pulTransferred) *a_pulTransferred = 0;
    return OS_STS_CANCEL;
  }
  return (EOSSTS)i32Status;
}
