// dev_calibrate_test.cpp: calibration and diagnostics through the device
// facade against the scripted device library: the begin's wait for the
// target, the run on its thread while the lamps warm up, the one calibrateend
// per calibration, the outcomes of a run, and the nesting of diagnostic
// sessions. The waits of the design go through the clock the seam moves.
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_def.h"
#include "dev_calibrate_seam.h"
#include "dev_cdev.h"
#include "dev_testdevice.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosxmltask.h"

namespace {

using Clock = std::chrono::steady_clock;

int CountTasks(TestDeviceLib& a_lib, const std::string& a_strCommand) {
  int iCount = 0;
  for (int ii = 0; ii < a_lib.Count(); ii++)
    if (a_lib.Task(ii).find("\t<" + a_strCommand + ">") != std::string::npos) iCount++;
  return iCount;
}

class DevCalibrateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_install.Ok());
    // The calibration type "image", as the model's lists would give it.
    CDatabase* pdatabase = m_install.Db();
    pdatabase->EnumAddItem(pdatabase->Find(DB_ID_CALIBRATIONTYPE), 1);
    pdatabase->ForceCurrentLongFromId(DB_ID_CALIBRATIONTYPE, 1);
    pdatabase->ConfigEnumAdd("diagnostictype", "diagcoolingfan", DB_CONFIGTARGET_ADF);
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
    ASSERT_EQ(2, m_dev.GetDeviceStatus());
  }
  void TearDown() override { m_dev.InterfaceClose(); }
  TestDeviceLib& Scanner() { return m_install.Scanner(); }
  // Polls the status until it leaves a_edevsts; a bound only against a hang.
  EDEVSTS StatusAfter(EDEVSTS a_edevsts) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (m_dev.GetCalibrateStatus() == a_edevsts && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return m_dev.GetCalibrateStatus();
  }
  // A begin whose device answers that the lamps warm up for 30 s.
  void BeginWithWarmUp() {
    Scanner().Script("calibratebegin", "lampswarming",
                     "\t<reportlampstatus>\n\t\t<lampwarmuptime>30</lampwarmuptime>\n\t</reportlampstatus>\n");
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.CalibrateBegin()) << m_install.Log().Text();
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.GetCalibrateStatus());
  }

  DevTestInstall m_install;
  CDev m_dev{m_install.Db(), nullptr, nullptr, nullptr, nullptr};
};

TEST(DevCalibrateOffline, EveryOperationFailsAndTheBeginStoresIt) {
  DevTestInstall install;
  ASSERT_TRUE(install.Ok());
  CDev dev(install.Db(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(DEV_STS_PROCESSERROR, dev.GetCalibrateStatus());
  EXPECT_EQ(DEV_STS_FAIL, dev.CalibrateBegin());
  EXPECT_EQ(DEV_STS_FAIL, dev.GetCalibrateStatus());
  EXPECT_EQ(DEV_STS_FAIL, dev.CalibrateRun());
  EXPECT_EQ(DEV_STS_FAIL, dev.CalibrateEnd());
  EXPECT_EQ(DEV_STS_FAIL, dev.DiagnosticBegin(true));
  EXPECT_EQ(DEV_STS_FAIL, dev.DiagnosticRun("diagcoolingfan", "on"));
  EXPECT_EQ(DEV_STS_SUCCESS, dev.DiagnosticGetInputResult(nullptr));
  EXPECT_EQ(0, install.Scanner().Count());
}

// The run waits for the lamps (busy all along), then runs and ends the
// calibration itself; the end that follows sends nothing more.
TEST_F(DevCalibrateTest, ARunWaitsForTheLampsAndCalibrateEndReachesTheScannerOnce) {
  BeginWithWarmUp();
  COsXmlTask task(nullptr, 65536);
  ASSERT_EQ(DEV_STS_SUCCESS, m_dev.GetDriverEvent(&task));
  EXPECT_NE(std::string::npos, std::string(task.GetTaskBuffer()).find("lampswarming")) << task.GetTaskBuffer();
  ASSERT_EQ(DEV_STS_SUCCESS, m_dev.CalibrateRun());
  EXPECT_EQ(DEV_STS_BUSY, m_dev.GetCalibrateStatus());
  EXPECT_EQ(0, CountTasks(Scanner(), "calibraterun")) << "not before the lamps are warm";
  DevCalibrateMoveClock(30000);
  EXPECT_EQ(DEV_STS_SUCCESS, StatusAfter(DEV_STS_BUSY));
  EXPECT_EQ(1, CountTasks(Scanner(), "calibraterun"));
  EXPECT_EQ(1, CountTasks(Scanner(), "calibrateend"));
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.CalibrateEnd());
  EXPECT_EQ(1, CountTasks(Scanner(), "calibrateend"));
}

// An end while the run still waits halts it as cancelled and sends the one calibrateend.
TEST_F(DevCalibrateTest, AnEndDuringTheWarmUpCancelsTheRunAndEndsOnce) {
  BeginWithWarmUp();
  ASSERT_EQ(DEV_STS_SUCCESS, m_dev.CalibrateRun());
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.CalibrateEnd());
  EXPECT_EQ(DEV_STS_CANCEL, m_dev.GetCalibrateStatus());
  EXPECT_EQ(0, CountTasks(Scanner(), "calibraterun"));
  EXPECT_EQ(1, CountTasks(Scanner(), "calibrateend"));
}

TEST_F(DevCalibrateTest, TheRunsOutcomeBecomesTheStatus) {
  const struct {
    const char* szRun;
    const char* szEnd;
    EDEVSTS edevsts;
  } acase[] = {{"success", "success", DEV_STS_SUCCESS},
               {"paperjam", "success", DEV_STS_PAPERJAM},
               {"multifeed", "success", DEV_STS_DOUBLEDOCUMENT},
               {"fail", "success", DEV_STS_FAIL},
               {"success", "fail", DEV_STS_FAIL}};
  for (const auto& c : acase) {
    SCOPED_TRACE(std::string(c.szRun) + "/" + c.szEnd);
    Scanner().Script("calibratebegin", "success");
    Scanner().Script("calibraterun", c.szRun);
    Scanner().Script("calibrateend", c.szEnd);
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.CalibrateBegin());
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.CalibrateRun());
    EXPECT_EQ(c.edevsts, StatusAfter(DEV_STS_BUSY));
  }
}

// The transport starting by itself and a feeder the device reports empty
// (the feeder check on, as the store's default has it).
void EmptyFeederStartingByItself(CDatabase* a_pdatabase, TestDeviceLib& a_lib) {
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_FEEDERLOADED, "1");
  a_pdatabase->SetAccess(a_pdatabase->FindDirect(DB_BIN_MACHINE, DB_ID_TRANSPORTAUTOSTART), DB_ACCESS_READWRITE);
  for (int iValue : {1, 2}) a_pdatabase->EnumAddItem(a_pdatabase->Find(DB_ID_TRANSPORTAUTOSTART), iValue);
  a_pdatabase->ForceCurrentLongFromId(DB_ID_TRANSPORTAUTOSTART, 2);
  a_pdatabase->ConfigEnumAdd("papersource", "adf", DB_CONFIGTARGET_COMMON);
  a_lib.Script("getconfig", "success", "\t<reportconfig>\n\t\t<paperdetected>false</paperdetected>\n\t</reportconfig>\n");
}

// The feeder is judged as the scan judges it: a model without a paper
// sensor, or with the feeder check switched off, never reads empty, so the
// begin goes on without waiting for the target.
TEST_F(DevCalibrateTest, WithoutAPaperSensorOrItsCheckTheBeginDoesNotWaitForTheTarget) {
  const struct {
    bool blSensor;
    const char* szForceFeederLoaded;
  } acase[] = {{false, "1"}, {true, "0"}};
  CDatabase* pdatabase = m_install.Db();
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szForceFeederLoaded);
    EmptyFeederStartingByItself(pdatabase, Scanner());
    if (c.blSensor) pdatabase->ConfigSetString("paperdetectable", "1", DB_CONFIGTARGET_COMMON);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_FEEDERLOADED, c.szForceFeederLoaded);
    const int iBefore = CountTasks(Scanner(), "calibratebegin");
    EXPECT_EQ(DEV_STS_SUCCESS, m_dev.CalibrateBegin());
    EXPECT_EQ(1, CountTasks(Scanner(), "calibratebegin") - iBefore);
    EXPECT_EQ(DEV_STS_SUCCESS, m_dev.CalibrateEnd());
  }
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_FEEDERLOADED, "1");
}

// With an empty feeder and the transport starting by itself, the begin
// waits for the target: 10 s later it fails without asking the device.
TEST_F(DevCalibrateTest, AnEmptyFeederFailsTheBeginAfterTenSeconds) {
  CDatabase* pdatabase = m_install.Db();
  EmptyFeederStartingByItself(pdatabase, Scanner());
  pdatabase->ConfigSetString("paperdetectable", "1", DB_CONFIGTARGET_COMMON);
  ASSERT_EQ(2, pdatabase->GetCurrentLongFromId(DB_ID_TRANSPORTAUTOSTART));
  std::future<EDEVSTS> begin = std::async(std::launch::async, [this] { return m_dev.CalibrateBegin(); });
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (begin.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready && Clock::now() < deadline)
    DevCalibrateMoveClock(1000);
  ASSERT_EQ(std::future_status::ready, begin.wait_for(std::chrono::seconds(0)));
  EXPECT_EQ(DEV_STS_FAIL, begin.get());
  EXPECT_EQ(DEV_STS_FAIL, m_dev.GetCalibrateStatus());
  EXPECT_EQ(0, CountTasks(Scanner(), "calibratebegin"));
}

TEST_F(DevCalibrateTest, NestedDiagnosticSessionsEndOnceAtTheLastEnd) {
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.DiagnosticBegin(false));
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.DiagnosticBegin(false));
  EXPECT_EQ(1, CountTasks(Scanner(), "diagnosticbegin"));
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.DiagnosticEnd());
  EXPECT_EQ(0, CountTasks(Scanner(), "diagnosticend"));
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.DiagnosticEnd());
  EXPECT_EQ(1, CountTasks(Scanner(), "diagnosticend"));
  EXPECT_FALSE(m_install.Db()->TestDbState((EDBSTATE)7));
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.DiagnosticEnd());
  EXPECT_EQ(1, CountTasks(Scanner(), "diagnosticend"));
}

TEST_F(DevCalibrateTest, OneDiagnosticRunsInItsOwnBracketWithItsTextsUnchanged) {
  Scanner().Reset();
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.DiagnosticRun("diagcoolingfan", "on"));
  ASSERT_EQ(3, Scanner().Count());
  EXPECT_NE(std::string::npos, Scanner().Task(0).find("<diagnosticbegin>"));
  EXPECT_NE(std::string::npos, Scanner().Task(1).find("<diagnostictype>diagcoolingfan</diagnostictype>"))
      << Scanner().Task(1);
  EXPECT_NE(std::string::npos, Scanner().Task(2).find("<diagnosticend>"));
}

// A part at "cycle" is switched off, then on again, each time its interval
// has passed on the clock.
TEST_F(DevCalibrateTest, ACyclingPartTogglesEveryInterval) {
  CDatabase* pdatabase = m_install.Db();
  pdatabase->SetAccess(pdatabase->FindDirect(DB_BIN_MACHINE, DB_ID_DIAGCOOLINGFAN), DB_ACCESS_READWRITE);
  for (int iValue : {1, 2, 3}) pdatabase->EnumAddItem(pdatabase->Find(DB_ID_DIAGCOOLINGFAN), iValue);
  // "cycle" as the default, which the begin sets before its thread starts:
  // the test writes nothing while the thread reads.
  pdatabase->Find(DB_ID_DIAGCOOLINGFAN)->SetDefaultLong(3);
  ASSERT_EQ(DEV_STS_SUCCESS, m_dev.DiagnosticBegin(false));
  ASSERT_EQ(3, pdatabase->GetCurrentLongFromId(DB_ID_DIAGCOOLINGFAN));
  auto Toggles = [this](const char* a_szValue) {
    int iCount = 0;
    for (int ii = 0; ii < Scanner().Count(); ii++) {
      const std::string str = Scanner().Task(ii);
      if (str.find("<diagnostictype>diagcoolingfan</diagnostictype>") != std::string::npos &&
          str.find(std::string("<diagnosticvalue>") + a_szValue + "<") != std::string::npos)
        iCount++;
    }
    return iCount;
  };
  // Polls (moving the clock by the interval) until the toggle is seen; a bound only against a hang.
  auto AwaitToggle = [&](const char* a_szValue, int a_iCount) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (Toggles(a_szValue) < a_iCount && Clock::now() < deadline) {
      DevCalibrateMoveClock(3000);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Toggles(a_szValue);
  };
  EXPECT_EQ(1, AwaitToggle("off", 1));
  EXPECT_EQ(1, AwaitToggle("on", 1));
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.DiagnosticEnd());
  EXPECT_EQ(1, CountTasks(Scanner(), "diagnosticend"));
}

}  // namespace
