// os_cosusbprobe_test.cpp: the probe front and the legacy probe over the
// OpenUSB stand-in's bus: the device list read (first vid kept, later model
// taken, unknown group stops it, 128 records at most), serial-number ranges,
// the order of flatbed and scanner records, an empty list, simulation "once"
// and "true"; and the ForceProbe questions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_copenusb.h"
#include "os_cosmem.h"
#include "os_cosusbprobe.h"
#include "os_cosusbprobelegacy.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

// Builds one list record as plain text. a_szMore lands between the model and the usb element, so a
// second model element passed there is read after the first one, while the ids in a_szUsb stay
// inside the usb element. Nothing is escaped, which lets the arguments carry markup.
std::string Device(const char* a_szGroup, const char* a_szType, const char* a_szModel, const char* a_szUsb,
                   const char* a_szMore = "") {
  return std::string("<device><group>") + a_szGroup + "</group><devicetype>" + a_szType + "</devicetype><model>" +
         a_szModel + "</model>" + a_szMore + "<usb>" + a_szUsb + "</usb></device>";
}

// F1 and M1 share vid 0x7a50 and pid 0x5d01, so one bus device can match both the flatbed and the
// scanner, and only M1 is bound to a serial range. M1's pid has no 0x prefix and M2 gets a second
// model; the parsing test relies on both.
const std::string kList = "<devicelist>" +
                          Device("flatbed", "flatbedaccessory", "F1", "<vid>0x7a50</vid><pid>0x5d01</pid>") +
                          Device("models", "adf", "M1", "<vid>0x7a50</vid><vid>0x1111</vid><pid>5d01</pid>",
                                 "<minimumserialnumber>100</minimumserialnumber>"
                                 "<maximumserialnumber>200</maximumserialnumber>") +
                          Device("models", "adf", "M2", "<vid>0x7a50</vid><pid>0x5d02</pid>",
                                 "<model>M2b</model><devicefilename>d1</devicefilename>") +
                          "</devicelist>";

// Gives each test its own temporary home, root and bus file. Make builds a probe over them, and
// Walk turns what the probe selected into one string to compare.
class Probe : public ::testing::Test {
 protected:
  // QVM_FORCEPROBE gets null here because a value in it wins over a model's const.ini, as the last
  // test shows; one inherited from the shell would change the results.
  Probe()
      : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)),
        m_envBus("QVM_OPENUSB_DEVICES", (m_tmp / "bus").c_str()),
        m_envForce("QVM_FORCEPROBE", nullptr) {
    const std::string strHome = m_tmp / "home";
    std::filesystem::create_directories(strHome + "/openusb");
    std::filesystem::copy_file(testsupport::PeerOpenusb(), strHome + "/openusb/libopenusb.so");
    // chmod sets the modes exactly, whatever umask the test run has.
    chmod(strHome.c_str(), 0755);
    chmod((strHome + "/openusb").c_str(), 0755);
    chmod((strHome + "/openusb/libopenusb.so").c_str(), 0755);
    // The store keeps the texts by pointer.
    m_strHome = strHome;
    // The ForceProbe test puts a model's file below this root, for m1 at root/m1/device/const.ini.
    m_strRoot = m_tmp / "root";
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY, m_strHome.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH, m_strRoot.c_str());
  }
  ~Probe() override {
    // Released by hand because members are destroyed only after this body has run, and by then
    // m_posmem would already be deleted.
    m_popenusb.reset();
    delete m_posmem;
  }
  // A probe over a bus of these device lines with the list registered.
  std::unique_ptr<COsUsbProbeLegacy> Make(const std::string& a_strBus, const std::string& a_strList,
                                          const char* a_szOptions = nullptr) {
    testsupport::WriteFile(m_tmp / "bus", a_strBus);
    // The stand-in reads its bus when it starts: the old binding goes first.
    m_popenusb.reset();
    // A single reset(new COpenUsb()) would construct the new object before deleting the old one,
    // so the empty reset above has to stay a separate step.
    m_popenusb.reset(new COpenUsb());
    std::unique_ptr<COsUsbProbeLegacy> p(new COsUsbProbeLegacy(nullptr, nullptr));
    // The probe gets a bare pointer and the fixture stays the owner. The next Make deletes that
    // object, so a probe from an earlier call must not be used after it.
    p->SetOpenUsb(m_popenusb.get());
    EXPECT_EQ(p->RegisterDevicesForProbe(a_strList.c_str(), a_szOptions), OS_STS_SUCCESS);
    return p;
  }
  // The models of the walk from GetFirst, each with its group's initial.
  static std::string Walk(COsUsbProbeLegacy* a_p) {
    std::string str;
    // GetNext takes no position, so the place in the walk is kept by the probe and a nested walk
    // over the same probe would disturb this one. A scanner M1 and a flatbed F1 give "M1/m F1/f ",
    // with a trailing space.
    for (OsUsbInfo* p = a_p->GetFirst(); p; p = a_p->GetNext())
      str += std::string(p->osusbfind.szModelName) + "/" + p->osusbfind.szGroup[0] + " ";
    return str;
  }

  COsMem* m_posmem;
  OsLogCapture m_log;
  testsupport::TempDir m_tmp;
  BareCfg m_cfg;
  // m_envBus is built from m_tmp, so m_tmp must stay declared above it.
  testsupport::ScopedEnv m_envBus, m_envForce;
  std::unique_ptr<COpenUsb> m_popenusb;
  // Members rather than constructor locals, so that the pointers given to m_cfg still hold while
  // the test body runs.
  std::string m_strHome, m_strRoot;
};

}  // namespace

TEST_F(Probe, ReadsTheDeviceListKeepingTheFirstIdAndTheLastModel) {
  std::unique_ptr<COsUsbProbeLegacy> p = Make("", kList);
  std::string str;
  // The filter walk shows the registered records in list order and needs no Probe call, so the bus
  // can be empty.
  for (OsUsbInfo* pinfo = p->GetFirstFilter(); pinfo; pinfo = p->GetNextFilter()) {
    const OsUsbFind& f = pinfo->osusbfind;
    str += std::string(f.szModelName) + " " + std::to_string(f.lVid) + " " + std::to_string(f.lPid) + " " +
           std::to_string(pinfo->u32State) + " " + std::to_string((int)f.eosusbconnection) + "; ";
  }
  // 0x7a50 is 31312, 0x5d01 is 23809 and 0x5d02 is 23810. M1 keeps its first vid and not 0x1111,
  // its pid without a prefix is still read as hexadecimal, and M2 ends up as M2b.
  EXPECT_EQ(str, "F1 31312 23809 1 2; M1 31312 23809 1 2; M2b 31312 23810 1 2; ");
  EXPECT_FALSE(p->IsSimulation());
  // An unknown group stops the parse; the records before it stay.
  std::unique_ptr<COsUsbProbeLegacy> pBad(new COsUsbProbeLegacy(nullptr, nullptr));
  // A is stored before the group "other" fails the call, and C is not reached although it is
  // valid. A caller that gets OS_STS_FAIL can therefore still find records in the filter walk.
  EXPECT_EQ(pBad->RegisterDevicesForProbe(
                ("<devicelist>" + Device("models", "adf", "A", "<vid>1</vid>") + Device("other", "adf", "B", "") +
                 Device("models", "adf", "C", "<vid>1</vid>") + "</devicelist>")
                    .c_str(),
                nullptr),
            OS_STS_FAIL);
  ASSERT_NE(pBad->GetFirstFilter(), nullptr);
  EXPECT_STREQ(pBad->GetFirstFilter()->osusbfind.szModelName, "A");
  EXPECT_EQ(pBad->GetNextFilter(), nullptr);
  // At most 128 records.
  std::string strMany = "<devicelist>";
  // Two records more than fit: the surplus is dropped and the call still succeeds, so the status
  // does not tell that a list was cut.
  for (int i = 0; i < 130; i++) strMany += Device("models", "adf", "X", "<vid>1</vid><pid>2</pid>");
  EXPECT_EQ(pBad->RegisterDevicesForProbe((strMany + "</devicelist>").c_str(), nullptr), OS_STS_SUCCESS);
  int iCount = 0;
  for (OsUsbInfo* pinfo = pBad->GetFirstFilter(); pinfo; pinfo = pBad->GetNextFilter()) iCount++;
  EXPECT_EQ(iCount, 128);
}

TEST_F(Probe, FindsTheDevicesInTheirSerialNumberRangeScannerBeforeFlatbed) {
  // The status speaks for the scanner alone: with 099 or 201 M1 is out of its range of 100 to 200
  // and Probe says not found, yet the flatbed F1, which has no range, is still in the walk. The
  // lower bound 100 itself is accepted, and so is a device with an empty serial number.
  const struct {
    const char* szSerial;
    EOSSTS eossts;
    const char* szWalk;
  } acase[] = {
      {"150", OS_STS_SUCCESS, "M1/m F1/f "},
      {"100", OS_STS_SUCCESS, "M1/m F1/f "},
      {"099", OS_STS_NOTFOUND, "F1/f "},
      {"201", OS_STS_NOTFOUND, "F1/f "},
      {"", OS_STS_SUCCESS, "M1/m F1/f "},
  };
  for (const auto& c : acase) {
    const std::string strBus = std::string("device 7a50 5d01 ") + (c.szSerial[0] ? c.szSerial : "\"\"") + "\n";
    // The empty serial number is written as a dash in the bus line. Each round's probe is
    // destroyed before the next Make replaces the OpenUSB object.
    std::unique_ptr<COsUsbProbeLegacy> p = Make(c.szSerial[0] ? strBus : "device 7a50 5d01 -\n", kList);
    EXPECT_EQ(p->Probe(), c.eossts) << c.szSerial;
    EXPECT_EQ(Walk(p.get()), c.szWalk) << c.szSerial;
  }
  // The selected device carries the probe's values and the OpenUSB id.
  std::unique_ptr<COsUsbProbeLegacy> p = Make("device 1234 0001 1\ndevice 7a50 5d02 7\n", kList);
  ASSERT_EQ(p->Probe(), OS_STS_SUCCESS);
  OsUsbInfo* pinfo = p->GetFirst();
  ASSERT_NE(pinfo, nullptr);
  EXPECT_STREQ(pinfo->osusbfind.szModelName, "M2b");
  // The bus gives this device the serial number 7, but the record carries sixteen zeros.
  EXPECT_STREQ(pinfo->osusbfind.szSerialNumber, "0000000000000000");
  EXPECT_EQ(pinfo->osusbfind.eosusbversion, OS_USBVERSION_20);
  EXPECT_EQ(pinfo->osusbfind.eosusbconnection, OS_USBCONNECTION_CONNECTED);
  // The state was 1 in the walk of registered records and is 2 for a device that was found.
  EXPECT_EQ(pinfo->u32State, 2u);
  // The matching device is on the second bus line; the first one, 1234:0001, is in no record and
  // is passed over.
  EXPECT_EQ(pinfo->u64DeviceId, 2u);
  EXPECT_EQ(p->GetNext(), nullptr);
}

TEST_F(Probe, WithoutADeviceListEveryDeviceIsAScanner) {
  std::unique_ptr<COsUsbProbeLegacy> p = Make("device 1234 0001 1\ndevice 7a50 5d02 7\n", "<devicelist></devicelist>");
  ASSERT_EQ(p->Probe(), OS_STS_SUCCESS);
  std::string str;
  // The vids come from the bus here, as no record supplies them: 0x1234 is 4660 and 0x7a50 is
  // 31312.
  for (OsUsbInfo* pinfo = p->GetFirstOnline(); pinfo; pinfo = p->GetNextOnline())
    str += std::string(pinfo->osusbfind.szGroup) + " " + pinfo->osusbfind.szDeviceType + " " +
           std::to_string(pinfo->osusbfind.lVid) + "; ";
  EXPECT_EQ(str, "models adf 4660; models adf 31312; ");
  // Without OpenUSB nothing can be listed.
  COsUsbProbeLegacy none(nullptr, nullptr);
  EXPECT_EQ(none.Probe(), OS_STS_FAIL);
}

TEST_F(Probe, SimulationHandsOutTheDefaultOrTheModelAsked) {
  // The default is the second record, so picking it cannot be mistaken for picking the first. Its
  // device file name x must not reach the simulated device.
  const std::string strDefault =
      "<devicelist>" + Device("models", "adf", "A", "<vid>1</vid>") +
      Device("models", "adf", "B", "<vid>2</vid>", "<simdefault>true</simdefault><devicefilename>x</devicefilename>") +
      "</devicelist>";
  const std::string strNoDefault =
      "<devicelist>" + Device("models", "adf", "A", "<vid>1</vid>") + Device("models", "adf", "B", "<vid>2</vid>") +
      "</devicelist>";
  // Without a default the first record is used. A model given in mdl wins over the default, and
  // one that is not in the list, such as Z, falls back to the default B.
  const struct {
    const std::string* pstrList;
    const char* szOptions;
    const char* szModel;
  } acase[] = {
      {&strNoDefault, "<simulation>once</simulation>", "A"},
      {&strDefault, "<simulation>once</simulation>", "B"},
      {&strDefault, "<simulation>true</simulation><mdl>A</mdl>", "A"},
      {&strDefault, "<simulation>true</simulation><mdl>Z</mdl>", "B"},
  };
  for (const auto& c : acase) {
    // The bus is empty, so the success below can come only from the simulation.
    std::unique_ptr<COsUsbProbeLegacy> p = Make("", *c.pstrList, c.szOptions);
    EXPECT_TRUE(p->IsSimulation());
    ASSERT_EQ(p->Probe(), OS_STS_SUCCESS) << c.szOptions;
    OsUsbInfo* pinfo = p->GetFirst();
    ASSERT_NE(pinfo, nullptr);
    EXPECT_STREQ(pinfo->osusbfind.szModelName, c.szModel) << c.szOptions;
    EXPECT_STREQ(pinfo->osusbfind.szDeviceFileName, "");
    EXPECT_STREQ(pinfo->osusbfind.szSerialNumber, "0000000000000000");
    EXPECT_EQ(p->GetNext(), nullptr);
    // The flag stays once set.
    EXPECT_EQ(p->RegisterDevicesForProbe(c.pstrList->c_str(), ""), OS_STS_SUCCESS);
    EXPECT_TRUE(p->IsSimulation());
  }
}

TEST_F(Probe, TheFrontHoldsTheLegacyProbe) {
  testsupport::WriteFile(m_tmp / "bus", "device 7a50 5d01 150\n");
  // Constructed after the bus file is written, because the bus is read at start. Declared before
  // the probe, so it is also destroyed after it.
  COpenUsb openusb;
  COsUsbProbe probe(nullptr, nullptr, true);
  probe.SetOpenUsb(&openusb);
  EXPECT_EQ(probe.RegisterDevicesForProbe(kList.c_str(), nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(probe.Probe(), OS_STS_SUCCESS);
  ASSERT_NE(probe.GetFirst(), nullptr);
  EXPECT_STREQ(probe.GetFirst()->osusbfind.szModelName, "M1");
  // Online says no even though Probe has just selected M1.
  EXPECT_FALSE(probe.Online(nullptr, nullptr));
  EXPECT_EQ(probe.MonitorStart(), 1);
  EXPECT_FALSE(probe.IsSimulation());
}

TEST_F(Probe, ForceProbeComesFromTheVariableTheModelsConstIniOrTheDefault) {
  std::filesystem::create_directories(m_tmp / "root/m1/device");
  testsupport::WriteFile(m_tmp / "root/m1/device/const.ini", "[dsIdentity]\nForceProbe=5\n");
  // The upper-case extension and the lower-case section name differ from m1's file on purpose:
  // both spellings have to be read.
  testsupport::WriteFile(m_tmp / "zero.INI", "[dsidentity]\nForceProbe=0\n");
  const std::string strZeroIni = m_tmp / "zero.INI";
  // m1's file gives 5 and m2 has no file, so it gets the default 3. A name ending in .ini is
  // opened as the file itself and gives 0, but a bare ".ini" counts as no file and gives 3.
  EXPECT_EQ(COsUsbProbe::GetForceProbe("m1"), 5);
  EXPECT_EQ(COsUsbProbe::GetForceProbe("m2"), 3);
  EXPECT_EQ(COsUsbProbe::GetForceProbe(strZeroIni.c_str()), 0);
  EXPECT_EQ(COsUsbProbe::GetForceProbe(".ini"), 3);
  EXPECT_TRUE(COsUsbProbe::UseNewPnpList(nullptr));
  EXPECT_TRUE(COsUsbProbe::UseNewPnpList("<usenewpnplist>true</usenewpnplist>"));
  EXPECT_FALSE(COsUsbProbe::UseNewPnpList("<folder>m1</folder>"));
  // A folder that is no plain name is no folder.
  EXPECT_TRUE(COsUsbProbe::UseNewPnpList("<folder>../root/m1</folder><usenewpnplist>true</usenewpnplist>"));
  // Were this path taken as a folder, its ForceProbe=0 would turn the answer to false, as the
  // variable set to 0 does below.
  EXPECT_TRUE(COsUsbProbe::UseNewPnpList(("<folder>" + strZeroIni + "</folder><usenewpnplist>true</usenewpnplist>").c_str()));
  {
    testsupport::ScopedEnv env("QVM_FORCEPROBE", "0");
    // The variable wins over the 5 in m1's file.
    EXPECT_EQ(COsUsbProbe::GetForceProbe("m1"), 0);
    EXPECT_FALSE(COsUsbProbe::UseNewPnpList("<usenewpnplist>true</usenewpnplist>"));
  }
  testsupport::ScopedEnv env("QVM_FORCEPROBE", "abc");
  // Text that is no number still counts as set: the result is 0, neither m1's 5 nor the default 3.
  EXPECT_EQ(COsUsbProbe::GetForceProbe("m1"), 0);
}
