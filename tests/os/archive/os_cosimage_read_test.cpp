// Tests of the image reader: Open and its header parsers on TIFF, JFIF,
// PDF/raster and BMP files made here byte by byte (and, where a real encoder
// matters, by python3's PIL), the header and data accessors, and Save.
// Short and lying files must fail or be clamped without a read past the
// file; file names are escaped in the description; Save replaces its target
// whole or not at all.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os_cosimage.h"
#include "os_cosimage_impl.h"
#include "os_cosmem.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

// Builds small TIFF, JFIF, PDF/raster and BMP files in memory, puts them in a temporary folder and
// checks what the image reader reports and hands back. The byte builders depend on each other:
// TiffOf lists directory entries, Tiff lays them out, and PutLe writes each number. The fixture's
// Put stores the bytes, its Open runs the reader and keeps the description in m_strReport, and
// Element picks single values out of that text. Expected header lengths and the byte positions
// that tests overwrite follow from the builders' layout, so both must change together. Where a
// parser or Save has to start from a writer's state, the test fills a zeroed COsImageImpl by hand.
OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_SERVICES);

namespace {

using testsupport::ReadFile;
using testsupport::RunArgv;
using testsupport::TempDir;
using testsupport::WriteFile;

// ---- Byte builders -------------------------------------------------------------------

void PutLe(std::string* a_pstr, uint32_t a_u32, int a_iBytes) {
  // The lowest byte goes first and the cast keeps just the low eight bits of each shift, so 42 in
  // two bytes becomes 2A 00. The count may be at most 4, since shifting a 32-bit value by 32 or
  // more is undefined.
  for (int i = 0; i < a_iBytes; i++) a_pstr->push_back((char)(a_u32 >> (8 * i)));
}
// JPEG segments store their lengths and sizes with the high byte first, unlike TIFF and BMP. The
// length 67 therefore becomes 00 43.
void PutBe16(std::string* a_pstr, uint32_t a_u32) {
  a_pstr->push_back((char)(a_u32 >> 8));
  a_pstr->push_back((char)a_u32);
}
// Overwrites four bytes in place to make a finished file lie about one of its numbers. The string
// is not extended, so a_sizetAt + 4 must not exceed its size.
void SetLe32(std::string* a_pstr, size_t a_sizetAt, uint32_t a_u32) {
  for (int i = 0; i < 4; i++) (*a_pstr)[a_sizetAt + i] = (char)(a_u32 >> (8 * i));
}

// One TIFF directory entry; a value that does not fit in four bytes is
// placed after the directory (data), its offset stored in the entry.
struct TiffEntry {
  // Callers list entries in ascending tag order, as TIFF requires. Tiff writes them in the order
  // given and does not sort.
  uint16_t u16Tag;
  uint16_t u16Type;  // 3 SHORT, 4 LONG, 5 RATIONAL
  // Counts values, not bytes: one RATIONAL has count 1 and takes eight bytes, three SHORTs have
  // count 3 and take six.
  uint32_t u32Count;
  // Written into the entry when strData is empty. For tag 273 the value given here is ignored,
  // because Tiff replaces it with the strip's offset. A SHORT stored this way sits in the low two
  // bytes, which come first in a little-endian file, where a reader expects it.
  uint32_t u32Value;
  std::string strData;
};

// A single-page little-endian TIFF laid out as this system's writers lay it
// out: header, one directory, its value data, then the strip (whose offset
// is the header length).
std::string Tiff(std::vector<TiffEntry> a_vecentry, const std::string& a_strImage) {
  // The strip's offset has to be known before the first entry is written, so the whole header is
  // summed up first: 8 bytes of file header, 2 for the entry count, 12 for each entry, 4 for the
  // next directory's offset, then the values placed outside. Fourteen entries and two rationals
  // give 8 + 2 + 168 + 4 + 16 = 198.
  size_t sizetHeader = 8 + 2 + 12 * a_vecentry.size() + 4;
  for (const TiffEntry& e : a_vecentry) sizetHeader += e.strData.size();
  std::string str = "II";
  PutLe(&str, 42, 2);
  // The directory starts right behind the 8-byte file header, so entry n (from 0) has its value
  // field at 18 + 12 * n. The tests that change bytes 102, 138 and 150 of a gray file use this.
  PutLe(&str, 8, 4);
  PutLe(&str, (uint32_t)a_vecentry.size(), 2);
  // Start of the outside values. In a gray file this is 182, so the X resolution lies at 182, the
  // Y resolution at 190 and the strip at 198.
  size_t sizetData = 8 + 2 + 12 * a_vecentry.size() + 4;
  std::string strData;
  for (TiffEntry& e : a_vecentry) {
    // The vector was passed by value, so this changes a local copy and the caller's entries stay
    // as they were.
    if (e.u16Tag == 273) e.u32Value = (uint32_t)sizetHeader;
    PutLe(&str, e.u16Tag, 2);
    PutLe(&str, e.u16Type, 2);
    PutLe(&str, e.u32Count, 4);
    // The offset is taken before this entry's data is appended in the next statement. With the two
    // steps swapped, each offset would point behind its own value.
    PutLe(&str, e.strData.empty() ? e.u32Value : (uint32_t)(sizetData + strData.size()), 4);
    strData += e.strData;
  }
  // A next-directory offset of zero ends the chain, which makes this a file of one page.
  PutLe(&str, 0, 4);
  return str + strData + a_strImage;
}

// A TIFF RATIONAL is a numerator followed by a denominator, so 300 dpi is stored as 300 / 1 in
// eight bytes.
std::string Rational(uint32_t a_u32) {
  std::string str;
  PutLe(&str, a_u32, 4);
  PutLe(&str, 1, 4);
  return str;
}

// The kinds differ in their number of entries and outside values, and so in header length: kGray
// 198, kGrayJpeg7 210, kColor 204, both bitonal kinds 222.
enum TiffKind { kGray, kGrayJpeg7, kColor, kBitonal, kBitonalG4 };

// Builds the directory for one kind of page. The image bytes go into the strip unchanged and are
// not checked against width, height or compression, so a test may pass a filler of any length; tag
// 279 records that length.
std::string TiffOf(TiffKind a_kind, uint32_t a_u32Width, uint32_t a_u32Height, uint32_t a_u32Resolution,
                   const std::string& a_strImage) {
  const bool blBitonal = a_kind == kBitonal || a_kind == kBitonalG4;
  const bool blColor = a_kind == kColor;
  // Three SHORTs of 8 bits take six bytes, which do not fit into an entry's four. They go to the
  // outside values, which is why a colour header is 198 + 6 = 204 bytes long.
  std::string strBits;
  for (int i = 0; i < 3; i++) PutLe(&strBits, 8, 2);
  std::vector<TiffEntry> vec = {
      {254, 4, 1, 0, ""},
      {255, 3, 1, 1, ""},
      {256, 4, 1, a_u32Width, ""},
      {257, 4, 1, a_u32Height, ""},
      {258, 3, blColor ? 3u : 1u, blBitonal ? 1u : 8u, blColor ? strBits : ""},
      {259, 3, 1, a_kind == kGrayJpeg7 ? 7u : a_kind == kBitonalG4 ? 4u : 1u, ""},
      {262, 3, 1, a_kind == kBitonalG4 ? 0u : blColor ? 2u : 1u, ""},
  };
  // Bitonal pages carry two entries more than gray ones, this one and 292 or 293, which adds 24
  // bytes: 198 + 24 = 222. This one belongs here, between 262 and 273, to keep the tags ascending.
  if (blBitonal) vec.push_back({266, 3, 1, 1, ""});
  // The zero is a placeholder that Tiff fills in once the header length is known. In a gray file
  // this is entry 7, with its value at byte 102.
  vec.push_back({273, 4, 1, 0, ""});
  vec.push_back({277, 3, 1, blColor ? 3u : 1u, ""});
  vec.push_back({278, 4, 1, a_u32Height, ""});
  // The strip's length in bytes, which the reader reports as the image size. In a gray file it is
  // entry 10, with its value at byte 138.
  vec.push_back({279, 4, 1, (uint32_t)a_strImage.size(), ""});
  vec.push_back({282, 5, 1, 0, Rational(a_u32Resolution)});
  vec.push_back({283, 5, 1, 0, Rational(a_u32Resolution)});
  // TIFF keeps separate option tags for the two fax codings: 293 goes with Group 4, 292 with Group
  // 3. The uncompressed bitonal kind carries 292 as well, so both kinds have the same header
  // length.
  if (blBitonal) vec.push_back({(uint16_t)(a_kind == kBitonalG4 ? 293 : 292), 4, 1, 0, ""});
  vec.push_back({296, 3, 1, 2, ""});
  // Two SHORTs of value 1 packed into the four value bytes, so nothing goes outside and the header
  // grows by 12 bytes, from 198 to 210.
  if (a_kind == kGrayJpeg7) vec.push_back({530, 3, 2, 0x00010001, ""});
  return Tiff(vec, a_strImage);
}

// A JFIF stream: SOI, APP0 with the density, a quantisation table, a start
// of frame (marker a_u8Sof: C0 baseline, C2 progressive), the end.
std::string Jfif(uint8_t a_u8Unit, uint16_t a_u16Density, uint8_t a_u8Components, uint16_t a_u16Width,
                 uint16_t a_u16Height, uint8_t a_u8Sof = 0xC0) {
  std::string str("\xFF\xD8\xFF\xE0", 4);
  // A segment's length counts its own two bytes but not the marker: 2 + 7 for the name and version
  // + 1 unit + 4 density + 2 thumbnail = 16. The segment therefore ends at byte 20, where the
  // table's marker starts.
  PutBe16(&str, 16);
  str += std::string("JFIF\0\x01\x01", 7);
  str.push_back((char)a_u8Unit);
  PutBe16(&str, a_u16Density);
  PutBe16(&str, a_u16Density);
  // The explicit lengths matter for these literals: without them the string would end at the first
  // zero byte.
  str += std::string("\0\0", 2);
  str += std::string("\xFF\xDB", 2);
  // Two length bytes, one for precision and table number, and 64 table values. With its marker the
  // segment takes 69 bytes, which puts the frame marker at byte 89.
  PutBe16(&str, 67);
  str += std::string(65, '\x01');
  str += '\xFF';
  str.push_back((char)a_u8Sof);
  // Eight bytes are fixed (length 2, precision 1, height 2, width 2, component count 1) and each
  // component adds three, so a gray frame has length 11 and a colour frame 17.
  PutBe16(&str, 8 + 3 * a_u8Components);
  str.push_back(8);
  // Height comes before width in a JPEG frame. No scan data follows the frame, so these streams
  // suit a parser of headers but not a decoder.
  PutBe16(&str, a_u16Height);
  PutBe16(&str, a_u16Width);
  str.push_back((char)a_u8Components);
  for (int i = 0; i < a_u8Components; i++) str += std::string{(char)(i + 1), '\x11', '\0'};
  return str + std::string("\xFF\xD9", 2);
}

// A PDF/raster-like file: one image object whose stream holds the image, and
// the TWAIN Direct metadata after it.
std::string Pdf(const std::string& a_strImage, const std::string& a_strMetadata, const std::string& a_strEnd =
                                                                                     "\r\nendstream\r\n") {
  // The image begins right after the ten bytes of "\r\nstream\r\n", and the header length the
  // reader gives is that position. The metadata object has a stream of its own, so the same
  // markers occur a second time further on. a_strEnd lets a test spoil the end marker of the
  // image's stream alone.
  return "%PDF-1.7\r\n%\xE2\xE3\xCF\xD3\r\n1 0 obj\r\n<< /Type /XObject /Subtype /Image /ColorSpace /DeviceGray "
         "/Length " + std::to_string(a_strImage.size()) + " >>\r\nstream\r\n" + a_strImage + a_strEnd +
         "endobj\r\n2 0 obj\r\n<< /Type /Metadata >>\r\nstream\r\n<twaindirect:twaindirect>" + a_strMetadata +
         "</twaindirect:twaindirect>\r\nendstream\r\nendobj\r\n%%EOF\r\n";
}

// The resolution, width and height are written as plain numbers, width and height in pixels. The
// format names here ("gray8", "bw1", "rgb24") differ from those the reader puts in its description
// ("gray_8", "bw", "rgb_24").
std::string PdfMetadata(const std::string& a_strCompression, const std::string& a_strPixelFormat,
                        int a_iResolution, int a_iWidth, int a_iHeight) {
  return "<s:compression>" + a_strCompression + "</s:compression><n:resolution>" + std::to_string(a_iResolution) +
         "</n:resolution><n:pixelWidth>" + std::to_string(a_iWidth) + "</n:pixelWidth><n:pixelHeight>" +
         std::to_string(a_iHeight) + "</n:pixelHeight><s:pixelFormat>" + a_strPixelFormat + "</s:pixelFormat>";
}

// A BITMAPINFOHEADER with its palette (2, 256 or no entries), and, with
// a_blFileHeader, the 14-byte file header in front.
std::string Bitmap(bool a_blFileHeader, uint32_t a_u32Width, uint32_t a_u32Height, uint32_t a_u32ClrUsed,
                   uint32_t a_u32PelsPerMeter, const std::string& a_strRows) {
  std::string strInfo;
  PutLe(&strInfo, 40, 4);
  PutLe(&strInfo, a_u32Width, 4);
  PutLe(&strInfo, a_u32Height, 4);
  PutLe(&strInfo, 1, 2);
  // The palette size alone selects the bit depth: 2 entries give 1 bit, 256 give 8, anything else
  // 24. A size of 16 thus makes a 24-bit header with 16 palette entries, which the parser is
  // expected to refuse.
  PutLe(&strInfo, a_u32ClrUsed == 2 ? 1 : a_u32ClrUsed == 256 ? 8 : 24, 2);
  PutLe(&strInfo, 0, 4);
  // The stored image size is the length of the rows as passed, whether or not it agrees with
  // width, height and bit depth.
  PutLe(&strInfo, (uint32_t)a_strRows.size(), 4);
  PutLe(&strInfo, a_u32PelsPerMeter, 4);
  PutLe(&strInfo, a_u32PelsPerMeter, 4);
  PutLe(&strInfo, a_u32ClrUsed, 4);
  PutLe(&strInfo, 0, 4);
  for (uint32_t i = 0; i < a_u32ClrUsed; i++) {
    // Gray entry i has i in all four bytes, so entry 200 is C8C8C8C8 and a pixel's index is also
    // its gray level. The bitonal palette runs from black to white.
    const uint32_t u32 = a_u32ClrUsed == 2 ? (i ? 0xFFFFFFFFu : 0u) : i * 0x01010101u;
    PutLe(&strInfo, u32, 4);
  }
  if (!a_blFileHeader) return strInfo + a_strRows;
  std::string str = "BM";
  PutLe(&str, (uint32_t)(14 + strInfo.size() + a_strRows.size()), 4);
  PutLe(&str, 0, 4);
  // Offset of the first row: 14 + 40 + 4 bytes for each palette entry, which is 54 without a
  // palette, 62 with 2 entries and 1078 with 256.
  PutLe(&str, (uint32_t)(14 + strInfo.size()), 4);
  return str + strInfo + a_strRows;
}

// Returns the text between the first opening and the first closing tag of that name. For
// "<a>xy</a>" the tags are found at 0 and 5, so the text starts at 0 + 1 + 2 = 3 and is 5 - 0 - 1
// - 2 = 2 long. An absent element gives "(missing)", which makes a comparison fail with a readable
// text.
std::string Element(const std::string& a_strXml, const std::string& a_strTag) {
  const size_t b = a_strXml.find("<" + a_strTag + ">");
  const size_t e = a_strXml.find("</" + a_strTag + ">");
  if (b == std::string::npos || e == std::string::npos) return "(missing)";
  return a_strXml.substr(b + a_strTag.size() + 2, e - b - a_strTag.size() - 2);
}

std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Names of all entries of a folder, hidden ones included, so a temporary file left behind by Save
// shows up in a comparison. The set makes the result independent of the order readdir delivers. A
// folder that cannot be opened gives an empty set.
std::set<std::string> Listing(const std::string& a_strDir) {
  std::set<std::string> set;
  if (DIR* pdir = opendir(a_strDir.c_str())) {
    while (dirent* pent = readdir(pdir))
      if (strcmp(pent->d_name, ".") && strcmp(pent->d_name, "..")) set.insert(pent->d_name);
    closedir(pdir);
  }
  return set;
}

// ---- The fixture ---------------------------------------------------------------------

class ImageReadTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& a_strName, const std::string& a_strBytes) {
    std::string strPath = m_tmp / a_strName;
    WriteFile(strPath, a_strBytes);
    return strPath;
  }
  // Open with a format pointer; the description in m_strReport.
  EOSSTS Open(COsImage* a_posimage, const std::string& a_strPath, EOSIMAGEFILEFORMAT* a_peos = nullptr) {
    // Passing a pointer that holds UNDEFINED asks the reader to identify the file itself, and the
    // reader then keeps the format, which Save needs later. A null a_peos is replaced by this
    // local, so a test of Open without a format pointer has to call the reader's own Open.
    EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_UNDEFINED;
    // Filled with zeros so that m_strReport is a terminated, empty text if the reader fails before
    // it writes anything.
    std::vector<char> vec(8192, '\0');
    EOSSTS eossts = a_posimage->Open(a_strPath.c_str(), vec.data(), vec.size(), a_peos ? a_peos : &eos);
    m_strReport = vec.data();
    return eossts;
  }
  // Runs a python3 script; true when it exits 0 (its output in *a_pstrOut).
  bool RunPython(const std::string& a_strScript, std::string* a_pstrOut) {
    return RunArgv({Python(), "-c", a_strScript}, a_pstrOut) == 0;
  }
  TempDir m_tmp;
  OsLogCapture m_log;
  std::string m_strReport;
};

// ---- Open: TIFF ----------------------------------------------------------------------

TEST_F(ImageReadTest, TiffWrittenByTheTemplatesIsDescribed) {
  std::string strImage(2550u * 3300u, '\x80');
  std::string strPath = Put("page.tif", TiffOf(kGray, 2550, 3300, 300, strImage));
  COsImage image;
  EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_UNDEFINED;
  ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath, &eos)) << m_log.Text();
  EXPECT_EQ(OS_IMAGEFILE_TIFF, eos);
  // The description gives width and height in 1/1200 inch, not in pixels: 2550 * 1200 / 300 =
  // 10200 and 3300 * 1200 / 300 = 13200. The image size stays in bytes, 2550 * 3300 = 8415000.
  EXPECT_EQ("\t<reportimage>\n"
            "\t\t<compressionmode>none</compressionmode>\n"
            "\t\t<imagefilename>" + strPath + "</imagefilename>\n"
            "\t\t<imageformat>gray_8</imageformat>\n"
            "\t\t<imagewidth>10200</imagewidth>\n"
            "\t\t<imageheight>13200</imageheight>\n"
            "\t\t<imagesize>8415000</imagesize>\n"
            "\t\t<imageresolutionx>300_dpi</imageresolutionx>\n"
            "\t</reportimage>",
            m_strReport);
  std::vector<char> vec(1000);
  unsigned long ul = 0;
  ASSERT_EQ(OS_STS_SUCCESS, image.GetHeaderData(vec.data(), vec.size(), &ul));
  ASSERT_EQ(198u, ul);
  EXPECT_EQ(ReadFile(strPath).substr(0, 198), std::string(vec.data(), 198));
  // With no buffer, offset 0 and 0 bytes the call is a query: it succeeds and returns the image
  // size without copying.
  ASSERT_EQ(OS_STS_SUCCESS, image.GetImageData(nullptr, 0, 0, &ul));
  EXPECT_EQ(strImage.size(), ul);
  image.Close(false, false, false);
}

TEST_F(ImageReadTest, EveryTiffTemplateFamilyIsReadAtItsPositions) {
  const struct {
    TiffKind kind;
    const char* szCompression;
    const char* szFormat;
    unsigned uHeader;
  } acase[] = {
      {kGray, "none", "gray_8", 198},      {kGrayJpeg7, "jpeg", "gray_8", 210}, {kColor, "none", "rgb_24", 204},
      {kBitonal, "none", "bw", 222},       {kBitonalG4, "group4", "bw", 222},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szFormat + std::string(" ") + c.szCompression);
    // The 1000 filler bytes match none of the kinds at 600 x 400, so the expected image size of
    // 1000 has to come from the strip's length in the file. Width and height are again in 1/1200
    // inch: 600 * 1200 / 200 = 3600.
    std::string strPath = Put("kind.tif", TiffOf(c.kind, 600, 400, 200, std::string(1000, 'i')));
    COsImage image;
    ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath)) << m_log.Text();
    EXPECT_EQ(c.szCompression, Element(m_strReport, "compressionmode"));
    EXPECT_EQ(c.szFormat, Element(m_strReport, "imageformat"));
    EXPECT_EQ("3600", Element(m_strReport, "imagewidth"));
    EXPECT_EQ("2400", Element(m_strReport, "imageheight"));
    EXPECT_EQ("1000", Element(m_strReport, "imagesize"));
    EXPECT_EQ("200_dpi", Element(m_strReport, "imageresolutionx"));
    unsigned long ul = 0;
    ASSERT_EQ(OS_STS_SUCCESS, image.GetHeaderData(nullptr, 0, &ul));
    EXPECT_EQ(c.uHeader, ul);
  }
}

// ---- Open: JFIF ----------------------------------------------------------------------

TEST_F(ImageReadTest, JfifDensityUnitsAndComponents) {
  // Unit 1 means dots per inch and unit 2 dots per centimetre. The converted density is cut, not
  // rounded, to 299, and the width is computed from the cut value: 1000 * 1200 / 299 = 4013.
  const struct {
    uint8_t u8Unit;
    uint16_t u16Density;
    uint8_t u8Components;
    const char* szResolution;  // null: Open fails
    const char* szWidth;
    const char* szFormat;
    const char* szMessage;
  } acase[] = {
      {2, 118, 3, "299_dpi", "4013", "rgb_24", nullptr},  // 118 x 2.54 = 299.72
      {1, 300, 1, "300_dpi", "4000", "gray_8", nullptr},
      {0, 72, 1, "1_dpi", "1200000", "gray_8", nullptr},  // no unit: one dot per inch
      {3, 300, 1, nullptr, nullptr, nullptr, "unrecognized units...3"},
      {1, 300, 4, nullptr, nullptr, nullptr, "unrecognized id...4"},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(std::to_string(c.u8Unit) + "/" + std::to_string(c.u16Density));
    std::string strBytes = Jfif(c.u8Unit, c.u16Density, c.u8Components, 1000, 500);
    std::string strPath = Put("density.jpg", strBytes);
    COsImage image;
    EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_UNDEFINED;
    if (!c.szResolution) {
      EXPECT_EQ(OS_STS_FAIL, Open(&image, strPath, &eos));
      EXPECT_TRUE(m_log.Has(c.szMessage));
      EXPECT_TRUE(m_log.Has("ParseJfifHeader failed..."));
      continue;
    }
    ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath, &eos)) << m_log.Text();
    EXPECT_EQ(OS_IMAGEFILE_JFIF, eos);
    EXPECT_EQ("jpeg", Element(m_strReport, "compressionmode"));
    EXPECT_EQ(c.szFormat, Element(m_strReport, "imageformat"));
    EXPECT_EQ(c.szResolution, Element(m_strReport, "imageresolutionx"));
    EXPECT_EQ(c.szWidth, Element(m_strReport, "imagewidth"));
    EXPECT_EQ(std::to_string(strBytes.size()), Element(m_strReport, "imagesize"));
    // Starts at 1 so that the zero expected below must have been written by the call. A JFIF file
    // has no separate header: the whole file counts as image data, which is also why the image
    // size equals the file's length.
    unsigned long ul = 1;
    ASSERT_EQ(OS_STS_SUCCESS, image.GetHeaderData(nullptr, 0, &ul));
    EXPECT_EQ(0u, ul);
  }
}

// Real encoder output: a baseline JPEG is described, a progressive one (no
// C0 marker) is refused, and a GIF is not recognised at all.
TEST_F(ImageReadTest, EncoderOutputBaselineProgressiveAndGif) {
  std::string strOut;
  ASSERT_TRUE(RunPython("from PIL import Image\n"
                        "im=Image.new('L',(64,48))\nim.putdata([(x*7)%256 for x in range(64*48)])\n"
                        "im.save('" + m_tmp.path() + "/base.jpg',dpi=(300,300))\n"
                        "im.convert('RGB').save('" + m_tmp.path() + "/prog.jpg',progressive=True,dpi=(300,300))\n"
                        "im.save('" + m_tmp.path() + "/pic.gif')\n",
                        &strOut))
      << strOut;
  COsImage image;
  // A format set beforehand, other than raw, does not bind the reader: it identifies the file from
  // its content and overwrites this value with JFIF.
  EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_TIFF;
  ASSERT_EQ(OS_STS_SUCCESS, Open(&image, m_tmp / "base.jpg", &eos)) << m_log.Text();
  EXPECT_EQ(OS_IMAGEFILE_JFIF, eos);
  EXPECT_EQ("gray_8", Element(m_strReport, "imageformat"));
  EXPECT_EQ("256", Element(m_strReport, "imagewidth"));
  EXPECT_EQ("192", Element(m_strReport, "imageheight"));
  EXPECT_EQ("300_dpi", Element(m_strReport, "imageresolutionx"));
  image.Close(false, false, false);

  EXPECT_EQ(OS_STS_FAIL, Open(&image, m_tmp / "prog.jpg", &eos));
  EXPECT_TRUE(m_log.Has("failed to find SOF marker..."));
  EXPECT_TRUE(m_log.Has("ParseJfifHeader failed..."));
  image.Close(false, false, false);

  // Set to a valid format again to show that a failed Open resets it to UNDEFINED and does not
  // leave the caller's value standing.
  eos = OS_IMAGEFILE_TIFF;
  EXPECT_EQ(OS_STS_FAIL, Open(&image, m_tmp / "pic.gif", &eos));
  EXPECT_TRUE(m_log.Has("We can't auto-identify this image..."));
  EXPECT_EQ(OS_IMAGEFILE_UNDEFINED, eos);
  // The view went with the failure.
  unsigned long ul = 0;
  EXPECT_EQ(OS_STS_FAIL, image.GetHeaderData(nullptr, 0, &ul));
}

// The JFIF writer reads back the file it has just written through its own
// writable output block: the parser takes whatever view m_pvKept is and
// leaves a usable one.
TEST_F(ImageReadTest, JfifParserWorksOnAWritersOutputBlock) {
  std::string strBytes = Jfif(1, 200, 3, 640, 480);
  std::string strPath = m_tmp / "written.jpg";
  // The block comes from calloc because the test relies on all members starting as zero or null.
  // It is released with free, so no destructor runs and the kept view has to be given back by hand
  // before that.
  COsImageImpl* pimpl = static_cast<COsImageImpl*>(calloc(1, sizeof(COsImageImpl)));
  ASSERT_NE(nullptr, pimpl);
  void* pvBlock = g_posmem->SharedAlloc(OS_SHAREDALLOC_CREATE, strPath.c_str(), strBytes.size(), 0, 2048,
                                        OS_SHAREDLOCK_NONE, 0, __FILE__, __LINE__, nullptr);
  ASSERT_NE(nullptr, pvBlock);
  memcpy(pvBlock, strBytes.data(), strBytes.size());
  // ParseJfifHeader is called without Open, so the test itself sets what Open would have left: the
  // view and the file's name.
  pimpl->m_pvKept = pvBlock;
  snprintf(pimpl->m_szFilename, sizeof(pimpl->m_szFilename), "%s", strPath.c_str());
  ASSERT_EQ(OS_STS_SUCCESS, pimpl->ParseJfifHeader()) << m_log.Text();
  EXPECT_EQ(640u, pimpl->m_u32Width);
  EXPECT_EQ(480u, pimpl->m_u32Height);
  EXPECT_EQ(200u, pimpl->m_u32Resolution);
  EXPECT_EQ(OS_IMAGEFORMAT_COLOR, pimpl->m_eosimageformat);
  EXPECT_EQ(OS_IMAGECOMPRESSION_JPEG, pimpl->m_eosimagecompression);
  EXPECT_EQ(strBytes.size(), pimpl->m_u32ImageSize);
  EXPECT_EQ(0u, pimpl->m_u32HeaderLength);
  ASSERT_NE(nullptr, pimpl->m_pvKept);
  // The first 20 bytes are the start marker and the whole APP0 segment. Comparing them shows that
  // the view left behind can be read and still shows the same file.
  EXPECT_EQ(0, memcmp(pimpl->m_pvKept, strBytes.data(), 20));
  COsImageImpl::ReleaseBlock(&pimpl->m_pvKept);
  free(pimpl);
}

// ---- Open: PDF/raster and BMP --------------------------------------------------------

TEST_F(ImageReadTest, PdfrasterHeaderAndMetadata) {
  // Each image is read back through GetImageData, so the successful cases check both ends of the
  // stream: a start or an end found a few bytes off would change the size or the content.
  const struct {
    size_t sizetImage;  // beyond 4096 the end lies in a tail view of its own
    std::string strMetadata;
    const char* szCompression;  // null: Open fails
    const char* szFormat;
    const char* szMessage;
  } acase[] = {
      {300, PdfMetadata("none", "gray8", 200, 16, 4), "none", "gray_8", nullptr},
      {20000, PdfMetadata("group4", "bw1", 300, 2550, 3300), "group4", "bw", nullptr},
      {700, PdfMetadata("jpeg", "rgb24", 150, 30, 20), "jpeg", "rgb_24", nullptr},
      {300, PdfMetadata("none", "cmyk32", 200, 16, 4), nullptr, nullptr, "unrecognized pixelFormat: <cmyk32>"},
      // A value longer than 63 characters reads as empty.
      {300, PdfMetadata(std::string(64, 'n'), "gray8", 200, 16, 4), nullptr, nullptr, "unrecognized pixelFormat: <>"},
      {300, "", nullptr, nullptr, "Grabbing the metadata failed..."},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.strMetadata);
    std::string strImage = testsupport::Bytes(c.sizetImage, 5);
    std::string strBytes = Pdf(strImage, c.strMetadata);
    std::string strPath = Put("page.pdf", strBytes);
    COsImage image;
    EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_UNDEFINED;
    if (!c.szCompression) {
      EXPECT_EQ(OS_STS_FAIL, Open(&image, strPath, &eos));
      EXPECT_TRUE(m_log.Has(c.szMessage));
      EXPECT_TRUE(m_log.Has("ParsePdfrasterHeader failed..."));
      continue;
    }
    ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath, &eos)) << m_log.Text();
    EXPECT_EQ(OS_IMAGEFILE_PDFRASTER, eos);
    EXPECT_EQ(c.szCompression, Element(m_strReport, "compressionmode"));
    EXPECT_EQ(c.szFormat, Element(m_strReport, "imageformat"));
    EXPECT_EQ(std::to_string(c.sizetImage), Element(m_strReport, "imagesize"));
    unsigned long ul = 0;
    ASSERT_EQ(OS_STS_SUCCESS, image.GetHeaderData(nullptr, 0, &ul));
    EXPECT_EQ(strBytes.find("\r\nstream\r\n") + 10, ul);
    std::vector<char> vec(c.sizetImage);
    ASSERT_EQ(OS_STS_SUCCESS, image.GetImageData(vec.data(), 0, vec.size(), &ul));
    EXPECT_EQ(strImage, std::string(vec.data(), ul));
  }
}

TEST_F(ImageReadTest, BmpPaletteSizeGivesThePixelType) {
  const struct {
    uint32_t u32ClrUsed;
    const char* szFormat;
    unsigned uHeader;
  } acase[] = {{2, "bw", 62}, {256, "gray_8", 1078}, {0, "rgb_24", 54}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szFormat);
    // For 101 x 2 pixels, padded rows would take 32, 208 or 608 bytes in the three pixel types.
    // The 312 bytes used here match none of them, so the reported size cannot be one computed from
    // the dimensions.
    std::string strPath = Put("pic.bmp", Bitmap(true, 101, 2, c.u32ClrUsed, 11811, std::string(312, 'r')));
    COsImage image;
    EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_UNDEFINED;
    ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath, &eos)) << m_log.Text();
    EXPECT_EQ(OS_IMAGEFILE_BMP, eos);
    EXPECT_EQ("none", Element(m_strReport, "compressionmode"));
    EXPECT_EQ(c.szFormat, Element(m_strReport, "imageformat"));
    EXPECT_EQ("300_dpi", Element(m_strReport, "imageresolutionx"));  // 11811 / 39.3701 + 0.5
    EXPECT_EQ("404", Element(m_strReport, "imagewidth"));
    EXPECT_EQ("312", Element(m_strReport, "imagesize"));
    unsigned long ul = 0;
    ASSERT_EQ(OS_STS_SUCCESS, image.GetHeaderData(nullptr, 0, &ul));
    EXPECT_EQ(c.uHeader, ul);
  }
  std::string strPath = Put("odd.bmp", Bitmap(true, 8, 8, 16, 11811, std::string(64, 'r')));
  COsImage image;
  EXPECT_EQ(OS_STS_FAIL, Open(&image, strPath));
  EXPECT_TRUE(m_log.Has("unrecognized colors-used...16"));
  EXPECT_TRUE(m_log.Has("ParseBmpHeader failed..."));
}

// A bitmap without file header (the bitmap writer's DIB) is read from its
// info header at byte 0: the palette size gives the header length.
TEST_F(ImageReadTest, BmpParserReadsADibWithoutFileHeader) {
  // The header lengths are those of a BMP file less its 14-byte file header: 40 + 4 * 2 = 48, 40 +
  // 4 * 256 = 1064, and 40 without a palette.
  const struct {
    uint32_t u32ClrUsed;
    uint32_t u32Header;  // 0: refused
    EOSIMAGEFORMAT eosimageformat;
  } acase[] = {{2, 48, OS_IMAGEFORMAT_BITONAL}, {256, 1064, OS_IMAGEFORMAT_GRAY}, {0, 40, OS_IMAGEFORMAT_COLOR},
               {16, 0, OS_IMAGEFORMAT_UNSET}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.u32ClrUsed);
    std::string strPath = Put("page.dib", Bitmap(false, 101, 2, c.u32ClrUsed, 3937, std::string(208, 'd')));
    COsImageImpl* pimpl = static_cast<COsImageImpl*>(calloc(1, sizeof(COsImageImpl)));
    ASSERT_NE(nullptr, pimpl);
    // The raw format makes Open take a view of the file without parsing it, so that ParseBmpHeader
    // can then be called directly on it.
    EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_RAW;
    char ach[16];
    ASSERT_EQ(OS_STS_SUCCESS, pimpl->Open(strPath.c_str(), ach, sizeof(ach), &eos));
    if (!c.u32Header) {
      EXPECT_EQ(OS_STS_FAIL, pimpl->ParseBmpHeader());
      EXPECT_TRUE(m_log.Has("unrecognized colors-used...16"));
    } else {
      ASSERT_EQ(OS_STS_SUCCESS, pimpl->ParseBmpHeader()) << m_log.Text();
      EXPECT_EQ(c.u32Header, pimpl->m_u32HeaderLength);
      EXPECT_EQ(c.eosimageformat, pimpl->m_eosimageformat);
      EXPECT_EQ(208u, pimpl->m_u32ImageSize);
      EXPECT_EQ(100u, pimpl->m_u32Resolution);  // 3937 / 39.3701 + 0.5
      EXPECT_EQ(101u, pimpl->m_u32Width);
    }
    COsImageImpl::ReleaseBlock(&pimpl->m_pvKept);
    free(pimpl);
  }
}

// ---- Reads stay inside the file --------------------------------------------------------

// Files too short for the positions their parser reads, and numbers that
// point outside the file: each fails cleanly (no fault, no read past the
// file: a view is cut at the file's end, and beyond its page nothing is
// mapped).
TEST_F(ImageReadTest, ShortOrLyingHeadersFailWithoutReadingPastTheFile) {
  std::string strTiff = TiffOf(kGray, 100, 100, 300, std::string(10000, 'g'));
  std::string strTiffFar = strTiff;
  // Byte 150 is the value field of entry 11, tag 282, and holds the offset of the X resolution,
  // normally 182.
  SetLe32(&strTiffFar, 150, 50000000);  // the X rational far past the end
  // Keeps the 14-byte file header but only 26 of the 40 bytes of the info header.
  std::string strBmpInfoCut = Bitmap(true, 8, 8, 0, 11811, "").substr(0, 40);
  // The frame marker would start at byte 89, so 80 bytes end within the quantisation table.
  std::string strJfifNoSof = Jfif(1, 300, 1, 10, 10).substr(0, 80);  // the frame cut off
  std::string strJfifCutSof = Jfif(1, 300, 1, 10, 10);
  // The marker itself is still there, followed by the length, the precision and one byte of the
  // height. Finding the marker is thus not enough: the parser must also check that the whole frame
  // lies in the file.
  strJfifCutSof = strJfifCutSof.substr(0, strJfifCutSof.find("\xFF\xC0") + 6);
  std::string strJfifApp0Far = Jfif(1, 300, 1, 10, 10);
  // The length bytes change from 00 10 to FF 10, which is 65296, in a file of 104 bytes. A parser
  // that steps from segment to segment would land far outside.
  strJfifApp0Far[4] = '\xFF';  // the APP0 segment claims 65,000 bytes
  // A file that ends on a page boundary: a search that ran on to its view
  // would touch the unmapped page after it.
  std::string strJfifPage = Jfif(1, 300, 1, 10, 10);
  strJfifPage = strJfifPage.substr(0, strJfifPage.find("\xFF\xC0"));
  strJfifPage += std::string(4096 - strJfifPage.size(), '\x11');
  std::string strPdfNoEnd = Pdf(std::string(6000, 'p'), PdfMetadata("none", "gray8", 200, 16, 4), "\r\nend");
  // Cuts away the metadata object, whose own "endstream" would otherwise be found, and pads with
  // 5000 blanks, so the last 4096 bytes of the file hold no end marker at all.
  strPdfNoEnd = strPdfNoEnd.substr(0, strPdfNoEnd.find("endobj\r\n2 0 obj")) + std::string(5000, ' ');
  // The file ends within the word "stream", so a search has to give up on a partial match at the
  // end of the file.
  std::string strPdfNoStream = "%PDF-1.7\r\n<< /ColorSpace /DeviceGray >>\r\nstrea";
  const struct {
    const char* szName;
    std::string strBytes;
    const char* szMessage;
  } acase[] = {
      {"tiff 50 bytes", "II" + std::string(48, '\0'), "ParseTiffHeader failed..."},
      {"tiff rational far", strTiffFar, "ParseTiffHeader failed..."},
      {"tiff cut in directory", strTiff.substr(0, 140), "ParseTiffHeader failed..."},
      {"jfif 12 bytes", Jfif(1, 300, 1, 10, 10).substr(0, 12), "ParseJfifHeader failed..."},
      {"jfif no frame", strJfifNoSof, "failed to find SOF marker..."},
      {"jfif frame cut", strJfifCutSof, "failed to find SOF marker..."},
      {"jfif app0 far", strJfifApp0Far, "failed to find SOF marker..."},
      {"jfif page", strJfifPage, "failed to find SOF marker..."},
      {"bmp 20 bytes", std::string("BM") + std::string(18, '\0'), "ParseBmpHeader failed..."},
      {"bmp info cut", strBmpInfoCut, "ParseBmpHeader failed..."},
      {"pdf no endstream", strPdfNoEnd, "Couldn't find the end of the stream..."},
      {"pdf no stream", strPdfNoStream, "Couldn't find the stream..."},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szName);
    std::string strPath = Put("short.img", c.strBytes);
    COsImage image;
    EXPECT_EQ(OS_STS_FAIL, Open(&image, strPath));
    EXPECT_TRUE(m_log.Has(c.szMessage));
    image.Close(false, false, false);
  }
}

// The accessors copy only what the file holds, whatever the header says.
TEST_F(ImageReadTest, AccessorsNeverCopyPastTheFile) {
  std::string strImage = testsupport::Bytes(300, 9);
  std::string strBytes = TiffOf(kGray, 100, 3, 300, strImage);
  // Byte 138 is the value of tag 279. Open accepts the false size and reports it unchanged; the
  // limit is applied when data is copied.
  SetLe32(&strBytes, 138, 50000000);  // image size far beyond the file
  std::string strPath = Put("lying.tif", strBytes);
  COsImage image;
  ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath)) << m_log.Text();
  EXPECT_EQ("50000000", Element(m_strReport, "imagesize"));
  // As large as the claimed image, so the buffer is not what limits the copy. It also exceeds the
  // false header length of 40000000 used below, so that call fails because of the file and not for
  // lack of room.
  std::vector<char> vec(50000000);
  unsigned long ul = 0;
  ASSERT_EQ(OS_STS_SUCCESS, image.GetImageData(vec.data(), 0, vec.size(), &ul));
  EXPECT_EQ(300u, ul);
  EXPECT_EQ(strImage, std::string(vec.data(), ul));
  EXPECT_TRUE(m_log.Has("image data goes beyond end of file..."));
  ASSERT_EQ(OS_STS_SUCCESS, image.GetImageData(vec.data(), 299, 10, &ul));
  EXPECT_EQ(1u, ul);
  // Offset 400 lies within the claimed image but behind the file's 300 image bytes. That is a
  // success with nothing copied, unlike an offset beyond the claimed size, which
  // AccessorRangesAndQueries expects to give NOMEMORY.
  ASSERT_EQ(OS_STS_SUCCESS, image.GetImageData(vec.data(), 400, 10, &ul));
  EXPECT_EQ(0u, ul);
  image.Close(false, false, false);

  SetLe32(&strBytes, 138, 300);
  // Byte 102 is the strip's offset, which the reader takes as the header length. A header that is
  // not in the file fails the call, whereas image data behind it is answered with success and zero
  // bytes.
  SetLe32(&strBytes, 102, 40000000);  // header length far beyond the file
  strPath = Put("lying2.tif", strBytes);
  ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath)) << m_log.Text();
  EXPECT_EQ(OS_STS_FAIL, image.GetHeaderData(vec.data(), vec.size(), &ul));
  EXPECT_TRUE(m_log.Has("header goes beyond end of file..."));
  ASSERT_EQ(OS_STS_SUCCESS, image.GetImageData(vec.data(), 0, 300, &ul));
  EXPECT_EQ(0u, ul);
}

// ---- The accessors' ranges -------------------------------------------------------------

TEST_F(ImageReadTest, AccessorRangesAndQueries) {
  std::string strImage = testsupport::Bytes(1000, 3);
  std::string strPath = Put("r.tif", TiffOf(kGray, 100, 10, 300, strImage));
  COsImage image;
  unsigned long ul = 77;
  char ach[100];
  EXPECT_EQ(OS_STS_FAIL, image.GetHeaderData(ach, sizeof(ach), &ul));
  EXPECT_TRUE(m_log.Has("must Create/Open before GetHeaderData..."));
  EXPECT_EQ(OS_STS_FAIL, image.GetImageData(ach, 0, 10, &ul));
  ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath)) << m_log.Text();

  // A buffer that is too small gives NOMEMORY and the size needed, 198, so a caller can allocate
  // and call again. A null buffer with a size, or no place for the result, is a plain failure.
  EXPECT_EQ(OS_STS_NOMEMORY, image.GetHeaderData(ach, sizeof(ach), &ul));
  EXPECT_EQ(198u, ul);
  EXPECT_EQ(OS_STS_FAIL, image.GetHeaderData(nullptr, 300, &ul));
  EXPECT_EQ(OS_STS_FAIL, image.GetHeaderData(ach, sizeof(ach), nullptr));

  // An offset equal to the image size is still valid and yields 0 bytes; one further is NOMEMORY.
  // On NOMEMORY the last argument receives the whole image size, 1000, not a transferred count.
  const struct {
    unsigned long ulOffset, ulBytes;
    EOSSTS eossts;
    unsigned long ulTransferred;
  } acase[] = {
      {0, 10, OS_STS_SUCCESS, 10},        {990, 100, OS_STS_SUCCESS, 10}, {1000, 10, OS_STS_SUCCESS, 0},
      {1001, 10, OS_STS_NOMEMORY, 1000},  {5, 0, OS_STS_NOMEMORY, 1000},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(std::to_string(c.ulOffset) + "+" + std::to_string(c.ulBytes));
    // One byte more than asked for, so that data() is not null in the case of zero bytes and the
    // call is refused for its size and not for its buffer.
    std::vector<char> vec(c.ulBytes + 1);
    // A value that no case expects, so a call that leaves the result untouched is noticed.
    ul = 12345;
    EXPECT_EQ(c.eossts, image.GetImageData(vec.data(), c.ulOffset, c.ulBytes, &ul));
    EXPECT_EQ(c.ulTransferred, ul);
    if (c.eossts == OS_STS_SUCCESS) {
      EXPECT_EQ(strImage.substr(c.ulOffset, ul), std::string(vec.data(), ul));
    }
  }
  EXPECT_TRUE(m_log.Has("a_sizetOffset goes beyond end of image..."));
  EXPECT_TRUE(m_log.Has("a_sizetBytes is zero..."));
  EXPECT_EQ(OS_STS_FAIL, image.GetImageData(nullptr, 5, 10, &ul));
}

TEST_F(ImageReadTest, RawFormatTakesTheWholeFileAndLeavesTheBufferAlone) {
  std::string strBytes = testsupport::Bytes(5000, 1);
  std::string strPath = Put("raw.bin", strBytes);
  COsImage image;
  EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_RAW;
  char ach[64];
  // The buffer is filled with a known character because the raw format writes no description, not
  // even a terminating zero.
  memset(ach, 'x', sizeof(ach));
  ASSERT_EQ(OS_STS_SUCCESS, image.Open(strPath.c_str(), ach, sizeof(ach), &eos)) << m_log.Text();
  EXPECT_EQ(std::string(64, 'x'), std::string(ach, sizeof(ach)));
  unsigned long ul = 1;
  ASSERT_EQ(OS_STS_SUCCESS, image.GetHeaderData(nullptr, 0, &ul));
  EXPECT_EQ(0u, ul);
  ASSERT_EQ(OS_STS_SUCCESS, image.GetImageData(nullptr, 0, 0, &ul));
  EXPECT_EQ(5000u, ul);
  std::vector<char> vec(5000);
  ASSERT_EQ(OS_STS_SUCCESS, image.GetImageData(vec.data(), 0, 5000, &ul));
  EXPECT_EQ(strBytes, std::string(vec.data(), ul));
  // Raw bytes have no file format to save as.
  EXPECT_EQ(OS_STS_FAIL, image.Save((m_tmp / "raw.out").c_str()));
  EXPECT_TRUE(m_log.Has("Unsupported a_eosimagefileformat...11"));
  EXPECT_EQ(0u, Listing(m_tmp.path()).count("raw.out"));
}

TEST_F(ImageReadTest, OpenArgumentsAndFilesThatAreNoImages) {
  COsImage image;
  char ach[64];
  // The argument checks come before the file is touched: "x" names no file, yet the messages below
  // are about the arguments.
  EXPECT_EQ(OS_STS_FAIL, image.Open(nullptr, ach, sizeof(ach), nullptr));
  EXPECT_TRUE(m_log.Has("a_szFilename is null..."));
  EXPECT_EQ(OS_STS_FAIL, image.Open("x", nullptr, sizeof(ach), nullptr));
  EXPECT_TRUE(m_log.Has("a_szReportImage is null..."));
  EXPECT_EQ(OS_STS_FAIL, image.Open("x", ach, 0, nullptr));
  EXPECT_TRUE(m_log.Has("a_sizetReportImage is zero..."));
  // Missing, empty, a folder, a pipe (which would block an open for reading).
  std::string strFifo = m_tmp / "fifo";
  // Nothing writes to this pipe, so a plain open for reading would hang the test instead of
  // failing it.
  ASSERT_EQ(0, mkfifo(strFifo.c_str(), 0600));
  for (const std::string& str : {m_tmp / "missing.tif", Put("empty.tif", ""), m_tmp.path(), strFifo}) {
    SCOPED_TRACE(str);
    EXPECT_EQ(OS_STS_FAIL, image.Open(str.c_str(), ach, sizeof(ach), nullptr));
    EXPECT_TRUE(m_log.Has("Unable to open file...<" + str + ">"));
  }
}

// ---- The description is well-formed XML ------------------------------------------------

TEST_F(ImageReadTest, FileNameIsEscapedInTheDescription) {
  std::string strPath = Put("a<b&c'd\"e>.tif", TiffOf(kGray, 10, 10, 100, std::string(100, 'e')));
  COsImage image;
  ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath)) << m_log.Text();
  std::string strXml = Put("report.xml", m_strReport);
  std::string strOut;
  EXPECT_EQ(0, RunArgv({"xmllint", "--noout", strXml}, &strOut)) << strOut << m_strReport;
  // xmllint shows that the text is well formed; this script shows that it also decodes to the
  // exact name. Both are needed, since a reader that dropped the special characters would pass the
  // first check. The description goes through a file with a simple name, so just the expected name
  // needs quoting in the script.
  EXPECT_TRUE(RunPython("import xml.etree.ElementTree as E\n"
                        "r=E.parse('" + strXml + "').getroot()\n"
                        "assert r.tag=='reportimage', r.tag\n"
                        "n=r.find('imagefilename').text\n"
                        "assert n=='" + m_tmp.path() + "/a<b&c\\'d\"e>.tif', n\n",
                        &strOut))
      << strOut << m_strReport;
}

TEST_F(ImageReadTest, AnEscapedNameInTheDescriptionNamesTheFileAgain) {
  std::string strBytes = TiffOf(kGray, 10, 10, 100, std::string(100, 'e'));
  std::string strPath = Put("a<b&c.tif", strBytes);
  COsImage image;
  ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath)) << m_log.Text();
  // The description of the opened file feeds Create: its image bytes are the
  // file's, after the header, so they are found under the escaped name.
  unsigned long ulHeader = 0;
  // The header length is handed to Create as the offset of the image within the source file, which
  // skips the old header. Without it the new strip would begin with header bytes.
  ASSERT_EQ(OS_STS_SUCCESS, image.GetHeaderData(nullptr, 0, &ulHeader));
  COsImage writer;
  std::string strOut = m_tmp / "again.tif";
  ASSERT_EQ(OS_STS_SUCCESS, writer.Create(strOut.c_str(), m_strReport.c_str(), false, false, OS_IMAGEFILE_TIFF,
                                          OS_IMAGEPAGE_SINGLE, false, false, ulHeader, nullptr, nullptr, nullptr,
                                          false))
      << m_log.Text();
  writer.Close(false, false, false);
  // The first 198 bytes are taken from the result itself, so this checks the total length of 298
  // and the 100 image bytes, not the content of the header.
  EXPECT_EQ(ReadFile(strOut), ReadFile(strOut).substr(0, 198) + std::string(100, 'e'));
}

TEST_F(ImageReadTest, DescriptionLinesThatDoNotFitAreLeftOut) {
  std::string strPath = Put("p.tif", TiffOf(kGray, 10, 10, 100, std::string(100, 'e')));
  COsImage image;
  // The first two lines take 15 + 42 = 57 characters, which leaves 22 and the terminating zero.
  // The tags of the name line alone need 31, so it cannot fit however short the path is.
  char ach[80];
  ASSERT_EQ(OS_STS_SUCCESS, image.Open(strPath.c_str(), ach, sizeof(ach), nullptr));
  // The first two lines fit, the name line does not, shorter lines after it do
  // as long as there is room.
  std::string str = ach;
  EXPECT_EQ(0u, str.find("\t<reportimage>\n\t\t<compressionmode>none</compressionmode>\n")) << str;
  EXPECT_EQ(std::string::npos, str.find("imagefilename")) << str;
  EXPECT_LT(str.size(), sizeof(ach));
}

// ---- Save ------------------------------------------------------------------------------

TEST_F(ImageReadTest, SaveAfterOpenCopiesTheFileByteForByte) {
  std::string strBytes = TiffOf(kGray, 2550, 1100, 300, testsupport::Bytes(2550u * 1100u, 4));
  std::string strPath = Put("in.tif", strBytes);
  COsImage image;
  EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_UNDEFINED;
  ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath, &eos)) << m_log.Text();
  // A new file gets the mode any new file gets; a replaced one keeps its mode.
  std::string strNew = m_tmp / "new.tif";
  // With this mask a new file gets 0666 less 027, which is 0640. The old mask is restored before
  // the result is asserted, because a failing ASSERT leaves the function and the mask would stay
  // changed for the whole process.
  const mode_t modeMask = umask(027);
  EOSSTS eossts = image.Save(strNew.c_str());
  umask(modeMask);
  ASSERT_EQ(OS_STS_SUCCESS, eossts) << m_log.Text();
  EXPECT_TRUE(ReadFile(strNew) == strBytes);
  std::string strCopy = m_tmp / "copy.tif";
  WriteFile(strCopy, "an older file of that name");
  // 0604 differs from the 0640 of a new file, so a replaced file whose mode was not carried over
  // is noticed.
  ASSERT_EQ(0, chmod(strCopy.c_str(), 0604));
  ASSERT_EQ(OS_STS_SUCCESS, image.Save(strCopy.c_str())) << m_log.Text();
  EXPECT_TRUE(ReadFile(strCopy) == strBytes);
  struct stat st;
  ASSERT_EQ(0, stat(strNew.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  ASSERT_EQ(0, stat(strCopy.c_str(), &st));
  EXPECT_EQ(0604u, st.st_mode & 07777);
  // The exact list of names also shows that no temporary file is left after two successful saves.
  EXPECT_EQ((std::set<std::string>{"in.tif", "new.tif", "copy.tif"}), Listing(m_tmp.path()));
}

// A link at the target's name is replaced, never followed: the copy gets the
// mode any new file gets, not the mode of the file the link points to, and
// that file stays as it was.
TEST_F(ImageReadTest, SaveOverALinkTakesNoModeFromItsTarget) {
  std::string strBytes = TiffOf(kGray, 20, 10, 300, testsupport::Bytes(200, 6));
  std::string strPath = Put("in.tif", strBytes);
  COsImage image;
  EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_UNDEFINED;
  ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath, &eos)) << m_log.Text();
  const std::string strTarget = Put("target.tif", "the file the link points to");
  // More open than any mode the mask below allows, so a mode taken from the link's target would
  // show as 0666 instead of 0640.
  ASSERT_EQ(0, chmod(strTarget.c_str(), 0666));
  const std::string strLink = m_tmp / "link.tif";
  ASSERT_EQ(0, symlink(strTarget.c_str(), strLink.c_str()));
  const mode_t modeMask = umask(027);
  const EOSSTS eossts = image.Save(strLink.c_str());
  umask(modeMask);
  ASSERT_EQ(OS_STS_SUCCESS, eossts) << m_log.Text();
  struct stat st;
  // lstat looks at the name itself. With stat, a link still in place would pass the check for a
  // regular file.
  ASSERT_EQ(0, lstat(strLink.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_TRUE(ReadFile(strLink) == strBytes);
  ASSERT_EQ(0, stat(strTarget.c_str(), &st));
  EXPECT_EQ(0666u, st.st_mode & 07777);
  EXPECT_EQ("the file the link points to", ReadFile(strTarget));
}

// A DIB kept by the bitmap writer (format 7) is saved as a BMP file: the
// 14-byte file header in front, its data offset the DIB's header length + 14.
TEST_F(ImageReadTest, SaveOfADibAddsTheBitmapFileHeader) {
  // The rows are 101 pixels padded to 104 bytes, as BMP rows end on a multiple of four. The first
  // stored row has value 50 and the second 200.
  std::string strRows;
  for (int iRow = 0; iRow < 2; iRow++)
    for (int i = 0; i < 104; i++) strRows.push_back((char)(i < 101 ? (iRow ? 200 : 50) : 0));
  std::string strDib = Bitmap(false, 101, 2, 256, 11811, strRows);
  std::string strPath = Put("page.dib", strDib);
  COsImageImpl* pimpl = static_cast<COsImageImpl*>(calloc(1, sizeof(COsImageImpl)));
  ASSERT_NE(nullptr, pimpl);
  // What the bitmap writer leaves: a view of the file, its header length and
  // data size, the resolved format.
  EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_RAW;
  char ach[16];
  ASSERT_EQ(OS_STS_SUCCESS, pimpl->Open(strPath.c_str(), ach, sizeof(ach), &eos));
  // Opening as raw leaves no header length, so the values for a 256-entry palette are set by hand:
  // 40 + 4 * 256 = 1064 bytes of header and 2 * 104 = 208 bytes of rows.
  pimpl->m_u32HeaderLength = 1064;
  pimpl->m_u32ImageSize = 208;
  pimpl->m_eosimagefileformat = OS_IMAGEFILE_DIB;
  std::string strBmp = m_tmp / "page.bmp";
  ASSERT_EQ(OS_STS_SUCCESS, pimpl->Save(strBmp.c_str())) << m_log.Text();
  COsImageImpl::ReleaseBlock(&pimpl->m_pvKept);
  free(pimpl);

  std::string strSaved = ReadFile(strBmp);
  ASSERT_EQ(14 + strDib.size(), strSaved.size());
  EXPECT_EQ("BM", strSaved.substr(0, 2));
  // The file size is 14 + 1064 + 208 = 1286, or 06 05 in little-endian order, and the data offset
  // 14 + 1064 = 1078, or 36 04.
  EXPECT_EQ(std::string("\x06\x05\0\0\0\0\0\0\x36\x04\0\0", 12), strSaved.substr(2, 12));  // 1286, 0, 0, 1078
  EXPECT_EQ(strDib, strSaved.substr(14));
  std::string strOut;
  // A positive height means that rows are stored from the bottom up, so the second stored row,
  // 200, is the top one. Pixel (100,1) is the last before the padding, which would show a row
  // length that is off.
  EXPECT_TRUE(RunPython("from PIL import Image\n"
                        "im=Image.open('" + strBmp + "')\n"
                        "assert im.format=='BMP' and im.size==(101,2), (im.format,im.size)\n"
                        "im=im.convert('L')\n"
                        "assert im.getpixel((0,0))==200 and im.getpixel((100,1))==50, im.getpixel((0,0))\n",
                        &strOut))
      << strOut;
}

// A Save that fails leaves nothing behind, and an older file of the target's
// name stays as it was.
TEST_F(ImageReadTest, FailedSaveLeavesNoFileAndKeepsAnOlderOne) {
  std::string strBytes = TiffOf(kGray, 100, 30, 300, std::string(3000, 's'));
  // Open accepts this size, so the failure comes while Save is copying, after the target has been
  // dealt with. That is the moment at which an older file could be lost.
  SetLe32(&strBytes, 138, 3001);  // one byte more than the file holds
  std::string strPath = Put("in.tif", strBytes);
  COsImage image;
  EOSIMAGEFILEFORMAT eos = OS_IMAGEFILE_UNDEFINED;
  ASSERT_EQ(OS_STS_SUCCESS, Open(&image, strPath, &eos)) << m_log.Text();
  std::string strOld = Put("old.tif", "the user's older file");
  EXPECT_EQ(OS_STS_FAIL, image.Save(strOld.c_str()));
  EXPECT_TRUE(m_log.Has("Failed to get image data..."));
  EXPECT_EQ("the user's older file", ReadFile(strOld));
  EXPECT_EQ(OS_STS_FAIL, image.Save((m_tmp / "new.tif").c_str()));
  EXPECT_EQ(OS_STS_FAIL, image.Save((m_tmp / "no/such/folder/new.tif").c_str()));
  EXPECT_TRUE(m_log.Has("Failed to Open file..."));
  // All three failed saves are covered at once: no new.tif, no temporary file and no folder made
  // for the missing path.
  EXPECT_EQ((std::set<std::string>{"in.tif", "old.tif"}), Listing(m_tmp.path()));
}

TEST_F(ImageReadTest, SaveNeedsAnImageAndAFormat) {
  COsImage image;
  EXPECT_EQ(OS_STS_FAIL, image.Save((m_tmp / "x.tif").c_str()));
  // Without the format pointer Open keeps no format to save as.
  std::string strPath = Put("in.tif", TiffOf(kGray, 10, 10, 100, std::string(100, 'e')));
  char ach[1024];
  // Calls the reader directly, since the fixture's Open would put a format pointer in place of the
  // null. The file is still identified and described; just the format for a later Save is not
  // kept.
  ASSERT_EQ(OS_STS_SUCCESS, image.Open(strPath.c_str(), ach, sizeof(ach), nullptr));
  EXPECT_EQ(OS_STS_FAIL, image.Save((m_tmp / "x.tif").c_str()));
  EXPECT_TRUE(m_log.Has("Unsupported a_eosimagefileformat...0"));
  EXPECT_EQ((std::set<std::string>{"in.tif"}), Listing(m_tmp.path()));
}

}  // namespace
