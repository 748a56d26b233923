// Fuzz target: an arbitrary getecdo reply parsed into the standard and
// custom colour-dropout lists; every stored entry must be terminated within
// its fields and each list must end before its last entry.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dev_cdevimpl.h"
#include "dev_ecdo.h"
#include "os_cosmem.h"

namespace {

void Check(const DevEcdoEntry* a_p, int a_iEntries) {
  for (int i = 0; i < a_iEntries; i++) {
    const DevEcdoEntry& e = a_p[i];
    if (!memchr(e.szName, 0, sizeof e.szName) || !memchr(e.szName2, 0, sizeof e.szName2) ||
        !memchr(e.szText, 0, sizeof e.szText) || !memchr(e.szAlgorithm, 0, sizeof e.szAlgorithm))
      __builtin_trap();
  }
  if (a_p[a_iEntries - 1].szName[0]) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  static DevEcdoEntry s_aList[DEV_ECDO_PARSEENTRIES];
  static DevEcdoEntry s_aCustom[DEV_ECDOCUSTOM_PARSEENTRIES];
  const std::string str((const char*)a_pu8Data, a_sizetData);
  CDevImpl::ParseEcdo(str.c_str(), s_aList, s_aCustom);
  Check(s_aList, DEV_ECDO_PARSEENTRIES);
  Check(s_aCustom, DEV_ECDOCUSTOM_PARSEENTRIES);
  return 0;
}
