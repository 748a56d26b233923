// Bitonal pages of the simulated scanner written by COsImage, judged by PIL
// against the colour page of the same side: every file a reader opens shows
// the page black where the colour page has ink, for an uncompressed TIFF, a
// Group 4 TIFF (the strip coded by the imaging library from the colour
// page's ink, as a scanner codes it), a multi-page TIFF and a BMP.
#include <cstdint>
#include <string>
#include <vector>

#include "os_cosimage.h"
#include "os_cosimage_fixture.h"
#include "sim_pattern.h"

namespace {

IMAGETEST_SERVICES_ENVIRONMENT();

using imagetest::ImageTest;
using imagetest::ReportImage;
using testsupport::RunArgv;

constexpr uint32_t kWidth = 200;  // not a multiple of 8: rows end in padding bits
constexpr uint32_t kHeight = 96;
constexpr int kSheet = 3;
constexpr int kSide = 1;

// The page of one format as the scanner sends it, without its label.
std::string Page(int a_iFormat) {
  const size_t sizetRow = simpattern::RowBytes(a_iFormat, kWidth);
  std::string str(sizetRow * kHeight, '\0');
  for (uint32_t y = 0; y < kHeight; y++)
    simpattern::Row(kSheet, kSide, false, a_iFormat, kWidth, y, reinterpret_cast<uint8_t*>(&str[y * sizetRow]));
  return str;
}

EOSSTS Write(COsImage& a_image, const std::string& a_strName, const ReportImage& a_ri, EOSIMAGEFILEFORMAT a_eosformat,
             EOSIMAGEMULTIPAGE a_eosrole = OS_IMAGEPAGE_SINGLE) {
  return a_image.Create(a_strName.c_str(), a_ri.Text().c_str(), false, false, a_eosformat, a_eosrole, false, false, 0,
                        nullptr, nullptr, nullptr, false);
}

// The system's interpreter (it has PIL): for each (colour file, bitonal
// file, page of the bitonal file), the share of the colour page's ink that
// is black in the bitonal page; "ok" and the shares, or the error.
std::string InkShares(const std::vector<std::string>& a_vecArgs) {
  std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                   "import sys\n"
                                   "from PIL import Image, ImageChops\n"
                                   "a=sys.argv[1:]\n"
                                   "out=['ok']\n"
                                   "for i in range(0,len(a),3):\n"
                                   "  c=Image.open(a[i]).convert('L')\n"
                                   "  b=Image.open(a[i+1]); b.seek(int(a[i+2])); b=b.convert('L')\n"
                                   "  assert c.size==b.size,(c.size,b.size)\n"
                                   "  ink=c.point(lambda v:255 if v<128 else 0)\n"
                                   "  black=b.point(lambda v:255 if v<128 else 0)\n"
                                   "  n=ink.histogram()[255]\n"
                                   "  assert n>0\n"
                                   "  out.append('%.3f'%(ImageChops.multiply(ink,black).histogram()[255]/n))\n"
                                   "print(' '.join(out))\n"};
  args.insert(args.end(), a_vecArgs.begin(), a_vecArgs.end());
  std::string strOut;
  RunArgv(args, &strOut);
  while (!strOut.empty() && strOut.back() == '\n') strOut.pop_back();
  return strOut;
}

// The Group 4 strip of the colour page's ink as a scanner codes it: paper in
// the code's white runs, ink in its black runs (set bits). PIL codes the set
// bits of a mode "1" image as black runs; its own file around the strip,
// which reads those bits the other way round, is not used.
bool MakeGroup4(const std::string& a_strColour, const std::string& a_strStrip) {
  std::string strOut;
  const int iRc = RunArgv({"/usr/bin/python3", "-c",
                           "import sys\n"
                           "from PIL import Image\n"
                           "c=Image.open(sys.argv[1]).convert('L').point(lambda v:255 if v<128 else 0).convert('1')\n"
                           "c.save(sys.argv[2]+'.tif',compression='group4')\n"
                           "t=Image.open(sys.argv[2]+'.tif'); o=t.tag_v2[273][0]; n=t.tag_v2[279][0]\n"
                           "open(sys.argv[2],'wb').write(open(sys.argv[2]+'.tif','rb').read()[o:o+n])\n",
                           a_strColour, a_strStrip},
                          &strOut);
  EXPECT_EQ(iRc, 0) << strOut;
  return iRc == 0;
}

TEST_F(ImageTest, BitonalPagesAreBlackWhereTheColourPageOfTheirSideHasInk) {
  if (RunArgv({"/usr/bin/python3", "-c", "import PIL"}) != 0) GTEST_SKIP() << "python3-pil missing";
  ReportImage riColour;
  riColour.strFormat = "rgb_24";
  riColour.uWidth = kWidth;
  riColour.uHeight = kHeight;
  const std::string strRgb = Page(simpattern::FORMAT_RGB);
  riColour.uSize = (unsigned)strRgb.size();
  riColour.strSource = MakeBlock("colour.raw", strRgb);
  ReportImage riBw = riColour;
  riBw.strFormat = "bw";
  const std::string strBw = Page(simpattern::FORMAT_BW);
  riBw.uSize = (unsigned)strBw.size();
  riBw.strSource = MakeBlock("bitonal.raw", strBw);

  COsImage image;
  const std::string strColour = Path("colour.tif");
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, strColour, riColour, OS_IMAGEFILE_TIFF));
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("bitonal.tif"), riBw, OS_IMAGEFILE_TIFF));
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("bitonal.bmp"), riBw, OS_IMAGEFILE_BMP));
  // A multi-page file: the colour page, then the bitonal one.
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("multi.tif"), riColour, OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_FIRST));
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("multi.tif"), riBw, OS_IMAGEFILE_MULTIPAGETIFF, OS_IMAGEPAGE_LAST));
  // Group 4: the scanner's coded strip.
  ASSERT_TRUE(MakeGroup4(strColour, Path("g4.strip")));
  ReportImage riG4 = riBw;
  riG4.strCompression = "group4";
  const std::string strStrip = testsupport::ReadFile(Path("g4.strip"));
  ASSERT_FALSE(strStrip.empty());
  riG4.uSize = (unsigned)strStrip.size();
  riG4.strSource = MakeBlock("g4.raw", strStrip);
  ASSERT_EQ(OS_STS_SUCCESS, Write(image, Path("g4.tif"), riG4, OS_IMAGEFILE_TIFF));

  const std::string strShares = InkShares({strColour, Path("bitonal.tif"), "0", strColour, Path("g4.tif"), "0",
                                           strColour, Path("multi.tif"), "1", strColour, Path("bitonal.bmp"), "0"});
  ASSERT_EQ(strShares.substr(0, 3), "ok ") << strShares;
  // The uncompressed files carry the page label's bytes over the first row's
  // start in the scanner's images; these pages have none, so every ink pixel counts.
  EXPECT_EQ(strShares, "ok 1.000 1.000 1.000 1.000") << "TIFF, Group 4 TIFF, multi-page TIFF, BMP";
}

}  // namespace
