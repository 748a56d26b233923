// DbcEntry: the compiler's entry point starts and stops the services for a
// call when nobody runs them, so it works again after a full stop in the same
// process; it leaves services that an entry point runs alone. Also the
// resources that the build step puts into driver.so.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drv_dbc_fixture.h"
#include "drv_dbcentry.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_osservices.h"
#include "testpaths.h"
#include "testsupport.h"

// The identity block of this program, as in driver.so.
const char* g_szOsXml = OS_OSXML_DRIVER;

namespace {

const std::string kSuccess = "<status>success</status>";
const std::string kFail = "<status>fail</status>";

// Every root the services use lies in a temporary folder.
class DbcEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strRoot = m_tmp / "root";
    mkdir(strRoot.c_str(), 0755);
    const char* aszClear[] = {"QVM_DEBUG", "QVM_NOLOGGING", "QVM_LOGDIR", "QVM_OVERRIDEINI", "QVM_OSSERVICESARGUMENTS",
                              "QVM_OSSERVICESARGUMENTSUNICODE", "QVM_OSSERVICESARGUMENTSDISABLED"};
    for (const char* psz : aszClear) m_env.emplace_back(new testsupport::ScopedEnv(psz, nullptr));
    const char* aszRoot[] = {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME"};
    for (const char* psz : aszRoot) m_env.emplace_back(new testsupport::ScopedEnv(psz, strRoot.c_str()));
    m_env.emplace_back(new testsupport::ScopedEnv("QVM_USEUSERSFOLDER", "1"));
    m_folders.Write("lookup.dbc", dbctest::kLookupOneItem);
    m_folders.Write("labels.dbc", "<labels>" + dbctest::LabelItem("brightness", "Brightness") + "</labels>");
    m_folders.Write("database.dbc", "<db><header><id>Default</id></header></db>");
  }
  void TearDown() override {
    if (g_poslog || g_poscfg || g_posmem) OsServicesStop();
  }
  testsupport::TempDir m_tmp;
  dbctest::Folders m_folders;
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> m_env;
};

}  // namespace

TEST_F(DbcEntryTest, CallsAgainAfterTheServicesStopped) {
  const std::string strTask = m_folders.Task();
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(DbcEntry(strTask.c_str()), kSuccess) << "call " << i + 1;
    EXPECT_EQ(g_poslog, nullptr) << "the call stopped what it started";
    EXPECT_EQ(g_poscfg, nullptr);
    EXPECT_EQ(g_posmem, nullptr);
    EXPECT_STREQ(g_szOsXml, OS_OSXML_DRIVER) << "the identity of the other entry points is back";
  }
  std::string strFirst = m_folders.Out("lookup.bintag");
  EXPECT_EQ(strFirst.substr(0, 8), "<lookup ");
  // Failures stop the services too, and the next call still works.
  EXPECT_EQ(DbcEntry(nullptr), kFail);
  EXPECT_EQ(DbcEntry("<task><source>x</source></task>"), kFail);
  EXPECT_EQ(DbcEntry(m_folders.Task("Component").c_str()), kFail);
  EXPECT_EQ(g_poslog, nullptr);
  ASSERT_EQ(DbcEntry(strTask.c_str()), kSuccess);
  EXPECT_EQ(m_folders.Out("lookup.bintag"), strFirst) << "nothing carries over between calls";
}

TEST_F(DbcEntryTest, LeavesRunningServicesAlone) {
  OsServicesStart(nullptr);
  COsLog* poslog = g_poslog;
  COsCfg* poscfg = g_poscfg;
  ASSERT_NE(poslog, nullptr);
  EXPECT_EQ(DbcEntry(m_folders.Task().c_str()), kSuccess);
  EXPECT_EQ(g_poslog, poslog);
  EXPECT_EQ(g_poscfg, poscfg);
  OsServicesStop();
  EXPECT_EQ(DbcEntry(m_folders.Task().c_str()), kSuccess) << "and starts its own after they stopped";
}

TEST_F(DbcEntryTest, DriverLibraryAnswersTwiceInOneProcess) {
  m_env.emplace_back(new testsupport::ScopedEnv("QVM_NOLOGGING", "1"));
  std::string strOut;
  int iStatus = testsupport::RunArgv(
      {std::string(testsupport::TestBinDir()) + "/drv_dbcentry_helper", testsupport::DriverSo(), m_folders.Task()}, &strOut);
  EXPECT_EQ(iStatus, 0) << strOut;
  EXPECT_NE(strOut.find("reply 1: " + kSuccess), std::string::npos) << strOut;
  EXPECT_NE(strOut.find("reply 2: " + kSuccess), std::string::npos) << strOut;
}

// A missing labels or lookup source is taken as present when the library
// carries the resource of that name: only the other outputs are written.
TEST_F(DbcEntryTest, DriverLibraryStandsInForMissingLabelsAndLookup) {
  m_env.emplace_back(new testsupport::ScopedEnv("QVM_NOLOGGING", "1"));
  unlink((m_folders.Src() + "/lookup.dbc").c_str());
  std::string strOut;
  EXPECT_EQ(testsupport::RunArgv({std::string(testsupport::TestBinDir()) + "/drv_dbcentry_helper", testsupport::DriverSo(),
                                  m_folders.Task()},
                                 &strOut),
            0);
  EXPECT_NE(strOut.find("reply 2: " + kSuccess), std::string::npos) << strOut;
  EXPECT_TRUE(dbctest::Exists(m_folders.Dst() + "/labels.bintag"));
  EXPECT_FALSE(dbctest::Exists(m_folders.Dst() + "/lookup.bintag"));
  unlink((m_folders.Src() + "/labels.dbc").c_str());
  unlink((m_folders.Dst() + "/labels.bintag").c_str());
  EXPECT_EQ(testsupport::RunArgv({std::string(testsupport::TestBinDir()) + "/drv_dbcentry_helper", testsupport::DriverSo(),
                                  m_folders.Task()},
                                 &strOut),
            0);
  EXPECT_NE(strOut.find("reply 1: " + kSuccess), std::string::npos) << strOut;
  EXPECT_TRUE(dbctest::Exists(m_folders.Dst() + "/database.bintag"));
  EXPECT_FALSE(dbctest::Exists(m_folders.Dst() + "/labels.bintag"));
  // This program carries no resources: the same task fails here.
  EXPECT_EQ(DbcEntry(m_folders.Task().c_str()), kFail);
}

// The build tool fails on a fail reply and on a name the headers lack (which
// the compiler only prints and compiles to 0).
TEST_F(DbcEntryTest, BuildToolFailsOnFailAndOnUnrecognizedNames) {
  std::string strTool = std::string(testsupport::DriverSo());
  strTool = strTool.substr(0, strTool.rfind('/')) + "/qvmdbc";
  auto RunTool = [&](std::string* a_pstrOut) {
    return testsupport::RunArgv({strTool, testsupport::DriverSo(), m_folders.Src(), m_folders.Src(), m_folders.Dst()}, a_pstrOut);
  };
  std::string strOut;
  EXPECT_EQ(RunTool(&strOut), 0) << strOut;
  m_folders.Write("database.dbc", "<db><range id='DB_ID_NOSUCHSETTING' type='DB_DATATYPE_LONG'></range></db>");
  EXPECT_EQ(RunTool(&strOut), 1);
  EXPECT_NE(strOut.find("Unrecognized edbid: DB_ID_NOSUCHSETTING"), std::string::npos) << strOut;
  m_folders.Write("database.dbc", "<db><range type='DB_DATATYPE_LONG'></range></db>");
  EXPECT_EQ(RunTool(&strOut), 1);
  EXPECT_NE(strOut.find("answered <status>fail</status>"), std::string::npos) << strOut;
}

// The build step compiled the generated sources with the new library and put
// the outputs and the model configuration into its resource directory.
TEST(DriverResources, DatabaseEntriesAreInTheDirectory) {
  COsMem* posmem = g_posmem ? nullptr : new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
  std::set<std::string> setName;
  {
    COsResource osresource;
    char szName[64];
    EOSSTS eossts = osresource.FindFirst(testsupport::DriverSo(), szName, sizeof(szName), nullptr, nullptr, nullptr, nullptr,
                                         nullptr, 0, nullptr, 0, nullptr, 0, OS_RESOURCETYPE_DATA);
    for (; eossts == OS_STS_SUCCESS; eossts = osresource.FindNext(szName, sizeof(szName))) setName.insert(szName);
    osresource.FindClose();
    for (const char* sz : {"LOOKUP", "LABELS", "DATABASE", "DBCONFIG", "VERSION", "VERSIONSIMPLE", "BRAND"})
      EXPECT_EQ(setName.count(sz), 1u) << sz;
    struct Entry {
      const char* szName;
      const char* szHead;
    } const aentry[] = {{"LOOKUP", "<lookup bytes='"}, {"LABELS", "<labels bytes='"}, {"DATABASE", "<db bytes='"}};
    for (const Entry& entry : aentry) {
      ASSERT_EQ(osresource.Open(testsupport::DriverSo(), entry.szName, OS_RESOURCETYPE_DATA), OS_STS_SUCCESS) << entry.szName;
      std::string str((const char*)osresource.GetPointer(), osresource.GetSize());
      osresource.Close();
      EXPECT_EQ(str.rfind(entry.szHead, 0), 0u) << entry.szName;
      EXPECT_EQ(str.find("Unrecognized"), std::string::npos);
    }
    ASSERT_EQ(osresource.Open(testsupport::DriverSo(), "DBCONFIG", OS_RESOURCETYPE_DATA), OS_STS_SUCCESS);
    std::string strConfig((const char*)osresource.GetPointer(), osresource.GetSize());
    osresource.Close();
    EXPECT_EQ(strConfig, testsupport::ReadFile(std::string(testsupport::SourceDir()) + "/database/catalogue/dbconfig.xml"))
        << "DBCONFIG is the file as it stands";
  }
  if (posmem) delete posmem;
}
