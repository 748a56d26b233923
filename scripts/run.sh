#!/usr/bin/env bash
# run.sh: installs what is missing, builds driver.so, the stand-ins and the
# example front end, installs the driver with the simulated scanner into a
# temporary root, and drives one session through DriverEntry as a front end
# does: interfaceopen, sessionbegin (with the scanner's inquiry), get of a
# few settings, the event list, sessionend, interfaceclose. Nothing is
# written outside the temporary root, which is removed at the end
# (QVM_KEEP_ROOT=1 keeps it, with the driver's and the scanner's logs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh
bash scripts/build.sh build/release
build=$top/build/release
so=$build/driver/driver.so
echo "built $so ($(stat -c %s "$so") bytes); exported entry points:"
nm -D --defined-only "$so" | grep -E ' T (DriverEntry|DataEntry|DeviceEvent|LogCollector|DbcEntry|OsServices)' |
  awk '{print "  " $3}'

root=$(mktemp -d)
[ "${QVM_KEEP_ROOT:-0}" = 1 ] || trap 'rm -rf "$root"' EXIT
# The layout of an installation: the model's folder holds the driver, the
# model's device library and the image-processing component in lib/; the
# override file beside driver.so moves every root of the driver below $root.
lib=$root/opt/zunar/simduplex1/lib
mkdir -p "$lib"
cp "$so" "$lib/driver.so"
cp "$build/peers/simscanner/device.so" "$build/peers/imageproc/tapir.so" "$build/peers/rimexe/rimexe" \
   "$build/peers/deviceevent/deviceevent.so" "$lib/"
# The profiles supplied with the simulated model.
mkdir -p "$lib/profiles"
cp "$top/peers/simscanner/profiles/"*.profile "$lib/profiles/"
printf '[main]\nroot=%s\n' "$root" >"$lib/driver_override.ini"
export QVM_SIMSCANNER_TRACE=$root/simscanner.trace HOME=$root

echo "== one session with the simulated scanner (installed in $root)"
"$build/examples/frontend_session" "$lib/driver.so" "$@"
