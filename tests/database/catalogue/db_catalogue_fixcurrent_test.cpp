// The catalogue's answer to which setting classes a fix pass has to call:
// those with a FixCurrent of their own; a class whose FixCurrent is its
// container's (it does nothing) is passed over; the walk built from it; and
// the settings each class on the walk declares it follows.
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

// The settings whose change each object of the walk follows: what its class
// declares (here: the reactions of jpegquality, the firmware of the
// magnifications, also of the classes that take the front X one's rules),
// and any change for a class that declares nothing.
TEST(CatalogueFixCurrent, EachSlotFollowsWhatItsClassDeclares) {
  int iCount = -1;
  const int16_t* pi16Slot = CDatabase::FixCurrentSlots(&iCount);
  const uint64_t* pu64Followers = nullptr;
  const int8_t* pi8Follows = CDatabase::FixCurrentFollows(&pu64Followers);
  ASSERT_NE(pi8Follows, nullptr);
  ASSERT_NE(pu64Followers, nullptr);
  // The ids a slot's class follows; {-1} for any change.
  const auto followed = [&](int a_iSlot) {
    std::vector<int> vec;
    if (pi8Follows[a_iSlot] < 0) return std::vector<int>{-1};
    EXPECT_LT(pi8Follows[a_iSlot], 64);
    for (int iId = 0; iId < DB_IDS; iId++)
      if (pu64Followers[iId] >> pi8Follows[a_iSlot] & 1u) vec.push_back(iId);
    return vec;
  };
  struct Case {
    const char* szWhat;
    int iId;
    std::vector<int> veciFollowed;
  };
  const Case acase[] = {
      {"jpegquality", DB_ID_JPEGQUALITY, {DB_ID_COMPRESSION}},
      {"the front X magnification", DB_ID_MAGNIFICATIONFRONTX, {DB_ID_FIRMWARE}},
      {"a magnification of the front X one's class", DB_ID_MAGNIFICATIONREARY, {DB_ID_FIRMWARE}},
      {"the image-address forwarders", DB_ID_IMAGEADDRESS, {-1}},
      {"autocoloramount, which sets its access after any change", DB_ID_AUTOCOLORAMOUNT, {-1}},
      {"togglepatch, whose container's FixCurrent runs after its reactions", DB_ID_TOGGLEPATCH, {-1}},
  };
  for (const Case& c : acase) {
    int iSeen = 0;
    for (int i = 0; i < iCount; i++) {
      if (pi16Slot[i] / DB_BINS != c.iId) continue;
      iSeen++;
      EXPECT_EQ(followed(i), c.veciFollowed) << c.szWhat << ", slot " << pi16Slot[i];
    }
    EXPECT_GT(iSeen, 0) << c.szWhat;
  }
}

}  // namespace
