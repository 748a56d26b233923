// Tests of the payload package: script messages, packing and its layout,
// opening and the checks of places and sizes, the fields, unpacking (names
// and files kept), packets by destination, and the table shared by threads.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "os_cosmem.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "pg_cpackage.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

using testsupport::Bytes;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// 32769 is 1 + 128 * 256: the version byte, then 128 entries of 256 bytes each. Entry 0 describes
// the package, so the files start at entry 1 and the first file's contents start at this offset.
constexpr size_t kData = 32769;  // version byte and table

// Reads four bytes, lowest first: 01 80 00 00 gives 0x8001, which is 32769. The unsigned char
// pointer keeps bytes of 0x80 and more from turning negative, and the top byte is widened before
// its shift so that it cannot land in the sign bit of an int. The caller must keep a_at + 3 inside
// the string.
uint32_t U32(const std::string& a_str, size_t a_at) {
  const unsigned char* p = (const unsigned char*)a_str.data() + a_at;
  return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}
// Overwrites four bytes in place, in the order U32() reads them. The string does not grow, so it
// must already reach past a_at + 3.
void PutU32(std::string* a_pstr, size_t a_at, uint32_t a_u) {
  for (int i = 0; i < 4; i++) (*a_pstr)[a_at + i] = (char)(a_u >> (8 * i));
}
// Entry a_entry's field at a_at, as the package file holds it.
size_t At(int a_entry, size_t a_at) { return 1 + (size_t)a_entry * 256 + a_at; }

// The buffer has one zeroed byte more than Get() is told of, so that raw bytes filling the whole
// length, such as the 16 of PG_FIELD_ENTRYDATA, still end in a zero. "<fail>" tells a refused
// field from an empty one.
std::string Field(CPackage* a_p, EPGFIELD a_e, int a_len = 256) {
  std::vector<char> buf(a_len + 1, 0);
  if (a_p->Get(a_e, buf.data(), a_len) != PG_STS_SUCCESS) return "<fail>";
  return std::string(buf.data());
}
// The text belongs to the last failure, and a failing Get() replaces it too. Tests therefore read
// it before they ask for another field that may be refused.
std::string Error(CPackage* a_p) { return Field(a_p, PG_FIELD_ERROR); }

// A file of a package built by hand.
struct HandFile {
  // Only the first 64 bytes go into the entry. A name of exactly 64 fills its place with no zero
  // after it.
  std::string name;
  // The number as stored: the scripts' SCANNER reads back as 3, NONE as 2 and TAPIR as 1.
  int destination;
  std::string data;
};

// Lays out a package: version 1, the table, the contents without gaps.
std::string HandPackage(const std::vector<HandFile>& a_files, int a_model = 100) {
  // Starting from zeros ends each text that is shorter than its place, and leaves the entries
  // after the last file empty. The table has room for 127 files.
  std::string str(kData, '\0');
  str[0] = 1;
  PutU32(&str, At(0, 0), (uint32_t)a_model);
  PutU32(&str, At(0, 4), 2);
  memcpy(&str[At(0, 8)], "hand made", 9);
  memcpy(&str[At(0, 72)], "1.0", 3);
  // Contents begin right after the table, and each file begins where the one before it ends. Files
  // of 100 and 50 bytes get the offsets 32769 and 32869, and the package is 32919 bytes long.
  uint32_t u32Offset = kData;
  for (size_t i = 0; i < a_files.size(); i++) {
    int e = (int)i + 1;
    // The type follows the name at 64, so a longer copy would run into the next field.
    memcpy(&str[At(e, 0)], a_files[i].name.data(), std::min<size_t>(a_files[i].name.size(), 64));
    PutU32(&str, At(e, 64), 2);
    PutU32(&str, At(e, 68), (uint32_t)a_files[i].destination);
    PutU32(&str, At(e, 72), u32Offset);
    PutU32(&str, At(e, 76), (uint32_t)a_files[i].data.size());
    u32Offset += (uint32_t)a_files[i].data.size();
  }
  // Must follow the order of the loop above, since the offsets were counted in that order.
  for (const HandFile& f : a_files) str += f.data;
  return str;
}

// The test framework builds a new fixture for each test, so each test starts with its own
// temporary folder and sees no scripts or packages of another.
class PackageTest : public ::testing::Test {
 protected:
  // The name matters beyond the folder: Pack() names the package after the script, and OpenFile()
  // tells a script by its extension. Writing the same name again replaces the earlier script.
  std::string Script(const std::string& a_text, const std::string& a_name = "pkg.script") {
    std::string path = m_tmp / a_name;
    WriteFile(path, a_text);
    return path;
  }
  // No temporary file of a write may stay behind.
  void ExpectNoTemporaries(const std::string& a_dir) {
    // The -a lists names that begin with a dot as well, so a hidden temporary file would be found
    // too.
    std::string out;
    testsupport::RunCommand("ls -a " + a_dir, &out);
    EXPECT_EQ(std::string::npos, out.find(".pgtmp.")) << out;
  }
  TempDir m_tmp;
};

// The comment line, the spaces around an equals sign and the quoted text are there for the parser
// to remove. The package type FIRMWARE makes Pack() turn two.script into two.dzpgfw. The two files
// go to different destinations and have different types, so mixed up entries would show.
const char* const kTwoFiles =
    "; two files\n"
    "[PACKAGE]\n"
    "MODEL=250\n"
    "TYPE=FIRMWARE\n"
    "DESCRIPTION = \"Main firmware\" \n"
    "VERSION=2.1\n"
    "[FILE]\n"
    "NAME=a.bin\n"
    "DESTINATION=SCANNER\n"
    "TYPE=FIRMWARE\n"
    "DESCRIPTION=first\n"
    "VERSION=1\n"
    "[FILE]\n"
    "NAME=b.bin\n"
    "DESTINATION=TAPIR\n"
    "TYPE=GAMMATABLE\n"
    "DESCRIPTION=second\n"
    "VERSION=2\n";

// ---- Script messages ----

struct ScriptCase {
  const char* label;
  std::string text;
  // The text without the method's name in front: Error() must match it exactly, while the log line
  // carries the prefix.
  const char* error;
};

// A failed script must show in the status, in the object's error text and in the log. Lines are
// counted from 1 with blank ones included, and the quoted line has its comment and outer blanks
// removed.
TEST_F(PackageTest, ScriptFailuresNameTheLineOrTheFile) {
  const std::string head = "[PACKAGE]\nDESCRIPTION=d\n";
  // Complete except for VERSION, so a case can finish the first file and leave the second one
  // short, which must then be reported as file 2.
  const std::string file = "[FILE]\nNAME=a.bin\nDESTINATION=SCANNER\nTYPE=INFO\nDESCRIPTION=x\n";
  const ScriptCase cases[] = {
      {"last file lacks VERSION", head + file + "VERSION=1\n" + file, "Missing VERSION for file 2"},
      {"only file lacks VERSION", head + file, "Missing VERSION for file 1"},
      {"REBOOT as package type", "[PACKAGE]\nDESCRIPTION=d\nTYPE=REBOOT\n", "Invalid value on line 3: TYPE=REBOOT"},
      {"GAMMA as package type", "DESCRIPTION=d\n  TYPE=GAMMA ; no\n", "Invalid value on line 2: TYPE=GAMMA"},
      {"unknown type word", head + "TYPE=FIRMWAR\n", "Unrecognized value on line 3: TYPE=FIRMWAR"},
      {"unknown destination", head + "[FILE]\nDESTINATION=DISK\n", "Unrecognized value on line 4: DESTINATION=DISK"},
      {"destination in any case", head + "[FILE]\nDESTINATION=scanner\n",
       "Unrecognized value on line 4: DESTINATION=scanner"},
      {"other section", head + "[FILES]\n", "Unexpected '[' on line 3: [FILES]"},
      {"section in lower case", "[package]\n", "Unexpected '[' on line 1: [package]"},
      {"line without equals", head + "MODEL 12\n", "Unexpected line 3: MODEL 12"},
      {"NAME in the package", head + "NAME=x\n", "Invalid field on line 3: NAME=x"},
      {"DESTINATION in the package", "DESTINATION=NONE\n", "Invalid field on line 1: DESTINATION=NONE"},
      {"MODEL in a file", head + "[FILE]\nMODEL=1\n", "Invalid field on line 4: MODEL=1"},
      {"unknown key", head + "SIZE=1\n", "Unrecognized field on line 3: SIZE=1"},
      {"key in lower case", head + "model=1\n", "Unrecognized field on line 3: model=1"},
      {"no package description", "MODEL=5\n\nVERSION=1 ; last\n\n", "Missing 3: VERSION=1"},
      {"missing NAME first", head + "[FILE]\nVERSION=1\n", "Missing NAME for file 1"},
      {"missing DESTINATION", head + "[FILE]\nNAME=a\nTYPE=INFO\n", "Missing DESTINATION for file 1"},
      {"missing TYPE", head + "[FILE]\nNAME=a\nDESTINATION=NONE\n", "Missing TYPE for file 1"},
      {"missing DESCRIPTION", head + "[FILE]\nNAME=a\nDESTINATION=NONE\nTYPE=INFO\nVERSION=1\n",
       "Missing DESCRIPTION for file 1"},
      {"carriage returns counted once", "DESCRIPTION=d\r\n\r\n[X]\r\n", "Unexpected '[' on line 3: [X]"},
      // A name is a file name beside the package: one plain name only.
      {"name with a folder", head + "[FILE]\nNAME=../a.bin\n", "Invalid value on line 4: NAME=../a.bin"},
      {"name with a backslash", head + "[FILE]\nNAME=x\\a.bin\n", "Invalid value on line 4: NAME=x\\a.bin"},
      {"name too long", head + "[FILE]\nNAME=" + std::string(64, 'n') + "\n",
       "Invalid value on line 4: NAME=nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
  };
  OsLogCapture log;
  for (const ScriptCase& c : cases) {
    CPackage pkg;
    EXPECT_EQ(PG_STS_FAIL, pkg.OpenScript(Script(c.text).c_str())) << c.label;
    EXPECT_EQ(c.error, Error(&pkg)) << c.label;
    EXPECT_TRUE(log.Has(std::string("CPackage::ParseScriptData(): ") + c.error)) << c.label;
    // A failed open leaves nothing described.
    EXPECT_EQ("", Field(&pkg, PG_FIELD_PACKAGEDESCRIPTION)) << c.label;
    // The description above is readable but empty, as the package entry is all zeros. A file field
    // fails instead, because there is no current file to take it from.
    EXPECT_EQ("<fail>", Field(&pkg, PG_FIELD_FILENAME)) << c.label;
  }
}

TEST_F(PackageTest, ScriptThatCannotBeReadFails) {
  OsLogCapture log;
  CPackage pkg;
  std::string path = m_tmp / "none.script";
  EXPECT_EQ(PG_STS_FAIL, pkg.OpenScript(path.c_str()));
  EXPECT_EQ("Unable to open file: " + path, Error(&pkg));
  EXPECT_TRUE(log.Has("CPackage::OpenScript(): Unable to open file: " + path));
  // One larger than any script (a sparse file of 2 GiB) is refused unread.
  const std::string strHuge = Script("");
  // The cast comes before the shift because 1 << 31 does not fit an int. The result, 2147483648,
  // is one more than the largest 32-bit int. Lengthening the empty file with truncate writes no
  // data.
  ASSERT_EQ(0, truncate(strHuge.c_str(), (off_t)1 << 31));
  EXPECT_EQ(PG_STS_FAIL, pkg.OpenScript(strHuge.c_str()));
  EXPECT_EQ("Script too large: " + strHuge, Error(&pkg));
}

TEST_F(PackageTest, ScriptDescribesThePackageAndItsFiles) {
  CPackage pkg;
  // The extension in capitals must still lead to the script parser. Taken as any other file, it
  // would become a one-file package with fixed texts and model 0.
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenFile(Script(kTwoFiles, "two.SCRIPT").c_str())) << Error(&pkg);
  EXPECT_EQ("250", Field(&pkg, PG_FIELD_PACKAGEMODEL));
  EXPECT_EQ("2", Field(&pkg, PG_FIELD_PACKAGETYPE));
  EXPECT_EQ("Main firmware", Field(&pkg, PG_FIELD_PACKAGEDESCRIPTION));
  EXPECT_EQ("2.1", Field(&pkg, PG_FIELD_PACKAGEVERSION));
  EXPECT_EQ("a.bin", Field(&pkg, PG_FIELD_FILENAME));
  // Types and destinations come back as decimal numbers, not as the words of the script: SCANNER
  // is 3 and FIRMWARE is 2.
  EXPECT_EQ("3", Field(&pkg, PG_FIELD_FILEDESTINATION));
  EXPECT_EQ("2", Field(&pkg, PG_FIELD_FILETYPE));
  EXPECT_EQ("first", Field(&pkg, PG_FIELD_FILEDESCRIPTION));
  EXPECT_EQ("1", Field(&pkg, PG_FIELD_FILEVERSION));
  ASSERT_EQ(PG_STS_SUCCESS, pkg.FileNext());
  EXPECT_EQ("b.bin", Field(&pkg, PG_FIELD_FILENAME));
  EXPECT_EQ("1", Field(&pkg, PG_FIELD_FILEDESTINATION));
  EXPECT_EQ("3", Field(&pkg, PG_FIELD_FILETYPE));
  // Stepping past the last file fails without moving, so b.bin stays the current file and its
  // fields can still be read. FileFirst() then goes back to the start.
  EXPECT_EQ(PG_STS_FAIL, pkg.FileNext());
  EXPECT_EQ("No more Files", Error(&pkg));
  EXPECT_EQ("b.bin", Field(&pkg, PG_FIELD_FILENAME));
  ASSERT_EQ(PG_STS_SUCCESS, pkg.FileFirst());
  EXPECT_EQ("a.bin", Field(&pkg, PG_FIELD_FILENAME));
}

TEST_F(PackageTest, ScriptTextsAreCleanedAndBounded) {
  CPackage pkg;
  // One quote is removed at each end, even where its partner is missing, so a doubled pair keeps
  // its inner quotes. Long texts are cut, not refused: 80 characters become 63 in the 64-byte
  // description, and 40 become 31 in the 32-byte version, each leaving a byte for the ending zero.
  std::string text = "\tDESCRIPTION =\t\"" + std::string(80, 'd') + "\"\n VERSION= \"" + std::string(40, 'v') +
                     "\n[FILE]\nNAME=\"q.bin\"\nDESTINATION=NONE ;c\nTYPE=COLOR_CC\nDESCRIPTION=\"\"x\"\"\nVERSION=v\"\n";
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenScript(Script(text).c_str())) << Error(&pkg);
  EXPECT_EQ(std::string(63, 'd'), Field(&pkg, PG_FIELD_PACKAGEDESCRIPTION));
  EXPECT_EQ(std::string(31, 'v'), Field(&pkg, PG_FIELD_PACKAGEVERSION));
  EXPECT_EQ("q.bin", Field(&pkg, PG_FIELD_FILENAME));
  EXPECT_EQ("\"x\"", Field(&pkg, PG_FIELD_FILEDESCRIPTION));
  EXPECT_EQ("v", Field(&pkg, PG_FIELD_FILEVERSION));
  EXPECT_EQ("10", Field(&pkg, PG_FIELD_FILETYPE));
  EXPECT_EQ("2", Field(&pkg, PG_FIELD_FILEDESTINATION));
}

// The package file is named after the script with its type's extension.
TEST_F(PackageTest, PackageExtensionFollowsItsType) {
  // MISCELLANEOUS has no extension of its own, so the package is just "p". ECDO and MCDO share
  // one.
  const struct {
    const char* type;
    const char* name;
  } cases[] = {{"COLORTABLE", "p.dzpgct"}, {"FIRMWARE", "p.dzpgfw"}, {"LANGUAGE", "p.dzpglg"},
               {"ECDO", "p.dzpgcd"},       {"MCDO", "p.dzpgcd"},     {"MISCELLANEOUS", "p"}};
  for (const auto& c : cases) {
    std::string path = Script(std::string("DESCRIPTION=d\nTYPE=") + c.type + "\n", "p.script");
    CPackage pkg;
    ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenScript(path.c_str())) << c.type << ": " << Error(&pkg);
    ASSERT_EQ(PG_STS_SUCCESS, pkg.Pack()) << c.type << ": " << Error(&pkg);
    // The script lists no files, so the package is the version byte and the table alone.
    EXPECT_EQ(kData, ReadFile(m_tmp / c.name).size()) << c.type;
    // ECDO and MCDO write the same name. Without the removal, the package of the first could pass
    // for that of the second.
    unlink((m_tmp / c.name).c_str());
  }
}

// The backslash-separated parts of the script's path preset version, model
// and type; the script's own keys win.
TEST_F(PackageTest, ScriptPathPresetsVersionModelAndType) {
  // The parts are read as version, model and a two-letter script name for the type. "FW" gives 2
  // but "fw" gives 0, so the case of these letters counts. In the last two rows the script's own
  // MODEL, VERSION and TYPE replace what the path had set.
  const struct {
    const char* name;
    const char* text;
    const char* version;
    const char* model;
    const char* type;
  } cases[] = {{"pkg\\3.4\\250\\ct.script", "DESCRIPTION=d\n", "3.4", "250", "1"},
               {"pkg\\3.4\\250\\FW.script", "DESCRIPTION=d\n", "3.4", "250", "2"},
               {"pkg\\3.4\\250\\fw.script", "DESCRIPTION=d\n", "3.4", "250", "0"},
               {"pkg\\3.4\\250\\LG.script", "DESCRIPTION=d\nMODEL=7\nVERSION=9\n", "9", "7", "5"},
               {"pkg\\3.4\\250\\CD.script", "DESCRIPTION=d\nTYPE=MCDO\n", "3.4", "250", "12"}};
  // Relative paths from the temporary folder; a backslash is a separator to
  // the file system as well.
  testsupport::ScopedCwd cwd;
  // With a relative path the parts are just those of the case, and the temporary folder's own path
  // adds none.
  ASSERT_EQ(0, chdir(m_tmp.path().c_str()));
  // Parents come first, since mkdir makes only one level at a time.
  for (const char* dir : {"pkg", "pkg/3.4", "pkg/3.4/250"}) ASSERT_EQ(0, mkdir(dir, 0755));
  for (const auto& c : cases) {
    // The script is written under the name with slashes, pkg/3.4/250/ct.script, but opened with
    // backslashes. OpenScript() must therefore find the file and take the presets from the same
    // text.
    std::string real = c.name;
    for (char& ch : real)
      if (ch == '\\') ch = '/';
    WriteFile(m_tmp / real, c.text);
    CPackage pkg;
    ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenScript(c.name)) << c.name << ": " << Error(&pkg);
    EXPECT_EQ(c.version, Field(&pkg, PG_FIELD_PACKAGEVERSION)) << c.name;
    EXPECT_EQ(c.model, Field(&pkg, PG_FIELD_PACKAGEMODEL)) << c.name;
    EXPECT_EQ(c.type, Field(&pkg, PG_FIELD_PACKAGETYPE)) << c.name;
  }
}

// ---- Pack ----

TEST_F(PackageTest, PackedTwoFilesFollowEachOther) {
  std::string a = Bytes(1000, 1), b = Bytes(777, 2);
  WriteFile(m_tmp / "a.bin", a);
  WriteFile(m_tmp / "b.bin", b);
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenScript(Script(kTwoFiles, "two.script").c_str())) << Error(&pkg);
  // Makes b.bin the current file before packing, so the check below can tell whether Pack(), which
  // goes through all the files, puts the position back.
  ASSERT_EQ(PG_STS_SUCCESS, pkg.FileNext());
  ASSERT_EQ(PG_STS_SUCCESS, pkg.Pack()) << Error(&pkg);
  EXPECT_EQ("b.bin", Field(&pkg, PG_FIELD_FILENAME));  // the current file is kept
  std::string all = ReadFile(m_tmp / "two.dzpgfw");
  // 32769 + 1000 + 777 is 34546 bytes: no gap before, between or after the contents. The second
  // file therefore starts at 33769.
  ASSERT_EQ(kData + a.size() + b.size(), all.size());
  EXPECT_EQ(1, all[0]);
  EXPECT_EQ(kData, U32(all, At(1, 72)));
  EXPECT_EQ(a.size(), U32(all, At(1, 76)));
  EXPECT_EQ(kData + a.size(), U32(all, At(2, 72)));
  EXPECT_EQ(b.size(), U32(all, At(2, 76)));
  EXPECT_EQ(250u, U32(all, At(0, 0)));
  // Model 250 is one of those for which bytes 70 to 85 of each file are copied to 176 in its
  // entry.
  EXPECT_EQ(a.substr(70, 16), all.substr(At(1, 176), 16));
  EXPECT_EQ(b.substr(70, 16), all.substr(At(2, 176), 16));
  EXPECT_EQ(a + b, all.substr(kData));
  // What no field uses stays zero.
  EXPECT_EQ(std::string(152, '\0'), all.substr(At(0, 104), 152));
  EXPECT_EQ(std::string(64, '\0'), all.substr(At(2, 192), 64));
  EXPECT_EQ(std::string(256, '\0'), all.substr(At(3, 0), 256));
  ExpectNoTemporaries(m_tmp.path());
}

// Bytes 70-85 of each file are kept in its entry for some model numbers.
TEST_F(PackageTest, EntryDataKeptForListedModelsOnly) {
  // The kept numbers are 0 by itself and the ends of 200 to 299, 600 to 899 and 1800 to 1899. The
  // others lie just outside these ranges, so a limit moved by one fails a case.
  const struct {
    int model;
    bool kept;
  } cases[] = {{0, true},     {200, true},   {299, true},  {600, true},   {899, true},  {1800, true},
               {1899, true},  {1, false},    {199, false}, {300, false},  {599, false}, {900, false},
               {1799, false}, {1900, false}, {-1, false}};
  // The second file ends at byte 74, inside the copied range. Only its 5 bytes from 70 on can be
  // kept, and the other 11 must be zero.
  std::string data = Bytes(500, 9), shorter = Bytes(75, 4);
  WriteFile(m_tmp / "f.bin", data);
  WriteFile(m_tmp / "s.bin", shorter);
  for (const auto& c : cases) {
    std::string text = "MODEL=" + std::to_string(c.model) +
                       "\nDESCRIPTION=d\nTYPE=FIRMWARE\n"
                       "[FILE]\nNAME=f.bin\nDESTINATION=SCANNER\nTYPE=FIRMWARE\nDESCRIPTION=x\nVERSION=1\n"
                       "[FILE]\nNAME=s.bin\nDESTINATION=SCANNER\nTYPE=FIRMWARE\nDESCRIPTION=x\nVERSION=1\n";
    CPackage pkg;
    ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenScript(Script(text, "m.script").c_str())) << Error(&pkg);
    ASSERT_EQ(PG_STS_SUCCESS, pkg.Pack()) << Error(&pkg);
    std::string all = ReadFile(m_tmp / "m.dzpgfw");
    std::string want = c.kept ? data.substr(70, 16) : std::string(16, '\0');
    std::string wantShort = c.kept ? shorter.substr(70) + std::string(11, '\0') : std::string(16, '\0');
    EXPECT_EQ(want, all.substr(At(1, 176), 16)) << c.model;
    EXPECT_EQ(wantShort, all.substr(At(2, 176), 16)) << c.model;
    // Opening the finished package makes its first file the current one, so the entry data below
    // is that of f.bin as read back from the package.
    ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage((m_tmp / "m.dzpgfw").c_str())) << Error(&pkg);
    // Exactly 16 bytes with no room for an ending zero: this field is raw data. It may contain
    // zeros itself, so the comparison gives the length.
    char buf[16];
    ASSERT_EQ(PG_STS_SUCCESS, pkg.Get(PG_FIELD_ENTRYDATA, buf, sizeof(buf)));
    EXPECT_EQ(want, std::string(buf, 16)) << c.model;
  }
}

// The script opens although b.bin does not exist, since the files are only needed by Pack(). The
// failure then comes after a.bin was found, and neither a half-written package nor the old one may
// be left to be taken for the result.
TEST_F(PackageTest, FailedPackLeavesNoPackage) {
  WriteFile(m_tmp / "a.bin", "aaa");  // b.bin is missing
  WriteFile(m_tmp / "two.dzpgfw", "an old package");
  OsLogCapture log;
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenScript(Script(kTwoFiles, "two.script").c_str())) << Error(&pkg);
  EXPECT_EQ(PG_STS_FAIL, pkg.Pack());
  EXPECT_EQ("Unable to open file: " + (m_tmp / "b.bin"), Error(&pkg));
  EXPECT_TRUE(log.Has("CPackage::Pack(): Unable to open file: "));
  struct stat st;
  // lstat looks at the name itself, so even a link leading nowhere would count as something left
  // behind.
  EXPECT_NE(0, lstat((m_tmp / "two.dzpgfw").c_str(), &st));
  ExpectNoTemporaries(m_tmp.path());
}

// A package is written under a temporary name: a link planted at its name is
// replaced, never written through, and the file gets the usual mode.
TEST_F(PackageTest, PackReplacesALinkAtThePackageName) {
  TempDir outside;
  WriteFile(outside / "victim", "keep");
  WriteFile(m_tmp / "fw.bin", Bytes(300, 5));
  ASSERT_EQ(0, symlink((outside / "victim").c_str(), (m_tmp / "fw.dzpgfw").c_str()));
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenFile((m_tmp / "fw.bin").c_str())) << Error(&pkg);
  ASSERT_EQ(PG_STS_SUCCESS, pkg.Pack()) << Error(&pkg);
  EXPECT_EQ("keep", ReadFile(outside / "victim"));
  struct stat st;
  // lstat is needed here: stat would follow a link that was still there and report the regular
  // file behind it.
  ASSERT_EQ(0, lstat((m_tmp / "fw.dzpgfw").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask can only be read by setting it, so it is set to 0 for a moment and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  // With a mask of 022 this is 0644, as for a file created in the ordinary way. The tighter mode
  // that temporary files often get must not stay on the package.
  EXPECT_EQ(0666 & ~mask, st.st_mode & 0777);
  EXPECT_EQ(kData + 300, (size_t)st.st_size);
}

// A package and the files unpacked from it are written only into a folder
// nobody else may change: in one others may write, a name could be swapped
// for a link between the write and the rename.
TEST_F(PackageTest, NothingIsWrittenIntoAFolderOthersMayWrite) {
  const std::string strShared = m_tmp / "shared";
  ASSERT_EQ(0, mkdir(strShared.c_str(), 0755));
  WriteFile(strShared + "/fw.bin", Bytes(300, 5));
  // The mode given to mkdir is cut by the process's mask, so write access for others has to be set
  // with chmod afterwards.
  ASSERT_EQ(0, chmod(strShared.c_str(), 0777));
  OsLogCapture log;
  CPackage pkg;
  // Opening is allowed, because fw.bin is a regular file and is only read. It is Pack() that must
  // refuse the folder.
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenFile((strShared + "/fw.bin").c_str())) << Error(&pkg);
  EXPECT_EQ(PG_STS_FAIL, pkg.Pack());
  EXPECT_EQ("Unable to open file: " + strShared + "/fw.dzpgfw", Error(&pkg));
  struct stat st;
  EXPECT_NE(0, lstat((strShared + "/fw.dzpgfw").c_str(), &st));
  ExpectNoTemporaries(strShared);
  // Packed in a folder of ours, then unpacked where others may write.
  WriteFile(m_tmp / "fw.bin", Bytes(300, 5));
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenFile((m_tmp / "fw.bin").c_str())) << Error(&pkg);
  ASSERT_EQ(PG_STS_SUCCESS, pkg.Pack()) << Error(&pkg);
  WriteFile(strShared + "/fw.dzpgfw", ReadFile(m_tmp / "fw.dzpgfw"));
  // With the original gone, finding no fw.bin after Unpack() proves that nothing was written, not
  // merely that an old file was kept.
  ASSERT_EQ(0, unlink((strShared + "/fw.bin").c_str()));
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage((strShared + "/fw.dzpgfw").c_str())) << Error(&pkg);
  EXPECT_EQ(PG_STS_FAIL, pkg.Unpack());
  EXPECT_NE(0, lstat((strShared + "/fw.bin").c_str(), &st));
  ExpectNoTemporaries(strShared);
}

// A script or package the caller names is read through a link at its name
// only where nobody else could have put it there: in a folder others may
// write, the link could lead anywhere another user chose.
TEST_F(PackageTest, ALinkInAFolderOthersMayWriteIsNotReadThrough) {
  const std::string strOutside = Script(kTwoFiles, "elsewhere.script");
  WriteFile(m_tmp / "two.dzpgfw", HandPackage({{"a.bin", 3, "aaaa"}}));
  // Both cases use the same links to the same targets. Only the mode of the folder holding the
  // links differs, so that alone decides the result.
  const struct {
    const char* label;
    mode_t mode;
    bool blRead;
  } cases[] = {{"a folder of ours", 0755, true}, {"a folder others may write", 0777, false}};
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(0, chmod(dir.path().c_str(), c.mode)) << c.label;
    ASSERT_EQ(0, symlink(strOutside.c_str(), (dir / "x.script").c_str())) << c.label;
    ASSERT_EQ(0, symlink((m_tmp / "two.dzpgfw").c_str(), (dir / "x.dzpgfw").c_str())) << c.label;
    CPackage pkg;
    EXPECT_EQ(c.blRead ? PG_STS_SUCCESS : PG_STS_FAIL, pkg.OpenScript((dir / "x.script").c_str())) << c.label;
    EXPECT_EQ(c.blRead ? PG_STS_SUCCESS : PG_STS_FAIL, pkg.OpenPackage((dir / "x.dzpgfw").c_str())) << c.label;
    if (!c.blRead) {
      // The error text is that of the last call, so it names the package and not the script
      // refused before it.
      EXPECT_EQ("Unable to open file: " + (dir / "x.dzpgfw"), Error(&pkg)) << c.label;
    }
  }
}

// ---- The one-file package ----

TEST_F(PackageTest, AnyOtherFileBecomesAOneFileFirmwarePackage) {
  // Only the last extension is replaced, so a.b.c becomes a.b.dzpgfw. A name without one gets the
  // new extension added.
  const struct {
    const char* file;
    const char* package;
  } cases[] = {{"fw.bin", "fw.dzpgfw"}, {"firmware", "firmware.dzpgfw"}, {"a.b.c", "a.b.dzpgfw"}};
  for (const auto& c : cases) {
    std::string data = Bytes(200, 3);
    WriteFile(m_tmp / c.file, data);
    CPackage pkg;
    ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenFile((m_tmp / c.file).c_str())) << Error(&pkg);
    EXPECT_EQ("0", Field(&pkg, PG_FIELD_PACKAGEMODEL));
    EXPECT_EQ("2", Field(&pkg, PG_FIELD_PACKAGETYPE));
    EXPECT_EQ("Test file: INTERNAL USE ONLY", Field(&pkg, PG_FIELD_PACKAGEDESCRIPTION));
    EXPECT_EQ("Pre-release", Field(&pkg, PG_FIELD_PACKAGEVERSION));
    EXPECT_EQ(c.file, Field(&pkg, PG_FIELD_FILENAME));
    EXPECT_EQ("2", Field(&pkg, PG_FIELD_FILETYPE));
    EXPECT_EQ("3", Field(&pkg, PG_FIELD_FILEDESTINATION));
    EXPECT_EQ("Test file: INTERNAL USE ONLY", Field(&pkg, PG_FIELD_FILEDESCRIPTION));
    EXPECT_EQ("Pre-release", Field(&pkg, PG_FIELD_FILEVERSION));
    ASSERT_EQ(PG_STS_SUCCESS, pkg.Pack()) << Error(&pkg);
    ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage((m_tmp / c.package).c_str())) << Error(&pkg);
    EXPECT_EQ("200", Field(&pkg, PG_FIELD_FILESIZE));
    char kept[16];  // model 0 keeps bytes 70-85
    ASSERT_EQ(PG_STS_SUCCESS, pkg.Get(PG_FIELD_ENTRYDATA, kept, sizeof(kept)));
    EXPECT_EQ(data.substr(70, 16), std::string(kept, 16));
    // Filled with X so that bytes Get() did not write would show up in the comparison.
    std::string back(200, 'X');
    ASSERT_EQ(PG_STS_SUCCESS, pkg.Get(PG_FIELD_DATA, &back[0], 200));
    EXPECT_EQ(data, back) << c.file;
  }
}

// ---- OpenPackage ----

struct DamageCase {
  const char* label;
  // A plain function pointer: the lambdas of the cases convert to it only as long as they capture
  // nothing. They can still use kData, At() and PutU32(), which are not local.
  void (*damage)(std::string*);
  const char* error;  // after "<text>: <path>"
};

TEST_F(PackageTest, PackageThatDoesNotMatchItsTableFailsCleanly) {
  // Two rules are put to the test. Each file must start exactly where the one before it ends, the
  // first one at 32769, and the last must end exactly at the end of the package. Swapped offsets
  // keep the total right and break only the first rule; a byte added at the end breaks only the
  // second.
  const DamageCase cases[] = {
      {"one byte short", [](std::string* s) { s->pop_back(); }, "Corrupt package (data missing)"},
      {"one byte long", [](std::string* s) { s->push_back('x'); }, "Corrupt package (data missing)"},
      {"size too large", [](std::string* s) { PutU32(s, At(2, 76), 0xFFFFFFFFu); }, "Corrupt package (data missing)"},
      // In 32 bits 32769 + 0xFFFFFFFF + 1 is 32769 again: the header alone
      // would pass as a package holding 4 GiB.
      {"sizes that wrap in 32 bits",
       [](std::string* s) {
         // Drops the contents, which leaves a package of exactly 32769 bytes.
         s->resize(kData);
         PutU32(s, At(1, 76), 0xFFFFFFFFu);
         // The sum is 4295000064, which cut to 32 bits is 32768. With the size of 1 set below, the
         // second file would end at 32769, just where the shortened package ends, so only a sum in
         // wider numbers finds the mismatch.
         PutU32(s, At(2, 72), (uint32_t)(kData + 0xFFFFFFFFull));
         PutU32(s, At(2, 76), 1);
       },
       "Corrupt package (bad offset)"},
      {"offset into the table", [](std::string* s) { PutU32(s, At(1, 72), 1); }, "Corrupt package (bad offset)"},
      {"offsets swapped",
       [](std::string* s) {
         uint32_t u = U32(*s, At(1, 72));
         PutU32(s, At(1, 72), U32(*s, At(2, 72)));
         PutU32(s, At(2, 72), u);
       },
       "Corrupt package (bad offset)"},
      {"table cut", [](std::string* s) { s->resize(1000); }, "Unable to read file"},
      {"empty file", [](std::string* s) { s->clear(); }, "Unable to read file"},
      {"version 2", [](std::string* s) { (*s)[0] = 2; }, "Unsupported package version 2"},
  };
  OsLogCapture log;
  for (const DamageCase& c : cases) {
    // Built anew for each case, so one damage does not add to the next.
    std::string bytes = HandPackage({{"a.bin", 3, Bytes(100, 1)}, {"b.bin", 1, Bytes(50, 2)}});
    c.damage(&bytes);
    std::string path = m_tmp / "d.dzpgfw";
    WriteFile(path, bytes);
    CPackage pkg;
    EXPECT_EQ(PG_STS_FAIL, pkg.OpenPackage(path.c_str())) << c.label;
    EXPECT_EQ(std::string(c.error) + ": " + path, Error(&pkg)) << c.label;
    EXPECT_TRUE(log.Has(std::string("CPackage::OpenPackage(): ") + c.error)) << c.label;
    // The damaged package has model 100 in its table. Reading 0 shows that the table was cleared
    // after the failure and not left half accepted.
    EXPECT_EQ("0", Field(&pkg, PG_FIELD_PACKAGEMODEL)) << c.label;
    EXPECT_EQ("<fail>", Field(&pkg, PG_FIELD_FILESIZE)) << c.label;
  }
  CPackage pkg;
  EXPECT_EQ(PG_STS_FAIL, pkg.OpenPackage((m_tmp / "missing").c_str()));
  EXPECT_EQ("Unable to open file: " + (m_tmp / "missing"), Error(&pkg));
}

// ---- Get ----

TEST_F(PackageTest, GetReadsEveryField) {
  std::string a = Bytes(300, 1);
  std::string path = m_tmp / "g.dzpgfw";
  std::string bytes = HandPackage({{"a.bin", 3, a}, {"b.bin", 1, "bee"}}, 601);
  // HandPackage() leaves these places of a file entry empty: the description at 80, the version at
  // 144 and the entry data at 176. They are filled here so that each field has a value to be told
  // by.
  memcpy(&bytes[At(1, 80)], "file a", 6);
  memcpy(&bytes[At(1, 144)], "7.7", 3);
  memcpy(&bytes[At(1, 176)], "0123456789abcdef", 16);
  WriteFile(path, bytes);
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage(path.c_str())) << Error(&pkg);
  const struct {
    EPGFIELD field;
    const char* value;
  } cases[] = {{PG_FIELD_FILEDESCRIPTION, "file a"}, {PG_FIELD_FILEDESTINATION, "3"}, {PG_FIELD_FILENAME, "a.bin"},
               {PG_FIELD_FILESIZE, "300"},          {PG_FIELD_FILETYPE, "2"},        {PG_FIELD_FILEVERSION, "7.7"},
               {PG_FIELD_ERROR, ""},                {PG_FIELD_PACKAGEMODEL, "601"},  {PG_FIELD_PACKAGEDESCRIPTION, "hand made"},
               {PG_FIELD_PACKAGETYPE, "2"},         {PG_FIELD_PACKAGEVERSION, "1.0"}};
  for (const auto& c : cases) EXPECT_EQ(c.value, Field(&pkg, c.field)) << c.field;
  EXPECT_EQ("0123456789abcdef", Field(&pkg, PG_FIELD_ENTRYDATA, 16));
  // The length includes the ending zero: 4 bytes hold "a.b", and the 3 bytes of the next check
  // turn the size 300 into "30". Cutting counts as success.
  EXPECT_EQ("a.b", Field(&pkg, PG_FIELD_FILENAME, 4));  // cut to fit
  EXPECT_EQ("30", Field(&pkg, PG_FIELD_FILESIZE, 3));
  // Contents: at most the length, never past the file's own size.
  std::string buf(400, 'X');
  // The buffer is 100 bytes larger than the file. The contents of b.bin follow directly in the
  // package, so reading too far would replace the first X with "bee".
  ASSERT_EQ(PG_STS_SUCCESS, pkg.Get(PG_FIELD_DATA, &buf[0], 400));
  EXPECT_EQ(a + std::string(100, 'X'), buf);
  ASSERT_EQ(PG_STS_SUCCESS, pkg.Get(PG_FIELD_DATA, &buf[0], 10));
  EXPECT_EQ(a.substr(0, 10), buf.substr(0, 10));
  ASSERT_EQ(PG_STS_SUCCESS, pkg.FileNext());
  buf.assign(400, 'X');
  ASSERT_EQ(PG_STS_SUCCESS, pkg.Get(PG_FIELD_DATA, &buf[0], 400));
  EXPECT_EQ("beeX", buf.substr(0, 4));
  OsLogCapture log;
  // Numbers that stand for no field must be refused with the number in the text, whether they are
  // too low, too high or negative.
  for (int field : {0, 14, -1}) {
    EXPECT_EQ("<fail>", Field(&pkg, (EPGFIELD)field));
    EXPECT_EQ("Unrecognized field: " + std::to_string(field), Error(&pkg));
    EXPECT_TRUE(log.Has("Unrecognized field: " + std::to_string(field)));
  }
  EXPECT_EQ(PG_STS_FAIL, pkg.Get(PG_FIELD_FILENAME, nullptr, 10));
  // A valid address, so the zero length alone must be what makes the call fail.
  char c = 0;
  EXPECT_EQ(PG_STS_FAIL, pkg.Get(PG_FIELD_FILENAME, &c, 0));
}

// The file is looked at again when its contents are read: a package cut
// after it was opened fails instead of handing out what is not there.
TEST_F(PackageTest, GetChecksThePlaceAgainstTheFileAsItIsNow) {
  std::string path = m_tmp / "g.dzpgfw";
  std::string bytes = HandPackage({{"a.bin", 3, Bytes(300, 1)}});
  WriteFile(path, bytes);
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage(path.c_str())) << Error(&pkg);
  // One byte less is enough. The table in memory still says 300 bytes, but the file on disk now
  // has 299 after the table.
  WriteFile(path, bytes.substr(0, bytes.size() - 1));
  std::string buf(300, 'X');
  EXPECT_EQ(PG_STS_FAIL, pkg.Get(PG_FIELD_DATA, &buf[0], 300));
  EXPECT_EQ("Corrupt package (data missing): " + path, Error(&pkg));
  // The buffer is untouched, so the size was checked before any byte was handed over.
  EXPECT_EQ(std::string(300, 'X'), buf);
}

// ---- Names that would leave the package's folder ----

TEST_F(PackageTest, StoredNamesAreOnePlainNameOnly) {
  // "a..b" names a plain file, but two dots in a row are refused wherever they stand. The last
  // name fills all 64 bytes of its place and so has no ending zero.
  const std::string bad[] = {"../evil", "sub/evil", "sub\\evil", "..", ".", "a..b", "/tmp/evil",
                             std::string(64, 'n')};
  TempDir top;
  // The package lies one folder down, so a file written through "../evil" would land in the outer
  // folder, where the listing below would show it.
  std::string dir = top / "pkg";
  mkdir(dir.c_str(), 0755);
  for (const std::string& name : bad) {
    std::string path = dir + "/n.dzpgfw";
    WriteFile(path, HandPackage({{"good.bin", 3, "good"}, {name, 3, "evil"}}));
    CPackage pkg;
    // Opening checks places and sizes but not names. A bad name is refused only when it is asked
    // for or about to be written, so the good first entry stays usable.
    ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage(path.c_str())) << name << ": " << Error(&pkg);
    ASSERT_EQ(PG_STS_SUCCESS, pkg.FileNext());
    EXPECT_EQ("<fail>", Field(&pkg, PG_FIELD_FILENAME)) << name;
    EXPECT_EQ("Invalid file name in entry 2: " + path, Error(&pkg)) << name;
    EXPECT_EQ(PG_STS_FAIL, pkg.Unpack()) << name;
    EXPECT_EQ("Invalid file name in entry 2: " + path, Error(&pkg)) << name;
    // Files written before the failure stay; nothing appears outside.
    EXPECT_EQ("good", ReadFile(dir + "/good.bin")) << name;
    std::string out;
    testsupport::RunCommand("ls -A " + top.path() + " " + dir, &out);
    // Given two folders, ls prints each under its own heading. Comparing the whole text, with
    // hidden names included by -A, catches any extra file in either folder.
    EXPECT_EQ(top.path() + ":\npkg\n\n" + dir + ":\ngood.bin\nn.dzpgfw\n", out) << name;
    // Removed so that the next name has to see good.bin written by its own Unpack().
    unlink((dir + "/good.bin").c_str());
  }
}

// ---- Unpack ----

TEST_F(PackageTest, UnpackWritesThePackedFilesBack) {
  std::string a = Bytes(3000000, 1), b = Bytes(10, 2);  // a crosses the copy's chunks
  WriteFile(m_tmp / "a.bin", a);
  WriteFile(m_tmp / "b.bin", b);
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenScript(Script(kTwoFiles, "two.script").c_str())) << Error(&pkg);
  ASSERT_EQ(PG_STS_SUCCESS, pkg.Pack()) << Error(&pkg);
  // One file is missing and the other has old contents, so Unpack() has to create the first and
  // replace the second.
  unlink((m_tmp / "a.bin").c_str());
  WriteFile(m_tmp / "b.bin", "old");
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage((m_tmp / "two.dzpgfw").c_str())) << Error(&pkg);
  ASSERT_EQ(PG_STS_SUCCESS, pkg.Unpack()) << Error(&pkg);
  EXPECT_EQ(a, ReadFile(m_tmp / "a.bin"));
  EXPECT_EQ(b, ReadFile(m_tmp / "b.bin"));
  ExpectNoTemporaries(m_tmp.path());
}

// Each file is written under a temporary name and renamed: a link or a hard
// link planted at a file's name is replaced, the file it leads to untouched.
TEST_F(PackageTest, UnpackReplacesLinksAtTheFileNames) {
  TempDir outside;
  WriteFile(outside / "victim", "keep");
  WriteFile(outside / "hard", "keep too");
  std::string path = m_tmp / "l.dzpgfw";
  WriteFile(path, HandPackage({{"a.bin", 3, "new a"}, {"b.bin", 3, "new b"}}));
  ASSERT_EQ(0, symlink((outside / "victim").c_str(), (m_tmp / "a.bin").c_str()));
  // A hard link needs both temporary folders on one file system. Writing into b.bin in place would
  // change outside/hard as well, as both names share the same data; a rename only moves the name
  // to a new file.
  ASSERT_EQ(0, link((outside / "hard").c_str(), (m_tmp / "b.bin").c_str()));
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage(path.c_str())) << Error(&pkg);
  ASSERT_EQ(PG_STS_SUCCESS, pkg.Unpack()) << Error(&pkg);
  EXPECT_EQ("keep", ReadFile(outside / "victim"));
  EXPECT_EQ("keep too", ReadFile(outside / "hard"));
  EXPECT_EQ("new a", ReadFile(m_tmp / "a.bin"));
  EXPECT_EQ("new b", ReadFile(m_tmp / "b.bin"));
  struct stat st;
  ASSERT_EQ(0, lstat((m_tmp / "a.bin").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(PackageTest, UnpackOfAPackageCutAfterItWasOpenedStopsAtTheCut) {
  std::string path = m_tmp / "c.dzpgfw";
  std::string bytes = HandPackage({{"a.bin", 3, "aaaa"}, {"b.bin", 3, "bbbb"}});
  WriteFile(path, bytes);
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage(path.c_str())) << Error(&pkg);
  // Two of the last four bytes go: a.bin is still whole in the package, but b.bin is not.
  // Unpacking must therefore deliver the first file and create nothing for the second, not even a
  // partial one.
  WriteFile(path, bytes.substr(0, bytes.size() - 2));
  EXPECT_EQ(PG_STS_FAIL, pkg.Unpack());
  EXPECT_EQ("Corrupt package (data missing): " + path, Error(&pkg));
  EXPECT_EQ("aaaa", ReadFile(m_tmp / "a.bin"));
  struct stat st;
  EXPECT_NE(0, lstat((m_tmp / "b.bin").c_str(), &st));
  ExpectNoTemporaries(m_tmp.path());
}

// ---- GetPacket ----

struct PacketRun {
  std::string data;
  // Counted over the whole run, so files of 1000 and 300 bytes give 1000 and 1300.
  std::vector<size_t> ends;  // bytes streamed when a file ended
  // Starts below zero so that the first answer, even 0 percent, passes the check that progress
  // does not fall.
  int percent = -1;
  int calls = 0;
};

// Calls GetPacket() until it reports 100 percent or fails. The object keeps its place between the
// calls, and the limit of 10000 calls ends the loop if 100 never comes. A failure only ends the
// run, so callers check the percentage or the data.
PacketRun Stream(CPackage* a_p, EPGDESTINATION a_e, int a_len) {
  PacketRun run;
  std::vector<unsigned char> buf(a_len);
  for (int i = 0; i < 10000 && run.percent != 100; i++) {
    // Values a proper answer does not use, so an output left unset shows: a length of -1 would
    // make append() throw, and 9 is not taken for an end of file.
    int read = -1, percent = -1;
    unsigned char eof = 9;
    if (a_p->GetPacket(buf.data(), a_len, &read, &percent, &eof, a_e) != PG_STS_SUCCESS) break;
    run.calls++;
    EXPECT_GE(percent, run.percent);
    run.percent = percent;
    run.data.append((const char*)buf.data(), read);
    if (eof == 1) run.ends.push_back(run.data.size());
  }
  return run;
}

TEST_F(PackageTest, PacketsStreamTheFilesOfOneDestination) {
  // The file for the other destination lies between the two that are wanted, so the run has to
  // skip its 500 bytes and go on with the third file.
  std::string a = Bytes(1000, 1), b = Bytes(500, 2), c = Bytes(300, 3);
  std::string path = m_tmp / "p.dzpgfw";
  WriteFile(path, HandPackage({{"a", PG_DESTINATION_SCANNER, a}, {"b", PG_DESTINATION_TAPIR, b},
                               {"c", PG_DESTINATION_SCANNER, c}}));
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage(path.c_str())) << Error(&pkg);
  // A packet does not cross from one file into the next. Even with a length of 5000 the ends are
  // still 1000 and 1300, which takes two packets. The second run for the same destination also
  // shows that a finished run starts again from the first file.
  const struct {
    EPGDESTINATION destination;
    int length;
    std::string data;
    std::vector<size_t> ends;
  } cases[] = {{PG_DESTINATION_SCANNER, 256, a + c, {1000, 1300}},
               {PG_DESTINATION_SCANNER, 5000, a + c, {1000, 1300}},
               {PG_DESTINATION_TAPIR, 100, b, {500}},
               {PG_DESTINATION_NONE, 100, "", {}}};
  for (const auto& k : cases) {
    PacketRun run = Stream(&pkg, k.destination, k.length);
    EXPECT_EQ(100, run.percent) << k.destination;
    EXPECT_EQ(k.data, run.data) << k.destination << " " << k.length;
    EXPECT_EQ(k.ends, run.ends) << k.destination << " " << k.length;
  }
  // A destination no file has ends at once.
  int read = -1, percent = -1;
  unsigned char eof = 0, buf[16];
  EXPECT_EQ(PG_STS_SUCCESS, pkg.GetPacket(buf, 16, &read, &percent, &eof, PG_DESTINATION_NONE));
  EXPECT_EQ(100, percent);
  EXPECT_EQ(0, read);
}

TEST_F(PackageTest, PacketLengthZeroCancelsTheRun) {
  std::string a = Bytes(1000, 1);
  std::string path = m_tmp / "p.dzpgfw";
  WriteFile(path, HandPackage({{"a", PG_DESTINATION_SCANNER, a}}));
  OsLogCapture log(1);
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage(path.c_str())) << Error(&pkg);
  unsigned char buf[100];
  int read = 0, percent = 0;
  unsigned char eof = 0;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.GetPacket(buf, 100, &read, &percent, &eof, PG_DESTINATION_SCANNER));
  // 100 of the 1000 bytes for this destination have been delivered, and the file goes on, so its
  // end is not reported yet.
  EXPECT_EQ(10, percent);
  EXPECT_EQ(0, eof);
  // With length 0 none of the pointers is used, so null is accepted for them. With any other
  // length, as in the calls at the end, a missing output or buffer is an error.
  EXPECT_EQ(PG_STS_SUCCESS, pkg.GetPacket(nullptr, 0, nullptr, nullptr, nullptr, PG_DESTINATION_SCANNER));
  EXPECT_TRUE(log.Has("CPackage::GetPacket(): cancel request..."));
  PacketRun run = Stream(&pkg, PG_DESTINATION_SCANNER, 300);
  EXPECT_EQ(a, run.data);
  // Three packets of 300 bytes and one of 100. The 1000 bytes prove that the run restarted at the
  // beginning after the cancel, and the count of 4 that 100 percent comes together with the last
  // data, not in an empty packet after it.
  EXPECT_EQ(4, run.calls);
  EXPECT_EQ(PG_STS_FAIL, pkg.GetPacket(buf, 100, nullptr, &percent, &eof, PG_DESTINATION_SCANNER));
  EXPECT_EQ("Invalid parameters", Error(&pkg));
  EXPECT_EQ(PG_STS_FAIL, pkg.GetPacket(nullptr, 100, &read, &percent, &eof, PG_DESTINATION_SCANNER));
}

TEST_F(PackageTest, PacketsOfAPackageCutAfterItWasOpenedFail) {
  std::string path = m_tmp / "p.dzpgfw";
  std::string bytes = HandPackage({{"a", PG_DESTINATION_SCANNER, Bytes(1000, 1)}});
  WriteFile(path, bytes);
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenPackage(path.c_str())) << Error(&pkg);
  WriteFile(path, bytes.substr(0, bytes.size() - 1));
  unsigned char buf[100];
  int read = 0, percent = 0;
  unsigned char eof = 0;
  // The 100 bytes asked for are still there. The call fails because the place of the whole file is
  // checked before its first packet, so the receiver is not left with a partial file.
  EXPECT_EQ(PG_STS_FAIL, pkg.GetPacket(buf, 100, &read, &percent, &eof, PG_DESTINATION_SCANNER));
  EXPECT_EQ("Corrupt package (data missing): " + path, Error(&pkg));
  // The other destination's files are still there to stream.
  EXPECT_EQ(PG_STS_SUCCESS, pkg.GetPacket(buf, 100, &read, &percent, &eof, PG_DESTINATION_TAPIR));
  EXPECT_EQ(100, percent);
}

// ---- Small operations ----

TEST_F(PackageTest, BaseNameFromDirTakesTheLastComponent) {
  // Only the backslash separates, so "x/y" is one name. One backslash at the end is ignored, but
  // after a second one the last part is empty.
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"a\\b\\c", "c"}, {"a\\b\\c\\", "c"}, {"c", "c"}, {"a\\", "a"}, {"\\", ""}, {"", ""},
               {"a\\b\\\\", ""}, {"x/y\\z", "z"},    {"x/y", "x/y"}};
  CPackage pkg;
  for (const auto& c : cases) {
    // Filled beforehand, so the empty results prove that the name was really written.
    char name[16] = "garbage";
    EXPECT_EQ(PG_STS_SUCCESS, pkg.BaseNameFromDir(c.path, name, sizeof(name))) << c.path;
    EXPECT_STREQ(c.name, name) << c.path;
  }
  char small[4];
  // "long" needs 5 bytes with its ending zero. A name that does not fit is an error here, while
  // Get() cuts its texts.
  EXPECT_EQ(PG_STS_FAIL, pkg.BaseNameFromDir("a\\long", small, sizeof(small)));
  EXPECT_EQ(PG_STS_FAIL, pkg.BaseNameFromDir(nullptr, small, sizeof(small)));
}

TEST_F(PackageTest, SetChangesNothing) {
  OsLogCapture log(1);
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenScript(Script(kTwoFiles).c_str())) << Error(&pkg);
  // Set() fails for a valid field too, and leaves just a log line with the field's number, 5, and
  // the value.
  EXPECT_EQ(PG_STS_FAIL, pkg.Set(PG_FIELD_FILENAME, "other.bin"));
  EXPECT_TRUE(log.Has("CPackage::Set...5 other.bin"));
  EXPECT_EQ("a.bin", Field(&pkg, PG_FIELD_FILENAME));
}

TEST_F(PackageTest, CloseForgetsThePackage) {
  CPackage pkg;
  ASSERT_EQ(PG_STS_SUCCESS, pkg.OpenScript(Script(kTwoFiles).c_str())) << Error(&pkg);
  pkg.FileNext();
  // The script has two files: the first step reached b.bin, and this one fails with "No more
  // Files". Close() must clear that text along with the table.
  pkg.FileNext();  // leaves an error text
  ASSERT_EQ(PG_STS_SUCCESS, pkg.Close());
  EXPECT_EQ("", Error(&pkg));
  EXPECT_EQ("0", Field(&pkg, PG_FIELD_PACKAGEMODEL));
  EXPECT_EQ("", Field(&pkg, PG_FIELD_PACKAGEDESCRIPTION));
  EXPECT_EQ(PG_STS_FAIL, pkg.Pack());
  EXPECT_EQ(PG_STS_FAIL, pkg.FileNext());
}

// ---- Threads ----

// Objects on two threads share the one table: under its lock each operation
// sees one whole package (the last opened, or none after the other's Close),
// and the packet run survives being taken over by the other object.
TEST_F(PackageTest, ObjectsOnTwoThreadsShareTheTableUnderItsLock) {
  std::string p1 = m_tmp / "one.dzpgfw", p2 = m_tmp / "two.dzpgfw";
  WriteFile(p1, HandPackage({{"a", PG_DESTINATION_SCANNER, Bytes(5000, 1)}}, 200));
  WriteFile(p2, HandPackage({{"b", PG_DESTINATION_SCANNER, Bytes(3000, 2)}, {"c", 1, "c"}}, 300));
  // Both threads count into it, so it must be atomic. It is read only after both have been joined.
  std::atomic<int> bad{0};
  // The other thread may open or close between any two calls here, so the checks accept either
  // package or none. What they do not accept is a mixture or a value belonging to neither.
  auto work = [&](const std::string& a_path) {
    CPackage pkg;
    for (int i = 0; i < 200; i++) {
      if (pkg.OpenPackage(a_path.c_str()) != PG_STS_SUCCESS) bad++;
      std::string model = Field(&pkg, PG_FIELD_PACKAGEMODEL);
      if (model != "200" && model != "300" && model != "0") bad++;  // "0": the other closed it
      unsigned char buf[700];
      int read = 0, percent = 0;
      unsigned char eof = 0;
      // Undisturbed, 5000 bytes take 8 packets of 700 and 3000 take 5. The limit of 20 ends the
      // loop when the other thread keeps restarting the run, and a failed packet is no error, as
      // the table may just have been closed.
      for (int k = 0; k < 20 && percent != 100; k++)
        if (pkg.GetPacket(buf, sizeof(buf), &read, &percent, &eof, PG_DESTINATION_SCANNER) != PG_STS_SUCCESS) break;
      if (read < 0 || read > (int)sizeof(buf)) bad++;
      std::string name = Field(&pkg, PG_FIELD_FILENAME);
      // "c" counts as an error: nothing here calls FileNext(), so the current file should be the
      // first of one of the packages.
      if (name != "a" && name != "b" && name != "<fail>") bad++;
      pkg.Close();
    }
  };
  std::thread t1(work, p1), t2(work, p2);
  // Both joins must come before the end of the test, since the threads use the counter and the
  // lambda by reference or would still run when their thread objects are destroyed.
  t1.join();
  t2.join();
  EXPECT_EQ(0, bad.load());
}

}  // namespace
