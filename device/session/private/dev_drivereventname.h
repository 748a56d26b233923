// dev_drivereventname.h: the time part of a session's driver event name;
// private to device/.
#pragma once

#include <cstddef>

#include "os_def.h"

// How many milliseconds on from the open's time a session looks for a free
// driver event name before the open fails.
constexpr unsigned kDriverEventNameTries = 1000;

// The 17 digits yyyymmddhhmmssmmm of a_ostimerecord (UTC) moved on by
// a_uMilliseconds, carried into the seconds and up. False when the time
// cannot be converted or the text does not fit a_sizetTime.
bool DevDriverEventTime(const OsTimeRecord& a_ostimerecord, unsigned a_uMilliseconds, char* a_szTime,
                        size_t a_sizetTime);
