// merged_bench.h: the benchmarks a merged benchmark program holds (its first
// generated source defines the list, scripts/merge_tests.py --bench), and
// what their registrations ask there.
#pragma once

#include <benchmark/benchmark.h>

#include <utility>

struct QvmBenchTarget {
  const char* szName;  // the benchmark's file name without its extension
  int (*pfnMain)(int a_iArgc, char** a_aszArgv);
};

// Ended by an entry whose szName is nullptr.
extern const QvmBenchTarget qvm_bench_targets[];

// Whether this run is that of the benchmark source named a_szName
// (QVM_BENCH_TARGET): only its benchmarks are registered.
bool QvmBenchChosen(const char* a_szName);
// Keeps a_p, a benchmark of a source not run, unregistered until the
// program ends; a_p, so that the settings chained to it still apply.
benchmark::internal::Benchmark* QvmBenchUnregistered(benchmark::internal::Benchmark* a_p);
