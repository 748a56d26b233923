// os_cosdnsnics_test.cpp: the NIC layer over this machine's interfaces:
// adapters keyed by the system's index and classified by the system's marks
// (a sysfs folder of the test's), forced indexes, the 5-second rules on a
// clock the test moves, adapters without sockets, cancelling, the requests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosdnsnics.h"
#include "os_coslinuxiwlist.h"
#include "os_cosmem.h"
#include "os_cosnetclass.h"
#include "os_cosprogrampath.h"
#include "os_oslogcapture.h"
#include "os_udevadmstandin.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

int64_t s_i64Now = 2000000;
int64_t Now() { return s_i64Now; }

// Indexes passed to the Removed callback, in call order. The list is a global because the tests
// hand the callback a null context; the fixture empties it before each test.
std::vector<uint32_t> s_vRemoved;
void Removed(void*, SocketInfoList* a_psocketinfolist) {
  s_vRemoved.push_back(a_psocketinfolist->socketinfo.u32InterfaceIndex);
}

// An address no interface has: its group membership cannot be set up.
SocketInfo Bogus(uint32_t a_u32Index) {
  // Zeroed first, so that the fields not set below, such as the port, are zero and not leftovers
  // of the stack.
  SocketInfo socketinfo = {};
  socketinfo.i32Family = AF_INET;
  socketinfo.u32InterfaceIndex = a_u32Index;
  socketinfo.sockaddrin.sin_family = AF_INET;
  inet_pton(AF_INET, "10.255.255.7", &socketinfo.sockaddrin.sin_addr);
  return socketinfo;
}

class DnsNics : public ::testing::Test {
 protected:
  DnsNics() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)) {
    m_strNet = m_tmp / "net";
    mkdir(m_strNet.c_str(), 0755);
    mkdir((m_strNet + "/lo").c_str(), 0755);
    m_szNetOld = COsNetClass::s_szSysfsNet;
    // The hook is a plain pointer into m_strNet, so that string must stay unchanged until the
    // destructor has put the old pointer back.
    COsNetClass::s_szSysfsNet = m_strNet.c_str();
    m_pfnNowOld = g_pfnOsDnsNicsNow;
    g_pfnOsDnsNicsNow = Now;
    // Each test starts well after the scans of the one before.
    s_i64Now += 100;
    s_vRemoved.clear();
    // if_nametoindex gives 0 when there is no such interface, so the lookups by m_u32Lo need a
    // machine with a loopback interface named lo.
    m_u32Lo = if_nametoindex("lo");
  }
  // The hooks are reset in the body, which runs before m_strNet and m_tmp are destroyed; the sysfs
  // pointer therefore does not outlive its text.
  ~DnsNics() override {
    g_pfnOsDnsNicsNow = m_pfnNowOld;
    COsNetClass::s_szSysfsNet = m_szNetOld;
    delete m_posmem;
  }
  // Counts the entries with one index; there may be several, which is why the tests ask for at
  // least one entry of lo. The optional counter takes only entries where both descriptors are
  // above zero. GetFirstAndLock takes the lock even if the walk finds nothing, so the loop must
  // not return early past the Unlock.
  static size_t Entries(COsDnsNics* a_pnics, uint32_t a_u32Index, int* a_piWithSockets = nullptr) {
    size_t sizet = 0;
    if (a_piWithSockets) *a_piWithSockets = 0;
    for (SocketInfoList* p = a_pnics->GetFirstAndLock("test", __FILE__, __LINE__); p; p = a_pnics->GetNext(p)) {
      if (p->socketinfo.u32InterfaceIndex != a_u32Index) continue;
      sizet++;
      if (a_piWithSockets && p->iSocketReceive > 0 && p->iSocketSend > 0) (*a_piWithSockets)++;
    }
    a_pnics->Unlock();
    return sizet;
  }

  COsMem* m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  std::string m_strNet;
  const char* m_szNetOld;
  int64_t (*m_pfnNowOld)();
  uint32_t m_u32Lo = 0;
};

TEST_F(DnsNics, AdaptersAreKeyedByTheSystemsIndexAndClassifiedByItsMarks) {
  struct Case {
    const char* szMark;  // made in the interface's sysfs folder
    bool blFolder;
    const char* szType;
    EOSUSBWIRE eosusbwire;
  };
  // The first three rows share type 1, so only the wireless folder or the phy80211 file can make
  // the difference between them. The last two rows differ in the type alone.
  const Case acase[] = {
      {"wireless", true, "1\n", OS_USBWIRE_WIFI},
      {"phy80211", false, "1\n", OS_USBWIRE_WIFI},
      {nullptr, false, "1\n", OS_USBWIRE_ETHER},
      {nullptr, false, "772\n", OS_USBWIRE_UNDEFINED},
  };
  for (const Case& c : acase) {
    const std::string strLo = m_strNet + "/lo";
    // Clears the mark of the row before. A wireless folder left behind would still be there when
    // the unmarked rows are checked.
    testsupport::RunArgv({"rm", "-rf", strLo});
    mkdir(strLo.c_str(), 0755);
    testsupport::WriteFile(strLo + "/type", c.szType);
    if (c.szMark && c.blFolder) mkdir((strLo + "/" + c.szMark).c_str(), 0755);
    if (c.szMark && !c.blFolder) testsupport::WriteFile(strLo + "/" + c.szMark, "");
    // A new layer scans at once, however recent the process's last scan.
    COsDnsNics nics(nullptr);
    bool blChanged = false;
    // The return value is false although the list changed, so a caller has to read the change from
    // the flag.
    EXPECT_FALSE(nics.UpdateList(&blChanged, nullptr, nullptr));
    EXPECT_TRUE(blChanged);
    SocketInfo socketinfo;
    // An assertion that stops the test, because socketinfo is uninitialised and must not be read
    // if the index was not found.
    ASSERT_TRUE(nics.FindSocketInfo(m_u32Lo, &socketinfo)) << (c.szMark ? c.szMark : c.szType);
    EXPECT_EQ(socketinfo.eosusbwire, c.eosusbwire) << (c.szMark ? c.szMark : c.szType);
    EXPECT_GE(Entries(&nics, m_u32Lo), 1u);
  }
}

TEST_F(DnsNics, ForcedIndexesLeaveTheOtherAdaptersOut) {
  const std::string strLo = std::to_string(m_u32Lo);
  struct Case {
    std::string strForced;
    size_t sizetLo;
  };
  // The two rows also cover both spellings of the list, with and without a space after the comma.
  // sizetLo is a yes or no: 1 stands for one or more entries of lo.
  for (const Case& c : {Case{"9999, 9998", 0}, Case{"9999," + strLo, 1}}) {
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_NETADAPTERINDEX, c.strForced.c_str());
    COsDnsNics nics(nullptr);
    nics.UpdateList(nullptr, nullptr, nullptr);
    EXPECT_EQ(Entries(&nics, m_u32Lo) >= 1, c.sizetLo == 1) << c.strForced;
    // Skipped without error: present or skipped both answer true.
    bool blAdded = true;
    const SocketInfo socketinfo = Bogus(4242);
    EXPECT_TRUE(nics.AddAdapter(&socketinfo, &blAdded));
    EXPECT_FALSE(blAdded);
    EXPECT_EQ(Entries(&nics, 4242), 0u);
  }
}

TEST_F(DnsNics, AnAdapterWithoutSocketsStaysListedAndGoesFiveSecondsAfterItCame) {
  COsDnsNics nics(nullptr);
  nics.UpdateList(nullptr, nullptr, nullptr);
  bool blAdded = false;
  const SocketInfo socketinfo = Bogus(4242);
  EXPECT_TRUE(nics.AddAdapter(&socketinfo, &blAdded));
  EXPECT_TRUE(blAdded);
  int iWithSockets = -1;
  EXPECT_EQ(Entries(&nics, 4242, &iWithSockets), 1u);
  // AddAdapter answered true and the entry is listed, yet it has no pair of open sockets: a failed
  // socket setup does not count as a failed add.
  EXPECT_EQ(iWithSockets, 0);
  SocketInfo socketinfoFound;
  EXPECT_TRUE(nics.FindSocketInfo(4242, &socketinfoFound));
  // Two scans within 5 s: the second does nothing and reports no change.
  s_i64Now += 4;
  // Starts as true, so the false below proves that a skipped scan writes the flag too.
  bool blChanged = true;
  nics.UpdateList(&blChanged, Removed, nullptr);
  EXPECT_FALSE(blChanged);
  EXPECT_EQ(Entries(&nics, 4242), 1u);
  // Now 4 + 1 = 5 seconds have passed since both the first scan and the adding, so exactly five
  // seconds is already enough. The scan does not find 4242 among the system's interfaces, drops it
  // and reports it once, while lo stays.
  s_i64Now += 1;
  nics.UpdateList(&blChanged, Removed, nullptr);
  EXPECT_TRUE(blChanged);
  EXPECT_EQ(s_vRemoved, std::vector<uint32_t>({4242u}));
  EXPECT_EQ(Entries(&nics, 4242), 0u);
  EXPECT_GE(Entries(&nics, m_u32Lo), 1u);
}

TEST_F(DnsNics, AnUpdateListRequestRescansAtOnceAndOtherCommandsDoNothing) {
  COsDnsNics nics(nullptr);
  nics.UpdateList(nullptr, nullptr, nullptr);
  const SocketInfo socketinfo = Bogus(4242);
  bool blAdded = false;
  ASSERT_TRUE(nics.AddAdapter(&socketinfo, &blAdded));
  EXPECT_TRUE(nics.NicsScanSsid("scan", "", nullptr));
  EXPECT_EQ(nics.CancelReason(nullptr), OSDNS_CANCEL_NONE);
  // Makes the probe old enough to be dropped by the next scan that really runs.
  s_i64Now += 5;
  {
    // Another layer's scan just now: the 5-second rule would skip this one's.
    COsDnsNics other(nullptr);
    other.UpdateList(nullptr, nullptr, nullptr);
  }
  // The probe is now 6 seconds old but the process's last scan only 1 second, so only a scan that
  // ignores the 5-second rule can remove 4242.
  s_i64Now += 1;
  EXPECT_TRUE(nics.NicsScanSsid("UpdateList", "", nullptr));
  int64_t i64Time = 0;
  // The request also leaves its own cancel reason behind, stamped with the test's clock; the
  // "scan" command above left none.
  EXPECT_EQ(nics.CancelReason(&i64Time), OSDNS_CANCEL_SCANSSID);
  EXPECT_EQ(i64Time, s_i64Now);
  EXPECT_EQ(Entries(&nics, 4242), 0u);
  EXPECT_FALSE(nics.NicsGet(nullptr, 0));
  EXPECT_FALSE(nics.NicsSet("a", "b"));
  EXPECT_FALSE(nics.NicsRevert("a", "b"));
}

TEST_F(DnsNics, ExitIsTheLastCancelReason) {
  COsDnsNics nics(nullptr);
  nics.Cancel(OSDNS_CANCEL_EXIT);
  nics.Cancel(OSDNS_CANCEL_UPDATE);
  EXPECT_EQ(nics.CancelReason(nullptr), OSDNS_CANCEL_EXIT);
  // The request is still answered with true after the exit, but it must not replace the reason
  // with its own.
  EXPECT_TRUE(nics.NicsScanSsid("UpdateList", "", nullptr));
  EXPECT_EQ(nics.CancelReason(nullptr), OSDNS_CANCEL_EXIT);
  bool blChanged = true;
  // A new layer would otherwise scan at once. After the exit it does not, so the list stays empty
  // even of lo.
  EXPECT_FALSE(nics.UpdateList(&blChanged, nullptr, nullptr));
  EXPECT_FALSE(blChanged);
  EXPECT_EQ(Entries(&nics, m_u32Lo), 0u);
}

TEST_F(DnsNics, AnUnknownFamilyIsRefused) {
  COsDnsNics nics(nullptr);
  SocketInfo socketinfo = Bogus(4243);
  socketinfo.i32Family = AF_UNIX;
  bool blAdded = true;
  EXPECT_FALSE(nics.AddAdapter(&socketinfo, &blAdded));
  EXPECT_FALSE(blAdded);
  // The number in the message is the interface index, not the refused family.
  EXPECT_TRUE(m_log.Has("usbpnp>>> unrecognized family: 4243"));
}

TEST_F(DnsNics, AUnicastWriteGoesOnceToEachAdapter) {
  COsDnsNics nics(nullptr);
  nics.UpdateList(nullptr, nullptr, nullptr);
  // Counts the adapters that can be written to at all. The test compares this with the marks set
  // by Write, so the list must not be rescanned between the two walks.
  int iSend = 0;
  for (SocketInfoList* p = nics.GetFirstAndLock("test", __FILE__, __LINE__); p; p = nics.GetNext(p))
    iSend += p->iSocketSend > 0;
  nics.Unlock();
  if (!iSend) GTEST_SKIP() << "no adapter of this machine took mDNS sockets";
  // An adapter that cannot send (no multicast route) is not waited on long.
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_NETSENDTORETRIES, "2");
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_NETSENDTORETRYDELAY, "1");
  const unsigned char au8[] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x80, 1};
  nics.Write(au8, sizeof(au8), true);
  int iSent = 0;
  for (SocketInfoList* p = nics.GetFirstAndLock("test", __FILE__, __LINE__); p; p = nics.GetNext(p))
    iSent += p->iSocketSend > 0 && p->u8UnicastSent;
  nics.Unlock();
  // An adapter whose send failed is part of iSend as well, so it must carry the mark just like one
  // that sent.
  EXPECT_EQ(iSent, iSend);
}

// The layer's NIC watcher keeps nic.list, a Wi-Fi interface with the
// networks iwlist sees, and runs on after an "UpdateList" request.
TEST_F(DnsNics, TheNicWatcherWritesWifiNetworksIntoNicList) {
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
  UdevadmStandIn udevadm(m_tmp.path());
  ASSERT_TRUE(udevadm.Ready());
  testsupport::ScopedEnv env("QVM_DNSSD_DIR", m_tmp.path().c_str());
  const std::string strIwgetid = std::string(testsupport::SourceDir()) + "/peers/dnssd/iwgetid",
                    strIwlist = std::string(testsupport::SourceDir()) + "/peers/dnssd/iwlist";
  COsProgramPath::Set(OS_PROGRAMPATH_IWGETID, strIwgetid.c_str());
  COsProgramPath::Set(OS_PROGRAMPATH_IWLIST, strIwlist.c_str());
  COsLinuxIwlist::s_iIwgetidWaitMs = COsLinuxIwlist::s_iIwlistWaitMs = 10000;
  testsupport::WriteFile(m_tmp / "essid.wlx00c0", "Home");
  testsupport::WriteFile(m_tmp / "scan.wlx00c0", "  ESSID:\"Home\"\n  ESSID:\"Office\"\n");
  const std::string strNicList = m_tmp / "zpscannerservice/lists/nic.list";
  COsDeviceList::SetUpdateFileArmed(true);
  {
    // The inner block ends the layer before the file is read for the last time and before the
    // process-wide settings are put back.
    COsDnsNics nics(nullptr);
    nics.NetworkMonitorStart();
    // Asked before the event is played, so the entry in nic.list can only come from a watcher that
    // survived the request.
    EXPECT_TRUE(nics.NicsScanSsid("UpdateList", "", nullptr));
    udevadm.Play("UDEV  [4711.000002] add      /devices/virtual/net/wlx00c0 (net)\nACTION=add\nSUBSYSTEM=net\n"
                 "INTERFACE=wlx00c0\nIFINDEX=7\nID_NET_NAME_MAC=enx0011223344c0\nDEVTYPE=wlan\n"
                 "ID_MODEL_FROM_DATABASE=Stick\n\n");
    // The file is written in the background, so the test polls. It waits for Office because that
    // is the second network of the scan.
    ASSERT_TRUE(testsupport::PollUntil(
        [&] { return testsupport::ReadFile(strNicList).find("Office") != std::string::npos; }))
        << testsupport::ReadFile(strNicList);
  }
  const std::string str = testsupport::ReadFile(strNicList);
  EXPECT_NE(str.find("\t\t<wifi>true</wifi>\n\t\t<ssid>\n\t\t\t<ssidname><![CDATA[Home]]></ssidname>\n"), std::string::npos)
      << str;
  // Office is in the scan but is not the name iwgetid reports, so it is listed as not connected.
  EXPECT_NE(str.find("<ssidprofile><![CDATA[Office]]></ssidprofile>\n\t\t\t<connected>false</connected>"),
            std::string::npos)
      << str;
  COsDeviceList::SetUpdateFileArmed(false);
  COsProgramPath::Set(OS_PROGRAMPATH_IWGETID, nullptr);
  COsProgramPath::Set(OS_PROGRAMPATH_IWLIST, nullptr);
  COsLinuxIwlist::s_iIwgetidWaitMs = 100;
  COsLinuxIwlist::s_iIwlistWaitMs = 1000;
}

}  // namespace
