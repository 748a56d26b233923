// os_coscfg_profile.cpp: the profile cache of .ini files ("[section]" lines,
// "key=value" lines, names compared in any case), the const.ini pair of the
// store and the model's registry.ini.
//
// Eight files are cached process-wide. A slot holds the whole file (not a
// fixed window of it, so a long file never loses its tail on write-back) and
// the edits made since the last flush; when the file changes on disk while
// edits are pending, the file is reloaded and the edits are applied again on
// top of it, so neither side's change is silently dropped. The cache is
// keyed by the path; each read opens the file once as a caller's file
// (os_callerfile.h), and a flush replaces it through its folder held by the
// chain of trust.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosfile.h"
#include "os_cosfile_fd.h"
#include "os_fs.h"
#include "os_inilines.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_coslog_refusal.h"

namespace {

constexpr int PROFILE_SLOTS = 8;
// A cached file is refused beyond this size (an .ini is a few KB; the cap
// only bounds memory for a stray or hostile file).
constexpr size_t PROFILE_MAXBYTES = 4u * 1024u * 1024u;

enum EOSPROFILEEDIT : int { PROFILEEDIT_SET = 1, PROFILEEDIT_DELETE = 2 };

struct OsCfgProfileEdit {
  int iKind;
  std::string strSection, strKey, strValue;
};

struct OsCfgProfile {
  bool blDirty;
  long long llFileTime;      // seconds, as ProfileGetFileTime
  long long llFileTimeNsec;  // finer part, so edits within one second are seen
  long long llFileSize;
  char szPath[512];          // empty: free slot
  std::vector<std::string> vstrLines;
  std::vector<OsCfgProfileEdit> voscfgprofileedit;  // edits since the last flush
};

OsCfgProfile* s_aoscfgprofile = nullptr;  // PROFILE_SLOTS slots, made on first use
volatile OsSpinLockWord s_vpvProfileLock = 0;

bool EnsureSlots() {
  if (!s_aoscfgprofile) s_aoscfgprofile = new (std::nothrow) OsCfgProfile[PROFILE_SLOTS]();
  return s_aoscfgprofile != nullptr;
}

bool IsKeyLine(const std::string& a_str) { return a_str.find('=') != std::string::npos && a_str[0] != ';'; }

// Index of the first section line, or -1.
long FindSection(const OsCfgProfile& a_p, const char* a_szSection) {
  for (size_t u = 0; u < a_p.vstrLines.size(); u++)
    if (OsIniIsSection(a_p.vstrLines[u], a_szSection)) return (long)u;
  return -1;
}

size_t ContentBytes(const OsCfgProfile& a_p) {
  size_t n = 0;
  for (const std::string& str : a_p.vstrLines) n += str.size() + 1;
  return n;
}

bool StatFile(FILE* a_pfile, struct stat* a_pst) { return fstat(fileno(a_pfile), a_pst) == 0; }

// Applies one edit to the lines; 0, or 1 when the key is empty.
EOSSTS ApplySet(OsCfgProfile* a_p, const char* a_szSection, const char* a_szKey, const char* a_szValue) {
  if (!*a_szKey) return OS_STS_FAIL;
  std::string strLine = std::string(a_szKey) + "=" + a_szValue;
  long lSection = FindSection(*a_p, a_szSection);
  if (lSection < 0) {
    a_p->vstrLines.push_back(std::string("[") + a_szSection + "]");
    a_p->vstrLines.push_back(strLine);
    return OS_STS_SUCCESS;
  }
  size_t uLast = (size_t)lSection;
  for (size_t u = (size_t)lSection + 1; u < a_p->vstrLines.size(); u++) {
    std::string& str = a_p->vstrLines[u];
    if (OsIniIsSectionLine(str)) {
      a_p->vstrLines.insert(a_p->vstrLines.begin() + (long)uLast + 1, strLine);
      return OS_STS_SUCCESS;
    }
    if (OsIniIsKey(str, a_szKey)) {
      str.replace(strlen(a_szKey) + 1, std::string::npos, a_szValue);
      return OS_STS_SUCCESS;
    }
    if (IsKeyLine(str)) uLast = u;
  }
  a_p->vstrLines.push_back(strLine);
  return OS_STS_SUCCESS;
}

// Removes the key's first line; true when one was removed.
bool ApplyDelete(OsCfgProfile* a_p, const char* a_szSection, const char* a_szKey) {
  long lSection = FindSection(*a_p, a_szSection);
  if (lSection < 0) return false;
  for (size_t u = (size_t)lSection + 1; u < a_p->vstrLines.size(); u++) {
    if (OsIniIsSectionLine(a_p->vstrLines[u])) return false;
    if (OsIniIsKey(a_p->vstrLines[u], a_szKey)) {
      a_p->vstrLines.erase(a_p->vstrLines.begin() + (long)u);
      return true;
    }
  }
  return false;
}

// Reads the whole file open at a_iFd into a_pstr; false past
// PROFILE_MAXBYTES.
bool ReadProfileText(int a_iFd, std::string* a_pstr) {
  return OsFileReadBounded(a_iFd, PROFILE_MAXBYTES, a_pstr) || errno != EFBIG;
}

// Opens the profile a_szPath for reading, once, as a caller's file: its
// folder held by the chain of trust (where that fails, reached without
// following any link: the user chose it, but any name there may be another
// user's), a final link followed only where the chain allows it, a file
// with a second name refused where others may make names in the folder;
// never waiting on a FIFO. The descriptor (blocking), or -errno.
int OpenProfileRead(const char* a_szPath) {
  OsFsCallerDir dir;
  const int iRc = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &dir);
  if (iRc < 0) return iRc;
  struct stat st;
  const bool blShared = !dir.blTrusted || OsFsStatAt(dir.iDir, nullptr, &st) != 0 ||
                        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, blShared ? OS_FSFILE_ONELINK : 0);
  close(dir.iDir);
  return iFd;
}

// Reads the file into the slot (path already stored), through one
// descriptor opened as OpenProfileRead opens it. With pending edits they
// are applied again to the fresh content.
void LoadSlot(OsCfgProfile* a_p) {
  a_p->vstrLines.clear();
  a_p->llFileTime = a_p->llFileTimeNsec = a_p->llFileSize = 0;
  const int iFd = OpenProfileRead(a_p->szPath);
  if (iFd < 0) {
    OSLOGCFG(OS_LOG_DEBUG, "profile fopen failed...<%s>", a_p->szPath);
  } else {
    struct stat st;
    if (fstat(iFd, &st) == 0) {
      a_p->llFileTime = (long long)st.st_mtim.tv_sec;
      a_p->llFileTimeNsec = (long long)st.st_mtim.tv_nsec;
      a_p->llFileSize = (long long)st.st_size;
    }
    std::string strData;
    const bool blTooLarge = !ReadProfileText(iFd, &strData);
    close(iFd);
    if (blTooLarge)
      // Reading part of it would lose the rest on write-back: the file reads
      // as empty and edits are refused (see CanEdit).
      OSLOGCFG(OS_LOG_ERROR, "profile too large...<%s>", a_p->szPath);
    else
      OsIniSplitLines(strData.data(), strData.size(), &a_p->vstrLines);
    if (blTooLarge) a_p->llFileSize = -1;
  }
  for (const OsCfgProfileEdit& e : a_p->voscfgprofileedit) {
    if (e.iKind == PROFILEEDIT_SET)
      ApplySet(a_p, e.strSection.c_str(), e.strKey.c_str(), e.strValue.c_str());
    else
      ApplyDelete(a_p, e.strSection.c_str(), e.strKey.c_str());
  }
}

void ClearSlot(OsCfgProfile* a_p) {
  a_p->blDirty = false;
  a_p->llFileTime = a_p->llFileTimeNsec = a_p->llFileSize = 0;
  a_p->szPath[0] = 0;
  std::vector<std::string>().swap(a_p->vstrLines);
  std::vector<OsCfgProfileEdit>().swap(a_p->voscfgprofileedit);
}

// The slot's lines as the file's text, with the blank-line layout: a blank
// line before a section line after a section or a key, and before a text or
// comment line that follows a key.
std::string SlotText(const OsCfgProfile& a_p) {
  std::string str;
  bool blSection = false, blKey = false;
  for (const std::string& strLine : a_p.vstrLines) {
    bool blBlank = false;
    if (OsIniIsSectionLine(strLine)) {
      blBlank = blSection || blKey;
      if (blBlank) blKey = false;
      blSection = true;
    } else if (IsKeyLine(strLine)) {
      blKey = true;
    } else if (blKey) {
      blBlank = true;
      blKey = blSection = false;
    }
    if (blBlank) str += '\n';
    str += strLine;
    str += '\n';
  }
  return str;
}

// Writes the slot back (the caller holds the lock); 0, or 1. The file's
// folder is held through the chain of trust and the text goes to a new file
// of an unforeseeable name there, renamed over the name: a link or another
// user's file at the name is replaced, never written through, and a crash
// leaves the old file or the new one whole. An existing file of the user's
// keeps its mode. A folder whose chain fails gets nothing (logged once).
EOSSTS FlushSlot(OsCfgProfile* a_p) {
  if (!a_p->blDirty) return OS_STS_SUCCESS;
  OsFsCallerDir dir;
  const int iRc = OsFsOpenCallerDir(a_p->szPath, 0, &dir);
  if (iRc == -EACCES) OsTrustLogRefusal("profile not written", a_p->szPath);
  if (iRc < 0) {
    OSLOGCFG(OS_LOG_DEBUG, "Could not truncate the file, it might be readonly...<%s>", a_p->szPath);
    return OS_STS_FAIL;
  }
  const std::string strText = SlotText(*a_p);
  const int iWrite = OsFsReplaceAt(dir.iDir, dir.szName, strText.data(), strText.size());
  close(dir.iDir);
  if (iWrite != 0) {
    // The data did not reach the file: keep the edits for a later flush.
    OSLOGCFG(OS_LOG_ASSERT, "fwrite failed...");
    return OS_STS_FAIL;
  }
  a_p->blDirty = false;
  a_p->voscfgprofileedit.clear();
  OSLOGCFG(OS_LOG_DEBUG, "profile successfully written...<%s>", a_p->szPath);
  return OS_STS_SUCCESS;
}

// The slot of the path, or null. With a_blLoad a slot is loaded (evicting
// the whole cache when it is full) and a changed file is reloaded.
OsCfgProfile* FindSlot(const char* a_szPath, bool a_blLoad) {
  if (!EnsureSlots()) return nullptr;
  OsCfgProfile* pFree = nullptr;
  for (int i = 0; i < PROFILE_SLOTS; i++) {
    OsCfgProfile* p = &s_aoscfgprofile[i];
    if (!p->szPath[0]) {
      if (!pFree) pFree = p;
      continue;
    }
    if (strcasecmp(p->szPath, a_szPath) != 0) continue;
    if (!a_blLoad) return p;
    const int iFd = OpenProfileRead(a_szPath);
    if (iFd >= 0) {
      struct stat st;
      bool blChanged = fstat(iFd, &st) == 0 &&
                       ((long long)st.st_mtim.tv_sec != p->llFileTime ||
                        (long long)st.st_mtim.tv_nsec != p->llFileTimeNsec || (long long)st.st_size != p->llFileSize);
      close(iFd);
      if (blChanged) {
        if (p->blDirty)
          OSLOGCFG(OS_LOG_ASSERT, "we're reloading over a dirty profile...<%s> (%d pending edits kept)", p->szPath,
                   (int)p->voscfgprofileedit.size());
        LoadSlot(p);
      }
    }
    return p;
  }
  if (!a_blLoad) return nullptr;
  if (!pFree) {
    for (int i = 0; i < PROFILE_SLOTS; i++) FlushSlot(&s_aoscfgprofile[i]);
    for (int i = 0; i < PROFILE_SLOTS; i++) ClearSlot(&s_aoscfgprofile[i]);
    pFree = &s_aoscfgprofile[0];
  }
  COsString::SStrCpy(pFree->szPath, sizeof(pFree->szPath), a_szPath);
  LoadSlot(pFree);
  return pFree;
}

bool NormalisePath(char* a_szPath, size_t a_sizet, const char* a_szFile) {
  if (!a_szFile || !*a_szFile) return false;
  COsFile::PathSet(a_szPath, a_sizet, a_szFile);
  return a_szPath[0] != 0;
}

class ProfileLock {
 public:
  explicit ProfileLock(bool a_blLock) : m_blLock(a_blLock) {
    if (m_blLock) COsSync::SpinLock(&s_vpvProfileLock);
  }
  ~ProfileLock() {
    if (m_blLock) COsSync::SpinUnlock(&s_vpvProfileLock);
  }

 private:
  bool m_blLock;
};

// Finds or loads the slot of an edit; logs and returns null on failure.
OsCfgProfile* EditSlot(const char* a_szPath) {
  OsCfgProfile* p = FindSlot(a_szPath, false);
  if (!p) p = FindSlot(a_szPath, true);
  if (!p) {
    OSLOGCFG(OS_LOG_ERROR, "failed to create profile...<%s>", a_szPath);
    return nullptr;
  }
  if (p->llFileSize < 0) {
    OSLOGCFG(OS_LOG_ERROR, "profile too large to edit...<%s>", a_szPath);
    return nullptr;
  }
  return p;
}

// Copies the configuration a_szFrom, read only as the chain of trust opens
// a configuration (a regular file of root or the user that group and others
// cannot write, in folders nobody else can rearrange), onto a_szTo through
// its held folder. Nothing is copied otherwise (logged once).
void CopyTrusted(const char* a_szFrom, const char* a_szTo) {
  const int iFd = OsCfgOpenTrusted(a_szFrom, "shared const.ini not copied");
  if (iFd < 0) return;
  std::string str;
  const bool blWhole = ReadProfileText(iFd, &str);
  close(iFd);
  if (blWhole) OsCfgWriteFile(a_szTo, str.data(), str.size(), "const.ini not written");
}

}  // namespace

long long ProfileGetFileTime(FILE* a_pfile) {
  struct stat st;
  if (!a_pfile || !StatFile(a_pfile, &st)) return 0;
  return (long long)st.st_mtim.tv_sec;
}

// ---------------------------------------------------------------------------
// COsCfgImpl: the cache operations.
// ---------------------------------------------------------------------------

EOSSTS COsCfgImpl::ProfileGet(const char* a_szFile, const char* a_szSection, const char* a_szKey, char* a_szOut,
                              size_t a_sizetOut, bool a_blLock) {
  if (a_szOut && a_sizetOut) a_szOut[0] = '\0';
  char szPath[512];
  if (!a_szSection || !a_szKey || !NormalisePath(szPath, sizeof(szPath), a_szFile)) return OS_STS_FAIL;
  ProfileLock lock(a_blLock);
  OsCfgProfile* p = FindSlot(szPath, true);
  if (!p) return OS_STS_FAIL;
  const char* szValue = OsIniLookup(p->vstrLines, a_szSection, a_szKey);
  if (!szValue) return OS_STS_FAIL;
  // Bounded: a value longer than the buffer is cut.
  if (a_szOut && a_sizetOut) snprintf(a_szOut, a_sizetOut, "%s", szValue);
  return OS_STS_SUCCESS;
}

EOSSTS COsCfgImpl::ProfileGetSingle(const char* a_szFile, const char* a_szSection, const char* a_szKey,
                                    char* a_szOut, size_t a_sizetOut, size_t* a_psizetLines) {
  if (a_szOut && a_sizetOut) a_szOut[0] = '\0';
  if (a_psizetLines) *a_psizetLines = 0;
  char szPath[512];
  if (!a_szSection || !a_szKey || !a_szOut || !a_sizetOut || !NormalisePath(szPath, sizeof(szPath), a_szFile))
    return OS_STS_FAIL;
  ProfileLock lock(true);
  OsCfgProfile* p = FindSlot(szPath, true);
  if (!p) return OS_STS_FAIL;
  const char* szValue = OsIniFirstValue(p->vstrLines, a_szSection, a_szKey, a_psizetLines);
  if (!szValue) return OS_STS_FAIL;
  if (strlen(szValue) >= a_sizetOut) return OS_STS_NOMEMORY;
  memcpy(a_szOut, szValue, strlen(szValue) + 1);
  return OS_STS_SUCCESS;
}

EOSSTS COsCfgImpl::ProfileSet(const char* a_szFile, const char* a_szSection, const char* a_szKey,
                              const char* a_szValue) {
  char szPath[512];
  if (!a_szSection || !a_szKey || !NormalisePath(szPath, sizeof(szPath), a_szFile)) return OS_STS_FAIL;
  if (!a_szValue) a_szValue = "";
  ProfileLock lock(true);
  OsCfgProfile* p = EditSlot(szPath);
  if (!p) return OS_STS_FAIL;
  // An edit may not break the line structure: no line end, no empty key.
  if (!*a_szKey || strpbrk(a_szKey, "=\r\n") || strpbrk(a_szValue, "\r\n") || strpbrk(a_szSection, "\r\n]")) {
    OSLOGCFG(OS_LOG_ERROR, "bad key...<%s>", szPath);
    return OS_STS_FAIL;
  }
  if (ContentBytes(*p) + strlen(a_szSection) + strlen(a_szKey) + strlen(a_szValue) + 8 > PROFILE_MAXBYTES) {
    OSLOGCFG(OS_LOG_ERROR, "profile too large to edit...<%s>", szPath);
    return OS_STS_FAIL;
  }
  ApplySet(p, a_szSection, a_szKey, a_szValue);
  p->voscfgprofileedit.push_back({PROFILEEDIT_SET, a_szSection, a_szKey, a_szValue});
  p->blDirty = true;
  return OS_STS_SUCCESS;
}

EOSSTS COsCfgImpl::ProfileDelete(const char* a_szFile, const char* a_szSection, const char* a_szKey) {
  char szPath[512];
  if (!a_szSection || !a_szKey || !NormalisePath(szPath, sizeof(szPath), a_szFile)) return OS_STS_FAIL;
  ProfileLock lock(true);
  OsCfgProfile* p = EditSlot(szPath);
  if (!p) return OS_STS_FAIL;
  if (FindSection(*p, a_szSection) < 0) return OS_STS_SUCCESS;
  if (!*a_szKey) {
    OSLOGCFG(OS_LOG_ERROR, "bad key...<%s>", szPath);
    return OS_STS_FAIL;
  }
  if (!ApplyDelete(p, a_szSection, a_szKey)) return OS_STS_SUCCESS;
  p->voscfgprofileedit.push_back({PROFILEEDIT_DELETE, a_szSection, a_szKey, ""});
  p->blDirty = true;
  return OS_STS_SUCCESS;
}

EOSSTS COsCfgImpl::ProfileFlush(const char* a_szFile) {
  char szPath[512];
  if (!NormalisePath(szPath, sizeof(szPath), a_szFile)) return OS_STS_FAIL;
  OSLOGCFG(OS_LOG_DEBUG, "trying to write profile...<%s>", szPath);
  ProfileLock lock(true);
  OsCfgProfile* p = FindSlot(szPath, false);
  if (!p) {
    OSLOGCFG(OS_LOG_ERROR, "s_aoscfgprofile is full...sorry...<%s>", szPath);
    return OS_STS_FAIL;
  }
  if (!p->blDirty) return OS_STS_SUCCESS;
  // Take in what changed on disk since the load (the pending edits are
  // applied again on top) so the write-back does not drop it.
  FindSlot(szPath, true);
  return FlushSlot(p);
}

EOSSTS COsCfgImpl::ConstIniGet(const char* a_szSection, const char* a_szKey, char* a_szOut, size_t a_sizetOut) {
  const char* szConst = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_CONST_INI);
  const char* szFile = OsCfgFilePresent(szConst) ? szConst : Get(OS_CFGSECTION_MAIN, OS_CFGTAG_CONST_INI_SHARED);
  return ProfileGet(szFile, a_szSection, a_szKey, a_szOut, a_sizetOut, true);
}

EOSSTS COsCfgImpl::ConstIniSet(const char* a_szSection, const char* a_szKey, const char* a_szValue) {
  const char* szConst = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_CONST_INI);
  const char* szShared = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_CONST_INI_SHARED);
  if (strcmp(szConst, szShared) != 0 && !OsCfgFilePresent(szConst) && OsCfgFilePresent(szShared))
    CopyTrusted(szShared, szConst);
  return ProfileSet(szConst, a_szSection, a_szKey, a_szValue);
}

EOSSTS COsCfgImpl::ConstIniFlush() {
  const char* szConst = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_CONST_INI);
  const char* szShared = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_CONST_INI_SHARED);
  if (strcmp(szConst, szShared) != 0 && !OsCfgFilePresent(szConst)) return OS_STS_SUCCESS;
  return ProfileFlush(szConst);
}

EOSSTS COsCfgImpl::GetRegistry(EOSCFGREGISTRY a_eoscfgregistry, const char* a_szName, char* a_szOut,
                               size_t a_sizetOut) {
  if (a_szOut && a_sizetOut) a_szOut[0] = '\0';
  // The folder keys carry no trailing '/': join them as path components
  // (without a system folder there is no file to read).
  const char* szSystem = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY);
  const char* szModel = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY);
  if (!szSystem || !szSystem[0]) return OS_STS_FAIL;
  char szFile[512];
  COsString::SStrCpy(szFile, sizeof(szFile), szSystem);
  if (szModel && szModel[0]) COsFile::PathAppend(szFile, sizeof(szFile), szModel);
  COsFile::PathAppend(szFile, sizeof(szFile), "registry.ini");
  if (!OsCfgFilePresent(szFile)) return OS_STS_FAIL;
  const char* szSection;
  switch (a_eoscfgregistry) {
    case OS_CFGREGISTRY_MACHINE: szSection = "machine"; break;
    case OS_CFGREGISTRY_USER: szSection = "user"; break;
    default: OSLOGCFG(OS_LOG_ERROR, "bad a_eoscfgregistry...%d", (int)a_eoscfgregistry); return OS_STS_BADARG;
  }
  char szKey[512];
  COsString::SStrCpy(szKey, sizeof(szKey), a_szName ? a_szName : "");
  for (char* psz = szKey; *psz; psz++)
    if (!isalnum((unsigned char)*psz)) *psz = '_';
  return ProfileGet(szFile, szSection, szKey, a_szOut, a_sizetOut, true);
}

// ---------------------------------------------------------------------------
// COsCfg: forwarding.
// ---------------------------------------------------------------------------

#define OSCFG_FORWARD(call)                                                                                  \
  do {                                                                                                       \
    if (OsLogStateMissing(m_poscfgimpl, OS_LOG_ASSERT, "os_coscfg", __LINE__, nullptr)) return OS_STS_FAIL; \
    return m_poscfgimpl->call;                                                                               \
  } while (0)

EOSSTS COsCfg::ProfileGet(const char* a_szFile, const char* a_szSection, const char* a_szKey, char* a_szOut,
                          size_t a_sizetOut, bool a_blLock) {
  if (a_szOut && a_sizetOut) a_szOut[0] = '\0';
  OSCFG_FORWARD(ProfileGet(a_szFile, a_szSection, a_szKey, a_szOut, a_sizetOut, a_blLock));
}
EOSSTS COsCfg::ProfileSet(const char* a_szFile, const char* a_szSection, const char* a_szKey, const char* a_szValue) {
  OSCFG_FORWARD(ProfileSet(a_szFile, a_szSection, a_szKey, a_szValue));
}
EOSSTS COsCfg::ProfileDelete(const char* a_szFile, const char* a_szSection, const char* a_szKey) {
  OSCFG_FORWARD(ProfileDelete(a_szFile, a_szSection, a_szKey));
}
EOSSTS COsCfg::ProfileFlush(const char* a_szFile) { OSCFG_FORWARD(ProfileFlush(a_szFile)); }
EOSSTS COsCfg::ConstIniGet(const char* a_szSection, const char* a_szKey, char* a_szOut, size_t a_sizetOut) {
  if (a_szOut && a_sizetOut) a_szOut[0] = '\0';
  OSCFG_FORWARD(ConstIniGet(a_szSection, a_szKey, a_szOut, a_sizetOut));
}
EOSSTS COsCfg::ConstIniSet(const char* a_szSection, const char* a_szKey, const char* a_szValue) {
  OSCFG_FORWARD(ConstIniSet(a_szSection, a_szKey, a_szValue));
}
EOSSTS COsCfg::ConstIniFlush() { OSCFG_FORWARD(ConstIniFlush()); }
EOSSTS COsCfg::GetRegistry(EOSCFGREGISTRY a_eoscfgregistry, const char* a_szName, char* a_szOut, size_t a_sizetOut,
                           unsigned char) {
  if (a_szOut && a_sizetOut) a_szOut[0] = '\0';
  OSCFG_FORWARD(GetRegistry(a_eoscfgregistry, a_szName, a_szOut, a_sizetOut));
}

#undef OSCFG_FORWARD
