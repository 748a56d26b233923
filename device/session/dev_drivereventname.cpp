// dev_drivereventname.cpp: the time part of a session's driver event name.
#include "dev_drivereventname.h"

#include "os_costime.h"

// Moves a calendar time forward by a millisecond offset and formats it, going through whole
// seconds so that COsTime handles carries into minutes or days; any failed step returns false.
bool DevDriverEventTime(const OsTimeRecord& a_ostimerecord, unsigned a_uMilliseconds, char* a_szTime,
                        size_t a_sizetTime) {
  int64_t i64Seconds = 0;
  if (COsTime::ConvertSystemToTimet(&a_ostimerecord, &i64Seconds) != OS_STS_SUCCESS) return false;
  // Summed in 64 bits so a large offset cannot wrap: 900 + 250 carries one second and leaves 150.
  const uint64_t u64Milliseconds = (uint64_t)a_ostimerecord.u16Millisecond + a_uMilliseconds;
  i64Seconds += (int64_t)(u64Milliseconds / 1000);
  OsTimeRecord ostimerecord;
  if (COsTime::ConvertTimetToSystem(&i64Seconds, &ostimerecord) != OS_STS_SUCCESS) return false;
  ostimerecord.u16Millisecond = (uint16_t)(u64Milliseconds % 1000);
  return COsTime::GetStringTime(&ostimerecord, a_szTime, (int)a_sizetTime) == OS_STS_SUCCESS;
}
