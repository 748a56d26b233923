// os_cosfile_packagefolder.cpp: packs a file, a folder or a wildcard pattern
// straight into a "QVMPKG01" container (no item list), creating the
// container or appending to it. The reader is in os_cosfile_unpackage.cpp.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "os_coslog.h"
#include "os_cosfile_impl.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_fs.h"
#include "os_logfolder.h"

#include <fcntl.h>
#include <string>
#include <vector>

namespace {

// Search records per level: levels 1 to 31 are listed, the rest is slack.
constexpr int PF_STACK = 34;
constexpr uint32_t PF_MAXLEVEL = 31;
const unsigned char s_au8PfMagic[8] = {'Q', 'V', 'M', 'P', 'K', 'G', '0', '1'};
const char s_szProxyFormat[] = "Unable to package file: eossts=0x%x\r\n";

// Names skipped by the counting pass and by the writing pass.
const char* const s_aszCountSkipNameParts[] = {".nolog", ".socket"};
const char* const s_aszWriteSkipNameParts[] = {".nolog"};
const char* const s_aszWriteSkipPathParts[] = {".socket", "tapir/tmp", "tapir\\tmp"};
const char* const s_aszCountSkipPathParts[] = {"tapir/tmp", "tapir\\tmp"};
const char* const s_aszFolderImageParts[] = {".jpg", ".tif", ".bmp", ".pdf", ".png"};
// The names one folder of the source may hold.
constexpr size_t PF_MAXNAMES = 1u << 20;

// True when the file a_osfileinfo names in the held folder a_iDir is one a
// collector takes (no link, a single-named regular file of root or this
// user, in folders reached through the chain of trust); the opens that
// follow take it at that folder by its plain name, never by its path.
bool FileTaken(int a_iDir, const OsFileInfo& a_osfileinfo) {
  const int iFd = OsFsOpenAt(a_iDir, a_osfileinfo.szName, O_RDONLY, OS_FSFILE_ONELINK | OS_FSFILE_OURS);
  if (iFd < 0) {
    OSLOG(OS_LOG_DEBUG, "Left out of the package...<%s> %d", a_osfileinfo.szFullPath, -iFd);
    return false;
  }
  close(iFd);
  return true;
}

template <size_t N>
bool HasAny(const char* a_sz, const char* const (&a_asz)[N]) {
  for (const char* sz : a_asz)
    if (strstr(a_sz, sz)) return true;
  return false;
}


// State of one Package call.
struct PackFolder {
  COsFile* posfilePkg;
  COsFile* posfileProbe;
  const char* szPackage;
  const char* szSource;
  const char* szRootName;
  bool blImages;
  bool blRecurse;
  bool blCount;  // first pass: only the running total
  EOSFILECOMPRESSION eosfilecompression;
  OsFileInfo* aosfileinfoSearch;   // one search per level
  OsFileInfo* aosfileinfoEntered;  // the folder entered at each level
  uint64_t u64Total;
  char szAppend[512];  // prefix taken from the container appended to
  char szPrefix[512];  // archive path of the level being listed
};

void PrefixUp(char* a_szPrefix) {
  char* pc = strrchr(a_szPrefix, '/');
  if (pc) *pc = '\0';
  else a_szPrefix[0] = '\0';
}

void PrefixAppend(char* a_szPrefix, size_t a_sizetPrefix, const char* a_szName) {
  if (a_szPrefix[0]) COsString::SStrCat(a_szPrefix, a_sizetPrefix, "/");
  COsString::SStrCat(a_szPrefix, a_sizetPrefix, a_szName);
}

// Writes one record at the end; *a_pu64Start receives its offset.
EOSSTS WriteRecord(PackFolder* a_ppf, const char* a_szName, uint32_t a_u32Type, uint32_t a_u32Access,
                   const OsTimeRecord& a_ostimerecordAccessed, const OsTimeRecord& a_ostimerecordModified,
                   uint64_t* a_pu64Start) {
  OsFilePackageRecord record;
  memset(&record, 0, sizeof(record));
  memcpy(record.szFilename, a_szName, strnlen(a_szName, 255));
  record.u32OsFileType = a_u32Type;
  record.u32OsFileAccess = a_u32Access;
  record.ostimerecordAccessed = a_ostimerecordAccessed;
  record.ostimerecordModified = a_ostimerecordModified;
  unsigned char au8Record[OSFILE_PACKAGERECORDSIZE];
  COsFileImpl::PackageRecordToBytes(au8Record, record);
  EOSSTS eossts = OS_STS_SUCCESS;
  if (a_pu64Start) eossts = a_ppf->posfilePkg->GetFilePointer64(a_pu64Start);
  if (eossts == OS_STS_SUCCESS) eossts = COsFileImpl::PackageWriteAll(a_ppf->posfilePkg, au8Record, sizeof(au8Record));
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_ppf->szSource);
  return eossts;
}

// Folder records carry the folder's modified time in both time fields.
EOSSTS WriteFolderRecord(PackFolder* a_ppf, const OsFileInfo& a_osfileinfo) {
  return WriteRecord(a_ppf, a_ppf->szPrefix, a_osfileinfo.u32Type, a_osfileinfo.u32Access,
                     a_osfileinfo.ostimerecordModified, a_osfileinfo.ostimerecordModified, nullptr);
}

// First pass: adds the file's size (or the proxy text's length) to the total.
EOSSTS CountFile(PackFolder* a_ppf, int a_iDir, const OsFileInfo& a_osfileinfo) {
  const char* szLower = a_osfileinfo.szNameLower;
  if (strcmp(szLower, "thumbs.db") == 0 || HasAny(szLower, s_aszCountSkipNameParts) ||
      HasAny(a_osfileinfo.szFullPath, s_aszCountSkipPathParts))
    return OS_STS_SUCCESS;
  if (!FileTaken(a_iDir, a_osfileinfo)) return OS_STS_SUCCESS;
  EOSSTS eossts =
      COsFileImpl::PackageOpenSource(a_ppf->posfileProbe, a_iDir, a_osfileinfo.szName, a_osfileinfo.szFullPath);
  if (eossts != OS_STS_SUCCESS) {
    char szText[128];
    COsString::SStrPrintf(szText, sizeof(szText), s_szProxyFormat, (unsigned int)eossts);
    a_ppf->u64Total += strlen(szText);
    return OS_STS_SUCCESS;
  }
  uint64_t u64Size = 0;
  eossts = a_ppf->posfileProbe->Size64(&u64Size);
  a_ppf->posfileProbe->Close();
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Size64 failed...<%s>", a_ppf->szSource);
    return eossts;
  }
  a_ppf->u64Total += u64Size;
  return OS_STS_SUCCESS;
}

// Second pass: the file's record and its split-file stream.
EOSSTS PackFile(PackFolder* a_ppf, int a_iDir, const OsFileInfo& a_osfileinfo) {
  const char* szLower = a_osfileinfo.szNameLower;
  const char* szPath = a_osfileinfo.szFullPath;
  if (HasAny(szLower, s_aszFolderImageParts) && !a_ppf->blImages && !strstr(szPath, "profiles")) return OS_STS_SUCCESS;
  if (strcmp(szLower, "thumbs.db") == 0 || HasAny(szLower, s_aszWriteSkipNameParts) ||
      HasAny(szPath, s_aszWriteSkipPathParts))
    return OS_STS_SUCCESS;
  if (!FileTaken(a_iDir, a_osfileinfo)) return OS_STS_SUCCESS;
  OsFilePackageTemp temp;
  EOSSTS eossts = COsFileImpl::PackageDzlogOpenFile(a_ppf->posfileProbe, a_iDir, a_osfileinfo.szName, szPath, &temp);
  if (eossts != OS_STS_SUCCESS) return eossts;
  uint64_t u64Size = 0;
  eossts = a_ppf->posfileProbe->Size64(&u64Size);
  a_ppf->posfileProbe->Close();
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Size64 failed...<%s>", a_ppf->szSource);
  } else {
    char szName[512];
    uint64_t u64Start = 0;
    // A name that does not fit fails the package: cut, two items could share it.
    eossts = COsString::SStrPrintf(szName, sizeof(szName), "%s/%s", a_ppf->szPrefix, a_osfileinfo.szName) < 0
                 ? OS_STS_FAIL
                 : WriteRecord(a_ppf, szName, a_osfileinfo.u32Type, a_osfileinfo.u32Access,
                               a_osfileinfo.ostimerecordModified, a_osfileinfo.ostimerecordModified, &u64Start);
    if (eossts == OS_STS_SUCCESS && u64Size != 0) {
      unsigned long ulWritten = 0;
      // An automatic method follows the item's name in the package.
      const bool blTemp = temp.szName[0] != '\0';
      eossts = COsFileImpl::Compress(a_ppf->posfilePkg, &ulWritten, blTemp ? temp.place.iDir : a_iDir,
                                     blTemp ? temp.szName : a_osfileinfo.szName, a_ppf->eosfilecompression, nullptr,
                                     nullptr, nullptr, szName);
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Compress failed...<%s>", a_ppf->szSource);
      } else {
        unsigned char au8Size[8];
        for (int i = 0; i < 8; i++) au8Size[i] = (unsigned char)((uint64_t)ulWritten >> (8 * i));
        eossts = a_ppf->posfilePkg->SetFilePointer64(OS_FILEPOINTER_BEGIN, u64Start);
        if (eossts == OS_STS_SUCCESS) eossts = COsFileImpl::PackageWriteAll(a_ppf->posfilePkg, au8Size, 8);
        if (eossts == OS_STS_SUCCESS) eossts = a_ppf->posfilePkg->SetFilePointer64(OS_FILEPOINTER_END, 0);
        if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_ppf->szSource);
      }
    }
  }
  return eossts;
}

// Packs (or counts) the names of the held folder a_iDir (a_strFolder) that
// match a_szMask (with a_blExact, that one name) at level a_u32Level, each
// folder entered (one that passes the chain of trust, never a link)
// recorded before and after its contents when the walk recurses.
EOSSTS WalkLevel(PackFolder* a_ppf, int a_iDir, const std::string& a_strFolder, const char* a_szMask, bool a_blExact,
                 uint32_t a_u32Level) {
  OsFileInfo* posentry = &a_ppf->aosfileinfoSearch[a_u32Level];
  OsFileInfo* posEntered = a_ppf->aosfileinfoEntered;
  std::vector<OsFsEntry> vecEntries;
  const int iListed = OsFsListAt(a_iDir, PF_MAXNAMES, &vecEntries);
  // A folder's own "." counts as found, as a search lists it.
  bool blFound = iListed >= 0 && !a_blExact && COsString::StrWildCmp(a_szMask, ".") == 0;
  for (const OsFsEntry& entry : vecEntries)
    if (a_blExact ? entry.strName == a_szMask : COsString::StrWildCmp(a_szMask, entry.strName.c_str()) == 0)
      blFound = true;
  if (!blFound && (a_u32Level == 1 || (iListed < 0 && iListed != -ENOENT))) {
    OSLOG(OS_LOG_ERROR, "FindFirst failed...<%s/%s>", a_strFolder.c_str(), a_szMask);
    return iListed < 0 && iListed != -ENOENT ? OsFsStatus(iListed) : OS_STS_FILENOTFOUND;
  }
  for (const OsFsEntry& entry : vecEntries) {
    const char* szName = entry.strName.c_str();
    if (a_blExact ? entry.strName != a_szMask : COsString::StrWildCmp(a_szMask, szName) != 0) continue;
    if (!OsFilePackageDescribe(a_strFolder, szName, entry.st, posentry)) continue;
    EOSSTS eossts;
    if (posentry->u32Type == OS_FILETYPE_FILE) {
      eossts = a_ppf->blCount ? CountFile(a_ppf, a_iDir, *posentry) : PackFile(a_ppf, a_iDir, *posentry);
      if (eossts != OS_STS_SUCCESS) return eossts;
      continue;
    }
    if (posentry->u32Type != OS_FILETYPE_FOLDER || !a_ppf->blRecurse) continue;
    const int iSub = OsFsOpenDir(a_iDir, szName, OS_FSDIR_BELOW, 0);
    if (iSub < 0) {
      OSLOG(OS_LOG_DEBUG, "Left out of the package...<%s> %d", posentry->szFullPath, -iSub);
      continue;
    }
    if (a_u32Level + 1 > PF_MAXLEVEL) {
      // A tree cut off here would be reported whole: this is a failure.
      OSLOG(OS_LOG_ERROR, "Directory depth overflow...<%s> %d", a_ppf->szSource, (int)(a_u32Level + 1));
      close(iSub);
      return OS_STS_FAIL;
    }
    PrefixAppend(a_ppf->szPrefix, sizeof(a_ppf->szPrefix), szName);
    posEntered[a_u32Level + 1] = *posentry;
    eossts = a_ppf->blCount ? OS_STS_SUCCESS : WriteFolderRecord(a_ppf, posEntered[a_u32Level + 1]);
    if (eossts == OS_STS_SUCCESS)
      eossts = WalkLevel(a_ppf, iSub, posEntered[a_u32Level + 1].szFullPath, "*", false, a_u32Level + 1);
    close(iSub);
    if (eossts == OS_STS_SUCCESS && !a_ppf->blCount) eossts = WriteFolderRecord(a_ppf, posEntered[a_u32Level + 1]);
    if (eossts != OS_STS_SUCCESS) return eossts;
    PrefixUp(a_ppf->szPrefix);
  }
  return OS_STS_SUCCESS;
}

// One pass over the source: the prefix and the top folder's record, then
// every level down to 31, each folder recorded before and after its contents.
EOSSTS WalkFolder(PackFolder* a_ppf) {
  OsFileInfo* posEntered = a_ppf->aosfileinfoEntered;
  const char* szBase = a_ppf->szRootName ? a_ppf->szRootName : ".";
  COsString::SStrCpy(a_ppf->szPrefix, sizeof(a_ppf->szPrefix), szBase);
  memset(&posEntered[1], 0, sizeof(posEntered[1]));
  const std::string strSource = OsFilePackageAbsolute(a_ppf->szSource);
  const size_t sizetSlash = strSource.rfind('/');
  if (sizetSlash == std::string::npos) {
    OSLOG(OS_LOG_ERROR, "FindFirst failed...");
    return OS_STS_FILENOTFOUND;
  }
  const std::string strFolder = sizetSlash == 0 ? "/" : strSource.substr(0, sizetSlash);
  const std::string strName = strSource.substr(sizetSlash + 1);
  if (strchr(a_ppf->szSource, '*') || strchr(a_ppf->szSource, '?')) {
    const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, strFolder.c_str(), 0, 0);
    if (iDir < 0) {
      OSLOG(OS_LOG_ERROR, "Package refused, a link or a folder not ours to take...<%s>", a_ppf->szSource);
      return iDir == -ENOENT || iDir == -ENOTDIR ? OS_STS_FILENOTFOUND : OS_STS_FAIL;
    }
    const EOSSTS eossts = WalkLevel(a_ppf, iDir, strFolder, strName.c_str(), false, 1);
    close(iDir);
    return eossts;
  }
  // The item looked at as itself in its folder, held through the chain of trust.
  OsFsCallerDir cd;
  struct stat st;
  int iRc = OsFsOpenCallerDir(strSource.c_str(), 0, &cd);
  if (iRc == 0) {
    iRc = OsFsStatAt(cd.iDir, cd.szName, &st);
    if (iRc != 0) close(cd.iDir);
  }
  if (iRc == -EACCES) {
    OSLOG(OS_LOG_ERROR, "Package refused, a link or a folder not ours to take...<%s>", a_ppf->szSource);
    return OS_STS_FAIL;
  }
  if (iRc != 0) {
    OSLOG(OS_LOG_ERROR, "FindFirst failed...");
    return OsFsStatus(iRc == -ENOTDIR ? -ENOENT : iRc);
  }
  // A link to a folder is refused; a link to a file is left out by the walk.
  int iTop = -1;
  if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) iTop = OsFsOpenDir(OS_FSBASE_CALLER, strSource.c_str(), 0, 0);
  if (iTop >= 0 && (S_ISLNK(st.st_mode) || fstat(iTop, &st) != 0)) {
    close(iTop);
    close(cd.iDir);
    OSLOG(OS_LOG_ERROR, "Package refused, a link or a folder not ours to take...<%s>", a_ppf->szSource);
    return OS_STS_FAIL;
  }
  if (S_ISDIR(st.st_mode) && iTop < 0) {
    close(cd.iDir);
    OSLOG(OS_LOG_ERROR, "Package refused, a link or a folder not ours to take...<%s>", a_ppf->szSource);
    return OS_STS_FAIL;
  }
  if (iTop < 0 || strName.empty()) {
    const EOSSTS eossts = iTop >= 0 ? WalkLevel(a_ppf, iTop, strSource, "*", false, 1)
                                    : WalkLevel(a_ppf, cd.iDir, strFolder, strName.c_str(), true, 1);
    if (iTop >= 0) close(iTop);
    close(cd.iDir);
    return eossts;
  }
  close(cd.iDir);
  const char* szAbove = a_ppf->szAppend[0] ? a_ppf->szAppend : a_ppf->szRootName;
  a_ppf->szPrefix[0] = '\0';
  if (szAbove) COsString::SStrCpy(a_ppf->szPrefix, sizeof(a_ppf->szPrefix), szAbove);
  PrefixAppend(a_ppf->szPrefix, sizeof(a_ppf->szPrefix), strName.c_str());
  // The top folder is closed with its own description.
  EOSSTS eossts = OsFilePackageDescribe(strFolder, strName.c_str(), st, &posEntered[1]) ? OS_STS_SUCCESS : OS_STS_FAIL;
  if (eossts == OS_STS_SUCCESS && !a_ppf->blCount) {
    OsTimeRecord ostimerecordAccessed = posEntered[1].ostimerecordAccessed;
    eossts = WriteRecord(a_ppf, a_ppf->szPrefix, posEntered[1].u32Type, posEntered[1].u32Access, ostimerecordAccessed,
                         posEntered[1].ostimerecordModified, nullptr);
  }
  if (eossts == OS_STS_SUCCESS) eossts = WalkLevel(a_ppf, iTop, strSource, "*", false, 1);
  close(iTop);
  if (eossts == OS_STS_SUCCESS && !a_ppf->blCount) eossts = WriteFolderRecord(a_ppf, posEntered[1]);
  if (eossts == OS_STS_SUCCESS) PrefixUp(a_ppf->szPrefix);
  return eossts;
}

// Walks the records of the container appended to; in the append modes with
// a prefix takes it from the first folder record. 0 when the container can
// take more records; 1 when it is not one or not whole (it is left alone).
EOSSTS ReadExisting(PackFolder* a_ppf, EOSFILEPACKAGE a_eosfilepackage, uint64_t a_u64Size,
                    unsigned char* a_pu8Header) {
  COsFile* posfile = a_ppf->posfilePkg;
  size_t sizetRead = 0;
  EOSSTS eossts = posfile->Read(a_pu8Header, OSFILE_PACKAGEHEADERSIZE, &sizetRead);
  if (eossts != OS_STS_SUCCESS || sizetRead != OSFILE_PACKAGEHEADERSIZE) {
    OSLOG(OS_LOG_ERROR, "Read failed...<%s>", a_ppf->szSource);
    return eossts != OS_STS_SUCCESS ? eossts : OS_STS_FAIL;
  }
  if (memcmp(a_pu8Header, s_au8PfMagic, 8) != 0) {
    OSLOG(OS_LOG_ERROR, "Not a package file...<%s>", a_ppf->szSource);
    return OS_STS_FAIL;
  }
  uint32_t u32Header = OsMemGetLe32(a_pu8Header + 8), u32Record = OsMemGetLe32(a_pu8Header + 12);
  // Records of another size cannot be mixed with ours, and a header of
  // another size would be overwritten by ours.
  if (u32Header != OSFILE_PACKAGEHEADERSIZE || u32Record != OSFILE_PACKAGERECORDSIZE) {
    OSLOG(OS_LOG_ERROR, "Corrupt package file...%s (%llu != %llu)", a_ppf->szSource, (unsigned long long)u32Header,
          (unsigned long long)OSFILE_PACKAGEHEADERSIZE);
    return OS_STS_FAIL;
  }
  a_ppf->u64Total = OsMemGetLe64(a_pu8Header + 16);
  const bool blPrefix = a_eosfilepackage >= OS_FILEPACKAGE_APPENDEXTRA && a_eosfilepackage <= OS_FILEPACKAGE_APPENDNORMAL;
  uint64_t u64Offset = u32Header;
  while (u64Offset < a_u64Size) {
    eossts = posfile->SetFilePointer64(OS_FILEPOINTER_BEGIN, u64Offset);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "SetFilePointer64 failed...<%s>", a_ppf->szSource);
      return eossts;
    }
    unsigned char au8Record[OSFILE_PACKAGERECORDSIZE];
    eossts = posfile->Read(au8Record, sizeof(au8Record), &sizetRead);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Read failed...<%s>", a_ppf->szSource);
      return eossts;
    }
    if (sizetRead != sizeof(au8Record)) {
      OSLOG(OS_LOG_ERROR, "Error reading chunk...<%s>", a_ppf->szSource);
      return OS_STS_FAIL;
    }
    OsFilePackageRecord record;
    COsFileImpl::PackageRecordFromBytes(&record, au8Record, sizeof(au8Record));
    if (blPrefix && !a_ppf->szAppend[0] && record.u32OsFileType == OS_FILETYPE_FOLDER) {
      COsString::SStrCpy(a_ppf->szAppend, sizeof(a_ppf->szAppend), record.szFilename);
      if (a_eosfilepackage == OS_FILEPACKAGE_APPENDEXTRA)
        PrefixAppend(a_ppf->szAppend, sizeof(a_ppf->szAppend), "extra");
      else
        COsString::SStrCat(a_ppf->szAppend, sizeof(a_ppf->szAppend),
                           a_eosfilepackage == OS_FILEPACKAGE_APPENDLOCALLOW ? "_locallow" : "_normal");
    }
    if (record.u64Size > a_u64Size - u64Offset - sizeof(au8Record)) {
      u64Offset = a_u64Size + 1;  // past the end: reported below
      break;
    }
    u64Offset += sizeof(au8Record) + record.u64Size;
  }
  if (u64Offset != a_u64Size) {
    OSLOG(OS_LOG_ERROR, "Corrupt package file...%s (%llu != %llu)", a_ppf->szSource, (unsigned long long)u64Offset,
          (unsigned long long)a_u64Size);
    return OS_STS_FAIL;
  }
  eossts = posfile->SetFilePointer64(OS_FILEPOINTER_END, 0);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "SetFilePointer64 failed...<%s>", a_ppf->szSource);
  return eossts;
}

// Puts a container that was appended to back as it was: its header and its
// length. 0, or the failing step's status.
EOSSTS Restore(COsFile* a_posfile, const unsigned char* a_pu8Header, uint64_t a_u64Size) {
  EOSSTS eossts = a_posfile->SetFilePointer64(OS_FILEPOINTER_BEGIN, 0);
  if (eossts == OS_STS_SUCCESS) eossts = COsFileImpl::PackageWriteAll(a_posfile, a_pu8Header, OSFILE_PACKAGEHEADERSIZE);
  if (eossts == OS_STS_SUCCESS) eossts = a_posfile->SetFilePointer64(OS_FILEPOINTER_BEGIN, a_u64Size);
  if (eossts == OS_STS_SUCCESS) eossts = a_posfile->SetEndOfFile();
  return eossts;
}

}  // namespace

EOSSTS COsFileImpl::Package(const char* a_szPackagePath, const char* a_szSource, bool a_blIncludeImages,
                            EOSFILEPACKAGE a_eosfilepackage, bool a_blRecurse, EOSFILECOMPRESSION a_eosfilecompression,
                            EOSSTS (*a_pfnCallback)(OsFilePackageProgress*), const char* a_szRootName) {
  (void)a_pfnCallback;  // this writer reports no progress
  if (!a_szPackagePath || !*a_szPackagePath || !a_szSource || !*a_szSource) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return OS_STS_BADARG;
  }
  // An empty root name would make every entry name absolute.
  if (a_szRootName && !*a_szRootName) a_szRootName = nullptr;
  PackFolder pf;
  memset(&pf, 0, sizeof(pf));
  char szSource[512];
  COsFile::PathSet(szSource, sizeof(szSource), a_szSource);
  if (strlen(szSource) > 1) COsFile::PathRemoveTrailingSlash(szSource);
  pf.szPackage = a_szPackagePath;
  pf.szSource = szSource;
  pf.szRootName = a_szRootName;
  pf.blImages = a_blIncludeImages;
  pf.blRecurse = a_blRecurse;
  pf.eosfilecompression = a_eosfilecompression;
  pf.posfilePkg = new (std::nothrow) COsFile();
  if (pf.posfilePkg) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)pf.posfilePkg, (int)sizeof(COsFile), "COsFile");
  pf.posfileProbe = new (std::nothrow) COsFile();
  if (pf.posfileProbe) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)pf.posfileProbe, (int)sizeof(COsFile), "COsFile");
  if (!pf.posfilePkg || !pf.posfileProbe) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    delete pf.posfilePkg;
    delete pf.posfileProbe;
    return OS_STS_FAIL;
  }
  const bool blAppend = a_eosfilepackage >= OS_FILEPACKAGE_APPEND && a_eosfilepackage <= OS_FILEPACKAGE_APPENDNORMAL;
  unsigned char au8Header[OSFILE_PACKAGEHEADERSIZE];
  unsigned char au8OldHeader[OSFILE_PACKAGEHEADERSIZE];
  uint64_t u64OldSize = 0;
  bool blWritten = false;  // the container has been changed
  bool blOpened = false;
  // The container's folder is held (the log folder through its descriptor)
  // and only its plain name opened there.
  OsFsCallerDir cd;
  const int iRc = OsLogFolderOpenFileDir(a_szPackagePath, &cd);
  if (iRc != 0) cd.iDir = -1;
  struct stat stPackage;
  EOSSTS eossts = iRc != 0 ? OsFsStatus(iRc)
                  : blAppend ? pf.posfilePkg->OpenAt(cd.iDir, cd.szName, OS_FILEOPEN_ALWAYS, OS_FILEACCESS_READWRITE,
                                                     OS_FILESHARE_READWRITE)
                             : pf.posfilePkg->OpenAt(cd.iDir, cd.szName, OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE,
                                                     OS_FILESHARE_WRITE);
  if (eossts == OS_STS_SUCCESS && OsFsStatAt(cd.iDir, cd.szName, &stPackage) != 0) eossts = OS_STS_FAIL;
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", szSource);
    goto done;
  }
  blOpened = true;
  eossts = pf.posfilePkg->Size64(&u64OldSize);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Size64 failed...<%s>", szSource);
    goto done;
  }
  if (u64OldSize != 0) {
    eossts = ReadExisting(&pf, a_eosfilepackage, u64OldSize, au8OldHeader);
    if (eossts != OS_STS_SUCCESS) goto done;
  }
  pf.aosfileinfoSearch = (OsFileInfo*)OSMEMALLOC(sizeof(OsFileInfo) * PF_STACK, "OsFileInfoSearch");
  pf.aosfileinfoEntered = (OsFileInfo*)OSMEMALLOC(sizeof(OsFileInfo) * PF_STACK, "OsFileInfoEntered");
  if (!pf.aosfileinfoSearch || !pf.aosfileinfoEntered) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    eossts = OS_STS_FAIL;
    goto done;
  }
  pf.blCount = true;
  eossts = WalkFolder(&pf);
  if (eossts != OS_STS_SUCCESS) goto done;
  pf.blCount = false;
  COsFileImpl::PackageHeaderToBytes(au8Header, pf.u64Total);
  blWritten = true;
  eossts = pf.posfilePkg->SetFilePointer64(OS_FILEPOINTER_BEGIN, 0);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetFilePointer64...<%s>", szSource);
    goto done;
  }
  eossts = COsFileImpl::PackageWriteAll(pf.posfilePkg, au8Header, sizeof(au8Header));
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s>", szSource);
    goto done;
  }
  eossts = pf.posfilePkg->SetFilePointer64(OS_FILEPOINTER_END, 0);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetFilePointer64...<%s>", szSource);
    goto done;
  }
  if (a_szRootName) {
    OsTimeRecord ostimerecordNow;
    COsTime::GetLocalTime(&ostimerecordNow);
    eossts = WriteRecord(&pf, a_szRootName, OS_FILETYPE_FOLDER, OS_FILEACCESS_READWRITE, ostimerecordNow,
                         ostimerecordNow, nullptr);
    if (eossts != OS_STS_SUCCESS) goto done;
  }
  eossts = WalkFolder(&pf);
  if (eossts == OS_STS_SUCCESS) eossts = pf.posfilePkg->Flush();
done:
  if (eossts != OS_STS_SUCCESS && blOpened && blWritten && u64OldSize != 0) {
    // Appending failed: the container goes back to what it held, never lost.
    if (Restore(pf.posfilePkg, au8OldHeader, u64OldSize) != OS_STS_SUCCESS)
      OSLOG(OS_LOG_ERROR, "Unable to restore the package...<%s>", a_szPackagePath);
  }
  pf.posfilePkg->Close();
  pf.posfileProbe->Close();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)pf.posfilePkg);
  delete pf.posfilePkg;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)pf.posfileProbe);
  delete pf.posfileProbe;
  OSMEMFREE(pf.aosfileinfoSearch);
  OSMEMFREE(pf.aosfileinfoEntered);
  // A container this call made (or truncated) is not left half-written; one
  // that held records before is kept (restored above), as is a file that
  // was not a container at all.
  if (eossts != OS_STS_SUCCESS && blOpened && u64OldSize == 0) OsFsRemoveAt(cd.iDir, cd.szName, 0, &stPackage);
  if (cd.iDir >= 0) close(cd.iDir);
  return eossts;
}

EOSSTS COsFile::Package(const char* a_szPackagePath, const char* a_szSource, bool a_blIncludeImages,
                        EOSFILEPACKAGE a_eosfilepackage, bool a_blRecurse, EOSFILECOMPRESSION a_eosfilecompression,
                        EOSSTS (*a_pfnCallback)(OsFilePackageProgress*), const char* a_szRootName) {
  if (OSSTATEMISSING(m_posfileimpl, OS_LOG_ERROR, "m_posfileimpl is null...")) return OS_STS_FAIL;
  return m_posfileimpl->Package(a_szPackagePath, a_szSource, a_blIncludeImages, a_eosfilepackage, a_blRecurse,
                                a_eosfilecompression, a_pfnCallback, a_szRootName);
}
