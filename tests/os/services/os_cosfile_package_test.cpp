// Tests of item lists and the "QVMPKG01" container writer: record order and
// layout, file rules, round trips of a tree, and delete-after safety.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os_cosfile_impl.h"
#include "os_cosmem.h"
#include "os_fs.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

namespace {

// Builds packages through COsFile and checks them by parsing the finished container independently
// of the writer. A test starts a list with PackageBegin, fills it with PackageAdd, writes it with
// PackageCreate and drops it with PackageEnd, the details record carrying the list between these
// calls. ReadContainer then walks the bytes on disk, restores file data into a temporary folder
// and hands back records for comparison. Other tests look at the file system afterwards, to see
// which sources were deleted, or at what the progress callback received.
OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Whether anything (a link too) has the name.
bool Exists(const std::string& a_path) {
  // lstat does not follow a link, so a dangling link still counts as existing; stat would report
  // it as missing.
  struct stat st;
  return lstat(a_path.c_str(), &st) == 0;
}

// One container entry as parsed back from the bytes. For folders and empty files content stays
// empty, because no data stream follows their record.
struct Record {
  uint64_t size;
  std::string name;
  uint32_t type, access;
  uint16_t year;
  std::string content;  // restored data of a file
  // Stays 0 when the stream is under 60 bytes, too short to hold the method field.
  uint32_t method = 0;  // of the stream's first block (a file of two bytes or more)
};

// Little-endian: the loop starts at the highest byte, so bytes 30 01 followed by six zeros (hex)
// give 0x130, which is 304.
uint64_t U64(const unsigned char* p) {
  uint64_t u = 0;
  for (int i = 7; i >= 0; i--) u = (u << 8) | p[i];
  return u;
}
// The top byte is cast before the shift, since a value of 0x80 or more shifted by 24 would not fit
// a signed int.
uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// Reads a container record by record, restoring each file's data through
// the split-file reader into a_dir.
bool ReadContainer(const std::string& a_pkg, const std::string& a_dir, std::vector<Record>* a_precords) {
  // The container is used twice: this copy in memory serves to parse headers and records, while
  // the COsFile opened below feeds the decompressor.
  std::string all = ReadFile(a_pkg);
  if (all.size() < 24 || all.compare(0, 8, "QVMPKG01") != 0) return false;
  const unsigned char* p = (const unsigned char*)all.data();
  uint32_t uHeader = U32(p + 8), uRecord = U32(p + 12);
  // The layout is pinned here: a 24-byte header made of 8 bytes of magic, two 32-bit sizes and a
  // 64-bit zero, then records of 304 bytes. A change of layout in the writer has to be matched
  // here and in the field offsets below.
  if (uHeader != 24 || uRecord != 304 || U64(p + 16) != 0) return false;
  COsFile in;
  OsFsCallerDir cd;
  if (OsFsOpenCallerDir(a_pkg.c_str(), 0, &cd) != 0) return false;
  const EOSSTS eosstsOpen = in.OpenAt(cd.iDir, cd.szName, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ);
  // The folder descriptor is needed only for OpenAt, and is closed before the status is tested so
  // that the failure path does not leak it.
  close(cd.iDir);
  if (eosstsOpen != OS_STS_SUCCESS) return false;
  size_t at = uHeader;
  int n = 0;
  while (at < all.size()) {
    // A record cut off by the end of the file makes the whole container invalid.
    if (at + uRecord > all.size()) return false;
    Record r;
    r.size = U64(p + at);
    // strnlen is bounded by the 256-byte name field, so a name without a terminator cannot run on
    // into the type at offset 264.
    r.name = std::string((const char*)p + at + 8, strnlen((const char*)p + at + 8, 256));
    r.type = U32(p + at + 264);
    r.access = U32(p + at + 268);
    r.year = (uint16_t)(p[at + 288] | (p[at + 289] << 8));
    // The split-file header (28), the piece's length (4), then the chunk
    // stream, whose first block names its method at offset 24.
    if (r.size >= 60 && at + uRecord + 60 <= all.size()) r.method = U32(p + at + uRecord + 56);
    if (r.size) {
      // Restored files are named by record number, not by stored name, so names with slashes or
      // repeated names need no folders and do not collide.
      std::string out = a_dir + "/" + std::to_string(n);
      unsigned long ulSize = 0;
      // The stream starts right behind its record. For a first record with data that is offset 24
      // + 304 = 328.
      in.SetFilePointer64(OS_FILEPOINTER_BEGIN, at + uRecord);
      if (COsFileImpl::Decompress(out.c_str(), &ulSize, &in, (unsigned long)r.size, nullptr, nullptr) !=
          OS_STS_SUCCESS)
        return false;
      uint64_t u64Pos = 0;
      in.GetFilePointer64(&u64Pos);
      if (u64Pos != at + uRecord + r.size) return false;  // the stream is exactly u64Size long
      r.content = ReadFile(out);
    }
    a_precords->push_back(r);
    at += uRecord + r.size;
    n++;
  }
  // The last entry must end exactly at the end of the file. A container of just 24 bytes skips the
  // loop and passes with no records.
  return at == all.size();
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&m_details, 0, sizeof(m_details));
    // The caller states the size of the details record before PackageBegin; BadRecordsAndArguments
    // shows that a size of 0 is refused.
    m_details.u64Size = 304;
    Mkdir(m_out = m_tmp / "restored");
  }
  void TearDown() override {
    // Runs even when an ASSERT left the test early, so the list is still ended. Tests that already
    // called PackageEnd reach it a second time, so it has to accept a list that was ended before.
    m_file.PackageEnd(&m_details);
  }
  // ASSERT needs a function returning void, and on failure it leaves only this helper: the calling
  // test goes on.
  static void Mkdir(const std::string& a_path) { ASSERT_EQ(0, mkdir(a_path.c_str(), 0777)); }
  std::vector<Record> Read(const std::string& a_pkg) {
    std::vector<Record> records;
    // EXPECT rather than ASSERT, as the function returns a value. After a failure the caller gets
    // the records parsed up to that point.
    EXPECT_TRUE(ReadContainer(a_pkg, m_out, &records));
    return records;
  }
  TempDir m_tmp;
  std::string m_out;
  COsFile m_file;
  OsFilePackageDetails m_details;
};

TEST_F(PackageTest, EmptyListGivesHeaderOnly) {
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, nullptr, nullptr));
  std::string pkg = m_tmp / "empty.dzlog";
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, pkg.c_str(), false));
  EXPECT_EQ(24u, ReadFile(pkg).size());
  EXPECT_TRUE(Read(pkg).empty());
}

TEST_F(PackageTest, TreeRoundTripsWithFoldersAroundTheirContents) {
  std::string a = m_tmp / "a";
  Mkdir(a);
  Mkdir(a + "/b");
  Mkdir(a + "/e");  // an empty folder is listed, not a failure
  std::string text;
  for (int i = 0; i < 20000; i++) text += "<line n=\"" + std::to_string(i % 97) + "\">value</line>\n";
  std::string binary(70000, '\0');
  // Neighbouring bytes differ by 131 modulo 251 (0, 131, 11, 142, ...), so the data holds no runs
  // of equal bytes, unlike the repetitive text.
  for (size_t i = 0; i < binary.size(); i++) binary[i] = (char)(i * 131 % 251);
  WriteFile(a + "/b/f.xml", text);
  WriteFile(a + "/bin.dat", binary);
  WriteFile(a + "/empty.txt", "");
  WriteFile(a + "/one.txt", "1");
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, nullptr, nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, a.c_str(), nullptr, true, false));
  std::string pkg = m_tmp / "tree.dzlog";
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, pkg.c_str(), false));
  std::vector<Record> records = Read(pkg);
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;
  for (auto& r : records) {
    if (r.type == OS_FILETYPE_FOLDER) {
      EXPECT_EQ(0u, r.size) << r.name;
      folders.push_back(r.name);
    } else {
      EXPECT_EQ(2u, r.type);
      files[r.name] = r.content;
    }
    EXPECT_GE(r.year, 2000) << r.name;
  }
  ASSERT_EQ(4u, files.size());
  // EXPECT_TRUE on a comparison keeps a failure from printing the long contents, as EXPECT_EQ
  // would.
  EXPECT_TRUE(files["a/b/f.xml"] == text);
  EXPECT_TRUE(files["a/bin.dat"] == binary);
  EXPECT_EQ("", files["a/empty.txt"]);
  EXPECT_EQ("1", files["a/one.txt"]);
  // The root "a" is recorded once, "a/b" and "a/e" twice each: 1 + 2 + 2 = 5.
  ASSERT_EQ(5u, folders.size());
  EXPECT_EQ("a", records[0].name);
  // a/b is recorded before and after its file, a/e likewise around nothing.
  std::vector<std::string> order;
  // The slash in the prefix matters: "a/b/" leaves out "a/bin.dat".
  for (auto& r : records)
    if (r.name == "a/b" || r.name.rfind("a/b/", 0) == 0) order.push_back(r.name);
  EXPECT_EQ((std::vector<std::string>{"a/b", "a/b/f.xml", "a/b"}), order);
  for (auto& r : records) {
    if (r.name == "a/empty.txt") {
      EXPECT_EQ(0u, r.size);
    }
  }
}

// Each file's method follows its own name, though its bytes are read
// through a descriptor (a name without an extension): text by name gets the
// block sort, a trace log whose first bytes are not text and anything else
// run-length coding only.
TEST_F(PackageTest, EachItemsMethodFollowsItsName) {
  std::string a = m_tmp / "a";
  Mkdir(a);
  std::string text;
  while (text.size() < 400000) text += "00012 101500123 dev_cdevimpl  4711 0 T1234 S9 V. a line of the log\r\n";
  // The first 32 bytes are "abc" and 29 zeros, and only then does text follow. This is the content
  // that tells trace_scan.log apart from trace_text.log.
  std::string binary = "abc" + std::string(29, '\0') + text.substr(0, 5000);
  const struct {
    const char* name;
    // A reference, so text and binary must be complete before the table is built and must outlive
    // it.
    const std::string& content;
    uint32_t method;
  } cases[] = {
      {"big.log", text, OS_FILECOMPRESSION_BWT},
      {"settings.XML", text, OS_FILECOMPRESSION_BWT},
      {"trace_scan.log", binary, OS_FILECOMPRESSION_PACKBITS},
      {"trace_text.log", text, OS_FILECOMPRESSION_BWT},
      {"image.raw", text, OS_FILECOMPRESSION_PACKBITS},
  };
  for (const auto& c : cases) WriteFile(a + "/" + c.name, c.content);
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, nullptr, nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, a.c_str(), nullptr, true, false));
  std::string pkg = m_tmp / "methods.dzlog";
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, pkg.c_str(), false));
  std::map<std::string, const Record*> byname;
  std::vector<Record> records = Read(pkg);
  // The map points into the vector, so it is filled only after the vector has its final size.
  for (const Record& r : records) byname[r.name] = &r;
  for (const auto& c : cases) {
    // Indexing with a name that was not packed yields a null pointer, which the next check
    // reports.
    const Record* p = byname[std::string("a/") + c.name];
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(c.method, p->method) << c.name;
    EXPECT_TRUE(p->content == c.content) << c.name;
  }
}

TEST_F(PackageTest, FileRulesSkipSystemFilesAndImages) {
  std::string d = m_tmp / "d";
  Mkdir(d);
  for (const char* name : {"Thumbs.DB", "DESKTOP.INI", "x.nolog.txt", "a.JPG", "keep.txt"})
    WriteFile(d + "/" + name, "data");
  for (bool blImages : {false, true}) {
    ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, blImages, nullptr, nullptr));
    // The wildcard adds the folder's contents under the given name "logs", which gets a folder
    // record of its own.
    ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, (d + "/*").c_str(), "logs", false, false));
    std::string pkg = m_tmp / "rules.dzlog";
    ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, pkg.c_str(), true));
    std::vector<std::string> names;
    for (auto& r : Read(pkg)) names.push_back(r.name);
    // The order of files within a folder is not part of this test, so they are sorted. The first
    // entry is left out of the sort to check that the folder comes before its files.
    std::sort(names.begin() + 1, names.end());
    std::vector<std::string> expected = {"logs", "logs/keep.txt"};
    if (blImages) expected.insert(expected.begin() + 1, "logs/a.JPG");
    EXPECT_EQ(expected, names);
    m_file.PackageEnd(&m_details);
  }
}

TEST_F(PackageTest, LongNamesAreCutAndExistingPackagesKept) {
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, nullptr, nullptr));
  std::string f = m_tmp / "f.txt";
  WriteFile(f, "content");
  std::string longName(300, 'n');
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, f.c_str(), longName.c_str(), false, false));
  std::string pkg = m_tmp / "long.dzlog";
  WriteFile(pkg, "keep me");
  EXPECT_EQ(OS_STS_EXISTS, m_file.PackageCreate(&m_details, pkg.c_str(), false));
  EXPECT_EQ("keep me", ReadFile(pkg));
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, pkg.c_str(), true));
  std::vector<Record> records = Read(pkg);
  ASSERT_EQ(2u, records.size());
  // 255 characters and a terminator fill the 256-byte name field.
  EXPECT_EQ(std::string(255, 'n'), records[0].name);
  EXPECT_EQ(std::string(255, 'n'), records[1].name);  // cut before "/f.txt"
  EXPECT_EQ("content", records[1].content);
}

TEST_F(PackageTest, DeleteAfterOnlyWhenThePackageIsComplete) {
  std::string src = m_tmp / "src";
  Mkdir(src);
  // Static, so that the lambda can use them without a capture and still serve as a plain callback.
  static int s_iCalls, s_iCancelAt;
  auto cb = [](OsFilePackageProgress*) -> EOSSTS { return ++s_iCalls == s_iCancelAt ? OS_STS_CANCEL : OS_STS_SUCCESS; };
  struct Case {
    const char* what;
    // Number of the callback call that cancels. Counting starts at 1, so 0 lets the job run
    // through.
    int cancelAt;
    std::string pkg;
    EOSSTS expect;
  } cases[] = {
      {"cancelled", 3, m_tmp / "c.dzlog", OS_STS_CANCEL},
      {"unwritable", 0, m_tmp / "missing/p.dzlog", OS_STS_FILENOTFOUND},
      {"complete", 0, m_tmp / "ok.dzlog", OS_STS_SUCCESS},
  };
  for (auto& c : cases) {
    // Written anew for each case, so that a case does not depend on what the one before left
    // behind.
    WriteFile(src + "/one.log", std::string(1000, 'o'));
    WriteFile(src + "/two.log", "two");
    s_iCalls = 0;
    s_iCancelAt = c.cancelAt;
    ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, cb, nullptr));
    ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, src.c_str(), nullptr, true, true));
    EXPECT_EQ(c.expect, m_file.PackageCreate(&m_details, c.pkg.c_str(), false)) << c.what;
    bool blDone = c.expect == OS_STS_SUCCESS;
    EXPECT_EQ(!blDone, Exists((src + "/one.log").c_str())) << c.what;
    EXPECT_EQ(!blDone, Exists((src + "/two.log").c_str())) << c.what;
    EXPECT_EQ(blDone, Exists(c.pkg.c_str())) << c.what;  // no half package left
    EXPECT_TRUE(Exists(src.c_str()));                     // folders are never deleted
    m_file.PackageEnd(&m_details);
  }
}

// A source packed for deletion is deleted where the walk found it: a
// folder swapped for a link since then leads nowhere else.
TEST_F(PackageTest, DeleteAfterFollowsNoLinkPutOnTheSourcesWay) {
  const std::string src = m_tmp / "src", outside = m_tmp / "outside";
  Mkdir(src);
  Mkdir(src + "/sub");
  Mkdir(outside);
  WriteFile(src + "/sub/one.log", "one");
  WriteFile(outside + "/one.log", "not in the package");
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, nullptr, nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, src.c_str(), nullptr, true, true));
  // The swap has to fall between PackageAdd, which walks the tree, and PackageCreate, which
  // deletes. Both folders hold a "one.log", so a deletion by path through the link would hit the
  // outside file.
  ASSERT_EQ(0, rename((src + "/sub").c_str(), (m_tmp / "sub.moved").c_str()));
  ASSERT_EQ(0, symlink(outside.c_str(), (src + "/sub").c_str()));
  EXPECT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, (m_tmp / "p.dzlog").c_str(), false));
  EXPECT_EQ("not in the package", ReadFile(outside + "/one.log"));
}

TEST_F(PackageTest, ProgressCountsPlannedAndDoneItems) {
  std::string d = m_tmp / "p";
  Mkdir(d);
  Mkdir(d + "/images");
  WriteFile(d + "/x.txt", std::string(500, 'x'));
  WriteFile(d + "/images/y.txt", std::string(300, 'y'));
  static OsFilePackageProgress s_last;
  auto cb = [](OsFilePackageProgress* p) -> EOSSTS {
    // Copies the state at each call, so after PackageCreate it holds the values of the last one.
    s_last = *p;
    return OS_STS_SUCCESS;
  };
  int iContext = 0;
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, cb, &iContext));
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, d.c_str(), nullptr, true, false));
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, (m_tmp / "p.dzlog").c_str(), false));
  EXPECT_EQ(568u, s_last.u32Size);
  EXPECT_EQ(&iContext, s_last.pvContext);
  EXPECT_EQ(5u, s_last.u32ItemsDone);  // p, images, y.txt, images, x.txt
  // Items under an "images" folder count twice.
  EXPECT_EQ(6u, s_last.u32PlannedItems);
}

TEST_F(PackageTest, ExclusionsAndDepthOverflow) {
  std::string d = m_tmp / "deep";
  std::string path = d;
  Mkdir(path);
  // Each pass appends one level and creates it, so path ends at the deepest of 33 folders below
  // "deep".
  for (int i = 0; i < 33; i++) Mkdir(path += "/l");
  WriteFile(path + "/f.txt", "f");
  OsLogCapture log;
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, nullptr, nullptr));
  EXPECT_EQ(OS_STS_FAIL, m_file.PackageAdd(&m_details, d.c_str(), nullptr, true, false));
  EXPECT_TRUE(log.Has("Directory depth overflow..."));
  // The failed list is dropped before a new one is begun with the same details.
  m_file.PackageEnd(&m_details);
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, nullptr, nullptr));
  // Set before PackageAdd, because the walk happens there. The entry "L" also matches folders
  // named "l", so the walk stops at the first level, does not reach the depth limit, and leaves
  // only the record of "deep".
  m_details.aexclusion[0].i32Depth = -1;
  strcpy(m_details.aexclusion[0].szName, "L");
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, d.c_str(), nullptr, true, false));
  std::string pkg = m_tmp / "x.dzlog";
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, pkg.c_str(), false));
  EXPECT_EQ(1u, Read(pkg).size());
}

TEST_F(PackageTest, BadRecordsAndArguments) {
  OsFilePackageDetails bad;
  memset(&bad, 0, sizeof(bad));
  EXPECT_EQ(OS_STS_BADARG, m_file.PackageBegin(nullptr, false, nullptr, nullptr));
  EXPECT_EQ(OS_STS_BADARG, m_file.PackageBegin(&bad, false, nullptr, nullptr));
  EXPECT_EQ(OS_STS_BADARG, m_file.PackageAdd(&bad, "x", nullptr, false, false));
  EXPECT_EQ(OS_STS_BADARG, m_file.PackageCreate(&bad, "x", false));
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, nullptr, nullptr));
  EXPECT_EQ(OS_STS_BADARG, m_file.PackageAdd(&m_details, "", nullptr, false, false));
  // A missing source is reported when it is added, not later when the package is written.
  EXPECT_EQ(OS_STS_FILENOTFOUND, m_file.PackageAdd(&m_details, (m_tmp / "nothing").c_str(), nullptr, false, false));
  EXPECT_EQ(OS_STS_BADARG, m_file.PackageCreate(&m_details, "", false));
  // Has no result to compare: the test passes if the call returns.
  m_file.PackageEnd(nullptr);
}

}  // namespace
