// os_cosmonitor_filter.cpp: the monitor's filter list and folder table
// (FilterAdd, FilterRemove) and an application's look at its model's filter
// file (FilterGet).
#include <cstring>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"

namespace {

constexpr int kLockReadMs = 10000;
const char kServiceMarker[] = "<zpscannerservice>true</zpscannerservice>";

// The records of a device list text, copied out of the list that parsed
// them (so no two list locks are ever held together); false when the text
// does not parse.
bool ParseRecords(const char* a_szText, std::vector<OsUsbFind>* a_pvrecords) {
  COsDeviceList* posdevicelist = OSMEMNEW(COsDeviceList);
  if (!posdevicelist) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return false;
  }
  // The reader passes over a text without the service's mark, but filter
  // files never carry it (the model's library was checked instead): a
  // filter is read as one of the service's device lists.
  std::string strText = a_szText ? a_szText : "";
  if (strText.find(kServiceMarker) == std::string::npos)
    strText = std::string("<devdevicelist>") + kServiceMarker + strText + "</devdevicelist>";
  const bool blLoaded = posdevicelist->Load(false, strText.c_str()) == OS_STS_SUCCESS;
  if (!blLoaded) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Load failed...<%s>", a_szText);
  } else {
    for (OsUsbFind* p = posdevicelist->LinkGetFirstAndLock("COsMonitor::FilterAdd", __FILE__, __LINE__, true); p;
         p = posdevicelist->LinkGetNext(p))
      a_pvrecords->push_back(*p);
    posdevicelist->LinkUnlock();
  }
  OSMEMDELETE(posdevicelist);
  return blLoaded;
}

// Records the model folder in the folder table unless it is there or full.
void RecordFolder(OsMonitorState* a_p, const char* a_szFolder) {
  for (int i = 0; i < kOsMonitorFolders; i++) {
    char* szEntry = a_p->aszFolders[i];
    if (!strncmp(szEntry, a_szFolder, kOsMonitorFolderName - 1)) return;
    if (!szEntry[0]) {
      COsString::SStrNcpy(szEntry, kOsMonitorFolderName, a_szFolder, kOsMonitorFolderName - 1);
      szEntry[kOsMonitorFolderName - 1] = 0;
      return;
    }
  }
}

}  // namespace

bool COsMonitor::FilterAdd(const char* a_szText) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> FilterAdd: <%s>", a_szText ? a_szText : "");
  if (!m_p || !m_p->posdevicelistFilter) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return false;
  }
  std::vector<OsUsbFind> vrecords;
  if (!ParseRecords(a_szText, &vrecords)) return false;
  for (const OsUsbFind& r : vrecords) {
    if (!m_p->posdevicelistFilter->LinkCreate(&r)) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> LinkCreate failed...<%s>", a_szText);
      return false;
    }
    RecordFolder(m_p, r.szFolder);
  }
  OSMEMFREE(m_p->szFilterText);
  m_p->szFilterText = COsString::StrDuplicate(a_szText ? a_szText : "", __FILE__, __LINE__);
  if (!m_p->szFilterText) OSLOG(OS_LOG_ERROR, "OsStrDup failed...");
  return true;
}

void COsMonitor::FilterRemove(const char* a_szText) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> FilterRemove: <%s>", a_szText ? a_szText : "*whole list*");
  if (!m_p || !m_p->posdevicelistFilter) return;
  if (!a_szText) {
    m_p->posdevicelistFilter->LinkRemoveAll();
    return;
  }
  std::vector<OsUsbFind> vrecords;
  if (!ParseRecords(a_szText, &vrecords)) return;
  for (const OsUsbFind& r : vrecords) m_p->posdevicelistFilter->LinkRemove(&r, true);
}

const char* COsMonitor::FilterGet() {
  if (!m_p) return "";
  m_p->szFilterBuffer[0] = 0;
  // Only the monitor's own filters folder: never a name relative to
  // wherever the process runs (QVM_MONITORFOLDER leaves it empty).
  char szModel[64], szName[128], szPath[1024];
  OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, szModel, sizeof(szModel));
  if (m_p->szFiltersFolder[0] != '/' || !OsUsbIsPlainName(szModel) ||
      COsString::SStrPrintf(szName, sizeof(szName), "%s.filter", szModel) < 0) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> OsFileReadFile failed (this is okay if installing or configuring)...");
    return m_p->szFilterBuffer;
  }
  COsString::SStrCpy(szPath, sizeof(szPath), m_p->szFiltersFolder);
  COsFile::PathAppend(szPath, sizeof(szPath), szName);
  // Only a filter of root or this user is answered: another user's file
  // at the name (a link he put there) is refused.
  size_t sizet = 0;
  char* sz = OsUsbServiceReadTrusted(szPath, kLockReadMs, &sizet);
  if (sz && sizet < sizeof(m_p->szFilterBuffer))
    memcpy(m_p->szFilterBuffer, sz, sizet + 1);
  else
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> OsFileReadFile failed (this is okay if installing or configuring)...");
  OSMEMFREE(sz);
  return m_p->szFilterBuffer;
}
