// Tests of the log-directory manager: groups of recent log folders are kept,
// older ones deleted, a folder whose "log.lock" a running process holds is
// spared, links to nothing among them hide none, and the pass runs on its own
// thread and is stopped at services stop.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <string>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_costhread.h"
#include "os_folderorder.h"
#include "os_oschild.h"
#include "os_osenv.h"
#include "os_trustrace.h"
#include "testsupport.h"

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

bool Exists(const std::string& a_path) {
  struct stat st;
  return lstat(a_path.c_str(), &st) == 0;
}

class LogDirsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_p = COsCfgImpl::Create(OS_CFGENTITY_APPLICATION, "logdirstest");
    ASSERT_NE(m_p, nullptr);
  }
  void TearDown() override {
    // The store's lock file is closed (and removed) with the store.
    delete static_cast<COsFile*>(m_p->m_pvManageLogDirectoriesFile);
    m_p->m_pvManageLogDirectoriesFile = nullptr;
    COsCfgImpl::Destroy(m_p);
  }
  // Makes the folders (each with a file inside) and sets the current log
  // folder and LogBackup.
  void Prepare(const std::set<std::string>& a_folders, const std::string& a_current, const char* a_keep) {
    for (const std::string& f : a_folders) {
      ASSERT_EQ(0, mkdir(R(f).c_str(), 0700));
      WriteFile(R(f) + "/qvm.log", "x");
    }
    m_current = R(a_current) + "/";
    m_keep = a_keep;
    ASSERT_EQ(OS_STS_SUCCESS, m_p->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, m_current.c_str()));
    ASSERT_EQ(OS_STS_SUCCESS, m_p->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGBACKUP, m_keep.c_str()));
  }
  std::set<std::string> Left(const std::set<std::string>& a_folders) {
    std::set<std::string> left;
    for (const std::string& f : a_folders)
      if (Exists(R(f))) left.insert(f);
    return left;
  }

  std::string R(const std::string& a_name) { return m_root + "/" + a_name; }

  TempDir m_tmp;
  std::string m_root = m_tmp.path();
  std::string m_current, m_keep;
  COsCfgImpl* m_p = nullptr;
};

const char* const A = "log.20210520101500000000";  // newest
const char* const B = "log.20210520100000000000";  // same group as A
const char* const C = "log.20210519080000000000";  // second group
const char* const D = "log.20210518080000000000";  // third group

TEST_F(LogDirsTest, KeepsTheNewestGroups) {
  struct {
    const char* keep;
    std::set<std::string> left;
  } cases[] = {
      {"2", {A, B, C}}, {"1", {A, B}}, {"0", {A, B}}, {"0x3", {A, B, C, D}}, {"-1", {A, B, C, D}},
  };
  int i = 0;
  for (const auto& c : cases) {
    m_root = m_tmp / ("case" + std::to_string(i++));
    ASSERT_EQ(0, mkdir(m_root.c_str(), 0700));
    Prepare({A, B, C, D}, A, c.keep);
    m_p->ManageLogDirectories(nullptr);
    EXPECT_EQ(Left({A, B, C, D}), c.left) << c.keep;
    EXPECT_TRUE(Exists(m_current + "log.lock")) << c.keep;  // the current folder is marked
    delete static_cast<COsFile*>(m_p->m_pvManageLogDirectoriesFile);
    m_p->m_pvManageLogDirectoriesFile = nullptr;
    EXPECT_FALSE(Exists(m_current + "log.lock"));  // released and removed with the store
  }
}

// A folder whose lock another running process holds survives; one whose lock
// file is not held is deleted; files, links and names without a stamp are
// left alone.
TEST_F(LogDirsTest, SparesFoldersInUseAndForeignEntries) {
  const char* const kLocked = "log.20200101000000000000";
  const char* const kStale = "log.20200102000000000000";
  const char* const kNoStamp = "log.backup";
  Prepare({A, C, kLocked, kStale, kNoStamp}, A, "1");
  WriteFile(R(kStale) + "/log.lock", "");
  WriteFile(R("log.20190101000000000000"), "a file");
  ASSERT_EQ(0, mkdir(R("elsewhere").c_str(), 0700));
  WriteFile(R("elsewhere") + "/data", "kept");
  ASSERT_EQ(0, symlink(R("elsewhere").c_str(), R("log.20180101000000000000").c_str()));

  // A child process holds the old folder's lock.
  const std::string strLock = R(kLocked) + "/log.lock";
  OsChild child([&](OsChild& a_parent) {
    int fd = open(strLock.c_str(), O_CREAT | O_RDWR, 0600);
    a_parent.WriteLine(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? "1" : "0");
    a_parent.ReadLine(-1);  // until the parent lets go
    return 0;
  });
  ASSERT_EQ("1", child.ReadLine());

  m_p->ManageLogDirectories(nullptr);

  child.CloseInput();
  child.Wait();

  EXPECT_EQ(Left({A, C, kLocked, kStale, kNoStamp}), (std::set<std::string>{A, kLocked, kNoStamp}));
  EXPECT_TRUE(Exists(R("log.20190101000000000000")));
  EXPECT_TRUE(Exists(R("log.20180101000000000000")));  // the link itself stays
  EXPECT_TRUE(Exists(R("elsewhere") + "/data"));            // and is not followed

  // Once the holder has ended, the next pass deletes the folder.
  delete static_cast<COsFile*>(m_p->m_pvManageLogDirectoriesFile);
  m_p->m_pvManageLogDirectoriesFile = nullptr;
  m_p->ManageLogDirectories(nullptr);
  EXPECT_FALSE(Exists(R(kLocked)));
  EXPECT_TRUE(Exists(m_current));
}

// Links to nothing among the log folders (entries the folder search cannot
// describe) hide none of the folders listed after them: the old ones are
// still deleted, and the newest group kept.
TEST_F(LogDirsTest, AnEntryThatCannotBeDescribedHidesNoFolder) {
  // Links made before and after the folders, so that the folder lists some
  // link before one of them.
  auto Links = [&](int a_iFrom, int a_iTo) {
    for (int ii = a_iFrom; ii < a_iTo; ii++)
      ASSERT_EQ(0, symlink(R("nowhere").c_str(), R("log.gone" + std::to_string(ii)).c_str()));
  };
  Links(0, 16);
  Prepare({A, C, D}, A, "1");
  Links(16, 32);
  ASSERT_TRUE(testsupport::ListedBefore(m_root, "log.gone", A) || testsupport::ListedBefore(m_root, "log.gone", C) ||
              testsupport::ListedBefore(m_root, "log.gone", D));
  m_p->ManageLogDirectories(nullptr);
  EXPECT_EQ(Left({A, C, D}), (std::set<std::string>{A}));
  EXPECT_TRUE(Exists(R("log.gone0")));  // the links themselves stay
}

// The current folder is never pruned by its own pass, even when older
// groups are newer than it (a clock set back).
TEST_F(LogDirsTest, OwnFolderIsNeverDeleted) {
  Prepare({A, B, D}, D, "1");
  m_p->ManageLogDirectories(nullptr);
  EXPECT_EQ(Left({A, B, D}), (std::set<std::string>{A, B, D}));
}

// In a folder every user logs into (sticky, open to all) only the session
// user's own old folders go. Another user's folders stay, however old or
// however many of his newer ones push them out of the kept groups: his bait
// (whose folder he exchanges with his link to a root-only folder while the
// pass runs) and a second user's own log folder. The session's own old
// folder is emptied through its descriptor: the link he swaps into a
// folder of his inside it at the moment it is checked is removed as a
// link, and the root-only folder keeps its file.
TEST_F(LogDirsTest, OnlyTheUsersOwnFoldersGoAndNothingThroughALink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  ASSERT_EQ(0, chmod(m_tmp.path().c_str(), 0755));
  m_root = m_tmp / "shared";
  ASSERT_EQ(0, mkdir(m_root.c_str(), 0700));
  ASSERT_EQ(0, chmod(m_root.c_str(), 01777));
  const std::string strSafe = m_tmp / "rootonly";
  ASSERT_EQ(0, mkdir(strSafe.c_str(), 0700));
  WriteFile(strSafe + "/keep.txt", "root's");
  Prepare({A, C}, A, "1");
  ASSERT_EQ(0, chmod(R(C).c_str(), 0711));
  const std::string strDrop = R(C) + "/drop";
  ASSERT_EQ(0, mkdir(strDrop.c_str(), 0700));
  ASSERT_EQ(0, chmod(strDrop.c_str(), 01777));
  const char* const kBait = "log.20000101000000000000";
  const char* const kSecond = "log.20010101000000000000";
  std::set<std::string> theirs = {kBait, kSecond};
  std::string strFuture;
  for (int i = 1; i <= 6; i++) {
    const std::string strName = "log.209901" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "000000000000";
    theirs.insert(strName);
    strFuture += " \"$1/" + strName + "\"";
  }
  // His folders, each with a folder and a link to the root-only folder.
  ASSERT_EQ(0, trustrace::AsOther("for d in \"$3\" \"$1/" + std::string(kBait) + "\"" + strFuture +
                                      "; do mkdir -p \"$d/sub\" && echo x > \"$d/sub/f\" && ln -s \"$2\" \"$d/lnk\" "
                                      "|| exit 1; done",
                                  {m_root, strSafe, strDrop}));
  ASSERT_EQ(0, mkdir(R(kSecond).c_str(), 0700));
  WriteFile(R(kSecond) + "/qvm.log", "4242's");
  ASSERT_EQ(0, chown(R(kSecond).c_str(), 4242, 4242));
  ASSERT_EQ(0, chown((R(kSecond) + "/qvm.log").c_str(), 4242, 4242));
  auto exchange = [&] {
    for (const std::string& d : {strDrop, R(kBait)})
      EXPECT_EQ(0, trustrace::AsOther(trustrace::kExchange, {d + "/sub", d + "/lnk"})) << d;
  };
  trustrace::Moment moment{"subfolder", R(C), exchange};
  {
    trustrace::HookScope hook(&moment);
    m_p->ManageLogDirectories(nullptr);
  }
  EXPECT_EQ(moment.iRan, 1) << "the pass checked no folder of its own before emptying it";
  EXPECT_EQ("root's", testsupport::ReadFile(strSafe + "/keep.txt"));
  EXPECT_EQ(Left({A, C}), (std::set<std::string>{A}));
  EXPECT_EQ(Left(theirs), theirs) << "another user's folder went";
  EXPECT_EQ("4242's", testsupport::ReadFile(R(kSecond) + "/qvm.log"));
  EXPECT_EQ("x\n", testsupport::ReadFile(R(kBait) + "/lnk/f"));
}

TEST_F(LogDirsTest, RunsOnItsThreadAndStops) {
  Prepare({A, C, D}, A, "1");
  COsThread* posthread = new COsThread();
  m_p->m_pvManageLogDirectoriesThread = posthread;
  ASSERT_EQ(OS_STS_SUCCESS, posthread->Start("managelogdirectories", COsCfgImpl::ManageLogDirectoriesLaunchpad, m_p));
  EXPECT_EQ(OS_STS_SUCCESS, posthread->ThreadWait(10000));
  m_p->StopManageLogDirectories();
  EXPECT_EQ(m_p->m_pvManageLogDirectoriesThread, nullptr);
  m_p->StopManageLogDirectories();  // nothing left to stop
  EXPECT_EQ(Left({A, C, D}), (std::set<std::string>{A}));
}

}  // namespace
