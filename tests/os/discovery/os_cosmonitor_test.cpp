// os_cosmonitor_test.cpp: the scanner monitor: its watch mask, what each
// mode builds and starts (the USB watcher on the udevadm stand-in of
// peers/usbtools), what its stop leaves in the lists folder, and its
// snapshots. Installed models are the device-event stand-in of peers/ with
// a device configuration of the test's own.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosdnsresolver.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitoronline.h"
#include "os_cosprogrampath.h"
#include "os_cosresource.h"
#include "os_oslogcapture.h"
#include "os_sysfstree.h"
#include "os_udevadmstandin.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

// Device elements of a configuration (vid 0x7a50).
std::string Usb(const char* a_szPid) {
  return std::string("<device><group>models</group><devicetype>adf</devicetype><folder>netmodel</folder><usb><vid>"
                     "0x7a50</vid><pid>") +
         a_szPid + "</pid></usb></device>";
}
std::string Net(const char* a_szWire, const char* a_szPid) {
  return std::string("<device><group>models</group><devicetype>adf</devicetype><folder>netmodel</folder><") +
         a_szWire + "><vid>0x7a50</vid><pid>" + a_szPid + "</pid></" + a_szWire + "></device>";
}

OsUsbFind Record(EOSUSBWIRE a_eosusbwire, uint32_t a_u32Pid, const char* a_szSerial) {
  OsUsbFind osusbfind;
  memset(&osusbfind, 0, sizeof(osusbfind));
  osusbfind.eosusbwire = a_eosusbwire;
  osusbfind.lVid = 0x7a50;
  osusbfind.lPid = a_u32Pid;
  strcpy(osusbfind.szGroup, "models");
  strcpy(osusbfind.szDeviceType, "adf");
  strcpy(osusbfind.szFolder, "netmodel");
  strcpy(osusbfind.szSerialNumber, a_szSerial);
  osusbfind.u8Complete = 1;
  return osusbfind;
}

// "wire:pid:serial:ipdns:ipv4" of each record, in order; the list is deleted.
std::vector<std::string> Describe(COsDeviceList* a_posdevicelist) {
  std::vector<std::string> v;
  if (!a_posdevicelist) return v;
  for (OsUsbFind* p = a_posdevicelist->LinkGetFirstAndLock("test", __FILE__, __LINE__, true); p;
       p = a_posdevicelist->LinkGetNext(p))
    v.push_back(std::to_string((unsigned)p->eosusbwire) + ":" + std::to_string(p->lPid) + ":" + p->szSerialNumber +
                ":" + p->szIpDns + ":" + p->szIpv4);
  a_posdevicelist->LinkUnlock();
  delete a_posdevicelist;
  return v;
}

std::set<std::string> FilesOf(const std::string& a_strFolder) {
  std::set<std::string> set;
  if (DIR* pdir = opendir(a_strFolder.c_str())) {
    while (dirent* pdirent = readdir(pdir))
      if (pdirent->d_name[0] != '.') set.insert(pdirent->d_name);
    closedir(pdir);
  }
  return set;
}

int ThreadCount() { return (int)FilesOf("/proc/self/task").size(); }

void NoSleep(int) {}

class Monitor : public ::testing::Test {
 protected:
  Monitor()
      : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)),
        m_log(1),
        m_envMask("QVM_MONITORMASK", nullptr),
        m_envFolder("QVM_MONITORFOLDER", nullptr),
        m_envService("QVM_RIMTSTASZPSCANNERSERVICE", nullptr),
        m_sysfs(m_tmp.path()),
        m_strDevices(m_sysfs.Devices()) {
    std::filesystem::create_directories(m_tmp / "shared");
    std::filesystem::create_directories(m_tmp / "sys");
    m_strShared = m_tmp / "shared";
    m_strSys = m_tmp / "sys";
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_strShared.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, m_strShared.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, m_strSys.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "netmodel");
    COsProgramPath::Set(OS_PROGRAMPATH_SYSFSUSB, m_strDevices.c_str());
    m_pfnOnlineSleep = g_pfnOsMonitorOnlineSleep;
    g_pfnOsMonitorOnlineSleep = NoSleep;
  }
  ~Monitor() override {
    g_pfnOsMonitorOnlineSleep = m_pfnOnlineSleep;
    COsProgramPath::Set(OS_PROGRAMPATH_SYSFSUSB, nullptr);
    COsDeviceList::SetUpdateFileArmed(false);
    COsDnsResolver::s_u32ForceMonitorMask = 0;
  }
  // An installed model whose device library is served by the scanner service.
  void Install(const std::string& a_strFolder, const std::string& a_strDevices) {
    const std::string strLib = m_strSys + "/" + a_strFolder + "/lib/device.so";
    std::filesystem::create_directories(m_strSys + "/" + a_strFolder + "/lib");
    std::filesystem::copy_file(testsupport::PeerDeviceevent(), strLib);
    std::string strConfig = "<devdevicelist><zpscannerservice>true</zpscannerservice><devicelist>" + a_strDevices +
                            "</devicelist></devdevicelist>";
    COsResource osresource;
    ASSERT_EQ(osresource.Update(strLib.c_str(), "DEVICECONFIG", OS_RESOURCETYPE_TEXT, strConfig.size(), &strConfig[0],
                                0, nullptr, false, false),
              OS_STS_SUCCESS);
  }
  std::string Lists(const std::string& a_str = "") const {
    return m_strShared + "/zpscannerservice/lists" + (a_str.empty() ? "" : "/" + a_str);
  }
  // The position of each text in the log, in order; npos marks one missing.
  bool InOrder(const std::vector<std::string>& a_vstr) const {
    const std::string strLog = m_log.Text();
    size_t sizetAt = 0;
    for (const std::string& str : a_vstr) {
      sizetAt = strLog.find(str, sizetAt);
      if (sizetAt == std::string::npos) return false;
    }
    return true;
  }

  std::unique_ptr<COsMem> m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::ScopedEnv m_envMask, m_envFolder, m_envService;
  testsupport::TempDir m_tmp;
  SysfsTree m_sysfs;
  std::string m_strDevices, m_strShared, m_strSys;
  void (*m_pfnOnlineSleep)(int) = nullptr;
};

// The default, the environment's and the key's masks, each with and without
// an installed network-capable model.
TEST_F(Monitor, TheWatchMaskFollowsTheSettingsThePlatformAndTheInstalledModels) {
  const bool blTls = COsCfg::TlsSecurityLevel() != 0;
  const std::string strDefault = blTls ? "usbpnp>>> ForceMonitorMask default for tls: 0x5..."
                                       : "usbpnp>>> ForceMonitorMask default for non-tls desktop: 0x7...";
  struct Case {
    const char* szEnv;      // QVM_MONITORMASK (null: unset)
    const char* szKey;      // ForceMonitorMask (null: unset)
    bool blNetworkModel;    // an installed model names a network wire
    std::vector<std::string> vstrLog;
    uint32_t u32Mask;
  } acase[] = {
      {nullptr, nullptr, false, {strDefault, "usbpnp>>> USB only (Linux/Mac restriction)..."}, 1},
      {nullptr, "-1", true, {strDefault, "usbpnp>>> USB only (Linux/Mac restriction)..."}, 1},
      {"0xF", nullptr, false,
       {"usbpnp>>> ForceMonitorMask forced to 0x7...",
        "usbpnp>>> USB only (we didn't detect any network capable scanners)..."},
       1},
      // Forced with a network model: no filtered network scanner needs mDNS.
      {"0xF", nullptr, true, {"usbpnp>>> ForceMonitorMask forced to 0x7...", "usbpnp>>> monitoring for 0x5..."}, 5},
      {"0", "0xD", true, {"usbpnp>>> ForceMonitorMask forced to 0x5..."}, 5},
      {nullptr, "3", true, {"usbpnp>>> USB only (Linux/Mac restriction)...", "usbpnp>>> monitoring for 0x1..."}, 1},
      {nullptr, "010", true, {"usbpnp>>> ForceMonitorMask forced to 0x0...", "usbpnp>>> monitoring for 0x0..."}, 0},
  };
  Install("usbmodel", Usb("0x5d01"));
  for (const Case& c : acase) {
    SCOPED_TRACE(std::string(c.szEnv ? c.szEnv : "-") + " " + (c.szKey ? c.szKey : "-"));
    std::filesystem::remove_all(m_strSys + "/netmodel");
    if (c.blNetworkModel) Install("netmodel", Usb("0x5e01") + Net("ether", "0x5e01"));
    testsupport::ScopedEnv env("QVM_MONITORMASK", c.szEnv);
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_MONITORMASK, c.szKey);
    OsLogCapture log(1);
    COsMonitor osmonitor(OS_USBMONITORMODE_SERVICE, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, false,
                         false);
    EXPECT_EQ(osmonitor.IsNetworkNeeded(), c.blNetworkModel);
    const std::string strLog = log.Text();
    size_t sizetAt = 0;
    for (const std::string& str : c.vstrLog) {
      sizetAt = strLog.find(str, sizetAt);
      ASSERT_NE(sizetAt, std::string::npos) << str << "\n" << strLog;
    }
    EXPECT_EQ(osmonitor.GetMonitorMask(), c.u32Mask);
  }
}

TEST_F(Monitor, MembersThatWereNotBuiltAnswerNothing) {
  {
    COsMonitor osmonitor(OS_USBMONITORMODE_FILTER, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, false,
                         false);
    EXPECT_TRUE(m_log.Has("usbpnp>>> NULL filter, was this on purpose?"));
    // No online flag object: no service list, no interface list.
    EXPECT_EQ(osmonitor.MonitorGetSnapshot(true, false, OS_USBWIRE_ETHER), nullptr);
    EXPECT_EQ(osmonitor.NicsGet(), nullptr);
    EXPECT_TRUE(osmonitor.MonitorStart(false));
    EXPECT_FALSE(g_blPrintf);
    osmonitor.MonitorStop();
  }
  {
    COsMonitor osmonitor((EOSUSBMONITORMODE)7, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, false, false);
    EXPECT_TRUE(m_log.Has("usbpnp>>> Unrecognized mode...7"));
    EXPECT_FALSE(osmonitor.MonitorStart(true));
    EXPECT_TRUE(g_blPrintf);
    EXPECT_TRUE(m_log.Has("usbpnp>>> unrecognized mode...7"));
    // Every wire of a monitor without watchers: nothing.
    for (EOSUSBWIRE e : {OS_USBWIRE_USB, OS_USBWIRE_ETHER, OS_USBWIRE_WIFI, OS_USBPIPE_STATICIP, OS_USBPIPE_1394})
      for (bool blService : {false, true}) EXPECT_EQ(osmonitor.MonitorGetSnapshot(blService, false, e), nullptr);
    EXPECT_FALSE(osmonitor.NicsScanSsid("UpdateList", nullptr, nullptr));
  }
  // The service monitor does not start the mDNS watcher on Linux: its
  // interface requests have no one to ask.
  Install("usbmodel", Usb("0x5d01"));
  COsMonitor osmonitor(OS_USBMONITORMODE_SERVICE, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, false, false);
  EXPECT_EQ(osmonitor.NicsGet(), nullptr);
  EXPECT_FALSE(osmonitor.NicsScanSsid("UpdateList", nullptr, nullptr));
  EXPECT_EQ(osmonitor.MonitorGetSnapshot(false, false, OS_USBWIRE_ETHER), nullptr);
}

// Start, stop and start again of the service monitor: the USB watcher runs
// each time, and every stop leaves only the slot file and the user file.
TEST_F(Monitor, TheServiceMonitorWatchesUsbAndItsStopLeavesOnlyTheSlotAndUserFiles) {
  UdevadmStandIn udevadm(m_tmp.path());
  ASSERT_TRUE(udevadm.Ready());
  Install("usbmodel", Usb("0x5d01"));
  std::filesystem::create_directories(Lists());
  for (const char* sz : {"usb.list", "net.list", "nic.list", "usbmodel.pnp.list", "usbmodel.events", "user.list"})
    testsupport::WriteFile(Lists(sz), "stale");
  COsMonitor osmonitor(OS_USBMONITORMODE_SERVICE, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, false, false);
  ASSERT_EQ(osmonitor.GetMonitorMask(), 1u);
  ASSERT_TRUE(osmonitor.MonitorStart(true));
  EXPECT_TRUE(g_blPrintf);
  EXPECT_TRUE(COsDeviceList::IsUpdateFileArmed());
  EXPECT_EQ(COsDnsResolver::s_u32ForceMonitorMask, 1u);
  // The start's reset (the USB watcher writes usb.list anew at once).
  for (const char* sz : {"net.list", "nic.list", "usbmodel.events"})
    EXPECT_FALSE(std::filesystem::exists(Lists(sz))) << sz;
  EXPECT_NE(testsupport::ReadFile(Lists("usb.list")), "stale");
  EXPECT_TRUE(std::filesystem::exists(Lists("online")));
  for (const char* szSerial : {"SN-ONE", "SN-TWO"}) {
    SCOPED_TRACE(szSerial);
    udevadm.Play(UdevadmStandIn::UsbEvent("add", "7a50", "5d01", szSerial));
    ASSERT_TRUE(testsupport::PollUntil(
        [&] { return testsupport::ReadFile(Lists("usb.list")).find(szSerial) != std::string::npos; }));
    testsupport::WriteFile(Lists("usbmodel.events"), "{}");
    osmonitor.MonitorStop();
    EXPECT_FALSE(COsDeviceList::IsUpdateFileArmed());
    const std::set<std::string> setLeft = FilesOf(Lists());
    EXPECT_TRUE(std::includes(std::set<std::string>{"pnp.list", "user.list"}.begin(),
                              std::set<std::string>{"pnp.list", "user.list"}.end(), setLeft.begin(), setLeft.end()))
        << testing::PrintToString(setLeft);
    // A stopped monitor starts its watcher again.
    ASSERT_TRUE(osmonitor.MonitorStart(false));
  }
  EXPECT_NE(udevadm.Trace().find("<monitor>"), std::string::npos);
}

// A client inside the service program: the events folder monitor and the
// per-model list watcher run once however often it starts, and go with it.
TEST_F(Monitor, ASecondClientStartKeepsItsWatchersAndTheDestructorStopsThem) {
  testsupport::ScopedEnv service("QVM_RIMTSTASZPSCANNERSERVICE", "1");
  std::filesystem::create_directories(Lists());
  const int iBefore = ThreadCount();
  {
    COsMonitor osmonitor(OS_USBMONITORMODE_PROBE, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, true, false);
    ASSERT_TRUE(osmonitor.MonitorStart(false));
    const int iStarted = ThreadCount();
    EXPECT_GE(iStarted, iBefore + 2);  // the folder monitors (and "monitorzps")
    ASSERT_TRUE(osmonitor.MonitorStart(false));
    EXPECT_EQ(ThreadCount(), iStarted);
  }
  EXPECT_TRUE(testsupport::PollUntil([&] { return ThreadCount() <= iBefore; })) << ThreadCount() << " " << iBefore;
  // Outside the service program the client starts no events folder monitor.
  {
    testsupport::ScopedEnv plain("QVM_RIMTSTASZPSCANNERSERVICE", nullptr);
    COsMonitor osmonitor(OS_USBMONITORMODE_PROBE, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, false, false);
    EXPECT_TRUE(osmonitor.MonitorStart(false));
    EXPECT_EQ(ThreadCount(), iBefore);
    osmonitor.MonitorStop();
  }
}

// A client's snapshots: its filter list holds every installed model's
// devices; the copies are the caller's.
TEST_F(Monitor, AClientSnapshotIsACopyOfItsFilterList) {
  Install("netmodel", Usb("0x5e01") + Net("ether", "0x5e01") + Net("wifi", "0x5e02"));
  COsMonitor osmonitor(OS_USBMONITORMODE_EVENTS, nullptr, "unused", nullptr, nullptr, false, nullptr, 0, false, false);
  COsDeviceList* posdevicelist = osmonitor.MonitorGetSnapshot(false, false, OS_USBWIRE_USB);
  ASSERT_NE(posdevicelist, nullptr);
  OsUsbFind* p = posdevicelist->LinkGetFirstAndLock("test", __FILE__, __LINE__, true);
  ASSERT_NE(p, nullptr);
  strcpy(p->szSerialNumber, "CHANGED");
  posdevicelist->LinkUnlock();
  EXPECT_EQ(Describe(posdevicelist).front(), "1:24065:CHANGED::");
  EXPECT_EQ(Describe(osmonitor.MonitorGetSnapshot(true, true, OS_USBWIRE_USB)),
            (std::vector<std::string>{"1:24065:::", "2:24065:::", "4:24066:::"}));
  // The connected cache alone, whatever the wire: empty here.
  EXPECT_EQ(osmonitor.MonitorGetSnapshot(false, true, OS_USBWIRE_ETHER), nullptr);
  // The service is not running: nothing is read.
  testsupport::WriteFile(Lists("net.list"), "<devicelist>\n</devicelist>");
  EXPECT_EQ(osmonitor.MonitorGetSnapshot(true, false, OS_USBWIRE_ETHER), nullptr);
  EXPECT_TRUE(m_log.Has("usbpnp>>> zpscannerservice is offline..."));
}

// The service's own net.list: one wire, installed models only, static-IP
// scanners with the filter's host name freshly resolved.
TEST_F(Monitor, TheServiceSnapshotReadsNetListForInstalledModels) {
  Install("netmodel", Usb("0x5e01") + Net("ether", "0x5e01") + Net("wifi", "0x5e01") + Net("staticip", "0x5e01"));
  testsupport::WriteFile(m_tmp / "hosts", "192.0.2.7 scanner1.test\n");
  const char* szHosts = COsDnsResolver::s_szHostsFile;
  const std::string strHosts = m_tmp / "hosts";
  COsDnsResolver::s_szHostsFile = strHosts.c_str();
  {
    COsMonitor osmonitor(OS_USBMONITORMODE_SERVICE, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, false,
                         false);
    // Off line before the start: no file is read.
    EXPECT_EQ(osmonitor.MonitorGetSnapshot(true, false, OS_USBWIRE_ETHER), nullptr);
    ASSERT_TRUE(osmonitor.MonitorStart(false));
    EXPECT_EQ(osmonitor.MonitorGetSnapshot(true, false, OS_USBWIRE_ETHER), nullptr);  // no net.list
    COsDeviceList net;
    OsUsbFind aosusbfind[] = {Record(OS_USBWIRE_ETHER, 0x5e01, "E1"), Record(OS_USBWIRE_WIFI, 0x5e01, "W1"),
                              Record(OS_USBWIRE_ETHER, 0x5e09, "NOTINSTALLED"),
                              Record(OS_USBWIRE_ETHER, 0x5e01, "E2"), Record(OS_USBPIPE_STATICIP, 0x5e01, "S1")};
    strcpy(aosusbfind[4].szIpv4, "10.0.0.9");
    strcpy(aosusbfind[4].szIpDns, "10.0.0.9");
    for (const OsUsbFind& r : aosusbfind) net.LinkCreate(&r);
    char* szNet = COsDeviceList::CreateDeviceList(&net, false, nullptr, nullptr, 0, nullptr, false, false, nullptr,
                                                  true, false, false);
    ASSERT_NE(szNet, nullptr);
    testsupport::WriteFile(Lists("net.list"), szNet);
    OSMEMFREE(szNet);
    EXPECT_EQ(Describe(osmonitor.MonitorGetSnapshot(true, false, OS_USBWIRE_ETHER)),
              (std::vector<std::string>{"2:24065:E1::", "2:24065:E2::"}));
    EXPECT_EQ(Describe(osmonitor.MonitorGetSnapshot(true, true, OS_USBWIRE_WIFI)),
              (std::vector<std::string>{"4:24065:W1::"}));
    // Without a filter the address of net.list stays; with one the host
    // name of the filter is resolved again.
    EXPECT_EQ(Describe(osmonitor.MonitorGetSnapshot(true, false, OS_USBPIPE_STATICIP)),
              (std::vector<std::string>{"16:24065:S1:10.0.0.9:10.0.0.9"}));
    COsDeviceList filter;
    OsUsbFind osusbfindFilter = Record(OS_USBPIPE_STATICIP, 0x5e01, "");
    strcpy(osusbfindFilter.szIpDns, "scanner1.test");
    filter.LinkCreate(&osusbfindFilter);
    char* szFilter = COsDeviceList::CreateDeviceList(&filter, false, nullptr, nullptr, 0, nullptr, false, false,
                                                     nullptr, true, false, false);
    ASSERT_NE(szFilter, nullptr);
    testsupport::WriteFile(m_strShared + "/zpscannerservice/filters/netmodel.filter", szFilter);
    OSMEMFREE(szFilter);
    EXPECT_EQ(Describe(osmonitor.MonitorGetSnapshot(true, false, OS_USBPIPE_STATICIP)),
              (std::vector<std::string>{"16:24065:S1:scanner1.test:192.0.2.7"}));
    osmonitor.MonitorStop();
  }
  COsDnsResolver::s_szHostsFile = szHosts;
}

}  // namespace
