// os_cosnetclass_test.cpp: the kind of a network interface, from a sysfs-like
// folder of interfaces (and udev's DEVTYPE), whatever the interface is named.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "os_cosnetclass.h"
#include "testsupport.h"

namespace {

// The fixture builds fake interface folders under a temporary directory and points
// COsNetClass::s_szSysfsNet at them, so Classify judges the test's marks instead of the machine's.
// That static is shared by the whole process: the constructor saves the old pointer and the
// destructor puts it back, and the last test, which asks about the real loopback, runs without the
// fixture. Interface has to create a folder before Classify is asked about it.
class NetClass : public ::testing::Test {
 protected:
  NetClass() : m_strNet(m_tmp / "net"), m_szSaved(COsNetClass::s_szSysfsNet) {
    mkdir(m_strNet.c_str(), 0755);
    // The static borrows m_strNet's buffer, so the string must stay unchanged until the destructor
    // restores the old pointer.
    COsNetClass::s_szSysfsNet = m_strNet.c_str();
  }
  ~NetClass() override { COsNetClass::s_szSysfsNet = m_szSaved; }
  // An interface folder with its link type and, when given, a marker entry.
  void Interface(const char* a_szName, const char* a_szType, const char* a_szMarker = nullptr) {
    const std::string str = m_strNet + "/" + a_szName;
    mkdir(str.c_str(), 0755);
    testsupport::WriteFile(str + "/type", std::string(a_szType) + "\n");
    if (a_szMarker) mkdir((str + "/" + a_szMarker).c_str(), 0755);
  }

  testsupport::TempDir m_tmp;
  std::string m_strNet;
  const char* m_szSaved;
};

TEST_F(NetClass, TheSystemsMarksDecideNotTheName) {
  Interface("enp3s0", "1");
  Interface("eth0", "1");
  Interface("wlp2s0", "1", "wireless");
  Interface("wlan0", "1", "phy80211");
  Interface("lo", "772");
  Interface("ppp0", "512");
  Interface("wlx00c0", "1");  // a Wi-Fi stick whose sysfs marks are missing: udev's DEVTYPE says it
  // "../net/eth0" leads back to the eth0 folder made above, so UNDEFINED there shows the name
  // itself is refused, not that the folder is missing. wlx00c0 appears twice: "wlan" makes it
  // WIFI, null leaves it ETHER.
  struct Case {
    const char* szName;
    const char* szDevType;
    EOSUSBWIRE eosusbwire;
  } const acase[] = {
      {"enp3s0", nullptr, OS_USBWIRE_ETHER},   {"eth0", nullptr, OS_USBWIRE_ETHER},
      {"wlp2s0", nullptr, OS_USBWIRE_WIFI},    {"wlan0", "", OS_USBWIRE_WIFI},
      {"wlx00c0", "wlan", OS_USBWIRE_WIFI},    {"wlx00c0", nullptr, OS_USBWIRE_ETHER},
      {"lo", nullptr, OS_USBWIRE_UNDEFINED},   {"ppp0", nullptr, OS_USBWIRE_UNDEFINED},
      {"gone0", nullptr, OS_USBWIRE_UNDEFINED}, {"../net/eth0", nullptr, OS_USBWIRE_UNDEFINED},
      {"..", nullptr, OS_USBWIRE_UNDEFINED},   {"", "wlan", OS_USBWIRE_UNDEFINED},
      {nullptr, nullptr, OS_USBWIRE_UNDEFINED},
  };
  for (const Case& c : acase)
    EXPECT_EQ(COsNetClass::Classify(c.szName, c.szDevType), c.eosusbwire) << (c.szName ? c.szName : "(null)");
}

TEST_F(NetClass, OnlyPlainInterfaceNamesPass) {
  // The last name here has 15 characters and passes; its 16-character sibling below is refused.
  for (const char* sz : {"eth0", "enp3s0", "wlp2s0", "br-1a2b.10", "veth@if3", "a23456789012345"})
    EXPECT_TRUE(COsNetClass::IsPlainInterfaceName(sz)) << sz;
  for (const char* sz : {"", ".", "..", "a/b", "-i eth0", "eth0;reboot", "-x", "a234567890123456", "eth0\n"})
    EXPECT_FALSE(COsNetClass::IsPlainInterfaceName(sz)) << sz;
}

TEST(NetClassReal, TheLoopbackOfThisMachineIsNoAdapter) {
  struct stat st;
  if (stat("/sys/class/net/lo", &st) != 0) GTEST_SKIP() << "no sysfs network folder here";
  EXPECT_EQ(COsNetClass::Classify("lo", nullptr), OS_USBWIRE_UNDEFINED);
}

}  // namespace
