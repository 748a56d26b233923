// The header parsers of the reader. They read what this system's writers
// write, at fixed positions, from one small view of the file; every position
// is checked against what the file holds there, so a short or lying file
// fails instead of being read past its end.
#include <cstdlib>
#include <cstring>

#include "os_cosimage_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_cosxml.h"

namespace {

// The bytes of one view and how many of them the file holds.
struct Window {
  const unsigned char* pu8;
  uint64_t u64Bytes;

  bool Holds(uint64_t a_u64At, uint64_t a_u64Count) const {
    return a_u64At <= u64Bytes && a_u64Count <= u64Bytes - a_u64At;
  }
  bool Le32(uint64_t a_u64At, uint32_t* a_pu32) const {
    if (!Holds(a_u64At, 4)) return false;
    *a_pu32 = OsMemGetLe32(pu8 + a_u64At);
    return true;
  }
  bool Be16(uint64_t a_u64At, uint32_t* a_pu32) const {
    if (!Holds(a_u64At, 2)) return false;
    *a_pu32 = ((uint32_t)pu8[a_u64At] << 8) | pu8[a_u64At + 1];
    return true;
  }
};

// The header fields a parser found, handed over only when all were read.
struct Header {
  uint32_t u32Width;
  uint32_t u32Height;
  uint32_t u32ImageSize;
  uint32_t u32Resolution;
  uint32_t u32HeaderLength;
  EOSIMAGEFORMAT eosimageformat;
  EOSIMAGECOMPRESSION eosimagecompression;
};

// The TIFF positions of one template family (bitonal, or gray and colour).
struct TiffLayout {
  uint32_t u32HeaderLength;  // where the strip offset is stored
  uint32_t u32ImageSize;     // where the strip byte count is stored
  uint32_t u32Resolution;    // where the offset of the X rational is stored
};
const TiffLayout kTiffBitonal = {114, 150, 162};
const TiffLayout kTiffGrayColor = {102, 138, 150};

// The views the parsers read.
constexpr uint64_t kTiffView = 2048;
constexpr uint64_t kJfifView = 16392;
constexpr uint64_t kPdfView = 4096;
constexpr uint64_t kBmpView = 2048;

void LogShort(const char* a_szFilename, uint64_t a_u64Bytes) {
  OSLOG(OS_LOG_ASSERT, "header goes beyond end of file...<%s> %llu", a_szFilename, (unsigned long long)a_u64Bytes);
}

// A text value of the PDF/raster metadata, each read into its own bounded
// buffer: a value longer than 63 characters reads as empty.
void MetadataValue(const char* a_szMetadata, const char* a_szStart, const char* a_szEnd, char* a_szValue,
                   unsigned long a_ulValue) {
  a_szValue[0] = '\0';
  COsXml::GetContent(a_szMetadata, a_szStart, a_szEnd, a_szValue, a_ulValue, false, false);
}

// A value of a name table (compared whole), else 0.
struct NamedValue {
  const char* szName;
  int iValue;
};
const NamedValue kPdfCompressions[] = {{"none", OS_IMAGECOMPRESSION_NONE},
                                       {"group4", OS_IMAGECOMPRESSION_GROUP4},
                                       {"jpeg", OS_IMAGECOMPRESSION_JPEG}};
const NamedValue kPdfPixelFormats[] = {
    {"bw1", OS_IMAGEFORMAT_BITONAL}, {"gray8", OS_IMAGEFORMAT_GRAY}, {"rgb24", OS_IMAGEFORMAT_COLOR}};

template <size_t N>
int ValueOf(const NamedValue (&a_atable)[N], const char* a_szName) {
  for (const NamedValue& named : a_atable)
    if (strcmp(named.szName, a_szName) == 0) return named.iValue;
  return 0;
}

// Hands a complete header over to the description.
void Commit(COsImageImpl* a_pimpl, const Header& a_header) {
  a_pimpl->m_u32Width = a_header.u32Width;
  a_pimpl->m_u32Height = a_header.u32Height;
  a_pimpl->m_u32ImageSize = a_header.u32ImageSize;
  a_pimpl->m_u32Resolution = a_header.u32Resolution;
  a_pimpl->m_u32HeaderLength = a_header.u32HeaderLength;
  a_pimpl->m_eosimageformat = a_header.eosimageformat;
  a_pimpl->m_eosimagecompression = a_header.eosimagecompression;
}

}  // namespace

// ---- TIFF ------------------------------------------------------------------------------

EOSSTS COsImageImpl::ParseTiffHeader() {
  Window w = {nullptr, 0};
  w.pu8 = KeptView(0, kTiffView, &w.u64Bytes);
  if (!w.pu8) return OS_STS_FAIL;
  Header header;
  memset(&header, 0, sizeof(header));
  uint32_t u32Count = 0, u32Bits = 0, u32Compression = 0;
  if (!w.Le32(42, &header.u32Width) || !w.Le32(54, &header.u32Height) || !w.Le32(62, &u32Count) ||
      !w.Le32(66, &u32Bits) || !w.Le32(78, &u32Compression)) {
    LogShort(m_szFilename, w.u64Bytes);
    return OS_STS_FAIL;
  }
  const TiffLayout* playout = &kTiffGrayColor;
  header.eosimageformat = OS_IMAGEFORMAT_COLOR;
  if (u32Count == 1 && u32Bits == 8) {
    header.eosimageformat = OS_IMAGEFORMAT_GRAY;
  } else if (u32Count == 1 && u32Bits == 1) {
    header.eosimageformat = OS_IMAGEFORMAT_BITONAL;
    playout = &kTiffBitonal;
  } else if (u32Count == 1) {
    OSLOG(OS_LOG_ASSERT, "unrecognized tiff header bitdepth...%u", u32Bits);
    return OS_STS_FAIL;
  }
  if (u32Compression == 1) {
    header.eosimagecompression = OS_IMAGECOMPRESSION_NONE;
  } else if (header.eosimageformat == OS_IMAGEFORMAT_BITONAL && u32Compression == 4) {
    header.eosimagecompression = OS_IMAGECOMPRESSION_GROUP4;
  } else if (header.eosimageformat != OS_IMAGEFORMAT_BITONAL && (u32Compression == 6 || u32Compression == 7)) {
    header.eosimagecompression = OS_IMAGECOMPRESSION_JPEG;
  } else {
    OSLOG(OS_LOG_ASSERT, "unrecognized colors-used...%d", (int)u32Compression);
    return OS_STS_FAIL;
  }
  uint32_t u32ResolutionAt = 0;
  if (!w.Le32(playout->u32HeaderLength, &header.u32HeaderLength) ||
      !w.Le32(playout->u32ImageSize, &header.u32ImageSize) || !w.Le32(playout->u32Resolution, &u32ResolutionAt) ||
      !w.Le32(u32ResolutionAt, &header.u32Resolution)) {
    // The rational lies inside the header in every file written here; one
    // stored elsewhere is not looked for.
    LogShort(m_szFilename, w.u64Bytes);
    return OS_STS_FAIL;
  }
  Commit(this, header);
  return OS_STS_SUCCESS;
}

// ---- JFIF ------------------------------------------------------------------------------

EOSSTS COsImageImpl::ParseJfifHeader() {
  const uint64_t u64File = BlockSize(m_pvKept);
  if (!u64File) {
    OSLOG(OS_LOG_ASSERT, "OsMemGetSettings failed...");
    return OS_STS_FAIL;
  }
  if (u64File > UINT32_MAX) {
    OSLOG(OS_LOG_ASSERT, "file too large...<%s> %llu", m_szFilename, (unsigned long long)u64File);
    return OS_STS_FAIL;
  }
  Window w = {nullptr, 0};
  w.pu8 = KeptView(0, kJfifView, &w.u64Bytes);
  if (!w.pu8) return OS_STS_FAIL;
  Header header;
  memset(&header, 0, sizeof(header));
  header.u32ImageSize = (uint32_t)u64File;
  header.eosimagecompression = OS_IMAGECOMPRESSION_JPEG;
  uint32_t u32App0 = 0, u32Density = 0;
  if (!w.Be16(4, &u32App0) || !w.Holds(13, 1) || !w.Be16(14, &u32Density)) {
    LogShort(m_szFilename, w.u64Bytes);
    return OS_STS_FAIL;
  }
  switch (w.pu8[13]) {
    case 0:
      header.u32Resolution = 1;
      break;
    case 1:
      header.u32Resolution = u32Density;
      break;
    case 2:
      header.u32Resolution = (uint32_t)(u32Density * 2.54);
      break;
    default:
      OSLOG(OS_LOG_ASSERT, "unrecognized units...%d", (int)w.pu8[13]);
      return OS_STS_FAIL;
  }
  // The baseline start of frame: FF C0, its length, the precision, height,
  // width and the number of components, all inside the view.
  uint64_t u64At = 4 + (uint64_t)u32App0;
  for (; u64At + 1 < w.u64Bytes; u64At++)
    if (w.pu8[u64At] == 0xFF && w.pu8[u64At + 1] == 0xC0) break;
  const uint64_t u64C0 = u64At + 1;
  if (u64At + 1 >= w.u64Bytes || !w.Holds(u64C0, 9)) {
    OSLOG(OS_LOG_ERROR, "failed to find SOF marker...");
    return OS_STS_FAIL;
  }
  w.Be16(u64C0 + 4, &header.u32Height);
  w.Be16(u64C0 + 6, &header.u32Width);
  switch (w.pu8[u64C0 + 8]) {
    case 1:
      header.eosimageformat = OS_IMAGEFORMAT_GRAY;
      break;
    case 3:
      header.eosimageformat = OS_IMAGEFORMAT_COLOR;
      break;
    default:
      OSLOG(OS_LOG_ERROR, "unrecognized id...%d", (int)w.pu8[u64C0 + 8]);
      return OS_STS_FAIL;
  }
  Commit(this, header);
  return OS_STS_SUCCESS;
}

// ---- PDF/raster ------------------------------------------------------------------------

namespace {

const char kColorSpace[] = "/ColorSpace";
const char kStream[] = "\r\nstream\r\n";
const char kEndStream[] = "\r\nendstream\r\n";
const char kMetadata[] = "<twaindirect:";
const char kMetadataStart[] = "<twaindirect:twaindirect>";
const char kMetadataEnd[] = "</twaindirect:twaindirect>";
constexpr unsigned long kMetadataBuffer = 4096;

long FindIn(const Window& a_w, long a_lFrom, const char* a_szPattern, size_t a_sizetPattern) {
  return COsMem::Find(a_w.pu8, a_lFrom, (long)a_w.u64Bytes, a_szPattern, (long)a_sizetPattern);
}

// The content of the twaindirect:twaindirect element at or after a_lFrom,
// cut to the buffer (kMetadataBuffer bytes), never read past the view;
// empty when the element is not there whole.
void MetadataContent(const Window& a_w, long a_lFrom, char* a_szMetadata) {
  a_szMetadata[0] = '\0';
  const long lStart = FindIn(a_w, a_lFrom, kMetadataStart, sizeof(kMetadataStart) - 1);
  if (lStart < 0) return;
  const long lContent = lStart + (long)sizeof(kMetadataStart) - 1;
  const long lEnd = FindIn(a_w, lContent, kMetadataEnd, sizeof(kMetadataEnd) - 1);
  if (lEnd < 0) return;
  const size_t sizetContent =
      (size_t)(lEnd - lContent) < kMetadataBuffer - 1 ? (size_t)(lEnd - lContent) : kMetadataBuffer - 1;
  memcpy(a_szMetadata, a_w.pu8 + lContent, sizetContent);
  a_szMetadata[sizetContent] = '\0';
}

// The description's values from the metadata text.
EOSSTS ReadMetadata(const char* a_szMetadata, Header* a_pheader) {
  char szCompression[64], szPixelFormat[64], szValue[64];
  MetadataValue(a_szMetadata, "<s:compression>", "</s:compression>", szCompression, sizeof(szCompression));
  MetadataValue(a_szMetadata, "<s:pixelFormat>", "</s:pixelFormat>", szPixelFormat, sizeof(szPixelFormat));
  MetadataValue(a_szMetadata, "<n:resolution>", "</n:resolution>", szValue, sizeof(szValue));
  a_pheader->u32Resolution = (uint32_t)atoi(szValue);
  MetadataValue(a_szMetadata, "<n:pixelWidth>", "</n:pixelWidth>", szValue, sizeof(szValue));
  a_pheader->u32Width = (uint32_t)atoi(szValue);
  MetadataValue(a_szMetadata, "<n:pixelHeight>", "</n:pixelHeight>", szValue, sizeof(szValue));
  a_pheader->u32Height = (uint32_t)atoi(szValue);
  a_pheader->eosimagecompression = (EOSIMAGECOMPRESSION)ValueOf(kPdfCompressions, szCompression);
  a_pheader->eosimageformat = (EOSIMAGEFORMAT)ValueOf(kPdfPixelFormats, szPixelFormat);
  if (!a_pheader->eosimagecompression) {
    OSLOG(OS_LOG_ERROR, "unrecognized pixelFormat: <%s>", szCompression);
    return OS_STS_FAIL;
  }
  if (!a_pheader->eosimageformat) {
    OSLOG(OS_LOG_ERROR, "unrecognized pixelFormat: <%s>", szPixelFormat);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

}  // namespace

EOSSTS COsImageImpl::ParsePdfrasterHeader() {
  const uint64_t u64File = BlockSize(m_pvKept);
  Window w = {nullptr, 0};
  w.pu8 = KeptView(0, kPdfView, &w.u64Bytes);
  if (!w.pu8) return OS_STS_FAIL;
  Header header;
  memset(&header, 0, sizeof(header));
  long lAt = FindIn(w, 0, kColorSpace, sizeof(kColorSpace) - 1);
  if (lAt >= 0) lAt = FindIn(w, lAt + (long)sizeof(kColorSpace) - 1, kStream, sizeof(kStream) - 1);
  if (lAt < 0) {
    OSLOG(OS_LOG_ERROR, "Couldn't find the stream...");
    return OS_STS_FAIL;
  }
  const uint64_t u64Data = (uint64_t)lAt + sizeof(kStream) - 1;

  // The end of the stream and the metadata after it lie in the file's tail.
  const uint64_t u64Tail = u64File > kPdfView ? u64File - kPdfView : 0;
  w.pu8 = KeptView(u64Tail, kPdfView, &w.u64Bytes);
  if (!w.pu8) return OS_STS_FAIL;
  // A short file's tail holds its head too: the end is looked for after the data's start.
  lAt = FindIn(w, u64Data > u64Tail ? (long)(u64Data - u64Tail) : 0, kEndStream, sizeof(kEndStream) - 1);
  if (lAt < 0 || u64Tail + (uint64_t)lAt < u64Data || u64Tail + (uint64_t)lAt - u64Data > UINT32_MAX) {
    OSLOG(OS_LOG_ERROR, "Couldn't find the end of the stream...");
    return OS_STS_FAIL;
  }
  header.u32HeaderLength = (uint32_t)u64Data;
  header.u32ImageSize = (uint32_t)(u64Tail + (uint64_t)lAt - u64Data);
  const long lMetadata = FindIn(w, lAt, kMetadata, sizeof(kMetadata) - 1);
  if (lMetadata < 0) {
    OSLOG(OS_LOG_ERROR, "Couldn't find the metadata...");
    return OS_STS_FAIL;
  }
  char* szMetadata = (char*)OSMEMALLOC(kMetadataBuffer, "pdfraster metadata");
  if (!szMetadata) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return OS_STS_FAIL;
  }
  MetadataContent(w, lMetadata, szMetadata);
  EOSSTS eossts = OS_STS_FAIL;
  if (!szMetadata[0]) {
    OSLOG(OS_LOG_ERROR, "Grabbing the metadata failed...");
  } else if (ReadMetadata(szMetadata, &header) == OS_STS_SUCCESS) {
    Commit(this, header);
    eossts = OS_STS_SUCCESS;
  }
  OSMEMFREE(szMetadata);
  return eossts;
}

// ---- BMP -------------------------------------------------------------------------------

EOSSTS COsImageImpl::ParseBmpHeader() {
  Window w = {nullptr, 0};
  w.pu8 = KeptView(0, kBmpView, &w.u64Bytes);
  if (!w.pu8) return OS_STS_FAIL;
  Header header;
  memset(&header, 0, sizeof(header));
  const bool blFileHeader = w.Holds(0, 2) && w.pu8[0] == 'B' && w.pu8[1] == 'M';
  const uint64_t u64Info = blFileHeader ? 14 : 0;
  uint32_t u32Size = 0, u32PelsPerMeter = 0, u32ClrUsed = 0;
  if ((blFileHeader && !w.Le32(10, &header.u32HeaderLength)) || !w.Le32(u64Info, &u32Size) ||
      !w.Le32(u64Info + 4, &header.u32Width) || !w.Le32(u64Info + 8, &header.u32Height) ||
      !w.Le32(u64Info + 20, &header.u32ImageSize) || !w.Le32(u64Info + 24, &u32PelsPerMeter) ||
      !w.Le32(u64Info + 32, &u32ClrUsed)) {
    LogShort(m_szFilename, w.u64Bytes);
    return OS_STS_FAIL;
  }
  switch (u32ClrUsed) {
    case 2:
      header.eosimageformat = OS_IMAGEFORMAT_BITONAL;
      break;
    case 256:
      header.eosimageformat = OS_IMAGEFORMAT_GRAY;
      break;
    case 0:
      header.eosimageformat = OS_IMAGEFORMAT_COLOR;
      break;
    default:
      OSLOG(OS_LOG_ASSERT, "unrecognized colors-used...%d", (int)u32ClrUsed);
      return OS_STS_FAIL;
  }
  // Without a file header the palette follows the info header; 64-bit sums,
  // so a lying size cannot wrap into a small header.
  if (!blFileHeader) {
    const uint64_t u64Header = (uint64_t)u32Size + 4ULL * u32ClrUsed;
    if (u64Header > UINT32_MAX) {
      LogShort(m_szFilename, u64Header);
      return OS_STS_FAIL;
    }
    header.u32HeaderLength = (uint32_t)u64Header;
  }
  header.eosimagecompression = OS_IMAGECOMPRESSION_NONE;
  header.u32Resolution = (uint32_t)(u32PelsPerMeter / 39.3701 + 0.5);
  Commit(this, header);
  return OS_STS_SUCCESS;
}
