// Calendar time, conversions, digit strings, lexicon dates, deadlines, sleep
// and the performance counter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <memory>
#include <ctime>
#include <string>

#include "os_costime.h"
#include "testsupport.h"

namespace {

// The record is zeroed first, so the day of week stays 0 unless a call fills it in. Values are
// cast without a range check, which lets a test build an impossible month such as 120.
OsTimeRecord Rec(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  OsTimeRecord r;
  memset(&r, 0, sizeof(r));
  r.u16Year = (uint16_t)y;
  r.u16Month = (uint16_t)mo;
  r.u16Day = (uint16_t)d;
  r.u16Hour = (uint16_t)h;
  r.u16Minute = (uint16_t)mi;
  r.u16Second = (uint16_t)s;
  r.u16Millisecond = (uint16_t)ms;
  return r;
}

// Runs a test body in a fixed time zone with daylight saving.
class ZoneGuard {
 public:
  // The C library keeps the zone it last read, so tzset() has to follow the change of TZ; the
  // member initializer runs before this body.
  explicit ZoneGuard(const char* tz) : m_penv(new testsupport::ScopedEnv("TZ", tz)) { tzset(); }
  ~ZoneGuard() {
    // The reset comes first because a member is otherwise destroyed after the destructor body, and
    // tzset() would then read the test's zone once more.
    m_penv.reset();
    tzset();
  }

 private:
  std::unique_ptr<testsupport::ScopedEnv> m_penv;
};

}  // namespace

TEST(OsTime, RecordLayoutIsEightWords) {
  EXPECT_EQ(sizeof(OsTimeRecord), 16u);
  // Offsets are in bytes and a word has two: 4 is the third word, 14 the last one.
  EXPECT_EQ(offsetof(OsTimeRecord, u16DayOfWeek), 4u);
  EXPECT_EQ(offsetof(OsTimeRecord, u16Millisecond), 14u);
}

TEST(OsTime, SystemTimeMatchesClockAndClearsExtra) {
  OsTimeRecord r;
  // A non-zero start value shows that the call itself writes the zero.
  uint64_t u64Extra = 77;
  // time() reads the coarse clock, which may trail the precise one by a
  // tick; compare against the clock the record comes from.
  struct timespec ts;
  // The clock is read before and after the call, so the record's second must lie between the two
  // readings even when a second ends in the middle.
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t before = ts.tv_sec;
  ASSERT_EQ(COsTime::GetSystemTime(&r, &u64Extra), OS_STS_SUCCESS);
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t after = ts.tv_sec;
  EXPECT_EQ(u64Extra, 0u);
  int64_t t = 0;
  ASSERT_EQ(COsTime::ConvertSystemToTimet(&r, &t), OS_STS_SUCCESS);
  EXPECT_GE(t, (int64_t)before);
  EXPECT_LE(t, (int64_t)after);
  EXPECT_LT(r.u16Millisecond, 1000);
  struct tm tmx;
  time_t tt = (time_t)t;
  // The weekday is worked out a second time by the C library from the converted seconds; both
  // count from Sunday as 0.
  gmtime_r(&tt, &tmx);
  EXPECT_EQ(r.u16DayOfWeek, tmx.tm_wday);
  EXPECT_EQ(COsTime::GetSystemTime(nullptr, &u64Extra), OS_STS_BADARG);
}

TEST(OsTime, LocalTimeOfGivenSecond) {
  // A POSIX zone rule, so the result does not depend on the machine's zone: one hour ahead of UTC
  // (the sign is inverted), summer time from the last Sunday of March to the last Sunday of
  // October at 3:00.
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  OsTimeRecord r;
  // 2021-05-20 05:08:09 UTC is 07:08:09 summer time, a Thursday.
  ASSERT_EQ(COsTime::GetLocalTime(&r, 1621487289), OS_STS_SUCCESS);
  EXPECT_EQ(r.u16Year, 2021);
  EXPECT_EQ(r.u16Month, 5);
  EXPECT_EQ(r.u16Day, 20);
  EXPECT_EQ(r.u16Hour, 7);
  EXPECT_EQ(r.u16Minute, 8);
  EXPECT_EQ(r.u16Second, 9);
  EXPECT_EQ(r.u16Millisecond, 0);
  EXPECT_EQ(r.u16DayOfWeek, 4);
  EXPECT_EQ(COsTime::GetLocalTime(nullptr, 0), OS_STS_BADARG);
}

TEST(OsTime, TimetRoundTripAndNullArguments) {
  // The 45 milliseconds have no place in a count of whole seconds, so the record converted back
  // holds 0 there.
  OsTimeRecord r = Rec(2021, 5, 20, 5, 8, 9, 45);
  int64_t t = 0;
  ASSERT_EQ(COsTime::ConvertSystemToTimet(&r, &t), OS_STS_SUCCESS);
  EXPECT_EQ(t, 1621487289);
  OsTimeRecord back;
  ASSERT_EQ(COsTime::ConvertTimetToSystem(&t, &back), OS_STS_SUCCESS);
  EXPECT_EQ(back.u16Hour, 5);
  EXPECT_EQ(back.u16Millisecond, 0);
  EXPECT_EQ(back.u16DayOfWeek, 4);
  EXPECT_EQ(COsTime::ConvertSystemToTimet(nullptr, &t), OS_STS_BADARG);
  EXPECT_EQ(COsTime::ConvertSystemToTimet(&r, nullptr), OS_STS_BADARG);
  // The second before the epoch is representable, not a failure.
  OsTimeRecord pre = Rec(1969, 12, 31, 23, 59, 59);
  ASSERT_EQ(COsTime::ConvertSystemToTimet(&pre, &t), OS_STS_SUCCESS);
  // The C library's own conversions use -1 as their error value, so the status has to tell this
  // valid second from a failure.
  EXPECT_EQ(t, -1);
}

TEST(OsTime, LocalAndSystemRoundTripAcrossMonthEnds) {
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // None of these moments falls into the hour that is skipped or repeated at a clock change, so
  // each local time leads back to exactly one UTC time.
  const OsTimeRecord cases[] = {
      Rec(2021, 1, 31, 23, 30, 0),  // winter, local is the next month
      Rec(2021, 5, 31, 22, 15, 0),  // summer (+2), local is June 1st
      Rec(2021, 12, 31, 23, 0, 0),  // local is the next year
      Rec(2020, 2, 29, 12, 0, 0),   // leap day
      Rec(2021, 7, 31, 3, 0, 0),
  };
  for (const OsTimeRecord& utc : cases) {
    OsTimeRecord local;
    memset(&local, 0, sizeof(local));
    local.u16DayOfWeek = 6;
    ASSERT_EQ(COsTime::ConvertSystemToLocal(&local, &utc), OS_STS_SUCCESS);
    EXPECT_EQ(local.u16DayOfWeek, 6) << "day of week is left alone";
    // The offset is one or two hours in these cases, so the hour must differ. Without this check
    // two conversions that merely copy the record would pass the round trip.
    EXPECT_NE(local.u16Hour, utc.u16Hour);
    OsTimeRecord back;
    memset(&back, 0, sizeof(back));
    ASSERT_EQ(COsTime::ConvertLocalToSystem(&back, &local), OS_STS_SUCCESS);
    EXPECT_EQ(back.u16Hour, utc.u16Hour);
    EXPECT_EQ(back.u16Day, utc.u16Day);
    EXPECT_EQ(back.u16Month, utc.u16Month);
    EXPECT_EQ(back.u16Year, utc.u16Year);
  }
  // 23:30 UTC plus one hour is 00:30 on February 1st, so the carry has to pass through hour, day
  // and month.
  OsTimeRecord jan = Rec(2021, 1, 31, 23, 30, 0), out;
  ASSERT_EQ(COsTime::ConvertSystemToLocal(&out, &jan), OS_STS_SUCCESS);
  EXPECT_EQ(out.u16Month, 2);
  EXPECT_EQ(out.u16Day, 1);
  EXPECT_EQ(out.u16Hour, 0);
}

TEST(OsTime, Difference) {
  OsTimeRecord a = Rec(2021, 5, 20, 10, 0, 1, 500);
  OsTimeRecord b = Rec(2021, 5, 20, 9, 59, 59, 750);
  // First minus second, in milliseconds: 10:00:01.500 less 09:59:59.750 is 1.750 seconds. The sign
  // follows the order of the arguments.
  EXPECT_EQ(COsTime::GetDifference(&a, &b), 1750);
  EXPECT_EQ(COsTime::GetDifference(&b, &a), -1750);
  // The records are one day and 499 milliseconds apart, yet 86400000 is expected: at this distance
  // the result is in whole seconds, while the short difference above keeps its milliseconds.
  OsTimeRecord c = Rec(2021, 5, 21, 10, 0, 1, 999);
  int64_t d = COsTime::GetDifference(&c, &a);
  EXPECT_EQ(d % 1000, 0);
  EXPECT_EQ(d, 86400000);
  // A null record answers -1, which is also the value for one millisecond less, so a caller must
  // rule out null pointers beforehand.
  EXPECT_EQ(COsTime::GetDifference(nullptr, &a), -1);
  EXPECT_EQ(COsTime::GetDifference(&a, nullptr), -1);
}

TEST(OsTime, DigitStrings) {
  OsTimeRecord r = Rec(2021, 5, 20, 7, 8, 9, 45);
  char sz[32];
  // The text has 17 digits (4 for the year, five pairs, 3 for the milliseconds). With the
  // terminator that is 18, but a size of 18 is refused and 19 accepted, so callers must offer one
  // spare byte.
  ASSERT_EQ(COsTime::GetStringTime(&r, sz, 19), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "20210520070809045");
  EXPECT_EQ(COsTime::GetStringTime(&r, sz, 18), OS_STS_FAIL);
  EXPECT_EQ(COsTime::GetStringTime(&r, nullptr, 32), OS_STS_FAIL);
  OsTimeRecord wide = Rec(2021, 120, 20, 7, 8, 9, 45);  // a month of three digits
  // A month of 120 makes 18 digits, which would still fit into 19 bytes with the terminator. The
  // refusal is therefore about the form of the text, has its own status, and leaves an empty
  // string.
  EXPECT_EQ(COsTime::GetStringTime(&wide, sz, 19), OS_STS_BADARG);
  EXPECT_STREQ(sz, "");
  // The extra number adds at least three digits, here 000, for 20 in all; the smallest accepted
  // size is again two more than that.
  ASSERT_EQ(COsTime::GetStringTimeEx(&r, 0, sz, 22), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "20210520070809045000");
  EXPECT_EQ(COsTime::GetStringTimeEx(&r, 0, sz, 21), OS_STS_FAIL);
  // An oversized extra number is cut at the buffer, never written past it.
  char szSmall[22];
  memset(szSmall, 'x', sizeof(szSmall));
  // 17 digits and the nine of the extra number would make 26 characters. The buffer of 22 takes 21
  // and the terminator, and the call still reports success.
  ASSERT_EQ(COsTime::GetStringTimeEx(&r, 123456789ULL, szSmall, (int)sizeof(szSmall)), OS_STS_SUCCESS);
  EXPECT_EQ(strlen(szSmall), 21u);
}

TEST(OsTime, LexiconDates) {
  struct Case {
    const char* text;
    EOSSTS sts;
    int year, month, day, hour, minute, second, ms;
  };
  // A failed parse keeps the fields read before the wrong character: a wrong first separator
  // leaves the year, a wrong one after the minute leaves everything up to 8. The text of 20
  // characters leaves even the year at 0, so its length is refused before a field is stored.
  const Case cases[] = {
      {"2021/05/20 07:08:09", OS_STS_SUCCESS, 2021, 5, 20, 7, 8, 9, 0},
      {"2021/05/20 07:08:09.045", OS_STS_SUCCESS, 2021, 5, 20, 7, 8, 9, 45},
      {"2021/05/20 07:08:09.", OS_STS_FAIL, 0, 0, 0, 0, 0, 0, 0},            // 20 characters
      {"2021-05/20 07:08:09", OS_STS_FAIL, 2021, 0, 0, 0, 0, 0, 0},          // year kept
      {"2021/05/20 07:08-09", OS_STS_FAIL, 2021, 5, 20, 7, 8, 0, 0},
      {"2021/05/20 07:08:09,045", OS_STS_FAIL, 2021, 5, 20, 7, 8, 9, 0},
      {"", OS_STS_FAIL, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    OsTimeRecord r;
    // With a cleared record, a 0 in the checks below means that the field was not filled in. The
    // day of week stays 0 on success too, although the date is a Thursday; the parser does not
    // work it out.
    memset(&r, 0, sizeof(r));
    EXPECT_EQ(COsTime::GetTimeFromLexiconString(c.text, &r), c.sts) << c.text;
    EXPECT_EQ(r.u16Year, c.year) << c.text;
    EXPECT_EQ(r.u16Month, c.month) << c.text;
    EXPECT_EQ(r.u16Day, c.day) << c.text;
    EXPECT_EQ(r.u16Hour, c.hour) << c.text;
    EXPECT_EQ(r.u16Minute, c.minute) << c.text;
    EXPECT_EQ(r.u16Second, c.second) << c.text;
    EXPECT_EQ(r.u16Millisecond, c.ms) << c.text;
    EXPECT_EQ(r.u16DayOfWeek, 0) << c.text;
  }
  OsTimeRecord r;
  EXPECT_EQ(COsTime::GetTimeFromLexiconString(nullptr, &r), OS_STS_FAIL);
  EXPECT_EQ(COsTime::GetTimeFromLexiconString("2021/05/20 07:08:09", nullptr), OS_STS_FAIL);
  std::string longtext(5000, '9');
  EXPECT_EQ(COsTime::GetTimeFromLexiconString(longtext.c_str(), &r), OS_STS_FAIL);
}

TEST(OsTime, NetworkTime) {
  OsTimeRecord r;
  // Filling with 0xff makes the clearing visible: the call fails, yet the record must come back
  // all zero. Comparing raw bytes works because the eight words leave no padding.
  memset(&r, 0xff, sizeof(r));
  EXPECT_EQ(COsTime::GetNetworkTime(&r, "time.example"), OS_STS_FAIL);
  OsTimeRecord zero;
  memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(memcmp(&r, &zero, sizeof(r)), 0);
  EXPECT_EQ(COsTime::GetNetworkTime(nullptr, "x"), OS_STS_BADARG);
}

TEST(OsTime, ParseNetworkTime) {
  // The parser takes the signed whole number before the point and adds it to the current time:
  // -3.25 becomes -3, the fraction is dropped. Blanks and line ends after the s are accepted. The
  // text must be a writable array, because the parser puts a terminator where the point was.
  char szText[] = "offset -3.25 s \r\n";
  OsTimeRecord r;
  time_t now = time(nullptr);
  ASSERT_EQ(COsTime::ParseNetworkTime(szText, &r), OS_STS_SUCCESS);
  int64_t t = 0;
  ASSERT_EQ(COsTime::ConvertSystemToTimet(&r, &t), OS_STS_SUCCESS);
  EXPECT_GE(t, (int64_t)now - 3);
  // One second of room, since the clock may move on between time() above and the reading inside
  // the parser.
  EXPECT_LE(t, (int64_t)now - 3 + 1);
  EXPECT_EQ(r.u16Millisecond, 0);
  EXPECT_STREQ(szText, "offset -3") << "the point is overwritten";

  char szPlus[] = "x +12.5s";
  ASSERT_EQ(COsTime::ParseNetworkTime(szPlus, &r), OS_STS_SUCCESS);
  ASSERT_EQ(COsTime::ConvertSystemToTimet(&r, &t), OS_STS_SUCCESS);
  EXPECT_GE(t, (int64_t)now + 12);

  // Refused in turn: wrong unit, no point, no digits before the point, no unit, and twice a number
  // without a sign.
  const char* bad[] = {"-3.25 x", "no point s", ".5 s", "-3.25", "abc3.25 s", "3.25 s"};
  for (const char* b : bad) {
    // A string literal must not be written to, so the parser gets a copy it can change.
    std::string copy(b);
    EXPECT_EQ(COsTime::ParseNetworkTime(&copy[0], &r), OS_STS_FAIL) << b;
  }
  char szEmpty[] = "";
  EXPECT_EQ(COsTime::ParseNetworkTime(szEmpty, &r), OS_STS_BADARG);
  EXPECT_EQ(COsTime::ParseNetworkTime(nullptr, &r), OS_STS_BADARG);
}

TEST(OsTime, CalculateTimeSpec) {
  struct timespec base = {10, 900000000}, out;
  // 1500 ms are 1 s and 500000000 ns. The nanoseconds add up to 1400000000, so one second is
  // carried: 10 + 1 + 1 = 12, with 400000000 left.
  COsTime::CalculateTimeSpec(&out, 1500, &base);
  EXPECT_EQ(out.tv_sec, 12);
  EXPECT_EQ(out.tv_nsec, 400000000);
  // -1 is a special value: the deadline lies 365 days (31536000 s) after the base, and the
  // nanoseconds are set to 0 instead of being taken over.
  COsTime::CalculateTimeSpec(&out, -1, &base);
  EXPECT_EQ(out.tv_sec, 10 + 31536000);
  EXPECT_EQ(out.tv_nsec, 0);
  COsTime::CalculateTimeSpec(&out, 0, &base);
  EXPECT_EQ(out.tv_sec, 10);
  EXPECT_EQ(out.tv_nsec, 900000000);
  // Any other negative value must still give a valid deadline.
  COsTime::CalculateTimeSpec(&out, -5, &base);
  // Timed waits of the system reject a nanosecond part outside 0 to 999999999.
  EXPECT_GE(out.tv_nsec, 0);
  EXPECT_LT(out.tv_nsec, 1000000000);
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // Without a base the deadline counts from the current real time. The upper bound of 3 covers a
  // carry from the nanoseconds.
  COsTime::CalculateTimeSpec(&out, 2000, nullptr);
  EXPECT_GE(out.tv_sec, now.tv_sec + 2);
  EXPECT_LE(out.tv_sec, now.tv_sec + 3);
}

TEST(OsTime, SleepAndStamp) {
  auto t0 = std::chrono::steady_clock::now();
  COsTime::Sleep(-5, __FILE__, __LINE__);
  COsTime::Sleep(0, __FILE__, __LINE__);
  auto t1 = std::chrono::steady_clock::now();
  // No sleep (the bound leaves a busy machine room to stall).
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count(), 500);
  COsTime::Sleep(30, __FILE__, __LINE__);
  auto t2 = std::chrono::steady_clock::now();
  // The cast cuts off fractions, so a sleep of 29.9 ms would count as 29 and fail: Sleep() may
  // last longer than asked, but not shorter.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(t2 - t1).count(), 30);
  int64_t stamp = COsTime::GetTimeStamp();
  EXPECT_LE(std::llabs(stamp - (int64_t)time(nullptr)), 1);
}

TEST(OsTime, PerformanceCounter) {
  EXPECT_EQ(OsTimeGetPerformanceResolution(), 1000000000);
  int64_t tick = OsTimeGetPerformanceTick();
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The tick is real time in nanoseconds since the epoch, so dividing by the resolution gives the
  // seconds of the system clock.
  EXPECT_LE(std::llabs((int64_t)ts.tv_sec - tick / 1000000000), 1);
  COsTime::Sleep(20);
  double d = OsTimeGetPerformanceDiff(tick);
  EXPECT_GE(d, 0.019);
  EXPECT_LT(d, 5.0);
}

// ---------------------------------------------------------------------------
// Periodic timer
// ---------------------------------------------------------------------------

namespace {

// Shared by the test and the timer's thread, hence the atomics. The stop count is a plain int and
// has to be set before TimerStart().
struct TimerProbe {
  std::atomic<int> iCalls{0};
  int iStopAfter = 0;               // the call that answers non-zero (0: never)
  std::atomic<bool> blHeld{false};  // while set, a call waits before it counts
};

EOSSTS CountingCallback(void* a_pvArg) {
  TimerProbe* pprobe = static_cast<TimerProbe*>(a_pvArg);
  while (pprobe->blHeld) COsTime::Sleep(1);
  int n = ++pprobe->iCalls;
  // With a stop count of 3, calls 1 and 2 succeed and the third answers OS_STS_FAIL, which ends
  // the timer.
  return (pprobe->iStopAfter && n >= pprobe->iStopAfter) ? OS_STS_FAIL : OS_STS_SUCCESS;
}

// An int is not derived from std::exception, so only a handler that catches everything can stop
// it.
EOSSTS ThrowingCallback(void*) { throw 42; }

// Polls about every 5 ms, so 3000 means 600 tries, and looks once more after the last sleep. Time
// spent in the condition itself is not counted.
bool WaitFor(const std::function<bool()>& a_fn, int a_iMs) {
  for (int i = 0; i < a_iMs / 5; i++) {
    if (a_fn()) return true;
    COsTime::Sleep(5);
  }
  return a_fn();
}

}  // namespace

TEST(OsTimer, BadArgumentsAreRefused) {
  COsTime ostime;
  TimerProbe probe;
  EXPECT_EQ(ostime.TimerStart(0, CountingCallback, &probe), OS_STS_FAIL);
  EXPECT_EQ(ostime.TimerStart(-3, CountingCallback, &probe), OS_STS_FAIL);
  EXPECT_EQ(ostime.TimerStart(10, nullptr, &probe), OS_STS_FAIL);
  EXPECT_EQ(ostime.TimerGetCallBack(), nullptr);
  EXPECT_EQ(ostime.TimerGetArg(), nullptr);
  // Status 1 means no timer is running, 2 that one is. A refused start leaves the callback and
  // argument empty.
  EXPECT_EQ(ostime.TimerStatus(), 1);
}

TEST(OsTimer, CallbackEndsTheTimerAndItCanStartAgain) {
  COsTime ostime;
  TimerProbe probe;
  probe.iStopAfter = 3;
  probe.blHeld = true;  // it runs until the test has looked
  ASSERT_EQ(ostime.TimerStart(10, CountingCallback, &probe), OS_STS_SUCCESS);
  EXPECT_EQ(ostime.TimerGetCallBack(), &CountingCallback);
  EXPECT_EQ(ostime.TimerGetArg(), &probe);
  EXPECT_EQ(ostime.TimerStatus(), 2);
  // A second start while it runs is refused.
  EXPECT_EQ(ostime.TimerStart(10, CountingCallback, &probe), OS_STS_FAIL);
  probe.blHeld = false;
  // The checks that follow read the fields as soon as the status is 1, so the timer has to clear
  // them before it reports that status.
  ASSERT_TRUE(WaitFor([&] { return ostime.TimerStatus() == 1; }, 3000));
  EXPECT_EQ(probe.iCalls.load(), 3);
  EXPECT_EQ(ostime.TimerGetCallBack(), nullptr) << "fields are cleared when the timer ends";
  EXPECT_EQ(ostime.TimerGetArg(), nullptr);
  // Once stopped it may be started again.
  TimerProbe probe2;
  probe2.iStopAfter = 1;
  ASSERT_EQ(ostime.TimerStart(5, CountingCallback, &probe2), OS_STS_SUCCESS);
  // Waiting for the end as well as the call matters: probe2 is destroyed before ostime, and the
  // thread must no longer use it by then.
  ASSERT_TRUE(WaitFor([&] { return probe2.iCalls.load() == 1 && ostime.TimerStatus() == 1; }, 3000));
}

TEST(OsTimer, StopEndsTheTimerWithoutWaiting) {
  COsTime ostime;
  TimerProbe probe;
  ASSERT_EQ(ostime.TimerStart(5, CountingCallback, &probe), OS_STS_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return probe.iCalls.load() >= 2; }, 3000));
  EXPECT_EQ(ostime.TimerStop(), OS_STS_SUCCESS);
  // TimerStop() returns while a last call may still be running. Reading the count before the
  // status is 1 could miss that call and make the comparison below fail.
  ASSERT_TRUE(WaitFor([&] { return ostime.TimerStatus() == 1; }, 3000));
  int iCalls = probe.iCalls.load();
  COsTime::Sleep(30);
  EXPECT_EQ(probe.iCalls.load(), iCalls) << "no call after the stop";
}

TEST(OsTimer, PeriodIsRespected) {
  COsTime ostime;
  TimerProbe probe;
  probe.iStopAfter = 2;
  int64_t tick = OsTimeGetPerformanceTick();
  ASSERT_EQ(ostime.TimerStart(40, CountingCallback, &probe), OS_STS_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return ostime.TimerStatus() == 1; }, 3000));
  // The first call comes after a full period, so two calls take 80 ms; the bound leaves 5 ms of
  // tolerance. A timer that called at once would be done after about 40 ms.
  EXPECT_GE(OsTimeGetPerformanceDiff(tick), 0.075);
}

TEST(OsTimer, DeletingARunningTimerStopsIt) {
  // The probe is declared outside the block because the thread uses it until the timer object is
  // gone. The count is read right after the destructor, which must therefore leave no call
  // pending.
  TimerProbe probe;
  {
    COsTime ostime;
    ASSERT_EQ(ostime.TimerStart(5, CountingCallback, &probe), OS_STS_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return probe.iCalls.load() >= 1; }, 3000));
  }
  int iCalls = probe.iCalls.load();
  COsTime::Sleep(30);
  EXPECT_EQ(probe.iCalls.load(), iCalls);
}

TEST(OsTimer, ExceptionInCallbackIsCaught) {
  COsTime ostime;
  ASSERT_EQ(ostime.TimerStart(5, ThrowingCallback, nullptr), OS_STS_SUCCESS);
  // Eight periods, enough for the callback to throw. An exception that left the thread function
  // would terminate the whole test program.
  COsTime::Sleep(40);
  // The fields stay as they were; deleting the object still ends the thread.
  EXPECT_EQ(ostime.TimerGetCallBack(), &ThrowingCallback);
}
