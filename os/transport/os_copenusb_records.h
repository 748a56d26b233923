// os_copenusb_records.h: the records of the OpenUSB library's C interface
// (under the library's own names: a call through a function pointer is
// checked against the callee's type), its transfer types and the return
// codes the transport tells apart. Declared once: the transport fills and
// reads them, and the stand-in library (peers/openusb) serves them from this
// same header, so the two cannot drift apart. Needs nothing but <cstdint>.
#pragma once

#include <cstdarg>
#include <cstdint>

// Return codes the transport tells apart (0 is success).
constexpr int32_t kOpenUsbTimedOut = -62;
constexpr int32_t kOpenUsbCancelled = -63;
constexpr int32_t kOpenUsbNoDevice = -11;

// Transfer types of a request handle.
constexpr uint32_t kOpenUsbTransferControl = 1;
constexpr uint32_t kOpenUsbTransferInterrupt = 2;
constexpr uint32_t kOpenUsbTransferBulk = 3;

struct usb_device_desc {
  uint8_t bLength, bDescriptorType;
  uint16_t bcdUSB;
  uint8_t bDeviceClass, bDeviceSubClass, bDeviceProtocol, bMaxPacketSize0;
  uint16_t idVendor, idProduct, bcdDevice;
  uint8_t iManufacturer, iProduct, iSerialNumber, bNumConfigurations;
};
struct usb_config_desc {
  uint8_t bLength, bDescriptorType;
  uint16_t wTotalLength;
  uint8_t bNumInterfaces, bConfigurationValue, iConfiguration, bmAttributes, bMaxPower;
};
struct usb_interface_desc {
  uint8_t bLength, bDescriptorType, bInterfaceNumber, bAlternateSetting, bNumEndpoints;
  uint8_t bInterfaceClass, bInterfaceSubClass, bInterfaceProtocol, iInterface;
};
struct usb_endpoint_desc {
  uint8_t bLength, bDescriptorType, bEndpointAddress, bmAttributes;
  uint16_t wMaxPacketSize;
  uint8_t bInterval, bRefresh, bSynchAddress;
};
struct usb_string_desc {
  uint8_t bLength, bDescriptorType;
  uint16_t wString[127];
};
struct openusb_dev_data {
  uint64_t busid, devid;
  uint8_t bus_address;
  uint64_t pdevid;
  uint8_t pport, nports;
  char* sys_path;
  char* bus_path;
  usb_device_desc dev_desc;
  usb_config_desc cfg_desc;
  uint8_t* raw_cfg_desc;
  usb_string_desc* manufacturer;
  usb_string_desc* product;
  usb_string_desc* serialnumber;
  uint32_t ctrl_max_xfer_size, intr_max_xfer_size, bulk_max_xfer_size, isoc_max_xfer_size;
};
struct openusb_request_result {
  int32_t status;
  uint32_t transferred_bytes;
};
struct openusb_bulk_request {
  uint8_t* payload;
  uint32_t length;
  uint32_t timeout;
  uint32_t flags;
  openusb_request_result result;
  openusb_bulk_request* next;
};
struct openusb_intr_request {
  uint16_t interval;
  uint8_t* payload;
  uint32_t length;
  uint32_t timeout;
  uint32_t flags;
  openusb_request_result result;
  openusb_intr_request* next;
};
struct openusb_ctrl_setup {
  uint8_t bmRequestType, bRequest;
  uint16_t wValue, wIndex;
};
struct openusb_ctrl_request {
  openusb_ctrl_setup setup;
  uint8_t* payload;
  uint32_t length;
  uint32_t timeout;
  uint32_t flags;
  openusb_request_result result;
  openusb_ctrl_request* next;
};

// The request handle of one transfer (the transport keeps one per pipe in
// its device record).
struct openusb_request_handle {
  uint64_t u64DeviceHandle;
  uint8_t u8Interface;
  uint8_t u8Endpoint;
  uint32_t u32Type;  // kOpenUsbTransfer*
  void* pvRequest;   // openusb_ctrl_request*, openusb_intr_request* or openusb_bulk_request* by type
  int32_t (*pfnCallback)(openusb_request_handle*);
  void* pvArgument;
};
static_assert(sizeof(openusb_request_handle) == 40, "OpenUSB request handle layout");

typedef void (*OpenUsbEventCallback)(uint64_t a_u64Handle, uint64_t a_u64DevId, int32_t a_i32Event, void* a_pvArg);
typedef void (*OpenUsbDebugCallback)(uint64_t a_u64Handle, const char* a_szFormat, va_list a_valist);

// The legacy interface (bound only when configured): the legacy handle of an
// open device, found by its library handle and device handle, and the call
// that clears one endpoint's halt.
typedef void* (*OpenUsbFindLegacyHandle)(uint64_t a_u64Lib, uint64_t a_u64Dev);
typedef int32_t (*OpenUsbClearHalt)(void* a_pvLegacy, uint32_t a_u32Endpoint);
