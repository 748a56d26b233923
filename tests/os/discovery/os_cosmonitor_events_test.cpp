// os_cosmonitor_events_test.cpp: the service monitor's handling of its
// watchers' reports: a scanner plugged in through the udevadm stand-in reaches
// usb.list, the connected cache, the model's PnP list and its per-user copy,
// and the connected text (which starts its button monitoring); its removal
// undoes it all; the connected cache keeps wire order; installed scanners
// outside the filter get button monitoring only.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_events.h"
#include "os_cosmonitor_state.h"
#include "os_cosusbmonitor.h"
#include "os_monitortexts.h"
#include "os_oslogcapture.h"
#include "os_udevadmstandin.h"
#include "testsupport.h"

namespace {

class ServiceMonitor : public ::testing::Test {
 protected:
  ServiceMonitor() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)) {
    testsupport::RunCommand("mkdir -p '" + (m_tmp / "shared") + "' '" + (m_tmp / "legacy") + "' '" + (m_tmp / "sys") +
                            "'");
    Cfg(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp / "shared");
    Cfg(OS_CFGTAG_ROOTPATHLEGACY, m_tmp / "legacy");
    Cfg(OS_CFGTAG_SYSTEMDIRECTORY, m_tmp / "sys");
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_USERNAME, "alice");
    // Button monitoring without its reconnection thread: no model library.
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_RECONENCTIONSTART, "0");
    COsDeviceList::SetUpdateFileArmed(true);
    m_posmonitor.reset(new COsMonitor(OS_USBMONITORMODE_SERVICE, nullptr, nullptr, nullptr, nullptr, false,
                                      m_szStatus, sizeof(m_szStatus), false, false));
    MonitorPrepare(m_posmonitor.get(), &m_texts);
    m_texts.posmonitorForward = m_posmonitor.get();
    OsMonitorState* p = m_posmonitor->State();
    const OsUsbFind osusbfindModel = MonitorRecord(OS_USBWIRE_USB, "");
    p->posdevicelistModels->LinkCreate(&osusbfindModel);
  }
  ~ServiceMonitor() override {
    m_posmonitor.reset();
    COsDeviceList::SetUpdateFileArmed(false);
  }
  void Filter(const OsUsbFind& a_osusbfind) { m_posmonitor->State()->posdevicelistFilter->LinkCreate(&a_osusbfind); }
  std::string Lists(const char* a_szName) const { return testsupport::ReadFile(m_tmp / ("shared/zpscannerservice/lists/" + std::string(a_szName))); }
  std::vector<std::string> Connected() { return MonitorListRecords(m_posmonitor->State()->posdevicelistConnected); }

  // Deleted last: every list frees through it.
  std::unique_ptr<COsMem> m_posmem;
  OsLogCapture m_log{1};
  testsupport::TempDir m_tmp;
  // The store keeps the texts' addresses.
  std::list<std::string> m_lstrCfg;
  BareCfg m_cfg;
  void Cfg(unsigned a_uTag, const std::string& a_str) {
    m_lstrCfg.push_back(a_str);
    m_cfg.Set(OS_CFGSECTION_MAIN, a_uTag, m_lstrCfg.back().c_str());
  }
  testsupport::ScopedEnv m_envForceProbe{"QVM_FORCEPROBE", nullptr};
  char m_szStatus[256] = "";
  MonitorTexts m_texts;
  std::unique_ptr<COsMonitor> m_posmonitor;
};

TEST_F(ServiceMonitor, AFilteredScannerPluggedInAndOutThroughUdevadm) {
  Filter(MonitorRecord(OS_USBWIRE_USB, "12345"));
  UdevadmStandIn udevadm(m_tmp.path());
  ASSERT_TRUE(udevadm.Ready());
  COsUsbMonitor osusbmonitor(m_posmonitor->State()->posdevicelistModels);
  ASSERT_EQ(osusbmonitor.MonitorStart(COsMonitor::CallbackUsbLaunchpad, m_posmonitor.get()), OS_STS_SUCCESS);

  // A device that no model configures, then the filtered scanner: only the
  // second is told.
  udevadm.Play(UdevadmStandIn::UsbEvent("add", "1a2b", "9999", "55555"));
  udevadm.Play(UdevadmStandIn::UsbEvent("add", "1a2b", "3c4d", "12345"));
  ASSERT_TRUE(testsupport::PollUntil(
      [&] { return m_texts.Size() >= 1 && !MonitorCacheSerials(m_posmonitor.get()).empty(); }));
  const std::string strUsbList = Lists("usb.list");
  EXPECT_NE(strUsbList.find("\t\t\t<vid>0x1a2b</vid>"), std::string::npos) << strUsbList;
  EXPECT_NE(strUsbList.find("<serialnumber><![CDATA[12345]]></serialnumber>"), std::string::npos);
  // (by the serial's element: the lists also hold the process id)
  EXPECT_EQ(strUsbList.find("<![CDATA[55555]]>"), std::string::npos);
  EXPECT_NE(Lists("m100.pnp.list").find("<serialnumber><![CDATA[12345]]></serialnumber>"), std::string::npos);
  const std::string strUserCopy = testsupport::ReadFile(m_tmp / "legacy/m100/data/12345/alice.pnp.list");
  EXPECT_NE(strUserCopy.find("<![CDATA[12345]]>"), std::string::npos);
  const std::vector<std::string> vTexts = m_texts.Get();
  ASSERT_EQ(vTexts.size(), 1u);
  EXPECT_EQ(vTexts[0].rfind("<callback>\n\t<event>connected</event>\n\t<device>", 0), 0u) << vTexts[0];
  // The entry ends with its own line end.
  EXPECT_EQ(vTexts[0].substr(vTexts[0].size() - 22), "</device>\n\n</callback>");
  EXPECT_NE(vTexts[0].find("<![CDATA[12345]]>"), std::string::npos);
  // The log writes a line end as "\n".
  EXPECT_TRUE(m_log.Has("event>>> <callback>\\n\t<event>connected</event>\\n\t<device>"));
  EXPECT_EQ(Connected(), (std::vector<std::string>{"1:12345"}));
  // The service's own callback started the scanner's button monitoring.
  EXPECT_EQ(MonitorCacheSerials(m_posmonitor.get()), (std::vector<std::string>{"12345"}));

  udevadm.Play(UdevadmStandIn::UsbEvent("remove", "1a2b", "3c4d", "12345"));
  // The text goes out before the cache and the list files follow.
  ASSERT_TRUE(testsupport::PollUntil([&] {
    return m_texts.Size() == 2 && MonitorCacheSerials(m_posmonitor.get()).empty() &&
           Lists("m100.pnp.list").find("<![CDATA[12345]]>") == std::string::npos &&
           testsupport::ReadFile(m_tmp / "legacy/m100/data/12345/alice.pnp.list").empty();
  }));
  EXPECT_EQ(m_texts.Get()[1].rfind("<callback>\n\t<event>disconnected</event>\n\t<device>", 0), 0u);
  EXPECT_TRUE(Connected().empty());
  osusbmonitor.MonitorStop();
}

TEST_F(ServiceMonitor, TheSameScannerAddedTwiceIsToldOnce) {
  Filter(MonitorRecord(OS_USBWIRE_USB, "12345"));
  OsUsbFind osusbfind = MonitorRecord(OS_USBWIRE_USB, "12345");
  osusbfind.u32Pnp = OS_USBMONITORACTION_ADDED;
  m_posmonitor->CallbackUsb(&osusbfind);
  m_posmonitor->CallbackUsb(&osusbfind);
  EXPECT_EQ(m_texts.Size(), 1u);
  EXPECT_EQ(Connected(), (std::vector<std::string>{"1:12345"}));
  // Removed, and a removal of a scanner the cache does not hold: one text.
  osusbfind.u32Pnp = OS_USBMONITORACTION_REMOVED;
  m_posmonitor->CallbackUsb(&osusbfind);
  m_posmonitor->CallbackUsb(&osusbfind);
  EXPECT_EQ(m_texts.Size(), 2u);
  EXPECT_TRUE(Connected().empty());
}

TEST_F(ServiceMonitor, AnEmptyFilterChangesNothing) {
  OsUsbFind osusbfind = MonitorRecord(OS_USBWIRE_USB, "12345");
  for (EOSUSBMONITORACTION e : {OS_USBMONITORACTION_ADDED, OS_USBMONITORACTION_REMOVED}) {
    osusbfind.u32Pnp = e;
    m_posmonitor->CallbackUsb(&osusbfind);
    m_posmonitor->CallbackDns(&osusbfind);
  }
  EXPECT_EQ(m_texts.Size(), 0u);
  EXPECT_TRUE(Connected().empty());
  EXPECT_TRUE(MonitorCacheSerials(m_posmonitor.get()).empty());
}

TEST_F(ServiceMonitor, TheConnectedCacheKeepsWireOrder) {
  struct {
    EOSUSBWIRE eosusbwire;
    const char* szSerial;
  } const aadd[] = {{OS_USBPIPE_STATICIP, "S1"}, {OS_USBWIRE_WIFI, "W1"}, {OS_USBWIRE_ETHER, "E1"},
                    {OS_USBWIRE_USB, "U1"},      {OS_USBWIRE_ETHER, "E2"}, {OS_USBWIRE_WIFI, "W2"},
                    {OS_USBWIRE_USB, "U2"},      {OS_USBPIPE_1394, "F1"}};
  for (const auto& a : aadd) Filter(MonitorRecord(a.eosusbwire, a.szSerial));
  for (const auto& a : aadd) {
    OsUsbFind osusbfind = MonitorRecord(a.eosusbwire, a.szSerial);
    bool blAlready = true;
    OsUsbFind osusbfindCopy;
    EXPECT_TRUE(m_posmonitor->CacheAdd(&osusbfind, &osusbfindCopy, &blAlready)) << a.szSerial;
    EXPECT_FALSE(blAlready);
    EXPECT_STREQ(osusbfindCopy.szSerialNumber, a.szSerial);
  }
  EXPECT_EQ(Connected(), (std::vector<std::string>{"1:U2", "1:U1", "2:E1", "2:E2", "4:W1", "4:W2", "16:S1", "8:F1"}));
  // Not in the filter: not cached.
  OsUsbFind osusbfindOther = MonitorRecord(OS_USBWIRE_USB, "X9");
  EXPECT_FALSE(m_posmonitor->CacheAdd(&osusbfindOther, nullptr, nullptr));
  EXPECT_TRUE(m_log.Has("usbpnp>>> no match for: 1a2b/3c4d/X9"));
}

TEST_F(ServiceMonitor, AScannerSeenOverWifiThenUsbClosesTheWifiButtons) {
  Filter(MonitorRecord(OS_USBWIRE_WIFI, "12345"));
  Filter(MonitorRecord(OS_USBWIRE_USB, "12345"));
  OsUsbFind osusbfindWifi = MonitorRecord(OS_USBWIRE_WIFI, "12345");
  osusbfindWifi.u32Pnp = OS_USBMONITORACTION_ADDED;
  m_posmonitor->CallbackDns(&osusbfindWifi);
  OsUsbFind osusbfindUsb = MonitorRecord(OS_USBWIRE_USB, "12345");
  osusbfindUsb.u32Pnp = OS_USBMONITORACTION_ADDED;
  m_posmonitor->CallbackUsb(&osusbfindUsb);
  EXPECT_TRUE(m_log.Has("usbpnp>>> closing buttons for a better wire: (1 < 4)"));
  EXPECT_EQ(Connected(), (std::vector<std::string>{"1:12345", "4:12345"}));
  EXPECT_EQ(m_texts.Size(), 2u);
  EXPECT_EQ(MonitorCacheSerials(m_posmonitor.get()).size(), 2u);
}

TEST_F(ServiceMonitor, AnInstalledScannerOutsideTheFilterGetsButtonMonitoringOnly) {
  Filter(MonitorRecord(OS_USBWIRE_USB, "12345"));
  OsUsbFind osusbfind = MonitorRecord(OS_USBWIRE_USB, "777");
  osusbfind.u32Pnp = OS_USBMONITORACTION_ADDED;
  m_posmonitor->CallbackUsb(&osusbfind);
  EXPECT_EQ(m_texts.Size(), 0u);
  EXPECT_TRUE(Connected().empty());
  EXPECT_EQ(MonitorCacheSerials(m_posmonitor.get()), (std::vector<std::string>{"777"}));
  // The watcher reports the removal in a record of its own, without the
  // arrival's cached mark: the monitoring of that scanner still ends.
  OsUsbFind osusbfindRemoved = MonitorRecord(OS_USBWIRE_USB, "777");
  osusbfindRemoved.u32Pnp = OS_USBMONITORACTION_REMOVED;
  m_posmonitor->CallbackUsb(&osusbfindRemoved);
  EXPECT_TRUE(MonitorCacheSerials(m_posmonitor.get()).empty());
  EXPECT_EQ(m_texts.Size(), 0u);
}

TEST_F(ServiceMonitor, UserChangesReachTheTextsAndOnlyTrueIsLoggedIn) {
  m_posmonitor->MonitorUserChanged("TRUE", "7", "bob");
  EXPECT_STREQ(m_posmonitor->State()->szLoggedIn, "false");
  m_posmonitor->MonitorUserChanged("true", "7", "b]]>ob");
  EXPECT_STREQ(m_posmonitor->State()->szLoggedIn, "true");
  EXPECT_EQ(m_posmonitor->EventSendMonitoring(), OS_STS_SUCCESS);
  EXPECT_EQ(m_posmonitor->EventSendMonitoring(), OS_STS_SUCCESS);
  EXPECT_EQ(m_texts.Get(), (std::vector<std::string>{"<callback><event>monitoring</event><username><![CDATA[b]]]]><!"
                                                     "[CDATA[>ob]]></username></callback>"}));
  EXPECT_TRUE(m_log.Has("usbpnp>>> Urecognized event: <<callback><event>monitoring</event>"));
}

}  // namespace
