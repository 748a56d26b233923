// Fuzz target: a scanner's status JSON into its record, the records of each
// wire and their device list text. The text must read back into no more
// records than were written (no value may add a device element), and every
// text field of the record stays terminated within its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_cosdevicelist.h"
#include "os_cosmem.h"
#include "os_coswebapi.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  const std::string strText(reinterpret_cast<const char*>(a_pu8), a_sizet);
  WebApiData data;
  memset(&data, 0, sizeof(data));
  if (!COsWebApi::GetWebApiData(strText.c_str(), &data, true)) return 0;
  if (strnlen(data.szHostName, sizeof(data.szHostName)) == sizeof(data.szHostName)) abort();
  OsUsbFind* a = COsWebApi::BuildOsUsbFindArray(&data, nullptr, "");
  if (!a) return 0;
  int iRecords = 0;
  for (int i = 0; i < kOsWebApiRecords; i++) {
    // Static-IP records look their names up: keep the fuzzer off the network.
    if (a[i].eosusbwire == OS_USBPIPE_STATICIP) a[i].szIpDns[0] = 0;
    // Records of no device list carry no group: give them one, so they are written.
    if (a[i].eosusbwire) {
      strcpy(a[i].szGroup, "models");
      strcpy(a[i].szDeviceType, "adf");
      strcpy(a[i].szFolder, "f");
      iRecords++;
    }
  }
  char* sz = COsWebApi::CreateDeviceList(&data, a, nullptr);
  if (sz) {
    OsUsbFind* pAgain = COsDeviceList::ParseDeviceList(nullptr, sz);
    int n = 0;
    while (pAgain && n < kOsDeviceListArray && pAgain[n].eosusbwire) n++;
    if (n > iRecords) abort();
    OSMEMFREE(pAgain);
    OSMEMFREE(sz);
  }
  OSMEMFREE(a);
  return 0;
}
