// Tests of the environment helpers and of the services-arguments block:
// making it, publishing it for this thread and for child processes, picking
// it up again and removing it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_costhread.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Builds the name of the variable that carries the block for the calling thread: prefix, process
// id and thread id in lower-case hex. Process 26 with thread 27 gives
// QVM_OSSERVICESARGUMENTS_1a_1b. The thread id is read at the call, so call it on the thread whose
// variable is meant.
std::string ThreadVar(bool unicode) {
  // The longest name has a 31-character prefix, two ids of at most 16 hex digits and one
  // underscore, 64 characters plus the terminator, so it is never cut.
  char buf[96];
  snprintf(buf, sizeof(buf), unicode ? "QVM_OSSERVICESARGUMENTSUNICODE_%llx_%llx" : "QVM_OSSERVICESARGUMENTS_%llx_%llx",
           (unsigned long long)getpid(), (unsigned long long)syscall(SYS_gettid));
  return buf;
}

// Reports an absent variable as "<unset>", so one string comparison can tell a removed variable
// from an empty one.
std::string Env(const char* name) {
  const char* v = getenv(name);
  return v ? v : "<unset>";
}

// Runs the helper with the given environment changes and returns its output.
std::string RunHelper(const char* mode, const char* unsetName = nullptr) {
  std::string prog = std::string(testsupport::TestBinDir()) + "/os_coscfg_env_helper";
  // Only the program path is quoted. The mode stays outside the quotes so it can bring arguments
  // of its own, which the caller must quote. Mode "service" with unsetName "TERM" runs env -u TERM
  // '<bin>/os_coscfg_env_helper' service.
  std::string cmd = (unsetName ? std::string("env -u ") + unsetName + " " : std::string()) + "'" + prog + "' " + mode;
  std::string out;
  EXPECT_EQ(RunCommand(cmd, &out), 0) << cmd;
  return out;
}

// The block, the name it was found under and the two buffers reset in TearDown are shared by the
// whole process, and so is the environment. Each test therefore clears them before and after, or a
// block published by one test would be picked up by the next.
class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bits add up: 1 empties the block in memory, 2 removes this thread's variables, 4 joined
    // to 2 the process-wide ones, and 8 the carrying variables of every process and thread.
    COsCfg::OsCfgServicesArgumentsClear(1 | 2 | 4 | 8);
    // The log comes after: its banner would bring in a memory manager.
    m_plogcapture.emplace();
  }
  void TearDown() override {
    COsCfg::OsCfgServicesArgumentsClear(1 | 2 | 4 | 8);
    // The clear call is not relied on for these two buffers. A root or caller name left in them
    // would show up in the blocks that later tests build.
    s_szWriteableRootPath[0] = 0;
    s_szUniqueName[0] = 0;
  }

  TempDir m_tmp;
  // Optional, because capturing must begin inside SetUp after the clear and not when the fixture
  // is constructed.
  std::optional<OsLogCapture> m_plogcapture;
};

TEST_F(EnvTest, GetEnvWithDefaultsAndLimits) {
  ScopedEnv a("QVM_TEST_A", nullptr), b("QVM_TEST_B", ""), c("QVM_TEST_C", "abcde"), d("QVM_TEST_D", "abcd");
  // Five bytes hold four characters and the terminator, so "abcd" fits exactly and "abcde" is one
  // too long.
  char buf[5];
  struct {
    const char* name;
    const char* def;
    size_t size;
    EOSSTS sts;
    // Null means that the buffer's content is not checked, as for the calls refused with
    // OS_STS_BADARG.
    const char* value;
  } cases[] = {
      {"QVM_TEST_A", ".", 5, OS_STS_SUCCESS, "."},
      {"QVM_TEST_B", ".", 5, OS_STS_SUCCESS, "."},     // empty counts as absent
      {"QVM_TEST_A", nullptr, 5, OS_STS_SUCCESS, ""},
      {"QVM_TEST_C", ".", 5, OS_STS_NOMEMORY, ""},     // 5 characters need 6 bytes
      {"QVM_TEST_D", ".", 5, OS_STS_SUCCESS, "abcd"},
      {"QVM_TEST_A", "12345", 5, OS_STS_NOMEMORY, ""},  // the default does not fit either
      {"QVM_TEST_D", ".", 1, OS_STS_BADARG, nullptr},
      {"", ".", 5, OS_STS_BADARG, nullptr},
  };
  for (const auto& t : cases) {
    // The filler proves that an expected empty string was written by the call and was not simply
    // there before.
    strcpy(buf, "zz");
    EXPECT_EQ(COsCfg::GetEnv(t.name, t.def, t.size, buf), t.sts) << t.name;
    if (t.value) {
      EXPECT_STREQ(buf, t.value) << t.name;
    }
  }
  EXPECT_EQ(COsCfg::GetEnv(nullptr, ".", 5, buf), OS_STS_BADARG);
  // A null buffer cannot be a table row, since the loop passes buf each time.
  EXPECT_EQ(COsCfg::GetEnv("QVM_TEST_D", ".", 5, nullptr), OS_STS_BADARG);
  // A value that does not fit is logged by numbers only, while a default that does not fit is
  // quoted in the text.
  EXPECT_TRUE(m_plogcapture->Has("GetEnv error...<QVM_TEST_C> 5 5"));
  EXPECT_TRUE(m_plogcapture->Has("GetEnv error...<QVM_TEST_A> <12345> 5"));
  EXPECT_TRUE(m_plogcapture->Has("a_szEnvName is null"));
  EXPECT_TRUE(m_plogcapture->Has("a_szEnvName is empty"));
  EXPECT_TRUE(m_plogcapture->Has("a_szValue is null...<QVM_TEST_D>"));
  EXPECT_TRUE(m_plogcapture->Has("a_sizetBytes <= 1...<QVM_TEST_D> 1"));
}

TEST_F(EnvTest, TypedReaders) {
  ScopedEnv n("QVM_TEST_N", "42abc"), t("QVM_TEST_T", "TRUE"), f("QVM_TEST_F", "False"), z("QVM_TEST_Z", "0"),
      y("QVM_TEST_Y", "yes"), u("QVM_TEST_U", nullptr), e("QVM_TEST_E", "");
  // Digits at the start are enough: reading stops at the "a" and 42 is returned instead of the
  // default.
  EXPECT_EQ(COsCfg::GetEnvLong("QVM_TEST_N", 7), 42);
  EXPECT_EQ(COsCfg::GetEnvLong("QVM_TEST_U", 7), 7);
  // A null name gives 0 and not the default 7; only an unset variable gives the default.
  EXPECT_EQ(COsCfg::GetEnvLong(nullptr, 7), 0);
  EXPECT_TRUE(COsCfg::GetEnvBool("QVM_TEST_T", false));
  EXPECT_FALSE(COsCfg::GetEnvBool("QVM_TEST_F", true));
  EXPECT_FALSE(COsCfg::GetEnvBool("QVM_TEST_Z", true));
  EXPECT_TRUE(COsCfg::GetEnvBool("QVM_TEST_U", true));
  // An unrecognized word yields the default. Both defaults are tried, as one alone could not tell
  // this from a fixed answer.
  EXPECT_TRUE(COsCfg::GetEnvBool("QVM_TEST_Y", true));
  EXPECT_FALSE(COsCfg::GetEnvBool("QVM_TEST_Y", false));
  EXPECT_FALSE(COsCfg::GetEnvBool(nullptr, true));
  EXPECT_TRUE(m_plogcapture->Has("unrecognized value...<yes>, returning default...1"));

  // Existence is judged differently from GetEnv: a variable set to the empty string exists here,
  // though GetEnv would replace it by the default.
  EXPECT_EQ(COsCfg::ExistEnv("QVM_TEST_E"), OS_STS_SUCCESS);
  EXPECT_EQ(COsCfg::ExistEnv("QVM_TEST_U"), OS_STS_FAIL);
  EXPECT_EQ(COsCfg::ExistEnv(nullptr), OS_STS_FAIL);
}

TEST_F(EnvTest, SetEnv) {
  ScopedEnv keep("QVM_TEST_S", nullptr);
  EXPECT_EQ(COsCfg::SetEnv("QVM_TEST_S", "1"), OS_STS_SUCCESS);
  // Both setters write the same variable, so the second value must replace the first.
  EXPECT_EQ(COsCfg::SetEnvUtf8ToUnicode("QVM_TEST_S", "2"), OS_STS_SUCCESS);
  EXPECT_EQ(Env("QVM_TEST_S"), "2");
  // A null value removes the variable instead of setting it to an empty string.
  EXPECT_EQ(COsCfg::SetEnv("QVM_TEST_S", nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(Env("QVM_TEST_S"), "<unset>");
  EXPECT_EQ(COsCfg::SetEnv("", "x"), OS_STS_BADARG);
  EXPECT_EQ(COsCfg::SetEnv(nullptr, "x"), OS_STS_BADARG);
  // setenv refuses a name that contains "=". That failure comes back as OS_STS_NOMEMORY, unlike
  // the null and empty names, which are refused as bad arguments.
  EXPECT_EQ(COsCfg::SetEnv("BAD=NAME", "x"), OS_STS_NOMEMORY);
  EXPECT_TRUE(m_plogcapture->Has("SetEnv error...<BAD=NAME> <x>"));
}

TEST_F(EnvTest, EnvironmentSnapshot) {
  // The value holds "=" itself, so the snapshot has to split each entry at the first one only:
  // name QVM_TEST_SNAP, value a=b=c.
  ScopedEnv a("QVM_TEST_SNAP", "a=b=c"), e("QVM_TEST_SNAPEMPTY", "");
  EXPECT_EQ(COsCfg::GetEnvList(), nullptr);  // no memory manager: no snapshot
  COsMem* mem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
  const OsCfgEnvList* list = COsCfg::GetEnvList();
  ASSERT_NE(list, nullptr);
  int count = 0, found = 0;
  // The list ends at the entry whose name is null. An empty variable still has a value pointer, to
  // an empty string.
  for (const OsCfgEnvList* p = list; p->szName; p++, count++) {
    ASSERT_NE(p->szValue, nullptr);
    if (!strcmp(p->szName, "QVM_TEST_SNAP")) found += !strcmp(p->szValue, "a=b=c");
    if (!strcmp(p->szName, "QVM_TEST_SNAPEMPTY")) found += !strcmp(p->szValue, "");
  }
  EXPECT_EQ(found, 2);
  int envc = 0;
  for (char** p = environ; *p; p++) envc++;
  // Equal counts show that no entry was dropped or added. Nothing may change the environment
  // between taking the snapshot and this count.
  EXPECT_EQ(count, envc);
  // Both blocks are read-only mappings.
  std::string maps = ReadFile("/proc/self/maps");
  // The array of entries is one block and the text it points into is the other; the first name
  // serves as an address in the text block.
  for (const void* block : {(const void*)list, (const void*)list[0].szName}) {
    char start[32];
    // Rounds the address down to its page, as mappings start on page borders: with 4096-byte pages
    // 0x7f12a010 becomes 7f12a000. The trailing "-" makes the search match the start of a range
    // and not its end.
    snprintf(start, sizeof(start), "%lx-", (unsigned long)(uintptr_t)block & ~(uintptr_t)(sysconf(_SC_PAGESIZE) - 1));
    size_t at = maps.find(start);
    ASSERT_NE(at, std::string::npos) << start;
    // The permissions follow the first space of the line; "r-" means readable and not writable.
    size_t perm = maps.find(' ', at) + 1;
    EXPECT_EQ(maps.substr(perm, 2), "r-") << maps.substr(at, 80);
  }
  ASSERT_NE(COsCfg::GetEnvList(), nullptr);  // replaces the first one
  // The snapshot is released while the memory manager still exists, so this call has to stay
  // before the delete.
  OsCfgEnvListFree();
  delete mem;
}

TEST_F(EnvTest, ServiceIsDecidedByTheTerminal) {
  // The same helper mode runs twice and only TERM differs: removed, the process counts as a
  // service, and set, as interactive.
  EXPECT_EQ(RunHelper("service", "TERM"), "11");
  ScopedEnv term("TERM", "xterm");
  EXPECT_EQ(RunHelper("service"), "00");
}

// A service takes the user of the interface open, else the last user the
// service wrote down; an interactive process its own login.
TEST_F(EnvTest, UserNameOfServicesAndOfInteractiveProcesses) {
  // The first line is the one that counts: alice is expected below, not bob.
  WriteFile(m_tmp / "lastuser.txt", "alice\nbob\n");
  std::string folder = m_tmp.path();
  EXPECT_EQ(RunHelper(("setuser '" + folder + "'").c_str(), "TERM"), "alice");
  // A name passed after the folder takes precedence over the one in the file.
  EXPECT_EQ(RunHelper(("setuser '" + folder + "' carol").c_str(), "TERM"), "carol");
  // With no such folder there is no file to read, and the name is empty rather than an error.
  EXPECT_EQ(RunHelper(("setuser '" + folder + "/none'").c_str(), "TERM"), "");
  ScopedEnv term("TERM", "xterm");
  // The expected login is asked from this process, so the test holds for whichever user runs it.
  EXPECT_EQ(RunHelper(("setuser '" + folder + "'").c_str()), COsCfg::GetUsername());
}

TEST_F(EnvTest, BlockWithoutConfigurationUsesTheCallersValues) {
  strcpy(s_szUniqueName, "caller");
  strcpy(s_szWriteableRootPath, "/w/root");
  // Without a log the level is the caller's number.
  COsLog* log = g_poslog;
  // The pointer must be put back right after the call, since later steps read the level through
  // g_poslog.
  g_poslog = nullptr;
  // The arguments are log path, log model, log level, a ready arguments text, root path, the
  // interface-open flag and the force-access flag. An empty model leaves the logmodel element out,
  // and a missing root outside an interface open is written as (null).
  OsServicesSetArguments("/logs/x", "", "3", nullptr, nullptr, false, true);
  g_poslog = log;
  EXPECT_STREQ(s_szOsServicesArguments,
               "<arguments>\n\t<rootpath><![CDATA[(null)]]></rootpath>\n\t<legacyrootpath><![CDATA[/w/root]]></"
               "legacyrootpath>\n\t<userrootpath><![CDATA[/w/root]]></userrootpath>\n\t<logpath><![CDATA[/logs/x]]></"
               "logpath>\n\t<loglevel>3</loglevel>\n\t<callersuniquename>caller</callersuniquename>\n\t"
               "<frominterfaceopen>false</frominterfaceopen>\n\t<forcesetaccess>true</forcesetaccess>\n\t<app><![CDATA[("
               "null oscfg)]]></app>\n</arguments>");

  // With a log the level is the log's debug word, which a level text sets.
  OsServicesSetArguments("/logs/x", "", "4", nullptr, nullptr, false, true);
  EXPECT_EQ(g_poslog->GetDebugLevel(), 4);
  EXPECT_NE(std::string(s_szOsServicesArguments).find("<loglevel>4</loglevel>"), std::string::npos);

  // The interface-open flag is now true, so the root falls back to s_szWriteableRootPath and the
  // app element is empty instead of holding the null marker.
  OsServicesSetArguments("/logs/y", "model", nullptr, nullptr, nullptr, true, false);
  std::string block = s_szOsServicesArguments;
  EXPECT_NE(block.find("<rootpath><![CDATA[/w/root]]></rootpath>"), std::string::npos) << block;
  EXPECT_NE(block.find("\t<logmodel>model</logmodel>\n"), std::string::npos);
  EXPECT_NE(block.find("<frominterfaceopen>true</frominterfaceopen>"), std::string::npos);
  EXPECT_NE(block.find("<app><![CDATA[]]></app>"), std::string::npos);

  // A root that is given wins over the stored one, in rootpath as well as in userrootpath. A null
  // log path becomes an empty element.
  OsServicesSetArguments(nullptr, nullptr, nullptr, nullptr, "/given", false, false);
  block = s_szOsServicesArguments;
  EXPECT_NE(block.find("<rootpath><![CDATA[/given]]></rootpath>"), std::string::npos);
  EXPECT_NE(block.find("<userrootpath><![CDATA[/given]]></userrootpath>"), std::string::npos);
  EXPECT_NE(block.find("<logpath><![CDATA[]]></logpath>"), std::string::npos);

  // An outside judge agrees that the block is well-formed XML.
  std::string file = m_tmp / "block.xml";
  WriteFile(file, block);
  std::string out;
  // The closing echo makes the shell itself succeed, so the verdict is the number on the last
  // output line. Without xmllint the && chain stops early and that number is not 0, so the check
  // fails there too.
  int rc = RunCommand("command -v xmllint >/dev/null && xmllint --noout '" + file + "' 2>&1; echo $?", &out);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out.substr(out.size() - 2), "0\n") << out;
}

TEST_F(EnvTest, ArgumentsTextBecomesTheBlockAndSetsTheLevel) {
  const char* args =
      "<arguments><logpath>_T(\"/quoted/log\")</logpath><logmodel>NULL</logmodel><loglevel>5</loglevel></arguments>";
  OsServicesSetArguments(nullptr, nullptr, "1", args, nullptr, false, false);
  // The text is taken over letter by letter; the _T("...") wrapper and the word NULL stay in the
  // block.
  EXPECT_STREQ(s_szOsServicesArguments, args);
  // The level in the text beats the argument: "1" was passed and 5 is set.
  EXPECT_EQ(g_poslog->GetDebugLevel(), 5);
  // Without a level argument the block's level is not applied.
  OsServicesSetArguments(nullptr, nullptr, nullptr, "<arguments><loglevel>9</loglevel></arguments>", nullptr, false,
                         false);
  EXPECT_EQ(g_poslog->GetDebugLevel(), 5);
  // An empty arguments text empties the block and stops.
  OsServicesSetArguments("/x", "m", "1", "", nullptr, false, false);
  EXPECT_STREQ(s_szOsServicesArguments, "");
  // An overlong arguments text is cut to the block's size.
  std::string big = "<arguments>" + std::string(3000, 'x');
  OsServicesSetArguments(nullptr, nullptr, nullptr, big.c_str(), nullptr, false, false);
  // The text has 11 + 3000 = 3011 characters; 2047 of them and the terminator fill the block's
  // 2048 bytes.
  EXPECT_EQ(strlen(s_szOsServicesArguments), 2047u);
}

TEST_F(EnvTest, PublishAndPickUpOnThisThread) {
  OsServicesSetArguments("/logs/p", "m1", "0", nullptr, "/r", false, false);
  // A copy is needed, because the clear below empties the global buffer.
  std::string block = s_szOsServicesArguments;
  // True publishes the block and takes the lock, false releases it. The two calls must come in
  // pairs, and the variables outlive the release.
  COsCfg::ServicesArgumentsSetAndLock(true);
  COsCfg::ServicesArgumentsSetAndLock(false);
  for (const std::string& name : {ThreadVar(false), ThreadVar(true), std::string("QVM_OSSERVICESARGUMENTS"),
                                  std::string("QVM_OSSERVICESARGUMENTSUNICODE")})
    EXPECT_EQ(Env(name.c_str()), block) << name;

  // Bit 1 empties only the memory, so the pick-up that follows has to find the block in the
  // environment.
  COsCfg::OsCfgServicesArgumentsClear(1);
  EXPECT_STREQ(s_szOsServicesArguments, "");
  EXPECT_EQ(COsCfg::OsCfgServicesArgumentsGet(nullptr, 0, false), OS_STS_SUCCESS);
  EXPECT_EQ(s_szOsServicesArguments, block);
  // All four variables hold the same text, so the recorded name is what shows the order of search:
  // this thread's Unicode variable comes first.
  EXPECT_EQ(s_szOsServicesArgumentsName, ThreadVar(true));

  // Another thread of the process finds the block for child processes.
  std::string other;
  // A new thread has another thread id, so no variable bears its name and the search moves on to
  // the process-wide ones. The join comes before the comparison, so other is complete when it is
  // read.
  std::thread([&] {
    char buf[2048];
    COsCfg::OsCfgServicesArgumentsGet(buf, sizeof(buf), false);
    other = std::string(s_szOsServicesArgumentsName) + "|" + buf;
  }).join();
  EXPECT_EQ(other, "QVM_OSSERVICESARGUMENTSUNICODE|" + block);

  // A small caller buffer receives what fits.
  char small[16];
  COsCfg::OsCfgServicesArgumentsGet(small, sizeof(small), false);
  // Sixteen bytes take 15 characters and the terminator; the text is cut instead of being
  // withheld.
  EXPECT_EQ(std::string(small), block.substr(0, 15));
}

TEST_F(EnvTest, ChildProcessPicksUpThePublishedBlock) {
  OsServicesSetArguments("/logs/child", "m2", "0", nullptr, "/root", false, false);
  std::string block = s_szOsServicesArguments;
  COsCfg::ServicesArgumentsSetAndLock(true);
  COsCfg::ServicesArgumentsSetAndLock(false);
  // The child has its own process id, so this thread's variables do not match it and it uses the
  // process-wide one. The helper prints the variable's name, a newline and the block.
  EXPECT_EQ(RunHelper("pickup"), "QVM_OSSERVICESARGUMENTSUNICODE\n" + block);

  // After the removal done at services stop a child finds nothing.
  COsCfg::OsCfgServicesArgumentsClear(8);
  // With nothing to find, the name left behind is the plain variable's and the block after it is
  // empty.
  EXPECT_EQ(RunHelper("pickup"), "QVM_OSSERVICESARGUMENTS\n");
}

// A child started by the thread class receives the block: spawning
// publishes it under the services-arguments lock.
TEST_F(EnvTest, SpawnedChildReceivesTheBlock) {
  COsMem* mem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
  // The result comes back through a pointer because ASSERT_EQ leaves the lambda with a plain
  // return, which needs a void function.
  auto run = [](std::string* out) {
    std::string prog = std::string(testsupport::TestBinDir()) + "/os_coscfg_env_helper";
    COsThread thread;
    ASSERT_EQ(thread.Spawn(OS_SPAWNFLAGS_STDIO, prog.c_str(), prog.c_str(), "pickup", nullptr), OS_STS_SUCCESS);
    // The output is small enough to wait in the pipe until the child ended.
    EXPECT_EQ(thread.SpawnWait(5000), OS_STS_SUCCESS);
    char buf[4096];
    size_t got = 0;
    out->clear();
    while (thread.SpawnRead(buf, sizeof(buf), &got, 200) == OS_STS_SUCCESS && got) out->append(buf, got);
  };
  OsServicesSetArguments("/logs/spawned", "m3", "0", nullptr, "/root", false, false);
  std::string block = s_szOsServicesArguments;
  std::string out;
  run(&out);
  EXPECT_EQ(out, "QVM_OSSERVICESARGUMENTSUNICODE\n" + block);

  // Gone from the environment after the removal of services stop.
  COsCfg::OsCfgServicesArgumentsClear(1 | 8);
  EXPECT_EQ(Env("QVM_OSSERVICESARGUMENTS"), "<unset>");
  run(&out);
  EXPECT_EQ(out, "QVM_OSSERVICESARGUMENTS\n");  // an empty block is published, and taken as none
  OsCfgEnvListFree();
  delete mem;
}

TEST_F(EnvTest, PickUpRefusesDisabledAndIncompleteBlocks) {
  {
    // The closing tag is missing, so the text is not accepted as a block, yet the name of the
    // variable looked at is still recorded.
    ScopedEnv plain("QVM_OSSERVICESARGUMENTS", "<arguments><logpath>/x</logpath>");
    COsCfg::OsCfgServicesArgumentsGet(nullptr, 0, false);
    EXPECT_STREQ(s_szOsServicesArguments, "");
    EXPECT_STREQ(s_szOsServicesArgumentsName, "QVM_OSSERVICESARGUMENTS");
  }
  ScopedEnv plain("QVM_OSSERVICESARGUMENTS", "<arguments></arguments>");
  ScopedEnv uni("QVM_OSSERVICESARGUMENTSUNICODE", "<arguments></arguments>");
  ScopedEnv mine(ThreadVar(false).c_str(), "<arguments></arguments>");
  // These blocks are complete, so only this variable can be the reason for refusing them. The
  // pick-up also removes the variables, this one included, so a later call starts without them.
  ScopedEnv off("QVM_OSSERVICESARGUMENTSDISABLED", "1");
  COsCfg::OsCfgServicesArgumentsGet(nullptr, 0, false);
  EXPECT_STREQ(s_szOsServicesArguments, "");
  for (const std::string& name : {std::string("QVM_OSSERVICESARGUMENTSDISABLED"), std::string("QVM_OSSERVICESARGUMENTS"),
                                  std::string("QVM_OSSERVICESARGUMENTSUNICODE"), ThreadVar(false)})
    EXPECT_EQ(Env(name.c_str()), "<unset>") << name;

  // The discard flag does the same.
  setenv("QVM_OSSERVICESARGUMENTS", "<arguments></arguments>", 1);
  // The third argument asks for the discard, with no disabling variable set.
  COsCfg::OsCfgServicesArgumentsGet(nullptr, 0, true);
  EXPECT_STREQ(s_szOsServicesArguments, "");
  EXPECT_EQ(Env("QVM_OSSERVICESARGUMENTS"), "<unset>");
}

TEST_F(EnvTest, ClearRemovesWhatTheMaskSays) {
  // The first name carries the ids of some other process and the second is in lower case. The two
  // to be kept test the border: one lacks just the final S, the other shares only the QVM_
  // beginning.
  ScopedEnv a("QVM_OSSERVICESARGUMENTS_1a2b_3c4d", "x"), b("qvm_osservicesargumentsdisabled", "1"),
      c("QVM_OSSERVICESARGUMENTS", "y"), d("QVM_OSSERVICESARGUMENTSUNICODE", "y"), e(ThreadVar(true).c_str(), "z"),
      keep("QVM_OSSERVICESARGUMENT", "k"), keep2("QVM_DEBUG_TEST_KEEP", "k");
  // Bit 2 alone: only this thread's variables (this is not a top-most invocation).
  s_blTopMostInvocation = false;
  COsCfg::OsCfgServicesArgumentsClear(2);
  EXPECT_EQ(Env(ThreadVar(true).c_str()), "<unset>");
  EXPECT_EQ(Env("QVM_OSSERVICESARGUMENTS"), "y");
  COsCfg::OsCfgServicesArgumentsClear(2 | 4);
  EXPECT_EQ(Env("QVM_OSSERVICESARGUMENTS"), "<unset>");
  EXPECT_EQ(Env("QVM_OSSERVICESARGUMENTSUNICODE"), "<unset>");
  // Bit 8 removes every carrying variable, of any process, in any case.
  COsCfg::OsCfgServicesArgumentsClear(8);
  EXPECT_EQ(Env("QVM_OSSERVICESARGUMENTS_1a2b_3c4d"), "<unset>");
  EXPECT_EQ(Env("qvm_osservicesargumentsdisabled"), "<unset>");
  EXPECT_EQ(Env("QVM_OSSERVICESARGUMENT"), "k");
  EXPECT_EQ(Env("QVM_DEBUG_TEST_KEEP"), "k");

  // With a memory manager the removal works through a snapshot.
  setenv("QVM_OSSERVICESARGUMENTS_99_99", "x", 1);
  // Until here the test had no memory manager and GetEnvList gives no list without one, so this
  // second removal runs by a different path.
  COsMem* mem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
  COsCfg::OsCfgServicesArgumentsClear(8);
  EXPECT_EQ(Env("QVM_OSSERVICESARGUMENTS_99_99"), "<unset>");
  OsCfgEnvListFree();
  delete mem;
}

TEST_F(EnvTest, PublishingHoldsTheLockUntilReleased) {
  // This thread now holds the lock, so the other one has to stop inside its own publishing call
  // before it can set done.
  COsCfg::ServicesArgumentsSetAndLock(true);
  std::atomic<bool> done{false};
  std::thread other([&] {
    COsCfg::ServicesArgumentsSetAndLock(true);
    done = true;
    COsCfg::ServicesArgumentsSetAndLock(false);
  });
  // The pause gives the other thread time to reach the lock. A slow start cannot make the check
  // fail, since done is false then too.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  // The release must come before the join, or both threads would wait for each other.
  COsCfg::ServicesArgumentsSetAndLock(false);
  other.join();
  EXPECT_TRUE(done.load());
  unsetenv(ThreadVar(false).c_str());
}

}  // namespace
