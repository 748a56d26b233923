// os_cosfile_path.cpp: static path texts of COsFile: normalising, joining
// and splitting paths, temporary folders and names, folder placeholders,
// safe names and item records.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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


// Configuration keys read here (main table, section 1).
constexpr unsigned PATH_CFG_SECTION_IDENTITY = 1;
constexpr unsigned CFG_TAG_LOGDIRECTORY = 16;
constexpr unsigned CFG_TAG_TMPDIRECTORY = 32;

// Absent configuration and an absent key both come back as "", so callers can hand the result
// straight to PathSet, which refuses null.
const char* CfgGet(unsigned a_uSection, unsigned a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(a_uSection, a_uTag) : nullptr;
  return sz ? sz : "";
}

// Both slash kinds count whatever separator is being written, so a mixed run such as "/\" folds
// into one.
bool IsSeparator(char a_c) { return a_c == '/' || a_c == '\\'; }

// Fills size, type, access and times from an item's description.
void FillFromStat(const struct stat& a_st, OsFileInfo* a_posfileinfo) {
  a_posfileinfo->u64Size = (uint64_t)a_st.st_size;
  // Whatever is neither a folder, a pipe, a block device nor a socket counts as a file, character
  // devices included.
  if (S_ISDIR(a_st.st_mode))
    a_posfileinfo->u32Type = OS_FILETYPE_FOLDER;
  else if (S_ISFIFO(a_st.st_mode) || S_ISBLK(a_st.st_mode) || S_ISSOCK(a_st.st_mode))
    a_posfileinfo->u32Type = OS_FILETYPE_OTHER;
  else
    a_posfileinfo->u32Type = OS_FILETYPE_FILE;
  // One write bit of any class is enough: mode 0444 gives read, 0464 gives read-write. It
  // describes the mode bits, not whether this process may write.
  a_posfileinfo->u32Access =
      (a_st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? OS_FILEACCESS_READWRITE : OS_FILEACCESS_READ;
  OsFileTimeRecordFromTime(a_st.st_atime, &a_posfileinfo->ostimerecordAccessed);
  OsFileTimeRecordFromTime(a_st.st_mtime, &a_posfileinfo->ostimerecordModified);
}

// Reads szName, so that has to be filled first. Only A to Z change, independent of the locale;
// bytes of multi-byte characters pass through untouched.
void MakeLowerName(OsFileInfo* a_posfileinfo) {
  size_t ii;
  for (ii = 0; a_posfileinfo->szName[ii] && ii < sizeof(a_posfileinfo->szNameLower) - 1; ii++) {
    unsigned char uc = (unsigned char)a_posfileinfo->szName[ii];
    a_posfileinfo->szNameLower[ii] = (uc >= 'A' && uc <= 'Z') ? (char)(uc + ('a' - 'A')) : (char)uc;
  }
  a_posfileinfo->szNameLower[ii] = 0;
}

// Process-wide folder values behind the "@@@...@@@" placeholders.
char s_szSystemRoot[128];
char s_szProgramFiles[128];
char s_szProgramFilesX86[128];
char s_szProgramData[128];
char s_szAppData[256];

// One row ties an environment variable and its default to a placeholder and to the static buffer
// holding the value. The buffer's size travels along because szValue is a bare pointer.
struct OsFolderValue {
  const char* szEnv;
  const char* szDefault;
  const char* szPlaceholder;
  char* szValue;
  size_t sizetValue;
  bool bAll;  // replaced only when all placeholders are asked for
};

// The closing "@@@" is part of each placeholder, so the PROGRAMFILES text does not match inside
// PROGRAMFILESX86 and those two rows may stand in either order.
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
  // The descriptor only shows that the walk succeeded; nothing here works through it, so it is
  // closed at once.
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
// Set when a caller claims the creation, before the folder is made, so it records an attempt and
// not a success.
bool s_bTempDirMade = false;

}  // namespace

void OsFileTimeRecordFromTime(time_t a_timet, OsTimeRecord* a_ptimerecord) {
  // Cleared first, so a field the conversion leaves alone reads as zero.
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
  // Works in place: a run of separators shrinks to one, so the write position never passes the
  // read position. With '/', "a//b\c" becomes "a/b/c", and a trailing run keeps one separator.
  char* szWrite = a_szPath;
  // A leading pair of backslashes (a network name) stays as it is.
  if (szRead[0] == '\\' && szRead[1] == '\\') {
    // Only the pair itself is skipped; later separators are still converted, so "\\host\share"
    // becomes "\\host/share". A leading "//" gets no such treatment and folds to "/".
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
  // The terminator counts, so a buffer of 8 takes at most 7 characters. Longer text leaves an
  // empty path, not a shortened one that could name another item; null arguments leave the
  // destination as it was.
  if (sizetLen + 1 > a_sizetDst) {
    OSLOG(OS_LOG_ASSERT, "buffer overflow...%u <%s>", (unsigned)a_sizetDst, a_szSrc);
    a_szDst[0] = 0;
    return;
  }
  // memmove allows the source to overlap the destination. Normalising afterwards can only shorten
  // the text, so it still fits.
  memmove(a_szDst, a_szSrc, sizetLen + 1);
  PathNormalize(a_szDst, '/');
}

void COsFile::PathAppend(char* a_szPath, size_t a_sizetPath, const char* a_szComponent) {
  if (!a_szPath || !a_szComponent || !a_sizetPath) {
    OSLOG(OS_LOG_ASSERT, "null argument...%p %d", (void*)a_szPath, (int)a_sizetPath);
    return;
  }
  // "C:\a" appended to "/tmp" loses "C:" and ends as "/tmp/a". Testing the first character keeps
  // the second read inside an empty component.
  if (a_szComponent[0] && a_szComponent[1] == ':') {
    OSLOG(OS_LOG_DEBUG, "PathAppend stripping drive letter...<%s>", a_szComponent);
    a_szComponent += 2;
  }
  // Both parts go in or neither: a half-joined path would name the wrong item.
  size_t sizetLen = strnlen(a_szPath, a_sizetPath);
  // A buffer without a terminator yields a length equal to its size and is refused here as well.
  // The sum is taken before slashes fold: "/tmp" plus "/a" needs 8 bytes, though the result
  // "/tmp/a" takes 7.
  if (sizetLen + 1 + strlen(a_szComponent) + 1 > a_sizetPath) {
    OSLOG(OS_LOG_ASSERT, "buffer overflow...%u <%s>", (unsigned)a_sizetPath, a_szComponent);
    return;
  }
  // The slash is added unconditionally and doubles are folded below. An empty path thus becomes
  // rooted ("" and "a" give "/a"), and an empty component leaves a trailing slash.
  COsString::SStrCat(a_szPath, a_sizetPath, "/");
  COsString::SStrCat(a_szPath, a_sizetPath, a_szComponent);
  PathNormalize(a_szPath, '/');
}

void COsFile::PathSplit(char* a_szPath, size_t* a_psizetFolder, char** a_pszFileName) {
  // Both results are preset, so a null path or one without a slash still leaves them defined:
  // length 0 and the whole text as the name.
  if (a_psizetFolder) *a_psizetFolder = 0;
  if (a_pszFileName) *a_pszFileName = a_szPath;
  if (!a_szPath) return;
  PathNormalize(a_szPath, '/');
  char* szSlash = strrchr(a_szPath, '/');
  if (!szSlash) return;
  // The text is not cut: the caller gets a length without the slash and a pointer into its own
  // buffer. "/a/b.txt" gives 2 and "b.txt"; "/b" gives 0, the same length as a plain "b".
  if (a_psizetFolder) *a_psizetFolder = (size_t)(szSlash - a_szPath);
  if (a_pszFileName) *a_pszFileName = szSlash + 1;
}

void COsFile::PathRemoveTrailingSlash(char* a_szPath) {
  if (!a_szPath) return;
  PathNormalize(a_szPath, '/');
  size_t sizetLen = strlen(a_szPath);
  // Normalising has folded a trailing run into one slash, so removing one character is enough. "/"
  // alone becomes empty.
  if (sizetLen && a_szPath[sizetLen - 1] == '/') a_szPath[sizetLen - 1] = 0;
}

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
  // Runs through the terminator, which bKeep lets pass. Dots are replaced too: "a.b/c" becomes
  // "a_b_c". Each byte of a multi-byte character gives its own underscore, and different names can
  // end up equal.
  for (size_t ii = 0; ii <= sizetLen; ii++) {
    char c = a_szSrc[ii];
    bool bKeep = !c || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_';
    a_szDst[ii] = bKeep ? c : '_';
  }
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
  // Without a configured folder, or with one too long for the buffer, the result is an empty path
  // and still success.
  PathSet(a_szTempDir, a_sizetTempDir, CfgGet(PATH_CFG_SECTION_IDENTITY, CFG_TAG_TMPDIRECTORY));
  COsSync::SpinLock(&s_lTempDirLock);
  // The lock covers only the decision, so one caller makes the folder and the file work runs
  // outside the spin lock. An empty path does not use up the claim.
  const bool blMake = !s_bTempDirMade && a_szTempDir[0];
  s_bTempDirMade = s_bTempDirMade || blMake;
  COsSync::SpinUnlock(&s_lTempDirLock);
  if (blMake) MakeTempDir(a_szTempDir);
  // A folder that could not be made is only logged; success speaks for the path text, not for the
  // folder.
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
    // At 09:05:07 the suffix ".txt" gives "090507.txt" in the log folder. Nothing is created or
    // reserved, so two calls within one second with the same suffix return the same name.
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
  // The first row's buffer doubles as the mark that the table is loaded; once it holds text, later
  // changes to the environment are not picked up.
  if (s_szSystemRoot[0]) return;
  for (const OsFolderValue& osfoldervalue : s_aosfoldervalue)
    COsCfg::GetEnv(osfoldervalue.szEnv, osfoldervalue.szDefault, osfoldervalue.sizetValue, osfoldervalue.szValue,
                   false);
}

void COsFile::LoadFoldersFillIn(char* a_szText, size_t a_sizetText, bool a_bAll) {
  if (!a_szText || !a_sizetText) return;
  for (const OsFolderValue& osfoldervalue : s_aosfoldervalue) {
    // Without a_bAll the PROGRAMDATA and APPDATA placeholders stay in the text. LoadFolders has to
    // run beforehand, as the buffers start out empty.
    if (osfoldervalue.bAll && !a_bAll) continue;
    if (strstr(a_szText, osfoldervalue.szPlaceholder))
      COsString::SStrReplace(a_szText, a_sizetText, osfoldervalue.szPlaceholder, osfoldervalue.szValue, true);
  }
}

// ---------------------------------------------------------------------------
// Item records
// ---------------------------------------------------------------------------

bool OsFileInfoFromFd(int a_fd, const char* a_szFullPath, OsFileInfo* a_posfileinfo) {
  struct stat st;
  // The checks come before the record is touched, so a failure leaves it unchanged. A path that
  // does not fit is refused instead of shortened.
  if (!a_szFullPath || !a_posfileinfo || fstat(a_fd, &st) != 0 || strlen(a_szFullPath) >= sizeof(a_posfileinfo->szFullPath))
    return false;
  // Fields not set below stay zero, u8Link among them, whatever a_fd refers to.
  memset(a_posfileinfo, 0, sizeof(*a_posfileinfo));
  COsString::SStrCpy(a_posfileinfo->szFullPath, sizeof(a_posfileinfo->szFullPath), a_szFullPath);
  const char* pszSlash = strrchr(a_szFullPath, '/');
  COsString::SStrCpy(a_posfileinfo->szName, sizeof(a_posfileinfo->szName), pszSlash ? pszSlash + 1 : a_szFullPath);
  MakeLowerName(a_posfileinfo);
  FillFromStat(st, a_posfileinfo);
  return true;
}

// ---------------------------------------------------------------------------
// Process clean-up
// ---------------------------------------------------------------------------

void COsFile::CleanStatic() {}

// Nothing to release: the state kept here is static arrays, a flag and a lock word.
void COsFile::Shutdown() {}
