// db_imagerulestest.h: the fixture the image-rule tests share: a database
// with a test model configured, a store through the rules, and a value set
// without rules followed by one fix pass with it as the modified object.
#pragma once

#include <gtest/gtest.h>

#include "db_rulesmodel_image.h"
#include "db_testdb.h"

class DbImageRulesTest : public ::testing::Test {
 protected:
  void Configure(const DbImageModel& a_model) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbImageConfigure(m_db.Db(), a_model));
  }
  EOSSTS Store(int a_iId, int a_iBin, int a_iValue) {
    return m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, a_iBin), a_iValue, false);
  }
  void Pass(int a_iId, int a_iBin, int a_iValue) {
    CDbDatum::Slot(0, a_iId, a_iBin)->SetCurrentLongSimple(a_iValue);
    m_db->FixCurrentAll(CDbDatum::Slot(0, a_iId, a_iBin));
  }
  DbTestDatabase m_db;
};
