// The image-processing stand-in (tapir.so) driven through TapEntry as the
// driver's scan thread drives it: an input image (a block written here from
// the shared page pattern) split into the configured number of outputs,
// each a block of its own holding its band of the input's rows, then
// "endofoutput"; image ends; the custom colour-dropout list; free memory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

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

size_t FilesIn(const std::string& a_strDir) {
  size_t n = 0;
  DIR* pdir = opendir(a_strDir.c_str());
  if (!pdir) return 0;
  while (dirent* pent = readdir(pdir))
    if (pent->d_name[0] != '.') n++;
  closedir(pdir);
  return n;
}

// A gray page of 2 x 1.1 inch at 100 dpi (200 x 110 pixels), sheet 1 front,
// as the scanner writes it; the report's children as setinput carries them.
const uint32_t kWidth = 200, kHeight = 110;
std::string Rows(uint32_t a_u32First, uint32_t a_u32End) {
  std::string str;
  std::string strRow(kWidth, '\0');
  for (uint32_t y = a_u32First; y < a_u32End; y++) {
    simpattern::Row(1, 0, false, simpattern::FORMAT_GRAY, kWidth, y, (uint8_t*)&strRow[0]);
    str += strRow;
  }
  return str;
}

std::string InputReport(const std::string& a_strName) {
  return Child("cameraid", "front") + Child("imageid", "00000007") + Child("imagefilename", a_strName) +
         Child("compressionmode", "none") + Child("imageformat", "gray_8") + Child("imageresolutionx", "100_dpi") +
         Child("imagewidth", "2400") + Child("imageheight", "1320") +
         Child("imagesize", std::to_string(kWidth * kHeight)) + Child("blankimagecontent", "99");
}

class ImageProc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QVM_TAPIR_BLOCKS", BlockDir().c_str(), 1);
    setenv("QVM_TAPIR_SCENARIO", (Dir() / "scenario").c_str(), 1);
  }
  void SetUp() override {
    testsupport::WriteFile(Dir() / "scenario", "");
    m_plibrary.reset(new simpeer::Library(testsupport::PeerImageproc(), "TapEntry"));
    ASSERT_TRUE(m_plibrary->Loaded());
    ASSERT_EQ(Lib().Word("interfaceopen", Child("usesession", "true")), "success");
    ASSERT_EQ(Lib().Word("sessionbegin", Child("language", "en_usa")), "success");
    testsupport::WriteFile(Dir() / "input.img", Rows(0, kHeight));
  }
  void TearDown() override {
    if (m_plibrary && m_plibrary->Loaded()) Lib().Send("interfaceclose");
    m_plibrary.reset();
    EXPECT_EQ(FilesIn(BlockDir()), 0u);
  }
  simpeer::Library& Lib() { return *m_plibrary; }

  void Split(const char* a_szWord) {
    ASSERT_EQ(Lib().Word("setupbegin", Child("setupscan", "true")), "success");
    ASSERT_EQ(Lib().Word("setconfig", Child("splitdocumentcount", a_szWord)), "success");
    ASSERT_EQ(Lib().Word("setupend", Child("cancel", "false")), "success");
  }

  std::unique_ptr<simpeer::Library> m_plibrary;
};

// A split into three: three outputs, each a new block with the input's
// rows in three bands, its own image id, height, size and blank content;
// then "endofoutput". Their image ends free the blocks; a wrong name fails.
TEST_F(ImageProc, ASplitOfThreeGivesThreeBlocksThenEndOfOutput) {
  Split("intothreeimages");
  ASSERT_EQ(Lib().Word("scanbegin", Child("imagebuffercount", "3")), "success");
  ASSERT_EQ(Lib().Word("setinput", InputReport(Dir() / "input.img")), "success");
  std::vector<std::string> names;
  uint32_t u32First = 0;
  for (int k = 0; k < 3; k++) {
    const std::string strReply = Lib().Send("getoutput");
    ASSERT_EQ(Status(strReply), "success") << strReply;
    const std::string strName = Element(strReply, "imagefilename");
    EXPECT_EQ(strName.rfind(BlockDir() + "/", 0), 0u) << strName;
    EXPECT_EQ(Element(strReply, "imageid"), "00000007_" + std::to_string(k + 1));
    const uint32_t u32End = kHeight * (uint32_t)(k + 1) / 3;
    EXPECT_EQ(Number(strReply, "imageheight"), (long)(u32End - u32First) * 12);
    EXPECT_EQ(Number(strReply, "imagesize"), (long)((u32End - u32First) * kWidth));
    const std::string strData = testsupport::ReadFile(strName);
    EXPECT_TRUE(strData == Rows(u32First, u32End)) << "band " << k;
    size_t sizetContent = 0;
    for (char c : strData) sizetContent += (uint8_t)c < 128;
    EXPECT_EQ(Number(strReply, "blankimagecontent"), (long)((sizetContent * 100 + strData.size() - 1) / strData.size()));
    names.push_back(strName);
    u32First = u32End;
  }
  EXPECT_EQ(Lib().Word("getoutput"), "endofoutput");
  EXPECT_EQ(FilesIn(BlockDir()), 3u);
  EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", Dir() / "input.img")), "fail");
  for (const std::string& strName : names)
    EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", "<![CDATA[" + strName + "]]>")), "success");
  EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", names[0])), "fail");
  EXPECT_EQ(FilesIn(BlockDir()), 0u);
}

// The bytes and the blank measure of every output, pinned for the three
// uncompressed formats on pattern pages (cells of ink, colour and paper),
// a blank page and a page of noise, whole and split into three: each band
// holds exactly its rows, and its blank content is the share of ink or
// colour pixels of the band, counted here pixel by pixel and rounded up.
TEST_F(ImageProc, EveryOutputHoldsItsRowsAndTheirBlankContent) {
  const uint32_t u32Width = 203, u32Height = 110;
  struct Page {
    const char* szFormat;
    int iFormat;
    int iSheet;  // 0: noise
    bool blBlank;
  } const apages[] = {
      {"bw", simpattern::FORMAT_BW, 1, false},       {"bw", simpattern::FORMAT_BW, 0, false},
      {"gray_8", simpattern::FORMAT_GRAY, 1, false}, {"gray_8", simpattern::FORMAT_GRAY, 2, false},
      {"gray_8", simpattern::FORMAT_GRAY, 0, false}, {"rgb_24", simpattern::FORMAT_RGB, 1, false},
      {"rgb_24", simpattern::FORMAT_RGB, 3, false},  {"rgb_24", simpattern::FORMAT_RGB, 1, true},
      {"rgb_24", simpattern::FORMAT_RGB, 0, false},
  };
  for (const char* szSplit : {"none", "intothreeimages"}) {
    Split(szSplit);
    const uint32_t u32Count = strcmp(szSplit, "none") ? 3 : 1;
    for (const Page& page : apages) {
      SCOPED_TRACE(std::string(page.szFormat) + " sheet " + std::to_string(page.iSheet) + " " + szSplit);
      const size_t sizetRow = simpattern::RowBytes(page.iFormat, u32Width);
      std::string strPage(sizetRow * u32Height, '\0');
      uint32_t u32Seed = 12345;
      for (uint32_t y = 0; y < u32Height; y++) {
        uint8_t* pu8 = (uint8_t*)&strPage[y * sizetRow];
        if (page.iSheet) {
          simpattern::Row(page.iSheet, 0, page.blBlank, page.iFormat, u32Width, y, pu8);
        } else {
          for (size_t i = 0; i < sizetRow; i++) pu8[i] = (uint8_t)((u32Seed = u32Seed * 1103515245u + 12345u) >> 23);
        }
      }
      testsupport::WriteFile(Dir() / "page.img", strPage);
      ASSERT_EQ(Lib().Word("setinput", Child("imageid", "00000009") + Child("imagefilename", Dir() / "page.img") +
                                           Child("compressionmode", "none") + Child("imageformat", page.szFormat) +
                                           Child("imageresolutionx", "100_dpi") + Child("imageheight", "1320") +
                                           Child("imagesize", std::to_string(strPage.size())) +
                                           Child("blankimagecontent", "99")),
                "success");
      uint32_t u32First = 0;
      for (uint32_t k = 0; k < u32Count; k++) {
        const std::string strReply = Lib().Send("getoutput");
        ASSERT_EQ(Status(strReply), "success") << strReply;
        const uint32_t u32End = u32Height * (k + 1) / u32Count;
        const std::string strBand = strPage.substr(u32First * sizetRow, (u32End - u32First) * sizetRow);
        const std::string strName = Element(strReply, "imagefilename");
        EXPECT_TRUE(testsupport::ReadFile(strName) == strBand) << "band " << k;
        unsigned long long u64Content = 0, u64Pixels = 0;
        const uint8_t* pu8 = (const uint8_t*)strBand.data();
        if (page.iFormat == simpattern::FORMAT_BW) {
          // A clear bit is ink (1 = paper).
          for (size_t i = 0; i < strBand.size(); i++)
            for (int b = 0; b < 8; b++) u64Content += !((pu8[i] >> b) & 1);
          u64Pixels = strBand.size() * 8;
        } else if (page.iFormat == simpattern::FORMAT_GRAY) {
          for (size_t i = 0; i < strBand.size(); i++) u64Content += pu8[i] < 128;
          u64Pixels = strBand.size();
        } else {
          for (size_t i = 0; i + 2 < strBand.size(); i += 3) {
            const simpattern::Rgb rgb{pu8[i], pu8[i + 1], pu8[i + 2]};
            u64Content += simpattern::Ink(rgb) || simpattern::Chroma(rgb) > 64;
          }
          u64Pixels = strBand.size() / 3;
        }
        EXPECT_EQ(Number(strReply, "blankimagecontent"), (long)((u64Content * 100 + u64Pixels - 1) / u64Pixels));
        EXPECT_EQ(Number(strReply, "imagesize"), (long)strBand.size());
        EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", strName)), "success");
        u32First = u32End;
      }
      EXPECT_EQ(Lib().Word("getoutput"), "endofoutput");
    }
  }
}

// Without a split one output; the scenario's "split <n>" overrides the
// configured count, whenever the file changes (a file of the same size
// rewritten within the same second; one that was settled and kept, then
// rewritten); without an input the output is at its end.
TEST_F(ImageProc, TheCountIsTheConfiguredSplitOrTheScenarios) {
  EXPECT_EQ(Lib().Word("getoutput"), "endofoutput");
  const struct {
    const char* szSplit;
    const char* szScenario;
    int iOutputs;
    bool blSettled;  // the file's time put ten seconds back
  } acases[] = {{"none", "", 1, false},          {"intotwoimages", "", 2, false}, {"none", "split 4\n", 4, false},
                {"none", "split 3\n", 3, false}, {"none", "split 2\n", 2, true},  {"none", "split 2\n", 2, true},
                {"none", "split 5\n", 5, false}};
  for (const auto& c : acases) {
    Split(c.szSplit);
    testsupport::WriteFile(Dir() / "scenario", c.szScenario);
    if (c.blSettled) {
      struct timespec ats[2];
      clock_gettime(CLOCK_REALTIME, &ats[0]);
      ats[0].tv_sec -= 10;
      ats[1] = ats[0];
      ASSERT_EQ(utimensat(AT_FDCWD, (Dir() / "scenario").c_str(), ats, 0), 0);
    }
    ASSERT_EQ(Lib().Word("setinput", InputReport(Dir() / "input.img")), "success");
    int iOutputs = 0;
    std::string strReply;
    while (Status(strReply = Lib().Send("getoutput")) == "success" && iOutputs < 10) {
      iOutputs++;
      EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", Element(strReply, "imagefilename"))), "success");
    }
    EXPECT_EQ(Status(strReply), "endofoutput");
    EXPECT_EQ(iOutputs, c.iOutputs) << c.szSplit << " " << c.szScenario;
  }
  // An input that cannot be read fails.
  EXPECT_EQ(Lib().Word("setinput", InputReport(Dir() / "missing.img")), "fail");
}

// A scan whose handed-out outputs were never ended (the driver drops the
// image ends it has not sent when the scan ends) until the component had
// no room left: the outputs stay readable after its scanend, and the next
// scanbegin frees them, so that scan's inputs are taken again.
TEST_F(ImageProc, TheNextScanFreesTheOutputsThatWereNeverEnded) {
  Split("intosixteenimages");
  ASSERT_EQ(Lib().Word("scanbegin", Child("imagebuffercount", "3")), "success");
  std::string strWord;
  int iInputs = 0;
  while ((strWord = Lib().Word("setinput", InputReport(Dir() / "input.img"))) == "success" && iInputs < 100) {
    iInputs++;
    while (Lib().Word("getoutput") == "success") {
    }
  }
  ASSERT_EQ(strWord, "nomemory");
  ASSERT_GT(iInputs, 0);
  const size_t sizetFiles = FilesIn(BlockDir());
  EXPECT_EQ(sizetFiles, (size_t)iInputs * 16);
  ASSERT_EQ(Lib().Word("scanend"), "success");
  EXPECT_EQ(FilesIn(BlockDir()), sizetFiles);
  ASSERT_EQ(Lib().Word("scanbegin", Child("imagebuffercount", "3")), "success");
  EXPECT_EQ(FilesIn(BlockDir()), 0u);
  ASSERT_EQ(Lib().Word("setinput", InputReport(Dir() / "input.img")), "success");
  for (int k = 0; k < 16; k++) {
    const std::string strReply = Lib().Send("getoutput");
    ASSERT_EQ(Status(strReply), "success") << strReply;
    EXPECT_EQ(Lib().Word("imageend", Child("imagefilename", Element(strReply, "imagefilename"))), "success");
  }
  EXPECT_EQ(Lib().Word("getoutput"), "endofoutput");
  EXPECT_EQ(Lib().Word("scanend"), "success");
}

// The custom colour-dropout entries are kept by name.
TEST_F(ImageProc, KeepsTheCustomColourDropoutList) {
  const struct {
    const char* szCommand;
    std::string strChildren;
    const char* szWord;
  } asteps[] = {
      {"ecdocustombegin", "", "success"},
      {"ecdocustomnew", Child("name", "Forms A"), "success"},
      {"ecdocustomnew", Child("name", "Forms B"), "success"},
      {"ecdocustomnew", Child("name", "Forms A"), "fail"},
      {"ecdocustomnew", Child("name", "<bad>"), "fail"},
      {"ecdocustomrename", Child("name", "Forms B") + Child("newname", "Invoices"), "success"},
      {"ecdocustomrename", Child("name", "Nothing") + Child("newname", "X"), "fail"},
      {"ecdocustomdelete", Child("name", "Forms A"), "success"},
      {"ecdocustomdelete", Child("name", "Forms A"), "fail"},
      {"ecdocustomsave", "", "success"},
      {"ecdocustomend", "", "success"},
  };
  for (const auto& step : asteps)
    EXPECT_EQ(Lib().Word(step.szCommand, step.strChildren), step.szWord) << step.szCommand << step.strChildren;
  const std::string strList = Lib().Send("getecdocustom");
  EXPECT_EQ(Status(strList), "success");
  EXPECT_EQ(Element(strList, "reportecdocustom"), "\n\t\t<ecdocustom>Invoices</ecdocustom>\n\t");
  EXPECT_EQ(Lib().Word("ecdocustomreset"), "success");
  EXPECT_EQ(Element(Lib().Send("getecdocustom"), "reportecdocustom"), "\n\t");
}

// Free memory, as the driver asks the component's host for it.
TEST_F(ImageProc, AnswersFreeMemory) {
  const std::string strReply = Lib().Send("passthroughrimexe", "\t\t<getfreememory></getfreememory>\n");
  EXPECT_EQ(Status(strReply), "success");
  EXPECT_GT(std::stoull(Element(strReply, "freememory")), 0ull);
  EXPECT_EQ(Lib().Word("passthroughrimexe", "\t\t<other></other>\n"), "fail");
}

}  // namespace
