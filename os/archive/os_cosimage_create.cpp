// Create (the choice of format), Close and SetMetadata.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "os_cosimage_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// The clock and the sleep of Close's wait for the output file; a test moves
// them (see the seam below) instead of waiting.
int64_t (*s_pfnNowMs)() = nullptr;
void (*s_pfnSleepMs)(int) = nullptr;

int64_t NowMs() {
  if (s_pfnNowMs) return s_pfnNowMs();
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int a_iMilliseconds) {
  if (s_pfnSleepMs)
    s_pfnSleepMs(a_iMilliseconds);
  else
    COsTime::Sleep(a_iMilliseconds);
}

constexpr int kTruncateRetryMs = 10;
constexpr int kTruncateLimitMs = 5000;

// Formats chosen by the extension of the name (compared in any case).
struct Extension {
  const char* szExtension;
  EOSIMAGEFILEFORMAT eosimagefileformat;
};
const Extension s_aextension[] = {
    {".tif", OS_IMAGEFILE_TIFF}, {".tiff", OS_IMAGEFILE_TIFF}, {".jpg", OS_IMAGEFILE_JFIF},
    {".jpeg", OS_IMAGEFILE_JFIF}, {".bmp", OS_IMAGEFILE_BMP},   {".dib", OS_IMAGEFILE_DIB},
    {".rawbmp", OS_IMAGEFILE_RAWBMP}, {".pdf", OS_IMAGEFILE_PDFRASTER},
};

// Formats chosen by the image's first bytes, and the extension they add.
struct ExtensionSignature {
  unsigned char au8Bytes[4];
  size_t sizetBytes;
  EOSIMAGEFILEFORMAT eosimagefileformat;
  const char* szExtension;
};
const ExtensionSignature s_asignature[] = {
    {{0xFF, 0xD8, 0xFF, 0xE0}, 4, OS_IMAGEFILE_JFIF, ".jpg"},
    {{'B', 'M'}, 2, OS_IMAGEFILE_BMP, ".bmp"},
    {{'I', 'I'}, 2, OS_IMAGEFILE_TIFF, ".tif"},
};

// The bitmap writers' two choices for formats 5 to 9.
struct BitmapFileLayout {
  bool blFileHeader;
  bool blFlip;
};
const BitmapFileLayout s_abitmapkind[] = {
    {true, true},    // 5 BMP
    {true, false},   // 6 BMP, rows in source order
    {false, true},   // 7 DIB
    {false, false},  // 8 raw DIB
    {false, false},  // 9 raw DIB by ".rawbmp"
};

// The folder of the name Create writes, held while it writes: a failed
// write removes only a partial file this call made there.
struct CreatedName {
  OsFsCallerDir dir;
  bool blExisted = false;
  explicit CreatedName(const char* a_szFilename) {
    dir.iDir = -1;
    struct stat st;
    blExisted = OsLogFolderOpenFileDir(a_szFilename, &dir) != 0 || OsFsStatAt(dir.iDir, dir.szName, &st) == 0;
  }
  ~CreatedName() {
    if (dir.iDir >= 0) close(dir.iDir);
  }
  CreatedName(const CreatedName&) = delete;
  CreatedName& operator=(const CreatedName&) = delete;
  // Removes what now has the name, when nothing had it before and it is no
  // folder (only while the name still names what was looked at).
  void RemoveIfMade(const char* a_szFilename) const {
    struct stat st;
    if (blExisted || OsFsStatAt(dir.iDir, dir.szName, &st) != 0 || S_ISDIR(st.st_mode)) return;
    OSLOG(OS_LOG_DEBUG, "removing the partial file...<%s>", a_szFilename);
    OsFsRemoveAt(dir.iDir, dir.szName, 0, &st);
  }
};

}  // namespace

// The tests' seam (declared in tests/support/os_cosimage_seam.h).
void OsImageSetTestClock(int64_t (*a_pfnNowMs)(), void (*a_pfnSleepMs)(int)) {
  s_pfnNowMs = a_pfnNowMs;
  s_pfnSleepMs = a_pfnSleepMs;
}

// Format 1: the extension of the name, else the first bytes of the image
// (whose extension is then appended to the name).
static EOSSTS ChooseFormat(COsImageImpl* a_pimpl, EOSIMAGEFILEFORMAT* a_peosimagefileformat) {
  const char* szName = a_pimpl->m_szFilename;
  for (const char* sz = szName; *sz; sz++)
    if (*sz == '/' || *sz == '\\') szName = sz + 1;
  if (const char* szDot = strrchr(szName, '.')) {
    for (const Extension& extension : s_aextension) {
      if (!strcasecmp(szDot, extension.szExtension)) {
        *a_peosimagefileformat = extension.eosimagefileformat;
        return OS_STS_SUCCESS;
      }
    }
  }

  // The block must hold the bytes looked at.
  void* pvSource = a_pimpl->OpenSource(0, 4);
  if (!pvSource) {
    OSLOG(OS_LOG_ASSERT, "failed to open input image file...");
    return OS_STS_FAIL;
  }
  unsigned char au8First[4];
  memcpy(au8First, pvSource, sizeof(au8First));
  COsImageImpl::ReleaseBlock(&pvSource);
  const ExtensionSignature* psignature = nullptr;
  for (const ExtensionSignature& signature : s_asignature)
    if (!memcmp(au8First, signature.au8Bytes, signature.sizetBytes)) {
      psignature = &signature;
      break;
    }
  if (!psignature) {
    OSLOG(OS_LOG_DEBUG, "unspecified image file format, assuming TIFF...");
    psignature = &s_asignature[2];
  }
  if (strlen(a_pimpl->m_szFilename) + strlen(psignature->szExtension) >= sizeof(a_pimpl->m_szFilename)) {
    OSLOG(OS_LOG_ASSERT, "a_szFilename is too long...<%s>", a_pimpl->m_szFilename);
    return OS_STS_FAIL;
  }
  COsString::SStrCat(a_pimpl->m_szFilename, sizeof(a_pimpl->m_szFilename), psignature->szExtension);
  *a_peosimagefileformat = psignature->eosimagefileformat;
  return OS_STS_SUCCESS;
}

EOSSTS COsImageImpl::Create(const char* a_szFilename, const char* a_szReportImage, bool a_blTemporary, bool a_blKeep,
                            EOSIMAGEFILEFORMAT a_eosimagefileformat, EOSIMAGEMULTIPAGE a_eosimagemultipage,
                            bool a_blPlainFile, bool a_blIcc, unsigned long a_ulDataOffset,
                            const char* a_szCertificate, const char* a_szCertificatePassword,
                            const char* a_szEncryption, bool a_blSignConfigured) {
  if (!a_szFilename) {
    OSLOG(OS_LOG_ASSERT, "a_szFilename is null...");
    return OS_STS_FAIL;
  }
  if (!a_szReportImage) {
    OSLOG(OS_LOG_ASSERT, "a_szReportImage is null...");
    return OS_STS_FAIL;
  }
  // A name cut short would write another file.
  if (strlen(a_szFilename) >= sizeof(m_szFilename)) {
    OSLOG(OS_LOG_ASSERT, "a_szFilename is too long...<%.64s>", a_szFilename);
    return OS_STS_FAIL;
  }
  COsString::SStrCpy(m_szFilename, sizeof(m_szFilename), a_szFilename);
  m_eosimagefileformat = OS_IMAGEFILE_UNDEFINED;
  if (ParseReportImage(a_szReportImage) != OS_STS_SUCCESS) return OS_STS_FAIL;

  EOSIMAGEFILEFORMAT eosimagefileformat = a_eosimagefileformat;
  if (eosimagefileformat == OS_IMAGEFILE_BYEXTENSION && ChooseFormat(this, &eosimagefileformat) != OS_STS_SUCCESS)
    return OS_STS_FAIL;
  m_eosimagefileformat = eosimagefileformat;

  // A failed write must not leave a partial file this call made; a file that
  // was there before (a page sequence being extended, an older image) stays.
  const CreatedName createdname(m_szFilename);
  EOSSTS eossts = OS_STS_FAIL;
  switch (eosimagefileformat) {
    case OS_IMAGEFILE_TIFF:
      eossts = CreateTiff(m_szFilename, a_blTemporary, a_blKeep, a_blPlainFile, a_blIcc, a_ulDataOffset);
      break;
    case OS_IMAGEFILE_MULTIPAGETIFF:
      eossts = CreateMultipageTiff(m_szFilename, a_eosimagemultipage, a_blTemporary, a_blKeep);
      break;
    case OS_IMAGEFILE_JFIF:
      eossts = CreateJfif(m_szFilename, a_blTemporary, a_blKeep, a_blPlainFile, a_ulDataOffset);
      break;
    case OS_IMAGEFILE_BMP:
    case OS_IMAGEFILE_BMPTOPDOWN:
    case OS_IMAGEFILE_DIB:
    case OS_IMAGEFILE_RAWDIB:
    case OS_IMAGEFILE_RAWBMP: {
      const BitmapFileLayout& bitmapkind = s_abitmapkind[eosimagefileformat - OS_IMAGEFILE_BMP];
      eossts = CreateBitmap(m_szFilename, bitmapkind.blFileHeader, bitmapkind.blFlip, a_blTemporary, a_blKeep,
                            a_blPlainFile);
      break;
    }
    case OS_IMAGEFILE_PDFRASTER:
      eossts = CreatePdfraster(m_szFilename, a_blTemporary, a_blKeep, a_blPlainFile, a_ulDataOffset, a_szCertificate,
                               a_szCertificatePassword, a_szEncryption, a_blSignConfigured);
      break;
    default:
      OSLOG(OS_LOG_ASSERT, "unrecognized a_eosimagefileformat...%d", (int)a_eosimagefileformat);
      return OS_STS_FAIL;
  }
  if (eossts != OS_STS_SUCCESS) createdname.RemoveIfMade(m_szFilename);
  return eossts;
}

// Cuts a kept multi-page file at the end of its last page, waiting while the
// file cannot be opened (another process may still hold it). The file is
// opened as itself, never through a link at its name.
static void TruncateAtEnd(const char* a_szFilename, uint32_t a_u32End) {
  const int64_t i64Start = NowMs();
  bool blWaited = false;
  int iFd;
  while ((iFd = COsImageImpl::OpenFile(a_szFilename, O_RDWR, OS_FSFILE_OWN)) < 0) {
    if (NowMs() - i64Start >= kTruncateLimitMs) {
      OSLOG(OS_LOG_ERROR, "COsImageImpl::Close: Failed to truncate file...");
      return;
    }
    SleepMs(kTruncateRetryMs);
    blWaited = true;
  }
  (void)!ftruncate(iFd, (off_t)a_u32End);
  close(iFd);
  if (blWaited)
    OSLOG(OS_LOG_MILESTONE, "COsImageImpl::Close: Had to wait to truncate file...%dms", (int)(NowMs() - i64Start));
}

void COsImageImpl::Close(bool a_blDeleteSource, bool a_blDeleteOutput, bool a_blOnlyCloseFile) {
  if (a_blOnlyCloseFile && m_blOutputFile) {
    CloseOutputFile();
    return;
  }
  ReleaseBlock(&m_pvKept);
  CloseOutputFile();
  if (a_blDeleteSource && m_szSource[0]) RemoveFile(m_szSource);
  if (a_blDeleteOutput && m_szFilename[0]) RemoveFile(m_szFilename);
  if (m_blKept && m_u32End && !a_blDeleteOutput) TruncateAtEnd(m_szFilename, m_u32End);

  m_blKept = false;
  m_u32Width = m_u32Height = m_u32ImageSize = m_u32Resolution = 0;
  m_u32PageStart = m_u32End = 0;
  m_eosimageformat = OS_IMAGEFORMAT_UNSET;
  m_eosimagecompression = OS_IMAGECOMPRESSION_UNSET;
  m_szSource[0] = 0;
  m_szFilename[0] = 0;
}

void COsImageImpl::SetMetadata(char* a_szMetadata) {
  OSMEMFREE(m_szMetadata);
  m_szMetadata = a_szMetadata;
}
