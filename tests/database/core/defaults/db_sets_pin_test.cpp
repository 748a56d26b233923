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
// The same state is pinned after sets in a shuffled order (a fixed seed), as
// a front end makes them: each object set away from its value and back
// only once three others have gone away, so that every set meets the
// values other sets left (tests/database/data/defaults/randomsets.txt). A
// pass that runs only the rules a change can reach must leave it the same.
//
// QVM_PRINT_STATE=1 re-records the files (after a change the pass is meant to
// make; a new setting of the catalogue is one).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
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

// The writable long window-0 object of a setting and bin now (other sets
// may have hidden it), or null.
CDbDatum* WritableLong(int a_iId, int a_iBin) {
  CDbDatum* p = CDbDatum::Slot(0, a_iId, a_iBin);
  return p && Writable(p) && p->GetDataType() == DB_DATATYPE_LONG ? p : nullptr;
}

// The duplex model with every setting present, after its default pass.
bool LoadEverySetting(DbTestDatabase& a_db) {
  if (a_db.LoadStatus() != OS_STS_SUCCESS ||
      !EverySettingLoadModel(a_db.Db(), testsupport::DriverSo(), "SIMDUPLEX1"))
    return false;
  EverySettingMakePresent();
  a_db->FixDefaultAll();
  return true;
}

// A set as a driver's set makes it, and its line: id, bin, value, status
// and the digest of the whole state after it.
void SetAndNote(DbTestDatabase& a_db, CDbDatum* a_p, int a_iValue, std::ostringstream* a_pss, EOSSTS* a_peossts) {
  a_db->SetDbState(DB_STATE_FORCEDRIVER);
  *a_peossts = a_db->SetCurrentLong(a_p, a_iValue, false);
  a_db->ClearDbState(DB_STATE_FORCEDRIVER);
  *a_pss << a_p->GetId() << ' ' << a_db->GetBin(a_p) << ' ' << a_iValue << ' ' << (int)*a_peossts << ' '
         << Digest(DbStateText()) << '\n';
}

TEST(DbSetsPinned, EverySetLeavesTheRecordedState) {
  DbTestDatabase db(0, true);
  ASSERT_TRUE(LoadEverySetting(db));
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

// A front end's set of the sides switch copies the sides when they become
// alike (the front end's key for it on): so here, with the state after it.
void CopySidesAfter(DbTestDatabase& a_db, CDbDatum* a_p, EOSSTS a_eossts, std::ostringstream* a_pss) {
  if (a_p->GetId() != DB_ID_SIDESDIFFERENT || a_eossts != OS_STS_SUCCESS) return;
  a_db->CopySidesDifferent();
  *a_pss << "copy sides " << Digest(DbStateText()) << '\n';
}

// Three rounds over every writable long object of window 0 in a shuffled
// order: each set away to one of its other values (chosen by the same
// generator), and back once three further objects have gone away; what is
// still away at a round's end goes back then. Choices use the generator's
// raw numbers only, so the order is the same with every standard library.
// The language is left out: its list follows the label files the process
// has loaded, so the values tried would hang on the tests run before.
TEST(DbSetsPinned, SetsInAShuffledOrderLeaveTheRecordedState) {
  DbTestDatabase db(0, true);
  ASSERT_TRUE(LoadEverySetting(db));
  std::vector<std::pair<int, int>> vecObjects;  // id, bin
  for (int iBin = 1; iBin <= 5; iBin++)
    for (int iId = 1; iId <= DB_ID_MAX; iId++)
      if (iId != DB_ID_LANGUAGE && WritableLong(iId, iBin)) vecObjects.push_back({iId, iBin});
  std::mt19937 rng(73);
  std::ostringstream ss;
  int iSets = 0, iAway = 0;
  // The objects away, oldest first, with the value each goes back to.
  std::deque<std::pair<std::pair<int, int>, int>> dqAway;
  const auto back = [&] {
    const auto away = dqAway.front();
    dqAway.pop_front();
    CDbDatum* p = WritableLong(away.first.first, away.first.second);
    if (!p || p->GetCurrentLongNoCallback() == away.second) return;
    EOSSTS eossts;
    SetAndNote(db, p, away.second, &ss, &eossts);
    CopySidesAfter(db, p, eossts, &ss);
    iSets++;
  };
  for (int iRound = 0; iRound < 3; iRound++) {
    std::vector<std::pair<int, int>> vecOrder = vecObjects;
    for (size_t i = vecOrder.size(); i > 1; i--) std::swap(vecOrder[i - 1], vecOrder[rng() % i]);
    for (const std::pair<int, int>& object : vecOrder) {
      CDbDatum* p = WritableLong(object.first, object.second);
      const std::vector<int> vecOther = p ? OtherValues(p) : std::vector<int>();
      if (vecOther.empty()) continue;
      const int iBack = p->GetCurrentLongNoCallback();
      EOSSTS eossts;
      SetAndNote(db, p, vecOther[rng() % vecOther.size()], &ss, &eossts);
      iSets++;
      if (eossts == OS_STS_SUCCESS) {
        dqAway.push_back({object, iBack});
        iAway++;
      }
      CopySidesAfter(db, p, eossts, &ss);
      if (dqAway.size() > 3) back();
    }
    while (!dqAway.empty()) back();
  }
  const std::string strActual = ss.str() + "last state\n" + DbStateText();
  EXPECT_GT(iAway, 500);
  EXPECT_GT(iSets, 1000);
  EXPECT_TRUE(testpin::Matches("tests/database/data/defaults/randomsets.txt", strActual, "QVM_PRINT_STATE"));
}

}  // namespace
