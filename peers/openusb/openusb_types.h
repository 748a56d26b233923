// openusb_types.h: the records of the USB library's C interface as the
// stand-in serves them (the transport declares the same layout in
// os/transport/os_copenusb.h).
#pragma once

#include <cstdint>

// These plain records carry USB descriptors, device data and transfer requests across a C
// interface. A request handle names the device, interface and endpoint, and points to one control,
// interrupt or bulk request, which holds its payload, a result and a link to a next request. Field
// order and widths are the contract, because the transport declares the same layout separately.
struct usb_device_desc {
  uint8_t bLength, bDescriptorType;
  uint16_t bcdUSB;
  uint8_t bDeviceClass, bDeviceSubClass, bDeviceProtocol, bMaxPacketSize0;
  uint16_t idVendor, idProduct, bcdDevice;
  uint8_t iManufacturer, iProduct, iSerialNumber, bNumConfigurations;
};

// The fields fill 9 bytes but uint16_t alignment pads sizeof to 10, so sizeof is not the
// descriptor's length on the wire.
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
  // UTF-16 code units without a terminator; bLength counts the two header bytes too, so 4 units
  // give 2 + 4 * 2 = 10.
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
  // Padding after this field moves payload to offset 8 with 64-bit pointers, whereas bulk has it
  // at 0, so the two records cannot be cast to each other.
  uint16_t interval;
  uint8_t* payload;
  uint32_t length;
  uint32_t timeout;
  uint32_t flags;
  openusb_request_result result;
  openusb_intr_request* next;
};

// The setup packet's wLength is absent here; the enclosing request has its own length field.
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

// Transfer types of a request handle.
enum : uint32_t { OPENUSB_TRANSFER_TYPE_CONTROL = 1, OPENUSB_TRANSFER_TYPE_INTERRUPT = 2, OPENUSB_TRANSFER_TYPE_BULK = 3 };

struct openusb_request_handle {
  uint64_t dev;
  uint8_t interface;
  uint8_t endpoint;
  uint32_t type;
  void* req;  // openusb_ctrl_request*, openusb_intr_request* or openusb_bulk_request* by type
  int32_t (*cb)(openusb_request_handle*);
  void* arg;
};
// With 64-bit pointers: dev 8, interface and endpoint 2, padding 2, type 4, three pointers 24,
// total 40. A 32-bit build fails here.
static_assert(sizeof(openusb_request_handle) == 40, "request handle layout");
