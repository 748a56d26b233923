// The catalogue's answer to which setting classes a fix pass has to call:
// those with a FixCurrent of their own; a class whose FixCurrent is its
// container's (it does nothing) is passed over.
#include <gtest/gtest.h>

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

}  // namespace
