// Tests of the JFIF writer: the stream copied from its data offset into a
// mapped block or through a plain file, judged by file(1) and PIL; the header
// read back after a mapped write; the flag and description checks.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "os_cosimage_writertest.h"
#include "os_osenv.h"

namespace {

using imagetest::ImplPtr;
using testsupport::ReadFile;
using testsupport::WriteFile;

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

class JfifTest : public imagetest::WriterTest {
 protected:
  void SetUp() override {
    imagetest::WriterTest::SetUp();
    // A baseline colour JPEG (200 x 120, 300 dpi) and a progressive one.
    std::string strOut;
    ASSERT_TRUE(Python("from PIL import Image\n"
                       "d='" + m_tmp.path() + "'\n"
                       "g=Image.linear_gradient('L').resize((200,120))\n"
                       "im=Image.merge('RGB',(g,g.transpose(Image.FLIP_LEFT_RIGHT),Image.new('L',(200,120),9)))\n"
                       "im.save(d+'/base.jpg',quality=85,dpi=(300,300))\n"
                       "im.save(d+'/prog.jpg',quality=85,dpi=(300,300),progressive=True)\n",
                       &strOut))
        << strOut;
    m_strJpeg = ReadFile(m_tmp / "base.jpg");
    ASSERT_EQ(m_strJpeg.substr(0, 4), "\xFF\xD8\xFF\xE0");
  }
  // A source block holding a_strJunk, then the stream.
  std::string Source(const std::string& a_strStream, const std::string& a_strJunk = "") {
    const std::string strPath = m_tmp / "source.blk";
    WriteFile(strPath, a_strJunk + a_strStream);
    return strPath;
  }
  // A description as a scanner gives it: not the stream's own values.
  ImplPtr NewJpeg(const std::string& a_strSource, uint32_t a_u32Size) {
    return NewImage(OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_JPEG, 17, 19, a_u32Size, a_strSource, 200);
  }
  // True when the header parser reads a baseline JFIF back (the reader is
  // built in its own source; until then every mapped write fails).
  bool ParserReadsJfif() {
    ImplPtr p = NewJpeg("", 1);
    p->m_pvKept = g_posmem->SharedAlloc(OS_SHAREDALLOC_OPEN, (m_tmp / "base.jpg").c_str(), 0, 0, 4096,
                                        OS_SHAREDLOCK_NONE, OS_SHAREDFLAG_READONLY, __FILE__, __LINE__, nullptr);
    return p->m_pvKept && p->ParseJfifHeader() == OS_STS_SUCCESS;
  }
  std::string m_strJpeg;
};

TEST_F(JfifTest, PlainFileCopiesTheStreamFromItsOffset) {
  const std::string strOut = m_tmp / "plain.jpg";
  // An older, longer file of that name loses its tail.
  WriteFile(strOut, std::string(m_strJpeg.size() + 5000, 'o'));
  ImplPtr p = NewJpeg(Source(m_strJpeg, std::string(100, 'j')), (uint32_t)m_strJpeg.size());
  p->m_lChunkSize = 1000;
  ASSERT_EQ(OS_STS_SUCCESS, p->CreateJfif(strOut.c_str(), false, false, true, 100));
  EXPECT_FALSE(p->m_blKept);
  EXPECT_EQ(p->m_pvKept, nullptr);
  EXPECT_TRUE(ReadFile(strOut) == m_strJpeg);
  std::string strSays;
  testsupport::RunCommand("file -b " + strOut, &strSays);
  EXPECT_NE(strSays.find("JPEG image data, JFIF standard"), std::string::npos) << strSays;
  std::string strPy;
  EXPECT_TRUE(Python("from PIL import Image\n"
                     "im=Image.open('" + strOut + "'); im.load()\n"
                     "assert im.format=='JPEG' and im.size==(200,120) and im.mode=='RGB', (im.format,im.size,im.mode)\n",
                     &strPy))
      << strPy;
  // The plain-file path does not read the header: the description stays.
  EXPECT_EQ(p->m_u32Width, 17u);
  EXPECT_EQ(p->m_eosimageformat, OS_IMAGEFORMAT_GRAY);
}

TEST_F(JfifTest, MappedOutputIsReadBack) {
  const std::string strOut = m_tmp / "mapped.jpg";
  ImplPtr p = NewJpeg(Source(m_strJpeg, std::string(64, 'j')), (uint32_t)m_strJpeg.size());
  p->m_lChunkSize = 777;
  const EOSSTS eossts = p->CreateJfif(strOut.c_str(), false, true, false, 64);
  if (!ParserReadsJfif()) {
    // Without the parser the read-back fails, and so does the writer,
    // leaving no file.
    EXPECT_EQ(eossts, OS_STS_FAIL);
    EXPECT_FALSE(Exists(strOut));
    EXPECT_FALSE(p->m_blKept);
    EXPECT_EQ(p->m_pvKept, nullptr);
    return;
  }
  ASSERT_EQ(eossts, OS_STS_SUCCESS);
  EXPECT_TRUE(ReadFile(strOut) == m_strJpeg);
  // The description is now the stream's own.
  EXPECT_EQ(p->m_u32Width, 200u);
  EXPECT_EQ(p->m_u32Height, 120u);
  EXPECT_EQ(p->m_u32Resolution, 300u);
  EXPECT_EQ(p->m_eosimageformat, OS_IMAGEFORMAT_COLOR);
  EXPECT_EQ(p->m_eosimagecompression, OS_IMAGECOMPRESSION_JPEG);
  EXPECT_EQ(p->m_u32HeaderLength, 0u);
  EXPECT_EQ(p->m_u32ImageSize, m_strJpeg.size());
  ASSERT_NE(p->m_pvKept, nullptr);
  EXPECT_TRUE(p->m_blKept);
  EXPECT_EQ(memcmp(p->m_pvKept, m_strJpeg.data(), 4), 0);
}

TEST_F(JfifTest, TemporaryMappedOutputGoesWithItsBlock) {
  const std::string strOut = m_tmp / "temp.jpg";
  ImplPtr p = NewJpeg(Source(m_strJpeg), (uint32_t)m_strJpeg.size());
  p->CreateJfif(strOut.c_str(), true, false, false, 0);
  EXPECT_FALSE(Exists(strOut));
  EXPECT_FALSE(p->m_blKept);
}

// A stream whose header cannot be read back fails the writer, and the file
// it wrote is removed.
TEST_F(JfifTest, ProgressiveStreamFailsTheReadBack) {
  const std::string strProgressive = ReadFile(m_tmp / "prog.jpg");
  const std::string strOut = m_tmp / "prog_out.jpg";
  ImplPtr p = NewJpeg(Source(strProgressive), (uint32_t)strProgressive.size());
  EXPECT_EQ(OS_STS_FAIL, p->CreateJfif(strOut.c_str(), false, false, false, 0));
  EXPECT_FALSE(Exists(strOut));
  EXPECT_EQ(p->m_pvKept, nullptr);
  if (ParserReadsJfif()) {
    EXPECT_TRUE(m_log.Has("failed to find SOF marker..."));
  }
}

// The stream is written under a temporary name and renamed: a failed write
// leaves a file of that name as it was, a good one replaces it, and nothing
// is left beside it.
TEST_F(JfifTest, FileOfTheNameIsReplacedOnlyByACompleteStream) {
  const std::string strProgressive = ReadFile(m_tmp / "prog.jpg");
  const std::string strOut = m_tmp / "kept.jpg";
  WriteFile(strOut, "precious");
  ImplPtr p = NewJpeg(Source(strProgressive), (uint32_t)strProgressive.size());
  EXPECT_EQ(OS_STS_FAIL, p->CreateJfif(strOut.c_str(), false, true, false, 0));
  EXPECT_EQ(ReadFile(strOut), "precious");
  EXPECT_EQ(LeftBeside("kept.jpg"), "");
  for (bool blPlainFile : {true, false}) {
    WriteFile(strOut, "precious");
    ImplPtr q = NewJpeg(Source(m_strJpeg), (uint32_t)m_strJpeg.size());
    const EOSSTS eossts = q->CreateJfif(strOut.c_str(), false, false, blPlainFile, 0);
    EXPECT_EQ(LeftBeside("kept.jpg"), "");
    if (eossts == OS_STS_SUCCESS) {
      EXPECT_TRUE(ReadFile(strOut) == m_strJpeg) << blPlainFile;
    } else {
      EXPECT_FALSE(blPlainFile || ParserReadsJfif());
      EXPECT_EQ(ReadFile(strOut), "precious");
    }
  }
}

// A folder others may write without the sticky bit gets no image, a plain
// file included (its owner is told once); nothing is made there.
TEST_F(JfifTest, AFolderOthersMayWriteGetsNoFile) {
  const std::string strOpen = m_tmp / "open";
  ASSERT_EQ(0, mkdir(strOpen.c_str(), 0700));
  ASSERT_EQ(0, chmod(strOpen.c_str(), 0777));
  const std::string strOut = strOpen + "/plain.jpg";
  for (bool blPlainFile : {true, false}) {
    ImplPtr p = NewJpeg(Source(m_strJpeg), (uint32_t)m_strJpeg.size());
    EXPECT_EQ(OS_STS_FAIL, p->CreateJfif(strOut.c_str(), false, false, blPlainFile, 0)) << blPlainFile;
    EXPECT_TRUE(m_log.Has("Open failed...<" + strOut + ">")) << m_log.Text();
    EXPECT_TRUE(m_log.Has("image folder not trusted")) << m_log.Text();
    std::string strLeft;
    testsupport::RunCommand("ls -A " + strOpen, &strLeft);
    EXPECT_EQ(strLeft, "");
  }
}

TEST_F(JfifTest, RefusesFlagsDescriptionsAndShortSources) {
  const std::string strSource = Source(m_strJpeg);
  const uint32_t u32Size = (uint32_t)m_strJpeg.size();
  struct {
    const char* szName;
    bool blTemporary, blKeep, blPlainFile;
    unsigned long ulOffset;
    uint32_t u32Width, u32Size;
    const char* szLogged;
  } cases[] = {
      {"plain and temporary", true, false, true, 0, 17, u32Size, "Flag error..."},
      {"plain and keep", false, true, true, 0, 17, u32Size, "Flag error..."},
      {"no width", false, false, false, 0, 0, u32Size, "something is missing from <reportimage>"},
      {"no size", false, false, true, 0, 17, 0, "something is missing from <reportimage>"},
      {"offset past the block", false, false, true, 10, 17, u32Size, "OsMemSharedAlloc failed..."},
      {"mapped, size past the block", false, false, false, 0, 17, u32Size + 1, "OsMemSharedAlloc failed..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    ImplPtr p = NewJpeg(strSource, c.u32Size);
    p->m_u32Width = c.u32Width;
    const std::string strOut = m_tmp / "refused.jpg";
    EXPECT_EQ(OS_STS_FAIL, p->CreateJfif(strOut.c_str(), c.blTemporary, c.blKeep, c.blPlainFile, c.ulOffset));
    EXPECT_TRUE(m_log.Has(c.szLogged));
    EXPECT_FALSE(Exists(strOut));
  }
}

}  // namespace
