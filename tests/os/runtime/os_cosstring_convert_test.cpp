// Conversions: hexadecimal readers, number writers, pointers, GUIDs,
// versions and the SHA-256 digest (judged by sha256sum).
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "os_cosstring.h"
#include "testsupport.h"

// The readers skip an optional 0x or 0X and stop at the first character that is no hex digit. A
// number too long for the result keeps its low bits: "123456789" needs 36 bits, so the 32-bit
// reader gives 0x23456789. Empty text and "zz" give 0, so a result of 0 does not show whether any
// digit was read.
TEST(OsStringConvert, HexReaders) {
  struct Case {
    const char* szText;
    uint32_t u32Value;
  } acase[] = {
      {"0x1F", 31}, {"1f", 31}, {"1fz9", 31}, {"0x", 0}, {"", 0}, {"0X10", 16}, {"123456789", 0x23456789},
      {"zz", 0},    {"FfFf", 0xFFFF},
  };
  for (const Case& c : acase) EXPECT_EQ(COsString::StrToFastHex(c.szText), c.u32Value) << c.szText;
  EXPECT_EQ(COsString::StrToFastHex64("123456789"), 0x123456789ull);
  // Seventeen digits are one more than 64 bits hold, so the leading 1 is shifted out and the last
  // sixteen remain.
  EXPECT_EQ(COsString::StrToFastHex64("0x11223344556677889"), 0x1223344556677889ull);
  EXPECT_EQ(COsString::StrToFastHexIntPtr("0xdeadBEEF"), (uintptr_t)0xdeadbeef);
  EXPECT_EQ(COsString::StrToHex("ABCDEF", 2), 0xABu);
  // The count covers digits after the prefix: were "0x" counted, a count of 2 would read no digit
  // and give 0.
  EXPECT_EQ(COsString::StrToHex("0xABCDEF", 2), 0xABu);
  EXPECT_EQ(COsString::StrToHex("AB", 0), 0u);
  // A negative count reads to the end of the text, while a count of 0 reads nothing.
  EXPECT_EQ(COsString::StrToHex("ABCDEF", -1), 0xABCDEFu);
  EXPECT_EQ(COsString::StrToHexIntPtr("0x123", 2), (uintptr_t)0x12);
  // The table holds a digit's value, or 255 for a character that is no hex digit. The cast keeps
  // the index from going negative where char is signed.
  EXPECT_EQ(COsString::s_szHex[(unsigned char)'g'], 255);
  EXPECT_EQ(COsString::s_szHex[(unsigned char)'c'], 12);
}

TEST(OsStringConvert, NumberWriters) {
  char sz[32];
  EXPECT_STREQ(COsString::SStrFromNum(-5, sz, sizeof(sz), 10), "-5");
  // Base 10 is signed, but base 16 writes the 32-bit two's complement pattern without a sign, so
  // -5 becomes 0xFFFFFFFB in lower case.
  EXPECT_STREQ(COsString::SStrFromNum(-5, sz, sizeof(sz), 16), "fffffffb");
  EXPECT_STREQ(COsString::SMbsFromNum(255, sz, sizeof(sz), 16), "ff");
  // A base other than 10 or 16 puts "@@@" in the buffer. That differs from a null buffer or a size
  // of 0, where nothing can be written and the result is null.
  EXPECT_STREQ(COsString::SStrFromNum(10, sz, sizeof(sz), 8), "@@@");
  EXPECT_STREQ(COsString::SStrFromNum64(-1234567890123ll, sz, sizeof(sz), 10), "-1234567890123");
  EXPECT_STREQ(COsString::SStrFromNum64(0x123456789abll, sz, sizeof(sz), 16), "123456789ab");
  EXPECT_STREQ(COsString::SStrFromNum64(1, sz, sizeof(sz), 2), "@@@");
  EXPECT_EQ(COsString::SStrFromNum(1, nullptr, 32, 10), nullptr);
  EXPECT_EQ(COsString::SStrFromNum64(1, sz, 0, 10), nullptr);
  // A buffer too small for the number is cut, never overrun.
  char szSmall[4];
  EXPECT_STREQ(COsString::SStrFromNum(123456, szSmall, sizeof(szSmall), 10), "123");
  // The old content quoted by the refusal need not be terminated.
  char szJunk[4] = {'x', 'y', 'z', 'w'};
  EXPECT_STREQ(COsString::SStrFromNum(1, szJunk, sizeof(szJunk), 7), "@@@");
}

// Decimal texts are those of "%d" and "%lld", cut as snprintf cuts them
// in every buffer size from 1 byte to more than the longest needs.
TEST(OsStringConvert, DecimalTextsMatchPrintfInEveryBufferSize) {
  // The values sit where a digit loop tends to break: zero, the step from one digit to two, and
  // the type limits. INT_MIN and LLONG_MIN have no positive counterpart in their own type, so a
  // writer cannot simply negate them first.
  const int64_t ai64[] = {0, 7, -7, 9, 10, -10, 99999, 1000000000, INT_MAX, INT_MIN, INT_MIN + 1,
                          (int64_t)INT_MAX + 1, LLONG_MAX, LLONG_MIN, -1234567890123ll};
  for (int64_t i64 : ai64) {
    // The longest text, "-9223372036854775808", has 20 characters and needs 21 bytes, so sizes up
    // to 24 cover both cut and complete results. Size 1 has room for the terminator only.
    for (size_t sizet = 1; sizet <= 24; sizet++) {
      char szExpect[32], sz[32];
      // The fill makes a write past the given size visible: sz[sizet] must still be 'x'. The array
      // has 32 bytes, so that index is valid even at size 24.
      memset(sz, 'x', sizeof sz);
      // Only values that survive the round trip through int go to the int writer. INT_MAX + 1
      // comes back as another number and is tried with the 64-bit writer alone.
      if ((int64_t)(int)i64 == i64) {
        snprintf(szExpect, sizet, "%d", (int)i64);
        ASSERT_STREQ(COsString::SStrFromNum((int)i64, sz, sizet, 10), szExpect) << i64 << " in " << sizet;
        ASSERT_EQ(sz[sizet], 'x') << i64 << " in " << sizet;
      }
      memset(sz, 'x', sizeof sz);
      snprintf(szExpect, sizet, "%lld", (long long)i64);
      ASSERT_STREQ(COsString::SStrFromNum64(i64, sz, sizet, 10), szExpect) << i64 << " in " << sizet;
      ASSERT_EQ(sz[sizet], 'x') << i64 << " in " << sizet;
    }
  }
}

// The text is zero-padded to 16 lower-case digits without a prefix, so it takes 17 bytes with its
// terminator. The result is the number of characters written, or 0 when refused.
TEST(OsStringConvert, PointerText) {
  char sz[17];
  EXPECT_EQ(COsString::PtrToStr(sz, 17, (void*)0x1234), 16);
  EXPECT_STREQ(sz, "0000000000001234");
  EXPECT_EQ(COsString::PtrToStr(sz, 16, (void*)0x1234), 0);
  // A refusal empties the buffer, so the digits from the call before do not remain as if they were
  // the new answer.
  EXPECT_STREQ(sz, "");
  EXPECT_EQ(COsString::PtrToStr(nullptr, 17, (void*)0x1234), 0);
  char szBig[32];
  EXPECT_EQ(COsString::PtrToStr(szBig, 32, (void*)0xABCDEF0123456789ull), 16);
  EXPECT_STREQ(szBig, "abcdef0123456789");
}

// Empty text passes because it holds no character that is not a digit, and a sign fails. A caller
// that needs at least one digit has to check for empty text itself.
TEST(OsStringConvert, IsNum) {
  EXPECT_TRUE(COsString::IsNum(""));
  EXPECT_TRUE(COsString::IsNum("0123"));
  EXPECT_FALSE(COsString::IsNum("12a"));
  EXPECT_FALSE(COsString::IsNum("-1"));
  EXPECT_FALSE(COsString::IsNum(nullptr));
}

// Text without a leading number, empty text and null all succeed with 0, as long as 0 is in range,
// so true does not mean that digits were found. False means the number lies outside the given
// limits: "-1" is refused for 0 to UINT_MAX instead of wrapping to 4294967295.
TEST(OsStringConvert, StrToNumInRangeReadsAsAtoiAndRefusesWhatOverflows) {
  const struct {
    const char* szText;
    long long llMin, llMax;
    bool blInRange;
    long long llValue;
  } acase[] = {
      {"42", INT_MIN, INT_MAX, true, 42},
      {"  -17xyz", INT_MIN, INT_MAX, true, -17},
      {"+8", INT_MIN, INT_MAX, true, 8},
      {"abc", INT_MIN, INT_MAX, true, 0},
      {"", INT_MIN, INT_MAX, true, 0},
      {nullptr, INT_MIN, INT_MAX, true, 0},
      {"2147483647", INT_MIN, INT_MAX, true, INT_MAX},
      {"-2147483648", INT_MIN, INT_MAX, true, INT_MIN},
      {"2147483648", INT_MIN, INT_MAX, false, 0},
      {"-2147483649", INT_MIN, INT_MAX, false, 0},
      {"99999999999999999999999", INT_MIN, INT_MAX, false, 0},
      {"-99999999999999999999999", INT_MIN, INT_MAX, false, 0},
      {"9223372036854775807", LLONG_MIN, LLONG_MAX, true, LLONG_MAX},
      {"-9223372036854775808", LLONG_MIN, LLONG_MAX, true, LLONG_MIN},
      {"9223372036854775808", LLONG_MIN, LLONG_MAX, false, 0},
      {"-1", 0, UINT_MAX, false, 0},
      {"4294967295", 0, UINT_MAX, true, 4294967295LL},
      {"4294967296", 0, UINT_MAX, false, 0},
  };
  for (const auto& c : acase) {
    // The start value differs from every expected one, which proves that the output is written on
    // refusal too, where it becomes 0.
    long long ll = 12345;
    // Null is replaced by a word in the message because streaming a null char pointer is
    // undefined.
    EXPECT_EQ(COsString::StrToNumInRange(c.szText, c.llMin, c.llMax, &ll), c.blInRange) << (c.szText ? c.szText : "null");
    EXPECT_EQ(ll, c.llValue) << (c.szText ? c.szText : "null");
  }
}

TEST(OsStringConvert, GuidRoundTrip) {
  GUID guid;
  ASSERT_TRUE(COsString::StrToGuid(&guid, "00112233-4455-6677-8899-AABBCCDDEEFF", false));
  EXPECT_EQ(guid.Data1, 0x00112233ul);
  EXPECT_EQ(guid.Data2, 0x4455);
  EXPECT_EQ(guid.Data3, 0x6677);
  // The first three groups of the text are numbers and are compared as such, so the check does not
  // depend on byte order. The last two groups fill Data4 byte by byte from left to right.
  const unsigned char auch[8] = {0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  EXPECT_EQ(memcmp(guid.Data4, auch, 8), 0);
  GUID guidLower;
  ASSERT_TRUE(COsString::StrToGuid(&guidLower, "00112233-4455-6677-8899-aabbccddeeff", false));
  EXPECT_EQ(memcmp(&guid, &guidLower, sizeof(GUID)), 0);

  char sz[39];
  // The braced form has 38 characters and needs 39 bytes; without braces it is 36 and 37. One byte
  // less is refused, as the terminator must fit.
  EXPECT_FALSE(COsString::StrFromGuid(sz, 38, &guid, true));
  EXPECT_TRUE(COsString::StrFromGuid(sz, 39, &guid, true));
  EXPECT_STREQ(sz, "{00112233-4455-6677-8899-aabbccddeeff}");
  EXPECT_TRUE(COsString::StrFromGuid(sz, 37, &guid, false));
  EXPECT_STREQ(sz, "00112233-4455-6677-8899-aabbccddeeff");
  GUID guidBraced;
  ASSERT_TRUE(COsString::StrToGuid(&guidBraced, "{00112233-4455-6677-8899-AABBCCDDEEFF}", true));
  EXPECT_EQ(memcmp(&guid, &guidBraced, sizeof(GUID)), 0);
  EXPECT_FALSE(COsString::StrFromGuid(nullptr, 39, &guid, true));
  EXPECT_FALSE(COsString::StrFromGuid(sz, 39, nullptr, true));
}

TEST(OsStringConvert, GuidRejectsBadShapes) {
  GUID guid;
  // The non-zero fill makes the clearing visible. After a failed parse the GUID is all zeros, not
  // a mix of old bytes and the groups read before the bad digit.
  memset(&guid, 0x55, sizeof(guid));
  EXPECT_FALSE(COsString::StrToGuid(&guid, "001g2233-4455-6677-8899-aabbccddeeff", false));
  GUID guidZero;
  memset(&guidZero, 0, sizeof(guidZero));
  EXPECT_EQ(memcmp(&guid, &guidZero, sizeof(GUID)), 0);  // cleared first
  // The flag states which form is required, not which is allowed: braces are refused when it is
  // false, and their absence is refused when it is true.
  EXPECT_FALSE(COsString::StrToGuid(&guid, "{00112233-4455-6677-8899-aabbccddeeff}", false));
  EXPECT_FALSE(COsString::StrToGuid(&guid, "00112233-4455-6677-8899-aabbccddeeff", true));
  // Here the length is right but a separator is wrong; in the next case 36 good characters are
  // followed by one too many.
  EXPECT_FALSE(COsString::StrToGuid(&guid, "00112233x4455-6677-8899-aabbccddeeff", false));
  EXPECT_FALSE(COsString::StrToGuid(&guid, "00112233-4455-6677-8899-aabbccddeeff0", false));
  EXPECT_FALSE(COsString::StrToGuid(&guid, "", false));
  EXPECT_FALSE(COsString::StrToGuid(nullptr, "x", false));
  EXPECT_FALSE(COsString::StrToGuid(&guid, nullptr, false));
}

// A new GUID is a random (version 4, RFC 4122 variant) UUID in the lower-case
// text form the callers store; python3's uuid module judges the form.
TEST(OsStringConvert, CreateGuidIsARandomVersion4Uuid) {
  constexpr int kCount = 64;
  std::set<std::string> setText;
  // With -c, sys.argv[0] is "-c" itself, so the texts start at index 1 and the printed count
  // leaves one out. Comparing str(u) with the input matters because the module also parses
  // upper-case and braced forms, but prints only the lower-case hyphenated one.
  std::vector<std::string> vstrArgs{"python3", "-c",
                                    "import sys, uuid\n"
                                    "for t in sys.argv[1:]:\n"
                                    "    u = uuid.UUID(t)\n"
                                    "    assert str(u) == t and u.version == 4 and u.variant == uuid.RFC_4122, t\n"
                                    "print(len(sys.argv) - 1)\n"};
  unsigned char auchOr[16] = {0}, auchAnd[16];
  memset(auchAnd, 0xFF, sizeof(auchAnd));
  for (int i = 0; i < kCount; i++) {
    char sz[64];
    GUID guid;
    ASSERT_TRUE(COsString::StrCreateGuid(sz, sizeof(sz), &guid, false));
    ASSERT_EQ(strlen(sz), 36u) << sz;
    // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23. The extra test of
    // sz[ii] is needed because strchr also finds the terminator of its own text, so a zero byte
    // would pass as a digit.
    for (int ii = 0; ii < 36; ii++) {
      if (ii == 8 || ii == 13 || ii == 18 || ii == 23)
        EXPECT_EQ(sz[ii], '-') << sz;
      else
        EXPECT_TRUE(strchr("0123456789abcdef", sz[ii]) && sz[ii]) << sz;
    }
    EXPECT_EQ(sz[14], '4') << sz;
    // The variant sets the top two bits of this digit to 10 and leaves two free, which allows 8,
    // 9, a and b only.
    EXPECT_TRUE(strchr("89ab", sz[19])) << sz;
    // The GUID holds the same value as the text.
    char szBack[40];
    ASSERT_TRUE(COsString::StrFromGuid(szBack, sizeof(szBack), &guid, false));
    EXPECT_STREQ(szBack, sz);
    setText.insert(sz);
    vstrArgs.push_back(sz);
    // Which bits of the 16 bytes (in the text's order) were ever 1, and ever 0.
    const unsigned char auch[16] = {(unsigned char)(guid.Data1 >> 24), (unsigned char)(guid.Data1 >> 16),
                                    (unsigned char)(guid.Data1 >> 8),  (unsigned char)guid.Data1,
                                    (unsigned char)(guid.Data2 >> 8),  (unsigned char)guid.Data2,
                                    (unsigned char)(guid.Data3 >> 8),  (unsigned char)guid.Data3,
                                    guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                                    guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]};
    for (int ii = 0; ii < 16; ii++) {
      auchOr[ii] |= auch[ii];
      auchAnd[ii] &= auch[ii];
    }
  }
  // The set drops duplicates, so its size reaches the count only if all the texts differ.
  EXPECT_EQ(setText.size(), (size_t)kCount);
  // Every bit but the 6 of version and variant takes both values (a fixed
  // one by chance: 2^-63 a bit).
  for (int i = 0; i < 16; i++) {
    // The version takes the high four bits of byte 6 and the variant the top two of byte 8.
    // Setting these bits in the OR result and masking them out of the AND result exempts them from
    // both checks.
    const unsigned char uchFixed = i == 6 ? 0xF0 : i == 8 ? 0xC0 : 0;
    EXPECT_EQ(auchOr[i] | uchFixed, 0xFF) << i;
    EXPECT_EQ(auchAnd[i] & (unsigned char)~uchFixed, 0) << i;
  }
  std::string strOut;
  EXPECT_EQ(testsupport::RunArgv(vstrArgs, &strOut), 0) << strOut;
  // The exit status shows that no assertion failed; the printed count shows that the script really
  // saw all 64 texts.
  EXPECT_EQ(strOut, std::to_string(kCount) + "\n");
}

// Braces, a null buffer or GUID, and a buffer too small.
TEST(OsStringConvert, CreateGuidBracesAndBuffers) {
  char szBraced[64];
  GUID guidBraced;
  ASSERT_TRUE(COsString::StrCreateGuid(szBraced, sizeof(szBraced), &guidBraced, true));
  EXPECT_EQ(strlen(szBraced), 38u);
  EXPECT_EQ(szBraced[0], '{');
  EXPECT_EQ(szBraced[37], '}');
  GUID guidCheck;
  EXPECT_TRUE(COsString::StrToGuid(&guidCheck, szBraced, true));
  EXPECT_EQ(memcmp(&guidCheck, &guidBraced, sizeof(GUID)), 0);
  // Buffer and GUID may be left out; a small buffer is refused untouched.
  EXPECT_TRUE(COsString::StrCreateGuid(nullptr, 0, nullptr, false));
  char szSmall[8] = "keep";
  // The result is true although no text was written, so it reports that a GUID was made, not that
  // the buffer holds it. Callers must provide 37 bytes, or 39 with braces.
  EXPECT_TRUE(COsString::StrCreateGuid(szSmall, sizeof(szSmall), nullptr, false));
  EXPECT_STREQ(szSmall, "keep");
  char szExact[37];
  EXPECT_TRUE(COsString::StrCreateGuid(szExact, sizeof(szExact), nullptr, false));
  EXPECT_EQ(strlen(szExact), 36u);
}

// Eight digits without dots are read as four two-digit fields, otherwise dots separate the fields.
// Missing and empty fields are 0, so "1..3" gives 1, 0, 3, 0, and a field too large for int stops
// at 2147483647.
TEST(OsStringConvert, VersionToFields) {
  struct Case {
    const char* szText;
    EOSSTS eossts;
    int ai[4];
  } acase[] = {
      {"01020304", OS_STS_SUCCESS, {1, 2, 3, 4}},  {"12345678", OS_STS_SUCCESS, {12, 34, 56, 78}},
      {"1.2.3", OS_STS_SUCCESS, {1, 2, 3, 0}},     {"1.2.3.4.5", OS_STS_BADARG, {0, 0, 0, 0}},
      {"1.2a", OS_STS_BADARG, {0, 0, 0, 0}},       {"", OS_STS_SUCCESS, {0, 0, 0, 0}},
      {"1..3", OS_STS_SUCCESS, {1, 0, 3, 0}},      {".5", OS_STS_SUCCESS, {0, 5, 0, 0}},
      {"v1.2", OS_STS_BADARG, {0, 0, 0, 0}},       {"15.11.0.20", OS_STS_SUCCESS, {15, 11, 0, 20}},
      {"99999999999.1", OS_STS_SUCCESS, {2147483647, 1, 0, 0}},
  };
  for (const Case& c : acase) {
    // The nines show that all four outputs are written even on a bad argument: "1.2a" yields four
    // zeros, not the 1 that was readable.
    int ai[4] = {9, 9, 9, 9};
    EXPECT_EQ(COsString::StrConvertVersionToFields(c.szText, &ai[0], &ai[1], &ai[2], &ai[3]), c.eossts) << c.szText;
    for (int ii = 0; ii < 4; ii++) EXPECT_EQ(ai[ii], c.ai[ii]) << c.szText << " field " << ii;
  }
  int ai[4];
  // A null text or output pointer has its own status, apart from OS_STS_BADARG for text that is no
  // version.
  EXPECT_EQ(COsString::StrConvertVersionToFields(nullptr, &ai[0], &ai[1], &ai[2], &ai[3]), OS_STS_FAIL);
  EXPECT_EQ(COsString::StrConvertVersionToFields("1.2", &ai[0], nullptr, &ai[2], &ai[3]), OS_STS_FAIL);
}

TEST(OsStringConvert, VersionFromFieldsAndConvert) {
  char sz[32];
  // The dotted form drops zero fields at the end only: 1, 2, 0, 0 becomes "1.2", but 1, 0, 0, 5
  // keeps its zeros, since the 5 would otherwise move to another field.
  EXPECT_EQ(COsString::StrConvertVersionFromFields(sz, sizeof(sz), true, 1, 2, 0, 0), 3);
  EXPECT_STREQ(sz, "1.2");
  COsString::StrConvertVersionFromFields(sz, sizeof(sz), true, 1, 0, 0, 5);
  EXPECT_STREQ(sz, "1.0.0.5");
  COsString::StrConvertVersionFromFields(sz, sizeof(sz), true, 1, 2, 3, 0);
  EXPECT_STREQ(sz, "1.2.3");
  EXPECT_EQ(COsString::StrConvertVersionFromFields(sz, sizeof(sz), false, 1, 2, 3, 4), 8);
  EXPECT_STREQ(sz, "01020304");
  // Two digits for each of four fields make 8 characters, so a size of 8 has no room for the
  // terminator.
  EXPECT_EQ(COsString::StrConvertVersionFromFields(sz, 8, false, 1, 2, 3, 4), -1);

  // Text that is no version becomes eight zeros in the digit form but is passed through unchanged
  // in the dotted form.
  COsString::StrConvertVersion(sz, sizeof(sz), false, "v1.2");
  EXPECT_STREQ(sz, "00000000");
  COsString::StrConvertVersion(sz, sizeof(sz), true, "v1.2");
  EXPECT_STREQ(sz, "v1.2");
  COsString::StrConvertVersion(sz, sizeof(sz), true, "01020304");
  EXPECT_STREQ(sz, "1.2.3.4");
  COsString::StrConvertVersion(sz, sizeof(sz), false, "15.11");
  EXPECT_STREQ(sz, "15110000");
}

namespace {

// The digest is the first 64 characters of the tool's output, before the file name, raised to
// upper case to match EncryptSHA256. The check is an EXPECT because gtest's ASSERT macros return
// without a value and cannot be used in a function that returns one.
std::string ToolDigest(const testsupport::TempDir& a_tmp, const std::string& a_strData) {
  std::string strPath = a_tmp / "data.bin";
  testsupport::WriteFile(strPath, a_strData);
  std::string strOut;
  EXPECT_EQ(testsupport::RunCommand("sha256sum '" + strPath + "'", &strOut), 0);
  std::string strHex = strOut.substr(0, 64);
  for (char& c : strHex) c = (char)toupper((unsigned char)c);
  return strHex;
}

}  // namespace

TEST(OsStringConvert, Sha256MatchesTool) {
  testsupport::TempDir tmp;
  std::string strMillion(1000, 'a');
  std::string strBinary;
  // Since 7 is odd, the first 256 steps give every byte value once. The zero bytes among them
  // prove that the length argument, not a terminator, ends the input.
  for (int ii = 0; ii < 300; ii++) strBinary.push_back((char)(ii * 7));
  // Padding adds one marker byte and an 8-byte length to 64-byte blocks: 55 + 1 + 8 is exactly 64,
  // while 56 spills over.
  const std::string astrInput[] = {
      "",
      "abc",
      std::string(55, 'x'),  // padding fits the block
      std::string(56, 'x'),  // padding needs a second block
      std::string(64, 'y'),
      "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
      strMillion,
      strBinary,
  };
  for (const std::string& strInput : astrInput) {
    char sz[65];
    ASSERT_EQ(COsString::EncryptSHA256(sz, sizeof(sz), strInput.data(), strInput.size()), OS_STS_SUCCESS);
    EXPECT_EQ(std::string(sz), ToolDigest(tmp, strInput)) << "length " << strInput.size();
  }
  char szEmpty[65];
  // Null data is accepted only together with length 0; with length 3 it is refused in the next
  // test.
  ASSERT_EQ(COsString::EncryptSHA256(szEmpty, sizeof(szEmpty), nullptr, 0), OS_STS_SUCCESS);
  EXPECT_STREQ(szEmpty, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
}

TEST(OsStringConvert, Sha256RefusesSmallBuffer) {
  char sz[65];
  memset(sz, 'k', sizeof(sz));
  EXPECT_EQ(COsString::EncryptSHA256(sz, 64, "abc", 3), OS_STS_NOMEMORY);
  for (char c : sz) EXPECT_EQ(c, 'k');
  EXPECT_EQ(COsString::EncryptSHA256(nullptr, 65, "abc", 3), OS_STS_NOMEMORY);
  EXPECT_EQ(COsString::EncryptSHA256(sz, 65, nullptr, 3), OS_STS_NOMEMORY);
}

TEST(OsStringConvert, EncryptDecryptNotAvailable) {
  // The odd address and the 7 are markers for comparison: a refused call must leave its outputs as
  // they were.
  unsigned char* puch = (unsigned char*)0x1;
  unsigned long ul = 7;
  EXPECT_EQ(COsString::Encrypt(&puch, &ul, "a", "b", 0), OS_STS_FAIL);
  EXPECT_EQ(puch, (unsigned char*)0x1);
  EXPECT_EQ(ul, 7u);
  char* sz = nullptr;
  EXPECT_EQ(COsString::Decrypt(&sz, &ul, puch, 0, "a", 0), OS_STS_FAIL);
  EXPECT_EQ(sz, nullptr);
}

// ---- Log lines --------------------------------------------------------------------------

#include "os_oslogcapture.h"

TEST(OsStringConvertLog, RefusalsAndDebugTraces) {
  OsLogCapture log(1);
  char sz[32] = "old";
  // This call has to come first, because its log line quotes the buffer's "old" and the refusal
  // then replaces that text with "@@@".
  COsString::SStrFromNum(1, sz, sizeof(sz), 8);
  COsString::SStrFromNum64(1, nullptr, 4, 10);
  COsString::PtrToStr(sz, 16, sz);
  GUID guid;
  COsString::StrToGuid(&guid, "001g2233-4455-6677-8899-aabbccddeeff", false);
  COsString::StrToGuid(&guid, "{00112233-4455-6677-8899-aabbccddeeff}", false);
  COsString::StrToGuid(&guid, "00112233-4455-6677-8899-aabbccddeeff", true);
  int ai[4];
  COsString::StrConvertVersionToFields("1.2a", &ai[0], &ai[1], &ai[2], &ai[3]);
  COsString::StrConvertVersionToFields("1.2.3.4.5", &ai[0], &ai[1], &ai[2], &ai[3]);
  COsString::StrConvertVersion(sz, sizeof(sz), false, "v1.2");
  COsString::EncryptSHA256(sz, 64, "", 0);
  COsString::Encrypt(nullptr, nullptr, nullptr, nullptr, 0);
  const char* aszExpect[] = {
      "SStrFromNum failed (must be 10 or 16)...<old>",
      "SStrFromNum64 failed...(nil) 4",
      "a_lValueSizeInBytes too small...",
      "invalid guid at 3...<001g2233-4455-6677-8899-aabbccddeeff>",
      "invalid guid, not 36 characters...<{00112233",
      "invalid guid, not 38 characters...<00112233",
      "Non-numeric version...<1.2a>",
      "More than 4 version fields...<1.2.3.4.5>",
      "version not supported, use v0...<v1.2>",
      "Bad argument...",
      "Not implemented...",
  };
  for (const char* szExpect : aszExpect) EXPECT_TRUE(log.Has(szExpect, "os_cosstring")) << szExpect << "\n" << log.Text();
}

TEST(OsStringConvertLog, GuidTracesOnlyWhileDebugging) {
  // The same kind of refusal is traced in the test above, where the capture is made with 1. With 0
  // a bad GUID must leave no trace.
  OsLogCapture log(0);
  GUID guid;
  COsString::StrToGuid(&guid, "bad", false);
  EXPECT_FALSE(log.Has("invalid guid"));
}
