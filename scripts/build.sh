#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures DIR (the first time, and again
# whenever options are given, so they apply to an existing build folder too)
# and builds the tree in it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Hits across clones of the tree (CI builds in a fresh clone each time).
# The cache's size is the user's setting and is left alone.
export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=true
# What ccache needs to cache sources compiled with a precompiled header.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
# Hash the sum the test programs' precompiled header is built with (.sum
# beside it, scripts/pch_sum.py), not the header, which holds the clone's paths.
export CCACHE_PCH_EXTSUM=${CCACHE_PCH_EXTSUM:-true}
# Depend mode keys a result on the compiler's own dependency output (-MD,
# which ninja always asks for) instead of running the preprocessor first: a
# miss then costs one compiler run, not two (a cold clang build took half
# as long again without it).
export CCACHE_DEPEND=${CCACHE_DEPEND:-true}
# The compilers' and linkers' heaps on huge pages where the system offers
# them: clang compiled the test sources in about 15 % less time (a -O0 compile's
# system time is mostly page faults). Ignored where the tunable or huge
# pages are missing; a caller's own setting is kept.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1}
# The compilers' large anonymous mappings on huge pages too
# (scripts/thp_preload.c): g++ takes its own heap in mappings of 2 MiB
# that nothing advises, and a cold hardened tree built in about a fifth less
# processor time. Built into the tree with the system's C compiler and
# preloaded into the compilers only (QVM_BUILD_PRELOAD,
# CMakeLists.txt); where it does not build, the tree builds without it.
mkdir -p "$dir"
shim=$(cd "$dir" && pwd)/thp_preload.so
if [ ! -f "$shim" ] || [ "$top/scripts/thp_preload.c" -nt "$shim" ]; then
  if cc -O2 -shared -fPIC -o "$shim.new" "$top/scripts/thp_preload.c" >/dev/null 2>&1; then
    mv -f "$shim.new" "$shim"
  else
    rm -f "$shim.new" "$shim"
    echo "build.sh: the huge-page shim (scripts/thp_preload.c) did not build; compiling without it" >&2
  fi
fi
[ -f "$shim" ] || shim=
preload=()
grep -qsxF "QVM_BUILD_PRELOAD:FILEPATH=$shim" "$dir/CMakeCache.txt" || preload=("-DQVM_BUILD_PRELOAD:FILEPATH=$shim")
# A new plain tree builds the driver, the stand-ins and the benchmarks at -O3
# (a set's instructions fell 5-6 % against -O2, for about 8 % more compile
# time) and the test programs at -O2 (at -O3 g++ 12 warns of a std::function
# member "maybe uninitialized" in tables of cases). Sanitizer and fuzz trees
# keep -O2: with the sanitizers' code g++ 12 warns the same way in the
# libraries. The caller's own flags come after and hold (CI's trees give theirs).
level=()
case " $* " in
  *QVM_SANITIZE=[a-z]* | *QVM_FUZZ=ON*) ;;
  *) level=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O3 -g -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O3 -g -DNDEBUG"
            -DQVM_TEST_COMPILE_OPTIONS=-O2) ;;
esac
# The project's own trees treat warnings as errors (QVM_WERROR; a caller's
# -DQVM_WERROR=OFF holds, and a tree configured before the option existed
# gets it on its next build); a plain cmake build does not.
werror=()
grep -qs '^QVM_WERROR:' "$dir/CMakeCache.txt" || werror=(-DQVM_WERROR=ON)
# The project's trees build the benchmarks too (QVM_BENCH, which a plain
# cmake build leaves off; a caller's -DQVM_BENCH=OFF holds).
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${werror[@]+"${werror[@]}"} -DQVM_BENCH=ON \
    ${preload[@]+"${preload[@]}"} ${level[@]+"${level[@]}"} "$@" >/dev/null
elif [ $# -gt 0 ] || [ ${#werror[@]} -gt 0 ] || [ ${#preload[@]} -gt 0 ]; then
  cmake -S "$top" -B "$dir" ${werror[@]+"${werror[@]}"} ${preload[@]+"${preload[@]}"} "$@" >/dev/null
fi
# QVM_CONFIGURE_ONLY=1 stops after configuring (a later call without
# options builds the tree as configured).
[ -z "${QVM_CONFIGURE_ONLY:-}" ] || exit 0
# QVM_BUILD_TARGET limits the build to the targets it names (space-separated,
# e.g. fuzz).
targets=()
[ -z "${QVM_BUILD_TARGET:-}" ] || read -r -d "" -a targets <<<"$QVM_BUILD_TARGET" || true
cmake --build "$dir" ${targets[@]:+--target "${targets[@]}"}
