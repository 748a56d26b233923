// Tests of the resource directory: the entries the build gives driver.so,
// entries written into copies of built binaries and read back from the
// appended area and from the ELF section, the writer's slot rules, and a
// table of damaged directories that must be refused without harm.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_osenv.h"
#include "testpaths.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// A program of the build without resources (a helper child program).
const std::string kPlainBinary = std::string(testsupport::TestBinDir()) + "/os_cosfile_fs_helper";

std::string Marker() {
  std::string s = "@!@";
  s += "qvm@!@";
  return s;
}

// Reads one entry through Open; "<status N>" when it cannot be opened.
std::string ReadEntry(const std::string& file, const char* name) {
  COsResource r;
  EOSSTS sts = r.Open(file.c_str(), name, OS_RESOURCETYPE_DATA);
  if (sts != OS_STS_SUCCESS) return "<status " + std::to_string((int)sts) + ">";
  std::string s(static_cast<const char*>(r.GetPointer()), (size_t)r.GetSize());
  r.Close();
  return s;
}

struct Listing {
  EOSSTS sts;
  std::vector<std::string> names;
  std::string layout, platform, cpu;
  uint64_t start, end, length;
};

Listing List(const std::string& file) {
  Listing l{};
  COsResource r;
  char name[64], platform[32], cpu[32], layout[32];
  void* area = nullptr;
  l.sts = r.FindFirst(file.c_str(), name, sizeof name, &l.start, &l.end, &area, &l.length, platform, sizeof platform,
                      cpu, sizeof cpu, layout, sizeof layout, OS_RESOURCETYPE_DATA);
  if (l.sts == OS_STS_SUCCESS || l.sts == OS_STS_NOTFOUND) {
    l.layout = layout;
    l.platform = platform;
    l.cpu = cpu;
  }
  EOSSTS sts = l.sts;
  while (sts == OS_STS_SUCCESS) {
    l.names.push_back(name);
    sts = r.FindNext(name, sizeof name);
  }
  if (l.sts == OS_STS_SUCCESS) {
    EXPECT_EQ(sts, OS_STS_NOTFOUND);
  }
  r.FindClose();
  if (area) g_posmem->Free(area, __FILE__, __LINE__, OS_LOG_MEM, true);
  return l;
}

EOSSTS Put(const std::string& file, const char* name, const std::string& data, bool absolute = false) {
  COsResource r;
  return r.Update(file.c_str(), name, OS_RESOURCETYPE_DATA, data.size(), const_cast<char*>(data.data()), 0, nullptr,
                  false, absolute);
}

uint64_t SizeOf(const std::string& file) {
  struct stat st;
  return stat(file.c_str(), &st) == 0 ? (uint64_t)st.st_size : 0;
}

std::string CopyOf(const TempDir& tmp, const std::string& src, const std::string& name) {
  std::string dst = tmp / name;
  WriteFile(dst, ReadFile(src));
  chmod(dst.c_str(), 0755);
  return dst;
}

// A small stand-in for a binary where only the bytes matter (quick under
// the sanitizers).
std::string SmallFile(const TempDir& tmp, const std::string& name) {
  std::string head = "\x7f" "ELF";
  head.resize(6000, 'b');
  WriteFile(tmp / name, head);
  return tmp / name;
}

// A footer built by hand.
struct FooterBuilder {
  OsResourceFooter f;
  FooterBuilder() {
    memset(&f, 0, sizeof f);
    std::string m = Marker();
    memcpy(f.szMarker, m.data(), m.size());
  }
  FooterBuilder& Slot(int i, const char* name, uint64_t off, uint64_t size) {
    strncpy(f.aosresourceslot[i].szName, name, sizeof f.aosresourceslot[i].szName);
    f.aosresourceslot[i].u64Offset = off;
    f.aosresourceslot[i].u64Size = size;
    return *this;
  }
  FooterBuilder& Total(uint64_t t, bool relative = true) {
    f.u64Total = t;
    f.u64Flags = relative ? OS_RESOURCE_FLAG_RELATIVE : 0;
    return *this;
  }
  std::string Bytes() const { return std::string(reinterpret_cast<const char*>(&f), sizeof f); }
};

}  // namespace

TEST(OsResource, DriverCarriesItsEntriesInTheSection) {
  ASSERT_NE(g_posmem, nullptr);
  Listing l = List(testsupport::DriverSo());
  ASSERT_EQ(l.sts, OS_STS_SUCCESS);
  // Listed in slot order: each new name took the highest free slot.
  EXPECT_EQ(l.names, (std::vector<std::string>{"DBCONFIG", "LOOKUP", "LABELS", "DATABASE", "BRAND", "VERSIONSIMPLE",
                                                "VERSION"}));
  EXPECT_EQ(l.layout, "elf");
  EXPECT_EQ(l.platform, "linux");
  EXPECT_EQ(l.end - l.start, l.length);
  EXPECT_LT(l.end, SizeOf(testsupport::DriverSo()));

  // The section is the area exactly, not loaded: readelf judges.
  std::string out;
  ASSERT_EQ(RunCommand(std::string("readelf -S -W '") + testsupport::DriverSo() + "'", &out), 0);
  size_t at = out.find(".qvmqvm");
  ASSERT_NE(at, std::string::npos) << out;
  std::string line = out.substr(at, out.find('\n', at) - at);
  EXPECT_NE(line.find("PROGBITS"), std::string::npos) << line;
  char hexsize[32];
  snprintf(hexsize, sizeof hexsize, " %06llx ", (unsigned long long)l.length);
  EXPECT_NE(line.find(hexsize), std::string::npos) << line << " vs " << hexsize;

  // Names compare in any case; the version texts are 8 digits.
  EXPECT_EQ(ReadEntry(testsupport::DriverSo(), "version"), "15110000");
  EXPECT_EQ(ReadEntry(testsupport::DriverSo(), "VersionSimple"), "15110000");
  std::string brand = ReadEntry(testsupport::DriverSo(), "BRAND");
  EXPECT_NE(brand.find("<companyname>Zunar Pelmit Inc.</companyname>"), std::string::npos) << brand;
  EXPECT_NE(brand.find("<companynameshort>Zunar</companynameshort>"), std::string::npos);

  char version[32];
  EXPECT_EQ(COsResource::GetVersion(testsupport::DriverSo(), version, sizeof version, "VERSION", true), OS_STS_SUCCESS);
  EXPECT_STREQ(version, "15.11");
}

TEST(OsResource, FileWithoutResourcesAnswersEmpty) {
  TempDir tmp;
  std::string plain = CopyOf(tmp, kPlainBinary, "plain");
  EXPECT_EQ(ReadEntry(plain, "VERSION"), "<status 14>");
  EXPECT_EQ(List(plain).sts, OS_STS_EMPTY);
  char version[32] = "x";
  EXPECT_EQ(COsResource::GetVersion(plain.c_str(), version, sizeof version, "VERSION", true), OS_STS_EMPTY);
  EXPECT_STREQ(version, "");
  EXPECT_EQ(COsResource::GetVersion((tmp / "missing").c_str(), version, sizeof version, "VERSION", true),
            OS_STS_FILENOTFOUND);
  EXPECT_EQ(COsResource::GetVersion("", version, sizeof version, "VERSION", true), OS_STS_FILENOTFOUND);
  EXPECT_EQ(COsResource::GetVersion(nullptr, version, sizeof version, "VERSION", true), OS_STS_FILENOTFOUND);

  // A tiny file and an empty one hold nothing either.
  WriteFile(tmp / "tiny", "abc");
  WriteFile(tmp / "empty", "");
  EXPECT_EQ(ReadEntry(tmp / "tiny", "VERSION"), "<status 14>");
  EXPECT_EQ(ReadEntry(tmp / "empty", "VERSION"), "<status 14>");

  COsResource r;
  EXPECT_EQ(r.Open(plain.c_str(), nullptr, OS_RESOURCETYPE_DATA), OS_STS_BADARG);
  EXPECT_EQ(r.Open((tmp / "missing").c_str(), "VERSION", OS_RESOURCETYPE_DATA), OS_STS_FAIL);
  char name[64];
  EXPECT_EQ(r.FindNext(name, sizeof name), OS_STS_FAIL);  // before any FindFirst
}

TEST(OsResource, EntriesWrittenIntoACopyOfTheDriverReadBackAppendedAndFromTheSection) {
  TempDir tmp;
  std::string lib = CopyOf(tmp, testsupport::DriverSo(), "copy.so");
  const uint64_t original = SizeOf(lib);
  std::string blob(10000, '\0');
  for (size_t i = 0; i < blob.size(); i++) blob[i] = (char)(i * 7 + 3);

  // The section's entries are carried over into the appended area.
  ASSERT_EQ(Put(lib, "TESTBLOB", blob), OS_STS_SUCCESS);
  Listing l = List(lib);
  ASSERT_EQ(l.sts, OS_STS_SUCCESS);
  EXPECT_EQ(l.layout, "appended");
  EXPECT_EQ(l.names, (std::vector<std::string>{"TESTBLOB", "DBCONFIG", "LOOKUP", "LABELS", "DATABASE", "BRAND",
                                                "VERSIONSIMPLE", "VERSION"}));
  EXPECT_EQ(l.end, SizeOf(lib));
  EXPECT_EQ(ReadEntry(lib, "TESTBLOB"), blob);
  EXPECT_EQ(ReadEntry(lib, "VERSION"), "15110000");

  // Moved into the section: same entries, read from there.
  COsResource r;
  ASSERT_EQ(r.Update(lib.c_str(), "", OS_RESOURCETYPE_DATA, 0, nullptr, 0, nullptr, true, false), OS_STS_SUCCESS);
  l = List(lib);
  ASSERT_EQ(l.sts, OS_STS_SUCCESS);
  EXPECT_EQ(l.layout, "elf");
  EXPECT_EQ(l.names.size(), 8u);
  EXPECT_EQ(ReadEntry(lib, "TESTBLOB"), blob);
  EXPECT_EQ(ReadEntry(lib, "BRAND"), ReadEntry(testsupport::DriverSo(), "BRAND"));
  std::string out;
  EXPECT_EQ(RunCommand("readelf -S -W '" + lib + "' 2>&1", &out), 0);
  EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
  EXPECT_TRUE(ReadFile(tmp / "resource.txt").empty());  // the work file is gone

  // Removing the entries one by one leaves a file without area.
  for (const char* name : {"TESTBLOB", "VERSION", "VERSIONSIMPLE", "BRAND", "DATABASE", "LABELS", "LOOKUP", "DBCONFIG"})
    ASSERT_EQ(Put(lib, name, ""), OS_STS_SUCCESS) << name;
  EXPECT_EQ(List(lib).sts, OS_STS_EMPTY);
  EXPECT_LT(SizeOf(lib), original);
}

TEST(OsResource, AbsoluteAndRelativeAreasGiveTheSameBytes) {
  TempDir tmp;
  std::string rel = SmallFile(tmp, "rel");
  std::string abs = SmallFile(tmp, "abs");
  const uint64_t base = SizeOf(rel);
  for (auto [name, data] : {std::pair<const char*, std::string>{"ONE", "first entry"}, {"TWO", std::string(5000, 'z')},
                            {"THREE", "3"}}) {
    ASSERT_EQ(Put(rel, name, data, false), OS_STS_SUCCESS);
    ASSERT_EQ(Put(abs, name, data, true), OS_STS_SUCCESS);
  }
  for (const char* name : {"ONE", "TWO", "THREE"}) EXPECT_EQ(ReadEntry(rel, name), ReadEntry(abs, name)) << name;
  EXPECT_EQ(ReadEntry(abs, "TWO"), std::string(5000, 'z'));

  // The footers: relative with total, absolute with total 0; slots packed
  // at the top, data in slot order from the area start.
  std::string r = ReadFile(rel), a = ReadFile(abs);
  OsResourceFooter fr, fa;
  memcpy(&fr, r.data() + r.size() - sizeof fr, sizeof fr);
  memcpy(&fa, a.data() + a.size() - sizeof fa, sizeof fa);
  EXPECT_EQ(fr.u64Flags, 1u);
  EXPECT_EQ(fr.u64Total, r.size() - base);
  EXPECT_EQ(fa.u64Flags, 0u);
  EXPECT_EQ(fa.u64Total, 0u);
  EXPECT_STREQ(fr.aosresourceslot[60].szName, "THREE");
  EXPECT_STREQ(fr.aosresourceslot[62].szName, "ONE");
  EXPECT_EQ(fr.aosresourceslot[60].u64Offset, 0u);
  EXPECT_EQ(fr.aosresourceslot[61].u64Offset, 1u);
  EXPECT_EQ(fr.aosresourceslot[62].u64Offset, 5001u);
  EXPECT_EQ(fa.aosresourceslot[60].u64Offset, base);
  EXPECT_EQ(fa.aosresourceslot[62].u64Offset, base + 5001);
  EXPECT_EQ(fr.aosresourceslot[0].szName[0], 0);

  // Replacing an entry with a new size keeps the others.
  ASSERT_EQ(Put(abs, "ONE", "changed"), OS_STS_SUCCESS);
  EXPECT_EQ(ReadEntry(abs, "ONE"), "changed");
  EXPECT_EQ(ReadEntry(abs, "TWO"), std::string(5000, 'z'));
  EXPECT_EQ(ReadEntry(abs, "THREE"), "3");
}

TEST(OsResource, SlotRules) {
  TempDir tmp;
  std::string file = SmallFile(tmp, "slots");
  for (int i = 1; i <= 62; i++) ASSERT_EQ(Put(file, ("E" + std::to_string(i)).c_str(), "x"), OS_STS_SUCCESS) << i;
  EXPECT_EQ(Put(file, "ONEMORE", "y"), OS_STS_NOMEMORY);
  EXPECT_EQ(ReadEntry(file, "E62"), "x");
  EXPECT_EQ(Put(file, "E5", ""), OS_STS_SUCCESS);
  EXPECT_EQ(Put(file, "ONEMORE", "y"), OS_STS_SUCCESS);
  EXPECT_EQ(ReadEntry(file, "E5"), "<status 14>");
  EXPECT_EQ(ReadEntry(file, "onemore"), "y");
  // Names longer than a slot holds are refused, not cut.
  EXPECT_EQ(Put(file, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "y"), OS_STS_BADARG);

  // A footer written elsewhere: slot 0 used, a 32-character name without
  // terminator. Open finds both; Update drops slot 0.
  std::string plain = SmallFile(tmp, "foreign");
  std::string data = "zeroslot" "thirtytwo";
  FooterBuilder fb;
  fb.Slot(0, "ZERO", 0, 8).Total(data.size() + sizeof(OsResourceFooter));
  memcpy(fb.f.aosresourceslot[62].szName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32);
  fb.f.aosresourceslot[62].u64Offset = 8;
  fb.f.aosresourceslot[62].u64Size = 9;
  WriteFile(plain, ReadFile(plain) + data + fb.Bytes());
  EXPECT_EQ(ReadEntry(plain, "zero"), "zeroslot");
  EXPECT_EQ(ReadEntry(plain, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"), "thirtytwo");
  ASSERT_EQ(Put(plain, "NEW", "n"), OS_STS_SUCCESS);
  EXPECT_EQ(ReadEntry(plain, "zero"), "<status 14>");
  EXPECT_EQ(ReadEntry(plain, "NEW"), "n");
}

TEST(OsResource, RewrittenEntriesAreNotServedFromTheCache) {
  TempDir tmp;
  std::string file = SmallFile(tmp, "cache");
  ASSERT_EQ(Put(file, "A", "first"), OS_STS_SUCCESS);
  EXPECT_EQ(ReadEntry(file, "A"), "first");
  ASSERT_EQ(Put(file, "A", "second!"), OS_STS_SUCCESS);
  EXPECT_EQ(ReadEntry(file, "A"), "second!");
  // Replaced behind the writer's back within the same second by a shorter
  // file: the cached footer (offsets past the new end) is not used.
  SmallFile(tmp, "cache");
  EXPECT_EQ(ReadEntry(file, "A"), "<status 14>");
  OsResourceCleanupStatic();
}

// A file with one entry of the given name and data in a relative area, or
// none with an empty name; always the same size for data of one length.
std::string WithEntry(const std::string& base, const char* name, const std::string& data) {
  if (!name[0]) return base;
  FooterBuilder fb;
  fb.Slot(62, "", 0, data.size()).Total(data.size() + sizeof(OsResourceFooter));
  memcpy(fb.f.aosresourceslot[62].szName, name, strlen(name));
  return base + data + fb.Bytes();
}

// The footer cache knows a file by its identity, not by name, size and a
// coarse time: a file replaced by another of the same size and modification
// time, or rewritten in place with its time set back, is read again.
TEST(OsResource, ReplacedFilesAreReadAgain) {
  TempDir tmp;
  const std::string base = ReadFile(SmallFile(tmp, "base"));
  struct Case {
    const char* what;
    const char *oldName, *oldData, *newName, *newData;
    bool inPlace;
  };
  const Case cases[] = {
      {"renamed over, same size and time", "A", "first", "B", "other", false},
      {"rewritten in place, time set back", "A", "first", "B", "other", true},
      {"an area appended", "", "", "A", "first", false},
      {"the area removed", "A", "first", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = tmp / "replaced";
    WriteFile(file, WithEntry(base, c.oldName, c.oldData));
    struct stat stOld;
    ASSERT_EQ(0, stat(file.c_str(), &stOld));
    if (c.oldName[0]) {
      EXPECT_EQ(ReadEntry(file, c.oldName), c.oldData);
    } else {
      EXPECT_EQ(ReadEntry(file, "A"), "<status 14>");
    }
    const std::string replacement = c.inPlace ? file : tmp / "replacement";
    WriteFile(replacement, WithEntry(base, c.newName, c.newData));
    const struct timespec times[2] = {stOld.st_atim, stOld.st_mtim};
    ASSERT_EQ(0, utimensat(AT_FDCWD, replacement.c_str(), times, 0));
    if (!c.inPlace) {
      ASSERT_EQ(0, rename(replacement.c_str(), file.c_str()));
    }
    if (c.oldName[0] && (!c.newName[0] || strcmp(c.oldName, c.newName) != 0)) {
      EXPECT_EQ(ReadEntry(file, c.oldName), "<status 14>");
    }
    if (c.newName[0]) {
      EXPECT_EQ(ReadEntry(file, c.newName), c.newData);
    }
    ASSERT_EQ(0, remove(file.c_str()));
  }
  OsResourceCleanupStatic();
}

// The tail of a binary is searched in pieces: the section name and the
// footer's marker are found wherever they lie, also across the border of
// two pieces (64 KiB from the start of a small file), and the first marker
// counts.
TEST(OsResource, SectionAndMarkerAcrossPieceBorders) {
  TempDir tmp;
  std::string section = ".";
  for (int i = 0; i < 3; i++) section += "qvm";
  section += std::string(1, '\0');
  struct Case {
    const char* what;
    size_t section, marker;
  };
  const Case cases[] = {
      {"section across a border", 65530, 100000},
      {"marker across a border", 20000, 131070},
      {"marker at a border", 20000, 131072},
      {"marker ending at a border", 20000, 131072 - 10},
      {"section after the footer, across", 196600, 100000},
      {"both in the second piece", 70000, 120000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = "border";
    const size_t sizetFooter = sizeof(OsResourceFooter);
    FooterBuilder fb;
    fb.Slot(62, "A", 0, data.size()).Total(data.size() + sizetFooter);
    const size_t sizetFooterStart = c.marker - OS_RESOURCE_MARKEROFFSET;
    std::string file = "\x7f" "ELF";
    file.resize(sizetFooterStart - data.size(), 'b');
    file += data + fb.Bytes();
    file.resize(file.size() + 5000 + (c.section > file.size() ? c.section - file.size() + section.size() : 0), 'z');
    file.replace(c.section, section.size(), section);
    ASSERT_EQ(file.compare(c.marker, Marker().size(), Marker()), 0);
    // A second marker later on does not count.
    file.replace(file.size() - 100, Marker().size(), Marker());
    const std::string path = tmp / "pieces";
    WriteFile(path, file);
    EXPECT_EQ(ReadEntry(path, "A"), data);
    ASSERT_EQ(0, remove(path.c_str()));
  }
  OsResourceCleanupStatic();
}

// The footer cache is shared by every thread: readers of a file with an
// area and of one without, while the cache is emptied now and then.
TEST(OsResource, CacheSharedByThreads) {
  TempDir tmp;
  const std::string base = ReadFile(SmallFile(tmp, "base"));
  const std::string with = tmp / "with", without = tmp / "without";
  WriteFile(with, WithEntry(base, "A", "threads"));
  WriteFile(without, base);
  std::atomic<int> iWrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; i++) {
        if (ReadEntry(with, "A") != "threads") iWrong++;
        if (ReadEntry(without, "A") != "<status 14>") iWrong++;
        if (t == 0 && i % 50 == 0) OsResourceCleanupStatic();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, iWrong.load());
  OsResourceCleanupStatic();
}

TEST(OsResource, DamagedDirectoriesAreRefused) {
  TempDir tmp;
  const std::string base = ReadFile(SmallFile(tmp, "base"));
  const uint64_t F = sizeof(OsResourceFooter);
  const std::string data(100, 'd');
  struct Case {
    const char* what;
    FooterBuilder footer;
  };
  auto rel = [&](uint64_t total) { FooterBuilder b; b.Total(total); return b; };
  std::vector<Case> cases;
  cases.push_back({"total past the file", rel(base.size() + data.size() + F + 1).Slot(62, "A", 0, 10)});
  cases.push_back({"total smaller than a footer", rel(F - 1).Slot(62, "A", 0, 10)});
  cases.push_back({"huge total", rel(UINT64_MAX).Slot(62, "A", 0, 10)});
  cases.push_back({"entry past the area", rel(data.size() + F).Slot(62, "A", 50, 51)});
  cases.push_back({"entry into the footer", rel(data.size() + F).Slot(62, "A", 0, 200)});
  cases.push_back({"huge size", rel(data.size() + F).Slot(62, "A", 0, UINT64_MAX)});
  cases.push_back({"offset plus size wraps", rel(data.size() + F).Slot(62, "A", 8, UINT64_MAX - 4)});
  cases.push_back({"huge offset", rel(data.size() + F).Slot(62, "A", UINT64_MAX - 2, 1)});
  cases.push_back({"overlapping entries", rel(data.size() + F).Slot(61, "A", 0, 60).Slot(62, "B", 50, 10)});
  {
    FooterBuilder b;
    b.Total(0, false).Slot(62, "A", base.size() + data.size() + 10, 5);  // absolute, past the data
    cases.push_back({"absolute entry past the data", b});
  }
  {
    FooterBuilder b;
    b.Total(0, false).Slot(61, "A", 100, 50).Slot(62, "B", 120, 10);  // absolute, overlapping
    cases.push_back({"absolute overlapping", b});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = tmp / "damaged";
    std::string bytes = base + data + c.footer.Bytes();
    WriteFile(file, bytes);
    EXPECT_EQ(ReadEntry(file, "A"), "<status 14>");
    EXPECT_EQ(List(file).sts, OS_STS_EMPTY);
    OsResourceFooter f;
    EXPECT_EQ(COsResource::LoadFooter(file.c_str(), nullptr, &f, nullptr, nullptr, nullptr, nullptr, nullptr),
              OS_STS_FAIL);
    // The writer does not build on a lying directory.
    EXPECT_EQ(Put(file, "NEW", "n"), OS_STS_FAIL);
    EXPECT_EQ(ReadFile(file), bytes);
  }

  // Sections: the name without a marker; a marker whose area would start
  // before the file; a truncated appended area (the marker is cut off).
  std::string name = ".qvm";
  name += "qvmqvm";
  name.push_back('\0');
  struct Raw {
    const char* what;
    std::string bytes;
    EOSSTS load;
  };
  FooterBuilder big;
  big.Total(1ull << 40).Slot(62, "A", 0, 4);
  FooterBuilder good;
  good.Total(data.size() + F).Slot(62, "A", 0, 4);
  std::string appended = base + data + good.Bytes();
  std::vector<Raw> raws = {
      {"section name without footer", base + name + std::string(5000, 'x'), OS_STS_FAIL},
      {"section area larger than the file", base + name + data + big.Bytes() + std::string(300, 's'), OS_STS_FAIL},
      {"marker at the very start", big.Bytes().substr(OS_RESOURCE_MARKEROFFSET) + name + std::string(4000, 'q'),
       OS_STS_FAIL},
      {"truncated appended area", appended.substr(0, appended.size() - 20), OS_STS_EMPTY},
  };
  for (const Raw& raw : raws) {
    SCOPED_TRACE(raw.what);
    std::string file = tmp / "raw";
    WriteFile(file, raw.bytes);
    EXPECT_EQ(ReadEntry(file, "A"), "<status 14>");
    OsResourceFooter f;
    EXPECT_EQ(COsResource::LoadFooter(file.c_str(), nullptr, &f, nullptr, nullptr, nullptr, nullptr, nullptr),
              raw.load);
  }
  // The sound one next to them is read.
  WriteFile(tmp / "sound", appended);
  EXPECT_EQ(ReadEntry(tmp / "sound", "A"), "dddd");
}

TEST(OsResource, FileTypes) {
  TempDir tmp;
  char cpu[16];
  EXPECT_EQ(COsResource::GetFileType(testsupport::DriverSo(), cpu, sizeof cpu), OS_CFGOSPLATFORM_LINUX);
#if defined(__x86_64__)
  EXPECT_STREQ(cpu, "x64");
#endif
  std::string pe(200, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[60] = 100;
  pe[104] = (char)0x64;
  pe[105] = (char)0x86;
  WriteFile(tmp / "pe.exe", pe);
  EXPECT_EQ(COsResource::GetFileType((tmp / "pe.exe").c_str(), cpu, sizeof cpu), OS_CFGOSPLATFORM_WINDOWS);
  EXPECT_STREQ(cpu, "x64");
  std::string lyingpe = pe;
  lyingpe[63] = 0x7f;  // header offset far past the file
  WriteFile(tmp / "lying.exe", lyingpe);
  EXPECT_EQ(COsResource::GetFileType((tmp / "lying.exe").c_str(), cpu, sizeof cpu), OS_CFGOSPLATFORM_WINDOWS);
  EXPECT_STREQ(cpu, "unknown");
  WriteFile(tmp / "macho", std::string("\xCF\xFA\xED\xFE", 4) + std::string(60, '\0'));
  EXPECT_EQ(COsResource::GetFileType((tmp / "macho").c_str(), cpu, sizeof cpu), OS_CFGOSPLATFORM_MACOS);
  WriteFile(tmp / "text", "hello world");
  EXPECT_EQ(COsResource::GetFileType((tmp / "text").c_str(), cpu, sizeof cpu), OS_CFGOSPLATFORM_UNKNOWN);
  EXPECT_STREQ(cpu, "unknown");
}

TEST(OsResource, SectionToolRunsWithoutAShell) {
  // A file name full of shell syntax stays one argument of objcopy.
  TempDir tmp;
  std::string lib = CopyOf(tmp, kPlainBinary, "x;touch pwned;$(touch pwned2).bin");
  ASSERT_EQ(Put(lib, "DATA", "payload"), OS_STS_SUCCESS);
  COsResource r;
  ASSERT_EQ(r.Update(lib.c_str(), "", OS_RESOURCETYPE_DATA, 0, nullptr, 0, nullptr, true, false), OS_STS_SUCCESS);
  EXPECT_EQ(List(lib).layout, "elf");
  EXPECT_EQ(ReadEntry(lib, "DATA"), "payload");
  struct stat st;
  EXPECT_NE(stat((tmp / "pwned").c_str(), &st), 0);
  EXPECT_NE(stat("pwned", &st), 0);
  EXPECT_NE(stat("pwned2", &st), 0);
  // Writing again moves the area out of the section and appends it.
  ASSERT_EQ(Put(lib, "MORE", "m"), OS_STS_SUCCESS);
  Listing l = List(lib);
  EXPECT_EQ(l.layout, "appended");
  EXPECT_EQ(l.names, (std::vector<std::string>{"MORE", "DATA"}));
  std::string out;
  RunCommand("readelf -S -W '" + tmp.path() + "/x;touch pwned;$(touch pwned2).bin' 2>&1", &out);
  EXPECT_EQ(out.find(".qvmqvmqvm"), std::string::npos);
}

TEST(OsResource, DumpWritesTheEntry) {
  TempDir tmp;
  std::string lib = SmallFile(tmp, "dump");
  ASSERT_EQ(Put(lib, "BLOB", std::string("a\0b", 3)), OS_STS_SUCCESS);
  ASSERT_EQ(Put(lib, "VERSION", "07000000"), OS_STS_SUCCESS);
  COsResource r;
  EXPECT_EQ(r.Dump(lib.c_str(), "BLOB", (tmp / "blob.out").c_str(), 0, OS_RESOURCETYPE_DATA), OS_STS_SUCCESS);
  EXPECT_EQ(ReadFile(tmp / "blob.out"), std::string("a\0b", 3));
  EXPECT_EQ(r.Dump(lib.c_str(), "version", (tmp / "v.out").c_str(), 0, OS_RESOURCETYPE_DATA), OS_STS_SUCCESS);
  EXPECT_EQ(ReadFile(tmp / "v.out"), "07000000");
  EXPECT_EQ(r.Dump(lib.c_str(), "NONE", (tmp / "n.out").c_str(), 0, OS_RESOURCETYPE_DATA), OS_STS_EMPTY);
  char version[32];
  EXPECT_EQ(COsResource::GetVersion(lib.c_str(), version, sizeof version, "VERSION", true), OS_STS_SUCCESS);
  EXPECT_STREQ(version, "7.0");
}
