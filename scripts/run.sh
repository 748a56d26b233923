#!/usr/bin/env bash
# run.sh: installs what is missing, builds driver.so, the stand-ins and the
# example front end, installs the driver with the simulated scanner into a
# temporary root, and drives one session through DriverEntry as a front end
# does: interfaceopen (saving the images handed out), sessionbegin (with the
# scanner's inquiry), get of a few settings, a TWAIN Direct configure task and
# an encryptionProfiles task (their reply files printed, pretty), a scan of 3
# duplex sheets (each image also an encrypted PDF/raster file, checked with
# qpdf), the event list, sessionend, interfaceclose, the scanner on the USB
# stand-in's bus (pulled out and plugged in again partway); then the
# scanner's wire (connection, its control request, the re-plug, lock file,
# transfers),
# what it was sent to configure itself, and the entries of the diagnostic-log
# package that
# DataEntry built. The saved images are copied to build/scan-output/ and
# described, and each bitonal page is checked with PIL against the colour
# page of its side (the share of the colour page's ink that is black). Last, a short session on the printing model SIMPRINT1 (two
# stamp graphics installed) gets its stamp and imprinter settings. Nothing else is written outside the temporary root, which is
# removed at the end (QVM_KEEP_ROOT=1 keeps it, with the driver's and the
# scanner's logs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh
# Only what this job runs: the driver, the example front end, scanprobe and
# the stand-ins the scripts install (the test programs are test.sh's).
QVM_BUILD_TARGET="driver qvmresource frontend_session scanprobe simscanner imageproc rimexe deviceevent pdfras_writer
  pdfras_reader openusb guidepost scanpanel zpservice zpclient netscanner" bash scripts/build.sh build/release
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
# The PDF/raster libraries, for the encrypted output a TWAIN Direct task asks for.
mkdir -p "$lib/pdfras"
cp "$build/peers/pdfras/libpdfras_writer.so" "$build/peers/pdfras/libpdfras_reader.so" "$lib/pdfras/"
printf '[main]\nroot=%s\n' "$root" >"$lib/driver_override.ini"
# The installed model's driver keys: the session begin sends the scanner
# its configuration; PDF/raster output is on, TWAIN Direct replies are
# written pretty, and one encryption profile is stored (an example's
# passwords: a real installation keeps this file readable by its owner only).
mkdir -p "$root/var/zunar/simduplex1/driver"
pwuser=example-user-pw pwowner=example-owner-pw
printf '[dsIdentity]\nForceUpdateScannerOnOpen=1\nForcePdfRasterSupported=1\nForceTwainDirectPackJson=0\n' \
  >"$root/var/zunar/simduplex1/driver/const.ini"
printf '[EncryptionProfiles]\nEncryptionProfile00=<name>example</name><profile>td</profile><type>password</type>%s\n' \
  "<passwordUser>$pwuser</passwordUser><passwordOwner>$pwowner</passwordOwner>" \
  >>"$root/var/zunar/simduplex1/driver/const.ini"
chmod 600 "$root/var/zunar/simduplex1/driver/const.ini"
export QVM_SIMSCANNER_TRACE=$root/simscanner.trace HOME=$root
# The simulated scanner's script: on line, three sheets in the feeder, and
# on the USB stand-in's bus: it opens and locks itself through the driver's
# transport, which loads the install's copy of the USB library.
printf 'online\nsheets 3\ntransport usb\n' >"$root/simscanner.scenario"
export QVM_SIMSCANNER_SCENARIO=$root/simscanner.scenario
mkdir -p "$lib/openusb"
cp "$build/peers/openusb/libopenusb.so" "$lib/openusb/"
chmod 0755 "$lib/openusb" "$lib/openusb/libopenusb.so"
# Partway through the session the scanner is pulled out and plugged in again
# (the bus then gives it a new device id): the transport opens it again and
# the scanner's library makes the transfer that failed once more.
printf 'device 7a50 5d01 SIM1-000042 Zunar SIMDUPLEX1\nreplug 1 40\n' >"$root/usb.bus"
export QVM_OPENUSB_DEVICES=$root/usb.bus

echo "== one session with the simulated scanner (installed in $root)"
status=0
"$build/examples/frontend_session" "$lib/driver.so" "$@" || status=$?

trace=$QVM_SIMSCANNER_TRACE
echo "== the scanner's wire"
grep -E '^~~~ wire (open|control|resetall|connection|close)' "$trace" | sed 's/^~~~ /  /' || true
lock=$(find "$root" -name 'usb7a505d01*.lock' | head -n 1)
echo "  lock file: ${lock:-none}"

echo "== what the scanner received to configure itself"
echo "  setconfig tasks: $(grep -c '<setconfig>' "$trace" || true)"
if grep -q '<windowadd>' "$trace"; then
  awk '/<windowadd>/,/<\/windowadd>/' "$trace"
else
  # The update at a session begin is the setconfig only; the windows (frame,
  # resolution, image kind) go to the scanner when a scan is set up.
  echo "  no windowadd: the windows go to the scanner when a scan is set up"
fi

echo "== the scan's encrypted PDF/raster files (qpdf)"
found=0
while IFS= read -r pdf; do
  found=1
  if qpdf --requires-password "$pdf" && qpdf --check --password="$pwuser" "$pdf" >/dev/null; then
    echo "  $(basename "$pdf"): encrypted, opens with the user password"
  else
    echo "  $(basename "$pdf"): NOT as expected"; status=1
  fi
done < <(find "$root" -type f -name 'tmp*.pdf' | sort)
[ $found = 1 ] || { echo "  (none)"; status=1; }
if grep -rqs -e "$pwuser" -e "$pwowner" --exclude=const.ini "$root"; then
  echo "  a password was written outside const.ini"; status=1
fi

pkg=$(find "$root" -type f -name diag.dzlog.zip | head -n 1)
echo "== the diagnostic-log package's entries (${pkg:-none})"
if [ -n "$pkg" ]; then
  python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print("  comment: %s; damaged entry: %s" % (z.comment.decode(), z.testzip()))
for i in z.infolist(): print("  %9d  %s" % (i.file_size, i.filename))' "$pkg"
fi

# ---- scanprobe ----
# scanprobe is shipped beside driver.so: it reads the attached scanner's
# identity from the model's device library and the USB devices (here a
# sysfs tree below the root that shows the simulated scanner as 1-1, which
# its override file names), asks the driver for the serial number, and
# builds the diagnostic-log package through the driver.
cp "$build/scanprobe/scanprobe" "$lib/"
sysfs=$root/sys
mkdir -p "$sysfs/devices/usb1/1-1" "$sysfs/bus/usb/devices"
printf '7a50\n' >"$sysfs/devices/usb1/1-1/idVendor"
printf '5d01\n' >"$sysfs/devices/usb1/1-1/idProduct"
printf 'SIM1-000042\n' >"$sysfs/devices/usb1/1-1/serial"
ln -s ../../../devices/usb1/1-1 "$sysfs/bus/usb/devices/1-1"
printf '[main]\nroot=%s\nsysfsusbdevices=%s\n' "$root" "$sysfs/bus/usb/devices" >"$lib/scanprobe_override.ini"
echo "== scanprobe: the simulated scanner's identity in its three layouts"
for layout in "" -a -lsusb; do
  echo "  scanprobe $layout"
  "$lib/scanprobe" $layout | sed 's/\r$//; s/^/    /' || status=1
done
echo "== scanprobe -dzlog: the package built through the driver"
rc=0
"$lib/scanprobe" -dzlog="$root/scanprobe" -comment="built by scanprobe" | tr '\r' '\n' | grep -v '^$' | tail -n 2 | sed 's/ *$//' |
  sed 's/^/  /' || rc=$?
if [ -f "$root/scanprobe.dzlog.zip" ]; then
  python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print("  comment: %s; damaged entry: %s; %d entries, among them:" % (z.comment.decode(errors="replace"), z.testzip(), len(z.infolist())))
for i in z.infolist()[:12]: print("  %9d  %s" % (i.file_size, i.filename))' "$root/scanprobe.dzlog.zip"
else
  echo "  no package"; status=1
fi
[ $rc = 0 ] || status=1
# ---- end of scanprobe ----
bash "$top/scripts/run_assistant.sh" "$build" "$root" "$lib" || status=1

out=$top/build/scan-output
rm -rf "$out"
mkdir -p "$out"
find "$root" -type f -path '*/images/app*' -exec cp {} "$out/" \;
echo "== the images handed out, as saved (copied to $out)"
for f in "$out"/*; do
  [ -f "$f" ] || { echo "  (none)"; break; }
  printf '  %s  %s bytes  %s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$(file -b "$f")"
done
# Each side was scanned as a bitonal and a colour image (the TWAIN Direct
# task): the bitonal page must be black where the colour page has ink. The
# simulated scanner's label at the start of each image names its sheet and
# side; PIL (the system's python3, which deps.sh gave PIL) reads the pixels.
echo "== bitonal pages against the colour page of their side (PIL)"
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" - "$out" <<'EOF_PY' || status=1
import os, re, sys
from PIL import Image, ImageChops
pages = {}
for name in sorted(os.listdir(sys.argv[1])):
    if not name.endswith('.tif'):
        continue
    im = Image.open(os.path.join(sys.argv[1], name))
    m = re.match(rb'QVMSIM sheet=(\d+) side=(\w+)', im.tobytes()[:64])
    if m:
        pages.setdefault((int(m.group(1)), m.group(2).decode()), {})[im.mode] = (name, im)
pairs = bad = 0
for key in sorted(pages):
    page = pages[key]
    if '1' not in page or 'RGB' not in page:
        continue
    (bw_name, bw), (rgb_name, rgb) = page['1'], page['RGB']
    ink = rgb.convert('L').point(lambda v: 255 if v < 128 else 0)
    black = bw.convert('L').point(lambda v: 255 if v < 128 else 0)
    n = ink.histogram()[255]
    share = ImageChops.multiply(ink, black).histogram()[255] / n if n else 1.0
    pairs += 1
    bad += share < 0.99
    print('  sheet %d %s: %s is black on %.3f of the ink of %s' % (key[0], key[1], bw_name, share, rgb_name))
if not pairs:
    print('  no side with both a bitonal and a colour image')
sys.exit(1 if bad or not pairs else 0)
EOF_PY

# The printing model: the same scanner saying it is SIMPRINT1 (its own
# inquiry: imprinter, digital stamp, dual stacking), with two installed
# stamp graphics (1 x 1 pixel PNGs) in the model's profiles.
echo "== a short session with the printing model SIMPRINT1"
mkdir -p "$lib/profiles/stamps"
png='\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90wS\xde'
png+='\x00\x00\x00\x0cIDATx\x9cc\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00IEND\xaeB`\x82'
for name in stampa stampb; do printf "$png" >"$lib/profiles/stamps/$name.png"; done
printf 'model SIMPRINT1\nonline\n' >"$root/simprint.scenario"
QVM_SIMSCANNER_SCENARIO=$root/simprint.scenario QVM_SIMSCANNER_TRACE=$root/simprint.trace \
  "$build/examples/frontend_session" --short "$lib/driver.so" stamptext stampgraphicfilename \
  printerwritesequencestring printerdate multifeedsound || status=1
bash "$top/scripts/run_ui.sh" "$build" || status=1
bash "$top/scripts/run_service.sh" || status=1
exit $status
