// Fuzz target: an arbitrary reply of the image-processing host to
// getfreememory, read into the free-memory list: the count never passes
// the list's capacity, and only a "success" reply fills it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dev_cdevtapir_impl.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = [] {
    COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
    g_posmem = posmem;
    return posmem;
  }();
  (void)s_posmem;
  static COsXml* s_posxml = new COsXml();
  const std::string strReply(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  OsMemList osmemlist;
  osmemlist.u32Count = 12345;
  const EDEVSTS edevsts = TapirParseFreeMemory(s_posxml, strReply.c_str(), &osmemlist);
  if (osmemlist.u32Count > (uint32_t)OS_MEMLIST_VALUES) __builtin_trap();
  if (edevsts != DEV_STS_SUCCESS && osmemlist.u32Count != 0) __builtin_trap();
  return 0;
}
