// Tests of the .ini profile cache: reading, editing and write-back, the
// blank-line layout, eviction, files beyond the old 8 KB window, edits kept
// over a file changed on disk, malformed input, const.ini and registry.ini;
// and, run as root beside another user (uid 65534), a write-back that never
// goes through his link and a read that never follows it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "os_trustrace.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_p = COsCfgImpl::Create(OS_CFGENTITY_APPLICATION, "profiletest");
    ASSERT_NE(m_p, nullptr);
  }
  void TearDown() override {
    COsCfgImpl::Destroy(m_p);
  }
  // Every test uses new file names: the cache lives for the process.
  std::string File(const std::string& a_name) { return m_tmp / a_name; }
  std::string Get(const std::string& f, const char* s, const char* k, EOSSTS expect = OS_STS_SUCCESS) {
    char sz[256] = "x";
    EXPECT_EQ(expect, m_p->ProfileGet(f.c_str(), s, k, sz, sizeof(sz), true)) << s << "/" << k;
    return sz;
  }
  // Moves the file's time so the cache sees the change even within a second.
  static void Touch(const std::string& f, int a_iSeconds) {
    struct stat st;
    ASSERT_EQ(0, stat(f.c_str(), &st));
    struct timespec ts[2] = {st.st_atim, st.st_mtim};
    ts[1].tv_sec += a_iSeconds;
    ASSERT_EQ(0, utimensat(AT_FDCWD, f.c_str(), ts, 0));
  }

  TempDir m_tmp;
  OsLogCapture m_logcapture;
  COsCfgImpl* m_p = nullptr;
};

TEST_F(ProfileTest, ReadsKeysByTheLineRules) {
  std::string f = File("read.ini");
  WriteFile(f, "\xEF\xBB\xBF; comment\r\n[Main]\r\n\r\nKey=value = more\r\n key = spaced\r\n;Hidden=no\r\n"
               "text line\r\nEmpty=\r\n[Other]\r\nKey=other\r\n");
  EXPECT_EQ(Get(f, "main", "KEY"), "value = more");
  EXPECT_EQ(Get(f, "Main", "key ", OS_STS_FAIL), "");  // " key " is not "key "
  EXPECT_EQ(Get(f, "Main", " key "), " spaced");
  EXPECT_EQ(Get(f, "Main", "Empty"), "");
  EXPECT_EQ(Get(f, "Other", "Key"), "other");
  EXPECT_EQ(Get(f, "Main", "@0"), "value = more");
  EXPECT_EQ(Get(f, "Main", "@2"), "no");  // comments count as lines
  Get(f, "Main", "@3", OS_STS_FAIL);       // the text line has no '='
  Get(f, "Main", "@5", OS_STS_FAIL);       // the next section stops the walk
  Get(f, "Main", "", OS_STS_FAIL);
  Get(f, "Missing", "Key", OS_STS_FAIL);
  Get(File("nofile.ini"), "Main", "Key", OS_STS_FAIL);
}

TEST_F(ProfileTest, EditsAreWrittenBackWithTheBlankLineLayout) {
  std::string f = File("edit.ini");
  WriteFile(f, "\xEF\xBB\xBF[A]\r\nOne=1\r\n; about B\r\n[B]\r\nTwo=2\r\n[C]\r\nThree=3\r\n");
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(f.c_str(), "a", "New", "n"));   // after One, before the comment
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(f.c_str(), "B", "TWO", "22"));  // replaced, spelling kept
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(f.c_str(), "C", "Last", "x"));  // end of the last section
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(f.c_str(), "D", "K", "v"));     // new section
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileDelete(f.c_str(), "C", "three"));
  EXPECT_EQ(Get(f, "B", "Two"), "22");
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileFlush(f.c_str()));
  EXPECT_EQ(ReadFile(f), "[A]\nOne=1\nNew=n\n\n; about B\n[B]\nTwo=22\n\n[C]\nLast=x\n\n[D]\nK=v\n");
  EXPECT_EQ(Get(f, "D", "K"), "v");
}

TEST_F(ProfileTest, FlushCreatesAMissingFileAndCleanSlotsWriteNothing) {
  std::string f = File("sub.ini");
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(f.c_str(), "S", "K", "v"));
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileFlush(f.c_str()));
  EXPECT_EQ(ReadFile(f), "[S]\nK=v\n");

  std::string g = File("clean.ini");
  WriteFile(g, "[S]\r\nK=v\r\n");
  Get(g, "S", "K");
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileDelete(g.c_str(), "S", "Absent"));
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileDelete(g.c_str(), "NoSection", "K"));
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileFlush(g.c_str()));
  EXPECT_EQ(ReadFile(g), "[S]\r\nK=v\r\n");  // untouched: nothing was dirty
  EXPECT_EQ(OS_STS_FAIL, m_p->ProfileFlush(File("never-cached.ini").c_str()));
}

TEST_F(ProfileTest, BadEditsAreRefused) {
  std::string f = File("bad.ini");
  WriteFile(f, "[S]\nK=v\n");
  EXPECT_EQ(OS_STS_FAIL, m_p->ProfileSet(f.c_str(), "S", "", "v"));
  EXPECT_EQ(OS_STS_FAIL, m_p->ProfileSet(f.c_str(), "S", "K", "two\nlines"));
  EXPECT_EQ(OS_STS_FAIL, m_p->ProfileSet(f.c_str(), "S", "A=B", "v"));
  EXPECT_EQ(OS_STS_FAIL, m_p->ProfileDelete(f.c_str(), "S", ""));
  EXPECT_EQ(OS_STS_FAIL, m_p->ProfileSet(nullptr, "S", "K", "v"));
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileFlush(f.c_str()));
  EXPECT_EQ(ReadFile(f), "[S]\nK=v\n");
}

// A file far beyond 8192 bytes is read whole and written back whole.
TEST_F(ProfileTest, LargeFileKeepsItsTail) {
  std::string f = File("large.ini");
  std::string text = "[Head]\nA=1\n[Body]\n";
  for (int i = 0; i < 2000; i++) text += "Key" + std::to_string(i) + "=value" + std::to_string(i) + "\n";
  text += "[Tail]\nLast=end\n";
  ASSERT_GT(text.size(), 30000u);
  WriteFile(f, text);
  EXPECT_EQ(Get(f, "Tail", "Last"), "end");
  EXPECT_EQ(Get(f, "Body", "Key1999"), "value1999");
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(f.c_str(), "Head", "A", "2"));
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileFlush(f.c_str()));
  std::string out = ReadFile(f);
  EXPECT_NE(out.find("Key1999=value1999\n\n[Tail]\nLast=end\n"), std::string::npos);
  EXPECT_EQ(out.rfind("[Head]\nA=2\n\n[Body]\nKey0=value0\n", 0), 0u);
}

// Another writer changes the file while edits are pending: both survive.
TEST_F(ProfileTest, EditsSurviveAChangeOnDisk) {
  std::string f = File("conflict.ini");
  WriteFile(f, "[S]\nA=1\n");
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(f.c_str(), "S", "Mine", "m"));
  WriteFile(f, "[S]\nA=1\nTheirs=t\n");
  Touch(f, 5);
  EXPECT_EQ(Get(f, "S", "Theirs"), "t");  // reloaded
  EXPECT_EQ(Get(f, "S", "Mine"), "m");    // and the edit applied again
  EXPECT_NE(m_logcapture.Text().find("we're reloading over a dirty profile..."), std::string::npos);
  WriteFile(f, "[S]\nA=1\nTheirs=t\nLater=l\n");
  Touch(f, 10);
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileFlush(f.c_str()));
  EXPECT_EQ(ReadFile(f), "[S]\nA=1\nTheirs=t\nLater=l\nMine=m\n");
}

TEST_F(ProfileTest, NinthFileEvictsAndWritesTheOthers) {
  std::string files[9];
  for (int i = 0; i < 9; i++) {
    files[i] = File("evict" + std::to_string(i) + ".ini");
    ASSERT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(files[i].c_str(), "S", "K", std::to_string(i).c_str()));
  }
  // Whatever else the process cached, the eviction wrote the first edits.
  int written = 0;
  for (int i = 0; i < 8; i++) written += ReadFile(files[i]) == "[S]\nK=" + std::to_string(i) + "\n";
  EXPECT_GE(written, 1);
  // Evicted files were written then (their flush now finds no slot); the
  // others are written now.
  for (int i = 0; i < 9; i++) m_p->ProfileFlush(files[i].c_str());
  for (int i = 0; i < 9; i++) EXPECT_EQ(ReadFile(files[i]), "[S]\nK=" + std::to_string(i) + "\n") << i;
}

// Malformed text never crashes a read or an edit.
TEST_F(ProfileTest, MalformedFilesAreHandled) {
  static const std::string cases[] = {
      std::string("\0\0\0[S]\0K=v", 10), "[", "]", "[]\n=\n=x\n", "[S\nK=v\n", "\xEF\xBB", "[S]]\n@0=1\n",
      std::string(20000, '['), std::string(20000, '='), "[S]\n" + std::string(100000, 'x') + "=y\n",
  };
  int i = 0;
  for (const std::string& text : cases) {
    std::string f = File("bad" + std::to_string(i++) + ".ini");
    WriteFile(f, text);
    char sz[16];
    m_p->ProfileGet(f.c_str(), "S", "K", sz, sizeof(sz), true);
    m_p->ProfileGet(f.c_str(), "S", "@0", sz, sizeof(sz), true);
    m_p->ProfileGet(f.c_str(), "", "", sz, sizeof(sz), true);
    EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(f.c_str(), "S", "K", "v")) << i;
    EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileFlush(f.c_str())) << i;
    EXPECT_EQ(Get(f, "S", "K"), "v") << i;
  }
  // A value longer than the caller's buffer is cut, not overrun.
  std::string f = File("long.ini");
  WriteFile(f, "[S]\nK=" + std::string(500, 'v') + "\n");
  char sz[8];
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileGet(f.c_str(), "S", "K", sz, sizeof(sz), true));
  EXPECT_STREQ(sz, "vvvvvvv");
}

TEST_F(ProfileTest, ConstIniPairAndRegistry) {
  std::string local = File("const.ini"), shared = File("const-shared.ini");
  WriteFile(shared, "[Main]\nKey=shared\n");
  ASSERT_EQ(OS_STS_SUCCESS, m_p->Set(1, OS_CFGTAG_CONST_INI, local.c_str()));
  ASSERT_EQ(OS_STS_SUCCESS, m_p->Set(1, OS_CFGTAG_CONST_INI_SHARED, shared.c_str()));
  char sz[64];
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ConstIniGet("Main", "Key", sz, sizeof(sz)));
  EXPECT_STREQ(sz, "shared");
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ConstIniFlush());  // no local file: nothing written
  EXPECT_FALSE(testsupport::PathExists(local.c_str()));
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ConstIniSet("Main", "Key", "local"));  // copies the shared file first
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ConstIniGet("Main", "Key", sz, sizeof(sz)));
  EXPECT_STREQ(sz, "local");
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ConstIniFlush());
  EXPECT_EQ(ReadFile(local), "[Main]\nKey=local\n");
  EXPECT_EQ(ReadFile(shared), "[Main]\nKey=shared\n");
}

// The folder keys as the store sets them (no trailing '/') and with one.
TEST_F(ProfileTest, RegistryFileOfTheModelFolder) {
  struct Case {
    std::string system, model;
  } cases[] = {{m_tmp.path() + "/sys", "Model"}, {m_tmp.path() + "/sys2/", "Model/"}};
  for (const Case& c : cases) {
    ASSERT_EQ(OS_STS_SUCCESS, m_p->Set(1, OS_CFGTAG_SYSTEMDIRECTORY, c.system.c_str()));
    ASSERT_EQ(OS_STS_SUCCESS, m_p->Set(1, OS_CFGTAG_MODELDIRECTORY, c.model.c_str()));
    char sz[64];
    EXPECT_EQ(OS_STS_FAIL, m_p->GetRegistry(OS_CFGREGISTRY_MACHINE, "a b.c", sz, sizeof(sz))) << c.system;  // no file
    std::string folder = c.system + "/" + c.model;
    ASSERT_TRUE(testsupport::MakeDirs(folder));
    WriteFile(folder + "/registry.ini", "[user]\na_b_c=u\n[machine]\na_b_c=m\n");
    EXPECT_EQ(OS_STS_SUCCESS, m_p->GetRegistry(OS_CFGREGISTRY_MACHINE, "a b.c", sz, sizeof(sz))) << c.system;
    EXPECT_STREQ(sz, "m");
    EXPECT_EQ(OS_STS_SUCCESS, m_p->GetRegistry(OS_CFGREGISTRY_USER, "a b.c", sz, sizeof(sz))) << c.system;
    EXPECT_STREQ(sz, "u");
    EXPECT_EQ(OS_STS_BADARG, m_p->GetRegistry((EOSCFGREGISTRY)3, "a b.c", sz, sizeof(sz)));
    EXPECT_EQ(OS_STS_FAIL, m_p->GetRegistry(OS_CFGREGISTRY_MACHINE, "absent", sz, sizeof(sz)));
  }
}

// A link another user puts at the name in a folder others write in (sticky),
// before the flush or at the moment its folder is held and checked: the
// write-back replaces it with the file, never writing, widening or reading
// the file it names.
TEST_F(ProfileTest, ALinkAtTheNameIsReplacedNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  ASSERT_EQ(0, chmod(m_tmp.path().c_str(), 0755));
  const struct {
    const char* szWhat;
    const char* szMoment;  // "" for a link planted before the flush
  } acase[] = {{"planted before", ""}, {"planted once the folder is held", "held"}};
  int i = 0;
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szWhat);
    const std::string strShared = File("shared" + std::to_string(i)), strVictim = File("victim" + std::to_string(i));
    const std::string f = strShared + "/link.ini";
    i++;
    ASSERT_EQ(0, mkdir(strShared.c_str(), 0700));
    ASSERT_EQ(0, chmod(strShared.c_str(), 01777));
    WriteFile(strVictim, "[S]\nSecret=root's\n");
    ASSERT_EQ(0, chmod(strVictim.c_str(), 0600));
    EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(f.c_str(), "S", "K", "v"));
    auto plant = [&] { EXPECT_EQ(0, trustrace::AsOther("ln -s \"$1\" \"$2\"", {strVictim, f})); };
    trustrace::Moment moment{c.szMoment, strShared, plant};
    if (!c.szMoment[0]) plant();
    trustrace::HookScope hook(&moment);
    EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileFlush(f.c_str()));
    EXPECT_EQ(moment.iRan, c.szMoment[0] ? 1 : 0) << "the write-back held no folder";
    struct stat st;
    ASSERT_EQ(0, lstat(f.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is still there";
    EXPECT_EQ(ReadFile(f), "[S]\nK=v\n");
    EXPECT_EQ(ReadFile(strVictim), "[S]\nSecret=root's\n");
    ASSERT_EQ(0, stat(strVictim.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the linked file was widened";
  }
}

// A write-back keeps the mode of the user's file (a const.ini that group
// and others cannot write stays so, and so stays trusted) and writes
// nothing into a folder whose chain fails (another user's).
TEST_F(ProfileTest, AWriteBackKeepsTheModeAndNeedsATrustedFolder) {
  const std::string f = File("narrow.ini");
  WriteFile(f, "[S]\nK=1\n");
  ASSERT_EQ(0, chmod(f.c_str(), 0640));
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(f.c_str(), "S", "K", "2"));
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileFlush(f.c_str()));
  struct stat st;
  ASSERT_EQ(0, stat(f.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(f), "[S]\nK=2\n");
  if (geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to make";
  const std::string strHis = File("his");
  ASSERT_EQ(0, mkdir(strHis.c_str(), 0777));
  ASSERT_EQ(0, chmod(strHis.c_str(), 0777));
  ASSERT_EQ(0, chown(strHis.c_str(), trustrace::kOtherUid, trustrace::kOtherUid));
  const std::string g = strHis + "/in.ini";
  EXPECT_EQ(OS_STS_SUCCESS, m_p->ProfileSet(g.c_str(), "S", "K", "v"));
  EXPECT_EQ(OS_STS_FAIL, m_p->ProfileFlush(g.c_str()));
  EXPECT_FALSE(testsupport::PathExists(g.c_str()));
  EXPECT_NE(m_logcapture.Text().find("profile not written"), std::string::npos) << m_logcapture.Text();
}

}  // namespace
