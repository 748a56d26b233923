#!/usr/bin/env bash
# run.sh [--verbose] [setting=value ...]: the main job. Installs what is
# missing, builds driver.so, scanprobe, the stand-ins and the example front
# end into build/release, installs the driver with the simulated scanner into
# a temporary root through the install rules and lays out its shared folders
# with the installed installation step, as root (scripts/stage.sh), and
# runs, against it: a front end's whole session through
# DriverEntry and DataEntry (examples/frontend_session.c; a setting=value
# argument is sent as a set), scanprobe, the driver assistant
# (run_assistant.sh), a short session on the printing model SIMPRINT1, a
# session with the UI program (run_ui.sh) and the scanner service
# (run_service.sh).
#
# Every task and reply and every step's output go to build/main-job/trace.txt
# (with --verbose to the terminal as well); the terminal gets a summary: each
# step and its result (ok, FAILED, or MISSING for a step that did not happen
# in time, which fails the run), and the files kept in build/main-job/ (the
# images handed out, their encrypted PDF/raster copies, the scan history, the
# diagnostic-log packages). The exit status is 0 when every step is ok.
# Nothing else is written outside the temporary root, which is removed at
# the end (QVM_KEEP_ROOT=1 keeps it, with the driver's and the scanner's
# logs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
verbose=0
args=()
for a in "$@"; do
  if [ "$a" = --verbose ]; then verbose=1; else args+=("$a"); fi
done
out=$top/build/main-job
trace=$out/trace.txt
rm -rf "$out"
mkdir -p "$out/images" "$out/pdf"
: >"$trace"

# On the terminal: it may ask for sudo, and says nothing when all is there.
bash scripts/deps.sh

# The summary's rows: a step's name, its result and what it showed.
names=() results=() details=()
status=0
record() {
  names+=("$1")
  results+=("$2")
  details+=("$3")
  [ "$2" = ok ] || status=1
}
# Output from here on goes to the trace (and with --verbose to the terminal);
# fd 3 stays the terminal for the summary.
exec 3>&1
echo "the main job: every task, reply and step goes to ${trace#"$top"/}; the summary follows at the end"
tee_pid=
if [ $verbose = 1 ]; then
  exec > >(tee -a "$trace") 2>&1
  tee_pid=$!
else
  exec >>"$trace" 2>&1
fi
summary() {
  exec >&3 2>&3
  [ -z "$tee_pid" ] || wait "$tee_pid" 2>/dev/null || true
  local i bad=0 text
  text=$(
    echo "== the main job: summary (the full trace: ${trace#"$top"/})"
    for i in "${!names[@]}"; do
      printf '  %-15s %-7s %s\n' "${names[$i]}" "${results[$i]}" "${details[$i]}"
      [ "${results[$i]}" = ok ] || bad=$((bad + 1))
    done
    [ ! -s "$root/missing" ] || sed -n '1,6s/^/                          MISSING: /p' "$root/missing"
    echo "== kept in ${out#"$top"/}/"
    echo "  trace.txt            every task and reply, every step's output (--verbose prints it as it runs)"
    echo "  images/              the images the front end got, as the driver saved them"
    echo "  pdf/                 their encrypted PDF/raster copies (user password $pwuser)"
    echo "  history.xml          the scan history of the session's scanner, as DataEntry exported it"
    echo "  diag.dzlog.zip       the diagnostic-log package built through DataEntry"
    echo "  scanprobe.dzlog.zip  the package scanprobe -dzlog built through the driver"
    if [ "${QVM_KEEP_ROOT:-0}" = 1 ]; then
      echo "  (the installation root is kept: $root)"
    fi
    if [ $bad = 0 ]; then
      echo "result: all ${#names[@]} steps ok"
    else
      echo "result: $bad of ${#names[@]} steps not ok (exit status 1)"
    fi
  )
  printf '%s\n' "$text" | tee -a "$trace"
}
# run_logged FILE COMMAND...: runs COMMAND with its output into the trace and
# into FILE; its exit status in rc.
run_logged() {
  local file=$1
  shift
  set +e
  "$@" 2>&1 | tee "$file"
  rc=${PIPESTATUS[0]}
  set -e
}
ok_if() { if "$@"; then echo ok; else echo FAILED; fi; }

root=$(mktemp -d)
[ "${QVM_KEEP_ROOT:-0}" = 1 ] || trap 'rm -rf "$root"' EXIT
pwuser=example-user-pw pwowner=example-owner-pw

# ---- build ----
# Only what this job runs: the driver, the example front end, scanprobe and
# the stand-ins the scripts install (the test programs are test.sh's).
if ! QVM_BUILD_TARGET="driver qvmresource frontend_session scanprobe simscanner imageproc rimexe deviceevent pdfras_writer
  pdfras_reader openusb guidepost scanpanel zpservice zpclient netscanner" bash scripts/build.sh build/release; then
  record build FAILED "build/release did not build: the trace ends with the compiler's message"
  summary
  tail -n 20 "$trace" | sed 's/^/  | /' >&3
  exit 1
fi
build=$top/build/release
so=$build/driver/driver.so
entries=$(nm -D --defined-only "$so" | grep -E ' T (DriverEntry|DataEntry|DeviceEvent|LogCollector|DbcEntry|OsServices)' |
  awk '{print $3}')
echo "built $so ($(stat -c %s "$so") bytes); exported entry points:"
printf '  %s\n' $entries
n=$(grep -cxE 'DriverEntry|DataEntry|DeviceEvent|LogCollector|DbcEntry' <<<"$entries" || true)
record build "$(ok_if [ "$n" = 5 ])" "build/release: driver.so exports $n of the 5 entry points; scanprobe, stand-ins, front end"

# ---- the installation ----
# As a package installs it (scripts/stage.sh: the install rules, then the
# installation step, as root, laying out the root's shared folders): the
# model's folder holds the driver, scanprobe and the profiles supplied with
# the model in lib/, and the stand-ins of the model's device library, the
# image-processing component, the device-event library, the PDF/raster and
# USB libraries beside them. The override file beside driver.so moves every
# root of the driver below $root.
bash "$top/scripts/stage.sh" "$build" "$root"
lib=$root/opt/zunar/simduplex1/lib
printf '[main]\nroot=%s\n' "$root" >"$lib/driver_override.ini"
# The installed model's driver keys: the session begin sends the scanner
# its configuration; PDF/raster output is on, TWAIN Direct replies are
# written pretty, and one encryption profile is stored (an example's
# passwords: a real installation keeps this file readable by its owner only).
mkdir -p "$root/var/zunar/simduplex1/driver"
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
# Partway through the session the scanner is pulled out and plugged in again
# (the bus then gives it a new device id): the transport opens it again and
# the scanner's library makes the transfer that failed once more.
printf 'device 7a50 5d01 SIM1-000042 Zunar SIMDUPLEX1\nreplug 1 40\n' >"$root/usb.bus"
export QVM_OPENUSB_DEVICES=$root/usb.bus

# ---- the session ----
echo "== one session with the simulated scanner (installed in $root)"
run_logged "$root/session.out" "$build/examples/frontend_session" "$lib/driver.so" "${args[@]}"
tasks=$(grep -c '^---- task ' "$root/session.out" || true)
failed=$(sed -n 's/^---- \([0-9]*\) command(s) failed$/\1/p' "$root/session.out" | tail -n 1)
scanned=$(sed -n 's/^---- \([0-9]*\) image(s) scanned$/\1/p' "$root/session.out" | tail -n 1)
record session "$(ok_if [ "$rc" = 0 ])" "$tasks tasks through DriverEntry and DataEntry, ${failed:-all} failed; ${scanned:-no} images scanned"

simtrace=$QVM_SIMSCANNER_TRACE
echo "== the scanner's wire"
wire=$(grep -E '^~~~ wire (open|control|resetall|connection|close)' "$simtrace" | sed 's/^~~~ /  /' || true)
printf '%s\n' "$wire"
lock=$(find "$root" -name 'usb7a505d01*.lock' | head -n 1)
echo "  lock file: ${lock:-none}"
reconnections=$(sed -n 's/.* reconnections \([0-9]*\).*/\1/p' <<<"$wire" | tail -n 1)
record "USB wire" "$(ok_if grep -q 'wire open usb' <<<"$wire")" \
  "stand-in bus: control request, pipe reset, lock file; re-plugged mid-session, reconnections: ${reconnections:-0}"

echo "== what the scanner received to configure itself"
setconfigs=$(grep -c '<setconfig>' "$simtrace" || true)
echo "  setconfig tasks: $setconfigs"
if grep -q '<windowadd>' "$simtrace"; then
  awk '/<windowadd>/,/<\/windowadd>/' "$simtrace"
else
  # The update at a session begin is the setconfig only; the windows (frame,
  # resolution, image kind) go to the scanner when a scan is set up.
  echo "  no windowadd: the windows go to the scanner when a scan is set up"
fi
record configuration "$(ok_if [ "$setconfigs" -gt 0 ])" \
  "$setconfigs setconfig tasks, $(grep -c '<windowadd>' "$simtrace" || true) windowadd tasks sent to the scanner"

echo "== the scan's encrypted PDF/raster files (qpdf)"
good=0 bad=0
while IFS= read -r pdf; do
  cp "$pdf" "$out/pdf/"
  if qpdf --requires-password "$pdf" && qpdf --check --password="$pwuser" "$pdf" >/dev/null; then
    echo "  $(basename "$pdf"): encrypted, opens with the user password"
    good=$((good + 1))
  else
    echo "  $(basename "$pdf"): NOT as expected"
    bad=$((bad + 1))
  fi
done < <(find "$root" -type f -name 'tmp*.pdf' | sort)
# A leak names its files (below the root), so that a run that shows one
# once says where it was even though the root is removed at the end.
leak=no
leaked=$(grep -rls -e "$pwuser" -e "$pwowner" --exclude=const.ini "$root" | sed "s|^$root/||" || true)
if [ -n "$leaked" ]; then
  echo "  a password was written outside const.ini, in:"
  printf '    %s\n' $leaked
  leak="yes ($(paste -sd' ' <<<"$leaked"))"
fi
record "PDF/raster" "$(ok_if [ $good -gt 0 ] && [ $bad = 0 ] && [ "$leak" = no ])" \
  "$good encrypted, open with the user password (qpdf); $bad not; password outside const.ini: $leak"

pkg=$(find "$root" -type f -name diag.dzlog.zip | head -n 1)
echo "== the diagnostic-log package's entries (${pkg:-none})"
entries_line=
if [ -n "$pkg" ]; then
  cp "$pkg" "$out/diag.dzlog.zip"
  python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print("  comment: %s; damaged entry: %s; %d entries" % (z.comment.decode(), z.testzip(), len(z.infolist())))
for i in z.infolist(): print("  %9d  %s" % (i.file_size, i.filename))' "$pkg" | tee "$root/package.out"
  entries_line=$(head -n 1 "$root/package.out")
fi
record package "$(ok_if grep -q 'damaged entry: None' <<<"$entries_line")" \
  "diag.dzlog.zip through DataEntry: ${entries_line##*; } (zipfile: none damaged)"

history=$(find "$root" -type f -name history.xml | head -n 1)
scans=0
if [ -n "$history" ]; then
  cp "$history" "$out/history.xml"
  scans=$(grep -c '<scan>' "$history" || true)
fi
record history "$(ok_if [ "$scans" -gt 0 ])" "$scans scan(s) recorded, settings and values named by their lexicon"

# ---- scanprobe ----
# scanprobe is shipped beside driver.so: it reads the attached scanner's
# identity from the model's device library and the USB devices (here a
# sysfs tree below the root that shows the simulated scanner as 1-1, which
# its override file names), asks the driver for the serial number, and
# builds the diagnostic-log package through the driver.
sysfs=$root/sys
mkdir -p "$sysfs/devices/usb1/1-1" "$sysfs/bus/usb/devices"
printf '7a50\n' >"$sysfs/devices/usb1/1-1/idVendor"
printf '5d01\n' >"$sysfs/devices/usb1/1-1/idProduct"
printf 'SIM1-000042\n' >"$sysfs/devices/usb1/1-1/serial"
ln -s ../../../devices/usb1/1-1 "$sysfs/bus/usb/devices/1-1"
printf '[main]\nroot=%s\nsysfsusbdevices=%s\n' "$root" "$sysfs/bus/usb/devices" >"$lib/scanprobe_override.ini"
echo "== scanprobe: the simulated scanner's identity in its three layouts"
probe=ok
for layout in "" -a -lsusb; do
  echo "  scanprobe $layout"
  "$lib/scanprobe" $layout | sed 's/\r$//; s/^/    /' | tee -a "$root/scanprobe.out" || probe=FAILED
done
serial=$(sed -n 's/^ *iSerialNumber: //p' "$root/scanprobe.out" | head -n 1)
echo "== scanprobe -dzlog: the package built through the driver"
set +e
"$lib/scanprobe" -dzlog="$root/scanprobe" -comment="built by scanprobe" | tr '\r' '\n' | grep -v '^$' | tail -n 2 |
  sed 's/ *$//' | sed 's/^/  /'
rc=${PIPESTATUS[0]}
set -e
[ "$rc" = 0 ] || probe=FAILED
probe_entries=none
if [ -f "$root/scanprobe.dzlog.zip" ]; then
  cp "$root/scanprobe.dzlog.zip" "$out/"
  python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print("  comment: %s; damaged entry: %s; %d entries, among them:" % (z.comment.decode(errors="replace"), z.testzip(), len(z.infolist())))
for i in z.infolist()[:12]: print("  %9d  %s" % (i.file_size, i.filename))' "$root/scanprobe.dzlog.zip" | tee "$root/probezip.out"
  probe_entries=$(sed -n '1s/.*; \([0-9]*\) entries.*/\1/p' "$root/probezip.out")
else
  echo "  no package"
  probe=FAILED
fi
[ -n "$serial" ] || probe=FAILED
record scanprobe "$probe" "3 identity layouts, serial ${serial:-none}; -dzlog package: ${probe_entries:-no} entries"

# ---- the driver assistant ----
run_logged "$root/assistant.out" bash "$top/scripts/run_assistant.sh" "$build" "$root" "$lib"
mapfile -t got < <(sed -n 's/.*sheets of the images the front end got: //p' "$root/assistant.out")
record assistant "$(ok_if [ "$rc" = 0 ])" \
  "multifeed on sheet 2; sheets got: continue ${got[0]:-none}, endofjob ${got[1]:-none}, off ${got[2]:-none}"

# ---- the images and the bitonal ink ----
find "$root" -type f -path '*/images/app*' -exec cp {} "$out/images/" \;
echo "== the images handed out, as saved (copied to $out/images)"
count=0
for f in "$out/images"/*; do
  [ -f "$f" ] || { echo "  (none)"; break; }
  printf '  %s  %s bytes  %s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$(file -b "$f")"
  count=$((count + 1))
done
kinds=$(for f in "$out/images"/*; do [ -f "$f" ] && file -b "$f" | cut -d, -f1; done | sort -u | paste -sd/)
record images "$(ok_if [ $count -gt 0 ])" "$count saved as handed out (${kinds:-none})"
# Each side was scanned as a bitonal and a colour image (the TWAIN Direct
# task): the bitonal page must be black where the colour page has ink. The
# simulated scanner's label at the start of each image names its sheet and
# side; PIL (the system's python3, which deps.sh gave PIL) reads the pixels.
echo "== bitonal pages against the colour page of their side (PIL)"
py=/usr/bin/python3
[ -x "$py" ] || py=python3
run_logged "$root/ink.out" "$py" - "$out/images" <<'EOF_PY'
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
shares=$(sed -n 's/.* is black on \([0-9.]*\) of the ink.*/\1/p' "$root/ink.out" | paste -sd' ')
record "bitonal ink" "$(ok_if [ "$rc" = 0 ])" "black on ${shares:-no} of the colour page's ink, per side (0.99 at least)"

# ---- the printing model ----
# The same scanner saying it is SIMPRINT1 (its own inquiry: imprinter,
# digital stamp, dual stacking), with two installed stamp graphics (1 x 1
# pixel PNGs) in the model's profiles.
echo "== a short session with the printing model SIMPRINT1"
mkdir -p "$lib/profiles/stamps"
png='\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90wS\xde'
png+='\x00\x00\x00\x0cIDATx\x9cc\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00IEND\xaeB`\x82'
for name in stampa stampb; do printf "$png" >"$lib/profiles/stamps/$name.png"; done
printf 'model SIMPRINT1\nonline\n' >"$root/simprint.scenario"
settings=(stamptext stampgraphicfilename printerwritesequencestring printerdate multifeedsound)
QVM_SIMSCANNER_SCENARIO=$root/simprint.scenario QVM_SIMSCANNER_TRACE=$root/simprint.trace \
  run_logged "$root/simprint.out" "$build/examples/frontend_session" --short "$lib/driver.so" "${settings[@]}"
record "printing model" "$(ok_if [ "$rc" = 0 ])" "SIMPRINT1: its ${#settings[@]} stamp and imprinter settings read"

# ---- the UI program and the scanner service ----
run_logged "$root/ui.out" bash "$top/scripts/run_ui.sh" "$build"
ui_images=$(sed -n 's/^  getoutput: \([0-9]*\) image(s), then .*/\1/p' "$root/ui.out")
ui_button=$(sed -n 's/^  driver event uibutton: //p' "$root/ui.out")
record "UI program" "$(ok_if [ "$rc" = 0 ])" \
  "scanpanel set, previewed, scanned: ${ui_images:-no} images; its OK reached the front end: ${ui_button:-none}"

: >"$root/steps"
QVM_STEP_LOG=$root/steps run_logged "$root/service.out" bash "$top/scripts/run_service.sh"
grep '^MISSING ' "$root/steps" | sed 's/^MISSING //' >"$root/missing" || true
done_steps=$(grep -c '^ok ' "$root/steps" || true)
all_steps=$(grep -c . "$root/steps" || true)
service=$(ok_if [ "$rc" = 0 ])
[ ! -s "$root/missing" ] || service=MISSING
record service "$service" "USB plug-in, panel button, unplug, network press: $done_steps of $all_steps in time"

summary
exit $status
