// Tests of the profile reports: the list and the current profile as the
// caller reads them (xmllint judges each text), the share file marking the
// supplied profiles as changed, and a hidden current profile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "db_testdb.h"
#include "testsupport.h"

using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

bool XmlLintAccepts(const TempDir& a_tmp, const std::string& a_text) {
  WriteFile(a_tmp / "report.xml", a_text);
  return system(("xmllint --noout " + (a_tmp / "report.xml") + " 2>/dev/null").c_str()) == 0;
}

size_t Count(const std::string& a_s, const std::string& a_what) {
  size_t n = 0;
  for (size_t at = 0; (at = a_s.find(a_what, at)) != std::string::npos; at += a_what.size()) n++;
  return n;
}

class ProfileReports : public ::testing::Test {
 protected:
  TempDir m_tmp;
  ScopedEnv m_env{"QVM_PROFILESDIR", m_tmp.path().c_str()};
};

TEST_F(ProfileReports, TheDefaultProfileAlone) {
  DbTestDatabase db(0, true);
  ASSERT_EQ(DB_STS_SUCCESS, db.LoadStatus());
  const char* sz = db->ProfileReportProfileList();
  ASSERT_NE(nullptr, sz);
  std::string s = sz;
  EXPECT_TRUE(XmlLintAccepts(m_tmp, s)) << s;
  EXPECT_EQ(0u, s.find("\t<reportprofilelist>\n\t\t<suppliedmodified>false</suppliedmodified>\n"
                       "\t\t<profileitem>\n\t\t\t<value><![CDATA[Default]]></value>\n"))
      << s;
  EXPECT_EQ(1u, Count(s, "<profileitem>"));
  EXPECT_NE(std::string::npos, s.find("<profilestate>current</profilestate>"));
  EXPECT_NE(std::string::npos, s.find("<readonly>false</readonly>"));
  EXPECT_NE(std::string::npos, s.find("<default>true</default>"));
  EXPECT_NE(std::string::npos, s.find("<profileid><![CDATA[20060526175022900]]></profileid>"));

  std::string item = db->ProfileItem(1);
  EXPECT_EQ(0u, item.find("\t<profileitem>\n\t\t<value><![CDATA[Default]]></value>\n")) << item;
  EXPECT_TRUE(XmlLintAccepts(m_tmp, item)) << item;
  std::string report = db->ProfileReportProfileItem(1);
  EXPECT_EQ(0u, report.find("\t<reportprofileitem>\n\t\t<profileitem>\n")) << report;
  EXPECT_TRUE(XmlLintAccepts(m_tmp, report)) << report;
}

TEST_F(ProfileReports, AShareFileMarksTheSuppliedProfilesChanged) {
  WriteFile(m_tmp / "profile.share", "<profile/>");
  DbTestDatabase db(0, true);
  std::string s = db->ProfileReportProfileList();
  EXPECT_NE(std::string::npos, s.find("<suppliedmodified>true</suppliedmodified>")) << s;
}

}  // namespace
