// Fuzz target: the callback texts a device library hands the button
// monitoring. Every "@@" of the input becomes the address of a live cache,
// so texts reach the cache's handlers too; any other address must reach
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "os_cosmem.h"
#include "os_cosmonitorcache.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
COsMonitorCache* Cache() {
  static COsMonitorCache* s_poscache = new COsMonitorCache(
      false, "<device><usb><vid>0x1</vid><pid>0x2</pid></usb><folder>fuzz</folder></device>", "", "", "", nullptr,
      nullptr);
  return s_poscache;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  std::string strText(reinterpret_cast<const char*>(a_pu8), a_sizet);
  char szCache[32];
  snprintf(szCache, sizeof(szCache), "%016llx", (unsigned long long)(uintptr_t)Cache());
  for (size_t at = strText.find("@@"); at != std::string::npos; at = strText.find("@@", at + 16))
    strText.replace(at, 2, szCache);
  COsMonitorCache::ButtonEventLaunchpad(&strText[0], nullptr);
  COsMonitorCache::ConnectionChangeLaunchpad(&strText[0], nullptr);
  char szButton[2048];
  Cache()->ButtonFind(strText.c_str(), szButton, sizeof(szButton));
  Cache()->CheckPnpList(strText.c_str());
  return 0;
}
