// openusb_standin.cpp: the stand-in USB library, libopenusb.so.
//
// What the transport expects of it: the 48 names it binds, with OpenUSB's
// calling conventions (0 success, negative codes, -62 timed out, -63
// cancelled, -11 no such device), a library handle from openusb_init, debug
// and event-callback registration, and the devices of a bus.
//
// State: the library handles handed out (init count), each handle's debug
// level and event callbacks, the default time-outs, and the bus read from the
// file named by QVM_OPENUSB_DEVICES, one device a line:
//   device <vid hex> <pid hex> <serial> [<manufacturer> [<product>]]
// The device ids are 1, 2, ... in file order, all on bus 1. Open devices get
// handles with their configuration, claimed interfaces and alternate
// settings. Transfers are not served yet: they answer -8 (not supported).
// Every call is written to the trace file named by QVM_OPENUSB_TRACE (when
// set), one line "name arguments -> result".
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kSuccess = 0;
constexpr int32_t kBadArg = -2;
constexpr int32_t kNotSupported = -8;
constexpr int32_t kNoDevice = -11;
constexpr int32_t kTimedOut = -62;
constexpr int32_t kCancelled = -63;

typedef void (*EventCallback)(uint64_t, uint64_t, int32_t, void*);
typedef void (*DebugCallback)(uint64_t, const char*, va_list);

struct Device {
  uint32_t u32Vid = 0, u32Pid = 0;
  std::string strSerial, strMfg, strProduct;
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

void LoadBus() {
  s_vDevices.clear();
  const char* szFile = getenv("QVM_OPENUSB_DEVICES");
  if (!szFile) return;
  std::ifstream in(szFile);
  std::string strLine;
  while (std::getline(in, strLine)) {
    std::istringstream fields(strLine);
    std::string strKind, strVid, strPid;
    Device device;
    if (!(fields >> strKind >> strVid >> strPid >> device.strSerial) || strKind != "device") continue;
    device.u32Vid = (uint32_t)strtoul(strVid.c_str(), nullptr, 16) & 0xffff;
    device.u32Pid = (uint32_t)strtoul(strPid.c_str(), nullptr, 16) & 0xffff;
    fields >> device.strMfg >> device.strProduct;
    s_vDevices.push_back(device);
  }
}

bool KnownHandle(uint64_t a_u64Handle) { return s_mapHandles.count(a_u64Handle) != 0; }
bool KnownDevId(uint64_t a_u64DevId) { return a_u64DevId >= 1 && a_u64DevId <= s_vDevices.size(); }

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
    for (size_t i = 0; i < s_vDevices.size(); i++) v.push_back(i + 1);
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
  for (size_t i = 0; i < s_vDevices.size(); i++)
    if ((a_i32Vid < 0 || (uint32_t)a_i32Vid == s_vDevices[i].u32Vid) &&
        (a_i32Pid < 0 || (uint32_t)a_i32Pid == s_vDevices[i].u32Pid))
      v.push_back(i + 1);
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
  // A new configuration drops every claim.
  s_mapOpen[a_u64Dev].mapClaimedAlt.clear();
  Trace("openusb_set_configuration %llu %u -> 0", (unsigned long long)a_u64Dev, a_u8);
  return kSuccess;
}

STANDIN_EXPORT int32_t openusb_claim_interface(uint64_t a_u64Dev, uint8_t a_u8Interface, int32_t) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (!s_mapOpen.count(a_u64Dev) || a_u8Interface != 0) return kBadArg;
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
  Trace("openusb_reset %llu -> 0", (unsigned long long)a_u64Dev);
  return kSuccess;
}

// Not served yet: descriptors, device data, the legacy calls and transfers
// answer "not supported", each call traced.
#define STANDIN_NOT_SUPPORTED(name)               \
  STANDIN_EXPORT int32_t name(...) {              \
    Trace("%s -> %d", #name, kNotSupported);      \
    return kNotSupported;                         \
  }
STANDIN_NOT_SUPPORTED(openusb_parse_data)
STANDIN_NOT_SUPPORTED(openusb_get_device_data)
STANDIN_NOT_SUPPORTED(openusb_free_device_data)
STANDIN_NOT_SUPPORTED(openusb_get_raw_desc)
STANDIN_NOT_SUPPORTED(openusb_free_raw_desc)
STANDIN_NOT_SUPPORTED(openusb_parse_device_desc)
STANDIN_NOT_SUPPORTED(openusb_parse_config_desc)
STANDIN_NOT_SUPPORTED(openusb_parse_interface_desc)
STANDIN_NOT_SUPPORTED(openusb_parse_endpoint_desc)
STANDIN_NOT_SUPPORTED(openusb_get_max_xfer_size)
STANDIN_NOT_SUPPORTED(usbi_find_handle)
STANDIN_NOT_SUPPORTED(usb_clear_halt)
STANDIN_NOT_SUPPORTED(openusb_xfer_wait)
STANDIN_NOT_SUPPORTED(openusb_xfer_aio)
STANDIN_NOT_SUPPORTED(openusb_ctrl_xfer)
STANDIN_NOT_SUPPORTED(openusb_intr_xfer)
STANDIN_NOT_SUPPORTED(openusb_bulk_xfer)
STANDIN_NOT_SUPPORTED(openusb_isoc_xfer)
STANDIN_NOT_SUPPORTED(openusb_abort)
STANDIN_NOT_SUPPORTED(openusb_wait)
STANDIN_NOT_SUPPORTED(openusb_poll)
STANDIN_NOT_SUPPORTED(openusb_start)
STANDIN_NOT_SUPPORTED(openusb_stop)
