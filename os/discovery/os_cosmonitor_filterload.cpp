// os_cosmonitor_filterload.cpp: COsMonitor::FilterLoad, the service
// monitor's filter list built at start from every model's filter file: the
// legacy filters folder moved in once, the filter files of the installed
// models primed, stale filters of models that no longer use the service
// removed.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"
#include "os_cosstring.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusbhttp.h"
#include "os_cosusbprobe.h"
#include "os_filereplace.h"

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
  char szPattern[kPath];
  Join(szPattern, a_szSystem, {"*"});
  OsFileInfo info;
  memset(&info, 0, sizeof(info));
  if (!a_szSystem[0] || COsFile::FindFirst(szPattern, &info) != OS_STS_SUCCESS) return false;
  do {
    if (info.u32Type == OS_FILETYPE_FOLDER && !strchr(info.szName, '.') && a_fn(info.szName)) break;
  } while (COsFile::FindNext(&info) == OS_STS_SUCCESS);
  COsFile::FindClose(&info);
  return true;
}

// True when FILTERS holds a file other than "pcid.txt".
bool HoldsFilters(const char* a_szFilters) {
  bool blOther = false;
  char szPattern[kPath];
  Join(szPattern, a_szFilters, {"*"});
  OsFileInfo info;
  memset(&info, 0, sizeof(info));
  if (COsFile::FindFirst(szPattern, &info) == OS_STS_SUCCESS) {
    do {
      if (info.u32Type == OS_FILETYPE_FILE && strcmp(info.szName, "pcid.txt")) blOther = true;
    } while (!blOther && COsFile::FindNext(&info) == OS_STS_SUCCESS);
    COsFile::FindClose(&info);
  }
  return blOther;
}

// True when both paths name one folder (a shared root configured as the
// legacy one too, or a link to it): moving it into itself would delete it.
bool SameFolder(const char* a_szA, const char* a_szB) {
  char szA[PATH_MAX], szB[PATH_MAX];
  if (!realpath(a_szA, szA) || !realpath(a_szB, szB)) return !strcmp(a_szA, a_szB);
  return !strcmp(szA, szB);
}

// The legacy filters folder moved into FILTERS (once, while FILTERS holds
// nothing of its own); this PC's identity stays the one FILTERS had. The
// whole tree is copied: what is deleted afterwards was all copied.
void MoveLegacy(const char* a_szFilters, const char* a_szLegacy) {
  if (!COsCfg::UseUsersFolder(false) || !a_szLegacy[0] || !COsFile::Exists(a_szLegacy) || HoldsFilters(a_szFilters) ||
      COsCfg::PcIsServerSystem() || SameFolder(a_szFilters, a_szLegacy))
    return;
  OSLOG(OS_LOG_DEBUG,
        "usbpnp>>> COsMonitor::FilterLoad: copying legacy filter folder to the user's filters folder...");
  char szPcid[kPath];
  Join(szPcid, a_szFilters, {"pcid.txt"});
  // Only an identity of root or this user is kept.
  char* szPcidText = OsUsbServiceReadTrusted(szPcid, 1000);
  const EOSSTS eossts = COsFile::CopyDirectory(a_szLegacy, a_szFilters, true, nullptr, nullptr);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: copy failed...%d", (int)eossts);
    OSMEMFREE(szPcidText);
    return;
  }
  // Replaced whole: no reader sees a cut identity.
  if (szPcidText) OsUsbServiceWriteFile(szPcid, szPcidText, true);
  OSMEMFREE(szPcidText);
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: deleting the legacy filters folder...");
  COsFile::Delete(a_szLegacy, OS_FILETYPE_FOLDER, 1, false);
  // The sibling folders: avatars move along, lists and ping go.
  char szLegacyRoot[kPath], szRoot[kPath];
  COsString::SStrCpy(szLegacyRoot, sizeof(szLegacyRoot), a_szLegacy);
  COsString::SStrCpy(szRoot, sizeof(szRoot), a_szFilters);
  char* pLegacy = strrchr(szLegacyRoot, '/');
  char* pRoot = strrchr(szRoot, '/');
  if (!pLegacy || !pRoot || strcmp(pLegacy, "/filters") || strcmp(pRoot, "/filters")) return;
  *pLegacy = *pRoot = 0;
  char szFrom[kPath], szTo[kPath];
  Join(szFrom, szLegacyRoot, {"avatars"});
  Join(szTo, szRoot, {"avatars"});
  if (COsFile::Exists(szFrom)) {
    COsFile::Create(szTo, nullptr);
    if (COsFile::CopyDirectory(szFrom, szTo, true, nullptr, nullptr) == OS_STS_SUCCESS)
      COsFile::Delete(szFrom, OS_FILETYPE_FOLDER, 1, false);
  }
  for (const char* sz : {"lists", "ping"}) {
    Join(szFrom, szLegacyRoot, {sz});
    if (COsFile::Exists(szFrom)) COsFile::Delete(szFrom, OS_FILETYPE_FOLDER, 1, false);
  }
}

// Every installed model whose device-event library's configuration says it
// uses the scanner service gets its filter file primed.
void PrimeFilters(const char* a_szFilters, const char* a_szSystem) {
  if (COsUsb::IsInstallerRunning(kInstallerKinds, nullptr)) return;
  ForEachModel(a_szSystem, [&](const char* a_szModel) {
    char szLibrary[kPath];
    ModelLibrary(szLibrary, a_szSystem, a_szModel, "deviceevent");
    if (!COsFile::Exists(szLibrary)) return false;
    char* szConfig = COsUsb::DeviceConfig(szLibrary, false);
    if (szConfig && strstr(szConfig, "<zpscannerservice>true</zpscannerservice>")) {
      char szName[kModelName + 16], szFilter[kPath];
      COsString::SStrPrintf(szName, sizeof(szName), "%s.filter", a_szModel);
      Join(szFilter, a_szFilters, {szName});
      COsUsbHttp::PrimeFilterFile(false, szFilter, szConfig);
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

void RemoveStale(const char* a_szFilters, const char* a_szModel) {
  char szName[kModelName + 8], szPattern[kPath];
  COsString::SStrPrintf(szName, sizeof(szName), "%s.*", a_szModel);
  Join(szPattern, a_szFilters, {szName});
  OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitor::FilterLoad: Removing a stale filter (and related files)...<%s>",
        szPattern);
  COsFile::Delete(szPattern, OS_FILETYPE_FILE, 0, true);
}

// One filter file of the scan: loaded into the filter list, left alone
// (the model's ForceProbe is 0) or removed as stale. True when loaded.
bool LoadModelFilter(COsMonitor* a_posmonitor, COsFile* a_posfile, const char* a_szSystem, const char* a_szFilters,
                     const char* a_szModel, const char* a_szFilterPath) {
  if (!COsUsbProbe::GetForceProbe(a_szModel)) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> zpscannerservice is ignoring this scanner: ForceProbe=0 in <%s>", a_szModel);
    return false;
  }
  char szLibrary[kPath];
  ModelLibrary(szLibrary, a_szSystem, a_szModel, "device");
  if (!COsDeviceList::IsZpScannerServiceSupported(szLibrary, nullptr, nullptr, nullptr)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitor::FilterLoad: Open failed...<%s>", szLibrary);
    RemoveStale(a_szFilters, a_szModel);
    return false;
  }
  OsServicesSetArguments(nullptr, a_szModel, nullptr, nullptr, nullptr, false, false);
  const bool blLoaded = LoadDeviceLibrary(a_posfile, szLibrary);
  if (blLoaded) {
    char szName[kModelName + 16];
    COsString::SStrPrintf(szName, sizeof(szName), "%s.pnp.list", a_szModel);
    OsUsbServiceWriteList(szName, "", false);
  }
  a_posfile->SharedLibraryFree();
  if (!blLoaded) {
    RemoveStale(a_szFilters, a_szModel);
    return false;
  }
  // The service serves only a filter nobody else could have written.
  char* szText = OsUsbServiceReadTrusted(a_szFilterPath, kLoadLockReadMs);
  if (!szText) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitor::FilterLoad: OsFileReadFile failed: <%s>", a_szFilterPath);
    return false;
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: filter added: <%s> <%s>", a_szFilterPath, szText);
  a_posmonitor->FilterAdd(szText);
  OSMEMFREE(szText);
  return true;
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
    MoveLegacy(szFilters, m_p->szFiltersFolderLegacy);
    PrimeFilters(szFilters, szSystem);
    char szPattern[kPath];
    Join(szPattern, szFilters, {"*.filter"});
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: path=%s", szPattern);
    if (!a_blSkipStale) {
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: begin scanning for stale filter data...");
      OsFileInfo info;
      memset(&info, 0, sizeof(info));
      if (COsFile::FindFirst(szPattern, &info) == OS_STS_SUCCESS) {
        do {
          OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: file=%s", info.szFullPath);
          char szModel[kModelName];
          COsString::SStrNcpy(szModel, sizeof(szModel), info.szName, sizeof(szModel) - 1);
          szModel[sizeof(szModel) - 1] = 0;
          if (char* pDot = strchr(szModel, '.')) *pDot = 0;
          if (LoadModelFilter(this, posfile, szSystem, szFilters, szModel, info.szFullPath)) blLoaded = true;
        } while (COsFile::FindNext(&info) == OS_STS_SUCCESS);
        COsFile::FindClose(&info);
      }
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: done scanning for stale filter data...");
    }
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
