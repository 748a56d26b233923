// os_cosusb_devicelisttext.cpp: the transport's forwarders to the device
// list reader and writer.
#include "os_cosdevicelist.h"
#include "os_cosusb.h"

// The returned pointer is the reader's own result, handed back untouched, so the ownership rule of
// COsDeviceList::ParseDeviceList holds for callers of this method too.
OsUsbFind* COsUsb::ParseDeviceList(const char* a_szLibrary, const char* a_szText) {
  return COsDeviceList::ParseDeviceList(a_szLibrary, a_szText);
}

char* COsUsb::CreateDeviceList(void* a_pvDeviceList, bool a_blPnpList, const OsUsbFind* a_posusbfind,
                               char* a_szBuffer, unsigned long a_ulBuffer, const OsUsbFind* a_posusbfindFilter,
                               bool a_blCollectFolders, bool a_blChoice, bool a_blNoLookup, bool a_blWithPid,
                               bool a_blSkipUsb) {
  // The cast is unchecked, so a_pvDeviceList has to point to a real COsDeviceList. The nullptr
  // after a_blChoice fills a parameter that this interface does not offer to its callers.
  return COsDeviceList::CreateDeviceList((COsDeviceList*)a_pvDeviceList, a_blPnpList, a_posusbfind, a_szBuffer,
                                         a_ulBuffer, a_posusbfindFilter, a_blCollectFolders, a_blChoice, nullptr,
                                         a_blNoLookup, a_blWithPid, a_blSkipUsb);
}
