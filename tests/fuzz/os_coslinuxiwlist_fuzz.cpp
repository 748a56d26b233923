// Fuzz target: iwlist and iwgetid output lines of any shape read for their
// network name and its hex form; both stay terminated inside their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_coslinuxiwlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  // The scan hands out lines of at most 524 bytes.
  const std::string strLine((const char*)a_pu8Data, a_sizetData < 524 ? a_sizetData : 524);
  char szName[256];
  char szHex[524];
  memset(szName, 'x', sizeof(szName));
  if (!COsLinuxIwlist::EssidOfLine(strLine.c_str(), szName, sizeof(szName))) return 0;
  if (!memchr(szName, 0, sizeof(szName))) abort();
  memset(szHex, 'x', sizeof(szHex));
  COsLinuxIwlist::HexOfName(szName, szHex, sizeof(szHex));
  if (!memchr(szHex, 0, sizeof(szHex)) || strlen(szHex) != 2 * strlen(szName)) abort();
  return 0;
}
