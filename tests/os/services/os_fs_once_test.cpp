// A caller's file used once through the seam's calls, as the driver uses
// its override file: its folder held as a path below the log folder is
// (OsLogFolderOpenFileDir); in one of the process's own folders
// (OsFsLiesBelow) only the user's own regular file is opened, never through
// a link, and removed after use only while the name still names the very
// file read (OsFsRemoveAt with its identity); anywhere else it is read and
// left. Run as root beside another user (uid 65534), who plants a file or
// a link in a sticky folder of ours, or exchanges folders below a folder of
// his at the moment the walk holds the folder above.
#include "os_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "os_logfolder.h"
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
  ASSERT_EQ(0, mkdir(a_str.c_str(), 0700)) << a_str << ": " << strerror(errno);
  ASSERT_EQ(0, chmod(a_str.c_str(), a_mode)) << a_str << ": " << strerror(errno);
  ASSERT_EQ(0, chown(a_str.c_str(), a_uUid, a_uUid)) << a_str << ": " << strerror(errno);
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

// The file open, and its folder held while the file is ours to remove.
struct Once {
  int iFd = -1;
  int iDir = -1;
  std::string strName;
};

// Opens a_strPath once, a_strOwn being the process's own folder: 0 or -errno.
int OpenOnce(const std::string& a_strPath, const std::string& a_strOwn, Once* a_p) {
  OsFsCallerDir cd;
  int iRc = OsLogFolderOpenFileDir(a_strPath.c_str(), &cd);
  if (iRc) return iRc;
  const int iOwn = OsLogFolderOpenDir(a_strOwn.c_str(), 0, 0);
  const bool blOwn = iOwn >= 0 && OsFsLiesBelow(cd.iDir, iOwn) == 1;
  if (iOwn >= 0) close(iOwn);
  iRc = OsFsOpenAt(cd.iDir, cd.szName, O_RDONLY, blOwn ? OS_FSFILE_OWN : OS_FSFILE_ONELINK);
  if (iRc < 0 || !blOwn) {
    close(cd.iDir);
    if (iRc >= 0) a_p->iFd = iRc;
    return iRc < 0 ? iRc : 0;
  }
  a_p->iFd = iRc;
  a_p->iDir = cd.iDir;
  a_p->strName = cd.szName;
  return 0;
}

// Done with the file: removed (a_blRemove) only from the folder held for it
// and while its name names the very file read. True when removed.
bool Done(Once* a_p, bool a_blRemove) {
  struct stat st;
  const bool blGone = a_blRemove && a_p->iDir >= 0 && fstat(a_p->iFd, &st) == 0 &&
                      OsFsRemoveAt(a_p->iDir, a_p->strName.c_str(), 0, &st) == 0;
  if (a_p->iFd >= 0) close(a_p->iFd);
  if (a_p->iDir >= 0) close(a_p->iDir);
  *a_p = Once();
  return blGone;
}

TEST(OsFsOnce, OnlyTheUsersOwnFileInAnOwnFolderIsRemoved) {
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
       {"walk", t, [&] { EXPECT_EQ(0, AsOther(trustrace::kExchange, {t + "/his/own", t + "/his/decoy"})); }},
       EACCES, "", false},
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
    // What the layout planted is there before the open is tried.
    ASSERT_TRUE(Exists(strFile)) << strFile;
    trustrace::HookScope hook(&c.moment);
    Once once;
    const int iRc = OpenOnce(strFile, strOwn, &once);
    EXPECT_EQ(c.moment.iRan, c.moment.strMoment.empty() ? 0 : 1) << c.moment.strMoment << " " << c.moment.strPath;
    // A refusal says why and where (a failure under load was never met again).
    EXPECT_EQ(iRc, -c.iErrno) << strerror(-iRc) << ": " << OsFsRefusedWhy() << " <" << OsFsRefusedFolder() << ">";
    if (iRc) {
      EXPECT_TRUE(Exists(strFile)) << "a file refused was removed";
      continue;
    }
    EXPECT_EQ(ReadFd(once.iFd), c.szRead);
    EXPECT_EQ(Done(&once, true), c.blRemoved);
    EXPECT_EQ(Exists(strFile), !c.blRemoved);
  }
  EXPECT_EQ(ReadFile(t + "/victim"), "root's");
  // The exchange happened (the walk's moment ran it) and nothing went.
  EXPECT_EQ(ReadFile(t + "/his/own/x.override"), "root's elsewhere") << "the exchanged-in file was removed";
  EXPECT_EQ(ReadFile(t + "/his/decoy/x.override"), "mine");
}

// The user's own writer puts the next file at the name between the read
// and the removal: that file stays, and one not to be removed is left.
TEST(OsFsOnce, AFilePutAtTheNameAfterTheReadStays) {
  TempDir tmp;
  const std::string strFile = tmp / "x.override";
  WriteFile(strFile, "first");
  Once once;
  ASSERT_EQ(0, OpenOnce(strFile, tmp.path(), &once));
  EXPECT_EQ(ReadFd(once.iFd), "first");
  WriteFile(tmp / "next", "second");
  ASSERT_EQ(0, rename((tmp / "next").c_str(), strFile.c_str()));
  EXPECT_FALSE(Done(&once, true));
  EXPECT_EQ(ReadFile(strFile), "second");

  ASSERT_EQ(0, OpenOnce(strFile, tmp.path(), &once));
  EXPECT_FALSE(Done(&once, false));
  EXPECT_EQ(ReadFile(strFile), "second");
  ASSERT_EQ(0, OpenOnce(strFile, tmp.path(), &once));
  EXPECT_TRUE(Done(&once, true));
  EXPECT_FALSE(Exists(strFile));
}

}  // namespace
