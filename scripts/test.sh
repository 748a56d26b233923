#!/usr/bin/env bash
# test.sh: installs what is missing, builds, and runs every test four ways:
# a plain build, an AddressSanitizer+UndefinedBehaviorSanitizer build, a
# ThreadSanitizer build of the tests labelled for it, and short libFuzzer
# runs (clang). Each stage builds only the targets it runs, in a tree of its
# own below build/ci/ (build/release stays the developers' tree): no debug
# information in the plain tree and line tables only in the sanitizer trees
# (what their reports need); the fuzz tree is built at -O1, and so are the
# test programs of every tree (the code under test keeps -O2). The time of
# each stage is printed at the end, also when one fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh
jobs=$(nproc)
# Many tests wait (for a child, a timer, a file) rather than compute: ctest
# runs twice as many as there are cores.
test_jobs=$((2 * jobs))
stages=()
cpu_file=$(mktemp)
report() {
  rm -f "$cpu_file"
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
# The compiler flags of the plain tree, the sanitizer trees and the fuzz tree.
plain=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
       "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DQVM_TEST_COMPILE_OPTIONS=-O1)
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
           "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DQVM_TEST_COMPILE_OPTIONS=-O1)
# gold links the many test programs in about half bfd's time (driver.so keeps
# bfd: gold does not read its version script)
gold=("-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold" "-DCMAKE_SHARED_LINKER_FLAGS=")
plain+=("${gold[@]}")
sanitized+=("${gold[@]}")
fuzzing=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

stage_start "plain: build"
bash scripts/build.sh build/ci/plain "${plain[@]}"
stage_end
stage_start "plain: tests"
(cd build/ci/plain && ctest --output-on-failure -j "$test_jobs" --timeout 300)
stage_end

stage_start "AddressSanitizer + UndefinedBehaviorSanitizer: build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash scripts/build.sh build/ci/asan "${sanitized[@]}" -DQVM_SANITIZE=address,undefined -DQVM_BENCH=OFF
stage_end
stage_start "AddressSanitizer + UndefinedBehaviorSanitizer: tests"
(cd build/ci/asan && ctest --output-on-failure -j "$test_jobs" --timeout 600)
stage_end

if [ -f tests/tsan.list ] && grep -q '[^[:space:]]' tests/tsan.list; then
  stage_start "ThreadSanitizer (programs in tests/tsan.list): build"
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  # The target "tsan" builds the listed programs and what they load or start.
  QVM_BUILD_TARGET=tsan bash scripts/build.sh build/ci/tsan "${sanitized[@]}" -DQVM_SANITIZE=thread \
    -DQVM_BENCH=OFF
  stage_end
  stage_start "ThreadSanitizer (programs in tests/tsan.list): tests"
  labels=$(grep -v '^#' tests/tsan.list | grep -v '^[[:space:]]*$' | paste -sd'|')
  (cd build/ci/tsan && ctest --output-on-failure -j "$test_jobs" --timeout 600 -L "^($labels)\$")
  stage_end
fi

if [ -d tests/fuzz ] && ls tests/fuzz/*_fuzz.cpp >/dev/null 2>&1; then
  stage_start "libFuzzer (clang): build"
  CC=clang CXX=clang++ QVM_BUILD_TARGET=fuzz bash scripts/build.sh build/ci/fuzz "${fuzzing[@]}" \
    -DQVM_FUZZ=ON -DQVM_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQVM_SANITIZE=address,undefined
  stage_end
  stage_start "libFuzzer (clang): short runs"
  # Ten seconds per target, one target per core at a time.
  fuzz_one() {
    local f=$1 name work
    name=$(basename "$f")
    corpus=tests/fuzz/corpus/${name%_fuzz}
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    if "$f" -max_total_time=10 -rss_limit_mb=2048 "$work" >"$work.log" 2>&1; then
      echo "-- $name"
      rm -rf "$work" "$work.log"
    else
      echo "-- $name FAILED"
      tail -50 "$work.log"
      return 1
    fi
  }
  export -f fuzz_one
  printf '%s\n' build/ci/fuzz/fuzz/*_fuzz | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
  stage_end
fi

echo "all test runs passed"
