// The catalogue's answer to which setting classes a fix pass has to call:
// those with a FixCurrent of their own; a class whose FixCurrent is its
// container's (it does nothing) is passed over; and the walk built from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "db_cdatabase.h"

namespace {

TEST(CatalogueFixCurrent, OnlyClassesWithAFixCurrentOfTheirOwnAreCalled) {
  struct Case {
    const char* szWhat;
    int iId;
    bool blOwn;
  };
  const Case acase[] = {
      {"a class with rules and reactions", DB_ID_CROPPINGMODE, true},
      {"a class of a shared implementation", DB_ID_FRAMEHEIGHT, true},
      {"a window preset", DB_ID_WINDOWSIZE, true},
      {"a class with a default rule only", DB_ID_PHYSICALWIDTH, false},
      {"a class without rules", DB_ID_ACDLEARNMODE, false},
      {"id 0", 0, false},
      {"past the last id", DB_IDS, false},
      {"a negative id", -1, false},
  };
  for (const Case& c : acase) EXPECT_EQ(CDatabase::HasOwnFixCurrent(c.iId), c.blOwn) << c.szWhat;
}

// The walk a fix pass takes: every bin of each class with a FixCurrent of
// its own, in the order of ids and bins, and nothing else.
TEST(CatalogueFixCurrent, TheWalkVisitsTheBinsOfEachSuchClassInOrder) {
  int iCount = -1;
  const int16_t* pi16 = CDatabase::FixCurrentSlots(&iCount);
  std::vector<int> veciExpected;
  for (int iId = 1; iId <= DB_ID_MAX; iId++) {
    if (!CDatabase::HasOwnFixCurrent(iId)) continue;
    const bool blMachine = CDatabase::IsMachineSetting(iId);
    for (int iBin = blMachine ? DB_BIN_MACHINE : DB_BIN_BITONAL_FRONT;
         iBin <= (blMachine ? DB_BIN_MACHINE : DB_BIN_COLOR_REAR); iBin++)
      veciExpected.push_back(iId * DB_BINS + iBin);
  }
  ASSERT_NE(pi16, nullptr);
  EXPECT_EQ(std::vector<int>(pi16, pi16 + iCount), veciExpected);
  EXPECT_GT(iCount, 100);
  EXPECT_TRUE(CDatabase::IsMachineSetting(DB_ID_LANGUAGE));
  EXPECT_FALSE(CDatabase::IsMachineSetting(DB_ID_CROPPINGMODE));
  EXPECT_FALSE(CDatabase::IsMachineSetting(DB_IDS));
}

}  // namespace
