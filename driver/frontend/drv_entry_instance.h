// drv_entry_instance.h: what the entry points share of their instances: the
// test for a command, the traced creation of an instance, and the guard that
// keeps exceptions inside the library.
#pragma once

#include <new>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

// True when the tag lies wholly within the first 256 characters of the task
// (case-sensitive).
inline bool DrvEntryHolds(const char* a_szTask, const char* a_szTag) {
  return COsXml::CheckForCommand(a_szTask, a_szTag, 256);
}

// Creates an instance and traces it under a_szName; null when it could not
// be had. An exception while it is made is caught and logged ("OsMemNew
// threw an exception..."); the caller logs the failure itself.
template <class T, class... A>
T* DrvEntryNewInstance(const char* a_szName, A... a_args) {
  T* pt = nullptr;
  try {
    pt = new (std::nothrow) T(a_args...);
    if (pt) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)pt, (int)sizeof(T), a_szName);
  } catch (...) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew threw an exception...");
    OSMEMDELETE(pt);
  }
  return pt;
}

// Runs one task of an entry point; an exception that escapes it is logged
// and answered with the canned fail reply.
template <class F>
const char* DrvEntryGuarded(F a_f, const char* a_szTask) {
  try {
    return a_f(a_szTask);
  } catch (...) {
    OSLOG(OS_LOG_ASSERT, "entry point threw an exception...");
    return COsXmlTask::ReportStatusFail();
  }
}
