// The device information log without a database: the texts of each kind
// written from a filled record (what each kind leaves out, the roots and
// indentation, escaped values, unknown meters), and the device-list kind
// gathered from a data folder's device.xml and accumulators.xml.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dev_cdevdatalog.h"
#include "os_cosmem.h"
#include "testsupport.h"

namespace {

class DevDataLog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_posmem) m_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
    m_plog = CDevDataLog::AllocLogInfo(nullptr, nullptr);
    ASSERT_NE(m_plog, nullptr);
  }
  void TearDown() override {
    CDevDataLog::FreeLogInfo(&m_plog);
    EXPECT_EQ(m_plog, nullptr);
    delete m_posmem;
  }
  // A scanner with a CD name holding '%', a model to escape, two lamps and
  // a page count; the other meters unknown.
  std::string Write(EGLI_TYPE a_egli) {
    CDevDataLog::InitLogInfo(m_plog);
    m_plog->egli = a_egli;
    m_plog->blScanner = true;
    LogInfoScanner& a = m_plog->ascanner[0];
    strcpy(a.szCdName, "Setup %s 100%");
    strcpy(a.szModel, "M<1>&2");
    strcpy(a.szSerialnumber, "S1");
    strcpy(a.aszVersion[DEVLOG_VERSION_FIRMWARE], "2.3.4");
    m_plog->meters.i32LampFront = 120;
    m_plog->meters.i32LampRear = 118;
    m_plog->meters.i32PageCount = 77;
    m_plog->i64Paperjam = 3;
    CDevDataLog::WriteInfo(m_plog);
    return std::string(m_plog->szText, m_plog->sizetText);
  }
  COsMem* m_posmem = nullptr;
  LogInfo* m_plog = nullptr;
};

bool Holds(const std::string& a_str, const std::string& a_strPart) { return a_str.find(a_strPart) != std::string::npos; }

}  // namespace

TEST_F(DevDataLog, EachKindWritesItsForm) {
  const struct {
    EGLI_TYPE egli;
    const char* szStarts;
    const char* szEnds;
    const char* aszHolds[4];
    const char* aszLacks[4];
  } acase[] = {
      {GLI_ABOUT, "Setup %s 100%", "2.3.4", {"\nserial number: \nS1", "M<1>&2"}, {"lamp", "accumulators", "copyright", "meter"}},
      {GLI_INFO, "Setup %s 100%", "\ncopyright", {"lamp: 12.0 front hours / 11.8 rear hours", "total pages: 77",
                                                 "\nscanner:  M<1>&2\nserial number:  S1"}, {"rear exit", "<accumulators>", "tray:"}},
      {GLI_GENERALXML, "<tw_log>", "</accumulators>\n</tw_log>", {"\n\t<model>M&lt;1&gt;&amp;2</model>",
       "\n\t<meterlamprear>118</meterlamprear>", "\t<paperjamcount>3</paperjamcount>"}, {"metertray", "<multifeedcount>-1"}},
      {GLI_DEVICELIST, "\t\t<tw_log>", "\n\t\t</tw_log>", {"\n\t\t\t<serialnumber>S1</serialnumber>",
       "\n\t\t<accumulators>\n\t\t\t<multifeedcount>0</multifeedcount>"}, {"<multifeedcount>-1"}},
      {GLI_DEVICEXML, "<device>", "\n</device>", {"\n\t<meterpagecount>77</meterpagecount>"}, {"accumulators"}},
  };
  for (const auto& c : acase) {
    const std::string str = Write(c.egli);
    SCOPED_TRACE(str);
    EXPECT_EQ(str.rfind(c.szStarts, 0), 0u) << (int)c.egli;
    ASSERT_GE(str.size(), strlen(c.szEnds));
    EXPECT_EQ(str.substr(str.size() - strlen(c.szEnds)), c.szEnds) << (int)c.egli;
    for (const char* sz : c.aszHolds) {
      if (sz) {
        EXPECT_TRUE(Holds(str, sz)) << sz;
      }
    }
    for (const char* sz : c.aszLacks) {
      if (sz) {
        EXPECT_FALSE(Holds(str, sz)) << sz;
      }
    }
  }
  Write(GLI_ABOUT);
  EXPECT_STREQ(m_plog->szTitleCdName, "Setup %s 100%");
}

TEST_F(DevDataLog, DeviceListKindReadsTheDataFolder) {
  testsupport::TempDir tmp;
  const std::string strFolder = tmp.path() + "/SER-9";
  std::filesystem::create_directories(strFolder);
  testsupport::ReplaceFile(strFolder + "/device.xml",
                           "<device>\n\t<model>MX</model>\n\t<meterpower>42</meterpower>\n"
                           "\t<reportconsumablemeters>\n\t\t<roller>5</roller>\n\t</reportconsumablemeters>\n</device>");
  testsupport::ReplaceFile(strFolder + "/accumulators.xml", "<accumulators><paperjamcount>4</paperjamcount></accumulators>");
  const int iFolder = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(iFolder, 0);
  EXPECT_FALSE(CDevDataLog::GatherInfo(m_plog, GLI_DEVICELIST, iFolder, "SER-9", DB_ID_FIRMWARE_ENUM_ADF));
  const std::string str(m_plog->szText, m_plog->sizetText);
  EXPECT_TRUE(Holds(str, "\t\t\t<model>MX</model>\n\t\t\t<serialnumber>SER-9</serialnumber>")) << str;
  EXPECT_TRUE(Holds(str, "\t\t\t<meterpower>42</meterpower>")) << str;
  EXPECT_TRUE(Holds(str, "\t\t<reportconsumablemeters>\n\t\t\t<roller>5</roller>\n\t\t</reportconsumablemeters>")) << str;
  EXPECT_TRUE(Holds(str, "<paperjamcount>4</paperjamcount>")) << str;
  // Without a database the other kinds refuse.
  EXPECT_FALSE(CDevDataLog::GatherInfo(m_plog, GLI_INFO, iFolder, "SER-9", DB_ID_FIRMWARE_ENUM_ADF));
  close(iFolder);
}
