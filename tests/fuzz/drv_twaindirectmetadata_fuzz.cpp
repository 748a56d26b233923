// Fuzz target: an arbitrary image description through the TWAIN Direct
// metadata builder: whatever it holds, the metadata is one valid JSON
// document that fits its block, or nothing at all.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "drv_twaindirectmetadata.h"
#include "json_validate.h"
#include "os_cosmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  static char s_szOut[DRV_TDMETADATASIZE];
  const std::string strIn(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  DrvTdCounters counters = {};
  for (int i = 0; i < 2; i++) {
    if (!DrvTwainDirectMetadata(strIn.c_str(), &counters, s_szOut, sizeof(s_szOut))) {
      if (s_szOut[0]) __builtin_trap();
      continue;
    }
    if (!jsonvalidate::IsValidJson(s_szOut, strlen(s_szOut))) __builtin_trap();
  }
  return 0;
}
