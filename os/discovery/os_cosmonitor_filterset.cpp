// os_cosmonitor_filterset.cpp: COsMonitor::FilterSet, an application's
// filter for its model set through the running scanner service: the filter
// file is written in two bounces (first an empty list, so the service drops
// the model's scanners, then the new filter) and the service's PnP list is
// watched to know that each bounce was taken. A failure once the filter file
// was touched brings the previous filter back. Every file is written as a
// new file renamed over its name, removed and read in its folder held
// through the chain of trust: a link or another user's file at a name is
// replaced or passed over, never followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_filter.h"
#include "os_cosmonitor_state.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"
#include "os_cosusbhttp.h"
#include "os_costime.h"
#include "os_cosxml.h"
#include "os_coslog_refusal.h"
#include "os_fs.h"

namespace {

constexpr char kEmptyDeviceList[] = "<devicelist></devicelist>";
constexpr size_t kPnpListLimit = 50;
constexpr int kSetPollMs = 500;
constexpr int kSetWaitMs = 30000;
constexpr int kSetLockReadMs = 10000;
constexpr size_t kGivenFilter = 262144;
constexpr size_t kEmptyOut = 256;

// The elements a given filter loses: they name this PC's adapters and ports.
const char* const s_aszLocalElements[] = {"devicefilename", "adapterindex", "nicfriendlyname",
                                          "nicguid",        "ssidname",     "ssidnamehex",
                                          "ipv4",           "lockportin",   "lockportout"};

bool ModelFile(const char* a_szFolder, const char* a_szModel, const char* a_szSuffix, char* a_szPath) {
  char szName[128];
  if (COsString::SStrPrintf(szName, sizeof(szName), "%s%s", a_szModel, a_szSuffix) < 0) return false;
  COsString::SStrCpy(a_szPath, kOsMonitorPath, a_szFolder);
  COsFile::PathAppend(a_szPath, kOsMonitorPath, szName);
  return strlen(a_szPath) > strlen(a_szFolder) + strlen(szName);
}

// The paths of one FilterSet. Every one must be absolute: with
// QVM_MONITORFOLDER set the monitor has no filters folder, and a name
// relative to the current folder would write wherever the process runs.
bool Paths(OsMonitorFilterSet* a_pset) {
  OsMonitorState* p = a_pset->p;
  OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, a_pset->szModel, sizeof(a_pset->szModel));
  if (!OsUsbIsPlainName(a_pset->szModel)) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: no model folder...<%s>", a_pset->szModel);
    return false;
  }
  if (p->szFiltersFolder[0] != '/') {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: no filters folder (QVM_MONITORFOLDER?)...<%s>",
          p->szFiltersFolder);
    return false;
  }
  // The filters folder (the monitor's) is the service's: both are made here
  // through the chain of trust.
  char szLists[kOsMonitorPath];
  if (!OsUsbServiceFolder(OS_USBSERVICEFOLDER_FILTERS, a_pset->szSharedFilters, sizeof(a_pset->szSharedFilters),
                          true) ||
      !OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, szLists, sizeof(szLists), true)) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: no service folders...");
    return false;
  }
  const char* szShared = a_pset->szSharedFilters;
  const char* szModel = a_pset->szModel;
  return ModelFile(p->szFiltersFolder, szModel, ".filter", a_pset->szFilter) &&
         ModelFile(szLists, szModel, ".pnp.list", a_pset->szPnpList) &&
         ModelFile(szShared, szModel, ".pi", a_pset->szPi) &&
         ModelFile(szShared, szModel, ".pistatus", a_pset->szPiStatus) &&
         ModelFile(szShared, szModel, ".pifilterset", a_pset->szPiFilterSet) &&
         ModelFile(szShared, szModel, ".inquiry", a_pset->szInquiry);
}

// Empty filter and pairing id: the model's filter and every file of it
// ("<model>.*") go, removed through the held filters folder.
void RemoveModelFiles(OsMonitorFilterSet* a_pset) {
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: Removing .filter (and related files)...<%s>",
        a_pset->szFilter);
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, a_pset->p->szFiltersFolder, 0, 0);
  char szPattern[sizeof(a_pset->szModel) + 2];
  COsString::SStrPrintf(szPattern, sizeof(szPattern), "%s.*", a_pset->szModel);
  if (iDir < 0 || OsUsbServiceRemoveMatching(iDir, szPattern) < 0)
    OsTrustLogRefusal("event>>> COsMonitor::FilterSet: filters folder not trusted", a_pset->p->szFiltersFolder);
  if (iDir >= 0) close(iDir);
}

// The display image and string the service shows on the scanner for this
// user; their outcome does not change FilterSet's.
void DisplayFiles(OsMonitorFilterSet* a_pset, const char* a_szImage, const char* a_szString) {
  if (!a_szImage || !a_szString) return;
  // (looked at as itself through its held folder)
  OsFsCallerDir dir;
  struct stat st;
  bool blImage = a_szImage[0] && OsFsOpenCallerDir(a_szImage, OS_FSDIR_LASTLINK, &dir) == 0;
  if (blImage) {
    blImage = OsFsStatAt(dir.iDir, dir.szName, &st) == 0;
    close(dir.iDir);
  }
  if (!a_szString[0] || !blImage) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: Error getting displaystring or displayimage...<%s> <%s>",
          a_szString, a_szImage);
    return;
  }
  char szUser[256] = "";
  const char* szInfo = COsCfg::InfoGetString(OS_CFGINFO_OS_USERNAME, 0, true);
  if (szInfo) COsString::SStrCpy(szUser, sizeof(szUser), szInfo);
  char szImage[kOsMonitorPath] = "", szString[kOsMonitorPath] = "";
  const bool blNamed = OsUsbIsPlainName(szUser) &&
                       ModelFile(a_pset->szSharedFilters, szUser, ".displayimage", szImage) &&
                       ModelFile(a_pset->szSharedFilters, szUser, ".displaystring", szString);
  if (!blNamed || OsMonitorCopyDisplayImage(a_szImage, szImage) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: Error copying displayimage...<%s> <%s>", a_szImage,
          szImage);
  if (!blNamed || OsUsbServiceWriteFile(szString, a_szString, false) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: Error writing displaystring...<%s> <%s>", a_szString,
          szString);
}

// A filter the caller gives: without the elements that name this PC's
// adapters and ports, set in two bounces.
EOSSTS GivenFilter(OsMonitorFilterSet* a_pset, const char* a_szFilter) {
  char* szText = (char*)OSMEMALLOC(kGivenFilter, "givenfilter");
  if (!szText) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: OsMemAlloc failed...");
    return OS_STS_NOMEMORY;
  }
  COsString::SStrNcpy(szText, kGivenFilter, a_szFilter ? a_szFilter : "", kGivenFilter - 1);
  szText[kGivenFilter - 1] = 0;
  if (strstr(szText, "<ssidadhoc>true</ssidadhoc>")) {
    COsXml::ReplaceContent(szText, kGivenFilter, "<adapterindex>", "</adapterindex>", "");
  } else {
    for (const char* szName : s_aszLocalElements) {
      char szStart[64], szEnd[64];
      COsString::SStrPrintf(szStart, sizeof(szStart), "<%s>", szName);
      COsString::SStrPrintf(szEnd, sizeof(szEnd), "</%s>", szName);
      COsXml::ReplaceContent(szText, kGivenFilter, szStart, szEnd, "");
    }
  }
  EOSSTS eossts = OsMonitorFirstBounce(a_pset, "emptied", kSetWaitMs);
  if (eossts == OS_STS_SUCCESS) eossts = OsMonitorWriteFilter(a_pset, szText, false);
  if (eossts == OS_STS_SUCCESS) eossts = OsMonitorWaitPnpList(a_pset, "filled", kSetWaitMs);
  OSMEMFREE(szText);
  return eossts;
}

// After a failure: the filter the model had before, or none when it had none.
void RestorePrevious(OsMonitorFilterSet* a_pset) {
  const EOSSTS eossts =
      a_pset->blHadPrevious ? OsUsbServiceWriteFile(a_pset->szFilter, a_pset->szPrevious ? a_pset->szPrevious : "", true)
      : OsUsbServiceRemoveFile(a_pset->szFilter) ? OS_STS_SUCCESS
                                                  : OS_STS_FAIL;
  OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: the previous filter is back...<%s> %d", a_pset->szFilter,
        (int)eossts);
}

}  // namespace

EOSSTS OsMonitorWriteFilter(OsMonitorFilterSet* a_pset, const char* a_szText, bool a_blFlush) {
  if (!a_pset->blTouched) {
    // Only a filter of this user or root is one to bring back.
    char* szPrevious = OsUsbServiceReadTrusted(a_pset->szFilter, kSetLockReadMs);
    if (!szPrevious && OsUsbServiceHasFile(a_pset->szFilter)) {
      // What could not be read could not be brought back: leave it alone.
      OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: OsFileReadFile failed...<%s>", a_pset->szFilter);
      return OS_STS_FAIL;
    }
    a_pset->blHadPrevious = szPrevious != nullptr;
    a_pset->szPrevious = szPrevious;
    a_pset->blTouched = true;
  }
  return OsUsbServiceWriteFile(a_pset->szFilter, a_szText, a_blFlush);
}

EOSSTS OsMonitorWaitTrusted(const char* a_szPath, EOSMONITORWAIT a_eosmonitorwait, size_t a_sizetSize,
                            int a_iTimeoutMs, char** a_pszText) {
  if (a_pszText) *a_pszText = nullptr;
  for (int iWaited = 0;; iWaited += kSetPollMs) {
    size_t sizet = 0;
    char* sz = OsUsbServiceReadTrusted(a_szPath, kSetPollMs, &sizet);
    const bool blHolds = a_eosmonitorwait == OS_MONITORWAIT_EMPTIED ? !sz || sizet <= a_sizetSize
                         : a_eosmonitorwait == OS_MONITORWAIT_ABOVE ? sz && sizet > a_sizetSize
                                                                     : sz && sizet < a_sizetSize;
    if (blHolds) {
      if (a_pszText) *a_pszText = sz;
      else OSMEMFREE(sz);
      return OS_STS_SUCCESS;
    }
    OSMEMFREE(sz);
    if (iWaited >= a_iTimeoutMs) return OS_STS_FILENOTFOUND;
    COsTime::Sleep(kSetPollMs);
  }
}

EOSSTS OsMonitorWaitPnpList(OsMonitorFilterSet* a_pset, const char* a_szCondition, int a_iTimeoutMs) {
  const EOSMONITORWAIT eosmonitorwait = !strcmp(a_szCondition, "emptied")  ? OS_MONITORWAIT_EMPTIED
                                        : !strcmp(a_szCondition, "filled") ? OS_MONITORWAIT_ABOVE
                                                                           : OS_MONITORWAIT_BELOW;
  const EOSSTS eossts = OsMonitorWaitTrusted(a_pset->szPnpList, eosmonitorwait, kPnpListLimit, a_iTimeoutMs, nullptr);
  if (eossts != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: .pnp.list file never got updated...");
  return eossts;
}

EOSSTS OsMonitorFirstBounce(OsMonitorFilterSet* a_pset, const char* a_szCondition, int a_iTimeoutMs) {
  const EOSSTS eossts = OsMonitorWriteFilter(a_pset, kEmptyDeviceList, false);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: OsFileWriteFile failed...<%s>", a_pset->szFilter);
    return eossts;
  }
  return OsMonitorWaitPnpList(a_pset, a_szCondition, a_iTimeoutMs);
}

EOSSTS OsMonitorWritePairingId(OsMonitorFilterSet* a_pset, const char* a_szPairingId) {
  const EOSSTS eossts = OsUsbServiceWriteFile(a_pset->szPi, a_szPairingId, true);
  if (eossts == OS_STS_SUCCESS)
    OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: pairingid write...<%s> <%s>", a_pset->szPi, a_szPairingId);
  else
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: pairingid failed to write file...<%s> <%s>", a_pset->szPi,
          a_szPairingId);
  return eossts;
}

EOSSTS OsMonitorSecondBounce(OsMonitorFilterSet* a_pset) {
  char* szList = COsWebApi::CreateDeviceList(&a_pset->webapidata, a_pset->aosusbfind, a_pset->p->posdevicelistModels);
  if (!szList) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: CreateDeviceList failed...");
    return OS_STS_FAIL;
  }
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: bounce 2 of 2 (usb/net)...");
  EOSSTS eossts = OsMonitorWriteFilter(a_pset, szList, false);
  OSMEMFREE(szList);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: OsFileWriteFile failed...<%s>", a_pset->szFilter);
    return eossts;
  }
  eossts = OsMonitorWaitPnpList(a_pset, "filled", kSetWaitMs);
  if (eossts != OS_STS_SUCCESS) return eossts;
  OSMEMFREE(a_pset->szOut);
  a_pset->szOut = nullptr;
  a_pset->szOut = OsUsbServiceReadTrusted(a_pset->szPnpList, kSetLockReadMs);
  if (!a_pset->szOut) {
    a_pset->szOut = (char*)OSMEMALLOC(kEmptyOut, "filterout");
    if (!a_pset->szOut) return OS_STS_NOMEMORY;
    COsString::SStrCpy(a_pset->szOut, kEmptyOut, "<devicelist>\n</devicelist>");
  }
  return OS_STS_SUCCESS;
}

EOSSTS OsMonitorPairingStatus(OsMonitorFilterSet* a_pset, EOSSTS a_eossts) {
  if (!a_pset->blSingleUser || !strcmp(a_pset->szModel, g_szOsMonitorNetworkModelFolder)) {
    OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: skipping .pistatus check...<%s>", a_pset->szPiStatus);
    return a_eossts;
  }
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: looking for .pistatus <%s>", a_pset->szPiStatus);
  char* szStatus = nullptr;
  const EOSSTS eossts = OsMonitorWaitTrusted(a_pset->szPiStatus, OS_MONITORWAIT_ABOVE, 1, kSetWaitMs, &szStatus);
  if (eossts != OS_STS_SUCCESS || !szStatus) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: .pistatus couldn't read <%s> %d", a_pset->szPiStatus,
          (int)eossts);
    OSMEMFREE(szStatus);
    return a_eossts;
  }
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: .pistatus read %s: <%s>", a_pset->szPiStatus, szStatus);
  EOSSTS eosstsOut = a_eossts;
  if (!strcmp(szStatus, "busy")) eosstsOut = OS_STS_BUSY;
  if (!strcmp(szStatus, "notowner")) eosstsOut = OS_STS_USBHTTP_NOTOWNER;
  OSMEMFREE(szStatus);
  return eosstsOut;
}

EOSSTS COsMonitor::FilterSet(const char* a_szFilter, const char* a_szPairingId, const char* a_szQuick,
                             char** a_pszOut, const char* a_szDisplayImage, const char* a_szDisplayString) {
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: entered...");
  if (a_pszOut) *a_pszOut = nullptr;
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "m_p is null...");
    return OS_STS_FAIL;
  }
  OsMonitorFilterSet* pset = (OsMonitorFilterSet*)OSMEMALLOC(sizeof(OsMonitorFilterSet), "filterset");
  if (!pset) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: OsMemAlloc failed...");
    return OS_STS_NOMEMORY;
  }
  memset(pset, 0, sizeof(*pset));
  pset->p = m_p;
  pset->szPairingId = a_szPairingId ? a_szPairingId : "";
  pset->iTls = g_pfnOsMonitorTlsLevel();
  if (!Paths(pset)) {
    OSMEMFREE(pset);
    return OS_STS_FAIL;
  }
  OsUsbServiceWriteFile(pset->szPiFilterSet, "", false);
  EOSSTS eossts = OS_STS_SUCCESS;
  if ((!a_szFilter || !a_szFilter[0]) && !pset->szPairingId[0]) {
    RemoveModelFiles(pset);
  } else {
    DisplayFiles(pset, a_szDisplayImage, a_szDisplayString);
    if (!a_pszOut)
      eossts = GivenFilter(pset, a_szFilter);
    else if (pset->szPairingId[0])
      eossts = OsMonitorNetworkPairing(pset);
    else
      eossts = OsMonitorUsbPairing(pset, a_szQuick);
  }
  if (eossts != OS_STS_SUCCESS && pset->blTouched) RestorePrevious(pset);
  if (eossts == OS_STS_SUCCESS && a_pszOut) {
    *a_pszOut = pset->szOut;
    pset->szOut = nullptr;
  }
  OSMEMFREE(pset->szOut);
  OSMEMFREE(pset->szPrevious);
  OSMEMFREE(pset->aosusbfind);
  for (const char* sz : {pset->szPiFilterSet, pset->szPi, pset->szPiStatus}) OsUsbServiceRemoveFile(sz);
  OSMEMFREE(pset);
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: exit...%d", (int)eossts);
  return eossts;
}
