// Tests of the store's key table and of const.ini reading, on a bare private
// state (no folders computed): key bounds, names, the caller's local table,
// the line rules, the refusal of program keys from files others may write,
// and malformed or oversized files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_coslog.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The caller's own key table: 3 sections and 45 tags, rows of 46 entries.
struct LocalTable {
  OsCfgLookup sections[4] = {{"dsIdentity", 1001}, {"Images", 1002}, {"EncryptionProfiles", 1003}, {nullptr, 1000}};
  OsCfgLookup tags[46];
  const char* data[4 * 46] = {};
  char names[45][sizeof "LocalKey-2147483648"];  // room for any int, as the compiler sees it
  LocalTable() {
    for (int i = 0; i < 45; i++) {
      snprintf(names[i], sizeof(names[i]), "LocalKey%d", i + 1);
      tags[i] = {names[i], 1001u + i};
    }
    tags[45] = {nullptr, 1000};
  }
};

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_p = COsCfgImpl::Create(OS_CFGENTITY_APPLICATION, "initest");
    ASSERT_NE(m_p, nullptr);
  }
  void TearDown() override {
    COsCfgImpl::Destroy(m_p);
  }

  // Writes the text as a const.ini with the mode and reads it into a clear table.
  EOSSTS Load(const std::string& text, mode_t mode = 0644) {
    m_path = m_tmp / "const.ini";
    WriteFile(m_path, text);
    chmod(m_path.c_str(), mode);
    memset(m_p->m_aszKey, 0, sizeof(m_p->m_aszKey));
    return m_p->LoadFile(m_path.c_str(), m_p->m_szFileData);
  }
  std::string Key(unsigned s, unsigned t) { return m_p->Get(s, t); }


  TempDir m_tmp;
  OsLogCapture m_logcapture;
  std::string m_path;
  COsCfgImpl* m_p = nullptr;
};

TEST_F(IniTest, KeyBoundsByNumber) {
  // The last tag is OS_CFG_TAGS - 1.
  const unsigned last = OS_CFG_TAGS - 1;
  const unsigned bad[][2] = {{0, 1}, {6, 1}, {1, 0}, {1, last + 1}, {5, last + 1}, {999, 1}, {1000, 5}, {1001, 1001}};
  static const char text[] = "value";
  for (const auto& k : bad) {
    EXPECT_STREQ(m_p->Get(k[0], k[1]), "") << k[0] << "," << k[1];
    EXPECT_EQ(m_p->Set(k[0], k[1], text), OS_STS_BADARG) << k[0] << "," << k[1];
  }
  EXPECT_EQ(m_p->Set(4, last, text), OS_STS_SUCCESS);
  EXPECT_EQ(m_p->Get(4, last), text);  // the pointer itself, not a copy
  EXPECT_EQ(m_p->Set(1, 1, text), OS_STS_SUCCESS);
  EXPECT_EQ(m_p->Set(4, last, nullptr), OS_STS_SUCCESS);
  EXPECT_STREQ(m_p->Get(4, last), "");
}

TEST_F(IniTest, TagNamesFollowTheirRules) {
  // Every tag of the table but 312 has a name, once.
  int count = 0;
  bool seen[OS_CFG_TAGS] = {};
  for (const OsCfgLookup* p = s_oscfgtaglookup; p->szName; p++, count++) {
    ASSERT_GE(p->uNumber, 1u);
    ASSERT_LT(p->uNumber, OS_CFG_TAGS);
    seen[p->uNumber] = true;
  }
  EXPECT_EQ(count, (int)OS_CFG_TAGS - 2);
  for (unsigned t = 1; t < OS_CFG_TAGS; t++) EXPECT_EQ(seen[t], t != 312) << t;

  static const char marker[] = "m";
  struct {
    const char* name;
    unsigned tag;
  } names[] = {
      {"JpegQuantization_Y_0", 317},      {"JpegQuantization_CbCr_0", 318}, {"JpegQuantization_Y_5", 319},
      {"JpegQuantization_CbCr_100", 358}, {"N0", 359},                      {"N50", 409},
      {"ForceNetCloseDelay", 243},        {"Version.MinorNum", 58},         {"CONST.INI.SHARED", 40},
      {"PdfrasterPfxPassword03", 316},    {"ApplicationDriverrimexe", 294}, {"TqvTitle", 307},
  };
  for (const auto& n : names) {
    ASSERT_EQ(m_p->Set(4, n.tag, marker), OS_STS_SUCCESS);
    EXPECT_EQ(m_p->Get("SupportedSizes", n.name), marker) << n.name;
  }
}

TEST_F(IniTest, ReadByNamesIgnoresCase) {
  static const char desk[] = "/desk";
  m_p->Set(1, 8, desk);
  for (const char* sect : {"dsIdentity", "DSIDENTITY", "dsidentity"})
    for (const char* tag : {"DesktopDirectory", "desktopdirectory", "DESKTOPdirectory"})
      EXPECT_EQ(m_p->Get(sect, tag), desk) << sect << " " << tag;
  EXPECT_STREQ(m_p->Get("dsIdentity", "NoSuchTag"), "");
  EXPECT_STREQ(m_p->Get("NoSuchSection", "DesktopDirectory"), "");
  EXPECT_STREQ(m_p->Get(nullptr, "DesktopDirectory"), "");
  EXPECT_STREQ(m_p->Get("dsIdentity", nullptr), "");
  static const char q[] = "q";
  m_p->Set(5, 333, q);
  EXPECT_EQ(m_p->Get("QVM_ALL.DS", "JpegQuantization_Y_40"), q);
}

TEST_F(IniTest, LocalKeyTable) {
  LocalTable local;
  local.data[3 * 46 + 45] = "last";
  local.data[1 * 46 + 1] = "first";
  m_p->SetLocalTable(local.sections, local.tags, local.data);
  EXPECT_STREQ(m_p->Get(1003, 1045), "last");
  EXPECT_STREQ(m_p->Get(1001, 1001), "first");
  EXPECT_STREQ(m_p->Get(1004, 1001), "");
  EXPECT_STREQ(m_p->Get(1003, 1046), "");
  EXPECT_STREQ(m_p->Get(1002, 1002), "");
  EXPECT_EQ(m_p->Set(1004, 1001, "x"), OS_STS_BADARG);
  EXPECT_EQ(m_p->Set(1003, 999, "x"), OS_STS_BADARG);
  static const char v[] = "v";
  EXPECT_EQ(m_p->Set(1002, 1010, v), OS_STS_SUCCESS);
  EXPECT_EQ(local.data[2 * 46 + 10], v);
  EXPECT_EQ(m_p->Get("images", "localkey10"), v);
  // Names the local table lacks are looked up in the main table.
  static const char w[] = "w";
  m_p->Set(1, OS_CFGTAG_FORCE_NETCLOSEDELAY, w);
  EXPECT_EQ(m_p->Get("dsIdentity", "ForceNetCloseDelay"), w);

  // A table without named sections (or tags) is dropped whole.
  OsCfgLookup none[1] = {{nullptr, 1000}};
  m_p->SetLocalTable(none, local.tags, local.data);
  EXPECT_STREQ(m_p->Get(1003, 1045), "");
  EXPECT_EQ(m_p->Set(1001, 1001, "y"), OS_STS_BADARG);
  m_p->SetLocalTable(local.sections, local.tags, nullptr);
  EXPECT_STREQ(m_p->Get(1003, 1045), "");
}

// A table that leaves a number out and lists one out of order keeps the data
// array laid out by number: every named key reads its own entry.
TEST_F(IniTest, LocalKeyTableWithAGapAndUnsortedRows) {
  LocalTable local;
  // Drop tag 1015 and move tag 1032 behind 1003, as the driver's table does.
  OsCfgLookup tags[45];
  size_t n = 0;
  for (int i = 0; i < 3; i++) tags[n++] = local.tags[i];
  tags[n++] = local.tags[31];
  for (int i = 3; i < 45; i++)
    if (i != 14 && i != 31) tags[n++] = local.tags[i];
  tags[n] = {nullptr, 1000};
  ASSERT_EQ(n, 43u + 1u);
  local.data[3 * 46 + 45] = "last";
  local.data[1 * 46 + 37] = "thirty-seven";
  m_p->SetLocalTable(local.sections, tags, local.data);
  EXPECT_STREQ(m_p->Get(1003, 1045), "last");
  EXPECT_STREQ(m_p->Get(1001, 1037), "thirty-seven");
  EXPECT_STREQ(m_p->Get("EncryptionProfiles", "LocalKey45"), "last");
  EXPECT_STREQ(m_p->Get(1003, 1046), "");
  static const char v[] = "v";
  EXPECT_EQ(m_p->Set(1002, 1045, v), OS_STS_SUCCESS);
  EXPECT_EQ(local.data[2 * 46 + 45], v);
}

TEST_F(IniTest, LinesNamesBlanksAndCase) {
  ASSERT_EQ(Load("; a comment line ForceMaxMsg=99\r\n"
                 "ForceNetRetry=77\r\n"  // before any section: nothing
                 "[dsIdentity]\r\n"
                 "ForceNetCloseDelay=   4000\r\n"
                 "ForceMaxMsg = 5\r\n"  // the name is "ForceMaxMsg ": no key
                 "forcenetkeepalive=\t0x10  \r\n"
                 "ForcePortGui\r\n"  // no '=': nothing
                 "\r\n\r\n\n"
                 "=novalue\n"
                 "UnknownKey=1\n"
                 "ForceNetNoDelay=\n"
                 "[Simulation] trailing text\n"
                 "simulation=true\n"
                 "[NoSuchSection]\n"
                 "ForceNetRetry=88\n"
                 "[Brand\n"
                 "ForceUsbWire=3\n"),
            OS_STS_SUCCESS);
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETCLOSEDELAY), "4000");
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_MAXMSG), "");
  // Trailing blanks stay part of the value; callers read numbers with base 0.
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETKEEPALIVE), "0x10  ");
  EXPECT_EQ(strtol(m_p->Get(1, OS_CFGTAG_FORCE_NETKEEPALIVE), COsCfg::GetThrowAwayPointer(), 0), 16);
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETNODELAY), "");
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_PORTGUI), "");
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), "");
  EXPECT_EQ(Key(3, OS_CFGTAG_SIMULATION), "true");
  // "[Brand" without ']' names the Brand section; any named tag may be set there.
  EXPECT_EQ(Key(2, OS_CFGTAG_FORCE_USBWIRE), "3");
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_USBWIRE), "");
  // Values point into the file buffer.
  const char* v = m_p->Get(1, OS_CFGTAG_FORCE_NETCLOSEDELAY);
  EXPECT_TRUE(v >= m_p->m_szFileData && v < m_p->m_szFileData + sizeof(m_p->m_szFileData));
}

TEST_F(IniTest, LocalKeysUnderSharedSectionNames) {
  LocalTable local;
  m_p->SetLocalTable(local.sections, local.tags, local.data);
  Load("[dsIdentity]\nLocalKey7=seven\nForceNetRetry=9\n[Images]\nLocalKey2=two\nForceNetRetry=1\n[Other]\nLocalKey3=x\n");
  EXPECT_STREQ(m_p->Get(1001, 1007), "seven");
  EXPECT_STREQ(m_p->Get(1002, 1002), "two");
  EXPECT_STREQ(m_p->Get(1001, 1003), "");
  EXPECT_STREQ(m_p->Get(1, OS_CFGTAG_FORCE_NETRETRY), "9");  // [Images] is not a main section
}

// A const.ini configures the process only when nobody but root and its own
// user could have written it or put it there: a file that group or others
// may write, or one in a folder they may write in (unless sticky), is
// ignored whole, logged; so is another user's file, as one planted in a
// folder every user can write would be.
TEST_F(IniTest, AFileOthersCouldWriteIsIgnoredWhole) {
  const std::string text = "[dsIdentity]\nForceGUI=/tmp/evil\nForceNetRetry=5\n";
  struct {
    mode_t mode;
    bool honoured;
  } cases[] = {{0644, true}, {0600, true}, {0444, true}, {0664, false}, {0646, false}, {0666, false}, {0620, false}};
  for (const auto& c : cases) {
    memset(m_p->m_aszKey, 0, sizeof(m_p->m_aszKey));
    ASSERT_EQ(Load(text, c.mode), c.honoured ? OS_STS_SUCCESS : OS_STS_ACCESSDENIED) << std::oct << c.mode;
    EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_GUI), c.honoured ? "/tmp/evil" : "") << std::oct << c.mode;
    EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), c.honoured ? "5" : "") << std::oct << c.mode;
  }
  EXPECT_TRUE(m_logcapture.Has("configuration file ignored, the file is writable by group or others...<" + m_path + ">"));

  // The folder: writable by others only when sticky.
  struct {
    mode_t mode;
    bool honoured;
  } folders[] = {{0755, true}, {01777, true}, {0777, false}, {0775, false}};
  for (const auto& f : folders) {
    ASSERT_EQ(0, chmod(m_tmp.path().c_str(), f.mode));
    memset(m_p->m_aszKey, 0, sizeof(m_p->m_aszKey));
    Load(text, 0644);
    EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), f.honoured ? "5" : "") << std::oct << f.mode;
  }
  ASSERT_EQ(0, chmod(m_tmp.path().c_str(), 0700));
  EXPECT_TRUE(m_logcapture.Has(
      "configuration file ignored, a folder on the way is writable by group or others and not sticky <" +
      m_tmp.path() + ">...<" + m_path + ">"));

  if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root";
  // Written by the other user himself, into a folder every user may write in.
  ASSERT_EQ(0, chmod(m_tmp.path().c_str(), 01777));
  ASSERT_EQ(0, unlink(m_path.c_str()));
  OsChild planter({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                   "umask 022; printf '[dsIdentity]\\nForceNetRetry=7\\n' > \"$0\"", m_path});
  planter.CloseInput();
  planter.ReadAll();
  ASSERT_EQ(0, planter.Wait());
  memset(m_p->m_aszKey, 0, sizeof(m_p->m_aszKey));
  EXPECT_EQ(m_p->LoadFile(m_path.c_str(), m_p->m_szFileData), OS_STS_ACCESSDENIED);
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), "");
  EXPECT_TRUE(m_logcapture.Has("configuration file ignored, the file belongs to another user...<" + m_path + ">"));
  ASSERT_EQ(0, chmod(m_tmp.path().c_str(), 0700));
}

// A const.ini with a second name is not applied: a file of root's that
// another user linked into a folder he may write in (made here as root
// itself, where the kernel would refuse him the link) could configure every
// user's sessions.
TEST_F(IniTest, AFileWithASecondNameIsIgnored) {
  ASSERT_EQ(Load("[dsIdentity]\nForceNetRetry=4\n"), OS_STS_SUCCESS);
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), "4");
  ASSERT_EQ(0, mkdir((m_tmp / "elsewhere").c_str(), 0755));
  ASSERT_EQ(0, link(m_path.c_str(), (m_tmp / "elsewhere/settings.ini").c_str()));
  memset(m_p->m_aszKey, 0, sizeof(m_p->m_aszKey));
  EXPECT_EQ(m_p->LoadFile(m_path.c_str(), m_p->m_szFileData), OS_STS_ACCESSDENIED);
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), "");
  EXPECT_TRUE(m_logcapture.Has("configuration file ignored, the file has more than one name...<" + m_path + ">"));
}

// Only the folders above a const.ini and the file itself count: root's
// installed file is used whoever owns a folder beside it, and never one
// reached through a link another user planted (a link in his folder to
// root's folder, or a link of root's to a file in his folder).
TEST_F(IniTest, OnlyTheChainAboveTheFileCounts) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's folders and links need root";
  const std::string text = "[dsIdentity]\nForceNetRetry=9\n";
  const std::string strTop = m_tmp.path();
  ASSERT_EQ(0, chmod(strTop.c_str(), 0755));
  auto dir = [](const std::string& a_str, mode_t a_mode, unsigned a_uUid) {
    ASSERT_EQ(0, mkdir(a_str.c_str(), 0700));
    ASSERT_EQ(0, chmod(a_str.c_str(), a_mode));
    ASSERT_EQ(0, chown(a_str.c_str(), a_uUid, a_uUid));
  };
  // Root's installation, with another user's folders beside the file.
  dir(strTop + "/inst", 0755, 0);
  dir(strTop + "/inst/driver", 0755, 0);
  dir(strTop + "/inst/driver/his", 0777, 65534);
  dir(strTop + "/inst/sibling", 0777, 65534);
  WriteFile(strTop + "/inst/driver/const.ini", text);
  ASSERT_EQ(0, chmod((strTop + "/inst/driver/const.ini").c_str(), 0644));
  // His model folder, with "driver" a link of his to root's folder.
  dir(strTop + "/model", 0755, 65534);
  ASSERT_EQ(0, symlink((strTop + "/inst/driver").c_str(), (strTop + "/model/driver").c_str()));
  ASSERT_EQ(0, lchown((strTop + "/model/driver").c_str(), 65534, 65534));
  // Root's link to a root-owned file that lies in his folder.
  WriteFile(strTop + "/inst/driver/his/const.ini", text);
  ASSERT_EQ(0, chmod((strTop + "/inst/driver/his/const.ini").c_str(), 0644));
  dir(strTop + "/inst2", 0755, 0);
  ASSERT_EQ(0, symlink((strTop + "/inst/driver/his/const.ini").c_str(), (strTop + "/inst2/const.ini").c_str()));
  struct {
    const char* szPath;
    bool blHonoured;
  } acase[] = {{"/inst/driver/const.ini", true}, {"/model/driver/const.ini", false}, {"/inst2/const.ini", false}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szPath);
    memset(m_p->m_aszKey, 0, sizeof(m_p->m_aszKey));
    EXPECT_EQ(m_p->LoadFile((strTop + c.szPath).c_str(), m_p->m_szFileData),
              c.blHonoured ? OS_STS_SUCCESS : OS_STS_ACCESSDENIED);
    EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), c.blHonoured ? "9" : "");
  }
  EXPECT_TRUE(m_logcapture.Has("configuration file ignored, a folder on the way belongs to another user <" + strTop +
                               "/model>...<" + strTop + "/model/driver/const.ini>"));
  ASSERT_EQ(0, chmod(strTop.c_str(), 0700));
}

TEST_F(IniTest, MissingEmptyAndOversizedFiles) {
  EXPECT_EQ(m_p->LoadFile((m_tmp / "nothere.ini").c_str(), m_p->m_szFileData), OS_STS_FILENOTFOUND);
  EXPECT_EQ(m_p->LoadFile(nullptr, m_p->m_szFileData), OS_STS_FILENOTFOUND);
  // A folder is not a regular file: ignored.
  EXPECT_EQ(m_p->LoadFile(m_tmp.path().c_str(), m_p->m_szFileData), OS_STS_ACCESSDENIED);

  EXPECT_EQ(Load(""), OS_STS_FAIL);
  EXPECT_TRUE(m_logcapture.Has(" os_coscfg "));  // the class's source name
  EXPECT_TRUE(m_logcapture.Has("fread failed...<" + m_path + ">"));

  // A file larger than the buffer: whole lines within it count, the line cut
  // at the end of the buffer does not.
  std::string text = "[dsIdentity]\nForceNetRetry=6\n";
  text += std::string(65536 - text.size() - 40, ';') + "\n";
  text += "ForceNetCloseDelay=123456789012345678901234567890\n";  // crosses byte 65536
  ASSERT_EQ(Load(text), OS_STS_SUCCESS);
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), "6");
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETCLOSEDELAY), "");
  EXPECT_TRUE(m_logcapture.Has("file too large"));

  // Exactly the buffer's size is read whole, its last line without a line feed.
  std::string exact = "[dsIdentity]\n" + std::string(65536 - 13 - 22, ';') + "\nForceNetCloseDelay=77";
  ASSERT_EQ(exact.size(), 65536u);
  ASSERT_EQ(Load(exact), OS_STS_SUCCESS);
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETCLOSEDELAY), "77");

  // One long line with no line break at all sets nothing.
  ASSERT_EQ(Load("[dsIdentity]\nForceNetRetry=" + std::string(70000, '1')), OS_STS_SUCCESS);
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), "");
}

TEST_F(IniTest, BinaryGarbageIsHarmless) {
  static const char raw[] = "[dsIdentity]\nForceNetRetry=4\0ForceMaxMsg=3\n[\n]\n=\n\xff\xfe=\x01\n[dsIdentity";
  ASSERT_EQ(Load(std::string(raw, sizeof(raw) - 1)), OS_STS_SUCCESS);
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), "4");
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_MAXMSG), "3");  // a NUL ends a line like a line feed
}

}  // namespace
