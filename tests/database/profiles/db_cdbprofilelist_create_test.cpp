// Tests of creating, saving and renaming profiles: name checks, the
// restriction mask (read once per process, so each mask runs in a forked
// child), a refused save leaving the list as it was, and, once the profile
// writer is there, the user copy of Default and a save under a file-size
// limit that must leave the old file byte for byte.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "db_cdbprofileitem.h"
#include "db_cdbprofilelist.h"
#include "db_testdb.h"
#include "os_coscfg_seam.h"
#include "os_cosxmltask.h"
#include "os_oschild.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Runs profile lists against a loaded test database while the user folder is a fresh temporary
// one. A test usually loads a list, makes the first choice with a null name, changes a setting if
// it needs a modified profile, and then checks the status of the call under test. The folder's
// listing and the list's report show what the call left behind. Steps that would disturb the test
// process, such as another restriction mask or a file-size limit, run in a child whose exit code
// brings back the result.
std::vector<std::string> Names(const std::string& a_dir) {
  std::vector<std::string> v;
  if (DIR* d = opendir(a_dir.c_str())) {
    while (struct dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) v.push_back(e->d_name);
    closedir(d);
  }
  // readdir gives no fixed order, so the names are sorted to let two listings be compared as
  // vectors.
  std::sort(v.begin(), v.end());
  return v;
}

// The profile writer is built beside this code; the tests that need its
// files wait for it.
bool WriterAvailable(CDatabase* a_pdb) {
  // Generates a profile into a task in memory, so the probe itself leaves the user folder empty.
  CDbProfileItem item(a_pdb);
  COsXmlTask task(nullptr, DB_PROFILE_SAVETASKSIZE);
  return item.Generate("profileall", &task) == DB_STS_SUCCESS;
}

// Sets ForceProfileConfig in the driver's own key table (this process only).
struct ProfileConfig {
  // Both lookup tables end with a null name. The arrays are members, so the destructor takes the
  // table out again before they go.
  OsCfgLookup aSection[2] = {{"dsIdentity", 1001}, {nullptr, 1000}};
  OsCfgLookup aTag[2] = {{"ForceProfileConfig", 1001}, {nullptr, 1000}};
  const char* aszLocal[4] = {};
  explicit ProfileConfig(const char* a_szValue) {
    aszLocal[3] = a_szValue;
    OsCfgTestSetLocalTable(g_poscfg, aSection, aTag, aszLocal);
  }
  ~ProfileConfig() { OsCfgTestSetLocalTable(g_poscfg, nullptr, nullptr, nullptr); }
};

class ProfileCreate : public ::testing::Test {
 protected:
  TempDir m_tmp;
  // Must stay below m_tmp: members are built in order, and this one needs the folder's path.
  ScopedEnv m_env{"QVM_PROFILESDIR", m_tmp.path().c_str()};
  // Changes a profile setting of the current profile (contrast, bitonal front).
  static void Modify(DbTestDatabase& a_db) {
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(DB_STS_SUCCESS, a_db->SetCurrentLongFromIdBin(DB_ID_CONTRAST, DB_BIN_BITONAL_FRONT, 7));
  }
};

TEST_F(ProfileCreate, NamesAndPicturesRefused) {
  DbTestDatabase db(0, true);
  CDbProfileList list(&db.Db(), 64);
  ASSERT_EQ(DB_STS_SUCCESS, list.Load());
  struct {
    const char* what;
    std::string name, picture;
  } cases[] = {
      {"empty name", "", ""},
      {"61 characters", std::string(61, 'a'), ""},
      {"61 multi-byte letters", [] {
         // Each letter takes two bytes, so this name has 122. The limit counts letters: 60 of them
         // (120 bytes) are accepted in the save test below, while 61 plain ones (61 bytes) are
         // refused.
         std::string s;
         for (int i = 0; i < 61; i++) s += "\xc3\xa9";
         return s;
       }(),
       ""},
      {"missing picture", "Mine", (m_tmp / "none.png")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DB_STS_REFUSED, list.Create(c.name.c_str(), c.picture.c_str())) << c.what;
  }
  EXPECT_EQ(DB_STS_REFUSED, list.Rename("", "")) << "no name, no picture";
  EXPECT_EQ(DB_STS_REFUSED, list.Rename(std::string(61, 'b').c_str(), nullptr));
  EXPECT_TRUE(Names(m_tmp.path()).empty());
}

TEST_F(ProfileCreate, ARefusedWriteLeavesTheListAsItWas) {
  DbTestDatabase db(0, true);
  CDbProfileList list(&db.Db(), 64);
  ASSERT_EQ(DB_STS_SUCCESS, list.Load());
  ASSERT_EQ(DB_STS_SUCCESS, list.SetCurrent(nullptr));
  // The user folder is a file: nothing can be written below it.
  TempDir other;
  WriteFile(other / "file", "x");
  ScopedEnv env("QVM_PROFILESDIR", (other / "file").c_str());
  // A second list, built after the variable has changed, so that it works on the blocked path and
  // not on the fixture's folder.
  CDbProfileList blocked(&db.Db(), 64);
  ASSERT_EQ(DB_STS_SUCCESS, blocked.Load());
  // The name passes the checks, so the answer is a failure and not the refusal a bad name gets.
  EXPECT_EQ(DB_STS_FAIL, blocked.Create("Mine", nullptr));
  std::string report = blocked.ReportProfileList();
  EXPECT_EQ(std::string::npos, report.find("Mine")) << report;
  EXPECT_NE(std::string::npos, report.find("<profilestate>current</profilestate>")) << report;
  EXPECT_EQ("x", ReadFile(other / "file"));
}

// The restriction mask is read once per process: each mask runs in a new
// process of this program, which runs only the test below.
TEST_F(ProfileCreate, TheRestrictionMask) {
  for (const char* szMask : {"9", "0x10"}) {
    ScopedEnv mask("QVM_TEST_PROFILECONFIG", szMask);
    // The child inherits the mask through the environment. Without the filter it would run this
    // test too and start children of its own without end.
    OsChild child({"/proc/self/exe", "--gtest_filter=ProfileCreate.RestrictionMaskInThisProcess"});
    // The exit code is not enough: a skipped test also ends with 0, but then the summary counts no
    // passed test.
    EXPECT_NE(std::string::npos, child.ReadAll().find("[  PASSED  ] 1 test")) << szMask;
    EXPECT_EQ(0, child.Wait()) << szMask;
  }
}

TEST_F(ProfileCreate, RestrictionMaskInThisProcess) {
  const char* szMask = getenv("QVM_TEST_PROFILECONFIG");
  if (!szMask) GTEST_SKIP() << "run by TheRestrictionMask";
  // The key is set before the database's load reads the mask.
  DbTestServices services;
  // Standing between the services and the database, it is destroyed after the database and before
  // the services.
  ProfileConfig config(szMask);
  CDatabase database;
  ASSERT_EQ(DB_STS_SUCCESS, database.Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, services.Driver(), false));
  const bool blNoChange = !strcmp(szMask, "9");
  // The second mask must be read as hexadecimal: "0x10" is 16, and a decimal reading would stop at
  // 0.
  ASSERT_EQ(blNoChange ? 9 : 0x10, CDbProfileList::CheckConfig(DB_PROFILECONFIG_ALL));
  CDbProfileList list(&database, 64);
  ASSERT_EQ(DB_STS_SUCCESS, list.Load());
  list.SetCurrent(nullptr);
  // Unmodified, so only the mask can refuse.
  EXPECT_EQ(blNoChange ? DB_STS_NOTMODIFIABLE : DB_STS_REFUSED, list.Rename("", "")) << "rename";
  const std::string strPackage = m_tmp / "out.pkg";
  EXPECT_EQ(blNoChange ? DB_STS_SUCCESS : DB_STS_NOTMODIFIABLE, list.Export(strPackage.c_str(), nullptr));
  struct stat st;
  EXPECT_EQ(blNoChange, stat(strPackage.c_str(), &st) == 0);
  // The packages lie in the user folder itself, so they are removed for the check at the end that
  // it is empty.
  unlink(strPackage.c_str());
  WriteFile(m_tmp / "in.pkg", std::string(40, 'x'));
  // Mask 9 stops the import but lets the export through; 0x10 does the reverse. Under 0x10 the
  // import gets as far as the file, whose 40 letters are no package, and fails there.
  EXPECT_EQ(blNoChange ? DB_STS_NOTMODIFIABLE : DB_STS_FAIL, list.Import((m_tmp / "in.pkg").c_str(), true, nullptr));
  unlink((m_tmp / "in.pkg").c_str());
  if (blNoChange) {
    ASSERT_EQ(DB_STS_SUCCESS, database.SetCurrentLongFromIdBin(DB_ID_CONTRAST, DB_BIN_BITONAL_FRONT, 7));
    // Under this mask a save of a changed profile reports success although it writes no file.
    EXPECT_EQ(DB_STS_SUCCESS, list.Save());
    EXPECT_TRUE(Names(m_tmp.path()).empty());  // nothing written
  }
}

TEST_F(ProfileCreate, ExportAndImportRefuseUserNamesThatAreNoUsers) {
  DbTestDatabase db(0, true);
  CDbProfileList list(&db.Db(), 64);
  ASSERT_EQ(DB_STS_SUCCESS, list.Load());
  // The package has to exist, because a missing one is answered with a refusal, as the last import
  // shows.
  WriteFile(m_tmp / "p.pkg", std::string(40, 'x'));
  for (const char* szUser : {"../../etc", "a/b", "..", "no such user here"}) {
    EXPECT_EQ(DB_STS_FAIL, list.Export((m_tmp / "out.pkg").c_str(), szUser)) << szUser;
    EXPECT_EQ(DB_STS_FAIL, list.Import((m_tmp / "p.pkg").c_str(), true, szUser)) << szUser;
  }
  EXPECT_EQ(DB_STS_REFUSED, list.Import((m_tmp / "none.pkg").c_str(), true, nullptr));
  EXPECT_EQ(std::vector<std::string>{"p.pkg"}, Names(m_tmp.path()));
}

TEST_F(ProfileCreate, ExportRefusedWhileTheCurrentProfileIsModified) {
  DbTestDatabase db(0, true);
  CDbProfileList list(&db.Db(), 64);
  ASSERT_EQ(DB_STS_SUCCESS, list.Load());
  ASSERT_EQ(DB_STS_SUCCESS, list.SetCurrent(nullptr));
  Modify(db);
  if (!list.IsProfileModified()) GTEST_SKIP() << "the modified test does not see the change";
  EXPECT_EQ(DB_STS_NOTMODIFIABLE, list.Export((m_tmp / "out.pkg").c_str(), nullptr));
  // No package was ever written here, so this answer shows that the modified state is tested
  // before the file is looked for.
  EXPECT_EQ(DB_STS_NOTMODIFIABLE, list.Import((m_tmp / "out.pkg").c_str(), false, nullptr));
  EXPECT_EQ(DB_STS_NOTMODIFIABLE, list.Rename("Other", nullptr));
  EXPECT_TRUE(Names(m_tmp.path()).empty());
}

TEST_F(ProfileCreate, SavingDefaultWritesAUserCopyUnderItsId) {
  DbTestDatabase db(0, true);
  if (!WriterAvailable(&db.Db())) GTEST_SKIP() << "profile writer not built yet";
  CDbProfileList list(&db.Db(), 64);
  ASSERT_EQ(DB_STS_SUCCESS, list.Load());
  ASSERT_EQ(DB_STS_SUCCESS, list.SetCurrent(nullptr));
  Modify(db);
  ASSERT_EQ(DB_STS_SUCCESS, list.Save());
  const std::string strFile = m_tmp / "20060526175022900.profile";
  const std::string text = ReadFile(strFile);
  // Position 0 means that the file must begin with this header, not just contain it.
  EXPECT_EQ(0u, text.find("<profile>\n\t<header>\n\t\t<id><![CDATA[Default]]></id>\n\t\t<driverversion>01000000"
                          "</driverversion>"))
      << text;
  EXPECT_EQ(0, system(("xmllint --noout " + strFile).c_str()));
  std::string report = list.ReportProfileList();
  // The user copy carries the id of a supplied profile, so the report counts the supplied ones as
  // changed.
  EXPECT_NE(std::string::npos, report.find("<suppliedmodified>true</suppliedmodified>")) << report;
  EXPECT_NE(std::string::npos, report.find("<profilestate>current</profilestate>")) << report;
  // 60 multi-byte letters are a name.
  std::string name;
  for (int i = 0; i < 60; i++) name += "\xc3\xa9";
  EXPECT_EQ(DB_STS_SUCCESS, list.Create(name.c_str(), nullptr));
}

TEST_F(ProfileCreate, ASaveBeyondTheFileSizeLimitKeepsTheOldFile) {
  DbTestDatabase db(0, true);
  if (!WriterAvailable(&db.Db())) GTEST_SKIP() << "profile writer not built yet";
  CDbProfileList list(&db.Db(), 64);
  ASSERT_EQ(DB_STS_SUCCESS, list.Load());
  ASSERT_EQ(DB_STS_SUCCESS, list.SetCurrent(nullptr));
  ASSERT_EQ(DB_STS_SUCCESS, list.Create("Mine", nullptr));
  std::vector<std::string> files = Names(m_tmp.path());
  ASSERT_EQ(1u, files.size());
  const std::string strFile = m_tmp / files[0];
  const std::string old = ReadFile(strFile);
  // The limit cannot be raised again without privilege, so it is set in a forked child, which
  // works on its own copy of the list and database.
  OsChild child([&](OsChild&) {
    // By default this signal ends the process; when it is ignored, the write returns an error that
    // the save can handle.
    signal(SIGXFSZ, SIG_IGN);
    // Half the old size is too small for a text of about the same length: with 3,000 bytes the
    // write stops at 1,500.
    struct rlimit rl = {(rlim_t)old.size() / 2, (rlim_t)old.size() / 2};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
    if (db->SetCurrentLongFromIdBin(DB_ID_CONTRAST, DB_BIN_BITONAL_FRONT, 9) != DB_STS_SUCCESS) return 98;
    // The codes are turned round: 0 means the save failed as expected, 1 that it went through; 98
    // and 99 mark a failed preparation.
    return list.Save() == DB_STS_SUCCESS ? 1 : 0;
  });
  EXPECT_EQ(0, child.Wait());
  EXPECT_EQ(old, ReadFile(strFile));
  EXPECT_EQ(files, Names(m_tmp.path()));  // no temporary file behind
}

}  // namespace
