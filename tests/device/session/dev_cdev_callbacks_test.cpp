// dev_cdev_callbacks_test.cpp: the setting callbacks that a session begin
// registers, seen from the settings database: reading a scanner-held value
// asks the simulated scanner for it, storing one sends it, and each does
// nothing in the states and conditions where the scanner must not be asked.
#include <functional>
#include <string>
#include <vector>

#include "db_def.h"
#include "dev_cdev.h"
#include "dev_simsetup.h"

namespace {

constexpr EDBSTATE kStateDevice = (EDBSTATE)1;
constexpr EDBSTATE kStateUiCommand = (EDBSTATE)5;
constexpr EDBSTATE kStateDiagnostic = (EDBSTATE)7;
constexpr EDBSTATE kStateTransfer = (EDBSTATE)16;

std::vector<std::pair<EDEVDLG, EDEVMSG>> s_vecMessages;

void RecordMessage(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, char*, int, EDEVBUTTONS) {
  s_vecMessages.push_back({a_edevdlg, a_edevmsg});
}

#ifdef QVM_HAVE_SIMSETUP

class DevCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_sim.Ok());
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
    s_vecMessages.clear();
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SessionBegin(RecordMessage));
  }
  void TearDown() override { m_dev.InterfaceClose(); }
  CDatabase* Db() { return m_sim.Db(); }
  // The tasks that one read or store sent to the scanner.
  std::vector<std::string> TasksOf(const std::function<void()>& a_fn) {
    m_sim.Clear();
    a_fn();
    return m_sim.Tasks();
  }
  void Read(int a_iId) {
    if (Db()->GetContainerTypeFromId(a_iId) == 3)
      Db()->GetCurrentStringFromId(a_iId);
    else
      Db()->GetCurrentLongFromId(a_iId);
  }
  // As the driver's set command stores: also a value equal to the current one.
  void Store(int a_iId, int a_iValue) {
    Db()->SetDbState(DB_STATE_FORCEDRIVER);
    Db()->SetCurrentLongFromId(a_iId, a_iValue, true);
    Db()->ClearDbState(DB_STATE_FORCEDRIVER);
  }

  DevSimSetup m_sim;
  CDev m_dev{m_sim.Db(), nullptr, nullptr, nullptr, nullptr};
};

// The conditions a case runs under.
enum Condition : unsigned {
  NONE = 0,
  STATE1 = 1,
  STATE5 = 2,
  STATE7 = 4,
  STATE16 = 8,
  PREVIEW = 16,
  FLATBED = 32,  // the flatbed is the current firmware (served by the scanner's library)
  DEVICETYPE = 64,
};

struct Case {
  const char* szName;
  unsigned uConditions;
  bool blStore;  // store a_iValue, else read
  int iId;
  int iValue;
  bool blSent;  // whether a task of this command with this element is sent
  const char* szCommand;
  const char* szElement;
};

const Case s_acase[] = {
    // Get callbacks (a store reads the value first as well).
    {"meter read", NONE, false, DB_ID_METERPAGECOUNT, 0, true, "getconfig", "<id>meterpagecount</id>"},
    {"meter read by device type", DEVICETYPE, false, DB_ID_METERPAGECOUNT, 0, true, "passthroughdevicemanager",
     "<getmeter>"},
    {"meter read in preview", PREVIEW, false, DB_ID_METERPAGECOUNT, 0, false, "getconfig", "<id>meterpagecount</id>"},
    {"meter read in a diagnostic session", STATE7, false, DB_ID_METERPAGECOUNT, 0, false, "getconfig", "<id>"},
    {"meter read during an exchange", STATE1, false, DB_ID_METERPAGECOUNT, 0, false, "getconfig", "<id>"},
    {"magnification read", NONE, false, DB_ID_MAGNIFICATIONFRONTX, 0, true, "getconfig",
     "<id>magnificationfrontx</id>"},
    {"magnification read with the flatbed current", FLATBED, false, DB_ID_MAGNIFICATIONFRONTX, 0, false, "getconfig",
     "<id>"},
    {"rear lamp meter read", NONE, false, DB_ID_METERLAMPREAR, 0, true, "getconfig", "<id>meterlamprear</id>"},
    {"rear lamp meter read with the flatbed current", FLATBED, false, DB_ID_METERLAMPREAR, 0, false, "getconfig",
     "<id>"},
    {"indexing read", NONE, false, DB_ID_INDEXINGDOCUMENT, 0, true, "getconfig", "<id>indexingdocument</id>"},
    {"indexing read during a transfer", STATE16, false, DB_ID_INDEXINGDOCUMENT, 0, false, "getconfig", "<id>"},
    {"clock read during a transfer", STATE16, false, DB_ID_TIMEDATE, 0, true, "getconfig", "<id>timedate</id>"},
    {"image address read", NONE, false, DB_ID_IMAGEADDRESSSCANNER, 0, true, "getconfig", "<id>iascanner</id>"},
    // Set callbacks.
    {"paper source stored", NONE, true, DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_ADF, true, "setconfig",
     "<papersource>adf</papersource>"},
    {"paper source stored by the UI program", STATE5, true, DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_ADF, false,
     "setconfig", "<"},
    {"indexing stored", NONE, true, DB_ID_INDEXINGDOCUMENT, 3, true, "setconfig", "<indexingdocument>3<"},
    {"meter stored during an exchange", STATE1, true, DB_ID_METERPAGECOUNT, 5, false, "setconfig", "<"},
    {"power save stored", NONE, true, DB_ID_ENERGYSTAR, 15, true, "setconfig", "<lowpowermodetimeout>15<"},
    {"power off stored", NONE, true, DB_ID_POWEROFFTIMEOUT, 15, true, "setconfig", "<powerofftimeout>15<"},
    {"power off enabled stored", NONE, true, DB_ID_POWEROFFTIMEOUTENABLED, 2, true, "setconfig",
     "<powerofftimeoutenabled>"},
    {"power save stored by the UI program", STATE5, true, DB_ID_ENERGYSTAR, 15, false, "setconfig", "<"},
    {"indexing stored by the UI program", STATE5, true, DB_ID_INDEXINGDOCUMENT, 3, false, "setconfig", "<"},
    // Diagnostic components.
    {"lamps outside a diagnostic session", NONE, true, DB_ID_DIAGFRONTLAMPS, 2, false, "diagnosticrun", "<"},
    {"lamps on in a diagnostic session", STATE7, true, DB_ID_DIAGFRONTLAMPS, 2, true, "diagnosticrun",
     "<diagnosticvalue>"},
    {"lamps cycled", STATE7, true, DB_ID_DIAGFRONTLAMPS, 3, false, "diagnosticrun", "<"},
    {"flatbed to its end", STATE7, true, DB_ID_DIAGFLATBED, 3, true, "diagnosticrun", "<diagnosticvalue>"},
    {"flatbed cycled", STATE7, true, DB_ID_DIAGFLATBED, 4, false, "diagnosticrun", "<"},
    {"tray with the flatbed current", STATE7 | FLATBED, true, DB_ID_DIAGTRAY, 2, false, "diagnosticrun", "<"},
    {"transport motor with the flatbed current", STATE7 | FLATBED, true, DB_ID_DIAGTRANSPORTMOTOR, 2, true,
     "diagnosticrun", "<diagnosticvalue>"},
    {"rear exit with the flatbed current", STATE7 | FLATBED, true, DB_ID_DIAGREAREXIT, 2, false, "diagnosticrun", "<"},
};

TEST_F(DevCallbackTest, EachCallbackAsksOrTellsTheScannerOnlyWhenItMay) {
  for (const Case& c : s_acase) {
    SCOPED_TRACE(c.szName);
    int iFirmware = Db()->GetCurrentLongFromId(DB_ID_FIRMWARE);
    const unsigned u = c.uConditions;
    if (u & STATE1) Db()->SetDbState(kStateDevice);
    if (u & STATE5) Db()->SetDbState(kStateUiCommand);
    if (u & STATE7) Db()->SetDbState(kStateDiagnostic);
    if (u & STATE16) Db()->SetDbState(kStateTransfer);
    if (u & PREVIEW) {
      ASSERT_EQ(OS_STS_SUCCESS, Db()->ForceCurrentLongFromId(DB_ID_PREVIEWMODE, 2));
    }
    if (u & FLATBED) {
      // The simulated model has no flatbed: its device selector offers one for this case.
      static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_FIRMWARE, DB_BIN_MACHINE))->AddCurrentItem(2);
      ASSERT_EQ(OS_STS_SUCCESS, Db()->ForceCurrentLongFromId(DB_ID_FIRMWARE, 2));
      Db()->ConfigSetString("inquiryflatbed", "1", DB_CONFIGTARGET_COMMON);
    }
    if (u & DEVICETYPE) Db()->ConfigSetString("usedevicetypecommandset", "1", DB_CONFIGTARGET_COMMON);
    // The setting is reached as the device layer reaches it, whatever the
    // simulated model's gates leave of its access.
    if (CDbDatum* p = CDbDatum::Slot(0, c.iId, DB_BIN_MACHINE)) p->SetAccessQuiet(DB_ACCESS_READWRITE);
    std::vector<std::string> vec = TasksOf([&] {
      if (c.blStore)
        Store(c.iId, c.iValue);
      else
        Read(c.iId);
    });
    for (EDBSTATE e : {kStateDevice, kStateUiCommand, kStateDiagnostic, kStateTransfer}) Db()->ClearDbState(e);
    Db()->ForceCurrentLongFromId(DB_ID_PREVIEWMODE, 1);
    Db()->ForceCurrentLongFromId(DB_ID_FIRMWARE, iFirmware);
    Db()->ConfigDelete("usedevicetypecommandset", DB_CONFIGTARGET_COMMON);
    Db()->ConfigDelete("inquiryflatbed", DB_CONFIGTARGET_COMMON);
    EXPECT_FALSE(Db()->TestDbState(kStateDevice)) << "the exchange's state is given back";
    int iMatching = 0;
    for (const std::string& str : vec)
      if (TaskCommand(str) == c.szCommand && str.find(c.szElement) != std::string::npos) iMatching++;
    EXPECT_EQ(c.blSent ? 1 : 0, iMatching) << (vec.empty() ? std::string("nothing sent") : vec.back());
  }
}

TEST_F(DevCallbackTest, TheSerialNumberIsReadWithItsStatusRecordedAndNotSentBack) {
  Db()->ConfigDelete("serialnumber", DB_CONFIGTARGET_COMMON);
  m_sim.Scenario("status getconfig busy 1\n");
  std::vector<std::string> vec =
      TasksOf([&] { EXPECT_STREQ("00000000", Db()->GetCurrentStringFromId(DB_ID_SERIALNUMBER)); });
  ASSERT_EQ(1u, vec.size()) << "the text stored is not sent back";
  EXPECT_EQ("getconfig", TaskCommand(vec[0]));
  EXPECT_EQ(DEV_STS_BUSY, m_dev.GetDeviceStatusCallback());
  // The parser keeps the scanner's answer in the model configuration, whence it reaches the setting.
  vec = TasksOf([&] { EXPECT_STREQ("SIM1-000042", Db()->GetCurrentStringFromId(DB_ID_SERIALNUMBER)); });
  ASSERT_EQ(1u, vec.size());
  EXPECT_STREQ("SIM1-000042", Db()->ConfigGetString("serialnumber", DB_CONFIGTARGET_COMMON));
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.GetDeviceStatusCallback());
  EXPECT_FALSE(Db()->TestDbState(kStateDevice));
}

TEST_F(DevCallbackTest, TheFeederStateIsStoredFromTheScanner) {
  Db()->ConfigSetString("paperdetectable", "1", DB_CONFIGTARGET_COMMON);
  for (bool blPaper : {true, false}) {
    m_sim.Scenario(blPaper ? "paper true\n" : "paper false\n");
    EXPECT_EQ(blPaper ? 2 : 1, Db()->GetCurrentLongFromId(DB_ID_FEEDERLOADED));
  }
}

TEST_F(DevCallbackTest, TheDeviceStateTellsTheMessageProcedure) {
  s_vecMessages.clear();
  Store(DB_ID_DEVICEONLINE, DB_ID_DEVICEONLINE_ENUM_FALSE);
  Store(DB_ID_DEVICEONLINE, DB_ID_DEVICEONLINE_ENUM_TRUE);
  ASSERT_EQ(2u, s_vecMessages.size());
  EXPECT_EQ(DEV_DLG_SCANNING, s_vecMessages[0].first);
  EXPECT_EQ(DEV_MSG_DISCONNECTED, s_vecMessages[0].second);
  EXPECT_EQ(DEV_MSG_DEVICEBACK, s_vecMessages[1].second);
}

// The power-off time-out goes to each library with its firmware forced (the
// scanner's library serves the flatbed here: "inquiryflatbed").
TEST_F(DevCallbackTest, ThePowerOffTimeoutGoesToTheScannerThenTheFlatbed) {
  // The model has the time-out's switch: the time-out opens with it on
  // (the store reacts only in the switch itself, the access pass opens it).
  Store(DB_ID_POWEROFFTIMEOUTENABLED, 2);
  Db()->FixAccessAll();
  Db()->ConfigSetString("modeldirectoryflatbed", "simscanner1", DB_CONFIGTARGET_COMMON);
  Db()->ConfigSetString("inquiryflatbed", "1", DB_CONFIGTARGET_COMMON);
  Db()->SetEdbidFirmwareForceDownload(0);
  std::vector<std::string> vec = TasksOf([&] { Store(DB_ID_POWEROFFTIMEOUT, 20); });
  ASSERT_EQ(2u, vec.size());
  for (const std::string& str : vec) {
    EXPECT_EQ("setconfig", TaskCommand(str));
    EXPECT_NE(std::string::npos, str.find("<powerofftimeout>")) << str;
  }
  EXPECT_EQ(0, Db()->GetEdbidFirmwareForceDownload()) << "the forced firmware is put back";
  Db()->SetEdbidFirmwareForceDownload(2);
  EXPECT_EQ(2u, TasksOf([&] { Store(DB_ID_POWEROFFTIMEOUT, 25); }).size());
  EXPECT_EQ(2, Db()->GetEdbidFirmwareForceDownload());
  Db()->SetEdbidFirmwareForceDownload(0);
  Db()->ConfigDelete("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(1u, TasksOf([&] { Store(DB_ID_POWEROFFTIMEOUT, 30); }).size()) << "without a flatbed, once";
}

#endif

}  // namespace
