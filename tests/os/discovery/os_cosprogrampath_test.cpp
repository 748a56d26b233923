// os_cosprogrampath_test.cpp: the outside programs and the sysfs USB tree
// are found by override key, set path or search, and an override that is
// not an absolute path of the right kind of file is refused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cosmem.h"
#include "os_cosprogrampath.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

std::string Path(EOSPROGRAMPATH a_eosprogrampath) {
  char sz[512];
  COsProgramPath::Get(a_eosprogrampath, sz, sizeof(sz));
  return sz;
}

TEST(ProgramPath, OverrideKeysMoveEachPathAndOnlyToTheRightKindOfFile) {
  COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  {
    OsLogCapture log;
    BareCfg cfg;
    testsupport::TempDir tmp;
    const std::string strProgram = tmp / "udevadm";
    testsupport::WriteFile(strProgram, "#!/bin/sh\n");
    chmod(strProgram.c_str(), 0755);
    testsupport::WriteFile(tmp / "plain", "not a program\n");
    // A program in a folder others may write (not sticky) could be swapped.
    const std::string strOpen = tmp / "open";
    ASSERT_EQ(mkdir(strOpen.c_str(), 0700), 0);
    testsupport::WriteFile(strOpen + "/iwlist", "#!/bin/sh\n");
    chmod((strOpen + "/iwlist").c_str(), 0755);
    ASSERT_EQ(chmod(strOpen.c_str(), 0777), 0);
    const std::string strIni = tmp / "driver_override.ini";
    testsupport::WriteFile(strIni, "[main]\nroot=" + tmp.path() + "\nudevadm=" + strProgram + "\nstdbuf=relative/stdbuf\n" +
                                       "lsusb=" + (tmp / "plain") + "\nsysfsusb=" + tmp.path() + "\niwlist=" + strOpen +
                                       "/iwlist\n");
    testsupport::ScopedEnv env("QVM_OVERRIDEINI", strIni.c_str());
    EXPECT_EQ(Path(OS_PROGRAMPATH_UDEVADM), strProgram);
    EXPECT_EQ(Path(OS_PROGRAMPATH_SYSFSUSB), tmp.path());
    // Refused overrides fall back to the search (or the set default).
    const std::string strStdbuf = Path(OS_PROGRAMPATH_STDBUF);
    EXPECT_TRUE(strStdbuf.empty() || strStdbuf.rfind("/", 0) == 0) << strStdbuf;
    EXPECT_NE(Path(OS_PROGRAMPATH_LSUSB), tmp / "plain");
    EXPECT_NE(log.Text().find("override stdbuf refused"), std::string::npos);
    EXPECT_NE(log.Text().find("override lsusb refused"), std::string::npos);
    EXPECT_NE(Path(OS_PROGRAMPATH_IWLIST), strOpen + "/iwlist");
    EXPECT_NE(log.Text().find("override iwlist refused"), std::string::npos);
    // A set path stands in for the search; a missing one gives nothing.
    const std::string strMissing = tmp / "none";
    COsProgramPath::Set(OS_PROGRAMPATH_STDBUF, strMissing.c_str());
    EXPECT_EQ(Path(OS_PROGRAMPATH_STDBUF), "");
    COsProgramPath::Set(OS_PROGRAMPATH_STDBUF, nullptr);
  }
  delete posmem;
}

TEST(ProgramPath, EachProgramIsMovedByItsOwnKey) {
  COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  {
    BareCfg cfg;
    testsupport::TempDir tmp;
    const std::string strPeers = std::string(testsupport::SourceDir()) + "/peers/dnssd/";
    const std::string strOwn = tmp / "own";
    testsupport::WriteFile(strOwn, "#!/bin/sh\n");
    chmod(strOwn.c_str(), 0755);
    struct Case {
      EOSPROGRAMPATH eosprogrampath;
      const char* szKey;
      std::string strPath;
    };
    const Case acase[] = {
        {OS_PROGRAMPATH_STDBUF, "stdbuf", strOwn},
        {OS_PROGRAMPATH_UDEVADM, "udevadm", strOwn},
        {OS_PROGRAMPATH_LSUSB, "lsusb", strOwn},
        {OS_PROGRAMPATH_SYSFSUSB, "sysfsusb", tmp.path()},
        {OS_PROGRAMPATH_AVAHIBROWSE, "avahi-browse", strPeers + "avahi-browse"},
        {OS_PROGRAMPATH_IWGETID, "iwgetid", strPeers + "iwgetid"},
        {OS_PROGRAMPATH_IWLIST, "iwlist", strPeers + "iwlist"},
    };
    static_assert(sizeof(acase) / sizeof(acase[0]) == OS_PROGRAMPATH_LAST, "a case per program");
    for (const Case& c : acase) {
      // Only this key is given: the others keep their own paths.
      const std::string strIni = tmp / (std::string(c.szKey) + "_override.ini");
      testsupport::WriteFile(strIni, std::string("[main]\n") + c.szKey + "=" + c.strPath + "\n");
      testsupport::ScopedEnv env("QVM_OVERRIDEINI", strIni.c_str());
      for (const Case& other : acase)
        if (other.eosprogrampath == c.eosprogrampath)
          EXPECT_EQ(Path(other.eosprogrampath), c.strPath) << c.szKey;
        else
          EXPECT_NE(Path(other.eosprogrampath), c.strPath) << c.szKey << " moved " << other.szKey;
    }
  }
  delete posmem;
}

// The override file's key is read from the file whose chain was checked,
// never again by its name through the process's cache of .ini files: here
// that cache holds another user's file that stood at the name before (some
// reader that checks nothing loaded it), and the checked file that replaced
// it has the same size and time, so the cache would not see the change.
TEST(ProgramPath, AKeyIsReadFromTheCheckedFileNotFromACacheOfItsName) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (uid 65534)";
  COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  {
    BareCfg cfg;
    testsupport::TempDir tmp;
    for (const char* szName : {"evil", "good"}) {
      testsupport::WriteFile(tmp / szName, "#!/bin/sh\n");
      ASSERT_EQ(chmod((tmp / szName).c_str(), 0755), 0);
    }
    const std::string strIni = tmp / "x_override.ini";
    testsupport::WriteFile(strIni, "[main]\nudevadm=" + (tmp / "evil") + "\n");
    ASSERT_EQ(chown(strIni.c_str(), 65534, 65534), 0);
    char sz[512] = "";
    ASSERT_EQ(g_poscfg->ProfileGet(strIni.c_str(), "main", "udevadm", sz, sizeof(sz), true), OS_STS_SUCCESS);
    struct stat st;
    ASSERT_EQ(stat(strIni.c_str(), &st), 0);
    ASSERT_EQ(unlink(strIni.c_str()), 0);
    testsupport::WriteFile(strIni, "[main]\nudevadm=" + (tmp / "good") + "\n");
    const struct timespec ats[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, strIni.c_str(), ats, 0), 0);
    testsupport::ScopedEnv env("QVM_OVERRIDEINI", strIni.c_str());
    EXPECT_EQ(Path(OS_PROGRAMPATH_UDEVADM), tmp / "good");
  }
  delete posmem;
}

TEST(ProgramPath, ProgramsAreSearchedInEveryUsualFolder) {
  // udevadm lives only in /usr/bin on some distributions, only in /sbin on
  // others: whichever exists here is found.
  for (const char* szName : {"udevadm", "stdbuf"}) {
    std::string strFound;
    for (const char* szFolder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
      const std::string str = std::string(szFolder) + "/" + szName;
      if (strFound.empty() && access(str.c_str(), X_OK) == 0) strFound = str;
    }
    if (strFound.empty()) continue;
    EXPECT_EQ(Path(!strcmp(szName, "udevadm") ? OS_PROGRAMPATH_UDEVADM : OS_PROGRAMPATH_STDBUF), strFound);
  }
}

}  // namespace
