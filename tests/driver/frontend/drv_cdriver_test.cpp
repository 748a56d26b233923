// drv_cdriver_test.cpp: the driver session in-process, with the simulated
// scanner installed in a temporary root: creation and deletion of the
// session objects, the driver-event short-cut, the offline gate, the device
// lock (per call and explicit), the early answers and the reply of a task
// that is not XML, the end test, the window list report, the learning
// scans the session runs itself and an empty feeder's paper wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dev_devicesettings.h"
#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbversion.h"
#include "db_def.h"
#include "db_testdb.h"
#include "dev_devicelog.h"
#include "dev_scan_seam.h"
#include "drv_cdriver.h"
#include "drv_continuation_seam.h"
#include "drv_learn_seam.h"
#include "drv_siminstall.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"
#include "testpaths.h"

namespace {

constexpr const char* kModel = "simscanner1";

std::string Task(int a_iId, const std::string& a_strBody, int a_iReply = 0) {
  char sz[96];
  snprintf(sz, sizeof(sz), "<task id='%020d' reply='%020d'>", a_iId, a_iReply);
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

// The number in an attribute of the task head (-1 without it).
long Attribute(const std::string& a_strXml, const std::string& a_strName) {
  size_t sizet = a_strXml.find(" " + a_strName + "='");
  if (sizet == std::string::npos || a_strXml.compare(0, 6, "<task ") != 0) return -1;
  return atol(a_strXml.c_str() + sizet + a_strName.size() + 3);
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

// One driver session over the test services, with the simulated scanner as
// the model's device library and a scenario file the test may write.
class DriverSession : public ::testing::Test {
 protected:
  // Only errors are logged unless a test switches the debug word on: a
  // session traces a great deal.
  DriverSession() : m_services(0) {}

  void SetUp() override {
    m_strRoot = m_root.path();
    m_strCommon = m_strRoot + "/common";
    m_strScenario = m_strRoot + "/simscanner.scenario";
    std::error_code ec;
    std::filesystem::create_directories(m_strCommon, ec);
    std::filesystem::create_directories(m_strRoot + "/" + kModel + "/lib", ec);
#ifdef QVM_HAVE_PEER_SIMSCANNER
    ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerSimscanner(), m_strRoot + "/" + kModel + "/lib/device.so", ec))
        << ec.message();
#endif
    testsupport::ReplaceFile(m_strScenario, "");
    setenv("QVM_SIMSCANNER_SCENARIO", m_strScenario.c_str(), 1);
    m_strTrace = m_strRoot + "/trace.txt";
    setenv("QVM_SIMSCANNER_TRACE", m_strTrace.c_str(), 1);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, m_strRoot.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, kModel);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, kModel);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORY, m_strCommon.c_str());
    m_pdriver = new CDriver(&m_pdevdata);
    ASSERT_TRUE(m_pdriver->IsValid());
    // The session's database is the process's one; it reads the lookup
    // table of driver.so as the open of a session does.
    m_pdatabase = CDbDatum::GetDatabase();
    ASSERT_NE(nullptr, m_pdatabase);
    m_pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, m_services.Driver(), false);
    ASSERT_TRUE(DevMakeDeviceSettingsUsable(m_pdatabase, kModel));
    g_poslog->SetDsState(1);
  }
  void TearDown() override {
    delete m_pdriver;
    m_pdriver = nullptr;
    if (g_poslog) g_poslog->SetDsState(1);
    unsetenv("QVM_SIMSCANNER_SCENARIO");
    unsetenv("QVM_SIMSCANNER_TRACE");
  }


  // One task through the session: its reply, and whether it ended the session.
  std::string Run(const std::string& a_strTask, bool* a_pblEnd = nullptr) {
    const char* szReply = nullptr;
    bool blEnd = m_pdriver->DriverEntry(a_strTask.c_str(), &szReply);
    if (a_pblEnd) *a_pblEnd = blEnd;
    EXPECT_NE(nullptr, szReply);
    return szReply ? szReply : "";
  }

  // A scan's getoutputs past "noimageready", up to its end (at most
  // a_iMax; a deadline guards against a hang): each image's camera, or the
  // status.
  std::vector<std::string> ScanOutputs(int a_iMax) {
    std::vector<std::string> vec;
    const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((int)vec.size() < a_iMax && std::chrono::steady_clock::now() < tpEnd) {
      const std::string strReply = Run(Task(11, "<getoutput></getoutput>"));
      const std::string strStatus = Element(strReply, "status");
      if (strStatus == "noimageready") {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      vec.push_back(strStatus == "success" ? Element(strReply, "cameratype") : strStatus);
      if (strStatus != "success") break;
    }
    return vec;
  }

  // A begun session whose device is off line (or on line).
  void BeginOffline(bool a_blOnline) {
    m_pdatabase->ForceCurrentLongFromId(DB_ID_DEVICEONLINE,
                                        a_blOnline ? DB_ID_DEVICEONLINE_ENUM_TRUE : DB_ID_DEVICEONLINE_ENUM_FALSE);
    g_poslog->SetDsState(4);
  }

  // Opens the session through its interfaceopen task and, when asked,
  // begins it with the scanner on line: true when each answered success.
  bool Open(bool a_blBegin) {
    m_pdatabase->ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
    bool blEnd = true;
    std::string strReply = Run(Task(1, "<interfaceopen></interfaceopen>"), &blEnd);
    EXPECT_EQ("success", Element(strReply, "status")) << strReply;
    EXPECT_FALSE(blEnd) << "a successful open keeps the session";
    EXPECT_EQ(1, Attribute(strReply, "reply")) << strReply;
    if (Element(strReply, "status") != "success" || !a_blBegin) return Element(strReply, "status") == "success";
    strReply = Run(Task(2, "<sessionbegin></sessionbegin>"));
    EXPECT_EQ("success", Element(strReply, "status")) << strReply;
    EXPECT_GT(g_poslog->GetDsState(), 3);
    EXPECT_EQ(DB_ID_DEVICEONLINE_ENUM_TRUE, m_pdatabase->GetCurrentLongFromId(DB_ID_DEVICEONLINE));
    return Element(strReply, "status") == "success";
  }
  void Scenario(const std::string& a_strText) { testsupport::ReplaceFile(m_strScenario, a_strText); }
  // The device tasks of a command the scanner received so far (its trace
  // file: ">>> " and the task's head, then its lines).
  int DeviceTasks(const std::string& a_strCommand) {
    std::string strTrace = testsupport::ReadFile(m_strTrace);
    int iCount = 0;
    for (size_t sizet = strTrace.find(">>> <task "); sizet != std::string::npos;
         sizet = strTrace.find(">>> <task ", sizet + 1)) {
      size_t sizetLine = strTrace.find('\n', sizet);
      if (sizetLine != std::string::npos &&
          strTrace.compare(sizetLine + 1, a_strCommand.size() + 3, "\t<" + a_strCommand + ">") == 0)
        iCount++;
    }
    return iCount;
  }

  DbTestServices m_services;
  testsupport::TempDir m_root;
  std::string m_strRoot;
  std::string m_strCommon;  // the store keeps the pointer
  std::string m_strScenario;
  std::string m_strTrace;
  CDevData* m_pdevdata = nullptr;
  CDriver* m_pdriver = nullptr;
  CDatabase* m_pdatabase = nullptr;
};

// ---- Creation and deletion ---------------------------------------------------------------

TEST_F(DriverSession, CreatesItsObjectsInOrderAndKeepsTheDriverVersion) {
  delete m_pdriver;
  g_poslog->SetDebugLevel(1);
  m_pdriver = new CDriver(&m_pdevdata);
  g_poslog->SetDebugLevel(0);
  ASSERT_TRUE(m_pdriver->IsValid());
  m_pdatabase = CDbDatum::GetDatabase();
  // The session's own creation traces, in the order written.
  std::vector<std::string> vecstrClass;
  std::string strLog = m_services.Log().Text();
  for (size_t sizet = strLog.find(" new "); sizet != std::string::npos; sizet = strLog.find(" new ", sizet + 1)) {
    size_t sizetLine = strLog.rfind('\n', sizet);
    sizetLine = sizetLine == std::string::npos ? 0 : sizetLine + 1;
    std::string strHead = strLog.substr(sizetLine, sizet - sizetLine);
    if (strHead.find(" drv_cdriver ") == std::string::npos) continue;
    size_t sizetEnd = strLog.find_first_of("\r\n", sizet);
    vecstrClass.push_back(strLog.substr(sizet + 5, sizetEnd - sizet - 5));
  }
  EXPECT_EQ((std::vector<std::string>{"CDrvGuiInterfaceLock", "CDrvGuiInterfaceUnlock", "COsXmlTask", "DrvEventReply",
                                      "CDrvTaskLock", "CDatabase", "CDrvDispatch", "CDev", "CDrvGui", "CDrvAssistant",
                                      "CDrvCommandFsm"}),
            vecstrClass);
  EXPECT_STREQ(COsCfg::GetVersion(), m_pdatabase->GetDbVersion()->GetVersionDriver());
  EXPECT_NE(nullptr, m_pdriver->GetDrvAssistant());
  ASSERT_NE(nullptr, m_pdriver->GetDeviceLog());
  EXPECT_EQ(nullptr, m_pdriver->GetDeviceLog()->szBuffer);
  EXPECT_FALSE(m_pdriver->GotImage());
  m_pdriver->SetGotImage();
  EXPECT_TRUE(m_pdriver->GotImage());
}

TEST_F(DriverSession, ASecondSessionIsRefusedWholeAndTheFirstGoesOn) {
  // The settings table is the process's: a second session cannot have a
  // database, so its creation fails and frees what it made.
  CDevData* pdevdata = nullptr;
  CDriver* pdriver = new CDriver(&pdevdata);
  EXPECT_FALSE(pdriver->IsValid());
  const char* szReply = nullptr;
  EXPECT_TRUE(pdriver->DriverEntry(Task(1, "<get><id>imageformat</id></get>").c_str(), &szReply));
  EXPECT_NE(std::string::npos, std::string(szReply).find("<status>fail</status>"));
  delete pdriver;
  EXPECT_TRUE(m_services.Log().Has("OsMemNew failed..."));
  EXPECT_EQ(m_pdatabase, CDbDatum::GetDatabase());
  std::string strReply = Run(Task(4, "<get><id>imageformat</id></get>"));
  EXPECT_EQ("invalidstate", Element(strReply, "status")) << strReply;
}

// ---- Replies and the end test ----------------------------------------------------------------

TEST_F(DriverSession, BeforeTheSessionBeginsAGetIsRefusedWithItsOwnIds) {
  Run(Task(1, "<interfaceopen></interfaceopen>"));
  std::string strReply = Run(Task(5, "<get><id>imageformat</id></get>"));
  EXPECT_EQ("invalidstate", Element(strReply, "status")) << strReply;
  EXPECT_EQ(5, Attribute(strReply, "reply")) << strReply;
  EXPECT_EQ(std::string::npos, strReply.find("<reportget")) << strReply;
}

TEST_F(DriverSession, ATaskThatIsNotXmlGetsAFailReplyOfItsOwn) {
  Run(Task(3, "<get><id>imageformat</id></get>"));
  long lPrevious = Attribute(Run(Task(4, "<get><id>imageformat</id></get>")), "id");
  bool blEnd = true;
  std::string strReply = Run("<task id='00000000000000000009' reply='00000000000000000000'><get><id>", &blEnd);
  EXPECT_FALSE(blEnd);
  EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
  EXPECT_EQ(lPrevious + 1, Attribute(strReply, "id")) << strReply;
  EXPECT_EQ(9, Attribute(strReply, "reply")) << strReply;
  EXPECT_EQ((long)strReply.size(), Attribute(strReply, "bytes")) << strReply;
  EXPECT_TRUE(WellFormed(strReply)) << strReply;
}

TEST_F(DriverSession, OnlyInterfacecloseOrAFailedInterfaceopenEndTheSession) {
  struct Case {
    const char* szBody;
    bool blEnd;
  };
  const Case acase[] = {
      {"<get><id>imageformat</id></get>", false},
      {"<sessionend></sessionend>", false},
      {"<interfaceclose></interfaceclose>", true},
  };
  for (const Case& c : acase) {
    bool blEnd = !c.blEnd;
    Run(Task(2, c.szBody), &blEnd);
    EXPECT_EQ(c.blEnd, blEnd) << c.szBody;
  }
}

TEST_F(DriverSession, ARefusedSecondOpenKeepsTheRunningSession) {
  ASSERT_TRUE(Open(false));
  bool blEnd = true;
  std::string strReply = Run(Task(2, "<interfaceopen></interfaceopen>"), &blEnd);
  EXPECT_EQ("invalidstate", Element(strReply, "status")) << strReply;
  EXPECT_FALSE(blEnd) << "only an open that failed from the closed state ends the session";
  strReply = Run(Task(3, "<sessionbegin></sessionbegin>"));
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
}

TEST_F(DriverSession, LaterSessionsOfTheSameOpenBeginToo) {
  ASSERT_TRUE(Open(true));
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ("success", Element(Run(Task(3 + 2 * i, "<sessionend></sessionend>")), "status"));
    std::string strReply = Run(Task(4 + 2 * i, "<sessionbegin></sessionbegin>"));
    EXPECT_EQ("success", Element(strReply, "status")) << i << strReply;
    EXPECT_NE(std::string::npos, strReply.find("<reportinquiry>")) << strReply;
  }
}

TEST_F(DriverSession, AnInterfaceopenThatFailsEndsTheSession) {
  // No device library for the model: the open fails with status 1.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "nosuchmodel");
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, "nosuchmodel");
  bool blEnd = false;
  std::string strReply = Run(Task(1, "<interfaceopen></interfaceopen>"), &blEnd);
  EXPECT_NE("success", Element(strReply, "status")) << strReply;
  EXPECT_TRUE(blEnd);
  EXPECT_EQ(1, Attribute(strReply, "reply")) << strReply;
}

// ---- The driver-event short-cut --------------------------------------------------------------

TEST_F(DriverSession, TheEventListIsAnsweredAtOnceWithTheTasksOwnIds) {
  // Answered in any state (a get in this one is refused by the state
  // machine) and off line, and it leaves the session's reply alone.
  BeginOffline(false);
  std::string strBefore = Run(Task(2, "<get><id>imageformat</id></get>"));
  int iTaskId = m_pdatabase->GetTaskId();
  std::string strTask = Task(41, "<get><id>eventlist</id></get>", 17);
  bool blEnd = true;
  std::string strReply = Run(strTask, &blEnd);
  EXPECT_FALSE(blEnd);
  EXPECT_EQ(41, Attribute(strReply, "id")) << strReply;
  EXPECT_EQ(17, Attribute(strReply, "reply")) << strReply;
  EXPECT_NE("disconnected", Element(strReply, "status")) << strReply;
  EXPECT_NE("invalidstate", Element(strReply, "status")) << strReply;
  EXPECT_TRUE(WellFormed(strReply)) << strReply;
  EXPECT_EQ(iTaskId, m_pdatabase->GetTaskId());
  EXPECT_EQ(strBefore, std::string(m_pdatabase->GetXmlTask()->GetTaskBuffer()));
  const char* szReply = nullptr;
  EXPECT_TRUE(m_pdriver->CheckForGetEvent(strTask.c_str(), &szReply));
  EXPECT_FALSE(m_pdriver->CheckForGetEvent(Task(3, "<get><id>imageformat</id></get>").c_str(), &szReply));
  // The id must lie among the first characters of the task to count.
  EXPECT_FALSE(m_pdriver->CheckForGetEvent(Task(3, std::string(300, ' ') + "<get><id>eventlist</id></get>").c_str(),
                                           &szReply));
}

// ---- The offline gate --------------------------------------------------------------------------

TEST_F(DriverSession, OffLineInABegunSessionOnlyTheUnlockedCommandsAreDispatched) {
  BeginOffline(false);
  struct Case {
    const char* szBody;
    bool blDisconnected;
  };
  const Case acase[] = {
      {"<get><id>imageformat</id></get>", true},
      {"<set><id>imageformat</id><value>bw</value></set>", true},
      {"<resourcelock></resourcelock>", true},
      {"<notifydevicestatus></notifydevicestatus>", false},
      {"<sessionend></sessionend>", false},
      {"<export><action>status</action></export>", false},
      {"<export><action>start</action></export>", false},
      {"<interfaceclose></interfaceclose>", false},
  };
  int iId = 10;
  for (const Case& c : acase) {
    iId++;
    std::string strReply = Run(Task(iId, c.szBody, 3));
    EXPECT_EQ(c.blDisconnected, Element(strReply, "status") == "disconnected") << c.szBody << "\n" << strReply;
    // Every answer, the gate's too, names the task it answers.
    EXPECT_EQ(iId, Attribute(strReply, "reply")) << c.szBody << "\n" << strReply;
  }
}

TEST_F(DriverSession, OnLineOrBeforeTheSessionBeginsTheGateIsOpen) {
  BeginOffline(true);
  EXPECT_NE("disconnected", Element(Run(Task(1, "<get><id>imageformat</id></get>")), "status"));
  BeginOffline(false);
  g_poslog->SetDsState(3);
  EXPECT_NE("disconnected", Element(Run(Task(2, "<get><id>imageformat</id></get>")), "status"));
}

// ---- The explicit lock -----------------------------------------------------------------------

TEST_F(DriverSession, AnUnlockWithoutALockAnswersSuccessWithItsOwnIds) {
  long lPrevious = Attribute(Run(Task(1, "<get><id>imageformat</id></get>")), "id");
  std::string strReply = Run(Task(8, "<resourceunlock></resourceunlock>", 2));
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_EQ(lPrevious + 1, Attribute(strReply, "id")) << strReply;
  EXPECT_EQ(8, Attribute(strReply, "reply")) << strReply;
  EXPECT_TRUE(WellFormed(strReply)) << strReply;
}

// ---- The device lock -----------------------------------------------------------------------------

TEST_F(DriverSession, AnOpenedSessionAnswersItsOpenAndRefusesAGetBeforeTheSessionBegins) {
  ASSERT_TRUE(Open(false));
  bool blEnd = true;
  std::string strReply = Run(Task(2, "<get><id>imageformat</id></get>"), &blEnd);
  EXPECT_FALSE(blEnd);
  EXPECT_EQ("invalidstate", Element(strReply, "status")) << strReply;
  EXPECT_EQ(2, Attribute(strReply, "reply")) << strReply;
  Run(Task(3, "<interfaceclose></interfaceclose>"), &blEnd);
  EXPECT_TRUE(blEnd);
}

TEST_F(DriverSession, ABusyLockAnswersEveryTaskButTheClosingOnesWithItsWord) {
  ASSERT_TRUE(Open(true));
  Scenario("status resourcelock busy\n");
  struct Case {
    const char* szBody;
    const char* szStatus;  // null: dispatched
  };
  const Case acase[] = {
      {"<get><id>logactivity</id></get>", "busy"},
      {"<get><id>printer</id></get>", "busy"},
      {"<get><id><![CDATA[imageformat]]></id></get>", "busy"},  // not plainly a setting: locked
      {"<set><id>imageformat</id><value>bw</value></set>", "busy"},
      {"<export><action>start</action></export>", "busy"},
      {"<notifydevicestatus></notifydevicestatus>", nullptr},
      // The database answers it: no device lock to be refused.
      {"<get><id>imageformat</id></get>", nullptr},
      {"<sessionend></sessionend>", nullptr},
  };
  int iId = 20;
  for (const Case& c : acase) {
    std::string strReply = Run(Task(++iId, c.szBody));
    if (c.szStatus)
      EXPECT_EQ(c.szStatus, Element(strReply, "status")) << c.szBody << "\n" << strReply;
    else
      EXPECT_NE("busy", Element(strReply, "status")) << c.szBody << "\n" << strReply;
    EXPECT_EQ(iId, Attribute(strReply, "reply")) << c.szBody << "\n" << strReply;
  }
  EXPECT_TRUE(m_services.Log().Has("Failed to lock the resource 3"));
  // The refusal is an error; the task's text is not part of it.
  std::string strLog = m_services.Log().Text();
  for (size_t sizet = strLog.find(" VE "); sizet != std::string::npos; sizet = strLog.find(" VE ", sizet + 1)) {
    std::string strLine = strLog.substr(sizet, strLog.find('\n', sizet) - sizet);
    EXPECT_EQ(std::string::npos, strLine.find("CALLER2DRV")) << strLine;
  }
}

TEST_F(DriverSession, AGrantedExplicitLockEndsPerCallLockingARefusedOneDoesNot) {
  ASSERT_TRUE(Open(true));
  Scenario("status resourcelock busy 1\n");
  std::string strReply = Run(Task(5, "<resourcelock></resourcelock>"));
  EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
  EXPECT_EQ(5, Attribute(strReply, "reply")) << strReply;
  // Still per call: a get that asks the scanner locks and unlocks the
  // device itself; one the database answers leaves the device alone.
  int iLocks = DeviceTasks("resourcelock");
  int iUnlocks = DeviceTasks("resourceunlock");
  Run(Task(6, "<get><id>logactivity</id></get>"));
  EXPECT_EQ(iLocks + 1, DeviceTasks("resourcelock"));
  EXPECT_EQ(iUnlocks + 1, DeviceTasks("resourceunlock"));
  Run(Task(6, "<get><id>imageformat</id></get>"));
  EXPECT_EQ(iLocks + 1, DeviceTasks("resourcelock"));
  EXPECT_EQ(iUnlocks + 1, DeviceTasks("resourceunlock"));

  strReply = Run(Task(7, "<resourcelock></resourcelock>"));
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  iLocks = DeviceTasks("resourcelock");
  iUnlocks = DeviceTasks("resourceunlock");
  Run(Task(8, "<get><id>imageformat</id></get>"));
  Run(Task(9, "<scanend></scanend>"));
  EXPECT_EQ(iLocks, DeviceTasks("resourcelock"));
  EXPECT_EQ(iUnlocks, DeviceTasks("resourceunlock"));
  EXPECT_EQ("success", Element(Run(Task(10, "<resourceunlock></resourceunlock>")), "status"));
  EXPECT_EQ(iUnlocks + 1, DeviceTasks("resourceunlock"));
}

// ---- The window list ----------------------------------------------------------------------------

class DriverWindowList : public DriverSession {
 protected:
  void SetUp() override {
    DriverSession::SetUp();
    if (HasFatalFailure()) return;
    m_pdbdatumWindowBin = CDbDatum::DbDatumFind(0, DB_ID_WINDOWBIN, DB_BIN_MACHINE);
    ASSERT_NE(nullptr, m_pdbdatumWindowBin);
    m_pdatabase->SetAccess(m_pdbdatumWindowBin, DB_ACCESS_READWRITE);
    m_pdatabase->EnumDeleteAllItems(m_pdbdatumWindowBin);
  }
  // Window 0's camera bin: enabled or not, its formats and current format.
  void SetWindow(int a_iBin, bool a_blEnabled, std::vector<int> a_veciFormat) {
    CDbDatum* pdbdatumEnable = CDbDatum::DbDatumFind(0, DB_ID_CAMERAENABLE, a_iBin);
    ASSERT_NE(nullptr, pdbdatumEnable);
    m_pdatabase->SetAccess(pdbdatumEnable, DB_ACCESS_READWRITE);
    m_pdatabase->EnumAddItem(pdbdatumEnable, DB_ID_CAMERAENABLE_ENUM_FALSE);
    m_pdatabase->EnumAddItem(pdbdatumEnable, DB_ID_CAMERAENABLE_ENUM_TRUE);
    m_pdatabase->ForceCurrentLong(pdbdatumEnable,
                                  a_blEnabled ? DB_ID_CAMERAENABLE_ENUM_TRUE : DB_ID_CAMERAENABLE_ENUM_FALSE);
    CDbDatum* pdbdatumFormat = CDbDatum::DbDatumFind(0, DB_ID_IMAGEFORMAT, a_iBin);
    ASSERT_NE(nullptr, pdbdatumFormat);
    m_pdatabase->SetAccess(pdbdatumFormat, DB_ACCESS_READWRITE);
    m_pdatabase->EnumDeleteAllItems(pdbdatumFormat);
    for (int iFormat : a_veciFormat) m_pdatabase->EnumAddItem(pdbdatumFormat, iFormat);
    if (!a_veciFormat.empty()) m_pdatabase->ForceCurrentLong(pdbdatumFormat, a_veciFormat.back());
  }
  std::string Lexicon(int a_iId, int a_iValue) {
    DbLookup2Enum* pdblookup2enum = m_pdatabase->LookupDbEnum(m_pdatabase->LookupEdbid(a_iId), a_iValue);
    return pdblookup2enum ? pdblookup2enum->szLexicon : "";
  }
  std::string Items(const std::string& a_strXml) {
    std::string str;
    for (size_t sizet = a_strXml.find("<windowitem>"); sizet != std::string::npos;
         sizet = a_strXml.find("<windowitem>", sizet + 1))
      str += Element(a_strXml.substr(sizet), "windowtag") + "," + Element(a_strXml.substr(sizet), "cameratype") +
             "," + Element(a_strXml.substr(sizet), "imageformat") + "," +
             Element(a_strXml.substr(sizet), "windowenabled") + ";";
    return str;
  }

  CDbDatum* m_pdbdatumWindowBin = nullptr;
};

TEST_F(DriverWindowList, AnEmptyListGivesAReportWithoutItems) {
  m_pdatabase->SetTaskId(6);
  m_pdatabase->SetReplyId(4);
  ASSERT_EQ(OS_STS_SUCCESS, m_pdriver->CmdReportWindowList(true, nullptr));
  std::string strReply = m_pdatabase->GetXmlTask()->GetTaskBuffer();
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_NE(std::string::npos, strReply.find("<reportwindowlist>")) << strReply;
  EXPECT_EQ(std::string::npos, strReply.find("<windowitem>")) << strReply;
  EXPECT_EQ(6, Attribute(strReply, "id"));
  EXPECT_EQ(4, Attribute(strReply, "reply"));
  EXPECT_EQ((long)strReply.size(), Attribute(strReply, "bytes")) << strReply;
  EXPECT_TRUE(WellFormed(strReply)) << strReply;
}

TEST_F(DriverWindowList, EachWindowBinIsReportedWithItsSideFormatsAndEnable) {
  const int iColor = DB_ID_IMAGEFORMAT_ENUM_RGB_24;
  const int iGray = DB_ID_IMAGEFORMAT_ENUM_GRAY_8;
  const int iBw = DB_ID_IMAGEFORMAT_ENUM_BW;
  // A two-sided document keeps a rear camera: the document is one-sided
  // before the rear goes off.
  ASSERT_EQ(OS_STS_SUCCESS,
            m_pdatabase->SetCurrentLongFromId(DB_ID_INPUTDOCUMENT, DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, false));
  SetWindow(DB_BIN_COLOR_FRONT, true, {iGray, iColor});
  SetWindow(DB_BIN_BITONAL_REAR, false, {iBw});
  m_pdatabase->EnumAddItem(m_pdbdatumWindowBin, DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT);
  m_pdatabase->EnumAddItem(m_pdbdatumWindowBin, DB_ID_WINDOWBIN_ENUM_BASE_BITONAL_REAR);
  ASSERT_EQ(OS_STS_SUCCESS, m_pdriver->CmdReportWindowList(true, nullptr));
  std::string strReply = m_pdatabase->GetXmlTask()->GetTaskBuffer();
  EXPECT_TRUE(WellFormed(strReply)) << strReply;
  EXPECT_EQ(Lexicon(DB_ID_WINDOWBIN, DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT) + ",front," +
                Lexicon(DB_ID_IMAGEFORMAT, iColor) + ",true;" +
                Lexicon(DB_ID_WINDOWBIN, DB_ID_WINDOWBIN_ENUM_BASE_BITONAL_REAR) + ",rear," +
                Lexicon(DB_ID_IMAGEFORMAT, iBw) + ",false;",
            Items(strReply))
      << strReply;
  // link and override are present and empty; the formats come with their
  // labels as character data, under the setting's own name.
  EXPECT_NE(std::string::npos, strReply.find("<link></link>")) << strReply;
  EXPECT_NE(std::string::npos, strReply.find("<override></override>")) << strReply;
  std::string strEnum = Element(strReply, "enum");
  EXPECT_EQ("imageformat", Element(strEnum, "id"));
  EXPECT_NE(std::string::npos, strEnum.find("<value>" + Lexicon(DB_ID_IMAGEFORMAT, iGray) + "</value>")) << strEnum;
  EXPECT_NE(std::string::npos, strEnum.find("<value>" + Lexicon(DB_ID_IMAGEFORMAT, iColor) + "</value>")) << strEnum;
  EXPECT_NE(std::string::npos, strEnum.find("<text><![CDATA[")) << strEnum;
}

TEST_F(DriverWindowList, AWindowWithoutAccessToItsEnableIsNotEnabled) {
  SetWindow(DB_BIN_COLOR_FRONT, true, {DB_ID_IMAGEFORMAT_ENUM_RGB_24});
  m_pdatabase->SetAccess(CDbDatum::DbDatumFind(0, DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT), DB_ACCESS_UNDEFINED);
  m_pdatabase->EnumAddItem(m_pdbdatumWindowBin, DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT);
  ASSERT_EQ(OS_STS_SUCCESS, m_pdriver->CmdReportWindowList(true, nullptr));
  EXPECT_EQ("false", Element(m_pdatabase->GetXmlTask()->GetTaskBuffer(), "windowenabled"));
}

TEST_F(DriverWindowList, TheBareReportGoesIntoTheGivenBuilder) {
  SetWindow(DB_BIN_COLOR_FRONT, true, {DB_ID_IMAGEFORMAT_ENUM_RGB_24});
  m_pdatabase->EnumAddItem(m_pdbdatumWindowBin, DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT);
  std::string strBefore = m_pdatabase->GetXmlTask()->GetTaskBuffer();
  COsXmlTask posxmltask(nullptr, 65536);
  ASSERT_EQ(OS_STS_SUCCESS, m_pdriver->CmdReportWindowList(false, &posxmltask));
  std::string strBare = posxmltask.GetTaskBuffer();
  EXPECT_EQ(std::string::npos, strBare.find("<task")) << strBare;
  EXPECT_EQ(std::string::npos, strBare.find("<status>")) << strBare;
  EXPECT_EQ(Lexicon(DB_ID_WINDOWBIN, DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT) + ",front," +
                Lexicon(DB_ID_IMAGEFORMAT, DB_ID_IMAGEFORMAT_ENUM_RGB_24) + ",true;",
            Items(strBare))
      << strBare;
  EXPECT_TRUE(WellFormed(strBare)) << strBare;
  EXPECT_EQ(strBefore, m_pdatabase->GetXmlTask()->GetTaskBuffer());
}

TEST_F(DriverWindowList, AGetOfWindowlistAnswersTheReportForItsTask) {
  ASSERT_TRUE(Open(true));
  SetWindow(DB_BIN_COLOR_FRONT, true, {DB_ID_IMAGEFORMAT_ENUM_RGB_24});
  m_pdatabase->EnumDeleteAllItems(m_pdbdatumWindowBin);
  m_pdatabase->EnumAddItem(m_pdbdatumWindowBin, DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT);
  std::string strReply = Run(Task(12, "<get><id>windowlist</id></get>"));
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_EQ(12, Attribute(strReply, "reply")) << strReply;
  EXPECT_EQ(Lexicon(DB_ID_WINDOWBIN, DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT) + ",front," +
                Lexicon(DB_ID_IMAGEFORMAT, DB_ID_IMAGEFORMAT_ENUM_RGB_24) + ",true;",
            Items(strReply))
      << strReply;
  EXPECT_TRUE(WellFormed(strReply)) << strReply;
}

TEST_F(DriverWindowList, AnUnnamedValueOrBinReplacesTheWholeReportByFail) {
  struct Case {
    int iWindowBin;  // second entry of the list
    int iFormat;     // added to window 0's colour front formats
    const char* szLog;
  };
  const Case acase[] = {
      {DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT, 999, "pdblookupenum is NULL"},
      {44, DB_ID_IMAGEFORMAT_ENUM_RGB_24, "unrecognized edbbin...0"},
  };
  for (const Case& c : acase) {
    SetWindow(DB_BIN_COLOR_FRONT, true, {DB_ID_IMAGEFORMAT_ENUM_RGB_24, c.iFormat});
    m_pdatabase->EnumDeleteAllItems(m_pdbdatumWindowBin);
    m_pdatabase->EnumAddItem(m_pdbdatumWindowBin, DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT);
    m_pdatabase->EnumAddItem(m_pdbdatumWindowBin, c.iWindowBin);
    for (bool blAsTask : {true, false}) {
      COsXmlTask posxmltask(nullptr, 65536);
      EXPECT_EQ(OS_STS_FAIL, m_pdriver->CmdReportWindowList(blAsTask, &posxmltask)) << c.szLog;
      std::string strReply = posxmltask.GetTaskBuffer();
      EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
      EXPECT_EQ(std::string::npos, strReply.find("windowitem")) << strReply;
      EXPECT_TRUE(WellFormed(strReply)) << strReply;
    }
    EXPECT_TRUE(m_services.Log().Has(c.szLog)) << c.szLog;
  }
}

// ---- Learning scans --------------------------------------------------------------------------

// Automatic colour learning on the session's own thread: offered for the
// custom colour content only; it needs five sheets and keeps the smallest
// amount and threshold measured.
TEST_F(DriverSession, AutoColorLearningNeedsCustomContentAndFiveSheets) {
  struct Case {
    const char* szScenario;
    bool blCustom;
    const char* szStatus;
    int iScanBegins;
  };
  const Case acase[] = {
      {"sheets 5\n", false, "notavailable", 0},
      {"sheets 4\n", true, "notenoughpages", 1},
      {"sheets 5\nblank both\n", true, "notenoughcolor", 1},
      {"sheets 5\n", true, "success", 1},
      {"sheets 6\njam 3\n", true, "fail", 1},
  };
  ASSERT_TRUE(Open(true));
  const int iBin = CDatabase::GetBinFromWindowBin(m_pdatabase->GetWindowBin());
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szScenario);
    Scenario(c.szScenario);
    const int iBefore = DeviceTasks("scanbegin");
    m_pdatabase->SetCurrentLongFromIdBin(DB_ID_AUTOCOLORCONTENT, iBin, c.blCustom ? 5 : 1);
    ASSERT_EQ(c.blCustom ? 5 : 1, m_pdatabase->GetCurrentLongFromId(DB_ID_AUTOCOLORCONTENT));
    const std::string strReply = Run(Task(40, "<autocolorlearn></autocolorlearn>"));
    EXPECT_EQ(c.szStatus, Element(strReply, "status")) << strReply;
    EXPECT_EQ(c.iScanBegins, DeviceTasks("scanbegin") - iBefore);
    EXPECT_EQ(1, m_pdatabase->GetCurrentLongFromId(DB_ID_ACDLEARNMODE)) << "learning mode ends with the scan";
    if (strcmp(c.szStatus, "success") != 0) continue;
    // Both sides alike: the learned values reach the other side's bins too.
    const int iAmount = m_pdatabase->FindInBin(iBin, DB_ID_AUTOCOLORAMOUNT)->GetCurrentLong();
    const int iThreshold = m_pdatabase->FindInBin(iBin, DB_ID_AUTOCOLORTHRESHOLD)->GetCurrentLong();
    EXPECT_GT(iAmount, 0);
    EXPECT_LE(iAmount, 200);
    const int iOther = CDatabase::GetBinOtherSide(iBin);
    EXPECT_EQ(iAmount, m_pdatabase->FindDirect(iOther, DB_ID_AUTOCOLORAMOUNT)->GetCurrentLong());
    EXPECT_EQ(iThreshold, m_pdatabase->FindDirect(iOther, DB_ID_AUTOCOLORTHRESHOLD)->GetCurrentLong());
  }
}

// A scanner that neither delivers nor ends the job (one sheet a minute):
// the learning ends after the transport time-out without progress instead
// of waiting for ever. The guard's clock is moved on meanwhile.
TEST_F(DriverSession, ALearningScanWithoutProgressEndsAfterTheTransportTimeOut) {
  ASSERT_TRUE(Open(true));
  Scenario("sheets 5\nrate 1\n");
  const int iBin = CDatabase::GetBinFromWindowBin(m_pdatabase->GetWindowBin());
  m_pdatabase->SetCurrentLongFromIdBin(DB_ID_AUTOCOLORCONTENT, iBin, 5);
  std::atomic<bool> blDone{false};
  std::thread thread([&] {
    while (!blDone.load()) {
      DrvLearnMoveClock(1000000);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const std::string strReply = Run(Task(40, "<autocolorlearn></autocolorlearn>"));
  blDone = true;
  thread.join();
  EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
  EXPECT_TRUE(m_services.Log().Has("Learning scan: no progress within the transport time-out"));
}

// The colour-dropout learning starts without a dropout colour; without a
// UI program it is not run and answers "fail".
TEST_F(DriverSession, ColourDropoutLearningStartsWithoutADropoutColour) {
  ASSERT_TRUE(Open(true));
  char* pEcdo = (char*)m_pdatabase->GetEcdoCustomSettings();
  ASSERT_NE(nullptr, pEcdo);
  strcpy(pEcdo + 40, "learned red");
  const std::string strReply = Run(Task(41, "<ecdocustomlearnvariability></ecdocustomlearnvariability>"));
  EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
  EXPECT_STREQ("(none)", pEcdo + 40);
  EXPECT_EQ(0, DeviceTasks("scanbegin"));
}

// ---- Encrypted output ------------------------------------------------------------------------

// A scan while an encryption profile is set on the session's database (as
// a TWAIN Direct task leaves it) writes each image handed out as an
// encrypted PDF/raster file in the log folder, numbered from 0: qpdf needs
// the password and accepts the document with it. Scan end drops the
// profile, so the next scan writes none (and its begin removes the old ones).
TEST_F(DriverSession, AnEncryptionProfileWritesEachImageAsAnEncryptedPdf) {
#if defined(QVM_HAVE_PEER_PDFRAS_WRITER) && defined(QVM_HAVE_PEER_PDFRAS_READER)
  if (system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf missing (scripts/deps.sh installs it)";
  ASSERT_TRUE(DrvInstallPdfras(m_strRoot + "/" + kModel + "/lib", testsupport::PeerPdfrasWriter(),
                               testsupport::PeerPdfrasReader()));
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PDFRASTERSUPPORTED, "1");
  const std::string strLog = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY);
  auto pdf = [&](int i) {
    char sz[32];
    snprintf(sz, sizeof(sz), "/tmp%08d.pdf", i);
    return strLog + sz;
  };
  ASSERT_TRUE(Open(true));
  Scenario("sheets 1\n");
  m_pdatabase->SetEncryptionProfile(
      "<name>scan</name><profile>td</profile><type>password</type><passwordUser>UserPw9</passwordUser>"
      "<passwordOwner>OwnerPw8</passwordOwner>");
  ASSERT_EQ("success", Element(Run(Task(10, "<scanbegin></scanbegin>")), "status"));
  EXPECT_EQ(std::vector<std::string>({"front", "rear", "endofoutput"}), ScanOutputs(4));
  for (int i : {0, 1}) {
    SCOPED_TRACE(pdf(i));
    std::string out;
    EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--requires-password", pdf(i)}, &out)) << "encrypted: " << out;
    EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--check", "--password=UserPw9", pdf(i)}, &out)) << out;
    EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--check", "--password=OwnerPw8", pdf(i)}, &out)) << out;
    EXPECT_NE(0, testsupport::RunArgv({"qpdf", "--check", "--password=wrong", pdf(i)}, &out)) << out;
  }
  EXPECT_FALSE(std::filesystem::exists(pdf(2)));
  Run(Task(30, "<scanend></scanend>"));
  EXPECT_STREQ("", m_pdatabase->GetEncryptionProfile());
  ASSERT_EQ("success", Element(Run(Task(12, "<scanbegin></scanbegin>")), "status"));
  EXPECT_EQ(std::vector<std::string>({"front", "rear", "endofoutput"}), ScanOutputs(4));
  Run(Task(31, "<scanend></scanend>"));
  EXPECT_FALSE(std::filesystem::exists(pdf(0)));
  for (const char* szSecret : {"UserPw9", "OwnerPw8"}) EXPECT_TRUE(m_services.Log().HasNot(szSecret)) << szSecret;
#else
  GTEST_SKIP() << "the PDF/raster stand-ins were not built";
#endif
}

// ---- Flatbed continuation ------------------------------------------------------------------

// An empty feeder on the model with a flatbed that prompts to start: the
// device layer hands the scan to the flatbed (the "AdfToFlatbed" thread).
// Held before the task lock, that thread lets the caller read the feeder's
// end first: the caller reads "noimageready", never the end of output;
// released, the flatbed's page follows, then the end.
TEST_F(DriverSession, AnEmptyFeederHandedToTheFlatbedIsNotTheEndOfOutput) {
#ifdef QVM_HAVE_PEER_SIMFLATBED
  std::error_code ec;
  std::filesystem::create_directories(m_strRoot + "/simflatbed/lib", ec);
  ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerSimflatbed(), m_strRoot + "/simflatbed/lib/device.so", ec))
      << ec.message();
  const std::string strFlatbed = m_strRoot + "/simflatbed.scenario";
  testsupport::ReplaceFile(strFlatbed, "");
  testsupport::ScopedEnv env("QVM_SIMFLATBED_SCENARIO", strFlatbed.c_str());
  Scenario("model SIMDUPLEXFB1\nprompttostart\nsheets 0\n");
  ASSERT_TRUE(Open(true));
  g_poslog->SetDebugLevel(1);
  // Released however the test leaves.
  struct Hold {
    Hold() { DrvContinuationHold(true); }
    ~Hold() { DrvContinuationHold(false); }
  };
  std::unique_ptr<Hold> phold(new Hold);
  ASSERT_EQ("success", Element(Run(Task(10, "<scanbegin></scanbegin>")), "status"));
  // Until the feeder's end has reached getoutput (or something else came).
  const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string strStatus = "noimageready";
  while (strStatus == "noimageready" && !m_services.Log().Has("Returning AdfToFlatbed status...17") &&
         std::chrono::steady_clock::now() < tpEnd) {
    strStatus = Element(Run(Task(11, "<getoutput></getoutput>")), "status");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  phold.reset();
  EXPECT_EQ("noimageready", strStatus);
  EXPECT_EQ(std::vector<std::string>({"flatbed", "endofoutput"}), ScanOutputs(3));
  Run(Task(30, "<scanend></scanend>"));
  g_poslog->SetDebugLevel(0);
  EXPECT_EQ(2, DeviceTasks("scanbegin")) << "the feeder's scan, then the flatbed's";
#else
  GTEST_SKIP() << "the flatbed stand-in was not built";
#endif
}

// ---- Paper wait ------------------------------------------------------------------------------

// A scanner that senses paper and has none: the scan waits 10 s on the
// scan's clock (moved on here) for paper, then ends with "nomedia".
TEST_F(DriverSession, AnEmptyFeederWithASensorEndsWithNomediaAfterTheWait) {
  Scenario("model SIMDUPLEXFB1\npaper false\nsheets 1\n");
  ASSERT_TRUE(Open(true));
  // The transport starts by itself once paper is in.
  m_pdatabase->ForceCurrentLongFromId(DB_ID_TRANSPORTAUTOSTART, 2);
  ASSERT_EQ(2, m_pdatabase->GetCurrentLongFromId(DB_ID_TRANSPORTAUTOSTART));
  ASSERT_EQ("success", Element(Run(Task(10, "<scanbegin></scanbegin>")), "status"));
  std::atomic<bool> blDone{false};
  std::thread thread([&] {
    while (!blDone.load()) {
      DevScanMoveClock(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto tpStart = std::chrono::steady_clock::now();
  std::string strStatus = "noimageready";
  while (strStatus == "noimageready" && std::chrono::steady_clock::now() - tpStart < std::chrono::seconds(60)) {
    strStatus = Element(Run(Task(11, "<getoutput></getoutput>")), "status");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  blDone = true;
  thread.join();
  EXPECT_EQ("nomedia", strStatus);
  EXPECT_LT(std::chrono::steady_clock::now() - tpStart, std::chrono::seconds(10)) << "the wait read the real clock";
  EXPECT_EQ(0, DeviceTasks("scanbegin")) << "no scan begins without paper";
  Run(Task(30, "<scanend></scanend>"));
}

}  // namespace
