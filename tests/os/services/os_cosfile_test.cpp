// Tests of the file handle of COsFile: open modes, reading and writing,
// formatted output, position and size, byte-range locks and time stamps.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_oschild.h"
#include "os_osenv.h"
#include "testsupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The printf buffer comes from the tracked memory: give the program a manager.
OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

bool Exists(const std::string& a_str) { return access(a_str.c_str(), F_OK) == 0; }

std::string RealPath(const std::string& a_str) {
  char sz[PATH_MAX];
  return realpath(a_str.c_str(), sz) ? std::string(sz) : std::string();
}

// Whether another process could take the range now.
bool OtherProcessCanLock(const std::string& a_strPath, off_t a_offStart, off_t a_offLen) {
  OsChildLock other(a_strPath, a_offStart, a_offLen);
  return other.Held();
}

// A folder of the test held open, as a caller holds one through the seam.
class HeldDir {
 public:
  explicit HeldDir(const std::string& a_str) : m_iFd(open(a_str.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~HeldDir() {
    if (m_iFd >= 0) close(m_iFd);
  }
  HeldDir(const HeldDir&) = delete;
  HeldDir& operator=(const HeldDir&) = delete;
  int Fd() const { return m_iFd; }

 private:
  int m_iFd;
};

TEST(FileOpen, ArgumentChecks) {
  TempDir tmp;
  HeldDir dir(tmp.path());
  ASSERT_GE(dir.Fd(), 0);
  COsFile file;
  const std::string strLong(256, 'a');
  struct {
    int iDir;
    const char* szName;
    int iMode, iAccess, iShare;
  } acase[] = {
      {dir.Fd(), nullptr, 1, 3, 4}, {dir.Fd(), "f", 0, 3, 4}, {dir.Fd(), "f", 6, 3, 4}, {dir.Fd(), "f", 1, 0, 4},
      {dir.Fd(), "f", 1, 5, 4},     {dir.Fd(), "f", 1, 3, 0}, {dir.Fd(), "f", 1, 3, 5}, {-1, "f", 1, 3, 4},
      {dir.Fd(), "", 1, 3, 4},      {dir.Fd(), ".", 1, 3, 4}, {dir.Fd(), "..", 1, 3, 4}, {dir.Fd(), "a/f", 1, 3, 4},
      {dir.Fd(), strLong.c_str(), 1, 3, 4},
  };
  ASSERT_EQ(0, mkdir((tmp / "a").c_str(), 0700));
  for (const auto& c : acase)
    EXPECT_EQ(OS_STS_BADARG, file.OpenAt(c.iDir, c.szName, (EOSFILEOPEN)c.iMode, (EOSFILEACCESS)c.iAccess,
                                         (EOSFILESHARE)c.iShare))
        << (c.szName ? c.szName : "(null)");
  EXPECT_FALSE(Exists(tmp / "f"));
  EXPECT_FALSE(Exists(tmp / "a/f"));
  EXPECT_FALSE(file.IsOpen());
}

TEST(FileOpen, ModesOnMissingAndExisting) {
  TempDir tmp;
  HeldDir dir(tmp.path());
  COsFile file;
  const std::string strMissing = tmp / "missing";
  // Existing: a missing file fails without being made, whatever the access;
  // errno is kept.
  for (EOSFILEACCESS eosfileaccess : {OS_FILEACCESS_READ, OS_FILEACCESS_WRITE, OS_FILEACCESS_READWRITE}) {
    EXPECT_EQ(OS_STS_FILENOTFOUND,
              file.OpenAt(dir.Fd(), "missing", OS_FILEOPEN_EXISTING, eosfileaccess, OS_FILESHARE_READWRITE));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_FALSE(Exists(strMissing));
  }
  // Create with read access does not create ("r+"), nor does Always.
  for (EOSFILEOPEN eosfileopen : {OS_FILEOPEN_CREATE, OS_FILEOPEN_ALWAYS, OS_FILEOPEN_TEMPORARY}) {
    EXPECT_EQ(OS_STS_FILENOTFOUND,
              file.OpenAt(dir.Fd(), "missing", eosfileopen, OS_FILEACCESS_READ, OS_FILESHARE_READWRITE));
    EXPECT_FALSE(Exists(strMissing));
  }
  // Always with write access creates it.
  EXPECT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "missing", OS_FILEOPEN_ALWAYS, OS_FILEACCESS_WRITE, OS_FILESHARE_READWRITE));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_TRUE(Exists(strMissing));
  file.Close();

  // Always on an existing file keeps its content; create truncates it.
  const std::string str = tmp / "f";
  WriteFile(str, "content");
  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "f", OS_FILEOPEN_ALWAYS, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE));
  file.Close();
  EXPECT_EQ("content", ReadFile(str));
  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "f", OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE, OS_FILESHARE_READWRITE));
  file.Close();
  EXPECT_EQ("", ReadFile(str));

  // No stream for a folder or for execute access.
  ASSERT_EQ(0, mkdir((tmp / "sub").c_str(), 0700));
  EXPECT_EQ(OS_STS_FAIL, file.OpenAt(dir.Fd(), "sub", OS_FILEOPEN_FOLDER, OS_FILEACCESS_READ, OS_FILESHARE_READWRITE));
  EXPECT_EQ(OS_STS_FAIL, file.OpenAt(dir.Fd(), "sub", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READWRITE));
  EXPECT_EQ(OS_STS_FAIL,
            file.OpenAt(dir.Fd(), "f", OS_FILEOPEN_EXISTING, OS_FILEACCESS_EXECUTE, OS_FILESHARE_READWRITE));
  EXPECT_FALSE(file.IsOpen());
  // Nor for a device: only a regular file is opened.
  HeldDir dirDev("/dev");
  EXPECT_EQ(OS_STS_FAIL, file.OpenAt(dirDev.Fd(), "null", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ));
  EXPECT_FALSE(file.IsOpen());

  // Access denied (only meaningful when not running as root); a write-only
  // file is emptied by Always as by Create.
  if (geteuid() != 0) {
    WriteFile(str, "content");
    ASSERT_EQ(0, chmod(str.c_str(), 0200));
    EXPECT_EQ(OS_STS_ACCESSDENIED,
              file.OpenAt(dir.Fd(), "f", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READWRITE));
    EXPECT_EQ(OS_STS_ACCESSDENIED,
              file.OpenAt(dir.Fd(), "f", OS_FILEOPEN_ALWAYS, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE));
    EXPECT_EQ(OS_STS_SUCCESS,
              file.OpenAt(dir.Fd(), "f", OS_FILEOPEN_ALWAYS, OS_FILEACCESS_WRITE, OS_FILESHARE_READWRITE));
    file.Close();
    ASSERT_EQ(0, chmod(str.c_str(), 0600));
    EXPECT_EQ("", ReadFile(str));
  }
}

TEST(FileOpen, TemporaryAndExclusive) {
  TempDir tmp;
  HeldDir dir(tmp.path());
  const std::string str = tmp / "t";
  {
    COsFile file;
    ASSERT_EQ(OS_STS_SUCCESS,
              file.OpenAt(dir.Fd(), "t", OS_FILEOPEN_TEMPORARY, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE));
    EXPECT_TRUE(Exists(str));
    file.Close();
    EXPECT_FALSE(Exists(str));
  }
  // A file held exclusively elsewhere (another open of the file) is in use.
  COsFile fileHolder, fileOther;
  ASSERT_EQ(OS_STS_SUCCESS,
            fileHolder.OpenAt(dir.Fd(), "t", OS_FILEOPEN_CREATE, OS_FILEACCESS_READWRITE, OS_FILESHARE_EXCLUSIVE));
  size_t sizet = 0;
  ASSERT_EQ(OS_STS_SUCCESS, fileHolder.Write("held", 4, &sizet));
  ASSERT_EQ(OS_STS_SUCCESS, fileHolder.Flush());
  EXPECT_EQ(OS_STS_INUSE,
            fileOther.OpenAt(dir.Fd(), "t", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_EXCLUSIVE));
  EXPECT_FALSE(fileOther.IsOpen());
  // Shared opens take no lock.
  EXPECT_EQ(OS_STS_SUCCESS,
            fileOther.OpenAt(dir.Fd(), "t", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ));
  fileOther.Close();
  // A refused exclusive create or temporary open neither empties nor deletes
  // the holder's file.
  for (EOSFILEOPEN eosfileopen : {OS_FILEOPEN_CREATE, OS_FILEOPEN_TEMPORARY, OS_FILEOPEN_ALWAYS}) {
    for (EOSFILEACCESS eosfileaccess : {OS_FILEACCESS_READ, OS_FILEACCESS_WRITE, OS_FILEACCESS_READWRITE}) {
      EXPECT_EQ(OS_STS_INUSE, fileOther.OpenAt(dir.Fd(), "t", eosfileopen, eosfileaccess, OS_FILESHARE_EXCLUSIVE))
          << eosfileopen << " " << eosfileaccess;
      EXPECT_FALSE(fileOther.IsOpen());
      fileOther.Close();
      EXPECT_EQ("held", ReadFile(str)) << eosfileopen << " " << eosfileaccess;
    }
  }
  fileHolder.Close();
  // Released at close: now it can be had, and an exclusive create empties it.
  EXPECT_EQ(OS_STS_SUCCESS,
            fileOther.OpenAt(dir.Fd(), "t", OS_FILEOPEN_TEMPORARY, OS_FILEACCESS_WRITE, OS_FILESHARE_EXCLUSIVE));
  EXPECT_EQ("", ReadFile(str));
  fileOther.Close();
  EXPECT_FALSE(Exists(str));
}

// A temporary file is removed in the folder it was made in, wherever that
// folder's name went and whatever folder the caller held is closed; another
// file put at its name meanwhile is left alone.
TEST(FileOpen, TemporaryIsRemovedInItsOwnFolderOnlyWhileItsNameNamesIt) {
  TempDir tmp;
  ASSERT_EQ(0, mkdir((tmp / "a").c_str(), 0700));
  COsFile file;
  {
    HeldDir dir(tmp / "a");
    ASSERT_EQ(OS_STS_SUCCESS,
              file.OpenAt(dir.Fd(), "t", OS_FILEOPEN_TEMPORARY, OS_FILEACCESS_WRITE, OS_FILESHARE_READWRITE));
  }
  ASSERT_EQ(0, rename((tmp / "a").c_str(), (tmp / "b").c_str()));
  ASSERT_EQ(0, mkdir((tmp / "a").c_str(), 0700));
  WriteFile(tmp / "a/t", "other folder");
  file.Close();
  EXPECT_FALSE(Exists(tmp / "b/t"));
  EXPECT_EQ("other folder", ReadFile(tmp / "a/t"));

  HeldDir dir(tmp / "b");
  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "t", OS_FILEOPEN_TEMPORARY, OS_FILEACCESS_WRITE, OS_FILESHARE_READWRITE));
  WriteFile(tmp / "b/u", "replaced");
  ASSERT_EQ(0, rename((tmp / "b/u").c_str(), (tmp / "b/t").c_str()));
  file.Close();
  EXPECT_EQ("replaced", ReadFile(tmp / "b/t"));
}

TEST(FileOpen, FilesUnderTheRootPathAreSharedWithTheGroupAndOthers) {
  TempDir tmpRoot, tmpElsewhere;
  BareCfg cfg;
  cfg.Set(1, 12, tmpRoot.path().c_str());  // RootPath
  ASSERT_EQ(0, mkdir((tmpRoot / "sub").c_str(), 0755));
  HeldDir dirRoot(tmpRoot.path()), dirSub(tmpRoot / "sub"), dirElsewhere(tmpElsewhere.path());
  mode_t modeOld = umask(022);
  COsFile file;
  struct stat st;
  for (const HeldDir* pdir : {&dirRoot, &dirSub}) {
    ASSERT_EQ(OS_STS_SUCCESS,
              file.OpenAt(pdir->Fd(), "f", OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE, OS_FILESHARE_READWRITE));
    file.Close();
  }
  for (const std::string& str : {tmpRoot / "f", tmpRoot / "sub/f"}) {
    ASSERT_EQ(0, stat(str.c_str(), &st));
    EXPECT_EQ(0666u, st.st_mode & 0777u) << str;
  }
  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dirElsewhere.Fd(), "f", OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE, OS_FILESHARE_READWRITE));
  file.Close();
  ASSERT_EQ(0, stat((tmpElsewhere / "f").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777u);
  // An existing file keeps its mode, however it is opened: only a file the
  // open creates is shared.
  struct {
    EOSFILEOPEN eosfileopen;
    EOSFILEACCESS eosfileaccess;
  } const acase[] = {{OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ},  {OS_FILEOPEN_EXISTING, OS_FILEACCESS_READWRITE},
                     {OS_FILEOPEN_ALWAYS, OS_FILEACCESS_READWRITE}, {OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE},
                     {OS_FILEOPEN_ALWAYS, OS_FILEACCESS_WRITE}};
  const std::string strKept = tmpRoot / "kept";
  for (const auto& c : acase) {
    WriteFile(strKept, "x");
    ASSERT_EQ(0, chmod(strKept.c_str(), 0644));
    ASSERT_EQ(OS_STS_SUCCESS,
              file.OpenAt(dirRoot.Fd(), "kept", c.eosfileopen, c.eosfileaccess, OS_FILESHARE_READWRITE));
    file.Close();
    ASSERT_EQ(0, stat(strKept.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 0777u) << c.eosfileopen << " " << c.eosfileaccess;
  }
  // Created by the open: shared, whichever mode created it.
  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dirRoot.Fd(), "g", OS_FILEOPEN_ALWAYS, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE));
  file.Close();
  ASSERT_EQ(0, stat((tmpRoot / "g").c_str(), &st));
  EXPECT_EQ(0666u, st.st_mode & 0777u);
  // Group and others get what the owner has, whatever the creation mask
  // took from the new file.
  const struct {
    mode_t umask, after;
  } amask[] = {{077, 0666}, {0277, 0444}, {0477, 0222}, {0777, 0000}};
  for (const auto& c : amask) {
    const std::string strNew = "m" + std::to_string(c.umask);
    umask(c.umask);
    const EOSSTS eossts =
        file.OpenAt(dirRoot.Fd(), strNew.c_str(), OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE, OS_FILESHARE_READWRITE);
    umask(022);
    if (eossts != OS_STS_SUCCESS) continue;  // a mode that keeps us out (not for root)
    file.Close();
    ASSERT_EQ(0, stat((tmpRoot / strNew).c_str(), &st));
    EXPECT_EQ(c.after, st.st_mode & 0777u) << std::oct << c.umask;
  }
  umask(modeOld);
}

// A link at the name is never followed, whatever the open (its target
// unchanged, nothing made there), and a FIFO is refused at once instead of
// blocking the open.
TEST(FileOpen, ALinkOrFifoAtTheNameIsRefused) {
  TempDir tmp, tmpElsewhere;
  HeldDir dir(tmp.path());
  const std::string strTarget = tmpElsewhere / "target";
  WriteFile(strTarget, "keep");
  ASSERT_EQ(0, chmod(strTarget.c_str(), 0600));
  ASSERT_EQ(0, symlink(strTarget.c_str(), (tmp / "link").c_str()));
  ASSERT_EQ(0, symlink((tmpElsewhere / "made").c_str(), (tmp / "dangling").c_str()));
  ASSERT_EQ(0, mkfifo((tmp / "fifo").c_str(), 0666));
  const struct {
    EOSFILEOPEN eosfileopen;
    EOSFILEACCESS eosfileaccess;
    EOSFILESHARE eosfileshare;
  } acase[] = {{OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READWRITE},
               {OS_FILEOPEN_EXISTING, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE},
               {OS_FILEOPEN_ALWAYS, OS_FILEACCESS_READWRITE, OS_FILESHARE_EXCLUSIVE},
               {OS_FILEOPEN_ALWAYS, OS_FILEACCESS_WRITE, OS_FILESHARE_EXCLUSIVE},
               {OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE, OS_FILESHARE_READWRITE},
               {OS_FILEOPEN_CREATE, OS_FILEACCESS_READWRITE, OS_FILESHARE_EXCLUSIVE},
               {OS_FILEOPEN_TEMPORARY, OS_FILEACCESS_WRITE, OS_FILESHARE_READWRITE}};
  for (const auto& c : acase) {
    for (const char* szName : {"link", "dangling", "fifo"}) {
      COsFile file;
      const auto tp = std::chrono::steady_clock::now();
      EXPECT_EQ(OS_STS_FAIL, file.OpenAt(dir.Fd(), szName, c.eosfileopen, c.eosfileaccess, c.eosfileshare))
          << szName << " " << c.eosfileopen << " " << c.eosfileaccess;
      EXPECT_LT(std::chrono::steady_clock::now() - tp, std::chrono::seconds(30)) << "the open never blocks";
      EXPECT_FALSE(file.IsOpen());
      file.Close();
    }
    EXPECT_EQ("keep", ReadFile(strTarget));
    struct stat st;
    ASSERT_EQ(0, stat(strTarget.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u) << "the target's mode is never widened";
    EXPECT_FALSE(Exists(tmpElsewhere / "made"));
    EXPECT_EQ(0, lstat((tmp / "link").c_str(), &st)) << "a refused temporary open removes nothing";
  }
}

TEST(FileIo, ReadWriteAndName) {
  TempDir tmp;
  HeldDir dir(tmp.path());
  std::string str = tmp / "ten";
  WriteFile(str, "0123456789");
  COsFile file;
  char sz[100];
  memset(sz, 'z', sizeof(sz));
  size_t sizetRead = 99;
  EXPECT_EQ(OS_STS_BADARG, file.Read(sz, sizeof(sz), &sizetRead));
  EXPECT_EQ(OS_STS_BADARG, file.Write("x", 1, nullptr));
  EXPECT_EQ(OS_STS_FAIL, file.GetName(sz, sizeof(sz)));

  ASSERT_EQ(OS_STS_SUCCESS, file.OpenAt(dir.Fd(), "ten", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READWRITE));
  EXPECT_EQ(OS_STS_SUCCESS, file.Read(sz, sizeof(sz), &sizetRead));
  EXPECT_EQ(10u, sizetRead);
  EXPECT_EQ(0, sz[10]);
  EXPECT_EQ(0, memcmp(sz, "0123456789", 10));
  EXPECT_EQ(OS_STS_SUCCESS, file.Read(sz, sizeof(sz), &sizetRead));
  EXPECT_EQ(0u, sizetRead);
  EXPECT_EQ(OS_STS_SUCCESS, file.Read(sz, sizeof(sz), nullptr));
  EXPECT_EQ(OS_STS_BADARG, file.Read(nullptr, 10, &sizetRead));

  EXPECT_EQ(OS_STS_SUCCESS, file.GetName(sz, sizeof(sz)));
  EXPECT_EQ(RealPath(tmp.path()) + "/ten", sz);  // the folder as the system names it
  char szSmall[4];
  EXPECT_EQ(OS_STS_NOMEMORY, file.GetName(szSmall, sizeof(szSmall)));
  EXPECT_EQ(OS_STS_FAIL, file.GetName(nullptr, 10));
  file.Close();

  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "ten", OS_FILEOPEN_CREATE, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE));
  size_t sizetWritten = 0;
  EXPECT_EQ(OS_STS_SUCCESS, file.Write("abc", 3, &sizetWritten));
  EXPECT_EQ(3u, sizetWritten);
  EXPECT_EQ(OS_STS_BADARG, file.Write(nullptr, 3, &sizetWritten));
  EXPECT_EQ(OS_STS_SUCCESS, file.Flush());
  EXPECT_EQ("abc", ReadFile(str));
  file.Close();
  EXPECT_EQ(OS_STS_BADARG, file.Flush());
}

TEST(FileIo, FormattedOutput) {
  TempDir tmp;
  HeldDir dir(tmp.path());
  std::string str = tmp / "p";
  COsFile file;
  ASSERT_EQ(OS_STS_SUCCESS, file.OpenAt(dir.Fd(), "p", OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE, OS_FILESHARE_READWRITE));
  EXPECT_EQ(7, file.Printf("n=%d %s", 42, "ok"));
  std::string strBig(65536, 'q');  // one more than the buffer holds with its terminator
  EXPECT_EQ(-1, file.Printf("%s", strBig.c_str()));
  EXPECT_EQ(-1, file.Printf("%s", ""));
  EXPECT_EQ(-1, file.Printf(nullptr));
  EXPECT_EQ(65536, file.SetPrintfBufferSize(1048576));
  EXPECT_EQ(65536, file.Printf("%s", strBig.c_str()));
  file.Close();
  EXPECT_TRUE("n=42 ok" + strBig == ReadFile(str));
  EXPECT_EQ(-1, file.Printf("closed"));
}

TEST(FileIo, PositionAndSize) {
  TempDir tmp;
  HeldDir dir(tmp.path());
  std::string str = tmp / "s";
  WriteFile(str, "0123456789");
  COsFile file;
  uint64_t u64 = 0;
  size_t sizet = 0;
  EXPECT_EQ(OS_STS_FAIL, file.GetFilePointer64(&u64));
  EXPECT_EQ(OS_STS_BADARG, file.GetFilePointer(&sizet));
  EXPECT_EQ(OS_STS_BADARG, file.SetFilePointer(OS_FILEPOINTER_BEGIN, 0));
  EXPECT_EQ(OS_STS_BADARG, file.Size64(&u64));
  EXPECT_EQ(OS_STS_BADARG, file.SetEndOfFile());

  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "s", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE));
  EXPECT_EQ(OS_STS_FAIL, file.GetFilePointer64(nullptr));
  EXPECT_EQ(OS_STS_BADARG, file.GetFilePointer(nullptr));
  EXPECT_EQ(OS_STS_FAIL, file.Size64(nullptr));
  EXPECT_EQ(OS_STS_FAIL, file.Size(nullptr));
  EXPECT_EQ(OS_STS_FAIL, file.SetFilePointer((EOSFILEPOINTER)9, 0));

  // All 32 bits set, from the end: one byte before the end.
  EXPECT_EQ(OS_STS_SUCCESS, file.SetFilePointer(OS_FILEPOINTER_END, 0xFFFFFFFFu));
  EXPECT_EQ(OS_STS_SUCCESS, file.GetFilePointer(&sizet));
  EXPECT_EQ(9u, sizet);
  EXPECT_EQ(OS_STS_SUCCESS, file.Size64(&u64));
  EXPECT_EQ(10u, u64);
  EXPECT_EQ(OS_STS_SUCCESS, file.GetFilePointer64(&u64));
  EXPECT_EQ(9u, u64);  // the size did not move the position
  EXPECT_EQ(OS_STS_SUCCESS, file.SetFilePointer(OS_FILEPOINTER_CURRENT, (size_t)-4));
  EXPECT_EQ(OS_STS_SUCCESS, file.GetFilePointer64(&u64));
  EXPECT_EQ(5u, u64);
  // The 64-bit form takes the same value as a large positive offset.
  EXPECT_EQ(OS_STS_SUCCESS, file.SetFilePointer64(OS_FILEPOINTER_BEGIN, 0xFFFFFFFFull));
  EXPECT_EQ(OS_STS_SUCCESS, file.GetFilePointer64(&u64));
  EXPECT_EQ(0xFFFFFFFFull, u64);
  EXPECT_EQ(OS_STS_FAIL, file.SetFilePointer64(OS_FILEPOINTER_BEGIN, (uint64_t)-1));  // before the start

  EXPECT_EQ(OS_STS_SUCCESS, file.SetFilePointer(OS_FILEPOINTER_BEGIN, 4));
  EXPECT_EQ(OS_STS_SUCCESS, file.SetEndOfFile());
  EXPECT_EQ(OS_STS_SUCCESS, file.Size(&sizet));
  EXPECT_EQ(4u, sizet);
  file.Close();
  EXPECT_EQ("0123", ReadFile(str));
}

TEST(FileLock, SlotsAndRetries) {
  TempDir tmp;
  HeldDir dir(tmp.path());
  std::string str = tmp / "l";
  WriteFile(str, std::string(200, 'x'));
  COsFile file;
  EXPECT_EQ(OS_STS_FAIL, file.Lock(0, 1, 0, nullptr, false, false));
  EXPECT_EQ(OS_STS_FAIL, file.Unlock(0, 1));
  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "l", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE));
  EXPECT_EQ(OS_STS_FAIL, file.Lock(0, 0, 0, nullptr, false, false));
  EXPECT_EQ(OS_STS_FAIL, file.Unlock(0, 0));
  EXPECT_EQ(OS_STS_SUCCESS, file.Unlock(5, 5));  // never locked

  // The same range twice takes one slot: 63 more distinct ranges fit, the
  // 65th distinct one does not.
  EXPECT_EQ(OS_STS_SUCCESS, file.Lock(0, 1, 0, "a", false, false));
  EXPECT_EQ(OS_STS_SUCCESS, file.Lock(0, 1, 0, "a", false, false));
  for (uint64_t ii = 1; ii < 64; ii++) EXPECT_EQ(OS_STS_SUCCESS, file.Lock(ii, 1, 0, nullptr, false, false)) << ii;
  EXPECT_EQ(OS_STS_FAIL, file.Lock(100, 1, 0, nullptr, false, false));
  EXPECT_FALSE(OtherProcessCanLock(str, 0, 1));
  EXPECT_EQ(OS_STS_SUCCESS, file.Unlock(0, 1));
  EXPECT_TRUE(OtherProcessCanLock(str, 0, 1));
  EXPECT_EQ(OS_STS_SUCCESS, file.Lock(100, 1, 0, nullptr, false, false));  // a slot is free again
  file.Close();  // forgets and releases every range
  EXPECT_TRUE(OtherProcessCanLock(str, 100, 1));

  // A range held by another process is retried for the time-out, then busy.
  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "l", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE));
  {
    OsChildLock other(str, 10, 10);
    ASSERT_TRUE(other.Held());
    auto tStart = std::chrono::steady_clock::now();
    EXPECT_EQ(OS_STS_BUSY, file.Lock(15, 2, 500, "test", true, false));
    auto iMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
    EXPECT_GE(iMs, 350);
    EXPECT_LT(iMs, 5000);  // ten times the time-out: only a hang fails
    EXPECT_EQ(OS_STS_BUSY, file.TestLock(10, 1));
    EXPECT_EQ(OS_STS_SUCCESS, file.TestLock(20, 1));
    // The busy attempts left no slot behind: all 64 are still free.
    for (uint64_t ii = 0; ii < 64; ii++) EXPECT_EQ(OS_STS_SUCCESS, file.Lock(100 + ii, 1, 0, nullptr, false, false));
    for (uint64_t ii = 0; ii < 64; ii++) file.Unlock(100 + ii, 1);
  }
  // A probe takes the range and gives it back at once.
  EXPECT_EQ(OS_STS_SUCCESS, file.Lock(10, 10, 0, nullptr, false, true));
  EXPECT_TRUE(OtherProcessCanLock(str, 10, 10));
}

TEST(FileLock, TestLockKeepsOwnRangeAndReadOnlyLocks) {
  TempDir tmp;
  HeldDir dir(tmp.path());
  std::string str = tmp / "l";
  WriteFile(str, "0123456789");
  COsFile file;
  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "l", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE));
  EXPECT_EQ(OS_STS_SUCCESS, file.TestLock(0, 4));
  EXPECT_TRUE(OtherProcessCanLock(str, 0, 4));  // a test leaves the range free
  ASSERT_EQ(OS_STS_SUCCESS, file.Lock(0, 4, 0, nullptr, false, false));
  EXPECT_EQ(OS_STS_SUCCESS, file.TestLock(0, 4));
  EXPECT_FALSE(OtherProcessCanLock(str, 0, 4));  // still held after the test
  file.Close();

  // A file open for reading only gets a shared lock.
  ASSERT_EQ(OS_STS_SUCCESS, file.OpenAt(dir.Fd(), "l", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READWRITE));
  EXPECT_EQ(OS_STS_SUCCESS, file.Lock(0, 4, 0, nullptr, false, false));
  EXPECT_FALSE(OtherProcessCanLock(str, 0, 4));
}

TEST(FileTimes, ReadAndSet) {
  TempDir tmp;
  HeldDir dir(tmp.path());
  std::string str = tmp / "t";
  WriteFile(str, "x");
  struct timespec ats[2] = {{86400, 0}, {86400 + 3600, 0}};  // 1970-01-02 00:00 and 01:00 UTC
  ASSERT_EQ(0, utimensat(AT_FDCWD, str.c_str(), ats, 0));
  COsFile file;
  uint64_t u64Accessed = 0, u64Modified = 0;
  EXPECT_EQ(OS_STS_BADARG, file.GetFileTimes(&u64Accessed, &u64Modified));
  ASSERT_EQ(OS_STS_SUCCESS, file.OpenAt(dir.Fd(), "t", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READWRITE));
  EXPECT_EQ(OS_STS_SUCCESS, file.GetFileTimes(&u64Accessed, &u64Modified));
  EXPECT_EQ(864000000000ull, u64Accessed);
  EXPECT_EQ(864000000000ull + 36000000000ull, u64Modified);
  EXPECT_EQ(OS_STS_SUCCESS, file.GetFileTimes((uint64_t*)nullptr, &u64Modified));
  OsTimeRecord osAccessed, osModified;
  EXPECT_EQ(OS_STS_SUCCESS, file.GetFileTimes(&osAccessed, &osModified));
  EXPECT_EQ(1970, osAccessed.u16Year);
  EXPECT_EQ(1, osAccessed.u16Month);
  EXPECT_EQ(2, osAccessed.u16Day);
  EXPECT_EQ(5, osAccessed.u16DayOfWeek);  // a Friday
  EXPECT_EQ(0, osAccessed.u16Hour);
  EXPECT_EQ(1, osModified.u16Hour);
  EXPECT_EQ(0, osModified.u16Millisecond);
  file.Close();

  // Set by the open file: the record is read as UTC; null keeps a time.
  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "t", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE));
  OsTimeRecord osNew = {2001, 2, 0, 3, 4, 5, 6, 999};
  size_t sizet = 0;
  file.Write("more", 4, &sizet);  // pending output must not restamp the file afterwards
  EXPECT_EQ(OS_STS_SUCCESS, file.SetFileTimes(nullptr, &osNew));
  file.Close();
  struct stat st;
  ASSERT_EQ(0, stat(str.c_str(), &st));
  EXPECT_EQ(981173106, st.st_mtime);  // 2001-02-03 04:05:06 UTC
  EXPECT_EQ(86400, st.st_atime);

  EXPECT_EQ(OS_STS_SUCCESS, file.Print("x", nullptr, 0));
}

TEST(FileObject, ReopenClosesFirstStream) {
  TempDir tmp;
  HeldDir dir(tmp.path());
  WriteFile(tmp / "a", "a");
  WriteFile(tmp / "b", "b");
  COsFile file;
  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "a", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_EXCLUSIVE));
  ASSERT_EQ(OS_STS_SUCCESS,
            file.OpenAt(dir.Fd(), "b", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READWRITE));
  char sz[512];
  EXPECT_EQ(OS_STS_SUCCESS, file.GetName(sz, sizeof(sz)));
  EXPECT_EQ(RealPath(tmp.path()) + "/b", sz);
  // The first file's exclusive lock went with its stream.
  COsFile other;
  EXPECT_EQ(OS_STS_SUCCESS,
            other.OpenAt(dir.Fd(), "a", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_EXCLUSIVE));
}

}  // namespace
