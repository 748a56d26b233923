// Tests of the profile folders: which folders the walk from "/" trusts
// (owners, modes, links on the way), which files a folder lists and reads,
// and a save whose folder is exchanged between its check and its write.
// Cases with another user's folders and files need root (uid 65534 owns them).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db_profilefolder.h"
#include "db_profilefolder_seam.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr uid_t kOther = 65534;

void MakeFolder(const std::string& a_str, mode_t a_mode, uid_t a_uid) {
  ASSERT_EQ(0, mkdir(a_str.c_str(), 0700)) << a_str;
  ASSERT_EQ(0, chmod(a_str.c_str(), a_mode)) << a_str;
  ASSERT_EQ(0, chown(a_str.c_str(), a_uid, a_uid)) << a_str;
}

bool Trusted(const std::string& a_str) {
  const int iFd = DbProfileOpenTrustedFolder(a_str.c_str());
  if (iFd >= 0) close(iFd);
  return iFd >= 0;
}

// A folder is trusted when every folder down to it is root's (or this
// user's) and only sticky ones are open to others; a link counts only from
// a trusted folder to a trusted target.
TEST(DbProfileFolder, TheWalkTrustsOnlyFoldersNoOtherUserCanChange) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's folders need root to make";
  TempDir tmp;
  const std::string strTop = tmp.path();
  ASSERT_TRUE(Trusted(strTop));
  MakeFolder(strTop + "/sticky", 01777, 0);
  MakeFolder(strTop + "/open", 0777, 0);
  MakeFolder(strTop + "/others", 0755, kOther);
  for (const char* sz : {"sticky", "open", "others"}) MakeFolder(strTop + "/" + sz + "/mine", 0700, 0);
  ASSERT_EQ(0, symlink((strTop + "/sticky/mine").c_str(), (strTop + "/tomine").c_str()));
  ASSERT_EQ(0, symlink((strTop + "/others/mine").c_str(), (strTop + "/toothers").c_str()));
  ASSERT_EQ(0, symlink((strTop + "/sticky/mine").c_str(), (strTop + "/open/tomine").c_str()));
  ASSERT_EQ(0, symlink("mine", (strTop + "/sticky/relative").c_str()));
  struct Case {
    const char* szPath;
    bool blTrusted;
  } const acase[] = {
      {"/sticky/mine", true},    {"/open/mine", false},    {"/others/mine", false},  {"/tomine", true},
      {"/toothers", false},      {"/open/tomine", false},  {"/sticky/relative", true}, {"/missing", false},
      {"/sticky/../open", false},
  };
  for (const Case& c : acase) EXPECT_EQ(Trusted(strTop + c.szPath), c.blTrusted) << c.szPath;
}

// A held folder lists and reads only regular files of root or this user:
// another user's file and a link are left out.
TEST(DbProfileFolder, OnlyTheUsersOwnFilesAreListedAndRead) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
  TempDir tmp;
  const std::string strFolder = tmp.path() + "/profiles";
  DbProfileFolder held;
  ASSERT_TRUE(held.Hold(strFolder.c_str(), DB_PROFILEHOLD_USER));
  EXPECT_EQ(std::string(held.Path()), strFolder);
  testsupport::WriteFile(strFolder + "/a.profile", "<profile/>");
  testsupport::WriteFile(strFolder + "/b.profile", "<profile/>");
  ASSERT_EQ(0, chown((strFolder + "/b.profile").c_str(), kOther, kOther));
  testsupport::WriteFile(tmp.path() + "/secret", "root only");
  ASSERT_EQ(0, symlink((tmp.path() + "/secret").c_str(), (strFolder + "/c.profile").c_str()));
  EXPECT_EQ(DbProfileListFiles(strFolder.c_str()), std::vector<std::string>{strFolder + "/a.profile"});
  EXPECT_TRUE(DbProfileIsFile((strFolder + "/a.profile").c_str()));
  EXPECT_FALSE(DbProfileIsFile((strFolder + "/b.profile").c_str()));
  EXPECT_FALSE(DbProfileIsFile((strFolder + "/c.profile").c_str()));
}

// The test's exchange at the seam: the held folder and the other user's
// folder trade names between the save's check and its write.
std::string s_strHeld, s_strDecoy;
void ExchangeAtTheSeam(const char*) {
  EXPECT_EQ(0, renameat2(AT_FDCWD, s_strHeld.c_str(), AT_FDCWD, s_strDecoy.c_str(), RENAME_EXCHANGE));
}

// A folder exchanged with another user's folder at the moment between the
// save's check and its write: the file goes into the held folder (now under
// the other name), nothing into his; the next save says the name is lost.
TEST(DbProfileFolder, AFolderExchangedBeforeTheWriteIsNeverWrittenInto) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to make";
  TempDir tmp;
  s_strHeld = tmp.path() + "/profiles";
  s_strDecoy = tmp.path() + "/decoy";
  DbProfileFolder held;
  ASSERT_TRUE(held.Hold(s_strHeld.c_str(), DB_PROFILEHOLD_USER));
  MakeFolder(s_strDecoy, 0777, kOther);
  DbProfileFolderSetBeforeWrite(ExchangeAtTheSeam);
  const std::string strFile = s_strHeld + "/20260101000000000.profile";
  EXPECT_EQ(DB_STS_SUCCESS, DbProfileReplaceFile(strFile.c_str(), "<profile/>", 10));
  DbProfileFolderSetBeforeWrite(nullptr);
  // The other user's folder, now at the held name, got nothing.
  EXPECT_TRUE(fs::is_empty(s_strHeld));
  EXPECT_EQ(testsupport::ReadFile(s_strDecoy + "/20260101000000000.profile"), "<profile/>");
  struct stat st;
  ASSERT_EQ(0, stat((s_strDecoy + "/20260101000000000.profile").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(held.StillNamed());
}

// Nothing is written outside a held folder.
TEST(DbProfileFolder, AFileOutsideAHeldFolderIsNotWritten) {
  TempDir tmp;
  const std::string strFile = tmp.path() + "/x.profile";
  EXPECT_EQ(DB_STS_FAIL, DbProfileReplaceFile(strFile.c_str(), "x", 1));
  EXPECT_FALSE(fs::exists(strFile));
}

}  // namespace
