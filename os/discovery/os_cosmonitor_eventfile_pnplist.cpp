// os_cosmonitor_eventfile_pnplist.cpp: a client monitor's handler of the PnP
// slot file watcher: each added, removed or events element of the change
// text of an installed model becomes a slot text; added scanners get button
// monitoring, removed ones lose it, and inside the service a button event
// starts the button's program.
#include <cstring>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_events.h"
#include "os_cosmonitor_state.h"
#include "os_cosmonitorcache.h"
#include "os_cosmonitorcachemgr.h"
#include "os_cossync.h"
#include "os_cosusbhttp_state.h"
#include "os_cosusbpnplist.h"

namespace {

constexpr unsigned kChangeText = 65536;
constexpr size_t kProgram = 2048;

bool InFilter(OsMonitorState* a_p, const OsUsbFind* a_posusbfindKey) {
  if (!a_p->posdevicelistFilter) return false;
  OsUsbFind* p = a_p->posdevicelistFilter->FindAndLock("COsMonitor::MonitorPnpListRegistercallback", __FILE__,
                                                       __LINE__, a_posusbfindKey, false, false);
  a_p->posdevicelistFilter->LinkUnlock();
  return p != nullptr;
}

void Send(COsMonitor* a_posmonitor, const std::string& a_strText) {
  OSLOG(OS_LOG_DEBUG, "<DEV2DRV>%s</DEV2DRV>", a_strText.c_str());
  OsMonitorSendText(a_posmonitor, a_strText);
}

// The first monitor cache of the element's scanner (the manager's lock held
// while it is looked for); null when none.
COsMonitorCache* FindCache(OsMonitorState* a_p, const std::string& a_strContent, char* a_szProgram,
                           size_t a_sizetProgram) {
  if (!a_p->posmonitorcachemgr) return nullptr;
  COsMonitorCache* poscache = nullptr;
  for (COsMonitorCache* p = a_p->posmonitorcachemgr->GetFirstAndLock("COsMonitor::MonitorPnpListRegistercallback",
                                                                      __FILE__, __LINE__);
       p; p = a_p->posmonitorcachemgr->GetNext()) {
    if (!p->CheckPnpList(a_strContent.c_str())) continue;
    poscache = p;
    if (a_szProgram && !p->ButtonFind(a_strContent.c_str(), a_szProgram, a_sizetProgram)) a_szProgram[0] = 0;
    break;
  }
  a_p->posmonitorcachemgr->Unlock();
  return poscache;
}

// An events element: the button text unless the event is older than this
// process; inside the service the button's program starts.
void ButtonEvent(COsMonitor* a_posmonitor, const OsMonitorPnpChange& a_change) {
  OsMonitorState* p = a_posmonitor->State();
  const long lWindow = OsUsbHttpCfgLong(OS_CFGTAG_FORCE_BUTTONTIMESTAMPWINDOW, 0);
  const int64_t i64Start = g_pfnOsMonitorProcessStart();
  const int64_t i64Now = g_pfnOsMonitorNow();
  if ((int64_t)a_change.u64Timestamp + lWindow < i64Start) {
    if (i64Now >= i64Start) {
      OSLOG(OS_LOG_DEBUG,
            "event>>> We spotted an event older than our process, skipping it...curr=%llu process=%llu event=%llu "
            "window=%d",
            (unsigned long long)i64Now, (unsigned long long)i64Start, (unsigned long long)a_change.u64Timestamp,
            (int)lWindow);
      return;
    }
    OSLOG(OS_LOG_DEBUG,
          "event>>> We spotted an event older than our process, but the current time is less than our process start "
          "time, so we're accepting the event...curr=%llu process=%llu event=%llu window=%d",
          (unsigned long long)i64Now, (unsigned long long)i64Start, (unsigned long long)a_change.u64Timestamp,
          (int)lWindow);
  }
  Send(a_posmonitor, OsMonitorTextSlotButton(OsMonitorUserName(a_posmonitor).c_str(), a_change.szButton));
  if (!p->blLaunch || !OsMonitorIsScannerService()) return;
  std::vector<char> vProgram(kProgram);
  if (!FindCache(p, a_change.strContent, vProgram.data(), vProgram.size())) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> device for button not found...");
    return;
  }
  if (!vProgram[0]) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> button not found...");
    return;
  }
  COsMonitorCache::Spawn(vProgram.data(), 0);
}

// The user texts copied under their lock.
struct UserTexts {
  explicit UserTexts(OsMonitorState* a_p) {
    COsSync::SpinLock(&a_p->lUserLock);
    strLoggedIn = a_p->szLoggedIn;
    strSessionId = a_p->szSessionId;
    strUserName = a_p->szUserName;
    COsSync::SpinUnlock(&a_p->lUserLock);
  }
  std::string strLoggedIn, strSessionId, strUserName;
};

void Element(COsMonitor* a_posmonitor, const OsMonitorPnpChange& a_change) {
  OsMonitorState* p = a_posmonitor->State();
  if (!InFilter(p, &a_change.osusbfindKey)) return;
  const std::string strUserName = OsMonitorUserName(a_posmonitor);
  if (!strcmp(a_change.szPnp, "added")) {
    Send(a_posmonitor, OsMonitorTextSlot(true, strUserName.c_str(), a_change.strContent.c_str()));
    // The cache gets this element alone: the change text may name other
    // scanners before it.
    const std::string strEntry = "<device>" + a_change.strContent + "</device>";
    const UserTexts user(p);
    if (!p->posmonitorcachemgr ||
        !p->posmonitorcachemgr->New(true, false, strEntry.c_str(), user.strLoggedIn.c_str(),
                                    user.strSessionId.c_str(), user.strUserName.c_str(), nullptr, nullptr)) {
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> New failed, skipping this item...<%s>", strEntry.c_str());
      return;
    }
    if (a_change.strContent.find("<events>") != std::string::npos) ButtonEvent(a_posmonitor, a_change);
  } else if (!strcmp(a_change.szPnp, "removed")) {
    Send(a_posmonitor, OsMonitorTextSlot(false, strUserName.c_str(), a_change.strContent.c_str()));
    // The removed scanner's own monitor cache, not whichever comes first.
    COsMonitorCache* poscache = FindCache(p, a_change.strContent, nullptr, 0);
    if (poscache) p->posmonitorcachemgr->Delete(&poscache);
  } else if (!strcmp(a_change.szPnp, "events")) {
    ButtonEvent(a_posmonitor, a_change);
  }
}

}  // namespace

EOSSTS COsMonitor::MonitorPnpListRegistercallback(COsFile*) {
  if (!m_p || m_p->blStopping) return OS_STS_FAIL;
  std::vector<char> vText;
  try {
    vText.resize(kChangeText);
  } catch (...) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemAlloc failed...");
    return OS_STS_FAIL;
  }
  // The slot file's watcher calls this from its start on the starting thread
  // and on its own thread after each change: one Poll of the list at a time.
  COsSync::SpinLock(&m_p->lCallbackLock);
  EOSSTS eossts = OS_STS_SUCCESS;
  if (!m_p->blStopping) {
    if (!m_p->posusbpnplist || m_p->posusbpnplist->Poll(vText.data(), kChangeText - 1) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemAlloc failed...");
      eossts = OS_STS_FAIL;
    } else {
      OsMonitorPnpChange change;
      for (const char* szCursor = vText.data(); OsMonitorPnpChangeNext(&szCursor, &change);) Element(this, change);
    }
  }
  COsSync::SpinUnlock(&m_p->lCallbackLock);
  return eossts;
}

EOSSTS COsMonitor::MonitorPnpListRegistercallbackLaunchpad(void* a_pvFile) {
  if (!a_pvFile) return OS_STS_SUCCESS;
  COsFile* posfile = (COsFile*)a_pvFile;
  bool blStartup = false;
  void* pvUser = nullptr;
  posfile->MonitorGetInfo(&blStartup, nullptr, 0, nullptr, nullptr, &pvUser);
  if (blStartup || !pvUser) return OS_STS_SUCCESS;
  return ((COsMonitor*)pvUser)->MonitorPnpListRegistercallback(posfile);
}
