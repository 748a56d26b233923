// The image-processing stand-in (tapir.so) driven through TapEntry as the
// driver's scan thread drives it: an input image (a block written here from
// the shared page pattern) split into the configured number of outputs,
// each a block of its own holding its band of the input's rows, then
// "endofoutput"; image ends; the custom colour-dropout list; free memory.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_pattern.h"
#include "sim_peerentry.h"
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
    m_plibrary.reset(new simpeer::Library(QVM_PEER_IMAGEPROC, "TapEntry"));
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

// Without a split one output; the scenario's "split <n>" overrides the
// configured count; without an input the output is at its end.
TEST_F(ImageProc, TheCountIsTheConfiguredSplitOrTheScenarios) {
  EXPECT_EQ(Lib().Word("getoutput"), "endofoutput");
  const struct {
    const char* szSplit;
    const char* szScenario;
    int iOutputs;
  } acases[] = {{"none", "", 1}, {"intotwoimages", "", 2}, {"none", "split 4\n", 4}};
  for (const auto& c : acases) {
    Split(c.szSplit);
    testsupport::WriteFile(Dir() / "scenario", c.szScenario);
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
