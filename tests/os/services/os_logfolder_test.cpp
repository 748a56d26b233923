// The held log folder: made new and owner-only, paths below it reached
// through its descriptor whatever happens to its name, and removed at the
// end only when empty and still at its name; made in the user's home place
// where the folder it belongs in fails the chain of trust for him.
#include "os_logfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "os_oslogcapture.h"
#include "os_osenv.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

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
  // The same places as a rest below the held folder, for the seam's log base.
  const struct {
    std::string strPath;
    bool blBelow;
    std::string strRest;
  } below[] = {
      {strLog, true, ""},
      {strLog + "/", true, ""},
      {strLog + "/images/app1.tif", true, "images/app1.tif"},
      {strLog + "x/metrics.txt", false, ""},
      {Top() + "/other", false, ""},
  };
  for (const auto& c : below) {
    char szRest[4096];
    EXPECT_EQ(OsLogFolderBelow(c.strPath.c_str(), szRest, sizeof(szRest)), c.blBelow) << c.strPath;
    EXPECT_EQ(std::string(szRest), c.strRest) << c.strPath;
  }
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
  // A file's folder by the old name is the held folder too; elsewhere the
  // path's own folder.
  OsFsCallerDir dir;
  ASSERT_EQ(OsLogFolderOpenFileDir((strLog + "/metrics.txt").c_str(), &dir), 0);
  EXPECT_STREQ(dir.szName, "metrics.txt");
  std::string strRead;
  EXPECT_EQ(OsFsReadAt(dir.iDir, dir.szName, 0, 16, &strRead), 4);
  EXPECT_EQ(strRead, "mine");
  close(dir.iDir);
  ASSERT_EQ(OsLogFolderOpenFileDir((Top() + "/moved/metrics.txt").c_str(), &dir), 0);
  EXPECT_EQ(OsFsReadAt(dir.iDir, dir.szName, 0, 16, &strRead), 4);
  close(dir.iDir);
  EXPECT_EQ(OsLogFolderOpenFileDir((strLog + "/").c_str(), &dir), -EINVAL) << "no file name";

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

// Where the caller folder's chain fails for this user (others may write a
// folder on it without the sticky bit, or another user owns one), his log
// folder is made in his home place for it (owner-only, held by that name,
// the stamp counting up there), one log line names the folder passed over,
// and nothing is made in the failing chain.
TEST_F(OsLogFolder, AFailingChainSendsTheLogFolderToTheHomePlace) {
  const struct {
    const char* szWhat;
    const char* szCaller;  // below the test's folder; its first folder is the one that fails
    mode_t mode;
    unsigned uUid;
  } cases[] = {{"others may write, not sticky", "open/c", 0777, 0},
               {"another user's folder", "his", 0755, 65534},
               {"another user's folder above", "his/c", 0755, 65534}};
  for (const auto& c : cases) {
    if (c.uUid && geteuid() != 0) {
      std::cout << "skipped (" << c.szWhat << "): needs root to make another user's folder\n";
      continue;
    }
    SCOPED_TRACE(c.szWhat);
    testsupport::TempDir tmp;
    OsLogCapture logcapture;
    const std::string strHome = tmp / "home";
    ASSERT_EQ(0, mkdir(strHome.c_str(), 0700));
    testsupport::ScopedEnv home("HOME", strHome.c_str());
    const std::string strCaller = tmp / c.szCaller;
    const std::string strFailing = tmp / std::string(c.szCaller).substr(0, std::string(c.szCaller).find('/'));
    std::filesystem::create_directories(strCaller);
    ASSERT_EQ(0, chmod(strFailing.c_str(), c.mode));
    if (c.uUid) {
      ASSERT_EQ(0, chown(strFailing.c_str(), c.uUid, c.uUid));
    }
    char szOut[4096];
    ASSERT_TRUE(OsLogFolderClaim(strCaller.c_str(), "20260101000000000000", szOut, sizeof(szOut)));
    const std::string strExpected = strHome + "/.scannerlogs" + strCaller + "/log.20260101000000000000";
    EXPECT_EQ(std::string(szOut), strExpected);
    char szName[4096];
    ASSERT_TRUE(OsLogFolderName(szName, sizeof(szName)));
    EXPECT_EQ(std::string(szName), strExpected);
    struct stat st;
    ASSERT_EQ(0, lstat(strExpected.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_TRUE(std::filesystem::is_empty(strCaller)) << "nothing in the failing chain";
    EXPECT_TRUE(logcapture.Has("shared folder passed over for a place of our own below the home"));
    EXPECT_TRUE(logcapture.Has(strCaller + ">")) << logcapture.Text();
    // Paths below the name reach the held folder.
    testsupport::WriteFile(Reach(strExpected + "/metrics.txt"), "mine");
    EXPECT_EQ(testsupport::ReadFile(strExpected + "/metrics.txt"), "mine");
    // The next claim of the same stamp counts up in the home place.
    ASSERT_TRUE(OsLogFolderClaim(strCaller.c_str(), "20260101000000000000", szOut, sizeof(szOut)));
    EXPECT_EQ(std::string(szOut), strHome + "/.scannerlogs" + strCaller + "/log.20260101000000000001");
    EXPECT_TRUE(std::filesystem::is_empty(strCaller));
    OsLogFolderRelease(false);
  }
}

// A missing caller folder is not made, nor a home place for it.
TEST_F(OsLogFolder, AMissingFolderIsNotMade) {
  testsupport::ScopedEnv home("HOME", (Top() + "/home").c_str());
  EXPECT_EQ(OsLogFolderMake((Top() + "/missing").c_str(), "log.1"), ENOENT);
  EXPECT_LT(OsLogFolderFd(), 0);
  EXPECT_FALSE(std::filesystem::exists(Top() + "/home"));
}

}  // namespace
