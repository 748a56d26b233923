// os_cosmonitor_nics.cpp: the network interface requests: an application
// (mode 1) writes request files for the service and reads its nic.list; the
// service itself (mode 2) asks its mDNS watcher.
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "os_cosdnsmonitor.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"
#include "os_cosmonitoronline.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_paths.h"
#include "os_fs.h"

namespace {

// Routes network interface calls by the monitor's mode. In service mode each call goes to
// posdnsmonitor and fails when there is none. In filter mode the list is read from the service's
// file, while revert and scan requests are written as small XML texts through OsUsbWriteRequest.
// Setting an interface is refused outside service mode. Without a state, or in an unhandled mode,
// the result is null or false.
constexpr int kRequestLockMs = 10000;
constexpr size_t kEmptyNicList = 64;

}  // namespace

// In filter mode null means an offline service or no memory, while a list that cannot be read
// gives an empty niclist element, so the caller can tell the two apart. The filter-mode text is
// heap memory the caller must release.
char* COsMonitor::NicsGet() {
  OsMonitorState* p = m_p;
  if (!p) return nullptr;
  if (p->eosusbmonitormode == OS_USBMONITORMODE_SERVICE) return p->posdnsmonitor ? p->posdnsmonitor->NicsGet() : nullptr;
  if (p->eosusbmonitormode != OS_USBMONITORMODE_FILTER) {
    OSLOG(OS_LOG_ERROR, "unsupported mode...%d", (int)p->eosusbmonitormode);
    return nullptr;
  }
  if (!p->posmonitoronline || !p->posmonitoronline->IsOnline()) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> zpscannerservice is offline...");
    return nullptr;
  }
  char szPath[1024];
  char* szText = nullptr;
  EOSSTS eossts = OS_STS_FILENOTFOUND;
  if (OsUsbServiceFile(OS_USBSERVICEFOLDER_LISTS, "nic.list", szPath, sizeof(szPath), true))
    eossts = (szText = OsUsbServiceReadTrusted(szPath, kRequestLockMs)) ? OS_STS_SUCCESS : OS_STS_FILENOTFOUND;
  if (eossts == OS_STS_SUCCESS) return szText;
  OSMEMFREE(szText);
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> OsFileReadFile failed...<%s> %d", szPath, (int)eossts);
  // The fallback is allocated, not returned as a literal, so both filter-mode results are freed
  // the same way. Its text needs 20 characters and a terminator, 21 of the 64 bytes.
  szText = (char*)OSMEMALLOC(kEmptyNicList, "NicsGet");
  if (!szText) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> OsMemAlloc failed...");
    return nullptr;
  }
  COsString::SStrCpy(szText, kEmptyNicList, "<niclist>\n</niclist>");
  return szText;
}

bool COsMonitor::NicsSet(const char* a_sz1, const char* a_sz2) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> NicsSet...");
  if (!m_p) return false;
  if (m_p->eosusbmonitormode != OS_USBMONITORMODE_SERVICE) {
    OSLOG(OS_LOG_ERROR, "not valid for this mode...%d", (int)m_p->eosusbmonitormode);
    return false;
  }
  return m_p->posdnsmonitor && m_p->posdnsmonitor->NicsSet(a_sz1, a_sz2);
}

bool COsMonitor::NicsRevert(const char* a_szFile, const char* a_sz2) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> NicsRevert...");
  if (!m_p) return false;
  // Only a_szFile matters in this mode; a_sz2 reaches nothing but the service's watcher.
  if (m_p->eosusbmonitormode == OS_USBMONITORMODE_FILTER)
    return OsUsbWriteRequest(a_szFile, "<net>\n\t<revert>true</revert>\n</net>");
  if (m_p->eosusbmonitormode == OS_USBMONITORMODE_SERVICE)
    return m_p->posdnsmonitor && m_p->posdnsmonitor->NicsRevert(a_szFile, a_sz2);
  OSLOG(OS_LOG_ERROR, "unsupported mode...%d", (int)m_p->eosusbmonitormode);
  return false;
}

bool COsMonitor::NicsScanSsid(const char* a_szFile, const char* a_sz2, COsThread* a_posthread) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> NicsScanSsid(%p,%p,%p)...", (const void*)a_szFile, (const void*)a_sz2,
        (void*)a_posthread);
  if (!m_p) return false;
  if (m_p->eosusbmonitormode == OS_USBMONITORMODE_FILTER) {
    OsTimeRecord ostimerecord;
    // Stays empty when the local time cannot be had; the request is still written, with an empty
    // timestamp element.
    char szTime[32] = "";
    if (COsTime::GetLocalTime(&ostimerecord) == OS_STS_SUCCESS)
      COsTime::GetStringTime(&ostimerecord, szTime, (int)sizeof(szTime));
    // The fixed text has 64 characters and szTime adds at most 31, so 95 and a terminator fit.
    char szRequest[256];
    COsString::SStrPrintf(szRequest, sizeof(szRequest),
                          "<net>\n\t<scanssid>true</scanssid>\n\t<timestamp>%s</timestamp>\n</net>", szTime);
    return OsUsbWriteRequest(a_szFile, szRequest);
  }
  // The service's watcher answers true whatever the command; without one
  // (not started, or no mDNS in the mask) nothing can be asked.
  if (m_p->eosusbmonitormode == OS_USBMONITORMODE_SERVICE)
    return m_p->posdnsmonitor && m_p->posdnsmonitor->NicsScanSsid(a_szFile, a_sz2, a_posthread);
  OSLOG(OS_LOG_ERROR, "unsupported mode...%d", (int)m_p->eosusbmonitormode);
  return false;
}
