// merged_bench_main.cpp: the main of a merged benchmark program. CI compiles
// the benchmarks into one program (QVM_TEST_MERGED in bench/CMakeLists.txt);
// QVM_BENCH_TARGET names the benchmark a run runs, with that benchmark's own
// main and only the benchmarks its source registers. A run without it, or
// with a name the program does not hold, fails before running any.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "merged_bench.h"

namespace {

const char* ChosenName() {
  static const char* const s_sz = getenv("QVM_BENCH_TARGET");
  return s_sz;
}

// The benchmarks of the sources not run: built at start as every source's
// are, never registered.
std::vector<std::unique_ptr<benchmark::internal::Benchmark>>& Unregistered() {
  static std::vector<std::unique_ptr<benchmark::internal::Benchmark>> s_vec;
  return s_vec;
}

}  // namespace

bool QvmBenchChosen(const char* a_szName) { return ChosenName() && strcmp(ChosenName(), a_szName) == 0; }

benchmark::internal::Benchmark* QvmBenchUnregistered(benchmark::internal::Benchmark* a_p) {
  Unregistered().emplace_back(a_p);
  return a_p;
}

int main(int argc, char** argv) {
  const char* szName = ChosenName();
  for (const QvmBenchTarget* p = qvm_bench_targets; szName && p->szName; p++) {
    if (strcmp(p->szName, szName) == 0) return p->pfnMain(argc, argv);
  }
  if (szName) {
    fprintf(stderr, "QVM_BENCH_TARGET=%s names no benchmark of this program; it holds:\n", szName);
  } else {
    fprintf(stderr, "QVM_BENCH_TARGET is not set; it names one of this program's benchmarks:\n");
  }
  for (const QvmBenchTarget* p = qvm_bench_targets; p->szName; p++) fprintf(stderr, "  %s\n", p->szName);
  return 1;
}
