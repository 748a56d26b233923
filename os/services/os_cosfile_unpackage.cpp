// os_cosfile_unpackage.cpp: restores a "QVMPKG01" container into a folder,
// optionally writing a readable dump of its records, or extracts a
// diagnostic-log zip. Every record is checked before anything is written or
// deleted: lengths against the container, names and the links on their
// paths against the destination.
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "os_coslog.h"
#include "os_cosfile_impl.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_coszip.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

constexpr uint32_t UP_PROGRESSSIZE = 568;
const unsigned char s_au8UpMagic[8] = {'Q', 'V', 'M', 'P', 'K', 'G', '0', '1'};
// Built-in input indexes of the zip reader: maker's service, first named
// (OEM) brand's service, trace.
constexpr int UP_INPUT_SERVICE = 0;
constexpr int UP_INPUT_OEMSERVICE = 2;
constexpr int UP_INPUT_TRACE = 4;

bool NameEndsWith(const char* a_sz, const char* a_szEnd) {
  size_t sizet = strlen(a_sz), sizetEnd = strlen(a_szEnd);
  return sizet >= sizetEnd && strcmp(a_sz + sizet - sizetEnd, a_szEnd) == 0;
}

// The relative path below the destination of an entry name: '/' and '\'
// separate, "." and empty components are dropped. False for an absolute
// name, a ".." component, or a path that does not fit.
bool EntryPath(const char* a_szName, char* a_szRel, size_t a_sizetRel) {
  a_szRel[0] = '\0';
  if (a_szName[0] == '/' || a_szName[0] == '\\') return false;
  size_t sizetRel = 0;
  const char* pc = a_szName;
  while (*pc) {
    size_t sizetLen = strcspn(pc, "/\\");
    if (sizetLen == 2 && pc[0] == '.' && pc[1] == '.') return false;
    if (sizetLen != 0 && !(sizetLen == 1 && pc[0] == '.')) {
      if (sizetRel + sizetLen + 2 > a_sizetRel) return false;
      if (sizetRel) a_szRel[sizetRel++] = '/';
      memcpy(a_szRel + sizetRel, pc, sizetLen);
      sizetRel += sizetLen;
      a_szRel[sizetRel] = '\0';
    }
    pc += sizetLen;
    if (*pc) pc++;
  }
  return true;
}

// Gives the file or folder open at a_fd the record's times.
EOSSTS SetTimesAt(int a_fd, const OsTimeRecord& a_ostimerecordAccessed, const OsTimeRecord& a_ostimerecordModified) {
  int64_t i64Accessed = 0, i64Modified = 0;
  if (COsTime::ConvertSystemToTimet(&a_ostimerecordAccessed, &i64Accessed) != OS_STS_SUCCESS ||
      COsTime::ConvertSystemToTimet(&a_ostimerecordModified, &i64Modified) != OS_STS_SUCCESS)
    return OS_STS_FAIL;
  struct timespec atimespec[2];
  atimespec[0].tv_sec = (time_t)i64Accessed;
  atimespec[0].tv_nsec = (long)(a_ostimerecordAccessed.u16Millisecond % 1000) * 1000000L;
  atimespec[1].tv_sec = (time_t)i64Modified;
  atimespec[1].tv_nsec = (long)(a_ostimerecordModified.u16Millisecond % 1000) * 1000000L;
  return futimens(a_fd, atimespec) == 0 ? OS_STS_SUCCESS : OS_STS_FAIL;
}

// State of one Unpackage call.
struct Unpack {
  COsFile* posfilePkg;
  COsFile* posfileDump;  // null without a dump
  const char* szPackage;
  char szDestination[512];
  int iDest;             // the destination held, -1 while it is missing
  uint64_t u64Size;      // of the container
  uint32_t u32Header;
  uint32_t u32Record;
  EOSSTS (*pfnCallback)(OsFilePackageProgress*);
  OsFilePackageProgress* pprogress;
};

// The destination held (made as the file layer makes folders when a_blMake
// and it is missing): its descriptor, or -errno.
int UpHoldDest(Unpack* a_pup, bool a_blMake) {
  if (a_pup->iDest < 0 && a_blMake) {
    const int iDest = OsFsOpenDir(OS_FSBASE_CALLER, a_pup->szDestination, OS_FSDIR_MAKE, 01777);
    if (iDest < 0) return iDest;
    a_pup->iDest = iDest;
  }
  return a_pup->iDest < 0 ? -ENOENT : a_pup->iDest;
}

// The folder of the first a_sizetLen bytes of a_szRel below the held
// destination, every name on the way a folder reached without following a
// link (made as the file layer makes folders with a_blMake): its
// descriptor, or -errno.
int UpHoldFolder(Unpack* a_pup, const char* a_szRel, size_t a_sizetLen, bool a_blMake) {
  const int iDest = UpHoldDest(a_pup, a_blMake);
  if (iDest < 0) return iDest;
  const std::string strRel(a_szRel, a_sizetLen);
  return OsFsOpenDir(iDest, strRel.c_str(), OS_FSDIR_BELOW | (a_blMake ? OS_FSDIR_MAKE : 0u), 01777);
}

// True when no existing name on the way of a_szRel below the destination is
// a link (a link is never followed into or out of it); a missing name ends
// the look, as does a file (its restore fails).
bool UpStaysInside(Unpack* a_pup, const char* a_szRel) {
  if (a_pup->iDest < 0) return true;
  int iDir = OsFsOpenDir(a_pup->iDest, "", 0, 0);
  bool blInside = iDir >= 0;
  for (const char* pc = a_szRel; blInside && *pc;) {
    const size_t sizetLen = strcspn(pc, "/");
    const std::string strName(pc, sizetLen);
    pc += sizetLen + (pc[sizetLen] ? 1 : 0);
    struct stat st;
    if (OsFsStatAt(iDir, strName.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      blInside = OsFsStatAt(iDir, strName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode);
      break;
    }
    const int iNext = OsFsOpenDir(iDir, strName.c_str(), OS_FSDIR_BELOW, 0);
    close(iDir);
    iDir = iNext;
    blInside = iDir >= 0;
  }
  if (iDir >= 0) close(iDir);
  return blInside;
}

void DumpTime(COsFile* a_posfile, const char* a_szLabel, const OsTimeRecord& a_ostimerecord) {
  a_posfile->Printf(" %s%04d/%02d/%02d %02d:%02d:%02d.%03d (%d)\r\n", a_szLabel, (int)a_ostimerecord.u16Year,
                    (int)a_ostimerecord.u16Month, (int)a_ostimerecord.u16Day, (int)a_ostimerecord.u16Hour,
                    (int)a_ostimerecord.u16Minute, (int)a_ostimerecord.u16Second,
                    (int)a_ostimerecord.u16Millisecond, (int)a_ostimerecord.u16DayOfWeek);
}

void DumpRecord(COsFile* a_posfile, int a_iCount, uint64_t a_u64Offset, const OsFilePackageRecord& a_record) {
  a_posfile->Printf("\r\n");
  a_posfile->Printf("Package Chunk (count=%d offset=%llu)\r\n", a_iCount, (unsigned long long)a_u64Offset);
  a_posfile->Printf(" u64Size..................%llu\r\n", (unsigned long long)a_record.u64Size);
  a_posfile->Printf(" szFilename...............%s\r\n", a_record.szFilename);
  a_posfile->Printf(" u32OsFileType............%u (%s)\r\n", a_record.u32OsFileType,
                    a_record.u32OsFileType == OS_FILETYPE_FOLDER ? "dir" : "file");
  a_posfile->Printf(" u32OsFileAccess..........%u (%s)\r\n", a_record.u32OsFileAccess,
                    a_record.u32OsFileAccess == OS_FILEACCESS_READ ? "readonly" : "readwrite");
  DumpTime(a_posfile, "ostimerecordAccessed.....", a_record.ostimerecordAccessed);
  DumpTime(a_posfile, "ostimerecordModified.....", a_record.ostimerecordModified);
}

// Reads the record at a_u64Offset (its data must lie inside the container).
// 0; 1 for a short or lying record; a read's status.
EOSSTS ReadRecord(Unpack* a_pup, uint64_t a_u64Offset, OsFilePackageRecord* a_precord) {
  EOSSTS eossts = a_pup->posfilePkg->SetFilePointer64(OS_FILEPOINTER_BEGIN, a_u64Offset);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetFilePointer64 failed...<%s>", a_pup->szPackage);
    return eossts;
  }
  unsigned char au8Record[OSFILE_PACKAGERECORDSIZE];
  size_t sizetWant = a_pup->u32Record < sizeof(au8Record) ? a_pup->u32Record : sizeof(au8Record);
  size_t sizetRead = 0;
  memset(au8Record, 0, sizeof(au8Record));
  eossts = a_pup->posfilePkg->Read(au8Record, sizetWant, &sizetRead);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Read failed...<%s>", a_pup->szPackage);
    return eossts;
  }
  if (sizetRead < sizetWant || a_pup->u64Size - a_u64Offset < a_pup->u32Record) {
    OSLOG(OS_LOG_ERROR, "Error reading chunk...<%s>", a_pup->szPackage);
    return OS_STS_FAIL;
  }
  COsFileImpl::PackageRecordFromBytes(a_precord, au8Record, sizetWant);
  return OS_STS_SUCCESS;
}

// True when the record's data ends inside the container.
bool DataFits(const Unpack* a_pup, uint64_t a_u64Offset, const OsFilePackageRecord& a_record) {
  return a_record.u64Size <= a_pup->u64Size - a_u64Offset - a_pup->u32Record;
}

// The target of a record, checked: *a_pblRoot is set when it is the
// destination itself. 0, or 1 for a name or path that would leave it.
EOSSTS Target(Unpack* a_pup, const OsFilePackageRecord& a_record, char* a_szTarget, size_t a_sizetTarget,
              char* szRel, bool* a_pblRoot) {
  if (!EntryPath(a_record.szFilename, szRel, 512) ||
      (!szRel[0] && a_record.u32OsFileType != OS_FILETYPE_FOLDER)) {
    OSLOG(OS_LOG_ERROR, "Unsafe name in package...<%s>", a_record.szFilename);
    return OS_STS_FAIL;
  }
  int iLen = COsString::SStrPrintf(a_szTarget, a_sizetTarget, "%s%s%s", a_pup->szDestination, szRel[0] ? "/" : "",
                                   szRel);
  if (iLen < 0 || (size_t)iLen >= a_sizetTarget - 1) {
    OSLOG(OS_LOG_ERROR, "Unsafe name in package...<%s>", a_record.szFilename);
    return OS_STS_FAIL;
  }
  if (!UpStaysInside(a_pup, szRel)) {
    OSLOG(OS_LOG_ERROR, "Path leaves the destination...<%s>", a_record.szFilename);
    return OS_STS_FAIL;
  }
  *a_pblRoot = szRel[0] == '\0';
  return OS_STS_SUCCESS;
}

// Walks every record without writing anything (the dump aside): lengths,
// names and links. 0 when the whole container may be restored.
EOSSTS CheckAll(Unpack* a_pup) {
  uint64_t u64Offset = a_pup->u32Header;
  EOSSTS eossts = OS_STS_SUCCESS;
  for (int iCount = 1; u64Offset < a_pup->u64Size; iCount++) {
    OsFilePackageRecord record;
    eossts = ReadRecord(a_pup, u64Offset, &record);
    if (eossts != OS_STS_SUCCESS) return eossts;
    if (a_pup->posfileDump) DumpRecord(a_pup->posfileDump, iCount, u64Offset, record);
    if (!DataFits(a_pup, u64Offset, record)) {
      OSLOG(OS_LOG_ERROR, "Corrupt package file...%s (%llu != %llu)", a_pup->szPackage,
            (unsigned long long)record.u64Size, (unsigned long long)(a_pup->u64Size - u64Offset - a_pup->u32Record));
      return OS_STS_FAIL;
    }
    char szTarget[512], szRel[512];
    bool blRoot = false;
    if (eossts == OS_STS_SUCCESS) eossts = Target(a_pup, record, szTarget, sizeof(szTarget), szRel, &blRoot);
    // With a dump the walk goes on, so the dump shows every record.
    if (eossts != OS_STS_SUCCESS && !a_pup->posfileDump) return eossts;
    u64Offset += a_pup->u32Record + record.u64Size;
  }
  return eossts;
}

EOSSTS Report(Unpack* a_pup, const char* a_szTarget) {
  if (!a_pup->pfnCallback) return OS_STS_SUCCESS;
  EOSSTS eossts = a_pup->pfnCallback(a_pup->pprogress);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_DEBUG, "Cancel requested...<%s>", a_szTarget);
  return eossts;
}

// A diagnostic-log zip restored from the container, opened in the maker's
// own network only; it goes when it opens, else it stays as it is.
void OpenNested(Unpack* a_pup, const char* a_szTarget, int a_iFolder, const char* a_szName) {
  if (!NameEndsWith(a_szTarget, ".dzlog.zip") || !COsSocket::IsZunarPelmitNetwork(false)) return;
  COsZip* poszip = new (std::nothrow) COsZip();
  if (!poszip) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  char szFolder[512];
  COsString::SStrCpy(szFolder, sizeof(szFolder), a_szTarget);
  char* pcSlash = strrchr(szFolder, '/');
  if (pcSlash) *pcSlash = '\0';
  const bool blTrace = NameEndsWith(a_szTarget, "scannertrace.dzlog.zip");
  const bool blLift = blTrace || NameEndsWith(a_szTarget, "scannerservice.dzlog.zip");
  uint8_t u8Nested = a_pup->pprogress->u8Nested;
  a_pup->pprogress->u8Nested = 1;
  // The derived password lives only for the extraction.
  char szPassword[512];
  COsString::SStrCpy(szPassword, sizeof(szPassword),
                     blTrace ? COsZip::GetPassword("trace", "zunar", OsZipBuiltInInput(UP_INPUT_TRACE))
                             : COsZip::GetPassword("service", "zunar", OsZipBuiltInInput(UP_INPUT_SERVICE)));
  EOSSTS eossts = poszip->Decompress(a_szTarget, szPassword, szFolder, a_pup->pfnCallback, a_pup->pprogress, blLift);
  if (eossts != OS_STS_SUCCESS) {
    COsString::SStrCpy(szPassword, sizeof(szPassword),
                       COsZip::GetPassword("service", "Quvimo", OsZipBuiltInInput(UP_INPUT_OEMSERVICE)));
    eossts = poszip->Decompress(a_szTarget, szPassword, szFolder, a_pup->pfnCallback, a_pup->pprogress, blLift);
  }
  memset(szPassword, 0, sizeof(szPassword));
  a_pup->pprogress->u8Nested = u8Nested;
  if (eossts == OS_STS_SUCCESS) OsFsRemoveAt(a_iFolder, a_szName);
  else OSLOG(OS_LOG_ERROR, "Unable to open nested package...<%s>", a_szTarget);
  delete poszip;
}

// Restores a file record; the container stands just after the record.
EOSSTS RestoreFile(Unpack* a_pup, uint64_t a_u64Offset, const OsFilePackageRecord& a_record, const char* a_szTarget,
                   const char* a_szRel) {
  // Files at the top of a package made from a pattern need the destination.
  const char* pcSlash = strrchr(a_szRel, '/');
  const char* szName = pcSlash ? pcSlash + 1 : a_szRel;
  const int iFolder = UpHoldFolder(a_pup, a_szRel, pcSlash ? (size_t)(pcSlash - a_szRel) : 0, true);
  if (iFolder < 0) {
    OSLOG(OS_LOG_ERROR, "OsFileCreateDirectory failed...<%s>", a_szTarget);
    return OsFsStatus(iFolder);
  }
  EOSSTS eossts = OS_STS_SUCCESS;
  int fdOut = -1;
  if (a_record.u64Size > 0) {
    unsigned long ulSize = 0;
    eossts = COsFileImpl::DecompressAt(iFolder, szName, &ulSize, a_pup->posfilePkg, (unsigned long)a_record.u64Size,
                                       a_pup->pfnCallback, a_pup->pprogress);
    if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Decompress failed...<%s>", a_szTarget);
    // A stream that ran past its record's length took bytes of the records
    // after it: the output is not what was stored.
    uint64_t u64At = 0;
    if (eossts == OS_STS_SUCCESS && (a_pup->posfilePkg->GetFilePointer64(&u64At) != OS_STS_SUCCESS ||
                                     u64At > a_u64Offset + a_pup->u32Record + a_record.u64Size)) {
      OSLOG(OS_LOG_ERROR, "Corrupt package file...%s (%llu != %llu)", a_pup->szPackage, (unsigned long long)u64At,
            (unsigned long long)(a_u64Offset + a_pup->u32Record + a_record.u64Size));
      OsFsRemoveAt(iFolder, szName);
      eossts = OS_STS_FAIL;
    }
    if (eossts == OS_STS_SUCCESS) fdOut = OsFsOpenAt(iFolder, szName, O_WRONLY, OS_FSFILE_OWN);
  } else {
    a_pup->pprogress->u32ItemsDone++;
    eossts = Report(a_pup, a_szTarget);
    if (eossts == OS_STS_SUCCESS)
      fdOut = OsFsOpenAt(iFolder, szName, O_WRONLY | O_TRUNC, OS_FSFILE_CREATE | OS_FSFILE_OWN, 0666);
  }
  if (eossts == OS_STS_SUCCESS && fdOut < 0) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_szTarget);
    eossts = OsFsStatus(fdOut);
  }
  if (eossts != OS_STS_SUCCESS) {
    close(iFolder);
    return eossts;
  }
  const mode_t modeAccess = a_record.u32OsFileAccess == OS_FILEACCESS_READ        ? 0444
                            : a_record.u32OsFileAccess == OS_FILEACCESS_READWRITE ? 0770
                                                                                  : 0;
  if (!modeAccess || fchmod(fdOut, modeAccess) != 0) OSLOG(OS_LOG_ERROR, "SetAccess failed...<%s>", a_szTarget);
  if (SetTimesAt(fdOut, a_record.ostimerecordAccessed, a_record.ostimerecordModified) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "SetFileTimes failed...<%s>", a_szTarget);
  close(fdOut);
  OpenNested(a_pup, a_szTarget, iFolder, szName);
  close(iFolder);
  return OS_STS_SUCCESS;
}

// Restores every record in order; stops at the first it cannot restore.
EOSSTS RestoreAll(Unpack* a_pup, bool a_blKeepExisting) {
  bool blFirstFolder = true;
  uint64_t u64Offset = a_pup->u32Header;
  while (u64Offset < a_pup->u64Size) {
    a_pup->pprogress->u64BytesDone = u64Offset;
    OsFilePackageRecord record;
    EOSSTS eossts = ReadRecord(a_pup, u64Offset, &record);
    if (eossts != OS_STS_SUCCESS) return eossts;
    if (!DataFits(a_pup, u64Offset, record)) return OS_STS_FAIL;
    char szTarget[512], szRel[512];
    bool blRoot = false;
    // Checked again: the checking pass saw the folder before this restore.
    eossts = Target(a_pup, record, szTarget, sizeof(szTarget), szRel, &blRoot);
    if (eossts != OS_STS_SUCCESS) return eossts;
    if (a_pup->pfnCallback) {
      COsString::SStrCpy(a_pup->pprogress->szName, sizeof(a_pup->pprogress->szName), szTarget);
      eossts = Report(a_pup, szTarget);
      if (eossts != OS_STS_SUCCESS) return eossts;
    }
    if (record.u32OsFileType == OS_FILETYPE_FOLDER) {
      // Only a folder strictly inside the destination is ever emptied.
      if (blFirstFolder && !a_blKeepExisting && !blRoot) {
        const int iOld = UpHoldFolder(a_pup, szRel, strlen(szRel), false);
        if (iOld >= 0) {
          OsFsRemoveAt(iOld, nullptr, OS_FSREMOVE_TREE);
          close(iOld);
        }
      }
      blFirstFolder = false;
      const int iFolder = UpHoldFolder(a_pup, szRel, strlen(szRel), true);
      if (iFolder < 0) {
        OSLOG(OS_LOG_ERROR, "OsFileCreateDirectory failed...<%s>", szTarget);
        return OsFsStatus(iFolder);
      }
      if (SetTimesAt(iFolder, record.ostimerecordAccessed, record.ostimerecordModified) != OS_STS_SUCCESS)
        OSLOG(OS_LOG_ERROR, "SetFileTimes failed...<%s>", szTarget);
      close(iFolder);
      if (a_pup->pfnCallback) {
        a_pup->pprogress->u32ItemsDone++;
        eossts = Report(a_pup, szTarget);
        if (eossts != OS_STS_SUCCESS) return eossts;
      }
    } else {
      eossts = a_pup->posfilePkg->SetFilePointer64(OS_FILEPOINTER_BEGIN, u64Offset + a_pup->u32Record);
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "SetFilePointer64 failed...<%s>", a_pup->szPackage);
        return eossts;
      }
      eossts = RestoreFile(a_pup, u64Offset, record, szTarget, szRel);
      if (eossts != OS_STS_SUCCESS) return eossts;
    }
    u64Offset += a_pup->u32Record + record.u64Size;
  }
  return OS_STS_SUCCESS;
}

// Opens the container, dumps and checks its header. 0 when records follow.
EOSSTS ReadHeader(Unpack* a_pup) {
  COsFile* posfile = a_pup->posfilePkg;
  COsFile* posdump = a_pup->posfileDump;
  // The container's folder is held (the log folder through its descriptor)
  // and only its plain name opened there.
  OsFsCallerDir cd;
  const int iRc = OsLogFolderOpenFileDir(a_pup->szPackage, &cd);
  EOSSTS eossts = iRc != 0 ? OsFsStatus(iRc)
                           : posfile->OpenAt(cd.iDir, cd.szName, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ,
                                             OS_FILESHARE_READ);
  if (iRc == 0) close(cd.iDir);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_pup->szPackage);
    return eossts;
  }
  eossts = posfile->Size64(&a_pup->u64Size);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Size64 failed...<%s>", a_pup->szPackage);
    return eossts;
  }
  unsigned char au8Header[OSFILE_PACKAGEHEADERSIZE];
  memset(au8Header, 0, sizeof(au8Header));
  size_t sizetRead = 0;
  eossts = posfile->Read(au8Header, 16, &sizetRead);
  if (eossts != OS_STS_SUCCESS || sizetRead != 16) {
    OSLOG(OS_LOG_ERROR, "Read failed...<%s>", a_pup->szPackage);
    return eossts != OS_STS_SUCCESS ? eossts : OS_STS_FAIL;
  }
  a_pup->u32Header = OsMemGetLe32(au8Header + 8);
  a_pup->u32Record = OsMemGetLe32(au8Header + 12);
  if (posdump) {
    posdump->Printf("Package: %s\r\n", a_pup->szPackage);
    posdump->Printf("\r\n");
    posdump->Printf("Package Common Header\r\n");
    posdump->Printf(" au8Tag...................%8.8s\r\n", (const char*)au8Header);
    posdump->Printf(" u32OsFilePackageHeader...%u\r\n", a_pup->u32Header);
    posdump->Printf(" u32OsFilePackageChunk....%u\r\n", a_pup->u32Record);
  }
  if (memcmp(au8Header, s_au8UpMagic, 8) != 0) {
    OSLOG(OS_LOG_ERROR, "Not a package file...<%s>", a_pup->szPackage);
    return OS_STS_FAIL;
  }
  // A header must hold the tag and both sizes, and a record its length, so
  // that every step moves forward inside the container.
  if (a_pup->u32Header < 16 || a_pup->u32Header > a_pup->u64Size || a_pup->u32Record < 8) {
    OSLOG(OS_LOG_ERROR, "Corrupt package file...%s (%llu != %llu)", a_pup->szPackage,
          (unsigned long long)a_pup->u32Header, (unsigned long long)a_pup->u64Size);
    return OS_STS_FAIL;
  }
  eossts = posfile->SetFilePointer64(OS_FILEPOINTER_BEGIN, 0);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetFilePointer64 failed...");
    return eossts;
  }
  size_t sizetWant = a_pup->u32Header < sizeof(au8Header) ? a_pup->u32Header : sizeof(au8Header);
  memset(au8Header, 0, sizeof(au8Header));
  eossts = posfile->Read(au8Header, sizetWant, &sizetRead);
  if (eossts != OS_STS_SUCCESS || sizetRead != sizetWant) {
    OSLOG(OS_LOG_ERROR, "Read failed...<%s>", a_pup->szPackage);
    return eossts != OS_STS_SUCCESS ? eossts : OS_STS_FAIL;
  }
  uint64_t u64Total = OsMemGetLe64(au8Header + 16);
  if (posdump) {
    posdump->Printf("\r\n");
    posdump->Printf("Package Header\r\n");
    posdump->Printf(" au8Tag...................%8.8s\r\n", (const char*)au8Header);
    posdump->Printf(" u32OsFilePackageHeader...%u\r\n", a_pup->u32Header);
    posdump->Printf(" u32OsFilePackageChunk....%u\r\n", a_pup->u32Record);
    posdump->Printf(" u64TotalOriginalBytes....%llu\r\n", (unsigned long long)u64Total);
  }
  a_pup->pprogress->u64PlannedBytes = u64Total ? u64Total : a_pup->u64Size;
  return OS_STS_SUCCESS;
}

EOSSTS UnpackageZip(const char* a_szDestination, const char* a_szPackagePath,
                    EOSSTS (*a_pfnCallback)(OsFilePackageProgress*), OsFilePackageProgress* a_pprogress) {
  COsZip* poszip = new (std::nothrow) COsZip();
  if (!poszip) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return OS_STS_FAIL;
  }
  const bool blLift = NameEndsWith(a_szPackagePath, "scannerservice.dzlog.zip") ||
                      NameEndsWith(a_szPackagePath, "scannertrace.dzlog.zip");
  EOSSTS eossts = poszip->Decompress(a_szPackagePath, nullptr, a_szDestination, a_pfnCallback, a_pprogress, blLift);
  delete poszip;
  return eossts;
}

}  // namespace

EOSSTS COsFileImpl::Unpackage(const char* a_szDestination, const char* a_szPackagePath, bool a_blKeepExisting,
                              EOSSTS (*a_pfnCallback)(OsFilePackageProgress*),
                              OsFilePackageProgress* a_posfilepackageprogress, bool a_blDump) {
  if (!a_szDestination || !*a_szDestination || !a_szPackagePath || !*a_szPackagePath) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return OS_STS_BADARG;
  }
  OsFilePackageProgress progressOwn;
  memset(&progressOwn, 0, sizeof(progressOwn));
  progressOwn.u32Size = UP_PROGRESSSIZE;
  OsFilePackageProgress* pprogress = a_posfilepackageprogress ? a_posfilepackageprogress : &progressOwn;
  if (NameEndsWith(a_szPackagePath, ".dzlog.zip"))
    return UnpackageZip(a_szDestination, a_szPackagePath, a_pfnCallback, pprogress);

  Unpack up;
  memset(&up, 0, sizeof(up));
  up.iDest = -1;
  up.szPackage = a_szPackagePath;
  up.pfnCallback = a_pfnCallback;
  up.pprogress = pprogress;
  COsFile::PathSet(up.szDestination, sizeof(up.szDestination), a_szDestination);
  if (strlen(up.szDestination) > 1) COsFile::PathRemoveTrailingSlash(up.szDestination);
  EOSSTS eossts = OS_STS_SUCCESS;
  int iDest = -1;
  up.posfilePkg = new (std::nothrow) COsFile();
  COsFile* posfileDump = new (std::nothrow) COsFile();
  if (!up.posfilePkg || !posfileDump) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    eossts = OS_STS_FAIL;
    goto done;
  }
  if (!up.szDestination[0]) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    eossts = OS_STS_BADARG;
    goto done;
  }
  if (a_blDump) {
    char szDump[512];
    const int iTemp = OsFilePackageTempDir(szDump, sizeof(szDump), "ospackagedump.txt");
    eossts = iTemp < 0 ? OsFsStatus(iTemp)
                       : posfileDump->OpenAt(iTemp, "ospackagedump.txt", OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE,
                                             OS_FILESHARE_WRITE);
    if (iTemp >= 0) close(iTemp);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Open failed...<%s>", szDump);
      goto done;
    }
    up.posfileDump = posfileDump;
  }
  // The destination is held through the chain of trust (a missing one is
  // made when a record needs it): nothing below it is reached by its path.
  iDest = OsFsOpenDir(OS_FSBASE_CALLER, up.szDestination, 0, 0);
  if (iDest == -ENOTDIR) {
    OSLOG(OS_LOG_ERROR, "Destination not a directory...<%s>", up.szDestination);
    eossts = OS_STS_FAIL;
    goto done;
  } else if (iDest == -EACCES) {
    const std::string strFolder = OsFsRefusedFolder(), strWhy = OsFsRefusedWhy();
    OSLOG(OS_LOG_ERROR, "Unpackage refused, the destination is not ours to trust...<%s> %s <%s>", up.szDestination,
          strWhy.c_str(), strFolder.c_str());
    eossts = OS_STS_ACCESSDENIED;
    goto done;
  } else if (iDest < 0 && iDest != -ENOENT) {
    OSLOG(OS_LOG_ERROR, "OsFileFindFirst failed...<%s>", a_szPackagePath);
    eossts = OsFsStatus(iDest);
    goto done;
  }
  up.iDest = iDest;
  eossts = ReadHeader(&up);
  if (eossts == OS_STS_SUCCESS) eossts = CheckAll(&up);
  if (eossts == OS_STS_SUCCESS) eossts = RestoreAll(&up, a_blKeepExisting);
done:
  if (up.posfilePkg) up.posfilePkg->Close();
  if (posfileDump) posfileDump->Close();
  delete up.posfilePkg;
  delete posfileDump;
  if (up.iDest >= 0) close(up.iDest);
  return eossts;
}

EOSSTS COsFile::Unpackage(const char* a_szDestination, const char* a_szPackagePath, bool a_blKeepExisting,
                          EOSSTS (*a_pfnCallback)(OsFilePackageProgress*),
                          OsFilePackageProgress* a_posfilepackageprogress, bool a_blDump) {
  if (OSSTATEMISSING(m_posfileimpl, OS_LOG_ERROR, "m_posfileimpl is null...")) return OS_STS_FAIL;
  return m_posfileimpl->Unpackage(a_szDestination, a_szPackagePath, a_blKeepExisting, a_pfnCallback,
                                  a_posfilepackageprogress, a_blDump);
}
