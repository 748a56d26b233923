// dev_cdevdevice_threads_test.cpp: the device library front used from several
// threads: connection reports from the library's own threads while the
// caller unloads and deletes, and task ids taken by concurrent commands.
#include <set>
#include <thread>
#include <vector>

#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cdevdevice.h"
#include "dev_testdevice.h"

namespace {

class DevThreadsTest : public ::testing::Test {
 protected:
  // Debug lines off: the log would only slow the threads down.
  DevThreadsTest() : m_install(0, 0) {}
  void SetUp() override { ASSERT_TRUE(m_install.Ok()); }
  DevTestInstall m_install;
  CDev m_dev{m_install.Db(), nullptr, nullptr, nullptr, nullptr};
};

TEST_F(DevThreadsTest, ConnectionReportsFromLibraryThreadsEndWithTheUnload) {
  for (int iRound = 0; iRound < 5; iRound++) {
    CDevDevice* pdevdevice = new CDevDevice(m_install.Db(), &m_dev);
    ASSERT_EQ(DEV_STS_SUCCESS, pdevdevice->Load(DB_ID_FIRMWARE_ENUM_ADF, false));
    ASSERT_EQ(DEV_STS_SUCCESS, pdevdevice->RegisterCallback(DB_ID_FIRMWARE_ENUM_ADF, "connectionchange",
                                                            CDevDevice::CallBackSetDeviceStatusAdf, pdevdevice));
    m_install.Scanner().RaiseOnThread("connectionchange", "<deviceonline>false</deviceonline>", 400);
    m_install.Scanner().RaiseOnThread("connectionchange", "<deviceonline>true</deviceonline>", 400);
    for (int i = 0; i < 200; i++) {
      int iStatus = pdevdevice->GetDeviceStatus();
      ASSERT_TRUE(iStatus == 2 || iStatus == 3);
    }
    // interfaceclose stops the library's threads; afterwards nothing reaches
    // the object, which may then go.
    pdevdevice->Unload(DB_ID_FIRMWARE_ENUM_ADF, nullptr);
    delete pdevdevice;
    EXPECT_EQ(0, m_install.Scanner().Raise("connectionchange", "<deviceonline>false</deviceonline>"));
    m_install.Scanner().Reset();
  }
}

TEST_F(DevThreadsTest, ObjectsGoWhileTheirLibraryStillCalls) {
  // The test's handle keeps the library's code mapped: reports keep coming
  // after the object is deleted and must be ignored.
  CDevDevice* pdevdevice = new CDevDevice(m_install.Db(), &m_dev);
  ASSERT_EQ(DEV_STS_SUCCESS, pdevdevice->Load(DB_ID_FIRMWARE_ENUM_ADF, false));
  ASSERT_EQ(DEV_STS_SUCCESS, pdevdevice->RegisterCallback(DB_ID_FIRMWARE_ENUM_ADF, "connectionchange",
                                                          CDevDevice::CallBackSetDeviceStatusAdf, pdevdevice));
  m_install.Scanner().RaiseOnThread("connectionchange", "<deviceonline>false</deviceonline>", 2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  delete pdevdevice;  // without Unload: the registry still turns the reports away
  m_install.Scanner().Reset();
}

TEST_F(DevThreadsTest, ConcurrentCommandsTakeEveryIdOnce) {
  CDevDevice device(m_install.Db(), &m_dev);
  ASSERT_EQ(DEV_STS_SUCCESS, device.Load(DB_ID_FIRMWARE_ENUM_ADF, false));
  constexpr int kThreads = 4, kTasks = 150;
  std::vector<std::thread> vecThread;
  std::atomic<int> iFailed{0};
  for (int t = 0; t < kThreads; t++)
    vecThread.emplace_back([&] {
      for (int i = 0; i < kTasks; i++)
        if (device.SetupEnd(DB_ID_FIRMWARE_ENUM_ADF, false) != DEV_STS_SUCCESS) iFailed++;
    });
  for (std::thread& thread : vecThread) thread.join();
  EXPECT_EQ(0, iFailed.load());
  TestDeviceLib& scanner = m_install.Scanner();
  ASSERT_EQ(kThreads * kTasks, scanner.Count());
  std::set<int> setId;
  for (int i = 0; i < scanner.Count(); i++) setId.insert(std::stoi(scanner.Task(i).substr(scanner.Task(i).find("id='") + 4, 20)));
  EXPECT_EQ((size_t)(kThreads * kTasks), setId.size());
  EXPECT_EQ(1, *setId.begin());
  EXPECT_EQ(kThreads * kTasks, *setId.rbegin());
  device.Unload(DB_ID_FIRMWARE_ENUM_ADF, nullptr);
}

}  // namespace
