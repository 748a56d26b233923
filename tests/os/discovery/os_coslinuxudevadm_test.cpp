// os_coslinuxudevadm_test.cpp: the udevadm watchers against the udevadm
// stand-in of peers/usbtools (run through the real stdbuf, its scenario
// appended to as devices come and go) and once against the real udevadm:
// usb.list and nic.list follow the configured scanners and the interfaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_coslinuxudevadm.h"
#include "os_cosmem.h"
#include "os_cosnetclass.h"
#include "os_cosprogrampath.h"
#include "os_costhread.h"
#include "os_oslogcapture.h"
#include "os_sysfstree.h"
#include "os_udevadmstandin.h"
#include "testsupport.h"

namespace {

OsUsbFind Configured(uint32_t a_u32Vid, uint32_t a_u32Pid) {
  OsUsbFind osusbfind;
  memset(&osusbfind, 0, sizeof(osusbfind));
  osusbfind.eosusbwire = OS_USBWIRE_USB;
  osusbfind.lVid = a_u32Vid;
  osusbfind.lPid = a_u32Pid;
  strcpy(osusbfind.szGroup, "models");
  strcpy(osusbfind.szFolder, "m100");
  strcpy(osusbfind.szModelName, "M100");
  strcpy(osusbfind.szDeviceType, "adf");
  osusbfind.u8Complete = 1;
  return osusbfind;
}

std::string UsbEvent(const char* a_szAction, const char* a_szVid, const char* a_szPid, const char* a_szSerial,
                     const char* a_szDevType = "usb_device") {
  return UdevadmStandIn::UsbEvent(a_szAction, a_szVid, a_szPid, a_szSerial, a_szDevType);
}

// A udevadm event block of a network interface.
std::string NicEvent(const char* a_szAction, const char* a_szName, const char* a_szModel = "Some Adapter",
                     const char* a_szDevType = nullptr) {
  std::string str = std::string("UDEV  [4711.000002] ") + a_szAction + "      /devices/virtual/net/" + a_szName +
                    " (net)\nACTION=" + a_szAction + "\nSUBSYSTEM=net\nINTERFACE=" + a_szName +
                    "\nIFINDEX=7\nID_NET_NAME_MAC=enx0011223344" + (a_szName + strlen(a_szName) - 2) + "\n";
  if (a_szDevType) str += std::string("DEVTYPE=") + a_szDevType + "\n";
  return str + "ID_MODEL_FROM_DATABASE=" + a_szModel + "\n\n";
}

// What the callback saw, one "action:vid:serial" or "action:name" a call.
struct Seen {
  static void Callback(OsUsbFind* a_posusbfind, void* a_pv) {
    Seen* p = (Seen*)a_pv;
    std::lock_guard<std::mutex> lock(p->mutex);
    char sz[400];
    if (a_posusbfind->eosusbwire == OS_USBWIRE_USB || a_posusbfind->lVid)
      snprintf(sz, sizeof(sz), "%u:%04x:%s", a_posusbfind->u32Pnp, a_posusbfind->lVid, a_posusbfind->szSerialNumber);
    else
      snprintf(sz, sizeof(sz), "%u:%s", a_posusbfind->u32Pnp, a_posusbfind->szNicFriendlyName);
    p->v.push_back(sz);
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return v;
  }
  std::mutex mutex;
  std::vector<std::string> v;
};

class LinuxUdevadm : public ::testing::Test {
 protected:
  LinuxUdevadm()
      : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_sysfs(m_tmp.path()), m_strDevices(m_sysfs.Devices()) {
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
    mkdir(m_strNet.c_str(), 0755);
    COsNetClass::s_szSysfsNet = m_strNet.c_str();
    COsProgramPath::Set(OS_PROGRAMPATH_SYSFSUSB, m_strDevices.c_str());
    EXPECT_TRUE(m_udevadm.Ready());
    COsDeviceList::SetUpdateFileArmed(true);
    m_configured.LinkCreate(&m_osusbfindScanner);
  }
  ~LinuxUdevadm() override {
    COsDeviceList::SetUpdateFileArmed(false);
    COsProgramPath::Set(OS_PROGRAMPATH_SYSFSUSB, nullptr);
    COsNetClass::s_szSysfsNet = "/sys/class/net";
  }
  void Play(const std::string& a_str) { m_udevadm.Play(a_str); }
  std::string List(const char* a_szName) const { return testsupport::ReadFile(m_tmp / ("zpscannerservice/lists/" + std::string(a_szName))); }
  void Interface(const char* a_szName, const char* a_szMarker = nullptr) {
    const std::string str = m_strNet + "/" + a_szName;
    mkdir(str.c_str(), 0755);
    testsupport::WriteFile(str + "/type", !strcmp(a_szName, "lo") ? "772\n" : "1\n");
    testsupport::WriteFile(str + "/ifindex", "3\n");
    testsupport::WriteFile(str + "/address", "00:11:22:33:44:55\n");
    if (a_szMarker) mkdir((str + "/" + a_szMarker).c_str(), 0755);
  }

  // Deleted after the members below (their lists free through it).
  std::unique_ptr<COsMem> m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  SysfsTree m_sysfs;
  std::string m_strDevices;
  std::string m_strNet = m_tmp / "net";
  UdevadmStandIn m_udevadm{m_tmp.path()};
  OsUsbFind m_osusbfindScanner = Configured(0x1a2b, 0x3c4d);
  COsDeviceList m_configured;
};

TEST_F(LinuxUdevadm, UsbListFollowsConfiguredScannersOnly) {
  m_sysfs.Add("", "1-2", "1a2b", "3c4d", "777");  // plugged in before the start
  m_sysfs.Add("", "1-3", "046d", "c31c", "K1");   // a keyboard
  COsDeviceList watched;
  Seen seen;
  COsLinuxUdevadm oslinuxudevadm(&m_configured);
  ASSERT_TRUE(oslinuxudevadm.MonitorStart(OS_USBWIRE_USB, &watched, Seen::Callback, &seen));
  EXPECT_EQ(seen.Get(), (std::vector<std::string>{"1:1a2b:777"}));
  EXPECT_NE(List("usb.list").find("<serialnumber><![CDATA[777]]></serialnumber>"), std::string::npos);

  // The scanner and one of its interfaces (the same ids again) come, after
  // an event with a property line longer than the child's read buffer.
  Play("UDEV  [1.0] add /x (block)\nDEVLINKS=" + std::string(70000, 'x') + "\n\n" +
       UsbEvent("add", "1a2b", "3c4d", "12345") + UsbEvent("add", "1a2b", "3c4d", "12345", "usb_interface"));
  // (by the serial's element: the list also holds the process id, which may be 12345)
  ASSERT_TRUE(testsupport::PollUntil([&] { return List("usb.list").find("<![CDATA[12345]]>") != std::string::npos; }))
      << m_log.Text();
  const std::string strList = List("usb.list");
  EXPECT_NE(strList.find("\t\t\t<vid>0x1a2b</vid>"), std::string::npos) << strList;
  EXPECT_NE(strList.find("<serialnumber><![CDATA[12345]]></serialnumber>"), std::string::npos) << strList;
  // The device present at the start is still listed after an event.
  EXPECT_NE(strList.find("<![CDATA[777]]>"), std::string::npos) << strList;

  // An unconfigured device changes nothing; then the scanner goes.
  Play(UsbEvent("add", "046d", "c31c", "K1") + UsbEvent("remove", "1a2b", "3c4d", "12345") +
       UsbEvent("remove", "1a2b", "3c4d", "12345", "usb_interface"));
  ASSERT_TRUE(testsupport::PollUntil([&] { return List("usb.list").find("<![CDATA[12345]]>") == std::string::npos; }));
  ASSERT_TRUE(testsupport::PollUntil([&] { return seen.Get().size() >= 3; }));
  oslinuxudevadm.MonitorStop();
  EXPECT_EQ(seen.Get(), (std::vector<std::string>{"1:1a2b:777", "1:1a2b:12345", "2:1a2b:12345"}));
  EXPECT_EQ(List("usb.list").find("046d"), std::string::npos);
  EXPECT_NE(List("usb.list").find("<![CDATA[777]]>"), std::string::npos);
  int iRecords = 0;
  for (OsUsbFind* p = watched.LinkGetFirstAndLock("test", __FILE__, __LINE__, true); p; p = watched.LinkGetNext(p))
    iRecords++;
  watched.LinkUnlock();
  EXPECT_EQ(iRecords, 1);
  // udevadm got its arguments one by one, behind stdbuf.
  EXPECT_EQ(m_udevadm.Trace(), "<monitor><--udev><--property>\n");
  // Stopped twice: nothing the second time.
  oslinuxudevadm.MonitorStop();
}

TEST_F(LinuxUdevadm, UsbEventLinesParse) {
  COsLinuxUdevadm oslinuxudevadm(&m_configured);
  COsLinuxUdevadm oslinuxudevadmAll(nullptr);
  const struct Case {
    std::string strEvent;
    bool blConfigured;  // completes with the configured list
    bool blAll;         // completes without one
  } acase[] = {
      {UsbEvent("add", "1a2b", "3c4d", "12345"), true, true},
      {UsbEvent("remove", "1a2b", "3c4d", "12345"), true, true},
      {UsbEvent("add", "046d", "c31c", "K1"), false, true},
      {UsbEvent("add", "0000", "3c4d", "Z"), false, false},
      // A property line far longer than any buffer, then the event.
      {"UDEV  [1.0] add /x (usb)\nDEVLINKS=" + std::string(70000, 'x') + "\nID_VENDOR_ID=1a2b\nID_MODEL_ID=3c4d\n\n", true,
       true},
      // Lines out of an event count only with "(usb)" in them.
      {"ID_VENDOR_ID=1a2b\nID_MODEL_ID=3c4d\n\n", false, false},
  };
  for (const Case& c : acase) {
    for (COsLinuxUdevadm* p : {&oslinuxudevadm, &oslinuxudevadmAll}) {
      OsUsbFind osusbfind;
      memset(&osusbfind, 0, sizeof(osusbfind));
      bool blComplete = false;
      size_t sizetAt = 0;
      while (sizetAt < c.strEvent.size()) {
        const size_t sizetEnd = c.strEvent.find('\n', sizetAt) + 1;
        blComplete = p->ParseLineUsb(&osusbfind, c.strEvent.substr(sizetAt, sizetEnd - sizetAt).c_str());
        sizetAt = sizetEnd;
      }
      EXPECT_EQ(blComplete, p == &oslinuxudevadm ? c.blConfigured : c.blAll) << c.strEvent.substr(0, 60);
      if (blComplete && p == &oslinuxudevadm) {
        EXPECT_STREQ(osusbfind.szFolder, "m100");
      }
    }
  }
}

TEST_F(LinuxUdevadm, NicListFollowsEthernetAndWifiInterfacesByName) {
  Interface("enp3s0");
  Interface("wlp2s0", "wireless");
  Interface("lo");
  Seen seen;
  COsLinuxUdevadm oslinuxudevadm(nullptr);
  ASSERT_TRUE(oslinuxudevadm.MonitorStart(OS_USBWIRE_WIFI, nullptr, Seen::Callback, &seen));
  ASSERT_TRUE(testsupport::PollUntil([&] { return List("nic.list").find("wlp2s0") != std::string::npos; }));
  EXPECT_EQ(List("nic.list"),
            "<niclist>\n"
            "\t<nic>\n\t\t<nicfriendlyname><![CDATA[enp3s0]]></nicfriendlyname>\n"
            "\t\t<nicdescription><![CDATA[]]></nicdescription>\n\t\t<nicguid>enx001122334455</nicguid>\n"
            "\t\t<iftype>6</iftype>\n\t\t<ether>true</ether>\n\t</nic>\n"
            "\t<nic>\n\t\t<nicfriendlyname><![CDATA[wlp2s0]]></nicfriendlyname>\n"
            "\t\t<nicdescription><![CDATA[]]></nicdescription>\n\t\t<nicguid>enx001122334455</nicguid>\n"
            "\t\t<iftype>71</iftype>\n\t\t<wifi>true</wifi>\n\t</nic>\n"
            "</niclist>\n");
  // A second Ethernet interface comes, is reported again (no change), and
  // the Wi-Fi one goes: the removal takes that interface, not the first.
  Interface("eth1");
  Play(NicEvent("add", "eth1", "Fast ]]> Adapter") + NicEvent("add", "eth1", "Fast ]]> Adapter") +
       NicEvent("remove", "wlp2s0") + NicEvent("add", "wlx00c0", "Stick", "wlan"));
  ASSERT_TRUE(testsupport::PollUntil([&] { return seen.Get().size() >= 3; })) << m_log.Text();
  const std::string str = List("nic.list");
  EXPECT_NE(str.find("enp3s0"), std::string::npos) << str;
  EXPECT_EQ(str.find("wlp2s0"), std::string::npos) << str;
  EXPECT_NE(str.find("<![CDATA[Fast ]]]]><![CDATA[> Adapter]]>"), std::string::npos) << str;
  // udev says the stick is Wi-Fi even where sysfs has no folder for it.
  EXPECT_NE(str.find("<![CDATA[wlx00c0]]></nicfriendlyname>\n\t\t<nicdescription><![CDATA[Stick]]></nicdescription>\n"
                     "\t\t<nicguid>enx0011223344c0</nicguid>\n\t\t<iftype>71</iftype>"),
            std::string::npos)
      << str;
  oslinuxudevadm.MonitorStop();
  EXPECT_EQ(seen.Get(), (std::vector<std::string>{"1:eth1", "2:wlp2s0", "1:wlx00c0"}));
}

TEST_F(LinuxUdevadm, ANicListWhoseSixteenBitSumIsUnchangedIsStillWritten) {
  // Swapping two aligned 16-bit words leaves the Internet checksum as it
  // is; one of the two descriptions' alignments does that.
  Interface("eth0");
  Seen seen;  // outlives the watcher
  COsLinuxUdevadm oslinuxudevadm(nullptr);
  ASSERT_TRUE(oslinuxudevadm.MonitorStart(OS_USBWIRE_ETHER, nullptr, Seen::Callback, &seen));
  bool blCollided = false;
  const char* aszPair[][2] = {{"abcd", "cdab"}, {"xabcd", "xcdab"}};
  for (auto& asz : aszPair) {
    Play(NicEvent("add", "eth0", asz[0]));
    ASSERT_TRUE(testsupport::PollUntil([&] { return List("nic.list").find(asz[0]) != std::string::npos; }));
    const std::string strBefore = List("nic.list");
    Play(NicEvent("add", "eth0", asz[1]));
    ASSERT_TRUE(testsupport::PollUntil([&] { return List("nic.list").find(asz[1]) != std::string::npos; })) << asz[1];
    const std::string strAfter = List("nic.list");
    blCollided |= COsMem::ChecksumInternet(strBefore.data(), (int)strBefore.size()) ==
                  COsMem::ChecksumInternet(strAfter.data(), (int)strAfter.size());
  }
  EXPECT_TRUE(blCollided);
}

TEST_F(LinuxUdevadm, NicEventLinesParse) {
  Interface("enp3s0");
  COsLinuxUdevadm oslinuxudevadm(nullptr);
  const struct Case {
    std::string strEvent;
    bool blComplete;
  } acase[] = {
      {NicEvent("add", "enp3s0"), true},
      {NicEvent("add", "gone0"), false},            // no sysfs folder, no udev mark
      {NicEvent("add", "gone0", "x", "wlan"), true},  // udev marks it Wi-Fi
      {NicEvent("remove", "gone0"), true},          // a removal goes by name
      {NicEvent("add", "lo"), false},
      {"UDEV  [1] add /x (net)\nINTERFACE=../../etc\nDEVTYPE=wlan\n\n", false},
  };
  for (const Case& c : acase) {
    OsUsbFind osusbfind;
    memset(&osusbfind, 0, sizeof(osusbfind));
    bool blComplete = false;
    for (size_t sizetAt = 0; sizetAt < c.strEvent.size();) {
      const size_t sizetEnd = c.strEvent.find('\n', sizetAt) + 1;
      blComplete = oslinuxudevadm.ParseLineNic(&osusbfind, c.strEvent.substr(sizetAt, sizetEnd - sizetAt).c_str());
      sizetAt = sizetEnd;
    }
    EXPECT_EQ(blComplete, c.blComplete) << c.strEvent;
  }
}

TEST(LinuxUdevadmReal, TheRealUdevadmMonitorPrintsItsTwoHeaderLines) {
  char szStdbuf[512];
  char szUdevadm[512];
  if (!COsProgramPath::Get(OS_PROGRAMPATH_UDEVADM, szUdevadm, sizeof(szUdevadm)) ||
      !COsProgramPath::Get(OS_PROGRAMPATH_STDBUF, szStdbuf, sizeof(szStdbuf)))
    GTEST_SKIP() << "no udevadm or stdbuf on this machine";
  COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  COsThread* posthread = new COsThread();
  COsThread& osthread = *posthread;
  ASSERT_EQ(osthread.Spawn(OS_SPAWNFLAGS_STDIO, szStdbuf, szStdbuf, "-oL", "-eL", szUdevadm, "monitor", "--udev",
                           "--property", nullptr),
            OS_STS_SUCCESS);
  char sz[512];
  size_t sizet = 0;
  ASSERT_EQ(osthread.SpawnReadLine(sz, sizeof(sz), &sizet, 20000), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "monitor will print the received events for:\n");
  ASSERT_EQ(osthread.SpawnReadLine(sz, sizeof(sz), &sizet, 20000), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "UDEV - the event which udev sends out after rule processing\n");
  osthread.SpawnStop(5000);
  delete posthread;
  // The watcher runs it the same way and stops it at once.
  {
    COsDeviceList watched;
    COsLinuxUdevadm oslinuxudevadm(nullptr);
    EXPECT_TRUE(oslinuxudevadm.MonitorStart(OS_USBWIRE_USB, &watched, nullptr, nullptr));
    oslinuxudevadm.MonitorStop();
  }
  delete posmem;
}

}  // namespace
