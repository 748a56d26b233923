// Fuzz target: user-dirs file text of any shape, looked up for the desktop
// key with a home folder, into a small and a large output.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "os_coscfg_userdirs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  const char* szText = reinterpret_cast<const char*>(a_pu8Data);
  static const size_t s_asizetOut[] = {1, 16, 512};
  for (size_t sizetOut : s_asizetOut) {
    char szOut[512];
    memset(szOut, 'x', sizeof(szOut));
    bool bl = OsCfgUserDirsParse(szText, a_sizetData, "XDG_DESKTOP_DIR", "/home/fuzz", szOut, sizetOut);
    // The answer is a terminated absolute path inside the output, or empty.
    size_t sizetLen = strnlen(szOut, sizetOut);
    if (sizetLen >= sizetOut) __builtin_trap();
    if (bl != (sizetLen > 0) || (bl && szOut[0] != '/')) __builtin_trap();
  }
  return 0;
}
