// dev_cdevdevice_library.cpp: loading and unloading the device libraries.
// A library comes only from SystemDirectory/<model folder>/lib and only by a
// bare file name: neither the DEVICEDLL setting nor a model folder can lead
// the load anywhere else.
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice_state.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"

// Binds a device library to its slot and takes it out again. Load finds the model folder, builds a
// checked path, loads the file with one fallback name, and stores the library's entry function in
// the slot. That stored pointer is what ScannerEntry calls and what other code tests to see
// whether a library is bound. Unload goes the other way: it ends the session and the interface
// while the library can still be called, then clears the pointer, and frees the library last.
constexpr size_t DEV_PATHSIZE = 512;

// A single path component: not empty, no separator, not "." or "..".
static bool IsBareName(const char* a_szName) {
  // Null must be ruled out before strchr reads the name. "device" passes; "a/b" and ".." do not.
  if (!a_szName || !a_szName[0]) return false;
  if (strchr(a_szName, '/') || strchr(a_szName, '\\')) return false;
  return strcmp(a_szName, ".") != 0 && strcmp(a_szName, "..") != 0;
}

// "/x/lib" gives "lib" and a path without a slash comes back whole. A trailing slash would give an
// empty string, so the caller strips it first.
static const char* LastComponent(const char* a_szPath) {
  const char* sz = strrchr(a_szPath, '/');
  return sz ? sz + 1 : a_szPath;
}

// The scanner's model folder. ModelDirectoryReal is the name of the folder
// that holds driver.so; when that is the model's "lib" folder, the model
// folder is the one above it.
static bool ScannerModelFolder(char* a_szModel, size_t a_sizetModel) {
  // Without a configuration the model stays empty and the function still returns true;
  // BuildLibraryPath then refuses the empty name.
  const char* szReal = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL) : "";
  COsString::SStrCpy(a_szModel, a_sizetModel, szReal ? szReal : "");
  if (strcmp(a_szModel, "lib") != 0) return true;
  char szHome[DEV_PATHSIZE];
  COsFile::PathSet(szHome, sizeof(szHome), g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY));
  COsFile::PathRemoveTrailingSlash(szHome);
  // With a home directory of "/x/m1/lib/", the slash is stripped, "lib" is matched and cut off,
  // and "m1" becomes the model. A home that does not end in "lib" gives no model folder.
  if (strcmp(LastComponent(szHome), "lib") != 0) return false;
  char* szSlash = strrchr(szHome, '/');
  if (!szSlash) return false;
  *szSlash = '\0';
  COsString::SStrCpy(a_szModel, a_sizetModel, LastComponent(szHome));
  return true;
}

// SystemDirectory/model/lib/name, or false (logged) when a part is not a bare name.
static bool BuildLibraryPath(char* a_szPath, const char* a_szModel, const char* a_szName) {
  // Emptied before any check, so a caller can still log the path after a refusal.
  a_szPath[0] = '\0';
  if (!IsBareName(a_szModel) || !IsBareName(a_szName)) {
    OSLOG(OS_LOG_ERROR, "Refused device library <%s> in model folder <%s>: not a bare name", a_szName ? a_szName : "",
          a_szModel ? a_szModel : "");
    return false;
  }
  const char* szSystem = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY) : nullptr;
  if (!szSystem || szSystem[0] != '/') {
    OSLOG(OS_LOG_ERROR, "SystemDirectory is not an absolute path...<%s>", szSystem ? szSystem : "");
    return false;
  }
  COsFile::PathSet(a_szPath, DEV_PATHSIZE, szSystem);
  COsFile::PathAppend(a_szPath, DEV_PATHSIZE, a_szModel);
  COsFile::PathAppend(a_szPath, DEV_PATHSIZE, "lib");
  COsFile::PathAppend(a_szPath, DEV_PATHSIZE, a_szName);
  return a_szPath[0] != '\0';
}

EDEVSTS CDevDevice::Load(EDBID_FIRMWARE a_edbidfirmware, bool a_blCheckLoaded) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::Load()");
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  char szModel[DEV_PATHSIZE] = "";
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF) {
    if (!ScannerModelFolder(szModel, sizeof(szModel))) {
      OSLOG(OS_LOG_ERROR, "No model folder above the driver's lib folder...");
      return DEV_STS_FAIL;
    }
  } else if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED) {
    const char* sz = DevDeviceAccess::ConfigText(m_p->pdatabase, "modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
    if (!sz || !sz[0]) {
      OSLOG(OS_LOG_DEBUG, "No firmware flatbed to load");
      return DEV_STS_FAIL;
    }
    COsString::SStrCpy(szModel, sizeof(szModel), sz);
  } else {
    OSLOG(OS_LOG_ASSERT, "Unrecognize a_edbidfirmware %d...", (int)a_edbidfirmware);
    return DEV_STS_FAIL;
  }
  // The branches above let only the scanner and flatbed values through, so the value is a usable
  // slot index here.
  COsFile* posfile = m_p->aposfile[a_edbidfirmware];
  if (!posfile) return DEV_STS_FAIL;
  if (posfile->SharedLibraryInUse()) {
    OSLOG(OS_LOG_ASSERT, "The library is already in use...");
    return DEV_STS_SUCCESS;
  }
  char szName[256];
  const char* szDll = m_p->pdatabase->GetCurrentStringFromId(DB_ID_DEVICEDLL);
  COsString::SStrCpy(szName, sizeof(szName), szDll && szDll[0] ? szDll : "device");
  char szPath[DEV_PATHSIZE];
  if (!BuildLibraryPath(szPath, szModel, szName)) return DEV_STS_FAIL;
  // Applies to the flatbed only, when the caller asks for it. A load that succeeds in this mode is
  // taken as proof that the process already has the library, and the handle it took is given back
  // at once.
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED && a_blCheckLoaded &&
      posfile->SharedLibraryLoad(szPath, OS_FILEOPEN_EXISTING, nullptr, 0) == OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Flatbed library has already been loaded into this process...<%s>", szPath);
    posfile->SharedLibraryFree();
    return (EDEVSTS)3;
  }
  if (posfile->SharedLibraryLoad(szPath, OS_FILEOPEN_CREATE, nullptr, 0) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "LoadLibrary <%s>, could not find or load DLL file...", szPath);
    // The suffix goes on the bare name and the path is built anew, so "device" becomes "devicewia"
    // and passes the same checks.
    COsString::SStrCat(szName, sizeof(szName), "wia");
    if (!BuildLibraryPath(szPath, szModel, szName) ||
        posfile->SharedLibraryLoad(szPath, OS_FILEOPEN_CREATE, nullptr, 0) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "WIA LoadLibrary <%s>, could not find or load DLL file...", szPath);
      return DEV_STS_FAIL;
    }
  }
  PFNSCANNERENTRY pfn =
      (PFNSCANNERENTRY)posfile->SharedLibraryGetProc("ScannerEntry", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE);
  if (!pfn) {
    OSLOG(OS_LOG_ERROR, "Unabled to load the scannerentry for the <%s> library", szPath);
    // A library left loaded without an entry function would make the next Load stop at the in-use
    // test and report success.
    posfile->SharedLibraryFree();
    return DEV_STS_FAIL;
  }
  // Stored last, so other threads see either null or a function whose library is fully loaded.
  m_p->apfnscannerentry[a_edbidfirmware].store(pfn);
  return DEV_STS_SUCCESS;
}

void CDevDevice::Unload(EDBID_FIRMWARE a_edbidfirmware, CDevData* a_pdevdata) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::Unload()");
  if (!m_p || !m_p->blValid) return;
  SessionEnd(a_edbidfirmware, a_pdevdata);
  InterfaceClose(a_edbidfirmware);
  for (int i = 1; i <= 2; i++) {
    // The value is read as a bit mask: 1 selects the scanner, 2 the flatbed, and 3 would select
    // both. A slot with no entry function is passed over, so nothing is freed twice.
    if (!((int)a_edbidfirmware & i) || !m_p->apfnscannerentry[i].load()) continue;
    // Cleared before the library is freed, so a later ScannerEntry returns null instead of jumping
    // into code that is gone.
    m_p->apfnscannerentry[i].store(nullptr);
    // The library may be calling back on a thread of its own: those calls
    // must be over before its code goes.
    if (GetFirmware() == DB_ID_FIRMWARE_ENUM_NONE) DevRegistryRemove(this);
    m_p->aposfile[i]->SharedLibraryFree();
  }
}
