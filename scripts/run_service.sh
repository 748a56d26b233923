#!/usr/bin/env bash
# run_service.sh: the scanner service part of the main job. Installs the
# driver with the simulated scanner and the service program into a temporary
# root (scripts/stage.sh: the install rules, and the shared folders laid out
# by the installation step when run as root) and runs the
# service stand-in (zpscannerservice: the service monitor of driver.so) with
# the udevadm stand-in as its USB watcher's udevadm, and an event client
# (zpclient: a COsUsb in the event-client mode) beside it. It plugs the
# simulated scanner in, prints usb.list, the model's PnP list and the
# client's callback texts, presses one panel button (the .events record and
# the arguments the button's program, a recorder, was started with), unplugs
# the scanner; then the service serves the network scanner stand-in through
# the HTTP event channel, whose panel press also gives an .events record and
# starts the button's program; last it stops the service (what stays in the
# lists folder).
# Expects a built tree (run.sh builds it first); nothing is written outside
# the temporary root (QVM_KEEP_ROOT=1 keeps it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QVM_BUILD:-$top/build/release}
root=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ "${QVM_KEEP_ROOT:-0}" = 1 ] || rm -rf "$root"
}
trap cleanup EXIT
status=0

# Waits up to 30 s (QVM_STEP_SECONDS) for a command to succeed; false when
# it never did.
wait_for() {
  for _ in $(seq $((${QVM_STEP_SECONDS:-30} * 10))); do
    if eval "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}
# Prints a step's outcome; a step that did not happen fails the run. With
# QVM_STEP_LOG set, each outcome is also a line of that file ("ok <step>" or
# "MISSING <step>"), which run.sh's summary reads.
step() {
  local result=ok
  if wait_for "$2"; then
    echo "  $1"
  else
    echo "  $1: MISSING (waited ${QVM_STEP_SECONDS:-30} s)"
    status=1
    result=MISSING
  fi
  [ -z "${QVM_STEP_LOG:-}" ] || echo "$result $1" >>"$QVM_STEP_LOG"
}

# The installed model and the service program, as run.sh installs them
# (scripts/stage.sh; the root's shared folders laid out as root); the
# override file also moves udevadm to the stand-in and the sysfs USB tree to
# an empty folder (only the stand-in's events plug scanners in).
bash "$top/scripts/stage.sh" "$build" "$root"
lib=$root/opt/zunar/simduplex1/lib
mkdir -p "$root/sysfs" "$root/bin"
cp "$top/peers/usbtools/udevadm" "$root/bin/udevadm"
# This installation's model asks for the per-model PnP lists, which the
# service writes from its USB watcher and the event client follows (the
# plain model leaves clients to the PnP slot file, which only driver
# sessions fill).
sed 's#<zpscannerservice>true</zpscannerservice>#&\n<usenewpnplist>true</usenewpnplist>#' \
  "$top/peers/simscanner/deviceconfig.xml" >"$root/deviceconfig.xml"
"$build/driver/qvmresource" "$lib/device.so" DEVICECONFIG="$root/deviceconfig.xml" >/dev/null
printf '[main]\nroot=%s\nudevadm=%s\nsysfsusb=%s\n' "$root" "$root/bin/udevadm" "$root/sysfs" \
  >"$lib/driver_override.ini"
export HOME=$root QVM_UDEVADM_SCENARIO=$root/udevadm.scenario
export QVM_SIMSCANNER_SCENARIO=$root/simscanner.scenario QVM_SIMSCANNER_TRACE=$root/simscanner.trace
: >"$QVM_UDEVADM_SCENARIO"
printf 'online\n' >"$QVM_SIMSCANNER_SCENARIO"
# The model's filter: the simulated scanner paired over USB (as a client's
# filter registration leaves it).
filters0=$root/var/zunar/common/zpscannerservice/filters
mkdir -p "$filters0"
printf '<devicelist>\n\t<device>\n\t\t<group>models</group>\n\t\t<devicetype>adf</devicetype>\n\t\t<folder>simduplex1</folder>\n\t\t<usb>\n\t\t\t<vid>0x7a50</vid>\n\t\t\t<pid>0x5d01</pid>\n\t\t\t<serialnumber>SIM1-000042</serialnumber>\n\t\t</usb>\n\t</device>\n</devicelist>\n' \
  >"$filters0/simduplex1.filter"
# The service program, in its own folder.
svc=$root/opt/zunar/zpscannerservice
# The event client is a program of its own, outside the service's folder (a
# program below it counts as the service).
client=$root/opt/zunar/client
mkdir -p "$client"
cp "$build/peers/zpservice/zpclient" "$client/"

echo "== the scanner service (zpscannerservice) and an event client"
mkfifo "$root/service.in" "$root/client.in"
printf 'user operator 1\ninquiry simduplex1 Vid=0x7a50 Pid=0x5d01 SerialNum=SIM1-000042\n' >"$root/service.scenario"
"$svc/zpscannerservice" "$lib/driver.so" "$root/service.scenario" "$root/service.trace" <"$root/service.in" &
pids+=($!)
exec 3>"$root/service.in"
step "service monitor started" "grep -q '^monitor start' '$root/service.trace'"
filters=$(sed -n 's/^start //p' "$root/service.trace" | head -n 1)
lists=$(dirname "$filters")/lists
echo "  filters folder: $filters"
"$client/zpclient" "$lib/driver.so" "$lib/device.so" "$root/client.trace" <"$root/client.in" >/dev/null &
pids+=($!)
exec 4>"$root/client.in"
step "event client started" "grep -q '^monitor start' '$root/client.trace'"
grep -h '^unbound' "$root/service.trace" | sed 's/^unbound /  not in driver.so: /' || true
# Without the transport's monitor operations there is no service monitor to
# watch USB: those steps are skipped (and said so).
usb=1
if grep -q '^unbound _ZN6COsUsb12MonitorStartEb' "$root/service.trace"; then
  usb=0
  echo "  this driver.so has no service monitor: the USB steps are skipped"
fi

# The panel: button 2 starts a recorder of its arguments. The service starts
# a button's program only when no process's command line holds the
# program's file name (else it counts as already running): the name is this
# run's own (the root's unique name, in lower case as the service compares
# it), which no other process on the machine (another run's or a test's
# recorder) holds.
recorder=$root/bin/recorder-$(basename "$root" | tr 'A-Z' 'a-z')
cat >"$recorder" <<EOF
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done >"$root/recorded"
EOF
chmod 755 "$recorder"
printf '<ocpbuttons>\n\t\t<button>\n\t\t\t<buttonnumber>2</buttonnumber>\n\t\t\t<text>Scan to PDF</text>\n\t\t\t<program>%s</program>\n\t\t\t<owner>any</owner>\n\t\t\t<papersource>adf</papersource>\n\t\t\t<argument>--mode</argument>\n\t\t\t<argument><![CDATA[two words]]></argument>\n\t\t</button>\n</ocpbuttons>\n' \
  "$recorder" >"$filters/simduplex1.buttons"

usb_event() {
  printf 'UDEV  [4711.000001] %s      /devices/pci0000:00/usb1/1-1 (usb)\nACTION=%s\nSUBSYSTEM=usb\nDEVTYPE=usb_device\nID_VENDOR_ID=7a50\nID_MODEL_ID=5d01\nID_REVISION=0102\nID_SERIAL_SHORT=SIM1-000042\n\n' \
    "$1" "$1" >>"$QVM_UDEVADM_SCENARIO"
}
if [ $usb = 1 ]; then
  echo "== plug-in of the simulated scanner (udevadm add)"
  usb_event add
  step "usb.list names the scanner" "grep -q SIM1-000042 '$lists/usb.list'"
  [ ! -f "$lists/usb.list" ] || sed -e 's/^/    /' -e '$a\' "$lists/usb.list"
  step "simduplex1.pnp.list names the scanner" "grep -q SIM1-000042 '$lists/simduplex1.pnp.list'"
  [ ! -f "$lists/simduplex1.pnp.list" ] || sed -e 's/^/    /' -e '$a\' "$lists/simduplex1.pnp.list"
  step "the client heard of the connection" "grep -q '<event>connected</event>' '$root/client.trace'"

  echo "== a press of panel button 2"
  step "button monitoring set up (monitoring record)" "grep -q monitoring '$lists/simduplex1.events'"
  printf 'online\nraise buttonevent button=2\n' >"$QVM_SIMSCANNER_SCENARIO"
  step "the .events record of the press" "grep -q '\"Event\":\"2\"' '$lists/simduplex1.events'"
  [ ! -f "$lists/simduplex1.events" ] || python3 -m json.tool "$lists/simduplex1.events" | sed 's/^/    /'
  step "the button's program started" "test -s '$root/recorded'"
  [ ! -f "$root/recorded" ] || sed 's/^/    argument: /' "$root/recorded"
  step "the client heard of the press" "grep -q '<event>button</event>' '$root/client.trace'"

  echo "== unplug (udevadm remove)"
  usb_event remove
  step "the PnP list no longer names the scanner" "test -f '$lists/simduplex1.pnp.list' && ! grep -q SIM1-000042 '$lists/simduplex1.pnp.list' || test ! -e '$lists/simduplex1.pnp.list'"
  step "the client heard of the disconnection" "grep -q '<event>disconnected</event>' '$root/client.trace'"
fi

echo "== a network scanner's panel press through the HTTP event channel"
rm -f "$root/recorded"
mkfifo "$root/netscanner.in"
: >"$root/netscanner.script"
"$build/peers/netscanner/netscanner" "$root/netscanner.script" "$root/netscanner.ports" "$root/netscanner.trace" \
  <"$root/netscanner.in" &
pids+=($!)
exec 5>"$root/netscanner.in"
step "network scanner stand-in listening" "grep -q '^http ' '$root/netscanner.ports'"
port=$(sed -n 's/^http //p' "$root/netscanner.ports")
echo "http 127.0.0.1:$port" >&3
step "event channel started" "grep -q '^http start 127.0.0.1:$port 1' '$root/service.trace'"
step "registered with the scanner" "grep -q '^registered ' '$root/netscanner.trace'"
step "long poll waiting" "grep -q '^http GET /api/scanner/event?PCID=' '$root/netscanner.trace'"
echo 'event {"EventSeqNum":"5","Event":"2"}' >&5
step "the .events record of the press" "grep -q '\"EventSeqNum\":\"5\"' '$lists/simduplex1.events'"
[ ! -f "$lists/simduplex1.events" ] || python3 -m json.tool "$lists/simduplex1.events" | sed 's/^/    /'
step "the button's program started" "test -s '$root/recorded'"
[ ! -f "$root/recorded" ] || sed 's/^/    argument: /' "$root/recorded"
echo "  the scanner's requests: $(grep -c '^http [A-Z]' "$root/netscanner.trace") (first ones:)"
grep '^http [A-Z]' "$root/netscanner.trace" | head -n 4 | sed 's/PCID=[^&]*/PCID=.../; s/^/    /'

echo "== the client's callback texts"
grep '^callback' "$root/client.trace" | sed 's/^/  /' || echo "  (none)"

echo "== stop"
# The network scanner first: its end also ends the long poll in progress.
exec 5>&-
exec 4>&-
exec 3>&-
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
pids=()
echo "  service trace:"
sed 's/^/    /' "$root/service.trace"
echo "  left in the lists folder: $(ls "$lists" 2>/dev/null | tr '\n' ' ')"
exit $status
