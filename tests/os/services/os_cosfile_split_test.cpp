// Tests of the "QVMSPL01" split-file stream: sizes of tiny files, method
// choice by name, pieces, round trips, and corrupt or lying streams.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "os_cosfile_impl.h"
#include "os_cosmem.h"
#include "os_fs.h"
#include "os_osenv.h"
#include "testsupport.h"

namespace {

// Drives the split-file compressor and its decoder end to end: each test writes a source file,
// turns it into a stream, then checks the stream's bytes or restores it and compares. The fixture
// supplies the two halves, Store for source to stream and Restore for stream to file, both working
// through fixed names in one temporary folder. Two free helpers reach files by a held folder and a
// name, and two more read and patch little-endian fields inside a stream. The tests know the
// layout by offset: header length at 8, width of the length field at 12, file size at 16, piece
// size at 24, then the first piece's length at 28 and its data at 32.
OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

uint32_t U32(const std::string& a_s, size_t a_at) {
  const unsigned char* p = (const unsigned char*)a_s.data() + a_at;
  // The bytes are read as unsigned so that values from 0x80 up do not sign-extend, and the top one
  // is widened first because shifting it by 24 could overflow an int. Bytes 00 00 00 02 give
  // 33554432. The caller must keep a_at + 4 within the string.
  return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}
void SetU32(std::string* a_ps, size_t a_at, uint32_t a_u) {
  for (int i = 0; i < 4; i++) (*a_ps)[a_at + i] = (char)(a_u >> (8 * i));
}

// The stream of the file a_path, reached at its held folder by its name.
EOSSTS CompressFile(COsFile* a_pout, unsigned long* a_pulWritten, const std::string& a_path,
                    EOSFILECOMPRESSION a_method, EOSSTS (*a_pfnCallback)(OsFilePackageProgress*) = nullptr,
                    OsFilePackageProgress* a_pprogress = nullptr, const unsigned long* a_pulBudget = nullptr) {
  OsFsCallerDir cd;
  const int iRc = OsFsOpenCallerDir(a_path.c_str(), 0, &cd);
  if (iRc != 0) return OsFsStatus(iRc);
  const EOSSTS eossts =
      COsFileImpl::Compress(a_pout, a_pulWritten, cd.iDir, cd.szName, a_method, a_pfnCallback, a_pprogress, a_pulBudget);
  // The folder handle belongs to this helper once the open succeeds, so it is closed whether or
  // not the compression worked; the early return above has nothing to close.
  close(cd.iDir);
  return eossts;
}

// Opens the file a_path on a_pfile at its held folder by its name.
EOSSTS OpenFile(COsFile* a_pfile, const std::string& a_path, EOSFILEOPEN a_eosfileopen, EOSFILEACCESS a_eosfileaccess,
                EOSFILESHARE a_eosfileshare) {
  OsFsCallerDir cd;
  const int iRc = OsFsOpenCallerDir(a_path.c_str(), 0, &cd);
  if (iRc != 0) return OsFsStatus(iRc);
  const EOSSTS eossts = a_pfile->OpenAt(cd.iDir, cd.szName, a_eosfileopen, a_eosfileaccess, a_eosfileshare);
  close(cd.iDir);
  return eossts;
}

class SplitTest : public ::testing::Test {
 protected:
  // The stream of the file, read back from a package-like output file.
  std::string Store(const std::string& a_path, EOSFILECOMPRESSION a_method, EOSSTS a_expect = OS_STS_SUCCESS) {
    // These checks are EXPECT, not ASSERT, because a fatal assertion can only be used in a
    // function returning void.
    COsFile out;
    std::string pkg = m_tmp / "pkg.bin";
    EXPECT_EQ(OS_STS_SUCCESS, OpenFile(&out, pkg, OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE, OS_FILESHARE_WRITE));
    unsigned long ulWritten = 0;
    EXPECT_EQ(a_expect, CompressFile(&out, &ulWritten, a_path, a_method));
    // Closed before reading back, so that no pending output is absent from the bytes compared with
    // ulWritten.
    out.Close();
    std::string s = ReadFile(pkg);
    EXPECT_EQ(s.size(), ulWritten);
    return s;
  }
  EOSSTS Restore(const std::string& a_stream, const std::string& a_out, unsigned long* a_pulSize) {
    std::string in = m_tmp / "in.bin";
    // The extra bytes stand for whatever follows the stream in a package: a decoder that reads too
    // far or stops short leaves the position wrong, and the read below no longer yields them.
    WriteFile(in, a_stream + "TAIL");
    COsFile file;
    EXPECT_EQ(OS_STS_SUCCESS, OpenFile(&file, in, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ));
    EOSSTS eossts = COsFileImpl::Decompress(a_out.c_str(), a_pulSize, &file, 0, nullptr, nullptr);
    if (eossts == OS_STS_SUCCESS) {
      char tail[5] = {0};
      size_t sizetRead = 0;
      file.Read(tail, 4, &sizetRead);
      EXPECT_STREQ("TAIL", tail);  // positioned just after the stream
    }
    return eossts;
  }
  TempDir m_tmp;
};

TEST_F(SplitTest, EmptyAndOneByteFilesHaveFixedSizes) {
  struct Case {
    std::string content;
    // 28 header bytes plus a 4-byte length make 32; the single byte follows uncoded, giving 33.
    // The piece size at 24 is 0 for both.
    size_t size;
  } cases[] = {{"", 32}, {"Z", 33}};
  for (auto& c : cases) {
    std::string src = m_tmp / "small.txt";
    WriteFile(src, c.content);
    std::string s = Store(src, OS_FILECOMPRESSION_AUTO);
    ASSERT_EQ(c.size, s.size());
    EXPECT_EQ("QVMSPL01", s.substr(0, 8));
    EXPECT_EQ(28u, U32(s, 8));
    EXPECT_EQ(4u, U32(s, 12));
    EXPECT_EQ(c.content.size(), U32(s, 16));
    EXPECT_EQ(0u, U32(s, 24));
    EXPECT_EQ(c.content.size(), U32(s, 28));
    EXPECT_EQ(c.content, s.substr(32));
    // Starts at a wrong value so that the empty file proves the size is really set to 0.
    unsigned long ulSize = 99;
    std::string out = m_tmp / "small.out";
    ASSERT_EQ(OS_STS_SUCCESS, Restore(s, out, &ulSize));
    EXPECT_EQ(c.content.size(), ulSize);
    EXPECT_EQ(c.content, ReadFile(out));
  }
}

TEST_F(SplitTest, AutomaticMethodFollowsTheName) {
  std::string text = "2026-01-01 trace line with plain text only\n";
  std::string binary = text;
  // A zero byte makes the same text look binary. Only the trace_x.log pair changes method with it;
  // A.LOG and c.xml keep 2 despite the zero, and data.bin keeps 3 despite plain text.
  binary[5] = '\0';
  struct Case {
    const char* name;
    std::string content;
    uint32_t method;
  } cases[] = {
      {"trace_x.log", binary, 3}, {"trace_x.log", text, 2}, {"A.LOG", binary, 2},
      {"data.bin", text, 3},      {"noext", text, 3},       {"c.xml", binary, 2},
      {"dsp1.log", "ab", 2},
  };
  for (auto& c : cases) {
    std::string src = m_tmp / c.name;
    WriteFile(src, c.content);
    std::string s = Store(src, OS_FILECOMPRESSION_AUTO);
    ASSERT_GT(s.size(), 56u) << c.name;
    EXPECT_EQ(33554432u, U32(s, 24));
    // The first piece starts at 32 and opens with its own 24-byte header, so the first block's
    // method lies at 56.
    EXPECT_EQ(c.method, U32(s, 32 + 24)) << c.name;  // method of the first block
    unsigned long ulSize = 0;
    std::string out = m_tmp / "auto.out";
    ASSERT_EQ(OS_STS_SUCCESS, Restore(s, out, &ulSize)) << c.name;
    EXPECT_EQ(c.content, ReadFile(out));
  }
}

TEST_F(SplitTest, FileOfOnePieceAndOneByteGivesTwoPieces) {
  std::string src = m_tmp / "big.bin";
  // One byte more than the 33554432 of a full piece, so the final 'E' is alone in the second
  // piece.
  std::string content(33554433, 'w');
  content[1000] = 'x';
  content.back() = 'E';
  WriteFile(src, content);
  std::string s = Store(src, OS_FILECOMPRESSION_PACKBITS);
  uint32_t first = U32(s, 28);
  // Skips the 32 bytes before the first piece and the piece itself, landing on the second piece's
  // length field; its data begins 4 bytes later.
  size_t second = 32 + first;
  uint32_t secondLen = U32(s, second);
  ASSERT_EQ(second + 4 + secondLen, s.size());
  EXPECT_EQ(1u, U32(s, second + 4 + 16));       // stream size 1
  EXPECT_EQ(1u, U32(s, second + 4 + 24 + 8));   // one block of one byte
  unsigned long ulSize = 0;
  std::string out = m_tmp / "big.out";
  ASSERT_EQ(OS_STS_SUCCESS, Restore(s, out, &ulSize));
  EXPECT_EQ(33554433u, ulSize);
  // Compared as a bool so that a failure does not print 32 MiB of content.
  EXPECT_TRUE(ReadFile(out) == content);
}

// Content that codes no smaller than its literals: the writer's buffers
// must hold what its compressor writes (binary files by name take the
// run-length coder, base64 text the block sort).
TEST_F(SplitTest, IncompressibleFilesRoundTrip) {
  unsigned int uSeed = 99;
  std::string random(4u << 20, '\0');
  for (char& c : random) {
    // A fixed seed gives the same bytes on every run. Unsigned arithmetic wraps by definition, and
    // bits 16 to 23 are taken because the lowest bits of such a generator repeat quickly.
    uSeed = uSeed * 1103515245 + 12345;
    c = (char)(uSeed >> 16);
  }
  static const char s_szAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64(2u << 20, '\n');
  // Every 77th byte stays a newline, which gives lines of 76 characters as in wrapped base64.
  for (size_t i = 0; i < base64.size(); i++)
    if (i % 77 != 76) base64[i] = s_szAlphabet[(unsigned char)random[i] % 64];
  // Runs of three code to four bytes for every three with run tokens.
  std::string runs(1u << 20, '\0');
  for (size_t i = 0; i < runs.size(); i++) runs[i] = (char)(i / 3);
  struct Case {
    const char* name;
    const std::string& content;
    uint32_t method;
  } cases[] = {{"random.bin", random, 3}, {"base64.txt", base64, 2}, {"runs.bin", runs, 3}};
  for (auto& c : cases) {
    std::string src = m_tmp / c.name;
    WriteFile(src, c.content);
    std::string s = Store(src, OS_FILECOMPRESSION_AUTO);
    ASSERT_GT(s.size(), 56u) << c.name;
    EXPECT_EQ(c.method, U32(s, 32 + 24)) << c.name;
    unsigned long ulSize = 0;
    std::string out = m_tmp / "incompressible.out";
    ASSERT_EQ(OS_STS_SUCCESS, Restore(s, out, &ulSize)) << c.name;
    EXPECT_EQ(c.content.size(), ulSize);
    EXPECT_TRUE(ReadFile(out) == c.content) << c.name;
  }
}

TEST_F(SplitTest, WiderHeaderIsSkipped) {
  std::string src = m_tmp / "w.txt";
  WriteFile(src, "some words some words some words");
  std::string s = Store(src, OS_FILECOMPRESSION_BWT);
  // Twelve filler bytes go between the 28-byte header and the first length field, and the header
  // length becomes 28 + 12 = 40. A decoder that assumed a fixed offset of 28 would take the filler
  // for a piece length.
  std::string wide = s.substr(0, 28) + std::string(12, '\x55') + s.substr(28);
  SetU32(&wide, 8, 40);
  unsigned long ulSize = 0;
  std::string out = m_tmp / "w.out";
  ASSERT_EQ(OS_STS_SUCCESS, Restore(wide, out, &ulSize));
  EXPECT_EQ("some words some words some words", ReadFile(out));
}

TEST_F(SplitTest, CorruptStreamsFailAndLeaveNoOutput) {
  std::string src = m_tmp / "c.txt";
  std::string content;
  for (int i = 0; i < 4000; i++) content += "<item id=\"" + std::to_string(i) + "\"/>\n";
  WriteFile(src, content);
  std::string good = Store(src, OS_FILECOMPRESSION_AUTO);
  // Each entry overwrites four bytes of a good stream at one offset. The content is 70890 bytes,
  // so a file size of 100 is too small; 0x03000000 exceeds a 32 MiB piece, while 0x00F00000 fits
  // one but runs past the end of the stream.
  struct Lie {
    const char* what;
    size_t at;
    uint32_t value;
  } lies[] = {
      {"file size smaller than the pieces", 16, 100},
      {"piece size above 32 MiB", 24, 0x7FFFFFFF},
      {"piece length beyond the buffer", 28, 0x03000000},
      {"piece length beyond the stream", 28, 0x00F00000},
      {"no length field", 12, 0},
      {"stream expands to nothing", 32 + 16, 0},
  };
  std::string out = m_tmp / "c.out";
  for (auto& l : lies) {
    std::string bad = good;
    SetU32(&bad, l.at, l.value);
    // Removed first, so that a file found afterwards can only come from this attempt.
    std::remove(out.c_str());
    unsigned long ulSize = 0;
    EXPECT_EQ(OS_STS_FAIL, Restore(bad, out, &ulSize)) << l.what;
    EXPECT_FALSE(testsupport::PathExists(out.c_str())) << l.what;
  }
  // The cuts fall inside the header (10, 20), inside the first length field (30), halfway through,
  // and one byte short of the end. Restore is not used here, as its appended bytes would fill in
  // for the missing ones.
  for (size_t cut : {size_t(10), size_t(20), size_t(30), good.size() / 2, good.size() - 1}) {
    unsigned long ulSize = 0;
    std::string in = m_tmp / "t.bin";
    WriteFile(in, good.substr(0, cut));
    COsFile file;
    ASSERT_EQ(OS_STS_SUCCESS, OpenFile(&file, in, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ));
    EXPECT_NE(OS_STS_SUCCESS, COsFileImpl::Decompress(out.c_str(), &ulSize, &file, 0, nullptr, nullptr)) << cut;
    EXPECT_FALSE(testsupport::PathExists(out.c_str())) << cut;
  }
  std::string notsplit = good;
  notsplit[3] = 'X';
  unsigned long ulSize = 0;
  EXPECT_EQ(OS_STS_FAIL, Restore(notsplit, out, &ulSize));
}

TEST_F(SplitTest, ProgressAdvancesByTheBudgetAndCancelStops) {
  std::string src = m_tmp / "p.txt";
  WriteFile(src, std::string(200000, 'p'));
  OsFilePackageProgress progress;
  memset(&progress, 0, sizeof(progress));
  // Static because a lambda passed as a plain function pointer cannot capture. The count is raised
  // before the comparison, so a cancel position of 0 never matches and 2 cancels at the second
  // call.
  static int s_iCalls, s_iCancelAt;
  s_iCalls = 0;
  s_iCancelAt = 0;
  auto cb = [](OsFilePackageProgress*) -> EOSSTS { return ++s_iCalls == s_iCancelAt ? OS_STS_CANCEL : OS_STS_SUCCESS; };
  COsFile out;
  std::string pkg = m_tmp / "p.pkg";
  ASSERT_EQ(OS_STS_SUCCESS, OpenFile(&out, pkg, OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE, OS_FILESHARE_WRITE));
  // Deliberately unlike the 200000 bytes of the source: the bytes done must add up to the budget,
  // not to the file size.
  unsigned long ulWritten = 0, ulBudget = 1234567;
  ASSERT_EQ(OS_STS_SUCCESS,
            CompressFile(&out, &ulWritten, src, OS_FILECOMPRESSION_AUTO, cb, &progress, &ulBudget));
  EXPECT_EQ(1234567u, progress.u64BytesDone);
  EXPECT_EQ(1u, progress.u32ItemsDone);
  EXPECT_EQ(5, s_iCalls);  // four blocks and the file
  s_iCalls = 0;
  s_iCancelAt = 2;
  EXPECT_EQ(OS_STS_CANCEL,
            CompressFile(&out, &ulWritten, src, OS_FILECOMPRESSION_AUTO, cb, &progress, nullptr));
  EXPECT_EQ(OS_STS_FILENOTFOUND, CompressFile(&out, &ulWritten, m_tmp / "missing", OS_FILECOMPRESSION_AUTO));
  EXPECT_EQ(0u, ulWritten);
}

}  // namespace
