// os_cosusb_tables.h: the transport's name tables (written once, as data):
// each I/O control code's trace name, trace tags and pipe; the pipe and pipe
// flag names an open description may use; the wire names.
#pragma once

#include "os_cosusb_types.h"

// One I/O control code: its trace name, command and data trace tags, pipe.
struct OsUsbIoctlEntry {
  const char* szName;
  const char* szCommandTag;
  const char* szDataTag;
  EOSUSBPIPE eosusbpipe;
};

// The entry of a code; codes above 53 give the entry {"???", "USB???:",
// "USB???:", OS_USBPIPE_PIPELAST}.
const OsUsbIoctlEntry& OsUsbIoctlLookup(uint32_t a_u32Code);

// A name and value pair of the lookup tables below (a null name ends one).
struct OsUsbNameValue {
  const char* szName;
  uint32_t u32Value;
};

// Pipe names OS_USBPIPE_UNDEFINED ... and pipe flag names, in table order.
extern const OsUsbNameValue s_aosusblookuppipe[];
extern const OsUsbNameValue s_aosusblookuppipeflags[];
// Wire names (rows 0-17) and their friendly names.
extern const OsUsbNameValue s_aosusblookupwire[];
extern const OsUsbNameValue s_aosusblookupwireFriendly[];

// Value of a name in a table, compared without regard to case; false when
// the name is in no row.
bool OsUsbLookupValue(const OsUsbNameValue* a_ptable, const char* a_szName, uint32_t* a_pu32Value);
