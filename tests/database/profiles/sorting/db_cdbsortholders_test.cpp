// Tests of the sorting value holders: the number with its limits and step,
// the text with its null/empty distinction, and their modified flags.
#include <gtest/gtest.h>

#include "db_cdbsortrange.h"
#include "db_cdbsortstring.h"
#include "db_testdb.h"

namespace {

// Inputs of one SetCurrentConstraints call and the state expected after it. A refused row expects
// 7 and 2, the value and step each range is built with, so a refusal must store nothing.
struct ConstraintCase {
  int iCurrent, iMin, iMax, iStep;
  bool blClamp;
  EOSSTS eosstsExpected;
  int iCurrentAfter, iStepAfter;
  const char* szLog;  // the refusal's line, or null
};

}  // namespace

TEST(DbSortRange, SetCurrentConstraintsChecksInOrder) {
  // {5, 3, 3, 10} is refused for its current value, not its step, because equal limits skip the
  // step check. A step of 11 over a span of 10 is refused even with clamping on, since clamping
  // moves only the value: -4 becomes 0. INT32_MAX - INT32_MIN is 4294967295, so the span has to be
  // computed in more than a signed 32-bit int.
  const ConstraintCase acase[] = {
      {3, 3, 3, 10, false, DB_STS_SUCCESS, 3, 0, nullptr},  // min == max: no step check, step 0
      {5, 3, 3, 10, false, DB_STS_CONFLICT, 7, 2, "current is greater than maximum..."},
      {5, 0, 10, 0, false, DB_STS_SUCCESS, 5, 1, nullptr},  // step 0 stored as 1
      {5, 0, 10, 11, true, DB_STS_CONFLICT, 7, 2, "step size is too large..."},
      {5, 10, 0, 1, true, DB_STS_CONFLICT, 7, 2, "min is greater than max..."},
      {-4, 0, 10, 2, true, DB_STS_SUCCESS, 0, 2, nullptr},
      {-4, 0, 10, 2, false, DB_STS_CONFLICT, 7, 2, "current is less than minimum..."},
      {5, INT32_MIN, INT32_MAX, 1, false, DB_STS_SUCCESS, 5, 1, nullptr},  // span beyond an int
  };
  for (const ConstraintCase& c : acase) {
    DbTestServices services;
    CDbSortRange range((EDBACCESS)4, 7, 0, 20, 2);
    EXPECT_EQ(range.SetCurrentConstraints(c.iCurrent, c.iMin, c.iMax, c.iStep, c.blClamp), c.eosstsExpected)
        << c.iCurrent << " " << c.iMin << " " << c.iMax << " " << c.iStep;
    EXPECT_EQ(range.GetCurrent(), c.iCurrentAfter);
    EXPECT_EQ(range.GetStep(), c.iStepAfter);
    EXPECT_FALSE(range.IsModified());  // never touched by the constraints
    if (c.szLog) {
      EXPECT_TRUE(services.Log().Has(c.szLog));
    }
  }
}

TEST(DbSortRange, SetCurrentClampsOrRefusesAndValidateFollowsTheGrid) {
  DbTestServices services;
  CDbSortRange range((EDBACCESS)4, 5, 0, 10, 3);
  EXPECT_EQ(range.SetCurrent(11, false), DB_STS_CONFLICT);
  EXPECT_TRUE(services.Log().Has("current is greater than maximum..."));
  EXPECT_EQ(range.GetCurrent(), 5);
  EXPECT_FALSE(range.IsModified());
  // A clamped store counts as a success and sets the flag, which the refused store above left
  // clear.
  EXPECT_EQ(range.SetCurrent(-5, true), DB_STS_SUCCESS);
  EXPECT_EQ(range.GetCurrent(), 0);
  EXPECT_TRUE(range.IsModified());
  // Steps of 3 from 0 give 0, 3, 6 and 9. So 4 is refused between two steps, while 10 is off the
  // grid and passes as the upper limit.
  const struct {
    int iValue;
    EOSSTS eossts;
  } avalidate[] = {{10, DB_STS_SUCCESS}, {4, DB_STS_REFUSED}, {6, DB_STS_SUCCESS}, {11, DB_STS_REFUSED},
                   {0, DB_STS_SUCCESS}};
  for (const auto& v : avalidate) EXPECT_EQ(range.Validate(0, v.iValue), v.eossts) << v.iValue;
  // Step 0 is not raised to 1 here, as SetCurrentConstraints does, or the value 2 would pass.
  range.InitRangeLong((EDBACCESS)4, 2, 0, 10, 0);
  EXPECT_EQ(range.Validate(0, 2), DB_STS_REFUSED);  // step 0: only the limits
  EXPECT_EQ(range.Validate(0, 10), DB_STS_SUCCESS);
  EXPECT_EQ(range.SetAccess((EDBACCESS)8), (EDBACCESS)4);
}

TEST(DbSortString, NullIsNoTextAndEveryStoreMarksTheHolder) {
  DbTestServices services;
  CDbSortString empty;
  EXPECT_STREQ(empty.GetCurrentString(), "");
  EXPECT_EQ(empty.GetAccess(), (EDBACCESS)0);
  EXPECT_TRUE(empty.IsModified());
  // The holder starts out modified, so the flag is cleared first; otherwise the check after the
  // null store would prove nothing.
  empty.SetModified(false);
  EXPECT_EQ(empty.SetCurrentString(nullptr), DB_STS_SUCCESS);
  EXPECT_EQ(empty.GetCurrentString(), nullptr);
  EXPECT_TRUE(empty.IsModified());
  CDbSortString held((EDBACCESS)8, "uppertray");
  EXPECT_STREQ(held.GetCurrentString(), "uppertray");
  EXPECT_EQ(held.SetAccess((EDBACCESS)1), (EDBACCESS)8);
  // Validate refuses null although SetCurrentString stores it.
  EXPECT_EQ(held.Validate(0, nullptr), DB_STS_REFUSED);
  EXPECT_EQ(held.Validate(0, ""), DB_STS_SUCCESS);
}
