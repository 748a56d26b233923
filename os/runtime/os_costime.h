// os_costime.h: calendar time, conversions, deadlines, sleep and a periodic
// timer that runs a callback on its own thread; plus the nanosecond
// performance counter (free functions at the end).
//
// The static members keep no shared state and may run on any thread. Status
// results are EOSSTS; a null record is answered with 3 (OS_STS_BADARG).
#pragma once

#include <cstdint>
#include <ctime>

#include "os_def.h"

class COsTimeImpl;

// Callback of the periodic timer: OS_STS_SUCCESS keeps the timer going,
// anything else ends it.
typedef EOSSTS (*OsTimeCallback)(void* a_pvArg);

class COsTime {
 public:
  // Creates the private state and its (not yet running) timer thread.
  COsTime();
  // Deletes the timer thread (stopping it in any state), then the private state.
  ~COsTime();

  COsTime(const COsTime&) = delete;
  COsTime& operator=(const COsTime&) = delete;

  // Current UTC time to the millisecond, with day of week. a_pu64Extra, when
  // given, is set to 0. Null record: OS_STS_BADARG.
  static EOSSTS GetSystemTime(OsTimeRecord* a_ptimerecord, uint64_t* a_pu64Extra = nullptr);

  // Local time of now (to the millisecond) when a_i64Timet is 0, else of that
  // second since 1970 (millisecond 0). a_pu64Extra is set to 0. Null record:
  // OS_STS_BADARG.
  static EOSSTS GetLocalTime(OsTimeRecord* a_ptimerecord, int64_t a_i64Timet = 0,
                             uint64_t* a_pu64Extra = nullptr);

  // Seconds since 1970 of a UTC record (millisecond and day of week ignored).
  // OS_STS_FAIL when it cannot be represented, OS_STS_BADARG for null
  // arguments.
  static EOSSTS ConvertSystemToTimet(const OsTimeRecord* a_ptimerecord, int64_t* a_ptimet);

  // UTC record of a second count (millisecond 0, day of week set). OS_STS_FAIL
  // on failure.
  static EOSSTS ConvertTimetToSystem(const int64_t* a_ptimet, OsTimeRecord* a_ptimerecord);

  // The same instant as local time / as UTC; millisecond 0; the out record's
  // day of week is left unchanged. OS_STS_FAIL when the conversion fails.
  static EOSSTS ConvertSystemToLocal(OsTimeRecord* a_ptimerecordLocal,
                                     const OsTimeRecord* a_ptimerecordSystem);
  static EOSSTS ConvertLocalToSystem(OsTimeRecord* a_ptimerecordSystem,
                                     const OsTimeRecord* a_ptimerecordLocal);

  // a - b in milliseconds: exact on the same day; otherwise whole seconds
  // (taken as local standard time) times 1000. Null arguments: -1.
  static int64_t GetDifference(const OsTimeRecord* a_ptimerecordA, const OsTimeRecord* a_ptimerecordB);

  // 17 digits, year to millisecond. Needs a size above 18; else OS_STS_FAIL
  // (deliberately not the OS_STS_NOMEMORY of other short buffers). A field
  // too large for its digits: OS_STS_BADARG and an empty text.
  static EOSSTS GetStringTime(const OsTimeRecord* a_ptimerecord, char* a_szTime, int a_lTimeSize);

  // The 17 digits followed by a_u64Extra in three digits. Needs a size above 21.
  static EOSSTS GetStringTimeEx(const OsTimeRecord* a_ptimerecord, uint64_t a_u64Extra, char* a_szTime,
                                int a_lTimeSize);

  // Parses "yyyy/mm/dd hh:mm:ss" or "yyyy/mm/dd hh:mm:ss.mmm"; OS_STS_SUCCESS
  // or OS_STS_FAIL.
  static EOSSTS GetTimeFromLexiconString(const char* a_szTime, OsTimeRecord* a_ptimerecord);

  // No network time query on this platform: clears the record, answers
  // OS_STS_FAIL.
  static EOSSTS GetNetworkTime(OsTimeRecord* a_ptimerecord, const char* a_szServer);

  // Current UTC time corrected by the whole seconds of an offset such as
  // "-3.25 s" at the end of the text. Changes the text (its '.' becomes NUL).
  static EOSSTS ParseNetworkTime(char* a_szText, OsTimeRecord* a_ptimerecord);

  // Absolute CLOCK_REALTIME deadline: base (or now) plus the milliseconds;
  // -1 (wait forever) gives 365 days later at nanosecond 0.
  static void CalculateTimeSpec(struct timespec* a_ptimespec, int a_iMilliseconds,
                                const struct timespec* a_ptimespecBase = nullptr);

  // Blocks: > 0 that many milliseconds, 0 one microsecond, < 0 not at all.
  static void Sleep(int a_iMilliseconds, const char* a_szFile = nullptr, int a_iLine = 0);

  // Seconds since 1970.
  static int64_t GetTimeStamp();

  // Starts the "Timer" thread, which calls a_oscallbackTimer(a_pvArg) every
  // a_iPeriodMs milliseconds after the end of the previous call.
  // OS_STS_SUCCESS, or OS_STS_FAIL for a bad period/callback or when a timer
  // already runs on this object.
  EOSSTS TimerStart(int a_iPeriodMs, OsTimeCallback a_oscallbackTimer, void* a_pvArg);

  // Asks the timer thread to end; does not wait. Always OS_STS_SUCCESS.
  EOSSTS TimerStop();

  // 2 while the timer's platform thread exists, else 1.
  int TimerStatus();

  // The stored callback and argument; null while no timer runs.
  OsTimeCallback TimerGetCallBack();
  void* TimerGetArg();

 private:
  COsTimeImpl* m_postimeimpl;
};

// Performance counter over the real-time clock, in nanoseconds.
int64_t OsTimeGetPerformanceResolution();
int64_t OsTimeGetPerformanceTick();
// Seconds elapsed since a_i64Tick.
double OsTimeGetPerformanceDiff(int64_t a_i64Tick);
