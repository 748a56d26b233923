// Compression benchmark: 10 MB of highly repetitive text (runs of one byte
// and padded XML), of log lines and of random text through the block-sort
// method and back, each side by side with bzip2 at level 9 (libbz2, in
// memory) on the same bytes. Run with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "os_cosfile_impl.h"
#include "os_cosmem.h"

namespace {

// Each benchmark gets its bytes from Input, which generates a text on first request and keeps it
// for the life of the process, so both compressors work on identical data. LogText and RandomText
// draw from one shared generator state, so their bytes depend on which is built first: running the
// random case alone gives other text than running it after the log case. Compressed sizes are
// comparable only between runs that select the same cases.
constexpr size_t kBytes = 10u * 1000 * 1000;

uint32_t s_u32Seed = 12345;
// A linear congruential step that relies on unsigned wrap-around. The shift drops the low 8 bits,
// which repeat with very short periods and would show in the small remainders the callers take.
uint32_t Next() {
  s_u32Seed = s_u32Seed * 1103515245u + 12345u;
  return s_u32Seed >> 8;
}

std::string RepetitiveText() {
  std::string s;
  // A full round is 100000 + 500 * 89 + 70000 = 214500 bytes. In round 47 the inner test stops
  // after 371 records, and the closing run takes the text to 10070019 bytes, which Input cuts.
  while (s.size() < kBytes) {
    s += std::string(100000, ' ');
    for (int i = 0; i < 500 && s.size() < kBytes; i++)
      s += "<record id=\"" + std::to_string(i % 7) + "\">" + std::string(64, ' ') + "</record>\n";
    s += std::string(70000, 'A');
  }
  return s;
}

// Lines as the driver writes them: time, thread, source, level, text.
std::string LogText() {
  static const char* const s_aszSource[] = {"os_cosusb", "dev_scan", "dev_feeder", "img_pipeline", "cfg_load"};
  static const char* const s_aszText[] = {"transfer complete bytes=%u elapsed=%ums", "feeder state change %u -> %u",
                                          "mem>>> addr:0x%08x  size:%7u  new buffer", "command 0x%02x sent, status %u",
                                          "page %u side %u: %u lines received"};
  std::string s;
  char szLine[256];
  uint32_t u32Ms = 0;
  while (s.size() < kBytes) {
    u32Ms += Next() % 50;
    // 3723004 ms prints as 01:02:03.004. The longest line stays far below 256 bytes, so n is the
    // length really written.
    int n = snprintf(szLine, sizeof(szLine), "2026-12-12 %02u:%02u:%02u.%03u %5u %-14s %-5s ", (u32Ms / 3600000) % 24,
                     (u32Ms / 60000) % 60, (u32Ms / 1000) % 60, u32Ms % 1000, 1000 + Next() % 8,
                     s_aszSource[Next() % 5], (Next() % 10) ? "info" : "debug");
    s.append(szLine, (size_t)n);
    // The formats use one to three of the values; printf functions ignore surplus arguments.
    n = snprintf(szLine, sizeof(szLine), s_aszText[Next() % 5], Next() % 100000, Next() % 1000, Next() % 5000);
    s.append(szLine, (size_t)n);
    s += '\n';
  }
  return s;
}

// Printable characters drawn at random, with spaces and line ends.
std::string RandomText() {
  std::string s(kBytes, ' ');
  for (size_t i = 0; i < kBytes; i++) {
    uint32_t u = Next() % 100;
    // 0 to 94 map to the codes 32 to 126, 95 to 97 to more spaces, 98 and 99 to line ends.
    s[i] = u < 95 ? (char)(' ' + u) : (u < 98 ? ' ' : '\n');
  }
  return s;
}

// a_iKind must be 0, 1 or 2, as it indexes the array unchecked.
const std::vector<unsigned char>& Input(int a_iKind) {
  static std::vector<unsigned char> s_av[3];
  std::vector<unsigned char>& v = s_av[a_iKind];
  if (v.empty()) {
    std::string s = a_iKind == 0 ? RepetitiveText() : a_iKind == 1 ? LogText() : RandomText();
    s.resize(kBytes);
    v.assign(s.begin(), s.end());
  }
  return v;
}

void BM_CompressBwt(benchmark::State& a_state, int a_iKind) {
  static COsMem* s_posmem = g_posmem ? g_posmem : new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  const std::vector<unsigned char>& in = Input(a_iKind);
  std::vector<unsigned char> out(COsFileImpl::CompressBound((unsigned)in.size()));
  std::vector<unsigned char> scratch(0x110000), back(in.size());
  // The two pointers start null and keep their values across passes, so they are freed after the
  // loop.
  unsigned int uCached = 0, uLen = 0;
  unsigned int* puSort = nullptr;
  unsigned int* puInit = nullptr;
  for (auto _ : a_state) {
    // Capacity going in, compressed size coming out: without the reset the next pass would be
    // offered just the last result's size.
    uLen = (unsigned)out.size();
    COsFileImpl::CompressChunk(out.data(), &uLen, in.data(), (unsigned)in.size(), OS_FILECOMPRESSION_BWT,
                               scratch.data(), &uCached, &puSort, &puInit, nullptr, nullptr, nullptr);
  }
  // The round trip is checked once, on the last pass's output and outside the timing.
  unsigned int uBack = (unsigned)back.size();
  if (COsFileImpl::Decompress(back.data(), &uBack, out.data(), uLen, scratch.data()) != OS_STS_SUCCESS ||
      back != in)
    a_state.SkipWithError("round trip failed");
  a_state.counters["compressed_bytes"] = uLen;
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)in.size());
  OSMEMFREE(puSort);
  OSMEMFREE(puInit);
}

void BM_Bzip2(benchmark::State& a_state, int a_iKind) {
  const std::vector<unsigned char>& in = Input(a_iKind);
  // The bound libbz2 documents for incompressible input: 1% more plus 600 bytes.
  std::vector<char> out(in.size() + in.size() / 100 + 600);
  unsigned int uLen = 0;
  for (auto _ : a_state) {
    uLen = (unsigned)out.size();
    if (BZ2_bzBuffToBuffCompress(out.data(), &uLen, (char*)in.data(), (unsigned)in.size(), 9, 0, 30) != BZ_OK) {
      a_state.SkipWithError("bzip2 failed");
      break;
    }
  }
  a_state.counters["compressed_bytes"] = uLen;
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)in.size());
}

}  // namespace

// The last argument is the kind given to Input.
BENCHMARK_CAPTURE(BM_CompressBwt, repetitive, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bzip2, repetitive, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompressBwt, log, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bzip2, log, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompressBwt, random, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bzip2, random, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
