// sim_page.cpp: one image of the simulated scanner, written into a file of
// its own (the named block the driver maps) with the shared page pattern,
// and the "reportimage" that describes it.
//
// Uncompressed images are the pattern's rows with the label over their
// first bytes; JPEG images (gray_8 and rgb_24 only; a bitonal window is
// written uncompressed) carry the label in a comment marker. The report's
// "blankimagecontent", "autocoloramount" and "autocolorthreshold" are
// measured on the page's pixels.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

#include "sim_page.h"
#include "sim_pattern.h"

namespace {

const char* const s_aszFormat[] = {"bw", "gray_8", "rgb_24"};

struct Size {
  uint32_t m_u32Width, m_u32Height;
};

Size PageSize(const SimWindow& a_window) {
  return Size{simpattern::Pixels(a_window.m_lWidth, a_window.m_iDpi),
              simpattern::Pixels(a_window.m_lHeight, a_window.m_iDpi)};
}

// Writes all of it; false on any error.
bool WriteAll(int a_iFd, const uint8_t* a_pu8, size_t a_sizet) {
  while (a_sizet) {
    const ssize_t n = write(a_iFd, a_pu8, a_sizet);
    if (n <= 0) return false;
    a_pu8 += n;
    a_sizet -= (size_t)n;
  }
  return true;
}

// The rows, one band of equal rows at a time, each band one gathered write
// of its one row (the label over the first row of the first band).
bool WriteRaw(const SimPage& a_page, Size a_size, const char* a_szLabel, int a_iFd, unsigned long long* a_pu64Size) {
  const size_t sizetRow = simpattern::RowBytes(a_page.m_window.m_iFormat, a_size.m_u32Width);
  std::vector<uint8_t> vecRow(sizetRow), vecFirst;
  iovec aiov[simpattern::CELL];
  for (uint32_t y = 0; y < a_size.m_u32Height; y += simpattern::CELL) {
    const uint32_t u32Rows = a_size.m_u32Height - y < simpattern::CELL ? a_size.m_u32Height - y : simpattern::CELL;
    simpattern::Row(a_page.m_iPatternSheet, a_page.m_iSide, a_page.m_blBlank, a_page.m_window.m_iFormat,
                    a_size.m_u32Width, y, vecRow.data());
    for (uint32_t r = 0; r < u32Rows; r++) aiov[r] = iovec{vecRow.data(), sizetRow};
    if (y == 0) {
      vecFirst = vecRow;
      const size_t sizetLabel = strlen(a_szLabel) + 1;
      memcpy(vecFirst.data(), a_szLabel, sizetLabel < sizetRow ? sizetLabel : sizetRow);
      aiov[0].iov_base = vecFirst.data();
    }
    const ssize_t n = writev(a_iFd, aiov, (int)u32Rows);
    if (n == (ssize_t)(sizetRow * u32Rows)) continue;
    // A short write: the rest row by row.
    size_t sizetDone = n > 0 ? (size_t)n : 0;
    for (uint32_t r = 0; r < u32Rows; r++) {
      const size_t sizetSkip = sizetDone < sizetRow ? sizetDone : sizetRow;
      sizetDone -= sizetSkip;
      if (!WriteAll(a_iFd, (const uint8_t*)aiov[r].iov_base + sizetSkip, sizetRow - sizetSkip)) return false;
    }
  }
  *a_pu64Size = (unsigned long long)sizetRow * a_size.m_u32Height;
  return true;
}

struct JpegError {
  jpeg_error_mgr m_mgr;
  jmp_buf m_jmp;
};

void JpegFail(j_common_ptr a_p) { longjmp(((JpegError*)a_p->err)->m_jmp, 1); }

bool WriteJpeg(const SimPage& a_page, Size a_size, const char* a_szLabel, FILE* a_pfile) {
  jpeg_compress_struct cinfo;
  JpegError error;
  cinfo.err = jpeg_std_error(&error.m_mgr);
  error.m_mgr.error_exit = JpegFail;
  const bool blRgb = a_page.m_window.m_iFormat == simpattern::FORMAT_RGB;
  std::vector<uint8_t> vecRow(simpattern::RowBytes(a_page.m_window.m_iFormat, a_size.m_u32Width));
  if (setjmp(error.m_jmp)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, a_pfile);
  cinfo.image_width = a_size.m_u32Width;
  cinfo.image_height = a_size.m_u32Height;
  cinfo.input_components = blRgb ? 3 : 1;
  cinfo.in_color_space = blRgb ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, a_page.m_window.m_iQuality, TRUE);
  cinfo.dct_method = JDCT_IFAST;
  cinfo.density_unit = 1;
  cinfo.X_density = cinfo.Y_density = (UINT16)a_page.m_window.m_iDpi;
  jpeg_start_compress(&cinfo, TRUE);
  jpeg_write_marker(&cinfo, JPEG_COM, (const JOCTET*)a_szLabel, (unsigned int)strlen(a_szLabel));
  uint32_t u32Band = UINT32_MAX;
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint32_t y = cinfo.next_scanline;
    if (y / simpattern::CELL != u32Band) {
      u32Band = y / simpattern::CELL;
      simpattern::Row(a_page.m_iPatternSheet, a_page.m_iSide, a_page.m_blBlank, a_page.m_window.m_iFormat,
                      a_size.m_u32Width, y, vecRow.data());
    }
    JSAMPROW prow = vecRow.data();
    jpeg_write_scanlines(&cinfo, &prow, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

bool WriteReport(const SimPage& a_page, Size a_size, const char* a_szName, unsigned long long a_u64Size, bool a_blJpeg,
                 const simpattern::Measure& a_measure, char* a_szReport, size_t a_sizetReport) {
  const SimWindow& w = a_page.m_window;
  const int i = snprintf(
      a_szReport, a_sizetReport,
      "\t<reportimage>\n\t\t<cameraid>%s</cameraid>\n\t\t<cameratype>%s</cameratype>\n"
      "\t\t<windowid>%s</windowid>\n\t\t<imageid>%08llu</imageid>\n\t\t<imagefilename>%s</imagefilename>\n"
      "\t\t<compressionmode>%s</compressionmode>\n\t\t<imageformat>%s</imageformat>\n"
      "\t\t<imageresolutionx>%d_dpi</imageresolutionx>\n\t\t<imageresolutiony>%d_dpi</imageresolutiony>\n"
      "\t\t<imageoffsetx>%ld</imageoffsetx>\n\t\t<imageoffsety>%ld</imageoffsety>\n"
      "\t\t<imagewidth>%ld</imagewidth>\n\t\t<imageheight>%ld</imageheight>\n"
      "\t\t<imagepixelwidth>%u</imagepixelwidth>\n\t\t<imagepixelheight>%u</imagepixelheight>\n"
      "\t\t<imagesize>%llu</imagesize>\n\t\t<pagenumber>%d</pagenumber>\n\t\t<sheetnumber>%d</sheetnumber>\n"
      "\t\t<blankimagecontent>%d</blankimagecontent>\n\t\t<autocoloramount>%d</autocoloramount>\n"
      "\t\t<autocolorthreshold>%d</autocolorthreshold>\n\t\t<multifeed>%s</multifeed>\n"
      "\t\t<endofsheet>%s</endofsheet>\n\t\t<imagemerged>false</imagemerged>\n"
      "\t\t<imagechunknumber>1</imagechunknumber>\n\t\t<imagechunklast>true</imagechunklast>\n\t</reportimage>\n",
      w.m_szCamera, w.m_szCamera, w.m_szId, a_page.m_u64ImageId, a_szName, a_blJpeg ? "jpeg" : "none",
      s_aszFormat[w.m_iFormat], w.m_iDpi, w.m_iDpi, w.m_lX, w.m_lY, w.m_lWidth, w.m_lHeight, a_size.m_u32Width,
      a_size.m_u32Height, a_u64Size, a_page.m_iSheet, a_page.m_iSheet, a_measure.m_iBlankContent,
      a_measure.m_iColorAmount, a_measure.m_iColorThreshold, a_page.m_blMultifeed ? "true" : "false",
      a_page.m_blLastOfSheet ? "true" : "false");
  return i > 0 && (size_t)i < a_sizetReport;
}

}  // namespace

unsigned long long SimNowMs() {
  return (unsigned long long)std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SimWindowDefault(SimWindow& a_window, const char* a_szId, const char* a_szCamera) {
  a_window = SimWindow{};
  snprintf(a_window.m_szId, sizeof(a_window.m_szId), "%s", a_szId);
  snprintf(a_window.m_szCamera, sizeof(a_window.m_szCamera), "%s", a_szCamera);
  a_window.m_iFormat = simpattern::FORMAT_BW;
  a_window.m_iDpi = 200;
  a_window.m_lWidth = 10200;  // 8.5 x 11 inch
  a_window.m_lHeight = 13200;
  a_window.m_iQuality = 85;
}

bool SimPageMake(const SimPage& a_page, const char* a_szName, const char* a_szLinkFrom, simpattern::Measure* a_pmeasure,
                 char* a_szReport, size_t a_sizetReport) {
  const Size size = PageSize(a_page.m_window);
  if (!size.m_u32Width || !size.m_u32Height) return false;
  const bool blJpegAsked = a_page.m_window.m_blJpeg && a_page.m_window.m_iFormat != simpattern::FORMAT_BW;
  const bool blLink = a_szLinkFrom && a_szLinkFrom[0];
  // The same page measures the same: a linked page's measure is known.
  const simpattern::Measure measure =
      blLink && a_pmeasure ? *a_pmeasure
                           : simpattern::MeasurePage(a_page.m_iPatternSheet, a_page.m_iSide, a_page.m_blBlank,
                                                     size.m_u32Width, size.m_u32Height);
  if (a_pmeasure) *a_pmeasure = measure;
  struct stat st;
  if (blLink) {
    // The same bytes under a new name: no copy.
    if (link(a_szLinkFrom, a_szName) != 0) return false;
    if (stat(a_szName, &st) == 0 && WriteReport(a_page, size, a_szName, (unsigned long long)st.st_size, blJpegAsked,
                                                measure, a_szReport, a_sizetReport))
      return true;
    unlink(a_szName);
    return false;
  }
  char szLabel[160];
  if (simpattern::Label(szLabel, sizeof(szLabel), a_page.m_iPatternSheet, a_page.m_window.m_szCamera,
                        a_page.m_window.m_szId) < 0)
    return false;
  const bool blJpeg = a_page.m_window.m_blJpeg && a_page.m_window.m_iFormat != simpattern::FORMAT_BW;
  const int iFd = open(a_szName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (iFd < 0) return false;
  unsigned long long u64Size = 0;
  bool blOk;
  if (blJpeg) {
    FILE* pfile = fdopen(iFd, "wb");
    blOk = pfile && WriteJpeg(a_page, size, szLabel, pfile) && fflush(pfile) == 0;
    if (blOk) u64Size = (unsigned long long)ftell(pfile);
    if (pfile)
      blOk = fclose(pfile) == 0 && blOk;
    else
      close(iFd);
  } else {
    blOk = WriteRaw(a_page, size, szLabel, iFd, &u64Size);
    blOk = close(iFd) == 0 && blOk;
  }
  if (blOk) blOk = WriteReport(a_page, size, a_szName, u64Size, blJpeg, measure, a_szReport, a_sizetReport);
  if (!blOk) unlink(a_szName);
  return blOk;
}
