// os_cosusbenum.h: COsUsbEnum, a snapshot of the USB devices attached now
// (vendor id, product id and, from the kernel's device tree, the serial
// number), for matching against a device library's configuration.
#pragma once

#include "os_cosusb_types.h"

class COsUsbEnumImpl;

// Records a snapshot holds at most.
constexpr int kOsUsbEnumMax = 128;

class COsUsbEnum {
 public:
  COsUsbEnum();
  ~COsUsbEnum();
  COsUsbEnum(const COsUsbEnum&) = delete;
  COsUsbEnum& operator=(const COsUsbEnum&) = delete;

  // Empties the snapshot and takes it again: from lsusb's output when
  // ForceUseLsusb is not 0 and the program exists, else from the sysfs USB
  // tree (devices with a serial number, each once). At most 128 records.
  void UpdateList();
  // The first record (null when none); a_szCaller, a_szFile and a_iLine name
  // the caller (none may be empty or 0). No lock is left held.
  OsUsbFind* GetFirst(const char* a_szCaller, const char* a_szFile, int a_iLine);
  // The record after the last one returned, null at the end.
  OsUsbFind* GetNext();
  // Nothing to clean on this platform.
  static void CleanStatic();

  // The sysfs USB device folder and the lsusb program (tests move them; an
  // override file moves them with its keys "sysfsusbdevices" and "lsusb").
  static const char* s_szSysfsDevices;
  static const char* s_szLsusb;

 private:
  COsUsbEnumImpl* m_posusbenumimpl;
};

// The records of lsusb's output text (an "xxxx:yyyy" word longer than 8
// characters is an id pair) appended through a_pfnAdd until it answers false.
void OsUsbEnumParseLsusb(const char* a_szOutput, bool (*a_pfnAdd)(const OsUsbFind*, void*), void* a_pvUser);
