// os_coscfg_env.cpp: environment access with defaults, the environment
// snapshot, the service test, and the services-arguments block that a
// process publishes for its children and for other modules on its thread.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "os_copycut.h"
#include "os_coscfg.h"
#include "os_coscfg_childenv.h"
#include "os_coscfg_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_cosxml.h"

// Carries settings between processes and between modules of one process through environment
// variables. OsServicesSetArguments either takes over a ready XML text or composes one from the
// configuration store, in both cases into s_szOsServicesArguments. ServicesArgumentsSetAndLock
// then puts that text into the environment and keeps s_vpvLock until it is called again with
// false, while OsCfgServicesArgumentsForChild only formats it for a child's environment. On the
// receiving side OsCfgServicesArgumentsGet finds the text again, and OsCfgServicesArgumentsClear
// takes the variables away. The plain getters and the snapshot work on the same process
// environment, and the snapshot also serves the widest form of clearing.
extern char** environ;

// The binary's identity block; a binary without one simply has none.
#pragma weak g_szOsXml

char s_szOsServicesArguments[2048];
// Name of the variable in which the last OsCfgServicesArgumentsGet found its text, or the plain
// process-wide name when it found none.
char s_szOsServicesArgumentsName[64];
// Stands in for the root path in the block while there is no store and the caller gives none.
char s_szWriteableRootPath[512];
char s_szInterfaceOpenUsername[256];
char s_szUniqueName[64];
// When true, clearing the thread's variables removes the process-wide pair as well.
bool s_blTopMostInvocation = false;

namespace {

const char s_szArgumentsVar[] = "QVM_OSSERVICESARGUMENTS";
const char s_szArgumentsVarUnicode[] = "QVM_OSSERVICESARGUMENTSUNICODE";
const char s_szArgumentsVarDisabled[] = "QVM_OSSERVICESARGUMENTSDISABLED";

// Held from ServicesArgumentsSetAndLock(true) to the matching call with false, so a missing second
// call leaves the next taker spinning.
volatile OsSpinLockWord s_vpvLock = 0;

// The environment snapshot: one text and the pair array into it.
char* s_szOsCfgEnvList = nullptr;
// The pairs point into s_szOsCfgEnvList, so the two blocks are made and freed together. A pair
// with a null name ends the array.
OsCfgEnvList* s_aoscfgenvlist = nullptr;

// -1 until decided; then 0 not a service, 1 a service, 2 a service that is
// also a WIA host or the scanner service program.
int s_iIsService = -1;

unsigned long long ThreadId() { return (unsigned long long)syscall(SYS_gettid); }

// The per-thread carrying variables of the calling process and thread.
void ThreadVarNames(char* a_szPlain, char* a_szUnicode, size_t a_sizetBytes) {
  // Both ids are written in lower-case hex without padding: process 4660 and thread 4661 give
  // QVM_OSSERVICESARGUMENTS_1234_1235. The longest Unicode name is 31 + 16 + 1 + 16 characters, 65
  // bytes with its terminator, so the callers' 80 bytes are enough.
  unsigned long long u64Pid = (unsigned long long)getpid();
  unsigned long long u64Tid = ThreadId();
  snprintf(a_szPlain, a_sizetBytes, "QVM_OSSERVICESARGUMENTS_%llx_%llx", u64Pid, u64Tid);
  snprintf(a_szUnicode, a_sizetBytes, "QVM_OSSERVICESARGUMENTSUNICODE_%llx_%llx", u64Pid, u64Tid);
}

// A value read from an arguments text: a quoted source literal _T("...")
// is unwrapped, and "0" or "NULL" (any case) counts as empty.
void UnwrapValue(char* a_szValue) {
  size_t sizet = strlen(a_szValue);
  // Six characters are the empty literal, the shortest that can be unwrapped. For _T("abc"), 9
  // long, the move brings abc") to the front and the zero at index 9 - 6 = 3 leaves abc. The move
  // does not carry the terminator, so that zero is what ends the text.
  if (sizet >= 6 && !strncmp(a_szValue, "_T(\"", 4)) {
    memmove(a_szValue, a_szValue + 4, sizet - 4);
    a_szValue[sizet - 6] = 0;
  }
  // Only the whole value counts: "10" stays as it is. A log level of "0" turns into empty text,
  // which atoi still reads as 0.
  if (!strcmp(a_szValue, "0") || !strcasecmp(a_szValue, "NULL")) a_szValue[0] = 0;
}

// Takes an element of the block into a_szValue; false when it is absent.
bool BlockValue(const char* a_szXml, const char* a_szElement, char* a_szValue, size_t a_sizetBytes) {
  char szStart[64];
  char szEnd[64];
  snprintf(szStart, sizeof(szStart), "<%s>", a_szElement);
  snprintf(szEnd, sizeof(szEnd), "</%s>", a_szElement);
  if (!COsXml::GetContent(a_szXml, szStart, szEnd, a_szValue, (unsigned long)a_sizetBytes, true, false)) {
    a_szValue[0] = 0;
    return false;
  }
  // A value that unwraps to nothing still returns true, so an element holding NULL makes the
  // caller set an empty folder, while an absent element leaves the folder alone.
  UnwrapValue(a_szValue);
  return true;
}

// The store keeps its own copy of a log folder or model name taken from the
// arguments, so the key stays valid whatever the caller does with its text.
// Start-up republishes the value the store already holds; that writes
// nothing, so the log-folder thread started by the load reads it unraced.
void KeepKeyCopy(char* a_szCopy, size_t a_sizetCopy, unsigned int a_uTag, const char* a_szText) {
  if (!a_szText) a_szText = "";
  // Compares only as many characters as the copy can hold, so the tail of an overlong text does
  // not count as a change.
  if (strncmp(a_szCopy, a_szText, a_sizetCopy - 1) != 0) OsCopyCut(a_szCopy, a_sizetCopy, a_szText);
  // This compares addresses, not texts. Once the key refers to this buffer, a new text written
  // into it needs no further Set.
  if (g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) != a_szCopy) g_poscfg->Set(OS_CFGSECTION_MAIN, a_uTag, a_szCopy);
}

void SetLogDirectory(const char* a_szLogPath) {
  COsCfgImpl* p = g_poscfg ? g_poscfg->GetImpl() : nullptr;
  if (!p) return;
  // Comparing, copying and setting the key happen under one lock, so two callers cannot mix their
  // texts in the buffer.
  COsSync::SpinLock(&p->m_lLogDirectoryLock);
  KeepKeyCopy(p->m_szLogDirectory, sizeof(p->m_szLogDirectory), OS_CFGTAG_LOGDIRECTORY, a_szLogPath);
  COsSync::SpinUnlock(&p->m_lLogDirectoryLock);
}

void SetModelDirectory(const char* a_szLogModel) {
  COsCfgImpl* p = g_poscfg ? g_poscfg->GetImpl() : nullptr;
  if (p) KeepKeyCopy(p->m_szModelDirectory, sizeof(p->m_szModelDirectory), OS_CFGTAG_MODELDIRECTORY, a_szLogModel);
}

// Makes a snapshot block read-only. The blocks are whole-page mappings of
// the memory manager, which unmaps them without writing to them.
void MakeReadOnly(void* a_pvBlock, size_t a_sizetBytes) {
  long lPage = sysconf(_SC_PAGESIZE);
  // mprotect accepts only a page-aligned address; a block that is not aligned simply stays
  // writable.
  if (lPage <= 0 || ((uintptr_t)a_pvBlock % (uintptr_t)lPage) != 0) return;
  // Rounds up to whole pages: with 4096-byte pages, 5000 bytes become 8192. The rest of the last
  // page turns read-only too, so nothing else may live there.
  size_t sizetPages = (a_sizetBytes + (size_t)lPage - 1) / (size_t)lPage * (size_t)lPage;
  if (mprotect(a_pvBlock, sizetPages, PROT_READ) != 0) OSLOGCFG(OS_LOG_ASSERT, "mprotect failed...%p", a_pvBlock);
}

}  // namespace

// ---------------------------------------------------------------------------
// Environment.
// ---------------------------------------------------------------------------

EOSSTS COsCfg::GetEnv(const char* a_szEnvName, const char* a_szDefault, size_t a_sizetBytes, char* a_szValue,
                      bool) {
  // A bad argument returns before the output buffer is touched; the later failures leave it as
  // empty text.
  if (!a_szEnvName) {
    OSLOGCFG(OS_LOG_ERROR, "a_szEnvName is null");
    return OS_STS_BADARG;
  }
  if (!*a_szEnvName) {
    OSLOGCFG(OS_LOG_ERROR, "a_szEnvName is empty");
    return OS_STS_BADARG;
  }
  if (!a_szValue) {
    OSLOGCFG(OS_LOG_ERROR, "a_szValue is null...<%s>", a_szEnvName);
    return OS_STS_BADARG;
  }
  if (a_sizetBytes <= 1) {
    OSLOGCFG(OS_LOG_ERROR, "a_sizetBytes <= 1...<%s> %d", a_szEnvName, (int)a_sizetBytes);
    return OS_STS_BADARG;
  }
  const char* szValue = getenv(a_szEnvName);
  // A variable that is set but empty is treated like an unset one and gets the default.
  if (szValue && *szValue) {
    size_t sizet = strlen(szValue);
    // The terminator needs a byte of its own: a 16-byte buffer takes 15 characters and refuses 16.
    // A value that is too long is an error; it is neither cut nor replaced by the default.
    if (sizet >= a_sizetBytes) {
      OSLOGCFG(OS_LOG_ERROR, "GetEnv error...<%s> %d %d", a_szEnvName, (int)sizet, (int)a_sizetBytes);
      a_szValue[0] = 0;
      return OS_STS_NOMEMORY;
    }
    memcpy(a_szValue, szValue, sizet + 1);
    return OS_STS_SUCCESS;
  }
  // Without a default, an unset variable is a success with empty text, so the status alone does
  // not tell whether it was set.
  if (!a_szDefault) {
    a_szValue[0] = 0;
    return OS_STS_SUCCESS;
  }
  size_t sizet = strlen(a_szDefault);
  if (sizet >= a_sizetBytes) {
    OSLOGCFG(OS_LOG_ERROR, "GetEnv error...<%s> <%s> %d", a_szEnvName, a_szDefault, (int)a_sizetBytes);
    a_szValue[0] = 0;
    return OS_STS_NOMEMORY;
  }
  memcpy(a_szValue, a_szDefault, sizet + 1);
  return OS_STS_SUCCESS;
}

int COsCfg::GetEnvLong(const char* a_szEnvName, int a_iDefault) {
  if (!a_szEnvName) {
    OSLOGCFG(OS_LOG_ASSERT, "a_szEnvName is null...");
    return 0;
  }
  char szDefault[32];
  char szValue[32];
  snprintf(szDefault, sizeof(szDefault), "%d", a_iDefault);
  // The default goes in as text and comes back through the same path. An int needs at most 11
  // characters, so only the variable's own value can be too long, and then the default is
  // returned.
  if (GetEnv(a_szEnvName, szDefault, sizeof(szValue), szValue) != OS_STS_SUCCESS) return a_iDefault;
  // Reads decimal digits up to the first other character: "12x" gives 12, while "abc" and "0x10"
  // give 0 and not the default.
  return atoi(szValue);
}

bool COsCfg::GetEnvBool(const char* a_szEnvName, bool a_blDefault) {
  if (!a_szEnvName) {
    OSLOGCFG(OS_LOG_ASSERT, "a_szEnvName is null...");
    return false;
  }
  char szValue[16];
  // An unset variable yields the default's own word, which the comparisons below recognise. A
  // value of 16 characters or more returns the default here, before the unrecognized-value
  // message.
  if (GetEnv(a_szEnvName, a_blDefault ? "true" : "false", sizeof(szValue), szValue) != OS_STS_SUCCESS)
    return a_blDefault;
  if (!strcasecmp(szValue, "false") || !strcmp(szValue, "0")) return false;
  if (!strcasecmp(szValue, "true") || !strcmp(szValue, "1")) return true;
  OSLOGCFG(OS_LOG_ASSERT, "unrecognized value...<%s>, returning default...%d", szValue, (int)a_blDefault);
  return a_blDefault;
}

EOSSTS COsCfg::ExistEnv(const char* a_szEnvName) {
  if (!a_szEnvName) {
    OSLOGCFG(OS_LOG_ASSERT, "a_szEnvName is null...");
    return OS_STS_FAIL;
  }
  // Unlike GetEnv, this counts a variable set to empty text as existing.
  return getenv(a_szEnvName) ? OS_STS_SUCCESS : OS_STS_FAIL;
}

EOSSTS COsCfg::SetEnv(const char* a_szEnvName, const char* a_szValue) {
  if (!a_szEnvName || !*a_szEnvName) {
    OSLOGCFG(OS_LOG_ERROR, "SetEnv bad arg...");
    return OS_STS_BADARG;
  }
  // A null value removes the variable, while empty text keeps it set with nothing in it. An
  // existing value is replaced.
  int iSts = a_szValue ? setenv(a_szEnvName, a_szValue, 1) : unsetenv(a_szEnvName);
  if (iSts != 0) {
    OSLOGCFG(OS_LOG_ERROR, "SetEnv error...<%s> <%s>", a_szEnvName, a_szValue ? a_szValue : "");
    return OS_STS_NOMEMORY;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsCfg::SetEnvUtf8ToUnicode(const char* a_szEnvName, const char* a_szValue) {
  // The text is stored byte for byte; no conversion takes place.
  return SetEnv(a_szEnvName, a_szValue);
}

void OsCfgEnvListFree() {
  // Without the manager that gave them the blocks can only be forgotten.
  if (!g_posmem) {
    s_szOsCfgEnvList = nullptr;
    s_aoscfgenvlist = nullptr;
    return;
  }
  // Every pointer taken from an earlier GetEnvList is dead after this.
  if (s_szOsCfgEnvList) g_posmem->Free(s_szOsCfgEnvList, __FILE__, __LINE__, OS_LOG_MEMVIRTUAL, true);
  if (s_aoscfgenvlist) g_posmem->Free(s_aoscfgenvlist, __FILE__, __LINE__, OS_LOG_MEMVIRTUAL, true);
  s_szOsCfgEnvList = nullptr;
  s_aoscfgenvlist = nullptr;
}

const OsCfgEnvList* COsCfg::GetEnvList() {
  // Only one snapshot exists at a time, so a new call invalidates the list the previous one
  // returned.
  OsCfgEnvListFree();
  size_t sizetCount = 0;
  size_t sizetTotal = 0;
  for (char** psz = environ; psz && *psz; psz++) {
    sizetCount++;
    // Counts each text with its terminator: "A=1" and "PATH=/bin" need 4 + 10 = 14 bytes.
    sizetTotal += strlen(*psz) + 1;
  }
  if (g_posmem) {
    // The extra byte keeps the request above zero for an empty environment; the pair array
    // likewise gets one extra entry for its end mark.
    s_szOsCfgEnvList = (char*)g_posmem->Alloc(sizetTotal + 1, __FILE__, __LINE__, OS_LOG_MEMVIRTUAL, true,
                                              "s_szOsCfgEnvList");
    if (s_szOsCfgEnvList)
      s_aoscfgenvlist = (OsCfgEnvList*)g_posmem->Alloc((sizetCount + 1) * sizeof(OsCfgEnvList), __FILE__, __LINE__,
                                                       OS_LOG_MEMVIRTUAL, true, "s_aoscfgenvlist");
  }
  if (!s_szOsCfgEnvList || !s_aoscfgenvlist) {
    OSLOGCFG(OS_LOG_ASSERT, "%s", OSLOGTXT_ALLOC_FAILED);
    // Gives back the text block when only the pair array could not be had.
    if (g_posmem) OsCfgEnvListFree();
    return nullptr;
  }
  // The environment may have changed size between counting and copying only
  // through another thread, which callers exclude; stay within the counts.
  char* szText = s_szOsCfgEnvList;
  char* szTextEnd = s_szOsCfgEnvList + sizetTotal;
  size_t sizetPairs = 0;
  for (char** psz = environ; psz && *psz && sizetPairs < sizetCount; psz++) {
    size_t sizet = strlen(*psz);
    if (szText + sizet + 1 > szTextEnd) break;
    memcpy(szText, *psz, sizet + 1);
    // Splits at the first '=', so "A=b=c" becomes A with the value "b=c". An entry without '=' is
    // all name, with an empty value.
    char* szEqual = strchr(szText, '=');
    const char* szValue = "";
    if (szEqual) {
      *szEqual = 0;
      szValue = szEqual + 1;
    }
    // An entry that starts with '=' has no name and gets no pair, though its text still takes up
    // its counted space.
    if (*szText) {
      s_aoscfgenvlist[sizetPairs].szName = szText;
      s_aoscfgenvlist[sizetPairs].szValue = szValue;
      sizetPairs++;
    }
    szText += sizet + 1;
  }
  // At most sizetCount pairs were filled, so the end mark always fits in the extra entry.
  s_aoscfgenvlist[sizetPairs].szName = nullptr;
  s_aoscfgenvlist[sizetPairs].szValue = nullptr;
  // Must come last, since a write to either block after this faults.
  MakeReadOnly(s_szOsCfgEnvList, sizetTotal + 1);
  MakeReadOnly(s_aoscfgenvlist, (sizetCount + 1) * sizeof(OsCfgEnvList));
  return s_aoscfgenvlist;
}

bool COsCfg::IsService(bool a_blAny) {
  // Decided on the first call and then kept; a later change of TERM has no effect. A non-empty
  // TERM means the process is not a service.
  if (s_iIsService < 0) {
    const char* szTerm = getenv("TERM");
    if (szTerm && *szTerm)
      s_iIsService = 0;
    else
      s_iIsService = (IsWia() || IsZpscannerservice()) ? 2 : 1;
  }
  // State 2 answers true only when a_blAny is set; state 1 answers true either way.
  return a_blAny ? s_iIsService != 0 : s_iIsService == 1;
}

// ---------------------------------------------------------------------------
// The services-arguments block.
// ---------------------------------------------------------------------------

extern "C" void OsServicesSetArguments(const char* a_szLogPath, const char* a_szLogModel, const char* a_szLevel,
                                       const char* a_szArguments, const char* a_szRootPath,
                                       bool a_blFromInterfaceOpen, bool a_blForceSetAccess) {
  // The address is tested first because an undefined weak symbol has address null, and reading it
  // would crash. A binary that opts out of inheriting leaves the block, the folders and the log
  // level untouched.
  if (&g_szOsXml && g_szOsXml && strstr(g_szOsXml, "<inherit>false</inherit>")) return;

  // With a ready text, a_szLogPath, a_szLogModel and a_szLevel act only as switches: non-null
  // means take that setting, and its value comes from the text. The root path and both flags are
  // not used here.
  if (a_szArguments) {
    OsCopyCut(s_szOsServicesArguments, sizeof(s_szOsServicesArguments), a_szArguments);
    if (!s_szOsServicesArguments[0]) return;
    char szValue[512];
    if (a_szLogPath && BlockValue(s_szOsServicesArguments, "logpath", szValue, sizeof(szValue)))
      SetLogDirectory(szValue);
    if (a_szLogModel && BlockValue(s_szOsServicesArguments, "logmodel", szValue, sizeof(szValue)))
      SetModelDirectory(szValue);
    if (a_szLevel && g_poslog && BlockValue(s_szOsServicesArguments, "loglevel", szValue, sizeof(szValue)))
      g_poslog->SetDebugLevel(atoi(szValue));
    return;
  }

  if (g_poscfg) {
    if (a_szLogPath) SetLogDirectory(a_szLogPath);
    if (a_szLogModel) SetModelDirectory(a_szLogModel);
  }
  if (a_szLevel && g_poslog) g_poslog->SetDebugLevel(atoi(a_szLevel));

  // Read back after the level was set, so the block carries the level the logger really uses.
  int iLevel = g_poslog ? g_poslog->GetDebugLevel() : (a_szLevel ? atoi(a_szLevel) : 0);
  bool blLogModel = a_szLogModel && *a_szLogModel;
  const char *szRoot, *szLegacy, *szUser, *szLogPath, *szLogModel, *szApp;
  // The folders were stored just above, so these reads already return the caller's new log folder
  // and model.
  if (g_poscfg) {
    szRoot = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH);
    szLegacy = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY);
    szUser = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHUSER);
    szLogPath = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY);
    szLogModel = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY);
    szApp = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION);
  } else {
    // Before the store exists: the caller's values; a missing root path is
    // the inherited writable root ("(null)" in the short form's rootpath).
    szLegacy = szUser = a_szRootPath ? a_szRootPath : s_szWriteableRootPath;
    szRoot = a_szRootPath ? a_szRootPath : (blLogModel ? s_szWriteableRootPath : "(null)");
    szLogPath = a_szLogPath;
    szLogModel = a_szLogModel;
    szApp = blLogModel ? "" : "(null oscfg)";
  }
  if (!szRoot) szRoot = "";
  if (!szLegacy) szLegacy = "";
  if (!szUser) szUser = "";
  if (!szLogPath) szLogPath = "";
  if (!szLogModel) szLogModel = "";
  if (!szApp) szApp = "";
  const char* szCaller = s_szUniqueName;
  const char* szFromIo = a_blFromInterfaceOpen ? "true" : "false";
  const char* szForce = a_blForceSetAccess ? "true" : "false";

  // The two layouts differ only in the logmodel element, which is left out when the caller gave no
  // model or an empty one.
  if (blLogModel)
    COsString::SStrPrintf(
        s_szOsServicesArguments, sizeof(s_szOsServicesArguments),
        "<arguments>\n\t<rootpath><![CDATA[%s]]></rootpath>\n\t<legacyrootpath><![CDATA[%s]]></legacyrootpath>\n\t"
        "<userrootpath><![CDATA[%s]]></userrootpath>\n\t<logpath><![CDATA[%s]]></logpath>\n\t"
        "<logmodel>%s</logmodel>\n\t<loglevel>%d</loglevel>\n\t<callersuniquename>%s</callersuniquename>\n\t"
        "<frominterfaceopen>%s</frominterfaceopen>\n\t<forcesetaccess>%s</forcesetaccess>\n\t"
        "<app><![CDATA[%s]]></app>\n</arguments>",
        szRoot, szLegacy, szUser, szLogPath, szLogModel, iLevel, szCaller, szFromIo, szForce, szApp);
  else
    COsString::SStrPrintf(
        s_szOsServicesArguments, sizeof(s_szOsServicesArguments),
        "<arguments>\n\t<rootpath><![CDATA[%s]]></rootpath>\n\t<legacyrootpath><![CDATA[%s]]></legacyrootpath>\n\t"
        "<userrootpath><![CDATA[%s]]></userrootpath>\n\t<logpath><![CDATA[%s]]></logpath>\n\t"
        "<loglevel>%d</loglevel>\n\t<callersuniquename>%s</callersuniquename>\n\t"
        "<frominterfaceopen>%s</frominterfaceopen>\n\t<forcesetaccess>%s</forcesetaccess>\n\t"
        "<app><![CDATA[%s]]></app>\n</arguments>",
        szRoot, szLegacy, szUser, szLogPath, iLevel, szCaller, szFromIo, szForce, szApp);
}

void COsCfg::ServicesArgumentsSetAndLock(bool a_blLock) {
  if (!a_blLock) {
    COsSync::SpinUnlock(&s_vpvLock);
    return;
  }
  COsSync::SpinLock(&s_vpvLock);
  OSLOGCFG(OS_LOG_DEBUG, "QVM_OSSERVICESARGUMENTS set...<%s>", s_szOsServicesArguments);
  char szPlain[80];
  char szUnicode[80];
  ThreadVarNames(szPlain, szUnicode, sizeof(szPlain));
  // The names with process and thread id serve other modules on this thread. A child has another
  // process id and so finds its text under the two general names.
  SetEnv(szPlain, s_szOsServicesArguments);
  SetEnv(szUnicode, s_szOsServicesArguments);
  SetEnv(s_szArgumentsVar, s_szOsServicesArguments);
  SetEnv(s_szArgumentsVarUnicode, s_szOsServicesArguments);
}

void OsCfgServicesArgumentsForChild(char* a_szPlain, char* a_szUnicode, size_t a_sizetBytes) {
  COsSync::SpinLock(&s_vpvLock);
  OSLOGCFG(OS_LOG_DEBUG, "QVM_OSSERVICESARGUMENTS set...<%s>", s_szOsServicesArguments);
  // Changes no environment, only the caller's buffers, both of a_sizetBytes. A full block needs 30
  // + 1 + 2047 characters and a terminator, 2079 bytes, under the longer name; a smaller buffer
  // cuts it.
  snprintf(a_szPlain, a_sizetBytes, "%s=%s", s_szArgumentsVar, s_szOsServicesArguments);
  snprintf(a_szUnicode, a_sizetBytes, "%s=%s", s_szArgumentsVarUnicode, s_szOsServicesArguments);
  COsSync::SpinUnlock(&s_vpvLock);
}

EOSSTS COsCfg::OsCfgServicesArgumentsGet(char* a_szBuffer, size_t a_sizetBytes, bool a_blDiscard) {
  char* szTarget = s_szOsServicesArguments;
  size_t sizetTarget = sizeof(s_szOsServicesArguments);
  // Without a usable buffer the text goes into this process's own block, replacing what it held.
  if (a_szBuffer && a_sizetBytes) {
    szTarget = a_szBuffer;
    sizetTarget = a_sizetBytes;
  }
  szTarget[0] = 0;

  char szPlain[80];
  char szUnicode[80];
  ThreadVarNames(szPlain, szUnicode, sizeof(szPlain));

  const char* szDisabled = getenv(s_szArgumentsVarDisabled);
  // Removing the variables before the search makes it find nothing, so the result is empty text.
  // The disabling variable goes too, so it works for one call only.
  if ((szDisabled && szDisabled[0] == '1') || a_blDiscard) {
    unsetenv(s_szArgumentsVarDisabled);
    unsetenv(szPlain);
    unsetenv(szUnicode);
    unsetenv(s_szArgumentsVar);
    unsetenv(s_szArgumentsVarUnicode);
  }

  // The most specific names come first, so a text meant for this thread wins over the process-wide
  // one.
  const char* const aszName[4] = {szUnicode, szPlain, s_szArgumentsVarUnicode, s_szArgumentsVar};
  for (const char* szName : aszName) {
    const char* szValue = getenv(szName);
    // A value lacking either tag, such as one that was cut short, is passed over and the next name
    // is tried.
    if (!szValue || !strstr(szValue, "<arguments>") || !strstr(szValue, "</arguments>")) {
      szTarget[0] = 0;
      continue;
    }
    OsCopyCut(szTarget, sizetTarget, szValue);
    OsCopyCut(s_szOsServicesArgumentsName, sizeof(s_szOsServicesArgumentsName), szName);
    return OS_STS_SUCCESS;
  }
  // Finding nothing is also a success; the caller has to look for empty text.
  OsCopyCut(s_szOsServicesArgumentsName, sizeof(s_szOsServicesArgumentsName), s_szArgumentsVar);
  return OS_STS_SUCCESS;
}

void COsCfg::OsCfgServicesArgumentsClear(int a_iMask) {
  // The mask bits combine: 1 empties the block, 2 removes this thread's variables, 4 widens 2 to
  // the process-wide pair, and 8 removes every variable with the common prefix. So 6 removes four
  // variables, while 4 alone does nothing.
  if (a_iMask & 1) s_szOsServicesArguments[0] = 0;
  if (a_iMask & 2) {
    char szPlain[80];
    char szUnicode[80];
    ThreadVarNames(szPlain, szUnicode, sizeof(szPlain));
    unsetenv(szPlain);
    unsetenv(szUnicode);
    if (s_blTopMostInvocation || (a_iMask & 4)) {
      unsetenv(s_szArgumentsVar);
      unsetenv(s_szArgumentsVarUnicode);
    }
  }
  if (a_iMask & 8) {
    // The 23 characters without the terminator also match the Unicode, disabling and per-thread
    // names, including those inherited from other processes.
    const size_t sizetPrefix = sizeof(s_szArgumentsVar) - 1;
    // Walks a copy because unsetenv rearranges environ during the loop. This replaces any snapshot
    // a caller still holds.
    const OsCfgEnvList* poscfgenvlist = GetEnvList();
    if (poscfgenvlist) {
      for (const OsCfgEnvList* p = poscfgenvlist; p->szName; p++)
        if (!strncasecmp(p->szName, s_szArgumentsVar, sizetPrefix)) unsetenv(p->szName);
      return;
    }
    // Without a snapshot (no memory manager): remove them one at a time,
    // looking again from the start after each removal changed the list.
    for (bool blFound = true; blFound;) {
      blFound = false;
      for (char** psz = environ; psz && *psz; psz++) {
        if (strncasecmp(*psz, s_szArgumentsVar, sizetPrefix)) continue;
        char szName[256];
        const char* szEqual = strchr(*psz, '=');
        size_t sizet = szEqual ? (size_t)(szEqual - *psz) : strlen(*psz);
        // A name of 256 characters or more is skipped without setting blFound, so it cannot keep
        // the outer loop going.
        if (sizet >= sizeof(szName)) continue;
        memcpy(szName, *psz, sizet);
        szName[sizet] = 0;
        // Only a successful removal starts another round; after a failed one the scan moves on, so
        // the loop always ends.
        if (unsetenv(szName) == 0) {
          blFound = true;
          break;
        }
      }
    }
  }
}
