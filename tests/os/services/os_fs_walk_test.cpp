// The seam's chain of trust: which folders and files a walk from "/" accepts (a
// table of trees: folders of root or the user, another user's folder, group
// or other write with and without the sticky bit, links held by passing and
// failing folders, targets whose chain fails, loops); the folders it makes
// and their exact modes; the calls below a held folder; and, run as root
// beside another user (uid 65534), the attacker's step at the moment
// between a check and its use: nothing of the victim lands in his folder.
#include "os_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <string>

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

TEST(OsFsWalk, WhatTheWalkAcceptsAndRefuses) {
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
    const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, strPath.c_str(), 0, 0);
    if (c.iErrno == 0) {
      ASSERT_GE(iFd, 0) << OsFsRefusedWhy() << " <" << OsFsRefusedFolder() << ">";
      EXPECT_TRUE(SameObject(iFd, tmp / c.szSame));
      close(iFd);
      continue;
    }
    EXPECT_EQ(iFd, -c.iErrno);
    if (*c.szFailed) {
      EXPECT_EQ(std::string(OsFsRefusedFolder()), tmp / c.szFailed) << OsFsRefusedWhy();
    }
    EXPECT_NE(std::string(OsFsRefusedWhy()), "");
  }
}

// A file read as configuration (its folder held by OsFsOpenCallerDir, the
// file opened OS_FSFILE_TRUSTED): a regular file of root or the user that
// group and others cannot write, in a folder whose chain passes; a final
// link counts only when its target's chain passes; anything but a regular
// file is refused without waiting (-ELOOP).
int OpenTrusted(const std::string& a_strPath) {
  OsFsCallerDir dir;
  const int iRc = OsFsOpenCallerDir(a_strPath.c_str(), OS_FSDIR_LASTLINK, &dir);
  if (iRc) return iRc;
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, OS_FSFILE_TRUSTED);
  close(dir.iDir);
  return iFd;
}

TEST(OsFsWalk, TheTrustedFileItOpensAndRefuses) {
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
      {"a FIFO is not waited for", [](const std::string& t) { mkfifo((t + "/p").c_str(), 0644); }, "p", ELOOP, false},
      {"a folder", [](const std::string& t) { Dir(t + "/a", 0755); }, "a", ELOOP, false},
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
    const int iFd = OpenTrusted(tmp / c.szPath);
    if (c.iErrno) {
      EXPECT_EQ(iFd, -c.iErrno);
      continue;
    }
    ASSERT_GE(iFd, 0) << OsFsRefusedWhy() << " <" << OsFsRefusedFolder() << ">";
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
TEST(OsFsWalk, MakesTheMissingFoldersWithTheExactMode) {
  TempDir tmp;
  const mode_t modeOld = umask(0277);
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "a/b/c").c_str(), OS_FSDIR_MAKE, 0700);
  const int iSticky = OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "s").c_str(), OS_FSDIR_MAKE, 01777);
  umask(modeOld);
  ASSERT_GE(iFd, 0) << OsFsRefusedWhy();
  EXPECT_TRUE(SameObject(iFd, tmp / "a/b/c"));
  close(iFd);
  for (const char* sz : {"a", "a/b", "a/b/c"}) EXPECT_EQ(ModeOf(tmp / sz), 0700u) << sz;
  ASSERT_GE(iSticky, 0);
  close(iSticky);
  EXPECT_EQ(ModeOf(tmp / "s"), 01777u);
  EXPECT_EQ(OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "x").c_str(), OS_FSDIR_MAKE, 0777), -EINVAL);
  // Nothing is made below a folder that fails.
  Dir(tmp / "open", 0777);
  EXPECT_EQ(OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "open/x").c_str(), OS_FSDIR_MAKE, 0700), -EACCES);
  EXPECT_EQ(ModeOf(tmp / "open/x"), (mode_t)-1);
}

// The calls below a held folder: a new name made exclusively (a link at
// it is never followed), an existing own file opened, a whole replacement,
// a removal that stays inside; names with '/' refused.
TEST(OsFsWalk, CallsBelowAHeldFolder) {
  TempDir tmp;
  Dir(tmp / "keep", 0755);
  WriteFile(tmp / "keep/kept", "kept");
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "w").c_str(), OS_FSDIR_MAKE, 0700);
  ASSERT_GE(iDir, 0);
  const int iNew = OsFsOpenAt(iDir, "new", O_WRONLY, OS_FSFILE_NEW, 0600);
  ASSERT_GE(iNew, 0);
  close(iNew);
  EXPECT_EQ(OsFsOpenAt(iDir, "new", O_WRONLY, OS_FSFILE_NEW, 0600), -EEXIST);
  Link(tmp / "keep/kept", tmp / "w/link");
  EXPECT_EQ(OsFsOpenAt(iDir, "link", O_WRONLY, OS_FSFILE_NEW, 0600), -EEXIST);
  EXPECT_EQ(OsFsOpenAt(iDir, "link", O_WRONLY, OS_FSFILE_OWN), -ELOOP);
  EXPECT_EQ(OsFsOpenAt(iDir, "../keep/kept", O_WRONLY, OS_FSFILE_CREATE, 0600), -EINVAL);
  EXPECT_EQ(OsFsOpenAt(iDir, "link", O_RDONLY, OS_FSFILE_TRUSTED), -ELOOP);
  const int iOwn = OsFsOpenAt(iDir, "new", O_WRONLY | O_APPEND, OS_FSFILE_OWN);
  ASSERT_GE(iOwn, 0);
  close(iOwn);

  ASSERT_EQ(OsFsReplaceAt(iDir, "whole", "one", 3), 0);
  ASSERT_EQ(OsFsReplaceAt(iDir, "whole", "two!", 4), 0);
  EXPECT_EQ(ReadFile(tmp / "w/whole"), "two!");
  EXPECT_EQ(OsFsReplaceAt(iDir, "a/b", "x", 1), -EINVAL);
  // The replacement went through the held folder even after its name moved.
  ASSERT_EQ(0, rename((tmp / "w").c_str(), (tmp / "moved").c_str()));
  Dir(tmp / "w", 0700);
  ASSERT_EQ(OsFsReplaceAt(iDir, "whole", "three", 5), 0);
  EXPECT_EQ(ReadFile(tmp / "moved/whole"), "three");
  EXPECT_EQ(ModeOf(tmp / "w/whole"), (mode_t)-1);

  Dir(tmp / "moved/sub", 0700);
  Dir(tmp / "moved/sub/deeper", 0700);
  WriteFile(tmp / "moved/sub/deeper/f", "f");
  Link(tmp / "keep", tmp / "moved/sub/tokeep");
  EXPECT_EQ(OsFsRemoveAt(iDir, "sub", OS_FSREMOVE_TREE), 0);
  EXPECT_EQ(ModeOf(tmp / "moved/sub"), (mode_t)-1);
  EXPECT_EQ(OsFsRemoveAt(iDir, nullptr, OS_FSREMOVE_TREE), 0);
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
TEST(OsFsWalkRace, AnExchangeBelowAnotherUsersFolderLandsNothing) {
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
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "m/c/log").c_str(), OS_FSDIR_MAKE, 0700);
  EXPECT_EQ(moment.iRan, 1);
  EXPECT_EQ(iFd, -EACCES);
  EXPECT_EQ(std::string(OsFsRefusedFolder()), tmp / "m");
  EXPECT_EQ(ModeOf(tmp / "m/c/log"), (mode_t)-1);
  EXPECT_EQ(ModeOf(tmp / "m/evil/log"), (mode_t)-1);
}

// Whoever may rename the held folder moves it and puts his own folder at
// its name between the walk and the use: what is made below lands in the
// held folder, never in his.
TEST(OsFsWalkRace, AFolderRenamedAfterTheWalkIsNotTheOneUsed) {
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
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "s/held").c_str(), 0, 0);
  ASSERT_GE(iFd, 0);
  EXPECT_EQ(moment.iRan, 1);
  const int iFile = OsFsOpenAt(iFd, "pages.tif", O_WRONLY, OS_FSFILE_NEW, 0600);
  ASSERT_GE(iFile, 0);
  close(iFile);
  EXPECT_EQ(OsFsReplaceAt(iFd, "metrics.txt", "m", 1), 0);
  close(iFd);
  EXPECT_EQ(ModeOf(tmp / "s/aside/pages.tif"), 0600u);
  EXPECT_EQ(ReadFile(tmp / "s/aside/metrics.txt"), "m");
  EXPECT_EQ(ModeOf(tmp / "s/held/pages.tif"), (mode_t)-1) << "nothing in his folder";
  EXPECT_EQ(ModeOf(tmp / "s/held/metrics.txt"), (mode_t)-1);
}

}  // namespace
