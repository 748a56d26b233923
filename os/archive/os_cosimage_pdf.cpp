// The PDF/raster writer: hands one image to the outside writer library, which
// delivers the whole document back through the output writer into a mapped
// block (or a plain file). Signing and encryption are chosen in
// os_cosimage_pdf_protect.cpp, the XMP packet is built in os_cosimage_pdf_xmp.cpp.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosimage_pdf_impl.h"
#include "os_fs.h"

namespace {

// Turns one scanned image into a PDF/raster document by driving the library through a table of
// bound entry points. CreatePdfraster checks the description, opens the source and the output,
// then Encode feeds the encoder page settings, one strip and the optional XMP packet. The library
// sends finished bytes back through OutputWriterLaunchpad to OutputWriter, which appends them to a
// mapped block or a descriptor. Both directions meet in the same COsImageImpl, so its output
// members must be reset before Encode runs. A failure after the output name is settled goes
// through Abandon, or gives the result up when publishing fails.
enum : uint64_t {
  PDF_BLOCK_SLACK = 65536,   // room for the document around the image
  PDF_FIRST_VIEW = 1024,
  PDF_GROW_STEP = 65536,     // a grown block is a multiple of this
};
enum : size_t { PDF_XMP_BYTES = 65535 };

// CreatePdfraster asks this before anything else, because the later calls go through table entries
// without testing them. One null entry is enough to refuse the whole job.
bool AllBound(const COsImageImpl& a_impl) {
  if (!a_impl.m_posfilePdfWriter) return false;
  for (void* pv : a_impl.m_apvPdfWriter)
    if (!pv) return false;
  return true;
}

// The library's pixel format and compression for the description; -1 (logged)
// when it has none.
int PixelFormat(EOSIMAGEFORMAT a_eosimageformat) {
  switch (a_eosimageformat) {
    case OS_IMAGEFORMAT_BITONAL: return PDFR_BITONAL;
    case OS_IMAGEFORMAT_GRAY: return PDFR_GRAY8;
    case OS_IMAGEFORMAT_COLOR: return PDFR_RGB24;
    default: break;
  }
  OSLOG(OS_LOG_ERROR, "Unsupported pixel type: %d", (int)a_eosimageformat);
  return -1;
}

// Like PixelFormat, answers -1 for a value without a counterpart. CreatePdfraster tests both
// answers before it opens anything, so a refusal here needs no cleanup.
int Compression(EOSIMAGECOMPRESSION a_eosimagecompression) {
  switch (a_eosimagecompression) {
    case OS_IMAGECOMPRESSION_NONE: return PDFR_UNCOMPRESSED;
    case OS_IMAGECOMPRESSION_GROUP4: return PDFR_CCITTG4;
    case OS_IMAGECOMPRESSION_JPEG: return PDFR_JPEG;
    default: break;
  }
  OSLOG(OS_LOG_ERROR, "Unsupported compression: %d", (int)a_eosimagecompression);
  return -1;
}

// Bytes of one unpadded row of an uncompressed image.
uint64_t RowBytes(const COsImageImpl& a_impl) {
  // The 3ull and 7ull operands widen the sums to 64 bits, so a large width cannot wrap. A width of
  // 1700 gives 1700 bytes in gray, 5100 in color and (1700 + 7) / 8 = 213 in bitonal, where the
  // last byte is only partly used.
  switch (a_impl.m_eosimageformat) {
    case OS_IMAGEFORMAT_GRAY: return a_impl.m_u32Width;
    case OS_IMAGEFORMAT_COLOR: return 3ull * a_impl.m_u32Width;
    default: return (a_impl.m_u32Width + 7ull) / 8;
  }
}

// Hands the image to the encoder as one strip: compressed streams whole,
// uncompressed rows without their padding. Reads only the image-size bytes
// of the source.
EOSSTS WriteStrip(COsImageImpl& a_impl, PdfrEncoder* a_penc, void** a_ppvSource) {
  const uint64_t u64Size = a_impl.m_u32ImageSize;
  const unsigned char* pu8 = static_cast<const unsigned char*>(COsImageImpl::MoveView(a_ppvSource, 0, u64Size));
  if (!pu8) return OS_STS_FAIL;
  auto pfnWrite = PdfEntry<pfn_pdfr_encoder_write_strip>(a_impl, OS_PDFRAS_pdfr_encoder_write_strip);
  const int iRows = (int)a_impl.m_u32Height;
  // A compressed stream has no fixed row length, so the row checks below do not apply and its
  // bytes go out untouched.
  if (a_impl.m_eosimagecompression != OS_IMAGECOMPRESSION_NONE) {
    pfnWrite(a_penc, iRows, pu8, (size_t)u64Size);
    return OS_STS_SUCCESS;
  }
  const uint64_t u64Row = RowBytes(a_impl);
  // The source's row length is derived from the total size, and the division drops any remainder.
  // Gray, 1001 wide and 10 high with 10040 bytes gives 1004 per source row against 1001 needed, so
  // 3 bytes of padding are cut from each row. The height is not zero here because CreatePdfraster
  // refuses that earlier.
  const uint64_t u64SourceRow = u64Size / a_impl.m_u32Height;
  if (u64SourceRow < u64Row) {
    // Rows shorter than the width would read past the image.
    OSLOG(OS_LOG_ERROR, "image size too small for its rows...%u", a_impl.m_u32ImageSize);
    return OS_STS_FAIL;
  }
  // Rows without padding can be passed straight from the mapped view, which saves the copy made
  // below.
  if (u64SourceRow == u64Row) {
    pfnWrite(a_penc, iRows, pu8, (size_t)(u64Row * a_impl.m_u32Height));
    return OS_STS_SUCCESS;
  }
  unsigned char* pu8Strip = static_cast<unsigned char*>(OSMEMALLOC((size_t)(u64Row * a_impl.m_u32Height), "pdfstrip"));
  if (!pu8Strip) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return OS_STS_FAIL;
  }
  // Source and strip advance by different steps: in the 1001-wide example row 2 is read at 2008
  // and stored at 2002, giving a strip of 10010 bytes.
  for (uint64_t y = 0; y < a_impl.m_u32Height; y++)
    memcpy(pu8Strip + y * u64Row, pu8 + y * u64SourceRow, (size_t)u64Row);
  pfnWrite(a_penc, iRows, pu8Strip, (size_t)(u64Row * a_impl.m_u32Height));
  OSMEMFREE(pu8Strip);
  return OS_STS_SUCCESS;
}

// The page's XMP packet, when a metadata text is held.
EOSSTS WriteXmp(COsImageImpl& a_impl, PdfrEncoder* a_penc) {
  // Metadata is optional, so a null or empty text counts as success and the page simply gets no
  // packet.
  if (!a_impl.m_szMetadata || !a_impl.m_szMetadata[0]) return OS_STS_SUCCESS;
  char* szXmp = static_cast<char*>(OSMEMALLOC(PDF_XMP_BYTES, "pdfxmp"));
  if (!szXmp) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return OS_STS_FAIL;
  }
  // The packet is handed over only when it was built whole, and the buffer is freed on both
  // outcomes. A failed build fails the document.
  const bool blBuilt = PdfBuildXmp(a_impl.m_szMetadata, szXmp, PDF_XMP_BYTES);
  if (blBuilt) PdfEntry<pfn_pdfr_encoder_write_page_xmp>(a_impl, OS_PDFRAS_pdfr_encoder_write_page_xmp)(a_penc, szXmp);
  OSMEMFREE(szXmp);
  return blBuilt ? OS_STS_SUCCESS : OS_STS_FAIL;
}

// Steps from the platform table to the end of the document; OS_STS_FAIL when
// the document was not delivered whole (each cause logged).
EOSSTS Encode(COsImageImpl& a_impl, void** a_ppvSource, int a_iFormat, int a_iCompression,
              const char* a_szCertificate, const char* a_szCertificatePassword, const char* a_szEncryption,
              bool a_blSignConfigured) {
  // The image object travels as the cookie, which is how OutputWriterLaunchpad finds its way back
  // to it. The pool stays null here because it can only be made from a finished table.
  PdfrPlatform platform{malloc, free, nullptr, OutputWriterLaunchpad, &a_impl, memset, nullptr};
  static_assert(sizeof(platform) == sizeof(a_impl.m_apvPlatform), "seven pointers");
  // The library is given the copy inside the image object, not the local one, so the table's
  // address stays valid after this function returns. The assert above keeps the copy from
  // overrunning its storage.
  memcpy(a_impl.m_apvPlatform, &platform, sizeof(platform));
  PdfrPlatform* pplatform = reinterpret_cast<PdfrPlatform*>(a_impl.m_apvPlatform);
  pplatform->pool = PdfEntry<pfn_pd_alloc_new_pool>(a_impl, OS_PDFRAS_pd_alloc_new_pool)(pplatform);

  PdfrEncoder* penc =
      PdfCreateEncoder(a_impl, pplatform, a_szCertificate, a_szCertificatePassword, a_blSignConfigured);
  if (!penc) {
    OSLOG(OS_LOG_ERROR, "failed to create the PDF/raster encoder...");
    return OS_STS_FAIL;
  }
  // Encryption is settled before any page data is handed over. If it fails, the page steps are
  // skipped and control still reaches the destroy call below.
  EOSSTS eossts = PdfApplyEncryption(a_impl, penc, a_szEncryption);
  if (eossts == OS_STS_SUCCESS) {
    const double dResolution = (double)a_impl.m_u32Resolution;
    PdfEntry<pfn_pdfr_encoder_set_resolution>(a_impl, OS_PDFRAS_pdfr_encoder_set_resolution)(penc, dResolution,
                                                                                            dResolution);
    PdfEntry<pfn_pdfr_encoder_set_pixelformat>(a_impl, OS_PDFRAS_pdfr_encoder_set_pixelformat)(
        penc, (PdfrPixelFormat)a_iFormat);
    PdfEntry<pfn_pdfr_encoder_set_compression>(a_impl, OS_PDFRAS_pdfr_encoder_set_compression)(
        penc, (PdfrCompression)a_iCompression);
    PdfEntry<pfn_pdfr_encoder_start_page>(a_impl, OS_PDFRAS_pdfr_encoder_start_page)(penc, (int)a_impl.m_u32Width);
    eossts = WriteStrip(a_impl, penc, a_ppvSource);
  }
  if (eossts == OS_STS_SUCCESS) eossts = WriteXmp(a_impl, penc);
  if (eossts == OS_STS_SUCCESS) {
    PdfEntry<pfn_pdfr_encoder_end_page>(a_impl, OS_PDFRAS_pdfr_encoder_end_page)(penc);
    const int iEnd = PdfEntry<pfn_pdfr_encoder_end_document>(a_impl, OS_PDFRAS_pdfr_encoder_end_document)(penc);
    // The library's own result is not enough: a piece refused by OutputWriter sets
    // m_blOutputFailed, and a count of zero means that no byte was stored. Either one fails the
    // document.
    if (iEnd != PDFR_OK || a_impl.m_blOutputFailed || !a_impl.m_u64Written) {
      OSLOG(OS_LOG_ERROR, "pdfr_encoder_end_document failed...%d", iEnd);
      eossts = OS_STS_FAIL;
    }
  }
  // A document not ended is never delivered: nothing of it reaches the output.
  PdfEntry<pfn_pdfr_encoder_destroy>(a_impl, OS_PDFRAS_pdfr_encoder_destroy)(penc);
  return eossts;
}

// Writes the bytes to a_fd, going on after partial and interrupted writes:
// how many were written (fewer when a write fails).
size_t WriteCounted(int a_fd, const unsigned char* a_pu8, size_t a_sizet) {
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    // Each round resumes behind what was accepted: if 4096 of 10000 bytes are taken, the next
    // write asks for 5904 at offset 4096. A return of zero ends the loop like an error, so a write
    // without progress cannot spin forever.
    const ssize_t n = write(a_fd, a_pu8 + sizetDone, a_sizet - sizetDone);
    if (n > 0)
      sizetDone += (size_t)n;
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;
  }
  return sizetDone;
}

// Used when Encode throws, where no step has logged its own cause. The certificate and the
// passwords are not among the values it receives.
void LogFailure(const COsImageImpl& a_impl, const char* a_szFilename, unsigned long a_ulDataOffset, int a_iFormat,
                int a_iCompression) {
  OSLOG(OS_LOG_ERROR, "unable to open <%s> for writing", a_szFilename);
  OSLOG(OS_LOG_ERROR, "image length: %u", a_impl.m_u32ImageSize);
  OSLOG(OS_LOG_ERROR, "image offset: %u", (unsigned)a_ulDataOffset);
  OSLOG(OS_LOG_ERROR, "pixelFormat:  %d", a_iFormat);
  OSLOG(OS_LOG_ERROR, "compression:  %d", a_iCompression);
  OSLOG(OS_LOG_ERROR, "resolution:   %u", a_impl.m_u32Resolution);
  OSLOG(OS_LOG_ERROR, "width:        %u", a_impl.m_u32Width);
  OSLOG(OS_LOG_ERROR, "height:       %u", a_impl.m_u32Height);
}

}  // namespace

// A plain function that the library can call, forwarding to the image object in the cookie. It
// returns the number of bytes accepted; 0 also answers a null pointer or an empty piece.
int OutputWriterLaunchpad(const unsigned char* a_pu8Data, unsigned int a_uOffset, unsigned int a_uLength,
                          void* a_pvCookie) {
  if (!a_pu8Data || !a_uLength || !a_pvCookie) return 0;
  return (int)static_cast<COsImageImpl*>(a_pvCookie)->OutputWriter(a_pu8Data, a_uOffset, a_uLength);
}

// Appends one piece at m_u64Written and returns how many bytes were taken. a_uOffset is a position
// inside a_pu8Data, not in the document, so pieces must arrive in document order.
unsigned int COsImageImpl::OutputWriter(const unsigned char* a_pu8Data, unsigned int a_uOffset,
                                        unsigned int a_uLength) {
  // Once a piece is lost the document is too: later pieces are refused.
  if (m_blOutputFailed) return 0;
  if (m_pvOutput) {
    const uint64_t u64End = m_u64Written + a_uLength;
    if (u64End > m_u64OutputSize) {
      // Past the block: grow its file, or refuse (never write outside the
      // view). A temporary block's file would go with the block: refused.
      void* pvGrown = nullptr;
      // Adds half the current size as headroom and rounds up to a whole step, so that not every
      // further piece forces a new growth. With a block of 165536 and an end at 170000, 170000 +
      // 82768 = 252768 becomes 262144.
      const uint64_t u64Grown = (u64End + m_u64OutputSize / 2 + PDF_GROW_STEP - 1) / PDF_GROW_STEP * PDF_GROW_STEP;
      OsMemSettings osmemsettings;
      // The settings are read while the block is still held, because its name is needed to open
      // the file again after the release.
      if (!m_blOutputTemporary && g_posmem &&
          g_posmem->GetSettings(m_pvOutput, &osmemsettings, 1) == OS_STS_SUCCESS) {
        ReleaseBlock(&m_pvOutput);
        const int iFlags = OS_SHAREDFLAG_SETSIZE | (m_blOutputKeep ? 0 : OS_SHAREDFLAG_TRUNCATE);
        pvGrown = g_posmem->SharedAlloc(OS_SHAREDALLOC_OPEN, osmemsettings.szName, (unsigned long)u64Grown,
                                        (unsigned long)m_u64Written, a_uLength, OS_SHAREDLOCK_NONE, iFlags, __FILE__,
                                        __LINE__, nullptr);
      }
      // The size is tested against what this piece needs, not against the size asked for, so a
      // smaller block that still holds the piece is accepted.
      if (!pvGrown || BlockSize(pvGrown) < u64End) {
        OSLOG(OS_LOG_ASSERT, "OsMemSharedRemap failed...");
        ReleaseBlock(&pvGrown);
        m_blOutputFailed = true;
        return 0;
      }
      m_pvOutput = pvGrown;
      m_u64OutputSize = BlockSize(pvGrown);
    }
    // Only a part of the block is in view, so the view is moved to the append position for each
    // piece. The write goes through the pointer returned here.
    void* pvTo = MoveView(&m_pvOutput, m_u64Written, a_uLength);
    if (!pvTo) {
      m_blOutputFailed = true;
      return 0;
    }
    memcpy(pvTo, a_pu8Data + a_uOffset, a_uLength);
  } else if (m_blOutputFile) {
    const size_t sizetDone = WriteCounted(m_iOutputFd, a_pu8Data + a_uOffset, a_uLength);
    if (sizetDone != a_uLength) {
      OSLOG(OS_LOG_ASSERT, "Write image failed...");
      m_blOutputFailed = true;
      // Reports the bytes that did reach the file, but m_u64Written does not advance and the
      // failure flag dooms the document.
      return (unsigned int)(sizetDone < a_uLength ? sizetDone : 0);
    }
  } else {
    // With no output open the piece is acknowledged but not counted. m_u64Written then stays 0,
    // which Encode treats as a failure.
    return a_uLength;
  }
  m_u64Written += a_uLength;
  return a_uLength;
}

// Writes the document under a_szFilename and answers OS_STS_SUCCESS only when it is complete and,
// unless temporary, published under that name. With a_blKeep the finished block passes to
// m_pvKept. a_ulDataOffset is only logged.
EOSSTS COsImageImpl::CreatePdfraster(const char* a_szFilename, bool a_blTemporary, bool a_blKeep, bool a_blPlainFile,
                                     unsigned long a_ulDataOffset, const char* a_szCertificate,
                                     const char* a_szCertificatePassword, const char* a_szEncryption,
                                     bool a_blSignConfigured) {
  if (OSLOGDEBUG())
    OSLOG(OS_LOG_DEBUG, "<td> CreatePdfraster: <%s> %d %d %d %d <%s> <%s> <%s> <%d>", a_szFilename ? a_szFilename : "",
          (int)a_blTemporary, (int)a_blKeep, (int)a_blPlainFile, (int)a_ulDataOffset,
          a_szCertificate ? a_szCertificate : "", PdfLoggedSecret(a_szCertificatePassword),
          PdfLoggedSecret(a_szEncryption), (int)a_blSignConfigured);
  if (!AllBound(*this)) {
    OSLOG(OS_LOG_ERROR, "COsImageImpl::CreatePdfraster not supported...");
    return OS_STS_FAIL;
  }
  if (!a_szFilename || !a_szFilename[0] || !m_u32Width || !m_u32Height || !m_u32ImageSize || !m_u32Resolution ||
      !m_eosimageformat || !m_eosimagecompression || !m_szSource[0]) {
    OSLOG(OS_LOG_ASSERT, "Parse data has a problem, something is missing from <reportimage>...");
    return OS_STS_FAIL;
  }
  if (a_blPlainFile && (a_blTemporary || a_blKeep)) {
    OSLOG(OS_LOG_ASSERT, "Flag error...");
    return OS_STS_FAIL;
  }
  const int iFormat = PixelFormat(m_eosimageformat);
  const int iCompression = Compression(m_eosimagecompression);
  if (iFormat < 0 || iCompression < 0) return OS_STS_FAIL;

  void* pvSource = OpenSource(0, m_u32ImageSize);
  if (!pvSource) return OS_STS_FAIL;
  // The document is written beside the name and renamed when complete, so a
  // failure never replaces a file the user keeps (a temporary block, gone
  // when released, is written under the name itself).
  char szWrite[512];
  if (a_blTemporary) {
    COsString::SStrCpy(szWrite, sizeof(szWrite), a_szFilename);
  } else if (ReserveOutput(a_szFilename, szWrite, sizeof(szWrite)) != OS_STS_SUCCESS) {
    // Abandon is not used here, since no output has been reserved and it would remove whatever
    // szWrite names.
    ReleaseBlock(&pvSource);
    return OS_STS_FAIL;
  }
  // Leftovers of an earlier document must go before the first piece arrives: an old count would
  // misplace it, and an old failure flag would refuse it.
  m_u64Written = 0;
  m_blOutputFailed = false;
  m_blOutputTemporary = a_blTemporary;
  m_blOutputKeep = a_blKeep;
  if (a_blPlainFile) {
    CloseOutputFile();
    // The file reserved beside the name, opened as itself.
    const int iFd = OpenFile(szWrite, O_RDWR, OS_FSFILE_CREATE | OS_FSFILE_OWN);
    if (iFd < 0) {
      OSLOG(OS_LOG_ASSERT, "Open failed...<%s>", a_szFilename);
      return Abandon(&pvSource, szWrite);
    }
    m_iOutputFd = iFd;
    m_blOutputFile = true;
  } else {
    // The size is only a first estimate, 1065536 for an image of 1000000 bytes. OutputWriter grows
    // a block that is not temporary, and the cut after encoding sets the final length.
    m_u64OutputSize = (uint64_t)m_u32ImageSize + PDF_BLOCK_SLACK;
    const EOSSHAREDALLOC eosmode = a_blTemporary ? OS_SHAREDALLOC_CREATETEMPORARY : OS_SHAREDALLOC_CREATE;
    m_pvOutput = g_posmem ? g_posmem->SharedAlloc(eosmode, szWrite, (unsigned long)m_u64OutputSize, 0, PDF_FIRST_VIEW,
                                                  OS_SHAREDLOCK_NONE, a_blKeep ? 0 : OS_SHAREDFLAG_TRUNCATE, __FILE__,
                                                  __LINE__, nullptr)
                          : nullptr;
    if (!m_pvOutput) {
      OSLOG(OS_LOG_ASSERT, "OsMemSharedAlloc failed...");
      return Abandon(&pvSource, szWrite);
    }
  }

  EOSSTS eossts = OS_STS_FAIL;
  // An exception must not skip the cleanup, so it is turned into an ordinary failure and ends in
  // Abandon like the others.
  try {
    eossts = Encode(*this, &pvSource, iFormat, iCompression, a_szCertificate, a_szCertificatePassword, a_szEncryption,
                    a_blSignConfigured);
  } catch (...) {
    LogFailure(*this, a_szFilename, a_ulDataOffset, iFormat, iCompression);
    eossts = OS_STS_FAIL;
  }
  if (eossts != OS_STS_SUCCESS) return Abandon(&pvSource, szWrite);
  ReleaseBlock(&pvSource);

  if (a_blPlainFile) {
    m_blKept = false;
    // The descriptor is closed before the file is published under its final name.
    CloseOutputFile();
    return PublishOutput(szWrite, a_szFilename);
  }
  // The block is larger than the document, so it is cut to the bytes written: with 812345 written
  // into 1065536, the length asked for is 812345.
  void* pvCut = g_posmem->SharedRemap(m_pvOutput, 0, (unsigned long)m_u64Written, __FILE__, __LINE__, true,
                                      (long)m_u64Written);
  if (!pvCut) {
    OSLOG(OS_LOG_ASSERT, "OsMemSharedRemap failed...");
    // A block that no longer reports a size is not held any more, so the pointer is dropped before
    // Abandon could release it.
    if (BlockSize(m_pvOutput) == 0) m_pvOutput = nullptr;
    return Abandon(&pvSource, szWrite);
  }
  m_pvOutput = pvCut;
  // From here on the member holds the length of the document, no longer that of the raster.
  m_u32ImageSize = (uint32_t)m_u64Written;
  // An earlier kept block is released before its pointer is replaced.
  ReleaseBlock(&m_pvKept);
  if (a_blKeep) {
    m_blKept = true;
    m_pvKept = m_pvOutput;
    // Clearing the pointer leaves m_pvKept as the only owner.
    m_pvOutput = nullptr;
  } else {
    m_blKept = false;
    ReleaseBlock(&m_pvOutput);
  }
  if (a_blTemporary || PublishOutput(szWrite, a_szFilename) == OS_STS_SUCCESS) return OS_STS_SUCCESS;
  // The document did not get its name, so the block kept a moment ago is given up too.
  m_blKept = false;
  ReleaseBlock(&m_pvKept);
  return OS_STS_FAIL;
}

// The flag decides, not the descriptor, because 0 is a valid descriptor as well as the reset
// value. A second call does nothing.
void COsImageImpl::CloseOutputFile() {
  if (!m_blOutputFile) return;
  close(m_iOutputFd);
  m_blOutputFile = false;
  m_iOutputFd = 0;
}

// Common way out once szWrite is settled: releases source and output, closes the file, then
// removes the working file. It always returns OS_STS_FAIL, so callers can return its result
// directly.
EOSSTS COsImageImpl::Abandon(void** a_ppvSource, const char* a_szWrite) {
  ReleaseBlock(a_ppvSource);
  ReleaseBlock(&m_pvOutput);
  CloseOutputFile();
  // Nothing half written stays behind.
  RemoveFile(a_szWrite);
  m_blKept = false;
  return OS_STS_FAIL;
}
