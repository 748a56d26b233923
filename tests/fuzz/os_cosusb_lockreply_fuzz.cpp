// Fuzz target: arbitrary text as the scanner's answer to a lock task; every
// field stays within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_cosusb_lockreply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  const std::string str(reinterpret_cast<const char*>(a_pu8), a_sizet);
  OsUsbLockReply r;
  if (!OsUsbLockReplyParse(str.c_str(), &r)) abort();
  if (strnlen(r.szStatus, sizeof(r.szStatus)) == sizeof(r.szStatus) ||
      strnlen(r.szLockMode, sizeof(r.szLockMode)) == sizeof(r.szLockMode) ||
      strnlen(r.szLockReply, sizeof(r.szLockReply)) == sizeof(r.szLockReply) ||
      strnlen(r.szUnlockReply, sizeof(r.szUnlockReply)) == sizeof(r.szUnlockReply))
    abort();
  for (int iPort : r.aiPort)
    if (iPort < 0 || iPort > 65535) abort();
  for (int iPipe : r.aiPipeOrder)
    if (iPipe < 0 || iPipe > 12) abort();
  OsUsbLockWakingGoesOn(r, 1);
  return 0;
}
