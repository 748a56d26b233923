// os_cosusb_endpoints.cpp: which endpoint of the device carries each pipe of
// the open description: matched by number, direction and transfer type over
// every interface of the configuration (interrupt data may come over a bulk
// endpoint), and the dump of the resulting pipe table.
#include <cstring>

#include "os_coslog.h"
#include "os_copenusb.h"
#include "os_cosusb_impl.h"

namespace {

// The functions behind these two types are looked up by name at run time and cast, so the compiler
// cannot check the parameters: both types have to match the library's own prototypes exactly.
typedef int32_t (*PfnParseInterface)(uint64_t, uint64_t, uint8_t*, uint16_t, uint8_t, uint8_t, uint8_t,
                                     usb_interface_desc*);
typedef int32_t (*PfnParseEndpoint)(uint64_t, uint64_t, uint8_t*, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t,
                                    usb_endpoint_desc*);

// Values of the low two bits of bmAttributes, as the USB standard numbers transfer types. The
// other two, control (0) and isochronous (1), end in the unsupported branch of MatchOne.
constexpr uint8_t kTypeBulk = 2, kTypeInterrupt = 3;

// The pipes a bulk endpoint serves, by direction (the interrupt pipe only
// when its data come over bulk).
bool BulkPipe(uint32_t a_u32Pipe, uint32_t a_u32Flags, bool a_blIn) {
  if (a_blIn)
    return a_u32Pipe == OS_USBPIPE_BULKIN || a_u32Pipe == OS_USBPIPE_IMAGEFRONT || a_u32Pipe == OS_USBPIPE_IMAGEREAR ||
           a_u32Pipe == OS_USBPIPE_LOCKIN || a_u32Pipe == OS_USBPIPE_MGRIN ||
           (a_u32Pipe == OS_USBPIPE_INTERRUPT && (a_u32Flags & OS_USBPIPEFLAGS_BULKINTERRUPT));
  // OS_USBPIPE_BULKINTERRUPT is in neither list, so the loop in MatchOne gives it no address. Its
  // entry has to be moved onto the interrupt pipe first.
  return a_u32Pipe == OS_USBPIPE_BULKOUT || a_u32Pipe == OS_USBPIPE_LOCKOUT || a_u32Pipe == OS_USBPIPE_MGROUT ||
         a_u32Pipe == OS_USBPIPE_BULKOUTINTERRUPT;
}

// Indexed by the pipe's enum value, so the order has to follow the enum. Entry 0 also stands for
// an unused pipe and for a value out of range.
const char* const s_aszPipeNames[] = {
    "unrecognized",          "OS_USBPIPE_BULKIN",     "OS_USBPIPE_BULKOUT",
    "OS_USBPIPE_CONTROL (this is bad)", "OS_USBPIPE_IMAGEFRONT", "OS_USBPIPE_IMAGEREAR",
    "OS_USBPIPE_INTERRUPT",  "OS_USBPIPE_BULKINTERRUPT", "OS_USBPIPE_LOCKIN",
    "OS_USBPIPE_LOCKOUT",    "OS_USBPIPE_MGRIN",      "OS_USBPIPE_MGROUT",
    "OS_USBPIPE_BULKOUTINTERRUPT"};

// Moves the bulk-interrupt entry onto the interrupt pipe; over a bulk
// endpoint it keeps its flag, so that the reader reads it with bulk requests.
void MoveBulkInterrupt(OsUsbState* a_p, bool a_blKeepFlag) {
  OsUsbOpenPipe pipe = a_p->aosusbpipe[OS_USBPIPE_BULKINTERRUPT];
  pipe.eosusbpipe = OS_USBPIPE_INTERRUPT;
  // Without the flag the interrupt pipe counts as served by a true interrupt endpoint, and
  // BulkPipe no longer accepts it for a bulk one.
  if (!a_blKeepFlag) pipe.u32Flags &= ~(uint32_t)OS_USBPIPEFLAGS_BULKINTERRUPT;
  a_p->aosusbpipe[OS_USBPIPE_INTERRUPT] = pipe;
  // Zeroing the source entry makes its eosusbpipe 0, so that no later endpoint can match it and
  // move it a second time.
  memset(&a_p->aosusbpipe[OS_USBPIPE_BULKINTERRUPT], 0, sizeof(OsUsbOpenPipe));
}

// Enters one endpoint's address for the pipes it serves. The address splits into number and
// direction: 0x81 is endpoint 1, in, while 0x01 is endpoint 1, out. Since the two share a number,
// direction and type have to be checked as well as the number.
void MatchOne(OsUsbState* a_p, const usb_endpoint_desc& a_ep) {
  const uint8_t u8Number = a_ep.bEndpointAddress & 0x0f, u8Type = a_ep.bmAttributes & 3;
  const bool blIn = (a_ep.bEndpointAddress & 0x80) != 0;
  OsUsbOpenPipe* apipe = a_p->aosusbpipe;
  // An entry whose eosusbpipe is 0 is unused. Without that test a zeroed entry would match
  // endpoint number 0.
  auto matches = [apipe, u8Number](uint32_t a_u32Pipe) {
    return apipe[a_u32Pipe].eosusbpipe && (apipe[a_u32Pipe].u8Endpoint & 0x0f) == u8Number;
  };
  if (u8Type == kTypeInterrupt) {
    OSLOG(OS_LOG_PROTOCOL, "usb>>> transfer_type...USB_ENDPOINT_TYPE_INTERRUPT, %s, %d", blIn ? "in" : "out",
          (int)u8Number);
    if (!blIn) return;
    // An interrupt pipe flagged for bulk data is not given to an interrupt endpoint of the same
    // number. When the unflagged pipe matches, the bulk-interrupt alternative is dropped, so that
    // a bulk endpoint seen later cannot take the pipe over.
    if (matches(OS_USBPIPE_INTERRUPT) && !(apipe[OS_USBPIPE_INTERRUPT].u32Flags & OS_USBPIPEFLAGS_BULKINTERRUPT)) {
      a_p->posusbinfo->au32Endpoint[OS_USBPIPE_INTERRUPT] = a_ep.bEndpointAddress;
      memset(&apipe[OS_USBPIPE_BULKINTERRUPT], 0, sizeof(OsUsbOpenPipe));
    } else if (matches(OS_USBPIPE_BULKINTERRUPT)) {
      a_p->posusbinfo->au32Endpoint[OS_USBPIPE_INTERRUPT] = a_ep.bEndpointAddress;
      MoveBulkInterrupt(a_p, false);
    }
    return;
  }
  if (u8Type != kTypeBulk) {
    OSLOG(OS_LOG_ERROR, "usb>>> transfer_type...UNSUPPORTED, %s, %d", blIn ? "in" : "out", (int)u8Number);
    OSLOG(OS_LOG_ERROR, "usb>>> endpoint...%x", (unsigned)a_ep.bEndpointAddress);
    return;
  }
  OSLOG(OS_LOG_PROTOCOL, "usb>>> transfer_type...USB_ENDPOINT_TYPE_BULK, %s, %d", blIn ? "in" : "out", (int)u8Number);
  // This has to come before the loop below, which then sees the moved entry as the interrupt pipe
  // and, with its flag kept, accepts it for this endpoint.
  if (blIn && matches(OS_USBPIPE_BULKINTERRUPT)) {
    // Interrupt data over this bulk endpoint.
    a_p->posusbinfo->au32Endpoint[OS_USBPIPE_INTERRUPT] = a_ep.bEndpointAddress;
    MoveBulkInterrupt(a_p, true);
  }
  // The loop does not stop at the first hit, because one endpoint may carry several pipes: bulk-in
  // and image-front entries with the same number both get this address. It relies on the enum
  // values between the two bounds being consecutive.
  for (uint32_t u32Pipe = OS_USBPIPE_BULKIN; u32Pipe <= OS_USBPIPE_BULKOUTINTERRUPT; u32Pipe++)
    if (matches(u32Pipe) && BulkPipe(u32Pipe, apipe[u32Pipe].u32Flags, blIn))
      a_p->posusbinfo->au32Endpoint[u32Pipe] = a_ep.bEndpointAddress;
}

}  // namespace

// Needs posopenusb and posusbinfo set, and the pipe table filled from the open description. A
// descriptor that cannot be read ends the walk at once, with the addresses entered so far left in
// place. A pipe that no endpoint matches is not an error here: its au32Endpoint entry keeps the
// value it had.
EOSSTS COsUsbImpl::MatchEndpoints(uint8_t a_u8ConfigIndex, uint8_t a_u8Interfaces) {
  OsUsbState* p = m_p;
  COpenUsb* po = p->posopenusb;
  PfnParseInterface pfnInterface = (PfnParseInterface)po->Function("openusb_parse_interface_desc");
  PfnParseEndpoint pfnEndpoint = (PfnParseEndpoint)po->Function("openusb_parse_endpoint_desc");
  const uint64_t u64Lib = po->Handle(), u64DevId = p->posusbinfo->u64DeviceId;
  p->posusbinfo->au32Endpoint[OS_USBPIPE_CONTROL] = 0;
  for (uint8_t u8Interface = 0; u8Interface < a_u8Interfaces; u8Interface++) {
    OSLOG(OS_LOG_DEBUG, "usb>>> ---------- Interface %d ----------", (int)u8Interface);
    // The claimed interface's alternate setting; the others' first.
    const uint8_t u8Alt = u8Interface == p->osusbopen.u8Interface ? p->osusbopen.u8Alternate : 0;
    usb_interface_desc id{};
    // A function that could not be looked up is treated like a failing call, with -1 as its
    // result, so both cases share one error path.
    int32_t i32 = pfnInterface ? pfnInterface(u64Lib, u64DevId, nullptr, 0, a_u8ConfigIndex, u8Interface, u8Alt, &id) : -1;
    if (i32 != 0) {
      OSLOG(OS_LOG_ERROR, "usb>>> unable to get interface descriptor: %d", i32);
      return OS_STS_FAIL;
    }
    for (uint8_t u8 = 0; u8 < id.bNumEndpoints; u8++) {
      usb_endpoint_desc ep{};
      i32 = pfnEndpoint ? pfnEndpoint(u64Lib, u64DevId, nullptr, 0, a_u8ConfigIndex, u8Interface, u8Alt, u8, &ep) : -1;
      if (i32 != 0) {
        OSLOG(OS_LOG_ERROR, "usb>>> unable to get endpoint descriptor: %d", i32);
        return OS_STS_FAIL;
      }
      MatchOne(p, ep);
    }
  }
  DumpPipes();
  return OS_STS_SUCCESS;
}

void COsUsbImpl::DumpPipes() {
  OSLOG(OS_LOG_PROTOCOL, "DMP : OsUsbOpen (internal)");
  for (int i = 0; i <= (int)OS_USBPIPE_BULKOUTINTERRUPT; i++) {
    const OsUsbOpenPipe& pipe = m_p->aosusbpipe[i];
    OSLOG(OS_LOG_PROTOCOL, "DMP : Index #:                %d", i);
    OSLOG(OS_LOG_PROTOCOL, "DMP : Endpoint #:             ....%d", (int)pipe.u8Endpoint);
    // The value is brought into the range of the name table before it is used as an index;
    // anything above the last pipe prints as "unrecognized".
    const uint32_t u32Pipe = pipe.eosusbpipe <= OS_USBPIPE_BULKOUTINTERRUPT ? pipe.eosusbpipe : 0u;
    OSLOG(OS_LOG_PROTOCOL, "DMP : Pipe:                   ....%s", s_aszPipeNames[u32Pipe]);
    OSLOG(OS_LOG_PROTOCOL, "DMP : Flag:                   ....0x%x", (unsigned)pipe.u32Flags);
    OSLOG(OS_LOG_PROTOCOL, "DMP : SocketPort:             ....%s", pipe.szSocketPort);
  }
}
