// dev_cdevdevice_test.cpp: the device library front against the scripted
// device library: loading, the exchange and its ids and traces, the status
// mapping, the task texts, sessions, resources and the scan commands.
#include <regex>

#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cdevdevice.h"
#include "dev_testdevice.h"
#include "os_cosxmltask.h"

namespace {

class DevDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_install.Ok()); }
  // A front with the scanner's library loaded.
  CDevDevice* Loaded() {
    EXPECT_EQ(DEV_STS_SUCCESS, m_device.Load(DB_ID_FIRMWARE_ENUM_ADF, false));
    return &m_device;
  }
  DevTestInstall m_install;
  CDev m_dev{m_install.Db(), nullptr, nullptr, nullptr, nullptr};
  CDevDevice m_device{m_install.Db(), &m_dev};
};

TEST_F(DevDeviceTest, FirstTaskIsInterfaceOpenWithIdOne) {
  Loaded();
  ASSERT_EQ(DEV_STS_SUCCESS, m_device.InterfaceOpen(DB_ID_FIRMWARE_ENUM_ADF));
  std::string strTask = m_install.Scanner().Task(0);
  printf("%s\n", strTask.c_str());
  EXPECT_EQ(0u, strTask.find("<task bytes='"));
  EXPECT_NE(std::string::npos, strTask.find(" id='00000000000000000001' reply='00000000000000000000'>\n\t<interfaceopen>"));
  m_device.Unload(DB_ID_FIRMWARE_ENUM_ADF, nullptr);
}

}  // namespace
