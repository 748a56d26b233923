// Tests of the list's export and import: the user folder exported and
// imported back through the database, a failed import leaving the folder
// and the list as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "db_profilepackage.h"
#include "db_testdb.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

TEST(ProfilePackageList, ExportAndImportThroughTheDatabase) {
  TempDir tmp;
  const std::string strUser = tmp / "user";
  mkdir(strUser.c_str(), 0755);
  mkdir((strUser + "/graphics").c_str(), 0755);
  WriteFile(strUser + "/notes.txt", "kept");
  WriteFile(strUser + "/graphics/a.png", "png");
  ScopedEnv env("QVM_PROFILESDIR", strUser.c_str());
  DbTestDatabase db(0, true);
  ASSERT_EQ(DB_STS_SUCCESS, db->ProfileSetCurrent(nullptr));
  const std::string strPackage = tmp / "p.pkg";
  ASSERT_EQ(DB_STS_SUCCESS, db->ProfileExport(strPackage.c_str(), ""));
  ASSERT_EQ(0, system(("cp -r " + strUser + " " + (tmp / "expected")).c_str()));
  WriteFile(strUser + "/later.txt", "gone after the import");
  ASSERT_EQ(DB_STS_SUCCESS, db->ProfileImport(strPackage.c_str(), false, ""));
  EXPECT_EQ(0, system(("diff -r " + (tmp / "expected") + " " + strUser).c_str()));
  std::string report = db->ProfileReportProfileList();
  EXPECT_NE(std::string::npos, report.find("<profilestate>current</profilestate>")) << report;

  // A package that fails leaves the folder as it is.
  WriteFile(tmp / "bad.pkg", "*PROFILEPACKAGE*abc<packagelist><packageitem><type>file</type><offset>16</offset>"
                             "<bytes>3</bytes><path>../escaped</path></packageitem></packagelist>\n");
  EXPECT_EQ(DB_STS_FAIL, db->ProfileImport((tmp / "bad.pkg").c_str(), false, ""));
  EXPECT_EQ(0, system(("diff -r " + (tmp / "expected") + " " + strUser).c_str()));
  struct stat st;
  EXPECT_NE(0, stat((tmp / "escaped").c_str(), &st));
  EXPECT_NE(0, stat((strUser + ".import").c_str(), &st));
  // Neither import leaves a working or backup folder behind.
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
    EXPECT_NE(entry.path().filename().string().rfind(".user.", 0), 0u) << entry.path();
}

}  // namespace
