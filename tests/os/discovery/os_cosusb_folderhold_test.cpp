// os_cosusb_folderhold_test.cpp: the scanner service's folders held through
// the chain of trust: made 01777 where missing, an earlier version's 0777
// folder of root made sticky on its held descriptor, another user's folder
// never taken, his link or file at a folder's name replaced.
#include <gtest/gtest.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusb_folders.h"
#include "os_memscope.h"
#include "os_oslogcapture.h"
#include "os_otheruser.h"
#include "os_trustdir_seam.h"
#include "testsupport.h"

namespace {

struct Entry {
  bool blThere = false;
  bool blLink = false;
  unsigned uUid = 0;
  unsigned uMode = 0;
};

Entry Look(const std::string& a_str) {
  Entry e;
  struct stat st;
  if (lstat(a_str.c_str(), &st) != 0) return e;
  e.blThere = true;
  e.blLink = S_ISLNK(st.st_mode);
  e.uUid = st.st_uid;
  e.uMode = st.st_mode & 07777;
  return e;
}

// Runs fn once, the first time the walk holds a_strPath ("held").
struct AtHeld {
  std::string strPath;
  std::function<void()> fn;
  bool blRan = false;
  static void Hook(const char* a_szMoment, const char* a_szPath, void* a_pv) {
    AtHeld* p = static_cast<AtHeld*>(a_pv);
    if (p->blRan || strcmp(a_szMoment, "held") != 0 || p->strPath != a_szPath) return;
    p->blRan = true;
    p->fn();
  }
};

}  // namespace

// What an earlier version or another user left at the service folder's
// names in the shared root (root's, sticky): root's own 0777 service
// folder is made sticky and used, his 0777 lists folder closed to other
// users' names (0755; each said once); a 0777 folder of another user is
// passed over as it is, nothing made in it; a link of his at the name is
// replaced by root's own folder, and the folder it named gets nothing.
TEST(OsUsbServiceFolders, AnEarlierVersionsFoldersAreMadeStickyAnotherUsersAreNeverTaken) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant as uid 65534 (setpriv)";
  MemScope mem;
  OsLogCapture log(1);
  BareCfg cfg;
  testsupport::TempDir tmp;
  ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
  const std::string strRoot = tmp / "shared", strService = strRoot + "/zpscannerservice";
  const std::string strLists = strService + "/lists", strElsewhere = tmp / "elsewhere";
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, strRoot.c_str());
  enum Left { kOwnLegacy, kHisFolder, kHisLink };
  for (const Left left : {kOwnLegacy, kHisFolder, kHisLink}) {
    SCOPED_TRACE(left);
    testsupport::RunArgv({"rm", "-rf", strRoot, strElsewhere});
    ASSERT_EQ(mkdir(strRoot.c_str(), 0755), 0);
    ASSERT_EQ(chmod(strRoot.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(strElsewhere.c_str(), 0755), 0);
    if (left == kOwnLegacy) {
      for (const std::string& str : {strService, strLists}) {
        ASSERT_EQ(mkdir(str.c_str(), 0777), 0);
        ASSERT_EQ(chmod(str.c_str(), 0777), 0);
      }
    } else if (left == kHisFolder) {
      ASSERT_EQ(AsOtherUser({"mkdir", "-m", "0777", strService}), 0);
    } else {
      ASSERT_EQ(AsOtherUser({"ln", "-s", strElsewhere, strService}), 0);
    }
    char szPath[1024] = "";
    const bool blMade = OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, szPath, sizeof(szPath), true);
    const Entry service = Look(strService), lists = Look(strLists);
    if (left == kHisFolder) {
      EXPECT_FALSE(blMade);
      EXPECT_EQ(service.uUid, kOtherUid);
      EXPECT_EQ(service.uMode, 0777u);
      EXPECT_FALSE(lists.blThere);
      continue;
    }
    EXPECT_TRUE(blMade);
    EXPECT_EQ(szPath, strLists);
    for (const Entry& e : {service, lists}) {
      EXPECT_FALSE(e.blLink);
      EXPECT_EQ(e.uUid, 0u);
    }
    EXPECT_EQ(service.uMode, 01777u);
    EXPECT_EQ(lists.uMode, 0755u) << "only the service writes in it";
    EXPECT_FALSE(Look(strElsewhere + "/lists").blThere);
  }
  const std::string strText = log.Text();
  for (const char* szLine : {"usbpnp>>> service folder made sticky", "usbpnp>>> lists folder closed to other users' names"}) {
    size_t n = 0;
    for (size_t at = strText.find(szLine); at != std::string::npos; at = strText.find(szLine, at + 1)) n++;
    EXPECT_EQ(n, 1u) << szLine;
  }
}

// The entries of a held folder that match a pattern go, links as
// themselves; folders and other names stay.
TEST(OsUsbServiceFolders, RemoveMatchingTakesFilesAndLinksOfThePatternOnly) {
  MemScope mem;
  testsupport::TempDir tmp;
  const std::string strDir = tmp / "d";
  ASSERT_EQ(mkdir(strDir.c_str(), 0755), 0);
  testsupport::WriteFile(tmp / "outside", "kept");
  for (const char* sz : {"M1.filter", "M1.pi", "M10.filter", "M2.filter"}) testsupport::WriteFile(strDir + "/" + sz, "x");
  ASSERT_EQ(symlink((tmp / "outside").c_str(), (strDir + "/M1.link").c_str()), 0);
  ASSERT_EQ(mkdir((strDir + "/M1.folder").c_str(), 0755), 0);
  const int iDir = open(strDir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(iDir, 0);
  EXPECT_EQ(OsUsbServiceRemoveMatching(iDir, "M1.*"), 3);
  close(iDir);
  std::string strListing;
  testsupport::RunArgv({"ls", "-A", strDir}, &strListing);
  EXPECT_EQ(strListing, "M1.folder\nM10.filter\nM2.filter\n");
  EXPECT_EQ(testsupport::ReadFile(tmp / "outside"), "kept");
}

// Between the walk's check of the shared root and the making of the service
// folder below it, another user (uid 65534) puts a link to a folder of
// root's, or a 0777 folder of his, at the missing service folder's name in
// the sticky root: his link is replaced by root's own folder (nothing made
// where it led), and nothing is made in his folder.
TEST(OsUsbServiceFolders, ANameAnotherUserPutsThereBetweenTheWalkAndTheMakeIsNeverFollowed) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant as uid 65534 (setpriv)";
  MemScope mem;
  OsLogCapture log(1);
  BareCfg cfg;
  testsupport::TempDir tmp;
  ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
  const std::string strRoot = tmp / "shared", strService = strRoot + "/zpscannerservice";
  const std::string strElsewhere = tmp / "elsewhere";
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, strRoot.c_str());
  for (const bool blLink : {true, false}) {
    SCOPED_TRACE(blLink);
    testsupport::RunArgv({"rm", "-rf", strRoot, strElsewhere});
    ASSERT_EQ(mkdir(strRoot.c_str(), 0755), 0);
    ASSERT_EQ(chmod(strRoot.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(strElsewhere.c_str(), 0755), 0);
    AtHeld at{strRoot, [&] {
                EXPECT_EQ(AsOtherUser(blLink ? std::vector<std::string>{"ln", "-s", strElsewhere, strService}
                                             : std::vector<std::string>{"mkdir", "-m", "0777", strService}),
                          0);
              }};
    OsTrustSetTestHook(AtHeld::Hook, &at);
    char szPath[1024] = "";
    const bool blMade = OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, szPath, sizeof(szPath), true);
    OsTrustSetTestHook(nullptr, nullptr);
    EXPECT_TRUE(at.blRan);
    EXPECT_EQ(blMade, blLink);
    const Entry service = Look(strService);
    EXPECT_FALSE(service.blLink);
    EXPECT_EQ(service.uUid, blLink ? 0u : kOtherUid);
    EXPECT_EQ(Look(strService + "/lists").blThere, blLink);
    EXPECT_FALSE(Look(strElsewhere + "/lists").blThere);
  }
}
