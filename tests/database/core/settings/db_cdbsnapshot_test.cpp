// A copy of the setting table that follows the table's stores puts back
// only the objects stored since; it must leave the table exactly where a
// copy putting back every object would, whatever was stored and however
// (sets with the rules' reactions, lists, ranges, texts, access, profile
// and remembered values), and put back everything when a store escaped it.
// A copy made as the table is stored (each object copied at its first
// store) must do the same, and say it cannot when a store escaped it.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbsnapshot.h"
#include "db_def.h"
#include "db_simmodel.h"
#include "db_testdb.h"

namespace {

bool LeftOut(const CDbDatum* a_p) {
  const uint32_t u32Group = a_p->GetTwainGroup();
  return a_p->GetId() == 0 || u32Group == DB_GROUPMASK_METERS || u32Group == DB_GROUPMASK_DEVICESTATE;
}

// Everything a copy holds of every object at its place in the table, every
// window: access, the four values, the four texts, the current list or range.
std::string CopiedState() {
  std::ostringstream ss;
  CDbDatum::ForEachObject(
      [](CDbDatum* a_p, void* a_pv) {
        if (LeftOut(a_p)) return;
        std::ostringstream& ss = *static_cast<std::ostringstream*>(a_pv);
        ss << a_p->GetWindow() << ' ' << a_p->GetId() << ' ' << a_p->GetBin() << " access " << a_p->GetOwnAccess()
           << " values " << a_p->GetCurrentLongNoCallback() << ' ' << a_p->GetPreviousLong() << ' '
           << a_p->GetRestoreLong() << ' ' << a_p->GetProfileLong();
        if (a_p->GetDataType() == DB_DATATYPE_STRING)
          for (const char* sz : {a_p->GetCurrentStringNoCallback(), a_p->GetPreviousString(), a_p->GetRestoreString(),
                                 a_p->GetProfilesString()})
            ss << " <" << (sz ? sz : "(null)") << '>';
        if (CDbEnum* pe = dynamic_cast<CDbEnum*>(a_p)) {
          int iCount = 0;
          const int* pi = pe->GetItems(false, &iCount);
          ss << " list";
          for (int i = 0; i < iCount; i++) ss << ' ' << pi[i];
        } else if (CDbRange* pr = dynamic_cast<CDbRange*>(a_p)) {
          ss << " range " << pr->GetMin() << ' ' << pr->GetMax() << ' ' << pr->GetStep();
        }
        ss << '\n';
      },
      &ss);
  return ss.str();
}

// Another value the object's list or range allows (its own when none).
int OtherValue(CDbDatum* a_p) {
  const int iCurrent = a_p->GetCurrentLongNoCallback();
  if (CDbEnum* pe = dynamic_cast<CDbEnum*>(a_p)) {
    int iCount = 0;
    const int* pi = pe->GetItems(false, &iCount);
    for (int i = 0; i < iCount; i++)
      if (pi[i] != iCurrent) return pi[i];
  } else if (CDbRange* pr = dynamic_cast<CDbRange*>(a_p)) {
    return iCurrent != pr->GetMax() ? pr->GetMax() : pr->GetMin();
  }
  return iCurrent;
}

// The window-0 objects a caller may set, in table order.
std::vector<CDbDatum*> Settable() {
  std::vector<CDbDatum*> vec;
  CDbDatum::ForEachObject(
      [](CDbDatum* a_p, void* a_pv) {
        if (a_p->GetWindow() == 0 && !LeftOut(a_p) && a_p->IsModifiable())
          static_cast<std::vector<CDbDatum*>*>(a_pv)->push_back(a_p);
      },
      &vec);
  return vec;
}

class DbSnapshotFollowing : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter: the copy is made as the table is stored.
  void SetUp() override {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(SimModelConfigure(m_db.Db()));
    ASSERT_EQ(m_db->ProfileReset(true), OS_STS_SUCCESS);
    if (GetParam()) {
      ASSERT_TRUE(m_snapshot.TakeOnStore());
    } else {
      ASSERT_TRUE(m_snapshot.Take());
      m_snapshot.FollowChanges();
    }
    m_strTaken = CopiedState();
  }

  DbTestDatabase m_db;
  CDbSnapshot m_snapshot;
  std::string m_strTaken;
};
INSTANTIATE_TEST_SUITE_P(Copies, DbSnapshotFollowing, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& a_info) {
                           return a_info.param ? "OnStore" : "Whole";
                         });

// Each round stores one way into a seventh of the settable objects (the
// rules react to each set through the whole table), then the copy is put
// back: the table is the copy's again, round after round.
TEST_P(DbSnapshotFollowing, PutsBackEveryObjectStoredAnyWay) {
  CDatabase& db = m_db.Db();
  const std::vector<CDbDatum*> vec = Settable();
  ASSERT_GT(vec.size(), 200u);
  struct Case {
    const char* szName;
    std::function<void(CDbDatum*)> store;
  } const acase[] = {
      {"set through the database", [&](CDbDatum* p) {
         if (p->GetDataType() == DB_DATATYPE_STRING) db.SetCurrentString(p, "other");
         else db.SetCurrentLong(p, OtherValue(p), false);
       }},
      {"forced", [&](CDbDatum* p) {
         if (p->GetDataType() == DB_DATATYPE_LONG) db.ForceCurrentLong(p, OtherValue(p));
       }},
      {"stored quietly", [](CDbDatum* p) {
         if (p->GetDataType() == DB_DATATYPE_LONG) p->SetCurrentLongSimple(OtherValue(p));
         else p->SetCurrentStringSimple("quiet");
       }},
      {"remembered and recorded", [](CDbDatum* p) {
         if (p->GetDataType() != DB_DATATYPE_LONG) return;
         p->CopyCurrentLong(OtherValue(p));
         p->Remember();
         p->SetProfileLong(p->GetCurrentLongNoCallback() + 1);
       }},
      {"access", [](CDbDatum* p) { p->SetAccess(DB_ACCESS_READONLY); }},
      {"quiet access", [](CDbDatum* p) { p->SetAccessQuiet(DB_ACCESS_READONLY); }},
      {"lists and ranges", [](CDbDatum* p) {
         if (CDbEnum* pe = dynamic_cast<CDbEnum*>(p)) {
           // Past the inline room of a list too.
           for (int i = 0; i < 40; i++) pe->AddCurrentItem(100000 + i);
           pe->DeleteCurrentItem(pe->GetCurrentItem(0));
         } else if (CDbRange* pr = dynamic_cast<CDbRange*>(p)) {
           pr->SetCurrent(pr->GetDefaultMin(), pr->GetDefaultMin(), pr->GetDefaultMin(), 0);
         }
       }},
      {"reset to defaults", [](CDbDatum* p) {
         if (CDbEnum* pe = dynamic_cast<CDbEnum*>(p)) pe->Reset();
         else if (CDbRange* pr = dynamic_cast<CDbRange*>(p)) pr->FixDefaultReset();
       }},
  };
  for (int iRound = 0; iRound < 7; iRound++) {
    for (const Case& c : acase) {
      SCOPED_TRACE(std::string(c.szName) + ", round " + std::to_string(iRound));
      for (size_t i = (size_t)iRound; i < vec.size(); i += 7) c.store(vec[i]);
      ASSERT_NE(CopiedState(), m_strTaken);
      m_snapshot.RestoreKeeping();
      ASSERT_EQ(CopiedState(), m_strTaken);
    }
  }
}

// The stores a copy cannot follow: one on another thread, one after
// another copy began following, an object put in its place again.
struct Escape {
  const char* szName;
  std::function<void(CDbDatum*)> escape;
};
const Escape s_aescape[] = {
    {"another thread", [](CDbDatum* p) {
       std::thread thread([&] { p->SetCurrentLongSimple(OtherValue(p)); });
       thread.join();
     }},
    {"another copy following", [](CDbDatum* p) {
       CDbSnapshot snapshot;
       ASSERT_TRUE(snapshot.Take());
       snapshot.FollowChanges();
       p->SetCurrentLongSimple(OtherValue(p));
     }},
    {"an object put in its place again", [](CDbDatum* p) {
       p->SetCurrentLongSimple(OtherValue(p));
       CDbDatum::SetSlot(p->GetWindow(), p->GetId(), p->GetBin(), p);
     }},
};

// A settable number whose list or range allows another value.
CDbDatum* Changeable(const std::vector<CDbDatum*>& a_vec) {
  CDbDatum* pOther = nullptr;
  for (CDbDatum* p : a_vec)
    if (p->GetDataType() == DB_DATATYPE_LONG && OtherValue(p) != p->GetCurrentLongNoCallback()) pOther = p;
  return pOther;
}

// A store the list cannot name makes the copy put back everything, and it
// follows again from there; a copy made as the table is stored cannot, and
// says so instead.
TEST_P(DbSnapshotFollowing, PutsBackEverythingAfterAStoreItCouldNotFollow) {
  CDatabase& db = m_db.Db();
  const std::vector<CDbDatum*> vec = Settable();
  ASSERT_GT(vec.size(), 100u);
  CDbDatum* pOther = Changeable(vec);
  ASSERT_NE(pOther, nullptr);
  // Puts the table back between the cases of a copy that cannot.
  CDbSnapshot snapshotWhole;
  ASSERT_TRUE(snapshotWhole.Take());
  for (const Escape& e : s_aescape) {
    SCOPED_TRACE(e.szName);
    if (GetParam()) {
      ASSERT_TRUE(m_snapshot.TakeOnStore());
    }
    ASSERT_EQ(db.SetCurrentLong(vec[0], OtherValue(vec[0]), false), OS_STS_SUCCESS);
    ASSERT_TRUE(m_snapshot.Restorable());
    e.escape(pOther);
    ASSERT_NE(CopiedState(), m_strTaken);
    if (GetParam()) {
      EXPECT_FALSE(m_snapshot.Restorable());
      snapshotWhole.RestoreKeeping();
      ASSERT_EQ(CopiedState(), m_strTaken);
      continue;
    }
    m_snapshot.RestoreKeeping();
    ASSERT_EQ(CopiedState(), m_strTaken);
    // Followed again: a later store is put back too.
    ASSERT_EQ(db.SetCurrentLong(vec[0], OtherValue(vec[0]), false), OS_STS_SUCCESS);
    m_snapshot.RestoreKeeping();
    ASSERT_EQ(CopiedState(), m_strTaken);
  }
}

// The meters and the device state are left out of copies: one stored with
// another value since makes a copy not restorable, on this thread or
// another (a copy made as the table is stored cannot know what the other
// thread's store replaced, and says so for any such store).
TEST_P(DbSnapshotFollowing, ALeftOutObjectStoredSinceMakesTheCopyNotRestorable) {
  CDbDatum* pLeftOut = nullptr;
  CDbDatum::ForEachObject(
      [](CDbDatum* a_p, void* a_pv) {
        const uint32_t u32Group = a_p->GetTwainGroup();
        if (a_p->GetId() && a_p->GetDataType() == DB_DATATYPE_LONG &&
            (u32Group == DB_GROUPMASK_METERS || u32Group == DB_GROUPMASK_DEVICESTATE))
          *static_cast<CDbDatum**>(a_pv) = a_p;
      },
      &pLeftOut);
  ASSERT_NE(pLeftOut, nullptr);
  const int iTaken = pLeftOut->GetCurrentLongNoCallback();
  for (bool blOtherThread : {false, true}) {
    SCOPED_TRACE(blOtherThread ? "another thread" : "this thread");
    if (GetParam()) {
      ASSERT_TRUE(m_snapshot.TakeOnStore());
    }
    ASSERT_TRUE(m_snapshot.Restorable());
    const auto Store = [&](int a_i) { pLeftOut->SetCurrentLongSimple(a_i); };
    if (blOtherThread) {
      std::thread thread(Store, iTaken + 1);
      thread.join();
    } else {
      Store(iTaken + 1);
    }
    EXPECT_FALSE(m_snapshot.Restorable());
    pLeftOut->SetCurrentLongSimple(iTaken);
    // Back at its value: a whole copy compares values, a copy made as the
    // table is stored knows them only for this thread's stores.
    EXPECT_EQ(m_snapshot.Restorable(), !(GetParam() && blOtherThread));
  }
}

}  // namespace
