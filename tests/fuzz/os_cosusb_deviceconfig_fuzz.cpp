// Fuzz target: a device configuration text and a pnp-list text (the input
// cut at its first NUL byte) through the matching core of the device
// configuration: the list kept, the patterns read, the element found must
// lie inside the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_cosmem.h"
#include "os_cosusb_deviceconfig.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  const std::string strAll(reinterpret_cast<const char*>(a_pu8), a_sizet);
  const size_t sizetCut = strAll.find('\0');
  std::string strConfig = strAll.substr(0, sizetCut);
  const std::string strPnp = sizetCut == std::string::npos ? "" : strAll.substr(sizetCut + 1).c_str();
  char szTag[16], szVid[80], szPid[80];
  OsUsbPnpPatterns(strPnp.c_str(), szTag, sizeof(szTag), szVid, sizeof(szVid), szPid, sizeof(szPid));
  if (strlen(szVid) >= sizeof(szVid) || strlen(szPid) >= sizeof(szPid)) abort();
  if (!OsUsbDeviceListOf(&strConfig[0])) return 0;
  const size_t sizetList = strlen(strConfig.c_str());
  const char* const aszNeedles[] = {szTag, szVid, szPid};
  size_t sizetStart = 0, sizetLength = 0;
  if (OsUsbFindDevice(strConfig.c_str(), aszNeedles, 3, 4095, &sizetStart, &sizetLength) &&
      (sizetStart + sizetLength > sizetList || sizetLength > 4095))
    abort();
  return 0;
}
