// os_cosprogrampath.h: where discovery finds the outside programs it runs
// (stdbuf, udevadm, lsusb, avahi-browse, iwgetid, iwlist) and the sysfs USB
// tree it walks. A key of [main] in the override file in effect
// (QVM_OVERRIDEINI) moves each one; otherwise a program is looked for in
// /usr/bin, /bin, /usr/sbin and /sbin in turn (distributions differ: some
// keep udevadm only in /usr/bin, iwgetid only in /sbin). The keys are listed
// in os_cosprogrampath_programs.inc.
#pragma once

#include <cstddef>

enum EOSPROGRAMPATH : int {
#define OS_PROGRAMPATH(name, key, program, fixed) OS_PROGRAMPATH_##name,
#include "os_cosprogrampath_programs.inc"
#undef OS_PROGRAMPATH
  OS_PROGRAMPATH_LAST,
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
