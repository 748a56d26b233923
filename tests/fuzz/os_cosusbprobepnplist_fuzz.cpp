// Fuzz target: pnp.list change texts through the pnp.list probe's element
// reader: every record it keeps carries a wire, its non-zero ids and the
// texts its wire needs, each within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosmem.h"
#include "os_cosusbprobepnplist_state.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

void Check(bool a_bl) {
  if (!a_bl) abort();
}

bool Ended(const char* a_sz, size_t a_sizet) { return memchr(a_sz, 0, a_sizet) != nullptr; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  const std::string strText(reinterpret_cast<const char*>(a_pu8), a_sizet);
  // The records (800 KB) made once and zeroed for each input: made for each,
  // their allocation and first touch took most of the target's time.
  static std::vector<OsUsbFind> v(kOsUsbProbeRecords);
  memset(v.data(), 0, v.size() * sizeof(OsUsbFind));
  // Keep the fuzzer off the network: no name is resolved.
  const int iRead = OsUsbProbePnpReadChange(strText.c_str(), v.data(), kOsUsbProbeRecords, false);
  Check(iRead >= 0 && iRead <= kOsUsbProbeRecords);
  for (int i = 0; i < iRead; i++) {
    const OsUsbFind& f = v[i];
    Check(f.eosusbwire == OS_USBWIRE_USB || f.eosusbwire == OS_USBWIRE_ETHER || f.eosusbwire == OS_USBWIRE_WIFI ||
          f.eosusbwire == OS_USBPIPE_STATICIP);
    Check(f.lVid != 0 && f.lPid != 0);
    Check(f.szModelName[0] && f.szDeviceFriendlyName[0] && f.szDeviceType[0] && f.szDirectory[0]);
    Check(Ended(f.szModelName, sizeof(f.szModelName)) && Ended(f.szDirectory, sizeof(f.szDirectory)) &&
          Ended(f.szAddress, sizeof(f.szAddress)) && Ended(f.szIpv4, sizeof(f.szIpv4)) &&
          Ended(f.szLockPortIn, sizeof(f.szLockPortIn)) &&
          Ended(f.szResourceDeviceFileName, sizeof(f.szResourceDeviceFileName)));
    if (f.eosusbwire == OS_USBWIRE_USB) Check(f.szDeviceFileName[0] != 0);
    if (f.eosusbwire == OS_USBWIRE_WIFI) Check(f.osusbssidname.u8Count != 0);
    if (f.eosusbwire != OS_USBPIPE_STATICIP) Check(f.szSerialNumber[0] != 0);
  }
  return 0;
}
