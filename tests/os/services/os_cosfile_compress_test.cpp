// Tests of the "QVMCMP01" compressed stream: run-length coding, the block
// sort and its inverse, whole streams, and corrupt or lying streams.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os_cosfile_impl.h"
#include "os_cosmem.h"
#include "os_osenv.h"

namespace {

// Calls the static functions of COsFileImpl from the inside out: PackBits and UnpackBits, then
// BWTTransform and BWTUntransform, then CompressChunk and Decompress, which write and read whole
// streams. A written stream is a 24-byte header followed by blocks of at most 65536 input bytes,
// each with a 16-byte header holding method, primary index, length and packed length; the tests
// read these fields by offset. The fixture keeps the sort arrays, which carry over from call to
// call within a test. Results are held against hand-written tokens, a plain rotation sort, pinned
// hashes and the input after a round trip.
OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

typedef std::vector<unsigned char> Bytes;

Bytes B(const std::string& a_str) { return Bytes(a_str.begin(), a_str.end()); }

class CompressTest : public ::testing::Test {
 protected:
  void TearDown() override {
    OSMEMFREE(m_puSort);
    OSMEMFREE(m_puInit);
  }
  Bytes Compress(const Bytes& a_in, EOSFILECOMPRESSION a_method) {
    // Room for the largest stream: 40 bytes for the stream header and first block header, the
    // input, a control byte per 127 literals, and 17 per block. Those 17 cover a block header and
    // one spare control byte, since each block rounds its own count up. For 65537 bytes this gives
    // 40 + 65537 + 517 + 34 = 66128.
    Bytes out(40 + a_in.size() + (a_in.size() + 126) / 127 + 17 * (a_in.size() / 65536 + 1));
    Bytes scratch(0x110000);
    unsigned int uLen = (unsigned)out.size();
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which does not
    // compile in a method that has to return one.
    EXPECT_EQ(OS_STS_SUCCESS, COsFileImpl::CompressChunk(out.data(), &uLen, a_in.data(), (unsigned)a_in.size(),
                                                         a_method, scratch.data(), &m_uCached, &m_puSort,
                                                         &m_puInit, nullptr, nullptr, nullptr));
    out.resize(uLen);
    return out;
  }
  EOSSTS Expand(const Bytes& a_stream, Bytes* a_pout, size_t a_capacity) {
    a_pout->assign(a_capacity, 0);
    Bytes scratch(0x110000);
    unsigned int uLen = (unsigned)a_capacity;
    EOSSTS eossts = COsFileImpl::Decompress(a_pout->data(), &uLen, a_stream.data(), (unsigned)a_stream.size(),
                                            scratch.data());
    a_pout->resize(eossts == OS_STS_SUCCESS ? uLen : 0);
    return eossts;
  }
  // Goes with the two pointers below: it holds the length the arrays were built for, and starts at
  // 0 while they are null. The three have to be passed together, and TearDown frees the arrays.
  unsigned int m_uCached = 0;
  unsigned int* m_puSort = nullptr;
  unsigned int* m_puInit = nullptr;
};

// Reads the lowest byte first: 01 00 01 00 is 65537. The top byte is cast before the shift because
// it would otherwise be an int, and a value from 0x80 up would move into its sign bit.
uint32_t U32(const Bytes& a_b, size_t a_at) {
  return a_b[a_at] | (a_b[a_at + 1] << 8) | (a_b[a_at + 2] << 16) | ((uint32_t)a_b[a_at + 3] << 24);
}
void SetU32(Bytes* a_pb, size_t a_at, uint32_t a_u) {
  for (int i = 0; i < 4; i++) (*a_pb)[a_at + i] = (unsigned char)(a_u >> (8 * i));
}

// A control byte with the top bit set repeats the next byte as often as its low seven bits say;
// without it, that many literals follow. The last byte of a run is left to a literal token: XXXXY
// becomes 3 times X, then the two literals X and Y. 200 zeros become 127 + 72 + 1, as seven bits
// count no further than 127.
TEST_F(CompressTest, PackBitsTokensMatchTheFormat) {
  struct Case {
    Bytes in;
    Bytes out;
  } cases[] = {
      {B("XXXXY"), {0x83, 'X', 0x02, 'X', 'Y'}},
      {B("aaa"), {0x82, 'a', 0x01, 'a'}},
      {Bytes(200, 0), {0xFF, 0x00, 0xC8, 0x00, 0x01, 0x00}},
      {Bytes(), Bytes()},
      {B("ab"), {0x02, 'a', 'b'}},
  };
  for (auto& c : cases) {
    Bytes out(c.in.size() + 16);
    // A wrong value on purpose: with empty input the packer has to set it to 0, or the resize
    // below yields 99 bytes.
    unsigned int uLen = 99;
    ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::PackBits(out.data(), (unsigned)out.size(), c.in.data(),
                                                    (unsigned)c.in.size(), &uLen));
    out.resize(uLen);
    EXPECT_EQ(c.out, out);
    Bytes back(c.in.size() + 16);
    ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::UnpackBits(back.data(), (unsigned)back.size(), out.data(),
                                                      (unsigned)out.size(), &uLen));
    back.resize(uLen);
    EXPECT_EQ(c.in, back);
  }
}

TEST_F(CompressTest, PackBitsSplitsLongLiteralRunsInto127ByteTokens) {
  Bytes in(300);
  // Neighbours differ by 7 or 8, so not even two equal bytes meet, and the 300 bytes go out as 127
  // + 127 + 46 literals. With three control bytes that makes 303, and the tokens start at 0, 128
  // and 256.
  for (size_t i = 0; i < in.size(); i++) in[i] = (unsigned char)(i * 7 + i / 3);  // no three alike in a row
  Bytes out(400);
  unsigned int uLen = 0;
  ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::PackBits(out.data(), 400, in.data(), 300, &uLen));
  ASSERT_EQ(303u, uLen);
  EXPECT_EQ(127, out[0]);
  EXPECT_EQ(127, out[128]);
  EXPECT_EQ(46, out[256]);
}

TEST_F(CompressTest, UnpackBitsRefusesTokensPastInputOrOutput) {
  struct Case {
    Bytes in;
    // Output room. In the last case the two literals fit into the 4 bytes, but the run of three
    // would bring the total to 5, so the check has to count what is already written.
    unsigned int cap;
  } cases[] = {
      {{0x05, 'a', 'b'}, 16},           // literals beyond the input
      {{0xFF, 'a'}, 16},                // run of 127 into 16 bytes
      {{0x02, 'a', 'b', 0x83, 'c'}, 4}, // second token overflows
  };
  for (auto& c : cases) {
    Bytes out(c.cap);
    unsigned int uLen = 0;
    EXPECT_EQ(OS_STS_FAIL, COsFileImpl::UnpackBits(out.data(), c.cap, c.in.data(), (unsigned)c.in.size(), &uLen));
  }
}

TEST_F(CompressTest, BananaTransformsWithPrimaryIndex3) {
  Bytes in = B("banana"), out(6);
  unsigned int uPrimary = 0;
  ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::BWTTransform(out.data(), 6, in.data(), 6, &uPrimary, &m_uCached, &m_puSort,
                                                      &m_puInit));
  // The sorted rotations are abanan, anaban, ananab, banana, nabana, nanaba. Their last letters
  // read nnbaaa, and the unrotated block stands in row 3, counting from 0.
  EXPECT_EQ(B("nnbaaa"), out);
  EXPECT_EQ(3u, uPrimary);
  Bytes back(6);
  ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::BWTUntransform(back.data(), 6, out.data(), 6, uPrimary));
  EXPECT_EQ(in, back);
}

TEST_F(CompressTest, OneByteBlockHasPrimaryIndex1) {
  Bytes in = B("z"), out(1);
  unsigned int uPrimary = 0;
  ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::BWTTransform(out.data(), 1, in.data(), 1, &uPrimary, &m_uCached, &m_puSort,
                                                      &m_puInit));
  // The index equals the block length here, so a reader that took no index but those below the
  // length would refuse this valid stream.
  EXPECT_EQ(1u, uPrimary);
  Bytes stream = Compress(in, OS_FILECOMPRESSION_BWT);
  EXPECT_EQ(1u, U32(stream, 28));
  Bytes back;
  ASSERT_EQ(OS_STS_SUCCESS, Expand(stream, &back, 16));
  EXPECT_EQ(in, back);
}

// A brute-force reference: sort all rotations with a plain comparison.
Bytes ReferenceBwt(const Bytes& a_in) {
  size_t n = a_in.size();
  std::vector<size_t> idx(n);
  for (size_t i = 0; i < n; i++) idx[i] = i;
  // Rotations that are equal also end in the same byte, so the order among ties cannot change the
  // output. This function returns no primary index; the tests check that one through the inverse.
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
    for (size_t k = 0; k < n; k++) {
      unsigned char x = a_in[(a + k) % n], y = a_in[(b + k) % n];
      if (x != y) return x < y;
    }
    return false;
  });
  Bytes out(n);
  // The last column: the byte before the rotation's start. Adding n - 1 in place of subtracting 1
  // keeps the unsigned index from wrapping when the start is 0.
  for (size_t i = 0; i < n; i++) out[i] = a_in[(idx[i] + n - 1) % n];
  return out;
}

TEST_F(CompressTest, TransformMatchesRotationSortAndInverts) {
  unsigned int uSeed = 12345;
  std::vector<Bytes> inputs = {B("abab"), B("aaaa"), B("abracadabra"), B("mississippi"), B("zyxwvu")};
  for (int t = 0; t < 40; t++) {
    Bytes b(1 + t * 13);
    for (auto& c : b) {
      uSeed = uSeed * 1103515245 + 12345;
      c = (unsigned char)('a' + (uSeed >> 16) % (1 + t % 4));
    }
    inputs.push_back(b);
  }
  for (auto& in : inputs) {
    Bytes out(in.size());
    unsigned int uPrimary = 0;
    ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::BWTTransform(out.data(), (unsigned)out.size(), in.data(),
                                                        (unsigned)in.size(), &uPrimary, &m_uCached, &m_puSort,
                                                        &m_puInit));
    EXPECT_EQ(ReferenceBwt(in), out);
    Bytes back(in.size());
    ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::BWTUntransform(back.data(), (unsigned)back.size(), out.data(),
                                                          (unsigned)out.size(), uPrimary));
    EXPECT_EQ(in, back);
  }
}

TEST_F(CompressTest, TransformOfLongerBlockAfterShortOneRebuildsArrays) {
  Bytes small = B("banana"), big(1500, 'q');
  big[17] = 'r';
  Bytes out(1500);
  unsigned int uPrimary = 0;
  ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::BWTTransform(out.data(), 6, small.data(), 6, &uPrimary, &m_uCached,
                                                      &m_puSort, &m_puInit));
  // The arrays were built for 6 bytes, so the call has to notice that 1500 is longer and build
  // them anew.
  ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::BWTTransform(out.data(), 1500, big.data(), 1500, &uPrimary, &m_uCached,
                                                      &m_puSort, &m_puInit));
  EXPECT_EQ(1500u, m_uCached);
  EXPECT_EQ(ReferenceBwt(big), out);
}

TEST_F(CompressTest, TransformOfOneByteRunsIsFast) {
  // All rotations are equal, so a plain comparison of two of them walks through all 65536 bytes.
  Bytes in(65536, 'x');
  Bytes out(65536);
  unsigned int uPrimary = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; i++)
    ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::BWTTransform(out.data(), 65536, in.data(), 65536, &uPrimary, &m_uCached,
                                                        &m_puSort, &m_puInit));
  double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(dSeconds, 5.0);  // a quadratic sort takes minutes here
  EXPECT_EQ(in, out);
}

// Inputs whose streams are pinned: long runs, blocks that are one period
// repeated (equal rotations, where the row of the unrotated block depends on
// how ties are ordered), near-periodic blocks, text and random bytes.
Bytes Pattern(const std::string& a_unit, size_t a_n) {
  Bytes b(a_n);
  // The last unit is cut off where a_n is no multiple of its length: abc over 65536 bytes ends in
  // a lone a, so the block is nearly but not exactly periodic, while ab fits exactly and gives
  // equal rotations.
  for (size_t i = 0; i < a_n; i++) b[i] = (unsigned char)a_unit[i % a_unit.size()];
  return b;
}

Bytes PinnedInput(int a_iCase) {
  // Set afresh on each call, so the bytes of a case do not depend on which cases were built
  // before.
  unsigned int uSeed = 4711;
  auto Next = [&]() {
    uSeed = uSeed * 1103515245u + 12345u;
    return uSeed >> 8;
  };
  switch (a_iCase) {
    case 0: return Bytes(65536, 'x');
    case 1: return Bytes(65537, 'z');
    case 2: return Pattern("ab", 65536);
    case 3: return Pattern("abc", 65536);
    case 4: return Pattern("0123456789ab", 60000);
    case 5: return Pattern("aab", 3 * 7 * 11 * 13);
    case 6: return Pattern("aa", 2);
    case 7: return Pattern("abcabc", 6);
    case 8: return Pattern("<record id='1'>    </record>\n", 28 * 2000);
    case 9: {
      // Runs of one byte around padded records, as in collected logs.
      std::string s;
      // One pass adds 100000 blanks, 500 records of 89 bytes and 70000 letters, 214500 bytes in
      // all. The second pass goes beyond the limit, and the cut to 300000 falls among its blanks.
      while (s.size() < 300000) {
        s += std::string(100000, ' ');
        for (int i = 0; i < 500; i++)
          s += "<record id=\"" + std::to_string(i % 7) + "\">" + std::string(64, ' ') + "</record>\n";
        s += std::string(70000, 'A');
      }
      s.resize(300000);
      return Bytes(s.begin(), s.end());
    }
    case 10: {
      std::string s;
      char sz[128];
      // The time step is drawn after the line's three values, so the draws run side, page, pid,
      // step. Another order would change the pinned bytes.
      for (unsigned int uMs = 0; s.size() < 150000; uMs += Next() % 50) {
        // Drawn one by one: the order in which arguments are evaluated is
        // the compiler's, and the streams are pinned on these bytes.
        unsigned int uSide = Next() % 2;
        unsigned int uPage = Next() % 100;
        unsigned int uPid = 1000 + Next() % 8;
        snprintf(sz, sizeof sz, "2026-12-12 %02u:%02u.%03u %5u dev_scan info page %u side %u\n", (uMs / 60000) % 60,
                 (uMs / 1000) % 60, uMs % 1000, uPid, uPage, uSide);
        s += sz;
      }
      return Bytes(s.begin(), s.end());
    }
    default: {
      Bytes b(100000);
      for (auto& c : b) c = (unsigned char)Next();
      return b;
    }
  }
}

// FNV-1a with 64 bits: exclusive or first, then the multiplication, which wraps. Swapping the two
// steps would invalidate the hashes in the table.
uint64_t Fnv(const Bytes& a_b) {
  uint64_t u = 14695981039346656037ull;
  for (unsigned char c : a_b) u = (u ^ c) * 1099511628211ull;
  return u;
}

TEST_F(CompressTest, StreamsOfPinnedInputsStayByteForByteTheSame) {
  struct Case {
    size_t sizetStream;
    uint64_t u64Fnv;
  };
  // The position in the table is the case number passed to PinnedInput; 11 reaches its default
  // branch. That last size can be worked out: 100000 random bytes make blocks of 65536 and 34464
  // with 517 and 272 control bytes, and 40 + 16 + 100000 + 789 = 100845.
  const Case acase[] = {
      {1078, 0xf462831964ccc88bull},  {1096, 0xf6dbfff8d6d72193ull}, {1079, 0x145dd01df12f2ae3ull},
      {1082, 0x1d74757adc4ced54ull},  {1037, 0x5604a266bc71ae8cull}, {95, 0xe8f2d2142c235c8dull},
      {43, 0x211d46467449e837ull},    {47, 0xe32acf81f987569cull},   {1012, 0xcb4eae1d8f8a60f8ull},
      {5094, 0x2276c672b507690dull},  {29716, 0x0fad5510febf75baull}, {100845, 0x3b365c4c7dfd3f5eull},
  };
  for (int i = 0; i < (int)(sizeof acase / sizeof acase[0]); i++) {
    Bytes in = PinnedInput(i);
    Bytes stream = Compress(in, OS_FILECOMPRESSION_BWT);
    EXPECT_EQ(acase[i].sizetStream, stream.size()) << "case " << i;
    EXPECT_EQ(acase[i].u64Fnv, Fnv(stream)) << "case " << i;
    Bytes back;
    ASSERT_EQ(OS_STS_SUCCESS, Expand(stream, &back, in.size())) << "case " << i;
    EXPECT_EQ(in, back) << "case " << i;
  }
}

TEST_F(CompressTest, StreamsRoundTripWithBothMethodsAndBlockBoundaries) {
  for (size_t n : {size_t(1), size_t(2), size_t(65535), size_t(65536), size_t(65537), size_t(200000)}) {
    Bytes in(n);
    for (size_t i = 0; i < n; i++) in[i] = (unsigned char)((i / 5) % 3 == 0 ? 'a' : "<tag>text</tag>\n"[i % 16]);
    for (EOSFILECOMPRESSION m : {OS_FILECOMPRESSION_BWT, OS_FILECOMPRESSION_PACKBITS}) {
      Bytes stream = Compress(in, m);
      ASSERT_GE(stream.size(), 40u);
      EXPECT_EQ(0, memcmp(stream.data(), "QVMCMP01", 8));
      EXPECT_EQ(24u, U32(stream, 8));
      EXPECT_EQ(16u, U32(stream, 12));
      EXPECT_EQ(n, U32(stream, 16));
      EXPECT_EQ((unsigned)m, U32(stream, 24));
      EXPECT_EQ(n < 65536 ? n : 65536, U32(stream, 32));
      if (n == 65537) {
        // The first block's data begins at 40, so the second header lies directly after it, with
        // its length at 8 and its packed length at 12. For 65537 bytes it holds one byte, and the
        // stream must end with its data.
        size_t second = 40 + U32(stream, 36);
        EXPECT_EQ(1u, U32(stream, second + 8));
        EXPECT_EQ(second + 16 + U32(stream, second + 12), stream.size());
      }
      Bytes back;
      ASSERT_EQ(OS_STS_SUCCESS, Expand(stream, &back, n));  // capacity exactly the size
      EXPECT_EQ(in, back);
    }
  }
}

TEST_F(CompressTest, ReaderHandlesStoredBlocksWiderHeadersAndZeroSize) {
  // Header of 24, block header of 20 (the last 4 bytes unknown), method 0.
  Bytes s = B("QVMCMP01");
  // With the 8 bytes of the magic this makes 44, so the data starts at 44 and not at 40. A reader
  // that assumed a 16-byte block header instead of the size stated at offset 12 would take four
  // zeros for data.
  Bytes rest(16 + 20, 0);
  s.insert(s.end(), rest.begin(), rest.end());
  SetU32(&s, 8, 24);
  SetU32(&s, 12, 20);
  SetU32(&s, 16, 5);
  SetU32(&s, 24, 0);  // method 0
  SetU32(&s, 32, 5);
  SetU32(&s, 36, 5);
  for (unsigned char c : B("hello")) s.push_back(c);
  Bytes back;
  ASSERT_EQ(OS_STS_SUCCESS, Expand(s, &back, 64));
  EXPECT_EQ(B("hello"), back);
  // Uncompressed size 0: nothing, whatever follows.
  SetU32(&s, 16, 0);
  ASSERT_EQ(OS_STS_SUCCESS, Expand(s, &back, 64));
  EXPECT_TRUE(back.empty());
}

TEST_F(CompressTest, CorruptAndTruncatedStreamsAreRefused) {
  Bytes in(100000);
  for (size_t i = 0; i < in.size(); i++) in[i] = (unsigned char)(i % 251 < 100 ? 'x' : i % 13);
  Bytes good = Compress(in, OS_FILECOMPRESSION_BWT);
  Bytes back;
  // Every truncation either fails or yields fewer bytes; none overruns.
  for (size_t cut : {size_t(8), size_t(30), size_t(40), good.size() / 2, good.size() - 1}) {
    Bytes t(good.begin(), good.begin() + cut);
    EOSSTS eossts = Expand(t, &back, in.size());
    // Expand returns an empty buffer on failure; a stream accepted in part must come out shorter
    // than the input.
    EXPECT_TRUE(eossts == OS_STS_FAIL || back.size() < in.size()) << cut;
  }
  struct Lie {
    size_t at;
    uint32_t value;
  } lies[] = {
      {32, 65537},          // block length above a block
      {32, 0x7FFFFFFF},     // block length beyond the output
      {36, 0xFFFFFFF0},     // packed length beyond the stream
      {28, 70000},          // primary index beyond the block
      {24, 9},              // unknown method
      {12, 0},              // block header of no bytes
  };
  for (auto& l : lies) {
    // A fresh copy for each lie, so that one field alone is false.
    Bytes bad = good;
    SetU32(&bad, l.at, l.value);
    EXPECT_EQ(OS_STS_FAIL, Expand(bad, &back, in.size())) << l.at;
  }
  Bytes notmagic = good;
  notmagic[0] = 'X';
  EXPECT_EQ(OS_STS_FAIL, Expand(notmagic, &back, in.size()));
  // A capacity smaller than the stream's content is refused, not overrun.
  EXPECT_EQ(OS_STS_FAIL, Expand(good, &back, in.size() - 1));
}

// Inputs that run-length coding cannot shrink: random bytes, base64 text,
// and runs of three (each run token followed by a one-byte literal token,
// four bytes out for every three in).
Bytes Random(size_t a_n, unsigned int a_uSeed) {
  Bytes b(a_n);
  for (auto& c : b) {
    a_uSeed = a_uSeed * 1103515245 + 12345;
    c = (unsigned char)(a_uSeed >> 16);
  }
  return b;
}
Bytes Base64Text(size_t a_n) {
  static const char s_szAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes b = Random(a_n, 777);
  for (size_t i = 0; i < a_n; i++) b[i] = (i % 77 == 76) ? '\n' : (unsigned char)s_szAlphabet[b[i] % 64];
  return b;
}
Bytes RunsOfThree(size_t a_n) {
  Bytes b(a_n);
  for (size_t i = 0; i < a_n; i++) b[i] = (unsigned char)(i / 3);
  return b;
}

// The worst case the header states: 40 + per block 16 + length + one
// control byte per 127 literals.
size_t StatedWorstCase(size_t a_n) {
  size_t sizet = 40;
  // Counted block by block, since each rounds its control bytes up: 70000 bytes need 40 + (16 +
  // 65536 + 517) + (16 + 4464 + 36) = 70625.
  for (size_t i = 0; i < a_n; i += 65536) {
    size_t b = a_n - i < 65536 ? a_n - i : 65536;
    sizet += 16 + b + (b + 126) / 127;
  }
  return sizet;
}

TEST_F(CompressTest, IncompressibleInputStaysWithinTheStatedWorstCase) {
  struct Case {
    const char* what;
    Bytes in;
    EOSFILECOMPRESSION method;
  } cases[] = {
      {"random, run-length", Random(4u << 20, 1), OS_FILECOMPRESSION_PACKBITS},
      {"random, block sort", Random(1u << 20, 2), OS_FILECOMPRESSION_BWT},
      {"base64, block sort", Base64Text(2u << 20), OS_FILECOMPRESSION_BWT},
      {"runs of three, run-length", RunsOfThree(200000), OS_FILECOMPRESSION_PACKBITS},
      {"runs of three, one short block", RunsOfThree(1000), OS_FILECOMPRESSION_PACKBITS},
  };
  for (auto& c : cases) {
    // Four bytes for every three would turn 200000 bytes in runs of three into about 266700, but
    // the room is 201682, so the coder must not emit such tokens all the way. The guard, over half
    // the input, is larger than that growth, so an overrun of this kind lands in it and is
    // reported.
    const size_t sizetWorst = StatedWorstCase(c.in.size());
    // A guard beyond the stated room catches any write past it.
    const size_t sizetGuard = c.in.size() / 2 + 4096;
    Bytes out(sizetWorst + sizetGuard, 0xA5);
    Bytes scratch(0x110000);
    unsigned int uLen = (unsigned)sizetWorst;
    ASSERT_EQ(OS_STS_SUCCESS, COsFileImpl::CompressChunk(out.data(), &uLen, c.in.data(), (unsigned)c.in.size(),
                                                         c.method, scratch.data(), &m_uCached, &m_puSort,
                                                         &m_puInit, nullptr, nullptr, nullptr))
        << c.what;
    // The first block's header is in the 40 bytes and counted again in the loop, hence 16 less.
    EXPECT_LE(uLen, sizetWorst - 16) << c.what;
    // Distance of the last changed byte beyond the room. A stray byte that happens to be 0xA5 goes
    // unnoticed.
    size_t sizetTouched = 0;
    for (size_t i = sizetWorst; i < out.size(); i++)
      if (out[i] != 0xA5) sizetTouched = i + 1 - sizetWorst;
    EXPECT_EQ(0u, sizetTouched) << c.what << ": bytes written past the room";
    EXPECT_EQ((unsigned)c.method, U32(out, 24)) << c.what;
    out.resize(uLen);
    Bytes back;
    ASSERT_EQ(OS_STS_SUCCESS, Expand(out, &back, c.in.size())) << c.what;
    EXPECT_TRUE(back == c.in) << c.what;
  }
}

TEST_F(CompressTest, OutputRoomIsNeverPassed) {
  // Less room than a block needs is refused before anything is written
  // past the room.
  Bytes in = RunsOfThree(70000);
  // 23 is one byte short of the stream header, and 40 holds both headers but no data. 66100 covers
  // the first block even at its worst, 40 + 65536 + 517 = 66093, and leaves 7 bytes, too few for
  // the second block's header.
  for (unsigned int uRoom : {0u, 23u, 40u, 1000u, 66000u, 66100u}) {
    Bytes out(uRoom + 100000, 0xA5);
    Bytes scratch(0x110000);
    unsigned int uLen = uRoom;
    EXPECT_EQ(OS_STS_FAIL, COsFileImpl::CompressChunk(out.data(), &uLen, in.data(), (unsigned)in.size(),
                                                      OS_FILECOMPRESSION_PACKBITS, scratch.data(), &m_uCached,
                                                      &m_puSort, &m_puInit, nullptr, nullptr, nullptr))
        << uRoom;
    bool blTouched = false;
    for (size_t i = uRoom; i < out.size(); i++) blTouched = blTouched || out[i] != 0xA5;
    EXPECT_FALSE(blTouched) << uRoom;
  }
}

TEST_F(CompressTest, CallbackCountsBudgetAndCanStop) {
  Bytes in(150000, 'k');
  Bytes out(160000), scratch(0x110000);
  OsFilePackageProgress progress;
  memset(&progress, 0, sizeof(progress));
  // A static, since a lambda that captures nothing can use it and still convert to a plain
  // function pointer. It keeps its value if the test is repeated, hence the reset below.
  static int s_iCalls;
  s_iCalls = 0;
  auto cb = [](OsFilePackageProgress*) -> EOSSTS { return ++s_iCalls == 2 ? OS_STS_CANCEL : OS_STS_SUCCESS; };
  unsigned long ulBudget = 100000;
  unsigned int uLen = (unsigned)out.size();
  EXPECT_EQ(OS_STS_CANCEL, COsFileImpl::CompressChunk(out.data(), &uLen, in.data(), 150000, OS_FILECOMPRESSION_BWT,
                                                      scratch.data(), &m_uCached, &m_puSort, &m_puInit, cb,
                                                      &progress, &ulBudget));
  EXPECT_EQ(2, s_iCalls);
  // The cancel comes after two blocks, which hold 131072 input bytes, but progress stops at the
  // budget of 100000, and the budget ends at 0 instead of wrapping.
  EXPECT_EQ(100000u, progress.u64BytesDone);
  EXPECT_EQ(0u, ulBudget);
  EXPECT_EQ(40u + U32(out, 36) + 16 + U32(out, 40 + U32(out, 36) + 12), uLen);
  EXPECT_EQ(OS_STS_FAIL, COsFileImpl::CompressChunk(out.data(), &uLen, in.data(), 0, OS_FILECOMPRESSION_BWT,
                                                    scratch.data(), &m_uCached, &m_puSort, &m_puInit, nullptr,
                                                    nullptr, nullptr));
  EXPECT_EQ(OS_STS_FAIL, COsFileImpl::CompressChunk(out.data(), &uLen, in.data(), 10, OS_FILECOMPRESSION_NONE,
                                                    scratch.data(), &m_uCached, &m_puSort, &m_puInit, nullptr,
                                                    nullptr, nullptr));
}

}  // namespace
