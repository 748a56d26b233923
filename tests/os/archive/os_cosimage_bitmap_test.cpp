// Tests of the bitmap writer: BMP, DIB and raw rows of bitonal, gray and
// colour images, judged byte by byte where the layout is exact and by
// python3's PIL and file(1) for the pixels; compressed images decoded by a
// registered function and by the crash-report library's decoder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "os_coslog.h"
#include "os_cosmem_le.h"
#include "os_cosimage_writertest.h"
#include "os_osenv.h"

namespace {

using imagetest::ImplPtr;
using testsupport::ReadFile;
using testsupport::WriteFile;

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

struct Shape {
  EOSIMAGEFORMAT eosimageformat;
  uint32_t u32Width, u32Height;
};

uint32_t PixelBytes(const Shape& a_shape) {
  switch (a_shape.eosimageformat) {
    case OS_IMAGEFORMAT_BITONAL: return (a_shape.u32Width + 7) / 8;
    case OS_IMAGEFORMAT_COLOR: return a_shape.u32Width * 3;
    default: return a_shape.u32Width;
  }
}

// Top-first rows of a_u32Stride bytes: pixel bytes from a pattern, bitonal
// bits past the width clear, bytes past the pixels a_u8Pad.
std::string Rows(const Shape& a_shape, uint32_t a_u32Stride, uint8_t a_u8Pad = 0) {
  const uint32_t u32Pixel = PixelBytes(a_shape);
  std::string str(a_u32Stride * a_shape.u32Height, (char)a_u8Pad);
  for (uint32_t r = 0; r < a_shape.u32Height; r++) {
    for (uint32_t c = 0; c < u32Pixel; c++) str[r * a_u32Stride + c] = (char)((r * 31 + c * 7 + 3) & 0xFF);
    const uint32_t u32Spare = u32Pixel * 8 - a_shape.u32Width;
    if (a_shape.eosimageformat == OS_IMAGEFORMAT_BITONAL && u32Spare)
      str[r * a_u32Stride + u32Pixel - 1] = (char)(str[r * a_u32Stride + u32Pixel - 1] & (0xFF << u32Spare));
  }
  return str;
}

uint32_t Le32(const std::string& a_str, size_t a_sizetAt) {
  return OsMemGetLe32(reinterpret_cast<const unsigned char*>(a_str.data()) + a_sizetAt);
}
uint16_t Le16(const std::string& a_str, size_t a_sizetAt) {
  return OsMemGetLe16(reinterpret_cast<const unsigned char*>(a_str.data()) + a_sizetAt);
}

// The PIL check of a bitmap: the file (a DIB gets a file header in front),
// the mode PIL gives it, its size and its pixels against the expected
// top-first rows (reversed when the file holds them in source order).
std::string JudgeScript(const std::string& a_strFile, bool a_blFileHeader, const std::string& a_strExpected,
                        bool a_blTopDown, const char* a_szMode, const Shape& a_shape, int a_iTolerance = 0) {
  return "import io,struct,sys\n"
         "from PIL import Image\n"
         "d=open('" + a_strFile + "','rb').read()\n"
         "if not " + (a_blFileHeader ? "True" : "False") + ":\n"
         "  used=struct.unpack_from('<I',d,32)[0]\n"
         "  d=b'BM'+struct.pack('<IHHI',len(d)+14,0,0,14+40+4*used)+d\n"
         "im=Image.open(io.BytesIO(d)); im.load()\n"
         "assert im.mode=='" + a_szMode + "', im.mode\n"
         "assert im.size==(" + std::to_string(a_shape.u32Width) + "," + std::to_string(a_shape.u32Height) +
         "), im.size\n"
         "exp=open('" + a_strExpected + "','rb').read()\n"
         "n=len(exp)//" + std::to_string(a_shape.u32Height) + "\n"
         "rows=[exp[i*n:(i+1)*n] for i in range(" + std::to_string(a_shape.u32Height) + ")]\n"
         "if " + (a_blTopDown ? "True" : "False") + ": rows.reverse()\n"
         "got=im.tobytes(); want=b''.join(rows)\n"
         "assert len(got)==len(want), (len(got),len(want))\n"
         "worst=max((abs(a-b) for a,b in zip(got,want)),default=0)\n"
         "assert worst<=" + std::to_string(a_iTolerance) + ", worst\n";
}

// The lines of a script as the body of a function.
std::string Indent(const std::string& a_strScript) {
  std::string str = "  ";
  for (char ch : a_strScript) str += ch == '\n' ? std::string("\n  ") : std::string(1, ch);
  return str.substr(0, str.size() - 2);
}

const char* PilMode(EOSIMAGEFORMAT a_eosimageformat) {
  return a_eosimageformat == OS_IMAGEFORMAT_BITONAL ? "1" : a_eosimageformat == OS_IMAGEFORMAT_GRAY ? "L" : "RGB";
}

// Colour rows as PIL gives them (red, green, blue) are the source rows.
class BitmapTest : public imagetest::WriterTest {
 protected:
  std::string Source(const std::string& a_strBytes, const char* a_szName = "source.raw") {
    std::string strPath = m_tmp / a_szName;
    WriteFile(strPath, a_strBytes);
    return strPath;
  }
};

// One line per case: format (file header? rows flipped?), pixel type and
// size, copy step, padded source rows.
struct WriteCase {
  const char* szName;
  bool blFileHeader, blFlip;
  Shape shape;
  long lChunk;
  bool blSourcePadded;  // the source rows are already padded to 4 (pad bytes 0xEE)
};
const WriteCase kWriteCases[] = {
    {"bmp gray 101x2", true, true, {OS_IMAGEFORMAT_GRAY, 101, 2}, 0, false},
    {"bmp gray odd height, small steps", true, true, {OS_IMAGEFORMAT_GRAY, 37, 7}, 50, false},
    {"bmp top-down gray", true, false, {OS_IMAGEFORMAT_GRAY, 33, 5}, 0, false},
    {"dib gray", false, true, {OS_IMAGEFORMAT_GRAY, 64, 3}, 0, false},
    {"raw dib gray", false, false, {OS_IMAGEFORMAT_GRAY, 65, 3}, 0, false},
    {"bmp colour", true, true, {OS_IMAGEFORMAT_COLOR, 11, 5}, 0, false},
    {"bmp top-down colour", true, false, {OS_IMAGEFORMAT_COLOR, 13, 4}, 7, false},
    {"dib colour", false, true, {OS_IMAGEFORMAT_COLOR, 4, 6}, 0, false},
    {"raw dib colour", false, false, {OS_IMAGEFORMAT_COLOR, 5, 1}, 0, false},
    {"bmp bitonal", true, true, {OS_IMAGEFORMAT_BITONAL, 45, 9}, 0, false},
    {"raw dib bitonal", false, false, {OS_IMAGEFORMAT_BITONAL, 200, 3}, 0, false},
    {"bmp gray, source rows padded", true, true, {OS_IMAGEFORMAT_GRAY, 101, 3}, 0, true},
    {"raw dib colour, source rows padded", false, false, {OS_IMAGEFORMAT_COLOR, 7, 3}, 0, true},
};

TEST_F(BitmapTest, RowsArePaddedFlippedAndTurnedToBlueGreenRed) {
  std::string strScripts =
      "import sys\nfailed=[]\n"
      "def run(f,name):\n"
      "  try: f()\n"
      "  except Exception as e: failed.append(name+': '+repr(e))\n";
  std::vector<std::vector<std::string>> strFiles;
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.szName);
    const Shape& s = c.shape;
    const uint32_t u32Pixel = PixelBytes(s);
    const uint32_t u32Padded = (u32Pixel + 3) & ~3u;
    const std::string strSource = c.blSourcePadded ? Rows(s, u32Padded, 0xEE) : Rows(s, u32Pixel);
    const std::string strPath = Source(strSource);
    ImplPtr p = NewImage(s.eosimageformat, OS_IMAGECOMPRESSION_NONE, s.u32Width, s.u32Height,
                         (uint32_t)strSource.size(), strPath);
    p->m_lChunkSize = c.lChunk;
    const std::string strOut = m_tmp / "out.bmp";
    ASSERT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strOut.c_str(), c.blFileHeader, c.blFlip, false, false, false));
    const std::string strFile = ReadFile(strOut);
    const uint32_t u32Palette = s.eosimageformat == OS_IMAGEFORMAT_BITONAL ? 8
                                : s.eosimageformat == OS_IMAGEFORMAT_GRAY  ? 1024
                                                                           : 0;
    const uint32_t u32Header = (c.blFileHeader ? 14 : 0) + 40 + u32Palette;
    ASSERT_EQ(strFile.size(), u32Header + u32Padded * s.u32Height);
    EXPECT_EQ(p->m_u32HeaderLength, u32Header);
    EXPECT_EQ(p->m_u32ImageSize, u32Padded * s.u32Height);
    // Byte by byte: each stored row is the source row (flipped when asked),
    // colours turned, zero pad bytes.
    const std::string strRows = Rows(s, u32Pixel);
    for (uint32_t r = 0; r < s.u32Height; r++) {
      const uint32_t u32From = c.blFlip ? s.u32Height - 1 - r : r;
      std::string strWant = strRows.substr(u32From * u32Pixel, u32Pixel);
      if (s.eosimageformat == OS_IMAGEFORMAT_COLOR)
        for (uint32_t u = 0; u < u32Pixel; u += 3) std::swap(strWant[u], strWant[u + 2]);
      strWant += std::string(u32Padded - u32Pixel, '\0');
      ASSERT_EQ(strFile.substr(u32Header + r * u32Padded, u32Padded), strWant) << "row " << r;
    }
    // And as PIL and file(1) see it, all cases in one run of each.
    const std::string strCase = std::to_string(&c - kWriteCases);
    const std::string strKept = m_tmp / ("out" + strCase + ".bmp");
    const std::string strExpected = m_tmp / ("expected" + strCase + ".raw");
    rename(strOut.c_str(), strKept.c_str());
    WriteFile(strExpected, strRows);
    strScripts += "def case" + strCase + "():\n" +
                  Indent(JudgeScript(strKept, c.blFileHeader, strExpected, !c.blFlip, PilMode(s.eosimageformat), s)) +
                  "run(case" + strCase + ",'" + c.szName + "')\n";
    if (c.blFileHeader)
      strFiles.push_back({strKept, "PC bitmap", std::to_string(s.u32Width) + " x " + std::to_string(s.u32Height)});
  }
  strScripts += "if failed:\n  print('\\n'.join(failed)); sys.exit(1)\n";
  std::string strOutPy;
  EXPECT_TRUE(Python(strScripts, &strOutPy)) << strOutPy;
  for (const auto& file : strFiles) {
    std::string strSays;
    testsupport::RunCommand("file -b " + file[0] + " 2>&1", &strSays);
    for (size_t u = 1; u < file.size(); u++) EXPECT_NE(strSays.find(file[u]), std::string::npos) << file[0] << strSays;
  }
}

TEST_F(BitmapTest, Gray101By2HasTheExactLayout) {
  const Shape s = {OS_IMAGEFORMAT_GRAY, 101, 2};
  std::string strSource = Rows(s, 101);
  ImplPtr p = NewImage(s.eosimageformat, OS_IMAGECOMPRESSION_NONE, 101, 2, 202, Source(strSource), 300);
  const std::string strOut = m_tmp / "g.bmp";
  ASSERT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
  const std::string f = ReadFile(strOut);
  ASSERT_EQ(f.size(), 1286u);
  EXPECT_EQ(f.substr(0, 2), "BM");
  EXPECT_EQ(Le32(f, 2), 1286u);
  EXPECT_EQ(Le32(f, 6), 0u);
  EXPECT_EQ(Le32(f, 10), 1078u);
  EXPECT_EQ(Le32(f, 14), 40u);
  EXPECT_EQ(Le32(f, 18), 101u);
  EXPECT_EQ(Le32(f, 22), 2u);
  EXPECT_EQ(Le16(f, 26), 1u);
  EXPECT_EQ(Le16(f, 28), 8u);
  EXPECT_EQ(Le32(f, 30), 0u);
  EXPECT_EQ(Le32(f, 34), 208u);
  EXPECT_EQ(Le32(f, 38), 11811u);
  EXPECT_EQ(Le32(f, 42), 11811u);
  EXPECT_EQ(Le32(f, 46), 256u);
  EXPECT_EQ(Le32(f, 50), 0u);
  EXPECT_EQ(f.substr(54 + 4 * 128, 4), std::string("\x80\x80\x80\x80", 4));
  EXPECT_EQ(f.substr(54 + 4 * 255, 4), std::string("\xFF\xFF\xFF\xFF", 4));
  // The last source row first, three zero bytes after each row.
  EXPECT_EQ(f.substr(1078, 101), strSource.substr(101, 101));
  EXPECT_EQ(f.substr(1078 + 101, 3), std::string(3, '\0'));
  EXPECT_EQ(f.substr(1182, 101), strSource.substr(0, 101));
  EXPECT_EQ(f.substr(1182 + 101, 3), std::string(3, '\0'));
}

TEST_F(BitmapTest, ColourPixelBecomesBlueGreenRedInEveryForm) {
  struct {
    bool blFileHeader, blFlip;
    uint32_t u32Data;
  } forms[] = {{true, true, 54}, {false, true, 40}, {false, false, 40}};
  for (const auto& form : forms) {
    ImplPtr p = NewImage(OS_IMAGEFORMAT_COLOR, OS_IMAGECOMPRESSION_NONE, 1, 1, 3, Source(std::string("\x0A\x14\x1E", 3)));
    const std::string strOut = m_tmp / "c.bmp";
    ASSERT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strOut.c_str(), form.blFileHeader, form.blFlip, false, false, false));
    const std::string f = ReadFile(strOut);
    ASSERT_EQ(f.size(), form.u32Data + 4);
    EXPECT_EQ(f.substr(form.u32Data), std::string("\x1E\x14\x0A\x00", 4)) << form.u32Data;
    EXPECT_EQ(Le32(f, form.u32Data - 40 + 32), 0u);  // no palette
  }
}

TEST_F(BitmapTest, BitonalPaletteIsBlackAndWhite) {
  ImplPtr p = NewImage(OS_IMAGEFORMAT_BITONAL, OS_IMAGECOMPRESSION_NONE, 8, 1, 1, Source(std::string("\xA5", 1)));
  const std::string strOut = m_tmp / "b.bmp";
  ASSERT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
  const std::string f = ReadFile(strOut);
  ASSERT_EQ(f.size(), 66u);
  EXPECT_EQ(Le32(f, 10), 62u);
  EXPECT_EQ(Le16(f, 28), 1u);
  EXPECT_EQ(Le32(f, 46), 2u);
  EXPECT_EQ(f.substr(54, 8), std::string("\0\0\0\0\xFF\xFF\xFF\xFF", 8));
  EXPECT_EQ(f.substr(62), std::string("\xA5\0\0\0", 4));
}

// ForceBitmapWidth: one bit per pixel type stores the padded row in biWidth.
TEST_F(BitmapTest, WidthMaskStoresThePaddedWidth) {
  struct {
    EOSIMAGEFORMAT eosimageformat;
    uint32_t u32Width;
    long lMask;
    uint32_t u32Stored;
  } cases[] = {
      {OS_IMAGEFORMAT_GRAY, 101, 2, 104},     {OS_IMAGEFORMAT_GRAY, 101, 5, 101},
      {OS_IMAGEFORMAT_BITONAL, 45, 1, 64},    {OS_IMAGEFORMAT_BITONAL, 45, 6, 45},
      {OS_IMAGEFORMAT_COLOR, 5, 4, 5},        {OS_IMAGEFORMAT_COLOR, 7, 4, 8},
      {OS_IMAGEFORMAT_COLOR, 7, 3, 7},        {OS_IMAGEFORMAT_GRAY, 100, 7, 100},
  };
  for (const auto& c : cases) {
    const Shape s = {c.eosimageformat, c.u32Width, 2};
    const std::string strSource = Rows(s, PixelBytes(s));
    ImplPtr p = NewImage(s.eosimageformat, OS_IMAGECOMPRESSION_NONE, s.u32Width, 2, (uint32_t)strSource.size(),
                         Source(strSource));
    p->m_lBitmapWidth = c.lMask;
    const std::string strOut = m_tmp / "w.bmp";
    ASSERT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
    EXPECT_EQ(Le32(ReadFile(strOut), 18), c.u32Stored) << c.eosimageformat << " " << c.u32Width << " " << c.lMask;
  }
}

TEST_F(BitmapTest, KeepLeavesAViewAndTemporaryRemovesTheFile) {
  const Shape s = {OS_IMAGEFORMAT_GRAY, 10, 3};
  const std::string strSource = Rows(s, 10);
  const std::string strOut = m_tmp / "k.bmp";
  {
    ImplPtr p = NewImage(s.eosimageformat, OS_IMAGECOMPRESSION_NONE, 10, 3, 30, Source(strSource));
    ASSERT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strOut.c_str(), true, true, false, true, false));
    ASSERT_NE(p->m_pvKept, nullptr);
    EXPECT_TRUE(p->m_blKept);
    EXPECT_EQ(memcmp(p->m_pvKept, "BM", 2), 0);
    EXPECT_EQ(COsImageImpl::BlockSize(p->m_pvKept), 1078u + 36u);
  }
  EXPECT_EQ(ReadFile(strOut).size(), 1078u + 36u);
  EXPECT_EQ(LeftBeside("k.bmp"), "");
  ImplPtr p = NewImage(s.eosimageformat, OS_IMAGECOMPRESSION_NONE, 10, 3, 30, Source(strSource));
  const std::string strTemp = m_tmp / "t.bmp";
  ASSERT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strTemp.c_str(), true, true, true, false, false));
  EXPECT_FALSE(p->m_blKept);
  EXPECT_FALSE(Exists(strTemp));
}

// The rows are arranged with the log quiet; its level comes back.
TEST_F(BitmapTest, LogLevelComesBackAfterTheRows) {
  const Shape s = {OS_IMAGEFORMAT_COLOR, 9, 4};
  const std::string strSource = Rows(s, 27);
  ImplPtr p = NewImage(s.eosimageformat, OS_IMAGECOMPRESSION_NONE, 9, 4, 108, Source(strSource));
  g_poslog->SetDebugLevel(1);
  EXPECT_EQ(OS_STS_SUCCESS, p->CreateBitmap((m_tmp / "l.bmp").c_str(), true, true, false, false, false));
  EXPECT_EQ(g_poslog->GetDebugLevel(), 1);
  g_poslog->SetDebugLevel(0);
}

// Descriptions and sources the writer refuses; no output is left behind.
TEST_F(BitmapTest, RefusesWhatDoesNotFit) {
  const std::string strSource = Source(std::string(300, 'x'));
  struct {
    const char* szName;
    EOSIMAGEFORMAT eosimageformat;
    uint32_t u32Width, u32Height, u32ImageSize;
    const char* szSource;
    const char* szLogged;
  } cases[] = {
      {"no width", OS_IMAGEFORMAT_GRAY, 0, 2, 200, "", "something is missing from <reportimage>"},
      {"no source", OS_IMAGEFORMAT_GRAY, 100, 2, 200, nullptr, "something is missing from <reportimage>"},
      {"no pixel type", OS_IMAGEFORMAT_UNSET, 100, 2, 200, "", "something is missing from <reportimage>"},
      {"unknown pixel type", (EOSIMAGEFORMAT)7, 100, 2, 200, "", "Unrecognized pod.m_eosimageformat...7"},
      {"rows shorter than their pixels", OS_IMAGEFORMAT_GRAY, 100, 3, 297, "", "image rows do not fit the bitmap"},
      {"rows longer than padded rows", OS_IMAGEFORMAT_GRAY, 100, 2, 220, "", "image rows do not fit the bitmap"},
      {"block shorter than the image", OS_IMAGEFORMAT_GRAY, 100, 4, 400, "", "OsMemSharedAlloc failed..."},
      {"no block", OS_IMAGEFORMAT_GRAY, 100, 2, 200, "/nonexistent/block", "OsMemSharedAlloc failed..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    ImplPtr p = NewImage(c.eosimageformat, OS_IMAGECOMPRESSION_NONE, c.u32Width, c.u32Height, c.u32ImageSize,
                         c.szSource ? (*c.szSource ? c.szSource : strSource.c_str()) : "");
    const std::string strOut = m_tmp / "refused.bmp";
    EXPECT_EQ(OS_STS_FAIL, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
    EXPECT_TRUE(m_log.Has(c.szLogged));
    EXPECT_FALSE(Exists(strOut));
  }
}

// The large image's bytes: a repeating 251-byte run, counted from the
// start of its first row (so its second row starts shifted by one). Its
// source and result are written and read a chunk at a time: the test's own
// whole copies of them (128 MiB each) were more pages to touch than the
// writer's own work.
constexpr size_t kRun = 251, kChunk = 1 << 20;

// A chunk and one run more of the repeating bytes: those from any position
// p of the image on start at p % kRun of it.
const std::string& Run() {
  static const std::string s_str = [] {
    std::string str(kChunk + kRun, '\0');
    for (size_t u = 0; u < str.size(); u++) str[u] = (char)((u % kRun) * 7 + 1);
    return str;
  }();
  return s_str;
}

// Writes a_sizetBytes of the run from a_sizetFrom on.
bool WriteRun(FILE* a_pfile, size_t a_sizetFrom, size_t a_sizetBytes) {
  for (size_t sizetDone = 0, n = 0; sizetDone < a_sizetBytes; sizetDone += n) {
    n = std::min(kChunk, a_sizetBytes - sizetDone);
    if (fwrite(Run().data() + (a_sizetFrom + sizetDone) % kRun, 1, n, a_pfile) != n) return false;
  }
  return true;
}

// Whether the file holds, at a_offset, a_sizetBytes of the run from
// a_sizetFrom on.
bool FileHoldsRun(FILE* a_pfile, off_t a_offset, size_t a_sizetFrom, size_t a_sizetBytes) {
  if (fseeko(a_pfile, a_offset, SEEK_SET) != 0) return false;
  std::string strChunk(kChunk, '\0');
  for (size_t sizetDone = 0, n = 0; sizetDone < a_sizetBytes; sizetDone += n) {
    n = std::min(kChunk, a_sizetBytes - sizetDone);
    if (fread(&strChunk[0], 1, n, a_pfile) != n ||
        memcmp(strChunk.data(), Run().data() + (a_sizetFrom + sizetDone) % kRun, n) != 0)
      return false;
  }
  return true;
}

// The file's a_sizetBytes at a_offset ("" past its end).
std::string FileBytes(FILE* a_pfile, off_t a_offset, size_t a_sizetBytes) {
  std::string str(a_sizetBytes, '\0');
  if (fseeko(a_pfile, a_offset, SEEK_SET) != 0) return "";
  str.resize(fread(&str[0], 1, str.size(), a_pfile));
  return str;
}

// Above 128 MiB the rows move through a view of their own: two gray rows of
// 64 MiB and one byte each.
TEST_F(BitmapTest, LargeImageMovesItsRowsThroughRowViews) {
  const uint32_t u32Width = 67108865, u32Padded = 67108868;
  const std::string strPath = m_tmp / "large.raw";
  FILE* pfile = fopen(strPath.c_str(), "wb");
  ASSERT_NE(pfile, nullptr);
  const bool blWritten = WriteRun(pfile, 0, 2 * (size_t)u32Width);
  ASSERT_EQ(0, fclose(pfile));
  ASSERT_TRUE(blWritten);
  ImplPtr p = NewImage(OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_NONE, u32Width, 2, 2 * u32Width, strPath);
  const std::string strOut = m_tmp / "large.bmp";
  ASSERT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
  struct stat st;
  ASSERT_EQ(0, stat(strOut.c_str(), &st));
  ASSERT_EQ((uint64_t)st.st_size, 1078 + 2 * (uint64_t)u32Padded);
  pfile = fopen(strOut.c_str(), "rb");
  ASSERT_NE(pfile, nullptr);
  // Bottom row first: the source's second row, then its first.
  EXPECT_TRUE(FileHoldsRun(pfile, 1078, u32Width, u32Width));
  EXPECT_EQ(FileBytes(pfile, 1078 + u32Width, 3), std::string(3, '\0'));
  EXPECT_TRUE(FileHoldsRun(pfile, 1078 + (off_t)u32Padded, 0, u32Width));
  EXPECT_EQ(FileBytes(pfile, 1078 + (off_t)u32Padded + u32Width, 3), std::string(3, '\0'));
  fclose(pfile);
}

// ---------------------------------------------------------------------------
// Compressed images
// ---------------------------------------------------------------------------

// A host's decoder: records its call and writes known rows.
struct HostDecoder {
  EOSSTS eosstsAnswer = OS_STS_SUCCESS;
  int iCalls = 0;
  std::string strSource, strOutput;
  unsigned uImageSize = 0, uWidth = 0, uHeight = 0;
  EOSIMAGECOMPRESSION eosimagecompression = OS_IMAGECOMPRESSION_UNSET;
  EOSIMAGEFORMAT eosimageformat = OS_IMAGEFORMAT_UNSET;
  std::string strRows;  // what it writes

  static EOSSTS Decode(void* a_pvContext, const char* a_szSource, unsigned a_uImageSize, EOSIMAGECOMPRESSION a_c,
                       EOSIMAGEFORMAT a_f, unsigned a_uWidth, unsigned a_uHeight, const char* a_szOutput,
                       unsigned* a_puImageSize) {
    HostDecoder* p = static_cast<HostDecoder*>(a_pvContext);
    p->iCalls++;
    p->strSource = a_szSource;
    p->strOutput = a_szOutput;
    p->uImageSize = a_uImageSize;
    p->eosimagecompression = a_c;
    p->eosimageformat = a_f;
    p->uWidth = a_uWidth;
    p->uHeight = a_uHeight;
    if (p->eosstsAnswer != OS_STS_SUCCESS) return p->eosstsAnswer;
    WriteFile(a_szOutput, p->strRows);
    *a_puImageSize = (unsigned)p->strRows.size();
    return OS_STS_SUCCESS;
  }
};

TEST_F(BitmapTest, RegisteredFunctionDecodesAndItsRowsAreKeptAsWritten) {
  struct {
    EOSIMAGEFORMAT eosimageformat;
    EOSIMAGECOMPRESSION eosimagecompression;
    uint32_t u32Width, u32Height;
  } cases[] = {{OS_IMAGEFORMAT_COLOR, OS_IMAGECOMPRESSION_JPEG, 7, 5},
               {OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_JPEG, 30, 4},
               {OS_IMAGEFORMAT_BITONAL, OS_IMAGECOMPRESSION_GROUP4, 20, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eosimageformat);
    const Shape s = {c.eosimageformat, c.u32Width, c.u32Height};
    HostDecoder decoder;
    decoder.strRows = Rows(s, PixelBytes(s));
    const std::string strSource = Source("compressed bytes");
    ImplPtr p = NewImage(s.eosimageformat, c.eosimagecompression, s.u32Width, s.u32Height, 16, strSource);
    p->m_pfnDecompress = HostDecoder::Decode;
    p->m_pvDecompressContext = &decoder;
    const std::string strOut = m_tmp / "d.bmp";
    ASSERT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
    EXPECT_EQ(decoder.iCalls, 1);
    EXPECT_EQ(decoder.strSource, strSource);
    EXPECT_EQ(decoder.uImageSize, 16u);
    EXPECT_EQ(decoder.eosimagecompression, c.eosimagecompression);
    EXPECT_EQ(decoder.eosimageformat, c.eosimageformat);
    EXPECT_EQ(decoder.uWidth, s.u32Width);
    EXPECT_EQ(decoder.uHeight, s.u32Height);
    // The decoded rows went to a temporary "osi" file of the log folder,
    // which is gone; the source keeps its name.
    EXPECT_EQ(decoder.strOutput.rfind(m_strLogDir + "/osi", 0), 0u) << decoder.strOutput;
    EXPECT_FALSE(Exists(decoder.strOutput));
    EXPECT_STREQ(p->m_szSource, strSource.c_str());
    // Decoded colour is already in the file's byte order: PIL reads it back
    // with red and blue exchanged.
    std::string strWant = decoder.strRows;
    if (s.eosimageformat == OS_IMAGEFORMAT_COLOR)
      for (size_t u = 0; u < strWant.size(); u += 3) std::swap(strWant[u], strWant[u + 2]);
    const std::string strExpected = m_tmp / "expected.raw";
    WriteFile(strExpected, strWant);
    std::string strPy;
    EXPECT_TRUE(Python(JudgeScript(strOut, true, strExpected, false, PilMode(s.eosimageformat), s), &strPy)) << strPy;
  }
}

TEST_F(BitmapTest, DecoderFailureIsTheWritersStatus) {
  HostDecoder decoder;
  decoder.eosstsAnswer = (EOSSTS)7;
  ImplPtr p = NewImage(OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_JPEG, 8, 8, 10, Source("0123456789"));
  p->m_pfnDecompress = HostDecoder::Decode;
  p->m_pvDecompressContext = &decoder;
  const std::string strOut = m_tmp / "f.bmp";
  EXPECT_EQ((EOSSTS)7, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
  EXPECT_TRUE(m_log.Has("decompression function failed..."));
  EXPECT_EQ(LogFilesNamed("osi"), "");
  EXPECT_FALSE(Exists(strOut));
  EXPECT_EQ(p->m_u32ImageSize, 10u);
  // Decoded rows shorter than the pixels are refused.
  decoder.eosstsAnswer = OS_STS_SUCCESS;
  decoder.strRows = std::string(7 * 8, 'r');
  EXPECT_EQ(OS_STS_FAIL, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
  EXPECT_EQ(LogFilesNamed("osi"), "");
  EXPECT_FALSE(Exists(strOut));
  // The object still describes the compressed source.
  EXPECT_EQ(p->m_eosimagecompression, OS_IMAGECOMPRESSION_JPEG);
  EXPECT_EQ(p->m_u32ImageSize, 10u);
  EXPECT_EQ(decoder.iCalls, 2);
  decoder.strRows = std::string(8 * 8, 'r');
  EXPECT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
  EXPECT_EQ(decoder.iCalls, 3);
  EXPECT_EQ(decoder.uImageSize, 10u);
}

TEST_F(BitmapTest, WithoutADecoderGroup4FailsAndTheListIsSearchedOnce) {
  const std::string strSource = Source("g4 bytes");
  ImplPtr p = NewImage(OS_IMAGEFORMAT_BITONAL, OS_IMAGECOMPRESSION_GROUP4, 16, 16, 8, strSource);
  const std::string strOut = m_tmp / "g4.bmp";
  EXPECT_EQ(OS_STS_FAIL, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
  EXPECT_TRUE(m_log.Has("no compression function registered..."));
  EXPECT_TRUE(p->m_blFunctionListSearched);
  // Even with the decoder offered now, the object does not look again: the
  // crash-report library hears nothing.
  const std::string strTrace = m_tmp / "crashhook.trace";
  testsupport::ScopedEnv env("QVM_CRASHHOOK_TRACE", strTrace.c_str());
  UseCrashReportLibrary();
  EXPECT_EQ(OS_STS_FAIL, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
  EXPECT_FALSE(Exists(strOut));
  EXPECT_EQ(ReadFile(strTrace), "");
  // A fresh object finds it and hands it the image.
  ImplPtr q = NewImage(OS_IMAGEFORMAT_BITONAL, OS_IMAGECOMPRESSION_GROUP4, 16, 16, 8, strSource);
  q->CreateBitmap(strOut.c_str(), true, true, false, false, false);
  EXPECT_NE(q->m_pfnDecompress, nullptr);
  const std::string strSeen = ReadFile(strTrace);
  EXPECT_NE(strSeen.find("<interfaceopen>"), std::string::npos) << strSeen;
  EXPECT_NE(strSeen.find("OsImageDecompress 2 1 16x16 8"), std::string::npos) << strSeen;
}

// The crash-report stand-in's decoder, found by name: a Group 4 stream and
// JPEG streams made by PIL come back as the pixels PIL sees in them.
TEST_F(BitmapTest, CrashReportLibraryDecodesGroup4AndJpeg) {
  const std::string strTrace = m_tmp / "crashhook.trace";
  testsupport::ScopedEnv env("QVM_CRASHHOOK_TRACE", strTrace.c_str());
  UseCrashReportLibrary();
  const std::string strDir = m_tmp.path();
  // Group 4 codes white as 0: PIL writes the bits it holds (1 white), so it
  // is handed the inverted image.
  std::string strPy;
  ASSERT_TRUE(Python("from PIL import Image, ImageDraw\n"
                     "d='" + strDir + "'\n"
                     "im=Image.new('1',(203,61),1); dr=ImageDraw.Draw(im)\n"
                     "dr.rectangle([10,5,80,40],fill=0); dr.ellipse([100,10,190,55],fill=0); dr.line([0,60,202,0],fill=0)\n"
                     "open(d+'/g4.expected','wb').write(im.tobytes())\n"
                     "inv=Image.frombytes('1',im.size,bytes(255-b for b in im.tobytes()))\n"
                     "inv.save(d+'/g4.tif',compression='group4')\n"
                     "t=Image.open(d+'/g4.tif'); o=t.tag_v2[273]; n=t.tag_v2[279]\n"
                     "assert len(o)==1, o\n"
                     "open(d+'/g4.raw','wb').write(open(d+'/g4.tif','rb').read()[o[0]:o[0]+n[0]])\n"
                     "g=Image.linear_gradient('L').resize((120,50)); g.save(d+'/gray.jpg',quality=90)\n"
                     "open(d+'/gray.expected','wb').write(Image.open(d+'/gray.jpg').tobytes())\n"
                     "c=Image.merge('RGB',(g,g.rotate(90).resize((120,50)),Image.new('L',(120,50),77)))\n"
                     "c.save(d+'/rgb.jpg',quality=90)\n"
                     "open(d+'/rgb.expected','wb').write(Image.open(d+'/rgb.jpg').tobytes())\n",
                     &strPy))
      << strPy;
  struct {
    const char* szStream;
    const char* szExpected;
    EOSIMAGECOMPRESSION eosimagecompression;
    Shape shape;
    int iTolerance;
  } cases[] = {
      {"g4.raw", "g4.expected", OS_IMAGECOMPRESSION_GROUP4, {OS_IMAGEFORMAT_BITONAL, 203, 61}, 0},
      {"gray.jpg", "gray.expected", OS_IMAGECOMPRESSION_JPEG, {OS_IMAGEFORMAT_GRAY, 120, 50}, 1},
      {"rgb.jpg", "rgb.expected", OS_IMAGECOMPRESSION_JPEG, {OS_IMAGEFORMAT_COLOR, 120, 50}, 1},
  };
  // One object for all three: the decoder found once serves every image.
  ImplPtr p = NewImage(OS_IMAGEFORMAT_BITONAL, OS_IMAGECOMPRESSION_GROUP4, 1, 1, 1, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szStream);
    const std::string strStream = m_tmp / c.szStream;
    p->m_eosimageformat = c.shape.eosimageformat;
    p->m_eosimagecompression = c.eosimagecompression;
    p->m_u32Width = c.shape.u32Width;
    p->m_u32Height = c.shape.u32Height;
    p->m_u32ImageSize = (uint32_t)ReadFile(strStream).size();
    COsString::SStrCpy(p->m_szSource, sizeof(p->m_szSource), strStream.c_str());
    const std::string strOut = m_tmp / "decoded.bmp";
    ASSERT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
    EXPECT_EQ(p->m_eosimagecompression, OS_IMAGECOMPRESSION_NONE);
    EXPECT_TRUE(Python(JudgeScript(strOut, true, m_tmp / c.szExpected, false, PilMode(c.shape.eosimageformat), c.shape,
                                   c.iTolerance),
                       &strPy))
        << strPy;
  }
  EXPECT_EQ(LogFilesNamed("osi"), "");
  const std::string strSeen = ReadFile(strTrace);
  EXPECT_NE(strSeen.find("OsImageDecompress 2 1 203x61"), std::string::npos) << strSeen;
  EXPECT_NE(strSeen.find("OsImageDecompress 3 2 120x50"), std::string::npos) << strSeen;
  EXPECT_NE(strSeen.find("OsImageDecompress 3 3 120x50"), std::string::npos) << strSeen;
}

// The file is written under a temporary name and renamed over a file of
// that name; nothing is left beside it.
TEST_F(BitmapTest, FileOfTheNameIsReplacedAndNothingLeftBeside) {
  const std::string strOut = m_tmp / "kept.bmp";
  WriteFile(strOut, "precious");
  ImplPtr p = NewImage(OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_NONE, 8, 8, 64, Source(std::string(64, 'g')));
  ASSERT_EQ(OS_STS_SUCCESS, p->CreateBitmap(strOut.c_str(), true, true, false, false, false));
  EXPECT_EQ(ReadFile(strOut).size(), 1078u + 64u);
  EXPECT_EQ(LeftBeside("kept.bmp"), "");
}

}  // namespace
