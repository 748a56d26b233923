// Fuzz target: udevadm monitor output. Each input line goes to both event
// parsers (USB, matched against one configured scanner; network interfaces,
// classified against an empty sysfs folder). A completed event must carry
// its ids or its plain interface name, and every text field must stay
// terminated within its size.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_coslinuxudevadm.h"
#include "os_cosmem.h"
#include "os_cosnetclass.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

void CheckTerminated(const char* a_sz, size_t a_sizet) {
  if (!memchr(a_sz, 0, a_sizet)) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  static BareCfg* s_pcfg = new BareCfg();
  static COsDeviceList* s_posdevicelist = nullptr;
  if (!s_posdevicelist) {
    (void)s_pcfg;
    // No interface folder: only udev's DEVTYPE can make one Wi-Fi.
    COsNetClass::s_szSysfsNet = "/nonexistent-sysfs-net";
    s_posdevicelist = new COsDeviceList();
    OsUsbFind osusbfind;
    memset(&osusbfind, 0, sizeof(osusbfind));
    osusbfind.eosusbwire = OS_USBWIRE_USB;
    osusbfind.lVid = 0x1a2b;
    osusbfind.lPid = 0x3c4d;
    s_posdevicelist->LinkCreate(&osusbfind);
  }
  COsLinuxUdevadm oslinuxudevadm(s_posdevicelist);
  OsUsbFind osusbfindUsb;
  OsUsbFind osusbfindNic;
  memset(&osusbfindUsb, 0, sizeof(osusbfindUsb));
  memset(&osusbfindNic, 0, sizeof(osusbfindNic));
  const std::string str(reinterpret_cast<const char*>(a_pu8), a_sizet);
  for (size_t sizetAt = 0; sizetAt < str.size();) {
    size_t sizetEnd = str.find('\n', sizetAt);
    sizetEnd = sizetEnd == std::string::npos ? str.size() : sizetEnd + 1;
    const std::string strLine = str.substr(sizetAt, sizetEnd - sizetAt);
    sizetAt = sizetEnd;
    if (oslinuxudevadm.ParseLineUsb(&osusbfindUsb, strLine.c_str()) &&
        (!osusbfindUsb.lVid || !osusbfindUsb.lPid || osusbfindUsb.eosusbwire != OS_USBWIRE_USB))
      abort();
    if (oslinuxudevadm.ParseLineNic(&osusbfindNic, strLine.c_str()) &&
        !COsNetClass::IsPlainInterfaceName(osusbfindNic.szNicFriendlyName))
      abort();
  }
  for (const OsUsbFind* p : {&osusbfindUsb, &osusbfindNic}) {
    CheckTerminated(p->szSerialNumber, sizeof(p->szSerialNumber));
    CheckTerminated(p->szUsbSerialNumber, sizeof(p->szUsbSerialNumber));
    CheckTerminated(p->szNicDescription, sizeof(p->szNicDescription));
    CheckTerminated(p->szNicFriendlyName, sizeof(p->szNicFriendlyName));
    CheckTerminated(p->szNicGuid, sizeof(p->szNicGuid));
  }
  return 0;
}
