// A user's own folder inside a folder others may write in (OsFsOpenUserDir):
// made owner-only, taken again when it is his and owner-only, never when
// something else holds the name (a link, a file, another user's folder, a
// folder of his left wider, which stays as it was: a folder of his own is
// found or made beside it); his home place where the shared chain fails or
// the folder is crowded, at a bounded cost for planted names; the other
// user's squat at the moment between the walk and the make. Fresh folders
// (OS_FSDIR_FRESH) under names nobody foresees, and their removal through
// the held descriptors, which stays inside.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include "os_fs.h"
#include "os_osenv.h"
#include "os_trustrace.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

using trustrace::AsOther;
using trustrace::HookScope;
using trustrace::kOtherUid;
using trustrace::Moment;

struct Stat {
  bool blDir = false;
  bool blLink = false;
  mode_t mode = 0;
  uid_t uid = 0;
};

Stat StatOf(const std::string& a_str) {
  struct stat st;
  Stat s;
  if (lstat(a_str.c_str(), &st) != 0) return s;
  s.blDir = S_ISDIR(st.st_mode);
  s.blLink = S_ISLNK(st.st_mode);
  s.mode = st.st_mode & 07777;
  s.uid = st.st_uid;
  return s;
}

// A held folder for the scope's life, with the path the call gave.
struct Held {
  int iFd = -1;
  char szPath[PATH_MAX] = "";
  Held() = default;
  ~Held() {
    if (iFd >= 0) close(iFd);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // OsFsOpenUserDir into this one: its answer.
  int OpenUser(const std::string& a_strShared, const char* a_szName, unsigned a_uFlags) {
    if (iFd >= 0) close(iFd);
    iFd = OsFsOpenUserDir(a_strShared.c_str(), a_szName, a_uFlags, szPath, sizeof(szPath));
    return iFd;
  }
};

// Writes a_str as the file a_szName of the held folder a_iDir.
void WriteAt(int a_iDir, const char* a_szName, const std::string& a_str) {
  ASSERT_EQ(0, OsFsReplaceAt(a_iDir, a_szName, a_str.data(), a_str.size(), 0, 0600));
}

// What holds the name before the call, and where the user's folder must
// then be: at the name itself, or beside it under name + ".XXXXXX".
struct Case {
  const char* szWhat;
  void (*pfnPlant)(const std::string& a_strName, const std::string& a_strElsewhere);
  bool blAtTheName;
  bool blNeedsRoot;
};

const Case s_acase[] = {
    {"nothing", [](const std::string&, const std::string&) {}, true, false},
    // Never narrowed and taken: someone may have put entries in it meanwhile.
    {"his own folder, open to all",
     [](const std::string& a_str, const std::string&) {
       mkdir(a_str.c_str(), 0700);
       chmod(a_str.c_str(), 0777);
     },
     false, false},
    {"his own folder, open to the group",
     [](const std::string& a_str, const std::string&) {
       mkdir(a_str.c_str(), 0700);
       chmod(a_str.c_str(), 0750);
     },
     false, false},
    {"a link to a folder elsewhere",
     [](const std::string& a_str, const std::string& a_strElsewhere) {
       if (symlink(a_strElsewhere.c_str(), a_str.c_str()) != 0) ADD_FAILURE() << "symlink";
     },
     false, false},
    {"a file", [](const std::string& a_str, const std::string&) { testsupport::WriteFile(a_str, "x"); }, false, false},
    {"another user's folder",
     [](const std::string& a_str, const std::string&) {
       mkdir(a_str.c_str(), 0777);
       chmod(a_str.c_str(), 0777);
       if (chown(a_str.c_str(), kOtherUid, kOtherUid) != 0) ADD_FAILURE() << "chown";
     },
     false, true},
};

TEST(OsFsUserDir, TheUsersOwnFolderIsNeverAnotherOnesAndIsFoundAgain) {
  for (const Case& c : s_acase) {
    if (c.blNeedsRoot && geteuid() != 0) {
      std::cout << "skipped (" << c.szWhat << "): needs root to make another user's folder\n";
      continue;
    }
    SCOPED_TRACE(c.szWhat);
    testsupport::TempDir tmp;
    ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
    const std::string strElsewhere = tmp / "elsewhere";
    mkdir(strElsewhere.c_str(), 0755);
    const std::string strShared = tmp / "shared";
    mkdir(strShared.c_str(), 0777);
    chmod(strShared.c_str(), 01777);
    const std::string strName = strShared + "/.user.x";
    c.pfnPlant(strName, strElsewhere);
    const Stat before = StatOf(strName);

    Held held;
    // Without leave to make one, no folder is had: none of his is there yet.
    EXPECT_EQ(held.OpenUser(strShared, ".user.x", 0), -ENOENT);
    ASSERT_GE(held.OpenUser(strShared, ".user.x", OS_FSDIR_MAKE), 0);
    const std::string strPath = held.szPath;
    if (c.blAtTheName) {
      EXPECT_EQ(strPath, strName);
    } else {
      EXPECT_EQ(strPath.rfind(strName + ".", 0), 0u) << strPath;
      EXPECT_EQ(strPath.size(), strName.size() + 7) << strPath;
      const Stat after = StatOf(strName);
      EXPECT_EQ(after.blLink, before.blLink);
      EXPECT_EQ(after.mode, before.mode) << "what held the name is left as it was";
      EXPECT_EQ(after.uid, before.uid);
    }
    const Stat own = StatOf(strPath);
    EXPECT_TRUE(own.blDir);
    EXPECT_EQ(own.mode, 0700u);
    EXPECT_EQ(own.uid, geteuid());
    // Written through the held folder, it lands in the folder itself.
    WriteAt(held.iFd, "f", "mine");
    EXPECT_EQ(testsupport::ReadFile(strPath + "/f"), "mine");
    EXPECT_TRUE(testsupport::ReadFile(strElsewhere + "/f").empty());
    // Found again, also without leave to make one.
    Held again;
    ASSERT_GE(again.OpenUser(strShared, ".user.x", 0), 0);
    EXPECT_EQ(std::string(again.szPath), strPath);
  }
}

// Where the shared folder's chain fails for this user (a folder on it that
// others may write without the sticky bit, or another user's folder above
// it), his folder is made in his home place for it, the folder passed over
// is named for the caller's log line, and nothing is made in the failing
// chain; every later look finds the same folder; once the chain passes
// again, his folder in the shared place is used.
TEST(OsFsUserDir, AFailingChainSendsTheFolderToTheHomePlace) {
  struct Case {
    const char* szWhat;
    const char* szShared;  // below the test's folder; its first folder is the one that fails
    mode_t mode;
    unsigned uUid;
  };
  const Case acase[] = {{"others may write, not sticky", "open/c", 0777, 0},
                        {"another user's folder above", "his/c", 0755, kOtherUid}};
  for (const Case& c : acase) {
    if (c.uUid && geteuid() != 0) {
      std::cout << "skipped (" << c.szWhat << "): needs root to make another user's folder\n";
      continue;
    }
    SCOPED_TRACE(c.szWhat);
    testsupport::TempDir tmp;
    ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
    const std::string strHome = tmp / "home";
    ASSERT_EQ(0, mkdir(strHome.c_str(), 0700));
    testsupport::ScopedEnv home("HOME", strHome.c_str());
    const std::string strShared = tmp / c.szShared;
    const std::string strFailing = strShared.substr(0, strShared.rfind('/'));
    ASSERT_EQ(0, mkdir(strFailing.c_str(), 0700));
    ASSERT_EQ(0, mkdir(strShared.c_str(), 0755));
    ASSERT_EQ(0, chmod(strFailing.c_str(), c.mode));
    if (c.uUid) {
      ASSERT_EQ(0, chown(strFailing.c_str(), c.uUid, c.uUid));
    }
    Held held;
    ASSERT_GE(held.OpenUser(strShared, ".user.x", OS_FSDIR_MAKE), 0);
    const std::string strExpected = strHome + "/.scannerlogs" + strShared + "/.user.x";
    EXPECT_EQ(std::string(held.szPath), strExpected);
    EXPECT_EQ(std::string(OsFsRefusedFolder()), strFailing) << "the folder passed over";
    EXPECT_EQ(StatOf(strExpected).mode, 0700u);
    EXPECT_FALSE(StatOf(strShared + "/.user.x").blDir) << "nothing in the failing chain";
    ASSERT_GE(held.OpenUser(strShared, ".user.x", 0), 0);
    EXPECT_EQ(std::string(held.szPath), strExpected) << "found again";
    EXPECT_EQ(OsFsOpenDir(OS_FSBASE_CALLER, (strShared + "/made").c_str(), OS_FSDIR_NEW, 0700), -EACCES);
    EXPECT_FALSE(StatOf(strShared + "/made").blDir);
    ASSERT_EQ(0, chown(strFailing.c_str(), geteuid(), getegid()));
    ASSERT_EQ(0, chmod(strFailing.c_str(), 0755));
    ASSERT_GE(held.OpenUser(strShared, ".user.x", OS_FSDIR_MAKE), 0);
    EXPECT_EQ(std::string(held.szPath), strShared + "/.user.x");
    EXPECT_STREQ(OsFsRefusedFolder(), "");
  }
}

double Seconds(const std::function<void()>& a_fn) {
  const auto tp = std::chrono::steady_clock::now();
  a_fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - tp).count();
}

// Names planted beside a squatted name cost a session a short listing at
// most: names of another shape, files and links are passed by their
// listing entry, and more than 64 folders of the very shape made there, or
// more than 4,096 names, send the user to his home place. A few names
// leave him beside the squatted name; 10,000 (more than twice the names
// listed: past the bound a listing of them all would leave him beside it
// too) add a few milliseconds (the test's guard is 5 s).
TEST(OsFsUserDir, PlantedNamesAddABoundedCost) {
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  const std::string strHome = tmp / "home";
  ASSERT_EQ(0, mkdir(strHome.c_str(), 0700));
  testsupport::ScopedEnv home("HOME", strHome.c_str());
  const std::string strShared = tmp / "shared";
  ASSERT_EQ(0, mkdir(strShared.c_str(), 0700));
  ASSERT_EQ(0, chmod(strShared.c_str(), 01777));
  Held held;
  const double dBase = Seconds([&] { EXPECT_GE(held.OpenUser(strShared, ".user.y", OS_FSDIR_MAKE), 0); });
  // The squat: a file at the name, 10,000 files of the exact shape beside
  // it, and 65 folders of that shape open to all.
  testsupport::WriteFile(strShared + "/.user.x", "");
  const int iDir = open(strShared.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(iDir, 0);
  char szName[64];
  for (int i = 0; i < 100; i++) {
    snprintf(szName, sizeof(szName), ".user.x.%06d", i);
    const int iFd = openat(iDir, szName, O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(iFd, 0) << i;
    close(iFd);
  }
  ASSERT_GE(held.OpenUser(strShared, ".user.x", OS_FSDIR_MAKE), 0);
  std::string strGot = held.szPath;
  EXPECT_EQ(strGot.rfind(strShared + "/.user.x.", 0), 0u) << "a few names: beside it, " << strGot;
  for (int i = 100; i < 10000; i++) {
    snprintf(szName, sizeof(szName), ".user.x.%06d", i);
    const int iFd = openat(iDir, szName, O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(iFd, 0) << i;
    close(iFd);
  }
  close(iDir);
  const double dFiles = Seconds([&] {
    EXPECT_GE(held.OpenUser(strShared, ".user.x", OS_FSDIR_MAKE), 0);
    strGot = held.szPath;
  });
  EXPECT_EQ(strGot, strHome + "/.scannerlogs" + strShared + "/.user.x");
  EXPECT_EQ(std::string(OsFsRefusedFolder()), strShared) << "the crowded folder passed over";
  // 65 folders of the very shape in an otherwise quiet folder.
  const std::string strQuiet = tmp / "quiet";
  ASSERT_EQ(0, mkdir(strQuiet.c_str(), 0700));
  ASSERT_EQ(0, chmod(strQuiet.c_str(), 01777));
  testsupport::WriteFile(strQuiet + "/.user.x", "");
  for (int i = 0; i < 65; i++) {
    snprintf(szName, sizeof(szName), "/.user.x.d%05d", i);
    ASSERT_EQ(0, mkdir((strQuiet + szName).c_str(), 0755));
  }
  const double dCrowded = Seconds([&] {
    EXPECT_GE(held.OpenUser(strQuiet, ".user.x", OS_FSDIR_MAKE), 0);
    strGot = held.szPath;
  });
  EXPECT_EQ(strGot, strHome + "/.scannerlogs" + strQuiet + "/.user.x");
  EXPECT_EQ(std::string(OsFsRefusedFolder()), strQuiet) << "the crowded folder passed over";
  std::cout << "planted names: base " << dBase << " s, 10,000 files " << dFiles << " s, crowded " << dCrowded
            << " s\n";
  EXPECT_LT(dFiles - dBase, 5.0);
  EXPECT_LT(dCrowded - dBase, 5.0);
}

// The other user makes the folder of this user's name, open to all, at the
// moment the walk holds the shared folder and before the folder is made:
// his folder is never used, nothing lands in it, and this user's folder is
// made beside it.
TEST(OsFsUserDir, ASquatBetweenTheWalkAndTheMakeIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  const std::string strShared = tmp / "shared";
  ASSERT_EQ(0, mkdir(strShared.c_str(), 0700));
  ASSERT_EQ(0, chmod(strShared.c_str(), 01777));
  const std::string strName = strShared + "/.user.0";
  Moment moment{"held", strShared, [&] { EXPECT_EQ(0, AsOther("umask 0 && mkdir \"$1\"", {strName})); }};
  Held held;
  {
    HookScope scope(&moment);
    held.OpenUser(strShared, ".user.0", OS_FSDIR_MAKE);
  }
  ASSERT_GE(held.iFd, 0);
  EXPECT_EQ(moment.iRan, 1);
  EXPECT_EQ(std::string(held.szPath).rfind(strName + ".", 0), 0u) << held.szPath;
  WriteAt(held.iFd, "history", "mine");
  EXPECT_EQ(StatOf(strName).uid, kOtherUid);
  EXPECT_EQ(StatOf(strName).mode, 0777u);
  EXPECT_EQ(StatOf(strName + "/history").mode, 0u) << "nothing in his folder";
}

// Fresh folders: new names each time, owner-only; removal through the held
// descriptors takes the folder and everything in it, a link inside removed
// as a link (its target kept), and leaves its name when that no longer
// names the folder held.
TEST(OsFsUserDir, FreshFoldersAndTheirRemovalStayInside) {
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  const std::string strKeep = tmp / "keep";
  mkdir(strKeep.c_str(), 0755);
  testsupport::WriteFile(strKeep + "/kept", "kept");
  const int iParent = OsFsOpenDir(OS_FSBASE_CALLER, tmp.path().c_str(), 0, 0);
  ASSERT_GE(iParent, 0);
  char sz1[64], sz2[64];
  const int iFd1 = OsFsOpenDir(iParent, ".w.", OS_FSDIR_FRESH, 0700, sz1, sizeof(sz1));
  const int iFd2 = OsFsOpenDir(iParent, ".w.", OS_FSDIR_FRESH, 0700, sz2, sizeof(sz2));
  ASSERT_GE(iFd1, 0);
  ASSERT_GE(iFd2, 0);
  EXPECT_STRNE(sz1, sz2);
  EXPECT_EQ(StatOf(tmp / sz1).mode, 0700u);
  EXPECT_EQ(StatOf(tmp / sz2).mode, 0700u);
  const std::string str1 = tmp / sz1;
  mkdir((str1 + "/sub").c_str(), 0700);
  testsupport::WriteFile(str1 + "/sub/a", "a");
  ASSERT_EQ(0, symlink(strKeep.c_str(), (str1 + "/sub/link").c_str()));
  struct stat st;
  EXPECT_EQ(0, OsFsRemoveAt(iFd1, nullptr, OS_FSREMOVE_TREE));
  ASSERT_EQ(0, fstat(iFd1, &st));
  EXPECT_EQ(0, OsFsRemoveAt(iParent, sz1, 0, &st));
  EXPECT_FALSE(StatOf(str1).blDir);
  EXPECT_EQ(testsupport::ReadFile(strKeep + "/kept"), "kept");
  // Its name moved and another folder put there: that one stays.
  const std::string str2 = tmp / sz2;
  ASSERT_EQ(0, rename(str2.c_str(), (tmp / "moved").c_str()));
  mkdir(str2.c_str(), 0700);
  ASSERT_EQ(0, fstat(iFd2, &st));
  EXPECT_EQ(-ESTALE, OsFsRemoveAt(iParent, sz2, 0, &st));
  EXPECT_TRUE(StatOf(str2).blDir);
  close(iFd1);
  close(iFd2);
  close(iParent);
  EXPECT_EQ(OsFsOpenDir(OS_FSBASE_CALLER, (tmp / "missing/.w.").c_str(), OS_FSDIR_FRESH, 0700, sz1, sizeof(sz1)),
            -ENOENT);
}

}  // namespace
