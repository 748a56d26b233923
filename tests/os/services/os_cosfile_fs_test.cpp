// Tests of the bounded reads of a descriptor, the whole-file copies, renames
// and reads through the file layer's seam, and COsFile's open-file listing.
// Everything happens inside a temporary folder.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosfile_fd.h"
#include "os_cosmem.h"
#include "os_fs.h"
#include "os_oschild.h"
#include "os_osenv.h"
#include "testpaths.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

bool IsThere(const std::string& a_path) {
  struct stat st;
  return lstat(a_path.c_str(), &st) == 0;
}

std::string RandomBytes(size_t a_n) {
  std::mt19937 gen(12345);
  std::string s(a_n, '\0');
  for (auto& c : s) c = (char)(gen() & 0xff);
  return s;
}

class FsTest : public ::testing::Test {
 protected:
  TempDir m_tmp;
  std::string P(const std::string& a_name) { return m_tmp / a_name; }
};

// ---- Bounded reads ---------------------------------------------------------------

// A whole-file read is bounded before it is read: a (sparse) file past the
// bound is refused by its size alone, a pipe once it passes the bound; up to
// the bound everything is read. The seam's read refuses a file past
// OS_FILE_READWHOLE_MAX the same way.
TEST_F(FsTest, WholeFileReadsAreBoundedBeforeTheyRead) {
  struct Case {
    const char* name;
    uint64_t u64Size;
    bool blPipe, blRead;
  } cases[] = {
      {"file at the bound", 4096, false, true},
      {"file one byte past it", 4097, false, false},
      {"sparse file of 20 GB", 20000000000ull, false, false},
      {"pipe at the bound", 4096, true, true},
      {"pipe past it", 70000, true, false},
  };
  for (const Case& c : cases) {
    std::string str = "old";
    bool blRead = false;
    int iErrno = 0;
    if (c.blPipe) {
      int aiPipe[2];
      ASSERT_EQ(0, pipe(aiPipe));
      std::thread writer([&] {
        // The reader closes its end early: the write fails (EPIPE), no signal.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        const std::string strData(c.u64Size, 'p');
        OsFileWriteFully(aiPipe[1], strData.data(), strData.size());
        close(aiPipe[1]);
      });
      blRead = OsFileReadBounded(aiPipe[0], 4096, &str);
      iErrno = errno;
      close(aiPipe[0]);
      writer.join();
    } else {
      WriteFile(P("f"), "");
      ASSERT_EQ(0, truncate(P("f").c_str(), (off_t)c.u64Size));
      const int iFd = open(P("f").c_str(), O_RDONLY);
      ASSERT_GE(iFd, 0);
      blRead = OsFileReadBounded(iFd, 4096, &str);
      iErrno = errno;
      // Refused by its size: nothing was read.
      EXPECT_EQ(blRead ? (off_t)c.u64Size : 0, lseek(iFd, 0, SEEK_CUR)) << c.name;
      close(iFd);
    }
    EXPECT_EQ(c.blRead, blRead) << c.name;
    EXPECT_EQ(blRead ? c.u64Size : 0u, str.size()) << c.name;
    if (!blRead) {
      EXPECT_EQ(EFBIG, iErrno) << c.name;
    }
  }
  WriteFile(P("big"), "");
  ASSERT_EQ(0, truncate(P("big").c_str(), (off_t)OS_FILE_READWHOLE_MAX + 1));
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, m_tmp.path().c_str(), 0, 0);
  ASSERT_GE(iDir, 0);
  std::string strBig = "old";
  EXPECT_EQ(-EFBIG, OsFsReadAt(iDir, "big", 0, OS_FILE_READWHOLE_MAX, &strBig));
  EXPECT_TRUE(strBig.empty());
  close(iDir);
}

// ---- Copy and Move ----------------------------------------------------------------

// A copy moves every byte across the copy's blocks (three 2 MiB blocks, the
// last short) and replaces a longer destination whole.
TEST_F(FsTest, CopyMovesEveryByteAcrossBlocksAndReplacesTheDestination) {
  std::string data = RandomBytes(5 * 1024 * 1024 + 17);
  WriteFile(P("src"), data);
  WriteFile(P("dst"), std::string(6 * 1024 * 1024, 'z'));
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, m_tmp.path().c_str(), 0, 0);
  ASSERT_GE(iDir, 0);
  ASSERT_EQ(0, OsFsCopyAt(iDir, "src", 0, iDir, "dst"));
  EXPECT_TRUE(ReadFile(P("dst")) == data);
  WriteFile(P("empty"), "");
  EXPECT_EQ(0, OsFsCopyAt(iDir, "empty", 0, iDir, "dst"));
  EXPECT_EQ("", ReadFile(P("dst")));
  close(iDir);
}

// A rename goes through the seam's held folders.
TEST_F(FsTest, Move) {
  WriteFile(P("a"), "1");
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, m_tmp.path().c_str(), 0, 0);
  ASSERT_GE(iDir, 0);
  EXPECT_EQ(0, OsFsRenameAt(iDir, "a", iDir, "b"));
  EXPECT_EQ("1", ReadFile(P("b")));
  EXPECT_FALSE(IsThere(P("a")));
  EXPECT_EQ(-ENOENT, OsFsRenameAt(iDir, "a", iDir, "c"));
  EXPECT_EQ(-EINVAL, OsFsRenameAt(iDir, nullptr, iDir, "c"));
  EXPECT_EQ(-EINVAL, OsFsRenameAt(iDir, "b", iDir, nullptr));
  close(iDir);
}

// ---- Overlong paths -------------------------------------------------------------------------

TEST_F(FsTest, OverlongPathsAreRefused) {
  // One component longer than any file name, and a path past 511 characters.
  std::string tooLong = P(std::string(300, 'n'));
  std::string deep = P(std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c'));
  for (const std::string& path : {tooLong, deep}) {
    OsFsCallerDir dir;
    EXPECT_NE(0, OsFsOpenCallerDir(path.c_str(), 0, &dir)) << path.size();
  }
}

// ---- Whole reads ----------------------------------------------------------------

// What is read whole must be a plain file at that very name: a FIFO (which
// would block the reader until a writer came), a link, a folder or a device
// is refused at once by the seam's read, and the FIFO is left unopened by
// any writer.
TEST_F(FsTest, WholeReadsRefuseAnythingButARegularFileWithoutBlocking) {
  WriteFile(P("target"), "secret");
  ASSERT_EQ(0, mkfifo(P("fifo").c_str(), 0600));
  ASSERT_EQ(0, symlink(P("target").c_str(), P("link").c_str()));
  ASSERT_EQ(0, mkdir(P("folder").c_str(), 0700));
  for (const std::string& strPath : {P("fifo"), P("link"), P("folder"), std::string("/dev/null")}) {
    const auto start = std::chrono::steady_clock::now();
    OsFsCallerDir dir;
    ASSERT_EQ(0, OsFsOpenCallerDir(strPath.c_str(), 0, &dir)) << strPath;
    std::string str = "old";
    EXPECT_EQ(-ELOOP, OsFsReadAt(dir.iDir, dir.szName, 0, 1024, &str)) << strPath;
    EXPECT_TRUE(str.empty()) << strPath;
    close(dir.iDir);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << strPath;
  }
}

// ---- FilesInUse ---------------------------------------------------------------------------------

TEST_F(FsTest, FilesInUseFindsThisProcess) {
  WriteFile(P("held1"), "1");
  WriteFile(P("held2"), "2");
  int fd1 = open(P("held1").c_str(), O_RDONLY);
  int fd2 = open(P("held2").c_str(), O_RDONLY);
  std::string n1 = P("held1"), n2 = P("held2");
  const char* names[] = {n1.c_str(), n2.c_str(), nullptr};
  char comm[64] = "";
  int cfd = open("/proc/self/comm", O_RDONLY);
  ssize_t cn = read(cfd, comm, sizeof comm - 1);
  close(cfd);
  comm[cn > 0 ? cn : 0] = '\0';
  comm[strcspn(comm, "\n")] = '\0';

  OsFileAndProcess* list = nullptr;
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::FilesInUse(names, &list, false, false));
  ASSERT_NE(nullptr, list);
  int mine = 0;
  for (int i = 0; list[i].szProgram[0]; i++) {
    if (list[i].u64ProcessId != (uint64_t)getpid()) continue;
    mine++;
    EXPECT_STREQ(comm, list[i].szProgram);
    EXPECT_TRUE(n1 == list[i].szFile || n2 == list[i].szFile) << list[i].szFile;
    EXPECT_EQ(0, list[i].szDisplayName[0]);
  }
  EXPECT_EQ(2, mine);
  OSMEMFREE(list);

  ASSERT_EQ(OS_STS_SUCCESS, COsFile::FilesInUse(names, &list, true, false));
  mine = 0;
  for (int i = 0; list[i].szProgram[0]; i++) mine += list[i].u64ProcessId == (uint64_t)getpid();
  EXPECT_EQ(1, mine);
  OSMEMFREE(list);

  close(fd1);
  close(fd2);
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::FilesInUse(names, &list, false, false));
  EXPECT_EQ(0, list[0].szProgram[0]);
  OSMEMFREE(list);

  const char* none[] = {"", nullptr};
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::FilesInUse(none, &list, false, false));
  EXPECT_EQ(0, list[0].szProgram[0]);
  OSMEMFREE(list);
  EXPECT_EQ(OS_STS_BADARG, COsFile::FilesInUse(nullptr, &list, false, false));
  EXPECT_EQ(OS_STS_BADARG, COsFile::FilesInUse(names, nullptr, false, false));
}

// A file is also in use while a process maps it (with no descriptor left
// open), and a folder while a process sits in it.
TEST_F(FsTest, FilesInUseFindsMappingsAndCurrentFolders) {
  std::string mapped = P("mapped.bin"), folder = P("sitting");
  WriteFile(mapped, "mapped content");
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  OsChild child({std::string(testsupport::TestBinDir()) + "/os_cosfile_fs_helper", "hold", mapped, folder});
  ASSERT_TRUE(child.Started());
  ASSERT_EQ("ready", child.ReadLine());
  const char* names[] = {mapped.c_str(), folder.c_str(), nullptr};
  for (bool blOnePerProcess : {false, true}) {
    OsFileAndProcess* list = nullptr;
    ASSERT_EQ(OS_STS_SUCCESS, COsFile::FilesInUse(names, &list, blOnePerProcess, false));
    ASSERT_NE(nullptr, list);
    std::set<std::string> found;
    for (int i = 0; list[i].szProgram[0]; i++) {
      if (list[i].u64ProcessId != (uint64_t)child.Pid()) continue;
      EXPECT_STREQ("os_cosfile_fs_h", list[i].szProgram);  // the name the system keeps, cut to 15
      found.insert(list[i].szFile);
    }
    OSMEMFREE(list);
    if (blOnePerProcess) {
      EXPECT_EQ(1u, found.size());
    } else {
      EXPECT_EQ((std::set<std::string>{mapped, folder}), found);
    }
  }
  child.CloseInput();
  EXPECT_EQ(0, child.Wait());
}

// Root sees the files other users' processes hold, as before: /proc's
// folders of another user's process are listed all the same.
TEST_F(FsTest, FilesInUseAsRootFindsAnotherUsersProcess) {
  if (geteuid() != 0) GTEST_SKIP() << "only root looks into another user's process";
  const std::string held = P("held.bin");
  WriteFile(held, "x");
  OsChild child([&](OsChild& a_parent) {
    const int iFd = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    if (iFd < 0 || setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 3;
    a_parent.WriteLine("ready");
    a_parent.ReadLine(60000);
    close(iFd);
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ("ready", child.ReadLine());
  const char* names[] = {held.c_str(), nullptr};
  OsFileAndProcess* list = nullptr;
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::FilesInUse(names, &list, false, false));
  std::set<std::string> found;
  for (int i = 0; list[i].szProgram[0]; i++)
    if (list[i].u64ProcessId == (uint64_t)child.Pid()) found.insert(list[i].szFile);
  OSMEMFREE(list);
  EXPECT_EQ((std::set<std::string>{held}), found);
  child.CloseInput();
  EXPECT_EQ(0, child.Wait());
}

}  // namespace
