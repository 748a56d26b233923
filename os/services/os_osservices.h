// os_osservices.h: starting and stopping the OS services of a process.
//
// The callers (entry points, programs) count their opens and run start and
// stop once per process; these functions keep no count and are not safe
// against each other (the callers serialise them).
#pragma once

#include "os_def.h"

// The three C functions are entry points of a deliverable (OS_EXPORT).
extern "C" {

// Turns an <interfaceopen> task into the services-arguments block (log
// folder, model, level) unless a block inherited from a parent applies;
// a_blDisable discards published blocks first. Creates the caller's log
// folder. Returns nothing; failures leave the arguments as they were.
OS_EXPORT void OsServicesProcessInterfaceOpen(const char* a_szTask, bool a_blDisable);

// Creates g_posmem, g_posstring, g_poslog, g_poscfg and g_poslocale in this
// order. a_szArguments (may be null) is handed to the configuration store
// (its <cfgsectionptr>, <cfgtagptr> and <cfgdataptr> tables).
OS_EXPORT void OsServicesStart(const char* a_szArguments);

// Undoes start: static clean-ups, then deletes the five objects (the log
// last), removes the services arguments from the environment and an empty
// log folder of the top-most invocation.
OS_EXPORT void OsServicesStop();
}

// The identity blocks of the two deliverables: each binary defines
//   const char* g_szOsXml = OS_OSXML_DRIVER;   (or OS_OSXML_SCANPROBE)
#define OS_OSXML_DRIVER                                                                              \
  "<arguments><uniquename>driver</uniquename><entity>utility</entity><loglevel>0</loglevel>"       \
  "<version><major>15</major><minor>11</minor><patch>0</patch><build>0</build><year>2021</year>" \
  "<month>5</month><day>20</day></version></arguments>"
#define OS_OSXML_SCANPROBE "<arguments><uniquename>scanprobe</uniquename><entity>application</entity></arguments>"
