// A simulated device: COsUsb in simulation mode hands every request to the
// simulated scanner's SimulationCallback, which answers tasks from the
// scanner's state (as its ScannerEntry does) and hands the replies out over
// as many reads as the reader's buffers need.
#include <gtest/gtest.h>

#include <string>

#include "os_cosfile.h"
#include "os_cosusb_fixture.h"
#include "testpaths.h"

namespace {

const char kOpenDoc[] =
    "<osusbopen><pipe><eosusbpipe>OS_USBPIPE_BULKIN</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKOUT</eosusbpipe></pipe></osusbopen>";

std::string Task(const char* a_szCommand) {
  return std::string("<task bytes='00000000000000000000' id='00000000000000000007' reply='00000000000000000000'><") +
         a_szCommand + "></" + a_szCommand + "></task>";
}

}  // namespace

TEST(OsUsbSimulation, TasksWrittenToBulkOutAreAnsweredOnBulkIn) {
  UsbServices services;
  testsupport::WriteFile(services.Tmp() / "scenario", "\n");
  testsupport::ScopedEnv env("QVM_SIMSCANNER_SCENARIO", (services.Tmp() / "scenario").c_str());
  testsupport::ScopedEnv envTrace("QVM_SIMSCANNER_TRACE", (services.Tmp() / "trace").c_str());
  COsFile library;
  ASSERT_EQ(library.SharedLibraryLoad(testsupport::PeerSimscanner(), OS_FILEOPEN_CREATE, nullptr, 0), OS_STS_SUCCESS);
  COsUsb osusb;
  ASSERT_EQ(osusb.Init(OS_USBWIRE_USB, nullptr, kSimOptions, &library), OS_STS_SUCCESS);
  OsUsbFind find = TestFind("SIM1");
  OsUsbOpen open{};
  ASSERT_EQ(osusb.LoadOsUsbOpen(kOpenDoc, &open), OS_STS_SUCCESS);
  open.pvHandle = &find;
  ASSERT_EQ(osusb.OpenAndLock(&open, true), OS_STS_SUCCESS);

  // Nothing written yet: a read times out.
  unsigned char au8[64];
  unsigned long ulDone = 99;
  EXPECT_EQ(osusb.Ioctl(OS_USBIOCTL_BULKIN, nullptr, 0, au8, sizeof(au8), &ulDone, 0), OS_STS_TIMEOUT);
  EXPECT_EQ(ulDone, 0u);
  // A task is answered from the scanner's state; the reply is read in pieces.
  std::string strTask = Task("interfaceopen");
  ASSERT_EQ(osusb.Ioctl(OS_USBIOCTL_BULKOUT, nullptr, 0, (unsigned char*)&strTask[0], strTask.size(), &ulDone, 0),
            OS_STS_SUCCESS);
  EXPECT_EQ(ulDone, strTask.size());
  std::string strReply;
  while (osusb.Ioctl(OS_USBIOCTL_BULKIN, nullptr, 0, au8, sizeof(au8), &ulDone, 0) == OS_STS_SUCCESS) {
    ASSERT_LE(ulDone, sizeof(au8));
    strReply.append((const char*)au8, ulDone);
  }
  EXPECT_NE(strReply.find("<status>success</status>"), std::string::npos) << strReply;
  EXPECT_EQ(strReply.find("</task>"), strReply.size() - 8) << strReply;
  // The simulator's trace holds the task and each request.
  const std::string strTrace = testsupport::ReadFile(services.Tmp() / "trace");
  EXPECT_NE(strTrace.find("<interfaceopen>"), std::string::npos);
  EXPECT_NE(strTrace.find("usb 2 " + std::to_string(strTask.size()) + " -> 0"), std::string::npos) << strTrace;
  strTask = Task("interfaceclose");
  ASSERT_EQ(osusb.Ioctl(OS_USBIOCTL_BULKOUT, nullptr, 0, (unsigned char*)&strTask[0], strTask.size(), &ulDone, 0),
            OS_STS_SUCCESS);
  osusb.Close(false, "test", __LINE__);
}
