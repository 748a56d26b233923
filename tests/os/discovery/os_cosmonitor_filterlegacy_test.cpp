// os_cosmonitor_filterlegacy_test.cpp: with per-user folders in use, the
// service monitor's filter load moves the legacy filters folder into the
// user's filters folder once: the files and folders below it, the avatars
// beside it, this PC's identity kept; the legacy lists and ping folders go.
// Nothing moves while the user's folder holds a filter, and a legacy folder
// that is the user's folder itself is left alone. Another user's folders,
// links and files in either tree are never copied, followed or used, and
// the stale filters go only from the held filters folder. (Whether
// per-user folders are in use is decided once per process: every test here
// wants them.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_oslogcapture.h"
#include "os_otheruser.h"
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
  void Load(bool a_blSkipStale = true) {
    char szStatus[1024] = "";
    m_pmonitor->FilterLoad(a_blSkipStale, szStatus, sizeof(szStatus));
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

// Another user (uid 65534) made the legacy service folder and put a link to
// a root-only folder at its "filters", or put a link to a root-only file
// and a file of his own in root's legacy filters folder (left 0777 by an
// earlier version): nothing of root's reaches the filters folder through
// them, nothing of his is copied, and root's own legacy filter still moves.
TEST_F(LegacyFilters, AnotherUsersLegacyFolderLinkOrFileIsNeverCopied) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant as uid 65534 (setpriv)";
  ASSERT_EQ(chmod(m_tmp.path().c_str(), 0755), 0);
  const std::string strSecret = m_tmp / "secret";
  for (const bool blHisFolder : {true, false}) {
    SCOPED_TRACE(blHisFolder);
    m_pmonitor.reset();
    testsupport::RunArgv({"rm", "-rf", m_strRoot, m_tmp / "legacy", strSecret});
    ASSERT_EQ(mkdir(strSecret.c_str(), 0700), 0);
    testsupport::WriteFile(strSecret + "/M1.filter", "secret");
    ASSERT_EQ(chmod((strSecret + "/M1.filter").c_str(), 0600), 0);
    Build(false);
    ASSERT_EQ(chmod(m_strLegacyRoot.c_str(), 01777), 0);
    if (blHisFolder) {
      ASSERT_EQ(AsOtherUser({"mkdir", "-m", "0777", Legacy("")}), 0);
      ASSERT_EQ(AsOtherUser({"ln", "-s", strSecret, Legacy()}), 0);
    } else {
      for (const std::string& str : {Legacy(""), Legacy()}) {
        ASSERT_EQ(mkdir(str.c_str(), 0777), 0);
        ASSERT_EQ(chmod(str.c_str(), 0777), 0);
      }
      Put(Legacy() + "/M4.filter", "<devicelist>m4</devicelist>");
      ASSERT_EQ(AsOtherUser({"ln", "-s", strSecret + "/M1.filter", Legacy() + "/M2.filter"}), 0);
      ASSERT_EQ(AsOtherUser({"sh", "-c", "echo his > " + Legacy() + "/M3.filter"}), 0);
    }
    Load();
    EXPECT_EQ(testsupport::ReadFile(strSecret + "/M1.filter"), "secret");
    for (const char* sz : {"M1.filter", "M2.filter", "M3.filter"}) EXPECT_FALSE(Exists(Filters() + "/" + sz)) << sz;
    if (!blHisFolder) {
      EXPECT_EQ(testsupport::ReadFile(Filters() + "/M4.filter"), "<devicelist>m4</devicelist>");
      EXPECT_FALSE(Exists(Legacy()));
    }
  }
}

// The stale filters of a model whose device library is gone are removed
// only from the filters folder held through the chain of trust: not
// through a service folder another user made with a link of his at
// "filters", nor through his link at "filters" in root's sticky service
// folder (replaced by root's own folder), and his link at a stale filter's
// name goes as itself; the root-only files the links named stay.
TEST_F(LegacyFilters, StaleFiltersGoOnlyFromTheHeldFiltersFolder) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant as uid 65534 (setpriv)";
  testsupport::ScopedEnv env("QVM_FORCEPROBE", "1");
  ASSERT_EQ(chmod(m_tmp.path().c_str(), 0755), 0);
  const std::string strPrecious = m_tmp / "precious", strService = m_strRoot + "/zpscannerservice";
  enum Plant { kHisServiceFolder, kHisLinkAtFilters, kHisLinkAtAFilter };
  for (const Plant plant : {kHisServiceFolder, kHisLinkAtFilters, kHisLinkAtAFilter}) {
    SCOPED_TRACE(plant);
    m_pmonitor.reset();
    testsupport::RunArgv({"rm", "-rf", m_strRoot, strPrecious});
    ASSERT_EQ(mkdir(strPrecious.c_str(), 0700), 0);
    for (const char* sz : {"GONE.filter", "GONE.pi"}) testsupport::WriteFile(strPrecious + "/" + sz, "root's own");
    ASSERT_EQ(mkdir(m_strRoot.c_str(), 0755), 0);
    ASSERT_EQ(chmod(m_strRoot.c_str(), 01777), 0);
    if (plant == kHisServiceFolder) {
      ASSERT_EQ(AsOtherUser({"mkdir", "-m", "0777", strService}), 0);
    } else {
      ASSERT_EQ(mkdir(strService.c_str(), 0755), 0);
      ASSERT_EQ(chmod(strService.c_str(), 01777), 0);
    }
    if (plant != kHisLinkAtAFilter) {
      ASSERT_EQ(AsOtherUser({"ln", "-s", strPrecious, Filters()}), 0);
    }
    Build(false);
    if (plant == kHisLinkAtAFilter) {
      ASSERT_EQ(AsOtherUser({"ln", "-s", strPrecious + "/GONE.filter", Filters() + "/GONE.filter"}), 0);
      Put(Filters() + "/GONE.pi", "stale");
    }
    Load(false);
    for (const char* sz : {"GONE.filter", "GONE.pi"})
      EXPECT_EQ(testsupport::ReadFile(strPrecious + "/" + sz), "root's own") << sz;
    if (plant == kHisLinkAtFilters) {
      struct stat st;
      ASSERT_EQ(lstat(Filters().c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
    if (plant == kHisLinkAtAFilter) {
      struct stat st;
      for (const char* sz : {"GONE.filter", "GONE.pi"}) EXPECT_NE(lstat((Filters() + "/" + sz).c_str(), &st), 0) << sz << m_log.Text();
    }
  }
}

}  // namespace
