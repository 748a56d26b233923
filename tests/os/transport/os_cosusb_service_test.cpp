// The scanner-service checks: the service's process is found by the Brand's
// service name (its process id given back), the fixed answers of this
// platform, and the installation-file data that is never there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "os_cosusb_fixture.h"
#include "os_oschild.h"

TEST(OsUsbService, RunningServiceIsFoundByTheBrandsServiceNameWithItsProcessId) {
  UsbServices services;
  // A name no other process on the machine carries.
  const std::string strName = "qvmsvc" + std::to_string(getpid());
  testsupport::TempDir tmp;
  const std::string strProgram = tmp / strName;
  std::filesystem::copy_file("/bin/sleep", strProgram);
  chmod(strProgram.c_str(), 0755);
  services.SetBrand(OS_CFGTAG_SERVICENAME, strName.c_str());
  unsigned long ulPid = 99;
  EXPECT_EQ(COsUsb::IsZpScannerServiceRunning(&ulPid), 0);
  EXPECT_EQ(ulPid, 0u);
  OsChild child({strProgram, "60"});
  ASSERT_GT(child.Pid(), 0);
  // The child's command line is in place once it runs the program.
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (COsUsb::IsZpScannerServiceRunning(&ulPid) != 1) {
    ASSERT_LT(std::chrono::steady_clock::now(), tEnd) << "the service process was not found";
    std::this_thread::yield();
  }
  EXPECT_EQ(ulPid, (unsigned long)child.Pid());
  EXPECT_EQ(COsUsb::IsZpScannerServiceRunning(nullptr), 1);
  child.Kill();
  EXPECT_EQ(COsUsb::IsZpScannerServiceRunning(&ulPid), 0);
}

TEST(OsUsbService, InstallationDataIsEmptyAndNoChangeIsRecorded) {
  UsbServices services;
  COsUsb osusb;
  char sz[8] = "text";
  EXPECT_STREQ(osusb.GetInfData("DriverVer", sz, sizeof(sz)), "");
  EXPECT_STREQ(sz, "");
  EXPECT_STREQ(osusb.GetInfData("DriverVer", nullptr, 0), "");
  EXPECT_STREQ(osusb.PnpGetChange(), "");
  bool blFlag = true;
  EXPECT_EQ(COsUsb::IsZpScannerServiceAvailable(false, &blFlag), 0);
  EXPECT_FALSE(blFlag);
}
