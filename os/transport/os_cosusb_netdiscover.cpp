// os_cosusb_netdiscover.cpp: name look-ups of the network transport and the
// model discovery of a static-IP scanner (which starts from the device
// list's static-IP templates).
#include <cstring>

#include "os_cosdevicelist.h"
#include "os_cosdnsresolver.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"

// Resolves host names through COsDnsResolver and runs the discovery steps for a static-IP scanner.
// The discovery in COsUsbImpl checks the host text, loads the device list, looks for a static-IP
// template in it and then resolves the host, stopping at the first step that yields nothing. It
// returns success on each of these paths, so a caller has to look at the device-list text and not
// at the result.
EOSSTS COsUsb::DnsLookup(const char* a_szHost, char* a_szAddress, unsigned long a_ulLen) {
  return COsDnsResolver::DnsLookup(a_szHost, a_szAddress, a_ulLen);
}

EOSSTS COsUsb::GetDnsName(const char* a_szHost, EOSUSBWIRE, const char* a_szText, char* a_szName,
                          unsigned long a_ulLen, EOSSOCKETTLS) {
  if (!a_szHost || !a_szText || !a_szName || !a_ulLen) {
    OSLOG(OS_LOG_ERROR, "null argument...");
    if (a_szName && a_ulLen) a_szName[0] = 0;
    return OS_STS_FAIL;
  }
  a_szName[0] = 0;
  OSLOG(OS_LOG_DEBUG, "unimplemented...");
  return OS_STS_FAIL;
}

EOSSTS COsUsb::DiscoverStaticipModel(const char* a_szHost, const char* a_szLockPortOut, const char* a_szLockPortIn,
                                     const char* a_szEventPortIn, char* a_szDeviceList, unsigned long a_ulLen) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_SUCCESS;
  return m_posusbimpl->DiscoverStaticipModel(a_szHost, a_szLockPortOut, a_szLockPortIn, a_szEventPortIn,
                                             a_szDeviceList, a_ulLen);
}

EOSSTS COsUsbImpl::DiscoverStaticipModel(const char* a_szHost, const char*, const char*, const char*,
                                         char* a_szDeviceList, unsigned long a_ulLen) {
  // Emptied before any check, so each early return leaves a valid empty text.
  if (a_szDeviceList && a_ulLen) a_szDeviceList[0] = 0;
  // The host goes into the device-list text: only a host name or an address.
  if (!COsDnsResolver::IsHostText(a_szHost)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> DiscoverStaticipModel: refused host...<%s>", a_szHost ? a_szHost : "");
    return OS_STS_SUCCESS;
  }
  // A local list, so it is destroyed on every return below.
  COsDeviceList osdevicelist;
  if (osdevicelist.Load(true, nullptr) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Load failed...");
    return OS_STS_SUCCESS;
  }
  const OsUsbFind* posusbfindTemplate = nullptr;
  // Getting the first entry also locks the list, and the lock is held during the walk.
  for (OsUsbFind* p = osdevicelist.LinkGetFirstAndLock("DiscoverStaticipModel", __FILE__, __LINE__, true); p;
       p = osdevicelist.LinkGetNext(p)) {
    if (p->eosusbwire == OS_USBPIPE_STATICIP) {
      posusbfindTemplate = p;
      break;
    }
  }
  // Reached both after the break and at the end of the list, so the lock is released either way.
  // From here on the template pointer is just compared with null, as its entry is no longer
  // protected.
  osdevicelist.LinkUnlock();
  if (!posusbfindTemplate) {
    OSLOG(OS_LOG_DEBUG, "upbpnp>>> DiscoverStaticipModel: no staticip's found...");
    return OS_STS_SUCCESS;
  }
  char szAddress[64];
  // Done after the template search, so no name is resolved when the list has no static-IP entry to
  // start from.
  if (COsDnsResolver::DnsLookup(a_szHost, szAddress, sizeof(szAddress)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> DiscoverStaticipModel: couldn't find anything for...<%s>", a_szHost);
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_DEBUG, "upbpnp>>> DiscoverStaticipModel: <%s> --> <%s>", a_szHost, szAddress);
  // The device-list writer comes with the full device list.
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> DiscoverStaticipModel: no device found...");
  return OS_STS_SUCCESS;
}
