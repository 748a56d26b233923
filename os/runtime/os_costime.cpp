// os_costime.cpp: calendar time, conversions, digit strings, deadlines and
// sleep. Everything here is static and uses only the reentrant platform
// conversions, so any thread may call it.
#include "os_costime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_coslog.h"

namespace {

// Converts between broken-down time records, second counts and digit strings, and builds deadlines
// and sleeps. Record conversions pass through struct tm: TmFromRecord or UtcToTimet on the way in,
// RecordFromTm or RecordFromTmKeepDow on the way out, with time_t as the pivot between UTC and
// local time. The platform conversions report failure before the out record is touched, so a
// failed conversion leaves it as it was; the text parser differs, since it clears the record
// first. Nothing is kept from one call to the next, so the calls need no order.
constexpr int64_t kNanosPerSecond = 1000000000LL;

// struct tm counts years from 1900 and months from 0, while the record holds calendar values:
// tm_year 124 with tm_mon 0 becomes 2024 and 1. The millisecond comes separately because struct tm
// has no field for it.
void RecordFromTm(OsTimeRecord* a_ptimerecord, const struct tm& a_tm, int a_iMillisecond) {
  a_ptimerecord->u16Year = (uint16_t)(a_tm.tm_year + 1900);
  a_ptimerecord->u16Month = (uint16_t)(a_tm.tm_mon + 1);
  a_ptimerecord->u16DayOfWeek = (uint16_t)a_tm.tm_wday;
  a_ptimerecord->u16Day = (uint16_t)a_tm.tm_mday;
  a_ptimerecord->u16Hour = (uint16_t)a_tm.tm_hour;
  a_ptimerecord->u16Minute = (uint16_t)a_tm.tm_min;
  a_ptimerecord->u16Second = (uint16_t)a_tm.tm_sec;
  a_ptimerecord->u16Millisecond = (uint16_t)a_iMillisecond;
}

// Day of week is not written: the conversions that use this keep the caller's.
void RecordFromTmKeepDow(OsTimeRecord* a_ptimerecord, const struct tm& a_tm) {
  // RecordFromTm overwrites the whole record, so the old value has to be saved before the call and
  // put back after it.
  uint16_t u16Dow = a_ptimerecord->u16DayOfWeek;
  RecordFromTm(a_ptimerecord, a_tm, 0);
  a_ptimerecord->u16DayOfWeek = u16Dow;
}

// Inverse of RecordFromTm, so 2024 and month 1 give 124 and 0. Millisecond and day of week are
// dropped; timegm and mktime ignore the weekday on input. The memset leaves tm_isdst at 0, which
// means standard time, so a caller converting local time must set that field itself.
struct tm TmFromRecord(const OsTimeRecord* a_ptimerecord) {
  struct tm tmx;
  memset(&tmx, 0, sizeof(tmx));
  tmx.tm_year = (int)a_ptimerecord->u16Year - 1900;
  tmx.tm_mon = (int)a_ptimerecord->u16Month - 1;
  tmx.tm_mday = a_ptimerecord->u16Day;
  tmx.tm_hour = a_ptimerecord->u16Hour;
  tmx.tm_min = a_ptimerecord->u16Minute;
  tmx.tm_sec = a_ptimerecord->u16Second;
  return tmx;
}

// timegm answers -1 both for failure and for 1969-12-31 23:59:59.
bool UtcToTimet(const OsTimeRecord* a_ptimerecord, time_t* a_ptimet) {
  struct tm tmx = TmFromRecord(a_ptimerecord);
  errno = 0;
  // timegm normalizes fields beyond their range instead of refusing them: 2024-02-30 counts as
  // 2024-03-01.
  time_t t = timegm(&tmx);
  // The result alone cannot tell the two meanings of -1 apart, so the input fields are compared
  // with that one legitimate second.
  if (t == (time_t)-1 && !(a_ptimerecord->u16Year == 1969 && a_ptimerecord->u16Month == 12 &&
                           a_ptimerecord->u16Day == 31 && a_ptimerecord->u16Hour == 23 &&
                           a_ptimerecord->u16Minute == 59 && a_ptimerecord->u16Second == 59))
    return false;
  *a_ptimet = t;
  return true;
}

// Reads the decimal number in a_szText[a_iPos .. a_iPos+a_iLen) the way atoi
// would read that field alone.
int FieldNumber(const char* a_szText, int a_iPos, int a_iLen) {
  // Room for seven characters and the terminator, so a_iLen must not exceed 7; the widths passed
  // in are 2, 3 and 4.
  char szField[8];
  memcpy(szField, a_szText + a_iPos, (size_t)a_iLen);
  szField[a_iLen] = '\0';
  return atoi(szField);
}

}  // namespace

EOSSTS COsTime::GetSystemTime(OsTimeRecord* a_ptimerecord, uint64_t* a_pu64Extra) {
  // Done before the null check, so the extra value is defined even when the call is refused.
  if (a_pu64Extra) *a_pu64Extra = 0;
  if (!a_ptimerecord) {
    OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
    return OS_STS_BADARG;
  }
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tmx;
  if (!gmtime_r(&ts.tv_sec, &tmx)) return OS_STS_FAIL;
  // Integer division cuts rather than rounds: 999999999 ns gives 999, never 1000, which would not
  // fit three digits.
  RecordFromTm(a_ptimerecord, tmx, (int)(ts.tv_nsec / 1000000));
  return OS_STS_SUCCESS;
}

EOSSTS COsTime::GetLocalTime(OsTimeRecord* a_ptimerecord, int64_t a_i64Timet, uint64_t* a_pu64Extra) {
  if (a_pu64Extra) *a_pu64Extra = 0;
  if (!a_ptimerecord) {
    OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
    return OS_STS_BADARG;
  }
  time_t t;
  int iMillisecond = 0;
  // Zero stands for "now", so the second 0 of 1970 itself cannot be asked for here;
  // ConvertTimetToSystem has no such special value.
  if (a_i64Timet == 0) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    t = ts.tv_sec;
    iMillisecond = (int)(ts.tv_nsec / 1000000);
  } else {
    t = (time_t)a_i64Timet;
  }
  struct tm tmx;
  if (!localtime_r(&t, &tmx)) return OS_STS_FAIL;
  RecordFromTm(a_ptimerecord, tmx, iMillisecond);
  return OS_STS_SUCCESS;
}

EOSSTS COsTime::ConvertSystemToTimet(const OsTimeRecord* a_ptimerecord, int64_t* a_ptimet) {
  if (!a_ptimerecord || !a_ptimet) {
    OSLOG(OS_LOG_ERROR, "a_ptimerecord or a_ptimet are NULL...");
    return OS_STS_BADARG;
  }
  time_t t;
  if (!UtcToTimet(a_ptimerecord, &t)) return OS_STS_FAIL;
  *a_ptimet = (int64_t)t;
  return OS_STS_SUCCESS;
}

EOSSTS COsTime::ConvertTimetToSystem(const int64_t* a_ptimet, OsTimeRecord* a_ptimerecord) {
  if (!a_ptimerecord || !a_ptimet) {
    OSLOG(OS_LOG_ERROR, "a_ptimerecord or a_ptimet are NULL...");
    return OS_STS_BADARG;
  }
  time_t t = (time_t)*a_ptimet;
  struct tm tmx;
  if (!gmtime_r(&t, &tmx)) return OS_STS_FAIL;
  RecordFromTm(a_ptimerecord, tmx, 0);
  return OS_STS_SUCCESS;
}

EOSSTS COsTime::ConvertSystemToLocal(OsTimeRecord* a_ptimerecordLocal, const OsTimeRecord* a_ptimerecordSystem) {
  if (!a_ptimerecordLocal || !a_ptimerecordSystem) {
    OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
    return OS_STS_BADARG;
  }
  time_t t;
  if (!UtcToTimet(a_ptimerecordSystem, &t)) return OS_STS_FAIL;
  struct tm tmx;
  if (!localtime_r(&t, &tmx)) return OS_STS_FAIL;
  // The input was fully read into t by now, so both pointers may name the same record.
  RecordFromTmKeepDow(a_ptimerecordLocal, tmx);
  return OS_STS_SUCCESS;
}

EOSSTS COsTime::ConvertLocalToSystem(OsTimeRecord* a_ptimerecordSystem, const OsTimeRecord* a_ptimerecordLocal) {
  if (!a_ptimerecordSystem || !a_ptimerecordLocal) {
    OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
    return OS_STS_BADARG;
  }
  struct tm tmx = TmFromRecord(a_ptimerecordLocal);
  // With the 0 left by TmFromRecord, a summer time would be read as standard time: 12:00 in a zone
  // two hours ahead in summer and one in winter would give 11:00 UTC instead of 10:00.
  tmx.tm_isdst = -1;  // the platform decides daylight saving for that date
  errno = 0;
  time_t t = mktime(&tmx);
  // -1 is also a valid second, so errno, cleared just before the call, decides whether it means
  // failure.
  if (t == (time_t)-1 && errno != 0) return OS_STS_FAIL;
  struct tm tmu;
  if (!gmtime_r(&t, &tmu)) return OS_STS_FAIL;
  RecordFromTmKeepDow(a_ptimerecordSystem, tmu);
  return OS_STS_SUCCESS;
}

int64_t COsTime::GetDifference(const OsTimeRecord* a_ptimerecordA, const OsTimeRecord* a_ptimerecordB) {
  if (!a_ptimerecordA || !a_ptimerecordB) {
    OSLOG(OS_LOG_ASSERT, "argument is null...");
    return -1;
  }
  const OsTimeRecord& a = *a_ptimerecordA;
  const OsTimeRecord& b = *a_ptimerecordB;
  if (a.u16Year == b.u16Year && a.u16Month == b.u16Month && a.u16Day == b.u16Day) {
    // 10:00:01.500 against 10:00:00.750 is 36001500 - 36000750 = 750; the result is negative when
    // A is earlier.
    int64_t i64A = a.u16Hour * 3600000LL + a.u16Minute * 60000LL + a.u16Second * 1000LL + a.u16Millisecond;
    int64_t i64B = b.u16Hour * 3600000LL + b.u16Minute * 60000LL + b.u16Second * 1000LL + b.u16Millisecond;
    return i64A - i64B;
  }
  // Different days: local standard time, whole seconds only.
  time_t at[2];
  const OsTimeRecord* aprec[2] = {a_ptimerecordA, a_ptimerecordB};
  // Milliseconds are left out on this path: from 23:59:59.900 to 00:00:00.100 the next day counts
  // as 1000, not 200.
  for (int i = 0; i < 2; i++) {
    struct tm tmx;
    memset(&tmx, 0, sizeof(tmx));
    tmx.tm_sec = aprec[i]->u16Second;
    tmx.tm_min = aprec[i]->u16Minute;
    tmx.tm_hour = aprec[i]->u16Hour;
    tmx.tm_mday = aprec[i]->u16Day;
    tmx.tm_mon = (int)aprec[i]->u16Month - 1;
    tmx.tm_wday = aprec[i]->u16DayOfWeek;
    // A small year is taken as already counted from 1900, so 99 means 1999.
    tmx.tm_year = aprec[i]->u16Year > 1900 ? (int)aprec[i]->u16Year - 1900 : (int)aprec[i]->u16Year;
    // Reading both records as standard time keeps a daylight saving change between them out of the
    // result: noon to noon on successive days is 86400000.
    tmx.tm_isdst = 0;
    at[i] = mktime(&tmx);
  }
  return ((int64_t)at[0] - (int64_t)at[1]) * 1000;
}

EOSSTS COsTime::GetStringTime(const OsTimeRecord* a_ptimerecord, char* a_szTime, int a_lTimeSize) {
  if (!a_szTime) {
    OSLOG(OS_LOG_ASSERT, "a_szTime is null...");
    return OS_STS_FAIL;
  }
  if (a_lTimeSize <= 18) {
    OSLOG(OS_LOG_ASSERT, "a_lTimeSize must be at least 18...%d", a_lTimeSize);
    return OS_STS_FAIL;
  }
  if (!a_ptimerecord) {
    OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
    return OS_STS_BADARG;
  }
  const OsTimeRecord& r = *a_ptimerecord;
  // 2024-01-02 03:04:05.006 becomes 20240102030405006. The fields are unsigned and padded, so the
  // text cannot be shorter than 17, and snprintf returns the full length even when the buffer cuts
  // it. Any other count therefore means a field outgrew its width, such as month 100.
  int n = snprintf(a_szTime, (size_t)a_lTimeSize, "%04d%02d%02d%02d%02d%02d%03d", r.u16Year, r.u16Month,
                   r.u16Day, r.u16Hour, r.u16Minute, r.u16Second, r.u16Millisecond);
  // A field past its digits makes a longer text, which reads as another
  // time (or is cut at the buffer).
  if (n != 17) {
    OSLOG(OS_LOG_ERROR, "time record out of range...%d", n);
    // Emptied so that a caller who ignores the status does not pick up a wrong time.
    a_szTime[0] = 0;
    return OS_STS_BADARG;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsTime::GetStringTimeEx(const OsTimeRecord* a_ptimerecord, uint64_t a_u64Extra, char* a_szTime,
                                int a_lTimeSize) {
  if (!a_szTime) {
    OSLOG(OS_LOG_ASSERT, "a_szTime is null...");
    return OS_STS_FAIL;
  }
  if (a_lTimeSize <= 21) {
    OSLOG(OS_LOG_ASSERT, "a_lTimeSize must be at least 21...%d", a_lTimeSize);
    return OS_STS_FAIL;
  }
  if (!a_ptimerecord) {
    OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
    return OS_STS_BADARG;
  }
  const OsTimeRecord& r = *a_ptimerecord;
  // An extra value of 7 is appended as 007, making 20 digits. The cast matches %llu on platforms
  // where uint64_t is unsigned long.
  snprintf(a_szTime, (size_t)a_lTimeSize, "%04d%02d%02d%02d%02d%02d%03d%03llu", r.u16Year, r.u16Month, r.u16Day,
           r.u16Hour, r.u16Minute, r.u16Second, r.u16Millisecond, (unsigned long long)a_u64Extra);
  return OS_STS_SUCCESS;
}

EOSSTS COsTime::GetTimeFromLexiconString(const char* a_szTime, OsTimeRecord* a_ptimerecord) {
  if (!a_szTime || !a_ptimerecord) {
    OSLOG(OS_LOG_ASSERT, "a_szTime or a_ptimerecord are null...");
    return OS_STS_FAIL;
  }
  // The scan stops at 64 characters, so a longer text counts as 64 and is refused by the length
  // test.
  long lLen = (long)strnlen(a_szTime, 64);
  if (lLen != 19 && lLen != 23) {
    OSLOG(OS_LOG_ERROR, "a_lTimeSize not proper length...<%.64s> %ld", a_szTime, lLen);
    return OS_STS_FAIL;
  }
  // Leaves day of week, and the milliseconds of the short form, at 0. If a separator check fails
  // later, the record holds the fields read up to there.
  memset(a_ptimerecord, 0, sizeof(*a_ptimerecord));
  // Each field: its separator (checked before the field), position and width.
  struct Field {
    char chSep;
    int iSepPos;
    int iPos;
    int iLen;
    uint16_t OsTimeRecord::*pField;
  };
  // Entries must stay in ascending position, because the loop stops at the first field that ends
  // past the text: for 19 characters that is 20 + 3 = 23. The year has no separator before it,
  // hence the 0.
  static const Field s_afield[] = {
      {0, 0, 0, 4, &OsTimeRecord::u16Year},         {'/', 4, 5, 2, &OsTimeRecord::u16Month},
      {'/', 7, 8, 2, &OsTimeRecord::u16Day},        {' ', 10, 11, 2, &OsTimeRecord::u16Hour},
      {':', 13, 14, 2, &OsTimeRecord::u16Minute},   {':', 16, 17, 2, &OsTimeRecord::u16Second},
      {'.', 19, 20, 3, &OsTimeRecord::u16Millisecond},
  };
  for (const Field& f : s_afield) {
    if (f.iPos + f.iLen > lLen) break;  // 19 characters: no milliseconds
    if (f.chSep && a_szTime[f.iSepPos] != f.chSep) {
      OSLOG(OS_LOG_ERROR, "a_lTimeSize not format...<%s>", a_szTime);
      return OS_STS_FAIL;
    }
    a_ptimerecord->*f.pField = (uint16_t)FieldNumber(a_szTime, f.iPos, f.iLen);
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsTime::GetNetworkTime(OsTimeRecord* a_ptimerecord, const char*) {
  if (!a_ptimerecord) {
    OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
    return OS_STS_BADARG;
  }
  memset(a_ptimerecord, 0, sizeof(*a_ptimerecord));
  return OS_STS_FAIL;
}

// Scans backwards from the end: blanks, the 's', the dot, the digits, then a sign or space. "x
// -3.25 s" is cut to "x -3" and yields -3, so the fraction is dropped toward zero.
EOSSTS COsTime::ParseNetworkTime(char* a_szText, OsTimeRecord* a_ptimerecord) {
  if (!a_szText || !a_szText[0] || !a_ptimerecord) return OS_STS_BADARG;
  long lEnd = (long)strlen(a_szText) - 1;
  while (lEnd >= 0 && strchr(" \t\r\n", a_szText[lEnd]) && a_szText[lEnd]) lEnd--;
  if (lEnd < 0 || a_szText[lEnd] != 's') return OS_STS_FAIL;
  long lDot = lEnd - 1;
  while (lDot >= 0 && a_szText[lDot] != '.') lDot--;
  if (lDot <= 0) return OS_STS_FAIL;
  a_szText[lDot] = '\0';
  long lSign = lDot - 1;
  while (true) {
    // The sign or space must have at least one character before it, so "-3.25 s" on its own fails.
    if (lSign <= 0) return OS_STS_FAIL;
    char ch = a_szText[lSign];
    if (ch == '-' || ch == '+' || ch == ' ') break;
    if (ch < '0' || ch > '9') return OS_STS_FAIL;
    lSign--;
  }
  // strtoll takes the sign and skips a leading space, so starting at either works.
  long long llOffset = strtoll(a_szText + lSign, nullptr, 10);
  struct timespec ts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return OS_STS_FAIL;
  time_t t = ts.tv_sec + (time_t)llOffset;
  struct tm tmx;
  if (!gmtime_r(&t, &tmx)) return OS_STS_FAIL;
  RecordFromTm(a_ptimerecord, tmx, 0);
  return OS_STS_SUCCESS;
}

void COsTime::CalculateTimeSpec(struct timespec* a_ptimespec, int a_iMilliseconds,
                                const struct timespec* a_ptimespecBase) {
  if (!a_ptimespec) return;
  // Built in a local copy and stored at the end, so the base and the result may be the same
  // object.
  struct timespec ts;
  if (a_ptimespecBase)
    ts = *a_ptimespecBase;
  else
    clock_gettime(CLOCK_REALTIME, &ts);
  if (a_iMilliseconds == -1) {
    ts.tv_sec += 31536000;
    ts.tv_nsec = 0;
  } else {
    // Other negative values would make an invalid nanosecond field: the
    // deadline is then the start itself.
    int iMs = a_iMilliseconds < 0 ? 0 : a_iMilliseconds;
    ts.tv_sec += iMs / 1000;
    ts.tv_nsec += (long)(iMs % 1000) * 1000000L;
    // One carry is enough for a base below a full second of nanoseconds, since at most 999000000
    // is added. Base 5 s 800000000 ns plus 1500 ms gives 6 s 1300000000 ns, then 7 s 300000000 ns.
    if (ts.tv_nsec >= kNanosPerSecond) {
      ts.tv_sec += 1;
      ts.tv_nsec -= kNanosPerSecond;
    }
  }
  *a_ptimespec = ts;
}

// nanosleep writes the unslept time back into the same struct when a signal interrupts it, so each
// retry waits only for the remainder.
void COsTime::Sleep(int a_iMilliseconds, const char*, int) {
  if (a_iMilliseconds < 0) return;
  struct timespec ts;
  if (a_iMilliseconds == 0) {
    ts.tv_sec = 0;
    ts.tv_nsec = 1000;
  } else {
    ts.tv_sec = a_iMilliseconds / 1000;
    // 2500 ms splits into 2 s and 500000000 ns; nanosleep refuses a nanosecond part of a full
    // second or more.
    ts.tv_nsec = (long)(a_iMilliseconds % 1000) * 1000000L;
  }
  // A signal must not cut the sleep short.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int64_t COsTime::GetTimeStamp() { return (int64_t)time(nullptr); }

int64_t OsTimeGetPerformanceResolution() { return kNanosPerSecond; }

// Nanoseconds since 1970 fit in 64 signed bits until the year 2262. The clock follows changes of
// the system time, so differences between ticks do too.
int64_t OsTimeGetPerformanceTick() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (int64_t)ts.tv_sec * kNanosPerSecond + ts.tv_nsec;
}

double OsTimeGetPerformanceDiff(int64_t a_i64Tick) {
  // Subtracts as integers first: a present-day tick is beyond the range where double holds every
  // integer, so converting each tick separately would lose the low nanoseconds.
  return (double)(OsTimeGetPerformanceTick() - a_i64Tick) / (double)OsTimeGetPerformanceResolution();
}
