// os_cosdnsmonitor_test.cpp: the network scanner monitor against the
// browser stand-in (peers/dnssd/avahi-browse): resolved and removed services,
// duplicates, net.list, the restart of a browser that ends, and the lines
// that are ignored or cut. The interfaces are this machine's own, classified
// through a sysfs folder of the test's.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/stat.h>

#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosdnsmonitor.h"
#include "os_cosmem.h"
#include "os_cosnetclass.h"
#include "os_cosprogrampath.h"
#include "os_cossocketinfolist.h"
#include "os_costhread.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

const std::string kPeers = std::string(testsupport::SourceDir()) + "/peers/dnssd";
// The interface every machine has; the test's sysfs folder calls it Ethernet.
const char kInterface[] = "lo";

// Guards both vectors below. The hooks append to them while a test body is still polling, so the
// helpers take the lock for each access; the fixture clears them unlocked because no monitor
// exists yet at that point.
std::mutex s_mutex;
std::vector<OsUsbFind> s_vCalls;
std::vector<int> s_vWaits;

void Record(OsUsbFind* a_posusbfind, void*) {
  std::lock_guard<std::mutex> lock(s_mutex);
  // Stores a copy of the whole record, so later checks do not depend on how long the monitor keeps
  // the one it passed.
  s_vCalls.push_back(*a_posusbfind);
}
size_t Calls() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_vCalls.size();
}
OsUsbFind Call(size_t a_sizet) {
  std::lock_guard<std::mutex> lock(s_mutex);
  // Returns a copy made under the lock, since a reference could dangle when a later callback grows
  // the vector. An index past the end throws instead of reading foreign memory.
  return s_vCalls.at(a_sizet);
}
// The restart pause, counted instead of waited.
void RecordWait(COsThread*, int a_iMilliseconds) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_vWaits.push_back(a_iMilliseconds);
}
// A clock that stands still within a test. The fixture moves it on by 100 for each test, so two
// tests never see the same time.
int64_t s_i64Now = 1000000;
int64_t Now() { return s_i64Now; }

// Builds one browser line of ten fields parted by nine semicolons: event, interface, protocol,
// instance, type, domain, host, address, port, TXT. The line end is left to the caller, which lets
// tests try "\n", "\r\n" or none.
std::string Line(const char* a_szEvent, const char* a_szInterface, const char* a_szInstance,
                 const std::string& a_strTxt = "\"vid=1234\" \"pid=5678\" \"sn=12345\" \"mdl=M1\" \"mfg=X1\" "
                                               "\"displayname=Desk\" \"lockportin=8081\" \"eventportin=8082\"",
                 const char* a_szProtocol = "IPv4") {
  return std::string(a_szEvent) + ";" + a_szInterface + ";" + a_szProtocol + ";" + a_szInstance +
         ";_scanner._tcp;local;scanner1.local;192.168.1.20;8080;" + a_strTxt;
}

// Gives each test a temporary folder holding the browser's control files, the sysfs tree and the
// written lists, and points the process-wide hooks at it. Monitors are locals of the test bodies,
// so they are gone before the destructor puts the hooks back.
class DnsMonitor : public ::testing::Test {
 protected:
  DnsMonitor() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_env("QVM_DNSSD_DIR", nullptr) {
    m_strDnssd = m_tmp / "dnssd";
    mkdir(m_strDnssd.c_str(), 0755);
    setenv("QVM_DNSSD_DIR", m_strDnssd.c_str(), 1);
    const std::string strNet = m_tmp / "net";
    mkdir(strNet.c_str(), 0755);
    mkdir((strNet + "/" + kInterface).c_str(), 0755);
    // This type file is what makes the loopback interface count as Ethernet; the first test sees
    // the result as OS_USBWIRE_ETHER.
    testsupport::WriteFile(strNet + "/" + kInterface + "/type", "1\n");
    m_strNet = strNet;
    m_szNetOld = COsNetClass::s_szSysfsNet;
    // Only a pointer is kept here, so it must point into the member string; one into the local
    // strNet would dangle once the constructor returns.
    COsNetClass::s_szSysfsNet = m_strNet.c_str();
    m_strBrowser = kPeers + "/avahi-browse";
    COsProgramPath::Set(OS_PROGRAMPATH_AVAHIBROWSE, m_strBrowser.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
    m_pfnWaitOld = g_pfnOsDnsMonitorRestartWait;
    g_pfnOsDnsMonitorRestartWait = RecordWait;
    m_pfnNowOld = g_pfnOsDnsNicsNow;
    g_pfnOsDnsNicsNow = Now;
    s_i64Now += 100;
    s_vCalls.clear();
    s_vWaits.clear();
    // Armed only while a fixture lives, and disarmed again in the destructor; the tests on
    // net.list depend on it.
    COsDeviceList::SetUpdateFileArmed(true);
    m_strNetList = m_tmp / "zpscannerservice/lists/net.list";
  }
  // The body runs before the members are destroyed, so the sysfs pointer no longer refers to
  // m_strNet when that string is freed.
  ~DnsMonitor() override {
    COsDeviceList::SetUpdateFileArmed(false);
    g_pfnOsDnsNicsNow = m_pfnNowOld;
    g_pfnOsDnsMonitorRestartWait = m_pfnWaitOld;
    COsProgramPath::Set(OS_PROGRAMPATH_AVAHIBROWSE, nullptr);
    COsNetClass::s_szSysfsNet = m_szNetOld;
  }
  // Hands lines to the browser and waits until it has taken them.
  void Feed(const std::string& a_strLines) {
    testsupport::ReplaceFile(m_strDnssd + "/feed", a_strLines);
    // The vanished file says only that the browser has taken the lines, not that the monitor has
    // handled them, so callers still poll Calls(). A failed assertion here leaves this helper but
    // not the calling test.
    ASSERT_TRUE(testsupport::PollUntil([&] { return access((m_strDnssd + "/feed").c_str(), F_OK) != 0; }));
  }
  int Starts() {
    const std::string str = testsupport::ReadFile(m_strDnssd + "/trace");
    // Each start of the browser leaves one line in the trace, so the newlines count the starts; a
    // missing trace is expected to count as 0.
    return (int)std::count(str.begin(), str.end(), '\n');
  }
  int64_t NetListTime() {
    struct stat st;
    // The modification time in nanoseconds, so that two writes within one second can still be told
    // apart: 5 s and 20 ns give 5000000020. Without a file the answer is -1.
    return stat(m_strNetList.c_str(), &st) == 0 ? (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec : -1;
  }
  // The configured model the found scanner is completed from.
  void AddModel() {
    // Zeroed first, so every field not set below is empty. The ids equal those in the default TXT
    // of Line(), which is how the announced scanner finds this model.
    OsUsbFind osusbfind = {};
    osusbfind.eosusbwire = OS_USBWIRE_ETHER;
    osusbfind.lVid = 0x1234;
    osusbfind.lPid = 0x5678;
    strcpy(osusbfind.szGroup, "models");
    strcpy(osusbfind.szFolder, "m100");
    strcpy(osusbfind.szModelName, "M100");
    strcpy(osusbfind.szDeviceFriendlyName, "Model name");
    ASSERT_TRUE(m_models.LinkCreate(&osusbfind));
  }
  static size_t Found(COsDnsMonitor* a_pmonitor) {
    // The snapshot belongs to the caller, who must unlock it before deleting it. A null snapshot
    // counts as no scanners.
    COsDeviceList* posdevicelist = a_pmonitor->CacheGetSnapshot();
    size_t sizet = 0;
    if (posdevicelist) {
      for (OsUsbFind* p = posdevicelist->LinkGetFirstAndLock("test", __FILE__, __LINE__, true); p;
           p = posdevicelist->LinkGetNext(p))
        sizet++;
      posdevicelist->LinkUnlock();
      delete posdevicelist;
    }
    return sizet;
  }

  // Deleted after the members below (their lists free through it).
  std::unique_ptr<COsMem> m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  testsupport::ScopedEnv m_env;
  COsDeviceList m_models;
  std::string m_strDnssd, m_strNet, m_strBrowser, m_strNetList;
  const char* m_szNetOld;
  void (*m_pfnWaitOld)(COsThread*, int);
  int64_t (*m_pfnNowOld)();
};

TEST_F(DnsMonitor, AResolvedServiceIsFoundOnceAndARemovalTakesIt) {
  AddModel();
  COsDnsMonitor monitor(&m_models, nullptr);
  ASSERT_TRUE(monitor.MonitorStart("_scanner._tcp.local", Record, nullptr));
  ASSERT_TRUE(testsupport::PollUntil([&] { return Starts() == 1; }));
  const std::string strTrace = testsupport::ReadFile(m_strDnssd + "/trace");
  // Cutting at the first space drops the leading word and leaves the arguments. The name was given
  // with ".local", but the browser is asked for the bare type.
  EXPECT_EQ(strTrace.substr(strTrace.find(' ')), " -vpr _scanner._tcp\n");
  Feed(Line("=", kInterface, "Scanner1") + "\n");
  ASSERT_TRUE(testsupport::PollUntil([] { return Calls() == 1; }));
  const OsUsbFind r = Call(0);
  EXPECT_EQ(r.u32AdapterIndex, if_nametoindex(kInterface));
  EXPECT_EQ(r.eosusbwire, OS_USBWIRE_ETHER);
  EXPECT_STREQ(r.szMdnsName, "Scanner1._scanner._tcp.local");
  EXPECT_EQ(r.u32Ttl, 120000u);
  EXPECT_EQ(r.u32Pnp, (uint32_t)OS_USBMONITORACTION_ADDED);
  EXPECT_STREQ(r.szHostName, "scanner1.local");
  EXPECT_STREQ(r.szLockPortOut, "8080");
  EXPECT_STREQ(r.szIpv4, "192.168.1.20");
  EXPECT_STREQ(r.szAddress, "192.168.1.20");
  const unsigned char au8Address[4] = {192, 168, 1, 20};
  EXPECT_EQ(memcmp(r.au8Ipv4Address, au8Address, 4), 0);
  // The TXT ids are hexadecimal text without a prefix: "1234" becomes 0x1234, which is 4660.
  EXPECT_EQ(r.lVid, 0x1234u);
  EXPECT_EQ(r.lPid, 0x5678u);
  // The single "sn" entry fills all three serial number fields.
  EXPECT_STREQ(r.szSerialNumber, "12345");
  EXPECT_STREQ(r.szNetSerialNumber, "12345");
  EXPECT_STREQ(r.szUsbSerialNumber, "12345");
  EXPECT_STREQ(r.szMdl, "M1");
  EXPECT_STREQ(r.szMfg, "X1");
  // The announced name wins over the "Model name" of the configured model, while the folder, which
  // the line does not carry, comes from the model.
  EXPECT_STREQ(r.szDeviceFriendlyName, "Desk");
  EXPECT_STREQ(r.szLockPortIn, "8081");
  EXPECT_STREQ(r.szEventPortIn, "8082");
  EXPECT_STREQ(r.szService, "_scanner._tcp.local");
  EXPECT_STREQ(r.szFolder, "m100");  // from the model, the announced name kept
  // The callback can come before net.list is written, so the file has to be polled for as well.
  ASSERT_TRUE(testsupport::PollUntil(
      [&] { return testsupport::ReadFile(m_strNetList).find("Scanner1") != std::string::npos; }));
  const std::string strNetList = testsupport::ReadFile(m_strNetList);
  EXPECT_NE(strNetList.find("<mdnsname><![CDATA[Scanner1._scanner._tcp.local]]></mdnsname>"), std::string::npos)
      << strNetList;
  EXPECT_EQ(Found(&monitor), 1u);

  // The same line again changes nothing and does not rewrite net.list.
  const int64_t i64Written = NetListTime();
  std::string strLine = Line("=", kInterface, "Scanner1") + "\n";
  // Called directly, the parser has finished when it returns, so the checks below need no polling.
  // It takes a writable buffer, hence the fresh string.
  monitor.HandleLine(&strLine[0]);
  EXPECT_EQ(Calls(), 1u);
  EXPECT_EQ(Found(&monitor), 1u);
  EXPECT_EQ(NetListTime(), i64Written);

  // Through the browser: the duplicate, then the removal (the callbacks
  // come in line order, so the duplicate has been passed when the removal is seen).
  Feed(Line("=", kInterface, "Scanner1") + "\n" + Line("-", kInterface, "Scanner1") + "\n");
  ASSERT_TRUE(testsupport::PollUntil([] { return Calls() >= 2; }));
  EXPECT_EQ(Calls(), 2u);
  // Had the duplicate been reported, the second call would be another ADDED one and this would
  // fail, even if the poll stopped at two calls.
  EXPECT_EQ(Call(1).u32Pnp, (uint32_t)OS_USBMONITORACTION_REMOVED);
  EXPECT_EQ(Call(1).u32Ttl, 0u);
  EXPECT_STREQ(Call(1).szMdnsName, "Scanner1._scanner._tcp.local");
  EXPECT_EQ(Found(&monitor), 0u);
  EXPECT_TRUE(testsupport::PollUntil(
      [&] { return testsupport::ReadFile(m_strNetList).find("Scanner1") == std::string::npos; }));
  monitor.MonitorStop();
  // After a stop there is no list to copy, so the answer is null rather than an empty list.
  EXPECT_EQ(monitor.CacheGetSnapshot(), nullptr);
}

TEST_F(DnsMonitor, AnEndedBrowserIsStartedAgainAfterASecondAndTheListStays) {
  // Without a model list the records keep just what the line announced.
  COsDnsMonitor monitor(nullptr, nullptr);
  ASSERT_TRUE(monitor.MonitorStart("_scanner._tcp.local", Record, nullptr));
  Feed(Line("=", kInterface, "Scanner1") + "\n");
  ASSERT_TRUE(testsupport::PollUntil([] { return Calls() == 1; }));
  testsupport::WriteFile(m_strDnssd + "/exit", "");
  ASSERT_TRUE(testsupport::PollUntil([&] { return Starts() == 2; }));
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    // Exactly one pause of 1000 ms was asked for, so one end of the browser leads to one restart.
    // The lock is needed because the monitor is still running.
    EXPECT_EQ(s_vWaits, std::vector<int>({1000}));
  }
  EXPECT_EQ(Found(&monitor), 1u);
  // The restarted browser announces the known scanner again: a duplicate.
  Feed(Line("=", kInterface, "Scanner1") + "\n" + Line("=", kInterface, "Scanner2", "\"sn=2\"") + "\n");
  ASSERT_TRUE(testsupport::PollUntil([] { return Calls() >= 2; }));
  EXPECT_EQ(Calls(), 2u);
  EXPECT_STREQ(Call(1).szMdnsName, "Scanner2._scanner._tcp.local");
}

TEST_F(DnsMonitor, AMissingBrowserGivesUpAndTheStartStillAnswersTrue) {
  const std::string strMissing = m_tmp / "nobrowser";
  // Replaces the path set by the fixture. The string is declared before the monitor and so
  // outlives it.
  COsProgramPath::Set(OS_PROGRAMPATH_AVAHIBROWSE, strMissing.c_str());
  COsDnsMonitor monitor(nullptr, nullptr);
  EXPECT_TRUE(monitor.MonitorStart("_scanner._tcp.local", Record, nullptr));
  EXPECT_TRUE(testsupport::PollUntil([&] { return m_log.Text().find("Spawn failed...") != std::string::npos; }));
  monitor.MonitorStop();
  // No pause was requested, so a failed spawn is not retried, unlike a browser that started and
  // then ended. The vector is read unlocked because the monitor has been stopped.
  EXPECT_TRUE(s_vWaits.empty());
  EXPECT_EQ(NetListTime(), -1);
}

TEST_F(DnsMonitor, AStartWithoutAServiceNameAnswersFalse) {
  COsDnsMonitor monitor(nullptr, nullptr);
  // The cast gives all list elements one type; a bare nullptr would keep the compiler from
  // deducing it. A name made only of commas holds no service and is refused like an empty one.
  for (const char* sz : {(const char*)nullptr, "", ",,,"}) EXPECT_FALSE(monitor.MonitorStart(sz, Record, nullptr));
  EXPECT_EQ(Starts(), 0);
  EXPECT_EQ(monitor.NicsGet(), nullptr);
  EXPECT_TRUE(monitor.NicsScanSsid("UpdateList", "", nullptr));
  // A stop must be harmless without a successful start, and also when repeated.
  monitor.MonitorStop();
  monitor.MonitorStop();
}

// Lines handed straight to the parser (what "popendata" does with each).
TEST_F(DnsMonitor, LinesThatDoNotFitAreIgnored) {
  COsDnsMonitor monitor(nullptr, nullptr);
  ASSERT_TRUE(monitor.MonitorStart("_scanner._tcp.local", Record, nullptr));
  const std::string astrLines[] = {
      Line("=", "nosuch0", "A"),                          // no such interface
      Line("=", "enp3s0", "A"),                           // not present here
      Line("=", "../lo", "A"),                            // not a plain interface name
      Line("=", "-lo", "A"),
      Line("=", kInterface, "A", "\"sn=1\"", "IPX"),     // neither IPv4 nor IPv6
      "=;lo;IPv4;A;_scanner._tcp;local",                   // five semicolons
      "-;lo;IPv4;Scanner1;_scanner._tcp;local",
      "=;lo;IPv4;A;_scanner._tcp;local;h;1.2.3.4;",        // ends after the eighth
      "+;lo;IPv4;A;_scanner._tcp;local;h;1.2.3.4;80;x",    // neither "=" nor "-"
      "=",
  };
  for (const std::string& str : astrLines) {
    std::string strLine = str + "\n";
    monitor.HandleLine(&strLine[0]);
  }
  EXPECT_EQ(Calls(), 0u);
  EXPECT_EQ(Found(&monitor), 0u);
  // The NIC layer of this platform answers the interface list with no.
  EXPECT_EQ(monitor.NicsGet(), nullptr);
  EXPECT_TRUE(m_log.Has("NicsGet failed..."));
  EXPECT_FALSE(monitor.NicsSet("a", "b"));
  EXPECT_FALSE(monitor.NicsRevert("a", "b"));
}

TEST_F(DnsMonitor, AnIpv6ServiceWithoutPidAndAnEmptySerial) {
  COsDnsMonitor monitor(nullptr, nullptr);
  ASSERT_TRUE(monitor.MonitorStart("_scanner._tcp.local", Record, nullptr));
  std::string strLine = Line("=", kInterface, "Six", "\"vid=1\" \"sn=\"", "IPv6") + "\r\n";
  monitor.HandleLine(&strLine[0]);
  ASSERT_EQ(Calls(), 1u);
  EXPECT_EQ(Call(0).lPid, 0u);
  EXPECT_STREQ(Call(0).szSerialNumber, "");
  EXPECT_STREQ(Call(0).szUsbSerialNumber, "");
  // The protocol field picks the destination, not the look of the address: this dotted address
  // lands in szIpv6 because the line says IPv6, and the IPv4 text and bytes stay empty.
  EXPECT_STREQ(Call(0).szIpv6, "192.168.1.20");
  EXPECT_STREQ(Call(0).szIpv4, "");
  EXPECT_EQ(Call(0).au8Ipv4Address[0], 0);
}

TEST_F(DnsMonitor, ARemovalTakesItsOwnRecordNotAnEarlierOneOfTheSameIds) {
  COsDnsMonitor monitor(nullptr, nullptr);
  ASSERT_TRUE(monitor.MonitorStart("_scanner._tcp.local", Record, nullptr));
  // The same ids, one without a serial number: a match by ids takes the first.
  for (const std::string& str : {Line("=", kInterface, "First", "\"vid=1\" \"pid=2\""),
                                 Line("=", kInterface, "Second", "\"vid=1\" \"pid=2\" \"sn=9\""),
                                 Line("-", kInterface, "Second")}) {
    std::string strLine = str;
    // These lines have no line end at all, and the parser must still take their last field whole.
    monitor.HandleLine(&strLine[0]);
  }
  COsDeviceList* posdevicelist = monitor.CacheGetSnapshot();
  ASSERT_NE(posdevicelist, nullptr);
  OsUsbFind* p = posdevicelist->LinkGetFirstAndLock("test", __FILE__, __LINE__, true);
  ASSERT_NE(p, nullptr);
  // Both records have vid 1 and pid 2, so a removal by ids would take First and leave Second.
  // First being left shows that the removal went by name.
  EXPECT_STREQ(p->szMdnsName, "First._scanner._tcp.local");
  EXPECT_EQ(posdevicelist->LinkGetNext(p), nullptr);
  posdevicelist->LinkUnlock();
  delete posdevicelist;
}

TEST_F(DnsMonitor, LongLinesAndLongValuesAreCut) {
  COsDnsMonitor monitor(nullptr, nullptr);
  ASSERT_TRUE(monitor.MonitorStart("_scanner._tcp.local", Record, nullptr));
  const std::string strLong(300, 'n');
  // A line far longer than the reader's buffer, then ordinary ones.
  Feed(Line("=", kInterface, "Huge", "\"sn=7\" \"x=" + std::string(70000, 'x') + "\"") + "\n" +
       Line("=", kInterface, "Named", "\"sn=8\" \"displayname=" + strLong + "\" \"lockportin=" + strLong + "\"") +
       "\n" + Line("=", kInterface, std::string(300, 'i').c_str(), "\"sn=9\"") + "\n");
  ASSERT_TRUE(testsupport::PollUntil([] { return Calls() >= 3; }));
  EXPECT_EQ(Calls(), 3u);
  EXPECT_STREQ(Call(0).szSerialNumber, "7");
  // Each value keeps its beginning: 63 of the 300 characters here and 15 for the port below.
  EXPECT_EQ(std::string(Call(1).szDeviceFriendlyName), strLong.substr(0, 63));
  EXPECT_EQ(std::string(Call(1).szLockPortIn), strLong.substr(0, 15));
  // The instance alone has 300 characters, so the full service name cannot fit and ends at 255.
  EXPECT_EQ(strlen(Call(2).szMdnsName), 255u);
}

}  // namespace
