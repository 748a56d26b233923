// The home place (where a shared chain fails for the user, or is crowded),
// the bound on what planted names cost, and the other user's squat at the
// moment between the walk and the make.
// A user's own folder inside a folder others may write in: made owner-only,
// taken again when it is his and owner-only, never when something else
// holds the name (a link, a file, another user's folder, a folder of his
// left wider, which stays as it was: a folder of his own is found or made
// beside it); fresh folders under names nobody foresees; removal that stays
// inside the folder. The folder handed out by name (the sync folder's rule):
// made owner-only, found again, and never another user's folder, a link, a
// file or a folder left open at its name; another user who takes the name
// first (uid 65534) only moves it to a name with random bits, which every
// process of the user then finds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "os_fs.h"
#include "os_oslogcapture.h"
#include "os_osenv.h"
#include "os_privatedir.h"
#include "os_trustdir_seam.h"
#include "os_trustrace.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

struct Stat {
  bool blDir = false;
  bool blLink = false;
  mode_t mode = 0;
  uid_t uid = 0;
};

// True when the folder holding a_str passes the chain of trust and a_str
// itself (a link is not followed) is an owner-only folder of this user.
bool IsOwn(const std::string& a_str) {
  OsFsCallerDir dir;
  if (OsFsOpenCallerDir(a_str.c_str(), 0, &dir) != 0) return false;
  struct stat st;
  const bool blOwn = OsFsStatAt(dir.iDir, dir.szName, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
                     (st.st_mode & 077) == 0;
  close(dir.iDir);
  return blOwn;
}

// The new folder a_str made owner-only by the seam: 0 or -errno.
int MakeNew(const std::string& a_str) {
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_str.c_str(), OS_FSDIR_NEW, 0700);
  if (iFd < 0) return iFd;
  close(iFd);
  return 0;
}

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
       if (chown(a_str.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
     },
     false, true},
};

TEST(OsPrivateDir, TheUsersOwnFolderIsNeverAnotherOnesAndIsFoundAgain) {
  for (const Case& c : s_acase) {
    if (c.blNeedsRoot && geteuid() != 0) {
      std::cout << "skipped (" << c.szWhat << "): needs root to make another user's folder\n";
      continue;
    }
    SCOPED_TRACE(c.szWhat);
    testsupport::TempDir tmp;
    const std::string strElsewhere = tmp / "elsewhere";
    mkdir(strElsewhere.c_str(), 0755);
    const std::string strShared = tmp / "shared";
    mkdir(strShared.c_str(), 0777);
    chmod(strShared.c_str(), 01777);
    const std::string strName = strShared + "/.user.x";
    c.pfnPlant(strName, strElsewhere);
    const Stat before = StatOf(strName);

    OsPrivateDir dir;
    // Without leave to make one, only a folder of his own at the name is had.
    EXPECT_EQ(OsPrivateDirOpenUser(strShared.c_str(), ".user.x", false, &dir), c.blAtTheName && before.blDir);
    OsPrivateDirClose(&dir);
    ASSERT_TRUE(OsPrivateDirOpenUser(strShared.c_str(), ".user.x", true, &dir));
    const std::string strPath = dir.szPath;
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
    // Written through the held name, it lands in the folder itself.
    testsupport::WriteFile(std::string(dir.szHeld) + "/f", "mine");
    EXPECT_EQ(testsupport::ReadFile(strPath + "/f"), "mine");
    EXPECT_TRUE(testsupport::ReadFile(strElsewhere + "/f").empty());
    OsPrivateDirClose(&dir);
    EXPECT_EQ(dir.iFd, -1);
    // Found again, also without leave to make one.
    ASSERT_TRUE(OsPrivateDirOpenUser(strShared.c_str(), ".user.x", false, &dir));
    EXPECT_EQ(std::string(dir.szPath), strPath);
    OsPrivateDirClose(&dir);
  }
}

// Fresh folders: new names each time, owner-only; removal takes the folder
// and everything in it, a link inside removed as a link (its target kept),
// and nothing when its name no longer names the folder that is held.
TEST(OsPrivateDir, FreshFoldersAndTheirRemovalStayInside) {
  testsupport::TempDir tmp;
  const std::string strKeep = tmp / "keep";
  mkdir(strKeep.c_str(), 0755);
  testsupport::WriteFile(strKeep + "/kept", "kept");
  OsPrivateDir dir1, dir2;
  ASSERT_TRUE(OsPrivateDirMakeFresh(tmp.path().c_str(), ".w.", &dir1));
  ASSERT_TRUE(OsPrivateDirMakeFresh(tmp.path().c_str(), ".w.", &dir2));
  EXPECT_NE(std::string(dir1.szPath), std::string(dir2.szPath));
  EXPECT_EQ(StatOf(dir1.szPath).mode, 0700u);
  const std::string str1 = dir1.szPath;
  mkdir((str1 + "/sub").c_str(), 0700);
  testsupport::WriteFile(str1 + "/sub/a", "a");
  ASSERT_EQ(0, symlink(strKeep.c_str(), (str1 + "/sub/link").c_str()));
  EXPECT_TRUE(OsPrivateDirRemove(&dir1));
  EXPECT_FALSE(StatOf(str1).blDir);
  EXPECT_EQ(testsupport::ReadFile(strKeep + "/kept"), "kept");
  // Its name moved and another folder put there: that one stays.
  const std::string str2 = dir2.szPath;
  ASSERT_EQ(0, rename(str2.c_str(), (tmp / "moved").c_str()));
  mkdir(str2.c_str(), 0700);
  EXPECT_FALSE(OsPrivateDirRemove(&dir2));
  EXPECT_TRUE(StatOf(str2).blDir);
  EXPECT_FALSE(OsPrivateDirMakeFresh((tmp / "missing").c_str(), ".w.", &dir1));
  EXPECT_FALSE(OsPrivateDirMakeFresh(tmp.path().c_str(), "a/b", &dir1));
}

TEST(OsPrivateDirUserPath, MadeOwnerOnlyAndFoundAgain) {
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 01777));
  char sz[512];
  ASSERT_TRUE(OsPrivateDirUserPath(tmp.path().c_str(), "sync", sz, sizeof(sz)));
  const std::string strOwn = tmp / ("sync." + std::to_string(geteuid()));
  EXPECT_EQ(strOwn, sz);
  EXPECT_TRUE(StatOf(strOwn).blDir);
  EXPECT_EQ(0700u, StatOf(strOwn).mode);
  EXPECT_TRUE(IsOwn(sz));
  ASSERT_TRUE(OsPrivateDirUserPath(tmp.path().c_str(), "sync", sz, sizeof(sz)));
  EXPECT_EQ(strOwn, sz);
  // Too small a buffer, a missing shared folder: nothing.
  char szShort[8];
  EXPECT_FALSE(OsPrivateDirUserPath(tmp.path().c_str(), "sync", szShort, sizeof(szShort)));
  EXPECT_FALSE(OsPrivateDirUserPath((tmp / "missing").c_str(), "sync", sz, sizeof(sz)));
  // The exclusive make: a name that is there (a link too) is not followed.
  EXPECT_EQ(0, MakeNew(tmp / "fresh"));
  EXPECT_EQ(0700u, StatOf(tmp / "fresh").mode);
  EXPECT_EQ(-EEXIST, MakeNew(tmp / "fresh"));
  ASSERT_EQ(0, symlink(strOwn.c_str(), (tmp / "link").c_str()));
  EXPECT_EQ(-EEXIST, MakeNew(tmp / "link"));
  EXPECT_FALSE(IsOwn(tmp / "link")) << "a link is not the folder";
}

// Whatever holds the name that is not an owner-only real folder of this
// user (a link to one, a file, a folder open to others) is passed over.
TEST(OsPrivateDirUserPath, ALinkFileOrOpenFolderAtTheNameIsPassedOver) {
  const std::string strName = "sync." + std::to_string(geteuid());
  for (const char* szWhat : {"link", "file", "open folder"}) {
    SCOPED_TRACE(szWhat);
    testsupport::TempDir tmp;
    const std::string strAt = tmp / strName, strElsewhere = tmp / "elsewhere";
    ASSERT_EQ(0, mkdir(strElsewhere.c_str(), 0700));
    if (std::string(szWhat) == "link") {
      ASSERT_EQ(0, symlink(strElsewhere.c_str(), strAt.c_str()));
    } else if (std::string(szWhat) == "file") {
      testsupport::WriteFile(strAt, "");
    } else {
      ASSERT_EQ(0, mkdir(strAt.c_str(), 0700));
      ASSERT_EQ(0, chmod(strAt.c_str(), 0777));
    }
    char sz[512];
    ASSERT_TRUE(OsPrivateDirUserPath(tmp.path().c_str(), "sync", sz, sizeof(sz)));
    const std::string strGot = sz;
    EXPECT_EQ(strGot.rfind(strAt + ".", 0), 0u) << strGot;
    EXPECT_EQ(strGot.size(), strAt.size() + 17) << "16 random hex digits: " << strGot;
    EXPECT_EQ(0700u, StatOf(strGot).mode);
    ASSERT_TRUE(OsPrivateDirUserPath(tmp.path().c_str(), "sync", sz, sizeof(sz)));
    EXPECT_EQ(strGot, sz) << "found again";
  }
}

// Another user makes the folder of this user's name first, open to all:
// it is never used, and his folder stays his.
TEST(OsPrivateDirUserPath, AnotherUsersFolderAtTheNameIsNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make the folder as uid 65534";
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 01777));
  const std::string strAt = tmp / "sync.0";
  std::string strOut;
  ASSERT_EQ(0, testsupport::RunArgv({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh",
                                     "-c", "umask 0 && mkdir \"$0\"", strAt},
                                    &strOut))
      << strOut;
  ASSERT_EQ(65534u, StatOf(strAt).uid);
  char sz[512];
  ASSERT_TRUE(OsPrivateDirUserPath(tmp.path().c_str(), "sync", sz, sizeof(sz)));
  const std::string strGot = sz;
  EXPECT_NE(strGot, strAt);
  EXPECT_EQ(0u, StatOf(strGot).uid);
  EXPECT_EQ(0700u, StatOf(strGot).mode);
  EXPECT_EQ(65534u, StatOf(strAt).uid);
  EXPECT_EQ(0777u, StatOf(strAt).mode);
}

using trustrace::AsOther;

// A folder of his holding an entry of another user's (planted while it was
// open) is told apart, a link counting as itself.
TEST(OsPrivateDir, HoldsOnlyOwnTellsAPlantedEntry) {
  testsupport::TempDir tmp;
  const int iDir = open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(iDir, 0);
  EXPECT_TRUE(OsPrivateDirHoldsOnlyOwn(iDir)) << "empty";
  testsupport::WriteFile(tmp / "mine", "");
  ASSERT_EQ(0, symlink("/etc/passwd", (tmp / "link").c_str()));
  EXPECT_TRUE(OsPrivateDirHoldsOnlyOwn(iDir));
  if (geteuid() == 0) {
    ASSERT_EQ(0, lchown((tmp / "link").c_str(), 65534, 65534));
    EXPECT_FALSE(OsPrivateDirHoldsOnlyOwn(iDir)) << "another user's link";
  }
  // A subfolder by name below the held folder: made owner-only; one of his
  // left wider, a link or a file is refused and left as it was.
  const int iMade = OsPrivateDirOwnAt(iDir, "sub", true);
  ASSERT_GE(iMade, 0);
  close(iMade);
  EXPECT_EQ(StatOf(tmp / "sub").mode, 0700u);
  ASSERT_EQ(0, mkdir((tmp / "wide").c_str(), 0700));
  ASSERT_EQ(0, chmod((tmp / "wide").c_str(), 0755));
  for (const char* sz : {"wide", "link", "mine"}) {
    errno = 0;
    EXPECT_EQ(OsPrivateDirOwnAt(iDir, sz, true), -1) << sz;
    EXPECT_EQ(errno, EACCES) << sz;
  }
  EXPECT_EQ(StatOf(tmp / "wide").mode, 0755u) << "never narrowed";
  EXPECT_EQ(OsPrivateDirOwnAt(iDir, "missing", false), -1);
  EXPECT_EQ(errno, ENOENT);
  close(iDir);
}

// Where the shared folder's chain fails for this user (a folder on it that
// others may write without the sticky bit, or another user's folder above
// it), his folder is made in his home place for it, one log line names the
// folder passed over, and nothing is made in the failing chain; every
// later look finds the same folder.
TEST(OsPrivateDir, AFailingChainSendsTheFolderToTheHomePlace) {
  struct Case {
    const char* szWhat;
    const char* szShared;  // below the test's folder; its first folder is the one that fails
    mode_t mode;
    unsigned uUid;
  };
  const Case acase[] = {{"others may write, not sticky", "open/c", 0777, 0},
                        {"another user's folder above", "his/c", 0755, 65534}};
  for (const Case& c : acase) {
    if (c.uUid && geteuid() != 0) {
      std::cout << "skipped (" << c.szWhat << "): needs root to make another user's folder\n";
      continue;
    }
    SCOPED_TRACE(c.szWhat);
    testsupport::TempDir tmp;
    OsLogCapture logcapture;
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
    OsPrivateDir dir;
    ASSERT_TRUE(OsPrivateDirOpenUser(strShared.c_str(), ".user.x", true, &dir));
    const std::string strExpected = strHome + "/.scannerlogs" + strShared + "/.user.x";
    EXPECT_EQ(std::string(dir.szPath), strExpected);
    EXPECT_EQ(StatOf(strExpected).mode, 0700u);
    EXPECT_FALSE(StatOf(strShared + "/.user.x").blDir) << "nothing in the failing chain";
    OsPrivateDirClose(&dir);
    EXPECT_TRUE(logcapture.Has("shared folder passed over for a place of our own below the home"));
    EXPECT_TRUE(logcapture.Has("<" + strFailing + ">...<" + strShared + ">"));
    ASSERT_TRUE(OsPrivateDirOpenUser(strShared.c_str(), ".user.x", false, &dir));
    EXPECT_EQ(std::string(dir.szPath), strExpected) << "found again";
    OsPrivateDirClose(&dir);
    char sz[1024];
    ASSERT_TRUE(OsPrivateDirUserPath(strShared.c_str(), "sync", sz, sizeof(sz)));
    EXPECT_EQ(std::string(sz), strHome + "/.scannerlogs" + strShared + "/sync." + std::to_string(geteuid()));
    ASSERT_TRUE(OsPrivateDirMakeFresh(strShared.c_str(), ".w.", &dir));
    EXPECT_EQ(std::string(dir.szPath).rfind(strHome + "/.scannerlogs" + strShared + "/.w.", 0), 0u) << dir.szPath;
    EXPECT_TRUE(OsPrivateDirRemove(&dir));
    EXPECT_FALSE(IsOwn(strShared));
    EXPECT_EQ(MakeNew(strShared + "/made"), -EACCES);
    // Once the chain passes again his folder in the shared place is used;
    // the one left in the home place is named at error level, not dropped
    // without a word.
    const std::string strLeftLine = "a folder of ours below the home is no longer used";
    EXPECT_FALSE(logcapture.Has(strLeftLine));
    ASSERT_EQ(0, chown(strFailing.c_str(), geteuid(), getegid()));
    ASSERT_EQ(0, chmod(strFailing.c_str(), 0755));
    ASSERT_TRUE(OsPrivateDirOpenUser(strShared.c_str(), ".user.x", true, &dir));
    EXPECT_EQ(std::string(dir.szPath), strShared + "/.user.x");
    OsPrivateDirClose(&dir);
    EXPECT_TRUE(logcapture.Has(strLeftLine + ": the shared folder's chain passes again...<" + strExpected + "> <" +
                               strShared + "/.user.x>"));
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
// leave him beside the squatted name; 300,000 add at most 0.5 s (the
// test's guard is ten times that).
TEST(OsPrivateDir, PlantedNamesAddABoundedCost) {
  testsupport::TempDir tmp;
  const std::string strHome = tmp / "home";
  ASSERT_EQ(0, mkdir(strHome.c_str(), 0700));
  testsupport::ScopedEnv home("HOME", strHome.c_str());
  OsLogCapture logcapture;
  const std::string strShared = tmp / "shared";
  ASSERT_EQ(0, mkdir(strShared.c_str(), 0700));
  ASSERT_EQ(0, chmod(strShared.c_str(), 01777));
  OsPrivateDir dir;
  const double dBase = Seconds([&] {
    EXPECT_TRUE(OsPrivateDirOpenUser(strShared.c_str(), ".user.y", true, &dir));
    OsPrivateDirClose(&dir);
  });
  // The squat: a file at the name, 300,000 files of the exact shape beside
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
  std::string strGot;
  ASSERT_TRUE(OsPrivateDirOpenUser(strShared.c_str(), ".user.x", true, &dir));
  strGot = dir.szPath;
  OsPrivateDirClose(&dir);
  EXPECT_EQ(strGot.rfind(strShared + "/.user.x.", 0), 0u) << "a few names: beside it, " << strGot;
  for (int i = 100; i < 300000; i++) {
    snprintf(szName, sizeof(szName), ".user.x.%06d", i);
    const int iFd = openat(iDir, szName, O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(iFd, 0) << i;
    close(iFd);
  }
  const double dFiles = Seconds([&] {
    EXPECT_TRUE(OsPrivateDirOpenUser(strShared.c_str(), ".user.x", true, &dir));
    strGot = dir.szPath;
    OsPrivateDirClose(&dir);
  });
  EXPECT_EQ(strGot, strHome + "/.scannerlogs" + strShared + "/.user.x");
  close(iDir);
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
    EXPECT_TRUE(OsPrivateDirOpenUser(strQuiet.c_str(), ".user.x", true, &dir));
    strGot = dir.szPath;
    OsPrivateDirClose(&dir);
  });
  EXPECT_EQ(strGot, strHome + "/.scannerlogs" + strQuiet + "/.user.x");
  EXPECT_TRUE(logcapture.Has("crowded folder passed over"));
  std::cout << "planted names: base " << dBase << " s, 300,000 files " << dFiles << " s, crowded " << dCrowded
            << " s\n";
  EXPECT_LT(dFiles - dBase, 5.0);
  EXPECT_LT(dCrowded - dBase, 5.0);
}

// The other user makes the folder of this user's name, open to all, at the
// moment the walk holds the shared folder and before the folder is made:
// his folder is never used, nothing lands in it, and this user's folder is
// made beside it.
TEST(OsPrivateDir, ASquatBetweenTheWalkAndTheMakeIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  const std::string strShared = tmp / "shared";
  ASSERT_EQ(0, mkdir(strShared.c_str(), 0700));
  ASSERT_EQ(0, chmod(strShared.c_str(), 01777));
  const std::string strName = strShared + "/.user.0";
  struct Context {
    std::string strShared, strName;
    int iRan;
  } context{strShared, strName, 0};
  OsTrustSetTestHook(
      [](const char* a_szMoment, const char* a_szPath, void* a_pv) {
        Context* p = static_cast<Context*>(a_pv);
        if (p->iRan || std::string(a_szMoment) != "held" || p->strShared != a_szPath) return;
        p->iRan++;
        EXPECT_EQ(0, AsOther("umask 0 && mkdir \"$1\"", {p->strName}));
      },
      &context);
  OsPrivateDir dir;
  const bool blHeld = OsPrivateDirOpenUser(strShared.c_str(), ".user.0", true, &dir);
  OsTrustSetTestHook(nullptr, nullptr);
  ASSERT_TRUE(blHeld);
  EXPECT_EQ(context.iRan, 1);
  EXPECT_EQ(std::string(dir.szPath).rfind(strName + ".", 0), 0u) << dir.szPath;
  testsupport::WriteFile(std::string(dir.szHeld) + "/history", "mine");
  OsPrivateDirClose(&dir);
  EXPECT_EQ(StatOf(strName).uid, 65534u);
  EXPECT_EQ(StatOf(strName).mode, 0777u);
  EXPECT_EQ(StatOf(strName + "/history").mode, 0u) << "nothing in his folder";
}

}  // namespace
