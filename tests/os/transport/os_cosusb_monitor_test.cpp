// os_cosusb_monitor_test.cpp: the transport object's discovery monitor: made
// for a non-zero monitor mode, reached through the forwarders, absent in
// plain device use.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "os_cosdevicelist.h"
#include "os_cosresource.h"
#include "os_cosusb.h"
#include "os_cosusb_fixture.h"
#include "testpaths.h"

namespace {

// A default-constructed COsUsb has no monitor, so each forwarder must answer with its own
// fallback: a status, a null pointer or false.
TEST(OsUsbMonitor, PlainDeviceUseHasNoMonitor) {
  UsbServices services;
  COsUsb osusb;
  // Starting without a monitor still counts as success, so a caller can't tell from the status;
  // only the log line shows that nothing was started.
  EXPECT_EQ(osusb.MonitorStart(true), OS_STS_SUCCESS);
  EXPECT_TRUE(services.Log().Has("m_posmonitor is NULL..."));
  osusb.MonitorStop();
  EXPECT_EQ(osusb.MonitorGetSnapshot(false, false, OS_USBWIRE_USB), nullptr);
  EXPECT_EQ(osusb.MonitorConfigureGet(), nullptr);
  char* szOut = (char*)"untouched";
  EXPECT_EQ(osusb.MonitorConfigureSet("", "", "", &szOut, nullptr, nullptr), OS_STS_FAIL);
  EXPECT_EQ(osusb.MonitorConfigureNicsGet(), nullptr);
  EXPECT_FALSE(osusb.MonitorConfigureNicsSet("a", "b"));
  EXPECT_FALSE(osusb.MonitorConfigureNicsRevert("a", "b"));
  EXPECT_FALSE(osusb.MonitorConfigureNicsScanSsid("UpdateList", nullptr, nullptr));
  osusb.MonitorUserChanged("true", "1", "carol");
  // The list operations need no monitor, and refuse a missing list.
  COsDeviceList* posdevicelist = nullptr;
  // Two different nulls are tried: a valid pointer to an empty list variable, then no variable at
  // all.
  osusb.MonitorFreeSnapshot(&posdevicelist);
  osusb.MonitorFreeSnapshot(nullptr);
  EXPECT_EQ(osusb.MonitorLinkGetFirstAndLock("test", __FILE__, __LINE__, nullptr), nullptr);
  EXPECT_EQ(osusb.MonitorLinkGetNext(nullptr, nullptr), nullptr);
  osusb.MonitorLinkUnlock(nullptr);
  EXPECT_TRUE(services.Log().Has("argument is null..."));
  posdevicelist = new COsDeviceList();
  // The call takes over the heap list and clears the caller's pointer, so the test must not delete
  // it as well.
  osusb.MonitorFreeSnapshot(&posdevicelist);
  EXPECT_EQ(posdevicelist, nullptr);
}

// An event client over an installed model: the snapshot of its filter list
// walked through the transport, then given back.
TEST(OsUsbMonitor, AClientWalksItsSnapshotThroughTheTransport) {
  UsbServices services;
  const std::string strSys = services.Tmp() / "sys";
  // The folder name model1 has to match the folder element in the configuration below.
  const std::string strLib = strSys + "/model1/lib/device.so";
  std::filesystem::create_directories(strSys + "/model1/lib");
  // copy_file does not create parent directories, so they have to exist first. Working on a copy
  // keeps the built library unchanged when its resource is written.
  std::filesystem::copy_file(testsupport::PeerDeviceevent(), strLib);
  // Both entries share one folder and vendor id and differ only in pid, so a single installed
  // library should give two list entries, 0x5d01 and 0x5d02.
  std::string strConfig =
      "<devdevicelist><zpscannerservice>true</zpscannerservice><devicelist>"
      "<device><group>models</group><devicetype>adf</devicetype><folder>model1</folder>"
      "<usb><vid>0x7a50</vid><pid>0x5d01</pid></usb></device>"
      "<device><group>models</group><devicetype>adf</devicetype><folder>model1</folder>"
      "<usb><vid>0x7a50</vid><pid>0x5d02</pid></usb></device></devicelist></devdevicelist>";
  COsResource osresource;
  ASSERT_EQ(osresource.Update(strLib.c_str(), "DEVICECONFIG", OS_RESOURCETYPE_TEXT, strConfig.size(), &strConfig[0], 0,
                              nullptr, false, false),
            OS_STS_SUCCESS);
  // The directories are set before the transport is constructed. The store keeps the text's
  // address, so strSys must outlive its use.
  services.Set(OS_CFGTAG_SYSTEMDIRECTORY, strSys.c_str());
  services.Set(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, services.Tmp().path().c_str());
  COsUsb osusb(nullptr, nullptr, nullptr, nullptr, false, (EOSUSBMONITORMODE)3, nullptr, nullptr, nullptr, nullptr,
               false, nullptr, 0, false);
  COsDeviceList* posdevicelist = osusb.MonitorGetSnapshot(false, false, OS_USBWIRE_USB);
  ASSERT_NE(posdevicelist, nullptr);
  std::vector<uint32_t> vPids;
  // The first call takes the list lock and the later ones walk under it. The pids are copied out,
  // so the check needs neither the lock nor the list.
  for (OsUsbFind* p = osusb.MonitorLinkGetFirstAndLock("test", __FILE__, __LINE__, posdevicelist); p;
       p = osusb.MonitorLinkGetNext(posdevicelist, p))
    vPids.push_back(p->lPid);
  // Reaching the end of the walk does not replace this call; the lock is given back before the
  // list is freed.
  osusb.MonitorLinkUnlock(posdevicelist);
  // The comparison is ordered, so the entries must also come in configuration order.
  EXPECT_EQ(vPids, (std::vector<uint32_t>{0x5d01, 0x5d02}));
  osusb.MonitorFreeSnapshot(&posdevicelist);
  EXPECT_EQ(posdevicelist, nullptr);
  EXPECT_TRUE(services.Log().HasNot("m_posmonitor is NULL..."));
}

}  // namespace
