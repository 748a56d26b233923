// dev_drivereventname_test.cpp: the name of a session's driver event: the
// time text moved on by whole milliseconds, and an open that finds the name
// of its millisecond taken (another session opened in it) and takes the
// next free one.
#include <ftw.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>

#include "db_def.h"
#include "dev_cdev.h"
#include "dev_drivereventname.h"
#include "dev_testdevice.h"
#include "os_costime.h"
#include "testsupport.h"

namespace {

TEST(DevDriverEventName, TheTimeMovesOnByMilliseconds) {
  const struct {
    OsTimeRecord ostimerecord;
    unsigned uMilliseconds;
    const char* szExpected;
  } acase[] = {
      {{2026, 12, 2, 15, 8, 39, 46, 888}, 0, "20261215083946888"},
      {{2026, 12, 2, 15, 8, 39, 46, 888}, 111, "20261215083946999"},
      {{2026, 12, 2, 15, 8, 39, 46, 888}, 112, "20261215083947000"},
      {{2026, 12, 4, 31, 23, 59, 59, 999}, 1, "20270101000000000"},
      {{2028, 2, 2, 28, 23, 59, 59, 500}, 999, "20280229000000499"},
      {{2026, 12, 2, 15, 8, 39, 46, 0}, 2500, "20261215083948500"},
  };
  for (const auto& c : acase) {
    char szTime[32] = "";
    ASSERT_TRUE(DevDriverEventTime(c.ostimerecord, c.uMilliseconds, szTime, sizeof(szTime))) << c.szExpected;
    EXPECT_STREQ(c.szExpected, szTime);
  }
  char szShort[17];
  EXPECT_FALSE(DevDriverEventTime(acase[0].ostimerecord, 0, szShort, sizeof(szShort)));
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
         if (strncmp(szName, "event_DriverEvent_", 18) == 0) {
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
  const unsigned kHeld = kDriverEventNameTries * 4 / 5;
  OsTimeRecord ostimerecord;
  COsTime::GetSystemTime(&ostimerecord, nullptr);
  std::set<std::string> setHeld;
  for (unsigned u = 0; u < kHeld; u++) {
    char szTime[32] = "";
    ASSERT_TRUE(DevDriverEventTime(ostimerecord, u, szTime, sizeof(szTime)));
    setHeld.insert(std::string("DriverEvent_") + szTime);
    testsupport::WriteFile(strFolder + "event_DriverEvent_" + szTime, "held");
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
