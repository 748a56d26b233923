// os_osservices.cpp: services start and stop, and the interface open that
// settles where a process tree logs.
#include "os_osservices.h"
#include "os_osservices_impl.h"

#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosfile.h"
#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_fs.h"
#include "os_logfolder.h"
#include "os_osspawned.h"
#include "os_cosusb.h"
#include "os_cosusbenum.h"
#include "os_cosxml.h"

// The binary's identity block; each binary that links the services defines it.
#pragma weak g_szOsXml

char s_szUniqueNameCaller[64];
bool s_blNonOsWithoutConstIni = false;

namespace {

constexpr size_t kServicesPath = 512;

// The version record handed to the configuration store.
OsCfgVersion s_oscfgversion;
// Texts that the configuration keys point at after start (they must outlive
// the keys): the folder that holds LogDirectory (utility rebuild).
char s_szLogFolderParent[kServicesPath];

// Copies at most a_sizetDst - 1 characters (a longer text is cut).
void Cut(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  size_t n = strnlen(a_szSrc, a_sizetDst - 1);
  memcpy(a_szDst, a_szSrc, n);
  a_szDst[n] = '\0';
}

const char* Identity() { return (&g_szOsXml && g_szOsXml) ? g_szOsXml : ""; }

// The text between the element's tags, CDATA unwrapped; "" when absent.
void Element(const char* a_szXml, const char* a_szTag, char* a_szOut, size_t a_sizetOut) {
  a_szOut[0] = '\0';
  if (!a_szXml || !a_szXml[0]) return;
  char szStart[64], szEnd[64];
  snprintf(szStart, sizeof(szStart), "<%s>", a_szTag);
  snprintf(szEnd, sizeof(szEnd), "</%s>", a_szTag);
  if (!COsXml::GetContent(a_szXml, szStart, szEnd, a_szOut, (unsigned long)a_sizetOut, true, false))
    a_szOut[0] = '\0';
}

// The two rules for log values: a value written as a quoted source literal
// (_T("...")) is unwrapped, and "0" or "NULL" counts as absent.
void LogValue(const char* a_szXml, const char* a_szTag, char* a_szOut, size_t a_sizetOut) {
  Element(a_szXml, a_szTag, a_szOut, a_sizetOut);
  size_t n = strlen(a_szOut);
  if (n >= 4 && strncmp(a_szOut, "_T(\"", 4) == 0) {
    size_t sizetKeep = n >= 6 ? n - 6 : 0;
    memmove(a_szOut, a_szOut + 4, sizetKeep);
    a_szOut[sizetKeep] = '\0';
  }
  if (strcmp(a_szOut, "0") == 0 || strcasecmp(a_szOut, "NULL") == 0) a_szOut[0] = '\0';
}

// Appends "/" and a component (no separator doubling).
void Join(char* a_szPath, size_t a_sizetPath, const char* a_szComponent) {
  size_t n = strlen(a_szPath);
  if (n > 0 && a_szPath[n - 1] != '/') COsString::SStrCat(a_szPath, a_sizetPath, "/");
  COsString::SStrCat(a_szPath, a_sizetPath, a_szComponent);
}

EOSCFGENTITY EntityOf(const char* a_szEntity) {
  static const struct {
    const char* szName;
    EOSCFGENTITY eoscfgentity;
  } s_aentity[] = {
      {"application", OS_CFGENTITY_APPLICATION}, {"driver", OS_CFGENTITY_DRIVER},
      {"utility", OS_CFGENTITY_UTILITY},         {"apputility", OS_CFGENTITY_APPUTILITY},
      {"dll", OS_CFGENTITY_DLL},
  };
  for (const auto& e : s_aentity)
    if (strcmp(a_szEntity, e.szName) == 0) return e.eoscfgentity;
  return OS_CFGENTITY_UNRECOGNIZED;
}

// <version> of the identity: "%02d" fields, "%04d" year; without <version>
// six "00" and "0000"; a missing element leaves its text empty.
void VersionRecord(const char* a_szIdentity, OsCfgVersion* a_poscfgversion) {
  memset(a_poscfgversion, 0, sizeof(*a_poscfgversion));
  char szVersion[1024];
  Element(a_szIdentity, "version", szVersion, sizeof(szVersion));
  struct Field {
    const char* szTag;
    char* szOut;
    bool blYear;
  } afield[] = {
      {"major", a_poscfgversion->szMajor, false}, {"minor", a_poscfgversion->szMinor, false},
      {"patch", a_poscfgversion->szPatch, false}, {"build", a_poscfgversion->szBuild, false},
      {"day", a_poscfgversion->szDay, false},     {"month", a_poscfgversion->szMonth, false},
      {"year", a_poscfgversion->szYear, true},
  };
  if (!strstr(a_szIdentity, "<version>")) {
    for (Field& f : afield) COsString::SStrCpy(f.szOut, 16, f.blYear ? "0000" : "00");
    return;
  }
  for (Field& f : afield) {
    char szValue[32];
    Element(szVersion, f.szTag, szValue, sizeof(szValue));
    if (!strstr(szVersion, f.szTag)) continue;
    snprintf(f.szOut, 16, f.blYear ? "%04d" : "%02d", atoi(szValue));
  }
}

const char* Key(unsigned int a_uTag) {
  const char* psz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return psz ? psz : "";
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface open
// ---------------------------------------------------------------------------

namespace {

// Step 4: the folder the caller names; only a name that is safe as one
// folder component is used (no separators, no "." or ".." tricks).
void CallerName(const char* a_szTask, char* a_szCaller, size_t a_sizetCaller) {
  char szCallerRaw[kServicesPath];
  Element(a_szTask, "callername", szCallerRaw, sizeof(szCallerRaw));
  szCallerRaw[63] = '\0';
  if (!szCallerRaw[0] || !COsCfg::GetSafeName(a_szCaller, a_sizetCaller, szCallerRaw))
    COsString::SStrCpy(a_szCaller, a_sizetCaller, "roda");
}

// Step 5: the level the task asks for.
int TaskLevel(const char* a_szTask) {
  char szLogging[64], szLoggingLevel[64];
  Element(a_szTask, "logging", szLogging, sizeof(szLogging));
  Element(a_szTask, "logginglevel", szLoggingLevel, sizeof(szLoggingLevel));
  if (strcmp(szLogging, "off") == 0) return 0;
  if (strcmp(szLogging, "on") == 0) return szLoggingLevel[0] ? atoi(szLoggingLevel) : 1;
  return szLoggingLevel[0] ? atoi(szLoggingLevel) : 0;
}

// What the folder computation tells about the caller (step 8).
struct CallerPlace {
  char szRoot[kServicesPath];
  char szModel[64];
  char szCompany[kServicesPath];
  char szCompanyFolder[kServicesPath];
  char szBinary[kServicesPath];
};

// Steps 8 to 9: where this caller's files go. False when the folders cannot
// be computed.
bool CallerFolders(const char* a_szCaller, CallerPlace& a_place) {
  COsCfgImpl* poscfgimpl = COsCfgImpl::Create(OS_CFGENTITY_UTILITY, a_szCaller);
  if (!poscfgimpl) return false;
  poscfgimpl->GetBrand();
  EOSSTS sts = poscfgimpl->SetDirectories(
      a_place.szRoot, sizeof(a_place.szRoot), a_place.szModel, sizeof(a_place.szModel), a_place.szCompany,
      sizeof(a_place.szCompany), a_place.szCompanyFolder, sizeof(a_place.szCompanyFolder), a_place.szBinary,
      sizeof(a_place.szBinary));
  COsCfgImpl::Destroy(poscfgimpl);
  if (sts != OS_STS_SUCCESS) return false;
  if (strcasecmp(a_place.szCompany, "zunar") == 0)
    COsString::SStrCpy(a_place.szCompany, sizeof(a_place.szCompany), "zunar");
  return true;
}

// Step 11: the caller's folder, created when missing. False when it cannot
// be had: below the root only real folders lead to it, never a link. Where
// the chain of trust to the folder that holds it fails for this user,
// nothing is made there (true: his log folder goes to his home place).
bool CallerFolder(const CallerPlace& a_place, const char* a_szCaller, char* a_szFolder, size_t a_sizetFolder) {
  COsString::SStrCpy(a_szFolder, a_sizetFolder, a_place.szRoot);
  if (a_place.szCompany[0] && !strstr(a_place.szRoot, a_place.szCompany))
    Join(a_szFolder, a_sizetFolder, a_place.szCompany);
  if (a_place.szModel[0]) Join(a_szFolder, a_sizetFolder, a_place.szModel);
  Join(a_szFolder, a_sizetFolder, a_szCaller);
  if (!a_place.szModel[0] && a_place.szBinary[0]) {
    Join(a_szFolder, a_sizetFolder, a_szCaller);
    Join(a_szFolder, a_sizetFolder, a_place.szBinary);
  }
  char szAbove[kServicesPath];
  COsString::SStrCpy(szAbove, sizeof(szAbove), a_szFolder);
  char* pszSlash = strrchr(szAbove, '/');
  if (pszSlash && pszSlash != szAbove) *pszSlash = '\0';
  const int iAbove = OsFsOpenDir(OS_FSBASE_CALLER, szAbove, 0, 0);
  if (iAbove == -EACCES) return true;
  if (iAbove >= 0) close(iAbove);
  // Made (each missing folder shared, 01777) down to the root by the chain
  // of trust, and below the root through real folders only: no link below
  // the root is followed.
  const size_t sizetRoot = strlen(a_place.szRoot);
  if (strncmp(a_szFolder, a_place.szRoot, sizetRoot) != 0) return false;
  const int iRoot = OsFsOpenDir(OS_FSBASE_CALLER, a_place.szRoot, OS_FSDIR_MAKE, 01777);
  if (iRoot < 0) return false;
  const int iFolder =
      OsFsOpenDir(iRoot, a_szFolder + sizetRoot + strspn(a_szFolder + sizetRoot, "/"), OS_FSDIR_MAKE | OS_FSDIR_BELOW, 01777);
  close(iRoot);
  // A caller folder there that the chain refuses (another user's) is no
  // failure: the log folder then goes to the user's home place. A link
  // there is (it is never followed).
  if (iFolder == -EACCES) return true;
  if (iFolder < 0) return false;
  close(iFolder);
  return true;
}

// Step 12: a const.ini of the caller may raise the level (its "debug=" in
// the first bytes); whether there is one is kept for the start.
int ConstIniLevel(const char* a_szFolder, int a_iLevel) {
  char szConstIni[kServicesPath];
  COsString::SStrCpy(szConstIni, sizeof(szConstIni), a_szFolder);
  Join(szConstIni, sizeof(szConstIni), "const.ini");
  // Only a file nobody but root and this user could have put there counts.
  const int iFd = OsCfgOpenTrusted(szConstIni);
  if (iFd < 0) {
    s_blNonOsWithoutConstIni = true;
    return a_iLevel;
  }
  s_blNonOsWithoutConstIni = false;
  char szHead[128];
  ssize_t nRead;
  do nRead = read(iFd, szHead, sizeof(szHead) - 1); while (nRead < 0 && errno == EINTR);
  close(iFd);
  const size_t n = nRead > 0 ? (size_t)nRead : 0;
  szHead[n] = '\0';
  for (size_t i = 0; i < n; i++)
    if (szHead[i] >= 'A' && szHead[i] <= 'Z') szHead[i] = (char)(szHead[i] - 'A' + 'a');
  const char* pszDebug = strstr(szHead, "debug=");
  if (pszDebug) {
    int iDebug = (int)strtol(pszDebug + 6, nullptr, 0);
    if (iDebug != 0) return iDebug;
  }
  return a_iLevel;
}

}  // namespace

extern "C" void OsServicesProcessInterfaceOpen(const char* a_szTask, bool a_blDisable) {
  // 1.
  if (!a_szTask || !strstr(a_szTask, "<interfaceopen>")) {
    COsLog::Assert();
    return;
  }
  // 2.-3. An inherited block applies unless the task says <inherit>false.
  COsCfg::OsCfgServicesArgumentsGet(nullptr, 0, a_blDisable);
  if (s_szOsServicesArguments[0]) {
    char szInherit[kServicesPath];
    Element(a_szTask, "inherit", szInherit, sizeof(szInherit));
    szInherit[63] = '\0';
    if (strcasecmp(szInherit, "false") != 0) return;
    COsCfg::OsCfgServicesArgumentsClear(2);
  }

  char szCaller[64];
  CallerName(a_szTask, szCaller, sizeof(szCaller));
  COsString::SStrCpy(s_szUniqueName, sizeof(s_szUniqueName), szCaller);
  int iLevel = TaskLevel(a_szTask);

  // 6.-7.
  char szForce[16];
  Element(a_szTask, "forcesetaccess", szForce, sizeof(szForce));
  bool blForceSetAccess = strcmp(szForce, "true") == 0;
  char szUser[1024];
  Element(a_szTask, "username", szUser, sizeof(szUser));
  if (szUser[0]) Cut(s_szInterfaceOpenUsername, sizeof(s_szInterfaceOpenUsername), szUser);

  CallerPlace place;
  if (!CallerFolders(szCaller, place)) {
    COsLog::Assert();
    return;
  }

  // 10. Stamp: UTC, year to millisecond, three zeros.
  OsTimeRecord ostimerecord;
  uint64_t u64Extra = 0;
  COsTime::GetSystemTime(&ostimerecord, &u64Extra);
  char szStamp[32];
  COsTime::GetStringTimeEx(&ostimerecord, u64Extra, szStamp, (int)sizeof(szStamp));

  char szFolder[kServicesPath];
  if (!CallerFolder(place, szCaller, szFolder, sizeof(szFolder))) {
    COsLog::Assert();
    return;
  }
  iLevel = ConstIniLevel(szFolder, iLevel);

  // 13.-14. The log folder of this start, published for children and modules.
  char szLogFolder[kServicesPath];
  // Made new, owner-only and held for the process's life (the caller
  // folder's owner may rename what is in it): processes started in the same
  // millisecond never share one.
  const int iLog = OsFsMakeLogDir(szFolder, szStamp, szLogFolder, sizeof(szLogFolder));
  if (iLog < 0) {
    COsLog::Assert();
    return;
  }
  OsLogFolderHold(iLog, szLogFolder, szFolder);
  OsLogFolderLogPassedOver();
  char szLevel[16];
  snprintf(szLevel, sizeof(szLevel), "%d", iLevel);
  OsServicesSetArguments(szLogFolder, place.szModel, szLevel, nullptr, place.szCompanyFolder, true, blForceSetAccess);
  COsCfg::ServicesArgumentsSetAndLock(true);
  COsCfg::ServicesArgumentsSetAndLock(false);
  s_blTopMostInvocation = true;
}

// ---------------------------------------------------------------------------
// Start
// ---------------------------------------------------------------------------

namespace {

// What the steps of one start hand on to each other.
struct StartRun {
  int iDebug;
  char szUniqueText[kServicesPath];
  EOSCFGENTITY eoscfgentity;
  char szLogFile[kServicesPath];
  char szLogFilter[kServicesPath];
  bool blForceSetAccess;
  char szApp[kServicesPath];
};

// Step 2: the debug word of the environment; its core switch lifts the core
// size limit as far as this process may.
int DebugWordAndCoreLimit() {
  int iDebug = COsCfg::GetEnvLong("QVM_DEBUG", 0);
  if (iDebug & OS_LOGDEBUG_COREUNLIMITED) {
    struct rlimit rl;
    rl.rlim_cur = RLIM_INFINITY;
    rl.rlim_max = RLIM_INFINITY;
    if (setrlimit(RLIMIT_CORE, &rl) != 0 && getrlimit(RLIMIT_CORE, &rl) == 0) {
      // Without the privilege to raise the hard limit, go as far as it allows.
      rl.rlim_cur = rl.rlim_max;
      setrlimit(RLIMIT_CORE, &rl);
    }
  }
  return iDebug;
}

// Steps 3 to 4: the unique name, the kind of binary, log settings and
// version from the binary's identity block.
void ReadIdentity(StartRun& a_run) {
  const char* pszIdentity = Identity();
  Element(pszIdentity, "uniquename", a_run.szUniqueText, sizeof(a_run.szUniqueText));
  char szEntity[32];
  Element(pszIdentity, "entity", szEntity, sizeof(szEntity));
  a_run.eoscfgentity = EntityOf(szEntity);
  if (strcmp(a_run.szUniqueText, "*") == 0) {
    char* szUniqueText = a_run.szUniqueText;
    char szBinary[kServicesPath] = "";
    COsCfg::GetCurrentBinaryPath(szBinary, sizeof(szBinary));
    const char* pszName = strrchr(szBinary, '/');
    COsString::SStrCpy(szUniqueText, sizeof(a_run.szUniqueText), pszName ? pszName + 1 : szBinary);
    for (char* psz = szUniqueText; *psz; psz++)
      if (*psz >= 'A' && *psz <= 'Z') *psz = (char)(*psz - 'A' + 'a');
    char* pszWia = szUniqueText[0] ? strstr(szUniqueText + 1, "wia.dll") : nullptr;
    if (pszWia) *pszWia = '\0';
    char* pszDot = strchr(szUniqueText, '.');
    if (pszDot) *pszDot = '\0';
  }
  Cut(s_szUniqueName, sizeof(s_szUniqueName), a_run.szUniqueText);

  char szValue[64];
  LogValue(pszIdentity, "logfile", a_run.szLogFile, sizeof(a_run.szLogFile));
  Element(pszIdentity, "loglevel", szValue, sizeof(szValue));
  if (szValue[0]) a_run.iDebug |= atoi(szValue);
  LogValue(pszIdentity, "logfilter", a_run.szLogFilter, sizeof(a_run.szLogFilter));
  Element(pszIdentity, "forcesetaccess", szValue, sizeof(szValue));
  a_run.blForceSetAccess = strcmp(szValue, "true") == 0;
  VersionRecord(pszIdentity, &s_oscfgversion);
}

// The utility's log folder a_szFolder (made when missing, shared: 01777);
// one the chain of trust refuses (another user's, or one others may fill)
// is passed over for a new owner-only one beside it with a name nobody can
// foresee (said on standard error: there is no log yet). False when none
// could be had.
bool UtilityLogFolder(char* a_szFolder, size_t a_sizetFolder) {
  int iDir = OsLogFolderOpenDir(a_szFolder, OS_FSDIR_MAKE, 01777);
  if (iDir >= 0) {
    close(iDir);
    return true;
  }
  fprintf(stderr, "log folder passed over, another user's or open to others: <%.400s>\n", a_szFolder);
  OsFsCallerDir dir;
  char szPrefix[NAME_MAX + 1], szMade[NAME_MAX + 1];
  if (OsLogFolderOpenFileDir(a_szFolder, &dir) != 0) return false;
  iDir = snprintf(szPrefix, sizeof(szPrefix), "%s.", dir.szName) < (int)sizeof(szPrefix)
             ? OsFsOpenDir(dir.iDir, szPrefix, OS_FSDIR_FRESH, 0700, szMade, sizeof(szMade))
             : -ENAMETOOLONG;
  close(dir.iDir);
  if (iDir < 0) return false;
  close(iDir);
  // The random part as it was made, under the folder's own name.
  char szFresh[kServicesPath];
  if (snprintf(szFresh, sizeof(szFresh), "%s.%s", a_szFolder, szMade + strlen(szPrefix)) >= (int)sizeof(szFresh))
    return false;
  COsString::SStrCpy(a_szFolder, a_sizetFolder, szFresh);
  return true;
}

// Step 6 for a utility: its log file below the caller's log path (or a log
// folder of its own when it was started alone), level, root and caller from
// the inherited block. False when the folders cannot be computed.
bool UtilityLogPlace(StartRun& a_run) {
  char* szLogFile = a_run.szLogFile;
  const size_t sizetLogFile = sizeof(a_run.szLogFile);
  if (a_run.eoscfgentity == OS_CFGENTITY_APPUTILITY || !s_szOsServicesArguments[0]) {
    COsCfg::OsCfgServicesArgumentsGet(nullptr, 0, false);
    if (!s_szOsServicesArguments[0]) s_blTopMostInvocation = true;
  }
  char szRoot[kServicesPath];
  char szModelName[64] = "";
  COsCfgImpl* poscfgimpl = COsCfgImpl::Create(OS_CFGENTITY_UTILITY, "roda");
  EOSSTS sts = poscfgimpl ? poscfgimpl->SetDirectories(szRoot, sizeof(szRoot), szModelName, sizeof(szModelName),
                                                       nullptr, 0, nullptr, 0, nullptr, 0)
                          : OS_STS_FAIL;
  if (poscfgimpl) COsCfgImpl::Destroy(poscfgimpl);
  if (sts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetDirectories failed...");
    COsLog::Assert();
    return false;
  }
  COsString::SStrCpy(szLogFile, sizetLogFile, szRoot);
  char szLogModel[64] = "";
  if (!s_szOsServicesArguments[0]) {
    COsString::SStrCpy(szLogModel, sizeof(szLogModel), szModelName);
    char szLogFolder[kServicesPath];
    COsString::SStrCpy(szLogFolder, sizeof(szLogFolder), szRoot);
    if (szModelName[0]) Join(szLogFolder, sizeof(szLogFolder), szModelName);
    Join(szLogFolder, sizeof(szLogFolder), "roda");
    Join(szLogFolder, sizeof(szLogFolder), "log");
    OsServicesSetArguments(szLogFolder, szLogModel, "0", nullptr, nullptr, false, false);
    COsCfg::ServicesArgumentsSetAndLock(true);
    COsCfg::ServicesArgumentsSetAndLock(false);
  }
  char szLogModelBlock[kServicesPath];
  LogValue(s_szOsServicesArguments, "logmodel", szLogModelBlock, sizeof(szLogModelBlock));
  Cut(szLogModel, sizeof(szLogModel), szLogModelBlock);
  char szLogPath[kServicesPath];
  LogValue(s_szOsServicesArguments, "logpath", szLogPath, sizeof(szLogPath));
  if (szLogPath[0]) {
    // The unique name is one folder and one file name below the log path.
    char szSafe[64];
    if (!COsCfg::GetSafeName(szSafe, sizeof(szSafe), s_szUniqueName))
      COsString::SStrCpy(szSafe, sizeof(szSafe), "roda");
    COsString::SStrCpy(szLogFile, sizetLogFile, szLogPath);
    Join(szLogFile, sizetLogFile, szSafe);
    if (!UtilityLogFolder(szLogFile, sizetLogFile)) {
      szLogFile[0] = '\0';
    } else {
      Join(szLogFile, sizetLogFile, szSafe);
      if (szModelName[0]) {
        COsString::SStrCat(szLogFile, sizetLogFile, "_");
        COsString::SStrCat(szLogFile, sizetLogFile, szModelName);
      } else if (szLogModel[0]) {
        COsString::SStrCat(szLogFile, sizetLogFile, "_");
        COsString::SStrCat(szLogFile, sizetLogFile, szLogModel);
      }
      COsString::SStrCat(szLogFile, sizetLogFile, ".log");
    }
  }
  if (a_run.iDebug == 0) {
    const char* pszLevel = strstr(s_szOsServicesArguments, "<loglevel>");
    if (pszLevel) a_run.iDebug = atoi(pszLevel + strlen("<loglevel>"));
  }
  char szRootPath[kServicesPath];
  Element(s_szOsServicesArguments, "rootpath", szRootPath, sizeof(szRootPath));
  if (strcmp(szRootPath, "(null)") == 0) szRootPath[0] = '\0';
  COsString::SStrCpy(s_szWriteableRootPath, sizeof(s_szWriteableRootPath), szRootPath);
  char szCallerUnique[kServicesPath];
  Element(s_szOsServicesArguments, "callersuniquename", szCallerUnique, sizeof(szCallerUnique));
  Cut(s_szUniqueNameCaller, sizeof(s_szUniqueNameCaller), szCallerUnique);
  Element(s_szOsServicesArguments, "app", a_run.szApp, sizeof(a_run.szApp));
  return true;
}

// Step 6: where this process logs. False when the start cannot go on.
bool WhereThisProcessLogs(StartRun& a_run) {
  switch (a_run.eoscfgentity) {
    case OS_CFGENTITY_APPLICATION:
    case OS_CFGENTITY_DRIVER:
    case OS_CFGENTITY_DLL:
      s_szOsServicesArguments[0] = '\0';
      s_blTopMostInvocation = true;
      return true;
    case OS_CFGENTITY_UTILITY:
    case OS_CFGENTITY_APPUTILITY:
      return UtilityLogPlace(a_run);
    default:
      COsLog::Assert();
      return true;
  }
}

// Steps 7 to 8: the process-wide objects (text, log, configuration store,
// languages), each published as its global.
void CreateProcessObjects(const StartRun& a_run, const char* a_szArguments) {
  COsCfg::CreateSecurityAttributes(a_run.szUniqueText);
  g_posstring = new (std::nothrow) COsString;
  COsLog* poslog = new (std::nothrow)
      COsLog(a_run.szUniqueText, a_run.szLogFile, a_run.iDebug, a_run.szLogFilter[0] ? a_run.szLogFilter : nullptr);
  g_poslog = poslog;
  if (!g_posstring || !poslog) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
  // The store publishes itself as g_poscfg while it loads.
  COsCfg* poscfg = new (std::nothrow) COsCfg(a_run.szUniqueText, a_run.eoscfgentity, a_szArguments, &s_oscfgversion,
                                             a_run.blForceSetAccess, a_run.szApp);
  if (!poscfg) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
  // Written only when it differs: the store's log-folder thread reads the
  // global from the moment the load starts it.
  if (g_poscfg != poscfg) g_poscfg = poscfg;
  COsLocale* poslocale = new (std::nothrow) COsLocale;
  if (!poslocale) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
  g_poslocale = poslocale;
}

// Step 11: the block that children and other modules will see.
void PublishArgumentsForChildren(EOSCFGENTITY a_eoscfgentity) {
  switch (a_eoscfgentity) {
    case OS_CFGENTITY_APPLICATION:
    case OS_CFGENTITY_DLL:
      OsServicesSetArguments(Key(OS_CFGTAG_LOGDIRECTORY), "", Key(OS_CFGTAG_DEBUG), nullptr, Key(OS_CFGTAG_ROOTPATH),
                             false, false);
      break;
    case OS_CFGENTITY_DRIVER:
      OsServicesSetArguments(Key(OS_CFGTAG_LOGDIRECTORY), Key(OS_CFGTAG_MODELDIRECTORYREAL), Key(OS_CFGTAG_DEBUG),
                             nullptr, Key(OS_CFGTAG_ROOTPATH), false, false);
      break;
    case OS_CFGENTITY_UTILITY:
    case OS_CFGENTITY_APPUTILITY:
      if (s_blNonOsWithoutConstIni) {
        char szCaller[kServicesPath];
        Element(s_szOsServicesArguments, "callersuniquename", szCaller, sizeof(szCaller));
        Cut(s_szUniqueName, sizeof(s_szUniqueName), szCaller);
        COsString::SStrCpy(s_szLogFolderParent, sizeof(s_szLogFolderParent), Key(OS_CFGTAG_LOGDIRECTORY));
        char* pszSlash = strrchr(s_szLogFolderParent, '/');
        if (pszSlash) *pszSlash = '\0';
        OsServicesSetArguments(s_szLogFolderParent, Key(OS_CFGTAG_MODELDIRECTORYREAL), Key(OS_CFGTAG_DEBUG), nullptr,
                               Key(OS_CFGTAG_ROOTPATH), true, false);
      }
      break;
    default:
      COsLog::Assert();
      break;
  }
}

}  // namespace

extern "C" void OsServicesStart(const char* a_szArguments) {
  // 1.
  s_szUniqueName[0] = '\0';
  s_szUniqueNameCaller[0] = '\0';
  memset(&s_oscfgversion, 0, sizeof(s_oscfgversion));
  tzset();
  OsSocketOsServicesStart();

  StartRun run;
  memset(&run, 0, sizeof(run));
  run.iDebug = DebugWordAndCoreLimit();
  ReadIdentity(run);

  // 5.
  if (!g_posmem) {
    COsMem* posmem = new (std::nothrow) COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
    if (!posmem) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
  }

  if (!WhereThisProcessLogs(run)) return;
  CreateProcessObjects(run, a_szArguments);
  OsLogFolderLogPassedOver();

  // 9.
  if (g_poscfg && run.iDebug != 0 && strcmp(Key(OS_CFGTAG_DEBUG), "0") == 0)
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG, "1");

  // 10.
  if (g_poslog && g_poslog->GetDebugLevel()) {
    if (g_poscfg) g_poscfg->Dump(nullptr);
    OSLOG(OS_LOG_DEBUG, "%s before...<%s>", s_szOsServicesArgumentsName, s_szOsServicesArguments);
  }

  PublishArgumentsForChildren(run.eoscfgentity);

  // 12.
  if (g_poslog && g_poslog->GetDebugLevel())
    OSLOG(OS_LOG_DEBUG, "%s after...<%s>", s_szOsServicesArgumentsName, s_szOsServicesArguments);

  // 13.
  long lAffinity = strtol(Key(OS_CFGTAG_FORCE_THREADAFFINITY), nullptr, 0);
  if (lAffinity != 0) {
    OSLOG(OS_LOG_DEBUG, "ForceThreadAffinity set to %d...", (int)lAffinity);
    COsThread::AffinitySetMaskCurrentThread((uint64_t)lAffinity);
  }

  // 14.
  if (g_posmem) g_posmem->GlobalStart();

  // The desktop scanner service is asked for once per start (it starts
  // nothing on this platform).
  COsUsb::StartZpscannerserviceDesktop();
}

// ---------------------------------------------------------------------------
// Stop
// ---------------------------------------------------------------------------

namespace {

// Deletes the object a global points at, the global going null first.
template <typename T>
void DeleteGlobal(T*& a_ptGlobal) {
  T* pt = a_ptGlobal;
  a_ptGlobal = nullptr;
  delete pt;
}

// Steps 7 to 9: each global is null before its object goes; the log goes
// after every other object that may log.
void DeleteProcessObjects() {
  if (g_poslocale) DeleteGlobal(g_poslocale);
  if (g_poscfg) DeleteGlobal(g_poscfg);
  if (g_posmem) DeleteGlobal(g_posmem);
  if (g_poslog) {
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)g_poslog);
    OSLOG(OS_LOG_DEBUG, "mem>>> stack:%llu", (unsigned long long)g_poslog->GetStackUsage());
    g_poslog->LogMemoryUsage();
    OSLOG(OS_LOG_MILESTONE, "### OsServicesStop...");
    DeleteGlobal(g_poslog);
  }
  if (g_posstring) DeleteGlobal(g_posstring);
}

// Removes the folder a_szPath when it is an empty folder (through its
// folder, only while the name still names the folder looked at).
void RemoveEmptyFolder(const char* a_szPath) {
  char szPath[kServicesPath];
  COsString::SStrCpy(szPath, sizeof(szPath), a_szPath);
  for (size_t n = strlen(szPath); n > 1 && szPath[n - 1] == '/'; n--) szPath[n - 1] = '\0';
  OsFsCallerDir dir;
  if (OsLogFolderOpenFileDir(szPath, &dir) != 0) return;
  struct stat st;
  if (OsFsStatAt(dir.iDir, dir.szName, &st) == 0 && S_ISDIR(st.st_mode)) OsFsRemoveAt(dir.iDir, dir.szName, 0, &st);
  close(dir.iDir);
}

}  // namespace

extern "C" void OsServicesStop() {
  // 1. Reap the ended children the library started, without waiting (never
  // any child: another part of the process may wait for its own).
  OSLOG(OS_LOG_DEBUG, "Removing defunct processes...");
  OsSpawnedReapEnded();
  errno = 0;

  // 2.-4.
  if (g_posmem) g_posmem->GlobalStop();
  char szLogDirectory[kServicesPath];
  COsString::SStrCpy(szLogDirectory, sizeof(szLogDirectory), Key(OS_CFGTAG_LOGDIRECTORY));
  COsCfg::OsCfgServicesArgumentsClear(8);

  // 5.
  if (g_poscfg) g_poscfg->StopManageLogDirectories();

  // 6. Static clean-ups, in this order.
  COsFile::CleanStatic();
  OsSocketCleanupStatic();
  OsThreadCleanupStatic();
  OsUsbCleanupStatic();
  COsUsbEnum::CleanStatic();
  OsResourceCleanupStatic();

  DeleteProcessObjects();

  // 10.
  OsCfgCleanupStatic();
  COsFile::Shutdown();

  // 11. The top-most invocation owns its log folder: gone when empty (the
  // held one only while its name still names it).
  if (OsLogFolderFd() >= 0)
    OsLogFolderRelease(s_blTopMostInvocation);
  else if (szLogDirectory[0] && s_blTopMostInvocation)
    RemoveEmptyFolder(szLogDirectory);

  // 12.
  COsCfg::SetEnv("QVM_OVERRIDEINI", nullptr);
  COsCfg::DestroySecurityAttributes();

  // 13.
  s_blTopMostInvocation = false;
  s_szUniqueName[0] = '\0';
  s_szUniqueNameCaller[0] = '\0';
  s_szScanBridgeVersion[0] = '\0';
  s_szOsServicesArguments[0] = '\0';
}
