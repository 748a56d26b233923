// Fuzz target: device list texts through the reader (ParseDeviceList), and
// every record read back through the writer: the written text must read
// again into no more records than were written (no value may add a device
// element of its own).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_cosdevicelist.h"
#include "os_cosmem.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

int Count(const OsUsbFind* a_p) {
  int n = 0;
  while (a_p && n < kOsDeviceListArray && a_p[n].eosusbwire) n++;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  const std::string strText(reinterpret_cast<const char*>(a_pu8), a_sizet);
  OsUsbFind* p = COsDeviceList::ParseDeviceList(nullptr, strText.c_str());
  if (!p) return 0;
  const int iCount = Count(p);
  COsDeviceList list;
  for (int i = 0; i < iCount; i++) {
    // Static-IP records look their names up: keep the fuzzer off the network.
    if (p[i].eosusbwire == OS_USBPIPE_STATICIP) p[i].szIpDns[0] = 0;
    list.LinkCreate(&p[i]);
  }
  char* szWritten = COsDeviceList::CreateDeviceList(&list, false, nullptr, nullptr, 0, nullptr, false, false, nullptr,
                                                    true, false, false);
  if (szWritten) {
    OsUsbFind* pAgain = COsDeviceList::ParseDeviceList(nullptr, szWritten);
    if (pAgain && Count(pAgain) > iCount) abort();
    OSMEMFREE(pAgain);
    OSMEMFREE(szWritten);
  }
  OSMEMFREE(p);
  return 0;
}
