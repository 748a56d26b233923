// The UI program's commands in a driver session, in-process, with the
// simulated scanner below a temporary root: the test opens the session as
// the application (DriverEntry), begins the UI with uibegin and then plays
// the UI program over the real link. Replies and tasks to the UI must be
// well-formed (xmllint), each request is answered once, and what a command
// does shows in the session (images, driver events, files, settings).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_def.h"
#include "db_devicesimulation.h"
#include "db_testdb.h"
#include "drv_cdriver.h"
#include "drv_guilink_seam.h"
#include "drv_guiui.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_coslog.h"
#include "dev_devicesettings.h"
#include "testsupport.h"

#ifdef QVM_PEER_SIMSCANNER

namespace {

constexpr const char* kModel = "simscanner1";

std::string Task(int a_iId, const std::string& a_strBody) {
  char sz[96];
  snprintf(sz, sizeof(sz), "<task id='%020d' reply='%020d'>", a_iId, 0);
  return std::string(sz) + a_strBody + "</task>";
}

// The text of the first element of that name ("" without one).
std::string Element(const std::string& a_strXml, const std::string& a_strName) {
  size_t sizetStart = a_strXml.find("<" + a_strName + ">");
  if (sizetStart == std::string::npos) return "";
  sizetStart += a_strName.size() + 2;
  size_t sizetEnd = a_strXml.find("</" + a_strName + ">", sizetStart);
  return sizetEnd == std::string::npos ? "" : a_strXml.substr(sizetStart, sizetEnd - sizetStart);
}

int Count(const std::string& a_str, const std::string& a_strNeedle) {
  int i = 0;
  for (size_t pos = a_str.find(a_strNeedle); pos != std::string::npos; pos = a_str.find(a_strNeedle, pos + 1)) i++;
  return i;
}

// The text after the first a_strMark ("" without one).
std::string After(const std::string& a_str, const std::string& a_strMark) {
  const size_t sizet = a_str.find(a_strMark);
  return sizet == std::string::npos ? "" : a_str.substr(sizet + a_strMark.size());
}

// True when xmllint reads the text as a well-formed document (true when the
// tool is missing: the other checks still run).
bool WellFormed(const std::string& a_strXml) {
  if (system("command -v xmllint >/dev/null 2>&1") != 0) return true;
  testsupport::TempDir tmp;
  std::string strPath = tmp / "reply.xml";
  testsupport::WriteFile(strPath, a_strXml);
  return system(("xmllint --noout '" + strPath + "' 2>/dev/null").c_str()) == 0;
}

std::string ReplyId(long long a_llId) {
  char sz[64];
  snprintf(sz, sizeof(sz), "reply='%020lld'", a_llId);
  return sz;
}

// A driver session whose UI program is played by the test.
class GuiCommands : public ::testing::Test {
 protected:
  GuiCommands() : m_services(0), m_env("QVM_FORCEGUI", m_ui.Program().c_str()) {}

  void SetUp() override {
    m_strRoot = m_root.path();
    m_strCommon = m_strRoot + "/common";
    m_strScenario = m_strRoot + "/simscanner.scenario";
    std::error_code ec;
    std::filesystem::create_directories(m_strCommon, ec);
    std::filesystem::create_directories(m_strRoot + "/" + kModel + "/lib", ec);
    ASSERT_TRUE(std::filesystem::copy_file(QVM_PEER_SIMSCANNER, m_strRoot + "/" + kModel + "/lib/device.so", ec))
        << ec.message();
#ifdef QVM_PEER_IMAGEPROC
    ASSERT_EQ(0, symlink(QVM_PEER_IMAGEPROC, (m_strRoot + "/" + kModel + "/lib/tapir.so").c_str()));
#endif
    testsupport::ReplaceFile(m_strScenario, "");
    setenv("QVM_SIMSCANNER_SCENARIO", m_strScenario.c_str(), 1);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, m_strRoot.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, kModel);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, kModel);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORY, m_strCommon.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH, m_strRoot.c_str());
    // The product's own choice of the package form: zip unless named ".dzlog"
    // (set before the UI's threads exist, which read it).
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PACKAGEDZLOGZIP, "2");
    m_pdriver = new CDriver(&m_pdevdata);
    ASSERT_TRUE(m_pdriver->IsValid());
    m_pdatabase = CDbDatum::GetDatabase();
    ASSERT_NE(nullptr, m_pdatabase);
    m_pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, m_services.Driver(), false);
    ASSERT_TRUE(DevMakeDeviceSettingsUsable(m_pdatabase, kModel));
    g_poslog->SetDsState(1);
    // Health checks every 50 ms while a scan runs (set before the link's
    // threads exist).
    DrvGuiSetHealthCheckPeriodsForTest(0, 50);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(BeginUi());
  }
  void TearDown() override {
    // The UI program leaves first, as it does on uiexit.
    m_ui.Leave();
    delete m_pdriver;
    m_pdriver = nullptr;
    DrvGuiSetHealthCheckPeriodsForTest(0, 0);
    if (g_poslog) g_poslog->SetDsState(1);
    unsetenv("QVM_SIMSCANNER_SCENARIO");
  }


  // One task of the application: its reply.
  std::string Run(const std::string& a_strTask) {
    const char* szReply = nullptr;
    m_pdriver->DriverEntry(a_strTask.c_str(), &szReply);
    return szReply ? szReply : "";
  }

  bool Open() {
    m_pdatabase->ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
    std::string strReply = Run(Task(1, "<interfaceopen></interfaceopen>"));
    EXPECT_EQ("success", Element(strReply, "status")) << strReply;
    strReply = Run(Task(2, "<sessionbegin></sessionbegin>"));
    EXPECT_EQ("success", Element(strReply, "status")) << strReply;
    return Element(strReply, "status") == "success";
  }

  // uibegin on a thread of the application while the test connects as the
  // UI program and reports ready.
  bool BeginUi() {
    std::string strReply;
    std::thread thread([&] { strReply = Run(Task(3, "<uibegin><uimode>scan</uimode></uibegin>")); });
    const bool blConnected = m_ui.Connect();
    if (blConnected) m_ui.Send("\t<uiready>\n\t</uiready>\n", 1);
    thread.join();
    EXPECT_TRUE(blConnected);
    EXPECT_EQ("success", Element(strReply, "status")) << strReply;
    return blConnected && Element(strReply, "status") == "success";
  }

  // Sends one command of the UI and reads the reply to it (the tasks before
  // it are kept in m_vecstrTasks).
  std::string Ui(const std::string& a_strCommand, long long a_llId) {
    EXPECT_TRUE(m_ui.Send(a_strCommand, a_llId));
    return Reply(a_llId);
  }
  // The reply to a_llId; the UI program's user presses OK in every dialog
  // that asks for a button meanwhile. A deadline guards against a hang.
  std::string Reply(long long a_llId) {
    const std::string strNeedle = ReplyId(a_llId);
    // A package export is silent for as long as it builds (15-35 s on a
    // loaded machine): the reader waits out the whole deadline, not its own
    // default.
    const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (std::chrono::steady_clock::now() < tpEnd) {
      const auto msLeft =
          std::chrono::duration_cast<std::chrono::milliseconds>(tpEnd - std::chrono::steady_clock::now()).count();
      std::string strTask = m_ui.Read((int)std::max<long long>(msLeft, 1));
      if (strTask.empty()) return "";
      EXPECT_TRUE(WellFormed(strTask)) << strTask;
      if (strTask.find(strNeedle) != std::string::npos) return strTask;
      m_vecstrTasks.push_back(strTask);
      if (Element(strTask, "buttons") == "ok") {
        const std::string strDialog = Element(strTask, "dialogtype");
        const std::string strAnswer = strDialog == "message" ? "messagecleared" : "dialogcleared";
        m_ui.Send("\t<" + strAnswer + ">\n\t\t<button>ok</button>\n\t\t<dialogtype>" + strDialog +
                      "</dialogtype>\n\t</" + strAnswer + ">\n",
                  ++m_llAnswerId);
      }
    }
    return "";
  }
  // The next task to the UI that holds a_strNeedle ("" when none comes
  // before the deadline, which guards against a hang).
  std::string UiTaskWith(const std::string& a_strNeedle) {
    const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < tpEnd) {
      std::string strTask = m_ui.Read();
      if (strTask.empty()) return "";
      if (strTask.find(a_strNeedle) != std::string::npos) return strTask;
    }
    return "";
  }
  // Whether another reply to a_llId comes before a reply to a_llIdNext.
  bool AnotherReplyBefore(long long a_llId, long long a_llIdNext) {
    EXPECT_TRUE(m_ui.Send("\t<getlogdirectory>\n\t</getlogdirectory>\n", a_llIdNext));
    for (;;) {
      std::string strTask = m_ui.Read();
      if (strTask.empty() || strTask.find(ReplyId(a_llIdNext)) != std::string::npos) return false;
      if (strTask.find(ReplyId(a_llId)) != std::string::npos) return true;
    }
  }

  // The application's driver events, read until one names a_strEvent (a
  // deadline guards against a hang).
  std::string EventsUntil(const std::string& a_strEvent) {
    std::string strAll;
    testsupport::PollUntil([&] {
      strAll += Run(Task(40, "<get><id>eventlist</id></get>"));
      return strAll.find(a_strEvent) != std::string::npos;
    }, 30000);
    return strAll;
  }

  void Scenario(const std::string& a_strText) { testsupport::ReplaceFile(m_strScenario, a_strText); }

  DbTestServices m_services;
  DrvGuiTestUi m_ui;
  testsupport::ScopedEnv m_env;
  testsupport::TempDir m_root;
  std::string m_strRoot;
  std::string m_strCommon;  // the store keeps the pointer
  std::string m_strScenario;
  CDevData* m_pdevdata = nullptr;
  CDriver* m_pdriver = nullptr;
  CDatabase* m_pdatabase = nullptr;
  std::vector<std::string> m_vecstrTasks;
  long long m_llAnswerId = 1000;
};

// ---- Preview, scan, OK and Cancel -----------------------------------------------------------

// The first image of a preview goes to the UI with the request's success;
// imageend answers with the request's whole 64-bit id. A preview without an
// image (empty feeder) has one answer: "fail".
TEST_F(GuiCommands, APreviewReportsItsImageOrFailsOnce) {
  Scenario("sheets 1\n");
  const std::string strPreview = Ui("\t<requestpreview>\n\t</requestpreview>\n", 5);
  EXPECT_EQ("success", Element(strPreview, "status")) << strPreview;
  EXPECT_NE("", Element(strPreview, "reportimage")) << strPreview;
  const std::string strEnd = Ui("\t<imageend>\n\t</imageend>\n", 4294967297LL);
  EXPECT_NE(std::string::npos, strEnd.find("reply='00000000004294967297'")) << strEnd;
  EXPECT_EQ("success", Element(strEnd, "status")) << strEnd;
  EXPECT_FALSE(AnotherReplyBefore(5, 6)) << "one reply per request";

  Scenario("sheets 0\n");
  const std::string strEmpty = Ui("\t<requestpreview>\n\t</requestpreview>\n", 7);
  EXPECT_EQ("fail", Element(strEmpty, "status")) << strEmpty;
  EXPECT_FALSE(AnotherReplyBefore(7, 8)) << "one reply per request";
}

// The scan the UI starts hands its images to the application's getoutput;
// while it runs, the health checks count the images delivered in this scan
// and, once a page is through, name it.
TEST_F(GuiCommands, RequestScanHandsTheImagesToTheApplication) {
  Scenario("sheets 1\n");
  EXPECT_EQ("success", Element(Ui("\t<requestscan>\n\t</requestscan>\n", 5), "status"));
  // Nothing delivered yet.
  EXPECT_EQ("0", Element(After(UiTaskWith("<id>imagestransferred</id>"), "<id>imagestransferred</id>"), "value"));
  std::vector<std::string> vecstrCamera;
  std::string strEnd;
  std::string strPage;
  testsupport::PollUntil([&] {
    const std::string strReply = Run(Task(11, "<getoutput></getoutput>"));
    const std::string strStatus = Element(strReply, "status");
    if (strStatus == "success") {
      vecstrCamera.push_back(Element(strReply, "cameratype"));
      // The scan still runs: a health check names the page delivered.
      if (strPage.empty()) strPage = UiTaskWith("<id>pagetransferred</id>");
    } else if (strStatus != "noimageready" && strStatus != "endofsheet") {
      strEnd = strStatus;
    }
    return !strEnd.empty();
  }, 60000);
  EXPECT_EQ((std::vector<std::string>{"front", "rear"}), vecstrCamera);
  EXPECT_EQ("endofoutput", strEnd);
  EXPECT_NE("0", Element(After(strPage, "<id>imagestransferred</id>"), "value")) << strPage;
  EXPECT_NE("", Element(After(strPage, "<id>pagetransferred</id>"), "value")) << strPage;
  EXPECT_NE("", Element(After(strPage, "<id>sheettransferred</id>"), "value")) << strPage;
  EXPECT_TRUE(WellFormed(strPage)) << strPage;
}

// Cancel posts "cancel" and puts back the values the UI began with; OK
// posts one "ok", however often it is pressed.
TEST_F(GuiCommands, CancelAndOkPostTheirUiButtonEvents) {
  Ui("\t<register><id>colorbrightness</id></register>\n", 2);
  // A refused value is answered with the value as it stands.
  const std::string strRead = "\t<setvalue><id>colorbrightness</id><value>12a</value></setvalue>\n";
  const std::string strBefore = Element(Ui(strRead, 3), "value");
  EXPECT_NE("", strBefore);
  EXPECT_EQ("success", Element(Ui("\t<setvalue><id>colorbrightness</id><value>12</value></setvalue>\n", 4), "status"));
  EXPECT_EQ("12", Element(Ui(strRead, 5), "value"));
  EXPECT_EQ("success", Element(Ui("\t<requestcancel>\n\t</requestcancel>\n", 6), "status"));
  std::string strEvents = EventsUntil("uibutton");
  EXPECT_NE(std::string::npos, strEvents.find("cancel")) << strEvents;
  EXPECT_EQ(strBefore, Element(Ui(strRead, 7), "value")) << "the values of uibegin";

  EXPECT_EQ("success", Element(Ui("\t<requestok>\n\t</requestok>\n", 8), "status"));
  EXPECT_EQ("success", Element(Ui("\t<requestok>\n\t</requestok>\n", 9), "status"));
  strEvents = EventsUntil("uibutton");
  strEvents += Run(Task(41, "<get><id>eventlist</id></get>"));
  EXPECT_EQ(1, Count(strEvents, "uibutton")) << strEvents;
  EXPECT_NE(std::string::npos, strEvents.find("ok")) << strEvents;
}

// ---- Profiles, logs, inquiry -----------------------------------------------------------------

// A diagnostic-log package named "*.DZLOG" is written as that name with
// ".zip" appended; python3 reads it as a zip archive.
TEST_F(GuiCommands, ExportOfTheDzlogPackageAppendsZipToItsName) {
  testsupport::TempDir tmp;
  const std::string strName = tmp / "x.DZLOG";
  const std::string strReply =
      Ui("\t<export>\n\t\t<id>dzlog</id>\n\t\t<filename>" + strName + "</filename>\n\t</export>\n", 5);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_FALSE(std::filesystem::exists(strName));
  ASSERT_TRUE(std::filesystem::exists(strName + ".zip"));
  if (system("command -v python3 >/dev/null 2>&1") == 0) {
    const std::string strCheck = "python3 -c 'import sys,zipfile; sys.exit(not zipfile.ZipFile(sys.argv[1]).namelist())' '" +
                                 strName + ".zip' 2>&1";
    EXPECT_EQ(0, system(strCheck.c_str())) << "a zip archive with entries";
  }
}

// The inquiry and the test options, each reply well-formed: the printer
// "none" on a model without one; names that are not element names are
// refused; pairs beyond the record's room are dropped with a log line;
// "once" reads as "false".
TEST_F(GuiCommands, InquiryAndTestOptions) {
  std::string strReply = Ui("\t<querysupport>\n\t</querysupport>\n", 5);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_EQ("none", Element(strReply, "printer")) << strReply;
  EXPECT_EQ("SIMDUPLEX1", Element(strReply, "model")) << strReply;
  EXPECT_EQ("65536", Element(strReply, "profilemax")) << strReply;
  strReply = Ui("\t<getallversions>\n\t</getallversions>\n", 9);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_NE("", Element(strReply, "driver")) << strReply;
  strReply = Ui("\t<getlogdirectory>\n\t</getlogdirectory>\n", 10);
  EXPECT_NE(std::string::npos, strReply.find("<reportlogdirectory>")) << strReply;

  std::string strPairs;
  for (int i = 0; i < DB_SIMULATION_FLAGS + 2; i++)
    strPairs += "<p" + std::to_string(i) + ">v&amp;]]&gt;</p" + std::to_string(i) + ">";
  strReply = Ui("\t<setsimulation><simulation>once</simulation><simmodel>a&lt;b</simmodel>" + strPairs +
                    "</setsimulation>\n",
                6);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_EQ("false", Element(strReply, "simulation")) << strReply;
  EXPECT_NE("", Element(strReply, "p31")) << strReply;
  EXPECT_EQ("", Element(strReply, "p32")) << strReply;
  EXPECT_TRUE(m_services.Log().Has("setsimulation: no room for <p32>, dropped..."));
  strReply = Ui("\t<querysimulation>\n\t</querysimulation>\n", 7);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_NE("", Element(strReply, "reportsimulationflatbed")) << strReply;

  strReply = Ui(
      "\t<setdebug><logging>custom</logging><logginglevel>5</logginglevel><imagestoapp>on</imagestoapp></setdebug>\n",
      8);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_EQ("5", Element(strReply, "logginglevel")) << strReply;
  EXPECT_EQ("on", Element(strReply, "imagestoapp")) << strReply;
}

// A broken import has one reply: "fail" with the state as it now is; an id
// a command does not know is refused by name.
TEST_F(GuiCommands, ProfileCommandsAnswerOnce) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "broken.package", "not a package");
  std::string strReply = Ui("\t<import>\n\t\t<id>profilelist</id>\n\t\t<filename>" + (tmp / "broken.package") +
                                "</filename>\n\t</import>\n",
                            5);
  EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
  EXPECT_NE("", Element(strReply, "reportprofilesdirectory")) << "the list as it now is\n" << strReply;
  EXPECT_FALSE(AnotherReplyBefore(5, 6)) << "one reply per request";
  strReply = Ui("\t<create>\n\t\t<id>window</id>\n\t</create>\n", 7);
  EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
  EXPECT_TRUE(m_services.Log().Has("Unsupported Id for create command (window)..."));
}

// ---- Learning, pass-through and test options -------------------------------------------------

// The UI's custom colour-dropout learning runs the dropout learning scan.
TEST_F(GuiCommands, EcdoCustomLearnVariabilityRunsTheDropoutLearning) {
  Scenario("sheets 1\n");
  const std::string strReply = Ui("\t<ecdocustomlearnvariability>\n\t</ecdocustomlearnvariability>\n", 5);
  // One sheet: the automatic colour learning would have failed (too few).
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  bool blTold = false;
  for (const std::string& str : m_vecstrTasks) blTold = blTold || Element(str, "messagetype") == "success";
  EXPECT_TRUE(blTold) << "the user is told the colour was learned";
}

// A pass-through request goes on only when it is elements: the component's
// list shows what reached it.
TEST_F(GuiCommands, PassThroughContentMustBeElements) {
  struct {
    const char* szBody;
    const char* szStatus;
  } acase[] = {
      {"\t<ecdocustomnew>plain</ecdocustomnew>\n", "fail"},
      {"\t<ecdocustomnew><![CDATA[<name>cdata</name>]]></ecdocustomnew>\n", "fail"},
      {"\t<ecdocustomnew>\n\t\t<name>red</name>\n\t</ecdocustomnew>\n", "success"},
      {"\t<passthroughtapir>plain</passthroughtapir>\n", "fail"},
  };
  long long llId = 10;
  for (const auto& c : acase) {
    const std::string strReply = Ui(c.szBody, ++llId);
    EXPECT_EQ(c.szStatus, Element(strReply, "status")) << c.szBody << strReply;
  }
  const std::string strList = Ui("\t<getecdocustom>\n\t</getecdocustom>\n", ++llId);
  EXPECT_EQ("success", Element(strList, "status")) << strList;
  EXPECT_NE(std::string::npos, strList.find("red")) << strList;
  EXPECT_EQ(std::string::npos, strList.find("cdata")) << strList;
}

}  // namespace

#endif  // QVM_PEER_SIMSCANNER
