// The operator's dialogs in the UI program during a driver session: a scan
// that meets a multifeed, fills the driver's image queue, fails or cannot
// start, an automatic colour learning that meets a multifeed or fails, and
// a calibration or firmware download the scanner refuses. Each
// dialog shows its own text from the label table, in the session's
// language, as the UI program receives it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "drv_guicmdsfixture.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using namespace drvguicmds;

// The label table's texts (database/catalogue/db_labels.tsv) per language.
struct Texts {
  const char* szLanguage;
  const char* szMultifeed;          // "messagemultifeed"
  const char* szLowMemory;          // "messagelowmemory"
  const char* szError;              // "messageerror"
  const char* szCalibrationFailed;  // "messagecalibrationfailed"
  const char* szDownloadFailed;     // "messagefwdownloadfailed"
};
const Texts kTexts[] = {
    {"en_usa", "A multifeed was detected.", "Low memory.", "Error", "The calibration failed.",
     "The firmware download failed."},
    {"de_deu", "Ein Mehrfacheinzug wurde erkannt.", "Zu wenig Arbeitsspeicher.", "Fehler",
     "Die Kalibrierung ist fehlgeschlagen.", "Das Herunterladen der Firmware ist fehlgeschlagen."},
};

// What the operator does, what the scanner answers, and the dialog that follows.
struct DialogCase {
  const char* szWhat;
  const char* szScenario;
  const char* szUi;           // the UI program's command
  const char* szOutputEnd;    // a scan: the status the application's getoutput ends with; else null
  bool blFillQueue;           // a scan: the application waits until the image queue is full
  const char* szDialogType;   // the dialog's dialogtype and messagetype
  const char* szMessageType;
  const char* Texts::*pszText;
};
const char kRequestScan[] = "\t<requestscan>\n\t</requestscan>\n";
const char kAutoColorLearn[] = "\t<autocolorlearn>\n\t</autocolorlearn>\n";
// A scan that fills the driver's image queue.
const DialogCase kQueueFull = {"image queue full", "pages 150\n", kRequestScan, "nomemory", true, "scanning",
                               "error", &Texts::szLowMemory};
const DialogCase kCases[] = {
    {"multifeed", "sheets 1\nstatus getoutput multifeed 1\n", kRequestScan, "multifeed", false, "scanning",
     "multifeed", &Texts::szMultifeed},
    {"scan failed", "sheets 1\nstatus getoutput criticalerror 1\n", kRequestScan, "criticalerror", false, "scanning",
     "error", &Texts::szError},
    {"scan refused", "status setconfig fail 1\n", kRequestScan, nullptr, false, "message", "error", &Texts::szError},
    {"learning multifeed", "sheets 5\nstatus getoutput multifeed 1\n", kAutoColorLearn, nullptr, false, "message",
     "error", &Texts::szMultifeed},
    {"learning failed", "sheets 5\nstatus getoutput criticalerror 1\n", kAutoColorLearn, nullptr, false, "message",
     "error", &Texts::szError},
    {"calibration refused", "status calibratebegin fail\n", "\t<calibratebegin>\n\t</calibratebegin>\n", nullptr,
     false, "calibrate", "error", &Texts::szCalibrationFailed},
    {"download refused", "status downloadrun fail\n", "\t<downloadrun>\n\t</downloadrun>\n", nullptr, false,
     "firmwaredownload", "error", &Texts::szDownloadFailed},
};

class GuiDialogs : public GuiCommands {
 protected:
  void SetUp() override {
    GuiCommands::SetUp();
    // The operator asked to be told of errors (else a scan's messages are
    // not shown).
    m_pdatabase->SetCurrentLongFromId(DB_ID_INDICATORSMODE, DB_ID_INDICATORSMODE_ENUM_ERROR, true);
    ASSERT_EQ(DB_ID_INDICATORSMODE_ENUM_ERROR, m_pdatabase->GetCurrentLongFromId(DB_ID_INDICATORSMODE));
    // The scanner may hold as many images as it makes: the driver's queue
    // fills first.
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_IMAGECACHESIZE, "200");
  }
  void TearDown() override {
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_IMAGECACHESIZE, "0");
    GuiCommands::TearDown();
  }

  void SetLanguage(const char* a_szLanguage) {
    const std::string strSet =
        Ui(std::string("\t<set>\n\t\t<id>language</id>\n\t\t<value>") + a_szLanguage + "</value>\n\t</set>\n",
           m_llId++);
    ASSERT_EQ("success", Element(strSet, "status")) << strSet;
  }

  // The operator meets the case's dialog and reads its text.
  void Check(const Texts& a_texts, const DialogCase& a_case) {
    SCOPED_TRACE(std::string(a_texts.szLanguage) + " " + a_case.szWhat);
    Scenario(a_case.szScenario);
    // The automatic colour learning runs where the colour content is automatic.
    const bool blLearning = a_case.szUi == kAutoColorLearn;
    const int iBin = CDatabase::GetBinFromWindowBin(m_pdatabase->GetWindowBin());
    const int iContent = m_pdatabase->GetCurrentLongFromIdBin(DB_ID_AUTOCOLORCONTENT, iBin);
    if (blLearning) m_pdatabase->SetCurrentLongFromIdBin(DB_ID_AUTOCOLORCONTENT, iBin, 5);
    const size_t sizetFrom = m_vecstrTasks.size();
    const int iStops = Count(ScannerTrace(), "<scanrequeststop>");
    EXPECT_NE("", Ui(a_case.szUi, m_llId++));
    if (blLearning) m_pdatabase->SetCurrentLongFromIdBin(DB_ID_AUTOCOLORCONTENT, iBin, iContent);
    std::string strEnd;
    std::thread threadOutput;
    if (a_case.szOutputEnd) threadOutput = TakeOutput(a_case.blFillQueue, iStops, &strEnd);
    const std::string strMark = std::string("<dialogtype>") + a_case.szDialogType +
                                "</dialogtype>\n\t\t<messagetype>" + a_case.szMessageType + "</messagetype>";
    const std::string strDialog = Dialog(sizetFrom, strMark);
    if (threadOutput.joinable()) {
      // A dialog that never came is not waited for by the application
      // either: OK releases it.
      if (strDialog.empty()) PressOk("scanning");
      threadOutput.join();
      EXPECT_EQ(a_case.szOutputEnd, strEnd);
      EXPECT_EQ("success", Element(Run(Task(12, "<scanend></scanend>")), "status"));
    }
    ASSERT_NE("", strDialog) << "no " << a_case.szMessageType << " dialog";
    EXPECT_EQ(a_texts.*a_case.pszText, Element(After(strDialog, strMark), "text")) << strDialog;
  }

  // The user presses OK in a dialog.
  void PressOk(const std::string& a_strDialog) {
    const std::string strAnswer = a_strDialog == "message" ? "messagecleared" : "dialogcleared";
    m_ui.Send("\t<" + strAnswer + ">\n\t\t<button>ok</button>\n\t\t<dialogtype>" + a_strDialog + "</dialogtype>\n\t</" +
                  strAnswer + ">\n",
              ++m_llAnswerId);
  }

  // The first dialog with that mark (its dialogtype and messagetype) among
  // the UI's tasks kept from a_sizetFrom on, else the next one to come
  // (answered with OK); "" when none comes before the deadline, which
  // outlasts a scan that fills the image queue.
  std::string Dialog(size_t a_sizetFrom, const std::string& a_strMark) {
    for (size_t i = a_sizetFrom; i < m_vecstrTasks.size(); i++)
      if (m_vecstrTasks[i].find(a_strMark) != std::string::npos) return m_vecstrTasks[i];
    const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (std::chrono::steady_clock::now() < tpEnd) {
      const std::string strTask = m_ui.Read();
      if (strTask.empty()) return "";
      if (strTask.find(a_strMark) == std::string::npos) continue;
      if (Element(strTask, "buttons") == "ok") PressOk(Element(strTask, "dialogtype"));
      return strTask;
    }
    return "";
  }

  // The application is done with the image of a getoutput reply.
  void EndImage(const std::string& a_strReply) {
    std::string strName = Element(a_strReply, "imagefilename");
    if (strName.rfind("<![CDATA[", 0) == 0 && strName.size() >= 12) strName = strName.substr(9, strName.size() - 12);
    if (!strName.empty()) Run(Task(13, "<imageend><imagefilename>" + strName + "</imagefilename></imageend>"));
  }

  // The application takes the scan's output until getoutput answers other
  // than an image or a wait (its getoutput may wait for the operator, so it
  // runs beside the UI program). With a_blFillQueue it first lets the
  // scanner fill the driver's image queue: the scanner is told to stop once
  // more than the a_iStops times of the scans before.
  std::thread TakeOutput(bool a_blFillQueue, int a_iStops, std::string* a_pstrEnd) {
    return std::thread([this, a_blFillQueue, a_iStops, a_pstrEnd] {
      if (a_blFillQueue) {
        Run(Task(11, "<getoutput></getoutput>"));
        testsupport::PollUntil([&] { return Count(ScannerTrace(), "<scanrequeststop>") > a_iStops; }, 120000);
      }
      testsupport::PollUntil([&] {
        const std::string strReply = Run(Task(11, "<getoutput></getoutput>"));
        const std::string strStatus = Element(strReply, "status");
        if (strStatus == "success") EndImage(strReply);
        if (strStatus != "success" && strStatus != "noimageready" && strStatus != "endofsheet") *a_pstrEnd = strStatus;
        return !a_pstrEnd->empty();
      }, 120000);
    });
  }

  long long m_llId = 5;
};

TEST_F(GuiDialogs, EachDialogShowsItsOwnLabelTextInTheSessionsLanguage) {
  for (const Texts& texts : kTexts) {
    SetLanguage(texts.szLanguage);
    for (const DialogCase& c : kCases) Check(texts, c);
  }
  SetLanguage("en_usa");
}

// The kinds the operator is told of are the indicator mode's current list,
// not its value: with error among them a multifeed is shown though the
// value names none.
TEST_F(GuiDialogs, AMultifeedIsShownWhileErrorsAreAmongTheIndicatorKinds) {
  CDbDatum* pMode = m_pdatabase->Find(DB_ID_INDICATORSMODE);
  ASSERT_NE(pMode, nullptr);
  m_pdatabase->SetCurrentLongFromId(DB_ID_INDICATORSMODE, DB_ID_INDICATORSMODE_ENUM_NONE, true);
  ASSERT_EQ(DB_ID_INDICATORSMODE_ENUM_NONE, m_pdatabase->GetCurrentLongFromId(DB_ID_INDICATORSMODE));
  ASSERT_TRUE(m_pdatabase->EnumHasCurrentItem(pMode, DB_ID_INDICATORSMODE_ENUM_ERROR));
  Check(kTexts[0], kCases[0]);
}

class GuiDialogsQueueFull : public GuiDialogs, public ::testing::WithParamInterface<Texts> {};

// Twice in one session: the images the first scan left with the image
// processing, whose image ends the driver dropped when that scan ended, do
// not keep the second one from starting.
TEST_P(GuiDialogsQueueFull, AFullImageQueueShowsTheLowMemoryLabelText) {
  SetLanguage(GetParam().szLanguage);
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE("scan " + std::to_string(i + 1));
    Check(GetParam(), kQueueFull);
  }
  SetLanguage("en_usa");
}

INSTANTIATE_TEST_SUITE_P(Languages, GuiDialogsQueueFull, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<Texts>& a_info) {
                           return std::string(a_info.param.szLanguage);
                         });

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
