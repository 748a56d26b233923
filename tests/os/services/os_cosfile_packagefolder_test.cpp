// Tests of the package folder writer and reader: record layout, round trips
// of trees (judged by diff -r), append modes, the dump, hostile containers,
// and diagnostic-log zips made by the zip tool.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os_barecfg.h"
#include "os_cosfile_impl.h"
#include "os_cosmem.h"
#include "os_coszip.h"
#include "os_fs.h"
#include "os_osenv.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// Whether anything (a link too) has the name.
bool Exists(const std::string& a_path) {
  struct stat st;
  return lstat(a_path.c_str(), &st) == 0;
}

struct Rec {
  uint64_t size;
  std::string name;
  uint32_t type, access;
  uint32_t method;  // of the stream's first block (0 for a file under two bytes)
};

uint64_t U64(const std::string& s, size_t at) {
  uint64_t u = 0;
  for (int i = 7; i >= 0; i--) u = (u << 8) | (unsigned char)s[at + i];
  return u;
}

// The records of a container written by us (24/304), and its total.
std::vector<Rec> Records(const std::string& a_pkg, uint64_t* a_pu64Total = nullptr) {
  std::vector<Rec> v;
  std::string all = ReadFile(a_pkg);
  if (all.size() < 24 || all.compare(0, 8, "QVMPKG01") != 0) return v;
  if (a_pu64Total) *a_pu64Total = U64(all, 16);
  for (size_t at = 24; at + 304 <= all.size();) {
    Rec r;
    r.size = U64(all, at);
    r.name = std::string(all.data() + at + 8, strnlen(all.data() + at + 8, 256));
    r.type = (uint32_t)U64(all, at + 264) & 0xFFFFFFFFu;
    r.access = (uint32_t)U64(all, at + 268) & 0xFFFFFFFFu;
    // The split-file header (28), the piece's length (4), then the first
    // block, whose method stands at its offset 24.
    r.method = r.size >= 60 && at + 304 + 60 <= all.size() ? (uint32_t)U64(all, at + 304 + 56) & 0xFFFFFFFFu : 0;
    v.push_back(r);
    at += 304 + r.size;
  }
  return v;
}

std::vector<std::string> Names(const std::vector<Rec>& a_v) {
  std::vector<std::string> names;
  for (const Rec& r : a_v) names.push_back(r.name);
  return names;
}

std::string WithU32(std::string a_s, size_t a_at, uint32_t a_u32) {
  for (int i = 0; i < 4; i++) a_s[a_at + i] = (char)(a_u32 >> (8 * i));
  return a_s;
}

std::string Header(uint64_t a_u64Total) {
  unsigned char au8[24];
  COsFileImpl::PackageHeaderToBytes(au8, a_u64Total);
  return std::string((const char*)au8, sizeof(au8));
}

std::string Record(const std::string& a_name, uint32_t a_u32Type, uint64_t a_u64Size) {
  OsFilePackageRecord record;
  memset(&record, 0, sizeof(record));
  snprintf(record.szFilename, sizeof(record.szFilename), "%s", a_name.c_str());
  record.u64Size = a_u64Size;
  record.u32OsFileType = a_u32Type;
  record.u32OsFileAccess = 3;
  OsTimeRecord t = {2024, 2, 5, 3, 4, 5, 6, 0};
  record.ostimerecordAccessed = t;
  record.ostimerecordModified = t;
  unsigned char au8[304];
  COsFileImpl::PackageRecordToBytes(au8, record);
  return std::string((const char*)au8, sizeof(au8));
}

class PackageFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_log = m_tmp / "log";
    Mkdir(m_log);
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, m_log.c_str());
  }
  static void Mkdir(const std::string& a_path) { ASSERT_EQ(0, mkdir(a_path.c_str(), 0777)) << a_path; }

  // The split-file stream of a content, as the writer appends it.
  std::string Stream(const std::string& a_content) {
    WriteFile(m_tmp / "stream.in", a_content);
    const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, m_tmp.path().c_str(), 0, 0);
    EXPECT_LE(0, iDir);
    COsFile file;
    EXPECT_EQ(OS_STS_SUCCESS,
              file.OpenAt(iDir, "stream.out", OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE, OS_FILESHARE_WRITE));
    unsigned long ulWritten = 0;
    EXPECT_EQ(OS_STS_SUCCESS, COsFileImpl::Compress(&file, &ulWritten, iDir, "stream.in", OS_FILECOMPRESSION_BWT,
                                                    nullptr, nullptr, nullptr));
    file.Close();
    if (iDir >= 0) close(iDir);
    return ReadFile(m_tmp / "stream.out");
  }

  // A tree with text, binary, empty and one-byte files, a read-only file,
  // nested and empty folders.
  std::string MakeTree(const std::string& a_name) {
    std::string d = m_tmp / a_name;
    Mkdir(d);
    Mkdir(d + "/sub");
    Mkdir(d + "/sub/deeper");
    Mkdir(d + "/empty");
    std::string text;
    for (int i = 0; i < 5000; i++) text += "line " + std::to_string(i % 37) + " of the log\n";
    std::string binary(70000, '\0');
    for (size_t i = 0; i < binary.size(); i++) binary[i] = (char)(i * 131 % 251);
    WriteFile(d + "/a.log", text);
    WriteFile(d + "/sub/b.bin", binary);
    WriteFile(d + "/sub/deeper/c.txt", "deep");
    WriteFile(d + "/zero.txt", "");
    WriteFile(d + "/one.txt", "1");
    WriteFile(d + "/ro.txt", "read only");
    chmod((d + "/ro.txt").c_str(), 0444);
    return d;
  }

  EOSSTS Pack(const std::string& a_pkg, const std::string& a_src, EOSFILEPACKAGE a_mode, const char* a_root,
              bool a_blImages = false, EOSFILECOMPRESSION a_method = OS_FILECOMPRESSION_AUTO) {
    return m_file.Package(a_pkg.c_str(), a_src.c_str(), a_blImages, a_mode, true, a_method, nullptr, a_root);
  }
  EOSSTS Unpack(const std::string& a_dst, const std::string& a_pkg, bool a_blKeep = false, bool a_blDump = false,
                OsFilePackageProgress* a_pprogress = nullptr) {
    return m_file.Unpackage(a_dst.c_str(), a_pkg.c_str(), a_blKeep, nullptr, a_pprogress, a_blDump);
  }
  static bool Same(const std::string& a, const std::string& b, const std::string& a_options = "") {
    std::string out;
    int rc = RunCommand("diff -r " + a_options + " '" + a + "' '" + b + "' 2>&1", &out);
    if (rc != 0) ADD_FAILURE() << out;
    return rc == 0;
  }

  TempDir m_tmp;
  std::string m_log;
  BareCfg m_cfg;
  COsFile m_file;
};

TEST_F(PackageFolderTest, FolderRecordsSurroundTheirContentsWithAndWithoutRootName) {
  std::string d = m_tmp / "d";
  Mkdir(d);
  WriteFile(d + "/f", "twelve bytes");
  std::string pkg = m_tmp / "p.pkg";
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, d, OS_FILEPACKAGE_CREATE, nullptr));
  uint64_t u64Total = 0;
  std::vector<Rec> v = Records(pkg, &u64Total);
  EXPECT_EQ(12u, u64Total);
  EXPECT_EQ((std::vector<std::string>{"d", "d/f", "d"}), Names(v));
  ASSERT_EQ(3u, v.size());
  EXPECT_EQ(1u, v[0].type);
  EXPECT_EQ(0u, v[0].size);
  EXPECT_EQ(2u, v[1].type);
  EXPECT_GT(v[1].size, 0u);
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, d + "/", OS_FILEPACKAGE_CREATE, "r"));
  EXPECT_EQ((std::vector<std::string>{"r", "r/d", "r/d/f", "r/d"}), Names(Records(pkg)));
  // Any mode outside 2-5 creates: the container is replaced, not appended to.
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, d, (EOSFILEPACKAGE)9, nullptr));
  EXPECT_EQ(3u, Records(pkg).size());
}

// The automatic method follows each file's name, though its bytes are read
// through a descriptor: a large log gets the block sort, a name that is not
// text run-length coding only.
TEST_F(PackageFolderTest, AutomaticMethodFollowsEachFilesName) {
  std::string d = m_tmp / "m";
  Mkdir(d);
  std::string text;
  while (text.size() < 400000) text += "00012 101500123 dev_cdevimpl  4711 0 T1234 S9 V. a line of the log\r\n";
  WriteFile(d + "/qvm.log", text);
  WriteFile(d + "/qvm.dat", text);
  std::string pkg = m_tmp / "m.pkg";
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, d, OS_FILEPACKAGE_CREATE, nullptr));
  int iFiles = 0;
  for (const Rec& r : Records(pkg)) {
    if (r.type != OS_FILETYPE_FILE) continue;
    iFiles++;
    EXPECT_EQ(r.name == "m/qvm.log" ? (uint32_t)OS_FILECOMPRESSION_BWT : (uint32_t)OS_FILECOMPRESSION_PACKBITS,
              r.method)
        << r.name;
  }
  EXPECT_EQ(2, iFiles);
}

TEST_F(PackageFolderTest, TreeRoundTripsByteForByte) {
  std::string src = MakeTree("tree");
  std::string pkg = m_tmp / "tree.pkg";
  for (EOSFILECOMPRESSION method : {OS_FILECOMPRESSION_AUTO, OS_FILECOMPRESSION_PACKBITS}) {
    ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, src, OS_FILEPACKAGE_CREATE, nullptr, false, method));
    std::string dst = m_tmp / ("out" + std::to_string((int)method));
    ASSERT_EQ(OS_STS_SUCCESS, Unpack(dst, pkg));
    EXPECT_TRUE(Same(src, dst + "/tree"));
    struct stat stSrc, stDst;
    ASSERT_EQ(0, stat((src + "/sub/b.bin").c_str(), &stSrc));
    ASSERT_EQ(0, stat((dst + "/tree/sub/b.bin").c_str(), &stDst));
    EXPECT_EQ(stSrc.st_mtime, stDst.st_mtime);
    ASSERT_EQ(0, stat((src + "/sub").c_str(), &stSrc));
    ASSERT_EQ(0, stat((dst + "/tree/sub").c_str(), &stDst));
    EXPECT_EQ(stSrc.st_mtime, stDst.st_mtime);  // set again at the closing record
    ASSERT_EQ(0, stat((dst + "/tree/ro.txt").c_str(), &stDst));
    EXPECT_EQ(0444u, stDst.st_mode & 0777u);
  }
  // Restoring again without keeping: the old folder goes first.
  std::string dst = m_tmp / "out1";
  WriteFile(dst + "/tree/stale.txt", "old");
  WriteFile(dst + "/beside.txt", "kept");
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(dst, pkg));
  EXPECT_TRUE(Same(src, dst + "/tree"));
  EXPECT_EQ("kept", ReadFile(dst + "/beside.txt"));
  WriteFile(dst + "/tree/stale.txt", "old");
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(dst, pkg, true));
  EXPECT_EQ("old", ReadFile(dst + "/tree/stale.txt"));
}

// A folder packed takes nothing through a link (to a file or a folder) and
// nothing of another user's (his file, his folder); a link given as the
// source itself is refused.
TEST_F(PackageFolderTest, LinksAndOtherUsersEntriesAreLeftOut) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (uid 65534)";
  std::string src = MakeTree("tree");
  WriteFile(m_tmp / "secret", "root only");
  Mkdir(m_tmp / "outside");
  WriteFile(m_tmp / "outside/o.txt", "root only too");
  ASSERT_EQ(0, symlink((m_tmp / "secret").c_str(), (src + "/link.txt").c_str()));
  ASSERT_EQ(0, symlink((m_tmp / "outside").c_str(), (src + "/linkdir").c_str()));
  WriteFile(src + "/his.txt", "planted");
  ASSERT_EQ(0, chown((src + "/his.txt").c_str(), 65534, 65534));
  Mkdir(src + "/hisdir");
  WriteFile(src + "/hisdir/x.txt", "planted");
  ASSERT_EQ(0, chown((src + "/hisdir").c_str(), 65534, 65534));
  std::string pkg = m_tmp / "tree.pkg";
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, src, OS_FILEPACKAGE_CREATE, nullptr));
  const std::string strPackage = ReadFile(pkg);
  EXPECT_EQ(std::string::npos, strPackage.find("root only"));
  EXPECT_EQ(std::string::npos, strPackage.find("planted"));
  std::string dst = m_tmp / "out";
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(dst, pkg));
  EXPECT_EQ("deep", ReadFile(dst + "/tree/sub/deeper/c.txt"));
  for (const char* sz : {"/tree/link.txt", "/tree/linkdir", "/tree/his.txt", "/tree/hisdir"}) {
    struct stat st;
    EXPECT_NE(0, lstat((dst + sz).c_str(), &st)) << sz;
  }
  ASSERT_EQ(0, symlink(src.c_str(), (m_tmp / "toplink").c_str()));
  EXPECT_EQ(OS_STS_FAIL, Pack(m_tmp / "top.pkg", m_tmp / "toplink", OS_FILEPACKAGE_CREATE, nullptr));
}

TEST_F(PackageFolderTest, WildcardsRootNamesAndFileRules) {
  std::string d = m_tmp / "w";
  Mkdir(d);
  Mkdir(d + "/profiles");
  for (const char* name : {"a.txt", "b.txt", "Thumbs.db", "x.nolog.txt", "pic.JPG", "c.dat", "profiles/p.png"})
    WriteFile(d + "/" + name, std::string("content of ") + name);
  std::string pkg = m_tmp / "w.pkg";
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, d + "/*.txt", OS_FILEPACKAGE_CREATE, "logs"));
  std::vector<std::string> names = Names(Records(pkg));
  ASSERT_FALSE(names.empty());
  EXPECT_EQ("logs", names[0]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"logs", "logs/a.txt", "logs/b.txt"}), names);
  std::string dst = m_tmp / "wout";
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(dst, pkg));
  EXPECT_EQ("content of a.txt", ReadFile(dst + "/logs/a.txt"));
  // Without a root name the entries sit under "."; the destination is made.
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, d + "/*", OS_FILEPACKAGE_CREATE, nullptr));
  names = Names(Records(pkg));
  std::sort(names.begin(), names.end());
  // Images are skipped unless under profiles; Thumbs.db and .nolog never go.
  EXPECT_EQ((std::vector<std::string>{"./a.txt", "./b.txt", "./c.dat", "./profiles", "./profiles",
                                      "./profiles/p.png"}),
            names);
  std::string dst2 = m_tmp / "new/place";
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(dst2, pkg));
  EXPECT_EQ("content of c.dat", ReadFile(dst2 + "/c.dat"));
  EXPECT_EQ("content of profiles/p.png", ReadFile(dst2 + "/profiles/p.png"));
  // Images included.
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, d + "/pic.JPG", OS_FILEPACKAGE_CREATE, nullptr, true));
  EXPECT_EQ((std::vector<std::string>{"./pic.JPG"}), Names(Records(pkg)));
}

TEST_F(PackageFolderTest, AppendModesPlaceEntriesUnderTheirPrefixes) {
  std::string a = MakeTree("A");
  std::string b = m_tmp / "B";
  Mkdir(b);
  Mkdir(b + "/in");
  WriteFile(b + "/in/x.txt", "appended");
  WriteFile(b + "/y.bin", std::string(3000, 'y'));
  struct Case {
    EOSFILEPACKAGE mode;
    const char* prefix;  // where B lands
  } cases[] = {{OS_FILEPACKAGE_APPEND, ""},
               {OS_FILEPACKAGE_APPENDEXTRA, "A/extra/"},
               {OS_FILEPACKAGE_APPENDLOCALLOW, "A_locallow/"},
               {OS_FILEPACKAGE_APPENDNORMAL, "A_normal/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string pkg = m_tmp / ("ap" + std::to_string((int)c.mode) + ".pkg");
    ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, a, OS_FILEPACKAGE_CREATE, nullptr));
    uint64_t u64First = 0, u64Both = 0;
    size_t sizetFirst = Records(pkg, &u64First).size();
    ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, b, c.mode, nullptr));
    std::vector<Rec> v = Records(pkg, &u64Both);
    EXPECT_EQ(u64First + 3008u, u64Both);
    ASSERT_EQ(sizetFirst + 6, v.size());
    EXPECT_EQ(std::string(c.prefix) + "B", v[sizetFirst].name);
    std::vector<std::string> names = Names(v);
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), std::string(c.prefix) + "B/in/x.txt"));
    std::string dst = m_tmp / ("apout" + std::to_string((int)c.mode));
    ASSERT_EQ(OS_STS_SUCCESS, Unpack(dst, pkg));
    EXPECT_TRUE(Same(a, dst + "/A", c.mode == OS_FILEPACKAGE_APPENDEXTRA ? "-x extra" : ""));
    EXPECT_TRUE(Same(b, dst + "/" + c.prefix + "B"));
  }
  // Appending to a file that does not exist creates the container.
  std::string pkg = m_tmp / "fresh.pkg";
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, b, OS_FILEPACKAGE_APPENDEXTRA, nullptr));
  EXPECT_EQ("B", Records(pkg).at(0).name);
}

TEST_F(PackageFolderTest, FailedWritesNeverLoseAnExistingContainer) {
  std::string a = MakeTree("A");
  std::string pkg = m_tmp / "keep.pkg";
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, a, OS_FILEPACKAGE_CREATE, nullptr));
  std::string before = ReadFile(pkg);
  // A method no stream knows fails while the records are being written: the
  // container is put back as it was.
  EXPECT_NE(OS_STS_SUCCESS, Pack(pkg, a, OS_FILEPACKAGE_APPEND, nullptr, false, (EOSFILECOMPRESSION)77));
  EXPECT_TRUE(ReadFile(pkg) == before);
  // A tree deeper than 31 levels is refused, not cut short.
  std::string deep = m_tmp / "deep";
  std::string p = deep;
  for (int i = 0; i < 32; i++) {
    Mkdir(p);
    p += "/l";
  }
  EXPECT_EQ(OS_STS_FAIL, Pack(pkg, deep, OS_FILEPACKAGE_APPEND, nullptr));
  EXPECT_TRUE(ReadFile(pkg) == before);
  // Files that are not containers (or not whole ones) are left alone.
  std::string other = m_tmp / "other.txt";
  WriteFile(other, "not a container at all, just text");
  EXPECT_EQ(OS_STS_FAIL, Pack(other, a, OS_FILEPACKAGE_APPEND, nullptr));
  EXPECT_EQ("not a container at all, just text", ReadFile(other));
  std::string cut = m_tmp / "cut.pkg";
  WriteFile(cut, before.substr(0, before.size() - 5));
  EXPECT_EQ(OS_STS_FAIL, Pack(cut, a, OS_FILEPACKAGE_APPENDNORMAL, nullptr));
  EXPECT_TRUE(ReadFile(cut) == before.substr(0, before.size() - 5));
  // A container this call makes is deleted when it fails.
  std::string made = m_tmp / "made.pkg";
  EXPECT_NE(OS_STS_SUCCESS, Pack(made, a, OS_FILEPACKAGE_CREATE, nullptr, false, (EOSFILECOMPRESSION)77));
  EXPECT_FALSE(Exists(made.c_str()));
  EXPECT_EQ(OS_STS_FILENOTFOUND, Pack(made, m_tmp / "missing", OS_FILEPACKAGE_CREATE, nullptr));
  EXPECT_FALSE(Exists(made.c_str()));
}

// The container is opened at its held folder by its plain name: a link at
// that name is refused, never written through, in every mode.
TEST_F(PackageFolderTest, ALinkAtTheContainersNameIsNeverWrittenThrough) {
  const std::string a = MakeTree("A");
  WriteFile(m_tmp / "victim", "keep");
  const std::string pkg = m_tmp / "link.pkg";
  ASSERT_EQ(0, symlink((m_tmp / "victim").c_str(), pkg.c_str()));
  for (EOSFILEPACKAGE mode : {OS_FILEPACKAGE_CREATE, OS_FILEPACKAGE_APPEND}) {
    EXPECT_NE(OS_STS_SUCCESS, Pack(pkg, a, mode, nullptr)) << mode;
    EXPECT_EQ("keep", ReadFile(m_tmp / "victim")) << mode;
    struct stat st;
    ASSERT_EQ(0, lstat(pkg.c_str(), &st)) << mode;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << mode;
  }
}

TEST_F(PackageFolderTest, DumpListsEveryRecordWithCrLf) {
  std::string d = m_tmp / "d";
  Mkdir(d);
  WriteFile(d + "/f.txt", "dumped");
  chmod((d + "/f.txt").c_str(), 0444);
  std::string pkg = m_tmp / "dump.pkg";
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, d, OS_FILEPACKAGE_CREATE, "root"));
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(m_tmp / "dout", pkg, false, true));
  std::string dump = ReadFile(m_log + "/ospackagedump.txt");
  ASSERT_FALSE(dump.empty());
  for (size_t i = 0; i < dump.size(); i++) {
    if (dump[i] == '\n') {
      ASSERT_TRUE(i > 0 && dump[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  EXPECT_EQ(0u, dump.find("Package: " + pkg + "\r\n\r\nPackage Common Header\r\n au8Tag...................QVMPKG01\r\n"
                          " u32OsFilePackageHeader...24\r\n u32OsFilePackageChunk....304\r\n"));
  EXPECT_NE(std::string::npos, dump.find("\r\nPackage Header\r\n au8Tag...................QVMPKG01\r\n"
                                         " u32OsFilePackageHeader...24\r\n u32OsFilePackageChunk....304\r\n"
                                         " u64TotalOriginalBytes....6\r\n"));
  EXPECT_NE(std::string::npos, dump.find("Package Chunk (count=1 offset=24)\r\n u64Size..................0\r\n"
                                         " szFilename...............root\r\n u32OsFileType............1 (dir)\r\n"
                                         " u32OsFileAccess..........3 (readwrite)\r\n"));
  EXPECT_NE(std::string::npos, dump.find("Package Chunk (count=2 offset=328)\r\n"));
  EXPECT_NE(std::string::npos, dump.find(" szFilename...............root/d/f.txt\r\n u32OsFileType............2 (file)\r\n"
                                         " u32OsFileAccess..........1 (readonly)\r\n"));
  EXPECT_NE(std::string::npos, dump.find("Package Chunk (count=4 offset="));
  EXPECT_EQ(std::string::npos, dump.find("count=5"));
  std::string out;
  ASSERT_EQ(0, RunCommand("grep -c -E '^ ostimerecord(Accessed|Modified)\\.+[0-9]{4}/[0-9]{2}/[0-9]{2} "
                          "[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} \\([0-6]\\).$' '" + m_log + "/ospackagedump.txt'",
                          &out));
  EXPECT_EQ("8\n", out);
}

// Without a log folder the dump goes into the configured temporary folder,
// made (sticky and open to all) when it is missing.
TEST_F(PackageFolderTest, WithoutALogFolderTheDumpGoesIntoTheTemporaryFolder) {
  const std::string d = m_tmp / "d", pkg = m_tmp / "t.pkg", strTemp = m_tmp / "tmpd";
  Mkdir(d);
  WriteFile(d + "/f.txt", "dumped");
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, d, OS_FILEPACKAGE_CREATE, "root"));
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, "");
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_TMPDIRECTORY, strTemp.c_str());
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(m_tmp / "tout", pkg, false, true));
  EXPECT_EQ(0u, ReadFile(strTemp + "/ospackagedump.txt").find("Package: " + pkg + "\r\n"));
  struct stat st;
  ASSERT_EQ(0, lstat(strTemp.c_str(), &st));
  EXPECT_EQ(01777u, st.st_mode & 07777);
  EXPECT_FALSE(Exists(m_log + "/ospackagedump.txt"));
}

TEST_F(PackageFolderTest, PlannedBytesAndHeaderVariants) {
  // Total 0 in the header: the container's size is the plan.
  std::string pkg = m_tmp / "zero.pkg";
  std::string data = Header(0) + Record("z", 1, 0) + Record("z/a.txt", 2, 0);
  WriteFile(pkg, data);
  OsFilePackageProgress progress;
  memset(&progress, 0, sizeof(progress));
  progress.u32Size = 568;
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(m_tmp / "zout", pkg, false, false, &progress));
  EXPECT_EQ(data.size(), progress.u64PlannedBytes);
  EXPECT_EQ("", ReadFile(m_tmp / "zout/z/a.txt"));
  EXPECT_TRUE(Exists((m_tmp / "zout/z/a.txt").c_str()));
  // A longer header (40) and longer records (314) are skipped past.
  std::string hdr = WithU32(WithU32(Header(77), 8, 40), 12, 314) + std::string(16, 'h');
  std::string stream = Stream("in a long record");
  std::string wide = hdr + Record("long", 1, 0) + std::string(10, 'r') + Record("long/f.txt", 2, stream.size()) +
                     std::string(10, 'r') + stream;
  WriteFile(pkg, wide);
  memset(&progress, 0, sizeof(progress));
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(m_tmp / "lout", pkg, false, false, &progress));
  EXPECT_EQ(77u, progress.u64PlannedBytes);
  EXPECT_EQ("in a long record", ReadFile(m_tmp / "lout/long/f.txt"));
}

TEST_F(PackageFolderTest, HostileContainersAreRefusedBeforeAnythingIsWritten) {
  std::string outside = m_tmp / "outside";
  Mkdir(outside);
  WriteFile(outside + "/canary", "alive");
  Mkdir(outside + "/sub");
  WriteFile(outside + "/sub/canary", "alive");
  std::string stream = Stream("payload bytes");
  std::string good = Record("ok", 1, 0) + Record("ok/a.txt", 2, stream.size()) + stream;
  struct Case {
    const char* what;
    std::string tail;  // appended after a good folder and file
    bool blTruncate;   // cut the container's last 3 bytes
  } cases[] = {
      {"dot-dot", Record("../outside/evil", 2, 0), false},
      {"dot-dot inside", Record("ok/../../outside/evil", 2, 0), false},
      {"backslashes", Record("ok\\..\\..\\outside\\evil", 2, 0), false},
      {"absolute", Record(outside + "/evil", 2, 0), false},
      {"absolute folder", Record(outside + "/sub", 1, 0), false},
      {"link out", Record("link/evil", 2, 0), false},
      {"link out as folder", Record("link/sub", 1, 0), false},
      {"link itself", Record("link", 1, 0), false},
      {"empty file name", Record("", 2, 0), false},
      {"dot file name", Record("./.", 2, 0), false},
      {"lying size", Record("ok/big.txt", 2, 1u << 30), false},
      {"huge size", Record("ok/big.txt", 2, ~0ull - 100), false},
      {"truncated record", Record("ok/b.txt", 2, 0), true},
      {"truncated stream", Record("ok/b.txt", 2, stream.size()) + stream, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    std::string dst = tmp / "dst";
    Mkdir(dst);
    WriteFile(dst + "/mine.txt", "kept");
    ASSERT_EQ(0, symlink(outside.c_str(), (dst + "/link").c_str()));
    std::string data = Header(0) + good + c.tail;
    if (c.blTruncate) data.resize(data.size() - 3);
    std::string pkg = tmp / "bad.pkg";
    WriteFile(pkg, data);
    EXPECT_EQ(OS_STS_FAIL, Unpack(dst, pkg));
    EXPECT_FALSE(Exists((dst + "/ok").c_str()));
    EXPECT_EQ("kept", ReadFile(dst + "/mine.txt"));
    EXPECT_EQ("alive", ReadFile(outside + "/canary"));
    EXPECT_EQ("alive", ReadFile(outside + "/sub/canary"));
    std::string out;
    RunCommand("ls -A '" + outside + "'", &out);
    EXPECT_EQ("canary\nsub\n", out);
    // The dump still shows the records up to the bad one.
    EXPECT_EQ(OS_STS_FAIL, Unpack(dst, pkg, false, true));
    EXPECT_NE(std::string::npos, ReadFile(m_log + "/ospackagedump.txt").find("(count=2 "));
  }
}

// A container is restored only below a folder nobody else may change: in
// one others may write, a folder on the way could be swapped for a link
// between the check of a record and its restore.
TEST_F(PackageFolderTest, NothingIsRestoredBelowAFolderOthersMayWrite) {
  TempDir tmp;
  const std::string shared = tmp / "shared", dst = tmp / "shared/dst";
  Mkdir(shared);
  Mkdir(dst);
  ASSERT_EQ(0, chmod(shared.c_str(), 0777));
  const std::string stream = Stream("payload bytes");
  const std::string pkg = tmp / "good.pkg";
  WriteFile(pkg, Header(0) + Record("ok", 1, 0) + Record("ok/a.txt", 2, stream.size()) + stream);
  EXPECT_EQ(OS_STS_ACCESSDENIED, Unpack(dst, pkg));
  struct stat st;
  EXPECT_NE(0, lstat((dst + "/ok").c_str(), &st));
  ASSERT_EQ(0, chmod(shared.c_str(), 0755));
  EXPECT_EQ(OS_STS_SUCCESS, Unpack(dst, pkg));
  EXPECT_EQ("payload bytes", ReadFile(dst + "/ok/a.txt"));
}

TEST_F(PackageFolderTest, BrokenHeadersAndStreamsEndCleanly) {
  std::string stream = Stream("some file content to restore");
  std::string rec = Record("f.txt", 2, stream.size());
  // A stream that claims more bytes than its pieces hold runs into the end.
  std::string badStream = stream;
  badStream[16] = (char)((unsigned char)badStream[16] + 100);
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"short", "QVMPKG01"},
      {"not a container", "PK\x03\x04 and then some more bytes than sixteen"},
      {"header size 0", WithU32(Header(0), 8, 0) + rec + stream},
      {"header size huge", WithU32(Header(0), 8, 0xFFFFFFF0u) + rec + stream},
      {"record size 0", WithU32(Header(0), 12, 0) + rec + stream},
      {"record size 4", WithU32(Header(0), 12, 4) + rec + stream},
      {"record size huge", WithU32(Header(0), 12, 0xFFFFFFF0u) + rec + stream},
      {"stream past its end", Header(0) + Record("f.txt", 2, badStream.size()) + badStream},
      {"stream not split", Header(0) + Record("f.txt", 2, 20) + std::string(20, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pkg = m_tmp / "broken.pkg";
    WriteFile(pkg, c.data);
    std::string dst = m_tmp / "bout";
    EXPECT_NE(OS_STS_SUCCESS, Unpack(dst, pkg));
    // A file whose stream fails half-way is not left behind.
    EXPECT_FALSE(Exists((dst + "/f.txt").c_str()));
  }
  // Not a folder, missing container, bad arguments.
  WriteFile(m_tmp / "plain", "x");
  WriteFile(m_tmp / "ok.pkg", Header(0) + rec + stream);
  EXPECT_EQ(OS_STS_FAIL, Unpack(m_tmp / "plain", m_tmp / "ok.pkg"));
  EXPECT_EQ(OS_STS_FILENOTFOUND, Unpack(m_tmp / "nf", m_tmp / "missing.pkg"));
  EXPECT_EQ(OS_STS_BADARG, m_file.Unpackage("", (m_tmp / "ok.pkg").c_str(), false, nullptr, nullptr, false));
  EXPECT_EQ(OS_STS_BADARG, m_file.Unpackage((m_tmp / "x").c_str(), nullptr, false, nullptr, nullptr, false));
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(m_tmp / "good", m_tmp / "ok.pkg"));
  EXPECT_EQ("some file content to restore", ReadFile(m_tmp / "good/f.txt"));
}

TEST_F(PackageFolderTest, TheDestinationItselfIsNeverEmptied) {
  std::string dst = m_tmp / "dst";
  Mkdir(dst);
  WriteFile(dst + "/mine.txt", "kept");
  std::string pkg = m_tmp / "dot.pkg";
  for (const char* name : {".", "./", "", "./."}) {
    WriteFile(pkg, Header(0) + Record(name, 1, 0) + Record("./new.txt", 2, 0));
    ASSERT_EQ(OS_STS_SUCCESS, Unpack(dst, pkg)) << name;
    EXPECT_EQ("kept", ReadFile(dst + "/mine.txt")) << name;
    EXPECT_TRUE(Exists((dst + "/new.txt").c_str()));
  }
}

TEST_F(PackageFolderTest, CallbacksSeeEveryItemAndCanCancel) {
  std::string src = MakeTree("cb");
  std::string pkg = m_tmp / "cb.pkg";
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, src, OS_FILEPACKAGE_CREATE, nullptr));
  static int s_iCalls, s_iCancelAt;
  struct Local {
    static EOSSTS Callback(OsFilePackageProgress* a_pprogress) {
      EXPECT_EQ(568u, a_pprogress->u32Size);
      return ++s_iCalls == s_iCancelAt ? OS_STS_CANCEL : OS_STS_SUCCESS;
    }
  };
  s_iCalls = 0;
  s_iCancelAt = -1;
  OsFilePackageProgress progress;
  memset(&progress, 0, sizeof(progress));
  progress.u32Size = 568;
  std::string dst = m_tmp / "cbout";
  ASSERT_EQ(OS_STS_SUCCESS, m_file.Unpackage(dst.c_str(), pkg.c_str(), false, Local::Callback, &progress, false));
  EXPECT_TRUE(Same(src, dst + "/cb"));
  EXPECT_EQ(Records(pkg).size(), progress.u32ItemsDone);
  s_iCalls = 0;
  s_iCancelAt = 3;
  EXPECT_EQ(OS_STS_CANCEL, m_file.Unpackage((m_tmp / "cbout2").c_str(), pkg.c_str(), false, Local::Callback,
                                            nullptr, false));
}

TEST_F(PackageFolderTest, DiagnosticZipsMadeByZipAreExtracted) {
  std::string src = m_tmp / "logs";
  Mkdir(src);
  Mkdir(src + "/inner");
  WriteFile(src + "/inner/a.log", "zipped log");
  WriteFile(src + "/b.txt", "second");
  std::string out;
  std::string zip = m_tmp / "scanner.dzlog.zip";
  ASSERT_EQ(0, RunCommand("cd '" + m_tmp.path() + "' && zip -qr '" + zip + "' logs 2>&1", &out)) << out;
  std::string dst = m_tmp / "zout";
  Mkdir(dst);
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(dst, zip));
  EXPECT_TRUE(Same(src, dst + "/logs"));
  // The top folder is lifted for the service package's name.
  std::string lifted = m_tmp / "scannerservice.dzlog.zip";
  ASSERT_EQ(0, RunCommand("cd '" + m_tmp.path() + "' && zip -qr '" + lifted + "' logs 2>&1", &out)) << out;
  std::string dst2 = m_tmp / "zout2";
  Mkdir(dst2);
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(dst2, lifted));
  EXPECT_EQ("zipped log", ReadFile(dst2 + "/inner/a.log"));
  // An encrypted one needs a password, and this path has none.
  std::string locked = m_tmp / "locked.dzlog.zip";
  ASSERT_EQ(0, RunCommand("cd '" + m_tmp.path() + "' && zip -qr -P secret '" + locked + "' logs 2>&1", &out)) << out;
  std::string dst3 = m_tmp / "zout3";
  Mkdir(dst3);
  EXPECT_EQ(OS_STS_FAIL, Unpack(dst3, locked));
  EXPECT_FALSE(Exists((dst3 + "/logs/b.txt").c_str()));
  // Never read as a container.
  WriteFile(m_tmp / "fake.dzlog.zip", Header(0) + Record("x", 1, 0));
  EXPECT_NE(OS_STS_SUCCESS, Unpack(m_tmp / "zout4", m_tmp / "fake.dzlog.zip"));
  EXPECT_FALSE(Exists((m_tmp / "zout4/x").c_str()));
}

// In the maker's own network a diagnostic zip restored from a container is
// opened with the package passwords (zip -P), tried in turn; one that no
// password opens stays as it is.
TEST_F(PackageFolderTest, NestedDiagnosticZipsOpenInTheMakersNetwork) {
  std::string out;
  if (RunCommand("unshare -u sh -c 'hostname probe.zunarpelmit.lan' 2>&1", &out) != 0)
    GTEST_SKIP() << "no UTS namespace here: " << out;
  std::string trace = COsZip::GetPassword("trace", "zunar", OsZipBuiltInInput(4));
  std::string oem = COsZip::GetPassword("service", "Quvimo", OsZipBuiltInInput(2));
  ASSERT_FALSE(trace.empty());
  ASSERT_FALSE(oem.empty());
  std::string box = m_tmp / "box";
  Mkdir(box);
  Mkdir(box + "/t");
  WriteFile(box + "/t/trace.log", "trace lines");
  WriteFile(box + "/plain.log", "service lines");
  WriteFile(box + "/u.log", "nobody reads this");
  std::string pack = m_tmp / "pack";
  Mkdir(pack);
  struct Zip {
    const char* name;
    std::string password;
    const char* what;
  } zips[] = {{"scannertrace.dzlog.zip", trace, "t"}, {"oem.dzlog.zip", oem, "plain.log"},
              {"unknown.dzlog.zip", "nobody knows", "u.log"}};
  for (const Zip& z : zips) {
    ScopedEnv env("QVM_TEST_ZIPPW", z.password.c_str());
    ASSERT_EQ(0, RunCommand("cd '" + box + "' && zip -qr -P \"$QVM_TEST_ZIPPW\" '" + pack + "/" + z.name + "' " +
                                z.what + " 2>&1",
                            &out))
        << out;
  }
  std::string pkg = m_tmp / "nested.pkg";
  ASSERT_EQ(OS_STS_SUCCESS, Pack(pkg, pack, OS_FILEPACKAGE_CREATE, nullptr));
  std::string dst = m_tmp / "nout";
  std::string helper = std::string(testsupport::TestBinDir()) + "/os_cosfile_packagefolder_helper";
  ASSERT_EQ(0, RunCommand("unshare -u sh -c 'hostname box.zunarpelmit.lan && \"$0\" unpackage \"$1\" \"$2\"' '" +
                              helper + "' '" + dst + "' '" + pkg + "' 2>&1",
                          &out))
      << out;
  EXPECT_EQ("0\n", out);
  EXPECT_EQ("trace lines", ReadFile(dst + "/pack/trace.log"));  // lifted out of t/
  EXPECT_FALSE(Exists((dst + "/pack/scannertrace.dzlog.zip").c_str()));
  EXPECT_EQ("service lines", ReadFile(dst + "/pack/plain.log"));
  EXPECT_FALSE(Exists((dst + "/pack/oem.dzlog.zip").c_str()));
  EXPECT_TRUE(Exists((dst + "/pack/unknown.dzlog.zip").c_str()));
  EXPECT_FALSE(Exists((dst + "/pack/u.log").c_str()));
  // Outside that network the zips stay packed.
  std::string dst2 = m_tmp / "nout2";
  ASSERT_EQ(OS_STS_SUCCESS, Unpack(dst2, pkg));
  EXPECT_TRUE(Exists((dst2 + "/pack/scannertrace.dzlog.zip").c_str()));
}

}  // namespace
