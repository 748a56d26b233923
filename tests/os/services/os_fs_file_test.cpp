// Tests of OsFsOpenAt with OS_FSFILE_CREATE: what it opens or refuses at a
// name, and, run as root beside another user (uid 65534, a forked copy that
// takes that user's ids), that the folders the file layer makes keep each
// user's entries his own.
#include "os_fs.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os_oschild.h"
#include "os_osenv.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr unsigned kOtherUid = 65534;

mode_t ModeOf(const std::string& a_path) {
  struct stat st;
  return lstat(a_path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (mode_t)-1;
}

// What an open at the name (made when missing, in its folder held by the
// chain of trust) gives: the file's text after writing "new" through the
// descriptor, or "errno N".
std::string Outcome(const std::string& a_path, int a_iFlags, bool a_blOwnOnly) {
  OsFsCallerDir dir;
  const int iRc = OsFsOpenCallerDir(a_path.c_str(), 0, &dir);
  if (iRc) return "folder errno " + std::to_string(-iRc);
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, a_iFlags, OS_FSFILE_CREATE | (a_blOwnOnly ? OS_FSFILE_OWN : 0u), 0600);
  close(dir.iDir);
  if (iFd < 0) return "errno " + std::to_string(-iFd);
  const ssize_t n = write(iFd, "new", 3);
  close(iFd);
  return n == 3 ? ReadFile(a_path) : "short write";
}

TEST(OsFsOpenAtCreate, WhatItOpensAndRefuses) {
  struct Case {
    const char* szWhat;
    int iFlags;
    const char* szExpected;
  };
  const Case acase[] = {
      {"missing", O_WRONLY | O_APPEND, "new"},
      {"own", O_WRONLY | O_APPEND, "oldnew"},
      {"own", O_WRONLY | O_TRUNC, "new"},
      {"link", O_WRONLY | O_APPEND, "errno 40"},
      {"dangling", O_WRONLY | O_APPEND, "errno 40"},
      {"fifo", O_WRONLY | O_APPEND, "errno 6"},  // no reader: refused without blocking
      {"folder", O_WRONLY | O_APPEND, "errno 21"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(std::string(c.szWhat) + " " + std::to_string(c.iFlags));
    TempDir tmp;
    const std::string strPath = tmp / "f", strTarget = tmp / "target";
    WriteFile(strTarget, "kept");
    const std::string strWhat = c.szWhat;
    if (strWhat == "own") WriteFile(strPath, "old");
    int iMade = 0;
    if (strWhat == "link") iMade = symlink(strTarget.c_str(), strPath.c_str());
    if (strWhat == "dangling") iMade = symlink((tmp / "none").c_str(), strPath.c_str());
    if (strWhat == "fifo") iMade = mkfifo(strPath.c_str(), 0666);
    if (strWhat == "folder") iMade = mkdir(strPath.c_str(), 0700);
    ASSERT_EQ(0, iMade);
    const mode_t modeOld = umask(0);
    EXPECT_EQ(c.szExpected, Outcome(strPath, c.iFlags, true));
    umask(modeOld);
    if (strWhat == "missing") {
      EXPECT_EQ(0600u, ModeOf(strPath));
    }
    EXPECT_EQ("kept", ReadFile(strTarget));
    EXPECT_EQ((mode_t)-1, ModeOf(tmp / "none")) << "no link followed";
  }
}

// Takes the other user's ids in a forked copy; false when that failed.
bool BecomeOtherUser() {
  return setgroups(0, nullptr) == 0 && setresgid(kOtherUid, kOtherUid, kOtherUid) == 0 &&
         setresuid(kOtherUid, kOtherUid, kOtherUid) == 0;
}

// In a folder the file layer makes, every user creates entries, nobody
// renames or removes another's, and a file another user planted at a name
// does not take this user's own file's write; a file shared by every user
// (a lock file) is still opened, also where the kernel keeps users from
// opening others' files with O_CREAT in a sticky folder.
TEST(OsFsOpenAtCreate, AnotherUserNeitherMovesNorCapturesThisUsersFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "the other user needs root to run as uid " << kOtherUid;
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  const std::string strShared = tmp / "var/shared";
  const int iShared = OsFsOpenDir(OS_FSBASE_CALLER, strShared.c_str(), OS_FSDIR_MAKE, 01777);
  ASSERT_GE(iShared, 0);
  close(iShared);
  EXPECT_EQ(01777u, ModeOf(strShared));
  const std::string strMine = strShared + "/mine.log";
  ASSERT_EQ("new", Outcome(strMine, O_WRONLY | O_APPEND, true));

  OsChild other([&](OsChild& a_parent) {
    if (!BecomeOtherUser() || access(strShared.c_str(), W_OK | X_OK) != 0) {
      a_parent.WriteLine("no access");
      return 1;
    }
    a_parent.WriteLine(rename(strMine.c_str(), (strShared + "/moved").c_str()) == 0 ? "renamed" : "kept");
    a_parent.WriteLine(unlink(strMine.c_str()) == 0 ? "removed" : "kept");
    // A file at the name of root's next log, open to all.
    const int iFd = open((strShared + "/planted.log").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    const bool blPlanted = iFd >= 0 && write(iFd, "theirs", 6) == 6 && fchmod(iFd, 0666) == 0;
    if (iFd >= 0) close(iFd);
    a_parent.WriteLine(blPlanted ? "planted" : "not planted");
    return 0;
  });
  const std::string strFirst = other.ReadLine(60000);
  if (strFirst == "no access") {
    other.Wait();
    GTEST_SKIP() << "uid " << kOtherUid << " cannot reach " << strShared;
  }
  EXPECT_EQ("kept", strFirst) << "rename of another user's entry";
  EXPECT_EQ("kept", other.ReadLine(60000)) << "removal of another user's entry";
  ASSERT_EQ("planted", other.ReadLine(60000));
  EXPECT_EQ(0, other.Wait());
  EXPECT_EQ("new", ReadFile(strMine));

  const std::string strPlanted = strShared + "/planted.log";
  EXPECT_EQ("errno " + std::to_string(EACCES), Outcome(strPlanted, O_WRONLY | O_APPEND, true));
  EXPECT_EQ("theirs", ReadFile(strPlanted)) << "nothing of this user's went into it";
  EXPECT_EQ("theirsnew", Outcome(strPlanted, O_WRONLY | O_APPEND, false)) << "a file every user shares";
}

}  // namespace
