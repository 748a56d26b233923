// drv_twaindirectmetadata_test.cpp: the TWAIN Direct metadata of an image
// description, read back with python3's json module: the address and the
// geometry it derives, the numbering within a scan, barcode files read only
// as far as they go, texts that need escaping, a stamped string's line
// breaks, and a description too large for the block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_twaindirectmetadata.h"
#include "json_validate.h"
#include "testsupport.h"

namespace {

// Returns an empty string when the metadata call fails, so a test can take "" for failure. Without
// counters from the caller each call starts from zeroed ones, as for the first image of a scan;
// pass counters to carry the numbering from one call to the next.
std::string Metadata(const std::string& a_strDescription, DrvTdCounters* a_pcounters = nullptr) {
  // Static, so the block takes no stack space. The next call overwrites it, but by then the return
  // has copied it into a string.
  static char s_szOut[DRV_TDMETADATASIZE];
  DrvTdCounters counters = {};
  if (!DrvTwainDirectMetadata(a_strDescription.c_str(), a_pcounters ? a_pcounters : &counters, s_szOut,
                              sizeof(s_szOut)))
    return "";
  return s_szOut;
}

// Values of the metadata as python3's json module reads them, one per path
// of keys and indexes (e.g. "['metadata']['image']['offsetX']"); strings
// bare, other values as JSON.
std::vector<std::string> Py(const std::string& a_strJson, const std::vector<std::string>& a_vecPaths) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "m.json", a_strJson);
  std::string strScript = "import json,sys\nd=json.load(open(sys.argv[1]))\n";
  // One print per path, in order, ties output line i to path i. A string value holding a line feed
  // would take two lines and shift those after it.
  for (const std::string& strPath : a_vecPaths)
    strScript += "v=d" + strPath + "\nprint(v if isinstance(v,str) else json.dumps(v))\n";
  std::string strOut;
  testsupport::RunArgv({"python3", "-c", strScript, tmp / "m.json"}, &strOut);
  std::vector<std::string> vec;
  for (size_t at = 0; at < strOut.size();) {
    const size_t sizetEnd = strOut.find('\n', at);
    vec.push_back(strOut.substr(at, sizetEnd - at));
    if (sizetEnd == std::string::npos) break;
    at = sizetEnd + 1;
  }
  // A missing key or unreadable JSON ends the script early; padding with empty strings keeps the
  // results at the indexes of their paths and keeps Py1's [0] valid.
  vec.resize(a_vecPaths.size());
  return vec;
}
std::string Py1(const std::string& a_strJson, const std::string& a_strPath) {
  return Py(a_strJson, std::vector<std::string>{a_strPath})[0];
}

// Offsets and sizes come out in pixels as a quarter of these numbers at the resolution of 300:
// 1200 gives pixelOffsetX 300 and 10200 gives pixelWidth 2550.
const std::string kImage =
    "<outputimagecount>1</outputimagecount><outputsheetcount>1</outputsheetcount><cameratype>rear</cameratype>"
    "<imageresolutionx>300_300</imageresolutionx><imageoffsetx>1200</imageoffsetx><imageoffsety>2400</imageoffsety>"
    "<imagewidth>10200</imagewidth><imageheight>13200</imageheight><imageformat>rgb_24_raster</imageformat>"
    "<compressionmode>none</compressionmode><imagesize>1000</imagesize><imagemerged>false</imagemerged>";

TEST(DrvTwainDirectMetadata, TheAddressAndTheGeometryAreDerivedFromTheDescription) {
  const std::string str = Metadata(kImage);
  ASSERT_FALSE(str.empty());
  EXPECT_EQ(Py(str, {"['metadata']['image']['pixelOffsetX']", "['metadata']['image']['offsetX']",
                     "['metadata']['image']['pixelWidth']", "['metadata']['image']['resolution']",
                     "['metadata']['image']['pixelFormat']", "['metadata']['image']['imageMerged']",
                     "['metadata']['address']['source']", "['metadata']['address']['imageNumber']"}),
            (std::vector<std::string>{"300", "6350", "2550", "300", "rgb24", "notMerged", "feederRear", "1"}))
      << str;
  EXPECT_EQ(str.find("barcodes"), std::string::npos);
  // The last row shows the fallback: empty camera and format texts give feederFront and bw1.
  const struct {
    const char* szCamera;
    const char* szSource;
    const char* szFormat;
    const char* szPixelFormat;
  } acase[] = {{"flatbed", "flatbed", "gray_8", "gray8"}, {"front", "feederFront", "bw", "bw1"},
               {"", "feederFront", "", "bw1"}};
  for (const auto& c : acase) {
    const std::string strOther = Metadata(std::string("<cameratype>") + c.szCamera + "</cameratype><imageformat>" +
                                          c.szFormat + "</imageformat>");
    EXPECT_EQ(Py(strOther, {"['metadata']['address']['source']", "['metadata']['image']['pixelFormat']"}),
              (std::vector<std::string>{c.szSource, c.szPixelFormat}))
        << c.szCamera << "/" << c.szFormat;
  }
}

TEST(DrvTwainDirectMetadata, NumbersMoveOnOnlyWhenTheirTextChanges) {
  // Shared by the three calls below: the first meets the count text 1, the second meets the same
  // text and stays at 1, the third meets 2 and moves on.
  DrvTdCounters counters = {};
  Metadata(kImage, &counters);
  const std::string strSame = Metadata(kImage, &counters);
  EXPECT_EQ(Py1(strSame, "['metadata']['address']['imageNumber']"), "1");
  std::string strNext = kImage;
  // 19 is the length of the tag with its digit, so only the image count changes; the sheet count
  // text stays 1, and so must the sheet number.
  strNext.replace(strNext.find("<outputimagecount>1"), 19, "<outputimagecount>2");
  EXPECT_EQ(Py1(Metadata(strNext, &counters), "['metadata']['address']['imageNumber']"), "2");
  EXPECT_EQ(counters.u32SheetNumber, 1u);
}

// A barcode's size larger than its file reads the file and no further.
TEST(DrvTwainDirectMetadata, BarcodeFilesAreReadOnlyAsFarAsTheyGo) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "bc.bin", "abcdef");
  const std::string strBarcode = "<barcode><imageoffsetx>5</imageoffsetx><barcodetype>code39</barcodetype>"
                                 "<filename>" + std::string(tmp / "bc.bin") + "</filename><datasize>";
  // 100000 against a file of six bytes gives YWJjZGVm, the base64 of abcdef; the size 4 further
  // down gives abcd, YWJjZA==.
  const std::string strLong = Metadata(kImage + strBarcode + "100000</datasize></barcode><barcode></barcode>");
  EXPECT_EQ(Py(strLong, {"['metadata']['barcodes'][0]['base64Data']", "['metadata']['barcodes'][0]['type']",
                         "['metadata']['barcodes'][0]['pixelOffsetX']"}),
            (std::vector<std::string>{"YWJjZGVm", "code39", "5"}))
      << strLong;
  const std::string strShort = Metadata(kImage + strBarcode + "4</datasize></barcode>");
  EXPECT_EQ(Py1(strShort, "['metadata']['barcodes'][0]['base64Data']"), "YWJjZA==");
}

TEST(DrvTwainDirectMetadata, TextsThatNeedEscapingStayOneDocument) {
  const std::string str = Metadata(kImage + "<compressionmode>a\"b\\c\x01</compressionmode>");
  ASSERT_TRUE(jsonvalidate::IsValidJson(str.c_str(), str.size())) << str;
  // Py1 gives an empty string when python cannot parse the text or the path is missing, so this
  // one check covers both.
  EXPECT_NE(Py1(str, "['metadata']['vendors'][0]['reportimage']"), "");
}

TEST(DrvTwainDirectMetadata, AStampedStringKeepsItsLineBreaksAsEscapes) {
  const std::string str =
      Metadata(kImage + "\n<stampedstring><![CDATA[line1\nline2]]></stampedstring>\n");
  ASSERT_TRUE(jsonvalidate::IsValidJson(str.c_str(), str.size())) << str;
  // The searched text holds a backslash and the letter n, not a line feed; the next check finds
  // that no raw line feed is left, those around the element included.
  EXPECT_NE(str.find("<![CDATA[line1\\nline2]]>"), std::string::npos) << str;
  EXPECT_EQ(str.find("\n"), std::string::npos) << str;
}

TEST(DrvTwainDirectMetadata, ADescriptionTooLargeFailsAndNothingIsCut) {
  // The 70000 extra characters make the call fail, which Metadata turns into an empty string; a
  // cut text would come back non-empty.
  EXPECT_EQ(Metadata(kImage + std::string(70000, 'x')), "");
}

}  // namespace
