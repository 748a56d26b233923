// os_cosdevicelist.h: COsDeviceList, the list of known scanners (OsUsbFind
// records) of the discovery services. The form here holds no records: the
// lists it would load are written by the scanner service, which this build
// does not include, so Load succeeds with an empty list.
#pragma once

#include "os_cosusb_types.h"

class COsDeviceList {
 public:
  // Loads the lists: 0 (the list stays empty).
  EOSSTS Load(bool a_blAll, const char* a_szFile);
  // Walks the records under the list's lock: null at the end (at once here).
  OsUsbFind* LinkGetFirstAndLock(const char* a_szOwner, const char* a_szFile, long a_lLine, bool a_blLock);
  OsUsbFind* LinkGetNext(OsUsbFind* a_posusbfind);
  void LinkUnlock();
};
