#!/bin/sh
# lsan_tracer_retry.sh PROGRAM [ARGUMENTS...]: runs a test program of an
# AddressSanitizer tree and, when it failed only because LeakSanitizer's own
# tracer thread crashed at its exit, runs it once more. That crash ("Tracer
# caught signal 11" in the thread that stops the others for the leak scan,
# then "LeakSanitizer has encountered a fatal error") is a fault of the
# sanitizer runtime, seen rarely on busy machines after every test of a
# program had passed; it is neither a leak report nor a test failure, and
# any other failure is returned as it is.
out=$(mktemp) || exit 1
"$@" >"$out" 2>&1
rc=$?
cat "$out"
if [ "$rc" -ne 0 ] && grep -q '^Tracer caught signal' "$out" &&
   grep -q 'LeakSanitizer has encountered a fatal error' "$out" &&
   ! grep -q '^\[  FAILED  \]' "$out" && ! grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$out"; then
  rm -f "$out"
  echo "lsan_tracer_retry: LeakSanitizer's tracer crashed at the program's exit; the program runs once more"
  exec "$@"
fi
rm -f "$out"
exit "$rc"
