// os_cosimage_impl.h: the private state of COsImage, shared by its writer,
// reader and binding sources; nothing else should include it.
#pragma once

#include <cstdint>

#include "os_cosimage.h"

class COsFile;

// The entry points of the PDF/raster writer library, in the order they are
// bound (each bound by its plain name).
#define OS_PDFRAS_WRITER_ENTRIES(X)       \
  X(pdfr_encoder_get_digitalsignature)    \
  X(pdfr_digitalsignature_set_contactinfo) \
  X(pdfr_digitalsignature_set_location)   \
  X(pdfr_digitalsignature_set_name)       \
  X(pdfr_digitalsignature_set_reason)     \
  X(pdfr_encoder_create)                  \
  X(pdfr_signed_encoder_create)           \
  X(pdfr_encoder_set_creator)             \
  X(pdfr_encoder_set_resolution)          \
  X(pdfr_encoder_set_pixelformat)         \
  X(pdfr_encoder_set_compression)         \
  X(pdfr_encoder_start_page)              \
  X(pdfr_encoder_write_strip)             \
  X(pdfr_encoder_write_page_xmp)          \
  X(pdfr_encoder_end_page)                \
  X(pdfr_encoder_end_document)            \
  X(pdfr_encoder_destroy)                 \
  X(pdfr_encoder_set_AES256_encrypter)    \
  X(pdfr_encoder_set_pubsec_encrypter)    \
  X(pd_alloc_new_pool)

// The entry points of the PDF/raster reader library (bound, never called).
#define OS_PDFRAS_READER_ENTRIES(X)  \
  X(pdfrasread_create)               \
  X(pdfrasread_page_width)           \
  X(pdfrasread_page_height)          \
  X(pdfrasread_page_horizontal_dpi)  \
  X(pdfrasread_page_format)          \
  X(pdfrasread_strip_compression)    \
  X(pdfrasread_read_raw_strip)       \
  X(pdfrasread_destroy)

#define OS_PDFRAS_ENUM(name) OS_PDFRAS_##name,
enum EOSPDFRASWRITER : int { OS_PDFRAS_WRITER_ENTRIES(OS_PDFRAS_ENUM) OS_PDFRAS_WRITER_COUNT };
enum EOSPDFRASREADER : int { OS_PDFRAS_READER_ENTRIES(OS_PDFRAS_ENUM) OS_PDFRAS_READER_COUNT };
#undef OS_PDFRAS_ENUM

// Created zero-filled (calloc); every field below starts as 0/null/false.
class COsImageImpl {
 public:
  // >>> Construction and binding (os_cosimage_bind.cpp) <<<
  // Reads the configuration values and binds the PDF/raster libraries.
  void Construct();
  // Releases everything the object holds (the destructor's work).
  void Destruct();

  // >>> The description and Create (os_cosimage_report.cpp, os_cosimage_create.cpp) <<<
  // Reads a <reportimage> text into the description fields.
  EOSSTS ParseReportImage(const char* a_szReportImage);
  EOSSTS Create(const char* a_szFilename, const char* a_szReportImage, bool a_blTemporary, bool a_blKeep,
                EOSIMAGEFILEFORMAT a_eosimagefileformat, EOSIMAGEMULTIPAGE a_eosimagemultipage, bool a_blPlainFile,
                bool a_blIcc, unsigned long a_ulDataOffset, const char* a_szCertificate,
                const char* a_szCertificatePassword, const char* a_szEncryption, bool a_blSignConfigured);
  void Close(bool a_blDeleteSource, bool a_blDeleteOutput, bool a_blOnlyCloseFile);
  void SetMetadata(char* a_szMetadata);

  // >>> Blocks and copying in chunk-size steps (os_cosimage_copy.cpp) <<<
  // The step of every copy: the chunk size, or 16 MiB when it is not positive.
  unsigned long ChunkStep() const;
  // Moves the view *a_ppvBlock to a_u64Offset over a_u64Bytes. On failure logs
  // "OsMemSharedRemap failed..." (level 64) and returns null; *a_ppvBlock is
  // then null when the block was dropped, else still its old view.
  static void* MoveView(void** a_ppvBlock, uint64_t a_u64Offset, uint64_t a_u64Bytes);
  // The size of the file behind a block (0 when it is not a tracked block).
  static uint64_t BlockSize(void* a_pvBlock);
  // Opens the source block (m_szSource) read-only with a first view at its
  // start. Null, after "OsMemSharedAlloc failed..." (level 64), when it cannot
  // be opened or holds fewer than a_u64Offset + a_u64Bytes bytes (no copy may
  // read past it).
  void* OpenSource(uint64_t a_u64Offset, uint64_t a_u64Bytes);
  // Gives a block back and clears the pointer (null does nothing).
  static void ReleaseBlock(void** a_ppvBlock);
  // Copies a_u64Bytes from the source block at a_u64SourceOffset to the output
  // block at a_u64OutputOffset, one step at a time; both views move and end
  // where the last step left them. OS_STS_FAIL when a view cannot be had.
  EOSSTS CopyToBlock(void** a_ppvSource, uint64_t a_u64SourceOffset, void** a_ppvOutput,
                     uint64_t a_u64OutputOffset, uint64_t a_u64Bytes);
  // As CopyToBlock, writing to the file open at a_fd at its current
  // position ("Write image failed..." when a write fails).
  EOSSTS CopyToFile(void** a_ppvSource, uint64_t a_u64SourceOffset, int a_fd, uint64_t a_u64Bytes);

  // >>> Writers <<<
  // TIFF and multi-page TIFF (os_cosimage_tiff.cpp).
  EOSSTS CreateTiff(const char* a_szFilename, bool a_blTemporary, bool a_blKeep, bool a_blPlainFile, bool a_blIcc,
                    unsigned long a_ulDataOffset);
  EOSSTS CreateMultipageTiff(const char* a_szFilename, EOSIMAGEMULTIPAGE a_eosimagemultipage, bool a_blTemporary,
                             bool a_blKeep);
  // JFIF (os_cosimage_jfif.cpp).
  EOSSTS CreateJfif(const char* a_szFilename, bool a_blTemporary, bool a_blKeep, bool a_blPlainFile,
                    unsigned long a_ulDataOffset);
  // BMP, DIB, raw rows (os_cosimage_bitmap.cpp); compressed images are decoded
  // first (os_cosimage_decompress.cpp).
  EOSSTS CreateBitmap(const char* a_szFilename, bool a_blFileHeader, bool a_blFlip, bool a_blTemporary,
                      bool a_blKeep, bool a_blPlainFile);
  EOSSTS Decompress(char* a_szDecoded, unsigned long a_sizetDecoded);
  // The writers' files (os_cosimage_output.cpp), each reached through its
  // folder held by the file seam: a new, empty, owner-only file reserved
  // beside a_szFilename (".name.XXXXXX"), and its rename to a_szFilename
  // once complete (on failure it is removed). Both log "Open failed...<%s>"
  // and return OS_STS_FAIL when refused.
  static EOSSTS ReserveOutput(const char* a_szFilename, char* a_szTemp, size_t a_sizetTemp);
  static EOSSTS PublishOutput(const char* a_szTemp, const char* a_szFilename);
  // Removes the file (or link) a_szPath names as itself; a folder stays.
  static void RemoveFile(const char* a_szPath);
  // Opens the regular file a_szPath names as OsFsOpenAt does (a_iFlags,
  // a_uOpts OS_FSFILE_*; a new file 0666 less the creation mask), never
  // through a link at its name: the descriptor, or -errno.
  static int OpenFile(const char* a_szPath, int a_iFlags, unsigned a_uOpts);
  // PDF/raster through the writer library (os_cosimage_pdf.cpp).
  EOSSTS CreatePdfraster(const char* a_szFilename, bool a_blTemporary, bool a_blKeep, bool a_blPlainFile,
                         unsigned long a_ulDataOffset, const char* a_szCertificate,
                         const char* a_szCertificatePassword, const char* a_szEncryption, bool a_blSignConfigured);
  // Appends bytes the PDF/raster library hands back; returns a_uLength, or 0
  // when the output block cannot take them.
  unsigned int OutputWriter(const unsigned char* a_pu8Data, unsigned int a_uOffset, unsigned int a_uLength);

  // >>> Reader (os_cosimage_open.cpp, os_cosimage_parse.cpp, os_cosimage_access.cpp) <<<
  EOSSTS Open(const char* a_szFilename, char* a_szReportImage, unsigned long a_sizetReportImage,
              EOSIMAGEFILEFORMAT* a_peosimagefileformat);
  // The header parsers work on m_pvKept, a view (at any offset) of a block
  // over the whole file m_szFilename, read-only or not: Open's view, or the
  // output block a writer has just filled. Each moves it with MoveView (so a
  // caller must take m_pvKept afresh afterwards; it is null when the block
  // was dropped), never reads past the file, and fills the description only
  // when the whole header was read: OS_STS_SUCCESS or OS_STS_FAIL (logged).
  EOSSTS ParseTiffHeader();
  EOSSTS ParseJfifHeader();
  EOSSTS ParsePdfrasterHeader();
  EOSSTS ParseBmpHeader();
  EOSSTS GetHeaderData(void* a_pvHeader, unsigned long a_sizetHeader, unsigned long* a_pvTransferred);
  EOSSTS GetImageData(void* a_pvData, unsigned long a_sizetOffset, unsigned long a_sizetBytes,
                      unsigned long* a_pvTransferred);
  EOSSTS Save(const char* a_szFilename);
  // Moves m_pvKept to a_u64Offset over at most a_u64Bytes (a_u64Bytes > 0)
  // and sets *a_pu64Bytes to how many of them the file holds there. Null,
  // logged, when the offset is at or past the file's end or the view cannot
  // be had.
  const unsigned char* KeptView(uint64_t a_u64Offset, uint64_t a_u64Bytes, uint64_t* a_pu64Bytes);

  // >>> State <<<
  COsFile* m_posfile;          // general file object, made with the object
  void* m_pvKept;              // view of the written or opened file, while kept
  bool m_blKept;
  uint32_t m_u32HeaderLength;  // bytes in front of the image data
  uint32_t m_u32Width;         // pixels
  uint32_t m_u32Height;
  uint32_t m_u32ImageSize;     // bytes
  uint32_t m_u32Resolution;    // dots per inch
  uint32_t m_u32End;           // multi-page: end of the file written so far
  uint32_t m_u32PageStart;     // multi-page: start of the current page
  long m_lChunkSize;           // ForceFileChunkSize
  long m_lBitmapWidth;         // ForceBitmapWidth, a mask by pixel type
  char m_szIccProfile[512];
  EOSIMAGEFORMAT m_eosimageformat;
  EOSIMAGECOMPRESSION m_eosimagecompression;
  char m_szSource[512];        // the source block's name
  char m_szFilename[512];      // the output (or opened) file
  EOSIMAGEFILEFORMAT m_eosimagefileformat;  // resolved by the last Create/Open

  void* m_pvDecompressContext;
  PFNOSIMAGEDECOMPRESS m_pfnDecompress;
  bool m_blFunctionListSearched;

  void* m_apvPlatform[7];      // the platform table handed to the writer library
  COsFile* m_posfilePdfReader;
  void* m_apvPdfReader[OS_PDFRAS_READER_COUNT];
  COsFile* m_posfilePdfWriter;
  void* m_apvPdfWriter[OS_PDFRAS_WRITER_COUNT];

  void* m_pvOutput;            // the PDF/raster writer's output block
  uint64_t m_u64OutputSize;    // its size: nothing is written past it
  bool m_blOutputFile;         // output written through a plain file, open at m_iOutputFd
  int m_iOutputFd;
  uint64_t m_u64Written;       // bytes written so far

  char* m_szMetadata;          // from SetMetadata (COsMem::Alloc)

  // >>> PDF/raster writer (os_cosimage_pdf*.cpp) <<<
  bool m_blOutputFailed;       // the output writer refused bytes: the document is lost
  bool m_blOutputTemporary;    // the output block's file goes with the block
  bool m_blOutputKeep;         // the output block is not cut when released
  // Gives up a document: releases the source and the output and deletes the
  // file being written (a_szWrite); OS_STS_FAIL.
  EOSSTS Abandon(void** a_ppvSource, const char* a_szWrite);
  // Closes the plain output file (nothing when none is open).
  void CloseOutputFile();
};
