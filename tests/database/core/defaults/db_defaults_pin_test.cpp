// The model default pass pinned: the whole state it leaves (access, values,
// lists, ranges, texts and profile values of every window-0 object) for the
// printing and the duplex model with every setting present, after a first
// pass and a repeated one, against the state recorded in
// tests/database/data/defaults/everysetting.txt. A faster pass must leave
// the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_everysetting.h"
#include "db_testdb.h"

namespace {

std::string Text(const char* a_sz) { return a_sz ? a_sz : "(null)"; }

// One line per object (an enumeration's lists on it too).
std::string State() {
  std::ostringstream ss;
  for (int iBin = 1; iBin <= 5; iBin++) {
    for (int iId = 1; iId <= 318; iId++) {
      CDbDatum* p = CDbDatum::Slot(0, iId, iBin);
      if (!p) continue;
      ss << iId << ' ' << iBin << " access " << p->GetOwnAccess();
      if (CDbEnum* pe = dynamic_cast<CDbEnum*>(p)) {
        // The language's values are left out: "auto" becomes the locale's
        // language at the process's first language pass, and builds differ
        // in which pass that is.
        if (iId == DB_ID_LANGUAGE)
          ss << " enum";
        else
          ss << " enum " << pe->GetCurrentLongNoCallback() << ' ' << pe->GetDefaultLong() << ' '
             << pe->GetProfileLong();
        ss << " current";
        for (int i = 0; i < pe->GetCurrentItemCount(); i++) ss << ' ' << pe->GetCurrentItem(i);
        ss << " default";
        for (int i = 0; i < pe->GetDefaultItemCount(); i++) ss << ' ' << pe->GetDefaultItem(i);
      } else if (CDbRange* pr = dynamic_cast<CDbRange*>(p)) {
        ss << " range " << pr->GetCurrentLongNoCallback() << ' ' << pr->GetMin() << ' ' << pr->GetMax() << ' '
           << pr->GetStep() << ", " << pr->GetDefaultLong() << ' ' << pr->GetDefaultMin() << ' '
           << pr->GetDefaultMax() << ' ' << pr->GetDefaultStep() << ", " << pr->GetProfileLong();
      } else if (CDbString* ps = dynamic_cast<CDbString*>(p)) {
        ss << " string " << ps->GetSizetMaxString() << " <" << Text(ps->GetCurrentStringNoCallback()) << "> <"
           << Text(ps->GetDefaultString()) << "> <" << Text(ps->GetProfilesString()) << '>';
      }
      ss << '\n';
    }
  }
  return ss.str();
}

// The first line where a_strActual leaves a_strExpected ("" when equal).
std::string FirstDifference(const std::string& a_strExpected, const std::string& a_strActual) {
  std::istringstream ssExpected(a_strExpected), ssActual(a_strActual);
  std::string strExpected, strActual;
  for (int iLine = 1;; iLine++) {
    const bool blExpected = (bool)std::getline(ssExpected, strExpected);
    const bool blActual = (bool)std::getline(ssActual, strActual);
    if (!blExpected && !blActual) return "";
    if (blExpected != blActual || strExpected != strActual)
      return "line " + std::to_string(iLine) + ": expected <" + strExpected + ">, got <" + strActual + ">";
  }
}

// The state one model's database is left in after the pass and after a
// repeated one.
std::string PassedTwice(const char* a_szModel) {
  DbTestDatabase db(0, true);
  if (db.LoadStatus() != OS_STS_SUCCESS || !EverySettingLoadModel(db.Db(), QVM_DRIVER_SO, a_szModel)) return "";
  EverySettingMakePresent();
  db->FixDefaultAll();
  std::string str = std::string(a_szModel) + ", first pass\n" + State();
  db->FixDefaultAll();
  return str + a_szModel + ", repeated pass\n" + State();
}

// The models in one test, in this order: the language list is the locale's
// for the first database of a process only.
TEST(DbDefaultsPinned, EverySettingPresentLeavesTheRecordedState) {
  const std::string strActual = PassedTwice("SIMPRINT1") + PassedTwice("SIMDUPLEX1");
  const std::string strExpected =
      testsupport::ReadFile(std::string(QVM_SOURCE_DIR) + "/tests/database/data/defaults/everysetting.txt");
  // QVM_PRINT_STATE prints the state made (to record it after a change the
  // pass is meant to make).
  if (getenv("QVM_PRINT_STATE")) printf("%s", strActual.c_str());
  ASSERT_FALSE(strExpected.empty());
  EXPECT_EQ(FirstDifference(strExpected, strActual), "");
}

}  // namespace
