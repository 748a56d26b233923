// dev_cdev_eventname_test.cpp: the name of a session's driver event: an
// open that finds the name of its millisecond taken (another session opened
// in it) takes the next free one.
#include <ftw.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include "db_def.h"
#include "dev_cdev.h"
#include "dev_testdevice.h"
#include "os_cossync.h"
#include "testsupport.h"

namespace {

// "DriverEvent_" and the 17 digits of the UTC time a_i64Ms milliseconds
// after 1970.
std::string NameAt(int64_t a_i64Ms) {
  const time_t timet = (time_t)(a_i64Ms / 1000);
  struct tm tmUtc;
  gmtime_r(&timet, &tmUtc);
  char sz[64];
  snprintf(sz, sizeof(sz), "DriverEvent_%04d%02d%02d%02d%02d%02d%03d", tmUtc.tm_year + 1900, tmUtc.tm_mon + 1,
           tmUtc.tm_mday, tmUtc.tm_hour, tmUtc.tm_min, tmUtc.tm_sec, (int)(a_i64Ms % 1000));
  return sz;
}

// Every file below a_strTop named "event_DriverEvent_..."; its name part.
std::set<std::string> EventFiles(const std::string& a_strTop, std::string* a_pstrFolder) {
  static std::set<std::string>* s_pset;
  static std::string* s_pstrFolder;
  std::set<std::string> set;
  s_pset = &set;
  s_pstrFolder = a_pstrFolder;
  nftw(a_strTop.c_str(),
       [](const char* a_szPath, const struct stat*, int, struct FTW* a_pftw) {
         const char* szName = a_szPath + a_pftw->base;
         if (strncmp(szName, "event_DriverEvent_", 18) == 0 && testsupport::IsFinalBlockName(szName)) {
           s_pset->insert(szName + 6);
           *s_pstrFolder = std::string(a_szPath, a_pftw->base);
         }
         return 0;
       },
       16, FTW_PHYS);
  return set;
}

class DevDriverEventOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_install.Ok());
    m_install.Scanner().Script("querysupport", "success",
                               "\t<reportinquiry>\n\t\t<enum><id>papersource</id><value>adf</value></enum>\n"
                               "\t</reportinquiry>\n");
    m_install.Db()->ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
  }
  DevTestInstall m_install;
};

// Another session holds the names of the coming milliseconds (a plain file
// under each name stands for it: any file under the name takes it): the
// open still succeeds, under a name after them, and leaves their files as
// they were. A second session open beside the first gets a name of its own.
TEST_F(DevDriverEventOpenTest, AnOpenGivesWayToTheNamesOthersHold) {
  std::string strFolder;
  {
    CDev dev{m_install.Db(), nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(DEV_STS_SUCCESS, dev.InterfaceOpen(DEV_DRIVER_NATIVE));
    ASSERT_EQ(1u, EventFiles(m_install.Root(), &strFolder).size());
    dev.InterfaceClose();
  }
  ASSERT_FALSE(strFolder.empty());
  // The names of most of the next second (fewer than an open tries): an
  // open within them must skip to a free one (an open after them would
  // find its own name free anyway).
  const int64_t i64Now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  std::set<std::string> setHeld;
  for (int64_t i = 0; i < (int64_t)OS_SYNC_STAMP_TRIES * 4 / 5; i++) {
    setHeld.insert(NameAt(i64Now + i));
    testsupport::WriteFile(strFolder + "event_" + NameAt(i64Now + i), "held");
  }
  CDev first{m_install.Db(), nullptr, nullptr, nullptr, nullptr};
  CDev second{m_install.Db(), nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(DEV_STS_SUCCESS, first.InterfaceOpen(DEV_DRIVER_NATIVE));
  ASSERT_EQ(DEV_STS_SUCCESS, second.InterfaceOpen(DEV_DRIVER_NATIVE));
  const std::string strFirst = first.GetDriverEventName(), strSecond = second.GetDriverEventName();
  EXPECT_EQ(0u, setHeld.count(strFirst)) << strFirst;
  EXPECT_EQ(0u, setHeld.count(strSecond)) << strSecond;
  EXPECT_NE(strFirst, strSecond);
  EXPECT_EQ(29u, strFirst.size()) << "\"DriverEvent_\" and 17 digits: " << strFirst;
  for (const std::string& str : setHeld) EXPECT_EQ("held", testsupport::ReadFile(strFolder + "event_" + str));
  first.InterfaceClose();
  second.InterfaceClose();
}

}  // namespace
