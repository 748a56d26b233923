// os_cosusbenum_test.cpp: the USB devices attached now, from a sysfs-like
// tree (each device once, a serial number needed, at most 128) and from
// lsusb's output (a scripted program, and the real one on this machine).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusb.h"
#include "os_cosusbenum.h"
#include "os_oslogcapture.h"
#include "os_sysfstree.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

// "vid:pid:serial" of every record.
std::vector<std::string> Snapshot() {
  // A new enumerator for each call, so a test can change the tree, the lsusb path or the
  // configuration between two calls and compare the results.
  COsUsbEnum osusbenum;
  osusbenum.UpdateList();
  std::vector<std::string> v;
  for (OsUsbFind* p = osusbenum.GetFirst("test", __FILE__, __LINE__); p; p = osusbenum.GetNext()) {
    // Both ids are padded to four hex digits, so product 1 reads "0001"; a serial number too long
    // for the 300 bytes is cut, not written past the end.
    char sz[300];
    snprintf(sz, sizeof(sz), "%04x:%04x:%s", p->lVid, p->lPid, p->szSerialNumber);
    v.push_back(sz);
  }
  return v;
}

class UsbEnum : public ::testing::Test {
 protected:
  // Members are made in the order of their declaration: m_strDevices asks m_sysfs for its path,
  // and m_sysfs needs the folder of m_tmp. Moving a declaration can break this.
  UsbEnum() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_sysfs(m_tmp.path()), m_strDevices(m_sysfs.Devices()) {
    m_szSysfs = COsUsbEnum::s_szSysfsDevices;
    m_szLsusb = COsUsbEnum::s_szLsusb;
    // The static holds only a pointer, so the string is a member that lives as long as the
    // fixture.
    COsUsbEnum::s_szSysfsDevices = m_strDevices.c_str();
  }
  ~UsbEnum() override {
    // Both statics belong to the whole process. They are put back before m_strDevices goes, so no
    // later test reads a pointer to a freed string.
    COsUsbEnum::s_szSysfsDevices = m_szSysfs;
    COsUsbEnum::s_szLsusb = m_szLsusb;
    delete m_posmem;
  }

  COsMem* m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  SysfsTree m_sysfs;
  std::string m_strDevices;
  const char* m_szSysfs;
  const char* m_szLsusb;
};

TEST_F(UsbEnum, TheSysfsTreeGivesEachDeviceWithASerialNumberOnce) {
  m_sysfs.Add("", "1-1", "7a50", "5d01", "SIM1-000042");
  // The prefix "0x" is accepted: the record reads 1234, like an id written without it.
  m_sysfs.Add("1-1", "1-1.2", "0x1234", "0001", "X");  // also reached below its hub
  m_sysfs.Add("", "1-3", "7a50", "5d02", "");           // no serial number
  m_sysfs.Add("", "1-4", "7a50", "5d01", "SIM1-000042"); // the same as 1-1
  m_sysfs.Add("", "1-5", "7a50", "5d01", "SIM1-000043");
  m_sysfs.Add("", "1-6", "0000", "5d01", "Z");          // no vendor id
  // Three of the six devices remain, and the vector comparison also fixes their order.
  EXPECT_EQ(Snapshot(), (std::vector<std::string>{"7a50:5d01:SIM1-000042", "1234:0001:X", "7a50:5d01:SIM1-000043"}));
  // lsusb asked for but missing: the tree still answers.
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USELSUSB, "0x1");
  // A named string, because s_szLsusb keeps its c_str() until the fixture restores it.
  const std::string strMissing = m_tmp / "nolsusb";
  COsUsbEnum::s_szLsusb = strMissing.c_str();
  EXPECT_EQ(Snapshot().size(), 3u);
}

TEST_F(UsbEnum, ASnapshotStopsAt128Records) {
  // The serial numbers "0" to "129" all differ, so only the limit, not the removal of duplicates,
  // can drop the last two.
  for (int i = 0; i < 130; i++) m_sysfs.Add("", "2-" + std::to_string(i), "7a50", "5d01", std::to_string(i).c_str());
  EXPECT_EQ(Snapshot().size(), 128u);
}

TEST_F(UsbEnum, LsusbOutputGivesItsIdPairs) {
  std::string strOut = "Bus 001 Device 002: ID 8087:0024 Some Maker Hub\r\nBus 001 Device 003: ID 7a50:5d01 Scanner\n\n";
  strOut += std::string(600, 'x') + " 1111:2222\n";  // past a line's 511 characters
  testsupport::WriteFile(m_tmp / "out.txt", strOut);
  testsupport::WriteFile(m_tmp / "lsusb", "#!/bin/sh\ncat '" + (m_tmp / "out.txt") + "'\n");
  // Without the execute bit the script could not be started as a program.
  chmod((m_tmp / "lsusb").c_str(), 0755);
  const std::string strLsusb = m_tmp / "lsusb";
  COsUsbEnum::s_szLsusb = strLsusb.c_str();
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USELSUSB, "1");
  // These lines carry no serial number, yet the records are kept with an empty third field, unlike
  // devices of the tree. The pair 1111:2222 behind the 600 characters gives no record.
  EXPECT_EQ(Snapshot(), (std::vector<std::string>{"8087:0024:", "7a50:5d01:"})) << m_log.Text();
}

TEST_F(UsbEnum, TheRealLsusbOfThisMachineIsRead) {
  if (access("/usr/bin/lsusb", X_OK) != 0) GTEST_SKIP() << "no lsusb on this machine";
  std::string strOut;
  testsupport::RunCommand("/usr/bin/lsusb", &strOut);
  size_t sizetLines = 0;
  // One " ID " is counted for each device line; the search goes on one character later, so it ends
  // at the last match.
  for (size_t at = strOut.find(" ID "); at != std::string::npos; at = strOut.find(" ID ", at + 1)) sizetLines++;
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USELSUSB, "1");
  // Holds only if no device comes or goes between the two runs of lsusb. With 130 lines, 128
  // records are expected.
  EXPECT_EQ(Snapshot().size(), sizetLines > 128 ? 128 : sizetLines) << strOut;
}

TEST_F(UsbEnum, TheAttachedScannerNamesItsConfigurationElement) {
  const std::string strLib = m_tmp / "opt/zunar/simduplex1/lib";
  ASSERT_EQ(testsupport::RunCommand("mkdir -p '" + strLib + "' && cp '" + testsupport::PeerSimscanner() + "' '" + strLib +
                                    "/device.so'"),
            0);
  const std::string strDevice = strLib + "/device.so";
  // The driver file alone is not enough: with no matching device in the tree the answer is null.
  EXPECT_EQ(COsUsb::DeviceConfigOnline(strDevice.c_str(), nullptr, nullptr), nullptr);
  m_sysfs.Add("", "1-1", "7a50", "5d01", "SIM1-000042");
  char* sz = COsUsb::DeviceConfigOnline(strDevice.c_str(), nullptr, nullptr);
  ASSERT_NE(sz, nullptr);
  // Copied first, so that the buffer can be released here and the text still be shown by a failing
  // check.
  const std::string str = sz;
  OSMEMFREE(sz);
  EXPECT_NE(str.find("<model>SIMDUPLEX1</model>"), std::string::npos) << str;
  EXPECT_NE(str.find("<vid>0x7a50</vid>"), std::string::npos) << str;
}

}  // namespace
