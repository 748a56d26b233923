// Tests of the profile reports: the list and the current profile as the
// caller reads them (xmllint judges each text), the share file marking the
// supplied profiles as changed, and a hidden current profile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db_cdbprofileitem.h"
#include "db_cdbprofilelist.h"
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

// A profile file of the user folder: its name and id, no settings.
std::string ProfileFile(const std::string& a_strName, const std::string& a_strId) {
  return "<profile>\n\t<header>\n\t\t<id><![CDATA[" + a_strName +
         "]]></id>\n\t\t<driverversion>01000000</driverversion>\n\t\t<group>profilenormalsave</group>\n"
         "\t\t<profileid>" +
         a_strId + "</profileid>\n\t</header>\n\t<database>\n\t</database>\n</profile>\n";
}

// Every slot of the list filled (Default and 2,047 user profiles, names of
// the longest a file may carry, some all section ends): the report lists
// them all, each item within the longest entry the report task grows by,
// and a further create is refused as not available, writing nothing.
TEST_F(ProfileReports, AFullListReportsEveryProfileAndRefusesOneMore) {
  std::vector<std::string> vstrNames;
  for (unsigned u = 1; u < DB_PROFILELIST_SLOTS; u++) {
    char szId[32];
    snprintf(szId, sizeof(szId), "2025010100%07u", u);
    std::string strName = std::to_string(u) + " ";
    // Each tenth name is section ends only (the longest escaped form).
    const std::string strFill = u % 10 ? std::string("n") : std::string("]]>");
    while (strName.size() + strFill.size() < DB_PROFILE_NAMESIZE) strName += strFill;
    vstrNames.push_back(strName);
    std::string strEscaped;
    for (size_t at = 0, next; at <= strName.size(); at = next + 3) {
      next = strName.find("]]>", at);
      if (next == std::string::npos) {
        strEscaped += strName.substr(at);
        break;
      }
      strEscaped += strName.substr(at, next - at) + "]]]]><![CDATA[>";
    }
    WriteFile(m_tmp / (std::string(szId) + ".profile"), ProfileFile(strEscaped, szId));
  }
  DbTestDatabase db(0, true);
  CDbProfileList list(&db.Db(), 64);
  ASSERT_EQ(DB_STS_SUCCESS, list.Load());
  const char* sz = list.ReportProfileList();
  ASSERT_NE(nullptr, sz);
  const std::string s = sz;
  EXPECT_GT(s.size(), (size_t)DB_PROFILE_REPORTTASKSIZE);
  EXPECT_EQ((size_t)DB_PROFILELIST_SLOTS, Count(s, "<profileitem>"));
  EXPECT_TRUE(XmlLintAccepts(m_tmp, s));
  for (size_t at = 0, end; (at = s.find("\t\t<profileitem>", at)) != std::string::npos; at = end) {
    end = s.find("\t\t</profileitem>\n", at) + 18;
    EXPECT_LE(end - at, (size_t)DB_PROFILE_REPORTENTRYSIZE);
  }
  // Every name, as the caller reads it back (python3's XML parser).
  WriteFile(m_tmp / "report.xml", s);
  std::string strOut;
  ASSERT_EQ(0, testsupport::RunArgv({"python3", "-c",
                                     "import sys, xml.etree.ElementTree as E\n"
                                     "for v in E.parse(sys.argv[1]).iter('value'): print(v.text)\n",
                                     m_tmp / "report.xml"},
                                    &strOut));
  for (const std::string& strName : vstrNames) EXPECT_NE(std::string::npos, strOut.find("\n" + strName + "\n")) << strName;

  EXPECT_EQ(DB_STS_NOTMODIFIABLE, list.Create("One more", nullptr));
  EXPECT_EQ(std::string(list.ReportProfileList()), s);
  size_t sizetFiles = 0;
  for (const auto& e : std::filesystem::directory_iterator(m_tmp.path())) sizetFiles += e.path().extension() == ".profile";
  EXPECT_EQ(sizetFiles, (size_t)DB_PROFILELIST_SLOTS - 1);
}

}  // namespace
