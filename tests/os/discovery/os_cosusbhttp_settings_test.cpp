// os_cosusbhttp_settings_test.cpp: the scanner's settings refresh against the
// stand-in network scanner (.inquiry written, the filter rebuilt only when
// the scanner is new or changed) and the filter priming from a device
// configuration.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cossocket.h"
#include "os_cosusbhttp.h"
#include "os_cosusbhttp_state.h"
#include "os_netscanner.h"
#include "os_oslogcapture.h"
#include "os_memscope.h"
#include "os_otheruser.h"
#include "testsupport.h"

namespace {

std::string Device(const std::string& a_strWire, const std::string& a_strExtra = "") {
  return "<device><group>models</group><devicetype>adf</devicetype><model>NET1</model><folder>net1</folder>" +
         a_strExtra + "<" + a_strWire + "><vid>0x1a2b</vid><pid>0x3c4d</pid></" + a_strWire + "></device>";
}

std::string Config(const std::string& a_strDevices) {
  return "<devdevicelist><zpscannerservice>true</zpscannerservice><devicelist>" + a_strDevices +
         "</devicelist></devdevicelist>";
}

std::string Settings(const std::string& a_strHost, const std::string& a_strSerial = "NS0001") {
  return "{\"SystemStatus\":{\"USB_HOST_CONNECTED\":\"1\",\"ETH0_IP_ADDRESS\":\"127.0.0.1\",\"Vid\":\"0x1A2B\","
         "\"Pid\":\"0x3C4D\",\"HostName\":\"" +
         a_strHost + "\"" + (a_strSerial.empty() ? "" : ",\"SerialNum\":\"" + a_strSerial + "\"") +
         ",\"DisplayName\":\"a\\\"b\"}}";
}

// The store, folders and device configuration of the scanner service of
// model NET1 (the configuration carried by a copy of a plain program).
struct Service {
  MemScope mem;
  BareCfg cfg;
  testsupport::TempDir tmp;
  std::string strRoot = tmp / "shared";
  std::string strFilter = strRoot + "/zpscannerservice/filters/NET1.filter";
  std::string strModule = tmp / "module";
  // This test program stands in for the scanner service.
  testsupport::ScopedEnv env{"QVM_RIMTSTASZPSCANNERSERVICE", program_invocation_short_name};
  explicit Service(const std::string& a_strConfig) {
    testsupport::RunArgv({"mkdir", "-p", strRoot + "/zpscannerservice/filters"});
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, strRoot.c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "NET1");
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USBUPDATESFILTERFILE, "1");
    testsupport::WriteFile(strModule, testsupport::ReadFile("/bin/true"));
    COsResource r;
    std::string strConfig = a_strConfig;
    EXPECT_EQ(r.Update(strModule.c_str(), "DEVICECONFIG", OS_RESOURCETYPE_TEXT, strConfig.size(), &strConfig[0], 0,
                       nullptr, false, false),
              OS_STS_SUCCESS);
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH, strModule.c_str());
  }
};

// Another user (uid 65534) puts at the model's filter name, in the filters
// folder open to all (sticky), a filter file of his or a link to a
// root-only file holding a filter text; the text of the file.
std::string PlantFilter(const Service& a_service, bool a_blLink) {
  const std::string strText = "<devicelist>\r\n\t<device><ether><ipv4>10.6.6.6</ipv4></ether></device>\r\n</devicelist>";
  const std::string strFilters = a_service.strRoot + "/zpscannerservice/filters";
  EXPECT_EQ(chmod(a_service.tmp.path().c_str(), 0755), 0);
  EXPECT_EQ(chmod(strFilters.c_str(), 01777), 0);
  if (!a_blLink) {
    EXPECT_EQ(AsOtherUser({"sh", "-c", "printf '%s' \"$1\" > \"$0\"", a_service.strFilter, strText}), 0);
    return strText;
  }
  const std::string strPrecious = a_service.tmp / "precious";
  testsupport::WriteFile(strPrecious, strText);
  chmod(strPrecious.c_str(), 0600);
  EXPECT_EQ(AsOtherUser({"ln", "-s", strPrecious, a_service.strFilter}), 0);
  return strText;
}

}  // namespace

#ifdef QVM_HAVE_PEER_NETSCANNER

// The rebuild reads only a filter of the service or root: another user's
// filter file at the name is neither taken nor written into.
TEST(OsUsbHttpSettings, TheRebuildNeitherReadsNorWritesAnotherUsersFilter) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant the filter as uid 65534 (setpriv)";
  NetScanner net("settings " + Settings("h1") + "\n");
  Service service(Config(Device("usb") + Device("ether")));
  const std::string strText = PlantFilter(service, false);
  const std::string strTest = service.tmp / "test";
  testsupport::RunArgv({"mkdir", "-p", strTest});
  COsUsbHttp osusbhttp(0xFFFFFFFFu, strTest.c_str(), nullptr, true, nullptr, 0, false);
  osusbhttp.State()->possocket = new COsSocket();
  snprintf(osusbhttp.State()->szBaseUrl, sizeof(osusbhttp.State()->szBaseUrl), "%s", net.BaseUrl().c_str());
  EXPECT_NE(osusbhttp.GetApiConfigSettings(false), OS_STS_UPDATE);
  EXPECT_EQ(testsupport::ReadFile(service.strFilter), strText);
}

TEST(OsUsbHttpSettings, TheInquiryIsWrittenAndTheFilterRebuiltOnlyWhenTheScannerChanged) {
  NetScanner net("settings " + Settings("h1") + "\n");
  OsLogCapture log;
  Service service(Config(Device("usb") + Device("ether")));
  testsupport::WriteFile(service.strFilter, "<devicelist>\r\n</devicelist>");
  const std::string strTest = service.tmp / "test";
  testsupport::RunArgv({"mkdir", "-p", strTest});
  COsUsbHttp osusbhttp(0xFFFFFFFFu, strTest.c_str(), nullptr, true, nullptr, 0, false);
  osusbhttp.State()->possocket = new COsSocket();
  snprintf(osusbhttp.State()->szBaseUrl, sizeof(osusbhttp.State()->szBaseUrl), "%s", net.BaseUrl().c_str());
  // New scanner: the filter is rebuilt.
  EXPECT_EQ(osusbhttp.GetApiConfigSettings(false), OS_STS_UPDATE);
  const std::string strInquiry = testsupport::ReadFile(strTest + "/test.inquiry");
  EXPECT_EQ(strInquiry.rfind("{\n\t\"SystemStatus\": {\n", 0), 0u) << strInquiry;
  EXPECT_NE(strInquiry.find("\t\t\"ETH0_CARRIER_DETECTED\":\"1\",\n"), std::string::npos) << strInquiry;
  EXPECT_NE(strInquiry.find("\t\t\"Vid\":\"0x1A2B\",\n"), std::string::npos) << strInquiry;
  EXPECT_NE(strInquiry.find("\t\t\"HCC_ENABLE_SSL\":\"\"\n\t}\n}"), std::string::npos) << strInquiry;
  EXPECT_EQ(strInquiry.back(), '}');
  // Values are escaped: the file stays JSON.
  EXPECT_NE(strInquiry.find("\"DisplayName\":\"a\\\"b\""), std::string::npos) << strInquiry;
  EXPECT_EQ(testsupport::RunArgv({"python3", "-c", "import json,sys; json.load(open(sys.argv[1]))", strTest + "/test.inquiry"}), 0);
  const std::string strFilter = testsupport::ReadFile(service.strFilter);
  EXPECT_NE(strFilter.find("h1._scanner._tcp.local"), std::string::npos) << strFilter;
  EXPECT_EQ(net.Count("http GET /api/scanner/status"), 0u);
  // Unchanged twice: 0, the filter left alone.
  testsupport::WriteFile(service.strFilter, strFilter + " ");
  EXPECT_EQ(osusbhttp.GetApiConfigSettings(false), OS_STS_SUCCESS);
  EXPECT_EQ(osusbhttp.GetApiConfigSettings(false), OS_STS_SUCCESS);
  EXPECT_EQ(testsupport::ReadFile(service.strFilter), strFilter + " ");
  // A changed host name: 17; HTTP 429 is retried.
  net.Command("settings " + Settings("h2"));
  net.Command("answer GET api/config/settings 429 2 {}");
  EXPECT_EQ(osusbhttp.GetApiConfigSettings(false), OS_STS_UPDATE);
  EXPECT_NE(testsupport::ReadFile(service.strFilter).find("h2._scanner._tcp.local"), std::string::npos);
  EXPECT_EQ(net.Count("http GET /api/config/settings"), 6u);
  EXPECT_STREQ(osusbhttp.State()->webapidataLast.szHostName, "h2");
  // Without a serial number the status is asked for too.
  net.Command("settings " + Settings("h2", ""));
  net.Command("status {\"Status\":{\"Vid\":\"0x1A2B\",\"Pid\":\"0x3C4D\",\"HostName\":\"h2\",\"SerialNum\":\"NS0001\"}}");
  EXPECT_EQ(osusbhttp.GetApiConfigSettings(false), OS_STS_SUCCESS);
  EXPECT_EQ(net.Count("http GET /api/scanner/status"), 1u);
}

#endif

TEST(OsUsbHttpPrime, TheFilterListsTheUsbDevicesAndKeepsTheNetworkOnes) {
  Service service(Config(Device("usb", "<simdefault>true</simdefault>") + Device("ether")));
  OsLogCapture log;
  const std::string strNet =
      "<device><group>models</group><devicetype>adf</devicetype><ether><ipv4>10.0.0.9</ipv4></ether></device>";
  testsupport::WriteFile(service.strFilter, "<devicelist>\r\n\t" + strNet + "\r\n</devicelist>");
  EXPECT_TRUE(COsUsbHttp::PrimeFilterFile(false, "", nullptr));
  const std::string strText = testsupport::ReadFile(service.strFilter);
  EXPECT_EQ(strText, "<devicelist>\r\n\t" + Device("usb", "<simdefault>true</simdefault>") + "\r\n\t" + strNet +
                         "\r\n</devicelist>");
  // The same input again: nothing written.
  EXPECT_TRUE(COsUsbHttp::PrimeFilterFile(false, "", nullptr));
  const std::string strLog = log.Text();
  size_t n = 0;
  for (size_t at = strLog.find("PrimeFilterFile: updating"); at != std::string::npos;
       at = strLog.find("PrimeFilterFile: updating", at + 1))
    n++;
  EXPECT_EQ(n, 1u);
}

TEST(OsUsbHttpPrime, ValidateAndCompnameElementsGoWhateverTheirForm) {
  MemScope mem;
  BareCfg cfg;
  testsupport::TempDir tmp;
  const std::string strFilter = tmp / "f.filter";
  const char* const aszExtra[] = {
      "<validate>x</validate><compname>y</compname>",
      "<validate kind='a'>x</validate>",
      "<validate/><compname />",
      "<compname a='1'/>",
      "<validateme>kept</validateme>",
  };
  for (const char* szExtra : aszExtra) {
    SCOPED_TRACE(szExtra);
    unlink(strFilter.c_str());
    EXPECT_TRUE(COsUsbHttp::PrimeFilterFile(false, strFilter.c_str(), Config(Device("usb", szExtra)).c_str()));
    const std::string strText = testsupport::ReadFile(strFilter);
    EXPECT_EQ(strText.find("<validate>"), std::string::npos) << strText;
    EXPECT_EQ(strText.find("<validate "), std::string::npos) << strText;
    EXPECT_EQ(strText.find("<validate/"), std::string::npos) << strText;
    EXPECT_EQ(strText.find("<compname"), std::string::npos) << strText;
    EXPECT_NE(strText.find("<usb>"), std::string::npos) << strText;
  }
  EXPECT_NE(testsupport::ReadFile(strFilter).find("<validateme>kept</validateme>"), std::string::npos);
  // A start tag without its end is cut away too.
  EXPECT_TRUE(COsUsbHttp::PrimeFilterFile(false, strFilter.c_str(), Config(Device("usb", "<validate")).c_str()));
  EXPECT_EQ(testsupport::ReadFile(strFilter).find("<validate"), std::string::npos);
}

// Priming replaces another user's filter file or a link he put at the
// filter's name with the service's own filter: the file it named is
// neither read (its network scanner is not kept) nor written.
TEST(OsUsbHttpPrime, AnotherUsersFilterOrLinkIsReplacedNotFollowed) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant the filter as uid 65534 (setpriv)";
  for (const bool blLink : {false, true}) {
    SCOPED_TRACE(blLink ? "link" : "his file");
    Service service(Config(Device("usb")));
    const std::string strText = PlantFilter(service, blLink);
    const int iHis = open(service.strFilter.c_str(), O_RDONLY);
    ASSERT_GE(iHis, 0);
    EXPECT_TRUE(COsUsbHttp::PrimeFilterFile(false, "", nullptr));
    std::string strHis(strText.size() + 16, 0);
    strHis.resize((size_t)std::max<ssize_t>(0, pread(iHis, &strHis[0], strHis.size(), 0)));
    close(iHis);
    EXPECT_EQ(strHis, strText);
    struct stat st;
    ASSERT_EQ(lstat(service.strFilter.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    const std::string strFilter = testsupport::ReadFile(service.strFilter);
    EXPECT_NE(strFilter.find("<usb>"), std::string::npos) << strFilter;
    EXPECT_EQ(strFilter.find("10.6.6.6"), std::string::npos) << strFilter;
  }
}
