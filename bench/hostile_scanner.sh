#!/usr/bin/env bash
# hostile_scanner.sh: the scanner service stand-in (zpscannerservice) serving
# a network scanner stand-in that answers every long poll at once, for
# QVM_HOSTILE_SECONDS (default 60) per scenario: with an event, and with an
# HTTP 500 (which makes the service register again). Aims: the service's
# peak resident size under 64 MB and the scanner's request rate under 10/s;
# then the service stops within a second while a long poll is held. Prints
# the figures; exits 1 when an aim is missed. Expects a built tree
# (QVM_BUILD, default build/release); writes only below a temporary root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QVM_BUILD:-$top/build/release}
seconds=${QVM_HOSTILE_SECONDS:-60}
root=$(mktemp -d)
[ "${QVM_KEEP_ROOT:-0}" = 1 ] && echo "root: $root"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ "${QVM_KEEP_ROOT:-0}" = 1 ] || rm -rf "$root"
}
trap cleanup EXIT
status=0

# Waits up to 30 s for a command to succeed.
wait_for() {
  for _ in $(seq 300); do
    if eval "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "  timed out: $1"
  return 1
}

lib=$root/opt/zunar/simduplex1/lib
mkdir -p "$lib" "$root/var/zunar/common/zpscannerservice/filters"
cp "$build/driver/driver.so" "$build/peers/simscanner/device.so" "$lib/"
printf '[main]\nroot=%s\n' "$root" >"$lib/driver_override.ini"
# The panel's one button (no program): the service registers with it.
printf '<ocpbuttons><button><buttonnumber>1</buttonnumber><text>One</text></button></ocpbuttons>\n' \
  >"$root/var/zunar/common/zpscannerservice/filters/simduplex1.buttons"
export HOME=$root
svc=$root/opt/zunar/zpscannerservice
mkdir -p "$svc"
cp "$build/peers/zpservice/zpscannerservice" "$svc/"

# One scenario: the scanner's script line, then the figures.
run() {
  local name=$1 answer=$2 dir=$root/$1
  mkdir -p "$dir"
  mkfifo "$dir/service.in" "$dir/netscanner.in"
  printf '%s\n' "$answer" >"$dir/netscanner.script"
  "$build/peers/netscanner/netscanner" "$dir/netscanner.script" "$dir/netscanner.ports" "$dir/netscanner.trace" \
    <"$dir/netscanner.in" &
  local scanner=$!
  pids+=($scanner)
  exec 5>"$dir/netscanner.in"
  printf 'user operator 1\n' >"$dir/service.scenario"
  "$svc/zpscannerservice" "$lib/driver.so" "$dir/service.scenario" "$dir/service.trace" <"$dir/service.in" &
  local service=$!
  pids+=($service)
  exec 3>"$dir/service.in"
  wait_for "grep -q '^http ' '$dir/netscanner.ports'"
  wait_for "grep -q '^monitor start' '$dir/service.trace'"
  echo "http 127.0.0.1:$(sed -n 's/^http //p' "$dir/netscanner.ports")" >&3
  wait_for "grep -q '^http GET /api/scanner/event' '$dir/netscanner.trace'"
  local start=$(grep -c '^http [A-Z]' "$dir/netscanner.trace")
  sleep "$seconds"
  local requests=$(($(grep -c '^http [A-Z]' "$dir/netscanner.trace") - start))
  local peak=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$service/status")
  local rss=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$service/status")
  local rate=$(python3 -c "print('%.2f' % ($requests / $seconds))")
  echo "$name: $requests requests in $seconds s ($rate/s), service peak RSS $((peak / 1024)) MB, now $((rss / 1024)) MB"
  if [ "$peak" -ge $((64 * 1024)) ] || python3 -c "import sys; sys.exit(0 if $requests / $seconds < 10 else 1)"; then
    [ "$peak" -lt $((64 * 1024)) ] || { echo "  MISSED: peak RSS 64 MB or more"; status=1; }
  else
    echo "  MISSED: 10 requests a second or more"
    status=1
  fi
  exec 5>&-
  exec 3>&-
  wait "$service" || true
  kill "$scanner" 2>/dev/null || true
  wait "$scanner" 2>/dev/null || true
  pids=()
}

run at-once 'answer GET api/scanner/event 200 10000000 {"EventSeqNum":"skip","Event":"noise"}'
run error-500 'answer GET api/scanner/event 500 10000000 {"error":"busy"}'

# A scanner that holds the poll as asked: the stop ends it at once.
dir=$root/held
mkdir -p "$dir"
mkfifo "$dir/service.in" "$dir/netscanner.in"
: >"$dir/netscanner.script"
"$build/peers/netscanner/netscanner" "$dir/netscanner.script" "$dir/netscanner.ports" "$dir/netscanner.trace" \
  <"$dir/netscanner.in" &
pids+=($!)
exec 5>"$dir/netscanner.in"
printf 'user operator 1\n' >"$dir/service.scenario"
"$svc/zpscannerservice" "$lib/driver.so" "$dir/service.scenario" "$dir/service.trace" <"$dir/service.in" &
service=$!
pids+=($service)
exec 3>"$dir/service.in"
wait_for "grep -q '^http ' '$dir/netscanner.ports'"
wait_for "grep -q '^monitor start' '$dir/service.trace'"
echo "http 127.0.0.1:$(sed -n 's/^http //p' "$dir/netscanner.ports")" >&3
wait_for "grep -q '^http GET /api/scanner/event' '$dir/netscanner.trace'"
t0=$(date +%s.%N)
exec 3>&-
wait "$service" || true
t1=$(date +%s.%N)
took=$(python3 -c "print('%.2f' % ($t1 - $t0))")
echo "held poll: service stopped in $took s"
python3 -c "import sys; sys.exit(0 if $t1 - $t0 < 1.0 else 1)" || { echo "  MISSED: a second or more"; status=1; }
exit $status
