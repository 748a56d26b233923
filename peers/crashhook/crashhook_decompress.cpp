// The crash-report library's image decoder, offered in its function list as
// "OsImageDecompress": a JPEG (JFIF) stream through libjpeg, a CCITT Group 4
// stream through libtiff. It reads the compressed bytes from the file the
// caller names, writes the decoded rows (top row first; gray one byte a
// pixel; colour blue, green, red; bitonal eight pixels a byte, first pixel in
// the high bit, 1 white) to the output file and stores their size.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>

#include "crashhook_trace.h"
#include "os_cosimage.h"

namespace {

// The caller's values (the driver's image enumerations and status).
constexpr int kCompressionGroup4 = 2;
constexpr int kCompressionJpeg = 3;
constexpr int kFormatBitonal = 1;
constexpr int kFormatGray = 2;
constexpr int kFormatColor = 3;

bool ReadBytes(const char* a_szFile, unsigned int a_uSize, std::vector<uint8_t>* a_pvec) {
  FILE* pfile = fopen(a_szFile, "rb");
  if (!pfile) return false;
  a_pvec->resize(a_uSize);
  const bool blOk = fread(a_pvec->data(), 1, a_uSize, pfile) == a_uSize;
  fclose(pfile);
  return blOk;
}

bool WriteBytes(const char* a_szFile, const std::vector<uint8_t>& a_vec) {
  FILE* pfile = fopen(a_szFile, "wb");
  if (!pfile) return false;
  bool blOk = fwrite(a_vec.data(), 1, a_vec.size(), pfile) == a_vec.size();
  blOk = fclose(pfile) == 0 && blOk;
  return blOk;
}

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jmpbuf;
};
void JpegFail(j_common_ptr a_pjpeg) { longjmp(reinterpret_cast<JpegError*>(a_pjpeg->err)->jmpbuf, 1); }
void JpegQuiet(j_common_ptr, int) {}

// Rows of a gray or colour JPEG of the given size; false for anything else.
bool DecodeJpeg(const std::vector<uint8_t>& a_vecIn, int a_iFormat, unsigned a_uWidth, unsigned a_uHeight,
                std::vector<uint8_t>* a_pvecOut) {
  if (a_iFormat != kFormatGray && a_iFormat != kFormatColor) return false;
  const unsigned uComponents = a_iFormat == kFormatColor ? 3 : 1;
  jpeg_decompress_struct jpeg;
  JpegError error;
  jpeg.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = JpegFail;
  error.mgr.emit_message = JpegQuiet;
  jpeg_create_decompress(&jpeg);
  if (setjmp(error.jmpbuf)) {
    jpeg_destroy_decompress(&jpeg);
    return false;
  }
  jpeg_mem_src(&jpeg, a_vecIn.data(), (unsigned long)a_vecIn.size());
  jpeg_read_header(&jpeg, TRUE);
  jpeg.out_color_space = uComponents == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(&jpeg);
  if (jpeg.output_width != a_uWidth || jpeg.output_height != a_uHeight ||
      (unsigned)jpeg.output_components != uComponents) {
    jpeg_destroy_decompress(&jpeg);
    return false;
  }
  const size_t sizetRow = (size_t)a_uWidth * uComponents;
  a_pvecOut->assign(sizetRow * a_uHeight, 0);
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW row = a_pvecOut->data() + sizetRow * jpeg.output_scanline;
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  if (uComponents == 3)
    for (size_t u = 0; u < a_pvecOut->size(); u += 3) std::swap((*a_pvecOut)[u], (*a_pvecOut)[u + 2]);
  return true;
}

// Rows of a Group 4 stream (white coded as 0, as fax streams are): libtiff
// decodes it as the one strip of a small TIFF file written beside the output.
bool DecodeGroup4(const std::vector<uint8_t>& a_vecIn, unsigned a_uWidth, unsigned a_uHeight, const char* a_szOutput,
                  std::vector<uint8_t>* a_pvecOut) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  const std::string strTiff = std::string(a_szOutput) + ".g4.tif";
  TIFF* ptiff = TIFFOpen(strTiff.c_str(), "w");
  if (!ptiff) return false;
  TIFFSetField(ptiff, TIFFTAG_IMAGEWIDTH, a_uWidth);
  TIFFSetField(ptiff, TIFFTAG_IMAGELENGTH, a_uHeight);
  TIFFSetField(ptiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(ptiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(ptiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(ptiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(ptiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(ptiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(ptiff, TIFFTAG_ROWSPERSTRIP, a_uHeight);
  const bool blWritten =
      TIFFWriteRawStrip(ptiff, 0, const_cast<uint8_t*>(a_vecIn.data()), (tmsize_t)a_vecIn.size()) >= 0;
  TIFFClose(ptiff);
  bool blOk = false;
  ptiff = blWritten ? TIFFOpen(strTiff.c_str(), "r") : nullptr;
  if (ptiff) {
    const size_t sizetRows = (size_t)((a_uWidth + 7) / 8) * a_uHeight;
    a_pvecOut->assign(sizetRows, 0);
    blOk = TIFFReadEncodedStrip(ptiff, 0, a_pvecOut->data(), (tmsize_t)sizetRows) == (tmsize_t)sizetRows;
    TIFFClose(ptiff);
  }
  unlink(strTiff.c_str());
  // The rows hold 1 for white.
  if (blOk)
    for (uint8_t& u8 : *a_pvecOut) u8 = (uint8_t)~u8;
  return blOk;
}

}  // namespace

// Declared with the host's own types (its image header), so the host calls it
// through a pointer of exactly this type.
extern "C" __attribute__((visibility("default"))) EOSSTS OsImageDecompress(
    void* /*a_pvContext*/, const char* a_szSource, unsigned int a_uImageSize, EOSIMAGECOMPRESSION a_eosimagecompression,
    EOSIMAGEFORMAT a_eosimageformat, unsigned int a_uWidth, unsigned int a_uHeight, const char* a_szOutput,
    unsigned int* a_puImageSize) {
  const int iCompression = (int)a_eosimagecompression;
  const int iFormat = (int)a_eosimageformat;
  std::vector<uint8_t> vecIn, vecOut;
  bool blOk = a_szSource && a_szOutput && a_puImageSize && a_uWidth && a_uHeight &&
              ReadBytes(a_szSource, a_uImageSize, &vecIn);
  if (blOk && iCompression == kCompressionJpeg)
    blOk = DecodeJpeg(vecIn, iFormat, a_uWidth, a_uHeight, &vecOut);
  else if (blOk && iCompression == kCompressionGroup4)
    blOk = iFormat == kFormatBitonal && DecodeGroup4(vecIn, a_uWidth, a_uHeight, a_szOutput, &vecOut);
  else
    blOk = false;
  blOk = blOk && vecOut.size() <= 0xFFFFFFFFu && WriteBytes(a_szOutput, vecOut);
  if (blOk) *a_puImageSize = (unsigned int)vecOut.size();
  char szLine[160];
  snprintf(szLine, sizeof(szLine), "OsImageDecompress %d %d %ux%u %u -> %s %zu", iCompression, iFormat, a_uWidth,
           a_uHeight, a_uImageSize, blOk ? "ok" : "fail", vecOut.size());
  CrashhookTrace(szLine);
  return blOk ? OS_STS_SUCCESS : OS_STS_FAIL;
}
