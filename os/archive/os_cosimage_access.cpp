// The header and data accessors and Save. They copy out of the kept view,
// moved over just the bytes asked for, and never past the end of the file,
// whatever the header's numbers say.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os_cosimage_impl.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// The most Save copies in one step.
constexpr unsigned long kSaveStep = 2097152;
// The bitmap file header Save puts in front of a DIB.
constexpr uint32_t kBmpFileHeader = 14;

}  // namespace

const unsigned char* COsImageImpl::KeptView(uint64_t a_u64Offset, uint64_t a_u64Bytes, uint64_t* a_pu64Bytes) {
  *a_pu64Bytes = 0;
  const uint64_t u64File = BlockSize(m_pvKept);
  if (!a_u64Bytes || a_u64Offset >= u64File) {
    OSLOG(OS_LOG_ASSERT, "read beyond end of file...<%s> %llu %llu", m_szFilename, (unsigned long long)a_u64Offset,
          (unsigned long long)u64File);
    return nullptr;
  }
  const uint64_t u64View = a_u64Bytes < u64File - a_u64Offset ? a_u64Bytes : u64File - a_u64Offset;
  void* pv = MoveView(&m_pvKept, a_u64Offset, u64View);
  if (!pv) return nullptr;
  *a_pu64Bytes = u64View;
  return static_cast<const unsigned char*>(pv);
}

EOSSTS COsImageImpl::GetHeaderData(void* a_pvHeader, unsigned long a_sizetHeader, unsigned long* a_pvTransferred) {
  if (!a_pvHeader && !a_sizetHeader && a_pvTransferred && m_pvKept) {
    *a_pvTransferred = m_u32HeaderLength;
    return OS_STS_SUCCESS;
  }
  if (!m_pvKept) {
    OSLOG(OS_LOG_ASSERT, "must Create/Open before GetHeaderData...");
    return OS_STS_FAIL;
  }
  if (!a_pvHeader) {
    OSLOG(OS_LOG_ASSERT, "a_pvHeader is NULL...");
    return OS_STS_FAIL;
  }
  if (!a_pvTransferred) {
    OSLOG(OS_LOG_ASSERT, "a_pvTransferred is NULL...");
    return OS_STS_FAIL;
  }
  if (a_sizetHeader < m_u32HeaderLength) {
    OSLOG(OS_LOG_ASSERT, "a_sizetHeader is too small...");
    *a_pvTransferred = m_u32HeaderLength;
    return OS_STS_NOMEMORY;
  }
  *a_pvTransferred = 0;
  if (!m_u32HeaderLength) return OS_STS_SUCCESS;
  // A header that claims more than the file holds is refused whole.
  uint64_t u64Bytes = 0;
  const unsigned char* pu8 = KeptView(m_u32PageStart, m_u32HeaderLength, &u64Bytes);
  if (!pu8 || u64Bytes < m_u32HeaderLength) {
    OSLOG(OS_LOG_ASSERT, "header goes beyond end of file...%u", (unsigned)m_u32HeaderLength);
    return OS_STS_FAIL;
  }
  memcpy(a_pvHeader, pu8, m_u32HeaderLength);
  *a_pvTransferred = m_u32HeaderLength;
  return OS_STS_SUCCESS;
}

EOSSTS COsImageImpl::GetImageData(void* a_pvData, unsigned long a_sizetOffset, unsigned long a_sizetBytes,
                                  unsigned long* a_pvTransferred) {
  if (!a_pvData && !a_sizetOffset && !a_sizetBytes && a_pvTransferred && m_pvKept) {
    *a_pvTransferred = m_u32ImageSize;
    return OS_STS_SUCCESS;
  }
  if (!m_pvKept) {
    OSLOG(OS_LOG_ASSERT, "must Create/Open before GetImageData...");
    return OS_STS_FAIL;
  }
  if (!a_pvData) {
    OSLOG(OS_LOG_ASSERT, "a_pvData is NULL...");
    return OS_STS_FAIL;
  }
  if (!a_pvTransferred) {
    OSLOG(OS_LOG_ASSERT, "a_pvTransferred is NULL...");
    return OS_STS_FAIL;
  }
  if (!a_sizetBytes) {
    OSLOG(OS_LOG_ASSERT, "a_sizetBytes is zero...");
    *a_pvTransferred = m_u32ImageSize;
    return OS_STS_NOMEMORY;
  }
  if (a_sizetOffset > m_u32ImageSize) {
    OSLOG(OS_LOG_ASSERT, "a_sizetOffset goes beyond end of image...");
    *a_pvTransferred = m_u32ImageSize;
    return OS_STS_NOMEMORY;
  }
  uint64_t u64Bytes = m_u32ImageSize - a_sizetOffset;
  if (a_sizetBytes < u64Bytes) u64Bytes = a_sizetBytes;
  // An image size that claims more than the file holds gives what is there.
  const uint64_t u64At = (uint64_t)m_u32PageStart + m_u32HeaderLength + a_sizetOffset;
  const uint64_t u64File = BlockSize(m_pvKept);
  const uint64_t u64There = u64At < u64File ? u64File - u64At : 0;
  if (u64Bytes > u64There) {
    OSLOG(OS_LOG_ASSERT, "image data goes beyond end of file...<%s> %llu %llu", m_szFilename,
          (unsigned long long)(u64At + u64Bytes), (unsigned long long)u64File);
    u64Bytes = u64There;
  }
  *a_pvTransferred = 0;
  if (!u64Bytes) return OS_STS_SUCCESS;
  uint64_t u64View = 0;
  const unsigned char* pu8 = KeptView(u64At, u64Bytes, &u64View);
  if (!pu8) return OS_STS_FAIL;
  memcpy(a_pvData, pu8, (size_t)u64View);
  *a_pvTransferred = (unsigned long)u64View;
  return OS_STS_SUCCESS;
}

// ---- Save ------------------------------------------------------------------------------

namespace {

// Writes all bytes or logs the failure.
bool WriteAllLogged(COsFsReplace* a_preplace, const void* a_pv, size_t a_sizetBytes) {
  const int iRc = a_preplace->Write(a_pv, a_sizetBytes);
  if (iRc == 0) return true;
  OSLOG(OS_LOG_ASSERT, "Failed to Write file...%d", (int)OsFsStatus(iRc));
  return false;
}

// Writes the image held, header and data (a DIB with a bitmap file header
// in front), through Save's buffer. Every step must bring what it asked for:
// an image the file does not hold whole is not saved.
bool WriteHeldImage(COsImageImpl* a_pimpl, COsFsReplace* a_preplace, bool a_blBmpHeader) {
  const uint32_t u32Header = a_pimpl->m_u32HeaderLength;
  const uint32_t u32Image = a_pimpl->m_u32ImageSize;
  if (a_blBmpHeader) {
    unsigned char au8[kBmpFileHeader] = {'B', 'M'};
    OsMemPutLe32(au8 + 2, u32Header + u32Image + kBmpFileHeader);
    OsMemPutLe32(au8 + 10, u32Header + kBmpFileHeader);
    if (!WriteAllLogged(a_preplace, au8, sizeof(au8))) return false;
  }
  // No larger than the larger of the two pieces: most images are far
  // smaller than a step, and a zero-filled step was most of a small Save.
  const unsigned long ulBuffer = std::min(kSaveStep, std::max<unsigned long>({1, u32Header, u32Image}));
  void* pvBuffer = OSMEMALLOC(ulBuffer, "COsImage::Save");
  if (!pvBuffer) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return false;
  }
  bool blDone = true;
  unsigned long ulDone = 0;
  if (u32Header) {
    if (a_pimpl->GetHeaderData(pvBuffer, ulBuffer, &ulDone) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Failed to get header data...");
      blDone = false;
    } else {
      blDone = WriteAllLogged(a_preplace, pvBuffer, ulDone);
    }
  }
  for (unsigned long ulOffset = 0; blDone && ulOffset < u32Image; ulOffset += ulDone) {
    const unsigned long ulWant = u32Image - ulOffset < ulBuffer ? u32Image - ulOffset : ulBuffer;
    if (a_pimpl->GetImageData(pvBuffer, ulOffset, ulWant, &ulDone) != OS_STS_SUCCESS || ulDone != ulWant) {
      OSLOG(OS_LOG_ERROR, "Failed to get image data...");
      blDone = false;
    } else {
      blDone = WriteAllLogged(a_preplace, pvBuffer, ulDone);
    }
  }
  OSMEMFREE(pvBuffer);
  return blDone;
}

}  // namespace

EOSSTS COsImageImpl::Save(const char* a_szFilename) {
  if (!a_szFilename || !*a_szFilename) {
    OSLOG(OS_LOG_ASSERT, "a_szFilename is null...");
    return OS_STS_FAIL;
  }
  bool blBmpHeader = false;
  switch (m_eosimagefileformat) {
    case OS_IMAGEFILE_TIFF:
    case OS_IMAGEFILE_JFIF:
    case OS_IMAGEFILE_BMP:
    case OS_IMAGEFILE_BMPTOPDOWN:
    case OS_IMAGEFILE_PDFRASTER:
      break;
    case OS_IMAGEFILE_DIB:
    case OS_IMAGEFILE_RAWDIB:
      blBmpHeader = true;
      break;
    default:
      OSLOG(OS_LOG_ASSERT, "Unsupported a_eosimagefileformat...%d", (int)m_eosimagefileformat);
      return OS_STS_FAIL;
  }
  if (!m_pvKept) {
    OSLOG(OS_LOG_ASSERT, "must Create/Open before Save...");
    return OS_STS_FAIL;
  }

  // The copy is written under a new name beside a_szFilename and renamed
  // over it whole, once on the disk. It takes the mode of the file it
  // replaces when that is the user's own regular file (a link at the name is
  // replaced, never followed), else that of any new file.
  OsFsCallerDir dir;
  int iRc = OsLogFolderOpenFileDir(a_szFilename, &dir);
  if (iRc < 0) {
    if (iRc == -EACCES) OsTrustLogRefusal("image folder not trusted", a_szFilename);
    OSLOG(OS_LOG_ASSERT, "Failed to Open file...%d", (int)OsFsStatus(iRc));
    return OS_STS_FAIL;
  }
  COsFsReplace replace(dir.iDir, dir.szName);
  close(dir.iDir);
  if ((iRc = replace.Error()) != 0) {
    OSLOG(OS_LOG_ASSERT, "Failed to Open file...%d", (int)OsFsStatus(iRc));
    return OS_STS_FAIL;
  }
  if (!WriteHeldImage(this, &replace, blBmpHeader)) return OS_STS_FAIL;
  if ((iRc = replace.Commit()) != 0) {
    OSLOG(OS_LOG_ASSERT, "Failed to Move file...%d <%s>", (int)OsFsStatus(iRc), a_szFilename);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}
