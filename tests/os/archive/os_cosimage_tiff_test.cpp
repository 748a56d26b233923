// Tests of COsImage's construction, the <reportimage> description, the choice
// of format, the TIFF and multi-page TIFF writers and Close. Files are judged
// by tiffinfo and by python3's PIL where they can be, and by reading the
// header fields back.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "os_coscfg_keys.h"
#include "os_cosimage_fixture.h"
#include "os_cosimage_impl.h"
#include "os_cosimage_seam.h"
#include "os_handleimpl.h"
#include "os_oslogcapture.h"
#include "testpaths.h"

namespace {

// Each test describes a source block in <reportimage> text, passes it through Write to
// COsImage::Create, and judges the status, the log and the bytes left on disk. The written TIFF is
// then parsed here by ReadDirs, independently of the writer, and in places handed to tiffinfo and
// PIL as outside judges. Configuration keys and log captures are set up before the image object
// they concern, because the construction tests check values and messages that exist as soon as the
// constructor returns. Close, the metadata text and failing writes are tested last, with a clock
// the test moves and a file size limit that lasts for one call.
IMAGETEST_SERVICES_ENVIRONMENT();

using imagetest::ImageTest;
using imagetest::ReportImage;
using testsupport::ReadFile;
using testsupport::RunArgv;

// Reaches the implementation behind the public handle, so that tests can check parsed fields,
// bound libraries and the kept view, which the status of Create does not tell.
COsImageImpl* Impl(COsImage* a_posimage) { return HandleImplOf<COsImageImpl>(a_posimage); }

// Create with the arguments most calls use.
EOSSTS Write(COsImage& a_image, const std::string& a_strName, const std::string& a_strReport,
             EOSIMAGEFILEFORMAT a_eosformat = OS_IMAGEFILE_TIFF, EOSIMAGEMULTIPAGE a_eosrole = OS_IMAGEPAGE_SINGLE,
             bool a_blKeep = false, bool a_blPlain = false, bool a_blIcc = false, unsigned long a_ulOffset = 0,
             bool a_blTemporary = false) {
  // The order of arguments differs from Write's own: Create takes temporary and keep before the
  // format and the page role, then plain, ICC and the offset. Neighbouring flags are all bool, so
  // a swapped pair would compile without a word.
  return a_image.Create(a_strName.c_str(), a_strReport.c_str(), a_blTemporary, a_blKeep, a_eosformat, a_eosrole,
                        a_blPlain, a_blIcc, a_ulOffset, nullptr, nullptr, nullptr, false);
}

// ---- Reading a TIFF file's directories back ----
uint32_t U16(const std::string& a_str, size_t a_sizet) {
  // Bytes are joined low byte first, as in a little-endian TIFF. A read past the end gives
  // 0xFFFFFFFF, which no 16-bit value can equal, so a truncated file fails a comparison instead of
  // reading outside the string.
  return a_sizet + 2 <= a_str.size() ? (uint8_t)a_str[a_sizet] | (uint8_t)a_str[a_sizet + 1] << 8 : 0xFFFFFFFF;
}
// The range check covers all four bytes before the two halves are read, so U16's out-of-range
// value cannot get mixed into half of a result.
uint32_t U32(const std::string& a_str, size_t a_sizet) {
  return a_sizet + 4 <= a_str.size() ? U16(a_str, a_sizet) | U16(a_str, a_sizet + 2) << 16 : 0xFFFFFFFF;
}

// One directory entry without its tag. The value is the raw four bytes: the value itself when it
// fits, otherwise the file offset where the values lie, as with the three bit depths of an RGB
// page.
struct TiffField {
  uint32_t u32Type, u32Count, u32Value;
};
// One page's directory: where it starts, its entries by tag, and the offset of the next directory,
// which is 0 on the last page. A tag that occurs twice keeps its later entry.
struct TiffDir {
  uint32_t u32Offset;
  std::map<uint32_t, TiffField> mapfield;
  uint32_t u32Next;
  // An absent tag gives 0xFFFFFFFF rather than 0, because 0 is a value the tests expect: tag 254
  // of a single page must be present and hold 0.
  uint32_t Value(uint32_t a_u32Tag) const {
    auto it = mapfield.find(a_u32Tag);
    return it == mapfield.end() ? 0xFFFFFFFF : it->second.u32Value;
  }
};

// Follows the chain of directories from the offset at byte 4 and returns them in page order. A
// file without the little-endian TIFF signature gives an empty list, so callers check the list's
// size before they index it.
std::vector<TiffDir> ReadDirs(const std::string& a_strFile) {
  std::vector<TiffDir> vdir;
  // The length is given because the signature ends in a zero byte, at which a plain literal would
  // stop. compare returns nonzero when the four bytes differ.
  if (a_strFile.compare(0, 4, std::string("II*\0", 4))) return vdir;
  // The chain ends at offset 0 or at one outside the file. The cap of eight directories also ends
  // a chain that loops back on itself, and lies above the four pages that the longest test writes.
  for (uint32_t u32Off = U32(a_strFile, 4); u32Off && u32Off < a_strFile.size() && vdir.size() < 8;) {
    TiffDir dir{u32Off, {}, 0};
    const uint32_t u32Count = U16(a_strFile, u32Off);
    for (uint32_t ii = 0; ii < u32Count; ii++) {
      // A directory is a two-byte count followed by 12-byte entries: tag at 0, type at 2, count at
      // 4, value at 8. With the directory at 8, the first entry is at 10 and the second at 22.
      const size_t sizet = u32Off + 2 + 12 * ii;
      dir.mapfield[U16(a_strFile, sizet)] = {U16(a_strFile, sizet + 2), U32(a_strFile, sizet + 4),
                                             U32(a_strFile, sizet + 8)};
    }
    // The link to the next page follows the last entry. For a gray page with 14 entries at offset
    // 8 that is 8 + 2 + 168 = 178.
    dir.u32Next = U32(a_strFile, u32Off + 2 + 12 * u32Count);
    vdir.push_back(dir);
    u32Off = dir.u32Next;
  }
  return vdir;
}

// tiffinfo reads every directory without complaint; the number it found.
int TiffinfoDirectories(const std::string& a_strPath, std::string* a_pstrOut) {
  // Both kinds of failure return -1, which no expected page count equals; the text stays in
  // a_pstrOut for the caller's failure message.
  if (RunArgv({"tiffinfo", a_strPath}, a_pstrOut) != 0) return -1;
  // Leaving out the first letter matches both "Error" and "error", for complaints that tiffinfo
  // prints while still ending with status 0.
  if (a_pstrOut->find("rror") != std::string::npos) return -1;
  int iDirs = 0;
  // The search resumes one character after each hit, otherwise it would find the same heading for
  // ever.
  for (size_t sizet = a_pstrOut->find("TIFF Directory"); sizet != std::string::npos;
       sizet = a_pstrOut->find("TIFF Directory", sizet + 1))
    iDirs++;
  return iDirs;
}

// PIL reads page i of the file as the bytes of the i-th source block, with its
// resolution, and there are no more pages.
::testing::AssertionResult PilReadsPages(const std::string& a_strPath, const std::vector<ReportImage>& a_vri) {
  // Arguments come in pairs of source path and resolution, so argument i belongs to page i//2. A
  // failed assert ends python with a nonzero status. After the last pair one more seek must raise
  // EOFError; if it succeeds, SystemExit with a text also gives a nonzero status, and the except
  // clause does not catch it.
  std::string strScript =
      "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\nargs=sys.argv[2:]\n"
      "for i in range(0,len(args),2):\n"
      "  im.seek(i//2)\n"
      "  assert im.tobytes()==open(args[i],'rb').read(), ('pixels', i//2, im.mode, im.size)\n"
      "  assert round(im.info['dpi'][0])==int(args[i+1]) and round(im.info['dpi'][1])==int(args[i+1]), "
      "('dpi', i//2, im.info.get('dpi'))\n"
      "try:\n  im.seek(len(args)//2)\n  raise SystemExit('a page too many')\nexcept EOFError:\n  pass\n";
  // The script and paths are passed as separate arguments and not through a shell, so neither
  // needs quoting.
  std::vector<std::string> vargs = {"/usr/bin/python3", "-c", strScript, a_strPath};
  for (const ReportImage& ri : a_vri) {
    vargs.push_back(ri.strSource);
    vargs.push_back(std::to_string(ri.uResolution));
  }
  std::string strOut;
  // On failure the script's output becomes the assertion message, which names the page and whether
  // pixels or resolution differed.
  if (RunArgv(vargs, &strOut) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << strOut;
}

// ---- Construction ----

TEST_F(ImageTest, ConfigurationValuesAreReadWithBaseZeroAndANonPositiveChunkCopiesIn16MiBSteps) {
  // The stored chunk size and the step used for copying are separate columns, since a nonpositive
  // setting is stored as given and replaced only when the step is asked for.
  struct Case {
    const char* szChunk;
    const char* szBitmapWidth;
    long lChunk;
    unsigned long ulStep;
    long lBitmapWidth;
  };
  // Base zero lets the prefix choose the base: "0x1000" is 4096 and "010" is octal 8, not ten. For
  // "-5" the stored value stays -5 while the step becomes 16777216; a step of 0 or less would
  // never advance a copy.
  const Case acase[] = {
      {"16777216", "0", 16777216, 16777216, 0}, {"0x1000", "0x10", 4096, 4096, 16}, {"010", "7", 8, 8, 7},
      {"0", "0", 0, 16777216, 0},               {"-5", "-1", -5, 16777216, -1},
  };
  for (const Case& c : acase) {
    SetKey(OS_CFGTAG_FORCE_FILECHUNKSIZE, c.szChunk);
    SetKey(OS_CFGTAG_FORCE_BITMAPWIDTH, c.szBitmapWidth);
    // A new object for each case, after the keys are set, so that the checks see the values this
    // constructor read.
    COsImage image;
    COsImageImpl* pimpl = Impl(&image);
    ASSERT_NE(pimpl, nullptr);
    EXPECT_EQ(pimpl->m_lChunkSize, c.lChunk) << c.szChunk;
    EXPECT_EQ(pimpl->ChunkStep(), c.ulStep) << c.szChunk;
    EXPECT_EQ(pimpl->m_lBitmapWidth, c.lBitmapWidth) << c.szBitmapWidth;
    EXPECT_NE(pimpl->m_posfile, nullptr);
  }
}

// Every chunk size, a step that is no multiple of a page among them, gives the
// same file; a size of 0 still ends.
TEST_F(ImageTest, EveryChunkSizeWritesTheSameFile) {
  // 173 pixels of 3 bytes make rows of 519 bytes, 31659 bytes in all: less than one 16 MiB step,
  // but a multiple of neither 4096, 1000 nor 100, so the smaller steps end in a partial one.
  ReportImage ri = MakeImage("src.raw", "rgb_24", 173, 61);
  std::string strFirst;
  for (const char* szChunk : {"16777216", "4096", "1000", "100", "0", "-1"}) {
    SetKey(OS_CFGTAG_FORCE_FILECHUNKSIZE, szChunk);
    // Plain and mapped output must agree too, so both are held against the very first file written
    // and not just against others of their own kind.
    for (bool blPlain : {false, true}) {
      COsImage image;
      std::string strOut = Path(std::string("out") + szChunk + (blPlain ? "p" : "m") + ".tif");
      ASSERT_EQ(OS_STS_SUCCESS, Write(image, strOut, ri.Text(), OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, false, blPlain))
          << szChunk;
      std::string strFile = ReadFile(strOut);
      if (strFirst.empty()) strFirst = strFile;
      EXPECT_EQ(strFile, strFirst) << szChunk << " plain " << blPlain;
    }
  }
  // Equal files could all be wrong in the same way, so the shared result is compared with the
  // source. 204 is the header length of an uncompressed RGB page.
  EXPECT_EQ(strFirst.substr(204), ReadFile(ri.strSource));
}

// The PDF/raster libraries bind only from the installation's lib/pdfras
// folder, all their entry points or none.
TEST_F(ImageTest, PdfrasterLibrariesBindAllOrNothingFromTheInstallationOnly) {
  // The stub libraries come from the folder of the test binaries. Each case copies the ones it
  // needs to where the loader should find them, or should not.
  const std::string strStub = std::string(testsupport::TestBinDir()) + "/pdfrasstub/";
  ASSERT_EQ(0, RunArgv({"mkdir", "-p", Path("cwd")}));
  SetKey(OS_CFGTAG_MODELDIRECTORY, "model");
  testsupport::ScopedCwd cwd;
  // The working directory is a folder of the test's own, so that the last case can put libraries
  // there and show that they are not picked up.
  ASSERT_EQ(0, chdir(Path("cwd").c_str()));

  // kWriterIncomplete puts a loadable library under the writer's name that does not have the
  // writer's functions. That separates a failed symbol lookup from a file that is not there.
  enum EInstall { kNone, kBoth, kWriterIncomplete, kOnlyInWorkingDirectory };
  struct Case {
    const char* szSupported;
    const char* szProtocol;
    EInstall einstall;
    bool blReader, blWriter;
    const char* szLogged;
  };
  // Support "0" binds nothing and "1" binds whatever is installed. "2" binds only when
  // QVM_TWAINPROTOCOL has a value, and the long name shows that its length does not matter. With
  // an incomplete writer the reader is still bound, so all or nothing holds for each library by
  // itself.
  const Case acase[] = {
      {"0", nullptr, kBoth, false, false, nullptr},
      {"1", nullptr, kBoth, true, true, nullptr},
      {"2", nullptr, kBoth, false, false, nullptr},
      {"2", "twain", kBoth, true, true, nullptr},
      {"2", "a-protocol-name-longer-than-16", kBoth, true, true, nullptr},
      {"1", nullptr, kNone, false, false, "pdfras_writer not found...<"},
      {"1", nullptr, kWriterIncomplete, true, false, "pdfr_encoder_create.....................(nil)"},
      {"1", nullptr, kOnlyInWorkingDirectory, false, false, "pdfras_reader not found...<"},
  };
  static std::string s_strSystem;  // the store keeps the pointer
  int iCase = 0;
  for (const Case& c : acase) {
    SCOPED_TRACE(std::string(c.szSupported) + " " + std::to_string(c.einstall));
    // A loaded library stays mapped for the process (it is loaded once for
    // every image object), so each case installs into a system folder of its own.
    s_strSystem = Path("system" + std::to_string(iCase++));
    const std::string strFolder = s_strSystem + "/model/lib/pdfras/";
    ASSERT_EQ(0, RunArgv({"mkdir", "-p", strFolder}));
    // The key is set again in each round because assigning to the string may move its buffer,
    // which would leave the store with the old pointer.
    SetKey(OS_CFGTAG_SYSTEMDIRECTORY, s_strSystem.c_str());
    // Empties the working directory so that no library copied by another case can be found there.
    // A shell is needed to expand the star.
    RunArgv({"sh", "-c", "rm -f " + Path("cwd") + "/*.so"});
    const std::string strTo = c.einstall == kOnlyInWorkingDirectory ? Path("cwd") + "/" : strFolder;
    if (c.einstall != kNone) {
      ASSERT_EQ(0, RunArgv({"cp", strStub + "libpdfras_reader.so", strTo}));
      // For the incomplete writer the reader's file is copied under the writer's name: it loads,
      // but looking up pdfr_encoder_create gives nil.
      ASSERT_EQ(0, RunArgv({"cp", strStub + (c.einstall == kWriterIncomplete ? "libpdfras_reader.so"
                                                                             : "libpdfras_writer.so"),
                            strTo + "libpdfras_writer.so"}));
    }
    testsupport::ScopedEnv env("QVM_TWAINPROTOCOL", c.szProtocol);
    SetKey(OS_CFGTAG_FORCE_PDFRASTERSUPPORTED, c.szSupported);
    // The capture starts before the image is built, because the libraries are bound, and their
    // messages logged, during construction.
    OsLogCapture log(1);
    COsImage image;
    COsImageImpl* pimpl = Impl(&image);
    EXPECT_EQ(pimpl->m_posfilePdfReader != nullptr, c.blReader);
    EXPECT_EQ(pimpl->m_posfilePdfWriter != nullptr, c.blWriter);
    // Every slot is checked, since a single function pointer left behind after a failed bind would
    // break the rule while the library pointer is null.
    for (void* pv : pimpl->m_apvPdfReader) EXPECT_EQ(pv != nullptr, c.blReader);
    for (void* pv : pimpl->m_apvPdfWriter) EXPECT_EQ(pv != nullptr, c.blWriter);
    if (c.szLogged) { EXPECT_TRUE(log.Has(c.szLogged)); }
    if (c.einstall == kWriterIncomplete) { EXPECT_TRUE(log.Has("failed to load all PDF/raster writer functions...")); }
  }
}

// ---- The description ----

TEST_F(ImageTest, TheDescriptionIsReadFromAnywhereInTheText) {
  // Width and height are described in 1/1200 inch, so at 300 dpi 10200 becomes 10200 * 300 / 1200
  // = 2550 pixels and 16 becomes 4. The text also shows that "300_dpi" is read as its leading
  // number and that "jpeg-whatever" counts as jpeg.
  ReportImage ri = MakeImage("src.raw", "gray_8", 2550, 4);
  ri.uResolution = 300;
  // Elements in any order and nesting, CDATA around some, text around them.
  std::string strText = "junk<x><imagesize>" + std::to_string(ri.uSize) +
                        "</imagesize></x><imageresolutionx>300_dpi</imageresolutionx><imageformat><![CDATA[gray_8]]>"
                        "</imageformat><imageheight>16</imageheight><imagewidth>10200</imagewidth>"
                        "<compressionmode>jpeg-whatever</compressionmode><imagefilename><![CDATA[" +
                        ri.strSource + "]]></imagefilename>";
  COsImage image;
  COsImageImpl* pimpl = Impl(&image);
  ASSERT_EQ(OS_STS_SUCCESS, pimpl->ParseReportImage(strText.c_str()));
  EXPECT_EQ(pimpl->m_u32Width, 2550u);
  EXPECT_EQ(pimpl->m_u32Height, 4u);
  EXPECT_EQ(pimpl->m_u32ImageSize, ri.uSize);
  EXPECT_EQ(pimpl->m_u32Resolution, 300u);
  EXPECT_EQ(pimpl->m_eosimageformat, OS_IMAGEFORMAT_GRAY);
  EXPECT_EQ(pimpl->m_eosimagecompression, OS_IMAGECOMPRESSION_JPEG);
  EXPECT_EQ(std::string(pimpl->m_szSource), ri.strSource);

  // A name longer than the field is cut to fit, and nothing is left of a
  // longer name before it.
  std::string strLong(700, 'n');
  // ("xx" is no pixel type, which the row check of an uncompressed image refuses.)
  EXPECT_EQ(OS_STS_FAIL, pimpl->ParseReportImage(("<compressionmode>none</compressionmode><imagefilename>" + strLong +
                                                  "</imagefilename><imageformat>xx</imageformat><imagewidth>1"
                                                  "</imagewidth><imageheight>1</imageheight><imagesize>1</imagesize>"
                                                  "<imageresolutionx>1</imageresolutionx>")
                                                     .c_str()));
  // The name is stored although this parse fails, because it is read before the row check. One
  // byte of the field is kept for the terminating zero.
  EXPECT_EQ(std::string(pimpl->m_szSource), strLong.substr(0, sizeof(pimpl->m_szSource) - 1));
  ASSERT_EQ(OS_STS_SUCCESS,
            pimpl->ParseReportImage("<compressionmode>group4</compressionmode><imagefilename>ab</imagefilename>"
                                    "<imageformat>bw</imageformat><imagewidth>1</imagewidth><imageheight>1"
                                    "</imageheight><imagesize>1</imagesize><imageresolutionx>1</imageresolutionx>"));
  EXPECT_EQ(std::string(pimpl->m_szSource), "ab");
  // The whole rest of the field is checked, as comparing the string would stop at the first zero
  // and overlook an old tail of n's. ASSERT stops at the first wrong byte instead of reporting
  // hundreds.
  for (size_t sizet = 2; sizet < sizeof(pimpl->m_szSource); sizet++) ASSERT_EQ(pimpl->m_szSource[sizet], 0);
}

// The first element missing is the one reported, in the reading order.
TEST_F(ImageTest, AMissingElementIsReportedInReadingOrder) {
  // This is the order in which the parser asks for the elements, not the order in which they stand
  // in the text. A change to the parser's order needs the same change here.
  const char* const aszOrder[] = {"compressionmode", "imagefilename", "imageformat", "imagewidth",
                                  "imageheight",     "imagesize",     "imageresolutionx"};
  ReportImage ri = MakeImage("src.raw", "gray_8", 8, 8);
  // Everything from element ii on is removed, so several are absent at once and only the reading
  // order decides which one is named.
  for (size_t ii = 0; ii < 7; ii++) {
    std::string strText = ri.Text();
    // Drop this element and every one after it.
    for (size_t jj = ii; jj < 7; jj++) {
      const std::string strOpen = std::string("<") + aszOrder[jj] + ">";
      const size_t sizetAt = strText.find(strOpen);
      // A closing tag is one character longer than its opening tag, hence size + 1: "<imagesize>"
      // has 11 characters and "</imagesize>" has 12. The text must contain each element, because
      // erase throws when the opening tag is not found.
      strText.erase(sizetAt, strText.find(std::string("</") + aszOrder[jj] + ">") + strOpen.size() + 1 - sizetAt);
    }
    OsLogCapture log;
    COsImage image;
    EXPECT_EQ(OS_STS_FAIL, Write(image, Path("o.tif"), strText));
    EXPECT_TRUE(log.Has(std::string("id not found...<") + aszOrder[ii] + "> <"));
    EXPECT_TRUE(log.Has(std::string("Get ") + aszOrder[ii] + " failed..."));
    EXPECT_FALSE(Exists(Path("o.tif")));
  }
}

TEST_F(ImageTest, PaddedRowsAreReportedAndCopiedAsTheyAre) {
  // Gray, width 101, rows padded to 104 bytes.
  ReportImage ri;
  // The description promises 101 * 3 = 303 bytes but the block holds 312. Create logs the
  // difference and still succeeds, and all 312 bytes must arrive after the 198-byte gray header.
  ri.uWidth = 101;
  ri.uHeight = 3;
  ri.uSize = 104 * 3;
  ri.strSource = MakeBlock("src.raw", testsupport::Bytes(ri.uSize, 5));
  OsLogCapture log;
  COsImage image;
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("p.tif"), ri.Text()));
  EXPECT_TRUE(log.Has("Error in report image...<" + ri.Text() + ">"));
  EXPECT_EQ(ReadFile(Path("p.tif")).substr(198), ReadFile(ri.strSource));
  // Rows of the right length are not reported.
  OsLogCapture logRight;
  // 101 bitonal pixels need 13 bytes a row when rounded up to whole bytes. That rounding is the
  // right length and must not count as padding.
  ReportImage riRight = MakeImage("right.raw", "bw", 101, 3);
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("r.tif"), riRight.Text()));
  EXPECT_TRUE(logRight.HasNot("Error in report image"));
}

// A profile named once stays in force for later descriptions naming none.
TEST_F(ImageTest, TheProfileNameHoldsForLaterDescriptions) {
  ReportImage ri = MakeImage("src.raw", "gray_8", 40, 10);
  ri.strIcc = MakeBlock("profile.icc", testsupport::Bytes(100, 9));
  COsImage image;
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("a.tif"), ri.Text(), OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, false,
                                  false, true));
  // The second description names no profile but goes to the same object, which has to remember the
  // first one. The data offset checked below includes the profile's 100 bytes, so a forgotten
  // profile would show.
  ri.strIcc.clear();
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("b.tif"), ri.Text(), OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, false,
                                  false, true));
  // Tag 273 is where the image data starts. 210 is the gray header of 198 plus one 12-byte entry
  // for the profile.
  EXPECT_EQ(ReadDirs(ReadFile(Path("b.tif")))[0].Value(273), 312u);  // 210 + 100 rounded up to 4
}

// ---- The choice of format ----

TEST_F(ImageTest, TheFormatComesFromTheExtensionElseFromTheFirstBytes) {
  struct Case {
    const char* szName;
    std::string strFirst;
    EOSIMAGEFILEFORMAT eosformat;
    const char* szWritten;  // the name after Create
  };
  const std::string strJfif("\xFF\xD8\xFF\xE0", 4);
  // In the rows with a known extension the first bytes name another format, so the extension has
  // to win, whatever its case. Without a known one the bytes decide and the matching extension is
  // appended, so "x.abc" becomes "x.abc.tif". The last row has its dot in the folder's name, which
  // must not be taken for the file's extension.
  const Case acase[] = {
      {"a.TIFF", "BM", OS_IMAGEFILE_TIFF, "a.TIFF"},
      {"a.Tif", "BM", OS_IMAGEFILE_TIFF, "a.Tif"},
      {"a.JPG", "II", OS_IMAGEFILE_JFIF, "a.JPG"},
      {"a.jpeg", "II", OS_IMAGEFILE_JFIF, "a.jpeg"},
      {"a.bmp", "II", OS_IMAGEFILE_BMP, "a.bmp"},
      {"a.DIB", "II", OS_IMAGEFILE_DIB, "a.DIB"},
      {"a.rawbmp", "II", OS_IMAGEFILE_RAWBMP, "a.rawbmp"},
      {"a.Pdf", "II", OS_IMAGEFILE_PDFRASTER, "a.Pdf"},
      {"app7", "II", OS_IMAGEFILE_TIFF, "app7.tif"},
      {"app8", strJfif, OS_IMAGEFILE_JFIF, "app8.jpg"},
      {"app9", "BM", OS_IMAGEFILE_BMP, "app9.bmp"},
      {"x.abc", "ZZ", OS_IMAGEFILE_TIFF, "x.abc.tif"},
      {"dot.tif/app10", "QQ", OS_IMAGEFILE_TIFF, "dot.tif/app10.tif"},
  };
  ASSERT_EQ(0, RunArgv({"mkdir", Path("dot.tif")}));
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    ReportImage ri = MakeImage("src.raw", "gray_8", 64, 8);
    std::string strBytes = ReadFile(ri.strSource);
    strBytes.replace(0, c.strFirst.size(), c.strFirst);
    // Writes the changed bytes back under the same name, so the path already held in ri now leads
    // to the block with the chosen beginning.
    MakeBlock("src.raw", strBytes);
    OsLogCapture log(1);
    COsImage image;
    // The status is judged further down for TIFF alone. For the other formats the test checks the
    // choice of format and the name, which are set whether or not the writer then accepts the
    // image.
    const EOSSTS eossts = Write(image, Path(c.szName), ri.Text(), OS_IMAGEFILE_BYEXTENSION);
    COsImageImpl* pimpl = Impl(&image);
    EXPECT_EQ(pimpl->m_eosimagefileformat, c.eosformat);
    EXPECT_EQ(std::string(pimpl->m_szFilename), Path(c.szWritten));
    EXPECT_EQ(log.Has("unspecified image file format, assuming TIFF...") ? 1 : 0,
              c.strFirst == "ZZ" || c.strFirst == "QQ" ? 1 : 0);
    if (c.eosformat == OS_IMAGEFILE_TIFF) {
      EXPECT_EQ(eossts, OS_STS_SUCCESS);
      EXPECT_EQ(ReadFile(Path(c.szWritten)).substr(198), strBytes);
    }
  }
}

TEST_F(ImageTest, FormatsWithoutAWriterAndNullArgumentsAreRefused) {
  ReportImage ri = MakeImage("src.raw", "gray_8", 8, 8);
  // The name ends in .tif and the image is valid, so the number of the format is the one reason
  // for the refusal. It must appear in the log.
  for (int iFormat : {0, 11, 12, -1}) {
    OsLogCapture log;
    COsImage image;
    EXPECT_EQ(OS_STS_FAIL, Write(image, Path("o.tif"), ri.Text(), (EOSIMAGEFILEFORMAT)iFormat));
    EXPECT_TRUE(log.Has("unrecognized a_eosimagefileformat..." + std::to_string(iFormat)));
  }
  OsLogCapture log;
  COsImage image;
  EXPECT_EQ(OS_STS_FAIL, image.Create(nullptr, "", false, false, OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, false, false,
                                      0, nullptr, nullptr, nullptr, false));
  EXPECT_TRUE(log.Has("a_szFilename is null..."));
  EXPECT_EQ(OS_STS_FAIL, image.Create("x", nullptr, false, false, OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, false,
                                      false, 0, nullptr, nullptr, nullptr, false));
  EXPECT_TRUE(log.Has("a_szReportImage is null..."));
}

// ---- Reads stay inside the source block ----

TEST_F(ImageTest, NoReadLeavesTheSourceBlock) {
  ReportImage ri = MakeImage("src.raw", "gray_8", 100, 10);
  struct Case {
    EOSIMAGEFILEFORMAT eosformat;
    EOSIMAGEMULTIPAGE eosrole;
    unsigned long ulOffset;
    unsigned uSize;
    bool blPlain;
  };
  // The block holds exactly 1000 bytes, so offset 1 or size 1001 goes one byte too far. Sums that
  // wrap would look harmless: 0xFFFFFFFF + 1000 is 999 in 32 bits, and ~0UL - 10 + 1000 is 989 in
  // 64 bits. Both must be refused.
  const Case acase[] = {
      {OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, 1, 1000, false},
      {OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, 1, 1000, true},
      {OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, 0, 1001, false},
      {OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, 0xFFFFFFFFUL, 1000, false},
      {OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, ~0UL - 10, 1000, false},  // offset + size wraps in 64 bits
      {OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_FIRST, 0, 1001, false},
  };
  for (const Case& c : acase) {
    ReportImage riBad = ri;
    riBad.uSize = c.uSize;
    OsLogCapture log;
    COsImage image;
    EXPECT_EQ(OS_STS_FAIL, Write(image, Path("o.tif"), riBad.Text(), c.eosformat, c.eosrole, false, c.blPlain, false,
                                 c.ulOffset));
    EXPECT_TRUE(log.Has("image data beyond the end of the block...<" + ri.strSource + ">"));
    EXPECT_FALSE(Exists(Path("o.tif")));
  }
  // The first bytes that choose the format must be there too.
  ri.strSource = MakeBlock("tiny.raw", "II");
  OsLogCapture log;
  COsImage image;
  EXPECT_EQ(OS_STS_FAIL, Write(image, Path("noext"), ri.Text(), OS_IMAGEFILE_BYEXTENSION));
  EXPECT_TRUE(log.Has("failed to open input image file..."));
}

// ---- The TIFF writer ----

struct TemplateCase {
  // The inputs and the layout they must give. Compression is 1 for none, 4 for Group 4, 6 for
  // old-style and 7 for new-style JPEG; photometric is 0 for white as zero, 1 for black as zero, 2
  // for RGB and 6 for YCbCr. u32Header is where image data starts, u32XOffset where the horizontal
  // resolution lies.
  const char* szFormat;
  const char* szCompression;
  const char* szVersion;
  bool blIcc;
  uint32_t u32Header;
  uint32_t u32Compression;
  uint32_t u32Photometric;
  uint32_t u32Entries;
  uint32_t u32XOffset;
};

// The nine templates (ICC with a 3145-byte profile), judged field by field and
// by tiffinfo; uncompressed ones also by PIL.
TEST_F(ImageTest, EveryTemplateWritesTheFieldsAtTheirPlaces) {
  // The numbers follow from the layout. Gray with 14 entries: 8 + 2 + 14 * 12 + 4 = 182 for the
  // resolution, and two 8-byte fractions bring the header to 198. RGB puts 6 bytes of bit depths
  // in front, giving 188 and 204. With the profile, gray reaches 210 + 3145 = 3355, rounded up to
  // 3356. An empty version setting gives the same result as "7".
  const TemplateCase acase[] = {
      {"bw", "none", "7", false, 222, 1, 1, 16, 206},         {"bw", "group4", "7", false, 222, 4, 0, 16, 206},
      {"gray_8", "none", "7", false, 198, 1, 1, 14, 182},     {"gray_8", "none", "7", true, 3356, 1, 1, 15, 194},
      {"gray_8", "jpeg", "6", false, 222, 6, 1, 16, 206},     {"gray_8", "jpeg", "7", false, 210, 7, 1, 15, 194},
      {"rgb_24", "none", "7", false, 204, 1, 2, 14, 188},     {"rgb_24", "none", "7", true, 3364, 1, 2, 15, 200},
      {"rgb_24", "jpeg", "6", false, 264, 6, 6, 17, 224},     {"rgb_24", "jpeg", "7", false, 252, 7, 6, 16, 212},
      {"rgb_24", "jpeg", "", false, 252, 7, 6, 16, 212},
  };
  const std::string strProfile = testsupport::Bytes(3145, 11);
  const std::string strProfilePath = MakeBlock("profile.icc", strProfile);
  for (const TemplateCase& c : acase) {
    SCOPED_TRACE(std::string(c.szFormat) + " " + c.szCompression + " v" + c.szVersion + (c.blIcc ? " icc" : ""));
    SetKey(OS_CFGTAG_FORCE_TIFFVERSION, c.szVersion);
    // 10200 x 1320 in 1/1200 inch at 300 dpi: 2550 x 330 pixels (bitonal
    // rows a whole number of bytes, which PIL gives back unpadded).
    const unsigned uWidth = std::string(c.szFormat) == "bw" ? 2552 : 2550;
    ReportImage ri = MakeImage("src.raw", c.szFormat, uWidth, 330, 3);
    // Only the label changes: the block stays raw bytes even when it is called jpeg or group4. The
    // writer copies data without encoding it, so this is enough to check the header.
    ri.strCompression = c.szCompression;
    if (c.blIcc) ri.strIcc = strProfilePath;
    COsImage image;
    const std::string strOut = Path("out.tif");
    ASSERT_EQ(OS_STS_SUCCESS, Write(image, strOut, ri.Text(), OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, false, false,
                                    c.blIcc));
    EXPECT_EQ(Impl(&image)->m_u32HeaderLength, c.u32Header);
    const std::string strFile = ReadFile(strOut);
    // Nothing may follow the image data, so the file's size is exactly the header plus the block.
    ASSERT_EQ(strFile.size(), c.u32Header + ri.uSize);
    EXPECT_EQ(strFile.substr(c.u32Header), ReadFile(ri.strSource));
    std::vector<TiffDir> vdir = ReadDirs(strFile);
    ASSERT_EQ(vdir.size(), 1u);
    const TiffDir& dir = vdir[0];
    EXPECT_EQ(U16(strFile, 8), c.u32Entries);
    // Width, height and compression are also checked at fixed places, which holds the order of the
    // entries. A value lies 8 bytes into its entry: the third entry gives 10 + 2 * 12 + 8 = 42,
    // the fourth 54 and the sixth 78.
    EXPECT_EQ(U32(strFile, 42), uWidth);
    EXPECT_EQ(U32(strFile, 54), 330u);
    EXPECT_EQ(U16(strFile, 78), c.u32Compression);
    EXPECT_EQ(dir.Value(262), c.u32Photometric);
    EXPECT_EQ(dir.Value(254), 0u);
    // The image is a single strip: it starts right after the header (273), takes all the data
    // (279) and spans all 330 rows (278).
    EXPECT_EQ(dir.Value(273), c.u32Header);
    EXPECT_EQ(dir.Value(279), ri.uSize);
    EXPECT_EQ(dir.Value(278), 330u);
    EXPECT_EQ(dir.Value(282), c.u32XOffset);
    // A resolution is a fraction of two 32-bit numbers, here 300 over 1, so the entry holds an
    // offset and not the number itself.
    EXPECT_EQ(U32(strFile, c.u32XOffset), 300u);
    EXPECT_EQ(U32(strFile, c.u32XOffset + 4), 1u);
    EXPECT_EQ(U32(strFile, dir.Value(283)), 300u);
    EXPECT_EQ(dir.u32Next, 0u);
    // Tag 512 names the JPEG process and belongs to old-style JPEG; 1 is the baseline process.
    if (c.u32Compression == 6) { EXPECT_EQ(dir.Value(512), 1u); }
    // Group 4 pages carry their fax options in tag 293, the uncompressed bitonal page carries tag
    // 292.
    if (std::string(c.szFormat) == "bw") { EXPECT_EQ(dir.mapfield.count(c.u32Compression == 4 ? 293 : 292), 1u); }
    if (std::string(c.szFormat) == "rgb_24") {
      // Three 16-bit depths take six bytes and do not fit the entry's four, so its value is an
      // offset. The depths there must add up to 8 + 8 + 8 = 24.
      EXPECT_EQ(dir.mapfield.at(258).u32Count, 3u);
      const uint32_t u32Bps = dir.Value(258);
      EXPECT_EQ(U16(strFile, u32Bps) + U16(strFile, u32Bps + 2) + U16(strFile, u32Bps + 4), 24u);
    }
    // YCbCr pages carry six reference levels for black and white in tag 532, stored as 32-bit
    // integers of type 4. The first pair, 15 and 235, is checked as 15 * 1000 + 235 = 15235, and
    // the sixth value, 20 bytes on, is 240.
    if (c.u32Compression >= 6 && std::string(c.szFormat) == "rgb_24") {
      const uint32_t u32Ref = dir.Value(532);
      EXPECT_EQ(dir.mapfield.at(532).u32Type, 4u);
      EXPECT_EQ(U32(strFile, u32Ref) * 1000 + U32(strFile, u32Ref + 4), 15235u);
      EXPECT_EQ(U32(strFile, u32Ref + 20), 240u);
    }
    if (c.blIcc) {
      const TiffField& field = dir.mapfield.at(34675);
      EXPECT_EQ(field.u32Count, 3145u);
      EXPECT_EQ(strFile.substr(field.u32Value, 3145), strProfile);
      // The gap up to the image data must be zeros: one byte for gray (3355 to 3356) and three for
      // RGB (3361 to 3364).
      EXPECT_EQ(strFile.substr(field.u32Value + 3145, c.u32Header - field.u32Value - 3145),
                std::string(c.u32Header - field.u32Value - 3145, '\0'));
    }
    std::string strOut2;
    EXPECT_EQ(TiffinfoDirectories(strOut, &strOut2), 1) << strOut2;
    // PIL decodes the pixels, which works only where the block really is what the header says.
    // tiffinfo reads directories alone and can judge every case.
    if (std::string(c.szCompression) == "none") { EXPECT_TRUE(PilReadsPages(strOut, {ri})); }
  }
}

TEST_F(ImageTest, CombinationsTiffCannotCarryAreRefused) {
  struct Case {
    const char* szFormat;
    const char* szCompression;
    const char* szLogged;
    bool blPlain, blTemporary, blKeep;
  };
  // The first three pair a known compression with a pixel type that cannot use it, and the log
  // gives the compression's number. "lzw" is refused earlier, while the description is parsed. The
  // last two show that a plain file goes with neither keep nor temporary.
  const Case acase[] = {
      {"bw", "jpeg", "Unrecognized pod.m_eosimagecompression...3", false, false, false},
      {"gray_8", "group4", "Unrecognized pod.m_eosimagecompression...2", false, false, false},
      {"rgb_24", "group4", "Unrecognized pod.m_eosimagecompression...2", false, false, false},
      {"gray_8", "lzw", "Parse data has a problem, something is missing from <reportimage>...", false, false, false},
      {"gray_8", "none", "Flag error...", true, false, true},
      {"gray_8", "none", "Flag error...", true, true, false},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szLogged);
    ReportImage ri = MakeImage("src.raw", c.szFormat, 16, 4);
    ri.strCompression = c.szCompression;
    OsLogCapture log;
    COsImage image;
    EXPECT_EQ(OS_STS_FAIL, Write(image, Path("o.tif"), ri.Text(), OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, c.blKeep,
                                 c.blPlain, false, 0, c.blTemporary));
    EXPECT_TRUE(log.Has(c.szLogged));
    EXPECT_FALSE(Exists(Path("o.tif")));
  }
  // A profile that is not there.
  ReportImage ri = MakeImage("src.raw", "gray_8", 16, 4);
  ri.strIcc = Path("missing.icc");
  OsLogCapture log;
  COsImage image;
  EXPECT_EQ(OS_STS_FAIL, Write(image, Path("o.tif"), ri.Text(), OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, false, false,
                               true));
  EXPECT_TRUE(log.Has("icc profile not found...<" + ri.strIcc + ">"));
}

// The data offset skips bytes in front of the image; a plain file is written
// whole over an older, longer file; keep holds a view until Close.
TEST_F(ImageTest, OffsetPlainFileAndKeep) {
  // 30 x 20 gray is 600 bytes. The block gets 100 bytes before the image and a tail after it, so a
  // wrong start or length would bring an x or a piece of "tail" into the file.
  ReportImage ri = MakeImage("img.raw", "gray_8", 30, 20, 4);
  const std::string strImage = ReadFile(ri.strSource);
  ri.strSource = MakeBlock("src.raw", std::string(100, 'x') + strImage + "tail");
  testsupport::WriteFile(Path("plain.tif"), std::string(5000, 'o'));
  COsImage image;
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("plain.tif"), ri.Text(), OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, false,
                                  true, false, 100));
  // 798 bytes where 5000 were before: without truncation the old o's would remain after the image.
  EXPECT_EQ(ReadFile(Path("plain.tif")).size(), 198u + 600u);
  EXPECT_EQ(ReadFile(Path("plain.tif")).substr(198), strImage);
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("kept.tif"), ri.Text(), OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, true,
                                  false, false, 100));
  COsImageImpl* pimpl = Impl(&image);
  ASSERT_NE(pimpl->m_pvKept, nullptr);
  EXPECT_TRUE(pimpl->m_blKept);
  // The view starts at the beginning of the file, header included, and not at the pixels.
  EXPECT_EQ(memcmp(pimpl->m_pvKept, "II*\0", 4), 0);
  EXPECT_EQ(ReadFile(Path("kept.tif")), ReadFile(Path("plain.tif")));
  image.Close(false, false, false);
  // Close clears the view, the sizes and the name. A pointer left behind would lead to memory that
  // is no longer mapped.
  EXPECT_EQ(pimpl->m_pvKept, nullptr);
  EXPECT_FALSE(pimpl->m_blKept);
  EXPECT_EQ(pimpl->m_u32Width, 0u);
  EXPECT_EQ(pimpl->m_szFilename[0], 0);
  EXPECT_EQ(pimpl->m_u32HeaderLength, 198u);  // left as it is
}

// A link at a plain file's name is refused, never written through: the file
// it points to (another user may have planted it in a shared folder) stays
// as it was, and so does the link.
TEST_F(ImageTest, APlainFileIsNeverWrittenThroughALink) {
  ReportImage ri = MakeImage("img.raw", "gray_8", 30, 20, 4);
  const std::string strTarget = Path("victim.txt"), strOut = Path("plain.tif");
  testsupport::WriteFile(strTarget, "the user's own file");
  ASSERT_EQ(0, symlink(strTarget.c_str(), strOut.c_str()));
  COsImage image;
  OsLogCapture log(1);
  EXPECT_EQ(OS_STS_FAIL, Write(image, strOut, ri.Text(), OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, false, true));
  EXPECT_TRUE(log.Has("Open failed...<" + strOut + ">"));
  EXPECT_EQ(ReadFile(strTarget), "the user's own file");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report the target as a regular file.
  ASSERT_EQ(0, lstat(strOut.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// ---- Multi-page TIFF ----

TEST_F(ImageTest, ThreePagesChainAndEndWithTheLast) {
  // The pages are 1000, 231 and 576 bytes and differ in size, so that an offset computed from the
  // wrong page does not come out right by chance.
  std::vector<ReportImage> vri = {MakeImage("p1.raw", "gray_8", 50, 20, 1), MakeImage("p2.raw", "gray_8", 33, 7, 2),
                                  MakeImage("p3.raw", "gray_8", 64, 9, 3)};
  COsImage image;
  const std::string strOut = Path("multi.tif");
  const EOSIMAGEMULTIPAGE aeosrole[] = {OS_IMAGEPAGE_FIRST, OS_IMAGEPAGE_NEXT, OS_IMAGEPAGE_LAST};
  for (int ii = 0; ii < 3; ii++)
    ASSERT_EQ(OS_STS_SUCCESS, Write(image, strOut, vri[ii].Text(), OS_IMAGEFILE_MULTIPAGETIFF, aeosrole[ii]));
  const std::string strFile = ReadFile(strOut);
  // A later page needs no 8-byte file header, so its directory and values take 198 - 8 = 190
  // bytes. The second directory is at 198 + 1000 = 1198 with its data at 1388; the third is at
  // 1619 with its data at 1809, and the file ends at 2385.
  const uint32_t s1 = vri[0].uSize, s2 = vri[1].uSize, s3 = vri[2].uSize;
  std::vector<TiffDir> vdir = ReadDirs(strFile);
  ASSERT_EQ(vdir.size(), 3u);
  EXPECT_EQ(vdir[0].Value(273), 198u);
  EXPECT_EQ(vdir[0].u32Next, 198 + s1);
  EXPECT_EQ(vdir[1].u32Offset, 198 + s1);
  EXPECT_EQ(vdir[1].Value(273), 198 + s1 + 190);
  EXPECT_EQ(vdir[1].u32Next, 198 + s1 + 190 + s2);
  EXPECT_EQ(vdir[2].Value(273), 198 + s1 + 190 + s2 + 190);
  EXPECT_EQ(vdir[2].u32Next, 0u);
  // The value 2 in tag 254 marks a page of a multi-page document, the first page included; a
  // single image has 0.
  for (const TiffDir& dir : vdir) EXPECT_EQ(dir.Value(254), 2u);
  EXPECT_EQ(strFile.size(), 198 + s1 + 190 + s2 + 190 + s3);
  std::string strInfo;
  EXPECT_EQ(TiffinfoDirectories(strOut, &strInfo), 3) << strInfo;
  EXPECT_TRUE(PilReadsPages(strOut, vri));
}

// Each later page's value offsets point at its own value data: pages of other
// types and resolutions read right, also when a second object (or a later
// session) adds pages to a file written before.
TEST_F(ImageTest, LaterPagesCarryTheirOwnResolutionAndSamples) {
  // Gray and RGB directories differ in layout and every page has its own resolution, so a value
  // offset taken over from another page gives a wrong number instead of an equal one.
  std::vector<ReportImage> vri = {MakeImage("p1.raw", "gray_8", 40, 10, 1, 300),
                                  MakeImage("p2.raw", "rgb_24", 21, 5, 2, 200),
                                  MakeImage("p3.raw", "bw", 64, 9, 3, 150),
                                  MakeImage("p4.raw", "rgb_24", 16, 16, 4, 600)};
  for (bool blTwoObjects : {false, true}) {
    SCOPED_TRACE(blTwoObjects ? "two objects" : "one object");
    const std::string strOut = Path(blTwoObjects ? "two.tif" : "one.tif");
    COsImage image;
    COsImage imageLater;
    ASSERT_EQ(OS_STS_SUCCESS, Write(image, strOut, vri[0].Text(), OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_FIRST));
    // The second object did not write the first page and holds nothing about it, so the end of the
    // chain has to come from the file.
    COsImage& imageRest = blTwoObjects ? imageLater : image;
    ASSERT_EQ(OS_STS_SUCCESS, Write(imageRest, strOut, vri[1].Text(), OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_NEXT));
    ASSERT_EQ(OS_STS_SUCCESS, Write(imageRest, strOut, vri[2].Text(), OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_NEXT));
    ASSERT_EQ(OS_STS_SUCCESS, Write(imageRest, strOut, vri[3].Text(), OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_LAST));
    const std::string strFile = ReadFile(strOut);
    std::vector<TiffDir> vdir = ReadDirs(strFile);
    ASSERT_EQ(vdir.size(), 4u);
    for (size_t ii = 0; ii < 4; ii++) {
      EXPECT_EQ(U32(strFile, vdir[ii].Value(282)), vri[ii].uResolution) << ii;
      EXPECT_EQ(U32(strFile, vdir[ii].Value(283)), vri[ii].uResolution) << ii;
      // Value data lies behind its own directory. An offset below it would point into an earlier
      // page.
      EXPECT_GT(vdir[ii].Value(282), vdir[ii].u32Offset) << ii;
    }
    // Tag 258 of the RGB page is an offset, so this reads the first depth through it.
    EXPECT_EQ(U16(strFile, vdir[1].Value(258)), 8u);
    std::string strInfo;
    EXPECT_EQ(TiffinfoDirectories(strOut, &strInfo), 4) << strInfo;
    std::string strDump;
    EXPECT_EQ(RunArgv({"tiffdump", strOut}, &strDump), 0) << strDump;
    EXPECT_TRUE(PilReadsPages(strOut, vri));
  }
}

TEST_F(ImageTest, PageRolesAndTheirFailures) {
  ReportImage ri = MakeImage("p.raw", "gray_8", 20, 10);
  {
    // The last page first: a complete single-page file.
    COsImage image;
    // The last role may start a file when none exists, whereas the next role, tried at the end of
    // this test, needs one that is already there.
    ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("last.tif"), ri.Text(), OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_LAST));
    std::vector<TiffDir> vdir = ReadDirs(ReadFile(Path("last.tif")));
    ASSERT_EQ(vdir.size(), 1u);
    EXPECT_EQ(vdir[0].Value(254), 2u);
    EXPECT_EQ(vdir[0].u32Next, 0u);
    EXPECT_TRUE(PilReadsPages(Path("last.tif"), {ri}));
  }
  // These role numbers are refused for a multi-page file before anything is left on disk.
  for (int iRole : {0, 1, 5}) {
    OsLogCapture log;
    COsImage image;
    EXPECT_EQ(OS_STS_FAIL, Write(image, Path("bad.tif"), ri.Text(), OS_IMAGEFILE_MULTIPAGETIFF,
                                 (EOSIMAGEMULTIPAGE)iRole));
    EXPECT_TRUE(log.Has("Unrecognized a_eosimagemultipage..." + std::to_string(iRole)));
    EXPECT_FALSE(Exists(Path("bad.tif")));
  }
  OsLogCapture log;
  COsImage image;
  // A further page has nothing to link to here. It must fail without leaving a new, empty file
  // under that name.
  EXPECT_EQ(OS_STS_FAIL, Write(image, Path("none.tif"), ri.Text(), OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_NEXT));
  EXPECT_TRUE(log.Has("OsMemSharedAlloc failed..."));
  EXPECT_FALSE(Exists(Path("none.tif")));
}

// ---- Close ----

int64_t s_i64FakeMs = 0;
// Counts the waits since the case began. The count is raised before it is compared, so
// s_iSleepsUntilBack of 0 or -1 never matches and FakeSleep then writes no file.
int s_iSleeps = 0;
int s_iSleepsUntilBack = 0;
std::string s_strBack;
int64_t FakeNow() { return s_i64FakeMs; }
// Stands in for a real sleep: time passes at once, and at the chosen wait the file reappears with
// 10000 bytes, well beyond the end Close should cut it to.
void FakeSleep(int a_iMs) {
  s_i64FakeMs += a_iMs;
  // The file comes back after a few waits (another process let go of it).
  if (++s_iSleeps == s_iSleepsUntilBack) testsupport::WriteFile(s_strBack, std::string(10000, 'k'));
}

// A kept multi-page file is cut at the end of its last page by Close, which
// waits (on a clock the test moves) while the file cannot be opened.
TEST_F(ImageTest, CloseCutsAKeptPageSequenceWaitingForTheFile) {
  ReportImage ri = MakeImage("p.raw", "gray_8", 20, 10);
  OsImageSetTestClock(FakeNow, FakeSleep);
  struct Case {
    int iSleepsUntilBack;  // 0: the file stays away
    const char* szLogged;
  };
  // With 0 the file is there but too long. With 3 it returns at the third wait, and 30ms means
  // waits of 10 ms each. With -1 it never returns, and Close has to give up by itself.
  const Case acase[] = {{0, nullptr}, {3, "COsImageImpl::Close: Had to wait to truncate file...30ms"},
                        {-1, "COsImageImpl::Close: Failed to truncate file..."}};
  for (const Case& c : acase) {
    const std::string strOut = Path("kept.tif");
    COsImage image;
    ASSERT_EQ(OS_STS_SUCCESS, Write(image, strOut, ri.Text(), OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_FIRST, true));
    ASSERT_EQ(OS_STS_SUCCESS, Write(image, strOut, ri.Text(), OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_LAST, true));
    ASSERT_NE(Impl(&image)->m_pvKept, nullptr);
    // Two gray pages of 200 bytes each: 198 + 190 + 400 = 788. Create already leaves this size, so
    // each case disturbs the file before Close.
    const long long llEnd = 198 + 190 + 2LL * ri.uSize;
    EXPECT_EQ(Size(strOut), llEnd);
    s_i64FakeMs = 1000000;
    s_iSleeps = 0;
    s_iSleepsUntilBack = c.iSleepsUntilBack;
    s_strBack = strOut;
    // Away for a while, away for good, or there with bytes after the last page.
    if (c.iSleepsUntilBack)
      unlink(strOut.c_str());
    else
      ASSERT_EQ(0, truncate(strOut.c_str(), llEnd + 777));
    OsLogCapture log(1);
    image.Close(false, false, false);
    if (c.szLogged) { EXPECT_TRUE(log.Has(c.szLogged)); }
    if (c.iSleepsUntilBack >= 0) { EXPECT_EQ(Size(strOut), llEnd); }
    // Close gives up after 5000 ms of the test's clock. The start value is taken off because the
    // clock does not begin at zero.
    if (c.iSleepsUntilBack < 0) { EXPECT_EQ(s_i64FakeMs - 1000000, 5000); }
    unlink(strOut.c_str());
  }
  // Takes the hooks away again, since they are not tied to this image and would otherwise stay in
  // force for later tests in the process.
  OsImageSetTestClock(nullptr, nullptr);
}

TEST_F(ImageTest, CloseDeletesWhatItIsAskedToAndOnlyClosesWhenAsked) {
  ReportImage ri = MakeImage("p.raw", "gray_8", 20, 10);
  COsImage image;
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("o.tif"), ri.Text(), OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, true));
  // Only-close without an output file object is a full Close.
  image.Close(false, false, true);
  EXPECT_EQ(Impl(&image)->m_pvKept, nullptr);
  EXPECT_EQ(Impl(&image)->m_u32ImageSize, 0u);
  EXPECT_TRUE(Exists(Path("o.tif")));
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("o.tif"), ri.Text()));
  // The first two flags together remove both files: the output and the source block it was made
  // from.
  image.Close(true, true, false);
  EXPECT_FALSE(Exists(Path("o.tif")));
  EXPECT_FALSE(Exists(ri.strSource));
}

TEST_F(ImageTest, SetMetadataReleasesTheTextHeld) {
  COsImage image;
  // The image takes over text passed to SetMetadata and releases it later, so it must come from
  // OSMEMALLOC and the caller must not free it.
  char* szFirst = (char*)OSMEMALLOC(16, "metadata");
  char* szSecond = (char*)OSMEMALLOC(16, "metadata");
  ASSERT_TRUE(szFirst && szSecond);
  image.SetMetadata(szFirst);
  image.SetMetadata(szSecond);
  OsMemSettings osmemsettings;
  // The allocator is asked about the address, and the text itself is not touched. Failure means
  // the block is gone, success that it is still held, so replacing the text freed the first and
  // kept the second.
  EXPECT_EQ(g_posmem->GetSettings((void*)szFirst, &osmemsettings, 1), OS_STS_FAIL);
  EXPECT_EQ(g_posmem->GetSettings((void*)szSecond, &osmemsettings, 1), OS_STS_SUCCESS);
  image.SetMetadata(nullptr);
  EXPECT_EQ(g_posmem->GetSettings((void*)szSecond, &osmemsettings, 1), OS_STS_FAIL);
  image.SetMetadata((char*)OSMEMALLOC(16, "metadata"));  // released with the object
}

// ---- A failed Create removes the file it made, never one that was there ----

// Writes fail beyond a_rlim bytes for the life of the object.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored before the limit is lowered, because by default it ends the process;
  // ignored, the write returns an error that Create can handle. Only the soft limit is lowered,
  // which lets the destructor raise it again without special rights.
  explicit FileSizeLimit(rlim_t a_rlim) {
    m_pfnOld = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_rlimitOld);
    struct rlimit rlimitNew = m_rlimitOld;
    rlimitNew.rlim_cur = a_rlim;
    setrlimit(RLIMIT_FSIZE, &rlimitNew);
  }
  // Undone in reverse order: the limit goes back up while the signal is still ignored.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_rlimitOld);
    signal(SIGXFSZ, m_pfnOld);
  }

 private:
  struct rlimit m_rlimitOld;
  sighandler_t m_pfnOld;
};

TEST_F(ImageTest, AFailedCreateRemovesOnlyTheFileItMade) {
  ReportImage ri = MakeImage("p.raw", "gray_8", 600, 600);  // 360000 bytes, beyond the limit below
  struct Case {
    const char* szName;
    bool blExisting;
    EOSIMAGEFILEFORMAT eosformat;
    EOSIMAGEMULTIPAGE eosrole;
    bool blPlain;
  };
  // Mapped, plain and multi-page writers each make a new file and have to remove it. The two
  // existing files must survive, one being overwritten and one being extended.
  const Case acase[] = {
      {"mapped.tif", false, OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, false},
      {"plain.tif", false, OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, true},
      {"first.tif", false, OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_FIRST, false},
      {"old.tif", true, OS_IMAGEFILE_TIFF, OS_IMAGEPAGE_SINGLE, true},
      {"more.tif", true, OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_NEXT, false},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    const std::string strOut = Path(c.szName);
    if (c.blExisting) {
      COsImage image;
      // This file of 360198 bytes is made before the limit applies and is already larger than it,
      // so adding another page fails at once.
      ASSERT_EQ(OS_STS_SUCCESS, Write(image, strOut, ri.Text(), OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_FIRST));
    }
    const std::string strBefore = c.blExisting ? ReadFile(strOut) : "";
    COsImage image;
    EOSSTS eossts;
    {
      // The limit holds for every file the process writes, so its scope covers just the one call
      // and ends before the checks.
      FileSizeLimit limit(200000);
      eossts = Write(image, strOut, ri.Text(), c.eosformat, c.eosrole, false, c.blPlain);
    }
    EXPECT_EQ(eossts, OS_STS_FAIL);
    EXPECT_EQ(Exists(strOut), c.blExisting);
    // A page that could not be added leaves the file as it was.
    if (c.eosrole == OS_IMAGEPAGE_NEXT) { EXPECT_EQ(ReadFile(strOut), strBefore); }
  }
}

}  // namespace
