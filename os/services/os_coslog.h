// os_coslog.h: the process-wide log writer (g_poslog).
//
// Every module logs through OSLOG/OSLOGAT, which test that g_poslog exists:
// before OsServicesStart (and after OsServicesStop) nothing is logged.
// Levels 1 (error) and 64 (assertion) are always handed to the writer; every
// other level only while the debug word is not 0.
//
// Each message becomes one line appended to the log file, which is opened,
// written with one write and closed again per line, so that it can be copied
// or deleted at any moment and several processes can append to it:
//   "%05ld %02d%02d%02d%03d %-32.32s %5d %5d T%04llu S%d V%c " text CR LF
// (sequence, local time hhmmssmmm, source name, line, errno, thread id,
// data-source state, level letter). The writer never reports a failure and
// never throws; a line that cannot be written is lost.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "os_def.h"

class COsLogImpl;

// Shared message texts for every module.
extern const char* const OSLOGTXT_ALLOC_FAILED;   // "allocation failed..."
extern const char* const OSLOGTXT_NULL_IMPL_PTR;  // "null impl..."

// Switch bits of the debug word (see GetDebugLevel).
enum EOSLOGDEBUGBIT : int {
  OS_LOGDEBUG_PRESERVE = 0x2,     // the banner does not truncate the file (Setup only)
  OS_LOGDEBUG_FLUSH = 0x4,        // flush and sync after every line (taken at the first line)
  OS_LOGDEBUG_PROTOCOLONLY = 0x10,
  OS_LOGDEBUG_NEUTRAL = 0x20,     // sequence, time and errno written as zeros
  OS_LOGDEBUG_MEMONLY = 0x40,
  OS_LOGDEBUG_DUMP = 0x100,
  OS_LOGDEBUG_FIND = 0x400,       // level 32 enabled
  OS_LOGDEBUG_RESTRICTED = 0x800, // only levels 1, 64 and 128
  OS_LOGDEBUG_COREUNLIMITED = 0x1000,
  OS_LOGDEBUG_MDNS = 0x2000,
  OS_LOGDEBUG_NETXFER = 0x4000,
};

class COsLog {
 public:
  // a_szName: owner name (at most 63 characters). a_szLogFile: the log path;
  // "@VAR@rest" takes the folder from an environment variable (see the .cpp);
  // null or empty suspends logging until Setup gives a path. a_iLevel: the
  // debug word with its switch bits. a_szFilter: blank-separated source-name
  // words, "~word" excludes. QVM_NOLOGGING (non-zero) switches logging off
  // for the rest of the process; QVM_ASSERT sets the assert mode (default 3).
  COsLog(const char* a_szName, const char* a_szLogFile, int a_iLevel, const char* a_szFilter);
  // Sets g_poslog to null, deletes the log collector client and the state.
  ~COsLog();

  COsLog(const COsLog&) = delete;
  COsLog& operator=(const COsLog&) = delete;

  // Replaces path, level and filter once the configuration is loaded; a new
  // path gets a banner of its own. a_piDsState, when given, becomes the
  // data-source state shown in every line. Not thread-safe against Message
  // of other threads changing the path at the same time (called at start).
  void Setup(const char* a_szLogFile, int a_iLevel, const char* a_szFilter, int* a_piDsState);

  // Writes one line (any thread; blocks only for the short write lock and the
  // file write). Errors of the writer go to stderr only; errno is preserved.
  void Message(const char* a_szFile, int a_iLine, int a_eoslogflag, const char* a_szFormat, ...)
      __attribute__((format(printf, 5, 6)));
  void MessageV(const char* a_szFile, int a_iLine, int a_eoslogflag, const char* a_szFormat, va_list a_valist);

  // The debug word without its switch bits; 0 means only errors are logged.
  int GetDebugLevel();
  // Replaces the debug word as it is (switch bits are not taken out).
  void SetDebugLevel(int a_iLevel);

  // The switches (0/false without private state).
  int GetDebugFind();
  int GetIsDump();
  bool GetIsMdns();
  bool GetIsNetXfer();
  void SetNetXfer(bool a_blNetXfer);
  int GetIsPreserve();
  int IsFlushing();

  // Data-source state byte (9 when no host state is attached).
  int GetDsState();
  void SetDsState(int a_iDsState);
  // 0 without host state, else the state (1 when the state is 0).
  int GetIsTWAIN();

  // Replaces the assert mode (bit 2: print level-64 callers on stderr).
  void EnableAssert(int a_iMode);

  // Copies the log path (normalised). GetLogFile: OS_STS_SUCCESS, OS_STS_BADARG
  // for a null buffer or a path that does not fit, OS_STS_FAIL without
  // private state.
  void GetFilename(char* a_szFile, size_t a_sizetFile);
  EOSSTS GetLogFile(char* a_szFile, size_t a_sizetFile);

  // Opens the log file for appending, syncs it to disk and closes it.
  void Flush();

  // Key DebugDisplayLength: how many bytes of binary data traces show.
  int DisplayLength();

  // 0 logging allowed, 1 suspended, 99 off for the rest of the process.
  // SetHopeless returns the previous value; once 99 it stays 99.
  static long GetHopeless();
  static long SetHopeless(long a_lHopeless);

  // Hook for impossible paths: reads QVM_ASSERT once; nothing else.
  static void Assert();

  int GetStackUsage();
  void LogMemoryUsage();

  // Bounded append / print for building banner lines; misuse is reported on
  // stderr only. LogSStrCatf returns the new length, LogSStrPrintf the printed
  // length, both -1 on failure; LogSStrCat leaves the buffer unchanged then.
  static int LogSStrCatf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, ...)
      __attribute__((format(printf, 3, 4)));
  static int LogSStrPrintf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, ...)
      __attribute__((format(printf, 3, 4)));
  static void LogSStrCat(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);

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

// The missing-state guard of every handle class: when a_pvState is null, logs
// a_szText (OSLOGTXT_NULL_IMPL_PTR when null) at a_iLevel under a_szFile and
// a_iLine and returns true; returns false, logging nothing, otherwise.
bool OsLogStateMissing(const void* a_pvState, int a_iLevel, const char* a_szFile, int a_iLine, const char* a_szText);
// The guard at the caller's own place (the state, free of side effects, is
// tested in line: the call is made only to log a missing one).
#define OSSTATEMISSING(state, level, text) \
  (!(state) && OsLogStateMissing((state), (level), __FILE__, __LINE__, (text)))

// True while non-error traces are written (guards work done only for a trace).
#define OSLOGDEBUG() (g_poslog && g_poslog->GetDebugLevel())
