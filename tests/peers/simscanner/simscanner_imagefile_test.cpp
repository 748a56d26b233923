// The simulated scanner's images as the driver's image writer takes them:
// each page's "reportimage" and named block written by COsImage into a TIFF
// file that tiffinfo reads at the report's size (uncompressed bitonal, gray
// and colour; JPEG colour).
#include <gtest/gtest.h>

#include <string>

#include "../../os/archive/os_cosimage_fixture.h"
#include "sim_pattern.h"
#include "sim_peerentry.h"
#include "testpaths.h"

namespace {

// Runs one simulated sheet through four windows and hands each image to COsImage, as the driver
// would. The table of windows sets both the configuration and the order in which the images are
// expected, and tiffinfo judges the files from outside.
IMAGETEST_SERVICES_ENVIRONMENT();

using simpeer::Child;
using simpeer::Element;
using simpeer::Number;

// The steps follow the scanner's states: open, session, windows, their order, scan, then one
// getoutput and one imageend per image.
TEST(SimImageFile, EachPageIsWrittenAsATiffAtItsReportedSize) {
  testsupport::TempDir dir;
  // Set before the library is loaded, so that it finds the scenario and the block folder of this
  // test.
  testsupport::ScopedEnv envScenario("QVM_SIMSCANNER_SCENARIO", (dir / "scenario").c_str());
  testsupport::ScopedEnv envBlocks("QVM_SIMSCANNER_BLOCKS", (dir / "blocks").c_str());
  // With endofsheet off no word comes between the last image and "endofoutput".
  testsupport::WriteFile(dir / "scenario", "sheets 1\nendofsheet off\n");
  simpeer::Library lib(testsupport::PeerSimscanner(), "ScannerEntry");
  ASSERT_TRUE(lib.Loaded());
  ASSERT_EQ(lib.Word("interfaceopen"), "success");
  ASSERT_EQ(lib.Word("sessionbegin"), "success");
  const struct {
    const char* szId;
    const char* szFormat;
    const char* szCompression;
    const char* szTiffCompression;
  } awindows[] = {{"window_002", "bw", "none", "None"},
                  {"window_004", "rgb_24", "none", "None"},
                  {"window_014", "rgb_24", "jpeg", "JPEG"},
                  {"window_003", "gray_8", "none", "None"}};
  // Collects the window ids in table order; the reading loop relies on the images coming back in
  // that order.
  std::string strOrder;
  for (const auto& w : awindows) {
    // Character 9 is the id's last digit, and only window_003 is a rear one. Lengths are in 1/1200
    // inch: 2400 is 2 inches or 300 pixels at 150 dpi, and 3600 is 3 inches or 450.
    ASSERT_EQ(lib.Word("windowadd", Child("cameraid", w.szId[9] == '3' ? "rear" : "front") + Child("windowid", w.szId) +
                                        Child("imageformat", w.szFormat) + Child("imageresolutionx", "150_dpi") +
                                        Child("compressionmode", w.szCompression) + Child("imagewidth", "2400") +
                                        Child("imageheight", "3600")),
              "success");
    strOrder += Child("windowid", w.szId);
  }
  ASSERT_EQ(lib.Word("setwindoworder", strOrder), "success");
  // Room for 8 images, more than the four made, so the bound never holds the scan back.
  ASSERT_EQ(lib.Word("scanbegin", Child("imagebuffercount", "8")), "success");
  for (const auto& w : awindows) {
    const std::string strReply = lib.Send("getoutput");
    ASSERT_EQ(simpeer::Status(strReply), "success") << strReply;
    ASSERT_EQ(Element(strReply, "windowid"), w.szId);
    const std::string strFile = dir / (std::string(w.szId) + ".tif");
    COsImage image;
    // COsImage gets the reply's "reportimage" element as its description of the image.
    ASSERT_EQ(image.Create(strFile.c_str(), Element(strReply, "reportimage").c_str(), false, false, OS_IMAGEFILE_TIFF,
                           OS_IMAGEPAGE_SINGLE, false, false, 0, nullptr, nullptr, nullptr, false),
              OS_STS_SUCCESS)
        << strReply;
    // Closed first, so that tiffinfo reads a finished file.
    image.Close(false, false, false);
    std::string strInfo;
    ASSERT_EQ(testsupport::RunArgv({"tiffinfo", strFile}, &strInfo), 0) << strInfo;
    EXPECT_NE(strInfo.find("Image Width: 300 Image Length: 450"), std::string::npos) << w.szId << "\n" << strInfo;
    EXPECT_NE(strInfo.find(std::string("Compression Scheme: ") + w.szTiffCompression), std::string::npos)
        << w.szId << "\n" << strInfo;
    // Ended only after the TIFF is written, since the scanner need not keep the block any longer.
    EXPECT_EQ(lib.Word("imageend", Child("imagefilename", Element(strReply, "imagefilename"))), "success");
  }
  EXPECT_EQ(lib.Word("getoutput"), "endofoutput");
  lib.Send("interfaceclose");
}

}  // namespace
