// Compression benchmark: 10 MB of highly repetitive text (runs of one byte
// and padded XML) through the block-sort method, and back.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "os_cosfile_impl.h"
#include "os_cosmem.h"

namespace {

std::vector<unsigned char> RepetitiveText() {
  std::string s;
  while (s.size() < 10u * 1000 * 1000) {
    s += std::string(100000, ' ');
    for (int i = 0; i < 500 && s.size() < 10u * 1000 * 1000; i++)
      s += "<record id=\"" + std::to_string(i % 7) + "\">" + std::string(64, ' ') + "</record>\n";
    s += std::string(70000, 'A');
  }
  s.resize(10u * 1000 * 1000);
  return std::vector<unsigned char>(s.begin(), s.end());
}

void BM_CompressBwt(benchmark::State& a_state) {
  static COsMem* s_posmem = g_posmem ? g_posmem : new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  std::vector<unsigned char> in = RepetitiveText();
  std::vector<unsigned char> out(COsFileImpl::CompressBound((unsigned)in.size()));
  std::vector<unsigned char> scratch(0x110000), back(in.size());
  unsigned int uCached = 0, uLen = 0;
  unsigned int* puSort = nullptr;
  unsigned int* puInit = nullptr;
  for (auto _ : a_state) {
    uLen = (unsigned)out.size();
    COsFileImpl::CompressChunk(out.data(), &uLen, in.data(), (unsigned)in.size(), OS_FILECOMPRESSION_BWT,
                               scratch.data(), &uCached, &puSort, &puInit, nullptr, nullptr, nullptr);
  }
  unsigned int uBack = (unsigned)back.size();
  if (COsFileImpl::Decompress(back.data(), &uBack, out.data(), uLen, scratch.data()) != OS_STS_SUCCESS ||
      back != in)
    a_state.SkipWithError("round trip failed");
  a_state.counters["compressed_bytes"] = uLen;
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)in.size());
  OSMEMFREE(puSort);
  OSMEMFREE(puInit);
}
BENCHMARK(BM_CompressBwt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
