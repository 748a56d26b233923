// The held log folder: made new and owner-only (OsFsMakeLogDir), paths
// below it reached through its descriptor whatever happens to its name,
// and removed at the end only when empty and still at its name; made in
// the user's own place where the folder it belongs in fails the chain of
// trust for him.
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

// Writes a_strText as the file a_strPath, its folder held as the log
// folder's paths are (through the held descriptor below it).
void WriteBelow(const std::string& a_strPath, const std::string& a_strText) {
  OsFsCallerDir dir;
  ASSERT_EQ(OsLogFolderOpenFileDir(a_strPath.c_str(), &dir), 0) << a_strPath;
  EXPECT_EQ(OsFsReplaceAt(dir.iDir, dir.szName, a_strText.data(), a_strText.size()), 0);
  close(dir.iDir);
}

// True when a_strPath is held as the log folder's paths are and is this
// user's own owner-only folder.
bool IsOwn(const std::string& a_strPath) {
  const int iDir = OsLogFolderOpenDir(a_strPath.c_str(), OS_FSDIR_OWN, 0);
  if (iDir >= 0) close(iDir);
  return iDir >= 0;
}

// Makes the log folder "log." + a_szStamp in a_strParent and holds it:
// its path, or "" when it was not made.
std::string MakeLog(const std::string& a_strParent, const char* a_szStamp, int* a_piRc = nullptr) {
  char sz[4096];
  const int iFd = OsFsMakeLogDir(a_strParent.c_str(), a_szStamp, sz, sizeof(sz));
  if (a_piRc) *a_piRc = iFd < 0 ? iFd : 0;
  if (iFd < 0) return "";
  OsLogFolderHold(iFd, sz, a_strParent.c_str());
  return sz;
}

TEST_F(OsLogFolder, MadeOwnerOnlyAndHeldPathsBelowItGoThroughTheDescriptor) {
  const mode_t old = umask(0);
  const std::string strLog = Top() + "/log.1000";
  ASSERT_EQ(MakeLog(Top(), "1000"), strLog);
  umask(old);
  struct stat st;
  ASSERT_EQ(0, lstat(strLog.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  const int iFd = OsLogFolderFd();
  ASSERT_GE(iFd, 0);
  char szName[4096];
  ASSERT_TRUE(OsLogFolderName(szName, sizeof(szName)));
  EXPECT_EQ(szName, strLog);
  // The places below the held folder, as a rest for the seam's log base.
  const struct {
    std::string strPath;
    bool blBelow;
    std::string strRest;
  } below[] = {
      {strLog, true, ""},
      {strLog + "/", true, ""},
      {strLog + "/images/app1.tif", true, "images/app1.tif"},
      {strLog + "x/metrics.txt", false, ""},  // a sibling whose name begins alike
      {Top() + "/other", false, ""},
      {"relative/log.1000", false, ""},
  };
  for (const auto& c : below) {
    char szRest[4096];
    EXPECT_EQ(OsLogFolderBelow(c.strPath.c_str(), szRest, sizeof(szRest)), c.blBelow) << c.strPath;
    EXPECT_EQ(std::string(szRest), c.strRest) << c.strPath;
  }
  EXPECT_TRUE(IsOwn(strLog));

  // Its name moves away and another folder, open to all, takes it: paths by
  // the old name still reach the held folder, and the newcomer is not used.
  ASSERT_EQ(0, rename(strLog.c_str(), (Top() + "/moved").c_str()));
  ASSERT_EQ(0, mkdir(strLog.c_str(), 0777));
  ASSERT_EQ(0, chmod(strLog.c_str(), 0777));
  WriteBelow(strLog + "/metrics.txt", "mine");
  EXPECT_EQ(testsupport::ReadFile(Top() + "/moved/metrics.txt"), "mine");
  EXPECT_FALSE(std::filesystem::exists(strLog + "/metrics.txt"));
  EXPECT_TRUE(IsOwn(strLog)) << "the held folder is judged, not the name";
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
  char szRest[4096];
  EXPECT_FALSE(OsLogFolderBelow((strLog + "/x").c_str(), szRest, sizeof(szRest))) << "nothing held any more";
}

TEST_F(OsLogFolder, ATakenNameIsNeverFollowedAndTheStampCountsUp) {
  ASSERT_EQ(0, symlink(Top().c_str(), (Top() + "/log.20260101000000000000").c_str()));
  const std::string strLog = MakeLog(Top(), "20260101000000000000");
  EXPECT_EQ(strLog, Top() + "/log.20260101000000000001");
  struct stat st;
  ASSERT_EQ(0, lstat(strLog.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(0, lstat((Top() + "/log.20260101000000000000").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";
  // An empty held folder at its name goes at the end.
  OsLogFolderRelease(true);
  EXPECT_FALSE(std::filesystem::exists(strLog));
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
    const std::string strExpected = strHome + "/.scannerlogs" + strCaller + "/log.20260101000000000000";
    EXPECT_EQ(MakeLog(strCaller, "20260101000000000000"), strExpected);
    char szName[4096];
    ASSERT_TRUE(OsLogFolderName(szName, sizeof(szName)));
    EXPECT_EQ(std::string(szName), strExpected);
    struct stat st;
    ASSERT_EQ(0, lstat(strExpected.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_TRUE(std::filesystem::is_empty(strCaller)) << "nothing in the failing chain";
    EXPECT_STREQ(OsFsRefusedFolder(), strFailing.c_str()) << "the refusal names the failing folder";
    // The seam logs nothing: the line is said once the caller asks.
    EXPECT_FALSE(logcapture.Has("shared folder passed over"));
    OsLogFolderLogPassedOver();
    EXPECT_TRUE(logcapture.Has("shared folder passed over for a place of our own below the home"));
    EXPECT_TRUE(logcapture.Has(strCaller + ">")) << logcapture.Text();
    // Paths below the name reach the held folder.
    WriteBelow(strExpected + "/metrics.txt", "mine");
    EXPECT_EQ(testsupport::ReadFile(strExpected + "/metrics.txt"), "mine");
    // The next log folder of the same stamp counts up in the home place.
    EXPECT_EQ(MakeLog(strCaller, "20260101000000000000"),
              strHome + "/.scannerlogs" + strCaller + "/log.20260101000000000001");
    EXPECT_TRUE(std::filesystem::is_empty(strCaller));
    OsLogFolderRelease(false);
  }
}

// A missing caller folder is not made, nor a home place for it.
TEST_F(OsLogFolder, AMissingFolderIsNotMade) {
  testsupport::ScopedEnv home("HOME", (Top() + "/home").c_str());
  int iRc = 0;
  EXPECT_EQ(MakeLog(Top() + "/missing", "1000", &iRc), "");
  EXPECT_EQ(iRc, -ENOENT);
  EXPECT_LT(OsLogFolderFd(), 0);
  EXPECT_FALSE(std::filesystem::exists(Top() + "/home"));
}

}  // namespace
