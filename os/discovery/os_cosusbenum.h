// os_cosusbenum.h: USB enumeration, as services stop cleans it up.
#pragma once

class COsUsbEnum {
 public:
  // Nothing to clean on this platform.
  static void CleanStatic();
};
