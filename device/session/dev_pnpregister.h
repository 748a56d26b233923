// dev_pnpregister.h: entering a scanner in the PnP list when no device
// library is loaded for the session: the model's device library in the home
// folder is only read (its DEVICECONFIG resource), never loaded.
#pragma once

#include "dev_types.h"

class COsUsb;

// Reads the DEVICECONFIG of <a_szHome>/device.so. When the device element
// whose devicefriendlyname is a_szFriendly names a minimumserialnumber and
// a_szSerial (null: none configured) is below it (both as decimal numbers),
// nothing is registered. Otherwise a mode-0 COsUsb of the file name,
// friendly name and serial number (defaults for null) is made into
// *a_pposusb. 0 (also when the library or its resource is missing, logged),
// or DEV_STS_LOWMEMORY when the objects cannot be made.
EDEVSTS DevPnpRegister(const char* a_szHome, const char* a_szFriendly, const char* a_szFile, const char* a_szSerial,
                       COsUsb** a_pposusb);
