#!/usr/bin/env python3
"""Tests of the merged test sources (scripts/merge_tests.py), judged by the compiler: sources that share file-local
names, class names and macros compile as one and list the program's sources, a header beside a source is found from the build folder, a header
meant to be included inside code stays where it is, and an unchanged file is not written again; fuzz targets so merged
keep entry points of their own, which the dispatcher picks by QVM_FUZZ_TARGET; benchmarks so merged keep their own
main and register only their own benchmarks, in a run that QVM_BENCH_TARGET names."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
MERGE = os.path.join(TOP, 'scripts', 'merge_tests.py')

# Two sources as tests are written: each with its own helper of the same name, a class of the same name with
# another layout, a macro of the same name, and a header beside it.
FIRST = '''// first
#include <string>

#include "beside.h"

#define LIMIT 1
namespace {
int Helper() { return LIMIT + Beside(); }
}  // namespace
struct Fixture { int a; };
int First() { return Helper() + Fixture{1}.a; }
'''
SECOND = '''/* second,
   over two lines */
#include <vector>
#include "beside.h"
#define LIMIT 2
static int Helper() { return LIMIT; }
struct Fixture { std::vector<int> v; int b; };
int Second() {
  int iSum = 0;
#define ITEM(n) iSum += n;
#include "items.def"
#undef ITEM
  return Helper() + iSum + Fixture{{}, 2}.b;
}
'''
BESIDE = '#pragma once\ninline int Beside() { return 3; }\n'
ITEMS = 'ITEM(4)\nITEM(5)\n'

# Two fuzz targets with a helper of the same name; the second has an initialiser too. Each reports what it was given
# through its exit code's stand-in, the value it returns.
FIRST_FUZZ = '''#include <cstddef>
#include <cstdint>
namespace {
int Helper(size_t a_sizet) { return (int)a_sizet + 10; }
}  // namespace
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t a_sizet) { return Helper(a_sizet); }
'''
SECOND_FUZZ = '''#include <cstddef>
#include <cstdint>
static int s_iInit = 0;
static int Helper(size_t a_sizet) { return (int)a_sizet + 20 + s_iInit; }
extern "C" int LLVMFuzzerInitialize(int* a_piArgc, char***) { s_iInit = *a_piArgc * 100; return 0; }
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t a_sizet) { return Helper(a_sizet); }
'''
THIRD_FUZZ = FIRST_FUZZ.replace('+ 10', '+ 30')
# Calls the dispatcher's entry points as libFuzzer does and prints what the chosen target returned.
FUZZ_MAIN = '''#include <cstddef>
#include <cstdint>
#include <cstdio>
extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t);
int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  const uint8_t au8[3] = {1, 2, 3};
  printf("%d\\n", LLVMFuzzerTestOneInput(au8, sizeof au8));
  return 0;
}
'''

# Benchmarks with a helper of the same name: one registers by the library's macros and takes the library's
# main, one registers at start by RegisterBenchmark (settings chained) and has a main of its own, one registers a
# fixture's.
FIRST_BENCH = '''#include <benchmark/benchmark.h>
namespace {
void Helper(benchmark::State& a_state) { for (auto _ : a_state) {} }
}  // namespace
BENCHMARK(Helper);
BENCHMARK(Helper)->Name("BM_FirstNamed")->Arg(3);
BENCHMARK_MAIN();
'''
SECOND_BENCH = '''#include <benchmark/benchmark.h>
#include <cstdio>
static void Helper(benchmark::State& a_state, int a_i) { for (auto _ : a_state) benchmark::DoNotOptimize(a_i); }
static const bool s_bl = [] {
  benchmark::RegisterBenchmark("BM_SecondAtStart", Helper, 2)->Arg(1);
  return true;
}();
int main(int argc, char** argv) {
  printf("second's own main\\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
'''
THIRD_BENCH = '''#include <benchmark/benchmark.h>
class Fixture : public benchmark::Fixture {};
BENCHMARK_F(Fixture, BM_ThirdFixture)(benchmark::State& a_state) { for (auto _ : a_state) {} }
BENCHMARK_MAIN();
'''


def merge_three(tmp, folder, mode, program, listed, sources):
    """Writes three sources below tmp/folder and merges them in two parts: the
    first compiles the first two (whose names clash), the second the third.
    Returns the two merged parts' paths."""
    src = os.path.join(tmp, folder)
    os.makedirs(src)
    path = []
    for name, text in sources:
        path.append(os.path.join(src, name + '.cpp'))
        with open(path[-1], 'w') as f:
            f.write(text)
    merged = os.path.join(tmp, 'build', 'merged')
    parts = [os.path.join(merged, '%s_%d.cpp' % (program, n)) for n in (0, 1)]
    manifest = os.path.join(tmp, 'manifest.txt')
    with open(manifest, 'w') as f:
        f.write('%s\t%s;%s\t%s\n' % (parts[0], path[0], path[1],
                                     ';'.join(listed + name + '.cpp' for name, _ in sources)))
        f.write('%s\t%s\n' % (parts[1], path[2]))
    subprocess.run([sys.executable, MERGE, mode, manifest], check=True)
    return parts


def run_named(exe, variable, name, *args):
    """Runs exe with the environment variable naming the program part to run
    set to name (left out when name is None)."""
    env = dict(os.environ)
    env.pop(variable, None)
    if name is not None:
        env[variable] = name
    return subprocess.run([exe] + list(args), env=env, capture_output=True, text=True)


class MergeTestsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        self.src = os.path.join(self.tmp, 'tests', 'folder')
        os.makedirs(self.src)
        for name, text in (('first_test.cpp', FIRST), ('second_test.cpp', SECOND), ('beside.h', BESIDE),
                           ('items.def', ITEMS)):
            with open(os.path.join(self.src, name), 'w') as f:
                f.write(text)
        self.out = os.path.join(self.tmp, 'build', 'tests', 'merged', 'folder_tests_0.cpp')
        self.manifest = os.path.join(self.tmp, 'manifest.txt')
        sources = ';'.join(os.path.join(self.src, n) for n in ('first_test.cpp', 'second_test.cpp'))
        with open(self.manifest, 'w') as f:
            f.write(self.out + '\t' + sources + '\tfolder/first_test.cpp;folder/second_test.cpp\n')

    def merge(self):
        subprocess.run([sys.executable, MERGE, self.manifest], check=True)

    def test_sources_with_the_same_names_compile_as_one(self):
        self.merge()
        with open(self.out) as f:
            text = f.read()
        # the header beside the sources is named from the build folder, once
        self.assertEqual(text.count('#include "../../../tests/folder/beside.h"'), 1)
        # the list included inside a function stays there
        self.assertNotIn('items.def', text.split('namespace')[0])
        main = os.path.join(self.tmp, 'main.cpp')
        with open(main, 'w') as f:
            f.write('#include "%s"\n#include <cstring>\nint main() {\n'
                    '  if (strcmp(qvm_merged_sources[1], "folder/second_test.cpp") || qvm_merged_sources[2]) return 1;\n'
                    '  return qvm_merged_1::First() + qvm_merged_2::Second() == 18 ? 0 : 1;\n}\n' % self.out)
        exe = os.path.join(self.tmp, 'merged')
        subprocess.run(['g++', '-std=c++17', '-Wall', '-Wextra', '-Werror', '-o', exe, main], check=True)
        subprocess.run([exe], check=True)

    def test_an_unchanged_file_is_not_written_again(self):
        self.merge()
        os.utime(self.out, (1, 1))
        self.merge()
        self.assertEqual(os.stat(self.out).st_mtime, 1)
        # a change of a source's own text alone leaves the file as it is (it is included, not copied)
        second = os.path.join(self.src, 'second_test.cpp')
        with open(second, 'a') as f:
            f.write('int Third() { return 3; }\n')
        self.merge()
        self.assertEqual(os.stat(self.out).st_mtime, 1)
        # a header more at its top is a new text
        with open(second) as f:
            text = f.read()
        with open(second, 'w') as f:
            f.write('#include <map>\n' + text)
        self.merge()
        self.assertNotEqual(os.stat(self.out).st_mtime, 1)


class MergeFuzzTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        self.parts = merge_three(self.tmp, os.path.join('tests', 'fuzz'), '--fuzz', 'fuzz_targets', 'fuzz/',
                                 (('first_fuzz', FIRST_FUZZ), ('second_fuzz', SECOND_FUZZ), ('third_fuzz', THIRD_FUZZ)))
        main = os.path.join(self.tmp, 'main.cpp')
        with open(main, 'w') as f:
            f.write(FUZZ_MAIN)
        self.exe = os.path.join(self.tmp, 'fuzz_targets')
        support = os.path.join(TOP, 'tests', 'support')
        subprocess.run(['g++', '-std=c++17', '-Wall', '-Wextra', '-Werror', '-I', support, '-o', self.exe, main,
                        os.path.join(support, 'merged_fuzz_main.cpp')] + self.parts, check=True)

    def run_target(self, name, *args):
        return run_named(self.exe, 'QVM_FUZZ_TARGET', name, *args)

    def test_the_named_target_runs_with_its_own_initialiser(self):
        first = self.run_target('first_fuzz')
        self.assertEqual((first.returncode, first.stdout), (0, '13\n'))
        # two arguments: the initialiser saw argc 2
        second = self.run_target('second_fuzz', 'x')
        self.assertEqual((second.returncode, second.stdout), (0, '223\n'))
        third = self.run_target('third_fuzz')
        self.assertEqual((third.returncode, third.stdout), (0, '33\n'))

    def test_an_unknown_or_missing_name_fails_before_any_input(self):
        for name, says in (('fourth_fuzz', 'QVM_FUZZ_TARGET=fourth_fuzz names no fuzz target'),
                           (None, 'QVM_FUZZ_TARGET is not set')):
            run = self.run_target(name)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout, '')
            self.assertIn(says, run.stderr)
            self.assertIn('  first_fuzz\n  second_fuzz\n  third_fuzz\n', run.stderr)


class MergeBenchTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists('/usr/include/benchmark/benchmark.h'):
            self.skipTest('Google Benchmark is not installed')
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        self.parts = merge_three(self.tmp, 'bench', '--bench', 'benchmarks', '',
                                 (('first_bench', FIRST_BENCH), ('second_bench', SECOND_BENCH),
                                  ('third_bench', THIRD_BENCH)))
        self.exe = os.path.join(self.tmp, 'benchmarks')
        support = os.path.join(TOP, 'tests', 'support')
        subprocess.run(['g++', '-std=c++17', '-Wall', '-Wextra', '-Werror', '-I', support, '-o', self.exe,
                        os.path.join(support, 'merged_bench_main.cpp')] + self.parts + ['-lbenchmark', '-lpthread'],
                       check=True)

    def run_bench(self, name, *args):
        return run_named(self.exe, 'QVM_BENCH_TARGET', name, *args)

    def test_the_named_benchmark_runs_its_own_main_and_benchmarks_only(self):
        first = self.run_bench('first_bench', '--benchmark_list_tests')
        self.assertEqual((first.returncode, first.stdout), (0, 'Helper\nBM_FirstNamed/3\n'))
        second = self.run_bench('second_bench', '--benchmark_list_tests')
        self.assertEqual((second.returncode, second.stdout), (0, "second's own main\nBM_SecondAtStart/1\n"))
        third = self.run_bench('third_bench', '--benchmark_list_tests')
        self.assertEqual((third.returncode, third.stdout), (0, 'Fixture/BM_ThirdFixture\n'))

    def test_an_unknown_or_missing_name_fails_before_any_benchmark(self):
        for name, says in (('fourth_bench', 'QVM_BENCH_TARGET=fourth_bench names no benchmark'),
                           (None, 'QVM_BENCH_TARGET is not set')):
            run = self.run_bench(name, '--benchmark_list_tests')
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout, '')
            self.assertIn(says, run.stderr)
            self.assertIn('  first_bench\n  second_bench\n  third_bench\n', run.stderr)


if __name__ == '__main__':
    unittest.main()
