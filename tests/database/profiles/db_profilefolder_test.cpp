// Tests of the profile folders: which files a held folder lists and reads,
// and a save whose folder is exchanged between its check and its write.
// Cases with another user's folders and files need root (uid 65534 owns them).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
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

// Where the user's folder for "<parent>/profiles" is held: the plain name
// when it is his and only he can write it (made owner-only when missing; one
// others may read only while it holds nothing of another user's), his
// ".user.<uid>/profiles" beside it when something else holds the name (one
// of his left open to others is never taken back), his home place when the
// chain to the parent fails; nothing when the parent is missing.
TEST(DbProfileFolder, TheUsersFolderIsHisOwnOrAPlaceOfHisBesideItOrInHisHome) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's folders need root to make";
  struct Case {
    const char* szName;
    uid_t uidParent;
    int iProfiles;  // -1 none, else the mode of a "profiles" folder there
    uid_t uidProfiles;
    uid_t uidEntry;  // the owner of a profile file in it
    const char* szHeldBelow;  // below the parent, or "home"; null: none
  } const acase[] = {
      {"missing, made", 0, -1, 0, 0, "/profiles"},
      {"his own", 0, 0700, 0, 0, "/profiles"},
      {"another user's", 0, 0700, kOther, 0, "/.user.0/profiles"},
      {"his, readable by others", 0, 0755, 0, 0, "/profiles"},
      {"his, readable by others, holding another user's file", 0, 0755, 0, kOther, "/.user.0/profiles"},
      {"his, left open to others", 0, 01777, 0, 0, "/.user.0/profiles"},
      {"a chain another user owns", kOther, -1, 0, 0, "home"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    TempDir tmp;
    const std::string strHome = tmp / "home";
    MakeFolder(strHome, 0700, 0);
    testsupport::ScopedEnv home("HOME", strHome.c_str());
    const std::string strParent = tmp / "model";
    MakeFolder(strParent, 0755, c.uidParent);
    if (c.iProfiles >= 0) {
      MakeFolder(strParent + "/profiles", (mode_t)c.iProfiles, c.uidProfiles);
      testsupport::WriteFile(strParent + "/profiles/a.profile", "<profile/>");
      ASSERT_EQ(0, chown((strParent + "/profiles/a.profile").c_str(), c.uidEntry, c.uidEntry));
    }
    DbProfileFolder held;
    ASSERT_TRUE(held.Hold((strParent + "/profiles").c_str(), DB_PROFILEHOLD_USER));
    const std::string strHeld = held.Path();
    if (!strcmp(c.szHeldBelow, "home")) {
      EXPECT_EQ(strHeld.rfind(strHome + "/", 0), 0u) << strHeld;
      EXPECT_TRUE(fs::is_empty(strParent)) << "nothing made in the failing chain";
    } else {
      EXPECT_EQ(strHeld, strParent + c.szHeldBelow);
    }
    struct stat st;
    ASSERT_EQ(0, lstat(strHeld.c_str(), &st));
    EXPECT_EQ(st.st_uid, 0u);
    // A readable folder of his is taken as it is; every folder made is owner-only.
    EXPECT_EQ(st.st_mode & 07777, strHeld == strParent + "/profiles" && c.iProfiles == 0755 ? 0755u : 0700u);
    if (c.iProfiles >= 0 && c.uidProfiles == 0 && c.iProfiles != 0700) {
      ASSERT_EQ(0, lstat((strParent + "/profiles").c_str(), &st));
      EXPECT_EQ(st.st_mode & 07777, (mode_t)c.iProfiles) << "never narrowed";
    }
  }
  TempDir tmp;
  DbProfileFolder held;
  EXPECT_FALSE(held.Hold((tmp / "missing/profiles").c_str(), DB_PROFILEHOLD_USER));
  EXPECT_FALSE(fs::exists(tmp / "missing"));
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
  EXPECT_FALSE(held.StillNamed());
}

// A subfolder of the user's left open to every user by an older version
// (01777) is narrowed and written into only below a folder held as his own;
// below a shared folder (root's, others read it too) it is never narrowed,
// and nothing is written into it.
TEST(DbProfileFolder, AnOpenSubfolderIsNarrowedOnlyBelowTheUsersOwnFolder) {
  const struct {
    EDbProfileHold ehold;
    bool blWritten;
    mode_t modeAfter;
  } acase[] = {{DB_PROFILEHOLD_USER, true, 0700}, {DB_PROFILEHOLD_NAMED, true, 0700},
               {DB_PROFILEHOLD_SHARED, false, 01777}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.ehold);
    TempDir tmp;
    const std::string strFolder = tmp.path() + "/profiles";
    MakeFolder(strFolder, 0700, geteuid());
    MakeFolder(strFolder + "/graphics", 01777, geteuid());
    DbProfileFolder held;
    ASSERT_TRUE(held.Hold(strFolder.c_str(), c.ehold));
    const std::string strFile = strFolder + "/graphics/picture.png";
    EXPECT_EQ(c.blWritten ? DB_STS_SUCCESS : DB_STS_FAIL, DbProfileReplaceFile(strFile.c_str(), "png", 3));
    EXPECT_EQ(testsupport::ReadFile(strFile), c.blWritten ? "png" : "");
    struct stat st;
    ASSERT_EQ(0, lstat((strFolder + "/graphics").c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
  }
}

// A subfolder is the user's own: made owner-only when missing; below a
// shared folder, one of his left wider, a link or a file at its name is
// refused and left as it was; below his own folder, one left wider is
// narrowed and kept while everything in it is his (a link counting as
// itself), and given its mode back and passed over once another user's
// entry is in it.
TEST(DbProfileFolder, ASubfolderIsOnlyTheUsersOwn) {
  TempDir tmp;
  const int iHeld = open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(iHeld, 0);
  const std::string strMade = tmp.path() + "/sounds";
  const int iMade = DbProfileSubfolderAt(iHeld, false, "sounds", true, strMade.c_str());
  ASSERT_GE(iMade, 0);
  close(iMade);
  struct stat st;
  ASSERT_EQ(0, lstat(strMade.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  MakeFolder(tmp.path() + "/wide", 0755, geteuid());
  testsupport::WriteFile(tmp.path() + "/file", "");
  ASSERT_EQ(0, symlink(strMade.c_str(), (tmp.path() + "/link").c_str()));
  for (const char* sz : {"wide", "link", "file"}) {
    errno = 0;
    EXPECT_EQ(DbProfileSubfolderAt(iHeld, false, sz, true, sz), -1) << sz;
    EXPECT_EQ(errno, EACCES) << sz;
  }
  ASSERT_EQ(0, lstat((tmp.path() + "/wide").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "never narrowed below a shared folder";
  EXPECT_EQ(DbProfileSubfolderAt(iHeld, false, "missing", false, "missing"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(fs::exists(tmp.path() + "/missing"));
  // Below his own folder.
  const std::string strOpen = tmp.path() + "/graphics";
  MakeFolder(strOpen, 01777, geteuid());
  testsupport::WriteFile(strOpen + "/mine", "");
  ASSERT_EQ(0, symlink("/etc/passwd", (strOpen + "/link").c_str()));
  const int iOpen = DbProfileSubfolderAt(iHeld, true, "graphics", false, strOpen.c_str());
  EXPECT_GE(iOpen, 0) << "everything in it his";
  if (iOpen >= 0) close(iOpen);
  ASSERT_EQ(0, lstat(strOpen.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  if (geteuid() == 0) {
    ASSERT_EQ(0, chmod(strOpen.c_str(), 01777));
    ASSERT_EQ(0, lchown((strOpen + "/link").c_str(), kOther, kOther));
    errno = 0;
    EXPECT_EQ(DbProfileSubfolderAt(iHeld, true, "graphics", false, strOpen.c_str()), -1) << "another user's link";
    EXPECT_EQ(errno, EACCES);
    ASSERT_EQ(0, lstat(strOpen.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 01777u) << "its mode given back";
  }
  close(iHeld);
}

// Nothing is written outside a held folder.
TEST(DbProfileFolder, AFileOutsideAHeldFolderIsNotWritten) {
  TempDir tmp;
  const std::string strFile = tmp.path() + "/x.profile";
  EXPECT_EQ(DB_STS_FAIL, DbProfileReplaceFile(strFile.c_str(), "x", 1));
  EXPECT_FALSE(fs::exists(strFile));
}

}  // namespace
