// dev_pnpregister_test.cpp: a scanner without a device library for the
// session is entered in the PnP list by a transport object, made from the
// model's device library's configuration (read, never loaded), unless its
// serial number is below the model's minimum.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dev_pnpregister.h"
#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusb.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

TEST(DevPnpRegister, TheMinimumSerialNumberDecides) {
  COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  {
    OsLogCapture log(1);
    BareCfg cfg;
    testsupport::TempDir tmp;
    const std::string strHome = tmp / "home";
    std::filesystem::create_directories(strHome);
    std::filesystem::copy_file(testsupport::PeerSimscanner(), strHome + "/device.so");
    // The library's element of this friendly name asks for SIM1-000000,
    // which reads as the number 0.
    const char* szFriendly = "Simulated Duplex Scanner 1";
    struct Case {
      const char* szHome;
      const char* szFriendly;
      const char* szSerial;
      bool blRegistered;
    };
    const Case acase[] = {
        {strHome.c_str(), szFriendly, "SIM1-000042", true},  // 0 is not below 0
        {strHome.c_str(), szFriendly, "-5", false},
        {strHome.c_str(), szFriendly, nullptr, true},          // no serial number configured
        {strHome.c_str(), "Another Scanner", "-5", true},     // no minimum of its own
        {tmp.path().c_str(), szFriendly, "1", false},          // no device library
    };
    for (const Case& c : acase) {
      SCOPED_TRACE(std::string(c.szFriendly) + " " + (c.szSerial ? c.szSerial : "(none)"));
      COsUsb* posusb = reinterpret_cast<COsUsb*>(1);
      EXPECT_EQ(DevPnpRegister(c.szHome, c.szFriendly, "simduplex1", c.szSerial, &posusb), DEV_STS_SUCCESS);
      EXPECT_EQ(posusb != nullptr, c.blRegistered);
      delete posusb;
    }
    EXPECT_TRUE(log.Has("usbpnp>>> scanner doesn't meet the minimum serial number value...<-5> < <SIM1-000000>"));
    EXPECT_TRUE(log.Has("Can't find device.dll file, continuing anyways without registering in pnp.list..."));
  }
  delete posmem;
}
