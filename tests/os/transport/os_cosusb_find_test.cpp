// os_cosusb_find_test.cpp: the transport's searches through its probe, as a
// device library drives them on the stand-in USB bus: the model's device
// list picks the scanners, the found record and the device lock file carry
// the scanner's own serial number (two scanners of one model lock apart),
// the next device, the device selection and the constraints, simulation,
// and the refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "os_cosusb_fixture.h"
#include "testpaths.h"

namespace {

const char kOpenDoc[] =
    "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKIN</eosusbpipe><endpoint>129</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKOUT</eosusbpipe><endpoint>2</endpoint></pipe></osusbopen>";

// The model's device list: its scanner (within a serial-number range when
// given) and a flatbed accessory of another product id.
std::string DeviceList(const char* a_szRange = "") {
  return std::string("<devicelist><device><group>models</group><devicetype>adf</devicetype><model>SIM1</model>") +
         a_szRange +
         "<usb><vid>0x7a50</vid><pid>0x5d01</pid></usb></device>"
         "<device><group>flatbed</group><devicetype>flatbedaccessory</devicetype><model>FB1</model>"
         "<usb><vid>0x7a50</vid><pid>0x5d0f</pid></usb></device></devicelist>";
}

class OsUsbSearch : public ::testing::Test {
 protected:
  OsUsbSearch()
      : m_envDevices("QVM_OPENUSB_DEVICES", (m_services.Tmp() / "bus").c_str()) {
    const std::string strHome = m_services.Tmp() / "home";
    m_strHome = strHome;
    m_services.Set(OS_CFGTAG_HOMEDIRECTORY, m_strHome.c_str());
    std::filesystem::create_directories(strHome + "/openusb");
    std::filesystem::copy_file(testsupport::PeerOpenusb(), strHome + "/openusb/libopenusb.so");
    chmod((strHome + "/openusb").c_str(), 0755);
    chmod((strHome + "/openusb/libopenusb.so").c_str(), 0755);
  }
  void Bus(const std::string& a_str) { testsupport::WriteFile(m_services.Tmp() / "bus", a_str); }
  bool LockFile(const std::string& a_strSerial) {
    struct stat st;
    return stat((m_services.DeviceFolder() + "/usb7a505d01" + a_strSerial + ".lock").c_str(), &st) == 0;
  }
  // The open a device library makes of the record found.
  static EOSSTS Open(COsUsb* a_posusb, OsUsbFind* a_pfind, OsUsbOpen* a_popen) {
    EOSSTS eossts = a_posusb->LoadOsUsbOpen(kOpenDoc, a_popen);
    if (eossts != OS_STS_SUCCESS) return eossts;
    a_popen->pvHandle = a_pfind;
    return a_posusb->OpenAndLock(a_popen, true);
  }

  UsbServices m_services;
  testsupport::ScopedEnv m_envDevices;
  std::string m_strHome;
};

}  // namespace

TEST_F(OsUsbSearch, TheModelsScannerIsFoundWithItsOwnSerialNumberAndLocksUnderIt) {
  // Another maker's device first, then the flatbed, then the scanner.
  Bus("device 1234 0001 OTHER\ndevice 7a50 5d0f FB77\ndevice 7a50 5d01 USB77 Zunar SIMDUPLEX1\n");
  COsUsb osusb;
  ASSERT_EQ(osusb.Init(OS_USBWIRE_USB, DeviceList().c_str(), nullptr, nullptr), OS_STS_SUCCESS);
  OsUsbFind find{};
  ASSERT_EQ(osusb.FindFirstConnected(&find, "models"), OS_STS_SUCCESS);
  EXPECT_STREQ(find.szModelName, "SIM1");
  EXPECT_STREQ(find.szGroup, "models");
  EXPECT_STREQ(find.szSerialNumber, "USB77");
  EXPECT_STREQ(find.szMfg, "Zunar");
  EXPECT_EQ(find.lPid, 0x5d01u);
  EXPECT_EQ(find.eosusbconnection, OS_USBCONNECTION_CONNECTED);
  // The next one is the flatbed (ordered after the scanner); then none.
  OsUsbFind next{};
  ASSERT_EQ(osusb.FindNextConnected(&next, nullptr), OS_STS_SUCCESS);
  EXPECT_STREQ(next.szModelName, "FB1");
  EXPECT_STREQ(next.szSerialNumber, "FB77");
  EXPECT_EQ(osusb.FindNextConnected(&next, nullptr), OS_STS_NOTFOUND);
  // A group the probe did not find.
  EXPECT_EQ(osusb.FindFirstConnected(&next, "nosuchgroup"), OS_STS_NOTFOUND);
  ASSERT_EQ(osusb.FindFirstConnected(&find, "models"), OS_STS_SUCCESS);
  OsUsbOpen open{};
  ASSERT_EQ(Open(&osusb, &find, &open), OS_STS_SUCCESS);
  EXPECT_TRUE(LockFile("USB77"));
  EXPECT_FALSE(LockFile("0000000000000000"));
  EXPECT_STREQ(osusb.GetWire(nullptr), "USBSCAN/2.0");
  // No search while the device is open.
  EXPECT_EQ(osusb.FindFirstConnected(&next, "models"), OS_STS_FAIL);
  EXPECT_EQ(osusb.FindNextConnected(&next, "models"), OS_STS_FAIL);
  osusb.Close(false, "test", __LINE__);
  // After the close the search runs again.
  EXPECT_EQ(osusb.FindFirstConnected(&find, "models"), OS_STS_SUCCESS);
}

TEST_F(OsUsbSearch, TwoScannersOfOneModelAreOpenedAtOnceUnderTwoLocks) {
  Bus("device 7a50 5d01 150\ndevice 7a50 5d01 250\n");
  // Two device libraries, each for its own range of the model's serials.
  COsUsb osusbA, osusbB;
  ASSERT_EQ(osusbA.Init(OS_USBWIRE_USB,
                        DeviceList("<minimumserialnumber>100</minimumserialnumber>"
                                   "<maximumserialnumber>199</maximumserialnumber>")
                            .c_str(),
                        nullptr, nullptr),
            OS_STS_SUCCESS);
  ASSERT_EQ(osusbB.Init(OS_USBWIRE_USB, DeviceList("<minimumserialnumber>200</minimumserialnumber>").c_str(), nullptr,
                        nullptr),
            OS_STS_SUCCESS);
  OsUsbFind findA{}, findB{};
  ASSERT_EQ(osusbA.FindFirstConnected(&findA, "models"), OS_STS_SUCCESS);
  ASSERT_EQ(osusbB.FindFirstConnected(&findB, "models"), OS_STS_SUCCESS);
  EXPECT_STREQ(findA.szSerialNumber, "150");
  EXPECT_STREQ(findB.szSerialNumber, "250");
  OsUsbOpen openA{}, openB{};
  ASSERT_EQ(Open(&osusbA, &findA, &openA), OS_STS_SUCCESS);
  // Not "busy": each scanner has a lock file of its own.
  openB.i32LockTimeout = 0;
  ASSERT_EQ(Open(&osusbB, &findB, &openB), OS_STS_SUCCESS);
  EXPECT_TRUE(LockFile("150"));
  EXPECT_TRUE(LockFile("250"));
  EXPECT_EQ(osusbA.IsLocked(), 1);
  EXPECT_EQ(osusbB.IsLocked(), 1);
}

TEST_F(OsUsbSearch, SelectionAndConstraintsWalkTheProbesLists) {
  Bus("device 7a50 5d01 S1\ndevice 7a50 5d0f F1\n");
  COsUsb osusb;
  OsUsbFind find{};
  // Before a search nothing is selected, and FindNext needs a FindFirst.
  EXPECT_EQ(osusb.FindNextConnected(&find, nullptr), OS_STS_FAIL);
  ASSERT_EQ(osusb.Init(OS_USBWIRE_USB, DeviceList().c_str(), nullptr, nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(osusb.FindFirstDeviceSelection(&find), OS_STS_NOTFOUND);
  std::string str;
  for (EOSSTS e = osusb.FindFirstConstraint(&find); e == OS_STS_SUCCESS; e = osusb.FindNextConstraint(&find))
    str += std::string(find.szModelName) + " ";
  EXPECT_EQ(str, "SIM1 FB1 ");
  ASSERT_EQ(osusb.FindFirstConnected(&find, nullptr), OS_STS_SUCCESS);
  str.clear();
  for (EOSSTS e = osusb.FindFirstDeviceSelection(&find); e == OS_STS_SUCCESS; e = osusb.FindNextDeviceSelection(&find))
    str += std::string(find.szModelName) + " ";
  EXPECT_EQ(str, "SIM1 FB1 ");
  for (auto pfn : {&COsUsb::FindFirstDeviceSelection, &COsUsb::FindNextDeviceSelection, &COsUsb::FindFirstConstraint,
                   &COsUsb::FindNextConstraint})
    EXPECT_EQ((osusb.*pfn)(nullptr), OS_STS_FAIL);
  EXPECT_EQ(osusb.FindFirstConnected(nullptr, nullptr), OS_STS_FAIL);
}

TEST_F(OsUsbSearch, NothingOfTheModelOnTheBusFindsNothing) {
  Bus("device 1234 0001 OTHER\n");
  COsUsb osusb;
  ASSERT_EQ(osusb.Init(OS_USBWIRE_USB, DeviceList().c_str(), nullptr, nullptr), OS_STS_SUCCESS);
  OsUsbFind find{};
  EXPECT_EQ(osusb.FindFirstConnected(&find, "models"), OS_STS_NOTFOUND);
  EXPECT_NE(m_services.Log().Text().find("usb>>> nothing found..."), std::string::npos);
  // Without a device list every device of the bus is a scanner.
  COsUsb osusbAll;
  ASSERT_EQ(osusbAll.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(osusbAll.FindFirstConnected(&find, "models"), OS_STS_SUCCESS);
  EXPECT_STREQ(find.szSerialNumber, "OTHER");
}

TEST_F(OsUsbSearch, SimulationFindsTheListsModelWithThePlaceholderSerial) {
  COsUsb osusb;
  ASSERT_EQ(osusb.Init(OS_USBWIRE_USB, DeviceList().c_str(), "<simulation>once</simulation>", nullptr),
            OS_STS_SUCCESS);
  OsUsbFind find{};
  ASSERT_EQ(osusb.FindFirstConnected(&find, "models"), OS_STS_SUCCESS);
  EXPECT_STREQ(find.szModelName, "SIM1");
  EXPECT_STREQ(find.szSerialNumber, "0000000000000000");
  EXPECT_STREQ(find.szDeviceFileName, "");
}

TEST_F(OsUsbSearch, ADeviceListTheProbeCannotReadFailsInitAndIsNotKept) {
  Bus("device 7a50 5d01 S1\n");
  COsUsb osusb;
  EXPECT_EQ(osusb.Init(OS_USBWIRE_USB, "<devicelist><device><group>other</group></device></devicelist>", nullptr,
                       nullptr),
            OS_STS_FAIL);
  EXPECT_NE(m_services.Log().Text().find("usb>>> RegisterDevicesForProbe failed..."), std::string::npos);
  // The next Init's list is the one the probe looks for.
  ASSERT_EQ(osusb.Init(OS_USBWIRE_USB, DeviceList().c_str(), nullptr, nullptr), OS_STS_SUCCESS);
  OsUsbFind find{};
  ASSERT_EQ(osusb.FindFirstConstraint(&find), OS_STS_SUCCESS);
  EXPECT_STREQ(find.szModelName, "SIM1");
  ASSERT_EQ(osusb.FindFirstConnected(&find, "models"), OS_STS_SUCCESS);
  EXPECT_STREQ(find.szSerialNumber, "S1");
}
