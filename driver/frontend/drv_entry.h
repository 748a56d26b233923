// drv_entry.h: the exported entry points of the driver library. Each takes
// one NUL-terminated XML task text (read only) and returns one NUL-terminated
// XML reply text owned by the library, valid until the next call of the same
// entry point on the calling thread; the caller never frees it. Nothing is
// thrown out of them. Any thread may call them at any time: an instance
// lives until every task that entered it has left (a close waits for the
// tasks of other threads in flight), a task that comes while or after its
// instance ends gets the canned reply, and an open that comes while another
// thread's first open makes the instance is answered by it as a duplicate
// open.
//
// DriverEntry, DataEntry and DeviceEvent each have at most one instance,
// made by the first task that holds "<interfaceopen>" within its first 256
// characters and ended by the task that closes it; before one exists (and
// after it has ended) a task whose command element is interfaceclose (its
// start tag ending within the first 256 characters, however it is written)
// is answered "success" and every other task "fail". The three share one count of the OS services with
// LogCollector; the instances can start the services once per process.
#pragma once

#include "os_def.h"

extern "C" {

// Scanner sessions. Refuses to open ("fail") once DataEntry has made a
// device-data object of its own. Blocks while the session's GUI interface
// lock is held.
OS_EXPORT const char* DriverEntry(const char* a_szTask);
// Device data without a scanner session: works through the driver session's
// device-data object when a session is open, else through one of its own.
OS_EXPORT const char* DataEntry(const char* a_szTask);
// Forwarded to the device-event library beside the driver library.
OS_EXPORT const char* DeviceEvent(const char* a_szTask);
// The local log collector and the check of which processes hold the
// installed files: "<interfaceopen>" and "<interfaceclose>" take and give
// back its count of the services, "<checkfiles>" answers the processes,
// "<logbegin>" starts the collector on 127.0.0.1:41114, "<logend>" stops it.
// Plain searches of the whole task.
OS_EXPORT const char* LogCollector(const char* a_szTask);
}
