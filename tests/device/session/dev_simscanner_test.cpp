// dev_simscanner_test.cpp: the device library front against the simulated
// scanner of peers/: the tasks it receives, in order, with their ids.
#include <vector>

#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cdevdevice.h"
#include "dev_simsetup.h"
#include "dev_testdevice.h"
#include "testpaths.h"

namespace {

#ifdef QVM_HAVE_PEER_SIMSCANNER

// The front loads a copy of the simulated scanner, and the test then checks the trace file of
// received tasks, not the front's own state.
TEST(DevSimScanner, FirstTaskIsInterfaceOpenAndIdsGrowByOne) {
  DevTestInstall install;
  ASSERT_TRUE(install.Ok());
  std::error_code ec;
  std::string strLib = install.LibFolder("simscanner1");
  std::filesystem::create_directories(strLib, ec);
  ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerSimscanner(), strLib + "/device.so", ec)) << ec.message();
  // The folder name set here must match the one the library was copied into, or Load looks
  // elsewhere.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "simscanner1");
  testsupport::TempDir tmp;
  std::string strTrace = tmp / "trace.txt";
  // Set before Load, so the variable is in place when the first task arrives.
  testsupport::ScopedEnv env("QVM_SIMSCANNER_TRACE", strTrace.c_str());
  CDev dev(install.Db(), nullptr, nullptr, nullptr, nullptr);
  CDevDevice device(install.Db(), &dev);
  ASSERT_EQ(DEV_STS_SUCCESS, device.Load(DB_ID_FIRMWARE_ENUM_ADF, false));
  EXPECT_EQ(DEV_STS_SUCCESS, device.InterfaceOpen(DB_ID_FIRMWARE_ENUM_ADF));
  // The result is left unchecked; only the tasks sent count here.
  device.SessionBegin(nullptr, DB_ID_FIRMWARE_ENUM_ADF, nullptr, nullptr);
  device.Unload(DB_ID_FIRMWARE_ENUM_ADF, nullptr);
  std::vector<std::string> vecTask;
  for (const SimTraced& traced : ReadSimTrace(strTrace)) vecTask.push_back(traced.strTask);
  // An assert, since vecTask[0] is read next and a short trace would make that out of bounds.
  ASSERT_GE(vecTask.size(), 4u);
  EXPECT_NE(std::string::npos,
            vecTask[0].find(" id='00000000000000000001' reply='00000000000000000000'>\n\t<interfaceopen>"));
  int iRegistered = 0;
  for (size_t i = 0; i < vecTask.size(); i++) {
    char szId[32];
    // Ids start at 1, the index at 0: vecTask[0] must carry 00000000000000000001, so a skipped or
    // repeated id fails at its task.
    snprintf(szId, sizeof(szId), " id='%020zu' ", i + 1);
    EXPECT_NE(std::string::npos, vecTask[i].find(szId)) << vecTask[i];
    if (vecTask[i].find("<registercallback>") == std::string::npos) continue;
    iRegistered++;
    // Each registration must carry this device object's address as its user argument.
    EXPECT_NE(std::string::npos, vecTask[i].find("<userargumentptr>" + HexPtr(&device) + "</userargumentptr>"));
  }
  EXPECT_EQ(2, iRegistered) << "connectionchange and pnpchange";
  EXPECT_TRUE(HasTrace(install.Log().Text(), "DRV2DEV", "interfaceopen"));
  EXPECT_TRUE(HasTrace(install.Log().Text(), "DEV2DRV", "reportstatus"));
}

#endif

}  // namespace
