// The simulated scanner's pages, driven through ScannerEntry as the
// driver's scan thread drives them: one image per configured window, side
// and sheet, each a file block whose bytes the tests recompute from the
// shared pattern (JPEG ones decoded by python3 PIL); the words getoutput
// answers; "imageavailable" per image; the bound of images not yet ended;
// image ends; the scenario's jam, multifeed, blank side, rate and lamp.
#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os_cosresource.h"
#include "sim_pattern.h"
#include "sim_peerentry.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

using simpeer::Child;
using simpeer::Element;
using simpeer::Number;
using simpeer::Status;

testsupport::TempDir& Dir() {
  static testsupport::TempDir s_dir;
  return s_dir;
}
std::string BlockDir() { return Dir() / "blocks"; }

void WriteScenario(const std::string& a_strText) {
  static int s_iGeneration = 0;
  testsupport::ReplaceFile(Dir() / "scenario", a_strText + "\n# " + std::to_string(++s_iGeneration) + "\n");
}

// The procedure the library calls: counts the "imageavailable" texts.
std::mutex g_mutex;
int g_iAvailable;
EOSSTS Available(void* a_pv) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (std::string((const char*)a_pv).find("<callbackname>imageavailable</callbackname>") != std::string::npos)
    g_iAvailable++;
  return OS_STS_SUCCESS;
}
int AvailableCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_iAvailable;
}

std::string Hex16(const void* a_pv) {
  char sz[32];
  snprintf(sz, sizeof(sz), "%016llx", (unsigned long long)(uintptr_t)a_pv);
  return sz;
}

size_t FilesIn(const std::string& a_strDir) {
  size_t n = 0;
  DIR* pdir = opendir(a_strDir.c_str());
  if (!pdir) return 0;
  while (dirent* pent = readdir(pdir))
    if (pent->d_name[0] != '.') n++;
  closedir(pdir);
  return n;
}

// One window as the driver configures it (lengths in 1/1200 inch).
struct Window {
  const char* szId;
  const char* szCamera;
  const char* szFormat;
  int iDpi;
  bool blJpeg;
};

int FormatOf(const std::string& a_str) {
  return a_str == "bw" ? simpattern::FORMAT_BW : a_str == "gray_8" ? simpattern::FORMAT_GRAY : simpattern::FORMAT_RGB;
}

// The bytes an uncompressed image must hold.
std::string ExpectedRaw(int a_iSheet, int a_iSide, bool a_blBlank, int a_iFormat, uint32_t a_u32W, uint32_t a_u32H,
                        const std::string& a_strCamera, const std::string& a_strWindow) {
  const size_t sizetRow = simpattern::RowBytes(a_iFormat, a_u32W);
  std::string str(sizetRow * a_u32H, '\0');
  for (uint32_t y = 0; y < a_u32H; y++)
    simpattern::Row(a_iSheet, a_iSide, a_blBlank, a_iFormat, a_u32W, y, (uint8_t*)&str[y * sizetRow]);
  char szLabel[160];
  const int iLabel = simpattern::Label(szLabel, sizeof(szLabel), a_iSheet, a_strCamera.c_str(), a_strWindow.c_str());
  str.replace(0, (size_t)iLabel + 1, std::string(szLabel, (size_t)iLabel + 1));
  return str;
}

// The comment marker of a JPEG stream; empty when there is none.
std::string JpegComment(const std::string& a_str) {
  for (size_t i = 2; i + 4 <= a_str.size();) {
    if ((uint8_t)a_str[i] != 0xff) return "";
    const uint8_t u8Marker = (uint8_t)a_str[i + 1];
    const size_t sizetLength = ((uint8_t)a_str[i + 2] << 8) | (uint8_t)a_str[i + 3];
    if (u8Marker == 0xfe) return a_str.substr(i + 4, sizetLength - 2);
    if (u8Marker == 0xda) return "";
    i += 2 + sizetLength;
  }
  return "";
}

class SimPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QVM_SIMSCANNER_SCENARIO", (Dir() / "scenario").c_str(), 1);
    setenv("QVM_SIMSCANNER_BLOCKS", BlockDir().c_str(), 1);
  }

  void SetUp() override {
    WriteScenario("");
    m_plibrary.reset(new simpeer::Library(testsupport::PeerSimscanner(), "ScannerEntry"));
    ASSERT_TRUE(m_plibrary->Loaded());
    ASSERT_EQ(Lib().Word("interfaceopen", Child("callername", "twain")), "success");
    ASSERT_EQ(Lib().Word("sessionbegin", Child("language", "en_usa")), "success");
  }
  void TearDown() override {
    if (m_plibrary && m_plibrary->Loaded()) Lib().Send("interfaceclose");
    m_plibrary.reset();
    // The library removes every block it made.
    EXPECT_EQ(FilesIn(BlockDir()), 0u);
  }
  simpeer::Library& Lib() { return *m_plibrary; }

  // windowadd for each window (2 x 1 inch frames) and their order.
  void Configure(const std::vector<Window>& a_windows) {
    std::string strOrder;
    for (const Window& w : a_windows) {
      ASSERT_EQ(Lib().Word("windowadd", Child("cameraid", w.szCamera) + Child("windowid", w.szId) +
                                            Child("imageformat", w.szFormat) +
                                            Child("imageresolutionx", std::to_string(w.iDpi) + "_dpi") +
                                            Child("compressionmode", w.blJpeg ? "jpeg" : "none") +
                                            Child("imageoffsetx", "1200") + Child("imagewidth", "2400") +
                                            Child("imageheight", "1200")),
                "success");
      strOrder += Child("windowid", w.szId);
    }
    ASSERT_EQ(Lib().Word("setwindoworder", strOrder), "success");
  }

  // The next getoutput reply, its word in *a_pstrWord.
  std::string Next(std::string* a_pstrWord) {
    std::string strReply = Lib().Send("getoutput");
    *a_pstrWord = Status(strReply);
    return strReply;
  }

  // The words of getoutput until a last word repeats (at most a_iMax),
  // ending every image at once.
  std::vector<std::string> Words(int a_iMax = 40) {
    std::vector<std::string> words;
    for (int i = 0; i < a_iMax; i++) {
      std::string strWord;
      const std::string strReply = Next(&strWord);
      if (strWord == "success") {
        EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", Element(strReply, "imagefilename"))), "success");
      }
      if (!words.empty() && strWord == words.back() && strWord != "success" && strWord != "endofsheet") break;
      words.push_back(strWord);
    }
    return words;
  }

  // Checks one image against the pattern: size, label, pixels.
  void CheckImage(const std::string& a_strReply, int a_iSheet, int a_iSide, bool a_blBlank) {
    const std::string strName = Element(a_strReply, "imagefilename");
    const std::string strCamera = Element(a_strReply, "cameratype");
    const std::string strWindow = Element(a_strReply, "windowid");
    const int iFormat = FormatOf(Element(a_strReply, "imageformat"));
    const int iDpi = atoi(Element(a_strReply, "imageresolutionx").c_str());
    const uint32_t u32W = simpattern::Pixels(Number(a_strReply, "imagewidth"), iDpi);
    const uint32_t u32H = simpattern::Pixels(Number(a_strReply, "imageheight"), iDpi);
    const std::string strData = testsupport::ReadFile(strName);
    ASSERT_EQ(strName.rfind(BlockDir() + "/", 0), 0u) << strName;
    ASSERT_EQ((long)strData.size(), Number(a_strReply, "imagesize")) << strName;
    const simpattern::Measure measure = simpattern::MeasurePage(a_iSheet, a_iSide, a_blBlank, u32W, u32H);
    EXPECT_EQ(Number(a_strReply, "blankimagecontent"), measure.m_iBlankContent);
    EXPECT_EQ(Number(a_strReply, "autocoloramount"), measure.m_iColorAmount);
    EXPECT_EQ(Number(a_strReply, "autocolorthreshold"), measure.m_iColorThreshold);
    char szLabel[160];
    simpattern::Label(szLabel, sizeof(szLabel), a_iSheet, strCamera.c_str(), strWindow.c_str());
    if (Element(a_strReply, "compressionmode") == "none") {
      EXPECT_TRUE(strData == ExpectedRaw(a_iSheet, a_iSide, a_blBlank, iFormat, u32W, u32H, strCamera, strWindow))
          << strName << " differs from the pattern";
      return;
    }
    ASSERT_EQ(Element(a_strReply, "compressionmode"), "jpeg");
    EXPECT_EQ(JpegComment(strData), szLabel);
    // python3 PIL decodes the stream; its pixels stay close to the pattern.
    const std::string strRaw = Dir() / "decoded.raw";
    std::string strOut;
    ASSERT_EQ(testsupport::RunArgv({"/usr/bin/python3", "-c",
                                    "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                                    "open(sys.argv[2],'wb').write(im.tobytes())\nprint(im.format,im.mode,*im.size)",
                                    strName, strRaw},
                                   &strOut),
              0)
        << strOut;
    const std::string strMode = iFormat == simpattern::FORMAT_RGB ? "RGB" : "L";
    EXPECT_EQ(strOut, "JPEG " + strMode + " " + std::to_string(u32W) + " " + std::to_string(u32H) + "\n");
    const std::string strDecoded = testsupport::ReadFile(strRaw);
    std::string strExpected(simpattern::RowBytes(iFormat, u32W) * u32H, '\0');
    for (uint32_t y = 0; y < u32H; y++)
      simpattern::Row(a_iSheet, a_iSide, a_blBlank, iFormat, u32W, y,
                      (uint8_t*)&strExpected[y * simpattern::RowBytes(iFormat, u32W)]);
    ASSERT_EQ(strDecoded.size(), strExpected.size());
    double dDiff = 0;
    for (size_t i = 0; i < strDecoded.size(); i++) dDiff += abs((int)(uint8_t)strDecoded[i] - (int)(uint8_t)strExpected[i]);
    EXPECT_LT(dDiff / (double)strDecoded.size(), 6.0) << strName;
  }

  std::unique_ptr<simpeer::Library> m_plibrary;
};

// Two duplex sheets through three windows (colour and bitonal front, gray
// JPEG rear) give, per sheet, the front windows in order, then the rear
// one, then "endofsheet"; each image holds the recomputed pattern.
TEST_F(SimPages, EveryWindowSideAndSheetGivesItsPatternedImage) {
  WriteScenario("sheets 2");
  Configure({{"window_004", "front", "rgb_24", 150, false},
             {"window_002", "front", "bw", 200, false},
             {"window_005", "rear", "rgb_24", 100, true},
             {"window_003", "rear", "gray_8", 100, true}});
  ASSERT_EQ(Lib().Word("scanbegin", Child("imagebuffercount", "8")), "success");
  const struct {
    const char* szWindow;
    const char* szCamera;
    int iSide;
  } aexpected[] = {{"window_004", "front", 0}, {"window_002", "front", 0}, {"window_005", "rear", 1},
                   {"window_003", "rear", 1}};
  std::vector<std::string> ids;
  for (int iSheet = 1; iSheet <= 2; iSheet++) {
    for (size_t i = 0; i < 4; i++) {
      std::string strWord;
      const std::string strReply = Next(&strWord);
      ASSERT_EQ(strWord, "success") << strReply;
      EXPECT_EQ(Element(strReply, "windowid"), aexpected[i].szWindow);
      EXPECT_EQ(Element(strReply, "cameratype"), aexpected[i].szCamera);
      EXPECT_EQ(Number(strReply, "sheetnumber"), iSheet);
      EXPECT_EQ(Element(strReply, "endofsheet"), i == 3 ? "true" : "false");
      ids.push_back(Element(strReply, "imageid"));
      CheckImage(strReply, iSheet, aexpected[i].iSide, false);
      EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", "<![CDATA[" + Element(strReply, "imagefilename") + "]]>")),
                "success");
    }
    std::string strWord;
    Next(&strWord);
    EXPECT_EQ(strWord, "endofsheet");
  }
  EXPECT_EQ(Words(), (std::vector<std::string>{"endofoutput"}));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "image ids repeat";
  EXPECT_EQ(Element(Lib().Send("scanend"), "multifeedcount"), "0");
}

// The words getoutput answers for the scenario's plans (one window; every
// image ended as it comes); the last word repeats.
TEST_F(SimPages, GetoutputAnswersTheWordsOfThePlan) {
  const struct {
    const char* szScenario;
    std::vector<std::string> words;
  } acases[] = {
      {"sheets 2", {"success", "endofsheet", "success", "endofsheet", "endofoutput"}},
      {"pages 2", {"success", "success", "endofoutput"}},
      {"sheets 2\nendofsheet off", {"success", "success", "endofoutput"}},
      {"sheets 0", {"endofoutput"}},
      {"sheets 3\npaper false", {"endofoutput"}},
      {"sheets 3\njam 2", {"success", "endofsheet", "paperjam"}},
      {"sheets 3\njam 1", {"paperjam"}},
      {"sheets 3\nmultifeed 2", {"success", "endofsheet", "success", "multifeed"}},
  };
  for (const auto& c : acases) {
    WriteScenario("paper true\n" + std::string(c.szScenario) + "\npage bw 100 1200 1200");
    ASSERT_EQ(Lib().Word("scanbegin", Child("imagebuffercount", "4")), "success");
    EXPECT_EQ(Words(), c.words) << c.szScenario;
    EXPECT_EQ(Lib().Word("scanend"), "success");
  }
  // The multifeed sheet's image says so.
  WriteScenario("sheets 1\nmultifeed 1\npage bw 100 1200 1200");
  ASSERT_EQ(Lib().Word("scanbegin"), "success");
  std::string strWord;
  EXPECT_EQ(Element(Next(&strWord), "multifeed"), "true");
}

// Every image is announced by "imageavailable"; the last word is when
// getoutput found nothing before it (a stop while the next sheet is not
// due).
TEST_F(SimPages, EachImageIsAnnouncedByImageAvailable) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_iAvailable = 0;
  }
  WriteScenario("sheets 3\npage gray_8 100 1200 1200");
  Configure({{"window_002", "front", "bw", 100, false}, {"window_003", "rear", "bw", 100, false}});
  ASSERT_EQ(Lib().Word("registercallback", Child("callbackname", "imageavailable") +
                                               Child("functionptr", Hex16((const void*)&Available)) +
                                               Child("userargumentptr", Hex16(this))),
            "success");
  ASSERT_EQ(Lib().Word("scanbegin", Child("imagebuffercount", "8")), "success");
  EXPECT_EQ(Words(), (std::vector<std::string>{"success", "success", "endofsheet", "success", "success", "endofsheet",
                                               "success", "success", "endofsheet", "endofoutput"}));
  const auto WaitForCount = [](int a_i) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (AvailableCount() < a_i && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return AvailableCount();
  };
  EXPECT_EQ(WaitForCount(6), 6);
  EXPECT_EQ(Lib().Word("scanend"), "success");
  WriteScenario("sheets 2\nrate 6\npage gray_8 100 1200 1200");
  ASSERT_EQ(Lib().Word("scanbegin", Child("imagebuffercount", "8")), "success");
  EXPECT_EQ(Words(5), (std::vector<std::string>{"success", "success", "endofsheet", "noimageready"}));
  EXPECT_EQ(Lib().Word("scanrequeststop"), "success");
  EXPECT_EQ(WaitForCount(9), 9);
  EXPECT_EQ(Lib().Word("getoutput"), "endofoutput");
}

// At most imagebuffercount images exist that were not ended: the scanner
// makes no more ahead and answers "noimageready" until one is ended. An
// image end names a delivered image; any other name is refused.
TEST_F(SimPages, ImagesNotEndedAreBoundedAndImageEndNamesOne) {
  WriteScenario("sheets 5\nendofsheet off\npage bw 100 1200 1200");
  ASSERT_EQ(Lib().Word("scanbegin", Child("imagebuffercount", "2")), "success");
  std::string strWord;
  const std::string strFirst = Next(&strWord);
  ASSERT_EQ(strWord, "success");
  const std::string strSecond = Next(&strWord);
  ASSERT_EQ(strWord, "success");
  EXPECT_EQ(Lib().Word("getoutput"), "noimageready");
  EXPECT_EQ(FilesIn(BlockDir()), 2u);
  EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", BlockDir() + "/nosuchimage")), "fail");
  EXPECT_EQ(Lib().Word("imageend"), "fail");
  EXPECT_EQ(Lib().Word("getoutput"), "noimageready");
  EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", Element(strSecond, "imagefilename"))), "success");
  EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", Element(strSecond, "imagefilename"))), "fail");
  EXPECT_EQ(Number(Next(&strWord), "sheetnumber"), 3);
  EXPECT_EQ(Lib().Word("getoutput"), "noimageready");
  EXPECT_EQ(FilesIn(BlockDir()), 2u);
  // scanend drops the images not handed out; the delivered ones stay until
  // ended or the next scan.
  EXPECT_EQ(Lib().Word("scanend"), "success");
  EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", Element(strFirst, "imagefilename"))), "success");
}

// A blank side is white and says so in "blankimagecontent".
TEST_F(SimPages, ABlankSideIsWhite) {
  WriteScenario("sheets 2\nblank rear 2");
  Configure({{"window_002", "front", "gray_8", 100, false}, {"window_003", "rear", "gray_8", 100, false}});
  ASSERT_EQ(Lib().Word("scanbegin", Child("imagebuffercount", "8")), "success");
  for (int iSheet = 1; iSheet <= 2; iSheet++) {
    for (int iSide = 0; iSide < 2; iSide++) {
      std::string strWord;
      const std::string strReply = Next(&strWord);
      ASSERT_EQ(strWord, "success");
      const bool blBlank = iSheet == 2 && iSide == 1;
      CheckImage(strReply, iSheet, iSide, blBlank);
      if (blBlank) {
        EXPECT_EQ(Number(strReply, "blankimagecontent"), 0);
      } else {
        EXPECT_GT(Number(strReply, "blankimagecontent"), 0);
      }
    }
    std::string strWord;
    Next(&strWord);
  }
}

// At a rate the next sheet is not ready before its time: "noimageready",
// then the image.
TEST_F(SimPages, ARateHoldsTheNextSheetBack) {
  WriteScenario("sheets 2\nrate 120\nendofsheet off\npage bw 100 1200 1200");
  ASSERT_EQ(Lib().Word("scanbegin"), "success");
  EXPECT_EQ(Lib().Word("getoutput"), "success");
  EXPECT_EQ(Lib().Word("getoutput"), "noimageready");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string strWord = "noimageready";
  while (strWord == "noimageready" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    strWord = Lib().Word("getoutput");
  }
  EXPECT_EQ(strWord, "success");
}

// A lamp that warms answers "lampswarming" with the seconds left until it
// is warm; the scan then begins.
TEST_F(SimPages, TheLampWarmsBeforeTheScanBegins) {
  WriteScenario("sheets 1\nlamp 1\npage bw 100 1200 1200");
  const std::string strReply = Lib().Send("scanbegin");
  EXPECT_EQ(Status(strReply), "lampswarming");
  EXPECT_EQ(Element(strReply, "lampwarmuptime"), "1");
  EXPECT_EQ(Lib().Word("getoutput"), "invalidstate");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string strWord = "lampswarming";
  while (strWord == "lampswarming" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    strWord = Lib().Word("scanbegin");
  }
  EXPECT_EQ(strWord, "success");
  EXPECT_EQ(Words(), (std::vector<std::string>{"success", "endofsheet", "endofoutput"}));
}

// A stop request feeds no further sheet: what was fed comes out, then
// "endofoutput".
TEST_F(SimPages, AStopRequestFeedsNoFurtherSheet) {
  WriteScenario("sheets 20\nendofsheet off\npage bw 100 1200 1200");
  ASSERT_EQ(Lib().Word("scanbegin", Child("imagebuffercount", "1")), "success");
  std::string strWord;
  const std::string strReply = Next(&strWord);
  ASSERT_EQ(strWord, "success");
  EXPECT_EQ(Lib().Word("scanrequeststop"), "success");
  EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", Element(strReply, "imagefilename"))), "success");
  const std::vector<std::string> words = Words();
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.back(), "endofoutput");
  EXPECT_LE(words.size(), 2u);
}

}  // namespace

namespace {

// For benches: with "reuse" every sheet carries sheet 1's image, made once;
// later sheets' blocks are further names of the same file (no copy), their
// reports still name their own sheet. The next scan of the same page links
// the same file again; a scan of another page makes it afresh.
TEST_F(SimPages, ReuseLinksSheetOnesImagesForLaterSheets) {
  const char* const aszPage[] = {"page gray_8 100 1200 1200 reuse", "page gray_8 100 1200 1200 reuse",
                                 "page gray_8 100 1200 2400 reuse"};
  // The first image's file: its inode and modification time (a file written
  // afresh has a new time even where an inode number is used again).
  std::vector<std::pair<ino_t, long long>> vecFile;
  for (const char* szPage : aszPage) {
    SCOPED_TRACE(szPage);
    WriteScenario(std::string("sheets 3\nendofsheet off\n") + szPage);
    ASSERT_EQ(Lib().Word("scanbegin", Child("imagebuffercount", "4")), "success");
    for (int iSheet = 1; iSheet <= 3; iSheet++) {
      std::string strWord;
      const std::string strReply = Next(&strWord);
      ASSERT_EQ(strWord, "success");
      EXPECT_EQ(Number(strReply, "sheetnumber"), iSheet);
      CheckImage(strReply, 1, 0, false);
      struct stat st;
      ASSERT_EQ(stat(Element(strReply, "imagefilename").c_str(), &st), 0);
      EXPECT_GE(st.st_nlink, 2u) << "a name of the sheet's template";
      if (iSheet == 1)
        vecFile.emplace_back(st.st_ino, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
    }
    EXPECT_EQ(Lib().Word("scanend"), "success");
  }
  ASSERT_EQ(vecFile.size(), 3u);
  EXPECT_EQ(vecFile[0], vecFile[1]) << "the same page is linked again";
  EXPECT_NE(vecFile[1], vecFile[2]) << "another page is made afresh";
}

}  // namespace
