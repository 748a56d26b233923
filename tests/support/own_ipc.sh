#!/bin/sh
# own_ipc.sh PROGRAM [ARGUMENTS...]: runs a test program with a message-queue
# table of its own (a new IPC namespace, with the system's default limits),
# so that no other process on the machine that fills the machine's table
# (any local user can) moves its links to the shared-memory fallback. Its
# children (the programs a test starts, another user's through setpriv)
# share it. Without the rights to make one (not root) the program runs as
# it is, beside the machine's table.
if [ "$(id -u)" = 0 ] && unshare --ipc true 2>/dev/null; then
  exec unshare --ipc "$@"
fi
exec "$@"
