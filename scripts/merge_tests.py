#!/usr/bin/env python3
"""merge_tests.py [--fuzz | --bench] MANIFEST: writes the sources of the merged test programs (with --fuzz, of the
merged fuzz programs; with --bench, of the merged benchmark program).

Each line of MANIFEST is "OUTPUT<TAB>SOURCE[;SOURCE...][<TAB>LISTED]": OUTPUT
becomes one source that compiles the given test sources together. LISTED, on
the first part of a program, is its sources' paths below tests/ (separated by
";"), which OUTPUT then defines as qvm_merged_sources, the list the program's
main (tests/support/merged_main.cpp) checks each test's file against. Every test
source keeps its own names: its text is included inside a namespace of its own
(qvm_merged_<n>, n counting over the whole manifest, so that sources compiled
apart but linked into one program never share a class), and the macros it
defines are undefined after it. The headers a source includes at its top
(before its first line of code) are included first, outside every namespace,
so that a second inclusion inside the namespace finds its include guard.

Sources are included by
paths relative to OUTPUT, so the text is the same in every clone of the tree
(the compiler cache keys on it). A file is rewritten only when its text
changes, so that an unchanged one is not compiled again.

With --fuzz the sources are fuzz targets: each one's LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize, if it has
one) is renamed qvm_merged_<n>_TestOneInput (_Initialize), and the first part of a program defines, in place of
qvm_merged_sources, qvm_fuzz_targets: each target's name (its file's name without the extension) with its
functions, which the program's dispatcher (tests/support/merged_fuzz_main.cpp) picks from.

With --bench the sources are benchmarks: each one's main is renamed qvm_merged_<n>_main, and the benchmarks it
registers (by the library's macros or by RegisterBenchmark) are registered only in a run of that benchmark
(QvmBenchChosen, tests/support/merged_bench.h). The first part of the program defines, in place of
qvm_merged_sources, qvm_bench_targets: each benchmark's name (its file's name without the extension) with its main,
which the program's main (tests/support/merged_bench_main.cpp) picks from.
"""
import functools
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]')
DEFINE = re.compile(r'^\s*#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)')


def top_includes(lines):
    """The #include lines before the source's first line of code."""
    found = []
    in_comment = False
    continued = False
    for line in lines:
        text = line.strip()
        if in_comment:
            if '*/' in text:
                in_comment = False
            continue
        if continued:
            continued = text.endswith('\\')
            continue
        if not text or text.startswith('//'):
            continue
        if text.startswith('/*'):
            in_comment = '*/' not in text
            continue
        if text.startswith('#'):
            if INCLUDE.match(text):
                found.append(text)
            continued = text.endswith('\\')
            continue
        break
    return found


def from_output(include, src, output):
    """INCLUDE as OUTPUT must write it: a header found beside SRC by its own
    folder is named by its path from OUTPUT's."""
    m = re.match(r'^\s*#\s*include\s*"([^"]+)"', include)
    if m:
        beside = os.path.join(os.path.dirname(src), m.group(1))
        if os.path.exists(beside):
            return '#include "%s"' % os.path.relpath(beside, os.path.dirname(output))
    return include


@functools.lru_cache(maxsize=None)
def source_text(src):
    """The text of SRC, read once (a fuzz program's table reads its sources again)."""
    with open(src, encoding='utf-8') as f:
        return f.read()


def listed_text(listed):
    """The definition of qvm_merged_sources for the paths LISTED."""
    rows = ''.join('    "%s",\n' % name for name in listed.split(';'))
    return ('\nextern const char* const qvm_merged_sources[];\n'
            'const char* const qvm_merged_sources[] = {\n%s    nullptr};\n' % rows)


FUZZ_ENTRIES = ('TestOneInput', 'Initialize')


def fuzz_entries(text):
    """The libFuzzer entry points a fuzz target's TEXT defines."""
    return [e for e in FUZZ_ENTRIES if re.search(r'\bLLVMFuzzer%s\s*\(' % e, text)]


def fuzz_table_text(listed, sources, first):
    """The definition of qvm_fuzz_targets for the targets LISTED (paths below tests/) of SOURCES, numbered from
    FIRST."""
    decls, rows = [], []
    for n, (name, src) in enumerate(zip(listed.split(';'), sources), first):
        entries = fuzz_entries(source_text(src))
        if 'TestOneInput' not in entries:
            raise SystemExit('%s: no LLVMFuzzerTestOneInput' % src)
        decls.append('extern "C" int qvm_merged_%d_TestOneInput(const uint8_t*, size_t);\n' % n)
        init = 'nullptr'
        if 'Initialize' in entries:
            decls.append('extern "C" int qvm_merged_%d_Initialize(int*, char***);\n' % n)
            init = 'qvm_merged_%d_Initialize' % n
        stem = os.path.splitext(os.path.basename(name))[0]
        rows.append('    {"%s", qvm_merged_%d_TestOneInput, %s},\n' % (stem, n, init))
    return ('\n#include "merged_fuzz.h"\n\n' + ''.join(decls) +
            'const QvmFuzzTarget qvm_fuzz_targets[] = {\n%s    {nullptr, nullptr, nullptr}};\n' % ''.join(rows))


def bench_table_text(listed, first):
    """The definition of qvm_bench_targets for the benchmarks LISTED (paths below the program's folder), numbered
    from FIRST."""
    decls, rows = [], []
    for n, name in enumerate(listed.split(';'), first):
        decls.append('namespace qvm_merged_%d {\nint qvm_merged_%d_main(int, char**);\n}\n' % (n, n))
        stem = os.path.splitext(os.path.basename(name))[0]
        rows.append('    {"%s", qvm_merged_%d::qvm_merged_%d_main},\n' % (stem, n, n))
    return ('\n' + ''.join(decls) +
            'const QvmBenchTarget qvm_bench_targets[] = {\n%s    {nullptr, nullptr}};\n' % ''.join(rows))


def bench_register_text(src, n):
    """What renames the registrations of benchmark source SRC (number N): the library's macros name theirs with
    its namespace, and a source may also register its own at start (RegisterBenchmark). Each registers only in a
    run of SRC's benchmarks."""
    stem = os.path.splitext(os.path.basename(src))[0]
    return ('namespace benchmark {\nnamespace internal {\n'
            'inline Benchmark* qvm_merged_%d_register(Benchmark* a_p) {\n'
            '  return QvmBenchChosen("%s") ? RegisterBenchmarkInternal(a_p) : QvmBenchUnregistered(a_p);\n}\n'
            '}  // namespace internal\n'
            'template <class... Args>\n'
            'internal::Benchmark* qvm_merged_%d_RegisterBenchmark(const char* a_szName, Args&&... a_args) {\n'
            '  if (QvmBenchChosen("%s")) return RegisterBenchmark(a_szName, std::forward<Args>(a_args)...);\n'
            '  return QvmBenchUnregistered(new internal::FunctionBenchmark(a_szName, nullptr));\n}\n'
            '}  // namespace benchmark\n' % (n, stem, n, stem))


def merged_text(output, sources, first, fuzz=False, bench=False):
    heads, parts = [], []
    if bench:
        heads.append('#include "merged_bench.h"')
    for n, src in enumerate(sources, first):
        lines = source_text(src).splitlines()
        for inc in top_includes(lines):
            inc = from_output(inc, src, output)
            if inc not in heads:
                heads.append(inc)
        macros = []
        for line in lines:
            m = DEFINE.match(line)
            if m and m.group(1) not in macros:
                macros.append(m.group(1))
        rel = os.path.relpath(src, os.path.dirname(output))
        renamed = ['LLVMFuzzer' + e for e in FUZZ_ENTRIES] if fuzz else []
        part = ''.join('#define %s qvm_merged_%d_%s\n' % (r, n, r[len('LLVMFuzzer'):]) for r in renamed)
        if bench:
            renamed = ['main', 'RegisterBenchmarkInternal', 'RegisterBenchmark']
            part = (bench_register_text(src, n) + '#define main qvm_merged_%d_main\n' % n +
                    '#define RegisterBenchmarkInternal qvm_merged_%d_register\n' % n +
                    '#define RegisterBenchmark qvm_merged_%d_RegisterBenchmark\n' % n)
        part += 'namespace qvm_merged_%d {\n#include "%s"\n}  // namespace qvm_merged_%d\n' % (n, rel, n)
        part += ''.join('#undef %s\n' % m for m in macros + renamed)
        parts.append(part)
    kind = 'benchmark' if bench else 'test'
    return ('// generated by scripts/merge_tests.py: these %s sources compiled as one\n' % kind + '\n'.join(heads) +
            '\n\n' + '\n'.join(parts))


def program_sources(entries, index):
    """The sources of the program whose first part is ENTRIES[INDEX]: those of its parts, in order."""
    sources = entries[index][1].split(';')
    for entry in entries[index + 1:]:
        if len(entry) > 2:
            break
        sources += entry[1].split(';')
    return sources


def main():
    args = sys.argv[1:]
    fuzz = args[:1] == ['--fuzz']
    bench = args[:1] == ['--bench']
    if fuzz or bench:
        args = args[1:]
    first = 1
    with open(args[0], encoding='utf-8') as f:
        entries = [line.rstrip('\n').split('\t') for line in f if line.strip()]
    for index, entry in enumerate(entries):
        output, sources = entry[0], entry[1]
        members = sources.split(';')
        text = merged_text(output, members, first, fuzz, bench)
        if len(entry) > 2 and fuzz:
            text += fuzz_table_text(entry[2], program_sources(entries, index), first)
        elif len(entry) > 2 and bench:
            text += bench_table_text(entry[2], first)
        elif len(entry) > 2:
            text += listed_text(entry[2])
        first += len(members)
        old = None
        if os.path.exists(output):
            with open(output, encoding='utf-8') as f:
                old = f.read()
        if old != text:
            os.makedirs(os.path.dirname(output), exist_ok=True)
            with open(output, 'w', encoding='utf-8') as f:
                f.write(text)


if __name__ == '__main__':
    main()
