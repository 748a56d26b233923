// Fuzz target: arbitrary text as an osusbopen document into an open
// description; nothing outside the record may be written (the guard bytes
// around it must stay).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_cosmem.h"
#include "os_cosusb.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

struct Guarded {
  unsigned char au8Before[64];
  OsUsbOpen osusbopen;
  unsigned char au8After[64];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  const std::string strXml(reinterpret_cast<const char*>(a_pu8), a_sizet);
  static Guarded guarded;
  memset(&guarded, 0x5a, sizeof(guarded));
  // One for the run: a new one makes its device probe, whose lists (1.8 MB)
  // were zeroed for every input, nearly all of its time; the description is
  // read into the record given, whatever the object read before.
  static COsUsb* const s_posusb = new COsUsb();
  s_posusb->LoadOsUsbOpen(strXml.c_str(), &guarded.osusbopen);
  for (unsigned char u8 : guarded.au8Before)
    if (u8 != 0x5a) abort();
  for (unsigned char u8 : guarded.au8After)
    if (u8 != 0x5a) abort();
  for (const OsUsbOpenPipe& pipe : guarded.osusbopen.aosusbopenpipe)
    if (memchr(pipe.szSocketPort, 0, sizeof(pipe.szSocketPort)) == nullptr && pipe.szSocketPort[0] != 0x5a) abort();
  return 0;
}
