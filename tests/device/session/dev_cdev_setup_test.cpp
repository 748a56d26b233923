// dev_cdev_setup_test.cpp: sending the configuration that the database
// builds to the simulated scanner and to the image-processing stand-in
// through the facade: the setup bracket, the whole configuration or only its
// setconfig tasks, the states the transfer holds, its failures, the flatbed
// decision, and the transfer at session begin.
#include <algorithm>
#include <string>
#include <vector>

#include "db_def.h"
#include "db_taskrecorder.h"
#include "dev_cdev.h"
#include "dev_simsetup.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosxmltask.h"

namespace {

#ifdef QVM_HAVE_SIMSETUP

constexpr EDBSTATE kStateFlatbedScan = (EDBSTATE)6;
constexpr EDBSTATE kStateConfigOnly = (EDBSTATE)8;
constexpr EDBSTATE kStateLearning = (EDBSTATE)12;
constexpr EDBSTATE kStateTransfer = (EDBSTATE)16;

std::vector<std::string> Without(std::vector<std::string> a_vec, const std::string& a_str) {
  a_vec.erase(std::remove(a_vec.begin(), a_vec.end(), a_str), a_vec.end());
  return a_vec;
}

class DevSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_sim.Ok());
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SessionBegin(nullptr));
    m_sim.Clear();
    m_sizetLog = m_sim.Log().Text().size();
  }
  void TearDown() override { m_dev.InterfaceClose(); }
  bool StatesClear() { return !m_sim.Db()->TestDbState(kStateConfigOnly) && !m_sim.Db()->TestDbState(kStateTransfer); }
  // The commands the scanner was sent, the values it was asked for left out.
  std::vector<std::string> Sent() { return Without(m_sim.Commands(), "getconfig"); }

  DevSimSetup m_sim;
  CDev m_dev{m_sim.Db(), nullptr, nullptr, nullptr, nullptr};
  size_t m_sizetLog = 0;
};

TEST_F(DevSetupTest, TheWholeConfigurationGoesToScannerAndImageProcessingAsTheDatabaseBuildsIt) {
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.SetAttributes(false, false));
  EXPECT_TRUE(StatesClear());
  std::vector<std::string> vecScanner = Sent();
  std::vector<std::string> vecTapir = m_sim.TapirCommands(m_sizetLog);
  // What the database builds, handed to recording callbacks now.
  Recorder recorder;
  ASSERT_EQ(OS_STS_SUCCESS, m_sim.Db()->MakeXmlAll(Recorder::Tapir, Recorder::Device, &recorder));
  std::vector<std::string> vecBuilt = recorder.DeviceCommands();
  ASSERT_GE(vecBuilt.size(), 4u);
  EXPECT_EQ("setconfig", vecBuilt.front());
  EXPECT_EQ("setwindoworder", vecBuilt.back());
  EXPECT_NE(vecBuilt.end(), std::find(vecBuilt.begin(), vecBuilt.end(), "createcamera"));
  EXPECT_NE(vecBuilt.end(), std::find(vecBuilt.begin(), vecBuilt.end(), "windowadd"));
  std::vector<std::string> vecExpected = vecBuilt;
  vecExpected.insert(vecExpected.begin(), "setupbegin");
  vecExpected.push_back("setupend");
  EXPECT_EQ(vecExpected, vecScanner);
  // The sorting configurations are the scanner's alone.
  std::vector<std::string> vecExpectedTapir;
  for (const std::string& str : vecExpected)
    if (str.rfind("sort", 0) != 0) vecExpectedTapir.push_back(str);
  EXPECT_EQ(vecExpectedTapir, vecTapir);
  std::vector<::Sent> vecTasks;
  for (const std::string& str : m_sim.Tasks()) vecTasks.push_back({str, 0});
  EXPECT_TRUE(AllWellFormed(vecTasks));
  EXPECT_NE(std::string::npos, m_sim.Tasks().front().find("<setupscan>true</setupscan>")) << m_sim.Tasks().front();
}

// The scan set-up sends each window the model's default frame: US letter,
// 10200 wide and 13200 high, at the left edge of the 12-inch feeder.
TEST_F(DevSetupTest, TheWindowsTheScannerReceivesHoldTheLetterFrame) {
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.SetAttributes(false, false));
  size_t sizetWindows = 0;
  for (const std::string& str : m_sim.Tasks()) {
    if (str.find("<windowadd>") == std::string::npos) continue;
    sizetWindows++;
    EXPECT_NE(std::string::npos, str.find("<imagewidth>10200</imagewidth>")) << str;
    EXPECT_NE(std::string::npos, str.find("<imageheight>13200</imageheight>")) << str;
    EXPECT_NE(std::string::npos, str.find("<imageoffsetx>0</imageoffsetx>")) << str;
  }
  EXPECT_GT(sizetWindows, 0u);
}

TEST_F(DevSetupTest, ConfigOnlySendsTheSetconfigTasksInASetupThatScansNothing) {
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.SetAttributes(true, false));
  EXPECT_TRUE(StatesClear());
  EXPECT_EQ((std::vector<std::string>{"setupbegin", "setconfig", "setupend"}), Sent());
  EXPECT_NE(std::string::npos, m_sim.Tasks().front().find("<setupscan>false</setupscan>"));
}

TEST_F(DevSetupTest, FailuresEndTheTransferWithTheirStatusAndClearTheStates) {
  struct Case {
    const char* szScenario;
    EDEVSTS edevsts;
    std::vector<std::string> vecSent;
  };
  const Case acase[] = {
      // A device that goes away during the transfer: 9, and no setup end.
      {"status setconfig disconnected\n", DEV_STS_DISCONNECTED, {"setupbegin", "setconfig"}},
      // (the model's sorting features, each task named by its first value element)
      {"status createcamera fail\n", DEV_STS_FAIL,
       {"setupbegin", "setconfig", "sortbarcodeenable", "sortmultifeedenable", "sortpatchenable", "sortsizeenable", "createcamera"}},
      // A failed setup begin is not followed by anything.
      {"status setupbegin busy\n", DEV_STS_BUSY, {"setupbegin"}},
      {"status setupend fail\n", DEV_STS_FAIL, {}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szScenario);
    m_sim.Scenario(c.szScenario);
    m_sim.Clear();
    EXPECT_EQ(c.edevsts, m_dev.SetAttributes(false, false));
    EXPECT_TRUE(StatesClear());
    std::vector<std::string> vecSent = Sent();
    if (c.vecSent.empty()) {
      ASSERT_FALSE(vecSent.empty());
      EXPECT_EQ("setupend", vecSent.back());
    } else {
      EXPECT_EQ(c.vecSent, vecSent);
    }
  }
}

TEST_F(DevSetupTest, AnOfflineDeviceIsRefusedBeforeAnythingIsSent) {
  m_sim.Db()->ForceCurrentLongFromId(DB_ID_DEVICEONLINE, DB_ID_DEVICEONLINE_ENUM_FALSE);
  EXPECT_EQ(DEV_STS_DISCONNECTED, m_dev.SetAttributes(false, false));
  EXPECT_TRUE(m_sim.Commands().empty());
  EXPECT_TRUE(m_sim.Log().Has("Device offline..."));
  EXPECT_TRUE(StatesClear());
}

// The flatbed decision by paper source and feeder (the decision is state 6).
TEST_F(DevSetupTest, TheNextScanUsesTheFlatbedByPaperSourceAndFeeder) {
  CDatabase* pdatabase = m_sim.Db();
  pdatabase->ConfigSetString("paperdetectable", "1", DB_CONFIGTARGET_COMMON);
  // The sensor is asked: the installed default, and a transport that starts
  // by itself once paper is in (otherwise the feeder counts as loaded).
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_FEEDERLOADED, "1");
  pdatabase->ForceCurrentLongFromId(DB_ID_TRANSPORTAUTOSTART, 2);
  ASSERT_EQ(2, pdatabase->GetCurrentLongFromId(DB_ID_TRANSPORTAUTOSTART));
  struct Case {
    int iPaperSource;
    bool blPaper;
    bool blInquiryFlatbed;
    bool blFlatbed;
  };
  const Case acase[] = {
      {DB_ID_PAPERSOURCE_ENUM_ADF, false, false, false},
      {DB_ID_PAPERSOURCE_ENUM_ELEVATOR300, false, false, false},
      {DB_ID_PAPERSOURCE_ENUM_ADFFLATBED, false, false, true},
      {DB_ID_PAPERSOURCE_ENUM_ADFFLATBED, true, false, false},
      {DB_ID_PAPERSOURCE_ENUM_ADFFLATBED, false, true, false},
      {DB_ID_PAPERSOURCE_ENUM_ELEVATOR750FLATBED, false, false, true},
      {DB_ID_PAPERSOURCE_ENUM_FLATBED, true, false, true},
  };
  // The simulated model offers the feeder alone: the decision is tested
  // for every source.
  for (const Case& c : acase) pdatabase->EnumAddItem(pdatabase->Find(DB_ID_PAPERSOURCE), c.iPaperSource);
  for (const Case& c : acase) {
    SCOPED_TRACE(std::to_string(c.iPaperSource) + (c.blPaper ? " paper" : " empty") +
                 (c.blInquiryFlatbed ? " inquiryflatbed" : ""));
    m_sim.Scenario(c.blPaper ? "paper true\n" : "paper false\n");
    if (c.blInquiryFlatbed)
      pdatabase->ConfigSetString("inquiryflatbed", "1", DB_CONFIGTARGET_COMMON);
    else
      pdatabase->ConfigDelete("inquiryflatbed", DB_CONFIGTARGET_COMMON);
    ASSERT_EQ(OS_STS_SUCCESS, pdatabase->ForceCurrentLongFromId(DB_ID_PAPERSOURCE, c.iPaperSource));
    ASSERT_EQ(c.iPaperSource, pdatabase->GetCurrentLongFromId(DB_ID_PAPERSOURCE));
    EXPECT_EQ(DEV_STS_SUCCESS, m_dev.SetAttributes(true, false));
    EXPECT_EQ(c.blFlatbed, pdatabase->TestDbState(kStateFlatbedScan));
  }
  // During custom learning the decision of the last transfer stands.
  pdatabase->SetDbState(kStateLearning);
  ASSERT_EQ(OS_STS_SUCCESS, pdatabase->ForceCurrentLongFromId(DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_ADF));
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.SetAttributes(true, false));
  EXPECT_TRUE(pdatabase->TestDbState(kStateFlatbedScan));
  pdatabase->ClearDbState(kStateLearning);
  // A paper source outside the table ends the transfer before anything is sent.
  m_sim.Clear();
  pdatabase->EnumAddItem(pdatabase->Find(DB_ID_PAPERSOURCE), 0);
  ASSERT_EQ(OS_STS_SUCCESS, pdatabase->ForceCurrentLongFromId(DB_ID_PAPERSOURCE, 0));
  EXPECT_EQ(DEV_STS_FAIL, m_dev.SetAttributes(true, false));
  EXPECT_TRUE(m_sim.Log().Has("Unknown papersource...0"));
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(StatesClear());
}

TEST_F(DevSetupTest, BracketsAndPassThroughs) {
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.SetupBegin(true));
  m_dev.SetupEnd(false);
  EXPECT_EQ((std::vector<std::string>{"setupbegin", "setupend"}), m_sim.Commands());
  COsXmlTask task(nullptr, 4096);
  task.StartTask(0, 0, nullptr);
  task.StartCommand("getconfig", 1);
  task.AddArgument("id", "serialnumber", false);
  task.FinalizeCommand("getconfig");
  task.FinalizeTask(false);
  const char* szReply = m_dev.ScannerEntry(DB_ID_FIRMWARE_ENUM_ADF, &task);
  ASSERT_NE(nullptr, szReply);
  EXPECT_NE(nullptr, strstr(szReply, "<serialnumber>SIM1-000042</serialnumber>")) << szReply;
  EXPECT_EQ(nullptr, m_dev.ScannerEntry(DB_ID_FIRMWARE_ENUM_FLATBED, &task)) << "no flatbed library";
  szReply = m_dev.PassThroughTapir("<getversion>\n</getversion>\n");
  ASSERT_NE(nullptr, szReply);
  EXPECT_NE(nullptr, strstr(szReply, "<versionnumber>7010000</versionnumber>")) << szReply;
  m_sim.Clear();
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.Sortappconfig("<sortapp>1</sortapp>"));
  ASSERT_EQ(1u, m_sim.Tasks().size());
  EXPECT_NE(std::string::npos, m_sim.Tasks()[0].find("<sortappconfig>")) << m_sim.Tasks()[0];
}

TEST(DevSetupSession, ASessionBeginSendsTheSetconfigTasksOnlyWhenTheConfigurationAsks) {
  for (const char* szKey : {"0", "1"}) {
    SCOPED_TRACE(szKey);
    DevSimSetup sim;
    ASSERT_TRUE(sim.Ok());
    sim.SetLocalKey("ForceUpdateScannerOnOpen", szKey);
    CDev dev(sim.Db(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(DEV_STS_SUCCESS, dev.InterfaceOpen(DEV_DRIVER_NATIVE));
    ASSERT_EQ(DEV_STS_SUCCESS, dev.SessionBegin(nullptr));
    std::vector<std::string> vec = Without(sim.Commands(), "getconfig");
    auto it = std::find(vec.begin(), vec.end(), "setupbegin");
    if (szKey[0] == '0') {
      EXPECT_EQ(vec.end(), it);
    } else {
      ASSERT_NE(vec.end(), it);
      EXPECT_EQ((std::vector<std::string>{"setupbegin", "setconfig", "setupend", "resourceunlock"}),
                std::vector<std::string>(it, it + std::min<ptrdiff_t>(4, vec.end() - it)));
      EXPECT_EQ("resourcelock", *(it - 1)) << "the transfer runs inside the device lock";
      EXPECT_TRUE(sim.Log().Has("CompleteOpen: SetAttributes exit"));
    }
    dev.InterfaceClose();
  }
}

#endif

}  // namespace
