// os_cosmonitor_events_service.cpp: the service monitor's own callback (its
// connected text starts the scanner's button monitoring, its disconnected
// text ends it), the monitoring text and the user state.
#include <cstring>
#include <string>
#include <vector>

#include "os_coslog.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_events.h"
#include "os_cosmonitor_state.h"
#include "os_cosmonitorcache.h"
#include "os_cosmonitorcachemgr.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_cosusbprobe.h"
#include "os_cosxml.h"

// Dispatches on the exact event element, tested as a substring. The opening tag is part of the
// pattern, so "<event>disconnected</event>" does not match the connected test even though it
// contains the word. A connected text creates a monitor cache, a disconnected text deletes it, and
// a button text is only logged. The result is nullptr in each case.
void* COsMonitor::MonitorCallback(const char* a_szText) {
  if (!a_szText) return nullptr;
  if (strstr(a_szText, "<event>connected</event>"))
    EventConnected(a_szText);
  else if (strstr(a_szText, "<event>disconnected</event>"))
    EventDisconnected(a_szText);
  else if (strstr(a_szText, "<event>button</event>"))
    EventButton(a_szText);
  else
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Urecognized event: <%s>", a_szText);
  return nullptr;
}

// Adapter for a plain function pointer: the user pointer must be the COsMonitor itself, since it
// is cast back unchecked. A null one drops the text, and the result is 0 either way.
int COsMonitor::MonitorCallbackLaunchpad(const char* a_szText, void* a_pvUser) {
  if (a_pvUser) ((COsMonitor*)a_pvUser)->MonitorCallback(a_szText);
  return 0;
}

void COsMonitor::EventConnected(const char* a_szText) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> EventConnect <%s>", a_szText);
  if (!m_p) return;
  char szFolder[64] = "";
  COsXml::GetContent(a_szText, "<folder>", "</folder>", szFolder, sizeof(szFolder), true, false);
  if (COsUsbProbe::GetForceProbe(szFolder) == 0) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> zpscannerservice is ignoring this scanner: ForceProbe=0 in <%s>", szFolder);
    return;
  }
  if (!m_p->posmonitorcachemgr) return;
  // The three strings are copied under one hold of the lock, so they describe the same user even
  // if MonitorUserChanged runs at the same time. The lock is released before New, which keeps the
  // spin short.
  COsSync::SpinLock(&m_p->lUserLock);
  const std::string strLoggedIn = m_p->szLoggedIn, strSessionId = m_p->szSessionId, strUserName = m_p->szUserName;
  COsSync::SpinUnlock(&m_p->lUserLock);
  if (!m_p->posmonitorcachemgr->New(true, true, a_szText, strLoggedIn.c_str(), strSessionId.c_str(),
                                    strUserName.c_str(), EventSendMonitoringLaunchpad, this))
    OSLOG(OS_LOG_ERROR, "usbpnp>>> New failed...");
}

// Looks up the monitor cache by the content of the device element alone. The walk only picks the
// cache; Delete follows once the walk's lock is released.
void COsMonitor::EventDisconnected(const char* a_szText) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> EventDisconnect <%s>", a_szText);
  if (!m_p || !m_p->posmonitorcachemgr) return;
  std::vector<char> vDevice(4096);
  COsXml::GetContent(a_szText, "<device>", "</device>", vDevice.data(), (unsigned long)vDevice.size(), true, false);
  COsMonitorCache* poscache = nullptr;
  for (COsMonitorCache* p = m_p->posmonitorcachemgr->GetFirstAndLock("COsMonitor::EventDisconnected", __FILE__,
                                                                      __LINE__);
       p; p = m_p->posmonitorcachemgr->GetNext()) {
    if (p->CheckPnpList(vDevice.data())) {
      poscache = p;
      break;
    }
  }
  m_p->posmonitorcachemgr->Unlock();
  if (poscache) m_p->posmonitorcachemgr->Delete(&poscache);
}

void COsMonitor::EventButton(const char* a_szText) { OSLOG(OS_LOG_DEBUG, "usbpnp>>> EventButton <%s>", a_szText); }

EOSSTS COsMonitor::EventSendMonitoring() {
  // The exchange lets one caller through, even when several arrive together; the others return
  // success without sending. The flag is taken before the callback is looked at, so a call without
  // a callback uses it up too.
  if (!m_p || m_p->blMonitoringSent.exchange(true)) return OS_STS_SUCCESS;
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::MonitorNewPnpListRegistercallback: monitoring callback sent...");
  if (m_p->pfnCallback) OsMonitorSendText(this, OsMonitorTextMonitoring(OsMonitorUserName(this).c_str()));
  return OS_STS_SUCCESS;
}

EOSSTS COsMonitor::EventSendMonitoringLaunchpad(void* a_pvUser) {
  return a_pvUser ? ((COsMonitor*)a_pvUser)->EventSendMonitoring() : OS_STS_SUCCESS;
}

void COsMonitor::MonitorUserChanged(const char* a_szLoggedIn, const char* a_szSessionId, const char* a_szUserName) {
  if (!m_p) return;
  // Only the exact lower-case "true" counts as logged in: "True", "1" and null are all stored as
  // "false".
  const bool blLoggedIn = a_szLoggedIn && strcmp(a_szLoggedIn, "true") == 0;
  COsSync::SpinLock(&m_p->lUserLock);
  COsString::SStrCpy(m_p->szLoggedIn, sizeof(m_p->szLoggedIn), blLoggedIn ? "true" : "false");
  COsString::SStrCpy(m_p->szSessionId, sizeof(m_p->szSessionId), a_szSessionId ? a_szSessionId : "");
  COsString::SStrCpy(m_p->szUserName, sizeof(m_p->szUserName), a_szUserName ? a_szUserName : "");
  // Read back from the fields rather than from the arguments, so the monitor caches get the stored
  // form, with nulls already turned into empty strings. The walk below works on these copies after
  // the user lock is released.
  const std::string strLoggedIn = m_p->szLoggedIn, strSessionId = m_p->szSessionId, strUserName = m_p->szUserName;
  COsSync::SpinUnlock(&m_p->lUserLock);
  if (!m_p->posmonitorcachemgr) return;
  for (COsMonitorCache* p = m_p->posmonitorcachemgr->GetFirstAndLock("COsMonitor::MonitorUserChanged", __FILE__,
                                                                      __LINE__);
       p; p = m_p->posmonitorcachemgr->GetNext())
    p->MonitorUserChanged(strLoggedIn.c_str(), strSessionId.c_str(), strUserName.c_str());
  m_p->posmonitorcachemgr->Unlock();
}
