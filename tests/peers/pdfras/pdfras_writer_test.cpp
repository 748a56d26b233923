// The PDF/raster libraries driven as the image code drives them: loaded with
// dlopen, every entry point bound by name, one document per encoder written
// through the output writer of the platform table. The documents are judged
// by qpdf, pdfinfo and pdfimages, rendered back with pdftoppm and compared
// pixel by pixel with the image given, and searched at the places a
// PDF/raster reader looks (the image stream near the start, its end and the
// TWAIN Direct description near the end). Encrypted documents must open with
// their passwords only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "drv_siminstall.h"
#include "os_pdfras_api.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

// The writer's entry points, bound by name in one table as the image code binds them.
struct Writer {
  pfn_pdfr_encoder_get_digitalsignature get_digitalsignature;
  pfn_pdfr_digitalsignature_set_text set_contactinfo, set_location, set_name, set_reason;
  pfn_pdfr_encoder_create create;
  pfn_pdfr_signed_encoder_create signed_create;
  pfn_pdfr_encoder_set_creator set_creator;
  pfn_pdfr_encoder_set_resolution set_resolution;
  pfn_pdfr_encoder_set_pixelformat set_pixelformat;
  pfn_pdfr_encoder_set_compression set_compression;
  pfn_pdfr_encoder_start_page start_page;
  pfn_pdfr_encoder_write_strip write_strip;
  pfn_pdfr_encoder_write_page_xmp write_page_xmp;
  pfn_pdfr_encoder_end_page end_page;
  pfn_pdfr_encoder_end_document end_document;
  pfn_pdfr_encoder_destroy destroy;
  pfn_pdfr_encoder_set_AES256_encrypter set_aes256;
  pfn_pdfr_encoder_set_pubsec_encrypter set_pubsec;
  pfn_pd_alloc_new_pool alloc_pool;
};

const char* const s_aszWriterNames[] = {
    "pdfr_encoder_get_digitalsignature", "pdfr_digitalsignature_set_contactinfo",
    "pdfr_digitalsignature_set_location", "pdfr_digitalsignature_set_name", "pdfr_digitalsignature_set_reason",
    "pdfr_encoder_create", "pdfr_signed_encoder_create", "pdfr_encoder_set_creator", "pdfr_encoder_set_resolution",
    "pdfr_encoder_set_pixelformat", "pdfr_encoder_set_compression", "pdfr_encoder_start_page",
    "pdfr_encoder_write_strip", "pdfr_encoder_write_page_xmp", "pdfr_encoder_end_page", "pdfr_encoder_end_document",
    "pdfr_encoder_destroy", "pdfr_encoder_set_AES256_encrypter", "pdfr_encoder_set_pubsec_encrypter",
    "pd_alloc_new_pool"};
static_assert(sizeof(Writer) == sizeof(s_aszWriterNames), "one name per entry point");

const char* const s_aszReaderNames[] = {"pdfrasread_create", "pdfrasread_page_width", "pdfrasread_page_height",
                                        "pdfrasread_page_horizontal_dpi", "pdfrasread_page_format",
                                        "pdfrasread_strip_compression", "pdfrasread_read_raw_strip",
                                        "pdfrasread_destroy"};

// Binds every name of the list into consecutive pointers; false when one is missing.
bool Bind(void* a_pvLibrary, const char* const* a_pszNames, size_t a_n, void** a_ppv) {
  for (size_t i = 0; i < a_n; i++)
    if (!(a_ppv[i] = dlsym(a_pvLibrary, a_pszNames[i]))) return false;
  return true;
}

// The trace file of the whole program (the libraries read the variable at each call).
testsupport::TempDir& TraceDir() {
  static testsupport::TempDir s_dir;
  return s_dir;
}
std::string TracePath() { return TraceDir() / "pdfras.trace"; }

const Writer& LoadedWriter() {
  static Writer s_writer{};
  static bool s_bl = [] {
    void* pv = dlopen(testsupport::PeerPdfrasWriter(), RTLD_NOW | RTLD_LOCAL);
    return pv && Bind(pv, s_aszWriterNames, sizeof(s_aszWriterNames) / sizeof(*s_aszWriterNames), (void**)&s_writer);
  }();
  EXPECT_TRUE(s_bl) << dlerror();
  return s_writer;
}

int Collect(const unsigned char* a_pb, unsigned int a_uOffset, unsigned int a_uLength, void* a_pvCookie) {
  static_cast<std::string*>(a_pvCookie)->append((const char*)a_pb + a_uOffset, a_uLength);
  return (int)a_uLength;
}

// One document to write: a page of the given image, how it is kept, and the protection.
struct Page {
  Page(PdfrPixelFormat a_format, PdfrCompression a_compression, int a_iWidth, int a_iHeight, std::string a_data)
      : format(a_format), compression(a_compression), iWidth(a_iWidth), iHeight(a_iHeight), data(std::move(a_data)) {}
  PdfrPixelFormat format;
  PdfrCompression compression;
  int iWidth, iHeight;
  std::string data;  // the strip
  std::string xmp;
  std::string user, owner;  // AES-256 when both are given
  int iEncryptMetadata = 1;
};

// Writes the document as the image code does; the end_document result.
int Encode(const Page& a_page, std::string* a_pstrPdf, const char* a_szCert = nullptr) {
  const Writer& w = LoadedWriter();
  PdfrPlatform platform{malloc, free, nullptr, Collect, a_pstrPdf, memset, nullptr};
  platform.pool = w.alloc_pool(&platform);
  PdfrEncoder* penc = a_szCert ? w.signed_create(PDFR_API_LEVEL, &platform, a_szCert, "secret")
                               : w.create(PDFR_API_LEVEL, &platform);
  if (!penc) return PDFR_ERR_MEMORY;
  w.set_creator(penc, "Zunar Pelmit Inc.");
  if (PdfrDigitalSignature* psig = w.get_digitalsignature(penc)) {
    w.set_contactinfo(psig, "contact info");
    w.set_location(psig, "PC");
    w.set_name(psig, "TWAIN-Direct-on-TWAIN");
    w.set_reason(psig, "Scanning");
  }
  if (!a_page.user.empty()) w.set_aes256(penc, a_page.user.c_str(), a_page.owner.c_str(), 260, a_page.iEncryptMetadata);
  w.set_resolution(penc, 144.0, 144.0);
  w.set_pixelformat(penc, a_page.format);
  w.set_compression(penc, a_page.compression);
  int iStatus = w.start_page(penc, a_page.iWidth);
  if (iStatus == PDFR_OK)
    iStatus = w.write_strip(penc, a_page.iHeight, (const unsigned char*)a_page.data.data(), a_page.data.size());
  if (iStatus == PDFR_OK && !a_page.xmp.empty()) iStatus = w.write_page_xmp(penc, a_page.xmp.c_str());
  if (iStatus == PDFR_OK) iStatus = w.end_page(penc);
  if (iStatus == PDFR_OK) iStatus = w.end_document(penc);
  w.destroy(penc);
  return iStatus;
}

// Images with some structure: gradients and a frame, one byte per sample.
std::string Samples(int a_iWidth, int a_iHeight, int a_iChannels) {
  std::string s;
  for (int y = 0; y < a_iHeight; y++)
    for (int x = 0; x < a_iWidth; x++)
      for (int c = 0; c < a_iChannels; c++)
        s += (char)((x == 0 || y == 0) ? 0 : (x * 255 / a_iWidth + c * 80 + y * 3) & 0xFF);
  return s;
}

// Bitonal rows (first pixel in the high bit, 0 black): a black lower-left
// triangle, a black band along the top and white dots on black (fine detail).
std::string Bitonal(int a_iWidth, int a_iHeight) {
  const int iRow = (a_iWidth + 7) / 8;
  std::string s((size_t)(iRow * a_iHeight), '\0');
  for (int y = 0; y < a_iHeight; y++)
    for (int x = 0; x < a_iWidth; x++) {
      const bool blBlack = x * a_iHeight < y * a_iWidth || y < 5;
      if (!blBlack || (x % 3 == 0 && y % 3 == 0)) s[(size_t)(y * iRow + x / 8)] |= (char)(0x80 >> (x % 8));
    }
  return s;
}

std::string PythonWithImaging();

bool HaveTools() {
  static const bool s_bl = [] {
    for (const char* psz : {"qpdf", "pdfinfo", "pdfimages", "pdftoppm", "tiffcp"})
      if (testsupport::RunCommand(std::string("command -v ") + psz + " >/dev/null") != 0) return false;
    return !PythonWithImaging().empty();
  }();
  return s_bl;
}
#define REQUIRE_TOOLS()                                                                                  \
  if (!HaveTools())                                                                                      \
  GTEST_SKIP() << "qpdf, poppler-utils, libtiff-tools or python3-pil missing (scripts/deps.sh installs them)"

// The pixels of a PBM (P4, 1 black), PGM (P5) or PPM (P6) file as red-green-blue
// triples; empty when it is none of these.
std::string Rgb(const std::string& a_strFile, int* a_piWidth, int* a_piHeight) {
  const std::string s = testsupport::ReadFile(a_strFile);
  char szMagic[3] = "";
  int iUsed = 0;
  if (sscanf(s.c_str(), "%2s %d %d%n", szMagic, a_piWidth, a_piHeight, &iUsed) != 3) return "";
  if (szMagic[1] != '4' && sscanf(s.c_str(), "%*2s %*d %*d %*d%n", &iUsed) != 0) return "";
  const std::string body = s.substr((size_t)iUsed + 1);
  const size_t uPixels = (size_t)(*a_piWidth * *a_piHeight);
  std::string out;
  for (size_t i = 0; i < uPixels; i++) {
    if (szMagic[1] == '6') {
      out += body.substr(3 * i, 3);
    } else {
      const size_t uRow = (size_t)(*a_piWidth + 7) / 8, y = i / (size_t)*a_piWidth, x = i % (size_t)*a_piWidth;
      const char c = szMagic[1] == '5' ? body[i] : (body[y * uRow + x / 8] & (0x80 >> (x % 8))) ? 0 : (char)255;
      out.append(3, c);
    }
  }
  return out;
}

// The same pixels as triples, from one or three bytes per pixel.
std::string AsRgb(const std::string& a_strSamples, int a_iChannels) {
  if (a_iChannels == 3) return a_strSamples;
  std::string out;
  for (char c : a_strSamples) out.append(3, c);
  return out;
}

// Renders page 1 at the image's resolution.
std::string Render(const std::string& a_strPdf, int* a_piWidth, int* a_piHeight, const std::string& a_strPassword) {
  testsupport::TempDir dir;
  std::string out;
  if (testsupport::RunArgv({"pdftoppm", "-r", "144", "-singlefile", "-upw", a_strPassword, a_strPdf, dir / "page"},
                           &out) != 0) {
    ADD_FAILURE() << out;
    return "";
  }
  return Rgb(dir / "page.ppm", a_piWidth, a_piHeight);
}

// The image of page 1 as pdfimages extracts (decrypts and decodes) it.
std::string Extract(const std::string& a_strPdf, int* a_piWidth, int* a_piHeight, const std::string& a_strPassword) {
  testsupport::TempDir dir;
  std::string out;
  if (testsupport::RunArgv({"pdfimages", "-upw", a_strPassword, a_strPdf, dir / "image"}, &out) != 0) {
    ADD_FAILURE() << out;
    return "";
  }
  for (const char* psz : {"image-000.ppm", "image-000.pgm", "image-000.pbm"})
    if (access((dir / psz).c_str(), F_OK) == 0) return Rgb(dir / psz, a_piWidth, a_piHeight);
  ADD_FAILURE() << "pdfimages wrote no image";
  return "";
}

// Gray samples of a bitonal image: 0 black, 255 white.
std::string Expand(const std::string& a_strBits, int a_iWidth, int a_iHeight) {
  const int iRow = (a_iWidth + 7) / 8;
  std::string s;
  for (int y = 0; y < a_iHeight; y++)
    for (int x = 0; x < a_iWidth; x++)
      s += (char)((a_strBits[(size_t)(y * iRow + x / 8)] & (0x80 >> (x % 8))) ? 255 : 0);
  return s;
}

// The value pdfinfo gives for a key ("Pages", "Page size", ...), spaces trimmed.
std::string Info(const std::string& a_strOut, const std::string& a_strKey) {
  const size_t uAt = ("\n" + a_strOut).find("\n" + a_strKey + ":");
  if (uAt == std::string::npos) return "(missing)";
  size_t uFrom = uAt + a_strKey.size() + 1;
  while (uFrom < a_strOut.size() && a_strOut[uFrom] == ' ') uFrom++;
  return a_strOut.substr(uFrom, a_strOut.find('\n', uFrom) - uFrom);
}

// The largest and the mean difference of two sample strings of the same length (256 when they differ in length).
int MaxDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 256;
  int iMax = 0;
  for (size_t i = 0; i < a.size(); i++) iMax = std::max(iMax, std::abs((unsigned char)a[i] - (unsigned char)b[i]));
  return iMax;
}
// The mean difference of two sample strings of the same length (256 when they differ in length).
double MeanDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 256;
  double d = 0;
  for (size_t i = 0; i < a.size(); i++) d += std::abs((unsigned char)a[i] - (unsigned char)b[i]);
  return d / (double)a.size();
}

// The largest difference of the means of 15 × 15-pixel blocks of two images of
// triples: a rasteriser smooths edges and may place an image half a pixel off,
// but a page drawn upside down, mirrored or misplaced differs block by block.
int BlockDifference(const std::string& a, const std::string& b, int a_iWidth, int a_iHeight) {
  const size_t uSize = (size_t)(3 * a_iWidth * a_iHeight);
  if (a.size() != uSize || b.size() != uSize) return 256;
  int iMax = 0;
  for (int by = 0; by + 15 <= a_iHeight; by += 15) {
    for (int bx = 0; bx + 15 <= a_iWidth; bx += 15) {
      for (int c = 0; c < 3; c++) {
        int iA = 0, iB = 0;
        for (int y = by; y < by + 15; y++)
          for (int x = bx; x < bx + 15; x++) {
            iA += (unsigned char)a[(size_t)(3 * (y * a_iWidth + x) + c)];
            iB += (unsigned char)b[(size_t)(3 * (y * a_iWidth + x) + c)];
          }
        iMax = std::max(iMax, std::abs(iA - iB) / 225);
      }
    }
  }
  return iMax;
}

uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t u = 0;
  for (int i = bytes - 1; i >= 0; i--) u = (u << 8) | (unsigned char)s[at + (size_t)i];
  return u;
}

// A little-endian uncompressed bitonal TIFF of one strip; 0 bits white (WhiteIsZero).
std::string BitonalTiff(const std::string& a_strBits, int a_iWidth, int a_iHeight) {
  std::string ifd;
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    const uint32_t a[3] = {(uint32_t)(tag | (type << 16)), 1, value};
    ifd.append((const char*)a, sizeof(a));
  };
  const uint32_t uStrip = 8 + 2 + 9 * 12 + 4;
  entry(256, 4, (uint32_t)a_iWidth);
  entry(257, 4, (uint32_t)a_iHeight);
  entry(258, 3, 1);
  entry(259, 3, 1);
  entry(262, 3, 0);
  entry(273, 4, uStrip);
  entry(277, 3, 1);
  entry(278, 4, (uint32_t)a_iHeight);
  entry(279, 4, (uint32_t)a_strBits.size());
  std::string inverted = a_strBits;
  for (char& c : inverted) c = (char)~c;
  const uint16_t uCount = 9;
  return std::string("II*\0\x08\0\0\0", 8) + std::string((const char*)&uCount, 2) + ifd + std::string(4, '\0') +
         inverted;
}

// The Group 4 strip of a bitonal image, coded by tiffcp; empty on failure.
std::string Group4(const std::string& a_strBits, int a_iWidth, int a_iHeight) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "in.tif", BitonalTiff(a_strBits, a_iWidth, a_iHeight));
  std::string out;
  if (testsupport::RunArgv({"tiffcp", "-c", "g4", "-r", "100000", dir / "in.tif", dir / "out.tif"}, &out) != 0) {
    ADD_FAILURE() << out;
    return "";
  }
  const std::string t = testsupport::ReadFile(dir / "out.tif");
  if (t.size() < 8 || t.compare(0, 2, "II") != 0) return "";
  const size_t uIfd = Le(t, 4, 4);
  uint32_t uOffset = 0, uBytes = 0;
  for (uint32_t i = 0, n = Le(t, uIfd, 2); i < n; i++) {
    const size_t at = uIfd + 2 + 12 * i;
    const uint32_t uValue = Le(t, at + 2, 2) == 3 ? Le(t, at + 8, 2) : Le(t, at + 8, 4);
    if (Le(t, at, 2) == 273) uOffset = uValue;
    if (Le(t, at, 2) == 279) uBytes = uValue;
  }
  return uOffset && uOffset + uBytes <= t.size() ? t.substr(uOffset, uBytes) : "";
}

// A Python interpreter that has the imaging library, or "".
std::string PythonWithImaging() {
  static const std::string s_str = [] {
    for (const char* psz : {"/usr/bin/python3", "python3"})
      if (testsupport::RunArgv({psz, "-c", "import PIL.Image"}) == 0) return std::string(psz);
    return std::string();
  }();
  return s_str;
}

// A JPEG (JFIF) of the samples, coded by the imaging library; empty on failure.
std::string Jpeg(const std::string& a_strSamples, PdfrPixelFormat a_format, int a_iWidth, int a_iHeight) {
  testsupport::TempDir dir;
  const bool blRgb = a_format == PDFR_RGB24;
  testsupport::WriteFile(dir / "in.pnm", std::string(blRgb ? "P6\n" : "P5\n") + std::to_string(a_iWidth) + " " +
                                             std::to_string(a_iHeight) + "\n255\n" + a_strSamples);
  std::string out;
  if (testsupport::RunArgv({PythonWithImaging(), "-c",
                            "import sys, PIL.Image; PIL.Image.open(sys.argv[1]).save(sys.argv[2], 'JPEG', quality=95)",
                            dir / "in.pnm", dir / "out.jpg"},
                           &out) != 0) {
    ADD_FAILURE() << out;
    return "";
  }
  return testsupport::ReadFile(dir / "out.jpg");
}

// The value of one element of the TWAIN Direct description.
std::string Element(const std::string& a_strText, const std::string& a_strName) {
  const size_t uStart = a_strText.find("<" + a_strName + ">");
  const size_t uEnd = a_strText.find("</" + a_strName + ">");
  if (uStart == std::string::npos || uEnd == std::string::npos) return "(missing)";
  const size_t uFrom = uStart + a_strName.size() + 2;
  return a_strText.substr(uFrom, uEnd - uFrom);
}

// What a PDF/raster reader takes from the first and the last 4096 bytes.
struct ReaderView {
  size_t uHeader = 0, uImage = 0;
  std::string strDescription;
};

bool ReadLikeAReader(const std::string& a_strPdf, ReaderView* a_pview) {
  const std::string head = a_strPdf.substr(0, 4096);
  const size_t uColorSpace = head.find("/ColorSpace");
  if (uColorSpace == std::string::npos) return false;
  const size_t uStream = head.find("\r\nstream\r\n", uColorSpace);
  if (uStream == std::string::npos) return false;
  a_pview->uHeader = uStream + 10;
  const size_t uTail = a_strPdf.size() > 4096 ? a_strPdf.size() - 4096 : 0;
  const std::string tail = a_strPdf.substr(uTail);
  const size_t uEnd = tail.find("\r\nendstream\r\n");
  if (uEnd == std::string::npos) return false;
  a_pview->uImage = uTail + uEnd - a_pview->uHeader;
  const size_t uOpen = tail.find("<twaindirect:twaindirect>", uEnd);
  const size_t uClose = tail.find("</twaindirect:twaindirect>", uEnd);
  if (uOpen == std::string::npos || uClose == std::string::npos) return false;
  a_pview->strDescription = tail.substr(uOpen, uClose - uOpen);
  return true;
}

// A page XMP packet as the image code builds it: the TWAIN Direct metadata of
// the image (here 1200 bytes of text) in Base64 inside twaindirect:metadata.
std::string HostXmp() {
  static const char s_szAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  const std::string metadata = testsupport::Bytes(1200, 7);
  for (size_t i = 0; i + 3 <= metadata.size(); i += 3) {
    const uint32_t u = (uint32_t)(unsigned char)metadata[i] << 16 | (uint32_t)(unsigned char)metadata[i + 1] << 8 |
                       (unsigned char)metadata[i + 2];
    for (int k = 3; k >= 0; k--) base64 += s_szAlphabet[(u >> (6 * k)) & 63];
  }
  return "<?xpacket begin=\"?\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpdata xmlns:x=\"adobe:ns:meta/\">"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns:twaindirect=\"http://www.twaindirect.org/twaindirect/\">"
         "<rdf:Description rdf:about=\"http://www.twaindirect.org/twaindirect/#metadata\"><twaindirect:metadata>" +
         base64 + "</twaindirect:metadata></rdf:Description></rdf:RDF></x:xmpdata><?xpacket end=\"w\"?>";
}

// One case of the table: the page and what the tools must say of it.
struct Case {
  const char* szName;
  PdfrPixelFormat format;
  PdfrCompression compression;
  bool blEncrypted;
  int iEncryptMetadata;
  const char* szColor;     // pdfimages' colour column
  const char* szBits;      // its bits per component
  const char* szEncoding;  // its encoding column
  const char* szFormat;    // s:pixelFormat
  const char* szCompression;
  int iTolerance;  // 0: the image extracted is the one given; else the mean difference allowed (JPEG)
};

const Case s_acases[] = {
    {"gray", PDFR_GRAY8, PDFR_UNCOMPRESSED, false, 1, "gray", "8", "image", "gray8", "none", 0},
    {"rgb", PDFR_RGB24, PDFR_UNCOMPRESSED, false, 1, "rgb", "8", "image", "rgb24", "none", 0},
    {"bitonal", PDFR_BITONAL, PDFR_UNCOMPRESSED, false, 1, "gray", "1", "image", "bw1", "none", 0},
    {"jpeg_gray", PDFR_GRAY8, PDFR_JPEG, false, 1, "gray", "8", "jpeg", "gray8", "jpeg", 4},
    {"jpeg_rgb", PDFR_RGB24, PDFR_JPEG, false, 1, "rgb", "8", "jpeg", "rgb24", "jpeg", 10},
    {"group4", PDFR_BITONAL, PDFR_CCITTG4, false, 1, "gray", "1", "ccitt", "bw1", "group4", 0},
    {"gray_aes", PDFR_GRAY8, PDFR_UNCOMPRESSED, true, 1, "gray", "8", "image", "gray8", "none", 0},
    {"rgb_aes_clearmeta", PDFR_RGB24, PDFR_UNCOMPRESSED, true, 0, "rgb", "8", "image", "rgb24", "none", 0},
    {"jpeg_aes", PDFR_GRAY8, PDFR_JPEG, true, 1, "gray", "8", "jpeg", "gray8", "jpeg", 4},
    {"group4_aes", PDFR_BITONAL, PDFR_CCITTG4, true, 0, "gray", "1", "ccitt", "bw1", "group4", 0},
};

// Cases print as their names.
void PrintTo(const Case& a_case, std::ostream* a_pos) { *a_pos << a_case.szName; }

class PdfrasWriter : public ::testing::TestWithParam<Case> {};

const int kWidth = 90, kHeight = 60;  // 45 × 30 points at 144 dpi

TEST_P(PdfrasWriter, ToolsAcceptTheDocumentAndRenderTheImageGiven) {
  REQUIRE_TOOLS();
  const Case& c = GetParam();
  const std::string samples = c.format == PDFR_BITONAL ? Bitonal(kWidth, kHeight)
                                                       : Samples(kWidth, kHeight, c.format == PDFR_RGB24 ? 3 : 1);
  const std::string expected = c.format == PDFR_BITONAL ? AsRgb(Expand(samples, kWidth, kHeight), 1)
                                                          : AsRgb(samples, c.format == PDFR_RGB24 ? 3 : 1);
  Page page(c.format, c.compression, kWidth, kHeight, samples);
  if (c.compression == PDFR_CCITTG4) page.data = Group4(samples, kWidth, kHeight);
  if (c.compression == PDFR_JPEG) page.data = Jpeg(samples, c.format, kWidth, kHeight);
  ASSERT_FALSE(page.data.empty());
  page.xmp = HostXmp();
  if (c.blEncrypted) {
    page.user = "user pw";
    page.owner = "owner pw";
    page.iEncryptMetadata = c.iEncryptMetadata;
  }
  std::string pdf;
  ASSERT_EQ(PDFR_OK, Encode(page, &pdf));
  testsupport::TempDir dir;
  const std::string file = dir / "page.pdf";
  testsupport::WriteFile(file, pdf);
  const std::string password = c.blEncrypted ? "--password=user pw" : "--password=";

  std::string out;
  EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--check", password, file}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("No syntax or stream encoding errors")) << out;
  EXPECT_EQ(0, testsupport::RunArgv({"pdfinfo", "-upw", page.user, file}, &out)) << out;
  EXPECT_EQ("1", Info(out, "Pages")) << out;
  EXPECT_EQ("45 x 30 pts", Info(out, "Page size")) << out;
  EXPECT_EQ(c.blEncrypted ? "yes" : "no", Info(out, "Encrypted").substr(0, c.blEncrypted ? 3 : 2)) << out;
  EXPECT_EQ("Zunar Pelmit Inc.", Info(out, "Creator")) << out;
  EXPECT_EQ(0, testsupport::RunArgv({"pdfimages", "-list", "-upw", page.user, file}, &out)) << out;
  std::istringstream rows(out.substr(out.rfind("---") + 4));
  std::vector<std::string> row((std::istream_iterator<std::string>(rows)), std::istream_iterator<std::string>());
  ASSERT_GE(row.size(), 9u) << out;
  EXPECT_EQ((std::vector<std::string>{"image", std::to_string(kWidth), std::to_string(kHeight), c.szColor,
                                      c.format == PDFR_RGB24 ? "3" : "1", c.szBits, c.szEncoding}),
            std::vector<std::string>(row.begin() + 2, row.begin() + 9))
      << out;

  // The image as stored (exact unless JPEG), and the page as drawn (rendering smooths a little).
  int iWidth = 0, iHeight = 0;
  const std::string extracted = Extract(file, &iWidth, &iHeight, page.user);
  if (c.iTolerance == 0)
    EXPECT_EQ(0, MaxDifference(extracted, expected));
  else
    EXPECT_LE(MeanDifference(extracted, expected), c.iTolerance);
  EXPECT_EQ(kWidth, iWidth);
  EXPECT_EQ(kHeight, iHeight);
  const std::string rendered = Render(file, &iWidth, &iHeight, page.user);
  EXPECT_EQ(kWidth, iWidth);
  EXPECT_EQ(kHeight, iHeight);
  EXPECT_LE(BlockDifference(rendered, expected, kWidth, kHeight), 16);

  ReaderView view;
  if (!c.blEncrypted) {
    ASSERT_TRUE(ReadLikeAReader(pdf, &view));
    EXPECT_EQ(page.data.size(), view.uImage);
    EXPECT_EQ(page.data, pdf.substr(view.uHeader, view.uImage));
  } else if (c.iEncryptMetadata == 0) {
    // The image is ciphertext, but the description stays readable.
    ASSERT_TRUE(ReadLikeAReader(pdf, &view));
    EXPECT_EQ(std::string::npos, pdf.find(page.data.substr(0, 64)));
  } else {
    EXPECT_FALSE(ReadLikeAReader(pdf, &view));
    EXPECT_EQ(std::string::npos, pdf.find("twaindirect"));
  }
  if (!view.strDescription.empty()) {
    EXPECT_EQ(c.szCompression, Element(view.strDescription, "s:compression"));
    EXPECT_EQ("144", Element(view.strDescription, "n:resolution"));
    EXPECT_EQ(std::to_string(kWidth), Element(view.strDescription, "n:pixelWidth"));
    EXPECT_EQ(std::to_string(kHeight), Element(view.strDescription, "n:pixelHeight"));
    EXPECT_EQ(c.szFormat, Element(view.strDescription, "s:pixelFormat"));
  }

  if (c.blEncrypted) {
    // Revision 6 with the permissions given; the owner password opens it too, a wrong one does not.
    EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--show-encryption", "--password=owner pw", file}, &out)) << out;
    EXPECT_NE(std::string::npos, out.find("R = 6")) << out;
    EXPECT_NE(std::string::npos, out.find("P = -3644")) << out;  // 260 with the reserved bits
    EXPECT_NE(std::string::npos, out.find("stream encryption method: AESv3")) << out;
    EXPECT_NE(0, testsupport::RunArgv({"qpdf", "--check", "--password=wrong", file}, &out)) << out;
    EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--password=owner pw", "--decrypt", file, dir / "clear.pdf"}, &out))
        << out;
    EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--check", dir / "clear.pdf"}, &out)) << out;
    const std::string clear = testsupport::ReadFile(dir / "clear.pdf");
    EXPECT_NE(std::string::npos, clear.find("<twaindirect:twaindirect>"));
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PdfrasWriter, ::testing::ValuesIn(s_acases),
                         [](const ::testing::TestParamInfo<Case>& a_info) { return a_info.param.szName; });

// Calls out of order or with a wrong strip are refused, and such a document is never delivered.
TEST(PdfrasWriterCalls, RefusesWhatCannotMakeAPage) {
  const Writer& w = LoadedWriter();
  std::string pdf;
  PdfrPlatform platform{malloc, free, nullptr, Collect, &pdf, memset, nullptr};
  platform.pool = w.alloc_pool(&platform);
  EXPECT_EQ(nullptr, w.create(2, &platform));
  PdfrEncoder* penc = w.create(PDFR_API_LEVEL, &platform);
  ASSERT_NE(nullptr, penc);
  EXPECT_EQ(nullptr, w.get_digitalsignature(penc));
  const unsigned char ab[16] = {0};
  EXPECT_EQ(PDFR_ERR_STATE, w.write_strip(penc, 1, ab, 4));
  EXPECT_EQ(PDFR_ERR_STATE, w.start_page(penc, 4));  // no resolution yet
  w.set_resolution(penc, 300, 300);
  w.set_pixelformat(penc, PDFR_BITONAL);
  w.set_compression(penc, PDFR_JPEG);
  EXPECT_EQ(PDFR_ERR_STATE, w.start_page(penc, 4));
  w.set_pixelformat(penc, PDFR_GRAY8);
  ASSERT_EQ(PDFR_OK, w.start_page(penc, 4));
  EXPECT_EQ(PDFR_OK, w.write_strip(penc, 1, ab, 16));
  EXPECT_EQ(PDFR_ERR_STATE, w.write_strip(penc, 1, ab, 16));  // a JPEG page is one strip
  w.set_compression(penc, PDFR_UNCOMPRESSED);
  ASSERT_EQ(PDFR_OK, w.start_page(penc, 4));
  EXPECT_EQ(PDFR_ERR_ARGUMENT, w.write_strip(penc, 2, ab, 7));  // two rows of 4 are 8 bytes
  EXPECT_EQ(PDFR_ERR_STATE, w.end_page(penc));                   // no rows
  EXPECT_EQ(PDFR_ERR_STATE, w.end_document(penc));
  EXPECT_TRUE(pdf.empty());
  w.destroy(penc);

  pdf.clear();
  penc = w.create(PDFR_API_LEVEL, &platform);
  ASSERT_NE(nullptr, penc);
  EXPECT_EQ(PDFR_ERR_STATE, w.end_document(penc));  // no page
  EXPECT_TRUE(pdf.empty());
  w.destroy(penc);
}

// The output writer taking fewer bytes than offered fails the document.
TEST(PdfrasWriterCalls, AShortOutputWriterFailsTheDocument) {
  const Writer& w = LoadedWriter();
  PdfrPlatform platform{malloc, free, nullptr,
                        [](const unsigned char*, unsigned int, unsigned int a_u, void*) { return (int)a_u / 2; },
                        nullptr, memset, nullptr};
  PdfrEncoder* penc = w.create(PDFR_API_LEVEL, &platform);
  ASSERT_NE(nullptr, penc);
  w.set_resolution(penc, 300, 300);
  w.set_pixelformat(penc, PDFR_GRAY8);
  w.set_compression(penc, PDFR_UNCOMPRESSED);
  const unsigned char ab[4] = {1, 2, 3, 4};
  ASSERT_EQ(PDFR_OK, w.start_page(penc, 4));
  ASSERT_EQ(PDFR_OK, w.write_strip(penc, 1, ab, 4));
  EXPECT_EQ(PDFR_ERR_OUTPUT, w.end_document(penc));
  w.destroy(penc);
}

// Signing and public-key encryption are recorded in the trace, not applied;
// the trace names every call and never holds a password.
TEST(PdfrasWriterCalls, TraceRecordsSignerAndRecipientsWithoutSecrets) {
  REQUIRE_TOOLS();
  testsupport::ScopedEnv trace("QVM_PDFRAS_TRACE", TracePath().c_str());
  std::remove(TracePath().c_str());
  const Writer& w = LoadedWriter();
  std::string pdf;
  PdfrPlatform platform{malloc, free, nullptr, Collect, &pdf, memset, nullptr};
  platform.pool = w.alloc_pool(&platform);
  PdfrEncoder* penc = w.signed_create(PDFR_API_LEVEL, &platform, "/certs/scanner.pfx", "pfx secret");
  ASSERT_NE(nullptr, penc);
  PdfrDigitalSignature* psig = w.get_digitalsignature(penc);
  ASSERT_NE(nullptr, psig);
  w.set_reason(psig, "Scanning");
  const PdfrRecipient recipient{"/certs/recipient.cer", 260};
  EXPECT_EQ(PDFR_OK, w.set_pubsec(penc, &recipient, 1, PDFR_PUBSEC_AES256, 1));
  w.set_resolution(penc, 144, 144);
  w.set_pixelformat(penc, PDFR_GRAY8);
  w.set_compression(penc, PDFR_UNCOMPRESSED);
  const std::string samples = Samples(kWidth, kHeight, 1);
  ASSERT_EQ(PDFR_OK, w.start_page(penc, kWidth));
  ASSERT_EQ(PDFR_OK, w.write_strip(penc, kHeight, (const unsigned char*)samples.data(), samples.size()));
  ASSERT_EQ(PDFR_OK, w.end_document(penc));
  w.destroy(penc);

  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "page.pdf", pdf);
  std::string out;
  EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--check", dir / "page.pdf"}, &out)) << out;
  EXPECT_EQ(0, testsupport::RunArgv({"pdfinfo", dir / "page.pdf"}, &out)) << out;
  EXPECT_EQ("no", Info(out, "Encrypted")) << out;

  const std::string text = testsupport::ReadFile(TracePath());
  size_t uAt = 0;
  for (const char* psz : {"pd_alloc_new_pool -> pool", "pdfr_signed_encoder_create level=1 cert=</certs/scanner.pfx> "
                          "password=set", "pdfr_encoder_get_digitalsignature", "signed=1",
                          "pdfr_digitalsignature_set_reason <Scanning>", "pdfr_encoder_set_pubsec_encrypter",
                          "algorithm=3 metadata=1 -> 0", "recipient </certs/recipient.cer> perms=260",
                          "pdfr_encoder_set_resolution", "pdfr_encoder_start_page", "width=90 -> 0",
                          "pdfr_encoder_write_strip", "rows=60 bytes=5400 -> 0", "pdfr_encoder_end_document",
                          "encryption=pubsec(recorded) signed=1", "pdfr_encoder_destroy"}) {
    const size_t uFound = text.find(psz, uAt);
    ASSERT_NE(std::string::npos, uFound) << "no <" << psz << "> after byte " << uAt << " of\n" << text;
    uAt = uFound;
  }
  EXPECT_EQ(std::string::npos, text.find("pfx secret"));
}

TEST(PdfrasWriterCalls, AesPasswordsStayOutOfTheTrace) {
  testsupport::ScopedEnv trace("QVM_PDFRAS_TRACE", TracePath().c_str());
  std::remove(TracePath().c_str());
  Page page(PDFR_GRAY8, PDFR_UNCOMPRESSED, 4, 1, "abcd");
  page.user = "user secret";
  page.owner = "owner secret";
  std::string pdf;
  ASSERT_EQ(PDFR_OK, Encode(page, &pdf));
  const std::string text = testsupport::ReadFile(TracePath());
  EXPECT_NE(std::string::npos, text.find("pdfr_encoder_set_AES256_encrypter")) << text;
  EXPECT_NE(std::string::npos, text.find("user=set owner=set perms=260 metadata=1 -> 0")) << text;
  EXPECT_NE(std::string::npos, text.find("encryption=aes256")) << text;
  EXPECT_EQ(std::string::npos, text.find("secret")) << text;
  EXPECT_EQ(std::string::npos, pdf.find("secret"));
}

// Every AES-256 document opens with either password and with no other: each
// has its own salts and file key, so a fault in the iterated hash that only
// some salts reveal shows in one of them.
TEST(PdfrasWriterCalls, EveryAesDocumentOpensWithEitherPasswordOnly) {
  REQUIRE_TOOLS();
  testsupport::TempDir dir;
  for (int i = 0; i < 8; i++) {
    Page page(PDFR_GRAY8, PDFR_UNCOMPRESSED, 4, 1, "abcd");
    page.user = "user " + std::to_string(i);
    page.owner = "owner " + std::to_string(i);
    std::string pdf, out;
    ASSERT_EQ(PDFR_OK, Encode(page, &pdf));
    const std::string file = dir / ("aes" + std::to_string(i) + ".pdf");
    testsupport::WriteFile(file, pdf);
    EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--check", "--password=" + page.user, file}, &out)) << out;
    EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--check", "--password=" + page.owner, file}, &out)) << out;
    EXPECT_NE(0, testsupport::RunArgv({"qpdf", "--check", "--password=user", file}, &out)) << out;
  }
}

// The reader's eight entry points are all there and each answers "not supported".
TEST(PdfrasReader, EveryEntryPointAnswersUnsupported) {
  void* pv = dlopen(testsupport::PeerPdfrasReader(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, pv) << dlerror();
  void* apv[8] = {};
  ASSERT_TRUE(Bind(pv, s_aszReaderNames, 8, apv));
  PdfrReader* preader = (PdfrReader*)&pv;  // never looked at
  int i = 0;
  double d = 0;
  PdfrPixelFormat format;
  PdfrCompression compression;
  char sz[8];
  size_t u = 0;
  EXPECT_EQ(PDFR_ERR_UNSUPPORTED, ((pfn_pdfrasread_create)apv[0])(1, nullptr, nullptr, nullptr, &preader));
  EXPECT_EQ(nullptr, preader);
  EXPECT_EQ(PDFR_ERR_UNSUPPORTED, ((pfn_pdfrasread_page_int)apv[1])(nullptr, 0, &i));
  EXPECT_EQ(PDFR_ERR_UNSUPPORTED, ((pfn_pdfrasread_page_int)apv[2])(nullptr, 0, &i));
  EXPECT_EQ(PDFR_ERR_UNSUPPORTED, ((pfn_pdfrasread_page_horizontal_dpi)apv[3])(nullptr, 0, &d));
  EXPECT_EQ(PDFR_ERR_UNSUPPORTED, ((pfn_pdfrasread_page_format)apv[4])(nullptr, 0, &format));
  EXPECT_EQ(PDFR_ERR_UNSUPPORTED, ((pfn_pdfrasread_strip_compression)apv[5])(nullptr, 0, 0, &compression));
  EXPECT_EQ(PDFR_ERR_UNSUPPORTED, ((pfn_pdfrasread_read_raw_strip)apv[6])(nullptr, 0, 0, sz, sizeof(sz), &u));
  EXPECT_EQ(PDFR_ERR_UNSUPPORTED, ((pfn_pdfrasread_destroy)apv[7])(nullptr));
  dlclose(pv);
}

// Placed into an installation's lib/pdfras folder, both libraries load from there with all their entry points.
TEST(PdfrasInstall, BothLibrariesLoadFromTheModelsPdfrasFolder) {
  testsupport::TempDir dir;
  const std::string lib = dir / "opt/zunar/simduplex1/lib";
  ASSERT_TRUE(DrvInstallPdfras(lib, testsupport::PeerPdfrasWriter(), testsupport::PeerPdfrasReader()));
  void* pvWriter = dlopen((lib + "/pdfras/libpdfras_writer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  void* pvReader = dlopen((lib + "/pdfras/libpdfras_reader.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, pvWriter) << dlerror();
  ASSERT_NE(nullptr, pvReader) << dlerror();
  Writer w{};
  void* apv[8] = {};
  EXPECT_TRUE(Bind(pvWriter, s_aszWriterNames, 20, (void**)&w));
  EXPECT_TRUE(Bind(pvReader, s_aszReaderNames, 8, apv));
  dlclose(pvReader);
  dlclose(pvWriter);
}

}  // namespace
