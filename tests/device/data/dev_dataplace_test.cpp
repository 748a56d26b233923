// Where a user's device data of a scanner go: the scanner's shared folder
// when it is his to share (root's in a root installation), else his own
// folder of the data directory. Another user (uid 65534, as root only)
// who made the scanner's folder first flips it to a link to a root-only
// folder, before root writes or at the moment root's walk holds the data
// directory: nothing of root's lands through the link or in his folder, and
// no temporary file stays anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ftw.h>

#include <functional>
#include <string>
#include <vector>

#include "dev_datalock.h"
#include "dev_dataplace.h"
#include "dev_historyplace.h"
#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_trustrace.h"
#include "testsupport.h"

namespace {

class DataPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_posmem) m_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
    // The store keeps the text it is given, not a copy.
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY, m_strRoot.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "model");
  }
  void TearDown() override { delete m_posmem; }
  const std::string& Root() const { return m_strRoot; }
  std::string DataDir() const { return Root() + "/model/data"; }

  testsupport::TempDir m_tmp;
  const std::string m_strRoot = m_tmp / "root";
  testsupport::ScopedEnv m_home{"HOME", (m_tmp / "home").c_str()};
  BareCfg m_cfg;
  COsMem* m_posmem = nullptr;
};

// Every entry below a_strTop: (path, owner).
std::vector<std::pair<std::string, uid_t>> Entries(const std::string& a_strTop) {
  static std::vector<std::pair<std::string, uid_t>>* s_pvec;
  std::vector<std::pair<std::string, uid_t>> vec;
  s_pvec = &vec;
  nftw(a_strTop.c_str(),
       [](const char* a_szPath, const struct stat* a_pst, int, struct FTW*) {
         s_pvec->emplace_back(a_szPath, a_pst->st_uid);
         return 0;
       },
       16, FTW_PHYS);
  return vec;
}

TEST(DataPlaceNames, ADataDirectoryIsNamedByRootAndModel) {
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY, "/r");
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "m");
  char sz[64];
  ASSERT_TRUE(DevDataDirectoryName(sz, sizeof(sz), DB_ID_FIRMWARE_ENUM_NONE, nullptr));
  EXPECT_STREQ(sz, "/r/m/data");
}

// Root's own data directory: the scanner's folder root makes is shared
// (01777, root's), his device data and the online file go there, his lock
// and kept counts into his own owner-only folder beside it.
TEST_F(DataPlace, RootSharesTheScannerFolderHeMakes) {
  if (geteuid() != 0) GTEST_SKIP() << "a root installation needs root";
  DevDataPlace place;
  ASSERT_TRUE(DevDataPlaceOpen(DataDir().c_str(), "S1", true, &place));
  EXPECT_TRUE(place.blShared);
  EXPECT_EQ(std::string(place.szScanner), DataDir() + "/S1");
  EXPECT_EQ(std::string(place.szOwn), DataDir() + "/.user.0");
  ASSERT_TRUE(DevDataPlaceWrite(place.iScanner, "device.xml", "<d/>", 4));
  DevDataPlaceClose(&place);
  struct stat st;
  ASSERT_EQ(0, stat((DataDir() + "/S1").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 01777u);
  ASSERT_EQ(0, stat((DataDir() + "/S1/device.xml").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "every user reads it, nobody else writes it";
  ASSERT_EQ(0, stat((DataDir() + "/.user.0").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(DataPlace, ALinkAtTheScannerFolderOfAnotherUserNeverTakesRootsData) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  ASSERT_EQ(0, chmod(m_tmp.path().c_str(), 0755));
  const std::string strSecret = m_tmp / "secret";
  const struct {
    const char* szWhat;
    std::function<bool()> fn;  // root's write of his device data of S1
    std::string strLands;      // where it lands
  } aop[] = {
      {"accumulators",
       [] {
         DevDataLockHolder holder;
         DevDataSetAccumulators set{};
         snprintf(set.szSerialnumber, sizeof(set.szSerialnumber), "S1");
         set.blMultifeed = true;
         set.iMultifeed = 1;
         return DevDataWriteAccumulators(&holder, &set, true, nullptr, DB_ID_FIRMWARE_ENUM_NONE) == 0;
       },
       DataDir() + "/.user.0/S1/accumulators.xml"},
      {"device.xml",
       [this] {
         DevDataPlace place;
         const bool bl = DevDataPlaceOpen(DataDir().c_str(), "S1", true, &place) &&
                         DevDataPlaceWrite(place.iScanner, "device.xml", "<d/>", 4);
         DevDataPlaceClose(&place);
         return bl;
       },
       DataDir() + "/.user.0/S1/device.xml"},
      {"history folder",
       [] {
         DevHistoryFolder dir;
         const bool bl = DevHistoryPlaceOpen("S1", DB_ID_FIRMWARE_ENUM_NONE, nullptr, true, &dir);
         DevHistoryPlaceClose(&dir);
         return bl;
       },
       m_tmp / "home/.scannerlogs" + DataDir() + "/S1/.user.0"},
  };
  int i = 0;
  for (const char* szMoment : {"", "held"}) {
    for (const auto& op : aop) {
      SCOPED_TRACE(std::string(op.szWhat) + (szMoment[0] ? ", flipped once the data directory is held" : ", flipped before"));
      // A fresh installation each time: the data directory root's (01777),
      // the scanner's folder made first by the other user.
      const std::string strRoot = Root();
      ASSERT_EQ(0, testsupport::RunCommand("rm -rf '" + strRoot + "' '" + strSecret + "'"));
      ASSERT_EQ(0, testsupport::RunCommand("mkdir -p '" + DataDir() + "' && chmod 0755 '" + strRoot + "' && chmod 01777 '" +
                                           strRoot + "/model' '" + DataDir() + "'"));
      ASSERT_EQ(0, mkdir(strSecret.c_str(), 0700));
      testsupport::WriteFile(strSecret + "/keep.txt", "root's own");
      ASSERT_EQ(0, trustrace::AsOther("mkdir -m 1777 \"$1/S1\"", {DataDir()}));
      const std::string strAside = DataDir() + "/his" + std::to_string(i++);
      auto flip = [&] {
        EXPECT_EQ(0, trustrace::AsOther("mv \"$1/S1\" \"$2\" && ln -s \"$3\" \"$1/S1\"", {DataDir(), strAside, strSecret}));
      };
      trustrace::Moment moment{szMoment, DataDir(), flip};
      if (!szMoment[0]) flip();
      {
        trustrace::HookScope hook(&moment);
        EXPECT_TRUE(op.fn()) << "root's data go to his own place";
      }
      EXPECT_EQ(moment.iRan, szMoment[0] ? 1 : 0);
      struct stat st;
      EXPECT_EQ(0, lstat(op.strLands.c_str(), &st)) << op.strLands;
      const auto vecSecret = Entries(strSecret);
      EXPECT_EQ(vecSecret.size(), 2u) << "only the folder and keep.txt: " << (vecSecret.size() > 2 ? vecSecret[2].first : "");
      for (const auto& entry : Entries(strAside))
        EXPECT_NE(entry.second, 0u) << "nothing of root's in his folder: " << entry.first;
      for (const auto& entry : Entries(m_tmp.path()))
        EXPECT_EQ(entry.first.substr(entry.first.rfind('/')).find(".tmp"), std::string::npos)
            << "a temporary file stayed: " << entry.first;
    }
  }
}

}  // namespace
