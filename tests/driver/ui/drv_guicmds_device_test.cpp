// The UI program's device operations in a driver session (calibration,
// diagnostics, firmware download): each reaches the simulated scanner as
// its task, with the UI's arguments, and the UI gets the scanner's outcome;
// and the scanning dialog of two scans in a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_guicmdsfixture.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using namespace drvguicmds;

// One device operation the device layer passes straight on: the UI's
// command, the scanner's task it becomes and a text that task must carry
// (the UI's arguments).
struct DeviceCase {
  const char* szUi;
  const char* szScannerTask;
  const char* szCarried;
};

const DeviceCase s_adevicecase[] = {
    {"\t<calibratereset>\n\t</calibratereset>\n", "calibratereset", ""},
    {"\t<downloadbegin><datafile><filename>/fw/sim&amp;1.bin</filename><datasize>1234</datasize></datafile>"
     "</downloadbegin>\n",
     "downloadbegin", "/fw/sim&amp;1.bin"},
    {"\t<downloadrun>\n\t</downloadrun>\n", "downloadrun", ""},
    {"\t<downloadend>\n\t</downloadend>\n", "downloadend", ""},
};

// The scanner's tasks of that name in its trace.
int ScannerTasks(const std::string& a_strTrace, const std::string& a_strTask) {
  return Count(a_strTrace, "<" + a_strTask + ">");
}

// Each operation reaches the scanner with the UI's arguments and answers
// "success"; when the scanner refuses it, the UI hears "fail", once.
TEST_F(GuiCommands, DeviceOperationsReachTheScannerAndAnswerItsOutcome) {
  long long llId = 10;
  for (const DeviceCase& c : s_adevicecase) {
    SCOPED_TRACE(c.szScannerTask);
    Scenario("");
    const int iBefore = ScannerTasks(ScannerTrace(), c.szScannerTask);
    std::string strReply = Ui(c.szUi, ++llId);
    EXPECT_EQ("success", Element(strReply, "status")) << strReply;
    const std::string strTrace = ScannerTrace();
    EXPECT_EQ(iBefore + 1, ScannerTasks(strTrace, c.szScannerTask)) << strTrace;
    EXPECT_NE(std::string::npos, After(strTrace, "<" + std::string(c.szScannerTask) + ">").find(c.szCarried))
        << strTrace;

    Scenario(std::string("status ") + c.szScannerTask + " fail\n");
    strReply = Ui(c.szUi, ++llId);
    EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
    EXPECT_EQ(iBefore + 2, ScannerTasks(ScannerTrace(), c.szScannerTask));
    EXPECT_FALSE(AnotherReplyBefore(llId, llId + 1)) << "one reply per request";
    ++llId;
  }
}

// A calibration: begin (which starts the first step), a further step, end;
// each answered once, the end sent to the scanner once. A begin the scanner
// refuses is "fail".
TEST_F(GuiCommands, ACalibrationBeginsRunsAndEnds) {
  EXPECT_EQ("success", Element(Ui("\t<calibratebegin>\n\t</calibratebegin>\n", 5), "status"));
  EXPECT_EQ(1, ScannerTasks(ScannerTrace(), "calibratebegin"));
  EXPECT_EQ("success", Element(Ui("\t<calibraterun>\n\t</calibraterun>\n", 6), "status"));
  const std::string strEnd = Ui("\t<calibrateend>\n\t</calibrateend>\n", 7);
  EXPECT_EQ("success", Element(strEnd, "status")) << strEnd;
  EXPECT_TRUE(testsupport::PollUntil([&] { return ScannerTasks(ScannerTrace(), "calibraterun") >= 1; }));
  EXPECT_EQ(1, ScannerTasks(ScannerTrace(), "calibrateend"));
  EXPECT_FALSE(AnotherReplyBefore(7, 8)) << "one reply per request";

  Scenario("status calibratebegin fail\n");
  EXPECT_EQ("fail", Element(Ui("\t<calibratebegin>\n\t</calibratebegin>\n", 9), "status"));
  EXPECT_EQ(2, ScannerTasks(ScannerTrace(), "calibratebegin"));
  EXPECT_FALSE(AnotherReplyBefore(9, 10)) << "one reply per request";
}

// Diagnostics: begin and end reach the scanner once each and report the
// registered values; a run between them is answered once; an end without a
// begin sends nothing. While the test reads nothing, the UI program takes
// the session's health checks (every 50 ms here) off the link beyond what
// the link holds (ten messages): the driver's writer, which gives the link
// up after a write that waited 10 s for room, then still answers the end.
TEST_F(GuiCommands, DiagnosticsBeginRunAndEnd) {
  std::string strReply = Ui("\t<diagnosticbegin>\n\t</diagnosticbegin>\n", 5);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_NE(std::string::npos, strReply.find("<reportvalues>")) << strReply;
  EXPECT_EQ(1, ScannerTasks(ScannerTrace(), "diagnosticbegin"));
  strReply = Ui("\t<diagnosticrun><id>diaglampfront</id><value>on</value></diagnosticrun>\n", 6);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_TRUE(testsupport::PollUntil([&] { return m_ui.Unread() > 20; }, 30000)) << m_ui.Unread();
  strReply = Ui("\t<diagnosticend>\n\t</diagnosticend>\n", 7);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_NE(std::string::npos, strReply.find("<reportaccesses>")) << strReply;
  const int iEnds = ScannerTasks(ScannerTrace(), "diagnosticend");
  EXPECT_LE(1, iEnds);
  EXPECT_EQ("success", Element(Ui("\t<diagnosticend>\n\t</diagnosticend>\n", 8), "status"));
  EXPECT_EQ(iEnds, ScannerTasks(ScannerTrace(), "diagnosticend"));
  EXPECT_FALSE(AnotherReplyBefore(8, 9)) << "one reply per request";
}

// Each scan opens the scanning dialog afresh: the second scan's first
// health check counts its images from zero again.
TEST_F(GuiCommands, EachScanCountsItsImagesFromZero) {
  const std::string strMark = "<id>imagestransferred</id>";
  for (int iScan = 0; iScan < 2; iScan++) {
    SCOPED_TRACE(iScan);
    Scenario("sheets 1\n");
    EXPECT_EQ("success", Element(Ui("\t<requestscan>\n\t</requestscan>\n", 5 + iScan), "status"));
    EXPECT_EQ("0", Element(After(UiTaskWith(strMark), strMark), "value"));
    int iImages = 0;
    std::string strEnd;
    testsupport::PollUntil([&] {
      const std::string strReply = Run(Task(11, "<getoutput></getoutput>"));
      const std::string strStatus = Element(strReply, "status");
      if (strStatus == "success")
        iImages++;
      else if (strStatus != "noimageready" && strStatus != "endofsheet")
        strEnd = strStatus;
      return !strEnd.empty();
    }, 60000);
    EXPECT_EQ(2, iImages);
    EXPECT_EQ("endofoutput", strEnd);
    EXPECT_EQ("success", Element(Run(Task(12, "<scanend></scanend>")), "status"));
  }
}

// The automatic colour learning tells the UI program its outcome in a
// message box with the label table's text, in the session's language.
TEST_F(GuiCommands, TheLearningsOutcomeIsShownWithTheLabelTableText) {
  const struct {
    const char* szLanguage;
    const char* szScenario;
    const char* szText;  // "autocolorlearn_messagesuccess" (up to its first number) or "..._messagelessdoc"
  } acase[] = {
      {"en_usa", "sheets 5\n", "Please use a Color Amount value of "},
      {"en_usa", "sheets 4\n", "Not enough documents were scanned to learn from."},
      {"de_deu", "sheets 5\n", "Verwenden Sie einen Farbmengenwert von "},
      {"de_deu", "sheets 4\n", "Es wurden zu wenige Dokumente zum Lernen gescannt."},
  };
  const int iBin = CDatabase::GetBinFromWindowBin(m_pdatabase->GetWindowBin());
  m_pdatabase->SetCurrentLongFromIdBin(DB_ID_AUTOCOLORCONTENT, iBin, 5);
  long long llId = 5;
  for (const auto& c : acase) {
    SCOPED_TRACE(std::string(c.szLanguage) + " " + c.szScenario);
    const std::string strSet =
        Ui(std::string("\t<set>\n\t\t<id>language</id>\n\t\t<value>") + c.szLanguage + "</value>\n\t</set>\n", llId++);
    ASSERT_EQ("success", Element(strSet, "status")) << strSet;
    Scenario(c.szScenario);
    EXPECT_NE("", Ui("\t<autocolorlearn>\n\t</autocolorlearn>\n", llId++));
    const std::string strBox = UiTaskWith(c.szText);
    ASSERT_NE("", strBox);
    // The user presses OK.
    EXPECT_EQ("ok", Element(strBox, "buttons")) << strBox;
    const std::string strDialog = Element(strBox, "dialogtype");
    const std::string strAnswer = strDialog == "message" ? "messagecleared" : "dialogcleared";
    m_ui.Send("\t<" + strAnswer + ">\n\t\t<button>ok</button>\n\t\t<dialogtype>" + strDialog + "</dialogtype>\n\t</" +
                  strAnswer + ">\n",
              ++m_llAnswerId);
  }
  EXPECT_EQ("success", Element(Ui("\t<set>\n\t\t<id>language</id>\n\t\t<value>en_usa</value>\n\t</set>\n", llId), "status"));
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
