// Tests of the zip writer and reader, judged by unzip and python3's zipfile
// where they can be: round trips, zip64 records, encryption, entry names that
// would leave the destination, damaged archives.
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_costime.h"
#include "os_coszip.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::Bytes;
using testsupport::RunArgv;
using testsupport::WriteFile;

// Whether anything (a link too) has the name.
bool Exists(const std::string& a_path) {
  struct stat st;
  return lstat(a_path.c_str(), &st) == 0;
}

// The description of a file or folder an item is made of, as a search
// gives it (its path, name, type, size, access and times).
EOSSTS InfoOf(const std::string& a_path, OsFileInfo* a_pinfo) {
  struct stat st;
  if (stat(a_path.c_str(), &st) != 0) return OS_STS_FILENOTFOUND;
  memset(a_pinfo, 0, sizeof(*a_pinfo));
  snprintf(a_pinfo->szFullPath, sizeof(a_pinfo->szFullPath), "%s", a_path.c_str());
  snprintf(a_pinfo->szName, sizeof(a_pinfo->szName), "%s", a_path.substr(a_path.rfind('/') + 1).c_str());
  a_pinfo->u32Type = S_ISDIR(st.st_mode) ? OS_FILETYPE_FOLDER : OS_FILETYPE_FILE;
  a_pinfo->u64Size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
  a_pinfo->u32Access = (st.st_mode & 0222) ? OS_FILEACCESS_READWRITE : OS_FILEACCESS_READ;
  const int64_t i64Accessed = st.st_atime, i64Modified = st.st_mtime;
  COsTime::ConvertTimetToSystem(&i64Accessed, &a_pinfo->ostimerecordAccessed);
  COsTime::ConvertTimetToSystem(&i64Modified, &a_pinfo->ostimerecordModified);
  return OS_STS_SUCCESS;
}

class ZipTest : public ::testing::Test {
 protected:
  // Three files below the folder "src": text, random, nested, an empty one.
  std::string MakeTree() {
    std::string src = m_tmp / "src";
    mkdir(src.c_str(), 0755);
    mkdir((src + "/sub").c_str(), 0755);
    WriteFile(src + "/a.txt", std::string(5000, 'a') + "end");
    WriteFile(src + "/sub/b.bin", Bytes(70000, 3));
    WriteFile(src + "/sub/empty", "");
    return src;
  }
  bool Python(const std::string& a_script, std::string* a_out = nullptr) {
    std::string path = m_tmp / "check.py";
    WriteFile(path, a_script);
    // The system interpreter when there is one: wrapper shims start slowly.
    return RunCommand("$(test -x /usr/bin/python3 && echo /usr/bin/python3 || echo python3) " + path + " 2>&1",
                      a_out) == 0;
  }
  TempDir m_tmp;
};

TEST_F(ZipTest, WrittenArchiveIsAcceptedByUnzipAndPython) {
  std::string src = MakeTree();
  for (bool compress : {true, false}) {
    std::string zip = m_tmp / (compress ? "d.zip" : "s.zip");
    COsZip z;
    ASSERT_EQ(OS_STS_SUCCESS, z.Compress(zip.c_str(), nullptr, "my comment", src.c_str(), compress, nullptr, nullptr));
    std::string out;
    EXPECT_EQ(0, RunCommand("unzip -t " + zip + " 2>&1", &out)) << out;
    std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile('" + zip + "')\n"
        "assert z.comment==b'my comment', z.comment\n"
        "n={i.filename:i for i in z.infolist()}\n"
        "assert set(n)=={'src/','src/a.txt','src/sub/','src/sub/b.bin','src/sub/empty'}, n\n"
        "assert z.read('src/a.txt')==open('" + src + "/a.txt','rb').read()\n"
        "assert z.read('src/sub/b.bin')==open('" + src + "/sub/b.bin','rb').read()\n"
        "assert n['src/a.txt'].compress_type==" + (compress ? "8" : "0") + "\n"
        "assert n['src/'].external_attr==0x10 and n['src/a.txt'].external_attr==0x20\n";
    EXPECT_TRUE(Python(script, &out)) << out;
  }
}

// A folder packed in one call takes nothing through a link (to a file or a
// folder) and no data of another user's file; a link given as the item
// itself is refused.
TEST_F(ZipTest, CompressTakesNoLinkAndNoOtherUsersData) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (uid 65534)";
  std::string src = MakeTree();
  WriteFile(m_tmp / "secret", "root only");
  mkdir((m_tmp / "outside").c_str(), 0755);
  WriteFile(m_tmp / "outside/o.txt", "root only too");
  ASSERT_EQ(0, symlink((m_tmp / "secret").c_str(), (src + "/link.txt").c_str()));
  ASSERT_EQ(0, symlink((m_tmp / "outside").c_str(), (src + "/linkdir").c_str()));
  WriteFile(src + "/his.txt", "planted");
  ASSERT_EQ(0, chown((src + "/his.txt").c_str(), 65534, 65534));
  std::string zip = m_tmp / "d.zip";
  COsZip z;
  ASSERT_EQ(OS_STS_SUCCESS, z.Compress(zip.c_str(), nullptr, "", src.c_str(), true, nullptr, nullptr));
  std::string out;
  const std::string script =
      "import zipfile\n"
      "z=zipfile.ZipFile('" + zip + "')\n"
      "n=set(i.filename for i in z.infolist())\n"
      "assert not any(x.startswith('src/link') for x in n), n\n"
      "assert z.read('src/a.txt')==open('" + src + "/a.txt','rb').read()\n"
      "for i in z.infolist():\n"
      "  d=z.read(i)\n"
      "  assert b'root only' not in d and b'planted' not in d, i.filename\n";
  EXPECT_TRUE(Python(script, &out)) << out;
  ASSERT_EQ(0, symlink(src.c_str(), (m_tmp / "toplink").c_str()));
  COsZip z2;
  EXPECT_EQ(OS_STS_FAIL, z2.Compress((m_tmp / "t.zip").c_str(), nullptr, "", (m_tmp / "toplink").c_str(), true,
                                     nullptr, nullptr));
}

// An item named by its path is read only as the file layer's seam opens
// it: a link at its name, in a folder others may write, is not followed
// (the entry holds the "unable to get" text instead of what it points at).
TEST_F(ZipTest, AnItemIsNotReadThroughALinkInAFolderOthersMayWrite) {
  const std::string shared = m_tmp / "shared";
  ASSERT_EQ(0, mkdir(shared.c_str(), 0755));
  ASSERT_EQ(0, chmod(shared.c_str(), 0777));
  WriteFile(m_tmp / "secret", "secret data");
  ASSERT_EQ(0, symlink((m_tmp / "secret").c_str(), (shared + "/item").c_str()));
  OsFileInfo info;
  memset(&info, 0, sizeof(info));
  snprintf(info.szFullPath, sizeof(info.szFullPath), "%s/item", shared.c_str());
  info.u32Type = OS_FILETYPE_FILE;
  info.u64Size = 11;
  const std::string zip = m_tmp / "i.zip";
  COsZip z;
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressStart(zip.c_str(), "", false, false));
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressItem(&info, false, nullptr, nullptr, nullptr, nullptr, "item", "n"));
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressFinalize(OS_STS_SUCCESS, ""));
  const std::string data = ReadFile(zip);
  EXPECT_EQ(std::string::npos, data.find("secret data"));
  EXPECT_NE(std::string::npos, data.find("unable to get this file's data"));
}

// One zip object keeps one deflate state for all its entries: each entry must
// still be a stream of its own (same text in every file, so a state carried
// over would refer back into the entry before), with its own CRC, in a
// second archive of the same object, and with a password too.
TEST_F(ZipTest, EveryEntryOfOneObjectIsAStreamOfItsOwn) {
  std::string src = m_tmp / "same";
  mkdir(src.c_str(), 0755);
  std::string text;
  for (int i = 0; i < 3000; i++) text += "line " + std::to_string(i % 50) + " of the log\n";
  for (const char* name : {"a.log", "b.log", "c.log"}) WriteFile(src + "/" + name, text);
  WriteFile(src + "/d.bin", Bytes(100000, 7));
  WriteFile(src + "/e.log", text.substr(0, 100));
  COsZip z;
  for (const char* password : {"", "pw1", ""}) {
    std::string zip = m_tmp / (std::string("same") + password + ".zip");
    ASSERT_EQ(OS_STS_SUCCESS, z.Compress(zip.c_str(), password, nullptr, src.c_str(), true, nullptr, nullptr));
    std::string out;
    std::string script =
        "import zipfile\n"
        "z=zipfile.ZipFile('" + zip + "')\n"
        "z.setpassword(b'" + password + "')\n"
        "assert z.testzip() is None\n"
        "for n in ['a.log','b.log','c.log','d.bin','e.log']:\n"
        "  i=z.getinfo('same/'+n)\n"
        "  assert i.compress_type==8 and bool(i.flag_bits&1)==" + (*password ? "True" : "False") + ", n\n"
        "  assert z.read(i)==open('" + src + "/'+n,'rb').read(), n\n";
    EXPECT_TRUE(Python(script, &out)) << password << ": " << out;
  }
}

TEST_F(ZipTest, EncryptedEntriesOpenWithThePasswordOnly) {
  std::string src = MakeTree();
  std::string zip = m_tmp / "e.zip";
  COsZip z;
  ASSERT_EQ(OS_STS_SUCCESS, z.Compress(zip.c_str(), "s3cret!", nullptr, src.c_str(), true, nullptr, nullptr));
  std::string out;
  EXPECT_EQ(0, RunCommand("unzip -t -P s3cret! " + zip + " 2>&1", &out)) << out;
  EXPECT_NE(0, RunCommand("unzip -t -P wrong " + zip + " 2>&1", &out)) << out;
  std::string script =
      "import zipfile\n"
      "z=zipfile.ZipFile('" + zip + "')\n"
      "i=z.getinfo('src/sub/b.bin')\n"
      "assert i.flag_bits&1\n"
      "assert z.read('src/sub/b.bin',pwd=b's3cret!')==open('" + src + "/sub/b.bin','rb').read()\n"
      "assert not z.getinfo('src/').flag_bits&1\n"
      // A wrong password passes the one-byte check 1 time in 256 and then
      // fails in inflate or the CRC check: any read failure is the refusal.
      "try:\n  z.read('src/a.txt',pwd=b'nope'); raise SystemExit(3)\nexcept Exception: pass\n";
  EXPECT_TRUE(Python(script, &out)) << out;
}

TEST_F(ZipTest, ManyEntriesGetZip64EndRecords) {
  std::string zip = m_tmp / "many.zip";
  std::string f = m_tmp / "one";
  WriteFile(f, "x");
  OsFileInfo* info = new OsFileInfo();
  ASSERT_EQ(OS_STS_SUCCESS, InfoOf(f, info));
  // Every entry's data is read through a descriptor held here, named as a
  // package names the files it holds: the walk to the same path for each of
  // the 65,537 entries was about half of the test's time.
  const int iOne = open(f.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(iOne, 0);
  snprintf(info->szFullPath, sizeof(info->szFullPath), "/proc/self/fd/%d", iOne);
  COsZip z;
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressStart(zip.c_str(), nullptr, false, false));
  char name[32];
  for (int i = 0; i < 65537; i++) {
    snprintf(name, sizeof(name), "e%05d", i);
    ASSERT_EQ(OS_STS_SUCCESS, z.CompressItem(info, false, nullptr, nullptr, nullptr, nullptr, name, nullptr));
  }
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressFinalize(OS_STS_SUCCESS, "zc"));
  close(iOne);
  delete info;
  std::string data = ReadFile(zip);
  EXPECT_NE(std::string::npos, data.find(std::string("PK\x06\x06", 4)));
  std::string out;
  EXPECT_EQ(0, RunCommand("unzip -tq " + zip + " 2>&1", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("No errors")) << out;
  // The records themselves, read with python's struct layouts: locator ->
  // zip64 end record (comment inside it) -> central directory.
  EXPECT_TRUE(Python("import struct\nd=open('" + zip +
                         "','rb').read()\n"
                         "e=len(d)-22-2\nassert d[e:e+4]==b'PK\\x05\\x06'\n"
                         "s,_,_,n,t,sz,off,cl=struct.unpack('<IHHHHIIH',d[e:e+22])\nassert off==0xFFFFFFFF and n==0xFFFF\n"
                         "l=e-20\nsig,_,r,_=struct.unpack('<IIQI',d[l:l+20])\nassert sig==0x07064b50\n"
                         "sig,size,_,_,_,_,n1,n2,cs,co=struct.unpack('<IQHHIIQQQQ',d[r:r+56])\n"
                         "assert sig==0x06064b50 and size==44 and n1==n2==65537 and r+56==l\n"
                         "import zipfile\nz=zipfile.ZipFile('" + zip + "')\nassert len(z.infolist())==65537\n"
                         "assert z.read('e65536')==b'x' and z.comment==b'zc'\n"
                         "assert d[co:co+4]==b'PK\\x01\\x02' and co+cs==r, (co,cs,r)\n",
                     &out))
      << out;
}

TEST_F(ZipTest, FolderPrefixFailedFinalizeAndEmptyArchive) {
  std::string zip = m_tmp / "ABC_123.DZlog.zip";
  std::string f = m_tmp / "file.txt";
  WriteFile(f, "hello");
  OsFileInfo* info = new OsFileInfo();
  ASSERT_EQ(OS_STS_SUCCESS, InfoOf(f, info));
  COsZip z;
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressStart(zip.c_str(), nullptr, true, false));
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressItem(info, true, nullptr, nullptr, nullptr, nullptr, "x/y.txt", "n"));
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressFinalize(OS_STS_SUCCESS, nullptr));
  std::string out;
  EXPECT_TRUE(Python("import zipfile\nz=zipfile.ZipFile('" + zip + "')\nassert z.namelist()==['ABC_123/x/y.txt']\n",
                     &out))
      << out;
  // A failed package leaves nothing behind.
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressStart(zip.c_str(), nullptr, false, false));
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressItem(info, true, nullptr, nullptr, nullptr, nullptr, "y", nullptr));
  EXPECT_EQ(OS_STS_SUCCESS, z.CompressFinalize(OS_STS_FAIL, nullptr));
  EXPECT_FALSE(Exists(zip.c_str()));
  // No items: the end record and the comment only.
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressStart(zip.c_str(), nullptr, false, false));
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressFinalize(OS_STS_SUCCESS, "c"));
  EXPECT_EQ(23u, ReadFile(zip).size());
  EXPECT_EQ(OS_STS_FAIL, z.CompressStart("", nullptr, false, false));
  delete info;
}

// In a folder others share, another user's file at the archive's name is
// never written into, even when he lets everyone write it.
TEST_F(ZipTest, AnotherUsersFileAtTheArchivesNameIsNeverWrittenInto) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (uid 65534)";
  const std::string shared = m_tmp / "shared";
  ASSERT_EQ(0, mkdir(shared.c_str(), 0755));
  ASSERT_EQ(0, chmod(shared.c_str(), 01777));
  const std::string zip = shared + "/his.zip";
  WriteFile(zip, "his");
  ASSERT_EQ(0, chown(zip.c_str(), 65534, 65534));
  ASSERT_EQ(0, chmod(zip.c_str(), 0666));
  COsZip z;
  EXPECT_EQ(OS_STS_FAIL, z.CompressStart(zip.c_str(), nullptr, false, false));
  EXPECT_EQ(OS_STS_SUCCESS, z.CompressFinalize(OS_STS_SUCCESS, nullptr));
  EXPECT_EQ("his", ReadFile(zip));
}

// The archive is made at its held folder by its plain name: a link at that
// name is refused, never written through.
TEST_F(ZipTest, TheArchiveIsNeverWrittenThroughALinkAtItsName) {
  WriteFile(m_tmp / "victim", "keep");
  const std::string zip = m_tmp / "link.zip";
  ASSERT_EQ(0, symlink((m_tmp / "victim").c_str(), zip.c_str()));
  COsZip z;
  EXPECT_EQ(OS_STS_FAIL, z.CompressStart(zip.c_str(), nullptr, false, false));
  EXPECT_EQ(OS_STS_SUCCESS, z.CompressFinalize(OS_STS_SUCCESS, nullptr));
  EXPECT_EQ("keep", ReadFile(m_tmp / "victim"));
  struct stat st;
  ASSERT_EQ(0, lstat(zip.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// ---- Reader ----

TEST_F(ZipTest, RoundTripsOurArchivesPlainEncryptedAndZip64) {
  std::string src = MakeTree();
  for (const char* pw : {"", "pa55"}) {
    std::string zip = m_tmp / (std::string("r") + pw + ".zip");
    COsZip z;
    ASSERT_EQ(OS_STS_SUCCESS, z.Compress(zip.c_str(), pw, nullptr, src.c_str(), true, nullptr, nullptr));
    std::string dst = m_tmp / (std::string("out") + pw);
    mkdir(dst.c_str(), 0755);
    OsFilePackageProgress prog;
    memset(&prog, 0, sizeof(prog));
    ASSERT_EQ(OS_STS_SUCCESS, z.Decompress(zip.c_str(), pw, dst.c_str(), nullptr, &prog, false));
    EXPECT_EQ(568u, prog.u32Size);
    EXPECT_EQ(5u, prog.u32PlannedItems);
    EXPECT_EQ(ReadFile(src + "/a.txt"), ReadFile(dst + "/src/a.txt"));
    EXPECT_EQ(ReadFile(src + "/sub/b.bin"), ReadFile(dst + "/src/sub/b.bin"));
    EXPECT_TRUE(Exists((dst + "/src/sub/empty").c_str()));
    char base[512];
    z.GetBasePath(base, sizeof(base));
    EXPECT_EQ(dst + "/src", std::string(base));
    if (*pw) {
      std::string bad = m_tmp / "bad";
      mkdir(bad.c_str(), 0755);
      EXPECT_EQ(OS_STS_FAIL, z.Decompress(zip.c_str(), "wrong", bad.c_str(), nullptr, nullptr, false));
      EXPECT_FALSE(Exists((bad + "/src/a.txt").c_str()));
      EXPECT_EQ(OS_STS_FAIL, z.Decompress(zip.c_str(), nullptr, bad.c_str(), nullptr, nullptr, false));
    }
  }
  // The zip64 archive of many entries is read through its zip64 end record.
  std::string zip = m_tmp / "z64.zip";
  std::string f = m_tmp / "one";
  WriteFile(f, "payload");
  OsFileInfo* info = new OsFileInfo();
  ASSERT_EQ(OS_STS_SUCCESS, InfoOf(f, info));
  COsZip z;
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressStart(zip.c_str(), "pw", false, false));
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressItem(info, true, nullptr, nullptr, nullptr, nullptr, "d/e65536", nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, InfoOf(m_tmp.path(), info));
  for (int i = 0; i < 65536; i++)  // cheap entries that push the count past 16 bits
    ASSERT_EQ(OS_STS_SUCCESS, z.CompressItem(info, false, nullptr, nullptr, nullptr, nullptr, "d", nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressFinalize(OS_STS_SUCCESS, nullptr));
  delete info;
  std::string dst = m_tmp / "o64";
  mkdir(dst.c_str(), 0755);
  ASSERT_EQ(OS_STS_SUCCESS, z.Decompress(zip.c_str(), "pw", dst.c_str(), nullptr, nullptr, true));
  EXPECT_EQ("payload", ReadFile(dst + "/e65536"));  // flattened out of "d"
  EXPECT_FALSE(Exists((dst + "/d").c_str()));
}

// Each extracted file gets the time its entry holds, entries of one time
// and of another in turns.
TEST_F(ZipTest, ExtractedFilesKeepTheirEntriesTimes) {
  const std::vector<std::pair<std::string, time_t>> files = {
      {"a", 1600000000}, {"b", 1600000000}, {"c", 1700000002}, {"d", 1600000000}, {"e", 1500000004}};
  const std::string zip = m_tmp / "times.zip";
  OsFileInfo* info = new OsFileInfo();
  COsZip z;
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressStart(zip.c_str(), nullptr, false, false));
  for (const auto& f : files) {
    const std::string path = m_tmp / f.first;
    WriteFile(path, f.first);
    struct timespec ats[2] = {{f.second, 0}, {f.second, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), ats, 0));
    ASSERT_EQ(OS_STS_SUCCESS, InfoOf(path, info));
    ASSERT_EQ(OS_STS_SUCCESS, z.CompressItem(info, false, nullptr, nullptr, nullptr, nullptr, f.first.c_str(), nullptr));
  }
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressFinalize(OS_STS_SUCCESS, nullptr));
  delete info;
  const std::string dst = m_tmp / "times";
  mkdir(dst.c_str(), 0755);
  ASSERT_EQ(OS_STS_SUCCESS, z.Decompress(zip.c_str(), nullptr, dst.c_str(), nullptr, nullptr, false));
  for (const auto& f : files) {
    struct stat st;
    ASSERT_EQ(0, stat((dst + "/" + f.first).c_str(), &st)) << f.first;
    EXPECT_EQ(f.second, st.st_mtime) << f.first;
  }
}

// A destination longer than 512 characters is used whole, flattened or not;
// one that leaves no room for an entry's name is refused before anything is
// written, and one that does not resolve is not found.
TEST_F(ZipTest, LongDestinationsAreUsedWholeOrRefused) {
  const std::string strEntry(200, 'e');
  std::string zip = m_tmp / "top.zip";
  std::string out;
  ASSERT_TRUE(Python("import zipfile\nz=zipfile.ZipFile('" + zip + "','w')\nz.writestr('top/','')\n"
                     "z.writestr('top/sub/b.txt','b')\nz.writestr('top/" + strEntry + "','e')\nz.close()\n",
                     &out))
      << out;
  // A chain of folders below the temporary folder, a_sizetLength characters in all.
  auto Deep = [&](const std::string& a_strName, size_t a_sizetLength) {
    std::string str = m_tmp / a_strName;
    mkdir(str.c_str(), 0755);
    while (str.size() < a_sizetLength) {
      str += "/" + std::string(std::min<size_t>(200, a_sizetLength - str.size() - 1), 'd');
      mkdir(str.c_str(), 0755);
    }
    return str;
  };
  struct Case {
    const char* szName;
    size_t sizetLength;
    bool blFlatten;
    EOSSTS eossts;
  };
  static const Case s_acase[] = {{"plain", 600, false, OS_STS_SUCCESS},
                                 {"flattened", 600, true, OS_STS_SUCCESS},
                                 {"no room for the entry", PATH_MAX - 100, false, OS_STS_FAIL}};
  for (const Case& c : s_acase) {
    const std::string dst = Deep(c.szName, c.sizetLength);
    ASSERT_EQ(c.sizetLength, dst.size()) << c.szName;
    COsZip z;
    EXPECT_EQ(c.eossts, z.Decompress(zip.c_str(), nullptr, dst.c_str(), nullptr, nullptr, c.blFlatten)) << c.szName;
    // (looked at directly: the file layer's own paths are shorter)
    const std::string strTop = c.blFlatten ? dst : dst + "/top";
    EXPECT_EQ(c.eossts == OS_STS_SUCCESS, ReadFile(strTop + "/sub/b.txt") == "b") << c.szName;
    EXPECT_EQ(c.eossts == OS_STS_SUCCESS, ReadFile(strTop + "/" + strEntry) == "e") << c.szName;
    EXPECT_EQ(!c.blFlatten && c.eossts == OS_STS_SUCCESS, Exists(dst + "/top")) << c.szName;
    char szBase[PATH_MAX];
    z.GetBasePath(szBase, sizeof(szBase));
    if (c.eossts == OS_STS_SUCCESS) {
      EXPECT_EQ(dst + "/top", std::string(szBase)) << c.szName;
    }
  }
  COsZip z;
  const std::string strBeyond = m_tmp / std::string(PATH_MAX, 'x');
  EXPECT_EQ(257, (int)z.Decompress(zip.c_str(), nullptr, strBeyond.c_str(), nullptr, nullptr, false));
}

TEST_F(ZipTest, ReadsArchivesMadeByZipWithAndWithoutPassword) {
  std::string src = MakeTree();
  for (const char* pw : {"", "zipPW"}) {
    std::string zip = m_tmp / (std::string("z") + pw + ".zip");
    std::string out;
    ASSERT_EQ(0, RunCommand("cd " + m_tmp.path() + " && zip -qr " + (*pw ? std::string("-P ") + pw + " " : "") +
                                zip + " src 2>&1",
                            &out))
        << out;
    std::string dst = m_tmp / (std::string("zo") + pw);
    mkdir(dst.c_str(), 0755);
    COsZip z;
    ASSERT_EQ(OS_STS_SUCCESS, z.Decompress(zip.c_str(), pw, dst.c_str(), nullptr, nullptr, false));
    EXPECT_EQ(ReadFile(src + "/sub/b.bin"), ReadFile(dst + "/src/sub/b.bin"));
    EXPECT_EQ(ReadFile(src + "/a.txt"), ReadFile(dst + "/src/a.txt"));
  }
}

TEST_F(ZipTest, UnsafeNamesAndLinksAreRefusedBeforeAnythingIsWritten) {
  std::string dst = m_tmp / "dst";
  std::string outside = m_tmp / "outside";
  mkdir(dst.c_str(), 0755);
  mkdir(outside.c_str(), 0755);
  WriteFile(outside + "/keep", "keep");
  ASSERT_EQ(0, symlink(outside.c_str(), (dst + "/link").c_str()));
  const char* names[] = {"../evil", "a/../../evil", "/tmp/evil_abs", "link/keep", "link/new", "./x"};
  // Each name's archive, "ok.txt" and then the name, all made in one run of
  // python (its start was most of the test's time).
  std::string script = "import zipfile\nfor i,n in enumerate([";
  for (const char* n : names) script += std::string("'") + n + "',";
  script += "]):\n  z=zipfile.ZipFile('" + m_tmp.path() +
            "/slip%d.zip'%i,'w')\n  z.writestr('ok.txt','fine')\n  z.writestr(zipfile.ZipInfo(n),'bad')\n  z.close()\n";
  std::string out;
  ASSERT_TRUE(Python(script, &out)) << out;
  for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
    const char* n = names[i];
    const std::string zip = m_tmp / ("slip" + std::to_string(i) + ".zip");
    COsZip z;
    EXPECT_EQ(OS_STS_FAIL, z.Decompress(zip.c_str(), nullptr, dst.c_str(), nullptr, nullptr, false)) << n;
    EXPECT_FALSE(Exists((dst + "/ok.txt").c_str())) << n;
  }
  EXPECT_EQ("keep", ReadFile(outside + "/keep"));
  EXPECT_FALSE(Exists((outside + "/new").c_str()));
  EXPECT_FALSE(Exists((m_tmp.path() + "/evil").c_str()));
  EXPECT_FALSE(Exists("/tmp/evil_abs"));
}

TEST_F(ZipTest, EntryNamesTooLongAreRefusedNotCut) {
  std::string f = m_tmp / "one";
  WriteFile(f, "data");
  OsFileInfo* info = new OsFileInfo();
  ASSERT_EQ(OS_STS_SUCCESS, InfoOf(f, info));
  std::string zip = m_tmp / "long.zip";
  std::string fits(511, 'n');
  COsZip z;
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressStart(zip.c_str(), nullptr, false, false));
  EXPECT_EQ(OS_STS_SUCCESS, z.CompressItem(info, true, nullptr, nullptr, nullptr, nullptr, fits.c_str(), nullptr));
  // Two names that agree in their first 511 characters would become one.
  for (const std::string& name : {std::string(512, 'n'), fits + "-second", std::string(3000, 'n')})
    EXPECT_EQ(OS_STS_BADARG,
              z.CompressItem(info, true, nullptr, nullptr, nullptr, nullptr, name.c_str(), nullptr))
        << name.size();
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressFinalize(OS_STS_SUCCESS, nullptr));
  delete info;
  std::string out;
  EXPECT_TRUE(Python("import zipfile\nz=zipfile.ZipFile('" + zip + "')\nassert z.namelist()==['" + fits +
                         "'], z.namelist()\nassert z.read('" + fits + "')==b'data'\n",
                     &out))
      << out;
}

// Progress calls that announce a nested archive, with the nested file there.
struct NestedCalls {
  std::string strFile;
  int iStarts = 0;
  int iStartsWithFile = 0;
  EOSSTS eosstsAnswer = OS_STS_SUCCESS;
};
NestedCalls* s_pnestedcalls = nullptr;

EOSSTS CountNestedStarts(OsFilePackageProgress* a_pprogress) {
  if (!a_pprogress->u8NestedStart) return OS_STS_SUCCESS;
  s_pnestedcalls->iStarts++;
  if (Exists(s_pnestedcalls->strFile.c_str())) s_pnestedcalls->iStartsWithFile++;
  return s_pnestedcalls->eosstsAnswer;
}

TEST_F(ZipTest, NestedArchiveIsAnnouncedAndAFailureTakesBackTheOutput) {
  // An outer archive holding a tagged nested archive, a folder and a file.
  std::string zip = m_tmp / "outer.zip";
  std::string out;
  ASSERT_TRUE(Python("import zipfile,io\nb=io.BytesIO()\nn=zipfile.ZipFile(b,'w')\nn.writestr('in.txt','inner')\n"
                     "n.close()\nz=zipfile.ZipFile('" + zip + "','w')\nz.writestr('dir/a.txt','a')\n"
                     "i=zipfile.ZipInfo('dir/images.dzlog.zip')\n"
                     "i.comment=b\"{'type':'5','brand':'zunar','modeldir':'m','version':'A'}\"\n"
                     "z.writestr(i,b.getvalue())\nz.writestr('b.txt','b')\nz.close()\n",
                     &out))
      << out;
  struct Case {
    EOSSTS eosstsAnswer;
    EOSSTS eosstsExpected;
  };
  static const Case s_acase[] = {{OS_STS_SUCCESS, OS_STS_SUCCESS}, {OS_STS_CANCEL, OS_STS_CANCEL}};
  for (const Case& c : s_acase) {
    std::string dst = m_tmp / ("n" + std::to_string((int)c.eosstsAnswer));
    mkdir(dst.c_str(), 0755);
    WriteFile(dst + "/keep", "keep");
    NestedCalls calls;
    calls.strFile = dst + "/dir/images.dzlog.zip";
    calls.eosstsAnswer = c.eosstsAnswer;
    s_pnestedcalls = &calls;
    OsFilePackageProgress progress;
    memset(&progress, 0, sizeof(progress));
    COsZip z;
    EOSSTS eossts = z.Decompress(zip.c_str(), nullptr, dst.c_str(), CountNestedStarts, &progress, false);
    s_pnestedcalls = nullptr;
    EXPECT_EQ(c.eosstsAnswer == OS_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL, eossts);
    EXPECT_EQ(1, calls.iStarts);
    EXPECT_EQ(1, calls.iStartsWithFile);
    EXPECT_EQ(0, progress.u8NestedStart);
    // A cancelled extraction leaves only what was there before.
    EXPECT_EQ(c.eosstsExpected == OS_STS_SUCCESS, Exists((dst + "/dir/a.txt").c_str()));
    EXPECT_EQ(c.eosstsExpected == OS_STS_SUCCESS, Exists((dst + "/dir").c_str()));
    EXPECT_EQ("keep", ReadFile(dst + "/keep"));
  }
}

// The destination is written into only when it passes the chain of trust:
// below a folder that others may write (and not sticky) nothing is written,
// and the log names the folder refused.
TEST_F(ZipTest, ADestinationOthersCanChangeIsRefused) {
  const std::string zip = m_tmp / "one.zip";
  std::string out;
  ASSERT_TRUE(Python("import zipfile\nz=zipfile.ZipFile('" + zip + "','w')\nz.writestr('top/a.txt','a')\nz.close()\n",
                     &out))
      << out;
  const std::string open = m_tmp / "open";
  mkdir(open.c_str(), 0755);
  chmod(open.c_str(), 0777);
  const std::string dst = open + "/dst";
  mkdir(dst.c_str(), 0755);
  OsLogCapture log;
  COsZip z;
  EXPECT_EQ(OS_STS_FILENOTFOUND, z.Decompress(zip.c_str(), nullptr, dst.c_str(), nullptr, nullptr, false));
  EXPECT_NE(0, access((dst + "/top").c_str(), F_OK));
  EXPECT_TRUE(log.Has("destination refused, a folder on the way is writable by group or others and not sticky <" +
                      open + ">...<" + dst + ">"));
  chmod(open.c_str(), 01777);  // sticky: passes
  EXPECT_EQ(OS_STS_SUCCESS, z.Decompress(zip.c_str(), nullptr, dst.c_str(), nullptr, nullptr, false));
  EXPECT_EQ("a", ReadFile(dst + "/top/a.txt"));
}

// Archives nested in archives are opened four levels deep at most (in the
// maker's network, where they are opened at all): the fifth stays packed, and
// the log says so, instead of an archive nesting itself without end.
TEST_F(ZipTest, NestedArchivesAreOpenedToABoundedDepth) {
  std::string out;
  if (RunCommand("unshare -u sh -c 'hostname probe.zunarpelmit.lan' 2>&1", &out) != 0)
    GTEST_SKIP() << "no UTS namespace here: " << out;
  // z1 holds z2 ... z6 holds in.txt; the outer archive holds z1. Each is
  // tagged as a diagnostic archive of a kind without a password, so each
  // nested archive's tags are read again.
  const std::string zip = m_tmp / "deep.zip";
  ASSERT_TRUE(Python("import zipfile,io\n"
                     "def tagged(name,data):\n"
                     "  b=io.BytesIO()\n"
                     "  z=zipfile.ZipFile(b,'w')\n"
                     "  i=zipfile.ZipInfo(name)\n"
                     "  i.comment=b\"{'type':'6','brand':'zunar','modeldir':'m','version':'A'}\"\n"
                     "  z.writestr(i,data)\n"
                     "  z.close()\n"
                     "  return b.getvalue()\n"
                     "b=io.BytesIO()\nz=zipfile.ZipFile(b,'w')\nz.writestr('in.txt','inner')\nz.close()\n"
                     "data=b.getvalue()\n"
                     "for n in range(6,0,-1):\n"
                     "  data=tagged('z%d.dzlog.zip'%n,data)\n"
                     "open('" + zip + "','wb').write(data)\n",
                     &out))
      << out;
  const std::string dst = m_tmp / "deep";
  mkdir(dst.c_str(), 0755);
  const std::string log = m_tmp / "deep.log";
  const std::string helper = std::string(testsupport::TestBinDir()) + "/os_coszip_helper";
  ASSERT_EQ(0, RunCommand("env -u QVM_NOLOGGING unshare -u sh -c 'hostname box.zunarpelmit.lan && \"$0\" decompress "
                          "\"$1\" \"$2\" \"$3\"' '" + helper + "' '" + zip + "' '" + dst + "' '" + log + "' 2>&1",
                          &out))
      << out;
  EXPECT_EQ("0\n", out);
  for (int i = 1; i <= 4; i++)
    EXPECT_NE(0, access((dst + "/z" + std::to_string(i) + ".dzlog.zip").c_str(), F_OK)) << i;
  EXPECT_EQ(0, access((dst + "/z5.dzlog.zip").c_str(), F_OK));
  EXPECT_NE(0, access((dst + "/in.txt").c_str(), F_OK));
  EXPECT_NE(std::string::npos, ReadFile(log).find("nested archive too deep, left packed...4 <" + dst + "/z5.dzlog.zip>"))
      << ReadFile(log);
}

TEST_F(ZipTest, FailurePartWayRemovesWhatTheExtractionWrote) {
  // A link entry (written as a plain file) and then a file "through" it: the
  // second cannot be written, and the folder, files and "link" made before
  // are taken away again; what was in the destination before stays.
  std::string zip = m_tmp / "through.zip";
  std::string out;
  ASSERT_TRUE(Python("import zipfile\nz=zipfile.ZipFile('" + zip + "','w')\n"
                     "z.writestr('newdir/','')\nz.writestr('newdir/a.txt','a')\nz.writestr('ok.txt','fine')\n"
                     "i=zipfile.ZipInfo('lnk')\ni.create_system=3\ni.external_attr=0o120777<<16\n"
                     "z.writestr(i,'/tmp')\nz.writestr('lnk/x','through')\nz.close()\n",
                     &out))
      << out;
  std::string dst = m_tmp / "dst";
  mkdir(dst.c_str(), 0755);
  WriteFile(dst + "/before.txt", "before");
  COsZip z;
  EXPECT_EQ(OS_STS_FAIL, z.Decompress(zip.c_str(), nullptr, dst.c_str(), nullptr, nullptr, false));
  for (const char* name : {"newdir", "ok.txt", "lnk"}) EXPECT_FALSE(Exists((dst + "/" + name).c_str())) << name;
  EXPECT_EQ("before", ReadFile(dst + "/before.txt"));
}

TEST_F(ZipTest, DamagedArchivesFailAndCrcMismatchIsAFailure) {
  std::string src = MakeTree();
  std::string zip = m_tmp / "c.zip";
  COsZip z;
  ASSERT_EQ(OS_STS_SUCCESS, z.Compress(zip.c_str(), nullptr, nullptr, (src + "/a.txt").c_str(), false, nullptr,
                                       nullptr));
  std::string data = ReadFile(zip);
  std::string dst = m_tmp / "d";
  mkdir(dst.c_str(), 0755);
  // A stored byte changed: the CRC no longer matches and the file is not kept.
  std::string bad = data;
  bad[30 + 5 + 10] ^= 1;
  WriteFile(m_tmp / "bad.zip", bad);
  EXPECT_EQ(OS_STS_FAIL, z.Decompress((m_tmp / "bad.zip").c_str(), nullptr, dst.c_str(), nullptr, nullptr, false));
  EXPECT_FALSE(Exists((dst + "/a.txt").c_str()));
  // Not a zip, missing archive or destination, truncated archive.
  WriteFile(m_tmp / "nz.zip", "hello world, not a zip at all");
  EXPECT_EQ(OS_STS_FAIL, z.Decompress((m_tmp / "nz.zip").c_str(), nullptr, dst.c_str(), nullptr, nullptr, false));
  EXPECT_EQ(257, (int)z.Decompress((m_tmp / "none.zip").c_str(), nullptr, dst.c_str(), nullptr, nullptr, false));
  EXPECT_EQ(257, (int)z.Decompress(zip.c_str(), nullptr, (m_tmp / "nodir").c_str(), nullptr, nullptr, false));
  for (size_t cut : {data.size() - 1, data.size() / 2, (size_t)40}) {
    WriteFile(m_tmp / "t.zip", data.substr(0, cut));
    EXPECT_NE(OS_STS_SUCCESS,
              z.Decompress((m_tmp / "t.zip").c_str(), nullptr, dst.c_str(), nullptr, nullptr, false));
  }
  // Empty archive: nothing extracted, success.
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressStart(zip.c_str(), nullptr, false, false));
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressFinalize(OS_STS_SUCCESS, nullptr));
  EXPECT_EQ(OS_STS_SUCCESS, z.Decompress(zip.c_str(), nullptr, dst.c_str(), nullptr, nullptr, false));
}

}  // namespace

// Lines of the captured log holding a text.
int CountLines(const OsLogCapture& a_log, const std::string& a_strText) {
  std::string strAll = a_log.Text();
  int iCount = 0;
  for (size_t sizet = strAll.find(a_strText); sizet != std::string::npos; sizet = strAll.find(a_strText, sizet + 1))
    iCount++;
  return iCount;
}

// Plans the files (at their present sizes).
EOSSTS Plan(COsZip& a_z, const std::vector<std::string>& a_vstrPlan) {
  for (const std::string& str : a_vstrPlan) {
    struct stat st;
    EOSSTS eossts = stat(str.c_str(), &st) == 0 ? a_z.CompressPlan(str.c_str(), (uint64_t)st.st_size) : OS_STS_FAIL;
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
  return OS_STS_SUCCESS;
}

// Adds the files, in order, each under its own name, and finishes.
EOSSTS AddAndFinish(COsZip& a_z, const std::vector<std::string>& a_vstrFiles,
                    EOSSTS (*a_pfnProgress)(OsFilePackageProgress*) = nullptr) {
  OsFilePackageProgress progress;
  memset(&progress, 0, sizeof(progress));
  EOSSTS eossts = OS_STS_SUCCESS;
  for (const std::string& str : a_vstrFiles) {
    OsFileInfo info;
    memset(&info, 0, sizeof(info));
    if ((eossts = InfoOf(str, &info)) != OS_STS_SUCCESS) break;
    const char* szName = str.c_str() + str.rfind('/') + 1;
    if ((eossts = a_z.CompressItem(&info, true, a_pfnProgress, &progress, nullptr, nullptr, szName, nullptr)) !=
        OS_STS_SUCCESS)
      break;
  }
  EOSSTS eosstsFinal = a_z.CompressFinalize(eossts, "c");
  return eossts != OS_STS_SUCCESS ? eossts : eosstsFinal;
}

int s_iProgressCalls = 0;
EOSSTS CancelAtTheSecondCall(OsFilePackageProgress*) { return ++s_iProgressCalls >= 2 ? OS_STS_CANCEL : OS_STS_SUCCESS; }

// Files deflated ahead by the workers make the same archive, byte for byte,
// as the same files read by the writer: text and random data larger than a
// worker's read, small and empty files; a file planned but never added, one
// added but never planned, and files changed after they were deflated (the
// writer reads those again); with a password the same content. A cancel
// with work still planned stops cleanly.
// An archive whose end record claims a central directory larger than any
// archive has (a sparse file of 1 GiB, its directory said to fill it) is
// refused before the directory is read: the process does not grow by it.
TEST_F(ZipTest, AnOversizedCentralDirectoryIsRefusedUnread) {
  const std::string zip = m_tmp / "huge.zip";
  const uint64_t u64Size = 1ull << 30;
  const uint32_t u32Cd = (uint32_t)(u64Size - 22);
  std::string strEnd = std::string("PK\x05\x06", 4) + std::string(4, '\0') + std::string("\x01\0\x01\0", 4);
  for (int i = 0; i < 4; i++) strEnd += (char)((u32Cd >> (8 * i)) & 0xff);
  strEnd += std::string(4, '\0') + std::string(2, '\0');  // at offset 0, no comment
  WriteFile(zip, std::string("PK\x01\x02", 4));
  ASSERT_EQ(0, truncate(zip.c_str(), (off_t)(u64Size - strEnd.size())));
  {
    FILE* pfile = fopen(zip.c_str(), "ab");
    ASSERT_NE(nullptr, pfile);
    ASSERT_EQ(strEnd.size(), fwrite(strEnd.data(), 1, strEnd.size(), pfile));
    fclose(pfile);
  }
  const std::string dst = m_tmp / "d";
  mkdir(dst.c_str(), 0755);
  struct rusage ruBefore, ruAfter;
  getrusage(RUSAGE_SELF, &ruBefore);
  COsZip z;
  EXPECT_EQ(OS_STS_FAIL, z.Decompress(zip.c_str(), nullptr, dst.c_str(), nullptr, nullptr, false));
  getrusage(RUSAGE_SELF, &ruAfter);
  EXPECT_LT(ruAfter.ru_maxrss - ruBefore.ru_maxrss, 64 * 1024) << "KiB more at the peak";
}

TEST_F(ZipTest, FilesDeflatedAheadMakeTheSameArchive) {
  OsLogCapture log(1);  // any debug word writes the debug lines
  std::string dir = m_tmp / "ahead";
  mkdir(dir.c_str(), 0755);
  std::string text;
  for (int i = 0; text.size() < (2u << 20) + 12345; i++)
    text += "2026-12-13 10:" + std::to_string(i % 60) + " line " + std::to_string(i * 7919 % 100003) + " of the log\n";
  const std::string mixed = text.substr(0, 700000) + Bytes(300000, 9) + text.substr(0, 900000);
  const std::string grows = text.substr(0, 300000), same = text.substr(0, 200000);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"text.log", text},        {"random.bin", Bytes(1100000, 5)}, {"mixed.dat", mixed},
      {"small.txt", "a few"},    {"empty", ""},                      {"skipped.log", text.substr(0, 5000)},
      {"grows.log", grows},      {"same-size.log", same},            {"unplanned.log", text.substr(100, 7000)}};
  std::vector<std::string> vstrAdd, vstrPlan;
  for (const auto& f : files) {
    if (f.first != "skipped.log") vstrAdd.push_back(dir + "/" + f.first);
    if (f.first != "unplanned.log") vstrPlan.push_back(dir + "/" + f.first);
  }
  const std::string ahead = m_tmp / "ahead.zip", plain = m_tmp / "plain.zip";
  for (const char* password : {"", "pw"}) {
    for (const auto& f : files) WriteFile(dir + "/" + f.first, f.second);
    const int iTaken = CountLines(log, "taken ahead"), iDeflated = CountLines(log, "deflated ahead");
    COsZip z;
    ASSERT_EQ(OS_STS_SUCCESS, z.CompressStart(ahead.c_str(), password, false, false));
    ASSERT_EQ(OS_STS_SUCCESS, Plan(z, vstrPlan));
    // Polls until the workers have deflated the seven planned files that
    // have bytes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CountLines(log, "deflated ahead") < iDeflated + 7 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(iDeflated + 7, CountLines(log, "deflated ahead"));
    // Then one file grows and one is rewritten at its size with another time.
    WriteFile(dir + "/grows.log", grows + "one more line\n");
    std::string strSame = same;
    strSame[100] = '#';
    WriteFile(dir + "/same-size.log", strSame);
    struct timespec ats[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, (dir + "/same-size.log").c_str(), ats, 0));
    ASSERT_EQ(OS_STS_SUCCESS, AddAndFinish(z, vstrAdd));
    EXPECT_EQ(iTaken + 4, CountLines(log, "taken ahead"));
    // The same files as they are now, read by the writer alone.
    COsZip zPlain;
    ASSERT_EQ(OS_STS_SUCCESS, zPlain.CompressStart(plain.c_str(), password, false, false));
    ASSERT_EQ(OS_STS_SUCCESS, AddAndFinish(zPlain, vstrAdd));
    // The encryption header differs from run to run; the content may not.
    if (!*password) {
      EXPECT_TRUE(ReadFile(ahead) == ReadFile(plain)) << "the archives differ";
    }
    std::string out;
    // (Python deciphers slowly: the archive made ahead only, with the password,
    // and each entry read once: reading an entry whole checks its CRC, as
    // testzip() does by reading them all.)
    std::string script = "import zipfile\nfor a in ['" + ahead + (*password ? "" : "','" + plain) + "']:\n"
                         "  z=zipfile.ZipFile(a)\n  z.setpassword(b'" + password + "')\n"
                         "  assert [i.filename for i in z.infolist()]==['text.log','random.bin','mixed.dat',"
                         "'small.txt','empty','grows.log','same-size.log','unplanned.log']\n"
                         "  for i in z.infolist():\n"
                         "    assert z.read(i)==open('" + dir + "/'+i.filename,'rb').read(), i.filename\n";
    EXPECT_TRUE(Python(script, &out)) << password << ": " << out;
  }
  // Cancelled after the first file with the rest planned: the archive goes.
  s_iProgressCalls = 0;
  COsZip z;
  ASSERT_EQ(OS_STS_SUCCESS, z.CompressStart(ahead.c_str(), "", false, false));
  ASSERT_EQ(OS_STS_SUCCESS, Plan(z, vstrPlan));
  EXPECT_EQ(OS_STS_CANCEL, AddAndFinish(z, vstrAdd, CancelAtTheSecondCall));
  EXPECT_FALSE(Exists(ahead.c_str()));
}
