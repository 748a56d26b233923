// os_cosmonitorcache_thread.cpp: COsMonitorCache's "reconnectionthread": it
// initialises the library connection, retries failures, and starts over
// when the scanner drops off or the buttons file comes or goes.
#include <sched.h>

#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmonitorcache.h"
#include "os_costhread.h"
#include "os_cosusb_folders.h"
#include "os_cosmonitorcache_state.h"

// Keeps button monitoring alive on one background thread per cache. ReconnectionStart creates the
// thread, ReconnectionThread loops through initialise, watch and clean up, and ReconnectionStop
// takes the thread out of the shared state and deletes it. The mutex mtxReconnection guards the
// thread pointer, while blThreadStarted tells the starter that the loop has begun.
thread_local COsThread* t_posthreadOsMcReconnection = nullptr;

void COsMonitorCache::ReconnectionStart() {
  if (!m_pstate) return;
  COsMonitorCacheState& s = *m_pstate;
  std::lock_guard<std::mutex> lock(s.mtxReconnection);
  // A second start does nothing while a thread is recorded, so callers may start a cache that is
  // already running.
  if (s.posthreadReconnection || OsMcCfgNumber(OS_CFGTAG_FORCE_RECONENCTIONSTART) == 0) return;
  COsThread* posthread = new (std::nothrow) COsThread();
  if (!posthread) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  // Cleared before Start, because the new thread may set it at once and the wait below would
  // otherwise miss it.
  s.blThreadStarted = false;
  s.posthreadReconnection = posthread;
  if (posthread->Start("reconnectionthread", ReconnectionThreadLaunchpad, this) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Start failed...");
    // Put back to null so that a later start can try again and a stop finds nothing to delete.
    s.posthreadReconnection = nullptr;
    delete posthread;
    return;
  }
  while (!s.blThreadStarted && posthread->GetState() == OS_THREADSTATE_RUNNING) sched_yield();
}

// True only for the caller that took the thread out; COsMonitorCacheMgr::Delete uses this to
// decide whether another cache must take over.
bool COsMonitorCache::ReconnectionStop() {
  if (!m_pstate) return false;
  COsMonitorCacheState& s = *m_pstate;
  COsThread* posthread = nullptr;
  {
    // Taken out under the lock: of two stops at once only one has a thread.
    std::lock_guard<std::mutex> lock(s.mtxReconnection);
    posthread = s.posthreadReconnection;
    s.posthreadReconnection = nullptr;
    if (!posthread) return false;
  }
  // Stopped outside the lock: the thread's own steps (ConnectionChange from
  // a library callback it waits for) may take it meanwhile.
  posthread->Stop(false, 70000);
  delete posthread;
  return true;
}

// Tells whether a thread is recorded, not whether its loop is still turning. It blocks while
// ReconnectionStart waits for the new thread, since that wait holds the same mutex.
bool COsMonitorCache::ReconnectionRunning() {
  if (!m_pstate) return false;
  std::lock_guard<std::mutex> lock(m_pstate->mtxReconnection);
  return m_pstate->posthreadReconnection != nullptr;
}

void* COsMonitorCache::ReconnectionThreadLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  if (!posthread) {
    OSLOG(OS_LOG_ERROR, "a_pvArg is NULL...");
    return nullptr;
  }
  COsMonitorCache* poscache = (COsMonitorCache*)posthread->GetArg();
  if (!poscache)
    OSLOG(OS_LOG_ERROR, "Thread arg is NULL...");
  else
    poscache->ReconnectionThread(posthread);
  posthread->Exit();
  return nullptr;
}

void COsMonitorCache::ReconnectionThread(COsThread* a_posthread) {
  COsMonitorCacheState& s = *m_pstate;
  t_posthreadOsMcReconnection = a_posthread;
  // Checked after each wait, so a stop command ends the loop before the next clean-up or
  // initialisation.
  auto Run = [&]() { return a_posthread->GetCommand() == OS_THREADCMD_NONE; };
  auto Wait = [&](int a_iMs) { return a_posthread->WaitForEvent(a_iMs, __FILE__, __LINE__); };
  char szButtons[512] = "";
  OsMcFilterFile(s.szFolder, ".buttons", szButtons, sizeof(szButtons));
  auto Exists = [&]() { return szButtons[0] && OsUsbServiceHasFile(szButtons); };
  const int iDelay = (int)OsMcCfgNumber(OS_CFGTAG_FORCE_NETINITIALIZEBUTTONMONITORINGDELAY);
  const long lRetries = OsMcCfgNumber(OS_CFGTAG_FORCE_NETINITIALIZEBUTTONMONITORINGRETRIES);
  // iWait picks the next pass: 0 initialises at once, -1 goes straight to the watch, and a
  // positive value sleeps that many milliseconds before the watch.
  int iWait = 0, iRetries = 0;
  bool blPresent = Exists();
  while (Run()) {
    bool blInitialise = iWait == 0;
    if (!blInitialise) {
      if (iWait != -1) {
        Wait(iWait);
        if (!Run()) break;
      }
      const EOSSTS eossts = Wait(10000);
      if (!Run()) break;
      // A quiet 10 s with the file's presence unchanged just watches again; an event or a change
      // falls through to clean up and initialise.
      if (eossts == OS_STS_TIMEOUT && blPresent == Exists()) continue;
      blPresent = Exists();
      OSLOG(OS_LOG_PROTOCOL, "event>>> ReconnectionThread waking up...<%d>", blPresent);
      CleanupButtonMonitoring(nullptr);
      Wait(iDelay);
      if (!Run()) break;
    }
    if (iWait == 0 && !s.blThreadStarted) {
      // Releases ReconnectionStart, which holds mtxReconnection until now: code before this line
      // must not take that mutex, or both threads hang.
      s.blThreadStarted = true;
      Wait((int)OsMcCfgNumber(OS_CFGTAG_FORCE_NETINITIALIZEBUTTONCHANGINGWIRES));
      if (!Run()) break;
    }
    if (!Exists() && !g_pfnOsMonitorCacheInstaller()) {
      iWait = 10000;
      continue;
    }
    int iOut = -1;
    const bool blDone = InitializeButtonMonitoring(&iOut);
    if (!Run()) break;
    // A failure while the file is there counts as a change at the next watch.
    if (blPresent) blPresent = blDone;
    if (blDone) {
      iWait = -1;
      iRetries = 0;
    } else if (iOut != 0) {
      CleanupButtonMonitoring(nullptr);
      iRetries = 0;
      iWait = iOut;
    } else if (++iRetries > lRetries) {
      OSLOG(OS_LOG_DEBUG,
            "event>>> COsMonitorCache::ReconnectionThread: failed on InitializeButtonMonitoring, we hit our retry "
            "limit...");
      iWait = -1;
    } else {
      OSLOG(OS_LOG_DEBUG,
            "event>>> COsMonitorCache::ReconnectionThread: failed on InitializeButtonMonitoring, we'll try again "
            "soon...");
      iWait = iDelay;
    }
  }
}
