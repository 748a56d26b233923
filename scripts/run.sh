#!/usr/bin/env bash
# run.sh: installs what is missing, builds driver.so and the tools, and shows
# what stands: the exported entry points of the driver library.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh
bash scripts/build.sh build/release
so=build/release/driver/driver.so
echo "built $so ($(stat -c %s "$so") bytes)"
echo "exported OS-services entry points:"
nm -D --defined-only "$so" | grep -E ' T (OsServices|DriverEntry|DataEntry|DeviceEvent|LogCollector|DbcEntry)' || echo "  (none yet)"
