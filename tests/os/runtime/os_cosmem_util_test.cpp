// Byte utilities of the memory manager: base64 (checked against coreutils),
// percent-encoding, checksums, search, swap, bit fields and scrambling.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "os_cosmem.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

namespace {

// Takes ints so that byte values above 0x7F and embedded zeros can be listed directly. The
// string's length counts every byte given, where a plain literal passed as a C string would end at
// its first zero.
std::string Bytes(std::initializer_list<int> a_list) {
  std::string str;
  for (int i : a_list) str.push_back((char)i);
  return str;
}

// Encodes into a destination of the given size; "" with the status on failure.
std::string ToBase64(const std::string& a_str, bool a_blUrl, EOSSTS* a_peossts = nullptr, int a_iDst = 0) {
  // A size of 0 selects a buffer with room to spare: one byte gets 1 * 4 / 3 + 8 = 9 chars where
  // five are needed. The 'Z' fill means that the terminator strlen finds below was written by the
  // encoder.
  std::vector<char> vch(a_iDst ? a_iDst : a_str.size() * 4 / 3 + 8, 'Z');
  // Starts at -1 so that the 0 expected after a failure must have been stored by the encoder
  // itself.
  int iCount = -1;
  EOSSTS eossts = COsMem::ConvertToBase64(vch.data(), (int)vch.size(), &iCount, a_str.data(), (int)a_str.size(), a_blUrl);
  if (a_peossts) *a_peossts = eossts;
  if (eossts != OS_STS_SUCCESS) {
    EXPECT_EQ(iCount, 0);
    return "";
  }
  EXPECT_EQ((size_t)iCount, strlen(vch.data()));
  return std::string(vch.data(), iCount);
}

// Returns "" both for a failure and for input that decodes to nothing, so a caller has to look at
// the status to tell them apart. The status pointer is required here, unlike in ToBase64.
std::string FromBase64(const std::string& a_str, EOSSTS* a_peossts, int a_iDst = 0) {
  // The extra four bytes keep the buffer from being empty for an empty string, because the decoder
  // refuses a destination size of 0.
  std::vector<unsigned char> vu8(a_iDst ? a_iDst : a_str.size() + 4, 0xAA);
  int iCount = -1;
  *a_peossts = COsMem::ConvertFromBase64(vu8.data(), (int)vu8.size(), &iCount, a_str.data(), (int)a_str.size());
  if (*a_peossts != OS_STS_SUCCESS) {
    // A length refused before any work leaves the count untouched.
    EXPECT_EQ(iCount, a_str.size() % 4 ? -1 : 0);
    return "";
  }
  // Built from the count and not from a terminator, since decoded data may contain zero bytes.
  return std::string((const char*)vu8.data(), iCount);
}

}  // namespace

// ---- Base64 -------------------------------------------------------------------------

TEST(OsMemUtilBase64, EncodesGroupsWithPaddingInBothAlphabets) {
  // FB FF is 111110 111111 1111 in groups of six bits; the last group is filled up to 111100. That
  // gives the values 62, 63 and 60, so "+/8=". Only 62 and 63 differ between the alphabets, and
  // the URL form keeps its "=" padding.
  const struct {
    std::string strIn;
    const char* szStd;
    const char* szUrl;
  } acase[] = {
      {"", "", ""},
      {"A", "QQ==", "QQ=="},
      {"AB", "QUI=", "QUI="},
      {"ABC", "QUJD", "QUJD"},
      {Bytes({0xFB, 0xFF}), "+/8=", "-_8="},
      {Bytes({0xFB, 0xFF, 0xBF}), "+/+/", "-_-_"},
  };
  for (const auto& c : acase) {
    EXPECT_EQ(ToBase64(c.strIn, false), c.szStd);
    EXPECT_EQ(ToBase64(c.strIn, true), c.szUrl);
  }
}

TEST(OsMemUtilBase64, EncoderNeedsRoomForTheTerminator) {
  OsLogCapture log;
  EOSSTS eossts;
  // "ABC" becomes four characters, and the terminator needs a fifth. The two numbers in the log
  // text are the destination size and the source length.
  EXPECT_EQ(ToBase64("ABC", false, &eossts, 4), "");
  EXPECT_EQ(eossts, OS_STS_FAIL);
  EXPECT_TRUE(log.Has("destination overflow...4 3", "os_cosmem")) << log.Text();
  EXPECT_EQ(ToBase64("ABC", false, &eossts, 5), "QUJD");
  // The second group has no room: the count stays 0.
  EXPECT_EQ(ToBase64("ABCD", false, &eossts, 8), "");
  EXPECT_EQ(eossts, OS_STS_FAIL);
  EXPECT_EQ(ToBase64("ABCD", false, &eossts, 9), "QUJDRA==");

  // These calls bypass ToBase64, which cannot pass a null pointer or a size of 0. Eight chars are
  // enough for "A", so the bad argument is the sole cause of each refusal.
  int iCount = 7;
  char sz[8];
  EXPECT_EQ(COsMem::ConvertToBase64(nullptr, 8, &iCount, "A", 1, false), OS_STS_FAIL);
  EXPECT_EQ(COsMem::ConvertToBase64(sz, 0, &iCount, "A", 1, false), OS_STS_FAIL);
  EXPECT_EQ(COsMem::ConvertToBase64(sz, -5, &iCount, "A", 1, false), OS_STS_FAIL);
  EXPECT_EQ(COsMem::ConvertToBase64(sz, 8, nullptr, "A", 1, false), OS_STS_FAIL);
  EXPECT_EQ(COsMem::ConvertToBase64(sz, 8, &iCount, nullptr, 1, false), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("bad argument...", "os_cosmem"));
}

// coreutils judges the encoder, and the decoder must give the bytes back.
TEST(OsMemUtilBase64, MatchesCoreutilsAndRoundTrips) {
  testsupport::TempDir tmp;
  // A fixed seed gives the same data on every run, so a failing length can be reproduced.
  std::mt19937 rng(20261212);
  // The lengths cover all three remainders modulo 3, and thus no, one and two "=" signs. 57 bytes
  // make exactly 76 characters, the width at which coreutils wraps its lines by default.
  for (size_t sizet : {1u, 2u, 3u, 4u, 5u, 57u, 58u, 59u, 255u, 1000u, 4097u}) {
    std::string strData(sizet, 0);
    for (char& c : strData) c = (char)(rng() & 0xFF);
    std::string strPath = tmp / ("data" + std::to_string(sizet));
    testsupport::WriteFile(strPath, strData);
    std::string strStd, strUrl;
    // -w0 turns off wrapping and the final newline, so the output can be compared byte for byte.
    // ASSERT stops here if the tool fails, as there would be nothing to compare with.
    ASSERT_EQ(testsupport::RunCommand("base64 -w0 '" + strPath + "'", &strStd), 0);
    ASSERT_EQ(testsupport::RunCommand("basenc --base64url -w0 '" + strPath + "'", &strUrl), 0);
    EXPECT_EQ(ToBase64(strData, false), strStd) << sizet;
    EXPECT_EQ(ToBase64(strData, true), strUrl) << sizet;
    EOSSTS eossts;
    EXPECT_EQ(FromBase64(strStd, &eossts), strData) << sizet;
    EXPECT_EQ(FromBase64(strUrl, &eossts), strData) << sizet;
    // Exactly the decoded length is room enough.
    EXPECT_EQ(FromBase64(strStd, &eossts, (int)sizet), strData) << sizet;
  }
}

TEST(OsMemUtilBase64, DecoderTakesBothAlphabetsAndStopsAtPadding) {
  EOSSTS eossts;
  // "QQ" carries 010000 010000, whose first eight bits are 'A'; the four left over are dropped.
  // "Q===" has only six bits and yields no byte. In "QQ=*" the '*' comes after the padding and is
  // not judged, though the same character inside a group is refused in the next test.
  const struct {
    const char* szIn;
    std::string strOut;
  } acase[] = {
      {"+/8=", Bytes({0xFB, 0xFF})},
      {"-_8=", Bytes({0xFB, 0xFF})},
      {"+_-/", Bytes({0xFB, 0xFF, 0xBF})},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QQ=AQUJD", "A"},  // a third "=" ends it, whatever follows
      {"QQ=*", "A"},
      {"====", ""},
      {"Q===", ""},
      {"", ""},
  };
  for (const auto& c : acase) {
    EXPECT_EQ(FromBase64(c.szIn, &eossts), c.strOut) << c.szIn;
    // Needed beside the comparison above, because an expected "" would also match a failed call.
    EXPECT_EQ(eossts, OS_STS_SUCCESS) << c.szIn;
  }
}

TEST(OsMemUtilBase64, DecoderRefusesBadInput) {
  OsLogCapture log;
  // The space in "QUJD QUJD" is reported as a length of 9, so the length is checked before the
  // characters; "QUJDQU D" has eight characters and gets as far as the space, 32. "QU\xff" and "D"
  // are joined at run time because "\xffD" would be read as one escape. The string with \0 needs
  // its explicit length to keep the zero. "QUI=" holds two bytes, one too many for a destination
  // of 1.
  const struct {
    std::string strIn;
    int iDst;
    const char* szLog;
  } acase[] = {
      {"QUJ", 16, "a_iSrc is not a multiple of 3...3"},
      {"QUJDR", 16, "a_iSrc is not a multiple of 3...5"},
      {"QU*D", 16, "illegal character...Base64-42"},
      {"QUJD QUJD", 16, "a_iSrc is not a multiple of 3...9"},
      {"QUJDQU D", 16, "illegal character...Base64-32"},
      {std::string("QU\xff") + "D", 16, "illegal character...Base64-255"},
      {std::string("QU\0D", 4), 16, "illegal character...Base64-0"},
      {"QUJD", 2, "destination overflow...2 4"},
      {"QUI=", 1, "destination overflow...1 4"},
      {"QUJDQUJD", 5, "destination overflow...5 8"},
  };
  for (const auto& c : acase) {
    EOSSTS eossts;
    EXPECT_EQ(FromBase64(c.strIn, &eossts, c.iDst), "");
    EXPECT_EQ(eossts, OS_STS_FAIL) << c.strIn;
    EXPECT_TRUE(log.Has(c.szLog, "os_cosmem")) << c.szLog << "\n" << log.Text();
  }
  // A byte left incomplete by "=" needs no room: "QQ==" into one byte.
  EOSSTS eossts;
  EXPECT_EQ(FromBase64("QQ==", &eossts, 1), "A");
  EXPECT_EQ(eossts, OS_STS_SUCCESS);

  // Called directly because FromBase64 always supplies valid pointers and turns a size of 0 into
  // its default.
  unsigned char au8[4];
  int iCount = 0;
  EXPECT_EQ(COsMem::ConvertFromBase64(nullptr, 4, &iCount, "QUJD", 4), OS_STS_FAIL);
  EXPECT_EQ(COsMem::ConvertFromBase64(au8, 0, &iCount, "QUJD", 4), OS_STS_FAIL);
  EXPECT_EQ(COsMem::ConvertFromBase64(au8, 4, nullptr, "QUJD", 4), OS_STS_FAIL);
  EXPECT_EQ(COsMem::ConvertFromBase64(au8, 4, &iCount, nullptr, 4), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("bad argument...", "os_cosmem"));
}

// ---- Percent-encoding ------------------------------------------------------------------

TEST(OsMemUtilUri, EncodesAllButLettersAndDigits) {
  // 13 is the worst case for four source bytes: three characters each plus the terminator. The
  // encoder asks for that much whatever the text is, so 12 is refused below although this result
  // takes only nine.
  char sz[13];
  int iCount = -1;
  ASSERT_EQ(COsMem::ConvertToUri(sz, sizeof(sz), &iCount, "a b~", 4), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "a%20b%7E");
  EXPECT_EQ(iCount, 8);

  OsLogCapture log;
  // Filled with a known value to show that the refused call does not write to the start of the
  // buffer.
  memset(sz, 'Q', sizeof(sz));
  iCount = 5;
  EXPECT_EQ(COsMem::ConvertToUri(sz, 12, &iCount, "a b~", 4), OS_STS_NOMEMORY);
  EXPECT_EQ(iCount, 5);  // untouched
  EXPECT_EQ(sz[0], 'Q');
  EXPECT_TRUE(log.Has("destination is too small...12 4", "os_cosmem")) << log.Text();
  EXPECT_EQ(COsMem::ConvertToUri(nullptr, 12, nullptr, "a", 1), OS_STS_NOMEMORY);
  // The worst case of a huge source is not computed in 32 bits.
  EXPECT_EQ(COsMem::ConvertToUri(sz, 13, nullptr, "a", 0x40000000), OS_STS_NOMEMORY);

  // Every byte value, and back.
  std::string strAll;
  // The counter is an int because a char could not hold 256 and the loop would not end.
  for (int ii = 0; ii < 256; ii++) strAll.push_back((char)ii);
  std::vector<char> vch(3 * 256 + 1);
  ASSERT_EQ(COsMem::ConvertToUri(vch.data(), (int)vch.size(), &iCount, strAll.data(), 256), OS_STS_SUCCESS);
  std::string strUri(vch.data(), iCount);
  // The 26 + 26 letters and 10 digits stay single; the other 194 values take three characters
  // each, 62 + 582 = 644 in all.
  EXPECT_EQ(iCount, 62 + 3 * (256 - 62));
  // Each of these characters must be missing from the output in its plain form. '%' is the
  // exception, as it starts every escape; for it the test looks for its own escape "%25" instead.
  for (char c : std::string("-._~ +/%")) EXPECT_EQ(strUri.find(c == '%' ? "%25" : std::string(1, c)) != std::string::npos, c == '%') << c;
  // Decoding does not lengthen the text, so the encoded size is enough.
  std::vector<char> vchBack(strUri.size());
  ASSERT_EQ(COsMem::ConvertFromUri(vchBack.data(), (int)vchBack.size(), &iCount, strUri.data(), (int)strUri.size()),
            OS_STS_SUCCESS);
  EXPECT_EQ(std::string(vchBack.data(), iCount), strAll);
}

TEST(OsMemUtilUri, DecodesEscapesAndKeepsTheRest) {
  // An escape needs "%" and two hex digits in either case; anything else is copied as it stands.
  // In "%%41" the first "%" is followed by "%4", so it is kept, and the second one starts the
  // escape for 'A'. "+" does not become a space. "%00" yields a real zero byte, which is why
  // results are compared by count.
  const struct {
    std::string strIn;
    std::string strOut;
  } acase[] = {
      {"%41%4", "A%4"}, {"%zz", "%zz"}, {"a+b", "a+b"}, {"%7e%7E", "~~"}, {"%", "%"},
      {"%4", "%4"},     {"%%41", "%A"}, {"%g1", "%g1"}, {"%00x", Bytes({0, 'x'})}, {"", ""},
  };
  for (const auto& c : acase) {
    std::vector<char> vch(c.strIn.size() + 1, 'Q');
    int iCount = -1;
    ASSERT_EQ(COsMem::ConvertFromUri(vch.data(), (int)vch.size(), &iCount, c.strIn.data(), (int)c.strIn.size()),
              OS_STS_SUCCESS);
    EXPECT_EQ(std::string(vch.data(), iCount), c.strOut) << c.strIn;
  }
  OsLogCapture log;
  char sz[3];
  // The room is judged by the source length, not by the result: "%41%" would decode to two bytes,
  // yet three are refused. The next call fits, and shows that the count pointer may be null.
  EXPECT_EQ(COsMem::ConvertFromUri(sz, 3, nullptr, "%41%", 4), OS_STS_NOMEMORY);
  EXPECT_TRUE(log.Has("destination is too small...3 4", "os_cosmem"));
  EXPECT_EQ(COsMem::ConvertFromUri(sz, 3, nullptr, "%41", 3), OS_STS_SUCCESS);
  EXPECT_EQ(sz[0], 'A');
}

// ---- Checksums, search, swap -------------------------------------------------------------

TEST(OsMemUtilChecksum, InternetChecksumInHostOrder) {
  // Little-endian: 01 02 is the word 0x0201, a third byte adds 0x0003.
  EXPECT_EQ(COsMem::ChecksumInternet(Bytes({1, 2}).data(), 2), 0xFFFF & ~0x0201);
  // ~ works on int and gives a negative number, so the mask cuts it to 16 bits: 0x0204 becomes
  // 0xFDFB.
  EXPECT_EQ(COsMem::ChecksumInternet(Bytes({1, 2, 3}).data(), 3), 0xFFFF & ~0x0204);
  // Missing data gives 0, the same value as intact data summed with its checksum, so the result
  // alone does not tell the two apart.
  EXPECT_EQ(COsMem::ChecksumInternet(nullptr, 4), 0);
  EXPECT_EQ(COsMem::ChecksumInternet("ab", 0), 0);
  // The worked example of RFC 1071: stored as it comes back, the checksum
  // reads 22 0d in memory, and the data with it sums to zero.
  std::string str = Bytes({0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7});
  // As little-endian words: 0x0100 + 0x03F2 + 0xF5F4 + 0xF7F6 = 0x1F2DC. The carry folds in to
  // 0xF2DD, and the complement is 0x0D22, stored as 22 0d.
  int iSum = COsMem::ChecksumInternet(str.data(), (int)str.size());
  uint16_t u16 = (uint16_t)iSum;
  unsigned char au8[2];
  memcpy(au8, &u16, 2);
  EXPECT_EQ(au8[0], 0x22);
  EXPECT_EQ(au8[1], 0x0d);
  // The data has an even length, so the two bytes form a word of their own: 0xF2DD + 0x0D22 =
  // 0xFFFF, whose complement is 0.
  str.append((const char*)au8, 2);
  EXPECT_EQ(COsMem::ChecksumInternet(str.data(), (int)str.size()), 0);
  // Carries fold twice: many 0xFFFF words.
  std::string strOnes(2000, (char)0xFF);
  EXPECT_EQ(COsMem::ChecksumInternet(strOnes.data(), (int)strOnes.size()), 0);
}

TEST(OsMemUtilChecksum, RunningByteSum) {
  int iSum = 0;
  // Bytes count as unsigned, 255 + 1. The return value is folded to 16 bits, while the sum behind
  // the pointer stays unfolded and is the state for the next call.
  EXPECT_EQ(COsMem::Checksum32(Bytes({0xFF, 0x01}).data(), 2, &iSum), 256);
  EXPECT_EQ(iSum, 256);
  EXPECT_EQ(COsMem::Checksum32("", 0, &iSum), 256);  // length 0: the fold of the sum
  iSum = 0x1FFFF;
  EXPECT_EQ(COsMem::Checksum32(nullptr, 0, &iSum), 1);  // 1 + 0xFFFF, folded again
  // Shows that the fold treats the sum as signed: -1 shifted right stays -1, and -1 + 0xFFFF is
  // 65534. An unsigned fold would end at 65535.
  iSum = -1;
  EXPECT_EQ(COsMem::Checksum32(nullptr, 0, &iSum), 65534);
  // Carried across calls: two halves give the sum of the whole.
  std::string str(1000, 'z');
  // A start other than 0 proves that the earlier sum is included. The total, 7 + 122000 = 122007,
  // no longer fits 16 bits, so the checks below also show that the stored sum keeps its high part.
  int iWhole = 7, iHalves = 7;
  int iResult = COsMem::Checksum32(str.data(), str.size(), &iWhole);
  COsMem::Checksum32(str.data(), 500, &iHalves);
  EXPECT_EQ(COsMem::Checksum32(str.data() + 500, 500, &iHalves), iResult);
  EXPECT_EQ(iWhole, 7 + 1000 * 'z');
  EXPECT_EQ(iHalves, iWhole);
}

TEST(OsMemUtilFind, FindsTheFirstWholeOccurrenceInTheRange) {
  const char* sz = "abcabc";
  // The end is exclusive and the whole pattern must lie before it: "bc" at 4 is found with end 6
  // but not with end 5. The result is an index into the buffer, not relative to lStart. An empty
  // pattern, a negative start, and a start at or past the end all give -1.
  const struct {
    long lStart, lEnd;
    const char* szPattern;
    long lPattern;
    long lResult;
  } acase[] = {
      {0, 6, "bc", 2, 1},  {2, 6, "bc", 2, 4},  {2, 5, "bc", 2, -1}, {0, 6, "abc", 3, 0}, {1, 6, "abc", 3, 3},
      {0, 6, "c", 1, 2},   {3, 6, "abc", 3, 3}, {4, 6, "abc", 3, -1}, {0, 6, "x", 1, -1}, {0, 6, "bc", 0, -1},
      {-1, 6, "bc", 2, -1}, {6, 6, "c", 1, -1}, {5, 4, "c", 1, -1},  {0, 6, "cab", 3, 2}, {0, 3, "abca", 4, -1},
  };
  for (const auto& c : acase)
    EXPECT_EQ(COsMem::Find(sz, c.lStart, c.lEnd, c.szPattern, c.lPattern), c.lResult)
        << c.lStart << " " << c.lEnd << " " << c.szPattern;
  EXPECT_EQ(COsMem::Find(nullptr, 0, 6, "bc", 2), -1);
  EXPECT_EQ(COsMem::Find(sz, 0, 6, nullptr, 2), -1);
  // Binary data with zeros and a near miss before the match.
  std::string strData = Bytes({0, 1, 0, 1, 0, 0, 1, 2, 0});
  // The pattern 0 1 2 nearly matches at 0 and at 2, where its third byte differs, and first fits
  // at 5.
  EXPECT_EQ(COsMem::Find(strData.data(), 0, (long)strData.size(), Bytes({0, 1, 2}).data(), 3), 5);
}

TEST(OsMemUtilSwab, SwapsWholePairs) {
  char sz[] = "abcdefg";
  // The '0' characters show how far the swap writes: six bytes are replaced and the seventh stays.
  char szOut[8] = "0000000";
  COsMem::Swab(szOut, sz, 6);
  EXPECT_STREQ(szOut, "badcfe0");
  COsMem::Swab(sz, sz, 6);  // in place
  EXPECT_STREQ(sz, "badcfeg");
  // Five bytes hold two whole pairs, so "badc" turns back into "abcd" and the 'f' at index 4 stays
  // where it is.
  COsMem::Swab(sz, sz, 5);  // the odd last byte is left alone here
  EXPECT_STREQ(sz, "abcdfeg");
  // A length of zero or less does nothing.
  COsMem::Swab(sz, sz, 0);
  COsMem::Swab(sz, sz, -2);
  EXPECT_STREQ(sz, "abcdfeg");
}

// ---- Bit fields -----------------------------------------------------------------------------

class OsMemUtilBits : public ::testing::Test {
 protected:
  void SetUp() override { m_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1); }
  // GoogleTest also runs this after an ASSERT has ended the test body early, so the object is
  // freed on that path too.
  void TearDown() override { delete m_posmem; }
  COsMem* m_posmem = nullptr;
};

TEST_F(OsMemUtilBits, SetBitsBitwiseAndWholeBytes) {
  // Bit 0 is the highest bit of the first byte. Clearing three bits from 1 turns 11111111 into
  // 10001111, 0x8F, and bit 15 is the lowest bit of the second byte, 0x01.
  const struct {
    uint64_t u64Bit, u64Bits;
    bool blValue;
    unsigned char au8Start[2];
    unsigned char au8Out[2];
  } acase[] = {
      {4, 8, true, {0, 0}, {0x0F, 0xF0}},
      {8, 8, true, {0, 0}, {0x00, 0xFF}},
      {0, 16, false, {0xFF, 0xFF}, {0, 0}},
      {1, 3, false, {0xFF, 0xFF}, {0x8F, 0xFF}},
      {15, 1, true, {0, 0}, {0, 0x01}},
      {0, 1, true, {0, 0}, {0x80, 0}},
  };
  for (const auto& c : acase) {
    // The third byte lies outside the length of 2 passed on and must keep its value.
    unsigned char au8[3] = {c.au8Start[0], c.au8Start[1], 0x5A};
    ASSERT_EQ(m_posmem->SetBits(au8, 2, c.u64Bit, c.u64Bits, c.blValue), OS_STS_SUCCESS);
    EXPECT_EQ(au8[0], c.au8Out[0]) << c.u64Bit << " " << c.u64Bits;
    EXPECT_EQ(au8[1], c.au8Out[1]) << c.u64Bit << " " << c.u64Bits;
    EXPECT_EQ(au8[2], 0x5A);
  }
  OsLogCapture log;
  unsigned char au8[2] = {0, 0};
  // 9 + 8 = 17 bits, one more than two bytes hold.
  EXPECT_EQ(m_posmem->SetBits(au8, 2, 9, 8, true), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("OsMemCpyBits failed...", "os_cosmem"));
  EXPECT_EQ(m_posmem->SetBits(au8, 2, 0, 0, true), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->SetBits(nullptr, 2, 0, 1, true), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->SetBits(au8, 0, 0, 1, true), OS_STS_FAIL);
  // Values that would wrap a 64-bit sum are refused too.
  EXPECT_EQ(m_posmem->SetBits(au8, 2, UINT64_MAX - 2, 8, true), OS_STS_FAIL);
  // In 64 bits 16 + (UINT64_MAX - 8) wraps to 7, which would look like a small field well inside
  // the buffer.
  EXPECT_EQ(m_posmem->SetBits(au8, UINT64_MAX, 16, UINT64_MAX - 8, true), OS_STS_FAIL);
  EXPECT_EQ(au8[0], 0);
  EXPECT_EQ(au8[1], 0);
}

TEST_F(OsMemUtilBits, CpyBitsBitwiseAndWholeBytes) {
  unsigned char au8Src[1] = {0xA0};
  unsigned char au8Dst[2] = {0, 0};
  // The first three bits of 0xA0 are 101. They land on bits 6, 7 and 8: 1 and 0 close the first
  // byte as 0x02, and the last 1 opens the second as 0x80.
  ASSERT_EQ(m_posmem->CpyBits(au8Dst, 2, 6, au8Src, 1, 0, 3), OS_STS_SUCCESS);
  EXPECT_EQ(au8Dst[0], 0x02);
  EXPECT_EQ(au8Dst[1], 0x80);
  // Set bits in the destination are cleared where the source has none.
  unsigned char au8Ones[2] = {0xFF, 0xFF};
  ASSERT_EQ(m_posmem->CpyBits(au8Ones, 2, 6, au8Src, 1, 0, 3), OS_STS_SUCCESS);
  EXPECT_EQ(au8Ones[0], 0xFE);
  EXPECT_EQ(au8Ones[1], 0xFF);
  // A flag byte's bit into an eight-byte mask and back.
  unsigned char u8Flags = 0x10;
  unsigned char au8Mask[8] = {0};
  // 0x10 is bit 3 counted from the top. Bit 60 is bit 4 of byte 7, since 7 * 8 + 4 = 60, hence
  // 0x08.
  ASSERT_EQ(m_posmem->CpyBits(au8Mask, 8, 60, &u8Flags, 1, 3, 1), OS_STS_SUCCESS);
  EXPECT_EQ(au8Mask[7], 0x08);
  // Whole bytes.
  unsigned char au8Big[4] = {1, 2, 3, 4};
  unsigned char au8Out[4] = {0, 0, 0, 0};
  ASSERT_EQ(m_posmem->CpyBits(au8Out, 4, 16, au8Big, 4, 8, 16), OS_STS_SUCCESS);
  EXPECT_EQ(std::string((char*)au8Out, 4), Bytes({0, 0, 2, 3}));

  OsLogCapture log;
  // 17 + 16 = 33 exceeds the 32 bits of the destination; the next call breaks the same limit on
  // the source side.
  EXPECT_EQ(m_posmem->CpyBits(au8Out, 4, 17, au8Big, 4, 0, 16), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->CpyBits(au8Out, 4, 0, au8Big, 4, 17, 16), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->CpyBits(au8Out, 4, 0, au8Big, 4, 0, 0), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->CpyBits(nullptr, 4, 0, au8Big, 4, 0, 8), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->CpyBits(au8Out, 4, 0, au8Big, 0, 0, 8), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->CpyBits(au8Out, 4, UINT64_MAX, au8Big, 4, 0, 2), OS_STS_FAIL);
  // Still the result of the last good copy, so none of the refused calls wrote anything.
  EXPECT_EQ(std::string((char*)au8Out, 4), Bytes({0, 0, 2, 3}));
  char szExpect[128];
  // The pointers are printed with %p here as well, so the expected text matches the addresses of
  // this run. The order is destination, its size and start bit, the same three for the source,
  // then the bit count.
  snprintf(szExpect, sizeof(szExpect), "OsMemCpyBits failed...%p 4 17 %p 4 0 16", (void*)au8Out, (void*)au8Big);
  EXPECT_TRUE(log.Has(szExpect, "os_cosmem")) << szExpect << "\n" << log.Text();
}

TEST_F(OsMemUtilBits, DisplayBitsWritesRulersAndData) {
  OsLogCapture log;
  unsigned char au8[2] = {0xA5, 0x3C};
  ASSERT_EQ(m_posmem->DisplayBits(au8, 2, 0, 8, true), OS_STS_SUCCESS);
  EXPECT_TRUE(log.Has("dspbits>>> 01234567 \r\n", "os_cosmem")) << log.Text();
  EXPECT_TRUE(log.Has("dspbits>>> ~~~~~~~~ \r\n"));
  EXPECT_TRUE(log.Has("dspbits>>> 10100101 \r\n"));
  EXPECT_FALSE(log.Has("dspbits>>> 00000000"));  // no tens line under 10 bits

  ASSERT_EQ(m_posmem->DisplayBits(au8, 2, 0, 12, true), OS_STS_SUCCESS);
  // The tens digit of each column: 0 for columns 0 to 9, 1 for 10 and 11. The line below it holds
  // the units, and a space follows every full group of eight.
  EXPECT_TRUE(log.Has("dspbits>>> 00000000 0011\r\n")) << log.Text();
  EXPECT_TRUE(log.Has("dspbits>>> 01234567 8901\r\n"));
  EXPECT_TRUE(log.Has("dspbits>>> 10100101 0011\r\n"));

  // Count 0: from the position to the end; no ruler.
  ASSERT_EQ(m_posmem->DisplayBits(au8, 2, 4, 0, false), OS_STS_SUCCESS);
  // Starting at bit 4, the low half of 0xA5, 0101, is followed by 0x3C, 00111100. The groups of
  // eight are counted from the start position, not from byte boundaries.
  EXPECT_TRUE(log.Has("dspbits>>> 01010011 1100\r\n")) << log.Text();

  EXPECT_EQ(m_posmem->DisplayBits(au8, 2, 10, 7, false), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->DisplayBits(nullptr, 2, 0, 1, false), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("OsMemCpyBits failed...", "os_cosmem"));

  // A long field is cut at the line's size, with a hundreds line; "%" in
  // the data cannot occur, but the line is not a format either way.
  std::vector<unsigned char> vu8(200, 0xFF);
  ASSERT_EQ(m_posmem->DisplayBits(vu8.data(), vu8.size(), 0, 0, true), OS_STS_SUCCESS);
  std::string strText = log.Text();
  // Only the hundreds line can begin with 24 zeros: the tens line changes to 1 at column 10, and
  // the data is all ones.
  size_t sizetAt = strText.find("dspbits>>> 00000000 00000000 00000000");
  ASSERT_NE(sizetAt, std::string::npos);
  size_t sizetEnd = strText.find("\r\n", sizetAt);
  EXPECT_LE(sizetEnd - sizetAt, 1023u);
  // The lower bound shows that the line was cut near its limit and not dropped or ended early.
  EXPECT_GT(sizetEnd - sizetAt, 900u);

  // Without a log the lines are dropped quietly.
  ASSERT_EQ(m_posmem->DisplayBits(au8, 2, 0, 8, true), OS_STS_SUCCESS);
}

// Has a suite name of its own because GoogleTest does not allow TEST and TEST_F in one suite. No
// OsLogCapture exists in this test.
TEST(OsMemUtilBitsNoLog, DisplayBitsWithoutLog) {
  COsMem osmem(OS_MEMMETHOD_GLOBALALLOC, 1);
  unsigned char u8 = 0xA5;
  EXPECT_EQ(osmem.DisplayBits(&u8, 1, 0, 8, true), OS_STS_SUCCESS);
}

// ---- Scrambling -------------------------------------------------------------------------------

TEST(OsMemUtilHash, ScramblesAndRestores) {
  char sz[16] = "abc";
  // The filler makes the two zeros expected at 5 and 6 after scrambling provably written by
  // HashString.
  memset(sz + 3, 0x77, sizeof(sz) - 3);
  // Two zeros in a row mark the end of the text, so the caller has to set both.
  sz[3] = sz[4] = 0;
  COsMem::HashString(sz);
  // The layout is the key, the text XORed with it, and the key again. With key 1, 61 62 63 becomes
  // 60 63 62. The text moves up by one byte, so the buffer needs room beyond the original.
  EXPECT_EQ(std::string(sz, 7), Bytes({0x01, 0x60, 0x63, 0x62, 0x01, 0x00, 0x00}));
  COsMem::UnhashString(sz);
  EXPECT_EQ(std::string(sz, 6), Bytes({'a', 'b', 'c', 0, 0, 0}));

  // 0x01 in the text: the key is 0x02; a single zero inside belongs to it.
  char szKey[16] = {'x', 0x01, 0, 'y', 0, 0};
  COsMem::HashString(szKey);
  // The key must not occur in the text, or XOR would produce a zero there. With key 2 the inner
  // 0x01 becomes 0x03 and the inner zero becomes 0x02.
  EXPECT_EQ(std::string(szKey, 8), Bytes({0x02, 'x' ^ 2, 0x03, 0x02, 'y' ^ 2, 0x02, 0, 0}));
  COsMem::UnhashString(szKey);
  EXPECT_EQ(std::string(szKey, 7), Bytes({'x', 0x01, 0, 'y', 0, 0, 0}));

  // Longer than 52: only one zero follows the closing key.
  std::vector<char> vch(80, 0x55);
  std::string strText(60, 'q');
  memcpy(vch.data(), strText.data(), 60);
  vch[60] = vch[61] = 0;
  COsMem::HashString(vch.data());
  // Index 0 holds the key and 1 to 60 the text, so the closing key is at 61. The filler at 63 must
  // survive.
  EXPECT_EQ(vch[61], 1);
  EXPECT_EQ(vch[62], 0);
  EXPECT_EQ(vch[63], 0x55);
  EXPECT_EQ(memchr(vch.data(), 0, 62), nullptr);  // no zero before its end
  COsMem::UnhashString(vch.data());
  EXPECT_EQ(std::string(vch.data()), strText);

  // Empty text, null pointer.
  char szEmpty[4] = {0, 0, 9, 9};
  COsMem::HashString(szEmpty);
  // Even an empty text takes four bytes: the key twice, then two zeros, which replace the 9s.
  EXPECT_EQ(std::string(szEmpty, 4), Bytes({1, 1, 0, 0}));
  COsMem::UnhashString(szEmpty);
  EXPECT_EQ(szEmpty[0], 0);
  // Has no result to check; the test passes if both calls return.
  COsMem::HashString(nullptr);
  COsMem::UnhashString(nullptr);
}
