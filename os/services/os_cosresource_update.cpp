// os_cosresource_update.cpp: writing the resource directory of a file (used
// by build tools): entries written, replaced or removed, the area moved into
// the ELF section, and icons (refused on this platform).
//
// objcopy runs with an argument vector of our own making: no shell and no
// superuser rights, so no file name can change what runs.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_cosresource.h"
#include "os_cosresource_impl.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_fs.h"

namespace {

// The source may be null, which leaves an empty text, and may overlap the destination: memmove
// handles the overlap, and a copy onto itself rewrites only the terminator.
void CopyUpdateText(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst) return;
  // Cut to fit: the texts copied here are bounded by their destinations.
  size_t n = a_szSrc ? strnlen(a_szSrc, a_sizetDst - 1) : 0;
  // With a 16-byte destination, n is at most 15, so the terminator written next stays inside the
  // buffer.
  if (n && a_szSrc != a_szDst) memmove(a_szDst, a_szSrc, n);
  a_szDst[n] = 0;
}

// The folder of a path (with its trailing '/'); "" when it has none or
// does not fit (a cut path's folder is another one).
void Folder(char* a_szOut, size_t a_sizetOut, const char* a_szPath) {
  // Callers can't tell a path that is too long from one without a folder by the result alone.
  // UpdateSwitchToElf looks for a '/' in the path to separate the two cases.
  if (!a_szPath || strlen(a_szPath) >= a_sizetOut) {
    if (a_szOut && a_sizetOut) a_szOut[0] = 0;
    return;
  }
  CopyUpdateText(a_szOut, a_sizetOut, a_szPath);
  char* sz = strrchr(a_szOut, '/');
  // The byte after the last '/' becomes the terminator: "/opt/app/tool" gives "/opt/app/", and
  // "tool" gives "". File names can therefore be put right behind the result without adding a
  // separator.
  if (sz) sz[1] = 0; else a_szOut[0] = 0;
}

// 20 digits of the current UTC time.
void UtcStamp(char* a_szOut, size_t a_sizetOut) {
  OsTimeRecord ostimerecord;
  uint64_t u64Extra = 0;
  COsTime::GetSystemTime(&ostimerecord, &u64Extra);
  // The stamp becomes part of file names, so when the time can't be formatted a text of 20 zeros
  // stands in and callers need no error path. The buffer needs 21 bytes to hold it whole.
  if (COsTime::GetStringTimeEx(&ostimerecord, u64Extra % 1000, a_szOut, (int)a_sizetOut) != OS_STS_SUCCESS)
    CopyUpdateText(a_szOut, a_sizetOut, "00000000000000000000");
}

uint64_t FileSize(const char* a_szFile) {
  const int iFd = OsResourceOpenFile(a_szFile);
  struct stat st;
  // 0 stands both for an empty file and for one that can't be opened or queried. Update takes this
  // value as the position where the appended area will begin.
  const uint64_t u64Size = iFd >= 0 && fstat(iFd, &st) == 0 ? (uint64_t)st.st_size : 0;
  if (iFd >= 0) close(iFd);
  return u64Size;
}

// True when the resource file can be opened (OsResourceOpenFile).
bool FilePresent(const char* a_szFile) {
  const int iFd = OsResourceOpenFile(a_szFile);
  if (iFd < 0) return false;
  close(iFd);
  return true;
}

}  // namespace

EOSSTS COsResource::UpdateDump(const char* a_szFile, const char* a_szName, uint64_t a_u64Size, void* a_pvData,
                               uint64_t* a_pu64Out, EOSRESOURCETYPE a_eosresourcetype) {
  // Open maps the file and the entry is copied out of that mapping, so the copy has to be finished
  // before Close, which ends the life of the pointer.
  EOSSTS eossts = Open(a_szFile, a_szName, a_eosresourcetype);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "Update>>> resource <%s> not found in <%s>", a_szName ? a_szName : "", a_szFile);
    return eossts;
  }
  uint64_t u64Size = GetSize();
  // The size is stored before the buffer is checked. A caller can pass a null buffer to learn the
  // size: the answer is then OS_STS_NOMEMORY, with *a_pu64Out filled in.
  if (a_pu64Out) *a_pu64Out = u64Size;
  if (a_pvData && a_u64Size >= u64Size) {
    if (u64Size) memcpy(a_pvData, GetPointer(), (size_t)u64Size);
  } else {
    OSLOG(OS_LOG_DEBUG, "Update>>> buffer too small to get resource <%s> found in <%s>", a_szName, a_szFile);
    eossts = OS_STS_NOMEMORY;
  }
  Close();
  return eossts;
}

// One entry point for three jobs, chosen in this order: a non-null a_pu64Out reads an entry back,
// a_blToElf moves the area into the section, and otherwise an entry is written or removed. For a
// write, the old area is copied to memory, a complete new area is built beside it, the old one is
// taken out of the file and the new one is appended. a_iFlag is only logged.
EOSSTS COsResource::Update(const char* a_szFile, const char* a_szName, EOSRESOURCETYPE a_eosresourcetype,
                           uint64_t a_u64Size, void* a_pvData, int a_iFlag, uint64_t* a_pu64Out, bool a_blToElf,
                           bool a_blAbsolute) {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, "Update>>> m_posresourceimpl is null...")) return OS_STS_FAIL;
  OSLOG(OS_LOG_DEBUG, "Update>>> <%s> <%s> %d %d %p %d %d", a_szFile ? a_szFile : "(null)",
        a_szName ? a_szName : "(null)", (int)a_eosresourcetype, (int)a_u64Size, a_pvData, a_iFlag, (int)a_blToElf);
  if (!a_szFile) return OS_STS_BADARG;
  char szFile[512];
  if (GetFullFilename(a_szFile, szFile, sizeof(szFile)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Update>>> file not found...<%s>", a_szFile);
    return OS_STS_FAIL;
  }
  // Both branches leave before the type and name checks below, which apply only to writing and
  // removing.
  if (a_pu64Out) return UpdateDump(szFile, a_szName, a_u64Size, a_pvData, a_pu64Out, a_eosresourcetype);
  if (a_blToElf) return UpdateSwitchToElf(szFile);
  if (!FilePresent(szFile)) {
    OSLOG(OS_LOG_ERROR, "Update>>> file not found...<%s>", szFile);
    return OS_STS_FAIL;
  }
  if (a_eosresourcetype != OS_RESOURCETYPE_DATA && a_eosresourcetype != OS_RESOURCETYPE_TEXT) {
    OSLOG(OS_LOG_ERROR, "Unrecognized resource type: %d", (int)a_eosresourcetype);
    return OS_STS_FAIL;
  }
  // A name must fit its slot with room for the terminator.
  if (!a_szName || !a_szName[0] || strlen(a_szName) >= OS_RESOURCE_NAMESIZE || (a_u64Size && !a_pvData))
    return OS_STS_BADARG;

  uint64_t u64Start = 0, u64End = 0, u64Length = 0;
  void* pvArea = nullptr;
  OsFileInfo fi;
  memset(&fi, 0, sizeof(fi));
  // A reference into the private state: the slot edits below happen there, and Close on each later
  // way out clears them.
  OsResourceFooter& footer = m_posresourceimpl->pod.m_aosresourcefooter;
  // Asking for start, end and area makes LoadFooter return the whole area with relative offsets,
  // so they index straight into pvArea. That copy belongs to this method and is released with
  // OSMEMFREE.
  EOSSTS eossts = LoadFooter(szFile, nullptr, &footer, &fi, &u64Start, &u64End, &pvArea, &u64Length);
  bool blOldArea = eossts == OS_STS_SUCCESS && pvArea;
  if (eossts == OS_STS_EMPTY || (eossts == OS_STS_SUCCESS && !pvArea)) {
    // No area yet (or an appended footer without entries, which goes too).
    if (eossts == OS_STS_SUCCESS && OsResourceHasMarker(&footer) && fi.u64Size >= OS_RESOURCE_FOOTERSIZE) {
      // With a file of 10000 bytes the footer starts at 10000 - 3584 = 6416. Setting the end to
      // the file size makes UpdateRemoveResource cut the file there.
      u64Start = fi.u64Size - OS_RESOURCE_FOOTERSIZE;
      u64End = fi.u64Size;
      blOldArea = true;
    }
    // Starting from an empty footer means that the entry being written is the only used slot, so
    // the null pvArea is never read as a source of old bytes.
    memset(&footer, 0, sizeof(footer));
    OsResourceAssembleStatics();
    memcpy(footer.szMarker, OS_RESOURCE_ENDOFFOOTER, sizeof(OS_RESOURCE_ENDOFFOOTER));
  } else if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "LoadFooter failed: %d", (int)eossts);
    Close();
    return OS_STS_FAIL;
  }
  const uint8_t* pu8Old = static_cast<const uint8_t*>(pvArea);
  // Slot 0 is never used by this writer; an entry there is not kept.
  int iSlot = -1;
  // Names match without regard to case, and a replaced entry keeps the spelling already in its
  // slot. The loop runs to the end, so if several slots match, the highest one is taken.
  for (int i = 1; i < OS_RESOURCE_SLOTS; i++)
    if (footer.aosresourceslot[i].szName[0] &&
        strncasecmp(footer.aosresourceslot[i].szName, a_szName, OS_RESOURCE_NAMESIZE) == 0)
      iSlot = i;
  // Old offsets by old slot number. Packing moves entries to other slots, and aiFrom leads back to
  // the number needed here.
  uint64_t au64OldOffset[OS_RESOURCE_SLOTS];
  for (int i = 0; i < OS_RESOURCE_SLOTS; i++) au64OldOffset[i] = footer.aosresourceslot[i].u64Offset;
  // Removal clears the slot, and packing skips it because its name is empty. Replacement changes
  // just the size here; the bytes are taken from a_pvData when the new area is laid out.
  if (iSlot >= 0) {
    if (!a_u64Size) memset(&footer.aosresourceslot[iSlot], 0, sizeof(OsResourceSlot));
    else footer.aosresourceslot[iSlot].u64Size = a_u64Size;
  } else if (a_u64Size) {
    // The search runs downward from slot 62, the same end at which packing gathers the used slots.
    for (int i = OS_RESOURCE_SLOTS - 1; i >= 1 && iSlot < 0; i--)
      if (!footer.aosresourceslot[i].szName[0]) iSlot = i;
    if (iSlot < 0) {
      OSLOG(OS_LOG_ERROR, "Update ran out of room in the footer...");
      OSMEMFREE(pvArea);
      Close();
      return OS_STS_NOMEMORY;
    }
    memset(&footer.aosresourceslot[iSlot], 0, sizeof(OsResourceSlot));
    // The terminator isn't copied: the slot was just zeroed and the name is at most 31 characters,
    // so a zero byte follows it.
    memcpy(footer.aosresourceslot[iSlot].szName, a_szName, strlen(a_szName));
    footer.aosresourceslot[iSlot].u64Size = a_u64Size;
  } else {
    // Removing a name that is not there changes nothing.
    OSMEMFREE(pvArea);
    Close();
    return OS_STS_SUCCESS;
  }

  uint64_t u64Total = 0;
  for (int i = 1; i < OS_RESOURCE_SLOTS; i++) {
    const OsResourceSlot& slot = footer.aosresourceslot[i];
    if (!slot.szName[0]) continue;
    // Keeps the sum at or below half the 64-bit range, so neither the addition here nor adding the
    // footer size afterwards can wrap around.
    if (slot.u64Size > UINT64_MAX / 2 - u64Total) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      OSMEMFREE(pvArea);
      Close();
      return OS_STS_FAIL;
    }
    u64Total += slot.u64Size;
  }
  uint8_t* pu8New = nullptr;
  const uint64_t u64NewLength = u64Total + OS_RESOURCE_FOOTERSIZE;
  // When no entry holds any bytes, for example after the last one is removed, pu8New stays null.
  // The old area is then taken out and nothing is appended, not even a footer.
  if (u64Total) {
    if (u64NewLength > (uint64_t)SIZE_MAX / 2 ||
        !(pu8New = static_cast<uint8_t*>(OSMEMALLOC((size_t)u64NewLength, "resourcearea")))) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      OSMEMFREE(pvArea);
      Close();
      return OS_STS_FAIL;
    }
    // The footer is built apart: it may start at any byte of the area.
    OsResourceFooter footerNew;
    OsResourceFooter* pfooterNew = &footerNew;
    memset(pfooterNew, 0, sizeof(*pfooterNew));
    memcpy(pfooterNew->szMarker, OS_RESOURCE_ENDOFFOOTER, sizeof(OS_RESOURCE_ENDOFFOOTER));
    pfooterNew->u64Total = u64NewLength;
    pfooterNew->u64Flags = OS_RESOURCE_FLAG_RELATIVE;
    // Used slots packed at the top in their order; data laid out in slot order.
    int aiFrom[OS_RESOURCE_SLOTS];
    int iTo = OS_RESOURCE_SLOTS - 1;
    // Filling from the top keeps the order of the entries: used slots 5, 60 and 62 move to 60, 61
    // and 62, and iTo ends at 59. aiFrom[60] is then 5. Elements of aiFrom at or below iTo stay
    // unset, which is why the next loop starts at iTo + 1.
    for (int i = OS_RESOURCE_SLOTS - 1; i >= 1; i--) {
      if (!footer.aosresourceslot[i].szName[0]) continue;
      pfooterNew->aosresourceslot[iTo] = footer.aosresourceslot[i];
      aiFrom[iTo] = i;
      iTo--;
    }
    uint64_t u64Offset = 0;
    // Offsets are running sums of the sizes. Entries of 100 and 50 bytes get offsets 0 and 100,
    // the footer follows at 150, and the whole area is 3734 bytes long.
    for (int j = iTo + 1; j < OS_RESOURCE_SLOTS; j++) {
      OsResourceSlot& slot = pfooterNew->aosresourceslot[j];
      slot.u64Offset = u64Offset;
      slot.u64Reserved = 0;
      // The entry being written takes the caller's bytes, and the others are taken from the copy
      // of the old area at their old offsets. pvArea must therefore live until this loop is done.
      const uint8_t* pu8Src = aiFrom[j] == iSlot ? static_cast<const uint8_t*>(a_pvData) : pu8Old + au64OldOffset[aiFrom[j]];
      if (slot.u64Size) memcpy(pu8New + u64Offset, pu8Src, (size_t)slot.u64Size);
      u64Offset += slot.u64Size;
    }
    memcpy(pu8New + u64Total, &footerNew, sizeof(footerNew));
  }
  OSMEMFREE(pvArea);

  // The file is first changed here. The new area is already complete in memory, so running out of
  // slots or memory above leaves the file as it was.
  if (blOldArea) {
    char szCpu[16];
    EOSCFGOSPLATFORM e = GetFileType(szFile, szCpu, sizeof(szCpu));
    if (UpdateRemoveResource(e, szCpu, szFile, fi.u64Size, u64Start, u64End) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "UpdateRemoveResource failed...");
      OSMEMFREE(pu8New);
      Close();
      return OS_STS_FAIL;
    }
  }
  OsResourceCacheForget(szFile);
  eossts = OS_STS_SUCCESS;
  if (u64Total) {
    // Measured after the old area is gone, since this is where the append will land. Taken
    // earlier, it would still include a cut area, and the absolute offsets would point too far.
    const uint64_t u64Base = FileSize(szFile);
    if (a_blAbsolute) {
      OsResourceFooter footerNew;
      memcpy(&footerNew, pu8New + u64Total, sizeof(footerNew));
      // With a base of 6416, an entry at relative offset 100 gets the absolute offset 6516. Free
      // slots keep offset 0.
      for (OsResourceSlot& slot : footerNew.aosresourceslot)
        if (slot.szName[0]) slot.u64Offset += u64Base;
      // The flag and the total must change together with the offsets, since readers use them to
      // tell which kind of offset the slots hold.
      footerNew.u64Flags &= ~OS_RESOURCE_FLAG_RELATIVE;
      footerNew.u64Total = 0;
      memcpy(pu8New + u64Total, &footerNew, sizeof(footerNew));
    }
    OSLOG(OS_LOG_DEBUG, "Update>>> appending to the binary (old style)");
    // The new area is appended even if the old one was an ELF section. Moving it into the section
    // takes a separate call with a_blToElf.
    int iFd = OsResourceOpenFile(szFile, O_WRONLY | O_APPEND);
    // Success is reported only after fsync, so the area has been handed to the storage device by
    // then.
    if (iFd < 0 || !OsFileWriteFully(iFd, pu8New, (size_t)u64NewLength) || fsync(iFd) != 0) {
      OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...<%s>", szFile);
      eossts = OS_STS_FAIL;
    }
    if (iFd >= 0) close(iFd);
    // Done after a failed write too, because part of the data may already have changed the file.
    OsResourceCacheForget(szFile);
  }
  OSMEMFREE(pu8New);
  Close();
  return eossts;
}

EOSSTS COsResource::UpdateRemoveResource(EOSCFGOSPLATFORM a_eoscfgosplatform, const char* a_szCpu,
                                         const char* a_szFile, uint64_t a_u64FileSize, uint64_t a_u64Start,
                                         uint64_t a_u64End) {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, "m_posresourceimpl is null...")) return OS_STS_FAIL;
  // The position of the area tells its layout: an area that ends exactly at the end of the file
  // was appended and can be cut off. One that ends earlier in an ELF file is a section, which
  // objcopy has to remove.
  if (a_u64End == a_u64FileSize) {
    OSLOG(OS_LOG_DEBUG, "Update>>> truncating <%s> %d %d==%d", a_szFile, (int)a_u64Start, (int)a_u64End,
          (int)a_u64FileSize);
    int iFd = OsResourceOpenFile(a_szFile, O_RDWR);
    if (iFd < 0) {
      OSLOG(OS_LOG_ERROR, "Open failed...");
      return OS_STS_FAIL;
    }
    // Everything from a_u64Start on is dropped, data and footer alike. fsync runs only if the cut
    // succeeded, and either failure makes the result OS_STS_FAIL.
    bool bl = ftruncate(iFd, (off_t)a_u64Start) == 0 && fsync(iFd) == 0;
    close(iFd);
    OsResourceCacheForget(a_szFile);
    if (!bl) {
      OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...");
      return OS_STS_FAIL;
    }
    return OS_STS_SUCCESS;
  }
  if (a_eoscfgosplatform == OS_CFGOSPLATFORM_LINUX) return UpdateObjCopy(a_szCpu, a_szFile, false);
  return OS_STS_SUCCESS;
}

// When adding, "resource.txt" must already lie in the folder of the file; UpdateSwitchToElf writes
// it before the call and removes it afterwards. The exit code of objcopy alone decides the result,
// while its status text serves the log.
EOSSTS COsResource::UpdateObjCopy(const char* /*a_szCpu*/, const char* a_szFile, bool a_blAdd) {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, "m_posresourceimpl is null...")) return OS_STS_FAIL;
  if (!a_szFile) return OS_STS_BADARG;
  char szFile[512], szFolder[512], szPattern[600], szStatus[600], szStamp[32], szSection[700];
  if (GetFullFilename(a_szFile, szFile, sizeof(szFile)) != OS_STS_SUCCESS) return OS_STS_FAIL;
  Folder(szFolder, sizeof(szFolder), szFile);
  // The pattern has '*' in place of the stamp, so status files left behind by earlier runs are
  // covered although their stamps differ.
  snprintf(szPattern, sizeof(szPattern), "%sobjcopy_status_*.txt", szFolder);
  OsResourceRemoveFile(szPattern, true);
  UtcStamp(szStamp, sizeof(szStamp));
  snprintf(szStatus, sizeof(szStatus), "%sobjcopy_status_%s.txt", szFolder, szStamp);
  OsResourceAssembleStatics();
  // An added section is PROGBITS without flags: never loaded.
  const char* aszAdd[] = {"objcopy", "--add-section", szSection, szFile, nullptr};
  // aszAdd already holds the address of szSection, so filling the buffer now is early enough, as
  // long as it happens before OsResourceRun. For "/opt/app/tool" the text after the '=' is
  // "/opt/app/resource.txt".
  snprintf(szSection, sizeof(szSection), "%s=%sresource.txt", OS_RESOURCE_ELFSECTION, szFolder);
  const char* aszRemove[] = {"objcopy", "--remove-section", OS_RESOURCE_ELFSECTION, szFile, nullptr};
  const char* const* aszArgv = a_blAdd ? aszAdd : aszRemove;
  OSLOG(OS_LOG_DEBUG, "Update>>> <%s %s %s>", aszArgv[0], aszArgv[1], aszArgv[2]);
  int iResult = OsResourceRun(aszArgv, szStatus, nullptr, 0);
  OSLOG(OS_LOG_DEBUG, "Update>>> iResult=%d", iResult);
  std::string strStatus;
  const int iStatus = OsResourceOpenFile(szStatus);
  // A status file that is missing or can't be read only means less in the log; the result of the
  // call stays the same.
  const bool blStatus = iStatus >= 0 && OsFsReadFd(iStatus, OS_FILE_READWHOLE_MAX, &strStatus) >= 0;
  if (iStatus >= 0) close(iStatus);
  if (blStatus) {
    const char* pszStatus = strStatus.c_str();
    OSLOG(OS_LOG_DEBUG, "Update>>> status <%s>", pszStatus);
    const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
    if (OSLOGDEBUG() && szLog && szLog[0]) {
      char szCopy[700];
      // A path that was cut would name another file, so the copy is skipped when it doesn't fit.
      if (snprintf(szCopy, sizeof(szCopy), "%s/objcopy_status_%s.txt", szLog, szStamp) < (int)sizeof(szCopy))
        OsResourceWriteFile(szCopy, pszStatus, strlen(pszStatus));
    }
  }
  OsResourceRemoveFile(szStatus);
  // objcopy rewrites the file, so a footer cached before the run may no longer describe it. This
  // holds for a failed run as well.
  OsResourceCacheForget(szFile);
  // A failing objcopy is a failure, not a silent success.
  return iResult == 0 ? OS_STS_SUCCESS : OS_STS_FAIL;
}

// Saves the appended area to "resource.txt", cuts it off the file and then lets objcopy add it
// back as a section. Each step runs only if the one before it succeeded, so a failure to save the
// area leaves the binary untouched.
EOSSTS COsResource::UpdateSwitchToElf(const char* a_szFile) {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, "m_posresourceimpl is null...")) return OS_STS_FAIL;
  char szCpu[16];
  EOSCFGOSPLATFORM e = GetFileType(a_szFile, szCpu, sizeof(szCpu));
  if (e != OS_CFGOSPLATFORM_LINUX) {
    OSLOG(OS_LOG_ERROR, "UpdateSwitchToElf>>> unsupported platform...<%d>", (int)e);
    return OS_STS_FAIL;
  }
  uint64_t u64Start = 0, u64End = 0, u64Length = 0;
  void* pvArea = nullptr;
  OsFileInfo fi;
  memset(&fi, 0, sizeof(fi));
  EOSSTS eossts = LoadFooter(a_szFile, nullptr, &m_posresourceimpl->pod.m_aosresourcefooter, &fi, &u64Start, &u64End,
                             &pvArea, &u64Length);
  // Having nothing to move counts as success, so the call can be repeated or made on a file
  // without resources.
  if (eossts == OS_STS_EMPTY || (eossts == OS_STS_SUCCESS && !pvArea)) {
    Close();
    return OS_STS_SUCCESS;
  }
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "UpdateSwitchToElf>>> LoadFooter failed: %d", (int)eossts);
    Close();
    return OS_STS_FAIL;
  }
  eossts = OS_STS_SUCCESS;
  // An area that ends before the end of the file is already in the section, and the method goes
  // straight to the cleanup.
  if (u64End == fi.u64Size) {
    char szStamp[32], szName[256], szFolder[512], szPath[800];
    UtcStamp(szStamp, sizeof(szStamp));
    const char* szBase = strrchr(a_szFile, '/');
    CopyUpdateText(szName, sizeof(szName), szBase ? szBase + 1 : a_szFile);
    // Cuts at the first dot, not the last: "libfoo.so.1" becomes "libfoo". The short name is used
    // only for the copy in the log folder.
    if (char* szDot = strchr(szName, '.')) *szDot = 0;
    const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
    // A copy of the area in the log folder, when there is one.
    // (paths that do not fit fail: cut, they name other files)
    if (szLog && szLog[0]) {
      // When a log folder is configured this copy is required: if it can't be written, eossts
      // becomes OS_STS_FAIL and the steps that change the binary are skipped.
      if (snprintf(szPath, sizeof(szPath), "%s/resource_%s_%s.txt", szLog, szStamp, szName) >= (int)sizeof(szPath) ||
          OsResourceWriteFile(szPath, pvArea, (size_t)u64Length) != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...");
        eossts = OS_STS_FAIL;
      }
    }
    Folder(szFolder, sizeof(szFolder), a_szFile);
    // An empty folder is fine for a bare name such as "tool", where "resource.txt" goes to the
    // current directory. With a '/' in the path it means that the path didn't fit, and the move is
    // given up.
    if (!szFolder[0] && strchr(a_szFile, '/')) eossts = OS_STS_FAIL;
    snprintf(szPath, sizeof(szPath), "%sresource.txt", szFolder);
    if (eossts == OS_STS_SUCCESS &&
        OsResourceWriteFile(szPath, pvArea, (size_t)u64Length) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...");
      eossts = OS_STS_FAIL;
    }
    // Must come after the area was saved, since from here on the file no longer contains it, and
    // before the section is added, because the start and end offsets describe the file as it was
    // loaded.
    if (eossts == OS_STS_SUCCESS &&
        UpdateRemoveResource(e, szCpu, a_szFile, fi.u64Size, u64Start, u64End) != OS_STS_SUCCESS)
      eossts = OS_STS_FAIL;
    if (eossts == OS_STS_SUCCESS && UpdateObjCopy(szCpu, a_szFile, true) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Update>>> UpdateObjCopy failed...");
      eossts = OS_STS_FAIL;
    }
    OsResourceRemoveFile(szPath);
  }
  OSMEMFREE(pvArea);
  Close();
  return eossts;
}

// Counts the entries named with the decimal text of the id, so id 7 matches the name "7". A file
// without entries, or one whose names can't be listed, gives OS_STS_SUCCESS with a count of 0.
EOSSTS COsResource::UpdateIconGetIds(const char* a_szFile, int a_iIconId, int* a_piIds, int a_iIds, int* a_piCount) {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, "m_posresourceimpl is null...")) return OS_STS_FAIL;
  if (a_piCount) *a_piCount = 0;
  char szName[64], szId[16];
  snprintf(szId, sizeof(szId), "%d", a_iIconId);
  EOSSTS eossts = FindFirst(a_szFile, szName, sizeof(szName), nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                            nullptr, 0, nullptr, 0, OS_RESOURCETYPE_DATA);
  int iCount = 0;
  while (eossts == OS_STS_SUCCESS) {
    // A single entry with any other name fails the whole call, as does a match beyond a_iIds.
    // *a_piCount then stays at the 0 set on entry.
    if (strcmp(szName, szId) != 0 || iCount >= a_iIds) {
      OSLOG(OS_LOG_ERROR, "has too many icons %s", a_szFile);
      FindClose();
      return OS_STS_FAIL;
    }
    if (a_piIds) a_piIds[iCount] = a_iIconId;
    iCount++;
    eossts = FindNext(szName, sizeof(szName));
  }
  FindClose();
  if (a_piCount) *a_piCount = iCount;
  return OS_STS_SUCCESS;
}

EOSSTS COsResource::UpdateIconOne(const char* /*a_szFile*/, int /*a_iIconId*/, const void* a_pvData,
                                  uint64_t a_u64Size) {
  // The check only selects the log message; both ways end in OS_STS_FAIL.
  if (!a_pvData || !a_u64Size) {
    OSLOG(OS_LOG_ERROR, "invalid parameter");
    return OS_STS_FAIL;
  }
  OSLOG(OS_LOG_ERROR, "Icon only valid for Windows");
  return OS_STS_FAIL;
}

// Runs the checks from cheap to costly: arguments, header, entry count, then the names in the
// file. Data that passes them all is still refused by UpdateIconOne, so no path returns success.
EOSSTS COsResource::UpdateIcon(const char* a_szFile, int a_iIconId, const void* a_pvData, uint64_t a_u64Size) {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, "m_posresourceimpl is null...")) return OS_STS_FAIL;
  if (!a_szFile || !a_pvData) {
    OSLOG(OS_LOG_ERROR, "invalid parameter");
    return OS_STS_FAIL;
  }
  // An icon file: reserved word 0, type 1, the entry count, 16-byte entries.
  const uint8_t* pu8 = static_cast<const uint8_t*>(a_pvData);
  // The size test comes first so that the header bytes are read only when all six are there.
  if (a_u64Size < 6 || pu8[0] || pu8[1] || pu8[2] != 1 || pu8[3]) {
    OSLOG(OS_LOG_ERROR, "Not a valid icon data");
    return OS_STS_FAIL;
  }
  uint16_t u16Count = OsMemGetLe16(pu8 + 4);
  // A count of 2 needs 6 + 32 = 38 bytes. The sum is computed in 64 bits and reaches at most
  // 1048566 for a count of 65535, so it can't overflow.
  if (a_u64Size < 6 + 16ull * u16Count) {
    OSLOG(OS_LOG_ERROR, "Not enough icon data");
    return OS_STS_FAIL;
  }
  int aiIds[64];
  int iCount = 0;
  // The limit of 64 must match the size of aiIds. The ids and the count aren't used afterwards;
  // only success or failure matters.
  if (UpdateIconGetIds(a_szFile, a_iIconId, aiIds, 64, &iCount) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "unable to get icon resource ids");
    return OS_STS_FAIL;
  }
  // A count of 0 is only logged, and the call goes on to UpdateIconOne like any other.
  if (!u16Count) OSLOG(OS_LOG_DEBUG, "no more icons");
  return UpdateIconOne(a_szFile, a_iIconId, a_pvData, a_u64Size);
}
