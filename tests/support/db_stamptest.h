// db_stamptest.h: the fixture of the tests on the printing model SIMPRINT1
// (db_stampmodel.h): its folders, the database, stores and the log.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db_stampmodel.h"

class DbStampTest : public ::testing::Test {
 protected:
  // The model as the device layer configures it; a_pfnEdit changes its
  // configuration before the default pass.
  void Configure(const std::function<void(CDatabase&)>& a_pfnEdit = nullptr) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbStampConfigure(m_db.Db(), m_folders, a_pfnEdit));
  }
  void Installed(const std::string& a_strName, const std::string& a_strBytes) {
    testsupport::WriteFile(m_folders.strInstalled + "/" + a_strName, a_strBytes);
  }
  EOSSTS Store(int a_iId, int a_iValue) {
    return m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE), a_iValue, false);
  }
  EOSSTS StoreText(int a_iId, const char* a_szText) {
    return m_db->SetCurrentString(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE), a_szText);
  }
  static std::string Text(int a_iId) {
    const char* sz = CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->GetCurrentStringNoCallback();
    return sz ? sz : "";
  }
  bool Logged(const char* a_szText) { return (bool)m_db.Services().Log().Has(a_szText); }

  DbStampFolders m_folders;
  DbTestDatabase m_db;
};
