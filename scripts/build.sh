#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures (once) and builds the tree in DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Hits across clones of the tree (CI builds in a fresh clone each time).
export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=true
ccache --max-size=8G >/dev/null 2>&1 || true
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
# QVM_BUILD_TARGET limits the build to one target (e.g. fuzz).
cmake --build "$dir" ${QVM_BUILD_TARGET:+--target "$QVM_BUILD_TARGET"}
