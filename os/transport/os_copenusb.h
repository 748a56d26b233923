// os_copenusb.h: COpenUsb, the binding of the OpenUSB library (libopenusb),
// which the transport loads at run time rather than links: where it is
// looked for, the names bound, and the C interface the transport calls.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "os_cosusb_types.h"

// Return codes the transport tells apart (0 is success).
constexpr int32_t kOpenUsbTimedOut = -62;
constexpr int32_t kOpenUsbCancelled = -63;
constexpr int32_t kOpenUsbNoDevice = -11;

// The records of the library's C interface that the transport fills or reads
// (under the library's own names: a call through a function pointer is
// checked against the callee's type).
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
constexpr uint32_t kOpenUsbTransferInterrupt = 2;
constexpr uint32_t kOpenUsbTransferBulk = 3;

typedef void (*OpenUsbEventCallback)(uint64_t a_u64Handle, uint64_t a_u64DevId, int32_t a_i32Event, void* a_pvArg);
typedef void (*OpenUsbDebugCallback)(uint64_t a_u64Handle, const char* a_szFormat, va_list a_valist);

// The library record: the dlopen handle, the OpenUSB handle from
// openusb_init (0 when initialisation failed) and one pointer per name, in
// the order of the full name table (the two legacy names included). A name
// the library lacks, or one not bound, leaves its pointer null.
struct COpenUsbRecord {
  void* pvLibrary;
  uint64_t u64Handle;
  void* apv[48];
};

class COpenUsb {
 public:
  // Finds, loads, binds and initialises the library (see the .cpp for the
  // order of the candidates). Without a usable library the record stays
  // zero; IsInitialised then answers false.
  COpenUsb();
  // Ends the library's use (debug off, fini), closes it, zeroes the record.
  ~COpenUsb();
  COpenUsb(const COpenUsb&) = delete;
  COpenUsb& operator=(const COpenUsb&) = delete;

  bool IsInitialised() const { return m_record.pvLibrary && m_record.u64Handle; }
  uint64_t Handle() const { return m_record.u64Handle; }
  // The bound function of a name, or null (not bound, or no library).
  void* Function(const char* a_szName) const;
  // The file that was loaded ("" when none).
  const char* Path() const { return m_szPath; }
  // How many names were bound.
  int Bound() const;

  // The names in binding order; 46, or 48 with ForceUsbReset32 (the two
  // legacy names after openusb_reset).
  static int Names(bool a_blReset32, const char** a_aszNames, int a_iNames);

 private:
  bool TryLoad(const char* a_szPath, bool a_blMustExist);

  COpenUsbRecord m_record;
  bool m_blReset32;
  char m_szPath[512];
};

// A candidate library is loaded only when the file and its folder belong to
// root or to this user and neither is writable by group or others (nobody
// else can swap the code this process runs).
bool OpenUsbCandidateIsSafe(const char* a_szPath);
