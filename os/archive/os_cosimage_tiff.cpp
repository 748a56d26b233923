// The TIFF and multi-page TIFF writers and their header templates. A page is
// one IFD, its value data and the image bytes as one strip; the bytes are
// copied as they are, in chunk-size steps, never decoded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile_fd.h"
#include "os_cosimage_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

enum ETiffType : uint16_t {
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kUndefined = 7,
};

// What the writer puts into an entry's value field.
enum EField : uint8_t {
  kFixed,         // the template's value
  kOffset,        // an offset into the page's value data (relocated with the page)
  kSubfileType,   // 0; 2 on the pages of a multi-page file
  kWidth,
  kHeight,
  kImageSize,
  kStripOffset,   // the header length (relocated with the page)
  kCompression,   // uncompressed 1, Group 4 4
  kPhotometric,   // bitonal: uncompressed 1, Group 4 0
  kT4T6Tag,       // the tag number itself: T4Options, or T6Options for Group 4
  kProfileSize,   // the ICC profile entry: the profile size as its count, its offset relocated
};

struct TiffEntry {
  uint16_t u16Tag;
  uint16_t u16Type;
  uint32_t u32Count;
  uint32_t u32Value;
  EField efield;
};

constexpr int kMaxEntries = 17;
constexpr uint32_t kMaxHeader = 264;  // the longest template, profile bytes aside
constexpr uint32_t kFirstIfd = 8;

// One header template: the pixel type and compressions it serves, whether it
// carries an ICC profile (-1: not a question for it), the JPEG version (0 any),
// its entries and its length (the profile bytes come on top).
struct TiffTemplate {
  EOSIMAGEFORMAT eosimageformat;
  unsigned uCompressions;  // bit per EOSIMAGECOMPRESSION value
  int iIcc;
  int iVersion;
  uint32_t u32HeaderLength;
  int iEntries;
  TiffEntry aentry[kMaxEntries];
};

constexpr unsigned Bit(EOSIMAGECOMPRESSION a_eos) { return 1u << a_eos; }
constexpr uint32_t TwoShorts(uint16_t a_u16First, uint16_t a_u16Second) {
  return (uint32_t)a_u16First | ((uint32_t)a_u16Second << 16);
}

// The entries from NewSubfileType to ResolutionUnit shared by the gray and
// colour templates.
#define TIFF_HEAD(bpscount, bpsvalue, bpsfield, compression, compressionfield, photometric, samples, x, y) \
  {254, kLong, 1, 0, kSubfileType}, {255, kShort, 1, 1, kFixed}, {256, kLong, 1, 0, kWidth},               \
      {257, kLong, 1, 0, kHeight}, {258, kShort, bpscount, bpsvalue, bpsfield},                            \
      {259, kShort, 1, compression, compressionfield}, {262, kShort, 1, photometric, kFixed},              \
      {273, kLong, 1, 0, kStripOffset}, {277, kShort, 1, samples, kFixed}, {278, kLong, 1, 0, kHeight},    \
      {279, kLong, 1, 0, kImageSize}, {282, kRational, 1, x, kOffset}, {283, kRational, 1, y, kOffset},    \
      {296, kShort, 1, 2, kFixed}
#define TIFF_GRAY(compression, compressionfield, x, y) \
  TIFF_HEAD(1, 8, kFixed, compression, compressionfield, 1, 1, x, y)
#define TIFF_COLOR(bps, compression, compressionfield, photometric, x, y) \
  TIFF_HEAD(3, bps, kOffset, compression, compressionfield, photometric, 3, x, y)

const TiffTemplate s_atifftemplate[] = {
    {OS_IMAGEFORMAT_BITONAL, Bit(OS_IMAGECOMPRESSION_NONE) | Bit(OS_IMAGECOMPRESSION_GROUP4), -1, 0, 222, 16,
     {{254, kLong, 1, 0, kSubfileType}, {255, kShort, 1, 1, kFixed}, {256, kLong, 1, 0, kWidth},
      {257, kLong, 1, 0, kHeight}, {258, kShort, 1, 1, kFixed}, {259, kShort, 1, 1, kCompression},
      {262, kShort, 1, 1, kPhotometric}, {266, kShort, 1, 1, kFixed}, {273, kLong, 1, 0, kStripOffset},
      {277, kShort, 1, 1, kFixed}, {278, kLong, 1, 0, kHeight}, {279, kLong, 1, 0, kImageSize},
      {282, kRational, 1, 206, kOffset}, {283, kRational, 1, 214, kOffset}, {292, kLong, 1, 0, kT4T6Tag},
      {296, kShort, 1, 2, kFixed}}},
    {OS_IMAGEFORMAT_GRAY, Bit(OS_IMAGECOMPRESSION_NONE), 0, 0, 198, 14, {TIFF_GRAY(1, kCompression, 182, 190)}},
    {OS_IMAGEFORMAT_GRAY, Bit(OS_IMAGECOMPRESSION_NONE), 1, 0, 210, 15,
     {TIFF_GRAY(1, kCompression, 194, 202), {34675, kUndefined, 0, 210, kProfileSize}}},
    {OS_IMAGEFORMAT_GRAY, Bit(OS_IMAGECOMPRESSION_JPEG), -1, 6, 222, 16,
     {TIFF_GRAY(6, kFixed, 206, 214), {512, kShort, 1, 1, kFixed}, {530, kShort, 2, TwoShorts(1, 1), kFixed}}},
    {OS_IMAGEFORMAT_GRAY, Bit(OS_IMAGECOMPRESSION_JPEG), -1, 7, 210, 15,
     {TIFF_GRAY(7, kFixed, 194, 202), {530, kShort, 2, TwoShorts(1, 1), kFixed}}},
    {OS_IMAGEFORMAT_COLOR, Bit(OS_IMAGECOMPRESSION_NONE), 0, 0, 204, 14,
     {TIFF_COLOR(182, 1, kCompression, 2, 188, 196)}},
    {OS_IMAGEFORMAT_COLOR, Bit(OS_IMAGECOMPRESSION_NONE), 1, 0, 216, 15,
     {TIFF_COLOR(194, 1, kCompression, 2, 200, 208), {34675, kUndefined, 0, 216, kProfileSize}}},
    {OS_IMAGEFORMAT_COLOR, Bit(OS_IMAGECOMPRESSION_JPEG), -1, 6, 264, 17,
     {TIFF_COLOR(218, 6, kFixed, 6, 224, 232), {512, kShort, 1, 1, kFixed},
      {530, kShort, 2, TwoShorts(2, 2), kFixed}, {532, kLong, 6, 240, kOffset}}},
    {OS_IMAGEFORMAT_COLOR, Bit(OS_IMAGECOMPRESSION_JPEG), -1, 7, 252, 16,
     {TIFF_COLOR(206, 7, kFixed, 6, 212, 220), {530, kShort, 2, TwoShorts(2, 2), kFixed},
      {532, kLong, 6, 228, kOffset}}},
};

#undef TIFF_COLOR
#undef TIFF_GRAY
#undef TIFF_HEAD

const uint32_t s_au32ReferenceBlackWhite[6] = {15, 235, 128, 240, 128, 240};

// The values of one page that go into its header.
struct TiffPage {
  uint32_t u32Width;
  uint32_t u32Height;
  uint32_t u32ImageSize;
  uint32_t u32Resolution;
  EOSIMAGECOMPRESSION eosimagecompression;
  uint32_t u32SubfileType;
  uint32_t u32Base;           // added to every offset: 0, or page start - 8 on a later page
  uint32_t u32HeaderLength;   // the template's, profile included
  uint32_t u32NextIfd;
  uint32_t u32ProfileSize;
};

void Put16(uint8_t* a_pu8, uint32_t a_u32) {
  a_pu8[0] = (uint8_t)a_u32;
  a_pu8[1] = (uint8_t)(a_u32 >> 8);
}
void Put32(uint8_t* a_pu8, uint32_t a_u32) {
  Put16(a_pu8, a_u32);
  Put16(a_pu8 + 2, a_u32 >> 16);
}

uint32_t FieldValue(const TiffEntry& a_entry, const TiffPage& a_page) {
  const bool blGroup4 = a_page.eosimagecompression == OS_IMAGECOMPRESSION_GROUP4;
  switch (a_entry.efield) {
    case kOffset:
    case kProfileSize:  // its value is the offset of the profile bytes
      return a_page.u32Base + a_entry.u32Value;
    case kSubfileType:
      return a_page.u32SubfileType;
    case kWidth:
      return a_page.u32Width;
    case kHeight:
      return a_page.u32Height;
    case kImageSize:
      return a_page.u32ImageSize;
    case kStripOffset:
      return a_page.u32Base + a_page.u32HeaderLength;
    case kCompression:
      return blGroup4 ? 4 : 1;
    case kPhotometric:
      return blGroup4 ? 0 : 1;
    default:
      return a_entry.u32Value;
  }
}

// Writes the template's bytes for one page, as they lie from the start of a
// single-page file: file header, IFD, next-IFD word, value data (the profile
// bytes aside). a_pu8 holds kMaxHeader bytes.
void RenderHeader(const TiffTemplate& a_template, const TiffPage& a_page, uint8_t* a_pu8) {
  memset(a_pu8, 0, kMaxHeader);
  a_pu8[0] = 'I';
  a_pu8[1] = 'I';
  Put16(a_pu8 + 2, 42);
  Put32(a_pu8 + 4, kFirstIfd);
  Put16(a_pu8 + kFirstIfd, (uint32_t)a_template.iEntries);
  uint8_t* pu8Entry = a_pu8 + kFirstIfd + 2;
  for (int ii = 0; ii < a_template.iEntries; ii++, pu8Entry += 12) {
    const TiffEntry& entry = a_template.aentry[ii];
    const bool blGroup4 = a_page.eosimagecompression == OS_IMAGECOMPRESSION_GROUP4;
    Put16(pu8Entry, entry.efield == kT4T6Tag ? (blGroup4 ? 293u : 292u) : entry.u16Tag);
    Put16(pu8Entry + 2, entry.u16Type);
    Put32(pu8Entry + 4, entry.efield == kProfileSize ? a_page.u32ProfileSize : entry.u32Count);
    Put32(pu8Entry + 8, FieldValue(entry, a_page));
    // The value data each offset entry points at, at its template position.
    if (entry.efield != kOffset) continue;
    uint8_t* pu8Data = a_pu8 + entry.u32Value;
    switch (entry.u16Tag) {
      case 258:
        for (int jj = 0; jj < 3; jj++) Put16(pu8Data + 2 * jj, 8);
        break;
      case 282:
      case 283:
        Put32(pu8Data, a_page.u32Resolution);
        Put32(pu8Data + 4, 1);
        break;
      case 532:
        for (int jj = 0; jj < 6; jj++) Put32(pu8Data + 4 * jj, s_au32ReferenceBlackWhite[jj]);
        break;
      default:
        break;
    }
  }
  Put32(pu8Entry, a_page.u32NextIfd);
}

// The profile's position in the header (0 for a template without one).
uint32_t ProfileOffset(const TiffTemplate& a_template) {
  for (int ii = 0; ii < a_template.iEntries; ii++)
    if (a_template.aentry[ii].efield == kProfileSize) return a_template.aentry[ii].u32Value;
  return 0;
}

// The fixed part of a template: up to the profile bytes, or all of it.
uint32_t FixedLength(const TiffTemplate& a_template) {
  const uint32_t u32Profile = ProfileOffset(a_template);
  return u32Profile ? u32Profile : a_template.u32HeaderLength;
}

// Writes the page's header into a_pu8, which lies at file offset
// a_page.u32Base: on a later page (a_u32Skip 8) the file header is not
// repeated and the IFD starts at the page start. The profile follows the
// rationals, zero-padded to a multiple of 4.
void WriteTiffHeader(const TiffTemplate& a_template, const TiffPage& a_page, const void* a_pvProfile,
                     uint32_t a_u32Skip, uint8_t* a_pu8) {
  uint8_t au8Header[kMaxHeader];
  RenderHeader(a_template, a_page, au8Header);
  const uint32_t u32Fixed = FixedLength(a_template);
  memcpy(a_pu8 + a_u32Skip, au8Header + a_u32Skip, u32Fixed - a_u32Skip);
  if (!a_page.u32ProfileSize) return;
  memcpy(a_pu8 + u32Fixed, a_pvProfile, a_page.u32ProfileSize);
  memset(a_pu8 + u32Fixed + a_page.u32ProfileSize, 0, a_page.u32HeaderLength - u32Fixed - a_page.u32ProfileSize);
}

// ForceTiffVersion: 6 writes JPEG as version 6 (with JPEGProc), else 7.
int TiffVersion() {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_TIFFVERSION) : nullptr;
  return sz && atoi(sz) == 6 ? 6 : 7;
}

// The template for the image, or null (logged) when TIFF cannot carry it.
const TiffTemplate* ChooseTemplate(EOSIMAGEFORMAT a_eosimageformat, EOSIMAGECOMPRESSION a_eosimagecompression,
                                   bool a_blProfile) {
  if (a_eosimageformat < OS_IMAGEFORMAT_BITONAL || a_eosimageformat > OS_IMAGEFORMAT_COLOR) {
    OSLOG(OS_LOG_ASSERT, "unrecognized m_eosimageformat...%d", (int)a_eosimageformat);
    return nullptr;
  }
  const int iVersion = a_eosimagecompression == OS_IMAGECOMPRESSION_JPEG ? TiffVersion() : 0;
  for (const TiffTemplate& tifftemplate : s_atifftemplate) {
    if (tifftemplate.eosimageformat != a_eosimageformat) continue;
    if (a_eosimagecompression < OS_IMAGECOMPRESSION_NONE || a_eosimagecompression > OS_IMAGECOMPRESSION_JPEG ||
        !(tifftemplate.uCompressions & Bit(a_eosimagecompression)))
      continue;
    if (tifftemplate.iIcc >= 0 && tifftemplate.iIcc != (a_blProfile ? 1 : 0)) continue;
    if (tifftemplate.iVersion && tifftemplate.iVersion != iVersion) continue;
    return &tifftemplate;
  }
  OSLOG(OS_LOG_ASSERT, "Unrecognized pod.m_eosimagecompression...%d", (int)a_eosimagecompression);
  return nullptr;
}

// Sets the file's length (an older file's rest is dropped).
EOSSTS CutFile(const char* a_szFilename, uint64_t a_u64Length) {
  const int iFd = COsImageImpl::OpenFile(a_szFilename, O_RDWR, OS_FSFILE_OWN);
  if (iFd < 0) return OsFsStatus(iFd);
  const EOSSTS eossts = ftruncate(iFd, (off_t)a_u64Length) == 0 ? OS_STS_SUCCESS : OS_STS_FAIL;
  close(iFd);
  return eossts;
}

}  // namespace

// Every value a TIFF page needs must be there.
static bool DescriptionComplete(const COsImageImpl* a_pimpl) {
  if (a_pimpl->m_u32Width && a_pimpl->m_u32Height && a_pimpl->m_u32ImageSize && a_pimpl->m_u32Resolution &&
      a_pimpl->m_eosimageformat && a_pimpl->m_eosimagecompression && a_pimpl->m_szSource[0])
    return true;
  OSLOG(OS_LOG_ASSERT, "Parse data has a problem, something is missing from <reportimage>...");
  return false;
}

// The page values of the description.
static TiffPage PageOf(const COsImageImpl* a_pimpl, const TiffTemplate& a_template, uint32_t a_u32ProfileSize) {
  TiffPage page = {};
  page.u32Width = a_pimpl->m_u32Width;
  page.u32Height = a_pimpl->m_u32Height;
  page.u32ImageSize = a_pimpl->m_u32ImageSize;
  page.u32Resolution = a_pimpl->m_u32Resolution;
  page.eosimagecompression = a_pimpl->m_eosimagecompression;
  page.u32ProfileSize = a_u32ProfileSize;
  // The strip after a profile starts at the next multiple of 4.
  page.u32HeaderLength = a_u32ProfileSize ? (a_template.u32HeaderLength + a_u32ProfileSize + 3) / 4 * 4
                                          : a_template.u32HeaderLength;
  return page;
}

// The single-page header and image into a mapped output block.
static EOSSTS WriteTiffMapped(COsImageImpl* a_pimpl, const char* a_szFilename, const TiffTemplate& a_template,
                              const TiffPage& a_page, const void* a_pvProfile, void** a_ppvSource,
                              unsigned long a_ulDataOffset, bool a_blTemporary, bool a_blKeep) {
  void* pvOutput = g_posmem->SharedAlloc(
      a_blTemporary ? OS_SHAREDALLOC_CREATETEMPORARY : OS_SHAREDALLOC_CREATE, a_szFilename,
      (unsigned long)a_page.u32HeaderLength + a_page.u32ImageSize, 0, (unsigned long)a_page.u32ProfileSize + 2048,
      OS_SHAREDLOCK_NONE, a_blKeep ? 0 : OS_SHAREDFLAG_TRUNCATE, __FILE__, __LINE__, nullptr);
  if (!pvOutput) {
    OSLOG(OS_LOG_ASSERT, "OsMemSharedAlloc failed...");
    return OS_STS_FAIL;
  }
  WriteTiffHeader(a_template, a_page, a_pvProfile, 0, (uint8_t*)pvOutput);
  if (a_pimpl->CopyToBlock(a_ppvSource, a_ulDataOffset, &pvOutput, a_page.u32HeaderLength, a_page.u32ImageSize) !=
          OS_STS_SUCCESS ||
      (a_blKeep && !COsImageImpl::MoveView(&pvOutput, 0, 2048))) {
    COsImageImpl::ReleaseBlock(&pvOutput);
    return OS_STS_FAIL;
  }
  COsImageImpl::ReleaseBlock(&a_pimpl->m_pvKept);
  a_pimpl->m_blKept = a_blKeep;
  if (a_blKeep)
    a_pimpl->m_pvKept = pvOutput;
  else
    COsImageImpl::ReleaseBlock(&pvOutput);
  return OS_STS_SUCCESS;
}

// The single-page header and image written through a plain file, opened as
// itself (a link at the name is refused, never written through).
static EOSSTS WriteTiffPlain(COsImageImpl* a_pimpl, const char* a_szFilename, const TiffTemplate& a_template,
                             const TiffPage& a_page, const void* a_pvProfile, void** a_ppvSource,
                             unsigned long a_ulDataOffset) {
  const int iFd = COsImageImpl::OpenFile(a_szFilename, O_RDWR, OS_FSFILE_CREATE | OS_FSFILE_OWN);
  if (iFd < 0) {
    OSLOG(OS_LOG_ASSERT, "Open failed...<%s>", a_szFilename);
    return OS_STS_FAIL;
  }
  EOSSTS eossts = OS_STS_FAIL;
  uint8_t* pu8Header = (uint8_t*)OSMEMALLOC((size_t)a_page.u32ProfileSize + 8192, "tiffheader");
  if (!pu8Header) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
  } else {
    WriteTiffHeader(a_template, a_page, a_pvProfile, 0, pu8Header);
    if (!OsFileWriteFully(iFd, pu8Header, a_page.u32HeaderLength))
      OSLOG(OS_LOG_ASSERT, "Write header failed...");
    else
      eossts = a_pimpl->CopyToFile(a_ppvSource, a_ulDataOffset, iFd, a_page.u32ImageSize);
    OSMEMFREE(pu8Header);
  }
  // Nothing of an older, longer file may follow the strip.
  if (eossts == OS_STS_SUCCESS &&
      ftruncate(iFd, (off_t)a_page.u32HeaderLength + (off_t)a_page.u32ImageSize) != 0) {
    OSLOG(OS_LOG_ASSERT, "Write image failed...");
    eossts = OS_STS_FAIL;
  }
  close(iFd);
  // Nothing is kept of a plain file.
  COsImageImpl::ReleaseBlock(&a_pimpl->m_pvKept);
  a_pimpl->m_blKept = false;
  return eossts;
}

EOSSTS COsImageImpl::CreateTiff(const char* a_szFilename, bool a_blTemporary, bool a_blKeep, bool a_blPlainFile,
                                bool a_blIcc, unsigned long a_ulDataOffset) {
  if (!DescriptionComplete(this)) return OS_STS_FAIL;
  if (a_blPlainFile && (a_blTemporary || a_blKeep)) {
    OSLOG(OS_LOG_ASSERT, "Flag error...");
    return OS_STS_FAIL;
  }
  m_u32PageStart = 0;

  void* pvProfile = nullptr;
  uint64_t u64Profile = 0;
  if (a_blIcc && m_szIccProfile[0]) {
    pvProfile = g_posmem->SharedAlloc(OS_SHAREDALLOC_OPEN, m_szIccProfile, 0, 0, OS_SHAREDVIEW_TOEND,
                                      OS_SHAREDLOCK_NONE, OS_SHAREDFLAG_READONLY, __FILE__, __LINE__, nullptr);
    if (!pvProfile) {
      OSLOG(OS_LOG_ASSERT, "icc profile not found...<%s>", m_szIccProfile);
      return OS_STS_FAIL;
    }
    u64Profile = BlockSize(pvProfile);
  }
  const TiffTemplate* ptemplate = ChooseTemplate(m_eosimageformat, m_eosimagecompression, pvProfile != nullptr);
  // TIFF offsets are 32 bits: header, profile and strip must end below 4 GiB.
  if (ptemplate &&
      (uint64_t)ptemplate->u32HeaderLength + u64Profile + 3 + m_u32ImageSize > (uint64_t)UINT32_MAX) {
    OSLOG(OS_LOG_ASSERT, "image too large for a TIFF file...%llu", (unsigned long long)u64Profile);
    ptemplate = nullptr;
  }
  if (!ptemplate) {
    ReleaseBlock(&pvProfile);
    return OS_STS_FAIL;
  }
  const uint32_t u32Profile = ProfileOffset(*ptemplate) ? (uint32_t)u64Profile : 0;
  TiffPage page = PageOf(this, *ptemplate, u32Profile);

  EOSSTS eossts = OS_STS_FAIL;
  void* pvSource = OpenSource(a_ulDataOffset, m_u32ImageSize);
  if (pvSource) {
    m_u32HeaderLength = page.u32HeaderLength;
    eossts = a_blPlainFile ? WriteTiffPlain(this, a_szFilename, *ptemplate, page, pvProfile, &pvSource, a_ulDataOffset)
                           : WriteTiffMapped(this, a_szFilename, *ptemplate, page, pvProfile, &pvSource,
                                             a_ulDataOffset, a_blTemporary, a_blKeep);
  }
  ReleaseBlock(&pvSource);
  ReleaseBlock(&pvProfile);
  return eossts;
}

// Where the next page of the file begins: at the end of this object's last
// page, else (a further page for a file written before) at the file's end.
// False (logged) when there is no file to add to.
static bool PlaceLaterPage(const COsImageImpl* a_pimpl, const char* a_szFilename, uint64_t* a_pu64PageStart) {
  if (a_pimpl->m_u32End) {
    *a_pu64PageStart = a_pimpl->m_u32End;
    return true;
  }
  // Shorter than a file header, it is no TIFF file to add to (nor is a
  // link: the file is looked at and opened as itself).
  struct stat st;
  OsFsCallerDir dir;
  const bool blFile = OsLogFolderOpenFileDir(a_szFilename, &dir) == 0 && OsFsStatAt(dir.iDir, dir.szName, &st) == 0;
  if (dir.iDir >= 0) close(dir.iDir);
  if (!blFile || !S_ISREG(st.st_mode) || st.st_size < (off_t)kFirstIfd) {
    OSLOG(OS_LOG_ASSERT, "OsMemSharedAlloc failed...");
    return false;
  }
  *a_pu64PageStart = (uint64_t)st.st_size;
  return true;
}

EOSSTS COsImageImpl::CreateMultipageTiff(const char* a_szFilename, EOSIMAGEMULTIPAGE a_eosimagemultipage,
                                         bool a_blTemporary, bool a_blKeep) {
  if (!DescriptionComplete(this)) return OS_STS_FAIL;
  const TiffTemplate* ptemplate = ChooseTemplate(m_eosimageformat, m_eosimagecompression, false);
  if (!ptemplate) return OS_STS_FAIL;
  // Refused before anything is written.
  if (a_eosimagemultipage < OS_IMAGEPAGE_FIRST || a_eosimagemultipage > OS_IMAGEPAGE_LAST) {
    OSLOG(OS_LOG_ASSERT, "Unrecognized a_eosimagemultipage...%d", (int)a_eosimagemultipage);
    return OS_STS_FAIL;
  }
  const bool blFirst =
      a_eosimagemultipage == OS_IMAGEPAGE_FIRST || (a_eosimagemultipage == OS_IMAGEPAGE_LAST && !m_u32End);
  uint64_t u64PageStart = 0;
  if (!blFirst && !PlaceLaterPage(this, a_szFilename, &u64PageStart)) return OS_STS_FAIL;
  // A later page does not repeat the file header.
  const uint32_t u32Skip = blFirst ? 0 : kFirstIfd;
  const uint64_t u64HeaderLength = ptemplate->u32HeaderLength - u32Skip;
  const uint64_t u64End = u64PageStart + u64HeaderLength + m_u32ImageSize;
  if (u64End > (uint64_t)UINT32_MAX) {
    OSLOG(OS_LOG_ASSERT, "image too large for a TIFF file...%llu", (unsigned long long)u64End);
    return OS_STS_FAIL;
  }

  void* pvSource = OpenSource(0, m_u32ImageSize);
  if (!pvSource) return OS_STS_FAIL;
  // The output: a new file for a first page; else the file extended, with a
  // view from 8 bytes before the page (the IFD's template offset 8).
  void* pvOutput =
      blFirst ? g_posmem->SharedAlloc(a_blTemporary ? OS_SHAREDALLOC_CREATETEMPORARY : OS_SHAREDALLOC_CREATE,
                                      a_szFilename, (unsigned long)u64End, 0, 2048, OS_SHAREDLOCK_NONE, 0, __FILE__,
                                      __LINE__, nullptr)
              : g_posmem->SharedAlloc(OS_SHAREDALLOC_OPEN, a_szFilename, (unsigned long)u64End,
                                      (unsigned long)(u64PageStart - kFirstIfd), 2048, OS_SHAREDLOCK_NONE,
                                      OS_SHAREDFLAG_SETSIZE, __FILE__, __LINE__, nullptr);
  if (!pvOutput) {
    OSLOG(OS_LOG_ASSERT, "OsMemSharedAlloc failed...");
    ReleaseBlock(&pvSource);
    return OS_STS_FAIL;
  }
  ReleaseBlock(&m_pvKept);

  // Every offset of a later page points into its own value data: the
  // template's offsets moved by the page start less the file header.
  TiffPage page = PageOf(this, *ptemplate, 0);
  page.u32SubfileType = 2;
  page.u32Base = blFirst ? 0 : (uint32_t)(u64PageStart - kFirstIfd);
  page.u32NextIfd = a_eosimagemultipage == OS_IMAGEPAGE_LAST ? 0 : (uint32_t)u64End;
  WriteTiffHeader(*ptemplate, page, nullptr, u32Skip, (uint8_t*)pvOutput);
  EOSSTS eossts = CopyToBlock(&pvSource, 0, &pvOutput, u64PageStart + u64HeaderLength, m_u32ImageSize);
  if (eossts == OS_STS_SUCCESS && a_blKeep && !MoveView(&pvOutput, u64PageStart, 2048)) eossts = OS_STS_FAIL;
  ReleaseBlock(&pvSource);
  if (eossts != OS_STS_SUCCESS) {
    ReleaseBlock(&pvOutput);
    // A page that failed is taken off the file it was added to.
    if (!blFirst) CutFile(a_szFilename, u64PageStart);
    return OS_STS_FAIL;
  }

  m_u32HeaderLength = (uint32_t)u64HeaderLength;
  m_u32PageStart = (uint32_t)u64PageStart;
  m_u32End = (uint32_t)u64End;
  m_blKept = a_blKeep;
  if (a_blKeep) {
    m_pvKept = pvOutput;
    return OS_STS_SUCCESS;
  }
  ReleaseBlock(&pvOutput);
  if (CutFile(a_szFilename, m_u32End) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Failed to open file...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}
