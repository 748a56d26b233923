// The chain of trust: which folders and files a walk from "/" accepts (a
// table of trees: folders of root or the user, another user's folder, group
// or other write with and without the sticky bit, links held by passing and
// failing folders, targets whose chain fails, loops); the folders it makes
// and their exact modes; the helpers below a held folder; and, run as root
// beside another user (uid 65534), the attacker's step at the moment
// between a check and its use: nothing of the victim lands in his folder.
#include "os_trustdir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <string>

#include "os_filereplace.h"
#include "os_opencreate.h"
#include "os_osenv.h"
#include "os_trustrace.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr unsigned kOtherUid = 65534;

bool SameObject(int a_iFd, const std::string& a_strPath) {
  struct stat stFd, stPath;
  return fstat(a_iFd, &stFd) == 0 && stat(a_strPath.c_str(), &stPath) == 0 && stFd.st_dev == stPath.st_dev &&
         stFd.st_ino == stPath.st_ino;
}

void Dir(const std::string& a_str, mode_t a_mode, unsigned a_uUid = 0) {
  ASSERT_EQ(0, mkdir(a_str.c_str(), 0700)) << a_str;
  ASSERT_EQ(0, chmod(a_str.c_str(), a_mode)) << a_str;
  if (a_uUid) {
    ASSERT_EQ(0, chown(a_str.c_str(), a_uUid, a_uUid)) << a_str;
  }
}

void Link(const std::string& a_strTarget, const std::string& a_strAt, unsigned a_uUid = 0) {
  ASSERT_EQ(0, symlink(a_strTarget.c_str(), a_strAt.c_str())) << a_strAt;
  if (a_uUid) {
    ASSERT_EQ(0, lchown(a_strAt.c_str(), a_uUid, a_uUid)) << a_strAt;
  }
}

// A tree below the test's folder T (0755), the path walked, and what the
// walk must give: 0 (the folder at a_szSame) or the errno, with the folder
// named as the one that failed.
struct WalkCase {
  const char* szWhat;
  std::function<void(const std::string&)> fnPlant;
  const char* szPath;
  int iErrno;
  const char* szSame;    // with 0: the folder the descriptor must be
  const char* szFailed;  // with an errno: the folder named (empty: not checked)
  bool blNeedsRoot;
};

TEST(OsTrustOpenDir, WhatTheWalkAcceptsAndRefuses) {
  const WalkCase acase[] = {
      {"root's and the user's folders", [](const std::string& t) { Dir(t + "/a", 0755); Dir(t + "/a/b", 0700); },
       "a/b", 0, "a/b", "", false},
      {"another user's folder on the way",
       [](const std::string& t) { Dir(t + "/a", 0755, kOtherUid); Dir(t + "/a/b", 0700); }, "a/b", EACCES, "", "a",
       true},
      {"another user's folder at the end", [](const std::string& t) { Dir(t + "/a", 0700, kOtherUid); }, "a",
       EACCES, "", "a", true},
      {"group may write, not sticky", [](const std::string& t) { Dir(t + "/a", 0775); Dir(t + "/a/b", 0700); },
       "a/b", EACCES, "", "a", false},
      {"others may write, not sticky", [](const std::string& t) { Dir(t + "/a", 0777); Dir(t + "/a/b", 0700); },
       "a/b", EACCES, "", "a", false},
      {"others may write, sticky", [](const std::string& t) { Dir(t + "/a", 01777); Dir(t + "/a/b", 0700); }, "a/b",
       0, "a/b", "", false},
      {"a link in a passing folder to a passing target",
       [](const std::string& t) {
         Dir(t + "/a", 0755);
         Dir(t + "/a/b", 0700);
         Link(t + "/a/b", t + "/l");
       },
       "l", 0, "a/b", "", false},
      {"a relative link, through ..",
       [](const std::string& t) {
         Dir(t + "/a", 0755);
         Dir(t + "/a/b", 0700);
         Dir(t + "/c", 0755);
         Link("../a/b", t + "/c/l");
       },
       "c/l", 0, "a/b", "", false},
      {"a link held by a failing folder",
       [](const std::string& t) {
         Dir(t + "/a", 0755);
         Dir(t + "/bad", 0777);
         Link(t + "/a", t + "/bad/l");
       },
       "bad/l", EACCES, "", "bad", false},
      {"a link whose target's chain fails",
       [](const std::string& t) {
         Dir(t + "/bad", 0777);
         Dir(t + "/bad/b", 0700);
         Link(t + "/bad/b", t + "/l");
       },
       "l", EACCES, "", "bad", false},
      {"a link whose target is another user's",
       [](const std::string& t) {
         Dir(t + "/his", 0755, kOtherUid);
         Link(t + "/his", t + "/l");
       },
       "l", EACCES, "", "his", true},
      {"another user's link in a sticky folder to root's folder",
       [](const std::string& t) {
         Dir(t + "/s", 01777);
         Dir(t + "/a", 0755);
         Link(t + "/a", t + "/s/l", kOtherUid);
       },
       "s/l", EACCES, "", "s/l", true},
      {"the user's own link in a sticky folder",
       [](const std::string& t) {
         Dir(t + "/s", 01777);
         Dir(t + "/a", 0755);
         Link(t + "/a", t + "/s/l");
       },
       "s/l", 0, "a", "", false},
      {"links in a loop",
       [](const std::string& t) {
         Link(t + "/l2", t + "/l1");
         Link(t + "/l1", t + "/l2");
       },
       "l1", ELOOP, "", "", false},
      {"missing", [](const std::string&) {}, "none/b", ENOENT, "", "none", false},
      {"a file on the way", [](const std::string& t) { WriteFile(t + "/f", "x"); }, "f/b", ENOTDIR, "", "f", false},
  };
  for (const WalkCase& c : acase) {
    if (c.blNeedsRoot && geteuid() != 0) {
      std::cout << "skipped (" << c.szWhat << "): needs root to make another user's entries\n";
      continue;
    }
    SCOPED_TRACE(c.szWhat);
    TempDir tmp;
    ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
    c.fnPlant(tmp.path());
    const std::string strPath = tmp / c.szPath;
    errno = 0;
    const int iFd = OsTrustOpenDir(strPath.c_str());
    if (c.iErrno == 0) {
      ASSERT_GE(iFd, 0) << OsTrustRefusedWhy() << " <" << OsTrustRefusedFolder() << ">";
      EXPECT_TRUE(SameObject(iFd, tmp / c.szSame));
      close(iFd);
      continue;
    }
    EXPECT_EQ(iFd, -1);
    EXPECT_EQ(errno, c.iErrno);
    if (*c.szFailed) {
      EXPECT_EQ(std::string(OsTrustRefusedFolder()), tmp / c.szFailed) << OsTrustRefusedWhy();
    }
    EXPECT_NE(std::string(OsTrustRefusedWhy()), "");
  }
}

// A file read as configuration: a regular file of root or the user that
// group and others cannot write, in a folder whose chain passes; a final
// link counts only when its target's chain passes.
TEST(OsTrustOpenFile, WhatItOpensAndRefuses) {
  struct Case {
    const char* szWhat;
    std::function<void(const std::string&)> fnPlant;
    const char* szPath;
    int iErrno;
    bool blNeedsRoot;
  };
  const Case acase[] = {
      {"root's file 0644", [](const std::string& t) { WriteFile(t + "/f", "ok"); chmod((t + "/f").c_str(), 0644); },
       "f", 0, false},
      {"a file group may write",
       [](const std::string& t) { WriteFile(t + "/f", "ok"); chmod((t + "/f").c_str(), 0664); }, "f", EACCES, false},
      {"another user's file",
       [](const std::string& t) {
         WriteFile(t + "/f", "ok");
         chmod((t + "/f").c_str(), 0644);
         if (chown((t + "/f").c_str(), kOtherUid, kOtherUid) != 0) ADD_FAILURE() << "chown";
       },
       "f", EACCES, true},
      {"a file beside another user's folder",
       [](const std::string& t) {
         WriteFile(t + "/f", "ok");
         chmod((t + "/f").c_str(), 0644);
         Dir(t + "/his", 0777, kOtherUid);
       },
       "f", 0, true},
      {"a final link to a passing file",
       [](const std::string& t) {
         Dir(t + "/a", 0755);
         WriteFile(t + "/a/f", "ok");
         chmod((t + "/a/f").c_str(), 0644);
         Link("a/f", t + "/l");
       },
       "l", 0, false},
      {"a final link to a file in a failing folder",
       [](const std::string& t) {
         Dir(t + "/bad", 0777);
         WriteFile(t + "/bad/f", "ok");
         chmod((t + "/bad/f").c_str(), 0644);
         Link(t + "/bad/f", t + "/l");
       },
       "l", EACCES, false},
      {"a folder link planted in another user's folder",
       [](const std::string& t) {
         Dir(t + "/a", 0755);
         WriteFile(t + "/a/f", "ok");
         chmod((t + "/a/f").c_str(), 0644);
         Dir(t + "/his", 0755, kOtherUid);
         Link(t + "/a", t + "/his/l", kOtherUid);
       },
       "his/l/f", EACCES, true},
      {"a FIFO is not waited for", [](const std::string& t) { mkfifo((t + "/p").c_str(), 0644); }, "p", EACCES, false},
      {"a folder", [](const std::string& t) { Dir(t + "/a", 0755); }, "a", EACCES, false},
      {"missing", [](const std::string&) {}, "none", ENOENT, false},
  };
  for (const Case& c : acase) {
    if (c.blNeedsRoot && geteuid() != 0) {
      std::cout << "skipped (" << c.szWhat << "): needs root\n";
      continue;
    }
    SCOPED_TRACE(c.szWhat);
    TempDir tmp;
    ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
    c.fnPlant(tmp.path());
    errno = 0;
    const int iFd = OsTrustOpenFile((tmp / c.szPath).c_str());
    if (c.iErrno) {
      EXPECT_EQ(iFd, -1);
      EXPECT_EQ(errno, c.iErrno);
      continue;
    }
    ASSERT_GE(iFd, 0) << OsTrustRefusedWhy() << " <" << OsTrustRefusedFolder() << ">";
    char sz[8] = {};
    EXPECT_EQ(read(iFd, sz, sizeof(sz) - 1), 2);
    EXPECT_STREQ(sz, "ok");
    EXPECT_EQ(fcntl(iFd, F_GETFL) & O_NONBLOCK, 0) << "blocking";
    close(iFd);
  }
}

mode_t ModeOf(const std::string& a_str) {
  struct stat st;
  return lstat(a_str.c_str(), &st) == 0 ? (st.st_mode & 07777) : (mode_t)-1;
}

// Missing folders are made with exactly the mode asked for, whatever the
// creation mask; a mode that would fail the rule is refused.
TEST(OsTrustMakeDir, MakesTheMissingFoldersWithTheExactMode) {
  TempDir tmp;
  const mode_t modeOld = umask(0277);
  const int iFd = OsTrustMakeDir((tmp / "a/b/c").c_str(), 0700);
  const int iSticky = OsTrustMakeDir((tmp / "s").c_str(), 01777);
  umask(modeOld);
  ASSERT_GE(iFd, 0) << OsTrustRefusedWhy();
  EXPECT_TRUE(SameObject(iFd, tmp / "a/b/c"));
  close(iFd);
  for (const char* sz : {"a", "a/b", "a/b/c"}) EXPECT_EQ(ModeOf(tmp / sz), 0700u) << sz;
  ASSERT_GE(iSticky, 0);
  close(iSticky);
  EXPECT_EQ(ModeOf(tmp / "s"), 01777u);
  errno = 0;
  EXPECT_EQ(OsTrustMakeDir((tmp / "x").c_str(), 0777), -1);
  EXPECT_EQ(errno, EINVAL);
  // Nothing is made below a folder that fails.
  Dir(tmp / "open", 0777);
  EXPECT_EQ(OsTrustMakeDir((tmp / "open/x").c_str(), 0700), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(ModeOf(tmp / "open/x"), (mode_t)-1);
}

// The helpers below a held folder: a new name made exclusively (a link at
// it is never followed), an existing own file opened, a whole replacement,
// a removal that stays inside; names with '/' refused.
TEST(OsTrustAt, HelpersBelowAHeldFolder) {
  TempDir tmp;
  Dir(tmp / "keep", 0755);
  WriteFile(tmp / "keep/kept", "kept");
  const int iDir = OsTrustMakeDir((tmp / "w").c_str(), 0700);
  ASSERT_GE(iDir, 0);
  const int iNew = OsCreateNewAt(iDir, "new", O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(iNew, 0);
  close(iNew);
  EXPECT_EQ(OsCreateNewAt(iDir, "new", O_WRONLY | O_CLOEXEC, 0600), -1);
  EXPECT_EQ(errno, EEXIST);
  Link(tmp / "keep/kept", tmp / "w/link");
  EXPECT_EQ(OsCreateNewAt(iDir, "link", O_WRONLY | O_CLOEXEC, 0600), -1);
  EXPECT_EQ(OsOpenExistingAt(iDir, "link", O_WRONLY, true), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(OsOpenCreateAt(iDir, "../keep/kept", O_WRONLY, 0600, false), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(OsTrustOpenFileAt(iDir, "link"), -1);
  const int iOwn = OsOpenExistingAt(iDir, "new", O_WRONLY | O_APPEND, true);
  ASSERT_GE(iOwn, 0);
  close(iOwn);

  ASSERT_EQ(OsFileWriteReplaceAt(iDir, "whole", "one", 3), OS_STS_SUCCESS);
  ASSERT_EQ(OsFileWriteReplaceAt(iDir, "whole", "two!", 4), OS_STS_SUCCESS);
  EXPECT_EQ(ReadFile(tmp / "w/whole"), "two!");
  EXPECT_EQ(OsFileWriteReplaceAt(iDir, "a/b", "x", 1), OS_STS_BADARG);
  // The replacement went through the held folder even after its name moved.
  ASSERT_EQ(0, rename((tmp / "w").c_str(), (tmp / "moved").c_str()));
  Dir(tmp / "w", 0700);
  ASSERT_EQ(OsFileWriteReplaceAt(iDir, "whole", "three", 5), OS_STS_SUCCESS);
  EXPECT_EQ(ReadFile(tmp / "moved/whole"), "three");
  EXPECT_EQ(ModeOf(tmp / "w/whole"), (mode_t)-1);

  Dir(tmp / "moved/sub", 0700);
  Dir(tmp / "moved/sub/deeper", 0700);
  WriteFile(tmp / "moved/sub/deeper/f", "f");
  Link(tmp / "keep", tmp / "moved/sub/tokeep");
  EXPECT_TRUE(OsTrustRemoveAt(iDir, "sub"));
  EXPECT_EQ(ModeOf(tmp / "moved/sub"), (mode_t)-1);
  EXPECT_TRUE(OsTrustEmptyAt(iDir));
  EXPECT_EQ(ReadFile(tmp / "keep/kept"), "kept");
  close(iDir);
}

using trustrace::AsOther;
using trustrace::HookScope;
using trustrace::kExchange;
using trustrace::Moment;

// The other user owns a folder above the one the victim walks to (as the
// first user to run owns the model folder) and, at the moment the walk
// holds the folder above his, exchanges the victim's folder below his with
// a folder of his own: the walk refuses his folder, so nothing lands in
// either.
TEST(OsTrustRace, AnExchangeBelowAnotherUsersFolderLandsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  Dir(tmp / "m", 0755, kOtherUid);
  Dir(tmp / "m/c", 0700);
  Dir(tmp / "m/evil", 0777, kOtherUid);
  Moment moment{"walk", tmp.path(), [&] {
                  EXPECT_EQ(0, AsOther(kExchange, {tmp / "m/c", tmp / "m/evil"}));
                }};
  HookScope hook(&moment);
  errno = 0;
  const int iFd = OsTrustMakeDir((tmp / "m/c/log").c_str(), 0700);
  EXPECT_EQ(moment.iRan, 1);
  EXPECT_EQ(iFd, -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(std::string(OsTrustRefusedFolder()), tmp / "m");
  EXPECT_EQ(ModeOf(tmp / "m/c/log"), (mode_t)-1);
  EXPECT_EQ(ModeOf(tmp / "m/evil/log"), (mode_t)-1);
}

// Whoever may rename the held folder moves it and puts his own folder at
// its name between the walk and the use: what is made below lands in the
// held folder, never in his.
TEST(OsTrustRace, AFolderRenamedAfterTheWalkIsNotTheOneUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  Dir(tmp / "s", 01777);
  Dir(tmp / "s/held", 0700);
  Dir(tmp / "s/his", 0777, kOtherUid);
  Moment moment{"held", tmp / "s/held", [&] {
                  ASSERT_EQ(0, rename((tmp / "s/held").c_str(), (tmp / "s/aside").c_str()));
                  ASSERT_EQ(0, rename((tmp / "s/his").c_str(), (tmp / "s/held").c_str()));
                }};
  HookScope hook(&moment);
  const int iFd = OsTrustOpenDir((tmp / "s/held").c_str());
  ASSERT_GE(iFd, 0);
  EXPECT_EQ(moment.iRan, 1);
  const int iFile = OsCreateNewAt(iFd, "pages.tif", O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(iFile, 0);
  close(iFile);
  EXPECT_EQ(OsFileWriteReplaceAt(iFd, "metrics.txt", "m", 1), OS_STS_SUCCESS);
  close(iFd);
  EXPECT_EQ(ModeOf(tmp / "s/aside/pages.tif"), 0600u);
  EXPECT_EQ(ReadFile(tmp / "s/aside/metrics.txt"), "m");
  EXPECT_EQ(ModeOf(tmp / "s/held/pages.tif"), (mode_t)-1) << "nothing in his folder";
  EXPECT_EQ(ModeOf(tmp / "s/held/metrics.txt"), (mode_t)-1);
}

}  // namespace
