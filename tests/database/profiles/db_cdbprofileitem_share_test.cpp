// Tests of the share file: it goes when every shared value is at its
// default, it is written whole (or the old one stays) when one is not, and
// UpdateShare handles the ADF time-out response only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "db_cdbenum.h"
#include "db_cdbprofileitem.h"
#include "db_profilefolder.h"
#include "db_testdb.h"
#include "os_cosxmltask.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

bool Exists(const std::string& a_path) {
  struct stat st;
  return stat(a_path.c_str(), &st) == 0;
}

bool WriterAvailable(CDatabase* a_pdb) {
  CDbProfileItem item(a_pdb);
  COsXmlTask task(nullptr, DB_PROFILE_SAVETASKSIZE);
  return item.Generate("profileall", &task) == DB_STS_SUCCESS;
}

class ProfileShare : public ::testing::Test {
 protected:
  TempDir m_tmp;
  const std::string m_strShare = m_tmp / "profile.share";
  DbTestDatabase m_db{0, true};
  CDbProfileItem m_default{nullptr, nullptr, m_tmp.path().c_str(), m_tmp.path().c_str(), m_tmp.path().c_str(),
                           (m_tmp / "graphics").c_str(), &m_db.Db(), nullptr};
  // The share file is written through the held profile folder, as the list holds it.
  DbProfileFolder m_held;
  void SetUp() override {
    ASSERT_TRUE(m_held.Hold(m_tmp.path().c_str(), DB_PROFILEHOLD_NAMED));
    ASSERT_EQ(DB_STS_SUCCESS, m_default.LoadShare(false));
  }
};

TEST_F(ProfileShare, GoesWhenEverySharedValueIsAtItsDefault) {
  WriteFile(m_strShare, "old");
  EXPECT_EQ(DB_STS_SUCCESS, m_default.SaveShare());
  EXPECT_FALSE(Exists(m_strShare));
  EXPECT_EQ(DB_STS_SUCCESS, m_default.SaveShare());  // and stays away
  EXPECT_FALSE(Exists(m_strShare));
}

TEST_F(ProfileShare, ASharedValueOffItsDefaultIsWrittenWholeOrTheOldFileStays) {
  if (!m_db->IsIdSupported(DB_ID_ADFUNIQUE) || !m_db->IsIdSupported(DB_ID_TRANSPORTTIMEOUT))
    GTEST_SKIP() << "no shared ADF settings";
  ASSERT_EQ(1, m_db->GetCurrentLongFromId(DB_ID_ADFUNIQUE));  // "false": shared
  const int iDefault = m_db->GetDefaultLongFromId(DB_ID_TRANSPORTTIMEOUT);
  ASSERT_EQ(DB_STS_SUCCESS, m_db->SetCurrentLongFromId(DB_ID_TRANSPORTTIMEOUT, iDefault + 1, false));
  WriteFile(m_strShare, "old");
  if (!WriterAvailable(&m_db.Db())) {
    EXPECT_EQ(DB_STS_FAIL, m_default.SaveShare());
    EXPECT_EQ("old", ReadFile(m_strShare));
    return;
  }
  ASSERT_EQ(DB_STS_SUCCESS, m_default.SaveShare());
  const std::string text = ReadFile(m_strShare);
  EXPECT_NE(std::string::npos, text.find("<d i='adftimeout'>")) << text;
  EXPECT_EQ(0, system(("xmllint --noout " + m_strShare).c_str()));
  // Back at the default: the file goes.
  ASSERT_EQ(DB_STS_SUCCESS, m_db->SetCurrentLongFromId(DB_ID_TRANSPORTTIMEOUT, iDefault, false));
  EXPECT_EQ(DB_STS_SUCCESS, m_default.SaveShare());
  EXPECT_FALSE(Exists(m_strShare));
}

TEST_F(ProfileShare, UpdateShareHandlesTheTimeOutResponseOnly) {
  const int iBefore = m_db->GetCurrentLongFromId(DB_ID_ENERGYSTAR);
  EXPECT_EQ(DB_STS_SUCCESS, m_default.UpdateShare(DB_ID_ENERGYSTAR));
  EXPECT_EQ(iBefore, m_db->GetCurrentLongFromId(DB_ID_ENERGYSTAR));
  EXPECT_EQ(DB_STS_SUCCESS, m_default.UpdateShare(DB_ID_TRANSPORTTIMEOUTRESPONSE));
}

// The shared time-out response becomes current and the profile's value;
// the value it replaces stays as the previous one.
TEST_F(ProfileShare, UpdateShareKeepsTheReplacedValueAsThePreviousOne) {
  CDbEnum* p = dynamic_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_TRANSPORTTIMEOUTRESPONSE, DB_BIN_MACHINE));
  if (!p || !m_db->IsIdSupported(DB_ID_ADFUNIQUE) || m_db->GetCurrentLongFromId(DB_ID_ADFUNIQUE) != 1 ||
      p->GetCurrentItemCount() < 2)
    GTEST_SKIP() << "the model shares no time-out response";
  const int iShared = p->GetCurrentLongNoCallback();
  const int iOther = p->GetCurrentItem(0) != iShared ? p->GetCurrentItem(0) : p->GetCurrentItem(1);
  p->SetCurrentLongSimple(iOther);
  ASSERT_EQ(DB_STS_SUCCESS, m_default.UpdateShare(DB_ID_TRANSPORTTIMEOUTRESPONSE));
  EXPECT_EQ(p->GetCurrentLongNoCallback(), iShared);
  EXPECT_EQ(p->GetProfileLong(), iShared);
  EXPECT_EQ(p->GetPreviousLong(), iOther);
}

}  // namespace
