// The log writer: line format, banner, levels and switches, filters, paths,
// QVM_DEBUGDIR, QVM_NOLOGGING, assertion output, fallbacks and many threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_coslog_impl.h"
#include "os_costhread.h"
#include "os_oschild.h"
#include "os_trustdir_seam.h"
#include "testsupport.h"

namespace {

std::vector<std::string> Lines(const std::string& a_strText) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < a_strText.size()) {
    size_t end = a_strText.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(a_strText.substr(pos));
      break;
    }
    lines.push_back(a_strText.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// Lines that are not banner lines ("### ...").
std::vector<std::string> MessageLines(const std::string& a_strText) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(a_strText))
    if (l.find(" ### ") == std::string::npos) out.push_back(l);
  return out;
}

std::string Tid() { return std::to_string((unsigned long long)COsThread::GetThreadId()); }

bool AllDigits(const std::string& a_str) {
  if (a_str.empty()) return false;
  for (char c : a_str)
    if (c < '0' || c > '9') return false;
  return true;
}

// The fields of one line, split at the fixed positions of the head.
struct Head {
  std::string seq, time, source, line, err, tid, state, letter, text;
};

// a_iTimeDigits: 9, or 12 for the extended head. False when the line does
// not have the head's shape.
bool ParseHead(const std::string& a_str, Head* a_phead, int a_iTimeDigits = 9) {
  size_t t = 6 + (size_t)a_iTimeDigits;  // the blank after the time
  if (a_str.size() < t + 47) return false;
  Head& h = *a_phead;
  h.seq = a_str.substr(0, 5);
  h.time = a_str.substr(6, (size_t)a_iTimeDigits);
  h.source = a_str.substr(t + 1, 32);
  h.line = a_str.substr(t + 34, 5);
  h.err = a_str.substr(t + 40, 5);
  if (a_str[5] != ' ' || a_str[t] != ' ' || a_str[t + 33] != ' ' || a_str[t + 39] != ' ' || a_str[t + 45] != ' ' ||
      a_str[t + 46] != 'T')
    return false;
  size_t pos = t + 47;
  size_t blank = a_str.find(' ', pos);
  if (blank == std::string::npos) return false;
  h.tid = a_str.substr(pos, blank - pos);
  if (a_str.size() < blank + 6 || a_str[blank + 1] != 'S' || a_str[blank + 3] != ' ' || a_str[blank + 4] != 'V')
    return false;
  h.state = a_str.substr(blank + 2, 1);
  h.letter = a_str.substr(blank + 5, 1);
  h.text = a_str.size() > blank + 7 ? a_str.substr(blank + 7) : "";
  if (a_str.size() > blank + 6 && a_str[blank + 6] != ' ') return false;
  auto trimmed = [](std::string x) {
    x.erase(0, x.find_first_not_of(' '));
    return x;
  };
  return AllDigits(h.seq) && AllDigits(h.time) && AllDigits(trimmed(h.line)) && AllDigits(trimmed(h.err)) &&
         AllDigits(h.tid) && h.tid.size() >= 4 && AllDigits(h.state);
}

// From here on this thread may make only the system calls a log line may
// make (its write, the clock, its thread's id, a yield, leaving); every
// other call fails with EPERM. False when no filter can be set.
bool AllowOnlyALinesCalls() {
#if defined(__x86_64__)
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  static const long s_alAllowed[] = {
    SYS_write, SYS_clock_gettime, SYS_gettimeofday, SYS_gettid, SYS_getpid, SYS_sched_yield, SYS_exit,
    SYS_exit_group, SYS_rt_sigreturn,
#ifdef SYS_time
    SYS_time,
#endif
  };
  std::vector<struct sock_filter> vecProgram = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
  };
  for (long l : s_alAllowed) {
    vecProgram.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (uint32_t)l, 0, 1));
    vecProgram.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  vecProgram.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  struct sock_fprog prog = {(unsigned short)vecProgram.size(), vecProgram.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

mode_t ModeOf(const std::string& a_strPath) {
  struct stat st;
  if (stat(a_strPath.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_penvNoLogging.reset(new testsupport::ScopedEnv("QVM_NOLOGGING", nullptr));
    m_penvDebugDir.reset(new testsupport::ScopedEnv("QVM_DEBUGDIR", nullptr));
    m_penvAssert.reset(new testsupport::ScopedEnv("QVM_ASSERT", nullptr));
  }
  std::unique_ptr<COsLog> Make(const std::string& a_strFile, int a_iLevel, const char* a_szFilter = nullptr) {
    return std::unique_ptr<COsLog>(new COsLog("test", a_strFile.c_str(), a_iLevel, a_szFilter));
  }
  testsupport::TempDir m_tmp;
  std::unique_ptr<testsupport::ScopedEnv> m_penvNoLogging, m_penvDebugDir, m_penvAssert;
};

}  // namespace

// The head of the eighth line of a process, formatted from a fixed record.
TEST(LogFormat, HeadOfEighthLine) {
  std::unique_ptr<COsLogImpl> pimpl(new COsLogImpl("t", "/nonexistent/x.log", 0, nullptr));
  std::unique_ptr<OsLogSlot> pslot(new OsLogSlot());
  pslot->iErrno = 0;
  strcpy(pslot->szSource, "dev_cdevimpl");
  pslot->iLine = 4711;
  pslot->ostimerecord.u16Hour = 14;
  pslot->ostimerecord.u16Minute = 32;
  pslot->ostimerecord.u16Second = 15;
  pslot->ostimerecord.u16Millisecond = 7;
  pslot->u64ThreadId = 12345;
  pslot->chLevel = '.';
  char szHead[OSLOG_HEADBYTES];
  pimpl->FormatHead(pslot.get(), szHead, sizeof(szHead), 7, false);
  const std::string name32 = "dev_cdevimpl" + std::string(20, ' ');
  EXPECT_EQ(std::string(szHead), "00007 143215007 " + name32 + "  4711     0 T12345 S9 V. ");
  pslot->u64ThreadId = 7;
  pimpl->FormatHead(pslot.get(), szHead, sizeof(szHead), 2, true);
  EXPECT_EQ(std::string(szHead), "00002 143215007000 " + name32 + "  4711     0 T0007 S9 V. ");
  pimpl->SetDsState(3);
  pimpl->FormatHead(pslot.get(), szHead, sizeof(szHead), 0, false);
  EXPECT_NE(std::string(szHead).find(" S3 V. "), std::string::npos);
}

// Heads of records at the edges of every field's range, and in buffers too
// small for them, are the texts and lengths the print format gives.
TEST(LogFormat, HeadsMatchTheirPrintFormatAtEveryEdge) {
  std::unique_ptr<COsLogImpl> pimpl(new COsLogImpl("t", "/nonexistent/x.log", 0, nullptr));
  struct Case {
    long lSequence;
    uint16_t u16Time;  // hour, minute, second and millisecond alike
    uint64_t u64Extra;
    const char* szSource;
    int iLine, iErrno;
    uint64_t u64Thread;
    int iState;
    char chLevel;
  } acase[] = {
      {0, 0, 0, "", 0, 0, 0, 0, '.'},
      {7, 9, 999, "dev_cdevimpl", 4711, 2, 12345, 9, 'E'},
      {99999, 99, 1000, "a_source_name_of_exactly_32_char", 99999, 99999, 9999, 3, 'A'},
      {100000, 100, 123456789, "a_source_name_much_longer_than_thirty_two_characters", 100000, 123456, 10000, 255, '!'},
      {-1, 65535, UINT64_MAX, "x", -1, -1, UINT64_MAX, 0, 'v'},
      {-12345, 1000, 1, "y", -9999, -99999, 1, 128, 'D'},
      {LONG_MIN, 5, 2, "z", INT_MIN, INT_MIN, 99, 1, 'I'},
      {LONG_MAX, 12, 3, "w", INT_MAX, INT_MAX, 123, 2, 'M'},
  };
  for (const Case& c : acase) {
    std::unique_ptr<OsLogSlot> pslot(new OsLogSlot());
    strcpy(pslot->szSource, c.szSource);
    pslot->iLine = c.iLine;
    pslot->iErrno = c.iErrno;
    pslot->ostimerecord.u16Hour = pslot->ostimerecord.u16Minute = pslot->ostimerecord.u16Second =
        pslot->ostimerecord.u16Millisecond = c.u16Time;
    pslot->u64TimeExtra = c.u64Extra;
    pslot->u64ThreadId = c.u64Thread;
    pslot->chLevel = c.chLevel;
    pimpl->SetDsState(c.iState);
    const int iState = pimpl->GetDsState();
    for (bool blExtended : {false, true}) {
      char szWant[512];
      const int iWant =
          blExtended
              ? snprintf(szWant, sizeof szWant, "%05ld %02d%02d%02d%03d%03d %-32.32s %5d %5d T%04llu S%d V%c ",
                         c.lSequence, c.u16Time, c.u16Time, c.u16Time, c.u16Time, (int)(c.u64Extra % 1000),
                         c.szSource, c.iLine, c.iErrno, (unsigned long long)c.u64Thread, iState, c.chLevel)
              : snprintf(szWant, sizeof szWant, "%05ld %02d%02d%02d%03d %-32.32s %5d %5d T%04llu S%d V%c ",
                         c.lSequence, c.u16Time, c.u16Time, c.u16Time, c.u16Time, c.szSource, c.iLine, c.iErrno,
                         (unsigned long long)c.u64Thread, iState, c.chLevel);
      for (size_t sizetRoom : {sizeof szWant, (size_t)iWant + 1, (size_t)iWant, (size_t)20, (size_t)1}) {
        char szGot[520];
        memset(szGot, 'q', sizeof szGot);
        const int iGot = pimpl->FormatHead(pslot.get(), szGot, sizetRoom, c.lSequence, blExtended);
        EXPECT_EQ(iGot, iWant) << c.szSource << " room " << sizetRoom;
        EXPECT_EQ(std::string(szGot), std::string(szWant).substr(0, std::min((size_t)iWant, sizetRoom - 1)))
            << c.szSource << " room " << sizetRoom;
        EXPECT_EQ(szGot[sizetRoom], 'q') << "written past the room";
      }
    }
  }
}

TEST_F(LogTest, BannerThenLinesInFormat) {
  std::string path = m_tmp / "a.log";
  testsupport::WriteFile(path, "old content\r\n");
  auto plog = Make(path, 1);
  errno = 0;
  plog->Message("dev/dev_cdevimpl.cpp", 4711, OS_LOG_DEBUG, "hello %d", 42);
  errno = 2;
  plog->Message("src/Os_CosFile.CPP", 17, OS_LOG_ERROR, "failed <%s>", "x");
  EXPECT_EQ(errno, 2) << "errno is preserved";
  plog->Message("a_source_file_name_that_is_much_longer_than_32.cpp", 1, OS_LOG_ASSERT, "bad");
  plog->Message("m.cpp", 2, OS_LOG_MILESTONE, "mile");
  std::string text = testsupport::ReadFile(path);
  EXPECT_EQ(text.find("old content"), std::string::npos) << "the banner truncates the file";
  std::vector<std::string> lines = Lines(text);
  // Four banner lines in a program, five in a shared library.
  const size_t b = COsCfg::IsLibrary() ? 5 : 4;
  ASSERT_EQ(lines.size(), b + 4) << text;
  EXPECT_NE(lines[0].find("### ("), std::string::npos);
  EXPECT_NE(lines[0].find("Debug=1 DebugFilter=<> Version=~17.11.0.0"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("### systemInfo <arch:9 "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("integrity:"), std::string::npos);
  Head h;
  ASSERT_TRUE(ParseHead(lines[2], &h, 12)) << lines[2];
  EXPECT_EQ(h.seq, "00002");
  EXPECT_EQ(h.time.substr(9), "000");
  EXPECT_EQ(h.text.rfind("### osInfo <Os:", 0), 0u) << h.text;
  EXPECT_NE(lines[3].find("### appInfo <"), std::string::npos) << lines[3];
  if (b == 5) {
    EXPECT_NE(lines[4].find("### dllInfo <"), std::string::npos) << lines[4];
  }
  ASSERT_TRUE(ParseHead(lines[b], &h)) << lines[b];
  EXPECT_EQ(h.seq, "0000" + std::to_string(b));
  EXPECT_EQ(h.source, "dev_cdevimpl                    ");
  EXPECT_EQ(h.line, " 4711");
  EXPECT_EQ(h.err, "    0");
  EXPECT_EQ(h.tid, std::string(Tid().size() < 4 ? 4 - Tid().size() : 0, '0') + Tid());
  EXPECT_EQ(h.state, "9");
  EXPECT_EQ(h.letter, ".");
  EXPECT_EQ(h.text, "hello 42");
  ASSERT_TRUE(ParseHead(lines[b + 1], &h)) << lines[b + 1];
  EXPECT_EQ(h.seq, "0000" + std::to_string(b + 1));
  EXPECT_EQ(h.source, "os_cosfile                      ");
  EXPECT_EQ(h.err, "    2");
  EXPECT_EQ(h.letter, "E");
  EXPECT_EQ(h.text, "failed <x>");
  ASSERT_TRUE(ParseHead(lines[b + 2], &h)) << lines[b + 2];
  EXPECT_EQ(h.source, "a_source_file_name_that_is_much_");
  EXPECT_EQ(h.letter, "A");
  ASSERT_TRUE(ParseHead(lines[b + 3], &h)) << lines[b + 3];
  EXPECT_EQ(h.letter, "P");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(LogTest, NeutralLinesAreZeroed) {
  std::string path = m_tmp / "n.log";
  auto plog = Make(path, 0x21);
  errno = 5;
  plog->Message("dev_cdevimpl.cpp", 4711, OS_LOG_DEBUG, "text");
  std::vector<std::string> lines = MessageLines(testsupport::ReadFile(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "00000 000000000 dev_cdevimpl" + std::string(20, ' ') + "  4711     0 T" +
                          std::string(Tid().size() < 4 ? 4 - Tid().size() : 0, '0') + Tid() + " S9 V. text");
}

TEST_F(LogTest, LevelSwitches) {
  struct Case {
    int iDebug;
    int iLevel;
    bool blWritten;
  };
  const Case cases[] = {
      {1, OS_LOG_FIND, false},         {0x401, OS_LOG_FIND, true},      {0x801, OS_LOG_DEBUG, false},
      {0x801, OS_LOG_MILESTONE, true}, {0x801, OS_LOG_ERROR, true},     {0x11, OS_LOG_MILESTONE, false},
      {0x11, OS_LOG_PROTOCOL, true},   {0x11, OS_LOG_ASSERT, true},     {0x41, OS_LOG_DEBUG, false},
      {0x41, 4352, true},              {0x41, 33280, true},             {1, OS_LOG_DEBUG, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string path = m_tmp / ("l" + std::to_string(i++) + ".log");
    testsupport::ScopedEnv noassert("QVM_ASSERT", "0");
    auto plog = Make(path, c.iDebug);
    plog->Message("x.cpp", 1, c.iLevel, "line");
    bool blWritten = !MessageLines(testsupport::ReadFile(path)).empty();
    EXPECT_EQ(blWritten, c.blWritten) << "debug 0x" << std::hex << c.iDebug << " level " << std::dec << c.iLevel;
  }
  auto plog = Make(m_tmp / "s.log", 0x400 | 0x800 | 0x100 | 0x2000 | 0x4000 | 0x2 | 1);
  EXPECT_EQ(plog->GetDebugLevel(), 0x800 | 0x2 | 1) << "0x2 stays when given to the constructor";
  EXPECT_EQ(plog->GetDebugFind(), 1);
  EXPECT_EQ(plog->GetIsDump(), 1);
  EXPECT_TRUE(plog->GetIsMdns());
  EXPECT_TRUE(plog->GetIsNetXfer());
  EXPECT_EQ(plog->GetIsPreserve(), 0);
  plog->Setup(nullptr, 0x2 | 1, nullptr, nullptr);
  EXPECT_EQ(plog->GetDebugLevel(), 1) << "Setup takes 0x2 out as preserve";
  EXPECT_EQ(plog->GetIsPreserve(), 1);
  EXPECT_EQ(plog->GetDebugFind(), 1) << "switches already on stay on";
}

TEST_F(LogTest, FlushBitSwitchesOnFlushing) {
  auto plog = Make(m_tmp / "f.log", 0x5);
  EXPECT_EQ(plog->GetDebugLevel(), 5);
  plog->Message("x.cpp", 1, OS_LOG_DEBUG, "a");
  EXPECT_EQ(plog->GetDebugLevel(), 1);
  EXPECT_EQ(plog->IsFlushing(), 1);
}

// Error-class lines are not each synced to disk, yet every one is in the
// file once written: a process that dies right after a burst of them,
// without any end of its log, leaves them all.
TEST_F(LogTest, ErrorLinesOfAProcessThatDiesAreAllKept) {
  const std::string path = m_tmp / "crash.log";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    COsLog* plog = new COsLog("test", path.c_str(), 1, nullptr);  // never ended
    for (int i = 0; i < 300; i++)
      plog->Message("x.cpp", 1, i % 2 ? OS_LOG_ERROR : OS_LOG_ASSERT, "line %d of the burst", i);
    _exit(0);
  }
  int iStatus = 0;
  ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(iStatus));
  const std::string text = testsupport::ReadFile(path);
  for (int i = 0; i < 300; i++)
    EXPECT_NE(text.find(" line " + std::to_string(i) + " of the burst\r\n"), std::string::npos) << i;
}

TEST_F(LogTest, SourceFilter) {
  std::string path = m_tmp / "flt.log";
  auto plog = Make(path, 1, "dev ~dev_cdevdevice");
  plog->Message("dev_cdevimpl.cpp", 1, OS_LOG_DEBUG, "impl");
  plog->Message("dev_cdevdevice.cpp", 2, OS_LOG_DEBUG, "device");
  plog->Message("os_cosfile.cpp", 3, OS_LOG_DEBUG, "file");
  plog->Message("os_cosfile.cpp", 4, OS_LOG_ERROR, "file error");
  std::vector<std::string> lines = MessageLines(testsupport::ReadFile(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" impl"), std::string::npos);
  EXPECT_NE(lines[1].find(" file error"), std::string::npos);
}

TEST_F(LogTest, SetupFilterKeywordsAndNewPathBanner) {
  std::string first = m_tmp / "first.log";
  std::string second = m_tmp / "second.log";
  auto plog = Make(first, 1);
  plog->Message("x.cpp", 1, OS_LOG_DEBUG, "one");
  plog->Setup(second.c_str(), 1, "TWAIN Xml OS_COSFILE", nullptr);
  plog->Message("twn_ctwngui.cpp", 2, OS_LOG_DEBUG, "gui");
  plog->Message("os_cosfile.cpp", 3, OS_LOG_DEBUG, "file");
  plog->Message("dev_cdevimpl.cpp", 4, OS_LOG_DEBUG, "dropped");
  std::string text = testsupport::ReadFile(second);
  std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(lines[0].find(
                "DebugFilter=<qvmdat twn_ db_cdbdatum twn_ctwngui img_cimgtapir os_cosfile>"),
            std::string::npos)
      << lines[0];
  std::vector<std::string> msgs = MessageLines(text);
  // The Setup milestone of os_coslog is filtered out like any other source.
  ASSERT_EQ(msgs.size(), 2u) << text;
  EXPECT_NE(msgs[0].find(" gui"), std::string::npos);
  EXPECT_NE(msgs[1].find(" file"), std::string::npos);
  EXPECT_EQ(MessageLines(testsupport::ReadFile(first)).size(), 1u);
}

TEST_F(LogTest, PreserveKeepsOldLines) {
  std::string path = m_tmp / "p.log";
  testsupport::WriteFile(path, "kept\r\n");
  auto plog = Make(m_tmp / "other.log", 1);
  plog->Setup(path.c_str(), 0x3, nullptr, nullptr);
  plog->Message("x.cpp", 1, OS_LOG_DEBUG, "after");
  std::string text = testsupport::ReadFile(path);
  EXPECT_EQ(text.rfind("kept\r\n", 0), 0u) << text;
}

TEST_F(LogTest, MissingFolderCreatesNothing) {
  std::string folder = m_tmp / "missing";
  auto plog = Make(folder + "/sub/x.log", 1);
  plog->Message("x.cpp", 1, OS_LOG_ERROR, "lost");
  plog->Flush();
  EXPECT_EQ(ModeOf(folder), 0u) << "the writer never creates the log folder";
  // Once the folder exists the next line is written.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
  plog->Message("x.cpp", 2, OS_LOG_ERROR, "found");
  std::vector<std::string> lines = MessageLines(testsupport::ReadFile(folder + "/sub/x.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("found"), std::string::npos);
}

TEST_F(LogTest, EmptyPathSuspendsUntilSetup) {
  auto plog = Make("", 1);
  EXPECT_EQ(COsLog::GetHopeless(), 1);
  plog->Message("x.cpp", 1, OS_LOG_ERROR, "lost");
  std::string path = m_tmp / "later.log";
  plog->Setup(path.c_str(), 1, nullptr, nullptr);
  EXPECT_EQ(COsLog::GetHopeless(), 0);
  plog->Message("x.cpp", 2, OS_LOG_ERROR, "written");
  std::vector<std::string> lines = MessageLines(testsupport::ReadFile(path));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("written"), std::string::npos);
}

TEST_F(LogTest, DebugDirMovesTheLog) {
  std::string parent = m_tmp / "dbg";
  ASSERT_EQ(mkdir(parent.c_str(), 0750), 0);
  std::string dir = parent + "/new/deeper";
  testsupport::ScopedEnv env("QVM_DEBUGDIR", dir.c_str());
  std::string path = m_tmp / "orig.log";
  auto plog = Make(path, 1);
  plog->Message("x.cpp", 1, OS_LOG_DEBUG, "moved");
  char szFile[512];
  ASSERT_EQ(plog->GetLogFile(szFile, sizeof(szFile)), OS_STS_SUCCESS);
  std::string file(szFile);
  ASSERT_EQ(file.size(), dir.size() + 1 + 17 + 4) << file;
  EXPECT_EQ(file.substr(0, dir.size() + 1), dir + "/");
  EXPECT_TRUE(AllDigits(file.substr(dir.size() + 1, 17))) << file;
  EXPECT_EQ(file.substr(file.size() - 4), ".log");
  std::vector<std::string> lines = MessageLines(testsupport::ReadFile(file));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("moved"), std::string::npos);
  EXPECT_EQ(ModeOf(parent), 0750u) << "an existing parent keeps its mode";
  EXPECT_EQ(testsupport::ReadFile(path), "");
  // An overlong value is ignored: the log stays where it is.
  std::string longdir(4000, 'd');
  testsupport::ScopedEnv envlong("QVM_DEBUGDIR", ("/" + longdir).c_str());
  std::string path2 = m_tmp / "stay.log";
  auto plog2 = Make(path2, 1);
  plog2->Message("x.cpp", 1, OS_LOG_DEBUG, "stays");
  EXPECT_EQ(MessageLines(testsupport::ReadFile(path2)).size(), 1u);
}

TEST_F(LogTest, AssertModeOnStderr) {
  std::string path = m_tmp / "as.log";
  {
    auto plog = Make(path, 1, "nomatch");
    ::testing::internal::CaptureStderr();
    plog->Message("dir/caller.cpp", 99, OS_LOG_ASSERT, "bad %s", "arg");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "<dir/caller.cpp> <99> <bad %s>\r\n") << "printed even though the filter dropped the line";
  }
  {
    auto plog = Make(path, 0);
    ::testing::internal::CaptureStderr();
    plog->Message("dir/caller.cpp", 99, OS_LOG_ASSERT, "bad");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  {
    testsupport::ScopedEnv env("QVM_ASSERT", "0");
    auto plog = Make(path, 1);
    ::testing::internal::CaptureStderr();
    plog->Message("dir/caller.cpp", 99, OS_LOG_ASSERT, "bad");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(LogTest, OverlongTextWritesTheHeadOnly) {
  std::string path = m_tmp / "long.log";
  auto plog = Make(path, 1);
  std::string big(2 * 1024 * 1024, 'z');
  plog->Message("x.cpp", 1, OS_LOG_DEBUG, "%s", big.c_str());
  plog->Message("x.cpp", 2, OS_LOG_DEBUG, "after");
  std::vector<std::string> lines = MessageLines(testsupport::ReadFile(path));
  ASSERT_EQ(lines.size(), 2u);
  Head h;
  ASSERT_TRUE(ParseHead(lines[0] + " ", &h)) << lines[0].substr(0, 200);
  EXPECT_EQ(h.source, "x" + std::string(31, ' '));
  EXPECT_EQ(h.text, "");
  EXPECT_EQ(lines[0].back(), '.') << "the head alone, without its trailing blank";
  EXPECT_NE(lines[1].find("after"), std::string::npos);
}

// A log path that cannot be opened does not widen any folder's mode; the
// line goes to qvm.log in the temporary folder instead.
TEST_F(LogTest, OpenFailureLeavesParentModesAlone) {
  std::string parent = m_tmp / "locked";
  ASSERT_EQ(mkdir(parent.c_str(), 0750), 0);
  std::string asdir = parent + "/x.log";
  ASSERT_EQ(mkdir(asdir.c_str(), 0700), 0);  // a folder where the file should be
  std::string tmpdir = m_tmp / "tmp";
  ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
  testsupport::ScopedEnv env("TMPDIR", tmpdir.c_str());
  auto plog = Make(asdir, 1);
  plog->Message("x.cpp", 1, OS_LOG_ERROR, "elsewhere");
  EXPECT_EQ(ModeOf(parent), 0750u);
  EXPECT_EQ(ModeOf(asdir), 0700u);
  std::vector<std::string> lines = MessageLines(testsupport::ReadFile(tmpdir + "/qvm.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("elsewhere"), std::string::npos);
  EXPECT_EQ(ModeOf(tmpdir + "/qvm.log") & 0022, 0u) << "not writable by group or others";
}

// A log holds its user's data: a new file is the user's own (0600, whatever
// the creation mask), and a file another user left at the name, open to all,
// receives none of this user's lines (they go to qvm.log instead).
TEST_F(LogTest, LogFileIsOwnerOnlyAndAnotherUsersFileIsNotWritten) {
  const mode_t modeOld = umask(0);
  std::string path = m_tmp / "own.log";
  auto plog = Make(path, 1);
  plog->Message("x.cpp", 1, OS_LOG_ERROR, "mine");
  umask(modeOld);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_NE(testsupport::ReadFile(path).find("mine"), std::string::npos);
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
  std::string tmpdir = m_tmp / "tmp3";
  ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
  testsupport::ScopedEnv env("TMPDIR", tmpdir.c_str());
  std::string planted = m_tmp / "planted.log";
  testsupport::WriteFile(planted, "theirs\n");
  ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
  auto plogPlanted = Make(planted, 1);
  plogPlanted->Message("x.cpp", 1, OS_LOG_ERROR, "secret");
  EXPECT_EQ(testsupport::ReadFile(planted), "theirs\n");
  EXPECT_NE(testsupport::ReadFile(tmpdir + "/qvm.log").find("secret"), std::string::npos);
}

TEST_F(LogTest, FallbackRefusesSymbolicLink) {
  std::string tmpdir = m_tmp / "tmp2";
  ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
  std::string victim = m_tmp / "victim.txt";
  testsupport::WriteFile(victim, "precious");
  ASSERT_EQ(symlink(victim.c_str(), (tmpdir + "/qvm.log").c_str()), 0);
  testsupport::ScopedEnv env("TMPDIR", tmpdir.c_str());
  std::string asdir = m_tmp / "d.log";
  ASSERT_EQ(mkdir(asdir.c_str(), 0700), 0);
  auto plog = Make(asdir, 1);
  plog->Message("x.cpp", 1, OS_LOG_ERROR, "nowhere");
  EXPECT_EQ(testsupport::ReadFile(victim), "precious");
  EXPECT_EQ(COsLog::GetHopeless(), 1) << "logging is suspended";
}

// CR and LF of the text (a caller's task, a device's reply) are written as
// "\r" and "\n": a message stays one line and cannot forge another. A text
// that fits only unescaped is one that does not fit: the head alone.
TEST_F(LogTest, LineBreaksInTextAreEscaped) {
  struct Case {
    std::string strText;
    std::string strWritten;
  } const cases[] = {
      {"plain", "plain"},
      {"a\r\nb\nc\r", "a\\r\\nb\\nc\\r"},
      {"task\n00001 000000000 forged 1 0 T0001 S9 VE forged", "task\\n00001 000000000 forged 1 0 T0001 S9 VE forged"},
      // Fits the line buffer unescaped, not escaped (a head takes 73 to 148 bytes).
      {std::string(OSLOG_FINALBYTES - 250, 'x') + std::string(100, '\n'), ""},
  };
  for (const Case& c : cases) {
    testsupport::TempDir tmp;
    std::string path = tmp / "e.log";
    auto plog = Make(path, 1);
    plog->Message("x.cpp", 1, OS_LOG_DEBUG, "%s", c.strText.c_str());
    std::vector<std::string> lines = MessageLines(testsupport::ReadFile(path));
    ASSERT_EQ(lines.size(), 1u) << c.strWritten.substr(0, 80);
    Head h;
    ASSERT_TRUE(ParseHead(lines[0] + (c.strWritten.empty() ? " " : ""), &h)) << lines[0].substr(0, 200);
    EXPECT_TRUE(h.text == c.strWritten) << h.text.substr(0, 80) << " (" << h.text.size() << " bytes)";
  }
}

// A log file is truncated at its banner only when no other writer holds it:
// a second log of the same file (another process, same name and start)
// leaves the first one's lines; once both are gone a new log begins empty.
TEST_F(LogTest, BannerNeverTruncatesUnderAnotherWriter) {
  std::string path = m_tmp / "shared.log";
  testsupport::WriteFile(path, "earlier run\r\n");
  auto pfirst = Make(path, 1);
  pfirst->Message("x.cpp", 1, OS_LOG_DEBUG, "first");
  auto psecond = Make(path, 1);
  psecond->Message("x.cpp", 2, OS_LOG_DEBUG, "second");
  pfirst->Message("x.cpp", 3, OS_LOG_DEBUG, "first again");
  std::string text = testsupport::ReadFile(path);
  EXPECT_EQ(text.find("earlier run"), std::string::npos) << "the first log began empty";
  for (const char* sz : {" first\r\n", " second\r\n", " first again\r\n"})
    EXPECT_NE(text.find(sz), std::string::npos) << sz << " in\n" << text;
  pfirst.reset();
  psecond.reset();
  auto pthird = Make(path, 1);
  pthird->Message("x.cpp", 4, OS_LOG_DEBUG, "third");
  std::vector<std::string> lines = MessageLines(testsupport::ReadFile(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("third"), std::string::npos);
}

// The log file is never opened through a link: a link planted at its name
// leaves the link's target untouched.
TEST_F(LogTest, LogFileLinkIsNotFollowed) {
  std::string tmpdir = m_tmp / "tmp3";
  ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
  testsupport::ScopedEnv env("TMPDIR", tmpdir.c_str());
  std::string victim = m_tmp / "victim.txt";
  testsupport::WriteFile(victim, "precious");
  std::string path = m_tmp / "linked.log";
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  auto plog = Make(path, 1);
  plog->Message("x.cpp", 1, OS_LOG_ERROR, "not there");
  plog->Flush();
  EXPECT_EQ(testsupport::ReadFile(victim), "precious");
}

// Writes lines of a_strText (numbered) until one lands in a_strFile: the
// writer has been told of the change to its log's name. False after the
// deadline.
bool LinesReach(COsLog* a_plog, const std::string& a_strFile, const std::string& a_strText) {
  int i = 0;
  return testsupport::PollUntil([&] {
    const std::string strLine = a_strText + " " + std::to_string(i++);
    a_plog->Message("x.cpp", 9, OS_LOG_ERROR, "%s", strLine.c_str());
    return testsupport::ReadFile(a_strFile).find(" " + strLine + "\r\n") != std::string::npos;
  });
}

// Each line lands in the file its path names, whatever became of the file
// the log began with, once the writer has been told of the change (it is
// not asked at every line): removed (a new file holds the lines), renamed
// away (the renamed file gets no more), replaced by a link (nothing written
// through it) or given to another user (left alone).
TEST_F(LogTest, EachLineGoesToTheFileItsPathNamesOnceTold) {
  std::string tmpdir = m_tmp / "tmp4";
  ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
  testsupport::ScopedEnv env("TMPDIR", tmpdir.c_str());
  const std::string path = m_tmp / "moving.log", moved = m_tmp / "moved.log", victim = m_tmp / "victim.txt";
  const std::string fallback = tmpdir + "/qvm.log";
  auto plog = Make(path, 1);
  plog->Message("x.cpp", 1, OS_LOG_ERROR, "one");
  plog->Message("x.cpp", 2, OS_LOG_ERROR, "two");
  EXPECT_NE(testsupport::ReadFile(path).find(" two\r\n"), std::string::npos);
  ASSERT_EQ(remove(path.c_str()), 0);
  EXPECT_TRUE(LinesReach(plog.get(), path, "three")) << "a removed log is made anew";
  ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
  EXPECT_TRUE(LinesReach(plog.get(), path, "four"));
  plog->Message("x.cpp", 4, OS_LOG_ERROR, "four again");
  EXPECT_EQ(testsupport::ReadFile(moved).find(" four again"), std::string::npos) << "a renamed log gets no more";
  EXPECT_NE(testsupport::ReadFile(path).find(" four again\r\n"), std::string::npos);
  testsupport::WriteFile(victim, "precious");
  ASSERT_EQ(remove(path.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  EXPECT_TRUE(LinesReach(plog.get(), fallback, "five")) << "a link at the name sends the lines to the fallback";
  EXPECT_EQ(testsupport::ReadFile(victim), "precious") << "no line through a link";
  ASSERT_EQ(remove(path.c_str()), 0);
  plog->Setup(path.c_str(), 1, nullptr, nullptr);
  plog->Message("x.cpp", 6, OS_LOG_ERROR, "six");
  plog->Message("x.cpp", 7, OS_LOG_ERROR, "seven");
  EXPECT_NE(testsupport::ReadFile(path).find(" seven\r\n"), std::string::npos);
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  EXPECT_TRUE(LinesReach(plog.get(), fallback, "eight"));
  const std::string strBefore = testsupport::ReadFile(path);
  plog->Message("x.cpp", 8, OS_LOG_ERROR, "eight again");
  EXPECT_EQ(testsupport::ReadFile(path), strBefore) << "another user's file is left alone";
}

// The lines written after the log was removed and before its writer was
// told (its watch wakes a moment later) land in the new file all the same,
// each once and in order, and a line written well before the removal (a
// clock tick) does not.
TEST_F(LogTest, LinesWrittenAfterARemovalLandInTheNewFile) {
  const std::string path = m_tmp / "removed.log";
  auto plog = Make(path, 1);
  plog->Message("x.cpp", 1, OS_LOG_ERROR, "before");
  timespec tsBefore{}, tsCoarse{};
  clock_gettime(CLOCK_REALTIME, &tsBefore);
  // The file system stamps the removal with the coarse clock.
  ASSERT_TRUE(testsupport::PollUntil([&] {
    clock_gettime(CLOCK_REALTIME_COARSE, &tsCoarse);
    return tsCoarse.tv_sec > tsBefore.tv_sec || (tsCoarse.tv_sec == tsBefore.tv_sec && tsCoarse.tv_nsec > tsBefore.tv_nsec);
  }));
  ASSERT_EQ(remove(path.c_str()), 0);
  constexpr int kAfter = 300;
  for (int i = 0; i < kAfter; i++) plog->Message("x.cpp", 2, OS_LOG_ERROR, "after %d", i);
  ASSERT_TRUE(LinesReach(plog.get(), path, "probe"));
  const std::string strNew = testsupport::ReadFile(path);
  std::string strMissing;
  size_t sizetAt = 0;
  for (int i = 0; i < kAfter; i++) {
    const std::string strLine = " after " + std::to_string(i) + "\r\n";
    const size_t sizetFound = strNew.find(strLine, sizetAt);
    if (sizetFound == std::string::npos || strNew.find(strLine, sizetFound + 1) != std::string::npos)
      strMissing += " " + std::to_string(i);
    else
      sizetAt = sizetFound;
  }
  EXPECT_EQ(strMissing, "") << "lines not in the new file once, in order";
  EXPECT_EQ(strNew.find(" before\r\n"), std::string::npos);
}

// A log renamed away (rotated, or taken by a collector) is whole once its
// writers let go of it: whoever renamed it takes its lock exclusively as
// soon as they have moved on, without waiting for another line, and finds
// every line written into it; the lines a writer wrote meanwhile are in
// the renamed file or the new one, each once.
TEST_F(LogTest, ARenamedLogIsWholeOnceItsWritersLetGo) {
  const std::string path = m_tmp / "rot.log", rotated = m_tmp / "rot.log.1";
  auto plog = Make(path, 1);
  plog->Message("x.cpp", 1, OS_LOG_DEBUG, "first");
  constexpr int kLines = 400;
  std::atomic<int> iWritten{0};
  std::thread writer([&] {
    for (int i = 0; i < kLines; i++) {
      plog->Message("x.cpp", 2, OS_LOG_DEBUG, "line %d", i);
      iWritten = i + 1;
    }
  });
  ASSERT_TRUE(testsupport::PollUntil([&] { return iWritten >= kLines / 4; }));
  ASSERT_EQ(rename(path.c_str(), rotated.c_str()), 0);
  const int iFd = open(rotated.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(iFd, 0);
  EXPECT_TRUE(testsupport::PollUntil([&] { return flock(iFd, LOCK_EX | LOCK_NB) == 0; }))
      << "a writer still holds the renamed log";
  const std::string strRotated = testsupport::ReadFile(rotated);
  writer.join();
  close(iFd);
  const std::string strAll = strRotated + testsupport::ReadFile(path);
  for (int i = 0; i < kLines; i++) {
    const std::string strLine = " line " + std::to_string(i) + "\r\n";
    const size_t sizetAt = strAll.find(strLine);
    EXPECT_NE(sizetAt, std::string::npos) << i;
    if (sizetAt != std::string::npos) {
      EXPECT_EQ(strAll.find(strLine, sizetAt + 1), std::string::npos) << i;
    }
  }
  EXPECT_EQ(testsupport::ReadFile(rotated), strRotated) << "the renamed log grew after its lock was taken";
}

// A line costs its write alone: once the log is written, the writer asks
// the file system nothing more for a line (no look at its name, no open).
// A child process writes lines where every other system call fails.
TEST_F(LogTest, ALineIsItsWriteAlone) {
  const std::string path = m_tmp / "one.log";
  OsChild child([&](OsChild&) {
    COsLog* plog = new COsLog("child", path.c_str(), 1, nullptr);
    plog->Message("x.cpp", 1, OS_LOG_DEBUG, "first");
    // (The writer's watch needs an inotify instance: none left, none here.)
    const int iProbe = inotify_init1(IN_CLOEXEC);
    if (iProbe < 0) return 78;
    close(iProbe);
    if (!AllowOnlyALinesCalls()) return 77;
    for (int i = 0; i < 100; i++) plog->Message("x.cpp", 2, OS_LOG_DEBUG, "line %d", i);
    return 0;
  });
  ASSERT_TRUE(child.Started());
  const int iRc = child.Wait();
  if (iRc == 77) GTEST_SKIP() << "no seccomp filter can be set here";
  if (iRc == 78) GTEST_SKIP() << "no inotify instance is left for this user";
  ASSERT_EQ(iRc, 0);
  const std::string strText = testsupport::ReadFile(path);
  for (int i = 0; i < 100; i++)
    EXPECT_NE(strText.find(" line " + std::to_string(i) + "\r\n"), std::string::npos) << i;
}

// The writer reaches its file through the chain of trust (its folder held,
// the file opened below it): a log path in a folder of another user gets
// nothing (the lines go to the fallback), and a line the walk's own
// moments would log is dropped, not written inside the writer's open.
TEST_F(LogTest, TheLogFileIsReachedThroughTheChainOfTrust) {
  std::string tmpdir = m_tmp / "tmp5";
  ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
  testsupport::ScopedEnv env("TMPDIR", tmpdir.c_str());
  const std::string own = m_tmp / "own";
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  struct Hook {
    std::string strFolder;
    COsLog* plog = nullptr;
    int iRan = 0;
    static void On(const char* a_szMoment, const char* a_szPath, void* a_pv) {
      Hook* p = static_cast<Hook*>(a_pv);
      if (strcmp(a_szMoment, "held") || p->strFolder != a_szPath || !p->plog) return;
      p->iRan++;
      p->plog->Message("x.cpp", 3, OS_LOG_ERROR, "from the walk");
    }
  } hook{own};
  auto plog = Make(own + "/x.log", 1);
  hook.plog = plog.get();
  OsTrustSetTestHook(Hook::On, &hook);
  plog->Message("x.cpp", 1, OS_LOG_ERROR, "mine");
  OsTrustSetTestHook(nullptr, nullptr);
  EXPECT_GE(hook.iRan, 1) << "the writer held no folder";
  EXPECT_NE(testsupport::ReadFile(own + "/x.log").find(" mine\r\n"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFile(own + "/x.log").find("from the walk"), std::string::npos);
  if (geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  const std::string his = m_tmp / "his";
  ASSERT_EQ(mkdir(his.c_str(), 0755), 0);
  ASSERT_EQ(chown(his.c_str(), 65534, 65534), 0);
  auto plogHis = Make(his + "/x.log", 1);
  plogHis->Message("x.cpp", 1, OS_LOG_ERROR, "not in his folder");
  EXPECT_EQ(ModeOf(his + "/x.log"), 0u) << "a log file was made in another user's folder";
  EXPECT_NE(testsupport::ReadFile(tmpdir + "/qvm.log").find(" not in his folder\r\n"), std::string::npos);
}

TEST_F(LogTest, NoLoggingSwitchesOffForTheProcess) {
  std::string path = m_tmp / "off.log";
  OsChild child([&](OsChild&) {
    setenv("QVM_NOLOGGING", "1", 1);
    COsLog* plog = new COsLog("child", path.c_str(), 1, nullptr);
    plog->Message("x.cpp", 1, OS_LOG_ERROR, "never");
    plog->Setup(path.c_str(), 1, nullptr, nullptr);
    plog->Message("x.cpp", 2, OS_LOG_ERROR, "never either");
    return COsLog::GetHopeless() == 99 && COsLog::SetHopeless(0) == 99 && COsLog::GetHopeless() == 99 ? 0 : 3;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(ModeOf(path), 0u) << "nothing written, not even the banner";
}

TEST_F(LogTest, ManyThreadsWriteWholeLines) {
  std::string path = m_tmp / "mt.log";
  auto plog = Make(path, 1);
  // The first line writes the banner; lines of other threads arriving while
  // it is written would be dropped.
  plog->Message("mt.cpp", 0, OS_LOG_DEBUG, "first");
  constexpr int kThreads = 8;
  constexpr int kLines = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; i++) plog->Message("mt.cpp", t, OS_LOG_DEBUG, "thread %d line %d", t, i);
    });
  for (std::thread& th : threads) th.join();
  std::vector<std::string> lines = MessageLines(testsupport::ReadFile(path));
  ASSERT_EQ(lines.size(), (size_t)(kThreads * kLines) + 1);
  lines.erase(lines.begin());
  std::set<int> sequences;
  for (const std::string& l : lines) {
    Head h;
    ASSERT_TRUE(ParseHead(l, &h)) << l;
    ASSERT_EQ(h.source, "mt" + std::string(30, ' '));
    ASSERT_EQ(h.text.rfind("thread ", 0), 0u) << l;
    sequences.insert(std::stoi(l.substr(0, 5)));
  }
  EXPECT_EQ(sequences.size(), lines.size()) << "every line has its own sequence number";
  const int b = COsCfg::IsLibrary() ? 5 : 4;
  EXPECT_EQ(*sequences.begin(), b + 1);
  EXPECT_EQ(*sequences.rbegin(), b + kThreads * kLines);
}

TEST_F(LogTest, AccessorsAndHelpers) {
  std::string path = m_tmp / "acc.log";
  int iHost = 0;  // outlives the log, which keeps pointing at it
  auto plog = Make(path, 0);
  char szSmall[4];
  EXPECT_EQ(plog->GetLogFile(szSmall, sizeof(szSmall)), OS_STS_BADARG);
  EXPECT_EQ(plog->GetLogFile(nullptr, 10), OS_STS_BADARG);
  char szPath[512];
  plog->GetFilename(szPath, sizeof(szPath));
  EXPECT_EQ(std::string(szPath), path);
  EXPECT_EQ(plog->GetDsState(), 9);
  EXPECT_EQ(plog->GetIsTWAIN(), 0);
  plog->Setup(nullptr, 0, nullptr, &iHost);
  EXPECT_EQ(plog->GetIsTWAIN(), 1);
  plog->SetDsState(5);
  EXPECT_EQ(iHost & 0xff, 5);
  EXPECT_EQ(plog->GetIsTWAIN(), 5);
  plog->SetDebugLevel(0x2 | 0x800);
  EXPECT_EQ(plog->GetDebugLevel(), 0x802) << "SetDebugLevel stores the word as it is";

  char szBuf[8] = "";
  EXPECT_EQ(COsLog::LogSStrPrintf(szBuf, sizeof(szBuf), "%s", "abc"), 3);
  EXPECT_EQ(COsLog::LogSStrCatf(szBuf, sizeof(szBuf), "%d", 12), 5);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(COsLog::LogSStrCatf(szBuf, sizeof(szBuf), "%s", "toolong"), -1);
  COsLog::LogSStrCat(szBuf, sizeof(szBuf), "xyzxyz");
  EXPECT_EQ(COsLog::LogSStrPrintf(nullptr, 4, "x"), -1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("LogSStrCatf failed...<%s>"), std::string::npos);
  EXPECT_NE(err.find("LogSStrCat failed...<xyzxyz>"), std::string::npos);
  EXPECT_STREQ(szBuf, "abc12");
  COsLog::LogSStrCat(szBuf, sizeof(szBuf), "d");
  EXPECT_STREQ(szBuf, "abc12d");

  COsLog::SetHopeless(0);
  EXPECT_EQ(COsLog::SetHopeless(1), 0);
  EXPECT_EQ(COsLog::SetHopeless(0), 1);
}

// Threads that all write the first lines of a new log at once must not
// leave logging suspended behind them.
TEST_F(LogTest, ConcurrentFirstLinesLeaveLoggingOn) {
  for (int round = 0; round < 25; round++) {
    std::string path = m_tmp / ("c" + std::to_string(round) + ".log");
    auto plog = Make(path, 1);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
      threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 20; i++) plog->Message("c.cpp", 1, OS_LOG_DEBUG, "x");
      });
    go = true;
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(COsLog::GetHopeless(), 0);
    plog->Message("c.cpp", 2, OS_LOG_DEBUG, "last");
    std::vector<std::string> lines = MessageLines(testsupport::ReadFile(path));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" last"), std::string::npos);
  }
}
