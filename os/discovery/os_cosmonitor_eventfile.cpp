// os_cosmonitor_eventfile.cpp: a client monitor's callback of the per-model
// list watcher (one run at a time under the callback lock) and its handling
// of a new event record: the monitoring text first, the age test, then the
// record's own text.
#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_events.h"
#include "os_cosmonitor_state.h"
#include "os_cosmonitorcache.h"
#include "os_cosmonitorcache_state.h"
#include "os_cossync.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusbhttp_state.h"

namespace {

constexpr int kPnpListWaitMs = 2000;
constexpr size_t kPnpListMinimum = 64;

// The model's PnP list holds at least a device: events of a service that
// serves no scanner of this model are not this client's.
bool PnpListHoldsDevice() {
  char szPath[1024];
  if (!OsUsbHttpModelFile(false, ".pnp.list", szPath, sizeof(szPath), false)) return false;
  size_t sizet = 0;
  char* sz = OsUsbServiceReadTrusted(szPath, kPnpListWaitMs, &sizet);
  const bool blRead = sz != nullptr;
  OSMEMFREE(sz);
  return blRead && sizet >= kPnpListMinimum;
}

// The age test: false for a record older than this process (by more than the
// grace period) while the clock reads at least the process's start.
bool FreshEnough(uint64_t a_u64Event) {
  const int64_t i64Start = g_pfnOsMonitorProcessStart();
  const uint64_t u64Start = i64Start > 0 ? (uint64_t)i64Start : 0;
  const long lGrace = OsUsbHttpCfgLong(OS_CFGTAG_FORCE_BUTTONEVENTGRACEPERIOD, 0);
  const uint32_t u32Grace = lGrace > 0 ? (uint32_t)lGrace : 0;
  OSLOG(OS_LOG_DEBUG, "@@@ %llu + %u < %llu", (unsigned long long)a_u64Event, u32Grace,
        (unsigned long long)u64Start);
  if (a_u64Event + u32Grace >= u64Start) return true;
  if (g_pfnOsMonitorNow() >= i64Start) {
    OSLOG(OS_LOG_DEBUG, "eventp>>> We spotted an event older than our process, skipping it...");
    return false;
  }
  OSLOG(OS_LOG_DEBUG,
        "event>>> We spotted an event older than our process, but the current time is less than our process start "
        "time, so we're accepting the event...");
  return true;
}

// The button's program of a press in the model's own event record. The record
// names no scanner, but the file is this model's: the model's buttons file
// gives the button (program and arguments). Each record starts once, also
// when the monitor cache that wrote it started it already.
void StartModelButton(const char* a_szRecord) {
  char szModel[256], szEvents[1024];
  OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, szModel, sizeof(szModel));
  if (!OsMcListFile(szModel, ".events", szEvents, sizeof(szEvents))) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> device for button not found...");
    return;
  }
  const std::string strName = std::string(szModel) + ".events";
  if (!COsMonitorCache::StartRecordedPress(szEvents, strName.c_str(), a_szRecord, 0))
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> button not found...");
}

}  // namespace

bool OsMonitorIsScannerService() {
  char szApplication[1024];
  OsUsbCfgCopy(OS_CFGTAG_APPLICATION, szApplication, sizeof(szApplication));
  return strstr(szApplication, "zpscannerservice") != nullptr || COsUsb::IsRimTstAsZpScannerService();
}

void OsMonitorEventFileRecord(COsMonitor* a_posmonitor, const char* a_szText) {
  OsMonitorState* p = a_posmonitor->State();
  if (!a_szText[0]) {
    OSLOG(OS_LOG_ERROR, "event>>> event triggered, but no data");
    return;
  }
  if (p->blNotOwner) {
    OSLOG(OS_LOG_ERROR, "event>>> disabled (not owner)");
    return;
  }
  if (!PnpListHoldsDevice()) {
    OSLOG(OS_LOG_ERROR, "event>>> discarded (empty pnp.list file)");
    return;
  }
  OsMonitorEventRecord rec;
  uint32_t u32Position = 0;
  if (!OsMonitorEventRecordRead(a_szText, &rec, &u32Position)) {
    OSLOG(OS_LOG_ERROR, "event>>> Load event JSON failed...%d <%s>", (int)u32Position, a_szText);
    return;
  }
  if (rec.blUserName) OsMonitorSetUserName(a_posmonitor, rec.szUserName);
  uint64_t u64Event = rec.u64Timestamp;
  if (!strcmp(rec.szEvent, "monitoring")) {
    p->blMonitoringSent = true;
    const int64_t i64Start = g_pfnOsMonitorProcessStart();
    u64Event = i64Start > 0 ? (uint64_t)i64Start : 0;
  } else if (!p->blMonitoringSent) {
    a_posmonitor->EventSendMonitoring();
  }
  if (!FreshEnough(u64Event)) return;
  const std::string strText = OsMonitorEventRecordText(&rec, OsMonitorUserName(a_posmonitor).c_str());
  OSLOG(OS_LOG_DEBUG, "<DEV2DRV>%s</DEV2DRV>", strText.c_str());
  OsMonitorSendText(a_posmonitor, strText);
  if (p->blLaunch && rec.u32Button && OsMonitorIsScannerService()) StartModelButton(a_szText);
}

void COsMonitor::MonitorNewPnpListSetCallback(EOSSTS (*a_pfnCallback)(void*), void* a_pvUser, COsUsb* a_posusb) {
  if (!m_p) return;
  m_p->pfnConnectionChanged = a_pfnCallback;
  m_p->pvConnectionChangedUser = a_pvUser;
  m_p->posusbOwner = a_posusb;
}

EOSSTS COsMonitor::MonitorNewPnpListRegistercallback(const char* a_szText) {
  if (!m_p || m_p->blStopping) return OS_STS_FAIL;
  COsSync::SpinLock(&m_p->lCallbackLock);
  if (!m_p->blStopping) {
    if (a_szText)
      OsMonitorEventFileRecord(this, a_szText);
    else
      OsMonitorEventFileListChanged(this);
  }
  COsSync::SpinUnlock(&m_p->lCallbackLock);
  return OS_STS_SUCCESS;
}

EOSSTS COsMonitor::MonitorNewPnpListRegistercallbackLaunchpad(void* a_pvUser, const char* a_szText) {
  return a_pvUser ? ((COsMonitor*)a_pvUser)->MonitorNewPnpListRegistercallback(a_szText) : OS_STS_SUCCESS;
}
