#!/usr/bin/env bash
# test.sh: installs what is missing, builds, and runs every test three ways:
# a plain build, an AddressSanitizer+UndefinedBehaviorSanitizer build, and a
# ThreadSanitizer build of the tests labelled for it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh
jobs=$(nproc)

echo "== plain build"
bash scripts/build.sh build/release
(cd build/release && ctest --output-on-failure -j "$jobs" --timeout 300)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash scripts/build.sh build/asan -DQVM_SANITIZE=address,undefined -DQVM_BENCH=OFF
(cd build/asan && ctest --output-on-failure -j "$jobs" --timeout 600)

if [ -f tests/tsan.list ] && grep -q '[^[:space:]]' tests/tsan.list; then
  echo "== ThreadSanitizer (tests named in tests/tsan.list)"
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  bash scripts/build.sh build/tsan -DQVM_SANITIZE=thread -DQVM_BENCH=OFF
  labels=$(grep -v '^#' tests/tsan.list | grep -v '^[[:space:]]*$' | paste -sd'|')
  (cd build/tsan && ctest --output-on-failure -j "$jobs" --timeout 600 -L "^($labels)\$")
fi

if [ -d tests/fuzz ] && ls tests/fuzz/*_fuzz.cpp >/dev/null 2>&1; then
  echo "== short fuzz runs (clang, libFuzzer)"
  CC=clang CXX=clang++ QVM_BUILD_TARGET=fuzz bash scripts/build.sh build/fuzz -DQVM_FUZZ=ON -DQVM_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQVM_SANITIZE=address,undefined
  for f in build/fuzz/fuzz/*_fuzz; do
    name=$(basename "$f")
    corpus=tests/fuzz/corpus/${name%_fuzz}
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "-- $name"
    "$f" -max_total_time=10 -rss_limit_mb=2048 "$work" >"$work.log" 2>&1 || { tail -50 "$work.log"; exit 1; }
    rm -rf "$work" "$work.log"
  done
fi
echo "all test runs passed"
