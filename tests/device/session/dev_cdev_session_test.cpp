// dev_cdev_session_test.cpp: beginning the device session through the
// facade against the scripted device library: the resource lock around the
// begin, failures of the lock and of the sessions, a flatbed that fails being
// dropped, and the inquiry report built at the end.
#include <cstring>
#include <string>
#include <utility>

#include "db_def.h"
#include "dev_cdev.h"
#include "dev_testdevice.h"

namespace {

// What the model tells in its querysupport reply; the model configuration
// needs one before the open completes.
const char s_szQuerySupport[] =
    "\t<reportinquiry>\n"
    "\t\t<range><id>sheetwidth</id><rangemin>1200</rangemin><rangemax>14400</rangemax></range>\n"
    "\t\t<enum><id>papersource</id><value>adf</value></enum>\n"
    "\t</reportinquiry>\n";

// The report without its layout.
std::string Flat(const char* a_sz) {
  // Only tabs and newlines go; spaces stay, so text inside values is kept. For example
  // "\t<enum>\n\t\t<id>" becomes "<enum><id>", which lets a test look for a run of several
  // elements as one string.
  std::string str;
  for (const char* p = a_sz; *p; p++)
    if (*p != '\t' && *p != '\n') str += *p;
  return str;
}

// Counts the tasks that hold the command, not its occurrences: a task naming it twice adds one.
// The leading tab and the closing bracket are part of the match, so the command must be a whole,
// indented opening tag without attributes.
int CountTasks(TestDeviceLib& a_lib, const std::string& a_strCommand) {
  int iCount = 0;
  for (int ii = 0; ii < a_lib.Count(); ii++)
    if (a_lib.Task(ii).find("\t<" + a_strCommand + ">") != std::string::npos) iCount++;
  return iCount;
}

// Opens the interface but leaves SessionBegin to each test, so a test can still change the
// configuration or script a failure first. m_install must stay declared before m_dev, which is
// built from its database and destroyed before it.
class DevSessionTest : public ::testing::Test {
 protected:
  explicit DevSessionTest(int a_iFlatbed = 0) : m_install(a_iFlatbed) {}
  void SetUp() override {
    ASSERT_TRUE(m_install.Ok());
    // Scripted ahead of the open, so that the reply is in place whenever the device is asked.
    m_install.Scanner().Script("querysupport", "success", s_szQuerySupport);
    m_install.Db()->ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
  }
  bool HasFlatbedEntry() { return m_install.Db()->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON); }

  DevTestInstall m_install;
  CDev m_dev{m_install.Db(), nullptr, nullptr, nullptr, nullptr};
};

class DevSessionOwnFlatbedTest : public DevSessionTest {
 protected:
  DevSessionOwnFlatbedTest() : DevSessionTest(2) {}
};

TEST_F(DevSessionTest, BeginLocksBeginsAndGivesTheLockBackTwice) {
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.SessionBegin(nullptr));
  TestDeviceLib& scanner = m_install.Scanner();
  EXPECT_EQ(1, CountTasks(scanner, "resourcelock"));
  EXPECT_EQ(1, CountTasks(scanner, "sessionbegin"));
  // The count is exact: one lock is answered by two unlocks, so a dropped or an added unlock fails
  // here.
  EXPECT_EQ(2, CountTasks(scanner, "resourceunlock"));
  EXPECT_TRUE(m_install.Log().Has(">>> CDevImpl::CompleteOpen(0)"));
  // Without the accessory its profiles are hidden by the profile list.
  EXPECT_TRUE(m_install.Log().Has("Murabent Flatbed Not Detected"));
  EXPECT_FALSE(m_install.Log().Has("FilterProfilesByType(murabent) not available..."));
  EXPECT_FALSE(m_install.Log().Has("Profile operation not available...FilterProfilesByType"));
}

TEST_F(DevSessionTest, SkipResourceUnlockKeepsTheLock) {
  // The setting takes effect although the interface is already open; it has to be there before the
  // session begins. Both unlocks disappear, not just one.
  m_install.Db()->ConfigSetString("skipresourceunlock", "1", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.SessionBegin(nullptr));
  EXPECT_EQ(0, CountTasks(m_install.Scanner(), "resourceunlock"));
}

TEST_F(DevSessionTest, LockAndSessionFailures) {
  struct Case {
    const char* szCommand;
    const char* szStatus;
    EDEVSTS edevsts;
    const char* szLog;
  };
  // "fail" and "disconnected" both come back as DEV_STS_FAIL; only the number at the end of the
  // log line, 1 or 9, tells them apart. "busy" keeps a status of its own.
  const Case acase[] = {
      {"resourcelock", "busy", DEV_STS_BUSY, "ResourceLock failed (busy)..."},
      {"resourcelock", "fail", DEV_STS_FAIL, "ResourceLock failed (probably no device)...1"},
      {"resourcelock", "disconnected", DEV_STS_FAIL, "ResourceLock failed (probably no device)...9"},
      {"sessionbegin", "fail", DEV_STS_FAIL, "Failed to begin session 1..."},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(std::string(c.szCommand) + " " + c.szStatus);
    m_install.Scanner().Script(c.szCommand, c.szStatus);
    EXPECT_EQ(c.edevsts, m_dev.SessionBegin(nullptr));
    EXPECT_TRUE(m_install.Log().Has(c.szLog));
    EXPECT_FALSE(m_install.Log().Has(">>> CDevImpl::CompleteOpen(0)")) << "a failed begin never completes the open";
    // All rows share one CDev and one scripted device, so each puts its command back to success.
    // Otherwise the sessionbegin row would still stop at the lock and never reach its own failure.
    m_install.Scanner().Script(c.szCommand, "success", c.szCommand == std::string("querysupport") ? s_szQuerySupport : nullptr);
  }
}

TEST_F(DevSessionTest, InquiryReportHoldsTheAlwaysSupportedFeaturesAndCameraType) {
  EXPECT_STREQ("", m_dev.GetReportInquiry()) << "nothing before a session begins";
  ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SessionBegin(nullptr));
  std::string str = Flat(m_dev.GetReportInquiry());
  EXPECT_EQ(0u, str.find("<reportinquiry>")) << str;
  // find gives the first match, so equality with the size less the tag's 16 characters shows that
  // the closing tag appears once, at the very end.
  EXPECT_EQ(str.size() - strlen("</reportinquiry>"), str.find("</reportinquiry>")) << str;
  EXPECT_EQ(std::string::npos, str.find("<task")) << "the report has no task envelope";
  size_t sizetSupported = str.find("<supported>");
  // Fatal on failure, since the searches below start from this position.
  ASSERT_NE(std::string::npos, sizetSupported) << str;
  size_t sizetEnd = str.find("<id>endofsheet</id>", sizetSupported);
  EXPECT_NE(std::string::npos, sizetEnd) << str;
  // Searching from sizetEnd also proves the order: dzloguseszip follows endofsheet and directly
  // precedes the closing tag of the list.
  EXPECT_NE(std::string::npos, str.find("<id>dzloguseszip</id></supported>", sizetEnd)) << "dzloguseszip comes last";
  EXPECT_NE(std::string::npos, str.find("<enum><id>cameratype</id><value>front</value><value>rear</value></enum>"))
      << str;
  EXPECT_EQ(std::string::npos, str.find("profileconfig")) << "only for the caller twain";
}

// Each begin runs on a fresh install: the model configuration is applied once per open.
class DevSessionCallerTest : public DevSessionTest, public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

// The second half of the parameter says whether the range is expected. "twainx" would catch a
// prefix match and "Twain" a comparison that ignores case.
TEST_P(DevSessionCallerTest, InquiryReportGivesTheProfileRangeToTwainOnly) {
  m_install.Db()->ConfigSetString("callername", GetParam().first, DB_CONFIGTARGET_COMMON);
  ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SessionBegin(nullptr));
  std::string str = Flat(m_dev.GetReportInquiry());
  EXPECT_EQ(GetParam().second,
            str.find("<range><id>profileconfig</id><rangemin>0</rangemin><rangemax>0</rangemax></range>") !=
                std::string::npos)
      << str;
}

INSTANTIATE_TEST_SUITE_P(Callers, DevSessionCallerTest,
                         ::testing::Values(std::make_pair("twain", true), std::make_pair("twainx", false),
                                           std::make_pair("Twain", false)));

TEST_F(DevSessionOwnFlatbedTest, AFlatbedWhoseSessionFailsIsDropped) {
  ASSERT_TRUE(HasFlatbedEntry());
  // The fixture has already opened this install, so its device is closed before a second CDev
  // opens it with the failure in force.
  m_dev.InterfaceClose();
  testsupport::ScopedEnv env("QVM_TESTDEVICE_FAIL", "simflatbed1:sessionbegin");
  CDev dev(m_install.Db(), nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(DEV_STS_SUCCESS, dev.InterfaceOpen(DEV_DRIVER_NATIVE));
  // Opening alone keeps the entry; it is SessionBegin that removes it, and still succeeds.
  ASSERT_TRUE(HasFlatbedEntry());
  EXPECT_EQ(DEV_STS_SUCCESS, dev.SessionBegin(nullptr));
  EXPECT_TRUE(m_install.Log().Has("SessionBegin failed for the flatbed...1"));
  EXPECT_FALSE(HasFlatbedEntry());
  EXPECT_TRUE(m_install.Log().Has(">>> CDevImpl::CompleteOpen(0)"));
}

// A plain TEST, because the fixture's SetUp would open the interface.
TEST(DevSessionNoInterface, BeginBeforeTheInterfaceOpensFails) {
  DevTestInstall install;
  ASSERT_TRUE(install.Ok());
  CDev dev(install.Db(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(DEV_STS_FAIL, dev.SessionBegin(nullptr));
  EXPECT_EQ(DEV_STS_SUCCESS, dev.ResourceLock()) << "without a device front the lock is allowed";
  EXPECT_TRUE(install.Log().Has("ResourceLock: m_pdevdevice is null, we're allowing the lock, but check this out!!!"));
  EXPECT_EQ(DEV_STS_FAIL, dev.ResourceBegin(false));
}

}  // namespace
