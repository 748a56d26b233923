// os_coscfg_load.cpp: building the store: construction and the load
// sequence that sets the defaults, reads the const.ini files and publishes
// the computed folders, files and program identity.
#include "os_copycut.h"
#include "os_coscfg.h"
#include "os_coscfg_impl.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosmem.h"
#include "os_fs.h"

// Builds the configuration store and brings it to a usable state. The constructor creates the
// private state, publishes the store through g_poscfg, stores the starting texts and runs the
// load. COsCfgImpl::Load works out brand and folders into members, clears the key table, writes
// the defaults, reads the const.ini files and then writes the computed values over them. That
// order is what decides whether a default, a file or a computed value is seen in the end. The last
// steps identify the running program and start the pruning of log folders.
char s_szScanBridgeVersion[32];

namespace {

long ToNumber(const char* a_szText) {
  // Base 0 also accepts other notations: "0x10" is 16 and "010" is 8. A null or empty text gives
  // 0.
  return strtol(a_szText ? a_szText : "", COsCfg::GetThrowAwayPointer(), 0);
}

// The file name part of a path (the whole text without '/').
const char* FileNameOf(const char* a_szPath) {
  // The result points into a_szPath and lives only as long as that text. A path that ends in '/'
  // gives an empty name.
  const char* sz = strrchr(a_szPath, '/');
  return sz ? sz + 1 : a_szPath;
}

const char s_szEmptyValue[] = "";

}  // namespace

// A constructor cannot report failure: when the private state cannot be created, m_poscfgimpl
// stays null and the object exists without a store. The status of the load is not passed on
// either.
COsCfg::COsCfg(const char* a_szUniqueName, EOSCFGENTITY a_eoscfgentity, const char* a_szArguments,
               const OsCfgVersion* a_poscfgversion, bool a_blForceSetAccess, const char* a_szApplication)
    : m_poscfgimpl(nullptr) {
  // The store is published once its private state exists: creating that
  // state logs, and the first log line writes the banner, which reads the
  // store through g_poscfg.
  m_poscfgimpl = COsCfgImpl::Create(a_eoscfgentity, a_szUniqueName);
  // Code run while the store loads (folders, log setup) already finds it.
  g_poscfg = this;
  if (!m_poscfgimpl) {
    OSLOGCFG(OS_LOG_ASSERT, "%s", OSLOGTXT_ALLOC_FAILED);
    return;
  }
  COsCfgImpl* p = m_poscfgimpl;
  p->m_blForceSetAccess = a_blForceSetAccess;
  // Stored before the load, which looks up the executable of the process only when this text is
  // empty.
  OsCopyCut(p->m_szApplication, sizeof(p->m_szApplication), a_szApplication);

  if (a_poscfgversion) {
    OsCopyCut(p->m_oscfgversion.szMajor, sizeof(p->m_oscfgversion.szMajor), a_poscfgversion->szMajor);
    OsCopyCut(p->m_oscfgversion.szMinor, sizeof(p->m_oscfgversion.szMinor), a_poscfgversion->szMinor);
    OsCopyCut(p->m_oscfgversion.szPatch, sizeof(p->m_oscfgversion.szPatch), a_poscfgversion->szPatch);
    OsCopyCut(p->m_oscfgversion.szBuild, sizeof(p->m_oscfgversion.szBuild), a_poscfgversion->szBuild);
    OsCopyCut(p->m_oscfgversion.szDay, sizeof(p->m_oscfgversion.szDay), a_poscfgversion->szDay);
    OsCopyCut(p->m_oscfgversion.szMonth, sizeof(p->m_oscfgversion.szMonth), a_poscfgversion->szMonth);
    OsCopyCut(p->m_oscfgversion.szYear, sizeof(p->m_oscfgversion.szYear), a_poscfgversion->szYear);
  }

  // The caller's own key table arrives as three addresses in hexadecimal.
  if (a_szArguments && *a_szArguments) {
    static const char* const aszTag[3] = {"<cfgsectionptr>", "<cfgtagptr>", "<cfgdataptr>"};
    // A tag that does not occur leaves its address at 0, and the table is then not set at all: the
    // three parts are only useful together. The addresses have a meaning only inside this process.
    uintptr_t auAddress[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) {
      const char* sz = strstr(a_szArguments, aszTag[i]);
      if (sz) auAddress[i] = COsString::StrToFastHexIntPtr(sz + strlen(aszTag[i]));
    }
    if (auAddress[0] && auAddress[1] && auAddress[2])
      p->SetLocalTable(reinterpret_cast<const OsCfgLookup*>(auAddress[0]),
                       reinterpret_cast<const OsCfgLookup*>(auAddress[1]),
                       reinterpret_cast<const char**>(auAddress[2]));
  }

  // These texts go into members, not into the key table, because Load clears that table and then
  // copies them into the main section. They must therefore be set before Load runs.
  OsCopyCut(p->m_szLogDebug, sizeof(p->m_szLogDebug), "0");
  p->m_szLogFilter[0] = 0;
  OsCopyCut(p->m_szDebugDisplayLength, sizeof(p->m_szDebugDisplayLength), "512");
  OsCopyCut(p->m_szForceSocketMonitorTimeout, sizeof(p->m_szForceSocketMonitorTimeout), "10");
  OsCopyCut(p->m_szForceUsbMonitorTimeout, sizeof(p->m_szForceUsbMonitorTimeout), "10");
  OsCopyCut(p->m_szUiTimeout, sizeof(p->m_szUiTimeout), "0");

  Load();
  // Loading looks for files that may not exist, which can leave errno set; callers should not take
  // that for an error of their own.
  errno = 0;
}

EOSSTS COsCfg::Load() {
  // Covers the case where the constructor could not create the private state.
  if (OsLogStateMissing(m_poscfgimpl, OS_LOG_ASSERT, "os_coscfg", __LINE__, nullptr)) return OS_STS_FAIL;
  return m_poscfgimpl->Load();
}

// Chooses the user name in one of three ways: a service without a given name reads it from a file,
// a service with s_szInterfaceOpenUsername uses that, and any other process takes its own user.
void COsCfgImpl::SetUser(char* a_szFolder) {
  if (COsCfg::IsService(true) && !s_szInterfaceOpenUsername[0]) {
    // A service has no login of its own: the last interactive user is kept
    // in a file by the service.
    m_szUsername[0] = 0;
    // Its folder is held by the chain of trust; a link or anything but a
    // regular file at the name is not read.
    const int iDir = a_szFolder && a_szFolder[0] ? OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0) : -1;
    // A folder that could not be opened skips this step, and the user name then stays empty.
    const int fd = iDir >= 0 ? OsFsOpenAt(iDir, "lastuser.txt", O_RDONLY, 0) : -1;
    // The open file does not depend on the folder's descriptor, so that one can be closed at once.
    if (iDir >= 0) close(iDir);
    if (fd >= 0) {
      // One byte is kept back for the terminator. A failed read gives -1, which the next line
      // turns into an empty name.
      ssize_t n = read(fd, m_szUsername, sizeof(m_szUsername) - 1);
      m_szUsername[n > 0 ? n : 0] = 0;
      close(fd);
      // The name ends at the file's first line end.
      m_szUsername[strcspn(m_szUsername, "\r\n")] = 0;
    }
  } else if (COsCfg::IsService(true)) {
    OsCopyCut(m_szUsername, sizeof(m_szUsername), s_szInterfaceOpenUsername);
  } else {
    OsCopyCut(m_szUsername, sizeof(m_szUsername), COsCfg::GetUsername(nullptr));
  }
}

// ---------------------------------------------------------------------------
// The load sequence.
// ---------------------------------------------------------------------------

namespace {

void SetDefaults(COsCfgImpl* a_p, unsigned int a_uSection, const OsCfgDefault* a_poscfgdefault) {
  // The table ends at the first entry whose text is null, so a default that is meant to be empty
  // needs an empty text, not null.
  for (const OsCfgDefault* p = a_poscfgdefault; p->szText; p++) a_p->Set(a_uSection, p->uTag, p->szText);
}

// Folder keys that always show the computed folders; a file cannot change
// them (the desktop is copied back from a file value first).
const struct {
  unsigned int uTag;
  // The offset is added to the object's address and the result is read as text. The members listed
  // must therefore be character arrays inside the object; a pointer member would be read as
  // garbage. That is why m_szLibraryName, which can be null, is set separately in Load.
  size_t sizetOffset;
} s_aoscfgfolderkeys[] = {
    {OS_CFGTAG_LOGDIRECTORY, offsetof(COsCfgImpl, m_szLogDirectory)},
    {OS_CFGTAG_HOMEDIRECTORY, offsetof(COsCfgImpl, m_szHomeDirectory)},
    {OS_CFGTAG_HOMENAME, offsetof(COsCfgImpl, m_szProgramFileName)},
    {OS_CFGTAG_ROOTCOMMONDIRECTORY, offsetof(COsCfgImpl, m_szRootCommonDirectory)},
    {OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, offsetof(COsCfgImpl, m_szSharedRootCommonDirectory)},
    {OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, offsetof(COsCfgImpl, m_szLegacyRootCommonDirectory)},
    {OS_CFGTAG_ROOTCOMMONDIRECTORYUSER, offsetof(COsCfgImpl, m_szUserRootCommonDirectory)},
    {OS_CFGTAG_COMMONDIRECTORY, offsetof(COsCfgImpl, m_szCommonDirectory)},
    {OS_CFGTAG_USERDIRECTORY, offsetof(COsCfgImpl, m_szUserDirectory)},
    {OS_CFGTAG_DRIVERDIRECTORY, offsetof(COsCfgImpl, m_szDriverDirectory)},
    {OS_CFGTAG_DEVICEDIRECTORYSHARED, offsetof(COsCfgImpl, m_szSharedDeviceDirectory)},
    {OS_CFGTAG_DEVICEDIRECTORYLEGACY, offsetof(COsCfgImpl, m_szLegacyDeviceDirectory)},
    {OS_CFGTAG_ROOTPATH, offsetof(COsCfgImpl, m_szRootWriteableDirectory)},
    {OS_CFGTAG_ROOTPATHSHARED, offsetof(COsCfgImpl, m_szSharedRootWriteableDirectory)},
    {OS_CFGTAG_ROOTPATHLEGACY, offsetof(COsCfgImpl, m_szLegacyRootWriteableDirectory)},
    {OS_CFGTAG_ROOTPATHUSER, offsetof(COsCfgImpl, m_szUserRootWriteableDirectory)},
    {OS_CFGTAG_ROOTMODELDIRECTORY, offsetof(COsCfgImpl, m_szRootModelDirectory)},
    {OS_CFGTAG_ROOTMODELDIRECTORYSHARED, offsetof(COsCfgImpl, m_szSharedRootModelDirectory)},
    {OS_CFGTAG_ROOTMODELDIRECTORYLEGACY, offsetof(COsCfgImpl, m_szLegacyRootModelDirectory)},
    {OS_CFGTAG_ROOTMODELDIRECTORYUSER, offsetof(COsCfgImpl, m_szUserRootModelDirectory)},
    {OS_CFGTAG_USERNAMEDIRECTORYLEGACY, offsetof(COsCfgImpl, m_szUsernameDirectoryLegacy)},
    {OS_CFGTAG_MODELDIRECTORY, offsetof(COsCfgImpl, m_szModelDirectory)},
    {OS_CFGTAG_MODELDIRECTORYREAL, offsetof(COsCfgImpl, m_szModelDirectoryReal)},
    {OS_CFGTAG_MULTIMEDIADIRECTORY, offsetof(COsCfgImpl, m_szMultimediaDirectory)},
    {OS_CFGTAG_DRIVERPATH, offsetof(COsCfgImpl, m_szLibraryPath)},
    {OS_CFGTAG_SYSTEMDIRECTORY, offsetof(COsCfgImpl, m_szSystemDirectory)},
    {OS_CFGTAG_TMPDIRECTORY, offsetof(COsCfgImpl, m_szTmpDirectory)},
    {OS_CFGTAG_DESKTOPDIRECTORY, offsetof(COsCfgImpl, m_szDesktopDirectory)},
    {OS_CFGTAG_DESKTOPDIRECTORY_SHARED, offsetof(COsCfgImpl, m_szSharedDesktopDirectory)},
    {OS_CFGTAG_LOCALLOWDIRECTORY, offsetof(COsCfgImpl, m_szLocalLowDirectory)},
    {OS_CFGTAG_USERNAME, offsetof(COsCfgImpl, m_szUsername)},
};

// Brand texts published again after the table was cleared (section 2).
const struct {
  unsigned int uTag;
  // Handled like the folder offsets above, but an empty member is skipped, so that the value
  // already in the table stays. The company name is missing from this list because it goes to two
  // sections.
  size_t sizetOffset;
} s_aoscfgbrandkeys[] = {
    {OS_CFGTAG_COMPANYNAMESHORT, offsetof(COsCfgImpl, m_szCompanyNameShort)},
    {OS_CFGTAG_COPYRIGHT, offsetof(COsCfgImpl, m_szCopyright)},
    {OS_CFGTAG_PRODUCTFAMILY, offsetof(COsCfgImpl, m_szProductFamily)},
    {OS_CFGTAG_PRODUCTNAME, offsetof(COsCfgImpl, m_szProductName)},
    {OS_CFGTAG_URLCOMPANY, offsetof(COsCfgImpl, m_szUrlCompany)},
    {OS_CFGTAG_URLSUPPORT, offsetof(COsCfgImpl, m_szUrlSupport)},
    {OS_CFGTAG_URLSUPPORTMODEL, offsetof(COsCfgImpl, m_szUrlSupportModel)},
    {OS_CFGTAG_MACMFGIDENTITY, offsetof(COsCfgImpl, m_szMacMfgIdentity)},
    {OS_CFGTAG_SERVICENAME, offsetof(COsCfgImpl, m_szServiceName)},
    {OS_CFGTAG_DEFAULTLANGUAGEONNOMATCH, offsetof(COsCfgImpl, m_szDefaultLanguageOnNoMatch)},
    {OS_CFGTAG_SUPPORTEDLANGUAGES, offsetof(COsCfgImpl, m_szSupportedLanguages)},
    {OS_CFGTAG_TQVTITLE, offsetof(COsCfgImpl, m_szTqvTitle)},
};

}  // namespace

// Default file location of setup001.ini and ramscan.txt: the user folder,
// the common folder for utilities.
const char* COsCfgImpl::EntityFileFolder() {
  // Reads the folders from the key table, so it gives the computed ones only after Load has
  // written the folder keys.
  switch (m_eoscfgentity) {
    case OS_CFGENTITY_APPLICATION:
    case OS_CFGENTITY_DRIVER:
    case OS_CFGENTITY_APPUTILITY:
    case OS_CFGENTITY_DLL:
      return Get(OS_CFGSECTION_MAIN, OS_CFGTAG_USERDIRECTORY);
    case OS_CFGENTITY_UTILITY:
      return Get(OS_CFGSECTION_MAIN, OS_CFGTAG_COMMONDIRECTORY);
    default:
      // An unknown entity is logged, and the load goes on with the user folder.
      OSLOGCFG(OS_LOG_ASSERT, "Unrecognized entity...%d", (int)m_eoscfgentity);
      return Get(OS_CFGSECTION_MAIN, OS_CFGTAG_USERDIRECTORY);
  }
}

// A file name that a const.ini gave for a key of section 1, or "" when none
// was given or it does not fit the state text (then the default applies).
const char* COsCfgImpl::FileValue(unsigned int a_uTag, size_t a_sizetBytes) {
  const char* sz = Get(OS_CFGSECTION_MAIN, a_uTag);
  // The text must be shorter than the buffer to leave room for the terminator: for 256 bytes, 255
  // characters fit and 256 are refused.
  if (strlen(sz) < a_sizetBytes) return sz;
  // Only the first 64 characters go to the log, followed by the full length.
  OSLOGCFG(OS_LOG_ERROR, "value too long, default used...<%.64s> %d", sz, (int)strlen(sz));
  return s_szEmptyValue;
}

// The steps depend on each other and should not be moved without care: members first, then
// defaults, then files, then the computed keys. Failure to set up the folders ends the load before
// any default is written.
EOSSTS COsCfgImpl::Load() {
  GetBrand();

  // The folders are stored in members of this object; the null buffers mean that no copies are
  // wanted here.
  if (SetDirectories(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0) != OS_STS_SUCCESS) {
    OSLOGCFG(OS_LOG_ERROR, "SetDirectories failed...");
    return OS_STS_FAIL;
  }

  OSLOGCFG(OS_LOG_DEBUG, "Setting configuration defaults...");
  // Whatever was put into the table before this point is lost, which is why brand and folder
  // values are kept in members and written again further down.
  memset(m_aszKey, 0, sizeof(m_aszKey));
  memset(m_szFileData, 0, sizeof(m_szFileData));
  memset(m_szFileDataLegacy, 0, sizeof(m_szFileDataLegacy));

  SetDefaults(this, OS_CFGSECTION_MAIN, s_aoscfgdefaultMain);
  // These members were preset by the constructor. They are written before the files are read, so a
  // const.ini can still replace them.
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG, m_szLogDebug);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG_FILTER, m_szLogFilter);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG_DISPLAYLENGTH, m_szDebugDisplayLength);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_UITIMEOUT, m_szUiTimeout);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_SOCKETMONITORTIMEOUT, m_szForceSocketMonitorTimeout);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USBMONITORTIMEOUT, m_szForceUsbMonitorTimeout);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_MAJORNUM, m_oscfgversion.szMajor);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_MINORNUM, m_oscfgversion.szMinor);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_PATCHNUM, m_oscfgversion.szPatch);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_BUILDNUM, m_oscfgversion.szBuild);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_DAY, m_oscfgversion.szDay);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_MONTH, m_oscfgversion.szMonth);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_YEAR, m_oscfgversion.szYear);
  SetDefaults(this, OS_CFGSECTION_SIMULATION, s_aoscfgdefaultSimulation);
  SetDefaults(this, OS_CFGSECTION_BRAND, s_aoscfgdefaultBrand);
  // Gives each quantization key a value before the defaults for this section are applied. The loop
  // relies on the tags between the two bounds being consecutive numbers.
  for (unsigned int u = OS_CFGTAG_JPEGQUANTIZATION_Y_00; u <= OS_CFGTAG_JPEGQUANTIZATION_CBCR_100; u++)
    Set(OS_CFGSECTION_QVM_ALL, u, s_szEmptyValue);
  SetDefaults(this, OS_CFGSECTION_QVM_ALL, s_aoscfgdefaultQvmAll);

  // The version the caller gave is noted here, before the files can change it, and compared after
  // they are read.
  long lMajor = ToNumber(Get(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_MAJORNUM));
  long lMinor = ToNumber(Get(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_MINORNUM));

  // The legacy file is read only in this one mode, and before the shared file, so that the shared
  // one is read last.
  if (COsCfg::UseUsersFolder(false, nullptr) == 1) LoadFile(m_szLegacyConfigFilenameConstIni, m_szFileDataLegacy);
  LoadFile(m_szSharedConfigFilenameConstIni, m_szFileData);
  OSLOGCFG(OS_LOG_DEBUG, "Done setting configuration defaults...");

  // The comparison is by number and covers only major and minor: a file that changes 2.0 to 2.1
  // sets the flag, one that changes just the patch number does not.
  if (ToNumber(Get(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_MAJORNUM)) != lMajor ||
      ToNumber(Get(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSION_MINORNUM)) != lMinor)
    m_blVersionOverridden = true;

  // A desktop path that does not fit is refused (logged), not cut short.
  const char* szDesktop = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DESKTOPDIRECTORY);
  // A desktop folder from a file has to reach the members now, because the loop below writes the
  // members back over the keys and would wipe out the file's value.
  if (*szDesktop) {
    COsString::SStrCpy(m_szDesktopDirectory, sizeof(m_szDesktopDirectory), szDesktop);
    COsString::SStrCpy(m_szSharedDesktopDirectory, sizeof(m_szSharedDesktopDirectory), szDesktop);
  }
  for (const auto& key : s_aoscfgfolderkeys)
    Set(OS_CFGSECTION_MAIN, key.uTag, reinterpret_cast<const char*>(this) + key.sizetOffset);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERNAME, m_szLibraryName ? m_szLibraryName : s_szEmptyValue);

  // Done after the files are read, since they can set level and filter. The level is joined with
  // the current one by OR, so a file can add bits but not remove them: 1 with a value of 2 gives
  // 3.
  if (g_poslog)
    g_poslog->Setup(m_szLogFilename, g_poslog->GetDebugLevel() | (int)ToNumber(Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG)),
                    Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG_FILTER), nullptr);

  if (m_szCompanyName[0]) {
    Set(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAME, m_szCompanyName);
    Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MANUFACTURER, m_szCompanyName);
  }
  for (const auto& key : s_aoscfgbrandkeys) {
    const char* sz = reinterpret_cast<const char*>(this) + key.sizetOffset;
    if (*sz) Set(OS_CFGSECTION_BRAND, key.uTag, sz);
  }

  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_QVM_LOG, m_szLogFilename);
  // A log path that is already set is kept; the computed folder is only the fallback, and only for
  // the driver.
  if (m_eoscfgentity == OS_CFGENTITY_DRIVER && !*Get(OS_CFGSECTION_MAIN, OS_CFGTAG_TAPIR_LOGPATH))
    Set(OS_CFGSECTION_MAIN, OS_CFGTAG_TAPIR_LOGPATH, m_szTapirDirectory);

  // setup001.ini and ramscan.txt: a file's value, else the entity's folder.
  const char* szGui = FileValue(OS_CFGTAG_SETUP001_INI, sizeof(m_szGuiFilename));
  if (*szGui) {
    COsFile::PathSet(m_szGuiFilename, sizeof(m_szGuiFilename), szGui);
  } else {
    COsFile::PathSet(m_szGuiFilename, sizeof(m_szGuiFilename), EntityFileFolder());
    COsFile::PathAppend(m_szGuiFilename, sizeof(m_szGuiFilename), "setup001.ini");
  }
  // The path is written back, so that the key shows the file in use even when the default was
  // taken.
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SETUP001_INI, m_szGuiFilename);

  const char* szSim = FileValue(OS_CFGTAG_RAMSCAN_TXT, sizeof(m_szSimulatorFilename));
  if (*szSim) {
    COsFile::PathSet(m_szSimulatorFilename, sizeof(m_szSimulatorFilename), szSim);
  } else {
    COsFile::PathSet(m_szSimulatorFilename, sizeof(m_szSimulatorFilename), EntityFileFolder());
    COsFile::PathAppend(m_szSimulatorFilename, sizeof(m_szSimulatorFilename), "ramscan.txt");
  }
  // A missing file at the chosen place, even one named in a const.ini, moves the path to the home
  // folder. That second place is not tested, so the file may be absent there too.
  if (!OsCfgFilePresent(m_szSimulatorFilename)) {
    COsFile::PathSet(m_szSimulatorFilename, sizeof(m_szSimulatorFilename), m_szHomeDirectory);
    COsFile::PathAppend(m_szSimulatorFilename, sizeof(m_szSimulatorFilename), "ramscan.txt");
  }
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_RAMSCAN_TXT, m_szSimulatorFilename);

  // The first request of this kind fills the system information record; the last argument keeps an
  // unsupported item out of the log.
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_OSNAME, COsCfg::InfoGetString(OS_CFGINFO_OS_NAMESTRING, 0, false));
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_CONST_INI, m_szConfigFilenameConstIni);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_CONST_INI_SHARED, m_szSharedConfigFilenameConstIni);

  // A version that a file or default already gave is kept. Text that is not a number also counts
  // as 0 and is replaced by the environment variable or, without one, by eight zeros.
  if (ToNumber(Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SCANBRIDGEVERSION)) == 0) {
    COsCfg::GetEnv("SCANBRIDGE_VERSION", "00000000", sizeof(s_szScanBridgeVersion), s_szScanBridgeVersion);
    Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SCANBRIDGEVERSION, s_szScanBridgeVersion);
  }

  // The program: the caller's path, else the executable of this process.
  // A path that does not fit is not known (never a cut one taken for it).
  char szLink[64];
  char szExe[PATH_MAX];
  snprintf(szLink, sizeof(szLink), "/proc/%llu/exe", (unsigned long long)getpid());
  std::string strExe;
  // Asks for at most one byte less than szExe holds, so the terminator below fits. An error counts
  // as length 0 and leaves the path empty.
  const long lExe = OsFsReadSystem(szLink, sizeof(szExe) - 1, &strExe, OS_FSSYS_LINK);
  const size_t n = lExe > 0 ? (size_t)lExe : 0;
  memcpy(szExe, strExe.data(), n);
  szExe[n] = 0;
  // The caller's path has priority. The length test comes before the copy because a shortened path
  // would name another program.
  if (!m_szApplication[0] && strlen(szExe) < sizeof(m_szApplication))
    OsCopyCut(m_szApplication, sizeof(m_szApplication), szExe);
  COsFile::PathNormalize(m_szApplication, '/');
  // Only this local copy is made lower case; m_szApplication was filled before and keeps its
  // spelling.
  for (char* sz = szExe; *sz; sz++) *sz = (char)tolower((unsigned char)*sz);
  const char* szExeName = FileNameOf(szExe);
  // The longer name is tested first because it contains the shorter one; the other way round,
  // "driverrimexe" would be taken for "rimexe". Both tests look at the real executable, not at the
  // caller's path or a forced name.
  if (strstr(szExeName, "driverrimexe"))
    Set(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION_DRIVERRIMEXE, "1");
  else if (strstr(szExeName, "rimexe"))
    Set(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION_RIMEXE, "1");

  // A forced name replaces the program from here on, so the tests further down see it, while the
  // two keys set above still describe the real executable.
  const char* szForce = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PROGRAMNAME);
  if (*szForce) {
    OSLOGCFG(OS_LOG_DEBUG, "Real program is...<%s>", m_szApplication);
    OsCopyCut(m_szApplication, sizeof(m_szApplication), szForce);
  }
  OSLOGCFG(OS_LOG_DEBUG, "Program is...<%s>", m_szApplication);
  Set(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION, m_szApplication);

  // Taken after the forced name was applied. The first two comparisons are exact, the third
  // ignores case, and the last looks at the whole path, because it searches for a folder name. At
  // most one of these keys is set.
  const char* szName = FileNameOf(m_szApplication);
  if (!strcmp(szName, "dbc"))
    Set(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION_DBC, "1");
  else if (!strcmp(szName, "xsane"))
    Set(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION_XSANE, "1");
  else if (!strcasecmp(szName, "sweepscan"))
    Set(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION_SWEEPSCAN, "1");
  else if (strstr(m_szApplication, "GATELink.app"))
    Set(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION_GATELINK, "1");

  // The top-most invocation prunes old log folders once, on a thread of its own.
  if (s_blTopMostInvocation && !m_pvManageLogDirectoriesThread) {
    COsThread* posthread = OSMEMNEW(COsThread);
    if (posthread) {
      // Stored before the start and kept even if that fails, so a second load does not create
      // another thread.
      m_pvManageLogDirectoriesThread = posthread;
      if (posthread->Start("managelogdirectories", COsCfgImpl::ManageLogDirectoriesLaunchpad, this) != OS_STS_SUCCESS)
        OSLOGCFG(OS_LOG_ERROR, "Start failed...<managelogdirectories>");
    }
  }
  // A thread that could not be started is only logged; the store itself is complete, so the load
  // still counts as a success.
  return OS_STS_SUCCESS;
}
