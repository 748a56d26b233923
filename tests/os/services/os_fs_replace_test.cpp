// Tests of the seam's one replace (OsFsReplaceAt, COsFsReplace, OsFsCopyAt):
// the file is replaced whole or left as it was, and no temporary file stays
// behind. A full disk is a file-size limit in a forked child (SIGXFSZ
// ignored, so the write fails with EFBIG).
#include "os_fs.h"

#include <dirent.h>
#include <errno.h>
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

// The folder of a test, held for the scope's life.
struct Held {
  int iFd;
  explicit Held(const std::string& a_strFolder) : iFd(OsFsOpenDir(OS_FSBASE_CALLER, a_strFolder.c_str(), 0, 0)) {}
  ~Held() {
    if (iFd >= 0) close(iFd);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// Replaces a_strName of the folder a_strFolder with a_strText: 0 or -errno.
int Replace(const std::string& a_strFolder, const std::string& a_strName, const std::string& a_strText) {
  Held dir(a_strFolder);
  if (dir.iFd < 0) return dir.iFd;
  return OsFsReplaceAt(dir.iFd, a_strName.c_str(), a_strText.data(), a_strText.size());
}

mode_t ModeOf(const std::string& a_path) {
  struct stat st;
  return stat(a_path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (mode_t)-1;
}

// Runs the replace in a child whose files may grow to a_limit bytes only:
// the child's exit status is the replace's errno (0 replaced).
int ReplaceUnderLimit(const std::string& a_folder, const std::string& a_name, const std::string& a_text,
                      rlim_t a_limit) {
  OsChild child([&](OsChild&) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {a_limit, a_limit};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
    return -Replace(a_folder, a_name, a_text);
  });
  return child.Wait();
}

TEST(OsFsReplaceAt, WritesNewAndReplacesOldKeepingItsMode) {
  TempDir tmp;
  std::string path = tmp / "a.profile";
  ASSERT_EQ(0, Replace(tmp.path(), "a.profile", "first"));
  EXPECT_EQ("first", ReadFile(path));
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
  ASSERT_EQ(0, Replace(tmp.path(), "a.profile", "second, longer"));
  EXPECT_EQ("second, longer", ReadFile(path));
  EXPECT_EQ(0640u, ModeOf(path));
  Held dir(tmp.path());
  ASSERT_EQ(0, OsFsReplaceAt(dir.iFd, "a.profile", nullptr, 0));
  EXPECT_EQ("", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>{"a.profile"}, Names(tmp.path()));
}

// A link at the name is replaced by a fresh file of the default mode: its
// target is neither written nor its mode taken.
TEST(OsFsReplaceAt, ALinkAtTheNameIsReplacedNotFollowed) {
  TempDir tmp;
  const std::string strTarget = tmp / "target", strPath = tmp / "pcid.txt";
  WriteFile(strTarget, "theirs");
  ASSERT_EQ(0, chmod(strTarget.c_str(), 0777));
  ASSERT_EQ(0, symlink(strTarget.c_str(), strPath.c_str()));
  const mode_t modeMask = umask(022);
  ASSERT_EQ(0, Replace(tmp.path(), "pcid.txt", "mine"));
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
TEST(OsFsReplaceAt, APlantedFileLendsNoModeToTheReplacement) {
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
  const int iRc = Replace(tmp.path(), "metrics.txt", "mine");
  umask(modeMask);
  ASSERT_EQ(0, iRc);
  ASSERT_EQ(0, lstat(strPath.c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0644u, st.st_mode & 07777) << "the writer's own mode, not the planted file's";
  EXPECT_NE(0, AsOtherUser("printf theirs >> \"$0\"", strPath));
  EXPECT_EQ("mine", ReadFile(strPath));
  // The writer's own file keeps the mode its owner gave it.
  ASSERT_EQ(0, chmod(strPath.c_str(), 0600));
  ASSERT_EQ(0, Replace(tmp.path(), "metrics.txt", "again"));
  EXPECT_EQ(0600u, ModeOf(strPath));
  EXPECT_EQ(std::vector<std::string>{"metrics.txt"}, Names(tmp.path()));
}

TEST(OsFsReplaceAt, BadArgumentsTouchNothing) {
  TempDir tmp;
  Held dir(tmp.path());
  ASSERT_GE(dir.iFd, 0);
  EXPECT_EQ(-EINVAL, OsFsReplaceAt(dir.iFd, nullptr, "x", 1));
  EXPECT_EQ(-EINVAL, OsFsReplaceAt(dir.iFd, "", "x", 1));
  EXPECT_EQ(-EINVAL, OsFsReplaceAt(dir.iFd, "sub/a", "x", 1));
  EXPECT_EQ(-EINVAL, OsFsReplaceAt(dir.iFd, "a", nullptr, 1));
  EXPECT_TRUE(Names(tmp.path()).empty());
}

TEST(OsFsReplaceAt, FailuresLeaveTheOldFileByteForByteAndNoTemporary) {
  TempDir tmp;
  const std::string old = "old profile\n";
  const std::string big(64 * 1024, 'n');
  ASSERT_EQ(0, mkdir((tmp / "ro").c_str(), 0755));
  WriteFile(tmp / "ro/x.profile", old);
  ASSERT_EQ(0, chmod((tmp / "ro").c_str(), 0555));
  const bool blReadOnlyHolds = access((tmp / "ro").c_str(), W_OK) != 0;  // not for a privileged user
  struct Case {
    const char* name;
    std::string folder;
    rlim_t limit;  // 0: no limit
    bool blOldThere;
    int iErr;  // the errno of the failure
  } cases[] = {
      {"full disk", tmp.path(), 4096, true, EFBIG},
      {"limit at the old size", tmp.path(), (rlim_t)old.size(), true, EFBIG},
      {"folder not writable", tmp / "ro", 0, true, EACCES},
      {"folder missing", tmp / "none", 0, false, ENOENT},
  };
  const char* aszName[] = {"full.profile", "same.profile", "x.profile", "x.profile"};
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    const Case& c = cases[i];
    const std::string path = c.folder + "/" + aszName[i];
    if (c.folder == tmp / "ro" && !blReadOnlyHolds) continue;
    if (c.blOldThere && c.limit) WriteFile(path, old);
    const int iErr = c.limit ? ReplaceUnderLimit(c.folder, aszName[i], big, c.limit) : -Replace(c.folder, aszName[i], big);
    EXPECT_EQ(c.iErr, iErr) << c.name;
    if (c.blOldThere) {
      EXPECT_EQ(old, ReadFile(path)) << c.name;
    }
  }
  chmod((tmp / "ro").c_str(), 0755);
  std::vector<std::string> expected = {"full.profile", "ro", "same.profile"};
  std::vector<std::string> left = Names(tmp.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(expected, left);
  EXPECT_EQ(std::vector<std::string>{"x.profile"}, Names(tmp / "ro"));
}

TEST(OsFsReplaceAt, UnderTheLimitTheChildReplaces) {
  TempDir tmp;
  std::string path = tmp / "ok.profile";
  WriteFile(path, "old");
  EXPECT_EQ(0, ReplaceUnderLimit(tmp.path(), "ok.profile", "new text", 4096));
  EXPECT_EQ("new text", ReadFile(path));
}

}  // namespace

TEST(OsFsCopyAt, CopiesWholeOrLeavesTheOldFile) {
  TempDir tmp;
  const std::string src = tmp / "src.wav", dst = tmp / "dst.wav";
  WriteFile(src, "new bytes");
  WriteFile(dst, "old");
  Held dir(tmp.path());
  ASSERT_GE(dir.iFd, 0);
  EXPECT_EQ(-ENOENT, OsFsCopyAt(dir.iFd, "missing", 0, dir.iFd, "dst.wav"));
  EXPECT_EQ("old", ReadFile(dst));
  EXPECT_EQ(-EINVAL, OsFsCopyAt(dir.iFd, "src.wav", 0, dir.iFd, ""));
  ASSERT_EQ(0, OsFsCopyAt(dir.iFd, "src.wav", 0, dir.iFd, "dst.wav"));
  EXPECT_EQ("new bytes", ReadFile(dst));
  // Onto itself: the file stays whole.
  ASSERT_EQ(0, OsFsCopyAt(dir.iFd, "src.wav", 0, dir.iFd, "src.wav"));
  EXPECT_EQ("new bytes", ReadFile(src));
  std::vector<std::string> names = Names(tmp.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"dst.wav", "src.wav"}), names);
}

// Written in pieces: nothing shows at the path until the commit; a
// replacement given up (no commit) leaves the old file and no temporary.
TEST(COsFsReplace, PiecesShowOnlyAfterTheCommit) {
  TempDir dir;
  const std::string path = dir.path() + "/f.xml";
  WriteFile(path, "old");
  Held held(dir.path());
  ASSERT_GE(held.iFd, 0);
  {
    COsFsReplace replace(held.iFd, "f.xml");
    ASSERT_EQ(replace.Error(), 0);
    EXPECT_EQ(replace.Write("<a>", 3), 0);
    EXPECT_EQ(ReadFile(path), "old");
  }
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f.xml"});
  COsFsReplace replace(held.iFd, "f.xml");
  EXPECT_TRUE(replace.Write("<a>", 3) == 0 && replace.Write("</a>", 4) == 0);
  EXPECT_EQ(replace.Commit(), 0);
  EXPECT_EQ(ReadFile(path), "<a></a>");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f.xml"});
  EXPECT_NE(replace.Commit(), 0) << "one commit";
}

// The temporary name a replacement of a_szName in a_iDir takes (the
// replacement given up at once): "<name>.<pid>.<serial>.<random>.tmp".
std::string TemporaryName(const std::string& a_strFolder, int a_iDir, const char* a_szName) {
  COsFsReplace replace(a_iDir, a_szName);
  for (const std::string& str : Names(a_strFolder))
    if (str.size() > 4 && str.compare(str.size() - 4, 4, ".tmp") == 0) return str;
  return "";
}

// The pid and the random part of a temporary name.
std::string PidOf(const std::string& a_str) {
  const size_t sizetAt = a_str.find('.', a_str.find(".json") + 5);
  return a_str.substr(sizetAt + 1, a_str.find('.', sizetAt + 1) - sizetAt - 1);
}
std::string RandomOf(const std::string& a_str) {
  const size_t sizetEnd = a_str.rfind(".tmp");
  const size_t sizetAt = a_str.rfind('.', sizetEnd - 1);
  return a_str.substr(sizetAt + 1, sizetEnd - sizetAt - 1);
}

// A temporary name carries the process's own id and random bits never
// given out before, in a child after a fork as well: the bits are drawn
// ahead for several names, and the child must not take the ones its parent
// takes next.
TEST(COsFsReplace, AForkedChildNamesItsTemporariesWithItsOwnIdAndBits) {
  TempDir dir;
  Held held(dir.path());
  ASSERT_GE(held.iFd, 0);
  const std::string strFirst = TemporaryName(dir.path(), held.iFd, "r.json");
  ASSERT_FALSE(strFirst.empty());
  EXPECT_EQ(PidOf(strFirst), std::to_string(getpid()));
  OsChild child([&](OsChild&) {
    WriteFile(dir / "child.txt", TemporaryName(dir.path(), held.iFd, "r.json"));
    return 0;
  });
  ASSERT_EQ(child.Wait(), 0);
  const std::string strChild = ReadFile(dir / "child.txt");
  const std::string strNext = TemporaryName(dir.path(), held.iFd, "r.json");
  ASSERT_FALSE(strChild.empty());
  ASSERT_FALSE(strNext.empty());
  EXPECT_NE(PidOf(strChild), std::to_string(getpid())) << strChild;
  EXPECT_EQ(PidOf(strNext), std::to_string(getpid())) << strNext;
  EXPECT_NE(RandomOf(strChild), RandomOf(strNext)) << strChild << " " << strNext;
  EXPECT_NE(RandomOf(strFirst), RandomOf(strNext));
  EXPECT_NE(RandomOf(strFirst), RandomOf(strChild));
}
