// os_cosdevicelist.cpp: COsDeviceList without records (see the header).
#include "os_cosdevicelist.h"

EOSSTS COsDeviceList::Load(bool, const char*) { return OS_STS_SUCCESS; }

OsUsbFind* COsDeviceList::LinkGetFirstAndLock(const char*, const char*, long, bool) { return nullptr; }

OsUsbFind* COsDeviceList::LinkGetNext(OsUsbFind*) { return nullptr; }

void COsDeviceList::LinkUnlock() {}
