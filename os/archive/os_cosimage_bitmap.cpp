// The bitmap writer: BMP (with the 14-byte file header), DIB and raw rows.
// Each row of the source goes once to its place in the output: flipped
// bottom-up when asked, turned from red-green-blue into blue-green-red, padded
// with zeros to four bytes. Compressed images are decoded into a temporary
// file first (os_cosimage_decompress.cpp).
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "os_coslog.h"
#include "os_cosfile.h"
#include "os_cosimage_impl.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_cosstring.h"

namespace {

// Below this image size the rows are arranged in one view of the whole
// output; above it a view moves row by row.
constexpr uint64_t kWholeViewLimit = 134217728;
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kKeptViewBytes = 2048;

// One line per pixel type: what its bitmap header holds.
struct BitmapKind {
  EOSIMAGEFORMAT eosimageformat;
  uint16_t u16BitCount;
  uint32_t u32ClrUsed;    // palette entries
  long lWidthMaskBit;     // ForceBitmapWidth bit: store the padded width
};
const BitmapKind kBitmapKinds[] = {
    {OS_IMAGEFORMAT_BITONAL, 1, 2, 1},
    {OS_IMAGEFORMAT_GRAY, 8, 256, 2},
    {OS_IMAGEFORMAT_COLOR, 24, 0, 4},
};

const BitmapKind* FindKind(EOSIMAGEFORMAT a_eosimageformat) {
  for (const BitmapKind& k : kBitmapKinds)
    if (k.eosimageformat == a_eosimageformat) return &k;
  return nullptr;
}

// Bytes of one row of pixels (0 for an unknown pixel type).
uint32_t PixelBytesPerRow(EOSIMAGEFORMAT a_eosimageformat, uint32_t a_u32Width) {
  switch (a_eosimageformat) {
    case OS_IMAGEFORMAT_BITONAL: return (uint32_t)(((uint64_t)a_u32Width + 7) / 8);
    case OS_IMAGEFORMAT_GRAY: return a_u32Width;
    case OS_IMAGEFORMAT_COLOR: return (uint32_t)((uint64_t)a_u32Width * 3);
    default: return 0;
  }
}

// The shape of the rows: B pixel bytes, S bytes per source row, P bytes per
// padded output row (B <= S <= P).
struct RowShape {
  uint32_t u32Height;
  uint32_t u32Pixel;   // B
  uint32_t u32Source;  // S
  uint32_t u32Padded;  // P
  bool blFlip;
  bool blSwap;         // red-green-blue to blue-green-red
};

// Copies one row's pixels, turning each three-byte pixel around when asked,
// and zeroes the pad bytes after them.
void PutRow(uint8_t* a_pu8To, const uint8_t* a_pu8From, const RowShape& a_rowshape) {
  const uint32_t u32Pixel = a_rowshape.u32Pixel;
  if (a_rowshape.blSwap) {
    for (uint32_t u = 0; u + 2 < u32Pixel; u += 3) {
      a_pu8To[u] = a_pu8From[u + 2];
      a_pu8To[u + 1] = a_pu8From[u + 1];
      a_pu8To[u + 2] = a_pu8From[u];
    }
  } else {
    memcpy(a_pu8To, a_pu8From, u32Pixel);
  }
  memset(a_pu8To + u32Pixel, 0, a_rowshape.u32Padded - u32Pixel);
}

// Asks the kernel to map a view's pages in one go rather than one fault at a
// time (only a hint: a refusal changes nothing).
void Prefault(const void* a_pv, uint64_t a_u64Bytes, int a_iAdvice) {
  const uintptr_t uPage = (uintptr_t)sysconf(_SC_PAGESIZE);
  const uintptr_t uStart = (uintptr_t)a_pv & ~(uPage - 1);
  madvise(reinterpret_cast<void*>(uStart), (size_t)(a_u64Bytes + ((uintptr_t)a_pv - uStart)), a_iAdvice);
}

// Puts every source row in its place in the output: its own or, flipped, the
// mirrored one; colours turned and rows padded on the way. The source view
// moves over as many whole rows as one step holds (a row longer than a step
// is a view of its own); the output is one view below 128 MiB of image, else
// a view moved to each row. The log stays quiet while the rows move.
EOSSTS WriteRows(void** a_ppvSource, void** a_ppvOutput, uint32_t a_u32HeaderLength, uint64_t a_u64DataSize,
                 const RowShape& a_rowshape, unsigned long a_ulStep) {
  uint8_t* pu8Whole = nullptr;
  if (a_u64DataSize < kWholeViewLimit) {
    pu8Whole = static_cast<uint8_t*>(COsImageImpl::MoveView(a_ppvOutput, 0, a_u32HeaderLength + a_u64DataSize));
    if (!pu8Whole) return OS_STS_FAIL;
    Prefault(pu8Whole, a_u32HeaderLength + a_u64DataSize, MADV_POPULATE_WRITE);
  }
  const uint32_t u32Height = a_rowshape.u32Height, u32Source = a_rowshape.u32Source;
  const uint32_t u32RowsPerStep = a_ulStep / u32Source ? (uint32_t)(a_ulStep / u32Source) : 1;
  const int iLevel = g_poslog ? g_poslog->GetDebugLevel() : 0;
  if (g_poslog) g_poslog->SetDebugLevel(0);
  EOSSTS eossts = OS_STS_SUCCESS;
  for (uint32_t r0 = 0; r0 < u32Height && eossts == OS_STS_SUCCESS;) {
    const uint32_t u32Rows = u32Height - r0 < u32RowsPerStep ? u32Height - r0 : u32RowsPerStep;
    const uint8_t* pu8From = static_cast<const uint8_t*>(
        COsImageImpl::MoveView(a_ppvSource, (uint64_t)r0 * u32Source, (uint64_t)u32Rows * u32Source));
    if (!pu8From) {
      eossts = OS_STS_FAIL;
      break;
    }
    Prefault(pu8From, (uint64_t)u32Rows * u32Source, MADV_POPULATE_READ);
    for (uint32_t r = r0; r < r0 + u32Rows; r++, pu8From += u32Source) {
      const uint64_t u64At = (uint64_t)(a_rowshape.blFlip ? u32Height - 1 - r : r) * a_rowshape.u32Padded;
      uint8_t* pu8To = pu8Whole ? pu8Whole + a_u32HeaderLength + u64At
                                : static_cast<uint8_t*>(COsImageImpl::MoveView(
                                      a_ppvOutput, a_u32HeaderLength + u64At, a_rowshape.u32Padded));
      if (!pu8To) {
        eossts = OS_STS_FAIL;
        break;
      }
      PutRow(pu8To, pu8From, a_rowshape);
    }
    r0 += u32Rows;
  }
  if (g_poslog) g_poslog->SetDebugLevel(iLevel);
  return eossts;
}

// The info header, the palette and, when asked, the file header.
void WriteBitmapHeader(uint8_t* a_pu8, const BitmapKind& a_kind, bool a_blFileHeader, uint32_t a_u32HeaderLength,
                       uint32_t a_u32StoredWidth, uint32_t a_u32Height, uint32_t a_u32DataSize,
                       uint32_t a_u32Resolution) {
  memset(a_pu8, 0, a_u32HeaderLength);
  uint8_t* pu8Info = a_pu8;
  if (a_blFileHeader) {
    a_pu8[0] = 'B';
    a_pu8[1] = 'M';
    OsMemPutLe32(a_pu8 + 2, a_u32HeaderLength + a_u32DataSize);
    OsMemPutLe32(a_pu8 + 10, a_u32HeaderLength);
    pu8Info += kFileHeaderBytes;
  }
  const uint32_t u32PelsPerMeter = (uint32_t)(a_u32Resolution * 39.3701 + 0.5);
  OsMemPutLe32(pu8Info + 0, kInfoHeaderBytes);
  OsMemPutLe32(pu8Info + 4, a_u32StoredWidth);
  OsMemPutLe32(pu8Info + 8, a_u32Height);
  OsMemPutLe16(pu8Info + 12, 1);
  OsMemPutLe16(pu8Info + 14, a_kind.u16BitCount);
  OsMemPutLe32(pu8Info + 20, a_u32DataSize);
  OsMemPutLe32(pu8Info + 24, u32PelsPerMeter);
  OsMemPutLe32(pu8Info + 28, u32PelsPerMeter);
  OsMemPutLe32(pu8Info + 32, a_kind.u32ClrUsed);
  // Palette: black and white, or 256 grays; entry i holds i in all four bytes.
  uint8_t* pu8Palette = pu8Info + kInfoHeaderBytes;
  if (a_kind.u32ClrUsed == 2)
    memset(pu8Palette + 4, 0xFF, 4);
  else
    for (uint32_t u = 0; u < a_kind.u32ClrUsed; u++) memset(pu8Palette + 4 * u, (int)u, 4);
}

}  // namespace

EOSSTS COsImageImpl::CreateBitmap(const char* a_szFilename, bool a_blFileHeader, bool a_blFlip, bool a_blTemporary,
                                  bool a_blKeep, bool /*a_blPlainFile: always a mapped block*/) {
  if (!a_szFilename || !m_u32Width || !m_u32Height || !m_u32ImageSize || !m_u32Resolution || !m_eosimageformat ||
      !m_eosimagecompression || !m_szSource[0]) {
    OSLOG(OS_LOG_ASSERT, "Parse data has a problem, something is missing from <reportimage>...");
    return OS_STS_FAIL;
  }
  m_u32PageStart = 0;
  uint32_t u32Pixel = 0;
  bool blSwap = false;
  if (m_eosimagecompression == OS_IMAGECOMPRESSION_NONE) {
    u32Pixel = PixelBytesPerRow(m_eosimageformat, m_u32Width);
    if (!u32Pixel) {
      OSLOG(OS_LOG_ASSERT, "Unrecognized pod.m_eosimageformat...%d", (int)m_eosimageformat);
      return OS_STS_FAIL;
    }
    blSwap = m_eosimageformat == OS_IMAGEFORMAT_COLOR;
  }

  // A compressed image is decoded into a temporary file, which stands in for
  // the source from here on (the source's own name comes back at the end).
  char szSource[sizeof(m_szSource)];
  COsString::SStrCpy(szSource, sizeof(szSource), m_szSource);
  char szDecoded[512] = "";
  const EOSIMAGECOMPRESSION eosimagecompression = m_eosimagecompression;
  const uint32_t u32ImageSize = m_u32ImageSize;
  if (m_eosimagecompression != OS_IMAGECOMPRESSION_NONE) {
    const EOSSTS eossts = Decompress(szDecoded, sizeof(szDecoded));
    if (eossts != OS_STS_SUCCESS) return eossts;
    COsString::SStrCpy(m_szSource, sizeof(m_szSource), szDecoded);
    m_eosimagecompression = OS_IMAGECOMPRESSION_NONE;
    u32Pixel = m_u32ImageSize / m_u32Height;
  }
  // Drops the decoded file and gives the source its name back (and, when
  // the writer fails, its compression and size).
  auto Finish = [&](EOSSTS a_eossts) {
    if (szDecoded[0]) RemoveFile(szDecoded);
    COsString::SStrCpy(m_szSource, sizeof(m_szSource), szSource);
    if (a_eossts != OS_STS_SUCCESS) {
      m_eosimagecompression = eosimagecompression;
      m_u32ImageSize = u32ImageSize;
    }
    return a_eossts;
  };
  // Decoded rows must hold at least the pixels the description gives.
  if (szDecoded[0] && u32Pixel < PixelBytesPerRow(m_eosimageformat, m_u32Width)) {
    OSLOG(OS_LOG_ASSERT, "decompression function failed...");
    return Finish(OS_STS_FAIL);
  }

  const BitmapKind* pkind = FindKind(m_eosimageformat);
  if (!pkind) {
    OSLOG(OS_LOG_ASSERT, "unrecognized m_eosimageformat...%d", (int)m_eosimageformat);
    return Finish(OS_STS_FAIL);
  }
  const uint32_t u32HeaderLength = (a_blFileHeader ? kFileHeaderBytes : 0) + kInfoHeaderBytes + 4 * pkind->u32ClrUsed;
  RowShape rowshape = {m_u32Height, u32Pixel, m_u32ImageSize / m_u32Height, (u32Pixel + 3) & ~3u, a_blFlip, blSwap};
  const uint64_t u64DataSize = (uint64_t)m_u32Height * rowshape.u32Padded;
  // Source rows are the pixels, or the pixels already padded; rows shorter
  // than their pixels, or longer than the padded rows, do not fit the file.
  if (u32Pixel > 0xFFFFFFF0u || rowshape.u32Source < u32Pixel || rowshape.u32Source > rowshape.u32Padded ||
      u64DataSize + u32HeaderLength > 0xFFFFFFFFu) {
    OSLOG(OS_LOG_ASSERT, "image rows do not fit the bitmap...%u %u %u", m_u32Width, m_u32Height, m_u32ImageSize);
    return Finish(OS_STS_FAIL);
  }

  void* pvSource = OpenSource(0, m_u32ImageSize);
  if (!pvSource) return Finish(OS_STS_FAIL);
  // A temporary output goes with its block under its own name; any other is
  // written under a temporary name and renamed once complete.
  char szWrite[512];
  COsString::SStrCpy(szWrite, sizeof(szWrite), a_szFilename);
  if (!a_blTemporary && ReserveOutput(a_szFilename, szWrite, sizeof(szWrite)) != OS_STS_SUCCESS) {
    ReleaseBlock(&pvSource);
    return Finish(OS_STS_FAIL);
  }
  void* pvOutput = g_posmem ? g_posmem->SharedAlloc(a_blTemporary ? OS_SHAREDALLOC_CREATETEMPORARY : OS_SHAREDALLOC_CREATE,
                                                    szWrite, (unsigned long)(u32HeaderLength + u64DataSize), 0,
                                                    u32HeaderLength, OS_SHAREDLOCK_NONE,
                                                    a_blKeep ? 0 : OS_SHAREDFLAG_TRUNCATE, __FILE__, __LINE__, nullptr)
                            : nullptr;
  if (!pvOutput) {
    OSLOG(OS_LOG_ASSERT, "OsMemSharedAlloc failed...");
    if (!a_blTemporary) RemoveFile(szWrite);
    ReleaseBlock(&pvSource);
    return Finish(OS_STS_FAIL);
  }

  uint32_t u32StoredWidth = m_u32Width;
  if (m_lBitmapWidth & pkind->lWidthMaskBit) {
    u32StoredWidth = rowshape.u32Padded;
    if (m_eosimageformat == OS_IMAGEFORMAT_BITONAL) u32StoredWidth = rowshape.u32Padded * 8;
    if (m_eosimageformat == OS_IMAGEFORMAT_COLOR) u32StoredWidth = rowshape.u32Padded / 3;
  }
  WriteBitmapHeader(static_cast<uint8_t*>(pvOutput), *pkind, a_blFileHeader, u32HeaderLength, u32StoredWidth,
                    m_u32Height, (uint32_t)u64DataSize, m_u32Resolution);

  EOSSTS eossts = WriteRows(&pvSource, &pvOutput, u32HeaderLength, u64DataSize, rowshape, ChunkStep());
  ReleaseBlock(&pvSource);
  if (eossts == OS_STS_SUCCESS && a_blKeep && !MoveView(&pvOutput, 0, kKeptViewBytes)) eossts = OS_STS_FAIL;
  if (eossts == OS_STS_SUCCESS && !a_blTemporary)
    eossts = PublishOutput(szWrite, a_szFilename);
  else if (eossts != OS_STS_SUCCESS && !a_blTemporary)
    RemoveFile(szWrite);
  if (eossts == OS_STS_SUCCESS && a_blKeep) {
    ReleaseBlock(&m_pvKept);
    m_pvKept = pvOutput;
    pvOutput = nullptr;
    m_blKept = true;
  }
  ReleaseBlock(&pvOutput);
  if (eossts != OS_STS_SUCCESS) return Finish(eossts);
  if (!a_blKeep) m_blKept = false;
  m_u32HeaderLength = u32HeaderLength;
  m_u32ImageSize = (uint32_t)u64DataSize;
  return Finish(OS_STS_SUCCESS);
}
