// os_cosusb_types.h: the vocabulary of the scanner transport as the device
// libraries see it: wires, pipes, pipe flags, I/O control codes, callback
// kinds, and the fixed-layout records they build or receive (found device,
// probed device, open description, callback record, Wi-Fi name). The layouts
// are shared with libraries built elsewhere, so every size and offset is
// pinned by a static_assert below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_copenusb_records.h"
#include "os_def.h"

class COsUsb;

// Kind of connection; single bits so wires combine into a mask.
enum EOSUSBWIRE : uint32_t {
  OS_USBWIRE_UNDEFINED = 0,
  OS_USBWIRE_USB = 1,
  OS_USBWIRE_ETHER = 2,
  OS_USBWIRE_WIFI = 4,
  OS_USBPIPE_1394 = 8,
  OS_USBPIPE_STATICIP = 16,
  OS_USBPIPE_LAST = 17,
};

// USB generation of a device; 0 for network connections.
enum EOSUSBVERSION : uint32_t {
  OS_USBVERSION_UNDEFINED = 0,
  OS_USBVERSION_10 = 256,
  OS_USBVERSION_11 = 257,
  OS_USBVERSION_20 = 512,
  OS_USBVERSION_3X = 768,
};

// Connection state of a device (the connection-changed callback also gets 3
// for a device that is still connected).
enum EOSUSBCONNECTION : uint32_t {
  OS_USBCONNECTION_UNDEFINED = 0,
  OS_USBCONNECTION_CONNECTED = 1,
  OS_USBCONNECTION_NOTCONNECTED = 2,
  OS_USBCONNECTION_STILLCONNECTED = 3,
};

// Logical pipes.
enum EOSUSBPIPE : uint32_t {
  OS_USBPIPE_UNDEFINED = 0,
  OS_USBPIPE_BULKIN = 1,
  OS_USBPIPE_BULKOUT = 2,
  OS_USBPIPE_CONTROL = 3,
  OS_USBPIPE_IMAGEFRONT = 4,
  OS_USBPIPE_IMAGEREAR = 5,
  OS_USBPIPE_INTERRUPT = 6,
  OS_USBPIPE_BULKINTERRUPT = 7,
  OS_USBPIPE_LOCKIN = 8,
  OS_USBPIPE_LOCKOUT = 9,
  OS_USBPIPE_MGRIN = 10,
  OS_USBPIPE_MGROUT = 11,
  OS_USBPIPE_BULKOUTINTERRUPT = 12,
  OS_USBPIPE_PIPELAST = 13,  // end mark (the name OS_USBPIPE_LAST is the wire table's)
};
constexpr int kOsUsbPipes = 14;  // pipes 0-13

// Pipe flags of an open description's pipe record, ORed.
enum EOSUSBPIPEFLAGS : uint32_t {
  OS_USBPIPEFLAGS_UNDEFINED = 0x0,
  OS_USBPIPEFLAGS_PAUSE = 0x1,
  OS_USBPIPEFLAGS_ALTERNATE = 0x2,
  OS_USBPIPEFLAGS_MONITORBUTTONEVENTS = 0x4,
  OS_USBPIPEFLAGS_NOTMONITORBUTTONEVENTS = 0x8,
  OS_USBPIPEFLAGS_BULKINTERRUPT = 0x10,
  OS_USBPIPEFLAGS_LAST = 0x81,
  OS_USBPIPEFLAGS_REMOVEFROMWINDOWS = 0x20,
  OS_USBPIPEFLAGS_REMOVEFROMNET = 0x40,
  OS_USBPIPEFLAGS_OPENUSBRESET = 0x80,
};

// I/O control codes 0-53 (the trace names are in os_cosusb_tables.h).
enum EOSUSBIOCTL : uint32_t {
  OS_USBIOCTL_UNDEFINED = 0,
  OS_USBIOCTL_BULKIN = 1,
  OS_USBIOCTL_BULKOUT = 2,
  OS_USBIOCTL_CONTROL = 3,
  OS_USBIOCTL_IMAGEFRONT = 4,
  OS_USBIOCTL_IMAGEREAR = 5,
  OS_USBIOCTL_INTERRUPT = 6,
  OS_USBIOCTL_CANCELIOBULKIN = 7,
  OS_USBIOCTL_CANCELIOBULKOUT = 8,
  OS_USBIOCTL_CANCELIOCONTROL = 9,
  OS_USBIOCTL_CANCELIOIMAGEFRONT = 10,
  OS_USBIOCTL_CANCELIOIMAGEREAR = 11,
  OS_USBIOCTL_CANCELIOINTERRUPT = 12,
  OS_USBIOCTL_TIMEOUTBULKIN = 13,
  OS_USBIOCTL_TIMEOUTBULKOUT = 14,
  OS_USBIOCTL_TIMEOUTCONTROL = 15,
  OS_USBIOCTL_TIMEOUTIMAGEFRONT = 16,
  OS_USBIOCTL_TIMEOUTIMAGEREAR = 17,
  OS_USBIOCTL_TIMEOUTINTERRUPT = 18,
  OS_USBIOCTL_RESETALL = 19,
  OS_USBIOCTL_SCSIIN = 20,
  OS_USBIOCTL_SCSIOUT = 21,
  OS_USBIOCTL_RETRYBULKIN = 22,
  OS_USBIOCTL_RETRYBULKOUT = 23,
  OS_USBIOCTL_RETRYCONTROL = 24,
  OS_USBIOCTL_RETRYIMAGEFRONT = 25,
  OS_USBIOCTL_RETRYIMAGEREAR = 26,
  OS_USBIOCTL_RETRYINTERRUPT = 27,
  OS_USBIOCTL_GETCHUNKSIZEBULKIN = 28,
  OS_USBIOCTL_GETCHUNKSIZEBULKOUT = 29,
  OS_USBIOCTL_GETCHUNKSIZECONTROL = 30,
  OS_USBIOCTL_GETCHUNKSIZEIMAGEFRONT = 31,
  OS_USBIOCTL_GETCHUNKSIZEIMAGEREAR = 32,
  OS_USBIOCTL_GETCHUNKSIZEINTERRUPT = 33,
  OS_USBIOCTL_SCANBEGIN = 34,
  OS_USBIOCTL_SCANPROBE = 39,
  OS_USBIOCTL_SETMINIMUMDATAXFER = 40,
  OS_USBIOCTL_BULKINVARIABLE = 41,
  OS_USBIOCTL_IMAGEFRONTVARIABLE = 42,
  OS_USBIOCTL_IMAGEREARVARIABLE = 43,
  OS_USBIOCTL_LOCKIN = 44,
  OS_USBIOCTL_LOCKOUT = 45,
  OS_USBIOCTL_MGRIN = 46,
  OS_USBIOCTL_MGROUT = 47,
  OS_USBIOCTL_CANCELIOLOCKIN = 48,
  OS_USBIOCTL_CANCELIOLOCKOUT = 49,
  OS_USBIOCTL_CANCELIOMGRIN = 50,
  OS_USBIOCTL_CANCELIOMGROUT = 51,
  OS_USBIOCTL_BULKOUTINTERRUPT = 52,
  OS_USBIOCTL_CANCELIOBULKOUTINTERRUPT = 53,
  OS_USBIOCTL_LAST = 54,
};

// Callback kinds of COsUsb::RegisterCallback (0 and 9 on are refused).
enum EOSUSBCALLBACK : uint32_t {
  OS_USBCALLBACK_UNDEFINED = 0,
  OS_USBCALLBACK_INTERRUPTDATA = 1,      // per pipe: every interrupt packet
  OS_USBCALLBACK_CONNECTIONCHANGED = 2,  // device: connection changed
  OS_USBCALLBACK_DEVICE3 = 3,            // device: stored, never called
  OS_USBCALLBACK_PIPE4 = 4,              // per pipe: stored, never called
  OS_USBCALLBACK_SIMULATION = 5,         // per pipe: simulated I/O
  OS_USBCALLBACK_DEVICE6 = 6,
  OS_USBCALLBACK_DEVICE7 = 7,
  OS_USBCALLBACK_DEVICE8 = 8,
  OS_USBCALLBACK_LAST = 9,
};

enum EOSUSBREMOTECONTROL : uint32_t {
  OS_USBREMOTECONTROL_PAUSE = 1,
  OS_USBREMOTECONTROL_RESUME = 2,
};

// Kind of one trace call of COsUsbImpl::Log.
enum EOSUSBSTYLE : int {
  OS_USBSTYLE_READ = 1,      // a request that reads (or a control request with bit 7)
  OS_USBSTYLE_COMPLETE = 2,  // the completion of a read
  OS_USBSTYLE_WRITE = 3,     // a request that writes
};

// Monitor mode of a transport object: 0 plain device use (the only mode used
// inside this system); others create the discovery monitor.
enum EOSUSBMONITORMODE : int {
  OS_USBMONITORMODE_NONE = 0,
  OS_USBMONITORMODE_FILTER = 1,   // an application registering its filter
  OS_USBMONITORMODE_SERVICE = 2,  // the scanner service's own monitor
  OS_USBMONITORMODE_EVENTS = 3,   // a client receiving the service's events
  OS_USBMONITORMODE_PROBE = 4,
};

// Transport flags carried by a found device (set and read by the transport).
enum EOSUSBFINDFLAGS : uint32_t {
  OS_USBFINDFLAGS_NONE = 0,
};

// ---- Discovery's vocabulary carried by a found device ----
// What a watcher saw happen to a device (list element "pnp").
enum EOSUSBMONITORACTION : uint32_t {
  OS_USBMONITORACTION_NONE = 0,
  OS_USBMONITORACTION_ADDED = 1,
  OS_USBMONITORACTION_REMOVED = 2,
};

// Whether a network device must be found by mDNS before use (list element
// "mdnsneeded"; the record's u32MdnsNeeded).
enum EOSMDNSNEEDED : uint32_t {
  OS_MDNSNEEDED_NOTSET = 0,
  OS_MDNSNEEDED_FALSE = 1,
  OS_MDNSNEEDED_TRUE = 2,
};
// ---- end of discovery's vocabulary ----

// A Wi-Fi network name in three forms (131 bytes).
struct OsUsbSsidName {
  char szName[33];            // the name as text
  unsigned char au8Octet[32]; // its octets
  unsigned char u8Count;      // octet count, at most 32
  char szHex[65];             // the octets as lower-case hex, two digits each
};

// SCSI inquiry data kept for 1394 devices only.
struct OsScsiInquiry {
  unsigned char au8Data[256];
};

// One found scanner, as handed to callers and kept in device lists. Plain
// data (no owning pointers): copied whole wherever it goes.
struct OsUsbFind {
  EOSUSBWIRE eosusbwire;
  char szGroup[16];             // "models" scanner, "flatbed" flatbed accessory
  char szModelName[32];
  char szSerialNumber[256];
  uint64_t sizetMaxChunkSize;   // largest transfer for this connection
  struct OsUsbInfo* posusbinfo; // the probe record it came from (this process only)
  EOSUSBVERSION eosusbversion;
  uint32_t lVid;
  uint32_t lPid;
  OsScsiInquiry osscsiinquiry;
  EOSUSBCONNECTION eosusbconnection;
  char szAddress[256];          // network address text; empty for USB and 1394
  char szDeviceFileName[32];
  char szDeviceType[32];
  char szFlatbedIntegrated[32];
  EOSUSBFINDFLAGS eosusbfindflags;
  unsigned char u8SimDefault;
  uint32_t u32Pnp;
  unsigned char u8Cached;
  char szDeviceFriendlyName[64];
  char szFolder[32];
  char szMfg[256];
  char szMdl[256];
  unsigned char u8Complete;     // listed by the device-list writer only when set
  unsigned char u8Found;
  char szDirectory[512];
  char szResourceModelName[32];
  char szResourceDeviceType[32];
  char szResourceDeviceFileName[32];
  uint32_t u32AdapterIndex;
  char szSuffix[256];
  char szNicDescription[128];
  char szNicFriendlyName[128];
  char szNicGuid[64];
  OsUsbSsidName osusbssidname;
  char szSsidAdhoc[16];
  uint32_t u32Mtu;
  char szIpDns[256];
  char szIpv4[32];
  char szIpv6[64];
  unsigned char au8Ipv4Address[4];
  unsigned char au8Ipv6Address[16];
  char szLockPortIn[16];
  char szLockPortOut[16];
  char szEventPortIn[16];
  char szService[256];
  uint32_t u32Ttl;
  char szHostName[256];
  char szMdnsName[256];
  uint16_t u16Priority;
  uint16_t u16Weight;
  char szNetSerialNumber[256];
  unsigned char au8Txt[1024];
  unsigned char u8Connected;
  uint32_t u32Tls;
  uint32_t u32MdnsNeeded;
  uint32_t u32Rev;
  char szUsbSerialNumber[256];
  char szMinimumSerialNumber[256];
  char szMaximumSerialNumber[256];
  unsigned char u8SurpriseRemoval;
  int32_t i32SurpriseCountdown;
  int64_t i64LastSeen;
  int64_t i64LastChange;
};

class COsSocket;

// One probed device: a found-device record followed by what the transport
// keeps of the open device.
struct OsUsbInfo {
  OsUsbFind osusbfind;
  uint32_t u32State;                      // 1 connected, 2 disconnected, 0 after a close
  uint32_t au32Endpoint[kOsUsbPipes];     // endpoint per pipe, filled by the open
  uint32_t u32MaxCtrlXfer;
  uint32_t u32MaxBulkXfer;
  uint32_t u32MaxIntrXfer;
  uint32_t u32MaxIsocXfer;
  uint64_t u64DeviceId;                   // OpenUSB device id
  uint64_t u64DeviceHandle;               // OpenUSB device handle
  openusb_request_handle aosusbrequest[kOsUsbPipes];
  unsigned char au8Cancel[kOsUsbPipes];   // cancel flag per pipe
  COsSocket* apossocket[kOsUsbPipes];     // network pipe sockets
};

// One pipe of an open description (28 bytes).
struct OsUsbOpenPipe {
  uint32_t eosusbpipe;        // EOSUSBPIPE; the list ends outside 1-12
  unsigned char u8Endpoint;   // USB endpoint address (low 4 bits matched)
  unsigned char au8Pad[3];
  uint32_t u32Flags;          // EOSUSBPIPEFLAGS, ORed
  char szSocketPort[16];      // decimal TCP port for network scanners
};

// How a device is to be opened (8216 bytes; the device libraries build it).
struct OsUsbOpen {
  void* pvHandle;                     // the OsUsbFind chosen by the search
  unsigned char au8Caller[64];        // never read or written by the transport
  unsigned char u8DeviceKind;         // 1 scanner, 0 flatbed
  unsigned char u8ButtonMonitoring;   // non-zero: operator-panel buttons are watched
  unsigned char u8NoDeviceLock;       // non-zero: open without the device lock
  unsigned char u8Pad1;
  int32_t i32LockTimeout;             // passed to the device lock
  unsigned char u8Configuration;      // bConfigurationValue, 1-based
  unsigned char u8Interface;
  unsigned char u8Alternate;
  unsigned char u8Pad2;
  OsUsbOpenPipe aosusbopenpipe[kOsUsbPipes];
  unsigned char u8KeepOnClose;        // the caller's flag read by Close
  unsigned char au8Caller2[1539];     // never read or written by the transport
  OsUsbFind osusbfind;                // copy of the chosen device's record
};

// The record handed to a callback of kinds 1 and 2 (400 bytes, zeroed).
struct OsUsbCallback {
  uint64_t u64Size;             // 400
  uint32_t eosusbpipe;          // 0 for kind 2
  uint32_t eosusbcallback;
  void* pvArgument;             // given at registration
  unsigned char au8Zero1[264];
  uint32_t u32Timeout;          // the pipe's time-out (kind 1; 0 in the final call)
  uint32_t u32Zero;
  uint32_t u32Final;            // 1 in the last call of a failing interrupt reader
  unsigned char au8Zero2[44];
  void* pvData;                 // kind 1
  unsigned char au8Zero3[8];
  uint64_t u64Data;             // kind 1: number of data bytes
  uint32_t eosusbconnection;    // kind 2
  unsigned char au8Zero4[20];
  COsUsb* posusb;               // the owning transport object
};

static_assert(sizeof(OsUsbSsidName) == 131, "OsUsbSsidName layout");
static_assert(sizeof(OsUsbFind) == 6200, "OsUsbFind layout");
static_assert(offsetof(OsUsbFind, sizetMaxChunkSize) == 312, "OsUsbFind layout");
static_assert(offsetof(OsUsbFind, eosusbversion) == 328, "OsUsbFind layout");
static_assert(offsetof(OsUsbFind, lVid) == 332 && offsetof(OsUsbFind, lPid) == 336, "OsUsbFind layout");
static_assert(offsetof(OsUsbFind, eosusbconnection) == 596, "OsUsbFind layout");
static_assert(offsetof(OsUsbFind, szDeviceFriendlyName) == 965, "OsUsbFind layout");
static_assert(offsetof(OsUsbFind, szMdl) == 1317 && offsetof(OsUsbFind, u8Complete) == 1573, "OsUsbFind layout");
static_assert(offsetof(OsUsbFind, osusbssidname) == 2764, "OsUsbFind layout");
static_assert(offsetof(OsUsbFind, szIpDns) == 2916, "OsUsbFind layout");
static_assert(offsetof(OsUsbFind, szMdnsName) == 3852, "OsUsbFind layout");
static_assert(offsetof(OsUsbFind, i64LastChange) == 6192, "OsUsbFind layout");
static_assert(sizeof(OsUsbInfo) == 6984, "OsUsbInfo layout");
static_assert(offsetof(OsUsbInfo, u32MaxCtrlXfer) == 6260, "OsUsbInfo layout");
static_assert(offsetof(OsUsbInfo, aosusbrequest) == 6296, "OsUsbInfo layout");
static_assert(offsetof(OsUsbInfo, apossocket) == 6872, "OsUsbInfo layout");
static_assert(sizeof(OsUsbOpenPipe) == 28, "OsUsbOpen pipe layout");
static_assert(offsetof(OsUsbOpenPipe, u32Flags) == 8 && offsetof(OsUsbOpenPipe, szSocketPort) == 12, "pipe layout");
static_assert(sizeof(OsUsbOpen) == 8216, "OsUsbOpen layout");
static_assert(offsetof(OsUsbOpen, u8DeviceKind) == 72 && offsetof(OsUsbOpen, i32LockTimeout) == 76, "OsUsbOpen");
static_assert(offsetof(OsUsbOpen, u8Configuration) == 80 && offsetof(OsUsbOpen, u8Alternate) == 82, "OsUsbOpen");
static_assert(offsetof(OsUsbOpen, aosusbopenpipe) == 84, "OsUsbOpen layout");
static_assert(offsetof(OsUsbOpen, u8KeepOnClose) == 476, "OsUsbOpen layout");
static_assert(offsetof(OsUsbOpen, osusbfind) == 2016, "OsUsbOpen layout");
static_assert(sizeof(OsUsbCallback) == 400, "OsUsbCallback layout");
static_assert(offsetof(OsUsbCallback, eosusbpipe) == 8 && offsetof(OsUsbCallback, pvArgument) == 16, "callback");
static_assert(offsetof(OsUsbCallback, u32Timeout) == 288 && offsetof(OsUsbCallback, u32Final) == 296, "callback");
static_assert(offsetof(OsUsbCallback, pvData) == 344 && offsetof(OsUsbCallback, u64Data) == 360, "callback");
static_assert(offsetof(OsUsbCallback, eosusbconnection) == 368 && offsetof(OsUsbCallback, posusb) == 392, "callback");
