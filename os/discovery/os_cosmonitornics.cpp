// os_cosmonitornics.cpp: the network interface requests by monitor mode.
#include "os_cosmonitornics.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "os_cosdnsmonitor.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitoronline.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_paths.h"
#include "os_fs.h"

namespace {

// Routes each network interface request by monitor mode. An application reads the service's list
// or writes a request file, the service mode calls COsDnsMonitor directly, and other modes are
// logged and refused. The class keeps no state: the caller passes in the monitor objects, and a
// null one is handled in each method.
constexpr int kModeApplication = 1;
constexpr int kNicListLockMs = 10000;
const char kEmptyNicListText[] = "<niclist>\n</niclist>";

// Returns text the caller must free, either the file's content or a newly allocated empty list;
// null only when that small allocation fails.
char* ReadNicList() {
  char szPath[1024];
  char* szText = nullptr;
  EOSSTS eossts = OS_STS_FILENOTFOUND;
  if (OsUsbServiceFile(OS_USBSERVICEFOLDER_LISTS, "nic.list", szPath, sizeof(szPath), true))
    eossts = (szText = OsUsbServiceReadTrusted(szPath, kNicListLockMs)) ? OS_STS_SUCCESS : OS_STS_FILENOTFOUND;
  else
    szPath[0] = 0;
  if (eossts == OS_STS_SUCCESS) return szText;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> OsFileReadFile failed...<%s> %d", szPath, (int)eossts);
  // The empty list is 20 characters plus the closing zero, so 64 bytes hold it.
  szText = (char*)OSMEMALLOC(64, "COsMonitorNics::NicsGet");
  if (!szText) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> OsMemAlloc failed...");
    return nullptr;
  }
  COsString::SStrCpy(szText, 64, kEmptyNicListText);
  return szText;
}

}  // namespace

char* COsMonitorNics::NicsGet(int a_iMode, COsMonitorOnline* a_posmonitoronline, COsDnsMonitor* a_posdnsmonitor) {
  if (a_iMode == kModeApplication) {
    // May block: IsOnline can retry three checks for up to 5 s each, about 15 s in all.
    if (!a_posmonitoronline || !a_posmonitoronline->IsOnline()) {
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> zpscannerservice is offline...");
      return nullptr;
    }
    return ReadNicList();
  }
  if (a_iMode == kOsMonitorModeService) return a_posdnsmonitor ? a_posdnsmonitor->NicsGet() : nullptr;
  OSLOG(OS_LOG_ERROR, "unsupported mode...%d", a_iMode);
  return nullptr;
}

// Applications have no route here, not even a request file; a missing monitor also gives false.
bool COsMonitorNics::NicsSet(int a_iMode, COsDnsMonitor* a_posdnsmonitor, const char* a_sz1, const char* a_sz2) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> NicsSet...");
  if (a_iMode != kOsMonitorModeService) {
    OSLOG(OS_LOG_ERROR, "not valid for this mode...%d", a_iMode);
    return false;
  }
  return a_posdnsmonitor && a_posdnsmonitor->NicsSet(a_sz1, a_sz2);
}

// The third argument is a file to write in mode 1 but a command in service mode; mode 1 uses the
// last two arguments only in the log.
bool COsMonitorNics::NicsScanSsid(int a_iMode, COsDnsMonitor* a_posdnsmonitor, const char* a_szFileOrCommand,
                                  const char* a_sz2, COsThread* a_posthread) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> NicsScanSsid(%p,%p,%p)...", (const void*)a_szFileOrCommand, (const void*)a_sz2,
        (void*)a_posthread);
  if (a_iMode == kModeApplication) {
    OsTimeRecord ostimerecord;
    char szTime[32] = "";
    COsTime::GetLocalTime(&ostimerecord);
    COsTime::GetStringTime(&ostimerecord, szTime, sizeof(szTime));
    char szText[128];
    // The fixed text is 64 characters; with a 17-digit time that makes 81, within the 128 bytes.
    COsString::SStrPrintf(szText, sizeof(szText), "<net>\n\t<scanssid>true</scanssid>\n\t<timestamp>%s</timestamp>\n</net>",
                          szTime);
    return OsUsbWriteRequest(a_szFileOrCommand, szText);
  }
  // A missing monitor counts as success here, unlike in NicsSet and NicsRevert, which return
  // false.
  if (a_iMode == kOsMonitorModeService)
    return a_posdnsmonitor ? a_posdnsmonitor->NicsScanSsid(a_szFileOrCommand, a_sz2, a_posthread) : true;
  OSLOG(OS_LOG_ERROR, "unsupported mode...%d", a_iMode);
  return false;
}

bool COsMonitorNics::NicsRevert(int a_iMode, COsDnsMonitor* a_posdnsmonitor, const char* a_szFile, const char* a_sz2) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> NicsRevert...");
  // Unlike the scan request this text has no timestamp, so repeated reverts write identical
  // content.
  if (a_iMode == kModeApplication) return OsUsbWriteRequest(a_szFile, "<net>\n\t<revert>true</revert>\n</net>");
  if (a_iMode == kOsMonitorModeService) return a_posdnsmonitor && a_posdnsmonitor->NicsRevert(a_szFile, a_sz2);
  OSLOG(OS_LOG_ERROR, "unsupported mode...%d", a_iMode);
  return false;
}
