// os_coscfg.h: the process-wide configuration store (g_poscfg), the
// environment helpers and the services-arguments block. The key numbers are
// in os_coscfg_keys.h; the store's private state in os_coscfg_impl.h.
//
// A key is a (section, tag) pair of numbers mapped to a text the store does
// not own. Unset or out-of-range keys read as the empty text; numbers are
// texts that callers convert with strtol(..., COsCfg::GetThrowAwayPointer(), 0).
// With a null g_poscfg every key reads as the empty text (callers test it).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "os_def.h"

// Log lines of the store's sources name the class's source, "os_coscfg"
// (the users include os_coslog.h).
#define OSLOGCFG(flag, ...) OSLOGAT("os_coscfg", __LINE__, flag, __VA_ARGS__)

#include "os_coscfg_keys.h"

// The program version handed to the store by services start.
struct OsCfgVersion {
  char szMajor[16];
  char szMinor[16];
  char szPatch[16];
  char szBuild[16];
  char szDay[16];
  char szMonth[16];
  char szYear[16];
};

// One entry of the environment snapshot; the array ends with {null, null}.
struct OsCfgEnvList {
  const char* szName;
  const char* szValue;
};

// >>> System information items (os_coscfg_info.cpp) <<<
enum EOSCFGINFO : int {
  OS_CFGINFO_OS_BUILDSTRING = 1,
  OS_CFGINFO_OS_NAMESTRING = 2,
  OS_CFGINFO_OS_VERSIONSTRING = 3,
  OS_CFGINFO_OS_KERNELVERSIONSTRING = 4,
  OS_CFGINFO_OS_DISTRIBUTION = 5,
  OS_CFGINFO_OS_PLATFORM = 7,
  OS_CFGINFO_OS_USERNAME = 9,
  OS_CFGINFO_MEM_TOTALPHYSICAL = 10,
  OS_CFGINFO_MEM_AVAILABLEPHYSICAL = 11,
  OS_CFGINFO_MEM_TOTALVIRTUAL = 12,
  OS_CFGINFO_MEM_AVAILABLEVIRTUAL = 13,
  OS_CFGINFO_MEM_TOTALPAGEFILE = 14,
  OS_CFGINFO_MEM_AVAILABLEPAGEFILE = 15,
  OS_CFGINFO_MEM_LOAD = 16,
  OS_CFGINFO_CPU_CACHESIZE = 17,
  OS_CFGINFO_CPU_FAMILY = 18,
  OS_CFGINFO_CPU_IS_FPU = 19,
  OS_CFGINFO_CPU_IS_MMX = 20,
  OS_CFGINFO_CPU_IS_SSE = 21,
  OS_CFGINFO_CPU_IS_SSE2 = 22,
  OS_CFGINFO_CPU_IS_SSE3 = 23,
  OS_CFGINFO_CPU_IS_SSSE3 = 24,
  OS_CFGINFO_CPU_IS_SSE41 = 25,
  OS_CFGINFO_CPU_IS_SSE42 = 26,
  OS_CFGINFO_CPU_IS_SSE4A = 27,
  OS_CFGINFO_CPU_IS_POPCNT = 28,
  OS_CFGINFO_CPU_IS_3DNOW = 29,
  OS_CFGINFO_CPU_LEVEL = 30,
  OS_CFGINFO_CPU_MODEL = 31,
  OS_CFGINFO_CPU_MHZ = 32,
  OS_CFGINFO_CPU_MODELSTRING = 33,
  OS_CFGINFO_CPU_STEPPING = 34,
  OS_CFGINFO_CPU_TOTAL = 35,
  OS_CFGINFO_CPU_VENDORSTRING = 36,
  OS_CFGINFO_CPU_HYPERVENDORSTRING = 37,
  OS_CFGINFO_CPU_PROCESSBITS = 38,
  OS_CFGINFO_CPU_MACHINEBITS = 39,
  OS_CFGINFO_CPU_IS_HYPERTHREADING = 40,
  OS_CFGINFO_VOLUME_DEVICEID = 41,
  OS_CFGINFO_VOLUME_SERIALNUMBER = 42,
  OS_CFGINFO_NETWORK_HOSTNAME = 43,
  OS_CFGINFO_OS_NAMERAWSTRING = 45,
};
// Kinds of registry.ini value (sections "machine" and "user").
enum EOSCFGREGISTRY : int {
  OS_CFGREGISTRY_MACHINE = 1,
  OS_CFGREGISTRY_USER = 2,
};
// The distribution as read from the release files of an /etc folder.
struct OsCfgDistribution {
  int iDistribution;      // 1 other ... 14 (see os_coscfg_info.cpp)
  char szName[512];       // e.g. "ubuntu2004", "LINUX" when not recognised
  char szRaw[8192];       // the last release file read, line ends as tabs
};
// Reads the distribution from the release files in a_szEtcFolder ("/etc"
// for the machine's own). Never fails; unknown gives 1 and "LINUX".
void OsCfgLoadDistribution(const char* a_szEtcFolder, OsCfgDistribution* a_poscfgdistribution);
// The modification time (seconds since 1970) of an open file; 0 on failure.
long long ProfileGetFileTime(FILE* a_pfile);
// Fills the volume identity once per process.
void LoadWMI();
// The host name without its domain (a static, rewritten on each call).
const char* GetNetworkHostname();
// <<< end of the system information items >>>

class COsCfgImpl;
class COsThread;  // the log-directory manager's thread

// ---- Folder layout types and module hooks (os_coscfg_folders.cpp) ----
// Special folders of the user.
enum EOSSPECIALFOLDER : int {
  OS_SPECIALFOLDER_DESKTOP = 2,
  OS_SPECIALFOLDER_HOME = 3,
  OS_SPECIALFOLDER_COMMONDESKTOP = 5,
  OS_SPECIALFOLDER_COMMONHOME = 6,
};
// Permission changes (same values as the file object's access modes).
enum EOSFILEACCESS : int;
// A program sets g_OsCfgHinstance to g_szApplicationPath at start-up so the
// layer treats it as an application, not a shared library.
extern const char* g_szApplicationPath;
extern const void* g_OsCfgHinstance;
// The marker whose address locates the module the layer runs in; each
// module may carry its own (the layer's own are weak defaults).
extern "C" void MagicLocalCfgFunction_NotUnique();
extern void (*g_oscfglocatorfunction)();
// ---- end of the folder layout types ----

class COsCfg {
 public:
  // Publishes itself as g_poscfg, builds the private state, installs the local
  // key table named in a_szArguments (<cfgsectionptr>, <cfgtagptr>,
  // <cfgdataptr>) and runs Load. Without private state every member logs
  // "null impl..." and fails. a_poscfgversion and the texts may be null.
  COsCfg(const char* a_szUniqueName, EOSCFGENTITY a_eoscfgentity, const char* a_szArguments,
         const OsCfgVersion* a_poscfgversion, bool a_blForceSetAccess, const char* a_szApplication);
  // Deletes the private state; does not touch g_poscfg (services stop does).
  ~COsCfg();
  COsCfg(const COsCfg&) = delete;
  COsCfg& operator=(const COsCfg&) = delete;

  // The text of a key; "" for an unset or out-of-range key; null without
  // private state. One table index, no lock.
  const char* Get(unsigned int a_uSection, unsigned int a_uTag);
  // The same by section and tag names (case ignored; the local table is
  // searched first); "" when a name is not found.
  const char* Get(const char* a_szSection, const char* a_szTag);
  // Stores the pointer (no copy): the text must live while the key can be read.
  // OS_STS_SUCCESS, OS_STS_BADARG for an out-of-range key, OS_STS_FAIL without
  // private state.
  EOSSTS Set(unsigned int a_uSection, unsigned int a_uTag, const char* a_szText);
  // Runs the load sequence (defaults, const.ini files, computed keys); called
  // once by the constructor. OS_STS_SUCCESS, or OS_STS_FAIL when the folders
  // could not be computed.
  EOSSTS Load();
  // Copies the name (at most 511 characters) into the ModelDirectory text;
  // nothing else is recomputed. OS_STS_SUCCESS, or OS_STS_FAIL without private
  // state.
  EOSSTS SetModelName(const char* a_szModelName);
  // The private state (null without); for the layer's own sources only.
  COsCfgImpl* GetImpl() { return m_poscfgimpl; }
  // End pointer to pass to strtol and kin when converting key values.
  static char** GetThrowAwayPointer();

  // Fixed answers of this platform (no side effects).
  static bool IsWia();
  static bool IsWiaDisabled();
  static bool IsZpscannerservice();
  static bool IsDebugging();
  static bool IsDebuggingLive();
  static bool PcIsServerSystem();
  static void CreateSecurityAttributes(const char* a_szName);
  static void DestroySecurityAttributes();
  static void* GetSecurityAttributesFile();   // null: default attributes
  static void* GetSecurityAttributesEvent();  // null
  static void* GetSecurityAttributesMutex();  // null
  static EOSSTS WriteRegistry(const char* a_szName, const char* a_szValue);  // 0, no effect

  // >>> System information, ini profiles, dump, log-directory manager <<<
  // (os_coscfg_info.cpp, os_coscfg_profile.cpp, os_coscfg_logdirs.cpp)
  // Facts about the machine by item; "(nodata)" / 0 / false for an item or
  // processor not served. Gathered once per process; no lock.
  static const char* InfoGetString(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog);
  static unsigned long InfoGetLong(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog);
  static long long InfoGetLongLong(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog);
  static bool InfoGetBool(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog);
  static unsigned long NumberOfProcessors();
  // Writes the configuration dump into a_szFolder (null: the log folder).
  // OS_STS_SUCCESS, OS_STS_FAIL or OS_STS_IOERROR.
  EOSSTS Dump(const char* a_szFolder);
  // Ini profiles (process-wide cache of 8 files, guarded by a spin lock;
  // forwarded to COsCfgImpl; OS_STS_FAIL with "null impl..." without private
  // state). A file is read as a caller's file is (os_callerfile.h: no link
  // another user may have planted is followed, no FIFO waited for). Copies
  // the value of a_szKey in [a_szSection] into a_szOut (bounded); a key "@N"
  // is the Nth line after the section line. OS_STS_SUCCESS found,
  // OS_STS_FAIL otherwise (a_szOut empty). a_blLock false: the caller
  // already holds the cache lock.
  EOSSTS ProfileGet(const char* a_szFile, const char* a_szSection, const char* a_szKey, char* a_szOut,
                    size_t a_sizetOut, bool a_blLock);
  // Sets the key in the cached copy (adding section and key); OS_STS_SUCCESS,
  // or OS_STS_FAIL.
  EOSSTS ProfileSet(const char* a_szFile, const char* a_szSection, const char* a_szKey, const char* a_szValue);
  // Removes the key's first line from the section; OS_STS_SUCCESS also when
  // absent; OS_STS_FAIL.
  EOSSTS ProfileDelete(const char* a_szFile, const char* a_szSection, const char* a_szKey);
  // Writes a dirty cached copy back (blocks on file I/O) as a new file
  // renamed over the name in the file's folder held through the chain of
  // trust (a link at the name is replaced, never followed; an existing file
  // of the user keeps its mode); OS_STS_SUCCESS, or OS_STS_FAIL (also when
  // the folder's chain fails: logged, nothing written, the edits kept).
  EOSSTS ProfileFlush(const char* a_szFile);
  // The same on the store's const.ini pair (keys 39 and 40 of section 1);
  // the shared file is copied to the user's only when the chain of trust
  // passes it (os_fs.h).
  EOSSTS ConstIniGet(const char* a_szSection, const char* a_szKey, char* a_szOut, size_t a_sizetOut);
  EOSSTS ConstIniSet(const char* a_szSection, const char* a_szKey, const char* a_szValue);
  EOSSTS ConstIniFlush();
  // A value of the model's registry.ini; OS_STS_SUCCESS found, OS_STS_FAIL not
  // found or no file, OS_STS_BADARG bad kind. The last argument has no effect.
  EOSSTS GetRegistry(EOSCFGREGISTRY a_eoscfgregistry, const char* a_szName, char* a_szOut, size_t a_sizetOut,
                     unsigned char a_u8Unused);
  // Stops and deletes the log-directory manager's thread when one exists
  // (blocks until it has ended).
  void StopManageLogDirectories();
  // <<< end of the system information block >>>

  // ---- Environment (os_coscfg_env.cpp); all static, no lock ----
  // Copies the variable's value, or a_szDefault when it is absent or empty
  // (empty when the default is null). OS_STS_SUCCESS; OS_STS_BADARG for a bad
  // argument; OS_STS_NOMEMORY when the value (or default) does not fit with its
  // terminator (buffer then empty).
  static EOSSTS GetEnv(const char* a_szEnvName, const char* a_szDefault, size_t a_sizetBytes, char* a_szValue,
                       bool a_blUnicode = false);
  // The value as atoi reads it, or the default.
  static int GetEnvLong(const char* a_szEnvName, int a_iDefault);
  // "true"/"1" and "false"/"0" (any case); anything else gives the default.
  static bool GetEnvBool(const char* a_szEnvName, bool a_blDefault);
  // OS_STS_SUCCESS when the variable exists (also when empty), else
  // OS_STS_FAIL.
  static EOSSTS ExistEnv(const char* a_szEnvName);
  // Sets (replaces) the variable; a null value removes it. OS_STS_SUCCESS;
  // OS_STS_BADARG for a null or empty name; OS_STS_NOMEMORY when the platform
  // refuses.
  static EOSSTS SetEnv(const char* a_szEnvName, const char* a_szValue);
  static EOSSTS SetEnvUtf8ToUnicode(const char* a_szEnvName, const char* a_szValue);
  // Replaces the previous snapshot of the whole environment and returns its
  // read-only array of pairs ended by {null, null}; null when memory is short.
  // Valid until the next call or until the store is deleted.
  static const OsCfgEnvList* GetEnvList();
  // True for a process without a terminal (TERM unset or empty); with
  // a_blAny false only services of the first kind. Decided once per process.
  static bool IsService(bool a_blAny);

  // ---- Services-arguments block (os_coscfg_env.cpp) ----
  // true: takes the services-arguments lock and publishes the block in the
  // four carrying variables, keeping the lock; false: releases the lock.
  // Not re-entrant: a thread must not call (true) twice without (false).
  static void ServicesArgumentsSetAndLock(bool a_blLock);
  // Picks up a published block into a_szBuffer (size bytes) or, with a null
  // buffer or size 0, into the process's block. a_blDiscard (or
  // QVM_OSSERVICESARGUMENTSDISABLED=1) removes the published blocks first.
  // OS_STS_SUCCESS; the target is empty when nothing qualifies.
  static EOSSTS OsCfgServicesArgumentsGet(char* a_szBuffer, size_t a_sizetBytes, bool a_blDiscard);
  // Bit 1 empties the process's block; bit 2 removes this thread's variables
  // (and the plain ones for the top-most invocation or with bit 4); bit 8
  // removes every QVM_OSSERVICESARGUMENTS* variable (name compared in any case).
  static void OsCfgServicesArgumentsClear(int a_iMask);

  // ---- Folder layout (os_coscfg_folders.cpp) ----
  // >>> Folder computations and folder queries are declared here. <<<
  // Copies a name (user, caller, task) so it can be one folder or file name:
  // '/', '\\' and control characters become '_', and so does a leading dot
  // and any dot after a dot (no ".", "..", hidden names). false (empty
  // result) for a null or empty name or one that does not fit.
  static bool GetSafeName(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  // The desktop (kinds 2, 5) or home folder (3, 6) of the user, from the
  // user-dirs file (read, not run; where the user-dir tool is installed) or
  // HOME; under sudo "/root" becomes "/home/<SUDO_USER>". OS_STS_SUCCESS;
  // OS_STS_FAIL (empty) on failure.
  static EOSSTS GetSpecialFolder(char* a_szOut, size_t a_sizetOut, EOSSPECIALFOLDER a_eosspecialfolder);
  // A user's folder (the current user's when a_szUser is null or empty),
  // optionally with the brand's hidden folder and the real model folder.
  // true when it exists; false also for a user name that is not safe.
  static bool GetUsersFolder(const char* a_szUser, char* a_szOut, size_t a_sizetOut, bool a_blWithModel,
                             bool a_blBranded);
  // The absolute path of the module that holds the OS layer (decided once).
  // OS_STS_SUCCESS; OS_STS_FAIL unknown; OS_STS_NOMEMORY buffer too small, or
  // the path longer than 511 characters (refused, never cut); OS_STS_BADARG
  // bad argument.
  static EOSSTS GetCurrentBinaryPath(char* a_szOut, size_t a_sizetOut);
  // True once an override file has named a root for this process (accepted or
  // refused): nothing may then be written outside that root.
  static bool HasOverrideRoot();
  // The file name of the loaded object that holds the address. OS_STS_SUCCESS;
  // OS_STS_FAIL unknown ("dladdr failed..." when a_blLog); OS_STS_NOMEMORY
  // the name does not fit (a_szOut empty, never a cut name); OS_STS_BADARG
  // bad argument.
  static EOSSTS GetModuleName(const void* a_pvAddress, char* a_szOut, size_t a_sizetOut, bool a_blLog);
  // The loader's handle of the shared library that holds the OS layer; null
  // inside a program (g_OsCfgHinstance == g_szApplicationPath). Decided once.
  static void* GetHmodule();
  // True when the OS layer lives in a shared library.
  static bool IsLibrary();
  // Adds or removes user and group permission bits of the file or folder
  // a_szPath, reached through its folder held by the chain of trust (a final
  // link followed where the chain allows it) and changed through its own
  // descriptor. OS_STS_SUCCESS, or OS_STS_FAIL.
  static EOSSTS SetAccess(const char* a_szPath, EOSFILEACCESS a_eosfileaccess);
  // Path of the TWAIN data source manager library; true when found (else the
  // output is empty).
  static bool GetTwainDsm(char* a_szOut, size_t a_sizetOut, bool a_blUnused);
  // Starts the program again in a terminal window (argument vector, no
  // shell; at most 63 entries); true when a terminal was started.
  static bool CreateConsole(int a_iArgc, char** a_aszArgv, bool a_blSudo, bool a_blForce);
  // Without raw: true (1) when per-user folders are in use; with raw: the
  // decision word (bit 0 requested, bit 1 service). Decided once per process.
  static int UseUsersFolder(bool a_blRaw, int* a_piLocal = nullptr);
  // The login name of the current user (refreshed on each call).
  static const char* GetUsername(char** a_pszAdministrator = nullptr);
  // <<< end of the folder block >>>

  // >>> Brand and version (os_coscfg_brand.cpp) <<<
  // The BRAND text of the module; with a_uTabs > 0 a copy (process static,
  // 2048 characters) with every line indented by that many tabs (at most
  // 4). "" without private state. No lock.
  const char* GetBrandXml(unsigned int a_uTabs);
  // Copies the <copyright> content of the brand text into a_szOut; true when
  // there is one (false for a null or zero-sized out, or no private state).
  bool BrandGetCopyright(char* a_szOut, size_t a_sizetOut);
  // The module's version text (process static, rebuilt on each call): the
  // VERSION resource unless const.ini changed Version.MajorNum/MinorNum,
  // else built from the Version keys. Reads the file; no lock.
  static const char* GetVersion();
  // 0, 1 or 2 from the brand's common const.ini; read once per process.
  static int TlsSecurityLevel();
  // The crash-report library's reply to an interface-open task (loaded on
  // the first call, kept until the store goes), or the standard success
  // reply when the library is not there; null on failure or without private
  // state. Blocks while the library answers.
  const char* CrashhookGetReportFunctions();
  // The address of the C symbol a_szName in the crash-report library loaded
  // by CrashhookGetReportFunctions; null when it is not loaded or lacks the
  // symbol. Valid until the store goes. No lock.
  void* CrashhookGetProc(const char* a_szName);
  // <<< end of the brand block >>>

 private:
  COsCfgImpl* m_poscfgimpl;
};

// Makes the services-arguments block (see os_coscfg_env.cpp). Texts may be
// null. An entry point of a deliverable (OS_EXPORT).
extern "C" OS_EXPORT void OsServicesSetArguments(const char* a_szLogPath, const char* a_szLogModel,
                                                 const char* a_szLevel, const char* a_szArguments,
                                                 const char* a_szRootPath, bool a_blFromInterfaceOpen,
                                                 bool a_blForceSetAccess);

// >>> Brand readers (os_coscfg_brand.cpp) <<<
// The <companynameshort> of this module's BRAND resource: "" when the
// element is missing, "zunar" when the resource cannot be read or the name
// equals it ignoring case.
void OsCfgBrandCompanyNameShort(char* a_szOut, size_t a_sizetOut);
// The TLS level a const.ini text asks for: 0, 1 or 2 after a line break
// ("\ntlssecuritylevel=N", any case), else 1.
int OsCfgTlsLevelFromText(const char* a_szText);
// <<< end of the brand readers >>>

// A configuration file's text (".ini" lines) with its secrets masked as the
// configuration dump masks them: the value of a key named like a password or
// secret, and the content of password elements inside any value. Line breaks
// and every other byte stay. No lock.
std::string OsCfgMaskSecrets(const std::string& a_strText);

// The binary's identity block (an <arguments> text); may be absent.
extern const char* g_szOsXml;
