// A device library's road through driver.so: the test loads driver.so as a
// front end may (RTLD_LOCAL), finds COsUsb's operations by their exported
// names, as a device library resolves them, and drives a simulated scanner:
// Init, the simulator's callback, OpenAndLock (the device lock file below the
// install's root), requests, Close, the busy test.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "os_cosusb_types.h"
#include "testpaths.h"
#include "testsupport.h"

// The simulator's entry takes the thread of the request (always null here).
class COsThread;

namespace {

// The exported names of COsUsb's members, by member name (the first of each).
std::map<std::string, std::string> ExportedMembers(const std::string& a_strLib) {
  std::string strOut;
  testsupport::RunCommand("nm -D --defined-only '" + a_strLib + "'", &strOut);
  std::map<std::string, std::string> members;
  std::istringstream in(strOut);
  std::string strAddress, strType, strName;
  while (in >> strAddress >> strType >> strName) {
    if (strName.rfind("_ZN6COsUsb", 0) != 0) continue;
    std::string strMember;
    if (strName.compare(10, 2, "C1") == 0) strMember = "C1";
    else if (strName.compare(10, 2, "D1") == 0) strMember = "D1";
    else {
      size_t i = 10, n = 0;
      while (i < strName.size() && isdigit((unsigned char)strName[i])) n = n * 10 + (size_t)(strName[i++] - '0');
      strMember = strName.substr(i, n);
    }
    members.emplace(strMember, strName);
  }
  return members;
}

// A scanner answering the transport's simulated requests: what is written to
// bulk-out is read back from bulk-in; control requests answer their setup
// packet's request byte. The count of requests and the last code are kept.
struct LoopbackScanner {
  std::vector<unsigned char> vBuffer;
  int iRequests = 0;
  uint32_t u32LastCode = 0;
} s_scanner;

EOSSTS Simulate(EOSUSBIOCTL a_eosusbioctl, unsigned long, void* a_pvCommand, unsigned long a_ulCommand,
                void* a_pvData, unsigned long a_ulData, unsigned long* a_pulTransferred, unsigned long, OsUsbCallback*,
                COsThread*) {
  s_scanner.iRequests++;
  s_scanner.u32LastCode = a_eosusbioctl;
  unsigned char* pu8 = (unsigned char*)a_pvData;
  if (a_eosusbioctl == OS_USBIOCTL_BULKOUT) {
    s_scanner.vBuffer.assign(pu8, pu8 + a_ulData);
    *a_pulTransferred = a_ulData;
  } else if (a_eosusbioctl == OS_USBIOCTL_BULKIN) {
    const size_t n = std::min((size_t)a_ulData, s_scanner.vBuffer.size());
    memcpy(pu8, s_scanner.vBuffer.data(), n);
    s_scanner.vBuffer.erase(s_scanner.vBuffer.begin(), s_scanner.vBuffer.begin() + (long)n);
    *a_pulTransferred = n;
  } else if (a_eosusbioctl == OS_USBIOCTL_CONTROL && a_ulCommand == 8 && a_ulData >= 1) {
    pu8[0] = ((unsigned char*)a_pvCommand)[1];
    *a_pulTransferred = 1;
  } else {
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

class OsUsbExports : public ::testing::Test {
 protected:
  void SetUp() override {
    // An install below a temporary root whose override puts every folder of
    // the services below it. driver.so stays loaded once loaded, under the
    // path it was first loaded by, and reads its override beside that path:
    // one install serves every test of the program and outlasts them (with a
    // fresh one per test, the next test's services found no override and
    // made their folders below the machine's /var).
    static testsupport::TempDir s_tmp;
    m_strRoot = s_tmp / "root";
    m_strLib = m_strRoot + "/opt/zunar/simduplex1/lib";
    if (!std::filesystem::exists(m_strLib + "/driver_override.ini")) {
      std::filesystem::create_directories(m_strLib);
      ASSERT_EQ(symlink(testsupport::DriverSo(), (m_strLib + "/driver.so").c_str()), 0);
      std::ofstream(m_strLib + "/driver_override.ini") << "[main]\nroot=" << m_strRoot << "\n";
    }
    m_pvLib = dlopen((m_strLib + "/driver.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_pvLib, nullptr) << dlerror();
    m_members = ExportedMembers(testsupport::DriverSo());
    auto pfnStart = (void (*)(const char*))dlsym(m_pvLib, "OsServicesStart");
    ASSERT_NE(pfnStart, nullptr);
    pfnStart(nullptr);
    for (const char* sz : {"C1", "D1", "Init", "RegisterCallback", "OpenAndLock", "Ioctl", "Close", "IsBusy",
                           "IsLocked", "GetWire", "LoadOsUsbOpen"})
      ASSERT_NE(Proc(sz), nullptr) << sz;
  }
  void TearDown() override {
    if (!m_pvLib) return;
    auto pfnStop = (void (*)())dlsym(m_pvLib, "OsServicesStop");
    if (pfnStop) pfnStop();
    // driver.so stays loaded, as a front end keeps it (what its services keep
    // for the process stays reachable).
  }
  void* Proc(const std::string& a_strMember) {
    auto it = m_members.find(a_strMember);
    return it == m_members.end() ? nullptr : dlsym(m_pvLib, it->second.c_str());
  }
  // The lock files below the root.
  std::vector<std::string> LockFiles() {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_strRoot))
      if (e.path().extension() == ".lock" && e.path().filename().string().rfind("usb", 0) == 0)
        v.push_back(e.path().string());
    return v;
  }

  std::string m_strRoot, m_strLib;
  void* m_pvLib = nullptr;
  std::map<std::string, std::string> m_members;
};

}  // namespace

TEST_F(OsUsbExports, DeviceLibraryDrivesASimulatedScanner) {
  // The operations as a device library calls them: members take the object first.
  alignas(8) unsigned char au8Object[64] = {};
  void* pvObject = au8Object;
  ((void (*)(void*, void*, const char*, const char*, const char*, bool, EOSUSBMONITORMODE, const char*, const char*,
             void*, const void*, bool, char*, unsigned long, bool))Proc("C1"))(
      pvObject, nullptr, nullptr, nullptr, nullptr, false, OS_USBMONITORMODE_NONE, nullptr, nullptr, nullptr, nullptr,
      false, nullptr, 0, false);
  auto pfnInit = (EOSSTS(*)(void*, int, const char*, const char*, void*))Proc("Init");
  EXPECT_EQ(pfnInit(pvObject, 18, nullptr, "<simulation>true</simulation>", nullptr), OS_STS_FAIL);
  // A device list the probe cannot read fails the initialisation.
  EXPECT_EQ(pfnInit(pvObject, 1, "models", "<simulation>true</simulation>", nullptr), OS_STS_FAIL);
  ASSERT_EQ(pfnInit(pvObject, 1,
                    "<devicelist><device><group>models</group><devicetype>adf</devicetype><model>SIM1</model>"
                    "<usb><vid>0x7a50</vid><pid>0x5d01</pid></usb></device></devicelist>",
                    "<simulation>true</simulation><mdl>SIM1</mdl>", nullptr),
            OS_STS_SUCCESS);
  // The probe hands out the simulated model, without a serial number of its own.
  OsUsbFind found{};
  ASSERT_EQ(((EOSSTS(*)(void*, OsUsbFind*, const char*))Proc("FindFirstConnected"))(pvObject, &found, "models"),
            OS_STS_SUCCESS);
  EXPECT_STREQ(found.szModelName, "SIM1");
  EXPECT_STREQ(found.szSerialNumber, "0000000000000000");
  auto pfnRegister = (EOSSTS(*)(void*, EOSUSBPIPE, EOSUSBCALLBACK, void*, void*))Proc("RegisterCallback");
  ASSERT_EQ(pfnRegister(pvObject, OS_USBPIPE_PIPELAST, OS_USBCALLBACK_SIMULATION, (void*)Simulate, nullptr),
            OS_STS_SUCCESS);

  OsUsbFind find{};
  find.eosusbwire = OS_USBWIRE_USB;
  find.eosusbversion = OS_USBVERSION_20;
  find.lVid = 0x7a50;
  find.lPid = 0x5d01;
  strcpy(find.szSerialNumber, "EXP1");
  strcpy(find.szGroup, "models");
  OsUsbOpen open{};
  auto pfnLoad = (EOSSTS(*)(void*, const char*, OsUsbOpen*))Proc("LoadOsUsbOpen");
  ASSERT_EQ(pfnLoad(pvObject,
                    "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>"
                    "<pipe><eosusbpipe>OS_USBPIPE_BULKIN</eosusbpipe><endpoint>129</endpoint></pipe>"
                    "<pipe><eosusbpipe>OS_USBPIPE_BULKOUT</eosusbpipe><endpoint>2</endpoint></pipe></osusbopen>",
                    &open),
            OS_STS_SUCCESS);
  // The search's record, as the device library hands it over.
  open.pvHandle = &find;
  open.osusbfind = find;
  auto pfnOpen = (EOSSTS(*)(void*, OsUsbOpen*, bool))Proc("OpenAndLock");
  ASSERT_EQ(pfnOpen(pvObject, &open, true), OS_STS_SUCCESS);
  EXPECT_EQ(open.u8DeviceKind, 1);
  const std::vector<std::string> vLocks = LockFiles();
  ASSERT_EQ(vLocks.size(), 1u);
  EXPECT_EQ(std::filesystem::path(vLocks[0]).filename(), "usb7a505d01EXP1.lock");
  EXPECT_EQ(((int (*)(void*))Proc("IsLocked"))(pvObject), 1);
  EXPECT_STREQ(((const char* (*)(void*, OsUsbFind*))Proc("GetWire"))(pvObject, nullptr), "USBSCAN/2.0");

  auto pfnIoctl = (EOSSTS(*)(void*, EOSUSBIOCTL, unsigned char*, unsigned long, unsigned char*, unsigned long,
                             unsigned long*, unsigned int))Proc("Ioctl");
  unsigned char au8Out[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  unsigned char au8In[16] = {};
  unsigned long ulDone = 0;
  ASSERT_EQ(pfnIoctl(pvObject, OS_USBIOCTL_BULKOUT, nullptr, 0, au8Out, 10, &ulDone, 0), OS_STS_SUCCESS);
  EXPECT_EQ(ulDone, 10u);
  ASSERT_EQ(pfnIoctl(pvObject, OS_USBIOCTL_BULKIN, nullptr, 0, au8In, 16, &ulDone, 0), OS_STS_SUCCESS);
  EXPECT_EQ(ulDone, 10u);
  EXPECT_EQ(memcmp(au8In, au8Out, 10), 0);
  unsigned char au8Setup[8] = {0xc0, 0x42, 0, 0, 0, 0, 1, 0};
  ASSERT_EQ(pfnIoctl(pvObject, OS_USBIOCTL_CONTROL, au8Setup, 8, au8In, 1, &ulDone, 0), OS_STS_SUCCESS);
  EXPECT_EQ(au8In[0], 0x42);
  // A pipe's time-out: the old value comes back.
  int32_t i32New = 5000, i32Old = 0;
  ASSERT_EQ(pfnIoctl(pvObject, OS_USBIOCTL_TIMEOUTBULKIN, (unsigned char*)&i32New, 4, (unsigned char*)&i32Old, 4,
                     &ulDone, 0),
            OS_STS_SUCCESS);
  EXPECT_EQ(i32Old, 120000);
  // Chunk sizes: the wire's largest transfer, and the USB 2.0 packet size.
  uint32_t u32 = 0;
  ASSERT_EQ(pfnIoctl(pvObject, OS_USBIOCTL_GETCHUNKSIZEBULKIN, nullptr, 0, (unsigned char*)&u32, 4, &ulDone, 0),
            OS_STS_SUCCESS);
  EXPECT_EQ(u32, 0x400000u);
  unsigned char au8Packet[63] = {};
  ASSERT_EQ(pfnIoctl(pvObject, OS_USBIOCTL_GETCHUNKSIZEBULKOUT, nullptr, 0, au8Packet, 63, &ulDone, 0),
            OS_STS_SUCCESS);
  memcpy(&u32, au8Packet, 4);
  EXPECT_EQ(u32, 512u);
  EXPECT_EQ(ulDone, 0u);
  // Refused codes, and a transfer above the chunk size.
  EXPECT_EQ(pfnIoctl(pvObject, OS_USBIOCTL_SCSIIN, nullptr, 0, nullptr, 0, &ulDone, 0), OS_STS_FAIL);
  EXPECT_EQ(pfnIoctl(pvObject, (EOSUSBIOCTL)54, nullptr, 0, nullptr, 0, &ulDone, 0), OS_STS_FAIL);
  EXPECT_EQ(pfnIoctl(pvObject, OS_USBIOCTL_BULKIN, nullptr, 0, au8In, 0x400001, &ulDone, 0), OS_STS_FAIL);
  EXPECT_EQ(s_scanner.iRequests, 3);

  auto pfnIsBusy = (int (*)(const char*))Proc("IsBusy");
  EXPECT_EQ(pfnIsBusy(nullptr), 0);
  ((void (*)(void*, bool, const char*, long))Proc("Close"))(pvObject, false, "test", __LINE__);
  EXPECT_EQ(pfnIoctl(pvObject, OS_USBIOCTL_BULKIN, nullptr, 0, au8In, 16, &ulDone, 0), OS_STS_FAIL);
  ((void (*)(void*))Proc("D1"))(pvObject);
}

TEST_F(OsUsbExports, DeviceLibraryImportingTheServiceAndPnpExportsLoadsAndCallsThem) {
  // The three names are exported (a device library importing them would not
  // load otherwise).
  for (const char* sz : {"PnpGetChange", "GetInfData", "IsZpScannerServiceRunning"})
    EXPECT_NE(Proc(sz), nullptr) << sz;
  // Its needed driver.so is the one already loaded (RTLD_LOCAL): no second copy.
  void* pvImporter = dlopen((std::string(testsupport::TestBinDir()) + "/qvmusbimporter.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(pvImporter, nullptr) << dlerror();
  auto pfnRun = (int (*)(char*, unsigned long))dlsym(pvImporter, "UsbImporterRun");
  ASSERT_NE(pfnRun, nullptr);
  char sz[256] = "";
  const int iRunning = pfnRun(sz, sizeof(sz));
  const std::string str = sz;
  EXPECT_NE(str.find("inf=<><>"), std::string::npos) << str;
  EXPECT_NE(str.find("change=<>"), std::string::npos) << str;
  // Running or not, the process id goes with the answer.
  EXPECT_EQ(str.find("pid=0 ") != std::string::npos, iRunning == 0) << str;
  dlclose(pvImporter);
}
