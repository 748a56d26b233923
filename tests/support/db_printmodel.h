// db_printmodel.h: the printing model SIMPRINT1 (db_stampmodel.h) made
// afresh for each case of a table, with its stores, passes and model
// edits, and the driver's own configuration keys a case may set.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db_driverkeys.h"
#include "db_stampmodel.h"

// The printing model, a fresh one per case; a_pfnEdit changes its
// configuration before the default pass.
struct PrintModel {
  explicit PrintModel(const std::function<void(CDatabase&)>& a_pfnEdit = nullptr) {
    blOk = db.LoadStatus() == OS_STS_SUCCESS && DbStampConfigure(db.Db(), folders, a_pfnEdit);
  }
  EOSSTS Store(int a_iId, int a_iValue) {
    return db->SetCurrentLong(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE), a_iValue, false);
  }
  // A value arriving as a pass brings it, without the store's checks.
  void Pass(int a_iId, int a_iValue) {
    CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->SetCurrentLongSimple(a_iValue);
    db->FixCurrentAll(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE));
  }
  void DualStackingBetween() {
    ASSERT_EQ(Store(DB_ID_DUALSTACKINGENABLED, DB_ID_DUALSTACKINGENABLED_ENUM_TRUE), DB_STS_SUCCESS);
    ASSERT_EQ(Store(DB_ID_DUALSTACKINGLENGTHMODE, DB_ID_DUALSTACKINGLENGTHMODE_ENUM_BETWEEN), DB_STS_SUCCESS);
  }
  bool Logged(const char* a_szText) { return (bool)db.Services().Log().Has(a_szText); }

  DbStampFolders folders;
  DbTestDatabase db;
  bool blOk = false;
};

inline std::function<void(CDatabase&)> Without(const char* a_szKey) {
  return [a_szKey](CDatabase& a_db) {
    if (a_szKey) a_db.ConfigDelete(a_szKey, DB_CONFIGTARGET_COMMON);
  };
}
// Every value of a configured enumeration removed.
inline std::function<void(CDatabase&)> WithoutEnum(const char* a_szKey) {
  return [a_szKey](CDatabase& a_db) {
    while (const char* sz = a_db.ConfigEnumGetFirst(a_szKey, DB_CONFIGTARGET_COMMON)) {
      const std::string str = sz;
      a_db.ConfigEnumDelete(a_szKey, str.c_str(), DB_CONFIGTARGET_COMMON);
    }
  };
}
