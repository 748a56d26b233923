// os_coslinuxudevadm_impl.h: the state of a udevadm watcher, shared by its
// start and stop, its USB and interface workers and its line parsers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "os_coslinuxudevadm.h"
#include "os_cossync.h"

class COsThread;

class COsLinuxUdevadmImpl {
 public:
  explicit COsLinuxUdevadmImpl(COsDeviceList* a_posdevicelistConfigured)
      : m_posdevicelistConfigured(a_posdevicelistConfigured) {}

  // Starts udevadm (through stdbuf) on the child object; false, logged, when
  // a program is missing or the start fails.
  bool SpawnUdevadm();
  // The next output line of the child into the buffer (any length fits: a
  // longer line comes in pieces); false when the output ends or is cancelled.
  bool ReadLine(char* a_szLine, size_t a_sizetLine);
  // Clears the record and reads lines into it until the parser (ParseLineUsb
  // or ParseLineNic) completes an event; false when the output ends.
  bool ReadEvent(OsUsbFind* a_posusbfind, std::vector<char>* a_pvLine,
                 bool (COsLinuxUdevadm::*a_pfnParse)(OsUsbFind*, const char*));
  // Calls the callback (when there is one) under the callback lock.
  void Report(OsUsbFind* a_posusbfind);

  // USB: the devices plugged in now into the watched list (reported and
  // written to usb.list); the worker's loop; one event applied to the list.
  void StartupUsb();
  void WorkerUsb();
  bool ApplyUsb(const OsUsbFind* a_posusbfind);
  void WriteUsbList();

  // Interfaces: the interfaces present now; the worker's loop; one event
  // applied to the list (true when it changed); nic.list written when its
  // text changed (true then).
  void StartupNic();
  void WorkerNic();
  bool ApplyNic(const OsUsbFind* a_posusbfind);
  bool WriteNicList();

  COsLinuxUdevadm* m_poslinuxudevadm = nullptr;  // the owner, whose parsers the workers use
  EOSUSBWIRE m_eosusbwire = OS_USBWIRE_UNDEFINED;
  COsDeviceList* m_posdevicelistWatched = nullptr;  // USB: the caller's; interfaces: m_posdevicelistNic
  COsDeviceList* m_posdevicelistNic = nullptr;      // owned by an interface watcher
  COsDeviceList* m_posdevicelistConfigured = nullptr;
  COsThread* m_posthreadChild = nullptr;
  COsThread* m_posthreadWorker = nullptr;
  std::atomic<bool> m_blStarted{false};
  bool m_blInEvent = false;
  bool m_blWlan = false;  // the interface event's DEVTYPE was "wlan"
  PFNOSUDEVADMCALLBACK m_pfnCallback = nullptr;
  void* m_pvArgument = nullptr;
  volatile OsSpinLockWord m_lCallbackLock = 0;
  // The text nic.list was last written with: compared whole (a 16-bit sum
  // takes reordered or swapped interfaces for no change).
  std::string m_strNicList;
};

// The record added to a device list unless a record of the same device is
// there already (then merged into it); true when it was added. One lock
// spans the test and the add.
bool OsUdevadmAddOnce(COsDeviceList* a_posdevicelist, const OsUsbFind* a_posusbfind);
