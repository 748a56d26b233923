// os_coscfg.cpp: the configuration store: the handle, key table access by
// number and by name, the caller's local key table and const.ini reading.
#include "os_copycut.h"
#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_coslog_refusal.h"
#include "os_fs.h"

COsCfg* g_poscfg = nullptr;

namespace {

const char s_szEmpty[] = "";
char* s_pszThrowAway = nullptr;

// First entry of a list whose name equals a_szName ignoring case; 0 when none.
unsigned int LookupNumber(const OsCfgLookup* a_poscfglookup, const char* a_szName) {
  if (!a_poscfglookup || !a_szName) return 0;
  for (const OsCfgLookup* p = a_poscfglookup; p->szName; p++)
    if (!strcasecmp(p->szName, a_szName)) return p->uNumber;
  return 0;
}

// The highest number above the local base among the named entries: a list
// may leave numbers out (a retired key) and stay unsorted, and the data
// array is still laid out by number.
unsigned int HighestLocalNumber(const OsCfgLookup* a_poscfglookup) {
  unsigned int uHighest = 0;
  for (const OsCfgLookup* p = a_poscfglookup; p->szName; p++)
    if (p->uNumber > OS_CFG_LOCALBASE && p->uNumber - OS_CFG_LOCALBASE > uHighest)
      uHighest = p->uNumber - OS_CFG_LOCALBASE;
  return uHighest;
}

}  // namespace

// ---------------------------------------------------------------------------
// COsCfg: the handle.
// ---------------------------------------------------------------------------

COsCfg::~COsCfg() {
  if (!m_poscfgimpl) return;
  OSLOGCFG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_poscfgimpl);
  COsCfgImpl::Destroy(m_poscfgimpl);
  m_poscfgimpl = nullptr;
}

const char* COsCfg::Get(unsigned int a_uSection, unsigned int a_uTag) {
  if (OsLogStateMissing(m_poscfgimpl, OS_LOG_ASSERT, "os_coscfg", __LINE__, nullptr)) return nullptr;
  return m_poscfgimpl->Get(a_uSection, a_uTag);
}

const char* COsCfg::Get(const char* a_szSection, const char* a_szTag) {
  if (OsLogStateMissing(m_poscfgimpl, OS_LOG_ASSERT, "os_coscfg", __LINE__, nullptr)) return nullptr;
  return m_poscfgimpl->Get(a_szSection, a_szTag);
}

EOSSTS COsCfg::Set(unsigned int a_uSection, unsigned int a_uTag, const char* a_szText) {
  if (OsLogStateMissing(m_poscfgimpl, OS_LOG_ASSERT, "os_coscfg", __LINE__, nullptr)) return OS_STS_FAIL;
  return m_poscfgimpl->Set(a_uSection, a_uTag, a_szText);
}

EOSSTS COsCfg::SetModelName(const char* a_szModelName) {
  if (OsLogStateMissing(m_poscfgimpl, OS_LOG_ASSERT, "os_coscfg", __LINE__, nullptr)) return OS_STS_FAIL;
  OsCopyCut(m_poscfgimpl->m_szModelDirectory, sizeof(m_poscfgimpl->m_szModelDirectory), a_szModelName);
  return OS_STS_SUCCESS;
}

char** COsCfg::GetThrowAwayPointer() { return &s_pszThrowAway; }

// Nothing of the system information is kept per process yet.
extern "C" void OsCfgCleanupStatic() {}

bool COsCfg::IsWia() { return false; }
bool COsCfg::IsWiaDisabled() { return true; }
bool COsCfg::IsZpscannerservice() { return false; }
bool COsCfg::IsDebugging() { return false; }
bool COsCfg::IsDebuggingLive() { return false; }
bool COsCfg::PcIsServerSystem() { return false; }
void COsCfg::CreateSecurityAttributes(const char*) {}
void COsCfg::DestroySecurityAttributes() {}
void* COsCfg::GetSecurityAttributesFile() { return nullptr; }
void* COsCfg::GetSecurityAttributesEvent() { return nullptr; }
void* COsCfg::GetSecurityAttributesMutex() { return nullptr; }
EOSSTS COsCfg::WriteRegistry(const char*, const char*) { return OS_STS_SUCCESS; }

// ---------------------------------------------------------------------------
// COsCfgImpl: the state.
// ---------------------------------------------------------------------------

COsCfgImpl* COsCfgImpl::Create(EOSCFGENTITY a_eoscfgentity, const char* a_szFudge) {
  // One zero-filled block: every text starts empty, every key unset.
  void* pv = calloc(1, sizeof(COsCfgImpl));
  if (!pv) return nullptr;
  COsCfgImpl* p = new (pv) COsCfgImpl;
  OSLOGCFG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", pv, (int)sizeof(COsCfgImpl), "COsCfgImpl");
  p->m_eoscfgentity = a_eoscfgentity;
  OsCopyCut(p->m_szFudge, sizeof(p->m_szFudge), a_szFudge);
  return p;
}

void COsCfgImpl::Destroy(COsCfgImpl* a_poscfgimpl) {
  if (!a_poscfgimpl) return;
  a_poscfgimpl->StopManageLogDirectories();
  // The crash-report library hears the interface close, then is freed.
  a_poscfgimpl->CrashhookRelease();
  if (g_posmem) {
    if (a_poscfgimpl->m_szCrashhookReply)
      g_posmem->Free(a_poscfgimpl->m_szCrashhookReply, __FILE__, __LINE__, OS_LOG_MEM, true);
    OsCfgEnvListFree();
  }
  // Closing the manager's file releases this run's "log.lock".
  if (a_poscfgimpl->m_pvManageLogDirectoriesFile) {
    COsFile* posfile = static_cast<COsFile*>(a_poscfgimpl->m_pvManageLogDirectoriesFile);
    OSMEMDELETE(posfile);
    a_poscfgimpl->m_pvManageLogDirectoriesFile = nullptr;
  }
  a_poscfgimpl->~COsCfgImpl();
  free(a_poscfgimpl);
  s_szInterfaceOpenUsername[0] = 0;
}

void COsCfgImpl::SetLocalTable(const OsCfgLookup* a_poscfglookupSection, const OsCfgLookup* a_poscfglookupTag,
                               const char** a_pszData) {
  m_poscfglookupLocalSection = nullptr;
  m_poscfglookupLocalTag = nullptr;
  m_pszLocalData = nullptr;
  m_uLocalSections = 0;
  m_uLocalTags = 0;
  if (!a_poscfglookupSection || !a_poscfglookupTag || !a_pszData) return;
  unsigned int uSections = HighestLocalNumber(a_poscfglookupSection);
  unsigned int uTags = HighestLocalNumber(a_poscfglookupTag);
  if (!uSections || !uTags) return;
  // Row 0 and column 0 exist so that numbers 1001 up land at index 1 up.
  m_poscfglookupLocalSection = a_poscfglookupSection;
  m_poscfglookupLocalTag = a_poscfglookupTag;
  m_pszLocalData = a_pszData;
  m_uLocalSections = uSections + 1;
  m_uLocalTags = uTags + 1;
}

const char* COsCfgImpl::Get(unsigned int a_uSection, unsigned int a_uTag) {
  if (a_uSection >= OS_CFG_LOCALBASE && a_uTag >= OS_CFG_LOCALBASE) {
    if (m_pszLocalData && a_uSection < OS_CFG_LOCALBASE + m_uLocalSections &&
        a_uTag < OS_CFG_LOCALBASE + m_uLocalTags) {
      const char* sz = m_pszLocalData[(a_uSection - OS_CFG_LOCALBASE) * m_uLocalTags + (a_uTag - OS_CFG_LOCALBASE)];
      return sz ? sz : s_szEmpty;
    }
    return s_szEmpty;
  }
  if (a_uSection >= 1 && a_uSection < OS_CFG_SECTIONS && a_uTag >= 1 && a_uTag < OS_CFG_TAGS) {
    const char* sz = m_aszKey[a_uSection][a_uTag];
    return sz ? sz : s_szEmpty;
  }
  return s_szEmpty;
}

EOSSTS COsCfgImpl::Set(unsigned int a_uSection, unsigned int a_uTag, const char* a_szText) {
  if (a_uSection >= OS_CFG_LOCALBASE && a_uTag >= OS_CFG_LOCALBASE) {
    if (m_pszLocalData && a_uSection < OS_CFG_LOCALBASE + m_uLocalSections &&
        a_uTag < OS_CFG_LOCALBASE + m_uLocalTags) {
      m_pszLocalData[(a_uSection - OS_CFG_LOCALBASE) * m_uLocalTags + (a_uTag - OS_CFG_LOCALBASE)] = a_szText;
      return OS_STS_SUCCESS;
    }
    return OS_STS_BADARG;
  }
  if (a_uSection >= 1 && a_uSection < OS_CFG_SECTIONS && a_uTag >= 1 && a_uTag < OS_CFG_TAGS) {
    m_aszKey[a_uSection][a_uTag] = a_szText;
    return OS_STS_SUCCESS;
  }
  return OS_STS_BADARG;
}

const char* COsCfgImpl::Get(const char* a_szSection, const char* a_szTag) {
  if (!a_szSection || !a_szTag) return s_szEmpty;
  if (m_pszLocalData) {
    unsigned int uSection = LookupNumber(m_poscfglookupLocalSection, a_szSection);
    unsigned int uTag = LookupNumber(m_poscfglookupLocalTag, a_szTag);
    if (uSection && uTag) return Get(uSection, uTag);
  }
  unsigned int uSection = LookupNumber(s_oscfgsectionlookup, a_szSection);
  unsigned int uTag = LookupNumber(s_oscfgtaglookup, a_szTag);
  if (uSection && uTag) return Get(uSection, uTag);
  return s_szEmpty;
}

EOSSTS COsCfgImpl::SetFolders(bool, bool) {
  OSLOGCFG(OS_LOG_ASSERT, "Not supported");
  return OS_STS_FAIL;
}

// ---------------------------------------------------------------------------
// const.ini
// ---------------------------------------------------------------------------

int OsCfgOpenTrusted(const char* a_szPath, const char* a_szWhat) {
  if (!a_szWhat) a_szWhat = "configuration file ignored";
  if (!a_szPath || !*a_szPath) return -ENOENT;
  OsFsCallerDir dir;
  int iRc = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir);
  if (iRc == -EINVAL) iRc = -EISDIR;  // no file name: never a configuration file
  // One log line per path and reason (the configuration is read more than
  // once per start).
  if (iRc < 0) {
    if (iRc != -ENOENT) OsTrustLogRefusal(a_szWhat, a_szPath);
    return iRc == -ENOENT ? iRc : -EACCES;
  }
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, OS_FSFILE_TRUSTED);
  close(dir.iDir);
  if (iFd >= 0 || iFd == -ENOENT) return iFd;
  OsTrustLogOnce(a_szWhat, OsFsRefusedWhy()[0] ? OsFsRefusedWhy() : "cannot be opened", a_szPath);
  return -EACCES;
}

bool OsCfgFilePresent(const char* a_szPath) {
  OsFsCallerDir dir;
  if (!a_szPath || !*a_szPath || OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir) != 0) return false;
  struct stat st;
  const bool bl = OsFsStatAt(dir.iDir, dir.szName, &st) == 0;
  close(dir.iDir);
  return bl;
}

EOSSTS OsCfgWriteFile(const char* a_szPath, const void* a_pv, size_t a_sz, const char* a_szWhat) {
  OsFsCallerDir dir;
  const int iRc = OsFsOpenCallerDir(a_szPath, 0, &dir);
  if (iRc == -EACCES) OsTrustLogRefusal(a_szWhat, a_szPath);
  if (iRc < 0) return iRc == -EACCES ? OS_STS_ACCESSDENIED : iRc == -EINVAL ? OS_STS_BADARG : OS_STS_FAIL;
  const int iWrite = OsFsReplaceAt(dir.iDir, dir.szName, a_pv, a_sz);
  close(dir.iDir);
  return iWrite == 0 ? OS_STS_SUCCESS : OsFsStatus(iWrite);
}

EOSSTS COsCfgImpl::LoadFile(const char* a_szPath, char* a_szBuffer) {
  if (!a_szPath || !*a_szPath || !a_szBuffer) return OS_STS_FILENOTFOUND;
  // Only a file nobody but root and this user could have written or put
  // there configures this process (judged on the open file itself); any
  // other is ignored whole, logged.
  int fd = OsCfgOpenTrusted(a_szPath);
  if (fd < 0) return fd == -ENOENT ? OS_STS_FILENOTFOUND : OS_STS_ACCESSDENIED;

  size_t sizetRead = 0;
  while (sizetRead < FILEDATA_BYTES) {
    ssize_t n = read(fd, a_szBuffer + sizetRead, FILEDATA_BYTES - sizetRead);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sizetRead += (size_t)n;
  }
  bool blTruncated = false;
  if (sizetRead == FILEDATA_BYTES) {
    char c;
    ssize_t n;
    do n = read(fd, &c, 1); while (n < 0 && errno == EINTR);
    blTruncated = n > 0;
  }
  close(fd);
  a_szBuffer[sizetRead] = 0;
  if (!sizetRead) {
    OSLOGCFG(OS_LOG_ERROR, "fread failed...<%s>", a_szPath);
    return OS_STS_FAIL;
  }
  if (blTruncated) {
    // The last line may be cut in the middle of its value: drop it rather
    // than set a key from half a line.
    OSLOGCFG(OS_LOG_ERROR, "file too large, the rest is ignored...<%s> %d", a_szPath, (int)FILEDATA_BYTES);
    while (sizetRead && a_szBuffer[sizetRead - 1] != '\n' && a_szBuffer[sizetRead - 1] != '\r') sizetRead--;
    a_szBuffer[sizetRead] = 0;
  }

  unsigned int uSection = 0;
  unsigned int uSectionLocal = 0;
  char* szEnd = a_szBuffer + sizetRead;
  char* sz = a_szBuffer;
  while (sz < szEnd) {
    // Lines end at every run of CR and LF; a stray NUL ends a line as well.
    while (sz < szEnd && (*sz == '\r' || *sz == '\n' || *sz == 0)) sz++;
    if (sz >= szEnd) break;
    char* szLine = sz;
    while (sz < szEnd && *sz != '\r' && *sz != '\n' && *sz != 0) sz++;
    *sz = 0;
    sz++;

    if (*szLine == ';') continue;
    if (*szLine == '[') {
      char* szName = szLine + 1;
      char* szClose = strchr(szName, ']');
      if (szClose) *szClose = 0;
      uSection = LookupNumber(s_oscfgsectionlookup, szName);
      uSectionLocal = m_pszLocalData ? LookupNumber(m_poscfglookupLocalSection, szName) : 0;
      continue;
    }
    char* szEqual = strchr(szLine, '=');
    if (!szEqual || (!uSection && !uSectionLocal)) continue;
    // The name is everything before the '=': "Debug = 4" names "Debug ",
    // which is no key.
    *szEqual = 0;
    const char* szName = szLine;
    char* szValue = szEqual + 1;
    while (*szValue == ' ' || *szValue == '\t') szValue++;

    unsigned int uTag = uSection ? LookupNumber(s_oscfgtaglookup, szName) : 0;
    unsigned int uTagLocal = uSectionLocal ? LookupNumber(m_poscfglookupLocalTag, szName) : 0;
    if (!uTag && !uTagLocal) continue;
    if (uTag) Set(uSection, uTag, szValue);
    if (uTagLocal) Set(uSectionLocal, uTagLocal, szValue);
  }
  return OS_STS_SUCCESS;
}
