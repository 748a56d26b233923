// The osusbopen document loader, the connection names and the Wi-Fi name
// record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os_cosusb_fixture.h"

namespace {

// Each case supplies only its pipe elements; the configuration 1, interface 0 and alternate 0
// written here are what the first test compares with.
std::string Doc(const std::string& a_strPipes) {
  return "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>" + a_strPipes +
         "</osusbopen>";
}

class OsUsbOpenLoad : public ::testing::Test {
 protected:
  // Loads go into the fixture's one m_open, so a test that loads repeatedly has to clear it
  // between loads.
  EOSSTS Load(const std::string& a_strXml) { return m_osusb.LoadOsUsbOpen(a_strXml.c_str(), &m_open); }
  UsbServices m_services;
  COsUsb m_osusb;
  OsUsbOpen m_open{};
};

}  // namespace

TEST_F(OsUsbOpenLoad, ExampleDocumentGivesOneBulkInPipe) {
  // Set to something other than the document's 1, so that the expectation below proves the loader
  // wrote the field.
  m_open.u8Configuration = 9;
  ASSERT_EQ(Load(Doc("<pipe><eosusbpipe>OS_USBPIPE_BULKIN</eosusbpipe><endpoint>129</endpoint>"
                     "<flag>OS_USBPIPEFLAGS_OPENUSBRESET</flag></pipe>")),
            OS_STS_SUCCESS);
  EXPECT_EQ(m_open.u8Configuration, 1);
  EXPECT_EQ(m_open.u8Interface, 0);
  EXPECT_EQ(m_open.u8Alternate, 0);
  EXPECT_EQ(m_open.aosusbopenpipe[0].eosusbpipe, (uint32_t)OS_USBPIPE_BULKIN);
  EXPECT_EQ(m_open.aosusbopenpipe[0].u8Endpoint, 129);
  EXPECT_EQ(m_open.aosusbopenpipe[0].u32Flags, 0x80u);
  EXPECT_STREQ(m_open.aosusbopenpipe[0].szSocketPort, "");
  // The document has one pipe, so the entry behind it must still carry id 0.
  EXPECT_EQ(m_open.aosusbopenpipe[1].eosusbpipe, 0u);
}

// Ids and flags may be numbers or names in either case, and several flag elements are combined: 17
// is 0x11, and the names pause and bulkinterrupt (0x10) together give the same 0x11. An unknown or
// empty name yields 0 and the load still succeeds.
TEST_F(OsUsbOpenLoad, PipeIdsAndFlagsByNameOrNumber) {
  struct Case {
    const char* szPipe;
    uint32_t u32Id;
    uint32_t u32Flags;
  } const acases[] = {
      {"<eosusbpipe>7</eosusbpipe><flag>17</flag>", OS_USBPIPE_BULKINTERRUPT, 0x11},
      {"<eosusbpipe>os_usbpipe_lockin</eosusbpipe><flag>os_usbpipeflags_pause</flag>"
       "<flag>os_usbpipeflags_bulkinterrupt</flag>",
       OS_USBPIPE_LOCKIN, 0x11},
      {"<eosusbpipe>nopipe</eosusbpipe><flag>noflag</flag>", 0, 0},
      {"<eosusbpipe></eosusbpipe><flag></flag>", 0, 0},
  };
  for (const Case& c : acases) {
    // Cleared for each case; otherwise the values of an earlier case could stand in the record
    // where the later ones expect 0.
    m_open = OsUsbOpen{};
    ASSERT_EQ(Load(Doc(std::string("<pipe>") + c.szPipe + "</pipe>")), OS_STS_SUCCESS) << c.szPipe;
    EXPECT_EQ(m_open.aosusbopenpipe[0].eosusbpipe, c.u32Id) << c.szPipe;
    EXPECT_EQ(m_open.aosusbopenpipe[0].u32Flags, c.u32Flags) << c.szPipe;
  }
  // Pipe ids and flags share one message text, so only the name in the brackets tells which
  // element was not recognized.
  EXPECT_TRUE(m_services.Log().Has("Unrecognized pipe flag...<nopipe>"));
  EXPECT_TRUE(m_services.Log().Has("Unrecognized pipe flag...<noflag>"));
}

// Fifteen characters are the longest port taken. A sixteenth leaves the field empty instead of
// cutting the text, since a cut port would name a different one, and the load goes on.
TEST_F(OsUsbOpenLoad, SocketPortsAreBounded) {
  ASSERT_EQ(Load(Doc("<pipe><eosusbpipe>1</eosusbpipe><socketport>123456789012345</socketport></pipe>"
                     "<pipe><eosusbpipe>2</eosusbpipe><socketport>1234567890123456</socketport></pipe>")),
            OS_STS_SUCCESS);
  EXPECT_STREQ(m_open.aosusbopenpipe[0].szSocketPort, "123456789012345");
  EXPECT_STREQ(m_open.aosusbopenpipe[1].szSocketPort, "");
}

// The table holds fourteen pipes. The fifteenth is dropped while the load still reports success,
// and the fields behind the table must stay untouched.
TEST_F(OsUsbOpenLoad, AFifteenthPipeIsRefused) {
  std::string strPipes;
  for (int i = 0; i < 15; i++) strPipes += "<pipe><eosusbpipe>1</eosusbpipe><endpoint>" + std::to_string(i + 1) +
                                           "</endpoint></pipe>";
  unsigned char au8After[sizeof(m_open.u8KeepOnClose) + 8];
  // The pattern is not zero, so a stray write of zeros behind the table would show as well as any
  // other.
  memset(&m_open.u8KeepOnClose, 0x5a, sizeof(au8After));
  memcpy(au8After, &m_open.u8KeepOnClose, sizeof(au8After));
  ASSERT_EQ(Load(Doc(strPipes)), OS_STS_SUCCESS);
  // Endpoints are numbered from 1, so index 13, the last entry, holds endpoint 14.
  EXPECT_EQ(m_open.aosusbopenpipe[13].u8Endpoint, 14);
  EXPECT_EQ(memcmp(au8After, &m_open.u8KeepOnClose, sizeof(au8After)), 0);
}

TEST_F(OsUsbOpenLoad, NullArgumentsAndBadDocuments) {
  EXPECT_EQ(m_osusb.LoadOsUsbOpen(nullptr, &m_open), OS_STS_FAIL);
  EXPECT_TRUE(m_services.Log().Has("a_szXml is null..."));
  EXPECT_EQ(m_osusb.LoadOsUsbOpen("<osusbopen/>", nullptr), OS_STS_FAIL);
  EXPECT_TRUE(m_services.Log().Has("a_osusbopen is null..."));
  EXPECT_NE(Load("<osusbopen><pipe>"), OS_STS_SUCCESS);
}

// A USB version is read as hexadecimal digits: 257 is 0x101 and gives 1.1, 768 is 0x300 and gives
// 3.0. A number without a name, such as 5, is printed in brackets; the other connections are named
// without a version.
TEST(OsUsbWire, ConnectionNames) {
  UsbServices services;
  COsUsb osusb;
  struct Case {
    EOSUSBWIRE eosusbwire;
    uint32_t u32Version;
    const char* szName;
  } const acases[] = {
      {OS_USBWIRE_USB, 256, "USBSCAN/1.0"}, {OS_USBWIRE_USB, 257, "USBSCAN/1.1"},
      {OS_USBWIRE_USB, 512, "USBSCAN/2.0"}, {OS_USBWIRE_USB, 768, "USBSCAN/3.0"},
      {OS_USBWIRE_USB, 5, "USBSCAN/UNKNOWN(5)"}, {OS_USBWIRE_ETHER, 0, "ETHER"},
      {OS_USBWIRE_WIFI, 0, "WIFI"}, {OS_USBPIPE_STATICIP, 0, "STATICIP"},
      {OS_USBPIPE_1394, 0, "UNKNOWN(8)"},
  };
  for (const Case& c : acases) {
    OsUsbFind f{};
    f.eosusbwire = c.eosusbwire;
    f.eosusbversion = (EOSUSBVERSION)c.u32Version;
    EXPECT_STREQ(osusb.GetWire(&f), c.szName);
  }
  // A null record asks for the object's own connection. Nothing is open here, so the placeholder
  // comes back; once a device is open the same call names its wire.
  EXPECT_STREQ(osusb.GetWire(nullptr), "WIRE-???");
}

TEST(OsUsbSsid, NameOctetAndHexForms) {
  UsbServices services;
  OsUsbSsidName s;
  ASSERT_TRUE(COsUsb::SsidNameSetFromName(&s, "ab"));
  EXPECT_STREQ(s.szHex, "6162");
  EXPECT_EQ(s.u8Count, 2);
  EXPECT_STREQ(s.szName, "ab");
  // Two hex digits make one octet, so three digits are refused; the 3 at the end of the log line
  // is their count.
  EXPECT_FALSE(COsUsb::SsidNameSetFromHex(&s, "616"));
  EXPECT_TRUE(services.Log().Has("usb>>> odd number of hexits, that can't be right...<616> 3"));
  // 0x4A is J and 0x4b is K. The hex form keeps the letter case it was given in.
  ASSERT_TRUE(COsUsb::SsidNameSetFromHex(&s, "4A4b"));
  EXPECT_STREQ(s.szName, "JK");
  EXPECT_STREQ(s.szHex, "4A4b");
  unsigned char au8[33];
  memset(au8, 'x', sizeof(au8));
  // A network name has at most 32 octets: 33 are refused, and 32 give 64 hex digits.
  EXPECT_FALSE(COsUsb::SsidNameSetFromOctet(&s, au8, 33));
  EXPECT_TRUE(COsUsb::SsidNameSetFromOctet(&s, au8, 32));
  EXPECT_EQ(strlen(s.szHex), 64u);
  OsUsbSsidName t;
  EXPECT_TRUE(COsUsb::SsidNameCopy(&t, &s));
  // Compares the whole record, including the bytes behind the ends of both strings.
  EXPECT_EQ(memcmp(&t, &s, sizeof(s)), 0);
  EXPECT_TRUE(COsUsb::SsidNameClear(&t));
  EXPECT_EQ(t.u8Count, 0);
  EXPECT_FALSE(COsUsb::SsidNameClear(nullptr));
}

TEST(OsUsbService, FixedAnswersOfThisPlatform) {
  UsbServices services(1);
  // Starts as true so that the false below must have been written by the call.
  bool blFlag = true;
  EXPECT_EQ(COsUsb::IsZpScannerServiceAvailable(true, &blFlag), OS_STS_SUCCESS);
  EXPECT_FALSE(blFlag);
  EXPECT_EQ(COsUsb::StartZpscannerserviceDesktop(), OS_STS_SUCCESS);
  EXPECT_TRUE(services.Log().HasNot("StartZpscannerserviceDesktop skipped"));
  // Every call returns success, so only the log tells the cases apart. Once the start is forced,
  // the driver's file name decides: DRIVER.SO logs no skip, other.so does. The logging case comes
  // last because its line would fail the HasNot checks.
  services.Set(OS_CFGTAG_FORCE_STARTDESKTOPZPSCANNERSERVICE, "1");
  services.Set(OS_CFGTAG_DRIVERNAME, "/x/lib/DRIVER.SO");
  EXPECT_EQ(COsUsb::StartZpscannerserviceDesktop(), OS_STS_SUCCESS);
  EXPECT_TRUE(services.Log().HasNot("StartZpscannerserviceDesktop skipped"));
  services.Set(OS_CFGTAG_DRIVERNAME, "/x/lib/other.so");
  EXPECT_EQ(COsUsb::StartZpscannerserviceDesktop(), OS_STS_SUCCESS);
  EXPECT_TRUE(services.Log().Has("StartZpscannerserviceDesktop skipped...0"));
}
