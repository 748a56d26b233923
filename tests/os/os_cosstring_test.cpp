// Bounded copies, appends, formatted writes, trimming, replacing and search.
#include <gtest/gtest.h>

#include <cstring>

#include "os_cosstring.h"

TEST(OsString, CopyFitsOrLeavesDestination) {
  char sz[10];
  // Nine characters and the terminator fill the ten bytes exactly.
  COsString::SStrCpy(sz, 10, "123456789");
  EXPECT_STREQ(sz, "123456789");
  char szSmall[9] = "old";
  // One byte short: the old text stays whole, nothing is cut.
  COsString::SStrCpy(szSmall, 9, "123456789");
  EXPECT_STREQ(szSmall, "old");
}

TEST(OsString, PrintfCutsAndFails) {
  char sz[10];
  // Unlike the copy, this keeps the nine characters that fit and answers -1.
  EXPECT_EQ(COsString::SStrPrintf(sz, 10, "%s", "abcdefghijkl"), -1);
  EXPECT_STREQ(sz, "abcdefghi");
  EXPECT_EQ(COsString::SStrPrintf(sz, 10, "%d", 42), 2);
}
