// os_cosmonitorcachemgr_test.cpp: the cache manager keeps one reconnection
// thread per scanner, on its best wire, and hands it on when that cache
// goes; and a cache's thread sets the library connection up again when the
// scanner drops off. No model library is needed for the choice of wire (no
// buttons file: the threads only watch), the simulated scanner for the
// reconnection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosmonitorcache.h"
#include "os_cosmonitorcachemgr.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

bool NoInstaller() { return false; }

std::string Entry(const char* a_szWire, const char* a_szSerial) {
  return std::string("<device><") + a_szWire + "><vid>0x7a50</vid><pid>0x5d01</pid><serialnumber>" + a_szSerial +
         "</serialnumber></" + a_szWire + "><folder>simduplex1</folder><devicefilename>simduplex1</devicefilename>"
         "</device>";
}

class MonitorCacheMgr : public ::testing::Test {
 protected:
  MonitorCacheMgr()
      : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)),
        m_envScenario("QVM_SIMSCANNER_SCENARIO", (m_tmp / "scenario").c_str()),
        m_envTrace("QVM_SIMSCANNER_TRACE", (m_tmp / "trace").c_str()) {
    std::filesystem::create_directories(m_tmp / "shared/zpscannerservice/filters");
    std::filesystem::create_directories(m_tmp / "sys/simduplex1/lib");
    std::filesystem::copy_file(testsupport::PeerSimscanner(), m_tmp / "sys/simduplex1/lib/device.so");
    m_strShared = m_tmp / "shared";
    m_strSys = m_tmp / "sys";
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_strShared.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, m_strSys.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_RECONENCTIONSTART, "1");
    m_pfnInstaller = g_pfnOsMonitorCacheInstaller;
    g_pfnOsMonitorCacheInstaller = NoInstaller;
  }
  ~MonitorCacheMgr() override {
    g_pfnOsMonitorCacheInstaller = m_pfnInstaller;
    delete m_posmem;
  }
  COsMonitorCache* New(COsMonitorCacheMgr& a_mgr, const char* a_szWire, const char* a_szSerial, bool a_blSelect) {
    return a_mgr.New(false, a_blSelect, Entry(a_szWire, a_szSerial).c_str(), "false", "", "", nullptr, nullptr);
  }

  testsupport::TempDir m_tmp;
  COsMem* m_posmem;
  OsLogCapture m_log{1};
  BareCfg m_cfg;
  testsupport::ScopedEnv m_envScenario, m_envTrace;
  std::string m_strShared, m_strSys;
  bool (*m_pfnInstaller)();
};

TEST_F(MonitorCacheMgr, WifiThenUsbLeavesOnlyTheUsbThreadAndDeletingItHandsItOn) {
  const struct {
    const char* szEtherSerial;
    bool blHandedOn;
  } acases[] = {{"SIM1-000042", true}, {"OTHER", false}};
  for (const auto& c : acases) {
    COsMonitorCacheMgr mgr;
    COsMonitorCache* poswifi = New(mgr, "wifi", "SIM1-000042", true);
    ASSERT_NE(poswifi, nullptr);
    EXPECT_TRUE(poswifi->ReconnectionRunning());
    COsMonitorCache* posusb = New(mgr, "usb", "SIM1-000042", true);
    EXPECT_FALSE(poswifi->ReconnectionRunning());
    EXPECT_TRUE(posusb->ReconnectionRunning());
    COsMonitorCache* posether = New(mgr, "ether", c.szEtherSerial, true);
    EXPECT_FALSE(posether->ReconnectionRunning());
    EXPECT_TRUE(posusb->ReconnectionRunning());
    mgr.Delete(&posusb);
    EXPECT_EQ(posusb, nullptr);
    // The best remaining wire of the scanner (the same serial number, or USB).
    EXPECT_EQ(posether->ReconnectionRunning(), c.blHandedOn) << c.szEtherSerial;
    EXPECT_EQ(poswifi->ReconnectionRunning(), !c.blHandedOn) << c.szEtherSerial;
    int iCaches = 0;
    for (COsMonitorCache* p = mgr.GetFirstAndLock("test", __FILE__, __LINE__); p; p = mgr.GetNext()) iCaches++;
    mgr.Unlock();
    EXPECT_EQ(iCaches, 2);
  }
}

// A cache that was the best for a while, then passed over by a better one,
// is stopped too: one thread per scanner.
TEST_F(MonitorCacheMgr, OneThreadPerScannerWhateverTheOrder) {
  COsMonitorCacheMgr mgr;
  EXPECT_EQ(mgr.GetFirstAndLock("test", __FILE__, __LINE__), nullptr);
  mgr.Unlock();
  COsMonitorCache* poswifi = New(mgr, "wifi", "SIM1-000042", true);
  COsMonitorCache* posusb = New(mgr, "usb", "SIM1-000042", false);
  EXPECT_FALSE(posusb->ReconnectionRunning());
  COsMonitorCache* posstatic = New(mgr, "staticip", "SIM1-000042", true);
  EXPECT_TRUE(posusb->ReconnectionRunning());
  EXPECT_FALSE(poswifi->ReconnectionRunning());
  EXPECT_FALSE(posstatic->ReconnectionRunning());
}

// The thread sets the connection up, and again after the scanner went off
// line (clean-up, then a new initialisation).
TEST_F(MonitorCacheMgr, TheThreadReconnectsAfterTheScannerWentOffLine) {
  testsupport::WriteFile(m_strShared + "/zpscannerservice/filters/simduplex1.buttons",
                         "<ocpbuttons>\n\t\t<button>\n\t\t\t<buttonnumber>1</buttonnumber>\n\t\t\t<text>One</text>\n"
                         "\t\t\t<program>/bin/true</program>\n\t\t\t<owner>any</owner>\n"
                         "\t\t</button>\n</ocpbuttons>\n");
  COsMonitorCacheMgr mgr;
  New(mgr, "usb", "SIM1-000042", true);
  auto Opens = [&] {
    const std::string strTrace = testsupport::ReadFile(m_tmp / "trace");
    int n = 0;
    for (size_t at = strTrace.find("\t<interfaceopen>"); at != std::string::npos;
         at = strTrace.find("\t<interfaceopen>", at + 1))
      n++;
    return n;
  };
  ASSERT_TRUE(testsupport::PollUntil([&] { return Opens() == 1; }));
  ASSERT_TRUE(testsupport::PollUntil(
      [&] { return testsupport::ReadFile(m_tmp / "trace").find("\t<registercallback>") != std::string::npos; }));
  testsupport::ReplaceFile(m_tmp / "scenario", "offline\n");
  ASSERT_TRUE(testsupport::PollUntil([&] { return Opens() == 2; }));
  EXPECT_TRUE(m_log.Has("ReconnectionThread waking up..."));
}

}  // namespace
