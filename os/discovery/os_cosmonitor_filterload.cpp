// os_cosmonitor_filterload.cpp: COsMonitor::FilterLoad, the service
// monitor's filter list built at start from every model's filter file: the
// legacy filters folder moved in once, the filter files of the installed
// models primed, stale filters of models that no longer use the service
// removed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_paths.h"
#include "os_cosusbhttp.h"
#include "os_cosusbprobe.h"
#include "os_fs.h"

namespace {

constexpr size_t kPath = 1024;
constexpr int kLoadLockReadMs = 10000;
constexpr int kInstallerKinds = 3;
constexpr size_t kModelName = 64;

const char kStatusSuccess[] = "\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n";
const char kStatusNotConfigured[] = "\t<reportstatus>\n\t\t<status>notconfigured</status>\n\t</reportstatus>\n";
const char kStatusUninstall[] = "\t<reportstatus>\n\t\t<status>uninstall</status>\n\t</reportstatus>\n";

void Join(char* a_szPath, const char* a_szFolder, std::initializer_list<const char*> a_names) {
  COsString::SStrCpy(a_szPath, kPath, a_szFolder);
  for (const char* sz : a_names) COsFile::PathAppend(a_szPath, kPath, sz);
}

// SYSTEM/<model>/lib/<library> with the platform's suffix.
void ModelLibrary(char* a_szPath, const char* a_szSystem, const char* a_szModel, const char* a_szLibrary) {
  Join(a_szPath, a_szSystem, {a_szModel, "lib", a_szLibrary});
  COsFile::PathAppendDll(a_szPath, kPath);
}

// Calls a_fn with each model folder of SYSTEM (folders without a '.');
// stops when it answers true. False when SYSTEM cannot be listed.
template <typename F>
bool ForEachModel(const char* a_szSystem, F a_fn) {
  std::vector<std::string> vstrModels;
  if (!OsUsbListFolders(a_szSystem, &vstrModels)) return false;
  for (const std::string& strModel : vstrModels)
    if (!strchr(strModel.c_str(), '.') && a_fn(strModel.c_str())) break;
  return true;
}

// Every installed model whose device-event library's configuration says it
// uses the scanner service gets its filter file primed.
void PrimeFilters(const char* a_szFilters, const char* a_szSystem) {
  if (COsUsb::IsInstallerRunning(kInstallerKinds, nullptr)) return;
  ForEachModel(a_szSystem, [&](const char* a_szModel) {
    char szLibrary[kPath];
    ModelLibrary(szLibrary, a_szSystem, a_szModel, "deviceevent");
    // A model without the library has no configuration (nothing primed).
    char* szConfig = COsUsb::DeviceConfig(szLibrary, false);
    if (szConfig && strstr(szConfig, "<zpscannerservice>true</zpscannerservice>")) {
      char szName[kModelName + 16], szFilter[kPath];
      // (a name that does not fit is left alone: cut, it names another file)
      if (COsString::SStrPrintf(szName, sizeof(szName), "%s.filter", a_szModel) >= 0) {
        Join(szFilter, a_szFilters, {szName});
        COsUsbHttp::PrimeFilterFile(false, szFilter, szConfig);
      }
    }
    OSMEMFREE(szConfig);
    return false;
  });
}

// Loads the model's device library; true when it has "DeviceEvent" (the
// library stays loaded in a_posfile).
bool LoadDeviceLibrary(COsFile* a_posfile, const char* a_szLibrary) {
  return a_posfile->SharedLibraryLoad(a_szLibrary, OS_FILEOPEN_CREATE, nullptr, 1) == OS_STS_SUCCESS &&
         a_posfile->SharedLibraryGetProc("DeviceEvent", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE);
}

// The model's files ("<model>.*") removed through the held filters folder.
void RemoveStale(int a_iFilters, const char* a_szFilters, const char* a_szModel) {
  char szPattern[kModelName + 8];
  if (COsString::SStrPrintf(szPattern, sizeof(szPattern), "%s.*", a_szModel) < 0) return;  // cut: other files
  OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitor::FilterLoad: Removing a stale filter (and related files)...<%s/%s>",
        a_szFilters, szPattern);
  OsUsbServiceRemoveMatching(a_iFilters, szPattern);
}

// One filter file of the scan: loaded into the filter list, left alone
// (the model's ForceProbe is 0) or removed as stale. True when loaded.
bool LoadModelFilter(COsMonitor* a_posmonitor, COsFile* a_posfile, const char* a_szSystem, int a_iFilters,
                     const char* a_szFilters, const char* a_szModel, const char* a_szFilterName) {
  if (!COsUsbProbe::GetForceProbe(a_szModel)) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> zpscannerservice is ignoring this scanner: ForceProbe=0 in <%s>", a_szModel);
    return false;
  }
  char szLibrary[kPath];
  ModelLibrary(szLibrary, a_szSystem, a_szModel, "device");
  if (!COsDeviceList::IsZpScannerServiceSupported(szLibrary, nullptr, nullptr, nullptr)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitor::FilterLoad: Open failed...<%s>", szLibrary);
    RemoveStale(a_iFilters, a_szFilters, a_szModel);
    return false;
  }
  OsServicesSetArguments(nullptr, a_szModel, nullptr, nullptr, nullptr, false, false);
  const bool blLoaded = LoadDeviceLibrary(a_posfile, szLibrary);
  if (blLoaded) {
    char szName[kModelName + 16];
    if (COsString::SStrPrintf(szName, sizeof(szName), "%s.pnp.list", a_szModel) >= 0)
      OsUsbServiceWriteList(szName, "", false);
  }
  a_posfile->SharedLibraryFree();
  if (!blLoaded) {
    RemoveStale(a_iFilters, a_szFilters, a_szModel);
    return false;
  }
  // The service serves only a filter nobody else could have written.
  char* szText = OsUsbServiceReadTrustedAt(a_iFilters, a_szFilterName, kLoadLockReadMs);
  if (!szText) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitor::FilterLoad: OsFileReadFile failed: <%s/%s>", a_szFilters,
          a_szFilterName);
    return false;
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: filter added: <%s/%s> <%s>", a_szFilters, a_szFilterName,
        szText);
  a_posmonitor->FilterAdd(szText);
  OSMEMFREE(szText);
  return true;
}

// Each "*.filter" of the filters folder (held through the chain of trust,
// everything read and removed through it): loaded, left or removed as
// stale. True when one was loaded.
bool LoadFilters(COsMonitor* a_posmonitor, COsFile* a_posfile, const char* a_szSystem, const char* a_szFilters) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: path=%s/*.filter", a_szFilters);
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: begin scanning for stale filter data...");
  const int iFilters = OsUsbServiceFolderHold(OS_USBSERVICEFOLDER_FILTERS, true);
  std::vector<OsFsEntry> vec;
  OsUsbServiceListAt(iFilters, &vec);
  bool blLoaded = false;
  for (const OsFsEntry& entry : vec) {
    const char* szEntry = entry.strName.c_str();
    if (COsString::StrWildCmp("*.filter", szEntry) != 0) continue;
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: file=%s/%s", a_szFilters, szEntry);
    char szModel[kModelName];
    COsString::SStrNcpy(szModel, sizeof(szModel), szEntry, sizeof(szModel) - 1);
    szModel[sizeof(szModel) - 1] = 0;
    if (char* pDot = strchr(szModel, '.')) *pDot = 0;
    if (LoadModelFilter(a_posmonitor, a_posfile, a_szSystem, iFilters, a_szFilters, szModel, szEntry))
      blLoaded = true;
  }
  if (iFilters >= 0) close(iFilters);
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: done scanning for stale filter data...");
  return blLoaded;
}

}  // namespace

bool COsMonitor::FilterLoad(bool a_blSkipStale, char* a_szStatus, uint64_t a_u64Status) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: enter...");
  if (!m_p) return false;
  COsFile* posfile = OSMEMNEW(COsFile);
  if (!posfile) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitor::FilterLoad: exit OsMemNew failed...");
    return false;
  }
  if (m_p->posdevicelistFilter) m_p->posdevicelistFilter->LinkRemoveAll();
  COsDeviceList::UpdateFile("*.pnp.list", nullptr, nullptr, nullptr, nullptr, false, false, __FILE__, __LINE__);
  char szSystem[kPath];
  OsUsbCfgCopy(OS_CFGTAG_SYSTEMDIRECTORY, szSystem, sizeof(szSystem));
  const char* szFilters = m_p->szFiltersFolder;
  bool blLoaded = false;
  // Without an absolute filters folder (QVM_MONITORFOLDER) no filter file is
  // read, written or deleted: the names would be relative to wherever the
  // service runs.
  if (szFilters[0] != '/') {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitor::FilterLoad: no filters folder...<%s>", szFilters);
  } else {
    char szShared[kPath], szLegacy[kPath];
    OsUsbCfgCopy(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, szShared, sizeof(szShared));
    OsUsbCfgCopy(OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, szLegacy, sizeof(szLegacy));
    OsMonitorMoveLegacyFilters(szShared, szLegacy);
    PrimeFilters(szFilters, szSystem);
    if (!a_blSkipStale) blLoaded = LoadFilters(this, posfile, szSystem, szFilters);
  }
  const char* szStatus = kStatusSuccess;
  bool blAnswer = blLoaded;
  if (!blLoaded) {
    bool blUses = false;
    const bool blListed = ForEachModel(szSystem, [&](const char* a_szModel) {
      char szLibrary[kPath];
      ModelLibrary(szLibrary, szSystem, a_szModel, "device");
      if (!LoadDeviceLibrary(posfile, szLibrary)) {
        posfile->SharedLibraryFree();
        return false;
      }
      posfile->SharedLibraryFree();
      blUses = COsDeviceList::IsZpScannerServiceSupported(szLibrary, nullptr, nullptr, nullptr);
      if (!blUses)
        OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: Device DLL doesn't use zpscannerservice...<%s>",
              szLibrary);
      return blUses;
    });
    blAnswer = blListed && blUses;
    szStatus = blAnswer ? kStatusNotConfigured : kStatusUninstall;
  }
  if (a_szStatus && a_u64Status) {
    COsString::SStrCpy(a_szStatus, (size_t)a_u64Status, szStatus);
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: <%s>", a_szStatus);
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: exit...");
  OSMEMDELETE(posfile);
  return blAnswer;
}
