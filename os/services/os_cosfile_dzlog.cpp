// os_cosfile_dzlog.cpp: the zip form of a package. Files below image and
// collected-data folders travel in password-protected archives of their own,
// each stored as one entry of the main archive.
#include <fcntl.h>
#include <sys/mman.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosfile_fd.h"
#include "os_cosfile_impl.h"
#include "os_cosstring.h"
#include "os_coszip.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// Folders whose files go into a nested archive: these names with their case,
// and "windows" in any case.
const char* const s_aszNestedLeaves[] = {"images", "twainimages", "dzlog_data"};
const char s_szNestedSuffix[] = ".dzlog.zip";

bool IsSlashOrBackslash(char a_c) { return a_c == '/' || a_c == '\\'; }

bool EndsWith(const char* a_sz, const char* a_szEnd) {
  size_t sizetLen = strlen(a_sz), sizetEnd = strlen(a_szEnd);
  return sizetLen >= sizetEnd && strcmp(a_sz + sizetLen - sizetEnd, a_szEnd) == 0;
}

// True when the last component of the first a_sizetLen characters names a
// nested-archive folder (windows only with a_blWindows).
bool LastIsNestedLeaf(const char* a_szPath, size_t a_sizetLen, bool a_blWindows) {
  size_t sizetStart = a_sizetLen;
  while (sizetStart > 0 && !IsSlashOrBackslash(a_szPath[sizetStart - 1])) sizetStart--;
  const char* szLeaf = a_szPath + sizetStart;
  size_t sizetLeaf = a_sizetLen - sizetStart;
  for (const char* sz : s_aszNestedLeaves)
    if (sizetLeaf == strlen(sz) && strncmp(szLeaf, sz, sizetLeaf) == 0) return true;
  return a_blWindows && sizetLeaf == 7 && strncasecmp(szLeaf, "windows", 7) == 0;
}

// Length of the deepest nested-archive folder that holds the path (the path
// itself not counted); 0 when there is none.
size_t NestedFolderLength(const char* a_szPath) {
  size_t sizetLen = strlen(a_szPath);
  while (sizetLen > 0) {
    while (sizetLen > 0 && !IsSlashOrBackslash(a_szPath[sizetLen - 1])) sizetLen--;
    if (sizetLen == 0) break;
    sizetLen--;  // the separator
    if (sizetLen > 0 && LastIsNestedLeaf(a_szPath, sizetLen, true)) return sizetLen;
  }
  return 0;
}

// True when the path is the folder or lies below it (the folder's case
// ignored, whole components only).
bool InFolder(const char* a_szPath, const char* a_szFolder, size_t a_sizetFolder) {
  return strncasecmp(a_szPath, a_szFolder, a_sizetFolder) == 0 &&
         (a_szPath[a_sizetFolder] == '\0' || IsSlashOrBackslash(a_szPath[a_sizetFolder]));
}

EOSSTS ReportDzlogProgress(OsFilePackageData* a_pdata, const char* a_szName, uint64_t a_u64Size) {
  if (!a_pdata->pfnCallback) return OS_STS_SUCCESS;
  a_pdata->progress.u32PlannedItems++;
  a_pdata->progress.u64PlannedBytes += a_u64Size;
  COsString::SStrCpy(a_pdata->progress.szName, sizeof(a_pdata->progress.szName), a_szName);
  EOSSTS eossts = a_pdata->pfnCallback(&a_pdata->progress);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Progress callback error...<%d>", (int)eossts);
  return eossts;
}

// A configuration file (".ini", any case): the package stores it with its
// secrets masked.
bool IsConfigFile(const OsFilePackageItem& a_item) {
  const size_t sizetLen = strlen(a_item.szSource);
  return a_item.u32Type == OS_FILETYPE_FILE && sizetLen > 4 &&
         strcasecmp(a_item.szSource + sizetLen - 4, ".ini") == 0;
}

// A configuration file's copy with its secrets masked, kept in memory under
// no name (read through its /proc name) with the file's times; the file
// itself is never changed.
struct MaskedCopy {
  int iFd = -1;
  char szFdPath[64] = "";

  EOSSTS Make(const OsFilePackageData* a_pdata, const char* a_szSource) {
    struct stat st;
    const int iSource = OsFilePackageOpenSource(a_pdata, a_szSource, &st);
    std::string str;
    bool blRead = iSource >= 0;
    char ach[8192];
    for (ssize_t n = 1; blRead && n > 0;) {
      n = read(iSource, ach, sizeof(ach));
      if (n > 0) str.append(ach, (size_t)n);
      else if (n < 0 && errno != EINTR) blRead = false;
      else if (n < 0) n = 1;
    }
    if (iSource >= 0) close(iSource);
    if (!blRead) {
      OSLOG(OS_LOG_ERROR, "Unable to read (%s)", a_szSource);
      return OS_STS_FAIL;
    }
    const std::string strMasked = OsCfgMaskSecrets(str);
    explicit_bzero(&str[0], str.size());
    iFd = memfd_create("masked.ini", MFD_CLOEXEC);
    const struct timespec atimespec[2] = {st.st_atim, st.st_mtim};
    if (iFd < 0 || !OsFileWriteFully(iFd, strMasked.data(), strMasked.size()) || futimens(iFd, atimespec) != 0) {
      OSLOG(OS_LOG_ERROR, "Unable to mask (%s)", a_szSource);
      return OS_STS_FAIL;
    }
    COsString::SStrPrintf(szFdPath, sizeof(szFdPath), "/proc/self/fd/%d", iFd);
    return OS_STS_SUCCESS;
  }
  ~MaskedCopy() {
    if (iFd >= 0) close(iFd);
  }
};

// The file information of an item's source as a collector opens it (a
// folder's by its name, to which the archive adds nothing it reads); the
// name stays the source's, through which the archive's opener reaches it
// again the same way. OS_STS_FILENOTFOUND when it went; OS_STS_ACCESSDENIED
// (logged; the item is left out) when what the name holds now is no longer
// what a collector takes.
EOSSTS SourceInfo(const OsFilePackageData* a_pdata, const OsFilePackageItem& a_item, OsFileInfo* a_posfileinfo) {
  // A folder is asked for as one (its path with a trailing '/').
  std::string strSource = a_item.szSource;
  if (a_item.u32Type != OS_FILETYPE_FILE && (strSource.empty() || strSource.back() != '/')) strSource += '/';
  const int iFd = OsFilePackageOpenSource(a_pdata, strSource.c_str(), nullptr);
  if (iFd < 0 && errno == ENOENT) return OS_STS_FILENOTFOUND;
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "package>>> left out, no longer what it was...<%s>", a_item.szSource);
    return OS_STS_ACCESSDENIED;
  }
  // The item's sources are absolute paths below the held tops.
  const bool bl = OsFileInfoFromFd(iFd, a_item.szSource, a_posfileinfo);
  close(iFd);
  return bl ? OS_STS_SUCCESS : OS_STS_FAIL;
}

// The file information of a file this writer holds, named by its
// descriptor ("/proc/self/fd/N", which the archive's opener takes as it is).
EOSSTS HeldInfo(int a_iFd, const char* a_szHeld, OsFileInfo* a_posfileinfo) {
  return OsFileInfoFromFd(a_iFd, a_szHeld, a_posfileinfo) ? OS_STS_SUCCESS : OS_STS_FAIL;
}

// Announces a file item to the archive, so that its workers can deflate it
// ahead, under the name the archive will open (as GetFileInfo gives it).
void PlanFile(COsZip* a_poszip, const OsFilePackageItem& a_item) {
  // A masked copy is made when it is added, never read ahead.
  if (a_item.u32Type != OS_FILETYPE_FILE || !a_item.szSource[0] || IsConfigFile(a_item)) return;
  a_poszip->CompressPlan(a_item.szSource, a_item.u64Size);
}

// A nested archive's file. It is created new, never through a link planted
// under its name, and is read and written only through the descriptor kept
// here (by its /proc name), so a name swapped meanwhile cannot redirect it.
struct NestedFile {
  int iFd = -1;
  OsFsCallerDir dir = {-1, false, ""};  // its folder, held, and its name there
  char szPath[512] = "";
  char szFdPath[64] = "";
  OsFilePackagePrivate place;  // its folder without a log folder

  // Names the file a_szFile in the log folder (section 1, tag 16), else in
  // a private folder of the package's own in its temporary folder, and
  // holds its folder (the log folder through its descriptor): a nested
  // archive never lands in the root or the current folder, nor at a name
  // another user holds in a shared folder.
  EOSSTS Hold(const char* a_szFile) {
    const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
    int iRc = 0;
    if (sz && *sz) {
      COsString::SStrCpy(szPath, sizeof(szPath), sz);
      COsFile::PathAppend(szPath, sizeof(szPath), a_szFile);
      iRc = OsLogFolderOpenFileDir(szPath, &dir);
    } else {
      iRc = place.Make();
      COsString::SStrCpy(szPath, sizeof(szPath), place.szPath);
      COsFile::PathAppend(szPath, sizeof(szPath), a_szFile);
      COsString::SStrCpy(dir.szName, sizeof(dir.szName), a_szFile);
      if (iRc == 0) dir.iDir = fcntl(place.iDir, F_DUPFD_CLOEXEC, 0);
      if (iRc == 0 && dir.iDir < 0) iRc = -errno;
    }
    if (iRc == 0) return OS_STS_SUCCESS;
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", szPath);
    return iRc == -ENOENT ? OS_STS_FILENOTFOUND : iRc == -EACCES ? OS_STS_ACCESSDENIED : OS_STS_FAIL;
  }
  // Makes the file at the name held (Hold first).
  EOSSTS Create() {
    struct stat st;
    if (OsFsStatAt(dir.iDir, dir.szName, &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        OSLOG(OS_LOG_ERROR, "Open failed...<%s>", szPath);
        return OS_STS_FAIL;
      }
      // A leftover of an earlier run, or a link: the name goes, never a target.
      OsFsRemoveAt(dir.iDir, dir.szName);
    }
    const int iRc = OsFsOpenAt(dir.iDir, dir.szName, O_RDWR, OS_FSFILE_NEW, 0600);
    if (iRc < 0) {
      OSLOG(OS_LOG_ERROR, "Open failed...<%s>", szPath);
      return iRc == -ENOENT ? OS_STS_FILENOTFOUND : iRc == -EACCES ? OS_STS_ACCESSDENIED : OS_STS_FAIL;
    }
    iFd = iRc;
    COsString::SStrPrintf(szFdPath, sizeof(szFdPath), "/proc/self/fd/%d", iFd);
    return OS_STS_SUCCESS;
  }
  uint64_t Size() const {
    struct stat st;
    return (iFd >= 0 && fstat(iFd, &st) == 0) ? (uint64_t)st.st_size : 0;
  }
  // Deletes the file when its name still is this file, and lets it go.
  void Remove() {
    struct stat stOwn;
    if (iFd >= 0 && fstat(iFd, &stOwn) == 0) OsFsRemoveAt(dir.iDir, dir.szName, 0, &stOwn);
    if (iFd >= 0) close(iFd);
    iFd = -1;
  }
  ~NestedFile() {
    Remove();
    if (dir.iDir >= 0) close(dir.iDir);
  }
};

// True when the name of a_dir names the file at a_szPath (same device and
// inode), both looked at through their held folders.
bool SamePlace(const OsFsCallerDir& a_dir, const char* a_szPath) {
  struct stat st, stOther;
  OsFsCallerDir dirOther;
  if (OsFsStatAt(a_dir.iDir, a_dir.szName, &st) != 0 || OsLogFolderOpenFileDir(a_szPath, &dirOther) != 0) return false;
  const bool bl = OsFsStatAt(dirOther.iDir, dirOther.szName, &stOther) == 0 && st.st_dev == stOther.st_dev &&
                  st.st_ino == stOther.st_ino;
  close(dirOther.iDir);
  return bl;
}

// Fills one nested archive from the items of the block that lie below the
// nested-archive folder of item *a_pu32Item; *a_pu32Item moves past them.
// On success a_pnested holds the finished archive and a_szEntry its name in
// the main archive; on failure nothing of it is left.
EOSSTS BuildNested(OsFilePackageData* a_pdata, const OsFilePackageBlock* a_pblock, uint32_t* a_pu32Item,
                   size_t a_sizetFolder, const char* a_szPackagePath, NestedFile* a_pnested, char* a_szEntry,
                   size_t a_sizetEntry) {
  const OsFilePackageItem& itemFirst = a_pblock->aitem[*a_pu32Item];
  COsZip* poszip = new (std::nothrow) COsZip();
  if (!poszip) {
    OSLOG(OS_LOG_ERROR, "CompressStart failed...%d <%s>", 0, a_szPackagePath);
    return OS_STS_FAIL;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)poszip, (int)sizeof(COsZip), "COsZip");
  poszip->SetOpener(OsFilePackageZipOpener, a_pdata);

  char szFolder[512];
  COsString::SStrCpy(szFolder, sizeof(szFolder), itemFirst.szSource);
  szFolder[a_sizetFolder] = '\0';
  const char* szLeaf = szFolder + a_sizetFolder;
  while (szLeaf > szFolder && !IsSlashOrBackslash(szLeaf[-1])) szLeaf--;
  // The archive's own base ("images" of images.dzlog.zip) heads every entry.
  char szBase[128] = "";  // (a leaf too long to copy leaves it empty)
  COsString::SStrCpy(szBase, sizeof(szBase), szLeaf);
  for (char* pc = szBase; *pc; pc++) *pc = (char)tolower((unsigned char)*pc);
  char szFile[192];
  COsString::SStrPrintf(szFile, sizeof(szFile), "%s%s", szBase, s_szNestedSuffix);

  // The package itself may sit in the log folder under this very name.
  EOSSTS eossts = a_pnested->Hold(szFile);
  if (eossts == OS_STS_SUCCESS && SamePlace(a_pnested->dir, a_szPackagePath)) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_pnested->szPath);
    eossts = OS_STS_FAIL;
  }
  if (eossts == OS_STS_SUCCESS) eossts = a_pnested->Create();
  if (eossts == OS_STS_SUCCESS) {
    // Copied at once: the derivation's buffer is process-wide.
    char szPassword[512];
    COsString::SStrCpy(szPassword, sizeof(szPassword), COsZip::GetPassword("service", nullptr, nullptr));
    eossts = poszip->CompressStartAt(a_pnested->dir.iDir, a_pnested->dir.szName, szPassword, false, true);
    explicit_bzero(szPassword, sizeof(szPassword));
  }
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "CompressFinalize failed...%d <%s>", (int)eossts, a_szPackagePath);
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)poszip);
    delete poszip;
    a_pnested->Remove();
    return eossts;
  }

  for (uint32_t u = *a_pu32Item; u < a_pblock->u32Count && InFolder(a_pblock->aitem[u].szSource, szFolder, a_sizetFolder);
       u++)
    PlanFile(poszip, a_pblock->aitem[u]);
  EOSSTS eosstsGroup = OS_STS_SUCCESS;
  OsFileInfo osfileinfo;
  uint32_t u32Item = *a_pu32Item;
  for (; u32Item < a_pblock->u32Count; u32Item++) {
    const OsFilePackageItem& item = a_pblock->aitem[u32Item];
    if (!InFolder(item.szSource, szFolder, a_sizetFolder)) break;
    if ((eosstsGroup = ReportDzlogProgress(a_pdata, item.szSource, item.u64Size)) != OS_STS_SUCCESS) break;
    MaskedCopy masked;
    if (IsConfigFile(item) && (eosstsGroup = masked.Make(a_pdata, item.szSource)) != OS_STS_SUCCESS) break;
    memset(&osfileinfo, 0, sizeof(osfileinfo));
    eosstsGroup = masked.iFd >= 0 ? HeldInfo(masked.iFd, masked.szFdPath, &osfileinfo)
                                  : SourceInfo(a_pdata, item, &osfileinfo);
    if (eosstsGroup == OS_STS_ACCESSDENIED) {
      eosstsGroup = OS_STS_SUCCESS;
      continue;
    }
    if (eosstsGroup != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "OsFileGetFileInfo failed...<%d> <%s>", (int)eosstsGroup, item.szSource);
      break;
    }
    // The folder's own records carry nothing to the archive.
    const char* szRelative = item.szSource + a_sizetFolder;
    while (IsSlashOrBackslash(*szRelative)) szRelative++;
    if (!*szRelative) continue;
    char szName[512];
    COsFile::PathSet(szName, sizeof(szName), szBase);
    COsFile::PathAppend(szName, sizeof(szName), szRelative);
    eosstsGroup = poszip->CompressItem(&osfileinfo, true, a_pdata->pfnCallback, &a_pdata->progress, nullptr, nullptr,
                                       szName, "n");
    if (eosstsGroup != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "CompressItem failed...<%d>", (int)eosstsGroup);
      break;
    }
  }
  *a_pu32Item = u32Item;

  EOSSTS eosstsFinal = poszip->CompressFinalize(eosstsGroup, "");
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)poszip);
  delete poszip;
  if (eosstsGroup != OS_STS_SUCCESS || eosstsFinal != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "CompressFinalize failed...%d %d <%s>", (int)eosstsGroup, (int)eosstsFinal,
          a_szPackagePath);
    a_pnested->Remove();
    // A failed finish is a failure even when every item went in.
    return eosstsGroup != OS_STS_SUCCESS ? eosstsGroup : eosstsFinal;
  }

  // Its name in the main archive: the first item's archive name cut back to
  // the nested-archive folder (the folder's plain name when the archive name
  // does not hold it), then the suffix.
  COsString::SStrCpy(a_szEntry, a_sizetEntry, itemFirst.szArchive);
  size_t sizetEntry = strlen(a_szEntry);
  while (sizetEntry > 0) {
    while (sizetEntry > 0 && !IsSlashOrBackslash(a_szEntry[sizetEntry - 1])) sizetEntry--;
    if (sizetEntry == 0) break;
    sizetEntry--;
    if (sizetEntry > 0 && LastIsNestedLeaf(a_szEntry, sizetEntry, true)) break;
  }
  if (sizetEntry > 0) a_szEntry[sizetEntry] = '\0';
  else COsString::SStrCpy(a_szEntry, a_sizetEntry, szLeaf);
  COsString::SStrCat(a_szEntry, a_sizetEntry, s_szNestedSuffix);
  return OS_STS_SUCCESS;
}

// Entry type of a main-archive entry: its name tells a nested diagnostic archive.
const char* EntryType(const char* a_szName) {
  if (EndsWith(a_szName, "scannertrace.dzlog.zip")) return "7";
  if (EndsWith(a_szName, s_szNestedSuffix)) return "5";
  return nullptr;
}

// Adds every item to the open main archive; 0 or the status that stopped it.
EOSSTS AddItems(OsFilePackageData* a_pdata, COsZip* a_poszip, const char* a_szPackagePath) {
  // The files of the main archive, for its workers; the nested archives
  // announce their own.
  for (uint32_t u32Block = 0; u32Block < a_pdata->u32Blocks; u32Block++) {
    const OsFilePackageBlock* pblock = a_pdata->apblock[u32Block];
    for (uint32_t u32Item = 0; u32Item < pblock->u32Count; u32Item++)
      if (NestedFolderLength(pblock->aitem[u32Item].szSource) == 0) PlanFile(a_poszip, pblock->aitem[u32Item]);
  }
  OsFileInfo osfileinfo;
  for (uint32_t u32Block = 0; u32Block < a_pdata->u32Blocks; u32Block++) {
    const OsFilePackageBlock* pblock = a_pdata->apblock[u32Block];
    for (uint32_t u32Item = 0; u32Item < pblock->u32Count;) {
      const OsFilePackageItem& item = pblock->aitem[u32Item];
      const size_t sizetSource = strlen(item.szSource);
      // These folders' records stay out: their contents go to nested archives.
      // (A file of such a name is kept.)
      if (item.u32Type == OS_FILETYPE_FOLDER && sizetSource > 0 &&
          LastIsNestedLeaf(item.szSource, sizetSource, false)) {
        u32Item++;
        continue;
      }
      NestedFile nested;
      char szEntry[512];
      const char* szName = item.szArchive;
      const char* szSource = item.szSource;
      uint64_t u64Size = item.u64Size;
      size_t sizetFolder = NestedFolderLength(item.szSource);
      if (sizetFolder > 0) {
        EOSSTS eossts = BuildNested(a_pdata, pblock, &u32Item, sizetFolder, a_szPackagePath, &nested, szEntry,
                                    sizeof(szEntry));
        if (eossts != OS_STS_SUCCESS) return eossts;
        szName = szEntry;
        szSource = nested.szPath;
        u64Size = nested.Size();
      } else {
        u32Item++;
      }
      EOSSTS eossts = ReportDzlogProgress(a_pdata, szSource, u64Size);
      if (eossts != OS_STS_SUCCESS) return eossts;
      // A folder that exists only in the package has no entry of its own.
      if (!szSource[0]) continue;
      MaskedCopy masked;
      if (sizetFolder == 0 && IsConfigFile(item) && (eossts = masked.Make(a_pdata, szSource)) != OS_STS_SUCCESS)
        return eossts;
      memset(&osfileinfo, 0, sizeof(osfileinfo));
      const char* szRead = sizetFolder > 0 ? nested.szFdPath : masked.iFd >= 0 ? masked.szFdPath : nullptr;
      const int iRead = sizetFolder > 0 ? nested.iFd : masked.iFd;
      eossts = szRead ? HeldInfo(iRead, szRead, &osfileinfo) : SourceInfo(a_pdata, item, &osfileinfo);
      if (eossts == OS_STS_ACCESSDENIED) continue;
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "OsFileGetFileInfo failed...<%d> <%s>", (int)eossts, szSource);
        return eossts;
      }
      eossts = a_poszip->CompressItem(&osfileinfo, sizetFolder == 0, a_pdata->pfnCallback, &a_pdata->progress,
                                      nullptr, nullptr, szName, EntryType(szName));
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "CompressItem failed...<%d>", (int)eossts);
        return eossts;
      }
      // The nested archive's file goes once it is stored (nested's destructor).
    }
  }
  return OS_STS_SUCCESS;
}

}  // namespace

EOSSTS COsFileImpl::PackageDzlog(OsFilePackageDetails* a_pdetails, const char* a_szPackagePath) {
  OsFilePackageData* pdata = a_pdetails->posfilepackagedata;
  COsZip* poszip = new (std::nothrow) COsZip();
  if (!poszip) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...<%s>", a_szPackagePath);
    return OS_STS_FAIL;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)poszip, (int)sizeof(COsZip), "COsZip");
  poszip->SetOpener(OsFilePackageZipOpener, pdata);
  EOSSTS eossts = poszip->CompressStart(a_szPackagePath, "", true, false);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "CompressStart failed...%d <%s>", (int)eossts, a_szPackagePath);
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)poszip);
    delete poszip;
    return eossts;
  }
  eossts = AddItems(pdata, poszip, a_szPackagePath);
  // An empty comment writes the one the device layer set; a failed status
  // makes the writer delete the archive.
  EOSSTS eosstsFinal = poszip->CompressFinalize(eossts, "");
  if (eosstsFinal != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "CompressFinalize failed...%d <%s>", (int)eosstsFinal, a_szPackagePath);
    eossts = eosstsFinal;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)poszip);
  delete poszip;
  // A finish that failed part-way leaves its file behind: a package cut short
  // is never kept.
  if (eossts != OS_STS_SUCCESS) {
    OsFsCallerDir dir;
    if (OsLogFolderOpenFileDir(a_szPackagePath, &dir) == 0) {
      OsFsRemoveAt(dir.iDir, dir.szName);
      close(dir.iDir);
    }
  }
  return eossts;
}
