// Tests of the path texts, temporary folders and names and placeholders of
// COsFile.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_fs.h"
#include "os_oschild.h"
#include "testsupport.h"

namespace {

using testsupport::TempDir;

TEST(PathText, NormalizeTable) {
  struct {
    const char* szIn;
    char cSep;
    const char* szOut;
  } acase[] = {
      {"a//b\\\\c/d", '/', "a/b/c/d"},
      {"\\\\server\\share//x", '/', "\\\\server/share/x"},
      {"a/b//", '/', "a/b/"},
      {"///", '/', "/"},
      {"a/b\\c", '\\', "a\\b\\c"},
      {"", '/', ""},
      {"plain", '/', "plain"},
  };
  for (const auto& c : acase) {
    char sz[64];
    strcpy(sz, c.szIn);
    COsFile::PathNormalize(sz, c.cSep);
    EXPECT_STREQ(c.szOut, sz) << c.szIn;
  }
  COsFile::PathNormalize(nullptr, '/');  // does nothing
}

TEST(PathText, SetBoundsAndOverlap) {
  char sz[512];
  std::string str511(511, 'a');
  COsFile::PathSet(sz, sizeof(sz), str511.c_str());
  EXPECT_EQ(str511, sz);
  std::string str512(512, 'b');
  COsFile::PathSet(sz, sizeof(sz), str512.c_str());
  EXPECT_STREQ("", sz);  // refused: emptied, never cut
  strcpy(sz, "xx\\a//b");
  COsFile::PathSet(sz, sizeof(sz), sz + 2);  // overlapping source
  EXPECT_STREQ("/a/b", sz);
  COsFile::PathSet(nullptr, 10, "a");
  strcpy(sz, "keep");
  COsFile::PathSet(sz, sizeof(sz), nullptr);
  EXPECT_STREQ("keep", sz);
}

TEST(PathText, AppendTable) {
  struct {
    const char* szBase;
    const char* szPart;
    const char* szOut;
  } acase[] = {
      {"/base", "C:\\dir\\file", "/base/dir/file"},
      {"/base", "/x", "/base/x"},
      {"/base/", "x", "/base/x"},
      {"/base", "", "/base/"},
      {"", "x", "/x"},
  };
  for (const auto& c : acase) {
    char sz[64];
    strcpy(sz, c.szBase);
    COsFile::PathAppend(sz, sizeof(sz), c.szPart);
    EXPECT_STREQ(c.szOut, sz) << c.szBase << " + " << c.szPart;
  }
  char szSmall[8] = "/ab";
  COsFile::PathAppend(szSmall, sizeof(szSmall), "cdef");  // needs 9 bytes
  EXPECT_STREQ("/ab", szSmall);
  COsFile::PathAppend(szSmall, sizeof(szSmall), "cde");  // exactly fits
  EXPECT_STREQ("/ab/cde", szSmall);
}

TEST(PathText, SplitAndTrailingSlash) {
  struct {
    const char* szIn;
    size_t sizetFolder;
    const char* szName;
  } acase[] = {
      {"abc", 0, "abc"}, {"/x", 0, "x"}, {"a/b/c", 3, "c"}, {"a\\\\b", 1, "b"}, {"a/", 1, ""},
  };
  for (const auto& c : acase) {
    char sz[64];
    strcpy(sz, c.szIn);
    size_t sizetFolder = 99;
    char* szName = nullptr;
    COsFile::PathSplit(sz, &sizetFolder, &szName);
    EXPECT_EQ(c.sizetFolder, sizetFolder) << c.szIn;
    EXPECT_STREQ(c.szName, szName) << c.szIn;
  }
  char sz[32] = "a\\b\\\\";
  COsFile::PathSplit(sz, nullptr, nullptr);
  EXPECT_STREQ("a/b/", sz);
  COsFile::PathRemoveTrailingSlash(sz);
  EXPECT_STREQ("a/b", sz);
  COsFile::PathRemoveTrailingSlash(sz);
  EXPECT_STREQ("a/b", sz);
}

TEST(SafeName, ReplacesAndRefuses) {
  char sz[32];
  COsFile::GetSafeFileName(sz, sizeof(sz), "a b.c-d_e/9\xc3\xa9");
  EXPECT_STREQ("a_b_c-d_e_9__", sz);
  char szExact[5] = "keep";
  COsFile::GetSafeFileName(szExact, sizeof(szExact), "abcde");  // needs 6
  EXPECT_STREQ("keep", szExact);
  COsFile::GetSafeFileName(nullptr, 5, "a");
  COsFile::GetSafeFileName(szExact, 0, "a");
  COsFile::GetSafeFileName(szExact, sizeof(szExact), nullptr);
  EXPECT_STREQ("keep", szExact);
}

TEST(TempNames, FromOs) {
  char sz[512];
  {
    testsupport::ScopedEnv env("TMPDIR", "/some/where");
    EXPECT_EQ(OS_STS_SUCCESS, COsFile::GetTempDirFromOs(sz, sizeof(sz)));
    EXPECT_STREQ("/some/where", sz);
  }
  for (const char* szValue : {(const char*)nullptr, ""}) {
    testsupport::ScopedEnv env("TMPDIR", szValue);
    EXPECT_EQ(OS_STS_SUCCESS, COsFile::GetTempDirFromOs(sz, sizeof(sz)));
    EXPECT_STREQ("/tmp", sz);
  }
}

TEST(TempNames, ConfiguredFoldersWithoutConfiguration) {
  // Without a configuration store the folders are empty texts.
  char sz[512] = "x";
  EXPECT_EQ(OS_STS_BADARG, COsFile::GetTempDir(nullptr, 10));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::GetTempDir(sz, sizeof(sz)));
  EXPECT_STREQ("", sz);
  // The log folder, '/', six digits and the suffix directly after them.
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::GetLogTempName(".tmp", sz, sizeof(sz)));
  ASSERT_EQ(11u, strlen(sz)) << sz;
  EXPECT_EQ('/', sz[0]);
  for (int ii = 1; ii <= 6; ii++) EXPECT_TRUE(sz[ii] >= '0' && sz[ii] <= '9') << sz;
  EXPECT_STREQ(".tmp", sz + 7);
  EXPECT_EQ(OS_STS_BADARG, COsFile::GetLogTempName(".tmp", nullptr, 10));
}

TEST(TempNames, ConfiguredFolders) {
  TempDir tmp;
  BareCfg cfg;
  // The folder is made once a process (the first call): a new process tries
  // one below a folder others may change (open to all, not sticky), where
  // nothing may be made.
  ASSERT_EQ(0, mkdir((tmp / "open").c_str(), 0700));
  ASSERT_EQ(0, chmod((tmp / "open").c_str(), 0777));
  const std::string strRefused = tmp / "open/tmp";
  OsChild child([&](OsChild&) {
    cfg.Set(1, 32, strRefused.c_str());
    char szRefused[512];
    return COsFile::GetTempDir(szRefused, sizeof(szRefused)) == OS_STS_SUCCESS && strRefused == szRefused ? 0 : 3;
  });
  EXPECT_EQ(0, child.Wait());
  struct stat stRefused;
  EXPECT_NE(0, lstat(strRefused.c_str(), &stRefused)) << "made below a folder others may change";
  // The store keeps pointers to the texts: they live as long as the store.
  std::string strTmp = tmp.path() + "\\tmp//sub", strLog = tmp.path() + "/log/";
  cfg.Set(1, 32, strTmp.c_str());  // TmpDirectory
  cfg.Set(1, 16, strLog.c_str());  // LogDirectory
  char sz[512];
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::GetTempDir(sz, sizeof(sz)));
  EXPECT_EQ(tmp / "tmp/sub", sz);
  struct stat st;
  EXPECT_EQ(0, stat(sz, &st));  // made at the first call
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Each folder made is one every user writes in, nobody removes another's entries from.
  EXPECT_EQ(01777u, st.st_mode & 07777u);
  ASSERT_EQ(0, stat((tmp / "tmp").c_str(), &st));
  EXPECT_EQ(01777u, st.st_mode & 07777u);
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::GetLogTempName("x.txt", sz, sizeof(sz)));
  std::string str = sz;
  ASSERT_EQ(tmp.path().size() + 5 + 6 + 5, str.size()) << str;
  EXPECT_EQ(tmp / "log/", str.substr(0, tmp.path().size() + 5));
  EXPECT_EQ("x.txt", str.substr(str.size() - 5));
}

// A temporary name is a new file of the held folder (the seam's fresh open).
TEST(TempNames, ReservedAndDistinct) {
  TempDir tmp;
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, (tmp.path() + "/").c_str(), 0, 0);
  ASSERT_GE(iDir, 0);
  char sz1[512], sz2[512];
  const mode_t modeOld = umask(077);
  int iFd = OsFsOpenFreshAt(iDir, "pre", O_WRONLY, 0600, sz1, sizeof(sz1));
  ASSERT_GE(iFd, 0);
  close(iFd);
  iFd = OsFsOpenFreshAt(iDir, "pre", O_WRONLY, 0600, sz2, sizeof(sz2));
  umask(modeOld);
  ASSERT_GE(iFd, 0);
  close(iFd);
  // Prefix and six characters.
  EXPECT_EQ(3u + 6, strlen(sz1));
  EXPECT_EQ(0, strncmp(sz1, "pre", 3));
  EXPECT_STRNE(sz1, sz2);
  // Both names are held by files of this user alone until the caller uses them.
  struct stat st;
  ASSERT_EQ(0, stat((tmp / sz1).c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 0777u);
  EXPECT_EQ(0, st.st_size);
  ASSERT_EQ(0, stat((tmp / sz2).c_str(), &st));

  // Many names in a row never repeat.
  std::set<std::string> setNames{sz1, sz2};
  for (int ii = 0; ii < 50; ii++) {
    char sz[512];
    iFd = OsFsOpenFreshAt(iDir, "x", O_WRONLY, 0600, sz, sizeof(sz));
    ASSERT_GE(iFd, 0);
    close(iFd);
    EXPECT_TRUE(setNames.insert(sz).second) << sz;
  }
  close(iDir);
}

TEST(TempNames, BadInput) {
  TempDir tmp;
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0);
  ASSERT_GE(iDir, 0);
  char sz[512];
  EXPECT_EQ(-EINVAL, OsFsOpenFreshAt(iDir, "p", O_WRONLY, 0600, nullptr, sizeof(sz)));
  EXPECT_EQ(-EINVAL, OsFsOpenFreshAt(iDir, nullptr, O_WRONLY, 0600, sz, sizeof(sz)));
  EXPECT_EQ(-EINVAL, OsFsOpenFreshAt(iDir, "a/p", O_WRONLY, 0600, sz, sizeof(sz)));
  EXPECT_EQ(-ENOENT, OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "missing").c_str(), 0, 0));
  std::string strLong(600, 'a');
  EXPECT_EQ(-ENAMETOOLONG, OsFsOpenFreshAt(iDir, strLong.c_str(), O_WRONLY, 0600, sz, sizeof(sz)));
  // A name buffer too small is refused before any file is made.
  char szSmall[7];  // the prefix, six characters and the end need eight
  EXPECT_EQ(-ENAMETOOLONG, OsFsOpenFreshAt(iDir, "p", O_WRONLY, 0600, szSmall, sizeof(szSmall)));
  close(iDir);
  DIR* pdir = opendir(tmp.path().c_str());
  ASSERT_NE(nullptr, pdir);
  int iCount = 0;
  while (struct dirent* p = readdir(pdir))
    if (strcmp(p->d_name, ".") && strcmp(p->d_name, "..")) iCount++;
  closedir(pdir);
  EXPECT_EQ(0, iCount);
}

TEST(Placeholders, FillIn) {
  testsupport::ScopedEnv env1("systemroot", "/a/very/long/system/root");
  testsupport::ScopedEnv env2("programfiles", nullptr);
  testsupport::ScopedEnv env3("appdata", "/users/me");
  COsFile::LoadFolders();
  char sz[128] = "@@@SYSTEMROOT@@@/a;@@@PROGRAMFILES@@@;@@@APPDATA@@@";
  COsFile::LoadFoldersFillIn(sz, sizeof(sz), false);
  EXPECT_STREQ("/a/very/long/system/root/a;C:\\Program Files;@@@APPDATA@@@", sz);
  COsFile::LoadFoldersFillIn(sz, sizeof(sz), true);
  EXPECT_STREQ("/a/very/long/system/root/a;C:\\Program Files;/users/me", sz);
  char szSmall[20] = "@@@SYSTEMROOT@@@";
  COsFile::LoadFoldersFillIn(szSmall, sizeof(szSmall), true);  // does not fit: left as it is
  EXPECT_STREQ("@@@SYSTEMROOT@@@", szSmall);
}

}  // namespace
