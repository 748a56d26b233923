// Image files of scanned pages: TIFF and multi-page TIFF, JFIF, BMP/DIB and
// PDF/raster writers fed from a named file-backed block described by a
// <reportimage> text, and the reader that maps such a file and describes it.
// One object is used by one thread at a time; it takes no lock. Every
// operation blocks for its file I/O.
#pragma once

#include "os_def.h"

// The file format of Create and Open.
enum EOSIMAGEFILEFORMAT : int {
  OS_IMAGEFILE_UNDEFINED = 0,     // refused
  OS_IMAGEFILE_BYEXTENSION = 1,   // by the name's extension, else the first bytes
  OS_IMAGEFILE_TIFF = 2,
  OS_IMAGEFILE_MULTIPAGETIFF = 3,
  OS_IMAGEFILE_JFIF = 4,
  OS_IMAGEFILE_BMP = 5,           // file header, rows bottom-up
  OS_IMAGEFILE_BMPTOPDOWN = 6,    // file header, rows in source order
  OS_IMAGEFILE_DIB = 7,           // no file header, rows bottom-up
  OS_IMAGEFILE_RAWDIB = 8,        // no file header, rows in source order
  OS_IMAGEFILE_RAWBMP = 9,        // as 8, chosen by ".rawbmp" (Save refuses it)
  OS_IMAGEFILE_PDFRASTER = 10,
  OS_IMAGEFILE_RAW = 11,          // bytes without header (Open only)
};

// The role of one page of a multi-page TIFF (single-page formats take 1).
enum EOSIMAGEMULTIPAGE : int {
  OS_IMAGEPAGE_SINGLE = 1,
  OS_IMAGEPAGE_FIRST = 2,
  OS_IMAGEPAGE_NEXT = 3,
  OS_IMAGEPAGE_LAST = 4,
};

// Pixel type; 0 when the description gave none.
enum EOSIMAGEFORMAT : int {
  OS_IMAGEFORMAT_UNSET = 0,
  OS_IMAGEFORMAT_BITONAL = 1,  // one bit per pixel, first pixel in the high bit
  OS_IMAGEFORMAT_GRAY = 2,     // one byte per pixel
  OS_IMAGEFORMAT_COLOR = 3,    // red, green, blue bytes
};

// Compression of the image bytes; 0 when the description gave none.
enum EOSIMAGECOMPRESSION : int {
  OS_IMAGECOMPRESSION_UNSET = 0,
  OS_IMAGECOMPRESSION_NONE = 1,
  OS_IMAGECOMPRESSION_GROUP4 = 2,
  OS_IMAGECOMPRESSION_JPEG = 3,  // a complete JFIF stream
};

// A host's decoder of Group 4 and JPEG blocks for the bitmap writer: called
// with its context, the compressed block's name, its size, compression, pixel
// type, width, height, the file to write the decoded rows to (top row first)
// and the address of the image size, which it sets. Returns OS_STS_SUCCESS.
typedef EOSSTS (*PFNOSIMAGEDECOMPRESS)(void* a_pvContext, const char* a_szSource, unsigned int a_uImageSize,
                                       EOSIMAGECOMPRESSION a_eosimagecompression, EOSIMAGEFORMAT a_eosimageformat,
                                       unsigned int a_uWidth, unsigned int a_uHeight, const char* a_szOutput,
                                       unsigned int* a_puImageSize);

class COsImageImpl;

class COsImage {
 public:
  // Reads ForceFileChunkSize, ForceBitmapWidth and ForcePdfRasterSupported and
  // binds the PDF/raster libraries (all entry points or none). Without a
  // private part every operation logs "m_posimageimpl is null..." and fails
  // with OS_STS_FAIL.
  COsImage();
  // Releases the kept view, the output file, both libraries and the metadata.
  ~COsImage();
  COsImage(const COsImage&) = delete;
  COsImage& operator=(const COsImage&) = delete;

  // Writes a_szFilename from the block a <reportimage> text describes.
  // Arguments after the page role: plain file instead of a mapped block (TIFF,
  // JFIF, PDF/raster), embed the description's ICC profile (TIFF), data offset
  // into the source block (TIFF, JFIF), and for PDF/raster the signing
  // certificate file, its password, the encryption profile text and "sign with
  // the configured certificate". Format 1 appends the extension chosen from the
  // first bytes to a name without a known one. OS_STS_SUCCESS, or OS_STS_FAIL
  // (logged once); a failure removes a file this call created.
  EOSSTS Create(const char* a_szFilename, const char* a_szReportImage, bool a_blTemporary, bool a_blKeep,
                EOSIMAGEFILEFORMAT a_eosimagefileformat, EOSIMAGEMULTIPAGE a_eosimagemultipage, bool a_blPlainFile,
                bool a_blIcc, unsigned long a_ulDataOffset, const char* a_szCertificate,
                const char* a_szCertificatePassword, const char* a_szEncryption, bool a_blSignConfigured);
  // Ends an image or page sequence: releases the kept view; deletes the source
  // block's file and/or the output file when asked; a kept multi-page file is
  // cut at its end (retrying 10 ms apart for up to 5000 ms). With
  // a_blOnlyCloseFile and an open output file only that file is closed.
  void Close(bool a_blDeleteSource, bool a_blDeleteOutput, bool a_blOnlyCloseFile);
  // Takes ownership of a text from COsMem::Alloc (null allowed), released with
  // the next call or the object; PDF/raster embeds it as XMP metadata.
  void SetMetadata(char* a_szMetadata);
  // Registers the Group 4/JPEG decoder the bitmap writer calls.
  void RegisterDecompressionFunction(void* a_pvContext, PFNOSIMAGEDECOMPRESS a_pfnDecompress);

  // Maps a_szFilename read-only, recognises it by its first bytes and writes
  // its <reportimage> text into the buffer. A format pointer holding 11 takes
  // the file as raw bytes (no text written); on return it holds the format
  // recognised (0 none). OS_STS_SUCCESS or OS_STS_FAIL.
  EOSSTS Open(const char* a_szFilename, char* a_szReportImage, unsigned long a_sizetReportImage,
              EOSIMAGEFILEFORMAT* a_peosimagefileformat);
  // Copies the header of the image held (Open, or Create with keep).
  // Null buffer, size 0 and a count pointer: only the header length.
  // OS_STS_SUCCESS; OS_STS_NOMEMORY a buffer too small (*a_pvTransferred the
  // length needed); OS_STS_FAIL nothing held or a bad argument.
  EOSSTS GetHeaderData(void* a_pvHeader, unsigned long a_sizetHeader, unsigned long* a_pvTransferred);
  // Copies up to a_sizetBytes image bytes from a_sizetOffset into the image
  // data. Null buffer, offset 0, count 0 and a count pointer: only the image
  // size. OS_STS_NOMEMORY a count of 0 or an offset past the image
  // (*a_pvTransferred the image size); OS_STS_FAIL nothing held.
  EOSSTS GetImageData(void* a_pvData, unsigned long a_sizetOffset, unsigned long a_sizetBytes,
                      unsigned long* a_pvTransferred);
  // Copies the image held, header and data, into a new file (a DIB gets a
  // bitmap file header). OS_STS_SUCCESS, or OS_STS_FAIL with the file removed.
  EOSSTS Save(const char* a_szFilename);

 private:
  COsImageImpl* m_posimageimpl;
};
