// Fuzz target: DNS-SD browser output lines of any shape cut into fields and
// read as a resolved service; every field stays inside the line and every
// record text stays terminated inside its field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "os_cosdnsmonitor.h"

namespace {

void CheckText(const char* a_sz, size_t a_sizet) {
  if (!memchr(a_sz, 0, a_sizet)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  // The reader hands out lines of at most 1023 characters.
  const size_t sizetLine = a_sizetData < 1023 ? a_sizetData : 1023;
  std::vector<char> vLine(a_pu8Data, a_pu8Data + sizetLine);
  vLine.push_back(0);
  OsDnsSdLine osdnssdline;
  if (!OsDnsSdSplitLine(vLine.data(), &osdnssdline)) return 0;
  for (char* psz : osdnssdline.apszField)
    if (psz < vLine.data() || psz >= vLine.data() + vLine.size()) abort();
  uint32_t u32Index = 0;
  EOSUSBWIRE eosusbwire = OS_USBWIRE_UNDEFINED;
  OsDnsSdInterface(osdnssdline.apszField[1], &u32Index, &eosusbwire);
  static OsUsbFind s_osusbfind;
  memset(&s_osusbfind, 0, sizeof(s_osusbfind));
  if (!OsDnsSdParseResolved(&osdnssdline, &s_osusbfind)) return 0;
  CheckText(s_osusbfind.szHostName, sizeof(s_osusbfind.szHostName));
  CheckText(s_osusbfind.szLockPortOut, sizeof(s_osusbfind.szLockPortOut));
  CheckText(s_osusbfind.szLockPortIn, sizeof(s_osusbfind.szLockPortIn));
  CheckText(s_osusbfind.szEventPortIn, sizeof(s_osusbfind.szEventPortIn));
  CheckText(s_osusbfind.szDeviceFriendlyName, sizeof(s_osusbfind.szDeviceFriendlyName));
  CheckText(s_osusbfind.szSerialNumber, sizeof(s_osusbfind.szSerialNumber));
  CheckText(s_osusbfind.szNetSerialNumber, sizeof(s_osusbfind.szNetSerialNumber));
  CheckText(s_osusbfind.szMdl, sizeof(s_osusbfind.szMdl));
  CheckText(s_osusbfind.szMfg, sizeof(s_osusbfind.szMfg));
  CheckText(s_osusbfind.szIpv4, sizeof(s_osusbfind.szIpv4));
  CheckText(s_osusbfind.szIpv6, sizeof(s_osusbfind.szIpv6));
  CheckText((const char*)s_osusbfind.au8Txt, sizeof(s_osusbfind.au8Txt));
  return 0;
}
