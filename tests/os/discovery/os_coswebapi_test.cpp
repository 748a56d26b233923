// os_coswebapi_test.cpp: the scanner status reader: the status JSON into a
// WebApiData record, the records of each way of reaching the scanner, and
// their device list text (judged by xmllint).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosmem.h"
#include "os_coswebapi.h"
#include "os_oslogcapture.h"
#include "os_memscope.h"
#include "testsupport.h"

namespace {

// Puts bare, comma-separated members inside the "SystemStatus" object. With that object present
// GetWebApiData reads the full set of keys; under another name it takes just the identity keys.
std::string System(const std::string& a_strMembers) { return "{\"SystemStatus\":{" + a_strMembers + "}}"; }

// The record is zeroed first because GetWebApiData leaves a field alone when its key is missing or
// its value does not fit, so such a field compares as 0 or "" in the tests.
WebApiData Read(const std::string& a_strJson) {
  WebApiData data;
  memset(&data, 0, sizeof(data));
  EXPECT_TRUE(COsWebApi::GetWebApiData(a_strJson.c_str(), &data, true)) << a_strJson;
  return data;
}

}  // namespace

TEST(OsWebApi, TheStatusJsonFillsTheRecord) {
  MemScope mem;
  OsLogCapture log;
  // The text mixes forms on purpose: a number as a string and as a bare value, a hex id with and
  // without 0x, a percent escape, and a bit rate of twenty digits that is too long to store.
  WebApiData data = Read(System(
      "\"USB_HOST_CONNECTED\":\"1\",\"ETH0_IP_ADDRESS\":\"10.1.2.3\",\"WIFI_SIGNAL_STRENGTH\":-40,\"Vid\":\"0x1A2B\","
      "\"Pid\":\"3c4d\",\"HostName\":\"my%20scanner\",\"UserMode\":\"MULTI\",\"WIFI_BITRATE\":\"" +
      std::string(20, '9') + "\""));
  EXPECT_EQ(data.iUsbHostConnected, 1);
  EXPECT_STREQ(data.szEth0IpAddress, "10.1.2.3");
  EXPECT_EQ(data.iWifiSignalStrength, -40);
  // Both ids are read as hexadecimal: the 0x prefix is optional and the case of the digits does
  // not matter.
  EXPECT_EQ(data.u32Vid, 0x1A2Bu);
  EXPECT_EQ(data.u32Pid, 0x3C4Du);
  // Host names arrive percent-encoded and are stored decoded, %20 becoming a blank.
  EXPECT_STREQ(data.szHostName, "my scanner");
  EXPECT_STREQ(data.szUserMode, "MULTI");
  // Too long for its field: left as it was.
  EXPECT_STREQ(data.szWifiBitrate, "");
  // The second number is the length of the refused value, the twenty nines. An oversized value is
  // logged and skipped, not cut, and the load still answers true.
  EXPECT_TRUE(log.Has("destination is too small...16 20"));
  // Without "SystemStatus" only the identity keys, the rest kept.
  EXPECT_TRUE(COsWebApi::GetWebApiData("{\"Status\":{\"Vid\":\"1A2B\",\"SerialNum\":\"S1\",\"USB_HOST_CONNECTED\":\"0\"}}",
                                       &data, false));
  EXPECT_EQ(data.u32Vid, 0x1A2Bu);
  // The product id was 0x3C4D from the first load. This text has no "Pid", and the field becomes
  // 0: on this path a missing identity key clears its field instead of keeping the old value.
  EXPECT_EQ(data.u32Pid, 0u);
  EXPECT_STREQ(data.szSerialNum, "S1");
  // The text says "0" here, yet the 1 of the first load stays, since this key is not read without
  // "SystemStatus".
  EXPECT_EQ(data.iUsbHostConnected, 1);
  EXPECT_STREQ(data.szEth0IpAddress, "10.1.2.3");
  // Nothing given: unchanged, true; not JSON: false, logged.
  EXPECT_TRUE(COsWebApi::GetWebApiData("", &data, true));
  EXPECT_EQ(data.u32Vid, 0x1A2Bu);
  EXPECT_FALSE(COsWebApi::GetWebApiData("{not json", &data, true));
  EXPECT_TRUE(log.Has("usbpnp>>> Load failed...<{not json>"));
}

TEST(OsWebApi, EachWayOfReachingTheScannerIsARecord) {
  MemScope mem;
  BareCfg cfg;
  struct Case {
    const char* szName;
    std::string strJson;
    // The u32MdnsNeeded expected in record 2 (ether) and in record 4 (wifi).
    uint32_t u32EtherMdns, u32WifiMdns;
    // Whether record 16 is expected to be a static IP record. In this table that follows from
    // having a host name, not from ETH0_IP_MODE: the dhcp and wifi cases expect it as well.
    bool blStatic;
  } const acase[] = {
      {"no host name", System("\"Vid\":\"1A2B\",\"Pid\":\"3C4D\""), 0, 0, false},
      {"static ether", System("\"Vid\":\"1A2B\",\"Pid\":\"3C4D\",\"HostName\":\"h\",\"ETH0_IP_MODE\":\"static\","
                              "\"ETH0_IP_ADDRESS\":\"10.1.2.3\""),
       1, 1, true},
      {"dhcp, wifi access point", System("\"Vid\":\"1A2B\",\"Pid\":\"3C4D\",\"HostName\":\"h\",\"WIFI_ESSID\":\"net\","
                                         "\"WIFI_IP_ADDRESS\":\"192.168.0.1\""),
       2, 1, true},
      {"wifi client", System("\"Vid\":\"1A2B\",\"Pid\":\"3C4D\",\"HostName\":\"h\",\"WIFI_ESSID\":\"net\","
                             "\"WIFI_IP_ADDRESS\":\"192.168.7.9\""),
       2, 2, true},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    const WebApiData data = Read(c.strJson);
    // A null device list is accepted, so the records can be built without any model data. The
    // array belongs to the caller, who releases it with OSMEMFREE.
    OsUsbFind* a = COsWebApi::BuildOsUsbFindArray(&data, nullptr, "");
    ASSERT_NE(a, nullptr);
    // Positions in the array are fixed by kind of connection, so the tests index it directly. The
    // USB record is filled even when there is no host name.
    EXPECT_EQ(a[1].eosusbwire, OS_USBWIRE_USB);
    EXPECT_EQ(a[1].lVid, 0x1A2Bu);
    EXPECT_EQ(a[2].u32MdnsNeeded, c.u32EtherMdns);
    EXPECT_EQ(a[4].u32MdnsNeeded, c.u32WifiMdns);
    EXPECT_EQ(a[16].eosusbwire, c.blStatic ? OS_USBPIPE_STATICIP : OS_USBWIRE_UNDEFINED);
    // The mDNS name is built from the host name, "h" giving "h._scanner._tcp.local", so it is
    // checked just where the case has one.
    if (c.u32EtherMdns) {
      EXPECT_STREQ(a[2].szMdnsName, "h._scanner._tcp.local");
    }
    OSMEMFREE(a);
  }
}

TEST(OsWebApi, TheRecordsBecomeAWellFormedDeviceList) {
  MemScope mem;
  BareCfg cfg;
  testsupport::TempDir tmp;
  // The serial number holds angle brackets so that the xmllint check below fails if the text is
  // written without escaping.
  const WebApiData data = Read(System(
      "\"Vid\":\"1A2B\",\"Pid\":\"3C4D\",\"HostName\":\"h\",\"SerialNum\":\"S<1>\",\"ETH0_IP_ADDRESS\":\"10.1.2.3\","
      "\"HCC_ENABLE_SSL\":\"ON\",\"WIFI_MODE\":\"AP\",\"WIFI_IP_ADDRESS\":\"10.0.0.1\""));
  COsDeviceList list;
  // One model is listed three times, once for each wire, with the same ids, so that the USB, ether
  // and wifi records can each find an entry.
  ASSERT_EQ(list.Load(false,
                      "<devdevicelist><zpscannerservice>true</zpscannerservice><devicelist><device><group>models</group><devicetype>adf</devicetype><model>NET1</model><folder>net1</folder><usb><vid>0x1A2B</vid>"
                      "<pid>0x3C4D</pid></usb></device>"
                      "<device><group>models</group><devicetype>adf</devicetype><model>NET1</model><folder>net1</folder><ether><vid>0x1A2B</vid>"
                      "<pid>0x3C4D</pid></ether></device>"
                      "<device><group>models</group><devicetype>adf</devicetype><model>NET1</model><folder>net1</folder><wifi><vid>0x1A2B</vid>"
                      "<pid>0x3C4D</pid></wifi></device></devicelist></devdevicelist>"),
            OS_STS_SUCCESS);
  ASSERT_FALSE(list.LinkIsEmpty());
  OsUsbFind* a = COsWebApi::BuildOsUsbFindArray(&data, &list, "");
  ASSERT_NE(a, nullptr);
  // Folder and group are not in the status JSON: they come from the device list entry with the
  // same ids.
  EXPECT_STREQ(a[1].szFolder, "net1");
  EXPECT_STREQ(a[2].szGroup, "models");
  char* sz = COsWebApi::CreateDeviceList(&data, a, &list);
  ASSERT_NE(sz, nullptr);
  // Copied so that both allocations can be released before the checks, which may end the test
  // early.
  const std::string strText = sz;
  OSMEMFREE(sz);
  OSMEMFREE(a);
  testsupport::WriteFile(tmp / "list.xml", strText);
  EXPECT_EQ(testsupport::RunArgv({"xmllint", "--noout", tmp / "list.xml"}), 0) << strText;
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(strText.rfind("<devicelist>\r\n\t", 0), 0u) << strText;
  // The closing text is 14 characters long, the line feed included; nothing may follow it.
  EXPECT_EQ(strText.substr(strText.size() - 14), "\n</devicelist>") << strText;
  EXPECT_NE(strText.find("<usb>"), std::string::npos) << strText;
  EXPECT_NE(strText.find("<tls>on</tls>"), std::string::npos) << strText;
  EXPECT_NE(strText.find("<ipv4><![CDATA[10.1.2.3]]></ipv4>"), std::string::npos) << strText;
  EXPECT_NE(strText.find("<ssidadhoc>true</ssidadhoc>"), std::string::npos) << strText;
  // Without a host name only the USB records.
  const WebApiData dataUsb = Read(System("\"Vid\":\"1A2B\",\"Pid\":\"3C4D\""));
  // The pointers are reused after their first blocks were freed, so this second pair needs its own
  // release below.
  a = COsWebApi::BuildOsUsbFindArray(&dataUsb, &list, "");
  sz = COsWebApi::CreateDeviceList(&dataUsb, a, &list);
  ASSERT_NE(sz, nullptr);
  EXPECT_EQ(std::string(sz).find("<ether>"), std::string::npos) << sz;
  EXPECT_NE(std::string(sz).find("<usb>"), std::string::npos) << sz;
  OSMEMFREE(sz);
  OSMEMFREE(a);
}
