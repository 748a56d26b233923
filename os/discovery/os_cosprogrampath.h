// os_cosprogrampath.h: where the watchers find the outside programs they run
// (stdbuf, udevadm, lsusb) and the sysfs USB tree they walk. A key of [main]
// in the override file in effect (QVM_OVERRIDEINI) moves each one; otherwise
// a program is looked for in /usr/bin, /bin, /usr/sbin and /sbin in turn
// (distributions differ: some keep udevadm only in /usr/bin).
#pragma once

#include <cstddef>

enum EOSPROGRAMPATH : int {
  OS_PROGRAMPATH_STDBUF = 0,    // key "stdbuf"
  OS_PROGRAMPATH_UDEVADM = 1,   // key "udevadm"
  OS_PROGRAMPATH_LSUSB = 2,     // key "lsusb" (default: COsUsbEnum::s_szLsusb)
  OS_PROGRAMPATH_SYSFSUSB = 3,  // key "sysfsusb", a folder (default: COsUsbEnum::s_szSysfsDevices)
  OS_PROGRAMPATH_LAST = 4,
};

class COsProgramPath {
 public:
  // The path into a_szPath: the override key's value when it is an absolute
  // path of an executable file (of a folder for the sysfs tree), else the
  // set path (Set) or the default. True when the result exists as such;
  // false, a_szPath empty, when nothing usable was found.
  static bool Get(EOSPROGRAMPATH a_eosprogrampath, char* a_szPath, size_t a_sizetPath);
  // Replaces the default (tests point it at their stand-ins); null restores
  // the search. The text must outlive its use.
  static void Set(EOSPROGRAMPATH a_eosprogrampath, const char* a_szPath);
};
