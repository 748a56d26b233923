// drv_guicmdsfixture.h: a driver session whose UI program is played by the
// test, in-process, with the simulated scanner below a temporary root: the
// test opens the session as the application (DriverEntry), begins the UI with
// uibegin and then plays the UI program over the real link, reading it on a
// thread of its own as a UI program does (the tests run application tasks
// and wait for scans between their reads). Replies and tasks to the UI must
// be well-formed (xmllint). The user's folders (profiles, stamps, logs) lie
// below the temporary root too, through the configuration.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_def.h"
#include "db_testdb.h"
#include "dev_devicesettings.h"
#include "drv_cdriver.h"
#include "drv_guilink_seam.h"
#include "drv_guiui.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_coslog.h"
#include "testpaths.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace drvguicmds {

inline constexpr const char* kModel = "simscanner1";

inline std::string Task(int a_iId, const std::string& a_strBody) {
  char sz[96];
  snprintf(sz, sizeof(sz), "<task id='%020d' reply='%020d'>", a_iId, 0);
  return std::string(sz) + a_strBody + "</task>";
}

// The text of the first element of that name ("" without one).
inline std::string Element(const std::string& a_strXml, const std::string& a_strName) {
  size_t sizetStart = a_strXml.find("<" + a_strName + ">");
  if (sizetStart == std::string::npos) return "";
  sizetStart += a_strName.size() + 2;
  size_t sizetEnd = a_strXml.find("</" + a_strName + ">", sizetStart);
  return sizetEnd == std::string::npos ? "" : a_strXml.substr(sizetStart, sizetEnd - sizetStart);
}

inline int Count(const std::string& a_str, const std::string& a_strNeedle) {
  int i = 0;
  for (size_t pos = a_str.find(a_strNeedle); pos != std::string::npos; pos = a_str.find(a_strNeedle, pos + 1)) i++;
  return i;
}

// The text after the first a_strMark ("" without one).
inline std::string After(const std::string& a_str, const std::string& a_strMark) {
  const size_t sizet = a_str.find(a_strMark);
  return sizet == std::string::npos ? "" : a_str.substr(sizet + a_strMark.size());
}

// The texts that xmllint does not read as well-formed documents (none when
// the tool is missing: the other checks still run). One run judges them all
// (each costs a process, more than 50 ms on a loaded machine); only when it
// fails is each judged alone.
inline std::vector<std::string> NotWellFormed(const std::vector<std::string>& a_vstrXml) {
  static const bool s_blXmllint = testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") == 0;
  if (!s_blXmllint || a_vstrXml.empty()) return {};
  testsupport::TempDir tmp;
  std::vector<std::string> vstrArgs{"xmllint", "--noout"};
  for (size_t sizet = 0; sizet < a_vstrXml.size(); sizet++) {
    vstrArgs.push_back(tmp / ("text" + std::to_string(sizet) + ".xml"));
    testsupport::WriteFile(vstrArgs.back(), a_vstrXml[sizet]);
  }
  if (testsupport::RunArgv(vstrArgs) == 0) return {};
  std::vector<std::string> vstrBad;
  for (size_t sizet = 0; sizet < a_vstrXml.size(); sizet++)
    if (testsupport::RunArgv({"xmllint", "--noout", vstrArgs[sizet + 2]}) != 0) vstrBad.push_back(a_vstrXml[sizet]);
  return vstrBad;
}

// True when xmllint reads the text as a well-formed document (true when the
// tool is missing).
inline bool WellFormed(const std::string& a_strXml) { return NotWellFormed({a_strXml}).empty(); }

inline std::string ReplyId(long long a_llId) {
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
    m_strTrace = m_strRoot + "/simscanner.trace";
    // The user's own folder of the model (profiles, stamps, logs), and the
    // shared one, below the temporary root instead of the user's home.
    m_strUser = m_strRoot + "/user/" + kModel;
    m_strShared = m_strRoot + "/shared/" + kModel;
    std::error_code ec;
    std::filesystem::create_directories(m_strCommon, ec);
    for (const std::string& str : {m_strUser + "/profiles", m_strShared + "/profiles"})
      std::filesystem::create_directories(str, ec);
    std::filesystem::create_directories(m_strRoot + "/" + kModel + "/lib", ec);
    ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerSimscanner(), m_strRoot + "/" + kModel + "/lib/device.so", ec))
        << ec.message();
#ifdef QVM_HAVE_PEER_IMAGEPROC
    ASSERT_EQ(0, symlink(testsupport::PeerImageproc(), (m_strRoot + "/" + kModel + "/lib/tapir.so").c_str()));
#endif
    testsupport::ReplaceFile(m_strScenario, "");
    setenv("QVM_SIMSCANNER_SCENARIO", m_strScenario.c_str(), 1);
    setenv("QVM_SIMSCANNER_TRACE", m_strTrace.c_str(), 1);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, m_strRoot.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, kModel);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, kModel);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORY, m_strCommon.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH, m_strRoot.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTMODELDIRECTORY, m_strUser.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTMODELDIRECTORYSHARED, m_strShared.c_str());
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
    // Every text the UI was sent must be well-formed.
    for (const std::string& str : NotWellFormed(m_vstrToJudge)) ADD_FAILURE() << "not well-formed: " << str;
    // The UI program leaves first, as it does on uiexit.
    m_ui.Leave();
    delete m_pdriver;
    m_pdriver = nullptr;
    DrvGuiSetHealthCheckPeriodsForTest(0, 0);
    if (g_poslog) g_poslog->SetDsState(1);
    unsetenv("QVM_SIMSCANNER_SCENARIO");
    unsetenv("QVM_SIMSCANNER_TRACE");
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
    if (blConnected) {
      m_ui.ReadOnItsOwn();
      m_ui.Send("\t<uiready>\n\t</uiready>\n", 1);
    }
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
      ToJudge(strTask);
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
  // Keeps a task to the UI for the judgement of TearDown, once per text: the
  // health checks (every 50 ms here) repeat one text under a new id.
  void ToJudge(const std::string& a_strTask) {
    std::string strText = a_strTask;
    const size_t sizetId = strText.find(" id='");
    const size_t sizetIdEnd = sizetId == std::string::npos ? sizetId : strText.find('\'', sizetId + 5);
    if (sizetIdEnd != std::string::npos) strText.erase(sizetId + 5, sizetIdEnd - sizetId - 5);
    if (m_setstrJudged.insert(strText).second) m_vstrToJudge.push_back(a_strTask);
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
  // The scanner's trace: every task it was given, with its reply.
  std::string ScannerTrace() const {
    return std::filesystem::exists(m_strTrace) ? testsupport::ReadFile(m_strTrace) : "";
  }

  DbTestServices m_services;
  DrvGuiTestUi m_ui;
  testsupport::ScopedEnv m_env;
  testsupport::TempDir m_root;
  std::string m_strRoot;
  std::string m_strCommon;  // the store keeps the pointer
  std::string m_strScenario;
  std::string m_strTrace;
  std::string m_strUser;    // the store keeps the pointer
  std::string m_strShared;  // the store keeps the pointer
  CDevData* m_pdevdata = nullptr;
  CDriver* m_pdriver = nullptr;
  CDatabase* m_pdatabase = nullptr;
  std::vector<std::string> m_vecstrTasks;
  std::set<std::string> m_setstrJudged;    // the texts kept by ToJudge, without the task id
  std::vector<std::string> m_vstrToJudge;  // the tasks TearDown judges
  long long m_llAnswerId = 1000;
};

}  // namespace drvguicmds

#endif  // QVM_HAVE_PEER_SIMSCANNER
