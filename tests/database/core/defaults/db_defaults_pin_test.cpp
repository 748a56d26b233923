// The model default pass pinned: the whole state it leaves (access, values,
// lists, ranges, texts and profile values of every window-0 object) for the
// printing and the duplex model with every setting present, after a first
// pass and a repeated one, against the state recorded in
// tests/database/data/defaults/everysetting.txt. A faster pass must leave
// the same bytes. QVM_PRINT_STATE=1 re-records the file (after a change the
// pass is meant to make; a new setting of the catalogue is one).
#include <gtest/gtest.h>

#include <string>

#include "db_everysetting.h"
#include "db_statetext.h"
#include "db_testdb.h"
#include "testpaths.h"
#include "testpin.h"

namespace {

// The state one model's database is left in after the pass and after a
// repeated one.
std::string PassedTwice(const char* a_szModel) {
  DbTestDatabase db(0, true);
  if (db.LoadStatus() != OS_STS_SUCCESS || !EverySettingLoadModel(db.Db(), testsupport::DriverSo(), a_szModel)) return "";
  EverySettingMakePresent();
  db->FixDefaultAll();
  std::string str = std::string(a_szModel) + ", first pass\n" + DbStateText();
  db->FixDefaultAll();
  return str + a_szModel + ", repeated pass\n" + DbStateText();
}

// The models in one test, in this order: the language list is the locale's
// for the first database of a process only.
TEST(DbDefaultsPinned, EverySettingPresentLeavesTheRecordedState) {
  const std::string strActual = PassedTwice("SIMPRINT1") + PassedTwice("SIMDUPLEX1");
  EXPECT_TRUE(testpin::Matches("tests/database/data/defaults/everysetting.txt", strActual, "QVM_PRINT_STATE"));
}

}  // namespace
