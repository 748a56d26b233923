// A caller's file used once: opened in one of the process's own folders
// only as the user's own regular file and then removed through its held
// folder, never a file that took the name since; anywhere else read and
// left. Run as root beside another user (uid 65534), who plants a file or
// a link in a sticky folder of ours, or exchanges folders below a folder of
// his at the moment the walk holds the folder above.
#include "os_callerfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "os_osenv.h"
#include "os_trustrace.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using trustrace::AsOther;
using trustrace::kOtherUid;

void Dir(const std::string& a_str, mode_t a_mode, unsigned a_uUid = 0) {
  ASSERT_EQ(0, mkdir(a_str.c_str(), 0700)) << a_str;
  ASSERT_EQ(0, chmod(a_str.c_str(), a_mode)) << a_str;
  ASSERT_EQ(0, chown(a_str.c_str(), a_uUid, a_uUid)) << a_str;
}

bool Exists(const std::string& a_str) {
  struct stat st;
  return lstat(a_str.c_str(), &st) == 0;
}

std::string ReadFd(int a_iFd) {
  std::string str;
  char ac[256];
  ssize_t n;
  while ((n = read(a_iFd, ac, sizeof(ac))) > 0) str.append(ac, (size_t)n);
  return str;
}

TEST(OsCallerFileOnce, OnlyTheUsersOwnFileInAnOwnFolderIsRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  const std::string t = tmp.path();
  struct Case {
    const char* szWhat;
    std::function<void()> fnLayout;
    const char* szOwn;   // the process's own folder, below t
    const char* szFile;  // the file named, below t
    trustrace::Moment moment;
    int iErrno;          // 0: opened
    const char* szRead;  // what the descriptor reads
    bool blRemoved;
  } acase[] = {
      {"the user's file in a folder of his",
       [&] {
         Dir(t + "/own", 0700);
         WriteFile(t + "/own/x.override", "mine");
       },
       "own", "own/x.override", {}, 0, "mine", true},
      {"another user's file in a sticky folder of ours",
       [&] {
         Dir(t + "/shared", 01777);
         EXPECT_EQ(0, AsOther("echo his > \"$1\"", {t + "/shared/x.override"}));
       },
       "shared", "shared/x.override", {}, EACCES, "", false},
      {"another user's link in a sticky folder of ours",
       [&] {
         Dir(t + "/linked", 01777);
         WriteFile(t + "/victim", "root's");
         EXPECT_EQ(0, AsOther("ln -s \"$1\" \"$2\"", {t + "/victim", t + "/linked/x.override"}));
       },
       "linked", "linked/x.override", {}, ELOOP, "", false},
      {"a folder of ours below another user's, exchanged the moment the walk holds the folder above his",
       [&] {
         Dir(t + "/his", 0755, kOtherUid);
         Dir(t + "/his/own", 0700);
         WriteFile(t + "/his/own/x.override", "mine");
         Dir(t + "/his/decoy", 0700);
         WriteFile(t + "/his/decoy/x.override", "root's elsewhere");
       },
       "his/own", "his/own/x.override",
       {"walk", t, [&] { EXPECT_EQ(0, AsOther(trustrace::kExchange, {t + "/his/own", t + "/his/decoy"})); }}, 0,
       "root's elsewhere", false},
      {"a caller's file elsewhere",
       [&] {
         Dir(t + "/else", 0700);
         WriteFile(t + "/else/x.override", "kept");
       },
       "own", "else/x.override", {}, 0, "kept", false},
  };
  for (Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    c.fnLayout();
    const std::string strOwn = t + "/" + c.szOwn, strFile = t + "/" + c.szFile;
    const char* aszOwn[] = {strOwn.c_str()};
    trustrace::HookScope hook(&c.moment);
    OsCallerFileOnce once;
    errno = 0;
    const bool blOpened = OsCallerFileOpenOnce(strFile.c_str(), aszOwn, 1, &once);
    EXPECT_EQ(c.moment.iRan, c.moment.strMoment.empty() ? 0 : 1);
    EXPECT_EQ(blOpened, c.iErrno == 0);
    if (!blOpened) {
      EXPECT_EQ(errno, c.iErrno);
      EXPECT_TRUE(Exists(strFile)) << "a file refused was removed";
      continue;
    }
    EXPECT_EQ(ReadFd(once.iFd), c.szRead);
    EXPECT_EQ(OsCallerFileDone(&once, true), c.blRemoved);
    EXPECT_EQ(Exists(strFile), !c.blRemoved);
  }
  EXPECT_EQ(ReadFile(t + "/victim"), "root's");
  EXPECT_EQ(ReadFile(t + "/his/own/x.override"), "root's elsewhere") << "the exchanged-in file was removed";
  EXPECT_EQ(ReadFile(t + "/his/decoy/x.override"), "mine");
}

// The user's own writer puts the next file at the name between the read
// and the removal: that file stays, and one not to be removed is left.
TEST(OsCallerFileOnce, AFilePutAtTheNameAfterTheReadStays) {
  TempDir tmp;
  const std::string strFile = tmp / "x.override";
  const char* aszOwn[] = {tmp.path().c_str()};
  WriteFile(strFile, "first");
  OsCallerFileOnce once;
  ASSERT_TRUE(OsCallerFileOpenOnce(strFile.c_str(), aszOwn, 1, &once));
  EXPECT_EQ(ReadFd(once.iFd), "first");
  WriteFile(tmp / "next", "second");
  ASSERT_EQ(0, rename((tmp / "next").c_str(), strFile.c_str()));
  EXPECT_FALSE(OsCallerFileDone(&once, true));
  EXPECT_EQ(ReadFile(strFile), "second");

  ASSERT_TRUE(OsCallerFileOpenOnce(strFile.c_str(), aszOwn, 1, &once));
  EXPECT_FALSE(OsCallerFileDone(&once, false));
  EXPECT_EQ(ReadFile(strFile), "second");
  ASSERT_TRUE(OsCallerFileOpenOnce(strFile.c_str(), aszOwn, 1, &once));
  EXPECT_TRUE(OsCallerFileDone(&once, true));
  EXPECT_FALSE(Exists(strFile));
}

}  // namespace
