// os_coslog.h: the process-wide log writer (g_poslog).
//
// Every module logs through OSLOG/OSLOGAT, which test that g_poslog exists:
// before OsServicesStart (and after OsServicesStop) nothing is logged.
// Levels 1 (error) and 64 (assertion) are always handed to the writer; every
// other level only while the debug word is not 0.
#pragma once

#include "os_def.h"

class COsLogImpl;

class COsLog {
 public:
  COsLog();
  ~COsLog();

  // Writes one line "<seq> <time> <source> <line> <errno> T<tid> S<state> V<letter> text".
  // Never fails towards the caller; a line that cannot be written is lost.
  void Message(const char* a_szFile, int a_iLine, int a_eoslogflag, const char* a_szFormat, ...)
      __attribute__((format(printf, 5, 6)));

  // The debug word without its switch bits; 0 means only errors are logged.
  int GetDebugLevel();

 private:
  COsLogImpl* m_poslogimpl;
};

// Logs at the caller's own place.
#define OSLOG(flag, ...) OSLOGAT(__FILE__, __LINE__, flag, __VA_ARGS__)

// Logs with an explicit source file and line ("at the caller's place").
#define OSLOGAT(file, line, flag, ...)                                              \
  do {                                                                              \
    if (g_poslog && ((((int)(flag)) & (OS_LOG_ERROR | OS_LOG_ASSERT)) ||            \
                     g_poslog->GetDebugLevel()))                                    \
      g_poslog->Message((file), (int)(line), (int)(flag), __VA_ARGS__);             \
  } while (0)

// True while non-error traces are written (guards work done only for a trace).
#define OSLOGDEBUG() (g_poslog && g_poslog->GetDebugLevel())
