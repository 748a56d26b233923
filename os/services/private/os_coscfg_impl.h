// os_coscfg_impl.h: the private state of the configuration store and what
// its sources share (the static key tables, the process-wide state of the
// services-arguments block). For the store's own sources and services start;
// nothing else should include it.
#pragma once

#include "os_coscfg.h"
#include "os_cossync.h"

// One default of the key table: tag and text; a list ends with a null text.
struct OsCfgDefault {
  unsigned int uTag;
  const char* szText;
};

// The static key table (os_coscfg_keys.cpp): section and tag names, the
// defaults per section, the names of keys that start a program or load a
// library, and the tags of section 1 that hold secrets (a dump masks them).
extern const OsCfgLookup s_oscfgsectionlookup[];
extern const OsCfgLookup s_oscfgtaglookup[];
extern const OsCfgDefault s_aoscfgdefaultMain[];
extern const OsCfgDefault s_aoscfgdefaultSimulation[];
extern const OsCfgDefault s_aoscfgdefaultBrand[];
extern const OsCfgDefault s_aoscfgdefaultQvmAll[];
extern const unsigned int s_auOsCfgSecretTags[];

// The private state of the store: one zero-filled block. Texts are
// NUL-terminated and bounded; keys point at them.
class COsCfgImpl {
 public:
  // Makes a zero-filled state with the entity and unique name; null when
  // memory is short. Destroy undoes it (see the destructor order in the .cpp).
  static COsCfgImpl* Create(EOSCFGENTITY a_eoscfgentity, const char* a_szFudge);
  static void Destroy(COsCfgImpl* a_poscfgimpl);

  const char* Get(unsigned int a_uSection, unsigned int a_uTag);
  const char* Get(const char* a_szSection, const char* a_szTag);
  EOSSTS Set(unsigned int a_uSection, unsigned int a_uTag, const char* a_szText);
  EOSSTS Load();
  // Reads a const.ini into a_szBuffer (65,536 bytes plus terminator) and points
  // the keys it names into it. OS_STS_SUCCESS; OS_STS_FILENOTFOUND when it
  // cannot be opened; OS_STS_FAIL when it is empty. Keys that name a program or
  // library to run are skipped when the file is writable by group or others.
  EOSSTS LoadFile(const char* a_szPath, char* a_szBuffer);
  // Installs (or, with any null pointer or no named entry, drops) the
  // caller's local key table.
  void SetLocalTable(const OsCfgLookup* a_poscfglookupSection, const OsCfgLookup* a_poscfglookupTag,
                     const char** a_pszData);
  // Fills the user name behind key 22 (see os_coscfg.cpp).
  void SetUser(char* a_szFolder);
  // Not supported here: logs "Not supported" and returns OS_STS_FAIL.
  EOSSTS SetFolders(bool a_bl1, bool a_bl2);
  // Reads the brand identity into the state (os_coscfg_brand.cpp).
  void GetBrand();
  // >>> Brand helpers (os_coscfg_brand.cpp) <<<
  // Sends the interface-close task to the crash-report library and frees it
  // (the store's destruction calls it).
  void CrashhookRelease();
  // <<< end of the brand helpers >>>
  // The folder of setup001.ini and ramscan.txt when no file names them: the
  // user folder, the common folder for utilities.
  const char* EntityFileFolder();
  // The value a const.ini gave a file-name key of section 1, or "" when
  // there is none or it does not fit a_sizetBytes (logged).
  const char* FileValue(unsigned int a_uTag, size_t a_sizetBytes);

  // >>> Folder computations (os_coscfg_folders.cpp) <<<
  // All outputs null: computes and publishes every folder; with a_szRoot:
  // query mode. OS_STS_SUCCESS, or OS_STS_FAIL on failure.
  EOSSTS SetDirectories(char* a_szRoot, size_t a_sizetRoot, char* a_szPlatform, size_t a_sizetPlatform,
                        char* a_szBrand, size_t a_sizetBrand, char* a_szData, size_t a_sizetData,
                        char* a_szModule, size_t a_sizetModule);
  // <<< end of the folder computations >>>

  // >>> Ini profiles, system information, dump, log-directory manager <<<
  // (os_coscfg_profile.cpp, os_coscfg_info.cpp, os_coscfg_logdirs.cpp)
  // The profile cache operations of COsCfg (same contracts).
  EOSSTS ProfileGet(const char* a_szFile, const char* a_szSection, const char* a_szKey, char* a_szOut,
                    size_t a_sizetOut, bool a_blLock);
  // A key that must be given once: counts its lines in every section of that
  // name into *a_psizetLines and copies the first one's value whole.
  // OS_STS_SUCCESS; OS_STS_FAIL no such line (or no file); OS_STS_NOMEMORY the
  // value does not fit (a_szOut empty).
  EOSSTS ProfileGetSingle(const char* a_szFile, const char* a_szSection, const char* a_szKey, char* a_szOut,
                          size_t a_sizetOut, size_t* a_psizetLines);
  EOSSTS ProfileSet(const char* a_szFile, const char* a_szSection, const char* a_szKey, const char* a_szValue);
  EOSSTS ProfileDelete(const char* a_szFile, const char* a_szSection, const char* a_szKey);
  EOSSTS ProfileFlush(const char* a_szFile);
  EOSSTS ConstIniGet(const char* a_szSection, const char* a_szKey, char* a_szOut, size_t a_sizetOut);
  EOSSTS ConstIniSet(const char* a_szSection, const char* a_szKey, const char* a_szValue);
  EOSSTS ConstIniFlush();
  EOSSTS GetRegistry(EOSCFGREGISTRY a_eoscfgregistry, const char* a_szName, char* a_szOut, size_t a_sizetOut);
  // Gathers the system information once per process (later calls return at
  // once); no lock.
  static void LoadSystemInfo();
  // Refreshes the memory values; no lock.
  static void LoadMemoryInfo();
  // Writes the configuration dump (see COsCfg::Dump); OS_STS_SUCCESS,
  // OS_STS_FAIL or OS_STS_IOERROR. Values of secret keys are written masked.
  EOSSTS Dump(const char* a_szFolder);
  // The manager's thread function (argument: the thread, whose own argument
  // is this state) and one pass of the clean-up, run on that thread.
  static void* ManageLogDirectoriesLaunchpad(void* a_pvThread);
  void ManageLogDirectories(COsThread* a_posthread);
  // Stops and deletes the manager's thread when one exists (blocks).
  void StopManageLogDirectories();
  // <<< end of the profiles and system information block >>>

  static constexpr size_t FILEDATA_BYTES = 65536;

  // Identity.
  EOSCFGENTITY m_eoscfgentity;
  char m_szFudge[128];
  char m_szApplication[512];
  bool m_blForceSetAccess;
  OsCfgVersion m_oscfgversion;
  bool m_blVersionOverridden;

  // Log settings backing keys 44, 45, 47, 177, 183 and 71.
  char m_szLogDebug[16];
  char m_szLogFilter[128];
  char m_szDebugDisplayLength[16];
  char m_szForceSocketMonitorTimeout[16];
  char m_szForceUsbMonitorTimeout[16];
  char m_szUiTimeout[16];

  // The main key table; section 0 and tag 0 are never used.
  const char* m_aszKey[OS_CFG_SECTIONS][OS_CFG_TAGS];

  // The caller's local key table (all zero when none is installed).
  const OsCfgLookup* m_poscfglookupLocalSection;
  const OsCfgLookup* m_poscfglookupLocalTag;
  const char** m_pszLocalData;
  unsigned int m_uLocalSections;  // named sections + 1
  unsigned int m_uLocalTags;      // named tags + 1

  // Folder texts and file names (filled by SetDirectories).
  char m_szSystemDirectory[512];
  char m_szHomeDirectory[512];
  char m_szLibraryPath[512];
  const char* m_szLibraryName;  // the file name inside m_szLibraryPath
  char m_szProgramFileName[512];
  char m_szRootWriteableDirectory[512];
  char m_szSharedRootWriteableDirectory[512];
  char m_szLegacyRootWriteableDirectory[512];
  char m_szUserRootWriteableDirectory[512];
  char m_szRootCommonDirectory[512];
  char m_szSharedRootCommonDirectory[512];
  char m_szLegacyRootCommonDirectory[512];
  char m_szUserRootCommonDirectory[512];
  char m_szRootModelDirectory[512];
  char m_szSharedRootModelDirectory[512];
  char m_szLegacyRootModelDirectory[512];
  char m_szUserRootModelDirectory[512];
  char m_szCommonDirectory[512];
  char m_szSharedCommonDirectory[512];
  char m_szLegacyCommonDirectory[512];
  char m_szSharedDeviceDirectory[512];
  char m_szLegacyDeviceDirectory[512];
  char m_szUserDirectory[512];
  char m_szSharedUserDirectory[512];
  char m_szLegacyUserDirectory[512];
  char m_szDriverDirectory[512];
  char m_szLogDirectory[512];
  // Guards the log folder's text and key against the log-folder thread,
  // which reads them while services start may still publish the caller's.
  volatile OsSpinLockWord m_lLogDirectoryLock;
  char m_szTmpDirectory[512];
  char m_szFwDirectory[512];
  char m_szTapirDirectory[512];
  char m_szUiDirectory[512];
  char m_szUsernameDirectoryLegacy[512];
  char m_szUsername[256];
  char m_szModelDirectory[512];
  char m_szModelDirectoryReal[512];
  char m_szMultimediaDirectory[512];
  char m_szLocalLowDirectory[512];
  char m_szDesktopDirectory[512];
  char m_szSharedDesktopDirectory[512];
  char m_szConfigFilenameConstIni[512];
  char m_szSharedConfigFilenameConstIni[512];
  char m_szLegacyConfigFilenameConstIni[512];
  char m_szLogFilename[512];
  char m_szGuiFilename[512];
  char m_szSimulatorFilename[512];
  char m_szRootDirectory[512];  // the company folder name
  char m_szLogTimeStamp[512];
  char m_szTmp[512];

  // Brand texts (keys 295-307 of section 2).
  char m_szCompanyName[128];
  char m_szCompanyNameShort[128];
  char m_szCopyright[512];
  char m_szProductFamily[128];
  char m_szProductName[128];
  char m_szUrlCompany[512];
  char m_szUrlSupport[512];
  char m_szUrlSupportModel[512];
  char m_szMacMfgIdentity[512];
  char m_szServiceName[128];
  char m_szDefaultLanguageOnNoMatch[64];
  char m_szSupportedLanguages[512];
  char m_szTqvTitle[512];
  char m_szBrand[2048];

  // The const.ini buffers; keys loaded from a file point into them.
  char m_szFileData[FILEDATA_BYTES + 1];
  char m_szFileDataLegacy[FILEDATA_BYTES + 1];

  // Crash-report library and log-directory manager (owned by their code).
  void* m_pvCrashhookFile;
  void* m_pfnCrashhookEntry;
  char* m_szCrashhookReply;
  void* m_pvManageLogDirectoriesThread;
  void* m_pvManageLogDirectoriesFile;
};

// Frees the process-wide leftovers of the store; called by services stop.
extern "C" void OsCfgCleanupStatic();
// Frees the environment snapshot of COsCfg::GetEnvList (the store's
// destruction does it).
void OsCfgEnvListFree();

// A configuration file the store is given by its path (const.ini, an
// override file, a brand's const.ini), opened for reading only when it is
// trusted (os_fs.h: its folder held by the chain of trust, a final link
// followed where the chain allows, a regular file of root or this user with
// one name that group and others cannot write). A refusal other than a
// missing file is logged once (a_szWhat, by default "configuration file
// ignored"). The descriptor, or -errno (-ENOENT missing, -EACCES refused).
int OsCfgOpenTrusted(const char* a_szPath, const char* a_szWhat = nullptr);

// True when anything stands at the name a_szPath in its folder, held by
// the chain of trust (a final link followed where the chain allows): the
// choice between configuration files. Nothing is opened.
bool OsCfgFilePresent(const char* a_szPath);

// Writes a_sz bytes of a_pv as the whole file a_szPath through its folder
// held by the chain of trust (OsFsReplaceAt: a temporary name renamed over
// it). A folder whose chain fails gets nothing, logged once with a_szWhat.
// OS_STS_SUCCESS, else the status of the failure.
EOSSTS OsCfgWriteFile(const char* a_szPath, const void* a_pv, size_t a_sz, const char* a_szWhat);

// Process-wide state shared by services start, the store and the folders
// (defined in os_coscfg_env.cpp).
extern char s_szOsServicesArguments[2048];  // the services-arguments block
extern char s_szOsServicesArgumentsName[64];  // the variable it came from
extern char s_szWriteableRootPath[512];     // <rootpath> of the inherited block
extern char s_szInterfaceOpenUsername[256];   // <username> of the interface open
extern bool s_blTopMostInvocation;            // this process made its own block
extern char s_szUniqueName[64];               // the unique name of this process
extern char s_szScanBridgeVersion[32];        // backs ScanBridgeVersion from the environment
