// os_cosdevicelist.h: COsDeviceList, a locked, ordered list of device
// records (OsUsbFind) and the device list texts that carry them between
// processes and through the scanner service's list files.
//
// Lock rule: every operation whose name ends in "AndLock" returns with the
// list's lock held, also when it returns nothing; the caller calls
// LinkUnlock exactly once afterwards and copies out any record it keeps.
// Record pointers are valid only while the lock is held.
#pragma once

#include <cstddef>

#include "os_cosusb_types.h"
#include "os_cosxml.h"

class COsLnk;
class COsDnsResolver;

// Text sizes of the device list writer: the buffer a list text is built in.
constexpr size_t kOsDeviceListTextSize = 262144;
// Records a ParseDeviceList array holds.
constexpr int kOsDeviceListArray = 64;

class OS_EXPORT COsDeviceList {
 public:
  // An empty list; when the record list cannot be made, "OsMemNew failed..."
  // is logged and every later operation does nothing.
  COsDeviceList();
  ~COsDeviceList();
  COsDeviceList(const COsDeviceList&) = delete;
  COsDeviceList& operator=(const COsDeviceList&) = delete;

  // ---- Records and the lock -------------------------------------------------
  // Appends a copy (takes and releases the lock). With an after-record or
  // a_blNewHead the caller holds the lock: the copy goes after that record
  // (or first) and the lock is released here. True when added.
  bool LinkCreate(const OsUsbFind* a_posusbfind, const OsUsbFind* a_posusbfindAfter = nullptr,
                  bool a_blNewHead = false);
  // Appends a copy and returns it with the lock held (null on failure, lock held).
  OsUsbFind* LinkCreateAndLock(const OsUsbFind* a_posusbfind);
  // First record (null when empty); a_blLock takes the lock (held on return).
  // A missing tag, file or line takes no lock and returns null.
  OsUsbFind* LinkGetFirstAndLock(const char* a_szOwner, const char* a_szFile, long a_lLine, bool a_blLock);
  // The record after a_posusbfind, null at the end; caller holds the lock.
  OsUsbFind* LinkGetNext(OsUsbFind* a_posusbfind);
  void LinkUnlock();
  // True when the list holds no record (takes the lock briefly).
  bool LinkIsEmpty();
  // Removes the first record with the key's wire, vid and pid (and serial
  // number when both have one); a_blLock takes and releases the lock here.
  void LinkRemove(const OsUsbFind* a_posusbfindKey, bool a_blLock);
  // Removes every record, under the lock.
  void LinkRemoveAll();
  // Removes exactly this record (one of the list's, the caller holding the
  // lock); LinkRemove's key match could take another adapter's copy.
  void LinkRemoveRecord(OsUsbFind* a_posusbfind);

  // ---- Finding and merging ---------------------------------------------------
  // The first record matching the key (default, relaxed or vid-pid-only
  // mode); the lock is held on return in every case.
  OsUsbFind* FindAndLock(const char* a_szOwner, const char* a_szFile, long a_lLine, const OsUsbFind* a_posusbfindKey,
                         bool a_blRelaxed, bool a_blVidPidOnly);
  // The first record of the key's adapter whose mdnsname (or failing that
  // hostname) equals the key's; the lock is held on return.
  OsUsbFind* FindDnsAndLock(const char* a_szOwner, const char* a_szFile, long a_lLine, uint32_t a_u32Unused,
                            const OsUsbFind* a_posusbfindKey, EOSUSBMONITORACTION* a_peosusbmonitoractionUnused);
  // Merges the source into the destination: the source wins wherever it has
  // something; flags are only ever set. False (logged) for a null destination.
  static bool Update(OsUsbFind* a_posusbfindDst, const OsUsbFind* a_posusbfindSrc);
  // A new list of copies of the records whose wire matches the filter's (all
  // for a null filter or wire 0); null when none matches. Caller deletes it.
  static COsDeviceList* GetSnapshot(COsDeviceList* a_posdevicelist, const OsUsbFind* a_posusbfindFilter);

  // ---- Discovery rounds and surprise removal --------------------------------
  // Removes every record whose found mark is clear, first calling the callback
  // (under the lock) with a copy marked complete and removed.
  void DeviceFoundRemoveIfNotFound(void (*a_pfnCallback)(OsUsbFind*, void*), void* a_pvArgument);
  // Clears the found mark of every record that is not static IP.
  void DeviceFoundClearAll();
  static void SetSurpriseRemoval(OsUsbFind* a_posusbfind, bool a_blOn);
  // Reports (and consumes) one pending surprise removal; 0, or 1 when one is
  // pending but its countdown is used up.
  static EOSSTS GetSurpriseRemoval(OsUsbFind* a_posusbfind, bool* a_pblRemoval);

  // ---- Reading device list texts ---------------------------------------------
  // Appends the devices of one configuration text (given, or the library's);
  // true when read or skipped for want of the service marker.
  bool LoadHelper(const char* a_szLibrary, const char* a_szText);
  // Empties the list and fills it from the text, the current model's device
  // library, or (a_blAll) every model's. 0, or 1 on failure.
  EOSSTS Load(bool a_blAll, const char* a_szText);
  // The devices of one text as a new zeroed array of 64 records (free with
  // COsMem::Free): the first 64, the rest all zero; null without memory.
  static OsUsbFind* ParseDeviceList(const char* a_szLibrary, const char* a_szText);
  // Whether the device library declares itself served by the scanner service;
  // its cut-down configuration through *a_pszConfig (caller frees) when asked.
  static bool IsZpScannerServiceSupported(const char* a_szLibrary, char** a_pszConfig, bool* a_pblNetwork,
                                          bool* a_pblFamily);

  // ---- Writing device list texts and list files -----------------------------
  // The text of a list (or of the one record a_posusbfind, which needs the
  // caller's buffer). With a buffer and size it is filled and returned, else
  // a new 256 KiB buffer the caller frees with COsMem::Free; null on failure.
  static char* CreateDeviceList(COsDeviceList* a_posdevicelist, bool a_blPnpList, const OsUsbFind* a_posusbfind,
                                char* a_szBuffer, size_t a_sizetBuffer, const OsUsbFind* a_posusbfindFilter,
                                bool a_blCollectFolders, bool a_blChoice, COsDnsResolver* a_posdnsresolver,
                                bool a_blNoLookup, bool a_blWithPid, bool a_blSkipUsb);
  // Writes the list's text to the named file of the lists folder when its
  // text changed (or the file is missing); with no list deletes the file.
  // Writes only while armed (SetUpdateFileArmed).
  static void UpdateFile(const char* a_szFile, COsDeviceList* a_posdevicelist, const OsUsbFind* a_posusbfindFilter,
                         COsDnsResolver* a_posdnsresolver, COsDeviceList* a_posdevicelistStaticIp, bool a_blNoLookup,
                         bool a_blCollectFolders, const char* a_szCallerFile, long a_lCallerLine);
  // The process-wide arming flag of UpdateFile (the service monitor's).
  static void SetUpdateFileArmed(bool a_blArmed);
  static bool IsUpdateFileArmed();
  // Empties every per-user copy of the per-model pnp lists.
  static void ClearUserPnpListFiles();
  // One pnp.list entry (from the record, or from the texts when it is null)
  // into the cleared buffer; true.
  static bool BuildPnpListEntry(char* a_szBuffer, size_t a_sizetBuffer, const OsUsbFind* a_posusbfind,
                                const char* a_szModel, const char* a_szDeviceFriendlyName, const char* a_szDeviceType,
                                const char* a_szDeviceFileName, const char* a_szSerialNumber,
                                const char* a_szResourceModelName, const char* a_szResourceDeviceType,
                                const char* a_szResourceDeviceFileName);
  // Logs a labelled dump of the record (debug logging only).
  static void PrintEvent(const char* a_szTitle, const OsUsbFind* a_posusbfind);

  // ---- Reader handlers, bound by name from the reader's template ------------
#define OS_DEVICELIST_HANDLER(name, kind, field, value) static EOSSTS COsDeviceList_##name(OsXmlCallback* a_p);
#include "os_cosdevicelist_handlers.inc"
#undef OS_DEVICELIST_HANDLER

 private:
  COsLnk* m_poslnk;        // the records (its spin lock is the list lock)
  OsUsbFind m_osusbfind;   // the reader's working record
};
