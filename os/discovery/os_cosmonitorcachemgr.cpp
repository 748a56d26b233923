// os_cosmonitorcachemgr.cpp: COsMonitorCacheMgr.
#include "os_cosmonitorcachemgr.h"

#include <cstring>
#include <new>
#include <string>

#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosmonitorcache.h"

namespace {

// Owns the caches through a locked list whose items each hold a cache pointer, and decides which
// cache of a scanner runs the reconnection thread. New adds a cache and picks the best wire under
// one lock; Delete unlinks a cache, stops it outside the lock, then walks the list again to hand
// the thread on. Outside walks share the one cursor m_pvCursor and must end with Unlock.
COsMonitorCache* CacheOf(void* a_pvItem) { return a_pvItem ? *(COsMonitorCache**)a_pvItem : nullptr; }

// Compares the ids only; the serial number matters only in the hand-over in Delete.
bool SameScanner(COsMonitorCache* a_posA, COsMonitorCache* a_posB) {
  return a_posA->GetVid() == a_posB->GetVid() && a_posA->GetPid() == a_posB->GetPid();
}

}  // namespace

COsMonitorCacheMgr::COsMonitorCacheMgr() : m_poslnk(new (std::nothrow) COsLnk(sizeof(COsMonitorCache*), 8, nullptr)) {
  if (!m_poslnk) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
}

COsMonitorCacheMgr::~COsMonitorCacheMgr() {
  if (!m_poslnk) return;
  for (;;) {
    // Starts from the first item each time, since the previous one has been removed. The cache is
    // deleted after Unlock, so its destructor runs without the list lock.
    void* pvItem = m_poslnk->GetFirstAndLock("COsMonitorCacheMgr::~COsMonitorCacheMgr", __FILE__, __LINE__, true, false);
    COsMonitorCache* poscache = CacheOf(pvItem);
    if (pvItem) m_poslnk->Remove(pvItem, false, false);
    m_poslnk->Unlock();
    if (!pvItem) break;
    delete poscache;
  }
  delete m_poslnk;
}

COsMonitorCache* COsMonitorCacheMgr::New(bool a_blStartPrograms, bool a_blSelectWire, const char* a_szEntry,
                                         const char* a_szLoggedIn, const char* a_szSessionId,
                                         const char* a_szUserName, EOSSTS (*a_pfnCallback)(void*),
                                         void* a_pvCallbackArgument) {
  if (!m_poslnk) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return nullptr;
  }
  COsMonitorCache* poscache = new (std::nothrow) COsMonitorCache(a_blStartPrograms, a_szEntry, a_szLoggedIn,
                                                                 a_szSessionId, a_szUserName, a_pfnCallback,
                                                                 a_pvCallbackArgument);
  if (!poscache) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return nullptr;
  }
  // Added under the same lock as the choice of wire, so that two New of one
  // scanner at once still leave one thread.
  void* pvItem = m_poslnk->AddAndLock(&poscache, nullptr, true, false);
  if (!pvItem) {
    // The lock is held even when the add fails, so it is released on this path too.
    m_poslnk->Unlock();
    OSLOG(OS_LOG_ERROR, "Add failed...");
    delete poscache;
    return nullptr;
  }
  if (a_blSelectWire) {
    COsMonitorCache* posbest = poscache;
    // The lock from AddAndLock is still held, hence flags unlike those of the walks that take it
    // themselves.
    for (void* pv = m_poslnk->GetFirstAndLock("COsMonitorCacheMgr::New", __FILE__, __LINE__, false, true); pv;
         pv = m_poslnk->GetNext(pv)) {
      COsMonitorCache* posother = CacheOf(pv);
      if (posother == poscache || !SameScanner(posother, poscache)) continue;
      // On equal wires the current best stays. Example: a new cache on wire 2 meets 4, 1 and 2: 4
      // is stopped, 1 becomes best, the older 2 is stopped, and 1 is started.
      if (posother->GetWire() < posbest->GetWire()) {
        // One thread per scanner: the replaced best cache stops too.
        if (posbest != poscache) posbest->ReconnectionStop();
        posbest = posother;
      } else {
        posother->ReconnectionStop();
      }
    }
    posbest->ReconnectionStart();
  }
  m_poslnk->Unlock();
  return poscache;
}

void COsMonitorCacheMgr::Delete(COsMonitorCache** a_pposcache) {
  if (!a_pposcache || !*a_pposcache || !m_poslnk) return;
  COsMonitorCache* poscache = *a_pposcache;
  *a_pposcache = nullptr;
  bool blFound = false;
  for (void* pv = m_poslnk->GetFirstAndLock("COsMonitorCacheMgr::Delete", __FILE__, __LINE__, true, false); pv;
       pv = m_poslnk->GetNext(pv)) {
    if (CacheOf(pv) != poscache) continue;
    // A cursor left on the removed item would make GetNext step from an item no longer in the
    // list.
    if (m_pvCursor == pv) m_pvCursor = nullptr;
    m_poslnk->Remove(pv, false, false);
    blFound = true;
    break;
  }
  m_poslnk->Unlock();
  // A pointer that is not in the list is not deleted, though the caller's variable is already
  // null.
  if (!blFound) return;
  const bool blRan = poscache->ReconnectionStop();
  // Copied before the delete, because the second walk compares against them.
  const uint32_t u32Vid = poscache->GetVid(), u32Pid = poscache->GetPid();
  const std::string strSerial = poscache->GetSerialnumber();
  delete poscache;
  if (!blRan) return;
  COsMonitorCache* pospick = nullptr;
  for (void* pv = m_poslnk->GetFirstAndLock("COsMonitorCacheMgr::Delete", __FILE__, __LINE__, true, false); pv;
       pv = m_poslnk->GetNext(pv)) {
    COsMonitorCache* posother = CacheOf(pv);
    if (posother->GetVid() != u32Vid || posother->GetPid() != u32Pid) continue;
    // Wire 1 qualifies on the ids alone; other wires also need the deleted cache's serial number.
    if (posother->GetWire() != 1 && strSerial != posother->GetSerialnumber()) continue;
    // The best wire among them takes the thread.
    if (!pospick || posother->GetWire() < pospick->GetWire()) pospick = posother;
  }
  if (pospick) pospick->ReconnectionStart();
  m_poslnk->Unlock();
}

COsMonitorCache* COsMonitorCacheMgr::GetFirstAndLock(const char* a_szCaller, const char* a_szFile, int a_iLine) {
  if (!m_poslnk) return nullptr;
  // An empty list gives null with the lock still held, so the caller must call Unlock then as
  // well.
  m_pvCursor = m_poslnk->GetFirstAndLock(a_szCaller, a_szFile, a_iLine, true, false);
  return CacheOf(m_pvCursor);
}

COsMonitorCache* COsMonitorCacheMgr::GetNext() {
  if (!m_poslnk || !m_pvCursor) return nullptr;
  m_pvCursor = m_poslnk->GetNext(m_pvCursor);
  return CacheOf(m_pvCursor);
}

void COsMonitorCacheMgr::Unlock() {
  if (m_poslnk) m_poslnk->Unlock();
}
