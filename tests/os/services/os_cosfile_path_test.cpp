// Tests of the path texts, current folder, temporary names, placeholders and
// the file search of COsFile.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_fs.h"
#include "os_folderorder.h"
#include "os_oschild.h"
#include "testsupport.h"

namespace {

using testsupport::ScopedCwd;
using testsupport::TempDir;

std::string Cwd() {
  char sz[PATH_MAX];
  return getcwd(sz, sizeof(sz)) ? sz : "";
}

std::string Real(const std::string& a_str) {
  char sz[PATH_MAX];
  return realpath(a_str.c_str(), sz) ? sz : "";
}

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

TEST(PathAbsolute, RelativeRootAndMissing) {
  TempDir tmp;
  ScopedCwd cwd;
  testsupport::WriteFile(tmp / "f.txt", "x");
  ASSERT_EQ(0, chdir(tmp.path().c_str()));
  std::string strHere = Cwd();
  char sz[512];
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::PathAbsolute(sz, sizeof(sz), "f.txt"));
  EXPECT_EQ(strHere + "/f.txt", sz);
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::PathAbsolute(sz, sizeof(sz), "."));
  EXPECT_EQ(strHere, sz);
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::PathAbsolute(sz, sizeof(sz), ".\\f.txt"));  // '\' accepted
  EXPECT_EQ(strHere + "/f.txt", sz);
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::PathAbsolute(sz, sizeof(sz), "missing.txt"));
  EXPECT_EQ(strHere, Cwd());  // the current folder is left alone

  // A folder directly in the root keeps its path whatever the current folder.
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::PathAbsolute(sz, sizeof(sz), "/tmp"));
  EXPECT_STREQ(Real("/tmp").c_str(), sz);

  ASSERT_EQ(0, chdir("/"));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::PathAbsolute(sz, sizeof(sz), ".."));
  EXPECT_STREQ("", sz);
}

TEST(PathAbsolute, FileInRootAndLinkedFolder) {
  // Any regular file directly in the root folder.
  std::string strRootFile;
  if (DIR* pdir = opendir("/")) {
    while (struct dirent* p = readdir(pdir)) {
      struct stat st;
      std::string str = std::string("/") + p->d_name;
      if (lstat(str.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        strRootFile = str;
        break;
      }
    }
    closedir(pdir);
  }
  char sz[512];
  if (!strRootFile.empty()) {
    EXPECT_EQ(OS_STS_SUCCESS, COsFile::PathAbsolute(sz, sizeof(sz), strRootFile.c_str()));
    EXPECT_EQ(strRootFile, sz);
  }
  // Links in the folder part are resolved; the name itself is kept.
  TempDir tmp;
  ASSERT_EQ(0, mkdir((tmp / "real").c_str(), 0700));
  testsupport::WriteFile(tmp / "real/f", "x");
  ASSERT_EQ(0, symlink((tmp / "real").c_str(), (tmp / "link").c_str()));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::PathAbsolute(sz, sizeof(sz), (tmp / "link/f").c_str()));
  EXPECT_EQ(Real(tmp.path()) + "/real/f", sz);
}

TEST(PathAbsolute, BadInput) {
  char sz[512];
  EXPECT_EQ(OS_STS_FAIL, COsFile::PathAbsolute(nullptr, 10, "."));
  EXPECT_EQ(OS_STS_FAIL, COsFile::PathAbsolute(sz, 0, "."));
  EXPECT_EQ(OS_STS_FAIL, COsFile::PathAbsolute(sz, sizeof(sz), nullptr));
  strcpy(sz, "untouched");
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::PathAbsolute(sz, sizeof(sz), ""));
  EXPECT_STREQ("untouched", sz);
  std::string strLong = "/" + std::string(700, 'a');
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::PathAbsolute(sz, sizeof(sz), strLong.c_str()));
  char szSmall[4];
  EXPECT_EQ(OS_STS_NOMEMORY, COsFile::PathAbsolute(szSmall, sizeof(szSmall), "/tmp"));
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

TEST(CurrentDir, Get) {
  TempDir tmp;
  ScopedCwd cwd;
  ASSERT_EQ(0, chdir(tmp.path().c_str()));
  char sz[512];
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::GetCurrentDir(sz, sizeof(sz)));
  EXPECT_EQ(Real(tmp.path()), sz);
  char szSmall[2];
  EXPECT_EQ(OS_STS_NOMEMORY, COsFile::GetCurrentDir(szSmall, sizeof(szSmall)));
  EXPECT_EQ(OS_STS_FAIL, COsFile::GetCurrentDir(nullptr, 10));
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

// ---------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------

TEST(Search, EmptyFolderGivesDotEntries) {
  TempDir tmp;
  OsFileInfo info = {};
  std::set<std::string> setNames;
  EOSSTS eossts = COsFile::FindFirst((tmp / "*").c_str(), &info);
  while (eossts == OS_STS_SUCCESS) {
    setNames.insert(info.szName);
    EXPECT_EQ((uint32_t)OS_FILETYPE_FOLDER, info.u32Type);
    eossts = COsFile::FindNext(&info);
  }
  EXPECT_EQ(OS_STS_FILENOTFOUND, eossts);
  EXPECT_EQ((std::set<std::string>{".", ".."}), setNames);
  EXPECT_EQ(nullptr, info.pvSearch);  // the end closed the folder
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::FindNext(&info));
  EXPECT_EQ(OS_STS_SUCCESS, COsFile::FindClose(&info));
  EXPECT_TRUE(COsFile::Exists((tmp / "*").c_str()));
}

TEST(Search, WildcardsCaseAndFields) {
  TempDir tmp;
  testsupport::WriteFile(tmp / "Alpha.txt", "12345");
  testsupport::WriteFile(tmp / "beta.txt", "1");
  testsupport::WriteFile(tmp / "gamma.log", "");
  ASSERT_EQ(0, chmod((tmp / "beta.txt").c_str(), 0444));
  ASSERT_EQ(0, mkfifo((tmp / "pipe").c_str(), 0600));

  OsFileInfo info = {};
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::FindFirst((tmp / "A*.t?t").c_str(), &info));
  EXPECT_STREQ("Alpha.txt", info.szName);
  EXPECT_STREQ("alpha.txt", info.szNameLower);
  EXPECT_EQ(Real(tmp.path()) + "/Alpha.txt", info.szFullPath);
  EXPECT_EQ(5u, info.u64Size);
  EXPECT_EQ((uint32_t)OS_FILETYPE_FILE, info.u32Type);
  EXPECT_EQ((uint32_t)OS_FILEACCESS_READWRITE, info.u32Access);
  EXPECT_EQ(0, info.u8Link);
  EXPECT_STREQ("A*.t?t", info.szPattern);
  EXPECT_GE(info.ostimerecordModified.u16Year, 2020);
  EXPECT_EQ(0, info.ostimerecordModified.u16Millisecond);
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::FindNext(&info));
  COsFile::FindClose(&info);

  // Matching is case-sensitive.
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::FindFirst((tmp / "ALPHA*").c_str(), &info));
  COsFile::FindClose(&info);

  // Plain paths: a read-only file, a pipe; '\' separators accepted.
  std::string strBack = tmp.path() + "\\beta.txt";
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::FindFirst(strBack.c_str(), &info));
  EXPECT_STREQ("beta.txt", info.szName);
  EXPECT_EQ((uint32_t)OS_FILEACCESS_READ, info.u32Access);
  EXPECT_EQ(nullptr, info.pvSearch);
  EXPECT_STREQ("", info.szPattern);
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::FindFirst((tmp / "pipe").c_str(), &info));
  EXPECT_EQ((uint32_t)OS_FILETYPE_OTHER, info.u32Type);
  COsFile::FindClose(&info);
  OsFileInfo zero = {};
  EXPECT_EQ(0, memcmp(&zero, &info, sizeof(info)));

  // Walking "*" finds all five entries and the two dot entries.
  std::set<std::string> setNames;
  for (EOSSTS eossts = COsFile::FindFirst((tmp / "*").c_str(), &info); eossts == OS_STS_SUCCESS;
       eossts = COsFile::FindNext(&info))
    setNames.insert(info.szName);
  COsFile::FindClose(&info);
  EXPECT_EQ((std::set<std::string>{".", "..", "Alpha.txt", "beta.txt", "gamma.log", "pipe"}), setNames);
}

TEST(Search, LinksReportedAndFollowed) {
  TempDir tmp;
  ASSERT_EQ(0, mkdir((tmp / "dir").c_str(), 0700));
  ASSERT_EQ(0, symlink((tmp / "dir").c_str(), (tmp / "a_link").c_str()));
  testsupport::WriteFile(tmp / "b_file", "x");
  OsFileInfo info = {};
  int iSeen = 0;
  for (EOSSTS eossts = COsFile::FindFirst((tmp / "?_*").c_str(), &info); eossts == OS_STS_SUCCESS;
       eossts = COsFile::FindNext(&info)) {
    iSeen++;
    if (!strcmp(info.szName, "a_link")) {
      EXPECT_EQ(1, info.u8Link);
      EXPECT_EQ((uint32_t)OS_FILETYPE_FOLDER, info.u32Type);
    } else {
      EXPECT_STREQ("b_file", info.szName);
      EXPECT_EQ(0, info.u8Link);
      EXPECT_EQ((uint32_t)OS_FILETYPE_FILE, info.u32Type);
    }
  }
  COsFile::FindClose(&info);
  EXPECT_EQ(2, iSeen);
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::FindFirst((tmp / "a_link").c_str(), &info));
  EXPECT_EQ(1, info.u8Link);
  COsFile::FindClose(&info);

  // A link to nothing cannot be described: passed over, it leaves the
  // search nothing to find.
  ASSERT_EQ(0, symlink((tmp / "nowhere").c_str(), (tmp / "dangling").c_str()));
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::FindFirst((tmp / "dangl*").c_str(), &info));
  EXPECT_EQ(nullptr, info.pvSearch);
  COsFile::FindClose(&info);
}

// A search describes its entries through the folder it opened: when the
// folder's path names another folder by the time an entry is described (the
// folder renamed and another put in its place, its names links elsewhere),
// the entries are still the opened folder's, not links passing for them.
TEST(Search, DescribesTheOpenedFolderAfterItsPathIsReplaced) {
  TempDir tmp;
  ASSERT_EQ(0, mkdir((tmp / "dir").c_str(), 0700));
  testsupport::WriteFile(tmp / "dir/xa", "1");
  testsupport::WriteFile(tmp / "dir/xb", "22");
  testsupport::WriteFile(tmp / "elsewhere", std::string(4096, 'x'));
  OsFileInfo info = {};
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::FindFirst((tmp / "dir/x*").c_str(), &info));
  ASSERT_EQ(0, rename((tmp / "dir").c_str(), (tmp / "old").c_str()));
  ASSERT_EQ(0, mkdir((tmp / "dir").c_str(), 0700));
  for (const char* sz : {"xa", "xb"}) ASSERT_EQ(0, symlink((tmp / "elsewhere").c_str(), (tmp / "dir/" + sz).c_str()));
  std::set<std::string> setSeen;
  EOSSTS eossts = OS_STS_SUCCESS;
  for (; eossts == OS_STS_SUCCESS; eossts = COsFile::FindNext(&info)) {
    setSeen.insert(info.szName);
    EXPECT_EQ(0, info.u8Link) << info.szName;
    EXPECT_EQ(strcmp(info.szName, "xa") ? 2u : 1u, info.u64Size) << info.szName;
  }
  COsFile::FindClose(&info);
  EXPECT_EQ((std::set<std::string>{"xa", "xb"}), setSeen);
}

// The names a wildcard search finds, in its order; the search must end with
// 257 and its folder closed.
std::vector<std::string> SearchNames(const std::string& a_strPattern) {
  std::vector<std::string> vstr;
  OsFileInfo info = {};
  EOSSTS eossts = COsFile::FindFirst(a_strPattern.c_str(), &info);
  for (; eossts == OS_STS_SUCCESS; eossts = COsFile::FindNext(&info)) vstr.push_back(info.szName);
  EXPECT_EQ(OS_STS_FILENOTFOUND, eossts) << a_strPattern;
  EXPECT_EQ(nullptr, info.pvSearch) << a_strPattern;
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::FindNext(&info)) << a_strPattern;
  COsFile::FindClose(&info);
  return vstr;
}

// An entry that cannot be described (a link whose target is gone, as an
// entry removed between the listing and its description is, or a name too
// long for the record) is passed over: the entries listed after it are
// still found, and one that is the first match does not make the search find
// nothing.
TEST(Search, PassesOverEntriesThatCannotBeDescribed) {
  enum Bad { Dangling, TooLong };
  const struct {
    const char* szWhat;
    Bad bad;
    bool blFirst;  // a bad entry is the first the pattern matches
  } acase[] = {
      {"links to nothing listed among files", Dangling, false},
      {"a link to nothing as the first match", Dangling, true},
      {"names too long listed among files", TooLong, false},
      {"a name too long as the first match", TooLong, true},
  };
  TempDir tmp;
  int iCase = 0;
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szWhat);
    std::string strFolder = tmp / ("case" + std::to_string(iCase++));
    ASSERT_EQ(0, mkdir(strFolder.c_str(), 0700));
    if (c.bad == TooLong) {
      // Deep enough that the folder, '/' and a long name pass 511 characters
      // while a short name still fits.
      while (strFolder.size() < 400) {
        strFolder += "/ddddddddddddddddddddddddddddddddddddddd";
        ASSERT_EQ(0, mkdir(strFolder.c_str(), 0700));
      }
    }
    // Pairs of a bad entry "aNN..." and a file "bNN", made in alternating
    // order so that the folder lists some bad entry before its file.
    auto Bad = [&](const std::string& a_strNumber) {
      return "a" + a_strNumber + (c.bad == TooLong ? std::string(150, 'x') : "");
    };
    std::vector<std::string> vstrNumber, vstrFile;
    for (int ii = 0; ii < 32; ii++) {
      const std::string strNumber = (ii < 10 ? "0" : "") + std::to_string(ii);
      vstrNumber.push_back(strNumber);
      vstrFile.push_back("b" + strNumber);
      const std::string strBad = strFolder + "/" + Bad(strNumber), strFile = strFolder + "/b" + strNumber;
      if (ii % 2) testsupport::WriteFile(strFile, "x");
      if (c.bad == Dangling)
        ASSERT_EQ(0, symlink((strFolder + "/nowhere").c_str(), strBad.c_str()));
      else
        testsupport::WriteFile(strBad, "x");
      if (!(ii % 2)) testsupport::WriteFile(strFile, "x");
    }
    if (!c.blFirst) {
      // Some bad entry is listed before a file (the old end of the search),
      // and some after a file (passed over by a later step of the search).
      bool blBefore = false, blAfter = false;
      for (const std::string& strNumber : vstrNumber) {
        blBefore = blBefore || testsupport::ListedBefore(strFolder, "a", "b" + strNumber);
        blAfter = blAfter || testsupport::ListedBefore(strFolder, "b", Bad(strNumber));
      }
      ASSERT_TRUE(blBefore);
      ASSERT_TRUE(blAfter);
      std::vector<std::string> vstrFound = SearchNames(strFolder + "/*");
      std::vector<std::string> vstrWant = vstrFile;
      vstrWant.push_back(".");
      vstrWant.push_back("..");
      EXPECT_EQ(std::set<std::string>(vstrWant.begin(), vstrWant.end()),
                std::set<std::string>(vstrFound.begin(), vstrFound.end()));
      EXPECT_EQ(vstrWant.size(), vstrFound.size());
      // Found in the folder's order.
      std::vector<std::string> vstrListed;
      if (DIR* pdir = opendir(strFolder.c_str())) {
        while (const struct dirent* pdirent = readdir(pdir))
          if (pdirent->d_name[0] != 'a') vstrListed.push_back(pdirent->d_name);
        closedir(pdir);
      }
      EXPECT_EQ(vstrListed, vstrFound);
    } else {
      // A pair whose bad entry is listed first: "?NN*" matches just the two.
      std::string strNumber;
      for (const std::string& str : vstrNumber)
        if (strNumber.empty() && testsupport::ListedBefore(strFolder, Bad(str), "b" + str)) strNumber = str;
      ASSERT_FALSE(strNumber.empty());
      const std::string strPattern = strFolder + "/?" + strNumber + "*";
      EXPECT_EQ(std::vector<std::string>{"b" + strNumber}, SearchNames(strPattern));
      EXPECT_TRUE(COsFile::Exists(strPattern.c_str()));
      OsFileInfo info = {};
      EXPECT_EQ(OS_STS_SUCCESS, COsFile::FindFirst(strPattern.c_str(), &info));
      EXPECT_EQ(Real(strFolder) + "/b" + strNumber, info.szFullPath);
      EXPECT_STREQ(("b" + strNumber).c_str(), info.szNameLower);
      EXPECT_EQ((uint32_t)OS_FILETYPE_FILE, info.u32Type);
      EXPECT_EQ(1u, info.u64Size);
      EXPECT_EQ(0, info.u8Link);
      COsFile::FindClose(&info);
    }
    if (c.bad == Dangling) {
      // Named alone, a link to nothing is still not found.
      EXPECT_FALSE(COsFile::Exists((strFolder + "/" + Bad("00")).c_str()));
      EXPECT_FALSE(COsFile::Exists((strFolder + "/nowhere").c_str()));
    }
  }
}

TEST(Search, BadInputAndInfo) {
  TempDir tmp;
  OsFileInfo info = {};
  EXPECT_EQ(OS_STS_BADARG, COsFile::FindFirst(nullptr, &info));
  EXPECT_EQ(OS_STS_BADARG, COsFile::FindFirst("/tmp", nullptr));
  EXPECT_EQ(OS_STS_BADARG, COsFile::FindNext(nullptr));
  EXPECT_EQ(OS_STS_BADARG, COsFile::FindClose(nullptr));
  EXPECT_FALSE(COsFile::Exists(nullptr));
  EXPECT_FALSE(COsFile::Exists((tmp / "missing").c_str()));
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::FindFirst((tmp / "missing/*").c_str(), &info));
  std::string strLong = tmp.path() + "/" + std::string(600, 'a') + "*";
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::FindFirst(strLong.c_str(), &info));
  EXPECT_FALSE(COsFile::Exists(strLong.c_str()));

  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::GetFileInfo(nullptr, &info));
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::GetFileInfo("", &info));
  EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::GetFileInfo((tmp / "missing").c_str(), &info));
  testsupport::WriteFile(tmp / "f", "abc");
  ASSERT_EQ(OS_STS_SUCCESS, COsFile::GetFileInfo((tmp / "f*").c_str(), &info));
  EXPECT_EQ(3u, info.u64Size);
  EXPECT_EQ(nullptr, info.pvSearch);  // the copy never holds the search
}

TEST(Search, NamesNearTheLimit) {
  // A name that would make the full path pass 511 characters is passed over
  // instead of cutting the path.
  TempDir tmp;
  std::string strDeep = tmp.path();
  while (strDeep.size() < 460) {
    strDeep += "/ddddddddddddddddddddddddddddddddddddddd";
    ASSERT_EQ(0, mkdir(strDeep.c_str(), 0700));
  }
  testsupport::WriteFile(strDeep + "/" + std::string(100, 'n'), "x");
  OsFileInfo info = {};
  std::string strPattern = strDeep + "/n*";
  if (strPattern.size() < 512) {
    EXPECT_EQ(OS_STS_FILENOTFOUND, COsFile::FindFirst(strPattern.c_str(), &info));
    EXPECT_EQ(nullptr, info.pvSearch);
  }
  COsFile::FindClose(&info);
}

}  // namespace
