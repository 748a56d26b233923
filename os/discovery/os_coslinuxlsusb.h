// os_coslinuxlsusb.h: COsLinuxLsUsb, the USB scanners plugged in now, for the
// udevadm watcher's start (udevadm reports only later changes). By default
// from the sysfs USB tree; with ForceUseLsusb from "lsusb -v", which also
// gives the endpoints of the first two interfaces and the device's speed.
// Each device that matches a configured one becomes an OsUsbOpen record whose
// OsUsbFind carries the device's identity merged with the configured record.
#pragma once

#include "os_cosusb_types.h"

class COsDeviceList;
class COsLinuxLsUsbImpl;

class COsLinuxLsUsb {
 public:
  // Keeps the configured list (not owned; null: every device counts) and
  // makes the snapshot list ("OsMemNew failed..." when it cannot: the object
  // then yields nothing).
  explicit COsLinuxLsUsb(COsDeviceList* a_posdevicelistConfigured);
  ~COsLinuxLsUsb();
  COsLinuxLsUsb(const COsLinuxLsUsb&) = delete;
  COsLinuxLsUsb& operator=(const COsLinuxLsUsb&) = delete;

  // Takes the snapshot (at most 128 records) and returns its first record
  // with the snapshot locked; null when it is empty (locked too) or when it
  // could not be taken (not locked). Call Unlock afterwards in every case.
  OsUsbOpen* GetFirstAndLock();
  // The next record, null at the end; the caller holds the lock.
  OsUsbOpen* GetNext(OsUsbOpen* a_posusbopen);
  // Empties the snapshot and releases its lock (harmless when not held).
  void Unlock();
  // Feeds one "lsusb -v" line into the record; true when the line ended the
  // block of a device that belongs in the snapshot. The caller clears the
  // record before the first line and after each completed device.
  bool ParseLine(OsUsbOpen* a_posusbopen, const char* a_szLine);

 private:
  COsLinuxLsUsbImpl* m_poslinuxlsusbimpl;
};
