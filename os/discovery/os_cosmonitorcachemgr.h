// os_cosmonitorcachemgr.h: COsMonitorCacheMgr, the monitor's list of button
// monitoring caches, one per scanner and wire. One scanner may be reachable
// on several wires at once; only the cache on the best wire (lowest value:
// USB 1, Ethernet 2, Wi-Fi 4, static IP 16) runs a reconnection thread.
#pragma once

#include "os_def.h"

class COsLnk;
class COsMonitorCache;

class COsMonitorCacheMgr {
 public:
  // Makes the list up front: walks on other threads never see it appear.
  COsMonitorCacheMgr();
  // Deletes every cache (stopping its thread), then the list.
  ~COsMonitorCacheMgr();
  COsMonitorCacheMgr(const COsMonitorCacheMgr&) = delete;
  COsMonitorCacheMgr& operator=(const COsMonitorCacheMgr&) = delete;

  // A new cache (arguments as COsMonitorCache's) added to the list, or null.
  // With a_blSelectWire the scanner's best cache runs the thread and every
  // other cache of the scanner (same ids, any wire) is stopped: one thread
  // per scanner.
  COsMonitorCache* New(bool a_blStartPrograms, bool a_blSelectWire, const char* a_szEntry, const char* a_szLoggedIn,
                       const char* a_szSessionId, const char* a_szUserName, EOSSTS (*a_pfnCallback)(void*),
                       void* a_pvCallbackArgument);
  // Removes and deletes *a_pposcache (null afterwards); a thread it ran is
  // handed to a remaining cache of the scanner (USB, or the same serial
  // number).
  void Delete(COsMonitorCache** a_pposcache);
  // A walk: the first cache with the list lock held (no lock and null when
  // the list could not be made), the next ones, then Unlock. No New or Delete
  // inside a walk.
  COsMonitorCache* GetFirstAndLock(const char* a_szCaller, const char* a_szFile, int a_iLine);
  COsMonitorCache* GetNext();
  void Unlock();

 private:
  COsLnk* m_poslnk = nullptr;
  void* m_pvCursor = nullptr;
};
