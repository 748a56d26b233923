// The driver assistant in whole sessions through the exported DriverEntry:
// guidepost (the assistant stand-in) installed beside driver.so, the
// simulated duplex scanner with an interactive multifeed on sheet 2 of 3.
// The operator settles the multifeed in the program and the scan goes on as
// chosen; without the program (or when it leaves) the scanner's proposal
// stands.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#if defined(QVM_HAVE_PEER_SIMSCANNER) && defined(QVM_HAVE_PEER_GUIDEPOST)
#include "scanpanel_tracefile.h"
#include "testpaths.h"

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Attribute;
using drvsessionsteps::Element;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

std::string Set(int a_iId, const std::string& a_strName, const std::string& a_strValue) {
  return Task(a_iId, "<set><id>" + a_strName + "</id><valuecurrent>" + a_strValue + "</valuecurrent></set>");
}
// A getoutput repeated past "noimageready".
std::string Output(int a_iId) { return "UNTILNOT:noimageready|" + Task(a_iId, "<getoutput></getoutput>"); }
const std::string kScanEnd = Task(60, "<scanend></scanend>");

std::vector<std::string> Records(const std::string& a_strTrace, const char* a_szKind) {
  std::vector<std::string> vstr;
  for (const scanpanel::TraceEntry& entry : scanpanel::TraceRead(a_strTrace))
    if (entry.strKind == a_szKind) vstr.push_back(entry.strText);
  return vstr;
}

// The command element of each task the program received.
std::vector<std::string> Commands(const std::string& a_strTrace) {
  std::vector<std::string> vstr;
  for (const std::string& strTask : Records(a_strTrace, "in")) {
    size_t at = strTask.find(">\n\t<");
    if (at == std::string::npos) continue;
    at += 4;
    vstr.push_back(strTask.substr(at, strTask.find_first_of(">", at) - at));
  }
  return vstr;
}

int Count(const std::vector<std::string>& a_vstr, const std::string& a_str) {
  return (int)std::count(a_vstr.begin(), a_vstr.end(), a_str);
}

class SessionAssistant : public ::testing::Test {
 public:
  void TestBody() override {}
  void SetUp() override {
    m_strProgram = m_process.Lib() + "/guidepost";
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerGuidepost(), m_strProgram, ec)) << ec.message();
    chmod(m_strProgram.c_str(), 0755);
    m_strTrace = m_process.Root() + "/../guidepost.trace";
    m_strScript = m_process.Root() + "/../guidepost.script";
    testsupport::WriteFile(m_strScript, "");
    m_process.SetEnv("QVM_GUIDEPOST_TRACE", m_strTrace.c_str());
    m_process.SetEnv("QVM_GUIDEPOST_SCRIPT", m_strScript.c_str());
    m_process.Scenario("sheets 3\nmultifeed 2\n");
  }
  // Open, begin, the interactive multifeed response, scan begin; then the
  // steps; then scan end, session end and close. The replies of the steps
  // and of the scan end.
  std::vector<std::string> Scan(const std::vector<std::string>& a_steps) {
    std::vector<std::string> steps = {kOpenStep, kBeginStep, Set(3, "multifeedlengthenabled", "true"),
                                      Set(4, "multifeedresponse", "interactiveholdpaperatexit")};
    steps.insert(steps.end(), m_vstrPre.begin(), m_vstrPre.end());
    steps.push_back(Task(10, "<scanbegin></scanbegin>"));
    steps.insert(steps.end(), a_steps.begin(), a_steps.end());
    steps.insert(steps.end(), {kScanEnd, kEndStep, kCloseStep});
    std::vector<std::string> replies = m_process.Run(steps);
    for (size_t i = 2; i < 5 + m_vstrPre.size(); i++) EXPECT_EQ(Status(replies[i]), "success") << replies[i];
    return std::vector<std::string>(replies.begin() + 5 + m_vstrPre.size(), replies.end() - 2);
  }
  // Getoutputs past noimageready until the end: what the caller was handed
  // (sheet and side of each image, and the statuses).
  // Each output is followed by the image end of its image (when it is one).
  std::vector<std::string> Outputs(int a_iCount) {
    std::vector<std::string> steps;
    for (int i = 0; i < a_iCount; i++) {
      steps.push_back(Output(11 + i));
      steps.push_back("IMAGEEND:" + std::to_string(kFirstStep + (int)m_vstrPre.size() + 2 * i));
    }
    return steps;
  }
  // The replies of the outputs only.
  static std::vector<std::string> Handed(const std::vector<std::string>& a_replies, int a_iCount) {
    std::vector<std::string> vstr;
    for (int i = 0; i < a_iCount && 2 * i < (int)a_replies.size(); i++) vstr.push_back(Handed(a_replies[2 * i]));
    return vstr;
  }
  static constexpr int kFirstStep = 5;
  static std::string Handed(const std::string& a_strReply) {
    const std::string strStatus = Status(a_strReply);
    if (strStatus != "success") return strStatus;
    return Element(a_strReply, "outputsheetcount") + Element(a_strReply, "cameratype").substr(0, 1);
  }
  // The file names of the images the program was shown.
  std::vector<std::string> Shown() {
    std::vector<std::string> vstr;
    for (const std::string& str : Records(m_strTrace, "in"))
      if (str.find("<showimage>") != std::string::npos) vstr.push_back(Element(str, "imagefilename"));
    return vstr;
  }
  // No process runs our copy of the program (its path is this test's own).
  bool ProgramLeft() {
    const std::string strProgram = std::filesystem::canonical(m_strProgram).string();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      std::error_code ecExe;
      if (std::filesystem::read_symlink(entry.path() / "exe", ecExe).string() == strProgram) return false;
    }
    return true;
  }

  EntryProcess m_process{true, true};
  std::string m_strProgram, m_strTrace, m_strScript;
  // Tasks between the multifeed response and the scan begin (ids from 5).
  std::vector<std::string> m_vstrPre;
};

}  // namespace

TEST_F(SessionAssistant, TheOperatorContinuesAMultifeedAndTheHeldSheetFollows) {
  const std::vector<std::string> replies = Scan(Outputs(7));
  EXPECT_EQ(Handed(replies, 7), (std::vector<std::string>{"1f", "1r", "2f", "2r", "3f", "3r", "endofoutput"}));
  // The images shown in the program never reach the caller; the scanner
  // got the image end of each.
  const std::vector<std::string> vstrShown = Shown();
  ASSERT_EQ(2u, vstrShown.size());
  const std::string strScanner = m_process.ScannerTraceText();
  for (const std::string& strName : vstrShown) {
    for (const std::string& strReply : replies) EXPECT_EQ(strReply.find(strName), std::string::npos) << strReply;
    EXPECT_NE(strScanner.find("<imagefilename>" + strName), std::string::npos) << strName;
  }
  // The operator's answer is acknowledged with its own id.
  std::string strAnswerId;
  for (const std::string& str : Records(m_strTrace, "out"))
    if (str.find("<userinput>") != std::string::npos) strAnswerId = Attribute(str, "id");
  ASSERT_FALSE(strAnswerId.empty());
  bool blAcknowledged = false;
  for (const std::string& str : Records(m_strTrace, "in"))
    blAcknowledged |= Attribute(str, "reply") == strAnswerId && Status(str) == "success";
  EXPECT_TRUE(blAcknowledged) << strAnswerId;
  for (const std::string& str : Records(m_strTrace, "argv")) EXPECT_EQ(std::filesystem::canonical(m_strProgram), str);
  const std::vector<std::string> vstrCommands = Commands(m_strTrace);
  EXPECT_EQ(1, Count(vstrCommands, "showbegin"));
  EXPECT_EQ(2, Count(vstrCommands, "showimage"));
  EXPECT_EQ(1, Count(vstrCommands, "showend"));
  EXPECT_EQ(1, Count(vstrCommands, "userinput"));
  EXPECT_EQ("interfaceclose", vstrCommands.back());
  EXPECT_NE(strScanner.find("<useraction>continue</useraction>"), std::string::npos) << strScanner;
  EXPECT_TRUE(ProgramLeft());
}

namespace {

// The driver's keys of the installed model (its const.ini, section dsIdentity).
void DriverKeys(EntryProcess& a_process, const std::string& a_strLines) {
  a_process.MakeFolders("var/zunar/simduplex1/driver");
  testsupport::WriteFile(a_process.Root() + "/var/zunar/simduplex1/driver/const.ini", "[dsIdentity]\n" + a_strLines);
}

}  // namespace

// What the caller gets and whether the program ran, by the operator's
// choice, the keys and variables that turn the program off or start it
// late (or link it over shared-memory rings), and a program that leaves
// before it is ready.
TEST_F(SessionAssistant, TheChoiceTheKeysAndALostProgramDecideTheScan) {
  const std::vector<std::string> vstrAll = {"1f", "1r", "2f", "2r", "3f", "3r", "endofoutput"};
  const struct {
    const char* szName;
    const char* szScenario;
    const char* szScript;
    const char* szForce;
    const char* szKeys;
    std::vector<std::string> vstrHanded;
    bool blStarted;
    const char* szAnswer;
  } acase[] = {
      {"endofjob", nullptr, "answer endofjob\n", nullptr, nullptr, {"1f", "1r", "endofoutput"}, true, "endofjob"},
      {"endofjob over shared-memory rings", nullptr, "answer endofjob\n", nullptr, "ForceGuiSockets=3\n",
       {"1f", "1r", "endofoutput"}, true, "endofjob"},
      {"none", nullptr, "", "NONE", nullptr, vstrAll, false, "continue"},
      {"exit after interfaceopen", nullptr, "on interfaceopen exit\n", nullptr, nullptr, vstrAll, true, "continue"},
      {"bounce", nullptr, "", nullptr, "ForceDriverAssistantBounce=1\n", vstrAll, true, "continue"},
      {"bounce without multifeed", "sheets 1\n", "", nullptr, "ForceDriverAssistantBounce=1\n",
       {"1f", "1r", "endofoutput"}, false, nullptr},
      {"without multifeed", "sheets 1\n", "", nullptr, nullptr, {"1f", "1r", "endofoutput"}, true, nullptr},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szName);
    SessionAssistant session;
    session.SetUp();
    if (c.szScenario) session.m_process.Scenario(c.szScenario);
    testsupport::ReplaceFile(session.m_strScript, c.szScript);
    if (c.szForce) session.m_process.SetEnv("QVM_FORCEGUIDEPOST", c.szForce);
    if (c.szKeys) DriverKeys(session.m_process, c.szKeys);
    // A program started at scan begin may still be on its way when a scan
    // without a question ends (its start is then called off): the scan ends
    // once it has run.
    std::vector<std::string> steps = Outputs((int)c.vstrHanded.size());
    if (c.blStarted) steps.push_back("UNTIL:" + session.m_strTrace + "=argv ");
    const std::vector<std::string> replies = session.Scan(steps);
    EXPECT_EQ(Handed(replies, (int)c.vstrHanded.size()), c.vstrHanded);
    EXPECT_EQ(c.blStarted, !Records(session.m_strTrace, "argv").empty());
    if (c.szAnswer) {
      const std::string strScanner = session.m_process.ScannerTraceText();
      EXPECT_NE(strScanner.find(std::string("<useraction>") + c.szAnswer + "</useraction>"), std::string::npos);
    }
    EXPECT_TRUE(session.ProgramLeft());
  }
}

// ForceShowDriverAssistant 0 leaves the program to the indicator settings
// (the caller's uiprogress and uimessage): with both off no program is
// started at all and the scanner's proposal stands; the warm-up message
// alone (on by default) still wants it.
TEST_F(SessionAssistant, WithoutForcedShowTheIndicatorsDecide) {
  const struct {
    const char* szName;
    std::vector<std::string> vstrPre;
    const char* szScript;
    std::vector<std::string> vstrHanded;
    bool blStarted;
    const char* szAnswer;
  } acase[] = {
      {"indicators off", {Set(5, "uiprogress", "false"), Set(6, "uimessage", "false")}, "answer endofjob\n",
       {"1f", "1r", "2f", "2r", "3f", "3r", "endofoutput"}, false, "continue"},
      {"warm-up message on", {Set(5, "uiprogress", "false")}, "answer endofjob\n", {"1f", "1r", "endofoutput"}, true,
       "endofjob"},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szName);
    SessionAssistant session;
    session.SetUp();
    DriverKeys(session.m_process, "ForceShowDriverAssistant=0\n");
    testsupport::ReplaceFile(session.m_strScript, c.szScript);
    session.m_vstrPre = c.vstrPre;
    const std::vector<std::string> replies = session.Scan(session.Outputs((int)c.vstrHanded.size()));
    EXPECT_EQ(Handed(replies, (int)c.vstrHanded.size()), c.vstrHanded);
    EXPECT_EQ(c.blStarted, !Records(session.m_strTrace, "argv").empty());
    const std::string strScanner = session.m_process.ScannerTraceText();
    EXPECT_NE(strScanner.find(std::string("<useraction>") + c.szAnswer + "</useraction>"), std::string::npos);
    EXPECT_TRUE(session.ProgramLeft());
  }
}

// One program a scan: each scan end sends interfaceclose and the program
// leaves; one that stays is ended after its grace. None is left.
TEST_F(SessionAssistant, EveryScanEndsItsProgram) {
  m_process.Scenario("sheets 1\n");
  // The first scan ends once its program has the link (a scan that ends
  // sooner ends without one); the second scan's program is told to stay
  // after interfaceclose, and its scan ends once that program has started
  // (a start still on its way when the scan ends is called off).
  std::vector<std::string> steps = {Output(11), Output(12), Output(13), "UNTIL:" + m_strTrace + "=<interfaceopen>",
                                    kScanEnd,
                                    "WRITE:" + m_strScript + "=ignoreinterfaceclose\n",
                                    Task(20, "<scanbegin></scanbegin>"), Output(21), Output(22), Output(23),
                                    "UNTILCOUNT:2:" + m_strTrace + "=argv "};
  const std::vector<std::string> replies = Scan(steps);
  EXPECT_EQ(replies[3], "found");
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];
  EXPECT_EQ(Status(replies[9]), "endofoutput") << replies[9];
  EXPECT_EQ(replies[10], "found");
  EXPECT_EQ(Status(replies[11]), "success") << replies[11];
  EXPECT_EQ(2u, Records(m_strTrace, "argv").size());
  EXPECT_TRUE(ProgramLeft());
  // The first program had the link when its scan ended; the second may not
  // have it yet when its scan ends (it is then ended after its grace).
  EXPECT_LE(1, Count(Commands(m_strTrace), "interfaceclose"));
}

#endif
