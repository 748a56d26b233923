// os_cosusbprobepnplist_test.cpp: the pnp.list probe over a real pnp.list
// in a temporary shared root: the entries it finds (merged with their
// registered record, scanner before flatbed), the entries it refuses and
// why, simulation, and Online following the selected scanner from USB to
// Ethernet, to gone, past changes of other scanners, and through a model's
// own PnP list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_cosusbpnplist.h"
#include "os_cosusbprobe_steps.h"
#include "os_cosusbprobepnplist.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

namespace {

const char kMarker[] = "<zpscannerservice>true</zpscannerservice>";

// The model's registered devices: its scanner on USB and on Ethernet, and
// a flatbed accessory.
const std::string kRegistered =
    std::string("<devicelist>"
                "<device><group>models</group><devicetype>adf</devicetype><model>M1</model>"
                "<usb><vid>0x7a50</vid><pid>0x5d01</pid></usb></device>"
                "<device><group>models</group><devicetype>adf</devicetype><model>M1</model>"
                "<ether><vid>0x7a50</vid><pid>0x5d01</pid></ether></device>"
                "<device><group>flatbed</group><devicetype>flatbedaccessory</devicetype><model>F1</model>"
                "<usb><vid>0x7a50</vid><pid>0x5d0f</pid></usb></device>"
                "</devicelist>") +
    kMarker;

// One pnp.list entry as the scanner service writes it; a_szWire's element
// holds the ids, the serial number and a_szMore.
std::string Entry(const char* a_szWire, const char* a_szPid, const char* a_szSerial, const char* a_szMore,
                  const char* a_szModel = "M1", const char* a_szHead = "<directory>/var/log/m1</directory>") {
  const char* szGroup = strcmp(a_szPid, "0x5d0f") ? "models" : "flatbed";
  return std::string("<device><group>") + szGroup + "</group><model>" + a_szModel +
         "</model><devicefriendlyname>Scanner " + a_szModel +
         "</devicefriendlyname><devicetype>adf</devicetype><folder>m1</folder>" + a_szHead + "<" + a_szWire +
         "><vid>0x7a50</vid><pid>" + a_szPid + "</pid><serialnumber>" + a_szSerial + "</serialnumber>" + a_szMore +
         "</" + a_szWire + "></device>";
}
std::string Usb(const char* a_szSerial, const char* a_szFile, const char* a_szPid = "0x5d01") {
  return Entry("usb", a_szPid, a_szSerial, (std::string("<devicefilename>") + a_szFile + "</devicefilename>").c_str());
}
std::string Ether(const char* a_szSerial, const char* a_szMdns) {
  return Entry("ether", "0x5d01", a_szSerial,
               (std::string("<mdnsname>") + a_szMdns +
                "</mdnsname><ipv4>10.0.0.7</ipv4><lockportin>5001</lockportin><lockportout>5000</lockportout>"
                "<eventportin>5002</eventportin>")
                   .c_str());
}

int s_iSleeps = 0;
void CountSleep(int a_iMilliseconds) { s_iSleeps += a_iMilliseconds; }
EOSSTS NoCallback(void*) { return OS_STS_SUCCESS; }

class ProbePnpList : public ::testing::Test {
 protected:
  ProbePnpList() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_log(1) {
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
    m_pfnSleep = g_pfnOsUsbProbeSleep;
    g_pfnOsUsbProbeSleep = CountSleep;
    s_iSleeps = 0;
  }
  ~ProbePnpList() override {
    m_entries.clear();
    g_pfnOsUsbProbeSleep = m_pfnSleep;
    delete m_posmem;
  }
  // Enters an entry into pnp.list as another user of the file would; gone
  // again with Drop.
  COsUsbPnpList* Add(const std::string& a_strEntry) {
    m_entries.emplace_back(COsUsbPnpList::Create(nullptr, a_strEntry.c_str(), nullptr));
    EXPECT_NE(m_entries.back(), nullptr);
    return m_entries.back().get();
  }
  void Drop(COsUsbPnpList* a_p) {
    for (auto& p : m_entries)
      if (p.get() == a_p) p.reset();
  }
  std::unique_ptr<COsUsbProbePnpList> Make(const char* a_szOptions = nullptr) {
    std::unique_ptr<COsUsbProbePnpList> p(new COsUsbProbePnpList(nullptr, nullptr));
    EXPECT_EQ(p->RegisterDevicesForProbe(kRegistered.c_str(), a_szOptions), OS_STS_SUCCESS);
    return p;
  }
  static std::string Walk(COsUsbProbePnpList* a_p) {
    std::string str;
    for (OsUsbInfo* pinfo = a_p->GetFirst(); pinfo; pinfo = a_p->GetNext())
      str += std::string(pinfo->osusbfind.szModelName) + "/" + pinfo->osusbfind.szGroup + "/" +
             pinfo->osusbfind.szSerialNumber + " ";
    return str;
  }
  size_t Count(const std::string& a_str) const {
    const std::string strLog = m_log.Text();
    size_t n = 0;
    for (size_t at = strLog.find(a_str); at != std::string::npos; at = strLog.find(a_str, at + 1)) n++;
    return n;
  }

  COsMem* m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  void (*m_pfnSleep)(int);
  std::vector<std::unique_ptr<COsUsbPnpList>> m_entries;
};

}  // namespace

TEST_F(ProbePnpList, FindsTheEntriesMergedWithTheirRegisteredRecordScannerFirst) {
  Add(Usb("F77", "1-2", "0x5d0f"));
  Add(Usb("S1", "1-1"));
  std::unique_ptr<COsUsbProbePnpList> p = Make();
  EXPECT_FALSE(p->IsSimulation());
  ASSERT_EQ(p->Probe(), OS_STS_SUCCESS);
  EXPECT_EQ(Walk(p.get()), "M1/models/S1 F1/flatbed/F77 ");
  OsUsbInfo* pinfo = p->GetFirst();
  ASSERT_NE(pinfo, nullptr);
  EXPECT_EQ(pinfo->osusbfind.eosusbwire, OS_USBWIRE_USB);
  EXPECT_STREQ(pinfo->osusbfind.szDeviceFileName, "1-1");
  EXPECT_STREQ(pinfo->osusbfind.szDeviceType, "adf");
  EXPECT_STREQ(pinfo->osusbfind.szDirectory, "/var/log/m1");
  // The registered list stays as the filter walk.
  int iFilter = 0;
  for (OsUsbInfo* pf = p->GetFirstFilter(); pf; pf = p->GetNextFilter()) iFilter++;
  EXPECT_EQ(iFilter, 3);
  // Later probes see only the changes: none, then a new Ethernet scanner.
  EXPECT_EQ(p->Probe(), OS_STS_NOTFOUND);
  Add(Ether("S2", "scan2"));
  ASSERT_EQ(p->Probe(), OS_STS_SUCCESS);
  pinfo = p->GetFirst();
  ASSERT_NE(pinfo, nullptr);
  EXPECT_EQ(pinfo->osusbfind.eosusbwire, OS_USBWIRE_ETHER);
  EXPECT_STREQ(pinfo->osusbfind.szMdnsName, "scan2");
  EXPECT_STREQ(pinfo->osusbfind.szIpv4, "10.0.0.7");
  EXPECT_STREQ(pinfo->osusbfind.szAddress, "10.0.0.7");
  EXPECT_STREQ(pinfo->osusbfind.szLockPortOut, "5000");
  EXPECT_STREQ(pinfo->osusbfind.szEventPortIn, "5002");
  // Only a flatbed changed: nothing to select.
  Add(Usb("F78", "1-3", "0x5d0f"));
  EXPECT_EQ(p->Probe(), OS_STS_NOTFOUND);
  EXPECT_EQ(Walk(p.get()), "F1/flatbed/F78 ");
}

TEST_F(ProbePnpList, AnEntryThatLacksAFieldItsWireNeedsIsLoggedAndSkipped) {
  const struct {
    std::string strEntry;
    const char* szMessage;
  } acase[] = {
      {Entry("usb", "0x5d01", "S1", "<devicefilename>1-1</devicefilename>", "M1", ""), "Missing directory..."},
      {Entry("usb", "0x0", "S1", "<devicefilename>1-1</devicefilename>"), "pid is zero..."},
      // (pnp.list itself passes over an entry without any name: a host here.)
      {Entry("usb", "0x5d01", "S1", "<ipdns>h1</ipdns>"), "Missing devicefilename..."},
      {Entry("ether", "0x5d01", "S1", "<ipdns>h1</ipdns><ipv4>10.0.0.7</ipv4>"), "Missing mdnsname..."},
      {Entry("wifi", "0x5d01", "S1", "<mdnsname>w</mdnsname>"), "Missing ssidname..."},
      {Entry("usb", "0x5d01", "", "<devicefilename>1-1</devicefilename>"), "Missing serialnumber..."},
      {Entry("usb", "0x5d01", "S1", "<devicefilename>1-1</devicefilename>", "AModelNameLongerThanThirtyOneChars"),
       "Missing model..."},
      {Entry("usb", "0x5d01", "S1", ("<devicefilename>1-1</devicefilename><x>" + std::string(4100, 'x') + "</x>").c_str()),
       "Missing model..."},
  };
  for (const auto& c : acase) {
    COsUsbPnpList* pbad = Add(c.strEntry);
    COsUsbPnpList* pgood = Add(Usb("G1", "2-1"));
    std::unique_ptr<COsUsbProbePnpList> p = Make();
    const size_t sizet = Count(c.szMessage);
    ASSERT_EQ(p->Probe(), OS_STS_SUCCESS) << c.szMessage;
    EXPECT_EQ(Count(c.szMessage), sizet + 1) << c.szMessage;
    // The other entry of the change is still read.
    EXPECT_EQ(Walk(p.get()), "M1/models/G1 ") << c.szMessage;
    Drop(pbad);
    Drop(pgood);
  }
  // A Wi-Fi entry with its network name (in hexadecimal) is read.
  COsUsbPnpList* pwifi = Add(Entry("wifi", "0x5d01", "W1", "<mdnsname>w1</mdnsname><ssidnamehex>6162</ssidnamehex>"));
  std::unique_ptr<COsUsbProbePnpList> p = Make();
  ASSERT_EQ(p->Probe(), OS_STS_NOTFOUND);  // no registered Wi-Fi record: no group
  OsUsbInfo* pinfo = p->GetFirstOnline();
  ASSERT_NE(pinfo, nullptr);
  EXPECT_STREQ(pinfo->osusbfind.osusbssidname.szName, "ab");
  Drop(pwifi);
}

TEST_F(ProbePnpList, SimulationIsTheLegacyProbesAndNeedsNoFile) {
  std::unique_ptr<COsUsbProbePnpList> p = Make("<simulation>once</simulation>");
  EXPECT_TRUE(p->IsSimulation());
  ASSERT_EQ(p->Probe(), OS_STS_SUCCESS);
  EXPECT_EQ(Walk(p.get()), "M1/models/0000000000000000 ");
}

TEST_F(ProbePnpList, OnlineFollowsTheSelectedScannerAcrossItsConnections) {
  COsUsbPnpList* pusb = Add(Usb("S1", "1-1"));
  std::unique_ptr<COsUsbProbePnpList> p = Make();
  ASSERT_EQ(p->Probe(), OS_STS_SUCCESS);
  // The pnp.list monitor reports the changes (its path tells which list).
  COsFile monitor;
  ASSERT_EQ(monitor.MonitorStart("test", (m_tmp / "pnp.list").c_str(), NoCallback, nullptr), OS_STS_SUCCESS);
  OsUsbFind find{};
  // No change: the state stays (on line), after the writer's second.
  EXPECT_TRUE(p->Online(&find, &monitor));
  EXPECT_EQ(s_iSleeps, 1000);
  EXPECT_STREQ(find.szDeviceFileName, "1-1");
  // Another model's scanner comes: still on line.
  COsUsbPnpList* pother = Add(Entry("usb", "0x1111", "X9", "<devicefilename>3-1</devicefilename>", "M9"));
  EXPECT_TRUE(p->Online(&find, &monitor));
  // Removed on USB, added on Ethernet (the wire not compared): the
  // Ethernet connection is used and its name taken.
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_ONLINEIGNOREWIRE, "1");
  Drop(pusb);
  COsUsbPnpList* pether = Add(Ether("S1", "scan1"));
  EXPECT_TRUE(p->Online(&find, &monitor));
  EXPECT_EQ(find.eosusbwire, OS_USBWIRE_ETHER);
  EXPECT_STREQ(find.szMdnsName, "scan1");
  EXPECT_EQ(Count("usbpnp>>> changing device:  --> scan1"), 1u);
  // Gone: off line, and it stays so while nothing about it changes.
  Drop(pether);
  EXPECT_FALSE(p->Online(&find, &monitor));
  Drop(pother);
  EXPECT_FALSE(p->Online(&find, &monitor));
  EXPECT_FALSE(p->Online(nullptr, &monitor));
  monitor.MonitorStop();
}

TEST_F(ProbePnpList, OnlineReadsAModelsOwnPnpListWhole) {
  Add(Usb("S1", "1-1"));
  std::unique_ptr<COsUsbProbePnpList> p = Make();
  ASSERT_EQ(p->Probe(), OS_STS_SUCCESS);
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_ONLINEIGNOREWIRE, "1");
  const std::string strList = (m_tmp / "m1.pnp.list");
  const auto List = [&](const std::string& a_strDevices) {
    testsupport::WriteFile(strList, "<devicelist>" + a_strDevices + "</devicelist>" + kMarker);
  };
  List(Ether("S1", "scan1") + Usb("S1", "1-7"));
  COsFile monitor;
  ASSERT_EQ(monitor.MonitorStart("test", strList.c_str(), NoCallback, nullptr), OS_STS_SUCCESS);
  OsUsbFind find{};
  // USB is the best connection the list shows.
  EXPECT_TRUE(p->Online(&find, &monitor));
  EXPECT_STREQ(find.szDeviceFileName, "1-7");
  EXPECT_EQ(s_iSleeps, 0);
  // Only another model's scanner: off line.
  List(Entry("usb", "0x1111", "X9", "<devicefilename>3-1</devicefilename>", "M9"));
  EXPECT_FALSE(p->Online(&find, &monitor));
  // Back on the network.
  List(Ether("S1", "scan1"));
  EXPECT_TRUE(p->Online(&find, &monitor));
  EXPECT_STREQ(find.szMdnsName, "scan1");
  monitor.MonitorStop();
}
