// The transport object's lifecycle and the device lock, within one process
// and across two.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os_cosusb_fixture.h"
#include "os_cosusb_impl.h"
#include "os_oschild.h"
#include "testpaths.h"

namespace {

const std::string kHelper = std::string(testsupport::TestBinDir()) + "/os_cosusb_lock_helper";

// The transport's waits, recorded instead of slept.
std::vector<int> s_vWaits;
void RecordWait(int a_iMilliseconds) { s_vWaits.push_back(a_iMilliseconds); }

class OsUsbLock : public ::testing::Test {
 protected:
  OsUsbLock() {
    s_vWaits.clear();
    m_pfnSleep = g_pfnOsUsbSleep;
    g_pfnOsUsbSleep = RecordWait;
  }
  ~OsUsbLock() override { g_pfnOsUsbSleep = m_pfnSleep; }

  // Init in simulation and an open of the stand-in scanner with this serial.
  EOSSTS Open(COsUsb* a_posusb, const char* a_szSerial) {
    EOSSTS eossts = a_posusb->Init(OS_USBWIRE_USB, nullptr, kSimOptions, nullptr);
    if (eossts != OS_STS_SUCCESS) return eossts;
    m_find = TestFind(a_szSerial);
    OsUsbOpen open{};
    open.pvHandle = &m_find;
    return a_posusb->OpenAndLock(&open, true);
  }
  std::string LockFile(const char* a_szSerial) {
    char sz[512];
    OsUsbLockFileName(sz, sizeof(sz), m_services.DeviceFolder().c_str(), kTestVid, kTestPid, a_szSerial);
    return sz;
  }

  UsbServices m_services{1};
  OsUsbFind m_find{};
  void (*m_pfnSleep)(int);
};

}  // namespace

TEST_F(OsUsbLock, InitAcceptsWireMasksOneToSeventeen) {
  for (int iWires : {0, 18}) {
    COsUsb osusb;
    EXPECT_EQ(osusb.Init(iWires, nullptr, kSimOptions, nullptr), OS_STS_FAIL) << iWires;
    EXPECT_TRUE(m_services.Log().Has("usb>>> please specify one or more valid wires..." + std::to_string(iWires)));
  }
  COsUsb osusb;
  EXPECT_EQ(osusb.Init(17, nullptr, kSimOptions, nullptr), OS_STS_SUCCESS);
}

TEST_F(OsUsbLock, OpenHoldsTheDeviceFileUntilClose) {
  COsUsb osusb;
  ASSERT_EQ(Open(&osusb, "SN0001"), OS_STS_SUCCESS);
  EXPECT_EQ(LockFile("SN0001"), m_services.DeviceFolder() + "/usb7a505d01SN0001.lock");
  struct stat st;
  EXPECT_EQ(stat(LockFile("SN0001").c_str(), &st), 0);
  EXPECT_EQ(osusb.IsLocked(), 1);
  // This process's own lock is not "busy", and asking never drops it.
  EXPECT_EQ(COsUsb::IsBusy(nullptr), 0);
  EXPECT_EQ(osusb.IsLocked(), 1);
  // A second Init while open is refused; a second open description too.
  EXPECT_EQ(osusb.Init(1, nullptr, kSimOptions, nullptr), OS_STS_FAIL);
  OsUsbOpen open{};
  open.pvHandle = &m_find;
  EXPECT_EQ(osusb.OpenAndLock(&open, true), OS_STS_FAIL);
  EXPECT_TRUE(m_services.Log().Has("usb>>> device is already open..."));
  osusb.Close(false, "test", __LINE__);
  EXPECT_EQ(osusb.IsLocked(), 0);
}

TEST_F(OsUsbLock, NestedLocksCountAndTheLastUnlockReleases) {
  COsUsb osusb;
  ASSERT_EQ(Open(&osusb, "SN0002"), OS_STS_SUCCESS);
  EXPECT_EQ(osusb.Lock(0), OS_STS_SUCCESS);
  EXPECT_EQ(osusb.IsLocked(), 2);
  EXPECT_EQ(osusb.Unlock(), OS_STS_SUCCESS);
  EXPECT_EQ(osusb.IsLocked(), 1);
  OsChild child({kHelper, "try", m_services.DeviceFolder(), "SN0002"});
  EXPECT_EQ(child.ReadLine(), "4");
  EXPECT_EQ(osusb.Unlock(), OS_STS_SUCCESS);
  EXPECT_EQ(osusb.IsLocked(), 0);
  EXPECT_EQ(osusb.Unlock(), OS_STS_SUCCESS);
  EXPECT_EQ(osusb.IsLocked(), 0);
  OsChild child2({kHelper, "try", m_services.DeviceFolder(), "SN0002"});
  EXPECT_EQ(child2.ReadLine(), "0");
}

TEST_F(OsUsbLock, AnotherProcessHoldingTheScannerMakesItBusy) {
  std::string strDevice = m_services.DeviceFolder();
  OsChild child({kHelper, "hold", strDevice, "SN0003"});
  ASSERT_EQ(child.ReadLine(), "locked");
  EXPECT_EQ(COsUsb::IsBusy(nullptr), 1);
  EXPECT_EQ(COsUsb::IsBusy(strDevice.c_str()), 1);
  COsUsb osusb;
  EXPECT_EQ(Open(&osusb, "SN0003"), OS_STS_BUSY);
  // Six tries one second apart (the waits of the design, not slept here).
  EXPECT_EQ(s_vWaits, std::vector<int>(5, 1000));
  EXPECT_TRUE(m_services.Log().Has("usb>>> unable to acquire device lock...<4>"));
  child.CloseInput();
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(COsUsb::IsBusy(nullptr), 0);
  EXPECT_EQ(Open(&osusb, "SN0003"), OS_STS_SUCCESS);
}

TEST_F(OsUsbLock, BusyTestNeedsADeviceFolder) {
  EXPECT_EQ(COsUsb::IsBusy((m_services.Tmp() / "nosuchdevice").c_str()), -1);
  mkdir((m_services.Tmp() / "devices").c_str(), 0700);
  EXPECT_EQ(COsUsb::IsBusy((m_services.Tmp() / "devices").c_str()), -1);
  mkdir((m_services.Tmp() / "Device").c_str(), 0700);
  EXPECT_EQ(COsUsb::IsBusy((m_services.Tmp() / "Device").c_str()), 0);
  // No device folder yet at all.
  EXPECT_EQ(COsUsb::IsBusy(nullptr), -1);
}

TEST_F(OsUsbLock, SerialCannotMoveTheLockFile) {
  EXPECT_EQ(LockFile("../../x/y z"), m_services.DeviceFolder() + "/usb7a505d01xyz.lock");
  COsUsb osusb;
  ASSERT_EQ(Open(&osusb, "../evil"), OS_STS_SUCCESS);
  struct stat st;
  EXPECT_EQ(stat((m_services.DeviceFolder() + "/usb7a505d01evil.lock").c_str(), &st), 0);
}

TEST_F(OsUsbLock, PlantedLinkIsNotFollowed) {
  mkdir(m_services.DeviceFolder().c_str(), 0700);
  const std::string strTarget = m_services.Tmp() / "victim";
  ASSERT_EQ(symlink(strTarget.c_str(), LockFile("SN0004").c_str()), 0);
  COsUsb osusb;
  EXPECT_EQ(Open(&osusb, "SN0004"), OS_STS_FAIL);
  struct stat st;
  EXPECT_NE(stat(strTarget.c_str(), &st), 0);
  EXPECT_TRUE(m_services.Log().Has("device lock deviceLock failed to open Lock file..."));
  // The lock stays disabled for this object: later locks succeed without it.
  EXPECT_EQ(osusb.Lock(0), OS_STS_SUCCESS);
  EXPECT_TRUE(m_services.Log().Has("device lock has been disabled..."));
}

TEST_F(OsUsbLock, AnotherTransportObjectOfThisProcessFindsTheScannerBusy) {
  COsUsb osusb;
  ASSERT_EQ(Open(&osusb, "SN0006"), OS_STS_SUCCESS);
  // The lock belongs to the open file, not to the process: a second object
  // here is refused like another process, and the try is named in the log.
  COsUsb osusbSecond;
  EXPECT_EQ(Open(&osusbSecond, "SN0006"), OS_STS_BUSY);
  EXPECT_TRUE(m_services.Log().Has("File is already locked...<devicelock.once>"));
  // Every user's session must be able to lock it.
  struct stat st;
  ASSERT_EQ(lstat(LockFile("SN0006").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  osusb.Close(false, "test", __LINE__);
  OsChild child({kHelper, "try", m_services.DeviceFolder(), "SN0006"});
  EXPECT_EQ(child.ReadLine(), "0");
}

TEST_F(OsUsbLock, AFifoAtTheLockFilesNameIsRefusedWithoutBlocking) {
  mkdir(m_services.DeviceFolder().c_str(), 0700);
  ASSERT_EQ(mkfifo(LockFile("SN0007").c_str(), 0666), 0);
  COsUsb osusb;
  EXPECT_EQ(Open(&osusb, "SN0007"), OS_STS_FAIL);
  EXPECT_TRUE(m_services.Log().Has("device lock deviceLock failed to open Lock file..."));
}

// Another user's lock file is never locked on (he could remove it and make
// it anew while it is held, so that two sessions would hold two files): the
// scanner counts as his, and his file is left as it was.
TEST_F(OsUsbLock, AnotherUsersLockFileIsNeverLockedOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (uid 65534)";
  ASSERT_EQ(mkdir(m_services.DeviceFolder().c_str(), 0755), 0);
  const std::string strLock = LockFile("SN0008");
  testsupport::WriteFile(strLock, "");
  ASSERT_EQ(chmod(strLock.c_str(), 0644), 0);
  ASSERT_EQ(chown(strLock.c_str(), 65534, 65534), 0);
  COsUsb osusb;
  EXPECT_EQ(Open(&osusb, "SN0008"), OS_STS_BUSY);
  EXPECT_EQ(osusb.IsLocked(), 0);
  struct stat st;
  ASSERT_EQ(lstat(strLock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_uid, 65534u);
}

TEST_F(OsUsbLock, CloseReleasesEveryNestedLockAtOnce) {
  COsUsb osusb;
  ASSERT_EQ(Open(&osusb, "SN0005"), OS_STS_SUCCESS);
  ASSERT_EQ(osusb.Lock(0), OS_STS_SUCCESS);
  osusb.Close(false, "test", __LINE__);
  OsChild child({kHelper, "try", m_services.DeviceFolder(), "SN0005"});
  EXPECT_EQ(child.ReadLine(), "0");
  EXPECT_EQ(osusb.IsLocked(), 0);
  EXPECT_TRUE(m_services.Log().Has("ResourceUnlock: device IsDeviceLocked called with no device..."));
}

TEST_F(OsUsbLock, WithoutTheUsbLibraryOnlySimulationInitialises) {
  COsUsb osusb;
  EXPECT_EQ(osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr), OS_STS_FAIL);
  EXPECT_TRUE(m_services.Log().Has("openusb_init failed..."));
}

TEST_F(OsUsbLock, SkipCloseLeavesTheDeviceOpen) {
  COsUsb* posusb = new COsUsb(nullptr, nullptr, nullptr, nullptr, true);
  ASSERT_EQ(Open(posusb, "SN0006"), OS_STS_SUCCESS);
  posusb->Close(false, "test", __LINE__);
  EXPECT_EQ(posusb->IsLocked(), 1);
  EXPECT_TRUE(m_services.Log().Has("usb>>> closing osusb (skip requested)..."));
  delete posusb;
}
