// os_def.h: the types every part of the OS services layer shares.
#pragma once

#include <cstddef>
#include <cstdint>

// What a deliverable exports: the C entry points and the handler forwarders
// that dispatch templates bind by name. Everything else is built hidden.
//   extern "C" OS_EXPORT const char* DriverEntry(const char* a_szTask);
//   OS_EXPORT static EOSSTS CDrvDispatchImpl_EnterTask(OsXmlCallback* a_p);
// Nothing else is marked: the identity block g_szOsXml and the module marker
// MagicLocalCfgFunction_NotUnique are read by direct reference inside their
// own module, and exported they could be interposed by a program's own.
#define OS_EXPORT __attribute__((visibility("default")))

// Status of every OS-layer operation; 0 is success. Handlers and callbacks may
// return values of their own, which pass through unchanged.
enum EOSSTS : int {
  OS_STS_SUCCESS = 0,
  OS_STS_FAIL = 1,          // no private state, bad state, platform call failed, bad input
  OS_STS_NOMEMORY = 2,      // buffer too small, allocation failed, no free slot
  OS_STS_BADARG = 3,        // null/empty/out of range; socket or file not open
  OS_STS_BUSY = 4,          // held lock (no-wait), pending command, range locked elsewhere
  OS_STS_TIMEOUT = 5,
  OS_STS_NOTFOUND = 6,      // no node/child/sibling, end of a listing
  OS_STS_DISCONNECTED = 7,  // disconnected, send or receive failure
  OS_STS_CANCEL = 8,
  OS_STS_LOCKEDBYME = 9,    // shared-memory record lock held by this process
  OS_STS_NOTLOCKEDBYME = 10,
  OS_STS_READTIMEOUT = 12,  // time-out of a text read on a local socket
  OS_STS_GONE = 13,         // the other side has ended or closed
  OS_STS_EMPTY = 14,        // nothing there: no data, no room, no entry
  OS_STS_UPDATE = 17,
  OS_STS_XMLNOTLOADED = 18, // text given to DocumentLoadAndDispatch did not load
  OS_STS_FILENOTFOUND = 257,
  OS_STS_ACCESSDENIED = 258,
  OS_STS_IOERROR = 259,
  OS_STS_INUSE = 260,
  OS_STS_EXISTS = 261,
};

// Level of a log message (a bit value); the memory manager also uses it for
// the kinds of its trace lines.
enum EOSLOGFLAG : int {
  OS_LOG_ERROR = 0x1,
  OS_LOG_INFO = 0x2,
  OS_LOG_DEBUG = 0x4,
  OS_LOG_PROTOCOL = 0x8,
  OS_LOG_FIND = 0x20,
  OS_LOG_ASSERT = 0x40,
  OS_LOG_MILESTONE = 0x80,
  OS_LOG_MEM = 0x100,
  OS_LOG_MEMVIRTUAL = 0x1100,
  OS_LOG_MEMNOTOWNER = 0x8000,
};

// Kind of the running program.
enum EOSCFGENTITY : int {
  OS_CFGENTITY_UNRECOGNIZED = 0,
  OS_CFGENTITY_APPLICATION = 1,
  OS_CFGENTITY_DRIVER = 2,
  OS_CFGENTITY_UTILITY = 3,
  OS_CFGENTITY_APPUTILITY = 4,
  OS_CFGENTITY_DLL = 5,
};

// A time broken down to the millisecond, UTC or local as the operation says.
struct OsTimeRecord {
  uint16_t u16Year;
  uint16_t u16Month;      // 1-12
  uint16_t u16DayOfWeek;  // 0 Sunday
  uint16_t u16Day;
  uint16_t u16Hour;
  uint16_t u16Minute;
  uint16_t u16Second;
  uint16_t u16Millisecond;
};

// Time-outs are milliseconds; this one waits without limit.
constexpr unsigned int OS_WAIT_FOREVER = 0xFFFFFFFFu;

class COsMem;
class COsString;
class COsLog;
class COsCfg;
class COsLocale;

extern COsMem* g_posmem;
extern COsString* g_posstring;
extern COsLog* g_poslog;
extern COsCfg* g_poscfg;
extern COsLocale* g_poslocale;
