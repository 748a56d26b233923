// Load of a 10 MB JSON document (objects of strings, numbers, literals and
// nested arrays, with some two- and three-byte characters) with the JSON
// reader and with cJSON on the same text (aim: at most 1.0x cJSON). Each
// load is followed by a check of one deep value, which must read back the
// same from both, or the case fails (and the program exits 1). Run with
// --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os_cosjson.h"
#include "os_cosmem.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

// As in the XML benchmark: the C heap keeps what it is given, so that each
// parser is timed on its own work rather than on the kernel handing out
// and taking back the pages of its large blocks.
const bool s_bHeapKept = mallopt(M_MMAP_THRESHOLD, 64 << 20) && mallopt(M_TRIM_THRESHOLD, 256 << 20);
bool s_blFailed = false;

const std::string& Document() {
  static const std::string s_str = [] {
    std::string str = "{\"items\":[";
    for (int i = 0; str.size() < 10u * 1024 * 1024; i++) {
      const std::string n = std::to_string(i);
      str += std::string(i ? "," : "") + "{\"id\":" + n + ",\"name\":\"item " + n +
             " caf\xc3\xa9 \xe2\x82\xac\",\"ok\":" + (i % 2 ? "true" : "false") +
             ",\"ratio\":" + std::to_string(i % 1000) + ".25,\"none\":null,\"tags\":[\"a\",\"b\",\"c" + n +
             "\"],\"nested\":{\"depth\":{\"value\":\"v" + n + "\"}}}";
    }
    return str + "]}";
  }();
  return s_str;
}

void Fail(benchmark::State& a_state, const char* a_sz) {
  fprintf(stderr, "%s\n", a_sz);
  a_state.SkipWithError(a_sz);
  s_blFailed = true;
}

void BM_OsJsonLoad(benchmark::State& a_state) {
  const std::string& str = Document();
  for (auto _ : a_state) {
    COsJson json;
    uint32_t u32 = 0;
    char sz[64];
    if (!json.Load(str.c_str(), &u32, false) || !json.Get("items[7].nested.depth.value", sz, sizeof(sz), nullptr, false, nullptr) ||
        strcmp(sz, "v7") != 0) {
      Fail(a_state, "the JSON reader did not load the document");
      break;
    }
  }
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)str.size());
}
BENCHMARK(BM_OsJsonLoad)->Unit(benchmark::kMillisecond);

void BM_CJsonParse(benchmark::State& a_state) {
  const std::string& str = Document();
  for (auto _ : a_state) {
    cJSON* p = cJSON_Parse(str.c_str());
    const cJSON* pitem = p ? cJSON_GetArrayItem(cJSON_GetObjectItem(p, "items"), 7) : nullptr;
    const cJSON* pvalue = pitem ? cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(pitem, "nested"), "depth"), "value") : nullptr;
    const bool blOk = pvalue && cJSON_IsString(pvalue) && !strcmp(pvalue->valuestring, "v7");
    cJSON_Delete(p);
    if (!blOk) {
      Fail(a_state, "cJSON did not load the document");
      break;
    }
  }
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)str.size());
}
BENCHMARK(BM_CJsonParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return s_blFailed ? 1 : 0;
}
