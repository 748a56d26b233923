// os_cosmonitor_eventfile_test.cpp: a client monitor following the scanner
// service through its files, with the helper program standing in for the
// service (it holds the "online" lock under the name the test gives it, or
// keeps an entry in pnp.list): the model's PnP list gives connected and
// disconnected texts and the transport's connection-change record, an event
// record gives the monitoring text and then its own, old records are dropped,
// a network scanner of another PC (the stand-in network scanner) silences
// the monitor, and pnp.list changes give the slot texts and the button
// monitoring of the scanner they name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_events.h"
#include "os_cosmonitor_filter.h"
#include "os_cosmonitor_state.h"
#include "os_cosusb.h"
#include "os_cosusbnewpnplist.h"
#include "os_cosusbpnplist.h"
#include "os_cosxml.h"
#include "os_monitortexts.h"
#include "os_netscanner.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

const std::string kHelperName = "os_discovery_helper_ef" + std::to_string(getpid());
constexpr int64_t kStart = 1700000000;

int64_t s_i64Now = kStart + 5;
int64_t Now() { return s_i64Now; }
int64_t Start() { return kStart; }
bool NoInstaller(int, uint64_t* a_pu64Pid) {
  if (a_pu64Pid) *a_pu64Pid = 0;
  return false;
}
bool Uninstaller(int a_iKinds, uint64_t* a_pu64Pid) {
  *a_pu64Pid = 4242;
  return (a_iKinds & 2) != 0;
}
void NoSleep(int) {}

// The connection-change records the transport would receive.
std::mutex s_mutexRecords;
std::vector<OsUsbCallback> s_vRecords;
EOSSTS ConnectionChanged(void* a_pv) {
  std::lock_guard<std::mutex> lock(s_mutexRecords);
  s_vRecords.push_back(*(OsUsbCallback*)a_pv);
  return OS_STS_SUCCESS;
}

// The text of a list as the service writes it (or re-indented).
std::string ListText(COsDeviceList* a_plist, bool a_blReindent) {
  char* sz = COsDeviceList::CreateDeviceList(a_plist, false, nullptr, nullptr, 0, nullptr, false, false, nullptr, true,
                                             false, false);
  std::string str = sz ? sz : "";
  OSMEMFREE(sz);
  if (a_blReindent) {
    std::string strOut;
    for (char ch : str) strOut += ch == '\t' ? std::string("  ") : ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    str = strOut;
  }
  return str;
}

// The PnP list text the service writes for one scanner.
std::string PnpList(const char* a_szSerial, bool a_blReindent = false) {
  COsDeviceList list;
  const OsUsbFind osusbfind = MonitorRecord(OS_USBWIRE_USB, a_szSerial);
  list.LinkCreate(&osusbfind);
  return ListText(&list, a_blReindent);
}

// The PnP list text of network scanners: serial number and IPv4 address.
std::string NetPnpList(const std::vector<std::pair<std::string, std::string>>& a_vScanners) {
  COsDeviceList list;
  for (const auto& scanner : a_vScanners) {
    OsUsbFind osusbfind = MonitorRecord(OS_USBWIRE_ETHER, scanner.first.c_str());
    strcpy(osusbfind.szIpv4, scanner.second.c_str());
    list.LinkCreate(&osusbfind);
  }
  return ListText(&list, false);
}

// The content of the first device element of a text.
std::string DeviceContent(const std::string& a_str) {
  const size_t sizetOpen = a_str.find("<device>");
  const size_t sizetClose = a_str.find("</device>", sizetOpen);
  return sizetOpen == std::string::npos || sizetClose == std::string::npos ? ""
                                                                          : a_str.substr(sizetOpen + 8, sizetClose - sizetOpen - 8);
}

class ClientMonitor : public ::testing::Test {
 protected:
  ClientMonitor()
      : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_env("QVM_RIMTSTASZPSCANNERSERVICE", kHelperName.c_str()) {
    m_strHelper = m_tmp / kHelperName;
    EXPECT_EQ(symlink((std::string(testsupport::TestBinDir()) + "/os_discovery_helper").c_str(), m_strHelper.c_str()), 0);
    testsupport::RunCommand("mkdir -p '" + (m_tmp / "shared/zpscannerservice/lists") + "' '" +
                            (m_tmp / "shared/zpscannerservice/filters") + "' '" + (m_tmp / "common") + "' '" +
                            (m_tmp / "sys") + "'");
    Cfg(OS_CFGTAG_SYSTEMDIRECTORY, m_tmp / "sys");
    Cfg(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp / "shared");
    Cfg(OS_CFGTAG_ROOTCOMMONDIRECTORY, m_tmp / "common");
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "m100");
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_RECONENCTIONSTART, "0");
    g_pfnOsMonitorNow = Now;
    g_pfnOsMonitorProcessStart = Start;
    g_pfnOsMonitorInstaller = NoInstaller;
    s_i64Now = kStart + 5;
    COsUsbNewPnpList::s_pfnSleep = NoSleep;
    COsUsbNewPnpList::s_iZpsPeriodMs = 20;
    {
      std::lock_guard<std::mutex> lock(s_mutexRecords);
      s_vRecords.clear();
    }
    m_posmonitor.reset(new COsMonitor(OS_USBMONITORMODE_EVENTS, nullptr, "", MonitorTexts::Callback, &m_texts, false,
                                      nullptr, 0, true, false));
    MonitorPrepare(m_posmonitor.get(), &m_texts);
  }
  ~ClientMonitor() override {
    // The watchers this test started end before the monitor does.
    OsMonitorState* p = m_posmonitor->State();
    delete p->posusbnewpnplist;
    p->posusbnewpnplist = nullptr;
    delete p->posusbpnplist;
    p->posusbpnplist = nullptr;
    m_posmonitor.reset();
    COsUsbNewPnpList::s_iZpsPeriodMs = 1000;
  }
  // The per-model list watcher on this monitor, as the client's start makes it.
  void WatchModel() {
    OsMonitorState* p = m_posmonitor->State();
    p->posusbnewpnplist = new COsUsbNewPnpList(m_posmonitor.get());
    p->blMonitoringSent = false;
    m_posmonitor->MonitorNewPnpListSetCallback(ConnectionChanged, &m_iUser, m_posusbOwner);
    ASSERT_EQ(p->posusbnewpnplist->MonitorStart(COsMonitor::MonitorNewPnpListRegistercallbackLaunchpad,
                                                m_posmonitor.get()),
              OS_STS_SUCCESS);
  }
  std::string Lists(const char* a_sz) const { return m_tmp / ("shared/zpscannerservice/lists/" + std::string(a_sz)); }
  void Write(const char* a_szName, const std::string& a_str) { testsupport::ReplaceFile(Lists(a_szName), a_str); }
  std::vector<OsUsbCallback> Records() {
    std::lock_guard<std::mutex> lock(s_mutexRecords);
    return s_vRecords;
  }
  // Waits until the monitor has handed out that many texts and connection
  // records (a record follows its text).
  bool Told(size_t a_sizetTexts, size_t a_sizetRecords) {
    return testsupport::PollUntil(
        [&] { return m_texts.Size() == a_sizetTexts && Records().size() == a_sizetRecords; });
  }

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
  testsupport::ScopedEnv m_env;
  std::string m_strHelper;
  MonitorTexts m_texts;
  int m_iUser = 0;
  COsUsb* const m_posusbOwner = reinterpret_cast<COsUsb*>(&m_iUser);
  std::unique_ptr<COsMonitor> m_posmonitor;
};

TEST_F(ClientMonitor, TheModelsListGivesConnectedAndDisconnectedTextsAndRecords) {
  // The panel's image from where the settings reader writes .inquiry; a copy
  // under the other root is not read.
  testsupport::WriteFile(m_tmp / "shared/zpscannerservice/filters/m100.inquiry",
                         "{\"SystemStatus\":{\"OCPGraphicFormat\":\"bmp\",\"OCPGraphicWidth\":\"96\","
                         "\"OCPGraphicHeight\":\"48\"}}");
  testsupport::RunCommand("mkdir -p '" + (m_tmp / "common/zpscannerservice/filters") + "'");
  testsupport::WriteFile(m_tmp / "common/zpscannerservice/filters/m100.inquiry",
                         "{\"SystemStatus\":{\"OCPGraphicFormat\":\"gif\"}}");
  Write("user.list", "true\n7\ncarol");
  OsChild service({m_strHelper, "online", m_tmp / "shared"});
  ASSERT_EQ(service.ReadLine(), "online");
  WatchModel();
  const std::string strList = PnpList("A1");
  Write("m100.pnp.list", strList);
  ASSERT_TRUE(Told(1, 1)) << m_texts.Size() << " texts, " << Records().size() << " records";
  EXPECT_EQ(m_texts.Get()[0],
            "<callback><event>connected</event><username><![CDATA[carol]]></username><ocpgraphicformat><![CDATA["
            "bmp]]></ocpgraphicformat><ocpgraphicwidth>96</ocpgraphicwidth><ocpgraphicheight>48</ocpgraphicheight>"
            "<device>" + DeviceContent(strList) + "</device></callback>");
  std::vector<OsUsbCallback> vRecords = Records();
  ASSERT_EQ(vRecords.size(), 1u);
  OsUsbCallback osusbcallbackExpected;
  memset(&osusbcallbackExpected, 0, sizeof(osusbcallbackExpected));
  osusbcallbackExpected.u64Size = 400;
  osusbcallbackExpected.eosusbcallback = OS_USBCALLBACK_CONNECTIONCHANGED;
  osusbcallbackExpected.pvArgument = &m_iUser;
  osusbcallbackExpected.eosusbconnection = OS_USBCONNECTION_CONNECTED;
  osusbcallbackExpected.posusb = m_posusbOwner;
  EXPECT_EQ(memcmp(&vRecords[0], &osusbcallbackExpected, 400), 0);

  // Re-indented: no change, nothing told.
  Write("m100.pnp.list", PnpList("A1", true));
  Write("m100.events", "{\"timestamp\":\"" + std::to_string(kStart) + "\",\"Event\":\"sync\"}");
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_texts.Size() == 3; }));
  EXPECT_EQ(m_texts.Get()[2], "<callback><event>sync</event><username><![CDATA[carol]]></username></callback>");

  // The service ends: the scanner is gone.
  service.Kill();
  ASSERT_TRUE(Told(4, 2)) << m_texts.Size() << " texts, " << Records().size() << " records";
  EXPECT_EQ(m_texts.Get()[3], "<callback><event>disconnected</event><username><![CDATA[carol]]></username><device>" +
                                  DeviceContent(strList) + "</device></callback>");
  vRecords = Records();
  ASSERT_EQ(vRecords.size(), 2u);
  EXPECT_EQ(vRecords[1].eosusbconnection, OS_USBCONNECTION_NOTCONNECTED);
}

TEST_F(ClientMonitor, WithoutAnInquiryTheConnectedTextCarriesTheDefaults) {
  testsupport::RunCommand("mkdir -p '" + (m_tmp / "common/zpscannerservice/filters") + "'");
  testsupport::WriteFile(m_tmp / "common/zpscannerservice/filters/m100.inquiry",
                         "{\"SystemStatus\":{\"OCPGraphicFormat\":\"gif\"}}");
  OsChild service({m_strHelper, "online", m_tmp / "shared"});
  ASSERT_EQ(service.ReadLine(), "online");
  WatchModel();
  Write("m100.pnp.list", PnpList("A1"));
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_texts.Size() == 1; }));
  EXPECT_NE(m_texts.Get()[0].find("<ocpgraphicformat><![CDATA[png]]></ocpgraphicformat><ocpgraphicwidth>64</"
                                  "ocpgraphicwidth><ocpgraphicheight>64</ocpgraphicheight>"),
            std::string::npos);
}

// Event records straight into the callback, as the watcher hands them on.
TEST_F(ClientMonitor, EventRecordsGiveTheMonitoringTextFirstAndOldOnesAreDropped) {
  Write("m100.pnp.list", PnpList("A1"));
  const std::string strNow = std::to_string(kStart);
  const std::string strOld = std::to_string(kStart - 100);
  const std::string strMonitoring = "<callback><event>monitoring</event><username><![CDATA[dave]]></username></callback>";
  const std::string strButton =
      "<callback><event>button</event><username><![CDATA[dave]]></username><owner><![CDATA[o<1>]]></owner><source>"
      "adf</source><button>3</button></callback>";
  const struct {
    std::string strRecord;
    int64_t i64Now;
    std::vector<std::string> vTexts;
  } acases[] = {
      {"{\"timestamp\":\"" + strNow + "\",\"username\":\"dave\",\"Source\":\"ADF\",\"Event\":\"3\",\"owner\":\"o<1>\"}",
       kStart + 5, {strMonitoring, strButton}},
      // 100 s older than this process: the monitoring text only.
      {"{\"timestamp\":\"" + strOld + "\",\"username\":\"dave\",\"Source\":\"ADF\",\"Event\":\"3\"}", kStart + 5,
       {strMonitoring}},
      // ... unless the clock reads earlier than the process's start.
      {"{\"timestamp\":\"" + strOld + "\",\"username\":\"dave\",\"Source\":\"ADF\",\"Event\":\"3\",\"owner\":\"o<1>\"}",
       kStart - 1, {strMonitoring, strButton}},
      // Named "monitoring": never too old, and no extra monitoring text.
      {"{\"timestamp\":\"1\",\"username\":\"dave\",\"Event\":\"Monitoring\"}", kStart + 5, {strMonitoring}},
      {"{\"timestamp\":" + strNow + ",\"username\":\"dave\",\"Source\":\"Flatbed\",\"Event\":\"PaperJam\"}",
       kStart + 5,
       {strMonitoring,
        "<callback><event>paperjam</event><username><![CDATA[dave]]></username><source>flatbed</source></callback>"}},
      // A source cannot add an element of its own.
      {"{\"timestamp\":" + strNow + ",\"username\":\"dave\",\"Source\":\"a</source><event>connected</event>\","
       "\"Event\":\"x\"}",
       kStart + 5,
       {strMonitoring,
        "<callback><event>x</event><username><![CDATA[dave]]></username><source>a&lt;/source&gt;&lt;event&gt;"
        "connected&lt;/event&gt;</source></callback>"}},
      {"{\"timestamp\":", kStart + 5, {}},
      {"", kStart + 5, {}},
  };
  for (const auto& c : acases) {
    m_texts.v.clear();
    m_posmonitor->State()->blMonitoringSent = false;
    s_i64Now = c.i64Now;
    EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback(c.strRecord.c_str()), OS_STS_SUCCESS);
    EXPECT_EQ(m_texts.Get(), c.vTexts) << c.strRecord;
  }
  EXPECT_TRUE(m_log.Has("eventp>>> We spotted an event older than our process, skipping it..."));
  EXPECT_TRUE(m_log.Has("event>>> event triggered, but no data"));
  EXPECT_TRUE(m_log.Has("event>>> Load event JSON failed..."));
}

TEST_F(ClientMonitor, EventRecordsWithoutAScannerOrFromAnotherOwnerAreDropped) {
  const std::string strRecord = "{\"timestamp\":\"" + std::to_string(kStart) + "\",\"Event\":\"3\"}";
  m_posmonitor->MonitorNewPnpListRegistercallback(strRecord.c_str());
  EXPECT_TRUE(m_log.Has("event>>> discarded (empty pnp.list file)"));
  Write("m100.pnp.list", PnpList("A1"));
  m_posmonitor->State()->blNotOwner = true;
  m_posmonitor->MonitorNewPnpListRegistercallback(strRecord.c_str());
  EXPECT_TRUE(m_log.Has("event>>> disabled (not owner)"));
  EXPECT_EQ(m_texts.Size(), 0u);
}

#ifdef QVM_HAVE_PEER_NETSCANNER

// Restores the scanner requests' knobs.
struct ScannerKnobs {
  explicit ScannerKnobs(int a_iPort) {
    g_iOsMonitorScannerPort = a_iPort;
    g_pfnOsMonitorTlsLevel = [] { return 0; };
  }
  ~ScannerKnobs() {
    g_pfnOsMonitorTlsLevel = COsCfg::TlsSecurityLevel;
    g_iOsMonitorScannerPort = 0;
  }
};

// A network scanner that serves one PC only and answers this PC's withdrawal
// with 403 silences the monitor until a scanner comes that accepts it; one
// serving anybody is not asked, one that does not answer is taken. (This PC's
// identity file is found once per process: the test runs alone.)
TEST_F(ClientMonitor, ANetworkScannerOfAnotherPcSilencesTheMonitorUntilOneAcceptsIt) {
  const std::string strPcid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  Cfg(OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, m_tmp / "legacy");
  testsupport::RunCommand("mkdir -p '" + (m_tmp / "legacy") + "'");
  ASSERT_EQ(std::string(COsUsb::GetPcidFilePath()), m_tmp / "legacy/zpscannerservice/filters/pcid.txt");
  testsupport::WriteFile(COsUsb::GetPcidFilePath(), strPcid);
  NetScanner net("owner 11111111-2222-3333-4444-555555555555\n");
  ScannerKnobs knobs(net.HttpPort());
  OsChild service({m_strHelper, "online", m_tmp / "shared"});
  ASSERT_EQ(service.ReadLine(), "online");
  WatchModel();
  const std::string strDelete = "http DELETE /api/scanner/event?PCID=" + strPcid;

  // Another PC's scanner: asked, refused, nothing told.
  Write("m100.pnp.list", NetPnpList({{"N1", "127.0.0.1"}}));
  // The flag is set just after the line is logged: wait for both.
  ASSERT_TRUE(testsupport::PollUntil(
      [&] { return m_log.Has("event>>> disabled (not owner)") && m_posmonitor->State()->blNotOwner; }));
  EXPECT_EQ(net.Count("http GET /api/config/settings"), 1u);
  EXPECT_EQ(net.Count(strDelete), 1u);
  // ... and its event records are dropped.
  const std::string strRecord = "{\"timestamp\":\"" + std::to_string(kStart) + "\",\"Event\":\"3\"}";
  m_posmonitor->MonitorNewPnpListRegistercallback(strRecord.c_str());

  // The scanner now belongs to this PC. The next one to come is told, the
  // one that goes while the monitor is silenced is not.
  net.Command("owner " + strPcid);
  Write("m100.pnp.list", NetPnpList({{"N2", "127.0.0.1"}}));
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_texts.Size() == 1; }));
  EXPECT_EQ(m_texts.Get()[0].find("<callback><event>connected</event>"), 0u);
  EXPECT_NE(m_texts.Get()[0].find("<![CDATA[N2]]>"), std::string::npos);
  EXPECT_EQ(net.Count(strDelete), 2u);
  EXPECT_FALSE(m_posmonitor->State()->blNotOwner);

  // Serving anybody: the withdrawal is not asked. Not answering: taken.
  net.Command("usermode MULTI");
  net.Command("settings {\"SystemStatus\":{\"UserMode\":\"MULTI\"}}");
  Write("m100.pnp.list", NetPnpList({{"N3", "127.0.0.1"}}));
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_texts.Size() == 3; }));
  Write("m100.pnp.list", NetPnpList({{"N4", "127.0.0.2"}}));
  ASSERT_TRUE(Told(5, 5)) << m_texts.Size() << " texts, " << Records().size() << " records";
  const std::vector<std::string> vTexts = m_texts.Get();
  const char* const aszExpected[][2] = {
      {"connected", "N2"}, {"disconnected", "N2"}, {"connected", "N3"}, {"disconnected", "N3"}, {"connected", "N4"}};
  for (size_t i = 0; i < vTexts.size(); i++) {
    EXPECT_EQ(vTexts[i].find("<callback><event>" + std::string(aszExpected[i][0]) + "</event>"), 0u) << vTexts[i];
    EXPECT_NE(vTexts[i].find("<![CDATA[" + std::string(aszExpected[i][1]) + "]]>"), std::string::npos) << vTexts[i];
  }
  EXPECT_EQ(net.Count("http GET /api/config/settings"), 3u);
  EXPECT_EQ(net.Count(strDelete), 2u);
  const std::vector<OsUsbCallback> vRecords = Records();
  ASSERT_EQ(vRecords.size(), 5u);
  for (size_t i = 0; i < vRecords.size(); i++)
    EXPECT_EQ(vRecords[i].eosusbconnection, i % 2 ? OS_USBCONNECTION_NOTCONNECTED : OS_USBCONNECTION_CONNECTED);
}

#endif

TEST_F(ClientMonitor, AnUninstallerWithoutTheServiceIsToldOnce) {
  g_pfnOsMonitorInstaller = Uninstaller;
  m_posmonitor->MonitorUserChanged("true", "1", "erin");
  m_posmonitor->MonitorNewPnpListRegistercallback(nullptr);
  m_posmonitor->MonitorNewPnpListRegistercallback(nullptr);
  EXPECT_EQ(m_texts.Get(), (std::vector<std::string>{"<callback><event>unregister</event><username><![CDATA[erin]]>"
                                                     "</username><reason>uninstall</reason><pid>4242</pid></callback>"}));
}

TEST_F(ClientMonitor, ADestroyedMonitorsCallbackDoesNothing) {
  m_posmonitor->State()->blStopping = true;
  EXPECT_EQ(m_posmonitor->MonitorNewPnpListRegistercallback("{}"), OS_STS_FAIL);
  m_posmonitor->State()->blStopping = false;
}

// The PnP slot file: entries of two scanners come and one goes.
std::string SlotEntry(const char* a_szSerial, const std::string& a_strEvents = "") {
  return std::string("<device><wire>usb</wire><model><![CDATA[m100]]></model><devicefilename><![CDATA[dev") +
         a_szSerial + "]]></devicefilename><usb><vid>0x1a2b</vid><pid>0x3c4d</pid><serialnumber><![CDATA[" +
         a_szSerial + "]]></serialnumber></usb><folder>m100</folder>" + a_strEvents + "</device>";
}

TEST_F(ClientMonitor, SlotFileChangesGiveSlotTextsAndTheRemovedScannerLosesItsMonitoring) {
  const OsUsbFind osusbfindFilter = MonitorRecord(OS_USBWIRE_USB, "");
  m_posmonitor->State()->posdevicelistFilter->LinkCreate(&osusbfindFilter);
  m_posmonitor->MonitorUserChanged("true", "1", "frank");
  OsMonitorState* p = m_posmonitor->State();
  p->posusbpnplist = COsUsbPnpList::Create(nullptr, "", nullptr);
  ASSERT_NE(p->posusbpnplist, nullptr);
  ASSERT_EQ(p->posusbpnplist->MonitorStart(COsMonitor::MonitorPnpListRegistercallbackLaunchpad, m_posmonitor.get()),
            OS_STS_SUCCESS);
  OsChild scannerA({m_strHelper, "pnp", m_tmp / "shared", SlotEntry("A")});
  ASSERT_EQ(scannerA.ReadLine().substr(0, 5), "added");
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_texts.Size() == 1; }));
  OsChild scannerB({m_strHelper, "pnp", m_tmp / "shared", SlotEntry("B")});
  ASSERT_EQ(scannerB.ReadLine().substr(0, 5), "added");
  // Another model's scanner is not this client's.
  OsChild other({m_strHelper, "pnp", m_tmp / "shared",
                 "<device><wire>usb</wire><model><![CDATA[zz]]></model><devicefilename><![CDATA[zz]]></devicefilename>"
                 "<usb><vid>0x0001</vid><pid>0x0002</pid></usb></device>"});
  ASSERT_EQ(other.ReadLine().substr(0, 5), "added");
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_texts.Size() == 2; }));
  EXPECT_EQ(m_texts.Get()[0], "<callback>\n\t<event>connected</event>\n\t<username><![CDATA[frank]]></username>\n\t"
                              "<device>\n\t\t<pnp>added</pnp>" + SlotEntry("A").substr(8, SlotEntry("A").size() - 17) +
                              "</device>\n</callback>");
  // The cache takes the scanner after its text is handed out: waited for.
  const std::vector<std::string> vstrBoth = {"A", "B"}, vstrA = {"A"};
  EXPECT_TRUE(testsupport::PollUntil([&] { return MonitorCacheSerials(m_posmonitor.get()) == vstrBoth; }))
      << testing::PrintToString(MonitorCacheSerials(m_posmonitor.get()));

  // B goes: its monitoring ends, A's stays.
  scannerB.CloseInput();
  EXPECT_EQ(scannerB.Wait(), 0);
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_texts.Size() == 3; }));
  EXPECT_EQ(m_texts.Get()[2].rfind("<callback>\n\t<event>disconnected</event>", 0), 0u);
  EXPECT_NE(m_texts.Get()[2].find("<![CDATA[B]]>"), std::string::npos);
  EXPECT_TRUE(testsupport::PollUntil([&] { return MonitorCacheSerials(m_posmonitor.get()) == vstrA; }))
      << testing::PrintToString(MonitorCacheSerials(m_posmonitor.get()));
  p->posusbpnplist->MonitorStop();
  scannerA.CloseInput();
  other.CloseInput();
  EXPECT_EQ(scannerA.Wait(), 0);
  EXPECT_EQ(other.Wait(), 0);
}

}  // namespace
