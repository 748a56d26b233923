// Console operations of the file object: line reading with and without the
// line-editing library, pushed lines, prompts, console output, the key press
// this platform lacks, and sounds through a player program.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosfile_impl.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

// Terminfo keeps the terminal state the editor sets up in its own globals for
// the life of the library. Held loaded for the whole program, that state stays
// reachable; unloaded together with the editor, the leak checker would count
// blocks terminfo never frees as ours.
[[maybe_unused]] void* const s_pvTerminfo = dlopen("libtinfo.so.6", RTLD_NOW | RTLD_NODELETE);

const std::string HELPER = std::string(testsupport::TestBinDir()) + "/os_cosfile_console_helper";
const char* const NOWHERE[] = {"/nonexistent/libedit.so", nullptr};

// The name under which the line-editing library loads here, "" without one.
std::string EditLibrary() {
  for (const char* const* ppsz = COsFileImpl::s_ppszEditLibraries; *ppsz; ppsz++) {
    if (void* pv = dlopen(*ppsz, RTLD_LAZY)) {
      dlclose(pv);
      return *ppsz;
    }
  }
  return "";
}

bool Loaded(const std::string& a_strName) {
  void* pv = dlopen(a_strName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (pv) dlclose(pv);
  return pv != nullptr;
}

// Runs the helper with the input on its standard input (a file); its
// whole standard output. The arguments are the test's own (no single quote).
std::string RunHelper(const std::vector<std::string>& a_vstrArgs, const std::string& a_strInput,
                      int* a_piExit = nullptr) {
  testsupport::TempDir tmp;
  std::string strInput = tmp / "input.txt";
  testsupport::WriteFile(strInput, a_strInput);
  std::string strCommand = "'" + HELPER + "'";
  for (const std::string& str : a_vstrArgs) strCommand += " '" + str + "'";
  strCommand += " < '" + strInput + "'";
  std::string strOut;
  int iExit = testsupport::RunCommand(strCommand, &strOut);
  if (a_piExit) *a_piExit = iExit;
  return strOut;
}

// The log line that holds the text, "" when none does.
std::string LogLine(const OsLogCapture& a_log, const std::string& a_strText) {
  std::string strAll = a_log.Text();
  size_t sizetAt = strAll.find(a_strText);
  if (sizetAt == std::string::npos) return "";
  size_t sizetBegin = strAll.rfind('\n', sizetAt);
  sizetBegin = sizetBegin == std::string::npos ? 0 : sizetBegin + 1;
  return strAll.substr(sizetBegin, strAll.find('\n', sizetAt) - sizetBegin);
}

// True when the text was logged at level 64 (letter 'A').
bool LoggedAsAssert(const OsLogCapture& a_log, const std::string& a_strText) {
  return LogLine(a_log, a_strText).find(" VA ") != std::string::npos;
}

}  // namespace

// ---- Line editing --------------------------------------------------------------

TEST(OsFileConsole, InitLoadsTheLibraryOnceAndCleanupUnloadsIt) {
  std::string strLibrary = EditLibrary();
  if (strLibrary.empty()) GTEST_SKIP() << "no line-editing library installed";
  OsLogCapture log(1);
  {
    COsFile osfile;
    osfile.EditLineInit();
    EXPECT_TRUE(Loaded(strLibrary));
    // A second init keeps the first editor; one clean-up unloads it all.
    osfile.EditLineInit();
    osfile.EditLineCleanup();
    EXPECT_FALSE(Loaded(strLibrary));
    osfile.EditLineCleanup();  // harmless with nothing loaded
    // The destructor ends an editor still open.
    osfile.EditLineInit();
    EXPECT_TRUE(Loaded(strLibrary));
  }
  EXPECT_FALSE(Loaded(strLibrary));
  EXPECT_FALSE(log.Has("dlopen failed"));
  EXPECT_FALSE(log.Has("dlsym failed"));
}

TEST(OsFileConsole, InitWithoutTheLibraryLogsAndLeavesEditingOff) {
  OsLogCapture log(1);
  const char* const* ppszSaved = COsFileImpl::s_ppszEditLibraries;
  COsFileImpl::s_ppszEditLibraries = NOWHERE;
  {
    COsFile osfile;
    osfile.EditLineInit();
    osfile.EditLineCleanup();
  }
  COsFileImpl::s_ppszEditLibraries = ppszSaved;
  EXPECT_TRUE(log.Has("dlopen failed...libedit.so", "os_cosfile_console"));
}

// Lines typed into a pipe: without an editor the prompt and a blank come
// first and an empty line comes back as its line end; an editor off a
// terminal shows no prompt and gives an empty line as nothing.
TEST(OsFileConsole, ReadsLinesFromAPipe) {
  struct Case {
    const char* szInit;
    const char* szExpected;
  };
  const Case acase[] = {
      {"none", "ask <<one\n>>\nask <<\n>>\nask <<two words\n>>\nask <<>>\n"},
      {"away", "ask <<one\n>>\nask <<\n>>\nask <<two words\n>>\nask <<>>\n"},
      {"edit", "<<one\n>>\n<<>>\n<<two words\n>>\n<<>>\n"},
  };
  bool blEditor = !EditLibrary().empty();
  for (const Case& c : acase) {
    if (std::string(c.szInit) == "edit" && !blEditor) continue;
    SCOPED_TRACE(c.szInit);
    int iExit = -1;
    std::string strOut = RunHelper({c.szInit, "read=ask", "read=ask", "read=ask", "read=ask"}, "one\n\ntwo words\n",
                                   &iExit);
    EXPECT_EQ(iExit, 0);
    EXPECT_EQ(strOut, c.szExpected);
  }
}

// A pushed line is the next line read, shown as if typed; the pipe's own
// lines follow, without an echo.
TEST(OsFileConsole, PushedLineReadFromAPipeIsEchoed) {
  const char* aszInit[] = {"none", "edit"};
  bool blEditor = !EditLibrary().empty();
  for (const char* szInit : aszInit) {
    if (std::string(szInit) == "edit" && !blEditor) continue;
    SCOPED_TRACE(szInit);
    std::string strOut = RunHelper({szInit, "push=hello there", "read=ask", "read=ask"}, "typed\n");
    std::string strExpected = "ask hello there\n<<hello there\n>>\n";
    strExpected += std::string(szInit) == "none" ? "ask <<typed\n>>\n" : "<<typed\n>>\n";
    EXPECT_EQ(strOut, strExpected);
  }
}

// On a terminal the editor takes pushed lines as keystrokes: an empty line
// stays empty, and the history keeps one copy of a line entered twice in a
// row (two steps back from "two", "two" reach "one").
TEST(OsFileConsole, EditorOnATerminalTakesPushedLinesWithHistory) {
  if (EditLibrary().empty()) GTEST_SKIP() << "no line-editing library installed";
  int iExit = -1;
  std::string strOut = RunHelper({"edit", "pty", "push=one", "read=p", "push=two", "read=p", "push=two", "read=p",
                                  "push=", "read=p", "push=\x10\x10", "read=p", "push=\x10", "read=p", "prompt"},
                                 "", &iExit);
  if (iExit == 77) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_EQ(iExit, 0);
  size_t sizetPty = strOut.find("PTY:");
  ASSERT_NE(sizetPty, std::string::npos);
  EXPECT_EQ(strOut.substr(0, sizetPty),
            "<<one\n>>\n<<two\n>>\n<<two\n>>\n<<>>\n<<one\n>>\n<<one\n>>\n[p ]\n");
  // What the terminal showed: the prompt and a blank before each line.
  EXPECT_NE(strOut.find("p one", sizetPty), std::string::npos);
  EXPECT_NE(strOut.find("p two", sizetPty), std::string::npos);
}

TEST(OsFileConsole, PromptIsTheLastPromptAndABlankCutToItsSize) {
  std::string strLong(100, 'x');
  std::string strOut = RunHelper({"none", "prompt", "read=first", "prompt", "read=" + strLong, "prompt"}, "");
  EXPECT_EQ(strOut, "[ ]\nfirst <<>>\n[first ]\n" + strLong.substr(0, 63) + " <<>>\n[" + strLong.substr(0, 63) +
                        " ]\n");
}

// Plain input reads at most size - 2 characters; the rest of the line is the
// next read.
TEST(OsFileConsole, PlainReadKeepsWithinTheBuffer) {
  std::string strOut = RunHelper({"none", "small=5,p", "read=p", "small=2,p", "small=1,p"}, "abcdefgh\n");
  EXPECT_EQ(strOut, "p <<abc>>\np <<defgh\n>>\np <<>>\np <<>>\n");
}

TEST(OsFileConsole, DisplayWritesToStandardOutputAtOnce) {
  std::string strOut = RunHelper({"none", "display=hello, world", "prompt", "display=second\n"}, "");
  EXPECT_EQ(strOut, "hello, world[ ]\nsecond\n");
}

TEST(OsFileConsole, PressKeyIsNotAvailable) {
  OsLogCapture log(0);
  COsFile osfile;
  EXPECT_EQ(osfile.PressKey(OS_FILEKEY_ENTER, true, false, false), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("PressKey() not implemented for Linux or Mac...", "os_cosfile_console"));
  EXPECT_TRUE(LoggedAsAssert(log, "PressKey() not implemented for Linux or Mac..."));
}

// ---- Sound ---------------------------------------------------------------------

namespace {

class OsFileSound : public ::testing::Test {
 protected:
  OsFileSound() : m_log(1) {
    m_strArgs = m_tmp / "args.txt";
    m_strPlayer = m_tmp / "player";
    WriteScript(m_strPlayer, "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + m_strArgs + "'\n");
  }
  static void WriteScript(const std::string& a_strPath, const std::string& a_strBody) {
    testsupport::WriteFile(a_strPath, "#!/bin/sh\n" + a_strBody);
    chmod(a_strPath.c_str(), 0755);
  }
  // The player command; the text lives as long as the fixture.
  void SetCommand(const std::string& a_strCommand) {
    m_strCommand = a_strCommand;
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PLAYSOUND, m_strCommand.c_str());
  }
  std::string Args() const { return testsupport::ReadFile(m_strArgs); }
  bool ArgsWritten() const {
    struct stat st;
    return stat(m_strArgs.c_str(), &st) == 0;
  }

  testsupport::TempDir m_tmp;
  OsLogCapture m_log;
  BareCfg m_cfg;
  std::string m_strArgs, m_strPlayer, m_strCommand;
};

}  // namespace

// The file reaches the player as one argument whatever its name holds;
// "%s" is the only thing the command replaces.
TEST_F(OsFileSound, PlayerGetsTheFileAsOneArgument) {
  const char* aszName[] = {"plain.wav", "two words.wav", "it's \"quoted\".wav", "a;rm -f x.wav",
                           "cost$5$more.wav", "$(touch pwned).wav", "back`id`tick.wav", "per%cent%s.wav"};
  for (const char* szName : aszName) {
    SCOPED_TRACE(szName);
    std::string strFile = m_tmp / szName;
    testsupport::WriteFile(strFile, "RIFF");
    SetCommand("$" + m_strPlayer + "$--quiet$%d$--file=%s");
    unlink(m_strArgs.c_str());
    EXPECT_EQ(COsFile().Sound(strFile.c_str(), 10000), OS_STS_SUCCESS);
    EXPECT_EQ(Args(), "[--quiet]\n[%d]\n[--file=" + strFile + "]\n");
    EXPECT_TRUE(m_log.Has("Sound: <$" + m_strPlayer + "$--quiet$%d$--file=" + strFile + ">"));
  }
  struct stat st;
  EXPECT_NE(stat((m_tmp / "pwned").c_str(), &st), 0);
}

TEST_F(OsFileSound, MissingFileIs257AndPlaysNothing) {
  SetCommand("$" + m_strPlayer + "$%s");
  COsFile osfile;
  EXPECT_EQ(osfile.Sound((m_tmp / "none.wav").c_str(), 1000), OS_STS_FILENOTFOUND);
  EXPECT_EQ(osfile.Sound(m_tmp.path().c_str(), 1000), OS_STS_FILENOTFOUND);  // a folder
  EXPECT_EQ(osfile.Sound(nullptr, 1000), OS_STS_FILENOTFOUND);
  EXPECT_FALSE(ArgsWritten());
}

TEST_F(OsFileSound, AuSiblingGoesToTheAudioDeviceAndStartsNoPlayer) {
  struct stat st;
  if (stat("/dev/audio", &st) == 0) GTEST_SKIP() << "a real audio device is present";
  SetCommand("$" + m_strPlayer + "$%s");
  testsupport::WriteFile(m_tmp / "tone.wav", "RIFF");
  testsupport::WriteFile(m_tmp / "tone.au", ".snd");
  EXPECT_EQ(COsFile().Sound((m_tmp / "tone.wav").c_str(), 1000), OS_STS_SUCCESS);
  EXPECT_FALSE(ArgsWritten());
  // No device: nothing is written, and no file takes its place.
  EXPECT_NE(stat("/dev/audio", &st), 0);
}

// Only the file's own extension is replaced: a '.' in a folder name does not
// lead to a sibling of that folder.
TEST_F(OsFileSound, DotInAFolderNameIsNoExtension) {
  SetCommand("$" + m_strPlayer + "$%s");
  mkdir((m_tmp / "sounds.v1").c_str(), 0755);
  testsupport::WriteFile(m_tmp / "sounds.au", ".snd");
  std::string strFile = m_tmp / "sounds.v1/beep";
  testsupport::WriteFile(strFile, "RIFF");
  EXPECT_EQ(COsFile().Sound(strFile.c_str(), 10000), OS_STS_SUCCESS);
  EXPECT_EQ(Args(), "[" + strFile + "]\n");
}

TEST_F(OsFileSound, CommandWithTooManyPartsOrTooLongIsRefused) {
  std::string strFile = m_tmp / "a.wav";
  testsupport::WriteFile(strFile, "RIFF");
  COsFile osfile;
  SetCommand("$" + m_strPlayer + "$1$2$3$4$5$%s");
  EXPECT_EQ(osfile.Sound(strFile.c_str(), 1000), OS_STS_FAIL);
  EXPECT_TRUE(LoggedAsAssert(m_log, "command overflow..."));
  EXPECT_FALSE(ArgsWritten());
  // Five arguments are fine.
  SetCommand("$" + m_strPlayer + "$1$2$3$4$%s");
  EXPECT_EQ(osfile.Sound(strFile.c_str(), 10000), OS_STS_SUCCESS);
  EXPECT_EQ(Args(), "[1]\n[2]\n[3]\n[4]\n[" + strFile + "]\n");
  unlink(m_strArgs.c_str());
  // A long name would be cut inside the command: refused instead.
  std::string strDir = m_tmp / std::string(200, 'd');
  mkdir(strDir.c_str(), 0755);
  std::string strLong = strDir + "/" + std::string(200, 'f') + ".wav";
  testsupport::WriteFile(strLong, "RIFF");
  SetCommand("$" + m_strPlayer + "$" + std::string(100, 'o') + "$%s");
  EXPECT_EQ(osfile.Sound(strLong.c_str(), 1000), OS_STS_FAIL);
  EXPECT_FALSE(ArgsWritten());
}

TEST_F(OsFileSound, WaitsForThePlayerAndStopsOneThatRunsTooLong) {
  std::string strFile = m_tmp / "a.wav";
  testsupport::WriteFile(strFile, "RIFF");
  COsFile osfile;
  // Wait 0: up to a minute, so a short player finishes.
  std::string strSlow = m_tmp / "slow";
  WriteScript(strSlow, "sleep 0.5\necho done > '" + m_strArgs + "'\n");
  SetCommand("$" + strSlow + "$%s");
  auto tpStart = std::chrono::steady_clock::now();
  EXPECT_EQ(osfile.Sound(strFile.c_str(), 0), OS_STS_SUCCESS);
  EXPECT_EQ(Args(), "done\n");
  EXPECT_GE(std::chrono::steady_clock::now() - tpStart, std::chrono::milliseconds(500));

  // A player that outlasts the wait is stopped.
  std::string strPid = m_tmp / "pid";
  std::string strHang = m_tmp / "hang";
  WriteScript(strHang, "echo $$ > '" + strPid + "'\nexec sleep 30\n");
  SetCommand("$" + strHang + "$%s");
  tpStart = std::chrono::steady_clock::now();
  EXPECT_EQ(osfile.Sound(strFile.c_str(), 300), OS_STS_SUCCESS);
  auto durElapsed = std::chrono::steady_clock::now() - tpStart;
  EXPECT_GE(durElapsed, std::chrono::milliseconds(300));
  EXPECT_LT(durElapsed, std::chrono::seconds(15));
  std::string strPidText = testsupport::ReadFile(strPid);
  if (!strPidText.empty()) {
    errno = 0;
    EXPECT_NE(kill((pid_t)std::stol(strPidText), 0), 0);
    EXPECT_EQ(errno, ESRCH);
  }

  // The same object plays again afterwards.
  SetCommand("$" + m_strPlayer + "$%s");
  EXPECT_EQ(osfile.Sound(strFile.c_str(), 10000), OS_STS_SUCCESS);
  EXPECT_EQ(Args(), "[" + strFile + "]\n");
}

TEST_F(OsFileSound, MissingPlayerIsNotReported) {
  std::string strFile = m_tmp / "a.wav";
  testsupport::WriteFile(strFile, "RIFF");
  SetCommand("$" + (m_tmp / "noplayer") + "$%s");
  EXPECT_EQ(COsFile().Sound(strFile.c_str(), 1000), OS_STS_SUCCESS);
  EXPECT_TRUE(m_log.Has("Spawn: file not found"));
}

TEST_F(OsFileSound, WithoutACommandOrKnownPlayerNothingPlays) {
  struct stat st;
  if (stat("/usr/bin/esdplay", &st) == 0 || stat("/usr/bin/aplay", &st) == 0)
    GTEST_SKIP() << "a system player is installed";
  std::string strFile = m_tmp / "a.wav";
  testsupport::WriteFile(strFile, "RIFF");
  EXPECT_EQ(COsFile().Sound(strFile.c_str(), 1000), OS_STS_SUCCESS);
  EXPECT_STREQ(g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PLAYSOUND), "");
  EXPECT_TRUE(m_log.Has("Sound: <>"));
}
