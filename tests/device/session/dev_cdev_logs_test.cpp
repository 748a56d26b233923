// dev_cdev_logs_test.cpp: device logs through the facade against the
// scripted device library: which log types clear what, the log types that
// are refused or only named, and the end-of-life reset with its report.
#include <cstring>
#include <filesystem>
#include <string>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "dev_devicelog.h"
#include "dev_testdevice.h"
#include "os_coslocale.h"
#include "os_cosmem.h"

namespace {

int CountTasks(TestDeviceLib& a_lib, const std::string& a_strPart) {
  int iCount = 0;
  for (int ii = 0; ii < a_lib.Count(); ii++)
    if (a_lib.Task(ii).find(a_strPart) != std::string::npos) iCount++;
  return iCount;
}

class DevLogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_install.Ok());
    m_install.Scanner().Script("querysupport", "success",
                               "\t<reportinquiry>\n\t\t<enum><id>papersource</id><value>adf</value></enum>\n"
                               "\t\t<enum><id>logtype</id><value>activity</value><value>version</value></enum>\n"
                               "\t</reportinquiry>\n");
    m_install.Db()->ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SessionBegin(nullptr));
    m_install.SetKey(OS_CFGTAG_ROOTMODELDIRECTORY, m_install.Root() + "/model");
    m_install.SetKey(OS_CFGTAG_LOGDIRECTORY, m_install.Root() + "/log");
    m_install.SetKey(OS_CFGTAG_QVM_LOG, m_install.Root() + "/log/qvm.log");
    std::filesystem::create_directories(m_install.Root() + "/model");
    std::filesystem::create_directories(m_install.Root() + "/log");
    // The log and serial-number settings as a model that has device logs shows them.
    CDatabase* pdatabase = m_install.Db();
    pdatabase->SetAccess(pdatabase->FindDirect(DB_BIN_MACHINE, DB_ID_LOG), DB_ACCESS_READWRITE);
    for (int iId : {DB_ID_SERIALNUMBER, DB_ID_METERFIRSTSCAN, DB_ID_METERPAGECOUNT, DB_ID_METERLAMPFRONT})
      pdatabase->SetAccess(pdatabase->FindDirect(DB_BIN_MACHINE, iId), DB_ACCESS_READWRITE);
    pdatabase->SetCurrentStringFromId(DB_ID_SERIALNUMBER, "SN-7");
    for (int i = DB_ID_LOG_ENUM_ACTIVITY; i <= DB_ID_LOG_ENUM_METER; i++) pdatabase->EnumAddItem(pdatabase->Find(DB_ID_LOG), i);
  }
  DevTestInstall m_install;
  CDev m_dev{m_install.Db(), nullptr, nullptr, nullptr, nullptr};
};

}  // namespace

// Each log name: its answer and whether the device is asked to clear.
TEST_F(DevLogsTest, ClearLogByType) {
  testsupport::WriteFile(m_install.Root() + "/log/qvm.log", "old lines");
  const struct {
    const char* szName;
    EDEVSTS edevsts;
    const char* szSent;  // the clearlog the device gets, or null
  } acase[] = {{"version", DEV_STS_SUCCESS, nullptr},   {"meter", DEV_STS_SUCCESS, nullptr},
               {"trace", DEV_STS_FAIL, nullptr},        {"about", DEV_STS_FAIL, nullptr},
               {"general_xml", DEV_STS_FAIL, nullptr},  {"nosuchlog", DEV_STS_FAIL, nullptr},
               {"operator", DEV_STS_SUCCESS, "<logtype>activity</logtype>"},
               {"driverdebug", DEV_STS_SUCCESS, "<logtype>debug</logtype>"}};
  for (const auto& c : acase) {
    m_install.Scanner().Reset();
    EXPECT_EQ(c.edevsts, m_dev.ClearLog(c.szName)) << c.szName;
    EXPECT_EQ(c.szSent ? 1 : 0, CountTasks(m_install.Scanner(), "<clearlog>")) << c.szName;
    if (c.szSent) {
      EXPECT_EQ(1, CountTasks(m_install.Scanner(), c.szSent)) << c.szName;
    }
  }
  // A device that refuses to clear its debug log makes the answer a failure.
  m_install.Scanner().Script("clearlog", "fail");
  EXPECT_EQ(DEV_STS_FAIL, m_dev.ClearLog("scannerdebug"));
  EXPECT_TRUE(m_install.Log().Has("Unknown DB_ID_LOG enum 4..."));
  EXPECT_EQ(testsupport::ReadFile(m_install.Root() + "/log/qvm.log"), "") << "the driver's log is emptied";
}

// The driver's log is named, not read; "about" is refused.
TEST_F(DevLogsTest, GetLogNamesTheDriversLogAndRefusesAbout) {
  DeviceLog devicelog{};
  devicelog.edbidfirmware = DB_ID_FIRMWARE_ENUM_ADF;
  devicelog.iLogType = DB_ID_LOG_ENUM_DRIVERDEBUG;
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.GetLog(&devicelog, true));
  EXPECT_EQ(std::string(devicelog.szFilePath), m_install.Root() + "/log/qvm.log");
  devicelog.iLogType = DB_ID_LOG_ENUM_ABOUT;
  EXPECT_EQ(DEV_STS_FAIL, m_dev.GetLog(&devicelog, true));
  OSMEMFREE(devicelog.szBuffer);
}

// The reset writes its report, then clears the activity log and the
// meters; a model that resets itself gets eolreset and nothing else.
TEST_F(DevLogsTest, ResetScannerWritesTheReportThenResets) {
  for (bool blSelf : {false, true}) {
    if (blSelf) m_install.Db()->ConfigSetString("eolreset", "1", DB_CONFIGTARGET_COMMON);
    m_install.Scanner().Reset();
    EXPECT_EQ(DEV_STS_SUCCESS, m_dev.ResetScanner()) << blSelf;
    const std::string strReport = testsupport::ReadFile(m_install.Root() + "/model/SN-7.log");
    EXPECT_EQ(strReport.rfind("[System Information]\r\nOS:           Build: ", 0), 0u) << strReport;
    for (const char* sz : {"\r\n[General]\r\n", "\r\n\r\n[Version]\r\n", "\r\n[Log]\r\n"})
      EXPECT_NE(strReport.find(sz), std::string::npos) << sz;
    EXPECT_EQ(blSelf ? 1 : 0, CountTasks(m_install.Scanner(), "<eolreset>")) << blSelf;
    EXPECT_EQ(blSelf ? 0 : 1, CountTasks(m_install.Scanner(), "<clearlog>")) << blSelf;
    EXPECT_EQ(DB_ID_LOG_ENUM_ACTIVITY, m_install.Db()->GetCurrentLongFromId(DB_ID_LOG));
  }
  // A serial number that is no plain name never reaches a path: no reset.
  m_install.Db()->SetCurrentStringFromId(DB_ID_SERIALNUMBER, "../x");
  m_install.Scanner().Reset();
  EXPECT_EQ(DEV_STS_FAIL, m_dev.ResetScanner());
  EXPECT_EQ(0, CountTasks(m_install.Scanner(), "<eolreset>"));
}

// A reset whose log or meters cannot be cleared leaves that failure's label
// text as the last error, in the current language.
TEST_F(DevLogsTest, AFailedClearLeavesItsLabelAsTheLastError) {
  const struct {
    const char* szLanguage;
    const char* szLog;     // the label table's "messageclearlogfailed"
    const char* szMeters;  // and "messageclearmetersfailed"
  } acase[] = {{"en_usa", "The log could not be cleared.", "The meters could not be cleared."},
               {"de_deu", "Das Protokoll konnte nicht gel\xc3\xb6scht werden.",
                "Die Z\xc3\xa4hler konnten nicht gel\xc3\xb6scht werden."}};
  CDatabase* pdatabase = m_install.Db();
  for (const auto& c : acase) {
    ASSERT_EQ(g_poslocale->SetLanguage(c.szLanguage), OS_STS_SUCCESS);
    ASSERT_EQ(pdatabase->UpdateLabels(), OS_STS_SUCCESS);
    m_install.Scanner().Reset();
    m_install.Scanner().Script("clearlog", "fail");
    EXPECT_NE(DEV_STS_SUCCESS, m_dev.ResetScanner()) << c.szLanguage;
    EXPECT_STREQ(m_dev.GetLastErrorText(), c.szLog) << c.szLanguage;
    // The log clears; a meter the model lacks fails the meters.
    m_install.Scanner().Reset();
    pdatabase->SetAccess(pdatabase->FindDirect(DB_BIN_MACHINE, DB_ID_METERPAGECOUNT), DB_ACCESS_UNDEFINED);
    EXPECT_NE(DEV_STS_SUCCESS, m_dev.ResetScanner()) << c.szLanguage;
    EXPECT_STREQ(m_dev.GetLastErrorText(), c.szMeters) << c.szLanguage;
    pdatabase->SetAccess(pdatabase->FindDirect(DB_BIN_MACHINE, DB_ID_METERPAGECOUNT), DB_ACCESS_READWRITE);
  }
  ASSERT_EQ(g_poslocale->SetLanguage("en_usa"), OS_STS_SUCCESS);
}

// The reset's report opens with the about log: the installation's name,
// then its version after the label table's "about_version" text, in the
// current language (German keeps the English word).
TEST_F(DevLogsTest, TheAboutLogNamesTheVersionByItsLabel) {
  const struct {
    const char* szLanguage;
    const char* szVersion;  // the label table's "about_version"
  } acase[] = {{"en_usa", "Version"}, {"de_deu", "Version"}};
  const std::string strHome = m_install.Root() + "/home";
  std::filesystem::create_directories(strHome);
  testsupport::WriteFile(strHome + "/setup.txt", "[Info]\nDialog=Sim Scan Suite\n[Versions]\nCD=1.2.3.4\n");
  m_install.SetKey(OS_CFGTAG_HOMEDIRECTORY, strHome);
  // The log reads the model's data folder below the temporary root.
  m_install.SetKey(OS_CFGTAG_MODELDIRECTORYREAL, "simduplex1");
  m_install.SetKey(OS_CFGTAG_ROOTPATHLEGACY, m_install.Root() + "/legacy");
  CDatabase* pdatabase = m_install.Db();
  for (const auto& c : acase) {
    ASSERT_EQ(g_poslocale->SetLanguage(c.szLanguage), OS_STS_SUCCESS);
    ASSERT_EQ(pdatabase->UpdateLabels(), OS_STS_SUCCESS);
    m_install.Scanner().Reset();
    EXPECT_EQ(DEV_STS_SUCCESS, m_dev.ResetScanner()) << c.szLanguage;
    const std::string strReport = testsupport::ReadFile(m_install.Root() + "/model/SN-7.log");
    EXPECT_NE(strReport.find(std::string("Sim Scan Suite\r\n\r\n") + c.szVersion + " 1.2.3.4\r\n\r\n"),
              std::string::npos)
        << c.szLanguage << "\n" << strReport;
  }
  ASSERT_EQ(g_poslocale->SetLanguage("en_usa"), OS_STS_SUCCESS);
}
