// openusb_standin.cpp: the stand-in USB library, libopenusb.so.
//
// What the transport expects of it: the 48 names it binds, with OpenUSB's
// calling conventions (0 success, negative codes, -62 timed out, -63
// cancelled, -11 no such device), a library handle from openusb_init, debug
// and event-callback registration, and the devices of a bus.
//
// State: the library handles handed out (init count), each handle's debug
// level and event callbacks, the default time-outs, and the bus read from the
// file named by QVM_OPENUSB_DEVICES, one item a line:
//   device <vid hex> <pid hex> <serial> [<manufacturer> [<product>]]
//                                         (serial "-": the device has none)
//   endpoint <n> <address hex> bulk|intr <largest packet> [<interface>]
//                                         (interface 0 unless given)
//   maxbulk <n> <bytes>
//   script <n> bulkout-timeout <count>    the next writes time out
//   script <n> bulkin-short <bytes>       the next read of the pattern is short
//   interrupt <n> <hex bytes> [<plugs>]   a packet the interrupt endpoint delivers
//                                         (once the device has been plugged in
//                                         again that many times)
//   lockreply <n> <status> [<lockid> [<wakingcount> <wakingmax> [<vid hex>]]]
//                                         the answer to the next lock task
//   stall <n> <address hex>               the endpoint is halted (its transfers
//                                         fail with -60 until the halt is cleared)
//   register <n> <value hex> <hex bytes>  what a vendor IN control request
//                                         for that value answers
//   replug <n> <transfers>                after that many bulk transfers the
//                                         device is pulled out and plugged in
//                                         again (under a new device id)
// A write that holds a resourcelock task is answered (on the bulk-in side)
// with the next scripted answer, or with success, lock id 7 and, when the
// task asks for the inquiry, a reported lock mode "normal"; one that holds a
// resourceunlock task is answered with success. Each task is traced.
// (n: the device's place, 1-based). The device ids are 1, 2, ... in file
// order, all on bus 1; a device plugged in again gets the next unused id, as
// a real bus numbers it anew (its old id and every handle opened on it stay
// dead); a device without endpoint lines has bulk-in 0x81 and
// bulk-out 0x02 (512 bytes) and interrupt-in 0x83 (8 bytes). Open devices get
// handles with their configuration, claimed interfaces and alternate
// settings. Transfers: what is written to a bulk-out endpoint is read back
// from the bulk-in endpoints; with nothing written, bulk-in endpoints stream
// a counted byte pattern. Control requests (endpoint 0) are answered from
// the device's state: GET_STATUS of an endpoint tells its halt, CLEAR_FEATURE
// and SET_FEATURE of ENDPOINT_HALT clear and set it, GET_DESCRIPTOR of the
// device gives its descriptor, a vendor OUT request stores its data under
// its value and a vendor IN request reads it back; anything else stalls
// (-60). A new configuration, a reset and usb_clear_halt (through the legacy
// handle of usbi_find_handle) clear halts. Each control request, each halt
// cleared and each claim is traced. Asynchronous requests complete on the
// library's own thread, calling the request's function; an aborted request completes
// there too (never inside openusb_abort) with -63, a scripted time-out with -62. A test removes and attaches a
// device with openusb_standin_plug (the one name beyond the library's own):
// the library's thread then calls the remove (1) or attach (0) callbacks of
// every handle; transfers to a removed device fail with -11.
// Every call is written to the trace file named by QVM_OPENUSB_TRACE (when
// set), one line "name arguments -> result".
#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "os_copenusb_records.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kSuccess = 0;
constexpr int32_t kBadArg = -2;
constexpr int32_t kNotSupported = -8;
constexpr int32_t kNoDevice = -11;
constexpr int32_t kTimedOut = -62;
constexpr int32_t kCancelled = -63;
constexpr int32_t kStall = -60;

typedef void (*EventCallback)(uint64_t, uint64_t, int32_t, void*);
typedef void (*DebugCallback)(uint64_t, const char*, va_list);

struct Endpoint {
  uint8_t u8Address;
  uint8_t u8Type;  // 2 bulk, 3 interrupt (descriptor attribute values)
  uint16_t u16MaxPacket;
  uint8_t u8Interface;
};

struct Device {
  uint32_t u32Vid = 0, u32Pid = 0;
  std::string strSerial, strMfg, strProduct;
  std::vector<Endpoint> vEndpoints;
  uint32_t u32MaxBulk = 262144;
  int iBulkOutTimeouts = 0;   // scripted
  long lBulkInShort = -1;     // scripted length of the next pattern read
  std::deque<uint8_t> dqLoop; // written, not yet read
  uint8_t u8Counter = 0;      // the pattern's next byte
  std::deque<std::pair<int, std::vector<uint8_t>>> dqInterrupt;  // packets not yet read (plugs needed)
  int iPlugs = 0;                         // times plugged in again
  bool blPresent = true;
  uint64_t u64Id = 0;                     // the id on the bus (new after a re-plug)
  std::deque<std::string> dqLockReplies;  // scripted answers to lock tasks
  std::map<uint8_t, bool> mapHalted;      // endpoint address -> halted
  std::map<uint16_t, std::vector<uint8_t>> mapRegister;  // vendor request value -> data
  long lReplugAfter = 0;                  // scripted: bulk transfers before a re-plug
  long lBulkServed = 0;
};

struct Handle {
  uint32_t u32Debug = 0;
  DebugCallback pfnDebug = nullptr;
  EventCallback apfnEvent[2] = {};
  void* apvEventArg[2] = {};
  uint32_t au32Timeout[4] = {};
};

struct OpenDevice {
  uint64_t u64DevId = 0, u64Lib = 0;
  uint8_t u8Configuration = 1;
  std::map<uint8_t, uint8_t> mapClaimedAlt;  // claimed interface -> alternate setting
};

std::mutex s_mutex;
std::map<uint64_t, Handle> s_mapHandles;
uint64_t s_u64NextHandle = 1;
std::vector<Device> s_vDevices;
std::map<uint64_t, OpenDevice> s_mapOpen;
uint64_t s_u64NextDev = 0x100;
uint64_t s_u64NextId = 1;

void Trace(const char* a_szFormat, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* a_szFormat, ...) {
  const char* szFile = getenv("QVM_OPENUSB_TRACE");
  if (!szFile || !szFile[0]) return;
  char sz[512];
  va_list va;
  va_start(va, a_szFormat);
  vsnprintf(sz, sizeof(sz), a_szFormat, va);
  va_end(va);
  FILE* pfile = fopen(szFile, "a");
  if (!pfile) return;
  fprintf(pfile, "%s\n", sz);
  fclose(pfile);
}

std::vector<uint8_t> HexBytes(const std::string& a_str) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i + 1 < a_str.size(); i += 2) v.push_back((uint8_t)strtoul(a_str.substr(i, 2).c_str(), nullptr, 16));
  return v;
}

void ParseExtra(const std::string& a_strKind, std::istringstream& a_fields) {
  size_t n = 0;
  if (!(a_fields >> n) || n < 1 || n > s_vDevices.size()) return;
  Device& device = s_vDevices[n - 1];
  std::string strA, strB;
  if (a_strKind == "endpoint" && a_fields >> strA >> strB) {
    unsigned uPacket = 0, uInterface = 0;
    a_fields >> uPacket >> uInterface;
    device.vEndpoints.push_back({(uint8_t)strtoul(strA.c_str(), nullptr, 16), (uint8_t)(strB == "intr" ? 3 : 2),
                                 (uint16_t)uPacket, (uint8_t)uInterface});
  } else if (a_strKind == "maxbulk" && a_fields >> strA) {
    device.u32MaxBulk = (uint32_t)strtoul(strA.c_str(), nullptr, 10);
  } else if (a_strKind == "lockreply" && a_fields >> strA) {
    std::string strLockId = "7", strCount, strMax, strVid;
    a_fields >> strLockId >> strCount >> strMax >> strVid;
    std::string strReply = "<task><reportlock><status>" + strA + "</status><lockid>" + strLockId + "</lockid>";
    if (!strCount.empty()) strReply += "<wakingcount>" + strCount + "</wakingcount><wakingmax>" + strMax + "</wakingmax>";
    if (!strVid.empty()) strReply += "<vid>" + strVid + "</vid><pid>0</pid>";
    device.dqLockReplies.push_back(strReply + "</reportlock></task>");
  } else if (a_strKind == "interrupt" && a_fields >> strA) {
    int iPlugs = 0;
    a_fields >> iPlugs;
    device.dqInterrupt.emplace_back(iPlugs, HexBytes(strA));
  } else if (a_strKind == "stall" && a_fields >> strA) {
    device.mapHalted[(uint8_t)strtoul(strA.c_str(), nullptr, 16)] = true;
  } else if (a_strKind == "register" && a_fields >> strA >> strB) {
    device.mapRegister[(uint16_t)strtoul(strA.c_str(), nullptr, 16)] = HexBytes(strB);
  } else if (a_strKind == "replug" && a_fields >> strA) {
    device.lReplugAfter = atol(strA.c_str());
  } else if (a_strKind == "script" && a_fields >> strA >> strB) {
    if (strA == "bulkout-timeout") device.iBulkOutTimeouts = atoi(strB.c_str());
    if (strA == "bulkin-short") device.lBulkInShort = atol(strB.c_str());
  }
}

void LoadBus() {
  s_vDevices.clear();
  s_u64NextId = 1;
  const char* szFile = getenv("QVM_OPENUSB_DEVICES");
  if (!szFile) return;
  std::ifstream in(szFile);
  std::string strLine;
  while (std::getline(in, strLine)) {
    std::istringstream fields(strLine);
    std::string strKind, strVid, strPid;
    Device device;
    if (!(fields >> strKind)) continue;
    if (strKind != "device") {
      ParseExtra(strKind, fields);
      continue;
    }
    if (!(fields >> strVid >> strPid >> device.strSerial)) continue;
    if (device.strSerial == "-") device.strSerial.clear();
    device.u32Vid = (uint32_t)strtoul(strVid.c_str(), nullptr, 16) & 0xffff;
    device.u32Pid = (uint32_t)strtoul(strPid.c_str(), nullptr, 16) & 0xffff;
    fields >> device.strMfg >> device.strProduct;
    s_vDevices.push_back(device);
  }
  for (Device& device : s_vDevices) {
    if (device.vEndpoints.empty()) device.vEndpoints = {{0x81, 2, 512, 0}, {0x02, 2, 512, 0}, {0x83, 3, 8, 0}};
    device.u64Id = s_u64NextId++;
  }
}

bool KnownHandle(uint64_t a_u64Handle) { return s_mapHandles.count(a_u64Handle) != 0; }
// The device a bus id names now (null: no such id, or the device is out).
Device* ById(uint64_t a_u64DevId) {
  for (Device& device : s_vDevices)
    if (device.u64Id == a_u64DevId && device.blPresent) return &device;
  return nullptr;
}
bool KnownDevId(uint64_t a_u64DevId) { return ById(a_u64DevId) != nullptr; }
uint8_t Interfaces(const Device& a_device) {
  uint8_t n = 1;
  for (const Endpoint& e : a_device.vEndpoints) n = std::max<uint8_t>(n, (uint8_t)(e.u8Interface + 1));
  return n;
}
// The endpoints of one interface, in file order.
std::vector<Endpoint> EndpointsOf(const Device& a_device, uint8_t a_u8Interface) {
  std::vector<Endpoint> v;
  for (const Endpoint& e : a_device.vEndpoints)
    if (e.u8Interface == a_u8Interface) v.push_back(e);
  return v;
}
Device* DeviceOf(uint64_t a_u64Dev);
void ClearHalts(Device& a_device, const char* a_szHow);

// A list handed to the caller: a count and the ids, freed by the free calls.
uint64_t* NewList(const std::vector<uint64_t>& a_v) {
  uint64_t* pu64 = (uint64_t*)calloc(a_v.size() + 1, sizeof(uint64_t));
  if (pu64 && !a_v.empty()) memcpy(pu64, a_v.data(), a_v.size() * sizeof(uint64_t));
  return pu64;
}

}  // namespace

STANDIN_EXPORT int32_t openusb_init(uint32_t a_u32Flags, uint64_t* a_pu64Handle) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!a_pu64Handle) return kBadArg;
  if (s_mapHandles.empty()) LoadBus();
  const uint64_t u64 = s_u64NextHandle++;
  s_mapHandles[u64] = Handle{};
  *a_pu64Handle = u64;
  Trace("openusb_init %u -> 0 handle=%llu devices=%zu", a_u32Flags, (unsigned long long)u64, s_vDevices.size());
  return kSuccess;
}

STANDIN_EXPORT void openusb_fini(uint64_t a_u64Handle) {
  std::lock_guard<std::mutex> guard(s_mutex);
  Trace("openusb_fini %llu known=%d", (unsigned long long)a_u64Handle, (int)KnownHandle(a_u64Handle));
  s_mapHandles.erase(a_u64Handle);
}

// (The completion thread ends with the library; see ThreadGuard.)

STANDIN_EXPORT int32_t openusb_set_event_callback(uint64_t a_u64Handle, int32_t a_i32Event, EventCallback a_pfn,
                                                  void* a_pvArg) {
  std::lock_guard<std::mutex> guard(s_mutex);
  int32_t i32 = kBadArg;
  if (KnownHandle(a_u64Handle) && (a_i32Event == 0 || a_i32Event == 1)) {
    s_mapHandles[a_u64Handle].apfnEvent[a_i32Event] = a_pfn;
    s_mapHandles[a_u64Handle].apvEventArg[a_i32Event] = a_pvArg;
    i32 = kSuccess;
  }
  Trace("openusb_set_event_callback %llu %d %s -> %d", (unsigned long long)a_u64Handle, a_i32Event,
        a_pfn ? "set" : "none", i32);
  return i32;
}

STANDIN_EXPORT void openusb_coldplug_callbacks_done(uint64_t a_u64Handle) {
  Trace("openusb_coldplug_callbacks_done %llu", (unsigned long long)a_u64Handle);
}

STANDIN_EXPORT void openusb_set_debug(uint64_t a_u64Handle, uint32_t a_u32Level, uint32_t a_u32Flags,
                                      DebugCallback a_pfn) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (KnownHandle(a_u64Handle)) {
    s_mapHandles[a_u64Handle].u32Debug = a_u32Level;
    s_mapHandles[a_u64Handle].pfnDebug = a_pfn;
  }
  Trace("openusb_set_debug %llu %u %u %s", (unsigned long long)a_u64Handle, a_u32Level, a_u32Flags,
        a_pfn ? "callback" : "none");
}

STANDIN_EXPORT int32_t openusb_set_default_timeout(uint64_t a_u64Handle, int32_t a_i32Type, uint32_t a_u32Timeout) {
  std::lock_guard<std::mutex> guard(s_mutex);
  int32_t i32 = kBadArg;
  if (KnownHandle(a_u64Handle) && a_i32Type >= 0 && a_i32Type < 4) {
    // Type 0 sets every transfer type.
    for (int i = 0; i < 4; i++)
      if (a_i32Type == 0 || a_i32Type == i) s_mapHandles[a_u64Handle].au32Timeout[i] = a_u32Timeout;
    i32 = kSuccess;
  }
  Trace("openusb_set_default_timeout %llu %d %u -> %d", (unsigned long long)a_u64Handle, a_i32Type, a_u32Timeout,
        i32);
  return i32;
}

STANDIN_EXPORT const char* openusb_strerror(int32_t a_i32) {
  switch (a_i32) {
    case kSuccess: return "OpenUSB success";
    case kBadArg: return "OpenUSB bad argument";
    case kNotSupported: return "OpenUSB not supported";
    case kNoDevice: return "OpenUSB no such device";
    case kTimedOut: return "OpenUSB I/O timed out";
    case kCancelled: return "OpenUSB I/O cancelled";
    case kStall: return "OpenUSB I/O stalled";
    default: return "OpenUSB unknown error";
  }
}

STANDIN_EXPORT int32_t openusb_get_busid_list(uint64_t a_u64Handle, uint64_t** a_ppu64, uint32_t* a_pu32) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!KnownHandle(a_u64Handle) || !a_ppu64 || !a_pu32) return kBadArg;
  *a_ppu64 = NewList({1});
  *a_pu32 = 1;
  Trace("openusb_get_busid_list %llu -> 0 (1)", (unsigned long long)a_u64Handle);
  return kSuccess;
}

STANDIN_EXPORT void openusb_free_busid_list(uint64_t* a_pu64) { free(a_pu64); }

STANDIN_EXPORT int32_t openusb_get_devids_by_bus(uint64_t a_u64Handle, uint64_t a_u64Bus, uint64_t** a_ppu64,
                                                 uint32_t* a_pu32) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!KnownHandle(a_u64Handle) || !a_ppu64 || !a_pu32) return kBadArg;
  std::vector<uint64_t> v;
  if (a_u64Bus == 0 || a_u64Bus == 1)
    for (const Device& device : s_vDevices)
      if (device.blPresent) v.push_back(device.u64Id);
  *a_ppu64 = NewList(v);
  *a_pu32 = (uint32_t)v.size();
  Trace("openusb_get_devids_by_bus %llu %llu -> 0 (%zu)", (unsigned long long)a_u64Handle,
        (unsigned long long)a_u64Bus, v.size());
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_get_devids_by_vendor(uint64_t a_u64Handle, int32_t a_i32Vid, int32_t a_i32Pid,
                                                    uint64_t** a_ppu64, uint32_t* a_pu32) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!KnownHandle(a_u64Handle) || !a_ppu64 || !a_pu32) return kBadArg;
  std::vector<uint64_t> v;
  for (const Device& device : s_vDevices)
    if (device.blPresent && (a_i32Vid < 0 || (uint32_t)a_i32Vid == device.u32Vid) &&
        (a_i32Pid < 0 || (uint32_t)a_i32Pid == device.u32Pid))
      v.push_back(device.u64Id);
  *a_ppu64 = NewList(v);
  *a_pu32 = (uint32_t)v.size();
  Trace("openusb_get_devids_by_vendor %x %x -> 0 (%zu)", (unsigned)a_i32Vid, (unsigned)a_i32Pid, v.size());
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_get_devids_by_class(uint64_t, int16_t, int16_t, int16_t, uint64_t** a_ppu64,
                                                   uint32_t* a_pu32) {
  // The bus holds scanners only, none of a class asked for by number.
  if (!a_ppu64 || !a_pu32) return kBadArg;
  *a_ppu64 = NewList({});
  *a_pu32 = 0;
  Trace("openusb_get_devids_by_class -> 0 (0)");
  return kSuccess;
}

STANDIN_EXPORT void openusb_free_devid_list(uint64_t* a_pu64) { free(a_pu64); }

STANDIN_EXPORT int32_t openusb_open_device(uint64_t a_u64Handle, uint64_t a_u64DevId, uint32_t a_u32Flags,
                                           uint64_t* a_pu64Dev) {
  std::lock_guard<std::mutex> guard(s_mutex);
  int32_t i32 = kSuccess;
  if (!KnownHandle(a_u64Handle) || !a_pu64Dev)
    i32 = kBadArg;
  else if (!KnownDevId(a_u64DevId))
    i32 = kNoDevice;
  if (i32 == kSuccess) {
    const uint64_t u64 = s_u64NextDev++;
    s_mapOpen[u64].u64DevId = a_u64DevId;
    s_mapOpen[u64].u64Lib = a_u64Handle;
    *a_pu64Dev = u64;
  }
  Trace("openusb_open_device %llu %u -> %d", (unsigned long long)a_u64DevId, a_u32Flags, i32);
  return i32;
}

STANDIN_EXPORT int32_t openusb_close_device(uint64_t a_u64Dev) {
  std::lock_guard<std::mutex> guard(s_mutex);
  const int32_t i32 = s_mapOpen.erase(a_u64Dev) ? kSuccess : kBadArg;
  Trace("openusb_close_device %llu -> %d", (unsigned long long)a_u64Dev, i32);
  return i32;
}

STANDIN_EXPORT int32_t openusb_get_devid(uint64_t a_u64Dev, uint64_t* a_pu64DevId) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!s_mapOpen.count(a_u64Dev) || !a_pu64DevId) return kBadArg;
  *a_pu64DevId = s_mapOpen[a_u64Dev].u64DevId;
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_get_lib_handle(uint64_t a_u64Dev, uint64_t* a_pu64Lib) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!s_mapOpen.count(a_u64Dev) || !a_pu64Lib) return kBadArg;
  *a_pu64Lib = s_mapOpen[a_u64Dev].u64Lib;
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_get_configuration(uint64_t a_u64Dev, uint8_t* a_pu8) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!s_mapOpen.count(a_u64Dev) || !a_pu8) return kBadArg;
  *a_pu8 = s_mapOpen[a_u64Dev].u8Configuration;
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_set_configuration(uint64_t a_u64Dev, uint8_t a_u8) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!s_mapOpen.count(a_u64Dev) || a_u8 > 1) return kBadArg;
  s_mapOpen[a_u64Dev].u8Configuration = a_u8;
  // A new configuration drops every claim and clears every halt.
  s_mapOpen[a_u64Dev].mapClaimedAlt.clear();
  if (Device* pdevice = DeviceOf(a_u64Dev)) ClearHalts(*pdevice, "configuration");
  Trace("openusb_set_configuration %llu %u -> 0", (unsigned long long)a_u64Dev, a_u8);
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_claim_interface(uint64_t a_u64Dev, uint8_t a_u8Interface, int32_t) {
  std::lock_guard<std::mutex> guard(s_mutex);
  Device* pdevice = DeviceOf(a_u64Dev);
  if (!s_mapOpen.count(a_u64Dev) || !pdevice || a_u8Interface >= Interfaces(*pdevice)) return kBadArg;
  s_mapOpen[a_u64Dev].mapClaimedAlt.emplace(a_u8Interface, 0);
  Trace("openusb_claim_interface %llu %u -> 0", (unsigned long long)a_u64Dev, a_u8Interface);
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_release_interface(uint64_t a_u64Dev, uint8_t a_u8Interface) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!s_mapOpen.count(a_u64Dev) || !s_mapOpen[a_u64Dev].mapClaimedAlt.erase(a_u8Interface)) return kBadArg;
  Trace("openusb_release_interface %llu %u -> 0", (unsigned long long)a_u64Dev, a_u8Interface);
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_is_interface_claimed(uint64_t a_u64Dev, uint8_t a_u8Interface) {
  std::lock_guard<std::mutex> guard(s_mutex);
  return s_mapOpen.count(a_u64Dev) && s_mapOpen[a_u64Dev].mapClaimedAlt.count(a_u8Interface) ? 1 : 0;
}

STANDIN_EXPORT int32_t openusb_get_altsetting(uint64_t a_u64Dev, uint8_t a_u8Interface, uint8_t* a_pu8Alt) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!s_mapOpen.count(a_u64Dev) || !a_pu8Alt || !s_mapOpen[a_u64Dev].mapClaimedAlt.count(a_u8Interface))
    return kBadArg;
  *a_pu8Alt = s_mapOpen[a_u64Dev].mapClaimedAlt[a_u8Interface];
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_set_altsetting(uint64_t a_u64Dev, uint8_t a_u8Interface, uint8_t a_u8Alt) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!s_mapOpen.count(a_u64Dev) || a_u8Alt != 0 || !s_mapOpen[a_u64Dev].mapClaimedAlt.count(a_u8Interface))
    return kBadArg;
  s_mapOpen[a_u64Dev].mapClaimedAlt[a_u8Interface] = a_u8Alt;
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_reset(uint64_t a_u64Dev) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!s_mapOpen.count(a_u64Dev)) return kBadArg;
  s_mapOpen[a_u64Dev].mapClaimedAlt.clear();
  if (Device* pdevice = DeviceOf(a_u64Dev)) ClearHalts(*pdevice, "reset");
  Trace("openusb_reset %llu -> 0", (unsigned long long)a_u64Dev);
  return kSuccess;
}

namespace {

// The open device of a device handle (null when unknown); caller holds the lock.
Device* DeviceOf(uint64_t a_u64Dev) {
  auto it = s_mapOpen.find(a_u64Dev);
  if (it == s_mapOpen.end()) return nullptr;
  return ById(it->second.u64DevId);
}

// The payload, length and result of a request handle.
struct RequestView {
  uint8_t* pu8Payload = nullptr;
  uint32_t u32Length = 0;
  openusb_request_result* presult = nullptr;
};

RequestView ViewOf(openusb_request_handle* a_ph) {
  RequestView v;
  if (!a_ph->pvRequest) return v;
  if (a_ph->u32Type == kOpenUsbTransferBulk) {
    auto* p = (openusb_bulk_request*)a_ph->pvRequest;
    v = {p->payload, p->length, &p->result};
  } else if (a_ph->u32Type == kOpenUsbTransferInterrupt) {
    auto* p = (openusb_intr_request*)a_ph->pvRequest;
    v = {p->payload, p->length, &p->result};
  } else if (a_ph->u32Type == kOpenUsbTransferControl) {
    auto* p = (openusb_ctrl_request*)a_ph->pvRequest;
    v = {p->payload, p->length, &p->result};
  }
  return v;
}

void ClearHalt(Device& a_device, uint8_t a_u8Endpoint, const char* a_szHow) {
  auto it = a_device.mapHalted.find(a_u8Endpoint);
  if (it == a_device.mapHalted.end() || !it->second) return;
  it->second = false;
  Trace("halt cleared ep=0x%02x (%s)", a_u8Endpoint, a_szHow);
}

void ClearHalts(Device& a_device, const char* a_szHow) {
  for (auto& halted : a_device.mapHalted) ClearHalt(a_device, halted.first, a_szHow);
}

// A control request answered from the device's state (caller holds the lock).
void ServeControl(Device& a_device, const openusb_ctrl_request* a_preq, const RequestView& a_v) {
  const openusb_ctrl_setup& setup = a_preq->setup;
  Trace("control type=0x%02x request=0x%02x value=0x%04x index=0x%04x length=%u", setup.bmRequestType,
        setup.bRequest, setup.wValue, setup.wIndex, a_v.u32Length);
  const bool blIn = (setup.bmRequestType & 0x80) != 0;
  const uint8_t u8Type = setup.bmRequestType & 0x60, u8Recipient = setup.bmRequestType & 0x1f;
  const uint8_t u8Endpoint = (uint8_t)setup.wIndex;
  std::vector<uint8_t> vAnswer;
  bool blDone = true;
  if (u8Type == 0 && setup.bRequest == 0 && blIn) {
    // GET_STATUS: an endpoint's halt, nothing of the device or interface.
    const bool blHalted = u8Recipient == 2 && a_device.mapHalted[u8Endpoint];
    vAnswer = {(uint8_t)(blHalted ? 1 : 0), 0};
  } else if (u8Type == 0 && (setup.bRequest == 1 || setup.bRequest == 3) && !blIn && u8Recipient == 2 &&
             setup.wValue == 0) {
    // CLEAR_FEATURE and SET_FEATURE of ENDPOINT_HALT.
    if (setup.bRequest == 1)
      ClearHalt(a_device, u8Endpoint, "clear feature");
    else
      a_device.mapHalted[u8Endpoint] = true;
  } else if (u8Type == 0 && setup.bRequest == 6 && blIn && (setup.wValue >> 8) == 1) {
    usb_device_desc desc{};
    desc.bLength = 18;
    desc.bDescriptorType = 1;
    desc.bcdUSB = 0x200;
    desc.bMaxPacketSize0 = 64;
    desc.idVendor = (uint16_t)a_device.u32Vid;
    desc.idProduct = (uint16_t)a_device.u32Pid;
    desc.bNumConfigurations = 1;
    vAnswer.assign((const uint8_t*)&desc, (const uint8_t*)&desc + 18);
  } else if (u8Type == 0x40 && !blIn) {
    a_device.mapRegister[setup.wValue].assign(a_v.pu8Payload, a_v.pu8Payload + (a_v.pu8Payload ? a_v.u32Length : 0));
  } else if (u8Type == 0x40 && blIn && a_device.mapRegister.count(setup.wValue)) {
    vAnswer = a_device.mapRegister[setup.wValue];
  } else {
    blDone = false;
  }
  if (!blDone) {
    Trace("control stalled");
    a_v.presult->status = kStall;
    return;
  }
  uint32_t n = blIn ? (uint32_t)std::min<size_t>(a_v.u32Length, vAnswer.size()) : a_v.u32Length;
  if (blIn && n && a_v.pu8Payload) memcpy(a_v.pu8Payload, vAnswer.data(), n);
  if (blIn && !a_v.pu8Payload) n = 0;
  a_v.presult->transferred_bytes = n;
  a_v.presult->status = kSuccess;
}

void QueueEvent(uint64_t a_u64DevId, int32_t a_i32Event);

// A bulk transfer served; a scripted re-plug follows the last one counted.
void CountBulk(Device& a_device) {
  if (a_device.lReplugAfter <= 0 || ++a_device.lBulkServed != a_device.lReplugAfter) return;
  Trace("replug %llu", (unsigned long long)a_device.u64Id);
  QueueEvent(a_device.u64Id, 1);
  a_device.u64Id = s_u64NextId++;
  a_device.iPlugs++;
  QueueEvent(a_device.u64Id, 0);
}

// Runs one request against the device (caller holds the lock); false when it
// must wait (an interrupt read with no packet).
bool Serve(openusb_request_handle* a_ph, bool a_blAborted) {
  RequestView v = ViewOf(a_ph);
  if (!v.presult) return true;
  v.presult->transferred_bytes = 0;
  Device* pdevice = DeviceOf(a_ph->u64DeviceHandle);
  if (pdevice && !pdevice->blPresent) pdevice = nullptr;
  if (a_blAborted) {
    v.presult->status = kCancelled;
  } else if (!pdevice) {
    v.presult->status = kNoDevice;
  } else if (a_ph->u32Type == kOpenUsbTransferInterrupt) {
    // A read waits for the next scripted packet.
    if (pdevice->dqInterrupt.empty() || pdevice->dqInterrupt.front().first > pdevice->iPlugs) return false;
    const std::vector<uint8_t> v8 = pdevice->dqInterrupt.front().second;
    pdevice->dqInterrupt.pop_front();
    const uint32_t n = std::min<uint32_t>(v.u32Length, (uint32_t)v8.size());
    if (n) memcpy(v.pu8Payload, v8.data(), n);
    v.presult->transferred_bytes = n;
    v.presult->status = kSuccess;
  } else if (a_ph->u32Type == kOpenUsbTransferControl) {
    ServeControl(*pdevice, (openusb_ctrl_request*)a_ph->pvRequest, v);
  } else if (pdevice->mapHalted[a_ph->u8Endpoint]) {
    Trace("stalled ep=0x%02x", a_ph->u8Endpoint);
    v.presult->status = kStall;
  } else if (!(a_ph->u8Endpoint & 0x80)) {
    CountBulk(*pdevice);
    if (pdevice->iBulkOutTimeouts > 0) {
      pdevice->iBulkOutTimeouts--;
      v.presult->status = kTimedOut;
    } else {
      const std::string strWritten((const char*)v.pu8Payload, v.u32Length);
      if (strWritten.find("<resourcelock>") != std::string::npos) {
        const bool blInquiry = strWritten.find("<getinquiry>true</getinquiry>") != std::string::npos;
        Trace("lock task resourcelock getinquiry=%d", (int)blInquiry);
        std::string strReply = "<task><reportlock><status>success</status><lockid>7</lockid></reportlock>" +
                               std::string(blInquiry ? "<reportinquiry><lockmode>normal</lockmode></reportinquiry>" : "") +
                               "</task>";
        if (!pdevice->dqLockReplies.empty()) {
          strReply = pdevice->dqLockReplies.front();
          pdevice->dqLockReplies.pop_front();
        }
        pdevice->dqLoop.insert(pdevice->dqLoop.end(), strReply.begin(), strReply.end());
        pdevice->dqLoop.push_back(0);
      } else if (strWritten.find("<resourceunlock>") != std::string::npos) {
        Trace("lock task resourceunlock");
        const std::string strReply = "<task><reportstatus><status>success</status></reportstatus></task>";
        pdevice->dqLoop.insert(pdevice->dqLoop.end(), strReply.begin(), strReply.end());
        pdevice->dqLoop.push_back(0);
      } else {
        for (uint32_t i = 0; i < v.u32Length; i++) pdevice->dqLoop.push_back(v.pu8Payload[i]);
      }
      v.presult->transferred_bytes = v.u32Length;
      v.presult->status = kSuccess;
    }
  } else {
    CountBulk(*pdevice);
    uint32_t n = v.u32Length;
    if (!pdevice->dqLoop.empty()) {
      n = std::min<uint32_t>(n, (uint32_t)pdevice->dqLoop.size());
      for (uint32_t i = 0; i < n; i++) {
        v.pu8Payload[i] = pdevice->dqLoop.front();
        pdevice->dqLoop.pop_front();
      }
    } else {
      if (pdevice->lBulkInShort >= 0) {
        n = std::min<uint32_t>(n, (uint32_t)pdevice->lBulkInShort);
        pdevice->lBulkInShort = -1;
      }
      // The counted pattern, copied from one cycle of it.
      static const struct Cycle {
        uint8_t au8[512];
        Cycle() {
          for (int i = 0; i < 512; i++) au8[i] = (uint8_t)i;
        }
      } s_cycle;
      for (uint32_t i = 0; i < n;) {
        const uint32_t u32 = std::min<uint32_t>(n - i, 256);
        memcpy(v.pu8Payload + i, s_cycle.au8 + pdevice->u8Counter, u32);
        pdevice->u8Counter = (uint8_t)(pdevice->u8Counter + u32);
        i += u32;
      }
    }
    v.presult->transferred_bytes = n;
    v.presult->status = kSuccess;
  }
  return true;
}

const char* TypeName(uint32_t a_u32) {
  return a_u32 == kOpenUsbTransferBulk ? "bulk" : a_u32 == kOpenUsbTransferInterrupt ? "intr" : "ctrl";
}

// The completion thread: asynchronous requests in order, aborts, interrupt
// reads that wait.
std::deque<openusb_request_handle*> s_dqQueue;
std::deque<std::pair<uint64_t, int32_t>> s_dqEvents;  // device id, event
std::vector<openusb_request_handle*> s_vWaiting;
std::map<openusb_request_handle*, bool> s_mapAborted;
std::set<openusb_request_handle*> s_setSync;  // synchronous requests waiting
std::condition_variable s_cv;
std::thread s_thread;
bool s_blStop = false;

void CompletionThread() {
  std::unique_lock<std::mutex> lock(s_mutex);
  for (;;) {
    s_cv.wait(lock, [] { return s_blStop || !s_dqQueue.empty() || !s_dqEvents.empty(); });
    if (s_blStop && s_dqQueue.empty()) return;
    if (!s_dqEvents.empty()) {
      const std::pair<uint64_t, int32_t> event = s_dqEvents.front();
      s_dqEvents.pop_front();
      std::vector<std::pair<uint64_t, Handle>> vHandles(s_mapHandles.begin(), s_mapHandles.end());
      lock.unlock();
      for (const auto& h : vHandles)
        if (h.second.apfnEvent[event.second]) h.second.apfnEvent[event.second](h.first, event.first, event.second,
                                                                             h.second.apvEventArg[event.second]);
      lock.lock();
      continue;
    }
    openusb_request_handle* ph = s_dqQueue.front();
    s_dqQueue.pop_front();
    const bool blAborted = s_mapAborted.count(ph) != 0;
    s_mapAborted.erase(ph);
    if (!Serve(ph, blAborted)) {
      s_vWaiting.push_back(ph);
      continue;
    }
    // The caller's function runs without the library's lock.
    lock.unlock();
    if (ph->pfnCallback) ph->pfnCallback(ph);
    lock.lock();
  }
}

void StopThread() {
  {
    std::lock_guard<std::mutex> guard(s_mutex);
    if (!s_thread.joinable()) return;
    s_blStop = true;
  }
  s_cv.notify_all();
  s_thread.join();
  std::lock_guard<std::mutex> guard(s_mutex);
  s_blStop = false;
}

// Ends the thread when the library is unloaded with requests still running.
struct ThreadGuard {
  ~ThreadGuard() { StopThread(); }
} s_threadguard;

}  // namespace

STANDIN_EXPORT int32_t openusb_get_device_data(uint64_t a_u64Handle, uint64_t a_u64DevId, uint32_t,
                                               openusb_dev_data** a_ppdata) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!KnownHandle(a_u64Handle) || !a_ppdata) return kBadArg;
  if (!KnownDevId(a_u64DevId)) return kNoDevice;
  const Device& device = *ById(a_u64DevId);
  auto* pdata = (openusb_dev_data*)calloc(1, sizeof(openusb_dev_data));
  if (!pdata) return kBadArg;
  pdata->busid = 1;
  pdata->devid = a_u64DevId;
  pdata->dev_desc.idVendor = (uint16_t)device.u32Vid;
  pdata->dev_desc.idProduct = (uint16_t)device.u32Pid;
  pdata->dev_desc.bNumConfigurations = 1;
  auto text = [](const std::string& a_str) {
    auto* p = (usb_string_desc*)calloc(1, sizeof(usb_string_desc));
    size_t n = std::min<size_t>(a_str.size(), 126);
    for (size_t i = 0; i < n; i++) p->wString[i] = (uint8_t)a_str[i];
    p->bLength = (uint8_t)(2 + 2 * n);
    p->bDescriptorType = 3;
    return p;
  };
  pdata->manufacturer = text(device.strMfg);
  pdata->product = text(device.strProduct);
  pdata->serialnumber = text(device.strSerial);
  pdata->ctrl_max_xfer_size = 4096;
  pdata->intr_max_xfer_size = 64;
  pdata->bulk_max_xfer_size = device.u32MaxBulk;
  Trace("openusb_get_device_data %llu -> 0", (unsigned long long)a_u64DevId);
  *a_ppdata = pdata;
  return kSuccess;
}

STANDIN_EXPORT void openusb_free_device_data(openusb_dev_data* a_pdata) {
  if (!a_pdata) return;
  free(a_pdata->manufacturer);
  free(a_pdata->product);
  free(a_pdata->serialnumber);
  free(a_pdata);
}

STANDIN_EXPORT int32_t openusb_parse_device_desc(uint64_t a_u64Handle, uint64_t a_u64DevId, uint8_t*, uint16_t,
                                                 usb_device_desc* a_pdesc) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!KnownHandle(a_u64Handle) || !a_pdesc) return kBadArg;
  if (!KnownDevId(a_u64DevId)) return kNoDevice;
  *a_pdesc = usb_device_desc{};
  a_pdesc->bLength = 18;
  a_pdesc->bDescriptorType = 1;
  a_pdesc->bcdUSB = 0x200;
  a_pdesc->idVendor = (uint16_t)ById(a_u64DevId)->u32Vid;
  a_pdesc->idProduct = (uint16_t)ById(a_u64DevId)->u32Pid;
  a_pdesc->bNumConfigurations = 1;
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_parse_config_desc(uint64_t a_u64Handle, uint64_t a_u64DevId, uint8_t*, uint16_t,
                                                 uint8_t a_u8Config, usb_config_desc* a_pdesc) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!KnownHandle(a_u64Handle) || !a_pdesc || a_u8Config != 0) return kBadArg;
  if (!KnownDevId(a_u64DevId)) return kNoDevice;
  *a_pdesc = usb_config_desc{};
  a_pdesc->bLength = 9;
  a_pdesc->bDescriptorType = 2;
  a_pdesc->bNumInterfaces = Interfaces(*ById(a_u64DevId));
  a_pdesc->bConfigurationValue = 1;
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_parse_interface_desc(uint64_t a_u64Handle, uint64_t a_u64DevId, uint8_t*, uint16_t,
                                                    uint8_t a_u8Config, uint8_t a_u8Interface, uint8_t a_u8Alt,
                                                    usb_interface_desc* a_pdesc) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!KnownHandle(a_u64Handle) || !a_pdesc || a_u8Config != 0 || a_u8Alt != 0) return kBadArg;
  if (!KnownDevId(a_u64DevId)) return kNoDevice;
  if (a_u8Interface >= Interfaces(*ById(a_u64DevId))) return kBadArg;
  *a_pdesc = usb_interface_desc{};
  a_pdesc->bInterfaceNumber = a_u8Interface;
  a_pdesc->bLength = 9;
  a_pdesc->bDescriptorType = 4;
  a_pdesc->bNumEndpoints = (uint8_t)EndpointsOf(*ById(a_u64DevId), a_u8Interface).size();
  a_pdesc->bInterfaceClass = 0xff;
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_parse_endpoint_desc(uint64_t a_u64Handle, uint64_t a_u64DevId, uint8_t*, uint16_t,
                                                   uint8_t a_u8Config, uint8_t a_u8Interface, uint8_t a_u8Alt,
                                                   uint8_t a_u8Endpoint, usb_endpoint_desc* a_pdesc) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!KnownHandle(a_u64Handle) || !a_pdesc || a_u8Config != 0 || a_u8Alt != 0) return kBadArg;
  if (!KnownDevId(a_u64DevId)) return kNoDevice;
  const std::vector<Endpoint> vEndpoints = EndpointsOf(*ById(a_u64DevId), a_u8Interface);
  if (a_u8Endpoint >= vEndpoints.size()) return kBadArg;
  *a_pdesc = usb_endpoint_desc{};
  a_pdesc->bLength = 7;
  a_pdesc->bDescriptorType = 5;
  a_pdesc->bEndpointAddress = vEndpoints[a_u8Endpoint].u8Address;
  a_pdesc->bmAttributes = vEndpoints[a_u8Endpoint].u8Type;
  a_pdesc->wMaxPacketSize = vEndpoints[a_u8Endpoint].u16MaxPacket;
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_get_max_xfer_size(uint64_t a_u64Handle, uint64_t, uint32_t a_u32Type,
                                                 uint32_t* a_pu32) {
  if (!a_pu32) return kBadArg;
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!KnownHandle(a_u64Handle)) return kBadArg;
  *a_pu32 = a_u32Type == kOpenUsbTransferControl ? 4096 : a_u32Type == kOpenUsbTransferInterrupt ? 64 : 262144;
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_xfer_aio(openusb_request_handle* a_ph) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!a_ph || !a_ph->pvRequest) return kBadArg;
  if (!s_mapOpen.count(a_ph->u64DeviceHandle)) return kNoDevice;
  const RequestView v = ViewOf(a_ph);
  Trace("openusb_xfer_aio %s ep=0x%02x len=%u", TypeName(a_ph->u32Type), a_ph->u8Endpoint, v.u32Length);
  if (!s_thread.joinable()) s_thread = std::thread(CompletionThread);
  s_dqQueue.push_back(a_ph);
  s_cv.notify_all();
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_xfer_wait(openusb_request_handle* a_ph) {
  std::unique_lock<std::mutex> lock(s_mutex);
  if (!a_ph || !a_ph->pvRequest) return kBadArg;
  if (!s_mapOpen.count(a_ph->u64DeviceHandle)) return kNoDevice;
  Trace("openusb_xfer_wait %s ep=0x%02x len=%u", TypeName(a_ph->u32Type), a_ph->u8Endpoint, ViewOf(a_ph).u32Length);
  // An interrupt read waits until it is aborted.
  s_setSync.insert(a_ph);
  s_cv.wait(lock, [a_ph] { return Serve(a_ph, s_mapAborted.count(a_ph) != 0); });
  s_setSync.erase(a_ph);
  s_mapAborted.erase(a_ph);
  return ViewOf(a_ph).presult->status;
}

STANDIN_EXPORT int32_t openusb_bulk_xfer(uint64_t a_u64Dev, uint8_t a_u8Interface, uint8_t a_u8Endpoint,
                                         openusb_bulk_request* a_preq) {
  openusb_request_handle handle{a_u64Dev, a_u8Interface, a_u8Endpoint, kOpenUsbTransferBulk, a_preq, nullptr,
                                nullptr};
  return openusb_xfer_wait(&handle);
}

STANDIN_EXPORT int32_t openusb_ctrl_xfer(uint64_t a_u64Dev, uint8_t a_u8Interface, uint8_t a_u8Endpoint,
                                         openusb_ctrl_request* a_preq) {
  openusb_request_handle handle{a_u64Dev, a_u8Interface, a_u8Endpoint, kOpenUsbTransferControl, a_preq,
                                nullptr, nullptr};
  return openusb_xfer_wait(&handle);
}

STANDIN_EXPORT int32_t openusb_intr_xfer(uint64_t a_u64Dev, uint8_t a_u8Interface, uint8_t a_u8Endpoint,
                                         openusb_intr_request* a_preq) {
  openusb_request_handle handle{a_u64Dev, a_u8Interface, a_u8Endpoint, kOpenUsbTransferInterrupt, a_preq,
                                nullptr, nullptr};
  return openusb_xfer_wait(&handle);
}

STANDIN_EXPORT int32_t openusb_abort(openusb_request_handle* a_ph) {
  std::unique_lock<std::mutex> lock(s_mutex);
  if (!a_ph) return kBadArg;
  Trace("openusb_abort ep=0x%02x", a_ph->u8Endpoint);
  // A request no longer pending has nothing to abort (its next use is a new request).
  const bool blPending = s_setSync.count(a_ph) || std::find(s_dqQueue.begin(), s_dqQueue.end(), a_ph) != s_dqQueue.end() ||
                         std::find(s_vWaiting.begin(), s_vWaiting.end(), a_ph) != s_vWaiting.end();
  if (!blPending) return kSuccess;
  s_mapAborted[a_ph] = true;
  // A parked request goes back to the completion thread, which completes it
  // (-63) and calls its function there, as a bus does: never on the thread
  // that asked for the abort.
  const auto it = std::find(s_vWaiting.begin(), s_vWaiting.end(), a_ph);
  if (it != s_vWaiting.end()) {
    s_vWaiting.erase(it);
    s_dqQueue.push_front(a_ph);
  }
  s_cv.notify_all();
  return kSuccess;
}

namespace {

void QueueEvent(uint64_t a_u64DevId, int32_t a_i32Event) {
  if (!s_thread.joinable()) s_thread = std::thread(CompletionThread);
  s_dqEvents.emplace_back(a_u64DevId, a_i32Event);
  s_cv.notify_all();
}

}  // namespace

// a_u64Place: the device's place in the bus file (1-based). Plugged in again
// after a removal, the device gets a new id.
STANDIN_EXPORT int32_t openusb_standin_plug(uint64_t a_u64Place, int32_t a_i32Attached) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (a_u64Place < 1 || a_u64Place > s_vDevices.size()) return kNoDevice;
  Device& device = s_vDevices[a_u64Place - 1];
  const bool blAttach = a_i32Attached != 0;
  if (blAttach && !device.blPresent) {
    device.u64Id = s_u64NextId++;
    device.iPlugs++;
  }
  device.blPresent = blAttach;
  Trace("openusb_standin_plug %llu %d id=%llu", (unsigned long long)a_u64Place, a_i32Attached,
        (unsigned long long)device.u64Id);
  QueueEvent(device.u64Id, blAttach ? 0 : 1);
  return kSuccess;
}

// The legacy interface's handle of an open device of a library handle: the
// device handle itself (0: none); usb_clear_halt clears one endpoint's halt.
STANDIN_EXPORT void* usbi_find_handle(uint64_t a_u64Lib, uint64_t a_u64Dev) {
  std::lock_guard<std::mutex> guard(s_mutex);
  auto it = s_mapOpen.find(a_u64Dev);
  if (it == s_mapOpen.end() || it->second.u64Lib != a_u64Lib) return nullptr;
  return (void*)(uintptr_t)a_u64Dev;
}

STANDIN_EXPORT int32_t usb_clear_halt(void* a_pvLegacy, uint32_t a_u32Endpoint) {
  std::lock_guard<std::mutex> guard(s_mutex);
  Device* pdevice = DeviceOf((uint64_t)(uintptr_t)a_pvLegacy);
  const int32_t i32 = pdevice ? kSuccess : kNoDevice;
  Trace("usb_clear_halt ep=0x%02x -> %d", a_u32Endpoint, i32);
  if (pdevice) ClearHalt(*pdevice, (uint8_t)a_u32Endpoint, "usb_clear_halt");
  return i32;
}

// Not served: raw data and descriptors, the legacy calls, isochronous
// transfers and event polling answer "not supported", each call traced.
#define STANDIN_NOT_SUPPORTED(name)               \
  STANDIN_EXPORT int32_t name(...) {              \
    Trace("%s -> %d", #name, kNotSupported);      \
    return kNotSupported;                         \
  }
STANDIN_NOT_SUPPORTED(openusb_parse_data)
STANDIN_NOT_SUPPORTED(openusb_get_raw_desc)
STANDIN_NOT_SUPPORTED(openusb_free_raw_desc)
STANDIN_NOT_SUPPORTED(openusb_isoc_xfer)
STANDIN_NOT_SUPPORTED(openusb_wait)
STANDIN_NOT_SUPPORTED(openusb_poll)
STANDIN_NOT_SUPPORTED(openusb_start)
STANDIN_NOT_SUPPORTED(openusb_stop)
