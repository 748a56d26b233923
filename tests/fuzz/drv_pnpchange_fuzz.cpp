// Fuzz target: an arbitrary device change list through the flatbed filter,
// for each kind of own flatbed: a forwarded list is one <pnpchange> of
// whole <device> elements, and never longer than its input allows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drv_pnpchange.h"
#include "os_cosmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  const std::string strIn(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  for (const char* szType : {"", "flatbedintegrated", "flatbedaccessory", "other"}) {
    DrvPnpFlatbed flatbed = {"fb1", szType, "/dev/fb0", false};
    std::string strOut;
    const bool blForward = DrvPnpChangeFilter(strIn.c_str(), &flatbed, &strOut);
    if (blForward != !strOut.empty()) __builtin_trap();
    if (!blForward) continue;
    if (strOut.rfind("<pnpchange><device>", 0) != 0) __builtin_trap();
    if (strOut.size() < 31 || strOut.compare(strOut.size() - 21, 21, "</device></pnpchange>") != 0) __builtin_trap();
    if (strOut.size() > strIn.size() + 24) __builtin_trap();
  }
  return 0;
}
