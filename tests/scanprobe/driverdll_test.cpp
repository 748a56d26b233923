// driverdll_test.cpp: scanprobe's driver client: its reading of replies, and
// its sequences against a scripted driver library (each command answered
// by the script, every task traced): ids, the commands sent after a failure,
// a driver that throws or answers no status, the package export with its
// progress line and the package names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverdll.h"
#include "os_osenv.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// Two environment variables lead the scripted driver to a script file and a trace file in the
// test's own directory. A test writes the script first, lets a client run, then reads the trace
// back as whole tasks or just as command names.
class DriverDll : public testing::Test {
 protected:
  void SetUp() override {
    m_penvScript.reset(new testsupport::ScopedEnv("QVM_SCRIPTEDDRIVER", (m_tmp / "script").c_str()));
    m_penvTrace.reset(new testsupport::ScopedEnv("QVM_SCRIPTEDDRIVER_TRACE", (m_tmp / "trace").c_str()));
  }
  void Script(const std::string& a_str) {
    testsupport::WriteFile(m_tmp / "script", a_str);
    // Emptying the trace with each new script means that Tasks() and Commands() cover only what
    // ran since the last Script() call.
    testsupport::WriteFile(m_tmp / "trace", "");
  }
  // The tasks the driver received.
  std::vector<std::string> Tasks() {
    std::vector<std::string> v;
    const std::string str = testsupport::ReadFile(m_tmp / "trace");
    // Each task in the trace ends with a line of "~~~"; the step of 4 skips those three characters
    // and the newline. Text after the last such line is not returned.
    for (size_t sizet = 0, sizetEnd; (sizetEnd = str.find("~~~\n", sizet)) != std::string::npos; sizet = sizetEnd + 4)
      v.push_back(str.substr(sizet, sizetEnd - sizet));
    return v;
  }
  // The command of each task.
  std::string Commands() {
    std::string str;
    for (const std::string& strTask : Tasks()) {
      // The command is the first element indented by exactly one tab: the 3 skips newline, tab and
      // '<', so "\n\t<get>" yields "get".
      const size_t sizetOpen = strTask.find("\n\t<") + 3;
      str += strTask.substr(sizetOpen, strTask.find('>', sizetOpen) - sizetOpen) + " ";
    }
    return str;
  }
  testsupport::TempDir m_tmp;
  // Declared after m_tmp, so both variables are released before the directory they point into.
  std::unique_ptr<testsupport::ScopedEnv> m_penvScript, m_penvTrace;
};

}  // namespace

TEST_F(DriverDll, ReadsTheStatusAndOnlyTheSerialNumberOfItsString) {
  const struct {
    const char* szReply;
    int iStatus;
    const char* szSerial;
  } acase[] = {
      {"<task><reportstatus><status>success</status></reportstatus></task>", 0, ""},
      {"<task><reportstatus><status>Success</status></reportstatus></task>", 1, ""},
      {"<task><reportstatus><status>success</status></reportstatus><reportstring><id>model</id>"
       "<valuecurrent>M1</valuecurrent></reportstring></task>",
       0, ""},
      {"<task><reportstatus><status>success</status></reportstatus><reportstring><id>serialnumber</id>"
       "<valuecurrent>A-0123456789012345678901234567890123</valuecurrent></reportstring></task>",
       0, "A-01234567890123456789012345678"},
      {"<task><reportstatus><status>success</status>", 18, "A-01234567890123456789012345678"},
  };
  // One client takes all the replies in order, because the serial number must outlast a reply that
  // brings none. The last case shows it: the cut-off reply gives 18 although it contains
  // "success", and the serial from the case before stays. That serial came in with 36 characters
  // and is kept at 31. The status is compared with case, so "Success" counts as a failure.
  CDriverDll driverdll;
  for (const auto& c : acase) {
    EXPECT_EQ(driverdll.Process(c.szReply), c.iStatus) << c.szReply;
    EXPECT_STREQ(driverdll.GetSerialNumberText(), c.szSerial) << c.szReply;
  }
}

TEST_F(DriverDll, NumbersTasksFromTheSameFirstIdInEachClient) {
  Script("");
  for (int i = 0; i < 2; i++) {
    CDriverDll driverdll;
    ASSERT_TRUE(driverdll.Open(testsupport::ScriptedDriver()));
    EXPECT_EQ(driverdll.GetSerialNumber(), 0);
    EXPECT_STREQ(driverdll.GetSerialNumberText(), "SCRIPTED-0123456789-ABCDEF");
    EXPECT_EQ(Commands(), "interfaceopen sessionbegin get sessionend interfaceclose ");
    const std::vector<std::string> v = Tasks();
    // Stops the test here on a wrong count, since v[0] and v[4] are read next. Five tasks numbered
    // from 268435456 end at 268435460.
    ASSERT_EQ(v.size(), 5u);
    EXPECT_NE(v[0].find("id='00000000000268435456'"), std::string::npos) << v[0];
    EXPECT_NE(v[4].find("id='00000000000268435460'"), std::string::npos) << v[4];
    // Clears the first client's tasks, so that the second turn sees only its own five and can show
    // that numbering starts over.
    Script("");
  }
}

// What is sent after a failure depends on how far the sequence got. A failed get still ends the
// session and closes the interface, a failed sessionbegin only closes the interface, and a failed
// interfaceopen sends nothing more. A failed closing step also makes the whole call fail, even
// though the get before it succeeded.
TEST_F(DriverDll, AFailedStepStillClosesWhatWasOpened) {
  const struct {
    const char* szScript;
    const char* szCommands;
  } acase[] = {
      {"get fail\n", "interfaceopen sessionbegin get sessionend interfaceclose "},
      {"get throw\n", "interfaceopen sessionbegin get sessionend interfaceclose "},
      {"get nostatus\n", "interfaceopen sessionbegin get sessionend interfaceclose "},
      {"get Success\n", "interfaceopen sessionbegin get sessionend interfaceclose "},
      {"sessionend fail\n", "interfaceopen sessionbegin get sessionend interfaceclose "},
      {"interfaceclose fail\n", "interfaceopen sessionbegin get sessionend interfaceclose "},
      {"sessionbegin fail\n", "interfaceopen sessionbegin interfaceclose "},
      {"interfaceopen fail\n", "interfaceopen "},
  };
  for (const auto& c : acase) {
    Script(c.szScript);
    CDriverDll driverdll;
    ASSERT_TRUE(driverdll.Open(testsupport::ScriptedDriver()));
    EXPECT_NE(driverdll.GetSerialNumber(), 0) << c.szScript;
    EXPECT_EQ(Commands(), c.szCommands) << c.szScript;
  }
}

// The return value and the exit code are judged separately: a failed interfaceclose returns 1 but
// leaves exit code 0, while a refused export returns 0 with exit code 12. The package name "p"
// gains ".dzlog.zip", but "q.DZLOG.ZIP" is sent unchanged, so the ending is recognised in either
// case.
TEST_F(DriverDll, BuildsThePackageWithItsProgressLine) {
  const struct {
    const char* szScript;
    const char* szPackage;
    int iSimulation;
    bool blProgress;
    int iResult, iExit;
    const char* szOut;  // expected within the output ("" for none at all)
    const char* szFilename;
  } acase[] = {
      {"export progress 2\n", "p", 0, true, 0, 0, "\r| Step 2 of 3: 100 of 300", "p.dzlog.zip"},
      {"export progress 1\n", "p", 0, true, 0, 0, "DZLOG completed...success\nFile is: p.dzlog.zip\n", ""},
      {"export progress 1 fail\n", "q.DZLOG.ZIP", 0, true, 0, 12, "DZLOG completed...fail\n", "q.DZLOG.ZIP"},
      // A package the driver refuses is the answer in both forms: 0, exit 12.
      {"export:dzlogprogress.begin fail\n", "p", 0, true, 0, 12, "Error creating DZLOG: <fail>\n", ""},
      {"export success\n", "p", 0, false, 0, 0, "", "p.dzlog.zip"},
      {"export fail\n", "p", 0, false, 0, 12, "", ""},
      {"sessionbegin fail\n", "p", 0, true, 1, 12, "Error accessing scanner: <fail>\n", ""},
      {"interfaceclose fail\n", "p", 0, false, 1, 0, "", ""},
      {"", "p", 2, true, 1, 11, "Scanner not found...\n", ""},
  };
  for (const auto& c : acase) {
    Script(c.szScript);
    CDriverDll driverdll;
    ASSERT_TRUE(driverdll.Open(testsupport::ScriptedDriver()));
    int iExit = 0;
    testing::internal::CaptureStdout();
    // Only the case with simulation 2 passes no device text; it expects "Scanner not found..." and
    // exit code 11.
    const int iResult = driverdll.GetDzlog(c.iSimulation == 2 ? nullptr : "<device/>", c.iSimulation, "m",
                                           c.szPackage, "a comment", false, c.blProgress, &iExit);
    const std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(iResult, c.iResult) << c.szScript;
    EXPECT_EQ(iExit, c.iExit) << c.szScript;
    if (c.szOut[0]) {
      EXPECT_NE(strOut.find(c.szOut), std::string::npos) << c.szScript << strOut;
    } else {
      EXPECT_EQ(strOut, "") << c.szScript;
    }
    // An empty name in the table means that the name is not checked, not that none was sent.
    if (c.szFilename[0]) {
      EXPECT_NE(testsupport::ReadFile(m_tmp / "trace").find(std::string("<filename><![CDATA[") + c.szFilename + "]]>"),
                std::string::npos)
          << c.szScript;
    }
  }
  // Without a device text the driver is asked to simulate the scanner.
  Script("");
  CDriverDll driverdll;
  ASSERT_TRUE(driverdll.Open(testsupport::ScriptedDriver()));
  // Starting from -1 shows that a successful call without progress does not touch the exit code.
  int iExit = -1;
  testing::internal::CaptureStdout();
  const int iResult = driverdll.GetDzlog(nullptr, 0, "m", "p", "", true, false, &iExit);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(iResult, 0);
  EXPECT_EQ(iExit, -1);
  const std::vector<std::string> v = Tasks();
  ASSERT_FALSE(v.empty());
  // The simulate block is expected in the first task, with an empty model name.
  EXPECT_NE(v[0].find("<simulate>\n\t\t\t<simulation>once</simulation>\n\t\t\t<simmodel></simmodel>\n\t\t</simulate>"),
            std::string::npos)
      << v[0];
}

// A carriage return moves to the line's start without erasing it, so the client has to remember
// the length of its last text. "short" is therefore padded with spaces to the 20 characters of "a
// long progress text". No driver needs to be open for this.
TEST_F(DriverDll, AShorterProgressLineLeavesNothingBehind) {
  CDriverDll driverdll;
  testing::internal::CaptureStdout();
  driverdll.DisplayProgress("%s", "a long progress text");
  driverdll.DisplayProgress("%s", "short");
  const std::string strOut = testing::internal::GetCapturedStdout();
  EXPECT_EQ(strOut, "\r| a long progress text\r| short               ");
}
