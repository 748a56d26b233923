// os_cosdnsmonitor.cpp: the network scanner monitor: construction, start
// and stop, the snapshot, the dump and the network interface requests.
#include "os_cosdnsmonitor.h"

#include <cstring>
#include <new>

#include "os_cosdevicelist.h"
#include "os_cosdnsnics.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosprogrampath.h"
#include "os_costhread.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosusb_tables.h"
#include "os_cosdnsmonitor_state.h"

namespace {

// Serves as both the allocation size and the limit handed to the NIC layer in NicsGet, so the two
// cannot drift apart.
constexpr size_t kNicsText = 65536;

// Walks the table until the entry whose name is null. A value not listed gives "" rather than
// null, so Dump can hand the result straight to %s.
const char* DnsWireWord(EOSUSBWIRE a_eosusbwire) {
  for (const OsUsbNameValue* p = s_aosusblookupwireFriendly; p->szName; p++)
    if (p->u32Value == (uint32_t)a_eosusbwire) return p->szName;
  return "";
}

}  // namespace

// A failed allocation is only logged, since a constructor cannot return it. MonitorStart refuses
// later when the state, the found list or the thread object is missing.
COsDnsMonitor::COsDnsMonitor(COsDeviceList* a_posdevicelistModels, COsDeviceList* a_posdevicelistFilter) {
  m_p = new (std::nothrow) OsDnsMonitorState();
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  // The result is not tested here because ProbeDnssd checks the path with OsUsbIsProgram before
  // each spawn.
  COsProgramPath::Get(OS_PROGRAMPATH_AVAHIBROWSE, m_p->szBrowser, sizeof(m_p->szBrowser));
  m_p->posdevicelistModels = a_posdevicelistModels;
  m_p->posdevicelistFilter = a_posdevicelistFilter;
  m_p->posdevicelistFound = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsDeviceList);
  m_p->posthreadMonitor = new (std::nothrow) COsThread();
  if (!m_p->posthreadMonitor) OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
}

// The stop must come before the delete, because both threads work on m_p until they have ended.
COsDnsMonitor::~COsDnsMonitor() {
  if (!m_p) return;
  MonitorStop();
  delete m_p;
}

bool COsDnsMonitor::MonitorStart(const char* a_szServices, OsDnsMonitorCallback a_pfnCallback, void* a_pvArgument) {
  if (!a_szServices || !a_szServices[0] || !m_p) return false;
  // Started once: the stop deletes what only the constructor makes.
  if (!m_p->posthreadMonitor || !m_p->posdevicelistFound || m_p->posdnsnics) return false;
  // Stored before the thread starts, since "popendata" reads both without a lock as soon as lines
  // arrive.
  m_p->pfnCallback = a_pfnCallback;
  m_p->pvArgument = a_pvArgument;
  // The copy exists because strtok_r writes into its text. It is only tested for one name: "a,b"
  // passes, while ",," yields no token and is refused. At this point no NIC layer exists yet, so a
  // refused call may be repeated with a better text.
  char szWork[256];
  COsString::SStrNcpy(szWork, sizeof(szWork), a_szServices, sizeof(szWork) - 1);
  szWork[sizeof(szWork) - 1] = 0;
  char* pszSave = nullptr;
  if (!strtok_r(szWork, ",", &pszSave)) return false;
  m_p->posdnsnics = new (std::nothrow) COsDnsNics(m_p->posdevicelistFilter);
  if (!m_p->posdnsnics) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return false;
  }
  // Scanned before the reader starts, because HandleLine drops a resolved line whose interface
  // index the NIC layer does not know. A false result is logged and does not stop the start.
  if (!m_p->posdnsnics->UpdateList(nullptr, nullptr, nullptr))
    OSLOG(OS_LOG_ERROR,
          "usbpnp>>> UpdateList says it didn't write a nic.list file, which is odd, but we'll keep going...");
  m_p->posdnsnics->NetworkMonitorStart();
  // The object travels as the thread's argument, and ProbeLaunchpad gets it back through GetArg.
  // On failure the NIC layer stays in place for MonitorStop to delete.
  if (m_p->posthreadMonitor->Start("dnsmonitor", ProbeLaunchpad, this) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Start failed...");
    return false;
  }
  while (!m_p->iStarted.load()) COsTime::Sleep(0);
  // ProbeDnssd also sets iStarted when it gives up, for instance when the browser cannot be
  // spawned, so true does not prove that a browser is running.
  return true;
}

// The order is fixed: wake the reader, stop the NIC watcher, end the reader, then delete what the
// threads were using. Pointers are set to null on the way, so a second call finds nothing left to
// delete.
void COsDnsMonitor::MonitorStop() {
  OSLOG(OS_LOG_DEBUG, "COsDnsMonitor::MonitorStop begin...");
  if (!m_p) return;
  {
    // ProbeDnssd tests blStopping and spawns under this same mutex. Either it sees the flag and
    // spawns nothing, or the spawn is complete and the cancel below reaches it. Without the lock a
    // browser could start just after the cancel.
    std::lock_guard<std::mutex> lock(m_p->mutexSpawn);
    m_p->blStopping = true;
    if (m_p->posthreadChild) m_p->posthreadChild->SpawnReadCancel();
  }
  // Has to run before the monitor thread object is deleted, because that pointer is passed in
  // here.
  if (m_p->posdnsnics) m_p->posdnsnics->NetworkMonitorStop(m_p->posthreadMonitor);
  // The reader is joined first: it may still be returning from its
  // cancelled read on the child object, which only then may go.
  delete m_p->posthreadMonitor;
  m_p->posthreadMonitor = nullptr;
  // No lock is needed any more, as the reader is gone. The pointer is already null when ProbeDnssd
  // gave up and dropped the child itself.
  if (m_p->posthreadChild) {
    m_p->posthreadChild->SpawnStop(0);
    delete m_p->posthreadChild;
    m_p->posthreadChild = nullptr;
  }
  delete m_p->posdnsnics;
  m_p->posdnsnics = nullptr;
  delete m_p->posdevicelistFound;
  m_p->posdevicelistFound = nullptr;
  OSLOG(OS_LOG_DEBUG, "COsDnsMonitor::MonitorStop end...");
}

// The new list is made when the first record turns up, which is why an empty found list gives null
// and not an empty list.
COsDeviceList* COsDnsMonitor::CacheGetSnapshot() {
  if (!m_p || !m_p->posdevicelistFound) return nullptr;
  COsDeviceList* posdevicelist = nullptr;
  for (OsUsbFind* p = m_p->posdevicelistFound->LinkGetFirstAndLock("COsDnsMonitor::CacheGetSnapshot", __FILE__,
                                                                   __LINE__, true);
       p; p = m_p->posdevicelistFound->LinkGetNext(p)) {
    if (!posdevicelist) {
      posdevicelist = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsDeviceList);
      if (!posdevicelist) break;
    }
    // A failed copy ends the loop but keeps what was copied so far, so the caller may get a
    // shorter list.
    if (!posdevicelist->LinkCreate(p)) {
      OSLOG(OS_LOG_ASSERT, "LinkCreate failed...");
      break;
    }
  }
  // Reached from both breaks and also when the list was empty, so the lock is released on every
  // way out of the loop.
  m_p->posdevicelistFound->LinkUnlock();
  return posdevicelist;
}

// Takes the found list's lock itself, so HandleLine calls it after releasing its own.
void COsDnsMonitor::Dump() {
  if (!OSLOGDEBUG() || !m_p || !m_p->posdevicelistFound) return;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> mdns dmp *****************");
  for (OsUsbFind* p = m_p->posdevicelistFound->LinkGetFirstAndLock("COsDnsMonitor::Dump", __FILE__, __LINE__, true);
       p; p = m_p->posdevicelistFound->LinkGetNext(p))
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> mdns dmp %s index=%u desc=%s %04x/%04x sn=%s %s", DnsWireWord(p->eosusbwire),
          p->u32AdapterIndex, p->szNicDescription, p->lVid, p->lPid, p->szNetSerialNumber, p->szDeviceFriendlyName);
  m_p->posdevicelistFound->LinkUnlock();
}

char* COsDnsMonitor::NicsGet() {
  if (!m_p || !m_p->posdnsnics) return nullptr;
  char* szText = (char*)OSMEMALLOC(kNicsText, "COsDnsMonitor::NicsGet");
  if (!szText) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return nullptr;
  }
  if (!m_p->posdnsnics->NicsGet(szText, kNicsText)) {
    OSLOG(OS_LOG_ERROR, "NicsGet failed...");
    // The buffer passes to the caller only on success, so it has to be freed here.
    OSMEMFREE(szText);
    return nullptr;
  }
  return szText;
}

bool COsDnsMonitor::NicsSet(const char* a_sz1, const char* a_sz2) {
  return m_p && m_p->posdnsnics && m_p->posdnsnics->NicsSet(a_sz1, a_sz2);
}

bool COsDnsMonitor::NicsRevert(const char* a_sz1, const char* a_sz2) {
  return m_p && m_p->posdnsnics && m_p->posdnsnics->NicsRevert(a_sz1, a_sz2);
}

// The request runs on the caller's thread, so with "UpdateList" the adapter scan is over when this
// returns. The layer's own result is dropped.
bool COsDnsMonitor::NicsScanSsid(const char* a_szCommand, const char* a_sz2, COsThread* a_posthread) {
  if (m_p && m_p->posdnsnics) m_p->posdnsnics->NicsScanSsid(a_szCommand, a_sz2, a_posthread);
  return true;
}

// The thread hands over its COsThread, not the monitor. Exit is called once ProbeDnssd has
// returned, whether it was stopped or gave up.
void* COsDnsMonitor::ProbeLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  ((COsDnsMonitor*)posthread->GetArg())->ProbeDnssd(posthread);
  posthread->Exit();
  return nullptr;
}
