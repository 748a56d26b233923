// Tests of the profile package: the layout an outside reader (python3) finds,
// export and import giving back the same tree (diff -r), and packages from
// outside that must fail with the target folder and its parent untouched.
#include "db_profilepackage.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db_profilepackage_seam.h"
#include "os_osenv.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_SERVICES);

std::vector<std::string> Names(const std::string& a_dir) {
  std::vector<std::string> v;
  if (DIR* d = opendir(a_dir.c_str())) {
    while (struct dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) v.push_back(e->d_name);
    closedir(d);
  }
  std::sort(v.begin(), v.end());
  return v;
}

int Shell(const std::string& a_cmd) { return system(a_cmd.c_str()); }

// The folder of the example: a profile file of 100 bytes and a graphics
// folder holding one picture of 50 bytes.
void MakeExample(const std::string& a_dir) {
  mkdir(a_dir.c_str(), 0755);
  WriteFile(a_dir + "/20240101120000000.profile", std::string(100, 'p'));
  mkdir((a_dir + "/graphics").c_str(), 0755);
  WriteFile(a_dir + "/graphics/pic.png", std::string(50, 'g'));
}

// An outside reader's view: python3 reads the footer and checks that the
// files lie back to back from 16 and hold the folder's bytes.
const char* kCheckScript = R"PY(
import sys, os, xml.etree.ElementTree as ET
data = open(sys.argv[1], 'rb').read()
folder = sys.argv[2]
assert data[:16] == b'*PROFILEPACKAGE*'
at = data.rfind(b'<packagelist>')
root = ET.fromstring(data[at:])
items = root.findall('packageitem')
assert items[0].find('type').text == 'cookie' and items[0].find('offset').text == '0' and items[0].find('bytes').text == '16'
end = 16
seen = []
for it in items[1:]:
    kind, path = it.find('type').text, it.find('path').text
    seen.append(path)
    if kind == 'directory':
        assert os.path.isdir(os.path.join(folder, path)), path
        continue
    off, n = int(it.find('offset').text), int(it.find('bytes').text)
    assert off == end, (path, off, end)
    assert data[off:off + n] == open(os.path.join(folder, path), 'rb').read(), path
    end = off + n
assert end == at, (end, at)
print(' '.join(sorted(seen)))
)PY";

std::string CheckWithPython(const std::string& a_package, const std::string& a_folder, const TempDir& a_tmp) {
  WriteFile(a_tmp / "check.py", kCheckScript);
  std::string out = a_tmp / "check.out";
  if (Shell("python3 " + (a_tmp / "check.py") + " " + a_package + " " + a_folder + " > " + out) != 0) return "(failed)";
  std::string s = ReadFile(out);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST(DbProfilePackage, ExportWritesFilesBackToBackFromSixteenAndAFooter) {
  TempDir tmp;
  MakeExample(tmp / "user");
  WriteFile(tmp / "user/empty.txt", "");
  ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageExport((tmp / "user").c_str(), (tmp / "p.pkg").c_str()));
  EXPECT_EQ("20240101120000000.profile empty.txt graphics graphics/pic.png",
            CheckWithPython(tmp / "p.pkg", tmp / "user", tmp));
  std::string pkg = ReadFile(tmp / "p.pkg");
  EXPECT_NE(std::string::npos, pkg.find("<bytes>0</bytes>"));  // the empty file: listed, no data
  EXPECT_EQ(std::string::npos, pkg.find(".tmp"));
  EXPECT_EQ((std::vector<std::string>{"check.out", "check.py", "p.pkg", "user"}), Names(tmp.path()));
}

TEST(DbProfilePackage, AnEmptyOrMissingFolderGivesTheMarkerAndACookieOnly) {
  TempDir tmp;
  mkdir((tmp / "empty").c_str(), 0755);
  for (const char* szFolder : {"empty", "missing"}) {
    ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageExport((tmp / szFolder).c_str(), (tmp / "p.pkg").c_str()));
    EXPECT_EQ("", CheckWithPython(tmp / "p.pkg", tmp / szFolder, tmp)) << szFolder;
  }
}

TEST(DbProfilePackage, ExportLeavesOutLinks) {
  TempDir tmp;
  MakeExample(tmp / "user");
  WriteFile(tmp / "secret", "not the user's");
  ASSERT_EQ(0, symlink((tmp / "secret").c_str(), (tmp / "user/link.profile").c_str()));
  ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageExport((tmp / "user").c_str(), (tmp / "p.pkg").c_str()));
  EXPECT_EQ(std::string::npos, ReadFile(tmp / "p.pkg").find("link.profile"));
  EXPECT_EQ(std::string::npos, ReadFile(tmp / "p.pkg").find("not the user's"));
}

TEST(DbProfilePackage, ExportRefusesSizesBeyondThirtyTwoBitOffsets) {
  TempDir tmp;
  MakeExample(tmp / "user");
  WriteFile(tmp / "p.pkg", "old package");
  // A sparse file: its listed size alone must stop the export.
  std::string big = tmp / "user/big.profile";
  WriteFile(big, "");
  ASSERT_EQ(0, truncate(big.c_str(), (off_t)UINT32_MAX - 100));
  EXPECT_EQ(DB_STS_FAIL, DbProfilePackageExport((tmp / "user").c_str(), (tmp / "p.pkg").c_str()));
  EXPECT_EQ("old package", ReadFile(tmp / "p.pkg"));
  EXPECT_EQ((std::vector<std::string>{"p.pkg", "user"}), Names(tmp.path()));
}

TEST(DbProfilePackage, ExportThenImportElsewhereGivesTheSameTree) {
  TempDir tmp;
  MakeExample(tmp / "user");
  mkdir((tmp / "user/graphics/deeper").c_str(), 0755);
  WriteFile(tmp / "user/graphics/deeper/x.bin", std::string("\0\1\2]]>", 7));
  WriteFile(tmp / "user/profile.share", "<profile/>");
  ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageExport((tmp / "user").c_str(), (tmp / "p.pkg").c_str()));
  mkdir((tmp / "other").c_str(), 0755);
  WriteFile(tmp / "other/profiles_old", "x");
  ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageImport((tmp / "p.pkg").c_str(), (tmp / "other/profiles").c_str()));
  EXPECT_EQ(0, Shell("diff -r " + (tmp / "user") + " " + (tmp / "other/profiles")));
  EXPECT_EQ((std::vector<std::string>{"profiles", "profiles_old"}), Names(tmp / "other"));
  // Again over an existing target: replaced whole, no working or backup folder left.
  WriteFile(tmp / "other/profiles/stale.profile", "stale");
  ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageImport((tmp / "p.pkg").c_str(), (tmp / "other/profiles").c_str()));
  EXPECT_EQ(0, Shell("diff -r " + (tmp / "user") + " " + (tmp / "other/profiles")));
  EXPECT_EQ((std::vector<std::string>{"profiles", "profiles_old"}), Names(tmp / "other"));
}

// The folders an import makes are never open to others' writes, whatever
// the creation mask lets through.
TEST(DbProfilePackage, ImportMakesNoFolderOthersMayWrite) {
  TempDir tmp;
  MakeExample(tmp / "user");
  mkdir((tmp / "user/graphics/deeper").c_str(), 0755);
  ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageExport((tmp / "user").c_str(), (tmp / "p.pkg").c_str()));
  mkdir((tmp / "other").c_str(), 0755);
  const mode_t modeMask = umask(0);
  const EOSSTS sts = DbProfilePackageImport((tmp / "p.pkg").c_str(), (tmp / "other/profiles").c_str());
  umask(modeMask);
  ASSERT_EQ(DB_STS_SUCCESS, sts);
  for (const char* sz : {"other/profiles/graphics", "other/profiles/graphics/deeper"}) {
    struct stat st;
    ASSERT_EQ(0, lstat((tmp / sz).c_str(), &st)) << sz;
    EXPECT_EQ(0u, st.st_mode & 022) << sz;
  }
}

// A package of the given items; each item is "type|offset|bytes|path" with
// empty fields left out, followed by a_data before the footer.
std::string Package(const std::string& a_data, const std::vector<std::string>& a_items) {
  std::string s = "*PROFILEPACKAGE*" + a_data + "<packagelist>\n";
  for (const std::string& item : a_items) {
    std::vector<std::string> f;
    size_t at = 0;
    for (size_t bar; (bar = item.find('|', at)) != std::string::npos; at = bar + 1) f.push_back(item.substr(at, bar - at));
    f.push_back(item.substr(at));
    s += "\t<packageitem>\n\t\t<type>" + f[0] + "</type>\n";
    if (!f[1].empty()) s += "\t\t<offset>" + f[1] + "</offset>\n";
    if (!f[2].empty()) s += "\t\t<bytes>" + f[2] + "</bytes>\n";
    if (!f[3].empty()) s += "\t\t<path><![CDATA[" + f[3] + "]]></path>\n";
    s += "\t</packageitem>\n";
  }
  return s + "</packagelist>\n";
}

TEST(DbProfilePackage, BadPackagesFailLeavingTheTargetAndItsParentAsTheyWere) {
  struct Case {
    const char* name;
    std::string package;
  } cases[] = {
      {"26 bytes", std::string(26, 'x')},
      {"no footer", std::string(64, 'x')},
      {"tag in the last 13 bytes", std::string(40, 'x') + "<packagelist>"},
      {"parent part", Package("abc", {"file|16|3|../x"})},
      {"parent part inside", Package("abc", {"directory|||a", "file|16|3|a/../../x"})},
      {"absolute path", Package("abc", {"file|16|3|/tmp/x"})},
      {"backslash", Package("abc", {"file|16|3|a\\x"})},
      {"empty part", Package("abc", {"directory|||a", "file|16|3|a//x"})},
      {"dot part", Package("abc", {"file|16|3|./x"})},
      {"empty path", Package("abc", {"file|16|3|"})},
      {"offset past the end", Package("abc", {"file|4000|3|x"})},
      {"bytes past the end", Package("abc", {"file|16|400|x"})},
      {"32-bit wrap", Package("abc", {"file|4294967295|2|x"})},
      {"64-bit wrap", Package("abc", {"file|18446744073709551615|2|x"})},
      {"number beyond 64 bits", Package("abc", {"file|99999999999999999999|1|x"})},
      {"signed number", Package("abc", {"file|+16|3|x"})},
      {"file before its folder", Package("abc", {"file|16|3|g/x", "directory|||g"})},
      {"a good item then a bad one", Package("abc", {"file|16|3|ok", "file|16|3|../x"})},
      // Names that file patterns give a meaning to are names like any other.
      {"a wildcard folder then a bad item", Package("abc", {"weird|||w", "directory|||*raphics", "file|16|3|../x"})},
      {"wildcard names with files then a bad item",
       Package("abc", {"directory|||?", "file|16|3|?/*", "directory|||[a]*", "file|16|3|[a]*/x*", "file|16|3|/x"})},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    mkdir((tmp / "home").c_str(), 0755);
    mkdir((tmp / "home/profiles").c_str(), 0755);
    WriteFile(tmp / "home/profiles/a.profile", "keep me");
    WriteFile(tmp / "pkg", c.package);
    EXPECT_EQ(DB_STS_FAIL, DbProfilePackageImport((tmp / "pkg").c_str(), (tmp / "home/profiles").c_str())) << c.name;
    EXPECT_EQ("keep me", ReadFile(tmp / "home/profiles/a.profile")) << c.name;
    EXPECT_EQ(std::vector<std::string>{"a.profile"}, Names(tmp / "home/profiles")) << c.name;
    EXPECT_EQ(std::vector<std::string>{"profiles"}, Names(tmp / "home")) << c.name;
    EXPECT_EQ((std::vector<std::string>{"home", "pkg"}), Names(tmp.path())) << c.name;
  }
}

TEST(DbProfilePackage, GoodItemsOfOutsidePackages) {
  TempDir tmp;
  // Cookie and unknown types make nothing; a folder listed twice is fine;
  // an empty file needs no offset; 27 bytes with the tag is read.
  std::string pkg = Package("abcdef", {"cookie|0|16|", "weird|||w", "directory|||g", "directory|||g",
                                       "file|16|3|g/x", "file|19|3|y", "file|||empty"});
  WriteFile(tmp / "pkg", pkg);
  ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageImport((tmp / "pkg").c_str(), (tmp / "t").c_str()));
  EXPECT_EQ((std::vector<std::string>{"empty", "g", "y"}), Names(tmp / "t"));
  EXPECT_EQ("abc", ReadFile(tmp / "t/g/x"));
  EXPECT_EQ("def", ReadFile(tmp / "t/y"));
  EXPECT_EQ("", ReadFile(tmp / "t/empty"));
  EXPECT_EQ(DB_STS_REFUSED, DbProfilePackageImport((tmp / "nothere").c_str(), (tmp / "t").c_str()));
}

TEST(DbProfilePackage, UnpackDoesNotFollowALinkInTheWorkingFolder) {
  TempDir tmp;
  mkdir((tmp / "work").c_str(), 0755);
  mkdir((tmp / "outside").c_str(), 0755);
  ASSERT_EQ(0, symlink((tmp / "outside").c_str(), (tmp / "work/l").c_str()));
  for (const char* szItem : {"file|16|3|l/x", "directory|||l/d", "file|16|3|l"}) {
    std::string pkg = Package("abc", {szItem});
    EXPECT_EQ(DB_STS_FAIL, DbProfilePackageUnpack(pkg.data(), pkg.size(), (tmp / "work").c_str())) << szItem;
  }
  EXPECT_TRUE(Names(tmp / "outside").empty());
}

int s_iMoves = 0;
int s_iFailAt = 0;
int s_iFailErrno = 0;
// The s_iFailAt-th move fails with s_iFailErrno; the others are made.
int FailOneMove(int a_iDir, const char* a_szFrom, const char* a_szTo, unsigned a_uFlags) {
  if (++s_iMoves == s_iFailAt) return (errno = s_iFailErrno, -1);
  return renameat2(a_iDir, a_szFrom, a_iDir, a_szTo, a_uFlags);
}

// A file system that cannot exchange two names; the other moves as above.
int CannotExchange(int a_iDir, const char* a_szFrom, const char* a_szTo, unsigned a_uFlags) {
  if (a_uFlags != RENAME_EXCHANGE) return FailOneMove(a_iDir, a_szFrom, a_szTo, a_uFlags);
  ++s_iMoves;
  errno = EINVAL;
  return -1;
}

// A failed swap leaves the target as it was and nothing beside it: the
// exchange refused; a file system that cannot exchange (the old folder goes
// aside first), its final move refused (the old folder comes back).
TEST(DbProfilePackage, AFailedSwapLeavesTheTargetAsItWas) {
  struct Case {
    const char* name;
    int iFailAt, iErrno, iMoves;
  } cases[] = {{"exchange refused", 1, EXDEV, 1}, {"no exchange, final move refused", 3, EXDEV, 4}};
  for (const Case& c : cases) {
    TempDir tmp;
    MakeExample(tmp / "user");
    ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageExport((tmp / "user").c_str(), (tmp / "p.pkg").c_str()));
    mkdir((tmp / "home").c_str(), 0755);
    mkdir((tmp / "home/profiles").c_str(), 0755);
    WriteFile(tmp / "home/profiles/a.profile", "keep me");
    s_iMoves = 0;
    s_iFailAt = c.iFailAt;
    s_iFailErrno = c.iErrno;
    DbProfilePackageSetMove(c.iFailAt == 3 ? CannotExchange : FailOneMove);
    EOSSTS sts = DbProfilePackageImport((tmp / "p.pkg").c_str(), (tmp / "home/profiles").c_str());
    DbProfilePackageSetMove(nullptr);
    EXPECT_EQ(DB_STS_FAIL, sts) << c.name;
    EXPECT_EQ(c.iMoves, s_iMoves) << c.name;
    EXPECT_EQ(std::vector<std::string>{"a.profile"}, Names(tmp / "home/profiles")) << c.name;
    EXPECT_EQ(std::vector<std::string>{"profiles"}, Names(tmp / "home")) << c.name;
  }
}

// Runs a_strScript (sh) as uid 65534 with a_args as $1...; its exit status.
int AsOther(const std::string& a_strScript, const std::vector<std::string>& a_args) {
  std::vector<std::string> args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   "/bin/sh", "-c", a_strScript, "sh"};
  args.insert(args.end(), a_args.begin(), a_args.end());
  return testsupport::RunArgv(args);
}

struct PlantContext {
  std::string strOutside, strTarget;
} s_plant;

// Each move of the swap is made; right after it the other user tries to put
// a link to his own folder at the target's name.
int MoveThenPlant(int a_iDir, const char* a_szFrom, const char* a_szTo, unsigned a_uFlags) {
  const int iRc = renameat2(a_iDir, a_szFrom, a_iDir, a_szTo, a_uFlags);
  const int iErrno = errno;
  AsOther("ln -s \"$1\" \"$2\" 2>/dev/null", {s_plant.strOutside, s_plant.strTarget});
  errno = iErrno;
  return iRc;
}

// Root imports into his profile folder in a sticky shared folder (as the
// model folder is) while another user watches the swap: the name never
// stands free, so no link of his takes it, the import succeeds with the new
// content and nothing reaches his folder.
TEST(DbProfilePackageUsers, NoLinkTakesTheFolderNameDuringTheSwap) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  MakeExample(tmp / "user");
  ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageExport((tmp / "user").c_str(), (tmp / "p.pkg").c_str()));
  const std::string strModel = tmp / "model";
  ASSERT_EQ(0, mkdir(strModel.c_str(), 0700));
  ASSERT_EQ(0, chmod(strModel.c_str(), 01777));
  ASSERT_EQ(0, mkdir((strModel + "/profiles").c_str(), 0700));
  WriteFile(strModel + "/profiles/old.profile", "old");
  s_plant = {tmp / "outside", strModel + "/profiles"};
  ASSERT_EQ(0, mkdir(s_plant.strOutside.c_str(), 0777));
  ASSERT_EQ(0, chown(s_plant.strOutside.c_str(), 65534, 65534));
  DbProfilePackageSetMove(MoveThenPlant);
  EOSSTS sts = DbProfilePackageImport((tmp / "p.pkg").c_str(), (strModel + "/profiles").c_str());
  DbProfilePackageSetMove(nullptr);
  EXPECT_EQ(DB_STS_SUCCESS, sts);
  struct stat st;
  ASSERT_EQ(0, lstat((strModel + "/profiles").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode)) << "a link took the name";
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0700u, st.st_mode & 07777);
  EXPECT_EQ(0, Shell("diff -r " + (tmp / "user") + " " + strModel + "/profiles"));
  EXPECT_EQ(std::vector<std::string>{"profiles"}, Names(strModel));
  EXPECT_TRUE(Names(s_plant.strOutside).empty());
}

// Only what the user may trust goes into his package: another user's file
// in his folder, a link, a second name of a file from elsewhere and a FIFO
// are left out (and the FIFO is never waited for).
TEST(DbProfilePackageUsers, ExportTakesOnlyTheUsersOwnFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (uid 65534)";
  TempDir tmp;
  MakeExample(tmp / "user");
  WriteFile(tmp / "secret", "root only");
  WriteFile(tmp / "user/his.profile", "planted");
  ASSERT_EQ(0, chown((tmp / "user/his.profile").c_str(), 65534, 65534));
  ASSERT_EQ(0, mkdir((tmp / "user/hisfolder").c_str(), 0777));
  WriteFile(tmp / "user/hisfolder/x.profile", "planted");
  ASSERT_EQ(0, chown((tmp / "user/hisfolder").c_str(), 65534, 65534));
  ASSERT_EQ(0, symlink((tmp / "secret").c_str(), (tmp / "user/link.profile").c_str()));
  ASSERT_EQ(0, link((tmp / "secret").c_str(), (tmp / "user/hard.profile").c_str()));
  ASSERT_EQ(0, mkfifo((tmp / "user/fifo.profile").c_str(), 0600));
  ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageExport((tmp / "user").c_str(), (tmp / "p.pkg").c_str()));
  const std::string strPackage = ReadFile(tmp / "p.pkg");
  EXPECT_EQ(std::string::npos, strPackage.find("planted"));
  EXPECT_EQ(std::string::npos, strPackage.find("root only"));
  for (const char* szName : {"his.profile", "hisfolder", "link.profile", "hard.profile", "fifo.profile"})
    EXPECT_EQ(std::string::npos, strPackage.find(szName)) << szName;
  EXPECT_NE(std::string::npos, strPackage.find("graphics/pic.png"));
}

// A folder whose chain another user could change is not exported.
TEST(DbProfilePackageUsers, ExportRefusesAFolderBelowAnotherUsersFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user (uid 65534)";
  TempDir tmp;
  ASSERT_EQ(0, mkdir((tmp / "his").c_str(), 0755));
  MakeExample(tmp / "his/user");
  ASSERT_EQ(0, chown((tmp / "his").c_str(), 65534, 65534));
  EXPECT_EQ(DB_STS_FAIL, DbProfilePackageExport((tmp / "his/user").c_str(), (tmp / "p.pkg").c_str()));
  EXPECT_EQ(std::vector<std::string>{"his"}, Names(tmp.path()));
}

// The memory the process holds now and the most it ever held, in bytes
// (/proc/self/statm, getrusage).
struct Resident {
  uint64_t u64Now = 0, u64Peak = 0;
};
Resident ResidentNow() {
  Resident r;
  unsigned long ulSize = 0, ulResident = 0;
  if (FILE* pfile = fopen("/proc/self/statm", "r")) {
    if (fscanf(pfile, "%lu %lu", &ulSize, &ulResident) == 2)
      r.u64Now = (uint64_t)ulResident * (uint64_t)sysconf(_SC_PAGESIZE);
    fclose(pfile);
  }
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) == 0) r.u64Peak = (uint64_t)ru.ru_maxrss * 1024;
  return r;
}

// Root imports a sparse file another user made (uid 65534 when the test
// runs as root; the user's own file otherwise): one larger than the largest
// package an export makes (4 GiB - 1 of marker and data, 32-bit offsets,
// and a footer of at most 1 MiB) is refused without being read, footer or
// not; one of that largest size is taken, reading only its end. Either way
// the process holds at most 64 MiB more than before.
TEST(DbProfilePackageUsers, AFileLargerThanAnyPackageIsRefusedUnread) {
  constexpr uint64_t kLargest = 4294967295ull + 1048576;
  const std::string strFooter = Package("", {"file|16|3|x"}).substr(16);
  struct Case {
    const char* name;
    uint64_t u64Size;  // the whole file, its footer (when any) at its end
    bool blFooter;
    EOSSTS sts;
  } cases[] = {
      {"20 GB with a footer", 20000000000ull, true, DB_STS_FAIL},
      {"20 GB of nothing", 20000000000ull, false, DB_STS_FAIL},
      {"one byte too many", kLargest + 1, true, DB_STS_FAIL},
      {"the largest package", kLargest, true, DB_STS_SUCCESS},
  };
  const bool blRoot = geteuid() == 0;
  if (!blRoot) std::cout << "not root: the package is the user's own, not another user's (uid 65534)\n";
  for (const Case& c : cases) {
    TempDir tmp;
    ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
    ASSERT_EQ(0, mkdir((tmp / "shared").c_str(), 0700));
    ASSERT_EQ(0, chmod((tmp / "shared").c_str(), 01777));
    const std::string strPackage = tmp / "shared/p.pkg";
    const std::string strTail = c.blFooter ? strFooter : "";
    // "abc" at 16 for the footer's file, the rest a hole, the footer last.
    const char* szMake =
        "printf '*PROFILEPACKAGE*abc' > \"$1\" && truncate -s \"$2\" \"$1\" && printf '%s' \"$3\" >> \"$1\"";
    const std::vector<std::string> args = {strPackage, std::to_string(c.u64Size - strTail.size()), strTail};
    const std::vector<std::string> own = {"/bin/sh", "-c", szMake, "sh", args[0], args[1], args[2]};
    ASSERT_EQ(0, blRoot ? AsOther(szMake, args) : testsupport::RunArgv(own)) << c.name;
    struct stat st;
    ASSERT_EQ(0, stat(strPackage.c_str(), &st));
    ASSERT_EQ(c.u64Size, (uint64_t)st.st_size) << c.name;
    const Resident before = ResidentNow();
    const auto start = std::chrono::steady_clock::now();
    const EOSSTS sts = DbProfilePackageImport(strPackage.c_str(), (tmp / "model/profiles").c_str());
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Resident after = ResidentNow();
    std::cout << c.name << ": " << dSeconds << " s\n";
    EXPECT_EQ(c.sts, sts) << c.name;
    EXPECT_LT(after.u64Now, before.u64Now + (64u << 20)) << c.name;
    EXPECT_LT(after.u64Peak, before.u64Peak + (64u << 20)) << c.name;
    if (sts == DB_STS_SUCCESS) {
      EXPECT_EQ("abc", ReadFile(tmp / "model/profiles/x")) << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(tmp / "model")) << c.name;
    }
  }
}

// The package file a caller names, written (export) or read (import) as
// root while another user has had his way in the folders around it: "shared"
// is a sticky folder every user makes names in, "his" a folder of the other
// user, "private" root's own with root's package in it. Nothing goes into or
// through a folder of his or a link of his, and nothing of root's is read
// through one; his plain package in the shared folder is the user's choice
// to import.
TEST(DbProfilePackageUsers, ThePackageFileTheCallerNamesTakesNoLinkOrFolderOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  struct Case {
    const char* name;
    bool blExport;
    const char* szPlant;     // the other user's step (sh; $1 the test folder), before the call
    const char* szPackage;   // the caller's path below the test folder
    EOSSTS sts;
    const char* szUntouched; // a file below the test folder that keeps its "root only" text, or null
  } cases[] = {
      {"export: his link at the name", true, "ln -s \"$1/private/secret\" \"$1/shared/p.pkg\"", "shared/p.pkg",
       DB_STS_SUCCESS, "private/secret"},
      {"export: into his folder", true, "", "his/p.pkg", DB_STS_FAIL, nullptr},
      {"export: his link at a folder's name", true, "ln -s \"$1/private\" \"$1/shared/dir\"", "shared/dir/secret",
       DB_STS_FAIL, "private/secret"},
      {"import: his link at the name", false, "ln -s \"$1/private/p.pkg\" \"$1/shared/p.pkg\"", "shared/p.pkg",
       DB_STS_FAIL, nullptr},
      {"import: his link at a folder's name", false, "ln -s \"$1/private\" \"$1/shared/dir\"", "shared/dir/p.pkg",
       DB_STS_FAIL, nullptr},
      {"import: his own package", false, "cp \"$1/his/p.pkg\" \"$1/shared/p.pkg\"", "shared/p.pkg",
       DB_STS_SUCCESS, nullptr},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
    ASSERT_EQ(0, mkdir((tmp / "shared").c_str(), 0700));
    ASSERT_EQ(0, chmod((tmp / "shared").c_str(), 01777));
    ASSERT_EQ(0, mkdir((tmp / "private").c_str(), 0700));
    WriteFile(tmp / "private/secret", "root only");
    MakeExample(tmp / "user");
    ASSERT_EQ(DB_STS_SUCCESS, DbProfilePackageExport((tmp / "user").c_str(), (tmp / "private/p.pkg").c_str()));
    ASSERT_EQ(0, mkdir((tmp / "his").c_str(), 0755));
    ASSERT_EQ(0, Shell("cp " + (tmp / "private/p.pkg") + " " + (tmp / "his/p.pkg")));
    ASSERT_EQ(0, Shell("chown -R 65534:65534 " + (tmp / "his")));
    if (c.szPlant[0]) {
      ASSERT_EQ(0, AsOther(c.szPlant, {tmp.path()})) << c.name;
    }
    const std::string strPackage = tmp / c.szPackage;
    const std::string strTarget = tmp / "model/profiles";
    ASSERT_EQ(0, mkdir((tmp / "model").c_str(), 0700));
    const EOSSTS sts = c.blExport ? DbProfilePackageExport((tmp / "user").c_str(), strPackage.c_str())
                                  : DbProfilePackageImport(strPackage.c_str(), strTarget.c_str());
    EXPECT_EQ(c.sts, sts) << c.name;
    if (c.szUntouched) {
      EXPECT_EQ("root only", ReadFile(tmp / c.szUntouched)) << c.name;
    }
    EXPECT_TRUE(Names(tmp / "his") == std::vector<std::string>{"p.pkg"}) << c.name;
    struct stat st;
    if (c.blExport && sts == DB_STS_SUCCESS) {
      ASSERT_EQ(0, lstat(strPackage.c_str(), &st)) << c.name;
      EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0) << c.name << ": the name holds no new file of root's";
      EXPECT_EQ(0, Shell("diff -q " + (tmp / "private/p.pkg") + " " + strPackage)) << c.name;
    }
    if (!c.blExport) {
      // A refused import leaves the target as it was (not made); a taken
      // one holds the package's tree.
      const bool blMade = lstat(strTarget.c_str(), &st) == 0;
      EXPECT_EQ(sts == DB_STS_SUCCESS, blMade) << c.name;
      if (blMade) {
        EXPECT_EQ(0, Shell("diff -r " + (tmp / "user") + " " + strTarget)) << c.name;
      }
    }
  }
}

}  // namespace
