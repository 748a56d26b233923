// os_cosmonitor_filter_test.cpp: the monitor's filters: setting a model's
// filter through the scanner service's files (the removal, USB pairing,
// network pairing against the stand-in network scanner, the pairing status),
// the pairing addresses, and the filter list and folder table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_fs.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_filter.h"
#include "os_cosmonitor_state.h"
#include "os_cosresource.h"
#include "os_cossocket.h"
#include "os_netscanner.h"
#include "os_oslogcapture.h"
#include "os_memscope.h"
#include "os_otheruser.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

const char kEmptyList[] = "<devicelist></devicelist>";

// The PnP list the service writes once it serves a filter (more than 50 bytes).
const char kServedList[] =
    "<devicelist>\r\n\t<device><folder>NET1</folder><serialnumber>NS0001</serialnumber></device>\r\n</devicelist>";

std::string Device(const std::string& a_strWires, const std::string& a_strExtra = "") {
  return "<device><group>models</group><devicetype>adf</devicetype><model>NET1</model><folder>NET1</folder>" +
         a_strExtra + a_strWires + "</device>";
}

std::string Settings(const std::string& a_strSerial, const std::string& a_strUserMode = "SINGLE") {
  return "{\"SystemStatus\":{\"USB_HOST_CONNECTED\":\"1\",\"ETH0_IP_ADDRESS\":\"127.0.0.1\",\"Vid\":\"0x1A2B\","
         "\"Pid\":\"0x3C4D\",\"HostName\":\"h1\",\"UserMode\":\"" +
         a_strUserMode + "\"" + (a_strSerial.empty() ? "" : ",\"SerialNum\":\"" + a_strSerial + "\"") + "}}";
}

// Restores a test knob of the filter operations.
struct TlsLevel {
  explicit TlsLevel(int a_i) {
    s_i = a_i;
    g_pfnOsMonitorTlsLevel = [] { return s_i; };
  }
  ~TlsLevel() {
    g_pfnOsMonitorTlsLevel = COsCfg::TlsSecurityLevel;
    g_iOsMonitorScannerPort = 0;
  }
  static int s_i;
};
int TlsLevel::s_i = 0;

// The scanner service's side of the filter files, as the service program
// (outside this system) plays it: an empty filter empties the model's PnP
// list; any other filter fills it, the service's event channel writes the
// pairing status it was given and, over USB, the scanner's settings. Every
// filter text seen is kept in order. It follows the filter file through a
// folder watch (a removed filter file is seen come back). The tests write the
// filter by renaming a whole file over it: the watch compares contents, so a
// callback that read a file truncated by the test's write would lose the
// text for good when it is the text the watch saw last.
class ServiceStandIn {
 public:
  ServiceStandIn(const std::string& a_strFilters, const std::string& a_strLists) : m_strFilters(a_strFilters) {
    m_strPnpList = a_strLists + "/NET1.pnp.list";
    EXPECT_EQ(m_watch.MonitorStart("ServiceStandIn", a_strFilters.c_str(), "NET1.filter", Changed, this),
              OS_STS_SUCCESS);
  }
  ~ServiceStandIn() { m_watch.MonitorStop(); }
  ServiceStandIn(const ServiceStandIn&) = delete;
  ServiceStandIn& operator=(const ServiceStandIn&) = delete;

  void PairingStatus(const std::string& a_str) { Set(&m_strPiStatus, a_str); }
  void Inquiry(const std::string& a_str) { Set(&m_strInquiry, a_str); }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vstrSeen;
  }
  std::string PairingIdSeen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strPiSeen;
  }

 private:
  void Set(std::string* a_pstr, const std::string& a_str) {
    std::lock_guard<std::mutex> lock(m_mutex);
    *a_pstr = a_str;
  }
  // The watch's callback (the first on the starting thread, then on the
  // watch's own): the filter file read whole under its lock, as the service
  // reads it, and taken when its text changed.
  static EOSSTS Changed(void* a_pvFile) {
    void* pvUser = nullptr;
    ((COsFile*)a_pvFile)->MonitorGetInfo(nullptr, nullptr, 0, nullptr, nullptr, &pvUser);
    ServiceStandIn* pthis = (ServiceStandIn*)pvUser;
    const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, pthis->m_strFilters.c_str(), 0, 0);
    COsFile file;
    std::string str;
    if (iDir >= 0 &&
        file.OpenAt(iDir, "NET1.filter", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READWRITE) ==
            OS_STS_SUCCESS &&
        file.Lock(0, 1, 1000, "filter", false, false) == OS_STS_SUCCESS) {
      char ach[4096];
      size_t sizet = 0;
      while (file.Read(ach, sizeof(ach), &sizet) == OS_STS_SUCCESS && sizet) str.append(ach, sizet);
      file.Unlock(0, 1);
    }
    file.Close();
    if (iDir >= 0) close(iDir);
    if (!str.empty() && pthis->m_strLast != str) {
      pthis->m_strLast = str;
      pthis->Take(pthis->m_strLast);
    }
    return OS_STS_SUCCESS;
  }
  void Take(const std::string& a_strText) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vstrSeen.push_back(a_strText);
    if (a_strText == kEmptyList) {
      testsupport::ReplaceFile(m_strPnpList, kEmptyList);
      return;
    }
    // Over USB the service's event channel fetches the scanner's settings;
    // registering a network scanner while a pairing runs gives its answer.
    const bool blPairing = access((m_strFilters + "/NET1.pifilterset").c_str(), F_OK) == 0;
    if (a_strText.find("<usb>") != std::string::npos && !m_strInquiry.empty())
      testsupport::ReplaceFile(m_strFilters + "/NET1.inquiry", m_strInquiry);
    if (blPairing && a_strText.find("._scanner._tcp.local") != std::string::npos) {
      m_strPiSeen = testsupport::ReadFile(m_strFilters + "/NET1.pi");
      if (!m_strPiStatus.empty()) testsupport::ReplaceFile(m_strFilters + "/NET1.pistatus", m_strPiStatus);
    }
    testsupport::ReplaceFile(m_strPnpList, kServedList);
  }

  std::string m_strFilters, m_strPnpList;
  std::mutex m_mutex;
  std::string m_strPiStatus, m_strInquiry, m_strPiSeen;
  std::vector<std::string> m_vstrSeen;
  std::string m_strLast = "\x01";  // the watch's thread only
  COsFile m_watch;
};

// The store, the service's folders and the installed model NET1 (its device
// configuration carried by copies of a plain program: the running module
// and the model's device library), and a filter-registration monitor.
struct Fixture {
  MemScope mem;
  BareCfg cfg;
  testsupport::TempDir tmp;
  std::string strRoot = tmp / "shared";
  std::string strFilters = strRoot + "/zpscannerservice/filters";
  std::string strLists = strRoot + "/zpscannerservice/lists";
  std::string strFilter = strFilters + "/NET1.filter";
  std::string strModule = tmp / "module";
  std::string strSystem = tmp / "system";
  std::string strConfig;
  explicit Fixture(const std::string& a_strDevices = Device("<usb><vid>0x1a2b</vid><pid>0x3c4d</pid></usb>") +
                                                     Device("<ether><vid>0x1a2b</vid><pid>0x3c4d</pid></ether>")) {
    testsupport::RunArgv({"mkdir", "-p", strFilters, strLists, strSystem + "/NET1/lib"});
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, strRoot.c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "NET1");
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, strSystem.c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTFILTERSET, "1000");
    testsupport::WriteFile(strModule, testsupport::ReadFile("/bin/true"));
    strConfig = "<devdevicelist><zpscannerservice>true</zpscannerservice><devicelist>" + a_strDevices +
                "</devicelist></devdevicelist>";
    std::string strText = strConfig;
    COsResource r;
    EXPECT_EQ(r.Update(strModule.c_str(), "DEVICECONFIG", OS_RESOURCETYPE_TEXT, strText.size(), &strText[0], 0,
                       nullptr, false, false),
              OS_STS_SUCCESS);
    testsupport::WriteFile(strSystem + "/NET1/lib/device.so", testsupport::ReadFile(strModule));
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH, strModule.c_str());
  }
  // The application's monitor: its filter is the model's device list.
  COsMonitor* NewMonitor() {
    return new COsMonitor(OS_USBMONITORMODE_FILTER, strConfig.c_str(), nullptr, nullptr, nullptr, false, nullptr, 0,
                          false, false);
  }
  // No pairing file of the model is left behind.
  void ExpectNoPairingFiles() {
    for (const char* sz : {".pi", ".pistatus", ".pifilterset"})
      EXPECT_NE(access((strFilters + "/NET1" + sz).c_str(), F_OK), 0) << sz;
  }
};

size_t Count(const std::vector<std::string>& a_v, const std::string& a_str) {
  size_t n = 0;
  for (const std::string& s : a_v) n += s == a_str;
  return n;
}

}  // namespace

TEST(OsMonitorFilterSet, AnEmptyFilterAndPairingIdRemoveTheModelsFilesOnly) {
  Fixture f;
  for (const char* sz : {"NET1.filter", "NET1.pi", "NET1.inquiry", "NET1.buttons", "NET10.filter", "OTHER.filter"})
    testsupport::WriteFile(f.strFilters + "/" + sz, "x");
  testsupport::WriteFile(f.strLists + "/NET1.pnp.list", kServedList);
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  char* szOut = (char*)1;
  EXPECT_EQ(pmonitor->FilterSet("", "", nullptr, &szOut, nullptr, nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(szOut, nullptr);
  for (const char* sz : {"NET1.filter", "NET1.pi", "NET1.inquiry", "NET1.buttons"})
    EXPECT_NE(access((f.strFilters + "/" + sz).c_str(), F_OK), 0) << sz;
  for (const char* sz : {"NET10.filter", "OTHER.filter"})
    EXPECT_EQ(access((f.strFilters + "/" + sz).c_str(), F_OK), 0) << sz;
  EXPECT_EQ(testsupport::ReadFile(f.strLists + "/NET1.pnp.list"), kServedList);
  // Null texts are empty ones.
  testsupport::ReplaceFile(f.strFilter, "x");
  EXPECT_EQ(pmonitor->FilterSet(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
  EXPECT_NE(access(f.strFilter.c_str(), F_OK), 0);
  f.ExpectNoPairingFiles();
}

TEST(OsMonitorFilterSet, WithQvmMonitorFolderSetNothingIsWrittenRelativeToTheCurrentFolder) {
  testsupport::ScopedEnv env("QVM_MONITORFOLDER", "anything");
  Fixture f;
  testsupport::ScopedCwd cwd;
  testsupport::TempDir tmpCwd;
  ASSERT_EQ(chdir(tmpCwd.path().c_str()), 0);
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  char* szOut = nullptr;
  EXPECT_NE(pmonitor->FilterSet("", "", nullptr, &szOut, nullptr, nullptr), OS_STS_SUCCESS);
  EXPECT_NE(pmonitor->FilterSet("usb", "", "true", &szOut, nullptr, nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(szOut, nullptr);
  testsupport::WriteFile(tmpCwd / "NET1.filter", "<devicelist>here</devicelist>");
  EXPECT_STREQ(pmonitor->FilterGet(), "");
  char szStatus[256] = "";
  pmonitor->FilterLoad(false, szStatus, sizeof(szStatus));
  std::string strListing;
  testsupport::RunArgv({"ls", "-A", tmpCwd.path()}, &strListing);
  EXPECT_EQ(strListing, "NET1.filter\n");
  EXPECT_EQ(testsupport::ReadFile(tmpCwd / "NET1.filter"), "<devicelist>here</devicelist>");
}

TEST(OsMonitorFilterSet, QuickUsbPairingWritesTheUsbFilterAtOnce) {
  Fixture f(Device("<usb><vid>0x1a2b</vid><pid>0x3c4d</pid></usb>", "<validate>v</validate><compname>c</compname> \n") +
            Device("<ether><vid>0x1a2b</vid></ether>") +
            "<device><devicetype>flatbed</devicetype><usb><vid>1</vid></usb></device>");
  ServiceStandIn service(f.strFilters, f.strLists);
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  char* szOut = nullptr;
  ASSERT_EQ(pmonitor->FilterSet("usb", "", "true", &szOut, nullptr, nullptr), OS_STS_SUCCESS);
  ASSERT_NE(szOut, nullptr);
  const std::string strFilter = testsupport::ReadFile(f.strFilter);
  EXPECT_EQ(strFilter, szOut);
  OSMEMFREE(szOut);
  EXPECT_EQ(strFilter, "<devicelist>" + Device("<usb><vid>0x1a2b</vid><pid>0x3c4d</pid></usb>", "\n") +
                           "</devicelist>");
  // No bounce: the service never saw an empty filter.
  EXPECT_EQ(Count(service.Seen(), kEmptyList), 0u);
  f.ExpectNoPairingFiles();
}

TEST(OsMonitorFilterSet, TheDisplayImageIsCopiedOnlyWhenItIsASmallImageFile) {
  Fixture f;
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  const std::string strUser = COsCfg::InfoGetString(OS_CFGINFO_OS_USERNAME, 0, true);
  ASSERT_FALSE(strUser.empty());
  const std::string strTarget = f.strFilters + "/" + strUser + ".displayimage";
  const std::string strPng = std::string("\x89PNG\r\n\x1a\n", 8) + "body";
  struct Case {
    const char* szName;
    std::string strBytes;
    bool blCopied;
  } const acase[] = {
      {"ok.png", strPng, true},
      {"text.png", "not an image", false},
      {"big.png", strPng + std::string(1048577, 'x'), false},
      {"picture.txt", strPng, false},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    unlink(strTarget.c_str());
    const std::string strImage = f.tmp / c.szName;
    testsupport::WriteFile(strImage, c.strBytes);
    char* szOut = nullptr;
    EXPECT_EQ(pmonitor->FilterSet("usb", "", "true", &szOut, strImage.c_str(), "hello"), OS_STS_SUCCESS);
    OSMEMFREE(szOut);
    EXPECT_EQ(access(strTarget.c_str(), F_OK) == 0, c.blCopied);
    if (c.blCopied) {
      EXPECT_EQ(testsupport::ReadFile(strTarget), c.strBytes);
    }
    EXPECT_EQ(testsupport::ReadFile(f.strFilters + "/" + strUser + ".displaystring"), "hello");
  }
  // A folder is no image file either.
  unlink(strTarget.c_str());
  const std::string strFolder = f.tmp / "folder.png";
  mkdir(strFolder.c_str(), 0700);
  char* szOut = nullptr;
  EXPECT_EQ(pmonitor->FilterSet("usb", "", "true", &szOut, strFolder.c_str(), "hello"), OS_STS_SUCCESS);
  OSMEMFREE(szOut);
  EXPECT_NE(access(strTarget.c_str(), F_OK), 0);
}

// In the filters folder, open to all (sticky), another user (uid 65534)
// puts links at the names a pairing writes, each to a root-only file: the
// pairing writes its own files in their place and nothing through a link.
TEST(OsMonitorFilterSet, LinksAnotherUserPutsAtThePairingsNamesAreReplacedNotFollowed) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant the links as uid 65534 (setpriv)";
  Fixture f;
  ASSERT_EQ(chmod(f.tmp.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(f.strFilters.c_str(), 01777), 0);
  const std::string strUser = COsCfg::InfoGetString(OS_CFGINFO_OS_USERNAME, 0, true);
  const std::string strImage = f.tmp / "ok.png";
  testsupport::WriteFile(strImage, std::string("\x89PNG\r\n\x1a\n", 8) + "body");
  const std::vector<std::string> vstrNames = {"NET1.filter", "NET1.pi", "NET1.pifilterset",
                                              strUser + ".displaystring"};
  for (const std::string& strName : vstrNames) {
    const std::string strPrecious = f.tmp / ("precious-" + strName);
    testsupport::WriteFile(strPrecious, "root's own");
    ASSERT_EQ(chmod(strPrecious.c_str(), 0600), 0);
    ASSERT_EQ(AsOtherUser({"ln", "-s", strPrecious, f.strFilters + "/" + strName}), 0) << strName;
  }
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  char* szOut = nullptr;
  EXPECT_EQ(pmonitor->FilterSet("usb", "", "true", &szOut, strImage.c_str(), "hello"), OS_STS_SUCCESS);
  OSMEMFREE(szOut);
  for (const std::string& strName : vstrNames)
    EXPECT_EQ(testsupport::ReadFile(f.tmp / ("precious-" + strName)), "root's own") << strName;
  struct stat st;
  ASSERT_EQ(lstat(f.strFilter.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(testsupport::ReadFile(f.strFilter).find("<usb>"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFile(f.strFilters + "/" + strUser + ".displaystring"), "hello");
  f.ExpectNoPairingFiles();
}

// A filters folder another user (uid 65534) made first is his: he could
// rename what is put in it. A pairing writes none of its files there and
// fails.
TEST(OsMonitorFilterSet, NothingIsWrittenIntoAFiltersFolderOfAnotherUser) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to give the folder to uid 65534";
  Fixture f;
  ASSERT_EQ(chown(f.strFilters.c_str(), kOtherUid, kOtherUid), 0);
  ASSERT_EQ(chmod(f.strFilters.c_str(), 0777), 0);
  const std::string strImage = f.tmp / "ok.png";
  testsupport::WriteFile(strImage, std::string("\x89PNG\r\n\x1a\n", 8) + "body");
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  char* szOut = nullptr;
  EXPECT_NE(pmonitor->FilterSet("usb", "", "true", &szOut, strImage.c_str(), "hello"), OS_STS_SUCCESS);
  OSMEMFREE(szOut);
  std::string strListing;
  testsupport::RunArgv({"ls", "-A", f.strFilters}, &strListing);
  EXPECT_EQ(strListing, "");
}

// The URLs a network pairing asks at each TLS level (the address need not
// answer: only what was asked is looked at). The address is one reserved for
// documentation, which no scanner on any network holds.
TEST(OsMonitorFilterSet, ThePairingCodeIsAskedForItsSettingsByTheTlsLevel) {
  Fixture f;
  // The log is in place before the service's thread runs (it logs too).
  OsLogCapture log(1);
  ServiceStandIn service(f.strFilters, f.strLists);
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  const std::string strHttps = "HttpRequest(GET,https://192.0.2.10/api/config/settings,";
  const std::string strHttp = "HttpRequest(GET,http://192.0.2.10/api/config/settings,";
  struct Case {
    int iTls;
    bool blHttps, blHttp;
  } const acase[] = {{1, true, true}, {2, true, false}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.iTls);
    TlsLevel tls(c.iTls);
    testsupport::ReplaceFile(f.strFilter, "<devicelist>old</devicelist>");
    const size_t sizetLog = log.Text().size();
    char* szOut = nullptr;
    EXPECT_NE(pmonitor->FilterSet(nullptr, "c000020a", nullptr, &szOut, nullptr, nullptr), OS_STS_SUCCESS);
    EXPECT_EQ(szOut, nullptr);
    const std::string strLog = log.Text().substr(sizetLog);
    const size_t atHttps = strLog.find(strHttps), atHttp = strLog.find(strHttp);
    EXPECT_EQ(atHttps != std::string::npos, c.blHttps) << strLog;
    EXPECT_EQ(atHttp != std::string::npos, c.blHttp) << strLog;
    if (c.blHttps && c.blHttp) {
      EXPECT_LT(atHttps, atHttp);
    }
    // No scanner answered: the model keeps its filter.
    EXPECT_EQ(testsupport::ReadFile(f.strFilter), "<devicelist>old</devicelist>");
    f.ExpectNoPairingFiles();
  }
}

#ifdef QVM_HAVE_PEER_NETSCANNER

TEST(OsMonitorFilterSet, TheServicesPairingStatusDecidesTheAnswer) {
  NetScanner net("settings " + Settings("NS0001") + "\n");
  Fixture f;
  ServiceStandIn service(f.strFilters, f.strLists);
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  TlsLevel tls(0);
  g_iOsMonitorScannerPort = net.HttpPort();
  struct Case {
    const char* szStatus;
    EOSSTS eossts;
  } const acase[] = {
      {"busy", OS_STS_BUSY}, {"notowner", (EOSSTS)16}, {"success", OS_STS_SUCCESS}, {"busy\n", OS_STS_SUCCESS}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szStatus);
    service.PairingStatus(c.szStatus);
    testsupport::ReplaceFile(f.strFilter, "<devicelist>old</devicelist>");
    ASSERT_TRUE(testsupport::PollUntil([&] {
      const std::vector<std::string> v = service.Seen();
      return !v.empty() && v.back() == "<devicelist>old</devicelist>";
    }));
    const size_t sizetBefore = service.Seen().size();
    char* szOut = nullptr;
    EXPECT_EQ(pmonitor->FilterSet(nullptr, "127.0.0.1", nullptr, &szOut, nullptr, nullptr), c.eossts);
    // The service got the pairing id with the scanner's device list.
    EXPECT_EQ(service.PairingIdSeen(), "127.0.0.1");
    const std::vector<std::string> vstrSeen = service.Seen();
    ASSERT_GE(vstrSeen.size(), sizetBefore + 2);
    EXPECT_EQ(vstrSeen[sizetBefore], kEmptyList);
    EXPECT_NE(vstrSeen[sizetBefore + 1].find("h1._scanner._tcp.local"), std::string::npos) << vstrSeen[sizetBefore + 1];
    if (c.eossts == OS_STS_SUCCESS) {
      ASSERT_NE(szOut, nullptr);
      EXPECT_STREQ(szOut, kServedList);
      EXPECT_EQ(testsupport::ReadFile(f.strFilter), vstrSeen[sizetBefore + 1]);
    } else {
      // A refused pairing brings the previous filter back.
      EXPECT_EQ(szOut, nullptr);
      EXPECT_EQ(testsupport::ReadFile(f.strFilter), "<devicelist>old</devicelist>");
    }
    OSMEMFREE(szOut);
    f.ExpectNoPairingFiles();
  }
  EXPECT_EQ(net.Count("http GET /api/scanner/status"), 0u);
}

TEST(OsMonitorFilterSet, ASettingsReplyThatIsNoJsonFailsAndKeepsTheOldFilter) {
  NetScanner net("settings this is not json\n");
  Fixture f;
  ServiceStandIn service(f.strFilters, f.strLists);
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  TlsLevel tls(0);
  g_iOsMonitorScannerPort = net.HttpPort();
  for (bool blOld : {false, true}) {
    SCOPED_TRACE(blOld);
    // The service serves something: the first bounce must be taken.
    testsupport::ReplaceFile(f.strLists + "/NET1.pnp.list", kServedList);
    if (blOld) {
      testsupport::ReplaceFile(f.strFilter, "<devicelist>old</devicelist>");
      ASSERT_TRUE(testsupport::PollUntil([&] {
        const std::vector<std::string> v = service.Seen();
        return !v.empty() && v.back() == "<devicelist>old</devicelist>";
      }));
    }
    const size_t sizetEmpty = Count(service.Seen(), kEmptyList);
    char* szOut = nullptr;
    EXPECT_NE(pmonitor->FilterSet(nullptr, "127.0.0.1", nullptr, &szOut, nullptr, nullptr), OS_STS_SUCCESS);
    EXPECT_EQ(szOut, nullptr);
    // The first bounce was taken, then the old state came back.
    EXPECT_EQ(Count(service.Seen(), kEmptyList), sizetEmpty + 1);
    if (blOld) {
      EXPECT_EQ(testsupport::ReadFile(f.strFilter), "<devicelist>old</devicelist>");
    } else {
      EXPECT_NE(access(f.strFilter.c_str(), F_OK), 0);
    }
    f.ExpectNoPairingFiles();
  }
}

TEST(OsMonitorFilterSet, AtTlsLevel2TheStatusIsAskedOverHttpsToo) {
  testsupport::TempDir tmpCert;
  const std::string strCert = tmpCert / "cert.pem", strKey = tmpCert / "key.pem";
  ASSERT_EQ(testsupport::RunArgv({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days",
                                  "1", "-keyout", strKey, "-out", strCert}),
            0);
  NetScanner net("tls " + strCert + " " + strKey + "\nsettings " + Settings("", "MULTI") +
                 "\nstatus {\"Status\":{\"Vid\":\"0x1A2B\",\"Pid\":\"0x3C4D\",\"HostName\":\"h1\","
                 "\"SerialNum\":\"NS0001\"}}\n");
  testsupport::ScopedEnv env("QVM_HTTPSCAFILE", strCert.c_str());
  Fixture f;
  OsLogCapture log(1);
  ServiceStandIn service(f.strFilters, f.strLists);
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  TlsLevel tls(2);
  g_iOsMonitorScannerPort = net.HttpPort();
  char* szOut = nullptr;
  EXPECT_EQ(pmonitor->FilterSet(nullptr, "127.0.0.1", nullptr, &szOut, nullptr, nullptr), OS_STS_SUCCESS);
  OSMEMFREE(szOut);
  EXPECT_EQ(net.Count("http GET /api/config/settings"), 1u);
  EXPECT_EQ(net.Count("http GET /api/scanner/status"), 1u);
  const std::string strPort = std::to_string(net.HttpPort());
  EXPECT_TRUE(log.Has("HttpRequest(GET,https://127.0.0.1:" + strPort + "/api/scanner/status,"));
  EXPECT_TRUE(log.HasNot("http://127.0.0.1"));
  EXPECT_NE(testsupport::ReadFile(f.strFilter).find("NS0001"), std::string::npos);
}

#endif

TEST(OsMonitorFilterSet, UsbPairingOfANetworkScannerReadsTheSettingsTheServiceFetched) {
  Fixture f(Device("<usb><vid>0x1a2b</vid><pid>0x3c4d</pid></usb><ether><vid>0x1a2b</vid></ether>"));
  ServiceStandIn service(f.strFilters, f.strLists);
  service.Inquiry(Settings("NS0001"));
  service.PairingStatus("notowner");
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  testsupport::ReplaceFile(f.strFilter, "<devicelist>old</devicelist>");
  ASSERT_TRUE(testsupport::PollUntil([&] { return service.Seen().size() == 1; }));
  char* szOut = nullptr;
  EXPECT_EQ(pmonitor->FilterSet("usb", "", nullptr, &szOut, nullptr, nullptr), (EOSSTS)16);
  EXPECT_EQ(szOut, nullptr);
  ASSERT_TRUE(testsupport::PollUntil([&] { return service.Seen().size() == 5; }));
  const std::vector<std::string> vstrSeen = service.Seen();
  // The old filter, the empty bounce, the USB filter, the scanner's list, the old filter again.
  ASSERT_EQ(vstrSeen.size(), 5u);
  EXPECT_EQ(vstrSeen[1], kEmptyList);
  EXPECT_NE(vstrSeen[2].find("<usb>"), std::string::npos);
  EXPECT_NE(vstrSeen[3].find("h1._scanner._tcp.local"), std::string::npos) << vstrSeen[3];
  EXPECT_EQ(testsupport::ReadFile(f.strFilter), "<devicelist>old</devicelist>");
  EXPECT_EQ(service.PairingIdSeen(), "");
  f.ExpectNoPairingFiles();
}

TEST(OsMonitorPairing, TokensBecomeAddressesOnlyAsIpv4AddressesOrHostNames) {
  struct Case {
    const char* szId;
    std::vector<std::string> vstr;
  } const acase[] = {
      {"c0a8010a", {"192.168.1.10"}},
      {"C0A8O1OA", {"192.168.1.10"}},
      {"c0a8o1oa deadbeef0", {"192.168.1.10", "222.173.190.239"}},
      {"scanner1.local", {"scanner1.local"}},
      {"printroom", {"printroom"}},
      {"10.0.0.5 short", {"10.0.0.5", "short"}},
      {"a b c d e f g h i", {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"a  b", {"a"}},
      {"10.0.0.5:8080 x/y a@b.c h?q -bad 1.2.3 1.2.3.400 ok", {"ok"}},
      {"h#f ok2", {"ok2"}},
      {"host.example/../x", {}},
      {"", {}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szId);
    char asz[kOsMonitorPairingAddresses][kOsMonitorPairingAddress];
    const int n = OsMonitorPairingAddresses(c.szId, asz);
    ASSERT_EQ(n, (int)c.vstr.size());
    for (int i = 0; i < n; i++) EXPECT_EQ(asz[i], c.vstr[i]);
  }
  const std::string strLong(200, 'a');
  char asz[kOsMonitorPairingAddresses][kOsMonitorPairingAddress];
  EXPECT_EQ(OsMonitorPairingAddresses(strLong.c_str(), asz), 0);
}

// A scanner URL is asked whole or not at all: one that does not fit is
// refused, not cut to a URL of another path.
TEST(OsMonitorScannerUrl, AUrlThatDoesNotFitIsRefusedNotCut) {
  OsLogCapture log(1);
  const std::string strHost(255, 'h');
  char szUrl[kOsMonitorUrl];
  ASSERT_TRUE(OsMonitorScannerUrl(szUrl, true, strHost.c_str(), "api/config/settings"));
  EXPECT_EQ(std::string(szUrl), "https://" + strHost + "/api/config/settings");
  const std::string strPath = "api/scanner/event?PCID=" + std::string(kOsMonitorUrl, 'p');
  EXPECT_FALSE(OsMonitorScannerUrl(szUrl, false, strHost.c_str(), strPath.c_str()));
  char* szReply = nullptr;
  COsSocket ossocket;
  EXPECT_FALSE(OsMonitorScannerGet(&ossocket, strHost.c_str(), strPath.c_str(), true, true, 1000, nullptr, &szReply,
                                   szUrl));
  EXPECT_EQ(szReply, nullptr);
  EXPECT_TRUE(log.HasNot("HttpRequest(GET"));
}

TEST(OsMonitorFilterAdd, RecordsGoToTheListAndFoldersToTheTable) {
  Fixture f;
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  OsMonitorState* p = pmonitor->State();
  const std::string strList = "<devicelist>" +
                              std::string("<device><group>models</group><devicetype>adf</devicetype><folder>f1</folder>"
                                          "<usb><vid>0x1</vid><pid>0x2</pid></usb></device>") +
                              "<device><group>models</group><devicetype>adf</devicetype><folder>f2</folder>"
                              "<usb><vid>0x1</vid><pid>0x3</pid></usb></device></devicelist>";
  // The registration's own filter came first.
  EXPECT_STREQ(p->aszFolders[0], "NET1");
  pmonitor->FilterRemove(nullptr);
  ASSERT_TRUE(pmonitor->FilterAdd(strList.c_str()));
  EXPECT_STREQ(p->aszFolders[1], "f1");
  EXPECT_STREQ(p->aszFolders[2], "f2");
  EXPECT_STREQ(p->aszFolders[3], "");
  EXPECT_STREQ(p->szFilterText, strList.c_str());
  ASSERT_TRUE(pmonitor->FilterAdd(strList.c_str()));
  EXPECT_STREQ(p->aszFolders[3], "");
  int n = 0;
  for (OsUsbFind* r = p->posdevicelistFilter->LinkGetFirstAndLock("test", __FILE__, __LINE__, true); r;
       r = p->posdevicelistFilter->LinkGetNext(r))
    n++;
  p->posdevicelistFilter->LinkUnlock();
  EXPECT_EQ(n, 4);
  EXPECT_FALSE(pmonitor->FilterAdd("<devicelist><device>"));
  // A full table takes no new folder.
  for (int i = 0; i < kOsMonitorFolders; i++) snprintf(p->aszFolders[i], kOsMonitorFolderName, "m%d", i);
  ASSERT_TRUE(pmonitor->FilterAdd(strList.c_str()));
  for (int i = 0; i < kOsMonitorFolders; i++) EXPECT_STRNE(p->aszFolders[i], "f1");
  pmonitor->FilterRemove(strList.c_str());
  pmonitor->FilterRemove(nullptr);
  EXPECT_TRUE(p->posdevicelistFilter->LinkIsEmpty());
}

TEST(OsMonitorFilterGet, TheModelsFilterFileOrAnEmptyText) {
  Fixture f;
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  EXPECT_STREQ(pmonitor->FilterGet(), "");
  testsupport::ReplaceFile(f.strFilter, "<devicelist>mine</devicelist>");
  EXPECT_STREQ(pmonitor->FilterGet(), "<devicelist>mine</devicelist>");
  // Too large for the buffer: empty, never a cut text.
  testsupport::ReplaceFile(f.strFilter, std::string(kOsMonitorFilterBuffer + 10, 'x'));
  EXPECT_STREQ(pmonitor->FilterGet(), "");
}

// A filter at the model's name that another user made (the filters folder
// is sticky, every user pairs there) or a link he put there is not answered.
TEST(OsMonitorFilterGet, AnotherUsersFilterOrALinkIsNotAnswered) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (uid 65534)";
  Fixture f;
  ASSERT_EQ(chmod(f.strFilters.c_str(), 01777), 0);
  std::unique_ptr<COsMonitor> pmonitor(f.NewMonitor());
  testsupport::WriteFile(f.tmp / "elsewhere", "<devicelist>root only</devicelist>");
  ASSERT_EQ(symlink((f.tmp / "elsewhere").c_str(), f.strFilter.c_str()), 0);
  ASSERT_EQ(lchown(f.strFilter.c_str(), 65534, 65534), 0);
  EXPECT_STREQ(pmonitor->FilterGet(), "");
  ASSERT_EQ(unlink(f.strFilter.c_str()), 0);
  testsupport::WriteFile(f.strFilter, "<devicelist>his</devicelist>");
  ASSERT_EQ(chown(f.strFilter.c_str(), 65534, 65534), 0);
  EXPECT_STREQ(pmonitor->FilterGet(), "");
  ASSERT_EQ(chown(f.strFilter.c_str(), 0, 0), 0);
  EXPECT_STREQ(pmonitor->FilterGet(), "<devicelist>his</devicelist>");
}

#ifdef QVM_HAVE_PEER_DEVICEEVENT

// The service's start: every model's filter file is loaded, stale ones go,
// and the status says whether the service has anything to do.
TEST(OsMonitorFilterLoad, FiltersOfModelsThatUseTheServiceAreLoadedAndStaleOnesRemoved) {
  Fixture f;
  testsupport::ScopedEnv env("QVM_FORCEPROBE", nullptr);
  // NET1's device library loads and names the service; GONE's does not load;
  // OLD's does not use the service.
  const std::string strLib = f.strSystem + "/NET1/lib/device.so";
  testsupport::WriteFile(strLib, testsupport::ReadFile(testsupport::PeerDeviceevent()));
  std::string strText = f.strConfig;
  COsResource r;
  ASSERT_EQ(r.Update(strLib.c_str(), "DEVICECONFIG", OS_RESOURCETYPE_TEXT, strText.size(), &strText[0], 0, nullptr,
                     false, false),
            OS_STS_SUCCESS);
  testsupport::RunArgv({"mkdir", "-p", f.strSystem + "/GONE/lib", f.strSystem + "/OLD/lib"});
  testsupport::WriteFile(f.strSystem + "/GONE/lib/device.so", testsupport::ReadFile(f.strModule));
  testsupport::WriteFile(f.strSystem + "/OLD/lib/device.so", testsupport::ReadFile("/bin/true"));
  const std::string strNet1 = "<devicelist>" + Device("<usb><vid>0x1a2b</vid><pid>0x3c4d</pid></usb>") + "</devicelist>";
  testsupport::ReplaceFile(f.strFilter, strNet1);
  for (const char* sz : {"GONE.filter", "GONE.pi", "OLD.filter"}) testsupport::WriteFile(f.strFilters + "/" + sz, "x");
  testsupport::WriteFile(f.strLists + "/OTHER.pnp.list", kServedList);
  std::unique_ptr<COsMonitor> pmonitor(new COsMonitor(OS_USBMONITORMODE_PROBE, nullptr, nullptr, nullptr, nullptr,
                                                      false, nullptr, 0, false, false));
  char szStatus[256] = "";
  EXPECT_TRUE(pmonitor->FilterLoad(false, szStatus, sizeof(szStatus)));
  EXPECT_STREQ(szStatus, "\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n");
  EXPECT_FALSE(pmonitor->State()->posdevicelistFilter->LinkIsEmpty());
  EXPECT_STREQ(pmonitor->State()->aszFolders[0], "NET1");
  for (const char* sz : {"GONE.filter", "GONE.pi", "OLD.filter"})
    EXPECT_NE(access((f.strFilters + "/" + sz).c_str(), F_OK), 0) << sz;
  EXPECT_EQ(testsupport::ReadFile(f.strFilter), strNet1);
  EXPECT_NE(access((f.strLists + "/OTHER.pnp.list").c_str(), F_OK), 0);
  EXPECT_EQ(testsupport::ReadFile(f.strLists + "/NET1.pnp.list"), "");
  // Without a filter the installed model still uses the service.
  unlink(f.strFilter.c_str());
  EXPECT_TRUE(pmonitor->FilterLoad(false, szStatus, sizeof(szStatus)));
  EXPECT_STREQ(szStatus, "\t<reportstatus>\n\t\t<status>notconfigured</status>\n\t</reportstatus>\n");
  EXPECT_TRUE(pmonitor->State()->posdevicelistFilter->LinkIsEmpty());
  // Without such a model the service has nothing to do.
  unlink(strLib.c_str());
  EXPECT_FALSE(pmonitor->FilterLoad(false, szStatus, sizeof(szStatus)));
  EXPECT_STREQ(szStatus, "\t<reportstatus>\n\t\t<status>uninstall</status>\n\t</reportstatus>\n");
}

#endif
