// os_cosmonitor_filterlegacy_test.cpp: with per-user folders in use, the
// service monitor's filter load moves the legacy filters folder into the
// user's filters folder once: the files and folders below it, the avatars
// beside it, this PC's identity kept; the legacy lists and ping folders go.
// Nothing moves while the user's folder holds a filter, and a legacy folder
// that is the user's folder itself is left alone. (Whether per-user folders
// are in use is decided once per process: every test here wants them.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

namespace {

bool Exists(const std::string& a_str) { return access(a_str.c_str(), F_OK) == 0; }

// The environment comes first: the per-user decision reads it on first use.
struct UsersFolderEnv {
  testsupport::ScopedEnv term{"TERM", "dumb"};
  testsupport::ScopedEnv users{"QVM_USEUSERSFOLDER", "1"};
  testsupport::ScopedEnv folder{"QVM_MONITORFOLDER", nullptr};
};

// The user's root and a legacy root (the same one when asked) in a temporary
// folder, and a probe-client monitor whose filter load is called directly.
class LegacyFilters : public ::testing::Test {
 protected:
  void Build(bool a_blSameRoot) {
    m_strLegacyRoot = a_blSameRoot ? m_strRoot : m_tmp / "legacy";
    testsupport::RunArgv({"mkdir", "-p", m_strRoot, m_strSystem, m_strLegacyRoot});
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_strRoot.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, m_strLegacyRoot.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, m_strSystem.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "M1");
    ASSERT_EQ(COsCfg::UseUsersFolder(false), 1);
    m_pmonitor.reset(new COsMonitor(OS_USBMONITORMODE_PROBE, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0,
                                    false, false));
    ASSERT_TRUE(Exists(Filters()));
  }
  std::string Filters() const { return m_strRoot + "/zpscannerservice/filters"; }
  std::string Legacy(const std::string& a_str = "filters") const {
    return m_strLegacyRoot + "/zpscannerservice/" + a_str;
  }
  void Put(const std::string& a_strPath, const std::string& a_strText) {
    testsupport::RunArgv({"mkdir", "-p", a_strPath.substr(0, a_strPath.rfind('/'))});
    testsupport::WriteFile(a_strPath, a_strText);
  }
  void Load() {
    char szStatus[1024] = "";
    m_pmonitor->FilterLoad(true, szStatus, sizeof(szStatus));
  }

  UsersFolderEnv m_env;
  std::unique_ptr<COsMem> m_posmem{new COsMem(OS_MEMMETHOD_MALLOC, 1)};
  BareCfg m_cfg;
  OsLogCapture m_log{1};
  testsupport::TempDir m_tmp;
  std::string m_strRoot = m_tmp / "root";
  std::string m_strSystem = m_tmp / "system";
  std::string m_strLegacyRoot;
  std::unique_ptr<COsMonitor> m_pmonitor;
};

TEST_F(LegacyFilters, TheLegacyFolderMovesInOnceAndThisPcsIdentityStays) {
  Build(false);
  Put(Filters() + "/pcid.txt", "own-identity");
  Put(Legacy() + "/M1.filter", "<devicelist>m1</devicelist>");
  Put(Legacy() + "/pcid.txt", "legacy-identity");
  Put(Legacy() + "/old/M0.filter", "<devicelist>m0</devicelist>");
  Put(Legacy("avatars") + "/carol/face.png", "png");
  Put(Legacy("lists") + "/usb.list", "<devicelist></devicelist>");
  Put(Legacy("ping") + "/p", "x");
  Load();
  EXPECT_TRUE(m_log.Has("usbpnp>>> COsMonitor::FilterLoad: copying legacy filter folder to the user's filters folder"));
  EXPECT_EQ(testsupport::ReadFile(Filters() + "/M1.filter"), "<devicelist>m1</devicelist>");
  EXPECT_EQ(testsupport::ReadFile(Filters() + "/old/M0.filter"), "<devicelist>m0</devicelist>");
  EXPECT_EQ(testsupport::ReadFile(Filters() + "/pcid.txt"), "own-identity");
  EXPECT_EQ(testsupport::ReadFile(m_strRoot + "/zpscannerservice/avatars/carol/face.png"), "png");
  for (const char* sz : {"filters", "avatars", "lists", "ping"}) EXPECT_FALSE(Exists(Legacy(sz))) << sz;

  // A later legacy folder does not move in over the user's filters.
  Put(Legacy() + "/M2.filter", "<devicelist>m2</devicelist>");
  Load();
  EXPECT_FALSE(Exists(Filters() + "/M2.filter"));
  EXPECT_TRUE(Exists(Legacy() + "/M2.filter"));
}

TEST_F(LegacyFilters, WithoutAnIdentityOfItsOwnTheUsersFolderTakesTheLegacyOne) {
  Build(false);
  Put(Legacy() + "/pcid.txt", "legacy-identity");
  Load();
  EXPECT_EQ(testsupport::ReadFile(Filters() + "/pcid.txt"), "legacy-identity");
  EXPECT_FALSE(Exists(Legacy()));
}

// The legacy root configured as the user's root, or the legacy filters
// folder a link to the user's: nothing is deleted.
TEST_F(LegacyFilters, ALegacyFolderThatIsTheUsersOwnIsLeftAlone) {
  for (bool blLink : {false, true}) {
    SCOPED_TRACE(blLink);
    m_pmonitor.reset();
    testsupport::RunArgv({"rm", "-rf", m_strRoot, m_tmp / "legacy"});
    Build(!blLink);
    if (blLink) {
      testsupport::RunArgv({"mkdir", "-p", Legacy("")});
      ASSERT_EQ(symlink(Filters().c_str(), Legacy().c_str()), 0);
    }
    Put(Filters() + "/pcid.txt", "own-identity");
    Put(m_strRoot + "/zpscannerservice/lists/usb.list", "<devicelist></devicelist>");
    Put(m_strRoot + "/zpscannerservice/avatars/carol/face.png", "png");
    Load();
    EXPECT_EQ(testsupport::ReadFile(Filters() + "/pcid.txt"), "own-identity");
    EXPECT_TRUE(Exists(m_strRoot + "/zpscannerservice/lists/usb.list"));
    EXPECT_TRUE(Exists(m_strRoot + "/zpscannerservice/avatars/carol/face.png"));
  }
  EXPECT_TRUE(m_log.HasNot("copying legacy filter folder"));
}

}  // namespace
