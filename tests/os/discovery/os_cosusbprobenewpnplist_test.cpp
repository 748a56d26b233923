// os_cosusbprobenewpnplist_test.cpp: the per-model list probe over list
// files in a temporary folder: the registered scanners it takes from a
// model's PnP list and the serial lock that follows, a list of flatbeds
// only, a list that never comes (ten tries on a moved clock), the usb.list
// rules, and simulation.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusbprobe_steps.h"
#include "os_cosusbprobenewpnplist.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

namespace {

// List appends this after the closing devicelist tag, even for a list without devices, so the
// empty-list case differs from a good list only in its missing records.
const char kMarker[] = "<zpscannerservice>true</zpscannerservice>";

// a_szInner goes inside the wire element after the pid, for the serial number and device file;
// a_szOuter goes before that element, for the serial range. The device type is adf even for a
// flatbed, so only the group tells them apart.
std::string Device(const char* a_szGroup, const char* a_szModel, const char* a_szWire, const char* a_szPid,
                   const char* a_szInner = "", const char* a_szOuter = "") {
  return std::string("<device><group>") + a_szGroup + "</group><devicetype>adf</devicetype><model>" + a_szModel +
         "</model>" + a_szOuter + "<" + a_szWire + "><vid>0x7a50</vid><pid>" + a_szPid + "</pid>" + a_szInner + "</" +
         a_szWire + "></device>";
}
std::string List(const std::string& a_strDevices) { return "<devicelist>" + a_strDevices + "</devicelist>" + kMarker; }
// Has the model, wire and ids of the registered USB scanner, so that only the serial number and
// the device file vary between lists.
std::string Listed(const char* a_szSerial, const char* a_szFile = "1-1") {
  return Device("models", "M1", "usb", "0x5d01",
                (std::string("<serialnumber>") + a_szSerial + "</serialnumber><devicefilename>" + a_szFile +
                 "</devicefilename>")
                    .c_str());
}

// M1 is registered twice, on USB and on Ethernet, so that the usb.list test can see the Ethernet
// record left out.
const std::string kRegistered =
    List(Device("models", "M1", "usb", "0x5d01") + Device("models", "M1", "ether", "0x5d01") +
         Device("flatbed", "F1", "usb", "0x5d0f"));

// Holds the sum of the milliseconds asked for, not the number of calls.
int s_iSleeps = 0;
void CountSleep(int a_iMilliseconds) { s_iSleeps += a_iMilliseconds; }

class ProbeNewPnpList : public ::testing::Test {
 protected:
  ProbeNewPnpList() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)) {
    // The sleep hook is a global, so the old one is kept and put back by the destructor; otherwise
    // later tests in the same program would go on counting instead of sleeping.
    m_pfnSleep = g_pfnOsUsbProbeSleep;
    g_pfnOsUsbProbeSleep = CountSleep;
    // The counter is static and would carry over from the test before.
    s_iSleeps = 0;
  }
  ~ProbeNewPnpList() override {
    g_pfnOsUsbProbeSleep = m_pfnSleep;
    delete m_posmem;
  }
  // Only sets the path and registers the devices; no list file is created, so a test that does not
  // call Write probes a missing file. The file name matters, since usb.list follows other rules
  // than a model's PnP list.
  std::unique_ptr<COsUsbProbeNewPnpList> Make(const std::string& a_strFile, const char* a_szOptions = nullptr) {
    m_strPath = m_tmp / a_strFile;
    std::unique_ptr<COsUsbProbeNewPnpList> p(new COsUsbProbeNewPnpList(m_strPath.c_str()));
    EXPECT_EQ(p->RegisterDevicesForProbe(kRegistered.c_str(), a_szOptions), OS_STS_SUCCESS);
    return p;
  }
  // Writes to the path of the last Make, so Make has to come first.
  void Write(const std::string& a_str) { testsupport::WriteFile(m_strPath, a_str); }

  COsMem* m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  std::string m_strPath;
  void (*m_pfnSleep)(int);
};

}  // namespace

TEST_F(ProbeNewPnpList, TakesTheRegisteredScannerAndLocksItsSerialNumber) {
  std::unique_ptr<COsUsbProbeNewPnpList> p = Make("m1.pnp.list");
  // Another maker's product and a flatbed come first in the service's list.
  Write(List(Device("models", "X", "usb", "0x1111", "<serialnumber>X1</serialnumber>") +
             Device("flatbed", "F1", "usb", "0x5d0f", "<serialnumber>F9</serialnumber>") + Listed("S1")));
  ASSERT_EQ(p->Probe(), OS_STS_SUCCESS);
  OsUsbInfo* pinfo = p->GetFirst();
  ASSERT_NE(pinfo, nullptr);
  EXPECT_STREQ(pinfo->osusbfind.szSerialNumber, "S1");
  EXPECT_STREQ(pinfo->osusbfind.szDeviceFileName, "1-1");
  EXPECT_EQ(pinfo->u32State, 2u);
  EXPECT_EQ(p->GetNext(), nullptr);
  // The list was there at the first try, so no pause was asked for.
  EXPECT_EQ(s_iSleeps, 0);
  OsUsbFind find{};
  // Still listed, on another device file.
  Write(List(Listed("S1", "1-4")));
  EXPECT_TRUE(p->Online(&find, nullptr));
  EXPECT_STREQ(find.szDeviceFileName, "1-4");
  // Another scanner of the model is not the locked one...
  Write(List(Listed("S2")));
  EXPECT_FALSE(p->Online(&find, nullptr));
  // ...unless the serial lock is skipped.
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USBSKIPSERIALNUMBERLOCK, "1");
  EXPECT_TRUE(p->Online(&find, nullptr));
  EXPECT_STREQ(find.szSerialNumber, "S2");
  // Online has also replaced the probe's own online record: it now shows S2, not the S1 that Probe
  // selected.
  ASSERT_NE(p->GetFirstOnline(), nullptr);
  EXPECT_STREQ(p->GetFirstOnline()->osusbfind.szSerialNumber, "S2");
  // The list is gone: off line.
  std::remove(m_strPath.c_str());
  // The serial lock is still skipped here, so the missing file alone takes the scanner off line.
  EXPECT_FALSE(p->Online(&find, nullptr));
}

TEST_F(ProbeNewPnpList, TheLockedSerialRangeHoldsOnline) {
  std::unique_ptr<COsUsbProbeNewPnpList> p = Make("m1.pnp.list");
  // The range comes with the listed device; the registered record has none. Probe has to remember
  // it, because the lists written below leave it out.
  Write(List(Device("models", "M1", "usb", "0x5d01",
                    "<serialnumber>150</serialnumber><devicefilename>1-1</devicefilename>",
                    "<minimumserialnumber>100</minimumserialnumber><maximumserialnumber>199</maximumserialnumber>")));
  ASSERT_EQ(p->Probe(), OS_STS_SUCCESS);
  // With the lock on, 120 would be refused just for not being 150; skipping it leaves the range as
  // the only test. The upper bound 199 is still inside.
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USBSKIPSERIALNUMBERLOCK, "1");
  OsUsbFind find{};
  const struct {
    const char* szSerial;
    bool blOnline;
  } acase[] = {{"120", true}, {"250", false}, {"099", false}, {"199", true}};
  for (const auto& c : acase) {
    Write(List(Listed(c.szSerial)));
    EXPECT_EQ(p->Online(&find, nullptr), c.blOnline) << c.szSerial;
  }
}

TEST_F(ProbeNewPnpList, FlatbedsOnlyOrAnUnregisteredModelFindNothing) {
  std::unique_ptr<COsUsbProbeNewPnpList> p = Make("m1.pnp.list");
  Write(List(Device("flatbed", "F1", "usb", "0x5d0f", "<serialnumber>F9</serialnumber>")));
  // F1 is registered and listed, but a flatbed alone does not make the probe succeed.
  EXPECT_EQ(p->Probe(), OS_STS_NOTFOUND);
  Write(List(Device("models", "X", "usb", "0x1111", "<serialnumber>X1</serialnumber>")));
  EXPECT_EQ(p->Probe(), OS_STS_NOTFOUND);
  EXPECT_EQ(p->GetFirst(), nullptr);
  // A list that has records but no match is final; the retries are for a list that is missing or
  // empty.
  EXPECT_EQ(s_iSleeps, 0);
}

TEST_F(ProbeNewPnpList, AListThatNeverComesIsTriedTenTimes) {
  std::unique_ptr<COsUsbProbeNewPnpList> p = Make("m1.pnp.list");
  EXPECT_EQ(p->Probe(), OS_STS_NOTFOUND);
  // Ten tries have nine pauses of 1000 ms between them, as there is none after the last.
  EXPECT_EQ(s_iSleeps, 9 * 1000);
  EXPECT_NE(m_log.Text().find("usbpnp>>> failed to find a device in the 'models' group..."), std::string::npos);
  // An empty list is no list.
  s_iSleeps = 0;
  // The file now exists but holds no device: it is retried just as long, with another message in
  // the log.
  Write(List(""));
  EXPECT_EQ(p->Probe(), OS_STS_NOTFOUND);
  EXPECT_EQ(s_iSleeps, 9 * 1000);
  EXPECT_NE(m_log.Text().find("usbpnp>>> LinkIsEmpty is true..."), std::string::npos);
  // A PnP list is read once by Online.
  s_iSleeps = 0;
  EXPECT_FALSE(p->Online(nullptr, nullptr));
  EXPECT_EQ(s_iSleeps, 0);
}

TEST_F(ProbeNewPnpList, AUsbListKeepsTheUsbRecordsAndIsRetriedOnline) {
  std::unique_ptr<COsUsbProbeNewPnpList> p = Make("usb.list");
  std::string str;
  for (OsUsbInfo* pinfo = p->GetFirstFilter(); pinfo; pinfo = p->GetNextFilter())
    str += std::string(pinfo->osusbfind.szModelName) + ":" + std::to_string(pinfo->osusbfind.eosusbwire) + " ";
  // Two of the three registered records remain, as the Ethernet M1 is dropped when the devices are
  // registered for a usb.list.
  EXPECT_EQ(str, "M1:1 F1:1 ");
  Write(List(Listed("S1")));
  ASSERT_EQ(p->Probe(), OS_STS_SUCCESS);
  OsUsbFind find{};
  EXPECT_TRUE(p->Online(&find, nullptr));
  EXPECT_STREQ(find.szSerialNumber, "S1");
  std::remove(m_strPath.c_str());
  EXPECT_FALSE(p->Online(&find, nullptr));
  // The whole 9000 ms belong to the last Online call, since the earlier Probe and Online found the
  // file at once. With a model's PnP list the same call would not wait.
  EXPECT_EQ(s_iSleeps, 9 * 1000);
}

TEST_F(ProbeNewPnpList, SimulationNeedsNoListAndIsAlwaysOnline) {
  std::unique_ptr<COsUsbProbeNewPnpList> p = Make("m1.pnp.list", "<simulation>true</simulation><mdl>M1</mdl>");
  EXPECT_TRUE(p->IsSimulation());
  // No list was ever written, so this succeeds from the registered records alone.
  ASSERT_EQ(p->Probe(), OS_STS_SUCCESS);
  OsUsbInfo* pinfo = p->GetFirst();
  ASSERT_NE(pinfo, nullptr);
  EXPECT_STREQ(pinfo->osusbfind.szModelName, "M1");
  EXPECT_STREQ(pinfo->osusbfind.szSerialNumber, "0000000000000000");
  EXPECT_EQ(pinfo->osusbfind.eosusbversion, OS_USBVERSION_20);
  // The find record may be null here, and the answer is still yes.
  EXPECT_TRUE(p->Online(nullptr, nullptr));
}
