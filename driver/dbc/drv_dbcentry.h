// drv_dbcentry.h: the exported entry point of the database compiler.
#pragma once

#include "os_def.h"

extern "C" {

// Runs one compile task ("<task><include>I</include><source>S</source>
// <destination>D</destination><target>product|component</target></task>")
// and returns "<status>success</status>" or "<status>fail</status>" (owned by
// the library, valid until the next call). Blocks on file I/O; not reentrant.
// When no entry point has the OS services running, the call starts them with
// the driver identity and stops them again before it returns, outside the
// reference count of the other entry points, so it may be called again in
// the same process; when they are running it uses them as they are.
OS_EXPORT const char* DbcEntry(const char* a_szTask);
}
