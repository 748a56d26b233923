// Zip archive writer: local headers written with the data (rewritten after
// it when an entry passes one window), zip64 records when sizes or offsets
// pass 32 bits, traditional encryption, entry comments.
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem_le.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_coszip.h"
#include "os_coszip_impl.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

char s_szComment[8192];

// The central directory's records, one after another as they are written
// at the end (one growing text: a text of its own for each entry cost an
// allocation or three), and their count.
struct CentralList {
  std::string strRecords;
  uint64_t u64Count = 0;
  void clear() {
    std::string().swap(strRecords);  // an archive's records are not kept for the next
    u64Count = 0;
  }
};

CentralList* Central(COsZipImpl* a_p) { return static_cast<CentralList*>(a_p->m_pvCentral); }

// One entry being written.
struct OsZipEntry {
  unsigned char au8Local[30];
  unsigned char au8Extra[32];
  bool blZip64Local;
  uint64_t u64Offset;
  uint64_t u64Size;
  uint64_t u64Compressed;
};

EOSSTS WriteAll(COsFile* a_posfile, const void* a_pv, size_t a_sizet) {
  size_t sizetDone = 0;
  EOSSTS eossts = a_posfile->Write(a_pv, a_sizet, &sizetDone);
  if (eossts == OS_STS_SUCCESS && sizetDone != a_sizet) eossts = OS_STS_FAIL;
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Write failed...%d", (int)eossts);
  return eossts;
}

// Writes at the archive's end, which the writer counts itself: the stream's
// position costs a seek of the file each time it is asked.
EOSSTS Append(COsZipImpl* a_p, const void* a_pv, size_t a_sizet) {
  const EOSSTS eossts = WriteAll(a_p->m_posfile, a_pv, a_sizet);
  if (eossts == OS_STS_SUCCESS) a_p->m_u64End += a_sizet;
  return eossts;
}

// Removes the archive left unfinished, by its name in its held folder and
// only while that name still names it; lets the folder go.
void ZipRemoveArchive(COsZipImpl* a_p) {
  if (a_p->m_iZipDir < 0) return;
  OsFsRemoveAt(a_p->m_iZipDir, a_p->m_szZip, 0, &a_p->m_stZip);
}

// Closes the archive's stream and lets its folder go.
void ZipCloseArchive(COsZipImpl* a_p) {
  if (a_p->m_posfile) {
    a_p->m_posfile->Close();
    delete a_p->m_posfile;
    a_p->m_posfile = nullptr;
  }
  if (a_p->m_iZipDir >= 0) close(a_p->m_iZipDir);
  a_p->m_iZipDir = -1;
}

}  // namespace

#define ZIPIMPL_CHECK(ret) \
  if (OSSTATEMISSING(m_poszipimpl, OS_LOG_ERROR, "m_poszipimpl is null...")) return ret;

COsZip::COsZip() : m_poszipimpl(nullptr) {
  COsZipImpl* p = static_cast<COsZipImpl*>(calloc(1, sizeof(COsZipImpl)));
  if (!p) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  p->m_pvCentral = new (std::nothrow) CentralList();
  if (!p->m_pvCentral) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    free(p);
    return;
  }
  p->m_iZipDir = -1;
  p->CrcTableFill();
  m_poszipimpl = p;
}

bool COsZipImpl::DeflateBegin() {
  if (m_blDeflateReady && deflateReset(&m_zs) == Z_OK) return true;
  DeflateEnd();
  memset(&m_zs, 0, sizeof(m_zs));
  m_blDeflateReady = deflateInit2(&m_zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  return m_blDeflateReady;
}

namespace {

// A window grows to at least this many bytes, and at least doubles.
constexpr size_t kWindowLeast = 64u << 10;

// Makes the window *a_ppu8 of *a_psizet bytes hold a_sizet (at most
// kBufferSize): what it held is not kept (a window holds nothing between
// entries).
bool GrowWindow(unsigned char** a_ppu8, size_t* a_psizet, size_t a_sizet) {
  if (*a_psizet >= a_sizet) return true;
  size_t sizetNew = std::max(std::max(a_sizet, *a_psizet * 2), kWindowLeast);
  if (sizetNew > COsZipImpl::kBufferSize) sizetNew = std::max<size_t>(a_sizet, COsZipImpl::kBufferSize);
  free(*a_ppu8);
  *a_ppu8 = static_cast<unsigned char*>(malloc(sizetNew));
  *a_psizet = *a_ppu8 ? sizetNew : 0;
  if (!*a_ppu8) OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
  return *a_ppu8 != nullptr;
}

}  // namespace

bool COsZipImpl::StoreWindow(size_t a_sizet) { return GrowWindow(&m_pu8Store, &m_sizetStore, a_sizet); }

bool COsZipImpl::OutputWindow(size_t a_sizet) { return GrowWindow(&m_pu8Compress, &m_sizetCompress, a_sizet); }

void COsZipImpl::DeflateEnd() {
  if (m_blDeflateReady) deflateEnd(&m_zs);
  m_blDeflateReady = false;
}

COsZip::~COsZip() {
  COsZipImpl* p = m_poszipimpl;
  if (!p) return;
  ZipCloseArchive(p);
  p->AheadEnd();
  p->DeflateEnd();
  delete Central(p);
  free(p->m_pu8Store);
  free(p->m_pu8Compress);
  memset(p->m_au32Keys, 0, sizeof(p->m_au32Keys));
  memset(p->m_szPassword, 0, sizeof(p->m_szPassword));
  free(p);
}

void COsZip::SetComment(const char* a_szText) {
  snprintf(s_szComment, sizeof(s_szComment), "%s", a_szText ? a_szText : "");
}

void COsZip::GetBasePath(char* a_szBuffer, size_t a_sizetBuffer) {
  ZIPIMPL_CHECK();
  if (a_szBuffer && a_sizetBuffer) snprintf(a_szBuffer, a_sizetBuffer, "%s", m_poszipimpl->m_szBasePath);
}

void COsZip::GetZipFilename(char* a_szBuffer, size_t a_sizetBuffer) {
  ZIPIMPL_CHECK();
  if (a_szBuffer && a_sizetBuffer)
    snprintf(a_szBuffer, a_sizetBuffer, "%s", m_poszipimpl->m_posfile ? m_poszipimpl->m_szZip : "");
}

EOSSTS COsZip::CompressStart(const char* a_szZip, const char* a_szPassword, bool a_blFolderPrefix, bool a_blNested) {
  ZIPIMPL_CHECK(OS_STS_FAIL);
  if (!a_szZip || !*a_szZip || strlen(a_szZip) >= sizeof(m_poszipimpl->m_szZip)) {
    OSLOG(OS_LOG_ERROR, "bad argument...");
    return OS_STS_FAIL;
  }
  // The archive's folder is held (the log folder through its descriptor);
  // only its plain name is opened there.
  OsFsCallerDir cd;
  if (OsLogFolderOpenFileDir(a_szZip, &cd) != 0) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_szZip);
    return OS_STS_FAIL;
  }
  const EOSSTS eossts = CompressStartAt(cd.iDir, cd.szName, a_szPassword, a_blFolderPrefix, a_blNested);
  close(cd.iDir);
  return eossts;
}

EOSSTS COsZip::CompressStartAt(int a_iDir, const char* a_szName, const char* a_szPassword, bool a_blFolderPrefix,
                               bool) {
  ZIPIMPL_CHECK(OS_STS_FAIL);
  COsZipImpl* p = m_poszipimpl;
  if (!a_szName || !OsFsIsPlainName(a_szName) || strlen(a_szName) >= sizeof(p->m_szZip)) {
    OSLOG(OS_LOG_ERROR, "bad argument...");
    return OS_STS_FAIL;
  }
  p->AheadDrop();
  ZipCloseArchive(p);  // an earlier archive left open is abandoned
  Central(p)->clear();
  p->m_posfile = new (std::nothrow) COsFile();
  if (!p->m_posfile) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return OS_STS_FAIL;
  }
  p->m_iZipDir = fcntl(a_iDir, F_DUPFD_CLOEXEC, 0);
  if (p->m_iZipDir < 0 ||
      p->m_posfile->OpenAt(a_iDir, a_szName, OS_FILEOPEN_CREATE, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE) !=
          OS_STS_SUCCESS ||
      OsFsStatAt(a_iDir, a_szName, &p->m_stZip) != 0) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_szName);
    ZipCloseArchive(p);
    return OS_STS_FAIL;
  }
  p->m_u64End = 0;  // made empty
  snprintf(p->m_szZip, sizeof(p->m_szZip), "%s", a_szName);
  snprintf(p->m_szPassword, sizeof(p->m_szPassword), "%s", a_szPassword ? a_szPassword : "");
  p->m_szPrefix[0] = 0;
  if (a_blFolderPrefix) {
    snprintf(p->m_szPrefix, sizeof(p->m_szPrefix), "%s", a_szName);
    for (char* q = p->m_szPrefix; *q; q++) {
      if (strncasecmp(q, ".dzlog", 6) == 0) {
        *q = 0;
        break;
      }
    }
  }
  return OS_STS_SUCCESS;
}

// Writes the local header: first write at the end of the archive, or the
// rewrite in place (then back to the end).
static EOSSTS WriteLocal(COsZipImpl* p, OsZipEntry* e, bool a_blRewrite) {
  unsigned char au8Header[30 + sizeof(p->m_szName) + 32];
  const size_t sizetName = strlen(p->m_szName);
  memcpy(au8Header, e->au8Local, 30);
  memcpy(au8Header + 30, p->m_szName, sizetName);
  size_t sizetHeader = 30 + sizetName;
  if (e->blZip64Local) {
    memcpy(au8Header + sizetHeader, e->au8Extra, 32);
    sizetHeader += 32;
  }
  if (!a_blRewrite) return Append(p, au8Header, sizetHeader);
  COsFile* f = p->m_posfile;
  EOSSTS eossts = f->SetFilePointer64(OS_FILEPOINTER_BEGIN, e->u64Offset);
  if (eossts == OS_STS_SUCCESS) eossts = WriteAll(f, au8Header, sizetHeader);
  if (eossts == OS_STS_SUCCESS) eossts = f->SetFilePointer64(OS_FILEPOINTER_END, 0);
  return eossts;
}

static void FillLocal(COsZipImpl* p, OsZipEntry* e, const OsFileInfo* a_posfileinfo, bool a_blEncrypted) {
  unsigned char* h = e->au8Local;
  memset(h, 0, 30);
  OsTimeRecord ostrLocal = a_posfileinfo->ostimerecordModified;
  OsTimeRecord ostrSys = a_posfileinfo->ostimerecordModified;
  COsTime::ConvertSystemToLocal(&ostrLocal, &ostrSys);
  if (ostrLocal.u16Year < 1980) ostrLocal.u16Year = 1980, ostrLocal.u16Month = 1, ostrLocal.u16Day = 1;
  OsMemPutLe32(h, 0x04034B50u);
  OsMemPutLe16(h + 4, 20);
  OsMemPutLe16(h + 6, a_blEncrypted ? 1 : 0);
  OsMemPutLe16(h + 10, (uint32_t)(ostrLocal.u16Hour * 2048 + ostrLocal.u16Minute * 32 + ostrLocal.u16Second / 2));
  OsMemPutLe16(h + 12, (uint32_t)((ostrLocal.u16Year - 1980) * 512 + ostrLocal.u16Month * 32 + ostrLocal.u16Day));
  bool blData = e->u64Size != 0;
  OsMemPutLe32(h + 18, (e->blZip64Local && blData) ? 0xFFFFFFFFu : 0);
  OsMemPutLe32(h + 22, e->blZip64Local ? (blData ? 0xFFFFFFFFu : 0) : (uint32_t)e->u64Size);
  OsMemPutLe16(h + 26, (uint32_t)strlen(p->m_szName));
  OsMemPutLe16(h + 28, e->blZip64Local ? 32 : 0);
  unsigned char* x = e->au8Extra;
  OsMemPutLe16(x, 1);
  OsMemPutLe16(x + 2, 28);
  OsMemPutLe64(x + 4, e->u64Size);
  OsMemPutLe64(x + 12, 0);
  OsMemPutLe64(x + 20, e->u64Offset);
  OsMemPutLe32(x + 28, 0);
}

// The local header's method, CRC and compressed size once the data is known.
static void FinishLocal(OsZipEntry* e, bool a_blDeflate, uint32_t a_u32Crc, uint64_t a_u64Compressed) {
  e->u64Compressed = a_u64Compressed;
  OsMemPutLe16(e->au8Local + 8, a_blDeflate ? 8 : 0);
  OsMemPutLe32(e->au8Local + 14, a_u32Crc);
  if (a_u64Compressed <= 0xFFFFFFFEull) OsMemPutLe32(e->au8Local + 18, (uint32_t)a_u64Compressed);
  OsMemPutLe64(e->au8Extra + 12, a_u64Compressed);
}

static EOSSTS AddToCentral(COsZipImpl* p, OsZipEntry* e, const OsFileInfo* a_posfileinfo, const char* a_szType) {
  const uint64_t u64Pos = p->m_u64End;
  bool blZip64 = e->u64Size > 0xFFFFFFFEull || u64Pos > 0xFFFFFFFEull;
  char szComment[512] = "";
  if (a_szType && (strcmp(a_szType, "5") == 0 || strcmp(a_szType, "7") == 0)) {
    char szCompany[128] = "";
    const char* szModel = "";
    if (g_poscfg) {
      const char* sz = g_poscfg->Get(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT);
      snprintf(szCompany, sizeof(szCompany), "%s", sz ? sz : "");
      sz = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL);
      szModel = sz ? sz : "";
    }
    if (*szCompany)
      snprintf(szComment, sizeof(szComment), "{'type':'%s','brand':'%s','modeldir':'%s','version':'%c'}", a_szType,
               szCompany, szModel, 'A');
  }
  unsigned char h[46];
  memset(h, 0, sizeof(h));
  const unsigned char* l = e->au8Local;
  OsMemPutLe32(h, 0x02014B50u);
  OsMemPutLe16(h + 4, 20);
  memcpy(h + 6, l + 4, 26);  // version needed .. file name length
  if (blZip64) {
    OsMemPutLe32(h + 20, 0xFFFFFFFFu);
    OsMemPutLe32(h + 24, 0xFFFFFFFFu);
  }
  OsMemPutLe16(h + 30, blZip64 ? 32 : 0);
  OsMemPutLe16(h + 32, (uint32_t)strlen(szComment));
  uint32_t u32Attr = a_posfileinfo->u32Type == OS_FILETYPE_FOLDER ? 0x10u
                     : (a_posfileinfo->u32Access & 2u)             ? 0x20u
                                                                   : 0x21u;
  OsMemPutLe32(h + 38, u32Attr);
  OsMemPutLe32(h + 42, blZip64 ? 0xFFFFFFFFu : (uint32_t)e->u64Offset);
  CentralList* pl = Central(p);
  pl->strRecords.append(reinterpret_cast<char*>(h), 46);
  pl->strRecords.append(p->m_szName);
  if (blZip64) pl->strRecords.append(reinterpret_cast<char*>(e->au8Extra), 32);
  pl->strRecords.append(szComment);
  pl->u64Count++;
  return OS_STS_SUCCESS;
}

// Reads up to a_sizet bytes at a_u64Offset; false on a read error.
static bool ReadWindow(int a_fd, uint64_t a_u64Offset, unsigned char* a_pu8, size_t a_sizet) {
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    ssize_t n = pread(a_fd, a_pu8 + sizetDone, a_sizet - sizetDone, (off_t)(a_u64Offset + sizetDone));
    if (n <= 0) return false;
    sizetDone += (size_t)n;
  }
  return true;
}

EOSSTS COsZip::CompressItem(OsFileInfo* a_posfileinfo, bool a_blCompress,
                            EOSSTS (*a_pfnProgress)(OsFilePackageProgress*), OsFilePackageProgress* a_posprogress,
                            unsigned char**, const char* a_szPassword, const char* a_szName,
                            const char* a_szType) {
  ZIPIMPL_CHECK(OS_STS_FAIL);
  COsZipImpl* p = m_poszipimpl;
  if (!a_posfileinfo || !p->m_posfile) {
    OSLOG(OS_LOG_ERROR, "bad argument...");
    return OS_STS_FAIL;
  }
  const char* szPassword = (a_szPassword && *a_szPassword) ? a_szPassword : p->m_szPassword;
  // Entry name.
  const char* szName = a_szName;
  if (!szName) {
    size_t sizetBase = strlen(p->m_szBasePath);
    szName = a_posfileinfo->szFullPath;
    if (strlen(szName) >= sizetBase) szName += sizetBase;
  }
  // Built with room to spare, so that a name too long for an entry is seen
  // and refused rather than cut (two long names would become one entry).
  char szEntry[2 * sizeof(p->m_szName) + 2];
  bool blFits = strlen(p->m_szPrefix) + strlen(szName) + 2 < sizeof(szEntry);
  if (!blFits) {
    szEntry[0] = 0;
  } else if (*p->m_szPrefix) {
    COsFile::PathSet(szEntry, sizeof(szEntry), p->m_szPrefix);
    COsFile::PathAppend(szEntry, sizeof(szEntry), szName);
  } else {
    snprintf(szEntry, sizeof(szEntry), "%s", szName);
  }
  COsFile::PathNormalize(szEntry, '/');
  while (szEntry[0] == '/') memmove(szEntry, szEntry + 1, strlen(szEntry));
  bool blFolder = a_posfileinfo->u32Type != OS_FILETYPE_FILE;
  size_t sizetEntry = strlen(szEntry);
  if (blFolder && (sizetEntry == 0 || szEntry[sizetEntry - 1] != '/') && sizetEntry + 1 < sizeof(szEntry)) {
    szEntry[sizetEntry++] = '/';
    szEntry[sizetEntry] = 0;
  }
  if (!blFits || sizetEntry >= sizeof(p->m_szName)) {
    OSLOG(OS_LOG_ERROR, "entry name too long...<%.64s>", szName);
    return OS_STS_BADARG;
  }
  memcpy(p->m_szName, szEntry, sizetEntry + 1);  // fits: checked above

  OsZipEntry e;
  memset(&e, 0, sizeof(e));
  e.u64Offset = p->m_u64End;
  e.u64Size = blFolder ? 0 : a_posfileinfo->u64Size;
  e.blZip64Local = e.u64Size > 0xFFFFFFFEull || e.u64Offset > 0xFFFFFFFEull;
  EOSSTS eossts;
  if (e.u64Size == 0) {
    FillLocal(p, &e, a_posfileinfo, false);
    if ((eossts = WriteLocal(p, &e, false)) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "CompressWriteLocalFileHeader failed...%d", (int)eossts);
      return eossts;
    }
    return AddToCentral(p, &e, a_posfileinfo, a_szType);
  }

  // The data comes from the file read window by window, or deflated ahead.
  static const char kszUnable[] = "unable to get this file's data...";
  OsZipDeflated deflated;
  int fd = p->OpenSource(a_posfileinfo->szFullPath);
  struct stat stOpened;
  const bool blAhead = a_blCompress && fd >= 0 && fstat(fd, &stOpened) == 0 &&
                       p->AheadTake(a_posfileinfo->szFullPath, e.u64Size, stOpened, &deflated);
  if (blAhead) {
    OSLOG(OS_LOG_DEBUG, "zip>>> taken ahead...<%s>", a_posfileinfo->szFullPath);
    close(fd);
    fd = -1;
  }
  bool blReplaced = !blAhead && fd < 0;
  if (blReplaced) e.u64Size = sizeof(kszUnable) - 1;
  bool blPassword = *szPassword != 0;
  bool blDeflate = false;
  eossts = OS_STS_SUCCESS;
  // The windows the entry is read and deflated through (one deflated ahead
  // needs none); each window's deflate output fits the output window whole,
  // as it does a full-size one.
  const size_t sizetWindow = (size_t)std::min<uint64_t>(COsZipImpl::kBufferSize, e.u64Size);
  const uint64_t u64Bound = deflateBound(Z_NULL, (uLong)sizetWindow);
  if (!blAhead && (!p->StoreWindow(sizetWindow) ||
                   (a_blCompress && !p->OutputWindow((size_t)std::min<uint64_t>(COsZipImpl::kBufferSize, u64Bound)))))
    eossts = OS_STS_FAIL;
  auto Window = [&](uint64_t off, size_t n) -> bool {
    if (blReplaced) {
      memcpy(p->m_pu8Store, kszUnable + off, n);
      return true;
    }
    return ReadWindow(fd, off, p->m_pu8Store, n);
  };
  p->CrcInitialize();
  if (blAhead) p->m_u32Crc = ~deflated.u32Crc;
  p->CryptInitialize(reinterpret_cast<const unsigned char*>(szPassword));
  unsigned char au8Head[12];
  if (blPassword) {
    // The encryption header carries the CRC's high byte ahead of the data:
    // a first pass reads the file for it.
    for (uint64_t off = 0; !blAhead && off < e.u64Size && eossts == OS_STS_SUCCESS;) {
      size_t n = (size_t)std::min<uint64_t>(COsZipImpl::kBufferSize, e.u64Size - off);
      if (!Window(off, n)) {
        OSLOG(OS_LOG_ERROR, "OsMemSharedRemap failed...");
        eossts = OS_STS_FAIL;
        break;
      }
      p->CrcUpdate(p->m_pu8Store, n);
      off += n;
    }
    uint32_t u32Crc = ~p->m_u32Crc;
    uint64_t u64Pid = COsThread::GetProcessId();
    uint64_t u64A = (uint64_t)OsTimeGetPerformanceTick() * u64Pid;
    uint32_t u32B = (uint32_t)(u64Pid * (uint64_t)COsThread::GetProcessStartTime(u64Pid));
    OsMemPutLe64(au8Head, u64A);
    au8Head[8] = 0;
    au8Head[9] = (unsigned char)u32B;
    au8Head[10] = (unsigned char)(u32B >> 16);
    au8Head[11] = (unsigned char)(u32Crc >> 24);
    p->CryptEncrypt(au8Head, sizeof(au8Head), au8Head, sizeof(au8Head));
  }
  if (eossts == OS_STS_SUCCESS) FillLocal(p, &e, a_posfileinfo, blPassword);
  if (eossts == OS_STS_SUCCESS && blAhead) {
    blDeflate = true;
  } else if (eossts == OS_STS_SUCCESS && a_blCompress) {
    if (!p->DeflateBegin()) {
      OSLOG(OS_LOG_ERROR, "deflateInit2 failed...%d", -1);
      eossts = OS_STS_FAIL;
    } else {
      blDeflate = true;
    }
  }
  z_stream& zs = p->m_zs;
  uint64_t u64Written = 0;
  // The local header (and the encryption header) go out just ahead of the
  // entry's first bytes of data: with the CRC and sizes when those bytes are
  // the entry's whole data (its CRC is known by then), else as they stand,
  // to be rewritten in place after the data (seeking back costs a flush and
  // a read of the archive's stream).
  bool blHeaderOut = false, blRewrite = false;
  auto WriteHeader = [&](bool a_blWhole, size_t a_sizetData) -> EOSSTS {
    blHeaderOut = true;
    if (a_blWhole)
      FinishLocal(&e, blDeflate, ~p->m_u32Crc, a_sizetData + (blPassword ? 12 : 0));
    else
      blRewrite = true;
    EOSSTS eosstsHeader = WriteLocal(p, &e, false);
    if (eosstsHeader != OS_STS_SUCCESS)
      OSLOG(OS_LOG_ERROR, "CompressWriteLocalFileHeader failed...%d", (int)eosstsHeader);
    else if (blPassword)
      eosstsHeader = Append(p, au8Head, sizeof(au8Head));
    return eosstsHeader;
  };
  // a_blWhole: the bytes are all the entry's data.
  auto PassOn = [&](unsigned char* buf, size_t n, bool a_blWhole) -> EOSSTS {
    if (!n) return OS_STS_SUCCESS;
    if (blPassword) p->CryptEncrypt(buf, n, buf, n);
    if (!blHeaderOut) {
      const EOSSTS eosstsHeader = WriteHeader(a_blWhole, n);
      if (eosstsHeader != OS_STS_SUCCESS) return eosstsHeader;
    }
    u64Written += n;
    return Append(p, buf, n);
  };
  // One window of the file: read, CRC (without a password: from the same
  // bytes), deflated or stored, passed on.
  auto PassWindow = [&](uint64_t off, size_t n) -> EOSSTS {
    if (!Window(off, n)) {
      OSLOG(OS_LOG_ERROR, "OsMemSharedRemap failed...");
      return OS_STS_FAIL;
    }
    if (!blPassword) p->CrcUpdate(p->m_pu8Store, n);
    if (!blDeflate) return PassOn(p->m_pu8Store, n, off == 0 && n == e.u64Size);
    bool blLast = off + n >= e.u64Size;
    zs.next_in = p->m_pu8Store;
    zs.avail_in = (uInt)n;
    EOSSTS eosstsPass;
    bool blFirst = true;
    do {
      zs.next_out = p->m_pu8Compress;
      zs.avail_out = (uInt)p->m_sizetCompress;
      const int iDeflate = deflate(&zs, blLast ? Z_FINISH : Z_NO_FLUSH);
      if (iDeflate == Z_STREAM_ERROR) {
        OSLOG(OS_LOG_ERROR, "deflate failed...");
        return OS_STS_FAIL;
      }
      // The whole stream came out of the entry's one window at once.
      const bool blWhole = off == 0 && blLast && blFirst && iDeflate == Z_STREAM_END;
      eosstsPass = PassOn(p->m_pu8Compress, p->m_sizetCompress - zs.avail_out, blWhole);
      blFirst = false;
    } while (eosstsPass == OS_STS_SUCCESS && zs.avail_out == 0);
    if (eosstsPass == OS_STS_SUCCESS && zs.avail_in != 0) {
      OSLOG(OS_LOG_ERROR, "zstream.avail_in is not zero...");
      return OS_STS_FAIL;
    }
    return eosstsPass;
  };
  // Data pass.
  for (uint64_t off = 0; off < e.u64Size && eossts == OS_STS_SUCCESS;) {
    size_t n = (size_t)std::min<uint64_t>(COsZipImpl::kBufferSize, e.u64Size - off);
    // A file deflated ahead fits one window: its whole stream goes at once.
    eossts = blAhead ? PassOn(deflated.pu8Data, deflated.sizetData, true) : PassWindow(off, n);
    if (eossts != OS_STS_SUCCESS) break;
    off += n;
    if (eossts == OS_STS_SUCCESS && a_posprogress) {
      a_posprogress->u64BytesDone += n;
      if (a_pfnProgress && (eossts = a_pfnProgress(a_posprogress)) != OS_STS_SUCCESS)
        OSLOG(OS_LOG_DEBUG, "Cancel requested...%d", (int)eossts);
    }
  }
  uint32_t u32Crc = ~p->m_u32Crc;
  // The state is kept for the next entry; pointers into this entry's windows go.
  zs.next_in = zs.next_out = nullptr;
  zs.avail_in = zs.avail_out = 0;
  if (fd >= 0) close(fd);
  if (blAhead) p->AheadRelease(&deflated);
  // (no data bytes came out: the header alone)
  if (eossts == OS_STS_SUCCESS && !blHeaderOut) eossts = WriteHeader(true, 0);
  memset(au8Head, 0, sizeof(au8Head));
  if (eossts != OS_STS_SUCCESS) return eossts;
  FinishLocal(&e, blDeflate, u32Crc, u64Written + (blPassword ? 12 : 0));
  if (blRewrite && (eossts = WriteLocal(p, &e, true)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "CompressWriteLocalFileHeader failed...%d", (int)eossts);
    return eossts;
  }
  if ((eossts = AddToCentral(p, &e, a_posfileinfo, a_szType)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "CompressAddToCentralDirectory failed...%d", (int)eossts);
    return eossts;
  }
  if (a_posprogress && a_pfnProgress) {
    a_posprogress->u32ItemsDone++;
    if ((eossts = a_pfnProgress(a_posprogress)) != OS_STS_SUCCESS) OSLOG(OS_LOG_DEBUG, "Cancel requested...");
  }
  return eossts;
}

int COsZipImpl::OpenSource(const char* a_szPath) const {
  return m_pfnOpen ? m_pfnOpen(a_szPath, m_pvOpen) : COsZip::OpenSource(a_szPath, nullptr);
}

int COsZip::OpenSource(const char* a_szPath, void*) {
  static const char kszHeld[] = "/proc/self/fd/";
  if (!a_szPath || !*a_szPath) return -1;
  if (!strncmp(a_szPath, kszHeld, sizeof(kszHeld) - 1)) {
    const char* szNumber = a_szPath + sizeof(kszHeld) - 1;
    char* pcEnd = nullptr;
    const long lFd = strtol(szNumber, &pcEnd, 10);
    const bool blNumber = pcEnd != szNumber && !*pcEnd && lFd >= 0 && lFd <= INT_MAX;
    const int iFd = blNumber ? OsFsReopenFd((int)lFd) : -1;
    return iFd >= 0 ? iFd : -1;
  }
  OsFsCallerDir cd;
  if (OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &cd) != 0) return -1;
  const int iFd = OsFsOpenAt(cd.iDir, cd.szName, O_RDONLY, cd.blTrusted ? 0u : OS_FSFILE_ONELINK);
  close(cd.iDir);
  return iFd >= 0 ? iFd : -1;
}

void COsZip::SetOpener(int (*a_pfnOpen)(const char* a_szPath, void* a_pvUser), void* a_pvUser) {
  if (!m_poszipimpl) return;
  m_poszipimpl->m_pfnOpen = a_pfnOpen;
  m_poszipimpl->m_pvOpen = a_pvUser;
}

EOSSTS COsZip::CompressPlan(const char* a_szPath, uint64_t a_u64Size) {
  ZIPIMPL_CHECK(OS_STS_FAIL);
  return m_poszipimpl->AheadPlan(a_szPath, a_u64Size);
}

EOSSTS COsZip::CompressFinalize(EOSSTS a_eossts, const char* a_szComment) {
  ZIPIMPL_CHECK(OS_STS_FAIL);
  COsZipImpl* p = m_poszipimpl;
  CentralList* pl = Central(p);
  p->AheadDrop();
  if (!p->m_posfile) {
    pl->clear();
    return OS_STS_SUCCESS;
  }
  COsFile* f = p->m_posfile;
  if (a_eossts != OS_STS_SUCCESS) {
    f->Close();
    ZipRemoveArchive(p);
    ZipCloseArchive(p);
    pl->clear();
    return OS_STS_SUCCESS;
  }
  const char* szComment = (a_szComment && *a_szComment) ? a_szComment : s_szComment;
  size_t sizetComment = strnlen(szComment, 8191);
  uint64_t u64CdOffset = p->m_u64End, u64CdSize = pl->strRecords.size(), u64Count = pl->u64Count;
  EOSSTS eossts;
  // (in pieces: one write takes at most 2 GiB)
  constexpr size_t kPiece = 1u << 20;
  for (size_t sizetAt = 0; sizetAt < pl->strRecords.size(); sizetAt += kPiece) {
    const size_t sizetPiece = std::min(kPiece, pl->strRecords.size() - sizetAt);
    if ((eossts = Append(p, pl->strRecords.data() + sizetAt, sizetPiece)) != OS_STS_SUCCESS) return eossts;
  }
  const uint64_t u64End = p->m_u64End;
  unsigned char r[58];
  if (u64End > 0xFFFFFFFEull || u64Count > 65535 || u64CdOffset > 0xFFFFFFFEull) {
    // The standard 56-byte zip64 end record (size 44, no comment inside it)
    // and a locator counting one disk: outside readers refuse anything else.
    memset(r, 0, sizeof(r));
    OsMemPutLe32(r, 0x06064B50u);
    OsMemPutLe64(r + 4, 44);
    OsMemPutLe16(r + 12, 20);
    OsMemPutLe16(r + 14, 20);
    OsMemPutLe64(r + 24, u64Count);
    OsMemPutLe64(r + 32, u64Count);
    OsMemPutLe64(r + 40, u64CdSize);
    OsMemPutLe64(r + 48, u64CdOffset);
    if ((eossts = Append(p, r, 56)) != OS_STS_SUCCESS) return eossts;
    unsigned char l[20];
    memset(l, 0, sizeof(l));
    OsMemPutLe32(l, 0x07064B50u);
    OsMemPutLe64(l + 8, u64End);
    OsMemPutLe32(l + 16, 1);
    if ((eossts = Append(p, l, 20)) != OS_STS_SUCCESS) return eossts;
    // Standard readers take the zip64 values only for fields at their
    // maximum, so those fields say so.
    u64Count = 0xFFFF;
    u64CdSize = 0xFFFFFFFFu;
    u64CdOffset = 0xFFFFFFFFu;
  }
  memset(r, 0, sizeof(r));
  OsMemPutLe32(r, 0x06054B50u);
  OsMemPutLe16(r + 8, (uint32_t)(u64Count & 0xFFFF));
  OsMemPutLe16(r + 10, (uint32_t)(u64Count & 0xFFFF));
  OsMemPutLe32(r + 12, (uint32_t)u64CdSize);
  OsMemPutLe32(r + 16, (uint32_t)u64CdOffset);
  OsMemPutLe16(r + 20, (uint32_t)sizetComment);
  if ((eossts = Append(p, r, 22)) != OS_STS_SUCCESS) return eossts;
  if ((eossts = Append(p, szComment, sizetComment)) != OS_STS_SUCCESS) return eossts;
  // ---- The last buffered write fails only when it is flushed (a full
  // disk): such an archive is cut short, so it is deleted, not reported
  // finished. ----
  eossts = f->Flush();
  f->Close();
  pl->clear();
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Flush failed...%d <%s>", (int)eossts, p->m_szZip);
    ZipRemoveArchive(p);
  }
  ZipCloseArchive(p);
  return eossts;
}

namespace {

// Folders below the packed one are entered this deep at most, and this many
// names of one folder are packed at most.
constexpr int kZipTreeLevelsMax = 64;
constexpr size_t kZipFolderEntriesMax = 1u << 20;

// Adds the file or folder open at a_fd (-1: a file not taken, whose entry
// holds the "unable to get" text), which a_st describes, as the entry
// a_strEntry: the writer reads it again through its descriptor's name.
EOSSTS ZipAddHeld(COsZip* a_poszip, int a_fd, const struct stat& a_st, const std::string& a_strEntry,
                  bool a_blCompress, EOSSTS (*a_pfnProgress)(OsFilePackageProgress*),
                  OsFilePackageProgress* a_posprogress) {
  OsFileInfo* pinfo = static_cast<OsFileInfo*>(calloc(1, sizeof(OsFileInfo)));
  if (!pinfo) return OS_STS_FAIL;
  if (a_fd >= 0) snprintf(pinfo->szFullPath, sizeof(pinfo->szFullPath), "/proc/self/fd/%d", a_fd);
  pinfo->u32Type = S_ISDIR(a_st.st_mode) ? OS_FILETYPE_FOLDER : OS_FILETYPE_FILE;
  pinfo->u64Size = S_ISDIR(a_st.st_mode) ? 0 : (uint64_t)a_st.st_size;
  pinfo->u32Access = (a_st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? OS_FILEACCESS_READWRITE : OS_FILEACCESS_READ;
  const int64_t i64Accessed = a_st.st_atime, i64Modified = a_st.st_mtime;
  COsTime::ConvertTimetToSystem(&i64Accessed, &pinfo->ostimerecordAccessed);
  COsTime::ConvertTimetToSystem(&i64Modified, &pinfo->ostimerecordModified);
  const EOSSTS eossts = a_poszip->CompressItem(pinfo, a_blCompress, a_pfnProgress, a_posprogress, nullptr, nullptr,
                                               a_strEntry.c_str(), "n");
  free(pinfo);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "CompressItem failed...%d", (int)eossts);
  return eossts;
}

// The file a_szName of the held folder a_iDir as a collector takes it (a
// regular file of root or this user with one name, no link followed), its
// description into a_pst; -1 when it is not taken (a_pst kept).
int ZipOpenTaken(int a_iDir, const char* a_szName, struct stat* a_pst) {
  int iFd = OsFsOpenAt(a_iDir, a_szName, O_RDONLY, OS_FSFILE_ONELINK | OS_FSFILE_OURS);
  if (iFd >= 0 && fstat(iFd, a_pst) != 0) {
    close(iFd);
    iFd = -1;
  }
  return iFd < 0 ? -1 : iFd;
}

// Adds the held folder a_iDir (a_st) as a_strEntry and everything below it.
EOSSTS ZipAddTree(COsZip* a_poszip, int a_iDir, const struct stat& a_st, const std::string& a_strEntry, int a_iLevel,
                  bool a_blCompress, EOSSTS (*a_pfnProgress)(OsFilePackageProgress*),
                  OsFilePackageProgress* a_posprogress) {
  EOSSTS eossts = ZipAddHeld(a_poszip, a_iDir, a_st, a_strEntry, a_blCompress, a_pfnProgress, a_posprogress);
  std::vector<OsFsEntry> vec;
  const int iListed = eossts == OS_STS_SUCCESS ? OsFsListAt(a_iDir, kZipFolderEntriesMax, &vec) : 0;
  if (iListed == -E2BIG) OSLOG(OS_LOG_ERROR, "Compress lists no more of the folder...<%s>", a_strEntry.c_str());
  for (size_t i = 0; i < vec.size() && eossts == OS_STS_SUCCESS; i++) {
    const OsFsEntry& entry = vec[i];
    const std::string strEntry = a_strEntry + "/" + entry.strName;
    // No link is followed, to a file or into another tree.
    if (S_ISREG(entry.st.st_mode)) {
      struct stat st = entry.st;
      const int iFd = ZipOpenTaken(a_iDir, entry.strName.c_str(), &st);
      eossts = ZipAddHeld(a_poszip, iFd, st, strEntry, a_blCompress, a_pfnProgress, a_posprogress);
      if (iFd >= 0) close(iFd);
    } else if (S_ISDIR(entry.st.st_mode) && a_iLevel + 1 < kZipTreeLevelsMax) {
      const int iSub = OsFsOpenDir(a_iDir, entry.strName.c_str(), OS_FSDIR_BELOW, 0);
      struct stat st;
      if (iSub >= 0 && fstat(iSub, &st) == 0) {
        eossts = ZipAddTree(a_poszip, iSub, st, strEntry, a_iLevel + 1, a_blCompress, a_pfnProgress, a_posprogress);
        if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Compress failed...%d", (int)eossts);
      } else if (iSub < 0) {
        OSLOG(OS_LOG_DEBUG, "Compress passed over a folder (%d)...<%s>", iSub, strEntry.c_str());
      }
      if (iSub >= 0) close(iSub);
    }
  }
  return eossts;
}

}  // namespace

EOSSTS COsZip::Compress(const char* a_szZip, const char* a_szPassword, const char* a_szComment, const char* a_szPath,
                        bool a_blCompress, EOSSTS (*a_pfnProgress)(OsFilePackageProgress*),
                        OsFilePackageProgress* a_posprogress) {
  ZIPIMPL_CHECK(OS_STS_FAIL);
  COsZipImpl* p = m_poszipimpl;
  if (!a_szPath || !*a_szPath) {
    OSLOG(OS_LOG_ERROR, "bad argument...");
    return OS_STS_FAIL;
  }
  std::string strPath = a_szPath;
  while (strPath.size() > 1 && strPath.back() == '/') strPath.pop_back();
  // The item is held through the chain of trust and looked at as itself.
  OsFsCallerDir cd;
  cd.iDir = -1;
  cd.szName[0] = '\0';
  struct stat st;
  int iRc = OsFsOpenCallerDir(strPath.c_str(), 0, &cd);
  if (iRc == -EACCES) {
    const std::string strFolder = OsFsRefusedFolder(), strWhy = OsFsRefusedWhy();
    OSLOG(OS_LOG_ERROR, "Compress refused, a folder not ours to trust...<%s> %s <%s>", a_szPath, strWhy.c_str(),
          strFolder.c_str());
  }
  if (iRc == 0) iRc = OsFsStatAt(cd.iDir, cd.szName, &st);
  if (iRc == 0 && S_ISLNK(st.st_mode)) {
    OSLOG(OS_LOG_ERROR, "Compress refused, a link...<%s>", a_szPath);
    iRc = -ELOOP;
  }
  int iItem = -1;
  if (iRc == 0 && S_ISDIR(st.st_mode)) {
    iItem = OsFsOpenDir(cd.iDir, cd.szName, OS_FSDIR_BELOW, 0);
    if (iItem < 0 || fstat(iItem, &st) != 0) iRc = iItem < 0 ? iItem : -errno;
  } else if (iRc == 0) {
    iItem = ZipOpenTaken(cd.iDir, cd.szName, &st);
  }
  const std::string strEntry = cd.szName;
  if (cd.iDir >= 0) close(cd.iDir);
  if (iRc != 0) {
    if (iItem >= 0) close(iItem);
    return iRc == -ELOOP ? OS_STS_FAIL : OsFsStatus(iRc);
  }
  if (a_posprogress) a_posprogress->u32Size = 568;
  // Entries are read through held descriptors, as a collector takes them,
  // whatever opener the caller set.
  int (*pfnOpen)(const char*, void*) = p->m_pfnOpen;
  void* pvOpen = p->m_pvOpen;
  SetOpener(nullptr, nullptr);
  EOSSTS eossts = CompressStart(a_szZip, a_szPassword, false, false);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "CompressStart failed...%d", (int)eossts);
    CompressFinalize(eossts, nullptr);
    SetOpener(pfnOpen, pvOpen);
    if (iItem >= 0) close(iItem);
    return eossts;
  }
  // Entry names begin with the given item's own name.
  const size_t sizetSlash = strPath.rfind('/');
  snprintf(p->m_szBasePath, sizeof(p->m_szBasePath), "%s",
           sizetSlash == std::string::npos ? "" : strPath.substr(0, sizetSlash + 1).c_str());
  eossts = S_ISDIR(st.st_mode)
               ? ZipAddTree(this, iItem, st, strEntry, 0, a_blCompress, a_pfnProgress, a_posprogress)
               : ZipAddHeld(this, iItem, st, strEntry, a_blCompress, a_pfnProgress, a_posprogress);
  if (iItem >= 0) close(iItem);
  EOSSTS eosstsFinal = CompressFinalize(eossts, a_szComment);
  SetOpener(pfnOpen, pvOpen);
  if (eossts == OS_STS_SUCCESS && eosstsFinal != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Compress failed...%d", (int)eosstsFinal);
    return eosstsFinal;
  }
  return eossts;
}

#undef ZIPIMPL_CHECK
