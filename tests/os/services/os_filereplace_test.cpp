// Tests of OsFileWriteReplace: the file is replaced whole or left as it was,
// and no temporary file stays behind. A full disk is a file-size limit in a
// forked child (SIGXFSZ ignored, so the write fails with EFBIG).
#include "os_filereplace.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os_oschild.h"
#include "os_osenv.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

std::vector<std::string> Names(const std::string& a_dir) {
  std::vector<std::string> v;
  DIR* d = opendir(a_dir.c_str());
  if (!d) return v;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") v.push_back(n);
  }
  closedir(d);
  return v;
}

mode_t ModeOf(const std::string& a_path) {
  struct stat st;
  return stat(a_path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (mode_t)-1;
}

// Runs the replace in a child whose files may grow to a_limit bytes only.
int ReplaceUnderLimit(const std::string& a_path, const std::string& a_text, rlim_t a_limit) {
  OsChild child([&](OsChild&) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {a_limit, a_limit};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
    return (int)OsFileWriteReplace(a_path.c_str(), a_text.data(), a_text.size());
  });
  return child.Wait();
}

TEST(OsFileWriteReplace, WritesNewAndReplacesOldKeepingItsMode) {
  TempDir tmp;
  std::string path = tmp / "a.profile";
  ASSERT_EQ(OS_STS_SUCCESS, OsFileWriteReplace(path.c_str(), "first", 5));
  EXPECT_EQ("first", ReadFile(path));
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
  ASSERT_EQ(OS_STS_SUCCESS, OsFileWriteReplace(path.c_str(), "second, longer", 14));
  EXPECT_EQ("second, longer", ReadFile(path));
  EXPECT_EQ(0640u, ModeOf(path));
  ASSERT_EQ(OS_STS_SUCCESS, OsFileWriteReplace(path.c_str(), nullptr, 0));
  EXPECT_EQ("", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>{"a.profile"}, Names(tmp.path()));
}

// A link at the name is replaced by a fresh file of the default mode: its
// target is neither written nor its mode taken.
TEST(OsFileWriteReplace, ALinkAtTheNameIsReplacedNotFollowed) {
  TempDir tmp;
  const std::string strTarget = tmp / "target", strPath = tmp / "pcid.txt";
  WriteFile(strTarget, "theirs");
  ASSERT_EQ(0, chmod(strTarget.c_str(), 0777));
  ASSERT_EQ(0, symlink(strTarget.c_str(), strPath.c_str()));
  const mode_t modeMask = umask(022);
  ASSERT_EQ(OS_STS_SUCCESS, OsFileWriteReplace(strPath.c_str(), "mine", 4));
  umask(modeMask);
  struct stat st;
  ASSERT_EQ(0, lstat(strPath.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0644u, ModeOf(strPath));
  EXPECT_EQ("mine", ReadFile(strPath));
  EXPECT_EQ("theirs", ReadFile(strTarget));
  EXPECT_EQ(0777u, ModeOf(strTarget));
}

// Runs the shell line a_strLine as uid 65534 with a_strPath as its $0 and
// a creation mask of 0; its exit status.
int AsOtherUser(const std::string& a_strLine, const std::string& a_strPath) {
  OsChild child({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                 "umask 0 && " + a_strLine, a_strPath});
  child.CloseInput();
  child.ReadAll();
  return child.Wait();
}

// Another user's file at the name, open to all, in a folder every user may
// write in (a device data file, metrics.txt): the replacement is the
// writer's own file with the writer's mode, which the planter can neither
// write nor see change its mode.
TEST(OsFileWriteReplace, APlantedFileLendsNoModeToTheReplacement) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant the file as uid 65534";
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 01777));
  const std::string strPath = tmp / "metrics.txt";
  ASSERT_EQ(0, AsOtherUser("printf planted > \"$0\"", strPath));
  struct stat st;
  ASSERT_EQ(0, lstat(strPath.c_str(), &st));
  ASSERT_EQ(65534u, st.st_uid);
  ASSERT_EQ(0666u, st.st_mode & 07777);
  const mode_t modeMask = umask(022);
  const EOSSTS eossts = OsFileWriteReplace(strPath.c_str(), "mine", 4);
  umask(modeMask);
  ASSERT_EQ(OS_STS_SUCCESS, eossts);
  ASSERT_EQ(0, lstat(strPath.c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0644u, st.st_mode & 07777) << "the writer's own mode, not the planted file's";
  EXPECT_NE(0, AsOtherUser("printf theirs >> \"$0\"", strPath));
  EXPECT_EQ("mine", ReadFile(strPath));
  // The writer's own file keeps the mode its owner gave it.
  ASSERT_EQ(0, chmod(strPath.c_str(), 0600));
  ASSERT_EQ(OS_STS_SUCCESS, OsFileWriteReplace(strPath.c_str(), "again", 5));
  EXPECT_EQ(0600u, ModeOf(strPath));
  EXPECT_EQ(std::vector<std::string>{"metrics.txt"}, Names(tmp.path()));
}

TEST(OsFileWriteReplace, BadArgumentsTouchNothing) {
  TempDir tmp;
  std::string path = tmp / "a";
  EXPECT_EQ(OS_STS_BADARG, OsFileWriteReplace(nullptr, "x", 1));
  EXPECT_EQ(OS_STS_BADARG, OsFileWriteReplace("", "x", 1));
  EXPECT_EQ(OS_STS_BADARG, OsFileWriteReplace(path.c_str(), nullptr, 1));
  EXPECT_TRUE(Names(tmp.path()).empty());
}

TEST(OsFileWriteReplace, FailuresLeaveTheOldFileByteForByteAndNoTemporary) {
  TempDir tmp;
  const std::string old = "old profile\n";
  const std::string big(64 * 1024, 'n');
  ASSERT_EQ(0, mkdir((tmp / "ro").c_str(), 0755));
  WriteFile(tmp / "ro/x.profile", old);
  ASSERT_EQ(0, chmod((tmp / "ro").c_str(), 0555));
  const bool blReadOnlyHolds = access((tmp / "ro").c_str(), W_OK) != 0;  // not for a privileged user
  struct Case {
    const char* name;
    std::string path;
    rlim_t limit;  // 0: no limit
    bool blOldThere;
  } cases[] = {
      {"full disk", tmp / "full.profile", 4096, true},
      {"limit at the old size", tmp / "same.profile", (rlim_t)old.size(), true},
      {"folder not writable", tmp / "ro/x.profile", 0, true},
      {"folder missing", tmp / "none/x.profile", 0, false},
  };
  for (const Case& c : cases) {
    if (c.path == tmp / "ro/x.profile" && !blReadOnlyHolds) continue;
    if (c.blOldThere && c.limit) WriteFile(c.path, old);
    int sts = c.limit ? ReplaceUnderLimit(c.path, big, c.limit)
                      : (int)OsFileWriteReplace(c.path.c_str(), big.data(), big.size());
    EXPECT_EQ(OS_STS_FAIL, sts) << c.name;
    if (c.blOldThere) {
      EXPECT_EQ(old, ReadFile(c.path)) << c.name;
    }
  }
  chmod((tmp / "ro").c_str(), 0755);
  std::vector<std::string> expected = {"full.profile", "ro", "same.profile"};
  std::vector<std::string> left = Names(tmp.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(expected, left);
  EXPECT_EQ(std::vector<std::string>{"x.profile"}, Names(tmp / "ro"));
}

TEST(OsFileWriteReplace, UnderTheLimitTheChildReplaces) {
  TempDir tmp;
  std::string path = tmp / "ok.profile";
  WriteFile(path, "old");
  EXPECT_EQ(OS_STS_SUCCESS, ReplaceUnderLimit(path, "new text", 4096));
  EXPECT_EQ("new text", ReadFile(path));
}

}  // namespace

TEST(OsFileCopyReplace, CopiesWholeOrLeavesTheOldFile) {
  TempDir tmp;
  const std::string src = tmp / "src.wav", dst = tmp / "dst.wav";
  WriteFile(src, "new bytes");
  WriteFile(dst, "old");
  EXPECT_EQ(OS_STS_FAIL, OsFileCopyReplace((tmp / "missing").c_str(), dst.c_str()));
  EXPECT_EQ("old", ReadFile(dst));
  EXPECT_EQ(OS_STS_BADARG, OsFileCopyReplace(src.c_str(), ""));
  ASSERT_EQ(OS_STS_SUCCESS, OsFileCopyReplace(src.c_str(), dst.c_str()));
  EXPECT_EQ("new bytes", ReadFile(dst));
  // Onto itself: the file stays whole.
  ASSERT_EQ(OS_STS_SUCCESS, OsFileCopyReplace(src.c_str(), src.c_str()));
  EXPECT_EQ("new bytes", ReadFile(src));
  std::vector<std::string> names = Names(tmp.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"dst.wav", "src.wav"}), names);
}

// Written in pieces: nothing shows at the path until the commit; a
// replacement given up (no commit) leaves the old file and no temporary.
TEST(COsFileReplace, PiecesShowOnlyAfterTheCommit) {
  TempDir dir;
  const std::string path = dir.path() + "/f.xml";
  WriteFile(path, "old");
  {
    COsFileReplace osfilereplace(path.c_str());
    ASSERT_TRUE(osfilereplace.Ok());
    EXPECT_TRUE(osfilereplace.Write("<a>", 3));
    EXPECT_EQ(ReadFile(path), "old");
  }
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f.xml"});
  COsFileReplace osfilereplace(path.c_str());
  EXPECT_TRUE(osfilereplace.Write("<a>", 3) && osfilereplace.Write("</a>", 4));
  EXPECT_EQ(osfilereplace.Commit(), OS_STS_SUCCESS);
  EXPECT_EQ(ReadFile(path), "<a></a>");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f.xml"});
  EXPECT_EQ(osfilereplace.Commit(), OS_STS_FAIL) << "one commit";
}
