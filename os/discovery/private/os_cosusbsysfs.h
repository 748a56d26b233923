// os_cosusbsysfs.h: the walk of the sysfs USB device tree that both USB
// snapshots take (COsUsbEnum and COsLinuxLsUsb). Private to os/discovery.
#pragma once

#include <cstdint>

// Visits every device folder below a_szFolder (at most 128 levels; entries
// whose names begin with a digit, in name order, since the listing's own
// order differs between file systems) that has non-empty idVendor, idProduct
// and serial attributes and a non-zero vendor and product id. The visitor
// gets the ids and the serial number (at most 63 characters); the walk ends
// as soon as it answers false. A folder that cannot be read is passed over.
void OsUsbSysfsWalk(const char* a_szFolder,
                    bool (*a_pfnVisit)(uint32_t a_u32Vid, uint32_t a_u32Pid, const char* a_szSerial, void* a_pv),
                    void* a_pv);
