// Fuzz target: "lsusb -v" output. Each input line goes to the snapshot's
// line parser, with and without a configured scanner. A completed device
// must carry its ids, the speed must be one of the USB versions, and the
// serial numbers must stay terminated within their size; endpoints never
// land outside the pipe table (the sanitizers watch the record's bounds).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_coslinuxlsusb.h"
#include "os_cosmem.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  static BareCfg* s_pcfg = new BareCfg();
  static COsDeviceList* s_posdevicelist = nullptr;
  if (!s_posdevicelist) {
    (void)s_pcfg;
    s_posdevicelist = new COsDeviceList();
    OsUsbFind osusbfind;
    memset(&osusbfind, 0, sizeof(osusbfind));
    osusbfind.eosusbwire = OS_USBWIRE_USB;
    osusbfind.lVid = 0x1a2b;
    osusbfind.lPid = 0x3c4d;
    s_posdevicelist->LinkCreate(&osusbfind);
  }
  const std::string str(reinterpret_cast<const char*>(a_pu8), a_sizet);
  for (COsDeviceList* posdevicelist : {s_posdevicelist, (COsDeviceList*)nullptr}) {
    COsLinuxLsUsb oslinuxlsusb(posdevicelist);
    OsUsbOpen* posusbopen = new OsUsbOpen();
    for (size_t sizetAt = 0; sizetAt < str.size();) {
      size_t sizetEnd = str.find('\n', sizetAt);
      sizetEnd = sizetEnd == std::string::npos ? str.size() : sizetEnd + 1;
      const std::string strLine = str.substr(sizetAt, sizetEnd - sizetAt);
      sizetAt = sizetEnd;
      if (!oslinuxlsusb.ParseLine(posusbopen, strLine.c_str())) continue;
      const OsUsbFind& f = posusbopen->osusbfind;
      if (!f.lVid || !f.lPid) abort();
      if (f.eosusbversion != OS_USBVERSION_UNDEFINED && f.eosusbversion != OS_USBVERSION_11 &&
          f.eosusbversion != OS_USBVERSION_20 && f.eosusbversion != OS_USBVERSION_3X)
        abort();
      if (!memchr(f.szSerialNumber, 0, sizeof(f.szSerialNumber)) ||
          !memchr(f.szUsbSerialNumber, 0, sizeof(f.szUsbSerialNumber)))
        abort();
      memset(posusbopen, 0, sizeof(*posusbopen));
    }
    delete posusbopen;
  }
  return 0;
}
