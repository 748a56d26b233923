#!/bin/sh
# own_processes.sh PROGRAM [ARGUMENTS...]: runs a test program whose code looks
# processes up by name among all the machine's (an installer, a button's
# program) with a process table of its own (a new PID namespace and its own
# /proc), so that no other process on the machine (another test run's
# stand-in installer, a real one) decides its outcome. A shell is the
# namespace's first process, so that orphans are reaped as on the machine.
# Without the rights to make one (not root) the program runs as it is.
if [ "$(id -u)" = 0 ] && unshare --pid --fork --mount-proc true 2>/dev/null; then
  exec unshare --pid --fork --mount-proc --kill-child sh -c '"$@" & wait $!' own_processes "$@"
fi
exec "$@"
