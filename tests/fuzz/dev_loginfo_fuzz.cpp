// Fuzz target: any device.xml and accumulators.xml of a scanner folder (the
// input split at its first NUL) read into the device list's information of
// that scanner, which the XML parser must load whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dev_deviceinfo.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  const std::string str(reinterpret_cast<const char*>(a_pu8), a_sizet);
  const size_t sizetNul = str.find('\0');
  const std::string strDevice = str.substr(0, sizetNul);
  const std::string strAccumulators = sizetNul == std::string::npos ? std::string() : str.substr(sizetNul + 1);
  const std::string strInfo = DevDataDeviceInfoFromTexts("S1", strDevice.c_str(), strAccumulators.c_str());
  COsXml osxml;
  if (osxml.DocumentLoad(strInfo.c_str(), (int)strInfo.size() + 1) != OS_STS_SUCCESS) __builtin_trap();
  return 0;
}
