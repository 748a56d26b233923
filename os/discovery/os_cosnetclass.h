// os_cosnetclass.h: COsNetClass, the one place that decides what kind of
// network interface a name stands for (Wi-Fi, Ethernet or neither), for the
// udevadm interface watcher, the adapter list and the DNS-SD browser alike.
// It asks the system (the interface's sysfs folder, udev's DEVTYPE), never
// the name's spelling, so predictable names (enp3s0, wlp2s0) work.
#pragma once

#include <cstddef>

#include "os_cosusb_types.h"

class COsNetClass {
 public:
  // OS_USBWIRE_WIFI when the system marks the interface wireless (its sysfs
  // folder has "wireless" or "phy80211", or udev's DEVTYPE is "wlan");
  // OS_USBWIRE_ETHER when its sysfs "type" is 1 (Ethernet-type link);
  // OS_USBWIRE_UNDEFINED for anything else: loopback, other link types, a
  // name that is not a plain interface name, an interface that is gone.
  // a_szDevType may be null (no udev property at hand).
  static EOSUSBWIRE Classify(const char* a_szInterface, const char* a_szDevType);
  // True for a name the kernel could give an interface: 1 to 15 characters
  // of letters, digits and "-_.:@", not beginning with '-', not "." or "..".
  // Only such a name may form a path or reach another program as an argument.
  static bool IsPlainInterfaceName(const char* a_szInterface);

  // The sysfs folder of the network interfaces (tests move it).
  static const char* s_szSysfsNet;
};
