// os_coslinuxlsusb_test.cpp: the snapshot of plugged-in scanners, from a
// sysfs-like tree and from "lsusb -v" output (the stand-in program of
// peers/usbtools): configured devices only, each once, with endpoints and
// speed from lsusb.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_coslinuxlsusb.h"
#include "os_cosmem.h"
#include "os_cosprogrampath.h"
#include "os_oslogcapture.h"
#include "os_sysfstree.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

OsUsbFind Configured(uint32_t a_u32Vid, uint32_t a_u32Pid) {
  OsUsbFind osusbfind;
  memset(&osusbfind, 0, sizeof(osusbfind));
  osusbfind.eosusbwire = OS_USBWIRE_USB;
  osusbfind.lVid = a_u32Vid;
  osusbfind.lPid = a_u32Pid;
  strcpy(osusbfind.szFolder, "m100");
  strcpy(osusbfind.szModelName, "M100");
  osusbfind.u8Complete = 1;
  return osusbfind;
}

// One lsusb -v device block.
std::string Block(const char* a_szId, const char* a_szSerial, const std::vector<const char*>& a_vszPacket) {
  // Takes one packet size for each endpoint and opens a new interface after two of them. Three
  // sizes therefore give 0x81 and 0x82 in the first interface and 0x83 in the second. The address
  // is "0x8" plus a decimal number, so it works for up to nine endpoints.
  std::string str = std::string("Bus 001 Device 004: ID ") + a_szId + " Maker Scanner\nDevice Descriptor:\n";
  str += std::string("  iSerial                 3 ") + a_szSerial + "\n";
  int i = 0;
  for (const char* szPacket : a_vszPacket) {
    if (i % 2 == 0) str += "    Interface Descriptor:\n";
    str += "      Endpoint Descriptor:\n        bEndpointAddress     0x8" + std::to_string(i + 1) + "  EP IN\n";
    str += std::string("        wMaxPacketSize     ") + szPacket + "  1x 512 bytes\n";
    i++;
  }
  // The empty line ends the device block; ParseLine answers true on it.
  return str + "\n";
}

class LinuxLsUsb : public ::testing::Test {
 protected:
  // The initialisers depend on the order of the members: m_sysfs needs m_tmp, and m_strDevices
  // needs m_sysfs.
  LinuxLsUsb() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_sysfs(m_tmp.path()), m_strDevices(m_sysfs.Devices()) {
    COsProgramPath::Set(OS_PROGRAMPATH_SYSFSUSB, m_strDevices.c_str());
    m_configured.LinkCreate(&m_osusbfindScanner);
  }
  ~LinuxLsUsb() override {
    COsProgramPath::Set(OS_PROGRAMPATH_SYSFSUSB, nullptr);
    COsProgramPath::Set(OS_PROGRAMPATH_LSUSB, nullptr);
  }
  // The stand-in lsusb with this scenario; ForceUseLsusb on.
  void UseLsusb(const std::string& a_strScenario) {
    ASSERT_EQ(testsupport::RunCommand("cp '" + std::string(testsupport::SourceDir()) + "/peers/usbtools/lsusb' '" + m_strLsusb +
                                      "'"),
              0);
    testsupport::WriteFile(m_strLsusb + ".scenario", a_strScenario);
    COsProgramPath::Set(OS_PROGRAMPATH_LSUSB, m_strLsusb.c_str());
    // Without this setting the snapshot would come from the sysfs tree.
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USELSUSB, "1");
  }
  std::vector<OsUsbOpen> Snapshot(COsDeviceList* a_posdevicelist) {
    // A new object for each call, so each snapshot is read afresh. The records are copied while
    // the list is locked, because the object and its list are gone on return.
    COsLinuxLsUsb oslinuxlsusb(a_posdevicelist);
    std::vector<OsUsbOpen> v;
    for (OsUsbOpen* p = oslinuxlsusb.GetFirstAndLock(); p; p = oslinuxlsusb.GetNext(p)) v.push_back(*p);
    oslinuxlsusb.Unlock();
    return v;
  }

  // Deleted after the members below (their lists free through it).
  std::unique_ptr<COsMem> m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  SysfsTree m_sysfs;
  std::string m_strDevices;
  std::string m_strLsusb = m_tmp / "lsusb";
  OsUsbFind m_osusbfindScanner = Configured(0x1a2b, 0x3c4d);
  COsDeviceList m_configured;
};

TEST_F(LinuxLsUsb, TheSysfsTreeGivesConfiguredScannersWithASerialNumberOnce) {
  m_sysfs.Add("", "1-1", "1a2b", "3c4d", "12345");
  m_sysfs.Add("1-1", "1-1.1", "1a2b", "3c4d", "67890");  // also reached below its hub
  m_sysfs.Add("", "1-2", "1a2b", "3c4d", "");            // no serial number
  m_sysfs.Add("", "1-3", "046d", "c31c", "K1");          // a keyboard
  // Two devices pass: 1-2 has no serial number and 1-3 is not in the configured list. The snapshot
  // with a null list at the end drops only the second condition, so K1 joins them and makes three.
  std::vector<OsUsbOpen> v = Snapshot(&m_configured);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_STREQ(v[0].osusbfind.szSerialNumber, "12345");
  EXPECT_STREQ(v[1].osusbfind.szSerialNumber, "67890");
  EXPECT_STREQ(v[0].osusbfind.szFolder, "m100");  // merged with the configured record
  EXPECT_EQ(v[0].osusbfind.eosusbwire, OS_USBWIRE_USB);
  EXPECT_EQ(v[0].osusbfind.u32Pnp, (uint32_t)OS_USBMONITORACTION_ADDED);
  // Without a configured list every device with a serial number counts.
  EXPECT_EQ(Snapshot(nullptr).size(), 3u);
}

TEST_F(LinuxLsUsb, ASnapshotStopsAt128Records) {
  // All 130 devices match the configured scanner and have serial numbers of their own, so only the
  // limit can drop the last two.
  for (int i = 0; i < 130; i++) m_sysfs.Add("", "2-" + std::to_string(i), "1a2b", "3c4d", std::to_string(i).c_str());
  EXPECT_EQ(Snapshot(&m_configured).size(), 128u);
}

TEST_F(LinuxLsUsb, LsusbGivesSpeedEndpointsAndSerialOfConfiguredDevicesOnly) {
  // The root hub has a serial number but is not configured, so it must not appear. The last block
  // has the configured product with vendor 0000 and must be left out too.
  std::string str = "Bus 001 Device 001: ID 1d6b:0002 Root Hub\nDevice Descriptor:\n  iSerial 1 0000:00:14.0\n\n";
  str += Block("1a2b:3c4d", "A1", {"0x0200", "0x0200", "0x0040"});
  str += Block("1a2b:3c4d", "A2", {"0x0040"});
  str += Block("1a2b:3c4d", "A3", {"0x0008"});
  str += Block("1a2b:3c4d", "A4", {"0x0400"});
  str += "Bus 002 Device 003: ID 0000:3c4d zero vendor\n  iSerial 3 Z\n\n";
  UseLsusb(str);
  std::vector<OsUsbOpen> v = Snapshot(&m_configured);
  ASSERT_EQ(v.size(), 4u) << m_log.Text();
  // The sizes are hexadecimal: 0x0200 is 512 and gives USB 2.0, 0x0040 is 64 and 0x0008 is 8, both
  // USB 1.1, and 0x0400 is 1024 and gives 3.x. A1 stays at 2.0 although its last endpoint has only
  // 64.
  const struct {
    const char* szSerial;
    EOSUSBVERSION eosusbversion;
  } acase[] = {{"A1", OS_USBVERSION_20}, {"A2", OS_USBVERSION_11}, {"A3", OS_USBVERSION_11}, {"A4", OS_USBVERSION_3X}};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_STREQ(v[i].osusbfind.szSerialNumber, acase[i].szSerial);
    EXPECT_STREQ(v[i].osusbfind.szUsbSerialNumber, acase[i].szSerial);
    EXPECT_EQ(v[i].osusbfind.eosusbversion, acase[i].eosusbversion) << acase[i].szSerial;
    EXPECT_STREQ(v[i].osusbfind.szFolder, "m100");
  }
  // Endpoints in order; the second interface block writes over the first's.
  EXPECT_EQ(v[0].aosusbopenpipe[0].u8Endpoint, 0x83);
  // Filling starts again at slot 0 with each interface, so 0x83 replaces 0x81 while 0x82 keeps
  // slot 1. Slot 2 was not reached and is still zero.
  EXPECT_EQ(v[0].aosusbopenpipe[1].u8Endpoint, 0x82);
  EXPECT_EQ(v[0].aosusbopenpipe[2].u8Endpoint, 0);
  // Only a packet size under 64 is reported, once.
  const std::string strLog = m_log.Text();
  EXPECT_NE(strLog.find("Invalid uReadDataAlignment, assuming 64 (USB 1.1)...8"), std::string::npos) << strLog;
  // A2 has exactly 64, the normal size for USB 1.1, so it must pass without a message.
  EXPECT_EQ(strLog.find("Invalid uReadDataAlignment, assuming 64 (USB 1.1)...64"), std::string::npos);
  // lsusb got "-v" as an argument of its own.
  EXPECT_EQ(testsupport::ReadFile(m_strLsusb + ".scenario.trace"), "<-v>\n");
}

TEST_F(LinuxLsUsb, ParseLineKeepsTheEndpointsWithinThePipeTable) {
  COsLinuxLsUsb oslinuxlsusb(nullptr);
  OsUsbOpen osusbopen;
  // The zeroes matter for the last check, which reads u8KeepOnClose to see whether anything ran
  // over the table.
  memset(&osusbopen, 0, sizeof(osusbopen));
  // ParseLine's result tells whether the device block is complete. The descriptor lines here
  // answer false, and only the line break further down answers true.
  EXPECT_FALSE(oslinuxlsusb.ParseLine(&osusbopen, "Bus 001 Device 004: ID 1a2b:3c4d x"));
  EXPECT_FALSE(oslinuxlsusb.ParseLine(&osusbopen, "Interface Descriptor:"));
  for (int i = 0; i < 40; i++) {
    EXPECT_FALSE(oslinuxlsusb.ParseLine(&osusbopen, "Endpoint Descriptor:"));
    EXPECT_FALSE(oslinuxlsusb.ParseLine(&osusbopen, "bEndpointAddress 0x81"));
  }
  EXPECT_FALSE(oslinuxlsusb.ParseLine(&osusbopen, "wMaxPacketSize"));  // no value: 0, USB 1.1 assumed
  EXPECT_TRUE(oslinuxlsusb.ParseLine(&osusbopen, "\n"));
  // The last slot is filled, so the limit does not cut the table one slot short either.
  EXPECT_EQ(osusbopen.aosusbopenpipe[kOsUsbPipes - 1].u8Endpoint, 0x81);
  EXPECT_EQ(osusbopen.u8KeepOnClose, 0);  // nothing written past the table
}

TEST_F(LinuxLsUsb, AMissingLsusbGivesNoSnapshot) {
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USELSUSB, "1");
  const std::string strMissing = m_tmp / "nolsusb";
  COsProgramPath::Set(OS_PROGRAMPATH_LSUSB, strMissing.c_str());
  COsLinuxLsUsb oslinuxlsusb(&m_configured);
  EXPECT_EQ(oslinuxlsusb.GetFirstAndLock(), nullptr);
  // Needed although the list came back null: GetFirstAndLock holds its lock in that case as well.
  oslinuxlsusb.Unlock();
  EXPECT_NE(m_log.Text().find("Spawn failed..."), std::string::npos);
}

}  // namespace
