// The held log folder: made new and owner-only, paths below it reached
// through its descriptor whatever happens to its name, and removed at the
// end only when empty and still at its name.
#include "os_logfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testsupport.h"

namespace {

class OsLogFolder : public ::testing::Test {
 protected:
  void TearDown() override { OsLogFolderRelease(false); }
  std::string Top() const { return m_tmp.path(); }
  testsupport::TempDir m_tmp;
};

std::string Reach(const std::string& a_str) {
  char sz[4096];
  EXPECT_TRUE(OsLogFolderReach(a_str.c_str(), sz, sizeof(sz)));
  return sz;
}

TEST_F(OsLogFolder, MadeOwnerOnlyAndHeldPathsBelowItGoThroughTheDescriptor) {
  const mode_t old = umask(0);
  ASSERT_EQ(OsLogFolderMake(Top().c_str(), "log.1"), 0);
  umask(old);
  const std::string strLog = Top() + "/log.1";
  struct stat st;
  ASSERT_EQ(0, lstat(strLog.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  const int iFd = OsLogFolderFd();
  ASSERT_GE(iFd, 0);
  char szName[4096];
  ASSERT_TRUE(OsLogFolderName(szName, sizeof(szName)));
  EXPECT_EQ(szName, strLog);
  const std::string strFd = "/proc/self/fd/" + std::to_string(iFd);
  const struct {
    std::string strPath;
    std::string strReached;
  } cases[] = {
      {strLog, strFd + "/."},
      {strLog + "/", strFd + "/."},
      {strLog + "/images/app1.tif", strFd + "/images/app1.tif"},
      {strLog + "x/metrics.txt", strLog + "x/metrics.txt"},  // a sibling whose name begins alike
      {Top() + "/other", Top() + "/other"},
      {"relative/log.1", "relative/log.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Reach(c.strPath), c.strReached) << c.strPath;
  EXPECT_TRUE(OsLogFolderIsOwn(strLog.c_str()));

  // Its name moves away and another folder, open to all, takes it: paths by
  // the old name still reach the held folder, and the newcomer is not own.
  ASSERT_EQ(0, rename(strLog.c_str(), (Top() + "/moved").c_str()));
  ASSERT_EQ(0, mkdir(strLog.c_str(), 0777));
  ASSERT_EQ(0, chmod(strLog.c_str(), 0777));
  testsupport::WriteFile(Reach(strLog + "/metrics.txt"), "mine");
  EXPECT_EQ(testsupport::ReadFile(Top() + "/moved/metrics.txt"), "mine");
  EXPECT_FALSE(std::filesystem::exists(strLog + "/metrics.txt"));
  EXPECT_TRUE(OsLogFolderIsOwn(strLog.c_str())) << "the held folder is judged, not the name";

  // At the end the newcomer at the name is not removed (it is not the held
  // folder), nor the held one (it is not empty).
  OsLogFolderRelease(true);
  EXPECT_LT(OsLogFolderFd(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(strLog));
  EXPECT_TRUE(std::filesystem::is_directory(Top() + "/moved"));
  EXPECT_EQ(Reach(strLog + "/x"), strLog + "/x") << "nothing held any more";
}

TEST_F(OsLogFolder, ATakenNameIsNeverFollowedAndTheStampCountsUp) {
  ASSERT_EQ(0, symlink(Top().c_str(), (Top() + "/log.20260101000000000000").c_str()));
  EXPECT_EQ(OsLogFolderMake(Top().c_str(), "log.20260101000000000000"), EEXIST);
  EXPECT_LT(OsLogFolderFd(), 0);
  char szOut[4096];
  ASSERT_TRUE(OsLogFolderClaim(Top().c_str(), "20260101000000000000", szOut, sizeof(szOut)));
  EXPECT_EQ(std::string(szOut), Top() + "/log.20260101000000000001");
  struct stat st;
  ASSERT_EQ(0, lstat(szOut, &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // An empty held folder at its name goes at the end.
  OsLogFolderRelease(true);
  EXPECT_FALSE(std::filesystem::exists(szOut));
}

}  // namespace
