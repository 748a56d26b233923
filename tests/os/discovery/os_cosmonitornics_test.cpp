// os_cosmonitornics_test.cpp: the network interface requests by monitor
// mode: an application's reading of nic.list while a service stand-in holds
// the online flag, its request files, and the modes that refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosmonitornics.h"
#include "os_cosmonitoronline.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "os_otheruser.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

// The service is told apart by its program name: a name of this process's own.
const std::string kHelperName = "os_discovery_helper_nics_" + std::to_string(getpid());

class MonitorNics : public ::testing::Test {
 protected:
  MonitorNics()
      : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_env("QVM_RIMTSTASZPSCANNERSERVICE", kHelperName.c_str()) {
    m_strHelper = m_tmp / kHelperName;
    EXPECT_EQ(symlink((std::string(testsupport::TestBinDir()) + "/os_discovery_helper").c_str(), m_strHelper.c_str()), 0);
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
  }
  ~MonitorNics() override { delete m_posmem; }
  static std::string Take(char* a_sz) {
    const std::string str = a_sz ? a_sz : "(null)";
    OSMEMFREE(a_sz);
    return str;
  }

  COsMem* m_posmem;
  OsLogCapture m_log{1};
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  testsupport::ScopedEnv m_env;
  std::string m_strHelper;
};

TEST_F(MonitorNics, AnApplicationReadsNicListOnlyWhileTheServiceIsOnLine) {
  COsMonitorOnline online(1);
  EXPECT_EQ(COsMonitorNics::NicsGet(1, &online, nullptr), nullptr);
  EXPECT_TRUE(m_log.Has("usbpnp>>> zpscannerservice is offline..."));
  OsChild service({m_strHelper, "online", m_tmp.path()});
  ASSERT_EQ(service.ReadLine(), "online");
  EXPECT_EQ(Take(COsMonitorNics::NicsGet(1, &online, nullptr)), "<niclist>\n</niclist>");
  const std::string strList = "<niclist>\n\t<nic>\n\t\t<nicfriendlyname><![CDATA[eth0]]></nicfriendlyname>\n\t</nic>\n</niclist>\n";
  testsupport::WriteFile(m_tmp / "zpscannerservice/lists/nic.list", strList);
  EXPECT_EQ(Take(COsMonitorNics::NicsGet(1, &online, nullptr)), strList);
  service.CloseInput();
  EXPECT_EQ(service.Wait(), 0);
}

// In the lists folder, open to all (sticky) as an earlier layout left it
// (the service closes it to other users' names), a nic.list of another user
// (uid 65534) or a link he put there to a root-only list is not read: the
// application sees no adapter of his choosing, nor the file's text.
TEST_F(MonitorNics, AnotherUsersNicListOrHisLinkIsNotRead) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant the list as uid 65534 (setpriv)";
  COsMonitorOnline online(1);
  OsChild service({m_strHelper, "online", m_tmp.path()});
  ASSERT_EQ(service.ReadLine(), "online");
  const std::string strLists = m_tmp / "zpscannerservice/lists";
  ASSERT_EQ(chmod(m_tmp.path().c_str(), 0755), 0);
  const std::string strPrecious = m_tmp / "precious";
  testsupport::WriteFile(strPrecious, "<niclist>\n\t<nic>root only</nic>\n</niclist>\n");
  ASSERT_EQ(chmod(strPrecious.c_str(), 0600), 0);
  const std::string strList = strLists + "/nic.list";
  for (const bool blLink : {false, true}) {
    SCOPED_TRACE(blLink ? "link" : "his file");
    unlink(strList.c_str());
    ASSERT_EQ(chmod(strLists.c_str(), 01777), 0);
    ASSERT_EQ(AsOtherUser(blLink ? std::vector<std::string>{"ln", "-s", strPrecious, strList}
                                 : std::vector<std::string>{"sh", "-c", "echo '<niclist><nic>his</nic></niclist>' > \"$0\"",
                                                            strList}),
              0);
    EXPECT_EQ(Take(COsMonitorNics::NicsGet(1, &online, nullptr)), "<niclist>\n</niclist>");
  }
  service.CloseInput();
  EXPECT_EQ(service.Wait(), 0);
}

TEST_F(MonitorNics, AnApplicationWritesWholeRequestFiles) {
  const std::string strFile = m_tmp / "request.xml";
  EXPECT_TRUE(COsMonitorNics::NicsRevert(1, nullptr, strFile.c_str(), nullptr));
  EXPECT_EQ(testsupport::ReadFile(strFile), "<net>\n\t<revert>true</revert>\n</net>");
  // A scan request written twice leaves only the second.
  EXPECT_TRUE(COsMonitorNics::NicsScanSsid(1, nullptr, strFile.c_str(), nullptr, nullptr));
  EXPECT_TRUE(COsMonitorNics::NicsScanSsid(1, nullptr, strFile.c_str(), nullptr, nullptr));
  EXPECT_TRUE(std::regex_match(testsupport::ReadFile(strFile),
                               std::regex("<net>\n\t<scanssid>true</scanssid>\n\t<timestamp>[0-9]{17}</timestamp>\n</net>")))
      << testsupport::ReadFile(strFile);
  const std::string strNoFolder = m_tmp / "none/request.xml";
  EXPECT_FALSE(COsMonitorNics::NicsRevert(1, nullptr, strNoFolder.c_str(), nullptr));
  EXPECT_TRUE(m_log.Has("OsFileWriteFile failed...<" + strNoFolder + ">"));
}

// A request is written as a new file renamed over the name: a link another
// user put at the name is replaced, the file it names left as it was; and a
// folder of another user (uid 65534) is not written into.
TEST_F(MonitorNics, ARequestReplacesALinkAtItsNameAndNeverWritesIntoAnotherUsersFolder) {
  const std::string strPrecious = m_tmp / "precious";
  testsupport::WriteFile(strPrecious, "keep");
  const std::string strFile = m_tmp / "request.xml";
  ASSERT_EQ(symlink(strPrecious.c_str(), strFile.c_str()), 0);
  EXPECT_TRUE(COsMonitorNics::NicsRevert(1, nullptr, strFile.c_str(), nullptr));
  EXPECT_EQ(testsupport::ReadFile(strPrecious), "keep");
  struct stat st;
  ASSERT_EQ(lstat(strFile.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(testsupport::ReadFile(strFile), "<net>\n\t<revert>true</revert>\n</net>");
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to give a folder to another user (uid 65534)";
  const std::string strHis = m_tmp / "his";
  ASSERT_EQ(mkdir(strHis.c_str(), 0755), 0);
  ASSERT_EQ(chown(strHis.c_str(), kOtherUid, kOtherUid), 0);
  EXPECT_FALSE(COsMonitorNics::NicsRevert(1, nullptr, (strHis + "/request.xml").c_str(), nullptr));
  EXPECT_NE(lstat((strHis + "/request.xml").c_str(), &st), 0);
}

TEST_F(MonitorNics, TheServiceWithoutANetworkMonitorAndOtherModesSayNo) {
  EXPECT_EQ(COsMonitorNics::NicsGet(2, nullptr, nullptr), nullptr);
  EXPECT_FALSE(COsMonitorNics::NicsSet(2, nullptr, "a", "b"));
  EXPECT_FALSE(COsMonitorNics::NicsRevert(2, nullptr, "a", "b"));
  EXPECT_TRUE(COsMonitorNics::NicsScanSsid(2, nullptr, "UpdateList", "", nullptr));
  EXPECT_FALSE(COsMonitorNics::NicsSet(1, nullptr, "a", "b"));
  EXPECT_TRUE(m_log.Has("not valid for this mode...1"));
  EXPECT_EQ(COsMonitorNics::NicsGet(3, nullptr, nullptr), nullptr);
  EXPECT_FALSE(COsMonitorNics::NicsScanSsid(4, nullptr, "x", "", nullptr));
  EXPECT_FALSE(COsMonitorNics::NicsRevert(3, nullptr, "x", ""));
  EXPECT_TRUE(m_log.Has("unsupported mode...4"));
}

}  // namespace
