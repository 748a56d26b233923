// Fuzz target: arbitrary text as a driver reply read by scanprobe's driver
// client (its reply template and handlers); every kept value stays within
// its field, whatever the reply holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driverdll.h"
#include "os_cosmem.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizet) {
  if (a_sizet > (1u << 16)) return 0;
  // One client for the run, as the program keeps one for a sequence.
  static CDriverDll* s_pdriverdll = new CDriverDll();
  const std::string str((const char*)a_pu8Data, a_sizet);
  s_pdriverdll->Process(str.c_str());
  if (strlen(s_pdriverdll->GetSerialNumberText()) > 31 || strlen(s_pdriverdll->GetStatusText()) > 63) abort();
  return 0;
}
