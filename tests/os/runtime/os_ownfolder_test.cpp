// A user's own folder below a folder every user writes in: made owner-only,
// found again, and never another user's folder, a link or a file at its
// name; another user who takes the name first (uid 65534) only moves it to
// a name with random bits, which every process of the user then finds.
#include "os_ownfolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os_osenv.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

struct stat Lstat(const std::string& a_strPath) {
  struct stat st = {};
  lstat(a_strPath.c_str(), &st);
  return st;
}

TEST(OsOwnFolder, MadeOwnerOnlyAndFoundAgain) {
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 01777));
  char sz[512];
  ASSERT_TRUE(OsOwnFolderBelow(tmp.path().c_str(), "sync", sz, sizeof(sz)));
  const std::string strOwn = tmp / ("sync." + std::to_string(geteuid()));
  EXPECT_EQ(strOwn, sz);
  EXPECT_TRUE(S_ISDIR(Lstat(strOwn).st_mode));
  EXPECT_EQ(0700u, Lstat(strOwn).st_mode & 07777);
  EXPECT_TRUE(OsIsOwnFolder(sz));
  ASSERT_TRUE(OsOwnFolderBelow(tmp.path().c_str(), "sync", sz, sizeof(sz)));
  EXPECT_EQ(strOwn, sz);
  // Too small a buffer, a missing shared folder: nothing.
  char szShort[8];
  EXPECT_FALSE(OsOwnFolderBelow(tmp.path().c_str(), "sync", szShort, sizeof(szShort)));
  EXPECT_FALSE(OsOwnFolderBelow((tmp / "missing").c_str(), "sync", sz, sizeof(sz)));
  // The exclusive make: a name that is there (a link too) is not followed.
  EXPECT_EQ(0, OsMakeOwnerOnlyFolder((tmp / "fresh").c_str()));
  EXPECT_EQ(EEXIST, OsMakeOwnerOnlyFolder((tmp / "fresh").c_str()));
  ASSERT_EQ(0, symlink(strOwn.c_str(), (tmp / "link").c_str()));
  EXPECT_EQ(EEXIST, OsMakeOwnerOnlyFolder((tmp / "link").c_str()));
  EXPECT_FALSE(OsIsOwnFolder((tmp / "link").c_str())) << "a link is not the folder";
}

// Whatever holds the name that is not an owner-only real folder of this
// user (a link to one, a file, a folder open to others) is passed over.
TEST(OsOwnFolder, ALinkFileOrOpenFolderAtTheNameIsPassedOver) {
  const std::string strName = "sync." + std::to_string(geteuid());
  for (const char* szWhat : {"link", "file", "open folder"}) {
    SCOPED_TRACE(szWhat);
    testsupport::TempDir tmp;
    const std::string strAt = tmp / strName, strElsewhere = tmp / "elsewhere";
    ASSERT_EQ(0, mkdir(strElsewhere.c_str(), 0700));
    if (std::string(szWhat) == "link") {
      ASSERT_EQ(0, symlink(strElsewhere.c_str(), strAt.c_str()));
    } else if (std::string(szWhat) == "file") {
      testsupport::WriteFile(strAt, "");
    } else {
      ASSERT_EQ(0, mkdir(strAt.c_str(), 0700));
      ASSERT_EQ(0, chmod(strAt.c_str(), 0777));
    }
    char sz[512];
    ASSERT_TRUE(OsOwnFolderBelow(tmp.path().c_str(), "sync", sz, sizeof(sz)));
    const std::string strGot = sz;
    EXPECT_EQ(strGot.rfind(strAt + ".", 0), 0u) << strGot;
    EXPECT_EQ(strGot.size(), strAt.size() + 17) << "16 random hex digits: " << strGot;
    EXPECT_EQ(0700u, Lstat(strGot).st_mode & 07777);
    ASSERT_TRUE(OsOwnFolderBelow(tmp.path().c_str(), "sync", sz, sizeof(sz)));
    EXPECT_EQ(strGot, sz) << "found again";
  }
}

// Another user makes the folder of this user's name first, open to all:
// it is never used, and his folder stays his.
TEST(OsOwnFolder, AnotherUsersFolderAtTheNameIsNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make the folder as uid 65534";
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 01777));
  const std::string strAt = tmp / "sync.0";
  std::string strOut;
  ASSERT_EQ(0, testsupport::RunArgv({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh",
                                     "-c", "umask 0 && mkdir \"$0\"", strAt},
                                    &strOut))
      << strOut;
  ASSERT_EQ(65534u, Lstat(strAt).st_uid);
  char sz[512];
  ASSERT_TRUE(OsOwnFolderBelow(tmp.path().c_str(), "sync", sz, sizeof(sz)));
  const std::string strGot = sz;
  EXPECT_NE(strGot, strAt);
  EXPECT_EQ(0u, Lstat(strGot).st_uid);
  EXPECT_EQ(0700u, Lstat(strGot).st_mode & 07777);
  EXPECT_EQ(65534u, Lstat(strAt).st_uid);
  EXPECT_EQ(0777u, Lstat(strAt).st_mode & 07777);
}

}  // namespace
