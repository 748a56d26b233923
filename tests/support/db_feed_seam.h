// db_feed_seam.h: the test seam of the feeder refresh (defined in
// db_cdatabase_feed.cpp): moves the clock that GetFeederLoaded reads
// forward by a_i64Ms, so a test sees the refresh period pass at once.
#pragma once

#include <cstdint>

void DbFeedMoveClock(int64_t a_i64Ms);
