// A device library's configuration and the element that matches the scanner
// attached now: library path rules, id spelling, filters, the model's pnp list.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "os_cosresource.h"
#include "os_cosusb_deviceconfig.h"
#include "os_cosusb_fixture.h"
#include "testpaths.h"

namespace {

// The first two elements share their ids and differ only in the connection tag, so a lookup by id
// that returns "one" has also passed over the network element. The ids are padded to four digits
// here, while results come back with one zero fewer.
const char kConfig[] =
    "<devconfig><devdevicelist>"
    "<device><ether></ether><vid>0x040a</vid><pid>0x0001</pid><model>net1</model></device>"
    "<device><usb></usb><vid>0x040a</vid><pid>0x0001</pid><model>one</model></device>"
    "<device><usb></usb><vid>0x7a50</vid><pid>0x5d01</pid><model>two</model></device>"
    "</devdevicelist></devconfig>";

class OsUsbDeviceConfig : public ::testing::Test {
 protected:
  // Each test gets its own copy of the library, because Update writes the configuration into the
  // file itself; the copy must therefore come first. The lists folder starts empty, so no pnp list
  // exists until a test writes one. Its name, model1.pnp.list, repeats the folder above lib.
  void SetUp() override {
    m_strLib = m_services.Tmp() / "opt/zunar/model1/lib";
    std::filesystem::create_directories(m_strLib);
    m_strLib += "/device.so";
    std::filesystem::copy_file(testsupport::PeerOpenusb(), m_strLib);
    COsResource osresource;
    // Update takes a writable pointer, hence the copy; the size passed leaves out the terminating
    // null.
    std::string strConfig = kConfig;
    ASSERT_EQ(osresource.Update(m_strLib.c_str(), "DEVICECONFIG", OS_RESOURCETYPE_TEXT, strConfig.size(),
                                &strConfig[0], 0, nullptr, false, false),
              OS_STS_SUCCESS);
    m_strShared = m_services.Tmp() / "root/shared";
    m_services.Set(OS_CFGTAG_ROOTPATHSHARED, m_strShared.c_str());
    m_strLists = m_services.Tmp() / "root/qvm_zunar/common/zpscannerservice/lists";
    std::filesystem::create_directories(m_strLists);
  }
  // Turns a null result into "(null)", so that no match can be told from an empty string. The pnp
  // buffer is requested and freed even when the caller does not want it.
  std::string Online(const char* a_szFilter, std::string* a_pstrPnp = nullptr) {
    char* szPnp = nullptr;
    char* sz = COsUsb::DeviceConfigOnline(m_strLib.c_str(), &szPnp, a_szFilter);
    std::string str = sz ? sz : "(null)";
    if (a_pstrPnp) *a_pstrPnp = szPnp ? szPnp : "";
    OSMEMFREE(sz);
    OSMEMFREE(szPnp);
    return str;
  }
  UsbServices m_services;
  std::string m_strLib, m_strShared, m_strLists;
};

}  // namespace

TEST_F(OsUsbDeviceConfig, ResourceIsReadWhole) {
  char* sz = COsUsb::DeviceConfig(m_strLib.c_str(), false);
  ASSERT_NE(sz, nullptr);
  EXPECT_STREQ(sz, kConfig);
  OSMEMFREE(sz);
  // A library that cannot be found yields an allocated empty string, not null, so the caller still
  // frees it.
  sz = COsUsb::DeviceConfig((m_services.Tmp() / "nosuch.so").c_str(), false);
  ASSERT_NE(sz, nullptr);
  EXPECT_STREQ(sz, "");
  OSMEMFREE(sz);
}

TEST_F(OsUsbDeviceConfig, LibraryOutsideLibGivesNothing) {
  const std::string strBin = m_services.Tmp() / "opt/zunar/model1/bin";
  std::filesystem::create_directories(strBin);
  // This copy carries the same configuration, so the null result comes from the folder's name and
  // not from a missing resource.
  std::filesystem::copy_file(m_strLib, strBin + "/device.so");
  EXPECT_EQ(COsUsb::DeviceConfigOnline((strBin + "/device.so").c_str(), nullptr, "0x40a"), nullptr);
  EXPECT_EQ(COsUsb::DeviceConfigOnline("device.so", nullptr, "0x40a"), nullptr);
}

TEST_F(OsUsbDeviceConfig, FilterMatchesIdsAsTheBusPrintsThem) {
  EXPECT_EQ(Online("<vid>0x40a</vid>"), "<device><usb></usb><vid>0x40a</vid><pid>0x001</pid><model>one</model></device>");
  // Case is ignored in tags and digits, and the element returned keeps the configuration's own
  // spelling.
  EXPECT_EQ(Online("<VID>0x7A50</VID>"), "<device><usb></usb><vid>0x7a50</vid><pid>0x5d01</pid><model>two</model></device>");
  EXPECT_EQ(Online("<vid>0x9999</vid>"), "(null)");
}

TEST_F(OsUsbDeviceConfig, PnpListNamesTheScanner) {
  std::string strPnp;
  EXPECT_EQ(Online(nullptr), "(null)");  // no list yet
  testsupport::WriteFile(m_strLists + "/model1.pnp.list",
                         "<device><usb></usb><vid>0x7a50</vid><pid>0x5d01</pid></device>");
  // Without a filter the ids come from the list: 0x7a50 and 0x5d01 select the second USB element.
  EXPECT_EQ(Online(nullptr, &strPnp), "<device><usb></usb><vid>0x7a50</vid><pid>0x5d01</pid><model>two</model></device>");
  EXPECT_NE(strPnp.find("0x5d01"), std::string::npos);
  // A network scanner that does not answer gives nothing, though its element exists.
  testsupport::WriteFile(m_strLists + "/model1.pnp.list",
                         "<device><ether></ether><vid>0x040a</vid><pid>0x0001</pid><ipdns>10.0.0.9</ipdns></device>");
  EXPECT_EQ(Online(nullptr), "(null)");
}

TEST(OsUsbDeviceConfigCore, ListPatternsAndBounds) {
  // The text is cut down in place, so it must be a writable array. One zero after each 0x goes:
  // 0x0012 becomes 0x012, and 0x0 becomes a bare 0x.
  char sz[] = "x<devdevicelist><device>0x0012 0x0</device></devdevicelist>";
  ASSERT_TRUE(OsUsbDeviceListOf(sz));
  EXPECT_STREQ(sz, "<device>0x012 0x</device>");
  char szNone[] = "<devdevicelist><device>";
  EXPECT_FALSE(OsUsbDeviceListOf(szNone));
  char szTag[16], szVid[32], szPid[32];
  // With two pids the later one wins.
  OsUsbPnpPatterns("<pid>0x0002</pid><wifi/><vid>0x0001</vid><usb></usb><pid>0x0003</pid>", szTag, sizeof(szTag), szVid,
                   sizeof(szVid), szPid, sizeof(szPid));
  EXPECT_STREQ(szTag, "<usb>");
  EXPECT_STREQ(szVid, "<vid>0x001</vid>");
  EXPECT_STREQ(szPid, "<pid>0x003</pid>");
  // A vid too long for its 32 bytes leaves the pattern empty instead of cut short, and clears the
  // value of the previous call.
  OsUsbPnpPatterns("<vid>0x00000000000000000000000000000000000000000000000000000000000000000000001</vid>", szTag,
                   sizeof(szTag), szVid, sizeof(szVid), szPid, sizeof(szPid));
  EXPECT_STREQ(szTag, "<unknown>");
  EXPECT_STREQ(szVid, "");
  // The first element also holds the needle, but its 5005 characters exceed the limit of 4095, so
  // the search moves on to the second, at offset 5030 with length 6.
  const std::string strLong = "<device>" + std::string(5000, 'a') + "<usb></device><device><usb>b</device>";
  const char* const aszNeedles[] = {"<usb>"};
  size_t sizetStart = 0, sizetLength = 0;
  ASSERT_TRUE(OsUsbFindDevice(strLong.c_str(), aszNeedles, 1, 4095, &sizetStart, &sizetLength));
  EXPECT_EQ(strLong.substr(sizetStart, sizetLength), "<usb>b");
}
