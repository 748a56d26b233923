// Tests of the static file-system operations of COsFile: folders, copies,
// deletion, permissions, whole-file writes and the open-file listing, and
// the bounded reads of a descriptor. Everything happens inside a temporary
// folder.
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

mode_t ModeOf(const std::string& a_path) {
  struct stat st;
  return lstat(a_path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (mode_t)-1;
}

bool IsThere(const std::string& a_path) {
  struct stat st;
  return lstat(a_path.c_str(), &st) == 0;
}

void MakeDir(const std::string& a_path) { ASSERT_EQ(0, mkdir(a_path.c_str(), 0755)) << a_path; }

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

// ---- Create --------------------------------------------------------------------

TEST_F(FsTest, CreateMakesEveryLevelWithExactModeWithoutTouchingTheMask) {
  mode_t old = umask(022);
  std::string deep = P("a/b/c");
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::Create(deep.c_str(), nullptr));
  for (const char* level : {"a", "a/b", "a/b/c"}) EXPECT_EQ(01777u, ModeOf(P(level))) << level;
  // The creation mask is left as it was.
  EXPECT_EQ(022u, umask(old));
  // A second creation finds it there.
  EXPECT_EQ(OS_STS_EXISTS, COsFile::Create(deep.c_str(), nullptr));
  // Backslashes and doubled separators are accepted.
  std::string mixed = m_tmp.path() + "\\x//y\\z";
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::Create(mixed.c_str(), nullptr));
  EXPECT_TRUE(IsThere(P("x/y/z")));
  // More levels than one split can name are still all made.
  std::string many = P("m");
  for (int i = 0; i < 70; i++) many += "/l";
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::Create(many.c_str(), nullptr));
  EXPECT_TRUE(IsThere(many));
}

TEST_F(FsTest, CreateStatuses) {
  WriteFile(P("file"), "x");
  std::string longPath = m_tmp.path() + "/" + std::string(600, 'q');
  const struct {
    const char* what;
    std::string path;
    EOSSTS expected;
  } cases[] = {
      {"root", "/", OS_STS_EXISTS},
      {"dot", ".", OS_STS_EXISTS},
      {"empty", "", OS_STS_EXISTS},
      {"dots and slashes", "./..//.", OS_STS_EXISTS},
      {"existing folder", m_tmp.path(), OS_STS_EXISTS},
      {"below a file", P("file/sub"), OS_STS_FILENOTFOUND},
      {"too long", longPath, OS_STS_FAIL},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, COsFile::Create(c.path.c_str(), nullptr)) << c.what;
  EXPECT_EQ(OS_STS_FAIL, COsFile::Create(nullptr, nullptr));
}

TEST_F(FsTest, CreateInReadOnlyFolderIsDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  MakeDir(P("ro"));
  chmod(P("ro").c_str(), 0555);
  EXPECT_EQ(OS_STS_ACCESSDENIED, COsFile::Create(P("ro/sub").c_str(), nullptr));
  chmod(P("ro").c_str(), 0755);
}

TEST_F(FsTest, CreateTraceFileNamesExistingFolders) {
  // The trace file name is read once per process: a fresh program checks it.
  std::string trace = P("trace.txt");
  testsupport::ScopedEnv env("QVM_TRACE_COSFILE_CREATE", trace.c_str());
  std::string out;
  ASSERT_EQ(0, testsupport::RunCommand(std::string(testsupport::TestBinDir()) + "/os_cosfile_fs_helper create '" +
                                           m_tmp.path() + "' '" + P("new") + "'",
                                       &out));
  EXPECT_EQ("261\n0\n", out);
  // Only the folder that was already there is named.
  EXPECT_EQ("exists: " + std::string(15, ' ') + " " + std::string(15, ' ') + " " + m_tmp.path() + "\r\n",
            ReadFile(trace));
}

// ---- Copy and Move ----------------------------------------------------------------

TEST_F(FsTest, CopyMovesEveryByteAcrossBlocksAndTruncatesTheDestination) {
  std::string data = RandomBytes(5 * 1024 * 1024 + 17);  // three 2 MiB blocks, the last short
  WriteFile(P("src"), data);
  WriteFile(P("dst"), std::string(6 * 1024 * 1024, 'z'));
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::Copy(P("src").c_str(), P("dst").c_str()));
  EXPECT_TRUE(ReadFile(P("dst")) == data);
  WriteFile(P("empty"), "");
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::Copy(P("empty").c_str(), P("dst").c_str()));
  EXPECT_EQ("", ReadFile(P("dst")));
}

TEST_F(FsTest, CopyFailures) {
  WriteFile(P("src"), "content");
  MakeDir(P("folder"));
  EXPECT_EQ(OS_STS_BADARG, COsFile::Copy(nullptr, P("dst").c_str()));
  EXPECT_EQ(OS_STS_BADARG, COsFile::Copy(P("src").c_str(), nullptr));
  EXPECT_EQ(OS_STS_FAIL, COsFile::Copy(P("missing").c_str(), P("dst").c_str()));
  EXPECT_FALSE(IsThere(P("dst")));
  EXPECT_EQ(OS_STS_FAIL, COsFile::Copy(P("src").c_str(), P("nofolder/dst").c_str()));
  EXPECT_EQ(OS_STS_FAIL, COsFile::Copy(P("src").c_str(), P("folder").c_str()));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::Copy(P("src").c_str(), P("dst").c_str()));
}

TEST_F(FsTest, CopyToAFullDeviceIsAFailure) {
  if (!IsThere("/dev/full")) GTEST_SKIP() << "no /dev/full";
  WriteFile(P("src"), RandomBytes(3 * 1024 * 1024));
  EXPECT_EQ(OS_STS_FAIL, COsFile::Copy(P("src").c_str(), "/dev/full"));
  WriteFile(P("small"), "a few bytes");
  EXPECT_EQ(OS_STS_FAIL, COsFile::Copy(P("small").c_str(), "/dev/full"));
}

TEST_F(FsTest, CopyOntoItselfKeepsTheFile) {
  WriteFile(P("same"), "precious");
  ASSERT_EQ(0, symlink(P("same").c_str(), P("alias").c_str()));
  EXPECT_EQ(OS_STS_FAIL, COsFile::Copy(P("same").c_str(), P("same").c_str()));
  EXPECT_EQ(OS_STS_FAIL, COsFile::Copy(P("same").c_str(), P("alias").c_str()));
  EXPECT_EQ("precious", ReadFile(P("same")));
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

// ---- Delete ------------------------------------------------------------------------

TEST_F(FsTest, DeleteByKind) {
  MakeDir(P("full"));
  WriteFile(P("full/f"), "x");
  MakeDir(P("full/sub"));
  WriteFile(P("full/sub/g"), "y");
  WriteFile(P("file"), "z");
  const EOSFILETYPE folder = OS_FILETYPE_FOLDER, file = OS_FILETYPE_FILE;
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::Delete(P("missing").c_str(), file, 0, false));
  EXPECT_EQ(OS_STS_FAIL, COsFile::Delete(P("full").c_str(), file, 1, false));
  EXPECT_EQ(OS_STS_FAIL, COsFile::Delete(P("file").c_str(), folder, 1, false));
  EXPECT_EQ(OS_STS_FAIL, COsFile::Delete(P("file").c_str(), (EOSFILETYPE)0, 1, false));
  EXPECT_EQ(OS_STS_FAIL, COsFile::Delete(P("full").c_str(), folder, 0, false));
  EXPECT_TRUE(IsThere(P("full/sub/g")));
  EXPECT_EQ(OS_STS_BADARG, COsFile::Delete(P("full/*").c_str(), file, 0, false));
  EXPECT_EQ(OS_STS_BADARG, COsFile::Delete(nullptr, file, 0, false));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::Delete(P("full").c_str(), folder, 1, false));
  EXPECT_FALSE(IsThere(P("full")));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::Delete(P("file").c_str(), file, 0, false));
  EXPECT_FALSE(IsThere(P("file")));
}

TEST_F(FsTest, DeleteWithWildcardTakesTheFilesAndLeavesTheFolders) {
  MakeDir(P("d"));
  WriteFile(P("d/one.txt"), "1");
  WriteFile(P("d/two.log"), "2");
  MakeDir(P("d/keep"));
  WriteFile(P("d/keep/inner"), "3");
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::Delete(P("d/*").c_str(), OS_FILETYPE_FILE, 1, true));
  EXPECT_FALSE(IsThere(P("d/one.txt")));
  EXPECT_FALSE(IsThere(P("d/two.log")));
  EXPECT_TRUE(IsThere(P("d/keep/inner")));
}

TEST_F(FsTest, DeleteNeverLeavesTheTreeThroughALink) {
  MakeDir(P("outside"));
  WriteFile(P("outside/treasure"), "keep me");
  MakeDir(P("tree"));
  ASSERT_EQ(0, symlink(P("outside").c_str(), P("tree/link").c_str()));
  ASSERT_EQ(0, symlink(P("nowhere").c_str(), P("tree/dangling").c_str()));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::Delete(P("tree").c_str(), OS_FILETYPE_FOLDER, 1, false));
  EXPECT_FALSE(IsThere(P("tree")));
  EXPECT_EQ("keep me", ReadFile(P("outside/treasure")));
}

// ---- CopyDirectory ---------------------------------------------------------------------

class CopyDirectoryTest : public FsTest {
 protected:
  void SetUp() override {
    MakeDir(P("src"));
    WriteFile(P("src/top"), "top");
    MakeDir(P("src/sub"));
    WriteFile(P("src/sub/mid"), "mid");
    MakeDir(P("src/sub/deeper"));
    WriteFile(P("src/sub/deeper/low"), "low");
  }
};

TEST_F(CopyDirectoryTest, WithoutCallback) {
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::CopyDirectory(P("src").c_str(), P("flat").c_str(), false, nullptr, nullptr));
  EXPECT_EQ("top", ReadFile(P("flat/top")));
  EXPECT_FALSE(IsThere(P("flat/sub")));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::CopyDirectory(P("src").c_str(), P("all").c_str(), true, nullptr, nullptr));
  EXPECT_EQ("low", ReadFile(P("all/sub/deeper/low")));
  EXPECT_EQ("mid", ReadFile(P("all/sub/mid")));
}

TEST_F(CopyDirectoryTest, AFailedFileCopyIsReported) {
  // A folder where the copy of a file should go makes that copy fail.
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::Create(P("dst/top").c_str(), nullptr));
  EXPECT_NE(OS_STS_SUCCESS, COsFile::CopyDirectory(P("src").c_str(), P("dst").c_str(), true, nullptr, nullptr));
  EXPECT_EQ("mid", ReadFile(P("dst/sub/mid")));  // the rest is still copied
}

struct CallbackLog {
  std::string asked;
  EOSSTS (*answer)(const OsFileCopyDirectoryInfo*);
};

EOSSTS Record(OsFileCopyDirectoryInfo* a_pinfo) {
  auto* log = (CallbackLog*)a_pinfo->pvUser;
  EXPECT_EQ(32u, a_pinfo->u32Size);
  const char* name = strrchr(a_pinfo->szSource, '/') + 1;
  log->asked += std::string(a_pinfo->posfileinfo ? "f:" : "d:") + name + " ";
  return log->answer(a_pinfo);
}

TEST_F(CopyDirectoryTest, CallbackAnswers) {
  const struct {
    const char* what;
    EOSSTS (*answer)(const OsFileCopyDirectoryInfo*);
    EOSSTS result;
    bool top, mid, low;
  } cases[] = {
      {"copy all", [](const OsFileCopyDirectoryInfo*) { return OS_STS_SUCCESS; }, OS_STS_SUCCESS, true, true, true},
      {"skip all", [](const OsFileCopyDirectoryInfo*) { return OS_STS_CANCEL; }, OS_STS_SUCCESS, false, false, false},
      {"whole tree without asking",
       [](const OsFileCopyDirectoryInfo* i) { return i->posfileinfo ? OS_STS_SUCCESS : OS_STS_NOTFOUND; },
       OS_STS_SUCCESS, true, true, true},
      {"unexpected", [](const OsFileCopyDirectoryInfo*) { return (EOSSTS)42; }, (EOSSTS)42, false, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string dst = P("dst" + std::to_string(n++));
    CallbackLog log{"", c.answer};
    EXPECT_EQ(c.result, COsFile::CopyDirectory(P("src").c_str(), dst.c_str(), true, Record, &log)) << c.what;
    EXPECT_EQ(c.top, IsThere(dst + "/top")) << c.what;
    EXPECT_EQ(c.mid, IsThere(dst + "/sub/mid")) << c.what;
    EXPECT_EQ(c.low, IsThere(dst + "/sub/deeper/low")) << c.what;
    if (std::string(c.what) == "whole tree without asking") {
      // Asked about the top file and the folder, never about what lies below.
      EXPECT_EQ(std::string::npos, log.asked.find("mid")) << log.asked;
      EXPECT_NE(std::string::npos, log.asked.find("d:sub")) << log.asked;
    }
    if (std::string(c.what) == "skip all") {
      EXPECT_FALSE(IsThere(dst)) << "nothing copied, nothing made";
    }
  }
}

// ---- Overlong paths -------------------------------------------------------------------------

TEST_F(FsTest, OverlongPathsFailWithTheirStatus) {
  WriteFile(P("src"), "x");
  // One component longer than any file name, and a path past 511 characters.
  std::string tooLong = P(std::string(300, 'n'));
  std::string deep = P(std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c'));
  for (const std::string& path : {tooLong, deep}) {
    EXPECT_EQ(OS_STS_FAIL, COsFile::Create(path.c_str(), nullptr)) << path.size();
    EXPECT_EQ(OS_STS_FAIL, COsFile::Copy(P("src").c_str(), path.c_str())) << path.size();
    EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::SetFileAccess(path.c_str(), OS_FILEACCESS_READ, false, 0));
    EXPECT_EQ(OS_STS_FAIL, COsFile::WriteFile(path.c_str(), "x", true, false, -1, 0, false)) << path.size();
    OsFsCallerDir dir;
    EXPECT_NE(0, OsFsOpenCallerDir(path.c_str(), 0, &dir)) << path.size();
  }
  // A name the system cannot even look up is not reported as deleted.
  EXPECT_EQ(OS_STS_FAIL, COsFile::Delete(tooLong.c_str(), OS_FILETYPE_FILE, 0, false));
  EXPECT_EQ("x", ReadFile(P("src")));
}

// ---- Permissions ---------------------------------------------------------------------------

TEST_F(FsTest, SetFileAccessThroughATree) {
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::Create(P("t/sub").c_str(), nullptr));
  WriteFile(P("t/sub/f"), "x");
  WriteFile(P("outside"), "x");
  chmod(P("outside").c_str(), 0600);
  ASSERT_EQ(0, symlink(P("outside").c_str(), P("t/link").c_str()));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::SetFileAccess((P("t") + "/").c_str(), OS_FILEACCESS_READWRITE, true, 0));
  EXPECT_EQ(0770u, ModeOf(P("t")));
  EXPECT_EQ(0770u, ModeOf(P("t/sub")));
  EXPECT_EQ(0770u, ModeOf(P("t/sub/f")));
  EXPECT_EQ(0600u, ModeOf(P("outside")));  // links are passed over
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::SetFileAccess(P("t/sub/f").c_str(), OS_FILEACCESS_READ, false, 0));
  EXPECT_EQ(0444u, ModeOf(P("t/sub/f")));
  EXPECT_EQ(OS_STS_BADARG, COsFile::SetFileAccess(P("t").c_str(), OS_FILEACCESS_WRITE, true, 0));
  EXPECT_EQ(0770u, ModeOf(P("t/sub")));
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::SetFileAccess(P("missing").c_str(), OS_FILEACCESS_READ, false, 0));
  EXPECT_EQ(OS_STS_BADARG, COsFile::SetFileAccess(nullptr, OS_FILEACCESS_READ, false, 0));
  chmod(P("t").c_str(), 0755);
}

// ---- WriteFile ------------------------------------------------------------------

TEST_F(FsTest, WriteFileWaitsForTheLockOfAnotherProcess) {
  WriteFile(P("locked"), "data");
  OsChildLock lock(P("locked"), 0, 1);
  ASSERT_TRUE(lock.Held());
  EXPECT_EQ(OS_STS_BUSY, COsFile::WriteFile(P("locked").c_str(), "new", true, false, 200, 0, false));
  EXPECT_EQ("data", ReadFile(P("locked")));
}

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

TEST_F(FsTest, WriteFileReplacesOrAppends) {
  WriteFile(P("f"), "a much longer old text");
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::WriteFile(P("f").c_str(), "short", false, false, 1000, 0, false));
  EXPECT_EQ("short", ReadFile(P("f")));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::WriteFile(P("f").c_str(), "+more", false, true, -1, 0, true));
  EXPECT_EQ("short+more", ReadFile(P("f")));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::WriteFile(P("g").c_str(), "abcdef", false, false, -1, 3, false));
  EXPECT_EQ("abc", ReadFile(P("g")));
  EXPECT_EQ(OS_STS_FAIL, COsFile::WriteFile(nullptr, "x", true, false, -1, 0, false));
  EXPECT_EQ(OS_STS_FAIL, COsFile::WriteFile(P("g").c_str(), nullptr, true, false, -1, 0, false));
  EXPECT_EQ(OS_STS_FAIL, COsFile::WriteFile(P("nofolder/g").c_str(), "x", true, false, -1, 0, false));
}

TEST_F(FsTest, WriteFileToAFullDeviceIsAFailure) {
  if (!IsThere("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string big(1024 * 1024, 'b');
  EXPECT_EQ(OS_STS_FAIL, COsFile::WriteFile("/dev/full", big.c_str(), true, false, -1, 0, true));
  EXPECT_EQ(OS_STS_FAIL, COsFile::WriteFile("/dev/full", "tiny", true, true, -1, 0, true));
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
