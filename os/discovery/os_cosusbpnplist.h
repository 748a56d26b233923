// os_cosusbpnplist.h: COsUsbPnpList, one object's handle on pnp.list, the
// machine-wide slot file in which every process that has a scanner in use
// keeps one <device> entry.
//
// The file is cut into 4104-byte slots: 8 lock bytes then 4096 data bytes;
// slot 0 holds the header. An object marks the slots of its entry by holding
// a lock on each slot's first lock byte, and byte 0 is the file lock that
// serialises every read and change. Locks are owned by the object's own open
// file description, so two objects in one process keep each other's slots
// and locks; when a process ends its locks go, and the next reader clears
// the abandoned slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_def.h"

class COsFile;
class COsUsb;
struct OsUsbInfo;

// Slot entries of a comparison (slots 1-527 carry one).
constexpr unsigned kOsUsbPnpListSlots = 528;

class COsUsbPnpList {
 public:
  // Opens (or creates) pnp.list below the shared root and, with a non-empty
  // entry, adds it. Null when the file cannot be opened, locked, read, or the
  // entry cannot be added (logged).
  static COsUsbPnpList* Create(COsUsb* a_posusb, const char* a_szEntry, const char* a_szExtra);
  // Removes this object's entry, stops the file monitor and closes the file.
  ~COsUsbPnpList();
  COsUsbPnpList(const COsUsbPnpList&) = delete;
  COsUsbPnpList& operator=(const COsUsbPnpList&) = delete;

  // Writes the entry into free slots under the file lock; *a_piSlot (may be
  // null) receives its first slot; a_blKeep keeps it in the image (else the
  // next Poll reports it as added). 0, or the failure (1 for an entry that
  // would lie past slot 527 or is empty).
  EOSSTS Add(const char* a_szEntry, int* a_piSlot, bool a_blKeep);
  // Clears this object's slots and releases their locks.
  void Remove();
  // The changes since the last read as a "<pnpchange>" text (empty: none),
  // at most a_uSize bytes. 0, or the failure (1 for a bad argument).
  EOSSTS Poll(char* a_szText, unsigned a_uSize);
  // 0 when an entry names the device file and none names it as its resource;
  // 4 when one does, or the file cannot be locked or read; 257 none names it.
  EOSSTS IsResourceAvailable(const char* a_szDeviceFileName);
  // The serial numbers of the entries of the last read, each ended by a NUL,
  // then one more NUL when there is room. 0.
  EOSSTS PnpGetSerialNumbers(char* a_szText, unsigned a_uSize);
  // Watches pnp.list: a_pfnCallback gets the monitoring COsFile once from the
  // monitor at start, once directly, and then on each change. 0, or 1.
  EOSSTS MonitorStart(EOSSTS (*a_pfnCallback)(void*), void* a_pvUser);
  void MonitorStop();

  // ---- Entry questions and the events part (os_cosusbpnplist_questions.cpp) ----
  // Replaces the events part of the entry in a_iSlot (a_szExtra ignored): the
  // text from its "<events>" (or its closing "</device>") becomes a_szEvents
  // and "</device>". 0 (also for a slot without an entry), or 1: slot 0 or
  // out of range, events that hold a device tag, a text that no longer fits
  // the slots the entry holds, a lock, read or write failure.
  EOSSTS UpdateEvents(int a_iSlot, const char* a_szExtra, const char* a_szEvents);
  // The first slot from 1 whose entry has the vid, the pid or the serial
  // number of a_szEntry (values the entry lacks match nothing); 0 when none
  // or on failure.
  unsigned GetSlot(const char* a_szEntry);
  // Fills *a_posusbinfoOut (cleared first) from this object's entry
  // (a_blOwn; a_posusbinfoIn unused): the names of the first own slot that
  // lacks one of device file, mDNS name and host, with its adapter index, ids,
  // serial number and TLS mode; 0. With a_blOwn false, from the first entry
  // on the wire of a_posusbinfoIn whose adapter index, ids and serial number
  // equal its own: 0, or 257 when none does. 4 when the file cannot be
  // locked or read.
  EOSSTS Find(OsUsbInfo* a_posusbinfoOut, const OsUsbInfo* a_posusbinfoIn, bool a_blOwn);
  // ---- end of the entry questions ----

  // The layout this object read (slot size 0 before the first read) and the
  // own entry's slots (0 and 0 without one).
  unsigned SlotSize() const { return m_u32SlotSize; }
  unsigned SlotCount() const { return m_u32SlotCount; }
  unsigned OwnFirstSlot() const { return m_u32OwnFirst; }


 private:
  // Steps; each runs under the file lock. FileRead reads every slot into the
  // current image (the old one becomes the previous image; with a_blCopy both
  // end equal) and clears abandoned slots; FileCompare reads and reports the
  // change since the previous image.
  EOSSTS FileRead(bool a_blCopy);
  EOSSTS FileCompare(char* a_szText, unsigned a_uSize);
  COsUsbPnpList() = default;
  EOSSTS Open(const char* a_szPath);
  EOSSTS FileLock();
  void FileUnlock();
  EOSSTS SlotLock(unsigned a_uSlot);
  void SlotUnlock(unsigned a_uSlot);
  uint64_t SlotData(unsigned a_uSlot) const;
  EOSSTS FileAddEntry(const char* a_szEntry, int* a_piSlot, bool a_blKeep);
  EOSSTS ReadHeader(uint64_t a_u64Size);
  EOSSTS ClearAbandoned();
  EOSSTS Reserve(char** a_pszImage, size_t* a_psizetImage, size_t a_sizetNeeded, bool a_blKeep);
  bool IsOwn(unsigned a_uSlot) const;
  const char* Slot(const char* a_szImage, unsigned a_uSlot) const;
  // Fills a record from the entry text of one slot (the Find step).
  void FindFill(OsUsbInfo* a_posusbinfo, const char* a_szEntry, bool a_blNamesOnly) const;

  COsUsb* m_posusb = nullptr;
  int m_iFd = -1;                       // pnp.list, this object's own open file description
  COsFile* m_posfileMonitor = nullptr;  // the file monitor while it runs
  char* m_szImage = nullptr;            // slot i at i x slot size, 64 KiB of zeros to spare
  size_t m_sizetImage = 0;
  char* m_szPrevious = nullptr;
  size_t m_sizetPrevious = 0;
  unsigned char m_au8Announced[kOsUsbPnpListSlots] = {};
  uint64_t m_u64Modified = 0;
  uint32_t m_u32SlotCount = 0;
  uint32_t m_u32PreviousCount = 0;
  uint32_t m_u32Version = 0;
  uint32_t m_u32SlotSize = 0;
  uint32_t m_u32LockSize = 0;
  uint32_t m_u32OwnFirst = 0;
  uint32_t m_u32OwnCount = 0;
  uint32_t m_u32LockTimeout = 60000;
  char m_szPath[1024] = "";
};

class COsResource;

// The pnp.list entry of a session begun without a device library: built from
// the device element of the resource's configuration whose friendly name is
// given (group, model, device type, folder, USB vid and pid, mfg and mdl,
// resource fields), the device file and the serial number, written as the
// device list writes a record; the list holding it, or null (logged) when
// none can be made or the configuration has no device element of that
// friendly name with a model and a device type ("Bad device config...":
// nothing is registered).
COsUsbPnpList* OsUsbPnpListForSession(COsUsb* a_posusb, COsResource* a_posresource, const char* a_szDeviceFileName,
                                      const char* a_szDeviceFriendlyName, const char* a_szSerialNumber);
