// os_cosfile_package.cpp: item lists of files and folders and the writer of
// the "QVMPKG01" container, whose files are stored as split-file streams.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosfile_impl.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// Collects files and folders in memory first and writes them out later in one pass. PackageBegin
// creates the state behind the details record, PackageAdd resolves a path and lets Walk append
// items to fixed-size blocks, PackageCreate turns these items into records with data, and
// PackageEnd frees everything. The calls must come in that order, and PackageAdd may be repeated
// in between. The folder base, walk depth, planned totals and progress all live in the one
// OsFilePackageData, so a list serves one call at a time. The COsFile methods at the end only
// forward to the implementation.
constexpr uint64_t PKG_DETAILSSIZE = 304;
constexpr uint32_t PKG_PROGRESSSIZE = 568;
constexpr uint32_t PKG_HEADERSIZE = OSFILE_PACKAGEHEADERSIZE;
constexpr uint32_t PKG_RECORDSIZE = OSFILE_PACKAGERECORDSIZE;
const unsigned char s_au8PkgMagic[8] = {'Q', 'V', 'M', 'P', 'K', 'G', '0', '1'};

// PackageBegin and Stamped compare the caller's u64Size with this constant, so a change to the
// struct has to change the number too. The build stops here if the two drift apart.
static_assert(sizeof(OsFilePackageDetails) == PKG_DETAILSSIZE, "details record is 304 bytes");
static_assert(sizeof(OsFilePackageProgress) == PKG_PROGRESSSIZE, "progress record is 568 bytes");

// Names never packaged, and parts of paths that mark folders counted twice.
const char* const s_aszSkipNames[] = {"thumbs.db", "desktop.ini"};
// Searched anywhere in the lower-case name, not just at its end, so "a.nolog.txt" is skipped as
// well.
const char* const s_aszSkipParts[] = {".nolog", ".socket"};
// Also matched anywhere in the name: "scan.pdf.bak" counts as an image.
const char* const s_aszImageParts[] = {".jpg", ".tif", ".bmp", ".pdf", ".png"};
const char* const s_aszDoubleParts[] = {"/images/", "\\images\\", "/twainimages/", "\\twainimages\\",
                                        "/dzlog_data/", "\\dzlog_data\\"};
// Looked up in the full source path with its case kept. A busy file whose path holds one of these
// parts gets a single open attempt in PackageOpenSource.
const char* const s_aszNoRetryParts[] = {".lock", ".xml", "ui.log", "online"};
// The names one folder of a package may hold.
constexpr size_t kPkgFolderNamesMax = 1u << 20;

// Stores the time as eight little-endian 16-bit values, 16 bytes in all, with the day of the week
// between month and day. GetTime reads the same offsets, so the order must change in both or in
// neither.
void PutTime(unsigned char* a_pu8, const OsTimeRecord& a_ostimerecord) {
  const uint16_t au16[8] = {a_ostimerecord.u16Year,   a_ostimerecord.u16Month,  a_ostimerecord.u16DayOfWeek,
                            a_ostimerecord.u16Day,    a_ostimerecord.u16Hour,   a_ostimerecord.u16Minute,
                            a_ostimerecord.u16Second, a_ostimerecord.u16Millisecond};
  for (int i = 0; i < 8; i++) OsMemPutLe16(a_pu8 + 2 * i, au16[i]);
}

void GetTime(const unsigned char* a_pu8, OsTimeRecord* a_postimerecord) {
  a_postimerecord->u16Year = OsMemGetLe16(a_pu8);
  a_postimerecord->u16Month = OsMemGetLe16(a_pu8 + 2);
  a_postimerecord->u16DayOfWeek = OsMemGetLe16(a_pu8 + 4);
  a_postimerecord->u16Day = OsMemGetLe16(a_pu8 + 6);
  a_postimerecord->u16Hour = OsMemGetLe16(a_pu8 + 8);
  a_postimerecord->u16Minute = OsMemGetLe16(a_pu8 + 10);
  a_postimerecord->u16Second = OsMemGetLe16(a_pu8 + 12);
  a_postimerecord->u16Millisecond = OsMemGetLe16(a_pu8 + 14);
}

// The comparison is case-sensitive. Callers that want to ignore case pass text that is already
// lower case.
bool ContainsAny(const char* a_sz, const char* const* a_aszParts, size_t a_sizetParts) {
  for (size_t i = 0; i < a_sizetParts; i++)
    if (strstr(a_sz, a_aszParts[i])) return true;
  return false;
}

void CopyLower(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  // Ended before the copy, so the loop below stops at once even if the copy leaves the buffer
  // untouched.
  a_szDst[0] = '\0';
  COsString::SStrCpy(a_szDst, a_sizetDst, a_szSrc);
  for (char* pc = a_szDst; *pc; pc++) *pc = (char)tolower((unsigned char)*pc);
}

// A configuration value of section 1, or the empty text without a store.
const char* CfgValue(unsigned int a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return sz ? sz : "";
}

// The blocks come from g_posmem, not from new, which is why PackageEnd releases them with
// OSMEMFREE and only the owning data object with delete.
OsFilePackageBlock* AllocBlock() {
  if (!g_posmem) return nullptr;
  return (OsFilePackageBlock*)g_posmem->Alloc(sizeof(OsFilePackageBlock), __FILE__, __LINE__, OS_LOG_MEM, true,
                                              "OsFilePackageBlock");
}

// Adds one item (the list never moves earlier items). 0, or 2 without room.
EOSSTS AddItem(OsFilePackageData* a_pdata, const char* a_szSource, const char* a_szBase, const char* a_szName,
               uint64_t a_u64Size, uint32_t a_u32Type, uint32_t a_u32Access, bool a_blImage) {
  OsFilePackageItem* pitem = nullptr;
  // Blocks fill strictly in order, so only the last one can have a free slot. A full last block
  // leads to a new one until PKG_MAXBLOCKS is reached.
  OsFilePackageBlock* pblock = a_pdata->u32Blocks ? a_pdata->apblock[a_pdata->u32Blocks - 1] : nullptr;
  if (pblock && pblock->u32Count < PKG_BLOCKITEMS) {
    pitem = &pblock->aitem[pblock->u32Count++];
  } else if (a_pdata->u32Blocks >= PKG_MAXBLOCKS) {
    OSLOG(OS_LOG_ERROR, "NO MORE FILE BLOCKS");
  } else {
    OSLOG(OS_LOG_DEBUG, "Allocate another file block: %d", (int)a_pdata->u32Blocks);
    pblock = AllocBlock();
    if (!pblock) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    } else {
      // The block is entered in the table before its first slot is used, so PackageEnd finds and
      // frees it whatever happens later.
      a_pdata->apblock[a_pdata->u32Blocks++] = pblock;
      pitem = &pblock->aitem[pblock->u32Count++];
    }
  }
  if (!pitem) {
    OSLOG(OS_LOG_ERROR, "No room for the item");
    return OS_STS_NOMEMORY;
  }
  memset(pitem, 0, sizeof(*pitem));
  COsString::SStrCpy(pitem->szSource, sizeof(pitem->szSource), a_szSource);
  // The archive name is the base plus the plain name: base "logs" and name "a.txt" give
  // "logs/a.txt". Without a base the name stands alone.
  if (a_szBase && *a_szBase) {
    COsFile::PathSet(pitem->szArchive, sizeof(pitem->szArchive), a_szBase);
    COsFile::PathAppend(pitem->szArchive, sizeof(pitem->szArchive), a_szName);
  } else {
    COsString::SStrCpy(pitem->szArchive, sizeof(pitem->szArchive), a_szName);
  }
  pitem->u64Size = a_u64Size;
  pitem->u32Type = a_u32Type;
  pitem->u32Access = a_u32Access;
  // The flag is copied into the item because the list's own value changes with each PackageAdd
  // call. Files added earlier keep the choice made for them.
  pitem->u8DeleteAfter = a_pdata->blDeleteAfter ? 1 : 0;
  pitem->u8Image = a_blImage ? 1 : 0;
  // A source below one of the marked folders weighs double in the plan: a 1000-byte file under
  // "/images/" adds 2 items and 2000 bytes. Those parts are matched with their case kept, while
  // the "windows" folder is looked for in a lower-case copy.
  int iCount = ContainsAny(a_szSource, s_aszDoubleParts, sizeof(s_aszDoubleParts) / sizeof(s_aszDoubleParts[0])) ? 2 : 1;
  if (iCount == 1) {
    char szLower[512];
    CopyLower(szLower, sizeof(szLower), a_szSource);
    if (strstr(szLower, "/windows/") || strstr(szLower, "\\windows\\")) iCount = 2;
  }
  a_pdata->progress.u32PlannedItems += iCount;
  a_pdata->progress.u64PlannedBytes += a_u64Size * iCount;
  return OS_STS_SUCCESS;
}

// The entry lands under whatever szBase holds at this moment, so Walk has to set the base before
// it adds a folder's contents and restore it before it adds the folder again.
EOSSTS AddEntry(OsFilePackageData* a_pdata, const OsFileInfo& a_osfileinfo, bool a_blImage) {
  return AddItem(a_pdata, a_osfileinfo.szFullPath, a_pdata->szBase, a_osfileinfo.szName, a_osfileinfo.u64Size,
                 a_osfileinfo.u32Type, a_osfileinfo.u32Access, a_blImage);
}

// The file rules: 0 added or skipped, else the failing status.
EOSSTS AddFile(OsFilePackageData* a_pdata, const OsFileInfo& a_osfileinfo) {
  const char* szLower = a_osfileinfo.szNameLower;
  const char* szPath = a_osfileinfo.szFullPath;
  for (const char* sz : s_aszSkipNames)
    if (strcmp(szLower, sz) == 0) return OS_STS_SUCCESS;
  if (ContainsAny(szLower, s_aszSkipParts, sizeof(s_aszSkipParts) / sizeof(s_aszSkipParts[0]))) return OS_STS_SUCCESS;
  // These tests look at the full path with its case kept, unlike the name tests above, which use
  // the lower-case name. The second one needs both parts to occur in the path.
  if (strstr(szPath, "tapir/tmp") || strstr(szPath, "tapir\\tmp")) return OS_STS_SUCCESS;
  if (strstr(szPath, "profiles") && strstr(szPath, "more stamps")) return OS_STS_SUCCESS;
  // Anything whose path contains "profiles" is not treated as an image. Without blIncludeImages,
  // "/data/scan.jpg" is left out while "/data/profiles/scan.jpg" still goes in.
  bool blImage = ContainsAny(szLower, s_aszImageParts, sizeof(s_aszImageParts) / sizeof(s_aszImageParts[0])) &&
                 !strstr(szPath, "profiles");
  if (blImage && !a_pdata->blIncludeImages) return OS_STS_SUCCESS;
  OsFileInfo osfileinfo = a_osfileinfo;
  osfileinfo.pvSearch = nullptr;
  // Only a file a collector takes goes in (a link, another user's file, a
  // second name of a file from elsewhere stay out), with its own size.
  struct stat st;
  const int iFd = a_osfileinfo.u8Link ? -1 : OsFilePackageOpenSource(a_pdata, szPath, &st);
  // A refused file returns success so that the walk carries on with the next name. The descriptor
  // was needed only for this check and for the size.
  if (iFd < 0) return OS_STS_SUCCESS;
  close(iFd);
  osfileinfo.u64Size = (uint64_t)st.st_size;
  return AddEntry(a_pdata, osfileinfo, blImage);
}

// An entry applies at its own walk depth, or at every depth when that is -1. For example "cache"
// with depth 1 drops that folder one level below the start but keeps one at depth 0. Case is
// ignored, and Walk asks this for folders only, not for files.
bool Excluded(const OsFilePackageDetails* a_pdetails, uint32_t a_u32Depth, const char* a_szName) {
  for (const OsFilePackageExclusion& exclusion : a_pdetails->aexclusion) {
    // Empty entries are unused slots. A name that fills its array without a terminator is passed
    // over too, because strcasecmp would read beyond it.
    if (!exclusion.szName[0] || strnlen(exclusion.szName, sizeof(exclusion.szName)) == sizeof(exclusion.szName))
      continue;
    if (exclusion.i32Depth != -1 && exclusion.i32Depth != (int32_t)a_u32Depth) continue;
    if (strcasecmp(exclusion.szName, a_szName) == 0) return true;
  }
  return false;
}

// A folder the walk enters: no link, and one a collector takes.
bool FolderTaken(const OsFilePackageData* a_pdata, const OsFileInfo& a_osfileinfo) {
  if (a_osfileinfo.u8Link) return false;
  // The trailing slash asks for the folder itself instead of a file of that name. WriteItem uses
  // the same form when it reaches the folder again.
  const std::string strFolder = std::string(a_osfileinfo.szFullPath) + "/";
  const int iFd = OsFilePackageOpenSource(a_pdata, strFolder.c_str(), nullptr);
  if (iFd < 0) return false;
  close(iFd);
  return true;
}

// Removes the last component of the archive base.
void BaseUp(char* a_szBase) {
  // Undoes one append made by Walk: "a/b/c" becomes "a/b", and "a" becomes empty.
  char* pc = strrchr(a_szBase, '/');
  if (pc) *pc = '\0';
  else a_szBase[0] = '\0';
}

// Walks the names of the held folder a_iDir (a_strFolder) that match
// a_szMask (with a_blExact, that one name) into the item list, folders
// with their trees when the list recurses.
EOSSTS Walk(OsFilePackageDetails* a_pdetails, int a_iDir, const std::string& a_strFolder, const char* a_szMask,
            bool a_blExact) {
  OsFilePackageData* pdata = a_pdetails->posfilepackagedata;
  // Each depth has its own slot, so the entry of a folder survives the walk through its contents
  // and can be added a second time afterwards. The depth check below keeps the index from passing
  // 31.
  OsFileInfo* posfileinfo = &pdata->aosfileinfo[pdata->u32Depth];
  std::vector<OsFsEntry> vecEntries;
  // A negative a_iDir is the error of the caller's failed open. It is carried on as the listing
  // result, so the status can be worked out in one place below.
  const int iListed = a_iDir >= 0 ? OsFsListAt(a_iDir, kPkgFolderNamesMax, &vecEntries) : a_iDir;
  // A folder's own "." counts as found, as a search lists it.
  bool blFound = iListed >= 0 && !a_blExact && COsString::StrWildCmp(a_szMask, ".") == 0;
  for (const OsFsEntry& entry : vecEntries)
    if (a_blExact ? entry.strName == a_szMask : COsString::StrWildCmp(a_szMask, entry.strName.c_str()) == 0)
      blFound = true;
  // An empty folder inside the tree lists nothing; it is not a failure.
  if (!blFound && pdata->u32Depth > 0) return OS_STS_SUCCESS;
  // Only the top call gets here. An error other than a missing folder keeps its own status, while
  // a missing folder or a mask without a match both become "file not found".
  if (!blFound) {
    OSLOG(OS_LOG_ERROR, "FindFirst failed...<%s>", pdata->szPattern);
    return iListed < 0 && iListed != -ENOENT ? OsFsStatus(iListed) : OS_STS_FILENOTFOUND;
  }
  for (const OsFsEntry& entry : vecEntries) {
    const char* szName = entry.strName.c_str();
    if (a_blExact ? entry.strName != a_szMask : COsString::StrWildCmp(a_szMask, szName) != 0) continue;
    // Fills this depth's slot from the listing. A name that cannot be described is passed over
    // without failing the walk.
    if (!OsFilePackageDescribe(a_strFolder, szName, entry.st, posfileinfo)) continue;
    if (posfileinfo->u32Type == OS_FILETYPE_FILE) {
      const EOSSTS eossts = AddFile(pdata, *posfileinfo);
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Unable to add file...<%s>", posfileinfo->szFullPath);
        return eossts;
      }
      continue;
    }
    // Leaves out what is neither file nor folder, and all folders when the list does not recurse.
    if (posfileinfo->u32Type != OS_FILETYPE_FOLDER || !pdata->blRecurse) continue;
    if (Excluded(a_pdetails, pdata->u32Depth, szName)) continue;
    if (!FolderTaken(pdata, *posfileinfo)) continue;
    // With the top at depth 0, a folder found at depth 30 is still entered and one found at depth
    // 31 ends the walk with a failure.
    if (pdata->u32Depth > 30) {
      OSLOG(OS_LOG_ERROR, "Directory depth overflow...<%s/%s> %d", a_strFolder.c_str(), a_szMask,
            (int)pdata->u32Depth + 1);
      return OS_STS_FAIL;
    }
    // A folder is listed before its contents and again after them. Folder "logs" with one file
    // gives the items "logs", "logs/a.txt", "logs", each with the same base that was in force when
    // the folder was met.
    bool blFailed = AddEntry(pdata, *posfileinfo, false) != OS_STS_SUCCESS;
    if (!blFailed) {
      if (pdata->szBase[0]) COsFile::PathAppend(pdata->szBase, sizeof(pdata->szBase), szName);
      else COsString::SStrCpy(pdata->szBase, sizeof(pdata->szBase), szName);
      const std::string strSub = posfileinfo->szFullPath;
      // Opened by its plain name relative to the held parent, so a path changed higher up in the
      // meantime cannot lead the walk elsewhere.
      const int iSub = OsFsOpenDir(a_iDir, szName, OS_FSDIR_BELOW, 0);
      pdata->u32Depth++;
      blFailed = Walk(a_pdetails, iSub, strSub, "*", false) != OS_STS_SUCCESS;
      // Depth and base go back to their old values before the result is looked at, so a failed
      // subtree leaves them consistent too.
      pdata->u32Depth--;
      if (iSub >= 0) close(iSub);
      BaseUp(pdata->szBase);
      if (!blFailed) blFailed = AddEntry(pdata, *posfileinfo, false) != OS_STS_SUCCESS;
    }
    if (blFailed) {
      OSLOG(OS_LOG_ERROR, "Unable to add directory...<%s>", szName);
      // The detailed status of a failure inside a subfolder ends here: the caller sees OS_STS_FAIL
      // even when the cause was a lack of memory.
      return OS_STS_FAIL;
    }
  }
  return OS_STS_SUCCESS;
}


// Holds the folder a_szAbsolute (a_blFolder) or the one that holds it.
bool HoldTopOf(OsFilePackageData* a_pdata, const char* a_szAbsolute, bool a_blFolder) {
  // For a file the last component is cut off: "/a/b.txt" holds "/a". For "/b.txt" the slash itself
  // is kept, since an empty path would not name the root.
  std::string strTop = a_szAbsolute;
  if (!a_blFolder) {
    const size_t sizetSlash = strTop.rfind('/');
    if (sizetSlash == std::string::npos) return false;
    strTop.resize(sizetSlash == 0 ? 1 : sizetSlash);
  }
  return OsFilePackageHoldTop(a_pdata, strTop.c_str());
}

// True only between a successful PackageBegin and the matching PackageEnd: the size alone stays
// set after a failed begin, but the data pointer is then null.
bool Stamped(const OsFilePackageDetails* a_pdetails) {
  return a_pdetails && a_pdetails->u64Size == PKG_DETAILSSIZE && a_pdetails->posfilepackagedata;
}

// Without a callback there is nothing to ask and the work goes on. Any status other than success
// from the callback is handed up and ends the writing, which is how a caller cancels.
EOSSTS Progress(OsFilePackageData* a_pdata) {
  if (!a_pdata->pfnCallback) return OS_STS_SUCCESS;
  EOSSTS eossts = a_pdata->pfnCallback(&a_pdata->progress);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Progress callback error...<%d>", (int)eossts);
  return eossts;
}

// An item finished without data: counted and reported.
EOSSTS ItemDone(OsFilePackageData* a_pdata, const OsFilePackageItem& a_item) {
  a_pdata->progress.u32ItemsDone++;
  // The listed size is added even when nothing was read, so a skipped item still moves the count
  // towards the planned bytes.
  a_pdata->progress.u64BytesDone += a_item.u64Size;
  return Progress(a_pdata);
}

// An item's source as a collector takes it: its folder held, the file's
// plain name there (the folder -1 when it was not taken).
class HeldSource {
 public:
  HeldSource() = default;
  // The destructor closes the descriptor, so a copy would close it twice.
  HeldSource(const HeldSource&) = delete;
  HeldSource& operator=(const HeldSource&) = delete;
  ~HeldSource() {
    if (m_iDir >= 0) close(m_iDir);
  }
  // Meant to be called once per object, because a second call would replace the descriptor without
  // closing the first.
  void Hold(const OsFilePackageData* a_pdata, const char* a_szSource) {
    m_iDir = OsFilePackageHoldSource(a_pdata, a_szSource, &m_szName);
  }
  int Dir() const { return m_iDir; }
  const char* Name() const { return m_szName; }

 private:
  int m_iDir = -1;
  const char* m_szName = "";
};

// Writes one item's record (and its data); 0 or the status that stops the writer.
EOSSTS WriteItem(OsFilePackageData* a_pdata, const OsFilePackageItem& a_item, const char* a_szPackage) {
  COsFile* posfilePkg = &a_pdata->osfilePackage;
  if (a_pdata->pfnCallback) {
    // The name is set and reported before any work, so the callback sees which item is about to
    // start and can still stop it before a record is written.
    COsString::SStrCpy(a_pdata->progress.szName, sizeof(a_pdata->progress.szName), a_item.szSource);
    EOSSTS eossts = Progress(a_pdata);
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
  // Both objects must live until the end of the function: the data is read a second time by
  // Compress, through the folder and name they hold.
  HeldSource source;
  OsFilePackageTemp temp;
  uint64_t u64Start = 0;
  // Remembers where the record begins. The size of the stored data is known only after compression
  // and is then written back to this place.
  EOSSTS eossts = posfilePkg->GetFilePointer64(&u64Start);
  if (eossts != OS_STS_SUCCESS) return eossts;
  OsTimeRecord ostimerecordAccessed, ostimerecordModified;
  memset(&ostimerecordAccessed, 0, sizeof(ostimerecordAccessed));
  memset(&ostimerecordModified, 0, sizeof(ostimerecordModified));
  uint64_t u64Content = 0;
  if (a_item.u32Type == OS_FILETYPE_FOLDER) {
    // A folder without a source is the one PackageAdd made up from its a_szFolder argument. It has
    // no times on disk, so it gets the current time.
    if (!a_item.szSource[0]) {
      COsTime::GetLocalTime(&ostimerecordAccessed);
      ostimerecordModified = ostimerecordAccessed;
    } else {
      // The folder as the walk took it, reached again from its held top.
      struct stat st;
      const int iFolder = OsFilePackageOpenSource(a_pdata, (std::string(a_item.szSource) + "/").c_str(), &st);
      if (iFolder < 0) {
        OSLOG(OS_LOG_ERROR, "Cannot find directory...<%s>", a_item.szSource);
        // Nothing has been written for this item yet, so a folder that is gone since the walk can
        // be left out and the container stays well formed.
        return ItemDone(a_pdata, a_item);
      }
      close(iFolder);
      OsFileTimeRecordFromTime(st.st_mtime, &ostimerecordModified);
      ostimerecordAccessed = ostimerecordModified;
    }
  } else {
    COsFile* posfileProbe = &a_pdata->osfileProbe;
    // Read at the folder a collector's walk holds, by its plain name: a link
    // put at the name since is never followed.
    source.Hold(a_pdata, a_item.szSource);
    // A failure here means that even the substitute text could not be made. The item then keeps
    // its place as a record with the current time and no data.
    if (COsFileImpl::PackageDzlogOpenFile(posfileProbe, source.Dir(), source.Name(), a_item.szSource, &temp) !=
        OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Cannot get file contents...<%s>", a_item.szSource);
      COsTime::GetLocalTime(&ostimerecordAccessed);
      ostimerecordModified = ostimerecordAccessed;
    } else {
      const char* szFailed = nullptr;
      if (posfileProbe->Size64(&u64Content) != OS_STS_SUCCESS) szFailed = "Size64 failed...<%s>";
      else if (posfileProbe->GetFileTimes(&ostimerecordAccessed, &ostimerecordModified) != OS_STS_SUCCESS)
        szFailed = "GetFileTimes failed...<%s>";
      // The probe serves only to learn size and times. It is closed before Compress reads the
      // content by name.
      posfileProbe->Close();
      if (szFailed) {
        OSLOG(OS_LOG_ERROR, szFailed, a_item.szSource);
        return ItemDone(a_pdata, a_item);
      }
    }
  }
  OsFilePackageRecord record;
  memset(&record, 0, sizeof(record));
  // Longer names are cut to 255 characters (the buffered copy would empty them).
  memcpy(record.szFilename, a_item.szArchive, strnlen(a_item.szArchive, 255));
  record.u32OsFileType = a_item.u32Type;
  record.u32OsFileAccess = a_item.u32Access;
  record.ostimerecordAccessed = ostimerecordAccessed;
  record.ostimerecordModified = ostimerecordModified;
  unsigned char au8Record[PKG_RECORDSIZE];
  // The record goes out with a size of 0, which is already right for folders and for files without
  // content. Others are corrected at the end.
  COsFileImpl::PackageRecordToBytes(au8Record, record);
  eossts = COsFileImpl::PackageWriteAll(posfilePkg, au8Record, sizeof(au8Record));
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szPackage);
    return eossts;
  }
  // Folders, empty files and files that could not be opened at all consist of the record alone.
  if (u64Content == 0) return ItemDone(a_pdata, a_item);
  unsigned long ulWritten = 0;
  const unsigned long ulBudget = (unsigned long)a_item.u64Size;
  // The method follows the item's name in the package, not the name its
  // bytes are read through (the temporary copy's, or proxy's).
  const bool blTemp = temp.szName[0] != '\0';
  eossts = COsFileImpl::Compress(posfilePkg, &ulWritten, blTemp ? temp.place.iDir : source.Dir(),
                                 blTemp ? temp.szName : source.Name(), OS_FILECOMPRESSION_AUTO, a_pdata->pfnCallback,
                                 &a_pdata->progress, &ulBudget, record.szFilename);
  if (eossts != OS_STS_SUCCESS) {
    // A cancel is the caller's own wish and is logged at debug level, while other failures are
    // logged as errors. Both end the package.
    if (eossts == OS_STS_CANCEL) OSLOG(OS_LOG_DEBUG, "Compress cancelled...<%s>", a_item.szSource);
    else OSLOG(OS_LOG_ERROR, "Compress failed...<%s>", a_item.szSource);
    return eossts;
  }
  unsigned char au8Size[8];
  OsMemPutLe64(au8Size, ulWritten);
  // The size is the first field of the record, so 8 bytes at its start are enough. With a record
  // at offset 5000 and 700 bytes written, the value 700 goes into bytes 5000 to 5007. The pointer
  // must then return to the end, or the next record would overwrite this one.
  eossts = posfilePkg->SetFilePointer64(OS_FILEPOINTER_BEGIN, u64Start);
  if (eossts == OS_STS_SUCCESS) eossts = COsFileImpl::PackageWriteAll(posfilePkg, au8Size, sizeof(au8Size));
  if (eossts == OS_STS_SUCCESS) eossts = posfilePkg->SetFilePointer64(OS_FILEPOINTER_END, 0);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szPackage);
  return eossts;
}

// Writes the container a_szName of the held folder a_iDir (-errno: the
// folder refused), a_szPackage naming it in log lines.
EOSSTS WriteContainer(OsFilePackageData* a_pdata, int a_iDir, const char* a_szName, const char* a_szPackage) {
  COsFile* posfilePkg = &a_pdata->osfilePackage;
  EOSSTS eossts = a_iDir < 0 ? OsFsStatus(a_iDir)
                             : posfilePkg->OpenAt(a_iDir, a_szName, OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE,
                                                  OS_FILESHARE_WRITE);
  struct stat stPackage;
  // Keeps the identity of the file just created. The clean-up below passes it to OsFsRemoveAt
  // along with the name.
  if (eossts == OS_STS_SUCCESS && OsFsStatAt(a_iDir, a_szName, &stPackage) != 0) eossts = OS_STS_FAIL;
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_szPackage);
    posfilePkg->Close();
    return eossts;
  }
  unsigned char au8Header[PKG_HEADERSIZE];
  // The field for the total of original bytes is written as 0, and this function does not come
  // back to fill it in.
  COsFileImpl::PackageHeaderToBytes(au8Header, 0);
  eossts = posfilePkg->SetFilePointer64(OS_FILEPOINTER_BEGIN, 0);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetFilePointer64...<%s>", a_szPackage);
    posfilePkg->Close();
    return eossts;
  }
  eossts = COsFileImpl::PackageWriteAll(posfilePkg, au8Header, sizeof(au8Header));
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szPackage);
    posfilePkg->Close();
    // A package cut short is never left behind.
    OsFsRemoveAt(a_iDir, a_szName, 0, &stPackage);
    return eossts;
  }
  for (uint32_t b = 0; b < a_pdata->u32Blocks && eossts == OS_STS_SUCCESS; b++) {
    const OsFilePackageBlock* pblock = a_pdata->apblock[b];
    for (uint32_t i = 0; i < pblock->u32Count && eossts == OS_STS_SUCCESS; i++)
      eossts = WriteItem(a_pdata, pblock->aitem[i], a_szPackage);
    // One more report after each block, so the callback also sees the state after the last item's
    // data.
    if (eossts == OS_STS_SUCCESS) eossts = Progress(a_pdata);
  }
  // Flushed while the status can still change: an error that shows up only now counts as a failed
  // package, and the file is removed below.
  if (eossts == OS_STS_SUCCESS) eossts = posfilePkg->Flush();
  posfilePkg->Close();
  struct stat st;
  if (eossts != OS_STS_SUCCESS && OsFsStatAt(a_iDir, a_szName, &st) == 0) {
    OSLOG(OS_LOG_DEBUG, "delete package file...<%s>", a_szPackage);
    OsFsRemoveAt(a_iDir, a_szName, 0, &stPackage);
  }
  return eossts;
}

}  // namespace

// ---- Container layout and source opening, shared with the package folders ----

void COsFileImpl::PackageHeaderToBytes(unsigned char* a_pu8Header, uint64_t a_u64TotalOriginalBytes) {
  // The layout is magic at 0, header size at 8, record size at 12 and the total at 16, 24 bytes
  // together. Storing both sizes lets a reader step over a header or record of another length.
  memcpy(a_pu8Header, s_au8PkgMagic, 8);
  OsMemPutLe32(a_pu8Header + 8, PKG_HEADERSIZE);
  OsMemPutLe32(a_pu8Header + 12, PKG_RECORDSIZE);
  OsMemPutLe64(a_pu8Header + 16, a_u64TotalOriginalBytes);
}

void COsFileImpl::PackageRecordToBytes(unsigned char* a_pu8Record, const OsFilePackageRecord& a_record) {
  // The fixed layout is size at 0, name at 8, type at 264, access at 268 and the two times at 272
  // and 288. Clearing first leaves the rest of the name field zero, and with at most 255
  // characters copied, byte 263 always ends it.
  memset(a_pu8Record, 0, PKG_RECORDSIZE);
  OsMemPutLe64(a_pu8Record, a_record.u64Size);
  memcpy(a_pu8Record + 8, a_record.szFilename, strnlen(a_record.szFilename, 255));
  OsMemPutLe32(a_pu8Record + 264, a_record.u32OsFileType);
  OsMemPutLe32(a_pu8Record + 268, a_record.u32OsFileAccess);
  PutTime(a_pu8Record + 272, a_record.ostimerecordAccessed);
  PutTime(a_pu8Record + 288, a_record.ostimerecordModified);
}

void COsFileImpl::PackageRecordFromBytes(OsFilePackageRecord* a_precord, const unsigned char* a_pu8Record,
                                         size_t a_sizetBytes) {
  unsigned char au8[PKG_RECORDSIZE];
  memset(au8, 0, sizeof(au8));
  // Accepts records shorter or longer than this layout. Missing bytes read as zero, so 272 given
  // bytes yield empty times, and extra bytes are ignored.
  memcpy(au8, a_pu8Record, a_sizetBytes < sizeof(au8) ? a_sizetBytes : sizeof(au8));
  memset(a_precord, 0, sizeof(*a_precord));
  a_precord->u64Size = OsMemGetLe64(au8);
  // Copies 255 bytes into the cleared record, so the name is terminated even if the stored one is
  // not.
  memcpy(a_precord->szFilename, au8 + 8, 255);
  a_precord->u32OsFileType = OsMemGetLe32(au8 + 264);
  a_precord->u32OsFileAccess = OsMemGetLe32(au8 + 268);
  GetTime(au8 + 272, &a_precord->ostimerecordAccessed);
  GetTime(au8 + 288, &a_precord->ostimerecordModified);
}

EOSSTS COsFileImpl::PackageWriteAll(COsFile* a_posfile, const void* a_pv, size_t a_sizetBytes) {
  size_t sizetWritten = 0;
  EOSSTS eossts = a_posfile->Write(a_pv, a_sizetBytes, &sizetWritten);
  if (eossts != OS_STS_SUCCESS) return eossts;
  // A short write counts as a failure, because the rest of the container would sit at wrong
  // offsets.
  return sizetWritten == a_sizetBytes ? OS_STS_SUCCESS : OS_STS_FAIL;
}

EOSSTS COsFileImpl::PackageOpenSource(COsFile* a_posfile, int a_iDir, const char* a_szName, const char* a_szSource) {
  if (a_iDir < 0) return OS_STS_FILENOTFOUND;
  EOSSTS eossts = OS_STS_FAIL;
  // Tries again only when the file is in use, and waits 100 ms after such an attempt, so a busy
  // file costs about 200 ms at most. Every other result, good or bad, is returned at once.
  for (int iTry = 0; iTry < 2; iTry++) {
    eossts = a_posfile->OpenAt(a_iDir, a_szName, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ);
    if (eossts != OS_STS_INUSE ||
        ContainsAny(a_szSource, s_aszNoRetryParts, sizeof(s_aszNoRetryParts) / sizeof(s_aszNoRetryParts[0])))
      break;
    COsTime::Sleep(100, __FILE__, __LINE__);
  }
  return eossts;
}

EOSSTS COsFileImpl::PackageDzlogOpenFile(COsFile* a_posfileProbe, int a_iDir, const char* a_szName,
                                         const char* a_szSource, OsFilePackageTemp* a_ptemp) {
  // Success leaves the probe open on one of three things, tried in turn: the source itself, a
  // private copy of it, or a short text that stands in for it. An empty a_ptemp->szName means the
  // source itself, and WriteItem relies on this to choose what to compress.
  EOSSTS eossts = PackageOpenSource(a_posfileProbe, a_iDir, a_szName, a_szSource);
  if (eossts == OS_STS_SUCCESS) return OS_STS_SUCCESS;
  // The copy and the proxy go into a private folder of the package's own:
  // no name another user holds in a shared temporary folder stands in their way.
  const int iPrivate = a_ptemp->place.Make();
  const int iTemp = a_ptemp->place.iDir;
  // This full path is used in log lines only. The files are opened by plain name in the private
  // folder.
  char szProxy[512];
  COsString::SStrCpy(szProxy, sizeof(szProxy), a_ptemp->place.szPath);
  COsFile::PathAppend(szProxy, sizeof(szProxy), "package.proxy");
  // The copy is taken as the source is: a regular file of root or this user
  // with one name, no link followed.
  if (a_iDir >= 0 && iTemp >= 0 &&
      OsFsCopyAt(a_iDir, a_szName, OS_FSFILE_ONELINK | OS_FSFILE_OURS, iTemp, "copy.tmp", OS_FSREPLACE_NOSYNC) == 0) {
    COsString::SStrCpy(a_ptemp->szName, sizeof(a_ptemp->szName), "copy.tmp");
    if (a_posfileProbe->OpenAt(iTemp, "copy.tmp", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ) ==
        OS_STS_SUCCESS)
      return OS_STS_SUCCESS;
    // A copy that cannot be opened is of no use. Its name is cleared so that the next step starts
    // without a temporary file.
    OsFsRemoveAt(iTemp, "copy.tmp");
    a_ptemp->szName[0] = '\0';
    OSLOG(OS_LOG_ERROR, "Unable to copy file's contents...<%s>", a_szSource);
  }
  char szText[128];
  // Reports the status of the first open, not that of the failed copy. A status of 5 would be
  // packed as a line ending in "eossts=0x5" in place of the file's content.
  COsString::SStrPrintf(szText, sizeof(szText), "Unable to package file: eossts=0x%x\r\n", (unsigned int)eossts);
  EOSSTS eosstsProxy = iPrivate < 0 ? OsFsStatus(iPrivate)
                                    : a_posfileProbe->OpenAt(iTemp, "package.proxy", OS_FILEOPEN_CREATE,
                                                             OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE);
  if (eosstsProxy != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", szProxy);
  } else {
    COsString::SStrCpy(a_ptemp->szName, sizeof(a_ptemp->szName), "package.proxy");
    eosstsProxy = PackageWriteAll(a_posfileProbe, szText, strlen(szText));
    if (eosstsProxy != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Write failed...<%s>", szProxy);
    } else {
      // The text was just written, so the pointer stands at its end. Rewinding gives the caller
      // the file as if freshly opened.
      eosstsProxy = a_posfileProbe->SetFilePointer64(OS_FILEPOINTER_BEGIN, 0);
      if (eosstsProxy == OS_STS_SUCCESS) return OS_STS_SUCCESS;
      OSLOG(OS_LOG_ERROR, "SetFilePointer64 failed...<%s>", szProxy);
    }
  }
  // Leaves no half-made substitute behind: the probe is closed, the file removed and the name
  // emptied.
  a_posfileProbe->Close();
  if (iTemp >= 0) OsFsRemoveAt(iTemp, "package.proxy");
  a_ptemp->szName[0] = '\0';
  return eosstsProxy;
}

// The caller must set u64Size before the call. Everything else in the record is wiped, so
// exclusions have to be filled in afterwards and before PackageAdd. A record still in use must go
// through PackageEnd first, because its data pointer is wiped too.
EOSSTS COsFileImpl::PackageBegin(OsFilePackageDetails* a_pdetails, bool a_blIncludeImages,
                                 EOSSTS (*a_pfnCallback)(OsFilePackageProgress*), void* a_pvContext) {
  if (!a_pdetails || a_pdetails->u64Size != PKG_DETAILSSIZE) return OS_STS_BADARG;
  memset(a_pdetails, 0, sizeof(*a_pdetails));
  a_pdetails->u64Size = PKG_DETAILSSIZE;
  OsFilePackageData* pdata = new (std::nothrow) OsFilePackageData();
  if (!pdata) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return OS_STS_NOMEMORY;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)pdata, (int)sizeof(*pdata), "OsFilePackageData");
  pdata->blIncludeImages = a_blIncludeImages;
  pdata->pfnCallback = a_pfnCallback;
  pdata->progress.pvContext = a_pvContext;
  pdata->progress.u32Size = PKG_PROGRESSSIZE;
  // The first block is taken at once, so a lack of memory shows here and not at the first item.
  pdata->apblock[0] = AllocBlock();
  if (!pdata->apblock[0]) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)pdata);
    delete pdata;
    return OS_STS_NOMEMORY;
  }
  pdata->u32Blocks = 1;
  // Set last: after any failure above the pointer is null, PackageAdd and PackageCreate refuse the
  // record, and PackageEnd has nothing to do.
  a_pdetails->posfilepackagedata = pdata;
  return OS_STS_SUCCESS;
}

EOSSTS COsFileImpl::PackageAdd(OsFilePackageDetails* a_pdetails, const char* a_szPath, const char* a_szFolder,
                               bool a_blRecurse, bool a_blDeleteAfter) {
  if (!Stamped(a_pdetails) || !a_szPath || !*a_szPath) return OS_STS_BADARG;
  OsFilePackageData* pdata = a_pdetails->posfilepackagedata;
  pdata->blRecurse = a_blRecurse;
  pdata->blDeleteAfter = a_blDeleteAfter;
  COsFile::PathSet(pdata->szPattern, sizeof(pdata->szPattern), a_szPath);
  EOSSTS eossts;
  // A given folder such as "docs" becomes an item without a source, and everything else goes below
  // it. Its own entry is added with an empty base so that it is not nested in a base left over
  // from an earlier call.
  if (a_szFolder) {
    pdata->szBase[0] = '\0';
    eossts = AddItem(pdata, "", "", a_szFolder, 0, OS_FILETYPE_FOLDER, OS_FILEACCESS_READWRITE, false);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Unable to add directory...<%s>", a_szFolder);
      return eossts;
    }
    COsString::SStrCpy(pdata->szBase, sizeof(pdata->szBase), a_szFolder);
  } else {
    // Single files and pattern matches are stored below ".". A whole folder clears this base
    // further down and is stored under its own name.
    COsString::SStrCpy(pdata->szBase, sizeof(pdata->szBase), ".");
  }
  pdata->u32Depth = 0;
  const std::string strPath = OsFilePackageAbsolute(pdata->szPattern);
  const size_t sizetSlash = strPath.rfind('/');
  if (strPath.empty() || sizetSlash == std::string::npos) {
    OSLOG(OS_LOG_ERROR, "FindFirst failed...");
    return OS_STS_FILENOTFOUND;
  }
  const std::string strFolder = sizetSlash == 0 ? "/" : strPath.substr(0, sizetSlash);
  const std::string strName = strPath.substr(sizetSlash + 1);
  if (strchr(a_szPath, '*')) {
    // A pattern's folder, named as the search names the files it finds.
    if (!HoldTopOf(pdata, strFolder.c_str(), true)) return OS_STS_SUCCESS;
    const int iDir = OsFilePackageOpenSource(pdata, (strFolder + "/").c_str(), nullptr);
    eossts = Walk(a_pdetails, iDir < 0 ? -errno : iDir, strFolder, strName.c_str(), false);
    if (iDir >= 0) close(iDir);
    return eossts;
  }
  // The item looked at in its folder (held through the chain of trust).
  OsFsCallerDir cd;
  struct stat st;
  int iRc = OsFsOpenCallerDir(strPath.c_str(), 0, &cd);
  if (iRc == -EACCES) {
    // Nothing of a folder a collector may not take goes in.
    HoldTopOf(pdata, strPath.c_str(), false);
    return OS_STS_SUCCESS;
  }
  if (iRc == 0) {
    iRc = OsFsStatAt(cd.iDir, cd.szName, &st);
    close(cd.iDir);
  }
  if (iRc != 0) {
    OSLOG(OS_LOG_ERROR, "FindFirst failed...");
    // A path that runs through something other than a folder is reported as not found, like a name
    // that does not exist.
    return OsFsStatus(iRc == -ENOTDIR ? -ENOENT : iRc);
  }
  // A link to a folder counts as the folder when the chain of trust lets it.
  bool blFolder = S_ISDIR(st.st_mode) && !strName.empty();
  if (S_ISLNK(st.st_mode)) {
    // Opening the target also replaces st with the folder's own data, which is what the entry is
    // described from below. A link that does not lead to a permitted folder is handled on the
    // single-name path.
    const int iTarget = OsFsOpenDir(OS_FSBASE_CALLER, strPath.c_str(), 0, 0);
    blFolder = iTarget >= 0 && fstat(iTarget, &st) == 0;
    if (iTarget >= 0) close(iTarget);
  }
  // Nothing of a folder a collector may not take goes in.
  if (!HoldTopOf(pdata, strPath.c_str(), blFolder)) return OS_STS_SUCCESS;
  if (!blFolder) {
    const int iDir = OsFilePackageOpenSource(pdata, (strFolder + "/").c_str(), nullptr);
    // The exact flag makes Walk compare the whole name, so a file name is not read as a mask.
    eossts = Walk(a_pdetails, iDir < 0 ? -errno : iDir, strFolder, strName.c_str(), true);
    if (iDir >= 0) close(iDir);
    return eossts;
  }
  OsFileInfo* posfileinfo = &pdata->aosfileinfo[0];
  if (!OsFilePackageDescribe(strFolder, strName.c_str(), st, posfileinfo)) return OS_STS_FILENOTFOUND;
  posfileinfo->u8Link = 0;
  // Drops the "." set above, so "/data/logs" is stored as "logs" with "logs/..." below it.
  if (!a_szFolder) pdata->szBase[0] = '\0';
  eossts = AddEntry(pdata, *posfileinfo, false);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Unable to add directory...<%s>", posfileinfo->szName);
    return eossts;
  }
  if (pdata->szBase[0]) COsFile::PathAppend(pdata->szBase, sizeof(pdata->szBase), posfileinfo->szName);
  else COsString::SStrCpy(pdata->szBase, sizeof(pdata->szBase), posfileinfo->szName);
  // Only Walk's log line shows this pattern. The walk itself gets its folder and mask as
  // arguments.
  COsString::SStrCat(pdata->szPattern, sizeof(pdata->szPattern), "/*");
  const int iDir = OsFilePackageOpenSource(pdata, (strPath + "/").c_str(), nullptr);
  eossts = Walk(a_pdetails, iDir < 0 ? -errno : iDir, strPath, "*", false);
  if (iDir >= 0) close(iDir);
  return eossts;
}

// The item list is left as it is, so it can be written more than once. Only the counters of
// finished work start again, while the planned totals remain.
EOSSTS COsFileImpl::PackageCreate(OsFilePackageDetails* a_pdetails, const char* a_szPackagePath, bool a_blReplace) {
  if (!Stamped(a_pdetails) || !a_szPackagePath || !*a_szPackagePath) {
    OSLOG(OS_LOG_DEBUG, "pointer is null");
    return OS_STS_BADARG;
  }
  OsFilePackageData* pdata = a_pdetails->posfilepackagedata;
  pdata->progress.u32ItemsDone = 0;
  pdata->progress.u64BytesDone = 0;
  // The package's folder is held once (the log folder through its
  // descriptor): what stands at the name is looked at, removed and written
  // there by its plain name.
  OsFsCallerDir cd;
  const int iHeld = OsLogFolderOpenFileDir(a_szPackagePath, &cd);
  struct stat st;
  if (iHeld == 0 && OsFsStatAt(cd.iDir, cd.szName, &st) == 0) {
    // An existing file is removed before writing when replacing is allowed, and otherwise ends the
    // call with OS_STS_EXISTS. If it cannot be removed, nothing is written and the sources stay.
    const int iRemoved = a_blReplace ? OsFsRemoveAt(cd.iDir, cd.szName) : 0;
    if (!a_blReplace || iRemoved != 0) {
      close(cd.iDir);
      return a_blReplace ? OsFsStatus(iRemoved) : OS_STS_EXISTS;
    }
  }
  bool blZip = false;
  if (g_poscfg) {
    // A value of 0 selects WriteContainer, 1 always selects PackageDzlog, and any other number
    // lets the name decide. With 2, "out.dzlog" goes to WriteContainer and "out.zip" to
    // PackageDzlog. The ending is compared with its case.
    long lForce = strtol(CfgValue(OS_CFGTAG_FORCE_PACKAGEDZLOGZIP), nullptr, 0);
    if (lForce == 1) {
      blZip = true;
    } else if (lForce != 0) {
      size_t sizetLen = strlen(a_szPackagePath);
      blZip = !(sizetLen >= 6 && strcmp(a_szPackagePath + sizetLen - 6, ".dzlog") == 0);
    }
  }
  // When the package's folder could not be held, iHeld carries the error in place of a descriptor,
  // and WriteContainer turns it into a status.
  EOSSTS eossts = blZip ? PackageDzlog(a_pdetails, a_szPackagePath)
                        : WriteContainer(pdata, iHeld == 0 ? cd.iDir : iHeld, cd.szName, a_szPackagePath);
  if (iHeld == 0) close(cd.iDir);
  // Sources go only once the package holds them: a failed or cancelled
  // write must not lose the files it was meant to keep.
  if (eossts == OS_STS_SUCCESS) {
    // Folders stay on disk, even emptied ones. The result of a removal is not looked at, so a
    // source that remains does not turn a finished package into a failure.
    for (uint32_t b = 0; b < pdata->u32Blocks; b++) {
      const OsFilePackageBlock* pblock = pdata->apblock[b];
      for (uint32_t i = 0; i < pblock->u32Count; i++) {
        const OsFilePackageItem& item = pblock->aitem[i];
        // Removed through the top it was packed from: no link on its way is followed.
        if (item.u8DeleteAfter && item.u32Type != OS_FILETYPE_FOLDER && item.szSource[0])
          OsFilePackageRemoveSource(pdata, item.szSource);
      }
    }
  }
  return eossts;
}

void COsFileImpl::PackageEnd(OsFilePackageDetails* a_pdetails) {
  if (!a_pdetails) {
    OSLOG(OS_LOG_DEBUG, "pointer is null, so nothing to free");
    return;
  }
  OsFilePackageData* pdata = a_pdetails->posfilepackagedata;
  // Makes a second call harmless, as well as one after a failed PackageBegin.
  if (!pdata) return;
  OSLOG(OS_LOG_DEBUG, "free package details");
  for (uint32_t b = 0; b < pdata->u32Blocks; b++) OSMEMFREE(pdata->apblock[b]);
  pdata->u32Blocks = 0;
  OsFilePackageReleaseTops(pdata);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)pdata);
  delete pdata;
  // Clearing the pointer makes later calls refuse the record. Its u64Size is still set, so it can
  // be given to PackageBegin again.
  a_pdetails->posfilepackagedata = nullptr;
}

// Like the three methods after it, this checks that the implementation object exists before using
// it, and returns OS_STS_FAIL if not. The rules for the arguments are enforced in COsFileImpl.
EOSSTS COsFile::PackageBegin(OsFilePackageDetails* a_pdetails, bool a_blIncludeImages,
                             EOSSTS (*a_pfnCallback)(OsFilePackageProgress*), void* a_pvContext) {
  if (OSSTATEMISSING(m_posfileimpl, OS_LOG_ERROR, "m_posfileimpl is null...")) return OS_STS_FAIL;
  return m_posfileimpl->PackageBegin(a_pdetails, a_blIncludeImages, a_pfnCallback, a_pvContext);
}

EOSSTS COsFile::PackageAdd(OsFilePackageDetails* a_pdetails, const char* a_szPath, const char* a_szFolder,
                           bool a_blRecurse, bool a_blDeleteAfter) {
  if (OSSTATEMISSING(m_posfileimpl, OS_LOG_ERROR, "m_posfileimpl is null...")) return OS_STS_FAIL;
  return m_posfileimpl->PackageAdd(a_pdetails, a_szPath, a_szFolder, a_blRecurse, a_blDeleteAfter);
}

EOSSTS COsFile::PackageCreate(OsFilePackageDetails* a_pdetails, const char* a_szPackagePath, bool a_blReplace) {
  if (OSSTATEMISSING(m_posfileimpl, OS_LOG_ERROR, "m_posfileimpl is null...")) return OS_STS_FAIL;
  return m_posfileimpl->PackageCreate(a_pdetails, a_szPackagePath, a_blReplace);
}

// There is no status to return here, so a missing implementation simply leaves the details record
// as it is.
void COsFile::PackageEnd(OsFilePackageDetails* a_pdetails) {
  if (OSSTATEMISSING(m_posfileimpl, OS_LOG_ERROR, "m_posfileimpl is null...")) return;
  m_posfileimpl->PackageEnd(a_pdetails);
}
