// The fix pass of a set pinned: the duplex model with every setting present
// after its default pass, then a set of each writable window-0 object as a
// driver's set makes it (under the driver's force, through the database's
// store and its pass): each other value of an enumeration's current list (at
// most four) or a range's neighbours, each followed by the set back. The
// whole state after every set (access, values, lists, ranges, texts and
// profile values of every window-0 object) is pinned by its 64-bit FNV-1a
// digest, and the state after the last in full, against
// tests/database/data/defaults/sets.txt. A faster pass must leave the same
// state after every set.
//
// QVM_PRINT_STATE=1 re-records the file (after a change the pass is meant to
// make; a new setting of the catalogue is one).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_everysetting.h"
#include "db_statetext.h"
#include "db_testdb.h"
#include "testpaths.h"
#include "testpin.h"

namespace {

std::string Digest(const std::string& a_str) {
  uint64_t u64 = 14695981039346656037ull;
  for (unsigned char c : a_str) u64 = (u64 ^ c) * 1099511628211ull;
  char sz[17];
  snprintf(sz, sizeof sz, "%016llx", (unsigned long long)u64);
  return sz;
}

// The values a set of the object tries besides its current one.
std::vector<int> OtherValues(CDbDatum* a_p) {
  std::vector<int> vec;
  const int iCurrent = a_p->GetCurrentLongNoCallback();
  if (CDbEnum* pe = dynamic_cast<CDbEnum*>(a_p)) {
    for (int i = 0; i < pe->GetCurrentItemCount() && vec.size() < 4; i++)
      if (pe->GetCurrentItem(i) != iCurrent) vec.push_back(pe->GetCurrentItem(i));
  } else if (CDbRange* pr = dynamic_cast<CDbRange*>(a_p)) {
    const int iStep = pr->GetStep() > 0 ? pr->GetStep() : 1;
    if (iCurrent + iStep <= pr->GetMax()) vec.push_back(iCurrent + iStep);
    if (iCurrent - iStep >= pr->GetMin()) vec.push_back(iCurrent - iStep);
  }
  return vec;
}

bool Writable(const CDbDatum* a_p) {
  const int iAccess = a_p->GetAccess();
  return iAccess == DB_ACCESS_READWRITE || iAccess == DB_ACCESS_READWRITEHIDDEN;
}

TEST(DbSetsPinned, EverySetLeavesTheRecordedState) {
  DbTestDatabase db(0, true);
  ASSERT_EQ(db.LoadStatus(), OS_STS_SUCCESS);
  ASSERT_TRUE(EverySettingLoadModel(db.Db(), testsupport::DriverSo(), "SIMDUPLEX1"));
  EverySettingMakePresent();
  db->FixDefaultAll();
  std::ostringstream ss;
  int iSets = 0;
  for (int iBin = 1; iBin <= 5; iBin++) {
    for (int iId = 1; iId <= DB_ID_MAX; iId++) {
      CDbDatum* p = CDbDatum::Slot(0, iId, iBin);
      if (!p || !Writable(p) || p->GetDataType() != DB_DATATYPE_LONG) continue;
      const int iBack = p->GetCurrentLongNoCallback();
      for (int iValue : OtherValues(p)) {
        for (int iSet : {iValue, iBack}) {
          db->SetDbState(DB_STATE_FORCEDRIVER);
          const EOSSTS eossts = db->SetCurrentLong(p, iSet, false);
          db->ClearDbState(DB_STATE_FORCEDRIVER);
          ss << iId << ' ' << iBin << ' ' << iSet << ' ' << (int)eossts << ' ' << Digest(DbStateText()) << '\n';
          iSets++;
        }
      }
    }
  }
  const std::string strActual = ss.str() + "last state\n" + DbStateText();
  EXPECT_GT(iSets, 500);
  EXPECT_TRUE(testpin::Matches("tests/database/data/defaults/sets.txt", strActual, "QVM_PRINT_STATE"));
}

}  // namespace
