// The device-event forwarder in this process with the stand-in library
// loaded from a temporary driver folder: its data folder beside the log
// folder, and several threads forwarding at once, each call reaching the
// library alone and answered.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "drv_cdrvdeviceevent.h"
#include "os_barecfg.h"
#include "os_osenv.h"
#include "testpaths.h"
#include "testsupport.h"

// Sends an open task, 180 monitor tasks from six threads and a close task through one forwarder
// object, and compares the answers with the trace the library writes. The workers only count bad
// answers in an atomic, so each expectation is checked on the main thread. The trace is read after
// Cleanup, when the library has been given its last task.
OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

namespace {

#ifdef QVM_HAVE_PEER_DEVICEEVENT
TEST(DriverDeviceEventThreads, ForwardOneAtATime) {
  testsupport::TempDir tmp;
  mkdir((tmp / "lib").c_str(), 0755);
  mkdir((tmp / "log").c_str(), 0755);
  // The library is found by its folder: it is linked beside the configured driver path, and
  // driver.so itself is not created.
  ASSERT_EQ(symlink(testsupport::PeerDeviceevent(), (tmp / "lib/deviceevent.so").c_str()), 0);
  const std::string strDriver = tmp / "lib/driver.so";
  const std::string strLog = tmp / "log/log.1";
  const std::string strTrace = tmp / "trace";
  testsupport::ScopedEnv env("QVM_DEVICEEVENT_TRACE", strTrace.c_str());
  testsupport::ScopedEnv envOpen("QVM_DEVICEEVENT_OPEN", nullptr);
  BareCfg barecfg;
  barecfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH, strDriver.c_str());
  barecfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, strLog.c_str());

  CDrvDeviceEvent drvdeviceevent;
  ASSERT_EQ(drvdeviceevent.Init(nullptr), 0);
  struct stat st;
  EXPECT_EQ(stat((tmp / "log/deviceevent").c_str(), &st), 0) << "the library's data folder";
  const char* szReply = nullptr;
  // False means the library's session goes on; the close task at the end is the call that answers
  // true.
  ASSERT_FALSE(drvdeviceevent.DeviceEvent("<task><interfaceopen></interfaceopen></task>", &szReply));
  ASSERT_NE(strstr(szReply, "<status>success</status>"), nullptr) << szReply;

  const int kThreads = 6, kCalls = 30;
  std::atomic<int> iOther{0};
  std::vector<std::thread> threads;
  // The lambda captures by reference, so the joins must come before the forwarder, the counter and
  // the constants leave scope.
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&] {
      for (int n = 0; n < kCalls; n++) {
        const char* sz = nullptr;
        const bool blEnd = drvdeviceevent.DeviceEvent("<task><monitorbegin></monitorbegin></task>", &sz);
        if (blEnd || !sz || !strstr(sz, "<status>success</status>")) iOther++;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(iOther.load(), 0);
  EXPECT_TRUE(drvdeviceevent.DeviceEvent("<task><interfaceclose></interfaceclose></task>", &szReply));
  drvdeviceevent.Cleanup();

  // Every call reached the library whole: one trace record each.
  const std::string strText = testsupport::ReadFile(strTrace);
  size_t sizetRecords = 0;
  for (size_t i = strText.find(">>> <task>"); i != std::string::npos; i = strText.find(">>> <task>", i + 1)) sizetRecords++;
  // One open, 6 * 30 = 180 monitor tasks and one close make 182 records.
  EXPECT_EQ(sizetRecords, (size_t)(1 + kThreads * kCalls + 1));
}
#endif

}  // namespace
