// os_cosfile_path.cpp: static path operations of COsFile: normalising,
// joining, splitting and resolving paths, the current folder, temporary
// names, folder placeholders, safe names and the file search.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosfile_impl.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costime.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

constexpr size_t PATHSIZE = 512;

// Configuration keys read here (main table, section 1).
constexpr unsigned PATH_CFG_SECTION_IDENTITY = 1;
constexpr unsigned CFG_TAG_LOGDIRECTORY = 16;
constexpr unsigned CFG_TAG_TMPDIRECTORY = 32;

const char* CfgGet(unsigned a_uSection, unsigned a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(a_uSection, a_uTag) : nullptr;
  return sz ? sz : "";
}

bool IsSeparator(char a_c) { return a_c == '/' || a_c == '\\'; }

bool HasWildcard(const char* a_sz) { return strpbrk(a_sz, "*?") != nullptr; }

// True when a plain path names nothing (not even a dangling link).
bool Missing(const char* a_szPath) {
  char szPath[PATHSIZE];
  COsFile::PathSet(szPath, sizeof(szPath), a_szPath);
  struct stat st;
  return szPath[0] && lstat(szPath, &st) != 0 && errno == ENOENT;
}

// Fills size, type, access and times from an item's description.
void FillFromStat(const struct stat& a_st, OsFileInfo* a_posfileinfo) {
  a_posfileinfo->u64Size = (uint64_t)a_st.st_size;
  if (S_ISDIR(a_st.st_mode))
    a_posfileinfo->u32Type = OS_FILETYPE_FOLDER;
  else if (S_ISFIFO(a_st.st_mode) || S_ISBLK(a_st.st_mode) || S_ISSOCK(a_st.st_mode))
    a_posfileinfo->u32Type = OS_FILETYPE_OTHER;
  else
    a_posfileinfo->u32Type = OS_FILETYPE_FILE;
  a_posfileinfo->u32Access =
      (a_st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? OS_FILEACCESS_READWRITE : OS_FILEACCESS_READ;
  OsFileTimeRecordFromTime(a_st.st_atime, &a_posfileinfo->ostimerecordAccessed);
  OsFileTimeRecordFromTime(a_st.st_mtime, &a_posfileinfo->ostimerecordModified);
}

void MakeLowerName(OsFileInfo* a_posfileinfo) {
  size_t ii;
  for (ii = 0; a_posfileinfo->szName[ii] && ii < sizeof(a_posfileinfo->szNameLower) - 1; ii++) {
    unsigned char uc = (unsigned char)a_posfileinfo->szName[ii];
    a_posfileinfo->szNameLower[ii] = (uc >= 'A' && uc <= 'Z') ? (char)(uc + ('a' - 'A')) : (char)uc;
  }
  a_posfileinfo->szNameLower[ii] = 0;
}

// Reads the folder's next entry that matches the search's pattern; false at
// the end of the folder (which is then closed).
bool ReadMatch(OsFileInfo* a_posfileinfo, struct dirent** a_ppdirent) {
  DIR* pdir = (DIR*)a_posfileinfo->pvSearch;
  for (;;) {
    errno = 0;
    struct dirent* pdirent = readdir(pdir);
    if (!pdirent) {
      OSLOG(OS_LOG_DEBUG, "readdir failed...<%s>", a_posfileinfo->szPattern);
      closedir(pdir);
      a_posfileinfo->pvSearch = nullptr;
      return false;
    }
    if (!pdirent->d_name[0]) continue;
    if (COsString::StrWildCmp(a_posfileinfo->szPattern, pdirent->d_name) != 0) continue;
    *a_ppdirent = pdirent;
    return true;
  }
}

void CloseSearch(OsFileInfo* a_posfileinfo) {
  if (a_posfileinfo->pvSearch) closedir((DIR*)a_posfileinfo->pvSearch);
  a_posfileinfo->pvSearch = nullptr;
}

// Describes the item named a_szName (below the folder a_iFolder, or AT_FDCWD)
// and whether it is itself a symbolic link. The flag and the description come
// from one look at the name, and only a link is looked at again (through it),
// so a name swapped for a link in between cannot pass for a plain item.
// False when it cannot be described.
bool DescribeFound(OsFileInfo* a_posfileinfo, int a_iFolder, const char* a_szName, const char* a_szLogName) {
  struct stat st;
  bool blDescribed = fstatat(a_iFolder, a_szName, &st, AT_SYMLINK_NOFOLLOW) == 0;
  a_posfileinfo->u8Link = (blDescribed && S_ISLNK(st.st_mode)) ? 1 : 0;
  if (a_posfileinfo->u8Link) blDescribed = fstatat(a_iFolder, a_szName, &st, 0) == 0;
  if (!blDescribed) {
    OSLOG(OS_LOG_DEBUG, "stat failed...<%s>", a_szLogName);
    return false;
  }
  OSLOG(OS_LOG_DEBUG, "Found...<%s>", a_posfileinfo->szFullPath);
  FillFromStat(st, a_posfileinfo);
  return true;
}

// Reads the folder's next matching entry that can be described into the
// record; false at the end of the folder (which is then closed). szFullPath
// holds the folder and '/' in its first a_sizetFolder characters. An entry
// whose path does not fit the record, or whose item cannot be described (it
// went after being listed, or is a link to nothing), is passed over: ending
// the search there would hide every entry listed after it. The first entry
// of a search logs a failure with its full path, later ones with the name.
bool ReadDescribed(OsFileInfo* a_posfileinfo, size_t a_sizetFolder, bool a_blFirst) {
  for (;;) {
    struct dirent* pdirent = nullptr;
    if (!ReadMatch(a_posfileinfo, &pdirent)) return false;
    const size_t sizetName = strlen(pdirent->d_name);
    if (a_sizetFolder + sizetName + 1 > sizeof(a_posfileinfo->szFullPath)) {
      OSLOG(OS_LOG_DEBUG, "stat failed...<%s>", pdirent->d_name);
      continue;
    }
    memcpy(a_posfileinfo->szFullPath + a_sizetFolder, pdirent->d_name, sizetName + 1);
    COsString::SStrCpy(a_posfileinfo->szName, sizeof(a_posfileinfo->szName), pdirent->d_name);
    MakeLowerName(a_posfileinfo);
    // Through the searched folder itself, not its path, which may have been
    // renamed or replaced since it was opened.
    const int iFolder = dirfd((DIR*)a_posfileinfo->pvSearch);
    if (DescribeFound(a_posfileinfo, iFolder, pdirent->d_name,
                      a_blFirst ? a_posfileinfo->szFullPath : a_posfileinfo->szName))
      return true;
  }
}

// Process-wide folder values behind the "@@@...@@@" placeholders.
char s_szSystemRoot[128];
char s_szProgramFiles[128];
char s_szProgramFilesX86[128];
char s_szProgramData[128];
char s_szAppData[256];

struct OsFolderValue {
  const char* szEnv;
  const char* szDefault;
  const char* szPlaceholder;
  char* szValue;
  size_t sizetValue;
  bool bAll;  // replaced only when all placeholders are asked for
};

const OsFolderValue s_aosfoldervalue[] = {
    {"systemroot", "C:\\Windows", "@@@SYSTEMROOT@@@", s_szSystemRoot, sizeof(s_szSystemRoot), false},
    {"programfiles", "C:\\Program Files", "@@@PROGRAMFILES@@@", s_szProgramFiles, sizeof(s_szProgramFiles),
     false},
    {"programfilesx86", "C:\\Program Files (x86)", "@@@PROGRAMFILESX86@@@", s_szProgramFilesX86,
     sizeof(s_szProgramFilesX86), false},
    {"allusersprofile", "C:\\ProgramData", "@@@PROGRAMDATA@@@", s_szProgramData, sizeof(s_szProgramData), true},
    {"appdata", "C:\\Users", "@@@APPDATA@@@", s_szAppData, sizeof(s_szAppData), true},
};

// Makes the configured temporary folder and the folders above it that are
// missing, each one every user writes in while nobody renames or deletes
// another's entries (01777), through the file layer's walk (below the log
// folder through its held descriptor); a refusal is logged.
void MakeTempDir(const char* a_szTempDir) {
  const int iDir = OsLogFolderOpenDir(a_szTempDir, OS_FSDIR_MAKE, 01777);
  if (iDir >= 0) {
    close(iDir);
    return;
  }
  if (iDir == -EACCES)
    OsTrustLogRefusal("temporary folder refused", a_szTempDir);
  else
    OSLOG(OS_LOG_ERROR, "temporary folder not made...<%s> %d", a_szTempDir, iDir);
}

// Guards the one-time creation of the temporary folder.
OsSpinLockWord s_lTempDirLock = 0;
bool s_bTempDirMade = false;

}  // namespace

void OsFileTimeRecordFromTime(time_t a_timet, OsTimeRecord* a_ptimerecord) {
  memset(a_ptimerecord, 0, sizeof(*a_ptimerecord));
  const int64_t i64Time = a_timet;
  COsTime::ConvertTimetToSystem(&i64Time, a_ptimerecord);
}

// ---------------------------------------------------------------------------
// Path texts
// ---------------------------------------------------------------------------

void COsFile::PathNormalize(char* a_szPath, char a_cSeparator) {
  if (!a_szPath) return;
  char* szRead = a_szPath;
  char* szWrite = a_szPath;
  // A leading pair of backslashes (a network name) stays as it is.
  if (szRead[0] == '\\' && szRead[1] == '\\') {
    szRead += 2;
    szWrite += 2;
  }
  while (*szRead) {
    if (IsSeparator(*szRead)) {
      while (IsSeparator(*szRead)) szRead++;
      *szWrite++ = a_cSeparator;
    } else {
      *szWrite++ = *szRead++;
    }
  }
  *szWrite = 0;
}

void COsFile::PathSet(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_szSrc || !a_sizetDst) {
    OSLOG(OS_LOG_ASSERT, "null argument...%p %d", (void*)a_szDst, (int)a_sizetDst);
    return;
  }
  size_t sizetLen = strlen(a_szSrc);
  if (sizetLen + 1 > a_sizetDst) {
    OSLOG(OS_LOG_ASSERT, "buffer overflow...%u <%s>", (unsigned)a_sizetDst, a_szSrc);
    a_szDst[0] = 0;
    return;
  }
  memmove(a_szDst, a_szSrc, sizetLen + 1);
  PathNormalize(a_szDst, '/');
}

void COsFile::PathAppend(char* a_szPath, size_t a_sizetPath, const char* a_szComponent) {
  if (!a_szPath || !a_szComponent || !a_sizetPath) {
    OSLOG(OS_LOG_ASSERT, "null argument...%p %d", (void*)a_szPath, (int)a_sizetPath);
    return;
  }
  if (a_szComponent[0] && a_szComponent[1] == ':') {
    OSLOG(OS_LOG_DEBUG, "PathAppend stripping drive letter...<%s>", a_szComponent);
    a_szComponent += 2;
  }
  // Both parts go in or neither: a half-joined path would name the wrong item.
  size_t sizetLen = strnlen(a_szPath, a_sizetPath);
  if (sizetLen + 1 + strlen(a_szComponent) + 1 > a_sizetPath) {
    OSLOG(OS_LOG_ASSERT, "buffer overflow...%u <%s>", (unsigned)a_sizetPath, a_szComponent);
    return;
  }
  COsString::SStrCat(a_szPath, a_sizetPath, "/");
  COsString::SStrCat(a_szPath, a_sizetPath, a_szComponent);
  PathNormalize(a_szPath, '/');
}

void COsFile::PathSplit(char* a_szPath, size_t* a_psizetFolder, char** a_pszFileName) {
  if (a_psizetFolder) *a_psizetFolder = 0;
  if (a_pszFileName) *a_pszFileName = a_szPath;
  if (!a_szPath) return;
  PathNormalize(a_szPath, '/');
  char* szSlash = strrchr(a_szPath, '/');
  if (!szSlash) return;
  if (a_psizetFolder) *a_psizetFolder = (size_t)(szSlash - a_szPath);
  if (a_pszFileName) *a_pszFileName = szSlash + 1;
}

void COsFile::PathRemoveTrailingSlash(char* a_szPath) {
  if (!a_szPath) return;
  PathNormalize(a_szPath, '/');
  size_t sizetLen = strlen(a_szPath);
  if (sizetLen && a_szPath[sizetLen - 1] == '/') a_szPath[sizetLen - 1] = 0;
}

EOSSTS COsFile::PathAbsolute(char* a_szAbsolute, size_t a_sizetAbsolute, const char* a_szName) {
  if (!a_szAbsolute || !a_sizetAbsolute) {
    OSLOG(OS_LOG_ERROR, "a_szAbsolute is null...");
    return OS_STS_FAIL;
  }
  if (!a_szName) {
    OSLOG(OS_LOG_ERROR, "a_szName is null...");
    return OS_STS_FAIL;
  }
  if (!a_szName[0]) {
    OSLOG(OS_LOG_DEBUG, "a_szName is empty...");
    return OS_STS_SUCCESS;
  }
  char szPath[PATHSIZE];
  PathSet(szPath, sizeof(szPath), a_szName);
  a_szAbsolute[0] = 0;
  if (!szPath[0]) return OS_STS_FILENOTFOUND;  // too long: logged by PathSet

  if (!strcmp(szPath, ".") || !strcmp(szPath, "..")) {
    if (!getcwd(a_szAbsolute, a_sizetAbsolute)) {
      OSLOG(OS_LOG_ASSERT, "getcwd failed...");
      a_szAbsolute[0] = 0;
      return OS_STS_FAIL;
    }
    if (szPath[1] == '.') {
      char* szSlash = strrchr(a_szAbsolute, '/');
      if (szSlash) *szSlash = 0;
    }
    return OS_STS_SUCCESS;
  }

  struct stat st;
  if (stat(szPath, &st) != 0) return OS_STS_FILENOTFOUND;

  // Split into the folder to resolve and, for anything but a folder, a name.
  char szFolder[PATHSIZE];
  const char* szFile = nullptr;
  COsString::SStrCpy(szFolder, sizeof(szFolder), szPath);
  if (!S_ISDIR(st.st_mode)) {
    size_t sizetFolder = 0;
    char* szName = nullptr;
    PathSplit(szFolder, &sizetFolder, &szName);
    szFile = szPath + (szName - szFolder);
    if (szName == szFolder)
      szFolder[0] = 0;  // no '/': the current folder
    else if (sizetFolder == 0)
      szFolder[1] = 0;  // directly in the root: "/"
    else
      szFolder[sizetFolder] = 0;
  }

  // The folder is resolved without changing the process's current folder, so
  // that threads using relative paths meanwhile are not misled.
  char szResolved[PATH_MAX];
  if (!szFolder[0]) {
    if (!getcwd(szResolved, sizeof(szResolved))) {
      OSLOG(OS_LOG_ASSERT, "getcwd failed...");
      return OS_STS_FAIL;
    }
  } else if (!realpath(szFolder, szResolved)) {
    OSLOG(OS_LOG_ASSERT, "chdir failed...<%s>", szFolder);
    return OS_STS_FAIL;
  }
  size_t sizetNeed = strlen(szResolved) + (szFile ? 1 + strlen(szFile) : 0) + 1;
  if (sizetNeed > a_sizetAbsolute) {
    OSLOG(OS_LOG_ASSERT, "buffer overflow...%u <%s>", (unsigned)a_sizetAbsolute, szResolved);
    return OS_STS_NOMEMORY;
  }
  COsString::SStrCpy(a_szAbsolute, a_sizetAbsolute, szResolved);
  if (szFile) {
    COsString::SStrCat(a_szAbsolute, a_sizetAbsolute, "/");
    COsString::SStrCat(a_szAbsolute, a_sizetAbsolute, szFile);
  }
  PathNormalize(a_szAbsolute, '/');
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::PathRedirection(bool) { return OS_STS_SUCCESS; }

void COsFile::GetSafeFileName(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst || !a_szSrc) {
    OSLOG(OS_LOG_ERROR, "GetSafeFileName failed (bad argument)...%p %u %p", (void*)a_szDst, (unsigned)a_sizetDst,
          (const void*)a_szSrc);
    return;
  }
  size_t sizetLen = strlen(a_szSrc);
  if (a_sizetDst <= sizetLen) {
    OSLOG(OS_LOG_ERROR, "GetSafeFileName failed (destination string is too short...%s", a_szSrc);
    return;
  }
  for (size_t ii = 0; ii <= sizetLen; ii++) {
    char c = a_szSrc[ii];
    bool bKeep = !c || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_';
    a_szDst[ii] = bKeep ? c : '_';
  }
}

// ---------------------------------------------------------------------------
// Current folder
// ---------------------------------------------------------------------------

EOSSTS COsFile::GetCurrentDir(char* a_szDirectory, size_t a_sizetDirectory) {
  if (!a_szDirectory || !a_sizetDirectory) return OS_STS_FAIL;
  if (getcwd(a_szDirectory, a_sizetDirectory)) return OS_STS_SUCCESS;
  return errno == ERANGE ? OS_STS_NOMEMORY : OS_STS_FAIL;
}

// ---------------------------------------------------------------------------
// Temporary names
// ---------------------------------------------------------------------------

EOSSTS COsFile::GetTempDirFromOs(char* a_szTempDir, size_t a_sizetTempDir) {
  COsCfg::GetEnv("TMPDIR", "/tmp", a_sizetTempDir, a_szTempDir, false);
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::GetTempDir(char* a_szTempDir, size_t a_sizetTempDir) {
  if (!a_szTempDir) {
    OSLOG(OS_LOG_ERROR, "a_szTempDir is null...");
    return OS_STS_BADARG;
  }
  PathSet(a_szTempDir, a_sizetTempDir, CfgGet(PATH_CFG_SECTION_IDENTITY, CFG_TAG_TMPDIRECTORY));
  COsSync::SpinLock(&s_lTempDirLock);
  const bool blMake = !s_bTempDirMade && a_szTempDir[0];
  s_bTempDirMade = s_bTempDirMade || blMake;
  COsSync::SpinUnlock(&s_lTempDirLock);
  if (blMake) MakeTempDir(a_szTempDir);
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::GetLogTempName(const char* a_szSuffix, char* a_szName, size_t a_sizetName) {
  if (!a_szName || !a_sizetName) {
    OSLOG(OS_LOG_ERROR, "a_szName is null...");
    return OS_STS_BADARG;
  }
  PathSet(a_szName, a_sizetName, CfgGet(PATH_CFG_SECTION_IDENTITY, CFG_TAG_LOGDIRECTORY));
  OsTimeRecord ostimerecord;
  if (COsTime::GetLocalTime(&ostimerecord) == OS_STS_SUCCESS) {
    char szTime[16];
    COsString::SStrPrintf(szTime, sizeof(szTime), "%.2d%.2d%.2d", (int)ostimerecord.u16Hour,
                          (int)ostimerecord.u16Minute, (int)ostimerecord.u16Second);
    PathAppend(a_szName, a_sizetName, szTime);
  }
  if (a_szSuffix) COsString::SStrCat(a_szName, a_sizetName, a_szSuffix);
  return OS_STS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Folder placeholders
// ---------------------------------------------------------------------------

void COsFile::LoadFolders() {
  if (s_szSystemRoot[0]) return;
  for (const OsFolderValue& osfoldervalue : s_aosfoldervalue)
    COsCfg::GetEnv(osfoldervalue.szEnv, osfoldervalue.szDefault, osfoldervalue.sizetValue, osfoldervalue.szValue,
                   false);
}

void COsFile::LoadFoldersFillIn(char* a_szText, size_t a_sizetText, bool a_bAll) {
  if (!a_szText || !a_sizetText) return;
  for (const OsFolderValue& osfoldervalue : s_aosfoldervalue) {
    if (osfoldervalue.bAll && !a_bAll) continue;
    if (strstr(a_szText, osfoldervalue.szPlaceholder))
      COsString::SStrReplace(a_szText, a_sizetText, osfoldervalue.szPlaceholder, osfoldervalue.szValue, true);
  }
}

// ---------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------

EOSSTS COsFile::FindFirst(const char* a_szFilename, OsFileInfo* a_posfileinfo) {
  if (!a_szFilename) {
    OSLOG(OS_LOG_ERROR, "a_szFilename is null...");
    return OS_STS_BADARG;
  }
  if (!a_posfileinfo) {
    OSLOG(OS_LOG_ERROR, "a_posfileinfo is NULL...");
    return OS_STS_BADARG;
  }
  FindClose(a_posfileinfo);
  OSLOG(OS_LOG_DEBUG, "FindFirst...<%s>", a_szFilename);

  char szPath[PATHSIZE];
  PathSet(szPath, sizeof(szPath), a_szFilename);
  if (!szPath[0]) return OS_STS_FILENOTFOUND;

  if (HasWildcard(szPath)) {
    char szFolder[PATHSIZE];
    char* szSlash = strrchr(szPath, '/');
    if (!szSlash)
      COsString::SStrCpy(szFolder, sizeof(szFolder), ".");
    else if (szSlash == szPath)
      COsString::SStrCpy(szFolder, sizeof(szFolder), "/");
    else {
      memcpy(szFolder, szPath, (size_t)(szSlash - szPath));  // shorter than szPath
      szFolder[szSlash - szPath] = 0;
    }
    const char* szPattern = szSlash ? szSlash + 1 : szPath;
    char szAbsolute[PATHSIZE];
    if (PathAbsolute(szAbsolute, sizeof(szAbsolute), szFolder) != OS_STS_SUCCESS || !szAbsolute[0]) {
      OSLOG(OS_LOG_DEBUG, "OsFilePathAbsolute failed...<%s>", szFolder);
      return OS_STS_FILENOTFOUND;
    }
    COsString::SStrCpy(a_posfileinfo->szPattern, sizeof(a_posfileinfo->szPattern), szPattern);
    OSLOG(OS_LOG_DEBUG, "FindFirst...<%s> <%s>", szAbsolute, szPattern);
    DIR* pdir = opendir(szAbsolute);
    if (!pdir) {
      OSLOG(OS_LOG_DEBUG, "opendir failed...<%s>", szAbsolute);
      return OS_STS_FILENOTFOUND;
    }
    a_posfileinfo->pvSearch = pdir;
    // The folder and '/' begin every full path ("/" alone for the root); a
    // folder that leaves no room for a name passes over every entry.
    const size_t sizetFolder = strcmp(szAbsolute, "/") ? strlen(szAbsolute) : 0;
    if (sizetFolder + 1 < sizeof(a_posfileinfo->szFullPath)) {
      memcpy(a_posfileinfo->szFullPath, szAbsolute, sizetFolder);
      a_posfileinfo->szFullPath[sizetFolder] = '/';
      a_posfileinfo->szFullPath[sizetFolder + 1] = 0;
    }
    if (!ReadDescribed(a_posfileinfo, sizetFolder + 1, true)) return OS_STS_FILENOTFOUND;
    errno = 0;
    return OS_STS_SUCCESS;
  }
  char* szSlash = strrchr(szPath, '/');
  COsString::SStrCpy(a_posfileinfo->szName, sizeof(a_posfileinfo->szName), szSlash ? szSlash + 1 : szPath);
  if (PathAbsolute(a_posfileinfo->szFullPath, sizeof(a_posfileinfo->szFullPath), szPath) != OS_STS_SUCCESS) {
    if (g_poslog && (g_poslog->GetDebugLevel() & 0x8000))
      OSLOG(OS_LOG_DEBUG, "OsFilePathAbsolute failed...<%s>", szPath);
    return OS_STS_FILENOTFOUND;
  }
  MakeLowerName(a_posfileinfo);
  // The path as given: the full path has a linked folder resolved.
  if (!DescribeFound(a_posfileinfo, AT_FDCWD, szPath, a_posfileinfo->szFullPath)) return OS_STS_FILENOTFOUND;
  errno = 0;
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::FindNext(OsFileInfo* a_posfileinfo) {
  if (!a_posfileinfo) {
    OSLOG(OS_LOG_ERROR, "a_posfileinfo is NULL...");
    return OS_STS_BADARG;
  }
  if (!a_posfileinfo->pvSearch) return OS_STS_FILENOTFOUND;
  // The full path holds the folder, '/' and the entry found last.
  const char* szSlash = strrchr(a_posfileinfo->szFullPath, '/');
  const size_t sizetFolder = szSlash ? (size_t)(szSlash - a_posfileinfo->szFullPath) + 1 : 0;
  if (!ReadDescribed(a_posfileinfo, sizetFolder, false)) return OS_STS_FILENOTFOUND;
  errno = 0;
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::FindClose(OsFileInfo* a_posfileinfo) {
  if (!a_posfileinfo) {
    OSLOG(OS_LOG_ERROR, "a_posfileinfo is NULL...");
    return OS_STS_BADARG;
  }
  CloseSearch(a_posfileinfo);
  memset(a_posfileinfo, 0, sizeof(*a_posfileinfo));
  return OS_STS_SUCCESS;
}

bool COsFile::Exists(const char* a_szFilename) {
  if (!a_szFilename) {
    OSLOG(OS_LOG_ERROR, "a_szFilename is NULL");
    return false;
  }
  OsFileInfo osfileinfo;
  memset(&osfileinfo, 0, sizeof(osfileinfo));
  bool bFound = FindFirst(a_szFilename, &osfileinfo) == OS_STS_SUCCESS;
  FindClose(&osfileinfo);
  return bFound;
}

bool OsFileInfoFromFd(int a_fd, const char* a_szFullPath, OsFileInfo* a_posfileinfo) {
  struct stat st;
  if (!a_szFullPath || !a_posfileinfo || fstat(a_fd, &st) != 0 || strlen(a_szFullPath) >= sizeof(a_posfileinfo->szFullPath))
    return false;
  memset(a_posfileinfo, 0, sizeof(*a_posfileinfo));
  COsString::SStrCpy(a_posfileinfo->szFullPath, sizeof(a_posfileinfo->szFullPath), a_szFullPath);
  const char* pszSlash = strrchr(a_szFullPath, '/');
  COsString::SStrCpy(a_posfileinfo->szName, sizeof(a_posfileinfo->szName), pszSlash ? pszSlash + 1 : a_szFullPath);
  MakeLowerName(a_posfileinfo);
  FillFromStat(st, a_posfileinfo);
  return true;
}

EOSSTS COsFile::GetFileInfo(const char* a_szFilename, OsFileInfo* a_posfileinfo) {
  if (!a_szFilename || !a_szFilename[0]) return OS_STS_FILENOTFOUND;
  if (!a_posfileinfo) {
    OSLOG(OS_LOG_ERROR, "a_posfileinfo is NULL...");
    return OS_STS_BADARG;
  }
  OsFileInfo osfileinfo;
  memset(&osfileinfo, 0, sizeof(osfileinfo));
  EOSSTS eossts = FindFirst(a_szFilename, &osfileinfo);
  if (eossts == OS_STS_SUCCESS) {
    *a_posfileinfo = osfileinfo;
    a_posfileinfo->pvSearch = nullptr;
  } else if (HasWildcard(a_szFilename) || !Missing(a_szFilename)) {
    OSLOG(OS_LOG_ERROR, "OsFileFindFirst failed...%d", (int)eossts);
  }
  FindClose(&osfileinfo);
  return eossts;
}

// ---------------------------------------------------------------------------
// Process clean-up
// ---------------------------------------------------------------------------

void COsFile::CleanStatic() {}

void COsFile::Shutdown() {}
