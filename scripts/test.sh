#!/usr/bin/env bash
# test.sh: installs what is missing, builds, and runs every test: an
# AddressSanitizer+UndefinedBehaviorSanitizer build (clang) that runs every
# test and also holds the libFuzzer targets and the benchmarks (built, not
# run), a ThreadSanitizer build (g++) that runs the tests of tests/tsan.list,
# a hardened g++ build (a distribution's package flags) that builds the
# whole product and runs every test again, and short libFuzzer runs. Every
# tree treats warnings as errors (scripts/build.sh sets QVM_WERROR). The
# hardened tree builds every product source with g++, so both compilers see
# them all; the ThreadSanitizer tree builds only what its tests need. Each
# tree lives below build/ci/ (build/release stays the developers' tree). The
# sanitizer trees keep line tables only (what their reports need). Every
# tree compiles each library subfolder a few sources at a time (QVM_UNITY):
# most of a source's compile is starting the compiler and parsing the
# headers. The clang tree compiles at -O0 (at -O1 its tests took a sixth
# less processor time and its build a quarter more: no clear gain over the
# stage), the ThreadSanitizer tree at -O1 and its test sources at -O0. The
# clang tree compiles the libraries once, without the fuzzer's coverage
# instrumentation (it made the tests a third slower): its fuzz targets link
# them as the tests do, with the coverage of their own code only, which the
# short runs take (QVM_FUZZ_TWINS=OFF); its test and benchmark sources are compiled without
# the sanitizers' instrumentation and without debug information (the code
# under test keeps both), those of the ThreadSanitizer tree with it. Every
# tree compiles the test sources of one folder into one program
# (QVM_TEST_MERGED, the subfolders of tests/database/core,
# tests/database/profiles, tests/device and tests/peers with their folder:
# 23 programs fewer to compile and link, about 53 s less processor time in
# the clang tree, 84 s in the hardened one; each source's tests still run
# as a ctest of their own;
# the clang tree also its fuzz targets, each run by its name), and ctest
# runs each source's tests whole (tests/isolated.list names the tests that
# keep a process of their own). The time of each stage is printed at the
# end, also when one fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh
jobs=$(nproc)
# Many tests wait (for a child, a timer, a file) rather than compute: ctest
# runs three times as many as there are cores (with twice as many, the two
# cores of a CI machine stood idle about a tenth of each test stage).
test_jobs=$((3 * jobs))
stages=()
cpu_file=$(mktemp)
report() {
  # (a configure still running in the background ends first)
  [ -z "${cfg_pid:-}" ] || wait "$cfg_pid" 2>/dev/null || true
  rm -f "$cpu_file" ${cfg_log:+"$cfg_log"} ${places:+"$places"}
  [ ${#stages[@]} -eq 0 ] && return
  echo "stage times (wall, and processor time of its processes):"
  printf '  %s\n' "${stages[@]}"
}
trap report EXIT

# cpu: seconds of processor time (user and system) that the finished
# children used so far (read in this shell: a subshell has no children yet).
cpu_now() {
  times >"$cpu_file"
  cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' \
    "$cpu_file")
}
stage_start() {
  echo "== $1"
  stage=$1
  t0=$SECONDS
  cpu_now
  c0=$cpu
}
stage_end() {
  cpu_now
  local wall=$((SECONDS - t0)) used=$((cpu - c0))
  stages+=("$(printf '%-50s wall %3d:%02d  cpu %3d:%02d' "$stage" $((wall / 60)) $((wall % 60)) $((used / 60)) $((used % 60)))")
}
# Before anything is built: every file of the product is reached through
# the file layer's seam (a second or two).
stage_start "file calls through the seam"
python3 scripts/check_file_calls.py
stage_end
# The compiler flags of the clang tree (sanitizers and fuzz targets), of the
# g++ (ThreadSanitizer) tree and of the hardened tree. Every tree precompiles
# the test programs' shared headers (QVM_TEST_PCH): parsing them was about a
# third of a test source's compile. (The libraries' sources take none: a
# precompiled header carries the paths of the clone it was built in, so every
# source compiled with one misses the compiler cache in a fresh clone.)
common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVM_UNITY=ON -DQVM_TEST_PCH=ON -DQVM_TEST_PER_PROGRAM=ON -DQVM_TEST_MERGED=ON)
# The interpreter scripts/deps.sh installs (the distribution's, with the
# imaging module the tests judge images with), else the one python3 names,
# resolved once for every tree: behind a version manager's shim each call of
# the build's generators, checks and Python tests first ran the shim's shell
# scripts (about 0.6 s of processor time a call, some 25 calls a run), and a
# locally built interpreter that loads its library shared started in twice
# the time (70 against 37 ms; the tests start python3 some 400 times a run).
python=/usr/bin/python3
[ -x "$python" ] && "$python" -c 'import PIL' 2>/dev/null ||
  python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null || true)
py=()
if [ -n "$python" ] && [ -x "$python" ]; then py=("-DPython3_EXECUTABLE=$python"); fi
common+=(${py[@]+"${py[@]}"})
# The g++ trees compile up to 30 test sources of a folder together, the
# clang tree 10: g++ takes over 2 s of processor time to load the
# precompiled header into each compile and generates the code the sources
# share again in each, where clang does either in a fraction of that (three
# parts of the rules' tests compiled as one took half the processor time of
# the three with g++; two as one took no less than the two with clang).
gxx_merge=-DQVM_TEST_MERGE_SIZE=30
# The g++ tree builds at -O1: its tests took 40 % more processor time at -O0,
# more than -O0 saves of the compile.
threads=("${common[@]}" "$gxx_merge" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DQVM_TEST_COMPILE_OPTIONS=-O0
         -DQVM_TEST_UNLISTED=skip)
# gold links the many programs in about half bfd's time (driver.so keeps
# bfd: gold does not read its version script)
threads+=("-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold" "-DCMAKE_SHARED_LINKER_FLAGS=")
# clang builds the AddressSanitizer tree, fuzz targets included, in about two
# thirds of the processor time g++ took; its test programs compile without
# the sanitizers' instrumentation in about two thirds of the time (the code
# under test keeps it). Its programs link with lld: as fast as gold here, and
# gold warns about every local symbol of clang's sanitizer runtime that an
# exporting program holds. The sanitizers' data of each checked place (the
# source file's name, the variable's) holds pointers, some 350,000 in a test
# program or driver.so, which a position-independent file has the loader
# relocate at every start: the tree's programs link at a fixed address
# (-no-pie), and its libraries (bfd) store their relocations packed
# (-z pack-relative-relocs, which this glibc reads). A test program started
# in about two thirds of the processor time so, a helper that loads driver.so
# in three quarters, a fuzz target in two thirds.
clang_tree=("${common[@]}" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O0 -g1 -DNDEBUG"
            "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g1 -DNDEBUG" "-DQVM_TEST_COMPILE_OPTIONS=-O0;-g0" -DCMAKE_C_COMPILER=clang
            -DCMAKE_CXX_COMPILER=clang++ -DQVM_TEST_UNINSTRUMENTED=ON
            "-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -no-pie" "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,-z,pack-relative-relocs"
            "-DCMAKE_MODULE_LINKER_FLAGS=-Wl,-z,pack-relative-relocs" -DQVM_FUZZ_TWINS=OFF)
# The hardened tree: the tree as a distribution's package build compiles it,
# with the distribution's default flags (Debian's dpkg-buildflags with
# hardening=+all): g++ at -O2, glibc's checked buffers
# (_FORTIFY_SOURCE=2, which aborts a call whose buffer is smaller than it
# may write, and warns of a result such as symlink's left unchecked), the
# stack protector, format checks, and programs and libraries linked
# read-only after relocation with every symbol bound at the start. Debug
# information is line tables only (-g1 for the distribution's -g): g++
# generates the same code either way (the disassembly of the product's
# objects is the same), and the tree's links take half the processor time
# (cold, three alternated pairs: 69, 47 and 38 s against 39, 23 and 18 s);
# its compiles take no less (the product's 65 at -g1 384 s against 363 s,
# two alternated rounds one at a time). What no
# installation holds is compiled for less: the test sources at -O0 without
# debug information and without the checked buffers (which need the
# optimiser; the code under test keeps them), the stand-ins of peers/ at -O1
# without debug information. The test sources' compiles were most of the
# tree's build: -O0 takes a fifth less processor time than -O1 (and -O1
# less than half of -O2 -g), -O1 without debug information about half of
# -O2 -g for a stand-in. The test programs and their helpers link with gold
# (the 33 largest links 9.3 s of processor time against 17.4 s with the
# default linker), the product as a distribution links it.
hardening="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security"
relro="-Wl,-z,relro,-z,now"
hardened=("${common[@]}" "$gxx_merge" "-DCMAKE_C_FLAGS=$hardening" "-DCMAKE_CXX_FLAGS=$hardening"
          "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
          "-DQVM_TEST_COMPILE_OPTIONS=-O0;-g0;-U_FORTIFY_SOURCE" "-DQVM_PEER_COMPILE_OPTIONS=-O1;-g0"
          "-DCMAKE_EXE_LINKER_FLAGS=$relro" "-DCMAKE_SHARED_LINKER_FLAGS=$relro"
          "-DCMAKE_MODULE_LINKER_FLAGS=$relro" -DQVM_BENCH=OFF "-DQVM_TEST_LINK_OPTIONS=-fuse-ld=gold")
fuzz=OFF
if [ -d tests/fuzz ] && ls tests/fuzz/*_fuzz.cpp >/dev/null 2>&1; then fuzz=ON; fi

stage_start "ASan + UBSan (clang; fuzz targets too): build"
# intercept_tls_get_addr=0: the runtime's record of each thread's dynamic
# TLS blocks guesses a block's bounds from the 16 bytes before it when the
# block starts 16 bytes into a page; with this glibc those bytes are the
# allocator's chunk header, and the leak scan at exit then read from an
# address such as 0x640 and its tracer crashed ("Tracer caught signal 11").
# Without the record the blocks stay reachable through the loader's own
# allocations, which the scan treats as live.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
CC=clang CXX=clang++ bash scripts/build.sh build/ci/asan "${clang_tree[@]}" -DQVM_SANITIZE=address,undefined \
  -DQVM_BENCH=ON -DQVM_FUZZ=$fuzz
stage_end
# The g++ trees are configured meanwhile, in the background: a configure
# is mostly one process waiting on others (the compilers' checks, Python),
# some 15-20 s of an idle core each. (Their processor time is counted in the
# stage during which they end.)
cfg_log=$(mktemp)
(QVM_CONFIGURE_ONLY=1 bash scripts/build.sh build/ci/tsan "${threads[@]}" -DQVM_SANITIZE=thread -DQVM_BENCH=OFF &&
  QVM_CONFIGURE_ONLY=1 bash scripts/build.sh build/ci/hardened "${hardened[@]}") >"$cfg_log" 2>&1 &
cfg_pid=$!
# configured: waits for the background configures; their output on failure
configured() {
  [ -n "${cfg_pid:-}" ] || return 0
  local status=0
  wait "$cfg_pid" || status=$?
  cfg_pid=
  [ "$status" -eq 0 ] || { echo "configuring the g++ trees failed:"; cat "$cfg_log"; }
  rm -f "$cfg_log"
  return "$status"
}
# Tests write only below their own temporary folders: what the product
# would write to in the machine's own folders (/var, /opt, /etc, the
# user's home; scripts/machine_places.sh) is listed before the first test
# and compared after the last, and anything new there fails the run.
places=$(mktemp)
bash scripts/machine_places.sh snapshot "$places"
stage_start "ASan + UBSan: tests"
(cd build/ci/asan && ctest --output-on-failure -j "$test_jobs" --timeout 1800)
stage_end

stage_start "g++ tree (ThreadSanitizer): build"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
configured
QVM_BUILD_TARGET=tsan bash scripts/build.sh build/ci/tsan
stage_end
if [ -f tests/tsan.list ] && grep -q '[^[:space:]]' tests/tsan.list; then
  stage_start "ThreadSanitizer (programs in tests/tsan.list): tests"
  labels=$(grep -v '^#' tests/tsan.list | awk 'NF { print $1 }' | paste -sd'|')
  (cd build/ci/tsan && ctest --output-on-failure -j "$test_jobs" --timeout 1800 -L "^($labels)\$")
  stage_end
fi

stage_start "g++ hardened (distribution's flags): build"
bash scripts/build.sh build/ci/hardened
stage_end
stage_start "g++ hardened: tests"
# Every test program; of the tree's Python checks, which the clang stage
# runs, only the install rules' test, which looks at what this tree built.
checks=$(find tests -name '*_test.py' ! -name install_rules_test.py -printf '%f\n' | sed 's/\.py$//' | paste -sd'|')
(cd build/ci/hardened && ctest --output-on-failure -j "$test_jobs" --timeout 1800 ${checks:+-E "^($checks)\$"})
stage_end

if [ "$fuzz" = ON ]; then
  stage_start "libFuzzer: short runs"
  # Each target replays its whole seed corpus, then fuzzes QVM_FUZZ_RUNS
  # inputs more, within QVM_FUZZ_MAX_SECONDS (libFuzzer stops once more whole
  # seconds than that have passed; the replay is never cut short). The
  # tree's fuzz/targets.txt names each target and the program that holds it
  # (a merged program runs the target QVM_FUZZ_TARGET names).
  runs=${QVM_FUZZ_RUNS:-500} max_seconds=${QVM_FUZZ_MAX_SECONDS:-1}
  list=build/ci/asan/fuzz/targets.txt
  for src in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$src" .cpp)
    grep -q "^$name	" "$list" || { echo "$list lacks the fuzz target $name"; exit 1; }
  done
  echo "$(wc -l <"$list") targets, corpus + $runs runs each (at most $max_seconds s of fuzzing), $jobs at a time"
  # fuzz_one "NAME<TAB>PROGRAM" RUNS MAX_SECONDS
  fuzz_one() {
    local name=${1%%$'\t'*} program=${1#*$'\t'} runs=$2 max_seconds=$3 work
    corpus=tests/fuzz/corpus/${name%_fuzz}
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    # the seeds, and the one input libFuzzer runs when there are none
    local seeds
    seeds=$(find "$work" -type f | wc -l)
    local dict=()
    [ -f "tests/fuzz/${name%_fuzz}.dict" ] && dict=(-dict="tests/fuzz/${name%_fuzz}.dict")
    # -print_funcs=0: libFuzzer names each new function it reaches through
    # llvm-symbolizer, which it starts at the first one and which read the
    # program's debug information for about a second of the run's two.
    # (a crashing input is written into the work folder, kept on failure)
    if QVM_FUZZ_TARGET=$name "$program" -runs=$((seeds + 1 + runs)) -max_total_time="$max_seconds" -print_funcs=0 \
      -rss_limit_mb=2048 -artifact_prefix="$work/" "${dict[@]}" "$work" >"$work.log" 2>&1; then
      echo "-- $name"
      rm -rf "$work" "$work.log"
    else
      echo "-- $name FAILED"
      tail -50 "$work.log"
      return 1
    fi
  }
  export -f fuzz_one
  xargs -d '\n' -P "$jobs" -I{} bash -c 'fuzz_one "$1" "$2" "$3"' _ {} "$runs" "$max_seconds" <"$list"
  stage_end
fi

bash scripts/machine_places.sh compare "$places"
echo "all test runs passed"
